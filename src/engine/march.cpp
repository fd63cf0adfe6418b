// Isosurface extraction: marching cubes with missing values, matched
// ambiguous faces and triangle strips.
//
// Terms. A grid point is flagged Above (value >= isolevel), Below, or
// Missing. A cube is the cell between eight grid points; its code has bit b
// set when corner b is Above (or Missing, see below); march_tables.h names
// the corners and the twelve edges. A cut edge joins an Above and a Below
// point; it carries exactly one surface vertex, shared by the (up to four)
// cubes around it.
//
// Order. Cubes are visited in cube-number order: rows innermost, then
// columns, then levels, which is also the grid's memory order. Every cut edge
// belongs to the first cube that touches it (its owner); in the interior that
// is edges 8, 11 and 12 of a cube, on the low faces of the grid more. The
// owner interpolates the vertex, in edge order 1 to 12, so vertices are
// numbered in the order they are computed and never computed twice; every
// later cube finds the vertex number in a small table kept per grid layer.
//
// One sweep does it all, layer by layer:
//
//   1. Flags. Each grid level is flagged once, into a ring of four levels
//      (the layer's two levels and one on either side, for the neighbours),
//      and each row of flags notes the stretch where its flags change.
//   2. Codes. A row of cubes is trimmed to the stretch where its four rows
//      of flags change (flying-edges style: a row of uniform cubes costs
//      four comparisons); the codes of what is left are built eight cubes at
//      a time from the flag bytes, and uniform cubes are skipped.
//   3. Ambiguous faces. A cube of class 230 or 249 (one ambiguous face) or
//      233 (three) whose neighbour across that face belongs to a class that
//      cuts the face the other way (6, 22, 25, 30, 60, 105) takes the
//      alternative row that joins its two polygons at that face, so the two
//      cubes meet without a hole. The polygon count P sums the rows used.
//   4. Vertices and polygons. The cube's owned cut edges get their vertices;
//      each polygon of its row becomes a list of vertex numbers, and each of
//      its sides is paired with the side of the polygon across it: sides on
//      the cube's high faces are left in small per-face tables for the later
//      cube on the other side, which finds them there by their vertices. A cube with
//      a Missing corner makes no polygon, but still computes the vertices of
//      the cut edges it owns whose two ends are present, so that a complete
//      neighbour finds them. Before a cube with a surface, when the vertex
//      count + 12 would exceed the vertex limit, the surface stops there; the
//      sweep goes on classifying, so that P covers the whole grid.
//
// Then the normals (each polygon as a fan from its first vertex; a triangle
// adds its normal divided by its squared length, or, when it is degenerate,
// the grid gradient at one of its grid points, to its three vertices), the
// factors and the lowest level, and the strips: polygons are chained through
// their paired sides into strips, and the strips joined into one list by
// repeated entries.
//
// Scratch memory: the per-layer tables are sized by the grid layer; the
// polygon lists grow as needed; the strip list is sized from the finished
// polygons (a strip needs at most the polygons' vertices plus two joining
// entries per polygon), so nothing is written past an array's end whatever
// the surface: no list is sized from the polygon count alone, and vertices
// that no polygon uses (around missing values) need no room of their own.
#include "engine/march.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include <sys/mman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/rules.h"
#include "engine/march_tables.h"

namespace talvor::engine {
namespace {

enum PointFlag : uint8_t {
  Below = 0,
  Above = 1,
  Missing = 3,  // counts as Above in the code; bit 1 marks the cube
};

constexpr int CODE_MISSING = 0x100;

// Edges on the low faces of a cube, shared with an earlier cube when the
// cube is not the first along that axis.
constexpr int LOW_ROW_FACE = (1 << 1) | (1 << 3) | (1 << 5) | (1 << 9);
constexpr int LOW_COL_FACE = (1 << 2) | (1 << 3) | (1 << 7) | (1 << 10);
constexpr int LOW_LEVEL_FACE = (1 << 1) | (1 << 2) | (1 << 4) | (1 << 6);

// A growable array in scratch memory.
template <typename T>
struct Scratch {
  const MarchScratch* s = nullptr;
  T* data = nullptr;
  std::size_t size = 0, cap = 0;
  bool failed = false;

  explicit Scratch(const MarchScratch* sc) : s(sc) {}
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() { reset(); }
  void reset() {
    if (data) s->release(s->user, data, cap * sizeof(T));
    data = nullptr;
    size = cap = 0;
  }
  bool reserve(std::size_t n) {
    if (n <= cap) return true;
    if (n > SIZE_MAX / sizeof(T)) return !(failed = true);
    T* p = static_cast<T*>(s->alloc(s->user, n * sizeof(T)));
    if (!p) return !(failed = true);
    if (size) std::memcpy(p, data, size * sizeof(T));
    if (data) s->release(s->user, data, cap * sizeof(T));
    data = p;
    cap = n;
    return true;
  }
  bool grow_for(std::size_t extra) {
    if (size + extra <= cap) return true;
    std::size_t n = cap ? cap * 2 : 1024;
    while (n < size + extra) n *= 2;
    return reserve(n);
  }
  T& operator[](std::size_t q) { return data[q]; }
  const T& operator[](std::size_t q) const { return data[q]; }
};

// Sides of a row's polygons. Side s joins entry s of the row's edge list to
// the next entry of its polygon; it lies on one face of the cube, or (the
// shared diagonal of a split alternative) inside it.
constexpr int8_t SIDE_INSIDE = 6;
struct RowSides {
  int8_t dir[12];     // face direction, or SIDE_INSIDE
  int8_t next[12];    // entry of the side's second vertex
  int8_t poly[12];    // polygon of the side within the row
  int8_t partner[12]; // for a side inside the cube: the other polygon's side
  int8_t first[12];   // entry of the first side of the side's polygon
};

struct Tables {
  const MarchTables* t;
  int e9_row[256];     // row of case_E9 for class-233 codes, else -1
  bool qualifies[256]; // class 6, 22, 25, 30, 60 or 105
  uint8_t kind[256];   // 0 plain, 1 one ambiguous face (230, 249), 2 class 233
  RowSides sides[MARCH_ROWS];
};

// Face (direction) holding both edges, -1 for none.
int common_face(int e1, int e2) {
  for (int d = 0; d < 6; ++d) {
    int hit = 0;
    for (int q = 0; q < 4; ++q) {
      int a = march_face_corner(d, q), b = march_face_corner(d, (q + 1) % 4);
      for (int e : {e1, e2}) {
        int c0 = march_edge_corner(e, 0), c1 = march_edge_corner(e, 1);
        if ((c0 == a && c1 == b) || (c0 == b && c1 == a)) ++hit;
      }
    }
    if (hit == 2) return d;
  }
  return -1;
}

void fill_sides(const int* row, RowSides& rs) {
  int k = 0;
  const int np = row[ROW_NPOLY];
  for (int p = 0; p < np; ++p) {
    const int n = (row[ROW_SIZES] >> (4 * p)) & 15;
    for (int q = 0; q < n; ++q) {
      rs.first[k + q] = static_cast<int8_t>(k);
      rs.poly[k + q] = static_cast<int8_t>(p);
      rs.next[k + q] = static_cast<int8_t>(k + (q + 1) % n);
    }
    k += n;
  }
  const int* e = row + ROW_EDGES;
  for (int a = 0; a < k; ++a) {
    rs.partner[a] = -1;
    rs.dir[a] = static_cast<int8_t>(common_face(e[a], e[rs.next[a]]));
    for (int b = 0; b < k; ++b)
      if (rs.poly[b] != rs.poly[a] && e[b] == e[rs.next[a]] && e[rs.next[b]] == e[a]) {
        rs.dir[a] = SIDE_INSIDE;
        rs.partner[a] = static_cast<int8_t>(b);
      }
  }
}

const Tables& tables() {
  static const Tables tb = [] {
    Tables r{};
    r.t = &march_tables();
    for (int c = 0; c < 256; ++c) {
      r.e9_row[c] = -1;
      int cls = r.t->pol_edges[c][ROW_CLASS];
      r.qualifies[c] = cls == 6 || cls == 22 || cls == 25 || cls == 30 || cls == 60 || cls == 105;
      r.kind[c] = (cls == 230 || cls == 249) ? 1 : cls == 233 ? 2 : 0;
    }
    for (int q = 0; q < 8; ++q) r.e9_row[r.t->e9_codes[q]] = q;
    for (int row = 0; row < MARCH_ROWS; ++row) fill_sides(r.t->pol_edges[row], r.sides[row]);
    return r;
  }();
  return tb;
}

// The ambiguous face of a class-230 or 249 code, by the first matching test.
int single_ambiguous_face(int code) {
  if ((code & 0xF0) == 0x90 || (code & 0xF0) == 0x60) return DIR_LEVEL_UP;
  if ((code & 0x0F) == 0x09 || (code & 0x0F) == 0x06) return DIR_LEVEL_DOWN;
  if ((code & 0xCC) == 0x84 || (code & 0xCC) == 0x48) return DIR_ROW_UP;
  if ((code & 0x33) == 0x21 || (code & 0x33) == 0x12) return DIR_ROW_DOWN;
  if ((code & 0xAA) == 0x82 || (code & 0xAA) == 0x28) return DIR_COL_UP;
  if ((code & 0x55) == 0x41 || (code & 0x55) == 0x14) return DIR_COL_DOWN;
  return -1;
}

struct RowTrim {
  int lo, hi;
};

void add_polygon_normals(const float* g, int C, int R, int L, const int* v, int n,
                         const float* x, const float* y, const float* z, float* nx, float* ny,
                         float* nz);

// The polygon sides an earlier cube left on the face it shares with a later
// one, stamped with the later cube's number.
struct FaceRec {
  int stamp;
  int nseg;
  int a[2], b[2];  // vertex numbers of each side
  int side[2];     // its index in the side list
  int poly[2];     // its polygon, as the index of the polygon's first side
};

constexpr uint64_t ONES = 0x0101010101010101ull;

inline uint64_t load8(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

class Extractor {
 public:
  Extractor(const MarchScratch& sc, const float* g, int cols, int rows, int levels, float iso)
      : g_(g), C_(cols), R_(rows), L_(levels), iso_(iso),
        S_(static_cast<std::size_t>(rows) * cols), flags_(&sc), ids_(&sc),
        trim_(&sc), pverts_(&sc), pstart_(&sc), frow_(&sc), fcol_(&sc),
        flev_(&sc) {}

  // Vertex positions go straight into the caller's arrays.
  // Normals are summed as each polygon is made, while its vertices are at hand.
  bool run(int vertex_limit, float* x, float* y, float* z, float* nx, float* ny, float* nz) {
    tb_ = &tables();
    // Flags of four levels, with room for the last row's eight-byte reads.
    if (!flags_.reserve(4 * S_ + 16) || !ids_.reserve(5 * S_) ||
        !trim_.reserve(4 * static_cast<std::size_t>(C_)) || !pstart_.grow_for(1) ||
        !frow_.reserve(1) || !fcol_.reserve(static_cast<std::size_t>(R_)) ||
        !flev_.reserve(S_))
      return false;
    frow_[0].stamp = -1;
    for (int q = 0; q < R_; ++q) fcol_[q].stamp = -1;
    for (std::size_t q = 0; q < S_; ++q) flev_[q].stamp = -1;
    std::memset(flags_.data + 4 * S_, 0, 16);
    x_ = x;
    y_ = y;
    z_ = z;
    nx_ = nx;
    ny_ = ny;
    nz_ = nz;
    limit_ = vertex_limit;
    // Layer k reads levels k - 1 to k + 2: level k + 2 takes the place of
    // level k - 2, which no layer needs any more.
    flag_level(0);
    flag_level(1);
    for (int k = 0; k + 1 < L_; ++k) {
      if (k + 2 < L_) flag_level(k + 2);
      layer(k);
      if (pverts_.failed || pstart_.failed) return false;
      if (k == 1 || k == 7) reserve_ahead(k + 1);
    }
    pstart_[npolys_] = static_cast<int>(pverts_.size / 2);
    return true;
  }

  int numverts() const { return nverts_; }
  long long polycount() const { return P_; }
  int npolys() const { return npolys_; }
  // Per polygon side q (polygon p's sides from poly_start()[p]): entry 2q
  // is the side's first vertex, entry 2q + 1 the polygon across it (as the
  // index of that polygon's first side) or -1.
  const int* poly_verts() const { return pverts_.data; }
  const int* poly_start() const { return pstart_.data; }

 private:
  const uint8_t* level_flags(int k) const { return flags_.data + (k & 3) * S_; }
  const RowTrim* level_trim(int k) const { return trim_.data + (k & 3) * static_cast<std::size_t>(C_); }

  // Flags of one level, and per row the stretch where its flags change:
  // lo = the first index whose flag differs from the row's first, hi = the
  // last index whose flag differs from the row's last (R and -1 when the
  // row is uniform).
  void flag_level(int k) {
    uint8_t* f = flags_.data + (k & 3) * S_;
    const float* v = g_ + k * S_;
    const float iso = iso_;
    std::size_t p = 0;
#if defined(__SSE2__)
    // Sixteen values at a time; the same rule as the loop below.
    const __m128 viso = _mm_set1_ps(iso), vmiss = _mm_set1_ps(1.0e30f);
    const __m128i one = _mm_set1_epi32(Above), three = _mm_set1_epi32(Missing);
    auto lane = [&](const float* q) {
      const __m128 x = _mm_loadu_ps(q);
      const __m128i ge = _mm_castps_si128(_mm_cmpge_ps(x, viso));
      const __m128i ok = _mm_castps_si128(_mm_cmplt_ps(x, vmiss));
      return _mm_or_si128(_mm_and_si128(_mm_and_si128(ge, ok), one), _mm_andnot_si128(ok, three));
    };
    for (; p + 16 <= S_; p += 16) {
      const __m128i lo = _mm_packs_epi32(lane(v + p), lane(v + p + 4));
      const __m128i hi = _mm_packs_epi32(lane(v + p + 8), lane(v + p + 12));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(f + p), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; p < S_; ++p) {
      const float a = v[p];
      // NaN counts as missing.
      f[p] = !(a < 1.0e30f) ? Missing : (a >= iso ? Above : Below);
    }
    RowTrim* tr = trim_.data + (k & 3) * static_cast<std::size_t>(C_);
    for (int j = 0; j < C_; ++j) tr[j] = row_trim(f + static_cast<std::size_t>(R_) * j);
  }

  // The stretch of a row where its flags change, eight flags at a time.
  RowTrim row_trim(const uint8_t* r) const {
    const int n = R_;
    const uint64_t first = ONES * r[0], last = ONES * r[n - 1];
    int lo = 0;
    for (; lo + 8 <= n; lo += 8) {
      const uint64_t d = load8(r + lo) ^ first;
      if (d) {
        lo += __builtin_ctzll(d) / 8;
        break;
      }
    }
    if (lo + 8 > n)
      while (lo < n && r[lo] == r[0]) ++lo;
    if (lo >= n) return {n, -1};
    int hi = n - 1;
    for (; hi - 7 >= 0; hi -= 8) {
      const uint64_t d = load8(r + hi - 7) ^ last;
      if (d) {
        hi -= __builtin_clzll(d) / 8;
        return {lo, hi};
      }
    }
    while (r[hi] == r[n - 1]) --hi;
    return {lo, hi};
  }

  // Code of cube (i, j, k) with CODE_MISSING when a corner is missing; -1
  // when there is no such cube.
  int code_at(int i, int j, int k) const {
    if (i < 0 || j < 0 || k < 0 || i + 1 >= R_ || j + 1 >= C_ || k + 1 >= L_) return -1;
    const uint8_t* f0 = level_flags(k) + i + static_cast<std::size_t>(R_) * j;
    const uint8_t* f1 = level_flags(k + 1) + i + static_cast<std::size_t>(R_) * j;
    const int c[8] = {f0[0], f0[R_], f0[1], f0[R_ + 1], f1[0], f1[R_], f1[1], f1[R_ + 1]};
    int code = 0, miss = 0;
    for (int b = 0; b < 8; ++b) {
      code |= (c[b] & 1) << b;
      miss |= c[b] & 2;
    }
    return code | (miss ? CODE_MISSING : 0);
  }

  bool neighbour_qualifies(int i, int j, int k, int dir) const {
    static constexpr int D[6][3] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0},
                                    {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    int c = code_at(i + D[dir][0], j + D[dir][1], k + D[dir][2]);
    return c >= 0 && c <= 255 && tb_->qualifies[c];
  }

  // The row used for a complete cube of code c.
  int row_of(int c, int i, int j, int k) const {
    switch (tb_->kind[c]) {
      case 1: {
        int d = single_ambiguous_face(c);
        if (d >= 0 && neighbour_qualifies(i, j, k, d)) return tb_->t->sp_cases[c];
        return c;
      }
      case 2: {
        const int* e9 = tb_->t->case_E9[tb_->e9_row[c]];
        for (int q = 0; q < 3; ++q)
          if (neighbour_qualifies(i, j, k, e9[q])) return tb_->t->sp_cases[c] + e9[q + 3];
        return c;
      }
      default:
        return c;
    }
  }

  void layer(int k) {
    const uint8_t* F0 = level_flags(k);
    const uint8_t* F1 = level_flags(k + 1);
    const int par = k & 1;
    // Offsets of each edge's vertex number from the cube's point, in the
    // five tables: row-axis edges of levels of parity 0 and 1, column-axis
    // edges likewise, level-axis edges of the layer.
    const std::ptrdiff_t S = static_cast<std::ptrdiff_t>(S_), R = R_;
    const std::ptrdiff_t rowE0 = (par ? 1 : 0) * S, rowE1 = (par ? 0 : 1) * S;
    const std::ptrdiff_t colE0 = (2 + (par ? 1 : 0)) * S, colE1 = (2 + (par ? 0 : 1)) * S;
    const std::ptrdiff_t levE = 4 * S;
    const std::ptrdiff_t eoff[13] = {0,
                                     colE0,         rowE0,      levE,
                                     rowE0 + R,     levE + R,   colE0 + 1,
                                     levE + 1,      levE + R + 1,
                                     colE1,         rowE1,      rowE1 + R,
                                     colE1 + 1};
    // Offsets of the corners in the grid, and their (column, row, level).
    const std::ptrdiff_t RC = S;
    const std::ptrdiff_t coff[8] = {0, R, 1, R + 1, RC, RC + R, RC + 1, RC + R + 1};
    const RowTrim* T0 = level_trim(k);
    const RowTrim* T1 = level_trim(k + 1);
    const int ncube = R_ - 1;
    for (int j = 0; j + 1 < C_; ++j) {
      const uint8_t* a = F0 + static_cast<std::size_t>(R_) * j;
      const uint8_t* b = a + R_;
      const uint8_t* c = F1 + static_cast<std::size_t>(R_) * j;
      const uint8_t* d = c + R_;
      // Cubes before every row's first change (or after every row's last)
      // are uniform when the four rows agree there.
      int start = 0, end = ncube;
      if (a[0] == b[0] && a[0] == c[0] && a[0] == d[0]) {
        int lo = std::min(std::min(T0[j].lo, T0[j + 1].lo), std::min(T1[j].lo, T1[j + 1].lo));
        start = lo - 1 > 0 ? lo - 1 : 0;
      }
      if (a[ncube] == b[ncube] && a[ncube] == c[ncube] && a[ncube] == d[ncube]) {
        int hi = std::max(std::max(T0[j].hi, T0[j + 1].hi), std::max(T1[j].hi, T1[j + 1].hi));
        end = hi + 1 < ncube ? hi + 1 : ncube;
      }
      if (start >= end) continue;
      const int lowmask = (j > 0 ? LOW_COL_FACE : 0) | (k > 0 ? LOW_LEVEL_FACE : 0);
      // Eight cubes at a time: byte q of each word is cube i + q.
      for (int i0 = start; i0 < end; i0 += 8) {
        const uint64_t A = load8(a + i0), A1 = load8(a + i0 + 1), B = load8(b + i0),
                       B1 = load8(b + i0 + 1), Cw = load8(c + i0), C1 = load8(c + i0 + 1),
                       D = load8(d + i0), D1 = load8(d + i0 + 1);
        const uint64_t code8 = (A & ONES) | ((B & ONES) << 1) | ((A1 & ONES) << 2) |
                               ((B1 & ONES) << 3) | ((Cw & ONES) << 4) | ((D & ONES) << 5) |
                               ((C1 & ONES) << 6) | ((D1 & ONES) << 7);
        const uint64_t miss8 = (A | A1 | B | B1 | Cw | C1 | D | D1) & (ONES << 1);
        if (miss8 == 0 && (code8 == 0 || code8 == ~0ull)) continue;
        const int qend = end - i0 < 8 ? end - i0 : 8;
        for (int n8 = 0; n8 < qend; ++n8) {
          const int code = static_cast<int>((code8 >> (8 * n8)) & 0xFF) |
                           (((miss8 >> (8 * n8)) & 2) ? CODE_MISSING : 0);
          if (code == 0 || code == 255) continue;
          if (!cube(code, i0 + n8, j, k, lowmask, eoff, coff)) return;
        }
      }
    }
  }

  // After the first layers, room for the polygons to come at the rate so
  // far, within what the vertex limit allows, so that the lists seldom need
  // to be copied as they grow. A failed reservation is no failure.
  void reserve_ahead(int done) {
    if (!active_ || nverts_ == 0 || pverts_.size == 0) return;
    const double per_layer = double(pverts_.size) / done;
    const double by_grid = per_layer * (L_ - 1);
    const double by_limit = double(pverts_.size) / nverts_ * limit_;
    const double want = 1.1 * (by_grid < by_limit ? by_grid : by_limit);
    if (want <= double(pverts_.cap) || want > 1.0e9) return;
    const std::size_t n = static_cast<std::size_t>(want);
    if (pverts_.reserve(n)) pstart_.reserve(n / 6 + 16);
    pverts_.failed = pstart_.failed = false;
  }

  // One cube whose code is neither 0 nor 255: classification, vertices,
  // polygons. False when scratch memory ran out.
  bool cube(int code, int i, int j, int k, int lowmask, const std::ptrdiff_t* eoff,
            const std::ptrdiff_t* coff) {
    if (code & CODE_MISSING) {
      if (active_) missing_cube(code & 0xFF, i, j, k, lowmask, eoff, coff);
      return true;
    }
    const int r = tb_->kind[code] ? row_of(code, i, j, k) : code;
    const int* row = &tb_->t->pol_edges[r][0];
    P_ += row[ROW_NPOLY];
    if (!active_) return true;
    if (nverts_ + 12 > limit_) {
      active_ = false;
      return true;
    }
    const std::size_t p = i + static_cast<std::size_t>(R_) * j;
    int* ids = ids_.data + p;
    const std::size_t gp = p + S_ * k;
    int owned = row[ROW_EDGEMASK] & ~(lowmask | (i > 0 ? LOW_ROW_FACE : 0));
    while (owned) {
      int e = __builtin_ctz(static_cast<unsigned>(owned));
      owned &= owned - 1;
      ids[eoff[e]] = vertex(e, i, j, k, gp, coff);
    }
    // Polygons.
    const int np = row[ROW_NPOLY];
    const int sizes = row[ROW_SIZES];
    int total = 0;
    for (int q = 0; q < np; ++q) total += (sizes >> (4 * q)) & 15;
    if (!pverts_.grow_for(2 * static_cast<std::size_t>(total)) || !pstart_.grow_for(np + 1))
      return false;
    const int base = static_cast<int>(pverts_.size / 2);
    int* out = pverts_.data + 2 * static_cast<std::size_t>(base);
    const int* edges = row + ROW_EDGES;
    for (int q = 0; q < total; ++q) out[2 * q] = ids[eoff[edges[q]]];
    link_sides(tb_->sides[r], total, base, i, j, k, p);
    for (int q = 0; q < np; ++q) {
      const int n = (sizes >> (4 * q)) & 15;
      add_polygon_normals(g_, C_, R_, L_, pverts_.data + pverts_.size, n, x_, y_, z_, nx_, ny_,
                          nz_);
      pstart_[npolys_++] = static_cast<int>(pverts_.size / 2);
      pverts_.size += 2 * n;
    }
    pstart_.size = npolys_;
    return true;
  }

  // Pairs the sides of a cube's new polygons with the sides that earlier
  // cubes left on the cube's low faces, and leaves its own high-face sides
  // for the cubes after it.
  void link_sides(const RowSides& rs, int total, int base, int i, int j, int k, std::size_t p) {
    int* twin = pverts_.data + 2 * static_cast<std::size_t>(base) + 1;
    const int* v = pverts_.data + 2 * static_cast<std::size_t>(base);
    const long long me = i + static_cast<long long>(R_ - 1) * (j + static_cast<long long>(C_ - 1) * k);
    const int stamp = static_cast<int>(me);
    for (int s = 0; s < total; ++s) {
      const int d = rs.dir[s];
      twin[2 * s] = -1;
      if (d == SIDE_INSIDE) {
        twin[2 * s] = base + rs.first[rs.partner[s]];
        continue;
      }
      FaceRec* f = d == DIR_ROW_DOWN ? frow_.data : d == DIR_COL_DOWN ? fcol_.data + i
                   : d == DIR_LEVEL_DOWN ? flev_.data + p : nullptr;
      if (!f || f->stamp != stamp) continue;
      const int a = v[2 * s], b = v[2 * rs.next[s]];
      for (int q = 0; q < f->nseg; ++q)
        if ((f->a[q] == a && f->b[q] == b) || (f->a[q] == b && f->b[q] == a)) {
          twin[2 * s] = f->poly[q];
          pverts_.data[2 * static_cast<std::size_t>(f->side[q]) + 1] = base + rs.first[s];
        }
    }
    for (int s = 0; s < total; ++s) {
      const int d = rs.dir[s];
      FaceRec* f;
      long long target;
      if (d == DIR_ROW_UP) {
        f = frow_.data, target = me + 1;
      } else if (d == DIR_COL_UP) {
        f = fcol_.data + i, target = me + (R_ - 1);
      } else if (d == DIR_LEVEL_UP) {
        f = flev_.data + p, target = me + static_cast<long long>(R_ - 1) * (C_ - 1);
      } else {
        continue;
      }
      if (f->stamp != static_cast<int>(target)) {
        f->stamp = static_cast<int>(target);
        f->nseg = 0;
      }
      if (f->nseg < 2) {
        const int q = f->nseg++;
        f->a[q] = v[2 * s];
        f->b[q] = v[2 * rs.next[s]];
        f->side[q] = base + s;
        f->poly[q] = base + rs.first[s];
      }
    }
  }

  // A cube with a missing corner: the vertices of the cut edges it owns whose
  // two ends are present, for its complete neighbours.
  void missing_cube(int code9, int i, int j, int k, int lowmask, const std::ptrdiff_t* eoff,
                    const std::ptrdiff_t* coff) {
    if (code9 == 255) return;
    if (nverts_ + 12 > limit_) {
      active_ = false;
      return;
    }
    const int* row = &tb_->t->pol_edges[code9][0];
    const std::size_t p = i + static_cast<std::size_t>(R_) * j;
    const std::size_t gp = p + S_ * k;
    int owned = row[ROW_EDGEMASK] & ~(lowmask | (i > 0 ? LOW_ROW_FACE : 0));
    while (owned) {
      int e = __builtin_ctz(static_cast<unsigned>(owned));
      owned &= owned - 1;
      const float va = g_[gp + coff[march_edge_corner(e, 0)]];
      const float vb = g_[gp + coff[march_edge_corner(e, 1)]];
      if (is_missing(va) || is_missing(vb)) continue;
      ids_.data[p + eoff[e]] = vertex(e, i, j, k, gp, coff);
    }
  }

  int vertex(int e, int i, int j, int k, std::size_t gp, const std::ptrdiff_t* coff) {
    const int ca = march_edge_corner(e, 0), cb = march_edge_corner(e, 1);
    const float va = g_[gp + coff[ca]], vb = g_[gp + coff[cb]];
    const float t = (iso_ - va) / (vb - va);
    float px = static_cast<float>(j + (ca & 1));
    float py = static_cast<float>(i + ((ca >> 1) & 1));
    float pz = static_cast<float>(k + ((ca >> 2) & 1));
    switch (ca ^ cb) {
      case 1: px += t; break;
      case 2: py += t; break;
      default: pz += t; break;
    }
    x_[nverts_] = px;
    y_[nverts_] = py;
    z_[nverts_] = pz;
    nx_[nverts_] = ny_[nverts_] = nz_[nverts_] = 0.0f;
    return nverts_++;
  }

  const float* g_;
  const int C_, R_, L_;
  const float iso_;
  const std::size_t S_;
  const Tables* tb_ = nullptr;
  Scratch<uint8_t> flags_;
  Scratch<int> ids_;
  Scratch<RowTrim> trim_;
  Scratch<int> pverts_;  // per polygon side: its first vertex, the polygon across it
  Scratch<int> pstart_;
  Scratch<FaceRec> frow_, fcol_, flev_;
  float *x_ = nullptr, *y_ = nullptr, *z_ = nullptr;
  float *nx_ = nullptr, *ny_ = nullptr, *nz_ = nullptr;
  int limit_ = 0;
  int nverts_ = 0;
  int npolys_ = 0;
  long long P_ = 0;
  bool active_ = true;
};

// Grid gradient at a grid point, one axis: forward difference, backward at
// the last index, one step back when the upper value is missing. A
// difference that still meets a missing value (or leaves the grid) is 0.
float gradient_axis(const float* g, std::size_t base, std::ptrdiff_t stride, int idx, int n) {
  if (idx < 0) idx = 0;
  if (idx > n - 1) idx = n - 1;
  int lo = idx, hi = idx + 1;
  if (idx == n - 1) {
    lo = idx - 1;
    hi = idx;
  }
  if (is_missing(g[base + hi * stride])) {
    --lo;
    --hi;
  }
  if (lo < 0) return 0.0f;
  float a = g[base + lo * stride], b = g[base + hi * stride];
  if (is_missing(a) || is_missing(b)) return 0.0f;
  return b - a;
}

// Adds the normals of one polygon (n vertices, vertex q at v[2 q]) to its
// vertices: a fan from the first vertex; each triangle's normal divided by
// its squared length, or for a degenerate triangle the grid gradient at one
// of its grid points, divided by its squared length.
void add_polygon_normals(const float* g, int C, int R, int L, const int* v, int n,
                         const float* x, const float* y, const float* z, float* nx, float* ny,
                         float* nz) {
  const std::ptrdiff_t sr = 1, sc = R, sl = static_cast<std::ptrdiff_t>(R) * C;
  const int q0 = v[0];
  for (int m = 2; m < n; ++m) {
    const int a = v[2 * (m - 1)], b = v[2 * m];
    const float ux = x[a] - x[q0], uy = y[a] - y[q0], uz = z[a] - z[q0];
    const float vx = x[b] - x[q0], vy = y[b] - y[q0], vz = z[b] - z[q0];
    float cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
    const float len2 = cx * cx + cy * cy + cz * cz;
    if (len2 > 0.0001f) {
      cx /= len2;
      cy /= len2;
      cz /= len2;
    } else {
      // The point's coordinate along each axis: q0's when a or b shares it,
      // else a's.
      auto pick = [&](const float* w) {
        float s = (w[a] == w[q0] || w[b] == w[q0]) ? w[q0] : w[a];
        return static_cast<int>(s);
      };
      const int col = pick(x), row = pick(y), lev = pick(z);
      const int ci = col < 0 ? 0 : col > C - 1 ? C - 1 : col;
      const int ri = row < 0 ? 0 : row > R - 1 ? R - 1 : row;
      const int li = lev < 0 ? 0 : lev > L - 1 ? L - 1 : lev;
      const std::size_t base_c = ri + static_cast<std::size_t>(R) * C * li;
      const std::size_t base_r = static_cast<std::size_t>(R) * (ci + static_cast<std::size_t>(C) * li);
      const std::size_t base_l = ri + static_cast<std::size_t>(R) * ci;
      cx = gradient_axis(g, base_c, sc, ci, C);
      cy = gradient_axis(g, base_r, sr, ri, R);
      cz = gradient_axis(g, base_l, sl, li, L);
      const float g2 = cx * cx + cy * cy + cz * cz;
      if (g2 > 0.0f) {
        cx /= g2;
        cy /= g2;
        cz /= g2;
      }
    }
    for (int w : {q0, a, b}) {
      nx[w] += cx;
      ny[w] += cy;
      nz[w] += cz;
    }
  }
}

// The strips, by the chaining rule of the surface format: the neighbour across a
// side is the free polygon that has the same two vertices as a side; the
// extractor paired every side with the polygon across it already. Polygons
// are named here by the index of their first side, so that a neighbour's
// vertices are one step away, and can be fetched ahead while the current
// polygon is written.
class Striper {
 public:
  Striper(const MarchScratch& sc, int npolys, const int* pstart, const int* pverts)
      : P_(npolys), refs_(pstart[npolys]), pstart_(pstart), pverts_(pverts), info_(&sc),
        out_(&sc) {}

  // Chains the strips until every polygon is in one, or the list has at
  // least stop entries.
  bool run(std::size_t stop) {
    const MarchTables& t = march_tables();
    const std::size_t refs = static_cast<std::size_t>(refs_);
    // Each polygon adds its vertices, and at most two entries that join it.
    if (!info_.reserve(refs + 1) || !out_.reserve(refs + 2 * static_cast<std::size_t>(P_) + 1))
      return false;
    for (int p = 0; p < P_; ++p) info_[pstart_[p]] = static_cast<uint8_t>(pstart_[p + 1] - pstart_[p]);

    int search = 0;
    while (out_.size < stop) {
      while (search < refs_ && (info_[search] & TAKEN)) search += info_[search] & SIZE;
      if (search >= refs_) break;
      int p = search;
      info_[p] |= TAKEN;
      const int n = info_[p] & SIZE;
      const int* pv = verts(p);
      int nb = -1, pos = 0;
      for (pos = 0; pos < n; ++pos) {
        nb = free_twin(p, pos);
        if (nb >= 0) break;
      }
      if (nb < 0) {
        const int* order = t.NTAB + t.STAB[n - 3];
        join(pv[2 * order[0]]);
        for (int q = 0; q < n; ++q) push(pv[2 * order[q]]);
        continue;
      }
      // Run that ends with the shared edge's vertices pos, pos + 1.
      const int* order = t.ITAB + t.STAB[n - 3] + (pos + 1 < n ? pos + 1 : 0) * n;
      join(pv[2 * order[n - 1]]);
      for (int q = n - 1; q >= 0; --q) push(pv[2 * order[q]]);
      int cur = nb;
      for (;;) {
        info_[cur] |= TAKEN;
        const int m = info_[cur] & SIZE;
        const int* cv = verts(cur);
        for (int q = 0; q < m; ++q) {
          const int tw = cv[2 * q + 1];
          if (tw >= 0) {
            __builtin_prefetch(pverts_ + 2 * static_cast<std::size_t>(tw));
            __builtin_prefetch(info_.data + tw);
          }
        }
        const int f = out_[out_.size - 2], g = out_[out_.size - 1];
        int pf = 0, pg = 0;
        for (int q = 0; q < m; ++q) {
          if (cv[2 * q] == f) pf = q;
          if (cv[2 * q] == g) pg = q;
        }
        const int* ord = (pg == (pf + 1 < m ? pf + 1 : 0) ? t.NTAB : t.ITAB) + t.STAB[m - 3] + pf * m;
        for (int q = 2; q < m; ++q) push(cv[2 * ord[q]]);
        const int a = out_[out_.size - 2], b = out_[out_.size - 1];
        int next = free_across(cur, a, b);
        if (next < 0 && out_.size >= 3) {
          const int h = out_[out_.size - 3];
          next = free_across(cur, h, b);
          if (next >= 0) push(h);
        }
        if (next < 0 || out_.size >= stop) break;
        cur = next;
      }
    }
    return true;
  }

  std::size_t length() const { return out_.size; }
  const int* list() const { return out_.data; }

 private:
  static constexpr uint8_t TAKEN = 0x80, SIZE = 0x7F;

  // Vertex q of polygon p is verts(p)[2 q], the polygon across its side q
  // verts(p)[2 q + 1].
  const int* verts(int p) const { return pverts_ + 2 * static_cast<std::size_t>(p); }

  int free_twin(int p, int pos) const {
    const int t = verts(p)[2 * pos + 1];
    return t >= 0 && !(info_[t] & TAKEN) ? t : -1;
  }

  // The free polygon across the side (a, b) of polygon p, or -1.
  int free_across(int p, int a, int b) const {
    const int n = info_[p] & SIZE;
    const int* v = verts(p);
    for (int q = 0; q < n; ++q) {
      const int u = v[2 * q], w = v[2 * (q + 1 < n ? q + 1 : 0)];
      if ((u == a && w == b) || (u == b && w == a)) return free_twin(p, q);
    }
    return -1;
  }

  void join(int first) {
    if (out_.size == 0) return;
    int last = out_[out_.size - 1];
    push(last);
    push(first);
  }
  void push(int v) { out_[out_.size++] = v; }

  const int P_;
  const int refs_;
  const int* pstart_;
  const int* pverts_;
  Scratch<uint8_t> info_;
  Scratch<int> out_;
};

// Large blocks are laid on huge pages where the system offers them: a fresh
// block of tens of megabytes then costs a few page faults instead of
// thousands each time the surface is extracted.
constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;
void* plain_alloc(void*, std::size_t n) {
  if (n >= 2 * HUGE_PAGE) {
    const std::size_t m = (n + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    void* p = std::aligned_alloc(HUGE_PAGE, m);
    if (p) madvise(p, m, MADV_HUGEPAGE);
    return p;
  }
  return std::malloc(n ? n : 1);
}
void plain_release(void*, void* p, std::size_t) { std::free(p); }

}  // namespace

MarchScratch march_plain_scratch() { return {plain_alloc, plain_release, nullptr}; }

int march_grid(const MarchScratch& scratch, const float* grid, int columns, int rows,
               int levels, int lowlev, float isolevel, float xfactor, float yfactor,
               float zfactor, int vertex_limit, float* x, float* y, float* z, float* nx,
               float* ny, float* nz, int index_limit, int* index, MarchCounts* counts) {
  return march_grid_upto(scratch, grid, columns, rows, levels, lowlev, isolevel, xfactor,
                         yfactor, zfactor, vertex_limit, x, y, z, nx, ny, nz, index_limit, index,
                         counts, SIZE_MAX);
}

int march_grid_upto(const MarchScratch& scratch, const float* grid, int columns, int rows,
                    int levels, int lowlev, float isolevel, float xfactor, float yfactor,
                    float zfactor, int vertex_limit, float* x, float* y, float* z, float* nx,
                    float* ny, float* nz, int index_limit, int* index, MarchCounts* counts,
                    std::size_t strip_stop) {
  *counts = MarchCounts{0, 0, 0, 0};
  if (columns <= 1 || rows <= 1 || levels <= 1) return 1;
  if (std::fabs(xfactor) < 0.00001f || std::fabs(yfactor) < 0.00001f ||
      std::fabs(zfactor) < 0.00001f)
    return 1;
  if (vertex_limit < 0) vertex_limit = 0;
  if (index_limit < 0) index_limit = 0;

  Extractor ex(scratch, grid, columns, rows, levels, isolevel);
  if (!ex.run(vertex_limit, x, y, z, nx, ny, nz)) return 0;
  const long long P = ex.polycount();
  const int V = ex.numverts();
  if (P == 0 || V <= 0) return 1;

  for (int v = 0; v < V; ++v) {
    if (xfactor != 1.0f) nx[v] /= xfactor;
    if (yfactor != 1.0f) ny[v] /= yfactor;
    if (zfactor != 1.0f) nz[v] /= zfactor;
    const float len = std::sqrt(nx[v] * nx[v] + ny[v] * ny[v] + nz[v] * nz[v]);
    if (len > 0.00001f) {
      nx[v] /= len;
      ny[v] /= len;
      nz[v] /= len;
    }
    if (xfactor != 1.0f) x[v] *= xfactor;
    if (yfactor != 1.0f) y[v] *= yfactor;
    z[v] += static_cast<float>(lowlev);
    if (zfactor != 1.0f) z[v] *= zfactor;
  }

  Striper st(scratch, ex.npolys(), ex.poly_start(), ex.poly_verts());
  if (!st.run(strip_stop)) return 0;
  const std::size_t len = st.length();
  const std::size_t copy = len < static_cast<std::size_t>(index_limit) ? len : index_limit;
  if (copy) std::memcpy(index, st.list(), copy * sizeof(int));

  counts->numverts = V;
  counts->numindex = len > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(len);
  counts->numpolys = P > INT32_MAX ? INT32_MAX : static_cast<int>(P);
  counts->fourth = 0;
  return 1;
}

}  // namespace talvor::engine
