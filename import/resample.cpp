// Resampling.
//
// A resampler maps the grids of one input (projection, vertical system) pair
// onto the output's pair with a given level count, in two passes:
//   1. vertically, column by column: each output level's height is found
//      among the input levels, and the value is interpolated linearly between
//      the two input levels around it;
//   2. horizontally, point by point: each output point's position is found
//      on the input grid, and the value is interpolated bilinearly between
//      the four input points around it.
// Every interpolation that touches a missing value, and every position
// outside the input grid or its levels, gives a missing value (1.0e35).
//
// All searching and trigonometry happen once, when the resampler is built:
// the vertical pass needs one fractional input level per output level (no
// vertical system depends on the terrain under a column, so one column
// serves all), the horizontal pass one interpolation tap per output point.
// Applying a resampler is table look-up and arithmetic over whole levels.
// Resamplers are cached for one output file: one serves every grid,
// variable and time step with the same systems.
//
// A single-level input is placed on the output level at or below its height
// (the level its height falls in), so that a stack of single-level grids
// resampled one by one fills one level each.
//
// The topography is read once per run, for the resampling tables to hand
// the terrain height to the level conversions; today's vertical systems do
// not use it.
#include "import/resample.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "binio/binio.h"
#include "common/rules.h"
#include "import/geometry.h"
#include "import/readers.h"

namespace talvor::importer {

namespace {

std::vector<std::unique_ptr<resampler>> ResamplerList;

struct topography {
  bool loaded = false;
  float westlon = 0, eastlon = 0, northlat = 0, southlat = 0;
  int rows = 0, cols = 0;
  std::vector<int16_t> data;  // rows x cols words, row 0 at the north edge
  int LatSamples = 1, LonSamples = 1;
};
topography Topo;

const char* const kTopoFile = "EARTH.TOPO";

void build_vertical(resampler* r) {
  if (!load_topo(kTopoFile)) {
    std::printf("Note: topography file %s not found\n", kTopoFile);
  } else {
    float lat1, lon1, lat2, lon2;
    const float row = static_cast<float>(r->inR) / 2.0f, col = static_cast<float>(r->inC) / 2.0f;
    rowcol_to_latlon(row, col, &lat1, &lon1, r->inproj);
    rowcol_to_latlon(row + 1.0f, col + 1.0f, &lat2, &lon2, r->inproj);
    set_topo_sampling(std::fabs(lat2 - lat1), std::fabs(lon2 - lon1));
  }
  const float terrain = 0.0f;  // no system depends on it
  int base = -1;
  if (r->invcs->Nl == 1) {
    float h, level;
    level_to_height(static_cast<float>(r->invcs->LowLev), &h, r->invcs, terrain);
    if (height_to_level(h, &level, r->outvcs, terrain)) base = saturate_cast<int>(level) - r->outvcs->LowLev;
  }
  r->vert_table.assign(static_cast<size_t>(r->outL), -1.0f);
  for (int k = 0; k < r->outL; k++) {
    if (k == base) {
      r->vert_table[static_cast<size_t>(k)] = 0.0f;
      continue;
    }
    float h, level;
    level_to_height(static_cast<float>(k + r->outvcs->LowLev), &h, r->outvcs, terrain);
    if (height_to_level(h, &level, r->invcs, terrain))
      r->vert_table[static_cast<size_t>(k)] = level - static_cast<float>(r->invcs->LowLev);
  }
}

void build_horizontal(resampler* r) {
  const size_t n = static_cast<size_t>(r->outR) * static_cast<size_t>(r->outC);
  r->row_table.assign(n, -1.0f);
  r->col_table.assign(n, -1.0f);
  r->taps.assign(n, horizontal_tap{-1, 0, 0, 0.0f, 0.0f});
  for (int i = 0; i < r->outR; i++) {
    for (int j = 0; j < r->outC; j++) {
      float lat, lon, row, col;
      rowcol_to_latlon(static_cast<float>(i), static_cast<float>(j), &lat, &lon, r->outproj);
      if (!latlon_to_rowcol(lat, lon, &row, &col, r->inproj)) continue;
      r->row_table[static_cast<size_t>(i) * r->outC + j] = row;
      r->col_table[static_cast<size_t>(i) * r->outC + j] = col;
      const int ir = saturate_cast<int>(row), ic = saturate_cast<int>(col);
      horizontal_tap& t = r->taps[static_cast<size_t>(i) + static_cast<size_t>(r->outR) * j];
      t.offset = ir + r->inR * ic;
      t.row_step = ir + 1 < r->inR ? 1 : 0;
      t.col_step = ic + 1 < r->inC ? r->inR : 0;
      t.dr = row - static_cast<float>(ir);
      t.dc = col - static_cast<float>(ic);
    }
  }
}

void init_resampler(resampler* r, int outL) {
  std::printf("init_resampler...\n");
  r->inR = r->inproj->Nr;
  r->inC = r->inproj->Nc;
  r->inL = r->invcs->Nl;
  r->outR = r->outproj->Nr;
  r->outC = r->outproj->Nc;
  r->outL = outL;
  if (r->outvcs->Nl != outL) std::printf("different Nl values!\n");
  r->do_vertical = (r->invcs != r->outvcs || r->inL != r->outL) ? 1 : 0;
  if (r->do_vertical) build_vertical(r);
  r->do_horizontal = r->inproj != r->outproj ? 1 : 0;
  if (r->do_horizontal) build_horizontal(r);
  std::printf("Done  (vert=%d, horiz=%d)\n", r->do_vertical, r->do_horizontal);
}

}  // namespace

resampler* get_resampler(proj_info* inproj, vcs_info* invcs, proj_info* outproj, vcs_info* outvcs, int outL) {
  for (auto& r : ResamplerList)
    if (r->inproj == inproj && r->invcs == invcs && r->outproj == outproj && r->outvcs == outvcs && r->outL == outL)
      return r.get();
  if (ResamplerList.size() >= static_cast<size_t>(MAX_RESAMPLERS)) free_resamplers();
  auto r = std::make_unique<resampler>();
  r->inproj = inproj;
  r->invcs = invcs;
  r->outproj = outproj;
  r->outvcs = outvcs;
  init_resampler(r.get(), outL);
  ResamplerList.push_back(std::move(r));
  return ResamplerList.back().get();
}

void free_resamplers() { ResamplerList.clear(); }

int cached_resamplers() { return static_cast<int>(ResamplerList.size()); }

void resample_vertical(const resampler* r, const float* in, float* out) {
  const size_t plane = static_cast<size_t>(r->inR) * static_cast<size_t>(r->inC);
  for (int k = 0; k < r->outL; k++) {
    float* o = out + plane * static_cast<size_t>(k);
    const float t = r->vert_table[static_cast<size_t>(k)];
    const int l = saturate_cast<int>(t);
    const float f = t - static_cast<float>(l);
    if (!(t >= 0.0f) || l >= r->inL || (f != 0.0f && l + 1 >= r->inL)) {
      std::fill(o, o + plane, MISSING);
      continue;
    }
    const float* a = in + plane * static_cast<size_t>(l);
    if (f == 0.0f) {
      std::memcpy(o, a, plane * sizeof(float));
      continue;
    }
    const float* b = a + plane;
    const float g = 1.0f - f;
    for (size_t p = 0; p < plane; p++) o[p] = (is_missing(a[p]) || is_missing(b[p])) ? MISSING : g * a[p] + f * b[p];
  }
}

void resample_horizontal(const resampler* r, const float* in, float* out) {
  const size_t inplane = static_cast<size_t>(r->inR) * static_cast<size_t>(r->inC);
  const size_t outplane = static_cast<size_t>(r->outR) * static_cast<size_t>(r->outC);
  const horizontal_tap* taps = r->taps.data();
  for (int k = 0; k < r->outL; k++) {
    const float* level = in + inplane * static_cast<size_t>(k);
    float* o = out + outplane * static_cast<size_t>(k);
    for (size_t p = 0; p < outplane; p++) {
      const horizontal_tap& t = taps[p];
      if (t.offset < 0) {
        o[p] = MISSING;
        continue;
      }
      const float* q = level + t.offset;
      const float A = q[0], B = q[t.col_step], C = q[t.row_step], D = q[t.row_step + t.col_step];
      if (is_missing(A) || is_missing(B) || is_missing(C) || is_missing(D)) {
        o[p] = MISSING;
        continue;
      }
      const float top = (1.0f - t.dc) * A + t.dc * B;
      const float bottom = (1.0f - t.dc) * C + t.dc * D;
      o[p] = (1.0f - t.dr) * top + t.dr * bottom;
    }
  }
}

// ---- Topography ----------------------------------------------------------

int load_topo(const char* name) {
  if (Topo.loaded) return 1;
  // Only a regular file is read: opening a named pipe would wait for a writer.
  int64_t file_size = 0;
  const int fd = open_regular_file(name, &file_size);
  if (fd < 0) return 0;
  const fd_closer guard{fd};
  char id[40];
  if (read_bytes(fd, id, 40) != 40) return 0;
  topography t;
  if (std::memcmp(id, "TOPO", 5) == 0) {
    int32_t b[4];
    if (read_int4_array(fd, b, 4) != 4) return 0;
    t.westlon = static_cast<float>(b[0]) / 100.0f;
    t.eastlon = static_cast<float>(b[1]) / 100.0f;
    t.northlat = static_cast<float>(b[2]) / 100.0f;
    t.southlat = static_cast<float>(b[3]) / 100.0f;
  } else if (std::memcmp(id, "TOPO2", 6) == 0) {
    float b[4];
    if (read_float4_array(fd, b, 4) != 4) return 0;
    t.westlon = b[0];
    t.eastlon = b[1];
    t.northlat = b[2];
    t.southlat = b[3];
  } else {
    std::printf("%s is not a TOPO file\n", name);
    return 0;
  }
  int32_t rows, cols;
  if (read_int4(fd, &rows) != 1 || read_int4(fd, &cols) != 1) return 0;
  const int64_t words = static_cast<int64_t>(rows) * cols;
  if (rows < 1 || cols < 1 || words > INT32_MAX || 64 + 2 * words > file_size) return 0;
  t.rows = rows;
  t.cols = cols;
  try {
    t.data.resize(static_cast<size_t>(words));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (read_int2_array(fd, t.data.data(), static_cast<int>(words)) != words) return 0;
  t.loaded = true;
  Topo = std::move(t);
  return 1;
}

void unload_topo() { Topo = topography(); }

namespace {
// Samples covering a spacing: trunc(spacing / cell), at least 1 and at most
// the file's extent.
int samples(float spacing, float extent, int n) {
  if (n <= 1) return 1;
  const double cell = static_cast<double>(extent) / (n - 1);
  const int s = saturate_cast<int>(spacing / cell);
  return s < 1 ? 1 : (s > n ? n : s);
}
}  // namespace

void set_topo_sampling(float dlat, float dlon) {
  Topo.LatSamples = samples(dlat, Topo.northlat - Topo.southlat, Topo.rows);
  Topo.LonSamples = samples(dlon, Topo.westlon - Topo.eastlon, Topo.cols);
}

float elevation(float lat, float lon, int* water) {
  if (water) *water = 0;
  const topography& t = Topo;
  if (!t.loaded || !(lon >= t.eastlon && lon <= t.westlon) || !(lat >= t.southlat && lat <= t.northlat))
    return 0.0f;
  // The southern and eastern bounds scale to one past the last row and
  // column: they are taken as the last, so that no window is empty.
  auto index = [](float v, float first, float last, int n) {
    const int i = first == last ? 0 : saturate_cast<int>(static_cast<double>(v - first) * n / (last - first));
    return i < 0 ? 0 : (i > n - 1 ? n - 1 : i);
  };
  const int r = index(lat, t.northlat, t.southlat, t.rows);
  const int c = index(lon, t.westlon, t.eastlon, t.cols);
  int r0 = r - t.LatSamples / 2, r1 = r0 + t.LatSamples;
  int c0 = c - t.LonSamples / 2, c1 = c0 + t.LonSamples;
  if (r0 < 0) r0 = 0;
  if (c0 < 0) c0 = 0;
  if (r1 > t.rows - 1) r1 = t.rows - 1;
  if (c1 > t.cols - 1) c1 = t.cols - 1;
  int64_t sum = 0, count = 0, odd = 0;
  for (int i = r0; i <= r1; i++)
    for (int j = c0; j <= c1; j++) {
      const int w = t.data[static_cast<size_t>(i) * t.cols + j];
      sum += w / 2;
      odd += w & 1;
      count++;
    }
  if (count == 0) return 0.0f;
  if (water) *water = 2 * odd > count ? 1 : 0;
  return static_cast<float>(sum) / static_cast<float>(count);
}

}  // namespace talvor::importer
