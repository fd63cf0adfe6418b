// The front end's record per context, and seams of start-up for parts that
// are not part of the program yet. Replace a seam's body with the call to
// its module when that module exists.
#include "app/seams.h"

#include <cstdio>
#include <cstdlib>

#include "app/colortables.h"

#if TALVOR_HAVE_SCRIPT
#include <string>

#include "script/commands.h"
#include "script/drivers.h"
#endif

namespace talvor::app {

namespace {
gui_context* gui_table[6] = {};
}  // namespace

gui_context* create_gui_context(int slot) {
  if (slot < 0 || slot >= 6) return nullptr;
  if (!gui_table[slot]) gui_table[slot] = static_cast<gui_context*>(std::calloc(1, sizeof(gui_context)));
  if (!gui_table[slot]) return nullptr;
  gui_table[slot]->ContextIndex = slot;
#if TALVOR_HAVE_SCRIPT
  // Script commands find the external-function folder of a context in its
  // front-end record, whichever way the script is started.
  talvor::script::set_func_path_source([](int ctx) -> std::string {
    const gui_context* g = find_gui_gtx(ctx);
    return g ? std::string(g->FuncPath) : std::string();
  });
#endif
  return gui_table[slot];
}

gui_context* get_gui_gtx(int slot) {
  if (slot < 0 || slot >= 6 || !gui_table[slot]) {
    std::printf("bad gui_context\n");
    return nullptr;
  }
  return gui_table[slot];
}

gui_context* find_gui_gtx(int slot) { return slot >= 0 && slot < 6 ? gui_table[slot] : nullptr; }

namespace seams {

// SEAM: the control panel. Until it exists, it gives the data set its
// default color tables (so colored slices and colored surfaces show) and
// sets the record's start values that the 3-D window's input relies on.
int make_gui(int slot, const char*, const char*, int) {
  init_colortables(slot);
  gui_context* g = get_gui_gtx(slot);
  if (!g) return 0;
  g->ProxyWindow = 0;
  g->TrajSet = 0;
  g->PanelOnTop = 1;
  g->Rotating = g->Zooming = g->Translating = 0;
  return 0;
}

// The script driver runs the start-up script.
#if TALVOR_HAVE_SCRIPT
int execute_script(int slot, const char* filename) { return ::execute_script(slot, filename); }
#else
int execute_script(int, const char*) { return 0; }
#endif

// SEAM: the toolkit's event dispatch.
int toolkit_event(void*) { return 0; }

// SEAM: the panel's question dialog.
int (*verify_hook)(int, const char*) = nullptr;
int verify(int slot, const char* question) { return verify_hook ? verify_hook(slot, question) : 0; }

}  // namespace seams
}  // namespace talvor::app
