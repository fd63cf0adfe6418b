// Files of the importer's foreign formats, written for its tests and the
// fuzzing seeds: GrADS data files (big-endian flat grids in GrADS order)
// with the descriptor that names every keyword the reader takes, and VIS
// files packed by an encoder of their own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace talvor::test::grads {

// GrADS order: step, variable, level, row from the south, column from the west.
using grads_fn = std::function<float(int t, int v, int level, int south_row, int col)>;

struct DataSet {
  int nt = 1, nx = 5, ny = 4;
  std::vector<int> levels;  // per variable
  int64_t header = 0;
  grads_fn value;
};

inline std::string big_endian(const DataSet& d) {
  std::string b(static_cast<size_t>(d.header), '\x55');
  for (int t = 0; t < d.nt; t++)
    for (size_t v = 0; v < d.levels.size(); v++)
      for (int l = 0; l < d.levels[v]; l++)
        for (int j = 0; j < d.ny; j++)
          for (int i = 0; i < d.nx; i++) {
            const float f = d.value(t, static_cast<int>(v), l, j, i);
            uint32_t u;
            std::memcpy(&u, &f, 4);
            for (int s = 24; s >= 0; s -= 8) b += static_cast<char>((u >> s) & 0xff);
          }
  return b;
}

constexpr float kUndef = -9.99e8f;

// Every keyword and option the reader takes, with a few lines it passes over.
const char* const kEverything =
    "DSET ^everything.dat\n"
    "* comment lines start with a star\n"
    "TITLE every keyword the reader knows\n"
    "UNDEF -9.99e8\n"
    "OPTIONS sequential\n"
    "FORMAT SEQUENTIAL\n"
    "BYTESWAPPED\n"
    "FILEHEADER 100\n"
    "XDEF 5 LINEAR -100 2.5\n"
    "YDEF 4 LINEAR 30 2\n"
    "ZDEF 3 LEVELS 1000 850\n"
    "   500\n"
    "TDEF 3 LINEAR 18Z31dec1999 12hr\n"
    "VARS 2\n"
    "t 3 99 temperature\n"
    "sfc 0 99 surface temperature\n"
    "ENDVARS\n"
    "NOSUCH 1\n";

inline float everything_value(int t, int v, int l, int j, int i) {
  if ((t + v + l + i + j) % 7 == 3) return kUndef;
  return 1000.0f * t + 100.0f * v + 10.0f * l + j + 0.25f * i;
}

inline DataSet everything_data() { return {3, 5, 4, {3, 1}, 100, everything_value}; }

}  // namespace talvor::test::grads

namespace talvor::test::vis {

const char* const kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz{|";

// A block of packed numbers: the header, then 78 / d numbers a line.
inline std::string block(const std::vector<int64_t>& v, int bits, double bias, double scale) {
  char head[100];
  std::snprintf(head, sizeof head, "%zu %d %f %f\n", v.size(), bits, bias, scale);
  std::string b = head;
  const int d = (bits + 5) / 6, per = 78 / d;
  for (size_t i = 0; i < v.size(); i++) {
    std::string number(static_cast<size_t>(d), '0');
    int64_t x = v[i];
    for (int k = d - 1; k >= 0; k--, x /= 64) number[static_cast<size_t>(k)] = kDigits[x % 64];
    b += number;
    if ((i + 1) % static_cast<size_t>(per) == 0 || i + 1 == v.size()) b += '\n';
  }
  return b;
}

// The descriptive words of a variable, packed with a bias that keeps every
// digit value positive.
constexpr int kWordBias = 1 << 30;
struct Words {
  int date = 95213, time = 120000;
  int lat = 500000, lon = 1000000, latinc = 10000, loninc = 20000;
  int top = 15000, levinc = 500;
};
inline std::string int_block(const Words& w, int count = 64) {
  std::vector<int64_t> v(static_cast<size_t>(count), kWordBias);
  auto set = [&](size_t i, int x) {
    if (i < v.size()) v[i] = int64_t{x} + kWordBias;
  };
  set(5, w.date);
  set(6, w.time);
  set(22, w.lat);
  set(23, w.lon);
  set(24, w.latinc);
  set(25, w.loninc);
  set(31, w.top);
  set(32, w.levinc);
  return block(v, 32, kWordBias, 1.0);
}

// The packed value of variable v at (row, column, level): 12 bits, scale 10, bias 5.
inline int64_t packed(int v, int r, int c, int l) { return (1000 * v + 100 * l + 17 * r + 3 * c) % 4096; }
inline float unpacked(int v, int r, int c, int l) { return static_cast<float>(packed(v, r, c, l)) / 10.0f - 5.0f; }

struct Vis {
  int nc = 5, nr = 4, nl = 3;
  std::vector<double> heights = {1000, 2500, 4000};  // metres; empty: equally spaced
  std::vector<std::string> names = {"TEMP    kelvin", "W"};
  Words words;
};

inline std::string value_block(int v, int nr, int nc, int nl) {
  std::vector<int64_t> x;
  for (int l = 0; l < nl; l++)
    for (int c = 0; c < nc; c++)
      for (int r = 0; r < nr; r++) x.push_back(packed(v, r, c, l));
  return block(x, 12, 5.0, 10.0);
}

inline std::string vis_file(const Vis& f) {
  char head[100];
  std::snprintf(head, sizeof head, "%4zu%4d%4d%4d\n", f.names.size(), f.nc, f.nr, f.nl);
  std::string b = head;
  for (size_t i = 0; i < f.heights.size(); i++) {
    char h[16];
    std::snprintf(h, sizeof h, "%8.1f", f.heights[i]);
    b += h;
    if (i % 10 == 9 || i + 1 == f.heights.size()) b += '\n';
  }
  for (size_t v = 0; v < f.names.size(); v++)
    b += f.names[v] + "\n" + int_block(f.words) + value_block(static_cast<int>(v), f.nr, f.nc, f.nl);
  return b;
}

}  // namespace talvor::test::vis
