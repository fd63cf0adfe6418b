// Proves that display tests can run here: a private server, a window mapped on
// it, and a pixel read back from it.
// GoogleTest comes before Xlib, whose None and Bool macros break its templates.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>

#include <cerrno>

#include "xvfb.h"

namespace {

TEST(Xvfb, OpensAWindowAndReadsItsPixels) {
  talvor::test::Xvfb server;
  ASSERT_TRUE(server.ok()) << server.error();
  Display* dpy = XOpenDisplay(server.display().c_str());
  ASSERT_NE(dpy, nullptr) << "cannot open " << server.display();
  int screen = DefaultScreen(dpy);
  EXPECT_EQ(DisplayWidth(dpy, screen), 1280);
  EXPECT_EQ(DisplayHeight(dpy, screen), 1024);

  XColor red{};
  red.red = 0xffff;
  Colormap cmap = DefaultColormap(dpy, screen);
  ASSERT_TRUE(XAllocColor(dpy, cmap, &red));
  Window w = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), 10, 10, 64, 48, 0,
                                 BlackPixel(dpy, screen), red.pixel);
  XSelectInput(dpy, w, ExposureMask);
  XMapWindow(dpy, w);
  XEvent ev;
  do {
    XNextEvent(dpy, &ev);
  } while (ev.type != Expose);

  XImage* img = XGetImage(dpy, w, 32, 24, 1, 1, AllPlanes, ZPixmap);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(XGetPixel(img, 0, 0), red.pixel);
  XDestroyImage(img);
  XDestroyWindow(dpy, w);
  XCloseDisplay(dpy);
}

TEST(Xvfb, StopsByPid) {
  talvor::test::Xvfb server("320x200x24");
  ASSERT_TRUE(server.ok()) << server.error();
  const pid_t pid = server.pid();
  server.stop();
  EXPECT_FALSE(server.ok());
  // The process is gone and reaped. (Its display number may already belong
  // to another test's server, so it is not probed by name.)
  EXPECT_EQ(kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

}  // namespace
