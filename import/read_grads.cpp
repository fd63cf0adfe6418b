// Reader of GrADS data sets: a text descriptor naming a binary data file
// and describing its grid, levels, times and variables.
//
// The descriptor is read line by line; the first word of a line is its
// keyword, in any case ("DSET", "dset", "Dset"), as are the words that
// choose a form (LINEAR, LEVELS, SEQUENTIAL). Lines starting with '*' are
// comments. The subset understood:
//   DSET name            the data file; "^name" lies in the descriptor's
//                        folder, any other relative name in the working one
//   UNDEF value          data equal to it are missing; without UNDEF no
//                        value is marked missing
//   FILEHEADER bytes     bytes before the first grid
//   XDEF n LINEAR w dx   n columns from longitude w (east) by dx degrees;
//   XDEF n LEVELS ...    the n longitudes, of which the first two give the
//                        start and spacing (with a warning)
//   YDEF n LINEAR s dy   n rows from latitude s northwards by dy;
//   YDEF n LEVELS ...    as XDEF LEVELS
//   ZDEF n LINEAR b dz   n levels of an equally spaced system, in km;
//   ZDEF n LEVELS p ...  n pressure levels (mb), each the height
//                        7.2 ln(1012.15 / p) km; values may run on over
//                        the following lines
//   TDEF n LINEAR t0 dt  n times from t0 by dt (parse_time, parse_time_inc)
//   VARS n               followed by n lines "name levels ...", 0 levels
//                        meaning one
//   TITLE, BYTESWAPPED, ENDVARS are passed over; FORMAT and OPTIONS other
//   than SEQUENTIAL are warned about. Data are always read big-endian.
// A line that cannot be understood prints why and is skipped. A descriptor
// without a usable DSET, XDEF, YDEF, ZDEF, TDEF or VARS line, with a pressure
// of 0 or less, or beyond the limits (2..200 rows and columns, 100 levels, 30
// variables) is refused whole with one message. Time steps beyond 400 are
// not read.
//
// The data file holds a header, then for each time step, for each variable
// in VARS order, its levels from the lowest, each ny rows of nx big-endian
// 4-byte floats from the south, values from the west. Positions are 64-bit.
// Reading a grid turns each level into the importer's order (rows from the
// north, row fastest) with flip_layer.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <limits>

#include "import/database.h"
#include "import/projlist.h"
#include "import/readers.h"
#include "import/text_ui.h"

namespace talvor::importer {

namespace {

constexpr int kMaxTimes = 400;
constexpr int kMaxVars = 30;
constexpr size_t kMaxLine = 4095;
constexpr int64_t kMaxDay = 100000000;  // far beyond any two-digit year, well within an int
// The most bytes of grids a descriptor can describe after its header, so a
// header of at most kMaxHeader keeps every grid's position, and the end of
// the last one, within 64 bits.
constexpr int64_t kMaxData = int64_t{4} * MAXROWS * MAXCOLUMNS * MAXLEVELS * kMaxVars * kMaxTimes;
constexpr int64_t kMaxHeader = std::numeric_limits<int64_t>::max() - kMaxData;
constexpr double kSurfacePressure = 1012.15;  // mb, for the pressure levels' heights

using words = std::vector<std::string>;

// Whether a word begins with an upper-case prefix, in any case.
bool starts_with(const std::string& w, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (w.size() < n) return false;
  for (size_t i = 0; i < n; i++)
    if (std::toupper(static_cast<unsigned char>(w[i])) != prefix[i]) return false;
  return true;
}

// Whether a word is an upper-case keyword, in any case.
bool same(const std::string& w, const char* keyword) {
  return w.size() == std::strlen(keyword) && starts_with(w, keyword);
}

// A word's leading number, as the C library reads one; false when it has none.
bool number(const std::string& w, double* v) {
  char* end = nullptr;
  *v = std::strtod(w.c_str(), &end);
  return end != w.c_str();
}

double real(const std::string& w) {
  double v = 0.0;
  return number(w, &v) ? v : 0.0;
}

// A count as atoi reads it, held within the int range.
int count(const std::string& w) {
  const long long v = std::strtoll(w.c_str(), nullptr, 10);
  return static_cast<int>(std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The descriptor's lines as words; lines of words given back are read again
// first (what is left of a line after values that ran on into it).
class descriptor_lines {
 public:
  explicit descriptor_lines(const char* name) : in_(name, std::ios::binary), name_(name) {}
  bool is_open() const { return in_.is_open(); }

  // The next line that has words, comments aside; false at the end.
  bool next(words* w) {
    if (!pending_.empty()) {
      *w = std::move(pending_.front());
      pending_.pop_front();
      return true;
    }
    char line[kMaxLine + 1];
    for (;;) {
      in_.getline(line, sizeof line);
      if (in_.bad() || (in_.eof() && in_.gcount() == 0)) return false;
      line_number_++;
      if (in_.fail() && !in_.eof()) {
        // Filled without a line end: the rest of the line is passed over.
        std::printf("Warning: line %d of %s is longer than %zu characters, the rest is ignored\n", line_number_,
                    name_.c_str(), kMaxLine);
        in_.clear();
        in_.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
      }
      *w = tokenize(line);
      if (!w->empty() && (*w)[0][0] != '*') return true;
    }
  }
  void give_back(words w) {
    if (!w.empty()) pending_.push_front(std::move(w));
  }

  // Numbers from the words of a line starting at `from`, then from the
  // following lines, until `wanted` are read or a word is not a number.
  // What is left of a following line is read again as a line of its own;
  // what is left of the first line is dropped.
  std::vector<double> numbers(const words& line, size_t from, size_t wanted) {
    std::vector<double> v;
    words rest(line.begin() + static_cast<std::ptrdiff_t>(std::min(from, line.size())), line.end());
    for (bool first = true;; first = false) {
      size_t i = 0;
      double x;
      while (i < rest.size() && v.size() < wanted && number(rest[i], &x)) {
        v.push_back(x);
        i++;
      }
      if (v.size() == wanted || i < rest.size()) {
        rest.erase(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(i));
        if (!first) give_back(std::move(rest));
        return v;
      }
      if (!next(&rest)) return v;
    }
  }

 private:
  std::ifstream in_;
  std::string name_;
  int line_number_ = 0;
  std::deque<words> pending_;
};

struct variable {
  std::string name;
  int levels;
};

// What the descriptor said, as it was understood.
struct descriptor {
  std::string data_file;
  bool has_dset = false, has_x = false, has_y = false, has_z = false, has_t = false, has_vars = false;
  bool has_undef = false;
  float undef = 0.0f;
  int64_t header = 0;
  int nx = 0, ny = 0, nz = 0, nt = 0;
  float west = 0, dlon = 0, south = 0, dlat = 0;
  int zkind = 0;
  std::vector<float> zargs;  // LINEAR: bottom, increment; LEVELS: the heights
  std::vector<std::pair<int, int>> times;
  std::vector<variable> vars;
  std::string refusal;  // why the whole descriptor is refused, once known
};

// The folder part of a path, with its slash; empty for a bare name.
std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void sequential_option(const words& w, const char* keyword) {
  if (w.size() >= 2 && same(w[1], "SEQUENTIAL")) return;
  std::printf("Warning: %s not fully supported\n", keyword);
  std::printf("         only SEQUENTIAL %s is allowed.\n", keyword[0] == 'F' ? "format" : "option");
}

// Each of the lines below takes effect only when it is understood whole, so
// a later line that is not leaves what an earlier one said.

// XDEF and YDEF: the count, then the start and spacing of a LINEAR form or
// of the first two of a LEVELS list. False when the line is not understood.
bool horizontal(const words& w, descriptor_lines& in, const char* keyword, int* points, float* start, float* step,
                descriptor& d) {
  if (w.size() < 4) {
    std::printf("Error: missing arguments to %s line\n", keyword);
    return false;
  }
  const int n = count(w[1]);
  if (n < 2 || n > MAXROWS) {
    d.refusal = bounded_format("gives %d points on its %s line, the range is [2,%d]", n, keyword, MAXROWS);
    return false;
  }
  if (same(w[2], "LINEAR")) {
    if (w.size() < 5) {
      std::printf("Error: missing arguments to %s line\n", keyword);
      return false;
    }
    *points = n;
    *start = static_cast<float>(real(w[3]));
    *step = static_cast<float>(real(w[4]));
    return true;
  }
  if (same(w[2], "LEVELS")) {
    std::printf("Warning: %s LEVELS not fully supported\n", keyword);
    const std::vector<double> v = in.numbers(w, 3, static_cast<size_t>(n));
    if (v.size() < 2) {
      std::printf("Error: missing arguments to %s line\n", keyword);
      return false;
    }
    *points = n;
    *start = static_cast<float>(v[0]);
    *step = static_cast<float>(std::fabs(v[1] - v[0]));
    return true;
  }
  if (keyword[0] == 'Y' && starts_with(w[2], "GAUSR"))
    std::printf("Warning: YDEF GAUSRnn not supported\n");
  else
    std::printf("Error: %s %s not supported\n", keyword, w[2].c_str());
  return false;
}

bool zdef(const words& w, descriptor_lines& in, descriptor& d) {
  if (w.size() < 3) {
    std::printf("Error: missing arguments to ZDEF line\n");
    return false;
  }
  const int nz = count(w[1]);
  if (nz < 1 || nz > MAXLEVELS) {
    d.refusal = bounded_format("gives %d levels on its ZDEF line, the range is [1,%d]", nz, MAXLEVELS);
    return false;
  }
  if (same(w[2], "LINEAR")) {
    if (w.size() < 5) {
      std::printf("Error: missing arguments to ZDEF line\n");
      return false;
    }
    d.nz = nz;
    d.zkind = 1;
    d.zargs = {static_cast<float>(real(w[3])), static_cast<float>(real(w[4]))};
    return true;
  }
  if (same(w[2], "LEVELS")) {
    const std::vector<double> p = in.numbers(w, 3, static_cast<size_t>(nz));
    if (p.size() < static_cast<size_t>(nz)) {
      std::printf("Error: missing arguments to ZDEF line\n");
      return false;
    }
    std::vector<float> heights;
    for (double mb : p) {
      if (!(mb > 0.0)) {
        d.refusal = bounded_format("has the pressure %g mb on its ZDEF line", mb);
        return false;
      }
      heights.push_back(static_cast<float>(7.2 * std::log(kSurfacePressure / mb)));
    }
    d.nz = nz;
    d.zkind = 2;
    d.zargs = std::move(heights);
    return true;
  }
  std::printf("Error: ZDEF %s not supported\n", w[2].c_str());
  return false;
}

bool tdef(const words& w, descriptor& d) {
  if (w.size() != 5) {
    std::printf("Error: missing arguments to TDEF line\n");
    return false;
  }
  int nt = count(w[1]);
  if (nt < 1) {
    d.refusal = bounded_format("gives %d time steps on its TDEF line", nt);
    return false;
  }
  int date, time, days, seconds;
  if (!parse_time(w[3].c_str(), &date, &time)) {
    std::printf("Error reading grads header, bad time: %s\n", w[3].c_str());
    return false;
  }
  if (!parse_time_inc(w[4].c_str(), &days, &seconds) || (nt > 1 && days == 0 && seconds == 0)) {
    std::printf("Error reading grads header, bad time increment: %s\n", w[4].c_str());
    return false;
  }
  if (nt > kMaxTimes) {
    std::printf("Warning: TDEF gives %d time steps, only the first %d are read\n", nt, kMaxTimes);
    nt = kMaxTimes;
  }
  int64_t day = tlgYYDDDtoDays(date), second = tlgHHMMSStoSeconds(time);
  std::vector<std::pair<int, int>> times;
  for (int i = 0; i < nt; i++) {
    if (day > kMaxDay) {
      std::printf("Error reading grads header, bad time increment: %s\n", w[4].c_str());
      return false;
    }
    times.emplace_back(tlgDaysToYYDDD(static_cast<int>(day)), tlgSecondsToHHMMSS(static_cast<int>(second)));
    second += seconds;
    const int64_t c = second / 86400;
    second -= 86400 * c;
    day += days + c;
  }
  d.nt = nt;
  d.times = std::move(times);
  return true;
}

bool vars(const words& w, descriptor_lines& in, descriptor& d) {
  if (w.size() != 2) {
    std::printf("Error: wrong number of arguments to VARS line\n");
    return false;
  }
  const int nv = count(w[1]);
  if (nv < 1 || nv > kMaxVars) {
    d.refusal = bounded_format("gives %d variables on its VARS line, the range is [1,%d]", nv, kMaxVars);
    return false;
  }
  std::vector<variable> list;
  words line;
  for (int i = 0; i < nv; i++) {
    if (!in.next(&line) || same(line[0], "ENDVARS")) {
      d.refusal = bounded_format("lists %d of the %d variables its VARS line gives", i, nv);
      return false;
    }
    const int levels = line.size() >= 2 ? count(line[1]) : -1;
    if (levels < 0 || levels > MAXLEVELS) {
      d.refusal = bounded_format("gives the variable %s %s levels, the range is [0,%d]", line[0].c_str(),
                                 line.size() >= 2 ? line[1].c_str() : "no", MAXLEVELS);
      return false;
    }
    list.push_back({line[0], levels == 0 ? 1 : levels});
  }
  d.vars = std::move(list);
  return true;
}

// Reads the descriptor; false (after the message) when it is refused.
bool read_descriptor(const char* name, descriptor& d) {
  descriptor_lines in(name);
  if (!in.is_open()) {
    std::printf("Error: couldn't open %s\n", name);
    return false;
  }
  words w;
  while (d.refusal.empty() && in.next(&w)) {
    const std::string& k = w[0];
    if (same(k, "DSET")) {
      if (w.size() < 2) {
        std::printf("Error: missing filename argument on DSET line\n");
        continue;
      }
      d.data_file = w[1][0] == '^' ? folder_of(name) + w[1].substr(1) : w[1];
      d.has_dset = !d.data_file.empty();
    } else if (same(k, "TITLE") || same(k, "BYTESWAPPED") || same(k, "ENDVARS")) {
    } else if (same(k, "UNDEF")) {
      double v;
      if (w.size() < 2) continue;
      if (!number(w[1], &v)) {
        std::printf("Error: bad UNDEF value: %s\n", w[1].c_str());
        continue;
      }
      d.undef = static_cast<float>(v);
      d.has_undef = true;
    } else if (same(k, "FORMAT")) {
      sequential_option(w, "FORMAT");
    } else if (same(k, "OPTIONS")) {
      sequential_option(w, "OPTIONS");
    } else if (same(k, "FILEHEADER")) {
      if (w.size() < 2) {
        std::printf("Error: missing position argument on FILEHEADER line\n");
        continue;
      }
      const long long h = std::strtoll(w[1].c_str(), nullptr, 10);
      if (h < 0 || h > kMaxHeader) {
        std::printf("Error: bad position argument on FILEHEADER line: %s\n", w[1].c_str());
        continue;
      }
      d.header = h;
    } else if (same(k, "XDEF")) {
      float start = 0;
      if (horizontal(w, in, "XDEF", &d.nx, &start, &d.dlon, d)) {
        d.west = 0.0f - start;  // longitudes are positive west; no "-0"
        d.has_x = true;
      }
    } else if (same(k, "YDEF")) {
      if (horizontal(w, in, "YDEF", &d.ny, &d.south, &d.dlat, d)) d.has_y = true;
    } else if (same(k, "ZDEF")) {
      if (zdef(w, in, d)) d.has_z = true;
    } else if (same(k, "TDEF")) {
      if (tdef(w, d)) d.has_t = true;
    } else if (same(k, "VARS")) {
      if (vars(w, in, d)) d.has_vars = true;
    } else {
      std::printf("Warning: unknown token: %s\n", k.c_str());
    }
  }
  if (d.refusal.empty()) {
    std::vector<std::string> lacking;
    const std::pair<bool, const char*> needed[] = {{d.has_dset, "DSET"}, {d.has_x, "XDEF"}, {d.has_y, "YDEF"},
                                                   {d.has_z, "ZDEF"},    {d.has_t, "TDEF"}, {d.has_vars, "VARS"}};
    for (const auto& [has, keyword] : needed)
      if (!has) lacking.push_back(keyword);
    if (!lacking.empty()) {
      d.refusal = "has no usable ";
      for (size_t i = 0; i < lacking.size(); i++)
        d.refusal += (i == 0 ? "" : (i + 1 == lacking.size() ? " or " : ", ")) + lacking[i];
      d.refusal += " line";
    }
  }
  if (d.refusal.empty())
    for (const variable& v : d.vars)
      if (v.levels > d.nz) {
        d.refusal = bounded_format("gives the variable %s %d levels, its ZDEF line %d", v.name.c_str(), v.levels, d.nz);
        break;
      }
  if (d.refusal.empty()) return true;
  refuse_file(name, d.refusal.c_str());
  return false;
}

}  // namespace

int parse_time(const char* text, int* date, int* time) {
  const char* p = text;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  auto zulu = [](char c) { return c == 'Z' || c == 'z'; };
  int hours = 0, minutes = 0;
  // Time of day: HH:MMZ, HHZ, H:MMZ or HZ; digits followed by anything else
  // are the day.
  if (digit(p[0])) {
    const int h = digit(p[1]) ? 2 : 1;
    const char after = p[h];
    if (after == ':') {
      if (!digit(p[h + 1]) || !digit(p[h + 2]) || !zulu(p[h + 3])) return 0;
      hours = std::atoi(std::string(p, static_cast<size_t>(h)).c_str());
      minutes = (p[h + 1] - '0') * 10 + (p[h + 2] - '0');
      p += h + 4;
    } else if (zulu(after)) {
      hours = std::atoi(std::string(p, static_cast<size_t>(h)).c_str());
      p += h + 1;
    }
  }
  if (hours > 23 || minutes > 59) return 0;
  int day = 0;
  if (digit(p[0])) {
    day = p[0] - '0';
    p++;
    if (digit(p[0])) {
      day = 10 * day + (p[0] - '0');
      p++;
    }
  } else {
    day = 1;  // a month without a day is its first day
  }
  static const char* const months = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";
  static const int before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  static const int length[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int month = -1;
  if (p[0] && p[1] && p[2]) {
    for (int m = 0; m < 12 && month < 0; m++) {
      bool match = true;
      for (int i = 0; i < 3; i++) match = match && std::toupper(static_cast<unsigned char>(p[i])) == months[3 * m + i];
      if (match) month = m;
    }
  }
  if (month < 0) return 0;
  p += 3;
  int ndigits = 0;
  while (digit(p[ndigits])) ndigits++;
  if (ndigits != 2 && ndigits != 4) return 0;
  const int yy = (p[ndigits - 2] - '0') * 10 + (p[ndigits - 1] - '0');
  const bool leap = yy % 4 == 0;
  if (day < 1 || day > length[month] || (month == 1 && day == 29 && !leap)) return 0;
  const int yday = day + before[month] + (leap && month >= 2 ? 1 : 0);
  *date = yy * 1000 + yday;
  *time = hours * 10000 + minutes * 100;
  return 1;
}

int parse_time_inc(const char* text, int* days, int* seconds) {
  *days = 0;
  *seconds = 0;
  int n = 0, ndigits = 0;
  const char* p = text;
  for (; *p >= '0' && *p <= '9'; p++, ndigits++)
    if (ndigits < 5) n = 10 * n + (*p - '0');
  if (ndigits < 1 || ndigits > 5 || !p[0] || !p[1] || p[2]) return 0;
  const char u0 = static_cast<char>(std::tolower(static_cast<unsigned char>(p[0])));
  const char u1 = static_cast<char>(std::tolower(static_cast<unsigned char>(p[1])));
  const std::string unit{u0, u1};
  if (unit == "mn") {
    *seconds = 60 * n;
  } else if (unit == "hr") {
    *seconds = 3600 * n;
  } else if (unit == "dy") {
    *days = n;
  } else if (unit == "mo") {
    *days = 30 * n;
    *seconds = 36000;
  } else if (unit == "yr") {
    *days = 365 * n;
  } else {
    return 0;
  }
  return 1;
}

namespace {

// Values from the file's byte order, missing ones marked: one pass over
// contiguous memory.
void to_values(float* v, size_t n, float missing, bool swap) {
  for (size_t i = 0; i < n; i++) {
    uint32_t bits;
    std::memcpy(&bits, v + i, 4);
    if (swap) bits = __builtin_bswap32(bits);
    float x;
    std::memcpy(&x, &bits, 4);
    v[i] = x == missing ? 1.0e35f : x;
  }
}

// One level from GrADS order into the importer's, in place: the value at
// r x nc + c (row r from the south) goes to (nr - 1 - r) + nr x c. The
// level is copied aside once and written back in tiles, so both sides of
// the transposition stay in the cache.
void turn_level(float* layer, int nr, int nc) {
  // One buffer serves every level of every grid (the importer runs in one thread).
  static std::vector<float> copy;
  const size_t n = static_cast<size_t>(nr) * static_cast<size_t>(nc);
  copy.assign(layer, layer + n);
  constexpr int kTile = 16;
  for (int r0 = 0; r0 < nr; r0 += kTile)
    for (int c0 = 0; c0 < nc; c0 += kTile) {
      const int r1 = std::min(r0 + kTile, nr), c1 = std::min(c0 + kTile, nc);
      for (int c = c0; c < c1; c++) {
        float* out = layer + static_cast<size_t>(nr) * static_cast<size_t>(c) + (nr - 1);
        const float* in = copy.data() + c;
        for (int r = r0; r < r1; r++) out[-r] = in[static_cast<size_t>(r) * static_cast<size_t>(nc)];
      }
    }
}

}  // namespace

void flip_layer(float* layer, int nr, int nc, float missing) {
  to_values(layer, static_cast<size_t>(nr) * static_cast<size_t>(nc), missing, false);
  turn_level(layer, nr, nc);
}

int get_grads_info(const char* name, grid_db* db) {
  descriptor d;
  if (!read_descriptor(name, d)) return 0;

  // The data file is looked at once, so a short one is told about now.
  int64_t total = d.header;
  for (const variable& v : d.vars) total += int64_t{4} * d.nx * d.ny * v.levels * d.nt;
  struct stat st {};
  if (::stat(d.data_file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    std::printf("Warning: the data file %s of %s can't be opened\n", d.data_file.c_str(), name);
  else if (st.st_size < total)
    std::printf("Warning: the data file %s holds %lld bytes, %s describes %lld; grids past its end can't be read\n",
                d.data_file.c_str(), static_cast<long long>(st.st_size), name, static_cast<long long>(total));

  const float north = d.south + static_cast<float>(d.ny - 1) * d.dlat;
  const float pargs[4] = {north, d.west, d.dlat, d.dlon};
  proj_info* proj = new_projection(db, 1, d.ny, d.nx, pargs);
  std::vector<vcs_info*> vcs;
  for (const variable& v : d.vars) vcs.push_back(new_vcs(db, d.zkind, v.levels, 0, d.zargs.data()));

  const float missing = d.has_undef ? d.undef : std::numeric_limits<float>::quiet_NaN();
  int64_t position = d.header;
  int n = 0;
  for (int t = 0; t < d.nt; t++) {
    for (size_t v = 0; v < d.vars.size(); v++) {
      grid_info* g = alloc_grid_info();
      if (!g) {
        std::printf("Error:  out of memory in get_grads_info\n");
        return n;
      }
      g->FileName = d.data_file;
      g->Format = FORMAT_GRADS;
      g->TimeStep = t;
      g->VarNum = static_cast<int>(v);
      g->Nr = d.ny;
      g->Nc = d.nx;
      g->Nl = d.vars[v].levels;
      g->DateStamp = d.times[static_cast<size_t>(t)].first;
      g->TimeStamp = d.times[static_cast<size_t>(t)].second;
      g->VarName = d.vars[v].name;
      g->Proj = proj;
      g->Vcs = vcs[v];
      g->Missing = missing;
      g->Position = position;
      position += int64_t{4} * d.nx * d.ny * g->Nl;
      append_grid(g, db);
      n++;
    }
  }
  return n;
}

values get_grads_data(const grid_info* grid) {
  int64_t file_size = 0;
  const int fd = open_regular_file(grid->FileName.c_str(), &file_size);
  if (fd < 0) {
    std::printf("Error: couldn't open %s\n", grid->FileName.c_str());
    return nullptr;
  }
  const fd_closer close_fd{fd};
  const int64_t layer = int64_t{grid->Nr} * grid->Nc;
  const int64_t n = layer * grid->Nl;
  if (grid->Position < 0 || grid->Position > file_size) {
    std::printf("Error: couldn't get  GrADS data for time %d, var %s\n", grid->TimeStep, grid->VarName.c_str());
    return nullptr;
  }
  values data = alloc_values(n);
  if (!data) {
    std::printf("Error:  out of memory in get_grads_data\n");
    return nullptr;
  }
  if (!read_exactly(fd, grid->Position, data.get(), 4 * n)) {
    std::printf("Error: couldn't read GrADS data for time %d, var %s\n", grid->TimeStep, grid->VarName.c_str());
    return nullptr;
  }
  to_values(data.get(), static_cast<size_t>(n), grid->Missing, true);
  for (int l = 0; l < grid->Nl; l++) turn_level(data.get() + l * layer, grid->Nr, grid->Nc);
  return data;
}

}  // namespace talvor::importer
