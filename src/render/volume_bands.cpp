// The volume drawn in horizontal bands of the window by several threads
// (see volume_bands.h).
//
// A frame: the drawing thread reads the window's colors and depths back
// while the band threads find the window rows of every run of quads; the
// rows are then split into bands of about equal work. The drawing thread
// draws the lowest band into the window, scissored; every other band thread
// loads its rows into its framebuffer, draws them in the window's GL state
// and reads them back; the drawing thread writes them into the window.
#define GL_GLEXT_PROTOTYPES 1
#include "render/volume_bands.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <barrier>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/graphics.h"
#include "render/gl_window.h"

namespace talvor::render {

namespace {

// A corner within this many pixels of a band's rows may reach them.
constexpr float MARGIN = 2.0f;
constexpr int MAX_BANDS = 8;

int band_limit = 0;                      // 0: chosen from the processors
int64_t least_quads = BAND_LEAST_QUADS;  // fewer are drawn in one context
int64_t frames_in_bands = 0;

// The GL state of the window that the slices are drawn in, as the band
// contexts take it over.
struct drawing_state {
  GLint viewport[4];
  GLfloat projection[16], modelview[16];
  GLfloat depth_range[2];
  GLboolean depth_test, depth_mask;
  GLint depth_func;
  GLboolean alpha_test;
  GLint alpha_func;
  GLfloat alpha_ref;
  GLboolean fog;
  GLint fog_mode, fog_hint;
  GLfloat fog_start, fog_end, fog_density, fog_color[4];
  GLint shade_model;
  GLboolean dither;
  GLboolean color_mask[4];
  GLint depth_bits, stencil_bits;
};

// What the state of the window's context must be for the band contexts to
// draw what it would: anything else drawn in the window is drawn there.
bool take_state(drawing_state& st) {
  static const GLenum off[] = {
      GL_LIGHTING, GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP,
      GL_POLYGON_STIPPLE, GL_CULL_FACE, GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_COLOR_LOGIC_OP,
      GL_POLYGON_OFFSET_FILL, GL_POLYGON_SMOOTH, GL_CLIP_PLANE0, GL_CLIP_PLANE1, GL_CLIP_PLANE2,
      GL_CLIP_PLANE3, GL_CLIP_PLANE4, GL_CLIP_PLANE5, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T,
      GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q, GL_COLOR_SUM, GL_FRAMEBUFFER_SRGB,
      GL_SAMPLE_ALPHA_TO_COVERAGE, GL_DEPTH_CLAMP, GL_RASTERIZER_DISCARD};
  for (GLenum cap : off)
    if (glIsEnabled(cap)) return false;
  GLint value = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &value);
  if (value != 0) return false;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &value);
  if (value != 0) return false;
  // The window's pixels are read from and written to one buffer, and into
  // memory, not pixel buffers.
  glGetIntegerv(GL_DRAW_BUFFER, &value);
  if (value != GL_BACK && value != GL_FRONT && value != GL_BACK_LEFT && value != GL_FRONT_LEFT)
    return false;
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &value);
  if (value != 0) return false;
  glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &value);
  if (value != 0) return false;
  GLint modes[2] = {0, 0};
  glGetIntegerv(GL_POLYGON_MODE, modes);
  if (modes[0] != GL_FILL || modes[1] != GL_FILL) return false;
  glGetIntegerv(GL_BLEND_EQUATION_RGB, &value);
  if (value != GL_FUNC_ADD) return false;
  glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &value);
  if (value != GL_FUNC_ADD) return false;
  glGetIntegerv(GL_FOG_COORD_SRC, &value);
  if (value != GL_FRAGMENT_DEPTH) return false;
  glGetIntegerv(GL_SAMPLE_BUFFERS, &value);
  if (value != 0) return false;
  GLint bits[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_RED_BITS, &bits[0]);
  glGetIntegerv(GL_GREEN_BITS, &bits[1]);
  glGetIntegerv(GL_BLUE_BITS, &bits[2]);
  glGetIntegerv(GL_ALPHA_BITS, &bits[3]);
  if (bits[0] != 8 || bits[1] != 8 || bits[2] != 8 || (bits[3] != 8 && bits[3] != 0)) return false;
  glGetIntegerv(GL_DEPTH_BITS, &st.depth_bits);
  glGetIntegerv(GL_STENCIL_BITS, &st.stencil_bits);
  if (st.depth_bits != 32 && st.depth_bits != 24 && st.depth_bits != 16) return false;
  if (st.stencil_bits != 0 && (st.stencil_bits != 8 || st.depth_bits != 24)) return false;
  glGetIntegerv(GL_VIEWPORT, st.viewport);
  if (st.viewport[0] != 0 || st.viewport[1] != 0 || st.viewport[2] < 1 || st.viewport[3] < 1 ||
      st.viewport[2] > 16384 || st.viewport[3] > 16384)
    return false;
  glGetFloatv(GL_PROJECTION_MATRIX, st.projection);
  glGetFloatv(GL_MODELVIEW_MATRIX, st.modelview);
  glGetFloatv(GL_DEPTH_RANGE, st.depth_range);
  st.depth_test = glIsEnabled(GL_DEPTH_TEST);
  glGetBooleanv(GL_DEPTH_WRITEMASK, &st.depth_mask);
  glGetIntegerv(GL_DEPTH_FUNC, &st.depth_func);
  st.alpha_test = glIsEnabled(GL_ALPHA_TEST);
  glGetIntegerv(GL_ALPHA_TEST_FUNC, &st.alpha_func);
  glGetFloatv(GL_ALPHA_TEST_REF, &st.alpha_ref);
  st.fog = glIsEnabled(GL_FOG);
  glGetIntegerv(GL_FOG_MODE, &st.fog_mode);
  glGetIntegerv(GL_FOG_HINT, &st.fog_hint);
  glGetFloatv(GL_FOG_START, &st.fog_start);
  glGetFloatv(GL_FOG_END, &st.fog_end);
  glGetFloatv(GL_FOG_DENSITY, &st.fog_density);
  glGetFloatv(GL_FOG_COLOR, st.fog_color);
  glGetIntegerv(GL_SHADE_MODEL, &st.shade_model);
  st.dither = glIsEnabled(GL_DITHER);
  glGetBooleanv(GL_COLOR_WRITEMASK, st.color_mask);
  return true;
}

void enable(GLenum cap, GLboolean on) {
  if (on)
    glEnable(cap);
  else
    glDisable(cap);
}

void give_state(const drawing_state& st) {
  glViewport(st.viewport[0], st.viewport[1], st.viewport[2], st.viewport[3]);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(st.projection);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(st.modelview);
  glDepthRange(st.depth_range[0], st.depth_range[1]);
  enable(GL_DEPTH_TEST, st.depth_test);
  glDepthMask(st.depth_mask);
  glDepthFunc(static_cast<GLenum>(st.depth_func));
  enable(GL_ALPHA_TEST, st.alpha_test);
  glAlphaFunc(static_cast<GLenum>(st.alpha_func), st.alpha_ref);
  enable(GL_FOG, st.fog);
  glFogi(GL_FOG_MODE, st.fog_mode);
  glHint(GL_FOG_HINT, static_cast<GLenum>(st.fog_hint));
  glFogf(GL_FOG_START, st.fog_start);
  glFogf(GL_FOG_END, st.fog_end);
  glFogf(GL_FOG_DENSITY, st.fog_density);
  glFogfv(GL_FOG_COLOR, st.fog_color);
  glShadeModel(static_cast<GLenum>(st.shade_model));
  enable(GL_DITHER, st.dither);
  glColorMask(st.color_mask[0], st.color_mask[1], st.color_mask[2], st.color_mask[3]);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_BLEND);
  // The window's rows are stored from the top, a framebuffer's from the
  // bottom: with the origin at the top the framebuffer's rows are the
  // window's, counted from the top, and every vertex lands on the same
  // point of the same pixel grid.
  glClipControl(GL_UPPER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
}

// One frame's work, shared by the drawing thread and the band threads.
struct frame_job {
  const volume_graphic* v = nullptr;
  const uint32_t* table = nullptr;
  bool leave_out = false, restart = false;
  drawing_state state{};
  bool depths = false;       // the depth test is on: depths travel
  bool depths_back = false;  // and are written: they come back
  int bands = 1;
  int edge[MAX_BANDS + 1] = {};  // band b is rows edge[b] .. edge[b + 1] - 1
  bool drawn[MAX_BANDS] = {};    // band b's rows are drawn and read back
  int runs = 0;
  std::vector<std::array<float, 2>> range;
  // Each thread's count of runs over every row (a difference array) and
  // the lowest and highest row any corner reaches.
  std::vector<std::vector<int32_t>> cover;
  float low[MAX_BANDS], high[MAX_BANDS];
  // The window's colors (as BGRA) and depths (packed as GL reads them),
  // rows from the bottom; the band threads put their rows back in place.
  std::vector<uint32_t> colors, depth_words;
};

// The window rows of the corners of slice s's runs, and their count over
// the rows, for thread t.
void find_rows(frame_job& job, int64_t s, int t) {
  const volume_graphic& v = *job.v;
  const drawing_state& st = job.state;
  float c[16];  // projection * modelview, column-major
  for (int col = 0; col < 4; col++)
    for (int row = 0; row < 4; row++) {
      float sum = 0.0f;
      for (int k = 0; k < 4; k++) sum += st.projection[k * 4 + row] * st.modelview[col * 4 + k];
      c[col * 4 + row] = sum;
    }
  const float half = 0.5f * float(st.viewport[3]), mid = float(st.viewport[1]) + half;
  const int rows_of_window = st.viewport[3];
  constexpr float inf = std::numeric_limits<float>::infinity();
  std::vector<int32_t>& cover = job.cover[size_t(t)];
  const int64_t rows = v.rows, cols = v.cols;
  for (int64_t r = 0; r < rows; r++) {
    const float(*p)[3] = v.vertex + (s * rows + r) * cols;
    std::array<float, 2>* out = job.range.data() + (s * rows + r) * job.runs;
    for (int run = 0; run < job.runs; run++) {
      const int64_t c0 = int64_t(run) * BAND_RUN, c1 = std::min(c0 + BAND_RUN, cols - 1);
      float lo = inf, hi = -inf;
      bool known = true;
      for (int64_t k = c0; k <= c1; k++) {
        const float x = p[k][0], y = p[k][1], z = p[k][2];
        const float w = c[3] * x + c[7] * y + c[11] * z + c[15];
        const float yc = c[1] * x + c[5] * y + c[9] * z + c[13];
        const float wy = mid + half * (yc / w);
        // A corner behind the eye, one not a number or one so far outside
        // the window that the float sums above may be a pixel out, may
        // project anywhere.
        known = known && w > 0.0f && std::fabs(wy) < 1.0e5f;
        lo = std::min(lo, wy);
        hi = std::max(hi, wy);
      }
      if (!known) lo = -inf, hi = inf;
      out[run] = {lo, hi};
      const float a = std::max(lo - MARGIN, 0.0f), b = std::min(hi + MARGIN, float(rows_of_window));
      if (a < b) {
        cover[size_t(a)]++;
        cover[size_t(std::ceil(b))]--;
        job.low[t] = std::min(job.low[t], a);
        job.high[t] = std::max(job.high[t], b);
      }
    }
  }
}

// Splits the rows into bands of about equal count of runs.
void split_rows(frame_job& job) {
  const int H = job.state.viewport[3];
  std::vector<int32_t>& total = job.cover[0];
  float low = job.low[0], high = job.high[0];
  for (size_t t = 1; t < job.cover.size(); t++) {
    for (int y = 0; y <= H; y++) total[size_t(y)] += job.cover[t][size_t(y)];
    low = std::min(low, job.low[t]);
    high = std::max(high, job.high[t]);
  }
  int64_t sum = 0, running = 0;
  for (int y = 0; y < H; y++) {
    running += total[size_t(y)];
    total[size_t(y)] = static_cast<int32_t>(std::min<int64_t>(running, INT32_MAX));
    sum += running;
  }
  const int top = low < high ? std::min(H, int(std::ceil(high)) + 1) : 0;
  job.edge[0] = 0;
  int b = 1;
  int64_t seen = 0;
  for (int y = 0; y < top && b < job.bands; y++) {
    seen += total[size_t(y)];
    while (b < job.bands && seen * job.bands >= sum * b) job.edge[b++] = y + 1;
  }
  while (b < job.bands) job.edge[b++] = top;
  job.edge[job.bands] = std::max(top, job.edge[job.bands - 1]);
  for (int i = 1; i <= job.bands; i++) job.edge[i] = std::max(job.edge[i], job.edge[i - 1]);
}

// A band thread: its own display connection, GL context and framebuffer.
struct band_thread {
  Display* dpy = nullptr;
  GLXContext glx = nullptr;
  GLXPbuffer pbuffer = 0;
  GLuint framebuffer = 0, color = 0, depth = 0;
  int width = 0, height = 0, depth_bits = 0, stencil_bits = 0;
  bool complete = false;
  strip_scratch scratch;
  std::vector<uint32_t> rows;  // a band's rows in the framebuffer's order
};

// Copies count rows of a w-wide image from `from` to `out` in the opposite
// order.
void reverse_rows(const uint32_t* from, uint32_t* out, int count, int w) {
  for (int i = 0; i < count; i++)
    std::memcpy(out + size_t(i) * size_t(w), from + size_t(count - 1 - i) * size_t(w),
                size_t(w) * sizeof(uint32_t));
}

struct band_pool {
  explicit band_pool(int n) : threads(size_t(n)), sync(n, completion{this}) {}
  // The first of the two meeting points of a frame splits the rows.
  struct completion {
    band_pool* pool;
    void operator()() noexcept {
      if (!pool->split_done) split_rows(pool->job);
      pool->split_done = !pool->split_done;
    }
  };
  std::string display, gl;
  std::vector<std::thread> workers;
  std::vector<band_thread> threads;  // [0] is the drawing thread's (unused)
  std::mutex mutex;
  std::condition_variable wake, started;
  uint64_t generation = 0;
  bool stop = false;
  int ready = 0, failed = 0;
  bool split_done = false;
  frame_job job;
  std::barrier<completion> sync;
};

band_pool* pool = nullptr;

// The GL of the current context: vendor, renderer and version. The bands
// are drawn only by the same GL as the window's.
std::string gl_identity() {
  std::string id;
  for (GLenum name : {GL_VENDOR, GL_RENDERER, GL_VERSION}) {
    const char* text = reinterpret_cast<const char*>(glGetString(name));
    id += text ? text : "?";
    id += '\n';
  }
  return id;
}

bool open_band_context(band_thread& bt, const std::string& display, const std::string& gl) {
  bt.dpy = XOpenDisplay(display.c_str());
  if (!bt.dpy) return false;
  const int attributes[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                            GLX_RED_SIZE,      8,               GLX_GREEN_SIZE,  8,
                            GLX_BLUE_SIZE,     8,               None};
  int count = 0;
  GLXFBConfig* configs = glXChooseFBConfig(bt.dpy, DefaultScreen(bt.dpy), attributes, &count);
  if (!configs || count < 1) {
    if (configs) XFree(configs);
    return false;
  }
  bt.glx = glXCreateNewContext(bt.dpy, configs[0], GLX_RGBA_TYPE, nullptr, True);
  const int size[] = {GLX_PBUFFER_WIDTH, 1, GLX_PBUFFER_HEIGHT, 1, None};
  if (bt.glx) bt.pbuffer = glXCreatePbuffer(bt.dpy, configs[0], size);
  XFree(configs);
  return bt.glx && bt.pbuffer && glXMakeContextCurrent(bt.dpy, bt.pbuffer, bt.pbuffer, bt.glx) &&
         gl_identity() == gl;
}

void close_band_context(band_thread& bt) {
  if (!bt.dpy) return;
  if (bt.glx && glXGetCurrentContext() == bt.glx) {
    if (bt.framebuffer) glDeleteFramebuffers(1, &bt.framebuffer);
    if (bt.color) glDeleteTextures(1, &bt.color);
    if (bt.depth) glDeleteTextures(1, &bt.depth);
    glXMakeContextCurrent(bt.dpy, None, None, nullptr);
  }
  if (bt.pbuffer) glXDestroyPbuffer(bt.dpy, bt.pbuffer);
  if (bt.glx) glXDestroyContext(bt.dpy, bt.glx);
  XCloseDisplay(bt.dpy);
  bt = band_thread{};
}

// The formats in which depths travel: with a stencil buffer the packed
// depth and stencil words, copied as they are; else 32-bit depths.
GLenum depth_format(const drawing_state& st) {
  return st.stencil_bits ? GL_DEPTH_STENCIL : GL_DEPTH_COMPONENT;
}
GLenum depth_type(const drawing_state& st) {
  return st.stencil_bits ? GL_UNSIGNED_INT_24_8 : GL_UNSIGNED_INT;
}

GLenum depth_internal_format(const drawing_state& st) {
  return st.stencil_bits       ? GL_DEPTH24_STENCIL8
         : st.depth_bits == 32 ? GL_DEPTH_COMPONENT32
         : st.depth_bits == 24 ? GL_DEPTH_COMPONENT24
                               : GL_DEPTH_COMPONENT16;
}

// The band thread's framebuffer at the window's size and precision.
bool ready_framebuffer(band_thread& bt, const drawing_state& st) {
  const int w = st.viewport[2], h = st.viewport[3];
  if (bt.framebuffer && bt.width == w && bt.height == h && bt.depth_bits == st.depth_bits &&
      bt.stencil_bits == st.stencil_bits)
    return bt.complete;
  if (!bt.framebuffer) glGenFramebuffers(1, &bt.framebuffer);
  if (!bt.color) glGenTextures(1, &bt.color);
  if (!bt.depth) glGenTextures(1, &bt.depth);
  glBindTexture(GL_TEXTURE_2D, bt.color);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, bt.depth);
  glTexImage2D(GL_TEXTURE_2D, 0, GLint(depth_internal_format(st)), w, h, 0, depth_format(st),
               depth_type(st), nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, bt.framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, bt.color, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER,
                         st.stencil_bits ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                         GL_TEXTURE_2D, bt.depth, 0);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  GLint depth_bits = 0;
  glGetIntegerv(GL_DEPTH_BITS, &depth_bits);
  bt.width = w, bt.height = h, bt.depth_bits = st.depth_bits, bt.stencil_bits = st.stencil_bits;
  bt.complete = complete && depth_bits == st.depth_bits && glGetError() == GL_NO_ERROR;
  return bt.complete;
}

// Draws the slices of band b, scissored to its rows: window rows in the
// window, rows counted from the top (starting at `scissor_y`) in a band
// thread's framebuffer.
void draw_scissored(const frame_job& job, int b, int scissor_y, strip_scratch& scratch) {
  const int y0 = job.edge[b], y1 = job.edge[b + 1];
  glScissor(0, scissor_y, job.state.viewport[2], y1 - y0);
  glEnable(GL_SCISSOR_TEST);
  const band_filter band{job.range.data(), job.runs, float(y0) - MARGIN, float(y1) + MARGIN};
  draw_slices(*job.v, job.table, job.leave_out, job.restart, &band, scratch);
  glDisable(GL_SCISSOR_TEST);
}

// Draws band b into the window.
void draw_in_window(const frame_job& job, int b, strip_scratch& scratch) {
  draw_scissored(job, b, job.edge[b], scratch);
}

// Band b of the frame, drawn by band thread bt. Window row y is row
// h - 1 - y of the framebuffer.
bool draw_band(band_thread& bt, frame_job& job, int b) {
  const drawing_state& st = job.state;
  const int y0 = job.edge[b], y1 = job.edge[b + 1], w = st.viewport[2], h = st.viewport[3];
  const int count = y1 - y0, fy = h - y1;
  if (count <= 0) return true;
  if (!ready_framebuffer(bt, st)) return false;
  glBindFramebuffer(GL_FRAMEBUFFER, bt.framebuffer);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  const size_t at = size_t(y0) * size_t(w);
  bt.rows.resize(size_t(count) * size_t(w));
  reverse_rows(job.colors.data() + at, bt.rows.data(), count, w);
  glBindTexture(GL_TEXTURE_2D, bt.color);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, fy, w, count, GL_BGRA, GL_UNSIGNED_BYTE, bt.rows.data());
  if (job.depths) {
    reverse_rows(job.depth_words.data() + at, bt.rows.data(), count, w);
    glBindTexture(GL_TEXTURE_2D, bt.depth);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, fy, w, count, depth_format(st), depth_type(st),
                    bt.rows.data());
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  give_state(st);
  draw_scissored(job, b, fy, bt.scratch);
  glReadPixels(0, fy, w, count, GL_BGRA, GL_UNSIGNED_BYTE, bt.rows.data());
  reverse_rows(bt.rows.data(), job.colors.data() + at, count, w);
  if (job.depths_back) {
    glReadPixels(0, fy, w, count, depth_format(st), depth_type(st), bt.rows.data());
    reverse_rows(bt.rows.data(), job.depth_words.data() + at, count, w);
  }
  return glGetError() == GL_NO_ERROR;
}

// Writes the depths of the bands drawn by the band threads into the
// window's depth buffer, as they are: copied from a texture (a depth drawn
// as pixels passes through a float and loses the low bits of 32-bit
// depths).
void write_depths(const frame_job& job) {
  const drawing_state& st = job.state;
  const int w = st.viewport[2], h = st.viewport[3];
  auto drawn = [&](int b) { return b > 0 && job.edge[b + 1] > job.edge[b] && job.drawn[b]; };
  GLint read_binding = 0, texture_binding = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_binding);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture_binding);
  GLuint texture = 0, framebuffer = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GLint(depth_internal_format(st)), w, h, 0, depth_format(st),
               depth_type(st), nullptr);
  for (int b = 1; b < job.bands; b++)
    if (drawn(b))
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, job.edge[b], w, job.edge[b + 1] - job.edge[b],
                      depth_format(st), depth_type(st),
                      job.depth_words.data() + size_t(job.edge[b]) * size_t(w));
  glBindTexture(GL_TEXTURE_2D, GLuint(texture_binding));
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER,
                         st.stencil_bits ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                         GL_TEXTURE_2D, texture, 0);
  glReadBuffer(GL_NONE);
  if (glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
    for (int b = 1; b < job.bands; b++)
      if (drawn(b))
        glBlitFramebuffer(0, job.edge[b], w, job.edge[b + 1], 0, job.edge[b], w, job.edge[b + 1],
                          GL_DEPTH_BUFFER_BIT | (st.stencil_bits ? GL_STENCIL_BUFFER_BIT : 0),
                          GL_NEAREST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read_binding));
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &texture);
}

// The pixel store, transfer and zoom of plain copies of pixels.
void plain_pixel_transfer() {
  for (GLenum store : {GL_PACK_ALIGNMENT, GL_UNPACK_ALIGNMENT}) glPixelStorei(store, 4);
  for (GLenum store : {GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS,
                       GL_PACK_SWAP_BYTES, GL_PACK_LSB_FIRST, GL_PACK_IMAGE_HEIGHT,
                       GL_PACK_SKIP_IMAGES, GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS,
                       GL_UNPACK_SKIP_PIXELS, GL_UNPACK_SWAP_BYTES, GL_UNPACK_LSB_FIRST,
                       GL_UNPACK_IMAGE_HEIGHT, GL_UNPACK_SKIP_IMAGES})
    glPixelStorei(store, 0);
  for (GLenum transfer : {GL_MAP_COLOR, GL_MAP_STENCIL, GL_INDEX_SHIFT, GL_INDEX_OFFSET})
    glPixelTransferi(transfer, 0);
  for (GLenum scale : {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE, GL_DEPTH_SCALE})
    glPixelTransferf(scale, 1.0f);
  for (GLenum bias : {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS, GL_DEPTH_BIAS})
    glPixelTransferf(bias, 0.0f);
  glPixelZoom(1.0f, 1.0f);
}

// The rows of the slices given to thread t.
void find_rows_of(frame_job& job, int t, int threads) {
  for (int64_t s = t; s < job.v->slices; s += threads) find_rows(job, s, t);
}

void band_thread_main(band_pool* p, int t) {
  // Signals are the drawing thread's to take.
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  band_thread& bt = p->threads[size_t(t)];
  const bool ok = open_band_context(bt, p->display, p->gl);
  uint64_t seen = 0;
  {
    std::lock_guard<std::mutex> lock(p->mutex);
    (ok ? p->ready : p->failed)++;
    seen = p->generation;
  }
  p->started.notify_all();
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(p->mutex);
      p->wake.wait(lock, [&] { return p->stop || p->generation != seen; });
      if (p->stop) break;
      seen = p->generation;
    }
    const int n = int(p->threads.size());
    find_rows_of(p->job, t, n);
    p->sync.arrive_and_wait();  // the rows are split into bands
    if (t < p->job.bands) p->job.drawn[t] = draw_band(bt, p->job, t);
    p->sync.arrive_and_wait();  // every band is drawn
  }
  close_band_context(bt);
}

void stop_pool(band_pool* p) {
  {
    std::lock_guard<std::mutex> lock(p->mutex);
    p->stop = true;
  }
  p->wake.notify_all();
  for (std::thread& t : p->workers) t.join();
  delete p;
}

int chosen_bands() {
  if (band_limit > 0) return std::min(band_limit, MAX_BANDS);
  const unsigned hw = std::thread::hardware_concurrency();
  return std::clamp(int(hw / 2), 1, MAX_BANDS);
}

// The pool for the current display, started when there is none.
band_pool* pool_for(Display* dpy, int n) {
  const char* name = DisplayString(dpy);
  if (!name) return nullptr;
  if (pool && (pool->display != name || int(pool->threads.size()) < n)) {
    // Another display (the first one may be gone: its connections are left
    // as they are) or more bands than threads.
    if (pool->display == name) stop_pool(pool);
    pool = nullptr;
  }
  if (pool) return pool->failed ? nullptr : pool;
  // Drawing the framebuffers' rows as the window's needs GL 4.5 (the
  // origin of the window's rows at the top).
  int major = 0, minor = 0;
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (!version || std::sscanf(version, "%d.%d", &major, &minor) != 2 ||
      (major < 4 || (major == 4 && minor < 5)))
    return nullptr;
  auto* p = new band_pool(n);
  p->display = name;
  p->gl = gl_identity();
  for (int t = 1; t < n; t++) {
    try {
      p->workers.emplace_back(band_thread_main, p, t);
    } catch (const std::system_error&) {
      // No more threads to be had: the ones not started count as failed,
      // and the frames are drawn in one context.
      std::lock_guard<std::mutex> lock(p->mutex);
      p->failed += n - t;
      break;
    }
  }
  {
    std::unique_lock<std::mutex> lock(p->mutex);
    p->started.wait(lock, [&] { return p->ready + p->failed == n - 1; });
  }
  pool = p;
  return p->failed ? nullptr : p;
}

}  // namespace

void set_volume_bands(int bands, int64_t quads) {
  band_limit = std::max(bands, 0);
  least_quads = std::max<int64_t>(quads, 0);
}

int64_t volume_frames_in_bands() { return frames_in_bands; }

void release_volume_bands() {
  if (pool) stop_pool(pool);
  pool = nullptr;
}

bool draw_slices_in_bands(const volume_graphic& v, const uint32_t* table, bool leave_out,
                          bool restart) {
  const int n = chosen_bands();
  const int64_t quads = int64_t(v.slices) * (v.rows - 1) * (v.cols - 1);
  if (n < 2 || quads < least_quads) return false;
  Display* dpy = glXGetCurrentDisplay();
  if (!dpy || !glXGetCurrentContext()) return false;
  frame_job probe;
  if (!take_state(probe.state) || probe.state.viewport[3] < 2 * n) return false;
  // The framebuffers are of the viewport's size: it must be the window's.
  unsigned drawable_w = 0, drawable_h = 0;
  const GLXDrawable drawable = glXGetCurrentDrawable();
  if (!drawable) return false;
  glXQueryDrawable(dpy, drawable, GLX_WIDTH, &drawable_w);
  glXQueryDrawable(dpy, drawable, GLX_HEIGHT, &drawable_h);
  if (int(drawable_w) != probe.state.viewport[2] || int(drawable_h) != probe.state.viewport[3])
    return false;
  band_pool* p = pool_for(dpy, n);
  if (!p) return false;

  frame_job& job = p->job;
  job.v = &v;
  job.table = table;
  job.leave_out = leave_out;
  job.restart = restart;
  job.state = probe.state;
  job.depths = job.state.depth_test;
  job.depths_back = job.depths && job.state.depth_mask;
  job.bands = n;
  const int w = job.state.viewport[2], h = job.state.viewport[3];
  job.runs = int((v.cols - 2) / BAND_RUN + 1);
  job.range.resize(size_t(v.slices) * size_t(v.rows) * size_t(job.runs));
  const int threads = int(p->threads.size());
  job.cover.resize(size_t(threads));
  for (int t = 0; t < threads; t++) {
    job.cover[size_t(t)].assign(size_t(h) + 2, 0);
    job.low[t] = std::numeric_limits<float>::infinity();
    job.high[t] = -std::numeric_limits<float>::infinity();
  }
  job.colors.resize(size_t(w) * size_t(h));
  if (job.depths) job.depth_words.resize(size_t(w) * size_t(h));
  {
    std::lock_guard<std::mutex> lock(p->mutex);
    p->generation++;
  }
  p->wake.notify_all();

  // The window as it is before the volume, while the band threads find the
  // rows of the runs.
  GLint draw_buffer = GL_BACK;
  glGetIntegerv(GL_DRAW_BUFFER, &draw_buffer);
  glPushAttrib(GL_SCISSOR_BIT | GL_PIXEL_MODE_BIT);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  plain_pixel_transfer();
  glReadBuffer(static_cast<GLenum>(draw_buffer));
  glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, job.colors.data());
  if (job.depths)
    glReadPixels(0, 0, w, h, depth_format(job.state), depth_type(job.state),
                 job.depth_words.data());
  find_rows_of(job, 0, threads);
  p->sync.arrive_and_wait();  // the rows are split into bands

  // The lowest band, in the window. With no rows to draw (no quad comes
  // near the window) the current color is still left as drawing the slices
  // leaves it: the last sample's.
  if (job.edge[1] > 0)
    draw_in_window(job, 0, p->threads[0].scratch);
  else
    glColor4fv(color_floats(table[v.index[int64_t(v.slices) * v.rows * v.cols - 1]]).data());
  p->sync.arrive_and_wait();  // every band is drawn

  // A band its thread could not draw is drawn in the window; the others'
  // rows are written into it.
  bool all_drawn = true;
  for (int b = 1; b < n; b++)
    if (job.edge[b + 1] > job.edge[b] && !job.drawn[b]) {
      all_drawn = false;
      draw_in_window(job, b, p->threads[0].scratch);
    }
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT |
               GL_CURRENT_BIT);
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_FOG);
  glDisable(GL_DITHER);
  glDisable(GL_DEPTH_TEST);
  for (int b = 1; b < n; b++) {
    const int y0 = job.edge[b], y1 = job.edge[b + 1];
    if (y1 <= y0 || !job.drawn[b]) continue;
    glWindowPos2i(0, y0);
    glDrawPixels(w, y1 - y0, GL_BGRA, GL_UNSIGNED_BYTE,
                 job.colors.data() + size_t(y0) * size_t(w));
  }
  if (job.depths_back) write_depths(job);
  glPopAttrib();
  glPopClientAttrib();
  glPopAttrib();
  // A thread that failed once is not asked again.
  if (!all_drawn) p->failed++;
  frames_in_bands++;
  return true;
}

}  // namespace talvor::render
