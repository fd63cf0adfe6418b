// The 3-D window and GL set-up.
//
// All 3-D windows live on one display (`GfxDpy`). The visual chosen at start
// is the one the widget toolkit uses; once a 3-D window exists its GLX visual
// replaces it, so that panels and the 3-D window share visual and colormap.
// Only one GLX context is current at a time; `set_current_window` is the one
// switch. A window made or adopted here becomes current without being noted
// in `current_ctx`, so the next switch to that context still binds it; a
// different context noted there is forgotten, so switching back to it binds
// it again instead of drawing into the new window.
#include "render/gl_window.h"

#include <X11/Xatom.h>
#include <X11/cursorfont.h>
#include <GL/glu.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "engine/context.h"
#include "render/primitives.h"
#include "render/volume_bands.h"

Display* GfxDpy = nullptr;
int GfxScr = 0;
Visual* GfxVisual = nullptr;
int GfxDepth = 0;
Colormap GfxColormap = 0;
int ScrWidth = 0, ScrHeight = 0;
int Perspec_available = 0, HQR_available = 0;
talvor_context* current_ctx = nullptr;
uint32_t stipple[3][32];

namespace {

int attrib_list[] = {GLX_RGBA,       GLX_RED_SIZE,   1, GLX_GREEN_SIZE, 1, GLX_BLUE_SIZE, 1,
                     GLX_DEPTH_SIZE, 1,              GLX_DOUBLEBUFFER, None};

const GLfloat light0_pos[4] = {0.0f, 0.0f, 1000.0f, 0.0f};
const GLfloat light1_pos[4] = {0.0f, 0.0f, -1000.0f, 0.0f};
const GLfloat light_ambient[4] = {0.15f, 0.15f, 0.15f, 1.0f};
const GLfloat light_diffuse[4] = {0.6f, 0.6f, 0.6f, 1.0f};
const GLfloat light_specular[4] = {1.0f, 1.0f, 1.0f, 1.0f};
const GLfloat model_ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
const GLfloat fog_color[4] = {0.2f, 0.2f, 0.2f, 1.0f};

// The watch and arrow pointers, made once for the display.
Cursor busy_cursor = 0, arrow_cursor = 0;

// Fonts this layer loaded (and so frees with the window); a font handed in
// by an embedding program stays its owner's.
std::vector<XFontStruct*> loaded_fonts;

GLXContext glx_of(const talvor_context* ctx) { return static_cast<GLXContext>(ctx->GLContext); }

// The name may be the field itself (initialisation hands FontName back in).
void copy_name(char* dest, size_t size, const char* src) {
  if (!src) src = "";
  size_t n = strnlen(src, size - 1);
  std::memmove(dest, src, n);
  dest[n] = '\0';
}

// A new window's context is bound now, so another record noted as current
// no longer is: its next switch must bind again, or it would draw into the
// new window.
void forget_other_current(const talvor_context* ctx) {
  if (current_ctx != ctx) current_ctx = nullptr;
}

// Releases a record's window through the engine's destroy path.
void free_window_of(talvor_context* ctx) { free_graphics(ctx); }

void set_lights_and_fog() {
  for (GLenum light : {GL_LIGHT0, GL_LIGHT1}) {
    glLightfv(light, GL_AMBIENT, light_ambient);
    glLightfv(light, GL_DIFFUSE, light_diffuse);
    glLightfv(light, GL_SPECULAR, light_specular);
  }
  glLightfv(GL_LIGHT0, GL_POSITION, light0_pos);
  glLightfv(GL_LIGHT1, GL_POSITION, light1_pos);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, model_ambient);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_FALSE);
  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHT1);
  glEnable(GL_NORMALIZE);
  glFogi(GL_FOG_MODE, GL_LINEAR);
  glFogfv(GL_FOG_COLOR, fog_color);
}


// One display list per byte: the glyph as X draws it, as a bitmap whose
// origin is the glyph's origin on the baseline, advancing by its width.
// The glyphs are taken from the X server rather than through glXUseXFont:
// this Mesa makes no list at all for a glyph without ink (a space stops the
// text from moving on) and sets every glyph one row above where X puts it.
void make_font_lists(XFontStruct* font, GLuint base) {
  check_error("font");
  const bool single_row = font->min_byte1 == 0;
  const unsigned first = font->min_char_or_byte2, last = font->max_char_or_byte2;
  int maxw = font->max_bounds.rbearing - font->min_bounds.lbearing;
  int maxh = font->max_bounds.ascent + font->max_bounds.descent;
  if (maxw < 1) maxw = 1;
  if (maxh < 1) maxh = 1;
  Pixmap pm = XCreatePixmap(GfxDpy, RootWindow(GfxDpy, GfxScr), static_cast<unsigned>(maxw),
                            static_cast<unsigned>(maxh), 1);
  GC gc = XCreateGC(GfxDpy, pm, 0, nullptr);
  XSetFont(GfxDpy, gc, font->fid);
  std::vector<GLubyte> bits;
  GLint unpack_alignment, unpack_lsb;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack_alignment);
  glGetIntegerv(GL_UNPACK_LSB_FIRST, &unpack_lsb);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
  static const GLubyte blank = 0;
  for (unsigned c = 0; c < 256; c++) {
    glNewList(base + c, GL_COMPILE);
    const XCharStruct* cs = nullptr;
    if (single_row && c >= first && c <= last)
      cs = font->per_char ? &font->per_char[c - first] : &font->max_bounds;
    // A glyph the font does not have is all zero: its list stays empty.
    if (cs && (cs->width != 0 || cs->ascent != 0 || cs->descent != 0 || cs->lbearing != 0 ||
               cs->rbearing != 0)) {
      int w = cs->rbearing - cs->lbearing, h = cs->ascent + cs->descent;
      if (w > 0 && h > 0 && w <= maxw && h <= maxh) {
        XSetForeground(GfxDpy, gc, 0);
        XFillRectangle(GfxDpy, pm, gc, 0, 0, static_cast<unsigned>(maxw),
                       static_cast<unsigned>(maxh));
        XSetForeground(GfxDpy, gc, 1);
        char ch = static_cast<char>(c);
        XDrawString(GfxDpy, pm, gc, -cs->lbearing, cs->ascent, &ch, 1);
        XImage* im = XGetImage(GfxDpy, pm, 0, 0, static_cast<unsigned>(w),
                               static_cast<unsigned>(h), 1, XYPixmap);
        int row_bytes = (w + 7) / 8;
        bits.assign(static_cast<size_t>(row_bytes) * static_cast<size_t>(h), 0);
        if (im) {
          // GL bitmaps run from the bottom row up; X images from the top.
          for (int r = 0; r < h; r++)
            for (int x = 0; x < w; x++)
              if (XGetPixel(im, x, h - 1 - r))
                bits[static_cast<size_t>(r) * row_bytes + x / 8] |=
                    static_cast<GLubyte>(0x80u >> (x % 8));
          XDestroyImage(im);
        }
        glBitmap(w, h, static_cast<GLfloat>(-cs->lbearing), static_cast<GLfloat>(cs->descent),
                 static_cast<GLfloat>(cs->width), 0.0f, bits.data());
      } else {
        // No ink (a space): a bitmap of one clear bit that only advances.
        glBitmap(1, 1, 0.0f, 0.0f, static_cast<GLfloat>(cs->width), 0.0f, &blank);
      }
    }
    glEndList();
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, unpack_alignment);
  glPixelStorei(GL_UNPACK_LSB_FIRST, unpack_lsb);
  XFreeGC(GfxDpy, gc);
  XFreePixmap(GfxDpy, pm);
  check_error("font lists");
}

}  // namespace

namespace talvor::render {

int load_window_font(talvor_context* ctx, XFontStruct* given) {
  XFontStruct* font = given;
  if (!font) {
    if (ctx->FontName[0] == '\0') copy_name(ctx->FontName, sizeof ctx->FontName, "10x20");
    font = XLoadQueryFont(GfxDpy, ctx->FontName);
    if (!font) {
      fprintf(stderr, "Unable to load font: %s\n", ctx->FontName);
      return 0;
    }
    loaded_fonts.push_back(font);
  }
  // A list for every byte value: draw_text calls one list per byte of its
  // string, so a byte past the font's last glyph draws nothing instead of
  // running into lists that belong to someone else.
  GLuint base = glGenLists(256);
  if (base != 0) make_font_lists(font, base);
  ctx->FontBase = static_cast<int>(base);
  ctx->FontStruct = font;
  ctx->FontHeight = font->ascent + font->descent;
  ctx->FontDescent = font->descent;
  return 1;
}

}  // namespace talvor::render

void init_graphics2() {
  Perspec_available = 1;
  HQR_available = 1;
  static const uint32_t words[3][2] = {
      {0x88888888u, 0x22222222u}, {0xaaaaaaaau, 0x55555555u}, {0x77777777u, 0xddddddddu}};
  for (int p = 0; p < 3; p++)
    for (int row = 0; row < 32; row++) stipple[p][row] = words[p][row % 2];
}

void init_graphics() {
#if defined(__GLIBC__)
  // The GL driver allocates and frees vertex buffers of hundreds of
  // kilobytes for every draw. Under the C library's default thresholds each
  // one is mapped afresh, or trimmed off the heap, and faulted in again, many
  // times a frame; kept in the heap, the same memory serves every draw.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
#endif
  GfxDpy = XOpenDisplay(nullptr);
  if (!GfxDpy) {
    printf("Unable to open default display\n");
    exit(1);
  }
  GfxScr = DefaultScreen(GfxDpy);
  ScrWidth = DisplayWidth(GfxDpy, GfxScr);
  ScrHeight = DisplayHeight(GfxDpy, GfxScr);
  init_graphics2();
  find_best_visual(GfxDpy, GfxScr, &GfxDepth, &GfxVisual, &GfxColormap);
  talvor::engine::free_window_hook = free_window_of;
}

int find_best_visual(Display* dpy, int scr, int* depth, Visual** visual, Colormap* colormap) {
  XVisualInfo vi;
  Screen* screen = ScreenOfDisplay(dpy, scr);
  Window root = RootWindow(dpy, scr);
  if (XMatchVisualInfo(dpy, scr, 24, TrueColor, &vi)) {
    *depth = 24;
    *visual = vi.visual;
    if (DefaultVisual(dpy, scr) == vi.visual && DefaultDepth(dpy, scr) == 24)
      *colormap = DefaultColormap(dpy, scr);
    else
      *colormap = XCreateColormap(dpy, root, vi.visual, AllocNone);
  } else if (XMatchVisualInfo(dpy, scr, 8, PseudoColor, &vi)) {
    *depth = 8;
    *visual = vi.visual;
    if (DefaultVisual(dpy, scr) == vi.visual && DefaultDepth(dpy, scr) == 8 &&
        MaxCmapsOfScreen(screen) == 1)
      *colormap = DefaultColormap(dpy, scr);
    else
      *colormap = XCreateColormap(dpy, root, vi.visual, AllocNone);
  } else {
    *depth = DefaultDepth(dpy, scr);
    *visual = DefaultVisual(dpy, scr);
    *colormap = DefaultColormap(dpy, scr);
  }
  if (*depth < 8) {
    printf("Error: couldn't get suitable visual!\n");
    exit(1);
  }
  return 1;
}

int make_3d_window(talvor_context* ctx, const char* title, int xpos, int ypos, int width,
                   int height) {
  if (!title) title = "";
  XVisualInfo* vis = glXChooseVisual(GfxDpy, GfxScr, attrib_list);
  if (!vis) {
    printf("Error: couldn't get RGB, Double-Buffered, Depth-Buffered GLX");
    printf(" visual!\n");
    exit(0);
  }
  GLXContext glctx = glXCreateContext(GfxDpy, vis, nullptr, True);
  if (!glctx) {
    glctx = glXCreateContext(GfxDpy, vis, nullptr, False);
    if (glctx) {
      printf("Warning: using indirect GL/X context, may be slow\n");
    } else {
      printf("Error: glXCreateContext failed!\n");
      exit(0);
    }
  }
  ctx->GLContext = glctx;

  int dscr = DefaultScreen(GfxDpy);
  Colormap cmap;
  if (MaxCmapsOfScreen(DefaultScreenOfDisplay(GfxDpy)) == 1 &&
      vis->depth == DefaultDepth(GfxDpy, dscr) && vis->visual == DefaultVisual(GfxDpy, dscr))
    cmap = DefaultColormap(GfxDpy, dscr);
  else
    cmap = XCreateColormap(GfxDpy, RootWindow(GfxDpy, dscr), vis->visual, AllocNone);

  XSetWindowAttributes attr;
  attr.background_pixmap = None;
  attr.background_pixel = 0;
  attr.border_pixel = 0;
  attr.colormap = cmap;
  attr.event_mask = KeyPressMask | ButtonPressMask | ButtonReleaseMask | ButtonMotionMask |
                    ExposureMask | VisibilityChangeMask | StructureNotifyMask;
  unsigned long mask = CWBackPixmap | CWBackPixel | CWBorderPixel | CWColormap | CWEventMask;
  Window win = XCreateWindow(GfxDpy, RootWindow(GfxDpy, dscr), xpos, ypos,
                             static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                             vis->depth, InputOutput, vis->visual, mask, &attr);
  if (!win) {
    printf("Error: XCreateWindow failed!\n");
    exit(0);
  }
  ctx->GfxWindow = win;

  XSizeHints hints;
  std::memset(&hints, 0, sizeof hints);
  hints.flags = USPosition | USSize;
  hints.x = xpos;
  hints.y = ypos;
  hints.width = width;
  hints.height = height;
  XSetNormalHints(GfxDpy, win, &hints);
  XSetStandardProperties(GfxDpy, win, title, title, None, nullptr, 0, &hints);
  if (width == ScrWidth && height == ScrHeight) no_border(GfxDpy, win);

  XMapWindow(GfxDpy, win);
  if (!glXMakeCurrent(GfxDpy, win, glctx)) {
    printf("Error: glXMakeCurrent failed!\n");
    exit(0);
  }
  forget_other_current(ctx);
  if (vis->depth > 7) {
    GfxVisual = vis->visual;
    GfxDepth = vis->depth;
    GfxColormap = cmap;
  }
  XFree(vis);

  ctx->WinWidth = width;
  ctx->WinHeight = height;
  glViewport(0, 0, width, height);
  set_lights_and_fog();
  return talvor::render::load_window_font(ctx, nullptr);
}

int use_opengl_window(talvor_context* ctx, Display* dpy, Window window, GLXContext glctx,
                      XFontStruct* font) {
  if (dpy != GfxDpy) {
    GfxDpy = dpy;
    GfxScr = DefaultScreen(dpy);
    ScrWidth = DisplayWidth(dpy, GfxScr);
    ScrHeight = DisplayHeight(dpy, GfxScr);
    find_best_visual(GfxDpy, GfxScr, &GfxDepth, &GfxVisual, &GfxColormap);
  }
  ctx->GLContext = glctx;
  ctx->GfxWindow = window;
  glXMakeCurrent(dpy, window, glctx);
  forget_other_current(ctx);
  // The window's own size, so the view set-up has one before the first resize.
  XWindowAttributes wa;
  if (XGetWindowAttributes(dpy, window, &wa)) {
    ctx->WinWidth = wa.width;
    ctx->WinHeight = wa.height;
  }
  return talvor::render::load_window_font(ctx, font);
}

void set_current_window(talvor_context* ctx) {
  if (ctx == current_ctx) return;
  if (ctx && ctx->GfxWindow && ctx->GLContext)
    glXMakeCurrent(GfxDpy, ctx->GfxWindow, glx_of(ctx));
  current_ctx = ctx;
}

int set_3d_font(talvor_context* ctx, const char* name, int /*size*/) {
  copy_name(ctx->FontName, sizeof ctx->FontName, name);
  return 0;
}

void clear_color(uint32_t c) {
  const std::array<GLfloat, 4> v = color_floats(c);
  glClearColor(v[0], v[1], v[2], v[3]);
}

void clear_3d_window() { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }

void resize_3d_window(int width, int height) {
  if (current_ctx) {
    current_ctx->WinWidth = width;
    current_ctx->WinHeight = height;
  }
  glViewport(0, 0, width, height);
}

void swap_3d_window() {
  check_error("swap");
  if (current_ctx && current_ctx->GfxWindow) glXSwapBuffers(GfxDpy, current_ctx->GfxWindow);
}

void free_graphics(talvor_context* ctx) {
  if (!ctx) return;
  // The threads that draw volumes in bands hold connections to the display.
  talvor::render::release_volume_bands();
  if (ctx->GLContext) {
    talvor::render::forget_cursor_lists(ctx->GLContext);
    if (glXGetCurrentContext() == glx_of(ctx)) glXMakeCurrent(GfxDpy, None, nullptr);
    glXDestroyContext(GfxDpy, glx_of(ctx));
    ctx->GLContext = nullptr;
  }
  if (ctx->GfxWindow) {
    XDestroyWindow(GfxDpy, ctx->GfxWindow);
    ctx->GfxWindow = 0;
  }
  if (ctx->FontStruct) {
    auto* font = static_cast<XFontStruct*>(ctx->FontStruct);
    auto it = std::find(loaded_fonts.begin(), loaded_fonts.end(), font);
    if (it != loaded_fonts.end()) {
      loaded_fonts.erase(it);
      XFreeFont(GfxDpy, font);
    }
    ctx->FontStruct = nullptr;
  }
  if (GfxDpy) XSync(GfxDpy, False);
  // Nothing is bound any more: the next switch must bind again.
  if (current_ctx == ctx) current_ctx = nullptr;
}

void terminate_graphics() {}

void context_init(talvor_context*, Display*, Window, GLXContext) {}

void check_error(const char* where) {
  // Without a current context there is nothing to ask.
  if (!glXGetCurrentContext()) return;
  GLenum e;
  while ((e = glGetError()) != GL_NO_ERROR)
    printf("OpenGL error near %s: %s\n", where,
           reinterpret_cast<const char*>(gluErrorString(e)));
}

void set_color(uint32_t c) {
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, color_floats(c).data());
  glColor4ub(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff, c >> 24);
}

void set_line_width(double width) { glLineWidth(static_cast<GLfloat>(width)); }

void set_depthcue(int flag) {
  if (flag)
    glEnable(GL_FOG);
  else
    glDisable(GL_FOG);
}

void set_pointer(int busy) {
  if (!GfxDpy || !current_ctx || !current_ctx->GfxWindow) return;
  Cursor& c = busy ? busy_cursor : arrow_cursor;
  if (!c) c = XCreateFontCursor(GfxDpy, busy ? XC_watch : XC_top_left_arrow);
  XDefineCursor(GfxDpy, current_ctx->GfxWindow, c);
  XFlush(GfxDpy);
}

void transparency_mode(talvor_context* ctx, int mode) { ctx->AlphaMode = mode == 1 ? 1 : 0; }

void set_mwm_border(Display* dpy, Window window, unsigned long decorations) {
  Atom hints_atom = XInternAtom(dpy, "_MOTIF_WM_HINTS", True);
  if (hints_atom == None) return;
  // Format 32 properties travel as longs in Xlib.
  long hints[5] = {2, 0, static_cast<long>(decorations), 0, 0};
  XChangeProperty(dpy, window, hints_atom, hints_atom, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(hints), 5);
}

void no_border(Display* dpy, Window window) { set_mwm_border(dpy, window, 0); }
