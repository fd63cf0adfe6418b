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
  for (float lat : {43.0f, 27.5f, -91.0f})
    for (float lon : {95.0f, 111.0f, 450.0f}) elevation(ctx, lat, lon, &water);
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

// The generator's files: at the sample grid's size over its region (the
// mesh takes the file's size, one height window per vertex), in both header
// forms, and larger ones, over the region and beyond it.
void topography_seeds(const std::string& dir) {
  using talvor::test::program;
  using talvor::test::run;
  const std::vector<std::vector<std::string>> forms = {
      {"-rows", "5", "-cols", "7"},
      {"-float", "-rows", "5", "-cols", "7"},
      {"-rows", "12", "-cols", "9"},
      {"-float", "-rows", "9", "-cols", "12", "-west", "130", "-east", "60", "-north", "70",
       "-south", "20"},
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

// The generator's outlines: a coastline, an entry that is skipped and a
// closed square, inside the sample's box.
void map_seeds(const std::string& dir) {
  talvor::test::run({talvor::test::program("make_maps"), "-topo", scratch_dir() + "/unused.topo",
                     "-map", dir + "/map"});
}

}  // namespace

extern const target topography_target = {"topography", init, topography_one, topography_seeds};
extern const target map_outlines_target = {"map_outlines", init, map_one, map_seeds};

}  // namespace talvor::fuzz
