// The window interface's arithmetic without a display: the rows of the
// projection and vertical-system windows, scrolling the level rows, the
// levels an unequally spaced system gets from an equally spaced one, the
// remembered arguments of each projection kind, typed values, the size
// estimate and the select windows' lines.
#include <gtest/gtest.h>

#include <cstdio>

#include "import/gui_logic.h"
#include "import_fixture.h"

using namespace talvor::importer;
using namespace talvor::importer::gui;
using namespace talvor::test;

TEST(GuiLogic, WindowRows) {
  EXPECT_EQ(projection_labels(2), (std::vector<std::string>{"Latitude 1:", "Latitude 2:", "Pole Row:", "Pole Column:",
                                                            "Central Longitude:", "Column Increment (km):"}));
  EXPECT_EQ(projection_labels(4).size(), 7u);
  EXPECT_EQ(projection_labels(1)[0], "North Bound (deg):");
  EXPECT_TRUE(projection_labels(5).empty());
  EXPECT_TRUE(projection_labels(-1).empty());

  EXPECT_EQ(vertical_labels(1, 0), (std::vector<std::string>{"Bottom Bound (km):", "Level Increment (km):"}));
  EXPECT_EQ(vertical_labels(0, 3), (std::vector<std::string>{"Bottom Bound:", "Level Increment:"}));
  EXPECT_EQ(vertical_labels(2, 4), (std::vector<std::string>{"Level 5 Height (km):", "Level 6 Height (km):",
                                                             "Level 7 Height (km):", "Level 8 Height (km):"}));
  // A pressure system's rows are pressures, scrolled or not.
  EXPECT_EQ(vertical_labels(3, 4), (std::vector<std::string>{"Level 5 Pressure (mb):", "Level 6 Pressure (mb):",
                                                             "Level 7 Pressure (mb):", "Level 8 Pressure (mb):"}));
  EXPECT_TRUE(vertical_labels(7, 0).empty());
  EXPECT_EQ(vertical_shown(3, pressure_to_height(500)), height_to_pressure(pressure_to_height(500)));
  EXPECT_EQ(vertical_stored(3, 500), pressure_to_height(500));
  EXPECT_EQ(vertical_shown(2, 1.5f), 1.5f);
}

TEST(GuiLogic, ScrollingTheLevelRows) {
  const struct {
    float position;
    int levels, offset;
  } cases[] = {
      {50, 12, 4},  {0, 12, 0},  {100, 12, 8}, {49.25f, 12, 3}, {100, 4, 0},  {50, 3, 0},
      {100, 5, 1},  {150, 12, 8}, {-5, 12, 0},  {100, 500, 97},  // never past the 101 heights
  };
  for (const auto& c : cases) EXPECT_EQ(vertical_offset(c.position, c.levels), c.offset) << c.position << " " << c.levels;
  EXPECT_EQ(vertical_knob(12), 33.0f);
  EXPECT_EQ(vertical_knob(5), 80.0f);
  EXPECT_EQ(vertical_knob(4), 100.0f);
}

// Levels from the bottom and the increment: the increment is not a height.
TEST(GuiLogic, UnequalLevelsFromAnEquallySpacedSystem) {
  tlgstruct out;
  tlgInitStruct(&out);
  auto equal = [&](int kind, float bottom, float increment) {
    std::fill(std::begin(out.VertArgs), std::end(out.VertArgs), 0.0f);
    out.VerticalSystem = kind;
    out.VertArgs[0] = bottom;
    out.VertArgs[1] = increment;
  };
  equal(1, 0.0f, 0.5f);
  change_vertical_kind(&out, 2, 10);
  EXPECT_EQ(out.VerticalSystem, 2);
  EXPECT_EQ(std::vector<float>(out.VertArgs, out.VertArgs + 11),
            (std::vector<float>{0, 0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f, 4, 4.5f, 0}));

  equal(1, 1.0f, 0.5f);
  change_vertical_kind(&out, 3, 4);
  EXPECT_EQ(out.VerticalSystem, 3);
  EXPECT_EQ(std::vector<float>(out.VertArgs, out.VertArgs + 4), (std::vector<float>{1, 1.5f, 2, 2.5f}));

  // Heights already there stay: the third is not 0, or the system was
  // unequally spaced already.
  equal(0, 1.0f, 0.5f);
  out.VertArgs[2] = 7.0f;
  change_vertical_kind(&out, 2, 4);
  EXPECT_EQ(std::vector<float>(out.VertArgs, out.VertArgs + 4), (std::vector<float>{1, 0.5f, 7, 0}));
  equal(2, 1.0f, 2.0f);
  change_vertical_kind(&out, 3, 4);
  EXPECT_EQ(std::vector<float>(out.VertArgs, out.VertArgs + 3), (std::vector<float>{1, 2, 0}));
  equal(1, 1.0f, 0.5f);
  change_vertical_kind(&out, 0, 4);
  EXPECT_EQ(out.VertArgs[2], 0.0f);

  // A levels field beyond the arguments fills only what there is.
  equal(1, 0.0f, 1.0f);
  change_vertical_kind(&out, 2, 5000);
  EXPECT_EQ(out.VertArgs[MAXVERTARGS - 1], MAXVERTARGS - 1.0f);
}

TEST(GuiLogic, EachProjectionKindKeepsItsArguments) {
  tlgstruct out;
  tlgInitStruct(&out);
  out.Projection = 1;
  const float cylindrical[] = {50, 100, 1, 2, 9, 9, 9};  // the last three are not the kind's
  std::copy(std::begin(cylindrical), std::end(cylindrical), out.ProjArgs);
  projection_memory memory;
  change_projection_kind(&memory, &out, 2);  // Lambert, never shown: all 0
  EXPECT_EQ(out.Projection, 2);
  EXPECT_EQ(std::vector<float>(out.ProjArgs, out.ProjArgs + 7), std::vector<float>(7, 0.0f));
  const float lambert[] = {60, 30, 10, 20, 90, 40, 0};
  std::copy(std::begin(lambert), std::end(lambert), out.ProjArgs);
  change_projection_kind(&memory, &out, 0);
  EXPECT_EQ(std::vector<float>(out.ProjArgs, out.ProjArgs + 7), std::vector<float>(7, 0.0f));
  change_projection_kind(&memory, &out, 2);
  EXPECT_EQ(std::vector<float>(out.ProjArgs, out.ProjArgs + 7), std::vector<float>(lambert, lambert + 7));
  change_projection_kind(&memory, &out, 1);
  EXPECT_EQ(std::vector<float>(out.ProjArgs, out.ProjArgs + 7), (std::vector<float>{50, 100, 1, 2, 0, 0, 0}));
  // From no kind at all nothing is remembered.
  out.Projection = -1;
  change_projection_kind(&memory, &out, 3);
  EXPECT_EQ(out.ProjArgs[0], 0.0f);
  change_projection_kind(&memory, &out, 7);
  EXPECT_EQ(out.Projection, 7);
}

TEST(GuiLogic, TypedValues) {
  EXPECT_EQ(typed_value("50", 3.0f), 50.0f);
  EXPECT_EQ(typed_value("abc", 3.0f), 0.0f);
  EXPECT_EQ(typed_value("", 3.0f), 0.0f);
  // What the field showed of the value keeps every digit of it.
  EXPECT_EQ(typed_value("55.1235", 55.1234567f), 55.1234567f);
  EXPECT_EQ(typed_value("55.1236", 55.1234567f), 55.1236f);
  // A vertical row keeps the height it holds when its text is what it
  // showed, also as a pressure: 1 km shown in millibars and read back
  // would be 0.99999988 km.
  const struct {
    int kind;
    float stored;
    const char* typed;  // none: what the row shows
    float want;
  } rows[] = {
      {3, 1.0f, nullptr, 1.0f},
      {3, 1.5f, nullptr, 1.5f},
      {3, 0.0869528f, nullptr, 0.0869528f},
      {3, 1.0f, "500", pressure_to_height(500)},
      {2, 1.25f, nullptr, 1.25f},
      {2, 1.25f, "2", 2.0f},
      {1, 0.5f, "abc", 0.0f},
  };
  for (const auto& r : rows) {
    char shown[64];
    std::snprintf(shown, sizeof shown, "%g", static_cast<double>(vertical_shown(r.kind, r.stored)));
    EXPECT_EQ(vertical_entered(r.kind, r.typed ? r.typed : shown, r.stored), r.want) << r.kind << " " << r.stored;
  }
}

TEST(GuiLogic, SizeEstimateAndLines) {
  grid_db db;
  db.NumTimes = 400;
  db.NumVars = 30;
  for (int t = 0; t < 400; t++) db.TimeSelected[t] = 1;
  for (int v = 0; v < 30; v++) db.VarSelected[v] = 1;
  // 400 x 30 x 200 x 200 x 100 values: far beyond 32 bits.
  EXPECT_EQ(estimate_file_size(&db, 200, 200, 100), 48000050000.0);
  EXPECT_EQ(size_text(estimate_file_size(&db, 200, 200, 100)), "Approx. size: 48000.05 MB");
  db.TimeSelected[0] = 0;
  db.VarSelected[29] = 0;
  EXPECT_EQ(estimate_file_size(&db, 2, 3, 4), 399.0 * 29 * 24 + 50000);
  grid_db empty;
  EXPECT_EQ(size_text(estimate_file_size(&empty, 60, 80, 20)), "Approx. size: 0.05 MB");

  Session s;
  s.db->NumTimes = 2;
  s.db->DateStamp[0] = 95001;
  s.db->TimeStamp[0] = 0;
  s.db->DateStamp[1] = 1;
  s.db->TimeStamp[1] = 63000;
  s.db->NumVars = 2;
  s.db->VarName[0] = "T";
  s.db->Units[0] = "K";
  s.db->VarName[1] = "RH";
  EXPECT_EQ(time_lines(s.db.get()), (std::vector<std::string>{"  1 95001 000000", "  2 00001 063000"}));
  EXPECT_EQ(variable_lines(s.db.get()), (std::vector<std::string>{"T (K)", "RH"}));
  EXPECT_EQ(bytes_for_row(0), 1);
  EXPECT_EQ(bytes_for_row(1), 2);
  EXPECT_EQ(bytes_for_row(2), 4);
}
