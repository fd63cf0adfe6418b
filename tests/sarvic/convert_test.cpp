// Dates and times, digits into texts, character words and the service stubs.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "sarvic/kbdf.h"
#include "sarvic/sarvic.h"

namespace {

using namespace talvor::sarvic;

// Checks the date and time conversions, the writing of digits into fixed texts, the packing of
// four characters into a word, and the services with constant answers. The routines take their
// arguments by address, so small wrappers such as days, secs and ii let the tests pass plain
// values. Dates are year × 1000 + day of the year, times are hhmmss read as a decimal number, and
// conversions with an inverse are also run both ways.
int days(int yyddd) { return idays_(&yyddd); }
int yyddd(int d) { return iyyddd_(&d); }
int secs(int date, int time) { return sksecs_(&date, &time); }

TEST(Dates, DayNumbersAndSecondsSince1972) {
  // Day numbers run from year 00: its 365 days come first, so day 1 of year 01 is 366.
  EXPECT_EQ(days(1001), 366);
  EXPECT_EQ(days(365), 365);
  EXPECT_EQ(days(60) + 1, days(61));  // year 00 is a common year
  EXPECT_EQ(days(72060) + 1, days(72061));
  EXPECT_EQ(days(72366), days(73001) - 1);
  for (int d : {72366, 72001, 96123, 99365, 1001, 4366, 365}) EXPECT_EQ(yyddd(days(d)), d) << d;

  EXPECT_EQ(secs(72001, 0), 0);
  EXPECT_EQ(secs(72002, 1), 86401);
  EXPECT_EQ(secs(0, 1000000), 86400);
  EXPECT_EQ(secs(72000, 0), 0);           // a day below 1 counts as 1
  EXPECT_EQ(secs(73001, 0), 366 * 86400);  // 1972 was a leap year
  EXPECT_EQ(secs(150001, 0), secs(12001, 0));  // years outside the table count as 2012
  int date = 0, time = 0;
  // One day and one second after the start of 1972, hence day 2 at 00:00:01.
  const int s = 86401;
  skhms_(&s, &date, &time);
  EXPECT_EQ(date, 72002);
  EXPECT_EQ(time, 1);
  for (int d : {72001, 72366, 73001, 96123, 99365}) {
    const int count = secs(d, 123456);
    skhms_(&count, &date, &time);
    EXPECT_EQ(date, d);
    EXPECT_EQ(time, 123456);
  }
  const int zero = 0;
  skhms_(&zero, &date, &time);
  EXPECT_EQ(date, 72001);
  EXPECT_EQ(time, 0);

  const int hms = 123456, sec = 45296;
  // 12:34:56 is 12 × 3600 + 34 × 60 + 56 = 45296 seconds.
  EXPECT_EQ(isecs_(&hms), 45296);
  EXPECT_EQ(ihms_(&sec), 123456);
}

TEST(Dates, TodayIsTheGregorianDayOfTheYear) {
  // The arguments are day, month, year: 1 March 2004 is day 31 + 29 + 1 = 61. The year 2000 is a
  // leap year here, unlike year 00 in idays_, and 2100 is not.
  EXPECT_EQ(yyddd_of(1, 3, 2004), 4061);
  EXPECT_EQ(yyddd_of(1, 3, 2000), 61);
  EXPECT_EQ(yyddd_of(1, 3, 2100), 60);
  EXPECT_EQ(yyddd_of(31, 12, 1996), 96366);
  int today = 0;
  getday_(&today);
  EXPECT_GE(today % 1000, 1);
  EXPECT_LE(today % 1000, 366);
}

std::string ii(int width, int n, int start = 0, int len = 5) {
  // The dots show which places ii_ leaves alone; start is a zero-based offset into the text.
  std::string t(static_cast<size_t>(len), '.');
  ii_(&width, &n, t.data(), &start, len);
  return t;
}

TEST(Texts, DigitsIntoTextsAndCharacterWords) {
  EXPECT_EQ(ii(3, -7), " -7..");
  // A number too wide for its field keeps its last digits behind an asterisk: 12345 in three
  // places gives "*45".
  EXPECT_EQ(ii(3, 12345), "*45..");
  EXPECT_EQ(ii(2, -7), "-7...");
  EXPECT_EQ(ii(1, -7), "*....");
  EXPECT_EQ(ii(4, 0, 1), ".   0");
  EXPECT_EQ(ii(0, 5), ".....");
  EXPECT_EQ(ii(3, 5, -1), ".....");
  EXPECT_EQ(ii(4, 12, 3), "...  ");  // the places past the text are not written
  EXPECT_EQ(ii(11, INT_MIN, 0, 11), "-2147483648");

  for (auto [n, want] : {std::pair{-100, 4}, {0, 1}, {9, 1}, {10, 2}, {INT_MIN, 11}, {INT_MAX, 10}})
    EXPECT_EQ(ndigs_(&n), want) << n;

  int32_t w = lit_("AB", 2);
  EXPECT_EQ(std::memcmp(&w, "AB  ", 4), 0);
  char back[6];
  clit_(back, 6, &w);
  EXPECT_EQ(std::string(back, 6), "AB    ");
  EXPECT_EQ(ischar_(&w), 1);
  int32_t v = 0x01020304;
  swapchar_(&v);
  EXPECT_EQ(v, 0x04030201);
  EXPECT_EQ(ischar_(&v), 0);
  // Positions count from 0, and only the low byte of the code is stored, so 'Z' + 256 writes plain
  // 'Z'. Position 9 lies outside the text: reading gives 0 and writing changes nothing.
  const int pos = 2, far = 9, code = 'Z' + 256;
  char t[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(ic_(t, &pos, 4), 'c');
  EXPECT_EQ(ic_(t, &far, 4), 0);
  stc_(&code, t, &pos, 4);
  stc_(&code, t, &far, 4);
  EXPECT_EQ(std::string(t, 4), "abZd");

  // Character words of the KBDF files: the name in text order, the units reversed.
  std::memcpy(&w, "SPD ", 4);
  // As a number the file word has 'S' (0x53) in its highest byte, while on a little-endian host w
  // itself is 0x20445053.
  EXPECT_EQ(static_cast<uint32_t>(text_word_to_file(w)), 0x53504420u);
  EXPECT_EQ(static_cast<uint32_t>(reversed_word_to_file(w)), 0x20445053u);
  EXPECT_EQ(text_word_from_file(text_word_to_file(w)), w);
  EXPECT_EQ(reversed_word_from_file(reversed_word_to_file(w)), w);
}

TEST(Services, AnswerWhatThisSystemFixes) {
  const int seven = 7, zero = 0;
  EXPECT_EQ(luc_(&seven), 0);
  EXPECT_EQ(igcf3d_(&seven), 1);
  EXPECT_EQ(igcf3d_(&zero), 1);
  int project = 0, terminal = 0;
  EXPECT_EQ(nproj_(&project), 9999);
  EXPECT_EQ(project, 9999);
  trmnl_(&terminal);
  EXPECT_EQ(terminal, 1);
  int32_t user = 0;
  nuser_(&user);
  EXPECT_EQ(ischar_(&user), 1);
  EXPECT_EQ(kb1ini_(), -1);
  EXPECT_EQ(icget_(), -1);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(lwd_("KBDF0001", 8), 0);
  EXPECT_EQ(lwc_(), 0);
  EXPECT_EQ(lwclos_(), 0);
  // Only the first 20 of the 25 characters are printed, as the last line of the expected output
  // shows.
  EXPECT_EQ(sqw_("0123456789012345678901234", 25), 0);
  std::fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "LWD NO-OP\nLWC NO-OP\nLWCLOS NO-OP\n01234567890123456789\n");
}

}  // namespace
