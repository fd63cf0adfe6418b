// Topography file reading, elevation look-up, the terrain mesh and its
// height colors (see topography.h).
#include "engine/topography.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "binio/binio.h"
#include "engine/context.h"
#include "engine/pool.h"
#include "engine/regular_file.h"
#include "engine/transforms.h"

namespace talvor::engine {

namespace {

// Closes the descriptor on every way out.
struct fd_guard {
  // A negative descriptor, as from a failed open, is left alone.
  int fd;
  ~fd_guard() {
    if (fd >= 0) close(fd);
  }
};

// A pool block given back with its size on every way out.
struct pool_block {
  talvor_context* ctx;
  void* ptr;
  // Must equal the size passed to allocate, because the pool is given the size back together with
  // the pointer. A null ptr is skipped.
  int64_t bytes;
  ~pool_block() {
    if (ptr) deallocate(ctx, ptr, bytes);
  }
};

// The height color ramp: heights in km and color components.
struct ramp_point {
  float height;
  float red, green, blue;
};
// Sorted by height, so neighbouring points bound six spans; the span from -0.015 to 0 has the same
// color at both ends and stays constant.
constexpr ramp_point topo_ramp[7] = {{-5.0f, 5, 10, 30},     {-0.02f, 45, 50, 150},
                                     {-0.015f, 20, 170, 42}, {0.0f, 20, 170, 42},
                                     {0.1f, 70, 200, 0},     {1.0f, 165, 42, 42},
                                     {2.8f, 200, 200, 200}};

// Puts red in the lowest byte and full opacity in the highest: 70, 200, 0 becomes 0xff00c846.
// Components are clamped to 0..255, and the negated test sends a NaN to 0.
uint32_t pack_opaque(float r, float g, float b) {
  auto byte = [](float c) -> uint32_t {
    if (!(c > 0.0f)) return 0;
    if (c >= 255.0f) return 255;
    return static_cast<uint32_t>(c);
  };
  return 0xff000000u | (byte(b) << 16) | (byte(g) << 8) | byte(r);
}

// Position of a coordinate along the file's rows or columns: trunc((v - first)
// x (n - 1) / (last - first)), 0 for a single row or coinciding bounds.
int file_index(float v, float first, float last, int n) {
  // Works for bounds that fall as well as rise, because both differences change sign together.
  // From 50 down to 40 over 11 rows, 47.5 gives -2.5 x 10 / -10 = 2.5, so row 2. The result is
  // held within 0..n - 1, and a NaN gives 0.
  if (n <= 1 || last == first) return 0;
  const double r = std::trunc(static_cast<double>(v - first) * (n - 1) / (last - first));
  if (!(r > 0.0)) return 0;
  if (r > n - 1) return n - 1;
  return static_cast<int>(r);
}

// An averaging window size from a box spacing over degrees per file cell:
// 2 when at most 1 (or not a number), 20 when above 20.
int window_size(double spacing, double degrees_per_cell) {
  // Twice the number of file cells per mesh step: a spacing of 0.5 over cells of 0.25 gives 4.
  const double q = std::trunc(2.0 * spacing / degrees_per_cell);
  if (!(q > 1.0)) return 2;
  if (q > 20.0) return 20;
  return static_cast<int>(q);
}

}  // namespace

int read_topo(talvor_context* ctx, const char* filename) {
  // Heights of an earlier read go back with the size they were taken with.
  free_topo(ctx);
  fd_guard file{open_regular_file(filename)};
  if (file.fd < 0) {
    if (errno == EINVAL)
      std::printf("%s is not a TOPO file\n", filename);
    else
      std::printf("Topo file %s not found\n", filename);
    return 0;
  }
  struct stat st {};
  // A failed fstat counts as size 0, which the header test below rejects.
  const int64_t file_size = fstat(file.fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;

  char id[40];
  int32_t bounds[4] = {0, 0, 0, 0};
  int32_t rows = 0, cols = 0;
  if (file_size < TOPO_HEADER_BYTES || read_bytes(file.fd, id, 40) != 40 ||
      read_int4_array(file.fd, bounds, 4) != 4 || !read_int4(file.fd, &rows) ||
      !read_int4(file.fd, &cols)) {
    std::printf("Topo file %s is too short\n", filename);
    return 0;
  }
  // Stored before the remaining checks, so after a failed read these can be set while TopoData is
  // null. Test TopoData, not the size, to learn whether heights exist.
  ctx->Topo_rows = rows;
  ctx->Topo_cols = cols;
  float deg[4];
  // Five bytes include the terminating zero, so a "TOPO2" file does not match here. This older
  // form stores hundredths of a degree: 12550 means 125.5.
  if (std::memcmp(id, "TOPO", 5) == 0) {
    for (int i = 0; i < 4; i++) deg[i] = static_cast<float>(bounds[i]) / 100.0f;
  } else if (std::memcmp(id, "TOPO2", 6) == 0) {
    // The words were read as integers; their bits are the floats.
    std::memcpy(deg, bounds, sizeof deg);
  } else {
    std::printf("%s is not a TOPO file\n", filename);
    return 0;
  }
  ctx->Topo_westlon = deg[0];
  ctx->Topo_eastlon = deg[1];
  ctx->Topo_northlat = deg[2];
  ctx->Topo_southlat = deg[3];

  // The size comes from the file: check it against the file before taking
  // any memory for it.
  if (rows <= 0 || cols <= 0) {
    std::printf("Topo file %s has a bad size: %d rows, %d columns\n", filename, rows, cols);
    return 0;
  }
  const int64_t points = static_cast<int64_t>(rows) * cols;
  // The file's byte count is divided instead of the point count multiplied, and the product above
  // is 64-bit, so a huge size in the header cannot overflow its way past the test.
  if (points > (file_size - TOPO_HEADER_BYTES) / 2) {
    std::printf("Topo file %s is truncated: %d rows x %d columns need %lld bytes of heights, "
                "the file holds %lld\n",
                filename, rows, cols, static_cast<long long>(points * 2),
                static_cast<long long>(file_size - TOPO_HEADER_BYTES));
    return 0;
  }

  auto* data = static_cast<int16_t*>(allocate(ctx, points * 2));
  if (!data) return 0;
  // In pieces, so that no single read asks for more than a read can give.
  constexpr int64_t piece = 1 << 20;
  for (int64_t done = 0; done < points;) {
    const int n = static_cast<int>(points - done < piece ? points - done : piece);
    if (read_int2_array(file.fd, data + done, n) != n) {
      deallocate(ctx, data, points * 2);
      return 0;
    }
    done += n;
  }
  // Published only once every height has been read; a failed read returns the block to the pool
  // and leaves TopoData null.
  ctx->TopoData = data;
  return 1;
}

void free_topo(talvor_context* ctx) {
  if (!ctx || !ctx->TopoData) return;
  // The size is recomputed from Topo_rows and Topo_cols, so these must not change while TopoData
  // is set. That is why read_topo calls this before it stores new ones.
  deallocate(ctx, ctx->TopoData, static_cast<int64_t>(ctx->Topo_rows) * ctx->Topo_cols * 2);
  ctx->TopoData = nullptr;
}

float elevation(const talvor_context* ctx, float lat, float lon, int* water) {
  const talvor_context& c = *ctx;
  // Longitudes grow towards the west here, so Topo_westlon is the larger bound. One turn is added
  // or removed at most: with bounds 130 and 60, -250 becomes 110.
  if (lon > c.Topo_westlon) lon -= 360.0f;
  if (lon < c.Topo_eastlon) lon += 360.0f;
  // Bounded, so that a hostile value cannot keep the loops going.
  for (int k = 0; lat < -90.0f && k < 64; k++) lat += 180.0f;
  for (int k = 0; lat > 90.0f && k < 64; k++) lat -= 180.0f;

  // The comparisons are written so that a NaN fails them and takes this exit. Points outside the
  // file, or a context without heights, count as land at height 0.
  if (!c.TopoData || !(lon >= c.Topo_eastlon && lon <= c.Topo_westlon) ||
      !(lat >= c.Topo_southlat && lat <= c.Topo_northlat)) {
    if (water) *water = 0;
    return 0.0f;
  }
  // File rows run from north to south and columns from west to east.
  const int r = file_index(lat, c.Topo_northlat, c.Topo_southlat, c.Topo_rows);
  const int col = file_index(lon, c.Topo_westlon, c.Topo_eastlon, c.Topo_cols);
  // The window includes both ends, so it covers one row more than LatSamples: 2 gives r - 1 to r +
  // 1, and 1 gives r and r + 1. Columns work the same way, and the clamps below cut the window at
  // the file's edges.
  int r0 = r - c.LatSamples / 2;
  int r1 = r0 + c.LatSamples;
  int c0 = col - c.LonSamples / 2;
  int c1 = c0 + c.LonSamples;
  if (r0 < 0) r0 = 0;
  if (r1 > c.Topo_rows - 1) r1 = c.Topo_rows - 1;
  if (c0 < 0) c0 = 0;
  if (c1 > c.Topo_cols - 1) c1 = c.Topo_cols - 1;

  int count = 0, odd = 0;
  int64_t sum = 0;
  for (int i = r0; i <= r1; i++) {
    const int16_t* row = c.TopoData + static_cast<int64_t>(i) * c.Topo_cols;
    for (int j = c0; j <= c1; j++) {
      // Each value carries two things: half of it is the height and its lowest bit marks water.
      // 201 is height 100 under water.
      const int w = row[j];
      count++;
      sum += w / 2;
      if (w & 1) odd++;
    }
  }
  if (count == 0) {
    if (water) *water = 0;
    return 0.0f;
  }
  // Water needs more than half of the samples, with the half rounded down: of 9 samples 5 are
  // enough and 4 are not.
  if (water) *water = odd > count / 2 ? 1 : 0;
  return static_cast<float>(sum) / static_cast<float>(count);
}

void init_topo_color_table(uint32_t* table, int size, float minhgt, float maxhgt) {
  if (!table || size < 1) return;
  // Entries the ramp does not reach stay white. The last entry is a blue kept for water: init_topo
  // gives water vertices index 255 in its table of 256.
  for (int i = 0; i < size - 1; i++) table[i] = 0xffffffffu;
  table[size - 1] = 0xffff1919u;
  // Without a finite, non-empty height range the ramp cannot be scaled, so the land entries stay
  // white.
  if (minhgt == maxhgt || !std::isfinite(minhgt) || !std::isfinite(maxhgt)) return;
  for (int p = 0; p < 6; p++) {
    // Converts the span's heights to table positions. For a range of 0 to 2 km and 256 entries,
    // the span from 0.1 to 1.0 runs from 12.75 to 127.5 and fills entries 12 to 126.
    const float s = (topo_ramp[p].height - minhgt) / (maxhgt - minhgt) * (size - 1);
    const float e = (topo_ramp[p + 1].height - minhgt) / (maxhgt - minhgt) * (size - 1);
    if (!(e > s)) continue;
    const float dr = (topo_ramp[p + 1].red - topo_ramp[p].red) / (e - s);
    const float dg = (topo_ramp[p + 1].green - topo_ramp[p].green) / (e - s);
    const float db = (topo_ramp[p + 1].blue - topo_ramp[p].blue) / (e - s);
    // Only the entries inside the table are visited (a narrow height range
    // makes the walk enormous); each gets the color the walk gives it.
    const double js = std::trunc(static_cast<double>(s));
    const double je = std::trunc(static_cast<double>(e));
    // The upper end is exclusive and at most size - 1, so the water entry is never overwritten.
    const double lo = std::fmax(js, 0.0), hi = std::fmin(je, static_cast<double>(size - 1));
    for (double j = lo; j < hi; j += 1.0) {
      // Counted from the span's own start, not from lo, so a span that begins below the table
      // enters it with the color it has reached by then.
      const float k = static_cast<float>(j - js);
      table[static_cast<int>(j)] = pack_opaque(topo_ramp[p].red + k * dr,
                                               topo_ramp[p].green + k * dg,
                                               topo_ramp[p].blue + k * db);
    }
  }
}

// These blocks come from malloc, unlike TopoData, which belongs to the pool and is released by
// free_topo. Clearing the pointers lets this be called again.
void free_topo_mesh(talvor_context* ctx) {
  std::free(ctx->TopoVertex);
  std::free(ctx->TopoNormal);
  std::free(ctx->TopoTexcoord);
  std::free(ctx->TopoFlatVertex);
  std::free(ctx->TopoHeightIndex);
  ctx->TopoVertex = nullptr;
  ctx->TopoNormal = nullptr;
  ctx->TopoTexcoord = nullptr;
  ctx->TopoFlatVertex = nullptr;
  ctx->TopoHeightIndex = nullptr;
  ctx->TopoRows = ctx->TopoCols = 0;
}

int init_topo(talvor_context* ctx, const char* filename, int textureflag, int hires) {
  // The previous data set's mesh (if any) goes first.
  free_topo_mesh(ctx);
  const int have_heights = read_topo(ctx, filename);
  // With textureflag set the mesh is built even without heights; elevation then returns 0 for
  // every vertex.
  if (!have_heights && !textureflag) return 0;

  const float W = ctx->Xmax - ctx->Xmin;
  const float H = ctx->Ymax - ctx->Ymin;
  const bool file_size_mesh = ctx->Nr == ctx->Topo_rows && ctx->Nc == ctx->Topo_cols;
  int64_t rows, cols;
  if (file_size_mesh) {
    rows = ctx->Topo_rows;
    cols = ctx->Topo_cols;
  } else {
    const double n = hires ? 50000.0 : 5000.0;
    // Chosen so that (W x k) x (H x k) equals the vertex budget with nearly square cells. W = 2
    // and H = 1 with 5000 vertices give k = 50, so 100 columns and 50 rows.
    const double k = std::sqrt(n / (static_cast<double>(W) * H));
    const double cw = std::trunc(W * k + 0.5), rh = std::trunc(H * k + 0.5);
    // A box without area has no sensible budget.
    cols = std::isfinite(cw) && cw < 1.0e6 ? static_cast<int64_t>(cw) : 0;
    rows = std::isfinite(rh) && rh < 1.0e6 ? static_cast<int64_t>(rh) : 0;
  }
  // A mesh needs two rows and two columns (its spacing divides by one less).
  if (rows < 2) rows = 2;
  if (cols < 2) cols = 2;
  const int64_t nv = rows * cols;

  auto* vert = static_cast<float(*)[3]>(std::malloc(static_cast<size_t>(nv) * sizeof(float[3])));
  auto* norm = static_cast<float(*)[3]>(std::malloc(static_cast<size_t>(nv) * sizeof(float[3])));
  auto* tex = static_cast<float(*)[2]>(std::malloc(static_cast<size_t>(nv) * sizeof(float[2])));
  auto* flat = static_cast<float(*)[3]>(std::malloc(static_cast<size_t>(nv) * sizeof(float[3])));
  auto* index = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(nv)));
  // The heights and quad normals are scratch space that the guards return on every way out,
  // whereas the five malloc blocks above become the context's on success.
  pool_block heights{ctx, allocate(ctx, nv * 4), nv * 4};
  pool_block quads{ctx, nullptr, nv * 12};
  if (heights.ptr) quads.ptr = allocate(ctx, nv * 12);
  if (!vert || !norm || !tex || !flat || !index || !heights.ptr || !quads.ptr) {
    std::printf("Not enough memory for the topography mesh\n");
    std::free(vert);
    std::free(norm);
    std::free(tex);
    std::free(flat);
    std::free(index);
    return 0;
  }
  auto* hgt = static_cast<float*>(heights.ptr);

  // Texture coordinates: (0, 0) north-west, (1, 1) south-east.
  {
    const float ds = 1.0f / static_cast<float>(cols - 1);
    const float dt = 1.0f / static_cast<float>(rows - 1);
    float t = 0.0f;
    for (int64_t i = 0; i < rows; i++, t += dt) {
      float s = 0.0f;
      for (int64_t j = 0; j < cols; j++, s += ds) {
        tex[i * cols + j][0] = s;
        tex[i * cols + j][1] = t;
      }
    }
  }

  if (!ctx->CurvedBox) {
    const float dx = W / static_cast<float>(cols - 1);
    const float dy = H / static_cast<float>(rows - 1);
    if (have_heights) {
      if (file_size_mesh) {
        // elevation reads its window from the context, so both sizes are set before the vertex
        // loop. A mesh of the file's own size takes the smallest window.
        ctx->LatSamples = ctx->LonSamples = 1;
      } else {
        ctx->LatSamples = window_size(
            dy, (static_cast<double>(ctx->Topo_northlat) - ctx->Topo_southlat) / ctx->Topo_rows);
        ctx->LonSamples = window_size(
            dx, (static_cast<double>(ctx->Topo_westlon) - ctx->Topo_eastlon) / ctx->Topo_cols);
      }
    }
    // Rows start at Ymax and go down, which matches the texture coordinates above, where t = 0 is
    // north.
    float y = ctx->Ymax;
    for (int64_t i = 0; i < rows; i++, y -= dy) {
      float x = ctx->Xmin;
      for (int64_t j = 0; j < cols; j++, x += dx) {
        const int64_t v = i * cols + j;
        float lat = 0.0f, lon = 0.0f, h0 = 0.0f;
        xyz_to_geo(ctx, -1, -1, x, y, 0.0f, &lat, &lon, &h0);
        int water = 0;
        const float h = elevation(ctx, lat, lon, &water) / 1000.0f;
        float z = height_to_z(ctx, h);
        // Terrain within 0.01 of the box floor is lifted to 0.01 above it, so it does not coincide
        // with the flat mesh, which lies exactly at Zmin.
        if (std::fabs(ctx->Zmin - z) < 0.01f) z = ctx->Zmin + 0.01f;
        vert[v][0] = x;
        vert[v][1] = y;
        vert[v][2] = z;
        flat[v][0] = x;
        flat[v][1] = y;
        flat[v][2] = ctx->Zmin;
        hgt[v] = h;
        // 255 marks water for the later passes; the 0 for land is a placeholder until the height
        // range is known.
        index[v] = water ? 255 : 0;
      }
    }
  } else {
    const float dlat = (ctx->NorthBound - ctx->SouthBound) / static_cast<float>(rows - 1);
    // Longitude falls from WestBound to EastBound along a row, so the step is subtracted and
    // column 0 is the western edge, as in the flat box.
    const float dlon = (ctx->WestBound - ctx->EastBound) / static_cast<float>(cols - 1);
    float lat = ctx->NorthBound;
    for (int64_t i = 0; i < rows; i++, lat -= dlat) {
      float lon = ctx->WestBound;
      for (int64_t j = 0; j < cols; j++, lon -= dlon) {
        const int64_t v = i * cols + j;
        int water = 0;
        const float h = elevation(ctx, lat, lon, &water) / 1000.0f;
        const float bottom = ctx->BottomBound;
        float p[3] = {0.0f, 0.0f, 0.0f}, q[3] = {0.0f, 0.0f, 0.0f};
        geo_to_xyz(ctx, -1, -1, 1, &lat, &lon, &h, &p[0], &p[1], &p[2]);
        geo_to_xyz(ctx, -1, -1, 1, &lat, &lon, &bottom, &q[0], &q[1], &q[2]);
        std::memcpy(vert[v], p, sizeof p);
        std::memcpy(flat[v], q, sizeof q);
        hgt[v] = h;
        index[v] = water ? 255 : 0;
      }
    }
  }

  ctx->MinTopoHgt = 10000.0f;
  ctx->MaxTopoHgt = -10000.0f;
  // Water vertices count towards the range too, although they do not use it for their own index.
  for (int64_t v = 0; v < nv; v++) {
    if (hgt[v] < ctx->MinTopoHgt) ctx->MinTopoHgt = hgt[v];
    if (hgt[v] > ctx->MaxTopoHgt) ctx->MaxTopoHgt = hgt[v];
  }
  const float lo = ctx->MinTopoHgt, hi = ctx->MaxTopoHgt;
  for (int64_t v = 0; v < nv; v++) {
    if (index[v] == 255) continue;
    // Level terrain would divide by zero below, so all its land takes entry 0.
    if (lo == hi) {
      index[v] = 0;
      continue;
    }
    // Land is spread over 0..254, leaving 255 to water alone. With a range of 0 to 2 km, a height
    // of 0.5 gives 63.5 and so index 63.
    const double k = std::trunc(static_cast<double>((hgt[v] - lo) / (hi - lo) * 254.0f));
    index[v] = static_cast<uint8_t>(k < 0.0 ? 0 : k > 254.0 ? 254 : k);
  }

  // Quad normals a x b with a down the column and b along the row, then each
  // vertex's normal from the up to four quads around it.
  auto* qn = static_cast<float(*)[3]>(quads.ptr);
  // Each quad is stored under its north-west vertex, so the last row and column of qn stay unset
  // and must not be read. For level ground in the flat box the product points up the z axis.
  for (int64_t i = 0; i + 1 < rows; i++)
    for (int64_t j = 0; j + 1 < cols; j++) {
      const float* p = vert[i * cols + j];
      const float* pa = vert[(i + 1) * cols + j];
      const float* pb = vert[i * cols + j + 1];
      const float a[3] = {pa[0] - p[0], pa[1] - p[1], pa[2] - p[2]};
      const float b[3] = {pb[0] - p[0], pb[1] - p[1], pb[2] - p[2]};
      float* n = qn[i * cols + j];
      n[0] = a[1] * b[2] - a[2] * b[1];
      n[1] = a[2] * b[0] - a[0] * b[2];
      n[2] = a[0] * b[1] - a[1] * b[0];
    }
  for (int64_t i = 0; i < rows; i++)
    for (int64_t j = 0; j < cols; j++) {
      float s[3] = {0.0f, 0.0f, 0.0f};
      for (int64_t qi = i - 1; qi <= i; qi++)
        for (int64_t qj = j - 1; qj <= j; qj++) {
          // Skips quads beyond the mesh: a corner vertex has one, an edge vertex two and an inner
          // one four. The quad normals are not normalised, so larger quads weigh more in the sum.
          if (qi < 0 || qj < 0 || qi + 1 >= rows || qj + 1 >= cols) continue;
          for (int k = 0; k < 3; k++) s[k] += qn[qi * cols + qj][k];
        }
      const float len = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
      float* n = norm[i * cols + j];
      if (len > 0.0f) {
        n[0] = s[0] / len;
        n[1] = s[1] / len;
        n[2] = s[2] / len;
      } else {
        // Degenerate neighbourhood: straight up.
        n[0] = n[1] = 0.0f;
        n[2] = 1.0f;
      }
    }

  // The context takes ownership only now, with every array filled; free_topo_mesh releases them.
  ctx->TopoVertex = vert;
  ctx->TopoNormal = norm;
  ctx->TopoTexcoord = tex;
  ctx->TopoFlatVertex = flat;
  ctx->TopoHeightIndex = index;
  ctx->TopoRows = static_cast<int>(rows);
  ctx->TopoCols = static_cast<int>(cols);
  // Uses the same height range as the vertex indices above, so that each index finds the color of
  // its height.
  init_topo_color_table(ctx->TopoHeightColors, 256, ctx->MinTopoHgt, ctx->MaxTopoHgt);
  ctx->TopoColorVar = -1;
  return 1;
}

}  // namespace talvor::engine
