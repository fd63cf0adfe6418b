// make_maps: writes a small analytic topography file and a small map outline
// file, for tests and demonstrations.
//
// Topography (rows x columns points over west..east, north..south): an ocean
// 200 m deep west of the coast meridian (longitude 110 W, water flag set),
// land elsewhere carrying one round mountain of 3000 m centred at 43 N 95 W
// (a Gaussian of 4 degrees' width) over a plain of 100 m.
//
// Map outlines, three directory entries: the coastline along 110 W from
// 58 N to 27 N (one point per degree); an entry whose four identifying words
// are 0, whose points would be a line across the whole box; and a closed
// square around the mountain (40 N to 46 N, 92 W to 98 W, one point per
// degree along each side).
//
// All numbers big-endian.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void usage() {
  std::fprintf(stderr,
               "Usage:\n"
               "   make_maps [-topo file] [-map file] [-float] [-rows n] [-cols n]\n"
               "             [-west deg] [-east deg] [-north deg] [-south deg]\n"
               "      -topo file  topography file (default sample.topo)\n"
               "      -map file   map outline file (default sample.map)\n"
               "      -float      bounds as floats in degrees (\"TOPO2\"), else\n"
               "                  int32 hundredths of a degree (\"TOPO\")\n"
               "      -rows n, -cols n  size of the height grid, 2 to 2000 (default 71 x 101)\n"
               "      -west, -east, -north, -south  bounds, west positive\n"
               "                  (default 120, 70, 60, 25)\n");
}

struct bytes {
  std::vector<unsigned char> b;
  void u32(uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<unsigned char>(v >> s));
  }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void f32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    u32(v);
  }
  void i16(int16_t v) {
    const auto u = static_cast<uint16_t>(v);
    b.push_back(static_cast<unsigned char>(u >> 8));
    b.push_back(static_cast<unsigned char>(u));
  }
};

bool save(const std::string& name, const bytes& out) {
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) {
    std::printf("make_maps: can't create %s\n", name.c_str());
    return false;
  }
  const bool ok = std::fwrite(out.b.data(), 1, out.b.size(), f) == out.b.size();
  if (std::fclose(f) != 0 || !ok) {
    std::printf("make_maps: can't write %s\n", name.c_str());
    return false;
  }
  return true;
}

// Height word of h metres: 2h on land; 2h + 1 (h >= 0) or 2h - 1 (h < 0) in water.
int16_t height_word(int h, bool water) {
  if (!water) return static_cast<int16_t>(2 * h);
  return static_cast<int16_t>(h >= 0 ? 2 * h + 1 : 2 * h - 1);
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  std::string topo = "sample.topo", map = "sample.map";
  bool floats = false;
  int rows = 71, cols = 101;
  float west = 120.0f, east = 70.0f, north = 60.0f, south = 25.0f;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "-float") {
      floats = true;
    } else if (a == "-topo" && more) {
      topo = argv[++i];
    } else if (a == "-map" && more) {
      map = argv[++i];
    } else if ((a == "-rows" || a == "-cols") && more) {
      const long n = std::strtol(argv[++i], nullptr, 10);
      if (n < 2 || n > 2000) {
        usage();
        return 1;
      }
      (a == "-rows" ? rows : cols) = static_cast<int>(n);
    } else if ((a == "-west" || a == "-east" || a == "-north" || a == "-south") && more) {
      const float v = std::strtof(argv[++i], nullptr);
      (a == "-west" ? west : a == "-east" ? east : a == "-north" ? north : south) = v;
    } else {
      usage();
      return 1;
    }
  }

  bytes t;
  char id[40] = {};
  std::strcpy(id, floats ? "TOPO2" : "TOPO");
  t.b.insert(t.b.end(), id, id + 40);
  for (float v : {west, east, north, south}) {
    if (floats)
      t.f32(v);
    else
      t.i32(static_cast<int32_t>(std::lround(v * 100.0f)));
  }
  t.i32(rows);
  t.i32(cols);
  for (int r = 0; r < rows; r++) {
    const double lat = north + (south - north) * static_cast<double>(r) / (rows - 1);
    for (int c = 0; c < cols; c++) {
      const double lon = west + (east - west) * static_cast<double>(c) / (cols - 1);
      const bool water = lon > 110.0;
      int h;
      if (water) {
        h = -200;
      } else {
        const double d2 = (lat - 43.0) * (lat - 43.0) + (lon - 95.0) * (lon - 95.0);
        h = static_cast<int>(std::lround(100.0 + 2900.0 * std::exp(-d2 / (2.0 * 16.0))));
      }
      t.i16(height_word(h, water));
    }
  }
  if (!save(topo, t)) return 1;

  // Point lists in 0.0001 degree: (latitude, longitude) pairs.
  std::vector<int32_t> coast, junk, square;
  for (int lat = 58; lat >= 27; lat--) {
    coast.push_back(lat * 10000);
    coast.push_back(110 * 10000);
  }
  for (int lon = 120; lon >= 70; lon -= 10) {
    junk.push_back(43 * 10000);
    junk.push_back(lon * 10000);
  }
  auto corner = [&](int lat, int lon) {
    square.push_back(lat * 10000);
    square.push_back(lon * 10000);
  };
  for (int lon = 98; lon > 92; lon--) corner(46, lon);
  for (int lat = 46; lat > 40; lat--) corner(lat, 92);
  for (int lon = 92; lon < 98; lon++) corner(40, lon);
  for (int lat = 40; lat <= 46; lat++) corner(lat, 98);

  bytes m;
  const int entries = 3;
  m.i32(entries);
  int32_t pos = 1 + entries * 6;
  const std::vector<int32_t>* lists[3] = {&coast, &junk, &square};
  const int32_t ids[3][4] = {{1, 0, 0, 0}, {0, 0, 0, 0}, {3, 0, 0, 0}};
  for (int e = 0; e < entries; e++) {
    for (int k = 0; k < 4; k++) m.i32(ids[e][k]);
    m.i32(pos);
    m.i32(static_cast<int32_t>(lists[e]->size()));
    pos += static_cast<int32_t>(lists[e]->size());
  }
  for (const auto* l : lists)
    for (int32_t w : *l) m.i32(w);
  if (!save(map, m)) return 1;
  std::printf("Wrote %s (%d x %d) and %s\n", topo.c_str(), rows, cols, map.c_str());
  return 0;
}
