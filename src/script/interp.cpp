// The command interpreter: word splitting, variable substitution, command
// lookup, reading script files, and the built-ins `set` and `source`.
//
// Splitting is one pass over the line with two flags. A double quote opens a
// quoted stretch without ending the word before it and closes it by ending
// the word; a brace opens a braced stretch the same way (braces do not nest,
// a second '{' is simply dropped) and '}' ends the word. Blanks, tabs and
// newlines end a word only outside both. An empty quoted or braced stretch
// gives no word. After splitting, a word that starts with '$' becomes the
// value of the variable named by the rest of it.
//
// Everything lives in fixed tables, so every copy below is bounded. A word
// is held whole up to the length of a script line (999 characters): a
// settings file's viewing matrix is one braced word of sixteen numbers and
// often longer than the 99 characters of a variable. A line with more words,
// or more characters in its words, than the tables hold is refused with a
// message instead of being cut short silently (a cut file name would write
// somewhere else, a cut matrix would turn the view).

#include "script/interp.h"

#include <time.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

char TmpResult[TCL_RESULT_SIZE];

namespace {

// Deepest chain of `source` commands; a script that sources itself stops
// here instead of exhausting the stack or the file descriptors.
constexpr int MAX_SOURCE_DEPTH = 50;

// Copies at most size-1 characters and always terminates.
void copy_bounded(char* dest, const char* src, std::size_t size) {
  std::size_t n = std::strlen(src);
  if (n >= size) n = size - 1;
  std::memcpy(dest, src, n);
  dest[n] = '\0';
}

void empty_result(Tcl_Interp* interp) {
  TmpResult[0] = '\0';
  interp->result = TmpResult;
}

int find_var(const Tcl_TableBlock* t, const char* name) {
  for (int i = 0; i < t->var_count; ++i)
    if (std::strcmp(t->var_name[i], name) == 0) return i;
  return -1;
}

// The characters all words of one line may hold together.
constexpr int MAX_WORD_CHARS = TCL_LINE_SIZE - 1;

// The words of one line, as the splitter builds them: each word, with its
// terminator, follows the one before in `chars`; a word replaced by a
// variable's value points into `value` instead.
struct Words {
  char chars[MAX_WORD_CHARS + TCL_MAX_WORDS];
  char value[TCL_MAX_WORDS][TCL_NAME_SIZE];
  const char* argv[TCL_MAX_WORDS + 1];
  int count = 0;
  int used = 0;    // bytes of chars taken by finished words
  int total = 0;   // characters of all words so far
  int length = 0;  // characters of the current word, at chars + used
  bool overflow_words = false;
  bool overflow_length = false;

  void append(char c) {
    if (total >= MAX_WORD_CHARS) {
      overflow_length = true;
      return;
    }
    chars[used + length++] = c;
    ++total;
  }
  void end_word() {
    if (length == 0) return;
    if (count >= TCL_MAX_WORDS) {
      overflow_words = true;
    } else {
      chars[used + length] = '\0';
      argv[count++] = chars + used;
      used += length + 1;
    }
    length = 0;
  }
};

void split_words(const char* s, Words& w) {
  bool quote = false, brace = false;
  for (; *s; ++s) {
    char c = *s;
    if (c == '"') {
      if (!quote) {
        quote = true;
      } else {
        w.end_word();
        quote = false;
      }
    } else if (c == '{' && !quote) {
      brace = true;
    } else if (c == '}' && !quote) {
      w.end_word();
      brace = false;
    } else if ((c == ' ' || c == '\t' || c == '\n') && !quote && !brace) {
      w.end_word();
    } else {
      w.append(c);
    }
  }
  w.end_word();
}

}  // namespace

void tcl_set_result(Tcl_Interp* interp, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(TmpResult, sizeof TmpResult, format, ap);
  va_end(ap);
  interp->result = TmpResult;
}

Tcl_Interp* Tcl_CreateInterp() {
  auto* interp = static_cast<Tcl_Interp*>(std::calloc(1, sizeof(Tcl_Interp)));
  if (!interp) return nullptr;
  interp->table = static_cast<Tcl_TableBlock*>(std::calloc(1, sizeof(Tcl_TableBlock)));
  if (!interp->table) {
    std::free(interp);
    return nullptr;
  }
  Tcl_CreateCommand(interp, "set", cmd_set, nullptr, nullptr);
  Tcl_CreateCommand(interp, "source", cmd_source, nullptr, nullptr);
  return interp;
}

void Tcl_DeleteInterp(Tcl_Interp* interp) {
  if (!interp) return;
  std::free(interp->table);
  std::free(interp);
}

void Tcl_CreateCommand(Tcl_Interp* interp, const char* name, Tcl_CmdProc proc, ClientData,
                       Tcl_CmdDeleteProc) {
  if (!interp || !name) return;
  Tcl_TableBlock* t = interp->table;
  if (t->cmd_count >= TCL_MAX_COMMANDS) {
    std::printf("Fatal error in Tcl_CreateCommand!\n");
    std::fflush(stdout);
    std::abort();
  }
  copy_bounded(t->cmd_name[t->cmd_count], name, TCL_NAME_SIZE);
  t->cmd_proc[t->cmd_count] = proc;
  t->cmd_data[t->cmd_count] = nullptr;
  ++t->cmd_count;
}

int Tcl_Eval(Tcl_Interp* interp, const char* text) {
  empty_result(interp);
  if (!text || text[0] == '#') return TCL_OK;

  Words w;
  split_words(text, w);
  if (w.overflow_words) {
    tcl_set_result(interp, "too many words in command (at most %d)", TCL_MAX_WORDS);
    return TCL_ERROR;
  }
  if (w.overflow_length) {
    tcl_set_result(interp, "command too long (at most %d characters in its words)", MAX_WORD_CHARS);
    return TCL_ERROR;
  }
  if (w.count == 0) return TCL_OK;

  for (int i = 0; i < w.count; ++i) {
    if (w.argv[i][0] != '$') continue;
    if (!eval_var(interp, w.argv[i] + 1, w.value[i])) {
      tcl_set_result(interp, "can't read \"%s\": no such variable", w.argv[i] + 1);
      return TCL_ERROR;
    }
    w.argv[i] = w.value[i];
  }
  w.argv[w.count] = nullptr;

  Tcl_TableBlock* t = interp->table;
  for (int i = 0; i < t->cmd_count; ++i) {
    if (std::strcmp(t->cmd_name[i], w.argv[0]) == 0) {
      if (!t->cmd_proc[i]) return TCL_OK;
      return t->cmd_proc[i](t->cmd_data[i], interp, w.count, w.argv);
    }
  }
  tcl_set_result(interp, "invalid command name \"%s\"", w.argv[0]);
  return TCL_ERROR;
}

int Tcl_EvalFile(Tcl_Interp* interp, const char* file_name) {
  FILE* f = file_name ? std::fopen(file_name, "r") : nullptr;
  if (!f) {
    empty_result(interp);
    return TCL_ERROR;
  }
  char line[TCL_LINE_SIZE];
  int code = TCL_OK;
  while (std::fgets(line, sizeof line, f)) {
    std::size_t n = std::strlen(line);
    if (n > 0 && line[n - 1] == '\n') line[n - 1] = '\0';
    code = Tcl_Eval(interp, line);
    if (code != TCL_OK) break;
  }
  // A file that opens but cannot be read (a folder, an I/O error) is no
  // script that ran to its end.
  if (code == TCL_OK && std::ferror(f)) {
    empty_result(interp);
    code = TCL_ERROR;
  }
  std::fclose(f);
  return code;
}

void Tcl_AppendElement(Tcl_Interp* interp, const char* text) {
  if (!interp->result) empty_result(interp);
  if (interp->result != TmpResult) {
    // A constant answer becomes the start of the list being built.
    char held[TCL_RESULT_SIZE];
    copy_bounded(held, interp->result, sizeof held);
    std::memcpy(TmpResult, held, sizeof held);
    interp->result = TmpResult;
  }
  std::size_t have = std::strlen(TmpResult);
  std::size_t add = std::strlen(text);
  if (have + add + 1 > TCL_RESULT_SIZE - 1) {
    std::fprintf(stderr, "Error in Tcl_AppendResult: too long of result string\n");
    return;
  }
  TmpResult[have] = ' ';
  std::memcpy(TmpResult + have + 1, text, add + 1);
}

int assign_var(Tcl_Interp* interp, const char* name, const char* value) {
  if (std::strlen(name) >= TCL_NAME_SIZE || std::strlen(value) >= TCL_NAME_SIZE) return 0;
  Tcl_TableBlock* t = interp->table;
  int i = find_var(t, name);
  if (i < 0) {
    if (t->var_count >= TCL_MAX_VARS) return 0;
    i = t->var_count++;
    std::strcpy(t->var_name[i], name);
  }
  std::strcpy(t->var_value[i], value);
  return 1;
}

int eval_var(Tcl_Interp* interp, const char* name, char* dest) {
  int i = find_var(interp->table, name);
  if (i < 0) return 0;
  std::strcpy(dest, interp->table->var_value[i]);
  return 1;
}

int cmd_set(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (argc < 2) {
    tcl_set_result(interp, "wrong # args: should be \"set varName ?newValue?\"");
    return TCL_ERROR;
  }
  if (argc == 2) {
    char value[TCL_NAME_SIZE];
    if (!eval_var(interp, argv[1], value)) {
      tcl_set_result(interp, "can't read \"%s\": no such variable", argv[1]);
      return TCL_ERROR;
    }
    tcl_set_result(interp, "%s", value);
    return TCL_OK;
  }
  if (std::strlen(argv[1]) >= TCL_NAME_SIZE || std::strlen(argv[2]) >= TCL_NAME_SIZE) {
    tcl_set_result(interp, "can't set \"%s\": names and values hold at most %d characters", argv[1],
                   TCL_NAME_SIZE - 1);
    return TCL_ERROR;
  }
  if (!assign_var(interp, argv[1], argv[2])) {
    tcl_set_result(interp, "can't set \"%s\": too many variables (at most %d)", argv[1], TCL_MAX_VARS);
    return TCL_ERROR;
  }
  tcl_set_result(interp, "%s", argv[2]);
  return TCL_OK;
}

int cmd_source(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (argc != 2) {
    tcl_set_result(interp, "Error: source requires a filename argument");
    return TCL_ERROR;
  }
  Tcl_TableBlock* t = interp->table;
  if (t->source_depth >= MAX_SOURCE_DEPTH) {
    tcl_set_result(interp, "Error: source nested more than %d deep", MAX_SOURCE_DEPTH);
    return TCL_ERROR;
  }
  ++t->source_depth;
  int code = Tcl_EvalFile(interp, argv[1]);
  --t->source_depth;
  return code;
}

namespace talvor::script {

void sleep_milliseconds(long long ms) {
  if (ms <= 0) return;
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  constexpr long long max_sec = 0x7fffffffffffffffLL;
  long long add_sec = ms / 1000;
  long long add_nsec = (ms % 1000) * 1000000LL;
  if (deadline.tv_sec > max_sec - add_sec - 1) {
    deadline.tv_sec = max_sec;
    deadline.tv_nsec = 999999999;
  } else {
    deadline.tv_sec += add_sec;
    deadline.tv_nsec += add_nsec;
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_nsec -= 1000000000L;
      deadline.tv_sec += 1;
    }
  }
  // An absolute deadline: a signal that interrupts the wait resumes it
  // without stretching the pause.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

}  // namespace talvor::script
