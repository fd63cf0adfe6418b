// The single-color editor.
//
// One window per panel, opened with the right mouse button on the button
// of a graphic that has one color: a contour slice cell, a colored slice
// cell (its tick marks), a wind or stream button, MAP. The graphic being
// edited (context, graphic type, number) is recorded once for the whole
// program; every slider movement stores the color through the interface at
// once, asks for a redraw and repaints the button that opened the window.
// Only the tick marks of colored slices show the Opacity slider, which
// also gives the slice itself that constant opacity: the window's height
// cuts the fourth slider off for the others.
#include "app/rgb_sliders.h"

#include <X11/Xlib.h>

#include <cstdio>

#include "api/colors.h"
#include "api/redraw.h"
#include "api/vars.h"
#include "app/gui.h"
#include "app/matrix.h"
#include "app/panel_display.h"
#include "lui5/lui.h"
#include "render/gl_window.h"

namespace talvor::app {

namespace {

int current_ctx = -1, current_graphic = -1, current_var = -1;
// Window heights that end below the Blue and below the Opacity slider.
int rgb_bottom = 0, rgba_bottom = 0;

enum component { RED, GREEN, BLUE, ALPHA };

bool editing() { return current_ctx >= 0 && current_graphic >= 0 && current_var >= 0; }

// The title of a graphic's editor; false for a graphic it does not edit.
bool make_title(int slot, int graphic, int n, char* title, size_t size) {
  char name[100] = "";
  const char* format = nullptr;
  bool named = true;  // the variable's name, else the slice number + 1
  switch (graphic) {
    case TALVOR_HSLICE: format = "%s Horizontal Contour Slice color:"; break;
    case TALVOR_VSLICE: format = "%s Vertical Contour Slice color:"; break;
    case TALVOR_CHSLICE: format = "%s Horizontal Color Slice tickmark:"; break;
    case TALVOR_CVSLICE: format = "%s Vertical Color Slice tickmark:"; break;
    case TALVOR_HWIND: format = "Horizontal Wind slice %d color:"; named = false; break;
    case TALVOR_VWIND: format = "Vertical Wind slice %d color:"; named = false; break;
    case TALVOR_HSTREAM:
    case TALVOR_VSTREAM: format = "Stream slice %d color:"; named = false; break;
    case TALVOR_MAP: std::snprintf(title, size, "Map Color:"); return true;
    default: return false;
  }
  if (named) {
    if (talvor_get_var_name(slot, n, name, sizeof name) != TALVOR_OK) return false;
    std::snprintf(title, size, format, name);
  } else {
    std::snprintf(title, size, format, n + 1);
  }
  return true;
}

// Repaints the button that opened the editor in the new color.
void update_button_color(gui_context* gtx, float r, float g, float b) {
  const int n = current_var;
  switch (current_graphic) {
    case TALVOR_HWIND:
    case TALVOR_VWIND:
    case TALVOR_HSTREAM:
    case TALVOR_VSTREAM: {
      if (n < 0 || n > 1) return;
      lui_newbutton* const* pair = current_graphic == TALVOR_HWIND   ? gtx->HWindButton
                                   : current_graphic == TALVOR_VWIND ? gtx->VWindButton
                                   : current_graphic == TALVOR_HSTREAM ? gtx->HStreamButton
                                                                       : gtx->VStreamButton;
      if (pair[n]) LUI_ButtonColor(pair[n], r, g, b);
      break;
    }
    case TALVOR_HSLICE:
    case TALVOR_VSLICE:
    case TALVOR_CHSLICE:
    case TALVOR_CVSLICE:
      if (gtx->ButtonMatrix) LUI_ButtonMatrixSetColor(gtx->ButtonMatrix, n, current_graphic, r, g, b);
      break;
    case TALVOR_MAP:
      if (gtx->MapButton)
        LUI_ButtonSetColor(gtx->MapButton, static_cast<int>(r * 255), static_cast<int>(g * 255),
                           static_cast<int>(b * 255));
      break;
    default:
      break;
  }
}

// A slider moved: one component of the color being edited.
void set_component(component c, float v) {
  gui_context* gtx = get_gui_gtx(current_ctx);
  float rgba[4];
  if (!gtx || !editing() ||
      !set_color_component(current_ctx, current_graphic, current_var, c, v, rgba))
    return;
  if (c == ALPHA && (current_graphic == TALVOR_CHSLICE || current_graphic == TALVOR_CVSLICE))
    set_slice_alpha(current_ctx, current_graphic, current_var, static_cast<int>(v * 255));
  talvor_signal_redraw(current_ctx, 1);
  if (c != ALPHA) update_button_color(gtx, rgba[0], rgba[1], rgba[2]);
}

int red_slider_cb(lui_newslider*, float v) {
  set_component(RED, v);
  return 0;
}
int green_slider_cb(lui_newslider*, float v) {
  set_component(GREEN, v);
  return 0;
}
int blue_slider_cb(lui_newslider*, float v) {
  set_component(BLUE, v);
  return 0;
}
int alpha_slider_cb(lui_newslider*, float v) {
  set_component(ALPHA, v);
  return 0;
}

int close_cb(lui_newbutton*, int) {
  if (gui_context* gtx = get_gui_gtx(current_ctx))
    if (gtx->RGBWindow) XUnmapWindow(GuiDpy, gtx->RGBWindow);
  current_ctx = current_graphic = current_var = -1;
  return 0;
}

}  // namespace

void make_rgb_sliders(gui_context* gtx) {
  if (!gtx) return;
  const Window w = LUI_CreateWindowAt(LUI_RootWindow, 10, 800, 380, 144);
  set_mwm_border(GuiDpy, w, 10);  // border and title
  gtx->RGBWindow = w;
  gtx->RGBLabel = LUI_NewLabelCreate(w, LUI_LEFT, LUI_TOP, 311, 20, "default label");
  if (lui_newbutton* close = LUI_PushButtonCreate(w, LUI_NEXT_X, LUI_SAME_Y, 60, 20, "Close"))
    LUI_ButtonCallback(close, close_cb);
  const slider_callback callbacks[4] = {red_slider_cb, green_slider_cb, blue_slider_cb,
                                       alpha_slider_cb};
  make_color_sliders(w, LUI_LEFT, LUI_NEXT_Y, 374, 0.5f, callbacks, gtx->RGBSliders, &rgb_bottom,
                     &rgba_bottom);
}

void show_rgb_sliders(gui_context* gtx, int graphic, int n) {
  if (!gtx || !gtx->RGBWindow) return;
  const int slot = gtx->ContextIndex;
  if (slot == current_ctx && graphic == current_graphic && n == current_var) {
    hide_rgb_sliders(gtx);  // a second right click on the same button
    return;
  }
  char title[160];
  if (!make_title(slot, graphic, n, title, sizeof title)) return;
  if (editing()) XUnmapWindow(GuiDpy, gtx->RGBWindow);
  if (!show_color(slot, graphic, n, gtx->RGBSliders)) return;
  current_ctx = slot;
  current_graphic = graphic;
  current_var = n;
  if (gtx->RGBLabel) LUI_NewLabelChangeText(gtx->RGBLabel, title);
  const bool ticks = graphic == TALVOR_CHSLICE || graphic == TALVOR_CVSLICE;
  LUI_ResizeWindow(gtx->RGBWindow, 380, ticks ? rgba_bottom : rgb_bottom);
  XMapRaised(GuiDpy, gtx->RGBWindow);
}

void hide_rgb_sliders(gui_context* gtx) {
  current_ctx = current_graphic = current_var = -1;
  if (gtx && gtx->RGBWindow) XUnmapWindow(GuiDpy, gtx->RGBWindow);
}

void refresh_rgb_sliders(gui_context* gtx) {
  if (!gtx || !editing()) return;
  const int graphic = current_graphic, n = current_var;
  hide_rgb_sliders(gtx);
  show_rgb_sliders(gtx, graphic, n);
}

void make_color_sliders(unsigned long window, int x, int y, int width, float value,
                        const slider_callback callbacks[4], lui_newslider* sliders[4],
                        int* after_blue, int* after_alpha) {
  static const char* const labels[4] = {"Red", "Green", "Blue", "Opacity"};
  for (int i = 0; i < 4; i++) {
    lui_newslider* s = LUI_NewSliderCreate(window, x, i == 0 ? y : LUI_NEXT_Y, width);
    sliders[i] = s;
    if (s) {
      LUI_NewSliderChange(s, labels[i], 0, 1, value);
      LUI_NewSliderCallback(s, callbacks[i]);
    }
    if (i == BLUE && after_blue) *after_blue = LUI_LayoutGet(LUI_NEXT_Y);
    if (i == ALPHA && after_alpha) *after_alpha = LUI_LayoutGet(LUI_NEXT_Y);
  }
}

bool set_color_component(int slot, int graphic, int number, int c, float value, float rgba[4]) {
  if (c < RED || c > ALPHA ||
      talvor_get_color(slot, graphic, number, &rgba[0], &rgba[1], &rgba[2], &rgba[3]) != TALVOR_OK)
    return false;
  rgba[c] = value;
  return talvor_set_color(slot, graphic, number, rgba[0], rgba[1], rgba[2], rgba[3]) == TALVOR_OK;
}

bool show_color(int slot, int graphic, int number, lui_newslider* const sliders[4]) {
  float rgba[4];
  if (talvor_get_color(slot, graphic, number, &rgba[0], &rgba[1], &rgba[2], &rgba[3]) != TALVOR_OK)
    return false;
  for (int i = 0; i < 4; i++)
    if (sliders[i]) LUI_NewSliderSetValue(sliders[i], rgba[i]);
  return true;
}

void rgb_sliders_shown(int* ctx, int* graphic, int* number) {
  *ctx = current_ctx;
  *graphic = current_graphic;
  *number = current_var;
}

}  // namespace talvor::app
