// Map outline reading, placing and clipping (see map.h).
#include "engine/map.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "binio/binio.h"
#include "engine/constants.h"
#include "engine/context.h"
#include "engine/regular_file.h"
#include "engine/rotated/pandg.h"
#include "engine/topography.h"
#include "engine/transforms.h"

namespace talvor::engine {

// Reads polylines of latitude and longitude from a binary outline file, lays them on the terrain
// and clips them to the box. Each vertex is stored twice under one index: at terrain height in
// MapVert and at the floor in FlatMapVert. init_map resets the store and sets the clip bounds,
// then passes neighbouring points to add_line, which clips them and hands the piece to
// store_piece; close_line ends each entry. SegCount indexes the line being built and becomes the
// number of lines once the last is closed.
float height_kludge = 0.0f;

namespace {

// Closes the file on every return path of init_map; a negative descriptor was never opened.
struct fd_guard {
  int fd;
  ~fd_guard() {
    if (fd >= 0) close(fd);
  }
};

// One bit for each side crossed: left of the box and above it gives 1 | 8 = 9. A point exactly on
// a boundary gives 0, so an end that clip has moved there counts as inside.
int outcode(const talvor_context* ctx, float x, float y) {
  int code = 0;
  if (x < ctx->ClipMinX)
    code = 1;
  else if (x > ctx->ClipMaxX)
    code = 2;
  if (y < ctx->ClipMinY)
    code |= 4;
  else if (y > ctx->ClipMaxY)
    code |= 8;
  return code;
}

// Stores a clipped piece: its terrain ends t1, t2 and floor ends f1, f2.
// Pieces that do not fit in the store any more are dropped.
void store_piece(talvor_context* ctx, const float t1[3], const float t2[3], const float f1[3],
                 const float f2[3], int* newline) {
  if (ctx->SegCount < 0 || ctx->SegCount >= MAP_MAX_LINES) return;
  // A piece that starts where the last one ended adds only its second vertex. The exact comparison
  // works because clip leaves an inside end untouched and equal input converts to equal floats.
  // *newline prevents joining to the previous entry.
  if (!*newline && ctx->VertCount > 0) {
    const float* last = ctx->MapVert[ctx->VertCount - 1];
    if (last[0] == t1[0] && last[1] == t1[1]) {
      if (ctx->VertCount + 1 > MAP_MAX_VERTS) return;
      std::memcpy(ctx->MapVert[ctx->VertCount], t2, sizeof(float[3]));
      std::memcpy(ctx->FlatMapVert[ctx->VertCount], f2, sizeof(float[3]));
      ctx->VertCount++;
      ctx->Len[ctx->SegCount]++;
      return;
    }
  }
  if (ctx->VertCount + 2 > MAP_MAX_VERTS) return;
  // The outline left the box and came back, so a new line starts here. When Len is 0 the line is
  // already open and its Start is set.
  if (ctx->Len[ctx->SegCount] > 0) {
    if (ctx->SegCount + 1 >= MAP_MAX_LINES) return;  // no room for another line
    ctx->SegCount++;
    ctx->Start[ctx->SegCount] = ctx->VertCount;
  }
  *newline = 0;
  const int v = ctx->VertCount;
  std::memcpy(ctx->MapVert[v], t1, sizeof(float[3]));
  std::memcpy(ctx->MapVert[v + 1], t2, sizeof(float[3]));
  std::memcpy(ctx->FlatMapVert[v], f1, sizeof(float[3]));
  std::memcpy(ctx->FlatMapVert[v + 1], f2, sizeof(float[3]));
  ctx->VertCount += 2;
  ctx->Len[ctx->SegCount] = 2;
}

// The polyline being built is finished; the next one begins empty.
void close_line(talvor_context* ctx) {
  // An entry clipped away entirely leaves no empty line behind; its slot serves the next entry.
  if (ctx->Len[ctx->SegCount] <= 0) return;
  ctx->SegCount++;
  if (ctx->SegCount < MAP_MAX_LINES) {
    ctx->Start[ctx->SegCount] = ctx->VertCount;
    ctx->Len[ctx->SegCount] = 0;
  }
}

// Whether a point converted back from the box misses the one given (it lies
// outside the projection's valid range).
bool misses(const talvor_context* ctx, float x, float y, float z, float lat, float lon) {
  // Longitudes a full turn apart count as equal: 190 given and -170 returned differ by -360, which
  // is no miss.
  float la = 0.0f, lo = 0.0f, h = 0.0f;
  xyz_to_geo(ctx, -1, -1, x, y, z, &la, &lo, &h);
  const float dlon = lo - lon;
  if (std::fabs(la - lat) > 0.1f) return true;
  return std::fabs(dlon) > 0.1f && std::fabs(dlon + 360.0f) > 0.1f &&
         std::fabs(dlon - 360.0f) > 0.1f;
}

}  // namespace

int clip(const talvor_context* ctx, float* x1, float* y1, float* x2, float* y2, float limit) {
  // Also rejects values that are not numbers.
  if (!(std::fabs(*x1) <= limit) || !(std::fabs(*y1) <= limit) || !(std::fabs(*x2) <= limit) ||
      !(std::fabs(*y2) <= limit))
    return 0;
  // The slope is taken from the original ends, so a second cut does not build on a rounded slope.
  // With bounds 0 to 10, (-5,2)-(5,12) first becomes (0,7)-(5,12), then (0,7)-(3,10).
  const float x10 = *x1, y10 = *y1, x20 = *x2, y20 = *y2;
  // Each pass moves an end onto one more boundary: four passes at most.
  for (int pass = 0; pass < 8; pass++) {
    const int c1 = outcode(ctx, *x1, *y1), c2 = outcode(ctx, *x2, *y2);
    if (c1 == 0 && c2 == 0) return 1;
    // Both ends lie beyond the same side, so nothing of the piece can be inside.
    if (c1 & c2) return 0;
    if (((c1 & 1) && (c2 & 2)) || ((c1 & 2) && (c2 & 1)) || ((c1 & 4) && (c2 & 8)) ||
        ((c1 & 8) && (c2 & 4)))
      return 0;
    const bool first = c1 != 0;
    const int code = first ? c1 : c2;
    float* mx = first ? x1 : x2;
    float* my = first ? y1 : y2;
    const float ox = first ? *x2 : *x1, oy = first ? *y2 : *y1;
    if (code & 3) {
      const float X = (code & 1) ? ctx->ClipMinX : ctx->ClipMaxX;
      if (x20 == x10) return 0;
      *my = oy + (y20 - y10) * (X - ox) / (x20 - x10);
      *mx = X;
    } else {
      const float Y = (code & 4) ? ctx->ClipMinY : ctx->ClipMaxY;
      if (y20 == y10) return 0;
      *mx = ox + (x20 - x10) * (Y - oy) / (y20 - y10);
      *my = Y;
    }
  }
  return 0;
}

void add_line(talvor_context* ctx, float lat1, float lon1, float hgt1, float lat2, float lon2,
              float hgt2, int* newline) {
  // Zero means not yet set. The lift is 1/25 of the box's height range and is used only for a
  // curved box.
  if (height_kludge == 0.0f) height_kludge = (ctx->TopBound - ctx->BottomBound) / 25.0f;

  // A flat box is clipped after conversion, in box coordinates; a curved one before it, in
  // latitude and longitude. The bounds set by init_map differ to match.
  if (!ctx->CurvedBox) {
    float x1 = 0, y1 = 0, z1 = 0, x2 = 0, y2 = 0, z2 = 0;
    geo_to_xyz(ctx, -1, -1, 1, &lat1, &lon1, &hgt1, &x1, &y1, &z1);
    geo_to_xyz(ctx, -1, -1, 1, &lat2, &lon2, &hgt2, &x2, &y2, &z2);
    float la1 = lat1, lo1 = lon1, la2 = lat2, lo2 = lon2;
    if (ctx->Projection == PROJ_ROTATED) {
      pandg_for(la1, lo1, ctx->CentralLat, ctx->CentralLon, ctx->Rotation);
      pandg_for(la2, lo2, ctx->CentralLat, ctx->CentralLon, ctx->Rotation);
    }
    // A piece from -179 to 179 degrees would be drawn right across the map instead of over the
    // seam.
    bool drop = (lo1 < -150.0f && lo2 > 150.0f) || (lo2 < -150.0f && lo1 > 150.0f);
    if (!drop && (ctx->Projection == PROJ_LAMBERT || ctx->Projection == PROJ_STEREO))
      drop = misses(ctx, x1, y1, z1, lat1, lon1) || misses(ctx, x2, y2, z2, lat2, lon2);
    // 200 exceeds the limit of 100 given to clip, which then rejects the piece.
    if (drop) x1 = 200.0f;
    z1 += 0.015f;
    z2 += 0.015f;
    // Heights along the clipped piece follow its ends.
    if (!clip(ctx, &x1, &y1, &x2, &y2, 100.0f)) return;
    const float floor_z = ctx->Zmin + 0.01f;
    const float t1[3] = {x1, y1, z1}, t2[3] = {x2, y2, z2};
    const float f1[3] = {x1, y1, floor_z}, f2[3] = {x2, y2, floor_z};
    store_piece(ctx, t1, t2, f1, f2, newline);
  } else {
    hgt1 += height_kludge;
    hgt2 += height_kludge;
    if (!clip(ctx, &lat1, &lon1, &lat2, &lon2, 1000.0f)) return;
    float t1[3] = {0, 0, 0}, t2[3] = {0, 0, 0}, f1[3] = {0, 0, 0}, f2[3] = {0, 0, 0};
    const float bottom = ctx->BottomBound;
    geo_to_xyz(ctx, -1, -1, 1, &lat1, &lon1, &hgt1, &t1[0], &t1[1], &t1[2]);
    geo_to_xyz(ctx, -1, -1, 1, &lat2, &lon2, &hgt2, &t2[0], &t2[1], &t2[2]);
    geo_to_xyz(ctx, -1, -1, 1, &lat1, &lon1, &bottom, &f1[0], &f1[1], &f1[2]);
    geo_to_xyz(ctx, -1, -1, 1, &lat2, &lon2, &bottom, &f2[0], &f2[1], &f2[2]);
    store_piece(ctx, t1, t2, f1, f2, newline);
  }
}

int init_map(talvor_context* ctx, const char* filename) {
  fd_guard file{open_regular_file(filename)};
  if (file.fd < 0) {
    if (errno == EINVAL)
      std::printf("Map file %s is not a regular file\n", filename);
    else
      std::printf("Map file %s not found\n", filename);
    return 0;
  }
  struct stat st {};
  // A failed fstat counts as an empty file, which the directory check below refuses.
  const int64_t file_size = fstat(file.fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
  const int64_t file_words = file_size / 4;

  int32_t n = 0;
  if (!read_int4(file.fd, &n)) {
    std::printf("Map file %s is too short\n", filename);
    return 0;
  }
  // The count comes from the file: the directory must fit in it, and its
  // words must be countable by the readers' int.
  if (n < 0 || n > INT32_MAX / 6 || static_cast<int64_t>(n) * 6 > file_words - 1) {
    std::printf("Map file %s has a bad directory: %d entries\n", filename, n);
    return 0;
  }
  std::vector<int32_t> dir;
  try {
    dir.resize(static_cast<size_t>(n) * 6);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (n > 0 && read_int4_array(file.fd, dir.data(), n * 6) != n * 6) return 0;

  // The context is untouched until here, so the failures above keep the earlier outlines.
  ctx->VertCount = 0;
  ctx->SegCount = 0;
  ctx->Start[0] = 0;
  ctx->Len[0] = 0;
  if (!ctx->CurvedBox) {
    ctx->ClipMinX = ctx->Xmin;
    ctx->ClipMaxX = ctx->Xmax;
    ctx->ClipMinY = ctx->Ymin;
    ctx->ClipMaxY = ctx->Ymax;
  } else {
    // For a curved box x is latitude and y longitude, with the west bound as the larger value.
    ctx->ClipMinX = ctx->SouthBound;
    ctx->ClipMaxX = ctx->NorthBound;
    ctx->ClipMinY = ctx->EastBound;
    ctx->ClipMaxY = ctx->WestBound;
  }

  int first = 0, last = 0;
  if (ctx->Projection == PROJ_LAMBERT || ctx->Projection == PROJ_STEREO) {
    first = -360;
    last = 360;
  } else {
    // Outlines are repeated a turn away where the box passes 180 degrees: with an east bound of
    // -200, a point at 170 is also tried at -190.
    first = ctx->EastBound < -180.0f ? -360 : 0;
    last = ctx->WestBound > 180.0f ? 360 : 0;
  }

  std::vector<int32_t> words;
  for (int offset = first; offset <= last; offset += 360) {
    // A full store ends the reading quietly, and init_map still returns 1.
    for (int32_t e = 0; e < n && ctx->SegCount <= MAP_MAX_LINES - 1; e++) {
      const int32_t* d = &dir[static_cast<size_t>(e) * 6];
      if (d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 0) continue;
      // Position and count are in 4-byte words from the start of the file: position 25 with count
      // 10 needs 35 words and seeks to byte 100.
      const int64_t pos = d[4], count = d[5];
      if (pos < 0 || count < 0 || pos + count > file_words) {
        std::printf("Map file %s: entry %d lies outside the file\n", filename, e);
        return 0;
      }
      try {
        words.resize(static_cast<size_t>(count));
      } catch (const std::bad_alloc&) {
        return 0;
      }
      if (lseek(file.fd, static_cast<off_t>(pos * 4), SEEK_SET) < 0 ||
          (count > 0 && read_int4_array(file.fd, words.data(), static_cast<int>(count)) != count)) {
        std::printf("Map file %s: entry %d lies outside the file\n", filename, e);
        return 0;
      }
      int newline = 0;
      float plat = 0.0f, plon = 0.0f, phgt = 0.0f;
      // Words come in pairs, so 10 words give five points and four pieces; an odd last word is
      // ignored.
      for (int64_t i = 0; i < count / 2 && ctx->VertCount <= MAP_MAX_VERTS - 1; i++) {
        const float lat = static_cast<float>(words[2 * i] * 0.0001);
        const float lon = static_cast<float>(words[2 * i + 1] * 0.0001 + offset);
        const float hgt = elevation(ctx, lat, lon, nullptr) / 1000.0f;
        if (i == 0) {
          newline = 1;
        } else {
          if (std::isnan(hgt)) std::printf("nan hgt!\n");
          add_line(ctx, plat, plon, phgt, lat, lon, hgt, &newline);
        }
        // The unclipped point is kept, so the next piece starts at the true position even if this
        // one was cut.
        plat = lat;
        plon = lon;
        phgt = hgt;
      }
      close_line(ctx);
    }
  }
  if (ctx->SegCount < MAP_MAX_LINES && ctx->Len[ctx->SegCount] > 0) ctx->SegCount++;
  return 1;
}

}  // namespace talvor::engine
