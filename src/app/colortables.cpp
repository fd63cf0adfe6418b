// The front end's default color tables: the interface's one rule for them
// (api/defaults.h), which every data set and every new variable gets
// whichever way it is made; the panel calls these when it is built and when
// it adds a variable.
#include "app/colortables.h"

#include "api/defaults.h"

namespace talvor::app {

void init_var_colortable(int slot, int var) { talvor::api::init_var_color_tables(slot, var); }

void init_colortables(int slot) { talvor::api::init_data_set_color_tables(slot); }

}  // namespace talvor::app
