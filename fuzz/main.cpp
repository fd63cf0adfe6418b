// The libFuzzer entry of one harness, named at build time.
#include <cstdio>
#include <cstdlib>

#include "harness.h"

namespace {
const talvor::fuzz::target* chosen = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  chosen = talvor::fuzz::find_target(TALVOR_FUZZ_TARGET);
  if (!chosen) {
    std::fprintf(stderr, "no fuzzing harness named %s\n", TALVOR_FUZZ_TARGET);
    std::abort();
  }
  chosen->init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  chosen->one(data, size);
  return 0;
}
