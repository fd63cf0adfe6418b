// The terrain mesh drawn in the 3-D pass.
#include <GL/gl.h>
#include <GL/glx.h>

#include "engine/constants.h"
#include "engine/context.h"
#include "render/frame.h"
#include "render/gl_window.h"
#include "render/primitives.h"
#include "render/texture_draw.h"
#include "render/topo_draw.h"

// Chooses one of three ways to draw the terrain. The current color is set to white before the mesh
// is checked, so it changes even when there is no mesh to draw.
void draw_topo(talvor_context* ctx, int time, int textureflag, int flat) {
  if (!ctx) return;
  set_color(0xffffffffu);
  if (!ctx->TopoVertex || ctx->TopoRows < 2 || ctx->TopoCols < 2) return;
  // Textured: the floor form without normals, or the terrain lit. Flat
  // without a texture draws nothing.
  if (flat) {
    if (!textureflag) return;
    // This comes before the mesh call, which draws with whatever picture the GL context holds at
    // that moment.
    use_texture(ctx, time);
    texture_quadmeshnorm(ctx->TopoRows, ctx->TopoCols, ctx->TopoFlatVertex, nullptr,
                         ctx->TopoTexcoord);
    return;
  }
  if (textureflag) {
    use_texture(ctx, time);
    texture_quadmeshnorm(ctx->TopoRows, ctx->TopoCols, ctx->TopoVertex, ctx->TopoNormal,
                         ctx->TopoTexcoord);
    return;
  }
  const uint8_t* index = ctx->TopoHeightIndex;
  const uint32_t* table = ctx->TopoHeightColors;
  const int var = ctx->TopoColorVar;
  // A coloring variable outside 0 to MAXVARS - 1, such as -1, keeps the height indexes and height
  // colors chosen above.
  if (var >= 0 && var < MAXVARS) {
    table = ctx->TopoColors[var];
    if (time >= 0 && time < MAXTIMES && ctx->TopoIndexes[time]) index = ctx->TopoIndexes[time];
  }
  draw_lit_color_quadmesh(ctx->TopoRows, ctx->TopoCols, ctx->TopoVertex, ctx->TopoNormal, index,
                          table);
}

namespace talvor::render {
// The 3-D pass reaches draw_topo through this hook, so it has to be set before a frame that should
// show terrain.
void install_topo_drawing() { draw_topo_hook = draw_topo; }
}  // namespace talvor::render
