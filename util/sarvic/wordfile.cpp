// Word and byte files: 32-bit words and bytes of a file by offset, through a
// small cache of open files.
//
// A file is named by a fixed-length text whose trailing blanks are dropped.
// Every call finds its descriptor in the cache of 8 open files (looked up by
// the exact name; when missing, the entry to reuse next is taken in turn,
// closing the file it held) and goes straight to the file: nothing is
// buffered. A cached descriptor is used only while the name still leads to
// the same file, so a file that was removed and made again, or a relative
// name after a change of directory, is opened afresh. Files are opened for
// reading and writing; writers create missing files with the usual 0666
// request, which the user's file-creation mask narrows.
//
// Words are most significant byte first in the file and native in memory.
// A write past the end of the file first pads the gap with the fill byte
// 0x80, so a never-written word reads as the fill word 0x80808080; a read
// that fails, or stops short at the end of the file, leaves the fill word in
// whatever it could not read. Reads and writes of any length go through in
// pieces; a failed write is reported by the result.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sarvic/sarvic.h"

namespace talvor::sarvic {

namespace {

constexpr int CACHE = 8;
constexpr size_t MAXNAME = 255;
constexpr unsigned char FILL_BYTE = 0x80;
// Words converted per write.
constexpr int64_t CHUNK = 16384;

struct Entry {
  std::string name;
  int fd = -1;
};
Entry cache[CACHE];
int in_use = 0;
int next_entry = 0;

void release(Entry& e) {
  if (e.fd >= 0) {
    ::close(e.fd);
    in_use--;
  }
  e.fd = -1;
  e.name.clear();
}

bool same_file(int fd, const std::string& name) {
  struct stat a {}, b {};
  return ::fstat(fd, &a) == 0 && ::stat(name.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Between most-significant-first order and native order, in place (the
// same swap either way). Written as a plain loop over words so it vectorises.
void swap_words(void* words, int64_t n) {
  if constexpr (std::endian::native == std::endian::little) {
    unsigned char* b = static_cast<unsigned char*>(words);
    for (int64_t i = 0; i < n; i++, b += 4) {
      uint32_t v;
      std::memcpy(&v, b, 4);
      v = __builtin_bswap32(v);
      std::memcpy(b, &v, 4);
    }
  }
}

// Reads up to count bytes at a byte position; the bytes it could not read
// are the fill byte. Gives the number read.
int64_t read_at(int fd, int64_t pos, int64_t count, unsigned char* out) {
  int64_t got = 0;
  while (got < count) {
    const int64_t want = count - got < (int64_t{1} << 30) ? count - got : (int64_t{1} << 30);
    const ssize_t r = ::pread(fd, out + got, static_cast<size_t>(want), static_cast<off_t>(pos + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += r;
  }
  std::memset(out + got, FILL_BYTE, static_cast<size_t>(count - got));
  return got;
}

bool write_all(int fd, int64_t pos, const unsigned char* in, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    const ssize_t r = ::pwrite(fd, in + done, static_cast<size_t>(count - done), static_cast<off_t>(pos + done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += r;
  }
  return true;
}

// Pads the file with fill bytes from its end up to pos.
bool pad_to(int fd, int64_t pos) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  int64_t end = st.st_size;
  static const std::vector<unsigned char> fill(static_cast<size_t>(CHUNK) * 4, FILL_BYTE);
  while (end < pos) {
    const int64_t n = pos - end < static_cast<int64_t>(fill.size()) ? pos - end : static_cast<int64_t>(fill.size());
    if (!write_all(fd, end, fill.data(), n)) return false;
    end += n;
  }
  return true;
}

int read_bytes_at(int fd, int64_t pos, int64_t count, void* out) {
  if (count <= 0) return 0;
  if (pos < 0) {
    std::memset(out, FILL_BYTE, static_cast<size_t>(count));
    return -2;
  }
  return read_at(fd, pos, count, static_cast<unsigned char*>(out)) > 0 ? 0 : -3;
}

int write_bytes_at(int fd, int64_t pos, int64_t count, const void* in) {
  if (pos < 0) return -2;
  if (!pad_to(fd, pos)) return -3;
  if (count <= 0) return 0;
  return write_all(fd, pos, static_cast<const unsigned char*>(in), count) ? 0 : -3;
}

}  // namespace

std::string file_name(std::string_view f) {
  const size_t z = f.find('\0');
  if (z != std::string_view::npos) f = f.substr(0, z);
  std::string_view t = rt::trim(f);
  if (t.empty() && !f.empty()) t = f.substr(0, 1);
  return std::string(t.substr(0, MAXNAME));
}

int lw_open(std::string_view field_name, bool reading) {
  const std::string name = file_name(field_name);
  for (Entry& e : cache) {
    if (e.fd >= 0 && e.name == name) {
      if (same_file(e.fd, name)) return e.fd;
      release(e);
      break;
    }
  }
  Entry& e = cache[next_entry];
  release(e);
  const int flags = O_RDWR | O_CLOEXEC | (reading ? 0 : O_CREAT);
  const int fd = ::open(name.c_str(), flags, 0666);
  if (fd < 0) {
    if (!reading) std::printf("\ncannot open file: %s\n", name.c_str());
    return -1;
  }
  e.name = name;
  e.fd = fd;
  in_use++;
  next_entry = (next_entry + 1) % CACHE;
  return fd;
}

int64_t lw_length(std::string_view name) {
  const int fd = lw_open(name, true);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return -1;
  return st.st_size;
}

std::array<std::string, 8> lw_cache_names() {
  std::array<std::string, 8> names;
  for (int i = 0; i < CACHE; i++) names[static_cast<size_t>(i)] = cache[i].fd >= 0 ? cache[i].name : std::string();
  return names;
}

int lw_cache_next() { return next_entry; }

void lw_close_all() {
  for (Entry& e : cache) release(e);
  next_entry = 0;
}

int read_words(int fd, int64_t offset, int64_t n, void* words) {
  if (n <= 0) return 0;
  const int r = read_bytes_at(fd, offset < 0 ? -1 : 4 * offset, 4 * n, words);
  // Fill words read the same in either order, so the whole buffer is converted.
  swap_words(words, n);
  return r;
}

int write_words(int fd, int64_t offset, int64_t n, const void* words) {
  if (offset < 0) return -2;
  if (!pad_to(fd, 4 * offset)) return -3;
  std::vector<uint32_t> out(static_cast<size_t>(n < CHUNK ? (n > 0 ? n : 0) : CHUNK));
  const unsigned char* in = static_cast<const unsigned char*>(words);
  for (int64_t done = 0; done < n;) {
    const int64_t k = n - done < CHUNK ? n - done : CHUNK;
    std::memcpy(out.data(), in + 4 * done, static_cast<size_t>(4 * k));
    swap_words(out.data(), k);
    if (!write_all(fd, 4 * (offset + done), reinterpret_cast<const unsigned char*>(out.data()), 4 * k)) return -3;
    done += k;
  }
  return 0;
}

int lwi(std::string_view name, int offset, int n, void* words) {
  if (n <= 0) return 0;
  const int fd = lw_open(name, true);
  if (fd < 0) {
    std::memset(words, FILL_BYTE, static_cast<size_t>(n) * 4);
    return -1;
  }
  return read_words(fd, offset, n, words);
}

int lwo(std::string_view name, int offset, int n, const void* words) {
  const int fd = lw_open(name, false);
  if (fd < 0) return -1;
  return write_words(fd, offset, n, words);
}

}  // namespace talvor::sarvic

using namespace talvor::sarvic;
using talvor::sarvic::rt::field;

extern "C" {

int lwi_(const char* name, const int* offset, const int* n, void* words, ftnlen name_len) {
  return lwi(field(name, name_len), *offset, *n, words);
}

int lwo_(const char* name, const int* offset, const int* n, const void* words, ftnlen name_len) {
  return lwo(field(name, name_len), *offset, *n, words);
}

int lbi_(const char* name, const int* offset, const int* count, void* bytes, ftnlen name_len) {
  if (*count <= 0) return 0;
  const int fd = lw_open(field(name, name_len), true);
  if (fd < 0) {
    std::memset(bytes, 0x80, static_cast<size_t>(*count));
    return -1;
  }
  return read_bytes_at(fd, *offset, *count, bytes);
}

int lbo_(const char* name, const int* offset, const int* count, const void* bytes, ftnlen name_len) {
  const int fd = lw_open(field(name, name_len), false);
  if (fd < 0) return -1;
  return write_bytes_at(fd, *offset, *count, bytes);
}

int lwfile_(const char* name, ftnlen name_len) {
  int32_t word = 0;
  return lwi(field(name, name_len), 0, 1, &word) != -1 ? 1 : 0;
}

void swapchar_(int32_t* word) {
  *word = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(*word)));
}

}  // extern "C"
