// The two ways of running script commands against one context: a script
// file (the -script option, the control panel's script button, restoring a
// settings script) and the interactive interpreter on the terminal.
//
// Each run makes a fresh interpreter with the whole command set and the
// variable ctx holding the context number, so scripts address their context
// as $ctx; nothing of it survives the run.
#pragma once

#include <cstdio>

// Runs a script file. Prints "Tcl_EvalFile result: %s" when the run leaves a
// result (the failing command's message, or the last command's answer).
// Returns 1 when the file ran to its end, 0 when it could not be opened or a
// command failed (the lines after it are not run). A script file may also
// end the program: `exit ?status?` ends the interface and the process with
// that status (0 without one).
int execute_script(int ctx, const char* file);

// The interactive interpreter on standard input and output: runs
// "talvor.tcl" of the working directory first when there is one, then
// prompts "talvor> " and evaluates line after line until the line "exit" or
// the end of input. Returns 0.
int interpret(int ctx);

namespace talvor::script {

// interpret with its lines read from `in` and its prompts, banner and
// answers written to `out`.
int interpret_on(int ctx, FILE* in, FILE* out);

}  // namespace talvor::script
