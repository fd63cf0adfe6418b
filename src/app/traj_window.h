// The trajectory window, shown while the 3-D window is in Trajectory mode:
// the eight trajectory sets (display, the set new trajectories go into,
// each set's color window), the step and length of new trajectories, ribbon
// drawing, and deleting trajectories.
#pragma once

struct gui_context;

namespace talvor::app {

// Builds the window (unmapped) at 405, 830.
void make_trajectory_window(int slot);
// Shows the sets' colors and display states and the step, length and
// ribbon in force.
void refresh_trajectory_window(gui_context* gtx);

}  // namespace talvor::app
