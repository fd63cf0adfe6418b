// The color editor's color files: read whole and loaded into tables of
// other sizes and value ranges (exactly as large as the editor's, on the
// heap), with the visualizer's packing (red in the low byte).
#include <cstdio>
#include <memory>

#include "harness.h"
#include "lui5/helpers.h"
#include "lui5/lui.h"

namespace talvor::fuzz {
namespace {

constexpr int RGBA_SHIFTS[4] = {0, 8, 16, 24};

void one(const uint8_t* data, size_t size) {
  using namespace talvor::lui;
  FILE* f = std::fopen(input_file(data, size).c_str(), "r");
  if (!f) return;
  color_file file;
  const bool ok = colorbar_read_file(f, RGBA_SHIFTS, LUI_COLORBAR_MAX, &file);
  std::fclose(f);
  if (!ok) return;
  for (int n : {1, 256, LUI_COLORBAR_MAX}) {
    auto table = std::make_unique<uint32_t[]>(static_cast<size_t>(n));
    colorbar_fill(file, table.get(), n, 0.0f, 100.0f);
    colorbar_fill(file, table.get(), n, -5.0f, -5.0f);
  }
}

void init() {}

// Tables written by the editor's own writer.
void seeds(const std::string& dir) {
  struct shape {
    const char* name;
    int n;
    float min, max;
  };
  for (const shape& s : {shape{"ramp256", 256, 0.0f, 100.0f}, shape{"small", 4, -2.5f, 7.0f},
                         shape{"flat", 8, 3.0f, 3.0f}}) {
    std::vector<uint32_t> table(static_cast<size_t>(s.n));
    for (int i = 0; i < s.n; i++)
      table[size_t(i)] = static_cast<uint32_t>(i) * 0x01020304u | 0x80000000u;
    FILE* f = std::fopen((dir + "/" + s.name).c_str(), "w");
    if (!f) continue;
    talvor::lui::colorbar_write_file(f, table.data(), s.n, s.min, s.max, 1.5f, -0.25f,
                                     RGBA_SHIFTS);
    std::fclose(f);
  }
}

}  // namespace

extern const target color_file_target = {"color_file", init, one, seeds};

}  // namespace talvor::fuzz
