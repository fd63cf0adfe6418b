// A private X server for one test fixture.
//
// Xvfb is started directly (no shell) with -displayfd, so the server picks a
// free display number itself and tells it through a pipe once it accepts
// connections; nothing sleeps on a guess. The destructor stops it by its PID.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace talvor::test {

class Xvfb {
 public:
  // screen: "WIDTHxHEIGHTxDEPTH"; extra: further Xvfb arguments
  // (for example {"-extension", "GLX"} for a server without GLX).
  explicit Xvfb(const std::string& screen = "1280x1024x24",
                const std::vector<std::string>& extra = {});
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  bool ok() const { return pid_ > 0 && !display_.empty(); }
  const std::string& display() const { return display_; }  // ":N"
  pid_t pid() const { return pid_; }
  const std::string& error() const { return error_; }

  void stop();

 private:
  pid_t pid_ = -1;
  std::string display_;
  std::string error_;
};

}  // namespace talvor::test
