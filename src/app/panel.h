// The control panel of a context: its construction on the panel display,
// the rows of its variable matrix, and the callbacks of its button pad,
// mode choice and window.
#pragma once

union _XEvent;
struct lui_button;

namespace talvor::app {

// Sets up the panel display (the 3-D window's, or the display named by
// wdpy, with a black pad there standing for the 3-D window) and builds the
// panel for a context whose record exists. 1; 0 without a record. Exits
// with status 1 when the named display cannot be opened.
int make_gui(int slot, const char* datafile, const char* wdpy, int volumeflag);
// Builds every window of the panel.
void create_widgets(int slot, int volumeflag, const char* title);
// Appends the matrix row of variable var (after the rows of any variables
// before it that have none) and scrolls it into view; a variable that has
// its row already keeps it.
void add_button_row(int slot, const char* name, int var);
// The rows of every variable made since the matrix was last filled.
void add_new_variable_rows(int slot);

// The panel window's events: a resize gives the variable matrix the new
// height (never below 50 pixels). Returns 0.
int controlpanel_cb(void* window, union _XEvent* event);

// The mouse button (Button1 .. Button3) whose press a pad button's callback
// answers; Button1 when the button acted on anything but a press.
int mouse_button(const lui_button* button);

// Pad buttons (each returns 0).
int anim_cb(lui_button* button);
int step_cb(lui_button* button);
int exit_cb(lui_button* button);
int texture_cb(lui_button* button);
int view_cb(lui_button* button);
int topo_cb(lui_button* button);
int map_cb(lui_button* button);
int box_cb(lui_button* button);
int clock_cb(lui_button* button);
int coord_cb(lui_button* button);
int contnum_cb(lui_button* button);
int animrec_cb(lui_button* button);
int reverse_cb(lui_button* button);
int proj_cb(lui_button* button);
int uvw_cb(lui_button* button);
int legend_cb(lui_button* button);
// A mode not selected yet was pressed; its data is the new mode.
int mode_cb(lui_button* button);

// The six lines of a mode's help text (1 Normal .. 5 Probe; others as Normal).
char** mode_help_text(int mode);

}  // namespace talvor::app
