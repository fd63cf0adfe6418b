// The frame tests' GL layer on a private X server, and reading the drawn
// frame back.
//
// Include <gtest/gtest.h> before this header.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "render/gl_window.h"
#include "xvfb.h"

namespace render_test {

// Starts a private X server for a test suite, makes it the display and
// opens the GL layer on it; false, with the server's error reported, when
// the server did not start.
inline bool open_graphics(talvor::test::Xvfb*& server) {
  server = new talvor::test::Xvfb();
  if (!server->ok()) {
    ADD_FAILURE() << server->error();
    return false;
  }
  setenv("DISPLAY", server->display().c_str(), 1);
  init_graphics();
  return true;
}

// Copies the w x h back buffer, RGBA bytes with rows from the bottom, into
// out (w * h * 4 bytes) once drawing has finished.
inline void read_back_rgba(int w, int h, uint8_t* out) {
  glFinish();
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out);
}

// The w x h back buffer as RGBA bytes, rows from the bottom.
inline std::vector<uint8_t> frame_pixels(int w, int h) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  read_back_rgba(w, h, px.data());
  return px;
}

// Pixels whose color differs between two frames of one size.
inline long differing_pixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  long n = 0;
  for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
    n += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
  return n;
}

}  // namespace render_test
