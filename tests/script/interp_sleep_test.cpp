// The script pause: a monotonic deadline, never shorter than asked.
#include <gtest/gtest.h>

#include <time.h>

#include "script/interp.h"

namespace {

long long monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

TEST(InterpSleep, PausesAtLeastTheGivenTime) {
  for (long long ms : {1LL, 30LL}) {
    long long start = monotonic_ns();
    talvor::script::sleep_milliseconds(ms);
    EXPECT_GE(monotonic_ns() - start, ms * 1000000LL) << ms;
  }
}

TEST(InterpSleep, ZeroAndNegativeReturnAtOnce) {
  // Were the deadline a wrapping 32-bit count, a huge negative would pause for weeks.
  talvor::script::sleep_milliseconds(0);
  talvor::script::sleep_milliseconds(-1);
  talvor::script::sleep_milliseconds(-0x7fffffffffffffffLL);
  SUCCEED();
}

}  // namespace
