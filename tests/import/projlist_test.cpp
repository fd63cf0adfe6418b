// Projection and vertical-system lists: sharing of equal entries, the
// checks that refuse an entry (never ending the program), the limit, the
// printed lines and removal.
#include <gtest/gtest.h>

#include <cmath>

#include "import/projlist.h"
#include "import_fixture.h"

using namespace talvor::importer;
using talvor::test::StdoutCapture;

namespace {

// Sharing is checked by address: a request equal to a listed entry returns that entry's pointer
// and adds nothing to the list.
TEST(ProjList, EqualWithinAThousandthSharesOneEntry) {
  grid_db db;
  const float a[4] = {0.0f, 100.0f, 1.0f, 2.0f};
  // These two first arguments bracket the tolerance: a difference of 0.0005 still shares the
  // entry, while 0.001 already makes a new one.
  const float near[4] = {0.0005f, 100.0f, 1.0f, 2.0f};
  const float apart[4] = {0.001f, 100.0f, 1.0f, 2.0f};
  proj_info* p = new_projection(&db, 1, 10, 20, a);
  EXPECT_EQ(new_projection(&db, 1, 10, 20, near), p);
  EXPECT_NE(new_projection(&db, 1, 10, 20, apart), p);
  EXPECT_NE(new_projection(&db, 1, 11, 20, a), p);  // another size
  EXPECT_NE(new_projection(&db, 0, 10, 20, a), p);  // another kind
  // Five requests, one of them shared, leave four entries.
  EXPECT_EQ(db.NumProj, 4);
  // Positions are counted from 1, which leaves 0 free to mean no entry.
  EXPECT_EQ(lookup_proj(&db, p), 1);
  EXPECT_EQ(lookup_proj(&db, nullptr), 0);

  const float v[2] = {0.0f, 0.5f};
  vcs_info* s = new_vcs(&db, 1, 10, 0, v);
  EXPECT_EQ(new_vcs(&db, 1, 10, 0, v), s);
  // The low level belongs to a system's identity, so the same spacing starting at another level
  // gets an entry of its own.
  EXPECT_NE(new_vcs(&db, 1, 10, 2, v), s);  // another low level
  EXPECT_NE(new_vcs(&db, 1, 9, 0, v), s);
  EXPECT_EQ(db.NumVcs, 3);
}

TEST(ProjList, VerticalSystemChecks) {
  struct Case {
    int kind, nl;
    std::vector<float> args;
    bool made;
    // An empty string demands that nothing is printed; a null pointer skips the text comparison
    // for that row.
    const char* printed;
  } cases[] = {
      {2, 4, {1, 2, 2, 3}, false, "Error in VCS, heights should increase: hgt[1]=2 hgt[2]=2\n"},
      {2, 3, {1, 2, 3}, true, ""},
      {3, 2, {1, 0.5f}, false, nullptr},  // pressures: checked below
      {1, 5, {0, 0}, true, ""},
      {1, 5, {0, -0.5f}, false, "Error in VCS, increment can't be negative: -0.5\n"},
      {0, 5, {0, -0.5f}, true, ""},
      {1, 5, {NAN, 1}, false, "Error in VCS, bad value: nan\n"},
      {7, 5, {0, 1}, false, "Error: unknown vertical coordinate system: 7\n"},
      {1, 0, {0, 1}, false, "Error in VCS, bad level range: 0 levels from level 0\n"},
  };
  for (const Case& c : cases) {
    // A fresh database for each row lets the count below be exactly 1 or 0, showing that a refused
    // system leaves the list untouched.
    grid_db db;
    StdoutCapture out;
    vcs_info* v = new_vcs(&db, c.kind, c.nl, 0, c.args.data());
    // The capture ends before the checks, because gtest writes its own failures to stdout and they
    // would mix with the compared text.
    const std::string printed = out.finish();
    EXPECT_EQ(v != nullptr, c.made) << c.kind << " " << c.args[1];
    if (c.printed) {
      EXPECT_EQ(printed, c.printed);
    }
    EXPECT_EQ(db.NumVcs, c.made ? 1 : 0);
  }
  grid_db db;
  StdoutCapture out;
  // Kind 3 also takes its arguments as heights. These fall from 1 to 0.5, so the system is
  // refused, and the message quotes them converted to pressures.
  const float heights[2] = {1.0f, 0.5f};
  EXPECT_EQ(new_vcs(&db, 3, 2, 0, heights), nullptr);
  char want[200];
  std::snprintf(want, sizeof want, "Error in VCS, pressures should increase: hgt[0]=%g hgt[1]=%g\n",
                static_cast<double>(height_to_pressure(1.0f)), static_cast<double>(height_to_pressure(0.5f)));
  EXPECT_EQ(out.finish(), want);
}

// A Lambert cone that cannot exist is refused with a message and the
// program goes on.
TEST(ProjList, LambertChecksRefuseWithoutEnding) {
  struct Case {
    float lat1, lat2;
    const char* printed;
  } cases[] = {
      {30, 60, "Error: Lat1 must be >= Lat2\n"},
      {30, -30, "Error: standard latitudes must have the same sign.\n"},
      {90, 60, "Error: standard latitudes must lie strictly between the poles.\n"},
      {0, 0, "Error: standard latitudes must not lie on the equator.\n"},
      {60, 30, ""},
      {45, 45, ""},
      {-30, -60, ""},
  };
  for (const Case& c : cases) {
    grid_db db;
    // Only the two standard latitudes vary; the pole row and column, central longitude and column
    // increment stay valid, so a refusal can come only from the latitudes.
    const float a[6] = {c.lat1, c.lat2, 10.0f, 10.0f, 90.0f, 100.0f};
    StdoutCapture out;
    proj_info* p = new_projection(&db, 2, 20, 20, a);
    EXPECT_EQ(out.finish(), c.printed) << c.lat1 << " " << c.lat2;
    // The expected text also decides the outcome: no message means the projection must have been
    // made.
    EXPECT_EQ(p != nullptr, c.printed[0] == 0);
    if (p) {
      // The size is asserted first because the next line, like the tangent check below, indexes
      // into Aux.
      ASSERT_EQ(p->Aux.size(), 3u);
      EXPECT_EQ(p->Aux[0], c.lat1 > 0 ? 1.0f : -1.0f);  // hemisphere
    }
  }
  // The tangent cone's constant is the sine of its latitude.
  grid_db db;
  const float tangent[6] = {60, 60, 0, 0, 90, 100};
  // With equal latitudes the general two-latitude formula becomes 0/0, so the constant must come
  // from the sine itself: sin 60° is about 0.8660.
  EXPECT_NEAR(new_projection(&db, 2, 5, 5, tangent)->Aux[2], std::sin(60 * M_PI / 180), 1e-6);
}

TEST(ProjList, TheListHoldsAHundredEntries) {
  grid_db db;
  float a[4] = {50.0f, 100.0f, 1.0f, 1.0f};
  for (int i = 0; i < MAX_PROJ; i++) {
    // Steps of 1 lie far beyond the sharing tolerance, so each pass adds an entry, and entry i has
    // first argument i.
    a[0] = static_cast<float>(i);
    ASSERT_NE(new_projection(&db, 1, 5, 5, a), nullptr);
  }
  StdoutCapture out;
  a[0] = 500.0f;
  EXPECT_EQ(new_projection(&db, 1, 5, 5, a), nullptr);
  EXPECT_EQ(new_projection(&db, 1, 5, 5, a), nullptr);
  a[0] = 7.0f;
  // A full list refuses only new entries. First argument 7 matches the entry at index 7, so it is
  // returned without a message, and the two lines expected below come from the two refused
  // requests.
  EXPECT_EQ(new_projection(&db, 1, 5, 5, a), db.ProjList[7]);  // a listed one is still found
  EXPECT_EQ(out.finish(), "Error:  too many map projections, 100 is limit\n"
                          "Error:  too many map projections, 100 is limit\n");
}

TEST(ProjList, PrintedLines) {
  grid_db db;
  const float gen[4] = {10, 20, 0.5f, 0.25f};
  const float lin[4] = {50, 100, 1, 2};
  const float lam[6] = {60, 30, -50, 25, 90, 100};
  const float ste[5] = {60, 90, 14.5f, 24.5f, 100};
  const float rot[7] = {10, 20, 0.5f, 0.5f, 40, -10, 30};
  new_projection(&db, 0, 30, 50, gen);
  new_projection(&db, 1, 30, 50, lin);
  new_projection(&db, 2, 30, 50, lam);
  new_projection(&db, 3, 30, 50, ste);
  new_projection(&db, 4, 30, 50, rot);
  // An unequally spaced system's line shows just its first two heights: v2 has three levels but
  // prints 0.25 and 1, and with a single level only 0.25.
  const float v0[2] = {0, 1}, v1[2] = {0.5f, 0.75f}, v2[3] = {0.25f, 1, 3};
  new_vcs(&db, 0, 10, 0, v0);
  new_vcs(&db, 1, 10, 0, v1);
  new_vcs(&db, 2, 3, 0, v2);
  new_vcs(&db, 3, 3, 0, v2);
  new_vcs(&db, 2, 1, 0, v2);
  // Selection flags are indexed from 0 and printed numbers start at 1, so the stars appear on
  // projection 2 and vertical system 1.
  db.ProjSelected[1] = db.VcsSelected[0] = 1;
  StdoutCapture out;
  print_projection_list(&db);
  print_vcs_list(&db);
  char p1[64], p2[64];
  std::snprintf(p1, sizeof p1, "%g", static_cast<double>(height_to_pressure(0.25f)));
  std::snprintf(p2, sizeof p2, "%g", static_cast<double>(height_to_pressure(1.0f)));
  EXPECT_EQ(out.finish(),
            "    1 Generic Linear      30   50   10 20 0.5 0.25\n"
            "*   2 Cyl. Equidistant    30   50   50 100 1 2\n"
            "    3 Lambert Conformal   30   50   60 30 -50 25 90 100\n"
            "    4 Stereographic       30   50   60 90 14.5 24.5 100\n"
            "    5 Rotated             30   50   10 20 0.5 0.5 40 -10 30\n"
            "*   1 Generic Linear               10   0 1\n"
            "    2 Equally-spaced Linear km     10   0.5 0.75\n"
            "    3 Unequally-spaced Linear km    3   0.25 1\n"
            "    4 Unequally-spaced Pressure mb    3   " + std::string(p1) + " " + p2 + "\n"
            "    5 Unequally-spaced Linear km    1   0.25\n");
  // The string versions leave out the two-character selection column and the newline, so a
  // selected entry looks like any other here.
  const std::vector<std::string> lines = sprint_projection_list(&db);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1], "  2 Cyl. Equidistant    30   50   50 100 1 2");
  EXPECT_EQ(sprint_vcs_list(&db)[4], "  5 Unequally-spaced Linear km    1   0.25");
}

TEST(ProjList, RemovalMovesLaterEntriesAndTheirSelectionsDown) {
  grid_db db;
  float a[4] = {0, 100, 1, 1};
  proj_info* p[4];
  for (int i = 0; i < 4; i++) {
    a[0] = static_cast<float>(i);
    p[i] = new_projection(&db, 1, 5, 5, a);
  }
  db.ProjSelected[2] = 1;
  free_projection(&db, p[1]);
  EXPECT_EQ(db.NumProj, 3);
  // Entries move by pointer, so an address handed out earlier still names the same projection
  // after a removal.
  EXPECT_EQ(db.ProjList[1], p[2]);
  // The selection flag moves from index 2 to 1 along with its entry, and the vacated place must be
  // cleared or the next projection would appear selected.
  EXPECT_EQ(db.ProjSelected[1], 1);
  EXPECT_EQ(db.ProjSelected[2], 0);
  trim_lists(&db, 1, 0);
  EXPECT_EQ(db.NumProj, 1);
  EXPECT_EQ(db.ProjList[0], p[0]);
}

TEST(ProjList, RebasedArguments) {
  // The low level is 2, so the bottom moves up two increments, 0.5 + 2 * 0.25 = 1, while the
  // increment stays as it is.
  const vcs_info equal{3, 1, {0.5f, 0.25f}, 2};
  // Heights are listed from level 0 although the grids start at level 2. Rebasing drops the first
  // two, leaving 3 and 6, and the places after them read 0.
  const vcs_info unequal{2, 2, {0, 1, 3, 6}, 2};
  float out[4];
  rebased_args(&equal, out, 4);
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[1], 0.25f);
  rebased_args(&unequal, out, 4);
  EXPECT_EQ(out[0], 3.0f);
  EXPECT_EQ(out[1], 6.0f);
  EXPECT_EQ(out[2], 0.0f);
}

}  // namespace
