// SGI image reader: pictures read back against what the writer stored
// (verbatim and run-length, 1, 3 and 4 channels), top row first, the fourth
// byte 0; hostile and truncated files refused with a message; the still
// texture scaled to power-of-two sides and shared by every step.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "run.h"
#include "texture_support.h"

using namespace talvor::engine;
using namespace talvor::engine::test;
using talvor::test::TempDir;
using talvor::test::write_file;

namespace {

// The pixels the reader must give for a picture: top row first, channels 0-2
// (channel 0 thrice for fewer than three), fourth byte 0.
std::vector<uint8_t> expected_pixels(const Planes& p) {
  // The planes are indexed channel, row, column, and every row is taken to be as wide as the
  // first, so an empty picture would index out of range here.
  const size_t zs = p.size(), ys = p[0].size(), xs = p[0][0].size();
  std::vector<uint8_t> out;
  for (size_t i = 0; i < ys; i++) {
    // SGI files store the bottom row first, so the source row counts down: with 3 rows, output row
    // 0 comes from stored row 2.
    const size_t y = ys - 1 - i;
    for (size_t x = 0; x < xs; x++) {
      out.push_back(p[0][y][x]);
      // A picture with one channel repeats channel 0 and comes out grey; with four channels the
      // last is left out, as the byte pushed after the colours is a constant 0.
      out.push_back(p[zs >= 3 ? 1 : 0][y][x]);
      out.push_back(p[zs >= 3 ? 2 : 0][y][x]);
      out.push_back(0);
    }
  }
  return out;
}

struct ReadCase {
  bool rle;
  unsigned xs, ys, zs;
};

TEST(TextureRgb, ReadsBackWhatWasWritten) {
  TempDir dir;
  // The 300 pixel rows matter for run-length: a packet's count has 7 bits, at most 127, so such a
  // row needs at least three packets. The 1 x 1 picture is the smallest that can be stored.
  const std::vector<ReadCase> cases = {{false, 5, 3, 1}, {false, 17, 4, 3}, {false, 9, 6, 4},
                                       {true, 5, 3, 1},  {true, 300, 4, 3}, {true, 9, 6, 4},
                                       {true, 1, 1, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.rle ? "rle " : "verbatim ") << c.xs << "x" << c.ys
                                    << "x" << c.zs);
    Planes p = pattern(c.xs, c.ys, c.zs);
    if (c.zs == 4)  // the alpha plane must not reach the pixels
      for (auto& row : p[3]) std::fill(row.begin(), row.end(), 0xff);
    const std::string path = dir.path() + "/img.rgb";
    write_file(path, c.rle ? sgi_rle(p) : sgi_verbatim(p));
    RGBImage* img = ReadRGB(path.c_str());
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->sizeX, static_cast<int>(c.xs));
    EXPECT_EQ(img->sizeY, static_cast<int>(c.ys));
    const auto want = expected_pixels(p);
    EXPECT_EQ(std::vector<uint8_t>(img->data, img->data + want.size()), want);
    FreeRGB(img);
  }
}

TEST(TextureRgb, Round2) {
  // The nearest power of two wins and a tie goes up: 5 is 1 from 4 and 3 from 8, so 4, while 6 is
  // 2 from both, so 8. Zero and negatives give 0, and the largest int stops at 1 << 30 because 1
  // << 31 does not fit an int.
  const std::vector<std::pair<int, int>> cases = {{0, 0},   {1, 1},    {2, 2},    {3, 4},
                                                  {5, 4},   {6, 8},    {100, 128}, {50, 64},
                                                  {2000, 2048}, {-3, 0}, {0x7fffffff, 1 << 30}};
  for (auto [n, want] : cases) EXPECT_EQ(round2(n), want) << n;
}

// A byte string from a literal, embedded zero bytes included.
template <size_t N>
std::string B(const char (&lit)[N]) {
  // N counts the literal's closing zero, which is dropped. Passing the length keeps inner zeros,
  // so B("\x84\x01\x00") has 3 bytes rather than 2.
  return std::string(lit, N - 1);
}

struct BadCase {
  const char* what;
  std::string file;
  const char* message;
};

// A run-length file of one row, 4 pixels wide, in one channel, so each table has a single entry.
// The 512 byte header and two 4 byte entries put the data at offset 520. Offset and length are
// written as given, which lets a case state values that do not match the data.
std::string rle_with_tables(uint32_t offset, uint32_t length, const std::string& data) {
  std::string f = sgi_header(474, 1, 1, 2, 4, 1, 1);
  sgi_put32(f, offset);
  sgi_put32(f, length);
  return f + data;
}

TEST(TextureRgb, RefusesHostileAndTruncatedFiles) {
  TempDir dir;
  const std::string good = sgi_verbatim(pattern(8, 4, 3));
  // Each file breaks one rule while the rest stays plausible: the bad magic case still carries all
  // 2 x 2 x 3 = 12 pixel bytes. Truncated tables need 3 rows x 3 channels x 8 = 72 bytes and have
  // 40. In the overflow case 0xfffffff0 + 0x20 wraps to 0x10 in 32 bits, so a plain end check
  // would pass. In the packets a set high bit means literal bytes: 0x86 announces 6 for a row of
  // 4, 0x05 repeats a value 5 times.
  const std::vector<BadCase> cases = {
      {"empty", "", "too short"},
      {"short header", good.substr(0, 7), "too short"},
      {"bad magic", sgi_header(475, 0, 1, 3, 2, 2, 3) + std::string(12, 'a'), "magic"},
      {"two bytes per channel", sgi_header(474, 0, 2, 3, 2, 2, 3) + std::string(24, 'a'),
       "byte per channel"},
      {"unknown storage", sgi_header(474, 2, 1, 3, 2, 2, 3) + std::string(12, 'a'), "storage"},
      {"no pixels", sgi_header(474, 0, 1, 3, 0, 2, 3), "no pixels"},
      {"truncated planes", good.substr(0, good.size() - 1), "shorter than its image"},
      {"huge verbatim", sgi_header(474, 0, 1, 3, 8000, 8000, 3) + std::string(100, 'a'),
       "shorter than its image"},
      {"huge run-length", sgi_header(474, 1, 1, 3, 65535, 65535, 4) + std::string(100, 'a'),
       "too large"},
      {"truncated tables", sgi_header(474, 1, 1, 3, 4, 3, 3) + std::string(40, 'a'),
       "run-length tables"},
      {"offset past end", rle_with_tables(5000, 3, B("\x84\x01\x00")), "outside the file"},
      {"offset overflow", rle_with_tables(0xfffffff0u, 0x20, B("\x84\x01\x00")), "outside the file"},
      {"length over scratch", rle_with_tables(520, 2000, std::string(2000, '\x01')),
       "too long"},
      {"repeat past width", rle_with_tables(520, 3, B("\x05\x01\x00")), "bad run-length"},
      {"literal past width", rle_with_tables(520, 7, B("\x86\x01\x02\x03\x04\x05\x06")),
       "bad run-length"},
      {"literal past data", rle_with_tables(520, 3, B("\x84\x01\x02")), "bad run-length"},
      {"repeat without value", rle_with_tables(520, 1, B("\x04")), "bad run-length"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.path() + "/bad.rgb";
    write_file(path, c.file);
    testing::internal::CaptureStderr();
    RGBImage* img = ReadRGB(path.c_str());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(img, nullptr);
    // On the expected path img is null here, so FreeRGB has to accept null.
    FreeRGB(img);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(ReadRGB((dir.path() + "/missing.rgb").c_str()), nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  // The whole text is compared, so the reader must print exactly one line with the path and the
  // system's reason.
  EXPECT_EQ(err, dir.path() + "/missing.rgb: " + std::strerror(ENOENT) + "\n");
}

TEST(TextureRgb, RunLengthRowEndingEarlyIsBlack) {
  TempDir dir;
  const std::string path = dir.path() + "/short.rgb";
  // The packet 0x02 0x09 repeats 9 twice and the zero count ends the row, leaving pixels 2 and 3
  // of 4 unwritten by the data; they must read as 0, not as leftover memory.
  write_file(path, rle_with_tables(520, 3, B("\x02\x09\x00")));
  RGBImage* img = ReadRGB(path.c_str());
  ASSERT_NE(img, nullptr);
  const std::vector<uint8_t> want = {9, 9, 9, 0, 9, 9, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(img->data, img->data + 16), want);
  FreeRGB(img);
}

TEST(TextureRgb, StillTextureScaledAndSharedByEveryStep) {
  TempDir dir;
  // 100 x 50: top (last file) row red, everything else blue.
  Planes p(3, std::vector<std::vector<uint8_t>>(50, std::vector<uint8_t>(100, 0)));
  for (auto& row : p[2]) std::fill(row.begin(), row.end(), 200);
  // Row 49 is stored last and is therefore the top row; its blue, set with all the others above,
  // is cleared again on the next line.
  std::fill(p[0][49].begin(), p[0][49].end(), 250);
  std::fill(p[2][49].begin(), p[2][49].end(), 0);
  const std::string path = dir.path() + "/still.rgb";
  write_file(path, sgi_rle(p));
  auto ctx = texture_context(5);
  ASSERT_EQ(read_texture_image(ctx.get(), path.c_str()), 1);
  for (int t = 0; t < 5; t++) {
    EXPECT_EQ(ctx->TextureWidth[t], 128);
    EXPECT_EQ(ctx->TextureHeight[t], 64);
    EXPECT_EQ(ctx->TextureComponents[t], 4);
    // Equal pointers show that the steps share one block instead of holding copies.
    EXPECT_EQ(ctx->TextureImage[t], ctx->TextureImage[0]);
  }
  EXPECT_EQ(ctx->TextureImage[5], nullptr);
  const auto* px = static_cast<const uint8_t*>(ctx->TextureImage[0]);
  for (int x = 0; x < 128; x++) {  // first row: the picture's top row
    EXPECT_EQ(px[4 * x], 250);
    EXPECT_EQ(px[4 * x + 2], 0);
    EXPECT_EQ(px[4 * x + 3], 0);
  }
  // Row 63 is the last of the 64 scaled rows, at 4 bytes a pixel, and must hold the blue of the
  // picture's bottom.
  const uint8_t* last = px + 63 * 128 * 4;
  EXPECT_EQ(last[0], 0);
  EXPECT_EQ(last[2], 200);
}

TEST(TextureRgb, WidthLimitAndGlMaximum) {
  TempDir dir;
  const std::string wide = dir.path() + "/wide.rgb", tall = dir.path() + "/tall.rgb";
  // One pixel over the widest accepted row: 1025 is refused and leaves the table empty, while 1024
  // below loads. Height has no such limit at 1024, as 2000 rows are accepted and scaled to 2048.
  write_file(wide, sgi_rle(Planes(3, std::vector<std::vector<uint8_t>>(
                                         1, std::vector<uint8_t>(1025, 7)))));
  write_file(tall, sgi_rle(Planes(3, std::vector<std::vector<uint8_t>>(
                                         2000, std::vector<uint8_t>(1024, 7)))));
  auto ctx = texture_context(2);
  EXPECT_EQ(read_texture_image(ctx.get(), wide.c_str()), 0);
  EXPECT_EQ(ctx->TextureImage[0], nullptr);
  ASSERT_EQ(read_texture_image(ctx.get(), tall.c_str()), 1);
  EXPECT_EQ(ctx->TextureWidth[1], 1024);
  EXPECT_EQ(ctx->TextureHeight[1], 2048);
  EXPECT_EQ(static_cast<const uint8_t*>(ctx->TextureImage[1])[4 * (2048 * 1024 - 1)], 7);
  free_textures(ctx.get());

  auto* saved = max_texture_size;
  max_texture_size = [] { return 512; };
  const int ok = read_texture_image(ctx.get(), tall.c_str());
  // The hook is global, so it is put back before the assertion, which would leave the test early
  // and keep the limit of 512 for later tests.
  max_texture_size = saved;
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(ctx->TextureWidth[0], 512);
  EXPECT_EQ(ctx->TextureHeight[0], 512);
}

TEST(TextureRgb, DefineTextureIgnoresStepsOutsideTheData) {
  auto ctx = texture_context(3);
  static uint8_t pixel[4];
  // With 3 steps the valid indexes are 0 to 2, so 3 is the first one past the data and the others
  // lie further out on both sides.
  for (int t : {-1, 3, 400, 100000}) define_texture(ctx.get(), t, 1, 1, 4, pixel);
  define_texture(ctx.get(), 2, 1, 1, 4, pixel);
  EXPECT_EQ(ctx->TextureImage[2], pixel);
  EXPECT_EQ(ctx->TextureImage[3], nullptr);
  init_image(ctx.get());  // the block is not ours to free
  EXPECT_EQ(ctx->TextureImage[2], nullptr);
}

}  // namespace
