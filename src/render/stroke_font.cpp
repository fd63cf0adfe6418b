// The stroke font and the number text of 3-D marks.
#include "render/stroke_font.h"

#include <cmath>
#include <cstdio>

#include "render/primitives.h"

namespace talvor::render {

namespace {

// One character of the font. Only the first n entries of pts are used. Seven is the most points a
// glyph may have, and the buffer in layout_string that takes the placed points has the same size,
// so a longer glyph needs both enlarged.
struct glyph {
  char ch;
  float advance;
  int n;
  float pts[7][2];
};

// find_glyph picks entries by position, not by ch: digits at 0 to 9, then '-' at 10 and '.' at 11.
// Keep this order.
const glyph glyphs[] = {
    {'0', 0.6f, 5, {{0, 0}, {0, 0.8f}, {0.4f, 0.8f}, {0.4f, 0}, {0, 0}}},
    {'1', 0.2f, 2, {{0, 0}, {0, 0.8f}}},
    {'2', 0.6f, 6, {{0.4f, 0}, {0, 0}, {0, 0.4f}, {0.4f, 0.4f}, {0.4f, 0.8f}, {0, 0.8f}}},
    {'3', 0.6f, 7, {{0, 0}, {0.4f, 0}, {0.4f, 0.4f}, {0, 0.4f}, {0.4f, 0.4f}, {0.4f, 0.8f}, {0, 0.8f}}},
    {'4', 0.6f, 5, {{0, 0.8f}, {0, 0.4f}, {0.4f, 0.4f}, {0.4f, 0.8f}, {0.4f, 0}}},
    {'5', 0.6f, 6, {{0, 0}, {0.4f, 0}, {0.4f, 0.4f}, {0, 0.4f}, {0, 0.8f}, {0.4f, 0.8f}}},
    {'6', 0.6f, 6, {{0.4f, 0.8f}, {0, 0.8f}, {0, 0}, {0.4f, 0}, {0.4f, 0.4f}, {0, 0.4f}}},
    {'7', 0.6f, 4, {{0, 0.7f}, {0, 0.8f}, {0.4f, 0.8f}, {0.4f, 0}}},
    {'8', 0.6f, 7, {{0, 0}, {0, 0.8f}, {0.4f, 0.8f}, {0.4f, 0}, {0, 0}, {0, 0.4f}, {0.4f, 0.4f}}},
    {'9', 0.6f, 5, {{0.4f, 0.4f}, {0, 0.4f}, {0, 0.8f}, {0.4f, 0.8f}, {0.4f, 0}}},
    {'-', 0.6f, 2, {{0, 0.4f}, {0.4f, 0.4f}}},
    {'.', 0.3f, 5, {{0, 0}, {0, 0.1f}, {0.1f, 0.1f}, {0.1f, 0}, {0, 0}}},
};

const glyph* find_glyph(char c) {
  if (c >= '0' && c <= '9') return &glyphs[c - '0'];
  if (c == '-') return &glyphs[10];
  if (c == '.') return &glyphs[11];
  return nullptr;
}

}  // namespace

void float2string(float f, char out[FLOAT2STRING_SIZE]) {
  // NaN goes first because it fails every comparison below and would fall through to the last
  // format.
  if (std::isnan(f)) {
    snprintf(out, FLOAT2STRING_SIZE, "nan");
  } else if (std::isinf(f)) {
    snprintf(out, FLOAT2STRING_SIZE, f > 0 ? "inf" : "-inf");
  } else if (f == 0.0f || std::fabs(f) < 0.01f) {
    // Without this case -0.004 would print as "-0.00".
    snprintf(out, FLOAT2STRING_SIZE, "0.0");
  } else if (std::fabs(f) >= 100.0f) {
    // The integer part, exactly, whatever its size (a float's magnitude
    // stays below 3.5e38: 39 digits).
    snprintf(out, FLOAT2STRING_SIZE, "%.0f", std::trunc(static_cast<double>(f)));
  } else {
    // Rounding happens after the choice of case, so 99.999 gives "100.00" while 100.5 gives "100".
    snprintf(out, FLOAT2STRING_SIZE, "%4.2f", f);
  }
}

void layout_string(const char* text, float x, float y, float z, const float along[3],
                   const float up[3], int right,
                   const std::function<void(const float (*pts)[3], int n)>& strip) {
  float pen[3] = {x, y, z};
  float pts[7][3];
  // The sign mirrors a glyph along the text direction only. Each strip reuses pts, so the callback
  // has to use the points before it returns.
  auto emit = [&](const glyph* g, float sign) {
    for (int i = 0; i < g->n; i++)
      for (int a = 0; a < 3; a++)
        pts[i][a] = pen[a] + sign * g->pts[i][0] * along[a] + g->pts[i][1] * up[a];
    strip(pts, g->n);
  };
  auto advance = [&](const glyph* g) {
    for (int a = 0; a < 3; a++) pen[a] += g->advance * along[a];
  };
  int len = 0;
  while (text[len]) len++;
  if (!right) {
    for (int i = 0; i < len; i++) {
      const glyph* g = find_glyph(text[i]);
      if (!g) continue;
      emit(g, 1.0f);
      advance(g);
    }
  } else {
    // With along (-1, 0, 0) from x = 0, "10" moves the pen to -0.6 and draws the 0 from -0.6 to
    // -0.2, then moves to -0.8 and draws the 1 there. The text reads forwards and ends just before
    // the start.
    for (int i = len - 1; i >= 0; i--) {
      const glyph* g = find_glyph(text[i]);
      // A skipped character does not move the pen, so it leaves no gap.
      if (!g) continue;
      advance(g);
      emit(g, -1.0f);
    }
  }
}

}  // namespace talvor::render

void plot_string(const char* text, float x, float y, float z, const float along[3],
                 const float up[3], int right) {
  talvor::render::layout_string(text, x, y, z, along, up, right,
                                [](const float (*pts)[3], int n) { polyline(pts, n); });
}
