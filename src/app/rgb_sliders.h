// The single-color editor: a small window with a title line and Red,
// Green, Blue and Opacity sliders that set the one color of a contour
// slice, a colored slice's tick marks, a wind or stream slice or the map.
#pragma once

#include "app/color_window_parts.h"

struct gui_context;

namespace talvor::app {

// Builds the panel's editor window (unmapped) at 10, 800.
void make_rgb_sliders(gui_context* gtx);
// Opens the editor for a graphic (TALVOR_HSLICE .. TALVOR_VSTREAM, or
// TALVOR_MAP with number 0; number is the variable or the slice), or closes
// it when it already edits that graphic. Other graphic types are ignored.
void show_rgb_sliders(gui_context* gtx, int graphic, int number);
void hide_rgb_sliders(gui_context* gtx);
// Shows the graphic being edited again with the colors stored now.
void refresh_rgb_sliders(gui_context* gtx);
// The graphic being edited.
edited_graphic rgb_sliders_shown();

}  // namespace talvor::app
