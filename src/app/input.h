// The 3-D window's input handling: the event handler of the 3-D window and
// the cursor and label modules it uses, the key actions, and the record
// lookup that input uses for slots that may be empty.
#pragma once

#include "app/gui.h"

union _XEvent;

namespace talvor::app {

// Handles one event of a context's 3-D window (or of the pad that stands
// for it); returns 1.
int gfx_window_event(int slot, union _XEvent* event);
// The right button drags the cursor, the arrow keys step it; 1 handled, 2
// the middle button was pressed (not consumed), else 0.
int cursor_event(int slot, union _XEvent* event);
// Snaps the cursor to grid points when grid coordinates are shown and
// keeps it inside the grid.
void check_cursor_in_bounds(int slot);
// Label mode: make, move, delete and type labels; 1 when the event was used.
int labeling_event(int slot, union _XEvent* event);
// The actions of the keys F1 to F9.
void func1(int slot);
void func2(int slot);
void func3(int slot);
void func4(int slot);
void func5(int slot);
void func6(int slot);
void func7(int slot);
void func8(int slot);
void func9(int slot);
// Toggles the information line.
void info_cb(int slot);
// Asks whether to print, and prints the window on OK.
void print_cb(int slot);
// Slice mode: the right button picks a shown slice's handle within 15
// pixels, drags it and, on release, stores the slice and queues it for
// every time step; 1 when the event was used.
int slice_event(int slot, union _XEvent* event, int time);
// Picks the nearest handle of a shown slice; 1 when one is near enough.
int find_nearest_slice(int slot, int x, int y, int t, int* kind, int* number, int* handle);
// Squared window distances from (x, y) to the nearest handle of a slice.
float distance_to_hslice(int slot, int x, int y, int t, int var, float level, int* handle);
float distance_to_vslice(int slot, int x, int y, int t, int var, float r0, float c0, float r1,
                         float c1, int* handle);
// Moves a slice to the pointer; stores and queues it when recompute is set.
void move_slice(int slot, int x, int y, int kind, int t, int number, int handle, int recompute);
int move_hslice(int slot, int x, int y, int t, int var, float* level, int handle);
int move_vslice(int slot, int x, int y, int t, int var, float* r0, float* c0, float* r1,
                float* c1, int handle);
// The parameter t of the point of the line a + t v nearest to the ray
// p + s d; 0 for parallel lines.
float point_nearest_line(const float a[3], const float v[3], const float p[3], const float d[3]);
// The record of a slot, or null without a message.
gui_context* input_gtx(int slot);

}  // namespace talvor::app
