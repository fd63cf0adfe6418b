// Writes the seed corpus of every harness (or of those named) into
// DIR/<target>/: fuzz_seeds DIR [target...]. Programs it runs (make_maps)
// are found through TALVOR_BIN_DIR.
#include <cstdio>
#include <filesystem>

#include "harness.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "Usage: fuzz_seeds DIR [target...]\n");
    return 1;
  }
  std::vector<const talvor::fuzz::target*> chosen;
  for (int i = 2; i < argc; i++) {
    const auto* t = talvor::fuzz::find_target(argv[i]);
    if (!t) {
      std::fprintf(stderr, "fuzz_seeds: no target %s\n", argv[i]);
      return 1;
    }
    chosen.push_back(t);
  }
  if (chosen.empty()) chosen = talvor::fuzz::targets();
  for (const auto* t : chosen) {
    const std::string dir = std::string(argv[1]) + "/" + t->name;
    std::filesystem::create_directories(dir);
    t->seeds(dir);
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) n += e.is_regular_file();
    if (n == 0) {
      std::fprintf(stderr, "fuzz_seeds: no seed written for %s\n", t->name);
      return 1;
    }
  }
  return 0;
}
