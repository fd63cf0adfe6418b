// The grid file library reading files of the older compressed format: every
// variant opens into the same header record as a tagged file, its grids come
// out as one-byte codes with per-level scale and bias, and hostile or
// truncated files fail with a message instead of reading past anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "grpak_fixture.h"
#include "run.h"
#include "tlg/tlg.h"

namespace {

using namespace talvor::test;
namespace gp = talvor::test::grpak;

struct Opened {
  tlgstruct rec{};
  bool ok = false;
  std::string out;  // what the library printed
};

// Writes the file and opens it with the library, capturing its messages.
std::unique_ptr<Opened> open_bytes(const TempDir& dir, const std::string& bytes,
                                   const std::string& name = "old.grp") {
  write_file(dir.file(name), bytes);
  auto o = std::make_unique<Opened>();
  testing::internal::CaptureStdout();
  o->ok = tlgOpenFile(dir.file(name).c_str(), &o->rec) != nullptr;
  fflush(stdout);
  o->out = testing::internal::GetCapturedStdout();
  return o;
}

class GrpakVariants : public testing::TestWithParam<uint32_t> {};

TEST_P(GrpakVariants, HeaderAndGridsReadLikeATaggedFile) {
  const uint32_t magic = GetParam();
  TempDir dir;
  gp::File f = gp::make_file(magic, 3, 2, 10, 12, 5);
  auto o = open_bytes(dir, gp::encode(f));
  ASSERT_TRUE(o->ok) << o->out;
  tlgstruct& s = o->rec;
  EXPECT_EQ(s.FileFormat, static_cast<int32_t>(magic));
  EXPECT_EQ(s.NumTimes, 3);
  EXPECT_EQ(s.NumVars, 2);
  EXPECT_EQ(s.Nr, 10);
  EXPECT_EQ(s.Nc, 12);
  for (int v = 0; v < 2; v++) {
    EXPECT_EQ(s.Nl[v], 5);
    EXPECT_EQ(s.LowLev[v], 0);
    EXPECT_STREQ(s.VarName[v], ("V" + std::to_string(v)).c_str());
  }
  EXPECT_EQ(s.CompressMode, 1);
  EXPECT_EQ(s.Projection, 1);
  EXPECT_STREQ(s.FileVersion, "");
  EXPECT_EQ(s.ProjArgs[0], 50.0f);
  EXPECT_EQ(s.ProjArgs[1], 110.0f);
  EXPECT_EQ(s.ProjArgs[2], 0.5f);
  EXPECT_EQ(s.ProjArgs[3], 0.25f);
  EXPECT_EQ(s.VerticalSystem, 1);
  EXPECT_EQ(s.VertArgs[0], 1.0f);
  EXPECT_EQ(s.VertArgs[1], 0.5f);
  for (int t = 0; t < 3; t++) {
    EXPECT_EQ(s.DateStamp[t], 95001 + t);
    EXPECT_EQ(s.TimeStamp[t], 60000 + 100 * t);
  }
  const bool a = gp::is_variant_a(magic);
  if (magic == gp::kSmallA) {
    EXPECT_EQ(s.FirstGridPos, 2528);  // 20 * 4 + 300 * 8 + 48
  } else if (magic == gp::kLargeA) {
    EXPECT_EQ(s.FirstGridPos, 30 * 4 + 400 * 8 + 48);
  } else {
    EXPECT_EQ(s.FirstGridPos, 4 * 5 + 16 * 2 + 16 * 3 + 36);
  }
  const int grid = a ? 608 : (magic == gp::kB ? 640 : 648);
  EXPECT_EQ(s.GridSize[0], grid);
  EXPECT_EQ(s.GridSize[1], grid);
  EXPECT_EQ(s.SumGridSizes, 2 * grid);

  // Value ranges: variant A walks its grids (A and B give the range of codes
  // -125..125); variant B stores them.
  for (int v = 0; v < 2; v++) {
    if (a) {
      float lo = 1e30f, hi = -1e30f;
      for (int t = 0; t < 3; t++) {
        const gp::Grid& g = f.grids[static_cast<size_t>(t * 2 + v)];
        lo = std::min(lo, static_cast<float>(-(g.b[0] + 125.0f) / g.a[0]));
        hi = std::max(hi, static_cast<float>((125.0f - g.b[0]) / g.a[0]));
      }
      EXPECT_EQ(s.MinVal[v], lo);
      EXPECT_EQ(s.MaxVal[v], hi);
    } else {
      EXPECT_EQ(s.MinVal[v], f.min_val[static_cast<size_t>(v)]);
      EXPECT_EQ(s.MaxVal[v], f.max_val[static_cast<size_t>(v)]);
    }
  }

  // Every grid decodes to the values the codes stand for.
  std::vector<float> values(10 * 12 * 5);
  for (int t = 0; t < 3; t++) {
    for (int v = 0; v < 2; v++) {
      ASSERT_EQ(tlgReadGrid(&s, t, v, values.data()), 1);
      const gp::Grid& g = f.grids[static_cast<size_t>(t * 2 + v)];
      for (size_t i = 0; i < values.size(); i++) {
        const float want = gp::expected_value(f, g, i);
        if (want >= 1e30f)
          ASSERT_EQ(values[i], 1.0e35f) << "t=" << t << " v=" << v << " i=" << i;
        else
          ASSERT_NEAR(values[i], want, 1e-4) << "t=" << t << " v=" << v << " i=" << i;
      }
      if (magic == gp::kBOrigins) {
        int file = 0, gridno = 0;
        ASSERT_EQ(tlgGetSarvicgrid(&s, t, v, &file, &gridno), 1);
        EXPECT_EQ(file, 100 + t);
        EXPECT_EQ(gridno, 200 + v);
      }
    }
  }
  EXPECT_EQ(tlgCloseFile(&s), 1);
}

INSTANTIATE_TEST_SUITE_P(AllVariants, GrpakVariants,
                         testing::Values(gp::kSmallA, gp::kLargeA, gp::kB, gp::kBOrigins));

TEST(GrpakReader, NamesAreTrimmedFromTheBack) {
  TempDir dir;
  gp::File a = gp::make_file(gp::kSmallA, 1, 3, 2, 2, 1);
  a.names = {"U   ", "T2  ", "    "};
  auto oa = open_bytes(dir, gp::encode(a), "a.grp");
  ASSERT_TRUE(oa->ok) << oa->out;
  EXPECT_STREQ(oa->rec.VarName[0], "U");
  EXPECT_STREQ(oa->rec.VarName[1], "T2");
  EXPECT_STREQ(oa->rec.VarName[2], " ");
  tlgCloseFile(&oa->rec);

  gp::File b = gp::make_file(gp::kB, 1, 2, 2, 2, 1);
  b.names = {"TEMPERAT", "Q V     "};
  auto ob = open_bytes(dir, gp::encode(b), "b.grp");
  ASSERT_TRUE(ob->ok) << ob->out;
  EXPECT_STREQ(ob->rec.VarName[0], "TEMPERAT");
  EXPECT_STREQ(ob->rec.VarName[1], "Q V");
  tlgCloseFile(&ob->rec);
}

TEST(GrpakReader, LevelHeightsChooseTheVerticalSystem) {
  struct Case {
    std::vector<float> heights;
    int system;
    std::vector<float> args;
  };
  const std::vector<Case> cases = {
      {{0, 1, 2, 3}, 1, {0, 1}},
      {{0, 1, 2.5f}, 2, {0, 1, 2.5f}},
      {{1, 2, 4}, 2, {1, 2, 4}},
      {{3}, 1, {3, 1}},  // a single level gets an increment of 1 km
  };
  for (const Case& c : cases) {
    TempDir dir;
    gp::File f = gp::make_file(gp::kB, 1, 1, 2, 2, static_cast<int>(c.heights.size()));
    f.heights = c.heights;
    auto o = open_bytes(dir, gp::encode(f));
    ASSERT_TRUE(o->ok) << o->out;
    EXPECT_EQ(o->rec.VerticalSystem, c.system) << c.heights.size();
    for (size_t k = 0; k < c.args.size(); k++) EXPECT_EQ(o->rec.VertArgs[k], c.args[k]) << k;
    tlgCloseFile(&o->rec);
  }
  // Variant A: a single level stored with a zero increment gets 1 km too.
  TempDir dir;
  gp::File a = gp::make_file(gp::kSmallA, 1, 1, 2, 2, 1);
  a.top = 2.5f;
  a.hgt_inc = 0.0f;
  auto o = open_bytes(dir, gp::encode(a));
  ASSERT_TRUE(o->ok) << o->out;
  EXPECT_EQ(o->rec.VerticalSystem, 1);
  EXPECT_EQ(o->rec.VertArgs[0], 2.5f);
  EXPECT_EQ(o->rec.VertArgs[1], 1.0f);
  tlgCloseFile(&o->rec);
}

TEST(GrpakReader, ScaleAndOffsetOfVariantA) {
  TempDir dir;
  gp::File f = gp::make_file(gp::kSmallA, 2, 1, 2, 2, 1);
  f.grids[0].a = {2.0f};
  f.grids[0].b = {-10.0f};
  f.grids[0].codes = {0, -125, 125, 127};
  f.grids[1].a = {0.0f};  // a stored scale of 0
  f.grids[1].b = {3.0f};
  f.grids[1].codes = {5, -7, 127, 0};
  auto o = open_bytes(dir, gp::encode(f));
  ASSERT_TRUE(o->ok) << o->out;
  // The range of the first grid is -57.5 .. 67.5; the zero-scale grid adds 0.
  EXPECT_EQ(o->rec.MinVal[0], -57.5f);
  EXPECT_EQ(o->rec.MaxVal[0], 67.5f);
  float v[4];
  ASSERT_EQ(tlgReadGrid(&o->rec, 0, 0, v), 1);
  EXPECT_FLOAT_EQ(v[0], 5.0f);
  EXPECT_FLOAT_EQ(v[1], -57.5f);
  EXPECT_FLOAT_EQ(v[2], 67.5f);
  EXPECT_EQ(v[3], 1.0e35f);
  float ga[1], gb[1];
  uint8_t codes[4];
  ASSERT_EQ(tlgReadCompressedGrid(&o->rec, 1, 0, ga, gb, codes), 1);
  EXPECT_EQ(ga[0], 0.0f);
  EXPECT_EQ(gb[0], 0.0f);
  EXPECT_EQ(codes[0], 133);
  EXPECT_EQ(codes[2], 255);
  ASSERT_EQ(tlgReadGrid(&o->rec, 1, 0, v), 1);
  EXPECT_EQ(v[0], 0.0f);
  EXPECT_EQ(v[1], 0.0f);
  EXPECT_EQ(v[2], 1.0e35f);
  tlgCloseFile(&o->rec);
}

TEST(GrpakReader, TimeEntriesBeyondTheStepsAreKept) {
  TempDir dir;
  gp::File f = gp::make_file(gp::kB, 2, 1, 2, 2, 1);
  f.entries = 4;
  f.seconds = {0, 60, 3600, 7322};
  f.days = {34699, 34700, 34701, 34702};
  f.norths = {45, 46, 47, 48};
  f.wests = {100, 101, 102, 103};
  auto o = open_bytes(dir, gp::encode(f));
  ASSERT_TRUE(o->ok) << o->out;
  EXPECT_EQ(o->rec.TimeStamp[3], 20202);
  EXPECT_EQ(o->rec.DateStamp[3], 95004);
  EXPECT_EQ(o->rec.ProjArgs[0], 45.0f);
  EXPECT_EQ(o->rec.ProjArgs[1], 100.0f);
  EXPECT_EQ(o->rec.FirstGridPos, 4 * 1 + 16 * 1 + 16 * 4 + 36);
  tlgCloseFile(&o->rec);
}

// Counts the record or the variant's tables cannot hold fail the open with a
// message; nothing is read into the record beyond its arrays.
TEST(GrpakReader, HostileCountsFailTheOpen) {
  struct Case {
    uint32_t magic;
    int which;  // 0 times, 1 vars, 2 rows, 3 cols, 4 levels, 5 entries
    int32_t value;
  };
  const std::vector<Case> cases = {
      {gp::kSmallA, 0, 301},   {gp::kSmallA, 1, 21},  {gp::kLargeA, 0, 401},
      {gp::kLargeA, 1, 31},    {gp::kSmallA, 2, 201}, {gp::kSmallA, 3, -1},
      {gp::kSmallA, 4, 101},   {gp::kLargeA, 4, -5},  {gp::kB, 0, 401},
      {gp::kB, 1, 31},         {gp::kB, 1, -1},       {gp::kB, 4, 101},
      {gp::kB, 5, 401},        {gp::kBOrigins, 2, 1 << 30},
      {gp::kBOrigins, 5, -2},  {gp::kB, 4, 0x7fffffff},
  };
  for (const Case& c : cases) {
    TempDir dir;
    gp::File f = gp::make_file(c.magic, 1, 1, 2, 2, 1);
    std::string bytes = gp::encode(f);
    // Patch the count in place: offsets of the header words per variant.
    const bool a = gp::is_variant_a(c.magic);
    const int offsets_a[6] = {4, 8, 12, 16, 20, -1};
    const int offsets_b[6] = {12, 8, 16, 20, 24, 4};
    const int off = a ? offsets_a[c.which] : offsets_b[c.which];
    if (off < 0) continue;
    const uint32_t u = static_cast<uint32_t>(c.value);
    for (int i = 0; i < 4; i++) bytes[static_cast<size_t>(off + i)] = static_cast<char>(u >> (24 - 8 * i));
    auto o = open_bytes(dir, bytes);
    EXPECT_FALSE(o->ok) << c.magic << " " << c.which << " " << c.value;
    EXPECT_NE(o->out.find("Error"), std::string::npos) << o->out;
  }
}

// A file cut short anywhere either fails to open with a message or opens and
// then fails the read of the grid that lies beyond its end.
TEST(GrpakReader, TruncatedFilesNeverReadPastTheirEnd) {
  for (uint32_t magic : {gp::kSmallA, gp::kB, gp::kBOrigins}) {
    gp::File f = gp::make_file(magic, 2, 2, 3, 3, 2);
    const std::string whole = gp::encode(f);
    for (size_t cut = 0; cut < whole.size(); cut += (cut < 64 ? 1 : 13)) {
      TempDir dir;
      auto o = open_bytes(dir, whole.substr(0, cut));
      if (!o->ok) {
        EXPECT_NE(o->out.find("Error"), std::string::npos) << magic << " cut " << cut;
        continue;
      }
      // Only variant B opens without its grids; the last grid is then short.
      EXPECT_FALSE(gp::is_variant_a(magic)) << "cut " << cut;
      float values[18];
      testing::internal::CaptureStdout();
      const int last = tlgReadGrid(&o->rec, 1, 1, values);
      testing::internal::GetCapturedStdout();
      EXPECT_EQ(last, 0) << magic << " cut " << cut;
      tlgCloseFile(&o->rec);
    }
  }
}

// Day and second counts straight from the file, at the ends of the int range,
// convert without overflowing (the sanitizer build checks this) and the dump
// still names a weekday.
TEST(GrpakReader, ExtremeStampsConvertWithoutOverflow) {
  for (uint32_t magic : {gp::kLargeA, gp::kB}) {
    TempDir dir;
    gp::File f = gp::make_file(magic, 4, 1, 2, 2, 1);
    f.days = {INT32_MAX, INT32_MIN, -1, 0};
    f.seconds = {INT32_MAX, INT32_MIN, -1, 0};
    auto o = open_bytes(dir, gp::encode(f));
    ASSERT_TRUE(o->ok) << o->out;
    testing::internal::CaptureStdout();
    tlgPrintStruct(&o->rec);
    const std::string dump = testing::internal::GetCapturedStdout();
    EXPECT_NE(dump.find("NumTimes = 4"), std::string::npos);
    tlgCloseFile(&o->rec);
  }
}

TEST(GrpakReader, VariantAWithTruncatedGridsIsReportedAsCorrupted) {
  TempDir dir;
  gp::File f = gp::make_file(gp::kSmallA, 2, 1, 4, 4, 1);
  std::string bytes = gp::encode(f);
  bytes.resize(bytes.size() - 3);
  auto o = open_bytes(dir, bytes);
  EXPECT_FALSE(o->ok);
  EXPECT_EQ(o->out, "Error:  Unexpected end of file, file may be corrupted.\n");
}

}  // namespace
