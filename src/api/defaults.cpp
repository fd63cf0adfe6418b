// Default settings of variables and data sets (see defaults.h).
#include "api/defaults.h"

#include <cstdint>

#include "api/colors.h"
#include "api/vars.h"
#include "engine/constants.h"
#include "engine/context.h"
#include "engine/discard.h"

namespace talvor::api {

namespace {

// Resets one table's curve, color and opacity parts, sets its opacity and
// rebuilds the table from the curve.
void reset_table(int index, int type, int var, float alpha) {
  uint32_t* table = nullptr;
  float* params = nullptr;
  if (talvor_get_color_table_address(index, type, var, &table) != TALVOR_OK || !table) return;
  if (talvor_get_color_table_params(index, type, var, &params) != TALVOR_OK || !params) return;
  talvor_color_table_init_params(params, 1, 1);
  talvor_color_table_set_alpha(params, alpha);
  talvor_color_table_recompute(table, 256, params, 1, 1);
}

}  // namespace

void init_var_color_tables(int index, int var) {
  for (int type : {TALVOR_ISOSURF, TALVOR_CHSLICE, TALVOR_CVSLICE, TALVOR_TRAJ, TALVOR_TOPO})
    reset_table(index, type, var, 255.0f);
  reset_table(index, TALVOR_VOLUME, var, -1.0f);
}

void init_data_set_color_tables(int index) {
  int numvars = 0;
  if (talvor_get_numvars(index, &numvars) != TALVOR_OK) return;
  for (int v = 0; v < numvars && v < MAXVARS; v++) init_var_color_tables(index, v);
  reset_table(index, TALVOR_TOPO, -1, 255.0f);
  talvor_reset_topo_colors(index);
}

void init_new_variable(talvor_context* ctx, int var) {
  if (!ctx || var < 0 || var >= ctx->NumVars || var >= MAXVARS) return;
  talvor::engine::init_graphics_pos(ctx, var);
  init_var_color_tables(ctx->ContextIndex, var);
}

}  // namespace talvor::api
