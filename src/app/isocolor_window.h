// The color window of isosurfaces, trajectory sets and the topography: one
// color from four sliders, or the values of a variable through a color
// table edited in place.
#pragma once

struct gui_context;

namespace talvor::app {

// Builds the panel's color window (unmapped) at 10, 800.
void make_isocolor_window(gui_context* gtx);
// Opens the window for TALVOR_ISOSURF (number: the variable), TALVOR_TRAJ
// (the set) or TALVOR_TOPO (0), or closes it when it already shows that
// graphic. Another graphic type is reported and changes nothing.
void show_isocolor_window(gui_context* gtx, int graphic, int number);
void hide_isocolor_window(gui_context* gtx);
// Shows the graphic being edited again with what is stored now.
void refresh_isocolor_window(gui_context* gtx);

}  // namespace talvor::app
