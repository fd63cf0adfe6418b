// KBDF files for tests, built byte by byte here, independently of the
// library's word files, so a test can say exactly what a file holds and make
// files that lie.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run.h"

namespace talvor::test::kbdf {

inline constexpr uint32_t FILL = 0x80808080u;
inline constexpr int DATA_START = 128064;

// A whole file as big-endian words.
struct Image {
  std::vector<uint32_t> words;

  void put(size_t at, uint32_t v) {
    if (words.size() <= at) words.resize(at + 1, FILL);
    words[at] = v;
  }
  void put_float(size_t at, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    put(at, v);
  }
  std::string bytes() const {
    std::string b;
    b.reserve(words.size() * 4);
    for (uint32_t v : words)
      for (int s = 24; s >= 0; s -= 8) b += static_cast<char>((v >> s) & 0xff);
    return b;
  }
};

// Text characters as the file holds them: in order (name) or each group of
// four reversed (description, units).
inline uint32_t text_order(const char* c) {
  return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) | (uint32_t(uint8_t(c[2])) << 8) |
         uint8_t(c[3]);
}
inline uint32_t reversed_order(const char* c) {
  return (uint32_t(uint8_t(c[3])) << 24) | (uint32_t(uint8_t(c[2])) << 16) | (uint32_t(uint8_t(c[1])) << 8) |
         uint8_t(c[0]);
}

// A header as igmk3d_ writes it, with the entries of every slot filled;
// slots < 0: as many as the format gives for maxsize.
inline Image made_file(int maxsize, int date, const char* description32 = nullptr, int slots = -1) {
  Image im;
  if (slots < 0) slots = std::min(100000000 / maxsize, 2000);
  im.words.assign(size_t(64) * (slots + 1), FILL);
  for (int i = 0; i < 64; i++) im.words[size_t(i)] = 0;
  if (description32)
    for (int i = 0; i < 8; i++) im.words[size_t(i)] = reversed_order(description32 + 4 * i);
  im.words[8] = 9999;
  im.words[9] = uint32_t(date);
  im.words[10] = uint32_t(maxsize);
  im.words[11] = uint32_t(slots);
  im.words[12] = DATA_START;
  return im;
}

struct Grid {
  int rows = 3, columns = 4, levels = 2;
  int date = 96123, time = 120000;
  const char* name = "U   ";
  const char* units = "MPS ";
  int projection = 4, vertical = 1;
  int lat = 500000, lon = 1000000, rowinc = 10000, colinc = 20000;
  int top = 15000, levinc = 500;
  int extra = 0;  // a word the tools only carry along (entry word 40)
};

// The value of point i of a fixture grid with seed s.
inline float value(int s, size_t i) { return float(s) * 100.0f + float(i % 97) * 0.25f - 7.0f; }

// Writes the entry of a grid into slot `slot` of a file image as igpt3d_
// would; gives the word offset of its values.
inline size_t put_entry(Image& im, int slot, const Grid& g) {
  const int maxsize = int(im.words[10]);
  const size_t e = size_t(64) * slot;
  const uint32_t size = uint32_t(g.rows * g.columns * g.levels);
  const size_t data = size_t(slot - 1) * maxsize + DATA_START;
  for (int w = 0; w < 64; w++) {
    // Words of the entry the tools do not set keep what the writer left.
    if (im.words.size() <= e + w || im.words[e + w] == FILL) im.put(e + w, 0);
  }
  im.put(e + 0, size);
  im.put(e + 1, uint32_t(g.rows));
  im.put(e + 2, uint32_t(g.columns));
  im.put(e + 3, uint32_t(g.levels));
  im.put(e + 4, uint32_t(data));
  im.put(e + 5, uint32_t(g.date));
  im.put(e + 6, uint32_t(g.time));
  im.put(e + 8, text_order(g.name));
  im.put(e + 9, reversed_order(g.units));
  im.put(e + 21, uint32_t(g.projection));
  im.put(e + 22, uint32_t(g.lat));
  im.put(e + 23, uint32_t(g.lon));
  im.put(e + 24, uint32_t(g.rowinc));
  im.put(e + 25, uint32_t(g.colinc));
  im.put(e + 30, uint32_t(g.vertical));
  im.put(e + 31, uint32_t(g.top));
  im.put(e + 32, uint32_t(g.levinc));
  im.put(e + 40, uint32_t(g.extra));
  return data;
}

// Puts a grid with the given values (rows x columns x levels of them) into
// slot `slot` of a file image as igpt3d_ would.
inline void put_values(Image& im, int slot, const Grid& g, const std::vector<float>& values) {
  const size_t data = put_entry(im, slot, g);
  for (size_t i = 0; i < size_t(g.rows * g.columns * g.levels); i++) im.put_float(data + i, values.at(i));
}

// Puts a grid of the fixture's values for seed s.
inline void put_grid(Image& im, int slot, const Grid& g, int seed) {
  std::vector<float> v(size_t(g.rows * g.columns * g.levels));
  for (size_t i = 0; i < v.size(); i++) v[i] = value(seed, i);
  put_values(im, slot, g, v);
}

// A file's bytes as an image.
inline Image image_of(const std::string& bytes) {
  Image im;
  im.words.resize(bytes.size() / 4);
  for (size_t i = 0; i < im.words.size(); i++)
    for (int k = 0; k < 4; k++) im.words[i] = (im.words[i] << 8) | uint8_t(bytes[4 * i + k]);
  return im;
}

// Slot `slot` of a file image as read back here: its 64 entry words as in
// the file and the values its entry points at (none when it is free or
// points outside the file).
struct Slot {
  std::vector<uint32_t> entry;
  std::vector<float> values;
  std::string name() const {  // entry word 8, text order
    const uint32_t w = entry.at(8);
    return {char(w >> 24), char(w >> 16), char(w >> 8), char(w)};
  }
  std::string units() const {  // entry word 9, each group of four reversed
    const uint32_t w = entry.at(9);
    return {char(w), char(w >> 8), char(w >> 16), char(w >> 24)};
  }
};

inline Slot slot_of(const Image& im, int slot) {
  Slot s;
  const size_t e = size_t(64) * slot;
  for (size_t w = 0; w < 64; w++) s.entry.push_back(e + w < im.words.size() ? im.words[e + w] : FILL);
  const int32_t size = int32_t(s.entry[0]);
  const size_t data = s.entry[4];
  if (size > 0 && data + size_t(size) <= im.words.size())
    for (size_t i = 0; i < size_t(size); i++) {
      float f;
      std::memcpy(&f, &im.words[data + i], 4);
      s.values.push_back(f);
    }
  return s;
}

inline std::string file_name(int n) {
  char b[16];
  std::snprintf(b, sizeof b, "KBDF%04d", n);
  return b;
}

// Runs one of the tools (a program in the build tree) with its arguments in
// folder dir.
inline RunResult run_tool(const std::string& tool, const std::vector<std::string>& args, const std::string& dir) {
  std::vector<std::string> argv = {program(tool)};
  argv.insert(argv.end(), args.begin(), args.end());
  RunOptions o;
  o.cwd = dir;
  return run(argv, o);
}

// Two files' bytes compared, naming the first difference (never printing
// the whole files).
inline ::testing::AssertionResult same_bytes(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) i++;
  return ::testing::AssertionFailure() << "lengths " << got.size() << " and " << want.size()
                                       << ", first difference at byte " << i << " (word " << i / 4 << ")";
}

// The closing line of a tool: the program as invoked, upper-cased.
inline std::string done_line(const std::string& tool) {
  std::string s = program(tool);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s + " done\n";
}

// A command line handed to the library as the program entry would.
class Line {
 public:
  explicit Line(std::vector<std::string> words) : words_(std::move(words)) {
    for (auto& w : words_) ptrs_.push_back(w.data());
  }
  int argc() const { return static_cast<int>(ptrs_.size()); }
  char** argv() { return ptrs_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> ptrs_;
};

// Runs a test inside a fresh folder, and back out of it.
class InTempDir {
 public:
  InTempDir() {
    char* cwd = ::getcwd(nullptr, 0);
    old_ = cwd ? cwd : ".";
    std::free(cwd);
    if (::chdir(dir_.path().c_str()) != 0) std::abort();
  }
  ~InTempDir() {
    if (::chdir(old_.c_str()) != 0) std::abort();
  }
  const TempDir& dir() const { return dir_; }
  std::string file(const std::string& name) const { return dir_.file(name); }

 private:
  TempDir dir_;
  std::string old_;
};

}  // namespace talvor::test::kbdf
