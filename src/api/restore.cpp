// The binary settings reader.
//
// A file is a sequence of blocks with no header: tag (int32), payload length
// (int32), payload. Every number is little-endian: int32, IEEE single floats,
// packed colors as uint32 (red in the low byte); vertex lists are int16
// triples and normals int8 triples as in the graphic records; outlines are
// float triples.
//
// Everything in a block is read through a cursor that knows how many payload
// bytes are left, so a count taken from the file can never read past its
// block or the file: a block that claims more bytes than the file holds, or
// whose contents run past its own length, is damage and ends the restore
// with -7. A count that is only larger than the context can hold (table
// entries, label characters, grids beyond the time steps) keeps what fits
// and passes over the rest. Every pool block's size is computed in 64 bits
// and checked against the bytes left before it is asked for.
//
// The variable limit: when every variable of the context is one of the
// file's own (TALVOR_REGULAR), per-variable blocks may name any of the 30
// places and the variable-table and grid blocks are taken; otherwise the
// limit is the number of leading file variables and those blocks are passed
// over. Settings go in through the interface's set functions, so levels and
// end points are limited to the grid and the derived positions recomputed;
// computed graphics are stored through the engine's storing protocol (write
// lock, old lists freed, valid, use stamp), after their lists were checked
// to be drawable (strip indexes and trajectory steps within their vertices).
#include "api/restore.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "api/colors.h"
#include "api/defaults.h"
#include "api/graphics_api.h"
#include "api/labels.h"
#include "api/view.h"
#include "engine/context.h"
#include "engine/grid_cache.h"
#include "engine/pool.h"
#include "engine/regular_file.h"
#include "engine/tasks.h"

namespace {

namespace eng = talvor::engine;

// Block tags.
enum Tag : int32_t {
  ISO_COLOR = 11,
  HSLICE_COLOR = 12,
  VSLICE_COLOR = 13,
  CHSLICE_COLORS = 14,
  CVSLICE_COLORS = 15,
  TRAJ_COLOR = 16,
  HWIND_COLOR = 18,
  VWIND_COLOR = 19,
  VOLUME_COLORS = 20,
  HSTREAM_COLOR = 21,
  ISO_COLORS = 22,
  MATRIX = 30,
  LABEL = 31,
  TOPO_COLORS = 32,
  OBSOLETE = 33,
  VAR_TABLE = 36,
  EXT_FUNC_GRIDS = 37,
  EXPR_GRIDS = 38,
  VAR_TABLE_LOWLEV = 39,
  ISO_LEVEL = 40,
  HSLICE_SET = 41,
  VSLICE_SET = 42,
  CHSLICE_SET = 43,
  CVSLICE_SET = 44,
  HWIND_SET = 45,
  VWIND_SET = 46,
  HSTREAM_SET = 47,
  HSLICE_GFX = 60,
  VSLICE_GFX = 61,
  CHSLICE_GFX = 62,
  CVSLICE_GFX = 63,
  HWIND_GFX = 64,
  VWIND_GFX = 65,
  ISO_GFX = 66,
  TRAJ_GFX = 67,
  HSTREAM_GFX = 68,
  COLORED_ISO_GFX = 69,
};

constexpr int MAX_TRAJ = 10000;
constexpr int VERTEX_BYTES = 6;    // int16 triple
constexpr int NORMAL_BYTES = 3;    // int8 triple
constexpr int OUTLINE_BYTES = 12;  // float triple

// The payload of one block.
class Block {
 public:
  Block(FILE* f, int32_t tag, int64_t length) : f_(f), tag_(tag), length_(length), left_(length) {}

  int32_t tag() const { return tag_; }
  int64_t length() const { return length_; }
  int64_t left() const { return left_; }
  bool bad() const { return bad_; }

  bool bytes(void* dst, int64_t n) {
    if (bad_ || n < 0 || n > left_) return fail();
    if (n > 0 && std::fread(dst, 1, static_cast<size_t>(n), f_) != static_cast<size_t>(n))
      return fail();
    left_ -= n;
    return true;
  }
  bool u32(uint32_t* v) {
    unsigned char b[4];
    if (!bytes(b, 4)) return false;
    *v = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    return true;
  }
  bool i32(int32_t* v) {
    uint32_t u;
    if (!u32(&u)) return false;
    std::memcpy(v, &u, 4);
    return true;
  }
  bool f32(float* v) {
    uint32_t u;
    if (!u32(&u)) return false;
    std::memcpy(v, &u, 4);
    return true;
  }
  // Several floats in order.
  template <typename... F>
  bool floats(F*... v) {
    return (f32(v) && ...);
  }
  bool skip(int64_t n) {
    if (bad_ || n < 0 || n > left_) return fail();
    if (n > 0 && fseeko(f_, static_cast<off_t>(n), SEEK_CUR) != 0) return fail();
    left_ -= n;
    return true;
  }
  // Moves to the end of the block.
  bool finish() { return bad_ ? false : skip(left_); }
  // The count just read must have `each` bytes per item left in the block.
  // Divided, not multiplied: a count from the file times its item size may
  // not fit in 64 bits (rows x columns x 7 of a colored slice's mesh).
  bool fits(int64_t count, int64_t each) {
    if (count < 0 || each <= 0 || count > left_ / each) return fail();
    return true;
  }

 private:
  bool fail() {
    bad_ = true;
    return false;
  }
  FILE* f_;
  int32_t tag_;
  int64_t length_, left_;
  bool bad_ = false;
};

// Payloads of a whole 256-entry table and of its first n entries.
bool read_colors(Block& b, uint32_t* table, int64_t n) {
  for (int64_t i = 0; i < n; i++) {
    uint32_t c;
    if (!b.u32(&c)) return false;
    if (i < 256) table[i] = c;
  }
  return true;
}

// The reader of one file into one context.
class Reader {
 public:
  Reader(talvor_context* ctx) : ctx_(ctx), index_(ctx->ContextIndex) {
    int regular = 0;
    while (regular < ctx->NumVars && regular < MAXVARS && ctx->VarType[regular] == TALVOR_REGULAR)
      ++regular;
    all_regular_ = regular == ctx->NumVars;
    limit_ = all_regular_ ? MAXVARS : regular;
  }

  void block(Block& b);

 private:
  bool var_ok(int32_t v) const { return v >= 0 && v < limit_; }
  bool live_var(int32_t v) const { return var_ok(v) && v < ctx_->NumVars; }
  bool time_ok(int32_t t) const { return t >= 0 && t < ctx_->NumTimes && t < MAXTIMES; }
  static bool set_ok(int32_t s) { return s == 0 || s == 1; }

  // A pool block of n bytes filled from the file; null when none can be had
  // (the bytes are passed over) or the block ran short (b.bad()).
  void* alloc_and_read(Block& b, int64_t n) {
    if (n <= 0) return nullptr;
    void* p = eng::allocate(ctx_, n);
    if (!p) {
      b.skip(n);
      return nullptr;
    }
    if (!b.bytes(p, n)) {
      eng::deallocate(ctx_, p, n);
      return nullptr;
    }
    return p;
  }
  void give_back(void* p, int64_t n) {
    if (p) eng::deallocate(ctx_, p, n);
  }
  // A count and that many vertices; a null list keeps a count of 0.
  bool vertex_list(Block& b, int* count, int16_t (**verts)[3]) {
    int32_t n;
    if (!b.i32(&n) || !b.fits(n, VERTEX_BYTES)) return false;
    *verts = static_cast<int16_t(*)[3]>(alloc_and_read(b, int64_t{n} * VERTEX_BYTES));
    *count = *verts ? n : 0;
    return !b.bad();
  }
  bool outline(Block& b, int* count, float (**points)[3]) {
    int32_t n;
    if (!b.i32(&n) || !b.fits(n, OUTLINE_BYTES)) return false;
    *points = static_cast<float(*)[3]>(alloc_and_read(b, int64_t{n} * OUTLINE_BYTES));
    *count = *points ? n : 0;
    return !b.bad();
  }
  // A colored slice's mesh: rows and columns, rows x columns vertices, then
  // as many color bytes. A mesh needs both lists: false keeps neither.
  template <typename Mesh>
  bool mesh(Block& b, Mesh& g) {
    int32_t rows, cols;
    if (!b.i32(&rows) || !b.i32(&cols) || rows < 0 || cols < 0) return false;
    const int64_t n = int64_t{rows} * cols;
    if (!b.fits(n, VERTEX_BYTES + 1)) return false;
    g.verts = static_cast<int16_t(*)[3]>(alloc_and_read(b, n * VERTEX_BYTES));
    g.colors = static_cast<uint8_t*>(alloc_and_read(b, n));
    if (b.bad() || !g.verts || !g.colors) {
      give_back(g.verts, n * VERTEX_BYTES);
      give_back(g.colors, n);
      return false;
    }
    g.rows = rows;
    g.columns = cols;
    return true;
  }

  void color_block(Block& b);
  void variable_table(Block& b);
  void grids(Block& b);
  void restore_label(Block& b);
  void settings_block(Block& b);
  void restore_hslice(Block& b);
  void restore_vslice(Block& b);
  void restore_chslice(Block& b);
  void restore_cvslice(Block& b);
  void restore_wind(Block& b);
  void restore_hwind(Block& b) { restore_wind(b); }
  void restore_vwind(Block& b) { restore_wind(b); }
  void restore_stream(Block& b) { restore_wind(b); }
  void restore_isosurf(Block& b);
  // Tag 69 is tag 66 with the coloring variable and its indexes after it.
  void restore_colored_isosurf(Block& b) { restore_isosurf(b); }
  void restore_traj(Block& b);

  talvor_context* ctx_;
  int index_;
  bool all_regular_;
  int limit_;
};

void Reader::color_block(Block& b) {
  int32_t n;
  uint32_t color;
  if (!b.i32(&n)) return;
  switch (b.tag()) {
    case ISO_COLOR:
    case HSLICE_COLOR:
    case VSLICE_COLOR:
      if (!b.u32(&color) || !var_ok(n)) return;
      ctx_->Color[n][b.tag() - ISO_COLOR] = color;
      return;
    case CHSLICE_COLORS:
    case CVSLICE_COLORS: {
      int32_t count;
      if (!var_ok(n) || !b.u32(&color) || !b.i32(&count) || !b.fits(count, 4)) return;
      const bool h = b.tag() == CHSLICE_COLORS;
      ctx_->Color[n][h ? TALVOR_CHSLICE : TALVOR_CVSLICE] = color;
      read_colors(b, h ? ctx_->CHSliceColors[n] : ctx_->CVSliceColors[n], count);
      return;
    }
    case TRAJ_COLOR:
      if (n >= 0 && n < 8 && b.u32(&color)) ctx_->TrajColor[n] = color;
      return;
    case HWIND_COLOR:
    case VWIND_COLOR:
    case HSTREAM_COLOR:
      if (!set_ok(n) || !b.u32(&color)) return;
      (b.tag() == HWIND_COLOR   ? ctx_->HWindColor
       : b.tag() == VWIND_COLOR ? ctx_->VWindColor
                                : ctx_->HStreamColor)[n] = color;
      return;
    case VOLUME_COLORS: {
      int32_t count;
      if (!var_ok(n) || !b.i32(&count) || !b.fits(count, 4)) return;
      read_colors(b, ctx_->VolumeColors[n], count);
      return;
    }
    case ISO_COLORS:
      if (var_ok(n)) read_colors(b, ctx_->IsoColors[n], 256);
      return;
    default:
      return;
  }
}

// Tags 36 and 39. Only taken whole: every entry is checked against the data
// set first (the file's own variables keep their levels, derived ones get
// places in number order), and the block is passed over when any does not
// fit.
void Reader::variable_table(Block& b) {
  const bool lowlev = b.tag() == VAR_TABLE_LOWLEV;
  int32_t n;
  if (!b.i32(&n)) return;
  const int file_vars = ctx_->NumVars;
  if (n < file_vars || n > MAXVARS) {
    std::printf("skipping block (tag=%d,len=%d)\n", b.tag(), static_cast<int>(b.length()));
    return;
  }
  struct Entry {
    int32_t type, source, levels, low;
    float min, max;
    char name[11];
  };
  std::vector<Entry> e(static_cast<size_t>(n));
  for (auto& x : e)
    if (!b.i32(&x.type)) return;
  for (auto& x : e)
    if (!b.i32(&x.source)) return;
  for (auto& x : e) {
    x.low = 0;
    std::memset(x.name, 0, sizeof x.name);
    if (!b.floats(&x.min, &x.max) || !b.bytes(x.name, 10) || !b.i32(&x.levels)) return;
    if (lowlev && !b.i32(&x.low)) return;
  }
  for (int v = 0; v < n; v++) {
    const Entry& x = e[static_cast<size_t>(v)];
    const bool mine = v < file_vars;
    bool ok = mine ? x.type == TALVOR_REGULAR : x.type >= TALVOR_CLONE && x.type <= TALVOR_NEW_VAR;
    if (!mine && x.type == TALVOR_CLONE) ok = x.source >= 0 && x.source < v;
    if (!mine && x.type != TALVOR_CLONE)
      ok = ok && x.levels >= 1 && x.low >= 0 && int64_t{x.low} + x.levels <= ctx_->MaxNl;
    if (!ok) {
      std::printf("skipping block (tag=%d,len=%d)\n", b.tag(), static_cast<int>(b.length()));
      return;
    }
  }
  for (int v = 0; v < n; v++) {
    const Entry& x = e[static_cast<size_t>(v)];
    char name[10];
    std::memcpy(name, x.name, 9);
    name[9] = '\0';
    int got = v;
    if (v >= file_vars) {
      switch (x.type) {
        case TALVOR_CLONE:
          got = eng::allocate_clone_variable(ctx_, name, x.source);
          break;
        case TALVOR_EXT_FUNC:
          got = eng::allocate_extfunc_variable(ctx_, name);
          break;
        case TALVOR_EXPRESSION:
          got = eng::allocate_computed_variable(ctx_, name);
          break;
        default:
          got = eng::allocate_new_variable(ctx_, name, x.levels, x.low);
          break;
      }
      if (got != v) {
        std::printf("Out of memory, couldn't restore variable %s\n", name);
        if (got >= 0) eng::deallocate_variable(ctx_, got);
        return;
      }
      if (x.type == TALVOR_EXT_FUNC || x.type == TALVOR_EXPRESSION) {
        ctx_->Nl[v] = x.levels;
        ctx_->LowLev[v] = x.low;
      }
    } else {
      std::memcpy(ctx_->VarName[v], name, 10);
    }
    if (std::isfinite(x.min) && std::isfinite(x.max)) {
      ctx_->MinVal[v] = x.min;
      ctx_->MaxVal[v] = x.max;
    }
    // A derived variable starts from the defaults of every new variable.
    if (v >= file_vars) talvor::api::init_new_variable(ctx_, v);
  }
}

// Tags 37 and 38: the grids of a computed variable, step by step through one
// scratch grid from the pool.
void Reader::grids(Block& b) {
  int32_t var;
  if (!b.i32(&var)) return;
  const int want = b.tag() == EXT_FUNC_GRIDS ? TALVOR_EXT_FUNC : TALVOR_EXPRESSION;
  const bool ok = live_var(var) && ctx_->VarType[var] == want;
  if (b.tag() == EXPR_GRIDS) {
    char text[500];
    if (!b.bytes(text, sizeof text)) return;
    if (ok) {
      std::memcpy(ctx_->ExprText[var], text, sizeof text);
      ctx_->ExprText[var][sizeof text - 1] = '\0';
    }
  }
  int32_t count;
  if (!b.i32(&count) || !ok) return;
  const int levels = ctx_->Nl[var];
  const int64_t values = int64_t{ctx_->Nr} * ctx_->Nc * levels;
  const int64_t bytes = values * 4;
  if (values <= 0 || !b.fits(count, bytes)) return;
  auto* scratch = static_cast<float*>(eng::allocate(ctx_, bytes));
  if (!scratch) {
    std::printf("Out of memory, couldn't restore the grids of %s\n", ctx_->VarName[var]);
    return;
  }
  std::vector<unsigned char> raw(static_cast<size_t>(bytes));
  for (int32_t t = 0; t < count; t++) {
    if (!time_ok(t)) break;  // the rest is passed over
    if (!b.bytes(raw.data(), bytes)) break;
    for (int64_t i = 0; i < values; i++) {
      const unsigned char* p = raw.data() + 4 * i;
      uint32_t u =
          uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
      std::memcpy(&scratch[i], &u, 4);
    }
    eng::install_new_grid(ctx_, t, var, scratch, levels, ctx_->LowLev[var]);
  }
  eng::deallocate(ctx_, scratch, bytes);
}

void Reader::restore_label(Block& b) {
  int32_t n;
  if (!b.i32(&n) || !b.fits(int64_t{n} + 1 + 8, 1)) return;
  char text[LABEL_MAX_CHARS + 1];
  const int64_t keep = n < LABEL_MAX_CHARS ? n : LABEL_MAX_CHARS;
  if (!b.bytes(text, keep) || !b.skip(int64_t{n} + 1 - keep)) return;
  text[keep] = '\0';
  int32_t x, y;
  if (!b.i32(&x) || !b.i32(&y)) return;
  talvor_make_label(index_, x, y, text);
}

// Tags 40 to 47.
void Reader::settings_block(Block& b) {
  int32_t n;
  if (!b.i32(&n)) return;
  float f[7];
  switch (b.tag()) {
    case ISO_LEVEL:
      if (b.f32(&f[0]) && live_var(n)) talvor_set_isosurface(index_, n, f[0]);
      return;
    case HSLICE_SET:
      if (b.floats(&f[0], &f[1], &f[2], &f[3]) && live_var(n))
        talvor_set_hslice(index_, n, f[0], f[1], f[2], f[3]);
      return;
    case VSLICE_SET:
      if (b.floats(&f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6]) && live_var(n))
        talvor_set_vslice(index_, n, f[0], f[1], f[2], f[3], f[4], f[5], f[6]);
      return;
    case CHSLICE_SET:
      if (b.f32(&f[0]) && live_var(n)) talvor_set_chslice(index_, n, f[0]);
      return;
    case CVSLICE_SET:
      if (b.floats(&f[0], &f[1], &f[2], &f[3]) && live_var(n))
        talvor_set_cvslice(index_, n, f[0], f[1], f[2], f[3]);
      return;
    case HWIND_SET:  // level, density, scale
      if (b.floats(&f[0], &f[1], &f[2]) && set_ok(n))
        talvor_set_hwindslice(index_, n, f[1], f[2], f[0]);
      return;
    case VWIND_SET:  // end points, density, scale
      if (b.floats(&f[0], &f[1], &f[2], &f[3], &f[4], &f[5]) && set_ok(n))
        talvor_set_vwindslice(index_, n, f[4], f[5], f[0], f[1], f[2], f[3]);
      return;
    case HSTREAM_SET:  // level, density
      if (b.floats(&f[0], &f[1]) && set_ok(n)) talvor_set_hstreamslice(index_, n, f[1], f[0]);
      return;
    default:
      return;
  }
}

void Reader::restore_hslice(Block& b) {
  int32_t var, t;
  float interval, low, high, level;
  if (!b.i32(&var) || !b.i32(&t) || !b.floats(&interval, &low, &high, &level)) return;
  if (!live_var(var) || !time_ok(t)) return;
  hslice_graphic g{};
  if (!vertex_list(b, &g.num1, &g.verts1) || !vertex_list(b, &g.num2, &g.verts2) ||
      !vertex_list(b, &g.num3, &g.verts3) || !outline(b, &g.numboxverts, &g.boxverts)) {
    give_back(g.verts1, int64_t{g.num1} * VERTEX_BYTES);
    give_back(g.verts2, int64_t{g.num2} * VERTEX_BYTES);
    give_back(g.verts3, int64_t{g.num3} * VERTEX_BYTES);
    return;
  }
  talvor_set_hslice(index_, var, interval, low, high, level);
  talvor_get_hslice(index_, var, &g.interval, &g.lowlimit, &g.highlimit, &g.level);
  eng::store_hslice(ctx_, t, var, g);
}

void Reader::restore_vslice(Block& b) {
  int32_t var, t;
  float interval, low, high, r1, c1, r2, c2;
  if (!b.i32(&var) || !b.i32(&t) || !b.floats(&interval, &low, &high, &r1, &c1, &r2, &c2)) return;
  if (!live_var(var) || !time_ok(t)) return;
  vslice_graphic g{};
  if (!vertex_list(b, &g.num1, &g.verts1) || !vertex_list(b, &g.num2, &g.verts2) ||
      !vertex_list(b, &g.num3, &g.verts3) || !outline(b, &g.numboxverts, &g.boxverts)) {
    give_back(g.verts1, int64_t{g.num1} * VERTEX_BYTES);
    give_back(g.verts2, int64_t{g.num2} * VERTEX_BYTES);
    give_back(g.verts3, int64_t{g.num3} * VERTEX_BYTES);
    return;
  }
  talvor_set_vslice(index_, var, interval, low, high, r1, c1, r2, c2);
  talvor_get_vslice(index_, var, &g.interval, &g.lowlimit, &g.highlimit, &g.r1, &g.c1, &g.r2,
                    &g.c2);
  eng::store_vslice(ctx_, t, var, g);
}

void Reader::restore_chslice(Block& b) {
  int32_t var, t;
  float level;
  if (!b.i32(&var) || !b.i32(&t) || !b.f32(&level)) return;
  if (!live_var(var) || !time_ok(t)) return;
  chslice_graphic g{};
  if (!mesh(b, g)) return;
  talvor_set_chslice(index_, var, level);
  talvor_get_chslice(index_, var, &g.level);
  eng::store_chslice(ctx_, t, var, g);
}

void Reader::restore_cvslice(Block& b) {
  int32_t var, t;
  float r1, c1, r2, c2;
  if (!b.i32(&var) || !b.i32(&t) || !b.floats(&r1, &c1, &r2, &c2)) return;
  if (!live_var(var) || !time_ok(t)) return;
  cvslice_graphic g{};
  if (!mesh(b, g)) return;
  talvor_set_cvslice(index_, var, r1, c1, r2, c2);
  talvor_get_cvslice(index_, var, &g.r1, &g.c1, &g.r2, &g.c2);
  eng::store_cvslice(ctx_, t, var, g);
}

// Tags 64, 65 and 68.
void Reader::restore_wind(Block& b) {
  int32_t ws, t;
  if (!b.i32(&ws) || !b.i32(&t)) return;
  float f[7];
  const int tag = b.tag();
  const bool read = tag == HWIND_GFX   ? b.floats(&f[0], &f[1], &f[2])
                    : tag == VWIND_GFX ? b.floats(&f[0], &f[1], &f[2], &f[3], &f[4], &f[5])
                                       : b.floats(&f[0], &f[1]);
  if (!read || !set_ok(ws) || !time_ok(t)) return;
  int num = 0, nbox = 0;
  int16_t(*verts)[3] = nullptr;
  float(*box)[3] = nullptr;
  if (!vertex_list(b, &num, &verts) || !outline(b, &nbox, &box)) {
    give_back(verts, int64_t{num} * VERTEX_BYTES);
    return;
  }
  if (tag == HWIND_GFX) {  // level, density, scale
    hwind_graphic g{};
    talvor_set_hwindslice(index_, ws, f[1], f[2], f[0]);
    talvor_get_hwindslice(index_, ws, &g.density, &g.scale, &g.level);
    g.barbs = ctx_->WindBarbs;
    g.uvar = ctx_->Uvar[ws], g.vvar = ctx_->Vvar[ws], g.wvar = ctx_->Wvar[ws];
    g.numverts = num, g.verts = verts, g.numboxverts = nbox, g.boxverts = box;
    eng::store_hwind(ctx_, t, ws, g);
  } else if (tag == VWIND_GFX) {  // end points, density, scale
    vwind_graphic g{};
    talvor_set_vwindslice(index_, ws, f[4], f[5], f[0], f[1], f[2], f[3]);
    talvor_get_vwindslice(index_, ws, &g.density, &g.scale, &g.r1, &g.c1, &g.r2, &g.c2);
    g.barbs = ctx_->WindBarbs;
    g.uvar = ctx_->Uvar[ws], g.vvar = ctx_->Vvar[ws], g.wvar = ctx_->Wvar[ws];
    g.numverts = num, g.verts = verts, g.numboxverts = nbox, g.boxverts = box;
    eng::store_vwind(ctx_, t, ws, g);
  } else {  // level, density
    hstream_graphic g{};
    talvor_set_hstreamslice(index_, ws, f[1], f[0]);
    talvor_get_hstreamslice(index_, ws, &g.density, &g.level);
    g.uvar = ctx_->Uvar[ws], g.vvar = ctx_->Vvar[ws];
    g.numverts = num, g.verts = verts, g.numboxverts = nbox, g.boxverts = box;
    eng::store_hstream(ctx_, t, ws, g);
  }
}

// Tags 66 and 69.
void Reader::restore_isosurf(Block& b) {
  int32_t var, t, nverts, nindex;
  float level;
  if (!b.i32(&var) || !b.i32(&t) || !b.f32(&level) || !b.i32(&nverts) || !b.i32(&nindex)) return;
  if (!live_var(var) || !time_ok(t)) return;  // skipped whole
  if (nverts < 0 || nindex < 0 ||
      !b.fits(int64_t{nverts} * (VERTEX_BYTES + NORMAL_BYTES) + int64_t{nindex} * 4, 1)) {
    b.fits(-1, 1);
    return;
  }
  iso_graphic g{};
  g.colorvar = -1;
  const int64_t vb = int64_t{nverts} * VERTEX_BYTES, nb = int64_t{nverts} * NORMAL_BYTES,
                ib = int64_t{nindex} * 4;
  g.verts = static_cast<int16_t(*)[3]>(alloc_and_read(b, vb));
  g.norms = static_cast<int8_t(*)[3]>(alloc_and_read(b, nb));
  g.index = static_cast<int*>(alloc_and_read(b, ib));
  bool ok = !b.bad() && (nverts == 0 || (g.verts && g.norms)) && (nindex == 0 || g.index);
  if (ok && g.index) {
    // Little-endian in the file; every strip entry must name a vertex.
    for (int32_t i = 0; i < nindex; i++) {
      unsigned char* p = reinterpret_cast<unsigned char*>(g.index + i);
      uint32_t u =
          uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
      int32_t v;
      std::memcpy(&v, &u, 4);
      if (v < 0 || v >= nverts) {
        ok = false;
        std::printf("skipping block (tag=%d,len=%d)\n", b.tag(), static_cast<int>(b.length()));
        break;
      }
      g.index[i] = v;
    }
  }
  int32_t colorvar = -1;
  if (ok && b.tag() == COLORED_ISO_GFX) {
    if (!b.i32(&colorvar)) ok = false;
    if (ok && colorvar >= 0) {
      if (!b.fits(nverts, 1)) {
        ok = false;
      } else {
        g.colors = static_cast<uint8_t*>(alloc_and_read(b, nverts));
        if (b.bad()) ok = false;
        if (g.colors && colorvar < ctx_->NumVars) {
          g.colorvar = colorvar;
        } else {
          give_back(g.colors, nverts);
          g.colors = nullptr;
        }
      }
    }
  }
  if (!ok) {
    give_back(g.verts, vb);
    give_back(g.norms, nb);
    give_back(g.index, ib);
    give_back(g.colors, nverts);
    return;
  }
  g.numverts = (g.verts && g.norms) ? nverts : 0;
  g.numindex = g.numverts > 0 && g.index ? nindex : 0;
  if (talvor_set_isosurface(index_, var, level) == TALVOR_OK) g.isolevel = level;
  eng::store_isosurface(ctx_, t, var, g);
}

// Tag 67: a new trajectory record, appended.
void Reader::restore_traj(Block& b) {
  int32_t length, set, kind, steps;
  if (!b.i32(&length) || !b.i32(&set) || !b.i32(&kind) || !b.i32(&steps)) return;
  if (ctx_->NumTraj >= MAX_TRAJ) return;  // passed over
  if (length < 0 || length > 65535 || set < 0 || set > 7 || (kind != 0 && kind != 1) ||
      steps != ctx_->NumTimes) {
    // Per-step arrays of another length cannot be drawn with this data set.
    std::printf("skipping block (tag=%d,len=%d)\n", b.tag(), static_cast<int>(b.length()));
    return;
  }
  const int64_t vb = int64_t{length} * VERTEX_BYTES;
  const int64_t nb = kind == 1 ? int64_t{length} * NORMAL_BYTES : 0;
  const int64_t sb = int64_t{steps} * 2;
  if (!b.fits(vb + nb + 2 * sb, 1)) return;
  auto* tr = static_cast<traj_graphic*>(eng::allocate(ctx_, sizeof(traj_graphic)));
  if (!tr) return;
  std::memset(tr, 0, sizeof *tr);
  tr->verts = static_cast<int16_t(*)[3]>(alloc_and_read(b, vb));
  tr->norms = static_cast<int8_t(*)[3]>(alloc_and_read(b, nb));
  tr->start = static_cast<uint16_t*>(alloc_and_read(b, sb));
  tr->len = static_cast<uint16_t*>(alloc_and_read(b, sb));
  bool ok = !b.bad() && tr->start && tr->len && (length == 0 || tr->verts) &&
            (kind == 0 || length == 0 || tr->norms);
  if (ok) {
    for (int i = 0; i < steps; i++) {
      const unsigned char* s = reinterpret_cast<unsigned char*>(tr->start + i);
      const unsigned char* l = reinterpret_cast<unsigned char*>(tr->len + i);
      tr->start[i] = static_cast<uint16_t>(s[0] | s[1] << 8);
      tr->len[i] = static_cast<uint16_t>(l[0] | l[1] << 8);
      if (int{tr->start[i]} + int{tr->len[i]} > length) ok = false;
    }
  }
  tr->length = length;
  if (!ok) {
    if (!b.bad())
      std::printf("skipping block (tag=%d,len=%d)\n", b.tag(), static_cast<int>(b.length()));
    give_back(tr->verts, vb);
    give_back(tr->norms, nb);
    give_back(tr->start, sb);
    give_back(tr->len, sb);
    eng::deallocate(ctx_, tr, sizeof(traj_graphic));
    return;
  }
  tr->group = set;
  tr->kind = kind;
  tr->colorvar = -1;
  tr->stepmult = 1.0f;
  tr->lengthmult = 1.0f;
  eng::store_trajectory(ctx_, tr);
}

void Reader::block(Block& b) {
  switch (b.tag()) {
    case ISO_COLOR:
    case HSLICE_COLOR:
    case VSLICE_COLOR:
    case CHSLICE_COLORS:
    case CVSLICE_COLORS:
    case TRAJ_COLOR:
    case HWIND_COLOR:
    case VWIND_COLOR:
    case VOLUME_COLORS:
    case HSTREAM_COLOR:
    case ISO_COLORS:
      color_block(b);
      return;
    case MATRIX: {
      float m[16];
      for (float& v : m)
        if (!b.f32(&v)) return;
      talvor_set_matrix(index_, m);  // refuses a matrix that is not finite
      return;
    }
    case LABEL:
      restore_label(b);
      return;
    case TOPO_COLORS:
      read_colors(b, ctx_->TopoColors[0], 256);
      return;
    case OBSOLETE:
      std::printf("Obsolete tag: %d\n", b.tag());
      return;
    case VAR_TABLE:
    case VAR_TABLE_LOWLEV:
    case EXT_FUNC_GRIDS:
    case EXPR_GRIDS:
      if (!all_regular_) return;
      if (b.tag() == VAR_TABLE || b.tag() == VAR_TABLE_LOWLEV)
        variable_table(b);
      else
        grids(b);
      return;
    case ISO_LEVEL:
    case HSLICE_SET:
    case VSLICE_SET:
    case CHSLICE_SET:
    case CVSLICE_SET:
    case HWIND_SET:
    case VWIND_SET:
    case HSTREAM_SET:
      settings_block(b);
      return;
    case HSLICE_GFX:
      restore_hslice(b);
      return;
    case VSLICE_GFX:
      restore_vslice(b);
      return;
    case CHSLICE_GFX:
      restore_chslice(b);
      return;
    case CVSLICE_GFX:
      restore_cvslice(b);
      return;
    case HWIND_GFX:
    case VWIND_GFX:
    case HSTREAM_GFX:
      if (b.tag() == HWIND_GFX)
        restore_hwind(b);
      else if (b.tag() == VWIND_GFX)
        restore_vwind(b);
      else
        restore_stream(b);
      return;
    case ISO_GFX:
    case COLORED_ISO_GFX:
      if (b.tag() == ISO_GFX)
        restore_isosurf(b);
      else
        restore_colored_isosurf(b);
      return;
    case TRAJ_GFX:
      restore_traj(b);
      return;
    default:
      std::printf("skipping block (tag=%d,len=%d)\n", b.tag(), static_cast<int>(b.length()));
      return;
  }
}

bool known_tag(int32_t tag) {
  return (tag >= ISO_COLOR && tag <= ISO_COLORS && tag != 17) ||
         (tag >= MATRIX && tag <= OBSOLETE) || (tag >= VAR_TABLE && tag <= HSTREAM_SET) ||
         (tag >= HSLICE_GFX && tag <= COLORED_ISO_GFX);
}

int32_t le_word(const unsigned char* b) {
  uint32_t u = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
  int32_t v;
  std::memcpy(&v, &u, 4);
  return v;
}

class FileCloser {
 public:
  explicit FileCloser(FILE* f) : f_(f) {}
  ~FileCloser() {
    if (f_) std::fclose(f_);
  }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

 private:
  FILE* f_;
};

}  // namespace

namespace talvor::api {

int restore(talvor_context* ctx, const char* file) {
  if (!ctx || !file) return TALVOR_BAD_VALUE;
  Reader reader(ctx);
  // Only a regular file is read (a named pipe would be waited on).
  FILE* f = talvor::engine::fopen_regular_file(file);
  if (!f && errno == EINVAL) {
    std::printf("Bad .SAVE file, restore aborted\n");
    return TALVOR_FAIL;
  }
  if (!f) return TALVOR_BAD_VALUE;
  FileCloser closer(f);
  struct stat st {};
  if (fstat(fileno(f), &st) != 0) return TALVOR_BAD_VALUE;
  const int64_t size = st.st_size;
  for (;;) {
    unsigned char head[8];
    const size_t got = std::fread(head, 1, sizeof head, f);
    if (got == 0) break;  // the end of the file, between blocks
    if (got < sizeof head) {
      std::printf("Bad .SAVE file: the last block is cut short, restore aborted\n");
      return TALVOR_FAIL;
    }
    const int32_t tag = le_word(head), length = le_word(head + 4);
    const bool known = known_tag(tag);
    if (!known && (tag <= 0 || length <= 0)) {
      std::printf("Bad .SAVE file, restore aborted\n");
      return TALVOR_FAIL;
    }
    const int64_t at = ftello(f);
    if (length < 0 || at < 0 || length > size - at) {
      std::printf("Bad .SAVE file: block (tag=%d,len=%d) runs past the end, restore aborted\n", tag,
                  length);
      return TALVOR_FAIL;
    }
    Block b(f, tag, length);
    reader.block(b);
    if (!b.finish()) {
      std::printf("Bad .SAVE file: block (tag=%d,len=%d) is damaged, restore aborted\n", tag,
                  length);
      return TALVOR_FAIL;
    }
  }
  return TALVOR_OK;
}

}  // namespace talvor::api

int talvor_restore(int index, const char* file) {
  talvor_context* ctx = talvor::api::context_check(index, "talvor_restore");
  if (!ctx) return TALVOR_BAD_CONTEXT;
  return talvor::api::restore(ctx, file);
}
