// New variables from the control panel (NEW VAR..): a clone of a
// variable under a new name, the result of an external function program of
// the function folder, or a typed expression, which can also edit an
// existing expression variable. A new variable gets its matrix row, its
// default color tables and its default graphic settings.
#pragma once

#include <string>

struct lui_button;

namespace talvor::app {

// The NEW VAR.. button: at 30 variables the message "Cannot make anymore
// clones.", else the window of choices, built anew. Returns 0.
int newvar_cb(lui_button* button);

// The name of a clone of the variable named source with quotes
// apostrophes: the apostrophes follow as much of the name as fits the
// characters the interface keeps of a name, and at least its first
// character; empty when even that does not fit (no such clone is made).
std::string clone_name(const std::string& source, int quotes);

// The expression window, built once with the panel (unmapped); map puts a
// text into its field first.
void make_expr_window(int slot);
void map_expr_window(int slot, const char* text);
void unmap_expr_window(int slot);

// A new variable made from the panel: its matrix row, color tables and
// default graphic settings.
void add_variable_to_panel(int slot, int var);
// A variable computed again in place: its graphics and settings back to
// their defaults, and the color-table editor shows its new value range.
void update_var(int slot, int var);

}  // namespace talvor::app
