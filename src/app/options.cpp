// The talvor command line.
//
// Arguments are examined from the first on. Every option is compared with
// the whole argument, except -quick and -vert, which match any argument that
// begins with them (-quickstart, -vertical). An option that needs more
// arguments than remain is not recognised; an unrecognised argument that
// begins with a dash is reported and skipped; any other argument names the
// data file (the last one wins). Numbers follow the leading-number rule: the
// decimal number at the start of the text, 0 when there is none.
#include "app/options.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/rules.h"
#include "engine/constants.h"

namespace talvor::app {

// Turns the argument list into an options record, and a geometry text plus the screen size into a
// window rectangle. parse_options walks the arguments once and overwrites just the fields an
// option names, so the record's start values stand for whatever was not given. It hands the
// -geometry text to parse_geometry, whose numbers, with -1 for a value not given, later become
// input to compute_geometry together with the mode. The small scanners move a caller's cursor only
// on success, which lets parse_geometry try one form after another. No state is kept between
// calls, and usage prints its own copies of the defaults.
int leading_int(const char* text) {
  errno = 0;
  long v = std::strtol(text, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// Text without a leading number gives 0, and the -log branch of parse_options relies on that to
// tell a number from a file name or another option.
float leading_float(const char* text) {
  // strtod reads in the C locale: the program never changes LC_NUMERIC.
  return static_cast<float>(std::strtod(text, nullptr));
}

namespace {

// The limit counts bytes: with a limit of 19, a 25-byte name keeps its first 19 bytes, and a
// shorter one comes back whole.
std::string cut(const char* s, size_t max) {
  std::string r(s);
  if (r.size() > max) r.resize(max);
  return r;
}

// -trajvars and -wind2: two names, a third when three arguments remain and
// the third is not an option. Returns the arguments consumed.
int wind_names(int remaining, const char* const* next, std::string names[3]) {
  // The caller must have checked that two arguments remain, because next[0] and next[1] are read
  // without a test.
  names[0] = cut(next[0], WIND_NAME_MAX);
  names[1] = cut(next[1], WIND_NAME_MAX);
  // The count is tested first so that next[2] is read only when it exists. For "-trajvars UT VT
  // -alpha" remaining is 3, but the third text starts with a dash, so 2 is returned and -alpha is
  // examined as an option of its own.
  if (remaining >= 3 && next[2][0] != '-') {
    names[2] = cut(next[2], WIND_NAME_MAX);
    return 3;
  }
  // names[2] is left as it was, so the third name keeps its start value or the one an earlier use
  // of the option gave it.
  return 2;
}

}  // namespace

void parse_options(int argc, const char* const* argv, options* o, FILE* out) {
  // Each branch adds the number of values it used to i, and the loop's own step then moves past
  // the last of them. In "talvor -rate 50 LAMPS.tlg" the option at i = 1 adds 1, and the loop goes
  // on at 3 with the file name.
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    // With argc 4 and i 1, left is 2. A branch must test left before it reads next[k]; when the
    // test fails, the argument falls through the chain to the unknown-option message.
    const int left = argc - 1 - i;  // arguments after this one
    const char* const* next = argv + i + 1;
    auto is = [a](const char* name) { return std::strcmp(a, name) == 0; };

    if (is("-area") && left >= 1) {
      o->first_area = leading_int(next[0]);
      i += 1;
    } else if (is("-alpha")) {
      o->alpha = 1;
    } else if (is("-barbs")) {
      o->barbs = 1;
    } else if (is("-box") && left >= 3) {
      for (int k = 0; k < 3; k++) o->box[k] = leading_float(next[k]);
      i += 3;
    } else if (is("-font") && left >= 1) {
      o->font = next[0];
      i += 1;
    } else if (is("-full")) {
      // Shares geometry_mode with -geometry, so the later of the two options decides. Sizes read
      // by an earlier -geometry stay in the record, but compute_geometry does not use them in mode
      // 2.
      o->geometry_mode = 2;
    } else if (is("-funcpath") && left >= 1) {
      o->funcpath = cut(next[0], FUNC_PATH_MAX);
      i += 1;
    } else if (is("-geometry") && left >= 1) {
      // The mode stays 1 even when the text is bad. With all four values back at -1,
      // compute_geometry then picks position 410, 10 and a square of screen width minus 420.
      o->geometry_mode = 1;
      if (!parse_geometry(next[0], &o->win_width, &o->win_height, &o->win_x, &o->win_y)) {
        fprintf(out, "Bad geometry specificiation: %s\n", next[0]);
        o->win_x = o->win_y = o->win_width = o->win_height = -1;
      }
      i += 1;
    } else if (is("-hirestopo")) {
      o->hirestopo = 1;
    } else if (is("-date")) {
      o->julian = 0;
    } else if (is("-map") && left >= 1) {
      o->map = cut(next[0], MAP_NAME_MAX);
      i += 1;
    } else if (is("-mbs") && left >= 1) {
      o->mbs = leading_int(next[0]);
      // Lets the caller tell an explicit "-mbs 32" from the start value, which is also 32.
      o->mbs_given = true;
      i += 1;
    } else if (is("-legend") && left >= 2) {
      // A position outside 1 to 4, or text that is no number and so reads as 0, leaves the
      // position unchanged; the size is still taken from the second value.
      switch (leading_int(next[0])) {
        case 1: o->legend_position = TALVOR_BOTTOM; break;
        case 2: o->legend_position = TALVOR_TOP; break;
        case 3: o->legend_position = TALVOR_LEFT; break;
        case 4: o->legend_position = TALVOR_RIGHT; break;
        default: break;
      }
      o->legend_size = leading_int(next[1]);
      i += 2;
    } else if (is("-path") && left >= 1) {
      o->path = next[0];
      i += 1;
    } else if (is("-projection") && left >= 1) {
      // Three characters decide and case matters, so "sph" and "spherical" are the same. A bad
      // value is reported but still consumed, otherwise it would be taken for the data file.
      const char* p = next[0];
      if (std::strncmp(p, "gen", 3) == 0) o->projection = PROJ_GENERIC;
      else if (std::strncmp(p, "lin", 3) == 0) o->projection = PROJ_LINEAR;
      else if (std::strncmp(p, "lam", 3) == 0) o->projection = PROJ_LAMBERT;
      else if (std::strncmp(p, "ste", 3) == 0) o->projection = PROJ_STEREO;
      else if (std::strncmp(p, "rot", 3) == 0) o->projection = PROJ_ROTATED;
      else if (std::strncmp(p, "sph", 3) == 0) o->projection = PROJ_SPHERICAL;
      else if (std::strncmp(p, "cyl", 3) == 0) o->projection = PROJ_CYLINDRICAL;
      else fprintf(out, "Bad projection option: %s\n", p);
      i += 1;
    } else if (std::strncmp(a, "-quick", 6) == 0) {
      o->preload = 0;
    } else if (is("-rate") && left >= 1) {
      o->delay = leading_int(next[0]);
      // The delay is held to at least 1 millisecond, which also covers text that is no number and
      // reads as 0.
      if (o->delay <= 0) o->delay = 1;
      i += 1;
    } else if (is("-sequence") && left >= 1) {
      o->sequence = next[0];
      i += 1;
    } else if (is("-texture") && left >= 1) {
      o->texture = next[0];
      i += 1;
    } else if (is("-topo") && left >= 1) {
      o->topo = next[0];
      i += 1;
    } else if (is("-trajvars") && left >= 2) {
      i += wind_names(left, next, o->traj);
    } else if (std::strncmp(a, "-vert", 5) == 0 && left >= 1) {
      // The prefix -vert does not catch -verylarge, which is tested further down: the two differ
      // at the fifth character, t against y.
      const char* v = next[0];
      if (std::strncmp(v, "gen", 3) == 0) o->vertical = VERT_GENERIC;
      else if (std::strncmp(v, "equ", 3) == 0) o->vertical = VERT_EQUAL_KM;
      else if (std::strncmp(v, "une", 3) == 0) o->vertical = VERT_NONEQUAL_KM;
      else fprintf(out, "Bad vertical coordinate option: %s\n", v);
      i += 1;
    } else if (is("-log")) {
      o->log = 1;
      // Both values are optional, and a reading of 0 means that no value is there. "-log 1000
      // -7.2" uses two arguments; "-log 1000 LAMPS.tlg" uses one, since the file name reads as 0;
      // "-log -alpha" uses none and keeps the default scale and exponent.
      if (left >= 2 && leading_float(next[0]) != 0.0f && leading_float(next[1]) != 0.0f) {
        o->log_scale = leading_float(next[0]);
        o->log_exponent = leading_float(next[1]);
        i += 2;
      } else if (left >= 1 && leading_float(next[0]) != 0.0f) {
        o->log_scale = leading_float(next[0]);
        i += 1;
      }
    } else if (is("-script") && left >= 1) {
      o->script = next[0];
      i += 1;
    } else if (is("-verylarge") && left >= 1) {
      o->verylarge = leading_int(next[0]);
      i += 1;
    } else if (is("-wdpy") && left >= 1) {
      o->wdpy = next[0];
      i += 1;
    } else if (is("-wide") && left >= 1) {
      o->linewidth = leading_float(next[0]);
      i += 1;
    } else if (is("-wind2") && left >= 2) {
      i += wind_names(left, next, o->wind2);
    } else if (a[0] == '-') {
      // This test has to come after all the named options. It also receives known options that
      // lack their values.
      fprintf(out, "unknown option: %s\n", a);
    } else {
      o->data_file = a;
    }
  }
}

namespace {

// One signed decimal number after optional blanks, as a scanf "%d" reads it,
// saturated to the int range. Advances p past it; false when none is there.
bool scan_int(const char*& p, int* v) {
  // Works on a copy, so p and v are untouched when no number is found.
  const char* s = p;
  while (*s == ' ' || *s == '\t') s++;
  bool neg = false;
  // The increment steps over either sign, while the comparison records only a minus. A digit must
  // follow directly, as blanks are skipped only before the sign.
  if (*s == '+' || *s == '-') neg = *s++ == '-';
  if (*s < '0' || *s > '9') return false;
  long long n = 0;
  while (*s >= '0' && *s <= '9') {
    // Growth stops once n reaches ten thousand million, so n never exceeds 99999999999 and cannot
    // overflow. That is already beyond the int range, so the result still saturates, and the
    // remaining digits are still stepped over.
    if (n < 10000000000LL) n = n * 10 + (*s - '0');
    s++;
  }
  if (neg) n = -n;
  *v = n > INT_MAX ? INT_MAX : n < INT_MIN ? INT_MIN : static_cast<int>(n);
  p = s;
  return true;
}

// Needs a lower-case x directly after the first number. On failure p stays put, but w may already
// have been written, so callers should pass temporaries.
bool scan_size(const char*& p, int* w, int* h) {
  const char* s = p;
  if (!scan_int(s, w) || *s != 'x') return false;
  s++;
  if (!scan_int(s, h)) return false;
  p = s;
  return true;
}

}  // namespace

bool parse_geometry(const char* spec, int* width, int* height, int* x, int* y) {
  // Results are collected in locals first, so the caller's values change only once a whole form
  // has matched.
  int w, h, px, py;
  const char* p = spec;
  if (scan_size(p, &w, &h)) {
    const char* q = p;
    // In "640x480+10+20" the size scan stops at the first plus sign, and the signs separate the
    // two offsets. "640x480+10" lacks the second one, so it counts as a size alone and the
    // position is not written.
    if (scan_int(q, &px) && scan_int(q, &py)) {
      *width = w, *height = h, *x = px, *y = py;
      return true;
    }
    *width = w, *height = h;
    return true;
  }
  p = spec;
  // Reached for "+10+20", where the size scan reads 10 and then finds a plus sign instead of an x.
  if (scan_int(p, &px) && scan_int(p, &py)) {
    *x = px, *y = py;
    return true;
  }
  return false;
}

namespace {
// Offset -10 on a screen 1920 wide with a window of 640 gives 1270, which leaves 10 pixels between
// the window and the right edge.
int from_far_edge(int offset, int screen, int size) {
  const int64_t v = int64_t{offset} + screen - size;
  return static_cast<int>(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v);
}
}  // namespace

window_geometry compute_geometry(int mode, int x, int y, int width, int height, int screen_w,
                                 int screen_h) {
  window_geometry g{};
  switch (mode) {
    case 0:
      // Two thirds of the screen width minus 420: a 1920-pixel screen gives (3840 - 840) / 3 =
      // 1000. A screen of 420 pixels or less gives no positive size, which the clamp at the end
      // raises to 1.
      g.width = g.height = (2 * screen_w - 840) / 3;
      g.x = 410;
      g.y = 10;
      break;
    case 1:
      // Only a pair of -1 means that no position was given. A single -1 beside another value is an
      // offset from the far edge.
      if (x == -1 && y == -1) x = 410, y = 10;
      // Height is derived from the screen width too, which makes the default window square: 1500
      // by 1500 on a 1920-pixel screen.
      if (width == -1 && height == -1) width = height = screen_w - 420;
      // A size of nothing (or less) cannot make a window: such a side gets
      // the default length instead.
      if (width < 1) width = screen_w - 420;
      // Both sides must be settled before the offsets below, which subtract them from the screen
      // size.
      if (height < 1) height = screen_w - 420;
      // Offsets from the right and bottom edges; the text may hold any
      // number, so the sum is taken in 64 bits and held to the int range.
      if (x < 0) x = from_far_edge(x, screen_w, width);
      if (y < 0) y = from_far_edge(y, screen_h, height);
      // The initialiser follows the field order of window_geometry: position first, then size,
      // then ok.
      g = {x, y, width, height, true};
      break;
    case 2:
      g = {0, 0, screen_w, screen_h, true};
      break;
    default:
      // All the numbers are still zero here, so the caller has to test ok before using them.
      g.ok = false;
      return g;
  }
  g.ok = true;
  // X sizes and positions are 16-bit.
  auto clamp = [](int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; };
  // The lower bound is 1 because X refuses a window with a side of zero.
  g.width = clamp(g.width, 1, 32767);
  g.height = clamp(g.height, 1, 32767);
  g.x = clamp(g.x, -32768, 32767);
  g.y = clamp(g.y, -32768, 32767);
  return g;
}

void usage(FILE* out) {
  // The text is split in two so that the -log defaults can be printed between the halves. The
  // lines go through fputs, so a percent sign in them would need no doubling.
  static const char* const lines[] = {
      "Usage:\n",
      "   talvor file.tlg [options]\n",
      "Options:\n",
      "   -alpha\n",
      "      Use alpha blending instead of screen door transparency.\n",
      "   -barbs\n",
      "      Display wind barbs rather than vectors.\n",
      "   -box alon alat ahgt\n",
      "      Set aspect ratio of the 3-D box (longitude:latitude:height).\n",
      "      Example:  talvor LAMPS.tlg -box 4 2 1\n",
      "   -date\n",
      "      Display date as dd month yy rather than yyddd on clock.\n",
      "   -font fontname\n",
      "      Set the X font used in the viewing window.  Use xlsfonts(1)\n",
      "      to list your system's fonts.\n",
      "      Example:  talvor LAMPS.tlg -font fixed\n",
      "   -full\n",
      "      Full-screen window; make the 3-D window as large as possible.\n",
      "   -funcpath pathname\n",
      "      Specify directory to search for user Fortran functions.\n",
      "      Example:  talvor LAMPS.tlg -funcpath /usr/local/talvor/userfuncs\n",
      "   -geometry WIDTHxHEIGHT+X+Y  (or WIDTHxHEIGHT or +X+Y)\n",
      "      Specify the geometry of the 3-D window\n",
      "   -hirestopo\n",
      "      Display high resolution topography.  Recommended only for\n",
      "      fast graphics systems.\n",
      "   -legend position size\n",
      "      Set color legend position (1=BOT,2=TOP,3=LFT,4=RT) and size.\n",
      "   -log [log_scale] [log_exponent]\n",
      "      Specify a logrithmic vertical scale.\n",
  };
  // The 32 here repeats the start value of mbs in the options record; change both together.
  fprintf(out, "Talvor version 4.2  (MBS=%d)\n", 32);
  for (const char* l : lines) fputs(l, out);
  // These two numbers repeat log_scale and log_exponent of the options record and must be kept
  // equal to them. They print with six decimals, as 1012.500000 and -7.200000.
  fprintf(out, "      Default log_scale = %f\n", 1012.5);
  fprintf(out, "      Default log_exponent = %f\n", -7.2);
  static const char* const rest[] = {
      "   -map mapfile\n",
      "      Use a different map outline file instead of WORLDMAP\n",
      "      Example:  talvor LAMPS.tlg -map OUTLUSAM\n",
      "   -mbs n\n",
      "      Limit the memory used by talvor to 'n' megabytes.  When\n",
      "      the limit is exceeded, the least-recently-viewed graphics\n",
      "      are deallocated.\n",
      "   -path pathname\n",
      "      Specify directory to search for map and topograpy files.\n",
      "      Example:  talvor LAMPS.tlg -path /usr/local/talvor/data\n",
      "   -projection p\n",
      "      Set the map projection.  Default is obtained from the datafile.\n",
      "      p may be one of:\n",
      "          generic     - rectilinear grid in generic units\n",
      "          linear      - rectilinear lat/lon grid (cylindrical equidistant)\n",
      "          lambert     - Lambert Conformal or Polar Stereographic\n",
      "          stereo      - Azimuthal Stereographic\n",
      "          rotated     - rotated rectilinear lat/lon grid\n",
      "          cylindrical - rectilinear lat/lon grid drawn as a cylinder\n",
      "          spherical   - rectilinear lat/lon grid drawn as a sphere\n",
      "      Only the first 3 characters of p are needed.\n",
      "      You will be prompted for additional parameters.\n",
      "      Example:  talvor LAMPS.tlg -projection spherical\n",
      "   -quickstart\n",
      "      Don't load any data when starting up talvor, even if the whole\n",
      "      file will fit into memory.  Useful when reading files by\n",
      "      NFS.\n",
      "   -rate ms\n",
      "      Set the animation rate.  ms is the miniumum time delay in\n",
      "      milli-seconds between frames.  Default is 100.\n",
      "   -script filename\n",
      "      Execute a Tcl script for controlling Talvor.\n",
      "   -sequence filename\n",
      "      Specify a sequence of images to texture map over the topography.\n",
      "   -texture image.rgb\n",
      "      Specify an image to texture map over the topography.\n",
      "   -topo topfile\n",
      "      Use a different topography file instead of EARTH.TOPO.\n",
      "      Example:  talvor LAMPS.tlg -topo MARS.TOPO\n",
      "   -trajvars uvar vvar [wvar]\n",
      "      Specify which variables to use for tracing trajectories\n",
      "      Example:  talvor LAMPS.tlg -trajvars UT VT WT\n",
      "   -vertical v\n",
      "      Define the vertical coordinate system.  Default is from datafile.\n",
      "      v may be one of:\n",
      "          generic    - equally spaced levels in generic units\n",
      "          equal      - equally spaced levels in km\n",
      "          unequal    - unequally spaced levels in km\n",
      "      Only the first 3 characters of v are needed.\n",
      "      You will be prompted for additional parameters.\n",
      "      Example:  talvor LAMPS.tlg -vertical equal\n",
      "   -verylarge flag (0 or 1)\n",
      "      Force VeryLarge flag to be set or cleared.  This controls\n",
      "      whether graphics generation is sync'd with rendering.\n",
      "      Default is calculated from ratio of file and memory sizes.\n",
      "   -wdpy xdisplay\n",
      "      Make widgets appear on a different display.  Useful in\n",
      "      combination with -full for making slides and videos.\n",
      "      Example:  talvor LAMPS.tlg -full -wdpy otherhost:0\n",
      "   -wide w\n",
      "      Set width of line segments in pixels (default is 1.0).\n",
      "   -wind2 uvar vvar [wvar]\n",
      "      Specify which variables to use when computing the HWIND-2\n",
      "      and VWIND-2 wind vector graphics.\n",
      "Keyboard functions (when pointing in 3-D window):\n",
      "   F1 - Raise/lower control panel window.\n",
      "   F2 - Toggle display of system info.\n",
      "   P  - Print window image to PostScript printer.\n",
      "   F  - Faster animation.\n",
      "   S  - Slower animation.\n",
  };
  for (const char* l : rest) fputs(l, out);
}

}  // namespace talvor::app
