// The X display of the control panel and every front-end window: the 3-D
// window's own display, or a second display named with -wdpy, with the
// screen, visual, depth and colormap the toolkit was started with.
//
// Include <gtest/gtest.h> before this header in tests (Xlib's macros).
#pragma once

#include <X11/Xlib.h>

extern Display* GuiDpy;
extern int GuiScr;
extern Visual* GuiVisual;
extern int GuiDepth;
extern Colormap GuiColormap;

namespace talvor::app {

// True when the panel lives on a display of its own.
bool panel_has_own_display();

// Waits until an event can be read from the 3-D display or the panel
// display, at most ms milliseconds (ms < 0: as long as it takes), without
// using the processor. Returns at once when events are already queued.
void wait_for_displays(int ms);

// The same for one display.
void wait_for_display(Display* dpy, int ms);

}  // namespace talvor::app
