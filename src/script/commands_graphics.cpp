// Script commands that place, make and query the graphics of a context:
// isosurfaces, contour and colored slices, wind and stream slices, and
// trajectories.
//
// The make commands take a time step or the word TALVOR_ALL_TIMES and return
// only when the work queue has drained, so a script that makes graphics and
// then draws a frame sees them finished.
#include <cmath>
#include <cstring>

#include "api/graphics_api.h"
#include "api/talvor.h"
#include "engine/context.h"
#include "script/commands.h"
#include "script/commands_bind.h"

namespace talvor::script::detail {
namespace {

using MakeFn = int (*)(int ctx, int t, int n, int urgent);

// "name ctx t n urgent". n is a variable (looked up by name too) or a slice
// set (an integer). With TALVOR_ALL_TIMES every step is requested in turn,
// stopping at the first one refused; a context without steps requests
// nothing and succeeds.
template <MakeFn Make, bool ByVariable>
int cmd_make(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 4, 4)) return TCL_ERROR;
  int ctx = word_to_int(argv[1]);
  // ByVariable is fixed per table entry at compile time. True sends the word through varnum, which
  // needs the context; false reads it as the integer of a slice set.
  int n = ByVariable ? varnum(ctx, argv[3]) : word_to_int(argv[3]);
  int urgent = word_to_int(argv[4]);
  int code = 0;
  // The word must match exactly. Any other text in this place is read as a step number.
  if (std::strcmp(argv[2], "TALVOR_ALL_TIMES") == 0) {
    const talvor_context* c = talvor::api::context_at(ctx);
    if (!c) {
      code = Make(ctx, 0, n, urgent);  // reports the bad context
    } else {
      // The count is read once, before the loop, so the steps requested are those the context had
      // when the command began.
      int count = c->NumTimes;
      for (int t = 0; t < count; t++) {
        code = Make(ctx, t, n, urgent);
        // The code of the refused step is kept for the report. With five steps and a refusal at
        // step 2, steps 0 and 1 have been requested, 3 and 4 are never asked for, and the script
        // gets the code of step 2.
        if (code != 0) break;
      }
    }
  } else {
    code = Make(ctx, word_to_int(argv[2]), n, urgent);
  }
  // Waits on every path, including after a refusal, because steps accepted earlier may still be in
  // the queue. Reporting before the wait would let a script draw while they are being made.
  talvor_finish_work();
  return error_check(interp, argv[0], code);
}

int cmd_set_isosurface(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 3, 3)) return TCL_ERROR;
  int ctx = word_to_int(argv[1]);
  return error_check(interp, argv[0], talvor_set_isosurface(ctx, varnum(ctx, argv[2]), word_to_float(argv[3])));
}

// The level is written whatever the code is, so it starts at 0 to be defined. The slice queries
// further down write their answer only on success.
int cmd_get_isosurface(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 2, 2)) return TCL_ERROR;
  int ctx = word_to_int(argv[1]);
  float level = 0.0f;
  int code = talvor_get_isosurface(ctx, varnum(ctx, argv[2]), &level);
  tcl_set_result(interp, "%g", level);
  return error_check(interp, argv[0], code);
}

// Both words go through varnum in the same context: the first is the variable whose isosurface is
// colored, the second the variable that colors it.
int cmd_set_isosurface_color_var(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 3, 3)) return TCL_ERROR;
  int ctx = word_to_int(argv[1]);
  return error_check(interp, argv[0],
                     talvor_set_isosurface_color_var(ctx, varnum(ctx, argv[2]), varnum(ctx, argv[3])));
}

// Contour limits within 1 % of the variable's range ends become the ends.
void snap_limits(int ctx, int var, float* low, float* high) {
  const talvor_context* c = talvor::api::context_at(ctx);
  // A bad context or a variable outside the list leaves the limits as given and says nothing. The
  // set call that follows receives the same context and variable, so reporting is left to it. The
  // tests also keep var inside MinVal and MaxVal.
  if (!c || var < 0 || var >= c->NumVars || var >= MAXVARS) return;
  float min = c->MinVal[var], max = c->MaxVal[var];
  // The tolerance is 1 % of the end value itself, not of the width of the range. With a minimum of
  // 200 it is 2, so a limit of 201.5 becomes 200 while 202 stays, the comparison being strict.
  // fabs makes this work for negative ends, and an end of 0 has no tolerance at all.
  if (std::fabs(*low - min) < std::fabs(min / 100.0f)) *low = min;
  // The upper limit is measured against its own end: with a maximum of 300 the tolerance is 3, so
  // 298 becomes 300 and 296 stays. %g rounds the ends that cmd_get_var_range answers, and a limit
  // copied from there is normally brought back to the exact end by these two lines.
  if (std::fabs(*high - max) < std::fabs(max / 100.0f)) *high = max;
}

int cmd_set_hslice(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 6, 6)) return TCL_ERROR;
  int ctx = word_to_int(argv[1]);
  // The variable is resolved once and kept, as both snap_limits and the set call need the same
  // index.
  int var = varnum(ctx, argv[2]);
  float low = word_to_float(argv[4]), high = word_to_float(argv[5]);
  // Has to run before the set call, which takes the limits by value. Only words 4 and 5 are
  // adjusted; words 3 and 6 are passed on as written.
  snap_limits(ctx, var, &low, &high);
  return error_check(interp, argv[0],
                     talvor_set_hslice(ctx, var, word_to_float(argv[3]), low, high, word_to_float(argv[6])));
}

// Answers four numbers, as many as cmd_set_hslice takes after the variable. They are rounded to
// six significant digits by %g, so writing them back can change a value slightly.
int cmd_get_hslice(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 2, 2)) return TCL_ERROR;
  int ctx = word_to_int(argv[1]);
  float v[4] = {};
  int code = talvor_get_hslice(ctx, varnum(ctx, argv[2]), &v[0], &v[1], &v[2], &v[3]);
  if (code == 0) tcl_set_result(interp, "%g %g %g %g", v[0], v[1], v[2], v[3]);
  return error_check(interp, argv[0], code);
}

// Treats the contour limits as cmd_set_hslice does, with words 4 and 5 snapped to the variable's
// range. The four words after them place the slice and go through unchanged.
int cmd_set_vslice(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 9, 9)) return TCL_ERROR;
  int ctx = word_to_int(argv[1]);
  int var = varnum(ctx, argv[2]);
  float low = word_to_float(argv[4]), high = word_to_float(argv[5]);
  snap_limits(ctx, var, &low, &high);
  return error_check(interp, argv[0],
                     talvor_set_vslice(ctx, var, word_to_float(argv[3]), low, high, word_to_float(argv[6]),
                                       word_to_float(argv[7]), word_to_float(argv[8]), word_to_float(argv[9])));
}

int cmd_get_vslice(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 2, 2)) return TCL_ERROR;
  int ctx = word_to_int(argv[1]);
  // The array length, the pointers passed and the %g fields must all agree at seven. The format is
  // not bound to the array, so a change to one has to be made to the others by hand.
  float v[7] = {};
  int code = talvor_get_vslice(ctx, varnum(ctx, argv[2]), &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]);
  if (code == 0) tcl_set_result(interp, "%g %g %g %g %g %g %g", v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
  return error_check(interp, argv[0], code);
}

// A colored slice takes no contour limits, so there is nothing to snap and the level goes straight
// to the interface.
int cmd_set_chslice(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 3, 3)) return TCL_ERROR;
  int ctx = word_to_int(argv[1]);
  return error_check(interp, argv[0], talvor_set_chslice(ctx, varnum(ctx, argv[2]), word_to_float(argv[3])));
}

int cmd_get_chslice(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 2, 2)) return TCL_ERROR;
  int ctx = word_to_int(argv[1]);
  float level = 0.0f;
  int code = talvor_get_chslice(ctx, varnum(ctx, argv[2]), &level);
  if (code == 0) tcl_set_result(interp, "%g", level);
  return error_check(interp, argv[0], code);
}

// Takes the four position words directly after the variable. cmd_set_vslice has three contour
// words in between, so its position starts at word 6 and here it starts at word 3.
int cmd_set_cvslice(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 6, 6)) return TCL_ERROR;
  int ctx = word_to_int(argv[1]);
  return error_check(interp, argv[0],
                     talvor_set_cvslice(ctx, varnum(ctx, argv[2]), word_to_float(argv[3]), word_to_float(argv[4]),
                                        word_to_float(argv[5]), word_to_float(argv[6])));
}

// The result is written only for code 0, so after a failure the zeros in v are not mistaken for a
// position.
int cmd_get_cvslice(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 2, 2)) return TCL_ERROR;
  int ctx = word_to_int(argv[1]);
  float v[4] = {};
  int code = talvor_get_cvslice(ctx, varnum(ctx, argv[2]), &v[0], &v[1], &v[2], &v[3]);
  if (code == 0) tcl_set_result(interp, "%g %g %g %g", v[0], v[1], v[2], v[3]);
  return error_check(interp, argv[0], code);
}

// Wind slices belong to a numbered set and not to a variable, so word 2 is read with word_to_int
// and no name is looked up. The same holds for the other wind and stream slice commands below.
int cmd_set_hwindslice(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 5, 5)) return TCL_ERROR;
  return error_check(interp, argv[0],
                     talvor_set_hwindslice(word_to_int(argv[1]), word_to_int(argv[2]), word_to_float(argv[3]),
                                           word_to_float(argv[4]), word_to_float(argv[5])));
}

// The second word is the set number. The three numbers answered match in count the three values
// cmd_set_hwindslice takes after it.
int cmd_get_hwindslice(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 2, 2)) return TCL_ERROR;
  float v[3] = {};
  int code = talvor_get_hwindslice(word_to_int(argv[1]), word_to_int(argv[2]), &v[0], &v[1], &v[2]);
  if (code == 0) tcl_set_result(interp, "%g %g %g", v[0], v[1], v[2]);
  return error_check(interp, argv[0], code);
}

// Needs three more words than the horizontal form. All six values after the set number are passed
// in script order, so the order the script uses is the order the interface receives.
int cmd_set_vwindslice(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 8, 8)) return TCL_ERROR;
  return error_check(interp, argv[0],
                     talvor_set_vwindslice(word_to_int(argv[1]), word_to_int(argv[2]), word_to_float(argv[3]),
                                           word_to_float(argv[4]), word_to_float(argv[5]), word_to_float(argv[6]),
                                           word_to_float(argv[7]), word_to_float(argv[8])));
}

int cmd_get_vwindslice(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 2, 2)) return TCL_ERROR;
  // Six values, one for each word cmd_set_vwindslice takes after the set number; the format below
  // must keep the same count.
  float v[6] = {};
  int code =
      talvor_get_vwindslice(word_to_int(argv[1]), word_to_int(argv[2]), &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
  if (code == 0) tcl_set_result(interp, "%g %g %g %g %g %g", v[0], v[1], v[2], v[3], v[4], v[5]);
  return error_check(interp, argv[0], code);
}

// Takes one value fewer than cmd_set_hwindslice after the set number, so a script cannot swap the
// two commands without changing its arguments: arg_check refuses the wrong count.
int cmd_set_hstreamslice(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 4, 4)) return TCL_ERROR;
  return error_check(interp, argv[0],
                     talvor_set_hstreamslice(word_to_int(argv[1]), word_to_int(argv[2]), word_to_float(argv[3]),
                                             word_to_float(argv[4])));
}

int cmd_get_hstreamslice(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 2, 2)) return TCL_ERROR;
  float v[2] = {};
  int code = talvor_get_hstreamslice(word_to_int(argv[1]), word_to_int(argv[2]), &v[0], &v[1]);
  if (code == 0) tcl_set_result(interp, "%g %g", v[0], v[1]);
  return error_check(interp, argv[0], code);
}

// Five values follow the set number, against six for the vertical wind slice. The count given to
// arg_check covers them together with the context and the set.
int cmd_set_vstreamslice(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 7, 7)) return TCL_ERROR;
  return error_check(interp, argv[0],
                     talvor_set_vstreamslice(word_to_int(argv[1]), word_to_int(argv[2]), word_to_float(argv[3]),
                                             word_to_float(argv[4]), word_to_float(argv[5]), word_to_float(argv[6]),
                                             word_to_float(argv[7])));
}

int cmd_get_vstreamslice(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 2, 2)) return TCL_ERROR;
  // Holds the five values that cmd_set_vstreamslice takes after the set number, and is zeroed in
  // case the call writes only some of them.
  float v[5] = {};
  int code = talvor_get_vstreamslice(word_to_int(argv[1]), word_to_int(argv[2]), &v[0], &v[1], &v[2], &v[3], &v[4]);
  if (code == 0) tcl_set_result(interp, "%g %g %g %g %g", v[0], v[1], v[2], v[3], v[4]);
  return error_check(interp, argv[0], code);
}

// ---- Trajectories ----

int cmd_make_traj(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 6, 6)) return TCL_ERROR;
  // Words 2 to 4 are read as floats and the last two as integers. The code is kept, since the work
  // below runs before it is reported.
  int code = talvor_make_traj(word_to_int(argv[1]), word_to_float(argv[2]), word_to_float(argv[3]),
                              word_to_float(argv[4]), word_to_int(argv[5]), word_to_int(argv[6]));
  // Without worker threads nothing else would run the task before the next
  // pass of the main loop.
  if (talvor::api::num_threads() == 1) talvor_do_work();
  return error_check(interp, argv[0], code);
}

// Sets the step, the length and the ribbon flag, which cmd_get_traj reads back. They are given per
// context, with no set number.
int cmd_set_traj(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 4, 4)) return TCL_ERROR;
  return error_check(interp, argv[0],
                     talvor_set_traj(word_to_int(argv[1]), word_to_float(argv[2]), word_to_float(argv[3]),
                                     word_to_int(argv[4])));
}

int cmd_get_traj(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 1, 1)) return TCL_ERROR;
  float step = 0.0f, length = 0.0f;
  int ribbon = 0;
  int code = talvor_get_traj(word_to_int(argv[1]), &step, &length, &ribbon);
  // The ribbon flag is an integer among floats, so it needs %d. The arguments are variadic, and a
  // field that does not fit its argument's type would be undefined behavior.
  if (code == 0) tcl_set_result(interp, "%g %g %d", step, length, ribbon);
  return error_check(interp, argv[0], code);
}

// The two numbers are read differently: word 2 is a trajectory set and a plain integer, word 3 is
// the coloring variable and may be a name.
int cmd_set_trajectory_color_var(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 3, 3)) return TCL_ERROR;
  int ctx = word_to_int(argv[1]);
  return error_check(interp, argv[0],
                     talvor_set_trajectory_color_var(ctx, word_to_int(argv[2]), varnum(ctx, argv[3])));
}

int cmd_delete_last_traj(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 1, 1)) return TCL_ERROR;
  return error_check(interp, argv[0], talvor_delete_last_traj(word_to_int(argv[1])));
}

// Removes a whole set chosen by number, where cmd_delete_last_traj needs only the context.
int cmd_delete_traj_set(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 2, 2)) return TCL_ERROR;
  return error_check(interp, argv[0], talvor_delete_traj_set(word_to_int(argv[1]), word_to_int(argv[2])));
}

// The make commands share one template, and the flag beside each function must fit what its third
// argument means: true for slices and isosurfaces of a variable, false for wind and stream sets.
// With the wrong flag the code would still compile, but a set number would be looked up as a
// variable. cmd_make_traj stays separate because it takes a start position and not a step word.
const CommandEntry graphics_table[] = {
    {"talvor_make_isosurface", cmd_make<talvor_make_isosurface, true>},
    {"talvor_set_isosurface", cmd_set_isosurface},
    {"talvor_get_isosurface", cmd_get_isosurface},
    {"talvor_set_isosurface_color_var", cmd_set_isosurface_color_var},
    {"talvor_make_hslice", cmd_make<talvor_make_hslice, true>},
    {"talvor_set_hslice", cmd_set_hslice},
    {"talvor_get_hslice", cmd_get_hslice},
    {"talvor_make_vslice", cmd_make<talvor_make_vslice, true>},
    {"talvor_set_vslice", cmd_set_vslice},
    {"talvor_get_vslice", cmd_get_vslice},
    {"talvor_make_chslice", cmd_make<talvor_make_chslice, true>},
    {"talvor_set_chslice", cmd_set_chslice},
    {"talvor_get_chslice", cmd_get_chslice},
    {"talvor_make_cvslice", cmd_make<talvor_make_cvslice, true>},
    {"talvor_set_cvslice", cmd_set_cvslice},
    {"talvor_get_cvslice", cmd_get_cvslice},
    {"talvor_make_hwindslice", cmd_make<talvor_make_hwindslice, false>},
    {"talvor_set_hwindslice", cmd_set_hwindslice},
    {"talvor_get_hwindslice", cmd_get_hwindslice},
    {"talvor_make_vwindslice", cmd_make<talvor_make_vwindslice, false>},
    {"talvor_set_vwindslice", cmd_set_vwindslice},
    {"talvor_get_vwindslice", cmd_get_vwindslice},
    {"talvor_make_hstreamslice", cmd_make<talvor_make_hstreamslice, false>},
    {"talvor_set_hstreamslice", cmd_set_hstreamslice},
    {"talvor_get_hstreamslice", cmd_get_hstreamslice},
    {"talvor_make_vstreamslice", cmd_make<talvor_make_vstreamslice, false>},
    {"talvor_set_vstreamslice", cmd_set_vstreamslice},
    {"talvor_get_vstreamslice", cmd_get_vstreamslice},
    {"talvor_make_traj", cmd_make_traj},
    {"talvor_set_traj", cmd_set_traj},
    {"talvor_get_traj", cmd_get_traj},
    {"talvor_set_trajectory_color_var", cmd_set_trajectory_color_var},
    {"talvor_delete_last_traj", cmd_delete_last_traj},
    {"talvor_delete_traj_set", cmd_delete_traj_set},
};

}  // namespace

// Passes the table on under the name graphics_commands, from outside the unnamed namespace that
// keeps the handlers and the table local.
TALVOR_CMD_GROUP(graphics_commands, graphics_table)

}  // namespace talvor::script::detail
