/*
 * Drives the toolkit with input that a real X server generates, so a test takes the same event
 * path as a user would. start() brings up the server, the connection and the toolkit in that
 * order, and the other helpers share that one connection, so it has to succeed before they are
 * called. Input goes to the server through XTEST, comes back as X events and reaches the toolkit
 * through pump(). The input helpers pump before they return, so a test can check widget state on
 * its next line. Drawing is checked by reading pixels back from the server.
 */
#include "harness.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <memory>

#include "lui5/lui.h"
#include "xvfb.h"

namespace talvor::test::lui {

namespace {
// The server stops when the process that started it ends; a death-test
// child that exits runs the same static destructors and must leave it be.
Xvfb* left_running = nullptr;  // kept reachable: not a leak in the child
struct Owned {
  std::unique_ptr<Xvfb> server;
  pid_t owner = 0;
  ~Owned() {
    // A forked child has a different pid from the one start() recorded, so it gives up the pointer
    // without destroying the Xvfb object. In the owner the unique_ptr member destroys it as usual.
    if (getpid() != owner) left_running = server.release();
  }
  Xvfb* operator->() const { return server.get(); }
  explicit operator bool() const { return server != nullptr; }
};
Owned server;
Display* dpy = nullptr;
std::string err;
}  // namespace

bool start(const std::string& screen, const std::vector<std::string>& extra) {
  // With a connection already open, a later call keeps the first server and ignores its own screen
  // and extra.
  if (dpy) return true;
  server.server = std::make_unique<Xvfb>(screen, extra);
  server.owner = getpid();
  if (!server->ok()) {
    err = server->error();
    return false;
  }
  dpy = XOpenDisplay(server->display().c_str());
  if (!dpy) {
    err = "cannot open " + server->display();
    return false;
  }
  int ev, erb, maj, min;
  if (!XTestQueryExtension(dpy, &ev, &erb, &maj, &min)) {
    err = "no XTEST on the server";
    return false;
  }
  // Keys go to the window under the pointer, as with most window managers.
  XSetInputFocus(dpy, PointerRoot, RevertToPointerRoot, CurrentTime);
  LUI_Initialize("lui_test", dpy, nullptr, 0, 0);
  return true;
}

const std::string& error() { return err; }
Display* display() { return dpy; }
std::string display_name() { return server ? server->display() : std::string(); }

Window top_window(int width, int height) {
  Window w = LUI_CreateWindow(LUI_RootWindow, width, height);
  XMapWindow(dpy, w);
  settle(w);
  return w;
}

void pump() {
  XSync(dpy, False);
  // Handlers may cause further events while this runs; the loop goes on until XPending finds none.
  while (XPending(dpy)) {
    XEvent ev;
    XNextEvent(dpy, &ev);
    LUI_EventDispatch(&ev);
  }
}

bool pump_until(const std::function<bool()>& pred) {
  // 250 rounds of at most 20 ms give about 5 seconds of waiting. poll returns early when the
  // server sends something, so a quick change is seen at once.
  for (int i = 0; i < 250; i++) {
    pump();
    if (pred()) return true;
    pollfd p{ConnectionNumber(dpy), POLLIN, 0};
    poll(&p, 1, 20);
  }
  return false;
}

bool settle(Window w) {
  bool ok = pump_until([&] {
    XWindowAttributes a;
    // IsViewable needs all ancestors mapped too, so a child of an unmapped window never settles.
    return XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable;
  });
  // Exposures follow mapping in the same server pass; one more round trip
  // brings them all in.
  pump();
  pump();
  return ok;
}

void move(Window w, int x, int y) {
  int rx = 0, ry = 0;
  Window child;
  // XTEST moves the pointer in root coordinates. Points outside w, even negative ones, are valid
  // and let a test drag out of a widget.
  XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), x, y, &rx, &ry, &child);
  XTestFakeMotionEvent(dpy, DefaultScreen(dpy), rx, ry, CurrentTime);
  pump();
}

void press(unsigned button) {
  XTestFakeButtonEvent(dpy, button, True, CurrentTime);
  pump();
}

void release(unsigned button) {
  XTestFakeButtonEvent(dpy, button, False, CurrentTime);
  pump();
}

void click(Window w, int x, int y, unsigned button) {
  move(w, x, y);
  press(button);
  release(button);
}

void hold_key(unsigned long keysym, bool down) {
  KeyCode code = XKeysymToKeycode(dpy, keysym);
  XTestFakeKeyEvent(dpy, code, down ? True : False, CurrentTime);
  pump();
}

void key(unsigned long keysym, bool shift) {
  // Shift has to be down before the key and up after it, because the server puts the modifier
  // state into each key event.
  if (shift) hold_key(XK_Shift_L, true);
  hold_key(keysym, true);
  hold_key(keysym, false);
  if (shift) hold_key(XK_Shift_L, false);
}

void type(const std::string& text) {
  for (char c : text) {
    bool upper = c >= 'A' && c <= 'Z';
    unsigned long sym;
    switch (c) {
      case ' ': sym = XK_space; break;
      case '/': sym = XK_slash; break;
      case '.': sym = XK_period; break;
      case '-': sym = XK_minus; break;
      case '_': sym = XK_underscore; upper = true; break;
      // For letters and digits the keysym equals the character code. A capital is sent as its
      // small letter with Shift: 'C' becomes 'C' - 'A' + 'a' = 'c'.
      default: sym = static_cast<unsigned long>(upper ? c - 'A' + 'a' : c);
    }
    key(sym, upper);
  }
}

unsigned long pixel(Window w, int x, int y) {
  pump();
  XImage* img = XGetImage(dpy, w, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!img) return ~0ul;
  unsigned long p = XGetPixel(img, 0, 0);
  XDestroyImage(img);
  return p;
}

unsigned rgb(Window w, int x, int y) {
  XColor c{};
  c.pixel = pixel(w, x, y);
  XQueryColor(dpy, LUI_Colormap, &c);
  // X color channels have 16 bits; the upper 8 are kept, so 0x3333 gives 0x33.
  return ((c.red >> 8) << 16) | ((c.green >> 8) << 8) | (c.blue >> 8);
}

int count(Window w, int x, int y, int width, int height, unsigned v) {
  pump();
  XImage* img = XGetImage(dpy, w, x, y, width, height, AllPlanes, ZPixmap);
  if (!img) return -1;
  // The color is turned into a pixel value once, so the loop compares raw pixels without asking
  // the server about each.
  unsigned long want = pixel_of(v);
  int n = 0;
  for (int j = 0; j < height; j++)
    for (int i = 0; i < width; i++)
      if (XGetPixel(img, i, j) == want) n++;
  XDestroyImage(img);
  return n;
}

unsigned long pixel_of(unsigned v) {
  return LUI_AllocateColorInt((v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff);
}

}  // namespace talvor::test::lui
