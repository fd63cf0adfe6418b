// The drawing primitives every graphic reaches the screen through: triangle
// strips, quad meshes and line sets over the engine's compressed lists (int16
// vertices drawn under a scale of 1/10000, int8 normals, uint8 color indexes
// into 256-entry tables of packed colors), float lines, 2-D overlay lines,
// bitmap text, the 3-D cursor, display lists and the whole-window copy of the
// frame cache. Each primitive leaves blending, stippling, the alpha test,
// lighting and shading as it found them (lighting off, smooth shading,
// dithering on). All of them draw into the current context's window.
//
// Include <gtest/gtest.h> before this header in tests (Xlib's macros).
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>

// Transparency for an alpha of 0..255: 255 opaque; otherwise blending when
// the current context's AlphaMode is 1, else a screen-door stipple.
void set_transparency(int alpha);

int draw_isosurface(int n, const int* index, const int16_t (*verts)[3],
                    const int8_t (*norms)[3], uint32_t color);
int draw_colored_isosurface(int n, const int* index, const int16_t (*verts)[3],
                            const int8_t (*norms)[3], const uint8_t* color_indexes,
                            const uint32_t* color_table, int alpha);
int draw_triangle_strip(int n, const int16_t (*verts)[3], const int8_t (*norms)[3],
                        uint32_t color);
int draw_colored_triangle_strip(int n, const int16_t (*verts)[3], const uint8_t* color_indexes,
                                const uint32_t* color_table);
int draw_color_quadmesh(int rows, int columns, const int16_t (*verts)[3],
                        const uint8_t* color_indexes, const uint32_t* color_table, int alpha);
int draw_lit_color_quadmesh(int rows, int columns, const float (*verts)[3],
                            const float (*norms)[3], const uint8_t* color_indexes,
                            const uint32_t* color_table);

int draw_wind_lines(int nvectors, const int16_t (*verts)[3], uint32_t color);
int draw_disjoint_lines(int n, const int16_t (*verts)[3], uint32_t color);
int draw_polylines(int n, const int16_t (*verts)[3], uint32_t color);
int draw_colored_polylines(int n, const int16_t (*verts)[3], const uint8_t* color_indexes,
                           const uint32_t* color_table);
// Line strips; a point whose x is exactly -999.0 ends the strip (pen up).
int draw_multi_lines(int n, const float (*verts)[3], uint32_t color);
int polyline(const float (*verts)[3], int n);
int disjointpolyline(const float (*verts)[3], int n);
// Overlay points: (x, y) pixel pairs, y counted from the window's top.
int polyline2d(const int16_t (*verts)[2], int n);

// Bitmap text with its baseline at y pixels below the window's top edge.
int draw_text(int xpos, int ypos, const char* str);
// Width in pixels of the text in the window font.
int text_width(const char* str);

// The 3-D cursor: ribbons when style is non-zero, else three lines.
int draw_cursor(int style, float x, float y, float z, uint32_t color);

int begin_object();
void end_object();
void call_object(int list);
void delete_object(int list);

// A copy of the current window's back buffer (WinWidth x WinHeight, RGBA
// bytes, bottom row first) as an X image in ordinary memory; null when the
// window has no size or the memory cannot be had. Free it with XDestroyImage.
XImage* mesa_read_image();
// Copies a saved image back over the back buffer; only an image of the
// window's present size is drawn (1), any other is refused (0).
int mesa_draw_image(XImage* image);

namespace talvor::render {
// Forgets the cursor display lists made in a GLX context about to go.
void forget_cursor_lists(void* glx_context);
}  // namespace talvor::render
