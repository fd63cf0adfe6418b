// Stand-ins for the computations of vars_seams.h whose modules are missing.
#include "api/vars_seams.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/constants.h"
#include "engine/context.h"

namespace talvor::api::seams {

namespace {

int no_expressions(talvor_context*, const char*, char* name, char* message, int* recompute) {
  if (name) name[0] = '\0';
  if (message) std::snprintf(message, 149, "Error:  expressions are not available");
  if (recompute) *recompute = 0;
  return -1;
}

int no_external_functions(talvor_context*, int, const char*) {
  std::printf("Error:  external functions are not available\n");
  return 0;
}

// The height color ramp: heights in km and their colors.
struct ramp_point {
  float height;
  float red, green, blue;
};
constexpr ramp_point ramp[7] = {{-5.0f, 5, 10, 30},     {-0.02f, 45, 50, 150},
                                {-0.015f, 20, 170, 42}, {0.0f, 20, 170, 42},
                                {0.1f, 70, 200, 0},     {1.0f, 165, 42, 42},
                                {2.8f, 200, 200, 200}};

uint32_t pack_opaque(float r, float g, float b) {
  auto byte = [](float c) -> uint32_t {
    if (!(c > 0.0f)) return 0;
    if (c >= 255.0f) return 255;
    return static_cast<uint32_t>(c);
  };
  return 0xff000000u | (byte(b) << 16) | (byte(g) << 8) | byte(r);
}

// White land, the water color in the last entry, and the ramp laid over
// min..max; heights outside the ramp stay white.
void height_colors(uint32_t* table, int size, float min, float max) {
  if (!table || size < 1) return;
  for (int i = 0; i < size - 1; i++) table[i] = 0xffffffffu;
  table[size - 1] = 0xffff1919u;
  if (min == max || !std::isfinite(min) || !std::isfinite(max)) return;
  const float span = static_cast<float>(size - 1) / (max - min);
  for (int p = 0; p < 6; p++) {
    const float s = (ramp[p].height - min) * span;
    const float e = (ramp[p + 1].height - min) * span;
    if (!(e > s)) continue;
    const float dr = (ramp[p + 1].red - ramp[p].red) / (e - s);
    const float dg = (ramp[p + 1].green - ramp[p].green) / (e - s);
    const float db = (ramp[p + 1].blue - ramp[p].blue) / (e - s);
    // The range is clipped to the table before the walk (far-off heights
    // would otherwise make it enormous); the colors are those of the walk.
    const double js = std::trunc(static_cast<double>(s));
    const double je = std::trunc(static_cast<double>(e));
    const double lo = std::fmax(js, 0.0), hi = std::fmin(je, static_cast<double>(size - 1));
    for (double j = lo; j < hi; j += 1.0) {
      const float k = static_cast<float>(j - js);
      table[static_cast<int>(j)] =
          pack_opaque(ramp[p].red + k * dr, ramp[p].green + k * dg, ramp[p].blue + k * db);
    }
  }
}

void store_texture(talvor_context* ctx, int t, int width, int height, int components,
                   void* image) {
  if (!ctx || t < 0 || t >= ctx->NumTimes || t >= MAXTIMES) return;
  ctx->TextureWidth[t] = width;
  ctx->TextureHeight[t] = height;
  ctx->TextureComponents[t] = components;
  ctx->TextureImage[t] = image;
}

}  // namespace

int (*compute_var)(talvor_context*, const char*, char*, char*, int*) = no_expressions;
int (*compute_analysis_variable)(talvor_context*, int, const char*) = no_external_functions;
void (*init_topo_color_table)(uint32_t*, int, float, float) = height_colors;
void (*define_texture)(talvor_context*, int, int, int, int, void*) = store_texture;

}  // namespace talvor::api::seams
