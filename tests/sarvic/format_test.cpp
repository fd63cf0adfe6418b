// The tools' number texts and printing: the edit descriptors of the runtime,
// the 12-character number routines and the printing routines, as tables of
// inputs and the exact characters they give.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "kbdf_fixture.h"
#include "sarvic/sarvic.h"

namespace {

using namespace talvor::sarvic;

// Compares number texts and printed lines character by character with the expected output. The
// tables of Case pairs cover the rt::format functions and the 12-character routines, whose
// by-reference forms fill a buffer without a terminator. The Printing tests set a command line
// first, because the debug keyword decides whether some routines print at all, then capture stdout
// around the calls. Widths, blanks and asterisks are all part of what is checked.
struct Case {
  std::string got, want;
};

// EXPECT lets the loop go on after a mismatch, so one run reports all failing rows; the index
// counts from 0 in the order of the table.
void expect_all(const std::vector<Case>& cases) {
  for (size_t i = 0; i < cases.size(); i++) EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
}

const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST(EditDescriptors, WriteTheClassicFields) {
  // Rounding can carry into a new digit: 0.99996 with four digits becomes 1.0000 and is written
  // .1000E+01. format_g chooses its layout from the unrounded value, so 99.9999 keeps two decimals
  // and prints as 100.00. In E12.7, 123.456 fills all 12 places, which leaves no room for the sign
  // of -123.456.
  expect_all({
      // Iw.m: asterisks when too narrow, at least m digits, blanks for 0 with m = 0.
      {rt::format_i(-42, 8), "     -42"},
      {rt::format_i(123456, 5), "*****"},
      {rt::format_i(7, 3, 3), "007"},
      {rt::format_i(0, 4), "   0"},
      {rt::format_i(0, 4, 0) + "|", "    |"},
      // Fw.d: no leading zero, "7." for d = 0, no sign on a value that rounds to zero.
      {rt::format_f(0.25, 12, 2), "         .25"},
      {rt::format_f(7, 12, 0), "          7."},
      {rt::format_f(-0.001, 12, 2), "         .00"},
      {rt::format_f(-1.5, 6, 1), "  -1.5"},
      {rt::format_f(123.456, 5, 2), "*****"},
      {rt::format_f(1.0e30, 12, 2), "************"},
      {rt::format_f(kNan, 6, 2), "   nan"},
      {rt::format_f(-kInf, 6, 2), "  -inf"},
      // Ew.d: .ddd mantissa, E+dd, three-digit exponents without the letter.
      {rt::format_e(1.0, 12, 4), "   .1000E+01"},
      {rt::format_e(-1.0, 12, 4), "  -.1000E+01"},
      {rt::format_e(0.0, 12, 4), "   .0000E+00"},
      {rt::format_e(-0.0, 12, 4), "   .0000E+00"},
      {rt::format_e(0.99996, 12, 4), "   .1000E+01"},
      {rt::format_e(1.0e-300, 12, 4), "   .1000-299"},
      {rt::format_e(1.0e300, 12, 4), "   .1000+301"},
      {rt::format_e(123.456, 12, 7), ".1234560E+03"},
      {rt::format_e(-123.456, 12, 7), "************"},
      {rt::format_e(1.0, 12, 0), "************"},
      {rt::format_e(1.5, 12, 2, 3), "    .15E+001"},
      {rt::format_e(1.0e35, 10, 2, 1), "**********"},
      {rt::format_e(kNan, 12, 4), "         NAN"},
      {rt::format_e(-kInf, 12, 4), "        -INF"},
      // Gw.d: F and four blanks in [0.1, 10^d), otherwise E.
      {rt::format_g(99.9999, 10, 4), "100.00    "},
      {rt::format_g(1.0, 10, 4), " 1.000    "},
      {rt::format_g(-5.5, 10, 4), "-5.500    "},
      {rt::format_g(0.1f, 10, 4), " .1000    "},
      {rt::format_g(0.0, 10, 4), "  .000    "},
      {rt::format_g(0.05, 10, 4), " .5000E-01"},
      {rt::format_g(12345.0, 10, 4), " .1234E+05"},  // an exact tie rounds to even
      {rt::format_g(12346.0, 10, 4), " .1235E+05"},
      {rt::format_g(1.0e8, 10, 4), " .1000E+09"},
      // Zw.m: upper-case digits.
      {rt::format_z(255, 4, 8, 8), "000000FF"},
      {rt::format_z(0xFFFFFFFFu, 4, 8), "FFFFFFFF"},
      {rt::format_z(0x1234, 4, 3), "***"},
      {rt::format_z(0, 4, 4), "   0"},
  });
}

TEST(NumberTexts, MatchTheRoutinesRules) {
  const float one = 1.0f, tiny = 1.0e-45f, huge = 1.0e35f;
  char buf[12];
  // Runs a by-reference routine and takes exactly 12 characters from buf; building the string by
  // length matters because no terminator is written.
  auto via = [&](auto call) {
    call();
    return std::string(buf, 12);
  };
  const int d2 = 2, d4 = 4, d12 = 12, d6 = 6;
  const int m5 = -5, n255 = 255, m1 = -1;
  const double third = 1.0 / 3.0, seventh = 0.1234567;
  // cff follows rules of its own, apart from format_f: it writes the leading zero, rounds halves
  // away from zero (-0.25 gives -0.3) and keeps the sign of -0.001 as -0.00. When the number does
  // not fit it gives eleven asterisks and a blank. Its decimals are held between 0 and 9, so 12
  // acts as 9 and -4 as 0. 1.0e-45f is stored as the smallest float, about 1.4e-45, hence .14E-44.
  expect_all({
      {cfi(-5), "          -5"},
      {cfi(0), "           0"},
      {cfi(123), "         123"},
      {cfi(-123456789012), "123456789012"},
      {cfi(-2147483648LL), " -2147483648"},
      {via([&] { cfi_(buf, 12, &m5); }), "          -5"},
      {cfj(42), "000000000042"},
      {cfj(-42), "-00000000042"},
      {cfj(0), "000000000000"},
      {cff(3.14159, 2), "        3.14"},
      {cff(-0.25, 1), "        -0.3"},
      {cff(12345678.9, 2), "*********** "},
      {cff(7, 0), "          7."},
      {cff(-0.001, 2), "       -0.00"},
      {cff(-0.0, 2), "        0.00"},
      {cff(-2.5, 0), "         -3."},
      {cff(0.5, 12), " 0.500000000"},
      {cff(-3.0, -4), "         -3."},
      {cff(99999999.99, 1), "*********** "},
      {cff(kNan, 2), "*********** "},
      {via([&] { cfe_(buf, 12, &one, &d4); }), "   .1000E+01"},
      {via([&] { cfe_(buf, 12, &one, &d12); }), "     .10E+01"},
      {via([&] { cfe_(buf, 12, &tiny, &d2); }), "     .14E-44"},
      {via([&] { cfe_(buf, 12, &huge, &d2); }), "     .10E+36"},
      {via([&] { cfd_(buf, 12, &third, &d6); }), " .333333E+00"},
      {via([&] { cfd_(buf, 12, &seventh, &d6); }), " .123457E+00"},
      {via([&] { cff_(buf, 12, &third, &d4); }), "      0.3333"},
      {via([&] { cfz_(buf, 12, &n255); }), "    000000FF"},
      {via([&] { cfz_(buf, 12, &m1); }), "    FFFFFFFF"},
  });
  // A result field shorter or longer than 12 is cut or padded.
  char small[5], large[15];
  // The 12-character text is cut from the right: "255" stands in its last three places, so a field
  // of five gets only leading blanks.
  cfi_(small, 5, &n255);
  EXPECT_EQ(std::string(small, 5), "     ");
  cfi_(large, 15, &n255);
  EXPECT_EQ(std::string(large, 15), "         255   ");
}

// Holds the command line for the printing routines and collects what they write to stdout.
class Printing : public ::testing::Test {
 protected:
  // May be called again within a test to switch the debug keyword on or off; the ASSERT ends only
  // this helper, not the calling test.
  void with_args(std::vector<std::string> words) {
    line_ = std::make_unique<talvor::test::kbdf::Line>(std::move(words));
    ASSERT_TRUE(set_arguments(line_->argc(), line_->argv()));
  }
  std::string printed(const std::function<void()>& f) {
    ::testing::internal::CaptureStdout();
    f();
    // Pushes text still in stdio's buffer into the capture before it is read.
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
  }
  std::unique_ptr<talvor::test::kbdf::Line> line_;
};

TEST_F(Printing, TextThenValueThenNewline) {
  with_args({"tool"});
  const std::string long_text(250, 'x');
  const char with_zero[] = {'A', 'B', '\0', 'C'};
  const int seven = 7, zero = 0;
  // The value follows the text in a field of eight places, and a value of 0 prints no number at
  // all, only the newline.
  EXPECT_EQ(printed([&] { cdest_("ABC ", &seven, 4); }), "ABC        7\n");
  EXPECT_EQ(printed([&] { sdest_("ABC ", &zero, 4); }), "ABC \n");
  // The text ends at the zero byte even though its given length is 4, so the C is not printed.
  EXPECT_EQ(printed([&] { edest_(with_zero, &zero, 4); }), "AB\n");
  // sdest_ cuts the text at 200 characters, whereas cdest_ prints all 250.
  EXPECT_EQ(printed([&] { sdest_(long_text.data(), &zero, 250); }), std::string(200, 'x') + "\n");
  EXPECT_EQ(printed([&] { cdest_(long_text.data(), &zero, 250); }), long_text + "\n");
  // Nothing is printed, not even a newline, as the command line has no debug keyword.
  EXPECT_EQ(printed([&] { const double v = 1.0; ddest_("X", &v, 1); }), "");
}

TEST_F(Printing, DebugLinesOnlyWithDebug) {
  const int values[10] = {1, -2, 30, 400, 5000, 60000, 700000, 8000000, 90000000, -1};
  const float reals[3] = {1.239f, -0.5f, 1.0e35f};
  const int n10 = 10, n3 = 3, a = 1, b = -22, c = 333, d = 4444, e = 55555, f = 0;
  const float x = 3.14159f, y = -0.25f, z = 12345678.0f;
  // The same calls run with and without the keyword, so the only difference is the command line.
  // The last one, titled NOPRINT, adds nothing to the output in either case.
  auto all = [&] {
    ldest_("LINE", &a, 4);
    doubt_("IVALS", &n10, values, 5);
    roubt_("RVALS", &n3, reals, 5);
    scout_("SCOUTTITLE", &a, &b, &c, &d, &e, &f, 10);
    rout_("ROUT", &x, &y, &z, &x, &y, &x, 4);
    doubt_("NOPRINT ", &n10, values, 8);
  };
  with_args({"tool"});
  EXPECT_EQ(printed(all), "");
  // -DEB is enough, because a prefix of DEBUG matches the keyword.
  with_args({"tool", "-DEB"});
  std::string out = printed(all);
  // The float listing: hundredths truncated toward zero, a huge value saturated.
  EXPECT_EQ(out,
            "LINE       1\n"
            "IVALS      10\n"
            "          1        -2        30       400      5000     60000    700000   8000000\n"
            "   90000000        -1\n"
            "RVALS       3\n"
            "        123       -502147483647\n"
            "SCOUTTIT        1      -22      333     4444    55555        0\n"
            "ROUT         3.14    -0.25********      3.14    -0.25     3.14\n");
  // The first and last occurrence coincide, so the title was printed exactly once.
  EXPECT_EQ(out.find("SCOUTTIT"), out.rfind("SCOUTTIT"));
}

TEST_F(Printing, FixedFormatPrintsItsTraceLine) {
  with_args({"tool"});
  const double x = 2.5, y = -0.004;
  const int d2 = 2, d0 = 0;
  char buf[12];
  // The trace line ends with the value rounded to an integer, 2.5 giving 3. For -0.004 that
  // integer is 0, so the number is left out, and the result text is "0." without a sign.
  EXPECT_EQ(printed([&] { cfff_(buf, 12, &x, &d2); }), "CFF(F12.2)     **       3\n");
  EXPECT_EQ(std::string(buf, 12), "        2.50");
  EXPECT_EQ(printed([&] { cfff_(buf, 12, &y, &d0); }), "CFF(F12.0)     **\n");
  EXPECT_EQ(std::string(buf, 12), "          0.");
}

}  // namespace
