// The variable matrix's clicks.
//
// Left button: a cell switches its graphic on or off and shows the state;
// switching a contour or colored slice on queues it for every time step
// (the current one urgent) and opens its window, while an isosurface only
// opens its level window, whose OK makes the surfaces. The volume column
// behaves like a radio group: at most one variable is volume-rendered.
// Middle button: opens or closes the cell's window without touching the
// display. Right button: the single-color editor of the graphic, or for an
// isosurface its color window.
#include "app/matrix.h"

#include <X11/Xlib.h>

#include "api/graphics_api.h"
#include "api/redraw.h"
#include "api/vars.h"
#include "app/gui.h"
#include "app/isocolor_window.h"
#include "app/panel_display.h"
#include "app/rgb_sliders.h"
#include "lui5/lui.h"

namespace talvor::app {

namespace {

// The contour-style windows of columns 0 to 2: which variable each serves.
int* window_var(gui_context* gtx, int column) {
  switch (column) {
    case TALVOR_ISOSURF: return &gtx->IsoVar;
    case TALVOR_HSLICE: return &gtx->HSliceVar;
    default: return &gtx->VSliceVar;
  }
}

unsigned long window_of(const gui_context* gtx, int column) {
  switch (column) {
    case TALVOR_ISOSURF: return gtx->IsoWindow;
    case TALVOR_HSLICE: return gtx->HSliceWindow;
    default: return gtx->VSliceWindow;
  }
}

void close_window(gui_context* gtx, int column) {
  if (window_of(gtx, column) && GuiDpy) XUnmapWindow(GuiDpy, window_of(gtx, column));
  *window_var(gtx, column) = -1;
}

void open_window(gui_context* gtx, int column, int var) {
  *window_var(gtx, column) = var;
  switch (column) {
    case TALVOR_ISOSURF: map_isosurf_window(gtx->ContextIndex, var); break;
    case TALVOR_HSLICE: map_hslice_window(gtx->ContextIndex, var); break;
    default: map_vslice_window(gtx->ContextIndex, var); break;
  }
}

bool editor_shows(int graphic, int var) {
  int g = -1, v = -1;
  colorbar_shown(&g, &v);
  return g == graphic && v == var;
}

int (*make_call(int column))(int, int, int, int) {
  switch (column) {
    case TALVOR_HSLICE: return talvor_make_hslice;
    case TALVOR_VSLICE: return talvor_make_vslice;
    case TALVOR_CHSLICE: return talvor_make_chslice;
    case TALVOR_CVSLICE: return talvor_make_cvslice;
    default: return nullptr;
  }
}

void left_click(gui_context* gtx, lui_button_matrix* m, int var, int column) {
  const int slot = gtx->ContextIndex;
  if (column == TALVOR_VOLUME) {
    int current = -1;
    talvor_get_volume(slot, &current);
    if (current == var) {
      LUI_ButtonMatrixSetState(m, var, column, 0);
      if (editor_shows(TALVOR_VOLUME, var)) hide_colorbar_window(slot);
      current = -1;
    } else {
      if (current >= 0) LUI_ButtonMatrixSetState(m, current, column, 0);
      LUI_ButtonMatrixSetState(m, var, column, 1);
      show_colorbar_window(slot, TALVOR_VOLUME, var);
      current = var;
    }
    talvor_set_volume(slot, current);
    return;
  }
  if (column <= TALVOR_VSLICE && *window_var(gtx, column) == var) close_window(gtx, column);
  const bool on = talvor_enable_graphics(slot, column, var, TALVOR_TOGGLE) == 1;
  // The cell shows what the interface now displays.
  LUI_ButtonMatrixSetState(m, var, column, on ? 1 : 0);
  talvor_signal_redraw(slot, 1);
  if (column <= TALVOR_VSLICE) {
    if (on) {
      if (*window_var(gtx, column) >= 0) close_window(gtx, column);
      open_window(gtx, column, var);
    }
  } else if (on) {
    show_colorbar_window(slot, column, var);
  } else if (editor_shows(column, var)) {
    hide_colorbar_window(slot);
  }
  if (on && make_call(column)) queue_every_step(slot, make_call(column), var);
}

void middle_click(gui_context* gtx, int var, int column) {
  const int slot = gtx->ContextIndex;
  if (column <= TALVOR_VSLICE) {
    const int shown = *window_var(gtx, column);
    if (shown >= 0) close_window(gtx, column);
    if (shown != var) open_window(gtx, column, var);
  } else if (editor_shows(column, var)) {
    hide_colorbar_window(slot);
  } else {
    show_colorbar_window(slot, column, var);
  }
}

}  // namespace

void queue_every_step(int slot, int (*make)(int, int, int, int), int number, bool urgent_current) {
  int numtimes = 0, current = 0;
  if (!make || talvor_get_numtimes(slot, &numtimes) != TALVOR_OK) return;
  talvor_get_timestep(slot, &current);
  for (int t = 0; t < numtimes; t++) make(slot, t, number, urgent_current && t == current ? 1 : 0);
}

int button_matrix_cb(lui_button_matrix* m, int row, int column, int button) {
  if (!m) return 1;
  gui_context* gtx = get_gui_gtx(m->context_index);
  int numvars = 0;
  if (!gtx || talvor_get_numvars(m->context_index, &numvars) != TALVOR_OK) return 1;
  // A row or column that names no variable or graphic of this data set.
  if (row < 0 || row >= numvars || column < 0 || column > TALVOR_VOLUME) return 1;
  switch (button) {
    case Button1:
      left_click(gtx, m, row, column);
      talvor_invalidate_frames(gtx->ContextIndex);
      break;
    case Button2:
      middle_click(gtx, row, column);
      break;
    case Button3:
      if (column == TALVOR_ISOSURF)
        show_isocolor_window(gtx, TALVOR_ISOSURF, row);
      else if (column != TALVOR_VOLUME)
        show_rgb_sliders(gtx, column, row);
      break;
    default:
      break;
  }
  return 1;
}

}  // namespace talvor::app
