// The frame cache.
#include "render/frame_cache.h"

#include <cstdio>

#include "engine/context.h"
#include "render/primitives.h"

namespace talvor::render {

namespace {

bool step_ok(int t) { return t >= 0 && t < MAXTIMES; }

void drop(talvor_context* ctx, int t) {
  if (ctx->FrameCache[t]) XDestroyImage(static_cast<XImage*>(ctx->FrameCache[t]));
  ctx->FrameCache[t] = nullptr;
}

// Given to the engine so that clearing or destroying a record frees its
// frames (quietly: nothing is being invalidated on screen).
void free_frames(talvor_context* ctx) {
  for (int t = 0; t < MAXTIMES; t++) drop(ctx, t);
  ctx->FramesInvalid = 1;
}

// Linked in with every user of the cache, so the hook is set before any
// frame can be stored.
[[maybe_unused]] const bool hook_set = (talvor::engine::free_frames_hook = free_frames, true);

}  // namespace

void init_anim(talvor_context* ctx) {
  for (int t = 0; t < MAXTIMES; t++) ctx->FrameCache[t] = nullptr;
  ctx->FramesInvalid = 1;
}

void invalidate_frames(talvor_context* ctx) {
  if (ctx->FramesInvalid) return;
  printf("invalidating frames\n");
  for (int t = 0; t < MAXTIMES; t++) drop(ctx, t);
  ctx->FramesInvalid = 1;
}

int save_frame(talvor_context* ctx, int t) {
  if (!step_ok(t) || ctx->FrameCache[t]) return 0;
  printf("saving frame %d\n", t);
  // A null image (no memory) leaves the slot empty for the next attempt.
  ctx->FrameCache[t] = mesa_read_image();
  ctx->FramesInvalid = 0;
  return 1;
}

int get_frame(talvor_context* ctx, int t) {
  if (!step_ok(t) || !ctx->FrameCache[t]) return 0;
  XImage* image = static_cast<XImage*>(ctx->FrameCache[t]);
  // Restoring a frame of another size would show a wrong picture (or read
  // past the copy): such a frame is dropped and the step drawn afresh.
  if (image->width != ctx->WinWidth || image->height != ctx->WinHeight) {
    drop(ctx, t);
    return 0;
  }
  printf("drawing cached frame %d...\n", t);
  mesa_draw_image(image);
  return 1;
}

}  // namespace talvor::render
