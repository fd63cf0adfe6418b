// The text command interface.
//
// Each input line is split into words and its first word chooses the
// command; the tests run in a fixed order and some commands match by prefix
// ("col", "lev", "proj", "vert"). Numbers are read leniently, as the C
// library's atoi and atof read them: a word that is not a number reads as 0.
// Every malformed command prints its message and changes nothing; the loop
// goes on until "exit", "quit", a successful "visualize" or the end of the
// input.
//
// Input lines hold at most 1999 characters and completed file names at most
// 999: a longer line or name is refused with a message, not cut.
#include "import/text_ui.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/rules.h"
#include "import/database.h"
#include "import/formats.h"
#include "import/projlist.h"
#include "import/start_talvor.h"
#include "import/writer.h"

namespace talvor::importer {

// Runs an interactive or scripted session in which typed commands adjust what goes into one output
// file. ui_loop reads a line, parse_command splits it and hands the words to a handler, and the
// handler changes either the selection marks in the grid database or the output parameters.
// Nothing is written until make or visualize passes both to make_output_file. MaxNl, the output's
// level count, is kept here beside those parameters: ui_loop, a successful read and the levels
// command set it, and the info, vertical and output commands use it. The session ends through
// exit, not by returning to the caller.
int MaxNl = 0;

namespace {

// Words past this count are dropped by tokenize without a message.
constexpr size_t kMaxWords = 1000;

int to_int(const std::string& w) {
  // strtol stops at the first character that is not part of a number, so "12abc" gives 12 and
  // "abc" gives 0. It also saturates at the limits of long, and the next line narrows that to int:
  // 3000000000 becomes 2147483647 instead of wrapping to a negative number.
  const long v = std::strtol(w.c_str(), nullptr, 10);
  return v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : static_cast<int>(v));
}

float to_float(const std::string& w) { return static_cast<float>(std::strtod(w.c_str(), nullptr)); }

// A word shorter than the prefix does not match, since compare then sees the whole word against a
// longer text: "columns" and "col" match "col", but "co" does not.
bool has_prefix(const std::string& w, const char* prefix) { return w.compare(0, std::strlen(prefix), prefix) == 0; }

void print_lines(std::initializer_list<const char*> lines) {
  for (const char* l : lines) std::fputs(l, stdout);
}

// ---- Selection -------------------------------------------------------------

void select_command(const std::vector<std::string>& w, grid_db* db, int on) {
  // The count includes the command word itself, so w[1] is the kind of selection and its values
  // start at w[2].
  const size_t n = w.size();
  if (n <= 1) {
    std::printf("Keep/omit what?  Try 'help keep' or 'help omit'\n");
  } else if (w[1] == "all") {
    // The parameter on is 1 for keep and 0 for omit, and each branch passes it through unchanged,
    // so both commands share one set of rules.
    select_all(db, SELECT_ALL, on);
  } else if (has_prefix(w[1], "var")) {
    if (n < 3)
      std::printf("Error: must specify a variable name\n");
    else
      do_select_var(db, w[2], on);
  } else if (has_prefix(w[1], "timestep")) {
    // A single step is a range whose two ends are equal: "keep timestep 3" selects 3 to 3.
    if (n == 3)
      do_select_timesteps(db, to_int(w[2]), to_int(w[2]), on);
    else if (n == 4)
      do_select_timesteps(db, to_int(w[2]), to_int(w[3]), on);
    else
      print_lines({"Error: wrong number of arguments\n", "Either:  keep/omit timestep <timestep>\n",
                   "    or:  keep/omit timesteps <timestep> <timestep>\n"});
  } else if (has_prefix(w[1], "time")) {
    // One date and time is passed as both ends of the range, so only time steps with exactly that
    // stamp match.
    if (n == 4)
      do_select_times(db, to_int(w[2]), to_int(w[3]), to_int(w[2]), to_int(w[3]), on);
    else if (n == 6)
      do_select_times(db, to_int(w[2]), to_int(w[3]), to_int(w[4]), to_int(w[5]), on);
    else
      print_lines({"Error: wrong number of arguments\n", "Either:  keep/omit time <date> <time>\n",
                   "    or:  keep/omit times <date> <time>  <date> <time>\n"});
  } else if (has_prefix(w[1], "proj")) {
    if (n != 3) {
      std::printf("Error: specify a projection number.\n");
      return;
    }
    // Projections are numbered from 1 for the user and from 0 in the database. A word that is not
    // a number reads as 0 and so fails the range check below.
    const int i = to_int(w[2]);
    if (i < 1 || i > db->NumProj)
      std::printf("Error: bad projection number.\n");
    else
      select_projection(db, i - 1, on);
  } else if (has_prefix(w[1], "vcs")) {
    if (n != 3) {
      std::printf("Error: specify a projection number\n");
      return;
    }
    // Same numbering as for projections: from 1 as typed, from 0 in the database.
    const int i = to_int(w[2]);
    if (i < 1 || i > db->NumVcs)
      std::printf("Error: bad VCS number.\n");
    else
      select_vcs(db, i - 1, on);
  } else {
    std::printf("Error: bad argument to keep/omit: %s\n", w[1].c_str());
  }
}

// ---- Output projection and vertical system ---------------------------------

void projection_command(const std::vector<std::string>& w, grid_db* db, tlgstruct* out) {
  const size_t n = w.size();
  if (n == 1) {
    std::printf("Error: missing arguments to projection\n");
    return;
  }
  // Two words are taken as a listed projection's number, whatever the second one is. "projection
  // linear" on its own therefore reads as number 0 and is refused here; the named forms below are
  // reached with three words or more.
  if (n == 2) {
    const int i = to_int(w[1]);
    if (i < 1 || i > db->NumProj) {
      std::printf("Error: bad projection number\n");
      return;
    }
    // Copies the listed entry into the output parameters.
    copy_projection(out, db->ProjList[i - 1]);
    return;
  }
  // One typed form: needed is the least number of words, counting the command and the form's name,
  // and kind is the value stored in Projection, the same numbering that do_info switches on.
  struct form {
    const char* word;
    size_t needed;
    int kind;
    const char* error;
    const char* syntax;
  };
  // Linear needs 6 words, which are 2 leading ones and 4 arguments; lambert needs 8 for its 6
  // arguments. A new form needs its arguments listed in the order in which do_info labels them.
  static const form forms[] = {
      {"generic", 6, 0, "Error: missing arguments to generic projection\n",
       "Syntax:  projection generic <north> <west> <rowinc> <colinc>\n"},
      {"linear", 6, 1, "Error: missing arguments to linear projection\n",
       "Syntax:  projection linear <north> <west> <rowinc> <colinc>\n"},
      {"lambert", 8, 2, "Error: missing arguments to Lambert Conformal projection\n",
       "Syntax:  projection lambert <lat1> <lat2> <polerow> <polecol> <longitude> <column-increment>\n"},
      {"polar", 7, 3, "Error: missing arguments to Polar Stereographic projection\n",
       "Syntax:  projection polar <lat> <lon> <row> <col> <column-increment>\n"},
  };
  for (const form& f : forms) {
    // The form's name must match in full; abbreviations are accepted for the command word, not
    // here.
    if (w[1] != f.word) continue;
    // Checked before anything is stored, so a command that is too short leaves the current
    // projection whole.
    if (n < f.needed) {
      print_lines({f.error, f.syntax});
      return;
    }
    out->Projection = f.kind;
    // Word 2 goes to argument 0, and so on up to needed. Words beyond that are ignored, and
    // argument slots the form does not use keep their old contents.
    for (size_t i = 2; i < f.needed; i++) out->ProjArgs[i - 2] = to_float(w[i]);
    return;
  }
  std::printf("Error: bad argument to projection: %s\n", w[1].c_str());
}

// Rest of the line after prompted values, when it holds nothing else.
void finish_prompted_line() {
  // fscanf stops right after the last number and leaves its line feed unread. Left there, it would
  // reach read_command_line as an empty command line of its own.
  int c;
  while ((c = std::getc(stdin)) == ' ' || c == '\t') {
  }
  // Anything other than blanks is put back, so text typed after the last value is read as the next
  // command.
  if (c != '\n' && c != EOF) std::ungetc(c, stdin);
}

// The levels of an unequally spaced system: typed after the command, or
// prompted for one by one; pressures are kept as heights.
void level_values(const std::vector<std::string>& w, tlgstruct* out, bool pressure) {
  // Converting here keeps VertArgs in heights for both kinds of system, and do_info converts back
  // when it prints pressures.
  auto store = [&](int i, float v) { out->VertArgs[i] = pressure ? pressure_to_height(v) : v; };
  // Only the command and the system's name were typed, so the values are asked for.
  if (w.size() == 2) {
    std::printf(pressure ? "Enter pressure values in mb:\n" : "Enter height values in km:\n");
    // The number of prompts follows MaxNl, so the levels command has to come first when a
    // different count is wanted. The second bound keeps the index inside VertArgs when MaxNl is
    // larger than that array.
    for (int i = 1; i <= MaxNl && i <= MAXVERTARGS; i++) {
      std::printf("Level %d: ", i);
      // The prompt has no line feed, so it needs a flush to be seen before the read waits.
      std::fflush(stdout);
      float v;
      // The values come from the same stream as the commands, so a script can supply them on the
      // lines after the command. fscanf skips blanks and line feeds, which lets several values
      // share a line.
      if (std::fscanf(stdin, "%f", &v) != 1) {
        std::printf("\nError: a number expected, the remaining levels are unchanged\n");
        // Levels already entered stay stored. The text that was not a number remains in the
        // stream, and finish_prompted_line leaves it for the command loop.
        break;
      }
      store(i - 1, v);
    }
    finish_prompted_line();
    return;
  }
  // The count does not depend on MaxNl: with 3 heights typed and MaxNl at 5, levels 4 and 5 keep
  // what VertArgs held before.
  const size_t given = w.size() - 2;
  if (given > static_cast<size_t>(MAXVERTARGS))
    std::printf("Warning: at most %d levels, the rest are ignored\n", MAXVERTARGS);
  for (size_t i = 0; i < given && i < static_cast<size_t>(MAXVERTARGS); i++)
    store(static_cast<int>(i), to_float(w[i + 2]));
}

void vertical_command(const std::vector<std::string>& w, grid_db* db, tlgstruct* out) {
  // The named systems are tested before the plain number, because "vertical unequal" also has two
  // words and must lead to the prompts.
  const size_t n = w.size();
  if (n == 1) {
    std::printf("Error: missing arguments to vertical\n");
  } else if (w[1] == "generic" || has_prefix(w[1], "equal")) {
    const bool generic = w[1] == "generic";
    // The argument check comes before the first assignment, so a short command leaves the vertical
    // system as it was. Words after the increment are ignored.
    if (n < 4) {
      if (generic)
        print_lines({"Error: missing arguments to generic V.C.S.\n", "Syntax:  vertical generic <bottom> <increment>\n"});
      else
        print_lines({"Error: missing arguments to Equally-spaced KM V.C.S.\n",
                     "Syntax:  vertical equal <bottom> <increment>\n"});
      return;
    }
    out->VerticalSystem = generic ? 0 : 1;
    out->VertArgs[0] = to_float(w[2]);
    out->VertArgs[1] = to_float(w[3]);
  } else if (w[1] == "unequal" || w[1] == "pressure") {
    const bool pressure = w[1] == "pressure";
    // The system is set before its levels are known; if prompting stops early, the new system
    // stays in force with the remaining levels unchanged.
    out->VerticalSystem = pressure ? 3 : 2;
    level_values(w, out, pressure);
  } else if (n == 2) {
    // The number is from 1, as "list vcs" shows it; 0, which is also what a misspelt system name
    // reads as, is refused.
    const int i = to_int(w[1]);
    if (i < 1 || i > db->NumVcs) {
      std::printf("Error:  bad VCS number.\n");
      return;
    }
    copy_vcs(out, db->VcsList[i - 1]);
  } else {
    std::printf("Error: missing arguments to vertical command\n");
  }
}

void list_command(const std::vector<std::string>& w, const grid_db* db) {
  // The codes 0 to 4 passed from here are the cases of do_list.
  if (w.size() == 1) return do_list(db, 0);
  const std::string& a = w[1];
  if (has_prefix(a, "var"))
    do_list(db, 1);
  else if (has_prefix(a, "time"))
    do_list(db, 2);
  else if (has_prefix(a, "proj"))
    do_list(db, 3);
  else if (a == "vcs")
    do_list(db, 4);
  else
    std::printf("Error: bad argument to list: %s\n", a.c_str());
}

}  // namespace

bool read_command_line(std::string* line, bool* too_long) {
  // The caller reuses one string for every line, so it is emptied first.
  line->clear();
  *too_long = false;
  int c;
  // Separates an empty line, which returns true with nothing in line, from the end of the input. A
  // last line without a line feed still counts as a line.
  bool any = false;
  while ((c = std::getc(stdin)) != EOF) {
    any = true;
    if (c == '\n') break;
    // Reading goes on to the line feed even when the limit is passed. Stopping early would make
    // the rest of a long line the next command.
    if (line->size() < MAX_INPUT_LINE)
      line->push_back(static_cast<char>(c));
    else
      *too_long = true;
  }
  return any;
}

std::vector<std::string> tokenize(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  // There is no quoting: a blank always ends a word, so a file name that holds one arrives as
  // several words.
  auto separator = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  while (i < line.size() && words.size() < kMaxWords) {
    while (i < line.size() && separator(line[i])) i++;
    size_t j = i;
    while (j < line.size() && !separator(line[j])) j++;
    // Blanks at the end of a line leave i and j both at the end, and the test keeps that from
    // adding an empty word: "rows 50 " gives two words.
    if (j > i) words.push_back(line.substr(i, j - i));
    i = j;
  }
  return words;
}

bool complete_name(const std::string& name, std::string* completed) {
  std::string full = name;
  // A name that starts with '/' is used as given, and any other is put under path when one is set.
  // With path "out" or "out/", the name "a.tlg" becomes "out/a.tlg".
  if (!path.empty() && name[0] != '/') full = path + (path.back() == '/' ? "" : "/") + name;
  // The limit applies to the joined name, so a short name can fail under a long path. On refusal
  // the caller's string is left untouched.
  if (full.size() > MAX_FILE_NAME) {
    std::printf("Error: file name too long, %zu characters is limit\n", MAX_FILE_NAME);
    return false;
  }
  *completed = full;
  return true;
}

void do_list(const grid_db* db, int what) {
  // Tested ahead of the switch, so each listing gives the same answer before any file is read.
  if (db->NumGrids == 0) {
    std::printf("No grids have been read.\n");
    return;
  }
  switch (what) {
    case 0:
      print_grid_list(db);
      break;
    case 1:
      std::printf("Variables:\n");
      // The printed number is the index plus 1. For projections, vertical systems and time steps
      // that printed number is what the other commands take; variables are chosen by name instead.
      for (int v = 0; v < db->NumVars; v++)
        std::printf("%s%2d: %s\n", db->VarSelected[v] ? "* " : "  ", v + 1, db->VarName[v].c_str());
      std::printf("*=include variable in output file\n");
      break;
    case 2:
      std::printf("Timesteps:\n");
      // Both stamps are plain integers, so the widths restore leading zeros: date 1032 prints as
      // 01032 and time 60000 as 060000.
      for (int t = 0; t < db->NumTimes; t++)
        std::printf("%s%2d: %05d %06d\n", db->TimeSelected[t] ? "* " : "  ", t + 1, db->DateStamp[t], db->TimeStamp[t]);
      std::printf("*=include timestep in output file\n");
      break;
    case 3:
      std::printf("Map projections:\n");
      print_projection_list(db);
      break;
    case 4:
      std::printf("Vertical Coordinate Systems: (VCS)\n");
      print_vcs_list(db);
      break;
  }
}

void do_select_var(grid_db* db, const std::string& name, int on) {
  for (int v = 0; v < db->NumVars; v++) {
    // Works on a copy, so the database keeps its padding. A typed word cannot end in a blank, and
    // a stored name such as "T   " would never equal "T" without the trimming.
    std::string n = db->VarName[v];
    while (n.size() > 1 && n.back() == ' ') n.pop_back();
    // The match is exact, including case, and the first variable that fits ends the search.
    if (n == name) {
      select_variable(db, v, on);
      return;
    }
  }
  std::printf("No such variable\n");
}

void do_select_timesteps(grid_db* db, int first, int last, int on) {
  // The range is inclusive and is cut to the steps that exist: with 5 time steps, 0 to 9 selects 1
  // to 5. A range whose first number is above its last selects nothing and prints nothing.
  for (int i = std::max(first, 1); i <= last && i <= db->NumTimes; i++) select_time(db, i - 1, on);
}

void do_select_times(grid_db* db, int date1, int time1, int date2, int time2, int on) {
  // Orders by date first and looks at the time only when the dates are equal.
  auto before = [](int d, int t, int d0, int t0) { return d < d0 || (d == d0 && t < t0); };
  for (int t = 0; t < db->NumTimes; t++) {
    const int d = db->DateStamp[t], h = db->TimeStamp[t];
    // Both ends are included. From 97100 120000 to 97101 0, the stamp 97100 180000 passes because
    // it is neither before the start nor after the end, while 97101 10000 fails the second test.
    if (!before(d, h, date1, time1) && !before(date2, time2, d, h)) select_time(db, t, on);
  }
}

void do_info(const tlgstruct* out) {
  // What each argument means depends on the projection, so every case below reads the same slots
  // under different labels.
  const float* a = out->ProjArgs;
  auto g = [](float f) { return static_cast<double>(f); };
  std::printf("Output file parameters:\n");
  std::printf("  Rows: %d\n", out->Nr);
  std::printf("  Columns: %d\n", out->Nc);
  // MaxNl is not part of the structure passed in, so it is printed from the variable here.
  std::printf("  Max Levels: %d\n", MaxNl);
  std::printf("  Projection: ");
  // Cases 0 to 3 are the kinds that projection_command can store from typed values; it has no
  // typed form for case 4.
  switch (out->Projection) {
    case 0:
      std::printf("Generic\n");
      std::printf("    North Bound: %g\n    West Bound: %g\n", g(a[0]), g(a[1]));
      std::printf("    Row Increment: %g\n    Column Increment: %g\n", g(a[2]), g(a[3]));
      break;
    case 1:
      std::printf("Linear\n");
      std::printf("    North Bound: %g deg\n    West Bound: %g deg\n", g(a[0]), g(a[1]));
      std::printf("    Row Increment: %g deg\n    Column Increment: %g deg\n", g(a[2]), g(a[3]));
      break;
    case 2:
      std::printf("Lambert Conformal\n");
      std::printf("    Standard Latitude 1: %g deg\n    Standard Latitude 2: %g deg\n", g(a[0]), g(a[1]));
      std::printf("    North/South Pole row: %g\n    North/South Pole column: %g\n", g(a[2]), g(a[3]));
      std::printf("    Central Longitude: %g\n    Column increment: %g km\n", g(a[4]), g(a[5]));
      break;
    case 3:
      std::printf("Polar Stereographic\n");
      std::printf("    Center Latitude: %g deg\n    Center Longitude: %g deg\n", g(a[0]), g(a[1]));
      std::printf("    Center Grid Row: %g deg\n    Center Grid Column: %g deg\n", g(a[2]), g(a[3]));
      std::printf("    Column increment: %g km\n", g(a[4]));
      break;
    case 4:
      std::printf("Rotated\n");
      std::printf("    Lat of grid row 0: %g deg\n    Lon of grid col 0: %g deg\n", g(a[0]), g(a[1]));
      std::printf("    Row increment: %g deg\n    Col increment: %g deg\n", g(a[2]), g(a[3]));
      std::printf("    Lat of (0,0): %g deg\n    Lon of (0,0): %g deg\n", g(a[4]), g(a[5]));
      std::printf("    Rotation: %g deg\n", g(a[6]));
      break;
    default:
      std::printf("Undefined\n");
  }
  const float* h = out->VertArgs;
  std::printf("  Vertical Coordinate System: ");
  switch (out->VerticalSystem) {
    // Both systems keep the bottom in slot 0 and the increment in slot 1, which allows one layout
    // for the two.
    case 0:
    case 1:
      std::printf(out->VerticalSystem == 0 ? "Generic\n" : "Equally spaced km\n");
      std::printf("    BottomBound: %f\n    LevInc: %f\n", g(h[0]), g(h[1]));
      break;
    case 2:
      std::printf("Unequally spaced km\n");
      // MaxNl can be larger than the array, hence the second bound, as in level_values.
      for (int i = 1; i <= MaxNl && i <= MAXVERTARGS; i++) std::printf("    Level %d:  %.3f km\n", i, g(h[i - 1]));
      break;
    case 3:
      std::printf("Unequally spaced mb\n");
      // The slots hold heights even for a pressure system, so each is turned back into a pressure
      // for display.
      for (int i = 1; i <= MaxNl && i <= MAXVERTARGS; i++)
        std::printf("    Level %d:  %.3f mb\n", i, g(height_to_pressure(h[i - 1])));
      break;
    default:
      std::printf("Undefined\n");
  }
}

void do_read(grid_db* db, tlgstruct* out, const std::string& name) {
  std::string full;
  if (name.empty()) {
    std::printf("No filename given!\n");
    return;
  }
  // complete_name has already printed the reason when it fails.
  if (!complete_name(name, &full)) return;
  std::printf("Read: %s\n", full.c_str());
  // The new level count comes from the output parameters and replaces one set earlier with the
  // levels command. A failed read leaves it alone.
  if (read_input_file(full.c_str(), db, out)) MaxNl = compute_maxnl(out);
}

void do_make(grid_db* db, tlgstruct* out, const std::string& name) {
  std::string full;
  if (name.empty()) {
    std::printf("No filename given!\n");
    return;
  }
  if (!complete_name(name, &full)) return;
  std::printf("Making %s...\n", full.c_str());
  // MaxNl travels as its own argument beside the output structure.
  if (make_output_file(db, out, full.c_str(), MaxNl, 0, 1)) std::printf("Done\n");
}

void do_go(grid_db* db, tlgstruct* out, const std::string* name) {
  // A null pointer means that no name was typed; the default name then goes through the same
  // completion as a typed one.
  const std::string given = name ? *name : default_output_name();
  std::string full;
  if (!complete_name(given, &full)) return;
  std::printf("Making %s...\n", full.c_str());
  // Either failure returns to the command loop, so the user can change the settings and try again
  // with the selection intact.
  if (!make_output_file(db, out, full.c_str(), MaxNl, 0, 1)) return;
  if (!start_talvor(full)) return;
  std::fflush(stdout);
  // Reached only when the file was written and the visualizer was started.
  std::exit(0);
}

std::string default_output_name() {
  // With USER set to ana the name is "ana.tlg"; with USER unset it is "user.tlg".
  const char* user = std::getenv("USER");
  return std::string(user ? user : "user") + ".tlg";
}

void do_help(const std::string& topic) {
  // The topics are matched apart from the commands in parse_command, so a new command needs a
  // branch here and an entry in this list as well.
  if (topic.empty()) {
    print_lines({"Help is available on the following topics:\n", "   intro list keep omit read make visualize exit\n",
                 "   info rows columns levels projection vertical\n", "Type 'help <topic>'\n"});
  } else if (topic == "intro") {
    print_lines({"Introduction:\n", "   This program is used for converting various formats of 3-D\n",
                 "gridded data files to the tlg format used by Talvor.  In addition\n",
                 "to data conversion, resampling and remapping of data is performed.\n",
                 "The general approach to using this program is:\n",
                 "  1. Start the program, specifying one or more input files on\n", "     the command line.\n",
                 "  2. Use the list command to get a summary of the input data\n",
                 "  3. Use the keep and omit commands to select which grids to\n",
                 "     put in the output file.\n",
                 "  4. Use the info command to see the parameters of the output file.\n",
                 "  5. Adjust the output file parameters with the rows, columns,\n",
                 "     levels, projection, and vertical commands.\n",
                 "  6. Use the make command to generate the output file, OR ...\n",
                 "     Use the visualize command to generate and visualize the output file.\n", "  7. exit.\n",
                 "If you only want to convert one file to tlg format without any\n",
                 "resampling or remapping you would probably only do steps 1, 6 and 7.\n",
                 "Currently, the following input file formats are understood:\n", "   Sarvic KBDF and GRID\n",
                 "   Talvor tlg and grpak\n", "   EPA MM4 and RADM\n", "   GRADS\n", "   QM-PEL model VIS files\n"});
  } else if (topic == "list") {
    print_lines({"The list command is used to show information about the grids\n",
                 "currently in memory.  There are several list options:\n", "   list         lists all the grids\n",
                 "   list vars    lists all variables\n", "   list times   lists all timesteps\n",
                 "   list proj    lists all projections\n", "   list vcs     lists all vertical coord systems\n",
                 "List entries preceded by a * indicate that the grid will be\n", "included in the output file.\n"});
  } else if (topic == "keep" || topic == "omit") {
    // Both commands take the same arguments, so one text serves them with the words swapped in.
    const bool keep = topic == "keep";
    if (keep)
      print_lines({"The keep command is used to indicate which input grids should be\n",
                   "included in the output file.  There are many options:\n"});
    else
      print_lines({"The omit command is used to indicate which input grids should NOT\n",
                   "be included in the output file.  There are many options:\n"});
    const char* w = keep ? "keep" : "omit";
    const char* verb = keep ? "include" : "omit";
    std::printf("  %s all                    %s all grids %s output\n", w, verb, keep ? "in" : "from");
    std::printf("  %s var <name>             %s grids by variable <name>\n", w, verb);
    std::printf("  %s time <yyddd> <hhmmss>  %s grids by the specified time\n", w, verb);
    std::printf("  %s times <yyddd> <hhmmss> <yyddd> <hhmmss>\n", w);
    std::printf("                              %s grids between the given times\n", verb);
    std::printf("  %s timestep <n>           %s the nth timestep\n", w, keep ? "include" : "omit");
    std::printf("  %s timesteps <n> <m>      %s the nth through mth timesteps\n", w, keep ? "include" : "omit");
    std::printf("  %s proj <n>               %s grids projection number <n>\n", w, w);
    std::printf("  %s vcs <n>                %s grids with VCS number <n>\n", w, w);
    std::printf("Use the list command to see which grids are marked as 'keep'\n");
  } else if (topic == "make") {
    print_lines({"The make command causes the output file to be generated.  All\n",
                 "grids marked as 'keep' (*) will be included in the output file.\n",
                 "The input grids will be resampled and remapped to the dimensions\n",
                 "and projection as reported by the 'info' command.  There is one\n",
                 "argument to the make command:\n", "  make <filename>      where filename is a .tlg file.\n"});
  } else if (topic == "visualize") {
    print_lines({"The visualize command causes the output file to be generated and\n",
                 "Talvor to be started.  All grids marked as 'keep' (*) will be included\n",
                 "in the output file.  The input grids will be resampled and remapped\n",
                 "to the dimensions and projection as reported by the 'info' command.\n",
                 "There is one optional argument to the make command:\n",
                 "  visualize <filename>      where filename is a .tlg file.\n"});
  } else if (topic == "exit") {
    print_lines({"The exit command is used to exit this program.  The command quit\n", "does the same thing.\n"});
  } else if (topic == "read") {
    print_lines({"The read command is used to read another input file.  The initial\n",
                 "input files are specified on the command line when this program\n",
                 "is started.  The read command has one argument:\n",
                 "  read <filename>      where filename is the file to read\n"});
  } else if (topic == "info") {
    print_lines({"The info command shows the parameters of the output file including\n",
                 "the size of the output grid, the map projection and the vertical\n",
                 "coordinate system.  The info command has no arguments.  The\n",
                 "default output file parameters are obtained from the first input\n",
                 "file.  The following commands are used to change the output file\n", "parameters:\n",
                 "   rows, columns, levels, projection, vertical\n"});
  } else if (topic == "rows") {
    print_lines({"The rows command is used to specify how many rows are to be in\n", "the output file.  Syntax:\n",
                 "   rows <n>     specify n rows in output file\n",
                 "Use the 'info' command to see the current value for rows.\n"});
  } else if (has_prefix(topic, "col")) {
    print_lines({"The columns command is used to specify how may columns are to be\n",
                 "in the output file.  Syntax:\n", "   columns <n>  specify n columns in output file\n",
                 "Use the 'info' command to see the current value for columns.\n"});
  } else if (has_prefix(topic, "lev")) {
    print_lines({"The levels command is used to specify how many levels are to be\n",
                 "in the output file either for all variables or for individual\n",
                 "variables.  There are two syntaxes:\n",
                 "  levels <n>          set number of grid levels for all variables\n",
                 "  levels <var> <n>    set number of grid levels for one variable\n",
                 "Use the 'info' command to see the current grid level values.\n"});
  } else if (has_prefix(topic, "proj")) {
    print_lines({"The projection command is used to specify the projection of the\n",
                 "output file.  There are several options:\n",
                 "  proj <n>      Use projection number <n> (see list proj)\n",
                 "  proj generic <north> <west> <rowinc> <colinc>\n",
                 "  proj linear <north> <west> <rowinc> <colinc>\n",
                 "  proj lambert <lat1> <lat2> <polerow> <polecol> <longitude> <colinc>\n",
                 "  proj polar <centlat> <centlon> <centrow> <centcol> <colinc>\n"});
  } else if (topic == "vertical") {
    print_lines({"The vertical command is used to specify the vertical coordinate\n",
                 "system (VCS) of the output file.  There are several options:\n",
                 "  vert <n>      Use VCS number <n> (see list vcs)\n", "  vert generic <bottom> <increment>\n",
                 "  vert equal <bottom> <increment>\n", "  vert unequal [<height 1> <height 2> ...]\n",
                 "  vert pressure [<pressure 1> <pressure 2> ...]\n",
                 "In the last 2 cases, if the height or pressure values are not specified\n",
                 "on the command line you will be prompted to enter them one at a time.\n"});
  } else {
    std::printf("Unknown command: %s\n", topic.c_str());
  }
  // Every topic ends with this blank line, the unknown one included.
  std::printf("\n");
}

void parse_command(const std::string& line, grid_db* db, tlgstruct* out) {
  const std::vector<std::string> w = tokenize(line);
  // A line of blanks gives no words, and w[0] below needs at least one.
  if (w.empty()) return;
  // Refers into w, which lives until the command is done.
  const std::string& c = w[0];
  const size_t n = w.size();
  if (c == "exit" || c == "quit") {
    std::fflush(stdout);
    std::exit(0);
  } else if (c == "help") {
    do_help(n > 1 ? w[1] : std::string());
  } else if (c == "list") {
    list_command(w, db);
  } else if (c == "rows" || has_prefix(c, "col")) {
    // A missing number counts as 0 and fails the test below, so "rows" alone changes nothing and
    // prints nothing.
    const int v = n > 1 ? to_int(w[1]) : 0;
    // The conditional picks which field receives the value, since rows and columns share the lower
    // limit of 2.
    if (v >= 2) (c == "rows" ? out->Nr : out->Nc) = v;
  } else if (has_prefix(c, "lev")) {
    if (n != 2) {
      std::printf("Error: one argument expected\n");
      return;
    }
    const int v = to_int(w[1]);
    // A value outside 2 to MAXLEVELS is dropped silently and the old count stays.
    if (v >= 2 && v <= MAXLEVELS) MaxNl = v;
  } else if (c == "info") {
    do_info(out);
  } else if (c == "read") {
    // Exactly one name is accepted, so a name that was split at a blank is refused instead of
    // being read by its first part.
    if (n != 2)
      std::printf("Error: missing filename argument to read command\n");
    else
      do_read(db, out, w[1]);
  } else if (c == "keep" || c == "omit") {
    select_command(w, db, c == "keep" ? 1 : 0);
  } else if (c == "make") {
    // Only the first word after make is used; further words are ignored.
    if (n < 2)
      std::printf("Error: missing filename argument to make\n");
    else
      do_make(db, out, w[1]);
  } else if (c == "visualize") {
    // The pointer refers to a word in w and is valid for the length of this call.
    do_go(db, out, n > 1 ? &w[1] : nullptr);
  } else if (has_prefix(c, "proj")) {
    projection_command(w, db, out);
  } else if (has_prefix(c, "vert")) {
    vertical_command(w, db, out);
  } else {
    std::printf("Unknown command: %s\n", c.c_str());
  }
}

void ui_loop(grid_db* db, tlgstruct* out) {
  // Every grid starts out kept, so a session that goes straight to make converts all the input.
  select_all(db, SELECT_ALL, 1);
  // Needs the output parameters to be filled in already, since the count is computed from them.
  MaxNl = compute_maxnl(out);
  // Decides between prompting a person and echoing a script: the prompt comes before the read, the
  // echo after it.
  const bool terminal = isatty(0);
  std::string line;
  bool too_long;
  for (;;) {
    if (terminal) {
      std::printf(">> ");
      std::fflush(stdout);
    }
    if (!read_command_line(&line, &too_long)) {
      // The end of input leaves the cursor behind the prompt, so the line is finished first.
      if (terminal) std::printf("\n");
      std::fflush(stdout);
      std::exit(0);
    }
    if (too_long) {
      std::printf("Error: line too long, %zu characters is limit\n", MAX_INPUT_LINE);
      // A line over the limit is dropped whole, because running its first part could carry out a
      // different command from the one typed.
      continue;
    }
    // With no terminal to show the input, the echo puts each command beside its results in the
    // output.
    if (!terminal) std::printf(">> %s\n", line.c_str());
    // The '#' must be the very first character; after a leading blank it reaches parse_command and
    // is reported as an unknown command.
    if (line.empty() || line[0] == '#') continue;
    parse_command(line, db, out);
  }
}

}  // namespace talvor::importer
