// Script commands for colors: single colors of graphics, entries and curve
// parameters of the 256-entry color tables, and the transparency mode, font
// and line width.
#include <cstdint>
#include <cstring>

#include "api/colors.h"
#include "api/talvor.h"
#include "script/commands.h"
#include "script/commands_bind.h"

namespace talvor::script::detail {
namespace {

struct Kind {
  const char* name;
  int type;
  bool by_variable;  // the number word names a variable (else an integer)
};

const Kind color_kinds[] = {
    {"TALVOR_ISOSURF", TALVOR_ISOSURF, true},   {"TALVOR_HSLICE", TALVOR_HSLICE, true},
    {"TALVOR_VSLICE", TALVOR_VSLICE, true},     {"TALVOR_CHSLICE", TALVOR_CHSLICE, true},
    {"TALVOR_CVSLICE", TALVOR_CVSLICE, true},   {"TALVOR_TRAJ", TALVOR_TRAJ, false},
    {"TALVOR_HWIND", TALVOR_HWIND, false},      {"TALVOR_VWIND", TALVOR_VWIND, false},
    {"TALVOR_HSTREAM", TALVOR_HSTREAM, false},  {"TALVOR_VSTREAM", TALVOR_VSTREAM, false},
    {"TALVOR_BOX", TALVOR_BOX, false},          {"TALVOR_MAP", TALVOR_MAP, false},
    {"TALVOR_BACKGROUND", TALVOR_BACKGROUND, false}, {"TALVOR_LABEL", TALVOR_LABEL, false},
};

// Tables: the variable word is always looked up (for TALVOR_TOPO a name that
// matches nothing, or -1, selects the table of the topography's heights).
const Kind table_kinds[] = {
    {"TALVOR_ISOSURF", TALVOR_ISOSURF, true}, {"TALVOR_CHSLICE", TALVOR_CHSLICE, true},
    {"TALVOR_CVSLICE", TALVOR_CVSLICE, true}, {"TALVOR_TRAJ", TALVOR_TRAJ, true},
    {"TALVOR_TOPO", TALVOR_TOPO, true},       {"TALVOR_VOLUME", TALVOR_VOLUME, true},
};

template <int N>
const Kind* find_kind(const Kind (&kinds)[N], const char* word) {
  for (const Kind& k : kinds)
    if (std::strcmp(k.name, word) == 0) return &k;
  return nullptr;
}

int cmd_set_color(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 7, 7)) return TCL_ERROR;
  const Kind* kind = find_kind(color_kinds, argv[2]);
  if (!kind) {
    tcl_set_result(interp, "error in talvor_set_color: bad constant");
    return TCL_ERROR;
  }
  int ctx = word_to_int(argv[1]);
  int number = kind->by_variable ? varnum(ctx, argv[3]) : word_to_int(argv[3]);
  return error_check(interp, argv[0],
                     talvor_set_color(ctx, kind->type, number, word_to_float(argv[4]), word_to_float(argv[5]),
                                      word_to_float(argv[6]), word_to_float(argv[7])));
}

// One table entry from four integer channels. The packing is done in unsigned
// 32-bit arithmetic (channels are not clamped: an out-of-range channel spills
// into its neighbour, but no arithmetic overflows). An index above 255, or a
// table the interface cannot name, writes nothing.
int cmd_set_color_table_entry(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 8, 8)) return TCL_ERROR;
  const Kind* kind = find_kind(table_kinds, argv[2]);
  if (!kind) {
    tcl_set_result(interp, "error in talvor_set_color_table_entry: bad constant");
    return TCL_ERROR;
  }
  int ctx = word_to_int(argv[1]);
  int var = varnum(ctx, argv[3]);
  unsigned index = static_cast<unsigned>(word_to_int(argv[4]));
  uint32_t r = static_cast<uint32_t>(word_to_int(argv[5]));
  uint32_t g = static_cast<uint32_t>(word_to_int(argv[6]));
  uint32_t b = static_cast<uint32_t>(word_to_int(argv[7]));
  uint32_t a = static_cast<uint32_t>(word_to_int(argv[8]));
  uint32_t* table = nullptr;
  if (talvor_get_color_table_address(ctx, kind->type, var, &table) != 0 || !table) return TCL_OK;
  if (index > 255) return TCL_OK;
  table[index] = (a << 24) + (b << 16) + (g << 8) + r;
  return TCL_OK;
}

// The four numbers replace the first four curve parameters; the other three
// keep their current values (the interface copies all seven).
int cmd_set_color_table_params(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 7, 7)) return TCL_ERROR;
  const Kind* kind = find_kind(table_kinds, argv[2]);
  if (!kind) {
    tcl_set_result(interp, "error in talvor_set_color_table_params: bad constant");
    return TCL_ERROR;
  }
  int ctx = word_to_int(argv[1]);
  int var = varnum(ctx, argv[3]);
  float* current = nullptr;
  if (talvor_get_color_table_params(ctx, kind->type, var, &current) != 0 || !current) return TCL_OK;
  float params[7];
  for (int i = 0; i < 7; i++) params[i] = current[i];
  for (int i = 0; i < 4; i++) params[i] = word_to_float(argv[4 + i]);
  talvor_set_color_table_params(ctx, kind->type, var, params);
  return TCL_OK;
}

int cmd_alpha_mode(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 2, 2)) return TCL_ERROR;
  return error_check(interp, argv[0], talvor_alpha_mode(word_to_int(argv[1]), word_to_int(argv[2])));
}

int cmd_font(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 3, 4)) return TCL_ERROR;
  return error_check(interp, argv[0], talvor_font(word_to_int(argv[1]), argv[2], word_to_int(argv[3])));
}

int cmd_linewidth(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 2, 2)) return TCL_ERROR;
  return error_check(interp, argv[0], talvor_linewidth(word_to_int(argv[1]), word_to_float(argv[2])));
}

const CommandEntry color_table[] = {
    {"talvor_set_color", cmd_set_color},
    {"talvor_set_color_table_entry", cmd_set_color_table_entry},
    {"talvor_set_color_table_params", cmd_set_color_table_params},
    {"talvor_alpha_mode", cmd_alpha_mode},
    {"talvor_font", cmd_font},
    {"talvor_linewidth", cmd_linewidth},
};

}  // namespace

TALVOR_CMD_GROUP(color_commands, color_table)

}  // namespace talvor::script::detail
