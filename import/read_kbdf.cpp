// Reader of KBDF 3-D grid files (the format is described in sarvic/kbdf.h).
//
// The file's header and whole directory are read and checked by the tools'
// own KBDF routines: a file whose header, slot count or directory does not
// hold together is refused with a message. Then every slot in use (size
// word above 0; a free slot, never written or deleted, has 0 or less) whose
// rows and columns lie in 2..200 and levels in 2..100 becomes one grid;
// other slots are passed over silently. A slot whose words contradict each
// other (rows x columns x levels not its size, larger than the file's
// largest grid, or not at its own data offset) is skipped with a warning;
// one whose values run past the end of the file is listed, and reading its
// values later says so.
//
// Projection kinds 1 and 4 are both latitude-longitude grids: word 22 the
// latitude of row 1, 23 the longitude of column 1 (positive west), 24 the
// row spacing, 25 the column spacing (kind 4; kind 1 uses 24 for both), in
// ten-thousandths of a degree. Vertical kind 1 is equally spaced: word 31
// the height of the top level, 32 the spacing, in metres. Other kinds leave
// the grid without that entry.
//
// A grid's values are found again by their byte position, 4 x word 4; the
// directory is read and checked once more, so a file changed since it was
// listed is never read past.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "import/database.h"
#include "import/readers.h"
#include "sarvic/kbdf.h"
#include "sarvic/sarvic.h"

namespace talvor::importer {

namespace {

using sarvic::KbdfDirectory;
using sarvic::KbdfProblem;
using sarvic::KbdfWords;

// Slot whose data begin at word offset `offset`, or 0.
int slot_at(const KbdfDirectory& dir, int64_t offset) {
  const int64_t from_start = offset - sarvic::KBDF_DATA_START;
  if (from_start < 0 || dir.max_size <= 0 || from_start % dir.max_size != 0) return 0;
  const int64_t slot = from_start / dir.max_size + 1;
  return slot <= dir.slots ? static_cast<int>(slot) : 0;
}

// The name word: its four characters, cut at a NUL, trailing blanks removed.
std::string entry_name(const KbdfWords& e) {
  char text[4];
  std::memcpy(text, &e[sarvic::E_NAME], 4);
  std::string name(text, strnlen(text, 4));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

proj_info* entry_projection(grid_db* db, const KbdfWords& e, int nr, int nc) {
  const int kind = e[sarvic::E_PROJECTION];
  if (kind != 1 && kind != 4) return nullptr;
  return words_projection(db, nr, nc, e[sarvic::E_LAT], e[sarvic::E_LON], e[sarvic::E_ROWINC],
                          kind == 4 ? e[sarvic::E_COLINC] : e[sarvic::E_ROWINC]);
}

vcs_info* entry_vcs(grid_db* db, const KbdfWords& e, int nl) {
  if (e[sarvic::E_VERTICAL] != 1) return nullptr;
  return words_vcs(db, nl, e[sarvic::E_TOP], e[sarvic::E_LEVINC]);
}

}  // namespace

int get_kbdf_info(const char* name, grid_db* db) {
  const int fd = open_regular_file(name);
  if (fd < 0) return 0;
  KbdfDirectory dir;
  const KbdfProblem p = sarvic::kbdf_read_directory(fd, dir);
  ::close(fd);
  if (p != KbdfProblem::None) {
    std::printf("Error: %s is not a sound KBDF file (%s), file ignored\n", name, sarvic::kbdf_problem_text(p));
    return 0;
  }
  int count = 0;
  for (int slot = 1; slot <= dir.slots; slot++) {
    const KbdfWords& e = dir.entries[static_cast<size_t>(slot) - 1];
    if (e[sarvic::E_SIZE] <= 0) continue;
    const int nr = e[sarvic::E_ROWS], nc = e[sarvic::E_COLUMNS], nl = e[sarvic::E_LEVELS];
    if (nr < 2 || nr > MAXROWS || nc < 2 || nc > MAXCOLUMNS || nl < 2 || nl > MAXLEVELS) continue;
    const KbdfProblem damage = sarvic::kbdf_check_slot(dir, slot);
    if (damage != KbdfProblem::None && damage != KbdfProblem::ShortData) {
      std::printf("Warning: slot %d of %s skipped: %s\n", slot, name, sarvic::kbdf_problem_text(damage));
      continue;
    }
    grid_info* g = alloc_grid_info();
    if (!g) {
      std::printf("Error:  out of memory in get_kbdf_info\n");
      return count;
    }
    g->FileName = name;
    g->Format = FORMAT_KBDF;
    g->Position = int64_t{4} * e[sarvic::E_OFFSET];
    g->Nr = nr;
    g->Nc = nc;
    g->Nl = nl;
    g->DateStamp = e[sarvic::E_DATE];
    g->TimeStamp = e[sarvic::E_TIME];
    g->VarName = name_or_placeholder(entry_name(e), "the grid in slot", "SLOT", slot, name);
    g->Proj = entry_projection(db, e, nr, nc);
    g->Vcs = entry_vcs(db, e, nl);
    append_grid(g, db);
    count++;
  }
  return count;
}

values get_kbdf_data(const grid_info* grid) {
  const int fd = open_regular_file(grid->FileName.c_str());
  if (fd < 0) return nullptr;
  const fd_closer close_fd{fd};
  const char* name = grid->FileName.c_str();
  KbdfDirectory dir;
  const KbdfProblem p = sarvic::kbdf_read_directory(fd, dir);
  if (p != KbdfProblem::None) {
    std::printf("Error: %s is not a sound KBDF file (%s)\n", name, sarvic::kbdf_problem_text(p));
    return nullptr;
  }
  const int slot = grid->Position % 4 == 0 ? slot_at(dir, grid->Position / 4) : 0;
  if (slot == 0) {
    std::printf("Error:  seek grid data from %s failed\n", name);
    return nullptr;
  }
  const KbdfWords& e = dir.entries[static_cast<size_t>(slot) - 1];
  if (e[sarvic::E_SIZE] <= 0 || e[sarvic::E_ROWS] != grid->Nr || e[sarvic::E_COLUMNS] != grid->Nc ||
      e[sarvic::E_LEVELS] != grid->Nl) {
    std::printf("Error: %s has changed since it was read\n", name);
    return nullptr;
  }
  const int64_t n = int64_t{grid->Nr} * grid->Nc * grid->Nl;
  values data = alloc_values(n);
  if (!data) {
    std::printf("Error:  out of memory in get_kbdf_data\n");
    return nullptr;
  }
  // Checked against the file first, so the values are all there to read.
  if (sarvic::kbdf_check_slot(dir, slot) != KbdfProblem::None ||
      sarvic::read_words(fd, e[sarvic::E_OFFSET], n, data.get()) != 0) {
    std::printf("Error:  read grid data from %s failed\n", name);
    return nullptr;
  }
  return data;
}

}  // namespace talvor::importer
