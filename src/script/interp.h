// The visualizer's small command interpreter.
//
// A line is split into words (double quotes and braces group, neither
// nests), a word that begins with '$' is replaced by a variable's value, and
// the first word names a registered command, which gets the words and leaves
// its answer in the interpreter's result. There is no command substitution,
// no expression and no control structure: the only built-in commands are
// `set` and `source`. The programming interface borrows the Tcl names so the
// command bindings read like ordinary Tcl extensions.
#pragma once

#include <cstddef>

// Limits of the fixed tables and buffers.
inline constexpr int TCL_MAX_COMMANDS = 200;
inline constexpr int TCL_MAX_VARS = 100;
inline constexpr int TCL_MAX_WORDS = 100;
inline constexpr int TCL_NAME_SIZE = 100;   // variable names and values: 99 characters
inline constexpr int TCL_RESULT_SIZE = 200; // results: 199 characters
inline constexpr int TCL_LINE_SIZE = 1000;  // script lines are read 999 characters at a time;
                                            // the words of one line hold 999 characters

inline constexpr int TCL_OK = 0;
inline constexpr int TCL_ERROR = 1;

struct Tcl_Interp;
using ClientData = void*;

// A command handler: word 0 is the command's name. Returns TCL_OK or
// TCL_ERROR and leaves its answer or message where `result` points.
using Tcl_CmdProc = int (*)(ClientData client, Tcl_Interp* interp, int argc, const char* argv[]);
using Tcl_CmdDeleteProc = void (*)(ClientData client);

struct Tcl_TableBlock {
  int cmd_count;
  char cmd_name[TCL_MAX_COMMANDS][TCL_NAME_SIZE];
  Tcl_CmdProc cmd_proc[TCL_MAX_COMMANDS];
  ClientData cmd_data[TCL_MAX_COMMANDS];
  int var_count;
  char var_name[TCL_MAX_VARS][TCL_NAME_SIZE];
  char var_value[TCL_MAX_VARS][TCL_NAME_SIZE];
  int source_depth;  // files being read through `source`, to stop runaway recursion
};

struct Tcl_Interp {
  // The result text of the last command: TmpResult, or a constant text
  // chosen by a handler. Write results through tcl_set_result (or into
  // TmpResult after pointing `result` at it), never through this pointer.
  const char* result;
  Tcl_TableBlock* table;
};

// The result buffer shared by every interpreter (one thread runs scripts).
extern char TmpResult[TCL_RESULT_SIZE];

Tcl_Interp* Tcl_CreateInterp();
void Tcl_DeleteInterp(Tcl_Interp* interp);
void Tcl_CreateCommand(Tcl_Interp* interp, const char* name, Tcl_CmdProc proc, ClientData client,
                       Tcl_CmdDeleteProc delete_proc);
int Tcl_Eval(Tcl_Interp* interp, const char* text);
int Tcl_EvalFile(Tcl_Interp* interp, const char* file_name);
void Tcl_AppendElement(Tcl_Interp* interp, const char* text);

// Sets (creating when needed) a variable. Returns 1, or 0 when the variable
// table is full or the name or value is longer than 99 characters.
int assign_var(Tcl_Interp* interp, const char* name, const char* value);
// Copies a variable's value (at most 99 characters and the terminator) into
// dest and returns 1; 0 when there is no such variable.
int eval_var(Tcl_Interp* interp, const char* name, char* dest);

int cmd_set(ClientData client, Tcl_Interp* interp, int argc, const char* argv[]);
int cmd_source(ClientData client, Tcl_Interp* interp, int argc, const char* argv[]);

// Formats the result into TmpResult (cut to 199 characters) and points the
// interpreter's result at it.
void tcl_set_result(Tcl_Interp* interp, const char* format, ...) __attribute__((format(printf, 2, 3)));

namespace talvor::script {

// Pauses the calling thread for the given number of milliseconds (nothing
// for zero or less). The end is a deadline on the monotonic clock in 64 bits,
// so neither a long pause nor a change of the wall clock upsets it.
void sleep_milliseconds(long long ms);

}  // namespace talvor::script
