// The panel's file and output buttons by real clicks and typing on the
// panel of a program started in this process: SAVE.. and RESTORE with
// their proposed names and their messages, a restored settings script
// adding the rows of the variables it makes; SAVE PIC listing the formats
// whose converters are on PATH in their fixed order and writing the
// picture (read back and compared with the window's pixels), also with a
// question asked while it waits; SCRIPT.. running a file typed into the
// file browser; INTERP.. reading commands from standard input after
// raising the terminal window, and reporting a stale WINDOWID.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "api/colors.h"
#include "api/graphics_api.h"
#include "api/vars.h"
#include "app/file_buttons.h"
#include "engine/work_queue.h"
#include "panel_fixture.h"
#include "xwd_read.h"

namespace {

using panel_test::Client;
using panel_test::Helper;
using panel_test::Panel;

constexpr int T = 3, P = 4;  // variables of the sample

class Files : public Panel {
 protected:
  static void SetUpTestSuite() {
    // The converters beside the program come first on the search path.
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", (std::string(TALVOR_BIN_DIR) + ":" + old_path_).c_str(), 1);
    start_program(240, 200, "talvor_make_clone_variable $ctx ST T\n");
  }
  static void TearDownTestSuite() {
    stop_program();
    setenv("PATH", old_path_.c_str(), 1);
  }
  void SetUp() override { finish_and_draw(); }

  static std::vector<std::string> radio_entries() {
    std::vector<std::string> e;
    lui_radio* r = gtx_->SavePicRadio;
    for (int i = 0; r && i < r->numbuttons; i++) e.push_back(r->labels[i]);
    return e;
  }
  // Answers the message dialog with OK on a thread of its own.
  static panel_test::Answerer* answer_alert() {
    return new panel_test::Answerer(server_->display(), gtx_->AlertWindow, panel_test::ALERT_OK_X,
                                    panel_test::ALERT_OK_Y);
  }
  // In the image dialog (on the helper's connection): chooses a row of the
  // format list and types the file name.
  static void fill_savepic(Client& c, int row, const std::string& name) {
    lui_radio* r = gtx_->SavePicRadio;
    c.click(r->window, 40, LUI_Border + 1 + row * (LUI_Font_height + 4) + (LUI_Font_height + 4) / 2);
    lui_field* f = gtx_->SavePicField;
    panel_test::type_into(c, f->window, f->width, f->height, name, false);
  }
  // The image dialog's Save or Cancel, found before the dialog waits.
  static lui_newbutton* savepic_button(const char* label) {
    lui_newbutton* b = find_button(gtx_->SavePicWindow, label);
    EXPECT_NE(b, nullptr) << label;
    return b;
  }
  static void click(Client& c, const lui_newbutton* b) {
    if (b) c.click(b->window, b->width / 2, b->height / 2);
  }
  static inline std::string old_path_;
};

// The start-up script ran after the panel was built: its clone has its row.
TEST_F(Files, AStartUpScriptsVariablesHaveTheirRows) {
  ASSERT_EQ(gtx_->ButtonMatrix->rows, numvars());
  EXPECT_STREQ(gtx_->ButtonMatrix->labels[numvars() - 1][TALVOR_HSLICE], "ST");
}

TEST_F(Files, SaveProposesTheDataFileNameAndKeepsWhatWasTyped) {
  click_pad(3, 0);
  ASSERT_TRUE(client_->viewable(gtx_->SaveWindow));
  EXPECT_EQ(geometry(gtx_->SaveWindow), (std::vector<int>{450, 250, 239, 100}));
  EXPECT_EQ(std::string(gtx_->SaveField->text), file_ + ".SAVE");
  const std::string saved = dir_->file("mine.SAVE");
  enter_text(gtx_->SaveField, saved, false);
  press(find_button(gtx_->SaveWindow, "Save"));
  EXPECT_FALSE(client_->viewable(gtx_->SaveWindow));
  const std::string text = talvor::test::read_file(saved);
  EXPECT_EQ(text.rfind("#Talvor 4.2 Tcl save file\n", 0), 0u) << text.substr(0, 60);

  // Opened again, the typed name stays; a place that cannot be written.
  click_pad(3, 0);
  EXPECT_EQ(std::string(gtx_->SaveField->text), saved);
  enter_text(gtx_->SaveField, "/no-such-folder/x.SAVE", false);
  {
    std::unique_ptr<panel_test::Answerer> ok(answer_alert());
    press(find_button(gtx_->SaveWindow, "Save"));
    EXPECT_TRUE(ok->shown());
  }
  EXPECT_STREQ(gtx_->AlertLabel->label, "Error: Unable to open\n/no-such-folder/x.SAVE for writing");
  EXPECT_FALSE(client_->viewable(gtx_->SaveWindow));
  // Cancel writes nothing.
  click_pad(3, 0);
  enter_text(gtx_->SaveField, dir_->file("never.SAVE"), false);
  press(find_button(gtx_->SaveWindow, "Cancel"));
  EXPECT_FALSE(client_->viewable(gtx_->SaveWindow));
  EXPECT_NE(access(dir_->file("never.SAVE").c_str(), F_OK), 0);
}

TEST_F(Files, RestoreRunsScriptsAndReadsBinarySettingsWithTheirMessages) {
  click_pad(3, 1);
  ASSERT_TRUE(client_->viewable(gtx_->RestoreWindow));
  EXPECT_EQ(geometry(gtx_->RestoreWindow), (std::vector<int>{450, 250, 239, 100}));
  EXPECT_EQ(std::string(gtx_->RestoreField->text), file_ + ".SAVE") << "a default of its own";

  // A missing file.
  const std::string missing = dir_->file("missing.SAVE");
  enter_text(gtx_->RestoreField, missing, false);
  {
    std::unique_ptr<panel_test::Answerer> ok(answer_alert());
    press(find_button(gtx_->RestoreWindow, "OK"));
    EXPECT_TRUE(ok->shown());
  }
  EXPECT_EQ(std::string(gtx_->AlertLabel->label), "Error: unable to open\n" + missing + " for reading");

  // Not a script and not binary settings either.
  const std::string junk = dir_->file("junk.SAVE");
  talvor::test::write_file(junk, std::string("this is no settings file\n") + std::string(200, 'x'));
  click_pad(3, 1);
  enter_text(gtx_->RestoreField, junk, false);
  {
    std::unique_ptr<panel_test::Answerer> ok(answer_alert());
    testing::internal::CaptureStdout();
    press(find_button(gtx_->RestoreWindow, "OK"));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ok->shown());
  }
  EXPECT_EQ(std::string(gtx_->AlertLabel->label),
            "Error while reading " + junk + "\nFile may be corrupt or an old version");

  // A settings script: it makes a clone (which gets its row), colors and
  // shows a contour slice, which the panel then shows and queues again.
  const std::string script = dir_->file("script.SAVE");
  talvor::test::write_file(script,
                           "#Talvor 4.2 Tcl save file\n"
                           "talvor_make_clone_variable $ctx \"TR\" \"T\"\n"
                           "talvor_set_color $ctx TALVOR_HSLICE \"T\" 0.000 1.000 0.000 1.000\n"
                           "talvor_enable_graphics $ctx TALVOR_HSLICE \"T\" TALVOR_ON\n");
  const int before = numvars();
  click_pad(3, 1);
  enter_text(gtx_->RestoreField, script, false);
  testing::internal::CaptureStdout();
  press(find_button(gtx_->RestoreWindow, "OK"));
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(client_->viewable(gtx_->AlertWindow));
  ASSERT_EQ(numvars(), before + 1);
  lui_button_matrix* m = gtx_->ButtonMatrix;
  ASSERT_EQ(m->rows, before + 1);
  EXPECT_STREQ(m->labels[before][TALVOR_HSLICE], "TR");
  EXPECT_EQ(m->state[T][TALVOR_HSLICE], 1) << "the cell shows the slice displayed";
  EXPECT_EQ(std::vector<float>(m->color[T][TALVOR_HSLICE], m->color[T][TALVOR_HSLICE] + 3),
            (std::vector<float>{0, 1, 0}));
  EXPECT_EQ(queued(), 4) << "the displayed slice, every step";
  finish_and_draw();
  EXPECT_GT(client_->count(gfx_, 0, 0, 240, 200, [](int r, int g, int b) { return g > 200 && r < 40 && b < 40; }),
            30);
  talvor_enable_graphics(slot_, TALVOR_HSLICE, T, TALVOR_OFF);
  LUI_ButtonMatrixSetState(m, T, TALVOR_HSLICE, 0);
  finish_and_draw();
}

// Only a regular file holds settings: a named pipe or a folder is refused
// with the reading message, and the pipe is never opened, so the program
// does not wait on it for a writer (one comes should it open the pipe).
TEST_F(Files, RestoreRefusesWhatIsNoFileWithoutOpeningIt) {
  const std::string pipe = dir_->file("pipe.SAVE");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string& name : {pipe, dir_->path()}) {
    click_pad(3, 1);
    enter_text(gtx_->RestoreField, name, false);
    std::atomic<bool> done{false}, opened{false};
    std::thread writer([&] {
      while (!done) {
        const int fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
          opened = true;
          close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    {
      std::unique_ptr<panel_test::Answerer> ok(answer_alert());
      testing::internal::CaptureStdout();
      press(find_button(gtx_->RestoreWindow, "OK"));
      testing::internal::GetCapturedStdout();
      EXPECT_TRUE(ok->shown()) << name;
    }
    done = true;
    writer.join();
    EXPECT_FALSE(opened) << name;
    EXPECT_EQ(std::string(gtx_->AlertLabel->label),
              "Error while reading " + name + "\nFile may be corrupt or an old version");
  }
}

TEST_F(Files, SavePicListsTheFormatsWhoseConvertersAreOnThePath) {
  EXPECT_EQ(radio_entries(), (std::vector<std::string>{"SGI .rgb", "GIF", "PostScript", "Color PostScript",
                                                        "xwd (X Window Dump)"}));
  EXPECT_EQ(std::vector<int>(gtx_->SavePicFormats, gtx_->SavePicFormats + 5),
            (std::vector<int>{TALVOR_RGB, TALVOR_GIF, TALVOR_PS, TALVOR_COLOR_PS, TALVOR_XWD}));
  // With only fromxwd and tops on the path: those they make, in order.
  talvor::test::TempDir some;
  for (const char* p : {"fromxwd", "tops"})
    ASSERT_EQ(symlink((std::string(TALVOR_BIN_DIR) + "/" + p).c_str(), some.file(p).c_str()), 0);
  const std::string full = std::getenv("PATH");
  setenv("PATH", (some.path() + ":/nonexistent").c_str(), 1);
  LUI_DestroyWindow(gtx_->SavePicWindow);
  talvor::app::make_savepic_window(slot_);
  setenv("PATH", full.c_str(), 1);
  EXPECT_EQ(radio_entries(), (std::vector<std::string>{"SGI .rgb", "Color PostScript", "xwd (X Window Dump)"}));
  EXPECT_EQ(std::vector<int>(gtx_->SavePicFormats, gtx_->SavePicFormats + 3),
            (std::vector<int>{TALVOR_RGB, TALVOR_COLOR_PS, TALVOR_XWD}));
  LUI_DestroyWindow(gtx_->SavePicWindow);
  talvor::app::make_savepic_window(slot_);
  EXPECT_EQ(radio_entries().size(), 5u);
}

TEST_F(Files, SavePicWritesThePictureOfTheWindow) {
  talvor_set_color(slot_, TALVOR_BACKGROUND, 0, 0.2f, 0.3f, 0.4f, 1);
  finish_and_draw();
  const std::string xwd = dir_->file("picture.xwd"), gif = dir_->file("picture.gif");
  lui_newbutton* save = savepic_button("Save");
  lui_newbutton* cancel = savepic_button("Cancel");
  {
    Helper h(server_->display(), [&](Client& c) {
      ASSERT_TRUE(panel_test::shows(c, gtx_->SavePicWindow));
      fill_savepic(c, 4, xwd);
      click(c, save);
    });
    testing::internal::CaptureStdout();
    click_pad(4, 2);
    testing::internal::GetCapturedStdout();
  }
  EXPECT_EQ(geometry(gtx_->SavePicWindow), (std::vector<int>{50, 250, 290, 222}));
  EXPECT_FALSE(client_->viewable(gtx_->SavePicWindow));
  talvor::test::Dump d(talvor::test::read_file(xwd));
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.width(), 240u);
  ASSERT_EQ(d.height(), 200u);
  int differ = 0, background = 0;
  for (uint32_t y = 0; y < 200; y += 3)
    for (uint32_t x = 0; x < 240; x += 3) {
      differ += d.rgb(x, y) != client_->rgb(gfx_, static_cast<int>(x), static_cast<int>(y));
      const uint32_t p = d.rgb(x, y);
      background += (p >> 16) == 51 && std::abs(static_cast<int>((p >> 8) & 0xff) - 76) <= 1 && (p & 0xff) == 102;
    }
  EXPECT_EQ(differ, 0) << "the file holds the window's picture";
  EXPECT_GT(background, 2000);

  // GIF through its converters.
  {
    Helper h(server_->display(), [&](Client& c) {
      ASSERT_TRUE(panel_test::shows(c, gtx_->SavePicWindow));
      fill_savepic(c, 1, gif);
      click(c, save);
    });
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();  // the converters' reports
    click_pad(4, 2);
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
  }
  EXPECT_EQ(talvor::test::read_file(gif).substr(0, 4), "GIF8");

  // Cancel writes nothing.
  const std::string none = dir_->file("none.xwd");
  {
    Helper h(server_->display(), [&](Client& c) {
      ASSERT_TRUE(panel_test::shows(c, gtx_->SavePicWindow));
      fill_savepic(c, 4, none);
      click(c, cancel);
    });
    click_pad(4, 2);
  }
  EXPECT_NE(access(none.c_str(), F_OK), 0);
  talvor_set_color(slot_, TALVOR_BACKGROUND, 0, 0, 0, 0, 1);
}

// While the image dialog waits, the panel stays live: EXIT's question is
// asked and answered on its own, and the image dialog then takes its own
// Save.
TEST_F(Files, AQuestionAskedWhileTheImageDialogWaitsKeepsItsOwnAnswer) {
  const std::string xwd = dir_->file("nested.xwd");
  lui_newbutton* save = savepic_button("Save");
  std::atomic<bool> asked{false}, still_waiting{false};
  {
    Helper h(server_->display(), [&](Client& c) {
      ASSERT_TRUE(panel_test::shows(c, gtx_->SavePicWindow));
      c.click(gtx_->CpWindow, 3 * 93 + 46, 50 + 6 + 8);  // EXIT
      asked = panel_test::shows(c, gtx_->VerifyWindow);
      c.click(gtx_->VerifyWindow, panel_test::VERIFY_CANCEL_X, panel_test::VERIFY_BUTTON_Y);
      panel_test::eventually([&] { return !c.viewable(gtx_->VerifyWindow); });
      still_waiting = c.viewable(gtx_->SavePicWindow);
      fill_savepic(c, 4, xwd);
      click(c, save);
    });
    testing::internal::CaptureStdout();
    click_pad(4, 2);
    testing::internal::GetCapturedStdout();
  }
  EXPECT_TRUE(asked);
  EXPECT_TRUE(still_waiting) << "Cancel to the question did not end the image dialog";
  EXPECT_STREQ(gtx_->VerifyLabel->label, "Do you really want to exit?");
  EXPECT_TRUE(talvor::test::Dump(talvor::test::read_file(xwd)).ok) << "Save went to the image dialog";
}

TEST_F(Files, ScriptRunsTheFileChosenInTheBrowser) {
  const std::string good = dir_->file("good.tcl"), bad = dir_->file("bad.tcl");
  talvor::test::write_file(good,
                           "talvor_make_clone_variable $ctx TS T\n"
                           "talvor_set_color $ctx TALVOR_ISOSURF TS 0 1 0 1\n");
  talvor::test::write_file(bad, "talvor_set_timestep $ctx 1\nno_such_command $ctx\n");
  const int before = numvars();
  click_pad(5, 0);
  lui_browser* br = talvor::app::script_browser();
  ASSERT_NE(br, nullptr);
  ASSERT_TRUE(client_->viewable(br->window));
  EXPECT_EQ(geometry(br->window)[2], 300);
  EXPECT_EQ(geometry(br->window)[3], 400);
  testing::internal::CaptureStdout();
  enter_text(br->field, good);
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(client_->viewable(br->window));
  ASSERT_EQ(numvars(), before + 1);
  lui_button_matrix* m = gtx_->ButtonMatrix;
  ASSERT_EQ(m->rows, before + 1);
  EXPECT_STREQ(m->labels[before][0], "TS");
  EXPECT_EQ(std::vector<float>(m->color[before][0], m->color[before][0] + 3), (std::vector<float>{0, 1, 0}));

  // A failing script: its message, and what ran before the failure stays.
  click_pad(5, 0);
  {
    std::unique_ptr<panel_test::Answerer> ok(answer_alert());
    testing::internal::CaptureStdout();
    enter_text(br->field, bad);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ok->shown());
  }
  EXPECT_STREQ(gtx_->AlertLabel->label, "Script returned error status");
  int t = -1;
  talvor_get_timestep(slot_, &t);
  EXPECT_EQ(t, 1);
  talvor_set_timestep(slot_, 0);
}

// Standard input from a pipe holding the user's lines, for the length of
// one interpreter run.
class Terminal {
 public:
  explicit Terminal(const std::string& lines) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    EXPECT_EQ(write(fds[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    close(fds[1]);
    saved_ = dup(0);
    dup2(fds[0], 0);
    close(fds[0]);
    clearerr(stdin);
  }
  ~Terminal() {
    dup2(saved_, 0);
    close(saved_);
    clearerr(stdin);
  }

 private:
  int saved_ = -1;
};

TEST_F(Files, InterpReadsCommandsFromTheTerminalAfterRaisingIt) {
  // The terminal window lies under another one; INTERP.. raises it.
  Display* c = client_->dpy();
  const Window root = DefaultRootWindow(c);
  const Window terminal = XCreateSimpleWindow(c, root, 600, 600, 100, 100, 0, 0, 0);
  const Window over = XCreateSimpleWindow(c, root, 600, 600, 100, 100, 0, 0, 0);
  XMapWindow(c, terminal);
  XMapWindow(c, over);
  XSync(c, False);
  setenv("WINDOWID", std::to_string(terminal).c_str(), 1);
  const int before = numvars();
  std::string out;
  {
    Terminal input("talvor_make_clone_variable $ctx PI P\ntalvor_get_numtimes $ctx\nexit\n");
    testing::internal::CaptureStdout();
    click_pad(5, 1);
    out = testing::internal::GetCapturedStdout();
  }
  EXPECT_NE(out.find("Talvor interpreter: type exit when finished.\n"), std::string::npos) << out;
  EXPECT_NE(out.find("talvor> 4\ntalvor> Interpreter closed.\n"), std::string::npos) << out;
  Window r, parent, *kids = nullptr;
  unsigned n = 0;
  XQueryTree(c, root, &r, &parent, &kids, &n);
  int at_terminal = -1, at_over = -1;
  for (unsigned i = 0; i < n; i++) {
    if (kids[i] == terminal) at_terminal = static_cast<int>(i);
    if (kids[i] == over) at_over = static_cast<int>(i);
  }
  if (kids) XFree(kids);
  EXPECT_GT(at_terminal, at_over) << "the terminal window raised above the other";
  // The variable the commands made has its row.
  ASSERT_EQ(numvars(), before + 1);
  EXPECT_EQ(gtx_->ButtonMatrix->rows, before + 1);
  EXPECT_STREQ(gtx_->ButtonMatrix->labels[before][1], "PI");

  // A WINDOWID that names no window any more is reported, and the
  // interpreter runs all the same.
  XDestroyWindow(c, terminal);
  XDestroyWindow(c, over);
  XSync(c, False);
  {
    Terminal input("talvor_get_numtimes $ctx\n");  // then the end of input
    testing::internal::CaptureStdout();
    click_pad(5, 1);
    out = testing::internal::GetCapturedStdout();
  }
  EXPECT_NE(out.find("Unable to raise the terminal window " + std::to_string(terminal) +
                     " (WINDOWID): no such window\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("talvor> 4\ntalvor> Interpreter closed.\n"), std::string::npos) << out;
  unsetenv("WINDOWID");
}

}  // namespace
