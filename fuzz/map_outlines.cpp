// The map outline file reader: the lines placed on a flat box and on a
// curved one.
#include "engine/context.h"
#include "engine/map.h"
#include "harness.h"
#include "run.h"

namespace talvor::fuzz {
namespace {

talvor_context* flat_ctx = nullptr;
talvor_context* curved_ctx = nullptr;

void init() {
  if (flat_ctx) return;
  flat_ctx = sample_context(0, false);
  curved_ctx = sample_context(0, true);
  if (!flat_ctx || !curved_ctx) std::abort();
}

void one(const uint8_t* data, size_t size) {
  const std::string& path = input_file(data, size);
  talvor::engine::init_map(flat_ctx, path.c_str());
  talvor::engine::init_map(curved_ctx, path.c_str());
}

// The generator's outlines, at its default region and moved over the
// sample grid's region.
void seeds(const std::string& dir) {
  using talvor::test::program;
  using talvor::test::run;
  run({program("make_maps"), "-topo", scratch_dir() + "/unused.topo", "-map", dir + "/map0"});
  run({program("make_maps"), "-topo", scratch_dir() + "/unused.topo", "-map", dir + "/map1",
       "-west", "95", "-east", "80", "-north", "45", "-south", "30"});
}

}  // namespace

extern const target map_outlines_target = {"map_outlines", init, one, seeds};

}  // namespace talvor::fuzz
