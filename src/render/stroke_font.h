// The stroke font that writes numbers in 3-D (box labels, slice and cursor
// marks): twelve glyphs ('0'..'9', '-', '.'), each one line strip in a unit
// cell, laid out along two direction vectors in box units.
#pragma once

#include <functional>

namespace talvor::render {

// Bytes float2string writes at most, the terminator included.
inline constexpr int FLOAT2STRING_SIZE = 48;

// Number text of a mark: "0.0" for 0 and magnitudes below 0.01, the value
// cut toward zero as an integer from a magnitude of 100 on, else "%4.2f".
// Every float has a text: magnitudes beyond the int range print all their
// integer digits, and NaN and the infinities print "nan", "inf", "-inf".
void float2string(float f, char out[FLOAT2STRING_SIZE]);

// Calls strip(points, count) with every glyph strip of the text laid out
// from (x, y, z): each glyph point (px, py) goes to pen + px*along + py*up,
// the pen advancing by the glyph's width along `along`. Right-justified text
// is laid out from its last character backwards (pen advanced first, points
// at pen - px*along + py*up), so that it ends at the start point when
// `along` points back along the text. Other characters are skipped.
void layout_string(const char* text, float x, float y, float z, const float along[3],
                   const float up[3], int right,
                   const std::function<void(const float (*pts)[3], int n)>& strip);

}  // namespace talvor::render

// Draws the text with the stroke font in the current color.
void plot_string(const char* text, float x, float y, float z, const float along[3],
                 const float up[3], int right);
