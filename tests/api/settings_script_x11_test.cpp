// The settings script written for a context with known settings, compared
// line for line; texts and names that the script reader could not take as
// they are; the saved file on failures.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "api/colors.h"
#include "api/graphics_api.h"
#include "api/labels.h"
#include "api/redraw.h"
#include "api/settings.h"
#include "api/vars.h"
#include "api/view.h"
#include "engine/grid_cache.h"
#include "engine/pool.h"
#include "engine/tasks.h"
#include "graphics_fixture.h"

namespace apib {
namespace {

// Gives a context known settings, saves it with tcl_save and compares the script text with what is
// expected. The helpers save a script and read it back, split it into lines or sections, and build
// the long color-table parts of the expected text. Some tests write context fields directly to
// reach states that the setters would not produce, so those writes have to come before the save.
// The expected text depends on the order of sections and on which settings were left at their
// defaults. The last test looks at the file itself: refused paths, a failed write and replacement.
class SettingsScript : public ApiB {};

// Returns the script's text. The result is checked with EXPECT because ASSERT needs a function
// returning void, so after a failed save the caller goes on with whatever the file holds; the
// captured output is shown with the failure.
std::string save(int ctx, const std::string& path) {
  int rc = -99;
  std::string out = capture_stdout([&] { rc = tcl_save(ctx, path.c_str()); });
  EXPECT_EQ(rc, TALVOR_OK) << out;
  return talvor::test::read_file(path);
}

// Blank lines are kept as empty strings, and the newline at the end of the text adds no extra
// line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The lines between a section title and the next title.
std::vector<std::string> section(const std::string& text, const std::string& title) {
  std::vector<std::string> all = lines_of(text), out;
  bool in = false;
  for (const auto& l : all) {
    // Any line starting with # ends the current section, and the comparison with the title decides
    // whether a new one begins. The title line itself is left out, and so are blank lines, so
    // callers can count commands. The title must match the whole line.
    if (!l.empty() && l[0] == '#') {
      in = l == title;
      continue;
    }
    if (in && !l.empty()) out.push_back(l);
  }
  return out;
}

// The first four numbers are the ones the script writes, as "1.400 1.000 2.000 -1.000"; the rest
// are zero.
const float CURVE[7] = {1.4f, 1.0f, 2.0f, -1.0f, 0, 0, 0};

// Every table of every variable made from the default curve, so that only
// the parameter lines are written.
void curve_tables(int ctx, int numvars) {
  // Variables count from 0, so the topography table that goes by -1 is not touched. It still
  // differs from its parameters, and the expected script therefore lists its entries. A failed
  // ASSERT leaves only this function, not the calling test.
  for (int type : {TALVOR_ISOSURF, TALVOR_CHSLICE, TALVOR_CVSLICE, TALVOR_VOLUME, TALVOR_TRAJ,
                   TALVOR_TOPO})
    for (int v = 0; v < numvars; v++)
      ASSERT_EQ(talvor_set_color_table_params(ctx, type, v, CURVE), TALVOR_OK);
}

// Builds the 256 lines the script needs for a table that its parameters do not describe, with the
// blank line that follows them.
std::string entry_lines(const char* kind, const char* name, const uint32_t* table) {
  std::string s;
  char line[160];
  for (int i = 0; i < 256; i++) {
    // The lowest byte is written first. The edited entry 0x11223344 gives "68 51 34 17", that is
    // 0x44, 0x33, 0x22, 0x11.
    uint32_t c = table[i];
    std::snprintf(line, sizeof line, "talvor_set_color_table_entry $ctx %s \"%s\" %d %u %u %u %u\n",
                  kind, name, i, c & 0xffu, (c >> 8) & 0xffu, (c >> 16) & 0xffu, c >> 24);
    s += line;
  }
  return s + "\n";
}

// A trajectory record as a computation would store it (no vertices).
void add_traj(talvor_context* c, float row, float col, float lev, int t, int set, float step,
              float length, int kind) {
  // The record and its two arrays come from the context's own pool, because the context keeps them
  // once the trajectory is stored.
  auto* tr = static_cast<traj_graphic*>(talvor::engine::allocate(c, sizeof(traj_graphic)));
  ASSERT_NE(tr, nullptr);
  // Clearing the record leaves the length at 0 and the pointers that are not set below at null.
  std::memset(tr, 0, sizeof *tr);
  // Two bytes per time step, the size of one 16-bit entry in start or len.
  const int64_t bytes = int64_t{2} * c->NumTimes;
  tr->start = static_cast<uint16_t*>(talvor::engine::allocate(c, bytes));
  tr->len = static_cast<uint16_t*>(talvor::engine::allocate(c, bytes));
  std::memset(tr->start, 0, static_cast<size_t>(bytes));
  std::memset(tr->len, 0, static_cast<size_t>(bytes));
  tr->row = row, tr->column = col, tr->level = lev, tr->timestep = t, tr->group = set;
  tr->stepmult = step, tr->lengthmult = length, tr->kind = kind, tr->colorvar = -1;
  ASSERT_EQ(talvor::engine::store_trajectory(c, tr), 1);
}

TEST_F(SettingsScript, KnownSettingsGiveTheseLines) {
  talvor_context* c = open_context(0, 200, 160);
  ASSERT_NE(c, nullptr);
  int nv = -1;
  // The sample has three variables, 0 to 2, so the clone becomes variable 3. It is made before the
  // tables and colors are set, because the loops below run over four variables.
  ASSERT_EQ(talvor_make_clone_variable(0, 0, "Tc", &nv), TALVOR_OK);
  ASSERT_EQ(nv, 3);
  curve_tables(0, 4);
  // A hand-edited isosurface table of T.
  c->IsoColors[0][10] = 0x11223344u;

  ASSERT_EQ(talvor_set_color(0, TALVOR_BOX, 0, 1.0f, 0.5f, 0.0f, 1.0f), 0);
  ASSERT_EQ(talvor_set_color(0, TALVOR_MAP, 0, 0.0f, 1.0f, 0.0f, 1.0f), 0);
  ASSERT_EQ(talvor_set_color(0, TALVOR_ISOSURF, 0, 0.2f, 0.4f, 0.6f, 0.8f), 0);
  // The condition leaves out the isosurface color of variable 0, which was set just above and must
  // appear in the script as 0.200 0.400 0.600 0.800.
  for (int v = 0; v < 4; v++)
    for (int type = TALVOR_ISOSURF; type <= TALVOR_CVSLICE; type++)
      if (v || type) {
        ASSERT_EQ(talvor_set_color(0, type, v, 1, 1, 1, 1), 0);
      }
  for (int type : {TALVOR_HWIND, TALVOR_VWIND, TALVOR_HSTREAM, TALVOR_VSTREAM})
    for (int s = 0; s < 2; s++) ASSERT_EQ(talvor_set_color(0, type, s, 0, 0, 1, 1), 0);
  for (int s = 0; s < 8; s++) ASSERT_EQ(talvor_set_color(0, TALVOR_TRAJ, s, 1, 0, 0, 1), 0);

  ASSERT_EQ(talvor_make_label(0, 10, 20, "first"), 0);
  ASSERT_EQ(talvor_make_label(0, 30, 40, "second one"), 0);

  // These fractions are exact in binary and short in decimal, so "%g" prints them just as they are
  // written here.
  const float m[16] = {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 2, 0, 0.125f, -1, 3, 1};
  ASSERT_EQ(talvor_set_matrix(0, m), 0);
  ASSERT_EQ(talvor_set_camera(0, 1, 0.25f, 1.5f), 0);

  ASSERT_EQ(talvor_set_isosurface(0, 0, 30.0f), 0);
  // The color variable is given by number here and appears in the script by name, as "Q".
  ASSERT_EQ(talvor_set_isosurface_color_var(0, 0, 2), 0);
  ASSERT_EQ(talvor_set_isosurface(0, 1, 100.0f), 0);  // its minimum: nothing written
  ASSERT_EQ(talvor_set_isosurface(0, 2, 250.0f), 0);
  for (int v = 0; v < 4; v++) {
    ASSERT_EQ(talvor_set_hslice(0, v, 5, 1, 60, 7.5f), 0);
    ASSERT_EQ(talvor_set_vslice(0, v, 2, 3, 50, 0, 1, 5, 6), 0);
    ASSERT_EQ(talvor_set_chslice(0, v, 4), 0);
    ASSERT_EQ(talvor_set_cvslice(0, v, 1, 2, 3, 4), 0);
  }
  // One set of each pair is given values and the other keeps its defaults, so both cases are
  // covered. The untouched sets are wind 0 horizontally and 1 vertically, and stream 1
  // horizontally and 0 vertically.
  ASSERT_EQ(talvor_set_hwindslice(0, 1, 2, 0.5f, 3), 0);
  ASSERT_EQ(talvor_set_vwindslice(0, 0, 1.5f, 2, 0, 0, 5, 7), 0);
  ASSERT_EQ(talvor_set_hstreamslice(0, 0, 1.25f, 2), 0);
  ASSERT_EQ(talvor_set_vstreamslice(0, 1, 0.75f, 1, 1, 4, 6), 0);

  // The script repeats talvor_set_traj only when the step or length factor changes. The first two
  // records share 1 and 1, so one line serves both; the third has length factor 2 and needs a new
  // line before it.
  add_traj(c, 1, 2, 3, 0, 0, 1, 1, 0);
  add_traj(c, 2, 2, 3, 1, 0, 1, 1, 0);
  add_traj(c, 3, 2, 3, 0, 1, 1, 2, 0);
  ASSERT_EQ(talvor_get_num_traj(0), 3);
  // These factors belong to no stored trajectory. They must come last in the section, or running
  // the script would leave the context with the third record's factors.
  ASSERT_EQ(talvor_set_traj(0, 0.5f, 1, 1), 0);  // in force now, after the last one
  ASSERT_EQ(talvor_set_trajectory_color_var(0, 3, 2), 0);
  // What is shown: a few graphics and modes away from their defaults.
  ASSERT_EQ(talvor_set_topo_color_var(0, 2), 0);
  // The two kinds of switch return the state they leave, not a success code: turning CLOCK off
  // gives 0, turning MAP on gives 1.
  ASSERT_EQ(talvor_enable_graphics(0, TALVOR_CHSLICE, 2, TALVOR_ON), 1);
  ASSERT_EQ(talvor_enable_graphics(0, TALVOR_ISOSURF, 0, TALVOR_ON), 1);
  ASSERT_EQ(talvor_enable_graphics(0, TALVOR_VOLUME, 3, TALVOR_ON), 1);
  ASSERT_EQ(talvor_enable_graphics(0, TALVOR_HWIND, 1, TALVOR_ON), 1);
  ASSERT_EQ(talvor_enable_graphics(0, TALVOR_VSTREAM, 0, TALVOR_ON), 1);
  ASSERT_EQ(talvor_enable_graphics(0, TALVOR_TRAJ, 3, TALVOR_ON), 1);
  ASSERT_EQ(talvor_graphics_mode(0, TALVOR_CLOCK, TALVOR_OFF), 0);
  ASSERT_EQ(talvor_graphics_mode(0, TALVOR_MAP, TALVOR_ON), 1);
  ASSERT_EQ(talvor_graphics_mode(0, TALVOR_BARBS, TALVOR_ON), 1);
  capture_stdout([] { talvor_finish_work(); });

  std::string text = save(0, dir_->file("known.tcl"));

  std::string hwind = "talvor_set_hwindslice $ctx 0  ";
  {
    float den, sc, lev;
    // The untouched sets' defaults are read from the context and formatted the way the script does
    // it, so the expected text does not repeat numbers that the sample may change.
    ASSERT_EQ(talvor_get_hwindslice(0, 0, &den, &sc, &lev), 0);
    char b[64];
    std::snprintf(b, sizeof b, "%g %g %g\n", den, sc, lev);
    hwind += b;
  }
  std::string vstream0 = "talvor_set_vstreamslice $ctx 0  ";
  std::string vwind1 = "talvor_set_vwindslice $ctx 1  ";
  std::string hstream1 = "talvor_set_hstreamslice $ctx 1  ";
  {
    float a, b, r1, c1, r2, c2;
    char s[96];
    ASSERT_EQ(talvor_get_vstreamslice(0, 0, &a, &r1, &c1, &r2, &c2), 0);
    // Density comes first and the four corner numbers follow. The vertical wind line below has a
    // scale as well, and two spaces before its corners.
    std::snprintf(s, sizeof s, "%g %g %g %g %g\n", a, r1, c1, r2, c2);
    vstream0 += s;
    ASSERT_EQ(talvor_get_vwindslice(0, 1, &a, &b, &r1, &c1, &r2, &c2), 0);
    std::snprintf(s, sizeof s, "%g %g  %g %g %g %g\n", a, b, r1, c1, r2, c2);
    vwind1 += s;
    ASSERT_EQ(talvor_get_hstreamslice(0, 1, &a, &b), 0);
    std::snprintf(s, sizeof s, "%g %g\n", a, b);
    hstream1 += s;
  }
  const char* names[4] = {"T", "PS", "Q", "Tc"};
  // Sections appear in the order the script must run in: clones are made before a line names "Tc".
  // The background color was never set here, so its line shows the default. PS has no isosurface
  // lines because its level is at its minimum.
  std::string expected =
      "#Talvor 4.2 Tcl save file\n\n"
      "\n#Box color\n"
      "talvor_set_color $ctx TALVOR_BOX 0 1.000 0.500 0.000 1.000\n"
      "\n#Map color\n"
      "talvor_set_color $ctx TALVOR_MAP 0 0.000 1.000 0.000 1.000\n"
      "\n#Background color\n"
      "talvor_set_color $ctx TALVOR_BACKGROUND 0 0.000 0.000 0.000 1.000\n"
      "\n#Text labels\n"
      "talvor_make_label $ctx 10 20 \"first\"\n"
      "talvor_make_label $ctx 30 40 \"second one\"\n"
      "\n#Viewing matrix\n"
      "talvor_set_matrix $ctx { 0.5 0 0 0 0 0.25 0 0 0 0 2 0 0.125 -1 3 1 }\n"
      "\n#Camera\n"
      "talvor_set_camera $ctx 1 0.25 1.5\n"
      "\n#Cloned or computed variables\n"
      "talvor_make_clone_variable $ctx \"Tc\" \"T\"\n"
      "\n#Isosurfaces\n"
      "talvor_set_isosurface $ctx \"T\" 30\n"
      "talvor_set_isosurface_color_var $ctx \"T\" \"Q\"\n"
      "talvor_make_isosurface $ctx TALVOR_ALL_TIMES \"T\" 0\n"
      "talvor_set_isosurface $ctx \"Q\" 250\n"
      "talvor_make_isosurface $ctx TALVOR_ALL_TIMES \"Q\" 0\n"
      "\n#Horizontal contour slices\n";
  // Levels are limited to each variable's own: PS has one level (0 .. 19
  // then, the largest count), Q runs from 3 to 14.
  const char* hlev[4] = {"7.5", "7.5", "7.5", "7.5"};
  for (int v = 0; v < 4; v++)
    expected += std::string("talvor_set_hslice $ctx \"") + names[v] + "\" 5 1 60 " + hlev[v] + "\n";
  expected += "\n#Vertical contour slices\n";
  for (int v = 0; v < 4; v++)
    expected += std::string("talvor_set_vslice $ctx \"") + names[v] + "\" 2 3 50  0 1  5 6\n";
  expected += "\n#Horizontal colored slices\n";
  for (int v = 0; v < 4; v++)
    expected += std::string("talvor_set_chslice $ctx \"") + names[v] + "\" 4\n";
  expected += "\n#Vertical colored slices\n";
  for (int v = 0; v < 4; v++)
    expected += std::string("talvor_set_cvslice $ctx \"") + names[v] + "\" 1 2 3 4\n";
  // Set 0 comes before set 1, so the strings read from the context go first for horizontal wind
  // and vertical stream, and second for the other two.
  expected += "\n#Horizontal wind vector slices\n" + hwind +
              "talvor_set_hwindslice $ctx 1  2 0.5 3\n"
              "\n#Vertical wind vector slices\n"
              "talvor_set_vwindslice $ctx 0  1.5 2  0 0 5 7\n" +
              vwind1 +
              "\n#Horizontal stream slices\n"
              "talvor_set_hstreamslice $ctx 0  1.25 2\n" +
              hstream1 + "\n#Vertical stream slices\n" + vstream0 +
              "talvor_set_vstreamslice $ctx 1  0.75 1 1 4 6\n"
              "\n#Trajectories\n"
              "talvor_set_traj $ctx 1 1 0\n"
              "talvor_make_traj $ctx 1 2 3 0 0\n"
              "talvor_make_traj $ctx 2 2 3 1 0\n"
              "talvor_set_traj $ctx 1 2 0\n"
              "talvor_make_traj $ctx 3 2 3 0 1\n"
              "talvor_set_traj $ctx 0.5 1 1\n";
  // Kinds and titles are matched by position. For colored slices this is the tickmark color; the
  // colors of the slice itself come later as tables.
  const char* kinds[5] = {"TALVOR_ISOSURF", "TALVOR_HSLICE", "TALVOR_VSLICE", "TALVOR_CHSLICE",
                          "TALVOR_CVSLICE"};
  const char* titles[5] = {"Isosurface colors", "Horizontal contour slice colors",
                           "Vertical contour slice colors",
                           "Horizontal colored slice tickmark colors",
                           "Vertical colored slice tickmark colors"};
  for (int k = 0; k < 5; k++) {
    expected += std::string("\n#") + titles[k] + "\n";
    for (int v = 0; v < 4; v++)
      expected += std::string("talvor_set_color $ctx ") + kinds[k] + " \"" + names[v] + "\" " +
                  (k == 0 && v == 0 ? "0.200 0.400 0.600 0.800" : "1.000 1.000 1.000 1.000") +
                  "\n";
  }
  const char* set_kinds[4] = {"HWIND", "VWIND", "HSTREAM", "VSTREAM"};
  const char* set_titles[4] = {"Horizontal wind slice colors", "Vertical wind slice colors",
                               "Horizontal stream slice colors", "Vertical stream slice colors"};
  for (int k = 0; k < 4; k++) {
    expected += std::string("\n#") + set_titles[k] + "\n";
    for (int s = 0; s < 2; s++)
      expected += std::string("talvor_set_color $ctx TALVOR_") + set_kinds[k] + " " +
                  std::to_string(s) + " 0.000 0.000 1.000 1.000\n";
  }
  expected += "\n#Trajectory colors\n";
  for (int s = 0; s < 8; s++) {
    expected += "talvor_set_color $ctx TALVOR_TRAJ " + std::to_string(s) + " 1.000 0.000 0.000 1.000\n";
    // The color variable line follows its own set's color directly, so it stands between the lines
    // of sets 3 and 4.
    if (s == 3) expected += "talvor_set_trajectory_color_var $ctx 3 \"Q\"\n";
  }
  const char* tkinds[5] = {"TALVOR_ISOSURF", "TALVOR_CHSLICE", "TALVOR_CVSLICE", "TALVOR_VOLUME",
                           "TALVOR_TRAJ"};
  const char* ttitles[5] = {"Isosurface color tables", "Horizontal color slice color tables",
                            "Vertical color slice color tables", "Volume color tables",
                            "Trajectory color tables"};
  for (int k = 0; k < 5; k++) {
    expected += std::string("\n#") + ttitles[k] + "\n";
    for (int v = 0; v < 4; v++) {
      expected += std::string("talvor_set_color_table_params $ctx ") + tkinds[k] + " \"" +
                  names[v] + "\" 1.400 1.000 2.000 -1.000\n";
      // Of these twenty tables only the edited one, isosurface T, is followed by entries. The
      // parameter line is written even then.
      if (k == 0 && v == 0) expected += entry_lines("TALVOR_ISOSURF", "T", c->IsoColors[0]);
    }
  }
  // The table under "-1" was left alone by curve_tables: its parameters are written as zeros and
  // its 256 entries carry the actual colors.
  expected += "\n#Topography color tables\n"
              "talvor_set_color_table_params $ctx TALVOR_TOPO \"-1\" 0.000 0.000 0.000 0.000\n" +
              entry_lines("TALVOR_TOPO", "-1", c->TopoHeightColors);
  for (int v = 0; v < 4; v++)
    expected += std::string("talvor_set_color_table_params $ctx TALVOR_TOPO \"") + names[v] +
                "\" 1.400 1.000 2.000 -1.000\n";
  // This command has no title of its own, only a blank line before it.
  expected += "\ntalvor_set_topo_color_var $ctx \"Q\"\n";
  expected += "\n#Display modes\n";
  const char* modes[14] = {"BOX",  "CLOCK", "MAP",   "TOPO",   "TEXTURE", "LEGENDS", "CONTOUR_NUMBERS",
                           "GRID_COORDS", "INFO", "PROBE", "CURSOR", "DEPTHCUE", "JULIAN", "BARBS"};
  // Matched by position with the names above. The test changed CLOCK, MAP and BARBS; the other
  // values, such as BOX and DEPTHCUE being on, are the state the context opened with.
  const bool on[14] = {true, false, true, false, false, false, true,
                       false, false, false, false, true, false, true};
  for (int k = 0; k < 14; k++)
    expected += std::string("talvor_graphics_mode $ctx TALVOR_") + modes[k] +
                (on[k] ? " TALVOR_ON\n" : " TALVOR_OFF\n");
  // A shown graphic is switched on and then computed for all times, except the volume, which has
  // no make line. Trajectory sets are written on or off one by one: set 0 is on without having
  // been enabled here, so the off lines are needed to get the same picture back.
  expected +=
      "\n#Shown graphics\n"
      "talvor_enable_graphics $ctx TALVOR_ISOSURF \"T\" TALVOR_ON\n"
      "talvor_make_isosurface $ctx TALVOR_ALL_TIMES \"T\" 0\n"
      "talvor_enable_graphics $ctx TALVOR_CHSLICE \"Q\" TALVOR_ON\n"
      "talvor_make_chslice $ctx TALVOR_ALL_TIMES \"Q\" 0\n"
      "talvor_enable_graphics $ctx TALVOR_VOLUME \"Tc\" TALVOR_ON\n"
      "talvor_enable_graphics $ctx TALVOR_HWIND 1 TALVOR_ON\n"
      "talvor_make_hwindslice $ctx TALVOR_ALL_TIMES 1 0\n"
      "talvor_enable_graphics $ctx TALVOR_VSTREAM 0 TALVOR_ON\n"
      "talvor_make_vstreamslice $ctx TALVOR_ALL_TIMES 0 0\n"
      "talvor_enable_graphics $ctx TALVOR_TRAJ 0 TALVOR_ON\n"
      "talvor_enable_graphics $ctx TALVOR_TRAJ 1 TALVOR_OFF\n"
      "talvor_enable_graphics $ctx TALVOR_TRAJ 2 TALVOR_OFF\n"
      "talvor_enable_graphics $ctx TALVOR_TRAJ 3 TALVOR_ON\n"
      "talvor_enable_graphics $ctx TALVOR_TRAJ 4 TALVOR_OFF\n"
      "talvor_enable_graphics $ctx TALVOR_TRAJ 5 TALVOR_OFF\n"
      "talvor_enable_graphics $ctx TALVOR_TRAJ 6 TALVOR_OFF\n"
      "talvor_enable_graphics $ctx TALVOR_TRAJ 7 TALVOR_OFF\n"
      "\ntalvor_draw_frame $ctx\n";

  // Line by line first, for a readable failure; then the whole text.
  std::vector<std::string> got = lines_of(text), want = lines_of(expected);
  // The loop stops at the end of the shorter text, so missing or extra lines at the end are left
  // to the full comparison after it.
  for (size_t i = 0; i < got.size() && i < want.size(); i++)
    ASSERT_EQ(got[i], want[i]) << "line " << i + 1;
  EXPECT_EQ(text, expected);
}

TEST_F(SettingsScript, NamesAndTextsAreWrittenSoTheyReadBack) {
  talvor_context* c = open_context(0, 200, 160);
  ASSERT_NE(c, nullptr);
  int nv = -1;
  // 3: a digit-led name, which the script would take as a number; 4: a
  // second "T", which the look-up by name would never reach.
  ASSERT_EQ(talvor_make_clone_variable(0, 1, "2m", &nv), TALVOR_OK);
  ASSERT_EQ(nv, 3);
  // Two bytes copy the letter and its terminating zero, which cuts off whatever followed in the
  // old name.
  std::memcpy(c->VarName[2], "T", 2);  // Q renamed: the first "T" is variable 0
  // An expression variable whose text holds quotes.
  ASSERT_EQ(talvor_make_new_var(0, "E", 1, 0, &nv), TALVOR_OK);
  c->VarType[nv] = TALVOR_EXPRESSION;
  std::snprintf(c->ExprText[nv], sizeof c->ExprText[nv], "E = \"T\" * 2");
  // A level equal to the minimum counts as no isosurface, which keeps this variable out of the
  // section checked at the end.
  c->IsoLevel[nv] = c->MinVal[nv];

  // An external function's variable named apart from a variable "speed" by
  // an apostrophe: the file names the function, which makes it so again.
  const int ext = talvor::engine::allocate_extfunc_variable(c, "speed'");
  ASSERT_EQ(ext, nv + 1);
  c->IsoLevel[ext] = c->MinVal[ext];
  // The terrain colored by the digit-led clone: by number, like every use.
  ASSERT_EQ(talvor_set_topo_color_var(0, 3), 0);

  ASSERT_EQ(talvor_make_label(0, 1, 2, "say \"hi\"\nthere"), 0);
  ASSERT_EQ(talvor_make_label(0, 3, 4, "$5 a day"), 0);
  ASSERT_EQ(talvor_make_label(0, 5, 6, ""), 0);  // nothing a command line can carry
  // A label of the greatest allowed length, which together with its command would be too long for
  // one script line.
  std::string longest(LABEL_MAX_CHARS, 'x');
  ASSERT_EQ(talvor_make_label(0, 7, 8, longest.c_str()), 0);
  ASSERT_EQ(talvor_set_isosurface(0, 3, 120.0f), 0);

  std::string text = save(0, dir_->file("names.tcl"));
  auto labels = section(text, "#Text labels");
  // Four labels were made, but the empty one has no line.
  ASSERT_EQ(labels.size(), 3u);
  // Inner double quotes become apostrophes and the line break becomes a space, because either
  // would end the quoted text or the command early.
  EXPECT_EQ(labels[0], "talvor_make_label $ctx 1 2 \"say 'hi' there\"");
  // The space put before the $ keeps the text from starting like a variable such as $ctx.
  EXPECT_EQ(labels[1], "talvor_make_label $ctx 3 4 \" $5 a day\"");
  // The longest label is cut so that its line is read as one line.
  EXPECT_EQ(labels[2].size(), 999u);
  // The command takes 28 characters up to and including the opening quote. With the closing quote,
  // a line of 999 leaves room for 970 characters of the label.
  EXPECT_EQ(labels[2].substr(0, 30), "talvor_make_label $ctx 7 8 \"xx");
  EXPECT_EQ(labels[2].back(), '"');

  auto derived = section(text, "#Cloned or computed variables");
  ASSERT_EQ(derived.size(), 3u);
  // The clone keeps its own name here, because this line creates it. Later lines that use it say
  // "3", since "2m" would be read as a number.
  EXPECT_EQ(derived[0], "talvor_make_clone_variable $ctx \"2m\" \"PS\"");
  EXPECT_EQ(derived[1], "talvor_make_expr_var $ctx \"E = 'T' * 2\"");
  EXPECT_EQ(derived[2], "talvor_compute_ext_func $ctx \"speed\"");
  EXPECT_NE(text.find("\ntalvor_set_topo_color_var $ctx \"3\"\n"), std::string::npos);

  auto ch = section(text, "#Horizontal colored slices");
  ASSERT_EQ(ch.size(), 6u);
  // A match at position 0 means the line starts with this text; the level after it is a default
  // and is not compared. Index and variable number agree, so the second "T" is at 2 and goes by
  // its number, while "E" can be looked up and keeps its name.
  EXPECT_EQ(ch[0].rfind("talvor_set_chslice $ctx \"T\" ", 0), 0u);
  EXPECT_EQ(ch[2].rfind("talvor_set_chslice $ctx \"2\" ", 0), 0u);
  EXPECT_EQ(ch[3].rfind("talvor_set_chslice $ctx \"3\" ", 0), 0u);
  EXPECT_EQ(ch[4].rfind("talvor_set_chslice $ctx \"E\" ", 0), 0u);
  auto iso = section(text, "#Isosurfaces");
  // Only variable 3 was given a level above its minimum, so the section holds its two lines and
  // nothing for the other five.
  ASSERT_EQ(iso.size(), 2u);
  EXPECT_EQ(iso[0], "talvor_set_isosurface $ctx \"3\" 120");
  EXPECT_EQ(iso[1], "talvor_make_isosurface $ctx TALVOR_ALL_TIMES \"3\" 0");
}

TEST_F(SettingsScript, ColorsAndTablesThatWouldNotReadBack) {
  talvor_context* c = open_context(0, 200, 160);
  ASSERT_NE(c, nullptr);
  curve_tables(0, 3);
  // 7/255 is 0.027451: "0.027" would come back as 6 (x 255 cut toward zero).
  c->BoxColor = 0xff000000u | 7u;
  // A steepness that "%.3f" rounds: the table made from 1.235 is another table.
  float p[7] = {1.2346f, 1.0f, 2.0f, -1.0f, 0, 0, 0};
  ASSERT_EQ(talvor_set_color_table_params(0, TALVOR_CHSLICE, 1, p), 0);
  float copy[7];
  // A result of 0 means the table equals the curve of its parameters, 1 means it was changed, and
  // TALVOR_FAIL means the type is not accepted. The parameters are copied out as well, here
  // unrounded.
  EXPECT_EQ(get_colorbar_params(0, TALVOR_CHSLICE, 1, copy), 0);  // the table is its curve
  EXPECT_FLOAT_EQ(copy[0], 1.2346f);
  // Entry 254 is the last one compared, and a change of one bit in it must be noticed. The same
  // operation afterwards puts it back.
  c->CHSliceColors[2][254] ^= 1u;
  EXPECT_EQ(get_colorbar_params(0, TALVOR_CHSLICE, 2, copy), 1);
  c->CHSliceColors[2][254] ^= 1u;
  c->CHSliceColors[2][255] = 0x12345678u;  // the missing-data entry is not compared
  EXPECT_EQ(get_colorbar_params(0, TALVOR_CHSLICE, 2, copy), 0);
  EXPECT_EQ(get_colorbar_params(0, 1, 0, copy), TALVOR_FAIL);

  std::string text = save(0, dir_->file("colors.tcl"));
  EXPECT_NE(text.find("talvor_set_color $ctx TALVOR_BOX 0 0.029 0.000 0.000 1.000\n"),
            std::string::npos);
  auto ch = section(text, "#Horizontal color slice color tables");
  // PS: its parameter line and 256 entries.
  ASSERT_EQ(ch.size(), 3u + 256u);
  // 1.2346 is written as 1.235, which would make a slightly different table, so the entries have
  // to follow even though nobody edited them.
  EXPECT_EQ(ch[1], "talvor_set_color_table_params $ctx TALVOR_CHSLICE \"PS\" 1.235 1.000 2.000 -1.000");
  EXPECT_EQ(ch[2].rfind("talvor_set_color_table_entry $ctx TALVOR_CHSLICE \"PS\" 0 ", 0), 0u);
  EXPECT_EQ(ch[258].rfind("talvor_set_color_table_params $ctx TALVOR_CHSLICE \"Q\" ", 0), 0u);
}

TEST_F(SettingsScript, FailuresLeaveNoFileBehind) {
  open_context(0, 200, 160);
  // No such directory.
  EXPECT_EQ(tcl_save(0, dir_->file("no/such/dir/s.tcl").c_str()), TALVOR_BAD_VALUE);
  EXPECT_EQ(tcl_save(0, ""), TALVOR_BAD_VALUE);
  std::string out;
  // Checked inside the captured call so that the result and the message come from the same call.
  out = capture_stdout([] { EXPECT_EQ(tcl_save(4, "x.tcl"), TALVOR_BAD_CONTEXT); });
  EXPECT_EQ(out, "bad context in tcl_save\n");
  // A full disk: the write fails, the result says so.
  struct stat st {};
  // On Linux this device refuses writes with a "no space" error; on a system without it the step
  // is left out.
  if (stat("/dev/full", &st) == 0) {
    EXPECT_EQ(tcl_save(0, "/dev/full"), TALVOR_FAIL);
  }
  // An existing file is replaced whole, and keeps its permissions.
  std::string path = dir_->file("old.tcl");
  talvor::test::write_file(path, "old contents\n");
  // Set explicitly after the file exists, so the mode does not depend on the umask of whoever runs
  // the test.
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(tcl_save(0, path.c_str()), TALVOR_OK);
  // The script's heading at position 0 shows that the old text was replaced and not added to.
  EXPECT_EQ(talvor::test::read_file(path).rfind("#Talvor 4.2 Tcl save file\n", 0), 0u);
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask drops the file-type bits and leaves the nine permission bits to compare.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

}  // namespace
}  // namespace apib
