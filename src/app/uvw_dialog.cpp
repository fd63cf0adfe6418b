// The wind-variables dialog.
//
// Nine fields in window order: trajectory U, V, W; slice set 1 U, V, W;
// slice set 2 U, V, W, each holding a variable name (empty for none) and
// linked to the next by Tab. The interface orders the nine differently
// (set 1, set 2, trajectories), so the fields are mapped onto its order
// here in one table. A name that names no variable is a negative number,
// which the interface takes as none.
#include "app/uvw_dialog.h"

#include <X11/Xlib.h>

#include "api/vars.h"
#include "app/gui.h"
#include "app/panel_display.h"
#include "lui5/lui.h"

namespace talvor::app {

namespace {

// For each field in window order, its place in talvor_set_wind_vars.
constexpr int interface_order[9] = {6, 7, 8, 0, 1, 2, 3, 4, 5};

void load_uvw_widgets(gui_context* gtx) {
  const int slot = gtx->ContextIndex;
  int v[9];
  if (talvor_get_wind_vars(slot, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8]) !=
      TALVOR_OK)
    return;
  for (int f = 0; f < 9; f++) {
    char name[100] = "";
    const int var = v[interface_order[f]];
    if (var < 0 || talvor_get_var_name(slot, var, name, sizeof name) != TALVOR_OK) name[0] = '\0';
    if (gtx->UVWFields[f]) LUI_FieldSetText(gtx->UVWFields[f], name);
  }
}

void read_uvw_widgets(gui_context* gtx) {
  int v[9];
  for (int f = 0; f < 9; f++) {
    char name[LUI_FIELD_MAX] = "";
    if (gtx->UVWFields[f]) LUI_FieldGetText(gtx->UVWFields[f], name);
    v[interface_order[f]] = name[0] ? talvor_find_var(gtx->ContextIndex, name) : TALVOR_FAIL;
  }
  talvor_set_wind_vars(gtx->ContextIndex, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
}

int apply_cb(lui_newbutton* b, int) {
  if (gui_context* gtx = gtx_of(b)) read_uvw_widgets(gtx);
  return 0;
}

int ok_cb(lui_newbutton* b, int) {
  if (gui_context* gtx = gtx_of(b)) {
    read_uvw_widgets(gtx);
    XUnmapWindow(GuiDpy, gtx->UVWWindow);
  }
  return 0;
}

int cancel_cb(lui_newbutton* b, int) {
  if (gui_context* gtx = gtx_of(b)) XUnmapWindow(GuiDpy, gtx->UVWWindow);
  return 0;
}

void make_uvw_widget(gui_context* gtx) {
  LUI_ContextIndex(gtx->ContextIndex);
  const Window w = gtx->UVWWindow = LUI_CreateWindowAt(LUI_RootWindow, 150, 400, 210, 310);
  LUI_BorderWidth(2);
  static const char* const groups[3] = {"Trajectory Vars:", "Wind, Stream slice 1:",
                                        "Wind, Stream slice 2:"};
  static const char* const rows[3] = {"   East/West:", "   North/South:", "   Vertical:"};
  for (int g = 0; g < 3; g++) {
    LUI_NewLabelCreate(w, LUI_LEFT, g == 0 ? LUI_TOP : LUI_NEXT_Y, 380, 20, groups[g]);
    for (int r = 0; r < 3; r++) {
      LUI_NewLabelCreate(w, LUI_LEFT, LUI_NEXT_Y, 120, 20, rows[r]);
      gtx->UVWFields[3 * g + r] = LUI_FieldCreate(w, LUI_NEXT_X, LUI_SAME_Y, 80, 20);
    }
  }
  for (int f = 0; f + 1 < 9; f++)
    if (gtx->UVWFields[f] && gtx->UVWFields[f + 1]) LUI_FieldLink(gtx->UVWFields[f], gtx->UVWFields[f + 1]);
  LUI_NewLabelCreate(w, LUI_LEFT, LUI_NEXT_Y, 10, 5, "");
  const struct {
    int x, y;
    const char* label;
    int (*cb)(lui_newbutton*, int);
  } buttons[3] = {{LUI_LEFT, LUI_NEXT_Y, "Apply", apply_cb},
                  {LUI_NEXT_X, LUI_SAME_Y, "OK", ok_cb},
                  {LUI_NEXT_X, LUI_SAME_Y, "Cancel", cancel_cb}};
  for (const auto& b : buttons)
    if (lui_newbutton* pb = LUI_PushButtonCreate(w, b.x, b.y, 66, 20, b.label))
      LUI_ButtonCallback(pb, b.cb);
  XMapWindow(GuiDpy, w);
}

}  // namespace

void show_uvw_widget(gui_context* gtx) {
  if (!gtx) return;
  if (!gtx->UVWWindow) make_uvw_widget(gtx);
  XMapRaised(GuiDpy, gtx->UVWWindow);
  load_uvw_widgets(gtx);
}

}  // namespace talvor::app
