// The talvor program as a user starting it meets it: a data set that cannot
// be opened or built ends the program with status 1 and its messages, a
// batch script ends it with exit, and with no -mbs the memory setting grows to what the data set needs, so that
// a file at the format's limits opens with default settings. The big files
// are written sparse (the header, one grid, and a hole for the rest), so
// they cost no time to make and nothing on disk.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "run.h"
#include "tlg/tlg.h"
#include "xvfb.h"

namespace {

using talvor::test::program;
using talvor::test::run;
using talvor::test::RunResult;

// A grid file of nt steps and nv variables of nr x nc x nl values stored at
// compress bytes each. Only the first grid holds data (small values, rising
// with the row); the rest of the file is a hole, which reads as zeros.
bool write_sparse_file(const std::string& path, int nt, int nv, int nr, int nc, int nl,
                       int compress) {
  std::vector<int> levels(nv, nl), times(nt), dates(nt);
  char names[MAXVARS][10] = {};
  for (int v = 0; v < nv && v < MAXVARS; v++) snprintf(names[v], sizeof names[v], "F%02d", v);
  const int day0 = tlgYYDDDtoDays(95180);
  for (int t = 0; t < nt; t++) {
    times[t] = tlgSecondsToHHMMSS((t % 24) * 3600);
    dates[t] = tlgDaysToYYDDD(day0 + t / 24);
  }
  float proj[MAXPROJARGS] = {55.0f, 115.0f, 0.1f, 0.2f};
  float vert[MAXVERTARGS] = {0.0f, 0.15f};
  if (!tlgCreate(path.c_str(), nt, nv, nr, nc, levels.data(), names, times.data(),
                 dates.data(), compress, 1, proj, 1, vert))
    return false;
  std::vector<float> grid(static_cast<size_t>(nr) * nc * nl);
  for (size_t i = 0; i < grid.size(); i++) grid[i] = static_cast<float>(i % nr) / nr;
  const bool written = tlgWrite(1, 1, grid.data());
  if (!tlgClose() || !written) return false;
  tlgstruct head;
  if (!tlgOpenFile(path.c_str(), &head)) return false;
  const off_t length = head.FirstGridPos + static_cast<off_t>(nt) * head.SumGridSizes;
  tlgCloseFile(&head);
  return truncate(path.c_str(), length) == 0;
}

class Startup : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new talvor::test::Xvfb();
    ASSERT_TRUE(server_->ok()) << server_->error();
    dir_ = new talvor::test::TempDir();
    // Makes the first grid's slice, then ends the program.
    exit_script_ = dir_->file("exit.tcl");
    talvor::test::write_file(exit_script_, "talvor_make_chslice $ctx 0 0 0\nexit\n");
  }
  static void TearDownTestSuite() {
    delete dir_;
    delete server_;
  }
  // A file at the format's limits: 400 steps of 30 variables on 200 x 200 x
  // 100 points.
  static std::string limits_file(int compress) {
    const std::string path = dir_->file("limits" + std::to_string(compress) + ".tlg");
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
      EXPECT_TRUE(write_sparse_file(path, MAXTIMES, MAXVARS, MAXROWS, MAXCOLUMNS, MAXLEVELS,
                                    compress));
    }
    return path;
  }
  static RunResult talvor(std::vector<std::string> args) {
    args.insert(args.begin(), program("talvor"));
    talvor::test::RunOptions o;
    o.env = {{"DISPLAY", server_->display()}};
    o.timeout_ms = 120000;
    return run(args, o);
  }
  static inline talvor::test::Xvfb* server_ = nullptr;
  static inline talvor::test::TempDir* dir_ = nullptr;
  static inline std::string exit_script_;
};

TEST_F(Startup, ADataSetThatCannotBeOpenedOrBuiltEndsWithStatus1) {
  const std::string missing = dir_->file("missing.tlg");
  const std::string folder = dir_->path();
  const std::string text = dir_->file("notes.tlg");
  talvor::test::write_file(text, "wind speeds for tuesday\n");
  const std::string big = limits_file(1);
  const std::string cut = dir_->file("cut.tlg");
  ASSERT_TRUE(write_sparse_file(cut, 2, 2, 10, 10, 5, 1));
  ASSERT_EQ(truncate(cut.c_str(), 300), 0);

  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string out;  // the whole of standard output
  };
  const Case cases[] = {
      {"missing", {missing}, "Error:  datafile " + missing + " not found\n"},
      {"a folder", {folder}, "Error: not a tlg file\nError:  datafile " + folder + " not found\n"},
      {"not a grid file", {text},
       "Error: not a tlg file\nError:  datafile " + text + " not found\n"},
      {"header cut short", {cut},
       "Error while reading header, premature EOF\nError:  datafile " + cut + " not found\n"},
      {"out of memory as set", {big, "-mbs", "32"},
       "Cache size: 2 grids\n"
       "Error: out of memory.  Cache holds 2 grids, at least 3 needed.\n"
       "Error in talvor_init_end\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-script", exit_script_});
    const RunResult r = talvor(args);
    EXPECT_EQ(r.status, 1) << c.what << "\n" << r.out << r.err;
    EXPECT_EQ(r.out, c.out) << c.what;
  }

  // With no argument at all the program shows how to use it and succeeds.
  const RunResult r = talvor({});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("Talvor version 4.2  (MBS=32)\nUsage:\n", 0), 0u) << r.out;
}

// A batch script ends the program where it says exit, with the status given.
TEST_F(Startup, ExitInAScriptEndsTheProgramWithItsStatus) {
  const std::string small = dir_->file("exit_small.tlg");
  ASSERT_TRUE(write_sparse_file(small, 2, 2, 10, 10, 5, 1));
  const struct {
    const char* script;
    int status;
  } cases[] = {{"exit\n", 0}, {"talvor_get_numtimes $ctx\nexit 3\ntalvor_get_numvars $ctx\n", 3}};
  for (const auto& c : cases) {
    const std::string script = dir_->file("ends.tcl");
    talvor::test::write_file(script, c.script);
    const RunResult r = talvor({small, "-script", script});
    EXPECT_EQ(r.status, c.status) << c.script << r.out;
    EXPECT_EQ(r.out.find("Tcl_EvalFile result"), std::string::npos) << r.out;
  }
}

// The default grows to the least setting that opens the file, for every
// stored value size; that setting given explicitly opens it too, and one
// megabyte less, given explicitly, is obeyed and fails.
TEST_F(Startup, WithoutMbsTheMemoryGrowsToWhatTheDataSetNeeds) {
  const std::string lead = "Using ";
  const std::string tail = " megabytes of memory, the least this data set needs (-mbs sets it)\n";
  for (int compress : {1, 2, 4}) {
    SCOPED_TRACE("compress " + std::to_string(compress));
    const std::string file = limits_file(compress);
    RunResult r = talvor({file, "-script", exit_script_});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_EQ(r.out.rfind(lead, 0), 0u) << r.out;
    const size_t end = r.out.find('\n');
    const int need = std::atoi(r.out.c_str() + lead.size());
    EXPECT_EQ(r.out.substr(0, end + 1), lead + std::to_string(need) + tail);
    if (compress == 1) {
      EXPECT_EQ(need, 39);
    }
    // The cache gets its fewest slots, far below a tenth of the grids.
    EXPECT_EQ(r.out.substr(end + 1, r.out.find('\n', end + 1) - end),
              "Cache size: 3 grids\n");
    EXPECT_NE(r.out.find("Using VeryLarge option - graphics may be slow\n"), std::string::npos);
    EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;

    r = talvor({file, "-mbs", std::to_string(need), "-script", exit_script_});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.rfind("Cache size: 3 grids\n", 0), 0u) << r.out;

    r = talvor({file, "-mbs", std::to_string(need - 1), "-script", exit_script_});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.out.find(tail), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Error in talvor_init_end\n"), std::string::npos) << r.out;
  }

  // A data set that opens in the default keeps it: no line.
  const std::string small = dir_->file("small.tlg");
  ASSERT_TRUE(write_sparse_file(small, 12, 6, 60, 80, 20, 1));
  const RunResult r = talvor({small, "-script", exit_script_});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.rfind("Cache size: 72 grids\n", 0), 0u) << r.out;
}

}  // namespace
