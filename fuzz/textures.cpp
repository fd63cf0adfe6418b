// The texture readers: SGI image files (one picture for every step) and
// image-sequence files (one grey picture per step), into a context of the
// sample's three steps.
#include <cstdlib>

#include "../tests/engine/texture_support.h"
#include "engine/context.h"
#include "engine/texture.h"
#include "harness.h"

namespace talvor::fuzz {
namespace {

talvor_context* ctx = nullptr;

void init() {
  if (ctx) return;
  ctx = must(talvor::engine::new_context());
  ctx->NumTimes = SAMPLE_TIMES;
  talvor::engine::init_image(ctx);
}

void sgi_one(const uint8_t* data, size_t size) {
  using namespace talvor::engine;
  const std::string& path = input_file(data, size);
  FreeRGB(ReadRGB(path.c_str()));
  read_texture_image(ctx, path.c_str());
  free_textures(ctx);
}

void sequence_one(const uint8_t* data, size_t size) {
  using namespace talvor::engine;
  read_texture_sequence(ctx, input_file(data, size).c_str());
  free_textures(ctx);
}

// The test fixture's writers: verbatim and run-length pictures of one and
// three channels, and sequences of more and fewer pictures than steps.
void sgi_seeds(const std::string& dir) {
  using namespace talvor::engine::test;
  write_file(dir + "/verbatim3", sgi_verbatim(pattern(12, 5, 3)));
  write_file(dir + "/verbatim1", sgi_verbatim(pattern(9, 4, 1)));
  write_file(dir + "/rle3", sgi_rle(pattern(20, 6, 3)));
  write_file(dir + "/rle4", sgi_rle(pattern(7, 3, 4)));
}

void sequence_seeds(const std::string& dir) {
  using namespace talvor::engine::test;
  auto frames = [](int count, int h, int w) {
    std::vector<std::vector<uint8_t>> f(static_cast<size_t>(count));
    for (int k = 0; k < count; k++)
      for (int i = 0; i < h * w; i++) f[size_t(k)].push_back(static_cast<uint8_t>(i * 5 + k * 40));
    return f;
  };
  write_file(dir + "/three", sequence_file(3, 4, 6, frames(3, 4, 6)));
  write_file(dir + "/five", sequence_file(5, 3, 5, frames(5, 3, 5)));
  write_file(dir + "/two", sequence_file(2, 4, 4, frames(2, 4, 4)));
}

}  // namespace

extern const target sgi_image_target = {"sgi_image", init, sgi_one, sgi_seeds};
extern const target image_sequence_target = {"image_sequence", init, sequence_one,
                                             sequence_seeds};

}  // namespace talvor::fuzz
