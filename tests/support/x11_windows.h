// Finding a program's top-level window on the test display, and typing
// into it through the XTest extension.
//
// Include <gtest/gtest.h> before this header.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <string>

namespace talvor::test {

// The top-level window whose name is title, or 0.
inline Window find_window(Display* dpy, const std::string& title) {
  Window root = DefaultRootWindow(dpy), parent, *kids = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (!XQueryTree(dpy, root, &root, &parent, &kids, &n)) return 0;
  for (unsigned i = 0; i < n && !found; i++) {
    char* name = nullptr;
    if (XFetchName(dpy, kids[i], &name) && name) {
      if (title == name) found = kids[i];
      XFree(name);
    }
  }
  if (kids) XFree(kids);
  return found;
}

// Presses and releases one key through XTest, holding Shift when asked.
inline void fake_key(Display* dpy, KeySym sym, bool shift = false) {
  const KeyCode shiftcode = XKeysymToKeycode(dpy, XK_Shift_L);
  if (shift) XTestFakeKeyEvent(dpy, shiftcode, True, CurrentTime);
  const KeyCode code = XKeysymToKeycode(dpy, sym);
  XTestFakeKeyEvent(dpy, code, True, CurrentTime);
  XTestFakeKeyEvent(dpy, code, False, CurrentTime);
  if (shift) XTestFakeKeyEvent(dpy, shiftcode, False, CurrentTime);
}

}  // namespace talvor::test
