// The KBDF grid file routines (the format is described in kbdf.h).
//
// The routines keep no state: every call opens the file through the word
// files' cache, reads the header again, checks it and writes through at
// once. Sizes and offsets are computed in 64 bits. A put writes the grid's
// values before its entry, so a write that fails part way leaves the slot
// as it was described; one that overwrites a grid near the end of the file
// first lets the file grow to the end of the new values, so running out of
// room touches nothing of the old grid. A make writes the whole directory
// in one go and removes the file again if that fails.
#include "sarvic/kbdf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstring>

namespace talvor::sarvic {

namespace {

bool valid_number(int n) { return n >= 1 && n <= KBDF_MAXFILE; }

// The first byte is the most significant: 41 42 43 44 gives 0x41424344. Each byte is widened to
// unsigned before its shift, so a top byte of 0x80 or more does not shift into the sign of an int.
uint32_t be_value(const unsigned char b[4]) {
  return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}
uint32_t le_value(const unsigned char b[4]) {
  return (uint32_t{b[3]} << 24) | (uint32_t{b[2]} << 16) | (uint32_t{b[1]} << 8) | b[0];
}
void be_bytes(uint32_t v, unsigned char b[4]) {
  b[0] = static_cast<unsigned char>(v >> 24);
  b[1] = static_cast<unsigned char>(v >> 16);
  b[2] = static_cast<unsigned char>(v >> 8);
  b[3] = static_cast<unsigned char>(v);
}
void le_bytes(uint32_t v, unsigned char b[4]) {
  b[3] = static_cast<unsigned char>(v >> 24);
  b[2] = static_cast<unsigned char>(v >> 16);
  b[1] = static_cast<unsigned char>(v >> 8);
  b[0] = static_cast<unsigned char>(v);
}
// Copies the bytes in order, so the characters stand in memory as in b whatever the byte order of
// the machine.
int32_t memory_word(const unsigned char b[4]) {
  int32_t m;
  std::memcpy(&m, b, 4);
  return m;
}

// A header's description words, each group of four reversed in the file.
void description_from_file(KbdfWords& h) {
  for (size_t i = 0; i < 8; i++) h[i] = reversed_word_from_file(h[i]);
}

// Only the two character words are converted; the numeric words stay as read_words gives them.
// entry_to_file is the exact inverse, and a word passed twice through one of them would come out
// scrambled.
void entry_from_file(KbdfWords& e) {
  e[E_NAME] = text_word_from_file(e[E_NAME]);
  e[E_UNITS] = reversed_word_from_file(e[E_UNITS]);
}

void entry_to_file(KbdfWords& e) {
  e[E_NAME] = text_word_to_file(e[E_NAME]);
  e[E_UNITS] = reversed_word_to_file(e[E_UNITS]);
}

// Counts whole words only: 258 bytes give 64, the odd 2 bytes dropped. The -1 of a failed fstat
// becomes NotOpen in read_checked_header.
int64_t file_words_of(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return -1;
  return st.st_size / 4;
}

// The order matters: the length comes first, so the words of a short header are never judged, and
// MaxSize is known to be above 0 before it divides.
KbdfProblem check_header(const KbdfWords& h, int64_t file_words) {
  if (file_words < KBDF_WORDS) return KbdfProblem::ShortHeader;
  if (h[H_MAXSIZE] <= 0) return KbdfProblem::BadMaxSize;
  // MaxSize 200000 allows 500 slots; MaxSize 1000 would allow 100000 and is held to 2000. The
  // bound also keeps (slots - 1) x MaxSize within 100,000,000, so every slot's offset fits in 32
  // bits.
  const int64_t most = std::min<int64_t>(KBDF_MAXVALUES / h[H_MAXSIZE], KBDF_MAXSLOTS);
  if (h[H_SLOTS] < 0 || h[H_SLOTS] > most) return KbdfProblem::BadSlotCount;
  if (h[H_DATASTART] != KBDF_DATA_START) return KbdfProblem::BadDataStart;
  // The header counts as one more block of 64 words. With 2000 slots this is 64 x 2001 = 128064,
  // exactly the data start, so the largest directory just meets the first data area.
  if (file_words < int64_t{KBDF_WORDS} * (h[H_SLOTS] + 1)) return KbdfProblem::ShortDirectory;
  return KbdfProblem::None;
}

// Expects a used entry, with a size above 0; then the -1 that kbdf_grid_size gives for a bad shape
// cannot equal the size. Example for the offset: slot 3 with MaxSize 1000 must say 2 x 1000 +
// 128064 = 130064.
KbdfProblem check_entry(const KbdfWords& h, int64_t file_words, int slot, const KbdfWords& e) {
  const int64_t size = e[E_SIZE];
  if (kbdf_grid_size(e[E_ROWS], e[E_COLUMNS], e[E_LEVELS]) != size) return KbdfProblem::BadShape;
  if (size > h[H_MAXSIZE]) return KbdfProblem::TooBig;
  if (e[E_OFFSET] != int64_t{slot - 1} * h[H_MAXSIZE] + KBDF_DATA_START) return KbdfProblem::BadOffset;
  if (e[E_OFFSET] + size > file_words) return KbdfProblem::ShortData;
  return KbdfProblem::None;
}

// The checked header of an open file, raw as in the file.
KbdfProblem read_checked_header(int fd, KbdfWords& h, int64_t& file_words) {
  file_words = file_words_of(fd);
  if (file_words < 0) return KbdfProblem::NotOpen;
  // The result is not looked at here: check_header refuses a file of fewer than 64 words by its
  // length, whatever h holds then.
  read_words(fd, 0, KBDF_WORDS, h.data());
  return check_header(h, file_words);
}

// The descriptor and checked header of file n, or -2.
int open_checked(int n, KbdfWords& h, int64_t& file_words) {
  if (!valid_number(n)) return -2;
  // The descriptor comes from the word files' cache, so the callers use it without closing it.
  const int fd = lw_open(kbdf_name(n), true);
  if (fd < 0 || read_checked_header(fd, h, file_words) != KbdfProblem::None) return -2;
  return fd;
}

// What reading slot g's entry found, as iggt3d_ reports it; OutOfRange is
// -1 too, but the entry was not read.
enum UsedEntry { Used = 0, NoGrid = -1, NotSound = -2, Damaged = -3, OutOfRange = -4 };

// The entry of slot g of file n, checked for a grid of at most limit
// values; on Used, fd is the file's descriptor.
UsedEntry used_entry(int n, int g, int64_t limit, int& fd, KbdfWords& e) {
  KbdfWords h{};
  int64_t file_words = 0;
  fd = open_checked(n, h, file_words);
  if (fd < 0) return NotSound;
  // Returns before e is filled, which lets iggt3d_ leave its caller's entry alone. NoGrid and
  // Damaged come after the read and do hand over the entry.
  if (g < 1 || g > h[H_SLOTS]) return OutOfRange;
  read_words(fd, int64_t{KBDF_WORDS} * g, KBDF_WORDS, e.data());
  entry_from_file(e);
  // Free slots show here as a size of 0 or less: the -1 of a freed slot, and the fill word, which
  // is negative as a signed number. A grid above the limit is reported the same way, before its
  // shape is checked.
  if (e[E_SIZE] <= 0 || e[E_SIZE] > limit || e[E_ROWS] <= 0) return NoGrid;
  return check_entry(h, file_words, g, e) == KbdfProblem::None ? Used : Damaged;
}

}  // namespace

int kbdf_read_grid(int n, int g, KbdfGrid& grid) {
  grid.nr = grid.nc = grid.nl = 0;
  int fd = -1;
  // INT32_MAX sets no limit of the caller's own; check_entry still holds the size to the file's
  // MaxSize.
  const UsedEntry r = used_entry(n, g, INT32_MAX, fd, grid.entry);
  if (r != Used) return r == OutOfRange ? -1 : r;
  // Sized only after the entry has passed its checks, so a damaged size word cannot ask for more
  // memory than the file has values.
  grid.values.resize(static_cast<size_t>(grid.entry[E_SIZE]));
  if (read_words(fd, grid.entry[E_OFFSET], grid.entry[E_SIZE], grid.values.data()) != 0) return -3;
  grid.nr = grid.entry[E_ROWS];
  grid.nc = grid.entry[E_COLUMNS];
  grid.nl = grid.entry[E_LEVELS];
  return 0;
}

// Only the header is judged, through kbdf_check_file, so damage in a single slot is not reported
// here. A file that does not open gives false.
bool kbdf_report_damaged(int n) {
  const KbdfProblem p = kbdf_check_file(n);
  if (p == KbdfProblem::None || p == KbdfProblem::NotOpen) return false;
  cdest(" DAMAGED 3-D GRID FILE ", n);
  sdest(std::string("  ") + kbdf_problem_text(p));
  set_exit_status(1);
  return true;
}

int64_t kbdf_grid_size(int64_t rows, int64_t columns, int64_t levels) {
  // Holding each factor to 32 bits keeps the product of two below 2^62. The area is held to 32
  // bits again before levels multiply it, so no step overflows: 50000 x 50000 is 2.5e9 and gives
  // -1 at once.
  if (rows <= 0 || columns <= 0 || levels <= 0 || rows > INT32_MAX || columns > INT32_MAX || levels > INT32_MAX)
    return -1;
  const int64_t area = rows * columns;
  if (area > INT32_MAX) return -1;
  const int64_t size = area * levels;
  return size > INT32_MAX ? -1 : size;
}

// Example: the file bytes "TEMP" are read as 0x54454D50, and the result holds T, E, M, P in that
// order in memory.
int32_t text_word_from_file(int32_t v) {
  unsigned char b[4];
  be_bytes(static_cast<uint32_t>(v), b);
  return memory_word(b);
}
int32_t text_word_to_file(int32_t m) {
  unsigned char b[4];
  std::memcpy(b, &m, 4);
  return static_cast<int32_t>(be_value(b));
}
// Example: "TEMP" stands in the file as "PMET", read as 0x504D4554; taking the lowest byte first
// puts T, E, M, P in memory.
int32_t reversed_word_from_file(int32_t v) {
  unsigned char b[4];
  le_bytes(static_cast<uint32_t>(v), b);
  return memory_word(b);
}
int32_t reversed_word_to_file(int32_t m) {
  unsigned char b[4];
  std::memcpy(b, &m, 4);
  return static_cast<int32_t>(le_value(b));
}

const char* kbdf_problem_text(KbdfProblem p) {
  switch (p) {
    case KbdfProblem::None: return "sound";
    case KbdfProblem::NotOpen: return "the file does not open";
    case KbdfProblem::ShortHeader: return "the file is shorter than its header";
    case KbdfProblem::BadMaxSize: return "the largest grid size is not above 0";
    case KbdfProblem::BadSlotCount: return "the slot count is beyond the format's limit";
    case KbdfProblem::BadDataStart: return "the data start is not 128064";
    case KbdfProblem::ShortDirectory: return "the file ends inside its directory";
    case KbdfProblem::BadShape: return "rows x columns x levels is not the grid size";
    case KbdfProblem::TooBig: return "the grid is larger than the file's largest size";
    case KbdfProblem::BadOffset: return "the grid is not at its slot's data offset";
    case KbdfProblem::ShortData: return "the grid's values run past the end of the file";
  }
  return "unknown";
}

KbdfProblem kbdf_read_directory(int fd, KbdfDirectory& dir) {
  // Cleared first, so a failure leaves slots at 0 and no entries of an earlier file;
  // kbdf_check_slot then refuses every slot number.
  dir = KbdfDirectory();
  if (fd < 0) return KbdfProblem::NotOpen;
  const KbdfProblem p = read_checked_header(fd, dir.header, dir.file_words);
  if (p != KbdfProblem::None) return p;
  description_from_file(dir.header);
  dir.slots = dir.header[H_SLOTS];
  dir.max_size = dir.header[H_MAXSIZE];
  dir.entries.resize(static_cast<size_t>(dir.slots));
  // The entries follow each other in the file from word 64 on, so one read fills the whole vector
  // and slot i lands at [i - 1].
  if (dir.slots > 0) read_words(fd, KBDF_WORDS, int64_t{KBDF_WORDS} * dir.slots, dir.entries.data());
  for (KbdfWords& e : dir.entries) entry_from_file(e);
  return KbdfProblem::None;
}

KbdfProblem kbdf_read_directory(const char* path, KbdfDirectory& dir) {
  // Opened directly and not through the cache, so the descriptor is this function's own and is
  // closed below.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    dir = KbdfDirectory();
    return KbdfProblem::NotOpen;
  }
  const KbdfProblem p = kbdf_read_directory(fd, dir);
  ::close(fd);
  return p;
}

KbdfProblem kbdf_check_slot(const KbdfDirectory& dir, int slot) {
  // A slot number outside the directory is reported as BadOffset too. The test must precede the
  // indexing, which would otherwise leave the vector.
  if (slot < 1 || slot > dir.slots) return KbdfProblem::BadOffset;
  const KbdfWords& e = dir.entries[static_cast<size_t>(slot) - 1];
  return check_entry(dir.header, dir.file_words, slot, e);
}

// fd must be the file that dir was read from, since offset and size come from dir and are not read
// again. When the check fails, values keeps its old contents.
KbdfProblem kbdf_read_values(int fd, const KbdfDirectory& dir, int slot, std::vector<float>& values) {
  const KbdfProblem p = kbdf_check_slot(dir, slot);
  if (p != KbdfProblem::None) return p;
  const KbdfWords& e = dir.entries[static_cast<size_t>(slot) - 1];
  values.resize(static_cast<size_t>(e[E_SIZE]));
  if (read_words(fd, e[E_OFFSET], e[E_SIZE], values.data()) != 0) return KbdfProblem::ShortData;
  return KbdfProblem::None;
}

std::string kbdf_name(int n) {
  if (!valid_number(n)) return "KBDF????";
  char name[16];
  std::snprintf(name, sizeof name, "KBDF%04d", n);
  return name;
}

// Makes no check of the number or the header, unlike the routines built on open_checked, so the
// caller has to look at the result and judge the words itself.
int kbdf_read_header(int n, KbdfWords& header) {
  const int r = lwi(kbdf_name(n), 0, KBDF_WORDS, header.data());
  description_from_file(header);
  return r;
}

KbdfProblem kbdf_check_file(int n) {
  if (!valid_number(n)) return KbdfProblem::NotOpen;
  const int fd = lw_open(kbdf_name(n), true);
  if (fd < 0) return KbdfProblem::NotOpen;
  KbdfWords h{};
  int64_t words = 0;
  return read_checked_header(fd, h, words);
}

// A result of 0 says only that the slot exists: a free or damaged entry is handed over as well, so
// the caller must look at the size word.
int kbdf_read_entry(int n, int slot, KbdfWords& entry) {
  KbdfWords h{};
  int64_t words = 0;
  const int fd = open_checked(n, h, words);
  if (fd < 0) return -2;
  if (slot < 1 || slot > h[H_SLOTS]) return -1;
  read_words(fd, int64_t{KBDF_WORDS} * slot, KBDF_WORDS, entry.data());
  entry_from_file(entry);
  return 0;
}

int kbdf_free_slot(int n, int slot) {
  KbdfWords h{};
  int64_t words = 0;
  const int fd = open_checked(n, h, words);
  if (fd < 0) return -2;
  if (slot < 1 || slot > h[H_SLOTS]) return -1;
  int32_t size = 0;
  read_words(fd, int64_t{KBDF_WORDS} * slot, 1, &size);
  // An entry never written keeps its fill word. A slot already freed holds -1, not the fill word,
  // so freeing it again writes -1 once more and gives 0.
  if (size == FILL_WORD) return 1;
  // Only the size word changes; the rest of the entry and the grid's values stay in the file until
  // a put reuses the slot.
  const int32_t freed = -1;
  return write_words(fd, int64_t{KBDF_WORDS} * slot, 1, &freed) == 0 ? 0 : -3;
}

}  // namespace talvor::sarvic

using namespace talvor::sarvic;

extern "C" {

void ignm3d_(const int* n, char* name, ftnlen name_len) { rt::assign(name, name_len, kbdf_name(*n)); }

int igop3d_(const int* n, char* name, ftnlen name_len) {
  ignm3d_(n, name, name_len);
  if (!valid_number(*n)) return -1;
  int32_t word = 0;
  // Only the first word is read and its value is ignored, so 0 does not mean a sound KBDF file.
  return lwi(kbdf_name(*n), 0, 1, &word) == 0 ? 0 : -1;
}

int igmk3d_(const int* n, const int32_t* description, const int* maxsize) {
  if (!valid_number(*n)) return -1;
  const std::string name = kbdf_name(*n);
  struct stat st {};
  // lstat does not follow links, so even a symbolic link that leads nowhere counts as an existing
  // file.
  if (::lstat(name.c_str(), &st) == 0) return 1;  // never overwritten
  KbdfWords h{};
  // A first word of 0 stands for no description, and the eight words stay 0.
  if (description[0] != 0)
    for (int i = 0; i < 8; i++) h[static_cast<size_t>(i)] = reversed_word_to_file(description[i]);
  int project = 0;
  h[H_PROJECT] = nproj_(&project);
  getday_(&h[H_DATE]);
  // Must come before the division by MaxSize below. It follows the test for an existing file, so a
  // bad MaxSize for such a file gives 1 and does not end the program.
  if (*maxsize <= 0) {
    edest("IGMK3D ERROR----INVALID MAXSIZ ", *maxsize);
    rt::stop(1);
  }
  h[H_MAXSIZE] = *maxsize;
  // MaxSize 300000 gives 333 slots, the remainder dropped; above 100,000,000 the count is 0 and
  // the file can hold no grid.
  h[H_SLOTS] = static_cast<int32_t>(std::min<int64_t>(KBDF_MAXVALUES / *maxsize, KBDF_MAXSLOTS));
  h[H_DATASTART] = KBDF_DATA_START;

  // O_EXCL covers the time since lstat: a file that appeared in between is not opened but reported
  // as 1. It also means that the unlink below removes only a file made by this call.
  const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EEXIST ? 1 : -2;
  // Header and directory together, every entry starting as fill words. No data area is written, so
  // a new file ends with its directory and grows as grids are put.
  std::vector<int32_t> words(static_cast<size_t>(KBDF_WORDS) * (h[H_SLOTS] + 1), FILL_WORD);
  std::copy(h.begin(), h.end(), words.begin());
  const bool written = write_words(fd, 0, static_cast<int64_t>(words.size()), words.data()) == 0;
  // Some file systems report a failed write only at close, so its result counts as much as that of
  // the write.
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    ::unlink(name.c_str());
    return -2;
  }
  return 0;
}

int iggt3d_(const int* n, const int* g, const int* maxsize, float* values, int* nr, int* nc, int* nl,
            int32_t* entry) {
  *nr = *nc = *nl = 0;
  KbdfWords e{};
  int fd = -1;
  // The caller's maxsize is the limit, so values must have room for that many; a larger grid gives
  // -1 and is not read.
  const UsedEntry r = used_entry(*n, *g, *maxsize, fd, e);
  if (r == OutOfRange) return -1;
  // The entry is handed over for a free or damaged slot too, so the caller can see what the slot
  // says even though the shape stays 0.
  if (r != NotSound) std::copy(e.begin(), e.end(), entry);
  if (r != Used) return r;
  if (read_words(fd, e[E_OFFSET], e[E_SIZE], values) != 0) return -3;
  *nr = e[E_ROWS];
  *nc = e[E_COLUMNS];
  *nl = e[E_LEVELS];
  return 0;
}

int igpt3d_(const int* n, const int* g, const float* values, const int* nr, const int* nc, const int* nl,
            int32_t* entry, int* slot) {
  auto fail = [slot](int code) { return *slot = code; };
  KbdfWords h{};
  int64_t file_words = 0;
  const int fd = open_checked(*n, h, file_words);
  if (fd < 0) return fail(-2);
  const int slots = h[H_SLOTS];
  const int64_t size = kbdf_grid_size(*nr, *nc, *nl);
  // This also makes the negation of g below sound: the most negative int, which has no positive
  // counterpart, is below -slots and refused here.
  if (*g < -slots || *g > slots || size < 0 || size > h[H_MAXSIZE]) return fail(-1);
  // The caller's own entry is filled in, so words 0 to 3 are changed even when no free slot is
  // found afterwards.
  entry[E_SIZE] = static_cast<int32_t>(size);
  entry[E_ROWS] = *nr;
  entry[E_COLUMNS] = *nc;
  entry[E_LEVELS] = *nl;
  int s = -*g;
  if (*g >= 0) {
    // Both 0 and 1 start at slot 1. With g = 5, slots 5 and 6 used and 7 free, the grid goes to
    // slot 7; the search does not wrap round to the slots before g.
    for (s = std::max(*g, 1); s <= slots; s++) {
      int32_t used = 0;
      read_words(fd, int64_t{KBDF_WORDS} * s, 1, &used);
      if (used <= 0) break;
    }
    if (s > slots) return fail(-1);
  }
  entry[E_OFFSET] = static_cast<int32_t>(int64_t{s - 1} * h[H_MAXSIZE] + KBDF_DATA_START);
  if (*g < 0 && entry[E_OFFSET] + size > file_words) {
    // A grid that is overwritten keeps its values until the file has grown
    // to hold the new ones, so a file that cannot grow keeps it whole.
    int32_t used = 0;
    read_words(fd, int64_t{KBDF_WORDS} * s, 1, &used);
    // A count of 0 at the end of the new values grows the file without writing a value. Slot 2
    // with MaxSize 1000 and 600 values starts at 129064, so the file must reach word 129664.
    if (used > 0 && write_words(fd, entry[E_OFFSET] + size, 0, nullptr) != 0) return fail(-3);
  }
  // The character words are turned into file order in a copy, so the caller's entry stays in text
  // order and can be used for another put.
  KbdfWords e;
  std::copy(entry, entry + KBDF_WORDS, e.begin());
  entry_to_file(e);
  if (write_words(fd, e[E_OFFSET], size, values) != 0) return fail(-3);
  if (write_words(fd, int64_t{KBDF_WORDS} * s, KBDF_WORDS, e.data()) != 0) return fail(-3);
  *slot = s;
  return 0;
}

void igqt3d_(const int* n) {
  if (!valid_number(*n)) return;
  int terminal = 0;
  trmnl_(&terminal);
  if (terminal == 0) {
    const std::string name = kbdf_name(*n);
    lwd_(name.data(), static_cast<ftnlen>(name.size()));
  }
}

void igmp3d_() {}

int igcf3d_(const int* n) {
  const int seven = 7;
  // A number outside 1 to 9999 changes nothing, so such a call only asks for the current number.
  if (valid_number(*n)) puc_(n, &seven);
  const int current = luc_(&seven);
  // Keeps the result a number that kbdf_name accepts: a stored 0 comes back as 1.
  return std::clamp(current, 1, KBDF_MAXFILE);
}

}  // extern "C"
