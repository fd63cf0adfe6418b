// Reading an X window dump back in tests: the 25 header words, the window
// name, the color entries and the pixels, checked against the file's size.
#pragma once

#include <X11/X.h>

#include <cstdint>
#include <string>
#include <vector>

namespace talvor::test {

inline uint32_t be32(const std::string& s, size_t at) {
  auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(s[at + i])); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}
inline uint16_t be16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) << 8 |
                               static_cast<unsigned char>(s[at + 1]));
}

// A parsed dump: header words, name, color entries and pixels.
struct Dump {
  uint32_t h[25] = {};
  std::string name;
  struct Color {
    uint32_t pixel;
    uint16_t r, g, b;
    uint8_t flags;
  };
  std::vector<Color> colors;
  std::string pixels;
  bool ok = false;

  explicit Dump(const std::string& bytes) {
    if (bytes.size() < 100) return;
    for (int i = 0; i < 25; ++i) h[i] = be32(bytes, 4 * i);
    size_t pos = h[0];
    if (pos > bytes.size() || pos < 101) return;
    name = bytes.substr(100, pos - 101);
    if (bytes[pos - 1] != '\0') return;
    for (uint32_t i = 0; i < h[19]; ++i, pos += 12) {
      if (pos + 12 > bytes.size()) return;
      colors.push_back({be32(bytes, pos), be16(bytes, pos + 4), be16(bytes, pos + 6),
                        be16(bytes, pos + 8), static_cast<uint8_t>(bytes[pos + 10])});
    }
    size_t size = static_cast<size_t>(h[12]) * h[5];
    if (bytes.size() - pos != size) return;
    pixels = bytes.substr(pos);
    ok = true;
  }
  uint32_t width() const { return h[4]; }
  uint32_t height() const { return h[5]; }
  // 0xRRGGBB of one pixel of a 32-bit TrueColor dump.
  uint32_t rgb(uint32_t x, uint32_t y) const {
    size_t at = static_cast<size_t>(y) * h[12] + 4 * x;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      uint32_t byte = static_cast<unsigned char>(pixels[at + i]);
      v |= h[7] == LSBFirst ? byte << (8 * i) : byte << (8 * (3 - i));
    }
    return v & 0xffffff;
  }
};

}  // namespace talvor::test
