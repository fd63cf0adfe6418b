// The drawing, display-mode, color and view commands over a real context:
// what each command answers, what it leaves in the context, and the frame it
// draws read back from the window.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <string>

#include "cmd_fixture.h"
#include "render/gl_window.h"

namespace talvor::test {
namespace {

// Drives the drawing, mode, color and view commands as script lines against one live context and
// checks both their answers and their effect. Each test builds its own interpreter and passes
// ordered lines to run_cases, which compares code and result exactly, then reads the context's
// fields directly. Context 0 is opened once for the whole suite, so whatever a test changes is
// still there for the next one. Lines within a list also build on each other, so their order
// matters.
class DrawCommands : public LiveContext {};

// A request stays set until a frame is drawn: the check answers 1 repeatedly, and 0 only after
// talvor_draw_frame 0. On the unusable context 9, swapping and 3-D drawing answer code 1, while
// talvor_draw_frame answers 0.
TEST_F(DrawCommands, RedrawRequestsAndFrames) {
  Script s;
  run_cases(s, {
      {"talvor_signal_redraw 0 1", 0, ""},
      {"talvor_check_redraw 0", 0, "1"},
      {"talvor_check_redraw 0", 0, "1"},  // asking leaves the request set
      {"talvor_signal_redraw 9 1", 1, ""},
      {"talvor_check_redraw 9", 1, "Error in talvor_check_redraw: bad context"},
      {"talvor_swap_frame 9", 1, ""},
      {"talvor_draw_3d_only 9 0", 1, ""},
      {"talvor_draw_frame 9", 0, ""},
      {"talvor_set_pointer 0 -1 -1", 0, ""},
      {"talvor_invalidate_frames 0", 0, ""},
      {"talvor_check_redraw 0", 0, "1"},
  });
  // The background color set by script is what the shown frame holds: the
  // window's pixels are read back from the server.
  run_cases(s, {
      {"talvor_set_color 0 TALVOR_BACKGROUND 0 1 0 0 1", 0, ""},
      {"talvor_draw_frame 0", 0, ""},
      {"talvor_check_redraw 0", 0, "0"},
  });
  // Colors are packed with red in the low byte and alpha in the high one, so 1 0 0 1 becomes
  // 0xff0000ff.
  EXPECT_EQ(ctx()->BgColor, 0xff0000ffu);
  // Waits until the server has processed the requests sent so far, so the read below sees the
  // drawn frame.
  XSync(GfxDpy, False);
  XImage* img = XGetImage(GfxDpy, ctx()->GfxWindow, 2, 2, 1, 1, AllPlanes, ZPixmap);
  ASSERT_NE(img, nullptr);
  // The server's pixel has red in bits 16 to 23 and no alpha, hence 0xff0000 and not the context's
  // packed form.
  EXPECT_EQ(XGetPixel(img, 0, 0), 0xff0000ul);
  // XGetImage allocates the image on the client side, and the caller has to free it.
  XDestroyImage(img);
  // Leaves black behind instead of red, because later tests draw in the same context.
  s.eval("talvor_set_color 0 TALVOR_BACKGROUND 0 0 0 0 1");
}

TEST_F(DrawCommands, DisplayModesAndGraphicSwitches) {
  Script s;
  // The starting state is read, not assumed, since the context is shared; two toggles must bring
  // it back. Both strings are locals because Case keeps only the pointers from c_str().
  std::string box = ctx()->DisplayBox ? "1" : "0";
  std::string other = ctx()->DisplayBox ? "0" : "1";
  run_cases(s, {
      {"talvor_graphics_mode 0 TALVOR_BOX TALVOR_GET", 0, box.c_str()},
      {"talvor_graphics_mode 0 TALVOR_BOX TALVOR_TOGGLE", 0, other.c_str()},
      {"talvor_graphics_mode 0 TALVOR_BOX TALVOR_TOGGLE", 0, box.c_str()},
      {"talvor_graphics_mode 0 TALVOR_CLOCK TALVOR_ON", 0, "1"},
      {"talvor_graphics_mode 0 TALVOR_CLOCK TALVOR_OFF", 0, "0"},
      {"talvor_graphics_mode 0 TALVOR_BOX TALVOR_TOGLE", 1, "talvor_graphics_mode: invalid argument"},
      {"talvor_graphics_mode 0 TALVOR_ISOSURF TALVOR_ON", 1, "talvor_graphics_mode: invalid argument"},
      {"talvor_graphics_mode 0 10 1", 1, "talvor_graphics_mode: invalid argument"},
      {"talvor_graphics_mode 8 TALVOR_BOX TALVOR_GET", 1, "Error in talvor_graphics_mode: bad context"},
      {"talvor_enable_graphics 0 TALVOR_ISOSURF T TALVOR_ON", 0, ""},
  });
  // T is the fourth of the sample's variables U V W T P RH, so its index is 3.
  EXPECT_EQ(ctx()->DisplaySurf[3], 1);
  run_cases(s, {
      {"talvor_enable_graphics 0 TALVOR_ISOSURF 3 TALVOR_OFF", 0, ""},
      {"talvor_enable_graphics 0 TALVOR_HWIND 1 TALVOR_TOGGLE", 0, ""},
      {"talvor_enable_graphics 0 TALVOR_VOLUME P TALVOR_ON", 0, ""},
  });
  // The number 3 switches off the same flag that the name T switched on.
  EXPECT_EQ(ctx()->DisplaySurf[3], 0);
  // The volume is held as one variable index, not a flag per variable: P is 4, and switching it
  // off below gives -1.
  EXPECT_EQ(ctx()->CurrentVolume, 4);
  run_cases(s, {
      {"talvor_enable_graphics 0 TALVOR_VOLUME P TALVOR_OFF", 0, ""},
      {"talvor_enable_graphics 0 TALVOR_HWIND 1 TALVOR_TOGGLE", 0, ""},
      {"talvor_enable_graphics 0 TALVOR_BOX 0 TALVOR_ON", 1, "Error in talvor_enable_graphics: bad constant"},
      {"talvor_enable_graphics 0 TALVOR_ISOSURF 0 TALVOR_GET", 1, "Error in talvor_enable_graphics: bad mode"},
      {"talvor_enable_graphics 7 TALVOR_ISOSURF 0 TALVOR_ON", 1, "Error in talvor_enable_graphics: bad context"},
  });
  EXPECT_EQ(ctx()->CurrentVolume, -1);
}

TEST_F(DrawCommands, ColorsAndColorTables) {
  Script s;
  run_cases(s, {
      {"talvor_set_color 0 TALVOR_BOX 0 1 0.5 0 1", 0, ""},
      {"talvor_set_color 0 TALVOR_ISOSURF T 0 0 1 1", 0, ""},
      {"talvor_set_color 0 TALVOR_VOLUME T 0 0 1 1", 1, "error in talvor_set_color: bad constant"},
      {"talvor_set_color 0 TALVOR_BOX", 1, "Error in talvor_set_color: 7 arguments expected"},
      {"talvor_set_color 6 TALVOR_BOX 0 1 1 1 1", 1, "Error in talvor_set_color: bad context"},
  });
  // Green 0.5 scales to 127.5 and is cut to 127, which is 0x7F.
  EXPECT_EQ(ctx()->BoxColor, 0xFF007FFFu);
  EXPECT_EQ(ctx()->Color[3][0], 0xFFFF0000u);

  // Entries are packed in unsigned arithmetic: full alpha does not overflow.
  uint32_t before = ctx()->IsoColors[3][11];
  run_cases(s, {
      {"talvor_set_color_table_entry 0 TALVOR_ISOSURF T 10 255 128 0 255", 0, ""},
      {"talvor_set_color_table_entry 0 TALVOR_ISOSURF T 256 1 2 3 4", 0, ""},
      {"talvor_set_color_table_entry 0 TALVOR_ISOSURF T -245 1 2 3 4", 0, ""},  // 2^32-245 as unsigned
      {"talvor_set_color_table_entry 0 TALVOR_TOPO -1 0 1 2 3 4", 0, ""},
      {"talvor_set_color_table_entry 0 TALVOR_TOPO nope 1 9 9 9 9", 0, ""},
      {"talvor_set_color_table_entry 0 TALVOR_HSLICE T 1 1 1 1 1", 1,
       "error in talvor_set_color_table_entry: bad constant"},
  });
  // Red 255, green 128, blue 0 and alpha 255 pack to 0xFF0080FF.
  EXPECT_EQ(ctx()->IsoColors[3][10], 0xFF0080FFu);
  // Entry 11 is the one watched because -245 wrapped to a byte is 11; an index outside 0 to 255
  // must be dropped, not wrapped, although the command still answers 0.
  EXPECT_EQ(ctx()->IsoColors[3][11], before);
  // Variable -1 selects the height colors, and so does the unknown name nope, whose entry 1 is
  // checked next.
  EXPECT_EQ(ctx()->TopoHeightColors[0], 0x04030201u);
  EXPECT_EQ(ctx()->TopoHeightColors[1], 0x09090909u);

  // The four numbers replace the first four parameters; the rest keep theirs.
  float kept4 = ctx()->IsoParams[3][4];
  run_cases(s, {
      {"talvor_set_color_table_params 0 TALVOR_ISOSURF T 1.4 1.0 2.0 100", 0, ""},
      {"talvor_set_color_table_params 0 TALVOR_HWIND 0 1 1 1 1", 1,
       "error in talvor_set_color_table_params: bad constant"},
  });
  EXPECT_FLOAT_EQ(ctx()->IsoParams[3][0], 1.4f);
  EXPECT_FLOAT_EQ(ctx()->IsoParams[3][3], 100.0f);
  EXPECT_FLOAT_EQ(ctx()->IsoParams[3][4], kept4);
  EXPECT_FLOAT_EQ(ctx()->IsoParams[3][5], 100.0f);
  EXPECT_FLOAT_EQ(ctx()->IsoParams[3][6], 100.0f);
  // The top byte is the alpha, so the first entry carries the fourth parameter, 100, while the
  // last entry is zero in all four channels.
  EXPECT_EQ(ctx()->IsoColors[3][0] >> 24, 100u);
  EXPECT_EQ(ctx()->IsoColors[3][255], 0u);

  run_cases(s, {
      {"talvor_alpha_mode 0 1", 0, ""},
      {"talvor_alpha_mode 0 0", 0, ""},
      {"talvor_linewidth 0 2.5", 0, ""},
      {"talvor_linewidth 7 2.5", 1, "Error in talvor_linewidth: bad context"},
  });
  EXPECT_FLOAT_EQ(ctx()->LineWidth, 2.5f);
  // Puts the width to 1 so that 2.5 does not carry over into later tests.
  s.eval("talvor_linewidth 0 1");
}

TEST_F(DrawCommands, ViewMatrixAndCamera) {
  Script s;
  // Three angles alone are enough: the view then reads back with scale 1 and no shift. The matrix
  // answer begins with a space, which the exact comparison requires. The orthographic view must
  // discard the doubled matrix set just before it, and the camera's second number is raised to 0
  // when negative, so -0.3 reads back as 0 while 0.5 is kept.
  run_cases(s, {
      {"talvor_set_view 0 0 0 0", 0, ""},
      {"talvor_get_matrix 0", 0, " 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1"},
      {"talvor_get_view 0", 0, "0 0 0 1 0 0 0"},
      {"talvor_set_view 0 10 20 30 2 0.1 0.2 0.3", 0, ""},
      {"talvor_set_matrix 0 {2 0 0 0 0 2 0 0 0 0 2 0 0 0 0 1}", 0, ""},
      {"talvor_get_matrix 0", 0, " 2 0 0 0 0 2 0 0 0 0 2 0 0 0 0 1"},
      {"talvor_set_ortho_view 0 TALVOR_TOP", 0, ""},
      {"talvor_get_view 0", 0, "0 0 0 1 0 0 0"},
      {"talvor_set_ortho_view 0 TALVOR_UP", 1, "Error in talvor_set_ortho_view: undefined constant"},
      {"talvor_set_camera 0 1 -0.3 2", 0, ""},
      {"talvor_get_camera 0", 0, "1 0 2"},
      {"talvor_set_camera 0 0 0.5 1", 0, ""},
      {"talvor_get_camera 0", 0, "0 0.5 1"},
      {"talvor_get_camera 6", 1, "Error in talvor_get_camera: bad context"},
      {"talvor_get_matrix 6", 1, "Error in talvor_get_matrix: bad context"},
  });
}

}  // namespace
}  // namespace talvor::test
