// The 3-D window and GL set-up: the X display of every 3-D window, the visual
// and colormap that the toolkit shares, one window with its GLX context per
// data-set context, the fixed lights, fog and font of that window, the
// current-window switch and the small state setters of the drawing code.
//
// Include <gtest/gtest.h> before this header in tests (Xlib's macros).
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <GL/gl.h>
#include <GL/glx.h>

#include <array>
#include <cstdint>

struct talvor_context;

// One X display for all 3-D windows.
extern Display* GfxDpy;
extern int GfxScr;
extern Visual* GfxVisual;
extern int GfxDepth;
extern Colormap GfxColormap;
extern int ScrWidth, ScrHeight;
extern int Perspec_available, HQR_available;
// Context whose window and GLX context are current (none at start).
extern talvor_context* current_ctx;
// Screen-door polygon stipples: a quarter, half and three quarters drawn.
extern uint32_t stipple[3][32];

void init_graphics();
void init_graphics2();
int find_best_visual(Display* dpy, int scr, int* depth, Visual** visual, Colormap* colormap);
int make_3d_window(talvor_context* ctx, const char* title, int xpos, int ypos, int width,
                   int height);
int use_opengl_window(talvor_context* ctx, Display* dpy, Window window, GLXContext glctx,
                      XFontStruct* font);
void set_current_window(talvor_context* ctx);
int set_3d_font(talvor_context* ctx, const char* name, int size);
void clear_color(uint32_t color);
// A packed color (red in the lowest byte, alpha in the highest) as the four
// floats GL takes: each byte u as u / 255.
inline std::array<GLfloat, 4> color_floats(uint32_t c) {
  return {static_cast<float>(c & 0xff) / 255.0f, static_cast<float>((c >> 8) & 0xff) / 255.0f,
          static_cast<float>((c >> 16) & 0xff) / 255.0f, static_cast<float>(c >> 24) / 255.0f};
}
void clear_3d_window();
void resize_3d_window(int width, int height);
void swap_3d_window();
void free_graphics(talvor_context* ctx);
void terminate_graphics();
void context_init(talvor_context* ctx, Display* dpy, Window window, GLXContext glctx);
void check_error(const char* where);
void set_color(uint32_t color);
void set_line_width(double width);
void set_depthcue(int flag);
void set_pointer(int busy);
void transparency_mode(talvor_context* ctx, int mode);
void set_mwm_border(Display* dpy, Window window, unsigned long decorations);
void no_border(Display* dpy, Window window);

namespace talvor::render {

// Loads the font `name` (empty: "10x20") into the context's current GL
// context: display lists for every byte 0..255 from `FontBase`, `FontHeight`
// and `FontDescent`. 0 with "Unable to load font: %s\n" on standard error.
int load_window_font(talvor_context* ctx, XFontStruct* given);

}  // namespace talvor::render
