// tlgedit: interactive editor of a grid file's header.
//
// The file is opened for update and its header record edited through nested
// numbered menus on standard input: variable names, units, time stamps, the
// projection, the vertical coordinate system and the variables' low levels.
// The grids are never touched. Saving closes the file, which rewrites the
// header from the record after the library's header check; a header that
// fails the check is not written, the file keeps its old header and the
// program says so and ends with status 1.
//
// Every answer is one input line. At a menu prompt a line beginning with 'q'
// leaves the menu, and so does the end of the input; every submenu is shown
// again after each change until it is left. Numbers follow the leading-number
// rule: text that does not begin with a number reads as 0.

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tlg/tlg.h"

namespace {

constexpr const char* kPrompt = "Enter number to change or <q> to quit: ";
constexpr size_t kLineBuffer = 1000;

// One line of standard input without its newline; false at the end of the
// input. A line longer than the buffer keeps its first 999 characters and the
// rest of it is skipped.
bool get_line(std::string& out) {
  char buf[kLineBuffer];
  if (!fgets(buf, sizeof buf, stdin)) return false;
  size_t len = strlen(buf);
  if (len > 0 && buf[len - 1] == '\n') {
    buf[--len] = '\0';
  } else {
    int c;
    while ((c = getchar()) != EOF && c != '\n') {
    }
  }
  out.assign(buf, len);
  return true;
}

// The answer to a menu prompt: false when it leaves the menu ('q' or the end
// of the input).
bool get_choice(std::string& out) {
  if (!get_line(out)) return false;
  return out.empty() || out[0] != 'q';
}

// Leading-number rule for integers: optional blanks and sign, then digits;
// anything else reads as 0. Values beyond the int range are clamped.
int to_int(const std::string& s) {
  long v = strtol(s.c_str(), nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// The same for decimal numbers; words such as "nan" or "inf" and values
// beyond the float range read as 0, so they never reach the header.
float to_float(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && isspace(static_cast<unsigned char>(s[i]))) i++;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) i++;
  const bool digit = i < s.size() && isdigit(static_cast<unsigned char>(s[i]));
  const bool point = i + 1 < s.size() && s[i] == '.' && isdigit(static_cast<unsigned char>(s[i + 1]));
  if (!digit && !point) return 0.0f;
  const float v = static_cast<float>(strtod(s.c_str(), nullptr));
  return std::isfinite(v) ? v : 0.0f;
}

void set_text(char* dst, size_t size, const std::string& src) {
  memset(dst, 0, size);
  memcpy(dst, src.data(), src.size() < size - 1 ? src.size() : size - 1);
}

// Levels of the common scale: the largest LowLev + Nl over the variables.
int common_levels(const tlgstruct* s) {
  int L = 0;
  for (int v = 0; v < s->NumVars && v < MAXVARS; v++)
    if (s->LowLev[v] + s->Nl[v] > L) L = s->LowLev[v] + s->Nl[v];
  return L > MAXVERTARGS ? MAXVERTARGS : L;
}

// Height stored for a typed pressure, by the rule the create interface uses:
// pressures of 1.0e-6 mb or less are stored as height 0.
float pressure_argument(float p) { return p > 1.0e-6f ? pressure_to_height(p) : 0.0f; }

void edit_varnames(tlgstruct* s) {
  std::string line;
  for (;;) {
    printf("\n");
    printf("Variable names\n");
    for (int v = 0; v < s->NumVars; v++) printf("  %2d:  '%s'\n", v + 1, s->VarName[v]);
    printf("%s", kPrompt);
    if (!get_choice(line)) return;
    const int n = to_int(line);
    if (n < 1 || n > s->NumVars) continue;
    printf("Enter new name for %s: ", s->VarName[n - 1]);
    if (!get_line(line)) return;
    if (!line.empty()) set_text(s->VarName[n - 1], sizeof s->VarName[0], line);
  }
}

void edit_units(tlgstruct* s) {
  std::string line;
  for (;;) {
    printf("\n");
    printf("       Variable    Units\n");
    for (int v = 0; v < s->NumVars; v++)
      printf("  %2d:  %-10s  %s\n", v + 1, s->VarName[v], s->Units[v]);
    printf("%s", kPrompt);
    if (!get_choice(line)) return;
    const int n = to_int(line);
    if (n < 1 || n > s->NumVars) continue;
    printf("Enter new units for %s: ", s->VarName[n - 1]);
    if (!get_line(line)) return;
    set_text(s->Units[n - 1], sizeof s->Units[0], line);
  }
}

void edit_times(tlgstruct* s) {
  std::string line;
  for (;;) {
    printf("\n");
    printf("Times and dates\n");
    for (int t = 0; t < s->NumTimes; t++)
      printf("  %3d:  %06d  %05d\n", t + 1, s->TimeStamp[t], s->DateStamp[t]);
    printf("%s", kPrompt);
    if (!get_choice(line)) return;
    const int n = to_int(line);
    if (n < 1 || n > s->NumTimes) continue;
    printf("Enter new time: ");
    if (!get_line(line)) return;
    if (!line.empty()) s->TimeStamp[n - 1] = to_int(line);
    printf("Enter new date: ");
    if (!get_line(line)) return;
    if (!line.empty()) s->DateStamp[n - 1] = to_int(line);
  }
}

void print_projection(const tlgstruct* s) {
  const float* a = s->ProjArgs;
  switch (s->Projection) {
    case 0:
      printf("  1. Generic linear projection:\n");
      printf("  2. NorthBound = %g\n", a[0]);
      printf("  3. WestBound = %g\n", a[1]);
      printf("  4. RowInc = %g\n", a[2]);
      printf("  5. ColInc = %g\n", a[3]);
      break;
    case 1:
    case 4:
      printf(s->Projection == 1 ? "  1. Cylindrical Equidistant projection:\n"
                                : "  1. Rotated projection:\n");
      printf("  2. NorthBound = %g degrees\n", a[0]);
      printf("  3. WestBound = %g degrees\n", a[1]);
      printf("  4. RowInc = %g degrees\n", a[2]);
      printf("  5. ColInc = %g degrees\n", a[3]);
      if (s->Projection == 4) {
        printf("  6. Central Latitude = %g\n", a[4]);
        printf("  7. Central Longitude = %g\n", a[5]);
        printf("  8. Rotation = %g\n", a[6]);
      }
      break;
    case 2:
      printf("  1. Lambert Conformal\n");
      printf("  2. First standard latitude = %g degrees\n", a[0]);
      printf("  3. Second standard latitude = %g degrees\n", a[1]);
      printf("  4. Row of north/south pole = %g\n", a[2]);
      printf("  5. Column of north/south pole = %g\n", a[3]);
      printf("  6. Central Longitude = %g\n", a[4]);
      printf("  7. ColInc = %g km\n", a[5]);
      break;
    case 3:
      printf("  1. Polar Stereographic projection\n");
      printf("  2. Central Latitude = %g\n", a[0]);
      printf("  3. Central Longitude = %g\n", a[1]);
      printf("  4. Central Row = %g\n", a[2]);
      printf("  5. Central Col = %g\n", a[3]);
      printf("  6. ColInc = %g km\n", a[4]);
      break;
  }
}

void edit_projection(tlgstruct* s) {
  std::string line;
  for (;;) {
    printf("\n");
    printf("Current projection:\n");
    if (s->Projection < 0 || s->Projection > 4) {
      printf("  Bad projection number: %d\n", s->Projection);
      return;
    }
    print_projection(s);
    printf("%s", kPrompt);
    if (!get_choice(line)) return;
    const int n = to_int(line);
    if (n <= 0) continue;
    if (n == 1) {
      printf("\n");
      printf("Projections\n");
      printf("  1. Generic linear\n");
      printf("  2. Cylindrical equidistant\n");
      printf("  3. Lambert Conformal\n");
      printf("  4. Polar Sterographic\n");
      printf("  5. Rotated\n");
      printf("Enter selection or <q> to quit: ");
      if (!get_choice(line)) return;  // leaves the projection menu altogether
      const int sel = to_int(line);
      if (sel >= 1 && sel <= 5) s->Projection = sel - 1;
    } else if (n <= MAXPROJARGS + 1) {
      printf("New value: ");
      if (!get_line(line)) return;
      s->ProjArgs[n - 2] = to_float(line);
    }
  }
}

void edit_vertsys(tlgstruct* s) {
  std::string line;
  for (;;) {
    const int L = common_levels(s);
    printf("\n");
    printf("Current vertical coordinate system:\n");
    switch (s->VerticalSystem) {
      case 0:
        printf("  0. Generic linear, equally spaced\n");
        printf("  1. Bottom Bound = %g\n", s->VertArgs[0]);
        printf("  2. Level Increment = %g\n", s->VertArgs[1]);
        break;
      case 1:
        printf("  0. Linear, equally spaced km\n");
        printf("  1. Bottom Bound = %g km\n", s->VertArgs[0]);
        printf("  2. Level Increment = %g km\n", s->VertArgs[1]);
        break;
      case 2:
        printf("  0. Linear, unequally spaced km\n");
        for (int k = 0; k < L; k++) printf("%3d. %.4f\n", k + 1, s->VertArgs[k]);
        break;
      case 3:
        printf("  0. Pressure, unequally spaced mb\n");
        for (int k = 0; k < L; k++) printf("%3d. %.4f\n", k + 1, height_to_pressure(s->VertArgs[k]));
        break;
      default:
        printf("  Error, undefined vert. coord. system: %d\n", s->VerticalSystem);
        return;
    }
    printf("Enter number of item to change or <q> to quit: ");
    if (!get_choice(line)) return;
    const int n = to_int(line);
    if (n >= 1 && n <= MAXVERTARGS) {
      printf("New value: ");
      if (!get_line(line)) return;
      const float x = to_float(line);
      s->VertArgs[n - 1] = s->VerticalSystem == 3 ? pressure_argument(x) : x;
    } else if (n == 0) {
      printf("\n");
      printf("Vertical coordinate systems:\n");
      printf("  1. Generic linear, equally spaced\n");
      printf("  2. Linear, equally spaced km\n");
      printf("  3. Linear, unequally spaced km\n");
      printf("  4. Pressure, unequally spaced mb\n");
      printf("Enter new vertical coord. system: ");
      if (!get_line(line)) return;
      const int c = to_int(line);
      if (c < 1 || c > 4) {
        printf("Only 1, 2, 3, or 4 accepted.\n");
        continue;
      }
      const int old = s->VerticalSystem, now = c - 1;
      if ((old == 0 || old == 1) && (now == 2 || now == 3)) {
        // Spell the equal spacing out level by level.
        const float b = s->VertArgs[0], d = s->VertArgs[1];
        for (int k = 0; k < L; k++) s->VertArgs[k] = b + d * static_cast<float>(k);
      }
      s->VerticalSystem = now;
    }
  }
}

void edit_lowlevs(tlgstruct* s) {
  const int L0 = common_levels(s);
  std::string line;
  for (;;) {
    printf("\n");
    printf("Low levels\n");
    for (int v = 0; v < s->NumVars; v++)
      printf("  %2d (%s): %4d\n", v + 1, s->VarName[v], s->LowLev[v]);
    printf("%s", kPrompt);
    if (!get_choice(line)) break;
    const int n = to_int(line);
    if (n < 1 || n > s->NumVars) continue;
    printf("Enter new low level for %s: ", s->VarName[n - 1]);
    if (!get_line(line)) break;
    const int lev = to_int(line);
    if (lev >= 0 && lev <= MAXLEVELS - s->Nl[n - 1]) s->LowLev[n - 1] = lev;
  }
  const int L = common_levels(s);
  if (L > L0) {
    if ((s->VerticalSystem == 2 || s->VerticalSystem == 3) && L0 >= 1) {
      // Continue the last spacing; a single old level continues in steps of 1 km.
      float* h = s->VertArgs;
      const float step = L0 >= 2 ? h[L0 - 1] - h[L0 - 2] : 1.0f;
      for (int k = L0; k < L; k++) h[k] = h[L0 - 1] + step * static_cast<float>(k - L0 + 1);
    }
    printf("Must edit vertical coordinate system\n");
    printf("  - number of vertical levels increased.\n");
  }
}

void edit(tlgstruct* s) {
  std::string line;
  for (;;) {
    printf("\n");
    printf("Main Menu\n");
    printf("  1. Variable names\n");
    printf("  2. Variable's units\n");
    printf("  3. Times and dates\n");
    printf("  4. Projection\n");
    printf("  5. Vertical coordinate system\n");
    printf("  6. Low levels\n");
    printf("%s", kPrompt);
    if (!get_line(line)) return;
    switch (line.empty() ? '\0' : line[0]) {
      case '1': edit_varnames(s); break;
      case '2': edit_units(s); break;
      case '3': edit_times(s); break;
      case '4': edit_projection(s); break;
      case '5': edit_vertsys(s); break;
      case '6': edit_lowlevs(s); break;
      case 'q': return;
      default: printf("Try again.\n\n"); break;
    }
  }
}

tlgstruct header;  // the record of the file being edited

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc < 2) {
    printf("Usage\n");
    printf("   tlgedit filename.tlg\n");
    return 1;
  }
  if (!tlgUpdateFile(argv[1], &header)) {
    printf("Error:  couldn't open %s for editing\n", argv[1]);
    return 1;
  }
  edit(&header);
  printf("Save changes made (y/n)?");
  std::string line;
  if (get_line(line) && !line.empty() && line[0] == 'y') {
    if (!tlgCloseFile(&header)) {
      printf("Error: changes not saved, %s keeps its previous header\n", argv[1]);
      return 1;
    }
  }
  return 0;
}
