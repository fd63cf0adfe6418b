// The map outlines drawn in the 3-D pass.
#include <GL/gl.h>
#include <GL/glx.h>

#include "engine/context.h"
#include "engine/map.h"
#include "render/frame.h"
#include "render/primitives.h"
#include "render/topo_draw.h"

int draw_map(talvor_context* ctx, int /*time*/, int flat) {
  if (!ctx) return 0;
  const float(*verts)[3] = flat ? ctx->FlatMapVert : ctx->MapVert;
  const int lines = ctx->SegCount < talvor::engine::MAP_MAX_LINES ? ctx->SegCount
                                                                   : talvor::engine::MAP_MAX_LINES;
  for (int i = 0; i < lines; i++) {
    const int start = ctx->Start[i], len = ctx->Len[i];
    // Only lines lying wholly inside the store are drawn.
    if (start < 0 || len < 2 || start > ctx->VertCount - len) continue;
    polyline(verts + start, len);
  }
  return 0;
}

namespace talvor::render {
namespace {
void draw_map_entry(talvor_context* ctx, int time, int flat) { draw_map(ctx, time, flat); }
}  // namespace
void install_map_drawing() { draw_map_hook = draw_map_entry; }
}  // namespace talvor::render
