// The interface for the data set of a context: time steps, variables,
// grids, the description of the data set, the topography's coloring and
// the derived variables.
//
// Every number a caller passes is checked before it indexes the record:
// variables against NumVars, time steps against NumTimes, grid positions
// against the grid. Names are compared in the form the record keeps them
// (the engine stores the first 8 characters of a new variable's name), so
// that asking twice for the same long name finds the variable made the
// first time.
#include "api/vars.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "api/checks.h"
#include "api/defaults.h"
#include "api/vars_seams.h"
#include "engine/context.h"
#include "engine/discard.h"
#include "engine/grid_cache.h"
#include "engine/projection.h"
#include "engine/work_queue.h"
#include "render/frame_cache.h"

namespace {

namespace eng = talvor::engine;
namespace seams = talvor::api::seams;
using talvor::api::context_check;

// Characters of a variable name the engine keeps.
constexpr size_t STORED_NAME = 8;
constexpr size_t EXPR_FIELD = sizeof(talvor_context::ExprText[0]);

using talvor::api::time_in_range;
using talvor::api::var_in_range;

std::string_view field(const char* text, size_t width) {
  return std::string_view(text, strnlen(text, width));
}

std::string_view var_name(const talvor_context* ctx, int v) {
  return field(ctx->VarName[v], sizeof ctx->VarName[v]);
}

// The name as a new variable would keep it.
std::string stored_name(std::string_view name) {
  return std::string(name.substr(0, STORED_NAME));
}

// The first variable named exactly name, or -1.
int find_named(const talvor_context* ctx, std::string_view name) {
  for (int v = 0; v < ctx->NumVars && v < MAXVARS; v++)
    if (var_name(ctx, v) == name) return v;
  return -1;
}

// Copies text into a caller's buffer of size bytes, cut to fit.
void copy_out(char* dest, int size, std::string_view text) {
  size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
  std::memcpy(dest, text.data(), n);
  dest[n] = '\0';
}

// Queues the per-variable graphics that are switched on for var, every time
// step, only the current one urgent.
void requeue_shown(talvor_context* ctx, int var) {
  using request = int (*)(talvor_context*, int, int, int);
  const struct {
    const int* shown;
    request fn;
  } kinds[] = {{ctx->DisplaySurf, eng::request_isosurface},
               {ctx->DisplayHSlice, eng::request_hslice},
               {ctx->DisplayVSlice, eng::request_vslice},
               {ctx->DisplayCHSlice, eng::request_chslice},
               {ctx->DisplayCVSlice, eng::request_cvslice}};
  for (const auto& k : kinds) {
    if (!k.shown[var]) continue;
    for (int t = 0; t < ctx->NumTimes && t < MAXTIMES; t++) k.fn(ctx, t, var, t == ctx->CurTime);
  }
}

// The grids of var were computed again in place: every graphic made from
// them goes and is made again from the new values. Its own isosurfaces and
// slices that are switched on; the isosurfaces of other variables colored by
// it; the wind and stream slices it is a component of; the trajectory sets
// and the terrain colored by it; its volume. A request whose settings equal
// those of a stored graphic would be dropped as unchanged, so each stored
// graphic is freed before it is asked for again. A clone of var shows var's
// grids: it takes var's new range and levels, and its graphics go the same
// way.
void remake_graphics_of(talvor_context* ctx, int var) {
  const int numtimes = std::min(ctx->NumTimes, MAXTIMES);
  for (int w = 0; w < ctx->NumVars && w < MAXVARS; w++) {
    if (w == var || ctx->VarType[w] != TALVOR_CLONE || ctx->CloneTable[w] != var) continue;
    ctx->Nl[w] = ctx->Nl[var];
    ctx->LowLev[w] = ctx->LowLev[var];
    ctx->MinVal[w] = ctx->MinVal[var];
    ctx->MaxVal[w] = ctx->MaxVal[var];
    remake_graphics_of(ctx, w);
  }
  eng::free_param_graphics(ctx, var);
  requeue_shown(ctx, var);
  for (int w = 0; w < ctx->NumVars && w < MAXVARS; w++) {
    if (w == var || ctx->IsoColorVar[w] != var) continue;
    for (int t = 0; t < numtimes; t++) {
      if (!ctx->Surf[w][t].valid) continue;
      eng::free_isosurface(ctx, t, w);
      eng::request_isosurface(ctx, t, w, t == ctx->CurTime);
    }
  }
  for (int s = 0; s < 2; s++) {
    if (ctx->Uvar[s] != var && ctx->Vvar[s] != var && ctx->Wvar[s] != var) continue;
    for (int t = 0; t < numtimes; t++) {
      auto again = [&](bool valid, int (*release)(talvor_context*, int, int),
                       int (*request)(talvor_context*, int, int, int)) {
        if (!valid) return;
        release(ctx, t, s);
        request(ctx, t, s, t == ctx->CurTime);
      };
      again(ctx->HWindTable[s][t].valid, eng::free_hwind, eng::request_hwindslice);
      again(ctx->VWindTable[s][t].valid, eng::free_vwind, eng::request_vwindslice);
      again(ctx->HStreamTable[s][t].valid, eng::free_hstream, eng::request_hstreamslice);
      again(ctx->VStreamTable[s][t].valid, eng::free_vstream, eng::request_vstreamslice);
    }
  }
  for (int s = 0; s < 8; s++)
    if (ctx->TrajColorVar[s] == var) eng::request_traj_recoloring(ctx, s);
  if (ctx->TopoColorVar == var) eng::request_topo_recoloring(ctx);
  // The volume buffers are made again at the next frame that shows var.
  if (ctx->VolumeFlag && ctx->CurrentVolume == var) ctx->VolumeFlag->valid = 0;
  talvor::render::invalidate_frames(ctx);
  ctx->Redraw = 2;
}

}  // namespace

// ---- Time steps ----

int talvor_get_numtimes(int index, int* numtimes) {
  talvor_context* ctx = context_check(index, "talvor_get_numtimes");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (!numtimes) return TALVOR_BAD_VALUE;
  *numtimes = ctx->NumTimes;
  return TALVOR_OK;
}

int talvor_get_time_stamp(int index, int t, int* day, int* seconds) {
  talvor_context* ctx = context_check(index, "talvor_get_time_stamp");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (!time_in_range(ctx, t)) return TALVOR_BAD_TIME_STEP;
  if (!day || !seconds) return TALVOR_BAD_VALUE;
  *day = ctx->DayStamp[t];
  *seconds = ctx->TimeStamp[t];
  return TALVOR_OK;
}

int talvor_set_time_stamp(int index, int t, int day, int seconds) {
  talvor_context* ctx = context_check(index, "talvor_set_time_stamp");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (!time_in_range(ctx, t)) return TALVOR_BAD_TIME_STEP;
  if (day < 0 || seconds < 0 || seconds >= 86400) return TALVOR_BAD_VALUE;
  ctx->DayStamp[t] = day;
  ctx->TimeStamp[t] = seconds;
  return TALVOR_OK;
}

int talvor_set_timestep(int index, int t) {
  talvor_context* ctx = context_check(index, "talvor_set_timestep");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (!time_in_range(ctx, t)) return TALVOR_BAD_TIME_STEP;
  ctx->CurTime = t;
  ctx->Redraw = 1;
  return TALVOR_OK;
}

int talvor_get_timestep(int index, int* t) {
  talvor_context* ctx = context_check(index, "talvor_get_timestep");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (!t) return TALVOR_BAD_VALUE;
  *t = ctx->CurTime;
  return TALVOR_OK;
}

// ---- Variables ----

int talvor_get_numvars(int index, int* numvars) {
  talvor_context* ctx = context_check(index, "talvor_get_numvars");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (!numvars) return TALVOR_BAD_VALUE;
  *numvars = ctx->NumVars;
  return TALVOR_OK;
}

int talvor_find_var(int index, const char* name) {
  talvor_context* ctx = context_check(index, "talvor_find_var");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (!name) return TALVOR_FAIL;
  int v = find_named(ctx, name);
  return v >= 0 ? v : TALVOR_FAIL;
}

int talvor_get_var_name(int index, int var, char* name, int size) {
  talvor_context* ctx = context_check(index, "talvor_get_var_name");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (!var_in_range(ctx, var)) return TALVOR_BAD_VAR_NUMBER;
  if (!name || size < 1) return TALVOR_BAD_VALUE;
  copy_out(name, size, var_name(ctx, var));
  return TALVOR_OK;
}

int talvor_get_var_units(int index, int var, char* units, int size) {
  talvor_context* ctx = context_check(index, "talvor_get_var_units");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (!var_in_range(ctx, var)) return TALVOR_BAD_VAR_NUMBER;
  if (!units || size < 1) return TALVOR_BAD_VALUE;
  copy_out(units, size, field(ctx->Units[var], sizeof ctx->Units[var]));
  return TALVOR_OK;
}

int talvor_get_var_type(int index, int var, int* type) {
  talvor_context* ctx = context_check(index, "talvor_get_var_type");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (!var_in_range(ctx, var)) return TALVOR_BAD_VAR_NUMBER;
  if (!type) return TALVOR_BAD_VALUE;
  *type = ctx->VarType[var];
  return TALVOR_OK;
}

int talvor_get_var_info(int index, int var, void* info, int size) {
  talvor_context* ctx = context_check(index, "talvor_get_var_info");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (!var_in_range(ctx, var)) return TALVOR_BAD_VAR_NUMBER;
  switch (ctx->VarType[var]) {
    case TALVOR_CLONE:
      if (!info || size < static_cast<int>(sizeof(int))) return TALVOR_BAD_VALUE;
      std::memcpy(info, &ctx->CloneTable[var], sizeof(int));
      break;
    case TALVOR_EXT_FUNC:
      if (!info || size < 1) return TALVOR_BAD_VALUE;
      copy_out(static_cast<char*>(info), size, var_name(ctx, var));
      break;
    case TALVOR_EXPRESSION:
      if (!info || size < 1) return TALVOR_BAD_VALUE;
      copy_out(static_cast<char*>(info), size, field(ctx->ExprText[var], EXPR_FIELD));
      break;
    default:
      break;
  }
  return TALVOR_OK;
}

int talvor_get_var_range(int index, int var, float* min, float* max) {
  talvor_context* ctx = context_check(index, "talvor_get_var_range");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (!var_in_range(ctx, var)) return TALVOR_BAD_VAR_NUMBER;
  if (!min || !max) return TALVOR_BAD_VALUE;
  *min = ctx->MinVal[var];
  *max = ctx->MaxVal[var];
  return TALVOR_OK;
}

int talvor_set_wind_vars(int index, int u0, int v0, int w0, int u1, int v1, int w1, int traju,
                         int trajv, int trajw) {
  talvor_context* ctx = context_check(index, "talvor_set_wind_vars");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  int vars[9] = {u0, v0, w0, u1, v1, w1, traju, trajv, trajw};
  // Every number is a variable or negative: none, kept as -1 (a name that
  // names no variable gives TALVOR_FAIL). One bad number changes nothing.
  for (int& v : vars) {
    if (v < 0) v = -1;
    else if (!var_in_range(ctx, v)) return TALVOR_BAD_VAR_NUMBER;
  }
  int* const fields[9] = {&ctx->Uvar[0], &ctx->Vvar[0], &ctx->Wvar[0], &ctx->Uvar[1], &ctx->Vvar[1],
                          &ctx->Wvar[1], &ctx->TrajU,   &ctx->TrajV,   &ctx->TrajW};
  for (int i = 0; i < 9; i++) *fields[i] = vars[i];
  eng::compute_wind_levels(ctx);
  // What is shown already is computed again from the new variables.
  for (int s = 0; s < 2; s++)
    for (int t = 0; t < ctx->NumTimes && t < MAXTIMES; t++) {
      if (ctx->HWindTable[s][t].valid) eng::request_hwindslice(ctx, t, s, 0);
      if (ctx->VWindTable[s][t].valid) eng::request_vwindslice(ctx, t, s, 0);
      if (ctx->HStreamTable[s][t].valid) eng::request_hstreamslice(ctx, t, s, 0);
      if (ctx->VStreamTable[s][t].valid) eng::request_vstreamslice(ctx, t, s, 0);
    }
  return TALVOR_OK;
}

int talvor_get_wind_vars(int index, int* u0, int* v0, int* w0, int* u1, int* v1, int* w1,
                         int* traju, int* trajv, int* trajw) {
  talvor_context* ctx = context_check(index, "talvor_get_wind_vars");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (!u0 || !v0 || !w0 || !u1 || !v1 || !w1 || !traju || !trajv || !trajw)
    return TALVOR_BAD_VALUE;
  *u0 = ctx->Uvar[0];
  *v0 = ctx->Vvar[0];
  *w0 = ctx->Wvar[0];
  *u1 = ctx->Uvar[1];
  *v1 = ctx->Vvar[1];
  *w1 = ctx->Wvar[1];
  *traju = ctx->TrajU;
  *trajv = ctx->TrajV;
  *trajw = ctx->TrajW;
  return TALVOR_OK;
}

int talvor_reset_var_graphics(int index, int var) {
  talvor_context* ctx = context_check(index, "talvor_reset_var_graphics");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (!var_in_range(ctx, var)) return TALVOR_BAD_VAR_NUMBER;
  eng::init_graphics_pos(ctx, var);
  return TALVOR_OK;
}

int talvor_get_size(int index, int* nr, int* nc, int* nl, int* lowlev, int* maxnl, int* maxnlvar,
                    int* windnl, int* windlow) {
  talvor_context* ctx = context_check(index, "talvor_get_size");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (nr) *nr = ctx->Nr;
  if (nc) *nc = ctx->Nc;
  const int n = std::min(ctx->NumVars, MAXVARS);
  if (nl) std::memcpy(nl, ctx->Nl, sizeof(int) * static_cast<size_t>(std::max(n, 0)));
  if (lowlev) std::memcpy(lowlev, ctx->LowLev, sizeof(int) * static_cast<size_t>(std::max(n, 0)));
  if (maxnl) *maxnl = ctx->MaxNl;
  if (maxnlvar) *maxnlvar = ctx->MaxNlVar;
  if (windnl) *windnl = ctx->WindNl;
  if (windlow) *windlow = ctx->WindLow;
  return TALVOR_OK;
}

// ---- Grids ----

int talvor_get_grid(int index, int t, int var, float* data) {
  talvor_context* ctx = context_check(index, "talvor_get_grid");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (!time_in_range(ctx, t)) return TALVOR_BAD_TIME_STEP;
  if (!var_in_range(ctx, var)) return TALVOR_BAD_VAR_NUMBER;
  if (!data) return TALVOR_BAD_VALUE;
  float* grid = eng::get_grid(ctx, t, var);
  // Memory exhausted, an unreadable grid, or a derived grid not computed yet.
  if (!grid) return TALVOR_FAIL;
  const size_t n = size_t(ctx->Nr) * size_t(ctx->Nc) * size_t(ctx->Nl[var]);
  std::memcpy(data, grid, n * sizeof(float));
  eng::release_grid(ctx, t, var, grid);
  return TALVOR_OK;
}

int talvor_put_grid(int index, int t, int var, const float* data) {
  talvor_context* ctx = context_check(index, "talvor_put_grid");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (!time_in_range(ctx, t)) return TALVOR_BAD_TIME_STEP;
  if (!var_in_range(ctx, var)) return TALVOR_BAD_VAR_NUMBER;
  if (!data) return TALVOR_BAD_VALUE;
  if (ctx->VarType[var] != TALVOR_NEW_VAR) return TALVOR_FAIL;
  // The engine only reads the floats (it compresses them).
  if (!eng::put_grid(ctx, t, var, const_cast<float*>(data))) return TALVOR_FAIL;
  return TALVOR_OK;
}

int talvor_get_grid_value(int index, int var, float row, float col, float lev, float* value) {
  talvor_context* ctx = context_check(index, "talvor_get_grid_value");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (!var_in_range(ctx, var)) return TALVOR_BAD_VAR_NUMBER;
  if (!value) return TALVOR_BAD_VALUE;
  // Written so that a NaN position fails too.
  if (!(row >= 0.0f && row <= static_cast<float>(ctx->Nr - 1)) ||
      !(col >= 0.0f && col <= static_cast<float>(ctx->Nc - 1)) ||
      !(lev >= 0.0f && lev <= static_cast<float>(ctx->Nl[var] - 1)))
    return TALVOR_BAD_VALUE;
  // The engine counts levels in the common scale.
  *value = eng::interpolate_grid_value(ctx, ctx->CurTime, var, row, col,
                                       lev + static_cast<float>(ctx->LowLev[var]));
  return TALVOR_OK;
}

// ---- Data-set description ----

// talvor_verylarge_mode is defined with the other mode functions (redraw.cpp).

int talvor_get_projection(int index, int* projection, float* args) {
  talvor_context* ctx = context_check(index, "talvor_get_projection");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (!projection || !args) return TALVOR_BAD_VALUE;
  eng::get_projection(ctx, projection, args);
  return TALVOR_OK;
}

int talvor_get_vertical(int index, int* system, float* args) {
  talvor_context* ctx = context_check(index, "talvor_get_vertical");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (!system || !args) return TALVOR_BAD_VALUE;
  eng::get_vertical_system(ctx, system, args);
  return TALVOR_OK;
}

int talvor_get_curved(int index, int* curved) {
  talvor_context* ctx = context_check(index, "talvor_get_curved");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (!curved) return TALVOR_BAD_VALUE;
  *curved = ctx->CurvedBox;
  return TALVOR_OK;
}

int talvor_check_topo(int index, int* flag) {
  talvor_context* ctx = context_check(index, "talvor_check_topo");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (!flag) return TALVOR_BAD_VALUE;
  *flag = ctx->TopoFlag;
  return TALVOR_OK;
}

int talvor_check_map(int index, int* flag) {
  talvor_context* ctx = context_check(index, "talvor_check_map");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (!flag) return TALVOR_BAD_VALUE;
  *flag = ctx->MapFlag;
  return TALVOR_OK;
}

int talvor_check_texture(int index, int* flag) {
  talvor_context* ctx = context_check(index, "talvor_check_texture");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (!flag) return TALVOR_BAD_VALUE;
  *flag = ctx->TextureFlag;
  return TALVOR_OK;
}

int talvor_get_topo_range(int index, float* min, float* max) {
  talvor_context* ctx = context_check(index, "talvor_get_topo_range");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (!min || !max) return TALVOR_BAD_VALUE;
  *min = ctx->MinTopoHgt;
  *max = ctx->MaxTopoHgt;
  return TALVOR_OK;
}

// ---- Topography coloring and textures ----

int talvor_reset_topo_colors(int index) {
  talvor_context* ctx = context_check(index, "talvor_reset_topo_colors");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  seams::init_topo_color_table(ctx->TopoHeightColors, 256, ctx->MinTopoHgt, ctx->MaxTopoHgt);
  ctx->Redraw = 1;
  return TALVOR_OK;
}

int talvor_set_topo_color_var(int index, int var) {
  talvor_context* ctx = context_check(index, "talvor_set_topo_color_var");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (var != -1 && !var_in_range(ctx, var)) return TALVOR_BAD_VAR_NUMBER;
  if (var != ctx->TopoColorVar) {
    ctx->TopoColorVar = var;
    eng::request_topo_recoloring(ctx);
  }
  return TALVOR_OK;
}

int talvor_get_topo_color_var(int index, int* var) {
  talvor_context* ctx = context_check(index, "talvor_get_topo_color_var");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (!var) return TALVOR_BAD_VALUE;
  *var = ctx->TopoColorVar;
  return TALVOR_OK;
}

int talvor_texture_image(int index, int t, int width, int height, int components, void* image) {
  talvor_context* ctx = context_check(index, "talvor_texture_image");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (!time_in_range(ctx, t)) return TALVOR_BAD_TIME_STEP;
  if (width < 1 || height < 1 || components < 1 || components > 4 || !image)
    return TALVOR_BAD_VALUE;
  seams::define_texture(ctx, t, width, height, components, image);
  return TALVOR_OK;
}

// ---- Derived variables ----

int talvor_make_clone_variable(int index, int var, const char* name, int* newvar) {
  talvor_context* ctx = context_check(index, "talvor_make_clone_variable");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (!var_in_range(ctx, var)) return TALVOR_BAD_VAR_NUMBER;
  if (!name || !name[0] || !newvar) return TALVOR_BAD_VALUE;
  const std::string stored = stored_name(name);
  const int existing = find_named(ctx, stored);
  if (existing >= 0) {
    // The same clone asked for again (or a regular variable under its own
    // name) is the variable already there. A clone of a clone keeps the
    // grids of the first source, so the stored variables are compared.
    if (ctx->CloneTable[existing] == ctx->CloneTable[var]) {
      *newvar = existing;
      return TALVOR_OK;
    }
    return TALVOR_FAIL;
  }
  const int v = eng::allocate_clone_variable(ctx, stored.c_str(), var);
  if (v < 0) return TALVOR_FAIL;
  talvor::api::init_new_variable(ctx, v);
  *newvar = v;
  return TALVOR_OK;
}

int talvor_compute_ext_func(int index, const char* path, int* newvar) {
  talvor_context* ctx = context_check(index, "talvor_compute_ext_func");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (!path || !newvar) return TALVOR_BAD_VALUE;
  const char* slash = std::strrchr(path, '/');
  const std::string base = stored_name(slash ? slash + 1 : path);
  if (base.empty()) return TALVOR_BAD_VALUE;
  printf("Computing external function %s\n", path);

  // The names this function gives: the base name followed by apostrophes,
  // as many as make it new, cut so that they fit what the record keeps.
  auto named = [&](size_t quotes) {
    if (quotes >= STORED_NAME) return std::string();
    return base.substr(0, STORED_NAME - quotes) + std::string(quotes, '\'');
  };

  // A variable this function made before is computed again in place.
  int var = -1;
  for (int v = 0; v < ctx->NumVars && v < MAXVARS && var < 0; v++) {
    if (ctx->VarType[v] != TALVOR_EXT_FUNC) continue;
    for (size_t q = 0; q < STORED_NAME; q++)
      if (var_name(ctx, v) == named(q)) {
        var = v;
        break;
      }
  }
  const bool recompute = var >= 0;
  if (!recompute) {
    std::string name;
    for (size_t q = 0; q < STORED_NAME; q++)
      if (find_named(ctx, named(q)) < 0) {
        name = named(q);
        break;
      }
    if (name.empty()) return TALVOR_FAIL;
    var = eng::allocate_extfunc_variable(ctx, name.c_str());
    if (var < 0) return TALVOR_FAIL;
  }

  if (!seams::compute_analysis_variable(ctx, var, path)) {
    if (!recompute) eng::deallocate_variable(ctx, var);
    return TALVOR_FAIL;
  }
  // The program's whole name stays with its variable, in the text field
  // only expressions use otherwise: the name the variable keeps may be cut,
  // and the settings script must name a program that exists.
  const char* program = slash ? slash + 1 : path;
  const size_t n = strnlen(program, EXPR_FIELD - 1);
  std::memcpy(ctx->ExprText[var], program, n);
  ctx->ExprText[var][n] = '\0';
  if (recompute) {
    remake_graphics_of(ctx, var);
    *newvar = -1;
  } else {
    talvor::api::init_new_variable(ctx, var);
    *newvar = var;
  }
  eng::compute_wind_levels(ctx);
  return TALVOR_OK;
}

int talvor_make_expr_var(int index, const char* expression, char* newname, int name_size,
                         char* message, int message_size, int* newvar, int* recompute) {
  talvor_context* ctx = context_check(index, "talvor_make_expr_var");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (!expression || !newname || name_size < 1 || !message || message_size < 1 || !newvar ||
      !recompute)
    return TALVOR_BAD_VALUE;
  // The expression is kept whole with its variable (the settings script
  // writes it back), so one that does not fit is refused before anything is
  // computed.
  const size_t n = strnlen(expression, EXPR_FIELD);
  if (n >= EXPR_FIELD) {
    copy_out(newname, name_size, "");
    char text[96];
    std::snprintf(text, sizeof text, "Error:  expression longer than %d characters",
                  static_cast<int>(EXPR_FIELD - 1));
    copy_out(message, message_size, text);
    return TALVOR_FAIL;
  }
  // The evaluator writes up to 100 bytes of name and 149 of message; what
  // reaches the caller is cut to the caller's buffers.
  char name[128] = "", text[160] = "";
  int again = 0;
  const int v = seams::compute_var(ctx, expression, name, text, &again);
  name[sizeof name - 1] = text[sizeof text - 1] = '\0';
  copy_out(newname, name_size, name);
  copy_out(message, message_size, text);
  if (v < 0 || !var_in_range(ctx, v)) return TALVOR_FAIL;
  std::memcpy(ctx->ExprText[v], expression, n);
  ctx->ExprText[v][n] = '\0';
  if (again)
    remake_graphics_of(ctx, v);
  else
    talvor::api::init_new_variable(ctx, v);
  eng::compute_wind_levels(ctx);
  *newvar = v;
  *recompute = again;
  return TALVOR_OK;
}

int talvor_make_new_var(int index, const char* name, int nl, int lowlev, int* newvar) {
  talvor_context* ctx = context_check(index, "talvor_make_new_var");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (!name || !newvar) return TALVOR_BAD_VALUE;
  // The levels lie within the data set's common scale, whose heights exist.
  if (nl < 1 || lowlev < 0 || nl > ctx->MaxNl || lowlev > ctx->MaxNl - nl) return TALVOR_BAD_VALUE;
  const int v = eng::allocate_new_variable(ctx, stored_name(name).c_str(), nl, lowlev);
  if (v < 0) return TALVOR_FAIL;
  talvor::api::init_new_variable(ctx, v);
  *newvar = v;
  return TALVOR_OK;
}
