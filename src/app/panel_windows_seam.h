// SEAM: the windows the control panel opens that are not built yet: the
// trajectory window, the settings save and restore dialogs, the image save
// dialog, the expression window, the NEW VAR.. window, the single-color
// editor, the color window of isosurfaces, trajectories and topography, the
// wind-variables dialog, and the SCRIPT.. and INTERP.. functions.
//
// Each stands in for its window with an empty top-level window of the same
// place and size, titled by a label and closed by its Close button, made
// unmapped with the panel and mapped by the button or cell that opens it.
// The module that builds a window replaces its functions here, and the seam
// goes when the last of them is built.
#pragma once

struct gui_context;
struct lui_button;

namespace talvor::app {

// Made with the panel, in this order, after the dialogs of dialogs.h.
void make_trajectory_window(int slot);
void make_save_window(int slot);
void make_restore_window(int slot);
void make_savepic_window(int slot);
void make_expr_window(int slot);
void make_rgb_sliders(gui_context* gtx);
void make_isocolor_window(gui_context* gtx);

// Opened by the panel: the single-color editor of one graphic (matrix
// columns 1 to 4, wind and stream buttons, MAP), the color window of an
// isosurface, a trajectory set or the topography, the wind-variables dialog.
void show_rgb_sliders(gui_context* gtx, int graphic, int number);
void show_isocolor_window(gui_context* gtx, int graphic, int number);
void show_uvw_widget(gui_context* gtx);

// The pad buttons NEW VAR.., SAVE.., RESTORE, SAVE PIC, SCRIPT.. and INTERP...
int newvar_cb(lui_button* button);
int save_cb(lui_button* button);
int restore_cb(lui_button* button);
int savepic_cb(lui_button* button);
int script_cb(lui_button* button);
int interpret_cb(lui_button* button);

}  // namespace talvor::app
