// Input of the 3-D window, as far as the main loop needs it: exposure
// (redraw), resizing (new viewport, cached frames dropped) and closing (the
// program ends). Mouse and keys come with the full input handling.
#include <X11/Xlib.h>
#include <poll.h>

#include <cstdio>
#include <cstdlib>

#include "api/redraw.h"
#include "api/talvor.h"
#include "app/app.h"
#include "app/seams.h"
#include "engine/context.h"
#include "render/gl_window.h"

namespace talvor::app {

void wait_for_input(int ms) {
  if (!GfxDpy) return;
  XFlush(GfxDpy);
  if (XPending(GfxDpy) > 0) return;
  struct pollfd p = {ConnectionNumber(GfxDpy), POLLIN, 0};
  poll(&p, 1, ms < 0 ? 0 : ms);
}

int get_user_input(int slot, int block) {
  talvor_context* ctx = talvor::api::context_at(slot);
  if (!GfxDpy || !ctx) return 0;
  if (!block && XPending(GfxDpy) == 0) return 0;
  XEvent ev;
  XNextEvent(GfxDpy, &ev);
  if (ev.xany.window != ctx->GfxWindow) return seams::toolkit_event(&ev) ? 2 : 0;

  switch (ev.type) {
    case Expose:
      if (ev.xexpose.count == 0) talvor_signal_redraw(slot, 1);
      break;
    case ConfigureNotify:
      if (ev.xconfigure.width != ctx->WinWidth || ev.xconfigure.height != ctx->WinHeight) {
        set_current_window(ctx);
        resize_3d_window(ev.xconfigure.width, ev.xconfigure.height);
        talvor_invalidate_frames(slot);
      }
      break;
    case ClientMessage: {
      static Atom del = XInternAtom(GfxDpy, "WM_DELETE_WINDOW", False);
      if (static_cast<Atom>(ev.xclient.data.l[0]) == del) {
        talvor_terminate(1);
        std::exit(0);
      }
      break;
    }
    case DestroyNotify:
      talvor_terminate(0);
      std::exit(0);
    default:
      break;
  }
  return 1;
}

}  // namespace talvor::app
