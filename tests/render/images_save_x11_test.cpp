// Saving and printing a window's picture through the converter adapters,
// under a private X server, with stand-in programs on PATH where a test
// needs a converter or spooler that is missing, failing or recording.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "render/images.h"
#include "run.h"
#include "xvfb.h"

namespace {

namespace fs = std::filesystem;
using talvor::render::print_3d_window;
using talvor::render::save_3d_window;
using talvor::render::save_formats;
using talvor::test::read_file;
using talvor::test::run;
using talvor::test::TempDir;
using talvor::test::write_file;

void write_program(const std::string& path, const std::string& script, mode_t mode = 0755) {
  write_file(path, script);
  chmod(path.c_str(), mode);
}

std::vector<std::string> listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class Images : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.ok()) << server.error();
    dpy = XOpenDisplay(server.display().c_str());
    ASSERT_NE(dpy, nullptr);
    scr = DefaultScreen(dpy);
    win = make_window();

    fs::create_directory(work());
    fs::create_directory(tmp());
    fs::create_directory(stubs());
    const char* p = std::getenv("PATH");
    old_path = p ? p : "";
    const char* t = std::getenv("TMPDIR");
    had_tmpdir = t != nullptr;
    old_tmpdir = t ? t : "";
    old_cwd = fs::current_path();
    fs::current_path(work());
    setenv("TMPDIR", tmp().c_str(), 1);
    set_path(std::string(TALVOR_BIN_DIR) + ":/usr/bin:/bin");
    for (const char* c : {"fromxwd", "togif", "tops", "xpr"})
      ASSERT_TRUE(fs::exists(std::string(TALVOR_BIN_DIR) + "/" + c)) << c << " is not built";
  }
  void TearDown() override {
    fs::current_path(old_cwd);
    setenv("PATH", old_path.c_str(), 1);
    if (had_tmpdir)
      setenv("TMPDIR", old_tmpdir.c_str(), 1);
    else
      unsetenv("TMPDIR");
    talvor::render::set_print_file(talvor::render::DEFAULT_PRINT_FILE);
    if (dpy) XCloseDisplay(dpy);
  }

  void set_path(const std::string& p) { setenv("PATH", p.c_str(), 1); }
  std::string work() const { return root.file("work"); }
  std::string tmp() const { return root.file("tmp"); }
  std::string stubs() const { return root.file("stubs"); }

  // 40 × 30 with a 3-pixel border, red top-left quadrant, white bottom-right.
  Window make_window() {
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.border_pixel = 0x804020;
    a.event_mask = ExposureMask;
    Window w = XCreateWindow(dpy, RootWindow(dpy, scr), 10, 10, 40, 30, 3, CopyFromParent, InputOutput,
                             CopyFromParent, CWOverrideRedirect | CWBorderPixel | CWEventMask, &a);
    XMapWindow(dpy, w);
    XEvent ev;
    do XWindowEvent(dpy, w, ExposureMask, &ev);
    while (ev.type != Expose);
    GC gc = XCreateGC(dpy, w, 0, nullptr);
    const unsigned long quad[4] = {0xff0000, 0x00ff00, 0x0000ff, 0xffffff};
    for (int q = 0; q < 4; ++q) {
      XSetForeground(dpy, gc, quad[q]);
      XFillRectangle(dpy, w, gc, (q % 2) * 20, (q / 2) * 15, 20, 15);
    }
    XFreeGC(dpy, gc);
    XSync(dpy, False);
    return w;
  }

  int save(const std::string& file, int format, std::string* out) {
    testing::internal::CaptureStdout();
    int r = save_3d_window(dpy, scr, win, file.c_str(), format);
    *out = testing::internal::GetCapturedStdout();
    return r;
  }

  talvor::test::Xvfb server{"320x240x24"};
  Display* dpy = nullptr;
  int scr = 0;
  Window win = 0;
  TempDir root;
  std::string old_path, old_tmpdir;
  bool had_tmpdir = false;
  fs::path old_cwd;
};

TEST_F(Images, FormatsFollowTheProgramsOnPath) {
  struct Case {
    std::vector<std::string> programs;
    int formats;
  };
  const Case cases[] = {
      {{}, 4},
      {{"fromxwd", "tops"}, 21},
      {{"togif", "tops"}, 4},
      {{"togif", "tops", "xpr"}, 12},
      {{"fromxwd", "togif"}, 7},
      {{"fromxwd", "togif", "tops", "xpr"}, 31},
  };
  for (const auto& c : cases) {
    TempDir d;
    for (const auto& p : c.programs) write_program(d.file(p), "#!/bin/sh\nexit 0\n");
    set_path(d.path());
    EXPECT_EQ(save_formats(), c.formats) << c.formats;
  }
  // A file its owner may not execute does not count; the working folder is searched last.
  TempDir d;
  write_program(d.file("xpr"), "#!/bin/sh\n", 0644);
  set_path(d.path());
  EXPECT_EQ(save_formats(), 4);
  write_program(work() + "/fromxwd", "#!/bin/sh\n");
  EXPECT_EQ(save_formats(), 5);
  unsetenv("PATH");
  EXPECT_EQ(save_formats(), 5);
  fs::remove(work() + "/fromxwd");

  set_path(std::string(TALVOR_BIN_DIR) + ":/usr/bin:/bin");
  EXPECT_EQ(save_formats(), 31);
}

TEST_F(Images, EveryFormatIsWrittenUnderAnAwkwardName) {
  struct Case {
    int format;
    const char* ext;
    std::string magic;
  };
  const Case cases[] = {
      {TALVOR_XWD, ".xwd", std::string("\0\0\0\x6b\0\0\0\x07", 8)},  // header size 107, version 7
      {TALVOR_RGB, ".rgb", "\x01\xda"},
      {TALVOR_GIF, ".gif", "GIF8"},
      {TALVOR_PS, ".ps", "%!PS"},
      {TALVOR_COLOR_PS, ".cps", "%!PS"},
  };
  std::vector<std::string> made;
  for (const auto& c : cases) {
    // Blanks, quotes, a command substitution and a leading dash.
    std::string name = std::string("-out $(touch pwned); 'a b'") + c.ext;
    std::string out;
    EXPECT_EQ(save(name, c.format, &out), 1) << out;
    std::string bytes = read_file(work() + "/" + name);
    EXPECT_EQ(bytes.substr(0, c.magic.size()), c.magic) << c.ext;
    if (c.format == TALVOR_PS || c.format == TALVOR_COLOR_PS) {
      EXPECT_EQ(bytes.find("colorimage") != std::string::npos, c.format == TALVOR_COLOR_PS);
    }
    EXPECT_NE(out.find("Done writing image file.\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Executing:") == std::string::npos, c.format == TALVOR_XWD) << out;
    made.push_back(name);
    EXPECT_TRUE(listing(tmp()).empty()) << c.ext;
  }
  std::sort(made.begin(), made.end());
  EXPECT_EQ(listing(work()), made);  // no "pwned", no tmp.xwd, no tmp.rgb

  // The SGI image holds the window's pixels: 46 × 36, red inside the border.
  auto r = run({"sgitopnm", work() + "/" + made[3]});  // sorted: .cps .gif .ps .rgb .xwd
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string head = "P6\n46 36\n255\n";
  ASSERT_EQ(r.out.substr(0, head.size()), head);
  size_t at = head.size() + (3 * 46 + 3) * 3;
  EXPECT_EQ(r.out.substr(at, 3), std::string("\xff\0\0", 3));
}

TEST_F(Images, AMissingOrFailingConverterFailsAndLeavesNothing) {
  // fromxwd that writes half a file and fails.
  write_program(stubs() + "/fromxwd", "#!/bin/sh\necho partial > \"$2\"\nexit 3\n");
  set_path(stubs() + ":/usr/bin:/bin");
  std::string out;
  EXPECT_EQ(save("a.rgb", TALVOR_RGB, &out), TALVOR_FAIL);
  EXPECT_NE(out.find("Error: fromxwd failed with status 3\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Done writing image file."), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(work() + "/a.rgb"));

  // A converter that claims success but writes nothing.
  write_program(stubs() + "/fromxwd", "#!/bin/sh\nexit 0\n");
  EXPECT_EQ(save("b.rgb", TALVOR_RGB, &out), TALVOR_FAIL);
  EXPECT_FALSE(fs::exists(work() + "/b.rgb"));

  // The real fromxwd but no togif.
  fs::remove(stubs() + "/fromxwd");
  fs::create_symlink(std::string(TALVOR_BIN_DIR) + "/fromxwd", stubs() + "/fromxwd");
  EXPECT_EQ(save("c.gif", TALVOR_GIF, &out), TALVOR_FAIL);
  EXPECT_NE(out.find("Error: togif not found\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Executing"), std::string::npos) << out;  // checked before anything runs
  EXPECT_FALSE(fs::exists(work() + "/c.gif"));
  // An older picture of that name is left alone when nothing could be converted.
  write_file(work() + "/keep.gif", "older picture");
  EXPECT_EQ(save("keep.gif", TALVOR_GIF, &out), TALVOR_FAIL);
  EXPECT_EQ(read_file(work() + "/keep.gif"), "older picture");
  fs::remove(work() + "/keep.gif");

  // No xpr at all.
  EXPECT_EQ(save("d.ps", TALVOR_PS, &out), TALVOR_FAIL);
  EXPECT_FALSE(fs::exists(work() + "/d.ps"));

  // A format outside the list writes nothing; so does an empty name.
  EXPECT_EQ(save("e.img", 3, &out), TALVOR_FAIL);
  EXPECT_EQ(save("", TALVOR_XWD, &out), 0);

  EXPECT_TRUE(listing(work()).empty());
  EXPECT_TRUE(listing(tmp()).empty());
}

TEST_F(Images, ADumpThatCannotBeWrittenLeavesNoFile) {
  std::string out;
  EXPECT_EQ(save(work() + "/no/such/dir/x.xwd", TALVOR_XWD, &out), 0);
  EXPECT_EQ(out, "Error unable to open " + work() + "/no/such/dir/x.xwd for writing\n");

  // A device named as the target is written to but never removed, by the
  // writer or by a converter, whether the write fails or not (the links
  // stand for the devices, which a process run as root could remove).
  fs::create_symlink("/dev/full", work() + "/full.xwd");
  fs::create_symlink("/dev/null", work() + "/null.rgb");
  fs::create_symlink("/dev/null", work() + "/null.ps");
  testing::internal::CaptureStderr();
  EXPECT_EQ(save("full.xwd", TALVOR_XWD, &out), 0);
  std::string devices_err = testing::internal::GetCapturedStderr();
  EXPECT_NE(devices_err.find("xdump: error: writing the window dump failed"), std::string::npos)
      << devices_err;
  EXPECT_EQ(save("null.rgb", TALVOR_RGB, &out), 1) << out;
  EXPECT_EQ(save("null.ps", TALVOR_PS, &out), 1) << out;
  write_file(work() + "/junk.xwd", "this is not a window dump");
  auto bad = run({std::string(TALVOR_BIN_DIR) + "/fromxwd", work() + "/junk.xwd", work() + "/null.rgb"});
  auto bad_xpr = run({std::string(TALVOR_BIN_DIR) + "/xpr", "-input", work() + "/junk.xwd", "-output",
                      work() + "/null.ps"});
  EXPECT_EQ(bad.status, 1) << bad.err;
  EXPECT_EQ(bad_xpr.status, 1) << bad_xpr.err;
  EXPECT_EQ(listing(work()),
            (std::vector<std::string>{"full.xwd", "junk.xwd", "null.ps", "null.rgb"}));
  for (const char* f : {"full.xwd", "junk.xwd", "null.ps", "null.rgb"}) fs::remove(work() + "/" + f);

  // A file size limit below the dump's size makes the writes fail part way.
  struct rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 1000;
  setrlimit(RLIMIT_FSIZE, &small);
  testing::internal::CaptureStderr();
  int r1 = save("big.xwd", TALVOR_XWD, &out);
  int r2 = save("big.rgb", TALVOR_RGB, &out);
  std::string err = testing::internal::GetCapturedStderr();
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, old_handler);
  EXPECT_EQ(r1, 0);
  EXPECT_EQ(r2, 0);
  EXPECT_NE(err.find("xdump: error: writing the window dump failed: File too large"), std::string::npos)
      << err;
  EXPECT_TRUE(listing(work()).empty());
  EXPECT_TRUE(listing(tmp()).empty());
}

TEST_F(Images, PrintingHandsThePostScriptToLpr) {
  std::string record = root.file("record"), copy = root.file("copy");
  write_program(stubs() + "/lpr",
                "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" + record + "'\ncat \"$1\" > '" + copy + "'\n");
  set_path(stubs() + ":" + TALVOR_BIN_DIR + ":/usr/bin:/bin");

  // The set print file, its folder existing and private.
  chmod(work().c_str(), 0700);
  std::string print = work() + "/Talvor image.ps";
  talvor::render::set_print_file(print);
  testing::internal::CaptureStdout();
  EXPECT_EQ(print_3d_window(dpy, scr, win), 1);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Executing: lpr " + print + "\n"), std::string::npos) << out;
  EXPECT_EQ(read_file(record), "1\n" + print + "\n");
  EXPECT_EQ(read_file(copy).substr(0, 4), "%!PS");
  EXPECT_FALSE(fs::exists(print));

  // A print file whose folder is missing (as /usr/tmp, the default's, is on
  // most systems): a fresh private file stands in.
  EXPECT_STREQ(talvor::render::DEFAULT_PRINT_FILE, "/usr/tmp/Talvor_image.ps");
  talvor::render::set_print_file(root.file("no such folder") + "/Talvor_image.ps");
  fs::remove(copy);
  testing::internal::CaptureStdout();
  EXPECT_EQ(print_3d_window(dpy, scr, win), 1);
  testing::internal::GetCapturedStdout();
  std::string sent = read_file(record);
  EXPECT_EQ(sent.rfind("1\n" + tmp() + "/talvor-image-", 0), 0u) << sent;
  EXPECT_EQ(read_file(copy).substr(0, 4), "%!PS");
  EXPECT_TRUE(listing(tmp()).empty());

  // A shared folder (as /var/tmp): its fixed name is not used, and a link
  // planted under that name is left alone.
  const std::string shared = root.file("shared");
  fs::create_directory(shared);
  chmod(shared.c_str(), 01777);
  const std::string planted = root.file("planted");
  write_file(planted, "someone else's file");
  fs::create_symlink(planted, shared + "/Talvor_image.ps");
  talvor::render::set_print_file(shared + "/Talvor_image.ps");
  testing::internal::CaptureStdout();
  EXPECT_EQ(print_3d_window(dpy, scr, win), 1);
  testing::internal::GetCapturedStdout();
  sent = read_file(record);
  EXPECT_EQ(sent.rfind("1\n" + tmp() + "/talvor-image-", 0), 0u) << sent;
  EXPECT_EQ(read_file(planted), "someone else's file");
  EXPECT_EQ(listing(shared), std::vector<std::string>{"Talvor_image.ps"});
  EXPECT_TRUE(listing(tmp()).empty());

  // Without lpr nothing is printed, and that is reported.
  fs::remove(stubs() + "/lpr");
  set_path(std::string(TALVOR_BIN_DIR) + ":/usr/bin:/bin");
  talvor::render::set_print_file(print);
  testing::internal::CaptureStdout();
  EXPECT_EQ(print_3d_window(dpy, scr, win), TALVOR_FAIL);
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Error: lpr not found; nothing printed\n"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(print));
  EXPECT_TRUE(listing(work()).empty());
  EXPECT_TRUE(listing(tmp()).empty());
}

}  // namespace

namespace {

TEST_F(Images, AdaptersFailCleanly) {
  std::string out;
  ASSERT_EQ(save("good.xwd", TALVOR_XWD, &out), 1);
  const std::string bin = TALVOR_BIN_DIR;
  const std::string dump = work() + "/good.xwd", target = work() + "/t.rgb";
  write_file(work() + "/junk.xwd", "this is not a window dump");

  struct Case {
    std::vector<std::string> argv;
    std::string path;  // PATH for the adapter
    int status;        // expected exit status, -1 for any failure
    std::string err;   // part of the standard error expected
  };
  const std::string netpbm = bin + ":/usr/bin:/bin";
  const Case cases[] = {
      {{bin + "/fromxwd", dump}, netpbm, 2, "usage: fromxwd"},
      {{bin + "/fromxwd", work() + "/none.xwd", target}, netpbm, 1, "fromxwd: cannot open"},
      {{bin + "/fromxwd", work() + "/junk.xwd", target}, netpbm, 1, "fromxwd: xwdtopnm failed"},
      {{bin + "/fromxwd", dump, target}, bin, 1, "fromxwd: cannot start xwdtopnm"},
      {{bin + "/togif", dump, target}, netpbm, 1, "togif: sgitopnm failed"},
      {{bin + "/xpr", "-device", "pcl", dump}, netpbm, 2, "only the ps device"},
      {{bin + "/xpr", "-gray", "7", dump}, netpbm, 2, "usage: xpr"},
      {{bin + "/xpr", "-input", dump, "-output", target}, bin, 1, "xpr: cannot start xwdtopnm"},
      {{bin + "/tops"}, netpbm, 2, "usage: tops"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argv[0] + " " + (c.argv.size() > 1 ? c.argv[1] : ""));
    talvor::test::RunOptions opts;
    opts.env = {{"PATH", c.path}};
    auto r = run(c.argv, opts);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(target));
  }

  // The grey PostScript of xpr through -output, and the SGI image in grey through tops.
  auto r = run({bin + "/xpr", "-gray", "4", "-input", dump, "-output", work() + "/g.ps"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(work() + "/g.ps").substr(0, 4), "%!PS");
  ASSERT_EQ(run({bin + "/fromxwd", dump, target}).status, 0);
  r = run({bin + "/tops", target});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, 4), "%!PS");
  EXPECT_EQ(r.out.find("colorimage"), std::string::npos);  // grey without -rgb
  r = run({bin + "/tops", target, "-rgb"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("colorimage"), std::string::npos);
}

}  // namespace
