// The grid cache: grids are read from the open grid file on demand and kept,
// compressed, in slots of permanent pool memory, so that data sets larger
// than memory can still be shown. A slot is held (locked) by each fetch until
// the matching release; nested fetches of the same grid count. When every
// slot is in use the least recently used unheld slot is reclaimed.
//
// Derived variables live in the same tables: a clone reads its source's
// grids; the grids of expression, external-function and new variables are
// compressed once into permanent pool memory and never leave it. A grid put
// into a file variable is kept in a buffer of its own (never in a slot that
// could be reclaimed) until it is dropped.
//
// Every step, variable, row, column and level is checked: outside the grid
// the value functions give the missing value and the grid functions null.
#pragma once

#include <memory>

#include <cstdint>

struct talvor_context;

namespace talvor::engine {

// The fewest slots a cache may have (or every grid, when there are fewer): a
// task holds up to three grids at once, the wind components.
inline constexpr int MIN_CACHED_GRIDS = 3;

// Opens the grid file into the context and copies its description; 1, or 0
// with a message. The name is replaced by the upper-cased one when only that
// opens (the buffer must hold the name; 1000 bytes as DataFile does).
int open_gridfile(talvor_context* ctx, char* name);
// Sets up the cache in bytes of the pool; gives the fraction of all grids
// that fit at once. 1, or 0 with a message (also when fewer than three grids fit).
int init_grid_cache(talvor_context* ctx, int64_t bytes, float* fraction);
// What init_grid_cache with a budget of bytes sets up for the open file: the
// slot size, the number of grids, of cached grids (at most every grid) and
// of the fewest it may have, and the permanent pool bytes it takes for the
// level arrays, the slot table and the slots.
struct cache_plan {
  int64_t slot_bytes = 0;
  int64_t all_grids = 0;
  int64_t grids = 0;
  int64_t least_grids = 0;
  int64_t pool_bytes = 0;
};
cache_plan plan_grid_cache(const talvor_context* ctx, int64_t bytes);
// Reads every grid when all fit.
void preload_cache(talvor_context* ctx);

// The codes of a grid (held until released) with its per-level scale and
// bias; null when it cannot be had.
void* get_compressed_grid(talvor_context* ctx, int time, int var, float** ga, float** gb);
// Releases one hold of the grid fetched with the same time and variable.
void release_compressed_grid(talvor_context* ctx, int time, int var);
// A new array (pool memory) of Nr*Nc*Nl floats of the decoded grid; null
// when out of memory or unreadable. Release with release_grid.
float* get_grid(talvor_context* ctx, int time, int var);
void release_grid(talvor_context* ctx, int time, int var, float* data);
// Stores floats as the grid of a file or new variable; 1, or 0.
int put_grid(talvor_context* ctx, int time, int var, float* data);
// Forgets a grid put into a file variable: it is read from the file again.
void drop_put_grid(talvor_context* ctx, int time, int var);

// The value at a grid point (level in the common scale); 1.0e35 outside the
// grid or the variable's levels, or where missing.
float get_grid_value(talvor_context* ctx, int time, int var, int row, int col, int lev);
// The trilinearly interpolated value at a real position; 1.0e35 outside, or
// when any of the eight neighbours is missing.
float interpolate_grid_value(talvor_context* ctx, int time, int var, float row, float col,
                             float lev);

// Derived variables: the new variable's index, or -1 when all places are taken.
int allocate_clone_variable(talvor_context* ctx, const char* name, int source);
int allocate_extfunc_variable(talvor_context* ctx, const char* name);
int allocate_computed_variable(talvor_context* ctx, const char* name);
int allocate_new_variable(talvor_context* ctx, const char* name, int levels, int lowlev);
void min_max_init(talvor_context* ctx, int var);
// Removes the last variable (only the last may go); 1, or 0.
int deallocate_variable(talvor_context* ctx, int var);
// Compresses a computed grid of levels levels from lowlev into the tables; 1,
// or 0 when out of memory. A caller that scanned the levels already
// (tlgScanValues) passes their minima and maxima, so they are not read again.
int install_new_grid(talvor_context* ctx, int time, int var, float* data, int levels, int lowlev,
                     const float* level_min = nullptr, const float* level_max = nullptr);

// RAII hold of a compressed grid.
class compressed_grid {
 public:
  compressed_grid(talvor_context* ctx, int time, int var)
      : ctx_(ctx), time_(time), var_(var), data_(get_compressed_grid(ctx, time, var, &ga_, &gb_)) {}
  ~compressed_grid() {
    if (data_) release_compressed_grid(ctx_, time_, var_);
  }
  compressed_grid(const compressed_grid&) = delete;
  compressed_grid& operator=(const compressed_grid&) = delete;
  explicit operator bool() const { return data_ != nullptr; }
  const void* data() const { return data_; }
  const float* ga() const { return ga_; }
  const float* gb() const { return gb_; }

 private:
  talvor_context* ctx_;
  int time_, var_;
  float* ga_ = nullptr;
  float* gb_ = nullptr;
  void* data_;
};

// Holds the grids of step time of vars[0..n) all at once in held[0..n),
// those already in memory first, so that reading the others evicts none of
// them. 1 when all are held; 0 when the cache cannot hold them together
// (then none is held and nothing is reported); -1 when a grid cannot be read
// (reported, none held, its place in *failed).
int hold_grids(talvor_context* ctx, int time, const int* vars, int n,
               std::unique_ptr<compressed_grid>* held, int* failed);

}  // namespace talvor::engine
