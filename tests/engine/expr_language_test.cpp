// Computed variables on a small real grid file: a table of expressions
// against their element values (every operator and function, precedence,
// unary minus, parentheses, number forms), a table of bad lines against
// their messages, the levels and value range of the result, missing values,
// recomputing in place, name limits, nesting and memory limits.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "common/rules.h"
#include "core_fixture.h"
#include "engine/expression.h"
#include "engine/grid_cache.h"
#include "run.h"

using namespace talvor::engine;
using talvor::MISSING;
using talvor::test::grid_file_spec;
using talvor::test::TempDir;
using talvor::test::write_grid_file;

namespace {

// With 4 rows, 5 columns and 3 levels a full grid holds 60 values. Rows and columns differ in
// number, so swapping the two in an index shows up as wrong values.
constexpr int NT = 2, NR = 4, NC = 5;
// Variables, their levels (count, lowest) in the common scale 0..4.
const std::vector<std::string> NAMES = {"a", "b", "c", "U'", "T_2", "hi", "mid", "LONGNAME"};
// These two tables run parallel to NAMES, and LOWS + NLS - 1 gives a variable's top level. hi
// covers 3..4, which makes 5 levels for the data set and leaves hi no level in common with a
// (0..2), while mid covers 1..2.
const std::vector<int> NLS = {3, 3, 3, 3, 3, 2, 2, 3};
const std::vector<int> LOWS = {0, 0, 0, 0, 0, 3, 1, 0};
// The order must follow NAMES, because these are the indexes that value() switches on and the grid
// file uses for its variables.
enum { A, B, C, UP, T2, HI, MID, LONG };

// The stored value (level k in the common scale); c is missing at row 0,
// column 0 and negative elsewhere.
float value(int t, int v, int r, int c, int k) {
  const float ft = static_cast<float>(t), fr = static_cast<float>(r), fc = static_cast<float>(c),
              fk = static_cast<float>(k);
  switch (v) {
    // Grows with the step and with each coordinate, from 1 at the first corner to 6.5 at the last.
    // It stays positive, so log and sqrt of it are finite, and its extremes sit at known corners.
    case A: return 1.0f + ft + 0.5f * fr + 0.25f * fc + fk;
    // Lies between 0.5 (step 0, row 3, column 0, level 0) and 4.5, so dividing by it gives a
    // finite result. The fractions used in a, b and c are all exact in a float.
    case B: return 2.0f - 0.5f * fr + 0.125f * fc + 0.5f * fk + ft;
    case C: return (r == 0 && c == 0) ? MISSING : -(1.0f + fr + fc) + 0.5f * fk + ft;
    // Depends on the row alone, as T_2 does on the column alone, so their product shows that both
    // operands were read at the same point.
    case UP: return 3.0f + fr;
    case T2: return 4.0f + fc;
    // k counts in the common scale and not from the variable's own lowest level: hi stores 13 and
    // 14 for its levels 3 and 4, and mid stores 21 and 22.
    case HI: return 10.0f + fk;
    case MID: return 20.0f + fk;
    default: return 7.0f;
  }
}

// Each test gets its own folder, grid file and context, so variables made by one test are unknown
// to the next. Within a test they stay, and several tests depend on that.
class Expr : public testing::Test {
 protected:
  // A few hundred bytes per grid against 4 MB of pool and 1 MB of cache: memory plays no part
  // unless a test calls open() again with other sizes.
  void SetUp() override { open(4 * 1048576, 1048576); }

  // May be called again within a test. That replaces ctx, so variable indexes and counts taken
  // before the call no longer apply.
  void open(int64_t pool, int64_t cache, const grid_file_spec* custom = nullptr) {
    grid_file_spec spec;
    spec.numtimes = NT;
    spec.numvars = static_cast<int>(NAMES.size());
    spec.nr = NR;
    spec.nc = NC;
    spec.nl = NLS;
    spec.lowlev = LOWS;
    spec.names = NAMES;
    // Four bytes per value. The tests compare with exact equality, so they need the stored values
    // back unrounded.
    spec.compress = 4;
    spec.value = value;
    // The custom spec replaces the default one whole and is not merged with it, so the caller has
    // to fill in every field it needs, the value function included.
    if (custom) spec = *custom;
    path = dir.file("expr.tlg");
    ASSERT_TRUE(write_grid_file(path, spec));
    ctx = talvor::test::make_context();
    ASSERT_EQ(init_memory(ctx.get(), pool), 1);
    std::snprintf(ctx->DataFile, sizeof ctx->DataFile, "%s", path.c_str());
    // Captured and dropped, so that anything printed while opening stays out of the test output.
    testing::internal::CaptureStdout();
    ASSERT_EQ(open_gridfile(ctx.get(), ctx->DataFile), 1);
    float fraction = 0;
    ASSERT_EQ(init_grid_cache(ctx.get(), cache, &fraction), 1);
    testing::internal::GetCapturedStdout();
  }

  struct answer {
    int var = -1;
    // Neither 0 nor 1, the two values the tests expect, so a flag that compute_var left unset
    // cannot pass for an answer.
    int recompute = -9;
    std::string name, message;
  };
  answer run(const std::string& text) {
    answer a;
    // Both buffers start as "?", so a success that is expected to give an empty message proves
    // that compute_var wrote one.
    char name[EXPR_MAX_NAME] = "?", message[EXPR_MESSAGE_SIZE] = "?";
    a.var = compute_var(ctx.get(), text.c_str(), name, message, &a.recompute);
    a.name = name;
    a.message = message;
    return a;
  }
  // Returns a copy of one step's grid, with rows running fastest, then columns, then levels. Index
  // 0 of the level is the variable's own LowLev, not level 0 of the common scale. The size uses NR
  // and NC, so this fits the default file only.
  std::vector<float> grid(int t, int v) {
    float* g = get_grid(ctx.get(), t, v);
    EXPECT_NE(g, nullptr);
    // The failure is already recorded, and the empty vector keeps the copy below from reading
    // through a null pointer.
    if (!g) return {};
    std::vector<float> out(g, g + size_t(NR) * NC * ctx->Nl[v]);
    // Given back before returning, so a test holds no grid while it runs the next expression.
    release_grid(ctx.get(), t, v, g);
    return out;
  }

  TempDir dir;
  std::string path;
  talvor::test::context_ptr ctx;
};

// Element values of a, b, c.
using element = std::function<float(float a, float b, float c)>;
// The function runs in double and the result is rounded to float once. Calling the float overload
// could differ in the last bit and fail the exact comparison. The parameter type also picks the
// double overload of names such as std::sqrt.
float d(double (*f)(double), float x) { return static_cast<float>(f(static_cast<double>(x))); }
float p(float x, float y) {
  return static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(y)));
}

struct good_case {
  const char* text;
  // Gives the wanted value from the operands at one point. A null function marks a line that must
  // be refused.
  element expected;
  bool reads_c = false;  // missing where c is
};

// All lines assign to X, so the first one creates variable 8 and each later one recomputes it.
// This also checks that nothing of the previous result, such as its range, leaks into the next.
TEST_F(Expr, ExpressionsGiveTheirElementValues) {
  const good_case cases[] = {
      {"X = a + b", [](float a, float b, float) { return a + b; }},
      {"X = a - b", [](float a, float b, float) { return a - b; }},
      {"X = a * b", [](float a, float b, float) { return a * b; }},
      {"X = a / b", [](float a, float b, float) { return a / b; }},
      {"X = a ** b", [](float a, float b, float) { return p(a, b); }},
      {"X = -a", [](float a, float, float) { return -a; }},
      {"X = -a*b", [](float a, float b, float) { return -(a * b); }},
      {"X = -a+b", [](float a, float b, float) { return (-a) + b; }},
      {"X = a*(-b)", [](float a, float b, float) { return a * (-b); }},
      {"X = a + b * a", [](float a, float b, float) { return a + b * a; }},
      {"X = (a + b) * a", [](float a, float b, float) { return (a + b) * a; }},
      {"X = a - b - a", [](float a, float b, float) { return (a - b) - a; }},
      {"X = a / b / b", [](float a, float b, float) { return (a / b) / b; }},
      {"X = a * b ** 2", [](float a, float b, float) { return a * p(b, 2.0f); }},
      {"X = -a ** 2", [](float a, float, float) { return -p(a, 2.0f); }},
      {"X = b ** -a", nullptr},  // "-" cannot begin a primary: refused below
      {"X=a\t+  b", [](float a, float b, float) { return a + b; }},
      {"X = ((a))", [](float a, float, float) { return a; }},
      {"X = a + 1.5", [](float a, float, float) { return a + 1.5f; }},
      {"X = a + .5", [](float a, float, float) { return a + 0.5f; }},
      {"X = a + 5.", [](float a, float, float) { return a + 5.0f; }},
      {"X = a * 1e2", [](float a, float, float) { return a * 100.0f; }},
      {"X = a * 1.5E-1", [](float a, float, float) { return a * 0.15f; }},
      {"X = a * 2.5e+1", [](float a, float, float) { return a * 25.0f; }},
      {"X = a + 0x10", [](float a, float, float) { return a + 16.0f; }},
      {"X = sqrt(a)", [](float a, float, float) { return d(std::sqrt, a); }},
      {"X = exp(b)", [](float, float b, float) { return d(std::exp, b); }},
      {"X = log(a)", [](float a, float, float) { return d(std::log, a); }},
      {"X = sin(a)", [](float a, float, float) { return d(std::sin, a); }},
      {"X = cos(a)", [](float a, float, float) { return d(std::cos, a); }},
      {"X = tan(b)", [](float, float b, float) { return d(std::tan, b); }},
      {"X = atan(a)", [](float a, float, float) { return d(std::atan, a); }},
      {"X = abs(c)", [](float, float, float c) { return std::fabs(c); }, true},
      {"X = min(a, b)", [](float a, float b, float) { return std::min(a, b); }},
      {"X = max(a, b)", [](float a, float b, float) { return std::max(a, b); }},
      {"X = SQRT(a*a + b*b)", [](float a, float b, float) { return d(std::sqrt, a * a + b * b); }},
      {"X = EXP(b) + LOG(a)", [](float a, float b, float) { return d(std::exp, b) + d(std::log, a); }},
      {"X = SIN(a)*COS(b)", [](float a, float b, float) { return d(std::sin, a) * d(std::cos, b); }},
      {"X = TAN(a) - ATAN(b)", [](float a, float b, float) { return d(std::tan, a) - d(std::atan, b); }},
      {"X = ABS(c) + MIN(a,b) * MAX(a,b)",
       [](float a, float b, float c) { return std::fabs(c) + std::min(a, b) * std::max(a, b); }, true},
      {"X = max(min(a, b), sqrt(abs(c)))",
       [](float a, float b, float c) { return std::max(std::min(a, b), d(std::sqrt, std::fabs(c))); }, true},
      // Missing values: c is missing at row 0, column 0.
      {"X = c + 1", [](float, float, float c) { return c + 1.0f; }, true},
      {"X = -c", [](float, float, float c) { return -c; }, true},
      {"X = min(a, c)", [](float a, float, float c) { return std::min(a, c); }, true},
      {"X = a + 1e31", [](float, float, float) { return MISSING; }},
      // Not finite results become missing: division by zero, log(0), sqrt of
      // a negative value, overflow.
      {"X = a / 0", [](float, float, float) { return MISSING; }},
      {"X = -a / (b - b)", [](float, float, float) { return MISSING; }},
      {"X = log(a - a)", [](float, float, float) { return MISSING; }},
      {"X = sqrt(c - 100)", [](float, float, float) { return MISSING; }, true},
      {"X = exp(a * 1000)", [](float, float, float) { return MISSING; }},
      {"X = (b - b) / (b - b)", [](float, float, float) { return MISSING; }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text);
    const answer r = run(k.text);
    // A refused line leaves X from the earlier cases in place, so the following case still counts
    // as a recomputation.
    if (!k.expected) {
      EXPECT_EQ(r.var, -1);
      EXPECT_EQ(r.message, "Error:  bad expression");
      continue;
    }
    ASSERT_EQ(r.var, static_cast<int>(NAMES.size())) << r.message;
    EXPECT_EQ(r.message, "");
    // Only the first line finds no X, so it alone reports 0.
    EXPECT_EQ(r.recompute, k.text == std::string(cases[0].text) ? 0 : 1);
    EXPECT_EQ(r.name, "X");
    EXPECT_EQ(ctx->Nl[r.var], 3);
    EXPECT_EQ(ctx->LowLev[r.var], 0);
    // Starting values that survive when every element is missing. For "X = a / 0" the loops never
    // touch them, so MinVal must be 1.0e35 and MaxVal -1.0e35.
    float mn = 1.0e35f, mx = -1.0e35f;
    for (int t = 0; t < NT; t++) {
      const std::vector<float> got = grid(t, r.var);
      ASSERT_EQ(got.size(), size_t(NR) * NC * 3);
      for (int kk = 0; kk < 3; kk++)
        for (int c = 0; c < NC; c++)
          for (int row = 0; row < NR; row++) {
            const float va = value(t, A, row, c, kk), vb = value(t, B, row, c, kk),
                        vc = value(t, C, row, c, kk);
            float want = k.expected(va, vb, vc);
            // The reads_c flag is needed because plain arithmetic can hide a missing operand: at
            // row 0, column 0, step 0, level 0, min(a, c) would give 1 from a alone. The first
            // comparison is negated as a whole so that NaN, which fails every comparison, also
            // becomes missing.
            if ((k.reads_c && talvor::is_missing(vc)) || !(want < 1.0e30f && want > -INFINITY))
              want = MISSING;
            // Row 2, column 3, level 1 is element 2 + 4 * (3 + 5 * 1) = 34.
            const float g = got[row + NR * (c + NC * kk)];
            ASSERT_EQ(g, want) << "t " << t << " r " << row << " c " << c << " k " << kk;
            // Missing elements are kept out of the range, as the marker would otherwise become the
            // maximum.
            if (!talvor::is_missing(want)) {
              mn = std::min(mn, want);
              mx = std::max(mx, want);
            }
          }
    }
    // Checked after the time loop, since the range covers both steps together.
    EXPECT_EQ(ctx->MinVal[r.var], mn);
    EXPECT_EQ(ctx->MaxVal[r.var], mx);
  }
}

struct bad_case {
  std::string text, message;
};

TEST_F(Expr, BadLinesGiveTheirMessagesAndChangeNothing) {
  // 99 characters are the most one name token holds. The rest is read as a new token, which is why
  // a longer name before "=" is reported as a missing equals sign.
  const std::string name99(99, 'q');
  std::string deep_ok = "X = " + std::string(100, '(') + "a" + std::string(100, ')');
  // One level more than deep_ok: 100 nested parentheses pass and 101 are refused.
  std::string deep_bad = "X = " + std::string(101, '(') + "a" + std::string(101, ')');
  // Fifty constants and 49 additions make 99 steps, the most accepted. The minus sign in the
  // second string adds a negate step and brings it to 100.
  std::string steps99 = "X = 1", steps100 = "X = -1";
  for (int i = 1; i < 50; i++) steps99 += "+1", steps100 += "+1";
  const bad_case cases[] = {
      {"X = q", "Error:  bad variable name: q"},
      {"X = Sqrt(a)", "Error:  illegal function name: Sqrt"},
      {"X = min(a)", "Error:  wrong number of arguments in call to min"},
      {"X = max(a, b, c)", "Error:  wrong number of arguments in call to max"},
      {"X = sqrt(a", "Error:  missing right paren in call to sqrt"},
      {"X = sqrt(a b)", "Error:  missing right paren in call to sqrt"},
      {"X = (a+b", "Error:  missing right paren"},
      {"X = (a**b**c)", "Error:  missing right paren"},
      {"X = a + b)", "Error:  syntax"},
      {"X = sqrt()", "Error:  bad expression"},
      {"X = a - -b", "Error:  bad expression"},
      {"X = +a", "Error:  bad expression"},
      {"X = $", "Error:  bad expression"},
      {"X = a * * b", "Error:  bad expression"},
      {"X = .", "Error:  bad expression"},
      {"X = a**b**c", "Error:  syntax"},
      {"X = a b", "Error:  syntax"},
      {"X = a +", "Error:  syntax"},
      {"X = ", "Error:  syntax"},
      {"X = a $", "Error:  syntax"},
      {"X = a = b", "Error:  syntax"},
      {"= a", "Error:  must start with name of new variable"},
      {"", "Error:  must start with name of new variable"},
      {"3 = a", "Error:  must start with name of new variable"},
      {"'X = a", "Error:  must start with name of new variable"},
      {"X a", "Error:  missing equals sign"},
      {"X", "Error:  missing equals sign"},
      {"a = b", "Error:  destination variable name  a  already used"},
      {"LONGNAME = a", "Error:  destination variable name  LONGNAME  already used"},
      // Only the first 8 characters of a name are kept: this would be a
      // second LONGNAME.
      {"LONGNAME12 = a", "Error:  destination variable name  LONGNAME  already used"},
      {"X = a + hi", "Error:  grids don't overlap in the vertical"},
      {"X = " + name99, "Error:  bad variable name: " + name99},
      {"X = " + name99 + "r", "Error:  bad variable name: " + name99},  // cut at 99
      {name99 + "rr = a", "Error:  missing equals sign"},
      {steps100, "Error:  expression too long"},
      {deep_bad, "Error:  expression too long"},
      {"X = sqrt(" + std::string(200000, '(') + "a", "Error:  expression too long"},
  };
  const int before = ctx->NumVars;
  for (const auto& k : cases) {
    // Shortened because one of the lines is over 200000 characters long.
    SCOPED_TRACE(k.text.substr(0, 60));
    const answer r = run(k.text);
    EXPECT_EQ(r.var, -1);
    EXPECT_EQ(r.message, k.message);
    EXPECT_LT(r.message.size(), size_t(EXPR_MESSAGE_SIZE));
    EXPECT_EQ(ctx->NumVars, before);
    // Holds only while no line has created X, so the accepted lines must come after this loop.
    EXPECT_EQ(find_variable(ctx.get(), "X"), -1);
  }
  // The limits themselves are accepted.
  EXPECT_GE(run(steps99).var, 0);
  // X exists by now from the line above, so this recomputes it; only acceptance matters here.
  EXPECT_GE(run(deep_ok).var, 0);
  // A null line is refused like an empty one.
  char name[EXPR_MAX_NAME], message[EXPR_MESSAGE_SIZE];
  int rec = 5;
  EXPECT_EQ(compute_var(ctx.get(), nullptr, name, message, &rec), -1);
  EXPECT_STREQ(message, "Error:  must start with name of new variable");
}

TEST_F(Expr, LevelsAreThoseAllOperandsShare) {
  // No variable read: every level of the data set.
  answer r = run("K = 2");
  ASSERT_GE(r.var, 0) << r.message;
  // hi reaches level 4, so the data set has levels 0..4.
  EXPECT_EQ(ctx->Nl[r.var], 5);
  EXPECT_EQ(ctx->LowLev[r.var], 0);
  for (int t = 0; t < NT; t++)
    for (float g : grid(t, r.var)) ASSERT_EQ(g, 2.0f);
  EXPECT_EQ(ctx->MinVal[r.var], 2.0f);
  EXPECT_EQ(ctx->MaxVal[r.var], 2.0f);
  // A constant too large for a float is missing everywhere.
  r = run("K = 1e999");
  ASSERT_GE(r.var, 0) << r.message;
  for (float g : grid(1, r.var)) ASSERT_EQ(g, MISSING);

  // a has levels 0..2, mid 1..2: the result covers 1..2.
  r = run("M = a + mid");
  ASSERT_GE(r.var, 0) << r.message;
  EXPECT_EQ(ctx->Nl[r.var], 2);
  EXPECT_EQ(ctx->LowLev[r.var], 1);
  for (int t = 0; t < NT; t++) {
    const std::vector<float> g = grid(t, r.var);
    // k runs in the common scale, and k - 1 turns it into an index of the result, whose lowest
    // level is 1.
    for (int k = 1; k <= 2; k++)
      for (int c = 0; c < NC; c++)
        for (int row = 0; row < NR; row++)
          ASSERT_EQ(g[row + NR * (c + NC * (k - 1))], value(t, A, row, c, k) + value(t, MID, row, c, k));
  }
  // Names with apostrophes and underscores; values read at each grid point.
  r = run("W = U' * T_2");
  ASSERT_GE(r.var, 0) << r.message;
  // Row 2, column 3 gives 5 * 7 = 35.
  EXPECT_EQ(get_grid_value(ctx.get(), 1, r.var, 2, 3, 1), (3.0f + 2) * (4.0f + 3));
}

TEST_F(Expr, ExistingExpressionVariableIsRecomputedInPlace) {
  answer r = run("E = a + 1");
  // The file's own variables take indexes 0..7, so the first computed one is 8.
  ASSERT_EQ(r.var, 8) << r.message;
  EXPECT_EQ(r.recompute, 0);
  // Taken before Expressn is added, hence the count + 1 in the later checks.
  const int count = ctx->NumVars;
  // A longer name stands for its first 8 characters.
  answer s = run("Expressn99 = b");
  ASSERT_EQ(s.var, 9);
  EXPECT_EQ(s.name, "Expressn");
  EXPECT_EQ(run("Expressn77 = a").var, 9);

  r = run("E = a * 2");
  ASSERT_EQ(r.var, 8) << r.message;
  EXPECT_EQ(r.recompute, 1);
  EXPECT_EQ(ctx->NumVars, count + 1);
  // The range is that of the new values only.
  EXPECT_EQ(ctx->MinVal[8], 2.0f * value(0, A, 0, 0, 0));
  // a runs from 1 to 6.5, so the new range is 2 to 13. The earlier a + 1 ended at 7.5.
  EXPECT_EQ(ctx->MaxVal[8], 2.0f * value(1, A, NR - 1, NC - 1, 2));

  // Reading itself while its levels shrink to those of mid: each step reads
  // its own old grid at the right levels.
  r = run("E = E + mid");
  ASSERT_EQ(r.var, 8) << r.message;
  EXPECT_EQ(ctx->Nl[8], 2);
  EXPECT_EQ(ctx->LowLev[8], 1);
  // Both steps are checked because Nl and LowLev are shared by all steps. If they changed after
  // step 0, step 1 would be read at the wrong levels. At step 0, row 0, column 0, level 1 the old
  // E is 4 and mid is 21, so 25 is wanted; reading level 0 of E would give 23.
  for (int t = 0; t < NT; t++) {
    const std::vector<float> g = grid(t, 8);
    for (int k = 1; k <= 2; k++)
      for (int c = 0; c < NC; c++)
        for (int row = 0; row < NR; row++)
          ASSERT_EQ(g[row + NR * (c + NC * (k - 1))],
                    2.0f * value(t, A, row, c, k) + value(t, MID, row, c, k));
  }

  // A failed recomputation keeps the grids and the range.
  const float mn = ctx->MinVal[8], mx = ctx->MaxVal[8];
  // E now covers 1..2 and hi 3..4, so they share no level.
  r = run("E = E + hi");
  EXPECT_EQ(r.var, -1);
  EXPECT_EQ(r.message, "Error:  grids don't overlap in the vertical");
  EXPECT_EQ(ctx->MinVal[8], mn);
  EXPECT_EQ(ctx->MaxVal[8], mx);
  EXPECT_EQ(ctx->NumVars, count + 1);
}

TEST_F(Expr, ThirtyVariablesAtMost) {
  // Starts at the current count, so each name carries its own index: V8 becomes variable 8, which
  // the last check relies on.
  for (int v = ctx->NumVars; v < MAXVARS; v++) {
    std::string line = "V";
    line += std::to_string(v);
    line += " = a";
    const answer r = run(line);
    ASSERT_EQ(r.var, v) << r.message;
  }
  // Z is a new name and needs a free place, unlike V8 below.
  const answer r = run("Z = a");
  EXPECT_EQ(r.var, -1);
  EXPECT_EQ(r.message, "Error:  Max number of variables reached");
  EXPECT_EQ(ctx->NumVars, MAXVARS);
  // Recomputing an existing one still works.
  EXPECT_EQ(run("V8 = b").var, 8);
}

// Each call skips blanks and tabs, returns the kind of the next token and moves the cursor past
// it. The kind tells which of op, number and name to look at.
TEST(ExprTokens, TokensAndTheCursor) {
  int op = -1;
  float number = 0;
  char name[EXPR_MAX_NAME];
  const char* text = "  **\t,x_1'y 2.5e1 ( ? ";
  const char* cur = text;
  EXPECT_EQ(get_token(&cur, &op, &number, name), TOKEN_OPERATOR);
  EXPECT_EQ(op, OP_POWER);
  EXPECT_EQ(get_token(&cur, &op, &number, name), TOKEN_OPERATOR);
  EXPECT_EQ(op, OP_COMMA);
  EXPECT_EQ(get_token(&cur, &op, &number, name), TOKEN_NAME);
  EXPECT_STREQ(name, "x_1'y");
  EXPECT_EQ(get_token(&cur, &op, &number, name), TOKEN_NUMBER);
  EXPECT_EQ(number, 25.0f);
  EXPECT_EQ(get_token(&cur, &op, &number, name), TOKEN_OPERATOR);
  EXPECT_EQ(op, OP_LEFT);
  EXPECT_EQ(get_token(&cur, &op, &number, name), TOKEN_OTHER);
  EXPECT_EQ(*cur, '?');  // the cursor stays on it
  // The caller has to step over an unknown character itself; another call without this would stop
  // at the same "?".
  cur++;
  EXPECT_EQ(get_token(&cur, &op, &number, name), TOKEN_END);
  // The trailing blank is skipped and the cursor rests on the terminator, not beyond it.
  EXPECT_EQ(*cur, '\0');
  // Bytes above 127 begin no token, whatever the locale.
  const char high[] = "\xe9t";
  // Byte 0xE9 is a letter in Latin-1 and negative where char is signed, so a locale-dependent
  // letter test could take it for the start of a name.
  cur = high;
  EXPECT_EQ(get_token(&cur, &op, &number, name), TOKEN_OTHER);
  // A name longer than 99 characters goes on as the next token.
  const std::string longname(120, 'n');
  cur = longname.c_str();
  EXPECT_EQ(get_token(&cur, &op, &number, name), TOKEN_NAME);
  EXPECT_EQ(std::string(name).size(), 99u);
  EXPECT_EQ(get_token(&cur, &op, &number, name), TOKEN_NAME);
  // 120 - 99 = 21 characters are left for the second token.
  EXPECT_STREQ(name, std::string(21, 'n').c_str());
}

TEST_F(Expr, NoMemoryForTheWorkBuffersFailsCleanly) {
  // 200 x 200 x 40 one-byte grids: the result's float buffer is 6.4 MB, more
  // than the pool holds beside the two cache slots.
  grid_file_spec spec;
  spec.numtimes = 1;
  spec.numvars = 2;
  spec.nr = 200;
  spec.nc = 200;
  spec.nl = {40, 40};
  spec.lowlev = {0, 0};
  spec.names = {"u", "v"};
  spec.compress = 1;
  spec.value = [](int, int v, int r, int, int) { return float(v + r); };
  // The pool has 5242880 bytes and the two slots take 3200000, which leaves about 2 MB for a
  // buffer of 6400000. Both operands still fit in the cache, one slot each.
  open(5 * 1048576, 2 * 1600000, &spec);
  // Read after open(), since the new file has 2 variables and not the 8 of the default one.
  const int before = ctx->NumVars;
  const answer r = run("S = u + v");
  EXPECT_EQ(r.var, -1);
  EXPECT_EQ(r.message, "Error:  out of memory");
  EXPECT_EQ(ctx->NumVars, before);
  std::string why;
  // The failed call must also leave the pool's own bookkeeping intact; why tells what is wrong if
  // it does not.
  EXPECT_TRUE(check_pool(ctx.get(), &why)) << why;
}

}  // namespace
