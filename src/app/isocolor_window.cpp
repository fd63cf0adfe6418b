// The color window of isosurfaces, trajectory sets and the topography.
//
// One window per panel, opened with the right mouse button on an
// isosurface cell, a trajectory set button or TOPO. On its left a
// one-column list: row 0 "MonoColor" ("Height" for the topography), then
// one row per variable (row v + 1 is variable v), the row on being the way
// the graphic is colored. On its right, in the same place, either four
// sliders for the one color or the color-table editor of the coloring
// variable's table; the topography always shows the editor, with its own
// height table ("Elevation") for row 0. The graphic shown (context, type,
// number) is recorded once for the whole program, and so is the row on.
//
// Variables made after the window was built get their rows when the window
// is next opened or clicked: a row never names a variable that does not
// exist, and no variable lacks its row.
#include "app/isocolor_window.h"

#include <X11/Xlib.h>

#include <cstdint>
#include <cstdio>

#include "api/colors.h"
#include "api/graphics_api.h"
#include "api/redraw.h"
#include "api/vars.h"
#include "app/colortables.h"
#include "app/gui.h"
#include "app/matrix.h"
#include "app/panel_display.h"
#include "app/color_window_parts.h"
#include "lui5/lui.h"

namespace talvor::app {

namespace {

edited_graphic current;
int curbutton = 0;  // the row that is on

constexpr float WHITE[3] = {1, 1, 1};

// Appends the rows of variables made since the list was last filled.
void add_missing_rows(gui_context* gtx) {
  lui_button_matrix* m = gtx->IsoColorMatrix;
  int numvars = 0;
  if (!m || talvor_get_numvars(gtx->ContextIndex, &numvars) != TALVOR_OK) return;
  while (m->rows < numvars + 1 && m->rows < LUI_MATRIX_ROWS) {
    char name[100] = "";
    talvor_get_var_name(gtx->ContextIndex, m->rows - 1, name, sizeof name);
    char* labels[1] = {name};
    float r = WHITE[0], g = WHITE[1], b = WHITE[2];
    LUI_ButtonMatrixAddRow(m, labels, &r, &g, &b);
  }
}

// The variable coloring the graphic (-1: one color, or the height).
int coloring_var(int slot, int graphic, int n) {
  int cv = -1;
  if (graphic == TALVOR_ISOSURF)
    talvor_get_isosurface_color_var(slot, n, &cv);
  else if (graphic == TALVOR_TRAJ)
    talvor_get_trajectory_color_var(slot, n, &cv);
  else if (graphic == TALVOR_TOPO)
    talvor_get_topo_color_var(slot, &cv);
  return cv;
}

// Gives the editor the table of the graphic colored by cv.
void give_table(gui_context* gtx, int graphic, int cv) {
  const int slot = gtx->ContextIndex;
  char title[100] = "Elevation";
  float min = 0, max = 0;
  uint32_t* table = nullptr;
  float* params = nullptr;
  if (!gtx->IsoColorBar || !color_table_of(slot, graphic, cv, &table, &params)) return;
  if (cv >= 0) {
    if (talvor_get_var_name(slot, cv, title, sizeof title) != TALVOR_OK ||
        talvor_get_var_range(slot, cv, &min, &max) != TALVOR_OK)
      return;
  } else if (graphic != TALVOR_TOPO || talvor_get_topo_range(slot, &min, &max) != TALVOR_OK) {
    return;
  }
  LUI_ColorBarChange(gtx->IsoColorBar, title, min, max, table, 255, params);
}

void show_part(gui_context* gtx, bool table_editor) {
  XUnmapWindow(GuiDpy, gtx->IsoColorMonoWindow);
  XUnmapWindow(GuiDpy, gtx->IsoColorBarWindow);
  XMapWindow(GuiDpy, table_editor ? gtx->IsoColorBarWindow : gtx->IsoColorMonoWindow);
}

// A row chosen: the graphic is colored by one color (row 0; the height for
// the topography) or by the row's variable.
int callback(lui_button_matrix* m, int row, int, int) {
  gui_context* gtx = find_gui_gtx(current.ctx);
  if (!gtx || m != gtx->IsoColorMatrix || current.graphic < 0) return 0;
  add_missing_rows(gtx);
  int numvars = 0;
  talvor_get_numvars(current.ctx, &numvars);
  if (row < 0 || row >= m->rows || row > numvars) return 0;
  const int slot = current.ctx, n = current.number;
  LUI_ButtonMatrixSetState(m, curbutton, 0, 0);
  LUI_ButtonMatrixSetState(m, row, 0, 1);
  if (current.graphic == TALVOR_TOPO)
    show_part(gtx, true);
  else if (curbutton == 0 && row > 0)
    show_part(gtx, true);
  else if (curbutton > 0 && row == 0)
    show_part(gtx, false);
  curbutton = row;
  const int cv = row - 1;
  switch (current.graphic) {
    case TALVOR_ISOSURF:
      if (cv >= 0) give_table(gtx, TALVOR_ISOSURF, cv);
      talvor_set_isosurface_color_var(slot, n, cv);
      queue_every_step(slot, talvor_make_isosurface, n);
      break;
    case TALVOR_TRAJ:
      if (cv >= 0) give_table(gtx, TALVOR_TRAJ, cv);
      talvor_set_trajectory_color_var(slot, n, cv);
      break;
    default:
      give_table(gtx, TALVOR_TOPO, cv);
      talvor_set_topo_color_var(slot, cv);
      break;
  }
  return 0;
}

// The editor changed the table in place (codes 1 to 3) or its curve
// parameters (4 colors reset, 8 opacity reset, 16 color curve, 32 opacity
// curve), from which the table is computed again here.
int colorbar_callback(lui_colorbar* editor, int code) {
  gui_context* gtx = find_gui_gtx(current.ctx);
  if (!gtx || editor != gtx->IsoColorBar || current.graphic < 0) return 0;
  const int slot = current.ctx;
  if (code == CURVE_COLORS_RESET || code == CURVE_OPACITY_RESET || code == CURVE_COLORS ||
      code == CURVE_OPACITY) {
    const int cv = coloring_var(slot, current.graphic, current.number);
    uint32_t* table = nullptr;
    float* params = nullptr;
    if (current.graphic == TALVOR_TOPO && cv < 0) {
      // Colored by height: the resets give the default height colors.
      if (code == CURVE_COLORS_RESET || code == CURVE_OPACITY_RESET) talvor_reset_topo_colors(slot);
    } else if (cv >= 0 && color_table_of(slot, current.graphic, cv, &table, &params)) {
      recompute_from_curve(table, params, code);
    }
    LUI_ColorBarRedraw(editor);
  }
  talvor_signal_redraw(slot, 1);
  return 0;
}

// A slider moved: one component of the one color; the button that opened
// the window shows the new color.
void set_component(int c, float v) {
  gui_context* gtx = find_gui_gtx(current.ctx);
  float rgba[4];
  if (!gtx || current.graphic < 0 ||
      !set_color_component(current.ctx, current.graphic, current.number, c, v, rgba))
    return;
  if (c != 3) {
    if (current.graphic == TALVOR_ISOSURF && gtx->ButtonMatrix)
      LUI_ButtonMatrixSetColor(gtx->ButtonMatrix, current.number, 0, rgba[0], rgba[1], rgba[2]);
    else if (current.graphic == TALVOR_TRAJ && current.number >= 0 && current.number < 8 &&
             gtx->TrajButtons[current.number])
      LUI_ButtonSetColor(gtx->TrajButtons[current.number], static_cast<int>(rgba[0] * 255),
                         static_cast<int>(rgba[1] * 255), static_cast<int>(rgba[2] * 255));
  }
  talvor_signal_redraw(current.ctx, 1);
}

}  // namespace

void make_isocolor_window(gui_context* gtx) {
  if (!gtx) return;
  current.ctx = gtx->ContextIndex;  // nothing shown yet
  const Window w = LUI_CreateWindowAt(LUI_RootWindow, 10, 800, 380, 182);
  gtx->IsoColorWindow = w;
  gtx->IsoColorLabel = make_title_row(w, 310, &current);

  lui_button_matrix* m = gtx->IsoColorMatrix =
      LUI_ButtonMatrixCreate(w, LUI_LEFT, LUI_NEXT_Y, 100, 154, 1);
  const int x0 = LUI_LayoutGet(LUI_NEXT_X), y0 = LUI_LayoutGet(LUI_SAME_Y);
  if (m) {
    char mono[] = "MonoColor";
    char* labels[1] = {mono};
    float r = WHITE[0], g = WHITE[1], b = WHITE[2];
    LUI_ButtonMatrixAddRow(m, labels, &r, &g, &b);
    add_missing_rows(gtx);
    LUI_ButtonMatrixCallback(m, callback);
    LUI_ButtonMatrixSetState(m, curbutton, 0, 1);
  }

  gtx->IsoColorMonoWindow = LUI_CreateWindowAt(w, x0, y0, 280, 200);
  make_color_sliders<set_component>(gtx->IsoColorMonoWindow, 0, 0, 270, 1.0f, gtx->IsoColorSliders,
                                    nullptr, nullptr);
  XMapWindow(GuiDpy, gtx->IsoColorMonoWindow);

  LUI_FrameWidth(4);
  LUI_ColorBarPacking(LUI_PACK('R', 'G', 'B', 'A'));
  gtx->IsoColorBarWindow = LUI_CreateWindowAt(w, x0, y0, 280, 200);
  gtx->IsoColorBar = LUI_ColorBarCreate(gtx->IsoColorBarWindow, 0, 0, 270, 154);
  if (gtx->IsoColorBar) LUI_ColorBarCallback(gtx->IsoColorBar, colorbar_callback);
  if (m) XMapWindow(GuiDpy, m->mainwindow);
}

void show_isocolor_window(gui_context* gtx, int graphic, int n) {
  if (!gtx || !gtx->IsoColorWindow) return;
  if (graphic != TALVOR_ISOSURF && graphic != TALVOR_TRAJ && graphic != TALVOR_TOPO) {
    std::printf("Error in show_isocolor_window: graphic type %d has no color window\n", graphic);
    return;
  }
  const int slot = gtx->ContextIndex;
  XUnmapWindow(GuiDpy, gtx->IsoColorWindow);
  if (current.is(slot, graphic, n)) {
    current.clear();
    return;
  }
  current.set(slot, graphic, n);

  char title[100];
  if (graphic == TALVOR_ISOSURF) {
    char name[100] = "";
    talvor_get_var_name(slot, n, name, sizeof name);
    std::snprintf(title, sizeof title, "%s isosurface color:", name);
  } else if (graphic == TALVOR_TRAJ) {
    std::snprintf(title, sizeof title, "Trajectory set %d color:", n + 1);
  } else {
    std::snprintf(title, sizeof title, "Topography color:");
  }
  if (gtx->IsoColorLabel) LUI_NewLabelChangeText(gtx->IsoColorLabel, title);
  show_color(slot, graphic, n, gtx->IsoColorSliders);

  lui_button_matrix* m = gtx->IsoColorMatrix;
  const int cv = coloring_var(slot, graphic, n);
  if (m) {
    add_missing_rows(gtx);
    for (int r = 0; r < m->rows; r++) LUI_ButtonMatrixSetState(m, r, 0, 0);
  }
  if (cv >= 0 || graphic == TALVOR_TOPO) give_table(gtx, graphic, cv);
  if (m) {
    LUI_ButtonMatrixChangeLabel(m, 0, 0, graphic == TALVOR_TOPO ? "Height" : "MonoColor");
    LUI_ButtonMatrixSetState(m, cv + 1, 0, 1);
  }
  curbutton = cv + 1;
  show_part(gtx, cv >= 0 || graphic == TALVOR_TOPO);
  XMapRaised(GuiDpy, gtx->IsoColorWindow);
}

void hide_isocolor_window(gui_context* gtx) {
  if (gtx && gtx->IsoColorWindow) XUnmapWindow(GuiDpy, gtx->IsoColorWindow);
  current.clear();
}

void refresh_isocolor_window(gui_context* gtx) {
  if (!gtx || !current.open()) return;
  const int graphic = current.graphic, n = current.number;
  hide_isocolor_window(gtx);
  show_isocolor_window(gtx, graphic, n);
}

}  // namespace talvor::app
