// Redraw, drawing and the graphics modes.
//
// Every effective change of what is shown asks for a redraw and empties the
// frame cache: switching a flag to the value it already has changes
// nothing, a toggle always counts as a change.
#include "api/redraw.h"

#include <cstdio>

#include "api/talvor.h"
#include "engine/context.h"
#include "engine/discard.h"
#include "engine/work_queue.h"
#include "render/frame.h"
#include "render/frame_cache.h"
#include "render/gl_window.h"
#include "render/overlay.h"

using talvor::api::context_check;

namespace {

// Applies an on/off/toggle/get mode to a flag; -3 (after the message) for
// any other mode, else the flag's value afterwards.
int apply_mode(talvor_context* ctx, int* flag, int mode, const char* name) {
  // Settles the new flag value for both talvor_graphics_mode and talvor_enable_graphics, which
  // only choose the int that `flag` points to. An unknown mode leaves through the default case,
  // before anything has been written.
  switch (mode) {
    case TALVOR_OFF:
    case TALVOR_ON:
      // The old value has to be compared before it is overwritten below, since this test alone
      // decides whether cached frames are dropped. Switching on a flag that is already on
      // therefore keeps the cache and leaves Redraw as it was.
      if (*flag != mode) {
        ctx->Redraw = 1;
        talvor::render::invalidate_frames(ctx);
      }
      *flag = mode;
      break;
    case TALVOR_TOGGLE:
      *flag = *flag == 0 ? 1 : 0;
      // No comparison is needed here: 0 becomes 1 and any other value becomes 0, so the flag has
      // certainly changed.
      ctx->Redraw = 1;
      talvor::render::invalidate_frames(ctx);
      break;
    // A query changes neither the flag nor Redraw, and falls through to the common return of the
    // current value.
    case TALVOR_GET:
      break;
    default:
      printf("bad mode (%d) in %s\n", mode, name);
      return TALVOR_BAD_MODE;
  }
  return *flag;
}

// A context opened without a 3-D window has nothing to draw into: its
// frames would land in whichever window's GL context is current.
bool has_window(const talvor_context* ctx) { return ctx->GfxWindow && ctx->GLContext; }

}  // namespace

// Stores the value as given, so 0 withdraws a pending request. Unlike talvor_invalidate_frames, it
// leaves the frame cache alone, so frames already cached stay usable.
int talvor_signal_redraw(int index, int value) {
  talvor_context* ctx = context_check(index, "talvor_signal_redraw");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  ctx->Redraw = value;
  return TALVOR_OK;
}

// Reading the request does not clear it; the three draw calls below do that. A null `value` is
// accepted and nothing is reported through it.
int talvor_check_redraw(int index, int* value) {
  talvor_context* ctx = context_check(index, "talvor_check_redraw");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (value) *value = ctx->Redraw;
  return TALVOR_OK;
}

int talvor_draw_frame(int index, int animflag) {
  talvor_context* ctx = context_check(index, "talvor_draw_frame");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (has_window(ctx)) {
    // The window must be made current first, because the line width and the drawing that follow
    // would otherwise go to whichever window was selected before.
    set_current_window(ctx);
    set_line_width(ctx->LineWidth);
    render_everything(ctx, animflag);
  }
  // Cleared after rendering, so a request raised while the frame was being drawn is dropped too.
  // It is also cleared when there is no window, so a caller that draws while Redraw is set does
  // not keep finding the same request.
  ctx->Redraw = 0;
  return TALVOR_OK;
}

int talvor_draw_3d_only(int index, int animflag) {
  talvor_context* ctx = context_check(index, "talvor_draw_3d_only");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (has_window(ctx)) render_3d_only(ctx, animflag);
  // There is one Redraw value for the whole context, so drawing just the 3-D part also answers a
  // request that was raised for the 2-D part, and talvor_draw_2d_only does the same in reverse.
  ctx->Redraw = 0;
  return TALVOR_OK;
}

int talvor_draw_2d_only(int index) {
  talvor_context* ctx = context_check(index, "talvor_draw_2d_only");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (has_window(ctx)) render_2d_only(ctx);
  ctx->Redraw = 0;
  return TALVOR_OK;
}

int talvor_swap_frame(int index) {
  talvor_context* ctx = context_check(index, "talvor_swap_frame");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (!has_window(ctx)) return TALVOR_OK;
  // swap_3d_window takes no context, so the window to swap has to be selected here. Redraw is not
  // touched, since showing a finished frame answers no request.
  set_current_window(ctx);
  swap_3d_window();
  return TALVOR_OK;
}

int talvor_invalidate_frames(int index) {
  talvor_context* ctx = context_check(index, "talvor_invalidate_frames");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  ctx->Redraw = 1;
  talvor::render::invalidate_frames(ctx);
  return TALVOR_OK;
}

int talvor_set_pointer(int index, int x, int y) {
  talvor_context* ctx = context_check(index, "talvor_set_pointer");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  ctx->PointerX = x;
  ctx->PointerY = y;
  return TALVOR_OK;
}

int talvor_graphics_mode(int index, int what, int mode) {
  talvor_context* ctx = context_check(index, "talvor_graphics_mode");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  // The switch only picks the field; reading and changing it is left to apply_mode. An unknown
  // `what` is thus reported before `mode` is looked at.
  int* flag = nullptr;
  switch (what) {
    case TALVOR_TOPO: flag = &ctx->DisplayTopo; break;
    case TALVOR_BOX: flag = &ctx->DisplayBox; break;
    case TALVOR_CLOCK: flag = &ctx->DisplayClock; break;
    case TALVOR_MAP: flag = &ctx->DisplayMap; break;
    case TALVOR_PERSPECTIVE: flag = &ctx->GfxProjection; break;
    case TALVOR_CONTOUR_NUMBERS: flag = &ctx->ContnumFlag; break;
    case TALVOR_GRID_COORDS: flag = &ctx->CoordFlag; break;
    case TALVOR_PRETTY: flag = &ctx->PrettyFlag; break;
    case TALVOR_INFO: flag = &ctx->DisplayInfo; break;
    case TALVOR_PROBE: flag = &ctx->DisplayProbe; break;
    case TALVOR_CURSOR: flag = &ctx->DisplayCursor; break;
    case TALVOR_ANIMRECORD: flag = &ctx->AnimRecord; break;
    case TALVOR_TEXTURE: flag = &ctx->DisplayTexture; break;
    case TALVOR_DEPTHCUE: flag = &ctx->DepthCue; break;
    case TALVOR_LEGENDS: flag = &ctx->DisplayLegends; break;
    case TALVOR_JULIAN: flag = &ctx->JulianDate; break;
    case TALVOR_BARBS: flag = &ctx->WindBarbs; break;
    default:
      printf("bad value (%d) in talvor_graphics_mode(what)\n", what);
      return TALVOR_BAD_CONSTANT;
  }
  return apply_mode(ctx, flag, mode, "talvor_graphics_mode");
}

int talvor_check_volume(int index, int* possible) {
  talvor_context* ctx = context_check(index, "talvor_check_volume");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (possible) *possible = ctx->VolumeFlag ? 1 : 0;
  return TALVOR_OK;
}

// Volumes are handled apart from the other graphics: CurrentVolume holds a single variable number,
// so showing one volume replaces another, while the other types have one independent flag per
// number.
int talvor_enable_graphics(int index, int type, int number, int mode) {
  talvor_context* ctx = context_check(index, "talvor_enable_graphics");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (type == TALVOR_VOLUME) {
    const bool shown = ctx->CurrentVolume == number;
    bool on;
    switch (mode) {
      case TALVOR_OFF: on = false; break;
      case TALVOR_ON: on = true; break;
      case TALVOR_TOGGLE: on = !shown; break;
      // Setting the wanted state to the present one makes both branches below fail, so a query
      // changes nothing.
      case TALVOR_GET: on = shown; break;
      default:
        printf("bad mode (%d) in talvor_enable_graphics\n", mode);
        return TALVOR_BAD_MODE;
    }
    // Only a variable of the data set can be volume-rendered.
    if (on && !shown && number >= 0 && number < ctx->NumVars) {
      ctx->CurrentVolume = number;
      ctx->Redraw = 1;
      talvor::render::invalidate_frames(ctx);
    } else if (!on && shown) {
      // Reached only when `number` is the volume now shown. With CurrentVolume 2, switching off 4
      // leaves 2 selected and returns 0.
      ctx->CurrentVolume = -1;
      ctx->Redraw = 1;
      talvor::render::invalidate_frames(ctx);
    }
    // Reports the resulting state rather than the requested one. With NumVars 3, switching on 5
    // fails the range test, changes nothing and returns 0.
    return ctx->CurrentVolume == number ? 1 : 0;
  }

  int* table = nullptr;
  // Holds the number of entries in the chosen table, the bound for `number` below. For variables
  // this is the capacity MAXVARS, not NumVars, so a flag can be set for a variable the data set
  // does not have; talvor_make_timestep_graphics stops at NumVars and passes over it.
  int size = 0;
  switch (type) {
    case TALVOR_ISOSURF: table = ctx->DisplaySurf, size = MAXVARS; break;
    case TALVOR_HSLICE: table = ctx->DisplayHSlice, size = MAXVARS; break;
    case TALVOR_VSLICE: table = ctx->DisplayVSlice, size = MAXVARS; break;
    case TALVOR_CHSLICE: table = ctx->DisplayCHSlice, size = MAXVARS; break;
    case TALVOR_CVSLICE: table = ctx->DisplayCVSlice, size = MAXVARS; break;
    case TALVOR_HWIND: table = ctx->DisplayHWind, size = 2; break;
    case TALVOR_VWIND: table = ctx->DisplayVWind, size = 2; break;
    case TALVOR_TRAJ: table = ctx->DisplayTraj, size = 8; break;
    case TALVOR_HSTREAM: table = ctx->DisplayHStream, size = 2; break;
    case TALVOR_VSTREAM: table = ctx->DisplayVStream, size = 2; break;
    default: return TALVOR_BAD_CONSTANT;
  }
  // A number outside the table names no graphic: it is shown as off and
  // nothing is touched.
  if (number < 0 || number >= size) {
    int off = 0;
    // The mode is still checked, so a bad one gives the same message and code whether or not the
    // number is in range.
    if (mode != TALVOR_OFF && mode != TALVOR_ON && mode != TALVOR_TOGGLE && mode != TALVOR_GET) {
      printf("bad mode (%d) in talvor_enable_graphics\n", mode);
      return TALVOR_BAD_MODE;
    }
    return off;
  }
  return apply_mode(ctx, &table[number], mode, "talvor_enable_graphics");
}

int talvor_get_volume(int index, int* var) {
  talvor_context* ctx = context_check(index, "talvor_get_volume");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (var) *var = ctx->CurrentVolume;
  return TALVOR_OK;
}

int talvor_set_volume(int index, int var) {
  talvor_context* ctx = context_check(index, "talvor_set_volume");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  // -1 (none) or a variable of the data set; the renderer indexes tables by it.
  ctx->CurrentVolume = (var >= 0 && var < ctx->NumVars) ? var : -1;
  return TALVOR_OK;
}

int talvor_make_timestep_graphics(int index, int t) {
  talvor_context* ctx = context_check(index, "talvor_make_timestep_graphics");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  // A time step outside the data set is passed over quietly and counts as success, so callers need
  // not clip their range first.
  if (t < 0 || t >= ctx->NumTimes) return TALVOR_OK;
  namespace eng = talvor::engine;
  // Both limits matter: NumVars keeps requests to existing variables, and MAXVARS keeps the index
  // inside the display tables.
  for (int var = 0; var < ctx->NumVars && var < MAXVARS; var++) {
    if (ctx->DisplaySurf[var]) eng::request_isosurface(ctx, t, var, 1);
    if (ctx->DisplayHSlice[var]) eng::request_hslice(ctx, t, var, 1);
    if (ctx->DisplayVSlice[var]) eng::request_vslice(ctx, t, var, 1);
    if (ctx->DisplayCHSlice[var]) eng::request_chslice(ctx, t, var, 1);
    if (ctx->DisplayCVSlice[var]) eng::request_cvslice(ctx, t, var, 1);
  }
  // Wind slices and stream slices are kept per wind set, not per variable; the limit 2 matches the
  // table size used for these types in talvor_enable_graphics.
  for (int set = 0; set < 2; set++) {
    if (ctx->DisplayHWind[set]) eng::request_hwindslice(ctx, t, set, 1);
    if (ctx->DisplayVWind[set]) eng::request_vwindslice(ctx, t, set, 1);
    if (ctx->DisplayHStream[set]) eng::request_hstreamslice(ctx, t, set, 1);
    if (ctx->DisplayVStream[set]) eng::request_vstreamslice(ctx, t, set, 1);
  }
  return TALVOR_OK;
}

int talvor_free_graphics(int index) {
  talvor_context* ctx = context_check(index, "talvor_free_graphics");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  talvor::engine::free_all_graphics(ctx);
  return TALVOR_OK;
}

int talvor_verylarge_mode(int index, int mode) {
  talvor_context* ctx = context_check(index, "talvor_verylarge_mode");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  // Has its own switch instead of using apply_mode because a change here neither asks for a redraw
  // nor empties the frame cache.
  switch (mode) {
    case TALVOR_OFF: ctx->VeryLarge = 0; break;
    case TALVOR_ON:
      // Tested before the assignment below, so the notice appears only when TALVOR_ON really
      // changes the setting from 0. Repeating the call is silent, and so is reaching the same
      // state through TALVOR_TOGGLE.
      if (ctx->VeryLarge == 0) printf("Using VeryLarge option - graphics may be slow\n");
      ctx->VeryLarge = 1;
      break;
    case TALVOR_TOGGLE: ctx->VeryLarge = ctx->VeryLarge ? 0 : 1; break;
    case TALVOR_GET: break;
    default:
      printf("bad mode (%d) in talvor_verylarge_mode\n", mode);
      return TALVOR_BAD_MODE;
  }
  return ctx->VeryLarge;
}
