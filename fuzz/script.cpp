// The script interpreter: word splitting, substitution, the built-in
// commands and the file reader, with two commands of the harness's own (an
// echo that answers its words as list elements and a command that fails).
// The interface commands are left out on purpose: they write images, start
// converters and change files wherever a script names them.
#include <cstring>

#include "harness.h"
#include "script/interp.h"

namespace talvor::fuzz {
namespace {

int echo(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  for (int i = 1; i < argc; i++) Tcl_AppendElement(interp, argv[i]);
  return TCL_OK;
}

int refuse(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  tcl_set_result(interp, "refused %d words of %s", argc, argv[0]);
  return TCL_ERROR;
}

void one(const uint8_t* data, size_t size) {
  Tcl_Interp* interp = Tcl_CreateInterp();
  if (!interp) return;
  Tcl_CreateCommand(interp, "echo", echo, nullptr, nullptr);
  Tcl_CreateCommand(interp, "refuse", refuse, nullptr, nullptr);
  assign_var(interp, "ctx", "0");
  // The whole input as one command line (up to its first NUL), then as a
  // script file line by line.
  const std::string line(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  Tcl_Eval(interp, line.c_str());
  Tcl_EvalFile(interp, input_file(data, size).c_str());
  Tcl_DeleteInterp(interp);
}

void init() {}

// The demo's start-up script and lines of every kind the interpreter knows.
void seeds(const std::string& dir) {
  write_file(dir + "/demo.tcl", read_file(std::string(TALVOR_SOURCE_DIR) + "/scripts/demo.d/demo.tcl"));
  write_file(dir + "/words", "echo a {b c} d\necho a{b c}d\necho x\"\"y {}\necho {a {b} c}\n");
  write_file(dir + "/vars",
             "set v 5\nset v\nset w $v\necho \"$v\" {$w} x$v\nset\n#set v 1\n #set v 1\n");
  write_file(dir + "/fails", "echo one\nrefuse two three\necho never\n");
  write_file(dir + "/source", "set f input\nsource $f\nsource\nsource missing.tcl\n");
  write_file(dir + "/long", "echo " + std::string(300, 'w') + " " + std::string(1200, 'x') + "\n");
}

}  // namespace

extern const target script_target = {"script", init, one, seeds};

}  // namespace talvor::fuzz
