// tlgimport run as a program, its text commands given through a pipe and
// what it prints compared whole; the files it makes read back; the
// visualizer it starts replaced by a recording stand-in first on PATH.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "import_fixture.h"

using namespace talvor::test;

namespace {

// Runs the program once with the given arguments and the whole of its standard input. The options
// come in by value, so setting input here leaves the fixture's own options as they were, and a
// test can call this twice without the first session's text reaching the second.
RunResult tlgimport(const std::vector<std::string>& args, const std::string& input, RunOptions o = {}) {
  std::vector<std::string> argv = {program("tlgimport")};
  argv.insert(argv.end(), args.begin(), args.end());
  o.input = input;
  return run(argv, o);
}

// Two variables on 4 x 5 points, two steps a day apart.
GridFile small_file() {
  // The figures here come back in the expected texts below: 4 and 5 as rows and columns, the names
  // in the variable list, the time in the list of time steps. A change here has to be carried into
  // kGrids, kSize, kEqual and the sessions.
  GridFile f;
  f.nr = 4;
  f.nc = 5;
  f.names = {"T", "RH"};
  f.units = {"K", ""};
  // The two variables differ in their number of levels, and that gives each its own vertical
  // system in the program's lists: number 1 with 3 levels for T, number 2 with 2 levels for RH.
  // Tests that keep or omit by VCS depend on this.
  f.levels = {3, 2};
  f.steps = 2;
  f.step_seconds = 86400;
  // With a step of 86400 seconds the second step has the same clock time on the next day, so the
  // pair lists as 95001 120000 and 95002 120000.
  f.first_time = 120000;
  f.vert_args = {0.5f, 0.25f};
  return f;
}

// A session's input and what it must print: each line echoed, then its output.
struct Exchange {
  std::string line;
  std::string printed;
};

// Each line gets its newline, the last one included, so the program sees complete lines and then
// end of input. A session therefore needs no closing quit.
std::string input_of(const std::vector<Exchange>& session) {
  std::string in;
  for (const Exchange& e : session) in += e.line + "\n";
  return in;
}

// The prompt is expected together with the echoed line, so nothing is added for end of input: a
// session that stops without quit must not print one more prompt.
std::string transcript(const std::vector<Exchange>& session) {
  std::string out;
  for (const Exchange& e : session) out += ">> " + e.line + "\n" + e.printed;
  return out;
}

// Each test gets its own directory with a fresh small.tlg and its own options. Tests change o
// freely, since neither the files nor the options outlive the test.
class Text : public ::testing::Test {
 protected:
  TempDir dir;
  RunOptions o;
  void SetUp() override {
    write_grid_file(dir.file("small.tlg"), small_file());
    // Running in the temporary directory lets commands use bare names such as small.tlg, which
    // keeps directory names that differ from run to run out of the compared output.
    o.cwd = dir.path();
  }
  // Runs the session on small.tlg and compares what it printed whole.
  void expect_session(const std::vector<Exchange>& session, const std::vector<std::string>& args = {"-t", "small.tlg"}) {
    // The three checks do not stop the test, so a failing session shows its status, its output and
    // its error text together. Everything the program says is expected on standard output.
    RunResult r = tlgimport(args, input_of(session), o);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, transcript(session));
    EXPECT_EQ(r.err, "");
  }
  // Runs a session on small.tlg beside a named pipe called pipe, which the
  // program must not wait on.
  RunResult run_beside_pipe(const std::string& pipe, const std::string& input) {
    // The pipe has no writer, so an ordinary blocking open for reading would wait for one without
    // end. The name is relative to the directory the program runs in, where it will look for the
    // file.
    EXPECT_EQ(mkfifo(dir.file(pipe).c_str(), 0600), 0);
    // The limit of 20 seconds turns such a wait into a reported time-out instead of a test run
    // that hangs.
    o.timeout_ms = 20000;
    RunResult r = tlgimport({"-t", "small.tlg"}, input, o);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0);
    return r;
  }
};

// A printf format with one %c for each grid's mark. Grids are numbered with the time step
// outermost and the variable inside it: 1 and 2 are T and RH of the first step, 3 and 4 the same
// two of the second.
const char* const kGrids =
    "  Grid  Date  Time    Variable    Nr  Nc  Nl  Proj#  Vcs#  Filename\n"
    "%c    1  95001 120000  T            4   5   3     1     1   small.tlg\n"
    "%c    2  95001 120000  RH           4   5   2     1     2   small.tlg\n"
    "%c    3  95002 120000  T            4   5   3     1     1   small.tlg\n"
    "%c    4  95002 120000  RH           4   5   2     1     2   small.tlg\n"
    "*=include grid in output file\n";

// The grid list with the marks given, '*' or ' ', in grid order.
std::string grids(const char* marks) {
  // The marks must hold at least four characters. For example, " * *" marks grids 2 and 4, the two
  // RH grids, and leaves both T grids out. The filled text is well under the buffer's size.
  char text[1000];
  std::snprintf(text, sizeof text, kGrids, marks[0], marks[1], marks[2], marks[3]);
  return text;
}

// Puts together the answer to the info command. No newline is added between the parts, so size,
// projection and vertical must each end with their own.
std::string info(const std::string& size, const std::string& projection, const std::string& vertical) {
  return "Output file parameters:\n" + size + "  Projection: " + projection + "  Vertical Coordinate System: " + vertical;
}

// The output size before a command changes it, taken from small.tlg. Max Levels is the larger of
// the two variables' counts, 3 and 2.
const std::string kSize = "  Rows: 4\n  Columns: 5\n  Max Levels: 3\n";
// small_file() sets no projection, so these are the defaults of GridFile. The same numbers stand
// in the expected answer to "list proj" as 50 100 1 1.
const std::string kLinear =
    "Linear\n    North Bound: 50 deg\n    West Bound: 100 deg\n    Row Increment: 1 deg\n"
    "    Column Increment: 1 deg\n";
// The two vert_args of small_file(), 0.5 and 0.25, printed with six decimals.
const std::string kEqual = "Equally spaced km\n    BottomBound: 0.500000\n    LevInc: 0.250000\n";

// Follows the marks through one long session. Time steps, variables, projections and vertical
// systems carry marks of their own, and a grid is listed with a star when all four of its marks
// are set. That is why "omit all" followed by "keep var T" still lists no grid: the other marks
// are still off.
TEST_F(Text, ListingAndSelecting) {
  // The list with both steps kept, expected at the start and again after the range 0 to
  // 1000000000, whose ends lie outside the two steps and are accepted without a message. The time
  // range ending at 95002 0 takes out the first step alone, because the second is at 120000 that
  // day, after the end.
  const std::string times_12 = "Timesteps:\n*  1: 95001 120000\n*  2: 95002 120000\n*=include timestep in output file\n";
  // Both "vars" and "variables" must give this text, while the shorter "v" is refused as a bad
  // argument.
  const std::string vars = "Variables:\n*  1: T\n*  2: RH\n*=include variable in output file\n";
  // The lines depend on each other, so a line put in or moved changes the later lists. After "omit
  // vcs 2" the RH grids are out; omitting and keeping projection 1 then clears and restores T but
  // leaves RH out. The faulty keep commands that follow must change nothing, which the last "list
  // vcs" shows: system 2 is still without its star.
  expect_session({
      {"list", grids("****")},
      {"list vars", vars},
      {"list variables", vars},
      {"list v", "Error: bad argument to list: v\n"},
      {"list times", times_12},
      {"list proj", "Map projections:\n*   1 Cyl. Equidistant     4    5   50 100 1 1\n"},
      {"list vcs",
       "Vertical Coordinate Systems: (VCS)\n"
       "*   1 Equally-spaced Linear km      3   0.5 0.25\n"
       "*   2 Equally-spaced Linear km      2   0.5 0.25\n"},
      {"info", info(kSize, kLinear, kEqual)},
      {"omit var T", ""},
      {"list", grids(" * *")},
      {"keep var Nope", "No such variable\n"},
      {"omit all", ""},
      {"keep var T", ""},
      {"list", grids("    ")},
      {"keep all", ""},
      {"omit timestep 2", ""},
      {"list times", "Timesteps:\n*  1: 95001 120000\n   2: 95002 120000\n*=include timestep in output file\n"},
      {"keep timesteps 1 2", ""},
      {"omit times 95001 120000 95002 0", ""},
      {"list times", "Timesteps:\n   1: 95001 120000\n*  2: 95002 120000\n*=include timestep in output file\n"},
      {"keep time 95001 120000", ""},
      {"keep timesteps 0 1000000000", ""},
      {"list times", times_12},
      {"omit vcs 2", ""},
      {"list", grids("* * ")},
      {"omit proj 1", ""},
      {"list", grids("    ")},
      {"keep proj 1", ""},
      {"list", grids("* * ")},
      {"keep proj 5", "Error: bad projection number.\n"},
      {"keep vcs 9", "Error: bad VCS number.\n"},
      {"keep vcs", "Error: specify a projection number\n"},
      {"keep proj", "Error: specify a projection number.\n"},
      {"keep", "Keep/omit what?  Try 'help keep' or 'help omit'\n"},
      {"keep bogus", "Error: bad argument to keep/omit: bogus\n"},
      {"keep var", "Error: must specify a variable name\n"},
      {"keep timestep",
       "Error: wrong number of arguments\nEither:  keep/omit timestep <timestep>\n"
       "    or:  keep/omit timesteps <timestep> <timestep>\n"},
      {"keep time 1",
       "Error: wrong number of arguments\nEither:  keep/omit time <date> <time>\n"
       "    or:  keep/omit times <date> <time>  <date> <time>\n"},
      {"keep timestep abc", ""},
      {"list vcs",
       "Vertical Coordinate Systems: (VCS)\n"
       "*   1 Equally-spaced Linear km      3   0.5 0.25\n"
       "    2 Equally-spaced Linear km      2   0.5 0.25\n"},
  });
}

// Goes through the commands that set the output file's shape, with info after the changes to show
// what was stored. The settings carry over from line to line, so each expected info also proves
// that the commands before it left the other parts alone.
TEST_F(Text, OutputParameters) {
  // The 30 rows must survive "rows abc", "rows 1" and a bare "rows", which are passed over in
  // silence. The 6 levels come from "lev 6", the last of the level commands and a shorter form of
  // "levels".
  const std::string size = "  Rows: 30\n  Columns: 40\n  Max Levels: 6\n";
  // Heights given to "vert unequal" fill the levels from the first; of six levels, three are given
  // and the rest show 0. The pressure system shows those same untouched levels as 1012.5 mb, the
  // pressure that stands for height 0. "projection 1" and "vert 2" go back to systems of the input
  // file, so kLinear and kEqual apply again. A type word without arguments, as in "proj generic",
  // is taken for a number and refused as one.
  expect_session({
      {"rows 30", ""},
      {"rows abc", ""},
      {"rows 1", ""},
      {"rows", ""},
      {"columns 40", ""},
      {"levels 5 6", "Error: one argument expected\n"},
      {"levels 101", ""},
      {"levels 1", ""},
      {"lev 6", ""},
      {"info", info(size, kLinear, kEqual)},
      {"proj lambert 60 30 -50 25 90 100", ""},
      {"info", info(size,
                    "Lambert Conformal\n    Standard Latitude 1: 60 deg\n    Standard Latitude 2: 30 deg\n"
                    "    North/South Pole row: -50\n    North/South Pole column: 25\n    Central Longitude: 90\n"
                    "    Column increment: 100 km\n",
                    kEqual)},
      {"proj polar 60 90 14.5 24.5 100", ""},
      {"info", info(size,
                    "Polar Stereographic\n    Center Latitude: 60 deg\n    Center Longitude: 90 deg\n"
                    "    Center Grid Row: 14.5 deg\n    Center Grid Column: 24.5 deg\n    Column increment: 100 km\n",
                    kEqual)},
      {"proj generic 10 20 0.5 0.25", ""},
      {"info", info(size,
                    "Generic\n    North Bound: 10\n    West Bound: 20\n    Row Increment: 0.5\n"
                    "    Column Increment: 0.25\n",
                    kEqual)},
      {"proj linear 1 2",
       "Error: missing arguments to linear projection\nSyntax:  projection linear <north> <west> <rowinc> <colinc>\n"},
      {"proj generic 1 2 3",
       "Error: missing arguments to generic projection\nSyntax:  projection generic <north> <west> <rowinc> <colinc>\n"},
      {"proj lambert 1",
       "Error: missing arguments to Lambert Conformal projection\n"
       "Syntax:  projection lambert <lat1> <lat2> <polerow> <polecol> <longitude> <column-increment>\n"},
      {"proj polar 1",
       "Error: missing arguments to Polar Stereographic projection\n"
       "Syntax:  projection polar <lat> <lon> <row> <col> <column-increment>\n"},
      {"proj foo 1", "Error: bad argument to projection: foo\n"},
      {"proj 9", "Error: bad projection number\n"},
      {"proj generic", "Error: bad projection number\n"},
      {"proj", "Error: missing arguments to projection\n"},
      {"projection 1", ""},
      {"vert unequal 1 2 4", ""},
      {"info", info(size, kLinear,
                    "Unequally spaced km\n    Level 1:  1.000 km\n    Level 2:  2.000 km\n    Level 3:  4.000 km\n"
                    "    Level 4:  0.000 km\n    Level 5:  0.000 km\n    Level 6:  0.000 km\n")},
      {"vert pressure 1000 850 700", ""},
      {"info", info(size, kLinear,
                    "Unequally spaced mb\n    Level 1:  1000.000 mb\n    Level 2:  850.000 mb\n"
                    "    Level 3:  700.000 mb\n    Level 4:  1012.500 mb\n    Level 5:  1012.500 mb\n"
                    "    Level 6:  1012.500 mb\n")},
      {"vert equal 0 0.5", ""},
      {"info", info(size, kLinear, "Equally spaced km\n    BottomBound: 0.000000\n    LevInc: 0.500000\n")},
      {"vert generic 1",
       "Error: missing arguments to generic V.C.S.\nSyntax:  vertical generic <bottom> <increment>\n"},
      {"vert equal 1",
       "Error: missing arguments to Equally-spaced KM V.C.S.\nSyntax:  vertical equal <bottom> <increment>\n"},
      {"vert generic 2 0.5", ""},
      {"info", info(size, kLinear, "Generic\n    BottomBound: 2.000000\n    LevInc: 0.500000\n")},
      {"vert unequal 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 36 37 38 39 40 41 42 43 44 45 46 47 48 49 50 51 52 53 54 55 56 57 58 59 60 61 62 63 64 65 66 67 68 69 70 71 72 73 74 75 76 77 78 79 80 81 82 83 84 85 86 87 88 89 90 91 92 93 94 95 96 97 98 99 100 101 102", "Warning: at most 101 levels, the rest are ignored\n"},
      {"vert 2", ""},
      {"info", info(size, kLinear, kEqual)},
      {"vert 7", "Error:  bad VCS number.\n"},
      {"vert foo bar", "Error: missing arguments to vertical command\n"},
      {"vert", "Error: missing arguments to vertical\n"},
      {"read", "Error: missing filename argument to read command\n"},
      {"read a b", "Error: missing filename argument to read command\n"},
      {"make", "Error: missing filename argument to make\n"},
      {"# a comment", ""},
      {"", ""},
      {"   ", ""},
      {"frobnicate now", "Unknown command: frobnicate\n"},
      {"quit", ""},
  });
}

// Every help topic, as the program's help text has it.
TEST_F(Text, Help) {
  // Held in a variable because "help columns" and "help col" must give the same answer. All help
  // texts are compared character for character, so a change of wording in the program has to be
  // made here too.
  const std::string columns =
      "The columns command is used to specify how may columns are to be\n"
      "in the output file.  Syntax:\n"
      "   columns <n>  specify n columns in output file\n"
      "Use the 'info' command to see the current value for columns.\n\n";
  // Expected for both "help levels" and "help lev".
  const std::string levels =
      "The levels command is used to specify how many levels are to be\n"
      "in the output file either for all variables or for individual\n"
      "variables.  There are two syntaxes:\n"
      "  levels <n>          set number of grid levels for all variables\n"
      "  levels <var> <n>    set number of grid levels for one variable\n"
      "Use the 'info' command to see the current grid level values.\n\n";
  // Expected for both "help projection" and "help proj".
  const std::string projection =
      "The projection command is used to specify the projection of the\n"
      "output file.  There are several options:\n"
      "  proj <n>      Use projection number <n> (see list proj)\n"
      "  proj generic <north> <west> <rowinc> <colinc>\n"
      "  proj linear <north> <west> <rowinc> <colinc>\n"
      "  proj lambert <lat1> <lat2> <polerow> <polecol> <longitude> <colinc>\n"
      "  proj polar <centlat> <centlon> <centrow> <centcol> <colinc>\n\n";
  // Shorter topic names work for columns, levels and projection but not for vertical: "help vert"
  // is answered as an unknown command. An unknown topic is named by its first word alone, so
  // "nonsense words" gives "nonsense". The help texts end with an empty line, and so does the
  // answer to an unknown topic.
  expect_session({
      {"help",
       "Help is available on the following topics:\n"
       "   intro list keep omit read make visualize exit\n"
       "   info rows columns levels projection vertical\n"
       "Type 'help <topic>'\n\n"},
      {"help intro",
       "Introduction:\n"
       "   This program is used for converting various formats of 3-D\n"
       "gridded data files to the tlg format used by Talvor.  In addition\n"
       "to data conversion, resampling and remapping of data is performed.\n"
       "The general approach to using this program is:\n"
       "  1. Start the program, specifying one or more input files on\n"
       "     the command line.\n"
       "  2. Use the list command to get a summary of the input data\n"
       "  3. Use the keep and omit commands to select which grids to\n"
       "     put in the output file.\n"
       "  4. Use the info command to see the parameters of the output file.\n"
       "  5. Adjust the output file parameters with the rows, columns,\n"
       "     levels, projection, and vertical commands.\n"
       "  6. Use the make command to generate the output file, OR ...\n"
       "     Use the visualize command to generate and visualize the output file.\n"
       "  7. exit.\n"
       "If you only want to convert one file to tlg format without any\n"
       "resampling or remapping you would probably only do steps 1, 6 and 7.\n"
       "Currently, the following input file formats are understood:\n"
       "   Sarvic KBDF and GRID\n"
       "   Talvor tlg and grpak\n"
       "   EPA MM4 and RADM\n"
       "   GRADS\n"
       "   QM-PEL model VIS files\n\n"},
      {"help list",
       "The list command is used to show information about the grids\n"
       "currently in memory.  There are several list options:\n"
       "   list         lists all the grids\n"
       "   list vars    lists all variables\n"
       "   list times   lists all timesteps\n"
       "   list proj    lists all projections\n"
       "   list vcs     lists all vertical coord systems\n"
       "List entries preceded by a * indicate that the grid will be\n"
       "included in the output file.\n\n"},
      {"help keep",
       "The keep command is used to indicate which input grids should be\n"
       "included in the output file.  There are many options:\n"
       "  keep all                    include all grids in output\n"
       "  keep var <name>             include grids by variable <name>\n"
       "  keep time <yyddd> <hhmmss>  include grids by the specified time\n"
       "  keep times <yyddd> <hhmmss> <yyddd> <hhmmss>\n"
       "                              include grids between the given times\n"
       "  keep timestep <n>           include the nth timestep\n"
       "  keep timesteps <n> <m>      include the nth through mth timesteps\n"
       "  keep proj <n>               keep grids projection number <n>\n"
       "  keep vcs <n>                keep grids with VCS number <n>\n"
       "Use the list command to see which grids are marked as 'keep'\n\n"},
      {"help omit",
       "The omit command is used to indicate which input grids should NOT\n"
       "be included in the output file.  There are many options:\n"
       "  omit all                    omit all grids from output\n"
       "  omit var <name>             omit grids by variable <name>\n"
       "  omit time <yyddd> <hhmmss>  omit grids by the specified time\n"
       "  omit times <yyddd> <hhmmss> <yyddd> <hhmmss>\n"
       "                              omit grids between the given times\n"
       "  omit timestep <n>           omit the nth timestep\n"
       "  omit timesteps <n> <m>      omit the nth through mth timesteps\n"
       "  omit proj <n>               omit grids projection number <n>\n"
       "  omit vcs <n>                omit grids with VCS number <n>\n"
       "Use the list command to see which grids are marked as 'keep'\n\n"},
      {"help make",
       "The make command causes the output file to be generated.  All\n"
       "grids marked as 'keep' (*) will be included in the output file.\n"
       "The input grids will be resampled and remapped to the dimensions\n"
       "and projection as reported by the 'info' command.  There is one\n"
       "argument to the make command:\n"
       "  make <filename>      where filename is a .tlg file.\n\n"},
      {"help visualize",
       "The visualize command causes the output file to be generated and\n"
       "Talvor to be started.  All grids marked as 'keep' (*) will be included\n"
       "in the output file.  The input grids will be resampled and remapped\n"
       "to the dimensions and projection as reported by the 'info' command.\n"
       "There is one optional argument to the make command:\n"
       "  visualize <filename>      where filename is a .tlg file.\n\n"},
      {"help exit",
       "The exit command is used to exit this program.  The command quit\n"
       "does the same thing.\n\n"},
      {"help read",
       "The read command is used to read another input file.  The initial\n"
       "input files are specified on the command line when this program\n"
       "is started.  The read command has one argument:\n"
       "  read <filename>      where filename is the file to read\n\n"},
      {"help info",
       "The info command shows the parameters of the output file including\n"
       "the size of the output grid, the map projection and the vertical\n"
       "coordinate system.  The info command has no arguments.  The\n"
       "default output file parameters are obtained from the first input\n"
       "file.  The following commands are used to change the output file\n"
       "parameters:\n"
       "   rows, columns, levels, projection, vertical\n\n"},
      {"help rows",
       "The rows command is used to specify how many rows are to be in\n"
       "the output file.  Syntax:\n"
       "   rows <n>     specify n rows in output file\n"
       "Use the 'info' command to see the current value for rows.\n\n"},
      {"help columns", columns},
      {"help col", columns},
      {"help levels", levels},
      {"help lev", levels},
      {"help projection", projection},
      {"help proj", projection},
      {"help vertical",
       "The vertical command is used to specify the vertical coordinate\n"
       "system (VCS) of the output file.  There are several options:\n"
       "  vert <n>      Use VCS number <n> (see list vcs)\n"
       "  vert generic <bottom> <increment>\n"
       "  vert equal <bottom> <increment>\n"
       "  vert unequal [<height 1> <height 2> ...]\n"
       "  vert pressure [<pressure 1> <pressure 2> ...]\n"
       "In the last 2 cases, if the height or pressure values are not specified\n"
       "on the command line you will be prompted to enter them one at a time.\n\n"},
      {"help vert", "Unknown command: vert\n\n"},
      {"help nonsense words", "Unknown command: nonsense\n\n"},
      {"exit", ""},
  });
}

// Prompted levels: one value a prompt, from the following input lines.
TEST_F(Text, PromptedLevels) {
  // The values are read by the prompts and not by the command loop, so they are not echoed after
  // ">> ". transcript() can't describe that, and the expected text is written out by hand.
  RunResult r = tlgimport({"-t", "small.tlg"}, "vert unequal\n1\n2.5\n4\ninfo\nvert pressure\n1000\nabc\n", o);
  EXPECT_EQ(r.status, 0);
  // There are three prompts because the output has three levels. No newline follows an accepted
  // value, so ">> info" comes right after "Level 3: ". In the second command 1000 answers level 1
  // and "abc" is no number: the prompting stops, and the same line is then run as a command, which
  // accounts for the unknown command at the end.
  EXPECT_EQ(r.out, ">> vert unequal\nEnter height values in km:\nLevel 1: Level 2: Level 3: " +
                       std::string(">> info\n") +
                       info(kSize, kLinear,
                            "Unequally spaced km\n    Level 1:  1.000 km\n    Level 2:  2.500 km\n"
                            "    Level 3:  4.000 km\n") +
                       ">> vert pressure\nEnter pressure values in mb:\nLevel 1: Level 2: \n"
                       "Error: a number expected, the remaining levels are unchanged\n"
                       ">> abc\nUnknown command: abc\n");
}

// Lines and names beyond their limits are refused whole, and the session
// goes on; so does one without any input file.
TEST_F(Text, LimitsOfLinesAndNames) {
  // The first length is exactly the limit and must be accepted as a line; the second is over it.
  // The name is one character over its own limit of 999, while "make " and the name make 1005
  // characters, well within a line, so it is the limit on names that answers.
  const std::string longest(1999, 'x'), longer(2500, 'y'), name(1000, 'n');
  // "-path" stands last and has no value, which gives a warning and does not stop the start. No
  // input file is named either, so "list" finds no grids.
  RunResult r = tlgimport({"-t", "-path"}, longest + "\n" + longer + "\nmake " + name + "\nread " + name + "\nlist\n", o);
  EXPECT_EQ(r.status, 0);
  // The over-long line is not echoed, and its tail must not turn up as a further command: one
  // error stands for all 2500 characters.
  EXPECT_EQ(r.out, "Warning: -path needs a directory name\n"
                   ">> " + longest + "\nUnknown command: " + longest + "\n" +
                   "Error: line too long, 1999 characters is limit\n"
                   ">> make " + name + "\nError: file name too long, 999 characters is limit\n"
                   ">> read " + name + "\nError: file name too long, 999 characters is limit\n"
                   ">> list\nNo grids have been read.\n");
  // The directory counts in the name's length.
  r = tlgimport({"-t", "-path", std::string(995, 'd')}, "make a.tlg\nmake /a.tlg\n", o);
  // The directory's 995 characters and the 5 of "a.tlg" already make 1000, one over the limit,
  // before any separator. A name that starts with a slash is used without the directory, so it
  // passes the length check and stops at the range of rows instead, since no input file has set an
  // output size.
  EXPECT_EQ(r.out, ">> make a.tlg\nError: file name too long, 999 characters is limit\n"
                   ">> make /a.tlg\nMaking /a.tlg...\nWriting a 4.2 file!\n"
                   "Error: too few or too many grid rows, range is [2,200]\n");
}

// Files that cannot be read, on the command line and by "read": a message
// each, and the session goes on with what could be read.
TEST_F(Text, HostileInputsGoOn) {
  // A directory can be opened by name like a file, so it needs a refusal of its own, made here
  // before any attempt to find its type.
  mkdir(dir.file("folder").c_str(), 0700);
  write_file(dir.file("empty"), "");
  write_file(dir.file("words.txt"), std::string(300, 'w'));
  const std::string good = read_file(dir.file("small.tlg"));
  // The first 300 bytes are enough to be recognized as a grid file but end inside the header, so
  // the error comes from reading the header and not from the check of the type.
  write_file(dir.file("cut.tlg"), good.substr(0, 300));
  // The rest of the file stays valid, so reading gets as far as the check of this number: 9 is
  // outside 0 to 3.
  const std::string bad_vcs = patched(good, 2000, 8, 9);  // the vertical system's number
  write_file(dir.file("vcs9.tlg"), bad_vcs);
  // The first two files fail on the command line, before the first prompt; the other four fail in
  // "read". The list after them shows that no refused file left grids behind, and reading
  // small.tlg last shows that the program can still take a good one.
  RunResult r = tlgimport({"-t", "folder", "empty"},
                          "read missing\nread words.txt\nread cut.tlg\nread vcs9.tlg\nlist\nread small.tlg\nlist vars\n", o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "Warning:  folder is not a regular file\n"
            "Warning:  empty is of unknown type\n"
            ">> read missing\nRead: missing\nWarning:  couldn't open missing\n"
            ">> read words.txt\nRead: words.txt\nWarning:  words.txt is of unknown type\n"
            ">> read cut.tlg\nRead: cut.tlg\nError while reading header, premature EOF\n"
            ">> read vcs9.tlg\nRead: vcs9.tlg\nError: bad vertical coordinate system: 9\n"
            "VerticalSystem = 9, must be in 0..3\n"
            "Error: vcs9.tlg has no valid vertical coordinate system, file ignored\n"
            ">> list\nNo grids have been read.\n"
            ">> read small.tlg\nRead: small.tlg\n"
            ">> list vars\nVariables:\n*  1: T\n*  2: RH\n*=include variable in output file\n");
}

// A topography file that is a named pipe is not waited on: the vertical
// table is built without it.
TEST_F(Text, ATopographyPipeIsNotWaitedOn) {
  // A vertical system unlike the input's is set before the file is made, so that the output is not
  // just the input's own levels.
  RunResult r = run_beside_pipe("EARTH.TOPO", "vert equal 0 0.5\nmake out.tlg\n");
  // The pipe is reported as a file not found, and making the output goes on.
  EXPECT_NE(r.out.find("Note: topography file EARTH.TOPO not found\n"), std::string::npos) << r.out;
  // The result has one entry for each time step, so 2 means both steps were written.
  EXPECT_EQ(read_all_grids(dir.file("out.tlg")).size(), 2u);
}

// Without -t the window interface is asked for; without a display the
// program says so and ends with a failure.
TEST_F(Text, WindowInterfaceWithoutADisplay) {
  // A copy, so that taking DISPLAY away stays within this run's options.
  RunOptions no_display = o;
  // The variable is removed and not just left unmentioned, since the machine running the tests may
  // have a display of its own.
  no_display.unset.push_back("DISPLAY");
  RunResult r = tlgimport({"small.tlg"}, "", no_display);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Error: can't open the display (none); start with -t for the text commands\n");
}

// The largest difference between two grids, relative to the output's own
// quantum: its level's scale.
void expect_within_one_quantum(const std::string& in, const std::string& out) {
  // Both files must have the same steps, variables and sizes, because the loops take their bounds
  // from the first alone; the caller compares the headers beforehand. A failed ASSERT here ends
  // this function but not the test that called it.
  auto a = open_tlg(in), b = open_tlg(out);
  ASSERT_TRUE(a && b);
  for (int t = 0; t < a->NumTimes; t++)
    for (int v = 0; v < a->NumVars; v++) {
      const std::vector<float> x = read_tlg_grid(a.get(), t, v), y = read_tlg_grid(b.get(), t, v);
      // Has to hold before the loop below, which uses one index for both grids.
      ASSERT_EQ(x.size(), y.size());
      float ga[MAXLEVELS], gb[MAXLEVELS];
      // One byte for each value, which fits a file of compress mode 1; the caller checks that mode
      // first.
      std::vector<uint8_t> codes(y.size());
      // Read for the scales in ga, one for each level. The codes themselves are not looked at.
      ASSERT_EQ(tlgReadCompressedGrid(b.get(), t, v, ga, gb, codes.data()), 1);
      // The values of one level. Levels lie one after another, so i / plane is the level of value
      // i: on 12 x 15 points a plane is 180, and value 400 belongs to level 2, counted from 0.
      const size_t plane = static_cast<size_t>(a->Nr) * a->Nc;
      int missing = 0;
      for (size_t i = 0; i < x.size(); i++) {
        // A missing value has no quantum to be measured by; it must come out as exactly 1.0e35.
        // The opposite case needs no branch: a real value that came out missing fails the
        // comparison below by its huge difference.
        if (x[i] >= 1.0e30f) {
          EXPECT_EQ(y[i], 1.0e35f);
          missing++;
          continue;
        }
        // The factor leaves a little room for float rounding at the edge of the quantum.
        EXPECT_LE(std::fabs(x[i] - y[i]), std::fabs(ga[i / plane]) * 1.0001f) << t << " " << v << " " << i;
      }
      // Makes sure the branch for missing values was really taken; with a sample that had none,
      // the test would pass without trying it.
      if (std::string(a->VarName[v]) == "T" && t == 0) {
        EXPECT_GT(missing, 0);  // the sample's missing corner
      }
    }
  tlgCloseFile(a.get());
  tlgCloseFile(b.get());
}

// A grid file through "make" on its own projection and vertical system:
// the same header, and every value within one quantum of the 1-byte output.
TEST_F(Text, MakeGivesTheSameFile) {
  // An ASSERT, because without the sample nothing after it means anything. The size, 12 x 15
  // points with 6 levels and 3 steps, fixes the counts in the output expected below.
  ASSERT_EQ(run({program("make_sample"), "-o", dir.file("sample.tlg"), "-rows", "12", "-cols", "15", "-levels", "6",
                 "-times", "3"})
                .status,
            0);
  RunResult r = tlgimport({"-t", "sample.tlg"}, "make out.tlg\n", o);
  EXPECT_EQ(r.status, 0);
  std::string cells;
  // Builds the progress lines in the order they are printed: steps counted from 1, and within each
  // step the variables in the file's order.
  for (int t = 1; t <= 3; t++)
    for (const char* v : {"U", "V", "W", "T", "P", "RH"}) {
      cells += "Time: " + std::to_string(t) + "  Var: " + v + "\n";
      // The set-up lines are expected twice in the whole run, at the first step's U and RH. U is
      // the first variable with six levels and RH the one with three; the other variables and the
      // later steps print no set-up. The letter R picks out RH alone among these names.
      if (t == 1 && (v[0] == 'U' || v[0] == 'R')) cells += "init_resampler...\nDone  (vert=0, horiz=0)\n";
    }
  EXPECT_EQ(r.out, ">> make out.tlg\nMaking out.tlg...\nWriting a 4.2 file!\n"
                   "U: lowlev=0 nl=6\nV: lowlev=0 nl=6\nW: lowlev=0 nl=6\nT: lowlev=0 nl=6\nP: lowlev=0 nl=6\n"
                   "RH: lowlev=0 nl=3\n" + cells + "Done\n");
  // Comes before the comparison of values, which relies on both files having the same dimensions.
  expect_same_header(dir.file("sample.tlg"), dir.file("out.tlg"), false);
  auto out = open_tlg(dir.file("out.tlg"));
  ASSERT_TRUE(out);
  // The byte buffer and the allowed error in expect_within_one_quantum() both assume one byte a
  // value.
  EXPECT_EQ(out->CompressMode, 1);
  tlgCloseFile(out.get());
  expect_within_one_quantum(dir.file("sample.tlg"), dir.file("out.tlg"));
}

// Several files, given in any order, make one time series in date order.
TEST_F(Text, SeveralFilesMakeOneTimeSeries) {
  for (int day : {3, 1, 2}) {
    GridFile f;
    f.first_date = 95000 + day;
    // Every value of a file is its day number, so a grid read back tells which file it came from.
    // The day is captured by value, since each function belongs to one pass of the loop.
    f.value = [day](int, int, int, int, int) { return static_cast<float>(day); };
    write_grid_file(dir.file("day" + std::to_string(day) + ".tlg"), f);
  }
  // Day 3 comes before day 1 on the command line and day 2 is read last, so neither the order of
  // the arguments nor that of reading gives the right series by chance.
  RunResult r = tlgimport({"-t", "day3.tlg", "day1.tlg"}, "read day2.tlg\nlist times\nmake series.tlg\n", o);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(">> list times\nTimesteps:\n*  1: 95001 000000\n*  2: 95002 000000\n*  3: 95003 000000\n"),
            std::string::npos)
      << r.out;
  auto grids = read_all_grids(dir.file("series.tlg"));
  ASSERT_EQ(grids.size(), 3u) << r.out;
  // Step t, counted from 0, must hold day t + 1 throughout: step 0 is all 1, step 2 all 3. The
  // fields are constant and whole, and no rounding is allowed for.
  for (int t = 0; t < 3; t++)
    for (float v : grids[static_cast<size_t>(t)][0]) EXPECT_EQ(v, t + 1.0f);
  auto s = open_tlg(dir.file("series.tlg"));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->DateStamp[0], 95001);
  EXPECT_EQ(s->DateStamp[2], 95003);
  tlgCloseFile(s.get());
}

// Starting the visualizer: a stand-in first on PATH records its arguments.
class Visualize : public Text {
 protected:
  // Where the recording talvor writes its arguments, one a line, and then what it found on its
  // standard input. The file does not exist until that program has run.
  std::string record;
  void SetUp() override {
    // Has to be called by hand, as this override replaces the base class's: it writes small.tlg
    // and sets the working directory.
    Text::SetUp();
    record = dir.file("record");
    // The recorder's directory goes in front, so a talvor installed on the machine is not started.
    // The rest of PATH stays for whatever else is looked up.
    o.env = {{"PATH", std::string(TALVOR_STANDIN_DIR) + ":" + std::getenv("PATH")}, {"TALVOR_RECORD", record}};
  }
  // The stand-in runs on its own: wait for its record.
  std::string recorded() {
    // tlgimport may have ended before the program it started has written anything, so the file is
    // looked for every 10 ms for up to a minute.
    const long long end = monotonic_ms() + 60000;
    while (monotonic_ms() < end) {
      if (std::filesystem::exists(record)) return read_file(record);
      usleep(10000);
    }
    // A fatal assertion can't be used in a function that returns a value. The empty string
    // returned next also fails the caller's comparison.
    ADD_FAILURE() << "the stand-in left no record";
    return "";
  }
};

// A file name holding blanks and characters special to a shell arrives as
// one argument, followed by the words of talvor_options' first line.
TEST_F(Visualize, StartsTalvorDirectlyWithTheFileAndOptions) {
  // Read by a shell, this name would run touch twice, be cut at the semicolon, the pipe and the
  // ampersand, and send output to a file. Passed directly as an argument, it is just a name.
  const std::string odd = dir.file("my dir; $(touch pwned) `touch pwned` & | >x");
  ASSERT_EQ(mkdir(odd.c_str(), 0700), 0);
  // Both a tab and a blank separate words, so the first line gives three arguments: -full, -rate
  // and 50.
  write_file(dir.file("talvor_options"), "-full\t-rate 50\n-ignored second line\n");
  RunResult r = tlgimport({"-t", "-path", odd, "small.tlg"}, "visualize out.tlg\nlist\n", o);
  EXPECT_EQ(r.status, 0);
  const std::string full = odd + "/out.tlg";
  // The printed command joins the words with blanks and no quotes, so it can't show where an
  // argument ends. The record further down does, with one argument a line.
  const std::string tail = "Time: 2  Var: RH\nStarting Talvor...\ncommand:  talvor " + full + " -full -rate 50\n";
  // substr() throws when the start is past the end, and with a shorter output the subtraction
  // would wrap round to such a start.
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
  EXPECT_EQ(r.out.find(">> list"), std::string::npos);  // the program ended
  // The closing line says that the visualizer's standard input was at its end, so the unread
  // "list" command was not handed on to it.
  EXPECT_EQ(recorded(), full + "\n-full\n-rate\n50\nstdin:EOF\n");
  // Looked for in both places where the touch in the name could have left its file: the program's
  // working directory and the output directory.
  EXPECT_FALSE(std::filesystem::exists(dir.file("pwned")));
  EXPECT_FALSE(std::filesystem::exists(odd + "/pwned"));
  EXPECT_EQ(read_all_grids(full).size(), 2u);
}

// Without an argument the output is named after the USER variable: met1 gives met1.tlg, placed in
// the -path directory.
TEST_F(Visualize, WithoutANameTheFileIsTheUsers) {
  o.env.push_back({"USER", "met1"});
  ASSERT_EQ(mkdir(dir.file("out").c_str(), 0700), 0);
  // The directory is given with its slash here and without one in the test above; both must give a
  // path with a single slash before the file name.
  RunResult r = tlgimport({"-t", "-path", dir.file("out/"), "small.tlg"}, "visualize\n", o);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Making " + dir.file("out/met1.tlg") + "...\n"), std::string::npos) << r.out;
  EXPECT_EQ(recorded(), dir.file("out/met1.tlg") + "\nstdin:EOF\n");
  EXPECT_TRUE(std::filesystem::exists(dir.file("out/met1.tlg")));
}

// A file name starting with a dash would look like an option to the program that receives it. With
// "./" in front it names the same file and no longer starts with a dash.
TEST_F(Visualize, ANameLikeAnOptionIsNotTakenForOne) {
  RunResult r = tlgimport({"-t", "small.tlg"}, "visualize -odd.tlg\n", o);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("command:  talvor ./-odd.tlg\n"), std::string::npos) << r.out;
  EXPECT_EQ(recorded(), "./-odd.tlg\nstdin:EOF\n");
}

// An options file that is a named pipe is not waited on: it adds nothing.
TEST_F(Visualize, AnOptionsPipeIsNotWaitedOn) {
  RunResult r = run_beside_pipe("talvor_options", "visualize out.tlg\n");
  // The command ends right after the file name, so the unread pipe gave no options, not even an
  // empty one.
  EXPECT_NE(r.out.find("command:  talvor out.tlg\n"), std::string::npos) << r.out;
  EXPECT_EQ(recorded(), "out.tlg\nstdin:EOF\n");
}

// Without a visualizer to start, or without a file, the session goes on.
TEST_F(Visualize, FailuresKeepTheSession) {
  // Replaces the whole list that SetUp() made. The one directory on PATH is never created, so no
  // talvor can be found.
  o.env = {{"PATH", dir.file("nothing")}};
  // Two different failures: a.tlg is asked for with nothing to start on it, and b.tlg with levels
  // 2, 1, 3, which do not rise steadily and are refused before a file is made.
  RunResult r = tlgimport({"-t", "small.tlg"}, "visualize a.tlg\nvert unequal 2 1 3\nvisualize b.tlg\nlist vars\n", o);
  EXPECT_EQ(r.status, 0);
  // The next prompt directly after the error shows that the session went on, where a successful
  // start would have ended it.
  EXPECT_NE(r.out.find("Starting Talvor...\ncommand:  talvor a.tlg\n"
                       "Error: couldn't start talvor: No such file or directory\n>> vert unequal 2 1 3\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Error: bad output vertical coordinate system, no file made\n>> list vars\n"), std::string::npos)
      << r.out;
  EXPECT_FALSE(std::filesystem::exists(dir.file("b.tlg")));
}

}  // namespace
