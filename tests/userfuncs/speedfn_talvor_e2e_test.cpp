// talvor with a function folder that holds speedfn, under a private Xvfb:
// a start-up script computes the speed variable through it and reads its
// value range back, which must be the range of sqrt(u^2 + v^2 + w^2)
// computed here from the sample file; every step is computed and nothing
// fails.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "run.h"
#include "tlg/tlg.h"
#include "xvfb.h"

namespace {

using talvor::test::program;

TEST(SpeedfnTalvor, TheScriptReadsBackTheSpeedRange) {
  talvor::test::Xvfb server;
  ASSERT_TRUE(server.ok()) << server.error();
  talvor::test::TempDir dir;
  const std::string sample = dir.file("sample.tlg");
  const auto made = talvor::test::run({program("make_sample"), "-o", sample, "-rows", "20", "-cols", "30", "-levels",
                                       "8", "-times", "3", "-compress", "4"});
  ASSERT_EQ(made.status, 0) << made.err;
  ASSERT_EQ(mkdir(dir.file("funcs").c_str(), 0700), 0);
  ASSERT_EQ(symlink(program("speedfn").c_str(), dir.file("funcs/speedfn").c_str()), 0);
  talvor::test::write_file(dir.file("funcs/speedfn.f"), "");

  // The speeds of every point of every step, from the file itself.
  tlgstruct* s = tlgNewStruct();
  ASSERT_NE(tlgOpenFile(sample.c_str(), s), nullptr);
  ASSERT_STREQ(s->VarName[0], "U");
  ASSERT_STREQ(s->VarName[1], "V");
  ASSERT_STREQ(s->VarName[2], "W");
  float lo = 1.0e35f, hi = -1.0e35f;
  const size_t n = static_cast<size_t>(s->Nr) * s->Nc * s->Nl[0];
  std::vector<float> u(n), v(n), w(n);
  for (int t = 0; t < s->NumTimes; t++) {
    ASSERT_EQ(tlgReadGrid(s, t, 0, u.data()), 1);
    ASSERT_EQ(tlgReadGrid(s, t, 1, v.data()), 1);
    ASSERT_EQ(tlgReadGrid(s, t, 2, w.data()), 1);
    for (size_t i = 0; i < n; i++) {
      if (u[i] >= 1.0e30f || v[i] >= 1.0e30f || w[i] >= 1.0e30f) continue;
      const float speed = std::sqrt(u[i] * u[i] + v[i] * v[i] + w[i] * w[i]);
      lo = std::min(lo, speed);
      hi = std::max(hi, speed);
    }
  }
  const int steps = s->NumTimes;
  tlgCloseFile(s);
  tlgFreeStruct(s);
  char want[64];
  std::snprintf(want, sizeof want, "%g %g", lo, hi);

  talvor::test::write_file(dir.file("speed.tcl"),
                           "talvor_compute_ext_func $ctx speedfn\n"
                           "talvor_get_var_range $ctx speedfn\n");
  talvor::test::RunOptions o;
  o.env = {{"DISPLAY", server.display()}};
  o.stop_after_line = "Tcl_EvalFile result: ";
  const auto r = talvor::test::run(
      {program("talvor"), sample, "-geometry", "200x200+0+0", "-funcpath", dir.file("funcs"), "-script",
       dir.file("speed.tcl")},
      o);
  ASSERT_FALSE(r.timed_out) << r.out;
  std::string computed;
  for (int t = 0; t < steps; t++) computed += "Computing time step " + std::to_string(t) + "\n";
  EXPECT_NE(r.out.find(computed), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("SPEEDFN done\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("External function"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
  const size_t at = r.out.find("Tcl_EvalFile result: ");
  ASSERT_NE(at, std::string::npos) << r.out;
  const size_t from = at + std::strlen("Tcl_EvalFile result: ");
  EXPECT_EQ(r.out.substr(from, r.out.find('\n', from) - from), want) << r.out;
}

}  // namespace
