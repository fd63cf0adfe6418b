// Texture table, SGI image reader and image-sequence reader (see texture.h).
#include "engine/texture.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/constants.h"
#include "engine/context.h"
#include "engine/regular_file.h"

namespace talvor::engine {

namespace {

// Default for the hook below: 0 means the limit is unknown, so texture_sides leaves the rounded
// sides alone.
int unknown_max_texture_size() { return 0; }

// Largest decoded SGI picture in pixels (a 256 MB pixel block).
constexpr int64_t MAX_RGB_PIXELS = int64_t{64} * 1024 * 1024;

void out_of_memory() { std::fputs("Out of memory!\n", stderr); }

// Finds the length by seeking to the end, then rewinds so that the caller's header read starts at
// byte 0. The -1 of a failed seek is below 12, so both callers reject it with their too-short
// test.
int64_t file_length(std::FILE* f) {
  if (std::fseek(f, 0, SEEK_END) != 0) return -1;
  const long n = std::ftell(f);
  if (n < 0 || std::fseek(f, 0, SEEK_SET) != 0) return -1;
  return n;
}

// Builds the value from single bytes, so the result does not depend on the host's byte order: 02
// 01 00 00 gives 258. The memcpy keeps the bit pattern for negative numbers.
int32_t little_i32(const unsigned char* b) {
  const uint32_t v = uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) |
                     (uint32_t{b[3]} << 24);
  int32_t r;
  std::memcpy(&r, &v, 4);
  return r;
}

bool host_is_little() {
  const uint16_t one = 1;
  unsigned char b;
  std::memcpy(&b, &one, 1);
  return b == 1;
}

// The scaling rule: power-of-two sides, lowered to the GL maximum.
void texture_sides(int width, int height, int* w2, int* h2) {
  *w2 = round2(width);
  *h2 = round2(height);
  // Both sides are clamped separately, so the aspect ratio may change. With a limit of 1024, a
  // 3000 x 700 picture rounds to 2048 x 512 and ends as 1024 x 512.
  const int limit = max_texture_size ? max_texture_size() : 0;
  if (limit > 0) {
    *w2 = std::min(*w2, limit);
    *h2 = std::min(*h2, limit);
  }
}

// Releases the buffers and the struct but not the file: whoever calls this must have closed
// raw->file first. Buffers not yet allocated are null, which free ignores, so a half-built
// RawImage can be passed.
void free_raw(RawImage* raw) {
  if (!raw) return;
  std::free(raw->tmp);
  std::free(raw->tmpR);
  std::free(raw->tmpG);
  std::free(raw->tmpB);
  std::free(raw->rowStart);
  std::free(raw->rowSize);
  delete raw;
}

}  // namespace

int (*max_texture_size)() = unknown_max_texture_size;

namespace {

unsigned generation = 0;

// The pixel blocks the two readers made, with the context whose table they
// were defined in. A context's table also holds blocks of its callers
// (talvor_texture_image), which are theirs to free; only these are freed
// here, once each, when the table is emptied or the context goes.
struct reader_block {
  // Used only as a key to compare with; it is never dereferenced through this list.
  const talvor_context* ctx;
  void* pixels;
};
std::vector<reader_block> reader_blocks;

// Call this once per block, not once per step: read_texture_image puts one block into every step's
// slot, and a second entry here would free it twice.
void keep_reader_block(const talvor_context* ctx, void* pixels) {
  reader_blocks.push_back({ctx, pixels});
}

void free_reader_blocks(const talvor_context* ctx) {
  auto mine = [ctx](const reader_block& b) { return b.ctx == ctx; };
  // The blocks are freed while their entries still exist, then the entries are erased, so a second
  // call for the same context finds nothing left to free.
  for (const reader_block& b : reader_blocks)
    if (mine(b)) std::free(b.pixels);
  std::erase_if(reader_blocks, mine);
}

}  // namespace

unsigned texture_table_generation() { return generation; }

int round2(int n) {
  if (n <= 0) return 0;
  // Sides beyond 2^30 have no representable power above them.
  if (n >= (1 << 30)) return 1 << 30;
  // p ends as the smallest power of two not below n, and the nearer of p and p / 2 wins. For 5 the
  // distances to 4 and 8 are 1 and 3, giving 4; for 6 both are 2, and the strict comparison gives
  // 8.
  int p = 1;
  while (p < n) p *= 2;
  const int half = p / 2;
  return (n - half < p - n) ? half : p;
}

// Swaps the two bytes of each word in place. The magic number 474 is 0x01DA; a little-endian host
// reads it from the file as 0xDA01, and the swap restores it.
void ConvertShort(unsigned short* array, long length) {
  for (long i = 0; i < length; i++)
    array[i] = static_cast<unsigned short>((array[i] >> 8) | (array[i] << 8));
}

// Reverses the four bytes of each word in place: 0x11223344 becomes 0x44332211. Applying it twice
// gives the input back.
void ConvertLong(uint32_t* array, long length) {
  for (long i = 0; i < length; i++) {
    const uint32_t v = array[i];
    array[i] = (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
  }
}

// ---- Texture table ----

void init_image(talvor_context* ctx) {
  if (!ctx) return;
  free_reader_blocks(ctx);
  generation++;
  // All MAXTIMES slots are cleared, not just the first NumTimes, so that no slot keeps a pointer
  // to a block freed above.
  for (int t = 0; t < MAXTIMES; t++) {
    ctx->TextureWidth[t] = 0;
    ctx->TextureHeight[t] = 0;
    ctx->TextureComponents[t] = 0;
    ctx->TextureImage[t] = nullptr;
  }
}

void define_texture(talvor_context* ctx, int t, int width, int height, int components,
                    void* pixels) {
  // The second upper bound protects the fixed-size arrays should NumTimes exceed MAXTIMES. A
  // picture already in the slot is replaced without being freed; a reader's block stays on the
  // reader_blocks list until init_image.
  if (!ctx || t < 0 || t >= ctx->NumTimes || t >= MAXTIMES) return;
  generation++;
  ctx->TextureWidth[t] = width;
  ctx->TextureHeight[t] = height;
  ctx->TextureComponents[t] = components;
  ctx->TextureImage[t] = pixels;
}

void free_textures(talvor_context* ctx) { init_image(ctx); }

// ---- Scaling ----

unsigned char* scale_image(const unsigned char* src, int width, int height, int components,
                           int w2, int h2) {
  if (!src || width <= 0 || height <= 0 || components <= 0 || w2 <= 0 || h2 <= 0)
    return nullptr;
  const int64_t bytes = int64_t{w2} * h2 * components;
  auto* dst = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(bytes)));
  if (!dst) return nullptr;
  // Source span of every output column: at least one pixel, box when shrinking.
  std::vector<int> x0(w2), x1(w2);
  // A column's span runs from its left edge rounded down to its right edge rounded up, so
  // neighbouring spans can share a source column. Shrinking 5 columns to 4 gives the half-open
  // spans 0-2, 1-3, 2-4 and 3-5; enlarging 2 to 4 uses columns 0, 0, 1, 1.
  for (int x = 0; x < w2; x++) {
    x0[x] = static_cast<int>(int64_t{x} * width / w2);
    x1[x] = std::max(x0[x] + 1, static_cast<int>((int64_t{x + 1} * width + w2 - 1) / w2));
    x1[x] = std::min(x1[x], width);
  }
  std::vector<uint64_t> sum(components);
  for (int y = 0; y < h2; y++) {
    const int y0 = static_cast<int>(int64_t{y} * height / h2);
    const int y1 = std::min(
        height, std::max(y0 + 1, static_cast<int>((int64_t{y + 1} * height + h2 - 1) / h2)));
    for (int x = 0; x < w2; x++) {
      std::fill(sum.begin(), sum.end(), 0);
      for (int sy = y0; sy < y1; sy++) {
        const unsigned char* row = src + (int64_t{sy} * width) * components;
        for (int sx = x0[x]; sx < x1[x]; sx++)
          for (int c = 0; c < components; c++) sum[c] += row[int64_t{sx} * components + c];
      }
      // Each span holds at least one pixel, so n is never zero. Adding n / 2 rounds to nearest: a
      // sum of 7 over 4 pixels gives (7 + 2) / 4 = 2.
      const uint64_t n = uint64_t(y1 - y0) * uint64_t(x1[x] - x0[x]);
      unsigned char* out = dst + (int64_t{y} * w2 + x) * components;
      for (int c = 0; c < components; c++)
        out[c] = static_cast<unsigned char>((sum[c] + n / 2) / n);
    }
  }
  return dst;
}

// ---- SGI image reader ----

RawImage* RawImageOpen(const char* filename) {
  auto* raw = new (std::nothrow) RawImage;
  if (!raw) {
    out_of_memory();
    return nullptr;
  }
  raw->file = fopen_regular_file(filename);
  if (!raw->file) {
    if (errno == EINVAL)
      std::fprintf(stderr, "%s: not a regular file\n", filename);
    else
      std::fprintf(stderr, "%s: %s\n", filename, std::strerror(errno));
    free_raw(raw);
    return nullptr;
  }
  // Common exit for the checks after the file is open: it prints the reason, closes the file,
  // frees the struct and returns null, so raw must not be used after it.
  auto fail = [&](const char* why) -> RawImage* {
    std::fprintf(stderr, "%s: %s\n", filename, why);
    std::fclose(raw->file);
    free_raw(raw);
    return nullptr;
  };
  raw->file_bytes = file_length(raw->file);
  unsigned short words[6];
  if (raw->file_bytes < 12 || std::fread(words, 2, 6, raw->file) != 6)
    return fail("too short for an SGI image header");
  if (host_is_little()) ConvertShort(words, 6);
  raw->imagic = words[0];
  raw->type = words[1];
  raw->dim = words[2];
  raw->sizeX = words[3];
  raw->sizeY = words[4];
  raw->sizeZ = words[5];
  // The type word packs two values: 0x0101 means run-length storage (high byte 1) with one byte
  // per channel (low byte 1).
  const int storage = raw->type >> 8, bpc = raw->type & 0xff;
  if (raw->imagic != SGI_MAGIC) return fail("not an SGI image file (bad magic number)");
  if (bpc != 1) return fail("only one byte per channel is supported");
  if (storage != 0 && storage != 1) return fail("unknown storage (neither verbatim nor run-length)");
  if (raw->sizeX == 0 || raw->sizeY == 0 || raw->sizeZ == 0) return fail("image has no pixels");
  // Bounds the block RawImageGetData allocates, which takes four bytes per pixel whatever the
  // channel count; the product is taken in 64 bits.
  if (int64_t{raw->sizeX} * raw->sizeY > MAX_RGB_PIXELS) return fail("image is too large");
  // One row per line and channel, which is also the entry count of each run-length table.
  const int64_t rows = int64_t{raw->sizeY} * raw->sizeZ;
  const int64_t row_buffer = int64_t{raw->sizeX} * 256;
  // Sizes are checked against the file before anything is allocated from them. Run-length files
  // need two 4-byte entries per row: 100 lines of 3 channels take 300 x 8 = 2400 bytes after the
  // header.
  if (storage == 0) {
    if (SGI_HEADER_BYTES + rows * raw->sizeX > raw->file_bytes)
      return fail("file is shorter than its image size");
  } else if (SGI_HEADER_BYTES + rows * 8 > raw->file_bytes) {
    return fail("file is shorter than its run-length tables");
  }
  raw->tmp = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(row_buffer)));
  raw->tmpR = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(row_buffer)));
  raw->tmpG = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(row_buffer)));
  raw->tmpB = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(row_buffer)));
  if (!raw->tmp || !raw->tmpR || !raw->tmpG || !raw->tmpB) {
    out_of_memory();
    std::fclose(raw->file);
    free_raw(raw);
    return nullptr;
  }
  if (storage == 1) {
    raw->rowStart = static_cast<uint32_t*>(std::malloc(static_cast<size_t>(rows) * 4));
    raw->rowSize = static_cast<uint32_t*>(std::malloc(static_cast<size_t>(rows) * 4));
    if (!raw->rowStart || !raw->rowSize) {
      out_of_memory();
      std::fclose(raw->file);
      free_raw(raw);
      return nullptr;
    }
    // The length table directly follows the offset table, so the second read continues where the
    // first stopped and needs no seek.
    if (std::fseek(raw->file, SGI_HEADER_BYTES, SEEK_SET) != 0 ||
        std::fread(raw->rowStart, 4, static_cast<size_t>(rows), raw->file) !=
            static_cast<size_t>(rows) ||
        std::fread(raw->rowSize, 4, static_cast<size_t>(rows), raw->file) !=
            static_cast<size_t>(rows))
      return fail("cannot read the run-length tables");
    // The tables must be in host order before the loop below compares their values.
    if (host_is_little()) {
      ConvertLong(raw->rowStart, static_cast<long>(rows));
      ConvertLong(raw->rowSize, static_cast<long>(rows));
    }
    // The sum is formed in 64 bits, so offset plus length cannot wrap around. RawImageGetRow
    // depends on this check: it reads a row's full length into tmp without testing it again.
    for (int64_t r = 0; r < rows; r++)
      if (int64_t{raw->rowStart[r]} + raw->rowSize[r] > raw->file_bytes ||
          int64_t{raw->rowSize[r]} > row_buffer)
        return fail("run-length row lies outside the file or is too long");
  }
  return raw;
}

void RawImageClose(RawImage* raw) {
  if (!raw) return;
  if (raw->file) std::fclose(raw->file);
  free_raw(raw);
}

int RawImageGetRow(RawImage* raw, unsigned char* buf, int y, int z) {
  if (!raw || !buf || y < 0 || y >= raw->sizeY || z < 0 || z >= raw->sizeZ) return 0;
  // The rows of channel 0 come first, then those of channel 1, and so on: in a 100-line picture,
  // row 5 of channel 2 has index 205.
  const int64_t index = y + int64_t{z} * raw->sizeY;
  const int64_t width = raw->sizeX;
  if ((raw->type & 0xff00) == 0x0100) {
    const int64_t length = raw->rowSize[index];
    if (std::fseek(raw->file, static_cast<long>(raw->rowStart[index]), SEEK_SET) != 0 ||
        std::fread(raw->tmp, 1, static_cast<size_t>(length), raw->file) !=
            static_cast<size_t>(length)) {
      std::fprintf(stderr, "SGI image: cannot read run-length row %d of channel %d\n", y, z);
      return 0;
    }
    int64_t in = 0, out = 0;
    while (in < length) {
      const unsigned char pixel = raw->tmp[in++];
      // The low seven bits are a count; the high bit selects between copying that many bytes and
      // repeating the one that follows. 83 0A 0B 0C (hex) copies three bytes, 03 FF writes 255
      // three times, and a zero count ends the row.
      const int64_t count = pixel & 0x7f;
      if (count == 0) break;
      // Tested before any write, because buf has room for only width bytes. The tests below
      // likewise keep the input inside the row's own length, so stale bytes in tmp are never
      // decoded.
      bool bad = out + count > width;
      if (!bad && (pixel & 0x80)) {
        bad = in + count > length;
        if (!bad) std::memcpy(buf + out, raw->tmp + in, static_cast<size_t>(count));
        in += count;
      } else if (!bad) {
        bad = in >= length;
        if (!bad) std::memset(buf + out, raw->tmp[in++], static_cast<size_t>(count));
      }
      if (bad) {
        std::fprintf(stderr, "SGI image: bad run-length encoding in row %d of channel %d\n", y,
                     z);
        return 0;
      }
      out += count;
    }
    // A row that ends early is filled with black.
    if (out < width) std::memset(buf + out, 0, static_cast<size_t>(width - out));
    return 1;
  }
  const int64_t offset = SGI_HEADER_BYTES + index * width;
  if (std::fseek(raw->file, static_cast<long>(offset), SEEK_SET) != 0 ||
      std::fread(buf, 1, static_cast<size_t>(width), raw->file) != static_cast<size_t>(width)) {
    std::fprintf(stderr, "SGI image: cannot read row %d of channel %d\n", y, z);
    return 0;
  }
  return 1;
}

int RawImageGetData(RawImage* raw, RGBImage* image) {
  if (!raw || !image) return 0;
  const int64_t w = raw->sizeX, h = raw->sizeY;
  image->data = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(w * h * 4)));
  if (!image->data) {
    out_of_memory();
    return 0;
  }
  // One- and two-channel pictures are grey: channel 0 gives red, green and blue.
  const int zg = raw->sizeZ >= 3 ? 1 : 0, zb = raw->sizeZ >= 3 ? 2 : 0;
  for (int64_t i = 0; i < h; i++) {
    // The file stores the bottom row first and RGBImage the top row first, so output row 0 takes
    // file row h - 1.
    const int y = static_cast<int>(h - 1 - i);
    if (!RawImageGetRow(raw, raw->tmpR, y, 0) || !RawImageGetRow(raw, raw->tmpG, y, zg) ||
        !RawImageGetRow(raw, raw->tmpB, y, zb)) {
      std::free(image->data);
      // Cleared because ReadRGB passes the image to FreeRGB after a failure, which would otherwise
      // free the block again.
      image->data = nullptr;
      return 0;
    }
    unsigned char* out = image->data + i * w * 4;
    for (int64_t x = 0; x < w; x++) {
      out[4 * x] = raw->tmpR[x];
      out[4 * x + 1] = raw->tmpG[x];
      out[4 * x + 2] = raw->tmpB[x];
      out[4 * x + 3] = 0;
    }
  }
  return 1;
}

RGBImage* ReadRGB(const char* filename) {
  RawImage* raw = RawImageOpen(filename);
  if (!raw) return nullptr;
  auto* image = new (std::nothrow) RGBImage;
  if (!image) {
    out_of_memory();
    RawImageClose(raw);
    return nullptr;
  }
  image->sizeX = raw->sizeX;
  image->sizeY = raw->sizeY;
  const int ok = RawImageGetData(raw, image);
  // Closed before the result is examined, so success and failure both release the file and the row
  // buffers.
  RawImageClose(raw);
  if (!ok) {
    FreeRGB(image);
    return nullptr;
  }
  return image;
}

void FreeRGB(RGBImage* image) {
  if (!image) return;
  std::free(image->data);
  delete image;
}

// ---- Loading into the table ----

int read_texture_image(talvor_context* ctx, const char* filename) {
  if (!ctx || !filename) return 0;
  RGBImage* image = ReadRGB(filename);
  if (!image) return 0;
  // Only the width is limited here. Without any time step no slot could refer to the pixels, so
  // the picture is dropped.
  if (image->sizeX > MAX_TEXTURE_IMAGE_WIDTH || ctx->NumTimes <= 0) {
    FreeRGB(image);
    return 0;
  }
  int w2, h2;
  texture_sides(image->sizeX, image->sizeY, &w2, &h2);
  unsigned char* pixels = image->data;
  if (w2 != image->sizeX || h2 != image->sizeY) {
    pixels = scale_image(image->data, image->sizeX, image->sizeY, 4, w2, h2);
    if (!pixels) {
      out_of_memory();
      FreeRGB(image);
      return 0;
    }
    std::free(image->data);
  }
  // Detaches the pixels, which now belong to the table's list or were already replaced by the
  // scaled copy, so that FreeRGB releases only the struct.
  image->data = nullptr;
  FreeRGB(image);
  keep_reader_block(ctx, pixels);
  for (int t = 0; t < ctx->NumTimes && t < MAXTIMES; t++) define_texture(ctx, t, w2, h2, 4, pixels);
  return 1;
}

int read_texture_sequence(talvor_context* ctx, const char* filename) {
  if (!ctx || !filename) return 0;
  std::FILE* f = fopen_regular_file(filename);
  if (!f) return 0;
  // Closes the file on every return below.
  struct Closer {
    std::FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{f};
  const int64_t file_bytes = file_length(f);
  unsigned char header[12];
  if (file_bytes < 12 || std::fread(header, 1, 12, f) != 12) return 0;
  const int32_t count = little_i32(header), height = little_i32(header + 4),
                width = little_i32(header + 8);
  // The file may hold more pictures than the context has steps; only the first NumTimes are read.
  if (count < ctx->NumTimes || height <= 0 || width <= 0) return 0;
  const int64_t frame = int64_t{width} * height;
  int w2, h2;
  texture_sides(width, height, &w2, &h2);
  // Pictures are defined as they are read, so a failure at a later step returns 0 with the earlier
  // steps already in the table. Their blocks are on the list and go with the next init_image.
  for (int t = 0; t < ctx->NumTimes && t < MAXTIMES; t++) {
    // The picture must be in the file before its block is allocated.
    if (12 + (int64_t{t} + 1) * frame > file_bytes) return 0;
    auto* block = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(frame)));
    if (!block) return 0;
    if (std::fread(block, 1, static_cast<size_t>(frame), f) != static_cast<size_t>(frame)) {
      std::free(block);
      return 0;
    }
    if (w2 != width || h2 != height) {
      unsigned char* scaled = scale_image(block, width, height, 1, w2, h2);
      std::free(block);
      if (!scaled) return 0;
      block = scaled;
    }
    keep_reader_block(ctx, block);
    define_texture(ctx, t, w2, h2, 1, block);
  }
  return 1;
}

}  // namespace talvor::engine
