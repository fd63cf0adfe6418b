// KBDF grid files as the 3-D grid file tools' routines read them: the
// directory read and checked (kbdf_read_directory), every used slot
// checked and its values read (kbdf_check_slot, kbdf_read_values), the
// file's check and damage report, and the by-reference routines on file
// number 1 (iggt3d_ of slots inside and outside the directory into a
// buffer of a fixed size, igop3d_, the entry and whole-grid reads), then
// one grid put over slot 1 (igpt3d_ reads the header before it writes).
//
// The input is a file in the compact form of harness.h (the gap before the
// data areas left out), written as KBDF0001 in a folder of its own; the
// routines name their files relative to the working folder.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "harness.h"
#include "sarvic/kbdf.h"
#include "sarvic/sarvic.h"

namespace talvor::fuzz {
namespace {

namespace sv = talvor::sarvic;

// The values a by-reference read may take: larger grids are refused.
constexpr int ROOM = 1 << 14;

std::string folder;

void directory_reads(const char* path) {
  sv::KbdfDirectory dir;
  if (sv::kbdf_read_directory(path, dir) != sv::KbdfProblem::None) return;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  std::vector<float> values;
  for (int slot = 0; slot <= dir.slots + 1; slot++) {
    sv::kbdf_check_slot(dir, slot);
    if (slot >= 1 && slot <= dir.slots && dir.entries[size_t(slot) - 1][sv::E_SIZE] > 0)
      sv::kbdf_read_values(fd, dir, slot, values);
  }
  close(fd);
}

void routine_reads() {
  static float buffer[ROOM];
  const int n = 1, room = ROOM;
  char name[8];
  igop3d_(&n, name, 8);
  sv::kbdf_check_file(n);
  sv::kbdf_report_damaged(n);
  sv::KbdfWords header{};
  sv::kbdf_read_header(n, header);
  // The header's last slot and the one past it, when it gives a count the
  // format allows.
  const int slots = std::clamp(header[sv::H_SLOTS], 0, sv::KBDF_MAXSLOTS);
  for (int g : {-1, 0, 1, 2, 3, 17, slots, slots + 1}) {
    int nr = 0, nc = 0, nl = 0;
    sv::KbdfWords entry{};
    iggt3d_(&n, &g, &room, buffer, &nr, &nc, &nl, entry.data());
    sv::kbdf_read_entry(n, g, entry);
    sv::KbdfGrid grid;
    sv::kbdf_read_grid(n, g, grid);
  }
}

void put_over_first_slot() {
  const int n = 1, g = -1, nr = 2, nc = 3, nl = 2;
  const float values[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 1.0e35f};
  sv::KbdfWords entry{};
  int slot = 0;
  igpt3d_(&n, &g, values, &nr, &nc, &nl, entry.data(), &slot);
}

void one(const uint8_t* data, size_t size) {
  const std::string file = kbdf_expand(std::string_view(reinterpret_cast<const char*>(data), size));
  in_folder here(folder);
  // Truncated and rewritten, so the word files' cache keeps its descriptor.
  if (!write_file("KBDF0001", file)) std::abort();
  directory_reads("KBDF0001");
  routine_reads();
  put_over_first_slot();
}

void init() {
  if (folder.empty()) folder = scratch_folder("kbdf_file");
}

void seeds(const std::string& dir) {
  write_numbered(dir, "kbdf", kbdf_seed_files());
}

// A grid of the tools' kind: names and units in text order, a
// latitude-longitude projection and equally spaced levels.
sv::KbdfWords entry_of(const char* name, int date, int time) {
  sv::KbdfWords e{};
  std::memcpy(&e[sv::E_NAME], name, 4);
  std::memcpy(&e[sv::E_UNITS], "MPS ", 4);
  e[sv::E_DATE] = date;
  e[sv::E_TIME] = time;
  e[sv::E_PROJECTION] = 4;
  e[sv::E_LAT] = 500000;
  e[sv::E_LON] = 1000000;
  e[sv::E_ROWINC] = 10000;
  e[sv::E_COLINC] = 20000;
  e[sv::E_VERTICAL] = 1;
  e[sv::E_TOP] = 15000;
  e[sv::E_LEVINC] = 500;
  return e;
}

bool put(int n, int g, int nr, int nc, int nl, sv::KbdfWords e) {
  std::vector<float> v(size_t(nr) * size_t(nc) * size_t(nl));
  for (size_t i = 0; i < v.size(); i++) v[i] = (i % 11 == 4) ? 1.0e35f : 0.5f * float(i) - 3.0f;
  int slot = 0;
  return igpt3d_(&n, &g, v.data(), &nr, &nc, &nl, e.data(), &slot) == 0;
}

}  // namespace

std::vector<std::string> kbdf_seed_files() {
  const std::string dir = scratch_folder("kbdf_seeds");
  in_folder here(dir);
  int32_t description[8];
  std::memcpy(description, "MODEL RUN 96123 WINDS AND TEMPS ", 32);
  const int32_t no_description[8] = {};
  struct made {
    int maxsize;
    bool described;
    void (*fill)(int n);
  };
  const made files[] = {
      // 2000 slots of 60 values: three grids, one of exactly the largest
      // size, and the second freed as grdcalc frees a grid.
      {60, true,
       [](int n) {
         put(n, 0, 3, 4, 2, entry_of("U   ", 96123, 120000));
         put(n, 0, 5, 4, 3, entry_of("V   ", 96123, 120000));
         put(n, 0, 2, 2, 15, entry_of("T   ", 96124, 0));
         sv::kbdf_free_slot(n, 2);
       }},
      // Two slots of 50,000,000 values, the first in use.
      {50000000, false, [](int n) { put(n, 0, 4, 5, 3, entry_of("W   ", 96123, 60000)); }},
      // 2000 slots of 100 values, grids written into given slots and over one.
      {100, true,
       [](int n) {
         put(n, 3, 2, 5, 10, entry_of("RH  ", 96125, 0));
         put(n, -1, 3, 3, 3, entry_of("    ", 96125, 0));
         put(n, -1, 2, 2, 2, entry_of("T   ", 96125, 30000));
       }},
      // A file without grids.
      {9000, true, [](int) {}},
  };
  std::vector<std::string> out;
  for (const made& m : files) {
    const int n = 1;
    remove_all_but(dir, {});
    sv::lw_close_all();
    if (igmk3d_(&n, m.described ? description : no_description, &m.maxsize) != 0) continue;
    m.fill(n);
    sv::lw_close_all();
    const std::string file = read_file("KBDF0001");
    const std::string compact = kbdf_compact(file);
    // Only a file the compact form gives back whole is a seed.
    if (kbdf_expand(compact) == file) out.push_back(compact);
  }
  return out;
}

extern const target kbdf_file_target = {"kbdf_file", init, one, seeds};

}  // namespace talvor::fuzz
