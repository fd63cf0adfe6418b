// The front end's record per context, and seams of start-up for parts that
// are not part of the program yet. Replace a seam's body with the call to
// its module when that module exists.
#include "app/seams.h"

#include <cstdlib>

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
  if (gui_table[slot]) gui_table[slot]->context_index = slot;
  return gui_table[slot];
}

gui_context* get_gui_gtx(int slot) {
  if (slot < 0 || slot >= 6) return nullptr;
  return gui_table[slot];
}

namespace seams {

// SEAM: the control panel.
int make_gui(int, const char*, const char*, int) { return 0; }

// The script driver runs the start-up script. Script commands find the
// external-function folder of a context in its front-end record.
#if TALVOR_HAVE_SCRIPT
int execute_script(int slot, const char* filename) {
  talvor::script::set_func_path_source([](int ctx) -> std::string {
    const gui_context* g = get_gui_gtx(ctx);
    return g ? std::string(g->FuncPath) : std::string();
  });
  return ::execute_script(slot, filename);
}
#else
int execute_script(int, const char*) { return 0; }
#endif

// SEAM: the toolkit's event dispatch.
int toolkit_event(void*) { return 0; }

}  // namespace seams
}  // namespace talvor::app
