// The command line of the 3-D grid file tools: the input's NUL-separated
// pieces are the words after the program name, stored as the program entry
// stores them, then looked up the ways the tools look them up (positional
// and keyword counts and texts, numbers by position and by keyword, words
// as typed, the debug switch), through the C++ routines and their
// by-reference forms. Each word is also read whole as a number with the
// runtime's list-directed reading.
//
// A number lookup whose text holds no number ends the program, as the
// tools do on a bad number; such a lookup is made only when the same
// reading of its text succeeds, so an input that would end the program is
// one whose number reading fails.
#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"
#include "sarvic/runtime.h"
#include "sarvic/sarvic.h"

namespace talvor::fuzz {
namespace {

namespace sv = talvor::sarvic;
namespace rt = talvor::sarvic::rt;

// Keywords the tools ask for, and a blank for the positional arguments.
const char* const KEYWORDS[] = {" ", "GRID", "DEBUG", "NAME", "V", "LAG", "SETDEL", "KBDFF", "ALL"};
// Positions and values asked for: before the first, each of a few, past them.
constexpr int FIRST = -1, LAST = 7;

void keyword_lookups(const char* kw) {
  const std::string k(kw);
  sv::nkwp(k);
  nkwp_(kw, static_cast<ftnlen>(k.size()));
  for (int i = FIRST; i <= LAST; i++) {
    sv::ckwp(k, i, "DEFAULT", 12);
    char text[6];
    ckwp_(text, kw, &i, "DEF", sizeof text, static_cast<ftnlen>(k.size()), 3);
    // ikwp and dkwp read the value's first 12 characters, when it has any.
    const std::string value = sv::ckwp(k, i, "", 12);
    if (reads_int(value)) sv::ikwp(k, i, 7);
    if (rt::trim(value).empty() || reads_double(value)) sv::dkwp(k, i, 0.5);
  }
}

void positional_lookups() {
  for (int i = FIRST; i <= LAST; i++) {
    sv::cpp(i, "DEF");
    char text[12];
    cpp_(text, &i, "DEF", sizeof text, 3);
    sv::strarg(i);
    strarg_(text, &i, sizeof text);
    // ipp reads the word, or its default written by cfi; dpp the word, or
    // its default written with 6 decimals when the word is blank.
    const int def = -42;
    if (reads_int(sv::cpp(i, sv::cfi(def)))) sv::ipp(i, def);
    const std::string shown = sv::cfe(0.1234567, 6), word = sv::cpp(i, shown);
    if (reads_double(rt::trim(word).empty() ? shown : word)) sv::dpp(i, 0.1234567);
  }
}

void one(const uint8_t* data, size_t size) {
  std::vector<std::string> words = split_at_nul(data, size);
  if (words.size() >= size_t{sv::MAXWORDS}) words.resize(sv::MAXWORDS - 1);
  std::vector<char*> argv;
  std::string name = "grdcalc";
  argv.push_back(name.data());
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  if (!sv::set_arguments(static_cast<int>(argv.size() - 1), argv.data())) return;
  for (const char* kw : KEYWORDS) keyword_lookups(kw);
  positional_lookups();
  sv::ldest("DEBUG LINE ", sv::nkwp(" "));
  for (const std::string& w : words) {
    double d = 0;
    int32_t n = 0;
    rt::read_double(w, d);
    rt::read_int(w, n);
  }
}

void init() {}

// Command lines of the tools, as their tests give them.
void seeds(const std::string& dir) {
  const std::vector<std::vector<std::string>> lines = {
      {"LIS", "3", "-GRID", "7"},
      {"lis", "-5", "-kbdff", "2"},
      {"ADD", "1", "2", "-V", "-3.5E2", "-name", "SPD"},
      {"LAG", "4", "95001", "120000", "-LAG", "1.5D0", "-2*", "-SETDEL", "1", "2"},
      {"SET", "2", "MISS", "1", "3", "-DEBUG"},
      {"INT", "1", "2,", "3/", "2*7", "-", "x"},
      {"GET", "+12", "1.5+3", "-0.25", ".5e-3", "1e400", "12345678901234567890"},
      {"DEL", "-G", "0", "-GRIDX", "9", "-NAM"},
  };
  write_command_lines(dir, lines);
}

}  // namespace

extern const target sarvic_command_line_target = {"sarvic_command_line", init, one, seeds};

}  // namespace talvor::fuzz
