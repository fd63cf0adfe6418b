// Reading the drawn frame back in the frame tests.
#pragma once

#include <GL/gl.h>

#include <cstdint>

namespace render_test {

// Copies the w x h back buffer, RGBA bytes with rows from the bottom, into
// out (w * h * 4 bytes) once drawing has finished.
inline void read_back_rgba(int w, int h, uint8_t* out) {
  glFinish();
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out);
}

}  // namespace render_test
