// The callbacks of the panel's button pad and of its mode choice.
//
// Each pad button is a thin bridge to one interface call. The mouse button
// that pressed it (1 left, 2 middle, 3 right; read from the pressing event
// the toolkit keeps in the record) gives some buttons a second meaning: a
// right click on ANIMATE runs backward, on a view button shows the opposite
// side. The toolkit flips a toggle button before its callback runs, so a
// callback whose button shows a display state puts the state back when the
// mouse button pressed it for its second meaning: the button keeps showing
// what is displayed.
#include <X11/Xlib.h>

#include <cstdlib>

#include "api/colors.h"
#include "api/graphics_api.h"
#include "api/labels.h"
#include "api/redraw.h"
#include "api/talvor.h"
#include "api/vars.h"
#include "api/view.h"
#include "app/dialogs.h"
#include "app/gui.h"
#include "app/isocolor_window.h"
#include "app/panel.h"
#include "app/panel_display.h"
#include "app/rgb_sliders.h"
#include "app/uvw_dialog.h"
#include "lui5/lui.h"

namespace talvor::app {

namespace {

// The help texts of the modes: title, blank, the mouse-button table.
char help[5][6][27] = {
    {" Change the Viewing Angle ", "                          ", "      Mouse Buttons       ",
     "--------------------------", " rotate | zoom & | trans- ", "  view  |  clip  |  late  "},
    {" Make & View Trajectories ", "                          ", "       Mouse Buttons      ",
     "--------------------------", " rotate |  make  |  move  ", "  view  | trajec | cursor "},
    {" Make & Edit Text Labels  ", "                          ", "       Mouse Buttons      ",
     "--------------------------", "  make  |  move  | delete ", "  label |  label | label  "},
    {"  Change Slice Positions  ", "                          ", "       Mouse Buttons      ",
     "--------------------------", " rotate | zoom & | move   ", "  view  |  clip  | slice  "},
    {"  Probe Data With Cursor  ", "                          ", "       Mouse Buttons      ",
     "--------------------------", " rotate | zoom & | move   ", "  view  |  clip  | cursor "},
};
char* help_lines[5][6];

// Undoes the toolkit's flip of a toggle button.
void keep_state(lui_button* b) { b->state = !b->state; }

int slot_of(const lui_button* b) { return b ? b->context_index : -1; }

// The toggles that switch one display mode with any mouse button.
int toggle(lui_button* b, int what, bool drop_frames) {
  const int slot = slot_of(b);
  talvor_graphics_mode(slot, what, TALVOR_TOGGLE);
  if (drop_frames) talvor_invalidate_frames(slot);
  return 0;
}

// Starts forward (backward for the right button) or stops; the button
// shows whether the animation runs.
void start_or_stop(lui_button* b, gui_context* gtx) {
  if (gtx->Animate)
    gtx->Animate = 0;
  else
    gtx->Animate = mouse_button(b) == Button3 ? -1 : 1;
  b->state = gtx->Animate != 0;
}

}  // namespace

int mouse_button(const lui_button* b) {
  return b && b->event && b->event->type == ButtonPress ? static_cast<int>(b->event->xbutton.button)
                                                        : 1;
}

char** mode_help_text(int mode) {
  if (mode < MM_NORMAL || mode > MM_PROBE) mode = MM_NORMAL;
  char** lines = help_lines[mode - 1];
  for (int i = 0; i < 6; i++) lines[i] = help[mode - 1][i];
  return lines;
}

int anim_cb(lui_button* b) {
  gui_context* gtx = get_gui_gtx(slot_of(b));
  if (!gtx) return 0;
  start_or_stop(b, gtx);
  talvor_signal_redraw(gtx->ContextIndex, 1);
  return 0;
}

int animrec_cb(lui_button* b) {
  gui_context* gtx = get_gui_gtx(slot_of(b));
  if (!gtx) return 0;
  start_or_stop(b, gtx);
  talvor_graphics_mode(gtx->ContextIndex, TALVOR_ANIMRECORD, gtx->Animate ? TALVOR_ON : TALVOR_OFF);
  talvor_signal_redraw(gtx->ContextIndex, 1);
  return 0;
}

int step_cb(lui_button* b) {
  gui_context* gtx = get_gui_gtx(slot_of(b));
  if (!gtx || gtx->Animate) return 0;
  const int slot = gtx->ContextIndex;
  int numtimes = 0, t = 0;
  if (talvor_get_numtimes(slot, &numtimes) != TALVOR_OK || numtimes < 1) return 0;
  talvor_get_timestep(slot, &t);
  switch (mouse_button(b)) {
    case Button2:
      t = 0;
      break;
    case Button3:
      t = t > 0 ? t - 1 : numtimes - 1;
      break;
    default:
      t = t < numtimes - 1 ? t + 1 : 0;
      break;
  }
  if (talvor_verylarge_mode(slot, TALVOR_GET) == 1) {
    talvor_make_timestep_graphics(slot, t);
    talvor_finish_work();
  }
  talvor_set_timestep(slot, t);
  return 0;
}

int exit_cb(lui_button* b) {
  if (verify(slot_of(b), "Do you really want to exit?")) {
    talvor_terminate(1);
    std::exit(0);
  }
  return 0;
}

int texture_cb(lui_button* b) { return toggle(b, TALVOR_TEXTURE, true); }
int box_cb(lui_button* b) { return toggle(b, TALVOR_BOX, true); }
int clock_cb(lui_button* b) { return toggle(b, TALVOR_CLOCK, true); }
int coord_cb(lui_button* b) { return toggle(b, TALVOR_GRID_COORDS, false); }
int contnum_cb(lui_button* b) { return toggle(b, TALVOR_CONTOUR_NUMBERS, false); }
int proj_cb(lui_button* b) { return toggle(b, TALVOR_PERSPECTIVE, false); }
int legend_cb(lui_button* b) { return toggle(b, TALVOR_LEGENDS, false); }

int view_cb(lui_button* b) {
  static const int front[3] = {TALVOR_TOP, TALVOR_SOUTH, TALVOR_WEST};
  static const int back[3] = {TALVOR_BOTTOM, TALVOR_NORTH, TALVOR_EAST};
  if (!b || b->index < 1 || b->index > 3) return 0;
  const int* views = mouse_button(b) == Button3 ? back : front;
  talvor_set_ortho_view(slot_of(b), views[b->index - 1]);
  return 0;
}

int topo_cb(lui_button* b) {
  const int slot = slot_of(b);
  if (mouse_button(b) == Button1) {
    talvor_graphics_mode(slot, TALVOR_TOPO, TALVOR_TOGGLE);
  } else {
    keep_state(b);
    if (gui_context* gtx = get_gui_gtx(slot)) show_isocolor_window(gtx, TALVOR_TOPO, 0);
  }
  talvor_invalidate_frames(slot);
  return 0;
}

int map_cb(lui_button* b) {
  const int slot = slot_of(b);
  const int mb = mouse_button(b);
  if (mb == Button1) {
    talvor_graphics_mode(slot, TALVOR_MAP, TALVOR_TOGGLE);
    return 0;
  }
  keep_state(b);
  if (mb == Button3) {
    if (gui_context* gtx = get_gui_gtx(slot)) show_rgb_sliders(gtx, TALVOR_MAP, 0);
  }
  return 0;
}

int reverse_cb(lui_button* b) {
  const int slot = slot_of(b);
  const float bg = b->state ? 1.0f : 0.0f, fg = 1.0f - bg;
  talvor_set_color(slot, TALVOR_BACKGROUND, 0, bg, bg, bg, 1.0f);
  for (int what : {TALVOR_BOX, TALVOR_LABEL, TALVOR_MAP}) talvor_set_color(slot, what, 0, fg, fg, fg, 1.0f);
  talvor_signal_redraw(slot, 1);
  talvor_invalidate_frames(slot);
  return 0;
}

int uvw_cb(lui_button* b) {
  if (gui_context* gtx = get_gui_gtx(slot_of(b))) show_uvw_widget(gtx);
  return 0;
}

int mode_cb(lui_button* b) {
  gui_context* gtx = get_gui_gtx(slot_of(b));
  if (!gtx || b->index < MM_NORMAL || b->index > MM_PROBE) return 0;
  const int slot = gtx->ContextIndex;
  const int mode = b->index;
  if (gtx->MouseMode == MM_TRAJ && gtx->TrajWindow && GuiDpy) XUnmapWindow(GuiDpy, gtx->TrajWindow);
  if (gtx->MouseMode == MM_LABEL) talvor_edit_label(slot, 13);
  gtx->MouseMode = mode;
  if (gtx->ModeInfoLabel) LUI_LabelChangeText(gtx->ModeInfoLabel, 6, mode_help_text(mode));
  if (mode == MM_TRAJ && gtx->TrajWindow && GuiDpy) XMapRaised(GuiDpy, gtx->TrajWindow);
  const bool cursor = mode == MM_TRAJ || mode == MM_PROBE;
  talvor_graphics_mode(slot, TALVOR_CURSOR, cursor ? TALVOR_ON : TALVOR_OFF);
  talvor_graphics_mode(slot, TALVOR_PROBE, mode == MM_PROBE ? TALVOR_ON : TALVOR_OFF);
  talvor_invalidate_frames(slot);
  return 0;
}

}  // namespace talvor::app
