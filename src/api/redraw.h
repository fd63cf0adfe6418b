// The interface functions that tie the engine to the screen: the redraw
// request, drawing and showing a frame, the display-mode switches, the
// per-graphic display switches, the volume-rendered variable, queueing
// every shown graphic of a step, and the very-large mode.
//
// The mode functions (talvor_graphics_mode, talvor_enable_graphics,
// talvor_verylarge_mode) return the state of their flag, not a result code,
// unless the context, the constant or the mode is bad.
#pragma once

int talvor_signal_redraw(int index, int value);
int talvor_check_redraw(int index, int* value);
int talvor_draw_frame(int index, int animflag);
int talvor_draw_3d_only(int index, int animflag);
int talvor_draw_2d_only(int index);
int talvor_swap_frame(int index);
int talvor_invalidate_frames(int index);
int talvor_set_pointer(int index, int x, int y);
int talvor_graphics_mode(int index, int what, int mode);
int talvor_check_volume(int index, int* possible);
int talvor_enable_graphics(int index, int type, int number, int mode);
int talvor_get_volume(int index, int* var);
int talvor_set_volume(int index, int var);
int talvor_make_timestep_graphics(int index, int t);
int talvor_free_graphics(int index);
int talvor_verylarge_mode(int index, int mode);
