// The 3-D window, its GL state and the view set-up, under a private Xvfb.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/context.h"
#include "render/gl_window.h"
#include "render/matrices.h"
#include "render/primitives.h"
#include "gl_read_back.h"
#include "xvfb.h"

#include <GL/glu.h>
#include <X11/Xatom.h>

namespace {

// Drives the GL window layer against a private X server and checks the outcome through Xlib, GLX
// and GL queries. The GlWindow fixture keeps one server for the suite, while the tests that need a
// window build zero-filled contexts, make or adopt windows with them, and hand these back with
// free_graphics before the record itself is freed. GfxDpy, current_ctx and the bound GLX context
// are shared by the whole process, so the order of making, switching and releasing windows
// matters. The tests outside the fixture look at process exits or at a screen of another depth, so
// they bring their own display settings.
struct ctx_deleter {
  // The record comes from calloc, so free is its match. The window, GLX context and font it refers
  // to are not released here, which is why the tests call free_graphics first.
  void operator()(talvor_context* c) const { free(c); }
};
using ctx_ptr = std::unique_ptr<talvor_context, ctx_deleter>;

// A zero-filled record with the window defaults the GL layer reads.
ctx_ptr blank_context() {
  // Zeroed handles and an empty font name let a test see what make_3d_window filled in.
  auto* c = static_cast<talvor_context*>(calloc(1, sizeof(talvor_context)));
  c->FontHeight = 20;
  c->Zoom = 1.0f;
  // Indices 0, 5, 10 and 15 are the diagonal of a 4 by 4 matrix, so CTM starts as the identity.
  for (int i = 0; i < 4; i++) c->CTM[i * 5] = 1.0f;
  return ctx_ptr(c);
}

class GlWindow : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(render_test::open_graphics(server_));
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  static talvor::test::Xvfb* server_;
};
talvor::test::Xvfb* GlWindow::server_ = nullptr;

// Returns the third field of the window's hint property, or -1 when the atom is unknown or no data
// came back. The value counts only if *present is true, which needs exactly five 32-bit items of
// the property's own type with a first field of 2.
long motif_decorations(Window w, bool* present) {
  // True asks only for an existing atom, so looking does not create the name and change what a
  // later lookup finds.
  Atom a = XInternAtom(GfxDpy, "_MOTIF_WM_HINTS", True);
  *present = false;
  if (a == None) return -1;
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  // The length 5 is in 32-bit units. AnyPropertyType lets data of a wrong type come back too, so
  // that the type comparison below can reject it.
  if (XGetWindowProperty(GfxDpy, w, a, 0, 5, False, AnyPropertyType, &type, &format, &n, &after,
                         &data) != Success ||
      !data)
    return -1;
  // Xlib hands format 32 data over as an array of C long, even where long has 64 bits, so the
  // fields must be read as long.
  long* v = reinterpret_cast<long*>(data);
  *present = n == 5 && type == a && format == 32 && v[0] == 2;
  long dec = v[2];
  XFree(data);
  return dec;
}

}  // namespace

TEST_F(GlWindow, DisplayAndVisualChoice) {
  ASSERT_NE(GfxDpy, nullptr);
  EXPECT_EQ(ScrWidth, 1280);
  EXPECT_EQ(ScrHeight, 1024);
  EXPECT_EQ(Perspec_available, 1);
  EXPECT_EQ(HQR_available, 1);
  EXPECT_EQ(GfxDepth, 24);
  EXPECT_EQ(GfxVisual->c_class, TrueColor);
  // Stipples: even rows take the first word.
  EXPECT_EQ(stipple[0][0], 0x88888888u);
  EXPECT_EQ(stipple[0][1], 0x22222222u);
  // Rows 30 and 31 are the last of the 32 rows in a GL polygon stipple, so these two checks reach
  // the end of the tables.
  EXPECT_EQ(stipple[1][30], 0xaaaaaaaau);
  EXPECT_EQ(stipple[2][31], 0xddddddddu);
}

TEST_F(GlWindow, WindowLightsFogAndFont) {
  auto ctx = blank_context();
  ASSERT_EQ(make_3d_window(ctx.get(), "talvor test", 10, 20, 300, 200), 1);
  EXPECT_NE(ctx->GfxWindow, 0u);
  EXPECT_NE(ctx->GLContext, nullptr);
  EXPECT_EQ(ctx->WinWidth, 300);
  EXPECT_EQ(ctx->WinHeight, 200);
  // The blank context named no font, so this is the name the layer falls back on.
  EXPECT_STREQ(ctx->FontName, "10x20");
  auto* font = static_cast<XFontStruct*>(ctx->FontStruct);
  ASSERT_NE(font, nullptr);
  // The 20 set by blank_context is replaced by the height of the font really loaded.
  EXPECT_EQ(ctx->FontHeight, font->ascent + font->descent);
  EXPECT_EQ(ctx->FontDescent, font->descent);
  // Every byte has its own list.
  EXPECT_TRUE(glIsList(ctx->FontBase));
  EXPECT_TRUE(glIsList(ctx->FontBase + 255));

  char* name = nullptr;
  ASSERT_TRUE(XFetchName(GfxDpy, ctx->GfxWindow, &name));
  EXPECT_STREQ(name, "talvor test");
  XFree(name);
  XSizeHints hints;
  long supplied;
  // The two user-specified flags tell a window manager to honour the requested position and size
  // instead of placing the window itself.
  ASSERT_TRUE(XGetWMNormalHints(GfxDpy, ctx->GfxWindow, &hints, &supplied));
  EXPECT_TRUE(hints.flags & USPosition);
  EXPECT_TRUE(hints.flags & USSize);
  XWindowAttributes wa;
  XGetWindowAttributes(GfxDpy, ctx->GfxWindow, &wa);
  EXPECT_EQ(wa.visual, GfxVisual) << "toolkit windows take the GLX visual";
  EXPECT_EQ(wa.colormap, GfxColormap);
  // your_event_mask holds what this client selected. Comparing for equality makes an extra event
  // fail the test as much as a missing one.
  EXPECT_EQ(wa.your_event_mask, KeyPressMask | ButtonPressMask | ButtonReleaseMask |
                                    ButtonMotionMask | ExposureMask | VisibilityChangeMask |
                                    StructureNotifyMask);

  // Both lights are configured and enabled while GL_LIGHTING stays off, so they have no effect
  // until lit drawing turns it on.
  EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
  EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
  EXPECT_TRUE(glIsEnabled(GL_NORMALIZE));
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  EXPECT_FALSE(glIsEnabled(GL_FOG));
  GLfloat v[4];
  glGetLightfv(GL_LIGHT1, GL_DIFFUSE, v);
  EXPECT_FLOAT_EQ(v[0], 0.6f);
  glGetLightfv(GL_LIGHT0, GL_AMBIENT, v);
  EXPECT_FLOAT_EQ(v[2], 0.15f);
  GLint mode;
  glGetIntegerv(GL_FOG_MODE, &mode);
  EXPECT_EQ(mode, GL_LINEAR);
  glGetFloatv(GL_FOG_COLOR, v);
  EXPECT_FLOAT_EQ(v[0], 0.2f);
  set_depthcue(1);
  EXPECT_TRUE(glIsEnabled(GL_FOG));
  set_depthcue(0);
  EXPECT_FALSE(glIsEnabled(GL_FOG));
  // GL keeps an error until it is asked for. An empty report here shows that the set-up above
  // raised none, and that the message captured next comes from the bad glEnable alone.
  testing::internal::CaptureStdout();
  check_error("test");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  glEnable(0x7fff);  // not an enable cap
  testing::internal::CaptureStdout();
  check_error("test");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "OpenGL error near test: invalid enumerant\n");

  // Only the graphics are released: the record stays valid and its handles are cleared, which the
  // next two checks rely on.
  free_graphics(ctx.get());
  EXPECT_EQ(ctx->GfxWindow, 0u);
  EXPECT_EQ(ctx->GLContext, nullptr);
}

TEST_F(GlWindow, UnknownFontFailsButKeepsWindow) {
  auto ctx = blank_context();
  // Naming the font before the window is made keeps the default from being chosen.
  set_3d_font(ctx.get(), "no-such-font-anywhere", 12);
  testing::internal::CaptureStderr();
  EXPECT_EQ(make_3d_window(ctx.get(), "f", 0, 0, 64, 64), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Unable to load font: no-such-font-anywhere\n");
  // A failed font costs the return value only. The window and the context are still in the record,
  // so the caller has to release them even after a 0.
  EXPECT_NE(ctx->GfxWindow, 0u);
  EXPECT_NE(ctx->GLContext, nullptr);
  free_graphics(ctx.get());
  // A name longer than the field is cut, not overrun.
  std::string longname(300, 'x');
  set_3d_font(ctx.get(), longname.c_str(), 0);
  // A length of exactly the field size less one shows that the field was filled and that a
  // terminator closes it.
  EXPECT_EQ(strlen(ctx->FontName), sizeof ctx->FontName - 1);
  // Initialisation hands the field back in as the name: it may overlap.
  set_3d_font(ctx.get(), "-misc-fixed-medium", 0);
  set_3d_font(ctx.get(), ctx->FontName, 20);
  EXPECT_STREQ(ctx->FontName, "-misc-fixed-medium");
  // The source starts one byte inside the destination, so the copy has to cope with overlap. The
  // name from its second character must survive, without the leading dash.
  set_3d_font(ctx.get(), ctx->FontName + 1, 20);
  EXPECT_STREQ(ctx->FontName, "misc-fixed-medium");
}

TEST_F(GlWindow, FullScreenWindowGetsNoDecorations) {
  // False creates the atom if needed; motif_decorations would otherwise find none and return -1.
  XInternAtom(GfxDpy, "_MOTIF_WM_HINTS", False);  // as a window manager would
  auto full = blank_context();
  ASSERT_EQ(make_3d_window(full.get(), "full", 0, 0, ScrWidth, ScrHeight), 1);
  bool present;
  EXPECT_EQ(motif_decorations(full->GfxWindow, &present), 0);
  EXPECT_TRUE(present);
  auto small = blank_context();
  // One pixel less than the screen's width is enough to make this an ordinary window that keeps
  // its decorations.
  ASSERT_EQ(make_3d_window(small.get(), "small", 0, 0, ScrWidth - 1, ScrHeight), 1);
  motif_decorations(small->GfxWindow, &present);
  EXPECT_FALSE(present);
  // Called directly, the function writes the property whatever the window's size, and the value 6
  // must come back in the third field.
  set_mwm_border(GfxDpy, small->GfxWindow, 6);
  EXPECT_EQ(motif_decorations(small->GfxWindow, &present), 6);
  EXPECT_TRUE(present);
  free_graphics(full.get());
  free_graphics(small.get());
}

TEST_F(GlWindow, CurrentWindowSwitch) {
  auto a = blank_context(), b = blank_context();
  ASSERT_EQ(make_3d_window(a.get(), "a", 0, 0, 50, 50), 1);
  // From here b's context is the one bound, while current_ctx still names neither window.
  ASSERT_EQ(make_3d_window(b.get(), "b", 0, 0, 60, 60), 1);
  // Making a window leaves current_ctx alone, so the switch still binds.
  set_current_window(a.get());
  EXPECT_EQ(current_ctx, a.get());
  EXPECT_EQ(glXGetCurrentContext(), static_cast<GLXContext>(a->GLContext));
  // Already current: no GLX call (unbinding behind its back is not undone).
  glXMakeCurrent(GfxDpy, None, nullptr);
  set_current_window(a.get());
  EXPECT_EQ(glXGetCurrentContext(), nullptr);
  // b differs from current_ctx, so this call does reach GLX and ends the unbound state made above.
  set_current_window(b.get());
  EXPECT_EQ(glXGetCurrentContext(), static_cast<GLXContext>(b->GLContext));
  // A window made while b is current binds its own context; switching back
  // to b must bind b again, not draw into the new window.
  auto c = blank_context();
  ASSERT_EQ(make_3d_window(c.get(), "c", 0, 0, 40, 40), 1);
  EXPECT_EQ(glXGetCurrentContext(), static_cast<GLXContext>(c->GLContext));
  set_current_window(b.get());
  EXPECT_EQ(glXGetCurrentContext(), static_cast<GLXContext>(b->GLContext));
  free_graphics(c.get());
  // No window: only recorded.
  auto none = blank_context();
  // The record changes while GLX keeps b bound, so the two disagree until the next switch.
  set_current_window(none.get());
  EXPECT_EQ(current_ctx, none.get());
  EXPECT_EQ(glXGetCurrentContext(), static_cast<GLXContext>(b->GLContext));
  // resize_3d_window takes no context and works on the current one, so b has to be current again
  // first.
  set_current_window(b.get());
  resize_3d_window(40, 30);
  EXPECT_EQ(b->WinWidth, 40);
  EXPECT_EQ(b->WinHeight, 30);
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  EXPECT_EQ(vp[2], 40);
  EXPECT_EQ(vp[3], 30);
  set_pointer(1);
  set_pointer(0);
  transparency_mode(b.get(), 1);
  EXPECT_EQ(b->AlphaMode, 1);
  // With the flag at 1 from the call before, mode 2 must bring it back to 0.
  transparency_mode(b.get(), 2);
  EXPECT_EQ(b->AlphaMode, 0);
  free_graphics(a.get());
  free_graphics(b.get());
  // Releasing the current context clears the global, so no later switch compares against a freed
  // record.
  EXPECT_EQ(current_ctx, nullptr);
}

TEST_F(GlWindow, AdoptedWindowGetsFontAndSize) {
  // GLX_RGBA and GLX_DOUBLEBUFFER stand alone in this list, GLX_DEPTH_SIZE takes the value after
  // it, and None ends the list.
  int attrs[] = {GLX_RGBA, GLX_DEPTH_SIZE, 1, GLX_DOUBLEBUFFER, None};
  XVisualInfo* vis = glXChooseVisual(GfxDpy, GfxScr, attrs);
  ASSERT_NE(vis, nullptr);
  GLXContext glx = glXCreateContext(GfxDpy, vis, nullptr, True);
  XSetWindowAttributes attr{};
  // A window whose visual may differ from its parent's needs a colormap made for that visual, or
  // XCreateWindow can fail with BadMatch.
  attr.colormap = XCreateColormap(GfxDpy, RootWindow(GfxDpy, GfxScr), vis->visual, AllocNone);
  Window w = XCreateWindow(GfxDpy, RootWindow(GfxDpy, GfxScr), 0, 0, 123, 45, 0, vis->depth,
                           InputOutput, vis->visual, CWColormap, &attr);
  XFree(vis);
  auto ctx = blank_context();
  // With no font passed in, the layer loads its default, and it reads the size from the window
  // itself.
  EXPECT_EQ(use_opengl_window(ctx.get(), GfxDpy, w, glx, nullptr), 1);
  EXPECT_EQ(glXGetCurrentContext(), glx);
  EXPECT_STREQ(ctx->FontName, "10x20");
  EXPECT_EQ(ctx->WinWidth, 123);
  EXPECT_EQ(ctx->WinHeight, 45);
  EXPECT_TRUE(glIsList(ctx->FontBase + 255));
  free_graphics(ctx.get());

  // A font handed in stays the caller's: releasing the window leaves it.
  XFontStruct* own = XLoadQueryFont(GfxDpy, "fixed");
  ASSERT_NE(own, nullptr);
  GLXContext glx2 = glXCreateContext(GfxDpy, glXChooseVisual(GfxDpy, GfxScr, attrs), nullptr, True);
  Window w2 = XCreateWindow(GfxDpy, RootWindow(GfxDpy, GfxScr), 0, 0, 20, 20, 0, CopyFromParent,
                            InputOutput, CopyFromParent, 0, nullptr);
  auto ctx2 = blank_context();
  EXPECT_EQ(use_opengl_window(ctx2.get(), GfxDpy, w2, glx2, own), 1);
  EXPECT_EQ(ctx2->FontStruct, own);
  EXPECT_EQ(ctx2->FontHeight, own->ascent + own->descent);
  free_graphics(ctx2.get());
  // XTextWidth works from the client's font structure, so this uses the font after the window is
  // gone. The test then frees it as its owner.
  EXPECT_GT(XTextWidth(own, "abc", 3), 0);
  XFreeFont(GfxDpy, own);
}

TEST_F(GlWindow, ViewMatricesLoadedAsGlWouldMakeThem) {
  auto ctx = blank_context();
  ASSERT_EQ(make_3d_window(ctx.get(), "v", 0, 0, 320, 240), 1);
  set_current_window(ctx.get());
  // A CTM away from the identity makes a skipped or transposed matrix show up in the comparison.
  make_matrix(-60.0f, 10.0f, 30.0f, 0.9f, 0.05f, -0.1f, 0.0f, ctx->CTM);
  for (int persp = 0; persp < 2; persp++) {
    set_3d(persp, 0.2f, 1.4f, ctx->CTM);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    // The same set-up through GL's own matrix calls.
    double gl_proj[16], gl_model[16];
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // With the front clip at 0.2 the near plane is 3 * 0.2 + 2.2 = 2.8 in perspective and 3.6 *
    // 0.2 = 0.72 in parallel view. The far planes stay at 5.8 and 3.6.
    float near = persp ? 3.0f * 0.2f + 2.2f : 3.6f * 0.2f;
    if (persp) {
      // The half width grows with the near distance, 0.375 * 2.8 = 1.05 here, so moving the front
      // clip keeps the viewing angle. The half height, 0.7875, follows the window's 240 to 320
      // shape.
      float hw = 0.375f * near, hh = 0.375f * near * 240.0f / 320.0f;
      glFrustum(-hw, hw, -hh, hh, near, 5.8);
    } else {
      // Parallel view zooms by shrinking the volume, 1.5 / 1.4 being about 1.07. Perspective zooms
      // in the model matrix below, on x and y only, which leaves depth unchanged.
      float hw = 1.5f / 1.4f, hh = 1.5f / 1.4f * 240.0f / 320.0f;
      glOrtho(-hw, hw, -hh, hh, near, 3.6);
    }
    glGetDoublev(GL_PROJECTION_MATRIX, gl_proj);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (persp) {
      glTranslatef(0, 0, -4);
      glScalef(1.4f, 1.4f, 1);
    } else {
      glTranslatef(0, 0, -1.8f);
    }
    // GL multiplies on the right, so points meet the CTM first and the zoom and shift afterwards.
    glMultMatrixf(ctx->CTM);
    glGetDoublev(GL_MODELVIEW_MATRIX, gl_model);
    for (int i = 0; i < 16; i++) {
      EXPECT_NEAR(ctx->ProjMat[i], gl_proj[i], 1e-5) << persp << " proj " << i;
      EXPECT_NEAR(ctx->ModelMat[i], gl_model[i], 1e-5) << persp << " model " << i;
    }
    GLfloat fs, fe;
    glGetFloatv(GL_FOG_START, &fs);
    glGetFloatv(GL_FOG_END, &fe);
    // The fog range does not follow the front clip: in perspective it starts at 2.2 although the
    // near plane is at 2.8.
    EXPECT_EQ(fs, persp ? 2.2f : 0.0f);
    EXPECT_EQ(fe, persp ? 5.8f : 3.6f);

    // project agrees with GLU, and unproject gives back a unit ray through it.
    float p[3] = {0.2f, -0.3f, 0.1f}, wx, wy;
    project(p, &wx, &wy);
    GLint vp[4] = {0, 0, 320, 240};
    double gx, gy, gz;
    gluProject(p[0], p[1], p[2], ctx->ModelMat, ctx->ProjMat, vp, &gx, &gy, &gz);
    EXPECT_NEAR(wx, gx, 1e-3);
    // GLU counts y from the bottom of the window and project from the top, hence the 240 - gy.
    EXPECT_NEAR(wy, 240.0 - gy, 1e-3);
    float q[3], d[3];
    unproject(wx, wy, q, d);
    EXPECT_NEAR(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), 1.0f, 1e-5f);
    // The point lies on the ray.
    float t = (p[0] - q[0]) * d[0] + (p[1] - q[1]) * d[1] + (p[2] - q[2]) * d[2];
    // As d has unit length, t is the distance along the ray to the place nearest p. That place
    // equals p only if the ray passes through it.
    for (int k = 0; k < 3; k++) EXPECT_NEAR(q[k] + t * d[k], p[k], 1e-4f);
  }
  set_2d();
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  double m[16];
  glGetDoublev(GL_PROJECTION_MATRIX, m);
  // A scale of 2 / 320 maps 320 units onto GL's range of -1 to 1, so one unit is one pixel.
  EXPECT_NEAR(m[0], 2.0 / 320.0, 1e-9);
  EXPECT_NEAR(m[5], 2.0 / 240.0, 1e-9);
  free_graphics(ctx.get());
}

// Exits: no display, and a display without GLX.
TEST(GlWindowExit, NoDisplayExitsWithOne) {
  // The threadsafe style starts the test program afresh for the child, so it does not inherit the
  // X connection of earlier tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // EXPECT_EXIT matches standard error only, so the child first points its standard output there.
  // The changed DISPLAY stays in the child too.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        setenv("DISPLAY", ":9987", 1);
        init_graphics();
      },
      testing::ExitedWithCode(1), "Unable to open default display\n");
}

TEST(GlWindowExit, DisplayWithoutGlxExitsWithZero) {
  // The fast style only forks, so the child uses the server started below instead of running the
  // test again from its top.
  GTEST_FLAG_SET(death_test_style, "fast");
  talvor::test::Xvfb server("1280x1024x24", {"-extension", "GLX"});
  ASSERT_TRUE(server.ok()) << server.error();
  EXPECT_EXIT(
      {
        dup2(2, 1);
        setenv("DISPLAY", server.display().c_str(), 1);
        init_graphics();
        auto ctx = blank_context();
        make_3d_window(ctx.get(), "x", 0, 0, 10, 10);
      },
      testing::ExitedWithCode(0),
      "Error: couldn't get RGB, Double-Buffered, Depth-Buffered GLX visual!\n");
}

TEST(GlVisual, EightBitScreenTakesPseudoColor) {
  talvor::test::Xvfb server("640x480x8");
  ASSERT_TRUE(server.ok()) << server.error();
  // This connection is local to the test. find_best_visual takes the display as an argument, so
  // GfxDpy is not involved.
  Display* dpy = XOpenDisplay(server.display().c_str());
  ASSERT_NE(dpy, nullptr);
  int depth = 0;
  Visual* visual = nullptr;
  Colormap cmap = 0;
  EXPECT_EQ(find_best_visual(dpy, DefaultScreen(dpy), &depth, &visual, &cmap), 1);
  EXPECT_EQ(depth, 8);
  EXPECT_EQ(visual->c_class, PseudoColor);
  // The root visual, one installed colormap: the default colormap serves.
  EXPECT_EQ(visual, DefaultVisual(dpy, DefaultScreen(dpy)));
  EXPECT_EQ(cmap, DefaultColormap(dpy, DefaultScreen(dpy)));
  XCloseDisplay(dpy);
}
