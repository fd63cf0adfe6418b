// The table of the front end's records, one per context slot, and the
// panel display with the waits on it.
#include "app/gui.h"

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/panel_display.h"
#include "render/gl_window.h"
#include "script/commands.h"

Display* GuiDpy = nullptr;
int GuiScr = 0;
Visual* GuiVisual = nullptr;
int GuiDepth = 0;
Colormap GuiColormap = 0;

namespace talvor::app {

char tlgfile[1000] = "";

namespace {

gui_context* gtx_table[6] = {};

}  // namespace

gui_context* create_gui_context(int slot) {
  if (slot < 0 || slot >= 6) return nullptr;
  // Script commands find the external-function folder of a context in its
  // record, whichever way the script is started.
  talvor::script::set_func_path_source([](int ctx) -> std::string {
    const gui_context* g = find_gui_gtx(ctx);
    return g ? std::string(g->FuncPath) : std::string();
  });
  destroy_gui_context(gtx_table[slot]);
  gtx_table[slot] = nullptr;
  gui_context* g = static_cast<gui_context*>(std::calloc(1, sizeof(gui_context)));
  if (!g) return nullptr;
  g->ContextIndex = slot;
  gtx_table[slot] = g;
  return g;
}

void destroy_gui_context(gui_context* gtx) {
  if (!gtx) return;
  for (gui_context*& g : gtx_table)
    if (g == gtx) g = nullptr;
  std::free(gtx);
}

gui_context* get_gui_gtx(int slot) {
  gui_context* g = find_gui_gtx(slot);
  if (!g) std::printf("bad gui_context\n");
  return g;
}

gui_context* find_gui_gtx(int slot) { return slot >= 0 && slot < 6 ? gtx_table[slot] : nullptr; }

bool panel_has_own_display() { return GuiDpy && GuiDpy != GfxDpy; }

namespace {

// Waits on the connections of up to two displays.
void wait_on(Display* a, Display* b, int ms) {
  struct pollfd p[2];
  int n = 0;
  for (Display* d : {a, b}) {
    if (!d) continue;
    XFlush(d);
    if (XEventsQueued(d, QueuedAfterReading) > 0) return;
    p[n++] = {ConnectionNumber(d), POLLIN, 0};
  }
  if (n > 0) poll(p, static_cast<nfds_t>(n), ms < 0 ? -1 : ms);
}

}  // namespace

void wait_for_displays(int ms) { wait_on(GfxDpy, panel_has_own_display() ? GuiDpy : nullptr, ms); }

void wait_for_display(Display* dpy, int ms) { wait_on(dpy, nullptr, ms); }

}  // namespace talvor::app
