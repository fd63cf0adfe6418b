// Default positions and contour settings of a variable's graphics.

#include "engine/context.h"
#include "engine/discard.h"
#include "engine/transforms.h"

namespace talvor::engine {

// Converts grid positions into display and earth coordinates, and fills a variable's table entries
// with starting slice positions and contour settings. init_graphics_pos reads the variable's range
// and levels, then calls the two position helpers for each slice. The helpers use the current time
// step and variable 0, so CurTime must be set first.
void new_hslice_pos(talvor_context* ctx, float level, float* z, float* height) {
  *z = gridlevel_to_z(ctx, ctx->CurTime, 0, level);
  *height = gridlevel_to_height(ctx, level);
}

void new_vslice_pos(talvor_context* ctx, float row, float col, float* x, float* y, float* lat,
                    float* lon) {
  // Only x and y of the end point are wanted, so any level will do and z is dropped; a failed
  // conversion stores zeros.
  const float lev = 0.0f;
  float z = 0.0f;
  if (!grid_to_xyz(ctx, ctx->CurTime, 0, 1, &row, &col, &lev, x, y, &z)) *x = *y = 0.0f;
  if (!rowcol_to_latlon(ctx, ctx->CurTime, 0, row, col, lat, lon)) *lat = *lon = 0.0f;
}

void init_graphics_pos(talvor_context* ctx, int var) {
  if (var < 0 || var >= MAXVARS) return;
  const float mn = ctx->MinVal[var], mx = ctx->MaxVal[var];
  ctx->IsoLevel[var] = mn;

  // The middle of the variable's own levels, shifted to the common scale: 10 levels from level 2
  // give 4.5 + 2 = 6.5.
  const float level = static_cast<float>(ctx->Nl[var] - 1) / 2.0f + static_cast<float>(ctx->LowLev[var]);
  ctx->HSliceLevel[var] = level;
  new_hslice_pos(ctx, level, &ctx->HSliceZ[var], &ctx->HSliceHgt[var]);
  ctx->CHSliceLevel[var] = level;
  new_hslice_pos(ctx, level, &ctx->CHSliceZ[var], &ctx->CHSliceHgt[var]);

  // Before any data arrive the range is inverted (1e35 to -1e35), and the interval is then 0
  // instead of a huge negative number.
  const float interval = mn > mx ? 0.0f : round((mx - mn) / 10.0f);
  ctx->HSliceInterval[var] = interval;
  ctx->VSliceInterval[var] = interval;
  ctx->HSliceLowLimit[var] = ctx->VSliceLowLimit[var] = mn;
  ctx->HSliceHighLimit[var] = ctx->VSliceHighLimit[var] = mx;

  // Vertical slices run across the middle row from west to east.
  const float row = static_cast<float>(ctx->Nr - 1) / 2.0f;
  const float c2 = static_cast<float>(ctx->Nc - 1);
  ctx->VSliceR1[var] = ctx->VSliceR2[var] = row;
  ctx->VSliceC1[var] = 0.0f;
  ctx->VSliceC2[var] = c2;
  new_vslice_pos(ctx, row, 0.0f, &ctx->VSliceX1[var], &ctx->VSliceY1[var], &ctx->VSliceLat1[var],
                 &ctx->VSliceLon1[var]);
  new_vslice_pos(ctx, row, c2, &ctx->VSliceX2[var], &ctx->VSliceY2[var], &ctx->VSliceLat2[var],
                 &ctx->VSliceLon2[var]);
  ctx->CVSliceR1[var] = ctx->CVSliceR2[var] = row;
  ctx->CVSliceC1[var] = 0.0f;
  ctx->CVSliceC2[var] = c2;
  new_vslice_pos(ctx, row, 0.0f, &ctx->CVSliceX1[var], &ctx->CVSliceY1[var],
                 &ctx->CVSliceLat1[var], &ctx->CVSliceLon1[var]);
  new_vslice_pos(ctx, row, c2, &ctx->CVSliceX2[var], &ctx->CVSliceY2[var],
                 &ctx->CVSliceLat2[var], &ctx->CVSliceLon2[var]);
}

}  // namespace talvor::engine
