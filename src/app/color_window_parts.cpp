// The parts of the two color windows (see color_window_parts.h).
#include "app/color_window_parts.h"

#include <X11/Xlib.h>

#include "api/colors.h"
#include "app/panel_display.h"
#include "lui5/lui.h"

namespace talvor::app {

namespace {

// Close: the window goes, and so does the graphic it edited.
int close_cb(lui_newbutton* b, int) {
  if (!b) return 0;
  XUnmapWindow(GuiDpy, b->parent);
  // userdata holds the record given to make_title_row, so that record must live as long as the
  // button. Clearing it makes open() false, which marks the window as closed.
  if (b->userdata) static_cast<edited_graphic*>(b->userdata)->clear();
  return 0;
}

}  // namespace

// The label is made first because the button is placed relative to it. It is returned even when
// the button could not be made.
lui_newlabel* make_title_row(unsigned long window, int label_width, edited_graphic* edited) {
  lui_newlabel* label = LUI_NewLabelCreate(window, LUI_LEFT, LUI_TOP, label_width, 20, "default label");
  if (lui_newbutton* close = LUI_PushButtonCreate(window, LUI_NEXT_X, LUI_SAME_Y, 60, 20, "Close")) {
    close->userdata = edited;
    LUI_ButtonCallback(close, close_cb);
  }
  return label;
}

void make_color_sliders(unsigned long window, int x, int y, int width, float value,
                        const slider_callback callbacks[4], lui_newslider* sliders[4],
                        int* after_blue, int* after_alpha) {
  static const char* const labels[4] = {"Red", "Green", "Blue", "Opacity"};
  for (int i = 0; i < 4; i++) {
    lui_newslider* s = LUI_NewSliderCreate(window, x, i == 0 ? y : LUI_NEXT_Y, width);
    // A slider that could not be made is stored as null, which show_color later skips.
    sliders[i] = s;
    if (s) {
      LUI_NewSliderChange(s, labels[i], 0, 1, value);
      LUI_NewSliderCallback(s, callbacks[i]);
    }
    // The layout position has to be read right here, before the next slider is created and moves
    // it on.
    if (i == 2 && after_blue) *after_blue = LUI_LayoutGet(LUI_NEXT_Y);
    if (i == 3 && after_alpha) *after_alpha = LUI_LayoutGet(LUI_NEXT_Y);
  }
}

// Colors are stored whole, so the present one is read, one entry replaced and all four written
// back. With 1, 0.5, 0, 1 stored, component 1 and value 0.2 store 1, 0.2, 0, 1. A component
// outside 0 to 3 is refused before it can index rgba.
bool set_color_component(int slot, int graphic, int number, int c, float value, float rgba[4]) {
  if (c < 0 || c > 3 ||
      talvor_get_color(slot, graphic, number, &rgba[0], &rgba[1], &rgba[2], &rgba[3]) != TALVOR_OK)
    return false;
  rgba[c] = value;
  return talvor_set_color(slot, graphic, number, rgba[0], rgba[1], rgba[2], rgba[3]) == TALVOR_OK;
}

// The color is read before any slider is touched, so on failure the sliders keep their old
// positions.
bool show_color(int slot, int graphic, int number, lui_newslider* const sliders[4]) {
  float rgba[4];
  if (talvor_get_color(slot, graphic, number, &rgba[0], &rgba[1], &rgba[2], &rgba[3]) != TALVOR_OK)
    return false;
  for (int i = 0; i < 4; i++)
    if (sliders[i]) LUI_NewSliderSetValue(sliders[i], rgba[i]);
  return true;
}

}  // namespace talvor::app
