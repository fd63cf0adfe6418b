// The topography file reader and the terrain built from it: read, mesh,
// heights looked up, and the heights given back; on a flat box without a
// pool and on a curved box with one (where the texture flag builds a mesh
// even from a file that cannot be read).
#include "engine/context.h"
#include "engine/topography.h"
#include "harness.h"
#include "run.h"

namespace talvor::fuzz {
namespace {

talvor_context* flat_ctx = nullptr;
talvor_context* curved_ctx = nullptr;

void init() {
  if (flat_ctx) return;
  flat_ctx = sample_context(0, false);
  curved_ctx = sample_context(4, true);
  if (!flat_ctx || !curved_ctx) std::abort();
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

void one(const uint8_t* data, size_t size) {
  const std::string& path = input_file(data, size);
  terrain(flat_ctx, path, 0);
  terrain(curved_ctx, path, 1);
}

// The generator's files: over the sample grid's own region and size (the
// mesh takes the file's size), in both header forms, and its default file.
void seeds(const std::string& dir) {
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

}  // namespace

extern const target topography_target = {"topography", init, one, seeds};

}  // namespace talvor::fuzz
