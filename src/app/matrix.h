// The variable matrix of the control panel and the windows its cells open:
// the isosurface level window, the two contour interval windows and the
// color-table editor of colored slices and volumes.
//
// A row is a variable; a column is a kind of graphic, numbered as the
// interface's graphic types: 0 isosurface, 1 horizontal and 2 vertical
// contour slice, 3 horizontal and 4 vertical colored slice, 5 volume.
#pragma once

struct gui_context;
struct lui_button_matrix;
struct lui_newslider;
struct lui_newbutton;
struct lui_field;
struct lui_colorbar;

namespace talvor::app {

// The matrix's callback; returns 1.
int button_matrix_cb(lui_button_matrix* matrix, int row, int column, int button);

// Queues a per-variable or per-slice graphic for every time step, the
// current one urgent unless urgent_current is false: make is the
// interface's make call of the graphic.
void queue_every_step(int slot, int (*make)(int index, int time, int number, int urgent),
                      int number, bool urgent_current = true);

// Built with the panel (unmapped), each 384 or 380 wide, below the panel
// at the heights create_widgets gives.
void make_isosurf_window(gui_context* gtx, int y);
void make_slice_windows(gui_context* gtx, int hy, int vy);
void make_color_editor(gui_context* gtx, int y);

// Fill and map a window for a variable.
void map_isosurf_window(int slot, int var);
void map_hslice_window(int slot, int var);
void map_vslice_window(int slot, int var);
// Window callbacks, each returning 0.
int isosurface_cb(lui_newslider* slider, float value);
int newsurf_cb(lui_newbutton* button, int state);
int hslice_cb(lui_field* field, char* text);
int vslice_cb(lui_field* field, char* text);

// The color-table editor for graphic type 3, 4 or 5 of a variable.
void show_colorbar_window(int slot, int graphic, int var);
// Gives the editor, when it shows a table, that table again (with its
// variable's value range now) for the panel of slot.
void refresh_colorbar_window(int slot);
void hide_colorbar_window(int slot);
// A colored slice (type 3 or 4) at a constant opacity 0..255.
void set_slice_alpha(int slot, int graphic, int var, int alpha);
int colorbar_cb(lui_colorbar* editor, int code);
// The graphic type and variable whose table the editor shows; -1, -1 when
// it is hidden.
void colorbar_shown(int* graphic, int* var);

}  // namespace talvor::app
