// Driving the running program's windows from a test: real pointer and key
// events through XTEST on a connection of the test's own, window geometry
// and pixels read back from the server, and an answerer that waits on its
// own thread for a modal dialog to appear and clicks one of its buttons
// (the program's thread is inside the dialog's wait meanwhile).
//
// Include <gtest/gtest.h> before this header.
#pragma once

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace panel_test {

// One connection used for input and reading back.
class Client {
 public:
  explicit Client(const std::string& display) : dpy_(XOpenDisplay(display.c_str())) {}
  ~Client() {
    if (dpy_) XCloseDisplay(dpy_);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  Display* dpy() const { return dpy_; }

  void move(Window w, int x, int y) {
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(dpy_, w, DefaultRootWindow(dpy_), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(dpy_, DefaultScreen(dpy_), rx, ry, CurrentTime);
    XSync(dpy_, False);
  }
  void button(unsigned b, bool down) {
    XTestFakeButtonEvent(dpy_, b, down, CurrentTime);
    XSync(dpy_, False);
  }
  void click(Window w, int x, int y, unsigned b = Button1) {
    move(w, x, y);
    button(b, true);
    button(b, false);
  }
  void key(KeySym sym, bool shift = false) {
    const KeyCode shiftcode = XKeysymToKeycode(dpy_, XK_Shift_L);
    if (shift) XTestFakeKeyEvent(dpy_, shiftcode, True, CurrentTime);
    const KeyCode code = XKeysymToKeycode(dpy_, sym);
    XTestFakeKeyEvent(dpy_, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy_, code, False, CurrentTime);
    if (shift) XTestFakeKeyEvent(dpy_, shiftcode, False, CurrentTime);
    XSync(dpy_, False);
  }
  // Types printable ASCII text: a character's keysym is its code, typed
  // with Shift when the key gives it on its second level.
  void type(const std::string& text) {
    for (char c : text) {
      const KeySym sym = static_cast<KeySym>(static_cast<unsigned char>(c));
      const KeyCode code = XKeysymToKeycode(dpy_, sym);
      key(sym, code != 0 && XkbKeycodeToKeysym(dpy_, code, 0, 0) != sym);
    }
  }

  bool viewable(Window w) {
    XWindowAttributes a;
    return w && XGetWindowAttributes(dpy_, w, &a) && a.map_state == IsViewable;
  }
  // Position relative to the root, and size.
  bool geometry(Window w, int* x, int* y, int* width, int* height) {
    XWindowAttributes a;
    if (!w || !XGetWindowAttributes(dpy_, w, &a)) return false;
    Window child;
    XTranslateCoordinates(dpy_, w, DefaultRootWindow(dpy_), 0, 0, x, y, &child);
    *width = a.width;
    *height = a.height;
    return true;
  }
  // The pixel's color as 0xRRGGBB (24-bit TrueColor server).
  unsigned rgb(Window w, int x, int y) {
    XImage* img = XGetImage(dpy_, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return 0xdeadbeef;
    const unsigned p = static_cast<unsigned>(XGetPixel(img, 0, 0) & 0xffffff);
    XDestroyImage(img);
    return p;
  }
  // Pixels of a rectangle that satisfy f (r, g, b).
  int count(Window w, int x, int y, int width, int height,
            const std::function<bool(int, int, int)>& f) {
    XImage* img = XGetImage(dpy_, w, x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!img) return -1;
    int n = 0;
    for (int j = 0; j < height; j++)
      for (int i = 0; i < width; i++) {
        const unsigned long p = XGetPixel(img, i, j);
        n += f(static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff),
               static_cast<int>(p & 0xff))
                 ? 1
                 : 0;
      }
    XDestroyImage(img);
    return n;
  }
  // The top-level viewable window named title, or 0.
  Window find_viewable(const std::string& title) {
    Window root = DefaultRootWindow(dpy_), parent, *kids = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (!XQueryTree(dpy_, root, &root, &parent, &kids, &n)) return 0;
    for (unsigned i = n; i-- > 0 && !found;) {
      char* name = nullptr;
      if (XFetchName(dpy_, kids[i], &name) && name) {
        if (title == name && viewable(kids[i])) found = kids[i];
        XFree(name);
      }
    }
    if (kids) XFree(kids);
    return found;
  }

 private:
  Display* dpy_;
};

// Polls pred every 10 ms for up to 30 s.
inline bool eventually(const std::function<bool()>& pred) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pred();
}

// On a thread of its own: waits until window is viewable, then clicks at
// (x, y) in it. stop() ends the wait when the window never showed.
class Answerer {
 public:
  Answerer(const std::string& display, unsigned long window, int x, int y)
      : thread_([this, display, window, x, y] {
          Client c(display);
          if (!c.dpy()) return;
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
          while (!stop_ && std::chrono::steady_clock::now() < deadline) {
            if (c.viewable(window)) {
              shown_ = true;  // before the click, which may end the wait at once
              c.click(window, x, y);
              return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
        }) {}
  ~Answerer() { stop(); }
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  bool shown() const { return shown_; }

 private:
  std::atomic<bool> stop_{false}, shown_{false};
  std::thread thread_;
};

// Runs steps on a thread of its own with a connection of its own, while the
// program's thread waits in a modal dialog; joined when it goes.
class Helper {
 public:
  Helper(const std::string& display, std::function<void(Client&)> steps)
      : thread_([display, steps] {
          Client c(display);
          if (c.dpy()) steps(c);
        }) {}
  ~Helper() { join(); }
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;
  void join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

// Waits until the window is viewable for the connection (false after 30 s).
inline bool shows(Client& c, unsigned long window) {
  return eventually([&] { return c.viewable(window); });
}

// Clicks into a field, empties it and types text, then Return unless told
// otherwise.
inline void type_into(Client& c, Window field, int width, int height, const std::string& text,
                      bool enter = true) {
  c.click(field, width - 4, height / 2);
  for (int i = 0; i < 60; i++) c.key(XK_BackSpace);
  c.key(XK_End);
  for (int i = 0; i < 60; i++) c.key(XK_Delete);
  c.type(text);
  if (enter) c.key(XK_Return);
}

// The question dialog's buttons (OK, Cancel) and the message dialog's OK, in
// dialog coordinates.
inline constexpr int VERIFY_OK_X = 83, VERIFY_CANCEL_X = 216, VERIFY_BUTTON_Y = 73;
inline constexpr int ALERT_OK_X = 150, ALERT_OK_Y = 78;

}  // namespace panel_test
