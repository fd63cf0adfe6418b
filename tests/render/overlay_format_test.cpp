// The texts and positions the 2-D overlay shows, made without a display.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "engine/context.h"
#include "render/overlay.h"

namespace tr = talvor::render;

namespace {

// Ties the context's lifetime to the test scope, so destroy_context also runs when a failed ASSERT
// returns from the test early.
struct context_deleter {
  void operator()(talvor_context* c) const { talvor::engine::destroy_context(c, 0); }
};
using context_ptr = std::unique_ptr<talvor_context, context_deleter>;

// Civil date of days since 1970-01-01 (proleptic Gregorian).
void civil_from_days(long long z, int* y, int* m, int* d) {
  // Moves day 0 to 1 March of year 0. Years then end with February, so a leap day is the last day
  // of its year and shifts no later month.
  z += 719468;
  // 146097 days make a 400-year cycle. The subtraction for negative z makes the division round
  // down: z = -1 gives era -1, not 0, which keeps doe in 0 to 146096.
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  // The three corrections take out the leap-day pattern before dividing by 365. For 1970-01-01, z
  // is 719468, era 4 and doe 135080, so yoe is (135080 - 92 + 3 - 0) / 365 = 369.
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March = 0, and each run of five from there has 153 days. Continuing the
  // example, doy 306 gives mp 10 and day 1; mp 10 maps to January, and the year gets one added
  // because January and February belong to the next civil year: 369 + 1600 + 1 = 1970.
  const long long mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = static_cast<int>(yoe + era * 400 + (*m <= 2));
}

}  // namespace

// The expected ends lie on a clock face centred at (50, 50) with a hand of 40 pixels and y growing
// downward. The hand turns by cur / num of a circle from the top, and a num of zero must leave it
// pointing up instead of dividing.
TEST(OverlayFormat, ClockHand) {
  struct hcase {
    int cur, num, x, y;
  };
  // 3 o'clock: the cosine term truncates just below 50.
  const hcase cases[] = {{1, 4, 90, 49}, {0, 4, 50, 10}, {2, 4, 50, 90}, {0, 0, 50, 10},
                         {5, 0, 50, 10}, {3, 12, 90, 49}};
  for (const hcase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cur << " of " << c.num);
    tr::pixel_point p = tr::clock_hand_end(c.cur, c.num);
    EXPECT_EQ(p.x, c.x);
    EXPECT_EQ(p.y, c.y);
  }
}

TEST(OverlayFormat, ClockTexts) {
  // 3725 s is 1 * 3600 + 2 * 60 + 5.
  EXPECT_EQ(tr::clock_time_text(3725), "01:02:05");
  EXPECT_EQ(tr::clock_time_text(0), "00:00:00");
  EXPECT_EQ(tr::clock_time_text(86399), "23:59:59");
  // The step index counts from 0 but is shown from 1, so the last of 400 steps has index 399.
  EXPECT_EQ(tr::clock_step_text(0, 4), "1 of 4");
  EXPECT_EQ(tr::clock_step_text(399, 400), "400 of 400");

  struct dcase {
    int day;
    const char* text;
    const char* julian;
  };
  // Day 1 is 1 January 1900. That century has 24 leap days, so 36524 days pass before 1 January
  // 2000, which is day 36525. The two-digit year makes both read the same, and only day 60 of each
  // year tells them apart. In the second form the day of the year follows the year: 29 June 1995
  // is 151 + 29 = 180, hence 95180.
  const dcase cases[] = {
      {36525, "01 Jan 00", "00001"},  // 1 January 2000
      {1, "01 Jan 00", "00001"},      // 1 January 1900
      {59, "28 Feb 00", "00059"},
      {60, "01 Mar 00", "00060"},     // 1900 was no leap year
      {365, "31 Dec 00", "00365"},
      {366, "01 Jan 01", "01001"},
      {36525 + 59, "29 Feb 00", "00060"},
      {36890, "31 Dec 00", "00366"},  // last day of the leap year 2000
      {36891, "01 Jan 01", "01001"},
      {34878, "29 Jun 95", "95180"},
  };
  for (const dcase& c : cases) {
    SCOPED_TRACE(c.day);
    EXPECT_EQ(tr::clock_date_text(c.day, 0), c.text);
    EXPECT_EQ(tr::clock_date_text(c.day, 1), c.julian);
  }

  // Every day of 1900 to 2099 against the civil calendar.
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  static const char* const days[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
  const long long day1 = -25567;  // 1900-01-01 in days since 1970-01-01
  int wrong = 0;
  // 200 years of 365 days plus 49 leap days make 73049, so the last day checked is 31 December
  // 2099.
  for (int d = 1; d <= 73049; d++) {
    int y, m, dd;
    civil_from_days(day1 + d - 1, &y, &m, &dd);
    char want[32];
    snprintf(want, sizeof want, "%02d %s %02d", dd, months[m - 1], y % 100);
    // 1970-01-01 was a Thursday.
    const long long wd = ((day1 + d - 1) % 7 + 7 + 4) % 7;
    if (tr::clock_date_text(d, 0) != want || std::string(tr::weekday_name(d)) != days[wd]) {
      // Prints only the first five mismatches, but the increment runs for each one, so the final
      // check still sees the full count.
      if (wrong++ < 5) ADD_FAILURE() << "day " << d << ": " << tr::clock_date_text(d, 0) << " "
                                     << tr::weekday_name(d) << ", want " << want << " "
                                     << days[wd];
    }
  }
  EXPECT_EQ(wrong, 0);

  // Day numbers out of the scheme's range still index the tables safely.
  for (int d : {0, -1, -7, -36525, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(d);
    EXPECT_FALSE(tr::clock_date_text(d, 0).empty());
    EXPECT_FALSE(tr::clock_date_text(d, 1).empty());
    EXPECT_NE(tr::weekday_name(d), nullptr);
  }
  // Day 1, 1 January 1900, was a Monday, so day 0 is a Sunday and day -1 a Saturday. A plain C++
  // remainder would give -1 here, so negative days need wrapping.
  EXPECT_STREQ(tr::weekday_name(-1), "Saturday");
  EXPECT_STREQ(tr::weekday_name(0), "Sunday");
}

TEST(OverlayFormat, WeekdayShownForShortSteps) {
  context_ptr ctx(talvor::engine::new_context());
  ASSERT_NE(ctx, nullptr);
  struct wcase {
    int num, step_seconds;
    bool shown;
  };
  // The limit is exclusive: two steps 172799 s apart show the weekday, while exactly two days,
  // 172800 s, hide it. A single step shows it and an empty time list does not.
  const wcase cases[] = {{1, 0, true},        {3, 3 * 86400, false}, {4, 21600, true},
                         {2, 172799, true},   {2, 172800, false},    {0, 0, false}};
  for (const wcase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.num << " steps " << c.step_seconds << " s apart");
    ctx->NumTimes = c.num;
    // Only the first num entries are rewritten. Times from a longer earlier case stay behind them,
    // so the result must depend on NumTimes and not on leftover entries.
    for (int t = 0; t < c.num; t++) ctx->Elapsed[t] = t * c.step_seconds;
    EXPECT_EQ(tr::weekday_shown(ctx.get()), c.shown);
  }
}

TEST(OverlayFormat, InfoProbeCursorAndLegendTexts) {
  EXPECT_EQ(tr::info_text(3, 123456), "Pending: 3   Memory Used: 123456");
  // A negative memory figure drops that part of the text altogether.
  EXPECT_EQ(tr::info_text(0, -1), "Pending: 0");

  // Short names are padded to four characters; longer ones are kept whole.
  EXPECT_EQ(tr::probe_name_text("T"), "T   ");
  EXPECT_EQ(tr::probe_name_text("THETA"), "THETA");
  EXPECT_EQ(tr::probe_value_text(284.0f, "K"), "=284 K");
  EXPECT_EQ(tr::probe_value_text(0.0012345f, "kg/kg"), "=0.00123 kg/kg");
  // Values from 1.0e30 upward count as missing and lose their unit too; 9.99e29, just below, still
  // prints as a number. Numbers keep three significant digits.
  EXPECT_EQ(tr::probe_value_text(1.0e30f, "K"), "=MISSING");
  EXPECT_EQ(tr::probe_value_text(1.0e35f, ""), "=MISSING");
  EXPECT_EQ(tr::probe_value_text(9.99e29f, "m"), "=9.99e+29 m");

  // Largest magnitude 1234: "% .0f" is 5 characters, field width 8.
  EXPECT_EQ(tr::legend_number_width(-1234.0f, 10.0f), 8);
  // 0.5 rounds to " 0", two characters, and the point with two decimals adds three.
  EXPECT_EQ(tr::legend_number_width(0.0f, 0.5f), 5);
  EXPECT_EQ(tr::legend_value_text(-1234.0f, 8), "-1234.00");
  EXPECT_EQ(tr::legend_value_text(10.0f, 8), "   10.00");
  EXPECT_EQ(tr::legend_value_text(0.25f, 5), " 0.25");
  // A huge range makes a long field, never an overflow.
  const int w = tr::legend_number_width(-3.0e38f, 3.0e38f);
  // 3.0e38 has 39 digits before the point; the sign column makes 40, and the point with two
  // decimals 43.
  EXPECT_EQ(w, 43);
  EXPECT_EQ(tr::legend_value_text(3.0e38f, w).size(), 43u);
  EXPECT_EQ(tr::legend_title("T", "K"), "T (K)");
  EXPECT_EQ(tr::legend_title("Q", ""), "Q");

  // The probe column without a font: 11 pixels a character of the widest name.
  context_ptr ctx(talvor::engine::new_context());
  ctx->NumVars = 3;
  std::strcpy(ctx->VarName[0], "T");
  std::strcpy(ctx->VarName[1], "THETA");
  std::memcpy(ctx->VarName[2], "ABCDEFGHIJ", 10);  // a full field, no terminator
  // 10 characters times 11 pixels. The name fills its field without a terminator, so measuring
  // must stop at the field's end.
  EXPECT_EQ(tr::probe_column(ctx.get()), 110);
  ctx->NumVars = 2;
  EXPECT_EQ(tr::probe_column(ctx.get()), 55) << "follows the context's names at every draw";
}
