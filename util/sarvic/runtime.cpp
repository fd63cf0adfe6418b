// Fixed-length texts, edit descriptors and list-directed number reading for
// the 3-D grid file tools (see runtime.h for the rules).
//
// Digits come from std::to_chars, which rounds the exact binary value
// correctly and ignores the locale; every descriptor is then assembled from
// those digits, so the fields never depend on printf flags or the C locale.
#include "sarvic/runtime.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace talvor::sarvic::rt {

namespace {

// A negative width counts as zero here, so the cast to size_t cannot turn it into a huge length.
std::string stars(int w) { return std::string(static_cast<size_t>(w > 0 ? w : 0), '*'); }

// Right-justifies s in w places; asterisks when it does not fit.
std::string right(const std::string& s, int w) {
  if (w <= 0) return {};
  if (static_cast<int>(s.size()) > w) return stars(w);
  return std::string(static_cast<size_t>(w) - s.size(), ' ') + s;
}

std::string unsigned_digits(uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace

// ---- Fixed-length texts ---------------------------------------------------

std::string_view trim(std::string_view s) {
  // Only the blank character is dropped, not tabs or newlines. The result is a view into the
  // caller's characters, and a text of blanks gives an empty view.
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') n--;
  return s.substr(0, n);
}

void assign(char* dst, ftnlen len, std::string_view src) {
  // A null field or a length of zero or less leaves everything untouched. No terminating zero is
  // ever written: the field is exactly len characters.
  if (!dst || len <= 0) return;
  const size_t n = static_cast<size_t>(len);
  const size_t k = src.size() < n ? src.size() : n;
  for (size_t i = 0; i < k; i++) dst[i] = src[i];
  for (size_t i = k; i < n; i++) dst[i] = ' ';
}

bool same_text(std::string_view a, std::string_view b) { return trim(a) == trim(b); }

std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return u;
}

// ---- Formatted writing ----------------------------------------------------

std::string format_i(int64_t v, int w, int m) {
  if (w <= 0) return {};
  // This has to come before the digits are made, since a value of 0 would otherwise give "0".
  if (v == 0 && m == 0) return std::string(static_cast<size_t>(w), ' ');
  // Negating in unsigned arithmetic keeps the most negative 64-bit value valid, whose magnitude
  // does not fit in int64_t.
  const uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  std::string digits = unsigned_digits(mag);
  if (m > w) return stars(w);
  if (m < 0) m = 1;
  // Zeros go in before the sign is added, so -7 with w = 5 and m = 3 becomes "007", then "-007",
  // then " -007".
  if (static_cast<int>(digits.size()) < m) digits.insert(0, static_cast<size_t>(m) - digits.size(), '0');
  return right((v < 0 ? "-" : "") + digits, w);
}

std::string format_f(double x, int w, int d) {
  if (w <= 0) return {};
  if (std::isnan(x)) return right("nan", w);
  if (std::isinf(x)) return right(x < 0 ? "-inf" : "inf", w);
  if (d < 0) d = 0;
  // More decimals than places can never fit; leaving here also keeps the buffer below in
  // proportion to w.
  if (d > w) return stars(w);
  bool negative = x < 0;  // negative zero shows no sign
  // The largest double has 309 digits before the point, so 330 more than d leaves room for them
  // and the point.
  std::string buf(static_cast<size_t>(d) + 330, '\0');
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(x), std::chars_format::fixed, d);
  std::string s(buf.data(), r.ptr);
  if (d == 0)
    s += '.';
  else if (s[0] == '0')
    s.erase(0, 1);
  // The sign is decided on the rounded digits: -0.004 with d = 2 has become ".00" by now and loses
  // its minus, while -0.006 gives "-.01".
  if (negative && s.find_first_not_of("0.") == std::string::npos) negative = false;
  return right((negative ? "-" : "") + s, w);
}

std::string format_e(double x, int w, int d, int e) {
  if (w <= 0) return {};
  if (std::isnan(x)) return right("NAN", w);
  if (std::isinf(x)) return right(x < 0 ? "-INF" : "INF", w);
  const bool negative = x < 0;
  // The narrowest field: sign, point, d digits, E and a signed two-digit exponent.
  if (d <= 0 || (negative ? 1 : 0) + d + 5 > w) return stars(w);
  const double ax = std::fabs(x);
  std::string digits;
  int exponent = 0;
  if (ax == 0) {
    digits.assign(static_cast<size_t>(d), '0');
  } else {
    std::string buf(static_cast<size_t>(d) + 32, '\0');
    // One digit stands before the point in scientific form, so d - 1 decimals give d significant
    // digits. For 123.4 and d = 4 this is "1.234e+02", which ends as ".1234E+03".
    auto r = std::to_chars(buf.data(), buf.data() + buf.size(), ax, std::chars_format::scientific, d - 1);
    std::string_view s(buf.data(), static_cast<size_t>(r.ptr - buf.data()));
    const size_t epos = s.find('e');
    for (char c : s.substr(0, epos))
      if (c != '.') digits += c;
    int ex = 0;
    std::string_view es = s.substr(epos + 1);
    // from_chars accepts a leading minus but not a plus, so the plus has to go first.
    if (!es.empty() && es[0] == '+') es.remove_prefix(1);
    std::from_chars(es.data(), es.data() + es.size(), ex);
    exponent = ex + 1;  // the mantissa is .ddd, not d.dd
  }
  const char sign = exponent < 0 ? '-' : '+';
  const std::string ed = unsigned_digits(static_cast<uint64_t>(exponent < 0 ? -exponent : exponent));
  std::string tail;
  if (e <= 0) {
    if (ed.size() <= 2)
      tail = std::string("E") + sign + std::string(2 - ed.size(), '0') + ed;
    else if (ed.size() == 3)
      tail = std::string(1, sign) + ed;  // no room for the letter
    else
      return stars(w);
  } else {
    // A requested exponent width is strict: the letter is never given up to make room, so an
    // exponent with more than e digits fills the field with asterisks.
    if (static_cast<int>(ed.size()) > e) return stars(w);
    tail = std::string("E") + sign + std::string(static_cast<size_t>(e) - ed.size(), '0') + ed;
  }
  return right((negative ? "-." : ".") + digits + tail, w);
}

std::string format_g(double x, int w, int d, int e) {
  if (w <= 0) return {};
  if (!std::isfinite(x) || d <= 0) return format_e(x, w, d, e);
  const int n = e > 0 ? e + 2 : 4;  // the blanks that stand for the exponent
  if (w - n <= 0) return stars(w);
  // The number gets w - n places and the blanks fill the rest, so F-style and E-style values line
  // up in one column.
  auto fixed = [&](int decimals) { return format_f(x, w - n, decimals) + std::string(static_cast<size_t>(n), ' '); };
  const double ax = std::fabs(x);
  // Zero is below 0.1 but is still written in F style, with d - 1 decimals.
  if (ax < 0.1) return ax == 0 ? fixed(d - 1) : format_e(x, w, d, e);
  double up = 1;
  // Each further digit before the point costs one decimal, which keeps d significant digits. For
  // 12.5 with w = 10 and d = 3, up reaches 100 at i = 2, giving "  12.5" and four blanks.
  for (int i = 0; i <= d; i++, up *= 10)
    if (ax < up) return fixed(d - i);
  return format_e(x, w, d, e);
}

std::string format_z(uint64_t v, int bytes, int w, int m) {
  if (w <= 0) return {};
  // The mask drops sign-extension bits above the wanted bytes. Eight bytes must skip it, because
  // shifting a 64-bit value by 64 is undefined.
  if (bytes > 0 && bytes < 8) v &= (uint64_t{1} << (8 * bytes)) - 1;
  static const char hex[] = "0123456789ABCDEF";
  std::string s;
  // The body runs at least once, so a value of 0 still yields the digit "0".
  do {
    s.insert(s.begin(), hex[v & 0xf]);
    v >>= 4;
  } while (v);
  if (static_cast<int>(s.size()) < m) s.insert(0, static_cast<size_t>(m) - s.size(), '0');
  return right(s, w);
}

// ---- List-directed reading ------------------------------------------------

namespace {

bool blank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool digit(int c) { return c >= '0' && c <= '9'; }
bool exponent_letter(int c) {
  return c == 'e' || c == 'E' || c == 'd' || c == 'D' || c == 'q' || c == 'Q';
}

// Reads one value; on Ok, value holds it.
ReadResult scan_number(std::string_view t, bool integer, double& value) {
  size_t i = 0;
  // Past the end of the text the reader sees an end of record, like a blank.
  auto at = [&]() -> int { return i < t.size() ? static_cast<unsigned char>(t[i]) : '\n'; };
  while (i < t.size() && blank(at())) i++;
  if (i >= t.size()) return {ReadStatus::Error, "end of file"};
  if (at() == ',' || at() == '/') return {ReadStatus::Null, ""};

  bool repeated = false;
  // A second pass happens only after a repetition count: "3*2.5" reads 3 in the first pass, meets
  // the asterisk, and reads 2.5 in the second.
  for (;;) {
    bool negative = false;
    std::string digits;
    long exponent = 0;
    size_t counted = 0;  // digits seen, leading zeros included
    if (at() == '-') {
      negative = true;
      i++;
    } else if (at() == '+') {
      i++;
    }
    // Leading zeros are counted but not stored, so "0" is still recognised as a number although
    // digits stays empty.
    while (at() == '0') {
      counted++;
      i++;
    }
    while (digit(at())) {
      digits += static_cast<char>(at());
      i++;
    }
    if (at() == '*' && !repeated) {
      // A count of zero also lands here, as its zeros were skipped and digits is empty.
      if (digits.empty() || negative) return {ReadStatus::Error, "bad repetition count"};
      repeated = true;
      i++;
      const int c = at();
      if (blank(c) || c == ',' || c == '/') return {ReadStatus::Null, ""};
      continue;  // the value that is repeated
    }
    if (at() == '.') {
      if (integer) return {ReadStatus::Error, "invalid integer"};
      i++;
      // Zeros right after the point only shift the exponent while no significant digit has been
      // seen: "0.0025" becomes digits "25" with exponent -4.
      if (digits.empty())
        while (at() == '0') {
          counted++;
          exponent--;
          i++;
        }
      while (digit(at())) {
        digits += static_cast<char>(at());
        exponent--;
        i++;
      }
    }
    counted += digits.size();
    // An exponent: a letter and an optionally signed number, or a sign and a number.
    bool has_exponent = false;
    bool exponent_negative = false;
    if (at() == '+' || at() == '-') {
      // The sign is not consumed here; the shared code below reads it, so "1.5+3" and "1.5E+3"
      // take the same path to 1500.
      has_exponent = true;
    } else if (counted > 0 && exponent_letter(at())) {
      if (integer) return {ReadStatus::Error, "invalid integer"};
      has_exponent = true;
      i++;
    }
    if (has_exponent) {
      if (at() == '+' || at() == '-') {
        exponent_negative = at() == '-';
        i++;
      }
      if (!digit(at())) return {ReadStatus::Error, "exponent field"};
      long e = 0;
      while (digit(at())) {
        e = 10 * e + (at() - '0');
        // The limit is tested at each digit, so a long run of digits cannot overflow e.
        if (e > 1000000) return {ReadStatus::Error, "exponent field"};
        i++;
      }
      exponent += exponent_negative ? -e : e;
    }
    if (counted == 0) {
      const int c = at();
      if (c == ',' || c == '/' || (repeated && blank(c))) return {ReadStatus::Null, ""};
      return {ReadStatus::Error, "invalid number"};
    }
    double v = 0.0;
    if (!digits.empty()) {
      // The text is rebuilt with a plain "e" because from_chars knows neither the D and Q letters
      // nor an exponent without a letter.
      const std::string s = digits + "e" + std::to_string(exponent);
      auto r = std::from_chars(s.data(), s.data() + s.size(), v);
      // from_chars leaves v unchanged when out of range, so the decimal magnitude decides: "1e400"
      // gives 400 + 1 > 0 and infinity, "1e-400" gives zero. Both still count as Ok.
      if (r.ec == std::errc::result_out_of_range)
        v = exponent + static_cast<long>(digits.size()) > 0 ? HUGE_VAL : 0.0;
    }
    value = negative ? -v : v;
    return {ReadStatus::Ok, ""};
  }
}

[[noreturn]] void bad_number(std::string_view text, const char* why) {
  // Flushing first puts the output printed so far ahead of the message on standard error.
  std::fflush(stdout);
  const std::string_view t = trim(text);
  std::fprintf(stderr, "Error: cannot read a number from \"%.*s\": %s\n", static_cast<int>(t.size()),
               t.data(), why);
  stop(1);
}

}  // namespace

ReadResult read_double(std::string_view text, double& value) {
  double v = 0.0;
  ReadResult r = scan_number(text, false, v);
  if (r.status == ReadStatus::Ok) value = v;
  return r;
}

ReadResult read_int(std::string_view text, int32_t& value) {
  // A double holds every 32-bit integer exactly, so reading through it loses nothing in the
  // accepted range.
  double v = 0.0;
  ReadResult r = scan_number(text, true, v);
  if (r.status != ReadStatus::Ok) return r;
  // A value written with a signed exponent ("1+5") may still be large.
  if (!(v >= -2147483648.0 && v < 2147483648.0)) return {ReadStatus::Error, "integer overflow"};
  // The range test above must precede this cast, which is undefined for values that do not fit. A
  // fraction left by a negative exponent is cut off: "15-1" gives 1.
  value = static_cast<int32_t>(v);
  return r;
}

void read_double_or_stop(std::string_view text, double& value) {
  ReadResult r = read_double(text, value);
  // A null value returns normally with the variable unchanged, so callers should set their default
  // beforehand.
  if (r.status == ReadStatus::Error) bad_number(text, r.why);
}

void read_int_or_stop(std::string_view text, int32_t& value) {
  ReadResult r = read_int(text, value);
  if (r.status == ReadStatus::Error) bad_number(text, r.why);
}

void stop(int status) {
  std::fflush(stdout);
  std::exit(status);
}

}  // namespace talvor::sarvic::rt
