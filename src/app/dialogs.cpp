// The modal question and message dialogs.
//
// A modal wait maps its dialog and takes the panel display's events one by
// one, dispatching each to the toolkit, until the dialog is answered; while
// nothing is queued it sleeps on the display's connection. The 3-D display
// is not served meanwhile, but the other panel widgets stay live, so one
// dialog may open another. Each wait keeps its own answer, set by the OK or
// Cancel button whose parent is its window: a dialog opened from a dialog
// never takes its parent's answer, and the parent ends as soon as its inner
// dialog is done when its own button was pressed meanwhile.
#include "app/dialogs.h"

#include <algorithm>
#include <vector>

#include "api/redraw.h"
#include "app/gui.h"
#include "app/panel_display.h"
#include "lui5/lui.h"

namespace talvor::app {

namespace {

struct modal_wait {
  unsigned long window;
  int answer;  // -1 waiting, 1 OK, 0 Cancel
};

std::vector<modal_wait*> waits;

bool waiting_on(unsigned long window) {
  return std::any_of(waits.begin(), waits.end(),
                     [window](const modal_wait* w) { return w->window == window; });
}

void answer(const lui_newbutton* button, int value) {
  if (!button) return;
  for (modal_wait* w : waits)
    if (w->window == button->parent) w->answer = value;
}

// Asks through one of the two dialogs of a record.
int ask(int slot, unsigned long window, lui_newlabel* label, const char* text, bool sync) {
  if (!window || !label || !GuiDpy || waiting_on(window)) return 0;
  LUI_NewLabelChangeText(label, text ? text : "");
  const int result = run_modal(window);
  if (sync) XSync(GuiDpy, False);
  talvor_signal_redraw(slot, 1);
  return result;
}

lui_newbutton* push_button(Window parent, int x, int y, const char* label,
                           int (*callback)(lui_newbutton*, int)) {
  lui_newbutton* b = LUI_PushButtonCreate(parent, x, y, 100, 25, label);
  if (b) LUI_ButtonCallback(b, callback);
  return b;
}

}  // namespace

int run_modal(unsigned long window) {
  if (!window || !GuiDpy || waiting_on(window)) return 0;
  modal_wait me{window, -1};
  waits.push_back(&me);
  XMapRaised(GuiDpy, window);
  while (me.answer < 0) {
    if (XPending(GuiDpy) == 0) {
      wait_for_display(GuiDpy, -1);
      continue;
    }
    XEvent ev;
    XNextEvent(GuiDpy, &ev);
    LUI_EventDispatch(&ev);
  }
  waits.erase(std::find(waits.begin(), waits.end(), &me));
  XUnmapWindow(GuiDpy, window);
  return me.answer;
}

int ok_cb(lui_newbutton* button, int) {
  answer(button, 1);
  return 0;
}

int cancel_cb(lui_newbutton* button, int) {
  answer(button, 0);
  return 0;
}

namespace {

// A dialog at 600, 400 of the given size with its text label ("nil" until
// a text is given) above its buttons.
Window make_dialog(int width, int height, int label_height, lui_newlabel** label) {
  const Window w = LUI_CreateWindowAt(LUI_RootWindow, 600, 400, width, height);
  *label = LUI_NewLabelCreate(w, LUI_LEFT, LUI_TOP, width, label_height, "nil");
  return w;
}

}  // namespace

void make_verify_window(int slot) {
  gui_context* gtx = get_gui_gtx(slot);
  if (!gtx) return;
  const Window w = gtx->VerifyWindow = make_dialog(300, 90, 55, &gtx->VerifyLabel);
  push_button(w, 33, LUI_NEXT_Y, "OK", ok_cb);
  push_button(w, 166, LUI_SAME_Y, "Cancel", cancel_cb);
}

void make_alert_window(int slot) {
  gui_context* gtx = get_gui_gtx(slot);
  if (!gtx) return;
  const Window w = gtx->AlertWindow = make_dialog(600, 100, 60, &gtx->AlertLabel);
  push_button(w, 100, LUI_NEXT_Y, "OK", ok_cb);
}

int verify(int slot, const char* question) {
  gui_context* gtx = get_gui_gtx(slot);
  if (!gtx) return 0;
  return ask(slot, gtx->VerifyWindow, gtx->VerifyLabel, question, true);
}

int alert(int slot, const char* message) {
  gui_context* gtx = get_gui_gtx(slot);
  if (gtx) ask(slot, gtx->AlertWindow, gtx->AlertLabel, message, false);
  return 1;
}

}  // namespace talvor::app
