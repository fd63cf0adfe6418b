// A writer of binary settings files for tests and fuzzing seeds: blocks of
// tag, payload length and payload, every number little-endian.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace api_test {

// Little-endian payload bytes.
struct Bytes {
  std::string s;
  Bytes& u(uint32_t v) {
    for (int k = 0; k < 4; k++) s += static_cast<char>((v >> (8 * k)) & 0xffu);
    return *this;
  }
  Bytes& i(int32_t v) { return u(static_cast<uint32_t>(v)); }
  Bytes& f(float v) {
    uint32_t x;
    std::memcpy(&x, &v, 4);
    return u(x);
  }
  Bytes& h(uint16_t v) {
    s += static_cast<char>(v & 0xff);
    s += static_cast<char>(v >> 8);
    return *this;
  }
  Bytes& b(uint8_t v) {
    s += static_cast<char>(v);
    return *this;
  }
  Bytes& text(const std::string& t, size_t field) {
    std::string x = t;
    x.resize(field, '\0');
    s += x;
    return *this;
  }
  // n compressed vertices (int16 triples) numbered from `first`.
  Bytes& verts(int n, int first = 0) {
    for (int k = 0; k < n; k++)
      for (int c = 0; c < 3; c++) h(static_cast<uint16_t>(first + k * 3 + c));
    return *this;
  }
  Bytes& add(const Bytes& o) {
    s += o.s;
    return *this;
  }
  Bytes& outline(int n) {
    for (int k = 0; k < 3 * n; k++) f(0.25f * static_cast<float>(k));
    return *this;
  }
};

// A settings file: blocks of tag, payload length, payload.
struct SaveFile {
  std::string data;
  SaveFile& block(int32_t tag, const Bytes& payload) {
    return header(tag, static_cast<int32_t>(payload.s.size())).raw(payload.s);
  }
  SaveFile& header(int32_t tag, int32_t length) {
    Bytes h;
    h.i(tag).i(length);
    data += h.s;
    return *this;
  }
  SaveFile& raw(const std::string& s) {
    data += s;
    return *this;
  }
};

// Every color, table, matrix, label and settings block (tags 11 to 47), for
// a data set of at least three variables: the reader's test checks what
// each one sets. The 300-entry table keeps its first 256 entries.
inline constexpr const char* kLabelText = "Front at 12Z";
inline SaveFile settings_blocks() {
  Bytes ramp;  // 300 entries: the first 256 are stored, the rest passed over
  for (uint32_t k = 0; k < 300; k++) ramp.u(0xff000000u | k);
  Bytes table;
  for (uint32_t k = 0; k < 256; k++) table.u(0x80000000u | (k << 8));
  Bytes matrix;
  for (int k = 0; k < 16; k++) matrix.f(static_cast<float>(k) * 0.5f);
  const std::string text = kLabelText;
  SaveFile f;
  f.block(11, Bytes().i(1).u(0x11111111u))
      .block(12, Bytes().i(1).u(0x22222222u))
      .block(13, Bytes().i(2).u(0x33333333u))
      .block(14, Bytes().i(0).u(0x44444444u).i(3).u(1).u(2).u(3))
      .block(15, Bytes().i(0).u(0x55555555u).i(300).add(ramp))
      .block(16, Bytes().i(7).u(0x66666666u))
      .block(18, Bytes().i(1).u(0x77777777u))
      .block(19, Bytes().i(0).u(0x88888888u))
      .block(20, Bytes().i(2).i(2).u(9).u(8))
      .block(21, Bytes().i(1).u(0x99999999u))
      .block(22, Bytes().i(2).add(table))
      .block(30, matrix)
      .block(31, Bytes().i(static_cast<int32_t>(text.size())).text(text, text.size() + 1).i(40).i(50))
      .block(32, table)
      .block(33, Bytes().i(1))
      .block(40, Bytes().i(0).f(20.5f))
      .block(41, Bytes().i(0).f(2).f(1).f(30).f(2.5f))
      .block(42, Bytes().i(2).f(3).f(205).f(240).f(1).f(2).f(3).f(4))
      .block(43, Bytes().i(1).f(0))
      .block(44, Bytes().i(0).f(0.5f).f(1.5f).f(3.5f).f(5.5f))
      .block(45, Bytes().i(1).f(3).f(2).f(0.5f))
      .block(46, Bytes().i(0).f(1).f(1).f(4).f(6).f(1.5f).f(2.5f))
      .block(47, Bytes().i(1).f(4).f(0.75f));
  return f;
}

}  // namespace api_test
