// The single-color editor: a small window with a title line and Red,
// Green, Blue and Opacity sliders that set the one color of a contour
// slice, a colored slice's tick marks, a wind or stream slice or the map.
#pragma once

struct gui_context;
struct lui_newslider;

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
// The context, graphic and number being edited; -1 each when closed.
void rgb_sliders_shown(int* ctx, int* graphic, int* number);

// Shared with the color window, which has the same four sliders.
// Red, Green, Blue and Opacity sliders over 0..1 at value, the first at x,
// y of window and each next one below it, all width wide, with their
// callbacks; the layout's next y after the Blue and after the Opacity
// slider go to *after_blue and *after_alpha.
using slider_callback = int (*)(lui_newslider*, float);
void make_color_sliders(unsigned long window, int x, int y, int width, float value,
                        const slider_callback callbacks[4], lui_newslider* sliders[4],
                        int* after_blue, int* after_alpha);
// Replaces one component (0 red .. 3 opacity) of a graphic's color with
// value and stores it; the color stored, in rgba. False when the graphic
// has no color.
bool set_color_component(int slot, int graphic, int number, int component, float value,
                         float rgba[4]);
// Sets the four sliders to a graphic's color, without their callbacks.
// False when the graphic has no color.
bool show_color(int slot, int graphic, int number, lui_newslider* const sliders[4]);

}  // namespace talvor::app
