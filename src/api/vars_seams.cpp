// The defaults of the computations of vars_seams.h: the modules.
#include "api/vars_seams.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "api/talvor.h"
#include "engine/constants.h"
#include "engine/context.h"
#include "engine/expression.h"
#include "engine/extfunc.h"
#include "engine/texture.h"
#include "engine/topography.h"

namespace talvor::api::seams {

namespace {

int evaluate_expression(talvor_context* ctx, const char* text, char* name, char* message,
                        int* recompute) {
  return talvor::engine::compute_var(ctx, text, name, message, recompute);
}

// As many copies of the program as there are workers, at least one.
int run_external_function(talvor_context* ctx, int var, const char* path) {
  return talvor::engine::compute_analysis_variable(ctx, var, path,
                                                   std::max(1, talvor::api::num_threads() - 1));
}

}  // namespace

int (*compute_var)(talvor_context*, const char*, char*, char*, int*) = evaluate_expression;
int (*compute_analysis_variable)(talvor_context*, int, const char*) = run_external_function;
void (*init_topo_color_table)(uint32_t*, int, float, float) = talvor::engine::init_topo_color_table;
void (*define_texture)(talvor_context*, int, int, int, int, void*) = talvor::engine::define_texture;

}  // namespace talvor::api::seams
