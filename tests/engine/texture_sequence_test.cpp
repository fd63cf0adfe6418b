// Image-sequence reader: one grey picture per time step, scaled to
// power-of-two sides; refusals for short files, too few pictures and bad
// sizes, with the steps read before a short picture kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run.h"
#include "texture_support.h"

using namespace talvor::engine;
using namespace talvor::engine::test;
using talvor::test::TempDir;
using talvor::test::write_file;

namespace {

// Each test builds a sequence file in memory, writes it to a temporary folder, reads it into a
// fresh context and checks the return value and the per-step texture fields. The pictures come
// from a helper whose bytes count up from seed * 40 and wrap at 256, so neighbouring seeds give
// different pictures: a 4 x 8 frame of seed 0 holds 0 to 31, one of seed 1 holds 40 to 71. A
// reader that mixed up steps or rows would therefore fail the byte comparison.
std::vector<uint8_t> frame(int h, int w, int seed) {
  std::vector<uint8_t> f(static_cast<size_t>(h * w));
  for (int i = 0; i < h * w; i++) f[static_cast<size_t>(i)] = static_cast<uint8_t>(seed * 40 + i);
  return f;
}

TEST(TextureSequence, FramesPerStepExactAtPowerOfTwoSides) {
  TempDir dir;
  const std::string path = dir.path() + "/seq.bin";
  std::vector<std::vector<uint8_t>> frames = {frame(4, 8, 0), frame(4, 8, 1), frame(4, 8, 2),
                                              frame(4, 8, 3)};
  write_file(path, sequence_file(4, 4, 8, frames));
  auto ctx = texture_context(3);  // a fourth picture is fine and not read
  ASSERT_EQ(read_texture_sequence(ctx.get(), path.c_str()), 1);
  for (int t = 0; t < 3; t++) {
    SCOPED_TRACE(t);
    EXPECT_EQ(ctx->TextureWidth[t], 8);
    EXPECT_EQ(ctx->TextureHeight[t], 4);
    EXPECT_EQ(ctx->TextureComponents[t], 1);
    const auto* px = static_cast<const uint8_t*>(ctx->TextureImage[t]);
    // Both sides are already powers of two, so the 4 * 8 = 32 bytes must come back unscaled and in
    // file order.
    EXPECT_EQ(std::vector<uint8_t>(px, px + 32), frames[static_cast<size_t>(t)]);
  }
  // Each step needs its own buffer; one shared buffer would leave every step showing the last
  // picture.
  EXPECT_NE(ctx->TextureImage[0], ctx->TextureImage[1]);
  EXPECT_EQ(ctx->TextureImage[3], nullptr);
}

TEST(TextureSequence, ScaledFramesKeepTheTopRowFirst) {
  TempDir dir;
  const std::string path = dir.path() + "/seq.bin";
  // 3 rows x 5 columns: top row 200, the rest 10. Scaled to 4 x 4.
  std::vector<uint8_t> f(15, 10);
  // The first five bytes are row 0 of the file, which is the top row of the picture.
  std::fill(f.begin(), f.begin() + 5, 200);
  write_file(path, sequence_file(2, 3, 5, {f, f}));
  auto ctx = texture_context(2);
  ASSERT_EQ(read_texture_sequence(ctx.get(), path.c_str()), 1);
  EXPECT_EQ(ctx->TextureWidth[1], 4);
  EXPECT_EQ(ctx->TextureHeight[1], 4);
  const auto* px = static_cast<const uint8_t*>(ctx->TextureImage[1]);
  for (int x = 0; x < 4; x++) {
    EXPECT_EQ(px[x], 200);
    // Index 12 is where the last of the four scaled rows starts (3 * 4), so a vertical flip would
    // put 200 here.
    EXPECT_EQ(px[12 + x], 10);
  }
}

TEST(TextureSequence, Refusals) {
  TempDir dir;
  const std::string path = dir.path() + "/seq.bin";
  const auto two = std::vector<std::vector<uint8_t>>{frame(2, 2, 0), frame(2, 2, 1)};
  struct Case {
    const char* what;
    std::string file;
  };
  // The header is three 4-byte words, so 11 bytes fall one short. The picture count must reach the
  // context's three steps, which 2 does not. In the last case height times width is far beyond 32
  // bits while only 8 picture bytes follow.
  const std::vector<Case> cases = {
      {"empty", ""},
      {"short header", sequence_file(3, 2, 2, {}).substr(0, 11)},
      {"too few pictures", sequence_file(2, 2, 2, two)},
      {"zero height", sequence_file(3, 0, 2, {})},
      {"negative width", sequence_file(3, 2, -2, {})},
      {"huge sizes", sequence_file(3, 0x7fffffff, 0x7fffffff, two)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(path, c.file);
    // A new context for each case makes the null check below speak for this file alone.
    auto ctx = texture_context(3);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(read_texture_sequence(ctx.get(), path.c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(ctx->TextureImage[0], nullptr);
  }
  auto ctx = texture_context(3);
  EXPECT_EQ(read_texture_sequence(ctx.get(), (dir.path() + "/missing").c_str()), 0);

  // A short third picture: the first two steps stay defined.
  std::string file = sequence_file(3, 2, 2, two);
  // The header promises three pictures of 4 bytes; the third gets only these 2.
  file += "\x01\x02";
  write_file(path, file);
  EXPECT_EQ(read_texture_sequence(ctx.get(), path.c_str()), 0);
  EXPECT_NE(ctx->TextureImage[0], nullptr);
  EXPECT_NE(ctx->TextureImage[1], nullptr);
  EXPECT_EQ(ctx->TextureImage[2], nullptr);
}

}  // namespace
