// The 3-D cursor, legends, window queries, images and coordinate
// conversions of the interface.
#include "api/window_api.h"

#include <cmath>
#include <cstdio>

#include "engine/context.h"
#include "engine/transforms.h"
#include "render/gl_window.h"
#include "render/images.h"
#include "render/matrices.h"

namespace eng = talvor::engine;
using talvor::api::context_check;

namespace {

// With NumTimes 5 the accepted steps are -1 to 4; with NumTimes 0 only -1 passes.
bool bad_time_or_none(const talvor_context* ctx, int t) {
  return t < -1 || t >= ctx->NumTimes;
}
// The same rule for variables: -1 stands for none, and with NumVars 0 it is the only value
// accepted.
bool bad_var_or_none(const talvor_context* ctx, int var) {
  return var < -1 || var >= ctx->NumVars;
}

// Checks shared by the four conversions: TALVOR_OK or the code to return.
int check_conversion(const talvor_context* ctx, int t, int var) {
  // The time step is tested first, so when both arguments are out of range the caller hears about
  // the time step.
  if (bad_time_or_none(ctx, t)) return TALVOR_BAD_TIME_STEP;
  if (bad_var_or_none(ctx, var)) return TALVOR_BAD_VAR_NUMBER;
  // The conversions use this result as a condition and go on only when it is zero, so they depend
  // on TALVOR_OK being 0.
  return TALVOR_OK;
}

// Null pointers are skipped, so a caller of the conversions or of talvor_get_cursor may ask for
// just the values it needs.
void put3(float* a, float* b, float* c, float va, float vb, float vc) {
  if (a) *a = va;
  if (b) *b = vb;
  if (c) *c = vc;
}

}  // namespace

// All three coordinates are tested before the first is stored, so the cursor is never left partly
// moved.
int talvor_set_cursor(int index, float x, float y, float z) {
  talvor_context* ctx = context_check(index, "talvor_set_cursor");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return TALVOR_BAD_VALUE;
  ctx->CursorX = x;
  ctx->CursorY = y;
  ctx->CursorZ = z;
  return TALVOR_OK;
}

int talvor_get_cursor(int index, float* x, float* y, float* z) {
  talvor_context* ctx = context_check(index, "talvor_get_cursor");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  put3(x, y, z, ctx->CursorX, ctx->CursorY, ctx->CursorZ);
  return TALVOR_OK;
}

int talvor_set_legends(int index, int position, int size) {
  talvor_context* ctx = context_check(index, "talvor_set_legends");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (position != TALVOR_TOP && position != TALVOR_BOTTOM && position != TALVOR_RIGHT &&
      position != TALVOR_LEFT)
    return TALVOR_BAD_VALUE;
  // Both ends are allowed: 10 and 1000 pass, 9 and 1001 do not. Position and size are stored only
  // after both have passed.
  if (size < 10 || size > 1000) return TALVOR_BAD_VALUE;
  ctx->LegendPosition = position;
  ctx->LegendSize = size;
  return TALVOR_OK;
}

// Each output is optional. The call also succeeds when there is no window, so the caller has to
// look at the handle: the functions below take 0 as no window.
int talvor_get_window(int index, unsigned long* window, int* width, int* height) {
  talvor_context* ctx = context_check(index, "talvor_get_window");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (window) *window = ctx->GfxWindow;
  if (width) *width = ctx->WinWidth;
  if (height) *height = ctx->WinHeight;
  return TALVOR_OK;
}

int talvor_resize_3d_window(int index, int width, int height) {
  talvor_context* ctx = context_check(index, "talvor_resize_3d_window");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (width < 1 || height < 1) return TALVOR_BAD_VALUE;
  if (!ctx->GfxWindow || !ctx->GLContext) return TALVOR_FAIL;
  // resize_3d_window takes no context and works on the current window, so this context's window
  // must be made current first.
  set_current_window(ctx);
  resize_3d_window(width, height);
  return TALVOR_OK;
}

// The formats do not depend on a context, so no index is taken and no check is made.
int talvor_get_image_formats() { return talvor::render::save_formats(); }

int talvor_save_window(int index, const char* file, int format) {
  talvor_context* ctx = context_check(index, "talvor_save_window");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  // A null or empty name gives TALVOR_FAIL, not TALVOR_BAD_VALUE as bad arguments do elsewhere in
  // these functions.
  if (!file || !file[0]) return TALVOR_FAIL;
  if (!ctx->GfxWindow || !GfxDpy) return TALVOR_FAIL;
  set_current_window(ctx);
  int r = talvor::render::save_3d_window(GfxDpy, GfxScr, ctx->GfxWindow, file, format);
  // Every result other than IMAGE_WRITTEN becomes TALVOR_FAIL, so the caller cannot learn the
  // reason from the code. The format is passed on without a check here.
  return r == talvor::render::IMAGE_WRITTEN ? TALVOR_OK : TALVOR_FAIL;
}

// Follows the same steps as talvor_save_window, with the same need for a window and an open
// display, but has no name or format to pass.
int talvor_print_window(int index) {
  talvor_context* ctx = context_check(index, "talvor_print_window");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (!ctx->GfxWindow || !GfxDpy) return TALVOR_FAIL;
  set_current_window(ctx);
  int r = talvor::render::print_3d_window(GfxDpy, GfxScr, ctx->GfxWindow);
  return r == talvor::render::IMAGE_WRITTEN ? TALVOR_OK : TALVOR_FAIL;
}

int talvor_project(int index, const float p[3], float* wx, float* wy) {
  talvor_context* ctx = context_check(index, "talvor_project");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (!p) return TALVOR_BAD_VALUE;
  // project has no context argument, so the context is selected through its window before the
  // call.
  set_current_window(ctx);
  float x = 0, y = 0;
  project(p, &x, &y);
  if (wx) *wx = x;
  if (wy) *wy = y;
  return TALVOR_OK;
}

int talvor_unproject(int index, float wx, float wy, float p[3], float d[3]) {
  talvor_context* ctx = context_check(index, "talvor_unproject");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  set_current_window(ctx);
  // unproject fills both arrays, while the caller may pass null for p or d; the local arrays take
  // the full answer and only the wanted parts are copied.
  float pp[3] = {0, 0, 0}, dd[3] = {0, 0, 0};
  unproject(wx, wy, pp, dd);
  for (int i = 0; i < 3; i++) {
    if (p) p[i] = pp[i];
    if (d) d[i] = dd[i];
  }
  return TALVOR_OK;
}

int talvor_xyz_to_grid(int index, int t, int var, float x, float y, float z, float* row,
                       float* col, float* lev) {
  talvor_context* ctx = context_check(index, "talvor_xyz_to_grid");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (int rc = check_conversion(ctx, t, var)) return rc;
  float r = 0, c = 0, l = 0;
  // When the conversion gives no answer, row, col and lev keep what the caller had in them and the
  // return is still TALVOR_OK. A caller that must notice this can preset them to a value it
  // recognizes.
  if (eng::xyz_to_grid(ctx, t, var, x, y, z, &r, &c, &l)) put3(row, col, lev, r, c, l);
  return TALVOR_OK;
}

int talvor_grid_to_xyz(int index, int t, int var, float row, float col, float lev, float* x,
                       float* y, float* z) {
  talvor_context* ctx = context_check(index, "talvor_grid_to_xyz");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (int rc = check_conversion(ctx, t, var)) return rc;
  float bx = 0, by = 0, bz = 0;
  // The engine function converts arrays of points; the count of 1 and the addresses of the
  // arguments make this a single point.
  if (eng::grid_to_xyz(ctx, t, var, 1, &row, &col, &lev, &bx, &by, &bz)) put3(x, y, z, bx, by, bz);
  return TALVOR_OK;
}

int talvor_xyz_to_geo(int index, int t, int var, float x, float y, float z, float* lat,
                      float* lon, float* hgt) {
  talvor_context* ctx = context_check(index, "talvor_xyz_to_geo");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  // As in the other conversions, a bad time step or variable returns before the engine is called,
  // with the outputs untouched.
  if (int rc = check_conversion(ctx, t, var)) return rc;
  float a = 0, o = 0, h = 0;
  if (eng::xyz_to_geo(ctx, t, var, x, y, z, &a, &o, &h)) put3(lat, lon, hgt, a, o, h);
  return TALVOR_OK;
}

int talvor_geo_to_xyz(int index, int t, int var, float lat, float lon, float hgt, float* x,
                      float* y, float* z) {
  talvor_context* ctx = context_check(index, "talvor_geo_to_xyz");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (int rc = check_conversion(ctx, t, var)) return rc;
  float bx = 0, by = 0, bz = 0;
  // Again a single point passed as arrays of length 1, the reverse direction of talvor_xyz_to_geo.
  if (eng::geo_to_xyz(ctx, t, var, 1, &lat, &lon, &hgt, &bx, &by, &bz)) put3(x, y, z, bx, by, bz);
  return TALVOR_OK;
}
