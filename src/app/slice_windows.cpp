// The windows of the matrix's first three columns: the isosurface level
// window (a slider over the variable's value range and an OK that makes the
// surfaces for every time step) and the horizontal and vertical contour
// interval windows (a field that takes "interval" or "interval (low,high)"
// and recomputes the slices at once). Each serves one variable at a time,
// named by IsoVar, HSliceVar or VSliceVar of the record.
#include <X11/Xlib.h>

#include <cstdio>

#include "api/graphics_api.h"
#include "api/vars.h"
#include "app/field_text.h"
#include "app/gui.h"
#include "app/matrix.h"
#include "app/panel_display.h"
#include "lui5/lui.h"

namespace talvor::app {

namespace {

// The contour parameters of one kind of slice.
struct contour_params {
  float interval = 0, low = 0, high = 0;
  float level = 0;                        // horizontal
  float r0 = 0, c0 = 0, r1 = 0, c1 = 0;  // vertical
};

bool get_contour(int slot, bool horizontal, int var, contour_params* p) {
  if (horizontal)
    return talvor_get_hslice(slot, var, &p->interval, &p->low, &p->high, &p->level) == TALVOR_OK;
  return talvor_get_vslice(slot, var, &p->interval, &p->low, &p->high, &p->r0, &p->c0, &p->r1,
                           &p->c1) == TALVOR_OK;
}

void map_contour_window(int slot, int var, bool horizontal) {
  gui_context* gtx = get_gui_gtx(slot);
  if (!gtx) return;
  lui_newlabel* label = horizontal ? gtx->HSliceLabel : gtx->VSliceLabel;
  lui_field* field = horizontal ? gtx->HSliceField : gtx->VSliceField;
  const unsigned long window = horizontal ? gtx->HSliceWindow : gtx->VSliceWindow;
  float min = 0, max = 0;
  contour_params p;
  char name[100] = "";
  if (!label || !field || !window || talvor_get_var_range(slot, var, &min, &max) != TALVOR_OK ||
      !get_contour(slot, horizontal, var, &p))
    return;
  talvor_get_var_name(slot, var, name, sizeof name);
  char text[200];
  std::snprintf(text, sizeof text, horizontal ? "%8s Hor. Slice Interval:" : "%8s Ver. Slice Interval:",
                name);
  LUI_NewLabelChangeText(label, text);
  if (p.low == min && p.high == max)
    std::snprintf(text, sizeof text, "%g", static_cast<double>(p.interval));
  else
    std::snprintf(text, sizeof text, "%g (%g,%g)", static_cast<double>(p.interval),
                  static_cast<double>(p.low), static_cast<double>(p.high));
  LUI_FieldSetText(field, text);
  XMapRaised(GuiDpy, window);
}

// A contour field's text entered: new parameters, stored and queued for
// every time step unless they are those in force.
void contour_entered(const lui_field* field, bool horizontal) {
  gui_context* gtx = gtx_of(field);
  if (!gtx) return;
  const int slot = gtx->ContextIndex;
  const int var = horizontal ? gtx->HSliceVar : gtx->VSliceVar;
  float min = 0, max = 0;
  contour_params p;
  if (var < 0 || talvor_get_var_range(slot, var, &min, &max) != TALVOR_OK ||
      !get_contour(slot, horizontal, var, &p))
    return;
  const contour_request r = read_contour_text(field->text, p.interval, p.low, p.high, min, max);
  if (r.interval == p.interval && r.low == p.low && r.high == p.high) return;
  if (horizontal) {
    if (talvor_set_hslice(slot, var, r.interval, r.low, r.high, p.level) == TALVOR_OK)
      queue_every_step(slot, talvor_make_hslice, var);
  } else if (talvor_set_vslice(slot, var, r.interval, r.low, r.high, p.r0, p.c0, p.r1, p.c1) ==
             TALVOR_OK) {
    queue_every_step(slot, talvor_make_vslice, var);
  }
}

// A window of one label and one field at x, y.
Window contour_window(gui_context* gtx, int y, lui_newlabel** label, lui_field** field,
                      int (*callback)(lui_field*, char*)) {
  const Window w = LUI_CreateWindowAt(LUI_RootWindow, gtx->CpX, y, 380, 32);
  *label = LUI_NewLabelCreate(w, LUI_LEFT, LUI_TOP, 230, 26, "nil");
  *field = LUI_FieldCreate(w, LUI_NEXT_X, LUI_SAME_Y, 140, LUI_SAME_H);
  if (*field) LUI_FieldCallback(*field, callback);
  return w;
}

}  // namespace

void make_isosurf_window(gui_context* gtx, int y) {
  const Window w = LUI_CreateWindow(LUI_RootWindow, 10, 10);
  gtx->IsoSlider = LUI_NewSliderCreate(w, 2, 2, 347);
  if (gtx->IsoSlider) LUI_NewSliderCallback(gtx->IsoSlider, isosurface_cb);
  lui_newbutton* ok = LUI_PushButtonCreate(w, LUI_NEXT_X, LUI_SAME_Y, 30, 36, "OK");
  if (ok) LUI_ButtonCallback(ok, newsurf_cb);
  gtx->IsoWindowWidth = 384;
  gtx->IsoWindowHeight = 40;
  LUI_MoveResizeWindow(w, gtx->CpX, y, gtx->IsoWindowWidth, gtx->IsoWindowHeight);
  gtx->IsoWindow = w;
}

void make_slice_windows(gui_context* gtx, int hy, int vy) {
  gtx->HSliceWindow = contour_window(gtx, hy, &gtx->HSliceLabel, &gtx->HSliceField, hslice_cb);
  gtx->VSliceWindow = contour_window(gtx, vy, &gtx->VSliceLabel, &gtx->VSliceField, vslice_cb);
}

void map_isosurf_window(int slot, int var) {
  gui_context* gtx = get_gui_gtx(slot);
  if (!gtx || !gtx->IsoSlider || !gtx->IsoWindow) return;
  float min = 0, max = 0, level = 0;
  if (talvor_get_var_range(slot, var, &min, &max) != TALVOR_OK) return;
  if (min > max)
    min = max = level = 0;  // no valid data
  else
    talvor_get_isosurface(slot, var, &level);
  char name[100] = "";
  talvor_get_var_name(slot, var, name, sizeof name);
  LUI_NewSliderChange(gtx->IsoSlider, name, min, max, level);
  XMapRaised(GuiDpy, gtx->IsoWindow);
}

void map_hslice_window(int slot, int var) { map_contour_window(slot, var, true); }
void map_vslice_window(int slot, int var) { map_contour_window(slot, var, false); }

int isosurface_cb(lui_newslider* slider, float value) {
  gui_context* gtx = gtx_of(slider);
  if (gtx && gtx->IsoVar >= 0) talvor_set_isosurface(gtx->ContextIndex, gtx->IsoVar, value);
  return 0;
}

int newsurf_cb(lui_newbutton* button, int) {
  gui_context* gtx = gtx_of(button);
  if (gtx && gtx->IsoVar >= 0) queue_every_step(gtx->ContextIndex, talvor_make_isosurface, gtx->IsoVar);
  return 0;
}

int hslice_cb(lui_field* field, char*) {
  contour_entered(field, true);
  return 0;
}

int vslice_cb(lui_field* field, char*) {
  contour_entered(field, false);
  return 0;
}

}  // namespace talvor::app
