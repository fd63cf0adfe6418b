// The window interface: a main window listing every grid and holding the
// output parameters, with windows for selecting, for the output projection,
// vertical system and options, and a file browser.
#pragma once

#include "import/importer.h"

namespace talvor::importer {

// Opens the display and creates the windows; false (after a message) when
// the interface cannot be had.
bool make_gui();
// Loads the windows from the database and runs the event loop; ends the
// program.
[[noreturn]] void gui_loop(grid_db* db, tlgstruct* out);

}  // namespace talvor::importer
