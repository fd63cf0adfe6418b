// Number-to-text routines and printing of the 3-D grid file tools.
//
// Every number text is 12 characters. cfi_ right-justifies an integer (its
// "-" directly before the digits, dropped when the digits fill the field);
// cfj_ shows the magnitude in 12 digits with leading zeros, a "-" in front
// for a negative value; cfe_ and cfd_ are E12.d with d the last digit of the
// given number; cff_ is a fixed-point text of its own (halves rounded away
// from zero, "-0" before the point for small negative values, an asterisk
// field from a scaled magnitude of 1.0e9 on); cfff_ is F12.d after a trace
// line; cfz_ is four blanks and eight hexadecimal digits.
//
// Printing goes to standard output: a text (stopping at a zero byte), then
// the value as "%8d" when it is not 0, then a newline. The debug prints go
// through ldest_, which prints only with -DEBUG on the command line, and a
// title of "NOPRINT" silences them.
#include <cmath>
#include <cstdio>
#include <string>

#include "common/rules.h"
#include "sarvic/sarvic.h"

namespace talvor::sarvic {

namespace {

constexpr int FIELD = 12;
// sdest_ and edest_ cut their texts here.
constexpr size_t MAXTEXT = 200;

// The last n characters of a 12-character number text.
std::string last(const std::string& s, size_t n) { return s.size() > n ? s.substr(s.size() - n) : s; }

// The text up to its first zero byte.
std::string_view to_zero(std::string_view s) {
  const size_t z = s.find('\0');
  return z == std::string_view::npos ? s : s.substr(0, z);
}

void print(std::string_view text, int v) {
  text = to_zero(text);
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (v != 0)
    std::printf("%8d\n", v);
  else
    std::fputc('\n', stdout);
}

int round_half_away(double x) { return saturate_cast<int>(x < 0 ? x - 0.5 : x + 0.5); }

}  // namespace

std::string cfi(int64_t n) {
  const uint64_t mag = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  std::string digits = std::to_string(mag);
  if (digits.size() > FIELD) digits = last(digits, FIELD);
  if (n < 0 && digits.size() < FIELD) digits.insert(digits.begin(), '-');
  return std::string(FIELD - digits.size(), ' ') + digits;
}

std::string cfj(int64_t n) {
  const uint64_t mag = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  std::string digits = last(std::to_string(mag), FIELD);
  digits.insert(0, FIELD - digits.size(), '0');
  if (n < 0) digits[0] = '-';
  return digits;
}

std::string cfe(double x, int d) {
  const int digit = (d < 0 ? -d : d) % 10;
  return rt::format_e(x, FIELD, digit);
}

std::string cff(double x, int d) {
  d = d < 0 ? 0 : (d > 9 ? 9 : d);
  int64_t p = 1;
  for (int i = 0; i < d; i++) p *= 10;
  const double s = std::fabs(x) * static_cast<double>(p) + 0.5;
  if (!(s < 1.0e9)) return "*********** ";
  const int64_t n = static_cast<int64_t>(s);
  const int64_t whole = n / p, fraction = n % p;
  std::string head = std::to_string(whole);
  if (x < 0) head.insert(head.begin(), '-');
  std::string tail = d > 0 ? std::to_string(fraction) : std::string();
  tail.insert(0, static_cast<size_t>(d) - tail.size(), '0');
  const size_t before = static_cast<size_t>(FIELD - 1 - d);
  return std::string(before - head.size(), ' ') + head + "." + tail;
}

std::string cfz(int32_t n) { return "    " + rt::format_z(static_cast<uint32_t>(n), 4, 8, 8); }

void cdest(std::string_view text, int v) { print(text, v); }

void sdest(std::string_view text, int v) { print(text.substr(0, MAXTEXT), v); }

void ldest(std::string_view text, int v) {
  if (debug_on()) sdest(text, v);
}

namespace {

bool silenced(std::string_view title) { return rt::same_text(title, "NOPRINT"); }

// The title with the count, then the values eight to a line, each the last
// 10 characters of its cfi_ text.
template <typename Value>
void listing(std::string_view title, int n, const Value* values, int (*shown)(Value)) {
  if (silenced(title) || !debug_on()) return;
  ldest(title, n);
  std::string line;
  for (int i = 0; i < n; i++) {
    if (line.empty()) line = " ";
    line += last(cfi(shown(values[i])), 10);
    if (i % 8 == 7 || i == n - 1) {
      ldest(line);
      line.clear();
    }
  }
}

}  // namespace

void doubt(std::string_view title, int n, const int* values) {
  listing<int>(title, n, values, [](int v) { return v; });
}

void scout(std::string_view title, const std::array<int, 6>& v) {
  if (silenced(title)) return;
  std::string line(title.substr(0, 8));
  line.resize(8, ' ');
  for (int x : v) line += last(cfi(x), 9);
  ldest(line);
}

void rout(std::string_view title, const std::array<float, 6>& v) {
  if (silenced(title)) return;
  std::string line(title.substr(0, 8));
  line.resize(8, ' ');
  for (float x : v) line += last(cff(x, 2), 9);
  ldest(line);
}

}  // namespace talvor::sarvic

using namespace talvor::sarvic;
using talvor::sarvic::rt::field;

extern "C" {

void cfi_(char* ret, ftnlen ret_len, const int* n) { rt::assign(ret, ret_len, cfi(*n)); }
void cfj_(char* ret, ftnlen ret_len, const int* n) { rt::assign(ret, ret_len, cfj(*n)); }
void cfe_(char* ret, ftnlen ret_len, const float* x, const int* d) { rt::assign(ret, ret_len, cfe(*x, *d)); }
void cfd_(char* ret, ftnlen ret_len, const double* x, const int* d) { rt::assign(ret, ret_len, cfe(*x, *d)); }
void cff_(char* ret, ftnlen ret_len, const double* x, const int* d) { rt::assign(ret, ret_len, cff(*x, *d)); }

void cfff_(char* ret, ftnlen ret_len, const double* x, const int* d) {
  const int digits = *d < 0 ? 0 : (*d > 9 ? 9 : *d);
  std::string format = "(F12." + std::to_string(digits) + ")";
  format.resize(12, ' ');
  sdest("CFF" + format + "**", round_half_away(*x));
  rt::assign(ret, ret_len, rt::format_f(static_cast<float>(*x), 12, digits));
}

void cfz_(char* ret, ftnlen ret_len, const int* n) { rt::assign(ret, ret_len, cfz(*n)); }

void cdest_(const char* text, const int* v, ftnlen len) { cdest(field(text, len), *v); }
void sdest_(const char* text, const int* v, ftnlen len) { sdest(field(text, len), *v); }
void edest_(const char* text, const int* v, ftnlen len) { sdest(field(text, len), *v); }
void ddest_(const char*, const double*, ftnlen) {}
void ldest_(const char* text, const int* v, ftnlen len) { ldest(field(text, len), *v); }

void doubt_(const char* title, const int* n, const int* values, ftnlen len) { doubt(field(title, len), *n, values); }

void roubt_(const char* title, const int* n, const float* values, ftnlen len) {
  listing<float>(field(title, len), *n, values, [](float v) { return talvor::saturate_cast<int>(v * 100.0f); });
}

void scout_(const char* title, const int* i1, const int* i2, const int* i3, const int* i4, const int* i5,
            const int* i6, ftnlen len) {
  scout(field(title, len), {*i1, *i2, *i3, *i4, *i5, *i6});
}

void rout_(const char* title, const float* x1, const float* x2, const float* x3, const float* x4,
           const float* x5, const float* x6, ftnlen len) {
  rout(field(title, len), {*x1, *x2, *x3, *x4, *x5, *x6});
}

}  // extern "C"
