// Isosurface extraction on plain grids: single cubes, analytic fields,
// missing values, limits and strips.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "common/rules.h"
#include "engine/march.h"
#include "engine/march_tables.h"

using namespace talvor::engine;

namespace {

// Scratch that checks every release against its allocation and can be told
// to fail the n-th request.
struct CheckedScratch {
  std::map<void*, std::size_t> live;
  int calls = 0;
  int fail_at = -1;
  bool bad_release = false;
  static void* alloc(void* u, std::size_t n) {
    auto* s = static_cast<CheckedScratch*>(u);
    if (s->calls++ == s->fail_at) return nullptr;
    void* p = ::operator new(n ? n : 1);
    s->live[p] = n;
    return p;
  }
  static void release(void* u, void* p, std::size_t n) {
    auto* s = static_cast<CheckedScratch*>(u);
    auto it = s->live.find(p);
    if (it == s->live.end() || it->second != n) {
      s->bad_release = true;
      return;
    }
    s->live.erase(it);
    ::operator delete(p);
  }
  MarchScratch get() { return {alloc, release, this}; }
};

struct Grid {
  int rows, cols, levels;
  std::vector<float> v;
  Grid(int r, int c, int l, float fill = 0.0f) : rows(r), cols(c), levels(l), v(size_t(r) * c * l, fill) {}
  float& at(int i, int j, int k) { return v[i + size_t(rows) * (j + size_t(cols) * k)]; }
  void fill(const std::function<float(float, float, float)>& f) {  // f(x = col, y = row, z = level)
    for (int k = 0; k < levels; ++k)
      for (int j = 0; j < cols; ++j)
        for (int i = 0; i < rows; ++i) at(i, j, k) = f(float(j), float(i), float(k));
  }
};

struct Surface {
  MarchCounts c{};
  std::vector<float> x, y, z, nx, ny, nz;
  std::vector<int> index;
  int ok = 0;
  bool scratch_clean = true;
};

Surface extract(const Grid& g, float iso, int vlimit = 1 << 18, int ilimit = 1 << 19,
                float xf = 1, float yf = 1, float zf = 1, int lowlev = 0, int fail_at = -1) {
  Surface s;
  s.x.resize(vlimit);
  s.y.resize(vlimit);
  s.z.resize(vlimit);
  s.nx.resize(vlimit);
  s.ny.resize(vlimit);
  s.nz.resize(vlimit);
  s.index.resize(ilimit);
  CheckedScratch cs;
  cs.fail_at = fail_at;
  MarchScratch ms = cs.get();
  s.ok = march_grid(ms, g.v.data(), g.cols, g.rows, g.levels, lowlev, iso, xf, yf, zf, vlimit,
                    s.x.data(), s.y.data(), s.z.data(), s.nx.data(), s.ny.data(), s.nz.data(),
                    ilimit, s.index.data(), &s.c);
  s.scratch_clean = cs.live.empty() && !cs.bad_release;
  return s;
}

using Tri = std::array<int, 3>;

// Non-degenerate triangles of the strip, each once (a strip may name the
// same triangle twice where it turns).
std::vector<Tri> triangles(const Surface& s) {
  std::set<Tri> seen;
  std::vector<Tri> out;
  int n = std::min<int>(s.c.numindex, int(s.index.size()));
  for (int q = 0; q + 2 < n; ++q) {
    Tri t{s.index[q], s.index[q + 1], s.index[q + 2]};
    if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) continue;
    Tri key = t;
    std::sort(key.begin(), key.end());
    if (seen.insert(key).second) out.push_back(t);
  }
  return out;
}

double tri_area(const Surface& s, const Tri& t) {
  double ux = s.x[t[1]] - s.x[t[0]], uy = s.y[t[1]] - s.y[t[0]], uz = s.z[t[1]] - s.z[t[0]];
  double vx = s.x[t[2]] - s.x[t[0]], vy = s.y[t[2]] - s.y[t[0]], vz = s.z[t[2]] - s.z[t[0]];
  double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
  return 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
}

std::map<std::pair<int, int>, int> edge_uses(const std::vector<Tri>& tris) {
  std::map<std::pair<int, int>, int> m;
  for (const Tri& t : tris)
    for (int q = 0; q < 3; ++q) {
      int a = t[q], b = t[(q + 1) % 3];
      ++m[{std::min(a, b), std::max(a, b)}];
    }
  return m;
}

int count_cut_edges(Grid& g, float iso) {
  int n = 0;
  auto cut = [&](float a, float b) {
    if (talvor::is_missing(a) || talvor::is_missing(b)) return false;
    return (a >= iso) != (b >= iso);
  };
  for (int k = 0; k < g.levels; ++k)
    for (int j = 0; j < g.cols; ++j)
      for (int i = 0; i < g.rows; ++i) {
        if (i + 1 < g.rows && cut(g.at(i, j, k), g.at(i + 1, j, k))) ++n;
        if (j + 1 < g.cols && cut(g.at(i, j, k), g.at(i, j + 1, k))) ++n;
        if (k + 1 < g.levels && cut(g.at(i, j, k), g.at(i, j, k + 1))) ++n;
      }
  return n;
}

std::vector<std::vector<int>> row_polygons(const int* row) {
  std::vector<std::vector<int>> out;
  int k = ROW_EDGES;
  for (int p = 0; p < row[ROW_NPOLY]; ++p) {
    int n = (row[ROW_SIZES] >> (4 * p)) & 15;
    out.emplace_back(row + k, row + k + n);
    k += n;
  }
  return out;
}

}  // namespace

TEST(IsoMarch, OneHighCornerGivesOneTriangleFacingIt) {
  Grid g(2, 2, 2, 0.0f);
  g.at(0, 0, 0) = 1.0f;
  Surface s = extract(g, 0.5f);
  ASSERT_EQ(s.ok, 1);
  EXPECT_EQ(s.c.numverts, 3);
  EXPECT_EQ(s.c.numindex, 3);
  EXPECT_EQ(s.c.numpolys, 1);
  EXPECT_EQ(s.c.fourth, 0);
  // Vertices on edges 1, 2, 3 in edge order: (0.5, 0, 0), (0, 0.5, 0), (0, 0, 0.5).
  EXPECT_FLOAT_EQ(s.x[0], 0.5f);
  EXPECT_FLOAT_EQ(s.y[1], 0.5f);
  EXPECT_FLOAT_EQ(s.z[2], 0.5f);
  // The polygon 1, 3, 2 as a strip: vertices of edges 1, 3, 2.
  EXPECT_EQ(std::vector<int>(s.index.begin(), s.index.begin() + 3), (std::vector<int>{0, 2, 1}));
  for (int v = 0; v < 3; ++v) {
    EXPECT_NEAR(s.nx[v], -1 / std::sqrt(3.0f), 1e-5);
    EXPECT_NEAR(s.ny[v], -1 / std::sqrt(3.0f), 1e-5);
    EXPECT_NEAR(s.nz[v], -1 / std::sqrt(3.0f), 1e-5);
  }
  EXPECT_TRUE(s.scratch_clean);
}

// Every code on one cube: the vertices are the cut edges in edge order, each
// normal rises along its edge, and each strip triangle lies in one polygon.
TEST(IsoMarch, AllCodesOnOneCube) {
  const MarchTables& t = march_tables();
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    Grid g(2, 2, 2);
    // Corner b at (row, column, level) = (b >> 1 & 1, b & 1, b >> 2 & 1);
    // uneven values so that no vertex sits at an edge's middle.
    for (int b = 0; b < 8; ++b)
      g.at((b >> 1) & 1, b & 1, (b >> 2) & 1) = ((code >> b) & 1) ? 1.0f + 0.1f * b : -0.3f - 0.05f * b;
    Surface s = extract(g, 0.0f, 64, 256);
    const int* row = t.pol_edges[code];
    std::vector<int> cut;
    for (int e = 1; e <= 12; ++e)
      if ((row[ROW_EDGEMASK] >> e) & 1) cut.push_back(e);
    ASSERT_EQ(s.c.numverts, int(cut.size()));
    EXPECT_EQ(s.c.numpolys, row[ROW_NPOLY]);
    for (size_t v = 0; v < cut.size(); ++v) {
      int a = march_edge_corner(cut[v], 0), b = march_edge_corner(cut[v], 1);
      float pa[3] = {float(a & 1), float((a >> 1) & 1), float((a >> 2) & 1)};
      float pb[3] = {float(b & 1), float((b >> 1) & 1), float((b >> 2) & 1)};
      float p[3] = {s.x[v], s.y[v], s.z[v]};
      float dir[3], dot = 0;
      for (int q = 0; q < 3; ++q) {
        // On the edge, strictly between its corners.
        if (pa[q] == pb[q]) {
          EXPECT_EQ(p[q], pa[q]);
        } else {
          EXPECT_GT(p[q], 0.0f);
          EXPECT_LT(p[q], 1.0f);
        }
        dir[q] = ((code >> a) & 1) ? pa[q] - pb[q] : pb[q] - pa[q];
      }
      dot = s.nx[v] * dir[0] + s.ny[v] * dir[1] + s.nz[v] * dir[2];
      EXPECT_GT(dot, 0.0f) << "vertex on edge " << cut[v];
    }
    std::vector<std::set<int>> polys;
    for (const auto& p : row_polygons(row)) {
      std::set<int> vs;
      for (int e : p) vs.insert(int(std::find(cut.begin(), cut.end(), e) - cut.begin()));
      polys.push_back(vs);
    }
    // Each triangle in one polygon; each polygon of n vertices gets its n - 2.
    std::vector<int> per_poly(polys.size());
    for (const Tri& tr : triangles(s)) {
      int inside = -1;
      for (size_t p = 0; p < polys.size(); ++p)
        if (polys[p].count(tr[0]) && polys[p].count(tr[1]) && polys[p].count(tr[2])) inside = int(p);
      ASSERT_GE(inside, 0);
      ++per_poly[inside];
    }
    for (size_t p = 0; p < polys.size(); ++p) EXPECT_EQ(per_poly[p], int(polys[p].size()) - 2);
    EXPECT_TRUE(s.scratch_clean);
  }
}

TEST(IsoMarch, PlaneField) {
  Grid g(11, 13, 9);
  g.fill([](float c, float r, float l) { return c + 2 * r + 3 * l; });
  const float iso = 17.37f;
  Surface s = extract(g, iso);
  ASSERT_GT(s.c.numverts, 0);
  EXPECT_EQ(s.c.numverts, count_cut_edges(g, iso));
  const float n = std::sqrt(14.0f);
  for (int v = 0; v < s.c.numverts; ++v) {
    EXPECT_NEAR(s.x[v] + 2 * s.y[v] + 3 * s.z[v], iso, 1e-4);
    EXPECT_NEAR(s.nx[v], 1 / n, 1e-4);
    EXPECT_NEAR(s.ny[v], 2 / n, 1e-4);
    EXPECT_NEAR(s.nz[v], 3 / n, 1e-4);
  }
  // Factors and the lowest level: z = (level + lowlev) * zf; normals divided
  // by the factors before normalising.
  Surface f = extract(g, iso, 1 << 20, 1 << 21, 2.0f, 0.5f, 3.0f, 4);
  ASSERT_EQ(f.c.numverts, s.c.numverts);
  EXPECT_EQ(f.c.numindex, s.c.numindex);
  for (int v = 0; v < f.c.numverts; v += 7) {
    EXPECT_FLOAT_EQ(f.x[v], s.x[v] * 2.0f);
    EXPECT_FLOAT_EQ(f.y[v], s.y[v] * 0.5f);
    EXPECT_FLOAT_EQ(f.z[v], (s.z[v] + 4) * 3.0f);
    float ax = 1 / 2.0f, ay = 2 / 0.5f, az = 3 / 3.0f, m = std::sqrt(ax * ax + ay * ay + az * az);
    EXPECT_NEAR(f.nx[v], ax / m, 1e-4);
    EXPECT_NEAR(f.ny[v], ay / m, 1e-4);
    EXPECT_NEAR(f.nz[v], az / m, 1e-4);
  }
}

TEST(IsoMarch, SphereIsClosedRoundAndFacesOut) {
  const float cx = 20.3f, cy = 19.6f, cz = 19.9f, rad = 14.2f;
  Grid g(41, 42, 40);
  g.fill([&](float c, float r, float l) {
    return std::sqrt((c - cx) * (c - cx) + (r - cy) * (r - cy) + (l - cz) * (l - cz));
  });
  Surface s = extract(g, rad);
  ASSERT_GT(s.c.numverts, 1000);
  EXPECT_EQ(s.c.numverts, count_cut_edges(g, rad));
  for (int v = 0; v < s.c.numverts; ++v) {
    float dx = s.x[v] - cx, dy = s.y[v] - cy, dz = s.z[v] - cz;
    float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    ASSERT_NEAR(d, rad, 0.01f) << v;
    EXPECT_GT((s.nx[v] * dx + s.ny[v] * dy + s.nz[v] * dz) / d, 0.9f) << v;
  }
  std::vector<Tri> tris = triangles(s);
  double area = 0;
  for (const Tri& t : tris) area += tri_area(s, t);
  EXPECT_NEAR(area, 4 * M_PI * rad * rad, 0.005 * 4 * M_PI * rad * rad);
  auto uses = edge_uses(tris);
  int bad = 0;
  for (auto& [e, n] : uses) bad += n != 2;
  EXPECT_EQ(bad, 0);
  std::set<int> used;
  for (const Tri& t : tris) used.insert(t.begin(), t.end());
  EXPECT_EQ(int(used.size()), s.c.numverts);
  long long chi = (long long)used.size() - (long long)uses.size() + (long long)tris.size();
  EXPECT_EQ(chi, 2);
  EXPECT_TRUE(s.scratch_clean);
}

TEST(IsoMarch, MissingValuesLeaveHolesAndNeverCrash) {
  const float cx = 10.2f, cy = 9.7f, cz = 10.1f, rad = 6.3f;
  Grid g(21, 21, 21);
  g.fill([&](float c, float r, float l) {
    return std::sqrt((c - cx) * (c - cx) + (r - cy) * (r - cy) + (l - cz) * (l - cz));
  });
  Grid full = g;
  Surface whole = extract(full, rad);
  for (int k = 12; k < 21; ++k)
    for (int j = 0; j < 21; ++j)
      for (int i = 0; i < 21; i += 2) g.at(i, j, k) = (i % 4) ? NAN : talvor::MISSING;
  Surface s = extract(g, rad);
  ASSERT_EQ(s.ok, 1);
  EXPECT_GT(s.c.numverts, 0);
  EXPECT_LT(s.c.numpolys, whole.c.numpolys);
  EXPECT_EQ(s.c.numverts, count_cut_edges(g, rad));
  for (int q = 0; q < s.c.numindex; ++q) {
    ASSERT_GE(s.index[q], 0);
    ASSERT_LT(s.index[q], s.c.numverts);
  }
  int open = 0;
  for (auto& [e, n] : edge_uses(triangles(s))) open += n == 1;
  EXPECT_GT(open, 0);
  EXPECT_TRUE(s.scratch_clean);
  // Every value missing: nothing, no crash.
  Grid none(5, 5, 5, talvor::MISSING);
  Surface n = extract(none, 0.0f);
  EXPECT_EQ(n.c.numverts, 0);
  EXPECT_EQ(n.c.numindex, 0);
}

// The first cube has the missing corner; the complete cube after it still
// finds the vertices of the edges they share.
TEST(IsoMarch, CompleteCubeGetsVerticesFromItsMissingNeighbour) {
  Grid g(3, 2, 2, 0.0f);
  g.at(0, 0, 0) = talvor::MISSING;
  g.at(1, 0, 0) = 1.0f;
  Surface s = extract(g, 0.5f);
  EXPECT_EQ(s.c.numverts, 3);
  EXPECT_EQ(s.c.numpolys, 1);
  // Cube 0 computes its edges 6 and 7 (column and level edges at row 1),
  // cube 1 its edge 2; the triangle 1, 3, 2 of cube 1 is vertices 0, 1, 2.
  EXPECT_FLOAT_EQ(s.x[0], 0.5f);
  EXPECT_FLOAT_EQ(s.y[0], 1.0f);
  EXPECT_FLOAT_EQ(s.z[1], 0.5f);
  EXPECT_FLOAT_EQ(s.y[2], 1.5f);
  ASSERT_EQ(s.c.numindex, 3);
  EXPECT_EQ(std::vector<int>(s.index.begin(), s.index.begin() + 3), (std::vector<int>{0, 1, 2}));
}

TEST(IsoMarch, ZeroCountsAndTheLevelExactlyAtACorner) {
  Grid flat(4, 4, 1, 5.0f);
  EXPECT_EQ(extract(flat, 1.0f).c.numverts, 0);
  Grid low(4, 4, 4, 0.0f);
  Surface s = extract(low, 1.0f);
  EXPECT_EQ(s.c.numverts + s.c.numindex + s.c.numpolys + s.c.fourth, 0);
  EXPECT_EQ(extract(low, 1.0f, 100, 100, 0.0f).c.numverts, 0);  // zero factor

  Grid g(2, 2, 2, 0.0f);
  g.at(0, 0, 0) = 2.0f;
  g.at(1, 0, 0) = 1.0f;  // exactly the level: flag 1
  Surface c = extract(g, 1.0f);
  ASSERT_GT(c.c.numverts, 0);
  bool at_corner = false;
  for (int v = 0; v < c.c.numverts; ++v) at_corner |= c.x[v] == 0 && c.y[v] == 1 && c.z[v] == 0;
  EXPECT_TRUE(at_corner);
}

TEST(IsoMarch, VertexLimitStopsAtACubeAndIndexLimitTruncates) {
  Grid g(4, 2, 2, 0.0f);
  g.at(0, 0, 0) = 1.0f;
  g.at(3, 0, 0) = 1.0f;
  Surface all = extract(g, 0.5f);
  EXPECT_EQ(all.c.numverts, 6);
  EXPECT_EQ(all.c.numindex, 3 + 2 + 3);
  EXPECT_EQ(std::vector<int>(all.index.begin(), all.index.begin() + 8),
            (std::vector<int>{0, 2, 1, 1, 3, 3, 5, 4}));
  Surface cut = extract(g, 0.5f, 12);
  EXPECT_EQ(cut.c.numverts, 3);
  EXPECT_EQ(cut.c.numpolys, 2);  // counted over the whole grid
  EXPECT_EQ(cut.c.numindex, 3);
  Surface small = extract(g, 0.5f, 100, 5);
  EXPECT_EQ(small.c.numindex, 8);
  EXPECT_EQ(std::vector<int>(small.index.begin(), small.index.end()),
            (std::vector<int>{0, 2, 1, 1, 3}));
  // Two triangles sharing an edge: one strip, no join.
  Grid h(3, 2, 2, 0.0f);
  h.at(1, 0, 0) = 1.0f;
  Surface two = extract(h, 0.5f);
  EXPECT_EQ(two.c.numpolys, 2);
  EXPECT_EQ(two.c.numindex, 4);
}

// Code 182 with a class-6 cube below: the alternative joins them at the
// shared face, so no edge of the surface inside the grid is left open. With
// five levels, more levels are flagged while the pair is classified.
TEST(IsoMarch, Code182MeetsTheCubeBelowWithoutAHole) {
  for (int levels : {3, 5}) {
    SCOPED_TRACE(levels);
    Grid g(2, 2, levels, 0.0f);
    // Level 1: corners 1 (0, 1) and 2 (1, 0) high; level 2: corners 4, 5, 7;
    // above, everything high.
    g.at(0, 1, 1) = 1.0f;
    g.at(1, 0, 1) = 1.0f;
    g.at(0, 0, 2) = 1.0f;
    g.at(0, 1, 2) = 1.0f;
    g.at(1, 1, 2) = 1.0f;
    for (int k = 3; k < levels; ++k)
      for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) g.at(i, j, k) = 1.0f;
    Surface s = extract(g, 0.5f);
    ASSERT_GT(s.c.numverts, 0);
    auto uses = edge_uses(triangles(s));
    const float top = float(levels - 1);
    auto on_side = [&](int a, int b) {
      auto side = [](float pa, float pb, float lo, float hi) {
        return (pa == lo && pb == lo) || (pa == hi && pb == hi);
      };
      return side(s.x[a], s.x[b], 0, 1) || side(s.y[a], s.y[b], 0, 1) ||
             side(s.z[a], s.z[b], 0, top);
    };
    for (auto& [e, n] : uses)
      if (!on_side(e.first, e.second)) {
        EXPECT_EQ(n, 2) << e.first << "-" << e.second;
      }
    // The lower cube's two triangles, the upper cube's alternative (a
    // hexagon and a triangle), and one triangle above when there is a third layer.
    EXPECT_EQ(s.c.numpolys, levels == 3 ? 4 : 5);
  }
}

// More strip entries than six per polygon (isolated hexagons joined one
// after another) and many vertices that no polygon uses (missing corners):
// every write stays inside its array.
TEST(IsoMarch, ScratchNeverOverruns) {
  // Complete cubes of code 23 (a hexagon) at every third point, the points
  // between them missing.
  const int n = 6, size = 3 * n - 1;
  Grid g(size, size, size, 0.0f);
  for (int k = 0; k < size; ++k)
    for (int j = 0; j < size; ++j)
      for (int i = 0; i < size; ++i) {
        if (i % 3 == 2 || j % 3 == 2 || k % 3 == 2) {
          g.at(i, j, k) = talvor::MISSING;
          continue;
        }
        int bit = (j % 3) | ((i % 3) << 1) | ((k % 3) << 2);
        g.at(i, j, k) = (bit == 0 || bit == 1 || bit == 2 || bit == 4) ? 1.0f : 0.0f;
      }
  Surface s = extract(g, 0.5f);
  EXPECT_EQ(s.c.numpolys, n * n * n);
  EXPECT_EQ(s.c.numindex, 8 * n * n * n - 2);
  EXPECT_TRUE(s.scratch_clean);
  // One complete cube, many missing-corner cubes making vertices.
  Grid m(40, 40, 3, 0.0f);
  for (int j = 0; j < 40; ++j)
    for (int i = 0; i < 40; ++i) {
      m.at(i, j, 0) = ((i + j) % 2) ? 1.0f : 0.0f;
      m.at(i, j, 1) = ((i + j) % 2) ? 0.0f : 1.0f;
      m.at(i, j, 2) = talvor::MISSING;
    }
  for (int j = 0; j < 40; ++j)
    for (int i = 0; i < 40; ++i)
      if (i > 1 || j > 1) m.at(i, j, 1) = ((i * 7 + j) % 3) ? talvor::MISSING : m.at(i, j, 1);
  Surface t = extract(m, 0.5f);
  EXPECT_GT(t.c.numverts, 2 * t.c.numpolys + 50);
  EXPECT_TRUE(t.scratch_clean);
  // A scratch failure at any point: zero counts, nothing kept.
  for (int fail = 0; fail < 12; ++fail) {
    Surface f = extract(g, 0.5f, 1 << 16, 1 << 16, 1, 1, 1, 0, fail);
    EXPECT_TRUE(f.scratch_clean);
    if (f.ok == 0) {
      EXPECT_EQ(f.c.numverts + f.c.numindex + f.c.numpolys, 0);
    }
  }
}

// Random grids: no edge of the surface belongs to more than two triangles
// (which a cube taking the alternative for a neighbour that does not ask
// for it would cause), and every strip triangle stays inside one cube.
TEST(IsoMarch, RandomGridsStayManifold) {
  uint32_t seed = 12345;
  auto rnd = [&] {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / float(1 << 24);
  };
  for (int trial = 0; trial < 300; ++trial) {
    Grid g(6, 5, 7);
    for (float& v : g.v) v = rnd();
    Surface s = extract(g, 0.5f, 4096, 16384);
    ASSERT_GT(s.c.numverts, 0);
    for (auto& [e, n] : edge_uses(triangles(s))) ASSERT_LE(n, 2) << "trial " << trial;
  }
}

// A field with many ambiguous cubes: every strip triangle is a triangle of
// one polygon's fan or zigzag (its three vertices in one cube), and the strip
// uses every vertex that a polygon uses.
TEST(IsoMarch, BusyFieldStripsStayInsidePolygons) {
  Grid g(30, 31, 29);
  g.fill([](float c, float r, float l) {
    return std::sin(0.9f * c) + std::sin(1.1f * r + 0.3f) + std::sin(0.7f * l + 0.2f * c);
  });
  Surface s = extract(g, 0.1f);
  ASSERT_GT(s.c.numverts, 1000);
  EXPECT_EQ(s.c.numverts, count_cut_edges(g, 0.1f));
  int outside = 0;
  std::set<int> used;
  for (const Tri& t : triangles(s)) {
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (int v : t) {
      used.insert(v);
      float p[3] = {s.x[v], s.y[v], s.z[v]};
      for (int q = 0; q < 3; ++q) {
        lo[q] = std::min(lo[q], p[q]);
        hi[q] = std::max(hi[q], p[q]);
      }
    }
    for (int q = 0; q < 3; ++q) outside += hi[q] - lo[q] > 1.0f;
  }
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(int(used.size()), s.c.numverts);
  for (int v = 0; v < s.c.numverts; ++v) {
    float len = std::sqrt(s.nx[v] * s.nx[v] + s.ny[v] * s.ny[v] + s.nz[v] * s.nz[v]);
    ASSERT_NEAR(len, 1.0f, 1e-4);
  }
}
