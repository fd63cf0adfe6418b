// The command interpreter: splitting, substitution, lookup, files, results.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "run.h"
#include "script/interp.h"

namespace {

// Drives the interpreter through Tcl_Eval and Tcl_EvalFile and checks three things: the return
// code, interp->result, and the words a command received. Every test gets a fresh interpreter with
// two extra commands, one that records its words here and one that always fails. Because this list
// is global, it outlives a call, and tests clear or overwrite it when they need to prove that a
// command did or did not run. The file tests add a temporary folder and evaluate scripts written
// there.
std::vector<std::string> g_words;

// Records the words it was given (without its own name) and answers "ok".
int cmd_rec(ClientData client, Tcl_Interp* interp, int argc, const char* argv[]) {
  EXPECT_EQ(client, nullptr);
  // Starts at argv + 1 to skip the command name, and copies the words into strings so that they
  // can be compared after the call returns.
  g_words.assign(argv + 1, argv + argc);
  interp->result = "ok";
  return TCL_OK;
}

int cmd_fail(ClientData, Tcl_Interp* interp, int, const char* argv[]) {
  tcl_set_result(interp, "failed %s", argv[0]);
  return TCL_ERROR;
}

class Interp : public ::testing::Test {
 protected:
  void SetUp() override {
    interp = Tcl_CreateInterp();
    ASSERT_NE(interp, nullptr);
    Tcl_CreateCommand(interp, "rec", cmd_rec, nullptr, nullptr);
    Tcl_CreateCommand(interp, "fail", cmd_fail, nullptr, nullptr);
    g_words.clear();
  }
  void TearDown() override { Tcl_DeleteInterp(interp); }
  Tcl_Interp* interp = nullptr;
};

struct SplitCase {
  const char* line;  // after "rec "
  std::vector<std::string> words;
};

// A closing brace or quote ends the word, but an opening one does not start a new word: a{b c}d
// gives "ab c" and "d". Braces do not nest, so in {a {b} c} the first closing brace ends "a b".
// Inside quotes braces are plain characters, while quotes inside braces are still dropped and can
// end a word. Empty words vanish, and an unclosed quote or brace runs to the end of the line.
TEST_F(Interp, SplitsWordsByQuotesAndBraces) {
  const SplitCase cases[] = {
      {"a {b c} d", {"a", "b c", "d"}},
      {"a{b c}d", {"ab c", "d"}},
      {"x\"\"y", {"x", "y"}},
      {"x \"\" y", {"x", "y"}},
      {"{a {b} c}", {"a b", "c"}},
      {"ab\"c d\"e", {"abc d", "e"}},
      {"\"{a b}\" c", {"{a b}", "c"}},
      {"{a \"b c\" d}", {"a b c", " d"}},
      {"a\tb\nc", {"a", "b", "c"}},
      {"a\rb", {"a\rb"}},
      {"  spaced   out  ", {"spaced", "out"}},
      {"{} {}", {}},
      {"\"unclosed quote", {"unclosed quote"}},
      {"{unclosed brace", {"unclosed brace"}},
      {"a}b", {"a", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The case {} {} expects no words at all, which an already empty list would match even if the
    // command never ran.
    g_words = {"untouched"};
    EXPECT_EQ(Tcl_Eval(interp, (std::string("rec ") + c.line).c_str()), TCL_OK);
    EXPECT_EQ(g_words, c.words);
    EXPECT_STREQ(interp->result, "ok");
  }
}

struct EvalCase {
  const char* line;
  int code;
  const char* result;
};

// The order of the cases matters, since later lines use variables set by earlier ones. An empty
// word is dropped before the command sees it, so "set {} empty" becomes a read of the variable
// "empty". A # marks a comment only in the first column. "set $v" becomes "set 6", which fails
// until a variable named 6 exists.
TEST_F(Interp, EvaluatesLinesInOrder) {
  // One session: variables persist from line to line.
  const EvalCase cases[] = {
      {"set v 5", TCL_OK, "5"},
      {"set v", TCL_OK, "5"},
      {"set w $v", TCL_OK, "5"},
      {"set w", TCL_OK, "5"},
      {"set v 6 ignored words", TCL_OK, "6"},
      {"set", TCL_ERROR, "wrong # args: should be \"set varName ?newValue?\""},
      {"set nope", TCL_ERROR, "can't read \"nope\": no such variable"},
      {"rec $nope", TCL_ERROR, "can't read \"nope\": no such variable"},
      {"rec $", TCL_ERROR, "can't read \"\": no such variable"},
      {"set {} empty", TCL_ERROR, "can't read \"empty\": no such variable"},
      {"set \"\" x", TCL_ERROR, "can't read \"x\": no such variable"},
      {"#set v 1", TCL_OK, ""},
      {" #set v 1", TCL_ERROR, "invalid command name \"#set\""},
      {"", TCL_OK, ""},
      {"{}", TCL_OK, ""},
      {"   \t ", TCL_OK, ""},
      {"Set v 1", TCL_ERROR, "invalid command name \"Set\""},
      {"nosuch a b", TCL_ERROR, "invalid command name \"nosuch\""},
      {"fail x", TCL_ERROR, "failed fail"},
      {"source", TCL_ERROR, "Error: source requires a filename argument"},
      {"source a b", TCL_ERROR, "Error: source requires a filename argument"},
      {"source /nonexistent/dir/file.tcl", TCL_ERROR, ""},
      {"set $v", TCL_ERROR, "can't read \"6\": no such variable"},
      {"set 6 six", TCL_OK, "six"},
      {"set $v", TCL_OK, "six"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Tcl_Eval(interp, c.line), c.code);
    EXPECT_STREQ(interp->result, c.result);
  }
  // The value 6 was set, so the last failure left v alone.
  char value[TCL_NAME_SIZE];
  ASSERT_EQ(eval_var(interp, "v", value), 1);
  EXPECT_STREQ(value, "6");
  // eval_var answers 1 for a variable that exists and 0 for one that does not.
  EXPECT_EQ(eval_var(interp, "absent", value), 0);
}

// Substitution comes after splitting and looks only at words that begin with $. So the value "a b"
// stays one word, {$v} is replaced although it is braced, and x$v is left as it is.
TEST_F(Interp, SubstitutesWholeWordsOnly) {
  ASSERT_EQ(Tcl_Eval(interp, "set v 5"), TCL_OK);
  ASSERT_EQ(Tcl_Eval(interp, "set s {a b}"), TCL_OK);
  const SplitCase cases[] = {
      {"$v", {"5"}},
      {"\"$v\"", {"5"}},
      {"{$v}", {"5"}},
      {"x$v", {"x$v"}},
      {"$s $v", {"a b", "5"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ASSERT_EQ(Tcl_Eval(interp, (std::string("rec ") + c.line).c_str()), TCL_OK);
    EXPECT_EQ(g_words, c.words);
  }
}

TEST_F(Interp, FirstRegistrationOfANameWins) {
  // The second registration is accepted without complaint, but lookup still finds the first. Had
  // the failing command taken over, the next line would return TCL_ERROR.
  Tcl_CreateCommand(interp, "rec", cmd_fail, nullptr, nullptr);
  EXPECT_EQ(Tcl_Eval(interp, "rec a"), TCL_OK);
  EXPECT_STREQ(interp->result, "ok");
  // A command may also replace a built-in's name only in vain.
  Tcl_CreateCommand(interp, "set", cmd_fail, nullptr, nullptr);
  EXPECT_EQ(Tcl_Eval(interp, "set a 1"), TCL_OK);
}

TEST_F(Interp, CommandTableHoldsTwoHundredEntries) {
  // Two built-ins and the two fixture commands are in already.
  for (int i = 4; i < TCL_MAX_COMMANDS; ++i) {
    std::string name = "c";
    name += std::to_string(i);
    Tcl_CreateCommand(interp, name.c_str(), cmd_rec, nullptr, nullptr);
  }
  // The loop fills entries 4 to 199, so c199 sits in the last of the 200 slots and must still be
  // found.
  EXPECT_EQ(Tcl_Eval(interp, "c199 last"), TCL_OK);
  EXPECT_EQ(g_words, std::vector<std::string>{"last"});
  // The message goes to standard output; the child sends that to standard error to be matched.
  EXPECT_DEATH(
      {
        dup2(2, 1);
        Tcl_CreateCommand(interp, "one_too_many", cmd_rec, nullptr, nullptr);
      },
      "Fatal error in Tcl_CreateCommand!");
}

TEST_F(Interp, RefusesLinesBeyondTheTables) {
  std::string line = "rec";
  for (int i = 0; i < 99; ++i) line += " w";
  EXPECT_EQ(Tcl_Eval(interp, line.c_str()), TCL_OK);  // 100 words
  EXPECT_EQ(g_words.size(), 99u);
  line += " w";
  g_words.clear();
  EXPECT_EQ(Tcl_Eval(interp, line.c_str()), TCL_ERROR);
  EXPECT_STREQ(interp->result, "too many words in command (at most 100)");
  // The list was cleared before the call, so finding it still empty shows that the line was
  // refused before the command was called.
  EXPECT_TRUE(g_words.empty());

  // The words of a line hold 999 characters together, a single word as many.
  std::string word(99, 'x');
  EXPECT_EQ(Tcl_Eval(interp, ("rec " + word).c_str()), TCL_OK);
  EXPECT_EQ(g_words, std::vector<std::string>{word});
  const std::string longest(999 - 3, 'y');  // "rec" takes three
  // The limit counts only the characters of the words: 3 + 996 = 999 fits, and neither the braces
  // nor the space are counted.
  EXPECT_EQ(Tcl_Eval(interp, ("rec {" + longest + "}").c_str()), TCL_OK);
  EXPECT_EQ(g_words, std::vector<std::string>{longest});
  g_words.clear();
  const char* too_long = "command too long (at most 999 characters in its words)";
  EXPECT_EQ(Tcl_Eval(interp, ("rec {" + longest + "y}").c_str()), TCL_ERROR);
  EXPECT_STREQ(interp->result, too_long);
  // Here the total over several words matters: 3 + 500 + 497 = 1000, one too many, though each
  // word alone is well within the limit.
  EXPECT_EQ(Tcl_Eval(interp, ("rec " + std::string(500, 'a') + " " + std::string(497, 'b')).c_str()),
            TCL_ERROR);
  EXPECT_STREQ(interp->result, too_long);
  EXPECT_TRUE(g_words.empty());

  // Variables still hold 99 characters: a longer name or value is refused, not cut.
  EXPECT_EQ(Tcl_Eval(interp, ("set long " + word).c_str()), TCL_OK);
  EXPECT_EQ(Tcl_Eval(interp, ("set long " + word + "x").c_str()), TCL_ERROR);
  EXPECT_STREQ(interp->result, "can't set \"long\": names and values hold at most 99 characters");
  // Reading the variable back shows that the refused assignment kept the old 99-character value.
  EXPECT_EQ(Tcl_Eval(interp, "set long"), TCL_OK);
  EXPECT_EQ(interp->result, word);
  EXPECT_EQ(Tcl_Eval(interp, ("set " + word + "x 1").c_str()), TCL_ERROR);
  EXPECT_EQ(std::string(interp->result).rfind("can't set \"xxx", 0), 0u) << interp->result;

  // Fills the table exactly: "long" plus v1 to v99 makes 100. The overlong name refused above must
  // not have taken a slot, or v99 would fail here.
  for (int i = 1; i < TCL_MAX_VARS; ++i)  // "long" is the first
    ASSERT_EQ(Tcl_Eval(interp, ("set v" + std::to_string(i) + " " + std::to_string(i)).c_str()),
              TCL_OK);
  EXPECT_EQ(Tcl_Eval(interp, "set v1 again"), TCL_OK);  // an existing name is still set
  EXPECT_EQ(Tcl_Eval(interp, "set one_more 1"), TCL_ERROR);
  EXPECT_STREQ(interp->result, "can't set \"one_more\": too many variables (at most 100)");
}

TEST_F(Interp, AppendElementKeepsResultWithin199) {
  Tcl_Eval(interp, "");
  Tcl_AppendElement(interp, "a");
  Tcl_AppendElement(interp, "b");
  EXPECT_STREQ(interp->result, " a b");

  // A constant answer is carried over into the list.
  interp->result = "const";
  Tcl_AppendElement(interp, "x");
  EXPECT_STREQ(interp->result, "const x");

  Tcl_Eval(interp, "");
  std::string nine(9, 'n');  // " nnnnnnnnn" is 10 characters
  ::testing::internal::CaptureStderr();
  // Of the 21 calls, 19 fit. The 20th and 21st would each reach 200 characters, so both leave the
  // result unchanged and write the message, which is why it is expected twice.
  for (int i = 0; i < 21; ++i) Tcl_AppendElement(interp, nine.c_str());
  std::string err = ::testing::internal::GetCapturedStderr();
  std::string expect;
  for (int i = 0; i < 19; ++i) expect += " " + nine;  // 190 characters; one more would be 200
  EXPECT_EQ(interp->result, expect);
  std::string msg = "Error in Tcl_AppendResult: too long of result string\n";
  EXPECT_EQ(err, msg + msg);
  // Exactly 199 fits.
  Tcl_AppendElement(interp, "12345678");
  // The last element adds a space and 8 characters: 190 + 9 = 199.
  EXPECT_EQ(std::string(interp->result).size(), 199u);
}

class InterpFiles : public Interp {
 protected:
  talvor::test::TempDir dir;
};

TEST_F(InterpFiles, EvaluatesFileLineByLine) {
  std::string f = dir.file("a.tcl");
  talvor::test::write_file(f, "set a 1\n\n# comment\nset b 2\nrec $a $b");  // no final newline
  EXPECT_EQ(Tcl_EvalFile(interp, f.c_str()), TCL_OK);
  EXPECT_EQ(g_words, (std::vector<std::string>{"1", "2"}));
  EXPECT_STREQ(interp->result, "ok");

  talvor::test::write_file(f, "set c 1\nset d 2\nbogus here\nset e 3\n");
  EXPECT_EQ(Tcl_EvalFile(interp, f.c_str()), TCL_ERROR);
  EXPECT_STREQ(interp->result, "invalid command name \"bogus\"");
  char v[TCL_NAME_SIZE];
  EXPECT_EQ(eval_var(interp, "d", v), 1);
  // The file stopped at the bad third line: d was set before it and stays set, while e was never
  // reached.
  EXPECT_EQ(eval_var(interp, "e", v), 0);

  // The last line evaluated gives the result.
  talvor::test::write_file(f, "set x 7\n");
  EXPECT_EQ(Tcl_EvalFile(interp, f.c_str()), TCL_OK);
  EXPECT_STREQ(interp->result, "7");

  EXPECT_EQ(Tcl_EvalFile(interp, dir.file("missing.tcl").c_str()), TCL_ERROR);
  EXPECT_STREQ(interp->result, "");
  // A folder opens but cannot be read: no script ran.
  ASSERT_EQ(Tcl_Eval(interp, "set x 8"), TCL_OK);
  EXPECT_EQ(Tcl_EvalFile(interp, dir.path().c_str()), TCL_ERROR);
  // The result was "8" just before, so an empty string shows that the failed call cleared it.
  EXPECT_STREQ(interp->result, "");
}

// The 99-character limit applies to variables, not to words, so a long braced word can go straight
// to a command but could not be stored with set first. Its leading and trailing spaces must
// survive too.
TEST_F(InterpFiles, ASavedViewingMatrixReadsBackWhole) {
  // The matrix line of a settings file: one braced word well over 99 characters.
  const std::string numbers =
      " 0.707107 -0.0123457 -0.706999 0 -0.408248 0.816497 -0.408248 0 0.57735 0.57735"
      " 0.57735 0 -1.23457e-05 0.25 -0.125 1 ";
  ASSERT_GT(numbers.size(), 99u);
  std::string f = dir.file("settings.tcl");
  talvor::test::write_file(f, "set ctx 0\n\n#Viewing matrix\nrec $ctx {" + numbers + "}\n");
  EXPECT_EQ(Tcl_EvalFile(interp, f.c_str()), TCL_OK) << interp->result;
  EXPECT_EQ(g_words, (std::vector<std::string>{"0", numbers}));
}

TEST_F(InterpFiles, LongLinesAreReadIn999CharacterPieces) {
  // 999 characters then "rec tail": the second piece is a command of its own.
  std::string first = "set long " + std::string(999 - 9, 'z');
  std::string f = dir.file("long.tcl");
  talvor::test::write_file(f, first + "rec tail\n");
  EXPECT_EQ(Tcl_EvalFile(interp, f.c_str()), TCL_ERROR);  // the first piece's value is too long
  EXPECT_STREQ(interp->result, "can't set \"long\": names and values hold at most 99 characters");

  std::string padded = "rec piece" + std::string(999 - 9, ' ');
  talvor::test::write_file(f, padded + "rec tail\n");
  EXPECT_EQ(Tcl_EvalFile(interp, f.c_str()), TCL_OK);
  // Read as one line, this would give "piece" and "tail". Only "tail" is left because the second
  // piece ran as a new command and overwrote the list.
  EXPECT_EQ(g_words, std::vector<std::string>{"tail"});
}

TEST_F(InterpFiles, SourceSharesVariablesAndStopsRunawayRecursion) {
  std::string inner = dir.file("inner file.tcl");
  talvor::test::write_file(inner, "set from_inner $outer\n");
  std::string outer = dir.file("outer.tcl");
  // The quotes keep the inner file's name, which contains a space, as one word; source accepts
  // exactly one argument.
  talvor::test::write_file(outer, "set outer 3\nsource \"" + inner + "\"\n");
  EXPECT_EQ(Tcl_EvalFile(interp, outer.c_str()), TCL_OK);
  EXPECT_STREQ(interp->result, "3");  // the sourced file's last line
  char v[TCL_NAME_SIZE];
  ASSERT_EQ(eval_var(interp, "from_inner", v), 1);
  EXPECT_STREQ(v, "3");

  std::string self = dir.file("self.tcl");
  talvor::test::write_file(self, "source " + self + "\n");
  EXPECT_EQ(Tcl_EvalFile(interp, self.c_str()), TCL_ERROR);
  // The error starts at the deepest level, stops each enclosing file in turn, and reaches the
  // outermost caller with its text unchanged.
  EXPECT_STREQ(interp->result, "Error: source nested more than 50 deep");
  // The depth count unwinds: a later source works.
  EXPECT_EQ(Tcl_Eval(interp, ("source " + outer).c_str()), TCL_OK);
}

}  // namespace
