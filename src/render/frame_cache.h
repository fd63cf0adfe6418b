// The frame cache of animation: with recording on, every finished frame is
// kept as a copy of the window's back buffer, one per time step, and put
// back the next time that step is shown instead of drawing the scene. Any
// change of the picture empties the cache.
//
// The copies are X images in ordinary memory (not the context's pool). A
// copy is only ever put back into a window of the size it was taken at.
#pragma once

struct talvor_context;

namespace talvor::render {

// Every slot empty and FramesInvalid 1; frees nothing (the slots of a fresh
// record, or of one whose images went with a reset).
void init_anim(talvor_context* ctx);
// When a frame is stored: prints "invalidating frames\n" and frees every
// image; when the cache is already empty, nothing.
void invalidate_frames(talvor_context* ctx);
// Stores the current window's back buffer for step t: 1, or 0 when slot t
// is already filled (or t is no step). Prints "saving frame %d\n".
int save_frame(talvor_context* ctx, int t);
// Puts the frame of step t back into the back buffer: 1, or 0 when there is
// none for the window's present size. Prints "drawing cached frame %d...\n".
int get_frame(talvor_context* ctx, int t);

}  // namespace talvor::render
