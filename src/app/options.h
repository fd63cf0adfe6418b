// The talvor command line: the settings it gathers, their start values, the
// parser and the usage text. Pure: no display and no engine is touched, so
// every option can be checked as a table.
#pragma once

#include <cstdio>
#include <string>

namespace talvor::app {

// Width limits of the fixed-size names (longer text is cut to fit).
inline constexpr int MAP_NAME_MAX = 99;
inline constexpr int WIND_NAME_MAX = 19;
inline constexpr int FUNC_PATH_MAX = 999;

struct options {
  std::string data_file;        // the last argument that is not an option
  int first_area = 0;           // 0: not given
  int alpha = 0;
  int barbs = 0;
  float box[3] = {0.0f, 0.0f, 0.0f};
  std::string font;             // empty: not given
  int geometry_mode = 0;        // 0 default, 1 given, 2 full screen
  int win_x = -1, win_y = -1, win_width = -1, win_height = -1;
  std::string funcpath;
  int hirestopo = 0;
  int julian = 1;
  std::string map;              // empty: the default map
  int mbs = 32;
  bool mbs_given = false;       // -mbs was on the command line
  int legend_position = 29;     // TALVOR_BOTTOM
  int legend_size = 128;
  std::string path;
  int projection = -1;          // -1: the file's
  int preload = 1;
  int delay = 100;              // frame delay in milliseconds
  std::string script;
  std::string sequence;
  std::string texture;
  std::string topo = "EARTH.TOPO";
  std::string traj[3] = {"U", "V", "W"};
  int vertical = -1;            // -1: the file's
  int log = 0;
  float log_scale = 1012.5f, log_exponent = -7.2f;
  int verylarge = -1;           // -1: computed
  std::string wdpy;             // empty: the 3-D window's display
  float linewidth = 1.0f;
  std::string wind2[3] = {"U", "V", "W"};
};

// Reads the arguments after the program name (argv[1] .. argv[argc-1]) into
// opts, printing the messages of unknown options and bad names to out. Never
// exits; the caller decides what a missing data file means.
void parse_options(int argc, const char* const* argv, options* opts, FILE* out = stdout);

// The -geometry text: WIDTHxHEIGHT followed by two signed numbers X Y
// (640x480+10+20), WIDTHxHEIGHT alone, or the two signed numbers alone.
// Writes only the values the form holds; false when no form fits.
bool parse_geometry(const char* spec, int* width, int* height, int* x, int* y);

// Where the 3-D window goes on a screen of screen_w x screen_h pixels, for
// geometry mode 0 (default), 1 (given; -1 for a value not given) or 2 (full
// screen). ok is false for any other mode.
struct window_geometry {
  int x, y, width, height;
  bool ok;
};
window_geometry compute_geometry(int mode, int x, int y, int width, int height, int screen_w,
                                 int screen_h);

// The usage text.
void usage(FILE* out = stdout);

// The leading-number rules of the command line and the terminal prompts: a
// decimal number at the start of the text (after blanks), 0 when there is
// none. Integers saturate at the int range.
int leading_int(const char* text);
float leading_float(const char* text);

}  // namespace talvor::app
