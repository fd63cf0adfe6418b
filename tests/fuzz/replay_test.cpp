// Every fuzzing harness run over its seeds and over the crash files kept in
// fuzz/regressions/<target>/, so that the ordinary test run (and its
// sanitizer build) catches a reader that breaks on them again. A kept crash
// file is the input that once broke its reader; its reader must now answer
// it with a message and a failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "run.h"

namespace {

namespace fs = std::filesystem;
using talvor::fuzz::target;

std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.is_regular_file()) files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

void replay(const target* t, const std::string& file) {
  const std::string bytes = talvor::fuzz::read_file(file);
  SCOPED_TRACE(file);
  testing::internal::CaptureStdout();
  t->one(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  testing::internal::GetCapturedStdout();
}

class Replay : public testing::TestWithParam<const target*> {};

TEST_P(Replay, SeedsAndKeptCrashes) {
  const target* t = GetParam();
  testing::internal::CaptureStdout();
  t->init();
  talvor::test::TempDir dir;
  t->seeds(dir.path());
  testing::internal::GetCapturedStdout();
  const auto seeds = files_in(dir.path());
  EXPECT_FALSE(seeds.empty()) << "no seeds written for " << t->name;
  for (const auto& f : seeds) replay(t, f);
  const std::string kept = std::string(TALVOR_SOURCE_DIR) + "/fuzz/regressions/" + t->name;
  for (const auto& f : files_in(kept)) replay(t, f);
}

INSTANTIATE_TEST_SUITE_P(Harness, Replay, testing::ValuesIn(talvor::fuzz::targets()),
                         [](const testing::TestParamInfo<const target*>& info) {
                           return std::string(info.param->name);
                         });

}  // namespace
