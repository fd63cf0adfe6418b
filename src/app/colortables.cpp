// The front end's default color tables: the interface's one rule for them
// (api/defaults.h), which every data set and every new variable gets
// whichever way it is made; the panel calls these when it is built and when
// it adds a variable. Also the table lookups and curve recomputation the
// color editors share.
#include "app/colortables.h"

#include "api/defaults.h"
#include "api/colors.h"
#include "api/vars.h"
#include "engine/constants.h"

namespace talvor::app {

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

void init_var_colortable(int slot, int var) { talvor::api::init_var_color_tables(slot, var); }

void init_colortables(int slot) { talvor::api::init_data_set_color_tables(slot); }

}  // namespace talvor::app
