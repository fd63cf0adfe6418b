// Making, resetting and destroying context records.

#include "engine/context.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/pool.h"
#include "engine/texture.h"
#include "engine/topography.h"
#include "engine/work_queue.h"

namespace talvor::engine {

void (*free_window_hook)(talvor_context* ctx) = nullptr;
void (*free_frames_hook)(talvor_context* ctx) = nullptr;

namespace {

constexpr uint32_t OPAQUE_WHITE = 0xffffffffu;
constexpr uint32_t OPAQUE_BLACK = 0xff000000u;

void identity(float m[16]) {
  for (int i = 0; i < 16; i++) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void no_wind_variables(talvor_context* ctx) {
  for (int s = 0; s < 2; s++) ctx->Uvar[s] = ctx->Vvar[s] = ctx->Wvar[s] = -1;
  ctx->TrajU = ctx->TrajV = ctx->TrajW = -1;
}

}  // namespace

talvor_context* new_context() {
  void* p = std::calloc(1, sizeof(talvor_context));
  if (p == nullptr) return nullptr;
  auto* ctx = static_cast<talvor_context*>(p);
  init_context(ctx);
  return ctx;
}

void init_context(talvor_context* ctx) {
  std::memset(ctx, 0, sizeof *ctx);
  ctx->ContnumFlag = 1;
  ctx->DisplayBox = 1;
  ctx->DisplayClock = 1;
  ctx->DisplayTraj[0] = 1;
  ctx->DisplayCursor = 0;
  ctx->CurrentVolume = -1;
  ctx->CursorColor = &ctx->TrajColor[0];
  ctx->BoxColor = OPAQUE_WHITE;
  ctx->LabelColor = OPAQUE_WHITE;
  ctx->MapColor = OPAQUE_WHITE;
  ctx->BgColor = OPAQUE_BLACK;
  ctx->mempool = nullptr;
  ctx->head = ctx->tail = ctx->guess = nullptr;
  ctx->UserProjection = -1;
  ctx->UserVerticalSystem = -1;
  ctx->PointerX = ctx->PointerY = -1;
  ctx->FirstArea = -1;
  ctx->FontHeight = 20;
  ctx->FontName[0] = '\0';
  ctx->LineWidth = 1.0f;
  ctx->DepthCue = 1;
  ctx->LegendPosition = TALVOR_BOTTOM;
  ctx->LegendSize = 128;
  ctx->Zoom = 1.0f;
  identity(ctx->CTM);
  ctx->MegaBytes = 32;
  for (int v = 0; v < MAXVARS; v++) ctx->IsoColorVar[v] = -1;
  for (int s = 0; s < 8; s++) ctx->TrajColorVar[s] = -1;
  // Nothing chosen yet: no wind variables and a terrain colored by height,
  // rather than variable 0 in every one of these roles.
  no_wind_variables(ctx);
  ctx->TopoColorVar = -1;
}

void clear_context(talvor_context* ctx) {
  // Queue entries of the old file must not run against the new one.
  cancel_context_entries(ctx);
  if (free_frames_hook) free_frames_hook(ctx);
  reinit_memory(ctx);
  // Every pool block went at once, so the tables only need emptying.
  std::memset(ctx->Surf, 0, sizeof ctx->Surf);
  std::memset(ctx->HSliceTable, 0, sizeof ctx->HSliceTable);
  std::memset(ctx->VSliceTable, 0, sizeof ctx->VSliceTable);
  std::memset(ctx->CHSliceTable, 0, sizeof ctx->CHSliceTable);
  std::memset(ctx->CVSliceTable, 0, sizeof ctx->CVSliceTable);
  std::memset(ctx->HWindTable, 0, sizeof ctx->HWindTable);
  std::memset(ctx->VWindTable, 0, sizeof ctx->VWindTable);
  std::memset(ctx->HStreamTable, 0, sizeof ctx->HStreamTable);
  std::memset(ctx->VStreamTable, 0, sizeof ctx->VStreamTable);
  std::memset(ctx->TrajTable, 0, sizeof ctx->TrajTable);
  ctx->NumTraj = 0;
  // The grid cache and the other pool pointers went with the pool as well.
  ctx->Cache = nullptr;
  ctx->MaxCachedGrids = ctx->NumCachedGrids = 0;
  std::memset(ctx->Ga, 0, sizeof ctx->Ga);
  std::memset(ctx->Gb, 0, sizeof ctx->Gb);
  for (auto& step : ctx->GridCache)
    for (auto& ref : step) ref = grid_cache_ref{-1, nullptr, nullptr, 0, 0};
  std::memset(ctx->TopoIndexes, 0, sizeof ctx->TopoIndexes);
  ctx->VolumeFlag = nullptr;  // the volume buffers were permanent pool blocks
  ctx->TopoData = nullptr;
  no_wind_variables(ctx);
  std::memset(ctx->ExprText, 0, sizeof ctx->ExprText);
  ctx->Zoom = 1.0f;
  identity(ctx->CTM);
  ctx->CursorColor = &ctx->TrajColor[0];
}

void destroy_context(talvor_context* ctx, int free_window) {
  if (ctx == nullptr) return;
  cancel_context_entries(ctx);
  if (free_window && free_window_hook) free_window_hook(ctx);
  if (free_frames_hook) free_frames_hook(ctx);
  // The grid file goes with the record: a program that opens data set after
  // data set would otherwise run out of descriptors.
  if (ctx->G.Mode != 0) tlgCloseFile(&ctx->G);
  free_memory(ctx);
  free_topo_mesh(ctx);  // ordinary memory, not the pool's
  free_textures(ctx);   // the texture readers' pictures, likewise
  std::free(ctx->UserProjArgs);
  std::free(ctx->UserVertArgs);
  std::free(ctx);
}

void adjust_wind_level_info(talvor_context* ctx, int var) {
  if (var < 0 || var >= MAXVARS) return;
  ctx->WindNl = std::min(ctx->WindNl, ctx->LowLev[var] + ctx->Nl[var]);
  ctx->WindLow = std::max(ctx->WindLow, ctx->LowLev[var]);
}

void compute_wind_levels(talvor_context* ctx) {
  ctx->WindNl = ctx->MaxNl;
  ctx->WindLow = 0;
  for (int s = 0; s < 2; s++) {
    adjust_wind_level_info(ctx, ctx->Uvar[s]);
    adjust_wind_level_info(ctx, ctx->Vvar[s]);
    adjust_wind_level_info(ctx, ctx->Wvar[s]);
  }
  adjust_wind_level_info(ctx, ctx->TrajU);
  adjust_wind_level_info(ctx, ctx->TrajV);
  adjust_wind_level_info(ctx, ctx->TrajW);
}

}  // namespace talvor::engine
