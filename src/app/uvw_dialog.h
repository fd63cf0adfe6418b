// The wind-variables dialog of UVW VARS..: the east/west, north/south and
// vertical wind variables of the trajectories and of the two sets of wind
// and stream slices, typed as variable names.
#pragma once

struct gui_context;

namespace talvor::app {

// Opens the dialog (building it at its first opening) with the variables
// in force; Apply and OK hand the nine to the interface, an empty or
// unknown name meaning none.
void show_uvw_widget(gui_context* gtx);

}  // namespace talvor::app
