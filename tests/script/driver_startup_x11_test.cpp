// The -script option of the talvor program: the script runs at start-up
// against the opened data set, its result line is printed, and a failing
// line stops the file there.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "run.h"
#include "xvfb.h"

// Runs the real program as a child process on a virtual X display and checks what its start-up
// script prints. Suite set-up starts one display server and builds one sample data set, which both
// tests share. Each test writes its own script, starts the child with its output on a pipe, and
// searches the captured text for the result line. DISPLAY has to be set before a child starts,
// because the child receives this process's environment.
extern char** environ;

namespace talvor::test {
namespace {

// Starts talvor on the display, reads its standard output until `marker`
// appears (or 30 s pass), then stops it. Answers what it printed.
std::string run_talvor_until(const std::vector<std::string>& args, const std::string& marker) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return "pipe failed";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  std::vector<std::string> all = {program("talvor")};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The child has its own copy of the write end as descriptor 1. With this one closed, the child's
  // exit makes read return 0; otherwise the loop would sit until the deadline.
  close(fds[1]);
  std::string out;
  if (rc != 0) {
    close(fds[0]);
    return "spawn failed";
  }
  long long deadline = monotonic_ms() + 30000;
  // The marker is only the start of the result line, so reading goes on until the text ends in a
  // newline; otherwise the 2 in "result: 2" might still be in the pipe. On empty output find fails
  // first, so back() is not reached.
  while (out.find(marker) == std::string::npos || out.back() != '\n') {
    long long left = deadline - monotonic_ms();
    if (left <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char buf[4096];
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  close(fds[0]);
  return out;
}

class StartupScript : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new Xvfb();
    ASSERT_TRUE(server_->ok()) << server_->error();
    setenv("DISPLAY", server_->display().c_str(), 1);
    dir_ = new TempDir();
    sample_ = dir_->file("sample.tlg");
    auto r = run({program("make_sample"), "-o", sample_, "-rows", "10", "-cols", "12", "-levels", "5",
                  "-times", "3"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
  }
  static void TearDownTestSuite() {
    delete dir_;
    delete server_;
  }
  static inline Xvfb* server_ = nullptr;
  static inline TempDir* dir_ = nullptr;
  static inline std::string sample_;
};

TEST_F(StartupScript, RunsAgainstTheOpenedDataSet) {
  std::string script = dir_->file("ok.tcl");
  write_file(script, "set v T\ntalvor_set_timestep $ctx 2\ntalvor_get_timestep $ctx\n");
  std::string out = run_talvor_until({sample_, "-script", script}, "Tcl_EvalFile result: ");
  EXPECT_NE(out.find("\nTcl_EvalFile result: 2\n"), std::string::npos) << out;
}

TEST_F(StartupScript, AFailingLineStopsTheFile) {
  std::string script = dir_->file("bad.tcl");
  write_file(script, "talvor_get_numvars $ctx\nnot_a_command 1\ntalvor_get_grid_rows 9\n");
  std::string out = run_talvor_until({sample_, "-script", script}, "Tcl_EvalFile result: ");
  EXPECT_NE(out.find("\nTcl_EvalFile result: invalid command name \"not_a_command\"\n"), std::string::npos) << out;
  // Context 9 is a bad one on purpose: had the third line run, its complaint would be in the
  // output.
  EXPECT_EQ(out.find("bad context in talvor_get_grid_rows"), std::string::npos) << out;
}

}  // namespace
}  // namespace talvor::test
