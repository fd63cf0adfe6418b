// Script commands for the view: the view matrix, the six fixed views, a view
// given as rotations, scale and translation, and the camera.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "api/talvor.h"
#include "api/view.h"
#include "script/commands.h"
#include "script/commands_bind.h"

namespace talvor::script::detail {
namespace {

// The sixteen numbers travel as one braced word, which is why only two words are expected after
// the command name. Tcl_Eval holds such a word at line length, but a matrix passed through a
// variable is bound by the shorter limit for variable values. The array starts as zeros, so no
// element is left uninitialised before the call.
int cmd_set_matrix(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 2, 2)) return TCL_ERROR;
  float m[16] = {};
  string_to_float_array(argv[2], 16, m);
  return error_check(interp, argv[0], talvor_set_matrix(word_to_int(argv[1]), m));
}

int cmd_get_matrix(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 1, 1)) return TCL_ERROR;
  float m[16] = {};
  int code = talvor_get_matrix(word_to_int(argv[1]), m);
  // The check comes before the loop because elements are added to whatever the result already
  // holds, and a failed call must not get matrix numbers appended to its message.
  if (error_check(interp, argv[0], code)) return TCL_ERROR;
  for (float v : m) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", v);
    // Tcl_AppendElement writes a blank before each element, the first included, so a reader should
    // split the answer on blanks and not count on its first character.
    Tcl_AppendElement(interp, text);
  }
  return TCL_OK;
}

int cmd_set_ortho_view(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 2, 2)) return TCL_ERROR;
  static const struct {
    const char* name;
    int view;
  } views[] = {
      {"TALVOR_NORTH", TALVOR_NORTH}, {"TALVOR_SOUTH", TALVOR_SOUTH}, {"TALVOR_EAST", TALVOR_EAST},
      {"TALVOR_WEST", TALVOR_WEST},   {"TALVOR_TOP", TALVOR_TOP},     {"TALVOR_BOTTOM", TALVOR_BOTTOM},
  };
  int view = -1;  // no view: the interface answers "undefined constant"
  // Names must match exactly, capitals included; a number in place of a name leaves view at -1.
  for (const auto& v : views)
    if (std::strcmp(v.name, argv[2]) == 0) view = v.view;
  return error_check(interp, argv[0], talvor_set_ortho_view(word_to_int(argv[1]), view));
}

int cmd_set_view(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 4, 8)) return TCL_ERROR;
  // The defaults for words left out: the three rotations are required by the count check, the
  // scale falls back to 1 and the translation to 0.
  float v[7] = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f};
  // argc includes the command name, so three rotations alone give argc 5 and fill v[0] to v[2],
  // while all seven values give argc 9 and fill v[0] to v[6].
  for (int i = 0; i < 7 && 2 + i < argc; i++) v[i] = word_to_float(argv[2 + i]);
  return error_check(interp, argv[0],
                     talvor_set_view(word_to_int(argv[1]), v[0], v[1], v[2], v[3], v[4], v[5], v[6]));
}

int cmd_get_view(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 1, 1)) return TCL_ERROR;
  float v[7] = {};
  // The addresses follow the order cmd_set_view passes its values in: rotations, scale,
  // translation.
  int code = talvor_get_view(word_to_int(argv[1]), &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]);
  // A value that rounds to zero is shown as 0, never "-0" (the decomposed
  // matrix gives -0 and tiny negatives for an unrotated view).
  for (float& x : v)
    if (std::fabs(x) <= 0.5f) x = 0.0f;
  // Only whole numbers are answered: a rotation of 44.7 reads as 45. Scripts that need the
  // fractions can use talvor_get_matrix.
  tcl_set_result(interp, "%.0f %.0f %.0f %.0f %.0f %.0f %.0f", v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
  return error_check(interp, argv[0], code);
}

// All four words are required, unlike in cmd_set_view. The second is read as an integer and the
// last two as floats, in the order cmd_get_camera answers them.
int cmd_set_camera(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 4, 4)) return TCL_ERROR;
  return error_check(interp, argv[0],
                     talvor_set_camera(word_to_int(argv[1]), word_to_int(argv[2]), word_to_float(argv[3]),
                                       word_to_float(argv[4])));
}

int cmd_get_camera(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 1, 1)) return TCL_ERROR;
  int perspective = 0;
  float frontclip = 0.0f, zoom = 0.0f;
  int code = talvor_get_camera(word_to_int(argv[1]), &perspective, &frontclip, &zoom);
  // The cast makes the argument match %u, since a variadic call does no conversion to the type the
  // format names.
  tcl_set_result(interp, "%u %g %g", static_cast<unsigned>(perspective), frontclip, zoom);
  return error_check(interp, argv[0], code);
}

const CommandEntry view_table[] = {
    {"talvor_set_matrix", cmd_set_matrix},
    {"talvor_get_matrix", cmd_get_matrix},
    {"talvor_set_ortho_view", cmd_set_ortho_view},
    {"talvor_set_view", cmd_set_view},
    {"talvor_get_view", cmd_get_view},
    {"talvor_set_camera", cmd_set_camera},
    {"talvor_get_camera", cmd_get_camera},
};

}  // namespace

TALVOR_CMD_GROUP(view_commands, view_table)

}  // namespace talvor::script::detail
