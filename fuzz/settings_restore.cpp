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
  using apia::Bytes;
  using apia::SaveFile;
  Bytes table;
  for (uint32_t k = 0; k < 256; k++) table.u(0x80000000u | (k << 8));
  Bytes matrix;
  for (int k = 0; k < 16; k++) matrix.f(k % 5 == 0 ? 1.0f : 0.0f);
  const std::string text = "Front at 12Z";
  SaveFile settings;
  settings.block(11, Bytes().i(1).u(0x11111111u))
      .block(12, Bytes().i(1).u(0x22222222u))
      .block(13, Bytes().i(2).u(0x33333333u))
      .block(14, Bytes().i(0).u(0x44444444u).i(3).u(1).u(2).u(3))
      .block(15, Bytes().i(0).u(0x55555555u).i(2).u(7).u(8))
      .block(16, Bytes().i(7).u(0x66666666u))
      .block(18, Bytes().i(1).u(0x77777777u))
      .block(19, Bytes().i(0).u(0x88888888u))
      .block(20, Bytes().i(2).i(2).u(9).u(8))
      .block(21, Bytes().i(1).u(0x99999999u))
      .block(22, Bytes().i(2).add(table))
      .block(30, matrix)
      .block(31, Bytes().i(static_cast<int32_t>(text.size())).text(text, text.size() + 1).i(40).i(50))
      .block(32, table)
      .block(33, Bytes().i(1))
      .block(40, Bytes().i(0).f(1020.5f))
      .block(41, Bytes().i(0).f(2).f(1).f(30).f(2.5f))
      .block(42, Bytes().i(2).f(3).f(205).f(240).f(1).f(2).f(3).f(4))
      .block(43, Bytes().i(1).f(0))
      .block(44, Bytes().i(0).f(0.5f).f(1.5f).f(3.5f).f(5.5f))
      .block(45, Bytes().i(1).f(3).f(2).f(0.5f))
      .block(46, Bytes().i(0).f(1).f(1).f(4).f(6).f(1.5f).f(2.5f))
      .block(47, Bytes().i(1).f(4).f(0.75f))
      .block(99, Bytes().i(0).i(0).i(0));
  write_file(dir + "/settings", settings.data);

  // The variable table with a clone and a new variable, then computed
  // variables with their grids.
  auto entry = [](Bytes& b, float mn, float mx, const char* name, int levels, int low) {
    b.f(mn).f(mx).text(name, 10).i(levels).i(low);
  };
  Bytes vars;
  vars.i(5).i(90).i(90).i(90).i(91).i(94).i(0).i(1).i(2).i(0).i(4);
  entry(vars, 0, 100, "T", 6, 0);
  entry(vars, 0, 100, "PS", 1, 0);
  entry(vars, 0, 100, "Q", 4, 2);
  entry(vars, 0, 100, "T2", 6, 0);
  entry(vars, -1, 1, "NEW", 2, 1);
  write_file(dir + "/variables", SaveFile().block(39, vars).data);

  Bytes computed;
  computed.i(5).i(90).i(90).i(90).i(92).i(93).i(0).i(1).i(2).i(3).i(4);
  entry(computed, 0, 100, "T", 6, 0);
  entry(computed, 0, 100, "PS", 1, 0);
  entry(computed, 0, 100, "Q", 4, 2);
  entry(computed, 0, 10, "EXT", 2, 0);
  entry(computed, 0, 10, "EXPR", 1, 0);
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
