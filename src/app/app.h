// The talvor program: start-up, the main loop and the 3-D window's input.
#pragma once

#include <cstdio>

#include "app/options.h"

namespace talvor::app {

// Runs the start-up sequence for the command line up to the main loop.
// Returns -1 with *slot set when the main loop is to run, else the exit
// status start-up ends the program with (its messages already printed).
int startup(int argc, const char* const* argv, int* slot);

// The same from options already parsed.
int startup_with(const options& opts, int* slot);

// The 3-D window: the screen size from the default display, then
// talvor_init_window; exits with status 1 when the display cannot be opened
// or the geometry mode is unknown.
int make_gfx_window(int slot, const char* title, int mode, int x, int y, int width, int height);

// Terminal prompts for the parameters of a chosen projection or vertical
// system, with the values in use as defaults; Return keeps a value.
void prompt_for_projection_args(int slot, int projection, float args[100]);
void prompt_for_vertical_args(int slot, int vertical, float args[101]);
// One line of standard input: empty (or end of input) keeps *f, any other
// text replaces it by its leading number (0 when there is none).
void input_float(float* f, FILE* in = stdin);

// The main loop; does not return.
[[noreturn]] void main_loop(int slot);
// The loop for a number of passes (< 0: for ever), for the loop's tests.
void run_loop(int slot, long passes);

// Time step after cur when animating forward (animate > 0) or backward,
// wrapping within numtimes steps.
int next_step(int cur, int numtimes, int animate);

// Flag 0 starts the frame timer and returns 0; flag 1 returns the
// milliseconds since the start.
int timer(int flag);

// Takes one X event of the 3-D window's display and handles it (expose,
// resize and close of the 3-D window), waiting for one when block is set.
// 0: nothing was waiting; 1: an event of the 3-D window; 2: an event for the
// toolkit.
int get_user_input(int slot, int block);
// Waits up to ms milliseconds for input on the 3-D window's display
// without using the processor; returns at once when events are queued.
void wait_for_input(int ms);

// Times the pacing of the last animation frame waited for input (for tests
// that check the loop sleeps instead of spinning).
extern long pace_waits;

}  // namespace talvor::app
