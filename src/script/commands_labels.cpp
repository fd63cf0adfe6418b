// Script commands for text labels, the 3-D cursor and the conversions
// between box, grid and geographic coordinates.
#include <cstring>

#include "api/labels.h"
#include "api/talvor.h"
#include "api/window_api.h"
#include "script/commands.h"
#include "script/commands_bind.h"

namespace talvor::script::detail {
namespace {

// The 4 passed to arg_check counts the words after the command name in argv[0]: a context, two
// integers and the text. A text with blanks has to be quoted or braced, as in {Low pressure}, to
// arrive whole in argv[4]; without that it makes five words and fails the count.
int cmd_make_label(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 4, 4)) return TCL_ERROR;
  return error_check(interp, argv[0],
                     talvor_make_label(word_to_int(argv[1]), word_to_int(argv[2]), word_to_int(argv[3]), argv[4]));
}

// Deletes the label at a window position; no label there is no error.
int cmd_delete_label(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 3, 3)) return TCL_ERROR;
  int ctx = word_to_int(argv[1]);
  int x = word_to_int(argv[2]), y = word_to_int(argv[3]);
  int id = 0;
  // The search takes addresses, so x, y and id need variables of their own; id is used only after
  // a code of 0.
  int code = talvor_find_label(ctx, &x, &y, &id);
  // This test has to come before the next one: a failing command stops a script file, and a spot
  // without a label must not do that.
  if (code == TALVOR_FAIL) return TCL_OK;
  if (code != 0) return error_check(interp, argv[0], code);
  return error_check(interp, argv[0], talvor_delete_label(ctx, id));
}

int cmd_set_cursor(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 4, 4)) return TCL_ERROR;
  return error_check(interp, argv[0],
                     talvor_set_cursor(word_to_int(argv[1]), word_to_float(argv[2]), word_to_float(argv[3]),
                                       word_to_float(argv[4])));
}

int cmd_get_cursor(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 1, 1)) return TCL_ERROR;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  int code = talvor_get_cursor(word_to_int(argv[1]), &x, &y, &z);
  // Six significant digits are kept, so 12.3456789 is answered as 12.3457.
  tcl_set_result(interp, "%g %g %g", x, y, z);
  return error_check(interp, argv[0], code);
}

using ConvertFn = int (*)(int ctx, int t, int var, float a, float b, float c, float* p, float* q, float* r);

// "name ctx t var {a b c}": one point converted, answered "%f %f %f".
template <ConvertFn Convert>
int cmd_convert(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 4, 4)) return TCL_ERROR;
  int ctx = word_to_int(argv[1]);
  float in[3] = {0.0f, 0.0f, 0.0f};
  // The three coordinates are one word, written {1 2 3} or held in a variable and passed as $p. A
  // $ further inside the braces is not replaced, because Tcl_Eval substitutes only a word that
  // begins with it.
  string_to_float_array(argv[4], 3, in);
  float out[3] = {};
  int code = Convert(ctx, word_to_int(argv[2]), varnum(ctx, argv[3]), in[0], in[1], in[2], &out[0], &out[1],
                     &out[2]);
  // The numbers become the answer only on success, so the zeros in out are never reported as a
  // converted point.
  if (code == 0) tcl_set_result(interp, "%f %f %f", out[0], out[1], out[2]);
  return error_check(interp, argv[0], code);
}

// Tcl_CreateCommand drops its client data, so a shared handler could not learn from it which
// conversion to run; each row therefore names its own instance of cmd_convert.
const CommandEntry label_table[] = {
    {"talvor_make_label", cmd_make_label},
    {"talvor_delete_label", cmd_delete_label},
    {"talvor_set_cursor", cmd_set_cursor},
    {"talvor_get_cursor", cmd_get_cursor},
    {"talvor_xyz_to_grid", cmd_convert<talvor_xyz_to_grid>},
    {"talvor_grid_to_xyz", cmd_convert<talvor_grid_to_xyz>},
    {"talvor_xyz_to_geo", cmd_convert<talvor_xyz_to_geo>},
    {"talvor_geo_to_xyz", cmd_convert<talvor_geo_to_xyz>},
};

}  // namespace

TALVOR_CMD_GROUP(label_commands, label_table)

}  // namespace talvor::script::detail
