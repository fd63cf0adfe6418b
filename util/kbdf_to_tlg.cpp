// kbdf_to_tlg: turns a run of KBDF grid files into one grid data file.
//
//   kbdf_to_tlg first-file number-of-files output [bytes-per-value] [-DEBUG]
//
// The scan walks the used slots of the run in slot order, file after file.
// The grids that share the first grid's date and time (the first grid is
// slot 1 of the first file) are the variables of one time step; every later
// step must repeat those variables in that order (a step may end early, when
// a grid of a new time comes before its last variable), with the first
// grid's geometry and strictly later times. The scan records the file and
// slot of every grid it accepts, and the copy fetches exactly those; a
// variable missing from a short step is written as missing values.
//
// Nothing is written until the whole scan succeeded. The grid file is built
// beside its final name and renamed into place when it is complete, so a
// failed run leaves no output and an existing file of that name as it was.
// Every error prints its message (with the trace lines of -DEBUG) and ends
// the program with status 1, without the closing "done" line.
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sarvic/calc.h"
#include "sarvic/kbdf.h"
#include "tlg/tlg.h"

using namespace talvor::sarvic;

namespace {

constexpr int MAXFILES = 20;
constexpr int MAXSTEPS = 400;
constexpr int MAXPARMS = 30;
constexpr int64_t MAXGRIDSIZE = 20000000;
// The simple interface reads the output name from a 100-character field.
constexpr size_t NAMEFIELD = 100;
constexpr const char* PART_SUFFIX = ".part";

// The scan's result.
struct JTime {
  int NumTimes = 0;
  int NumVars = 0;
  int Nr = 0, Nc = 0, Nl = 0;
  float NorthBound = 0, WestBound = 0, TopHeight = 0;
  float RowInc = 0, ColInc = 0, LevInc = 0;
  int Days[MAXSTEPS] = {};     // day numbers, then YYDDD
  int Seconds[MAXSTEPS] = {};  // seconds of the day, then HHMMSS
  char Names[MAXPARMS][4] = {};
} jtime_;

// The run of files.
struct NGrid {
  int FirstFile = 1;
  int NumFiles = 1;
  int SlotCounts[MAXFILES] = {};
} ngrid_;

// Where grid (t, v) came from: the file's place in the run and the slot;
// slot 0 for a variable a short step does not hold.
struct Source {
  int file = 0;
  int slot = 0;
};
std::vector<std::array<Source, MAXPARMS>> sources;

// The grid file being built, removed again when the run fails.
std::string part_name;

[[noreturn]] void quit() {
  if (!part_name.empty()) ::unlink(part_name.c_str());
  rt::stop(1);
}

[[noreturn]] void fail(std::string_view message) {
  sdest(message);
  quit();
}

// The scan's position: a file of the run, its directory and a slot.
struct Cursor {
  int place = 0;  // 0-based place of the file in the run
  int fd = -1;
  KbdfDirectory dir;
  int slot = 0;
  bool held = false;  // the current grid is to be taken again
};

int file_number(int place) { return ngrid_.FirstFile + place; }

void open_file(Cursor& c) {
  const int n = file_number(c.place);
  const std::string name = kbdf_name(n);
  char field[8];
  c.fd = igop3d_(&n, field, sizeof field) == 0 ? lw_open(name, true) : -1;
  const KbdfProblem p = kbdf_read_directory(c.fd, c.dir);
  if (p != KbdfProblem::None) {
    sdest("BAD GRID FILE READ ");
    sdest(name + ": " + kbdf_problem_text(p));
    quit();
  }
  c.slot = 0;
}

const KbdfWords& entry(const Cursor& c) { return c.dir.entries[static_cast<size_t>(c.slot) - 1]; }

void bad_slot(const Cursor& c, KbdfProblem p) {
  sdest("BAD GRID SIZE OR TYPE ");
  sdest(kbdf_name(file_number(c.place)) + " SLOT " + std::to_string(c.slot) + ": " + kbdf_problem_text(p));
  quit();
}

// Moves to the next used slot of the run; false when the run is exhausted.
bool next_used(Cursor& c) {
  if (c.held) {
    c.held = false;
    return true;
  }
  for (;;) {
    c.slot++;
    if (c.slot > c.dir.slots) {
      ngrid_.SlotCounts[c.place] = c.dir.slots;
      if (c.place + 1 >= ngrid_.NumFiles) return false;
      c.place++;
      open_file(c);
      continue;
    }
    if (entry(c)[E_SIZE] <= 0) continue;
    const KbdfProblem p = kbdf_check_slot(c.dir, c.slot);
    if (p != KbdfProblem::None) bad_slot(c, p);
    return true;
  }
}

int day_of(const KbdfWords& e) { return idays_(&e[E_DATE]); }
int seconds_of(const KbdfWords& e) { return isecs_(&e[E_TIME]); }

bool same_geometry(const KbdfWords& a, const KbdfWords& b) {
  const int last_horizontal = a[E_PROJECTION] == 4 ? E_COLINC : E_ROWINC;
  for (int w : {E_ROWS, E_COLUMNS, E_LEVELS, E_VERTICAL, E_TOP, E_LEVINC})
    if (a[static_cast<size_t>(w)] != b[static_cast<size_t>(w)]) return false;
  for (int w = E_PROJECTION; w <= last_horizontal; w++)
    if (a[static_cast<size_t>(w)] != b[static_cast<size_t>(w)]) return false;
  return true;
}

void match_geometry(const KbdfWords& grid, const KbdfWords& first) {
  if (same_geometry(grid, first)) return;
  sdest("GRIDS DO NOT MATCH ");
  doubt("IHEAD", KBDF_WORDS, grid.data());
  doubt("ITABLE", KBDF_WORDS, first.data());
  quit();
}

std::string name_of(const KbdfWords& e) { return std::string(reinterpret_cast<const char*>(&e[E_NAME]), 4); }

void record(int t, int v, const Cursor& c) {
  if (static_cast<int>(sources.size()) < t) sources.resize(static_cast<size_t>(t));
  sources[static_cast<size_t>(t) - 1][static_cast<size_t>(v) - 1] = {c.place, c.slot};
}

void trace_scan_end() {
  doubt("JDAY", jtime_.NumTimes, jtime_.Days);
  doubt("JTIME", jtime_.NumTimes, jtime_.Seconds);
  doubt("NGRID", MAXFILES, ngrid_.SlotCounts);
}

void gettlg_() {
  if (ngrid_.NumFiles > MAXFILES) fail("TOO MANY GRID FILES ");
  if (ngrid_.NumFiles < 1) fail("BAD NUMBER OF GRID FILES ");
  Cursor c;
  open_file(c);
  if (c.dir.slots < 1) fail("BAD GRID FILE READ ");
  c.slot = 1;
  const KbdfWords first = entry(c);
  if (first[E_SIZE] < 1 || first[E_SIZE] > MAXGRIDSIZE || first[E_ROWS] <= 0 ||
      (first[E_PROJECTION] != 1 && first[E_PROJECTION] != 4) || first[E_VERTICAL] != 1) {
    sdest("BAD GRID SIZE OR TYPE ");
    scout("ISIZE", {first[E_SIZE], first[E_ROWS], first[E_PROJECTION], first[E_VERTICAL], first[E_COLUMNS],
                    first[E_LEVELS]});
    quit();
  }
  if (const KbdfProblem p = kbdf_check_slot(c.dir, 1); p != KbdfProblem::None) bad_slot(c, p);

  jtime_.Nr = first[E_ROWS];
  jtime_.Nc = first[E_COLUMNS];
  jtime_.Nl = first[E_LEVELS];
  jtime_.NorthBound = static_cast<float>(first[E_LAT]) / 10000.0f;
  jtime_.WestBound = static_cast<float>(first[E_LON]) / 10000.0f;
  jtime_.TopHeight = static_cast<float>(first[E_TOP]) / 1000.0f;
  jtime_.RowInc = static_cast<float>(first[E_ROWINC]) / 10000.0f;
  jtime_.ColInc = static_cast<float>(first[E_PROJECTION] == 4 ? first[E_COLINC] : first[E_ROWINC]) / 10000.0f;
  jtime_.LevInc = static_cast<float>(first[E_LEVINC]) / 1000.0f;
  jtime_.Days[0] = day_of(first);
  jtime_.Seconds[0] = seconds_of(first);
  std::memcpy(jtime_.Names[0], &first[E_NAME], 4);
  record(1, 1, c);
  jtime_.NumTimes = 1;

  // The first time step: every grid of step 1's date and time.
  int names = 1;
  for (;;) {
    if (!next_used(c)) {
      jtime_.NumVars = names;
      return;
    }
    const KbdfWords& e = entry(c);
    if (day_of(e) != jtime_.Days[0] || seconds_of(e) != jtime_.Seconds[0]) {
      jtime_.NumVars = names;
      c.held = true;
      scout("IDAYL", {jtime_.Days[0], jtime_.Seconds[0], day_of(e), seconds_of(e), 0, 0});
      ldest("NPARMS = ", jtime_.NumVars);
      for (int v = 0; v < jtime_.NumVars; v++) ldest(std::string_view(jtime_.Names[v], 4), v + 1);
      break;
    }
    match_geometry(e, first);
    if (++names > MAXPARMS) fail("TOO MANY PARAMETERS ");
    std::memcpy(jtime_.Names[names - 1], &e[E_NAME], 4);
    record(1, names, c);
  }

  // The later steps, each repeating the variables of step 1.
  for (int t = 2;; t++) {
    for (int q = 1; q <= jtime_.NumVars; q++) {
      if (!next_used(c)) {
        trace_scan_end();
        return;
      }
      const KbdfWords& e = entry(c);
      if (q == 1) {
        if (t > MAXSTEPS) fail("TOO MANY TIME STEPS ");
        jtime_.Days[t - 1] = day_of(e);
        jtime_.Seconds[t - 1] = seconds_of(e);
        if (!earlier({jtime_.Days[t - 2], jtime_.Seconds[t - 2]}, {jtime_.Days[t - 1], jtime_.Seconds[t - 1]})) {
          sdest("GRID TIMES OUT OF ORDER ");
          scout("ITIME", {t, jtime_.Days[t - 1], jtime_.Seconds[t - 1], jtime_.Days[t - 2], jtime_.Seconds[t - 2], q});
          quit();
        }
      } else if (day_of(e) != jtime_.Days[t - 1] || seconds_of(e) != jtime_.Seconds[t - 1]) {
        c.held = true;  // it begins the next step
        break;
      }
      const std::string expected(jtime_.Names[q - 1], 4);
      if (name_of(e) != expected) {
        sdest("PARAMETERS DO NOT MATCH ");
        sdest(expected + " " + name_of(e), q);
        sdest("ITIME", t);
        quit();
      }
      match_geometry(e, first);
      record(t, q, c);
      jtime_.NumTimes = t;
    }
  }
}

// Reads grid (t, v) into values, which has room for one grid.
void getgrd_(int t, int v, std::vector<float>& values) {
  const Source& s = sources[static_cast<size_t>(t) - 1][static_cast<size_t>(v) - 1];
  const int n = file_number(s.file);
  const int room = static_cast<int>(values.size());
  scout("GETGRD", {t, v, n, s.slot, room, s.file + 1});
  int nr = 0, nc = 0, nl = 0;
  KbdfWords e{};
  if (iggt3d_(&n, &s.slot, &room, values.data(), &nr, &nc, &nl, e.data()) != 0 || nr != jtime_.Nr ||
      nc != jtime_.Nc || nl != jtime_.Nl)
    fail("IGGT3D FAILURE");
}

void comprs_() {
  std::vector<float> values(static_cast<size_t>(jtime_.Nr) * jtime_.Nc * jtime_.Nl);
  for (int t = 1; t <= jtime_.NumTimes; t++) {
    for (int v = 1; v <= jtime_.NumVars; v++) {
      const Source& s = sources[static_cast<size_t>(t) - 1][static_cast<size_t>(v) - 1];
      if (s.slot > 0)
        getgrd_(t, v, values);
      else
        std::fill(values.begin(), values.end(), talvor::MISSING);
      if (!tlgwrite_(&t, &v, values.data())) fail("GRID WRITE FAILURE");
      if (s.slot > 0) {
        const int16_t file = static_cast<int16_t>(file_number(s.file));
        const int16_t slot = static_cast<int16_t>(s.slot);
        tlgsarvicfile_(&t, &v, &file, &slot);
      }
    }
  }
}

// A name the simple interface can take: no blanks, and room for the suffix
// of the file built beside it.
bool usable_name(const std::string& name) {
  return !name.empty() && name.size() + std::strlen(PART_SUFFIX) + 8 < NAMEFIELD &&
         name.find_first_of(" \t\n") == std::string::npos;
}

// The output must not be one of the run's input files.
bool is_input(const std::string& name) {
  struct stat out {};
  if (::stat(name.c_str(), &out) != 0) return false;
  for (int place = 0; place < ngrid_.NumFiles; place++) {
    struct stat in {};
    if (::stat(kbdf_name(file_number(place)).c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
      return true;
  }
  return false;
}

// Makes a fresh file beside the output (the usual 0666, narrowed by the
// user's mask) and keeps its name in part_name.
void make_part_file(const std::string& name) {
  for (int i = 0; i < 1000; i++) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "%s%d", PART_SUFFIX, (static_cast<int>(::getpid()) + i) % 10000000);
    const std::string candidate = name + suffix;
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      part_name = candidate;
      return;
    }
    if (errno != EEXIST) break;
  }
  fail("CANNOT CREATE OUTPUT FILE ");
}

}  // namespace

extern "C" void main0_() {
  const int none = 0;
  ngrid_.FirstFile = ipp(1, igcf3d_(&none));
  ngrid_.NumFiles = ipp(2, 1);
  const int compress = ipp(4, 1);
  if (nkwp(" ") < 3) fail("MISSING OUTPUT FILE NAME ");
  const std::string output = strarg(3);
  if (!usable_name(output)) fail("BAD OUTPUT FILE NAME ");

  gettlg_();

  const float bottom = jtime_.TopHeight - jtime_.LevInc * static_cast<float>(jtime_.Nl - 1);
  for (int t = 0; t < jtime_.NumTimes; t++) {
    jtime_.Days[t] = iyyddd_(&jtime_.Days[t]);
    jtime_.Seconds[t] = ihms_(&jtime_.Seconds[t]);
  }
  if (is_input(output)) fail("OUTPUT FILE IS AN INPUT FILE ");

  make_part_file(output);
  char field[NAMEFIELD];
  rt::assign(field, NAMEFIELD, part_name);
  int levels[MAXPARMS];
  char names[MAXPARMS * 10];
  std::memset(names, ' ', sizeof names);
  for (int v = 0; v < MAXPARMS; v++) levels[v] = jtime_.Nl;
  for (int v = 0; v < jtime_.NumVars; v++) std::memcpy(names + 10 * v, jtime_.Names[v], 4);
  float proj_args[MAXPROJARGS] = {jtime_.NorthBound, jtime_.WestBound, jtime_.RowInc, jtime_.ColInc};
  float vert_args[MAXVERTARGS] = {bottom, jtime_.LevInc};
  const int projection = 1, vertical = 1;
  if (!tlgcreate_(field, &jtime_.NumTimes, &jtime_.NumVars, &jtime_.Nr, &jtime_.Nc, levels, names,
                  jtime_.Seconds, jtime_.Days, &compress, &projection, proj_args, &vertical, vert_args))
    fail("CANNOT CREATE OUTPUT FILE ");
  comprs_();
  if (!tlgclose_()) fail("CANNOT CLOSE OUTPUT FILE ");
  if (::rename(part_name.c_str(), output.c_str()) != 0) fail("CANNOT CREATE OUTPUT FILE ");
  part_name.clear();
}
