// The extractor's case tables: derived rows checked against the cube's
// geometry, the reference rows and the neighbour table of class 233.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "engine/march_tables.h"

using namespace talvor::engine;

namespace {

// Integer triple used for cube corners, doubled midpoints and difference vectors, so the sign
// tests built on it are exact, with no rounding tolerance.
struct P3 {
  int x, y, z;
};
// The bits of the corner number are its coordinates: bit 0 is x, bit 1 is y and bit 2 is z, so
// corner 5 is (1, 0, 1).
P3 corner(int b) { return {b & 1, (b >> 1) & 1, (b >> 2) & 1}; }
// Adds the two ends of edge e without halving, which gives twice the midpoint and stays in
// integers. The common factor doesn't change the sign of the products taken later.
P3 mid2(int e) {
  P3 a = corner(march_edge_corner(e, 0)), b = corner(march_edge_corner(e, 1));
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}

// Unpacks a row into one edge list per polygon. The sizes are packed four bits each with the first
// polygon lowest, so 0x36 means six edges and then three; the edge numbers follow one another from
// ROW_EDGES.
std::vector<std::vector<int>> polygons(const int* row) {
  std::vector<std::vector<int>> out;
  int k = ROW_EDGES;
  for (int p = 0; p < row[ROW_NPOLY]; ++p) {
    int n = (row[ROW_SIZES] >> (4 * p)) & 15;
    out.emplace_back(row + k, row + k + n);
    k += n;
  }
  return out;
}

// Computes the expected edge mask from the corner flags alone, independent of the rows: an edge is
// cut when its ends differ. Edges count from 1, so bit 0 stays clear; code 1 cuts edges 1, 2 and 3
// and gives 14.
int cut_mask(int code) {
  int m = 0;
  for (int e = 1; e <= 12; ++e)
    if (((code >> march_edge_corner(e, 0)) & 1) != ((code >> march_edge_corner(e, 1)) & 1))
      m |= 1 << e;
  return m;
}

// Is the pair of edges (a, b) a side of the row's surface? A side two
// polygons share (the diagonal of a split loop) is inside the surface.
bool joined(const int* row, int a, int b) {
  int n = 0;
  for (const auto& p : polygons(row))
    for (size_t q = 0; q < p.size(); ++q) {
      // The modulo closes the polygon, so the side from its last edge back to its first is tested
      // too.
      int u = p[q], v = p[(q + 1) % p.size()];
      if ((u == a && v == b) || (u == b && v == a)) ++n;
    }
  // A side of two polygons has been counted twice, so only a count of exactly one means an outer
  // side.
  return n == 1;
}

// Finds the edge between two corners in either order. 0 means they share no edge, which can't be
// mistaken for a real one because numbering starts at 1.
int edge_of(int a, int b) {
  for (int e = 1; e <= 12; ++e)
    if ((march_edge_corner(e, 0) == a && march_edge_corner(e, 1) == b) ||
        (march_edge_corner(e, 0) == b && march_edge_corner(e, 1) == a))
      return e;
  return 0;
}

// On face d, is corner number q (0..3 around the face) cut off by the row?
bool corner_cut_off(const int* row, int d, int q) {
  int c = march_face_corner(d, q);
  // Adding 3 steps back one corner around the face without a negative operand to the modulo.
  int before = march_face_corner(d, (q + 3) % 4), after = march_face_corner(d, (q + 1) % 4);
  // The corner is cut off when the surface runs directly between the two face edges that meet at
  // it.
  return joined(row, edge_of(before, c), edge_of(c, after));
}

}  // namespace

TEST(IsoTables, EveryCodeHasItsCutEdgesOnceAndFacesItsHighCorners) {
  const MarchTables& t = march_tables();
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    const int* row = t.pol_edges[code];
    EXPECT_EQ(row[ROW_EDGEMASK], cut_mask(code));
    // A multiset keeps repeats, so an edge used by two polygons or twice in one fails the
    // comparison with the cut edges below.
    std::multiset<int> used;
    int npoly = row[ROW_NPOLY];
    EXPECT_LE(npoly, 4);
    for (const auto& p : polygons(row)) {
      EXPECT_GE(p.size(), 3u);
      EXPECT_LE(p.size(), 6u);
      used.insert(p.begin(), p.end());
      // (q1 - q0) x (q2 - q0) has a positive component along the cut edges
      // of q0, q1 and q2, each read from its flag-0 corner to its flag-1
      // corner.
      P3 a = mid2(p[0]), b = mid2(p[1]), c = mid2(p[2]);
      P3 u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z};
      P3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
      for (int e : {p[0], p[1], p[2]}) {
        int lo = march_edge_corner(e, 0), hi = march_edge_corner(e, 1);
        // Orients the edge from its flag-0 end to its flag-1 end; without the swap the expected
        // sign would depend on how the edge table orders its corners.
        if ((code >> lo) & 1) std::swap(lo, hi);
        P3 r{corner(hi).x - corner(lo).x, corner(hi).y - corner(lo).y,
             corner(hi).z - corner(lo).z};
        EXPECT_GT(n.x * r.x + n.y * r.y + n.z * r.z, 0) << "edge " << e;
      }
    }
    std::multiset<int> want;
    for (int e = 1; e <= 12; ++e)
      if ((cut_mask(code) >> e) & 1) want.insert(e);
    EXPECT_EQ(used, want);
    if (code == 0 || code == 255) {
      EXPECT_EQ(npoly, 0);
    }
  }
}

TEST(IsoTables, AmbiguousFacesCutOffTheCubesMinorityCorners) {
  const MarchTables& t = march_tables();
  int faces = 0;
  for (int code = 0; code < 256; ++code) {
    const int ones = __builtin_popcount(static_cast<unsigned>(code));
    // With four flags set neither value is rarer, and the tie goes to 1. Code 111 has six set, so
    // there the 0 corners are the minority.
    const int minority = ones > 4 ? 0 : 1;
    for (int d = 0; d < 6; ++d) {
      if (!((march_ambiguous_faces(code) >> d) & 1)) continue;
      ++faces;
      for (int q = 0; q < 4; ++q) {
        int flag = (code >> march_face_corner(d, q)) & 1;
        EXPECT_EQ(corner_cut_off(t.pol_edges[code], d, q), flag == minority)
            << "code " << code << " face " << d << " corner " << q;
      }
    }
  }
  // Without this the test would pass having checked nothing if no code reported an ambiguous face.
  EXPECT_GT(faces, 0);
}

TEST(IsoTables, ClassesAndAlternativeRowsAreTheReferenceOnes) {
  const MarchTables& t = march_tables();
  const std::vector<int> c230 = {61,  62,  91,  94,  103, 110, 118, 122,
                                 124, 155, 157, 167, 173, 181, 185, 188,
                                 199, 203, 211, 217, 218, 227, 229, 230};
  const std::vector<int> c249 = {111, 123, 125, 159, 183, 190,
                                 215, 222, 235, 237, 246, 249};
  const std::vector<int> c233 = {107, 109, 121, 151, 158, 182, 214, 233};
  // Codes are visited in ascending order, so these lists come out sorted and can be compared
  // directly with the sorted reference lists.
  std::vector<int> got230, got249, got233;
  const std::set<int> ids = {0,   1,   3,   6,   7,   15,  22,  23,  24,  25,  27, 29,
                             30,  60,  105, 254, 252, 249, 248, 233, 231, 230};
  for (int code = 0; code < 256; ++code) {
    int cls = march_class_of(code);
    EXPECT_TRUE(ids.count(cls)) << code << " -> " << cls;
    if (cls == 230) got230.push_back(code);
    if (cls == 249) got249.push_back(code);
    if (cls == 233) got233.push_back(code);
    // In the other classes an entry of 0 stands for no alternative row.
    if (cls != 230 && cls != 249 && cls != 233) {
      EXPECT_EQ(t.sp_cases[code], 0) << code;
    }
  }
  EXPECT_EQ(got230, c230);
  EXPECT_EQ(got249, c249);
  EXPECT_EQ(got233, c233);
  // A code's place in its sorted list selects its row. The 24 codes of class 230 take 256 to 279,
  // the 12 of class 249 take 280 to 291, and class 233 starts at 292.
  for (size_t q = 0; q < c230.size(); ++q) EXPECT_EQ(t.sp_cases[c230[q]], 256 + int(q));
  for (size_t q = 0; q < c249.size(); ++q) EXPECT_EQ(t.sp_cases[c249[q]], 280 + int(q));
  for (size_t q = 0; q < c233.size(); ++q) EXPECT_EQ(t.sp_cases[c233[q]], 292 + int(q));
  // Classes of the representatives are themselves.
  for (int id : ids)
    if (id != 0) {
      EXPECT_EQ(march_class_of(id), id);
    }
}

TEST(IsoTables, ReferenceRowsExactly) {
  const MarchTables& t = march_tables();
  EXPECT_EQ(t.pinned_rows_agree, 1);
  struct Want {
    int row;
    std::vector<std::vector<int>> polys;
  };
  // Row 280 is the alternative of 111, with its two triangles merged into a hexagon. Rows 292, 300
  // and 308 belong to 107, each merging a different pair of its three triangles and leaving the
  // third.
  const Want rows[] = {
      {1, {{1, 3, 2}}},
      {6, {{1, 4, 5}, {2, 7, 6}}},
      {111, {{9, 3, 10}, {11, 12, 8}}},
      {280, {{9, 3, 10, 12, 8, 11}}},
      {107, {{12, 8, 11}, {10, 9, 3}, {7, 2, 6}}},
      {292, {{12, 8, 11, 9, 3, 10}, {7, 2, 6}}},
      {300, {{8, 11, 12, 7, 2, 6}, {9, 3, 10}}},
      {308, {{2, 6, 7, 10, 9, 3}, {12, 8, 11}}},
  };
  for (const Want& w : rows) {
    SCOPED_TRACE(w.row);
    // The comparison is exact in polygon order and in the starting edge of each polygon, so a
    // rotated but equivalent loop fails.
    EXPECT_EQ(polygons(t.pol_edges[w.row]), w.polys);
  }
  EXPECT_EQ(t.pol_edges[1][ROW_CLASS], 1);
  EXPECT_EQ(t.pol_edges[6][ROW_CLASS], 6);
  EXPECT_EQ(t.pol_edges[111][ROW_CLASS], 249);
  EXPECT_EQ(t.pol_edges[107][ROW_CLASS], 233);
}

// Each alternative reverses the rule on its one face and nowhere else.
TEST(IsoTables, AlternativesJoinThePolygonsAtTheirFace) {
  const MarchTables& t = march_tables();
  // Compares the row alt with the base row of code, where dir is the one ambiguous face on which
  // they must differ.
  auto check = [&](int code, int alt, int dir) {
    SCOPED_TRACE(testing::Message() << "code " << code << " row " << alt << " dir " << dir);
    const int* base = t.pol_edges[code];
    const int* row = t.pol_edges[alt];
    EXPECT_EQ(row[ROW_CLASS], base[ROW_CLASS]);
    EXPECT_EQ(row[ROW_EDGEMASK], base[ROW_EDGEMASK]);
    EXPECT_TRUE((march_ambiguous_faces(code) >> dir) & 1);
    for (int d = 0; d < 6; ++d) {
      if (!((march_ambiguous_faces(code) >> d) & 1)) continue;
      for (int q = 0; q < 4; ++q) {
        bool b = corner_cut_off(base, d, q), a = corner_cut_off(row, d, q);
        if (d == dir) {
          // All four corners of this face must flip: those cut off in the base row are joined in
          // the alternative, and the reverse.
          EXPECT_NE(a, b) << "face corner " << q;
        } else {
          EXPECT_EQ(a, b) << "face " << d << " corner " << q;
        }
      }
    }
    std::multiset<int> used;
    for (const auto& p : polygons(row)) {
      EXPECT_LE(p.size(), 6u);
      used.insert(p.begin(), p.end());
    }
    std::multiset<int> want;
    for (const auto& p : polygons(base)) want.insert(p.begin(), p.end());
    if (base[ROW_CLASS] == 230) {
      // Quadrilateral kept, pentagon beside it sharing its diagonal.
      EXPECT_EQ(row[ROW_NPOLY], 2);
      // The shared diagonal lists its two end edges in both polygons: 4 + 5 = 9 entries against 7
      // in the base row.
      EXPECT_EQ(used.size(), want.size() + 2);
    } else {
      // Merging two polygons into one lowers the count by one and uses the same edges, each still
      // once.
      EXPECT_EQ(row[ROW_NPOLY], base[ROW_NPOLY] - 1);
      EXPECT_EQ(used, want);
    }
  };
  for (int code = 0; code < 256; ++code) {
    int cls = march_class_of(code);
    // The lowest set bit of the mask is taken as the face to reverse. The mask must not be zero
    // here, since __builtin_ctz is undefined for 0.
    if (cls == 230 || cls == 249)
      check(code, t.sp_cases[code], __builtin_ctz(unsigned(march_ambiguous_faces(code))));
  }
  for (int r = 0; r < 8; ++r) {
    int code = t.e9_codes[r];
    std::set<int> dirs, faces;
    for (int q = 0; q < 3; ++q) {
      dirs.insert(t.case_E9[r][q]);
      // Entry q names a face and entry q + 3 the row offset that goes with it. The offsets step by
      // 8 because the class has eight codes, so 107 reaches rows 292, 300 and 308.
      check(code, t.sp_cases[code] + t.case_E9[r][q + 3], t.case_E9[r][q]);
    }
    for (int d = 0; d < 6; ++d)
      if ((march_ambiguous_faces(code) >> d) & 1) faces.insert(d);
    EXPECT_EQ(dirs, faces) << "code " << code;
    std::set<int> offsets = {t.case_E9[r][3], t.case_E9[r][4], t.case_E9[r][5]};
    // The offsets may stand in any order, but each must occur once, so the three faces lead to
    // three different rows.
    EXPECT_EQ(offsets, (std::set<int>{0, 8, 16}));
  }
  // Code 182: below, row + 1, column - 1.
  EXPECT_EQ(march_ambiguous_faces(182), (1 << 1) | (1 << 2) | (1 << 5));
  // 182 is also at index 5 in the sorted list of class 233, so its alternatives start at row 297.
  EXPECT_EQ(t.e9_codes[5], 182);
  EXPECT_EQ(t.case_E9[5][2], DIR_LEVEL_DOWN);
}

TEST(IsoTables, StripOrders) {
  const MarchTables& t = march_tables();
  // Start of the block for polygons of 3, 4, 5 and 6 points. A block for n points holds n orders
  // of n entries, so the starts grow by 9, 16 and 25.
  EXPECT_EQ(std::vector<int>(t.STAB, t.STAB + 4), (std::vector<int>{0, 9, 25, 50}));
  // The whole block for four points, one order per starting point r: r, r+1, r-1, r+2, taken
  // modulo 4.
  EXPECT_EQ(std::vector<int>(t.NTAB + 9, t.NTAB + 25),
            (std::vector<int>{0, 1, 3, 2, 1, 2, 0, 3, 2, 3, 1, 0, 3, 0, 2, 1}));
  // ITAB zigzags the other way, taking r-1 before r+1; for r = 0 of four points that gives 0, 3,
  // 1, 2.
  EXPECT_EQ(std::vector<int>(t.ITAB + 9, t.ITAB + 13), (std::vector<int>{0, 3, 1, 2}));
  // Six: r, r+1, r-1, r+2, r-2, r+3.
  EXPECT_EQ(std::vector<int>(t.NTAB + 50 + 6 * 2, t.NTAB + 50 + 6 * 3),
            (std::vector<int>{2, 3, 1, 4, 0, 5}));
  // The same mirrored zigzag for six points from r = 2: r, r-1, r+1, r-2, r+2, r+3.
  EXPECT_EQ(std::vector<int>(t.ITAB + 50 + 6 * 2, t.ITAB + 50 + 6 * 3),
            (std::vector<int>{2, 1, 3, 0, 4, 5}));
}
