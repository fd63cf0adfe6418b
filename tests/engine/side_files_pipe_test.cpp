// The files a data set reads beside its grid file are taken only when they
// are regular files: a named pipe under the name of the topography, the map
// outlines, the texture image or the image sequence is refused at once with
// the reader's failure, instead of stopping the program until some writer
// comes.
#include <gtest/gtest.h>

#include <string>

#include "engine/context.h"
#include "engine/map.h"
#include "engine/texture.h"
#include "engine/topography.h"
#include "named_pipe.h"
#include "run.h"
#include "texture_support.h"
#include "topo_support.h"

using namespace talvor::engine;
using namespace talvor::engine::test;
using talvor::test::NamedPipe;
using talvor::test::TempDir;

namespace {

TEST(SideFiles, NamedPipesAreRefusedAtOnce) {
  TempDir dir;
  NamedPipe pipe(dir.file("EARTH.TOPO"));
  ASSERT_TRUE(pipe.made());
  const char* name = pipe.path().c_str();
  std::string out, err;
  auto quiet = [&](const std::function<void()>& f) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool unaided = pipe.returns_unaided(f);
    out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
    return unaided;
  };

  auto ctx = sample_context();
  mesh_guard g{ctx.get()};
  int r = -1;
  EXPECT_TRUE(quiet([&] { r = read_topo(ctx.get(), name); }));
  EXPECT_EQ(r, 0);
  EXPECT_EQ(ctx->TopoData, nullptr);
  EXPECT_EQ(out, pipe.path() + " is not a TOPO file\n");

  // Without heights or a texture there is no terrain.
  EXPECT_TRUE(quiet([&] { r = init_topo(ctx.get(), name, 0, 0); }));
  EXPECT_EQ(r, 0);
  EXPECT_EQ(ctx->TopoVertex, nullptr);

  EXPECT_TRUE(quiet([&] { r = init_map(ctx.get(), name); }));
  EXPECT_EQ(r, 0);
  EXPECT_EQ(out, "Map file " + pipe.path() + " is not a regular file\n");

  auto tex = texture_context(2);
  EXPECT_TRUE(quiet([&] { r = read_texture_image(tex.get(), name); }));
  EXPECT_EQ(r, 0);
  EXPECT_EQ(err, pipe.path() + ": not a regular file\n");
  EXPECT_TRUE(quiet([&] { r = read_texture_sequence(tex.get(), name); }));
  EXPECT_EQ(r, 0);
  EXPECT_EQ(out + err, "");
  EXPECT_EQ(tex->TextureImage[0], nullptr);
}

}  // namespace
