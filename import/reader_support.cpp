// What the readers share: refusing a file, naming an unnamed variable,
// opening a file only when it is a regular one and reading a block of bytes
// whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "import/database.h"
#include "import/readers.h"

namespace talvor::importer {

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

int open_regular_file(const char* name, int64_t* size) {
  const int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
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
  if (!f) ::close(fd);
  return f;
}

bool read_exactly(int fd, int64_t position, void* buffer, int64_t bytes) {
  auto* b = static_cast<unsigned char*>(buffer);
  while (bytes > 0) {
    const ssize_t n = ::pread(fd, b, static_cast<size_t>(bytes), position);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    b += n;
    position += n;
    bytes -= n;
  }
  return true;
}

}  // namespace talvor::importer
