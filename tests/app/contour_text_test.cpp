// What a contour window's field text asks for, from the values in force
// (interval 10 over 200..300) on a variable spanning 180..320: good texts,
// texts the limits rule corrects, and half-typed or garbled texts, which
// keep the values in force where they cannot be read.
#include <gtest/gtest.h>

#include <string>

#include "app/field_text.h"

namespace {

using talvor::app::read_contour_text;

TEST(ContourText, ReadsIntervalsAndLimits) {
  struct Case {
    std::string text;
    float interval, low, high;
  };
  const Case cases[] = {
      {"5", 5, 180, 320},             // interval alone: the whole range
      {" 7.5 ", 7.5f, 180, 320},
      {"5 (210,250)", 5, 210, 250},   // a part of the range
      {"5(210, 250)", 5, 210, 250},
      {"-2 (210,250)", -2, 210, 250},
      {"5 (250,210)", 5, 180, 320},   // limits in the wrong order: the whole range
      {"5 (210,210)", 5, 180, 320},   // an empty part too
      {"0", 10, 180, 320},            // 0 keeps the interval
      {"0 (210,250)", 10, 210, 250},
      {"", 10, 180, 320},             // nothing typed: the interval in force
      {"abc", 10, 180, 320},
      {"nan", 10, 180, 320},
      {"inf (210,250)", 10, 210, 250},
      {"5 (21x,250)", 5, 21, 300},    // half typed: what cannot be read stays
      {"5 (,)", 5, 200, 300},
      {"(210,250)", 10, 200, 300},
      {"5 (210,nan)", 5, 210, 300},
      {"5 (310,abc)", 5, 180, 320},   // 310 over the 300 in force: the whole range
  };
  for (const Case& c : cases) {
    const auto r = read_contour_text(c.text.c_str(), 10, 200, 300, 180, 320);
    EXPECT_EQ(r.interval, c.interval) << '"' << c.text << '"';
    EXPECT_EQ(r.low, c.low) << '"' << c.text << '"';
    EXPECT_EQ(r.high, c.high) << '"' << c.text << '"';
  }
  const auto none = read_contour_text(nullptr, 10, 200, 300, 180, 320);
  EXPECT_EQ(none.interval, 10);
  EXPECT_EQ(none.low, 180);
}

}  // namespace
