// lui_gallery on private servers: it shows one of each widget, ends after
// its first full redraw with -once, and its window holds the expected colors.
#include <gtest/gtest.h>

#include <string>

#include "run.h"
#include "xvfb.h"

using talvor::test::program;
using talvor::test::read_file;
using talvor::test::run;
using talvor::test::TempDir;
using talvor::test::Xvfb;

namespace {

struct Image {
  int width = 0, height = 0;
  std::string data;
  unsigned at(int x, int y) const {
    size_t k = (static_cast<size_t>(y) * width + x) * 3;
    auto b = [&](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(data[k + i])); };
    return (b(0) << 16) | (b(1) << 8) | b(2);
  }
};

Image read_ppm(const std::string& bytes) {
  Image img;
  int maxval = 0, used = 0;
  if (sscanf(bytes.c_str(), "P6 %d %d %d%n", &img.width, &img.height, &maxval, &used) != 3) return img;
  img.data = bytes.substr(static_cast<size_t>(used) + 1);
  if (img.data.size() != static_cast<size_t>(img.width) * img.height * 3) img.width = img.height = 0;
  return img;
}

Image gallery(const std::string& screen, const std::vector<std::string>& extra, std::string* err) {
  Xvfb server(screen, extra);
  if (!server.ok()) {
    *err = server.error();
    return {};
  }
  TempDir dir;
  talvor::test::RunOptions opts;
  opts.env = {{"DISPLAY", server.display()}};
  opts.timeout_ms = 30000;
  auto r = run({program("lui_gallery"), "-once", "-dump", dir.file("g.ppm")}, opts);
  if (r.status != 0) {
    *err = "status " + std::to_string(r.status) + ": " + r.err;
    return {};
  }
  return read_ppm(read_file(dir.file("g.ppm")));
}

TEST(Gallery, ShowsEveryWidgetOnTrueColor) {
  std::string err;
  Image img = gallery("1280x1024x24", {}, &err);
  ASSERT_EQ(img.width, 720) << err;
  ASSERT_EQ(img.height, 600);
  // The toggle button is on and filled with its color (0.2, 0.4, 1.0).
  EXPECT_EQ(img.at(111 + 90, 6 + 5), 0x3366ffu);
  // The check button's box is red.
  EXPECT_EQ(img.at(216 + 8, 6 + 10), 0xff0000u);
  // The text field is white inside its frame.
  EXPECT_EQ(img.at(300, 90), 0xffffffu);
  // The color editor's wedge runs from blue to red.
  unsigned left = img.at(345 + 6, 190 + 200 - 13 - 26 + 5);
  unsigned right = img.at(345 + 352, 190 + 200 - 13 - 26 + 5);
  EXPECT_GE(left & 0xffu, 0xf0u);
  EXPECT_LE(left >> 16, 0x10u);
  EXPECT_GE(right >> 16, 0xf0u);
  EXPECT_LE(right & 0xffu, 0x10u);
  // The window background is the toolkit's gray.
  EXPECT_EQ(img.at(200, 240), 0x999999u);
}

TEST(Gallery, RunsOnAnEightBitScreen) {
  std::string err;
  Image img = gallery("1280x1024x8", {"-cc", "3"}, &err);
  ASSERT_EQ(img.width, 720) << err;
  EXPECT_EQ(img.at(216 + 8, 6 + 10), 0xff0000u);
  EXPECT_EQ(img.at(300, 90), 0xffffffu);
}

TEST(Gallery, RejectsUnknownOptions) {
  auto r = run({program("lui_gallery"), "-bogus"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "usage: lui_gallery [-once] [-dump FILE]\n");
}

}  // namespace
