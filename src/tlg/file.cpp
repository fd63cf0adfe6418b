// Grid file operations: open, update, create and close a file, and read and
// write one grid at a time, as stored codes or as floats.
//
// A grid record of variable v holds Nl[v] scales, Nl[v] biases and
// Nr * Nc * Nl[v] codes of CompressMode bytes, big-endian; its position is
// computed from the header (in 64 bits: at the format limits a file is far
// larger than 2 GB).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "binio/binio.h"
#include "tlg/grpak.h"
#include "tlg/tlg.h"
#include "tlg/tlg_internal.h"

namespace talvor::tlg {
namespace {

bool step_ok(const tlgstruct* s, int time) { return time >= 0 && time < s->NumTimes && time < MAXTIMES; }
bool var_ok(const tlgstruct* s, int var) { return var >= 0 && var < s->NumVars && var < MAXVARS; }

// The checks before a grid write, each with its message naming the
// operation: the file must be open for writing, step and variable in range.
bool write_allowed(const tlgstruct* s, int time, int var, const char* op) {
  if (s->Mode != 'w') {
    std::printf("Error in %s: file opened for reading,", op);
    std::printf(" not writing.\n");
    return false;
  }
  if (!step_ok(s, time)) {
    std::printf("Error in %s: bad timestep argument (%d)\n", op, time);
    return false;
  }
  if (!var_ok(s, var)) {
    std::printf("Error in %s: bad variable argument (%d)\n", op, var);
    return false;
  }
  return true;
}

// Bytes of the code part of a grid, in 64 bits.
int64_t code_bytes(const tlgstruct* s, int var) {
  return static_cast<int64_t>(s->Nr) * s->Nc * s->Nl[var] * s->CompressMode;
}

// The level count of a variable as the fixed level arrays can hold it.
bool levels_ok(const tlgstruct* s, int var) { return s->Nl[var] >= 0 && s->Nl[var] <= MAXLEVELS; }

// Opens name with flags into s (or a new record), reads the header.
tlgstruct* open_existing(const char* name, tlgstruct* s, int flags, char mode) {
  int fd = ::open(name, flags | O_CLOEXEC);
  if (fd < 0) return nullptr;
  bool allocated = false;
  if (s) {
    tlgInitStruct(s);
  } else {
    s = tlgNewStruct();
    if (!s) {
      ::close(fd);
      return nullptr;
    }
    allocated = true;
  }
  s->FileDesc = fd;
  s->Mode = mode;
  bool ok = read_tlg_header(s) == 1;
  if (ok && mode == 'w' && s->FileFormat != 0) {
    // Grids of the older format have another layout: writing into such a
    // file would corrupt it.
    std::printf("Error: tlg library can't write grpak format files.\n");
    ok = false;
  }
  if (!ok) {
    ::close(fd);
    if (allocated) {
      tlgFreeStruct(s);
    } else {
      s->FileDesc = -1;
      s->Mode = 0;
    }
    return nullptr;
  }
  return s;
}

// Writes n items of size bytes from src at the descriptor's position, in
// file byte order, without touching src. False on a short write.
bool write_items(int fd, const void* src, int64_t n, int size) {
  const auto* p = static_cast<const unsigned char*>(src);
  if (size == 1 || std::endian::native == std::endian::big) {
    int64_t left = n * size;
    while (left > 0) {
      int chunk = left > (1 << 30) ? (1 << 30) : static_cast<int>(left);
      if (write_bytes(fd, p, chunk) != chunk) return false;
      p += chunk;
      left -= chunk;
    }
    return true;
  }
  constexpr int CHUNK = 1 << 14;
  alignas(4) unsigned char buf[CHUNK * 4];
  while (n > 0) {
    int items = n > CHUNK ? CHUNK : static_cast<int>(n);
    if (size == 4) flip4(p, buf, items); else flip2(p, buf, items);
    int bytes = items * size;
    if (write_bytes(fd, buf, bytes) != bytes) return false;
    p += bytes;
    n -= items;
  }
  return true;
}

}  // namespace
}  // namespace talvor::tlg

using namespace talvor::tlg;

tlgstruct* tlgOpenFile(const char* name, tlgstruct* s) { return open_existing(name, s, O_RDONLY, 'r'); }

tlgstruct* tlgUpdateFile(const char* name, tlgstruct* s) { return open_existing(name, s, O_RDWR, 'w'); }

int tlgCreateFile(const char* name, tlgstruct* s) {
  // The record is checked before the file is opened, so a create that is
  // bound to fail leaves an existing file of that name as it was.
  bool ok = true;
  if (s->FileFormat != 0) {
    std::printf("Error: tlg library can't write grpak format files.\n");
    ok = false;
  } else if (!tlgVerifyStruct(s)) {
    ok = false;
  }
  if (!ok) {
    s->FileDesc = -1;
    s->Mode = 0;
    return 0;
  }
  int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    std::printf("Error in tlgCreateFile: open failed\n");
    s->FileDesc = -1;
    s->Mode = 0;
    return 0;
  }
  s->FileDesc = fd;
  s->Mode = 'w';
  // A record taken from an open file keeps that file's first grid position
  // (its header is written to end there), so a copy of a header has at least
  // the room for stamps its original had. A position that leaves less room
  // than a new header reserves (for one, a record reused after creating a
  // smaller file) gives way to a new header with its reserved space.
  const int64_t fresh = header_bytes(s->NumVars, s->NumTimes) + RESERVED_HEADER_SPACE;
  if (s->FirstGridPos < fresh) s->FirstGridPos = 0;
  return write_tlg_header(s);
}

int tlgCloseFile(tlgstruct* s) {
  int result;
  if (s->Mode == 'w') {
    result = 0;
    if (lseek(s->FileDesc, 0, SEEK_SET) == 0) result = write_tlg_header(s);
    if (::close(s->FileDesc) != 0) {
      std::printf("Error in tlgCloseFile: close failed\n");
      result = 0;
    }
  } else if (s->Mode == 'r') {
    ::close(s->FileDesc);
    result = 1;
  } else {
    std::printf("Error in tlgCloseFile: bad tlgstruct argument\n");
    return 0;
  }
  s->FileDesc = -1;
  s->Mode = 0;
  return result;
}

int tlgReadCompressedGrid(tlgstruct* s, int time, int var, float* ga, float* gb, void* codes) {
  if (!step_ok(s, time)) {
    std::printf("Error in tlgReadCompressedGrid: bad timestep argument (%d)\n", time);
    return 0;
  }
  if (!var_ok(s, var)) {
    std::printf("Error in tlgReadCompressedGrid: bad var argument (%d)\n", var);
    return 0;
  }
  if (s->FileFormat != 0) return read_comp_grid(s, time, var, ga, gb, static_cast<uint8_t*>(codes));

  const int64_t ncodes = static_cast<int64_t>(s->Nr) * s->Nc * s->Nl[var];
  const int nl = s->Nl[var];
  bool ok = levels_ok(s, var) && ncodes >= 0 && ncodes <= INT32_MAX &&
            (s->CompressMode == 1 || s->CompressMode == 2 || s->CompressMode == 4) &&
            lseek(s->FileDesc, grid_position(s, time, var), SEEK_SET) >= 0;
  ok = ok && (nl == 0 || (read_float4_array(s->FileDesc, ga, nl) == nl &&
                          read_float4_array(s->FileDesc, gb, nl) == nl));
  ok = ok && read_block(s->FileDesc, codes, static_cast<int>(ncodes), s->CompressMode) == ncodes;
  if (!ok) {
    std::printf("Error in tlgReadCompressedGrid: read failed, bad file?\n");
    return 0;
  }
  return 1;
}

int tlgReadGrid(tlgstruct* s, int time, int var, float* data) {
  if (!step_ok(s, time)) {
    std::printf("Error in tlgReadGrid: bad timestep argument (%d)\n", time);
    return 0;
  }
  if (!var_ok(s, var)) {
    std::printf("Error in tlgReadGrid: bad variable argument (%d)\n", var);
    return 0;
  }
  const int64_t bytes = code_bytes(s, var);
  void* codes = bytes >= 0 && bytes <= INT32_MAX ? std::malloc(bytes > 0 ? bytes : 1) : nullptr;
  if (!codes) {
    std::printf("Error in tlgReadGrid: out of memory (needed %lld bytes)\n", static_cast<long long>(bytes));
    return 0;
  }
  float ga[MAXLEVELS], gb[MAXLEVELS];
  int ok = tlgReadCompressedGrid(s, time, var, ga, gb, codes);
  if (ok) tlgDecompressGrid(s->Nr, s->Nc, s->Nl[var], s->CompressMode, codes, ga, gb, data);
  std::free(codes);
  return ok;
}

int tlgWriteCompressedGrid(tlgstruct* s, int time, int var, const float* ga, const float* gb,
                           const void* codes) {
  if (!write_allowed(s, time, var, "tlgWriteCompressedGrid")) return 0;
  if (lseek(s->FileDesc, grid_position(s, time, var), SEEK_SET) < 0) {
    std::printf("Error in tlgWrite[Compressed]Grid: seek failed, disk full?\n");
    return 0;
  }
  const int nl = s->Nl[var];
  const int64_t ncodes = static_cast<int64_t>(s->Nr) * s->Nc * nl;
  if (!write_items(s->FileDesc, ga, nl, 4) || !write_items(s->FileDesc, gb, nl, 4) ||
      !write_items(s->FileDesc, codes, ncodes, s->CompressMode)) {
    std::printf("Error in tlgWrite[Compressed]Grid: write failed, disk full?\n");
    return 0;
  }
  return 1;
}

int tlgWriteGrid(tlgstruct* s, int time, int var, const float* data) {
  if (!write_allowed(s, time, var, "tlgWriteGrid")) return 0;
  const int64_t bytes = code_bytes(s, var);
  void* codes = bytes >= 0 && bytes <= INT32_MAX && levels_ok(s, var) ? std::malloc(bytes > 0 ? bytes : 1) : nullptr;
  if (!codes) {
    std::printf("Error in tlgWriteGrid: out of memory (needed %lld bytes)\n", static_cast<long long>(bytes));
    return 0;
  }
  float ga[MAXLEVELS], gb[MAXLEVELS], min, max;
  tlgCompressGrid(s->Nr, s->Nc, s->Nl[var], s->CompressMode, data, codes, ga, gb, &min, &max);
  if (min < s->MinVal[var]) s->MinVal[var] = min;
  if (max > s->MaxVal[var]) s->MaxVal[var] = max;
  int result = tlgWriteCompressedGrid(s, time, var, ga, gb, codes);
  std::free(codes);
  return result;
}
