// What the readers share: refusing a file, naming an unnamed variable, the
// entries of a grid's descriptive words, opening a file only when it is a
// regular one, closing it on every way out and reading a block of bytes
// whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "import/database.h"
#include "import/projlist.h"
#include "import/readers.h"

namespace talvor::importer {

// Turns unusable input into a message or a plain failure value, and scaled integers into a grid's
// projection and vertical system. The stream opener is built on the descriptor opener, so both
// accept the same files. Block reads take an explicit position and leave the descriptor's own
// offset where it was.
int refuse_file(const char* name, const char* why) {
  std::printf("Error: %s %s, file ignored\n", name, why);
  return 0;
}

std::string name_or_placeholder(std::string name, const char* what, const char* prefix, int number, const char* file) {
  if (!name.empty()) return name;
  std::string made = bounded_format("%s%d", prefix, number);
  std::printf("Warning: %s %d of %s has no name, it is called %s\n", what, number, file, made.c_str());
  return made;
}

namespace {
float ten_thousandths(int32_t w) { return static_cast<float>(w / 10000.0); }
float thousandths(int32_t w) { return static_cast<float>(w / 1000.0); }
}  // namespace

proj_info* words_projection(grid_db* db, int nr, int nc, int32_t lat, int32_t lon, int32_t rowinc, int32_t colinc) {
  const float args[4] = {ten_thousandths(lat), ten_thousandths(lon), ten_thousandths(rowinc), ten_thousandths(colinc)};
  return new_projection(db, 1, nr, nc, args);
}

vcs_info* words_vcs(grid_db* db, int nl, int32_t top, int32_t levinc) {
  const float inc = thousandths(levinc);
  // The bottom height is worked back from the top: top 10000, levinc 500 and nl 21 give 10.0 - 20
  // * 0.5 = 0.0 km.
  const float args[2] = {thousandths(top) - static_cast<float>(nl - 1) * inc, inc};
  return new_vcs(db, 1, nl, 0, args);
}

int open_regular_file(const char* name, int64_t* size) {
  const int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    // Set after the close, which may change errno itself.
    errno = EINVAL;
    return -1;
  }
  if (size) *size = static_cast<int64_t>(st.st_size);
  return fd;
}

std::FILE* fopen_regular_file(const char* name) {
  const int fd = open_regular_file(name);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "rb");
  // Until fdopen succeeds the descriptor is still ours to close; afterwards fclose on the stream
  // closes it.
  if (!f) ::close(fd);
  return f;
}

fd_closer::~fd_closer() { ::close(fd); }

bool read_exactly(int fd, int64_t position, void* buffer, int64_t bytes) {
  auto* b = static_cast<unsigned char*>(buffer);
  while (bytes > 0) {
    const ssize_t n = ::pread(fd, b, static_cast<size_t>(bytes), position);
    // An interrupted read is retried at the same place; a return of 0 means the file ended early.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    b += n;
    position += n;
    bytes -= n;
  }
  return true;
}

}  // namespace talvor::importer
