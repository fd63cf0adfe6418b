// Writers of SGI image files (verbatim and run-length) and image-sequence
// files for the texture tests, and a context freed with its textures.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/context.h"
#include "engine/texture.h"

namespace talvor::engine::test {

// These helpers build whole files as byte strings, which the tests write to disk themselves. SGI
// files store numbers high byte first, sequence files low byte first, hence two sets of number
// writers. An SGI file starts with the shared header, followed by plain rows or by row tables and
// packed rows. The context helper returns an owning pointer, so textures read into it are released
// when it leaves scope.
inline void sgi_put16(std::string& s, unsigned v) {
  s.push_back(static_cast<char>((v >> 8) & 0xff));
  s.push_back(static_cast<char>(v & 0xff));
}
inline void sgi_put32(std::string& s, uint32_t v) {
  for (int k = 24; k >= 0; k -= 8) s.push_back(static_cast<char>((v >> k) & 0xff));
}

// planes[z][y][x]: channel z, file row y (bottom row first), column x.
using Planes = std::vector<std::vector<std::vector<uint8_t>>>;

// The 512-byte header with the given words.
inline std::string sgi_header(unsigned magic, unsigned storage, unsigned bpc, unsigned dim,
                              unsigned xs, unsigned ys, unsigned zs) {
  // The fields fill 2 + 1 + 1 + 4 * 2 = 12 bytes; zeros pad the rest so that data starts at byte
  // 512.
  std::string f;
  sgi_put16(f, magic);
  f.push_back(static_cast<char>(storage));
  f.push_back(static_cast<char>(bpc));
  for (unsigned v : {dim, xs, ys, zs}) sgi_put16(f, v);
  f.resize(512, '\0');
  return f;
}

inline std::string sgi_verbatim(const Planes& p) {
  // The sizes come from the first plane and its first row, so the picture must not be empty and
  // its rows must be equally long.
  const auto zs = static_cast<unsigned>(p.size()), ys = static_cast<unsigned>(p[0].size()),
             xs = static_cast<unsigned>(p[0][0].size());
  std::string f = sgi_header(474, 0, 1, 3, xs, ys, zs);
  for (const auto& plane : p)
    for (const auto& row : plane) f.append(row.begin(), row.end());
  return f;
}

// Standard run-length encoding of one row: runs of equal bytes as repeat
// packets, the rest as literal packets, ended by a zero byte.
inline std::string rle_row(const std::vector<uint8_t>& row) {
  // For example, 5 5 5 5 7 8 becomes 04 05, then 82 07 08, then the closing 00.
  std::string out;
  size_t i = 0;
  while (i < row.size()) {
    size_t run = 1;
    while (i + run < row.size() && row[i + run] == row[i] && run < 127) run++;
    // Shorter runs go into a literal packet, since a repeat packet takes two bytes anyway.
    if (run >= 3) {
      out.push_back(static_cast<char>(run));
      out.push_back(static_cast<char>(row[i]));
      i += run;
      continue;
    }
    size_t lit = 0;
    while (i + lit < row.size() && lit < 127) {
      // Stops the literal where three equal bytes begin. That cannot happen at lit = 0, because
      // such a run was taken above, so the loop always advances.
      if (i + lit + 2 < row.size() && row[i + lit] == row[i + lit + 1] &&
          row[i + lit] == row[i + lit + 2])
        break;
      lit++;
    }
    // The high bit marks a literal packet, which leaves seven bits for the count and explains the
    // limit of 127.
    out.push_back(static_cast<char>(0x80 | lit));
    out.append(row.begin() + static_cast<long>(i), row.begin() + static_cast<long>(i + lit));
    i += lit;
  }
  out.push_back('\0');
  return out;
}

inline std::string sgi_rle(const Planes& p) {
  const auto zs = static_cast<unsigned>(p.size()), ys = static_cast<unsigned>(p[0].size()),
             xs = static_cast<unsigned>(p[0][0].size());
  std::string f = sgi_header(474, 1, 1, 3, xs, ys, zs);
  std::vector<std::string> rows;
  for (const auto& plane : p)
    for (const auto& row : plane) rows.push_back(rle_row(row));
  // Two tables of 4-byte entries, offsets and then lengths, precede the rows. Six rows put the
  // first one at 512 + 48 = 560.
  uint32_t pos = 512 + 8 * static_cast<uint32_t>(rows.size());
  for (const auto& r : rows) {
    sgi_put32(f, pos);
    pos += static_cast<uint32_t>(r.size());
  }
  for (const auto& r : rows) sgi_put32(f, static_cast<uint32_t>(r.size()));
  for (const auto& r : rows) f += r;
  return f;
}

// A picture of zs channels whose bytes follow from (x, y, z).
inline Planes pattern(unsigned xs, unsigned ys, unsigned zs) {
  // Dividing x by 4 makes groups of four equal bytes, long enough for repeat packets. Sums wrap at
  // 256.
  Planes p(zs, std::vector<std::vector<uint8_t>>(ys, std::vector<uint8_t>(xs)));
  for (unsigned z = 0; z < zs; z++)
    for (unsigned y = 0; y < ys; y++)
      for (unsigned x = 0; x < xs; x++)
        p[z][y][x] = static_cast<uint8_t>((x / 4) * 7 + y * 13 + z * 61);
  return p;
}

inline void le32(std::string& s, int32_t v) {
  // Shifting the unsigned form keeps negative sizes well defined: -2 is written as fe ff ff ff.
  const auto u = static_cast<uint32_t>(v);
  for (int k = 0; k < 32; k += 8) s.push_back(static_cast<char>((u >> k) & 0xff));
}

// The header words are not checked against the frames, so a test can write a header that disagrees
// with its data.
inline std::string sequence_file(int32_t count, int32_t height, int32_t width,
                                 const std::vector<std::vector<uint8_t>>& frames) {
  std::string f;
  le32(f, count);
  le32(f, height);
  le32(f, width);
  for (const auto& fr : frames) f.append(fr.begin(), fr.end());
  return f;
}

struct ContextFree {
  void operator()(talvor_context* ctx) const {
    // The textures are reached through the context, so they must go before it does.
    free_textures(ctx);
    std::free(ctx);
  }
};
using TextureContext = std::unique_ptr<talvor_context, ContextFree>;

inline TextureContext texture_context(int times) {
  TextureContext ctx(new_context());
  ctx->NumTimes = times;
  init_image(ctx.get());
  return ctx;
}

}  // namespace talvor::engine::test
