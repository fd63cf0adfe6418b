// Bringing the panel up to date after settings, a script or an expression
// changed the context behind its back.
#pragma once

namespace talvor::app {

// Fills every open window again from the context, refreshes the two color
// windows, and gives every matrix cell, the PERSPEC button, the trajectory
// window and the wind and stream buttons the colors and states stored now.
// The other pad buttons are left as they are.
void reset_widgets(int slot);
// Queues, not urgent, every displayed contour and colored slice of every
// variable and every displayed horizontal and vertical wind and horizontal
// stream slice of both sets, for every time step.
void recompute_graphics(int slot);

// After a script, a restore or the interpreter: every variable made since
// the panel last looked gets its matrix row, the panel is refreshed, the
// displayed slices are queued again when recompute is set, and a redraw is
// asked for.
void refresh_after_run(int slot, bool recompute);

}  // namespace talvor::app
