// The readers of what is laid on the box: topography files (read, the
// terrain mesh built, heights looked up, the heights given back) and map
// outline files. Each input goes onto a flat box without a pool and onto a
// curved box with one (where the texture flag builds a mesh even from a
// topography file that cannot be read).
#include <cstdlib>

#include "engine/context.h"
#include "engine/map.h"
#include "engine/topography.h"
#include "harness.h"
#include "run.h"

namespace talvor::fuzz {
namespace {

talvor_context* flat_ctx = nullptr;
talvor_context* curved_ctx = nullptr;

void init() {
  if (flat_ctx) return;
  flat_ctx = must(sample_context(0, false));
  curved_ctx = must(sample_context(4, true));
}

void terrain(talvor_context* ctx, const std::string& path, int texture) {
  using namespace talvor::engine;
  init_topo(ctx, path.c_str(), texture, 0);
  int water = 0;
  for (float lat : {38.0f, 40.0f, -91.0f})
    for (float lon : {87.5f, 90.0f, 450.0f}) elevation(ctx, lat, lon, &water);
  free_topo(ctx);
  free_topo_mesh(ctx);
}

void topography_one(const uint8_t* data, size_t size) {
  const std::string& path = input_file(data, size);
  terrain(flat_ctx, path, 0);
  terrain(curved_ctx, path, 1);
}

void map_one(const uint8_t* data, size_t size) {
  const std::string& path = input_file(data, size);
  talvor::engine::init_map(flat_ctx, path.c_str());
  talvor::engine::init_map(curved_ctx, path.c_str());
}

// The generator's files: over the sample grid's own region and size (the
// mesh takes the file's size), in both header forms, and its default file.
void topography_seeds(const std::string& dir) {
  using talvor::test::program;
  using talvor::test::run;
  const std::vector<std::vector<std::string>> forms = {
      {"-rows", "5", "-cols", "7", "-west", "90", "-east", "84", "-north", "40", "-south", "36"},
      {"-float", "-rows", "5", "-cols", "7", "-west", "90", "-east", "84", "-north", "40",
       "-south", "36"},
      {"-rows", "12", "-cols", "9"},
  };
  int n = 0;
  for (const auto& form : forms) {
    std::vector<std::string> argv = {program("make_maps"), "-topo",
                                     dir + "/topo" + std::to_string(n++), "-map",
                                     scratch_dir() + "/unused.map"};
    argv.insert(argv.end(), form.begin(), form.end());
    run(argv);
  }
}

// The generator's outlines, at its default region and moved over the
// sample grid's region.
void map_seeds(const std::string& dir) {
  using talvor::test::program;
  using talvor::test::run;
  run({program("make_maps"), "-topo", scratch_dir() + "/unused.topo", "-map", dir + "/map0"});
  run({program("make_maps"), "-topo", scratch_dir() + "/unused.topo", "-map", dir + "/map1",
       "-west", "95", "-east", "80", "-north", "45", "-south", "30"});
}

}  // namespace

extern const target topography_target = {"topography", init, topography_one, topography_seeds};
extern const target map_outlines_target = {"map_outlines", init, map_one, map_seeds};

}  // namespace talvor::fuzz
