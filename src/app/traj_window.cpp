// The trajectory window.
//
// Trajectories are made with the middle mouse button in Trajectory mode
// and collected in eight sets. A set's button shows the set's color and
// whether it is displayed: the left mouse button switches the display (and
// a set switched on becomes the one new trajectories go into), the middle
// button only chooses the set, the right one opens the set's color window;
// for those two the button keeps showing the display state. The step and
// length multipliers and the ribbon flag are the interface's and apply to
// trajectories made afterwards.
#include "app/traj_window.h"

#include <X11/Xlib.h>

#include <cstdio>

#include "api/colors.h"
#include "api/graphics_api.h"
#include "api/redraw.h"
#include "app/dialogs.h"
#include "app/field_text.h"
#include "app/gui.h"
#include "app/isocolor_window.h"
#include "app/panel.h"
#include "app/panel_display.h"
#include "lui5/lui.h"

namespace talvor::app {

namespace {

constexpr int SETS = 8;

struct traj_params {
  float step = 1, length = 1;
  int ribbon = 0;
};

bool get_params(int slot, traj_params* p) {
  return talvor_get_traj(slot, &p->step, &p->length, &p->ribbon) == TALVOR_OK;
}

void set_button_color(int slot, lui_button* b, int set) {
  float r = 1, g = 1, bl = 1, a = 1;
  if (b && talvor_get_color(slot, TALVOR_TRAJ, set, &r, &g, &bl, &a) == TALVOR_OK)
    LUI_ButtonSetColor(b, static_cast<int>(r * 255), static_cast<int>(g * 255),
                       static_cast<int>(bl * 255));
}

// New trajectories go into the set; the 3-D cursor takes its color.
void make_current(gui_context* gtx, int set) {
  talvor_set_cursor_color(gtx->ContextIndex, set);
  gtx->TrajSet = set;
}

int traj_cb(lui_button* b) {
  gui_context* gtx = gtx_of(b);
  if (!gtx || b->index < 0 || b->index >= SETS) return 0;
  const int slot = gtx->ContextIndex, set = b->index;
  switch (mouse_button(b)) {
    case Button2:
      b->state = !b->state;  // undo the toolkit's flip
      make_current(gtx, set);
      break;
    case Button3:
      b->state = !b->state;
      show_isocolor_window(gtx, TALVOR_TRAJ, set);
      break;
    default:
      if (talvor_enable_graphics(slot, TALVOR_TRAJ, set, TALVOR_TOGGLE) == 1) make_current(gtx, set);
      break;
  }
  talvor_invalidate_frames(slot);
  return 0;
}

// Step and length: the field shows the multiplier taken.
void multiplier_entered(lui_field* f, bool step) {
  gui_context* gtx = gtx_of(f);
  traj_params p;
  if (!gtx || !get_params(gtx->ContextIndex, &p)) return;
  float& v = step ? p.step : p.length;
  v = read_traj_multiplier(f->text, v);
  LUI_FieldSetDouble(f, v);
  talvor_set_traj(gtx->ContextIndex, p.step, p.length, p.ribbon);
}

int trajstep_cb(lui_field* f, char*) {
  multiplier_entered(f, true);
  return 0;
}

int trajlength_cb(lui_field* f, char*) {
  multiplier_entered(f, false);
  return 0;
}

int ribbon_cb(lui_newbutton* b, int) {
  gui_context* gtx = gtx_of(b);
  traj_params p;
  if (!gtx || !get_params(gtx->ContextIndex, &p)) return 0;
  talvor_set_traj(gtx->ContextIndex, p.step, p.length, !p.ribbon);
  talvor_signal_redraw(gtx->ContextIndex, 1);
  return 0;
}

int dellast_cb(lui_newbutton* b, int) {
  gui_context* gtx = gtx_of(b);
  if (!gtx) return 0;
  talvor_delete_last_traj(gtx->ContextIndex);
  talvor_invalidate_frames(gtx->ContextIndex);
  return 0;
}

int delset_cb(lui_newbutton* b, int) {
  gui_context* gtx = gtx_of(b);
  if (!gtx) return 0;
  const int slot = gtx->ContextIndex, set = gtx->TrajSet;
  char question[64];
  std::snprintf(question, sizeof question, "Delete trajectory set %d?", set + 1);
  if (verify(slot, question)) talvor_delete_traj_set(slot, set);
  talvor_invalidate_frames(slot);
  return 0;
}

lui_newbutton* push_button(Window w, int width, const char* label, int (*cb)(lui_newbutton*, int)) {
  lui_newbutton* b = LUI_PushButtonCreate(w, LUI_NEXT_X, LUI_SAME_Y, width, 25, label);
  if (b) LUI_ButtonCallback(b, cb);
  return b;
}

lui_field* number_field(Window w, int (*cb)(lui_field*, char*)) {
  lui_field* f = LUI_FieldCreate(w, LUI_NEXT_X, LUI_SAME_Y, 80, 25);
  if (f) LUI_FieldCallback(f, cb);
  return f;
}

}  // namespace

void make_trajectory_window(int slot) {
  gui_context* gtx = get_gui_gtx(slot);
  if (!gtx) return;
  const Window w = LUI_CreateWindowAt(LUI_RootWindow, 405, 830, 300, 150);
  gtx->TrajWindow = w;
  LUI_NewLabelCreate(w, LUI_LEFT, LUI_TOP, 300, 36,
                     "   Interactive Wind Trajectories\n LFT-Display, CNT-Select, RT-Color");

  const char* pad_name = "gtx->TrajButtons";
  lui_button_pad* pad = LUI_ButtonPadOpen(pad_name, w, 0, 40, 6, LUI_Color_gray);
  for (int s = 0; pad && s < SETS; s++) {
    char label[16];
    std::snprintf(label, sizeof label, "Set %d", s + 1);
    lui_button* b = LUI_ButtonCreate(label, 0, s % 4, s / 4, 72, s, traj_cb);
    gtx->TrajButtons[s] = b;
    if (!b) continue;
    set_button_color(slot, b, s);
    if (talvor_enable_graphics(slot, TALVOR_TRAJ, s, TALVOR_GET) == 1) LUI_ButtonState(b, 1);
  }
  if (pad) {
    LUI_ButtonPadClose(pad_name);
    LUI_ButtonPadVisible(pad_name, 1);
  }

  traj_params p;
  get_params(slot, &p);
  LUI_NewLabelCreate(w, 6, 40 + (pad ? pad->height : 0), 50, 25, "Step:");
  gtx->TrajStepField = number_field(w, trajstep_cb);
  LUI_NewLabelCreate(w, LUI_NEXT_X, LUI_SAME_Y, 65, 25, "Length:");
  gtx->TrajLengthField = number_field(w, trajlength_cb);
  if (gtx->TrajStepField) LUI_FieldSetDouble(gtx->TrajStepField, p.step);
  if (gtx->TrajLengthField) LUI_FieldSetDouble(gtx->TrajLengthField, p.length);

  gtx->RibbonButton = LUI_CheckButtonCreate(w, LUI_LEFT, LUI_NEXT_Y, 70, 25, "Ribbon");
  if (gtx->RibbonButton) {
    LUI_ButtonCallback(gtx->RibbonButton, ribbon_cb);
    LUI_ButtonSetState(gtx->RibbonButton, p.ribbon != 0);
  }
  push_button(w, 110, "Delete Last", dellast_cb);
  push_button(w, 105, "Delete Set", delset_cb);
}

void refresh_trajectory_window(gui_context* gtx) {
  if (!gtx) return;
  const int slot = gtx->ContextIndex;
  for (int s = 0; s < SETS; s++) set_button_color(slot, gtx->TrajButtons[s], s);
  traj_params p;
  if (!get_params(slot, &p)) return;
  if (gtx->RibbonButton) LUI_ButtonSetState(gtx->RibbonButton, p.ribbon != 0);
  if (gtx->TrajStepField) LUI_FieldSetDouble(gtx->TrajStepField, p.step);
  if (gtx->TrajLengthField) LUI_FieldSetDouble(gtx->TrajLengthField, p.length);
}

}  // namespace talvor::app
