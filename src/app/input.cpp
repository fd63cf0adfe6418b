// Input of the 3-D window: the mouse rotates, zooms and translates the view,
// moves the 3-D cursor, makes trajectories and places text labels; keys
// print, change the frame delay, start and stop the animation, switch the
// information line and move the cursor; resizing and exposure ask for new
// frames. Events of other windows go to the toolkit.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "api/graphics_api.h"
#include "api/labels.h"
#include "api/redraw.h"
#include "api/talvor.h"
#include "api/vars.h"
#include "api/view.h"
#include "api/window_api.h"
#include "app/app.h"
#include "app/input.h"
#include "app/dialogs.h"
#include "app/panel_display.h"
#include "engine/context.h"
#include "lui5/lui.h"
#include "render/gl_window.h"
#include "render/matrices.h"

namespace talvor::app {

namespace {

// Camera at the last button press in a 3-D window.
int saved_perspective = 0;
float saved_frontclip = 0.0f, saved_zoom = 1.0f;

// Cursor module: the right button is held for a cursor drag.
int pressed3 = 0;

// Label module: the label being moved, the offset from the pointer to its
// position, and the button of the last press.
int label_id = 0;
int fudge_x = 0, fudge_y = 0;
int lastbutton = 0;

// The window id a record stands for: the 3-D window of its context (kept
// up to date from the interface, which owns the window).
unsigned long gfx_window_of(int slot, gui_context* gtx) {
  unsigned long w = 0;
  int width = 0, height = 0;
  if (talvor_get_window(slot, &w, &width, &height) == TALVOR_OK) gtx->GfxWindow = w;
  return gtx->GfxWindow;
}

void pretty_off_and_drop_frames(int slot) {
  talvor_graphics_mode(slot, TALVOR_PRETTY, TALVOR_OFF);
  talvor_invalidate_frames(slot);
}

// The view matrix StartMatrix times m.
void set_start_times(int slot, const gui_context* gtx, const float m16[16]) {
  float a[4][4], b[4][4], r[4][4];
  std::memcpy(a, gtx->StartMatrix, sizeof a);
  std::memcpy(b, m16, sizeof b);
  mat_mul(r, a, b);
  talvor_set_matrix(slot, &r[0][0]);
}

// Makes the trajectories of a middle click in Trajectory mode.
void make_trajectories(int slot, gui_context* gtx, int curtime, int numtimes, int uvar) {
  float cx = 0, cy = 0, cz = 0;
  talvor_get_cursor(slot, &cx, &cy, &cz);
  float row = 0, col = 0, lev = 0;
  if (talvor_xyz_to_grid(slot, curtime, uvar, cx, cy, cz, &row, &col, &lev) != TALVOR_OK) return;
  if (gtx->Animate) {
    for (int t = 0; t < numtimes; t++) talvor_make_traj(slot, row, col, lev, t, gtx->TrajSet);
  } else {
    talvor_make_traj(slot, row, col, lev, curtime, gtx->TrajSet);
  }
}

// Drops queued events of the window that a new event makes stale: pointer
// motion already superseded. Stops at any other event so that no button,
// key, resize or exposure is lost.
void drop_queued_motion(Display* dpy, unsigned long window) {
  while (XEventsQueued(dpy, QueuedAlready) > 0) {
    XEvent next;
    XPeekEvent(dpy, &next);
    if (next.type != MotionNotify || next.xany.window != window) break;
    XNextEvent(dpy, &next);
  }
}

}  // namespace

void wait_for_input(int ms) { wait_for_displays(ms < 0 ? 0 : ms); }

int get_user_input(int, int block) {
  if (!GfxDpy) return 0;
  const bool own = panel_has_own_display();
  XEvent ev;
  if (block && !own) {
    XNextEvent(GfxDpy, &ev);
  } else {
    // With two displays a blocking wait sleeps on both connections.
    if (block) {
      while (XPending(GuiDpy) == 0 && XPending(GfxDpy) == 0) wait_for_displays(-1);
    }
    if (own && XPending(GuiDpy) > 0)
      XNextEvent(GuiDpy, &ev);
    else if (XPending(GfxDpy) > 0)
      XNextEvent(GfxDpy, &ev);
    else
      return 0;
  }
  // Window ids are only unique on one display: the 3-D window's events
  // come from its display, the pad's from the panel's.
  const bool from_panel = own && ev.xany.display == GuiDpy;
  for (int i = 0; i < 6; i++) {
    gui_context* gtx = talvor::api::context_at(i) ? input_gtx(i) : nullptr;
    if (!gtx) continue;
    const unsigned long w = gfx_window_of(i, gtx);
    if ((!from_panel && w != 0 && ev.xany.window == w) ||
        ((from_panel || !own) && gtx->ProxyWindow != 0 && ev.xany.window == gtx->ProxyWindow))
      return gfx_window_event(i, &ev);
  }
  // Other windows of a separate 3-D display are not the toolkit's.
  if (!own || from_panel) LUI_EventDispatch(&ev);
  return 2;
}

int gfx_window_event(int slot, XEvent* event) {
  gui_context* gtx = input_gtx(slot);
  talvor_context* ctx = talvor::api::context_at(slot);
  if (!gtx || !ctx || !event) return 1;
  unsigned long window = 0;
  int width = 0, height = 0;
  talvor_get_window(slot, &window, &width, &height);
  if (window) gtx->GfxWindow = window;
  int curtime = 0, numtimes = 0;
  talvor_get_timestep(slot, &curtime);
  talvor_get_numtimes(slot, &numtimes);
  int wind[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
  talvor_get_wind_vars(slot, &wind[0], &wind[1], &wind[2], &wind[3], &wind[4], &wind[5], &wind[6],
                       &wind[7], &wind[8]);

  // A burst of motion of one drag: only the newest position matters.
  Display* const dpy = event->xany.display ? event->xany.display : GfxDpy;
  if (event->type == MotionNotify) {
    while (XEventsQueued(dpy, QueuedAlready) > 0) {
      XEvent next;
      XPeekEvent(dpy, &next);
      if (next.type != MotionNotify || next.xany.window != event->xany.window) break;
      XNextEvent(dpy, event);
    }
  }

  // The proxy pad stands for the 3-D window, scaled to its size.
  const bool proxy = gtx->ProxyWindow != 0 && event->xany.window == gtx->ProxyWindow &&
                     (!panel_has_own_display() || event->xany.display == GuiDpy);
  if (proxy && gtx->ProxyWidth > 0 && gtx->ProxyHeight > 0) {
    if (event->type == ButtonPress || event->type == ButtonRelease) {
      event->xbutton.x = static_cast<int>(static_cast<long>(event->xbutton.x) * width / gtx->ProxyWidth);
      event->xbutton.y = static_cast<int>(static_cast<long>(event->xbutton.y) * height / gtx->ProxyHeight);
    } else if (event->type == MotionNotify) {
      event->xmotion.x = static_cast<int>(static_cast<long>(event->xmotion.x) * width / gtx->ProxyWidth);
      event->xmotion.y = static_cast<int>(static_cast<long>(event->xmotion.y) * height / gtx->ProxyHeight);
      talvor_set_pointer(slot, event->xmotion.x, event->xmotion.y);
      talvor_signal_redraw(slot, 1);
    }
  }

  bool taken = false;
  switch (gtx->MouseMode) {
    case MM_SLICE:
      taken = slice_event(slot, event, curtime) != 0;
      break;
    case MM_LABEL:
      taken = labeling_event(slot, event) != 0;
      break;
    case MM_TRAJ: {
      const int r = cursor_event(slot, event);
      if (r == 2) make_trajectories(slot, gtx, curtime, numtimes, wind[0]);
      taken = r != 0;
      break;
    }
    case MM_PROBE:
      if (cursor_event(slot, event) == 1) {
        talvor_graphics_mode(slot, TALVOR_PRETTY, TALVOR_OFF);
        talvor_signal_redraw(slot, 1);
        goto coalesce;
      }
      break;
    default:
      break;
  }
  if (taken) {
    pretty_off_and_drop_frames(slot);
    goto coalesce;
  }

  switch (event->type) {
    case ButtonPress: {
      gtx->StartX = event->xbutton.x;
      gtx->StartY = event->xbutton.y;
      talvor_get_matrix(slot, gtx->StartMatrix);
      talvor_get_camera(slot, &saved_perspective, &saved_frontclip, &saved_zoom);
      const bool dragging = gtx->Rotating || gtx->Zooming || gtx->Translating;
      if (!dragging) {
        if (event->xbutton.button == Button1) gtx->Rotating = 1;
        else if (event->xbutton.button == Button2) gtx->Zooming = 1;
        else if (event->xbutton.button == Button3) gtx->Translating = 1;
      }
      pretty_off_and_drop_frames(slot);
      break;
    }
    case MotionNotify: {
      // A window of no size has no drag to scale.
      if (width <= 0 || height <= 0) break;
      const int dx = event->xmotion.x - gtx->StartX;
      const int dy = event->xmotion.y - gtx->StartY;
      const float w = static_cast<float>(width), h = static_cast<float>(height);
      float m[16];
      if (gtx->Rotating) {
        const float rx = static_cast<float>(200.0 * dy / height);
        const float ry = static_cast<float>(200.0 * dx / width);
        make_matrix(rx, ry, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, m);
        set_start_times(slot, gtx, m);
      } else if (gtx->Zooming) {
        talvor_set_camera(slot, saved_perspective, saved_frontclip + static_cast<float>(dx) / w,
                          saved_zoom * std::exp(-static_cast<float>(dy) / h));
      } else if (gtx->Translating) {
        const float tx = static_cast<float>(2.0 * dx / width);
        const float ty = static_cast<float>(-2.0 * dy / height);
        make_matrix(0.0f, 0.0f, 0.0f, 1.0f, tx, ty, 0.0f, m);
        set_start_times(slot, gtx, m);
      }
      break;
    }
    case ButtonRelease:
      if (event->xbutton.button == Button1) gtx->Rotating = 0;
      else if (event->xbutton.button == Button2) gtx->Zooming = 0;
      else if (event->xbutton.button == Button3) gtx->Translating = 0;
      talvor_signal_redraw(slot, 1);
      break;
    case KeyPress: {
      char text[4];
      KeySym key = NoSymbol;
      const int n = XLookupString(&event->xkey, text, static_cast<int>(sizeof text), &key, nullptr);
      const char c = n > 0 ? text[0] : 0;
      if (c == 'p' || c == 'P') {
        print_cb(slot);
      } else if (c == 'f' || c == 'F') {
        gtx->AnimDelay -= 10;
        if (gtx->AnimDelay <= 0) gtx->AnimDelay = 1;
      } else if (c == 's' || c == 'S') {
        gtx->AnimDelay = gtx->AnimDelay > INT_MAX - 10 ? INT_MAX : gtx->AnimDelay + 10;
      } else if (key >= XK_F1 && key <= XK_F9) {
        static void (*const funcs[9])(int) = {func1, func2, func3, func4, func5,
                                              func6, func7, func8, func9};
        funcs[key - XK_F1](slot);
      }
      break;
    }
    case ConfigureNotify:
      if (proxy) {
        gtx->ProxyWidth = event->xconfigure.width;
        gtx->ProxyHeight = event->xconfigure.height;
      } else if (event->xconfigure.width != ctx->WinWidth ||
                 event->xconfigure.height != ctx->WinHeight) {
        talvor_resize_3d_window(slot, event->xconfigure.width, event->xconfigure.height);
        talvor_invalidate_frames(slot);
      }
      break;
    case Expose:
    case GraphicsExpose:
    case VisibilityNotify:
      talvor_signal_redraw(slot, 2);
      break;
    case ClientMessage: {
      // Looked up on the display of this window: an atom number is only
      // valid on the server that made it.
      const Atom del = XInternAtom(GfxDpy, "WM_DELETE_WINDOW", True);
      if (del != 0 && static_cast<Atom>(event->xclient.data.l[0]) == del) {
        talvor_terminate(1);
        std::exit(0);
      }
      break;
    }
    case DestroyNotify:
      if (!proxy) {
        talvor_terminate(0);
        std::exit(0);
      }
      break;
    default:
      break;
  }

coalesce:
  // Motion queued behind a press belongs to the drag that press starts and
  // is kept; motion behind motion is stale.
  if (event->type == MotionNotify) drop_queued_motion(dpy, event->xany.window);
  return 1;
}

void func1(int slot) {
  gui_context* gtx = input_gtx(slot);
  if (!gtx || !GfxDpy) return;
  if (gtx->PanelOnTop) {
    gtx->PanelOnTop = 0;
    if (gtx->GfxWindow) XRaiseWindow(GfxDpy, gtx->GfxWindow);
  } else {
    gtx->PanelOnTop = 1;
    if (gtx->CpWindow) XRaiseWindow(GuiDpy ? GuiDpy : GfxDpy, gtx->CpWindow);
  }
}

void func2(int slot) {
  info_cb(slot);
  talvor_invalidate_frames(slot);
}

void func3(int slot) {
  gui_context* gtx = input_gtx(slot);
  if (gtx) gtx->Animate = gtx->Animate == 0 ? 1 : 0;
}

void func4(int) {}
void func5(int) {}
void func6(int) {}
void func7(int) {}
void func8(int) {}
void func9(int) {}

void info_cb(int slot) {
  talvor_graphics_mode(slot, TALVOR_INFO, TALVOR_TOGGLE);
  talvor_invalidate_frames(slot);
  talvor_signal_redraw(slot, 1);
}

void print_cb(int slot) {
  char question[1100];
  const char* printer = std::getenv("PRINTER");
  if (printer) std::snprintf(question, sizeof question, "Print to %s?", printer);
  else std::snprintf(question, sizeof question, "Print to default printer?");
  if (!verify(slot, question)) return;
  gui_context* gtx = input_gtx(slot);
  talvor_draw_frame(slot, gtx ? gtx->Animate : 0);
  talvor_swap_frame(slot);
  talvor_print_window(slot);
}

int cursor_event(int slot, XEvent* event) {
  int result = 0;
  if (event->type == ButtonPress && event->xbutton.button == Button3) {
    pressed3 = 1;
    result = 1;
  } else if (event->type == ButtonPress && event->xbutton.button == Button2) {
    result = 2;
  } else if (event->type == ButtonRelease && event->xbutton.button == Button3) {
    pressed3 = 0;
    result = 1;
  }

  if ((event->type == MotionNotify || event->type == ButtonPress) && pressed3) {
    const int x = event->type == MotionNotify ? event->xmotion.x : event->xbutton.x;
    const int y = event->type == MotionNotify ? event->xmotion.y : event->xbutton.y;
    float p[3] = {0, 0, 0}, d[3] = {0, 0, 0};
    float c[3] = {0, 0, 0};
    if (talvor_unproject(slot, static_cast<float>(x), static_cast<float>(y), p, d) == TALVOR_OK &&
        talvor_get_cursor(slot, &c[0], &c[1], &c[2]) == TALVOR_OK) {
      const float t = (c[0] - p[0]) * d[0] + (c[1] - p[1]) * d[1] + (c[2] - p[2]) * d[2];
      talvor_set_cursor(slot, p[0] + t * d[0], p[1] + t * d[1], p[2] + t * d[2]);
      check_cursor_in_bounds(slot);
    }
    result = 1;
  } else if (event->type == KeyPress) {
    char text[10];
    KeySym key = NoSymbol;
    XLookupString(&event->xkey, text, static_cast<int>(sizeof text), &key, nullptr);
    if (key == XK_Up || key == XK_Down || key == XK_Left || key == XK_Right) {
      float cx = 0, cy = 0, cz = 0;
      talvor_get_cursor(slot, &cx, &cy, &cz);
      float row = 0, col = 0, lev = 0;
      if (talvor_xyz_to_grid(slot, 0, 0, cx, cy, cz, &row, &col, &lev) == TALVOR_OK) {
        const float step = talvor_graphics_mode(slot, TALVOR_GRID_COORDS, TALVOR_GET) ? 1.0f : 0.1f;
        const bool shift = (event->xkey.state & ShiftMask) != 0;
        if (key == XK_Up) {
          if (shift) lev += step;
          else row -= step;
        } else if (key == XK_Down) {
          if (shift) lev -= step;
          else row += step;
        } else if (key == XK_Left) {
          col -= step;
        } else {
          col += step;
        }
        if (talvor_grid_to_xyz(slot, 0, 0, row, col, lev, &cx, &cy, &cz) == TALVOR_OK) {
          talvor_set_cursor(slot, cx, cy, cz);
          check_cursor_in_bounds(slot);
        }
      }
      result = 1;
    }
  }
  return result;
}

void check_cursor_in_bounds(int slot) {
  float cx = 0, cy = 0, cz = 0;
  if (talvor_get_cursor(slot, &cx, &cy, &cz) != TALVOR_OK) return;
  float row = 0, col = 0, lev = 0;
  if (talvor_xyz_to_grid(slot, -1, -1, cx, cy, cz, &row, &col, &lev) != TALVOR_OK) return;
  // A position the conversion could not give lands on the grid's first point.
  if (!std::isfinite(row)) row = 0;
  if (!std::isfinite(col)) col = 0;
  if (!std::isfinite(lev)) lev = 0;
  if (talvor_graphics_mode(slot, TALVOR_GRID_COORDS, TALVOR_GET) == 1) {
    // Rounded in double: float row + 0.5 loses the fraction of large rows.
    row = static_cast<float>(std::trunc(static_cast<double>(row) + 0.5));
    col = static_cast<float>(std::trunc(static_cast<double>(col) + 0.5));
    lev = static_cast<float>(std::trunc(static_cast<double>(lev) + 0.5));
  }
  int nr = 0, nc = 0, maxnl = 0;
  talvor_get_size(slot, &nr, &nc, nullptr, nullptr, &maxnl, nullptr, nullptr, nullptr);
  auto clamp = [](float v, int n) {
    const float hi = static_cast<float>(n > 0 ? n - 1 : 0);
    return v < 0.0f ? 0.0f : (v > hi ? hi : v);
  };
  row = clamp(row, nr);
  col = clamp(col, nc);
  lev = clamp(lev, maxnl);
  if (talvor_grid_to_xyz(slot, -1, -1, row, col, lev, &cx, &cy, &cz) == TALVOR_OK)
    talvor_set_cursor(slot, cx, cy, cz);
}

int labeling_event(int slot, XEvent* event) {
  if (event->type == ButtonPress) {
    int x = event->xbutton.x, y = event->xbutton.y;
    if (event->xbutton.button == Button1) {
      label_id = 0;
      talvor_new_label(slot, x, y, &label_id);
      lastbutton = 1;
      return 1;
    }
    if (event->xbutton.button == Button2) {
      int lx = x, ly = y, id = 0;
      if (talvor_find_label(slot, &lx, &ly, &id) == TALVOR_OK) {
        label_id = id;
        fudge_x = lx - x;
        fudge_y = ly - y;
      } else {
        label_id = 0;
      }
      lastbutton = 2;
      return 1;
    }
    if (event->xbutton.button == Button3) {
      int lx = x, ly = y, id = 0;
      if (talvor_find_label(slot, &lx, &ly, &id) == TALVOR_OK) talvor_delete_label(slot, id);
      lastbutton = 3;
      return 1;
    }
    return 0;
  }
  // Only while the middle button is held: the proxy pad reports motion with
  // no button too, and the label stays where the button was let go.
  if (event->type == MotionNotify && lastbutton == 2 && label_id > 0 &&
      (event->xmotion.state & Button2Mask)) {
    talvor_move_label(slot, label_id, event->xmotion.x + fudge_x, event->xmotion.y + fudge_y);
    return 1;
  }
  if (event->type == KeyPress) {
    char text[10];
    KeySym key = NoSymbol;
    if (XLookupString(&event->xkey, text, static_cast<int>(sizeof text), &key, nullptr) == 1) {
      talvor_edit_label(slot, text[0]);
      return 1;
    }
  }
  return 0;
}

gui_context* input_gtx(int slot) { return find_gui_gtx(slot); }

}  // namespace talvor::app
