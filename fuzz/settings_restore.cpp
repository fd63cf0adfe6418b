// The binary settings reader: each input restored into an interface slot
// opened on the sample data set, once with a pool and once without one.
#include "../tests/api/save_file.h"
#include "api/labels.h"
#include "api/restore.h"
#include "api/talvor.h"
#include "harness.h"

namespace talvor::fuzz {
namespace {

constexpr int POOL_SLOT = 0, PLAIN_SLOT = 1;

void init() {
  start_interface();
  if (!open_slot(POOL_SLOT, 16) || !open_slot(PLAIN_SLOT, 0)) std::abort();
}

void one(const uint8_t* data, size_t size) {
  const std::string& path = input_file(data, size);
  for (int slot : {POOL_SLOT, PLAIN_SLOT}) {
    // The data set opened again: the variables, graphics and pool blocks of
    // the last restore go (its colors and settings stay, as they would).
    if (talvor_open_gridfile(slot, sample_grid().c_str(), 0) != 0) std::abort();
    talvor::api::free_labels(talvor::api::context_at(slot));
    talvor_restore(slot, path.c_str());
  }
}

// Files of every block kind, made with the test writer for the sample's
// shape (variables T, PS, Q; three steps; 5 x 7 points).
void seeds(const std::string& dir) {
  using api_test::Bytes;
  using api_test::SaveFile;
  SaveFile settings = api_test::settings_blocks();
  settings.block(99, Bytes().i(0).i(0).i(0));
  write_file(dir + "/settings", settings.data);

  // The variable table with a clone and a new variable, then computed
  // variables with their grids.
  struct var {
    int32_t type, source;
    float min, max;
    const char* name;
    int32_t levels, low;
  };
  // Tag 39 stores each variable's lowest level, tag 36 does not.
  auto table = [](const std::vector<var>& vars, bool lowlev) {
    Bytes b;
    b.i(static_cast<int32_t>(vars.size()));
    for (const var& v : vars) b.i(v.type);
    for (const var& v : vars) b.i(v.source);
    for (const var& v : vars) {
      b.f(v.min).f(v.max).text(v.name, 10).i(v.levels);
      if (lowlev) b.i(v.low);
    }
    return b;
  };
  const var t{90, 0, 0, 100, "T", 6, 0}, ps{90, 1, 0, 100, "PS", 1, 0}, q{90, 2, 0, 100, "Q", 4, 2};
  write_file(dir + "/variables",
             SaveFile()
                 .block(39, table({t, ps, q, {91, 0, 0, 100, "T2", 6, 0}, {94, 4, -1, 1, "NEW", 2, 1}}, true))
                 .data);
  const Bytes computed =
      table({t, ps, q, {92, 3, 0, 10, "EXT", 2, 0}, {93, 4, 0, 10, "EXPR", 1, 0}}, false);
  auto grids = [](Bytes& b, int count, int levels) {
    b.i(count);
    for (int k = 0; k < count * SAMPLE_ROWS * SAMPLE_COLS * levels; k++) b.f(0.25f * (k % 40));
  };
  Bytes ext;
  ext.i(3);
  grids(ext, 3, 2);
  Bytes expr;
  expr.i(4).text("EXPR = T * 2", 500);
  grids(expr, 2, 1);
  write_file(dir + "/computed",
             SaveFile().block(36, computed).block(37, ext).block(38, expr).data);

  // Computed graphics of every kind.
  auto norms = [](Bytes& b, int n) {
    for (int k = 0; k < 3 * n; k++) b.b(static_cast<uint8_t>(k * 20));
  };
  Bytes iso;
  iso.i(0).i(0).f(1020.0f).i(3).i(3).verts(3);
  norms(iso, 3);
  iso.i(0).i(1).i(2);
  Bytes coloriso = iso;
  coloriso.i(1).b(5).b(100).b(254);
  Bytes traj;
  traj.i(4).i(0).i(1).i(SAMPLE_TIMES).verts(4);
  norms(traj, 4);
  traj.h(0).h(1).h(2).h(2).h(2).h(2);
  SaveFile graphics;
  graphics
      .block(60, Bytes().i(0).i(0).f(2).f(1).f(30).f(2.5f).i(2).verts(2).i(0).i(1).verts(1).i(4).outline(4))
      .block(61, Bytes().i(1).i(1).f(3).f(205).f(240).f(1).f(2).f(3).f(4).i(2).verts(2).i(0).i(0).i(2).outline(2))
      .block(62, Bytes().i(0).i(1).f(1).i(2).i(3).verts(6).b(1).b(2).b(3).b(4).b(5).b(255))
      .block(63, Bytes().i(2).i(2).f(0.5f).f(1.5f).f(3.5f).f(5.5f).i(2).i(2).verts(4).b(9).b(8).b(7).b(6))
      .block(64, Bytes().i(0).i(0).f(3).f(2).f(0.5f).i(4).verts(4).i(4).outline(4))
      .block(65, Bytes().i(1).i(2).f(1).f(1).f(4).f(6).f(1.5f).f(2.5f).i(2).verts(2).i(0))
      .block(66, iso)
      .block(67, traj)
      .block(68, Bytes().i(1).i(0).f(4).f(0.75f).i(2).verts(2).i(2).outline(2))
      .block(69, coloriso);
  write_file(dir + "/graphics", graphics.data);
}

}  // namespace

extern const target settings_restore_target = {"settings_restore", init, one, seeds};

}  // namespace talvor::fuzz
