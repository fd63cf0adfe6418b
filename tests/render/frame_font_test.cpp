// Number text of 3-D marks, the stroke-font layout and get_alpha.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "render/frame.h"
#include "render/stroke_font.h"

namespace {

using talvor::render::float2string;
using talvor::render::layout_string;

std::string text_of(float f) {
  char out[talvor::render::FLOAT2STRING_SIZE];
  float2string(f, out);
  return out;
}

TEST(Float2String, EveryFloatHasItsText) {
  struct Case {
    float value;
    const char* want;
  };
  const std::vector<Case> cases = {
      {0.0f, "0.0"},          {-0.0f, "0.0"},        {0.005f, "0.0"},
      {-0.0099f, "0.0"},      {0.01f, "0.01"},       {12.345f, "12.35"},  // as %4.2f prints it
      {-3.5f, "-3.50"},       {99.99f, "99.99"},     {100.0f, "100"},
      {-150.7f, "-150"},      {1013.25f, "1013"},    {2147483520.0f, "2147483520"},
      // Beyond the int range: the integer part in full instead of an
      // undefined conversion.
      {4.0e9f, "4000000000"}, {-1.0e10f, "-10000000000"},
      {1.0e35f, "100000004091847875962975319375216640"},
      {-3.4028235e38f, "-340282346638528859811704183484516925440"},
      {NAN, "nan"},           {INFINITY, "inf"},     {-INFINITY, "-inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(text_of(c.value), c.want) << c.value;
  char buf[talvor::render::FLOAT2STRING_SIZE];
  float2string(12.345f, buf);
  char want[16];
  snprintf(want, sizeof want, "%4.2f", 12.345f);
  EXPECT_STREQ(buf, want);
}

struct Strips {
  std::vector<std::vector<std::array<float, 3>>> strips;
  void operator()(const float (*p)[3], int n) {
    strips.emplace_back();
    for (int i = 0; i < n; i++) strips.back().push_back({p[i][0], p[i][1], p[i][2]});
  }
};

Strips lay(const char* text, int right) {
  const float along[3] = {1, 0, 0}, up[3] = {0, 1, 0};
  Strips s;
  layout_string(text, 10, 20, 30, along, up, right, std::ref(s));
  return s;
}

TEST(StrokeFont, LeftJustifiedAdvancesByGlyphWidths) {
  Strips s = lay("1-0", 0);
  ASSERT_EQ(s.strips.size(), 3u);
  EXPECT_EQ(s.strips[0].size(), 2u);  // 1
  EXPECT_FLOAT_EQ(s.strips[0][1][1], 20.8f);
  // '-' starts after the 0.2 advance of '1', '0' after 0.6 more.
  EXPECT_FLOAT_EQ(s.strips[1][0][0], 10.2f);
  EXPECT_FLOAT_EQ(s.strips[1][0][1], 20.4f);
  EXPECT_FLOAT_EQ(s.strips[2][0][0], 10.8f);
  EXPECT_FLOAT_EQ(s.strips[2][0][2], 30.0f);
  EXPECT_EQ(s.strips[2].size(), 5u);
}

TEST(StrokeFont, RightJustifiedEndsAtTheStartPoint) {
  // With along pointing back (-x), the text reads left to right and ends at x = 10.
  const float back[3] = {-1, 0, 0}, up[3] = {0, 1, 0};
  Strips s;
  layout_string("12", 10, 0, 0, back, up, 1, std::ref(s));
  ASSERT_EQ(s.strips.size(), 2u);
  // '2' first: pen moved to 9.4, points at pen + px.
  EXPECT_FLOAT_EQ(s.strips[0][0][0], 9.4f + 0.4f);  // (0.4, 0)
  EXPECT_FLOAT_EQ(s.strips[0][1][0], 9.4f);         // (0, 0)
  // then '1' at pen 9.2.
  EXPECT_FLOAT_EQ(s.strips[1][0][0], 9.2f);
  float rightmost = -1e9f;
  for (auto& st : s.strips)
    for (auto& p : st) rightmost = std::max(rightmost, p[0]);
  EXPECT_LE(rightmost, 10.0f);
}

TEST(StrokeFont, OtherCharactersAreSkippedWithoutAdvance) {
  Strips s = lay("a1 e.", 0);
  ASSERT_EQ(s.strips.size(), 2u);
  EXPECT_FLOAT_EQ(s.strips[0][0][0], 10.0f);
  EXPECT_FLOAT_EQ(s.strips[1][0][0], 10.2f);  // '.' right after '1'
  EXPECT_TRUE(lay("nan", 0).strips.empty());
}

TEST(GetAlpha, SharedAlphaOrMixed) {
  uint32_t t[256];
  for (auto& c : t) c = 0xfe112233u;
  EXPECT_EQ(get_alpha(t, 255), 254);
  t[254] = 0xff112233u;
  EXPECT_EQ(get_alpha(t, 255), -1);
  // Entry 255 (missing data) is outside the 255 entries looked at.
  t[254] = 0xfe112233u;
  t[255] = 0x00000000u;
  EXPECT_EQ(get_alpha(t, 255), 254);
}

}  // namespace
