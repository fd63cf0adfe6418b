// The X window dump writer.
//
// A dump is the header (25 big-endian words), the window's name with its
// terminator, one 12-byte entry per colormap color and the pixels exactly as
// the server delivered them (the header records their byte order, unit, pad
// and bits per pixel, so a reader on any host can decode them). The image
// read is the window with its border, clipped to the screen; window_x and
// window_y say where that rectangle lies on the root window.
//
// All X requests of one dump run under a scoped error handler: a window that
// vanished, is unmapped or lies wholly off the screen yields a message and a
// failed result, never the end of the process. Every write is checked, so a
// full disk is reported instead of leaving a silently truncated file.

#include "render/xwd.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace talvor::render {

namespace {

const char* const program_name = "xdump";
constexpr int format = ZPixmap;

// Catches X protocol errors between construction and destruction; the
// handler in force before is put back afterwards.
class XErrorTrap {
 public:
  explicit XErrorTrap(Display* d) : display_(d), saved_count_(error_count_) {
    XSync(display_, False);
    error_count_ = 0;
    previous_ = XSetErrorHandler(handler);
  }
  ~XErrorTrap() {
    XSync(display_, False);
    XSetErrorHandler(previous_);
    error_count_ = saved_count_;
  }
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;

  // Waits for the server to answer everything sent so far.
  bool failed() {
    XSync(display_, False);
    return error_count_ > 0;
  }

 private:
  static int handler(Display*, XErrorEvent*) {
    ++error_count_;
    return 0;
  }
  static inline int error_count_ = 0;
  Display* display_;
  int saved_count_;
  XErrorHandler previous_ = nullptr;
};

void dump_error(const char* message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: error: %s\n", program_name, message);
  std::fflush(stderr);
}

struct XFreeDeleter {
  void operator()(char* p) const { XFree(p); }
};
struct ImageDeleter {
  void operator()(XImage* p) const { XDestroyImage(p); }
};

void put32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}
void put16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v >> 8);
  p[1] = static_cast<unsigned char>(v);
}

unsigned long lowest_bit(unsigned long mask) { return mask & (~mask + 1); }

}  // namespace

void _swaplong(char* buffer, unsigned long bytes) {
  for (unsigned long i = 0; i + 3 < bytes; i += 4) {
    std::swap(buffer[i], buffer[i + 3]);
    std::swap(buffer[i + 1], buffer[i + 2]);
  }
}

void _swapshort(char* buffer, unsigned long bytes) {
  for (unsigned long i = 0; i + 1 < bytes; i += 2) std::swap(buffer[i], buffer[i + 1]);
}

int64_t Image_Size(const XImage* image) {
  int64_t size = static_cast<int64_t>(image->bytes_per_line) * image->height;
  if (image->format != ZPixmap) size *= image->depth;
  return size;
}

int Get_XColors(Display* display, const XWindowAttributes* attributes, XColor** colors) {
  *colors = nullptr;
  if (attributes->colormap == None) return 0;
  const Visual* vis = attributes->visual;
  int ncolors = vis->map_entries;
  if (ncolors <= 0) return 0;
  auto* c = static_cast<XColor*>(std::calloc(static_cast<size_t>(ncolors), sizeof(XColor)));
  if (!c) {
    dump_error("Out of memory!");
    return -1;
  }
  if (vis->c_class == TrueColor || vis->c_class == DirectColor) {
    unsigned long red = 0, green = 0, blue = 0;
    unsigned long red1 = lowest_bit(vis->red_mask), green1 = lowest_bit(vis->green_mask),
                  blue1 = lowest_bit(vis->blue_mask);
    for (int i = 0; i < ncolors; ++i) {
      c[i].pixel = red | green | blue;
      c[i].pad = 0;
      red += red1;
      if (red > vis->red_mask) red = 0;
      green += green1;
      if (green > vis->green_mask) green = 0;
      blue += blue1;
      if (blue > vis->blue_mask) blue = 0;
    }
  } else {
    for (int i = 0; i < ncolors; ++i) {
      c[i].pixel = static_cast<unsigned long>(i);
      c[i].pad = 0;
    }
  }
  XQueryColors(display, attributes->colormap, c, ncolors);
  *colors = c;
  return ncolors;
}

int Window_Dump(Display* display, int screen, Window window, FILE* file) {
  XErrorTrap trap(display);
  char message[200];

  XWindowAttributes attr;
  if (!XGetWindowAttributes(display, window, &attr) || trap.failed()) {
    dump_error("Can't get target window attributes.");
    return 0;
  }

  int absx = 0, absy = 0;
  Window child;
  if (!XTranslateCoordinates(display, window, RootWindow(display, screen), 0, 0, &absx, &absy,
                             &child) ||
      trap.failed()) {
    std::fprintf(stderr, "%s:  unable to translate window coordinates (%d,%d)\n", program_name,
                 absx, absy);
    return 0;
  }
  const int origin_x = absx, origin_y = absy;

  const int bw = attr.border_width;
  int width = attr.width + 2 * bw;
  int height = attr.height + 2 * bw;
  absx -= bw;
  absy -= bw;

  const int dwidth = DisplayWidth(display, screen);
  const int dheight = DisplayHeight(display, screen);
  if (absx < 0) {
    width += absx;
    absx = 0;
  }
  if (absy < 0) {
    height += absy;
    absy = 0;
  }
  if (absx + width > dwidth) width = dwidth - absx;
  if (absy + height > dheight) height = dheight - absy;

  // Offsets relative to the window's own origin: the border is negative.
  const int x = absx - origin_x;
  const int y = absy - origin_y;

  std::unique_ptr<XImage, ImageDeleter> image;
  if (width > 0 && height > 0) {
    image.reset(XGetImage(display, window, x, y, static_cast<unsigned>(width),
                          static_cast<unsigned>(height), AllPlanes, format));
  }
  if (!image || trap.failed() || !image->data) {
    std::fprintf(stderr, "%s:  unable to get image at %dx%d+%d+%d\n", program_name, width, height, x,
                 y);
    return 0;
  }

  char* fetched = nullptr;
  std::unique_ptr<char, XFreeDeleter> fetched_name;
  if (XFetchName(display, window, &fetched) && fetched) fetched_name.reset(fetched);
  const char* name = (fetched_name && fetched_name.get()[0]) ? fetched_name.get() : "xwdump";
  const size_t name_size = std::strlen(name) + 1;

  XColor* raw_colors = nullptr;
  int ncolors = Get_XColors(display, &attr, &raw_colors);
  std::unique_ptr<XColor, decltype(&std::free)> colors(raw_colors, &std::free);
  if (ncolors < 0) return 0;
  if (trap.failed()) {
    dump_error("Can't read the window's colors.");
    return 0;
  }
  XFlush(display);

  const int64_t image_size = Image_Size(image.get());
  const Visual* vis = attr.visual;
  xwd_file_header h{};
  h.header_size = static_cast<uint32_t>(sizeof(xwd_file_header) + name_size);
  h.file_version = XWD_FILE_VERSION;
  h.pixmap_format = static_cast<uint32_t>(format);
  h.pixmap_depth = static_cast<uint32_t>(image->depth);
  h.pixmap_width = static_cast<uint32_t>(width);
  h.pixmap_height = static_cast<uint32_t>(height);
  h.xoffset = static_cast<uint32_t>(image->xoffset);
  h.byte_order = static_cast<uint32_t>(image->byte_order);
  h.bitmap_unit = static_cast<uint32_t>(image->bitmap_unit);
  h.bitmap_bit_order = static_cast<uint32_t>(image->bitmap_bit_order);
  h.bitmap_pad = static_cast<uint32_t>(image->bitmap_pad);
  h.bits_per_pixel = static_cast<uint32_t>(image->bits_per_pixel);
  h.bytes_per_line = static_cast<uint32_t>(image->bytes_per_line);
  h.visual_class = static_cast<uint32_t>(vis->c_class);
  h.red_mask = static_cast<uint32_t>(vis->red_mask);
  h.green_mask = static_cast<uint32_t>(vis->green_mask);
  h.blue_mask = static_cast<uint32_t>(vis->blue_mask);
  h.bits_per_rgb = static_cast<uint32_t>(vis->bits_per_rgb);
  h.colormap_entries = static_cast<uint32_t>(vis->map_entries);
  h.ncolors = static_cast<uint32_t>(ncolors);
  h.window_width = static_cast<uint32_t>(attr.width);
  h.window_height = static_cast<uint32_t>(attr.height);
  h.window_x = static_cast<uint32_t>(absx);
  h.window_y = static_cast<uint32_t>(absy);
  h.window_bdrwidth = static_cast<uint32_t>(attr.border_width);

  // Header and colors are laid out big-endian byte by byte, so the host's
  // order never matters.
  unsigned char header_bytes[sizeof h];
  const uint32_t* words = reinterpret_cast<const uint32_t*>(&h);
  for (size_t i = 0; i < sizeof h / 4; ++i) put32(header_bytes + 4 * i, words[i]);

  std::vector<unsigned char> color_bytes(static_cast<size_t>(ncolors) * XWD_COLOR_SIZE);
  for (int i = 0; i < ncolors; ++i) {
    unsigned char* p = color_bytes.data() + static_cast<size_t>(i) * XWD_COLOR_SIZE;
    const XColor& c = colors.get()[i];
    put32(p, static_cast<uint32_t>(c.pixel));
    put16(p + 4, c.red);
    put16(p + 6, c.green);
    put16(p + 8, c.blue);
    p[10] = static_cast<unsigned char>(c.flags);
    p[11] = 0;
  }

  errno = 0;
  bool ok = std::fwrite(header_bytes, 1, sizeof header_bytes, file) == sizeof header_bytes &&
            std::fwrite(name, 1, name_size, file) == name_size &&
            std::fwrite(color_bytes.data(), 1, color_bytes.size(), file) == color_bytes.size() &&
            std::fwrite(image->data, 1, static_cast<size_t>(image_size), file) ==
                static_cast<size_t>(image_size) &&
            std::fflush(file) == 0 && !std::ferror(file);
  if (!ok) {
    std::snprintf(message, sizeof message, "writing the window dump failed: %s",
                  errno ? std::strerror(errno) : "short write");
    dump_error(message);
    return 0;
  }
  return 1;
}

}  // namespace talvor::render
