// The expression language: one line parsed and evaluated over every step of
// the sample data set, in a context with a pool and in one without. The
// name and message buffers have exactly their documented sizes, on the heap,
// so that a write past either is seen.
#include <cstring>
#include <memory>

#include "engine/context.h"
#include "engine/expression.h"
#include "engine/grid_cache.h"
#include "harness.h"

namespace talvor::fuzz {
namespace {

constexpr size_t NAME_BYTES = talvor::engine::EXPR_MAX_NAME;
constexpr size_t MESSAGE_BYTES = talvor::engine::EXPR_MESSAGE_SIZE;
// Longer lines than any dialog field holds gain nothing.
constexpr size_t MAX_LINE = 1000;

talvor_context* pooled = nullptr;
talvor_context* plain = nullptr;

void compute(talvor_context* ctx, const std::string& line) {
  auto name = std::make_unique<char[]>(NAME_BYTES);
  auto message = std::make_unique<char[]>(MESSAGE_BYTES);
  int recompute = 0;
  // Twice: the second line of the same text recomputes its variable.
  talvor::engine::compute_var(ctx, line.c_str(), name.get(), message.get(), &recompute);
  talvor::engine::compute_var(ctx, line.c_str(), name.get(), message.get(), &recompute);
  // Back to the file's own variables for the next input.
  while (ctx->NumVars > ctx->G.NumVars)
    if (!talvor::engine::deallocate_variable(ctx, ctx->NumVars - 1)) std::abort();
}

void one(const uint8_t* data, size_t size) {
  const size_t n = strnlen(reinterpret_cast<const char*>(data), size < MAX_LINE ? size : MAX_LINE);
  const std::string line(reinterpret_cast<const char*>(data), n);
  compute(pooled, line);
  compute(plain, line);
}

void init() {
  if (pooled) return;
  pooled = must(sample_context(2, false));
  plain = must(sample_context(0, false));
}

// Lines over the sample's variables (T, PS, Q) of every kind the grammar
// has, good and bad.
void seeds(const std::string& dir) {
  std::vector<std::string> lines = {
      "X = 2",
      "SPD = sqrt(T*T + Q*Q)",
      "D = -T*PS + Q/2 - 1.5e2",
      "P = T ** 2",
      "M = max(min(T, Q), abs(PS)) + exp(log(T)) + SIN(COS(TAN(ATAN(Q))))",
      "N = (T + Q",
      "B = Sqrt(T)",
      "C = min(T)",
      "E = T'_x + 1",
      "T = 3",
      "F = a**b**c",
      "G = T + 1e31",
      "= T",
      "H T",
  };
  std::string longest = "L = 1";
  for (int i = 0; i < 60; i++) longest += " + 1";
  lines.push_back(longest);
  write_numbered(dir, "line", lines);
}

}  // namespace

extern const target expression_target = {"expression", init, one, seeds};

}  // namespace talvor::fuzz
