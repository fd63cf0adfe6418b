// The binary settings reader on files written by a small fixture writer:
// every block kind read into a context, the blocks that are passed over, the
// aborts, and truncated and hostile files (a message and a failure, never a
// read outside the file or the context).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "api/labels.h"
#include "api/restore.h"
#include "api/vars.h"
#include "engine/context.h"
#include "engine/discard.h"
#include "engine/grid_cache.h"
#include "engine/pool.h"
#include "interface_fixture.h"
#include "named_pipe.h"
#include "save_file.h"

namespace apia {
namespace {

using api_test::Bytes;
using api_test::SaveFile;
using api_test::kLabelText;
using api_test::settings_blocks;

// Builds save files block by block in memory, restores them into a live context and then reads
// that context's fields directly. A test opens slot 0 first, since run only writes the file, calls
// talvor_restore on slot 0 and hands back the result code with the captured output. The context
// outlives a single run, so a later restore in the same test starts from what the earlier ones
// left, and some expectations depend on that order. Results tell three outcomes apart: blocks
// read, blocks passed over with TALVOR_OK, and an abort with TALVOR_FAIL.
class SettingsRestore : public Interface {
 protected:
  // Writes the file and restores it into slot 0: the result and what was printed.
  int run(const SaveFile& file, std::string* printed = nullptr) {
    const std::string path = dir_->file("settings.save");
    talvor::test::write_file(path, file.data);
    // A start value other than the results the tests expect, so a restore that never assigned rc
    // cannot pass for a success.
    int rc = -99;
    std::string out = capture_stdout([&] { rc = talvor_restore(0, path.c_str()); });
    if (printed) *printed = out;
    return rc;
  }
};

TEST_F(SettingsRestore, ColorsTablesMatrixLabelsAndSettings) {
  talvor_context* c = open_context(0);
  ASSERT_NE(c, nullptr);
  const SaveFile f = settings_blocks();
  const std::string text = kLabelText;
  std::string printed;
  ASSERT_EQ(run(f, &printed), TALVOR_OK);
  // The whole output is compared, so a "skipping block" line for one of the other blocks would
  // fail here even if the checks below did not look at its field.
  EXPECT_EQ(printed, "Obsolete tag: 33\n");

  EXPECT_EQ(c->Color[1][TALVOR_ISOSURF], 0x11111111u);
  EXPECT_EQ(c->Color[1][TALVOR_HSLICE], 0x22222222u);
  EXPECT_EQ(c->Color[2][TALVOR_VSLICE], 0x33333333u);
  EXPECT_EQ(c->Color[0][TALVOR_CHSLICE], 0x44444444u);
  EXPECT_EQ(c->CHSliceColors[0][2], 3u);
  EXPECT_EQ(c->Color[0][TALVOR_CVSLICE], 0x55555555u);
  EXPECT_EQ(c->CVSliceColors[0][255], 0xff0000ffu);
  EXPECT_EQ(c->TrajColor[7], 0x66666666u);
  EXPECT_EQ(c->HWindColor[1], 0x77777777u);
  EXPECT_EQ(c->VWindColor[0], 0x88888888u);
  EXPECT_EQ(c->VolumeColors[2][1], 8u);
  EXPECT_EQ(c->HStreamColor[1], 0x99999999u);
  EXPECT_EQ(c->IsoColors[2][255], 0x8000ff00u);
  EXPECT_EQ(c->TopoColors[0][1], 0x80000100u);
  // Multiples of 0.5 are exact in a float, so plain equality holds for the sixteen elements; the
  // same goes for the halves and quarters compared below.
  for (int k = 0; k < 16; k++) EXPECT_EQ(c->CTM[k], static_cast<float>(k) * 0.5f) << k;
  int x = 0, y = 0;
  char got[100];
  ASSERT_EQ(talvor_get_label(0, 1, &x, &y, got, sizeof got), TALVOR_OK);
  EXPECT_EQ(std::string(got), text);
  EXPECT_EQ(x, 40);
  EXPECT_EQ(y, 50);
  EXPECT_EQ(c->IsoLevel[0], 20.5f);
  EXPECT_EQ(c->HSliceInterval[0], 2.0f);
  EXPECT_EQ(c->HSliceHighLimit[0], 30.0f);
  EXPECT_EQ(c->HSliceLevel[0], 2.5f);
  EXPECT_EQ(c->VSliceLowLimit[2], 205.0f);
  EXPECT_EQ(c->VSliceC2[2], 4.0f);
  EXPECT_EQ(c->CVSliceR2[0], 3.5f);
  EXPECT_EQ(c->HWindLevel[1], 3.0f);
  EXPECT_EQ(c->HWindDensity[1], 2.0f);
  EXPECT_EQ(c->HWindScale[1], 0.5f);
  EXPECT_EQ(c->VWindC2[0], 6.0f);
  EXPECT_EQ(c->VWindDensity[0], 1.5f);
  EXPECT_EQ(c->VWindScale[0], 2.5f);
  EXPECT_EQ(c->HStreamLevel[1], 4.0f);
  EXPECT_EQ(c->HStreamDensity[1], 0.75f);
  // Positions are recomputed: a level of 2.5 lies between the box's z of
  // levels 2 and 3.
  float z2, z3, h;
  // The bounds come from the engine's own level-to-height function, so the test does not depend on
  // the box's size. Strict comparisons on both sides also catch a level rounded to 2 or 3.
  talvor::engine::new_hslice_pos(c, 2.0f, &z2, &h);
  talvor::engine::new_hslice_pos(c, 3.0f, &z3, &h);
  EXPECT_GT(c->HSliceZ[0], z2);
  EXPECT_LT(c->HSliceZ[0], z3);
}

TEST_F(SettingsRestore, VariableTableAndComputedGrids) {
  talvor_context* c = open_context(0);
  ASSERT_NE(c, nullptr);
  // The three file variables, then an external-function variable "spd" of
  // two levels from level 1, with grids for every step (and one step more,
  // which is passed over).
  Bytes t;
  // The table holds the variable count, one type per variable, one more number per variable, and
  // then a record per variable: two floats, a ten-byte name, the level count and the lowest level.
  t.i(4);
  for (int v : {TALVOR_REGULAR, TALVOR_REGULAR, TALVOR_REGULAR, TALVOR_EXT_FUNC}) t.i(v);
  for (int v : {0, 1, 2, 3}) t.i(v);
  const char* names[4] = {"T", "PS", "Q", "spd"};
  for (int v = 0; v < 4; v++) t.f(static_cast<float>(v)).f(100.0f + v).text(names[v], 10).i(v == 3 ? 2 : NL[v]).i(v == 3 ? 1 : LOWLEV[v]);
  // Two levels, to match the count of 2 given to "spd" in the table; the grids in the next block
  // are cut up by this size.
  const int values = NR * NC * 2;
  Bytes g;
  g.i(3).i(NT + 1);
  // The loop runs to NT inclusive, which makes the NT + 1 grids announced above. A value is the
  // step times 1000 plus its position, so a grid stored under the wrong step or shifted by a value
  // shows up.
  for (int s = 0; s <= NT; s++)
    for (int k = 0; k < values; k++) g.f(static_cast<float>(s * 1000 + k));
  SaveFile f;
  f.block(39, t).block(37, g);
  ASSERT_EQ(run(f), TALVOR_OK);
  ASSERT_EQ(c->NumVars, 4);
  EXPECT_EQ(c->VarType[3], TALVOR_EXT_FUNC);
  EXPECT_STREQ(c->VarName[3], "spd");
  EXPECT_EQ(c->Nl[3], 2);
  EXPECT_EQ(c->LowLev[3], 1);
  EXPECT_EQ(c->Nl[0], NL[0]);  // the file's own variables keep their levels
  std::vector<float> grid(values);
  // Checking both ends of a grid pins its length. Step 1 must start at 1000: a reader that took
  // one value too few per grid would start it with the last value of step 0, and one that took one
  // too many would start it at 1001.
  for (int s = 0; s < NT; s++) {
    ASSERT_EQ(talvor_get_grid(0, s, 3, grid.data()), TALVOR_OK) << s;
    EXPECT_NEAR(grid[0], s * 1000.0f, 0.01f);
    EXPECT_NEAR(grid[values - 1], s * 1000.0f + values - 1, 0.05f);
  }

  // Now that a derived variable exists, the limit is the three file
  // variables: a color for variable 3 and another table are passed over,
  // and the block after them is read correctly.
  SaveFile again;
  // The last block is there to show that passing over moves exactly to the next header; a wrong
  // distance would lose the color 0xabcdef for variable 2.
  again.block(11, Bytes().i(3).u(0xdeadbeefu)).block(36, t).block(11, Bytes().i(2).u(0xabcdefu));
  const uint32_t before = c->Color[3][TALVOR_ISOSURF];
  ASSERT_EQ(run(again), TALVOR_OK);
  EXPECT_EQ(c->Color[3][TALVOR_ISOSURF], before);
  EXPECT_EQ(c->Color[2][TALVOR_ISOSURF], 0xabcdefu);
  EXPECT_EQ(c->NumVars, 4);

  // A grid count beyond the block's bytes for the computed variable.
  talvor_destroy_context(0, 0);
  // The first context already has its derived variable and would pass the table over, so the count
  // check needs a new context. The old pointer is dead after the destroy and is replaced here.
  c = open_context(0);
  SaveFile huge;
  // Variable, count and one float make the 12 bytes named in the message, while the count asks for
  // 2^30 grids.
  huge.block(39, t).block(37, Bytes().i(3).i(1 << 30).f(1));
  std::string printed;
  EXPECT_EQ(run(huge, &printed), TALVOR_FAIL);
  EXPECT_EQ(printed, "Bad .SAVE file: block (tag=37,len=12) is damaged, restore aborted\n");
}

// Counts stand directly before the data they measure, and a count of 0 is followed by no data, as
// with the third vertex list of block 60. Steps and variables differ between blocks so that
// swapped indices would land in the wrong table entry.
TEST_F(SettingsRestore, ComputedGraphics) {
  talvor_context* c = open_context(0);
  ASSERT_NE(c, nullptr);
  SaveFile f;
  f.block(60, Bytes().i(0).i(1).f(2).f(1).f(9).f(2).i(4).verts(4).i(2).verts(2).i(0).i(5).outline(5))
      .block(61, Bytes().i(2).i(0).f(1).f(205).f(230).f(0).f(0).f(4).f(6).i(2).verts(2).i(0).i(0).i(0))
      .block(62, Bytes().i(1).i(2).f(0).i(2).i(3).verts(6).b(1).b(2).b(3).b(4).b(5).b(255))
      .block(63, Bytes().i(0).i(0).f(0).f(0).f(4).f(6).i(1).i(2).verts(2).b(7).b(8))
      .block(64, Bytes().i(1).i(2).f(3).f(2).f(0.5f).i(8).verts(8).i(4).outline(4))
      .block(65, Bytes().i(0).i(1).f(0).f(0).f(4).f(6).f(1).f(2).i(4).verts(4).i(0))
      .block(68, Bytes().i(0).i(0).f(1).f(1.5f).i(2).verts(2).i(0))
      .block(66, Bytes().i(0).i(1).f(25).i(3).i(4).verts(3).add(Bytes().b(1).b(2).b(3).b(4).b(5).b(6).b(7).b(8).b(9)).i(0).i(1).i(2).i(1))
      .block(69, Bytes().i(2).i(0).f(210).i(2).i(2).verts(2).add(Bytes().b(0).b(0).b(1).b(0).b(0).b(1)).i(0).i(1).i(0).b(10).b(20))
      .block(67, Bytes().i(3).i(4).i(1).i(NT).verts(3).add(Bytes().b(0).b(0).b(1).b(0).b(1).b(0).b(1).b(0).b(0)).h(0).h(1).h(1).h(1).h(2).h(2));
  ASSERT_EQ(run(f), TALVOR_OK);
  // Block 60 names variable 0 and then step 1, which is the index order of the table.
  const hslice_graphic& hs = c->HSliceTable[0][1];
  EXPECT_EQ(hs.valid, 1);
  EXPECT_EQ(hs.num1, 4);
  EXPECT_EQ(hs.num2, 2);
  EXPECT_EQ(hs.num3, 0);
  EXPECT_EQ(hs.numboxverts, 5);
  // The vertex writer numbers coordinates from 0, so vertex 3, coordinate 2 is 3 x 3 + 2 = 11. The
  // outline goes up in quarters: point 4, coordinate 2 is number 14, or 3.5.
  EXPECT_EQ(hs.verts1[3][2], 11);
  EXPECT_EQ(hs.boxverts[4][2], 0.25f * 14);
  EXPECT_EQ(hs.interval, 2.0f);
  // Restoring a graphic also sets the variable's current slice settings from it, which is why the
  // interval appears in both places.
  EXPECT_EQ(c->HSliceInterval[0], 2.0f);
  EXPECT_EQ(c->VSliceTable[2][0].valid, 1);
  EXPECT_EQ(c->VSliceTable[2][0].c2, 6.0f);
  const chslice_graphic& ch = c->CHSliceTable[1][2];
  EXPECT_EQ(ch.valid, 1);
  EXPECT_EQ(ch.rows, 2);
  EXPECT_EQ(ch.columns, 3);
  // Two rows by three columns give six vertices and six color bytes; the last byte, 255, shows
  // that they are kept unsigned.
  EXPECT_EQ(ch.colors[5], 255);
  EXPECT_EQ(c->CVSliceTable[0][0].colors[1], 8);
  EXPECT_EQ(c->HWindTable[1][2].numverts, 8);
  EXPECT_EQ(c->HWindTable[1][2].density, 2.0f);
  EXPECT_EQ(c->HWindLevel[1], 3.0f);
  EXPECT_EQ(c->VWindTable[0][1].numverts, 4);
  EXPECT_EQ(c->VWindScale[0], 2.0f);
  EXPECT_EQ(c->HStreamTable[0][0].numverts, 2);
  EXPECT_EQ(c->HStreamDensity[0], 1.5f);
  const iso_graphic& iso = c->Surf[0][1];
  EXPECT_EQ(iso.valid, 1);
  EXPECT_EQ(iso.numverts, 3);
  EXPECT_EQ(iso.numindex, 4);
  EXPECT_EQ(iso.index[3], 1);
  EXPECT_EQ(iso.norms[2][2], 9);
  // Block 66 carries no color variable, so the surface gets -1. Block 69 adds one after its index
  // list, followed by one color byte per vertex.
  EXPECT_EQ(iso.colorvar, -1);
  EXPECT_EQ(c->IsoLevel[0], 25.0f);
  EXPECT_EQ(c->Surf[2][0].colorvar, 0);
  EXPECT_EQ(c->Surf[2][0].colors[1], 20);
  ASSERT_EQ(c->NumTraj, 1);
  const traj_graphic* tr = c->TrajTable[0];
  EXPECT_EQ(tr->length, 3);
  EXPECT_EQ(tr->group, 4);
  EXPECT_EQ(tr->kind, 1);
  // The step entries are all starts first, then all lengths: 0 1 1 and 1 2 2. Step 2 therefore
  // covers vertices 1 and 2 of the three.
  EXPECT_EQ(tr->start[2], 1);
  EXPECT_EQ(tr->len[2], 2);
  std::string why;
  // The restored arrays live in the context's memory pool; the check catches a write past one of
  // them that the field comparisons would not notice.
  EXPECT_TRUE(talvor::engine::check_pool(c, &why)) << why;
}

TEST_F(SettingsRestore, BlocksPassedOverAndAborts) {
  talvor_context* c = open_context(0);
  ASSERT_NE(c, nullptr);
  std::string printed;
  // Nothing at all.
  EXPECT_EQ(run(SaveFile()), TALVOR_OK);
  // An unknown block is reported and passed over.
  SaveFile unknown;
  // The color block after the unknown one proves that its 12 bytes were stepped over.
  unknown.block(99, Bytes().i(1).i(2).i(3)).block(11, Bytes().i(0).u(0x01020304u));
  EXPECT_EQ(run(unknown, &printed), TALVOR_OK);
  EXPECT_EQ(printed, "skipping block (tag=99,len=12)\n");
  EXPECT_EQ(c->Color[0][TALVOR_ISOSURF], 0x01020304u);
  // A trajectory color for set 9 and a wind color for set 2 touch nothing.
  uint32_t traj[8];
  std::memcpy(traj, c->TrajColor, sizeof traj);
  SaveFile sets;
  // The valid color in the last block shows that the two out-of-range sets did not stop the
  // restore.
  sets.block(16, Bytes().i(9).u(1)).block(18, Bytes().i(2).u(1)).block(12, Bytes().i(0).u(5));
  EXPECT_EQ(run(sets), TALVOR_OK);
  EXPECT_EQ(std::memcmp(traj, c->TrajColor, sizeof traj), 0);
  EXPECT_EQ(c->Color[0][TALVOR_HSLICE], 5u);
  // Tag 0 aborts; what came before stays.
  SaveFile zero;
  // The second color block must not be reached: the slice color stays 7 and does not become 8.
  zero.block(13, Bytes().i(0).u(7)).header(0, 4).raw("abcd").block(13, Bytes().i(0).u(8));
  EXPECT_EQ(run(zero, &printed), TALVOR_FAIL);
  EXPECT_EQ(printed, "Bad .SAVE file, restore aborted\n");
  EXPECT_EQ(c->Color[0][TALVOR_VSLICE], 7u);
  // So does a negative length.
  SaveFile negative;
  // An unknown tag would normally be passed over by its length, so -1 has to be refused before it
  // moves the reading position backward.
  negative.header(99, -1);
  EXPECT_EQ(run(negative, &printed), TALVOR_FAIL);
  EXPECT_EQ(printed, "Bad .SAVE file, restore aborted\n");
  // A file that cannot be opened; a named pipe, refused without waiting
  // for a writer; a bad context.
  EXPECT_EQ(talvor_restore(0, dir_->file("none.save").c_str()), TALVOR_BAD_VALUE);
  talvor::test::NamedPipe pipe(dir_->file("pipe.save"));
  ASSERT_TRUE(pipe.made());
  int rc = 0;
  EXPECT_TRUE(pipe.returns_unaided(
      [&] { printed = capture_stdout([&] { rc = talvor_restore(0, pipe.path().c_str()); }); }));
  EXPECT_EQ(rc, TALVOR_FAIL);
  EXPECT_EQ(printed, "Bad .SAVE file, restore aborted\n");
  // The expectation sits inside the captured call, so one call serves for both the result and the
  // printed text.
  printed = capture_stdout([&] { EXPECT_EQ(talvor_restore(4, "x"), TALVOR_BAD_CONTEXT); });
  EXPECT_EQ(printed, "bad context in talvor_restore\n");
}

TEST_F(SettingsRestore, HostileCountsAreBoundedAndNamed) {
  talvor_context* c = open_context(0);
  ASSERT_NE(c, nullptr);
  struct Case {
    const char* what;
    SaveFile file;
  };
  std::vector<Case> cases;
  // The block header gets the payload's true length, so in these cases it is the numbers inside
  // the payload that lie.
  auto add = [&](const char* what, int32_t tag, const Bytes& b) {
    SaveFile f;
    f.block(tag, b);
    cases.push_back({what, f});
  };
  // A label is stored with a terminating zero after its length, and 0x7fffffff + 1 does not fit a
  // signed 32-bit number.
  add("label length beyond its block", 31, Bytes().i(0x7fffffff).text("abc", 4).i(1).i(2));
  add("label length negative", 31, Bytes().i(-5).i(1).i(2));
  // 2^30 entries of 4 bytes are 2^32 bytes, which is 0 in 32 bits, so the size must be compared in
  // a wider type.
  add("table entries beyond the block", 14, Bytes().i(0).u(1).i(1 << 30).u(1));
  add("negative entry count", 20, Bytes().i(0).i(-3));
  // 2^29 vertices of three 16-bit coordinates need 3 x 2^30 bytes, a negative number in signed 32
  // bits.
  add("vertex count beyond the block", 60,
      Bytes().i(0).i(0).f(1).f(0).f(1).f(0).i(1 << 29).verts(1));
  // 2^20 x 2^20 is 2^40, whose low 32 bits are all zero: a product cut to 32 bits would look like
  // an empty mesh.
  add("mesh size overflowing 32 bits", 62, Bytes().i(0).i(0).f(0).i(1 << 20).i(1 << 20).verts(1));
  add("isosurface index count negative", 66, Bytes().i(0).i(0).f(1).i(1).i(-1).verts(1).b(0).b(0).b(0));
  add("trajectory length beyond the block", 67, Bytes().i(1000).i(0).i(0).i(NT));
  // The block itself is whole and skippable; the three bytes added behind it are too few for
  // another header.
  add("block header cut short", 99, Bytes().i(1)), cases.back().file.raw("abc");
  add("matrix cut short", 30, Bytes().f(1).f(2));
  add("variable table cut short", 36, Bytes().i(3).i(90).i(90));
  for (auto& k : cases) {
    std::string printed;
    EXPECT_EQ(run(k.file, &printed), TALVOR_FAIL) << k.what;
    EXPECT_NE(printed.find("restore aborted\n"), std::string::npos) << k.what << ": " << printed;
  }

  // Out-of-range numbers that fit their blocks are passed over.
  cases.clear();
  add("hslice graphic at step NumTimes", 60, Bytes().i(0).i(NT).f(1).f(0).f(1).f(0).i(0).i(0).i(0).i(0));
  add("hslice graphic at step -1", 60, Bytes().i(0).i(-1).f(1).f(0).f(1).f(0).i(0).i(0).i(0).i(0));
  // The count is absurd, yet the result is TALVOR_OK: the variable is judged first and the block
  // passed over by its length. The same count for a computed variable is damage.
  add("grids for a variable not computed", 37, Bytes().i(1).i(1 << 30));
  add("expression grids for a variable not computed", 38, Bytes().i(0).text("x", 500).i(1 << 30));
  add("wind settings of set 5", 45, Bytes().i(5).f(1).f(1).f(1));
  add("stream settings of set -1", 47, Bytes().i(-1).f(1).f(1));
  add("isosurface of variable 29", 40, Bytes().i(29).f(1));
  add("variable table of 31 variables", 36, Bytes().i(31));
  for (auto& k : cases) {
    EXPECT_EQ(run(k.file), TALVOR_OK) << k.what;
  }
  EXPECT_EQ(c->HSliceTable[0][0].valid, 0);
  EXPECT_EQ(c->NumVars, NV);

  // Drawable lists only: a strip index outside the surface's vertices and
  // per-step trajectory entries past its end are passed over with a message.
  SaveFile strip;
  // Two vertices allow the indices 0 and 1; the single index here is 2.
  strip.block(66, Bytes().i(0).i(0).f(1).i(2).i(1).verts(2).add(Bytes().b(0).b(0).b(0).b(0).b(0).b(0)).i(2));
  SaveFile steps;
  // The last step starts at 0 with length 2, but the trajectory has one vertex.
  steps.block(67, Bytes().i(1).i(0).i(0).i(NT).verts(1).h(0).h(0).h(0).h(1).h(1).h(2));
  SaveFile too_long;
  // This length cannot be addressed by the 16-bit step entries, so the block is passed over
  // although its vertices are absent; the length of 1000 above aborts instead.
  too_long.block(67, Bytes().i(1 << 28).i(0).i(0).i(NT));
  SaveFile other_steps;
  // The block is complete, with two entries for each of its NT + 1 steps, but that step count is
  // not the context's.
  other_steps.block(67, Bytes().i(1).i(0).i(0).i(NT + 1).verts(1).h(0).h(0).h(0).h(0).h(0).h(0).h(0).h(0));
  for (const SaveFile* f : {&strip, &steps, &too_long, &other_steps}) {
    std::string printed;
    EXPECT_EQ(run(*f, &printed), TALVOR_OK);
    EXPECT_NE(printed.find("skipping block (tag="), std::string::npos) << printed;
  }
  EXPECT_EQ(c->Surf[0][0].valid, 0);
  EXPECT_EQ(c->NumTraj, 0);
  std::string why;
  EXPECT_TRUE(talvor::engine::check_pool(c, &why)) << why;
}

TEST_F(SettingsRestore, EveryTruncationFailsCleanly) {
  talvor_context* c = open_context(0);
  ASSERT_NE(c, nullptr);
  SaveFile f;
  f.block(31, Bytes().i(5).text("hello", 6).i(1).i(2))
      .block(14, Bytes().i(0).u(1).i(2).u(3).u(4))
      .block(60, Bytes().i(0).i(0).f(2).f(1).f(9).f(2).i(2).verts(2).i(0).i(0).i(1).outline(1))
      .block(66, Bytes().i(0).i(0).f(25).i(2).i(2).verts(2).add(Bytes().b(1).b(2).b(3).b(4).b(5).b(6)).i(0).i(1))
      .block(67, Bytes().i(1).i(0).i(0).i(NT).verts(1).h(0).h(0).h(0).h(1).h(1).h(0));
  int ok = 0;
  // The cuts share one context, so a failed restore must also leave it fit for the next one.
  for (size_t n = 0; n < f.data.size(); n++) {
    SaveFile cut;
    cut.data = f.data.substr(0, n);
    const int rc = run(cut);
    EXPECT_TRUE(rc == TALVOR_OK || rc == TALVOR_FAIL) << n;
    // Only a cut exactly between blocks reads as a shorter, whole file.
    if (rc == TALVOR_OK) ++ok;
    // Cuts that reach past the first block may leave a label behind; freeing them keeps labels
    // from piling up over the loop.
    talvor::api::free_labels(c);
  }
  EXPECT_EQ(ok, 5);  // 0 bytes and the four block ends before the last
  std::string why;
  EXPECT_TRUE(talvor::engine::check_pool(c, &why)) << why;
  // The uncut file still loads after all the failures, so the cuts were refused for their length
  // and not for their contents.
  EXPECT_EQ(run(f), TALVOR_OK);
}

}  // namespace
}  // namespace apia
