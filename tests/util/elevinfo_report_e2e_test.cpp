// elevinfo on generated topography files: bounds in both forms, heights,
// water share, and hostile sizes that must be refused before any read.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "grpak_fixture.h"
#include "run.h"

namespace {

using namespace talvor::test;

// A topography file: identifier, four bounds (int32 hundredths for "TOPO",
// floats for "TOPO2"), rows, columns, then the 16-bit words.
std::string topo(const std::string& id, const std::vector<double>& bounds, int32_t rows,
                 int32_t cols, const std::vector<int16_t>& words) {
  grpak::Writer w;
  std::string ident = id;
  // The identifier field is 40 bytes whatever the text, so the rest is filled with NULs and the
  // bounds start at byte 40.
  ident.resize(40, '\0');
  w.raw(ident.data(), 40);
  // The bounds go out as given, in the order west, east, north, south, which is not the order of
  // the report.
  for (double b : bounds) {
    // Only the exact identifier "TOPO2" gets floats; "TOPO3" falls to the integer branch, as its
    // test case needs.
    if (id == "TOPO2")
      w.f32(static_cast<float>(b));
    else
      w.i32(static_cast<int32_t>(b));
  }
  w.i32(rows);
  w.i32(cols);
  for (int16_t h : words) {
    // Going through unsigned gives the two's complement bits, high byte first: -3 becomes 0xfffd
    // and is written as ff fd.
    const uint16_t u = static_cast<uint16_t>(h);
    const char be[2] = {static_cast<char>(u >> 8), static_cast<char>(u & 0xff)};
    w.raw(be, 2);
  }
  return w.bytes();
}

// The whole expected output of one run; bounds and heights come as text so that the number format
// is compared too.
std::string report(const std::string& name, const std::string& n, const std::string& s,
                   const std::string& we, const std::string& e, int rows, int cols,
                   const std::string& lo, const std::string& hi, int water) {
  return "Topo file: " + name + "\nNorth bound: " + n + " deg\nSouth bound: " + s +
         " deg\nWest bound: " + we + " deg\nEast bound: " + e + " deg\nRows: " +
         std::to_string(rows) + "\nColumns: " + std::to_string(cols) + "\nmin height: " + lo +
         " meters\nmax height: " + hi + " meters\n% water flags: " + std::to_string(water) + "\n";
}

// An odd word marks water (201, -3 and 7), and the height is half the word, truncated toward zero:
// -3 gives the minimum -1, 400 the maximum 200. The share 300 / 8 = 37.5 is reported as 37.
const std::vector<int16_t> kWords = {201, -3, 400, 0, 10, 12, 7, 100};  // 3 water points of 8

TEST(Elevinfo, ReportsBothBoundForms) {
  TempDir dir;
  struct Case {
    std::string id;
    std::vector<double> bounds;
    std::string n, s, w, e;
  };
  const std::vector<Case> cases = {
      {"TOPO", {12000, -4000, 5000, 2500}, "50", "25", "120", "-40"},
      {"TOPO2", {10.5, -20.25, 60.75, 30.5}, "60.75", "30.5", "10.5", "-20.25"},
      // Neither form: read like the integer form.
      {"TOPO3", {12345, 0, -1050, -9000}, "-10.5", "-90", "123.45", "0"},
  };
  for (const Case& c : cases) {
    const std::string f = dir.file(c.id + ".topo");
    write_file(f, topo(c.id, c.bounds, 2, 4, kWords));
    RunResult r = run({program("elevinfo"), f});
    EXPECT_EQ(r.status, 0) << c.id;
    EXPECT_EQ(r.out, report(f, c.n, c.s, c.w, c.e, 2, 4, "-1", "200", 37)) << c.id;
  }
}

TEST(Elevinfo, HeightsAndWaterOfEveryPoint) {
  TempDir dir;
  const std::string f = dir.file("all.topo");
  // Every point water, heights truncated toward zero.
  write_file(f, topo("TOPO", {0, 100, 100, 0}, 1, 3, {-1, 1, 32767}));
  RunResult r = run({program("elevinfo"), f});
  EXPECT_EQ(r.status, 0);
  // Halving must truncate: -1 gives 0, where an arithmetic right shift would give -1; 32767 gives
  // 16383.
  EXPECT_EQ(r.out, report(f, "1", "0", "0", "1", 1, 3, "0", "16383", 100));
}

TEST(Elevinfo, BadInputFails) {
  TempDir dir;
  RunResult usage = run({program("elevinfo")});
  // Running without a file prints the usage and still ends with status 0, unlike the failures
  // below.
  EXPECT_EQ(usage.status, 0);
  EXPECT_EQ(usage.out, "Usage:\n   elevinfo topofile\n");

  const std::string missing = dir.file("none.topo");
  RunResult r = run({program("elevinfo"), missing});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Error: couldn't open " + missing + " for reading\n");

  struct Case {
    std::string what, bytes, message;
  };
  // 64 bytes of header (40 + 4 * 4 + 2 * 4) and 16 of words, so a cut at 60 loses the column count
  // and dropping the last byte leaves 15 of the 16 needed.
  const std::string whole = topo("TOPO", {1, 2, 3, 4}, 2, 4, kWords);
  // The two largest sizes catch narrow arithmetic: 2^30 * 2^30 * 2 = 2^61 bytes wraps to 0 in 32
  // bits, and 0x7fffffff squared, times 2, is just below 2^63.
  const std::vector<Case> cases = {
      {"empty", "", "too short for a topography file"},
      {"cut header", whole.substr(0, 60), "too short for a topography file"},
      {"cut heights", whole.substr(0, whole.size() - 1), "is truncated: 2 rows x 4 columns need 16 bytes"},
      {"no rows", topo("TOPO", {1, 2, 3, 4}, 0, 4, {}), "bad size in"},
      {"negative", topo("TOPO2", {1, 2, 3, 4}, 2, -4, kWords), "bad size in"},
      {"huge", topo("TOPO", {1, 2, 3, 4}, 1 << 30, 1 << 30, kWords), "is truncated"},
      {"max", topo("TOPO", {1, 2, 3, 4}, 0x7fffffff, 0x7fffffff, kWords), "is truncated"},
  };
  for (const Case& c : cases) {
    const std::string f = dir.file("bad.topo");
    write_file(f, c.bytes);
    RunResult b = run({program("elevinfo"), f});
    EXPECT_EQ(b.status, 1) << c.what;
    // Errors are expected on standard output, so standard error stays empty.
    EXPECT_EQ(b.err, "") << c.what;
    EXPECT_NE(b.out.find(c.message), std::string::npos) << c.what << ": " << b.out;
    // A refused file must not leave even the first line of a report.
    EXPECT_EQ(b.out.find("Topo file:"), std::string::npos) << c.what;
  }
}

}  // namespace
