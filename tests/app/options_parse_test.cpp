// The talvor command line as a table, the geometry forms and window
// placement, the leading-number rule and the usage text.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/options.h"
#include "engine/constants.h"

namespace {

using talvor::app::compute_geometry;
using talvor::app::options;
using talvor::app::parse_options;

// Runs argument lists through parse_options and compares both results of a run: the options it
// fills in and the text it writes. The parse helper gives each run a new options object and its
// own memory stream, so no case sees what an earlier one set. Window placement and number
// conversion are also called directly, with edge values that are awkward to reach through a
// command line. The start values matter beyond their own test: rejected or incomplete options are
// expected to leave them in place, and the usage text quotes several of them, so changing a
// default means changing the expectations in more than one test.
struct Parsed {
  options o;
  std::string out;
};

// Takes the list by value because the program name is inserted into it. The caller's list stays as
// written and holds just what follows the command name.
Parsed parse(std::vector<const char*> args) {
  // By the argv convention index 0 is the program name, so {"data.tlg"} goes in as {"talvor",
  // "data.tlg"} with a count of 2.
  args.insert(args.begin(), "talvor");
  Parsed p;
  char* buf = nullptr;
  size_t len = 0;
  // The stream allocates and grows its own buffer and reports it through buf and len. Both are
  // dependable only after a flush or a close.
  FILE* f = open_memstream(&buf, &len);
  // No null pointer follows the last argument here, so the parser has to stop by the count and not
  // by looking for a terminator.
  parse_options(static_cast<int>(args.size()), args.data(), &p.o, f);
  // Closing has to come before the copy: it writes out what is still buffered and sets buf and len
  // to their final values.
  fclose(f);
  // Copies by length, so a run that wrote nothing gives an empty string. The copy must be made
  // before the buffer is released.
  p.out.assign(buf, len);
  // Closing the stream does not release the buffer; that is left to the caller.
  free(buf);
  return p;
}

// Passes a data file and no option, so the other fields show what parse_options leaves when
// nothing is asked for.
TEST(Options, StartValues) {
  Parsed p = parse({"data.tlg"});
  const options& o = p.o;
  EXPECT_EQ(p.out, "");
  EXPECT_EQ(o.data_file, "data.tlg");
  EXPECT_EQ(o.first_area, 0);
  EXPECT_EQ(o.mbs, 32);
  EXPECT_EQ(o.legend_position, TALVOR_BOTTOM);
  EXPECT_EQ(o.legend_size, 128);
  // -1 means that no projection was chosen. A rejected name leaves the same value, as the "merc"
  // case in Table shows; the vertical system works alike.
  EXPECT_EQ(o.projection, -1);
  EXPECT_EQ(o.vertical, -1);
  EXPECT_EQ(o.preload, 1);
  EXPECT_EQ(o.delay, 100);
  EXPECT_EQ(o.julian, 1);
  EXPECT_EQ(o.topo, "EARTH.TOPO");
  // A third state beside the 0 and 1 that -verylarge can set, so "not given" stays distinct from
  // "cleared".
  EXPECT_EQ(o.verylarge, -1);
  // 0 stands for neither window option given; Table expects 1 after -geometry and 2 after -full.
  // The same numbers are the modes compute_geometry takes.
  EXPECT_EQ(o.geometry_mode, 0);
  EXPECT_EQ(o.win_x, -1);
  EXPECT_FLOAT_EQ(o.log_scale, 1012.5f);
  // -7.2 has no exact float form, so the comparison allows for a few units of rounding.
  EXPECT_FLOAT_EQ(o.log_exponent, -7.2f);
  EXPECT_FLOAT_EQ(o.linewidth, 1.0f);
  // The third wind name matters for the short forms: when -trajvars or -wind2 gets two names, this
  // "W" is what has to remain.
  EXPECT_EQ(o.traj[2], "W");
  EXPECT_EQ(o.wind2[0], "U");
}

// Each row is a command line, a predicate on the resulting options and the exact message text. An
// empty message is an expectation too: the option must have been accepted silently.
TEST(Options, Table) {
  struct Case {
    std::vector<const char*> args;
    // A predicate lets a row look at just the fields its options touch; the price is that a
    // failure does not say which condition was false.
    std::function<bool(const options&)> check;
    std::string out;
  };
  // The closing "d" is a data file that shows where an option's arguments ended. In "-box 4 2 0.5
  // d" three numbers are consumed and "d" is left as the file. In "d -box 1 2" one number is
  // lacking, so -box is reported as unknown, and "1" and then "2" are taken as file names, the
  // later one winning. Names are matched by prefix: "sph" is enough for spherical, and "-vertigo"
  // passes as -vertical.
  const std::vector<Case> cases = {
      {{"-area", "7", "d"}, [](const options& o) { return o.first_area == 7; }, ""},
      {{"-alpha", "-barbs", "d"}, [](const options& o) { return o.alpha == 1 && o.barbs == 1; }, ""},
      {{"-box", "4", "2", "0.5", "d"},
       [](const options& o) { return o.box[0] == 4 && o.box[1] == 2 && o.box[2] == 0.5f && o.data_file == "d"; }, ""},
      {{"-font", "fixed", "d"}, [](const options& o) { return o.font == "fixed"; }, ""},
      {{"-full", "d"}, [](const options& o) { return o.geometry_mode == 2; }, ""},
      {{"-funcpath", "/f", "d"}, [](const options& o) { return o.funcpath == "/f"; }, ""},
      {{"-hirestopo", "-date", "d"}, [](const options& o) { return o.hirestopo == 1 && o.julian == 0; }, ""},
      {{"-map", "OUTL", "-mbs", "64", "d"}, [](const options& o) { return o.map == "OUTL" && o.mbs == 64; }, ""},
      {{"-legend", "2", "200", "d"}, [](const options& o) { return o.legend_position == TALVOR_TOP && o.legend_size == 200; }, ""},
      {{"-legend", "3", "50", "d"}, [](const options& o) { return o.legend_position == TALVOR_LEFT; }, ""},
      {{"-legend", "4", "50", "d"}, [](const options& o) { return o.legend_position == TALVOR_RIGHT; }, ""},
      {{"-legend", "5", "200", "d"}, [](const options& o) { return o.legend_position == TALVOR_BOTTOM && o.legend_size == 200; }, ""},
      {{"-path", "/p", "d"}, [](const options& o) { return o.path == "/p"; }, ""},
      {{"-projection", "spherical", "d"}, [](const options& o) { return o.projection == PROJ_SPHERICAL; }, ""},
      {{"-projection", "sph", "d"}, [](const options& o) { return o.projection == PROJ_SPHERICAL; }, ""},
      {{"-projection", "gen", "d"}, [](const options& o) { return o.projection == PROJ_GENERIC; }, ""},
      {{"-projection", "linear", "d"}, [](const options& o) { return o.projection == PROJ_LINEAR; }, ""},
      {{"-projection", "lambert", "d"}, [](const options& o) { return o.projection == PROJ_LAMBERT; }, ""},
      {{"-projection", "stereo", "d"}, [](const options& o) { return o.projection == PROJ_STEREO; }, ""},
      {{"-projection", "rotated", "d"}, [](const options& o) { return o.projection == PROJ_ROTATED; }, ""},
      {{"-projection", "cyl", "d"}, [](const options& o) { return o.projection == PROJ_CYLINDRICAL; }, ""},
      // A rejected name still consumes its argument.
      {{"-projection", "merc", "d"}, [](const options& o) { return o.projection == -1 && o.data_file == "d"; },
       "Bad projection option: merc\n"},
      {{"-quick", "d"}, [](const options& o) { return o.preload == 0; }, ""},
      {{"-quickstart", "d"}, [](const options& o) { return o.preload == 0; }, ""},
      {{"-rate", "250", "d"}, [](const options& o) { return o.delay == 250; }, ""},
      {{"-rate", "0", "d"}, [](const options& o) { return o.delay == 1; }, ""},
      {{"-rate", "-5", "d"}, [](const options& o) { return o.delay == 1; }, ""},
      {{"-sequence", "s", "-texture", "t", "-topo", "T", "d"},
       [](const options& o) { return o.sequence == "s" && o.texture == "t" && o.topo == "T"; }, ""},
      {{"-trajvars", "UT", "VT", "WT", "d"},
       [](const options& o) { return o.traj[0] == "UT" && o.traj[1] == "VT" && o.traj[2] == "WT" && o.data_file == "d"; }, ""},
      // With only two more arguments the third name keeps its value.
      {{"d", "-trajvars", "UT", "VT"},
       [](const options& o) { return o.traj[0] == "UT" && o.traj[1] == "VT" && o.traj[2] == "W" && o.data_file == "d"; }, ""},
      // A third that begins with a dash is the next option.
      {{"-wind2", "U2", "V2", "-alpha", "d"},
       [](const options& o) { return o.wind2[0] == "U2" && o.wind2[2] == "W" && o.alpha == 1; }, ""},
      {{"-vertical", "equal", "d"}, [](const options& o) { return o.vertical == VERT_EQUAL_KM; }, ""},
      {{"-vert", "gen", "d"}, [](const options& o) { return o.vertical == VERT_GENERIC; }, ""},
      {{"-vertigo", "unequal", "d"}, [](const options& o) { return o.vertical == VERT_NONEQUAL_KM; }, ""},
      {{"-vert", "mb", "d"}, [](const options& o) { return o.vertical == -1 && o.data_file == "d"; },
       "Bad vertical coordinate option: mb\n"},
      // An option short of its arguments is not recognised.
      {{"d", "-vert"}, [](const options& o) { return o.vertical == -1; }, "unknown option: -vert\n"},
      {{"d", "-box", "1", "2"}, [](const options& o) { return o.box[0] == 0 && o.data_file == "2"; }, "unknown option: -box\n"},
      {{"d", "-script"}, [](const options& o) { return o.script.empty(); }, "unknown option: -script\n"},
      {{"-script", "s.tcl", "d"}, [](const options& o) { return o.script == "s.tcl"; }, ""},
      {{"-log", "d"}, [](const options& o) { return o.log == 1 && o.log_scale == 1012.5f && o.log_exponent == -7.2f && o.data_file == "d"; }, ""},
      {{"-log", "1000", "d"}, [](const options& o) { return o.log_scale == 1000 && o.log_exponent == -7.2f && o.data_file == "d"; }, ""},
      {{"-log", "1000", "-8", "d"}, [](const options& o) { return o.log_scale == 1000 && o.log_exponent == -8 && o.data_file == "d"; }, ""},
      // Neither is taken: "0" becomes the data file, "-8" an unknown option.
      {{"-log", "0", "-8"}, [](const options& o) { return o.log_scale == 1012.5f && o.log_exponent == -7.2f && o.data_file == "0"; },
       "unknown option: -8\n"},
      {{"-verylarge", "1", "d"}, [](const options& o) { return o.verylarge == 1; }, ""},
      {{"-verylarge", "0", "d"}, [](const options& o) { return o.verylarge == 0; }, ""},
      {{"-wdpy", ":1", "-wide", "2.5", "d"}, [](const options& o) { return o.wdpy == ":1" && o.linewidth == 2.5f; }, ""},
      {{"-bogus", "d"}, [](const options& o) { return o.data_file == "d"; }, "unknown option: -bogus\n"},
      // The last name wins.
      {{"a.tlg", "b.tlg"}, [](const options& o) { return o.data_file == "b.tlg"; }, ""},
      // Numbers follow the leading-number rule.
      {{"-mbs", "12abc", "-area", "x", "d"}, [](const options& o) { return o.mbs == 12 && o.first_area == 0; }, ""},
      {{"-mbs", "99999999999999", "d"}, [](const options& o) { return o.mbs == 2147483647; }, ""},
      // Fixed-size names are cut to fit; a third name that is no option is
      // taken as the third wind name (here the would-be data file).
      {{"-trajvars", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "V", "d"},
       [](const options& o) { return o.traj[0] == "ABCDEFGHIJKLMNOPQRS" && o.traj[2] == "d" && o.data_file.empty(); }, ""},
      {{"-geometry", "640x480", "d"},
       [](const options& o) { return o.geometry_mode == 1 && o.win_width == 640 && o.win_height == 480 && o.win_x == -1; }, ""},
      {{"-geometry", "640x480+10-20", "d"},
       [](const options& o) { return o.win_width == 640 && o.win_x == 10 && o.win_y == -20; }, ""},
      {{"-geometry", "+10-10", "d"},
       [](const options& o) { return o.win_width == -1 && o.win_x == 10 && o.win_y == -10; }, ""},
      {{"-geometry", "+0-0", "d"}, [](const options& o) { return o.win_x == 0 && o.win_y == 0; }, ""},
      {{"-geometry", "big", "d"},
       [](const options& o) { return o.geometry_mode == 1 && o.win_x == -1 && o.win_width == -1; },
       "Bad geometry specificiation: big\n"},
  };
  // The checks do not abort the test, so one failing row does not hide the rows after it.
  for (const Case& c : cases) {
    std::string line;
    // Rebuilds the command line for the failure message, since a false predicate alone would not
    // identify the row.
    for (const char* a : c.args) line += std::string(a) + " ";
    Parsed p = parse(c.args);
    EXPECT_TRUE(c.check(p.o)) << line;
    // Compared whole, so an extra message, a missing one or a lost newline fails the row.
    EXPECT_EQ(p.out, c.out) << line;
  }
}

// A negative offset is measured from the far edge of the screen: y -10 with height 860 on a 1024
// high screen gives 1024 - 860 - 10 = 154, and x -20 with width 300 gives 1280 - 300 - 20 = 960.
// The pair -1, -1 means no position and yields 410, 10, while 0, 0 is a real position in the top
// left corner.
TEST(Geometry, PlacementOnTheScreen) {
  struct Case {
    // The inputs in the form the parser leaves them, with -1 for a size or position that was not
    // given.
    int mode, x, y, w, h;
    int want_x, want_y, want_w, want_h;
  };
  // The limits -32768 and 32767 are the signed 16-bit range. In the row with x -2147482624, even a
  // width already held to 32767 gives 1280 - 32767 - 2147482624 = -2147514111, which is below the
  // int range. The sum therefore needs a wider type before it is held to -32768.
  const std::vector<Case> cases = {
      {0, -1, -1, -1, -1, 410, 10, 573, 573},
      {1, -1, -1, 640, 480, 410, 10, 640, 480},
      {1, 10, -10, -1, -1, 10, 154, 860, 860},
      {1, 0, 0, -1, -1, 0, 0, 860, 860},
      {1, -1, -1, -1, -1, 410, 10, 860, 860},
      {1, -20, 30, 300, 200, 960, 30, 300, 200},
      {2, -1, -1, -1, -1, 0, 0, 1280, 1024},
      // A size of nothing cannot make a window: that side gets the default.
      {1, 5, 5, 0, 480, 5, 5, 860, 480},
      {1, 5, 5, 640, -7, 5, 5, 640, 860},
      // Offsets and sizes at the ends of the int range (a geometry text's
      // numbers saturate there) are held to what X can place.
      {1, -2147482624, -5, 48029419, 100, -32768, 919, 32767, 100},
      {1, INT_MIN, INT_MIN, INT_MAX, INT_MAX, -32768, -32768, 32767, 32767},
  };
  for (const Case& c : cases) {
    // Every row uses the same 1280 by 1024 screen; the expected positions and default sizes hold
    // for that size.
    auto g = compute_geometry(c.mode, c.x, c.y, c.w, c.h, 1280, 1024);
    EXPECT_TRUE(g.ok);
    EXPECT_EQ(g.x, c.want_x) << c.mode << " " << c.x << " " << c.y;
    EXPECT_EQ(g.y, c.want_y) << c.mode << " " << c.x << " " << c.y;
    EXPECT_EQ(g.width, c.want_w) << c.mode << " " << c.w;
    EXPECT_EQ(g.height, c.want_h) << c.mode << " " << c.h;
  }
  // Modes 0, 1 and 2 are the ones accepted; another number has to be reported through ok.
  EXPECT_FALSE(compute_geometry(3, -1, -1, -1, -1, 1280, 1024).ok);
  // Sizes beyond what X can make are held to its limit.
  auto huge = compute_geometry(1, 0, 0, 2000000000, 100, 1280, 1024);
  EXPECT_EQ(huge.width, 32767);
}

// The number at the start of the text counts and the rest is ignored; text that starts with no
// number gives 0. That is why "-area x" in Table ends as area 0 without a message.
TEST(LeadingNumbers, Rule) {
  EXPECT_EQ(talvor::app::leading_int("  42x"), 42);
  EXPECT_EQ(talvor::app::leading_int("-3"), -3);
  EXPECT_EQ(talvor::app::leading_int("abc"), 0);
  // Too large a magnitude stops at the end of the int range instead of wrapping. The minimum is
  // written as a subtraction because 2147483648 itself does not fit an int.
  EXPECT_EQ(talvor::app::leading_int("-99999999999"), -2147483647 - 1);
  // The exponent belongs to the number: 2.5e1 is 25, and reading stops at the "k".
  EXPECT_FLOAT_EQ(talvor::app::leading_float("2.5e1km"), 25.0f);
  EXPECT_FLOAT_EQ(talvor::app::leading_float(""), 0.0f);
}

// Compared byte for byte, so spelling, indentation and the final newline all count, and an edit
// here needs the same edit in what usage prints. The text starts right after the opening
// parenthesis because a line break there would become part of it. The figures for MBS, the log
// scale and exponent and the frame delay agree with those in StartValues.
const char* const usage_text =
    R"(Talvor version 4.2  (MBS=32)
Usage:
   talvor file.tlg [options]
Options:
   -alpha
      Use alpha blending instead of screen door transparency.
   -barbs
      Display wind barbs rather than vectors.
   -box alon alat ahgt
      Set aspect ratio of the 3-D box (longitude:latitude:height).
      Example:  talvor LAMPS.tlg -box 4 2 1
   -date
      Display date as dd month yy rather than yyddd on clock.
   -font fontname
      Set the X font used in the viewing window.  Use xlsfonts(1)
      to list your system's fonts.
      Example:  talvor LAMPS.tlg -font fixed
   -full
      Full-screen window; make the 3-D window as large as possible.
   -funcpath pathname
      Specify directory to search for user Fortran functions.
      Example:  talvor LAMPS.tlg -funcpath /usr/local/talvor/userfuncs
   -geometry WIDTHxHEIGHT+X+Y  (or WIDTHxHEIGHT or +X+Y)
      Specify the geometry of the 3-D window
   -hirestopo
      Display high resolution topography.  Recommended only for
      fast graphics systems.
   -legend position size
      Set color legend position (1=BOT,2=TOP,3=LFT,4=RT) and size.
   -log [log_scale] [log_exponent]
      Specify a logrithmic vertical scale.
      Default log_scale = 1012.500000
      Default log_exponent = -7.200000
   -map mapfile
      Use a different map outline file instead of WORLDMAP
      Example:  talvor LAMPS.tlg -map OUTLUSAM
   -mbs n
      Limit the memory used by talvor to 'n' megabytes.  When
      the limit is exceeded, the least-recently-viewed graphics
      are deallocated.
   -path pathname
      Specify directory to search for map and topograpy files.
      Example:  talvor LAMPS.tlg -path /usr/local/talvor/data
   -projection p
      Set the map projection.  Default is obtained from the datafile.
      p may be one of:
          generic     - rectilinear grid in generic units
          linear      - rectilinear lat/lon grid (cylindrical equidistant)
          lambert     - Lambert Conformal or Polar Stereographic
          stereo      - Azimuthal Stereographic
          rotated     - rotated rectilinear lat/lon grid
          cylindrical - rectilinear lat/lon grid drawn as a cylinder
          spherical   - rectilinear lat/lon grid drawn as a sphere
      Only the first 3 characters of p are needed.
      You will be prompted for additional parameters.
      Example:  talvor LAMPS.tlg -projection spherical
   -quickstart
      Don't load any data when starting up talvor, even if the whole
      file will fit into memory.  Useful when reading files by
      NFS.
   -rate ms
      Set the animation rate.  ms is the miniumum time delay in
      milli-seconds between frames.  Default is 100.
   -script filename
      Execute a Tcl script for controlling Talvor.
   -sequence filename
      Specify a sequence of images to texture map over the topography.
   -texture image.rgb
      Specify an image to texture map over the topography.
   -topo topfile
      Use a different topography file instead of EARTH.TOPO.
      Example:  talvor LAMPS.tlg -topo MARS.TOPO
   -trajvars uvar vvar [wvar]
      Specify which variables to use for tracing trajectories
      Example:  talvor LAMPS.tlg -trajvars UT VT WT
   -vertical v
      Define the vertical coordinate system.  Default is from datafile.
      v may be one of:
          generic    - equally spaced levels in generic units
          equal      - equally spaced levels in km
          unequal    - unequally spaced levels in km
      Only the first 3 characters of v are needed.
      You will be prompted for additional parameters.
      Example:  talvor LAMPS.tlg -vertical equal
   -verylarge flag (0 or 1)
      Force VeryLarge flag to be set or cleared.  This controls
      whether graphics generation is sync'd with rendering.
      Default is calculated from ratio of file and memory sizes.
   -wdpy xdisplay
      Make widgets appear on a different display.  Useful in
      combination with -full for making slides and videos.
      Example:  talvor LAMPS.tlg -full -wdpy otherhost:0
   -wide w
      Set width of line segments in pixels (default is 1.0).
   -wind2 uvar vvar [wvar]
      Specify which variables to use when computing the HWIND-2
      and VWIND-2 wind vector graphics.
Keyboard functions (when pointing in 3-D window):
   F1 - Raise/lower control panel window.
   F2 - Toggle display of system info.
   P  - Print window image to PostScript printer.
   F  - Faster animation.
   S  - Slower animation.
)";

TEST(Usage, ExactText) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  // Writes to the stream it is given, which lets the test collect the text in memory as parse
  // does.
  talvor::app::usage(f);
  fclose(f);
  // The copy is taken after the close and before the free, for the same reasons as in parse.
  std::string text(buf, len);
  free(buf);
  EXPECT_EQ(text, usage_text);
  // The parser accepts -area, as Table shows, but the help does not mention it. This check still
  // fails if the option is added to both usage and the expected text.
  EXPECT_EQ(text.find("-area"), std::string::npos);
}

}  // namespace
