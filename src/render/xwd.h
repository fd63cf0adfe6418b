// Writing an X window dump (XWD file version 7) of a window's contents.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>

namespace talvor::render {

// The 25 header words of an X window dump, in file order. They are stored
// big-endian in the file whatever the host's order.
struct xwd_file_header {
  uint32_t header_size;       // 100 + length of the window name with its terminator
  uint32_t file_version;      // 7
  uint32_t pixmap_format;     // ZPixmap (2)
  uint32_t pixmap_depth;
  uint32_t pixmap_width;
  uint32_t pixmap_height;
  uint32_t xoffset;
  uint32_t byte_order;
  uint32_t bitmap_unit;
  uint32_t bitmap_bit_order;
  uint32_t bitmap_pad;
  uint32_t bits_per_pixel;
  uint32_t bytes_per_line;
  uint32_t visual_class;
  uint32_t red_mask;
  uint32_t green_mask;
  uint32_t blue_mask;
  uint32_t bits_per_rgb;
  uint32_t colormap_entries;
  uint32_t ncolors;
  uint32_t window_width;
  uint32_t window_height;
  uint32_t window_x;
  uint32_t window_y;
  uint32_t window_bdrwidth;
};
static_assert(sizeof(xwd_file_header) == 100, "the dump header is 25 words");

inline constexpr uint32_t XWD_FILE_VERSION = 7;
inline constexpr int XWD_COLOR_SIZE = 12;  // pixel u32, red, green, blue u16, flags u8, pad u8

// Writes the window (with its border, clipped to the screen) and the colors
// of its colormap to `file` at its current position; the caller opens and
// closes the file. Returns 1 when everything was written, 0 after printing
// a message beginning "xdump" on standard error: the window's attributes,
// position or image could not be read (X errors are caught for the length
// of the call, never fatal), memory ran out, or writing the file failed.
int Window_Dump(Display* display, int screen, Window window, FILE* file);

// Colors of the window's colormap, one entry per colormap entry of its
// visual, with pixel values laid out as the visual defines them. Returns the
// count (0 when the window has no colormap or on failure) and hands the
// array, to be released with free(), to *colors.
int Get_XColors(Display* display, const XWindowAttributes* attributes, XColor** colors);

// Bytes of an image's data: bytes_per_line × height for ZPixmap, times the
// depth for the plane formats.
int64_t Image_Size(const XImage* image);

// Reverse every 4-byte / 2-byte group of the buffer in place.
void _swaplong(char* buffer, unsigned long bytes);
void _swapshort(char* buffer, unsigned long bytes);

}  // namespace talvor::render
