// Computed variables against a plain evaluation: every operator, function
// and missing-value rule run element by element over whole decoded grids,
// then compressed. The stored grid of each step must be that one bit for bit
// (codes, scales and biases), in every compression mode, for variables on
// offset levels, with a cache that holds every grid read at once and with
// one too small for that (which reports nothing).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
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

namespace {

// Rows and columns that leave a part block of four at every level's end.
constexpr int NT = 2, NR = 13, NC = 11;
const std::vector<std::string> NAMES = {"U", "V", "W", "X"};
const std::vector<int> NLS = {6, 5, 6, 4}, LOWS = {0, 1, 0, 2};

float value(int t, int v, int r, int c, int k) {
  if ((r * 7 + c * 3 + k + v) % 29 == 0) return MISSING;
  const float x = float(r) + 0.3f * float(c) + 0.7f * float(k) + float(t);
  switch (v) {
    case 0: return 20.0f * std::sin(0.4f * x);
    case 1: return 15.0f * std::cos(0.3f * x) - 2.0f;
    case 2: return (r + c) % 5 == 0 ? 0.0f : 0.05f * x - 1.5f;
    default: return 3.0f + 0.01f * x;
  }
}

bool missing(float v) { return talvor::is_missing(v); }
float finish(float x) { return (x < 1.0e30f && x > -INFINITY) ? x : MISSING; }

// The plain evaluation of one step: a stack of whole grids.
std::vector<float> plain(talvor_context* ctx, const expr_program& p, int t, int low, int nl) {
  const size_t plane = size_t(NR) * NC, n = plane * size_t(nl);
  std::vector<std::vector<float>> st;
  for (int s = 0; s < p.NumSteps; s++) {
    const int op = p.Op[s];
    if (op == EXPR_LOAD_VAR) {
      const int v = p.Arg[s], k0 = low - ctx->LowLev[v];
      float* whole = get_grid(ctx, t, v);
      st.emplace_back(whole + size_t(k0) * plane, whole + size_t(k0) * plane + n);
      release_grid(ctx, t, v, whole);
    } else if (op == EXPR_LOAD_CONST) {
      st.emplace_back(n, finish(p.Value[s]));
    } else if (op == EXPR_NEGATE) {
      for (float& x : st.back()) x = missing(x) ? MISSING : -x;
    } else if (op == EXPR_CALL && (p.Arg[s] == 8 || p.Arg[s] == 9)) {
      std::vector<float> b = st.back();
      st.pop_back();
      std::vector<float>& a = st.back();
      for (size_t i = 0; i < n; i++) {
        const float v = p.Arg[s] == 8 ? (b[i] < a[i] ? b[i] : a[i]) : (b[i] > a[i] ? b[i] : a[i]);
        a[i] = missing(a[i]) || missing(b[i]) ? MISSING : v;
      }
    } else if (op == EXPR_CALL) {
      double (*const f[8])(double) = {std::sqrt, std::exp, std::log, std::sin,
                                      std::cos,  std::tan, std::atan, std::fabs};
      for (float& x : st.back())
        x = missing(x) ? MISSING : finish(float(f[p.Arg[s]](double(x))));
    } else {
      std::vector<float> r = st.back();
      st.pop_back();
      std::vector<float>& l = st.back();
      for (size_t i = 0; i < n; i++) {
        float v;
        switch (op) {
          case EXPR_ADD: v = l[i] + r[i]; break;
          case EXPR_SUBTRACT: v = l[i] - r[i]; break;
          case EXPR_MULTIPLY: v = l[i] * r[i]; break;
          case EXPR_DIVIDE: v = l[i] / r[i]; break;
          default: v = float(std::pow(double(l[i]), double(r[i])));
        }
        l[i] = missing(l[i]) || missing(r[i]) ? MISSING : finish(v);
      }
    }
  }
  return st.back();
}

class ExprReference : public testing::TestWithParam<int> {
 protected:
  // A context on the test file in the given mode, with a cache of `slots`
  // grids.
  void open(int mode, int slots) {
    grid_file_spec spec;
    spec.numtimes = NT;
    spec.numvars = int(NAMES.size());
    spec.nr = NR, spec.nc = NC;
    spec.nl = NLS, spec.lowlev = LOWS, spec.names = NAMES;
    spec.compress = mode;
    spec.value = value;
    path_ = dir_.file("ref.tlg");
    ASSERT_TRUE(talvor::test::write_grid_file(path_, spec));
    ctx_ = talvor::test::make_context();
    ASSERT_EQ(init_memory(ctx_.get(), 8 << 20), 1);
    std::snprintf(ctx_->DataFile, sizeof ctx_->DataFile, "%s", path_.c_str());
    testing::internal::CaptureStdout();
    ASSERT_EQ(open_gridfile(ctx_.get(), ctx_->DataFile), 1);
    float fraction = 0;
    ASSERT_EQ(init_grid_cache(ctx_.get(), int64_t{slots} * NR * NC * 6 * mode, &fraction), 1);
    testing::internal::GetCapturedStdout();
  }
  talvor::test::TempDir dir_;
  std::string path_;
  talvor::test::context_ptr ctx_;
};

}  // namespace

TEST_P(ExprReference, StoredGridsAreThePlainEvaluationsBitForBit) {
  const int mode = GetParam();
  const char* lines[] = {
      "S = SQRT(U*U + V*V)",
      "S = -U/V + 2**W - X",
      "S = MAX(U, -V) - MIN(ABS(W), 3) * (U - (-1))",
      "S = LOG(X) * EXP(V/50) + SIN(W) + cos(U) - tan(W) + atan(V)",
      "S = sqrt(U) + U / W",          // negative roots and divisions by zero
      "S = 1e31 + U",
      "S = -U",
      "S = U",
      "S = 2.5",
  };
  for (int slots : {30, 3}) {
    open(mode, slots);
    for (const char* line : lines) {
      SCOPED_TRACE(testing::Message() << line << ", mode " << mode << ", cache of " << slots);
      char name[EXPR_MAX_NAME], message[EXPR_MESSAGE_SIZE];
      int again = 0;
      testing::internal::CaptureStdout();
      const int var = compute_var(ctx_.get(), line, name, message, &again);
      // A cache too small to hold every grid read at once is no error.
      EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
      ASSERT_GE(var, 0) << message;
      expr_program p{};
      int dest = 0, re = 0;
      ASSERT_EQ(parse(ctx_.get(), &p, line, name, &dest, &re, message), 0);
      const int nl = ctx_->Nl[var], low = ctx_->LowLev[var];
      for (int t = 0; t < NT; t++) {
        const std::vector<float> want = plain(ctx_.get(), p, t, low, nl);
        const size_t n = want.size(), bytes = n * size_t(mode);
        std::vector<unsigned char> codes(bytes);
        std::vector<float> ga(nl), gb(nl);
        float mn, mx;
        tlgCompressGrid(NR, NC, nl, mode, want.data(), codes.data(), ga.data(), gb.data(), &mn,
                        &mx);
        float *sga, *sgb;
        const void* stored = get_compressed_grid(ctx_.get(), t, var, &sga, &sgb);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(std::memcmp(stored, codes.data(), bytes), 0) << "step " << t;
        EXPECT_EQ(std::memcmp(sga, ga.data(), 4 * size_t(nl)), 0) << "step " << t;
        EXPECT_EQ(std::memcmp(sgb, gb.data(), 4 * size_t(nl)), 0) << "step " << t;
        release_compressed_grid(ctx_.get(), t, var);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, ExprReference, testing::Values(1, 2, 4));
