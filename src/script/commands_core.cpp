// The conventions every script command follows (word conversion, variables
// by number or name, number lists, the argument-count and result-code
// messages), the library-level and context set-up commands, and the
// registration of the whole command set.
//
// Commands that would pull the engine out from under the running program are
// refused while a data set is open: starting the interface again, shutting
// it down, raising the worker count (the program starts no thread, so a
// raised count would leave queued work undone) and beginning a new record in
// a slot that is in use.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include "api/talvor.h"
#include "engine/context.h"
#include "script/commands.h"
#include "script/commands_bind.h"

namespace talvor::script {

namespace {

// One hook serves the whole process, not one per context; the context number is handed to it on
// each call. It stays null until set_func_path_source is called, and passing null there brings the
// default path back.
FuncPathSource func_path_source = nullptr;

// The locale object is built on the first call and kept until the process ends, so number parsing
// does not create one per word. newlocale can fail and give null, which word_to_float has to test
// for.
locale_t c_locale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

// The characters are spelled out instead of calling isspace, so the split into tokens does not
// change with the process locale and a negative char value is no problem.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

void set_func_path_source(FuncPathSource source) { func_path_source = source; }

std::string func_path_for(int ctx) {
  std::string path;
  if (func_path_source) path = func_path_source(ctx);
  if (path.empty()) path = "userfuncs";
  return path;
}

int word_to_int(const char* word) {
  if (!word) return 0;
  // Base 10 is fixed, so a leading zero does not mean octal: "010" gives 10. Leading white space
  // and a sign are accepted and reading stops at the first other character, so "12abc" gives 12
  // and "-3.9" gives -3.
  long v = std::strtol(word, nullptr, 10);
  // Needed where long is wider than int: "3000000000" fits a 64-bit long and would change value in
  // the cast, but comes back as 2147483647. Where both have the same width, strtol has already
  // saturated.
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

float word_to_float(const char* word) {
  if (!word) return 0.0f;
  locale_t loc = c_locale();
  // Scripts write a decimal point whatever the user's locale is. Under a locale with a decimal
  // comma, plain strtod would stop at the point and read "1.5" as 1; it serves only when no C
  // locale could be made.
  double v = loc ? strtod_l(word, nullptr, loc) : std::strtod(word, nullptr);
  return static_cast<float>(v);
}

int varnum(int ctx, const char* word) {
  if (!word) return -1;
  // A number is returned without looking at the context or at how many variables it has, so range
  // checks are left to the interface function that receives it. "2T" gives 2 and is not tried as a
  // name. "-1" starts with no digit, so it goes through the name search and normally ends as -1.
  if (word[0] >= '0' && word[0] <= '9') return word_to_int(word);
  const talvor_context* c = talvor::api::context_at(ctx);
  if (!c) return -1;
  for (int i = 0; i < c->NumVars && i < MAXVARS; i++) {
    // The extra byte guarantees a terminator even when a stored name fills its whole field; strcmp
    // on the field itself could then run on into the next name.
    char name[sizeof c->VarName[0] + 1];
    std::memcpy(name, c->VarName[i], sizeof c->VarName[i]);
    name[sizeof c->VarName[i]] = '\0';
    if (std::strcmp(name, word) == 0) return i;
  }
  return -1;
}

namespace {

// Calls `take` with each white-space separated token of the word (tokens are
// cut to 99 characters), at most `max` times; returns the count taken.
template <typename Take>
int for_tokens(const char* word, int max, Take take) {
  // n is both the number of tokens taken and the index given to `take`, so the callers' output
  // slots fill without gaps. A null word counts as empty text and yields 0.
  int n = 0;
  const char* p = word ? word : "";
  while (n < max) {
    while (*p && is_space(*p)) p++;
    // Trailing white space ends here, before an empty token could be counted.
    if (!*p) break;
    char token[TCL_NAME_SIZE];
    int len = 0;
    while (*p && !is_space(*p)) {
      // Characters past the limit are dropped but p still moves over them; otherwise the rest of a
      // long token would be taken as the next one.
      if (len < TCL_NAME_SIZE - 1) token[len++] = *p;
      p++;
    }
    token[len] = '\0';
    take(n, token);
    n++;
  }
  return n;
}

}  // namespace

int string_to_float_array(const char* word, int max, float* out) {
  // A token that holds no number still uses up a slot: "1 x 3" stores 1, 0, 3 and returns 3. The
  // array must have room for max values.
  return for_tokens(word, max, [out](int i, const char* t) { out[i] = word_to_float(t); });
}

int string_to_int_array(const char* word, int max, int* out) {
  return for_tokens(word, max, [out](int i, const char* t) { out[i] = word_to_int(t); });
}

int arg_check(Tcl_Interp* interp, const char* name, int argc, int min, int max) {
  int n = argc - 1;
  if (n >= min && n <= max) return 1;
  // The order of these tests picks the wording. 2 and 2 gives "2 arguments", 2 and 3 gives "2 or
  // 3", 2 and 1000 gives "at least 2", and 2 and 5 gives "from 2 to 5". A maximum above 999
  // therefore stands for "no upper limit".
  if (min == 1 && max == 1)
    tcl_set_result(interp, "Error in %s: one argument expected", name);
  else if (min == max)
    tcl_set_result(interp, "Error in %s: %d arguments expected", name, min);
  else if (max == min + 1)
    tcl_set_result(interp, "Error in %s: %d or %d arguments expected", name, min, max);
  else if (max > 999)
    tcl_set_result(interp, "Error in %s: at least %d arguments expected", name, min);
  else
    tcl_set_result(interp, "Error in %s: from %d to %d arguments expected", name, min, max);
  return 0;
}

// Many commands return this value straight to the interpreter, so 1 and 0 must stay equal to
// TCL_ERROR and TCL_OK.
int error_check(Tcl_Interp* interp, const char* name, int code) {
  const char* what = nullptr;
  switch (code) {
    case TALVOR_BAD_CONTEXT: what = "bad context"; break;
    case TALVOR_BAD_CONSTANT: what = "undefined constant"; break;
    case TALVOR_BAD_MODE: what = "bad mode parameter"; break;
    case TALVOR_BAD_VALUE: what = "bad parameter value"; break;
    case TALVOR_BAD_VAR_NUMBER: what = "invalid variable number"; break;
    case TALVOR_BAD_TIME_STEP: what = "invalid timestep number"; break;
    case TALVOR_FAIL: what = "function failed"; break;
    case TALVOR_OUT_OF_MEMORY: what = "out of memory"; break;
    default: return 0;
  }
  tcl_set_result(interp, "Error in %s: %s", name, what);
  return 1;
}

int not_available(Tcl_Interp* interp, const char* name) {
  tcl_set_result(interp, "Error in %s: not available", name);
  return TCL_ERROR;
}

bool any_live_context() {
  // Slots run from 0 to 5, the same range cmd_init_begin accepts; the two limits have to change
  // together.
  for (int i = 0; i < 6; i++)
    if (talvor::api::context_at(i)) return true;
  return false;
}

}  // namespace talvor::script

namespace talvor::script::detail {

// Declared outside the unnamed namespace to give it external linkage. Inside, the name would mean
// a separate function local to this file, and setup_table would refer to that one.
int cmd_get_image_formats(ClientData, Tcl_Interp* interp, int argc, const char* argv[]);

namespace {

// ---- Library level ----

int cmd_initialize(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (any_live_context()) {
    tcl_set_result(interp, "Error in %s: the interface is already running a data set", argv[0]);
    return TCL_ERROR;
  }
  // The flag is optional and the word count is not checked: without an argument it is 0, and words
  // after the first are ignored.
  int flag = argc > 1 ? word_to_int(argv[1]) : 0;
  return error_check(interp, argv[0], talvor_initialize(flag));
}

int cmd_terminate(ClientData, Tcl_Interp* interp, int, const char* argv[]) {
  if (any_live_context()) {
    tcl_set_result(interp, "Error in %s: refused while a data set is open", argv[0]);
    return TCL_ERROR;
  }
  return error_check(interp, argv[0], talvor_terminate(1));
}

int cmd_workers(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 1, 1)) return TCL_ERROR;
  // The unsigned cast below turns -1 into 4294967295, so negative counts fall outside the refused
  // range along with 8 and above. While a data set is open, 1 to 7 are refused and 0 still goes
  // through.
  int n = word_to_int(argv[1]);
  // Values the interface ignores (above 7, negative) are passed on; a count
  // that would ask for worker threads is refused, since there are none.
  if (n != 0 && static_cast<unsigned>(n) <= 7 && any_live_context()) {
    tcl_set_result(interp, "Error in %s: this program runs no worker threads", argv[0]);
    return TCL_ERROR;
  }
  talvor_workers(n);
  return TCL_OK;
}

int cmd_do_work(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 1, 1)) return TCL_ERROR;
  talvor_do_work();
  return TCL_OK;
}

// ---- Context initialisation ----

int cmd_init_begin(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 1, 1)) return TCL_ERROR;
  int ctx = word_to_int(argv[1]);
  if (talvor::api::context_at(ctx)) {
    tcl_set_result(interp, "Error in %s: context %d is in use", argv[0], ctx);
    return TCL_ERROR;
  }
  // One unsigned comparison rejects both ends: 6 is too large, and -1 becomes 4294967295.
  // talvor_init_begin is then not called at all.
  if (static_cast<unsigned>(ctx) > 5) return error_check(interp, argv[0], TALVOR_BAD_CONTEXT);
  return error_check(interp, argv[0], talvor_init_begin(ctx));
}

int cmd_init_end(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 1, 1)) return TCL_ERROR;
  return error_check(interp, argv[0], talvor_init_end(word_to_int(argv[1])));
}

int cmd_init_window(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 6, 6)) return TCL_ERROR;
  return error_check(interp, argv[0],
                     talvor_init_window(word_to_int(argv[1]), argv[2], word_to_int(argv[3]), word_to_int(argv[4]),
                                        word_to_int(argv[5]), word_to_int(argv[6])));
}

int cmd_open_gridfile(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 3, 3)) return TCL_ERROR;
  return error_check(interp, argv[0],
                     talvor_open_gridfile(word_to_int(argv[1]), argv[2], word_to_int(argv[3])));
}

// Commands of the form "name ctx text".
template <int (*Fn)(int, const char*)>
int cmd_ctx_text(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  // Fn is a template argument, not client data, so each instantiation is a plain function that
  // fits the command table and register_commands can pass null as client data.
  if (!arg_check(interp, argv[0], argc, 2, 2)) return TCL_ERROR;
  return error_check(interp, argv[0], Fn(word_to_int(argv[1]), argv[2]));
}

// Commands of the form "name ctx integer".
template <int (*Fn)(int, int)>
int cmd_ctx_int(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 2, 2)) return TCL_ERROR;
  return error_check(interp, argv[0], Fn(word_to_int(argv[1]), word_to_int(argv[2])));
}

int cmd_init_topo(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 2, 3)) return TCL_ERROR;
  // argv[3] may be read only when argc is at least 4, as arg_check also lets the shorter form
  // through.
  int hires = argc > 3 ? word_to_int(argv[3]) : 0;
  return error_check(interp, argv[0], talvor_init_topo(word_to_int(argv[1]), argv[2], hires));
}

int cmd_init_log(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 3, 3)) return TCL_ERROR;
  return error_check(interp, argv[0],
                     talvor_init_log(word_to_int(argv[1]), word_to_float(argv[2]), word_to_float(argv[3])));
}

int cmd_init_box(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 4, 4)) return TCL_ERROR;
  return error_check(interp, argv[0],
                     talvor_init_box(word_to_int(argv[1]), word_to_float(argv[2]), word_to_float(argv[3]),
                                     word_to_float(argv[4])));
}

// talvor_init_projection and talvor_init_vertical: the numbers after the
// system number fill the argument array from its first slot (at most its
// width; slots not given are 0); with no numbers the file's arguments stay.
template <int (*Fn)(int, int, const float*), int Width>
int cmd_init_system(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 2, 1000)) return TCL_ERROR;
  float args[Width] = {};
  // The command word, context and system number take three words, so argc 5 means two numbers.
  // arg_check has ensured argc is at least 3, so this is never negative.
  int given = argc - 3;
  for (int i = 0; i < given && i < Width; i++) args[i] = word_to_float(argv[3 + i]);
  return error_check(interp, argv[0],
                     Fn(word_to_int(argv[1]), word_to_int(argv[2]), given > 0 ? args : nullptr));
}

// The order here is the order of registration and of command_names. The widths given to
// cmd_init_system must cover every float the interface function reads from the array.
const CommandEntry setup_table[] = {
    {"talvor_initialize", cmd_initialize},
    {"talvor_terminate", cmd_terminate},
    {"talvor_workers", cmd_workers},
    {"talvor_do_work", cmd_do_work},
    {"talvor_get_image_formats", cmd_get_image_formats},
    {"talvor_init_begin", cmd_init_begin},
    {"talvor_init_end", cmd_init_end},
    {"talvor_init_window", cmd_init_window},
    {"talvor_open_gridfile", cmd_open_gridfile},
    {"talvor_init_map", cmd_ctx_text<talvor_init_map>},
    {"talvor_init_topo", cmd_init_topo},
    {"talvor_init_texture", cmd_ctx_text<talvor_init_texture>},
    {"talvor_init_firstarea", cmd_ctx_int<talvor_init_firstarea>},
    {"talvor_init_sequence", cmd_ctx_text<talvor_init_sequence>},
    {"talvor_init_log", cmd_init_log},
    {"talvor_init_box", cmd_init_box},
    {"talvor_init_memory", cmd_ctx_int<talvor_init_memory>},
    {"talvor_init_path", cmd_ctx_text<talvor_init_path>},
    {"talvor_init_projection", cmd_init_system<talvor_init_projection, MAXPROJARGS>},
    {"talvor_init_vertical", cmd_init_system<talvor_init_vertical, MAXVERTARGS>},
};

// Every group in registration order.
const CommandGroup* all_groups(int* count) {
  // Built on first use and kept afterwards, so the returned pointer stays valid. command_names and
  // register_commands both walk this list, so a group added here reaches both and they cannot
  // disagree.
  static const CommandGroup groups[] = {
      setup_commands(), data_commands(),     draw_commands(),  view_commands(),
      color_commands(), graphics_commands(), label_commands(), image_commands(),
  };
  *count = static_cast<int>(sizeof(groups) / sizeof(groups[0]));
  return groups;
}

}  // namespace

// Expanded outside the unnamed namespace because all_groups calls the function declared in the
// shared header. The count comes from the array's size, so a new table row needs no other change.
TALVOR_CMD_GROUP(setup_commands, setup_table)

}  // namespace talvor::script::detail

namespace talvor::script {

std::vector<std::string> command_names() {
  std::vector<std::string> names;
  int n = 0;
  const detail::CommandGroup* groups = detail::all_groups(&n);
  for (int g = 0; g < n; g++)
    for (int i = 0; i < groups[g].count; i++) names.emplace_back(groups[g].entries[i].name);
  return names;
}

}  // namespace talvor::script

// The handlers ignore their client data and own nothing, so both the data and the delete callback
// are null.
void register_commands(Tcl_Interp* interp) {
  int n = 0;
  const talvor::script::detail::CommandGroup* groups = talvor::script::detail::all_groups(&n);
  for (int g = 0; g < n; g++)
    for (int i = 0; i < groups[g].count; i++)
      Tcl_CreateCommand(interp, groups[g].entries[i].name, groups[g].entries[i].proc, nullptr, nullptr);
}
