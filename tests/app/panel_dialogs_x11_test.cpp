// The modal question and message dialogs of a program started in this
// process, answered by real clicks from a second thread while the program's
// thread waits: the answers, the texts shown, the dialogs going away, a
// dialog opened from a dialog keeping its own answer, a question asked
// again while it waits, and a wait that sleeps on the display.
#include <gtest/gtest.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "app/dialogs.h"
#include "engine/context.h"
#include "panel_fixture.h"

namespace {

using namespace talvor::app;
using panel_test::Client;
using panel_test::Panel;

class Dialogs : public Panel {
 protected:
  static void SetUpTestSuite() { start_program(); }
  static void TearDownTestSuite() { stop_program(); }

  // The push button that is the child of a dialog at x.
  static lui_newbutton* dialog_button(unsigned long dialog, int x) {
    for (int i = 0; i < LUI_EventCount; i++) {
      lui_newbutton* b = static_cast<lui_newbutton*>(LUI_EventTable[i].widget);
      if (!b) continue;
      Window root, parent, *kids = nullptr;
      unsigned n = 0;
      XQueryTree(GuiDpy, LUI_EventTable[i].window, &root, &parent, &kids, &n);
      if (kids) XFree(kids);
      XWindowAttributes a;
      if (parent == dialog && XGetWindowAttributes(GuiDpy, LUI_EventTable[i].window, &a) &&
          a.x == x && a.height == 23)
        return b;
    }
    return nullptr;
  }
  static double thread_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
  }
};

TEST_F(Dialogs, QuestionsAndMessagesTakeTheirAnswers) {
  talvor::api::context_at(slot_)->Redraw = 0;
  {
    panel_test::Answerer ok(server_->display(), gtx_->VerifyWindow, panel_test::VERIFY_OK_X,
                            panel_test::VERIFY_BUTTON_Y);
    EXPECT_EQ(verify(slot_, "First line\nsecond line?"), 1);
    EXPECT_TRUE(ok.shown());
  }
  EXPECT_STREQ(gtx_->VerifyLabel->label, "First line\nsecond line?");
  EXPECT_EQ(gtx_->VerifyLabel->lines, 2);
  EXPECT_FALSE(client_->viewable(gtx_->VerifyWindow));
  EXPECT_NE(talvor::api::context_at(slot_)->Redraw, 0) << "a frame is asked for";
  {
    panel_test::Answerer cancel(server_->display(), gtx_->VerifyWindow,
                                panel_test::VERIFY_CANCEL_X, panel_test::VERIFY_BUTTON_Y);
    EXPECT_EQ(verify(slot_, "Really?"), 0);
  }
  {
    panel_test::Answerer ok(server_->display(), gtx_->AlertWindow, panel_test::ALERT_OK_X,
                            panel_test::ALERT_OK_Y);
    EXPECT_EQ(alert(slot_, "Cannot make anymore clones."), 1);
    EXPECT_TRUE(ok.shown());
  }
  EXPECT_STREQ(gtx_->AlertLabel->label, "Cannot make anymore clones.");
  pump();
  EXPECT_FALSE(client_->viewable(gtx_->AlertWindow));
  // No panel, no dialog: the answer is Cancel at once.
  testing::internal::CaptureStdout();
  EXPECT_EQ(verify(5, "nobody?"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "bad gui_context\n");
}

TEST_F(Dialogs, TheQuestionIsShownWhileItWaits) {
  std::atomic<int> text_pixels{-1};
  std::thread helper([&] {
    Client c(server_->display());
    panel_test::eventually([&] { return c.viewable(gtx_->VerifyWindow); });
    // Drawn once exposed: wait for the text, then answer.
    panel_test::eventually([&] {
      text_pixels = c.count(gtx_->VerifyWindow, 3, 3, 294, 55,
                            [](int r, int g, int b) { return r + g + b == 0; });
      return text_pixels > 50;
    });
    c.click(gtx_->VerifyWindow, panel_test::VERIFY_OK_X, panel_test::VERIFY_BUTTON_Y);
  });
  EXPECT_EQ(verify(slot_, "Do you really want to exit?"), 1);
  helper.join();
  EXPECT_GT(text_pixels, 50);
}

// A dialog of its own (OK and a button that asks a question) waits; the
// question asked from it waits in turn. The dialog's OK, pressed while the
// question waits, does not end the question: it ends on its own OK, and
// the dialog then ends with the OK it was given. Waited on again while it
// waits, the dialog answers Cancel at once.
TEST_F(Dialogs, ADialogOpenedFromADialogKeepsItsOwnAnswer) {
  static int inner = -1, again = -1;
  static bool inner_ended_by_its_own_ok = false;
  static lui_newbutton* verify_ok = nullptr;
  static unsigned long outer = 0;
  verify_ok = dialog_button(gtx_->VerifyWindow, 33);
  ASSERT_NE(verify_ok, nullptr);
  verify_ok->mousebutton = 0;
  outer = LUI_CreateWindowAt(LUI_RootWindow, 100, 600, 220, 40);
  lui_newbutton* ok = LUI_PushButtonCreate(outer, 5, 5, 100, 25, "OK");
  LUI_ButtonCallback(ok, ok_cb);
  lui_newbutton* ask = LUI_PushButtonCreate(outer, 110, 5, 100, 25, "ask");
  LUI_ButtonCallback(ask, [](lui_newbutton* b, int) {
    again = run_modal(outer);
    inner = verify(b->context_index, "inner");
    // The release on the question's own OK has been handled by now.
    inner_ended_by_its_own_ok = verify_ok->mousebutton == 1 && verify_ok->state == 0;
    return 0;
  });

  std::thread helper([&] {
    Client c(server_->display());
    panel_test::eventually([&] { return c.viewable(outer); });
    c.click(outer, 160, 15);
    panel_test::eventually([&] { return c.viewable(gtx_->VerifyWindow); });
    c.click(outer, 55, 15);
    c.click(gtx_->VerifyWindow, panel_test::VERIFY_OK_X, panel_test::VERIFY_BUTTON_Y);
  });
  EXPECT_EQ(run_modal(outer), 1);
  helper.join();
  EXPECT_EQ(again, 0);
  EXPECT_EQ(inner, 1);
  EXPECT_TRUE(inner_ended_by_its_own_ok);
  pump();
  EXPECT_FALSE(client_->viewable(gtx_->VerifyWindow));
  EXPECT_FALSE(client_->viewable(outer));
  LUI_DestroyWindow(outer);
}

TEST_F(Dialogs, TheWaitSleepsOnTheDisplay) {
  std::thread helper([&] {
    Client c(server_->display());
    panel_test::eventually([&] { return c.viewable(gtx_->VerifyWindow); });
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // the span measured
    c.click(gtx_->VerifyWindow, panel_test::VERIFY_CANCEL_X, panel_test::VERIFY_BUTTON_Y);
  });
  const double before = thread_cpu_ms();
  EXPECT_EQ(verify(slot_, "waiting"), 0);
  const double used = thread_cpu_ms() - before;
  helper.join();
  EXPECT_LT(used, 100.0) << "milliseconds of processor used while the question waited";
}

}  // namespace
