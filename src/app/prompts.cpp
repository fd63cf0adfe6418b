// Terminal prompts for projection and vertical-system parameters.
#include <cstdio>
#include <cstring>

#include "api/colors.h"
#include "api/graphics_api.h"
#include "api/vars.h"
#include "api/window_api.h"
#include "api/talvor.h"
#include "app/app.h"

namespace talvor::app {

// Reads one answer line into *f. End of input, a read error or an empty line leaves *f as it was,
// which is how pressing Return accepts the default shown in the prompt.
void input_float(float* f, FILE* in) {
  char line[1000];
  // The prompts end without a newline, so buffered output must be pushed out before the read
  // blocks.
  fflush(stdout);
  if (!fgets(line, sizeof line, in)) return;
  // A longer line is read to its end so that it answers one prompt only.
  if (!std::strchr(line, '\n')) {
    // An int, not a char, so that EOF stays distinct from every byte value. For a 1200-character
    // line, fgets takes the first 999 and this loop discards the rest, newline included.
    int c;
    while ((c = fgetc(in)) != EOF && c != '\n') {
    }
  }
  if (line[0] == '\n' || line[0] == '\0') return;
  *f = leading_float(line);
}

namespace {

// The prompt is itself the printf format, so it must hold exactly one conversion for a double,
// such as %g, and no other percent sign unless doubled.
void ask(const char* prompt, float* value) {
  printf(prompt, static_cast<double>(*value));
  input_float(value);
}

}  // namespace

void prompt_for_projection_args(int slot, int projection, float args[100]) {
  int file_projection = 0;
  // Loads the file's own parameters first, so they become the defaults offered below; the args of
  // a projection not handled by the switch stay as loaded.
  talvor_get_projection(slot, &file_projection, args);
  printf("Enter projection parameters, press Return for (default)\n");
  int nr = 0, nc = 0;
  talvor_get_size(slot, &nr, &nc, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  // The file's numbers are replaced only when Lambert or stereographic is requested and the file
  // uses something else, since they would then be parameters of a different projection.
  if (projection == PROJ_LAMBERT && file_projection != PROJ_LAMBERT) {
    // Same order as the prompts of the Lambert case. The column is halved in integers: with nr =
    // 30 and nc = 45 the defaults are 70, 20, -30, 22, 90 and 100.
    const float d[6] = {70.0f, 20.0f, static_cast<float>(-nr), static_cast<float>(nc / 2), 90.0f, 100.0f};
    for (int i = 0; i < 6; i++) args[i] = d[i];
  } else if (projection == PROJ_STEREO && file_projection != PROJ_STEREO) {
    // Halved in floating point, unlike the Lambert column, so the center may fall between grid
    // lines: nr = 30 and nc = 45 give row 15 and column 22.5.
    const float d[5] = {90.0f, 0.0f, nr / 2.0f, nc / 2.0f, 500.0f};
    for (int i = 0; i < 5; i++) args[i] = d[i];
  }
  // Declared ahead of the switch because the linear, cylindrical and spherical cases share these
  // four prompts; entry i must describe args[i].
  static const char* const linear[4] = {
      "   North Bound Latitude (degrees) (%g): ", "   West Bound Longitude (degrees) (%g): ",
      "   Row Increment (degrees) (%g): ", "   Column Increment (degrees) (%g): "};
  switch (projection) {
    case PROJ_GENERIC: {
      printf("Generic projection (no units):\n");
      static const char* const p[4] = {"   North Bound (%g): ", "   West Bound (%g): ",
                                       "   Row Increment (%g): ", "   Column Increment (%g): "};
      for (int i = 0; i < 4; i++) ask(p[i], &args[i]);
      break;
    }
    case PROJ_LINEAR:
      printf("Cylindrical Equidistant projection:\n");
      for (int i = 0; i < 4; i++) ask(linear[i], &args[i]);
      break;
    case PROJ_LAMBERT: {
      printf("Lambert Conformal projection:\n");
      static const char* const p[6] = {
          "   Standard Latitude 1 (degrees) (%g): ", "   Standard Latitude 2 (degrees) (%g): ",
          "   North/South Pole row (%g): ",           "   North/South Pole column (%g): ",
          "   Central longitude (degrees) (%g): ",   "   Column increment (km) (%g): "};
      for (int i = 0; i < 6; i++) ask(p[i], &args[i]);
      break;
    }
    case PROJ_STEREO: {
      printf("Stereographic:\n");
      static const char* const p[5] = {
          "  Center Latitude (degrees) (%g): ", "  Center Longitude (degrees) (%g): ",
          "  Center Row (%g): ", "  Center Column (%g): ", "  Column spacing (km) (%g): "};
      for (int i = 0; i < 5; i++) ask(p[i], &args[i]);
      break;
    }
    case PROJ_ROTATED: {
      printf("Rotated Equidistant projection:\n");
      static const char* const p[7] = {
          "  Latitude on rotated globe of grid row 0 (degrees) (%g): ",
          "  Longitude on rotated globe of grid column 0 (degrees) (%g): ",
          "   Row Increment on rotated globe (degrees) (%g): ",
          "   Column Increment on rotated globe (degrees) (%g): ",
          "  Earth Latitude of (0, 0) on rotated globe (degrees) (%g): ",
          "  Earth Longitude of (0, 0) on rotated globe (degrees) (%g): ",
          "   Clockwise rotation of rotated globe (degrees) (%g): "};
      for (int i = 0; i < 7; i++) ask(p[i], &args[i]);
      break;
    }
    case PROJ_CYLINDRICAL:
      printf("Cylindrical projection of rectangular grid:\n");
      for (int i = 0; i < 4; i++) ask(linear[i], &args[i]);
      break;
    case PROJ_SPHERICAL:
      printf("Spherical projection of rectangular grid:\n");
      for (int i = 0; i < 4; i++) ask(linear[i], &args[i]);
      break;
    default:
      break;
  }
}

// The current vertical parameters are loaded into args first and serve as defaults. The caller
// must supply all 101 elements, as the unequal-level case can write up to args[100].
void prompt_for_vertical_args(int slot, int vertical, float args[101]) {
  int system = 0, maxnl = 0;
  talvor_get_vertical(slot, &system, args);
  talvor_get_size(slot, nullptr, nullptr, nullptr, nullptr, &maxnl, nullptr, nullptr, nullptr);
  switch (vertical) {
    case VERT_GENERIC:
      printf("Generic linear vertical coordinate system:\n");
      ask("  Bottom Bound (%g): ", &args[0]);
      ask("  Level Increment (%g): ", &args[1]);
      break;
    case VERT_EQUAL_KM:
      printf("Linear, equally spaced levels in km:\n");
      ask("  Bottom Bound (km) (%g): ", &args[0]);
      ask("  Level Increment (km) (%g): ", &args[1]);
      break;
    case VERT_NONEQUAL_KM:
      printf("Linear, non-equally spaced levels in km:\n");
      // Stops at the array's end as well as at the level count: maxnl = 120 asks for levels 0 to
      // 100 only, and maxnl = 0 asks nothing.
      for (int k = 0; k < maxnl && k < 101; k++) {
        // Printed here and not through ask, because this format takes the level number as well as
        // the default.
        printf("  Level %d Height (km) (%g): ", k, static_cast<double>(args[k]));
        input_float(&args[k]);
      }
      break;
    default:
      break;
  }
}

}  // namespace talvor::app
