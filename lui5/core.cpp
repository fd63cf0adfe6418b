// Toolkit start-up, color allocation for every visual class, windows with
// window-manager hints, the bevelled frames, and the fatal-error rule.
//
// Colors: on TrueColor a pixel is the or of three 256-entry tables (one
// server allocation per table entry at start-up, none afterwards); on
// PseudoColor it is a cell of a 5 x 9 x 5 cube allocated with closest-match
// search; any other class allocates each request on its own.
#include <X11/Xatom.h>
#include <X11/cursorfont.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lui5/internal.h"

// These globals hold the single display connection and what was derived from it. They stay null or
// zero until LUI_Initialize runs, and nearly every function below needs them set.
Display* LUI_Display = nullptr;
Window LUI_RootWindow = 0;
int LUI_Screen = 0;
int LUI_Width = 0, LUI_Height = 0;
Visual* LUI_Visual = nullptr;
int LUI_Depth = 0;
Colormap LUI_Colormap = 0;
XFontStruct* LUI_Font = nullptr;
int LUI_Font_yoff = 0, LUI_Font_height = 0, LUI_Font_width = 0;
int LUI_Border = 3;
int LUI_DefaultHue = -1, LUI_DefaultHue2 = 0, LUI_DefaultHue3 = 0;
char LUI_ProgramName[128] = "";
// The first call of LUI_Cursor fills slots 0 to 11. The others stay zero, which LUI_Cursor takes
// as no cursor.
Cursor LUI_CursorTable[32] = {};
int context_index = 0;

unsigned long LUI_Color_black, LUI_Color_white, LUI_Color_gray, LUI_Color_highgray,
    LUI_Color_darkgray, LUI_Color_red, LUI_Color_green, LUI_Color_blue, LUI_Color_md_grey;
// LUI_Gc is the scratch context whose foreground LUI_SetColor changes before each use. The others
// keep the color they were made with and are shared by all drawing code, so they must not be
// recolored.
GC LUI_Gc, LUI_GC_fore, LUI_GC_black, LUI_GC_white, LUI_GC_gray, LUI_GC_highgray, LUI_GC_darkgray,
    LUI_GC_red, LUI_GC_green, LUI_GC_blue, LUI_GC_top, LUI_GC_bottom, LUI_GC_md_grey;

namespace talvor::lui {

// How a color becomes a pixel: 0 ors three table entries, 2 looks in the color cube, 1 asks the
// server each time. LUI_Initialize picks the value from the visual class.
int pixelformat = 1;
// A graphics context can only be used on drawables of the depth it was made for. This window has
// the toolkit's visual and depth and serves as the model for all of them.
Window LUI_DummyWindow = 0;

namespace {

bool initialized = false;
unsigned long rtable[256], gtable[256], btable[256];
// 5 * 9 * 5 is 225 cells, which fits a 256-entry colormap with some cells to spare.
unsigned long ctable8[5][9][5];
std::vector<XColor> allcolors;  // read once, never refreshed
bool allcolors_read = false;
Window main_window = 0;
bool cursors_made = false;

int clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Builds a context on the dummy window, so that window must exist. A context made before the font
// is loaded gets the server's default font instead. Filled arcs are closed by a chord rather than
// as pie slices.
GC make_context(unsigned long pixel) {
  XGCValues v{};
  v.foreground = pixel;
  v.arc_mode = ArcChord;
  unsigned long mask = GCForeground | GCArcMode;
  if (LUI_Font) {
    v.font = LUI_Font->fid;
    mask |= GCFont;
  }
  return XCreateGC(LUI_Display, LUI_DummyWindow, mask, &v);
}

}  // namespace

// Null text and counts of zero or less measure as 0, so callers can pass optional labels. The
// count is in bytes, and the text needs no terminating zero.
int text_width(const char* s, int n) { return (s && n > 0) ? XTextWidth(LUI_Font, s, n) : 0; }
int text_width(const char* s) { return s ? text_width(s, static_cast<int>(strlen(s))) : 0; }

// y is the baseline of the text, not its top, as in XDrawString.
void draw_text(Window w, GC gc, int x, int y, const char* s, int n) {
  if (s && n > 0) XDrawString(LUI_Display, w, gc, x, y, s, n);
}
void draw_text(Window w, GC gc, int x, int y, const char* s) {
  if (s) draw_text(w, gc, x, y, s, static_cast<int>(strlen(s)));
}

// The result is never a null string for null input but an empty one, and it comes from malloc, so
// its owner releases it with free.
char* copy_text(const char* s) { return strdup(s ? s : ""); }

// Takes visual and depth from the parent. Sizes below 1 are raised to 1, because the server
// rejects a window without area.
Window child_window(Window parent, int x, int y, int width, int height, int border) {
  return XCreateSimpleWindow(LUI_Display, parent, x, y, width > 0 ? width : 1,
                             height > 0 ? height : 1, static_cast<unsigned>(border),
                             LUI_Color_black, LUI_Color_gray);
}

}  // namespace talvor::lui

using namespace talvor::lui;

// Does not return, so callers need no code after it. It works before the display is open, which
// LUI_Initialize relies on when the connection fails.
void LUI_FatalError(const char* message, const char* extra) {
  fprintf(stderr, "Fatal LUI Error: %s ", message ? message : "");
  if (extra)
    fprintf(stderr, "%s\n", extra);
  else
    fprintf(stderr, "\n");
  fflush(stderr);
  if (LUI_Display) XCloseDisplay(LUI_Display);
  exit(-1);
}

// Sets up everything in order of need: display, visual, color tables, dummy window, font, then the
// standard colors and contexts. Only the first call counts; a later one returns at once, even with
// another display.
void LUI_Initialize(const char* program_name, Display* display, Visual* visual, int depth,
                    Colormap colormap) {
  if (initialized) return;
  initialized = true;
  LUI_DefaultHue = LUI_DefaultHue2 = LUI_DefaultHue3 = 0xFFFFFF;

  if (display) {
    LUI_Display = display;
  } else {
    LUI_Display = XOpenDisplay(":0.0");
    if (!LUI_Display) LUI_FatalError("Can't open display", XDisplayName(":0.0"));
  }
  LUI_Screen = DefaultScreen(LUI_Display);
  LUI_RootWindow = RootWindow(LUI_Display, LUI_Screen);
  LUI_Width = DisplayWidth(LUI_Display, LUI_Screen);
  LUI_Height = DisplayHeight(LUI_Display, LUI_Screen);

  // A caller that passes a visual must also pass the depth and colormap that belong to it; they
  // are used unchecked.
  if (visual) {
    LUI_Visual = visual;
    LUI_Depth = depth;
    LUI_Colormap = colormap;
  } else {
    XVisualInfo vinfo;
    // A 24-bit TrueColor visual is preferred even when it is not the default. It then needs its
    // own colormap, since a window's colormap must have been made for the window's visual.
    if (XMatchVisualInfo(LUI_Display, LUI_Screen, 24, TrueColor, &vinfo)) {
      LUI_Visual = vinfo.visual;
      LUI_Depth = 24;
      LUI_Colormap = XCreateColormap(LUI_Display, LUI_RootWindow, LUI_Visual, AllocNone);
    } else {
      LUI_Visual = DefaultVisual(LUI_Display, LUI_Screen);
      LUI_Depth = DefaultDepth(LUI_Display, LUI_Screen);
      LUI_Colormap = DefaultColormap(LUI_Display, LUI_Screen);
    }
  }

  // The class decides how much is allocated up front: 768 requests for TrueColor or DirectColor,
  // 225 for PseudoColor, none for the rest.
  int vclass = LUI_Visual->c_class;
  if (vclass == TrueColor || vclass == DirectColor) {
    for (int i = 0; i < 256; i++) {
      XColor c{};
      c.flags = DoRed | DoGreen | DoBlue;
      // Multiplying by 257 stretches 0..255 exactly over the 16-bit range: 255 becomes 65535 and
      // 128 becomes 32896. Each table varies one component with the other two at zero, so its
      // pixels can be ored with those of the other tables.
      c.red = static_cast<unsigned short>(i * 257);
      XAllocColor(LUI_Display, LUI_Colormap, &c);
      rtable[i] = c.pixel;
      c.red = 0;
      c.green = static_cast<unsigned short>(i * 257);
      XAllocColor(LUI_Display, LUI_Colormap, &c);
      gtable[i] = c.pixel;
      c.green = 0;
      c.blue = static_cast<unsigned short>(i * 257);
      XAllocColor(LUI_Display, LUI_Colormap, &c);
      btable[i] = c.pixel;
    }
    pixelformat = 0;
  } else if (vclass == PseudoColor) {
    for (int r = 0; r <= 4; r++)
      for (int g = 0; g <= 8; g++)
        for (int b = 0; b <= 4; b++) {
          XColor c{};
          c.flags = DoRed | DoGreen | DoBlue;
          // Spreads the five levels evenly from 0 to full: 0, 16383, 32767, 49151 and 65535. Green
          // gets nine levels in the same way.
          c.red = static_cast<unsigned short>(r * 65535 / 4);
          c.green = static_cast<unsigned short>(g * 65535 / 8);
          c.blue = static_cast<unsigned short>(b * 65535 / 4);
          // Other programs may already hold cells of a shared colormap. This call falls back to
          // the closest color, so the cube gets a pixel in each place even when the map is full.
          LUI_XAllocColor(LUI_Display, LUI_Colormap, LUI_Visual->map_entries, &c);
          ctable8[r][g][b] = c.pixel;
        }
    pixelformat = 2;
  } else {
    pixelformat = 1;
  }

  // Border pixel and colormap must be given here. If the visual differs from the root's, the
  // inherited defaults would not match and the server would refuse the window.
  XSetWindowAttributes attr{};
  attr.background_pixel = 255;
  attr.border_pixel = 0;
  attr.colormap = LUI_Colormap;
  LUI_DummyWindow = XCreateWindow(LUI_Display, LUI_RootWindow, 0, 0, 10, 10, 1, LUI_Depth,
                               InputOutput, LUI_Visual,
                               CWBackPixel | CWBorderPixel | CWColormap, &attr);
  XSync(LUI_Display, False);

  // The font must be loaded before LUI_CreateColors, because make_context puts it into each
  // context.
  LUI_Font = XLoadQueryFont(LUI_Display, "8x13");
  if (!LUI_Font) LUI_Font = XLoadQueryFont(LUI_Display, "fixed");
  if (!LUI_Font) LUI_FatalError("Can't open font", "8x13");
  // The metrics come from the largest bounds of any character, so a line of this height holds
  // every glyph of the font.
  LUI_Font_yoff = LUI_Font->max_bounds.ascent;
  LUI_Font_height = LUI_Font->max_bounds.ascent + LUI_Font->max_bounds.descent;
  LUI_Font_width = LUI_Font->max_bounds.width;

  LUI_CreateColors();

  snprintf(LUI_ProgramName, sizeof LUI_ProgramName, "%s", program_name ? program_name : "");

  make_button_pixmaps();
}

// Creates the standard pixels and their contexts. On displays with few colors, different shades
// can end up as the same pixel, so the results are compared with white and replaced where they
// would vanish.
void LUI_CreateColors() {
  // Both names refer to one context, so LUI_SetColor affects drawing through either.
  LUI_Gc = LUI_GC_fore = make_context(0);

  LUI_Color_black = LUI_AllocateColor(0, 0, 0);
  LUI_GC_black = make_context(LUI_Color_black);
  LUI_Color_white = LUI_AllocateColor(1, 1, 1);
  LUI_GC_white = make_context(LUI_Color_white);
  LUI_Color_gray = LUI_AllocateColor(0.6f, 0.6f, 0.6f);
  LUI_GC_gray = make_context(LUI_Color_gray);
  LUI_Color_highgray = LUI_AllocateColor(0.75f, 0.75f, 0.75f);
  LUI_GC_highgray = make_context(LUI_Color_highgray);
  LUI_Color_darkgray = LUI_AllocateColor(0.3f, 0.3f, 0.3f);
  // A dark line that came out white would be invisible on a white ground; black keeps it readable.
  // The same holds for red below.
  if (LUI_Color_darkgray == LUI_Color_white) LUI_Color_darkgray = LUI_Color_black;
  LUI_GC_darkgray = make_context(LUI_Color_darkgray);
  LUI_Color_red = LUI_AllocateColor(1, 0, 0);
  if (LUI_Color_red == LUI_Color_white) LUI_Color_red = LUI_Color_black;
  LUI_GC_red = make_context(LUI_Color_red);
  LUI_Color_green = LUI_AllocateColor(0, 1, 0);
  LUI_GC_green = make_context(LUI_Color_green);
  LUI_Color_blue = LUI_AllocateColor(0, 0.5f, 1);
  LUI_GC_blue = make_context(LUI_Color_blue);

  unsigned long top = LUI_AllocateColor(0.8f, 0.8f, 0.8f);
  // With no light gray to be had, the lit edge is a pattern instead. The bytes 1 and 2 set the
  // first pixel of one row and the second of the next, a 2 x 2 checkerboard of black and white.
  if (top == LUI_Color_white) {
    static char bits[2] = {1, 2};
    Pixmap stipple = XCreateBitmapFromData(LUI_Display, LUI_DummyWindow, bits, 2, 2);
    XGCValues v{};
    v.foreground = LUI_Color_black;
    v.background = LUI_Color_white;
    v.fill_style = FillOpaqueStippled;
    v.stipple = stipple;
    v.arc_mode = ArcChord;
    v.font = LUI_Font->fid;
    LUI_GC_top = XCreateGC(LUI_Display, LUI_DummyWindow,
                           GCForeground | GCBackground | GCFillStyle | GCStipple | GCArcMode |
                               GCFont,
                           &v);
  } else {
    LUI_GC_top = make_context(top);
  }
  unsigned long bottom = LUI_AllocateColor(0.35f, 0.35f, 0.35f);
  // Here the lower edge may share the black context, so a change to one would also change the
  // other.
  LUI_GC_bottom = (bottom == LUI_Color_white) ? LUI_GC_black : make_context(bottom);

  LUI_Color_md_grey = LUI_AllocateColor(0.5f, 0.5f, 0.5f);
  LUI_GC_md_grey = LUI_MakeGC(LUI_Color_md_grey);
}

// Turns components of 0..255 into a pixel by the method chosen at start-up. Modes 0 and 2 only
// read tables and cost no server traffic, so they suit per-pixel loops; mode 1 makes a request
// each time.
unsigned long LUI_AllocateColorInt(int r, int g, int b) {
  // Components outside 0..255 would index past the tables.
  r = clamp255(r);
  g = clamp255(g);
  b = clamp255(b);
  switch (pixelformat) {
    case 0:
      return rtable[r] | gtable[g] | btable[b];
    case 2:
      // The divisors map 0..255 onto the cube's indexes: 255 gives 4, 8 and 4, the last cells, and
      // 128 gives 2, 4 and 2. Changing the cube's size means changing them too.
      return ctable8[r / 52][g / 31][b / 52];
    default: {
      XColor c{};
      c.flags = DoRed | DoGreen | DoBlue;
      c.red = static_cast<unsigned short>(r * 256);
      c.green = static_cast<unsigned short>(g * 256);
      c.blue = static_cast<unsigned short>(b * 256);
      LUI_XAllocColor(LUI_Display, LUI_Colormap, LUI_Visual ? LUI_Visual->map_entries : 0, &c);
      return c.pixel;
    }
  }
}

// Takes components from 0 to 1 and cuts off the fraction: 0.5 becomes 127 and 1 becomes 255.
// Values outside that range are clamped in LUI_AllocateColorInt.
unsigned long LUI_AllocateColor(float red, float green, float blue) {
  return LUI_AllocateColorInt(static_cast<int>(red * 255.0f), static_cast<int>(green * 255.0f),
                              static_cast<int>(blue * 255.0f));
}

unsigned long LUI_MakeColor(int r, int g, int b) {
  return LUI_AllocateColor(static_cast<float>(r / 255.0), static_cast<float>(g / 255.0),
                           static_cast<float>(b / 255.0));
}

// Asks for the exact color first and otherwise for the nearest one in the colormap. It reports
// success in every case, so callers always get a pixel, though perhaps of another color. After a
// fallback the red, green and blue of the caller's struct hold the color found, not the one asked
// for.
int LUI_XAllocColor(Display* display, Colormap colormap, int cmap_size, XColor* color) {
  if (XAllocColor(display, colormap, color)) return 1;
  if (!allcolors_read) {
    allcolors_read = true;
    if (cmap_size > 0) {
      allcolors.resize(static_cast<size_t>(cmap_size));
      for (int i = 0; i < cmap_size; i++) {
        // Asks for cells 0 to cmap_size - 1, using the cell number as the pixel value.
        allcolors[i].pixel = static_cast<unsigned long>(i);
        allcolors[i].flags = DoRed | DoGreen | DoBlue;
      }
      XQueryColors(display, colormap, allcolors.data(), cmap_size);
    }
  }
  // Without a colormap size there is nothing to search, and pixel 0 has to do.
  if (allcolors.empty()) {
    color->pixel = 0;
    return 1;
  }
  int best = -1;
  double best_d = 0;
  // Runs from the highest cell down and replaces the best only on a smaller distance, so among
  // equal matches the highest cell wins.
  for (int i = static_cast<int>(allcolors.size()) - 1; i >= 0; i--) {
    // The sums are kept in double because three squared 16-bit differences can reach about 1.3e10,
    // beyond a 32-bit integer.
    double dr = double(allcolors[i].red) - color->red;
    double dg = double(allcolors[i].green) - color->green;
    double db = double(allcolors[i].blue) - color->blue;
    double d = dr * dr + dg * dg + db * db;
    if (best < 0 || d < best_d) {
      best = i;
      best_d = d;
    }
  }
  color->red = allcolors[best].red;
  color->green = allcolors[best].green;
  color->blue = allcolors[best].blue;
  // The second request takes a share in the matching cell, so its owner cannot free it away. If
  // that fails too, for example on another program's private cell, the pixel is used without a
  // claim to it.
  if (!XAllocColor(display, colormap, color)) color->pixel = static_cast<unsigned long>(best);
  return 1;
}

// In the other two modes pixels come from tables that everyone shares, and freeing one would take
// it from all later users. Only pixels allocated per request are given back.
void LUI_FreeColor(unsigned long pixel) {
  if (pixelformat == 1) XFreeColors(LUI_Display, LUI_Colormap, &pixel, 1, 0);
}

GC LUI_MakeGC(unsigned long pixel) { return make_context(pixel); }

// The color stays in LUI_Gc until the next call, so set it right before drawing; other drawing
// functions change it as well.
void LUI_SetColor(unsigned long pixel) { XSetForeground(LUI_Display, LUI_Gc, pixel); }

// Marks position and size as chosen by the user, which asks the window manager to honor them
// rather than place the window itself. The title also serves as the icon name.
void set_wm_hints(Window window, const char* title, int x, int y, int width, int height) {
  XSizeHints hints{};
  hints.flags = USPosition | USSize;
  hints.x = x;
  hints.y = y;
  hints.width = width;
  hints.height = height;
  XSetNormalHints(LUI_Display, window, &hints);
  XSetStandardProperties(LUI_Display, window, title, title, None, nullptr, 0, &hints);
}

// A width or height of 0 stands for the full screen. The window is not mapped here; that is up to
// the caller.
Window LUI_CreateWindowAt(Window parent, int x, int y, int width, int height) {
  if (width == 0) width = LUI_Width;
  if (height == 0) height = LUI_Height;
  // Pulls the window up when its lower edge would leave the screen: on a screen 1000 high, y 900
  // with height 300 becomes 700.
  if (y + height > LUI_Height) y = LUI_Height - height;
  XSetWindowAttributes attr{};
  attr.background_pixel = LUI_Color_gray;
  attr.border_pixel = LUI_Color_black;
  attr.background_pixmap = None;
  attr.colormap = LUI_Colormap;
  Window w = XCreateWindow(LUI_Display, parent, x, y, width > 0 ? width : 1,
                           height > 0 ? height : 1, 0, LUI_Depth, InputOutput, LUI_Visual,
                           CWBackPixel | CWBorderPixel | CWColormap, &attr);
  XSync(LUI_Display, False);
  // Window managers deal only with children of the root, so inner windows get no hints.
  if (parent == RootWindow(LUI_Display, DefaultScreen(LUI_Display)))
    set_wm_hints(w, LUI_ProgramName, x, y, width, height);
  LUI_Cursor(w, 0);
  return w;
}

// Like LUI_CreateWindowAt, but at the parent's origin and so without the check of the lower edge.
Window LUI_CreateWindow(Window parent, int width, int height) {
  if (width == 0) width = LUI_Width;
  if (height == 0) height = LUI_Height;
  XSetWindowAttributes attr{};
  attr.background_pixel = LUI_Color_gray;
  attr.border_pixel = LUI_Color_black;
  attr.colormap = LUI_Colormap;
  Window w = XCreateWindow(LUI_Display, parent, 0, 0, width > 0 ? width : 1,
                           height > 0 ? height : 1, 0, LUI_Depth, InputOutput, LUI_Visual,
                           CWBackPixel | CWBorderPixel | CWColormap, &attr);
  XSync(LUI_Display, False);
  if (parent == RootWindow(LUI_Display, DefaultScreen(LUI_Display)))
    set_wm_hints(w, LUI_ProgramName, 0, 0, width, height);
  LUI_Cursor(w, 0);
  return w;
}

// The order matters. XDestroyWindow also removes all subwindows, so widgets inside must be taken
// down while their windows still exist, and the event handler goes before the window id becomes
// invalid.
void LUI_DestroyWindow(Window window) {
  LUI_DestroyWidgetsInWindow(window);
  LUI_EventRemove(window);
  XDestroyWindow(LUI_Display, window);
}

void LUI_MoveResizeWindow(Window window, int x, int y, int width, int height) {
  if (y + height > LUI_Height) y = LUI_Height - height;
  // The hints are renewed before the move so that the window manager does not work from the old
  // geometry.
  set_wm_hints(window, LUI_ProgramName, x, y, width, height);
  XMoveResizeWindow(LUI_Display, window, x, y, width > 0 ? width : 1, height > 0 ? height : 1);
}

void LUI_ResizeWindow(Window window, int width, int height) {
  XResizeWindow(LUI_Display, window, width > 0 ? width : 1, height > 0 ? height : 1);
}

void LUI_SetMainWindow(Window window) { main_window = window; }

// Makes the cursors on first use, since that needs an open display. An index outside the table, or
// one whose slot is empty, leaves the window's cursor as it is.
void LUI_Cursor(Window window, int index) {
  if (!cursors_made) {
    cursors_made = true;
    static const unsigned int shapes[12] = {
        XC_top_left_arrow, XC_draft_small,      XC_exchange,      XC_exchange,
        XC_circle,         XC_question_arrow,   XC_sb_down_arrow, XC_sb_up_arrow,
        XC_sb_v_double_arrow, XC_watch,         XC_pencil,        XC_draft_large};
    for (int i = 0; i < 12; i++) LUI_CursorTable[i] = XCreateFontCursor(LUI_Display, shapes[i]);
  }
  if (index < 0 || index >= 32 || !LUI_CursorTable[index]) return;
  XDefineCursor(LUI_Display, window, LUI_CursorTable[index]);
}

namespace {

// Complex lets the server fill any outline correctly, including the crossed shapes that result
// when a border is thicker than half its box.
void fill_poly(Window w, GC gc, XPoint* p, int n) {
  XFillPolygon(LUI_Display, w, gc, p, n, Complex, CoordModeOrigin);
}

// Draws four trapezoids that meet on the diagonals of the corners. For a box of 100 by 50 at the
// origin with border 3, the top one runs from (0,0) and (100,0) to (97,3) and (3,3). tl paints the
// top and left sides, br the right and bottom.
void border_trapezoids(Window w, int x, int y, int wd, int h, int b, GC tl, GC br) {
  auto P = [](int px, int py) { return XPoint{static_cast<short>(px), static_cast<short>(py)}; };
  XPoint top[4] = {P(x, y), P(x + wd, y), P(x + wd - b, y + b), P(x + b, y + b)};
  XPoint right[4] = {P(x + wd, y), P(x + wd, y + h), P(x + wd - b, y + h - b),
                     P(x + wd - b, y + b)};
  XPoint bottom[4] = {P(x + wd, y + h), P(x, y + h), P(x + b, y + h - b),
                      P(x + wd - b, y + h - b)};
  XPoint left[4] = {P(x, y), P(x, y + h), P(x + b, y + h - b), P(x + b, y + b)};
  fill_poly(w, tl, top, 4);
  fill_poly(w, br, right, 4);
  fill_poly(w, br, bottom, 4);
  fill_poly(w, tl, left, 4);
}

}  // namespace

// A nonzero invert puts the light context on top and left, so the box looks raised; zero swaps the
// two and it looks sunken.
void LUI_DrawBorderAt(Window window, int x, int y, int width, int height, int border,
                      int invert) {
  if (invert)
    border_trapezoids(window, x, y, width, height, border, LUI_GC_top, LUI_GC_bottom);
  else
    border_trapezoids(window, x, y, width, height, border, LUI_GC_bottom, LUI_GC_top);
}

void LUI_FrameWindow(Window window, int width, int height, int border) {
  LUI_DrawBorderAt(window, 0, 0, width, height, border, 1);
}

void LUI_FrameWindow2(Window window, int width, int height, int border) {
  LUI_DrawBorderAt(window, 0, 0, width, height, border, 0);
}

// Draws a bevel of thickness t inside the given box, raised or sunken. The light sides are plain
// rectangles that fill the corners completely, so the dark polygons must come second: their
// slanted ends cut the top right and bottom left corners along the diagonal.
void LUI_DrawFrame(Window window, int x, int y, int w, int h, int t, int raised) {
  if (t < 1) return;
  GC light = raised ? LUI_GC_top : LUI_GC_bottom;
  GC dark = raised ? LUI_GC_bottom : LUI_GC_top;
  if (w > 0) XFillRectangle(LUI_Display, window, light, x, y, w, t);
  if (h > 0) XFillRectangle(LUI_Display, window, light, x, y, t, h);
  auto P = [](int px, int py) { return XPoint{static_cast<short>(px), static_cast<short>(py)}; };
  XPoint bottom[4] = {P(x + t, y + h - t), P(x + w, y + h - t), P(x + w, y + h), P(x, y + h)};
  XPoint right[4] = {P(x + w - t, y + t), P(x + w, y), P(x + w, y + h), P(x + w - t, y + h)};
  fill_poly(window, dark, bottom, 4);
  fill_poly(window, dark, right, 4);
}

// Passes one context for all four sides, so no bevel shows. LUI_Gc keeps this color afterwards.
void LUI_DrawFlatBorderAt(Window window, int x, int y, int width, int height, int border,
                          unsigned long pixel) {
  LUI_SetColor(pixel);
  border_trapezoids(window, x, y, width, height, border, LUI_Gc, LUI_Gc);
}

// Fills an L-shaped band of width d along the right and bottom edges, outside the box. It starts d
// to the right of the left edge, and its upper end slants from (x + w, y) to (x + w + d, y + d).
void LUI_DrawDropShadow(Window window, int x, int y, int w, int h, int d, unsigned long pixel) {
  LUI_SetColor(pixel);
  auto P = [](int px, int py) { return XPoint{static_cast<short>(px), static_cast<short>(py)}; };
  XPoint p[6] = {P(x + d, y + h),     P(x + w, y + h),     P(x + w, y),
                 P(x + w + d, y + d), P(x + w + d, y + h + d), P(x + d, y + h + d)};
  fill_poly(window, LUI_Gc, p, 6);
}

// Splits a color with red in bits 16 to 23 and scales each part: 0x804020 with shade 0.5 gives 64,
// 32 and 16. A shade above 1 can pass 255, which LUI_AllocateColorInt clamps.
void LUI_RgbShade(int packed, float shade, int* r, int* g, int* b) {
  *r = static_cast<int>(((packed >> 16) & 0xff) * shade);
  *g = static_cast<int>(((packed >> 8) & 0xff) * shade);
  *b = static_cast<int>((packed & 0xff) * shade);
}

// Builds a list of one label in a buffer of 128 bytes, so longer text is cut to 127 characters.
// The list and the string are separate malloc blocks, and each needs its own free.
char** LUI_MakeLabel(const char* text) {
  char** list = static_cast<char**>(malloc(sizeof(char*)));
  if (!list) LUI_FatalError("LUI_MakeLabel: can't malloc.\n", nullptr);
  list[0] = static_cast<char*>(malloc(128));
  if (!list[0]) LUI_FatalError("LUI_MakeLabel: can't malloc.\n", nullptr);
  snprintf(list[0], 128, "%s", text ? text : "");
  return list;
}

// This setter keeps the border at 1 or more, while LUI_FrameWidth allows 0. Both write the same
// variable, so the later call wins.
void LUI_BorderWidth(int width) { LUI_Border = width > 0 ? width : 1; }
void LUI_FrameWidth(int width) { LUI_Border = width > 0 ? width : 0; }
void LUI_ContextIndex(int index) { context_index = index; }
