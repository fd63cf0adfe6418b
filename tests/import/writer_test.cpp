// The output writer, in-process: resampling onto every projection and
// vertical system against values computed from the reference formulas,
// co-located grids combined, single-level grids stacked, level ranges and
// limits, and every way a make fails leaving no file behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>

#include "import/projlist.h"
#include "import/writer.h"
#include "import_fixture.h"
#include "reference_geometry.h"

using namespace talvor::importer;
using namespace talvor::test;
namespace ref = talvor::test::reference;

namespace {

// Makes the output file from the session at 4 bytes a value (exact), with
// maxnl levels, and returns what was printed.
std::string make(Session& s, const std::string& name, int maxnl, int combine = 0, int* result = nullptr) {
  StdoutCapture c;
  const int r = make_output_file(s.db.get(), s.out.get(), name.c_str(), maxnl, combine, 4);
  if (result) *result = r;
  return c.finish();
}

void set_projection(tlgstruct* out, int kind, int nr, int nc, const std::vector<float>& args) {
  out->Projection = kind;
  out->Nr = nr;
  out->Nc = nc;
  std::fill(std::begin(out->ProjArgs), std::end(out->ProjArgs), 0.0f);
  std::copy(args.begin(), args.end(), out->ProjArgs);
}

void set_vertical(tlgstruct* out, int kind, const std::vector<float>& args) {
  out->VerticalSystem = kind;
  std::fill(std::begin(out->VertArgs), std::end(out->VertArgs), 0.0f);
  std::copy(args.begin(), args.end(), out->VertArgs);
}

struct Target {
  const char* name;
  int kind;
  int nr, nc;
  std::vector<float> args;
};

// A 60 x 90 cylindrical grid over 75N..16N, 150W..61W holding a field
// linear in latitude and longitude resampled onto grids of every kind inside
// it: bilinear interpolation of a linear field is exact, so each output
// point must hold the field at its reference position.
TEST(Writer, ResamplesOntoEveryProjection) {
  TempDir dir;
  GridFile in;
  in.nr = 60;
  in.nc = 90;
  in.proj_args = {75, 150, 1, 1};
  in.levels = {2};
  auto field = [](double lat, double lon, int l) { return 2.0 * lat + 0.5 * lon + 3.0 + 10.0 * l; };
  in.value = [&](int, int, int r, int c, int l) { return static_cast<float>(field(75 - r, 150 - c, l)); };
  write_grid_file(dir.file("in.tlg"), in);

  const Target targets[] = {
      {"generic", 0, 20, 30, {60, 130, 1.5f, 2}},
      {"linear", 1, 20, 30, {60.25f, 130.5f, 0.75f, 1.5f}},
      {"lambert", 2, 25, 30, {60, 30, -30, 15, 100, 100}},
      {"lambert_tangent", 2, 25, 30, {45, 45, -30, 15, 100, 80}},
      {"stereo", 3, 25, 30, {50, 105, 12, 14.5f, 120}},
      {"rotated", 4, 20, 30, {5, 10, 0.5f, 0.75f, 45, 100, 20}},
  };
  for (const Target& t : targets) {
    Session s({dir.file("in.tlg")});
    set_projection(s.out.get(), t.kind, t.nr, t.nc, t.args);
    const std::string out = dir.file(std::string(t.name) + ".tlg");
    const std::string printed = make(s, out, 2);
    EXPECT_NE(printed.find("Done  (vert=0, horiz=1)\n"), std::string::npos) << printed;
    auto grids = read_all_grids(out);
    ASSERT_EQ(grids.size(), 1u) << t.name;
    const std::vector<float>& g = grids[0][0];
    int inside = 0, outside = 0;
    for (int l = 0; l < 2; l++)
      for (int c = 0; c < t.nc; c++)
        for (int r = 0; r < t.nr; r++) {
          const ref::LatLon at = ref::latlon(t.kind, t.args, r, c);
          const float got = g[static_cast<size_t>(r + t.nr * (c + t.nc * l))];
          // The input covers rows 0..59 and columns 0..89: points well
          // inside get the field, points beyond the edges are missing.
          const double ir = 75 - at.lat, ic = ref::within_180(150 - at.lon);
          if (ir > 0.01 && ir < 58.99 && ic > 0.01 && ic < 88.99) {
            EXPECT_NEAR(got, field(at.lat, at.lon, l), 0.01) << t.name << " " << r << " " << c;
            inside++;
          } else if (ir < -0.01 || ir > 59.01 || ic < -0.01 || ic > 89.01) {
            EXPECT_EQ(got, 1.0e35f) << t.name << " " << r << " " << c;
            outside++;
          }
        }
    EXPECT_GT(inside, t.nr * t.nc) << t.name;  // most of both levels
    if (t.kind == 0) {
      EXPECT_EQ(outside, 0);
    }
  }
}

// Grids of every kind holding a field linear in their own row and column,
// resampled onto one cylindrical grid: each output point must hold the
// field at the input grid position the reference formulas give for it.
TEST(Writer, ResamplesFromEveryProjection) {
  const Target sources[] = {
      {"generic", 0, 30, 40, {62, 135, 1, 1.5f}},
      {"lambert", 2, 30, 40, {60, 30, -30, 12, 100, 100}},
      {"lambert_south", 2, 30, 40, {-30, -60, 80, 25, -30, 100}},
      {"stereo", 3, 30, 40, {50, 105, 14.5f, 19.5f, 100}},
      {"rotated", 4, 30, 40, {5, 10, 0.5f, 0.5f, 45, 100, 20}},
  };
  for (const Target& s : sources) {
    TempDir dir;
    GridFile in;
    in.projection = s.kind;
    in.proj_args = s.args;
    in.nr = s.nr;
    in.nc = s.nc;
    in.levels = {1};
    in.value = [](int, int, int r, int c, int) { return static_cast<float>(3 * r + 2 * c + 1); };
    write_grid_file(dir.file("in.tlg"), in);
    Session session({dir.file("in.tlg")});
    // The output covers the input's middle: its corners' extent, shrunk.
    const ref::LatLon a = ref::latlon(s.kind, s.args, s.nr / 2.0, s.nc / 2.0);
    const std::vector<float> args = {static_cast<float>(a.lat + 4), static_cast<float>(a.lon + 6), 0.4f, 0.6f};
    set_projection(session.out.get(), 1, 21, 21, args);
    make(session, dir.file("out.tlg"), 1);
    auto grids = read_all_grids(dir.file("out.tlg"));
    ASSERT_EQ(grids.size(), 1u) << s.name;
    int inside = 0;
    for (int c = 0; c < 21; c++)
      for (int r = 0; r < 21; r++) {
        const ref::RowCol at = ref::rowcol(s.kind, s.args, args[0] - r * args[2], args[1] - c * args[3]);
        const float got = grids[0][0][static_cast<size_t>(r + 21 * c)];
        if (at.row > 0.01 && at.row < s.nr - 1.01 && at.col > 0.01 && at.col < s.nc - 1.01) {
          EXPECT_NEAR(got, 3 * at.row + 2 * at.col + 1, 0.01) << s.name << " " << r << " " << c;
          inside++;
        } else if (at.row < -0.01 || at.row > s.nr - 0.99 || at.col < -0.01 || at.col > s.nc - 0.99) {
          EXPECT_EQ(got, 1.0e35f) << s.name << " " << r << " " << c;
        }
      }
    EXPECT_GT(inside, 200) << s.name;
  }
}

struct Levels {
  int kind;
  std::vector<float> args;  // heights for kinds 2 and 3
  int nl;
};

float height_of(const Levels& v, int k) {
  return v.kind <= 1 ? v.args[0] + static_cast<float>(k) * v.args[1] : v.args[static_cast<size_t>(k)];
}

std::vector<float> pressures(std::initializer_list<float> mb) {
  std::vector<float> h;
  for (float p : mb) h.push_back(pressure_to_height(p));
  return h;
}

// A field linear in height on one vertical system resampled onto another:
// each output level holds the field at its height when the input spans it.
TEST(Writer, ResamplesBetweenVerticalSystems) {
  const Levels equal{1, {0.5f, 0.75f}, 8};
  const Levels unequal{2, {0.2f, 0.6f, 1.5f, 3, 5, 7.5f}, 6};
  const Levels mb{3, pressures({1000, 850, 700, 500, 300}), 5};
  const Levels generic{0, {1, 2}, 4};
  const Levels generic_out{0, {2, 0.5f}, 10};
  const std::pair<Levels, Levels> cases[] = {
      {equal, unequal}, {unequal, equal}, {mb, equal}, {equal, mb}, {unequal, mb}, {generic, generic_out},
      {mb, unequal},
  };
  for (const auto& [from, to] : cases) {
    TempDir dir;
    GridFile in;
    in.nr = 3;
    in.nc = 4;
    in.vertical = from.kind;
    in.vert_args = from.args;
    in.levels = {from.nl};
    in.value = [&](int, int, int r, int c, int l) { return 5.0f * height_of(from, l) + 7.0f + r + c; };
    write_grid_file(dir.file("in.tlg"), in);
    Session s({dir.file("in.tlg")});
    set_vertical(s.out.get(), to.kind, to.args);
    make(s, dir.file("out.tlg"), to.nl);
    auto header = open_tlg(dir.file("out.tlg"));
    ASSERT_TRUE(header) << from.kind << " " << to.kind;
    const int low = header->LowLev[0], nl = header->Nl[0];
    tlgCloseFile(header.get());
    const std::vector<float> g = first_grid(dir.file("out.tlg"));
    const float bottom = height_of(from, 0), top = height_of(from, from.nl - 1);
    int placed = 0;
    for (int k = 0; k < nl; k++) {
      const float h = height_of(to, low + k);
      for (int c = 0; c < 4; c++)
        for (int r = 0; r < 3; r++) {
          const float got = g[static_cast<size_t>(r + 3 * (c + 4 * k))];
          if (h >= bottom - 1e-5f && h <= top + 1e-5f) {
            EXPECT_NEAR(got, 5.0f * h + 7.0f + r + c, 2e-4) << from.kind << "->" << to.kind << " level " << low + k;
            placed++;
          } else {
            EXPECT_EQ(got, 1.0e35f) << from.kind << "->" << to.kind << " level " << low + k;
          }
        }
    }
    EXPECT_GT(placed, 0) << from.kind << "->" << to.kind;
    // The variable's levels cover what its input spans of the output system.
    EXPECT_LE(height_of(to, low), std::max(bottom, height_of(to, 0)) + 1e-5f);
    EXPECT_GE(height_of(to, low + nl - 1), std::min(top, height_of(to, to.nl - 1)) - 1e-5f);
  }
}

// Two co-located 3-D grids of 1 and 0.5 degree spacing: combined by
// resolution the finer one gives every value it has, the coarser the rest;
// averaged, each point is the mean of the values present.
TEST(Writer, CombinesCoLocatedGrids) {
  TempDir dir;
  GridFile coarse;
  coarse.nr = 11;
  coarse.nc = 11;
  coarse.proj_args = {50, 100, 1, 1};
  coarse.levels = {2};
  coarse.value = [](int, int, int, int, int) { return 1.0f; };
  write_grid_file(dir.file("coarse.tlg"), coarse);
  GridFile fine = coarse;
  fine.proj_args = {47, 97, 0.5f, 0.5f};  // rows 3..7 and columns 3..7 of the coarse grid
  fine.nr = fine.nc = 9;
  fine.value = [](int, int, int r, int c, int) { return r == 4 && c == 4 ? 1.0e35f : 2.0f; };
  write_grid_file(dir.file("fine.tlg"), fine);
  for (int combine : {0, 1}) {
    Session s({dir.file("coarse.tlg"), dir.file("fine.tlg")});
    ASSERT_EQ(s.db->NumTimes, 1);
    ASSERT_EQ(s.db->Grid[0][0]->Sibling->FileName, dir.file("fine.tlg"));
    EXPECT_EQ(s.out->ProjArgs[2], 1.0f);  // the first file's grid
    make(s, dir.file("out.tlg"), 2, combine);
    const std::vector<float> g = first_grid(dir.file("out.tlg"));
    for (int l = 0; l < 2; l++)
      for (int c = 0; c < 11; c++)
        for (int r = 0; r < 11; r++) {
          const bool covered = r >= 3 && r <= 7 && c >= 3 && c <= 7;
          // The fine grid's missing point at its (4, 4), coarse (5, 5), spoils
          // the fine value there and at no coarse point around.
          const bool spoilt = r == 5 && c == 5;
          const float want = !covered || spoilt ? 1.0f : (combine ? 1.5f : 2.0f);
          EXPECT_EQ(g[static_cast<size_t>(r + 11 * (c + 11 * l))], want) << combine << " " << r << " " << c;
        }
  }
}

// Co-located grids are put finest first by exchanging each position with
// every later finer one, so among equally fine grids the order can change:
// behind a finer third grid the second of two equal grids comes first.
TEST(Writer, EquallyFineGridsFollowTheExchangeOrder) {
  TempDir dir;
  GridFile coarse;
  coarse.nr = coarse.nc = 11;
  coarse.proj_args = {50, 100, 1, 1};
  coarse.levels = {2};
  coarse.value = [](int, int, int, int, int) { return 1.0f; };
  write_grid_file(dir.file("a.tlg"), coarse);
  coarse.value = [](int, int, int, int, int) { return 3.0f; };
  write_grid_file(dir.file("b.tlg"), coarse);
  GridFile fine = coarse;
  fine.proj_args = {47, 97, 0.5f, 0.5f};  // rows 3..7 and columns 3..7 of the coarse grids
  fine.nr = fine.nc = 9;
  fine.value = [](int, int, int, int, int) { return 2.0f; };
  write_grid_file(dir.file("fine.tlg"), fine);
  struct Case {
    std::vector<std::string> files;
    float uncovered;
  } cases[] = {
      {{"a.tlg", "b.tlg"}, 1.0f},
      {{"a.tlg", "b.tlg", "fine.tlg"}, 3.0f},
  };
  for (const Case& k : cases) {
    std::vector<std::string> files;
    for (const std::string& f : k.files) files.push_back(dir.file(f));
    Session s(files);
    make(s, dir.file("out.tlg"), 2);
    const std::vector<float> g = first_grid(dir.file("out.tlg"));
    EXPECT_EQ(g[0], k.uncovered) << k.files.size();
    if (k.files.size() == 3) {
      EXPECT_EQ(g[static_cast<size_t>(5 + 11 * 5)], 2.0f);
    }
  }
}

// Single-level grids of one variable and time step on one projection
// become one grid before resampling.
TEST(Writer, StacksSingleLevelGrids) {
  struct Case {
    std::vector<float> heights;
    std::vector<float> output;  // heights of the output levels made from them
  } cases[] = {
      {{2, 0, 1}, {0, 1, 2}},
      {{0, 3, 1}, {0, 1, 3}},
  };
  for (const Case& k : cases) {
    TempDir dir;
    std::vector<std::string> files;
    for (float h : k.heights) {
      GridFile f;
      f.levels = {1};
      f.vert_args = {h, 1};
      f.value = [h](int, int, int r, int, int) { return 10.0f + h + 0.01f * r; };
      files.push_back(dir.file("h" + std::to_string(static_cast<int>(h)) + ".tlg"));
      write_grid_file(files.back(), f);
    }
    Session s(files);
    EXPECT_EQ(s.out->VerticalSystem, 2);
    const std::string printed = make(s, dir.file("out.tlg"), 3);
    // One resampler for the stacked grid, none for its parts.
    EXPECT_EQ(printed.find("init_resampler"), printed.rfind("init_resampler")) << printed;
    auto out = open_tlg(dir.file("out.tlg"));
    ASSERT_TRUE(out);
    ASSERT_EQ(out->Nl[0], 3);
    for (int i = 0; i < 3; i++) EXPECT_EQ(out->VertArgs[i], k.output[static_cast<size_t>(i)]);
    tlgCloseFile(out.get());
    const std::vector<float> g = first_grid(dir.file("out.tlg"));
    for (int l = 0; l < 3; l++)
      for (int r = 0; r < 5; r++)
        EXPECT_FLOAT_EQ(g[static_cast<size_t>(r + 5 * 6 * l)], 10.0f + k.output[static_cast<size_t>(l)] + 0.01f * r);
  }

  // Onto levels between them: the stack interpolates vertically.
  TempDir dir;
  std::vector<std::string> files;
  for (float h : {0.0f, 1.0f, 2.0f}) {
    GridFile f;
    f.levels = {1};
    f.vert_args = {h, 1};
    f.value = [h](int, int, int, int, int) { return 10.0f + h; };
    files.push_back(dir.file("h" + std::to_string(static_cast<int>(h)) + ".tlg"));
    write_grid_file(files.back(), f);
  }
  Session s(files);
  set_vertical(s.out.get(), 1, {0, 0.5f});
  make(s, dir.file("half.tlg"), 5);
  const std::vector<float> g = first_grid(dir.file("half.tlg"));
  for (int l = 0; l < 5; l++) EXPECT_FLOAT_EQ(g[static_cast<size_t>(30 * l)], 10.0f + 0.5f * l);
}

TEST(Writer, CombinedSystemsAndDuplicateHeights) {
  grid_db db;
  const float pa[4] = {50, 100, 1, 1};
  proj_info* p = new_projection(&db, 1, 2, 2, pa);
  auto single = [&](float h, int kind) {
    const float a[2] = {h, 1};
    grid_info* g = alloc_grid_info();
    g->Nr = g->Nc = 2;
    g->Nl = 1;
    g->Proj = p;
    g->Vcs = new_vcs(&db, kind, 1, 0, a);
    g->Format = 99;  // values cannot be read: their layers are missing
    append_grid(g, &db);
    return g;
  };
  std::vector<grid_info*> equal = {single(2, 0), single(0, 0), single(1, 0)};
  std::vector<grid_info*> unequal = {single(0, 1), single(1, 1), single(3, 1)};
  StdoutCapture c;
  auto e = combine_2d_grids(&db, equal);
  auto u = combine_2d_grids(&db, unequal);
  c.finish();
  ASSERT_TRUE(e && u);
  EXPECT_EQ(e->Vcs->Kind, 0);  // as the first grid's
  EXPECT_EQ(e->Vcs->Args, (std::vector<float>{0, 1}));
  EXPECT_EQ(u->Vcs->Kind, 2);
  EXPECT_EQ(u->Vcs->Args, (std::vector<float>{0, 1, 3}));
  EXPECT_EQ(u->Data[0], 1.0e35f);

  // Two at one height: the earlier in the chain stands for both.
  grid_info* first = single(5, 1);
  grid_info* second = single(5, 1);
  std::vector<grid_info*> same = {first, second};
  std::vector<std::unique_ptr<grid_info>> made;
  find_and_combine_2d_grids(&db, &same, &made);
  EXPECT_EQ(same, std::vector<grid_info*>{first});
  EXPECT_TRUE(made.empty());
  // With a third at another height the two make one stacked grid of two levels.
  std::vector<grid_info*> three = {first, single(6, 1), second};
  StdoutCapture c2;
  find_and_combine_2d_grids(&db, &three, &made);
  c2.finish();
  ASSERT_EQ(three.size(), 1u);
  EXPECT_EQ(three[0]->Nl, 2);
}

// Level ranges from the heights the included grids span, held within the
// output's level count.
TEST(Writer, LevelRanges) {
  TempDir dir;
  GridFile f;
  f.names = {"A", "B", "C"};
  f.levels = {5, 5, 12};
  f.lowlev = {0, 0, 0};
  f.vertical = 1;
  f.vert_args = {0, 1};
  write_grid_file(dir.file("in.tlg"), f);
  Session s({dir.file("in.tlg")});
  // A spans 3.2..7.2 km, B 8..12 km, C 0..11 km.
  const float a_args[2] = {3.2f, 1.0f}, b_args[2] = {8.0f, 1.0f};
  vcs_info* a = new_vcs(s.db.get(), 1, 5, 0, a_args);
  vcs_info* b = new_vcs(s.db.get(), 1, 5, 0, b_args);
  s.db->Grid[0][0]->Vcs = a;
  s.db->Grid[0][1]->Vcs = b;
  const float full_args[2] = {0, 1};
  vcs_info* full = new_vcs(s.db.get(), 1, 10, 0, full_args);
  int low[MAX_DB_VARS], nl[MAX_DB_VARS];
  StdoutCapture c;
  compute_grid_levels(s.db.get(), full, low, nl);
  EXPECT_EQ(c.finish(), "A: lowlev=3 nl=6\nB: lowlev=8 nl=2\nC: lowlev=0 nl=10\n");

  set_vertical(s.out.get(), 1, {0, 1});
  make(s, dir.file("out.tlg"), 10);
  auto out = open_tlg(dir.file("out.tlg"));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->LowLev[0], 3);
  EXPECT_EQ(out->Nl[0], 6);
  EXPECT_EQ(out->LowLev[1], 8);  // 8..12 km: levels 8 and 9 of the ten
  EXPECT_EQ(out->Nl[1], 2);
  EXPECT_EQ(out->LowLev[2], 0);
  EXPECT_EQ(out->Nl[2], 10);
  tlgCloseFile(out.get());

  // A variable with no included grid gets every level, all missing.
  s.db->Grid[0][0]->SelectBits = SELECT_ALL & ~SELECT_TIME;
  make(s, dir.file("none.tlg"), 10);
  auto none = open_tlg(dir.file("none.tlg"));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->LowLev[0], 0);
  EXPECT_EQ(none->Nl[0], 10);
  EXPECT_GT(none->MinVal[0], none->MaxVal[0]);  // nothing but missing values
  tlgCloseFile(none.get());
}

// Heights beyond the output system: a range that cannot be found runs to
// the output's top (or from its bottom), so a variable wholly above the
// output gets every level, all missing.
TEST(Writer, RangesBeyondTheOutputSystem) {
  TempDir dir;
  GridFile f;
  f.names = {"A", "B"};
  f.levels = {5, 12};
  f.vert_args = {0, 1};
  write_grid_file(dir.file("in.tlg"), f);
  Session s({dir.file("in.tlg")});
  const float a_args[2] = {8.0f, 1.0f};
  s.db->Grid[0][0]->Vcs = new_vcs(s.db.get(), 1, 5, 0, a_args);  // 8..12 km
  set_vertical(s.out.get(), 1, {0, 1});
  make(s, dir.file("out.tlg"), 10);
  auto out = open_tlg(dir.file("out.tlg"));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->LowLev[0], 8);
  EXPECT_EQ(out->Nl[0], 2);
  EXPECT_EQ(out->LowLev[1], 0);
  EXPECT_EQ(out->Nl[1], 10);
  tlgCloseFile(out.get());
  set_vertical(s.out.get(), 1, {0, 0.5f});  // up to 4.5 km
  make(s, dir.file("low.tlg"), 10);
  auto low = open_tlg(dir.file("low.tlg"));
  ASSERT_TRUE(low);
  EXPECT_EQ(low->LowLev[0], 0);
  EXPECT_EQ(low->Nl[0], 10);
  EXPECT_GT(low->MinVal[0], low->MaxVal[0]);
  tlgCloseFile(low.get());
}

TEST(Writer, AtMostThirtyVariablesAndFourHundredSteps) {
  TempDir dir;
  GridFile many;
  many.nr = many.nc = 2;
  many.levels.assign(30, 1);
  many.names.clear();
  for (int v = 0; v < 30; v++) many.names.push_back("V" + std::to_string(v));
  write_grid_file(dir.file("vars.tlg"), many);
  GridFile extra = many;
  extra.names = {"W"};
  extra.levels = {1};
  write_grid_file(dir.file("extra.tlg"), extra);
  Session vars({dir.file("vars.tlg"), dir.file("extra.tlg")});
  std::string printed = make(vars, dir.file("out.tlg"), 1);
  EXPECT_NE(printed.find("Warning: too many variables, 30 is limit, ignoring W\n"), std::string::npos);
  auto out = open_tlg(dir.file("out.tlg"));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->NumVars, 30);
  tlgCloseFile(out.get());

  GridFile steps;
  steps.nr = steps.nc = 2;
  steps.levels = {1};
  steps.steps = 200;
  write_grid_file(dir.file("first.tlg"), steps);
  steps.steps = 201;
  steps.first_date = 95100;
  write_grid_file(dir.file("second.tlg"), steps);
  Session times({dir.file("second.tlg"), dir.file("first.tlg")});
  ASSERT_EQ(times.db->NumTimes, 401);
  printed = make(times, dir.file("times.tlg"), 1);
  EXPECT_NE(printed.find("Warning: too many time steps, 400 is limit, ignoring 95108 080000\n"), std::string::npos);
  auto t = open_tlg(dir.file("times.tlg"));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->NumTimes, 400);
  EXPECT_EQ(t->DateStamp[0], 95001);  // in date order, whatever the reading order
  EXPECT_EQ(t->DateStamp[200], 95100);
  tlgCloseFile(t.get());
}

std::vector<std::string> folder(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Every failed make leaves the folder as it was: no half-written file and
// no temporary one, an older file of the name untouched.
TEST(Writer, FailuresLeaveNoFile) {
  TempDir dir;
  GridFile f;
  write_grid_file(dir.file("in.tlg"), f);
  write_file(dir.file("old.tlg"), "older contents");
  const std::string old = dir.file("old.tlg");
  struct Case {
    const char* name;
    std::function<void(Session&)> spoil;
    int maxnl;
    const char* message;
  } cases[] = {
      {"heights that do not increase", [](Session& s) { set_vertical(s.out.get(), 2, {0, 1, 1}); }, 3,
       "Error in VCS, heights should increase: hgt[1]=1 hgt[2]=1\n"
       "Error: bad output vertical coordinate system, no file made\n"},
      {"too few heights for the levels", [](Session& s) { set_vertical(s.out.get(), 2, {0, 1, 2}); }, 5,
       "Error in VCS, heights should increase: hgt[2]=2 hgt[3]=0\n"},
      {"a cone that does not exist", [](Session& s) { set_projection(s.out.get(), 2, 5, 6, {30, 60, 0, 0, 90, 100}); },
       3, "Error: Lat1 must be >= Lat2\nError: bad output map projection, no file made\n"},
      {"too many rows", [](Session& s) { s.out->Nr = 250; }, 3,
       "Error: too few or too many grid rows, range is [2,200]\n"},
      {"too many levels", [](Session&) {}, 101, "Error: too few or too many grid levels, range is [1,100]\n"},
      {"no projection", [](Session& s) { s.out->Projection = -1; }, 3,
       "Error: the output file has no map projection, no file made\n"},
      {"an empty variable name", [](Session& s) { s.db->VarName[0].clear(); }, 3,
       "Missing variable name: VarName[0]=\"\"\n"},
  };
  for (const Case& c : cases) {
    Session s({dir.file("in.tlg")});
    const int entries = s.db->NumProj + s.db->NumVcs;
    c.spoil(s);
    int result = -1;
    const std::string printed = make(s, old, c.maxnl, 0, &result);
    EXPECT_EQ(result, 0) << c.name;
    EXPECT_NE(printed.find(c.message), std::string::npos) << c.name << "\n" << printed;
    EXPECT_EQ(read_file(old), "older contents") << c.name;
    EXPECT_EQ(folder(dir.path()), (std::vector<std::string>{"in.tlg", "old.tlg"})) << c.name;
    EXPECT_EQ(s.db->NumProj + s.db->NumVcs, entries) << c.name;
  }

  // A folder that does not exist.
  Session s({dir.file("in.tlg")});
  int result = -1;
  EXPECT_NE(make(s, dir.file("no/such/out.tlg"), 3, 0, &result).find("Error in tlgCreateFile\n"), std::string::npos);
  EXPECT_EQ(result, 0);

  // A write that fails half way (the file size limit standing for a full disk).
  GridFile big;
  big.nr = big.nc = 100;
  big.levels = {20};
  big.steps = 4;
  write_grid_file(dir.file("big.tlg"), big);
  Session b({dir.file("big.tlg")});
  signal(SIGXFSZ, SIG_IGN);
  rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 1 << 20;
  setrlimit(RLIMIT_FSIZE, &small);
  const std::string printed = make(b, old, 20, 0, &result);
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(result, 0);
  EXPECT_NE(printed.find("no file made\n"), std::string::npos) << printed;
  EXPECT_EQ(read_file(old), "older contents");
  EXPECT_EQ(folder(dir.path()), (std::vector<std::string>{"big.tlg", "in.tlg", "old.tlg"}));
}

// A grid without a projection or vertical-system entry cannot be
// resampled: it is skipped with a warning and its cell written missing.
TEST(Writer, GridsWithoutEntriesAreSkipped) {
  TempDir dir;
  GridFile f;
  f.names = {"T", "U"};
  write_grid_file(dir.file("in.tlg"), f);
  Session s({dir.file("in.tlg")});
  s.db->Grid[0][0]->Proj = nullptr;
  s.db->Grid[0][1]->Vcs = nullptr;
  int result = -1;
  const std::string printed = make(s, dir.file("out.tlg"), 3, 0, &result);
  EXPECT_EQ(result, 1);
  const std::string file = dir.file("in.tlg");
  EXPECT_NE(printed.find("Warning: grid T 95001 000000 of " + file + " has no map projection, skipped\n"),
            std::string::npos)
      << printed;
  EXPECT_NE(printed.find("Warning: grid U 95001 000000 of " + file + " has no vertical coordinate system, skipped\n"),
            std::string::npos);
  const auto grids = read_all_grids(dir.file("out.tlg"));
  ASSERT_EQ(grids.size(), 1u);
  for (const auto& g : grids[0])
    for (float v : g) EXPECT_EQ(v, 1.0e35f);
}

// A file through make on its own projection and vertical system is the
// same file: header and values, variables starting above the bottom level
// and unequal levels included.
TEST(Writer, OwnSystemsGiveTheSameFile) {
  TempDir dir;
  GridFile f;
  f.names = {"T", "RH", "SFC"};
  f.units = {"K", "%", ""};
  f.levels = {6, 3, 1};
  f.lowlev = {0, 2, 0};
  f.vertical = 2;
  f.vert_args = {0.1f, 0.4f, 1, 2, 3.5f, 5};
  f.steps = 3;
  f.value = [](int t, int v, int r, int c, int l) {
    return (v == 1 && r == 1 && c == 2) ? 1.0e35f : static_cast<float>(t + 10 * v + r * 0.25 + c + l * l);
  };
  write_grid_file(dir.file("in.tlg"), f);
  Session s({dir.file("in.tlg")});
  make(s, dir.file("out.tlg"), 6);
  expect_same_header(dir.file("in.tlg"), dir.file("out.tlg"), true);
  EXPECT_EQ(read_all_grids(dir.file("out.tlg")), read_all_grids(dir.file("in.tlg")));

  // A second make into the same header keeps nothing of the first: the
  // value ranges are the second file's own.
  select_variable(s.db.get(), 0, 0);
  make(s, dir.file("second.tlg"), 6);
  auto c = open_tlg(dir.file("second.tlg"));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->NumVars, 2);
  EXPECT_STREQ(c->VarName[0], "RH");
  EXPECT_EQ(c->MaxVal[0], 2 + 10 + 4 * 0.25f + 5 + 4);
  tlgCloseFile(c.get());
}

TEST(Writer, CombiningValues) {
  const float a[] = {1, 1.0e35f, 3, 1.0e35f}, b[] = {2, 5, 1.0e30f, 1.0e35f}, c[] = {4, 6, 7, 2.0e30f};
  std::vector<const float*> arrays = {a, b, c};
  float out[4];
  average_values(4, arrays, out);
  EXPECT_FLOAT_EQ(out[0], 7.0f / 3);
  EXPECT_EQ(out[1], 5.5f);
  EXPECT_EQ(out[2], 5.0f);
  EXPECT_EQ(out[3], 1.0e35f);
  merge_values(4, arrays, out);
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[1], 5.0f);
  EXPECT_EQ(out[2], 3.0f);
  EXPECT_EQ(out[3], 1.0e35f);
}

}  // namespace
