// Drawing the volume slices, in one GL context or split into horizontal
// bands of the window that several threads draw at once.
//
// Mesa's software rasterizer sets up and bins every triangle on the thread
// that draws it; a 200 x 200 x 100 volume is eight million triangles, and
// that thread is the whole cost of the frame. Split into bands, each band is
// drawn by a thread of its own in a GL context of its own (an off-screen
// framebuffer of the window's size and depth precision), handed only the
// runs of quads that can reach its rows and scissored to them: each pixel
// is made by the same triangles, in the same order, from the same colors
// and depths as in the window, so the picture is the same pixel for pixel.
// The band threads start from the window's colors and depths read back and
// hand their rows back to be written into the window, depths included.
#pragma once

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <vector>

struct volume_graphic;

namespace talvor::render {

// Scratch of one drawing thread, kept between frames so that a frame
// allocates nothing once it has run.
struct strip_scratch {
  std::vector<std::array<float, 4>> colors;
  std::vector<GLuint> strips;
  std::vector<std::array<float, 3>> positions;
  std::vector<GLint> firsts;
  std::vector<GLsizei> counts;
};

// Quads per run along a row whose window rows are known (see band_filter).
constexpr int BAND_RUN = 16;

// The rows of the window one drawing serves: runs of quads none of whose
// corners comes within a margin of rows low..high are left out. range holds
// the least and greatest window y of the corners of every run of BAND_RUN
// quads of each vertex row of each slice ((slice * rows + row) * runs +
// run), infinite both ways where that is not known (a corner behind the
// eye).
struct band_filter {
  const std::array<float, 2>* range;
  int runs;
  float low, high;
};

// Draws the slices of v with the 256-entry packed color table as blended
// quad strips, one call a slice. leave_out: fully transparent quads are
// left out (only where that changes no pixel); restart: GL has the
// fixed primitive restart index. band: null, or the rows to draw.
void draw_slices(const volume_graphic& v, const uint32_t* table, bool leave_out, bool restart,
                 const band_filter* band, strip_scratch& scratch);

// Draws the slices as draw_slices does, in bands drawn by several threads,
// when this frame can be drawn so with the same pixels; false, having
// drawn nothing, when it cannot (too few quads or processors, GL state the
// band contexts do not copy, no band contexts to be had).
bool draw_slices_in_bands(const volume_graphic& v, const uint32_t* table, bool leave_out,
                          bool restart);

// Ends the band threads and their contexts, if any (the next banded frame
// starts them again). Called when a 3-D window is freed, while its display
// is still open.
void release_volume_bands();

// Tuning, for tests and measurements: at most `bands` bands a frame (1
// never splits a frame, 0, the default, chooses from the processors) and
// the least number of quads worth splitting.
constexpr int64_t BAND_LEAST_QUADS = 50000;
void set_volume_bands(int bands, int64_t least_quads = BAND_LEAST_QUADS);
// Frames drawn in bands so far.
int64_t volume_frames_in_bands();

}  // namespace talvor::render
