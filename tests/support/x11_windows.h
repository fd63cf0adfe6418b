// Finding a program's top-level window on the test display.
//
// Include <gtest/gtest.h> before this header.
#pragma once

#include <X11/Xlib.h>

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

}  // namespace talvor::test
