// Display-free arithmetic of the widgets (see helpers.h). Reals are computed
// in single precision and truncated, as the widgets draw them.
#include "lui5/helpers.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace talvor::lui {

namespace {
int clampi(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
// Converting a NaN or an out-of-range float to int is undefined in C++, so NaN becomes 0 and large
// values stop at two thousand million either way, which fits a 32-bit int.
int trunc_int(float v) {
  if (!(v == v)) return 0;
  if (v >= 2.0e9f) return 2000000000;
  if (v <= -2.0e9f) return -2000000000;
  return static_cast<int>(v);
}
}  // namespace

// Works along the bar's long axis and swaps the roles only in the returned Rect. A vertical bar 20
// by 200 with border 2, size 50 and position 100 gets length 194 / 2 = 97 and start 3 + 97 = 100,
// so the knob ends at 197, one pixel short of the bevel.
Rect scroll_knob(int orientation, int width, int height, int border, float size,
                 float position) {
  int along = orientation == 1 ? height : width;
  int across = orientation == 1 ? width : height;
  int b = border;
  int len = trunc_int(static_cast<float>(along - 2 * b - 2) * size / 100.0f);
  // The minimum is applied before the start is computed, so the travel is based on the length
  // really drawn and the knob stays inside the trough.
  if (len < 10) len = 10;
  int lead = b + 1 + trunc_int(static_cast<float>(along - 2 * b - len - 2) * position / 100.0f);
  int side = b + 1;
  int thick = across - 2 * b - 2;
  if (orientation == 1) return Rect{side, lead, thick, len};
  return Rect{lead, side, len, thick};
}

float scroll_page_step(float size) {
  // Written as a negated comparison so that a NaN size also returns 0.
  if (!(size > 0.0f) || size >= 100.0f) return 0.0f;
  // A size of 25 means four pages, and three steps of 33.3 lead from the first to the last.
  return 100.0f / (100.0f / size - 1.0f);
}

float scroll_drag_position(int orientation, int width, int height, int border, int delta,
                           float size, int coord) {
  // Only the length is wanted here. Taking it from scroll_knob includes the 10-pixel minimum, so
  // the drag range matches the drawn knob.
  Rect k = scroll_knob(orientation, width, height, border, size, 0.0f);
  int along = orientation == 1 ? height : width;
  int len = orientation == 1 ? k.height : k.width;
  int span = along - 2 * border - len - 2;
  if (span <= 0) return 0.0f;
  // The pixel offset of the knob becomes a percentage of its free travel. With length 200, border
  // 2, size 50 and delta 0, the span is 97 and coord 101 gives 97 / 97, or 100.
  float p = static_cast<float>(coord - border - delta - 2) / static_cast<float>(span) * 100.0f;
  if (p < 0.0f) p = 0.0f;
  if (p > 100.0f) p = 100.0f;
  return p;
}

int scroll_first(int count, int rows, float position) {
  // With 50 entries and 20 rows, position 100 gives 30, so the last page is full. Fewer entries
  // than rows make the product negative, and 0 is returned.
  int t = trunc_int(static_cast<float>(count - rows) * position / 100.0f);
  return t < 0 ? 0 : t;
}

// The track leaves 10 pixels free at each end, and a pointer outside it counts as the nearest end.
// With W = 220, range 0 to 10 and pointer 75, the value is 10 * 65 / 200 = 3.25, which type 0
// rounds to 3.
float slider_value(float low, float high, int type, int W, int pointer_x) {
  int span = W - 20;
  if (span <= 0) return low;  // a slider too narrow for a track
  int px = clampi(pointer_x - 10, 0, span);
  float v = low + (high - low) * static_cast<float>(px) / static_cast<float>(span);
  if (type == 0) v = static_cast<float>(trunc_int(v + 0.5f));
  return v;
}

// The inverse of slider_value: with W = 220 and range 0 to 10, the value 3.25 gives column 75. The
// value is not clamped, so one outside the range puts the marker off the track.
int slider_marker(int W, float low, float high, float value) {
  if (high == low) return 10;
  return trunc_int(static_cast<float>(W - 20) * (value - low) / (high - low) + 10.0f);
}

std::string slider_text(int type, float v) {
  char buf[64];
  if (type == 0) {
    snprintf(buf, sizeof buf, "%d", trunc_int(v + 0.5f));
    return buf;
  }
  // Values below 0.01 in size would lose their digits with two decimals, so they get five: 0.001
  // prints as 0.00100 and is trimmed to 0.001. One digit always stays after the point, so 3 shows
  // as 3.0.
  if (std::fabs(v) >= 0.01f)
    snprintf(buf, sizeof buf, "%7.2f", static_cast<double>(v));
  else
    snprintf(buf, sizeof buf, "%7.5f", static_cast<double>(v));
  std::string s(buf);
  size_t lead = s.find_first_not_of(' ');
  s = lead == std::string::npos ? std::string() : s.substr(lead);
  while (s.size() >= 2 && s.back() == '0' && s[s.size() - 2] != '.') s.pop_back();
  return s;
}

// Moves the scroll no further than needed to show the cursor. With length 30, columns 10 and
// scroll 5, cursor 20 gives scroll 10, while cursor 3 gives 3 and then 2.
int field_scroll(int length, int columns, int scroll, int curpos) {
  if (length <= columns) {
    scroll = 0;
  } else if (scroll > curpos) {
    scroll = curpos;
  } else if (curpos - scroll > columns) {
    scroll = curpos - columns;
  }
  // With the cursor at the left edge, one step back keeps the character before it visible.
  if (scroll == curpos && scroll > 0) scroll--;
  if (scroll > length) scroll = length;
  if (scroll < 0) scroll = 0;
  return scroll;
}

// With x from 10 to 265, f = 10, W = 276 and n = 256, each pixel is one entry, 0 to 255. Positions
// over the frame give the nearest end.
int colorbar_index(int x, int f, int W, int n) {
  int span = W - 2 * f;
  if (span <= 0 || n < 1) return 0;
  float r = static_cast<float>(x - f) * (static_cast<float>(n) / static_cast<float>(span));
  return clampi(trunc_int(r), 0, n - 1);
}

int colorbar_column(int i, int f, int W, int n) {
  if (n < 2) return f;  // one entry: everything at the left edge
  // Dividing by n - 1 puts the last entry at the right end, where it would land on W - f, so the
  // limit below pulls it back inside the frame.
  float r = static_cast<float>(f) +
            static_cast<float>(i) * (static_cast<float>(W - 2 * f) / static_cast<float>(n - 1));
  int c = trunc_int(r);
  return c > W - f - 1 ? W - f - 1 : c;
}

// Level 255 lies at row f and lower levels further down. With wedge_y = 265 and f = 10, level 100
// is row 165, and level 0 is moved from 265 to 264, just above the wedge.
int colorbar_row(int v, int wedge_y, int f) {
  float r = static_cast<float>(wedge_y) -
            static_cast<float>(v) * (static_cast<float>(wedge_y - f) / 255.0f);
  int hi = wedge_y - 1 < 0 ? 0 : wedge_y - 1;
  return clampi(trunc_int(r), 0, hi);
}

int colorbar_intensity(int y, int wedge_y, int f) {
  if (wedge_y - f <= 0) return 0;
  float r = static_cast<float>(wedge_y - y) * (255.0f / static_cast<float>(wedge_y - f));
  return clampi(trunc_int(r), 0, 255);
}

int colorbar_resample(int i, int n, float min, float max, int m, float fmin, float fmax) {
  if (m < 1 || n < 1) return 0;
  if (!(fmax != fmin)) return 0;  // an empty range in the file: everything maps to its first line
  float v = static_cast<float>(i) / static_cast<float>(n) * (max - min) + min;
  float j = static_cast<float>(m) * (v - fmin) / (fmax - fmin);
  return clampi(trunc_int(j), 0, m - 1);
}

void colorbar_write_file(FILE* f, const uint32_t* table, int n, float min, float max,
                         float curvature, float shift, const int shifts[4]) {
  fprintf(f, "%d %f %f %f %f\n", n, static_cast<double>(min), static_cast<double>(max),
          static_cast<double>(curvature), static_cast<double>(shift));
  for (int i = 0; i < n; i++) {
    const uint32_t e = table[i];
    fprintf(f, "%d %d %d %d\n", colorbar_component(e, shifts[0]), colorbar_component(e, shifts[1]),
            colorbar_component(e, shifts[2]), colorbar_component(e, shifts[3]));
  }
}

bool colorbar_read_file(FILE* f, const int shifts[4], int max_entries, color_file* out) {
  color_file c;
  if (fscanf(f, "%d %f %f %f %f", &c.count, &c.min, &c.max, &c.curvature, &c.shift) != 5 ||
      c.count < 1 || c.count > max_entries)
    return false;
  // Reserved only after the count was checked, so a wrong header cannot request a huge amount of
  // memory.
  c.entries.reserve(static_cast<size_t>(c.count));
  for (int j = 0; j < c.count; j++) {
    int v[4];
    if (fscanf(f, "%d %d %d %d", &v[0], &v[1], &v[2], &v[3]) != 4) return false;
    uint32_t e = 0;
    for (int k = 0; k < 4; k++) {
      // A larger value would spill into the bits of a neighbouring component.
      if (v[k] < 0 || v[k] > 255) return false;
      e |= static_cast<uint32_t>(v[k]) << shifts[k];
    }
    c.entries.push_back(e);
  }
  *out = std::move(c);
  return true;
}

void colorbar_fill(const color_file& file, uint32_t* table, int n, float min, float max) {
  const int m = static_cast<int>(file.entries.size());
  if (m < 1) return;
  for (int i = 0; i < n; i++) {
    // The product i * m is formed in long long because it could overflow an int.
    const int j = file.max != file.min
                      ? colorbar_resample(i, n, min, max, m, file.min, file.max)
                      : static_cast<int>(static_cast<long long>(i) * m / n);
    table[i] = file.entries[static_cast<size_t>(j)];
  }
}

std::string browser_parent(const std::string& current) {
  if (current.empty()) return current;
  // The last slash is the final character, or the last one before it when the
  // path does not end with one; the cut goes just after the slash before it.
  size_t last = current.back() == '/' ? current.size() - 1 : current.rfind('/');
  // A last slash at index 0 has nothing before it, and last - 1 would wrap around to a search of
  // the whole string.
  if (last == std::string::npos || last == 0) return current;
  size_t prev = current.rfind('/', last - 1);
  if (prev == std::string::npos) return current;
  return current.substr(0, prev + 1);
}

bool path_inside(const std::string& path, const std::string& dir) {
  if (dir.empty()) return false;
  std::string d = dir;
  if (d.back() != '/') d.push_back('/');
  // The strict size comparison excludes the directory itself, even when it is written with its
  // slash.
  return path.size() > d.size() && path.compare(0, d.size(), d) == 0;
}

std::string browser_result(const std::string& current, const std::string& name,
                           const char* pwd) {
  // The parts are joined without a separator, so current must end in a slash. From /home/u/src/
  // with name a.c and pwd /home/u, the result is src/a.c; with a null or empty pwd the full path
  // is returned.
  std::string path = current + name;
  if (pwd && *pwd && path_inside(path, pwd)) {
    std::string d = pwd;
    if (d.back() != '/') d.push_back('/');
    return path.substr(d.size());
  }
  return path;
}

}  // namespace talvor::lui
