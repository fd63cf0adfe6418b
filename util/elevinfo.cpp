// elevinfo: summary of a topography file.
//
// A topography file is a 40-byte identifier, four bounds (west, east, north,
// south), the row and column counts and then rows x columns big-endian 16-bit
// words. Each word holds twice the height in metres, its lowest bit flagging
// water. The "TOPO2" form stores the bounds as floats in degrees; any other
// identifier is read as the "TOPO" form, whose bounds are int32 hundredths of
// a degree.
//
// The row and column counts come from the file, so they are checked against
// the file's real size before anything is allocated: a truncated or hostile
// file gets a message and status 1, never a read past the data.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "binio/binio.h"

namespace {

constexpr int64_t kHeaderBytes = 64;  // identifier, four bounds, rows, columns

// Closes the descriptor when the report ends, whatever way it ends.
struct FileGuard {
  int fd;
  ~FileGuard() {
    if (fd >= 0) close(fd);
  }
};

int report(const char* name) {
  FileGuard file{open(name, O_RDONLY)};
  if (file.fd < 0) {
    printf("Error: couldn't open %s for reading\n", name);
    return 1;
  }
  struct stat st {};
  if (fstat(file.fd, &st) != 0) {
    printf("Error: couldn't open %s for reading\n", name);
    return 1;
  }
  const int64_t file_size = st.st_size;

  char id[40];
  if (file_size < kHeaderBytes || read_bytes(file.fd, id, 40) != 40) {
    printf("Error: %s is too short for a topography file\n", name);
    return 1;
  }

  float west = 0, east = 0, north = 0, south = 0;
  int ok = 1;
  if (memcmp(id, "TOPO2", 6) == 0) {
    ok &= read_float4(file.fd, &west);
    ok &= read_float4(file.fd, &east);
    ok &= read_float4(file.fd, &north);
    ok &= read_float4(file.fd, &south);
  } else {
    int32_t b[4] = {0, 0, 0, 0};
    ok &= read_int4_array(file.fd, b, 4) == 4;
    west = static_cast<float>(b[0] / 100.0);
    east = static_cast<float>(b[1] / 100.0);
    north = static_cast<float>(b[2] / 100.0);
    south = static_cast<float>(b[3] / 100.0);
  }
  int32_t rows = 0, cols = 0;
  ok &= read_int4(file.fd, &rows);
  ok &= read_int4(file.fd, &cols);
  if (!ok) {
    printf("Error: %s is too short for a topography file\n", name);
    return 1;
  }
  if (rows <= 0 || cols <= 0) {
    printf("Error: bad size in %s: %d rows, %d columns\n", name, rows, cols);
    return 1;
  }
  const int64_t points = static_cast<int64_t>(rows) * cols;
  if (points > (file_size - kHeaderBytes) / 2) {
    printf("Error: %s is truncated: %d rows x %d columns need %lld bytes of heights, "
           "the file holds %lld\n",
           name, rows, cols, static_cast<long long>(points * 2),
           static_cast<long long>(file_size - kHeaderBytes));
    return 1;
  }

  int16_t* words = static_cast<int16_t*>(malloc(static_cast<size_t>(points) * 2));
  if (!words) {
    printf("malloc failed!\n");
    return 1;
  }
  // Read in pieces, so that no single read asks for more than a read can give.
  constexpr int64_t kPiece = 1 << 20;
  for (int64_t done = 0; done < points;) {
    const int n = static_cast<int>(points - done < kPiece ? points - done : kPiece);
    if (read_int2_array(file.fd, words + done, n) != n) {
      printf("Error: read of %s failed\n", name);
      free(words);
      return 1;
    }
    done += n;
  }
  close(file.fd);
  file.fd = -1;

  int64_t water = 0;
  float min_height = 1.0e30f, max_height = -1.0e30f;
  for (int64_t i = 0; i < points; i++) {
    const int16_t w = words[i];
    if (static_cast<uint16_t>(w) & 1u) water++;
    const float h = static_cast<float>(w / 2);
    if (h < min_height) min_height = h;
    if (h > max_height) max_height = h;
  }
  free(words);

  printf("Topo file: %s\n", name);
  printf("North bound: %g deg\n", north);
  printf("South bound: %g deg\n", south);
  printf("West bound: %g deg\n", west);
  printf("East bound: %g deg\n", east);
  printf("Rows: %d\n", rows);
  printf("Columns: %d\n", cols);
  printf("min height: %g meters\n", min_height);
  printf("max height: %g meters\n", max_height);
  printf("%% water flags: %d\n", static_cast<int>(100 * water / points));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc < 2) {
    printf("Usage:\n");
    printf("   elevinfo topofile\n");
    return 0;
  }
  return report(argv[1]);
}
