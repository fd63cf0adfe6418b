// The volume buffers and their slabs (see volume.h).
#include "engine/volume.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "common/rules.h"
#include "engine/context.h"
#include "engine/graphics.h"
#include "engine/pool.h"
#include "engine/transforms.h"

namespace talvor::engine {

namespace {

// The record, its capacity and both buffers share one permanent block.
struct volume_block {
  volume_graphic rec;
  int64_t capacity;
};
constexpr int64_t HEAD = (sizeof(volume_block) + 15) / 16 * 16;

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
  std::vector<float> z(static_cast<size_t>(nl));
  for (int k = 0; k < nl; k++) z[k] = gridlevel_to_z(ctx, time, var, float(low + k));
  // A single row or column has no spacing: every sample sits on the edge.
  const float dx = nc > 1 ? (ctx->Xmax - ctx->Xmin) / float(nc - 1) : 0.0f;
  const float dy = nr > 1 ? (ctx->Ymax - ctx->Ymin) / float(nr - 1) : 0.0f;
  const int64_t nrc = int64_t(nr) * nc;
  float(*vert)[3] = v->vertex;
  uint8_t* idx = v->index;
  int64_t n = 0;
  auto emit = [&](float x, float y, int r, int c, int k) {
    vert[n][0] = x;
    vert[n][1] = y;
    vert[n][2] = z[k];
    idx[n] = talvor::color_index(g[r + int64_t(nr) * c + nrc * k], min, max);
    n++;
  };
  v->dir = dir;
  switch (dir) {
    case 0:
    case 1:
      for (int s = 0; s < nl; s++) {
        const int k = dir == 0 ? s : nl - 1 - s;
        float y = ctx->Ymax;
        for (int r = 0; r < nr; r++) {
          float x = ctx->Xmin;
          for (int c = 0; c < nc; c++) {
            emit(x, y, r, c, k);
            x += dx;
          }
          y -= dy;
        }
      }
      v->slices = nl, v->rows = nr, v->cols = nc;
      break;
    case 2:
    case 3: {
      float x = dir == 2 ? ctx->Xmax : ctx->Xmin;
      for (int s = 0; s < nc; s++) {
        const int c = dir == 2 ? nc - 1 - s : s;
        for (int k = nl - 1; k >= 0; k--) {
          float y = ctx->Ymin;
          for (int r = nr - 1; r >= 0; r--) {
            emit(x, y, r, c, k);
            y += dy;
          }
        }
        if (dir == 2) x -= dx; else x += dx;
      }
      v->slices = nc, v->rows = nl, v->cols = nr;
      break;
    }
    default: {
      float y = dir == 4 ? ctx->Ymax : ctx->Ymin;
      for (int s = 0; s < nr; s++) {
        const int r = dir == 4 ? s : nr - 1 - s;
        for (int k = nl - 1; k >= 0; k--) {
          float x = ctx->Xmin;
          for (int c = 0; c < nc; c++) {
            emit(x, y, r, c, k);
            x += dx;
          }
        }
        if (dir == 4) y -= dy; else y += dy;
      }
      v->slices = nr, v->rows = nl, v->cols = nc;
      break;
    }
  }
  v->valid = 1;
  return 1;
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
