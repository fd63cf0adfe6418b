// The arithmetic behind the window interface's widgets, apart from any
// display: the rows of the projection and vertical-system windows, the
// level rows' scrolling, the levels filled in when an equally spaced system
// becomes an unequally spaced one, the remembered arguments of each
// projection kind, the size estimate and the lines of the select windows.
#pragma once

#include <string>
#include <vector>

#include "import/importer.h"

namespace talvor::importer::gui {

inline constexpr int PROJ_ROWS = 7;  // argument rows of the projection window
inline constexpr int VERT_ROWS = 4;  // level rows of the vertical-system window

// The labels of the projection window's rows for a kind (0..4); none for
// any other kind.
std::vector<std::string> projection_labels(int kind);

// The vertical-system window's rows for a kind: two for the equally spaced
// kinds (bottom and increment), four level rows for the unequally spaced
// ones, none for any other. Level rows start at level offset + 1 and are
// labelled as heights (kind 2) or pressures (kind 3).
std::vector<std::string> vertical_labels(int kind, int offset);
// What a vertical row shows for a stored argument, and what it stores for a
// typed value: kind 3 shows pressures (mb) of the heights (km) it keeps.
float vertical_shown(int kind, float stored);
float vertical_stored(int kind, float shown);
// The scrollbar over the level rows: its knob size for a level count, and
// the first level shown (from 0) at a position 0..100.
float vertical_knob(int levels);
int vertical_offset(float position, int levels);

// A field's value after the user entered text: the value it held when the
// text is what it showed of it ("%g"), so a field only looked at keeps
// every digit; else the text read as a real (0 when it is not a number).
float typed_value(const char* text, float current);
// What a vertical row stores after the user entered text in it: as
// typed_value, on the stored value, so a pressure row only looked at keeps
// its height (a height shown as a pressure does not come back exactly).
float vertical_entered(int kind, const char* text, float stored);

// Choosing vertical kind k with the levels field at `levels`: when an
// equally spaced system (bottom b, increment c) becomes an unequally spaced
// one whose third height is still 0, its heights become b + c x i for the
// levels i from 1 on. Then k is the output's kind.
void change_vertical_kind(tlgstruct* out, int k, int levels);

// The seven arguments each projection kind last had, and whether it has had
// any.
struct projection_memory {
  float save[5][PROJ_ROWS] = {};
  int init_flag[5] = {};
};
// Choosing projection kind k: the current kind's arguments are remembered,
// and kind k gets back the ones it had (0 for a kind never shown).
void change_projection_kind(projection_memory* memory, tlgstruct* out, int k);

// Bytes of the output: selected steps x selected variables x rows x columns
// x levels + 50000, in double (no product can overflow); its label text.
double estimate_file_size(const grid_db* db, int rows, int columns, int levels);
std::string size_text(double bytes);

// The lines of the time-step and variable windows.
std::vector<std::string> time_lines(const grid_db* db);
std::vector<std::string> variable_lines(const grid_db* db);

// Bytes per stored value for a row of the options' radio group.
int bytes_for_row(int row);

}  // namespace talvor::importer::gui
