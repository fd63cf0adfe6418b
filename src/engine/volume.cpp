// The volume buffers and their slabs (see volume.h).
//
// One permanent pool block holds the record, what the buffers were last
// built and drawn for, and both buffers. The buffers hold slices in drawing
// order, rows of a slice in order and samples of a row in order (the table
// in volume.h); they are filled in two passes:
//
//   indexes    the grid is read once in its own order (rows fastest), one
//              grid column of a level at a time, and each sample's color
//              index goes straight to its place in the buffers, whichever
//              axis the slices cut;
//   positions  written row by row from per-axis tables (each position found
//              by stepping from the edge of the box, as the slabs are laid
//              out), past the cache where the processor can. They depend only on the direction, the sizes, the box
//              and the level heights, so when those are the ones already in
//              the buffers (a new time step, or another variable on the same
//              levels) they are left as they are.
#include "engine/volume.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/rules.h"
#include "engine/context.h"
#include "engine/graphics.h"
#include "engine/pool.h"
#include "engine/transforms.h"

namespace talvor::engine {

namespace {

// What the positions in the buffers were computed from.
struct position_key {
  int dir, nr, nc, nl;
  float box[4];           // Xmin, Xmax, Ymin, Ymax
  float z[MAXLEVELS];     // level heights in box units
};

// The record, its capacity and both buffers share one permanent block.
struct volume_block {
  volume_graphic rec;
  int64_t capacity;
  int drawn_time, drawn_var;  // the pair of the last draw, -1 at first
  bool positions_set;         // key holds what the positions were built from
  position_key key;
};
constexpr int64_t HEAD = (sizeof(volume_block) + 15) / 16 * 16;

volume_block* block_of(volume_graphic* v) { return reinterpret_cast<volume_block*>(v); }

// ---- Filling the buffers ----------------------------------------------------

// Box positions along the two horizontal axes, each found by stepping from
// its edge one grid spacing at a time: x_up[c] from Xmin east, x_down[s] from
// Xmax west, y_down[r] from Ymax south, y_up[s] from Ymin north.
struct Axes {
  std::vector<float> x_up, x_down, y_down, y_up;
  Axes(const talvor_context* ctx, int nr, int nc)
      : x_up(size_t(nc)), x_down(size_t(nc)), y_down(size_t(nr)), y_up(size_t(nr)) {
    // A single row or column has no spacing: every sample sits on the edge.
    const float dx = nc > 1 ? (ctx->Xmax - ctx->Xmin) / float(nc - 1) : 0.0f;
    const float dy = nr > 1 ? (ctx->Ymax - ctx->Ymin) / float(nr - 1) : 0.0f;
    float a = ctx->Xmin, b = ctx->Xmax;
    for (int c = 0; c < nc; c++) x_up[c] = a, x_down[c] = b, a += dx, b -= dx;
    a = ctx->Ymax, b = ctx->Ymin;
    for (int r = 0; r < nr; r++) y_down[r] = a, y_up[r] = b, a -= dy, b += dy;
  }
};

// The buffers' shape for a direction, and where the sample of grid row r,
// column c and level k lies in them: start + r step_r + c step_c + k step_k.
struct Layout {
  int slices, rows, cols;
  int64_t start = 0, step_r = 0, step_c = 0, step_k = 0;
  Layout(int dir, int nr, int nc, int nl) {
    const int64_t nrc = int64_t(nr) * nc, lc = int64_t(nl) * nc, lr = int64_t(nl) * nr;
    switch (dir) {
      case 0:  // slice k, row r, column c
      case 1:  // slice nl-1-k
        slices = nl, rows = nr, cols = nc;
        step_r = nc, step_c = 1;
        if (dir == 0) step_k = nrc;
        else start = (nl - 1) * nrc, step_k = -nrc;
        break;
      case 2:  // slice nc-1-c, row nl-1-k, column nr-1-r
      case 3:  // slice c
        slices = nc, rows = nl, cols = nr;
        step_r = -1, step_k = -int64_t(nr);
        start = int64_t(nl - 1) * nr + (nr - 1);
        if (dir == 2) start += (nc - 1) * lr, step_c = -lr;
        else step_c = lr;
        break;
      default:  // 4: slice r, row nl-1-k, column c; 5: slice nr-1-r
        slices = nr, rows = nl, cols = nc;
        step_c = 1, step_k = -int64_t(nc);
        start = int64_t(nl - 1) * nc;
        if (dir == 4) step_r = lc;
        else start += (nr - 1) * lc, step_r = -lc;
        break;
    }
  }
  int64_t at(int r, int c, int k) const { return start + r * step_r + c * step_c + k * step_k; }
};

// The color indexes of n consecutive grid values (talvor::color_index of
// each; range false when max is not above min).
void indexes(const float* g, int n, float min, float max, bool range, uint8_t* out) {
  int i = 0;
#if defined(__SSE2__)
  if (range) {
    const __m128 lo = _mm_set1_ps(min), span = _mm_set1_ps(max - min);
    const __m128 top = _mm_set1_ps(254.0f), zero = _mm_setzero_ps();
    const __m128 big = _mm_set1_ps(1.0e30f);
    const __m128i missing = _mm_set1_epi32(255);
    auto four = [&](const float* p) {
      const __m128 x = _mm_loadu_ps(p);
      // (v - min) * 254 / (max - min) in that order, as the scalar rule; a
      // NaN quotient becomes 0 (max takes its second operand then).
      __m128 t = _mm_div_ps(_mm_mul_ps(_mm_sub_ps(x, lo), top), span);
      t = _mm_min_ps(_mm_max_ps(t, zero), top);
      const __m128i k = _mm_cvttps_epi32(t);
      const __m128i present = _mm_castps_si128(_mm_cmplt_ps(x, big));  // NaN: missing
      return _mm_or_si128(_mm_and_si128(present, k), _mm_andnot_si128(present, missing));
    };
    for (; i + 16 <= n; i += 16) {
      const __m128i a = _mm_packs_epi32(four(g + i), four(g + i + 4));
      const __m128i b = _mm_packs_epi32(four(g + i + 8), four(g + i + 12));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
    }
  }
#endif
  for (; i < n; i++) out[i] = talvor::color_index(g[i], min, max);
}

void fill_indexes(const float* g, int nr, int nc, int nl, float min, float max, const Layout& lay,
                  uint8_t* index) {
  const bool range = max > min;
  const int64_t nrc = int64_t(nr) * nc;
  std::vector<uint8_t> column(static_cast<size_t>(nr));
  for (int k = 0; k < nl; k++)
    for (int c = 0; c < nc; c++) {
      indexes(g + nrc * k + int64_t(nr) * c, nr, min, max, range, column.data());
      uint8_t* out = index + lay.at(0, c, k);
      for (int r = 0; r < nr; r++) out[r * lay.step_r] = column[size_t(r)];
    }
}

// The positions, written row by row: one coordinate (axis 0 x, 1 y) from a
// table, the others fixed. Four positions are three 16-byte blocks; where
// the processor has them, whole blocks go to the buffers past the cache (the
// buffers are far larger than any cache and are not read back here), which
// halves the memory traffic.
class PositionWriter {
 public:
  explicit PositionWriter(float (*vertex)[3]) : out_(&vertex[0][0]) {
#if defined(__SSE2__)
    aligned_ = (reinterpret_cast<uintptr_t>(out_) & 15) == 0;
#endif
  }
  ~PositionWriter() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
  }
  void row(int n, int axis, const float* table, float other, float z) {
    int i = 0;
#if defined(__SSE2__)
    if (aligned_) {
      // Single positions up to a block boundary (every fourth position).
      for (; i < n && (written_ + i) % 4 != 0; i++) one(i, axis, table[i], other, z);
      const __m128 o = _mm_set1_ps(other), zz = _mm_set1_ps(z);
      float* p = out_ + 3 * (written_ + i);
      if (axis == 0) {
        const __m128 yz = _mm_unpacklo_ps(o, zz);  // y z y z
        for (; i + 4 <= n; i += 4, p += 12) {
          const __m128 x = _mm_loadu_ps(table + i);
          const __m128 xy = _mm_unpacklo_ps(x, o), zx = _mm_unpacklo_ps(zz, x);
          _mm_stream_ps(p, _mm_shuffle_ps(xy, zx, _MM_SHUFFLE(3, 2, 1, 0)));  // x0 y z x1
          _mm_stream_ps(p + 4, _mm_shuffle_ps(yz, _mm_unpackhi_ps(x, o), _MM_SHUFFLE(1, 0, 1, 0)));
          _mm_stream_ps(p + 8, _mm_shuffle_ps(_mm_unpackhi_ps(zz, x), yz, _MM_SHUFFLE(1, 0, 3, 2)));
        }
      } else {
        const __m128 zx = _mm_unpacklo_ps(zz, o);  // z x z x
        for (; i + 4 <= n; i += 4, p += 12) {
          const __m128 y = _mm_loadu_ps(table + i);
          _mm_stream_ps(p, _mm_shuffle_ps(_mm_unpacklo_ps(o, y), zx, _MM_SHUFFLE(1, 0, 1, 0)));
          _mm_stream_ps(p + 4, _mm_shuffle_ps(_mm_unpacklo_ps(y, zz), _mm_unpackhi_ps(o, y),
                                              _MM_SHUFFLE(1, 0, 3, 2)));
          _mm_stream_ps(p + 8, _mm_shuffle_ps(zx, _mm_unpackhi_ps(y, zz), _MM_SHUFFLE(3, 2, 1, 0)));
        }
      }
    }
#endif
    for (; i < n; i++) one(i, axis, table[i], other, z);
    written_ += n;
  }

 private:
  void one(int i, int axis, float t, float other, float z) {
    float* p = out_ + 3 * (written_ + i);
    p[axis] = t;
    p[1 - axis] = other;
    p[2] = z;
  }
  float* out_;
  int64_t written_ = 0;  // positions before the current row
  bool aligned_ = false;
};

void fill_positions(const Axes& a, const float* z, int nr, int nc, int nl, int dir,
                    float (*vertex)[3]) {
  PositionWriter w(vertex);
  switch (dir) {
    case 0:
    case 1:
      for (int s = 0; s < nl; s++) {
        const float zs = z[dir == 0 ? s : nl - 1 - s];
        for (int r = 0; r < nr; r++) w.row(nc, 0, a.x_up.data(), a.y_down[r], zs);
      }
      break;
    case 2:
    case 3:
      for (int s = 0; s < nc; s++) {
        const float xs = dir == 2 ? a.x_down[s] : a.x_up[s];
        for (int k = nl - 1; k >= 0; k--) w.row(nr, 1, a.y_up.data(), xs, z[k]);
      }
      break;
    default:
      for (int s = 0; s < nr; s++) {
        const float ys = dir == 4 ? a.y_down[s] : a.y_up[s];
        for (int k = nl - 1; k >= 0; k--) w.row(nc, 0, a.x_up.data(), ys, z[k]);
      }
      break;
  }
}

}  // namespace

volume_graphic* alloc_volume(talvor_context* ctx, int nr, int nc, int nl) {
  if (nl <= 1) return nullptr;
  if (nr < 1 || nc < 1) return nullptr;
  const int64_t n = int64_t(nr) * nc * nl;
  const int64_t vbytes = (n * 12 + 15) / 16 * 16;
  void* p = pallocate(ctx, HEAD + vbytes + n);
  if (!p) {
    std::printf("WARNING:  insufficient memory for volume rendering (%" PRId64 " bytes needed)\n",
                n * 13);
    return nullptr;
  }
  auto* b = new (p) volume_block{};
  b->capacity = n;
  b->drawn_time = b->drawn_var = -1;
  b->positions_set = false;
  uint8_t* base = static_cast<uint8_t*>(p);
  b->rec.dir = 0;
  b->rec.valid = 0;
  b->rec.slices = b->rec.rows = b->rec.cols = 0;
  b->rec.vertex = reinterpret_cast<float(*)[3]>(base + HEAD);
  b->rec.index = base + HEAD + vbytes;
  return &b->rec;
}

int64_t volume_capacity(const volume_graphic* v) {
  return v ? reinterpret_cast<const volume_block*>(v)->capacity : 0;
}

int compute_volume(talvor_context* ctx, const float* g, int time, int var, int nr, int nc, int nl,
                   int low, float min, float max, int dir, volume_graphic* v) {
  if (dir < 0 || dir > 5) {
    std::printf("Error in compute_volume!\n");
    return 1;
  }
  if (!v || !g || nr < 1 || nc < 1 || nl < 1 || int64_t(nr) * nc * nl > volume_capacity(v)) {
    std::printf("Error in compute_volume!\n");
    return 1;
  }
  volume_block* b = block_of(v);
  position_key key{};
  key.dir = dir, key.nr = nr, key.nc = nc, key.nl = nl;
  key.box[0] = ctx->Xmin, key.box[1] = ctx->Xmax, key.box[2] = ctx->Ymin, key.box[3] = ctx->Ymax;
  std::vector<float> z(static_cast<size_t>(nl));
  for (int k = 0; k < nl; k++) z[k] = gridlevel_to_z(ctx, time, var, float(low + k));
  // Only the level heights of a variable of the data set are remembered.
  const bool keyed = nl <= MAXLEVELS;
  if (keyed) std::memcpy(key.z, z.data(), sizeof(float) * size_t(nl));
  const Layout lay(dir, nr, nc, nl);
  fill_indexes(g, nr, nc, nl, min, max, lay, v->index);
  if (!(keyed && b->positions_set && std::memcmp(&key, &b->key, sizeof key) == 0)) {
    b->positions_set = false;
    fill_positions(Axes(ctx, nr, nc), z.data(), nr, nc, nl, dir, v->vertex);
    if (keyed) b->key = key, b->positions_set = true;
  }
  v->dir = dir;
  v->slices = lay.slices, v->rows = lay.rows, v->cols = lay.cols;
  v->valid = 1;
  return 1;
}

void volume_note_draw(volume_graphic* v, int time, int var) {
  if (!v) return;
  volume_block* b = block_of(v);
  if (time != b->drawn_time || var != b->drawn_var) {
    v->valid = 0;
    b->drawn_time = time;
    b->drawn_var = var;
  }
}

int volume_direction(const float p[16], const float m[16]) {
  float a = 0, b = 0, c = 0;
  for (int k = 0; k < 4; k++) {
    a += m[k] * p[4 * k + 2];
    b += m[4 + k] * p[4 * k + 2];
    c += m[8 + k] * p[4 * k + 2];
  }
  const float aa = std::fabs(a), ab = std::fabs(b), ac = std::fabs(c);
  if (aa >= ab && aa >= ac) return a < 0 ? 3 : 2;
  if (ab >= aa && ab >= ac) return b < 0 ? 5 : 4;
  return c < 0 ? 0 : 1;
}

}  // namespace talvor::engine
