// Shared by the topography and map tests: topography and map files built in
// memory, the generator's files, and a context over the generator's region.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/context.h"
#include "engine/topography.h"
#include "proj_test_support.h"
#include "run.h"

namespace talvor::engine::test {

inline void put32(std::string& s, uint32_t v) {
  for (int k = 24; k >= 0; k -= 8) s.push_back(static_cast<char>((v >> k) & 0xff));
}
inline void puti32(std::string& s, int32_t v) { put32(s, static_cast<uint32_t>(v)); }
inline void putf32(std::string& s, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  put32(s, v);
}
inline void put16(std::string& s, int16_t v) {
  const auto u = static_cast<uint16_t>(v);
  s.push_back(static_cast<char>(u >> 8));
  s.push_back(static_cast<char>(u & 0xff));
}

// A "TOPO" file (bounds in hundredths) with the given words.
inline std::string topo_file(const char* id, int32_t w, int32_t e, int32_t n, int32_t s,
                             int32_t rows, int32_t cols, const std::vector<int16_t>& words) {
  std::string f(40, '\0');
  std::memcpy(f.data(), id, std::strlen(id));
  for (int32_t b : {w, e, n, s}) puti32(f, b);
  puti32(f, rows);
  puti32(f, cols);
  for (int16_t x : words) put16(f, x);
  return f;
}

// A "TOPO2" file (float bounds).
inline std::string topo2_file(float w, float e, float n, float s, int32_t rows, int32_t cols,
                              const std::vector<int16_t>& words) {
  std::string f(40, '\0');
  std::memcpy(f.data(), "TOPO2", 5);
  for (float b : {w, e, n, s}) putf32(f, b);
  puti32(f, rows);
  puti32(f, cols);
  for (int16_t x : words) put16(f, x);
  return f;
}

// Runs make_maps into dir; the names of its two files.
inline void make_maps(const talvor::test::TempDir& dir, std::vector<std::string> extra = {}) {
  std::vector<std::string> argv = {talvor::test::program("make_maps"), "-topo",
                                   dir.file("sample.topo"), "-map", dir.file("sample.map")};
  argv.insert(argv.end(), extra.begin(), extra.end());
  const auto r = talvor::test::run(argv);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
}

// The generator's height in metres and water flag at a file point (rows and
// columns over 120..70 W and 60..25 N at its default size 71 x 101).
inline int sample_height(double lat, double lon, bool* water) {
  *water = lon > 110.0;
  if (*water) return -200;
  const double d2 = (lat - 43.0) * (lat - 43.0) + (lon - 95.0) * (lon - 95.0);
  return static_cast<int>(std::lround(100.0 + 2900.0 * std::exp(-d2 / 32.0)));
}

// A linear lat/lon grid of rows x cols points with the generator's spacing
// from 60 N, 120 W (the same region when 71 x 101), ten 1-km levels.
inline std::unique_ptr<talvor_context> sample_context(int rows = 71, int cols = 101,
                                                      float rowinc = 0.5f, float colinc = 0.5f) {
  auto ctx = blank_context(rows, cols, 10);
  bool ok = false;
  set_up(ctx.get(), {"linear", PROJ_LINEAR, {60.0f, 120.0f, rowinc, colinc}},
         {"equal_km", VERT_EQUAL_KM, {0.0f, 1.0f}}, &ok);
  EXPECT_TRUE(ok);
  return ctx;
}

// Frees what a test context holds outside its record.
struct mesh_guard {
  talvor_context* ctx;
  ~mesh_guard() {
    free_topo(ctx);
    free_topo_mesh(ctx);
  }
};

}  // namespace talvor::engine::test
