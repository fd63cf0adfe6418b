// The window dump writer under a private X server: known pixels drawn with
// Xlib are read back from the dump by a reader of our own and by xwdtopnm,
// and the header is compared with the one the standard xwd client writes.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "render/xwd.h"
#include "run.h"
#include "xwd_read.h"
#include "xvfb.h"

namespace {

using talvor::test::read_file;
using talvor::test::run;
using talvor::test::TempDir;

using talvor::test::Dump;

// Draws windows with known pixels on a throwaway X server, has Window_Dump write them to disk, and
// checks the result. The fixture opens the display, make_window paints four quadrants and returns
// only when the server has drawn them, and dump writes a file whose path the tests parse with
// Dump. Expected values come from the drawn geometry, from xwdtopnm or from the xwd client. The
// color constants serve both as pixel values and as expected RGB, which holds because the 24-bit
// visual has the masks ff0000, ff00 and ff.
constexpr unsigned long RED = 0xff0000, GREEN = 0x00ff00, BLUE = 0x0000ff, WHITE = 0xffffff,
                          BORDER = 0x804020;

class XwdDump : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.ok()) << server.error();
    dpy = XOpenDisplay(server.display().c_str());
    ASSERT_NE(dpy, nullptr);
    scr = DefaultScreen(dpy);
  }
  // GoogleTest runs this even after a fatal failure in SetUp, when dpy can still be null. The
  // display is closed here, before the members, and with them the server, are destroyed.
  void TearDown() override {
    if (dpy) XCloseDisplay(dpy);
  }

  // A mapped window of w × h at (x, y) with a 3-pixel border: four colored
  // quadrants, red top-left, green top-right, blue bottom-left, white
  // bottom-right.
  Window make_window(int x, int y, int w, int h, const char* name) {
    XSetWindowAttributes a{};
    // Override-redirect keeps a window manager from moving or reframing the window, so the
    // requested position is the one the header must show.
    a.override_redirect = True;
    a.background_pixel = 0;
    a.border_pixel = BORDER;
    a.event_mask = ExposureMask | StructureNotifyMask;
    Window win = XCreateWindow(dpy, RootWindow(dpy, scr), x, y, w, h, 3, CopyFromParent, InputOutput,
                               CopyFromParent, CWOverrideRedirect | CWBackPixel | CWBorderPixel | CWEventMask,
                               &a);
    if (name) XStoreName(dpy, win, name);
    XMapWindow(dpy, win);
    XEvent ev;
    // Drawing into a window that is not yet viewable is lost, so this blocks until the first
    // Expose shows that the window is on the screen. A window wholly off the screen would wait
    // here forever.
    do XWindowEvent(dpy, win, ExposureMask, &ev);
    while (ev.type != Expose);
    GC gc = XCreateGC(dpy, win, 0, nullptr);
    const unsigned long quad[4] = {RED, GREEN, BLUE, WHITE};
    for (int q = 0; q < 4; ++q) {
      XSetForeground(dpy, gc, quad[q]);
      // q % 2 picks the column and q / 2 the row: in a 64 × 48 window q = 2 (blue) starts at (0,
      // 24) and q = 3 (white) at (32, 24). Odd sizes would leave a strip of background at the
      // right or bottom.
      XFillRectangle(dpy, win, gc, (q % 2) * (w / 2), (q / 2) * (h / 2), w / 2, h / 2);
    }
    XFreeGC(dpy, gc);
    // Waits until the server has carried out the drawing, so that another connection, such as that
    // of the xwd client, sees the finished quadrants too.
    XSync(dpy, False);
    return win;
  }

  // Each call in a test rewrites the same d.xwd, so a dump has to be read before the next one is
  // made. The writer's return value goes out through result, and the path comes back even when the
  // dump failed.
  std::string dump(Window win, int* result) {
    std::string path = dir.file("d.xwd");
    FILE* f = fopen(path.c_str(), "wb");
    // EXPECT rather than ASSERT, since ASSERT's plain return does not compile in a function that
    // returns a string.
    EXPECT_NE(f, nullptr);
    *result = talvor::render::Window_Dump(dpy, scr, win, f);
    // Closing flushes what stdio still buffers; a reader opening the path earlier could see a
    // truncated file.
    fclose(f);
    return path;
  }

  talvor::test::Xvfb server{"320x240x24"};
  Display* dpy = nullptr;
  int scr = 0;
  TempDir dir;
};

TEST_F(XwdDump, HeaderColorsAndPixelsMatchTheWindow) {
  Window win = make_window(100, 80, 64, 48, "talvor test");
  int rc = 0;
  std::string path = dump(win, &rc);
  ASSERT_EQ(rc, 1);
  Dump d(read_file(path));
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.h[0], 100u + 12u);  // "talvor test" and its terminator
  EXPECT_EQ(d.name, "talvor test");
  // File version 7 of the XWD format, followed by pixmap format 2, which is ZPixmap.
  EXPECT_EQ(d.h[1], 7u);
  EXPECT_EQ(d.h[2], 2u);
  EXPECT_EQ(d.h[3], 24u);
  // The image includes the border on both sides: 64 + 2 × 3 = 70 wide and 48 + 2 × 3 = 54 high.
  // Words 20 and 21 below hold the inside size without it.
  EXPECT_EQ(d.width(), 70u);
  EXPECT_EQ(d.height(), 54u);
  EXPECT_EQ(d.h[11], 32u);
  EXPECT_EQ(d.h[13], static_cast<uint32_t>(TrueColor));
  EXPECT_EQ(d.h[14], 0xff0000u);
  EXPECT_EQ(d.h[15], 0xff00u);
  EXPECT_EQ(d.h[16], 0xffu);
  EXPECT_EQ(d.h[18], 256u);
  EXPECT_EQ(d.h[19], 256u);
  EXPECT_EQ(d.h[20], 64u);
  EXPECT_EQ(d.h[21], 48u);
  EXPECT_EQ(d.h[22], 100u);  // the outer corner, where the window was placed
  EXPECT_EQ(d.h[23], 80u);
  EXPECT_EQ(d.h[24], 3u);

  ASSERT_EQ(d.colors.size(), 256u);
  EXPECT_EQ(d.colors[0].pixel, 0u);
  // On TrueColor the 256 entries form a gray ramp: entry i has i in all three channels, so entry 1
  // is 0x010101 and entry 255 is 0xffffff.
  EXPECT_EQ(d.colors[1].pixel, 0x010101u);
  EXPECT_EQ(d.colors[255].pixel, 0xffffffu);
  EXPECT_EQ(d.colors[255].r, 0xffffu);
  EXPECT_EQ(d.colors[1].flags, DoRed | DoGreen | DoBlue);

  // Border all round, then the quadrants (offset by the border).
  EXPECT_EQ(d.rgb(0, 0), BORDER);
  EXPECT_EQ(d.rgb(69, 53), BORDER);
  EXPECT_EQ(d.rgb(2, 30), BORDER);
  EXPECT_EQ(d.rgb(3, 3), RED);
  EXPECT_EQ(d.rgb(3 + 63, 3), GREEN);
  EXPECT_EQ(d.rgb(3, 3 + 47), BLUE);
  EXPECT_EQ(d.rgb(3 + 63, 3 + 47), WHITE);
  // The two pixels on either side of the center: inside column 31, row 23 is the last of red, and
  // column 32, row 24 the first of white. An image shifted by one pixel fails here.
  EXPECT_EQ(d.rgb(3 + 31, 3 + 23), RED);
  EXPECT_EQ(d.rgb(3 + 32, 3 + 24), WHITE);
}

TEST_F(XwdDump, XwdtopnmReadsTheSamePixels) {
  Window win = make_window(10, 10, 40, 30, "pnm");
  int rc = 0;
  std::string path = dump(win, &rc);
  ASSERT_EQ(rc, 1);
  auto r = run({"xwdtopnm", path});
  ASSERT_EQ(r.status, 0) << r.err;
  // "P6\n46 36\n255\n" then RGB triples.
  const std::string head = "P6\n46 36\n255\n";
  ASSERT_EQ(r.out.substr(0, head.size()), head);
  ASSERT_EQ(r.out.size(), head.size() + 46 * 36 * 3);
  auto px = [&](int x, int y) {
    // Three bytes a pixel with no row padding: (3, 3) starts (3 × 46 + 3) × 3 = 423 bytes after
    // the header.
    size_t at = head.size() + (static_cast<size_t>(y) * 46 + x) * 3;
    // The casts to unsigned char stop a byte such as 0xff from being sign-extended and filling the
    // higher channels.
    return static_cast<uint32_t>(static_cast<unsigned char>(r.out[at])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(r.out[at + 1])) << 8 |
           static_cast<unsigned char>(r.out[at + 2]);
  };
  Dump d(read_file(path));
  ASSERT_TRUE(d.ok);
  for (int y = 0; y < 36; ++y)
    for (int x = 0; x < 46; ++x) ASSERT_EQ(px(x, y), d.rgb(x, y)) << x << "," << y;
  EXPECT_EQ(px(3, 3), RED);
  EXPECT_EQ(px(45, 35), BORDER);
  EXPECT_EQ(px(3 + 39, 3 + 29), WHITE);
}

TEST_F(XwdDump, HeaderAgreesWithTheXwdClient) {
  Window win = make_window(30, 40, 50, 20, "compare");
  int rc = 0;
  std::string path = dump(win, &rc);
  ASSERT_EQ(rc, 1);
  std::string theirs_path = dir.file("xwd.xwd");
  auto r = run({"xwd", "-id", std::to_string(win), "-display", server.display(), "-out", theirs_path});
  ASSERT_EQ(r.status, 0) << r.err;
  Dump ours(read_file(path)), theirs(read_file(theirs_path));
  ASSERT_TRUE(ours.ok);
  ASSERT_TRUE(theirs.ok);
  // The fixed part of the header is 25 words of 4 bytes, the 100 bytes that come before the window
  // name.
  for (int i = 0; i < 25; ++i) EXPECT_EQ(ours.h[i], theirs.h[i]) << "header word " << i;
  EXPECT_EQ(ours.name, theirs.name);
  ASSERT_EQ(ours.colors.size(), theirs.colors.size());
  for (size_t i = 0; i < ours.colors.size(); ++i) EXPECT_EQ(ours.colors[i].pixel, theirs.colors[i].pixel);
  EXPECT_EQ(ours.pixels, theirs.pixels);
}

TEST_F(XwdDump, ClipsToTheScreenAndNamesUnnamedWindows) {
  // Placed 20 pixels off the left edge (its border and 17 columns hidden), no name.
  Window win = make_window(-20, 50, 60, 30, nullptr);
  int rc = 0;
  std::string path = dump(win, &rc);
  ASSERT_EQ(rc, 1);
  Dump d(read_file(path));
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.name, "xwdump");
  EXPECT_EQ(d.h[0], 107u);
  EXPECT_EQ(d.h[22], 0u);
  // The outer width is 60 + 6 = 66, and the 20 columns left of the screen are dropped, leaving 46.
  // The position in word 22 is clipped to 0 as well, while word 20 keeps the full inside width.
  EXPECT_EQ(d.width(), 60u + 6u - 20u);
  EXPECT_EQ(d.h[20], 60u);
  EXPECT_EQ(d.rgb(0, 3), RED);  // column 17 of the window's inside
  EXPECT_EQ(d.rgb(d.width() - 1, 3), BORDER);

  // Right and bottom edges of a 320 × 240 screen.
  Window corner = make_window(300, 230, 40, 40, "corner");
  path = dump(corner, &rc);
  ASSERT_EQ(rc, 1);
  Dump c(read_file(path));
  ASSERT_TRUE(c.ok);
  EXPECT_EQ(c.h[22], 300u);
  EXPECT_EQ(c.h[23], 230u);
  EXPECT_EQ(c.width(), 20u);
  EXPECT_EQ(c.height(), 10u);
  EXPECT_EQ(c.rgb(0, 0), BORDER);
  // Column 19, row 9 of the dump is inside column 16, row 6 after the 3-pixel border, well within
  // the 20 × 20 red quadrant.
  EXPECT_EQ(c.rgb(19, 9), RED);
}

TEST_F(XwdDump, XErrorsAndWriteErrorsFailWithoutEndingTheProcess) {
  // Starts as 1 so that the 0 expected below must have been stored by the call.
  int rc = 1;
  testing::internal::CaptureStderr();
  dump(0x3fffff0, &rc);  // no such window
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "xdump: error: Can't get target window attributes.\n");

  // An unmapped window has no contents to read.
  Window hidden = XCreateSimpleWindow(dpy, RootWindow(dpy, scr), 5, 5, 20, 20, 0, 0, 0);
  testing::internal::CaptureStderr();
  dump(hidden, &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "xdump:  unable to get image at 20x20+0+0\n");

  // Mapped, but wholly off the screen (so it never gets an Expose to wait for).
  Window away = XCreateSimpleWindow(dpy, RootWindow(dpy, scr), -200, 10, 50, 50, 0, 0, 0);
  XMapWindow(dpy, away);
  XSync(dpy, False);
  testing::internal::CaptureStderr();
  dump(away, &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("unable to get image"), std::string::npos);

  // A full disk is noticed.
  Window win = make_window(10, 10, 40, 30, "full");
  // On Linux, writes to /dev/full fail with ENOSPC. The result is checked before fclose, so the
  // writer has to notice the error itself, even if stdio held the data back in its buffer.
  FILE* full = fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(talvor::render::Window_Dump(dpy, scr, win, full), 0);
  fclose(full);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "xdump: error: writing the window dump failed: No space left on device\n");

  // The connection is still usable afterwards.
  std::string path = dump(win, &rc);
  EXPECT_EQ(rc, 1);
}

// An 8-bit screen: a PseudoColor visual, whose color entries are pixels 0 to 255.
TEST(XwdDumpPseudoColor, EntriesArePixelIndicesAndAgreeWithTheXwdClient) {
  talvor::test::Xvfb server("320x240x8");
  ASSERT_TRUE(server.ok()) << server.error();
  Display* dpy = XOpenDisplay(server.display().c_str());
  ASSERT_NE(dpy, nullptr);
  int scr = DefaultScreen(dpy);
  if (DefaultVisual(dpy, scr)->c_class != PseudoColor) {
    // There is no fixture to close the display here, so the skip path does it before leaving.
    XCloseDisplay(dpy);
    GTEST_SKIP() << "the 8-bit server offers no PseudoColor default visual";
  }
  XColor red{};
  red.red = 0xffff;
  // The server chooses the colormap cell and stores its index in red.pixel; the checks use that
  // index instead of assuming one.
  ASSERT_TRUE(XAllocColor(dpy, DefaultColormap(dpy, scr), &red));
  XSetWindowAttributes a{};
  a.override_redirect = True;
  // The background alone fills this borderless window, so the first pixel of the dump must be the
  // allocated cell.
  a.background_pixel = red.pixel;
  a.event_mask = ExposureMask;
  Window win = XCreateWindow(dpy, RootWindow(dpy, scr), 20, 20, 16, 8, 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &a);
  XMapWindow(dpy, win);
  XEvent ev;
  do XWindowEvent(dpy, win, ExposureMask, &ev);
  while (ev.type != Expose);
  XSync(dpy, False);

  TempDir dir;
  std::string ours_path = dir.file("ours.xwd"), theirs_path = dir.file("theirs.xwd");
  FILE* f = fopen(ours_path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(talvor::render::Window_Dump(dpy, scr, win, f), 1);
  fclose(f);
  auto r = run({"xwd", "-id", std::to_string(win), "-display", server.display(), "-out", theirs_path});
  ASSERT_EQ(r.status, 0) << r.err;
  Dump ours(read_file(ours_path)), theirs(read_file(theirs_path));
  ASSERT_TRUE(ours.ok);
  ASSERT_TRUE(theirs.ok);
  EXPECT_EQ(ours.h[3], 8u);
  EXPECT_EQ(ours.h[13], static_cast<uint32_t>(PseudoColor));
  for (int i = 0; i < 25; ++i) EXPECT_EQ(ours.h[i], theirs.h[i]) << "header word " << i;
  ASSERT_EQ(ours.colors.size(), 256u);
  for (uint32_t i = 0; i < 256; ++i) EXPECT_EQ(ours.colors[i].pixel, i);
  EXPECT_EQ(ours.colors[red.pixel].r, 0xffff);
  EXPECT_EQ(ours.colors[red.pixel].g, 0);
  EXPECT_EQ(ours.pixels, theirs.pixels);
  EXPECT_EQ(static_cast<unsigned char>(ours.pixels[0]), red.pixel);
  XCloseDisplay(dpy);
}

// The second call works on the output of the first: 1 2 3 4 becomes 4 3 2 1 by the 4-byte swap,
// then 3 4 1 2 by the 2-byte swap. The strings are octal, so \10 is 8.
TEST(XwdSwap, ReversesGroupsInPlace) {
  char b[] = {1, 2, 3, 4, 5, 6, 7, 8};
  talvor::render::_swaplong(b, 8);
  EXPECT_EQ(std::string(b, 8), std::string("\4\3\2\1\10\7\6\5", 8));
  talvor::render::_swapshort(b, 8);
  EXPECT_EQ(std::string(b, 8), std::string("\3\4\1\2\7\10\5\6", 8));
}

}  // namespace
