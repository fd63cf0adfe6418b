// Running the project's programs from tests, and temporary folders.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace talvor::test {

struct RunResult {
  int status = -1;       // exit status, or 128 + signal number when killed
  bool timed_out = false;
  std::string out;       // standard output
  std::string err;       // standard error
};

struct RunOptions {
  std::string input;                                  // fed to standard input, then closed
  std::vector<std::pair<std::string, std::string>> env;  // set (or, with an empty value, kept empty) in the child
  std::vector<std::string> unset;                    // removed from the child's environment
  std::string cwd;                                    // working folder of the child, when not empty
  int timeout_ms = 60000;
  // When not empty: once standard output holds a whole line that starts
  // with this text, the child is stopped (killed by its PID) and reaped.
  std::string stop_after_line;
};

// Starts argv[0] directly (looked up on PATH when it has no slash), feeds it
// the input and collects both outputs. Never goes through a shell.
RunResult run(const std::vector<std::string>& argv, const RunOptions& opts = {});

// The path of one of the project's programs in the build tree.
std::string program(const std::string& name);

// A fresh folder, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Milliseconds on the monotonic clock, for bounded waits.
long long monotonic_ms();

std::string read_file(const std::string& path);
// Writes bytes to a file; false when it cannot.
bool write_file(const std::string& path, const std::string& bytes);

}  // namespace talvor::test
