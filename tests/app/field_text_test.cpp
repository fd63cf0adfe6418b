// What the panel's number fields make of their texts, one table per kind
// of field (the contour interval texts have their own table in
// contour_text_test): wind scales, wind and stream densities, trajectory
// step and length multipliers, each from a value in force, with good,
// corrected, half-typed and garbled texts; and the names of clones, which
// must fit the characters a variable name keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/field_text.h"
#include "app/newvar.h"

namespace {

using namespace talvor::app;

struct Case {
  const char* text;
  float want;
};

// Every kind keeps the value in force for what is no number.
constexpr const char* garbled[] = {"", "   ", "abc", "nan", "-inf", "inf", ".", "-", "x2"};

TEST(FieldText, NumbersAreReadFromTheirStart) {
  const Case cases[] = {{"2", 2},     {" 2.5", 2.5f}, {"2.5 km", 2.5f}, {"-3", -3},
                        {"1e2", 100}, {"+4", 4},      {"0", 0},         {"1e99", 7}};
  for (const Case& c : cases) EXPECT_EQ(read_field_number(c.text, 7), c.want) << '"' << c.text << '"';
  for (const char* g : garbled) EXPECT_EQ(read_field_number(g, 7), 7) << '"' << g << '"';
  EXPECT_EQ(read_field_number(nullptr, 7), 7);
}

TEST(FieldText, WindScales) {
  const Case cases[] = {{"2", 2}, {"0", 1}, {"0.0", 1}, {"-2", -2}, {"0.25", 0.25f}};
  for (const Case& c : cases) EXPECT_EQ(read_wind_scale(c.text, 3), c.want) << c.text;
  for (const char* g : garbled) EXPECT_EQ(read_wind_scale(g, 3), 3) << '"' << g << '"';
}

TEST(FieldText, WindAndStreamDensities) {
  const Case wind[] = {{"0", 0}, {"0.5", 0.5f}, {"1", 1}, {"1.01", 1}, {"-0.1", 1}, {"7", 1}};
  for (const Case& c : wind) EXPECT_EQ(read_wind_density(c.text, 0.25f, false), c.want) << c.text;
  const Case stream[] = {{"0.5", 0.5f}, {"0.2", 0.5f}, {"0", 0.5f}, {"-1", 0.5f},
                         {"1.25", 1.25f}, {"2", 2},    {"3", 2}};
  for (const Case& c : stream) EXPECT_EQ(read_wind_density(c.text, 0.75f, true), c.want) << c.text;
  for (const char* g : garbled) {
    EXPECT_EQ(read_wind_density(g, 0.25f, false), 0.25f) << '"' << g << '"';
    EXPECT_EQ(read_wind_density(g, 0.75f, true), 0.75f) << '"' << g << '"';
  }
}

TEST(FieldText, TrajectoryStepsAndLengths) {
  const Case cases[] = {{"2.5", 2.5f}, {"1", 1}, {"0", 1}, {"-3", 1}, {"0.001", 0.001f}, {"1e-30", 1e-30f}};
  for (const Case& c : cases) EXPECT_EQ(read_traj_multiplier(c.text, 4), c.want) << c.text;
  for (const char* g : garbled) EXPECT_EQ(read_traj_multiplier(g, 4), 4) << '"' << g << '"';
}

TEST(FieldText, CloneNamesFitTheNameField) {
  struct Name {
    const char* source;
    int quotes;
    const char* want;
  };
  const Name cases[] = {{"T", 1, "T'"},           {"T", 2, "T''"},           {"T'", 1, "T''"},
                        {"RH", 3, "RH'''"},       {"TEMPERAT", 1, "TEMPERA'"}, {"TEMPERAT", 2, "TEMPER''"},
                        {"ABCDEFG", 1, "ABCDEFG'"}, {"T", 7, "T'''''''"},    {"TEMPERAT", 7, "T'''''''"},
                        // No name without a character of its source.
                        {"T", 8, ""},             {"T", 30, ""},             {"", 1, ""}};
  for (const Name& c : cases) {
    EXPECT_EQ(clone_name(c.source, c.quotes), c.want) << c.source << " " << c.quotes;
    EXPECT_LE(clone_name(c.source, c.quotes).size(), 8u);
  }
}

}  // namespace
