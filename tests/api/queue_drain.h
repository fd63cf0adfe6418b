// Test helpers shared by the interface fixtures: captured standard output and
// the work queue read back without running it.
//
// Include <gtest/gtest.h> before this header.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/context.h"
#include "engine/work_queue.h"

namespace api_test {

inline std::string capture_stdout(const std::function<void()>& f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

// One waiting queue entry.
struct entry {
  int type, i1, i2;
  bool operator==(const entry&) const = default;
};

// Takes every waiting entry off the queue without running it.
inline std::vector<entry> drain_queue() {
  std::vector<entry> out;
  talvor_context* c;
  int type, i1, i2, i3;
  float f1, f2, f3, f4, f5;
  while (talvor::engine::get_qentry(&c, &type, &i1, &i2, &i3, &f1, &f2, &f3, &f4, &f5)) {
    if (type == 0) continue;
    out.push_back({type, i1, i2});
  }
  return out;
}

}  // namespace api_test
