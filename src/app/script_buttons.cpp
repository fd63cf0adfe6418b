// SCRIPT.. and INTERP..: script commands run from the panel.
//
// SCRIPT.. opens the file browser (one for the whole program, made at its
// first use); the file chosen runs as a script for the context of the
// panel whose button opened the browser. INTERP.. raises the terminal
// window (named by WINDOWID) and runs the interactive interpreter there
// until the user ends it; the panel and the 3-D window wait meanwhile.
// After either, variables the commands made get their matrix rows and the
// panel shows what the commands changed.
//
// A WINDOWID that names no window (the terminal was closed, or the
// variable was inherited from elsewhere) is reported; the X error it
// raises is caught on the connection opened for the raise alone.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

#include "app/dialogs.h"
#include "app/file_buttons.h"
#include "app/gui.h"
#include "app/refresh.h"
#include "lui5/lui.h"
#include "script/drivers.h"

namespace talvor::app {

namespace {

lui_browser* browser = nullptr;

int run_script_cb(lui_browser* br, char* file) {
  const int slot = br ? br->context_index : -1;
  if (!get_gui_gtx(slot) || !file) return 0;
  if (!execute_script(slot, file)) alert(slot, "Script returned error status");
  refresh_after_run(slot, true);
  return 0;
}

int x_errors = 0;
int count_error(Display*, XErrorEvent*) {
  x_errors++;
  return 0;
}

// Raises the window WINDOWID names on the display DISPLAY names, when both
// are set; a window that does not exist is reported, never fatal.
void raise_terminal_window() {
  const char* name = std::getenv("DISPLAY");
  if (!name) return;
  Display* d = XOpenDisplay(name);
  if (!d) return;
  const char* id = std::getenv("WINDOWID");
  const unsigned long window = id ? std::strtoul(id, nullptr, 10) : 0;
  if (window != 0) {
    XSync(d, False);
    x_errors = 0;
    XErrorHandler previous = XSetErrorHandler(count_error);
    XRaiseWindow(d, window);
    XSync(d, False);
    XSetErrorHandler(previous);
    if (x_errors > 0)
      std::printf("Unable to raise the terminal window %s (WINDOWID): no such window\n", id);
  }
  XCloseDisplay(d);
}

}  // namespace

lui_browser* script_browser() { return browser; }

int script_cb(lui_button* b) {
  gui_context* gtx = gtx_of(b);
  if (!gtx) return 0;
  LUI_ContextIndex(gtx->ContextIndex);
  if (!browser) {
    LUI_BorderWidth(2);
    browser = LUI_BrowserCreate(300, 400);
    if (!browser) return 0;
  }
  // The scripts run for the context whose SCRIPT.. opened the browser.
  LUI_BrowserCallback(browser, run_script_cb);
  LUI_BrowserActivate(browser, nullptr);
  return 0;
}

int interpret_cb(lui_button* b) {
  gui_context* gtx = gtx_of(b);
  if (!gtx) return 0;
  raise_terminal_window();
  interpret(gtx->ContextIndex);
  refresh_after_run(gtx->ContextIndex, false);
  return 0;
}

}  // namespace talvor::app
