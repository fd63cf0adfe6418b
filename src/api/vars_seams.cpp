// The defaults of the computations of vars_seams.h: the modules, or a stand-in where one is missing.
#include "api/vars_seams.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/constants.h"
#include "engine/context.h"
#include "engine/expression.h"
#include "engine/texture.h"
#include "engine/topography.h"

namespace talvor::api::seams {

namespace {

int evaluate_expression(talvor_context* ctx, const char* text, char* name, char* message,
                        int* recompute) {
  return talvor::engine::compute_var(ctx, text, name, message, recompute);
}

int no_external_functions(talvor_context*, int, const char*) {
  std::printf("Error:  external functions are not available\n");
  return 0;
}

}  // namespace

int (*compute_var)(talvor_context*, const char*, char*, char*, int*) = evaluate_expression;
int (*compute_analysis_variable)(talvor_context*, int, const char*) = no_external_functions;
void (*init_topo_color_table)(uint32_t*, int, float, float) = talvor::engine::init_topo_color_table;
void (*define_texture)(talvor_context*, int, int, int, int, void*) = talvor::engine::define_texture;

}  // namespace talvor::api::seams
