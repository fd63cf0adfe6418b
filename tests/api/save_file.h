// A writer of binary settings files for tests and fuzzing seeds: blocks of
// tag, payload length and payload, every number little-endian.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace apia {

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

}  // namespace apia
