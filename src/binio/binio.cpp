// Big-endian block I/O: byte reversal on little-endian hosts, a plain
// transfer on big-endian ones.
#include "binio/binio.h"

#include <unistd.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Fixed at compile time, so on a big-endian host swap4 and swap2 have empty bodies and the buffers
// pass through untouched.
constexpr bool host_is_big = std::endian::native == std::endian::big;

void swap4(void* p, int n) {
  if constexpr (!host_is_big) flip4(p, p, n);
}

void swap2(void* p, int n) {
  if constexpr (!host_is_big) flip2(p, p, n);
}

// Byte counts of n items; negative counts transfer nothing.
size_t bytes_of(int n, int size) { return n > 0 ? static_cast<size_t>(n) * static_cast<size_t>(size) : 0; }

// A zero length returns before the system call, so an empty or negative count gives 0 whatever
// state the descriptor is in.
ssize_t raw_read(int fd, void* b, size_t len) {
  if (len == 0) return 0;
  return ::read(fd, b, len);
}

ssize_t raw_write(int fd, const void* b, size_t len) {
  if (len == 0) return 0;
  return ::write(fd, b, len);
}

}  // namespace

void flip4(const void* src, void* dst, int n) {
  const auto* s = static_cast<const unsigned char*>(src);
  auto* d = static_cast<unsigned char*>(dst);
  for (int i = 0; i < n; i++, s += 4, d += 4) {
    // Going through a local word allows unaligned buffers and makes src equal to dst work, since
    // the item is loaded whole before any byte is stored. Bytes 00 00 01 02 come out as 02 01 00
    // 00.
    uint32_t w;
    std::memcpy(&w, s, 4);
    w = __builtin_bswap32(w);
    std::memcpy(d, &w, 4);
  }
}

void flip2(const void* src, void* dst, int n) {
  const auto* s = static_cast<const unsigned char*>(src);
  auto* d = static_cast<unsigned char*>(dst);
  for (int i = 0; i < n; i++, s += 2, d += 2) {
    uint16_t w;
    std::memcpy(&w, s, 2);
    w = __builtin_bswap16(w);
    std::memcpy(d, &w, 2);
  }
}

int read_bytes(int fd, void* b, int n) {
  return static_cast<int>(raw_read(fd, b, bytes_of(n, 1)));
}

namespace {

template <int Size>
int read_items(int fd, void* b, int n) {
  ssize_t got = raw_read(fd, b, bytes_of(n, Size));
  if (got <= 0) return 0;
  // Division drops a trailing partial item: 10 bytes of 4-byte items give 2. The 2 spare bytes
  // stay in the buffer unconverted, and the descriptor has already moved past them.
  int items = static_cast<int>(got / Size);
  if constexpr (Size == 4) swap4(b, items); else swap2(b, items);
  return items;
}

template <int Size>
int write_items(int fd, void* b, int n) {
  if constexpr (Size == 4) swap4(b, n); else swap2(b, n);
  ssize_t put = raw_write(fd, b, bytes_of(n, Size));
  // Reversal is its own inverse, so a second pass over all n items, not just those written,
  // restores the array. The array must therefore be writable, and no other thread may use it
  // during the call.
  if constexpr (Size == 4) swap4(b, n); else swap2(b, n);
  if (put <= 0) return 0;
  return static_cast<int>(put / Size);
}

}  // namespace

int read_int2_array(int fd, int16_t* b, int n) { return read_items<2>(fd, b, n); }
int read_uint2_array(int fd, uint16_t* b, int n) { return read_items<2>(fd, b, n); }
int read_int4_array(int fd, int32_t* b, int n) { return read_items<4>(fd, b, n); }
int read_float4_array(int fd, float* b, int n) { return read_items<4>(fd, b, n); }

int read_int4(int fd, int32_t* i) {
  // The bytes land in a local buffer first, which is what keeps the caller's value intact when
  // fewer than 4 arrive.
  unsigned char w[4];
  if (raw_read(fd, w, 4) != 4) return 0;
  swap4(w, 1);
  std::memcpy(i, w, 4);
  return 1;
}

int read_float4(int fd, float* f) {
  unsigned char w[4];
  if (raw_read(fd, w, 4) != 4) return 0;
  swap4(w, 1);
  // Only finished host-order bytes are copied into the float, so the reversed pattern is never
  // handled as a floating-point value.
  std::memcpy(f, w, 4);
  return 1;
}

int read_block(int fd, void* b, int n, int elsize) {
  switch (elsize) {
    case 1:
      return static_cast<int>(raw_read(fd, b, bytes_of(n, 1)));
    case 2:
    case 4: {
      ssize_t got = raw_read(fd, b, bytes_of(n, elsize));
      // A failed read (-1) counts as no element.
      int items = got > 0 ? static_cast<int>(got / elsize) : 0;
      // After a short read the buffer stays in file order, unlike the array readers, which convert
      // the items that did arrive.
      if (items == n) {
        if (elsize == 4) swap4(b, n); else swap2(b, n);
      }
      return items;
    }
    default:
      std::printf("Fatal error in read_block(): bad elsize (%d)\n", elsize);
      // abort() need not flush stdio buffers, so without this the message could be lost.
      std::fflush(stdout);
      std::abort();
  }
}

int write_bytes(int fd, const void* b, int n) {
  return static_cast<int>(raw_write(fd, b, bytes_of(n, 1)));
}

int write_int2_array(int fd, int16_t* b, int n) { return write_items<2>(fd, b, n); }
int write_uint2_array(int fd, uint16_t* b, int n) { return write_items<2>(fd, b, n); }
int write_int4_array(int fd, int32_t* b, int n) { return write_items<4>(fd, b, n); }
int write_float4_array(int fd, float* b, int n) { return write_items<4>(fd, b, n); }

int write_int4(int fd, int32_t i) {
  // Swapping a local copy means nothing has to be swapped back, unlike in the array writers.
  unsigned char w[4];
  std::memcpy(w, &i, 4);
  swap4(w, 1);
  return raw_write(fd, w, 4) > 0 ? 1 : 0;
}

int write_float4(int fd, float f) {
  unsigned char w[4];
  std::memcpy(w, &f, 4);
  swap4(w, 1);
  return raw_write(fd, w, 4) > 0 ? 1 : 0;
}

int write_block(int fd, void* b, int n, int elsize) {
  switch (elsize) {
    case 1:
      return static_cast<int>(raw_write(fd, b, bytes_of(n, 1)));
    case 2:
    case 4: {
      if (elsize == 4) swap4(b, n); else swap2(b, n);
      ssize_t put = raw_write(fd, b, bytes_of(n, elsize));
      // Undoes the swap above before the result is examined, so a failed write also leaves host
      // order.
      if (elsize == 4) swap4(b, n); else swap2(b, n);
      return put > 0 ? static_cast<int>(put / elsize) : 0;
    }
    default:
      std::printf("Fatal error in write_block(): bad elsize (%d)\n", elsize);
      std::fflush(stdout);
      std::abort();
  }
}
