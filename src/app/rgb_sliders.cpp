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
#include "app/color_window_parts.h"
#include "app/gui.h"
#include "app/matrix.h"
#include "app/panel_display.h"
#include "lui5/lui.h"
#include "render/gl_window.h"

namespace talvor::app {

namespace {

edited_graphic current;
// Window heights that end below the Blue and below the Opacity slider.
int rgb_bottom = 0, rgba_bottom = 0;

enum component { RED, GREEN, BLUE, ALPHA };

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
  const int n = current.number;
  switch (current.graphic) {
    case TALVOR_HWIND:
    case TALVOR_VWIND:
    case TALVOR_HSTREAM:
    case TALVOR_VSTREAM: {
      if (n < 0 || n > 1) return;
      lui_newbutton* const* pair = current.graphic == TALVOR_HWIND   ? gtx->HWindButton
                                   : current.graphic == TALVOR_VWIND ? gtx->VWindButton
                                   : current.graphic == TALVOR_HSTREAM ? gtx->HStreamButton
                                                                       : gtx->VStreamButton;
      if (pair[n]) LUI_ButtonColor(pair[n], r, g, b);
      break;
    }
    case TALVOR_HSLICE:
    case TALVOR_VSLICE:
    case TALVOR_CHSLICE:
    case TALVOR_CVSLICE:
      if (gtx->ButtonMatrix) LUI_ButtonMatrixSetColor(gtx->ButtonMatrix, n, current.graphic, r, g, b);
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
void set_component(int c, float v) {
  gui_context* gtx = get_gui_gtx(current.ctx);
  float rgba[4];
  if (!gtx || !current.open() ||
      !set_color_component(current.ctx, current.graphic, current.number, c, v, rgba))
    return;
  if (c == ALPHA && (current.graphic == TALVOR_CHSLICE || current.graphic == TALVOR_CVSLICE))
    set_slice_alpha(current.ctx, current.graphic, current.number, static_cast<int>(v * 255));
  talvor_signal_redraw(current.ctx, 1);
  if (c != ALPHA) update_button_color(gtx, rgba[0], rgba[1], rgba[2]);
}

}  // namespace

void make_rgb_sliders(gui_context* gtx) {
  if (!gtx) return;
  const Window w = LUI_CreateWindowAt(LUI_RootWindow, 10, 800, 380, 144);
  set_mwm_border(GuiDpy, w, 10);  // border and title
  gtx->RGBWindow = w;
  gtx->RGBLabel = make_title_row(w, 311, &current);
  make_color_sliders<set_component>(w, LUI_LEFT, LUI_NEXT_Y, 374, 0.5f, gtx->RGBSliders, &rgb_bottom,
                                    &rgba_bottom);
}

void show_rgb_sliders(gui_context* gtx, int graphic, int n) {
  if (!gtx || !gtx->RGBWindow) return;
  const int slot = gtx->ContextIndex;
  if (current.is(slot, graphic, n)) {
    hide_rgb_sliders(gtx);  // a second right click on the same button
    return;
  }
  char title[160];
  if (!make_title(slot, graphic, n, title, sizeof title)) return;
  if (current.open()) XUnmapWindow(GuiDpy, gtx->RGBWindow);
  if (!show_color(slot, graphic, n, gtx->RGBSliders)) return;
  current.set(slot, graphic, n);
  if (gtx->RGBLabel) LUI_NewLabelChangeText(gtx->RGBLabel, title);
  const bool ticks = graphic == TALVOR_CHSLICE || graphic == TALVOR_CVSLICE;
  LUI_ResizeWindow(gtx->RGBWindow, 380, ticks ? rgba_bottom : rgb_bottom);
  XMapRaised(GuiDpy, gtx->RGBWindow);
}

void hide_rgb_sliders(gui_context* gtx) {
  current.clear();
  if (gtx && gtx->RGBWindow) XUnmapWindow(GuiDpy, gtx->RGBWindow);
}

void refresh_rgb_sliders(gui_context* gtx) {
  if (!gtx || !current.open()) return;
  const int graphic = current.graphic, n = current.number;
  hide_rgb_sliders(gtx);
  show_rgb_sliders(gtx, graphic, n);
}

edited_graphic rgb_sliders_shown() { return current; }

}  // namespace talvor::app
