// The front end's record per context and the parts of the front end that
// start-up calls but that are not part of the program yet: the control
// panel and the toolkit's event dispatch. Each seam is one function in
// seams.cpp.
#pragma once

struct gui_context {
  int ContextIndex;  // the context number 0..5
  int Animate;       // 0 stopped, 1 forward, -1 backward
  int AnimDelay;     // minimum milliseconds from one animation frame to the next
  unsigned long GfxWindow;    // the 3-D window
  unsigned long CpWindow;     // the control panel's top-level window, 0 none
  unsigned long ProxyWindow;  // input pad standing for the 3-D window, 0 none
  int ProxyWidth, ProxyHeight;
  int MouseMode;  // 1 Normal, 2 Trajectory, 3 Label, 4 Slice, 5 Probe; 0 as Normal
  int TrajSet;    // trajectory set 0..7 new trajectories go into
  int PanelOnTop;  // the F1 state
  int StartX, StartY;  // pointer at the last button press in the 3-D window
  int Rotating, Zooming, Translating;  // drag flags, at most one set
  float StartMatrix[16];               // view matrix saved at that press
  char FuncPath[1000];
};

// Mouse modes of the 3-D window.
inline constexpr int MM_NORMAL = 1;
inline constexpr int MM_TRAJ = 2;
inline constexpr int MM_LABEL = 3;
inline constexpr int MM_SLICE = 4;
inline constexpr int MM_PROBE = 5;

namespace talvor::app {

// Makes the record of a context slot (null when out of memory).
gui_context* create_gui_context(int slot);
// The record of a slot, null when none was made.
gui_context* get_gui_gtx(int slot);
// The same without the message, for callers that look through every slot.
gui_context* find_gui_gtx(int slot);

namespace seams {

// The control panel (nothing yet).
int make_gui(int slot, const char* datafile, const char* wdpy, int volumeflag);
// The start-up script (the script driver; nothing without it).
int execute_script(int slot, const char* filename);
// An X event that is not the 3-D window's goes to the toolkit; 1 when it
// took it (nothing yet: 0).
int toolkit_event(void* xevent);
// The modal question: 1 for OK, 0 for Cancel. Without the panel's dialog
// the answer comes from verify_hook when one is set, else Cancel.
int verify(int slot, const char* question);
extern int (*verify_hook)(int slot, const char* question);

}  // namespace seams
}  // namespace talvor::app
