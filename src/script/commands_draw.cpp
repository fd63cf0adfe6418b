// Script commands for drawing and display modes: the redraw request, drawing
// and showing a frame, the pointer, the display switches of the window and
// of each graphic.
#include <cstring>

#include "api/redraw.h"
#include "api/talvor.h"
#include "script/commands.h"
#include "script/commands_bind.h"

namespace talvor::script::detail {
namespace {

// One pair of a script word and the constant it stands for. Tables of these let scripts use the
// constants' names in place of their numbers.
struct Word {
  const char* name;
  int value;
};

// The value of a word in a table, or `none` when it is not there.
template <int N>
int lookup(const Word (&table)[N], const char* word, int none) {
  // The length N is deduced from the array, so a table can grow without a count to keep in step.
  // The comparison is exact and case-sensitive: "talvor_box" does not match "TALVOR_BOX" and
  // yields `none`.
  for (const Word& w : table)
    if (std::strcmp(w.name, word) == 0) return w.value;
  return none;
}

// The answer for a word that is not in a table. It must differ from every value in the tables
// below, or a valid word would be refused as unknown.
constexpr int NO_WORD = -1000;

// Each constant is written twice, once as text and once as a value. The two must agree, since a
// mismatched pair would switch something other than what the script named.
const Word display_modes[] = {
    {"TALVOR_BOX", TALVOR_BOX},
    {"TALVOR_CLOCK", TALVOR_CLOCK},
    {"TALVOR_MAP", TALVOR_MAP},
    {"TALVOR_TOPO", TALVOR_TOPO},
    {"TALVOR_LEGENDS", TALVOR_LEGENDS},
    {"TALVOR_PERSPECTIVE", TALVOR_PERSPECTIVE},
    {"TALVOR_CONTOUR_NUMBERS", TALVOR_CONTOUR_NUMBERS},
    {"TALVOR_GRID_COORDS", TALVOR_GRID_COORDS},
    {"TALVOR_PRETTY", TALVOR_PRETTY},
    {"TALVOR_INFO", TALVOR_INFO},
    {"TALVOR_PROBE", TALVOR_PROBE},
    {"TALVOR_CURSOR", TALVOR_CURSOR},
    {"TALVOR_ANIMRECORD", TALVOR_ANIMRECORD},
    {"TALVOR_TEXTURE", TALVOR_TEXTURE},
    {"TALVOR_DEPTHCUE", TALVOR_DEPTHCUE},
    {"TALVOR_JULIAN", TALVOR_JULIAN},
    {"TALVOR_BARBS", TALVOR_BARBS},
};

// TALVOR_GET is accepted only where this table is used, in cmd_graphics_mode. cmd_enable_graphics
// compares its mode word itself and leaves that one out.
const Word mode_words[] = {
    {"TALVOR_ON", TALVOR_ON},
    {"TALVOR_OFF", TALVOR_OFF},
    {"TALVOR_TOGGLE", TALVOR_TOGGLE},
    {"TALVOR_GET", TALVOR_GET},
};

// Graphic kinds whose number is a variable, and kinds whose number is a set.
const Word variable_kinds[] = {
    {"TALVOR_ISOSURF", TALVOR_ISOSURF}, {"TALVOR_HSLICE", TALVOR_HSLICE}, {"TALVOR_VSLICE", TALVOR_VSLICE},
    {"TALVOR_CHSLICE", TALVOR_CHSLICE}, {"TALVOR_CVSLICE", TALVOR_CVSLICE}, {"TALVOR_VOLUME", TALVOR_VOLUME},
};
// Searched only after variable_kinds has missed, so a kind listed in both tables would have its
// number read as a variable.
const Word set_kinds[] = {
    {"TALVOR_TRAJ", TALVOR_TRAJ},       {"TALVOR_HWIND", TALVOR_HWIND},     {"TALVOR_VWIND", TALVOR_VWIND},
    {"TALVOR_HSTREAM", TALVOR_HSTREAM}, {"TALVOR_VSTREAM", TALVOR_VSTREAM},
};

// Commands that answer 1 with an empty result on any non-zero code.
int silent(Tcl_Interp* interp, int code) {
  // The result is emptied so that the script sees a failed status with no text, where error_check
  // is used elsewhere to report the code.
  if (code != 0) {
    tcl_set_result(interp, "%s", "");
    return TCL_ERROR;
  }
  return TCL_OK;
}

int cmd_signal_redraw(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 2, 2)) return TCL_ERROR;
  return silent(interp, talvor_signal_redraw(word_to_int(argv[1]), word_to_int(argv[2])));
}

int cmd_check_redraw(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 1, 1)) return TCL_ERROR;
  int value = 0;
  int code = talvor_check_redraw(word_to_int(argv[1]), &value);
  if (error_check(interp, argv[0], code)) return TCL_ERROR;
  // Any non-zero value is answered as "1", so a script can test the result without knowing what
  // number the interface stores.
  tcl_set_result(interp, "%s", value ? "1" : "0");
  return TCL_OK;
}

int cmd_draw_frame(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 1, 1)) return TCL_ERROR;
  int ctx = word_to_int(argv[1]);
  // The order matters: the redraw is requested first, then the frame is drawn, and the swap comes
  // last so that the finished frame is the one shown. The three codes are not looked at, so once
  // the argument count is right the command returns TCL_OK.
  talvor_signal_redraw(ctx, 1);
  talvor_draw_frame(ctx, 1);
  talvor_swap_frame(ctx);
  return TCL_OK;
}

// Draws without a swap of its own. A script that wants the frame shown follows it with the swap
// command, whereas cmd_draw_frame does both.
int cmd_draw_3d_only(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 2, 2)) return TCL_ERROR;
  return silent(interp, talvor_draw_3d_only(word_to_int(argv[1]), word_to_int(argv[2])));
}

int cmd_swap_frame(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 1, 1)) return TCL_ERROR;
  return silent(interp, talvor_swap_frame(word_to_int(argv[1])));
}

int cmd_invalidate_frames(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 1, 1)) return TCL_ERROR;
  return error_check(interp, argv[0], talvor_invalidate_frames(word_to_int(argv[1])));
}

int cmd_set_pointer(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 3, 3)) return TCL_ERROR;
  return error_check(interp, argv[0],
                     talvor_set_pointer(word_to_int(argv[1]), word_to_int(argv[2]), word_to_int(argv[3])));
}

int cmd_graphics_mode(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 3, 3)) return TCL_ERROR;
  int what = lookup(display_modes, argv[2], NO_WORD);
  int mode = lookup(mode_words, argv[3], NO_WORD);
  // Both words are checked before the interface is called, so a misspelled word changes no switch.
  if (what == NO_WORD || mode == NO_WORD) {
    tcl_set_result(interp, "talvor_graphics_mode: invalid argument");
    return TCL_ERROR;
  }
  int value = talvor_graphics_mode(word_to_int(argv[1]), what, mode);
  // One return value carries both outcomes: a negative number is an error code, and zero or more
  // is the state of the switch, answered as "0" or "1".
  if (value < 0) {
    error_check(interp, argv[0], value);
    return TCL_ERROR;
  }
  tcl_set_result(interp, "%s", value ? "1" : "0");
  return TCL_OK;
}

int cmd_enable_graphics(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 4, 4)) return TCL_ERROR;
  int ctx = word_to_int(argv[1]);
  int number = 0;
  // The kind decides how the next word is read. "TALVOR_HSLICE" is in variable_kinds, so its
  // number goes through varnum and may be a variable name; "TALVOR_HWIND" is found only in
  // set_kinds, so its number is read as an integer.
  int type = lookup(variable_kinds, argv[2], NO_WORD);
  if (type != NO_WORD) {
    number = varnum(ctx, argv[3]);
  } else {
    type = lookup(set_kinds, argv[2], NO_WORD);
    if (type == NO_WORD) {
      tcl_set_result(interp, "Error in talvor_enable_graphics: bad constant");
      return TCL_ERROR;
    }
    number = word_to_int(argv[3]);
  }
  int mode = NO_WORD;
  // Only the three modes that change something are accepted. "TALVOR_GET" ends as a bad mode here,
  // although cmd_graphics_mode takes it.
  if (std::strcmp(argv[4], "TALVOR_ON") == 0) mode = TALVOR_ON;
  else if (std::strcmp(argv[4], "TALVOR_OFF") == 0) mode = TALVOR_OFF;
  else if (std::strcmp(argv[4], "TALVOR_TOGGLE") == 0) mode = TALVOR_TOGGLE;
  if (mode == NO_WORD) {
    tcl_set_result(interp, "Error in talvor_enable_graphics: bad mode");
    return TCL_ERROR;
  }
  int value = talvor_enable_graphics(ctx, type, number, mode);
  // Negative values are error codes, as in cmd_graphics_mode, but the state in a value of zero or
  // more is not answered: on success this command sets no result.
  return value < 0 ? error_check(interp, argv[0], value) : TCL_OK;
}

// Queues every shown graphic of one step and waits for the queue to drain.
int cmd_make_timestep_graphics(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 2, 2)) return TCL_ERROR;
  int code = talvor_make_timestep_graphics(word_to_int(argv[1]), word_to_int(argv[2]));
  // The wait is made whatever the code says, so graphics queued before a failure are finished too.
  // The code is saved first and reported after the wait.
  talvor_finish_work();
  return error_check(interp, argv[0], code);
}

// Drains the queue first, so that no task is working on what is freed.
int cmd_free_graphics(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 1, 1)) return TCL_ERROR;
  talvor_finish_work();
  return error_check(interp, argv[0], talvor_free_graphics(word_to_int(argv[1])));
}

// The text in the first column is what a script calls. It also reaches the handler as argv[0],
// which most handlers here use to name the command in their messages.
const CommandEntry draw_table[] = {
    {"talvor_signal_redraw", cmd_signal_redraw},
    {"talvor_check_redraw", cmd_check_redraw},
    {"talvor_draw_frame", cmd_draw_frame},
    {"talvor_draw_3d_only", cmd_draw_3d_only},
    {"talvor_swap_frame", cmd_swap_frame},
    {"talvor_invalidate_frames", cmd_invalidate_frames},
    {"talvor_set_pointer", cmd_set_pointer},
    {"talvor_graphics_mode", cmd_graphics_mode},
    {"talvor_enable_graphics", cmd_enable_graphics},
    {"talvor_make_timestep_graphics", cmd_make_timestep_graphics},
    {"talvor_free_graphics", cmd_free_graphics},
};

}  // namespace

// Passes the table on under the group name draw_commands. It has to follow draw_table, which the
// unnamed namespace makes visible in this file only.
TALVOR_CMD_GROUP(draw_commands, draw_table)

}  // namespace talvor::script::detail
