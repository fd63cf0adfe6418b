// Who frees the pictures of a texture table: the blocks the two readers made
// go when the table is emptied again (a data set opened anew loads its
// texture again) and when the context goes; a caller's block defined into
// the table is never freed by it. Heap use is read from the allocator (the
// sanitizer build has its own allocator and finds leaks by itself).
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/context.h"
#include "run.h"
#include "texture_support.h"

using namespace talvor::engine;
using namespace talvor::engine::test;
using talvor::test::TempDir;
using talvor::test::write_file;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kHeapFigures = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kHeapFigures = false;
#else
constexpr bool kHeapFigures = true;
#endif
#else
constexpr bool kHeapFigures = true;
#endif

int64_t heap_in_use() { return static_cast<int64_t>(mallinfo2().uordblks); }

class TextureBlocks : public testing::Test {
 protected:
  void SetUp() override {
    // Eight 64 x 64 grey pictures (32 KB) and one 64 x 32 still picture.
    std::vector<std::vector<uint8_t>> frames(8, std::vector<uint8_t>(64 * 64, 9));
    write_file(seq_, sequence_file(8, 64, 64, frames));
    write_file(rgb_, sgi_verbatim(pattern(64, 32, 3)));
  }
  TempDir dir_;
  const std::string seq_ = dir_.path() + "/seq.bin";
  const std::string rgb_ = dir_.path() + "/still.rgb";
};

TEST_F(TextureBlocks, LoadingAgainGivesTheOldPicturesBack) {
  auto ctx = texture_context(8);
  ASSERT_EQ(read_texture_sequence(ctx.get(), seq_.c_str()), 1);
  ASSERT_EQ(read_texture_image(ctx.get(), rgb_.c_str()), 1);
  init_image(ctx.get());
  const int64_t before = heap_in_use();
  for (int i = 0; i < 40; i++) {
    init_image(ctx.get());
    ASSERT_EQ(read_texture_sequence(ctx.get(), seq_.c_str()), 1);
    init_image(ctx.get());
    ASSERT_EQ(read_texture_image(ctx.get(), rgb_.c_str()), 1);
  }
  init_image(ctx.get());
  if (kHeapFigures) {
    EXPECT_LT(heap_in_use() - before, 16 * 1024) << "40 loads of 40 KB each";
  }
}

TEST_F(TextureBlocks, ACallersPictureStaysTheCallers) {
  static uint8_t mine[64 * 64 * 4];
  const int64_t before = heap_in_use();
  {
    auto ctx = texture_context(8);
    ASSERT_EQ(read_texture_sequence(ctx.get(), seq_.c_str()), 1);
    // The caller replaces every step: the readers' pictures are still theirs
    // to give back, the caller's is not.
    for (int t = 0; t < 8; t++) define_texture(ctx.get(), t, 64, 64, 4, mine);
    init_image(ctx.get());
    EXPECT_EQ(ctx->TextureImage[0], nullptr);
    define_texture(ctx.get(), 3, 64, 64, 4, mine);
    ASSERT_EQ(read_texture_image(ctx.get(), rgb_.c_str()), 1);
    define_texture(ctx.get(), 5, 64, 64, 4, mine);
  }  // the context goes with its table
  mine[0] = 1;  // still ours
  if (kHeapFigures) {
    EXPECT_LT(heap_in_use() - before, 4 * 1024);
  }
}

TEST_F(TextureBlocks, DestroyingAContextGivesItsPicturesBack) {
  const int64_t before = heap_in_use();
  for (int i = 0; i < 20; i++) {
    talvor_context* c = new_context();
    ASSERT_NE(c, nullptr);
    c->NumTimes = 8;
    ASSERT_EQ(read_texture_sequence(c, seq_.c_str()), 1);
    destroy_context(c, 0);
  }
  if (kHeapFigures) {
    EXPECT_LT(heap_in_use() - before, 16 * 1024) << "20 contexts of 32 KB";
  }
}

}  // namespace
