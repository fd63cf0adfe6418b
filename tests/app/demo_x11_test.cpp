// The demo's main job, run the way scripts/demo runs it: the sample data set
// written by make_sample, and the visualizer started on a private X server
// by scripts/demo.d/headless with the batch script scripts/demo.d/demo.tcl.
// The run ends by itself soon after the last picture is complete, with
// status 0, and both pictures show the isosurface over the slice.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "run.h"

extern char** environ;

namespace {

using talvor::test::monotonic_ms;
using talvor::test::program;
using talvor::test::run;

struct Picture {
  int width = 0, height = 0;
  std::string rgb;  // width * height red, green, blue bytes
};

// A picture read back through a netpbm reader (xwdtopnm, giftopnm).
bool read_picture(const std::string& reader, const std::string& file, Picture* p) {
  const auto r = run({reader, file});
  if (r.status != 0) return false;
  int maxval = 0, used = 0;
  if (sscanf(r.out.c_str(), "P6 %d %d %d%n", &p->width, &p->height, &maxval, &used) != 3 ||
      maxval != 255)
    return false;
  p->rgb = r.out.substr(static_cast<size_t>(used) + 1);
  return p->rgb.size() == static_cast<size_t>(p->width) * p->height * 3;
}

// Pixels of the shaded orange isosurface.
int surface_pixels(const Picture& p) {
  int n = 0;
  for (size_t i = 0; i + 2 < p.rgb.size(); i += 3) {
    const int r = static_cast<unsigned char>(p.rgb[i]), g = static_cast<unsigned char>(p.rgb[i + 1]),
              b = static_cast<unsigned char>(p.rgb[i + 2]);
    if (r > 120 && g > 40 && 4 * g < 3 * r && b < 40) n++;
  }
  return n;
}

// A GIF is complete once its trailer byte ends the file.
bool gif_complete(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || st.st_size < 14) return false;
  const std::string bytes = talvor::test::read_file(path);
  return bytes.rfind("GIF8", 0) == 0 && bytes.back() == '\x3b';
}

TEST(Demo, EndsSoonAfterItsPicturesAreWritten) {
  talvor::test::TempDir dir;
  ASSERT_EQ(mkdir(dir.file("out").c_str(), 0755), 0);
  talvor::test::RunOptions in_dir;
  in_dir.cwd = dir.path();
  const auto made = run({program("make_sample"), "-o", "out/sample.tlg"}, in_dir);
  ASSERT_EQ(made.status, 0) << made.err;

  // As the demo does: the converters and the programs from the build, the
  // runner's output in a log.
  const std::string src = TALVOR_SOURCE_DIR;
  const std::string bin = TALVOR_BIN_DIR;
  std::vector<std::string> args = {"/bin/bash", src + "/scripts/demo.d/headless", "talvor",
                                   "out/sample.tlg", "-script", src + "/scripts/demo.d/demo.tcl"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  const char* path = getenv("PATH");
  env.push_back("PATH=" + bin + ":" + (path ? path : "/usr/bin:/bin"));
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("PATH=", 0) != 0 && std::string(*e).rfind("DISPLAY=", 0) != 0)
      env.push_back(*e);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string log = dir.file("demo.log");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  posix_spawn_file_actions_addchdir_np(&fa, dir.path().c_str());
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&fa);

  // Poll for the last picture and for the end of the run.
  const std::string gif = dir.file("out/demo.gif");
  long long picture_at = -1, ended_at = -1;
  int status = -1;
  const long long limit = monotonic_ms() + 180000;
  while (ended_at < 0 && monotonic_ms() < limit) {
    if (picture_at < 0 && gif_complete(gif)) picture_at = monotonic_ms();
    if (waitpid(pid, &status, WNOHANG) == pid) ended_at = monotonic_ms();
    const timespec pause = {0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  if (ended_at < 0) {
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
    FAIL() << "the demo did not end\n" << talvor::test::read_file(log);
  }
  const std::string out = talvor::test::read_file(log);
  ASSERT_TRUE(WIFEXITED(status)) << out;
  EXPECT_EQ(WEXITSTATUS(status), 0) << out;
  ASSERT_TRUE(gif_complete(gif)) << out;
  if (picture_at < 0) picture_at = ended_at;  // written between two polls
  // Ending takes a moment, not a wait for something that never comes.
  EXPECT_LT(ended_at - picture_at, 30000) << out;
  EXPECT_EQ(out.find("Tcl_EvalFile result"), std::string::npos) << out;
  EXPECT_EQ(out.find("headless:"), std::string::npos) << out;

  // The default window on the 1280 x 1024 screen, the same in both files.
  Picture xwd, gif_picture;
  ASSERT_TRUE(read_picture("xwdtopnm", dir.file("out/demo.xwd"), &xwd));
  ASSERT_TRUE(read_picture("giftopnm", gif, &gif_picture));
  EXPECT_EQ(xwd.width, 573);
  EXPECT_EQ(xwd.height, 573);
  EXPECT_EQ(gif_picture.width, xwd.width);
  EXPECT_EQ(gif_picture.height, xwd.height);
  EXPECT_EQ(xwd.rgb.substr(0, 3), std::string(3, '\0'));  // the background
  EXPECT_GT(surface_pixels(xwd), 5000);
  EXPECT_GT(surface_pixels(gif_picture), 5000);
}

}  // namespace
