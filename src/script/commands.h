// The script commands: every interface function a script may call, bound to
// the interpreter under the interface function's own name.
//
// Every command takes the context number first (a few library-level ones
// take none), reads integers and numbers from the leading part of a word
// (a word that starts with no number reads as 0), accepts a variable by
// number or by name, knows the interface's constants by their TALVOR_ names,
// and turns the interface's result codes -1 .. -8 into messages that begin
// "Error in <command>: ". A command returns TCL_OK or TCL_ERROR and leaves
// its answer or message in the interpreter's result.
#pragma once

#include <string>
#include <vector>

#include "script/interp.h"

// Registers the whole command set with the interpreter.
void register_commands(Tcl_Interp* interp);

namespace talvor::script {

// The names register_commands registers, in registration order.
std::vector<std::string> command_names();

// Where talvor_compute_ext_func looks for its programs: the front end tells
// the script layer the FuncPath setting of a context through this hook.
// Without a hook, or when it answers an empty text, "userfuncs" is used.
using FuncPathSource = std::string (*)(int ctx);
void set_func_path_source(FuncPathSource source);
std::string func_path_for(int ctx);

// ---- Conventions shared by the command groups ----

// The leading decimal integer of a word (0 when it starts with no number;
// out-of-range values saturate).
int word_to_int(const char* word);
// The leading floating-point number of a word, read in the C locale.
float word_to_float(const char* word);

// A variable given by number (a word that starts with a decimal digit) or by
// name (the first variable of the context with exactly that name); -1 when no
// variable has that name or the context is bad.
int varnum(int ctx, const char* word);

// Up to `max` numbers separated by white space from the word, into `out` in
// order; returns how many were converted. Slots not reached keep their value.
int string_to_float_array(const char* word, int max, float* out);
int string_to_int_array(const char* word, int max, int* out);

// 1 when the word count gives between `min` and `max` arguments (word 0 is
// the command); otherwise the count message is left in the result and 0.
int arg_check(Tcl_Interp* interp, const char* name, int argc, int min, int max);

// For codes -1 .. -8 leaves the matching message in the result and returns
// 1; any other code leaves the result alone and returns 0.
int error_check(Tcl_Interp* interp, const char* name, int code);

// Leaves "Error in <name>: not available" and returns TCL_ERROR: the answer
// of a command whose interface function this build does not have.
int not_available(Tcl_Interp* interp, const char* name);

// True when some context slot holds a data set (the program is running one).
bool any_live_context();

}  // namespace talvor::script
