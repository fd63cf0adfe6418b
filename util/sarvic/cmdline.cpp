// Command-line access of the 3-D grid file tools.
//
// The command line is kept three ways: as the process received it (Argc,
// Argvector), and as two tables of its words, upper-cased (Argv, which every
// lookup reads) and as typed (Argvl, for strarg_). A word that begins with
// "-" and whose second character is not a digit is a keyword word, so -5 and
// -0.5 are values. The positional arguments are the words before the first
// keyword word; a keyword word's values are the words after it up to the
// next keyword word. A keyword word matches the requested keyword K when its
// name (the word after the "-") is a prefix of K: -NA, -NAM and -NAME all
// match NAME and a lone "-" matches everything; only the first match counts.
// Numbers are read from at most 12 characters with the runtime's
// list-directed input; a text that holds no number ends the program.
#include <cstdio>
#include <string>
#include <vector>

#include "sarvic/sarvic.h"

namespace talvor::sarvic {

int Argc = 0;
char** Argvector = nullptr;
std::string Argv[MAXWORDS];
std::string Argvl[MAXWORDS];

namespace {

// The debug switch: not yet looked up, on, off.
enum class Debug { Unknown, On, Off };
Debug debug_switch = Debug::Unknown;

int status = 0;

// Requested keywords and default texts have at most 19 characters.
constexpr size_t KEYLEN = 19;
// Numbers are read from at most 12 characters.
constexpr int NUMLEN = 12;

bool keyword_word(const std::string& w) { return !w.empty() && w[0] == '-' && !(w.size() > 1 && w[1] >= '0' && w[1] <= '9'); }

// The word indices of the values of keyword kw (the positional arguments
// for a blank keyword); found is false when no keyword word matches.
std::vector<int> values_of(std::string_view kw, bool& found) {
  std::string key = rt::upper(rt::trim(kw)).substr(0, KEYLEN);
  std::vector<int> words;
  found = true;
  int i = 1;
  if (!key.empty()) {
    found = false;
    for (; i < Argc; i++) {
      const std::string& w = Argv[i];
      if (keyword_word(w) && key.compare(0, w.size() - 1, w, 1) == 0 && w.size() - 1 <= key.size()) {
        found = true;
        i++;
        break;
      }
    }
    if (!found) return words;
  }
  for (; i < Argc && !keyword_word(Argv[i]); i++) words.push_back(i);
  return words;
}

// Value k of the keyword (its first `cut` characters), or the default (at
// most 19 characters).
std::string value_or(std::string_view kw, int k, std::string_view def, size_t cut = std::string::npos) {
  bool found = false;
  std::vector<int> words = values_of(kw, found);
  if (k >= 1 && k <= static_cast<int>(words.size())) return Argv[words[static_cast<size_t>(k) - 1]].substr(0, cut);
  return std::string(def.substr(0, KEYLEN));
}

std::string fit(std::string s, int len) {
  s.resize(static_cast<size_t>(len > 0 ? len : 0), ' ');
  return s;
}

}  // namespace

bool set_arguments(int argc, char** argv) {
  if (argc > MAXWORDS) return false;
  Argc = argc;
  Argvector = argv;
  for (int i = 0; i < MAXWORDS; i++) {
    Argvl[i] = i < argc && argv[i] ? argv[i] : "";
    Argv[i] = rt::upper(Argvl[i]);
  }
  debug_switch = Debug::Unknown;
  status = 0;
  return true;
}

void set_exit_status(int s) { status = s; }
int exit_status() { return status; }

bool debug_on() {
  if (debug_switch == Debug::Unknown) debug_switch = nkwp("DEBUG") >= 1 ? Debug::On : Debug::Off;
  return debug_switch == Debug::On;
}

int nkwp(std::string_view kw) {
  bool found = false;
  std::vector<int> words = values_of(kw, found);
  if (rt::trim(kw).empty()) return static_cast<int>(words.size());
  if (!found) return 0;
  return words.empty() ? 1 : static_cast<int>(words.size());
}

std::string ckwp(std::string_view kw, int k, std::string_view def, int len) { return fit(value_or(kw, k, def), len); }

std::string cpp(int k, std::string_view def) { return value_or(" ", k, def, NUMLEN); }

int ipp(int k, int def) {
  const std::string text = fit(cpp(k, cfi(def)), NUMLEN);
  int32_t v = def;
  if (!rt::trim(text).empty()) rt::read_int_or_stop(text, v);
  return v;
}

double dpp(int k, double def) {
  // The default goes through its E12.6 text, so it keeps 6 significant digits.
  const std::string shown = cfe(def, 6);
  std::string text = fit(cpp(k, shown), NUMLEN);
  if (rt::trim(text).empty()) text = shown;
  double v = def;
  rt::read_double_or_stop(text, v);
  return v;
}

int ikwp(std::string_view kw, int k, int def) {
  const std::string text = ckwp(kw, k, "", NUMLEN);
  int32_t v = def;
  if (!rt::trim(text).empty()) rt::read_int_or_stop(text, v);
  return v;
}

double dkwp(std::string_view kw, int k, double def) {
  const std::string text = ckwp(kw, k, "", NUMLEN);
  double v = def;
  if (!rt::trim(text).empty()) rt::read_double_or_stop(text, v);
  return v;
}

std::string strarg(int k) { return k >= 0 && k < Argc ? Argvl[k] : std::string(); }

}  // namespace talvor::sarvic

using namespace talvor::sarvic;
using talvor::sarvic::rt::field;

extern "C" {

int nkwp_(const char* kw, ftnlen kw_len) { return nkwp(field(kw, kw_len)); }

void ckwp_(char* text, const char* kw, const int* k, const char* def, ftnlen text_len, ftnlen kw_len,
           ftnlen def_len) {
  rt::assign(text, text_len, value_or(field(kw, kw_len), *k, field(def, def_len)));
}

void strarg_(char* text, const int* k, ftnlen text_len) {
  if (!text || text_len <= 0) return;
  const std::string w = strarg(*k);
  for (ftnlen i = 0; i < text_len; i++) text[i] = static_cast<size_t>(i) < w.size() ? w[static_cast<size_t>(i)] : '\0';
}

void cpp_(char* text, const int* k, const char* def, ftnlen text_len, ftnlen def_len) {
  rt::assign(text, text_len, cpp(*k, field(def, def_len)));
}

int ipp_(const int* k, const int* def) { return ipp(*k, *def); }
int mpp_(const int* k, const int* def) { return ipp(*k, *def); }
double dpp_(const int* k, const double* def) { return dpp(*k, *def); }
int ikwp_(const char* kw, const int* k, const int* def, ftnlen kw_len) { return ikwp(field(kw, kw_len), *k, *def); }
double dkwp_(const char* kw, const int* k, const double* def, ftnlen kw_len) {
  return dkwp(field(kw, kw_len), *k, *def);
}
double dkwpll_(const char* kw, const int* k, const double* def, ftnlen kw_len) {
  return dkwp(field(kw, kw_len), *k, *def);
}

}  // extern "C"
