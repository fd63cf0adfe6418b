// Writer of grid files in the older compressed ("grpak") format, for tests.
//
// Four variants share one description: A small (magic 0x80808080, fixed tables
// of 300 times and 20 names), A large (0x80808081, 400 times and 30 names), B
// (0x80808082, per-level scales and level heights) and B with grid origins
// (0x80808083, two int32 Sarvic numbers in front of each grid). Everything is
// written big-endian by hand here, independently of the library's block I/O,
// so a test reads back what a foreign writer produced.
//
// A grid is stored as signed codes s (code 127 is missing) with a scale A and
// an offset B per level (variant A: one pair for the whole grid); the value of
// code s is (s - B) / A.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace talvor::test::grpak {

inline constexpr uint32_t kSmallA = 0x80808080u;
inline constexpr uint32_t kLargeA = 0x80808081u;
inline constexpr uint32_t kB = 0x80808082u;
inline constexpr uint32_t kBOrigins = 0x80808083u;

inline bool is_variant_a(uint32_t magic) { return magic == kSmallA || magic == kLargeA; }

struct Grid {
  int32_t sarvic_file = 0, sarvic_grid = 0;  // variant B with origins only
  std::vector<float> a, b;                   // one pair (variant A) or one per level
  std::vector<int8_t> codes;                 // nr * nc * nl, the file's value order
};

struct File {
  uint32_t magic = kSmallA;
  int32_t num_times = 0, num_vars = 0, nr = 0, nc = 0, nl = 0;
  int32_t entries = -1;  // variant B: stored count of time entries (-1: num_times)
  // Variant A geometry.
  float north = 0, west = 0, top = 0, row_inc = 0, col_inc = 0, hgt_inc = 0;
  // Variant B geometry: level heights, and north/west edges per time entry.
  std::vector<float> heights;
  std::vector<float> norths, wests;
  std::vector<float> min_val, max_val;  // variant B
  std::vector<std::string> names;       // padded with blanks to 4 (A) or 8 (B) bytes
  std::vector<int32_t> days, seconds;   // per time entry
  std::vector<Grid> grids;              // step-major: grids[t * num_vars + v]
};

class Writer {
 public:
  void i32(int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int s = 24; s >= 0; s -= 8) bytes_.push_back(static_cast<char>((u >> s) & 0xff));
  }
  void u32(uint32_t v) { i32(static_cast<int32_t>(v)); }
  void f32(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    u32(u);
  }
  void text(const std::string& s, size_t width) {
    std::string t = s.substr(0, width);
    t.resize(width, ' ');
    bytes_ += t;
  }
  void raw(const void* p, size_t n) { bytes_.append(static_cast<const char*>(p), n); }
  void zeros(size_t n) { bytes_.append(n, '\0'); }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

inline size_t padded(size_t n) { return (n + 3) / 4 * 4; }

// The bytes of the file. Tables shorter than the format wants are filled with
// zeros (or blanks for names); grids missing from the list are not written.
inline std::string encode(const File& f) {
  Writer w;
  auto at = [](const auto& v, size_t i, auto dflt) { return i < v.size() ? v[i] : dflt; };
  if (is_variant_a(f.magic)) {
    const int T = f.magic == kSmallA ? 300 : 400;
    const int M = f.magic == kSmallA ? 20 : 30;
    w.u32(f.magic);
    w.i32(f.num_times);
    w.i32(f.num_vars);
    w.i32(f.nr);
    w.i32(f.nc);
    w.i32(f.nl);
    w.f32(f.north);
    w.f32(f.west);
    w.f32(f.top);
    w.f32(f.row_inc);
    w.f32(f.col_inc);
    w.f32(f.hgt_inc);
    for (int t = 0; t < T; t++) w.i32(at(f.days, t, 0));
    for (int t = 0; t < T; t++) w.i32(at(f.seconds, t, 0));
    for (int v = 0; v < M; v++) w.text(at(f.names, v, std::string()), 4);
    for (const Grid& g : f.grids) {
      w.f32(at(g.a, 0, 0.0f));
      w.f32(at(g.b, 0, 0.0f));
      w.raw(g.codes.data(), g.codes.size());
      w.zeros(padded(g.codes.size()) - g.codes.size());
    }
  } else {
    const int E = f.entries < 0 ? f.num_times : f.entries;
    w.u32(f.magic);
    w.i32(E);
    w.i32(f.num_vars);
    w.i32(f.num_times);
    w.i32(f.nr);
    w.i32(f.nc);
    w.i32(f.nl);
    w.f32(f.row_inc);
    w.f32(f.col_inc);
    for (int k = 0; k < f.nl; k++) w.f32(at(f.heights, k, 0.0f));
    for (int v = 0; v < f.num_vars; v++) w.text(at(f.names, v, std::string()), 8);
    for (int v = 0; v < f.num_vars; v++) w.f32(at(f.min_val, v, 0.0f));
    for (int v = 0; v < f.num_vars; v++) w.f32(at(f.max_val, v, 0.0f));
    for (int e = 0; e < E; e++) w.i32(at(f.seconds, e, 0));
    for (int e = 0; e < E; e++) w.i32(at(f.days, e, 0));
    for (int e = 0; e < E; e++) w.f32(at(f.norths, e, 0.0f));
    for (int e = 0; e < E; e++) w.f32(at(f.wests, e, 0.0f));
    for (const Grid& g : f.grids) {
      if (f.magic == kBOrigins) {
        w.i32(g.sarvic_file);
        w.i32(g.sarvic_grid);
      }
      for (int k = 0; k < f.nl; k++) w.f32(at(g.a, k, 0.0f));
      for (int k = 0; k < f.nl; k++) w.f32(at(g.b, k, 0.0f));
      w.raw(g.codes.data(), g.codes.size());
      w.zeros(padded(g.codes.size()) - g.codes.size());
    }
  }
  return w.bytes();
}

// Value of one stored code with the scale and offset of its level, in single
// precision; code 127 is missing.
inline bool code_is_missing(int8_t s) { return s == 127; }
inline float decode(int8_t s, float a, float b) {
  return static_cast<float>((static_cast<float>(s) - b) / a);
}

// A patterned code for point i of step t, variable v: spread over -125..125,
// with every 37th point missing.
inline int8_t pattern_code(size_t i, int t, int v) {
  if ((i + static_cast<size_t>(t) + static_cast<size_t>(v)) % 37 == 5) return 127;
  return static_cast<int8_t>(static_cast<int>((i * 7 + static_cast<size_t>(t) * 11 +
                                               static_cast<size_t>(v) * 3) % 251) - 125);
}

// A complete file of the given variant with patterned grids: nt steps, nv
// variables named "V0", "V1", ... (or the given names), nr x nc x nl points.
inline File make_file(uint32_t magic, int nt, int nv, int nr, int nc, int nl) {
  File f;
  f.magic = magic;
  f.num_times = nt;
  f.num_vars = nv;
  f.nr = nr;
  f.nc = nc;
  f.nl = nl;
  f.north = 50.0f;
  f.west = 110.0f;
  f.row_inc = 0.5f;
  f.col_inc = 0.25f;
  f.hgt_inc = 0.5f;
  f.top = 0.5f * static_cast<float>(nl - 1) + 1.0f;  // bottom at 1 km
  for (int k = 0; k < nl; k++) f.heights.push_back(1.0f + 0.5f * static_cast<float>(k));
  for (int v = 0; v < nv; v++) {
    f.names.push_back("V" + std::to_string(v));
    f.min_val.push_back(-10.0f * static_cast<float>(v + 1));
    f.max_val.push_back(10.0f * static_cast<float>(v + 1));
  }
  for (int t = 0; t < nt; t++) {
    f.days.push_back(34699 + t);        // 1 January 1995 onwards
    f.seconds.push_back(3600 * 6 + 60 * t);
    f.norths.push_back(50.0f);
    f.wests.push_back(110.0f);
  }
  const size_t points = static_cast<size_t>(nr) * nc * nl;
  for (int t = 0; t < nt; t++) {
    for (int v = 0; v < nv; v++) {
      Grid g;
      g.sarvic_file = 100 + t;
      g.sarvic_grid = 200 + v;
      if (is_variant_a(magic)) {
        g.a.push_back(2.0f + static_cast<float>(v));
        g.b.push_back(-10.0f + static_cast<float>(t));
      } else {
        for (int k = 0; k < nl; k++) {
          g.a.push_back(1.0f + 0.5f * static_cast<float>(k + v));
          g.b.push_back(static_cast<float>(k) - 3.0f + static_cast<float>(t));
        }
      }
      g.codes.resize(points);
      for (size_t i = 0; i < points; i++) g.codes[i] = pattern_code(i, t, v);
      f.grids.push_back(g);
    }
  }
  return f;
}

// The value the file holds at point i of grid g (level from the point index).
inline float expected_value(const File& f, const Grid& g, size_t i) {
  const int8_t s = g.codes[i];
  if (code_is_missing(s)) return 1.0e35f;
  const size_t plane = static_cast<size_t>(f.nr) * f.nc;
  const size_t k = is_variant_a(f.magic) ? 0 : i / plane;
  return decode(s, g.a[k], g.b[k]);
}

}  // namespace talvor::test::grpak
