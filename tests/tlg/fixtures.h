// Shared pieces of the grid file library tests: capturing what the library
// prints, a small valid header record, and big-endian bytes by hand.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tlg/tlg.h"

namespace talvor::test {

// Collects everything written to standard output while it lives.
class StdoutCapture {
 public:
  StdoutCapture() {
    std::fflush(stdout);
    char name[] = "/tmp/tlg_capture_XXXXXX";
    fd_ = mkstemp(name);
    ::unlink(name);
    saved_ = ::dup(1);
    ::dup2(fd_, 1);
  }
  ~StdoutCapture() { finish(); }
  // Restores standard output and returns what was printed.
  std::string finish() {
    if (saved_ >= 0) {
      std::fflush(stdout);
      ::dup2(saved_, 1);
      ::close(saved_);
      saved_ = -1;
      off_t size = ::lseek(fd_, 0, SEEK_END);
      text_.resize(static_cast<size_t>(size));
      if (size > 0 && ::pread(fd_, text_.data(), static_cast<size_t>(size), 0) != size) text_.clear();
      ::close(fd_);
    }
    return text_;
  }

 private:
  int fd_ = -1, saved_ = -1;
  std::string text_;
};

// A valid record: nvars variables named V0.. with nl levels, ntimes steps
// one hour apart on day 95001, cylindrical equidistant, equally spaced km.
inline void fill_record(tlgstruct* s, int nvars, int ntimes, int nr, int nc, int nl, int mode = 1) {
  tlgInitStruct(s);
  s->NumVars = nvars;
  s->NumTimes = ntimes;
  s->Nr = nr;
  s->Nc = nc;
  for (int v = 0; v < nvars; v++) {
    s->Nl[v] = nl;
    std::snprintf(s->VarName[v], 10, "V%d", v % MAXVARS);
  }
  for (int t = 0; t < ntimes; t++) {
    s->DateStamp[t] = tlgDaysToYYDDD(tlgYYDDDtoDays(95001) + t / 24);
    s->TimeStamp[t] = 10000 * (t % 24);
  }
  s->CompressMode = mode;
  s->Projection = 1;
  s->ProjArgs[0] = 50.0f;
  s->ProjArgs[1] = 100.0f;
  s->ProjArgs[2] = 1.0f;
  s->ProjArgs[3] = 1.0f;
  s->VerticalSystem = 1;
  s->VertArgs[0] = 0.0f;
  s->VertArgs[1] = 1.0f;
}

// Big-endian integer at byte offset i of a byte string.
inline int32_t be32(const std::string& b, size_t i) {
  uint32_t u = 0;
  for (int k = 0; k < 4; k++) u = (u << 8) | static_cast<unsigned char>(b.at(i + k));
  return static_cast<int32_t>(u);
}
inline float bef(const std::string& b, size_t i) {
  int32_t w = be32(b, i);
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}

// The items of a file's header, in order up to its end item (tag 9999).
struct Item {
  size_t at;  // offset of the tag
  int32_t tag, length;
};

inline std::vector<Item> header_items(const std::string& b) {
  std::vector<Item> items;
  size_t pos = 0;
  while (pos + 8 <= b.size()) {
    Item it{pos, be32(b, pos), be32(b, pos + 4)};
    items.push_back(it);
    if (it.tag == 9999) break;
    pos += 8 + static_cast<size_t>(it.length);
  }
  return items;
}

// Builds header items by hand.
struct ItemWriter {
  std::string bytes;
  void i32(int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int k = 3; k >= 0; k--) bytes += static_cast<char>((u >> (8 * k)) & 0xff);
  }
  void f32(float f) {
    int32_t w;
    std::memcpy(&w, &f, 4);
    i32(w);
  }
  void text(const char* t, int n) {
    int i = 0;
    for (; i < n && t[i]; i++) bytes += t[i];
    for (; i < n; i++) bytes += '\0';
  }
  void magic() {
    bytes += "TLG\n";
    i32(0);
  }
  void item_int(int32_t tag, int32_t v) { i32(tag); i32(4); i32(v); }
  void item_float(int32_t tag, float v) { i32(tag); i32(4); f32(v); }
  void item_pair(int32_t tag, int32_t index, int32_t v) { i32(tag); i32(8); i32(index); i32(v); }
  void item_pairf(int32_t tag, int32_t index, float v) { i32(tag); i32(8); i32(index); f32(v); }
  void item_name(int32_t tag, int32_t index, const char* t, int n) { i32(tag); i32(4 + n); i32(index); text(t, n); }
  void end(int32_t reserved) {
    i32(9999);
    i32(reserved);
    bytes.append(static_cast<size_t>(reserved), '\0');
  }
};

}  // namespace talvor::test
