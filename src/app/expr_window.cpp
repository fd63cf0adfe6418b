// The type-in expression window of NEW VAR..: one field for an expression
// such as "SPD = SQRT(U*U + V*V)", OK and Cancel. OK hands the text to the
// interface, which makes the variable named on the left or, when that is
// an expression variable already, computes it again in place. An
// expression the interface refuses keeps the window open for correction
// and its message is shown.
#include <X11/Xlib.h>

#include "api/vars.h"
#include "app/dialogs.h"
#include "app/gui.h"
#include "app/matrix.h"
#include "app/newvar.h"
#include "app/panel_display.h"
#include "app/refresh.h"
#include "lui5/lui.h"

namespace talvor::app {

namespace {

int expr_ok_cb(lui_newbutton* b, int) {
  gui_context* gtx = gtx_of(b);
  if (!gtx || !gtx->ExprField) return 0;
  const int slot = gtx->ContextIndex;
  char text[LUI_FIELD_MAX] = "";
  LUI_FieldGetText(gtx->ExprField, text);
  char name[100] = "", message[200] = "";
  int var = -1, recomputed = 0;
  if (talvor_make_expr_var(slot, text, name, sizeof name, message, sizeof message, &var,
                           &recomputed) < 0) {
    if (message[0]) alert(slot, message);
    return 0;
  }
  if (recomputed) {
    update_var(slot, var);
    reset_widgets(slot);
  } else {
    add_variable_to_panel(slot, var);
  }
  unmap_expr_window(slot);
  return 0;
}

int expr_cancel_cb(lui_newbutton* b, int) {
  if (gui_context* gtx = gtx_of(b)) unmap_expr_window(gtx->ContextIndex);
  return 0;
}

}  // namespace

void make_expr_window(int slot) {
  gui_context* gtx = get_gui_gtx(slot);
  if (!gtx) return;
  const Window w = gtx->ExprWindow = LUI_CreateWindowAt(LUI_RootWindow, 450, 450, 406, 90);
  LUI_NewLabelCreate(w, LUI_LEFT, LUI_TOP, 400, 26, "Enter/edit expression:");
  gtx->ExprField = LUI_FieldCreate(w, LUI_LEFT, LUI_NEXT_Y, 400, 26);
  if (lui_newbutton* ok = LUI_PushButtonCreate(w, LUI_LEFT, LUI_NEXT_Y, 100, 26, "OK"))
    LUI_ButtonCallback(ok, expr_ok_cb);
  if (lui_newbutton* cancel = LUI_PushButtonCreate(w, LUI_NEXT_X, LUI_SAME_Y, 100, 26, "Cancel"))
    LUI_ButtonCallback(cancel, expr_cancel_cb);
}

void map_expr_window(int slot, const char* text) {
  gui_context* gtx = get_gui_gtx(slot);
  if (!gtx || !gtx->ExprWindow) return;
  if (gtx->ExprField) LUI_FieldSetText(gtx->ExprField, text ? text : "");
  XMapRaised(GuiDpy, gtx->ExprWindow);
}

void unmap_expr_window(int slot) {
  gui_context* gtx = get_gui_gtx(slot);
  if (gtx && gtx->ExprWindow) XUnmapWindow(GuiDpy, gtx->ExprWindow);
}

void update_var(int slot, int var) {
  talvor_reset_var_graphics(slot, var);
  refresh_colorbar_window(slot);
}

}  // namespace talvor::app
