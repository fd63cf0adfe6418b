// The panel refreshed from the context, and the displayed slices queued
// again, after a restore, a script or an expression (see refresh.h).
// Vertical stream slices, isosurfaces, trajectories and the volume are not
// queued: a settings script makes isosurfaces and trajectories itself.
#include "app/refresh.h"

#include <X11/Xlib.h>

#include "api/colors.h"
#include "api/graphics_api.h"
#include "api/redraw.h"
#include "api/vars.h"
#include "app/gui.h"
#include "app/isocolor_window.h"
#include "app/matrix.h"
#include "app/panel.h"
#include "app/panel_display.h"
#include "app/rgb_sliders.h"
#include "app/traj_window.h"
#include "app/wind_controls.h"
#include "lui5/lui.h"

namespace talvor::app {

namespace {

// TALVOR_GET only asks for the display state, and a result other than 1 counts as not shown.
bool shown(int slot, int type, int number) {
  return talvor_enable_graphics(slot, type, number, TALVOR_GET) == 1;
}

// A negative var or a missing window leaves everything as it is. The map functions return before
// mapping when the variable's range cannot be read, so unmapping first keeps a window with
// outdated values from staying open.
void refill(unsigned long window, int var, void (*map)(int, int), int slot) {
  if (var < 0 || !window) return;
  XUnmapWindow(GuiDpy, window);
  map(slot, var);
}

// Every cell of the rows the matrix has: its graphic's color and state.
void refresh_matrix(gui_context* gtx) {
  lui_button_matrix* m = gtx->ButtonMatrix;
  const int slot = gtx->ContextIndex;
  int numvars = 0;
  if (!m || talvor_get_numvars(slot, &numvars) != TALVOR_OK) return;
  // Variables beyond the matrix's rows are skipped, so new ones need their rows added before this
  // runs.
  for (int v = 0; v < numvars && v < m->rows; v++)
    for (int c = 0; c < gtx->Columns && c < m->columns; c++) {
      float r = 1, g = 1, b = 1, a = 1;
      // The column number doubles as the graphic type. When the color cannot be read the cell
      // keeps its old one, but its state is still set.
      if (talvor_get_color(slot, c, v, &r, &g, &b, &a) == TALVOR_OK)
        LUI_ButtonMatrixSetColor(m, v, c, r, g, b);
      LUI_ButtonMatrixSetState(m, v, c, shown(slot, c, v) ? 1 : 0);
    }
}

}  // namespace

void reset_widgets(int slot) {
  gui_context* gtx = get_gui_gtx(slot);
  if (!gtx) return;
  refill(gtx->IsoWindow, gtx->IsoVar, map_isosurf_window, slot);
  refill(gtx->HSliceWindow, gtx->HSliceVar, map_hslice_window, slot);
  refill(gtx->VSliceWindow, gtx->VSliceVar, map_vslice_window, slot);
  refresh_colorbar_window(slot);
  refresh_wind_window(gtx);

  refresh_isocolor_window(gtx);
  refresh_rgb_sliders(gtx);

  refresh_matrix(gtx);
  if (gtx->PerspecButton)
    LUI_ButtonState(gtx->PerspecButton, talvor_graphics_mode(slot, TALVOR_PERSPECTIVE, TALVOR_GET) == 1);
  refresh_trajectory_window(gtx);
  refresh_wind_buttons(gtx);
}

// Without a variable count nothing is queued, not even the wind and stream slices.
void recompute_graphics(int slot) {
  int numvars = 0;
  if (talvor_get_numvars(slot, &numvars) != TALVOR_OK) return;
  // The makers are split by what their number means: a variable in per_var, one of the two slice
  // sets, 0 or 1, in per_set. With 3 variables and everything displayed, that gives 3 * 4 + 2 * 3
  // = 18 calls of queue_every_step.
  const struct {
    int type;
    int (*make)(int, int, int, int);
  } per_var[] = {{TALVOR_HSLICE, talvor_make_hslice},
                 {TALVOR_VSLICE, talvor_make_vslice},
                 {TALVOR_CHSLICE, talvor_make_chslice},
                 {TALVOR_CVSLICE, talvor_make_cvslice}},
    per_set[] = {{TALVOR_HWIND, talvor_make_hwindslice},
                 {TALVOR_VWIND, talvor_make_vwindslice},
                 {TALVOR_HSTREAM, talvor_make_hstreamslice}};
  for (int v = 0; v < numvars; v++)
    for (const auto& k : per_var)
      if (shown(slot, k.type, v)) queue_every_step(slot, k.make, v, false);
  for (int s = 0; s < 2; s++)
    for (const auto& k : per_set)
      if (shown(slot, k.type, s)) queue_every_step(slot, k.make, s, false);
}

// The rows come first because reset_widgets colors only cells in existing rows.
void refresh_after_run(int slot, bool recompute) {
  add_new_variable_rows(slot);
  reset_widgets(slot);
  if (recompute) recompute_graphics(slot);
  talvor_signal_redraw(slot, 1);
}

}  // namespace talvor::app
