// NEW VAR.. by real clicks and typing on the panel of a program started in
// this process: the window of choices at its place (the variables that can
// be cloned, the function programs of the function folder, the expression
// variables), clones named with apostrophes that fit the name field, an
// external function computed by a function program (and one that fails,
// with its message), typed expressions (a new variable, an error that keeps
// the window open with the interface's message, an expression variable
// edited and computed again in place), and the message at 30 variables.
// Each new variable gets its matrix row.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "api/vars.h"
#include "engine/context.h"
#include "panel_fixture.h"

namespace {

using panel_test::Panel;

constexpr int U = 0, V = 1, W = 2, T = 3;  // variables of the sample

class NewVar : public Panel {
 protected:
  static void SetUpTestSuite() {
    start_program();
    if (HasFatalFailure()) return;
    // The function folder: two function programs (the recording function
    // under two names) and a program without its ".f" file.
    folder_ = dir_->file("funcs");
    ASSERT_EQ(mkdir(folder_.c_str(), 0700), 0);
    function("LONGNAME", "compute scale T 2\n");
    function("BROKEN", "start exit 1\n");
    ASSERT_EQ(symlink(talvor::test::program("recording_function").c_str(), (folder_ + "/plain").c_str()), 0);
    std::snprintf(gtx_->FuncPath, sizeof gtx_->FuncPath, "%s", folder_.c_str());
  }
  static void TearDownTestSuite() { stop_program(); }
  void SetUp() override { finish_and_draw(); }

  static void function(const std::string& name, const std::string& plan) {
    const std::string path = folder_ + "/" + name;
    ASSERT_EQ(symlink(talvor::test::program("recording_function").c_str(), path.c_str()), 0);
    talvor::test::write_file(path + ".f", plan);
  }
  static void open() {
    click_pad(0, 2);
    ASSERT_TRUE(client_->viewable(gtx_->CloneWindow));
  }
  static lui_newbutton* choice(const std::string& label, int index = ANY_INDEX) {
    return find_button(gtx_->CloneWindow, label, index);
  }
  static std::string name_of(int var) {
    char name[16] = "";
    talvor_get_var_name(slot_, var, name, sizeof name);
    return name;
  }
  // Computed grids are kept compressed: within one step of a byte over
  // the variable's range.
  static float quantum(int var) {
    float min = 0, max = 0;
    talvor_get_var_range(slot_, var, &min, &max);
    return (max - min) / 254 + 1e-4f;
  }
  static float value(int var) {
    float v = 0;
    EXPECT_EQ(talvor_get_grid_value(slot_, var, 4, 6, 2, &v), 0);
    return v;
  }
  // The matrix has a row for every variable, labelled with its name.
  static void expect_rows() {
    lui_button_matrix* m = gtx_->ButtonMatrix;
    ASSERT_EQ(m->rows, numvars());
    for (int v = 0; v < numvars(); v++) EXPECT_STREQ(m->labels[v][TALVOR_HSLICE], name_of(v).c_str()) << v;
  }
  static void type_expression(const std::string& text) {
    enter_text(gtx_->ExprField, text, false);
    press(find_button(gtx_->ExprWindow, "OK"));
  }
  static inline std::string folder_;
};

TEST_F(NewVar, TheWindowOffersWhatCanBeClonedAndTheFunctions) {
  open();
  int x, y, w, h;
  ASSERT_TRUE(client_->geometry(gtx_->CloneWindow, &x, &y, &w, &h));
  EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({450, 400, 252, gtx_->CloneHeight}));
  EXPECT_EQ(gtx_->CloneWidth, 252);
  for (int v = 0; v < numvars(); v++) EXPECT_NE(choice(name_of(v), v), nullptr) << name_of(v);
  // The function programs in name order; a program without ".f" is none.
  EXPECT_NE(choice("BROKEN", -1), nullptr);
  EXPECT_NE(choice("LONGNAME", -2), nullptr);
  EXPECT_EQ(choice("plain"), nullptr);
  EXPECT_NE(choice("Make type-in expression..."), nullptr);
  // Three to a row: the fourth variable starts the second row.
  EXPECT_EQ(choice(name_of(U))->y, choice(name_of(W))->y);
  EXPECT_GT(choice(name_of(T))->y, choice(name_of(U))->y);
  EXPECT_EQ(choice(name_of(T))->x, choice(name_of(U))->x);
  press(choice("Cancel", 9999));
  EXPECT_FALSE(client_->viewable(gtx_->CloneWindow));
}

TEST_F(NewVar, ClonesAreNamedWithApostrophesAndGetTheirRows) {
  const int before = numvars();
  open();
  press(choice("T", T));
  EXPECT_FALSE(client_->viewable(gtx_->CloneWindow));
  ASSERT_EQ(numvars(), before + 1);
  EXPECT_EQ(name_of(before), "T'");
  int type = 0;
  talvor_get_var_type(slot_, before, &type);
  EXPECT_EQ(type, TALVOR_CLONE);
  expect_rows();
  EXPECT_EQ(value(before), value(T));

  // A clone is not offered for cloning; T again gives T''.
  open();
  EXPECT_EQ(choice("T'"), nullptr);
  press(choice("T", T));
  ASSERT_EQ(numvars(), before + 2);
  EXPECT_EQ(name_of(before + 1), "T''");
  expect_rows();
  // The new row is shown: its name drawn in the matrix.
  lui_button_matrix* m = gtx_->ButtonMatrix;
  pump();
  EXPECT_GT(client_->count(m->mainwindow, TALVOR_HSLICE * m->bwidth, (before + 1 - m->toprow) * m->bheight,
                           m->bwidth, m->bheight, [](int r, int g, int b) { return r + g + b == 0; }),
            5);
}

TEST_F(NewVar, ExternalFunctionsMakeAndRecomputeVariables) {
  const int before = numvars();
  open();
  testing::internal::CaptureStdout();
  press(choice("LONGNAME", -2));
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(numvars(), before + 1);
  const int f = before;
  EXPECT_EQ(name_of(f), "LONGNAME");
  EXPECT_FLOAT_EQ(value(f), 2 * value(T));
  expect_rows();

  // The function's variable is offered for cloning; its 8-character name
  // leaves room for the apostrophe.
  open();
  press(choice("LONGNAME", f));
  ASSERT_EQ(numvars(), before + 2);
  EXPECT_EQ(name_of(before + 1), "LONGNAM'");
  expect_rows();

  // Run again: the same variable computed again, no new row.
  open();
  testing::internal::CaptureStdout();
  press(choice("LONGNAME", -2));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(numvars(), before + 2);
  expect_rows();

  // A failing program: the message names it, nothing is made.
  open();
  {
    panel_test::Answerer ok(server_->display(), gtx_->AlertWindow, panel_test::ALERT_OK_X,
                            panel_test::ALERT_OK_Y);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    press(choice("BROKEN", -1));
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ok.shown());
  }
  EXPECT_EQ(std::string(gtx_->AlertLabel->label), "External function \"" + folder_ + "/BROKEN\" failed");
  EXPECT_EQ(numvars(), before + 2);
  EXPECT_FALSE(client_->viewable(gtx_->CloneWindow));
}

TEST_F(NewVar, TypedExpressionsMakeEditAndReportErrors) {
  const int before = numvars();
  open();
  press(choice("Make type-in expression..."));
  EXPECT_FALSE(client_->viewable(gtx_->CloneWindow));
  ASSERT_TRUE(client_->viewable(gtx_->ExprWindow));
  int x, y, w, h;
  ASSERT_TRUE(client_->geometry(gtx_->ExprWindow, &x, &y, &w, &h));
  EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({450, 450, 406, 90}));
  EXPECT_STREQ(gtx_->ExprField->text, "");

  // Return in the field does nothing of its own.
  enter_text(gtx_->ExprField, "UV = U - V");
  EXPECT_EQ(numvars(), before);
  EXPECT_TRUE(client_->viewable(gtx_->ExprWindow));
  press(find_button(gtx_->ExprWindow, "OK"));
  ASSERT_EQ(numvars(), before + 1);
  const int uv = before;
  EXPECT_EQ(name_of(uv), "UV");
  EXPECT_FALSE(client_->viewable(gtx_->ExprWindow));
  EXPECT_NEAR(value(uv), value(U) - value(V), quantum(uv));
  expect_rows();

  // An error: the interface's message, and the window stays for correction.
  open();
  press(choice("Make type-in expression..."));
  {
    panel_test::Answerer ok(server_->display(), gtx_->AlertWindow, panel_test::ALERT_OK_X,
                            panel_test::ALERT_OK_Y);
    type_expression("BAD = U + QQ");
    EXPECT_TRUE(ok.shown());
  }
  EXPECT_STREQ(gtx_->AlertLabel->label, "Error:  bad variable name: QQ");
  EXPECT_TRUE(client_->viewable(gtx_->ExprWindow));
  EXPECT_STREQ(gtx_->ExprField->text, "BAD = U + QQ");
  EXPECT_EQ(numvars(), before + 1);
  press(find_button(gtx_->ExprWindow, "Cancel"));
  EXPECT_FALSE(client_->viewable(gtx_->ExprWindow));

  // The expression variable is an entry "UV = ..." (after the two function
  // programs) and no clone choice; it opens with its expression, and OK
  // computes it again in place.
  open();
  EXPECT_EQ(choice("UV", uv), nullptr);
  press(choice("UV = ...", -3));
  ASSERT_TRUE(client_->viewable(gtx_->ExprWindow));
  EXPECT_STREQ(gtx_->ExprField->text, "UV = U - V");
  type_expression("UV = U - W");
  EXPECT_FALSE(client_->viewable(gtx_->ExprWindow));
  EXPECT_EQ(numvars(), before + 1);
  expect_rows();
  finish_and_draw();
  EXPECT_NEAR(value(uv), value(U) - value(W), quantum(uv));
}

// Last: it fills the data set. At 30 variables no window opens.
TEST_F(NewVar, ThirtyVariablesAreTheLimit) {
  int nl = 0;
  talvor_get_size(slot_, nullptr, nullptr, nullptr, nullptr, &nl, nullptr, nullptr, nullptr);
  while (numvars() < 30) {
    int v = -1;
    ASSERT_EQ(talvor_make_new_var(slot_, ("N" + std::to_string(numvars())).c_str(), nl, 0, &v), 0);
  }
  XUnmapWindow(client_->dpy(), gtx_->CloneWindow);
  {
    panel_test::Answerer ok(server_->display(), gtx_->AlertWindow, panel_test::ALERT_OK_X,
                            panel_test::ALERT_OK_Y);
    click_pad(0, 2);
    EXPECT_TRUE(ok.shown());
  }
  EXPECT_STREQ(gtx_->AlertLabel->label, "Cannot make anymore clones.");
  EXPECT_FALSE(client_->viewable(gtx_->CloneWindow));
}

}  // namespace
