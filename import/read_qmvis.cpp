// Reader of the QM-PEL model's VIS files: one time step of several 3-D
// variables as text.
//
// Layout:
//   1. the variable count, columns, rows and levels (free format), then the
//      end of that line;
//   2. unless the next character is a letter: the levels' heights in metres,
//      each read from at most 8 characters, then the end of their line
//      (without them the levels are equally spaced);
//   3. per variable: a name line (its first 8 characters, trailing blanks
//      removed), an integer block and a value block.
// A block is a header line "count bits bias scale" and lines of packed
// numbers. A number is d = (bits + 5) / 6 base-64 digits, most significant
// first, from the alphabet "0-9A-Za-z{|" (any other character counts as
// 0); a line carries 78 / d numbers. With v the digits' value, an integer
// block's number is v x scale - bias (scale and bias cut to integers), a
// value block's the float v / scale - bias. The integer block holds the
// variable's descriptive words numbered as in a KBDF directory entry: 5 the
// date, 6 the time, 22..25 the north latitude, west longitude and their
// increments (1/10000 degree), 31 and 32 the top height and level spacing
// (m). The value block holds rows x columns x levels values, row fastest.
//
// Counts are checked before they are used: columns and rows 2..200, levels
// 1..100, at most 99 variables, 33..10000 descriptive words, a value block
// of exactly rows x columns x levels values, 1..36 bits and a scale other
// than 0. A file that ends inside a variable (also inside a line of one)
// keeps the variables before it.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/rules.h"
#include "import/database.h"
#include "import/projlist.h"
#include "import/readers.h"
#include "sarvic/kbdf.h"

namespace talvor::importer {

namespace {

constexpr const char* kAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz{|";
constexpr int kMaxVisVars = 99;
constexpr int kWarnVars = 30;
constexpr int64_t kMinWords = 33;  // the descriptive words used run to word 32
constexpr int64_t kMaxWords = 10000;
constexpr size_t kLineChars = 79;
constexpr int kLineDigits = 78;

int8_t digit_value[256];
bool digits_built = false;

struct file_closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

void skip_blanks(std::FILE* f) {
  int c;
  while ((c = getc_unlocked(f)) != EOF && std::isspace(c)) {
  }
  if (c != EOF) std::ungetc(c, f);
}

// The rest of the current line, its line end consumed.
void end_line(std::FILE* f) {
  int c;
  while ((c = getc_unlocked(f)) != EOF && c != '\n') {
  }
}

// Up to `width` characters that can belong to a number, after blanks.
std::string number_text(std::FILE* f, size_t width) {
  skip_blanks(f);
  std::string s;
  int c;
  while (s.size() < width && (c = getc_unlocked(f)) != EOF) {
    if (!(std::isdigit(c) || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E')) {
      std::ungetc(c, f);
      break;
    }
    s.push_back(static_cast<char>(c));
  }
  return s;
}

bool read_integer(std::FILE* f, int64_t* v) {
  const std::string s = number_text(f, 20);
  char* end = nullptr;
  const long long x = std::strtoll(s.c_str(), &end, 10);
  *v = x;
  return !s.empty() && *end == 0;
}

bool read_real(std::FILE* f, double* v, size_t width) {
  const std::string s = number_text(f, width);
  char* end = nullptr;
  *v = std::strtod(s.c_str(), &end);
  return !s.empty() && end != s.c_str();
}

// One line, at most kLineChars characters of it kept; false at the end.
// ended tells whether a line end closed it.
bool read_line(std::FILE* f, std::string* line, bool* ended = nullptr) {
  // One buffer for every line read (the importer runs in one thread).
  static char* buffer = nullptr;
  static size_t capacity = 0;
  ssize_t n = getline(&buffer, &capacity, f);
  line->clear();
  if (ended) *ended = false;
  if (n <= 0) return false;
  if (buffer[n - 1] == '\n') {
    n--;
    if (ended) *ended = true;
  }
  line->assign(buffer, std::min(static_cast<size_t>(n), kLineChars));
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

// A line of a block that carries `numbers` numbers: false when the file
// ends inside it (a line the file's end cuts short is not read as zeros).
bool read_block_line(std::FILE* f, std::string* line, int64_t numbers, int digits) {
  bool ended = false;
  if (!read_line(f, line, &ended)) return false;
  return ended || static_cast<int64_t>(line->size()) >= numbers * digits;
}

struct block_header {
  int64_t count;
  int digits;  // characters per number
  float bias, scale;
  int per_line() const { return kLineDigits / digits; }
};

// The header line of a block; false (after a message) when it is not one.
bool read_header(std::FILE* f, int64_t min_count, int64_t max_count, block_header* h) {
  int64_t count, bits;
  double bias, scale;
  if (!read_integer(f, &count) || !read_integer(f, &bits) || !read_real(f, &bias, 64) || !read_real(f, &scale, 64)) {
    std::printf("Error: bad VIS block header\n");
    return false;
  }
  end_line(f);
  // The packing is computed in single precision: its scale must be a float
  // other than 0.
  const float fscale = static_cast<float>(scale), fbias = static_cast<float>(bias);
  if (count < min_count || count > max_count || bits < 1 || bits > 36 || fscale == 0.0f || !std::isfinite(fscale) ||
      !std::isfinite(fbias)) {
    std::printf("Error: bad VIS block header: %lld values of %lld bits, scale %g\n", static_cast<long long>(count),
                static_cast<long long>(bits), scale);
    return false;
  }
  *h = {count, static_cast<int>((bits + 5) / 6), fbias, fscale};
  return true;
}

// Decodes a block's lines, handing each number's digit value to put (index, v).
template <typename Put>
bool read_numbers(std::FILE* f, const block_header& h, Put put) {
  std::string line;
  const int per = h.per_line();
  for (int64_t i = 0; i < h.count;) {
    if (!read_block_line(f, &line, std::min<int64_t>(per, h.count - i), h.digits)) {
      std::printf("Error: VIS block ends after %lld of its %lld values\n", static_cast<long long>(i),
                  static_cast<long long>(h.count));
      return false;
    }
    for (int k = 0; k < per && i < h.count; k++, i++) {
      int64_t v = 0;
      for (int j = 0; j < h.digits; j++) {
        const size_t at = static_cast<size_t>(k * h.digits + j);
        const unsigned char c = at < line.size() ? static_cast<unsigned char>(line[at]) : ' ';
        v = 64 * v + digit_value[c];
      }
      put(i, v);
    }
  }
  return true;
}

std::string name_of(const std::string& line) {
  std::string name = line.substr(0, 8);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
  return name;
}

}  // namespace

void init_visreader() {
  if (digits_built) return;
  std::memset(digit_value, 0, sizeof digit_value);
  for (int i = 0; i < 64; i++) digit_value[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  digits_built = true;
}

bool read_int_block(std::FILE* f, std::vector<int32_t>* out) {
  init_visreader();
  block_header h;
  if (!read_header(f, kMinWords, kMaxWords, &h)) return false;
  const int64_t scale = saturate_cast<int32_t>(h.scale), bias = saturate_cast<int32_t>(h.bias);
  out->assign(static_cast<size_t>(h.count), 0);
  return read_numbers(f, h, [&](int64_t i, int64_t v) {
    // In double: v x scale can pass 64 bits; the word saturates.
    (*out)[static_cast<size_t>(i)] = saturate_cast<int32_t>(static_cast<double>(v) * static_cast<double>(scale) -
                                                            static_cast<double>(bias));
  });
}

values read_float_block(std::FILE* f, int64_t* count) {
  init_visreader();
  *count = 0;
  block_header h;
  if (!read_header(f, 1, int64_t{MAXROWS} * MAXCOLUMNS * MAXLEVELS, &h)) return nullptr;
  values out = alloc_values(h.count);
  if (!out) {
    std::printf("Error:  out of memory in read_float_block\n");
    return nullptr;
  }
  float* v = out.get();
  if (!read_numbers(f, h, [&](int64_t i, int64_t d) { v[i] = static_cast<float>(d) / h.scale - h.bias; }))
    return nullptr;
  *count = h.count;
  return out;
}

bool skip_float_block(std::FILE* f, int64_t* count) {
  block_header h;
  *count = 0;
  if (!read_header(f, 1, int64_t{MAXROWS} * MAXCOLUMNS * MAXLEVELS, &h)) return false;
  std::string line;
  for (int64_t left = h.count; left > 0; left -= h.per_line())
    if (!read_block_line(f, &line, std::min<int64_t>(h.per_line(), left), h.digits)) {
      std::printf("Error: VIS block ends before its %lld values\n", static_cast<long long>(h.count));
      return false;
    }
  *count = h.count;
  return true;
}

int get_qmvis_info(const char* name, grid_db* db) {
  init_visreader();
  file_ptr f(fopen_regular_file(name));
  if (!f) return 0;
  int64_t nv, nc, nr, nl;
  if (!read_integer(f.get(), &nv) || !read_integer(f.get(), &nc) || !read_integer(f.get(), &nr) ||
      !read_integer(f.get(), &nl))
    return refuse_file(name, "does not begin with the four counts of a VIS file");
  if (nv < 1 || nv > kMaxVisVars)
    return refuse_file(name, bounded_format("gives %lld variables, the range is [1,%d]", static_cast<long long>(nv), kMaxVisVars).c_str());
  if (nc < 2 || nc > MAXCOLUMNS || nr < 2 || nr > MAXROWS)
    return refuse_file(name, bounded_format("gives %lld columns and %lld rows, the range is [2,%d]",
                                            static_cast<long long>(nc), static_cast<long long>(nr), MAXROWS).c_str());
  if (nl < 1 || nl > MAXLEVELS)
    return refuse_file(name, bounded_format("gives %lld levels, the range is [1,%d]", static_cast<long long>(nl), MAXLEVELS).c_str());
  if (nv > kWarnVars) std::printf("ERROR: %s contains too many variables, limit is %d\n", name, kWarnVars);
  end_line(f.get());

  const int c = std::getc(f.get());
  if (c != EOF) std::ungetc(c, f.get());
  const bool equal = std::isalpha(c);
  std::vector<float> heights;
  if (!equal) {
    for (int64_t i = 0; i < nl; i++) {
      double h;
      if (!read_real(f.get(), &h, 8)) return refuse_file(name, "has a bad level height");
      heights.push_back(static_cast<float>(h / 1000.0));
    }
    end_line(f.get());
  }

  const int64_t size = nr * nc * nl;
  int count = 0;
  std::string line;
  std::vector<int32_t> w;
  for (int v = 0; v < nv; v++) {
    const bool whole = read_line(f.get(), &line) && read_int_block(f.get(), &w);
    const off_t position = whole ? ftello(f.get()) : -1;
    int64_t n = 0;
    if (!whole || position < 0 || !skip_float_block(f.get(), &n)) {
      std::printf("Error: variable %d of %s can't be read, the rest of the file is ignored\n", v + 1, name);
      break;
    }
    const std::string var = name_or_placeholder(name_of(line), "variable", "VAR", v + 1, name);
    if (n != size) {
      std::printf("Warning: variable %s of %s has %lld values, not %lld x %lld x %lld, skipped\n", var.c_str(), name,
                  static_cast<long long>(n), static_cast<long long>(nr), static_cast<long long>(nc),
                  static_cast<long long>(nl));
      continue;
    }
    grid_info* g = alloc_grid_info();
    if (!g) {
      std::printf("Error:  out of memory in get_qmvis_info\n");
      break;
    }
    g->FileName = name;
    g->Format = FORMAT_QMVIS;
    g->Position = position;
    g->Nr = static_cast<int32_t>(nr);
    g->Nc = static_cast<int32_t>(nc);
    g->Nl = static_cast<int32_t>(nl);
    g->DateStamp = w[sarvic::E_DATE];
    g->TimeStamp = w[sarvic::E_TIME];
    g->VarName = var;
    g->Proj = words_projection(db, g->Nr, g->Nc, w[sarvic::E_LAT], w[sarvic::E_LON], w[sarvic::E_ROWINC],
                               w[sarvic::E_COLINC]);
    g->Vcs = equal ? words_vcs(db, g->Nl, w[sarvic::E_TOP], w[sarvic::E_LEVINC]) : new_vcs(db, 2, g->Nl, 0, heights.data());
    append_grid(g, db);
    count++;
  }
  return count;
}

values get_qmvis_data(const grid_info* grid) {
  file_ptr f(fopen_regular_file(grid->FileName.c_str()));
  if (!f) return nullptr;
  if (fseeko(f.get(), grid->Position, SEEK_SET) != 0) {
    std::printf("Error: couldn't seek the VIS data of %s in %s\n", grid->VarName.c_str(), grid->FileName.c_str());
    return nullptr;
  }
  int64_t n = 0;
  values data = read_float_block(f.get(), &n);
  if (!data) {
    std::printf("Error: couldn't read the VIS data of %s from %s\n", grid->VarName.c_str(), grid->FileName.c_str());
    return nullptr;
  }
  if (n != int64_t{grid->Nr} * grid->Nc * grid->Nl) {
    std::printf("Error: %s has changed since it was read\n", grid->FileName.c_str());
    return nullptr;
  }
  return data;
}

}  // namespace talvor::importer
