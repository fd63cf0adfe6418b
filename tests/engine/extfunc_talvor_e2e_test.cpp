// The talvor program computing a variable through a function program of the
// function folder named with -funcpath, from a start-up script, under a
// private Xvfb: the wind speed of U and V (the recording function's default
// answer), its value range read back by the script and compared with the
// speeds computed here from the sample file; and a script that runs the
// function twice, which recomputes the variable instead of making another.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "run.h"
#include "tlg/tlg.h"
#include "xvfb.h"

extern char** environ;

namespace {

using talvor::test::program;

// Runs talvor with args until its standard output holds a line starting
// with "Tcl_EvalFile result: " (or 60 s pass), then stops it; everything it
// printed.
std::string run_until_result(const std::string& display, std::vector<std::string> args) {
  int fds[2];
  if (pipe(fds) != 0) return "";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  posix_spawn_file_actions_addclose(&fa, fds[1]);
  args.insert(args.begin(), program("talvor"));
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = {"DISPLAY=" + display, "LC_ALL=C"};
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  std::string text;
  if (rc == 0) {
    const long long deadline = talvor::test::monotonic_ms() + 60000;
    const std::string mark = "Tcl_EvalFile result: ";
    for (;;) {
      const size_t at = text.find(mark);
      if (at != std::string::npos && text.find('\n', at) != std::string::npos) break;
      const long long left = deadline - talvor::test::monotonic_ms();
      if (left <= 0) break;
      struct pollfd p = {fds[0], POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
      char buf[4096];
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<size_t>(n));
    }
    kill(pid, SIGKILL);
    int st;
    waitpid(pid, &st, 0);
  }
  close(fds[0]);
  return text;
}

// The line of text that starts with prefix, without its newline.
std::string line_after(const std::string& text, const std::string& prefix) {
  const size_t at = text.find(prefix);
  if (at == std::string::npos) return "(no line " + prefix + ")";
  const size_t from = at + prefix.size();
  return text.substr(from, text.find('\n', from) - from);
}

class ExtFuncTalvor : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new talvor::test::Xvfb();
    ASSERT_TRUE(server_->ok()) << server_->error();
    dir_ = new talvor::test::TempDir();
    auto r = talvor::test::run({program("make_sample"), "-o", dir_->file("sample.tlg"), "-rows", "20",
                                "-cols", "30", "-levels", "8", "-times", "3", "-compress", "4"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(mkdir(dir_->file("funcs").c_str(), 0700), 0);
    const std::string fn = dir_->file("funcs/SPD");
    ASSERT_EQ(symlink(program("recording_function").c_str(), fn.c_str()), 0);
    talvor::test::write_file(fn + ".f", "compute speed U V\n");
  }
  static void TearDownTestSuite() {
    delete dir_;
    delete server_;
  }
  static std::string run_script(const std::string& name, const std::string& script) {
    talvor::test::write_file(dir_->file(name), script);
    return run_until_result(server_->display(),
                            {dir_->file("sample.tlg"), "-geometry", "200x200+0+0", "-funcpath",
                             dir_->file("funcs"), "-script", dir_->file(name)});
  }
  static inline talvor::test::Xvfb* server_ = nullptr;
  static inline talvor::test::TempDir* dir_ = nullptr;
};

TEST_F(ExtFuncTalvor, TheScriptReadsBackTheSpeedRange) {
  // The speeds of every point of every step, from the file itself.
  tlgstruct* s = tlgNewStruct();
  ASSERT_NE(tlgOpenFile(dir_->file("sample.tlg").c_str(), s), nullptr);
  ASSERT_EQ(s->Nl[0], s->Nl[1]);
  float lo = 1.0e35f, hi = -1.0e35f;
  std::vector<float> u(static_cast<size_t>(s->Nr) * s->Nc * s->Nl[0]), v(u.size());
  for (int t = 0; t < s->NumTimes; t++) {
    ASSERT_EQ(tlgReadGrid(s, t, 0, u.data()), 1);
    ASSERT_EQ(tlgReadGrid(s, t, 1, v.data()), 1);
    for (size_t i = 0; i < u.size(); i++) {
      if (u[i] >= 1.0e30f || v[i] >= 1.0e30f) continue;
      const float w = std::sqrt(u[i] * u[i] + v[i] * v[i]);
      lo = std::min(lo, w);
      hi = std::max(hi, w);
    }
  }
  tlgCloseFile(s);
  tlgFreeStruct(s);
  char want[64];
  std::snprintf(want, sizeof want, "%g %g", lo, hi);

  const std::string out = run_script("range.tcl",
                                     "talvor_compute_ext_func $ctx SPD\n"
                                     "talvor_get_var_range $ctx SPD\n");
  const std::string path = dir_->file("funcs") + "/SPD";
  EXPECT_NE(out.find("Computing external function " + path + "\nStarting instance 1 of " + path + "\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("External function"), std::string::npos) << out;
  EXPECT_EQ(line_after(out, "Tcl_EvalFile result: "), want) << out;
}

TEST_F(ExtFuncTalvor, ASecondRunRecomputesTheVariable) {
  const std::string out = run_script("twice.tcl",
                                     "talvor_compute_ext_func $ctx SPD\n"
                                     "talvor_compute_ext_func $ctx SPD\n"
                                     "talvor_get_numvars $ctx\n");
  const std::string path = dir_->file("funcs") + "/SPD";
  const std::string once = "Computing external function " + path + "\nStarting instance 1 of " + path + "\n";
  const size_t first = out.find(once);
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_NE(out.find(once, first + once.size()), std::string::npos) << out;
  EXPECT_EQ(line_after(out, "Tcl_EvalFile result: "), "7") << "six file variables and SPD\n" << out;
}

}  // namespace
