// Script commands for the data set of a context: time steps, variables and
// grid sizes, projection and vertical system, topography coloring and the
// derived variables (clones, external functions, expressions).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "api/talvor.h"
#include "api/vars.h"
#include "engine/context.h"
#include "script/commands.h"
#include "script/commands_bind.h"

namespace talvor::script::detail {
namespace {

// The handlers in this table share this shape. arg_check counts the words after the command name,
// so 1, 1 asks for exactly one argument, and it has to pass before argv[1] is read. The answer is
// written before the code is checked, and error_check then decides the status Tcl sees. If the
// call fails without writing n, the text set here is "0".
int cmd_get_numtimes(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 1, 1)) return TCL_ERROR;
  int n = 0;
  int code = talvor_get_numtimes(word_to_int(argv[1]), &n);
  tcl_set_result(interp, "%d", n);
  return error_check(interp, argv[0], code);
}

// Both numbers are padded with zeros: day 5 and 3600 seconds are answered as "00005 003600". The
// widths are minimums, so a longer number is printed whole and not cut.
int cmd_get_time_stamp(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 2, 2)) return TCL_ERROR;
  int day = 0, seconds = 0;
  int code = talvor_get_time_stamp(word_to_int(argv[1]), word_to_int(argv[2]), &day, &seconds);
  tcl_set_result(interp, "%05d %06d", day, seconds);
  return error_check(interp, argv[0], code);
}

// Passes four integers on in script order and writes no answer of its own, so what the script gets
// back comes from error_check alone.
int cmd_set_time_stamp(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 4, 4)) return TCL_ERROR;
  return error_check(interp, argv[0],
                     talvor_set_time_stamp(word_to_int(argv[1]), word_to_int(argv[2]), word_to_int(argv[3]),
                                           word_to_int(argv[4])));
}

int cmd_get_timestep(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 1, 1)) return TCL_ERROR;
  int t = 0;
  int code = talvor_get_timestep(word_to_int(argv[1]), &t);
  tcl_set_result(interp, "%d", t);
  return error_check(interp, argv[0], code);
}

// The step is not compared with the number of steps here. Its range is left to the interface,
// whose code becomes the status of the command.
int cmd_set_timestep(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 2, 2)) return TCL_ERROR;
  return error_check(interp, argv[0], talvor_set_timestep(word_to_int(argv[1]), word_to_int(argv[2])));
}

// The count is written only when the code is 0, unlike in cmd_get_numtimes, so a failed call puts
// no number in the result.
int cmd_get_numvars(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 1, 1)) return TCL_ERROR;
  int n = 0;
  int code = talvor_get_numvars(word_to_int(argv[1]), &n);
  if (code == 0) tcl_set_result(interp, "%d", n);
  return error_check(interp, argv[0], code);
}

int cmd_get_var_name(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 2, 2)) return TCL_ERROR;
  // The context is converted first and kept because varnum needs it: the same word can stand for
  // different variables in different contexts.
  int ctx = word_to_int(argv[1]);
  // Starts as an empty string so that the "%s" below has terminated text to print even if the call
  // fails without writing. The buffer holds at most 63 characters and the terminator, and its size
  // is passed along with it.
  char name[64] = "";
  int code = talvor_get_var_name(ctx, varnum(ctx, argv[2]), name, sizeof name);
  tcl_set_result(interp, "%s", name);
  return error_check(interp, argv[0], code);
}

int cmd_get_var_units(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 2, 2)) return TCL_ERROR;
  int ctx = word_to_int(argv[1]);
  // Empty at the start for the same reason as the name buffer in cmd_get_var_name: the result is
  // set before the code is known.
  char units[64] = "";
  int code = talvor_get_var_units(ctx, varnum(ctx, argv[2]), units, sizeof units);
  tcl_set_result(interp, "%s", units);
  return error_check(interp, argv[0], code);
}

// Checks the code before anything is answered, since type means nothing after a failure. The
// answer is the spelled name of the constant and not its number, so each case must pair a constant
// with its own spelling.
int cmd_get_var_type(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 2, 2)) return TCL_ERROR;
  int ctx = word_to_int(argv[1]);
  int type = 0;
  int code = talvor_get_var_type(ctx, varnum(ctx, argv[2]), &type);
  if (error_check(interp, argv[0], code)) return TCL_ERROR;
  switch (type) {
    case TALVOR_REGULAR: tcl_set_result(interp, "TALVOR_REGULAR"); break;
    case TALVOR_CLONE: tcl_set_result(interp, "TALVOR_CLONE"); break;
    case TALVOR_EXT_FUNC: tcl_set_result(interp, "TALVOR_EXT_FUNC"); break;
    case TALVOR_EXPRESSION: tcl_set_result(interp, "TALVOR_EXPRESSION"); break;
    default: break;
  }
  return TCL_OK;
}

int cmd_get_var_range(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 2, 2)) return TCL_ERROR;
  int ctx = word_to_int(argv[1]);
  float lo = 0.0f, hi = 0.0f;
  int code = talvor_get_var_range(ctx, varnum(ctx, argv[2]), &lo, &hi);
  // %g keeps six significant digits, so a range end of 1234567 is answered as 1.23457e+06. A
  // script that feeds the range back into another command works with the rounded value.
  if (code == 0) tcl_set_result(interp, "%g %g", lo, hi);
  return error_check(interp, argv[0], code);
}

int cmd_get_wind_vars(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 1, 1)) return TCL_ERROR;
  // Zeroed so that the nine numbers printed below are defined even when the call fails before it
  // writes them.
  int v[9] = {};
  int code = talvor_get_wind_vars(word_to_int(argv[1]), &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
                                  &v[8]);
  tcl_set_result(interp, "%d %d %d %d %d %d %d %d %d", v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
  return error_check(interp, argv[0], code);
}

int cmd_set_wind_vars(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 10, 10)) return TCL_ERROR;
  int v[9];
  // Word 1 is the context, so v[0] comes from argv[2] and v[8] from argv[10], the last of the ten
  // words. They are read as plain integers: unlike the commands that use varnum, this one looks up
  // no variable names.
  for (int i = 0; i < 9; i++) v[i] = word_to_int(argv[2 + i]);
  return error_check(interp, argv[0],
                     talvor_set_wind_vars(word_to_int(argv[1]), v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7],
                                          v[8]));
}

int cmd_get_grid_rows(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 1, 1)) return TCL_ERROR;
  int nr = 0;
  // talvor_get_size picks its outputs by position, and null marks those not wanted. Rows come
  // first, columns second and the per-variable levels third, so a pointer moved by one place would
  // answer a different size.
  int code = talvor_get_size(word_to_int(argv[1]), &nr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr);
  tcl_set_result(interp, "%d", nr);
  return error_check(interp, argv[0], code);
}

int cmd_get_grid_columns(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 1, 1)) return TCL_ERROR;
  int nc = 0;
  int code = talvor_get_size(word_to_int(argv[1]), nullptr, &nc, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr);
  tcl_set_result(interp, "%d", nc);
  return error_check(interp, argv[0], code);
}

// The levels of one variable. A variable outside the context's list reads
// no slot: it is answered with the invalid-variable message.
int cmd_get_grid_levels(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 2, 2)) return TCL_ERROR;
  int ctx = word_to_int(argv[1]);
  int var = varnum(ctx, argv[2]);
  // talvor_get_size fills in one level count per variable, so the array has to be as long as the
  // largest variable list and not just one slot.
  int nl[MAXVARS] = {};
  int code = talvor_get_size(ctx, nullptr, nullptr, nl, nullptr, nullptr, nullptr, nullptr, nullptr);
  // The context is fetched for its variable count. When there is none the count is taken as 0,
  // which puts every variable outside and avoids reading through a null pointer.
  const talvor_context* c = talvor::api::context_at(ctx);
  int numvars = c ? c->NumVars : 0;
  // With NumVars at 3, the indices 0 to 2 are inside and 3 is not. The MAXVARS test bounds the
  // read of nl on its own, whatever NumVars holds.
  bool inside = var >= 0 && var < numvars && var < MAXVARS;
  tcl_set_result(interp, "%d", inside ? nl[var] : 0);
  // A failure from talvor_get_size keeps its own code. Only a call that succeeded for a variable
  // outside the list is turned into the invalid-variable code.
  if (code == 0 && !inside) code = TALVOR_BAD_VAR_NUMBER;
  return error_check(interp, argv[0], code);
}

// The names are string literals, so the pointer stays valid after the return. A number without a
// case gets a text with a space in it, which Tcl_AppendElement quotes so that it remains one list
// element.
const char* projection_name(int p) {
  switch (p) {
    case PROJ_GENERIC: return "PROJ_GENERIC";
    case PROJ_LINEAR: return "PROJ_LINEAR";
    case PROJ_LAMBERT: return "PROJ_LAMBERT";
    case PROJ_STEREO: return "PROJ_STEREO";
    case PROJ_ROTATED: return "PROJ_ROTATED";
    case PROJ_CYLINDRICAL: return "PROJ_CYLINDRICAL";
    case PROJ_SPHERICAL: return "PROJ_SPHERICAL";
    default: return "unknown projection";
  }
}

// Has the same signature as projection_name, because answer_system takes either of them as its
// name_of argument.
const char* vertical_name(int v) {
  switch (v) {
    case VERT_GENERIC: return "VERT_GENERIC";
    case VERT_EQUAL_KM: return "VERT_EQUAL_KM";
    case VERT_NONEQUAL_KM: return "VERT_NONEQUAL_KM";
    case VERT_NONEQUAL_MB: return "VERT_NONEQUAL_MB";
    default: return "unknown vertical coordinate system";
  }
}

// The system's name, then its parameters up to the first slot the
// interface left at the fill value.
template <int Slots>
int answer_system(Tcl_Interp* interp, const char* cmd, int code, int number, const float* args,
                  const char* (*name_of)(int)) {
  // Every failure is reported as TALVOR_FAIL, so the message does not depend on which code the
  // interface gave. TCL_ERROR is returned outright, and args is not read.
  if (code != 0) {
    error_check(interp, cmd, TALVOR_FAIL);
    return TCL_ERROR;
  }
  // Tcl_AppendElement adds to whatever the result already holds, so the result is emptied first.
  // Without this, earlier text would run into the list.
  tcl_set_result(interp, "%s", "");
  Tcl_AppendElement(interp, name_of(number));
  for (int i = 0; i < Slots; i++) {
    // The exact float comparison works because the callers fill the array with this same literal.
    // Slots holding 50, 20 and then the fill value add "50 20" after the name. A real parameter
    // equal to the fill value would end the list too, and the loop stops at Slots when no fill
    // value is left.
    if (args[i] == -999.99f) break;
    char text[64];
    std::snprintf(text, sizeof text, "%g", args[i]);
    Tcl_AppendElement(interp, text);
  }
  return TCL_OK;
}

int cmd_get_projection(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 1, 1)) return TCL_ERROR;
  float args[MAXPROJARGS];
  // Every slot is filled before the call, since answer_system finds the end of the parameters by
  // the first slot left untouched. An unfilled slot would be read uninitialised.
  for (float& a : args) a = -999.99f;
  int p = 0;
  int code = talvor_get_projection(word_to_int(argv[1]), &p, args);
  return answer_system<MAXPROJARGS>(interp, argv[0], code, p, args, projection_name);
}

int cmd_get_vertical(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 1, 1)) return TCL_ERROR;
  // The interface writes as many values as the larger of MaxNl and 2; the
  // array is as wide as the file's vertical arguments, which bound MaxNl.
  float args[MAXVERTARGS];
  // The fill value must match the one answer_system tests for. Here it marks where the written
  // levels stop, as it marks the end of the parameters in cmd_get_projection.
  for (float& a : args) a = -999.99f;
  int v = 0;
  int code = talvor_get_vertical(word_to_int(argv[1]), &v, args);
  return answer_system<MAXVERTARGS>(interp, argv[0], code, v, args, vertical_name);
}

int cmd_reset_topo_colors(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 1, 1)) return TCL_ERROR;
  return error_check(interp, argv[0], talvor_reset_topo_colors(word_to_int(argv[1])));
}

int cmd_set_topo_color_var(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 2, 2)) return TCL_ERROR;
  int ctx = word_to_int(argv[1]);
  return error_check(interp, argv[0], talvor_set_topo_color_var(ctx, varnum(ctx, argv[2])));
}

// The script gives the new name first and the variable to copy second, while the interface takes
// them the other way round, hence argv[3] before argv[2]. The new variable's number is received
// but not passed to the script.
int cmd_make_clone_variable(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 3, 3)) return TCL_ERROR;
  int ctx = word_to_int(argv[1]);
  int newvar = -1;
  return error_check(interp, argv[0], talvor_make_clone_variable(ctx, varnum(ctx, argv[3]), argv[2], &newvar));
}

int cmd_compute_ext_func(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 2, 2)) return TCL_ERROR;
  int ctx = word_to_int(argv[1]);
  // The function is named relative to the context's function directory: with the directory "funcs"
  // and the word "speed" the path is "funcs/speed". The string is a local so that c_str() stays
  // valid throughout the call.
  std::string path = func_path_for(ctx) + "/" + argv[2];
  int newvar = -1;
  return error_check(interp, argv[0], talvor_compute_ext_func(ctx, path.c_str(), &newvar));
}

// A line the expression language refuses says why: its message, without the
// language's own "Error:  " lead, follows the command's name.
int cmd_make_expr_var(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 2, 2)) return TCL_ERROR;
  char newname[200] = "";
  // Starts empty so that the test below can tell whether the call left a message.
  char message[400] = "";
  int newvar = -1, recompute = 0;
  const int code = talvor_make_expr_var(word_to_int(argv[1]), argv[2], newname, sizeof newname,
                                        message, sizeof message, &newvar, &recompute);
  // Only a general failure that came with a message is answered here. Other codes, and a failure
  // without text, go to error_check for the standard wording.
  if (code == TALVOR_FAIL && message[0] != '\0') {
    constexpr char lead[] = "Error:  ";
    const char* why = message;
    // sizeof counts the terminator, so the lead is 8 characters long. "Error:  bad name" becomes
    // "Error in talvor_make_expr_var: bad name", and a message without the lead is kept whole.
    if (std::strncmp(why, lead, sizeof lead - 1) == 0) why += sizeof lead - 1;
    tcl_set_result(interp, "Error in %s: %s", argv[0], why);
    return TCL_ERROR;
  }
  return error_check(interp, argv[0], code);
}

// Pairs each script name with its handler. The handlers are local to this file, so one that is not
// listed here cannot be reached by a script.
const CommandEntry data_table[] = {
    {"talvor_get_numtimes", cmd_get_numtimes},
    {"talvor_get_time_stamp", cmd_get_time_stamp},
    {"talvor_set_time_stamp", cmd_set_time_stamp},
    {"talvor_get_timestep", cmd_get_timestep},
    {"talvor_set_timestep", cmd_set_timestep},
    {"talvor_get_numvars", cmd_get_numvars},
    {"talvor_get_var_name", cmd_get_var_name},
    {"talvor_get_var_units", cmd_get_var_units},
    {"talvor_get_var_type", cmd_get_var_type},
    {"talvor_get_var_range", cmd_get_var_range},
    {"talvor_get_wind_vars", cmd_get_wind_vars},
    {"talvor_set_wind_vars", cmd_set_wind_vars},
    {"talvor_get_grid_rows", cmd_get_grid_rows},
    {"talvor_get_grid_columns", cmd_get_grid_columns},
    {"talvor_get_grid_levels", cmd_get_grid_levels},
    {"talvor_get_projection", cmd_get_projection},
    {"talvor_get_vertical", cmd_get_vertical},
    {"talvor_reset_topo_colors", cmd_reset_topo_colors},
    {"talvor_set_topo_color_var", cmd_set_topo_color_var},
    {"talvor_make_clone_variable", cmd_make_clone_variable},
    {"talvor_compute_ext_func", cmd_compute_ext_func},
    {"talvor_make_expr_var", cmd_make_expr_var},
};

}  // namespace

// Stands outside the unnamed namespace, so that what the macro defines under data_commands is not
// confined to this file by it, as data_table is.
TALVOR_CMD_GROUP(data_commands, data_table)

}  // namespace talvor::script::detail
