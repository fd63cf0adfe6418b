// The control panel: the panel display, the record's start values and the
// construction of every window of a context's panel.
//
// The panel is one column of toolkit windows at 10, 10, 384 pixels wide,
// laid out from the top with a running height (CpHeight): a banner of three
// lines, the pad of 24 buttons (6 rows of 4), the five mouse modes beside
// their help text, the row of six wind and stream toggles, the header of the
// variable matrix and the matrix itself, one row per variable. Below the
// panel's bottom, at fixed distances, lie the windows the panel opens: the
// wind window, the isosurface level window, the two contour interval
// windows and the color-table editor; the dialogs and color editors come
// last. All but the panel start unmapped.
//
// A feature the data set lacks leaves its button blank and inert in its
// place (one time step: no ANIMATE, no STEP and no Trajectory mode; no
// texture, topography or map; no image format; no perspective), so the
// other buttons never move.
//
// With a separate panel display (-wdpy) the panel lives there, and a black
// pad of (screen width - 420) pixels square at 410, 10 stands for the 3-D
// window: its pointer and keys drive the 3-D window (see input.cpp).
#include "app/panel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "api/colors.h"
#include "api/redraw.h"
#include "api/vars.h"
#include "api/window_api.h"
#include "app/colortables.h"
#include "app/dialogs.h"
#include "app/file_buttons.h"
#include "app/gui.h"
#include "app/isocolor_window.h"
#include "app/matrix.h"
#include "app/newvar.h"
#include "app/panel_display.h"
#include "app/rgb_sliders.h"
#include "app/traj_window.h"
#include "app/wind_controls.h"
#include "lui5/lui.h"
#include "render/gl_window.h"

namespace talvor::app {

namespace {

constexpr int PANEL_WIDTH = 384;
constexpr int BUTTON_WIDTH = 93;
constexpr int MODE_WIDTH = 120;
constexpr int MATRIX_WIDTH = 378;
constexpr int MATRIX_HEIGHT = 172;
constexpr int PROXY_X = 410, PROXY_Y = 10;

// The banner: the first line centred in 46 characters.
char banner_line1[] = "              Talvor version 4.2              ";
char banner_line2[] = "       Gridded atmospheric data in 3-D        ";
char banner_line3[] = "       Click a cell to show its graphic       ";
char* banner[3] = {banner_line1, banner_line2, banner_line3};

const char* header5 =
    "             Contour Slices     Colored Slices\n"
    "   Isosurf   Horiz.    Vert.    Horiz.   Vert.";
const char* header6 =
    "           Contour Slice  Colored Slice\n"
    "  Isosurf  Horiz.  Vert.  Horiz.  Vert.  Volume";

// The pad's buttons, by row and column.
struct pad_button {
  int row, column;
  const char* label;
  int kind;  // 0 toggle, 2 push
  int data;
  int (*callback)(lui_button*);
  bool on;  // starts on
};

// A button whose feature is missing: blank and inert in its place.
lui_button* blank_button(int kind, int column, int row, int width, int data) {
  lui_button* b = LUI_ButtonCreate(kind == 10 ? " " : "", kind, column, row, width, data, nullptr);
  if (b) b->active = 0;
  return b;
}

// The cells of one variable's matrix row: the column's graphic color; a
// label (the name) only where the graphic exists for the variable.
void append_row(int slot, gui_context* gtx, const char* name, int var) {
  int numvars = 0;
  talvor_get_numvars(slot, &numvars);
  if (var < 0 || var >= numvars || !gtx->ButtonMatrix) return;
  std::vector<int> nl(static_cast<size_t>(numvars)), low(static_cast<size_t>(numvars));
  if (talvor_get_size(slot, nullptr, nullptr, nl.data(), low.data(), nullptr, nullptr, nullptr,
                      nullptr) != TALVOR_OK)
    return;
  char label[100];
  std::snprintf(label, sizeof label, "%s", name ? name : "");
  char* labels[6] = {};
  float red[6] = {}, green[6] = {}, blue[6] = {};
  for (int c = 0; c < gtx->Columns && c < 6; c++) {
    float a = 1;
    if (c == TALVOR_VOLUME) {
      red[c] = green[c] = blue[c] = 1.0f;
    } else {
      talvor_get_color(slot, c, var, &red[c], &green[c], &blue[c], &a);
    }
    const bool exists = nl[static_cast<size_t>(var)] > 1 || c == TALVOR_HSLICE || c == TALVOR_CHSLICE;
    labels[c] = exists ? label : nullptr;
  }
  LUI_ButtonMatrixAddRow(gtx->ButtonMatrix, labels, red, green, blue);
}

// The black pad on the panel display that stands for the 3-D window.
void make_proxy(gui_context* gtx, const char* title) {
  const int screen_width = DisplayWidth(GuiDpy, GuiScr);
  // A panel screen narrower than the 3-D window's place still gets a pad.
  int size = screen_width - 420;
  if (size < 1) size = 1;
  XColor black{};
  black.flags = DoRed | DoGreen | DoBlue;
  if (!XAllocColor(GuiDpy, GuiColormap, &black)) black.pixel = BlackPixel(GuiDpy, GuiScr);
  // Keys as well as the pointer: the pad's keys drive the 3-D window.
  const long mask = KeyPressMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                    ExposureMask | StructureNotifyMask;
  XSetWindowAttributes attr{};
  attr.background_pixel = black.pixel;
  attr.border_pixel = black.pixel;
  attr.colormap = GuiColormap;
  attr.event_mask = mask;
  const Window w = XCreateWindow(GuiDpy, RootWindow(GuiDpy, GuiScr), PROXY_X, PROXY_Y,
                                 static_cast<unsigned>(size), static_cast<unsigned>(size), 0,
                                 GuiDepth, InputOutput, GuiVisual,
                                 CWBackPixel | CWBorderPixel | CWColormap | CWEventMask, &attr);
  XSizeHints hints{};
  hints.flags = USPosition | PPosition;
  hints.x = PROXY_X;
  hints.y = PROXY_Y;
  XSetStandardProperties(GuiDpy, w, title, title, None, nullptr, 0, &hints);
  XSelectInput(GuiDpy, w, mask);
  XMapWindow(GuiDpy, w);
  gtx->ProxyWindow = w;
  gtx->ProxyWidth = gtx->ProxyHeight = size;
}

void set_start_values(gui_context* gtx) {
  gtx->ProxyWindow = 0;
  gtx->CpX = gtx->CpY = 10;
  gtx->CpWidth = PANEL_WIDTH;
  gtx->ColorbarSpace = 200;
  gtx->IsoVar = gtx->HSliceVar = gtx->VSliceVar = -1;
  gtx->HWindSlot = gtx->VWindSlot = gtx->HStreamSlot = gtx->VStreamSlot = -1;
  gtx->TrajSet = 0;
  gtx->PanelOnTop = 1;
  gtx->Rotating = gtx->Zooming = gtx->Translating = 0;
}

void make_button_pad(int slot, gui_context* gtx) {
  int numtimes = 0, topo = 0, map = 0, texture = 0;
  talvor_get_numtimes(slot, &numtimes);
  talvor_check_topo(slot, &topo);
  talvor_check_map(slot, &map);
  talvor_check_texture(slot, &texture);
  const bool steps = numtimes > 1;
  const pad_button table[24] = {
      {0, 0, "ANIMATE", 0, 0, steps ? anim_cb : nullptr, false},
      {0, 1, "STEP", 2, 0, steps ? step_cb : nullptr, false},
      {0, 2, "NEW VAR..", 2, 0, newvar_cb, false},
      {0, 3, "EXIT", 2, 0, exit_cb, false},
      {1, 0, "TEXTURE", 0, 0, texture ? texture_cb : nullptr, false},
      {1, 1, "TOP", 2, 1, view_cb, false},
      {1, 2, "SOUTH", 2, 2, view_cb, false},
      {1, 3, "WEST", 2, 3, view_cb, false},
      {2, 0, "TOPO", 0, 0, topo ? topo_cb : nullptr, false},
      {2, 1, "MAP", 0, 0, map ? map_cb : nullptr, false},
      {2, 2, "BOX", 0, 0, box_cb, true},
      {2, 3, "CLOCK", 0, 0, clock_cb, true},
      {3, 0, "SAVE..", 2, 0, save_cb, false},
      {3, 1, "RESTORE", 2, 0, restore_cb, false},
      {3, 2, "GRID #'s", 0, 0, coord_cb, false},
      {3, 3, "CONT #'s", 0, 0, contnum_cb, true},
      {4, 0, "ANIM-REC", 0, 0, animrec_cb, false},
      {4, 1, "REVERSE", 0, 0, reverse_cb, false},
      {4, 2, "SAVE PIC", 2, 0, talvor_get_image_formats() > 0 ? savepic_cb : nullptr, false},
      {4, 3, "PERSPEC", 0, 0, Perspec_available ? proj_cb : nullptr, false},
      {5, 0, "SCRIPT..", 2, 0, script_cb, false},
      {5, 1, "INTERP..", 2, 0, interpret_cb, false},
      {5, 2, "UVW VARS..", 2, 0, uvw_cb, false},
      {5, 3, "LEGENDS", 0, 0, legend_cb, false},
  };
  lui_button_pad* pad = LUI_ButtonPadOpen("Buttons", gtx->CpWindow, 0, gtx->CpHeight, 6,
                                          LUI_Color_gray);
  if (!pad) return;
  for (const pad_button& p : table) {
    if (!p.callback) {
      blank_button(2, p.column, p.row, BUTTON_WIDTH, 0);
      continue;
    }
    lui_button* b = LUI_ButtonCreate(p.label, p.kind, p.column, p.row, BUTTON_WIDTH, p.data,
                                     p.callback);
    if (!b) continue;
    if (p.on) LUI_ButtonState(b, 1);
    if (p.callback == map_cb) gtx->MapButton = b;
    if (p.callback == proj_cb) gtx->PerspecButton = b;
  }
  LUI_ButtonPadClose("Buttons");
  LUI_ButtonPadVisible("Buttons", 1);
  gtx->CpHeight += pad->height;
}

void make_modes(int slot, gui_context* gtx) {
  int numtimes = 0;
  talvor_get_numtimes(slot, &numtimes);
  lui_button_pad* pad = LUI_ButtonPadOpenType("Modes", gtx->CpWindow, 10, 0, gtx->CpHeight, 6,
                                              LUI_Color_gray);
  if (!pad) return;
  lui_button* normal = LUI_ButtonCreate("Normal", 10, 0, 0, MODE_WIDTH, MM_NORMAL, mode_cb);
  if (numtimes > 1)
    LUI_ButtonCreate("Trajectory", 10, 0, 1, MODE_WIDTH, MM_TRAJ, mode_cb);
  else
    blank_button(10, 0, 1, MODE_WIDTH, MM_TRAJ);
  LUI_ButtonCreate("Slice", 10, 0, 2, MODE_WIDTH, MM_SLICE, mode_cb);
  LUI_ButtonCreate("Label", 10, 0, 3, MODE_WIDTH, MM_LABEL, mode_cb);
  LUI_ButtonCreate("Probe", 10, 0, 4, MODE_WIDTH, MM_PROBE, mode_cb);
  LUI_ButtonPadClose("Modes");
  LUI_ButtonPadVisible("Modes", 1);
  if (normal) LUI_ButtonState(normal, 1);

  gtx->ModeInfoLabel = LUI_LabelOpen("ModeInfo", 6, mode_help_text(MM_NORMAL), gtx->CpWindow,
                                     pad->width, gtx->CpHeight, PANEL_WIDTH - pad->width,
                                     pad->height, 6, nullptr);
  LUI_LabelClose("ModeInfo");
  if (gtx->ModeInfoLabel) {
    LUI_LabelVisible("ModeInfo", 1);
    LUI_LabelHighlight2(gtx->ModeInfoLabel, 1);
    gtx->CpHeight += gtx->ModeInfoLabel->height;
  } else {
    gtx->CpHeight += pad->height;
  }
}

void make_wind_buttons(int slot, gui_context* gtx) {
  struct toggle {
    const char* label;
    int width;
    int (*callback)(lui_newbutton*, int);
    int slice;
    int type;
    lui_newbutton** keep;
  };
  const toggle row[6] = {
      {"Hwind1", 58, hwind_cb, 0, TALVOR_HWIND, &gtx->HWindButton[0]},
      {"Vwind1", 58, vwind_cb, 0, TALVOR_VWIND, &gtx->VWindButton[0]},
      {"HStream", 65, hstream_cb, 0, TALVOR_HSTREAM, &gtx->HStreamButton[0]},
      {"Hwind2", 58, hwind_cb, 1, TALVOR_HWIND, &gtx->HWindButton[1]},
      {"Vwind2", 58, vwind_cb, 1, TALVOR_VWIND, &gtx->VWindButton[1]},
      {"VStream", 65, vstream_cb, 0, TALVOR_VSTREAM, &gtx->VStreamButton[0]},
  };
  LUI_FrameWidth(2);
  for (int i = 0; i < 6; i++) {
    const toggle& t = row[i];
    lui_newbutton* b =
        LUI_ToggleButtonCreate(gtx->CpWindow, i == 0 ? 3 : LUI_NEXT_X,
                               i == 0 ? gtx->CpHeight : LUI_SAME_Y, t.width, 22, t.label);
    if (!b) continue;
    LUI_ButtonCallback(b, t.callback);
    LUI_ButtonIndex(b, t.slice);
    float r = 1, g = 1, bl = 1, a = 1;
    talvor_get_color(slot, t.type, t.slice, &r, &g, &bl, &a);
    LUI_ButtonColor(b, r, g, bl);
    *t.keep = b;
  }
}

void make_matrix(int slot, gui_context* gtx, int volumeflag) {
  gtx->Columns = volumeflag ? 6 : 5;
  LUI_NewLabelCreate(gtx->CpWindow, 0, LUI_NEXT_Y, 380, 28, volumeflag ? header6 : header5);
  gtx->MatrixY = LUI_LayoutGet(LUI_NEXT_Y);
  gtx->MatrixWidth = MATRIX_WIDTH;
  gtx->MatrixHeight = MATRIX_HEIGHT;
  gtx->ButtonMatrix =
      LUI_ButtonMatrixCreate(gtx->CpWindow, 3, LUI_NEXT_Y, MATRIX_WIDTH, MATRIX_HEIGHT, gtx->Columns);
  if (!gtx->ButtonMatrix) return;
  int numvars = 0;
  talvor_get_numvars(slot, &numvars);
  for (int v = 0; v < numvars; v++) {
    char name[100] = "";
    talvor_get_var_name(slot, v, name, sizeof name);
    append_row(slot, gtx, name, v);
  }
  XMapWindow(GuiDpy, gtx->ButtonMatrix->mainwindow);
  LUI_ButtonMatrixCallback(gtx->ButtonMatrix, button_matrix_cb);
}

}  // namespace

int make_gui(int slot, const char* datafile, const char* wdpy, int volumeflag) {
  gui_context* gtx = get_gui_gtx(slot);
  if (!gtx) return 0;
  std::snprintf(tlgfile, sizeof tlgfile, "%s", datafile ? datafile : "");
  set_start_values(gtx);

  char title[sizeof LUI_ProgramName];
  std::snprintf(title, sizeof title, "Talvor Control Panel (%s)", datafile ? datafile : "");
  LUI_ContextIndex(slot);

  if (!GuiDpy) {
    if (!wdpy) {
      GuiDpy = GfxDpy;
      GuiScr = GfxScr;
      GuiVisual = GfxVisual;
      GuiDepth = GfxDepth;
      GuiColormap = GfxColormap;
    } else {
      GuiDpy = XOpenDisplay(wdpy);
      if (!GuiDpy) {
        std::printf("Unable to open display %s\n", wdpy);
        std::exit(1);
      }
      GuiScr = DefaultScreen(GuiDpy);
      find_best_visual(GuiDpy, GuiScr, &GuiDepth, &GuiVisual, &GuiColormap);
    }
  }
  if (panel_has_own_display())
    make_proxy(gtx, title);
  else
    talvor_set_pointer(slot, -1, -1);

  LUI_ColorBarPacking(LUI_PACK('R', 'G', 'B', 'A'));
  create_widgets(slot, volumeflag, title);
  init_colortables(slot);
  if (gtx->CpWindow) XRaiseWindow(GuiDpy, gtx->CpWindow);
  XFlush(GuiDpy);
  return 1;
}

void create_widgets(int slot, int volumeflag, const char* title) {
  gui_context* gtx = get_gui_gtx(slot);
  if (!gtx) return;
  LUI_LayoutGutter(3);
  LUI_Initialize(title, GuiDpy, GuiVisual, GuiDepth, GuiColormap);
  unsigned long window = 0;
  int width = 0, height = 0;
  if (talvor_get_window(slot, &window, &width, &height) == TALVOR_OK) gtx->GfxWindow = window;
  if (!panel_has_own_display()) LUI_SetMainWindow(gtx->GfxWindow);

  gtx->CpWindow = LUI_CreateWindowAt(LUI_RootWindow, gtx->CpX, gtx->CpY, 100, 100);
  gtx->CpHeight = 0;

  lui_label* b = LUI_LabelOpen("Banner", 3, banner, gtx->CpWindow, 0, 0, PANEL_WIDTH, 50, 6, nullptr);
  LUI_LabelClose("Banner");
  if (b) {
    LUI_LabelVisible("Banner", 1);
    LUI_LabelHighlight2(b, 0);
    gtx->CpHeight += b->height;
  }

  make_button_pad(slot, gtx);
  make_modes(slot, gtx);
  make_wind_buttons(slot, gtx);
  make_matrix(slot, gtx, volumeflag);

  gtx->CpHeight = gtx->MatrixY + MATRIX_HEIGHT;
  LUI_EventAdd(gtx->CpWindow, ButtonPressMask | ExposureMask | StructureNotifyMask, controlpanel_cb);
  LUI_MoveResizeWindow(gtx->CpWindow, gtx->CpX, gtx->CpY, PANEL_WIDTH, gtx->CpHeight);
  XMapWindow(GuiDpy, gtx->CpWindow);

  make_wind_window(gtx, gtx->CpX, gtx->CpHeight + 80);
  make_isosurf_window(gtx, gtx->CpHeight + 152);
  make_slice_windows(gtx, gtx->CpHeight + 232, gtx->CpHeight + 304);
  int y = gtx->CpHeight + 376;
  const int lowest = DisplayHeight(GuiDpy, GuiScr) - gtx->ColorbarSpace - 40;
  if (y > lowest) y = lowest;
  make_color_editor(gtx, y);

  make_trajectory_window(slot);
  make_verify_window(slot);
  make_alert_window(slot);
  make_save_window(slot);
  make_restore_window(slot);
  make_savepic_window(slot);
  make_expr_window(slot);
  make_rgb_sliders(gtx);
  make_isocolor_window(gtx);
}

void add_button_row(int slot, const char* name, int var) {
  gui_context* gtx = get_gui_gtx(slot);
  if (!gtx || !gtx->ButtonMatrix) return;
  LUI_ContextIndex(slot);
  // Rows are the variables in number order: variables before this one that
  // have no row get theirs first, and a variable keeps the row it has.
  for (int v = gtx->ButtonMatrix->rows; v < var; v++) {
    char before[100] = "";
    talvor_get_var_name(slot, v, before, sizeof before);
    append_row(slot, gtx, before, v);
  }
  if (var >= gtx->ButtonMatrix->rows) append_row(slot, gtx, name, var);
  LUI_ButtonMatrixShowBottom(gtx->ButtonMatrix);
}

void add_new_variable_rows(int slot) {
  gui_context* gtx = get_gui_gtx(slot);
  int numvars = 0;
  if (!gtx || !gtx->ButtonMatrix || talvor_get_numvars(slot, &numvars) != TALVOR_OK) return;
  const int last = numvars - 1;
  if (last < gtx->ButtonMatrix->rows) return;
  char name[100] = "";
  talvor_get_var_name(slot, last, name, sizeof name);
  add_button_row(slot, name, last);
}

int controlpanel_cb(void*, XEvent* event) {
  if (!event || event->type != ConfigureNotify) return 0;
  for (int s = 0; s < 6; s++) {
    gui_context* gtx = find_gui_gtx(s);
    if (!gtx || gtx->CpWindow != event->xconfigure.window || !gtx->ButtonMatrix) continue;
    gtx->CpHeight = event->xconfigure.height;
    int h = gtx->CpHeight - gtx->MatrixY;
    if (h < 50) h = 50;
    LUI_ButtonMatrixResize(gtx->ButtonMatrix, gtx->MatrixWidth, h);
  }
  return 0;
}

}  // namespace talvor::app
