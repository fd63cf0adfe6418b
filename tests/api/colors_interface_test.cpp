// The color family of the interface: single colors, color tables and their
// curve, transparency mode, font and line width.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "api/colors.h"
#include "interface_fixture.h"

using namespace apia;

namespace {

class Colors : public Interface {};

// The curve entry i of a table of size entries for parameters p, straight
// from its definition (single precision, conversions cut toward zero).
uint32_t curve_entry(int i, int size, const float* p) {
  // The position x runs from 0 at entry 0 to 1 at entry size - 1. A size of 1 would divide by
  // zero, so callers compare only larger tables.
  const float x = static_cast<float>(i) / static_cast<float>(size - 1);
  // p[1] moves the middle of the curve and p[0] sets its steepness. With the defaults 1.4 and 1.0,
  // t runs from -0.7 to 0.7 and is zero at x = 0.5.
  const float t = (x - 0.5f * p[1]) * p[0];
  // atan stays within about 1.57 either side of zero, so the quotient stays near -1..1 and the
  // channel fits a byte without limiting. Blue is the same curve with t negated.
  const int r = static_cast<int>(std::atan(7.0f * t) * 127.0f / 1.57f + 128.0f);
  // The bell is 1 at t = 0, which gives 2 - 1 = 1 and the top value 255; far from the middle it
  // falls toward 1.
  const int g = static_cast<int>((2.0f * std::exp(-7.0f * t * t) - 1.0f) * 127.0f + 128.0f);
  const int b = static_cast<int>(std::atan(-7.0f * t) * 127.0f / 1.57f + 128.0f);
  // p[3] holds either a constant alpha or the mark -1, which selects the ramp x^p[2]. With
  // exponent 2, entry 64 of 256 gives (64/255)^2 x 255 = 16.06, cut to 16.
  const int a = p[3] == -1.0f ? static_cast<int>(std::pow(x, p[2]) * 255.0f) : static_cast<int>(p[3]);
  return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(b) << 16 |
         static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(r);
}

}  // namespace

TEST_F(Colors, BadContextEverywhere) {
  open_context(0);
  uint32_t* c = nullptr;
  float f = 0, *fp = nullptr, params[7] = {1.4f, 1, 2, -1};
  // Each call is wrapped as a function of the context number alone. The other arguments are
  // acceptable ones, so the context is the only reason to refuse.
  expect_bad_context({
      {"get_graphics_color_address", [&](int x) { return get_graphics_color_address(x, TALVOR_BOX, 0, &c); }},
      {"talvor_set_color", [&](int x) { return talvor_set_color(x, TALVOR_BOX, 0, 1, 1, 1, 1); }},
      {"talvor_get_color", [&](int x) { return talvor_get_color(x, TALVOR_BOX, 0, &f, &f, &f, &f); }},
      {"talvor_set_cursor_color", [&](int x) { return talvor_set_cursor_color(x, 1); }},
      {"talvor_get_color_table_address",
       [&](int x) { return talvor_get_color_table_address(x, TALVOR_ISOSURF, 0, &c); }},
      {"talvor_get_color_table_params",
       [&](int x) { return talvor_get_color_table_params(x, TALVOR_ISOSURF, 0, &fp); }},
      {"talvor_set_color_table_params",
       [&](int x) { return talvor_set_color_table_params(x, TALVOR_ISOSURF, 0, params); }},
      {"talvor_alpha_mode", [&](int x) { return talvor_alpha_mode(x, 1); }},
      {"talvor_font", [&](int x) { return talvor_font(x, "fixed", 12); }},
      {"talvor_linewidth", [&](int x) { return talvor_linewidth(x, 2); }},
  });
}

TEST_F(Colors, ResultCodesWriteNothing) {
  talvor_context* ctx = open_context(0);
  uint32_t* address = nullptr;
  float* params = nullptr;
  // Start values that no successful call would leave: colors are fractions from 0 to 1, so -1 in
  // all four shows that nothing was written.
  float r = -1, g = -1, b = -1, a = -1;
  const float good[7] = {1.4f, 1.0f, 2.0f, -1.0f};
  const uint32_t box = ctx->BoxColor;
  // The calls capture the locals above by reference, so one set of outputs serves the whole table
  // and a stray write in any case is seen in the loop below.
  struct Case {
    const char* what;
    int expected;
    std::function<int()> call;
  } cases[] = {
      {"color type 19", TALVOR_BAD_CONSTANT, [&] { return talvor_set_color(0, 19, 0, 1, 1, 1, 1); }},
      {"color type TOPO", TALVOR_BAD_CONSTANT, [&] { return talvor_set_color(0, TALVOR_TOPO, 0, 1, 1, 1, 1); }},
      {"color type CLOCK", TALVOR_BAD_CONSTANT, [&] { return talvor_get_color(0, TALVOR_CLOCK, 0, &r, &g, &b, &a); }},
      {"address type 40", TALVOR_BAD_CONSTANT, [&] { return get_graphics_color_address(0, 40, 0, &address); }},
      {"iso color of var 3", TALVOR_BAD_VAR_NUMBER, [&] { return talvor_set_color(0, TALVOR_ISOSURF, NV, 1, 1, 1, 1); }},
      {"volume color of var -1", TALVOR_BAD_VAR_NUMBER,
       [&] { return talvor_get_color(0, TALVOR_VOLUME, -1, &r, &g, &b, &a); }},
      {"hwind set 2", TALVOR_BAD_VALUE, [&] { return talvor_set_color(0, TALVOR_HWIND, 2, 1, 1, 1, 1); }},
      {"vstream set -1", TALVOR_BAD_VALUE, [&] { return talvor_set_color(0, TALVOR_VSTREAM, -1, 1, 1, 1, 1); }},
      {"traj set 8", TALVOR_BAD_VALUE, [&] { return talvor_get_color(0, TALVOR_TRAJ, 8, &r, &g, &b, &a); }},
      {"get color null", TALVOR_BAD_VALUE, [&] { return talvor_get_color(0, TALVOR_BOX, 0, &r, &g, nullptr, &a); }},
      {"address null", TALVOR_BAD_VALUE, [&] { return get_graphics_color_address(0, TALVOR_BOX, 0, nullptr); }},
      {"cursor set 8", TALVOR_BAD_VALUE, [&] { return talvor_set_cursor_color(0, 8); }},
      {"cursor set -1", TALVOR_BAD_VALUE, [&] { return talvor_set_cursor_color(0, -1); }},
      {"table type 1", TALVOR_BAD_CONSTANT, [&] { return talvor_get_color_table_address(0, 1, 0, &address); }},
      {"params type 1", TALVOR_FAIL, [&] { return talvor_get_color_table_params(0, 1, 0, &params); }},
      {"set params type 1", TALVOR_FAIL, [&] { return talvor_set_color_table_params(0, 1, 0, good); }},
      {"table var 3", TALVOR_BAD_VAR_NUMBER,
       [&] { return talvor_get_color_table_address(0, TALVOR_CHSLICE, NV, &address); }},
      {"topo table var 3", TALVOR_BAD_VAR_NUMBER,
       [&] { return talvor_get_color_table_address(0, TALVOR_TOPO, NV, &address); }},
      {"params var -1", TALVOR_BAD_VAR_NUMBER,
       [&] { return talvor_get_color_table_params(0, TALVOR_VOLUME, -1, &params); }},
      {"set params var 3", TALVOR_BAD_VAR_NUMBER,
       [&] { return talvor_set_color_table_params(0, TALVOR_TRAJ, NV, good); }},
      {"set params null", TALVOR_BAD_VALUE,
       [&] { return talvor_set_color_table_params(0, TALVOR_ISOSURF, 0, nullptr); }},
      {"set params alpha 300", TALVOR_BAD_VALUE, [&] {
         // The fourth number is the alpha, and 300 does not fit the byte it is packed into.
         const float p[4] = {1.4f, 1, 2, 300};
         return talvor_set_color_table_params(0, TALVOR_ISOSURF, 0, p);
       }},
      {"set params alpha -2", TALVOR_BAD_VALUE, [&] {
         // Of the negative alphas only -1 has a meaning, the ramp, so -2 has to be refused.
         const float p[4] = {1.4f, 1, 2, -2};
         return talvor_set_color_table_params(0, TALVOR_ISOSURF, 0, p);
       }},
      {"set params NaN", TALVOR_BAD_VALUE, [&] {
         // NaN compares false with everything, so a check written as "below the minimum or above
         // the maximum" would let it through.
         const float p[4] = {std::nanf(""), 1, 2, -1};
         return talvor_set_color_table_params(0, TALVOR_ISOSURF, 0, p);
       }},
      {"line width 0", TALVOR_BAD_VALUE, [&] { return talvor_linewidth(0, 0.0f); }},
      {"line width NaN", TALVOR_BAD_VALUE, [&] { return talvor_linewidth(0, std::nanf("")); }},
      {"line width inf", TALVOR_BAD_VALUE, [&] { return talvor_linewidth(0, INFINITY); }},
      {"font null", TALVOR_BAD_VALUE, [&] { return talvor_font(0, nullptr, 10); }},
  };
  // The refused parameter sets above name the isosurface table of variable 0; an entry kept from
  // before the loop shows whether one of them recomputed it.
  const uint32_t iso0 = ctx->IsoColors[0][10];
  for (const auto& c : cases) {
    int rc = 0;
    std::string out = capture_stdout([&] { rc = c.call(); });
    EXPECT_EQ(rc, c.expected) << c.what;
    // A refused call reports through its result code alone and prints nothing.
    EXPECT_EQ(out, "") << c.what;
    EXPECT_EQ(address, nullptr) << c.what;
    EXPECT_EQ(params, nullptr) << c.what;
    // Four times -1 is exactly -4 in single precision, so the comparison needs no tolerance.
    EXPECT_EQ(r + g + b + a, -4.0f) << c.what;
  }
  EXPECT_EQ(ctx->BoxColor, box);
  EXPECT_EQ(ctx->IsoColors[0][10], iso0);
  // The cursor color is a pointer into the trajectory colors. It still points at set 0 after the
  // refused sets 8 and -1.
  EXPECT_EQ(ctx->CursorColor, &ctx->TrajColor[0]);
  EXPECT_EQ(ctx->LineWidth, 1.0f);
}

TEST_F(Colors, PackingAndAddresses) {
  talvor_context* ctx = open_context(0);
  // The flag is cleared first, so that a request made by opening the context is not taken for one
  // made by the color call.
  ctx->Redraw = 0;
  ASSERT_EQ(talvor_set_color(0, TALVOR_BOX, 0, 1.0f, 0.5f, 0.0f, 1.0f), 0);
  EXPECT_EQ(ctx->BoxColor, 0xFF007FFFu) << "0.5 x 255 = 127.5 cut to 127";
  EXPECT_EQ(ctx->Redraw, 0) << "no redraw is asked for";
  // Fractions outside 0..1 are limited, so no channel spills into the next.
  ASSERT_EQ(talvor_set_color(0, TALVOR_LABEL, 0, 2.0f, -1.0f, 0.5f, 1.5f), 0);
  // Red 2.0 is limited to 1 and gives 0xFF, green -1 gives 0, blue 127.5 is cut to 0x7F, and alpha
  // 1.5 is limited to 0xFF.
  EXPECT_EQ(ctx->LabelColor, 0xFF7F00FFu);
  ASSERT_EQ(talvor_set_color(0, TALVOR_MAP, 0, std::nanf(""), 0.25f, 1.0f, 0.0f), 0);
  // NaN counts as 0, so red is empty; green is 0.25 x 255 = 63.75, cut to 0x3F.
  EXPECT_EQ(ctx->MapColor, 0x00FF3F00u);

  // Every kind reaches its own color.
  struct Kind {
    // The number is a variable for the six kinds kept in Color, whose second index is the kind,
    // and a set for winds, streams and trajectories. Kinds with a single color ignore it, as the
    // box with number 5 shows.
    int type, number;
    uint32_t* color;
  } kinds[] = {
      {TALVOR_ISOSURF, 2, &ctx->Color[2][0]},  {TALVOR_HSLICE, 1, &ctx->Color[1][1]},
      {TALVOR_VSLICE, 0, &ctx->Color[0][2]},   {TALVOR_CHSLICE, 2, &ctx->Color[2][3]},
      {TALVOR_CVSLICE, 1, &ctx->Color[1][4]},  {TALVOR_VOLUME, 2, &ctx->Color[2][5]},
      {TALVOR_HWIND, 1, &ctx->HWindColor[1]},  {TALVOR_VWIND, 0, &ctx->VWindColor[0]},
      {TALVOR_TRAJ, 7, &ctx->TrajColor[7]},    {TALVOR_BOX, 5, &ctx->BoxColor},
      {TALVOR_BACKGROUND, 0, &ctx->BgColor},   {TALVOR_LABEL, 0, &ctx->LabelColor},
      {TALVOR_MAP, 0, &ctx->MapColor},         {TALVOR_HSTREAM, 1, &ctx->HStreamColor[1]},
      {TALVOR_VSTREAM, 0, &ctx->VStreamColor[0]},
  };
  for (const auto& k : kinds) {
    uint32_t* address = nullptr;
    ASSERT_EQ(get_graphics_color_address(0, k.type, k.number, &address), 0) << k.type;
    EXPECT_EQ(address, k.color) << k.type;
    // 128/255 is a fraction that packs to 128 again, so writing 0x80 and reading back 0.50196
    // checks both directions of the conversion.
    ASSERT_EQ(talvor_set_color(0, k.type, k.number, 0.0f, 0.0f, 1.0f, 128.0f / 255.0f), 0);
    EXPECT_EQ(*k.color, 0x80FF0000u) << k.type;
    float r = -1, g = -1, b = -1, a = -1;
    ASSERT_EQ(talvor_get_color(0, k.type, k.number, &r, &g, &b, &a), 0);
    EXPECT_EQ(r, 0.0f);
    EXPECT_EQ(g, 0.0f);
    EXPECT_EQ(b, 1.0f);
    EXPECT_NEAR(a, 0.50196f, 1e-5);
  }

  // The cursor follows the color of its trajectory set, later changes too.
  ASSERT_EQ(talvor_set_cursor_color(0, 3), 0);
  EXPECT_EQ(ctx->CursorColor, &ctx->TrajColor[3]);
  talvor_set_color(0, TALVOR_TRAJ, 3, 1, 0, 0, 1);
  // Only the trajectory color was set, yet the cursor shows it, because CursorColor points at that
  // color and holds no copy.
  EXPECT_EQ(*ctx->CursorColor, 0xFF0000FFu);
}

TEST_F(Colors, TheCurve) {
  // Defaults and the alpha ramp.
  float p[7] = {0, 0, 0, 0, 42.0f, 0, 0};
  // The two flags choose the color part and the alpha part. The call further down with 0 and 1
  // sets the exponent s[2] but leaves s[0] alone.
  talvor_color_table_init_params(p, 1, 1);
  talvor_color_table_set_alpha(p, -1.0f);
  // Setting the ramp also resets the alpha range in p[5] and p[6] to 0 and 255, while p[4] keeps
  // its 42.
  EXPECT_EQ(std::vector<float>(p, p + 7), (std::vector<float>{1.4f, 1.0f, 2.0f, -1.0f, 42.0f, 0, 255}));
  uint32_t table[256];
  ASSERT_EQ(talvor_color_table_recompute(table, 256, p, 1, 1), 0);
  // The loop stops before entry 255, which is the mark for missing data and stays fully zero,
  // outside the curve.
  for (int i = 0; i < 255; i++) ASSERT_EQ(table[i], curve_entry(i, 256, p)) << i;
  // Entries worked out by hand: entry 0 has x = 0, t = -0.7, red
  // (int)(atan(-4.9) x 127 / 1.57 + 128) = 17, green (int)((2 e^-3.43 - 1) x
  // 127 + 128) = 9, blue 238, alpha 0; the curve is symmetric about the middle.
  const std::pair<int, uint32_t> by_hand[] = {{0, 0x00EE0911u},   {64, 0x10DF6D20u},
                                              {127, 0x3F81FE7Eu}, {128, 0x407EFE81u},
                                              {191, 0x8F206DDFu}, {254, 0xFD1109EEu}};
  for (const auto& [i, entry] : by_hand) EXPECT_EQ(table[i], entry) << i;
  EXPECT_EQ(table[0] >> 24, 0u);
  EXPECT_EQ(table[254] >> 24, 253u) << "(254/255)^2 x 255";
  EXPECT_EQ(table[255], 0u);
  EXPECT_EQ(p[5], 0.0f);
  // Recomputing replaces the 255 set before with the alpha really reached at entry 254.
  EXPECT_EQ(p[6], 253.0f);
  EXPECT_EQ(p[4], 42.0f) << "not used here";
  // Green is largest at the middle; red rises and blue falls across the table.
  int greenest = 0;
  // The strict comparison keeps the first of several equal entries. Cutting to whole numbers makes
  // the entries around the middle share one green, so the scan may stop a few entries before 127.
  for (int i = 0; i < 255; i++)
    if (((table[i] >> 8) & 0xff) > ((table[greenest] >> 8) & 0xff)) greenest = i;
  EXPECT_EQ((table[127] >> 8) & 0xff, (table[greenest] >> 8) & 0xff);
  EXPECT_NEAR(greenest, 127, 4) << "the bell is flat at its top";
  EXPECT_LT(table[0] & 0xff, table[254] & 0xff);
  EXPECT_GT((table[0] >> 16) & 0xff, (table[254] >> 16) & 0xff);

  // A constant alpha; a steeper curve with its middle moved.
  float q[7] = {3.0f, 0.6f, 2.0f, 100.0f};
  // The middle lies where x = 0.5 x 0.6 = 0.3, about entry 76, and the slope is 3.0 instead of
  // 1.4.
  ASSERT_EQ(talvor_color_table_recompute(table, 256, q, 1, 1), 0);
  for (int i = 0; i < 255; i++) {
    ASSERT_EQ(table[i], curve_entry(i, 256, q)) << i;
    ASSERT_EQ(table[i] >> 24, 100u);
  }
  // With a constant alpha the lowest and highest values are the same.
  EXPECT_EQ(q[5], 100.0f);
  EXPECT_EQ(q[6], 100.0f);

  // Color only keeps every alpha; alpha only keeps every color.
  for (int i = 0; i < 256; i++) table[i] = 0x11223344u;
  ASSERT_EQ(talvor_color_table_recompute(table, 256, p, 1, 0), 0);
  EXPECT_EQ(table[10] >> 24, 0x11u);
  EXPECT_EQ(table[10] & 0xffffffu, curve_entry(10, 256, p) & 0xffffffu);
  for (int i = 0; i < 256; i++) table[i] = 0x11223344u;
  ASSERT_EQ(talvor_color_table_recompute(table, 256, q, 0, 1), 0);
  // Alpha 100 is 0x64, placed above the untouched color 0x223344.
  EXPECT_EQ(table[10], 0x64223344u);
  // The last entry is cleared whole even when only alpha is asked for, so its color is not kept.
  EXPECT_EQ(table[255], 0u);

  // A negative exponent (x^p at x = 0 is infinite) stays within a byte.
  float n[7] = {1.4f, 1.0f, -3.0f, -1.0f};
  ASSERT_EQ(talvor_color_table_recompute(table, 256, n, 0, 1), 0);
  // Infinity times 255 has to be limited before it becomes an integer, since converting a value
  // out of range is undefined in C++.
  EXPECT_EQ(table[0] >> 24, 255u);
  // Sizes other than 256; a table of one entry is only the missing mark.
  uint32_t small[9];
  ASSERT_EQ(talvor_color_table_recompute(small, 9, p, 1, 1), 0);
  for (int i = 0; i < 8; i++) EXPECT_EQ(small[i], curve_entry(i, 9, p)) << i;
  EXPECT_EQ(small[8], 0u);
  uint32_t one = 5;
  // With one entry, size - 1 is zero and the curve has no position to compute, so the call must
  // succeed without evaluating it.
  ASSERT_EQ(talvor_color_table_recompute(&one, 1, p, 1, 1), 0);
  EXPECT_EQ(one, 0u);
  EXPECT_EQ(talvor_color_table_recompute(table, 0, p, 1, 1), TALVOR_BAD_VALUE);

  float s[7] = {0, 0, 7, 0, 0, 0, 0};
  talvor_color_table_set_alpha(s, 80.0f);
  // A constant alpha goes to three places, the setting s[3] and both ends of the range; the
  // exponent s[2] stays 7 although the ramp is off.
  EXPECT_EQ(std::vector<float>(s, s + 7), (std::vector<float>{0, 0, 7, 80, 0, 80, 80}));
  talvor_color_table_init_params(s, 0, 1);
  EXPECT_EQ(s[0], 0.0f);
  EXPECT_EQ(s[2], 2.0f);
}

TEST_F(Colors, TablesAndTheirParameters) {
  talvor_context* ctx = open_context(0);
  struct Kind {
    // TALVOR_TOPO with variable -1 selects the table for coloring by height, which belongs to no
    // variable; the other rows index their tables by variable.
    int type, var;
    uint32_t* table;
    float* params;
  } kinds[] = {
      {TALVOR_ISOSURF, 1, ctx->IsoColors[1], ctx->IsoParams[1]},
      {TALVOR_CHSLICE, 2, ctx->CHSliceColors[2], ctx->CHSliceParams[2]},
      {TALVOR_CVSLICE, 0, ctx->CVSliceColors[0], ctx->CVSliceParams[0]},
      {TALVOR_VOLUME, 2, ctx->VolumeColors[2], ctx->VolumeParams[2]},
      {TALVOR_TRAJ, 1, ctx->TrajColors[1], ctx->TrajParams[1]},
      {TALVOR_TOPO, 2, ctx->TopoColors[2], ctx->TopoParams[2]},
      {TALVOR_TOPO, -1, ctx->TopoHeightColors, ctx->TopoHeightParams},
  };
  for (const auto& k : kinds) {
    uint32_t* table = nullptr;
    float* params = nullptr;
    ASSERT_EQ(talvor_get_color_table_address(0, k.type, k.var, &table), 0);
    EXPECT_EQ(table, k.table);
    ASSERT_EQ(talvor_get_color_table_params(0, k.type, k.var, &params), 0);
    EXPECT_EQ(params, k.params);

    // Four numbers are all a caller gives: the rest of the set is kept
    // (index 4) or computed again (5 and 6).
    k.params[4] = 9.0f;
    // No alpha can be -50, so finding it afterwards would mean the range was not computed again.
    k.params[5] = k.params[6] = -50.0f;
    ctx->Redraw = 0;
    const float four[4] = {2.0f, 0.8f, 1.5f, -1.0f};
    ASSERT_EQ(talvor_set_color_table_params(0, k.type, k.var, four), 0);
    EXPECT_EQ(std::vector<float>(k.params, k.params + 4), std::vector<float>(four, four + 4));
    EXPECT_EQ(k.params[4], 9.0f);
    // The ramp starts at 0^1.5 = 0; at entry 254 it reaches (254/255)^1.5 x 255 = 253.5, cut to
    // 253.
    EXPECT_EQ(k.params[5], 0.0f);
    EXPECT_EQ(k.params[6], static_cast<float>(curve_entry(254, 256, k.params) >> 24));
    for (int i = 0; i < 255; i++) ASSERT_EQ(k.table[i], curve_entry(i, 256, k.params)) << i;
    EXPECT_EQ(k.table[255], 0u);
    EXPECT_EQ(ctx->Redraw, 0);
  }
}

TEST_F(Colors, DrawingSettings) {
  talvor_context* ctx = open_context(0);
  ASSERT_EQ(talvor_alpha_mode(0, 1), 0);
  EXPECT_EQ(ctx->AlphaMode, 1);
  ASSERT_EQ(talvor_alpha_mode(0, 2), 0);
  EXPECT_EQ(ctx->AlphaMode, 0) << "anything but 1 is screen door";
  ASSERT_EQ(talvor_linewidth(0, 2.5f), 0);
  EXPECT_EQ(ctx->LineWidth, 2.5f);

  // During initialisation the font is only stored, cut to its field.
  ASSERT_EQ(talvor_init_begin(1), 0);
  talvor_context* fresh = talvor::api::context_at(1);
  std::string longname(150, 'f');
  ASSERT_EQ(talvor_font(1, longname.c_str(), 14), 0);
  EXPECT_EQ(std::string(fresh->FontName), longname.substr(0, 99));
  EXPECT_EQ(fresh->FontHeight, 14);
  // A shorter name after the long one shows that the string is ended properly, with no letters of
  // the old name left behind.
  ASSERT_EQ(talvor_font(1, "9x15", 15), 0);
  EXPECT_STREQ(fresh->FontName, "9x15");
}
