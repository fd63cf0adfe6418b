// Arithmetic of the widgets that needs no display: scrollbar knobs and paging,
// slider values and texts, text-field scrolling, the color editor's maps
// between pixels, table entries and intensities, and file-browser paths.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace talvor::lui {

struct Rect {
  int x, y, width, height;
};

// The knob of a scrollbar of the given outer size and bevel width. For a
// horizontal bar (orientation != 1) x and y, widths and heights swap roles.
Rect scroll_knob(int orientation, int width, int height, int border, float size, float position);

// Percent moved by one click on the trough: 100 / (100 / size - 1); 0 when the
// knob fills the trough (size >= 100) or has no length.
float scroll_page_step(float size);

// Knob position for a drag whose pointer is at coord (y of a vertical bar, x of
// a horizontal one), clamped to 0..100; 0 when the knob fills the trough.
float scroll_drag_position(int orientation, int width, int height, int border, int delta,
                           float size, int coord);

// First entry shown for a scrollbar position: (count - rows) x position / 100,
// truncated, not below 0.
int scroll_first(int count, int rows, float position);

// Slider value for the pointer x in a slider of inner width W.
float slider_value(float low, float high, int type, int W, int pointer_x);

// Marker column of a slider: 10 when the range is empty.
int slider_marker(int W, float low, float high, float value);

// The slider's number text: "%7.2f" or "%7.5f" with the padding and the
// trailing zeros dropped for a real slider, "%d" of the rounded value else.
std::string slider_text(int type, float v);

// Text-field scrolling after a change of text or cursor.
int field_scroll(int length, int columns, int scroll, int curpos);

// The color editor's maps (f frame width, W window width, n entries).
int colorbar_index(int x, int f, int W, int n);
int colorbar_column(int i, int f, int W, int n);
int colorbar_row(int v, int wedge_y, int f);
int colorbar_intensity(int y, int wedge_y, int f);
// The file line that table entry i takes when a file of m entries over
// fmin..fmax is loaded into a table of n entries over min..max.
int colorbar_resample(int i, int n, float min, float max, int m, float fmin, float fmax);

// The byte at a bit shift of a packed table entry (a color component).
inline int colorbar_component(uint32_t entry, int shift) {
  return static_cast<int>((entry >> shift) & 0xff);
}

// The color editor's text file: a header line "%d %f %f %f %f" (entry
// count, value range, curvature, shift) and one line "%d %d %d %d" of red,
// green, blue and opacity bytes per entry. shifts[0..3] are the bit shifts of
// the four components inside a packed entry.
struct color_file {
  int count = 0;
  float min = 0, max = 0, curvature = 0, shift = 0;
  std::vector<uint32_t> entries;  // count entries, packed
};
void colorbar_write_file(FILE* f, const uint32_t* table, int n, float min, float max,
                         float curvature, float shift, const int shifts[4]);
// The whole file, checked before anything is used: false when it is short or
// malformed (a count outside 1..max_entries, a component outside 0..255).
bool colorbar_read_file(FILE* f, const int shifts[4], int max_entries, color_file* out);
// A table of n entries over min..max filled from a file read whole: entry i
// takes the file's line for its value (colorbar_resample), or, over an empty
// range in the file, the line at the same relative position.
void colorbar_fill(const color_file& file, uint32_t* table, int n, float min, float max);

// The parent of a directory path ending in a slash: /usr/local/ -> /usr/,
// /usr/ -> /, / -> /.
std::string browser_parent(const std::string& current);

// True when path lies inside directory dir (dir itself excluded), whole path
// components compared: /home/u does not contain /home/user2/f.
bool path_inside(const std::string& path, const std::string& dir);

// The path reported for name chosen in directory current, relative to the
// working directory pwd when it lies below it.
std::string browser_result(const std::string& current, const std::string& name,
                           const char* pwd);

}  // namespace talvor::lui
