// The command-line readers and the list-directed number reading under them:
// keyword matching, positional arguments, defaults, and bad numbers ending
// the program cleanly with status 1.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "kbdf_fixture.h"
#include "sarvic/sarvic.h"

namespace {

using namespace talvor::sarvic;

// Feeds made-up command lines to set_arguments and checks what the readers then return for
// positions and keywords, including defaults and numbers that cannot be read. The argument table
// is shared state that a later set_arguments call replaces, so a test may call line() again to
// start over. The ListDirectedRead tests need no command line: they call the number readers
// directly, covering the Ok, Null and Error outcomes. Bad numbers reached through the argument
// readers end the process, which is tested in child processes.
class CommandLine : public ::testing::Test {
 protected:
  void line(std::vector<std::string> words) {
    line_ = std::make_unique<talvor::test::kbdf::Line>(std::move(words));
    ASSERT_TRUE(set_arguments(line_->argc(), line_->argv()));
  }
  std::unique_ptr<talvor::test::kbdf::Line> line_;
};

TEST_F(CommandLine, PositionalsKeywordsAndDefaults) {
  line({"grdcalc", "lis", "3", "-grid", "7", "8", "-Debug", "-name", "spd"});
  EXPECT_EQ(Argv[0], "GRDCALC");
  EXPECT_EQ(Argvl[1], "lis");
  // A blank keyword counts the positional words before the first keyword, without the program
  // name: here "lis" and "3".
  EXPECT_EQ(nkwp(" "), 2);
  EXPECT_EQ(nkwp("GRID"), 2);
  EXPECT_EQ(nkwp("DEBUG"), 1);  // present without values
  EXPECT_EQ(nkwp("KBDFF"), 0);
  EXPECT_EQ(ikwp("GRID", 1, 0), 7);
  EXPECT_EQ(ikwp("GRID", 2, 0), 8);
  // Value numbers start at 1; both 3, past the two values of -grid, and 0 give the default.
  EXPECT_EQ(ikwp("GRID", 3, 5), 5);
  EXPECT_EQ(ikwp("GRID", 0, 5), 5);
  EXPECT_EQ(ikwp("DEBUG", 1, 4), 4);
  EXPECT_EQ(ipp(2, 0), 3);
  EXPECT_EQ(ipp(3, 9), 9);
  EXPECT_EQ(cpp(1, "X"), "LIS");
  EXPECT_EQ(cpp(4, "DEFAULT"), "DEFAULT");
  // Values come back in upper case and exactly as long as asked, blank-padded here and cut in the
  // next check, where "NONE" becomes "NON". strarg, in contrast, keeps the case as typed.
  EXPECT_EQ(ckwp("NAME", 1, "", 6), "SPD   ");
  EXPECT_EQ(ckwp("NAME", 2, "NONE", 3), "NON");
  EXPECT_EQ(ckwp("DEBUG", 1, "D", 2), "D ");
  EXPECT_EQ(strarg(8), "spd");
  EXPECT_EQ(strarg(9), "");
  EXPECT_EQ(strarg(-1), "");
  EXPECT_TRUE(debug_on());

  // The by-reference forms, with fixed-length fields.
  char text[8];
  const int one = 1, nine = 9, four = 4;
  // The trailing arguments are the lengths of the character arguments in order: 8 for text, 4 for
  // "NAME", 2 for "xx".
  ckwp_(text, "NAME", &one, "xx", 8, 4, 2);
  EXPECT_EQ(std::string(text, 8), "SPD     ");
  cpp_(text, &four, "dflt", 8, 4);
  EXPECT_EQ(std::string(text, 8), "dflt    ");
  // Unlike ckwp_ and cpp_, which pad with blanks, strarg_ fills the rest of the field with zero
  // bytes.
  strarg_(text, &one, 8);
  EXPECT_EQ(std::string(text, 8), std::string("lis\0\0\0\0\0", 8));
  EXPECT_EQ(nkwp_("GRID    ", 8), 2);
  EXPECT_EQ(ikwp_("GRID", &one, &nine, 4), 7);
  EXPECT_EQ(ipp_(&four, &nine), 9);
}

TEST_F(CommandLine, KeywordMatchingAndValuesThatLookLikeKeywords) {
  line({"grdutil", "LIS", "-5", "-0.5", "-G", "1", "-GRIDX", "2", "-", "3"});
  EXPECT_EQ(nkwp(" "), 3);  // -5 and -0.5 are values
  EXPECT_EQ(ipp(2, 0), -5);
  EXPECT_DOUBLE_EQ(dpp(3, 0), -0.5);
  EXPECT_EQ(ikwp("GRID", 1, 0), 1);     // -G is a prefix of GRID
  EXPECT_EQ(ikwp("GRIDX", 1, 0), 1);    // the first match counts
  EXPECT_EQ(ikwp("GR", 1, 0), 1);
  // Neither -G nor -GRIDX is a prefix of NAME, so the search gets as far as the lone "-", whose
  // empty name is a prefix of any keyword.
  EXPECT_EQ(ikwp("NAME", 1, 0), 3);     // a lone "-" matches everything
  EXPECT_EQ(ikwp("GRIDXYZ", 1, 0), 1);
  line({"grdutil", "-GRIDX", "2"});
  EXPECT_EQ(nkwp("GRID"), 0);           // -GRIDX is not a prefix of GRID
  EXPECT_EQ(nkwp(" "), 0);
}

TEST_F(CommandLine, DefaultsGoThroughTheirTexts) {
  line({"tool", "", "1.5"});
  EXPECT_DOUBLE_EQ(dpp(5, 0.1234567), 0.123457);  // E12.6 keeps six digits
  EXPECT_DOUBLE_EQ(dpp(2, 0.0), 1.5);
  EXPECT_EQ(ipp(1, 42), 42);  // an empty word reads as its default
  // INT_MIN is spelled as a subtraction because 2147483648 does not fit an int. It has to survive
  // the trip through its default text.
  EXPECT_EQ(ipp(7, -2147483647 - 1), -2147483647 - 1);
  EXPECT_DOUBLE_EQ(dkwp("X", 1, 2.5), 2.5);
  const int k = 5;
  const double def = 0.1234567;
  EXPECT_DOUBLE_EQ(dpp_(&k, &def), 0.123457);
}

TEST_F(CommandLine, MoreThanOneHundredWordsAreRefused) {
  talvor::test::kbdf::Line words(std::vector<std::string>(101, "1"));
  EXPECT_FALSE(set_arguments(101, words.argv()));
  // The limit counts the program name, so 100 words leave 99 positional ones.
  EXPECT_TRUE(set_arguments(100, words.argv()));
  EXPECT_EQ(nkwp(" "), 99);
}

struct ReadCase {
  std::string text;
  rt::ReadStatus status;
  double value;  // for Ok
};

TEST(ListDirectedRead, Numbers) {
  using S = rt::ReadStatus;
  // A sign after the digits starts an exponent even without a letter, so "2.5-1" is 0.25. "3*7.5"
  // is a repeat count with its value, and "3*" with nothing after it is a null value, not an
  // error.
  const std::vector<ReadCase> reals = {
      {"7", S::Ok, 7},           {"  -5", S::Ok, -5},        {"+5", S::Ok, 5},
      {"12abc", S::Ok, 12},      {"5,6", S::Ok, 5},          {"3*7.5", S::Ok, 7.5},
      {"1.5", S::Ok, 1.5},       {".5", S::Ok, 0.5},         {"1e3", S::Ok, 1000},
      {"1.5D2", S::Ok, 150},     {"2.5-1", S::Ok, 0.25},     {"1+5", S::Ok, 1e5},
      {"-0", S::Ok, 0},          {"000.0012", S::Ok, 0.0012}, {"0.1234567", S::Ok, 0.1234567},
      {"1e999", S::Ok, HUGE_VAL}, {"1e-999", S::Ok, 0},
      {",", S::Null, 0},         {"/", S::Null, 0},          {"3*", S::Null, 0},
      {"2*,", S::Null, 0},
      {"", S::Error, 0},         {"            ", S::Error, 0}, {"abc", S::Error, 0},
      {".", S::Error, 0},        {"-", S::Error, 0},         {"1e", S::Error, 0},
      {"1e+", S::Error, 0},      {"0*5", S::Error, 0},       {"-3*5", S::Error, 0},
      {"T", S::Error, 0},
  };
  for (const ReadCase& c : reals) {
    // A marker no case yields: for a Null result it must still be there, since a null value leaves
    // the variable untouched.
    double v = -99;
    const rt::ReadResult r = rt::read_double(c.text, v);
    EXPECT_EQ(r.status, c.status) << '"' << c.text << '"';
    if (c.status == S::Ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << '"' << c.text << '"';
    }
    if (c.status == S::Null) {
      EXPECT_EQ(v, -99) << '"' << c.text << '"';
    }
  }
  // "1+5" is accepted as 100000 though "1e3" is not. The expected values are doubles, which hold
  // every 32-bit integer exactly, so the cast in the check loses nothing.
  const std::vector<ReadCase> ints = {
      {"42", S::Ok, 42},         {" -2147483648", S::Ok, -2147483648.0}, {"1+5", S::Ok, 100000},
      {"2147483647", S::Ok, 2147483647},
      {"1.5", S::Error, 0},      {"5.", S::Error, 0},        {"1e3", S::Error, 0},
      {"2147483648", S::Error, 0}, {"99999999999", S::Error, 0}, {"1+99", S::Error, 0},
      {"/", S::Null, 0},
  };
  for (const ReadCase& c : ints) {
    int32_t v = -99;
    const rt::ReadResult r = rt::read_int(c.text, v);
    EXPECT_EQ(r.status, c.status) << '"' << c.text << '"';
    if (c.status == S::Ok) {
      EXPECT_EQ(v, static_cast<int32_t>(c.value)) << '"' << c.text << '"';
    }
    if (c.status == S::Null) {
      EXPECT_EQ(v, -99);
    }
  }
}

TEST_F(CommandLine, BadNumbersEndTheProgramWithAMessage) {
  line({"tool", "abc", "1.5", "-n", "x7", "-d", "1e"});
  // EXPECT_EXIT runs the call in a child process and matches its stderr, so the exit does not end
  // the test run and the last check can still read the same arguments.
  EXPECT_EXIT(ipp(1, 0), ::testing::ExitedWithCode(1), "cannot read a number from \"ABC\": invalid number");
  EXPECT_EXIT(ipp(2, 0), ::testing::ExitedWithCode(1), "invalid integer");
  EXPECT_EXIT(ikwp("N", 1, 0), ::testing::ExitedWithCode(1), "X7");
  EXPECT_EXIT(dkwp("D", 1, 0), ::testing::ExitedWithCode(1), "exponent field");
  EXPECT_DOUBLE_EQ(dpp(2, 0), 1.5);
}

}  // namespace
