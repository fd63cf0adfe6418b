// Generation of the extractor's case tables from the geometry of the cube.
//
// The rule is in march_tables.h. In outline, for one code and one choice per
// face of which flag to cut off on an ambiguous face:
//
//   1. Segments: on every face, join its cut edges in pairs.
//   2. Loops: every cut edge lies on two faces, so it has two partners; the
//      segments close into loops, each loop one polygon. A loop is started
//      at its smallest edge that keeps the first triangle facing the flag-1
//      side, and the loops are ordered by that edge.
//   3. Orientation: each loop runs so that its normal (summed over the whole
//      loop) has a positive component along every cut edge, taken from the
//      edge's 0 corner toward its 1 corner.
//
// Classes come from the 24 rotations of the cube: a code's class id is the
// representative its rotations reach; codes with more than four flag-1
// corners are classed by their complement and carry the complement's id.
#include "engine/march_tables.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace talvor::engine {
namespace {

constexpr int EDGE_CORNERS[13][2] = {
    {0, 0}, {0, 1}, {0, 2}, {0, 4}, {1, 3}, {1, 5}, {2, 3},
    {2, 6}, {3, 7}, {4, 5}, {4, 6}, {5, 7}, {6, 7}};

// Corners of each face in order around it, by direction.
constexpr int FACE_CORNERS[6][4] = {
    {4, 5, 7, 6},  // level + 1
    {0, 1, 3, 2},  // level - 1
    {2, 3, 7, 6},  // row + 1
    {0, 1, 5, 4},  // row - 1
    {1, 3, 7, 5},  // column + 1
    {0, 2, 6, 4},  // column - 1
};

// Class-233 codes and, for each, the neighbours to try and the offset of the
// alternative that joins the polygons at that face. Code 182's third
// direction is the cube below: its ambiguous faces are below, row + 1 and
// column - 1 (the face above has three flag-1 corners).
constexpr int E9_ROWS[8][7] = {
    {107, 5, 2, 0, 16, 8, 0},
    {109, 4, 3, 0, 8, 0, 16},
    {121, 4, 2, 1, 16, 8, 0},
    {151, 4, 2, 0, 8, 16, 0},
    {158, 5, 3, 0, 8, 16, 0},
    {182, 5, 2, 1, 8, 16, 0},
    {214, 4, 3, 1, 8, 16, 0},
    {233, 5, 3, 1, 16, 8, 0},
};

// Reference rows, written out as the rest of the system knows them; the
// generator must reproduce them.
struct PinnedRow {
  int row;
  int npoly;
  int sizes[4];
  int edges[12];
};
constexpr PinnedRow PINNED[] = {
    {1, 1, {3}, {1, 3, 2}},
    {6, 2, {3, 3}, {1, 4, 5, 2, 7, 6}},
    {111, 2, {3, 3}, {9, 3, 10, 11, 12, 8}},
    {280, 1, {6}, {9, 3, 10, 12, 8, 11}},
    {107, 3, {3, 3, 3}, {12, 8, 11, 10, 9, 3, 7, 2, 6}},
    {292, 2, {6, 3}, {12, 8, 11, 9, 3, 10, 7, 2, 6}},
    {300, 2, {6, 3}, {8, 11, 12, 7, 2, 6, 9, 3, 10}},
    {308, 2, {6, 3}, {2, 6, 7, 10, 9, 3, 12, 8, 11}},
};

struct Vec3 {
  int x, y, z;
};

Vec3 corner_pos(int b) { return {b & 1, (b >> 1) & 1, (b >> 2) & 1}; }
Vec3 sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
int dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Twice the midpoint of edge e: integer coordinates.
Vec3 mid2(int e) {
  Vec3 a = corner_pos(EDGE_CORNERS[e][0]), b = corner_pos(EDGE_CORNERS[e][1]);
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}

int edge_between(int a, int b) {
  for (int e = 1; e <= 12; ++e)
    if ((EDGE_CORNERS[e][0] == a && EDGE_CORNERS[e][1] == b) ||
        (EDGE_CORNERS[e][0] == b && EDGE_CORNERS[e][1] == a))
      return e;
  return 0;
}

// From the flag-0 corner of edge e toward its flag-1 corner.
Vec3 rising(int code, int e) {
  int a = EDGE_CORNERS[e][0], b = EDGE_CORNERS[e][1];
  if ((code >> a) & 1) std::swap(a, b);
  return sub(corner_pos(b), corner_pos(a));
}

using Loop = std::vector<int>;

bool first_triangle_rises(int code, const Loop& l) {
  Vec3 n = cross(sub(mid2(l[1]), mid2(l[0])), sub(mid2(l[2]), mid2(l[0])));
  for (int q = 0; q < 3; ++q)
    if (dot(n, rising(code, l[q])) <= 0) return false;
  return true;
}

// Polygons of code under a choice, per face, of the flag cut off on an
// ambiguous face.
std::vector<Loop> make_loops(int code, const int sep[6]) {
  std::array<std::array<int, 2>, 13> partner{};
  std::array<int, 13> npartner{};
  auto link = [&](int a, int b) {
    partner[a][npartner[a]++] = b;
    partner[b][npartner[b]++] = a;
  };
  for (int d = 0; d < 6; ++d) {
    int f[4], fe[4];
    for (int q = 0; q < 4; ++q) {
      f[q] = (code >> FACE_CORNERS[d][q]) & 1;
      fe[q] = edge_between(FACE_CORNERS[d][q], FACE_CORNERS[d][(q + 1) % 4]);
    }
    int cut[4], ncut = 0;
    for (int q = 0; q < 4; ++q)
      if (f[q] != f[(q + 1) % 4]) cut[ncut++] = q;
    if (ncut == 2) {
      link(fe[cut[0]], fe[cut[1]]);
    } else if (ncut == 4) {
      if (f[0] == sep[d]) {  // corners 0 and 2 of the face cut off
        link(fe[3], fe[0]);
        link(fe[1], fe[2]);
      } else {
        link(fe[0], fe[1]);
        link(fe[2], fe[3]);
      }
    }
  }
  std::vector<Loop> loops;
  std::array<bool, 13> used{};
  for (int e = 1; e <= 12; ++e) {
    if (used[e] || npartner[e] == 0) continue;
    Loop l;
    int prev = 0, cur = e;
    while (!used[cur]) {
      used[cur] = true;
      l.push_back(cur);
      int next = partner[cur][0] != prev ? partner[cur][0] : partner[cur][1];
      // A loop of two would make partner[cur][0] == partner[cur][1]; a
      // cube's loops always have at least three edges.
      prev = cur;
      cur = next;
    }
    // Orientation over the whole loop (Newell normal).
    Vec3 n{0, 0, 0};
    for (size_t q = 0; q < l.size(); ++q) {
      Vec3 c = cross(mid2(l[q]), mid2(l[(q + 1) % l.size()]));
      n = {n.x + c.x, n.y + c.y, n.z + c.z};
    }
    int s = 0;
    for (int v : l) s += dot(n, rising(code, v));
    if (s < 0) std::reverse(l.begin() + 1, l.end());
    loops.push_back(l);
  }
  return loops;
}

// Start each loop at its smallest edge that keeps the first triangle facing
// the flag-1 corners; order the loops by that edge.
void canonical(int code, std::vector<Loop>& loops) {
  for (Loop& l : loops) {
    Loop best;
    for (size_t s = 0; s < l.size(); ++s) {
      Loop r(l.begin() + s, l.end());
      r.insert(r.end(), l.begin(), l.begin() + s);
      if (!first_triangle_rises(code, r)) continue;
      if (best.empty() || r[0] < best[0]) best = r;
    }
    if (!best.empty()) l = best;
  }
  std::sort(loops.begin(), loops.end(),
            [](const Loop& a, const Loop& b) { return a[0] < b[0]; });
}

// A loop of seven edges split into one of the base row's polygons (found as
// a run of the loop) and the rest.
std::vector<Loop> split_long(const std::vector<Loop>& loops,
                             const std::vector<Loop>& base) {
  std::vector<Loop> out;
  for (const Loop& l : loops) {
    if (l.size() <= 6) {
      out.push_back(l);
      continue;
    }
    const int n = static_cast<int>(l.size());
    bool done = false;
    for (const Loop& p : base) {
      const int m = static_cast<int>(p.size());
      for (int s = 0; s < n && !done; ++s) {
        // Does p appear (some rotation of it) as l[s], l[s+1], ...?
        for (int r = 0; r < m && !done; ++r) {
          bool run = true;
          for (int q = 0; q < m && run; ++q)
            run = l[(s + q) % n] == p[(r + q) % m];
          if (!run || n - m + 2 > 6) continue;
          Loop a, b;
          for (int q = 0; q < m; ++q) a.push_back(l[(s + q) % n]);
          for (int q = m - 1; q <= n; ++q) b.push_back(l[(s + q) % n]);
          out.push_back(a);
          out.push_back(b);
          done = true;
        }
      }
      if (done) break;
    }
    if (!done) out.push_back(Loop(l.begin(), l.begin() + 6));  // never reached
  }
  return out;
}

void store_row(int* row, int cls, const std::vector<Loop>& loops) {
  for (int q = 0; q < 16; ++q) row[q] = 0;
  row[ROW_CLASS] = cls;
  row[ROW_NPOLY] = static_cast<int>(loops.size());
  int k = ROW_EDGES;
  for (size_t p = 0; p < loops.size(); ++p) {
    row[ROW_SIZES] |= static_cast<int>(loops[p].size()) << (4 * p);
    for (int e : loops[p]) {
      row[k++] = e;
      row[ROW_EDGEMASK] |= 1 << e;
    }
  }
}

std::vector<Loop> row_loops(const int* row) {
  std::vector<Loop> out;
  int k = ROW_EDGES;
  for (int p = 0; p < row[ROW_NPOLY]; ++p) {
    int n = (row[ROW_SIZES] >> (4 * p)) & 15;
    out.emplace_back(row + k, row + k + n);
    k += n;
  }
  return out;
}

bool same_cycle(const Loop& a, const Loop& b) {
  if (a.size() != b.size()) return false;
  const size_t n = a.size();
  for (size_t s = 0; s < n; ++s) {
    bool eq = true;
    for (size_t q = 0; q < n && eq; ++q) eq = a[(s + q) % n] == b[q];
    if (eq) return true;
  }
  return false;
}

bool same_polygons(const std::vector<Loop>& a, const std::vector<Loop>& b) {
  if (a.size() != b.size()) return false;
  std::vector<bool> hit(b.size());
  for (const Loop& l : a) {
    bool found = false;
    for (size_t q = 0; q < b.size() && !found; ++q)
      if (!hit[q] && same_cycle(l, b[q])) hit[q] = found = true;
    if (!found) return false;
  }
  return true;
}

// The 24 rotations of the cube as corner permutations.
std::vector<std::array<int, 8>> rotations() {
  auto apply = [](const std::array<int, 8>& p, int kind) {
    std::array<int, 8> r{};
    for (int b = 0; b < 8; ++b) {
      Vec3 v = corner_pos(p[b]);
      Vec3 w = kind == 0 ? Vec3{1 - v.y, v.x, v.z} : Vec3{v.x, 1 - v.z, v.y};
      r[b] = w.x | (w.y << 1) | (w.z << 2);
    }
    return r;
  };
  std::vector<std::array<int, 8>> all{{0, 1, 2, 3, 4, 5, 6, 7}};
  for (size_t q = 0; q < all.size(); ++q)
    for (int kind = 0; kind < 2; ++kind) {
      auto r = apply(all[q], kind);
      if (std::find(all.begin(), all.end(), r) == all.end()) all.push_back(r);
    }
  return all;
}

int permute(int code, const std::array<int, 8>& p) {
  int r = 0;
  for (int b = 0; b < 8; ++b)
    if ((code >> b) & 1) r |= 1 << p[b];
  return r;
}

int classify(int code, const std::vector<std::array<int, 8>>& rots) {
  static constexpr int REPS[] = {1, 3, 6, 7, 22, 24, 25, 15, 23,
                                 27, 29, 30, 60, 105};
  static constexpr int COMPLEMENT_ID[][2] = {{1, 254},  {3, 252},  {6, 249},
                                             {7, 248},  {22, 233}, {24, 231},
                                             {25, 230}};
  if (code == 0 || code == 255) return 0;
  const int ones = __builtin_popcount(static_cast<unsigned>(code));
  const int c = ones > 4 ? (~code & 255) : code;
  for (int rep : REPS)
    for (const auto& p : rots)
      if (permute(rep, p) == c) {
        if (ones <= 4) return rep;
        for (const auto& m : COMPLEMENT_ID)
          if (m[0] == rep) return m[1];
      }
  return -1;  // never: the rotations reach every code (checked by the tests)
}

MarchTables build() {
  MarchTables t{};
  const auto rots = rotations();
  int cls[256];
  std::vector<Loop> base[256];
  for (int code = 0; code < 256; ++code) {
    cls[code] = classify(code, rots);
    const int minority = __builtin_popcount(static_cast<unsigned>(code)) > 4 ? 0 : 1;
    int sep[6];
    for (int& s : sep) s = minority;
    base[code] = make_loops(code, sep);
    canonical(code, base[code]);
    store_row(t.pol_edges[code], cls[code], base[code]);
  }
  // Alternatives: the rule reversed on one face.
  auto alternative = [&](int code, int dir) {
    const int minority = __builtin_popcount(static_cast<unsigned>(code)) > 4 ? 0 : 1;
    int sep[6];
    for (int& s : sep) s = minority;
    sep[dir] = 1 - minority;
    std::vector<Loop> loops = split_long(make_loops(code, sep), base[code]);
    canonical(code, loops);
    return loops;
  };
  int next = 256;
  for (int want : {230, 249}) {
    for (int code = 0; code < 256; ++code) {
      if (cls[code] != want) continue;
      int dir = __builtin_ctz(static_cast<unsigned>(march_ambiguous_faces(code)));
      t.sp_cases[code] = next;
      store_row(t.pol_edges[next++], want, alternative(code, dir));
    }
  }
  for (int r = 0; r < 8; ++r) {
    const int code = E9_ROWS[r][0];
    t.e9_codes[r] = code;
    for (int q = 0; q < 6; ++q) t.case_E9[r][q] = E9_ROWS[r][q + 1];
    t.sp_cases[code] = next + r;
    for (int q = 0; q < 3; ++q)
      store_row(t.pol_edges[next + r + t.case_E9[r][q + 3]], 233,
                alternative(code, t.case_E9[r][q]));
  }
  // The reference rows: same polygons as generated; kept as written.
  t.pinned_rows_agree = 1;
  for (const PinnedRow& p : PINNED) {
    std::vector<Loop> want;
    int k = 0;
    for (int q = 0; q < p.npoly; ++q) {
      want.emplace_back(p.edges + k, p.edges + k + p.sizes[q]);
      k += p.sizes[q];
    }
    if (!same_polygons(want, row_loops(t.pol_edges[p.row])))
      t.pinned_rows_agree = 0;
    store_row(t.pol_edges[p.row], t.pol_edges[p.row][ROW_CLASS], want);
  }
  // Strip orders.
  const int stab[4] = {0, 9, 25, 50};
  for (int n = 3; n <= 6; ++n) {
    t.STAB[n - 3] = stab[n - 3];
    for (int r = 0; r < n; ++r) {
      int* nt = t.NTAB + stab[n - 3] + r * n;
      int* it = t.ITAB + stab[n - 3] + r * n;
      for (int q = 0; q < n; ++q) {
        // q-th entry: r, r+1, r-1, r+2, r-2, ... (NTAB); mirrored for ITAB.
        int step = (q + 1) / 2;
        int sign = (q % 2 == 1) ? 1 : -1;
        nt[q] = ((r + sign * step) % n + n) % n;
        it[q] = ((r - sign * step) % n + n) % n;
      }
    }
  }
  return t;
}

}  // namespace

const MarchTables& march_tables() {
  static const MarchTables tables = build();
  return tables;
}

int march_edge_corner(int e, int which) { return EDGE_CORNERS[e][which]; }

int march_edge_axis(int e) {
  int d = EDGE_CORNERS[e][0] ^ EDGE_CORNERS[e][1];
  return d == 1 ? 0 : d == 2 ? 1 : 2;
}

int march_face_corner(int d, int which) { return FACE_CORNERS[d][which]; }

int march_ambiguous_faces(int code) {
  int mask = 0;
  for (int d = 0; d < 6; ++d) {
    int f0 = (code >> FACE_CORNERS[d][0]) & 1, f1 = (code >> FACE_CORNERS[d][1]) & 1;
    int f2 = (code >> FACE_CORNERS[d][2]) & 1, f3 = (code >> FACE_CORNERS[d][3]) & 1;
    if (f0 == f2 && f1 == f3 && f0 != f1) mask |= 1 << d;
  }
  return mask;
}

int march_class_of(int code) {
  if (code < 0 || code > 255) return -1;
  return march_tables().pol_edges[code][ROW_CLASS];
}

}  // namespace talvor::engine
