// The script drivers: a script file, and the interactive interpreter.
#include "script/drivers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "api/talvor.h"
#include "script/commands.h"
#include "script/interp.h"

namespace {

// `exit ?status?` ends the program where a script file stands, the way
// closing the window does, with the status given (0 without one): a batch
// script makes its pictures and ends with exit. Only script files know it;
// in the interactive interpreter the line "exit" closes the interpreter.
int cmd_exit(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!talvor::script::arg_check(interp, argv[0], argc, 0, 1)) return TCL_ERROR;
  const int status = argc > 1 ? talvor::script::word_to_int(argv[1]) : 0;
  talvor_terminate(1);
  std::exit(status);
}

// An interpreter with the command set and $ctx, deleted at the end of scope.
class ScriptInterp {
 public:
  explicit ScriptInterp(int ctx) : interp_(Tcl_CreateInterp()) {
    if (!interp_) return;
    register_commands(interp_);
    char line[64];
    std::snprintf(line, sizeof line, "set ctx %d", ctx);
    Tcl_Eval(interp_, line);
  }
  ~ScriptInterp() {
    if (interp_) Tcl_DeleteInterp(interp_);
  }
  ScriptInterp(const ScriptInterp&) = delete;
  ScriptInterp& operator=(const ScriptInterp&) = delete;
  Tcl_Interp* get() const { return interp_; }

 private:
  Tcl_Interp* interp_;
};

bool has_result(const Tcl_Interp* interp) { return interp->result && interp->result[0] != '\0'; }

}  // namespace

int execute_script(int ctx, const char* file) {
  ScriptInterp interp(ctx);
  if (!interp.get()) {
    std::printf("Error: could not make a script interpreter\n");
    return 0;
  }
  Tcl_CreateCommand(interp.get(), "exit", cmd_exit, nullptr, nullptr);
  int code = Tcl_EvalFile(interp.get(), file);
  if (has_result(interp.get())) std::printf("Tcl_EvalFile result: %s\n", interp.get()->result);
  return code == TCL_OK ? 1 : 0;
}

int interpret(int ctx) { return talvor::script::interpret_on(ctx, stdin, stdout); }

namespace talvor::script {

int interpret_on(int ctx, FILE* in, FILE* out) {
  ScriptInterp interp(ctx);
  if (!interp.get()) {
    std::fprintf(out, "Error: could not make a script interpreter\n");
    return 0;
  }
  const char* startup = "talvor.tcl";
  if (FILE* f = std::fopen(startup, "r")) {
    std::fclose(f);
    if (Tcl_EvalFile(interp.get(), startup) != TCL_OK) {
      if (has_result(interp.get()))
        std::fprintf(out, "Error executing %s: %s\n", startup, interp.get()->result);
      else
        std::fprintf(out, "Couldn't execute %s\n", startup);
    }
  }
  std::fprintf(out, "Talvor interpreter: type exit when finished.\n");
  for (;;) {
    std::fprintf(out, "talvor> ");
    std::fflush(out);
    char line[TCL_LINE_SIZE];
    if (!std::fgets(line, sizeof line, in)) break;
    size_t len = std::strlen(line);
    if (len > 0 && line[len - 1] == '\n') line[--len] = '\0';
    if (std::strcmp(line, "exit") == 0) break;
    Tcl_Eval(interp.get(), line);
    if (has_result(interp.get())) std::fprintf(out, "%s\n", interp.get()->result);
  }
  std::fprintf(out, "Interpreter closed.\n");
  std::fflush(out);
  return 0;
}

}  // namespace talvor::script
