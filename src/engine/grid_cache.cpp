// Grid cache over the open grid file.
//
// Terms: a slot is one buffer of permanent pool memory big enough for the
// largest grid of the file; GridCache[step][var] says where a grid is held
// (a slot, or a buffer of its own for derived and put grids); Ga/Gb hold each
// grid's per-level scale and bias. A fetch holds its slot until the matching
// release; holds are counted, so nested fetches of one grid (U and V the same
// variable, a clone and its source) keep the slot until the last release.
// A miss takes a fresh slot while there are any, else the unheld slot used
// longest ago (lowest number on a tie), whose grid is forgotten.

#include "engine/grid_cache.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/context.h"
#include "engine/pool.h"

namespace talvor::engine {
namespace {

// Opens a grid file, divides a memory budget into slots, and serves compressed or decoded grids
// and single values from them. open_gridfile must come first, then init_grid_cache, since the slot
// size and the level arrays depend on the file's sizes. Reads go through get_compressed_grid,
// which finds or loads a grid, and end with release_compressed_grid. Derived and put grids enter
// by install_new_grid, which points the same GridCache table at a separate buffer. The context
// holds all of this state, and its NumTimes and NumVars bound the lookups.
bool time_ok(const talvor_context* ctx, int t) { return t >= 0 && t < ctx->NumTimes && t < MAXTIMES; }
bool var_ok(const talvor_context* ctx, int v) { return v >= 0 && v < ctx->NumVars && v < MAXVARS; }

// The variable whose stored grids var uses, or -1 when out of range.
int stored_var(const talvor_context* ctx, int var) {
  // One step through CloneTable is enough, because allocate_clone_variable stores the final source
  // and other variables name themselves.
  if (!var_ok(ctx, var)) return -1;
  int s = ctx->CloneTable[var];
  return (s >= 0 && s < MAXVARS) ? s : -1;
}

// A level range that lies inside the common scale. Both numbers may come
// from a file, so their sum is never formed in 32 bits.
bool levels_fit(int levels, int lowlev) {
  return levels >= 1 && lowlev >= 0 && int64_t{lowlev} + levels <= MAXLEVELS;
}

// CompressMode is also the number of bytes per value: 1 and 2 are integer codes, 4 is a float. A
// grid of 50 x 40 x 20 in mode 2 takes 80000 bytes.
int64_t grid_bytes(const talvor_context* ctx, int levels) {
  return int64_t{ctx->Nr} * ctx->Nc * levels * ctx->CompressMode;
}

// dst needs max + 1 bytes. The source may lack a terminator, as at most max bytes of it are looked
// at.
void copy_text(char* dst, const char* src, size_t max) {
  size_t n = strnlen(src, max);
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

// One slot for a grid about to be read, held once; -1 when all are held.
int get_empty_cache_pos(talvor_context* ctx) {
  int pos = -1;
  if (ctx->NumCachedGrids < ctx->MaxCachedGrids) {
    pos = ctx->NumCachedGrids++;
  } else {
    // Ages are taken from the clock before it advances, so every used slot is below this starting
    // value; the strict comparison keeps the lowest number on a tie.
    int oldest = ctx->CacheClock;
    for (int i = 0; i < ctx->MaxCachedGrids; i++) {
      const cache_entry& e = ctx->Cache[i];
      if (e.Locked == 0 && e.Age < oldest) {
        oldest = e.Age;
        pos = i;
      }
    }
    if (pos < 0) return -1;
    cache_entry& e = ctx->Cache[pos];
    // The entry may name a grid that has since moved, for example into a put buffer, or a slot
    // that never held one (entries start as step 0, variable 0). Only a table entry still pointing
    // at this slot is cleared, or a live grid would be lost.
    if (e.Timestep >= 0 && e.Timestep < MAXTIMES && e.Var >= 0 && e.Var < MAXVARS) {
      grid_cache_ref& old = ctx->GridCache[e.Timestep][e.Var];
      if (old.Pos == pos) {
        old.Pos = -1;
        old.Data = nullptr;
      }
    }
  }
  // This is the caller's own hold. get_compressed_grid passes it on to its caller, or clears it
  // when the read fails.
  ctx->Cache[pos].Locked = 1;
  return pos;
}

// Decodes value i of a level with scale a and bias b. With a = 0.5 and b = 10, code 20 gives 20;
// the highest code of an integer type stands for missing, whatever the scale.
template <typename Code>
float decode_one(const void* codes, size_t i, float a, float b);

template <>
inline float decode_one<uint8_t>(const void* codes, size_t i, float a, float b) {
  uint8_t c = static_cast<const uint8_t*>(codes)[i];
  return c == 255 ? MISSING : b + a * static_cast<float>(c);
}
template <>
inline float decode_one<uint16_t>(const void* codes, size_t i, float a, float b) {
  uint16_t c = static_cast<const uint16_t*>(codes)[i];
  return c == 65535 ? MISSING : b + a * static_cast<float>(c);
}
template <>
inline float decode_one<float>(const void* codes, size_t i, float, float) {
  // Floats are stored as they are, so the scale and bias are ignored; anything that counts as
  // missing becomes the one value MISSING.
  float v = static_cast<const float*>(codes)[i];
  return talvor::is_missing(v) ? MISSING : v;
}

float decode_at(int mode, const void* codes, size_t i, float a, float b) {
  switch (mode) {
    case 1: return decode_one<uint8_t>(codes, i, a, b);
    case 2: return decode_one<uint16_t>(codes, i, a, b);
    default: return decode_one<float>(codes, i, a, b);
  }
}

template <typename Code>
float interpolate(const void* codes, const float* ga, const float* gb, int nr, int nc, int r0,
                  int r1, int c0, int c1, int k0, int k1, float fr, float fc, float fl) {
  const size_t plane = size_t(nr) * size_t(nc);
  auto at = [&](int r, int c, int k) {
    return decode_one<Code>(codes, size_t(r) + size_t(nr) * size_t(c) + plane * size_t(k), ga[k], gb[k]);
  };
  const float v000 = at(r0, c0, k0), v100 = at(r1, c0, k0), v010 = at(r0, c1, k0), v110 = at(r1, c1, k0);
  const float v001 = at(r0, c0, k1), v101 = at(r1, c0, k1), v011 = at(r0, c1, k1), v111 = at(r1, c1, k1);
  if (talvor::is_missing(v000) || talvor::is_missing(v100) || talvor::is_missing(v010) ||
      talvor::is_missing(v110) || talvor::is_missing(v001) || talvor::is_missing(v101) ||
      talvor::is_missing(v011) || talvor::is_missing(v111))
    return MISSING;
  const double r = fr, c = fc, l = fl;
  const double lower = (1 - r) * (1 - c) * v000 + r * (1 - c) * v100 + (1 - r) * c * v010 + r * c * v110;
  const double upper = (1 - r) * (1 - c) * v001 + r * (1 - c) * v101 + (1 - r) * c * v011 + r * c * v111;
  return static_cast<float>((1 - l) * lower + l * upper);
}

}  // namespace

// Returns 1 with the context's tables filled, or 0 after a message. When the name is not found,
// the last path component is tried in upper case, and name is overwritten with that spelling if it
// opens.
int open_gridfile(talvor_context* ctx, char* name) {
  if (tlgOpenFile(name, &ctx->G) == nullptr) {
    std::string upper(name);
    size_t slash = upper.rfind('/');
    size_t from = slash == std::string::npos ? 0 : slash + 1;
    for (size_t i = from; i < upper.size(); i++)
      upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[i])));
    // A name already in upper case is not tried a second time.
    if (upper == name || tlgOpenFile(upper.c_str(), &ctx->G) == nullptr) {
      std::printf("Error:  datafile %s not found\n", name);
      return 0;
    }
    // Same length, so the caller's buffer holds it.
    std::memcpy(name, upper.c_str(), upper.size());
  }
  const tlgstruct& g = ctx->G;
  for (int v = 0; v < MAXVARS; v++) ctx->VarType[v] = 0;
  ctx->NumTimes = g.NumTimes;
  ctx->NumVars = g.NumVars;
  ctx->Nr = g.Nr;
  ctx->Nc = g.Nc;
  ctx->MaxNl = 0;
  ctx->MaxNlVar = 0;
  // The count has not been checked yet, so it is clamped to keep the copying inside the tables; a
  // file with too many variables is refused further down.
  const int nvars = std::clamp(g.NumVars, 0, MAXVARS);
  for (int v = 0; v < nvars; v++) {
    ctx->Nl[v] = g.Nl[v];
    ctx->LowLev[v] = g.LowLev[v];
    copy_text(ctx->VarName[v], g.VarName[v], 8);
    copy_text(ctx->Units[v], g.Units[v], 19);
    ctx->MinVal[v] = g.MinVal[v];
    ctx->MaxVal[v] = g.MaxVal[v];
    ctx->VarType[v] = TALVOR_REGULAR;
    ctx->CloneTable[v] = v;
    // MaxNl is the top of the common level scale, not the largest level count: 10 levels starting
    // at level 5 reach 15.
    if (g.Nl[v] + g.LowLev[v] > ctx->MaxNl) {
      ctx->MaxNl = g.Nl[v] + g.LowLev[v];
      ctx->MaxNlVar = v;
    }
  }

  // Zero counts make time_ok and var_ok reject every later request, so nothing reads from the
  // closed file.
  auto refuse = [&] {
    tlgCloseFile(&ctx->G);
    ctx->NumTimes = ctx->NumVars = 0;
    return 0;
  };
  if (g.NumTimes > MAXTIMES) {
    std::printf("Error: Too many time steps (%d) limit is %d\n", g.NumTimes, MAXTIMES);
    return refuse();
  }
  if (g.NumVars > MAXVARS) {
    std::printf("Error: Too many variables (%d) limit is %d\n", g.NumVars, MAXVARS);
    return refuse();
  }
  if (g.Nr > MAXROWS) {
    std::printf("Error: Number of grid rows (%d) too large, %d is limit.\n", g.Nr, MAXROWS);
    std::printf("Edit src/tlg and increase MAXROWS\n");
    return refuse();
  }
  if (g.Nc > MAXCOLUMNS) {
    std::printf("Error: Number of grid columns (%d) too large, %d is limit.\n", g.Nc, MAXCOLUMNS);
    std::printf("Edit src/tlg and increase MAXCOLUMNS\n");
    return refuse();
  }
  // Tested on MaxNl, so a variable with few levels but a high lowest level is refused too.
  if (ctx->MaxNl > MAXLEVELS) {
    std::printf("Error: Number of grid levels (%d) too large, %d is limit.\n", ctx->MaxNl, MAXLEVELS);
    std::printf("Edit src/tlg and increase MAXLEVELS\n");
    return refuse();
  }
  // A data set without steps or variables has nothing to show, and the
  // discard loops over steps and variables would never end.
  if (g.NumTimes < 1) {
    std::printf("Error: No time steps in datafile %s\n", name);
    return refuse();
  }
  if (g.NumVars < 1) {
    std::printf("Error: No variables in datafile %s\n", name);
    return refuse();
  }
  // The three modes are the ones the decoders know; any other would be taken for floats by their
  // default case.
  if (g.Nr < 2 || g.Nc < 2 || (g.CompressMode != 1 && g.CompressMode != 2 && g.CompressMode != 4)) {
    std::printf("Error: Bad grid size or compression in datafile %s\n", name);
    return refuse();
  }
  for (int v = 0; v < nvars; v++) {
    if (g.Nl[v] < 1 || g.LowLev[v] < 0) {
      std::printf("Error: Bad levels of variable %d in datafile %s\n", v, name);
      return refuse();
    }
  }

  ctx->CompressMode = g.CompressMode;
  for (int t = 0; t < g.NumTimes; t++) {
    ctx->TimeStamp[t] = tlgHHMMSStoSeconds(g.TimeStamp[t]);
    ctx->DayStamp[t] = tlgYYDDDtoDays(g.DateStamp[t]);
  }
  for (int t = 0; t < g.NumTimes; t++) {
    // Seconds since the first step. From 82800 on one day to 3600 on the next is 86400 + 3600 -
    // 82800 = 7200. The 64-bit sum is clamped because Elapsed holds ints.
    int64_t e = int64_t{ctx->DayStamp[t] - ctx->DayStamp[0]} * 86400 + ctx->TimeStamp[t] -
                ctx->TimeStamp[0];
    ctx->Elapsed[t] = static_cast<int>(std::clamp<int64_t>(e, INT32_MIN, INT32_MAX));
  }
  for (auto& step : ctx->GridCache)
    for (auto& ref : step) ref = grid_cache_ref{-1, nullptr, nullptr, 0, 0};
  return 1;
}

// Works out the sizes without allocating anything. The budget pays for slots alone; pool_bytes
// adds the level arrays and the slot table, mirroring the requests of init_grid_cache, so the two
// must change together.
cache_plan plan_grid_cache(const talvor_context* ctx, int64_t bytes) {
  cache_plan p;
  int maxnl = 0;
  // Slots are sized by level count, without LowLev, as only the levels present are stored.
  for (int v = 0; v < ctx->NumVars; v++) maxnl = std::max(maxnl, ctx->Nl[v]);
  p.slot_bytes = grid_bytes(ctx, maxnl);
  p.all_grids = int64_t{ctx->NumTimes} * ctx->NumVars;
  // A slot of 40000 bytes and a budget of 1000000 give 25 slots, cut to the number of grids in the
  // file if that is smaller. A negative budget counts as 0.
  p.grids = p.slot_bytes > 0 ? std::max<int64_t>(bytes, 0) / p.slot_bytes : 0;
  p.grids = std::min(p.grids, p.all_grids);
  // A file with fewer grids than MIN_CACHED_GRIDS needs no more slots than it has grids.
  p.least_grids = std::min<int64_t>(MIN_CACHED_GRIDS, p.all_grids);
  for (int v = 0; v < ctx->NumVars; v++) p.pool_bytes += 2 * pool_round(int64_t{4} * ctx->Nl[v]);
  p.pool_bytes *= ctx->NumTimes;
  p.pool_bytes += pool_round(int64_t{sizeof(cache_entry)} * p.grids);
  p.pool_bytes += p.grids * pool_round(p.slot_bytes);
  return p;
}

// Returns 1 when the level arrays, the slot table and all slots were obtained. The share of the
// file's grids that fits goes to fraction, which may be null: 25 slots for 40 grids give 0.625.
int init_grid_cache(talvor_context* ctx, int64_t bytes, float* fraction) {
  for (int t = 0; t < ctx->NumTimes; t++) {
    for (int v = 0; v < ctx->NumVars; v++) {
      // The level arrays exist for every grid, in a slot or not. They are not part of a slot, so a
      // reload writes into the same arrays.
      ctx->Ga[t][v] = static_cast<float*>(pallocate(ctx, int64_t{4} * ctx->Nl[v]));
      ctx->Gb[t][v] = static_cast<float*>(pallocate(ctx, int64_t{4} * ctx->Nl[v]));
      if (!ctx->Ga[t][v] || !ctx->Gb[t][v]) {
        std::printf("Error: out of memory.  Couldn't allocate cache table.\n");
        return 0;
      }
    }
  }
  const cache_plan plan = plan_grid_cache(ctx, bytes);
  const int64_t slot = plan.slot_bytes, total = plan.all_grids, fit = plan.grids;
  ctx->MaxCachedGrids = static_cast<int>(fit);
  float frac = fit >= total ? 1.0f : static_cast<float>(fit) / static_cast<float>(total);
  if (fraction) *fraction = frac;
  ctx->NumCachedGrids = 0;
  std::printf("Cache size: %d grids\n", ctx->MaxCachedGrids);
  if (fit < plan.least_grids) {
    std::printf("Error: out of memory.  Cache holds %d grids, at least %d needed.\n",
                ctx->MaxCachedGrids, static_cast<int>(plan.least_grids));
    return 0;
  }
  ctx->Cache = static_cast<cache_entry*>(pallocate(ctx, int64_t{sizeof(cache_entry)} * fit));
  if (ctx->Cache == nullptr) {
    std::printf("Error: out of memory.  Couldn't allocate cache table.\n");
    return 0;
  }
  // The clock starts above the initial age 0, so that a slot whose first read failed can still be
  // chosen for reuse.
  ctx->CacheClock = 1;
  for (int i = 0; i < ctx->MaxCachedGrids; i++) {
    cache_entry& e = ctx->Cache[i];
    e.Data = static_cast<uint8_t*>(pallocate(ctx, slot));
    if (e.Data == nullptr) {
      std::printf("Error: out of memory.  Couldn't allocate cache space.\n");
      return 0;
    }
    e.Locked = 0;
    e.Timestep = 0;
    e.Var = 0;
    e.Age = 0;
  }
  for (auto& step : ctx->GridCache)
    for (auto& ref : step) ref = grid_cache_ref{-1, nullptr, nullptr, 0, 0};
  return 1;
}

// Does nothing unless every grid has a slot, since otherwise later reads would push out earlier
// ones. Each grid is released at once and stays in memory unheld; one that cannot be read is
// skipped.
void preload_cache(talvor_context* ctx) {
  if (int64_t{ctx->MaxCachedGrids} < int64_t{ctx->NumTimes} * ctx->NumVars) return;
  std::printf("Reading all grids.\n");
  for (int t = 0; t < ctx->NumTimes; t++) {
    for (int v = 0; v < ctx->NumVars; v++) {
      float *ga, *gb;
      if (get_compressed_grid(ctx, t, v, &ga, &gb)) release_compressed_grid(ctx, t, v);
    }
  }
}

// Returns the codes and sets ga and gb, or returns null and leaves both unset. Each successful
// call needs one release with the same step and variable. A clone may stand in for its source
// there, as both lead to the same entry.
void* get_compressed_grid(talvor_context* ctx, int time, int var, float** ga, float** gb) {
  const int v = stored_var(ctx, var);
  if (!time_ok(ctx, time) || v < 0) return nullptr;
  grid_cache_ref& ref = ctx->GridCache[time][v];
  // There are three cases: not in memory, so read it into a slot; in a slot, so add a hold; or in
  // a buffer of its own, which needs no hold because it is never reclaimed as a slot.
  if (ref.Data == nullptr) {
    // Only grids of the file can be read; a derived grid not computed yet is
    // simply not there.
    if (ctx->VarType[v] != TALVOR_REGULAR || v >= ctx->G.NumVars || ctx->Cache == nullptr)
      return nullptr;
    const int pos = get_empty_cache_pos(ctx);
    if (pos < 0 ||
        !tlgReadCompressedGrid(&ctx->G, time, v, ctx->Ga[time][v], ctx->Gb[time][v],
                               ctx->Cache[pos].Data)) {
      std::printf("Error: unable to read grid (time=%d, var=%d)\n", time, v);
      // The slot's former grid is already forgotten and the table entry for this one is still
      // empty, so dropping the hold is enough to make the slot usable again.
      if (pos >= 0) ctx->Cache[pos].Locked = 0;
      return nullptr;
    }
    cache_entry& e = ctx->Cache[pos];
    // Recorded only after the read succeeded, so that a failed read never leaves a table entry
    // pointing at half-filled codes.
    ref.Pos = pos;
    ref.Data = e.Data;
    e.Timestep = time;
    e.Var = v;
    e.Age = ctx->CacheClock++;
  } else if (ref.Pos >= 0) {
    cache_entry& e = ctx->Cache[ref.Pos];
    e.Locked++;
    // A hit renews the age as well, which makes the choice of a victim depend on last use rather
    // than on loading order.
    e.Age = ctx->CacheClock++;
  } else if (ref.Bytes < grid_bytes(ctx, ctx->Nl[v])) {
    // A derived grid stored with fewer levels than the variable has now (an
    // external function may answer another level count for each step): its
    // codes and level arrays would be read past their end.
    return nullptr;
  }
  *ga = ctx->Ga[time][v];
  *gb = ctx->Gb[time][v];
  return ref.Data;
}

void release_compressed_grid(talvor_context* ctx, int time, int var) {
  const int v = stored_var(ctx, var);
  if (!time_ok(ctx, time) || v < 0) return;
  const grid_cache_ref& ref = ctx->GridCache[time][v];
  // A derived grid has neither a slot nor the Put mark, so releasing it does nothing.
  if (ref.Pos >= 0) {
    if (ctx->Cache[ref.Pos].Locked > 0) ctx->Cache[ref.Pos].Locked--;
  } else if (ref.Put) {
    // The grid was put while a holder still read it from its slot: that
    // slot now holds a copy nobody looks up, and the hold ends here.
    for (int i = 0; i < ctx->NumCachedGrids; i++) {
      cache_entry& e = ctx->Cache[i];
      if (e.Timestep == time && e.Var == v && e.Locked > 0) {
        e.Locked--;
        break;
      }
    }
  }
}

// Gives the caller a decoded copy, to be returned through release_grid. The compressed grid is
// held only while it is decoded, so the copy ties up no slot.
float* get_grid(talvor_context* ctx, int time, int var) {
  const int v = stored_var(ctx, var);
  if (!time_ok(ctx, time) || v < 0) return nullptr;
  const int nl = ctx->Nl[v];
  auto* data = static_cast<float*>(allocate_type(ctx, int64_t{ctx->Nr} * ctx->Nc * nl * 4, 1));
  // The block is obtained before the fetch, so running out of memory here leaves no hold to undo.
  if (data == nullptr) return nullptr;
  float *ga, *gb;
  void* codes = get_compressed_grid(ctx, time, v, &ga, &gb);
  if (codes == nullptr) {
    deallocate(ctx, data, int64_t{ctx->Nr} * ctx->Nc * nl * 4);
    return nullptr;
  }
  tlgDecompressGrid(ctx->Nr, ctx->Nc, nl, ctx->CompressMode, codes, ga, gb, data);
  release_compressed_grid(ctx, time, v);
  return data;
}

void release_grid(talvor_context* ctx, int time, int var, float* data) {
  const int v = stored_var(ctx, var);
  if (!time_ok(ctx, time) || v < 0) {
    deallocate(ctx, data, -1);
    return;
  }
  // The size is worked out again from the variable's current level count, so that count must not
  // change between get_grid and this call.
  deallocate(ctx, data, int64_t{ctx->Nr} * ctx->Nc * ctx->Nl[v] * 4);
}

int put_grid(talvor_context* ctx, int time, int var, float* data) {
  if (!time_ok(ctx, time) || !var_ok(ctx, var) || data == nullptr) return 0;
  // Clones share another variable's grids, and external and expression variables get theirs
  // through install_new_grid, so all three are turned down here.
  if (ctx->VarType[var] != TALVOR_REGULAR && ctx->VarType[var] != TALVOR_NEW_VAR) return 0;
  return install_new_grid(ctx, time, var, data, ctx->Nl[var], ctx->LowLev[var]);
}

// Puts the file's grid back in force: with the entry empty, the next fetch reads it again and
// refills the level arrays that the put grid had overwritten. Only file variables carry the Put
// mark, so other variables are left alone.
void drop_put_grid(talvor_context* ctx, int time, int var) {
  if (!time_ok(ctx, time) || !var_ok(ctx, var)) return;
  grid_cache_ref& ref = ctx->GridCache[time][var];
  if (!ref.Put) return;
  deallocate(ctx, ref.Buffer, ref.Bytes);
  ref = grid_cache_ref{-1, nullptr, nullptr, 0, 0};
}

float get_grid_value(talvor_context* ctx, int time, int var, int row, int col, int lev) {
  const int v = stored_var(ctx, var);
  if (!time_ok(ctx, time) || v < 0) return MISSING;
  // lev is on the common scale; with a lowest level of 3, level 5 is the stored level 2. The
  // difference is taken in 64 bits so that an extreme lev cannot wrap into range.
  const int64_t k = int64_t{lev} - ctx->LowLev[v];
  if (k < 0 || k >= ctx->Nl[v] || row < 0 || row >= ctx->Nr || col < 0 || col >= ctx->Nc)
    return MISSING;
  float *ga, *gb;
  void* codes = get_compressed_grid(ctx, time, v, &ga, &gb);
  if (codes == nullptr) return MISSING;
  // Rows run fastest, then columns, then levels. In a 50 x 40 grid, row 2, column 3, stored level
  // 1 is value 2 + 50 x (3 + 40 x 1) = 2152.
  const size_t i = size_t(row) + size_t(ctx->Nr) * (size_t(col) + size_t(ctx->Nc) * size_t(k));
  const float value = decode_at(ctx->CompressMode, codes, i, ga[k], gb[k]);
  release_compressed_grid(ctx, time, v);
  return value;
}

float interpolate_grid_value(talvor_context* ctx, int time, int var, float row, float col,
                             float lev) {
  const int v = stored_var(ctx, var);
  if (!time_ok(ctx, time) || v < 0) return MISSING;
  const int nr = ctx->Nr, nc = ctx->Nc, nl = ctx->Nl[v];
  // Turned into a stored level. Rows and columns end at the last grid point, but levels may lie up
  // to one level above the top: with 10 levels, 9.6 passes and takes the value of level 9.
  const float l = lev - static_cast<float>(ctx->LowLev[v]);
  // Written so that NaN positions fail too.
  if (!(l >= 0.0f && l < static_cast<float>(nl))) return MISSING;
  if (!(row >= 0.0f && row <= static_cast<float>(nr - 1))) return MISSING;
  if (!(col >= 0.0f && col <= static_cast<float>(nc - 1))) return MISSING;
  const int r0 = static_cast<int>(row), c0 = static_cast<int>(col), k0 = static_cast<int>(l);
  const float fr = row - static_cast<float>(r0);
  const float fc = col - static_cast<float>(c0);
  const float fl = l - static_cast<float>(k0);
  // At the edge, or exactly on a grid point, both corners are the same point. This avoids reading
  // past the grid and keeps a missing neighbor of weight 0 from making the result missing.
  const int r1 = (r0 == nr - 1 || fr == 0.0f) ? r0 : r0 + 1;
  const int c1 = (c0 == nc - 1 || fc == 0.0f) ? c0 : c0 + 1;
  const int k1 = (k0 == nl - 1 || fl == 0.0f) ? k0 : k0 + 1;
  float *ga, *gb;
  void* codes = get_compressed_grid(ctx, time, v, &ga, &gb);
  if (codes == nullptr) return MISSING;
  float value;
  switch (ctx->CompressMode) {
    case 1: value = interpolate<uint8_t>(codes, ga, gb, nr, nc, r0, r1, c0, c1, k0, k1, fr, fc, fl); break;
    case 2: value = interpolate<uint16_t>(codes, ga, gb, nr, nc, r0, r1, c0, c1, k0, k1, fr, fc, fl); break;
    default: value = interpolate<float>(codes, ga, gb, nr, nc, r0, r1, c0, c1, k0, k1, fr, fc, fl); break;
  }
  release_compressed_grid(ctx, time, v);
  return value;
}

namespace {

// The first free place for a derived variable, or -1.
int new_place(talvor_context* ctx, const char* name, int type) {
  // Type 0 marks a free place. NumVars grows here already, because var_ok must accept the new
  // number before grids can be stored for it.
  for (int v = 0; v < MAXVARS; v++) {
    if (ctx->VarType[v] == 0) {
      ctx->VarType[v] = type;
      ctx->NumVars++;
      copy_text(ctx->VarName[v], name ? name : "", 8);
      ctx->Units[v][0] = '\0';
      return v;
    }
  }
  return -1;
}

}  // namespace

void min_max_init(talvor_context* ctx, int var) {
  if (var < 0 || var >= MAXVARS) return;
  // The range starts inverted, so the first real minimum and maximum replace both ends when
  // install_new_grid merges them.
  ctx->MinVal[var] = 1.0e35f;
  ctx->MaxVal[var] = -1.0e35f;
}

int allocate_clone_variable(talvor_context* ctx, const char* name, int source) {
  // The source is checked before a place is taken, so a bad number uses up none.
  const int s = stored_var(ctx, source);
  if (s < 0) return -1;
  const int v = new_place(ctx, name, TALVOR_CLONE);
  if (v < 0) return -1;
  // A clone of a clone uses the grids of the first one's source.
  ctx->CloneTable[v] = s;
  // Levels and range are copied once, at creation, whereas the grids are looked up through
  // CloneTable on every fetch.
  ctx->Nl[v] = ctx->Nl[source];
  ctx->LowLev[v] = ctx->LowLev[source];
  ctx->MinVal[v] = ctx->MinVal[source];
  ctx->MaxVal[v] = ctx->MaxVal[source];
  return v;
}

// No level count is set here; install_new_grid stores it along with each grid.
int allocate_extfunc_variable(talvor_context* ctx, const char* name) {
  const int v = new_place(ctx, name, TALVOR_EXT_FUNC);
  if (v < 0) return -1;
  ctx->CloneTable[v] = v;
  min_max_init(ctx, v);
  return v;
}

int allocate_computed_variable(talvor_context* ctx, const char* name) {
  const int v = new_place(ctx, name, TALVOR_EXPRESSION);
  if (v < 0) return -1;
  ctx->CloneTable[v] = v;
  min_max_init(ctx, v);
  return v;
}

int allocate_new_variable(talvor_context* ctx, const char* name, int levels, int lowlev) {
  if (!levels_fit(levels, lowlev)) return -1;
  const int v = new_place(ctx, name, TALVOR_NEW_VAR);
  if (v < 0) return -1;
  ctx->CloneTable[v] = v;
  min_max_init(ctx, v);
  // Must be set before the loop below, as put_grid passes these numbers on as the grid's levels.
  ctx->Nl[v] = levels;
  ctx->LowLev[v] = lowlev;
  std::vector<float> missing(size_t(ctx->Nr) * size_t(ctx->Nc) * size_t(levels), MISSING);
  for (int t = 0; t < ctx->NumTimes; t++) put_grid(ctx, t, v, missing.data());
  return v;
}

int deallocate_variable(talvor_context* ctx, int var) {
  // Only the last variable can go, because NumVars is both the count and the upper bound of valid
  // numbers; removing one from the middle would leave a gap.
  if (var < 0 || var != ctx->NumVars - 1) return 0;
  for (int t = 0; t < MAXTIMES; t++) {
    grid_cache_ref& ref = ctx->GridCache[t][var];
    if (ref.Put) {
      deallocate(ctx, ref.Buffer, ref.Bytes);
      ref.Buffer = nullptr;
      ref.Bytes = 0;
      ref.Put = 0;
    }
    // A derived grid's buffer is permanent memory: keep it for the next
    // variable that takes this place.
    ref.Pos = -1;
    ref.Data = nullptr;
  }
  ctx->VarType[var] = 0;
  ctx->NumVars--;
  return 1;
}

// Compresses data into the grid's own buffer and makes it the current grid of that step. The level
// count belongs to the whole variable, so a new count affects its other steps too;
// get_compressed_grid compares their buffer sizes with it.
int install_new_grid(talvor_context* ctx, int time, int var, float* data, int levels, int lowlev,
                     const float* level_min, const float* level_max) {
  if (!time_ok(ctx, time) || !var_ok(ctx, var) || data == nullptr) return 0;
  if (!levels_fit(levels, lowlev)) return 0;
  const bool file_var = ctx->VarType[var] == TALVOR_REGULAR;
  if (file_var && levels != ctx->Nl[var]) return 0;  // its level arrays are the file's
  ctx->Nl[var] = levels;
  ctx->LowLev[var] = lowlev;
  grid_cache_ref& ref = ctx->GridCache[time][var];
  const int64_t bytes = grid_bytes(ctx, levels);
  // A buffer that is big enough is used again. At 50 x 40 in mode 1, room for 20 levels (40000
  // bytes) also takes 15, while 25 need a new one. The level arrays are replaced together with the
  // buffer, so they are long enough whenever it is.
  if (ref.Buffer == nullptr || ref.Bytes < bytes) {
    // A file variable's put grid is an ordinary block, so that dropping it
    // gives the memory back; derived grids are permanent.
    void* buffer = file_var ? allocate(ctx, bytes) : pallocate(ctx, bytes);
    float* ga = ctx->Ga[time][var];
    float* gb = ctx->Gb[time][var];
    if (!file_var) {
      ga = static_cast<float*>(pallocate(ctx, int64_t{4} * levels));
      gb = static_cast<float*>(pallocate(ctx, int64_t{4} * levels));
    }
    if (buffer == nullptr || ga == nullptr || gb == nullptr) {
      if (file_var) deallocate(ctx, buffer, bytes);
      std::printf("Out of memory, couldn't save results of external ");
      std::printf("function computation.\n");
      return 0;
    }
    // The old block goes only after all new memory is in hand, so a failed request leaves the
    // entry's buffer and level arrays as they were.
    if (ref.Put) deallocate(ctx, ref.Buffer, ref.Bytes);
    ref.Buffer = static_cast<uint8_t*>(buffer);
    ref.Bytes = static_cast<int>(bytes);
    ref.Put = file_var ? 1 : 0;
    ctx->Ga[time][var] = ga;
    ctx->Gb[time][var] = gb;
  }
  // The slot keeps its step and variable even though the table stops pointing at it;
  // release_compressed_grid searches by them to end a hold taken earlier.
  if (ref.Pos >= 0) {
    // The slot's copy is stale now: let it be reclaimed first.
    ctx->Cache[ref.Pos].Age = 0;
    ref.Pos = -1;
  }
  ref.Data = ref.Buffer;
  // Per-level extremes from the caller are used only when both arrays are given; otherwise the
  // compressor gets just the data.
  float mn, mx;
  if (level_min && level_max)
    tlgCompressGridScanned(ctx->Nr, ctx->Nc, levels, ctx->CompressMode, data, level_min, level_max,
                           ref.Data, ctx->Ga[time][var], ctx->Gb[time][var], &mn, &mx);
  else
    tlgCompressGrid(ctx->Nr, ctx->Nc, levels, ctx->CompressMode, data, ref.Data,
                    ctx->Ga[time][var], ctx->Gb[time][var], &mn, &mx);
  // An inverted range is not merged. The variable's range can only widen here: replacing a grid by
  // a narrower one does not shrink it.
  if (mn <= mx) {
    ctx->MinVal[var] = std::min(ctx->MinVal[var], mn);
    ctx->MaxVal[var] = std::max(ctx->MaxVal[var], mx);
  }
  return 1;
}

// Tries to hold several grids of one step at the same time. It returns 0 before taking any hold
// when the request is invalid or the slots cannot suffice, and -1 with the position in failed when
// a fetch fails.
int hold_grids(talvor_context* ctx, int time, const int* vars, int n,
               std::unique_ptr<compressed_grid>* held, int* failed) {
  if (!time_ok(ctx, time) || n < 0 || n > MAXVARS) return 0;
  // The slots the grids not in memory can take: unused ones, and held by
  // nobody and by none of these grids.
  int missing = 0;
  for (int i = 0; i < n; i++) {
    const int v = stored_var(ctx, vars[i]);
    if (v < 0) return 0;
    missing += ctx->GridCache[time][v].Data == nullptr;
  }
  if (missing > 0) {
    if (!ctx->Cache) return 0;
    // With 10 slots, 8 of them used, 5 of those held and 1 of the other 3 containing a wanted
    // grid, the room is 2 + 2 = 4, so 5 absent grids are refused.
    int room = ctx->MaxCachedGrids - ctx->NumCachedGrids;
    for (int p = 0; p < ctx->NumCachedGrids; p++) {
      if (ctx->Cache[p].Locked) continue;
      bool ours = false;
      // A wanted grid's slot cannot be given up for another, so it does not count as room. The
      // first loop has already rejected variables without a stored one, so the index is valid.
      for (int i = 0; i < n && !ours; i++) ours = ctx->GridCache[time][stored_var(ctx, vars[i])].Pos == p;
      room += !ours;
    }
    if (missing > room) return 0;
  }
  for (int pass = 0; pass < 2; pass++)
    for (int i = 0; i < n; i++) {
      // The first pass holds what is in memory, the second loads what is not. In the other order,
      // a load could reclaim the slot of a grid still to be held.
      const bool in_memory = ctx->GridCache[time][stored_var(ctx, vars[i])].Data != nullptr;
      if (held[i] || in_memory != (pass == 0)) continue;
      held[i] = std::make_unique<compressed_grid>(ctx, time, vars[i]);
      if (!*held[i]) {
        // After a failure every element of held is emptied, including those the caller had filled
        // beforehand.
        for (int j = 0; j < n; j++) held[j].reset();
        *failed = i;
        return -1;
      }
    }
  return 1;
}

}  // namespace talvor::engine
