// SEAM: stand-ins for the windows the control panel opens that are not built
// yet (see panel_windows_seam.h). Every stand-in is an empty top-level
// window at its window's place and size with a title label and a Close
// button; opening maps it above the others.
#include "app/panel_windows_seam.h"

#include "app/gui.h"
#include "app/panel_display.h"
#include "lui5/lui.h"

namespace talvor::app {

namespace {

// Stand-ins without a field of their own in the record, per context.
Window script_standin[6], interp_standin[6];

// Unmaps the button's parent, which is the top-level window because standin puts the button
// straight into it. The window is hidden, not destroyed, so its stored ID still serves the next
// opening.
int close_cb(lui_newbutton* button, int) {
  if (button && GuiDpy) XUnmapWindow(GuiDpy, button->parent);
  return 0;
}

// Maps nothing itself; open does that. The label is made first because the button is placed by
// LUI_NEXT_X and LUI_SAME_Y. It leaves 76 pixels for the 60-pixel button and spacing: a width of
// 239 gives a label of 163.
Window standin(int x, int y, int width, int height, const char* title) {
  const Window w = LUI_CreateWindowAt(LUI_RootWindow, x, y, width, height);
  LUI_NewLabelCreate(w, LUI_LEFT, LUI_TOP, width - 76, 22, title);
  lui_newbutton* close = LUI_PushButtonCreate(w, LUI_NEXT_X, LUI_SAME_Y, 60, 22, "Close");
  if (close) LUI_ButtonCallback(close, close_cb);
  return w;
}

// A zero ID stands for a window not made, and the request is then dropped.
void open(Window w) {
  if (w && GuiDpy) XMapRaised(GuiDpy, w);
}

// A stand-in made at its first opening.
void open_once(Window* w, int x, int y, int width, int height, const char* title) {
  // The ID is stored through the pointer, so later openings map the same window; if creation
  // yields 0, the next opening tries again.
  if (!*w) *w = standin(x, y, width, height, title);
  open(*w);
}

gui_context* record_of(const lui_button* button) {
  return button ? get_gui_gtx(button->context_index) : nullptr;
}

int slot_of(const lui_button* button) {
  const int s = button ? button->context_index : -1;
  return s >= 0 && s < 6 ? s : -1;
}

}  // namespace

// Call once per context: unlike open_once, the make functions do not look for an existing window,
// so a second call would overwrite the stored ID and leave the first window behind.
void make_trajectory_window(int slot) {
  if (gui_context* g = get_gui_gtx(slot)) g->TrajWindow = standin(405, 830, 300, 150, "Trajectories");
}

void make_save_window(int slot) {
  if (gui_context* g = get_gui_gtx(slot)) g->SaveWindow = standin(450, 250, 239, 100, "Save settings");
}

void make_restore_window(int slot) {
  if (gui_context* g = get_gui_gtx(slot))
    g->RestoreWindow = standin(450, 250, 239, 100, "Restore settings");
}

void make_savepic_window(int slot) {
  if (gui_context* g = get_gui_gtx(slot))
    g->SavePicWindow = standin(50, 250, 290, 222, "Save Window Image");
}

void make_expr_window(int slot) {
  if (gui_context* g = get_gui_gtx(slot)) g->ExprWindow = standin(450, 450, 406, 90, "Expression");
}

void make_rgb_sliders(gui_context* gtx) {
  if (gtx) gtx->RGBWindow = standin(10, 800, 380, 144, "Color");
}

void make_isocolor_window(gui_context* gtx) {
  if (gtx) gtx->IsoColorWindow = standin(10, 800, 380, 182, "Color");
}

// Graphic and number are ignored here: one window per context serves them all.
void show_rgb_sliders(gui_context* gtx, int, int) {
  if (gtx) open(gtx->RGBWindow);
}

void show_isocolor_window(gui_context* gtx, int, int) {
  if (gtx) open(gtx->IsoColorWindow);
}

void show_uvw_widget(gui_context* gtx) {
  if (!gtx) return;
  open_once(&gtx->UVWWindow, 150, 400, 210, 310, "Wind variables");
}

int newvar_cb(lui_button* button) {
  if (gui_context* g = record_of(button)) {
    // Set at every press, before open_once reads them as the window's size.
    g->CloneWidth = 252;
    g->CloneHeight = 100;
    open_once(&g->CloneWindow, 450, 400, g->CloneWidth, g->CloneHeight, "New variable");
  }
  return 0;
}

int save_cb(lui_button* button) {
  if (gui_context* g = record_of(button)) open(g->SaveWindow);
  return 1;
}

int restore_cb(lui_button* button) {
  if (gui_context* g = record_of(button)) open(g->RestoreWindow);
  return 1;
}

int savepic_cb(lui_button* button) {
  if (gui_context* g = record_of(button)) open(g->SavePicWindow);
  return 0;
}

int script_cb(lui_button* button) {
  const int s = slot_of(button);
  if (s >= 0) open_once(&script_standin[s], 450, 300, 300, 400, "Script file");
  return 0;
}

int interpret_cb(lui_button* button) {
  const int s = slot_of(button);
  // Kept apart from script_standin, so one context can have both windows open.
  if (s >= 0) open_once(&interp_standin[s], 450, 300, 300, 90, "Interpreter");
  return 0;
}

}  // namespace talvor::app
