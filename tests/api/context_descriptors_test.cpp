// A long-lived program opens data set after data set: destroying a context,
// or beginning a new one in an occupied slot, must close the old grid file.
#include <gtest/gtest.h>

#include <dirent.h>

#include <string>

#include "interface_fixture.h"

namespace apia {
namespace {

int open_descriptors() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  if (!d) return -1;
  while (const dirent* e = readdir(d))
    if (e->d_name[0] != '.') n++;
  closedir(d);
  return n;
}

class ContextDescriptors : public Interface {};

TEST_F(ContextDescriptors, AThousandOpeningsKeepTheDescriptorCount) {
  const std::string grid = dir_->file("grid.tlg");
  const int before = open_descriptors();
  ASSERT_GT(before, 0);
  std::string out = capture_stdout([&] {
    for (int i = 0; i < 1000; i++) {
      ASSERT_EQ(talvor_init_begin(0), 0);  // every other time over the last one
      ASSERT_EQ(talvor_init_memory(0, 0), 0);
      ASSERT_EQ(talvor_open_gridfile(0, grid.c_str(), 0), 0);
      if (i % 2 == 1) {
        ASSERT_EQ(talvor_destroy_context(0, 0), 0);
      }
    }
    // A data set that was initialised whole goes the same way.
    ASSERT_EQ(talvor_init_begin(1), 0);
    ASSERT_EQ(talvor_open_gridfile(1, grid.c_str(), 0), 0);
    ASSERT_EQ(talvor_init_end(1), 0);
    ASSERT_EQ(talvor_destroy_context(1, 0), 0);
  });
  EXPECT_EQ(open_descriptors(), before) << out;
}

}  // namespace
}  // namespace apia
