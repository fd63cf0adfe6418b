// The front end's record per context and the parts of the front end that
// start-up calls but that are not part of the program yet: the control
// panel and the toolkit's event dispatch. Each seam is one function in
// seams.cpp.
#pragma once

struct gui_context {
  int context_index;
  int Animate;     // 0 stopped, 1 forward, -1 backward
  int AnimDelay;   // minimum milliseconds from one animation frame to the next
  char FuncPath[1000];
};

namespace talvor::app {

// Makes the record of a context slot (null when out of memory).
gui_context* create_gui_context(int slot);
// The record of a slot, null when none was made.
gui_context* get_gui_gtx(int slot);

namespace seams {

// The control panel (nothing yet).
int make_gui(int slot, const char* datafile, const char* wdpy, int volumeflag);
// The start-up script (the script driver; nothing without it).
int execute_script(int slot, const char* filename);
// An X event that is not the 3-D window's goes to the toolkit; 1 when it
// took it (nothing yet: 0).
int toolkit_event(void* xevent);

}  // namespace seams
}  // namespace talvor::app
