// The wind and stream slice buttons and their shared wind window.
//
// A left click switches a slice on or off (the toolkit flips the button);
// on, the slice is made for every time step, the current one urgent, and
// the wind window shows its scale and density. A middle click opens or
// closes the window for the slice without changing the display; a right
// click opens the slice's single-color editor. The record's four slots say
// which slice the window serves per kind (-1 none); the window serves one
// slice at a time, so opening it for one kind clears the other slots.
//
// The fields (rules in field_text.h): a wind scale of 0 becomes 1 (stream
// slices have no scale and always show 1); a wind density outside 0..1
// becomes 1, a stream density is kept within 0.5..2; a text that is no
// number keeps the value in force. The field shows the value taken; a
// changed value is stored and the slice queued for every step.
#include "app/wind_controls.h"

#include <X11/Xlib.h>

#include <cstdio>

#include "api/colors.h"
#include "api/graphics_api.h"
#include "api/redraw.h"
#include "app/field_text.h"
#include "app/gui.h"
#include "app/matrix.h"
#include "app/panel_display.h"
#include "app/rgb_sliders.h"
#include "lui5/lui.h"

namespace talvor::app {

namespace {

enum wind_kind { HWIND, VWIND, HSTREAM, VSTREAM };

struct kind_info {
  int type;            // graphic type
  const char* title;   // window label, with the slice number + 1
  int gui_context::*slot_field;
  bool stream;
  int (*make)(int, int, int, int);
};

const kind_info kinds[4] = {
    {TALVOR_HWIND, "H-Wind %d Scale:", &gui_context::HWindSlot, false, talvor_make_hwindslice},
    {TALVOR_VWIND, "V-Wind %d Scale:", &gui_context::VWindSlot, false, talvor_make_vwindslice},
    {TALVOR_HSTREAM, "HStream %d Scale:", &gui_context::HStreamSlot, true, talvor_make_hstreamslice},
    {TALVOR_VSTREAM, "VStream %d Scale:", &gui_context::VStreamSlot, true, talvor_make_vstreamslice},
};

// The parameters of one slice of a kind.
struct wind_params {
  float density = 1, scale = 1, level = 0;
  float r0 = 0, c0 = 0, r1 = 0, c1 = 0;
};

bool get_params(int slot, int kind, int n, wind_params* p) {
  switch (kind) {
    case HWIND: return talvor_get_hwindslice(slot, n, &p->density, &p->scale, &p->level) == TALVOR_OK;
    case VWIND:
      return talvor_get_vwindslice(slot, n, &p->density, &p->scale, &p->r0, &p->c0, &p->r1,
                                   &p->c1) == TALVOR_OK;
    case HSTREAM: return talvor_get_hstreamslice(slot, n, &p->density, &p->level) == TALVOR_OK;
    default:
      return talvor_get_vstreamslice(slot, n, &p->density, &p->r0, &p->c0, &p->r1, &p->c1) ==
             TALVOR_OK;
  }
}

bool set_params(int slot, int kind, int n, const wind_params& p) {
  switch (kind) {
    case HWIND: return talvor_set_hwindslice(slot, n, p.density, p.scale, p.level) == TALVOR_OK;
    case VWIND:
      return talvor_set_vwindslice(slot, n, p.density, p.scale, p.r0, p.c0, p.r1, p.c1) == TALVOR_OK;
    case HSTREAM: return talvor_set_hstreamslice(slot, n, p.density, p.level) == TALVOR_OK;
    default: return talvor_set_vstreamslice(slot, n, p.density, p.r0, p.c0, p.r1, p.c1) == TALVOR_OK;
  }
}

int& slot_of(gui_context* gtx, int kind) { return gtx->*kinds[kind].slot_field; }

void clear_other_slots(gui_context* gtx, int kind) {
  for (int k = 0; k < 4; k++)
    if (k != kind) slot_of(gtx, k) = -1;
}

void unmap_window(const gui_context* gtx) {
  if (gtx->WindWindow && GuiDpy) XUnmapWindow(GuiDpy, gtx->WindWindow);
}

void map_window(int slot, int kind, int n) {
  gui_context* gtx = get_gui_gtx(slot);
  wind_params p;
  if (!gtx || !gtx->WindWindow || !get_params(slot, kind, n, &p)) return;
  slot_of(gtx, kind) = n;
  unmap_window(gtx);
  char title[64];
  std::snprintf(title, sizeof title, kinds[kind].title, n + 1);
  if (gtx->WindLabel) LUI_NewLabelChangeText(gtx->WindLabel, title);
  if (gtx->WindScaleField) LUI_FieldSetDouble(gtx->WindScaleField, kinds[kind].stream ? 1.0 : p.scale);
  if (gtx->WindDensityField) LUI_FieldSetDouble(gtx->WindDensityField, p.density);
  XMapRaised(GuiDpy, gtx->WindWindow);
}

int button_cb(int kind, lui_newbutton* b, int state) {
  gui_context* gtx = gtx_of(b);
  if (!gtx) return 0;
  const int slot = gtx->ContextIndex;
  const int n = b->index;
  switch (b->mousebutton) {
    case Button1:
      if (state) {
        talvor_enable_graphics(slot, kinds[kind].type, n, TALVOR_ON);
        map_window(slot, kind, n);
        queue_every_step(slot, kinds[kind].make, n);
        clear_other_slots(gtx, kind);
      } else {
        unmap_window(gtx);
        talvor_enable_graphics(slot, kinds[kind].type, n, TALVOR_OFF);
        slot_of(gtx, kind) = -1;
      }
      break;
    case Button2:
      if (slot_of(gtx, kind) == n) {
        unmap_window(gtx);
        slot_of(gtx, kind) = -1;
      } else {
        map_window(slot, kind, n);
      }
      clear_other_slots(gtx, kind);
      break;
    case Button3:
      show_rgb_sliders(gtx, kinds[kind].type, n);
      break;
    default:
      break;
  }
  talvor_invalidate_frames(slot);
  return 0;
}

// The first kind in use, in the order of the kinds, among the first count.
int kind_in_use(gui_context* gtx, int count) {
  for (int k = 0; k < count; k++)
    if (slot_of(gtx, k) >= 0) return k;
  return -1;
}

}  // namespace

void make_wind_window(gui_context* gtx, int x, int y) {
  const Window w = LUI_CreateWindowAt(LUI_RootWindow, x, y, 380, 32);
  gtx->WindWindow = w;
  gtx->WindLabel = LUI_NewLabelCreate(w, LUI_LEFT, LUI_TOP, 130, 26, "nil");
  gtx->WindScaleField = LUI_FieldCreate(w, LUI_NEXT_X, LUI_SAME_Y, 80, LUI_SAME_H);
  if (gtx->WindScaleField) LUI_FieldCallback(gtx->WindScaleField, windscale_cb);
  gtx->DensityLabel = LUI_NewLabelCreate(w, LUI_NEXT_X, LUI_SAME_Y, 70, LUI_SAME_H, "Density:");
  gtx->WindDensityField = LUI_FieldCreate(w, LUI_NEXT_X, LUI_SAME_Y, 80, LUI_SAME_H);
  if (gtx->WindDensityField) LUI_FieldCallback(gtx->WindDensityField, winddensity_cb);
}

int hwind_cb(lui_newbutton* b, int state) { return button_cb(HWIND, b, state); }
int vwind_cb(lui_newbutton* b, int state) { return button_cb(VWIND, b, state); }
int hstream_cb(lui_newbutton* b, int state) { return button_cb(HSTREAM, b, state); }
int vstream_cb(lui_newbutton* b, int state) { return button_cb(VSTREAM, b, state); }

void map_hwind_window(int slot, int n) { map_window(slot, HWIND, n); }
void map_vwind_window(int slot, int n) { map_window(slot, VWIND, n); }
void map_hstream_window(int slot, int n) { map_window(slot, HSTREAM, n); }
void map_vstream_window(int slot, int n) { map_window(slot, VSTREAM, n); }

void refresh_wind_window(gui_context* gtx) {
  if (!gtx) return;
  const int kind = kind_in_use(gtx, 4);
  if (kind >= 0) map_window(gtx->ContextIndex, kind, slot_of(gtx, kind));
}

void refresh_wind_buttons(gui_context* gtx) {
  if (!gtx) return;
  const struct {
    lui_newbutton* button;
    int kind, n;
  } buttons[] = {{gtx->HWindButton[0], HWIND, 0}, {gtx->HWindButton[1], HWIND, 1},
                 {gtx->VWindButton[0], VWIND, 0}, {gtx->VWindButton[1], VWIND, 1},
                 {gtx->HStreamButton[0], HSTREAM, 0}, {gtx->VStreamButton[0], VSTREAM, 0}};
  for (const auto& b : buttons) {
    if (!b.button) continue;
    const int type = kinds[b.kind].type;
    float r = 1, g = 1, bl = 1, a = 1;
    if (talvor_get_color(gtx->ContextIndex, type, b.n, &r, &g, &bl, &a) == TALVOR_OK)
      LUI_ButtonColor(b.button, r, g, bl);
    LUI_ButtonSetState(b.button, talvor_enable_graphics(gtx->ContextIndex, type, b.n, TALVOR_GET) == 1);
  }
}

// The field shows the value taken, corrected or kept.
int windscale_cb(lui_field* field, char*) {
  gui_context* gtx = gtx_of(field);
  if (!gtx) return 0;
  const int slot = gtx->ContextIndex;
  const int kind = kind_in_use(gtx, 3);
  wind_params p;
  const bool have = kind >= 0 && get_params(slot, kind, slot_of(gtx, kind), &p);
  if (have && kinds[kind].stream) {
    LUI_FieldSetDouble(field, 1.0);  // stream slices have no scale
    return 0;
  }
  const float v = read_wind_scale(field->text, have ? p.scale : 1.0f);
  LUI_FieldSetDouble(field, v);
  if (have && v != p.scale) {
    p.scale = v;
    if (set_params(slot, kind, slot_of(gtx, kind), p))
      queue_every_step(slot, kinds[kind].make, slot_of(gtx, kind));
  }
  return 0;
}

int winddensity_cb(lui_field* field, char*) {
  gui_context* gtx = gtx_of(field);
  if (!gtx) return 0;
  const int slot = gtx->ContextIndex;
  const int kind = kind_in_use(gtx, 4);
  wind_params p;
  if (kind < 0 || !get_params(slot, kind, slot_of(gtx, kind), &p)) return 0;
  const float v = read_wind_density(field->text, p.density, kinds[kind].stream);
  LUI_FieldSetDouble(field, v);
  if (v != p.density) {
    p.density = v;
    if (set_params(slot, kind, slot_of(gtx, kind), p))
      queue_every_step(slot, kinds[kind].make, slot_of(gtx, kind));
  }
  return 0;
}

}  // namespace talvor::app
