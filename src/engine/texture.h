// Textures: the per-step texture table of a context, the SGI image reader
// (one still picture for every step) and the image-sequence reader (one grey
// picture per step), with the pictures resampled to power-of-two sides.
//
// SGI image file (big-endian): a 512-byte header of which the first 12 bytes
// are read (magic 474, storage and bytes per channel as one 16-bit word,
// dimension, x size, y size, z size); then either the channels as planes of
// y size rows of x size bytes, bottom row first (verbatim), or, for
// run-length files, the offset and length tables (one uint32 per row and
// channel, y size x z size entries each) at byte 512 and the encoded rows.
//
// Image-sequence file (little-endian int32, no padding): count, height,
// width, then count pictures of height x width grey bytes, top row first.
//
// Messages of the SGI reader go to standard error; the sequence reader fails
// silently. Nothing here calls GL.
#pragma once

#include <cstdint>
#include <cstdio>

struct talvor_context;

namespace talvor::engine {

// Widest SGI picture read_texture_image accepts.
inline constexpr int MAX_TEXTURE_IMAGE_WIDTH = 1024;
// Size of the SGI header; the run-length tables and verbatim planes follow it.
inline constexpr int64_t SGI_HEADER_BYTES = 512;
inline constexpr int SGI_MAGIC = 474;

// State of an open SGI image file.
struct RawImage {
  unsigned short imagic = 0, type = 0, dim = 0, sizeX = 0, sizeY = 0, sizeZ = 0;
  std::FILE* file = nullptr;
  int64_t file_bytes = 0;
  unsigned char* tmp = nullptr;  // encoded row (sizeX x 256 bytes)
  unsigned char* tmpR = nullptr;
  unsigned char* tmpG = nullptr;
  unsigned char* tmpB = nullptr;
  uint32_t* rowStart = nullptr;  // run-length offset table
  uint32_t* rowSize = nullptr;   // run-length length table
};

// A decoded picture: width x height pixels of red, green, blue, 0, top row first.
struct RGBImage {
  int sizeX = 0, sizeY = 0;
  unsigned char* data = nullptr;
};

// The power of two nearest to n (on a tie the larger); 0 for n <= 0.
int round2(int n);

// Largest texture side the GL accepts; 0 = unknown (no lowering). The
// renderer installs the query of its GL.
extern int (*max_texture_size)();

// Empties the texture table (400 steps), freeing the pictures the readers
// below made for it (never a caller's, see define_texture).
void init_image(talvor_context* ctx);
// Stores step t's picture; nothing for a step outside 0..NumTimes-1. The
// pixels stay the caller's: the table never frees them.
void define_texture(talvor_context* ctx, int t, int width, int height, int components,
                    void* pixels);
// Counts the changes of every texture table of the process (define_texture,
// init_image, free_textures), so that the GL side notices a new picture even
// in a block at an old address.
unsigned texture_table_generation();
// The same as init_image, for a context that goes.
void free_textures(talvor_context* ctx);

// 1 when the SGI image was read and defined for every step, else 0.
int read_texture_image(talvor_context* ctx, const char* filename);
// 1 when NumTimes pictures were read from the sequence file, else 0.
int read_texture_sequence(talvor_context* ctx, const char* filename);

// Resamples a width x height picture of `components` bytes per pixel to
// w2 x h2 (box average when shrinking, nearest pixel when enlarging). New
// block (malloc), or null on exhaustion or bad sizes.
unsigned char* scale_image(const unsigned char* src, int width, int height, int components,
                           int w2, int h2);

RGBImage* ReadRGB(const char* filename);
void FreeRGB(RGBImage* image);
RawImage* RawImageOpen(const char* filename);
void RawImageClose(RawImage* raw);
// Decodes row y of channel z into buf (sizeX bytes). 1 on success, 0 (with a
// message) when the row cannot be read or its encoding is bad.
int RawImageGetRow(RawImage* raw, unsigned char* buf, int y, int z);
// Allocates and fills the pixels. 1 on success, 0 (with a message) on failure.
int RawImageGetData(RawImage* raw, RGBImage* image);
void ConvertShort(unsigned short* array, long length);
void ConvertLong(uint32_t* array, long length);

}  // namespace talvor::engine
