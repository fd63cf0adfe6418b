// The wind and stream slice buttons of the control panel and the one wind
// window they share, which edits the scale and density of the slice chosen
// last. Wind slices come in sets 0 and 1; the panel offers stream slices of
// set 0 only. The four kinds: horizontal and vertical wind, horizontal and
// vertical stream.
#pragma once

struct gui_context;
struct lui_newbutton;
struct lui_field;

namespace talvor::app {

// The wind window (unmapped) at x, y, 380 x 32.
void make_wind_window(gui_context* gtx, int x, int y);

// Toggle buttons; the button's index is the slice number. Each returns 0.
int hwind_cb(lui_newbutton* button, int state);
int vwind_cb(lui_newbutton* button, int state);
int hstream_cb(lui_newbutton* button, int state);
int vstream_cb(lui_newbutton* button, int state);

// Fill and map the wind window for one slice.
void map_hwind_window(int slot, int n);
void map_vwind_window(int slot, int n);
void map_hstream_window(int slot, int n);
void map_vstream_window(int slot, int n);

// After the context changed behind the panel: the wind window, when it
// serves a slice, filled again for the first kind in use (horizontal wind,
// vertical wind, horizontal stream, vertical stream), and the six buttons
// in their slices' colors and display states.
void refresh_wind_window(gui_context* gtx);
void refresh_wind_buttons(gui_context* gtx);

// The window's fields, each returning 0.
int windscale_cb(lui_field* field, char* text);
int winddensity_cb(lui_field* field, char* text);

}  // namespace talvor::app
