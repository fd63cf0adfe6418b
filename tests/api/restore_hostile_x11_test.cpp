// The binary settings reader against damaged files, each one drawn after it
// was read: a file holding every block kind, then that file cut short, with
// words replaced by hostile values, and with bits flipped. Each variant is
// read into a context whose every graphic is switched on, and a frame is
// drawn at every time step that holds something; the restore must answer
// success or failure, the pool stay whole and the frames draw. Under the
// sanitizers any read or write out of bounds fails the test.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "api/graphics_api.h"
#include "api/labels.h"
#include "api/redraw.h"
#include "api/restore.h"
#include "api/vars.h"
#include "engine/discard.h"
#include "engine/pool.h"
#include "graphics_fixture.h"
#include "save_file.h"

using api_test::Bytes;
using api_test::SaveFile;
using apib::ApiB;
using apib::capture_stdout;
using apib::NT;

namespace {

class RestoreHostile : public ApiB {};

// Standard output goes nowhere while it lives (the reader reports every
// damaged block).
class Silence {
 public:
  Silence() {
    std::fflush(stdout);
    saved_ = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~Silence() {
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
  }
  Silence(const Silence&) = delete;
  Silence& operator=(const Silence&) = delete;

 private:
  int saved_;
};

// n compressed normals (int8 triples) pointing up.
Bytes normals(int n) {
  Bytes b;
  for (int k = 0; k < 3 * n; k++) b.b(static_cast<uint8_t>(k % 3 == 2 ? 120 : 0));
  return b;
}

// A file with every block kind the reader knows, graphics at step 1.
SaveFile every_block() {
  Bytes table;
  for (uint32_t k = 0; k < 256; k++) table.u(0xff000000u | (k << 16) | k);
  Bytes matrix;
  for (int k = 0; k < 16; k++) matrix.f(k % 5 == 0 ? 0.5f : 0.0f);
  const std::string text = "Cold front";
  SaveFile f;
  f.block(11, Bytes().i(0).u(0xff0000ffu))
      .block(12, Bytes().i(0).u(0xff00ff00u))
      .block(13, Bytes().i(2).u(0xffff0000u))
      .block(14, Bytes().i(0).u(0xff00ffffu).i(3).u(1).u(2).u(3))
      .block(15, Bytes().i(2).u(0xffffff00u).i(2).u(4).u(5))
      .block(16, Bytes().i(3).u(0xffff00ffu))
      .block(18, Bytes().i(1).u(0xff808080u))
      .block(19, Bytes().i(0).u(0xff404040u))
      .block(20, Bytes().i(0).i(2).u(9).u(8))
      .block(21, Bytes().i(1).u(0xff202020u))
      .block(30, matrix)
      .block(31, Bytes().i(static_cast<int32_t>(text.size())).text(text, text.size() + 1).i(10).i(20))
      .block(33, Bytes().i(1))
      .block(40, Bytes().i(0).f(5.5f))
      .block(41, Bytes().i(0).f(2).f(1).f(9).f(2))
      .block(42, Bytes().i(2).f(3).f(305).f(340).f(1).f(2).f(3).f(4))
      .block(43, Bytes().i(2).f(5))
      .block(44, Bytes().i(0).f(0.5f).f(1.5f).f(3.5f).f(5.5f))
      .block(45, Bytes().i(1).f(3).f(2).f(0.5f))
      .block(46, Bytes().i(0).f(1).f(1).f(4).f(6).f(1.5f).f(2.5f))
      .block(47, Bytes().i(1).f(4).f(0.75f))
      .block(60, Bytes().i(0).i(1).f(2).f(1).f(9).f(2).i(4).verts(4).i(2).verts(2).i(2).verts(2).i(5).outline(5))
      .block(61, Bytes().i(2).i(1).f(1).f(305).f(330).f(0).f(0).f(4).f(6).i(2).verts(2).i(0).i(0).i(4).outline(4))
      .block(62, Bytes().i(1).i(1).f(0).i(2).i(3).verts(6).b(1).b(2).b(3).b(4).b(5).b(255))
      .block(63, Bytes().i(0).i(1).f(0).f(0).f(4).f(6).i(2).i(2).verts(4).b(7).b(8).b(9).b(10))
      .block(64, Bytes().i(1).i(1).f(3).f(2).f(0.5f).i(8).verts(8).i(4).outline(4))
      .block(65, Bytes().i(0).i(1).f(0).f(0).f(4).f(6).f(1).f(2).i(4).verts(4).i(2).outline(2))
      .block(68, Bytes().i(0).i(1).f(1).f(1.5f).i(2).verts(2).i(1).outline(1))
      .block(66, Bytes().i(0).i(1).f(25).i(3).i(4).verts(3).add(normals(3)).i(0).i(1).i(2).i(1))
      .block(69, Bytes().i(2).i(1).f(310).i(3).i(3).verts(3).add(normals(3)).i(0).i(1).i(2).i(0).b(10).b(20).b(30))
      .block(67, Bytes().i(3).i(0).i(1).i(NT).verts(3).add(normals(3)).h(0).h(0).h(0).h(0).h(0).h(3).h(0).h(0))
      // The two whole color tables come last: their 2 KB of colors are only
      // copied, so the damage below spares them.
      .block(22, Bytes().i(2).add(table))
      .block(32, table);
  return f;
}

// Bytes at the end of every_block() that hold nothing but colors.
constexpr size_t TABLE_TAIL = 256 * 4 + 8 + 256 * 4;

// The variable table (three file variables, then an expression variable of
// two levels from level 3) and the expression's grids, for a context whose
// variables are all the file's.
SaveFile variable_blocks() {
  Bytes t;
  t.i(4);
  for (int v : {TALVOR_REGULAR, TALVOR_REGULAR, TALVOR_REGULAR, TALVOR_EXPRESSION}) t.i(v);
  for (int v : {0, 1, 2, 3}) t.i(v);
  const char* names[4] = {"T", "PS", "Q", "E"};
  for (int v = 0; v < 4; v++)
    t.f(0.0f).f(50.0f).text(names[v], 10).i(v == 3 ? 2 : apib::NL[v]).i(v == 3 ? 3 : apib::LOWLEV[v]);
  Bytes g;
  g.i(3).text("E = Q + 1", 500).i(NT);
  for (int s = 0; s < NT; s++)
    for (int k = 0; k < apib::NR * apib::NC * 2; k++) g.f(static_cast<float>(s + k % 7));
  SaveFile f;
  f.block(39, t).block(38, g).block(43, Bytes().i(3).f(4)).block(62, Bytes().i(3).i(1).f(4).i(1).i(2).verts(2).b(3).b(4));
  return f;
}

// The variants of one file, damaged within its first `span` bytes: cuts at
// every `stride`-th length (and every 97th beyond), at every word position
// three of the hostile values below in turn (so that each value comes at
// every position of some word phase), and single flipped bits, every
// (8 * stride + 1)-th.
std::vector<std::string> variants(const std::string& base, size_t stride, size_t span) {
  std::vector<std::string> out;
  for (size_t n = 0; n < base.size(); n += n < span ? stride : 97) out.push_back(base.substr(0, n));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float huge = 3.0e38f;
  uint32_t bad_floats[3];
  std::memcpy(&bad_floats[0], &nan, 4);
  std::memcpy(&bad_floats[1], &inf, 4);
  std::memcpy(&bad_floats[2], &huge, 4);
  const uint32_t words[] = {0u,          1u,          0xffffffffu,   0x7fffffffu,   0x80000000u,
                            0x00010000u, 0x0000ffffu, 400u,          bad_floats[0], bad_floats[1],
                            bad_floats[2]};
  constexpr size_t NWORDS = sizeof words / sizeof words[0];
  for (size_t at = 0; at + 4 <= base.size() && at < span; at += 4)
    for (size_t k = 0; k < 3; k++) {
      const uint32_t w = words[(at / 4 + 4 * k) % NWORDS];
      std::string v = base;
      for (int b = 0; b < 4; b++) v[at + b] = static_cast<char>((w >> (8 * b)) & 0xffu);
      if (v != base) out.push_back(v);
    }
  for (size_t bit = 0; bit < std::min(base.size(), span) * 8; bit += 8 * stride + 1) {
    std::string v = base;
    v[bit / 8] = static_cast<char>(v[bit / 8] ^ (1 << (bit % 8)));
    out.push_back(v);
  }
  return out;
}

// Whether step t holds anything restored to draw.
bool something_at(const talvor_context* c, int t) {
  for (int k = 0; k < c->NumTraj; k++)
    if (c->TrajTable[k] && c->TrajTable[k]->len && c->TrajTable[k]->len[t] > 0) return true;
  for (int v = 0; v < c->NumVars; v++)
    if (c->Surf[v][t].valid || c->HSliceTable[v][t].valid || c->VSliceTable[v][t].valid ||
        c->CHSliceTable[v][t].valid || c->CVSliceTable[v][t].valid)
      return true;
  for (int s = 0; s < 2; s++)
    if (c->HWindTable[s][t].valid || c->VWindTable[s][t].valid || c->HStreamTable[s][t].valid)
      return true;
  return false;
}

// Everything a restored file can put on the screen is switched on. (The
// volume is computed from the grids at drawing, whatever the file held.)
void show_everything(int slot) {
  talvor_context* c = talvor::api::context_at(slot);
  for (int v = 0; v < c->NumVars; v++)
    for (int type : {TALVOR_ISOSURF, TALVOR_HSLICE, TALVOR_VSLICE, TALVOR_CHSLICE, TALVOR_CVSLICE})
      talvor_enable_graphics(slot, type, v, TALVOR_ON);
  for (int type : {TALVOR_HWIND, TALVOR_VWIND, TALVOR_HSTREAM, TALVOR_VSTREAM})
    for (int s = 0; s < 2; s++) talvor_enable_graphics(slot, type, s, TALVOR_ON);
  for (int s = 0; s < 8; s++) talvor_enable_graphics(slot, TALVOR_TRAJ, s, TALVOR_ON);
  for (int mode : {TALVOR_LEGENDS, TALVOR_CONTOUR_NUMBERS, TALVOR_INFO, TALVOR_PROBE, TALVOR_CURSOR})
    talvor_graphics_mode(slot, mode, TALVOR_ON);
}

// Reads one variant into slot 0 and draws every step; the restore's answer.
int restore_and_draw(const std::string& path, const std::string& data, size_t index) {
  talvor::test::write_file(path, data);
  int rc = -99;
  {
    Silence quiet;
    rc = talvor_restore(0, path.c_str());
  }
  EXPECT_TRUE(rc == TALVOR_OK || rc == TALVOR_FAIL) << "variant " << index << ": " << rc;
  talvor_context* c = talvor::api::context_at(0);
  std::string why;
  EXPECT_TRUE(talvor::engine::check_pool(c, &why)) << "variant " << index << ": " << why;
  show_everything(0);
  for (int t = 0; t < NT; t++) {
    if (t > 0 && !something_at(c, t)) continue;
    talvor_set_timestep(0, t);
    talvor_draw_frame(0, 0);
  }
  talvor_swap_frame(0);
  return rc;
}

// What one variant left behind goes before the next: graphics, trajectories
// and labels.
void forget(talvor_context* c) {
  talvor::engine::free_all_graphics(c);
  for (int s = 0; s < 8; s++) talvor_delete_traj_set(0, s);
  talvor::api::free_labels(c);
}

TEST_F(RestoreHostile, EveryBlockKindDamagedEveryWayThenDrawn) {
  talvor_context* c = open_context(0, 64, 48);
  ASSERT_NE(c, nullptr);
  const std::string path = dir_->file("hostile.save");
  const std::string base = every_block().data;
  // The whole file is read and drawn as it is.
  ASSERT_EQ(restore_and_draw(path, base, 0), TALVOR_OK);
  EXPECT_EQ(c->Surf[2][1].valid, 1);
  EXPECT_EQ(c->NumTraj, 1);
  forget(c);

  const std::vector<std::string> all = variants(base, 4, base.size() - TABLE_TAIL + 8);
  int failed = 0;
  for (size_t i = 0; i < all.size(); i++) {
    failed += restore_and_draw(path, all[i], i) == TALVOR_FAIL;
    forget(c);
    if (HasFailure()) break;
  }
  EXPECT_GT(failed, 0);
  EXPECT_LT(failed, static_cast<int>(all.size()));
}

// The variable table and the grids of a computed variable are only read
// into a context that holds the file's variables alone: each variant gets a
// data set opened afresh.
TEST_F(RestoreHostile, VariableTablesDamagedEveryWayThenDrawn) {
  talvor_context* c = open_context(0, 64, 48);
  ASSERT_NE(c, nullptr);
  const std::string path = dir_->file("table.save");
  const std::string grid = dir_->file("grid.tlg");
  const std::string base = variable_blocks().data;
  ASSERT_EQ(restore_and_draw(path, base, 0), TALVOR_OK);
  EXPECT_EQ(c->NumVars, 4);
  EXPECT_EQ(c->CHSliceTable[3][1].valid, 1);
  // The grids' values are only copied: the counts and texts before them
  // are what is worth damaging word by word.
  const std::vector<std::string> all =
      variants(base, 13, 8 + 4 + 4 * 4 + 4 * 4 + 4 * 26 + 8 + 4 + 500 + 4);
  for (size_t i = 0; i < all.size(); i++) {
    {
      Silence quiet;
      ASSERT_EQ(talvor_open_gridfile(0, grid.c_str(), 0), TALVOR_OK);
    }
    c = talvor::api::context_at(0);
    ASSERT_EQ(c->NumVars, 3);
    restore_and_draw(path, all[i], i);
    if (HasFailure()) break;
  }
}

}  // namespace
