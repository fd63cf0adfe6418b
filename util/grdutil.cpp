// grdutil: manages whole KBDF grid files. One run performs one command, the
// first three characters of the first positional argument:
//
//   MOV, COP source destination [REN]  make the destination and copy every
//                                      grid into it (REN: packed into the
//                                      first free slots)
//   MAK file [maxsize]                 make an empty file (MaxSize 9000)
//   DIR file [date] [project]          rewrite description, date, project
//   LIS [lo] [hi] [-PRO p1 p2] [-DAY d1 d2]  list the headers of files lo..hi
//   DEL [lo] [hi]                      delete files (a no-op in this system)
//   SET [file]                         make a file current (always 1 here)
//
// Every error prints its message and ends the command with a failure
// status; the closing "%s done" line still follows, except after equal
// source and destination, which ends the program at once. Every number is
// read before any file is touched, and a file whose header is not sound is
// refused before anything is written to it.
#include <algorithm>
#include <string>
#include <vector>

#include "sarvic/kbdf.h"

using namespace talvor::sarvic;

namespace {

// The largest MaxSize of a file that can be copied.
constexpr int COPY_LIMIT = 100000;
constexpr int DEFAULT_MAXSIZE = 9000;
const std::string BLANKS(32, ' ');

void fail(std::string_view text, int v = 0) {
  cdest(text, v);
  set_exit_status(1);
}

bool opens(int n) {
  char name[8];
  return igop3d_(&n, name, sizeof name) == 0;
}

void blank_description(int32_t words[8]) {
  for (int i = 0; i < 8; i++) words[i] = lit_(BLANKS.data(), 4);
}

void move_or_copy() {
  const int source = ipp(2, 0);
  const int dest = ipp(3, source);
  if (source == dest) {
    cdest("SOURCE AND DESTINATION MUST BE DIFFERENT");
    rt::stop(1);
  }
  const bool packed = cpp(4, "").substr(0, 3) == "REN";
  if (!opens(source)) return fail(" CANT OPEN 3-D GRID FILE ", source);
  KbdfWords h{};
  kbdf_read_header(source, h);
  const int maxsize = h[H_MAXSIZE];
  if (maxsize > COPY_LIMIT) return fail("FILE EXCEEDS THE MAXIMUM ALLOWABLE SIZE");
  if (kbdf_report_damaged(source)) return;

  const int made = igmk3d_(&dest, h.data(), &maxsize);
  if (made < 0) return fail(" CANT CREATE 3-D GRID FILE ", dest);
  if (made == 1) return fail(" MUST FIRST QUIT DESTINATION 3-D GRID FILE  ", dest);
  if (lwo(kbdf_name(dest), H_PROJECT, 2, &h[H_PROJECT]) != 0) return fail(" CANT WRITE 3-D GRID FILE ", dest);

  std::vector<float> values(static_cast<size_t>(maxsize));
  int next = 1;  // packed copies: the slot after the previous grid's
  for (int g = 1; g <= h[H_SLOTS]; g++) {
    int nr = 0, nc = 0, nl = 0;
    KbdfWords entry{};
    const int got = iggt3d_(&source, &g, &maxsize, values.data(), &nr, &nc, &nl, entry.data());
    if (got == -1) continue;
    if (got != 0) return fail(" DAMAGED GRID # ", g);
    const int where = packed ? next : -g;
    int slot = 0;
    if (igpt3d_(&dest, &where, values.data(), &nr, &nc, &nl, entry.data(), &slot) != 0)
      return fail(" 3-D GRIDFILE FULL, # ", dest);
    next = slot + 1;
  }
  cdest(" DONE COPYING TO 3-D GRIDFILE # ", dest);
}

void make() {
  const int n = ipp(2, 0);
  const int maxsize = ipp(3, DEFAULT_MAXSIZE);
  int32_t description[8];
  blank_description(description);
  if (igmk3d_(&n, description, &maxsize) < 0) return fail(" CANT CREATE 3-D GRID FILE ", n);
  cdest("DONE");
}

void directory() {
  const int n = ipp(2, 0);
  int today = 0;
  getday_(&today);
  const int one = 1;
  const int date = ipp(3, today);
  const int project = ipp(4, luc_(&one));
  if (!opens(n)) return fail(" CANT OPEN 3-D GRID FILE ", n);
  if (kbdf_report_damaged(n)) return;
  int32_t words[10];
  blank_description(words);
  words[H_PROJECT] = project;
  words[H_DATE] = date;
  if (lwo(kbdf_name(n), 0, 10, words) != 0) return fail(" CANT WRITE 3-D GRID FILE ", n);
  cdest("DONE");
}

// The file numbers of lo..hi that can name a file (1..9999): a range
// reaching beyond them is walked only where files can be.
int first_file(int lo) { return std::max(lo, 1); }
int last_file(int hi) { return std::min(hi, KBDF_MAXFILE); }

// A keyword's range of two values; a second value of 0 means 999999.
void value_range(std::string_view kw, int& lo, int& hi) {
  lo = ikwp(kw, 1, 0);
  hi = ikwp(kw, 2, lo);
  if (hi == 0) hi = 999999;
}

void list() {
  int p1, p2, d1, d2;
  const int lo = std::min(ipp(2, 1), KBDF_MAXFILE);
  const int hi = std::clamp(ipp(3, lo), lo, KBDF_MAXFILE);
  value_range("PRO", p1, p2);
  value_range("DAY", d1, d2);
  cdest(" 3-D GRIDFILE PROJ CREATED MAXSIZ MAXNUM IDENT");
  cdest(" ------------ ---- ------- ------ ------ -----------------------");
  for (int f = first_file(lo); f <= hi; f++) {
    if (!opens(f)) continue;
    KbdfWords h{};
    kbdf_read_header(f, h);
    if (h[H_PROJECT] < p1 || h[H_PROJECT] > p2 || h[H_DATE] < d1 || h[H_DATE] > d2) continue;
    std::string line = rt::format_i(f, 10) + rt::format_i(h[H_PROJECT], 8) + rt::format_i(h[H_DATE], 8) +
                       rt::format_i(h[H_MAXSIZE], 7) + rt::format_i(h[H_SLOTS], 7) + " ";
    line.append(reinterpret_cast<const char*>(h.data()), 32);
    sdest(line);
  }
  cdest("  ---END OF LISTING");
}

void remove_files() {
  const int lo = ipp(2, 1);
  const int hi = ipp(3, lo);
  if (int64_t{hi} - lo > 15) {
    const std::string tag = "GRDUTIL ";
    sdest(tag + "==============> GRID WARNING <============");
    const int user_index = -17, terminal_index = -16, project_index = 0;
    const int32_t user = luc_(&user_index);
    std::string line = tag + std::string(reinterpret_cast<const char*>(&user), 4) +
                       rt::format_i(luc_(&terminal_index), 5) + rt::format_i(luc_(&project_index), 3) + " FILES=" +
                       rt::format_i(lo, 5) + rt::format_i(hi, 5);
    sdest(line);  // printed up to its first zero byte
  }
  for (int f = first_file(lo); f <= last_file(hi); f++) {
    if (!opens(f)) continue;
    igqt3d_(&f);
    cdest(" GRDUTIL DONE #", f);
  }
  cdest("DONE");
}

void set_current() {
  const int none = 0;
  const int former = igcf3d_(&none);
  const int wanted = ipp(2, former);
  const int current = igcf3d_(&wanted);
  cdest(" CURRENT 3-D GRID FILE IS ", current);
  cdest("                     ,WAS ", former);
}

}  // namespace

extern "C" void main0_() {
  std::string command = cpp(1, "").substr(0, 3);
  command.resize(3, ' ');
  if (command == "MOV" || command == "COP")
    move_or_copy();
  else if (command == "MAK")
    make();
  else if (command == "DIR")
    directory();
  else if (command == "LIS")
    list();
  else if (command == "DEL")
    remove_files();
  else if (command == "SET")
    set_current();
  else
    fail(" INVALID OPTION " + command);
}
