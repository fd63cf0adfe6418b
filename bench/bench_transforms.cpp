// Per-vertex transforms of every surface and slice: grid points to
// compressed box coordinates and grid-space normals to compressed box
// normals, over a million points, on a flat (linear) and a curved
// (cylindrical and spherical) display.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "engine/constants.h"
#include "engine/context.h"
#include "engine/projection.h"
#include "engine/transforms.h"

namespace {

using namespace talvor::engine;

// 1048576 points.
constexpr int kPoints = 1 << 20;

// A context set up for one projection, the random input points and normals, and room for the
// results of both transforms. Each benchmark builds its own before its timed loop, so none of this
// is timed.
struct Scene {
  std::unique_ptr<talvor_context> ctx = std::make_unique<talvor_context>();
  std::vector<float> row, col, lev, nx, ny, nz;
  std::vector<int16_t> xyz;
  std::vector<int8_t> normals;

  explicit Scene(int projection) {
    talvor_context& c = *ctx;
    c.Nr = 200;
    c.Nc = 200;
    c.MaxNl = 100;
    c.UserProjection = -1;
    c.UserVerticalSystem = -1;
    // The same four arguments serve all three projections; only the projection code and the box
    // height differ between scenes.
    c.G.Projection = projection;
    c.G.ProjArgs[0] = 80.0f;
    c.G.ProjArgs[1] = 150.0f;
    c.G.ProjArgs[2] = 0.3f;
    c.G.ProjArgs[3] = 0.5f;
    c.G.VerticalSystem = VERT_EQUAL_KM;
    c.G.VertArgs[0] = 0.0f;
    c.G.VertArgs[1] = 0.15f;
    c.Xmin = c.Ymin = -1.0f;
    c.Xmax = c.Ymax = 1.0f;
    // Half the box height: 0.125 for cylindrical, 1 for spherical and 0.5 otherwise. Zmax mirrors
    // it, so the box is centred on z = 0.
    c.Zmin = projection == PROJ_CYLINDRICAL ? -0.125f : (projection == PROJ_SPHERICAL ? -1.0f : -0.5f);
    c.Zmax = -c.Zmin;
    // The set-up calls get nothing but the context, so the grid size, arguments and box limits
    // above must be filled in first. A constructor has no result to report failure with, hence the
    // abort.
    if (!setup_projection(ctx.get()) || !setup_vertical_system(ctx.get())) std::abort();

    // The fixed seed gives every projection the same points, so their times differ by the
    // transform and not by the data.
    std::mt19937 rng(7);
    // Rows and columns span 0 to 199 and levels 0 to 99, the index range of the grid set above.
    // With components within 0.577, about 1/sqrt(3), a normal is never longer than 1, though it is
    // seldom of unit length.
    std::uniform_real_distribution<float> r(0.0f, 199.0f), l(0.0f, 99.0f), n(-0.577f, 0.577f);
    for (int i = 0; i < kPoints; ++i) {
      row.push_back(r(rng));
      col.push_back(r(rng));
      lev.push_back(l(rng));
      nx.push_back(n(rng));
      ny.push_back(n(rng));
      nz.push_back(n(rng));
    }
    // Three values a point, sized now so that the timed calls write into existing memory.
    xyz.resize(3 * kPoints);
    normals.resize(3 * kPoints);
  }
};

void BM_grid_to_compXYZ(benchmark::State& state) {
  Scene s(static_cast<int>(state.range(0)));
  // Views the flat vector as rows of three: point 2 lands in elements 6 to 8.
  auto* out = reinterpret_cast<int16_t(*)[3]>(s.xyz.data());
  for (auto _ : state) {
    grid_to_compXYZ(s.ctx.get(), 0, 0, kPoints, s.row.data(), s.col.data(), s.lev.data(), out);
    benchmark::DoNotOptimize(s.xyz.data());
    benchmark::ClobberMemory();
  }
  // Items are points, so the reported rate is vertices per second.
  state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_project_normals(benchmark::State& state) {
  Scene s(static_cast<int>(state.range(0)));
  auto* out = reinterpret_cast<int8_t(*)[3]>(s.normals.data());
  for (auto _ : state) {
    // The positions go in with the normals, since on a curved display the direction of a normal
    // depends on where it stands.
    project_normals(s.ctx.get(), kPoints, s.row.data(), s.col.data(), s.lev.data(), s.nx.data(), s.ny.data(),
                    s.nz.data(), out);
    benchmark::DoNotOptimize(s.normals.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

// 1: linear latitude-longitude; 20: cylindrical; 21: spherical.
BENCHMARK(BM_grid_to_compXYZ)->Arg(PROJ_LINEAR)->Arg(PROJ_CYLINDRICAL)->Arg(PROJ_SPHERICAL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_project_normals)->Arg(PROJ_LINEAR)->Arg(PROJ_CYLINDRICAL)->Arg(PROJ_SPHERICAL)->Unit(benchmark::kMillisecond);

}  // namespace
