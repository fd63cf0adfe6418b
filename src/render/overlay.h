// The 2-D overlay drawn over the 3-D pass of every frame, in window pixels
// with y counted down from the top edge: the clock with time, date, step
// and weekday, the pending-work and memory line, the probe readout of every
// variable at the 3-D cursor, the cursor position as text, a drawn pointer,
// the user's text labels and a color legend for every colored graphic shown.
//
// The texts are made by the formatting functions below (no GL needed), so
// what the overlay shows can be checked on its own.
//
// Include <gtest/gtest.h> before this header in tests (Xlib's macros).
#pragma once

#include <cstdint>
#include <string>

struct talvor_context;

// The whole overlay of a context, after set_2d: clock (and the emblem) when
// DisplayClock, information line when DisplayInfo, probe when DisplayProbe,
// cursor text when DisplayCursor and DisplayBox, the pointer when PointerX
// and PointerY are not negative, the labels in LabelColor, the legends when
// DisplayLegends.
void render_2d_only(talvor_context* ctx);

void draw_clock(talvor_context* ctx, uint32_t color);
void print_info(talvor_context* ctx);
void draw_probe(talvor_context* ctx);
// The cursor's position as text at the right edge, for one time step.
void print_cursor_position(talvor_context* ctx, int time);
void draw_fake_pointer(talvor_context* ctx);
void render_text_labels(talvor_context* ctx);
void draw_color_legends(talvor_context* ctx);
// One legend of variable var for a graphic type (TALVOR_ISOSURF,
// TALVOR_CHSLICE, TALVOR_CVSLICE, TALVOR_VOLUME, TALVOR_TRAJ, TALVOR_TOPO)
// with the bottom of its bar at (x, y); the room it took (width for the top
// and bottom positions, height for the sides), 0 when nothing was drawn.
int draw_legend(talvor_context* ctx, int var, int type, int x, int y);

namespace talvor::render {

struct pixel_point {
  int x, y;
};

// End of the clock hand for step cur of num (12 o'clock for no steps).
pixel_point clock_hand_end(int cur, int num);
// "HH:MM:SS" of seconds since midnight.
std::string clock_time_text(int seconds);
// Year (0 for 1900, past 99 for 2000 on) and day of the year (from 1) of a
// day number, 1 January 1900 being day 1: the inverse of the grid file
// library's YYDDD-to-days conversion.
void split_day(int64_t day, int64_t* year, int64_t* day_of_year);
// The date of a day number (1 January 1900 is day 1): "DD Mon YY", or the
// five-digit YYDDD with the Julian-date mode.
std::string clock_date_text(int day, int julian);
// "%d of %d" with the step counted from 1.
std::string clock_step_text(int cur, int num);
// The weekday of a day number, for any day number.
const char* weekday_name(int day);
// Whether the clock shows the weekday: one step, or steps under two days apart.
bool weekday_shown(const talvor_context* ctx);

// "Pending: %d   Memory Used: %d", or "Pending: %d" when used is negative
// (no memory pool).
std::string info_text(int pending, int used);

// Value of a variable at the 3-D cursor for the current step (1.0e35 when
// missing or outside its levels).
float probe_value(talvor_context* ctx, int var);
// "%-4s" of the name, and "=MISSING" or "=%.3g %s" of the value.
std::string probe_name_text(const char* name);
std::string probe_value_text(float value, const char* units);
// The x of the value column: the widest variable name of the context in
// the window font (11 pixels a character for a name the font gives no
// width). Worked out at every draw, so it follows the names and the font.
int probe_column(talvor_context* ctx);

// The three lines of the cursor readout for a time step: "Row: %g" ...
// with grid-coordinate readout, else "Lat: %g", "Lon: %g", "Hgt: %g" (the
// pressure for a millibar vertical system).
void cursor_texts(const talvor_context* ctx, int time, std::string out[3]);

// Field width of the legend numbers of a range: the length of the larger
// magnitude printed with "% .0f", plus 3.
int legend_number_width(float minval, float maxval);
// A legend number: space flag, the given field width, two decimals.
std::string legend_value_text(float value, int width);
// "%s (%s)" of name and units, or the name alone without units.
std::string legend_title(const char* name, const char* units);

}  // namespace talvor::render
