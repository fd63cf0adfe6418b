// The window interface's arithmetic (described in gui_logic.h).
#include "import/gui_logic.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "import/database.h"
#include "import/projlist.h"

namespace talvor::importer::gui {

// Computes what the window interface shows and stores, using only its arguments, so it works
// without a display. The label functions also decide how many rows a kind has, and other code
// takes its row counts from them. Vertical arguments are kept as heights and converted only when
// shown or entered, while changing a kind rewrites the output record's arguments in place.
std::vector<std::string> projection_labels(int kind) {
  switch (kind) {
    case 0: return {"North Bound:", "West Bound:", "Row Increment:", "Column Increment:"};
    case 1: return {"North Bound (deg):", "West Bound (deg):", "Row Increment (deg):", "Column Increment (deg):"};
    case 2:
      return {"Latitude 1:", "Latitude 2:", "Pole Row:", "Pole Column:", "Central Longitude:", "Column Increment (km):"};
    case 3: return {"Central Latitude:", "Central Longitude:", "Central Row:", "Central Column:", "Column Increment (km):"};
    case 4:
      return {"Lat of grid row 0:", "Lon of grid col 0:", "Row increment (deg):", "Col increment (deg):",
              "Lat of (0,0):", "Lon of (0,0):", "Rotation (deg):"};
  }
  return {};
}

std::vector<std::string> vertical_labels(int kind, int offset) {
  switch (kind) {
    case 0: return {"Bottom Bound:", "Level Increment:"};
    case 1: return {"Bottom Bound (km):", "Level Increment (km):"};
    case 2:
    case 3: {
      std::vector<std::string> rows;
      for (int i = 0; i < VERT_ROWS; i++)
        rows.push_back(bounded_format(kind == 2 ? "Level %d Height (km):" : "Level %d Pressure (mb):", offset + i + 1));
      return rows;
    }
  }
  return {};
}

float vertical_shown(int kind, float stored) { return kind == 3 ? height_to_pressure(stored) : stored; }

float vertical_stored(int kind, float shown) { return kind == 3 ? pressure_to_height(shown) : shown; }

// The knob is the share of levels visible, in percent: 20 levels give 400 / 20 = 20.
float vertical_knob(int levels) { return levels > VERT_ROWS ? static_cast<float>(400 / levels) : 100.0f; }

int vertical_offset(float position, int levels) {
  const int n = std::min(levels, MAXVERTARGS);
  if (n <= VERT_ROWS) return 0;
  const float p = std::clamp(position, 0.0f, 100.0f);
  // The position is scaled to the levels that do not fit: with 24 levels, position 50 gives 10 and
  // position 100 gives 20, showing levels 21 to 24.
  return std::clamp(static_cast<int>(p / 100.0f * static_cast<float>(n - VERT_ROWS)), 0, n - VERT_ROWS);
}

float typed_value(const char* text, float current) {
  char shown[64];
  std::snprintf(shown, sizeof shown, "%g", static_cast<double>(current));
  // "%g" keeps six digits, so an untouched 12.3456789 appears as 12.3457 and would lose precision
  // if read back.
  if (std::strcmp(text, shown) == 0) return current;
  return static_cast<float>(std::atof(text));
}

float vertical_entered(int kind, const char* text, float stored) {
  const float shown = vertical_shown(kind, stored);
  const float typed = typed_value(text, shown);
  // Untouched text returns exactly shown, so the equality test is reliable and avoids a round trip
  // through pressure.
  return typed == shown ? stored : vertical_stored(kind, typed);
}

void change_vertical_kind(tlgstruct* out, int k, int levels) {
  const bool unequal = k == 2 || k == 3;
  const bool was_unequal = out->VerticalSystem == 2 || out->VerticalSystem == 3;
  // A nonzero third height counts as levels already entered, which are kept.
  if (unequal && !was_unequal && out->VertArgs[2] == 0.0f) {
    // The bottom and the increment of the equally spaced system give every
    // level's height; the increment itself is not a height.
    const float bottom = out->VertArgs[0], increment = out->VertArgs[1];
    // Bottom 1 and increment 0.5 with four levels give 1, 1.5, 2 and 2.5. Both were copied first
    // because i = 1 overwrites the increment.
    for (int i = 1; i < std::min(levels, MAXVERTARGS); i++) out->VertArgs[i] = bottom + increment * static_cast<float>(i);
  }
  out->VerticalSystem = k;
}

void change_projection_kind(projection_memory* memory, tlgstruct* out, int k) {
  const int current = out->Projection;
  if (current >= 0 && current <= 4) {
    const int n = static_cast<int>(projection_labels(current).size());
    // Slots the kind does not use are saved as 0, so leftovers from another kind never come back.
    for (int i = 0; i < PROJ_ROWS; i++) memory->save[current][i] = i < n ? out->ProjArgs[i] : 0.0f;
    memory->init_flag[current] = 1;
  }
  out->Projection = k;
  // An unknown kind leaves the arguments alone and must not index the memory.
  if (k < 0 || k > 4) return;
  for (int i = 0; i < PROJ_ROWS; i++) out->ProjArgs[i] = memory->init_flag[k] ? memory->save[k][i] : 0.0f;
}

double estimate_file_size(const grid_db* db, int rows, int columns, int levels) {
  int times = 0, vars = 0;
  for (int t = 0; t < db->NumTimes; t++) times += db->TimeSelected[t] ? 1 : 0;
  for (int v = 0; v < db->NumVars; v++) vars += db->VarSelected[v] ? 1 : 0;
  // The cast comes first, so every product is in double. Two steps, three variables and 50 x 40 x
  // 10 points give 170000.
  return static_cast<double>(times) * vars * rows * columns * levels + 50000.0;
}

std::string size_text(double bytes) { return bounded_format("Approx. size: %.2f MB", bytes / 1000000.0); }

std::vector<std::string> time_lines(const grid_db* db) {
  std::vector<std::string> lines;
  for (int t = 0; t < db->NumTimes; t++)
    lines.push_back(bounded_format("%3d %05d %06d", t + 1, db->DateStamp[t], db->TimeStamp[t]));
  return lines;
}

std::vector<std::string> variable_lines(const grid_db* db) {
  std::vector<std::string> lines;
  for (int v = 0; v < db->NumVars; v++)
    lines.push_back(db->Units[v].empty() ? bounded_format("%s", db->VarName[v].c_str())
                                         : bounded_format("%s (%s)", db->VarName[v].c_str(), db->Units[v].c_str()));
  return lines;
}

// Row 0 and any unexpected row mean 1 byte.
int bytes_for_row(int row) { return row == 1 ? 2 : (row == 2 ? 4 : 1); }

}  // namespace talvor::importer::gui
