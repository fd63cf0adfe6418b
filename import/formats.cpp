// Input format recognition.
//
// A file's format is decided from its base name and its first 200 bytes,
// tests in this order, the first match deciding:
//   1. a base name of exactly 8 characters beginning "KBDF": KBDF (1);
//   2. likewise "GRID": Sarvic GRID (6);
//   3. the model labels of EPA output at bytes 16..23 or 144..159: EPA (2);
//   4. "TLG\n" at byte 0, or three 0x80 bytes (the older form): grid file (3);
//   5. "DSET" at byte 0, in any case (GrADS writes its keywords in lower
//      case): GrADS descriptor (4), whatever the file's length;
//   6. a leading number 1..99 after blanks (the variable count of a VIS
//      file): VIS (5).
// Any other file shorter than 200 bytes is unknown whatever its name: a
// small descriptor of a few lines is common, a small file of the other
// formats holds no grid. Only regular
// files are looked at: a directory or a pipe is refused before any read
// (a pipe could keep the reader waiting for ever).
//
// Each format's pair of reader operations sits in one table; recognition
// and every later read of values dispatch through it.
#include "import/formats.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "import/database.h"
#include "import/readers.h"

namespace talvor::importer {

namespace {

struct reader_pair {
  int (*info)(const char* name, grid_db* db);
  values (*data)(const grid_info* grid);
};

const reader_pair kReaders[] = {
    {nullptr, nullptr},                    // 0: unknown
    {get_kbdf_info, get_kbdf_data},        // 1
    {get_epa_info, get_epa_data},          // 2
    {get_tlg_info, get_tlg_data},          // 3
    {get_grads_info, get_grads_data},      // 4
    {get_qmvis_info, get_qmvis_data},      // 5
    {get_grid_info, get_grid_data},        // 6
};
constexpr int kFormats = static_cast<int>(sizeof kReaders / sizeof kReaders[0]);

constexpr int kProbe = 200;

bool starts(const unsigned char* b, size_t at, const char* text) {
  return std::memcmp(b + at, text, std::strlen(text)) == 0;
}

// The format of the open file name from its base name and first bytes;
// closes fd.
int probe_format(int fd, const char* name) {
  unsigned char b[kProbe];
  int got = 0;
  while (got < kProbe) {
    const ssize_t n = ::read(fd, b + got, static_cast<size_t>(kProbe - got));
    if (n <= 0) break;
    got += static_cast<int>(n);
  }
  ::close(fd);
  // A GrADS descriptor can be shorter than the probe: it is known by its
  // first keyword alone.
  bool dset = got >= 4;
  for (int i = 0; i < 4 && dset; i++) dset = std::toupper(b[i]) == "DSET"[i];
  if (got < kProbe) return dset ? FORMAT_GRADS : FORMAT_UNKNOWN;

  const char* slash = std::strrchr(name, '/');
  const char* base = slash ? slash + 1 : name;
  if (std::strlen(base) == 8 && std::strncmp(base, "KBDF", 4) == 0) return FORMAT_KBDF;
  if (std::strlen(base) == 8 && std::strncmp(base, "GRID", 4) == 0) return FORMAT_GRID;
  if (starts(b, 16, "MMOUT   ") || starts(b, 16, "ZIGGY   ") || starts(b, 144, "AX    69NSPEC   ") ||
      starts(b, 144, "AX    35NSPEC   ") || starts(b, 144, "15IMAX    35NSPE") || starts(b, 144, " 6IMAX    35NSPE"))
    return FORMAT_EPA;
  if (starts(b, 0, "TLG\n") || (b[0] == 0x80 && b[1] == 0x80 && b[2] == 0x80)) return FORMAT_TLG;
  if (dset) return FORMAT_GRADS;
  int i = 0;
  while (i < kProbe && b[i] == ' ') i++;
  int number = 0;
  bool digits = false;
  for (; i < kProbe && b[i] >= '0' && b[i] <= '9'; i++) {
    digits = true;
    if (number < 1000) number = number * 10 + (b[i] - '0');
  }
  if (digits && number >= 1 && number <= 99) return FORMAT_QMVIS;
  return FORMAT_UNKNOWN;
}

}  // namespace

int determine_file_format(const char* name) {
  const int fd = open_regular_file(name);
  return fd < 0 ? FORMAT_UNKNOWN : probe_format(fd, name);
}

void get_file_info(const char* name, grid_db* db) {
  const int fd = open_regular_file(name);
  if (fd < 0) {
    if (errno == EINVAL)
      std::printf("Warning:  %s is not a regular file\n", name);
    else
      std::printf("Warning:  couldn't open %s\n", name);
    return;
  }
  const int format = probe_format(fd, name);
  if (format == FORMAT_UNKNOWN) {
    std::printf("Warning:  %s is of unknown type\n", name);
    return;
  }
  kReaders[format].info(name, db);
}

bool read_input_file(const char* name, grid_db* db, tlgstruct* out) {
  const int before = db->NumGrids;
  get_file_info(name, db);
  analyze_grids(db);
  select_all(db, SELECT_ALL, 1);
  if (before != 0 || db->NumGrids == 0) return false;
  setup_defaults(db, out, 1, 1, 1);
  return true;
}

values get_file_data(const grid_info* grid) {
  if (grid->Format <= FORMAT_UNKNOWN || grid->Format >= kFormats) {
    std::printf("Internal error in get_grid_data()\n");
    return nullptr;
  }
  return kReaders[grid->Format].data(grid);
}

}  // namespace talvor::importer
