// Seam: the window interface is not built yet. Asking for it says so and
// points to the text commands; the window interface replaces this file.
#include <cstdio>
#include <cstdlib>

#include "import/gui.h"

namespace talvor::importer {

bool make_gui() {
  std::printf("tlgimport: the window interface is not available yet; start with -t for the text commands\n");
  return false;
}

void gui_loop(grid_db*, tlgstruct*) { std::exit(1); }

}  // namespace talvor::importer
