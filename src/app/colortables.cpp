#include "app/colortables.h"

#include <cstdint>

#include "api/colors.h"
#include "api/vars.h"
#include "engine/constants.h"

namespace talvor::app {

namespace {

// Resets and rebuilds one table, color and opacity parts.
void reset_table(int slot, int type, int var, float alpha) {
  uint32_t* table = nullptr;
  float* params = nullptr;
  if (!color_table_of(slot, type, var, &table, &params)) return;
  talvor_color_table_init_params(params, 1, 1);
  talvor_color_table_set_alpha(params, alpha);
  talvor_color_table_recompute(table, 256, params, 1, 1);
}

}  // namespace

bool color_table_of(int slot, int type, int var, uint32_t** table, float** params) {
  return talvor_get_color_table_address(slot, type, var, table) == 0 &&
         talvor_get_color_table_params(slot, type, var, params) == 0;
}

bool recompute_from_curve(uint32_t* table, float* params, int code) {
  const int color = code == CURVE_COLORS_RESET || code == CURVE_COLORS;
  const int alpha = code == CURVE_OPACITY_RESET || code == CURVE_OPACITY;
  if (!color && !alpha) return false;
  if (code == CURVE_COLORS_RESET || code == CURVE_OPACITY_RESET)
    talvor_color_table_init_params(params, color, alpha);
  talvor_color_table_recompute(table, 256, params, color, alpha);
  return true;
}

void init_var_colortable(int slot, int var) {
  for (int type : {TALVOR_ISOSURF, TALVOR_CHSLICE, TALVOR_CVSLICE, TALVOR_TRAJ, TALVOR_TOPO})
    reset_table(slot, type, var, 255.0f);
  reset_table(slot, TALVOR_VOLUME, var, -1.0f);
}

void init_colortables(int slot) {
  int numvars = 0;
  if (talvor_get_numvars(slot, &numvars) != 0) return;
  for (int v = 0; v < numvars; v++) init_var_colortable(slot, v);
  reset_table(slot, TALVOR_TOPO, -1, 255.0f);
  talvor_reset_topo_colors(slot);
}

}  // namespace talvor::app
