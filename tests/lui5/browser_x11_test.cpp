// The file browser over temporary directory trees: listing, descending,
// parent, home and root, typed paths, and the path it reports.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"
#include "lui5/lui.h"
#include "run.h"

namespace tl = talvor::test::lui;
using talvor::test::TempDir;

namespace {

// Drives one browser widget through synthetic clicks and keys against a small directory tree that
// is built anew for each test. SetUp makes the tree, points PWD and HOME into it and clears the
// recorded paths. A test then activates the browser on a path, sends input, and compares the
// current directory, the list, the field and the paths the callback recorded. The widget is shared
// by the whole suite, so a test begins with the directory and visibility the previous one left.
std::vector<std::string> chosen;
int on_choose(lui_browser*, char* path) {
  chosen.push_back(path);
  return 0;
}

// A failed query counts as not viewable, and so does a mapped window with an unmapped ancestor.
bool viewable(Window w) {
  XWindowAttributes a;
  return XGetWindowAttributes(tl::display(), w, &a) && a.map_state == IsViewable;
}

class Browser : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(tl::start()) << tl::error(); }
  void SetUp() override {
    // A fatal failure in SetUp keeps gtest from running the test body, so no test goes on with a
    // null display.
    ASSERT_NE(tl::display(), nullptr) << tl::error();
    root = dir.path();
    // Parents come before children, and all directories before the files written into them. u
    // stays empty for the home test, and user2 begins with the same letter so that root/u is a
    // string prefix of root/user2.
    mkdir((root + "/run").c_str(), 0755);
    mkdir((root + "/run/deep").c_str(), 0755);
    mkdir((root + "/u").c_str(), 0755);
    mkdir((root + "/user2").c_str(), 0755);
    for (const char* f : {"run/f", "run/b", "run/a", "user2/g", "top.txt"})
      talvor::test::write_file(root + "/" + f, "x");
    // Set again for each test because the environment is process-wide and one test moves PWD to
    // root/u.
    setenv("PWD", root.c_str(), 1);
    setenv("HOME", (root + "/u").c_str(), 1);
    if (!br) {
      br = LUI_BrowserCreate(400, 400);
      LUI_BrowserCallback(br, on_choose);
    }
    chosen.clear();
  }
  // The ASSERT leaves only this helper, so a test continues after a failure here.
  void open(const std::string& path) {
    LUI_BrowserActivate(br, path.c_str());
    ASSERT_TRUE(tl::settle(br->window));
    tl::settle(br->list->window);
    tl::settle(br->field->window);
    tl::settle(br->ok_button->window);
  }
  std::vector<std::string> listing() {
    std::vector<std::string> v;
    for (int i = 0; i < br->list->numstrings; i++) v.push_back(br->list->strings[i]);
    return v;
  }
  // Clicks 5 pixels into row i below the border; with a 13-pixel font, row 3 is hit 44 pixels
  // below it. The index matches the list only while it is not scrolled.
  void click_entry(int i) {
    tl::click(br->list->window, 40, LUI_Border + i * LUI_Font_height + 5);
  }
  void press(lui_newbutton* b) { tl::click(b->window, 30, 10); }
  // The field already shows the current directory, so it is emptied first or the new path would be
  // added to the old one.
  void type_in(const std::string& text) {
    LUI_FieldSetText(br->field, "");
    tl::move(br->field->window, 100, 12);
    tl::type(text);
    tl::key(XK_Return);
  }
  static lui_browser* br;
  TempDir dir;
  std::string root;
};
lui_browser* Browser::br = nullptr;

TEST_F(Browser, ListsSortedWithDirectoriesMarked) {
  open(root);
  EXPECT_EQ(std::string(br->current), root + "/");
  // Byte order puts u/ before user2/, since the slash sorts below the letter s.
  EXPECT_EQ(listing(), (std::vector<std::string>{"run/", "top.txt", "u/", "user2/"}));
  EXPECT_EQ(std::string(br->field->text), root + "/");
  click_entry(0);
  EXPECT_EQ(std::string(br->current), root + "/run/");
  EXPECT_EQ(listing(), (std::vector<std::string>{"a", "b", "deep/", "f"}));
  EXPECT_EQ(std::string(br->field->text), root + "/run/");
}

TEST_F(Browser, OkReportsRelativeToTheWorkingDirectory) {
  open(root + "/run");
  click_entry(3);
  EXPECT_EQ(br->selected, 3);
  press(br->ok_button);
  EXPECT_EQ(chosen, (std::vector<std::string>{"run/f"}));
  EXPECT_TRUE(tl::pump_until([&] { return !viewable(br->window); }));
  // Outside the working directory, and in a directory that only shares its
  // name's prefix with it, the path stays absolute.
  setenv("PWD", (root + "/u").c_str(), 1);
  // The browser was created under another PWD, so this also shows that the variable is not read
  // once at creation.
  open(root + "/user2/");
  click_entry(0);
  press(br->ok_button);
  EXPECT_EQ(chosen.back(), root + "/user2/g");
}

TEST_F(Browser, SecondClickDeselectsAndOkDoesNothing) {
  open(root + "/run/");
  click_entry(1);
  click_entry(1);
  EXPECT_EQ(br->selected, -1);
  EXPECT_EQ(LUI_ListGetStatus(br->list, 1), 0);
  click_entry(0);
  click_entry(1);  // another file moves the selection
  EXPECT_EQ(br->selected, 1);
  EXPECT_EQ(LUI_ListGetStatus(br->list, 0), 0);
  // Clicking the selected row clears it again, leaving OK with nothing to report: no callback runs
  // and the window stays up until Cancel.
  click_entry(1);
  press(br->ok_button);
  EXPECT_TRUE(chosen.empty());
  EXPECT_TRUE(viewable(br->window));
  press(br->cancel_button);
  EXPECT_TRUE(tl::pump_until([&] { return !viewable(br->window); }));
  EXPECT_TRUE(chosen.empty());
}

TEST_F(Browser, ParentHomeAndRoot) {
  open(root + "/run/deep/");
  press(br->parent_button);
  EXPECT_EQ(std::string(br->current), root + "/run/");
  press(br->home_button);
  EXPECT_EQ(std::string(br->current), root + "/u/");
  EXPECT_TRUE(listing().empty());
  press(br->root_button);
  EXPECT_EQ(std::string(br->current), "/");
  // The root has no parent, so the path stays a single slash instead of becoming empty.
  press(br->parent_button);
  EXPECT_EQ(std::string(br->current), "/");
  EXPECT_FALSE(listing().empty());
}

TEST_F(Browser, TypedPaths) {
  open(root);
  type_in(root + "/run");
  EXPECT_EQ(std::string(br->current), root + "/run/");
  EXPECT_EQ(std::string(br->field->text), root + "/run/");
  EXPECT_EQ(listing().size(), 4u);
  // A name that does not exist changes nothing.
  type_in(root + "/nothing");
  EXPECT_EQ(std::string(br->current), root + "/run/");
  EXPECT_TRUE(chosen.empty());
  // A file is reported at once, without OK.
  type_in(root + "/top.txt");
  // The typed path comes back absolute although PWD is root, whereas a file chosen with OK there
  // would be reported as top.txt.
  EXPECT_EQ(chosen, (std::vector<std::string>{root + "/top.txt"}));
  EXPECT_TRUE(tl::pump_until([&] { return !viewable(br->window); }));
}

TEST_F(Browser, ActivationWalksUpFromARemovedDirectory) {
  open(root + "/run/deep/");
  rmdir((root + "/run/deep").c_str());
  // A null path reopens the current directory; deep is gone, so the browser settles on its nearest
  // remaining parent.
  LUI_BrowserActivate(br, nullptr);
  EXPECT_EQ(std::string(br->current), root + "/run/");
  EXPECT_EQ(listing(), (std::vector<std::string>{"a", "b", "f"}));
}

TEST_F(Browser, APathTooLongForTheRecordIsRefused) {
  std::string deep = "/" + std::string(2100, 'd');
  testing::internal::CaptureStderr();
  LUI_BrowserActivate(br, deep.c_str());
  // The path passed has 2101 characters, the slash and 2100 letters; the message counts one more.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "LUI browser: path too long (2102 characters)\n");
  EXPECT_EQ(std::string(br->current), "/");
  EXPECT_EQ(std::string(br->field->text), "/");
}

TEST_F(Browser, ListingIsCappedAtAThousand) {
  std::string big = root + "/big";
  mkdir(big.c_str(), 0755);
  for (int i = 0; i < 1500; i++) talvor::test::write_file(big + "/n" + std::to_string(i), "");
  open(big);
  std::vector<std::string> v = listing();
  EXPECT_EQ(v.size(), 1000u);
  EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
  // Equal names would be neighbors in a sorted list, so this rules out duplicates. Which 1000 of
  // the 1500 names are kept is not checked.
  EXPECT_EQ(std::adjacent_find(v.begin(), v.end()), v.end());
}

}  // namespace
