// What the number fields of the panel's windows make of the text typed into
// them, one rule per kind of field. Each rule starts from the value in
// force: a text that does not begin with a finite number, or a number the
// field cannot take, never reaches the interface as garbage.
#pragma once

namespace talvor::app {

// The leading number of a text (blanks before it skipped, C locale), or
// current when the text begins with no finite number.
float read_field_number(const char* text, float current);

// A contour window's field, from the values in force (interval, low,
// high) and the variable's value range: "interval" alone spans the range,
// "interval (low,high)" a part of it; an interval of 0 keeps the old one,
// and limits not in increasing order give the whole range. A number of the
// parenthesised form that cannot be read keeps its old value.
struct contour_request {
  float interval, low, high;
};
contour_request read_contour_text(const char* text, float interval, float low, float high,
                                  float min, float max);

// The scale of a wind slice: 0 becomes 1.
float read_wind_scale(const char* text, float current);
// The density of a wind slice (outside 0..1 becomes 1; 0 itself is taken)
// or of a stream slice (kept within 0.5..2).
float read_wind_density(const char* text, float current, bool stream);
// The step or length multiplier of new trajectories: 0 or below becomes 1.
float read_traj_multiplier(const char* text, float current);

}  // namespace talvor::app
