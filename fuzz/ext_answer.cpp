// The visualizer's reading of an external function's answers: the input is
// what the program sent back, read one time step's answer after another
// (read_ext_func_answer) until the stream breaks or ends, each grid
// installed as the step's grid of a new external-function variable, in a
// context with a pool and in one without.
#include <fcntl.h>
#include <unistd.h>

#include "engine/context.h"
#include "engine/extfunc.h"
#include "engine/grid_cache.h"
#include "function_program.h"
#include "harness.h"

namespace talvor::fuzz {
namespace {

// Answers read per input at most: every step of the sample and a few more.
constexpr int MAX_ANSWERS = 8;

struct destination {
  talvor_context* ctx = nullptr;
  int var = -1;
};
destination pooled, plain;

destination with_variable(talvor_context* ctx) {
  const int var = talvor::engine::allocate_extfunc_variable(ctx, "SPD");
  if (var < 0) std::abort();
  return {ctx, var};
}

void read_answers(const destination& d, int fd) {
  using talvor::engine::ext_answer;
  if (lseek(fd, 0, SEEK_SET) != 0) std::abort();
  for (int k = 0; k < MAX_ANSWERS; k++) {
    // Every fourth answer is only read, as one for a step whose inputs were incomplete is.
    const ext_answer a = talvor::engine::read_ext_func_answer(d.ctx, fd, k % d.ctx->NumTimes, d.var, k % 4 != 3);
    if (a == ext_answer::broken) break;
  }
}

void one(const uint8_t* data, size_t size) {
  const int fd = open(input_file(data, size).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) std::abort();
  read_answers(pooled, fd);
  read_answers(plain, fd);
  close(fd);
}

void init() {
  if (pooled.ctx) return;
  pooled = with_variable(must(sample_context(16, false)));
  plain = with_variable(must(sample_context(0, false)));
}

// What speedfn answers to the visualizer's messages: wind speeds when the
// data set has U, V and W, failures when it has not.
void seeds(const std::string& dir) {
  std::vector<std::string> answers;
  for (const std::string& messages : visualizer_messages()) answers.push_back(run_function_program(messages, true));
  write_numbered(dir, "answers", answers);
}

}  // namespace

extern const target ext_answer_target = {"ext_answer", init, one, seeds};

}  // namespace talvor::fuzz
