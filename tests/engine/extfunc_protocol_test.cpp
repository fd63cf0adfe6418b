// External functions against a real program: the recording function (built
// beside the tests) keeps every byte it receives and answers as its plan
// says. The bytes are compared with a header and steps built here from the
// grid file's known values; the installed grids with the answers computed
// here. Also: misbehaving programs (a failed status, answers arriving one
// byte at a time, level counts that do not fit, a close in the middle of a
// grid, a program that dies, ends at once, never connects, does not exist,
// lingers, or lets another process connect first), several instances, the
// answer reader on its own, and the listing of function programs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core_fixture.h"
#include "engine/extfunc.h"
#include "engine/grid_cache.h"
#include "run.h"
#include "written_grid.h"

namespace {

using namespace talvor::engine;
using talvor::test::read_file;
using talvor::test::write_file;

constexpr int NT = 3, NR = 4, NC = 5;

// U and V with 3 levels, T with 2 levels from level 1.
talvor::test::grid_file_spec spec() {
  talvor::test::grid_file_spec s;
  s.numtimes = NT;
  s.numvars = 3;
  s.nr = NR;
  s.nc = NC;
  s.nl = {3, 3, 2};
  s.lowlev = {0, 0, 1};
  s.names = {"U", "V", "T"};
  return s;
}

float value(int t, int v, int r, int c, int k) { return spec().value(t, v, r, c, k); }

float speed(int t, int r, int c, int k) {
  const float u = value(t, 0, r, c, k), v = value(t, 1, r, c, k);
  return std::sqrt(u * u + v * v);
}

// Bytes as the wire carries them.
struct bytes {
  std::string b;
  bytes& i(int32_t v) { return put(&v); }
  bytes& f(float v) { return put(&v); }
  bytes& s(const std::string& t) {
    i(static_cast<int32_t>(t.size()));
    b += t;
    return *this;
  }
  template <typename T>
  bytes& put(const T* v) {
    b.append(reinterpret_cast<const char*>(v), sizeof *v);
    return *this;
  }
};

// Where two byte strings first differ, for a readable failure.
std::string compare(const std::string& got, const std::string& want) {
  if (got == want) return "";
  size_t k = 0;
  while (k < got.size() && k < want.size() && got[k] == want[k]) k++;
  return "first difference at byte " + std::to_string(k) + " of " + std::to_string(want.size()) +
         " (got " + std::to_string(got.size()) + " bytes)";
}

bool no_children_left() {
  int st;
  return waitpid(-1, &st, WNOHANG) == -1 && errno == ECHILD;
}

class ExtFunc : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(talvor::test::write_grid_file(dir_.file("g.tlg"), spec()));
    ASSERT_TRUE(engine_test::open_written_grid(ctx_, dir_.file("g.tlg"), 8, 1.0f, 0.5f, true));
    // The cursor at the centre of the box: grid row 1.5, column 2, level 1.
    ctx_->CursorX = ctx_->CursorY = ctx_->CursorZ = 0.0f;
    var_ = allocate_extfunc_variable(ctx_, "SPD");
    ASSERT_EQ(var_, 3);
    ExtFuncConnectMs = 20000;
    ExtFuncExitMs = 5000;
  }
  void TearDown() override {
    destroy_context(ctx_, 0);
    EXPECT_TRUE(no_children_left()) << "every program is reaped";
  }

  // Makes the function program name in the test's folder with its plan.
  std::string function(const std::string& plan, const std::string& name = "SPD") {
    const std::string path = dir_.file(name);
    EXPECT_EQ(symlink(talvor::test::program("recording_function").c_str(), path.c_str()), 0);
    write_file(path + ".f", plan);
    return path;
  }

  int compute(const std::string& path, int instances = 1) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int r = compute_analysis_variable(ctx_, var_, path.c_str(), instances);
    out_ = testing::internal::GetCapturedStdout();
    err_ = testing::internal::GetCapturedStderr();
    return r;
  }

  // The header for the three inputs U, V, T.
  std::string header() const {
    bytes h;
    h.i(NT).i(3).i(NR).i(NC);
    h.i(3).i(3).i(2).i(0).i(0).i(1);
    h.s("U").s("V").s("T");
    h.i(1).f(50.0f).f(100.0f).f(1.0f).f(1.0f);
    for (int k = 4; k < 100; k++) h.f(0.0f);
    h.i(1).f(0.0f).f(1.0f);
    for (int k = 2; k < 100; k++) h.f(0.0f);
    h.f(1.5f).f(2.0f).f(1.0f).f(48.5f).f(98.0f).f(1.0f);
    return h.b;
  }

  // Step t with its probe values at row 1.5, column 2, level 1 (the field is
  // linear, so the interpolated value is exact) and the three grids.
  std::string step(int t) const {
    bytes s;
    s.i(t).i(ctx_->DayStamp[t]).i(t * 60);
    for (int v = 0; v < 3; v++) s.f(value(t, v, 0, 0, 1) + 1.5f + 2.0f * 4.0f);
    const auto sp = spec();
    for (int v = 0; v < 3; v++) {
      s.i(0).i(0);
      for (int k = 0; k < sp.nl[v]; k++)
        for (int c = 0; c < NC; c++)
          for (int r = 0; r < NR; r++) s.f(value(t, v, r, c, k + sp.lowlev[v]));
    }
    return s.b;
  }

  static std::string end_marker() { return bytes().i(-1).b; }

  // Step t of the destination holds the speed, or (has false) no data.
  void expect_step(int t, bool has) {
    for (int k = 0; k < 3; k++)
      for (int c = 0; c < NC; c++)
        for (int r = 0; r < NR; r++) {
          const float got = get_grid_value(ctx_, t, var_, r, c, k);
          if (has) {
            ASSERT_EQ(got, speed(t, r, c, k)) << "step " << t << " at " << r << "," << c << "," << k;
          } else {
            ASSERT_EQ(got, 1.0e35f) << "step " << t << " has data";
          }
        }
  }

  talvor::test::TempDir dir_;
  talvor_context* ctx_ = nullptr;
  int var_ = -1;
  std::string out_, err_;
};

TEST_F(ExtFunc, HeaderAndStepsByteByByteAndTheAnswersInstalled) {
  const std::string path = function("");
  // A descriptor the program must not inherit.
  const int leak = open("/dev/null", O_RDONLY);
  ASSERT_GE(leak, 3);
  ASSERT_EQ(compute(path), 1) << out_ << err_;
  close(leak);
  EXPECT_EQ(out_, "Starting instance 1 of " + path + "\n");
  EXPECT_EQ(err_, "");

  std::string want = header();
  for (int t = 0; t < NT; t++) want += step(t);
  want += end_marker();
  const std::string got = read_file(path + ".log.1");
  EXPECT_EQ(compare(got, want), "");

  for (int t = 0; t < NT; t++) expect_step(t, true);
  EXPECT_EQ(ctx_->Nl[var_], 3);
  EXPECT_EQ(ctx_->LowLev[var_], 0);
  EXPECT_EQ(ctx_->MinVal[var_], speed(0, 0, 0, 0));
  EXPECT_EQ(ctx_->MaxVal[var_], speed(NT - 1, NR - 1, NC - 1, 2));
  EXPECT_EQ(ctx_->ProbeRow, 1.5f);
  EXPECT_EQ(ctx_->ProbeCol, 2.0f);
  EXPECT_EQ(ctx_->ProbeLev, 1.0f);
  EXPECT_EQ(ctx_->ExtFuncErrors, 0);

  // The socket sat alone in a private folder, which is gone now; the program
  // had no descriptor beyond its standard three and the socket.
  const std::string info = read_file(path + ".info.1");
  EXPECT_NE(info.find("folder 700\n"), std::string::npos) << info;
  EXPECT_NE(info.find("mode 600\n"), std::string::npos) << info;
  EXPECT_NE(info.find("fds\n"), std::string::npos) << info;
  const size_t at = info.find("socket ") + 7;
  const std::string socket_path = info.substr(at, info.find('\n', at) - at);
  ASSERT_GT(socket_path.size(), std::strlen("/TALVOR_socket"));
  EXPECT_EQ(socket_path.substr(socket_path.size() - 14), "/TALVOR_socket");
  EXPECT_NE(socket_path.find("/talvor-"), std::string::npos) << socket_path;
  const std::string folder = socket_path.substr(0, socket_path.size() - 14);
  struct stat st;
  EXPECT_NE(stat(folder.c_str(), &st), 0) << folder << " is left behind";
}

struct misbehaviour {
  const char* name;
  const char* plan;
  int result;
  std::vector<bool> installed;  // per step
  int steps_received;           // step messages the program got, -1: never connected
  bool end_marker;
  const char* out_has;
  const char* err_has;
};

TEST_F(ExtFunc, MisbehavingPrograms) {
  const misbehaviour cases[] = {
      {"status", "step 1 status 7\n", 0, {true, false, true}, 3, true,
       "External function failed: 7\n", ""},
      {"one byte per write", "step 0 dribble\nstep 2 dribble\n", 1, {true, true, true}, 3, true,
       "", ""},
      {"any greeting", "greeting -5\n", 1, {true, true, true}, 3, true, "", ""},
      {"levels beyond the data set", "step 1 levels 4 0\n", 0, {true, false, false}, 2, false,
       "External function sent 4 levels from level 0; the data set has 3 levels\n", ""},
      {"negative levels", "step 1 levels -1 0\n", 0, {true, false, false}, 2, false,
       "sent -1 levels", ""},
      {"no levels", "step 0 levels 0 0\n", 0, {false, false, false}, 1, false, "sent 0 levels", ""},
      {"lowest level beyond", "step 1 levels 2 2\n", 0, {true, false, false}, 2, false,
       "sent 2 levels from level 2", ""},
      {"negative lowest level", "step 2 levels 1 -1\n", 0, {true, true, false}, 3, false,
       "from level -1", ""},
      {"closed in a grid", "step 1 close\n", 0, {true, false, false}, 2, false,
       "External function lost at time step 1", ""},
      {"dies after the header", "start die\n", 0, {false, false, false}, 0, false,
       "External function lost at time step 0", ""},
      {"lingers after the end", "linger\n", 1, {true, true, true}, 3, true, "", ""},
      {"ends at once", "start exit 3\n", 0, {false, false, false}, -1, false, "",
       "External Function Error: Accept failed: the program ended with status 3 before connecting\n"},
      {"never connects", "start sleep\n", 0, {false, false, false}, -1, false, "",
       "External Function Error: Accept failed: Connection timed out\n"},
      {"another process connects first", "start impostor\n", 1, {true, true, true}, 3, true, "",
       "External Function Error: refused a connection from another process\n"},
  };
  int n = 0;
  for (const misbehaviour& m : cases) {
    SCOPED_TRACE(m.name);
    // A fresh destination each time, so no grid of an earlier case remains.
    deallocate_variable(ctx_, var_);
    var_ = allocate_extfunc_variable(ctx_, "SPD");
    ExtFuncConnectMs = std::strcmp(m.name, "never connects") == 0 ? 300 : 20000;
    ExtFuncExitMs = 100;
    const std::string path = function(m.plan, "F" + std::to_string(n++));
    EXPECT_EQ(compute(path), m.result) << out_ << err_;
    EXPECT_EQ(out_.rfind("Starting instance 1 of " + path + "\n", 0), 0u) << out_;
    EXPECT_NE(out_.find(m.out_has), std::string::npos) << out_;
    EXPECT_NE(err_.find(m.err_has), std::string::npos) << err_;
    for (int t = 0; t < NT; t++) expect_step(t, m.installed[t]);
    if (m.steps_received < 0) {
      EXPECT_EQ(ctx_->ExtFuncErrors, 0) << "no step ran";
      EXPECT_NE(access((path + ".log.1").c_str(), F_OK), 0);
    } else {
      EXPECT_EQ(ctx_->ExtFuncErrors, m.result ? 0 : 1);
      std::string want = header();
      for (int t = 0; t < m.steps_received; t++) want += step(t);
      if (m.end_marker) want += end_marker();
      EXPECT_EQ(compare(read_file(path + ".log.1"), want), "");
    }
    EXPECT_TRUE(no_children_left());
  }
  EXPECT_EQ(read_file(dir_.file("F13.impostor")), "refused\n");

  // A program that does not exist.
  EXPECT_EQ(compute(dir_.file("missing")), 0);
  EXPECT_EQ(out_, "Starting instance 1 of " + dir_.file("missing") + "\n");
  EXPECT_EQ(err_, "External Function Error: Couldn't start the program: No such file or directory\n");
}

// With three instances each gets the header and the end marker; the steps
// all run on the first.
TEST_F(ExtFunc, EveryInstanceGetsTheHeaderAndTheEndMarker) {
  const std::string path = function("");
  ASSERT_EQ(compute(path, 3), 1) << out_ << err_;
  EXPECT_EQ(out_, "Starting instance 1 of " + path + "\nStarting instance 2 of " + path +
                      "\nStarting instance 3 of " + path + "\n");
  std::string first = header();
  for (int t = 0; t < NT; t++) first += step(t);
  EXPECT_EQ(compare(read_file(path + ".log.1"), first + end_marker()), "");
  EXPECT_EQ(compare(read_file(path + ".log.2"), header() + end_marker()), "");
  EXPECT_EQ(compare(read_file(path + ".log.3"), header() + end_marker()), "");
  EXPECT_NE(access((path + ".log.4").c_str(), F_OK), 0);
  for (int t = 0; t < NT; t++) expect_step(t, true);
}

// The answer reader alone, fed from a pipe: what it accepts, what it
// refuses, and that a refused count leaves the rest of the bytes unread.
TEST_F(ExtFunc, AnswerReader) {
  const int plane = NR * NC;
  auto grid = [&](int levels) {
    bytes b;
    for (int i = 0; i < plane * levels; i++) b.f(static_cast<float>(i));
    return b.b;
  };
  struct row {
    const char* name;
    std::string input;
    ext_answer result;
    const char* out;
  } rows[] = {
      {"good", bytes().i(0).i(2).i(1).b + grid(2), ext_answer::installed, ""},
      {"status", bytes().i(-1).b, ext_answer::failed, "External function failed: -1\n"},
      {"empty", "", ext_answer::broken, ""},
      {"no counts", bytes().i(0).i(2).b, ext_answer::broken, ""},
      {"short grid", bytes().i(0).i(1).i(0).b + grid(1).substr(4), ext_answer::broken, ""},
      {"huge count", bytes().i(0).i(2147483647).i(0).b, ext_answer::broken,
       "External function sent 2147483647 levels from level 0; the data set has 3 levels\n"},
      {"lowest level far out", bytes().i(0).i(1).i(-2147483647 - 1).b, ext_answer::broken,
       "External function sent 1 levels from level -2147483648; the data set has 3 levels\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    ASSERT_EQ(write(p[1], r.input.data(), r.input.size()), static_cast<ssize_t>(r.input.size()));
    close(p[1]);
    testing::internal::CaptureStdout();
    EXPECT_EQ(read_ext_func_answer(ctx_, p[0], 1, var_, true), r.result);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), r.out);
    close(p[0]);
  }
  EXPECT_EQ(ctx_->Nl[var_], 2);
  EXPECT_EQ(ctx_->LowLev[var_], 1);
  EXPECT_EQ(get_grid_value(ctx_, 1, var_, 3, 4, 2), static_cast<float>(plane + 3 + 4 * NR));
  EXPECT_EQ(get_grid_value(ctx_, 1, var_, 0, 0, 0), 1.0e35f) << "below the answer's levels";
}

TEST(ExtFuncListing, ProgramsOfTheFolderInByteOrder) {
  talvor::test::TempDir dir;
  auto make = [&](const std::string& name) { write_file(dir.file(name), ""); };
  // Listed: a program beside its .f file. Not listed: ".f" alone, a .f
  // without its program, a program without .f, other endings.
  for (const char* n : {"b", "b.f", "a", "a.f", "Z", "Z.f", "\xc3\xa9", "\xc3\xa9.f", ".f",
                        "nofile.f", "noplan", "x.ff", "x", "y.F", "y", "_1.f", "_1"})
    make(n);
  ASSERT_EQ(mkdir(dir.file("sub.f").c_str(), 0700), 0);
  static char names[MAX_ANALYSIS_FUNCS][ANALYSIS_NAME_SIZE];
  const int n = find_analysis_functions(dir.path().c_str(), names);
  std::vector<std::string> got(names, names + n);
  EXPECT_EQ(got, (std::vector<std::string>{"Z", "_1", "a", "b", "\xc3\xa9"}));

  EXPECT_EQ(find_analysis_functions(dir.file("absent").c_str(), names), 0);
  talvor::test::TempDir empty;
  EXPECT_EQ(find_analysis_functions(empty.path().c_str(), names), 0);

  // At most 100, the first 100 in byte order.
  talvor::test::TempDir many;
  for (int k = 0; k < 105; k++) {
    char name[8];
    std::snprintf(name, sizeof name, "f%03d", k);
    write_file(many.file(name), "");
    write_file(many.file(std::string(name) + ".f"), "");
  }
  ASSERT_EQ(find_analysis_functions(many.path().c_str(), names), MAX_ANALYSIS_FUNCS);
  EXPECT_STREQ(names[0], "f000");
  EXPECT_STREQ(names[99], "f099");
}

// A named pipe beside its .f file (no writer will ever come) must not stall
// the listing. The listing runs in a child process, so that a stall fails the
// test instead of hanging it.
TEST(ExtFuncListing, ANamedPipeDoesNotStallTheListing) {
  talvor::test::TempDir dir;
  write_file(dir.file("a"), "");
  write_file(dir.file("a.f"), "");
  ASSERT_EQ(mkfifo(dir.file("p").c_str(), 0600), 0);
  write_file(dir.file("p.f"), "");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    static char names[MAX_ANALYSIS_FUNCS][ANALYSIS_NAME_SIZE];
    _exit(find_analysis_functions(dir.path().c_str(), names));
  }
  int status = 0;
  const long long deadline = talvor::test::monotonic_ms() + 20000;
  pid_t done = 0;
  while ((done = waitpid(child, &status, WNOHANG)) == 0 && talvor::test::monotonic_ms() < deadline)
    usleep(10000);
  if (done == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the listing stalled on the named pipe";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2) << "both open for reading";
}

}  // namespace
