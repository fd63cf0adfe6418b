// The color-table editor of the colored slices and the volume: one editor
// per panel, showing one table at a time (the graphic type 3, 4 or 5 and the
// variable recorded here for the whole program). The editor draws and edits
// the first 255 entries of the 256-entry table in place (entry 255 is the
// missing-data color) and reports changes of the curve parameters, from
// which the table's color or opacity part is computed again here.
#include <X11/Xlib.h>

#include <cstdint>
#include <cstdio>

#include "api/colors.h"
#include "api/redraw.h"
#include "api/vars.h"
#include "app/colortables.h"
#include "app/gui.h"
#include "app/matrix.h"
#include "lui5/lui.h"

namespace talvor::app {

namespace {

// The table the editor shows: context, graphic type and variable; -1 hidden.
int cb_ctx = -1, cb_graphic = -1, cb_var = -1;

// Gives the editor a graphic's table, titled with the variable and graphic.
bool give_table(gui_context* gtx, int graphic, int var) {
  const int slot = gtx->ContextIndex;
  char name[100] = "";
  float min = 0, max = 0;
  uint32_t* table = nullptr;
  float* params = nullptr;
  if (!gtx->ColorEditor || talvor_get_var_name(slot, var, name, sizeof name) != TALVOR_OK ||
      talvor_get_var_range(slot, var, &min, &max) != TALVOR_OK ||
      !color_table_of(slot, graphic, var, &table, &params))
    return false;
  const char* format = graphic == TALVOR_CHSLICE   ? "%s horiz slice"
                       : graphic == TALVOR_CVSLICE ? "%s vert slice"
                                                   : "%s volume";
  char title[120];
  std::snprintf(title, sizeof title, format, name);
  LUI_ColorBarChange(gtx->ColorEditor, title, min, max, table, 255, params);
  return true;
}

}  // namespace

void make_color_editor(gui_context* gtx, int y) {
  gtx->ColorEditor = LUI_ColorBarCreate(0, 10, y, 384, 160);
  if (gtx->ColorEditor) LUI_ColorBarCallback(gtx->ColorEditor, colorbar_cb);
}

void colorbar_shown(int* graphic, int* var) {
  *graphic = cb_graphic;
  *var = cb_var;
}

void show_colorbar_window(int slot, int graphic, int var) {
  gui_context* gtx = get_gui_gtx(slot);
  if (!gtx || !gtx->ColorEditor) return;
  if (cb_graphic >= 0 && find_gui_gtx(cb_ctx)) hide_colorbar_window(cb_ctx);
  if (graphic < TALVOR_CHSLICE || graphic > TALVOR_VOLUME || !give_table(gtx, graphic, var)) return;
  cb_ctx = slot;
  cb_graphic = graphic;
  cb_var = var;
  LUI_ColorBarShow(gtx->ColorEditor);
}

void refresh_colorbar_window(int slot) {
  if (cb_graphic >= 0) show_colorbar_window(slot, cb_graphic, cb_var);
}

void hide_colorbar_window(int slot) {
  gui_context* gtx = get_gui_gtx(slot);
  if (gtx && gtx->ColorEditor) LUI_ColorBarHide(gtx->ColorEditor);
  cb_ctx = cb_graphic = cb_var = -1;
}

void set_slice_alpha(int slot, int graphic, int var, int alpha) {
  uint32_t* table = nullptr;
  float* params = nullptr;
  if ((graphic != TALVOR_CHSLICE && graphic != TALVOR_CVSLICE) ||
      !color_table_of(slot, graphic, var, &table, &params))
    return;
  talvor_color_table_set_alpha(params, static_cast<float>(alpha));
  talvor_color_table_recompute(table, 256, params, 0, 1);
  if (cb_ctx == slot && cb_graphic == graphic && cb_var == var)
    if (gui_context* gtx = get_gui_gtx(slot)) give_table(gtx, graphic, var);
}

int colorbar_cb(lui_colorbar* editor, int code) {
  gui_context* gtx = find_gui_gtx(cb_ctx);
  if (!gtx || editor != gtx->ColorEditor || cb_graphic < TALVOR_CHSLICE || cb_graphic > TALVOR_VOLUME)
    return 0;
  uint32_t* table = nullptr;
  float* params = nullptr;
  if (!color_table_of(cb_ctx, cb_graphic, cb_var, &table, &params)) return 0;
  // Drawn by hand or pasted (codes 1 to 3), the table changed in place.
  if (code < 1 || code > 3) {
    // The volume's opacity reset goes back to its opacity curve.
    if (code == CURVE_OPACITY_RESET && cb_graphic == TALVOR_VOLUME)
      talvor_color_table_set_alpha(params, -1.0f);
    if (!recompute_from_curve(table, params, code)) return 0;
  }
  if (code >= 4) LUI_ColorBarRedraw(editor);
  talvor_signal_redraw(cb_ctx, 1);
  return 0;
}

}  // namespace talvor::app
