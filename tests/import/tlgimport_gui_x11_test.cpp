// The window interface of tlgimport, the real program on a private Xvfb
// server, driven by XTEST clicks and typed text from this process: its
// windows at their places and sizes, choosing variables, time steps, the
// projection, the vertical system and the options, Make writing a file
// that reads back with the chosen parameters and values, Visualize starting
// the recording stand-in for talvor, reading and discarding files, Exit.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "harness.h"
#include "import_fixture.h"
#include "x11_windows.h"

extern char** environ;

using namespace talvor::test;
namespace ui = talvor::test::lui;

namespace {

constexpr const char* kTitle = "tlgimport (4.2)";
constexpr unsigned kGray = 0x999999, kBlack = 0x000000;
constexpr int kBorder = 2, kFontHeight = 13;  // the importer's frame width; the 8x13 font

// Polls a condition for up to a minute (the machine may be loaded).
bool eventually(const std::function<bool()>& holds) {
  const long long end = monotonic_ms() + 60000;
  while (monotonic_ms() < end) {
    if (holds()) return true;
    usleep(10000);
  }
  return holds();
}

// tlgimport running in the background on the test's display, its output
// going to a file.
class Importer {
 public:
  Importer(const TempDir& dir, const std::vector<std::string>& args,
           const std::vector<std::pair<std::string, std::string>>& env = {})
      : out_(dir.file("importer.out")) {
    std::vector<std::string> argv = {program("tlgimport")};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) {
      const std::string entry(*e), name = entry.substr(0, entry.find('='));
      if (name == "DISPLAY" || name == "PATH") continue;
      if (std::any_of(env.begin(), env.end(), [&](const auto& kv) { return kv.first == name; })) continue;
      envs.push_back(entry);
    }
    envs.push_back("DISPLAY=" + ui::display_name());
    const char* path = std::getenv("PATH");
    envs.push_back(std::string("PATH=") + TALVOR_STANDIN_DIR + ":" + (path ? path : "/usr/bin:/bin"));
    for (const auto& kv : env) envs.push_back(kv.first + "=" + kv.second);
    std::vector<char*> a, e;
    for (auto& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    for (auto& s : envs) e.push_back(s.data());
    e.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    posix_spawn_file_actions_addchdir_np(&fa, dir.path().c_str());
    EXPECT_EQ(posix_spawn(&pid_, a[0], &fa, nullptr, a.data(), e.data()), 0);
    posix_spawn_file_actions_destroy(&fa);
  }
  ~Importer() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      int st;
      waitpid(pid_, &st, 0);
    }
  }

  std::string output() const { return read_file(out_); }
  bool wait_output(const std::string& text) const {
    return eventually([&] { return output().find(text) != std::string::npos; });
  }
  // Waits for the program to end; its exit status, or -1.
  int wait_exit() {
    int status = -1;
    const bool ended = eventually([&] { return waitpid(pid_, &status, WNOHANG) == pid_; });
    if (!ended) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The nine top-level windows in the order they were made: main, time
  // step, variable, projection, vertical system, projection list,
  // vertical-system list, file browser, options.
  std::vector<Window> windows() {
    std::vector<Window> found;
    eventually([&] {
      found = titled(ui::display());
      return (found.size() == 9 && viewable(found[0])) || !running();
    });
    return found;
  }

  bool running() {
    int status;
    return pid_ > 0 && waitpid(pid_, &status, WNOHANG) == 0;
  }

  static bool viewable(Window w) {
    XWindowAttributes a;
    return XGetWindowAttributes(ui::display(), w, &a) && a.map_state == IsViewable;
  }

 private:
  static std::vector<Window> titled(Display* dpy) {
    std::vector<Window> out;
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &kids, &n)) return out;
    for (unsigned i = 0; i < n; i++) {
      char* name = nullptr;
      if (XFetchName(dpy, kids[i], &name) && name) {
        if (std::string(name) == kTitle) out.push_back(kids[i]);
        XFree(name);
      }
    }
    if (kids) XFree(kids);
    std::sort(out.begin(), out.end());  // one client's ids grow as it makes windows
    return out;
  }

  std::string out_;
  pid_t pid_ = -1;
};

// The widgets of a window in the order they were made (lists make three
// windows: text, vertical and horizontal scrollbar, or two without the
// horizontal one).
std::vector<Window> widgets(Window w) {
  std::vector<Window> out;
  Window root, parent, *kids = nullptr;
  unsigned n = 0;
  if (XQueryTree(ui::display(), w, &root, &parent, &kids, &n))
    for (unsigned i = 0; i < n; i++) out.push_back(kids[i]);
  if (kids) XFree(kids);
  std::sort(out.begin(), out.end());
  return out;
}

struct Box {
  int x, y, width, height;
  bool operator==(const Box&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Box& b) {
  return o << b.x << "," << b.y << " " << b.width << "x" << b.height;
}
Box box(Window w) {
  XWindowAttributes a{};
  XGetWindowAttributes(ui::display(), w, &a);
  return {a.x, a.y, a.width, a.height};
}

// Main window widgets.
enum Main {
  M_LIST = 2, M_READ = 5, M_DISCARD, M_BY_TIME, M_BY_VAR, M_BY_PROJ, M_BY_VCS, M_ALL, M_NONE,
  M_SIZE = 15, M_ROWS = 17, M_COLUMNS = 19, M_LEVELS = 21, M_PROJ, M_VERT, M_OPTIONS,
  M_NAME = 26, M_MAKE, M_VISUALIZE, M_EXIT, M_DEBUG
};
enum Top { T_MAIN, T_TIME, T_VAR, T_PROJ, T_VERT, T_PROJLIST, T_VCSLIST, T_BROWSER, T_OPTIONS };

// The middle of list row `row`, and of radio row `row`.
int list_row_y(int row) { return kBorder + row * kFontHeight + kFontHeight / 2; }
int radio_row_y(int row) { return kBorder + 1 + row * (kFontHeight + 4) + 8; }

// Whether a list row is drawn selected (black) or not (gray): most of its
// first 40 pixels have that colour, whatever the text on it.
bool row_is(Window list, int row, unsigned rgb) {
  const int top = kBorder + row * kFontHeight;
  return eventually([&] { return ui::count(list, kBorder, top, 40, kFontHeight, rgb) > 40 * kFontHeight * 6 / 10; });
}

// Types into a field, after erasing what it showed, and presses Return.
void type_into(Window field, const std::string& text, int erase = 12) {
  ui::move(field, 10, 10);
  for (int i = 0; i < erase; i++) ui::key(XK_BackSpace);
  ui::type(text);
  ui::key(XK_Return);
}

void click_and_wait(Window button, Window shows) {
  ui::click(button, 5, 5);
  ASSERT_TRUE(eventually([&] { return Importer::viewable(shows); }));
}

class ImporterWindows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(ui::start()) << ui::error(); }

  void SetUp() override {
    GridFile f;
    f.names = {"T", "U"};
    f.units = {"K", "m/s"};
    f.steps = 3;
    f.vert_args = {1.0f, 0.5f};
    write_grid_file(dir.file("in.tlg"), f);
    input = f;
  }

  TempDir dir;
  GridFile input;
};

}  // namespace

TEST_F(ImporterWindows, EveryWindowAtItsPlace) {
  Importer p(dir, {dir.file("in.tlg")});
  std::vector<Window> w = p.windows();
  ASSERT_EQ(w.size(), 9u) << p.output();
  char* name = nullptr;
  ASSERT_TRUE(XFetchName(ui::display(), w[T_MAIN], &name));
  EXPECT_STREQ(name, kTitle);
  XFree(name);
  const Box places[] = {{1, 1, 600, 595}, {550, 0, 200, 300}, {0, 0, 200, 305}, {0, 0, 300, 400}, {0, 0, 340, 275},
                        {0, 0, 508, 200}, {0, 0, 508, 200},   {0, 0, 400, 400}, {0, 0, 300, 254}};
  for (size_t i = 0; i < w.size(); i++) {
    EXPECT_EQ(box(w[i]), places[i]) << "window " << i;
    EXPECT_EQ(Importer::viewable(w[i]), i == T_MAIN) << "window " << i;
  }
  const std::vector<Window> m = widgets(w[T_MAIN]);
  ASSERT_EQ(m.size(), 30u);
  EXPECT_EQ(box(m[M_LIST]), (Box{5, 60, 590 - 20 - 2 * kBorder, 300 - 20 - 2 * kBorder - 2}));
  EXPECT_EQ(box(m[M_EXIT]), (Box{475, 565, 58, 24}));  // the last row, below the others
  // Six grids, all included: every row drawn selected; the seventh empty.
  EXPECT_TRUE(row_is(m[M_LIST], 5, kBlack));
  EXPECT_TRUE(row_is(m[M_LIST], 6, kGray));

  // Each window opens from its button and closes with its own Close.
  const struct {
    int button;
    Top window;
    size_t widgets;
  } openers[] = {{M_BY_TIME, T_TIME, 5},    {M_BY_VAR, T_VAR, 4},     {M_BY_PROJ, T_PROJLIST, 6},
                 {M_BY_VCS, T_VCSLIST, 6},  {M_PROJ, T_PROJ, 18},     {M_VERT, T_VERT, 13},
                 {M_OPTIONS, T_OPTIONS, 7}};
  for (const auto& o : openers) {
    click_and_wait(m[static_cast<size_t>(o.button)], w[o.window]);
    const std::vector<Window> inside = widgets(w[o.window]);
    ASSERT_EQ(inside.size(), o.widgets) << "window " << o.window;
    // The time steps and variables are listed and selected.
    if (o.window == T_TIME || o.window == T_VAR) {
      const Window l = inside[o.window == T_TIME ? 2 : 1];
      EXPECT_TRUE(row_is(l, o.window == T_TIME ? 2 : 1, kBlack));
      EXPECT_TRUE(row_is(l, 3, kGray));
    }
    // Close is the last button, before Guess where there is one.
    const bool guess = o.window == T_PROJ || o.window == T_VERT;
    ui::click(inside[inside.size() - (guess ? 2 : 1)], 5, 5);
    EXPECT_TRUE(eventually([&] { return !Importer::viewable(w[o.window]); })) << "window " << o.window;
  }
  click_and_wait(m[M_READ], w[T_BROWSER]);
  ui::click(widgets(w[T_BROWSER]).back(), 5, 5);  // Cancel
  EXPECT_TRUE(eventually([&] { return !Importer::viewable(w[T_BROWSER]); }));

  ui::click(m[M_NONE], 5, 5);
  EXPECT_TRUE(row_is(m[M_LIST], 0, kGray));
  EXPECT_TRUE(row_is(m[M_LIST], 5, kGray));
  ui::click(m[M_ALL], 5, 5);
  EXPECT_TRUE(row_is(m[M_LIST], 5, kBlack));
  // Clicking the main list changes nothing.
  ui::click(m[M_LIST], 4, list_row_y(2));
  ui::click(m[M_EXIT], 5, 5);
  EXPECT_EQ(p.wait_exit(), 0);
  EXPECT_EQ(p.output(), "");
}

// Variables, time steps, the projection, the vertical system and the bytes
// chosen in their windows and typed in fields make the file.
TEST_F(ImporterWindows, ChoicesMakeTheFile) {
  Importer p(dir, {dir.file("in.tlg")});
  std::vector<Window> w = p.windows();
  ASSERT_EQ(w.size(), 9u) << p.output();
  const std::vector<Window> m = widgets(w[T_MAIN]);

  // U out: its three grids lose their marks in the main list.
  click_and_wait(m[M_BY_VAR], w[T_VAR]);
  const std::vector<Window> var = widgets(w[T_VAR]);
  ui::click(var[1], 4, list_row_y(1));
  EXPECT_TRUE(row_is(var[1], 1, kGray));
  ui::click(var.back(), 5, 5);
  // (The variable window lay over the main list.)
  ASSERT_TRUE(eventually([&] { return !Importer::viewable(w[T_VAR]); }));
  EXPECT_TRUE(row_is(m[M_LIST], 1, kGray));
  EXPECT_TRUE(row_is(m[M_LIST], 0, kBlack));
  // The last step out.
  click_and_wait(m[M_BY_TIME], w[T_TIME]);
  const std::vector<Window> time = widgets(w[T_TIME]);
  ui::click(time[2], 4, list_row_y(2));
  EXPECT_TRUE(row_is(m[M_LIST], 4, kGray));
  EXPECT_TRUE(row_is(m[M_LIST], 2, kBlack));
  ui::click(time.back(), 5, 5);

  // A generic projection with the input's numbers typed in.
  click_and_wait(m[M_PROJ], w[T_PROJ]);
  std::vector<Window> proj = widgets(w[T_PROJ]);
  ui::click(proj[1], 30, radio_row_y(0));
  const char* const args[] = {"50", "100", "1", "1"};
  for (int i = 0; i < 4; i++) type_into(proj[static_cast<size_t>(3 + 2 * i)], args[i]);
  ui::click(proj[proj.size() - 2], 5, 5);
  // Unequally spaced kilometres: the levels from the bottom (1 km) and the
  // increment (0.5 km).
  click_and_wait(m[M_VERT], w[T_VERT]);
  const std::vector<Window> vert = widgets(w[T_VERT]);
  ui::click(vert[1], 30, radio_row_y(2));
  ui::click(vert[vert.size() - 2], 5, 5);
  // Four bytes a value.
  click_and_wait(m[M_OPTIONS], w[T_OPTIONS]);
  const std::vector<Window> options = widgets(w[T_OPTIONS]);
  ui::click(options[4], 30, radio_row_y(2));
  ui::click(options.back(), 5, 5);
  EXPECT_TRUE(eventually([&] { return !Importer::viewable(w[T_OPTIONS]); }));

  type_into(m[M_NAME], "out.tlg");
  ui::click(m[M_MAKE], 5, 5);
  ASSERT_TRUE(p.wait_output("Done\n")) << p.output();
  EXPECT_NE(p.output().find("Making out.tlg...\n"), std::string::npos);

  auto h = open_tlg(dir.file("out.tlg"));
  ASSERT_TRUE(h);
  EXPECT_EQ(h->NumVars, 1);
  EXPECT_STREQ(h->VarName[0], "T");
  EXPECT_EQ(h->NumTimes, 2);
  EXPECT_EQ(h->CompressMode, 4);
  EXPECT_EQ(h->Projection, 0);
  EXPECT_EQ(std::vector<float>(h->ProjArgs, h->ProjArgs + 4), (std::vector<float>{50, 100, 1, 1}));
  EXPECT_EQ(h->VerticalSystem, 2);
  EXPECT_EQ(std::vector<float>(h->VertArgs, h->VertArgs + 3), (std::vector<float>{1, 1.5f, 2}));
  tlgCloseFile(h.get());
  auto grids = read_all_grids(dir.file("out.tlg"));
  ASSERT_EQ(grids.size(), 2u);
  for (int t = 0; t < 2; t++) EXPECT_EQ(grids[static_cast<size_t>(t)][0], fixture_values(input, t, 0, 3)) << t;

  // Rows out of range: the message, no file.
  type_into(m[M_ROWS], "250");
  type_into(m[M_NAME], "big.tlg");
  ui::click(m[M_MAKE], 5, 5);
  EXPECT_TRUE(p.wait_output("Error: too few or too many grid rows, range is [2,200]\n")) << p.output();
  EXPECT_NE(access(dir.file("big.tlg").c_str(), F_OK), 0);
  ui::click(m[M_EXIT], 5, 5);
  EXPECT_EQ(p.wait_exit(), 0);
}

// The pressure system's level rows scroll over the levels: with twelve
// levels a page down shows levels 4 to 7, and a pressure typed in the
// second row sets the fifth level's height.
TEST_F(ImporterWindows, ScrolledPressureLevels) {
  Importer p(dir, {dir.file("in.tlg")}, {{"USER", "met1"}, {"TALVOR_RECORD", dir.file("record")}});
  std::vector<Window> w = p.windows();
  ASSERT_EQ(w.size(), 9u) << p.output();
  const std::vector<Window> m = widgets(w[T_MAIN]);
  type_into(m[M_LEVELS], "12");
  click_and_wait(m[M_VERT], w[T_VERT]);
  const std::vector<Window> vert = widgets(w[T_VERT]);
  ui::click(vert[1], 30, radio_row_y(3));
  const Window bar = vert[vert.size() - 3];
  ASSERT_EQ(box(bar).width, 20);
  ui::click(bar, 10, box(bar).height - 8);  // a page: 400 / 12 = 33 %, so 49 % and levels 4..7
  type_into(vert[5], "667");
  ui::click(vert[vert.size() - 2], 5, 5);
  ui::click(m[M_VISUALIZE], 5, 5);  // an empty name: the user's
  EXPECT_EQ(p.wait_exit(), 0) << p.output();
  auto h = open_tlg(dir.file("met1.tlg"));
  ASSERT_TRUE(h) << p.output();
  EXPECT_EQ(h->VerticalSystem, 3);
  const float want[] = {1, 1.5f, 2, 2.5f, pressure_to_height(667), 3.5f, 4};
  for (int i = 0; i < 7; i++) EXPECT_EQ(h->VertArgs[i], want[i]) << i;
  tlgCloseFile(h.get());
}

// Visualize writes the named file and starts talvor on it (a name with a
// blank is one argument); Exit ends with status 0 after the debug button
// printed the projection list.
TEST_F(ImporterWindows, VisualizeStartsTalvor) {
  const std::string record = dir.file("record");
  Importer p(dir, {dir.file("in.tlg")}, {{"TALVOR_RECORD", record}});
  std::vector<Window> w = p.windows();
  ASSERT_EQ(w.size(), 9u) << p.output();
  const std::vector<Window> m = widgets(w[T_MAIN]);
  type_into(m[M_NAME], "my run.tlg");
  ui::click(m[M_VISUALIZE], 5, 5);
  EXPECT_EQ(p.wait_exit(), 0) << p.output();
  EXPECT_NE(p.output().find("Starting Talvor...\ncommand:  talvor my run.tlg\n"), std::string::npos) << p.output();
  ASSERT_TRUE(eventually([&] { return access(record.c_str(), F_OK) == 0; }));
  EXPECT_EQ(read_file(record), "my run.tlg\nstdin:EOF\n");
  EXPECT_TRUE(open_tlg(dir.file("my run.tlg")));
}

TEST_F(ImporterWindows, ReadDiscardDebugAndExit) {
  GridFile second;
  second.names = {"Q"};
  second.first_date = 96001;
  write_grid_file(dir.file("second.tlg"), second);
  Importer p(dir, {"-debug", dir.file("in.tlg")}, {{"PWD", dir.path()}});
  std::vector<Window> w = p.windows();
  ASSERT_EQ(w.size(), 9u) << p.output();
  const std::vector<Window> m = widgets(w[T_MAIN]);
  ASSERT_EQ(m.size(), 31u);
  ui::click(m[M_DEBUG], 5, 5);
  EXPECT_TRUE(p.wait_output("* " + std::string("  1 Cyl. Equidistant     5    6   50 100 1 1\n"))) << p.output();

  click_and_wait(m[M_READ], w[T_BROWSER]);
  const std::vector<Window> browser = widgets(w[T_BROWSER]);
  ASSERT_EQ(browser.size(), 8u);
  type_into(browser[5], "second.tlg", 0);  // after the folder it shows
  EXPECT_TRUE(p.wait_output("Read: " + dir.file("second.tlg") + "\n")) << p.output();
  EXPECT_TRUE(eventually([&] { return !Importer::viewable(w[T_BROWSER]); }));
  EXPECT_TRUE(row_is(m[M_LIST], 6, kBlack));  // the seventh grid: Q
  ui::click(m[M_DISCARD], 5, 5);
  EXPECT_TRUE(row_is(m[M_LIST], 0, kGray));
  click_and_wait(m[M_BY_VAR], w[T_VAR]);
  EXPECT_TRUE(row_is(widgets(w[T_VAR])[1], 0, kGray));
  ui::click(widgets(w[T_VAR]).back(), 5, 5);
  ui::click(m[M_EXIT], 5, 5);
  EXPECT_EQ(p.wait_exit(), 0);
}
