// Suite set-up shared by the control panel's window tests: a real start-up
// in this process on the small sample (with a topography and map file and a
// texture image, so that every button of the pad exists), the 3-D window
// beside the panel, a test connection for XTEST input and reading back, and
// the places of the panel's buttons and cells.
//
// Include <gtest/gtest.h> before this header.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "api/redraw.h"
#include "api/talvor.h"
#include "api/vars.h"
#include "api/window_api.h"
#include "app/app.h"
#include "app/gui.h"
#include "app/panel_display.h"
#include "engine/work_queue.h"
#include "lui5/lui.h"
#include "panel_support.h"
#include "render/gl_window.h"
#include "run.h"
#include "small_sample.h"
#include "xvfb.h"

namespace panel_test {

// A 4 x 4 SGI RGB image (verbatim, three channels).
inline std::string sgi_image() {
  std::string f;
  auto put16 = [&](unsigned v) {
    f.push_back(static_cast<char>((v >> 8) & 0xff));
    f.push_back(static_cast<char>(v & 0xff));
  };
  put16(474);
  f.push_back(0);  // verbatim
  f.push_back(1);  // one byte per channel
  for (unsigned v : {3u, 4u, 4u, 3u}) put16(v);
  f.resize(512, '\0');
  for (int z = 0; z < 3; z++)
    for (int i = 0; i < 16; i++) f.push_back(static_cast<char>(z == 1 ? 200 : 40));
  return f;
}

class Panel : public testing::Test {
 protected:
  // Starts the server and the program on the sample; the 3-D window is
  // win_w x win_h at 410, 10. A start-up script's lines, when given, run
  // once the panel is built.
  static void start_program(int win_w = 240, int win_h = 200, const std::string& script = "") {
    std::string file;
    app_test::start_with_small_sample(server_, dir_, file);
    if (testing::Test::HasFatalFailure()) return;
    file_ = file;
    auto r = talvor::test::run({talvor::test::program("make_maps"), "-topo", dir_->file("s.topo"),
                                "-map", dir_->file("s.map")});
    ASSERT_EQ(r.status, 0) << r.err;
    talvor::test::write_file(dir_->file("s.rgb"), sgi_image());
    talvor::app::options o;
    o.data_file = file;
    o.delay = 20;
    o.geometry_mode = 1;
    o.win_x = 410;
    o.win_y = 10;
    o.win_width = win_w;
    o.win_height = win_h;
    o.topo = dir_->file("s.topo");
    o.map = dir_->file("s.map");
    o.texture = dir_->file("s.rgb");
    if (!script.empty()) {
      o.script = dir_->file("startup.tcl");
      talvor::test::write_file(o.script, script);
    }
    testing::internal::CaptureStdout();
    const int status = talvor::app::startup_with(o, &slot_);
    startup_out_ = testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, -1) << startup_out_;
    client_ = new Client(server_->display());
    ASSERT_NE(client_->dpy(), nullptr);
    gtx_ = talvor::app::get_gui_gtx(slot_);
    ASSERT_NE(gtx_, nullptr);
    unsigned long w = 0;
    int ww = 0, hh = 0;
    talvor_get_window(slot_, &w, &ww, &hh);
    gfx_ = w;
    ASSERT_TRUE(eventually([] {
      pump();
      return client_->viewable(gtx_->CpWindow) && client_->viewable(gfx_);
    }));
  }
  static void stop_program() {
    delete client_;
    client_ = nullptr;
    testing::internal::CaptureStdout();
    talvor_terminate(1);
    testing::internal::GetCapturedStdout();
    delete dir_;
    delete server_;
  }

  // Lets the server deliver what the test sent, then handles every event
  // that reached the program.
  static void pump() {
    if (client_) XSync(client_->dpy(), False);
    XSync(GfxDpy, False);
    if (talvor::app::panel_has_own_display()) XSync(GuiDpy, False);
    while (talvor::app::get_user_input(slot_, 0) != 0) {
    }
  }
  // Runs every queued task and draws the current step.
  static void finish_and_draw() {
    testing::internal::CaptureStdout();
    talvor_finish_work();
    talvor_draw_frame(slot_, 0);
    talvor_swap_frame(slot_);
    glFinish();
    testing::internal::GetCapturedStdout();
    XSync(GfxDpy, False);
  }

  // The tasks waiting in the work queue.
  static int queued() {
    int size = 0, waiters = 0;
    talvor::engine::get_queue_info(&size, &waiters);
    return size;
  }
  static int numvars() {
    int n = 0;
    talvor_get_numvars(slot_, &n);
    return n;
  }
  // A window's x, y, width and height, as the test connection sees them.
  static std::vector<int> geometry(unsigned long w) {
    int x = 0, y = 0, ww = 0, hh = 0;
    client_->geometry(w, &x, &y, &ww, &hh);
    return {x, y, ww, hh};
  }

  // Clicks at a point of the panel window and handles what followed.
  static void click_panel(int x, int y, unsigned button = Button1) {
    client_->click(gtx_->CpWindow, x, y, button);
    pump();
  }
  // The pad button of a row and column (the pad lies at 0, 50 with a
  // margin of 6; a button is 93 x 20).
  static void click_pad(int row, int column, unsigned button = Button1) {
    click_panel(column * 93 + 6 + 40, 50 + 6 + row * 20 + 8, button);
  }
  // The mode button of a row (the mode pad lies at 0, 182).
  static void click_mode(int row) { click_panel(6 + 50, 182 + 6 + row * 20 + 8); }
  // A matrix cell (row = variable, column = graphic type).
  static void click_cell(int row, int column, unsigned button = Button1) {
    lui_button_matrix* m = gtx_->ButtonMatrix;
    client_->click(m->mainwindow, column * m->bwidth + m->bwidth / 2,
                   (row - m->toprow) * m->bheight + m->bheight / 2, button);
    pump();
  }
  // Clicks into a field, types text and Return.
  static void enter_text(lui_field* f, const std::string& text, bool enter = true) {
    panel_test::type_into(*client_, f->window, f->width, f->height, text, enter);
    pump();
  }

  // The push, toggle or check button labelled label in window parent
  // (with that index, unless any), or null. Buttons are found through the
  // toolkit's event table by the event function all of them share.
  static lui_newbutton* find_button(unsigned long parent, const std::string& label,
                                    int index = ANY_INDEX) {
    LUI_EventFunc button_func = nullptr;
    for (int i = 0; i < LUI_EventCount && !button_func; i++)
      if (gtx_->RibbonButton && LUI_EventTable[i].window == gtx_->RibbonButton->window)
        button_func = LUI_EventTable[i].func;
    for (int i = 0; i < LUI_EventCount && button_func; i++) {
      if (LUI_EventTable[i].func != button_func) continue;
      auto* b = static_cast<lui_newbutton*>(LUI_EventTable[i].widget);
      if (b && b->parent == parent && b->label && label == b->label &&
          (index == ANY_INDEX || b->index == index))
        return b;
    }
    return nullptr;
  }
  static constexpr int ANY_INDEX = -123456;
  // Clicks the middle of a button.
  static void press(lui_newbutton* b, unsigned button = Button1) {
    ASSERT_NE(b, nullptr);
    client_->click(b->window, b->width / 2, b->height / 2, button);
    pump();
  }

  static inline talvor::test::Xvfb* server_ = nullptr;
  static inline talvor::test::TempDir* dir_ = nullptr;
  static inline std::string file_, startup_out_;
  static inline int slot_ = -1;
  static inline gui_context* gtx_ = nullptr;
  static inline Client* client_ = nullptr;
  static inline Window gfx_ = 0;
};

}  // namespace panel_test
