// Context initialisation: a fresh record in a slot, the caller's choices,
// the 3-D window, the grid file, and the build of everything that depends
// on all of them (memory pool, grid cache, coordinate systems, box,
// topography, texture and map, default settings of every graphic).
//
// Pool sizes: the memory setting is in megabytes; below 10 counts as 10
// (0 means no pool at all); the pool is 80 % of it in whole megabytes, the
// grid cache two fifths of the pool, and at least a third of the pool (no
// less than 3 MB) must stay free for graphics. Sizes are worked out in 64
// bits; the pool is capped at the largest block the pool can address.
//
// The program leaves the default memory setting to grow: once the grid file
// is open, the setting rises to the least that lets the end of initialisation
// build the data set (the cache's fewest slots and the graphics' share free
// after the cache), within the machine's memory. An explicit setting stays
// as it is given, and then fails as it will.
//
// A grid file re-opened in an initialised context replaces the data set.
// When the new file cannot be opened (or its cache cannot be had) the
// context is left with no data set: no variables, no time steps, no grids.
// Every interface function then finds nothing to work on, and a later
// successful re-opening builds the data set again.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "api/defaults.h"
#include "api/init_seams.h"
#include "api/labels.h"
#include "api/talvor.h"
#include "engine/box.h"
#include "engine/context.h"
#include "engine/discard.h"
#include "engine/grid_cache.h"
#include "engine/pool.h"
#include "engine/projection.h"
#include "engine/transforms.h"
#include "render/frame_cache.h"
#include "render/gl_window.h"

namespace talvor::api {
extern talvor_context** ctx_table;
extern int first_time;
}  // namespace talvor::api

namespace {

namespace eng = talvor::engine;
namespace seams = talvor::api::seams;
using talvor::api::context_check;

constexpr int MAX_CONTEXTS = 6;
constexpr int64_t MEGABYTE = 1048576;
// Largest pool the pool can address (its sizes are 32-bit): 2047 MB.
constexpr int64_t MAX_POOL_MEGABYTES = 2047;
constexpr int64_t NO_POOL_CACHE_BYTES = 104857600;
constexpr int64_t MIN_GRAPHICS_BYTES = 3145728;
// The largest memory setting whose pool is not capped.
constexpr int MAX_MEMORY_SETTING = static_cast<int>((MAX_POOL_MEGABYTES + 1) * 5 / 4 - 1);

// The grid cache's share of a pool of pool bytes (0: no pool).
int64_t cache_bytes_for(int64_t pool) { return pool ? pool * 2 / 5 : NO_POOL_CACHE_BYTES; }

// What must stay free of a pool for graphics once the cache is set up.
int64_t graphics_bytes_for(int64_t pool) { return std::max<int64_t>(pool / 3, MIN_GRAPHICS_BYTES); }

// Whether the end of initialisation builds the open data set in a pool of
// pool bytes: the cache gets its fewest slots, and the graphics' share is
// still free after the cache's permanent blocks (and the pool's first
// block header).
bool pool_opens(const talvor_context* ctx, int64_t pool) {
  const eng::cache_plan plan = eng::plan_grid_cache(ctx, cache_bytes_for(pool));
  if (plan.grids < plan.least_grids) return false;
  const int64_t available = pool - int64_t{sizeof(memory_node)} - plan.pool_bytes;
  return available >= graphics_bytes_for(pool);
}

// The machine's memory in megabytes (a very large number when unknown).
int64_t machine_megabytes() {
  const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || size <= 0) return INT64_MAX;
  return int64_t{pages} * size / MEGABYTE;
}

const uint32_t nice_color[25] = {
    0xff00ffff, 0xffffffff, 0xffff00ff, 0xffffff00, 0xff5050ff, 0xff00ff00, 0xffff8000,
    0xffff8080, 0xff80ff80, 0xff8080ff, 0xff0080ff, 0xff8000ff, 0xff00ff80, 0xff80ff00,
    0xffff8080, 0xffff8000, 0xff40c0c0, 0xffc040c0, 0xffc0c040, 0xffff8040, 0xffff8080,
    0xffc0ffc0, 0xffffc040, 0xffc0ff04, 0xffc040ff};

// Copies a name into a fixed field, cut to fit with its NUL.
void copy_name(char* dest, size_t size, const char* src) {
  if (!src) src = "";
  size_t n = strnlen(src, size - 1);
  std::memmove(dest, src, n);
  dest[n] = '\0';
}

// The arguments of a user projection or vertical system: a new copy, owned
// by the record.
float* copy_args(const float* args, int count) {
  if (!args) return nullptr;
  auto* copy = static_cast<float*>(std::malloc(sizeof(float) * static_cast<size_t>(count)));
  if (copy) std::memcpy(copy, args, sizeof(float) * static_cast<size_t>(count));
  return copy;
}

void free_user_args(talvor_context* ctx) {
  std::free(ctx->UserProjArgs);
  ctx->UserProjArgs = nullptr;
  std::free(ctx->UserVertArgs);
  ctx->UserVertArgs = nullptr;
}


// A context whose grid file could not be (re-)opened: no data set at all.
// The pool was reset already (clear_context), so nothing points into it.
void forget_data_set(talvor_context* ctx) {
  ctx->NumVars = 0;
  ctx->NumTimes = 0;
  ctx->CurTime = 0;
  ctx->MaxNl = 0;
  ctx->MaxNlVar = 0;
  ctx->WindNl = 0;
  ctx->WindLow = 0;
  for (int v = 0; v < MAXVARS; v++) ctx->VarType[v] = 0;
  ctx->Cache = nullptr;
  ctx->MaxCachedGrids = ctx->NumCachedGrids = 0;
  ctx->VolumeFlag = nullptr;
  ctx->VeryLarge = 0;
  if (ctx->G.Mode != 0) tlgCloseFile(&ctx->G);
}

// Path followed by a file name.
std::string joined(const talvor_context* ctx, const char* name) {
  return std::string(ctx->Path) + name;
}

void load_topo_and_map(talvor_context* ctx) {
  // Topography.
  if (ctx->TopoName[0] != '\0') {
    std::string name = joined(ctx, ctx->TopoName);
    ctx->TopoFlag = seams::init_topo(ctx, name.c_str(), ctx->TextureFlag, ctx->HiResTopo);
  } else {
    ctx->TopoFlag = 0;
  }
  // Texture.
  seams::init_image(ctx);
  if (ctx->TextureName[0] != '\0')
    ctx->TextureFlag = seams::read_texture_image(ctx, ctx->TextureName);
  else if (ctx->SequenceName[0] != '\0')
    ctx->TextureFlag = seams::read_texture_sequence(ctx, ctx->SequenceName);
  else
    ctx->TextureFlag = 0;
  std::string map = talvor::api::map_file_name(ctx);
  ctx->MapFlag = map.empty() ? 0 : seams::init_map(ctx, map.c_str());
  // The map needed the topography's heights; they go now.
  seams::free_topo(ctx);
}

void initialize_stuff(talvor_context* ctx) {
  int k = 0;
  for (int v = 0; v < MAXVARS; v++) {
    for (int type = 0; type < 5; type++) {
      ctx->Color[v][type] = nice_color[k];
      k = (k + 1) % 25;
    }
    ctx->Color[v][5] = 0xffffffff;
  }
  ctx->HWindColor[0] = 0xffffff00;
  ctx->HWindColor[1] = 0xff00ff00;
  ctx->VWindColor[0] = 0xffff8800;
  ctx->VWindColor[1] = 0xffff00ff;
  ctx->HStreamColor[0] = 0xff0088ff;
  ctx->HStreamColor[1] = 0xff00ffff;
  ctx->VStreamColor[0] = 0xff00ffff;
  ctx->VStreamColor[1] = 0xff0088ff;
  static const uint32_t traj[8] = {0xffffffff, 0xff00ffff, 0xffff00ff, 0xff00ff00,
                                   0xffff8800, 0xff8800ff, 0xff0088ff, 0xff888800};
  std::memcpy(ctx->TrajColor, traj, sizeof traj);

  for (int v = 0; v < MAXVARS; v++)
    for (int t = 0; t < MAXTIMES; t++) {
      ctx->Surf[v][t].valid = 0;
      ctx->HSliceTable[v][t].valid = 0;
      ctx->VSliceTable[v][t].valid = 0;
      ctx->CHSliceTable[v][t].valid = 0;
      ctx->CVSliceTable[v][t].valid = 0;
    }
  for (int s = 0; s < 2; s++)
    for (int t = 0; t < MAXTIMES; t++) {
      ctx->HWindTable[s][t].valid = 0;
      ctx->VWindTable[s][t].valid = 0;
      ctx->HStreamTable[s][t].valid = 0;
      ctx->VStreamTable[s][t].valid = 0;
    }

  for (int v = 0; v < ctx->NumVars && v < MAXVARS; v++) eng::init_graphics_pos(ctx, v);

  const float mid_row = static_cast<float>(ctx->Nr - 1) / 2.0f;
  const float last_col = static_cast<float>(ctx->Nc - 1);
  const float mid_level = static_cast<float>(ctx->WindNl - 1) / 2.0f;
  for (int s = 0; s < 2; s++) {
    ctx->HWindLevel[s] = mid_level;
    eng::new_hslice_pos(ctx, mid_level, &ctx->HWindZ[s], &ctx->HWindHgt[s]);
    ctx->HWindDensity[s] = ctx->HWindScale[s] = 1.0f;

    ctx->VWindR1[s] = mid_row;
    ctx->VWindC1[s] = 0.0f;
    ctx->VWindR2[s] = mid_row;
    ctx->VWindC2[s] = last_col;
    eng::new_vslice_pos(ctx, ctx->VWindR1[s], ctx->VWindC1[s], &ctx->VWindX1[s],
                        &ctx->VWindY1[s], &ctx->VWindLat1[s], &ctx->VWindLon1[s]);
    eng::new_vslice_pos(ctx, ctx->VWindR2[s], ctx->VWindC2[s], &ctx->VWindX2[s],
                        &ctx->VWindY2[s], &ctx->VWindLat2[s], &ctx->VWindLon2[s]);
    ctx->VWindDensity[s] = ctx->VWindScale[s] = 1.0f;

    ctx->HStreamLevel[s] = mid_level;
    eng::new_hslice_pos(ctx, mid_level, &ctx->HStreamZ[s], &ctx->HStreamHgt[s]);
    ctx->HStreamDensity[s] = 1.0f;

    ctx->VStreamR1[s] = mid_row;
    ctx->VStreamC1[s] = 0.0f;
    ctx->VStreamR2[s] = mid_row;
    ctx->VStreamC2[s] = last_col;
    eng::new_vslice_pos(ctx, ctx->VStreamR1[s], ctx->VStreamC1[s], &ctx->VStreamX1[s],
                        &ctx->VStreamY1[s], &ctx->VStreamLat1[s], &ctx->VStreamLon1[s]);
    eng::new_vslice_pos(ctx, ctx->VStreamR2[s], ctx->VStreamC2[s], &ctx->VStreamX2[s],
                        &ctx->VStreamY2[s], &ctx->VStreamLat2[s], &ctx->VStreamLon2[s]);
    ctx->VStreamDensity[s] = 1.0f;
  }

  float row = mid_row, col = static_cast<float>(ctx->Nc - 1) / 2.0f;
  float lev = static_cast<float>(ctx->MaxNl - 1) / 2.0f;
  eng::grid_to_xyz(ctx, -1, -1, 1, &row, &col, &lev, &ctx->CursorX, &ctx->CursorY,
                   &ctx->CursorZ);
}

// The fraction of grids the cache holds decides very-large mode.
void set_very_large(talvor_context* ctx, float fraction) {
  ctx->VeryLarge = fraction < 0.1f ? 1 : 0;
  if (ctx->VeryLarge) printf("Using VeryLarge option - graphics may be slow\n");
}

// What both the end of initialisation and a re-opening build once the
// cache exists: coordinates, box, topography and map, wind levels,
// defaults, trajectories and volume. `first` adds the font.
int build_data_set(talvor_context* ctx, bool first) {
  talvor::render::init_anim(ctx);
  if (!eng::setup_projection(ctx) || !eng::setup_vertical_system(ctx)) return TALVOR_FAIL;
  eng::make_box(ctx, ctx->BoxAspect[0], ctx->BoxAspect[1], ctx->BoxAspect[2]);
  load_topo_and_map(ctx);
  if (first && ctx->FontName[0] != '\0') set_3d_font(ctx, ctx->FontName, ctx->FontHeight);
  eng::compute_wind_levels(ctx);
  initialize_stuff(ctx);
  // The color tables every variable starts with, whoever opened the data set.
  talvor::api::init_data_set_color_tables(ctx->ContextIndex);
  if (!seams::init_traj(ctx)) return TALVOR_FAIL;
  ctx->VolumeFlag =
      ctx->CurvedBox ? nullptr : seams::alloc_volume(ctx, ctx->Nr, ctx->Nc, ctx->MaxNl);
  return TALVOR_OK;
}

}  // namespace

namespace talvor::api {

std::string map_file_name(const talvor_context* ctx) {
  if (ctx->MapName[0] != '\0') return joined(ctx, ctx->MapName);
  // The United States outlines for a grid over that region, else the world's
  // (longitudes positive to the west).
  float south = 0, north = 0, west = 0, east = 0;
  const char* name = "WORLDMAP";
  if (eng::latlon_bounds(ctx, &south, &north, &west, &east) && north > 30.0f &&
      north < 80.0f && south > 0.0f && south < 45.0f && west > 80.0f && west < 180.0f &&
      east > 30.0f && east < 115.0f)
    name = "USAMAP_M";
  return joined(ctx, name);
}

void discard_record(talvor_context* ctx, int free_window) {
  if (current_ctx == ctx) set_current_window(nullptr);
  free_user_args(ctx);
  talvor::api::free_labels(ctx);
  // The saved animation frames go with the record (the frame cache's hook).
  eng::destroy_context(ctx, free_window);
}

// Pool bytes for a memory setting in megabytes: 0 for none; below 10 counts
// as 10; 80 % in whole megabytes, capped at what the pool can address.
long long pool_bytes_for(int megabytes) {
  if (megabytes == 0) return 0;
  if (megabytes < 10) megabytes = 10;
  int64_t whole = static_cast<int64_t>(std::trunc(static_cast<double>(megabytes) * 0.8));
  if (whole > MAX_POOL_MEGABYTES) whole = MAX_POOL_MEGABYTES;
  return whole * MEGABYTE;
}

int least_memory_to_open(const talvor_context* ctx, int from, int most) {
  most = std::min(most, MAX_MEMORY_SETTING);
  for (int mb = std::max(from, 10); mb <= most; mb++)
    if (pool_opens(ctx, pool_bytes_for(mb))) return mb;
  return -1;
}

void grow_memory_to_open(int index) {
  talvor_context* ctx = context_at(index);
  if (!ctx || ctx->G.Mode == 0 || ctx->MegaBytes == 0) return;
  if (pool_opens(ctx, pool_bytes_for(ctx->MegaBytes))) return;
  const int most = static_cast<int>(std::min<int64_t>(machine_megabytes(), MAX_MEMORY_SETTING));
  const int need = least_memory_to_open(ctx, ctx->MegaBytes, most);
  if (need < 0) {
    printf("Warning: this data set needs more than %d megabytes of memory, the most this "
           "machine can give\n", most);
    return;
  }
  ctx->MegaBytes = need;
  printf("Using %d megabytes of memory, the least this data set needs (-mbs sets it)\n", need);
}

}  // namespace talvor::api

int talvor_init_begin(int index) {
  // The slot number is checked like every other: a number from outside
  // 0..5 would index past the table.
  if (!talvor::api::ctx_table || static_cast<unsigned>(index) >= MAX_CONTEXTS) {
    printf("bad context in %s\n", "talvor_init_begin");
    return TALVOR_BAD_CONTEXT;
  }
  talvor_context** table = talvor::api::ctx_table;
  if (talvor::api::first_time) {
    for (int i = 0; i < MAX_CONTEXTS; i++) table[i] = nullptr;
    talvor::api::first_time = 0;
  }
  if (table[index]) {
    talvor::api::discard_record(table[index], 0);
    table[index] = nullptr;
  }
  talvor_context* ctx = eng::new_context();
  if (!ctx) return TALVOR_OUT_OF_MEMORY;
  table[index] = ctx;
  ctx->ContextIndex = index;
  ctx->FontName[0] = '\0';
  ctx->InsideInit = 1;
  ctx->LogFlag = 0;
  return TALVOR_OK;
}

int talvor_init_window(int index, const char* title, int xpos, int ypos, int width, int height) {
  talvor_context* ctx = context_check(index, "talvor_make_window");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (width <= 0 || height <= 0) return TALVOR_BAD_VALUE;
  return make_3d_window(ctx, title, xpos, ypos, width, height) ? TALVOR_OK : TALVOR_FAIL;
}

int talvor_init_opengl_window(int index, void* display, unsigned long window, void* glx_context) {
  talvor_context* ctx = context_check(index, "talvor_init_opengl_window");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (!display) return 0;
  return use_opengl_window(ctx, static_cast<Display*>(display), window,
                           static_cast<GLXContext>(glx_context), nullptr);
}

int talvor_init_memory(int index, int megabytes) {
  talvor_context* ctx = context_check(index, "talvor_init_memory");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  ctx->MegaBytes = megabytes;
  return TALVOR_OK;
}

int talvor_init_box(int index, float lon_aspect, float lat_aspect, float hgt_aspect) {
  talvor_context* ctx = context_check(index, "talvor_init_box");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  ctx->BoxAspect[0] = lon_aspect;
  ctx->BoxAspect[1] = lat_aspect;
  ctx->BoxAspect[2] = hgt_aspect;
  return TALVOR_OK;
}

int talvor_init_log(int index, float scale, float exponent) {
  talvor_context* ctx = context_check(index, "talvor_init_log");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  ctx->LogFlag = 1;
  ctx->LogScale = scale;
  ctx->LogExp = exponent;
  return TALVOR_OK;
}

int talvor_init_map(int index, const char* mapname) {
  talvor_context* ctx = context_check(index, "talvor_init_map");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  copy_name(ctx->MapName, sizeof ctx->MapName, mapname);
  return TALVOR_OK;
}

int talvor_init_topo(int index, const char* toponame, int highres) {
  talvor_context* ctx = context_check(index, "talvor_init_topo");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  copy_name(ctx->TopoName, sizeof ctx->TopoName, toponame);
  ctx->HiResTopo = highres;
  return TALVOR_OK;
}

int talvor_init_path(int index, const char* path) {
  talvor_context* ctx = context_check(index, "talvor_init_path");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  // Room is kept for the "/" that ends a directory.
  copy_name(ctx->Path, sizeof ctx->Path - 1, path);
  size_t n = strlen(ctx->Path);
  if (n > 0 && ctx->Path[n - 1] != '/') {
    ctx->Path[n] = '/';
    ctx->Path[n + 1] = '\0';
  }
  return TALVOR_OK;
}

int talvor_init_texture(int index, const char* texturename) {
  talvor_context* ctx = context_check(index, "talvor_init_texture");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  copy_name(ctx->TextureName, sizeof ctx->TextureName, texturename);
  return TALVOR_OK;
}

int talvor_init_firstarea(int index, int area) {
  talvor_context* ctx = context_check(index, "talvor_open_areas");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  ctx->FirstArea = area;
  return TALVOR_OK;
}

int talvor_init_sequence(int index, const char* sequencename) {
  talvor_context* ctx = context_check(index, "talvor_init_sequence");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  copy_name(ctx->SequenceName, sizeof ctx->SequenceName, sequencename);
  return TALVOR_OK;
}

int talvor_init_projection(int index, int projection, const float* projargs) {
  talvor_context* ctx = context_check(index, "talvor_init_projection");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  ctx->UserProjection = projection;
  // A new choice replaces the arguments of an earlier one.
  std::free(ctx->UserProjArgs);
  ctx->UserProjArgs = copy_args(projargs, MAXPROJARGS);
  return TALVOR_OK;
}

int talvor_init_vertical(int index, int vertical, const float* vertargs) {
  talvor_context* ctx = context_check(index, "talvor_init_vertical");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  ctx->UserVerticalSystem = vertical;
  std::free(ctx->UserVertArgs);
  ctx->UserVertArgs = copy_args(vertargs, MAXVERTARGS);
  return TALVOR_OK;
}

int talvor_open_gridfile(int index, const char* name, int preload) {
  talvor_context* ctx = context_check(index, "talvor_open_gridfile");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (!name) name = "";
  // A name cut to fit the field would open another file.
  if (strlen(name) >= sizeof ctx->DataFile) {
    printf("Error:  datafile name too long: %.60s...\n", name);
    return TALVOR_FAIL;
  }
  ctx->PreloadCache = preload;

  if (ctx->DataFile[0] == '\0') {
    copy_name(ctx->DataFile, sizeof ctx->DataFile, name);
    if (eng::open_gridfile(ctx, ctx->DataFile)) return TALVOR_OK;
    // Still no grid file: the next call is a first opening again.
    ctx->DataFile[0] = '\0';
    forget_data_set(ctx);
    return TALVOR_FAIL;
  }

  // Re-opening: the old data set goes first, with the frames shown of it.
  if (ctx->G.Mode != 0) tlgCloseFile(&ctx->G);
  talvor::render::invalidate_frames(ctx);
  eng::free_all_graphics(ctx);
  eng::clear_context(ctx);
  copy_name(ctx->DataFile, sizeof ctx->DataFile, name);
  if (!eng::open_gridfile(ctx, ctx->DataFile)) {
    forget_data_set(ctx);
    return TALVOR_FAIL;
  }
  float fraction = 0.0f;
  if (!eng::init_grid_cache(ctx, cache_bytes_for(ctx->memory_limit), &fraction)) {
    eng::reinit_memory(ctx);
    forget_data_set(ctx);
    return TALVOR_FAIL;
  }
  if (ctx->PreloadCache) eng::preload_cache(ctx);
  set_very_large(ctx, fraction);
  if (build_data_set(ctx, false) != TALVOR_OK) {
    // A file whose projection, vertical system or trajectories cannot be set
    // up would be shown in coordinates that do not exist.
    eng::reinit_memory(ctx);
    forget_data_set(ctx);
    return TALVOR_FAIL;
  }
  return TALVOR_OK;
}

int talvor_init_end(int index) {
  talvor_context* ctx = context_check(index, "talvor_init_end");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  if (ctx->DataFile[0] == '\0' || ctx->G.Mode == 0) {
    printf("Error in talvor_init_end: no grid file open\n");
    return TALVOR_FAIL;
  }
  // Ending an initialisation once more (after a success, or after a failure
  // that had set up memory already) builds everything again: nothing of the
  // old pool may stay in use.
  if (!ctx->InsideInit || ctx->mempool || ctx->Cache) {
    eng::free_all_graphics(ctx);
    eng::clear_context(ctx);
  }

  const int64_t pool = talvor::api::pool_bytes_for(ctx->MegaBytes);
  if (ctx->MegaBytes != 0 &&
      pool < static_cast<int64_t>(std::trunc(static_cast<double>(ctx->MegaBytes) * 0.8)) *
                 MEGABYTE)
    printf("Warning: memory setting of %d megabytes too large, using a %lld megabyte pool\n",
           ctx->MegaBytes, static_cast<long long>(pool / MEGABYTE));
  if (!eng::init_memory(ctx, pool)) return TALVOR_FAIL;

  float fraction = 0.0f;
  if (!eng::init_grid_cache(ctx, cache_bytes_for(pool), &fraction)) return TALVOR_OUT_OF_MEMORY;
  if (ctx->PreloadCache) eng::preload_cache(ctx);

  if (pool) {
    const int available = eng::mem_available(ctx);
    if (available < graphics_bytes_for(pool)) {
      printf("Not enough memory left for graphics (only %d bytes free)\n", available);
      return TALVOR_OUT_OF_MEMORY;
    }
  }
  set_very_large(ctx, fraction);
  int rc = build_data_set(ctx, true);
  if (rc != TALVOR_OK) return rc;
  ctx->InsideInit = 0;
  return TALVOR_OK;
}
