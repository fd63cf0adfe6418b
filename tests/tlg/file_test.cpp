// Grid file operations and the header reader: what a caller sees on the
// main paths, on misuse, and on the older items a header may hold.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <vector>

#include "fixtures.h"
#include "run.h"

using namespace talvor::test;

namespace {

// Gives each test its own folder and file name, and writes a small grid file whose values can be
// worked out again from step and variable. Tests then reopen, update or damage such files, or
// build headers byte by byte, and compare values, record fields, raw bytes and the exact text
// printed. An ASSERT that fails inside make_file returns from that helper alone, so the calling
// test still runs on.
class FileOps : public ::testing::Test {
 protected:
  TempDir dir;
  // Must stay declared after dir: members are initialised in declaration order, and this one calls
  // dir.file().
  std::string name = dir.file("f.tlg");

  // Two variables of 3 x 4 x 2, three steps, every grid written.
  void make_file(int mode = 1) {
    tlgstruct s;
    fill_record(&s, 2, 3, 3, 4, 2, mode);
    ASSERT_EQ(tlgCreateFile(name.c_str(), &s), 1);
    for (int t = 0; t < 3; t++)
      for (int v = 0; v < 2; v++) ASSERT_EQ(tlgWriteGrid(&s, t, v, grid(t, v).data()), 1);
    ASSERT_EQ(tlgCloseFile(&s), 1);
  }
  static std::vector<float> grid(int t, int v) {
    std::vector<float> g(24);
    // A level is 3 x 4 = 12 values, so each level meets every remainder 0 to 4 and spans exactly
    // 4.0. The compression tolerances below rest on that span. For t = 2, v = 1 the values run
    // from 21 to 25.
    for (int i = 0; i < 24; i++) g[static_cast<size_t>(i)] = static_cast<float>(10 * t + v + i % 5);
    // Index 7 lies in the first level. The hole does not narrow that level's range, because
    // remainder 2 also occurs at index 2.
    g[7] = MISSING;
    return g;
  }
};

TEST_F(FileOps, RoundTripInEveryMode) {
  // The modes differ in how closely values come back. With a level span of 4.0, mode 1 may be off
  // by 4/254 (about 0.016), mode 2 by 4/65534 (about 0.00006), and mode 4 must be exact.
  for (int mode : {1, 2, 4}) {
    make_file(mode);
    tlgstruct r;
    ASSERT_NE(tlgOpenFile(name.c_str(), &r), nullptr);
    EXPECT_EQ(r.Mode, 'r');
    EXPECT_EQ(r.CompressMode, mode);
    for (int t = 0; t < 3; t++) {
      for (int v = 0; v < 2; v++) {
        std::vector<float> out(24);
        ASSERT_EQ(tlgReadGrid(&r, t, v, out.data()), 1);
        std::vector<float> want = grid(t, v);
        for (size_t i = 0; i < 24; i++) {
          // The missing marker is tested first because it must survive exactly in every mode. A
          // wanted 0.0 occurs just in grid(0, 0), where i % 5 is 0. In mode 1 it returns as a tiny
          // positive number, about 1.6e-8, so it gets an exact check of its own.
          if (want[i] == MISSING)
            EXPECT_EQ(out[i], MISSING);
          else if (mode == 1 && want[i] == 0.0f)
            EXPECT_EQ(out[i], 1.0e-6f * 4.0f / 254.0f);  // the one-byte near-zero snap
          else
            EXPECT_NEAR(out[i], want[i], mode == 4 ? 0.0f : 4.0f / (mode == 1 ? 254.0f : 65534.0f))
                << "mode " << mode;
        }
      }
    }
    // The range covers all three steps of a variable, not one grid: variable 0 runs from 0 at step
    // 0 to 20 + 4 at step 2, and variable 1 lies one higher. The missing value must not count.
    EXPECT_EQ(r.MinVal[0], 0.0f);
    EXPECT_EQ(r.MaxVal[0], 24.0f);
    EXPECT_EQ(r.MinVal[1], 1.0f);
    EXPECT_EQ(r.MaxVal[1], 25.0f);
    ASSERT_EQ(tlgCloseFile(&r), 1);
    // Closing resets these two fields but leaves the rest of the record readable, which later
    // tests use when they take FirstGridPos from a closed record.
    EXPECT_EQ(r.Mode, 0);
    EXPECT_EQ(r.FileDesc, -1);
  }
}

TEST_F(FileOps, OpenOfMissingFileIsSilent) {
  StdoutCapture out;
  EXPECT_EQ(tlgOpenFile(dir.file("none.tlg").c_str(), nullptr), nullptr);
  EXPECT_EQ(tlgUpdateFile(dir.file("none.tlg").c_str(), nullptr), nullptr);
  EXPECT_EQ(out.finish(), "");
}

TEST_F(FileOps, MisuseMessages) {
  make_file();
  // Passing a null record makes the library supply one, which the caller must release with
  // tlgFreeStruct. Closing does not release it, so the second close below can still look at it.
  tlgstruct* r = tlgOpenFile(name.c_str(), nullptr);
  ASSERT_NE(r, nullptr);
  std::vector<float> g(24, 1.0f);
  float ga[MAXLEVELS], gb[MAXLEVELS];
  unsigned char codes[24];
  StdoutCapture out;
  // Step and variable are both in range here, so the read mode is the sole reason for refusal.
  EXPECT_EQ(tlgWriteGrid(r, 0, 0, g.data()), 0);
  EXPECT_EQ(tlgWriteCompressedGrid(r, 0, 0, ga, gb, codes), 0);
  EXPECT_EQ(tlgReadGrid(r, 3, 0, g.data()), 0);
  EXPECT_EQ(tlgReadGrid(r, 0, -1, g.data()), 0);
  EXPECT_EQ(tlgReadCompressedGrid(r, -1, 0, ga, gb, codes), 0);
  EXPECT_EQ(tlgReadCompressedGrid(r, 0, 2, ga, gb, codes), 0);
  EXPECT_EQ(tlgCloseFile(r), 1);
  // The first close cleared the record's mode and descriptor, so a second one is refused with a
  // message instead of closing a descriptor twice.
  EXPECT_EQ(tlgCloseFile(r), 0);
  // The whole output is compared, so order and wording both count. The two read functions word the
  // same mistake differently, "variable" in one and "var" in the other.
  EXPECT_EQ(out.finish(),
            "Error in tlgWriteGrid: file opened for reading, not writing.\n"
            "Error in tlgWriteCompressedGrid: file opened for reading, not writing.\n"
            "Error in tlgReadGrid: bad timestep argument (3)\n"
            "Error in tlgReadGrid: bad variable argument (-1)\n"
            "Error in tlgReadCompressedGrid: bad timestep argument (-1)\n"
            "Error in tlgReadCompressedGrid: bad var argument (2)\n"
            "Error in tlgCloseFile: bad tlgstruct argument\n");
  tlgFreeStruct(r);
}

TEST_F(FileOps, WriteChecksStepAndVariable) {
  tlgstruct s;
  fill_record(&s, 2, 3, 3, 4, 2);
  ASSERT_EQ(tlgCreateFile(name.c_str(), &s), 1);
  std::vector<float> g(24, 1.0f);
  float ga[2] = {}, gb[2] = {};
  unsigned char codes[24] = {};
  StdoutCapture out;
  // Indices count from zero: with 3 steps and 2 variables, step 3 and variable 2 are the first
  // values past the end.
  EXPECT_EQ(tlgWriteGrid(&s, 3, 0, g.data()), 0);
  EXPECT_EQ(tlgWriteGrid(&s, 0, 2, g.data()), 0);
  EXPECT_EQ(tlgWriteCompressedGrid(&s, -1, 0, ga, gb, codes), 0);
  EXPECT_EQ(tlgWriteCompressedGrid(&s, 0, 5, ga, gb, codes), 0);
  EXPECT_EQ(out.finish(),
            "Error in tlgWriteGrid: bad timestep argument (3)\n"
            "Error in tlgWriteGrid: bad variable argument (2)\n"
            "Error in tlgWriteCompressedGrid: bad timestep argument (-1)\n"
            "Error in tlgWriteCompressedGrid: bad variable argument (5)\n");
  // Refused writes leave the record usable, and a file without a single grid still closes with
  // success.
  EXPECT_EQ(tlgCloseFile(&s), 1);
}

TEST_F(FileOps, MinAndMaxWidenOverWrites) {
  tlgstruct s;
  fill_record(&s, 2, 2, 2, 2, 1);
  ASSERT_EQ(tlgCreateFile(name.c_str(), &s), 1);
  // The first grid spans 3 to 7 and the second 1 to 4, so the final range 1 to 7 takes its minimum
  // from one write and its maximum from the other. Replacing the range on each write would give 1
  // to 4.
  std::vector<float> a = {3, 5, 6, 7}, b = {1, 2, 3, 4}, none(4, MISSING);
  ASSERT_EQ(tlgWriteGrid(&s, 0, 0, a.data()), 1);
  ASSERT_EQ(tlgWriteGrid(&s, 1, 0, b.data()), 1);
  ASSERT_EQ(tlgWriteGrid(&s, 0, 1, none.data()), 1);
  EXPECT_EQ(s.MinVal[0], 1.0f);
  EXPECT_EQ(s.MaxVal[0], 7.0f);
  // A variable that never had a value ends with MinVal above MaxVal.
  EXPECT_EQ(s.MinVal[1], 1.0e30f);
  EXPECT_EQ(s.MaxVal[1], -1.0e30f);
  ASSERT_EQ(tlgCloseFile(&s), 1);
  tlgstruct r;
  ASSERT_NE(tlgOpenFile(name.c_str(), &r), nullptr);
  EXPECT_EQ(r.MinVal[0], 1.0f);
  EXPECT_EQ(r.MaxVal[0], 7.0f);
  // The inverted range has to survive the trip through the file, since it is how a reader can tell
  // that a variable has no values.
  EXPECT_GT(r.MinVal[1], r.MaxVal[1]);
  tlgCloseFile(&r);
}

TEST_F(FileOps, UpdateRewritesOnlyTheHeader) {
  make_file(2);
  const std::string before = read_file(name);
  tlgstruct u;
  ASSERT_NE(tlgUpdateFile(name.c_str(), &u), nullptr);
  EXPECT_EQ(u.Mode, 'w');
  std::strcpy(u.VarName[1], "TEMP");
  std::strcpy(u.Units[1], "K");
  ASSERT_EQ(tlgCloseFile(&u), 1);
  const std::string after = read_file(name);
  ASSERT_EQ(after.size(), before.size());
  // Comparing from FirstGridPos on leaves out the header, which is meant to differ. The equal
  // sizes checked above show that the grids did not move either.
  EXPECT_EQ(after.substr(static_cast<size_t>(u.FirstGridPos)), before.substr(static_cast<size_t>(u.FirstGridPos)));
  tlgstruct r;
  ASSERT_NE(tlgOpenFile(name.c_str(), &r), nullptr);
  EXPECT_STREQ(r.VarName[1], "TEMP");
  EXPECT_STREQ(r.Units[1], "K");
  tlgCloseFile(&r);

  // Rewriting one grid in place leaves every other grid byte for byte.
  ASSERT_NE(tlgUpdateFile(name.c_str(), &u), nullptr);
  std::vector<float> g(24, 42.0f);
  ASSERT_EQ(tlgWriteGrid(&u, 1, 0, g.data()), 1);
  ASSERT_EQ(tlgCloseFile(&u), 1);
  const std::string again = read_file(name);
  // Grids lie step by step, with the variables in order inside a step. SumGridSizes is the size of
  // one whole step, so step 1, variable 0 starts one such stride after the first grid.
  const size_t at = static_cast<size_t>(u.FirstGridPos + u.SumGridSizes), len = static_cast<size_t>(u.GridSize[0]);
  // Cutting at the changed grid and then dropping the header leaves just the grids of step 0. The
  // header is excluded because closing an updated file writes it again.
  EXPECT_EQ(again.substr(0, at).substr(static_cast<size_t>(u.FirstGridPos)), after.substr(0, at).substr(static_cast<size_t>(u.FirstGridPos)));
  EXPECT_NE(again.substr(at, len), after.substr(at, len));
  EXPECT_EQ(again.substr(at + len), after.substr(at + len));
  ASSERT_NE(tlgOpenFile(name.c_str(), &r), nullptr);
  std::vector<float> out(24);
  ASSERT_EQ(tlgReadGrid(&r, 1, 0, out.data()), 1);
  // Exact equality holds even in mode 2 because every value in the grid is the same. The
  // neighbouring grid read next has varied values and so gets a tolerance.
  EXPECT_EQ(out, g);
  ASSERT_EQ(tlgReadGrid(&r, 2, 1, out.data()), 1);
  EXPECT_NEAR(out[3], grid(2, 1)[3], 1.0e-3f);
  tlgCloseFile(&r);
}

TEST_F(FileOps, HeaderThatOutgrowsItsSpaceIsNotWritten) {
  tlgstruct s;
  fill_record(&s, 1, 1, 2, 2, 1);
  ASSERT_EQ(tlgCreateFile(name.c_str(), &s), 1);
  ASSERT_EQ(tlgCloseFile(&s), 1);
  const std::string before = read_file(name);
  tlgstruct u;
  ASSERT_NE(tlgUpdateFile(name.c_str(), &u), nullptr);
  // 30 variables and 400 steps need 17286 header bytes; 11096 are there.
  u.NumVars = 30;
  u.NumTimes = 400;
  for (int v = 0; v < 30; v++) {
    std::snprintf(u.VarName[v], 10, "X%d", v);
    u.Nl[v] = 1;
  }
  for (int t = 0; t < 400; t++) {
    u.DateStamp[t] = 95001 + t;
    u.TimeStamp[t] = 0;
  }
  StdoutCapture out;
  EXPECT_EQ(tlgCloseFile(&u), 0);
  EXPECT_EQ(out.finish(), "Error: out of header space!\n");
  // The size check has to come before any header byte is written. A header written partway would
  // run over the space where the first grid begins.
  EXPECT_EQ(read_file(name), before);

  // A header that grew but still fits is written, ending at the first grid.
  ASSERT_NE(tlgUpdateFile(name.c_str(), &u), nullptr);
  u.NumVars = 20;
  for (int v = 1; v < 20; v++) {
    std::snprintf(u.VarName[v], 10, "X%d", v);
    u.Nl[v] = 1;
  }
  ASSERT_EQ(tlgCloseFile(&u), 1);
  tlgstruct r;
  ASSERT_NE(tlgOpenFile(name.c_str(), &r), nullptr);
  EXPECT_EQ(r.NumVars, 20);
  // The grid position must not move when the header grows. 11096 is 10946 + 118 + 32, the space
  // set aside when the file was created with one variable and one step.
  EXPECT_EQ(r.FirstGridPos, 11096);
  tlgCloseFile(&r);
}

TEST_F(FileOps, FailedCreateLeavesExistingFileUntouched) {
  make_file();
  const std::string before = read_file(name);
  tlgstruct s;
  // The record has to be rejected before the target is opened for writing, or the existing file
  // would already be emptied when the error is found.
  fill_record(&s, 1, 1, 1, 2, 1);  // one row: not a valid grid
  StdoutCapture out;
  EXPECT_EQ(tlgCreateFile(name.c_str(), &s), 0);
  EXPECT_EQ(out.finish(), "Too few rows: 1 (2 is minimum)\n");
  EXPECT_EQ(s.Mode, 0);
  EXPECT_EQ(s.FileDesc, -1);
  EXPECT_EQ(read_file(name), before);
}

// A record copied from an open file keeps that file's header room; a first
// grid position with less room than a new header gets new reserved space.
TEST_F(FileOps, CreateFromACopiedRecord) {
  tlgstruct s;
  fill_record(&s, 2, 300, 3, 4, 2);
  ASSERT_EQ(tlgCreateFile(name.c_str(), &s), 1);
  ASSERT_EQ(tlgCloseFile(&s), 1);
  tlgstruct in, copy;
  ASSERT_NE(tlgOpenFile(name.c_str(), &in), nullptr);
  EXPECT_EQ(in.FirstGridPos, 10946 + 118 * 2 + 32 * 300);
  // The copy is taken while the file is open, so it also carries the open mode and a descriptor
  // that the next line closes. It must go through tlgCreateFile before it is used for writing.
  copy = in;
  tlgCloseFile(&in);
  copy.NumVars = 1;
  copy.NumTimes = 0;
  const std::string target = dir.file("copy.tlg");
  ASSERT_EQ(tlgCreateFile(target.c_str(), &copy), 1);
  // The copied position, 10946 + 236 + 9600 = 20782, is kept because it exceeds what a new header
  // for one variable and no steps would get, 10946 + 118 = 11064.
  EXPECT_EQ(copy.FirstGridPos, 10946 + 118 * 2 + 32 * 300);
  // Room for 400 steps, which a new header for one variable would not have.
  copy.NumTimes = 400;
  for (int t = 0; t < 400; t++) {
    copy.DateStamp[t] = 95001 + t / 24;
    copy.TimeStamp[t] = 10000 * (t % 24);
  }
  const std::vector<float> g = grid(0, 0);
  // The step count was raised after the file was created, so the write must check against the
  // record's present NumTimes. Step 399 is the last one allowed.
  ASSERT_EQ(tlgWriteGrid(&copy, 399, 0, g.data()), 1);
  ASSERT_EQ(tlgCloseFile(&copy), 1);
  tlgstruct r;
  ASSERT_NE(tlgOpenFile(target.c_str(), &r), nullptr);
  EXPECT_EQ(r.FirstGridPos, 10946 + 118 * 2 + 32 * 300);
  EXPECT_EQ(r.NumTimes, 400);
  std::vector<float> back(24);
  ASSERT_EQ(tlgReadGrid(&r, 399, 0, back.data()), 1);
  EXPECT_EQ(back[7], MISSING);
  EXPECT_NEAR(back[3], g[3], 4.0f / 254.0f);
  tlgCloseFile(&r);

  // The same record again for a file with more variables: a new header.
  fill_record(&copy, 30, 400, 3, 4, 2);
  // The record r is closed but still holds 20782. A new header for 30 variables and 400 steps gets
  // 10946 + 3540 + 12800 = 27286, which is more, so the old position is dropped.
  copy.FirstGridPos = r.FirstGridPos;
  ASSERT_EQ(tlgCreateFile(target.c_str(), &copy), 1);
  EXPECT_EQ(copy.FirstGridPos, 27286);
  ASSERT_EQ(tlgCloseFile(&copy), 1);
}

TEST_F(FileOps, CreateInMissingFolderFails) {
  tlgstruct s;
  fill_record(&s, 1, 1, 2, 2, 1);
  StdoutCapture out;
  EXPECT_EQ(tlgCreateFile(dir.file("no/such.tlg").c_str(), &s), 0);
  EXPECT_EQ(out.finish(), "Error in tlgCreateFile: open failed\n");
  EXPECT_EQ(s.Mode, 0);
  EXPECT_EQ(s.FileDesc, -1);
}

TEST_F(FileOps, CreatedFileHasOpenAccessBits) {
  // The mask is fixed so that the result does not depend on the user's settings: 0666 without 022
  // gives 0644. It is put back before the assertions, so a failure cannot leave it changed for
  // later tests.
  mode_t old = umask(022);
  make_file();
  umask(old);
  struct stat st;
  ASSERT_EQ(stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// ---- Header reader ----

// A header with one variable, one step and the given extra items before the end.
std::string small_header(const std::string& extra, bool with_version = true) {
  ItemWriter w;
  w.magic();
  if (with_version) {
    w.i32(1000);
    w.i32(10);
    w.text("4.2a", 10);
  }
  w.item_int(1001, 1);
  w.item_int(1002, 1);
  w.item_name(1003, 0, "T", 10);
  w.item_pair(1010, 0, 120000);
  w.item_pair(1011, 0, 95001);
  w.item_int(1004, 2);
  w.item_int(1005, 3);
  w.item_pair(1007, 0, 4);
  w.item_pair(1008, 0, 0);
  w.item_int(1014, 1);
  w.item_int(2000, 1);
  w.item_float(2001, 0.5f);
  w.item_float(2002, 0.25f);
  // The projection comes before the extra items because arguments such as 3001 are placed
  // according to the projection read so far.
  w.item_int(3000, 1);
  w.bytes += extra;
  // The end item's length counts the reserved bytes after it, so the first grid would start 16
  // bytes on, exactly at the end of this string.
  w.end(16);
  return w.bytes;
}

TEST_F(FileOps, ReaderSkipsUnknownTags) {
  ItemWriter extra;
  extra.i32(1234);
  extra.i32(12);
  extra.i32(1);
  extra.i32(2);
  extra.i32(3);
  extra.item_float(3001, 48.0f);
  write_file(name, small_header(extra.bytes));
  StdoutCapture out;
  tlgstruct r;
  ASSERT_NE(tlgOpenFile(name.c_str(), &r), nullptr);
  std::string text = out.finish();
  // Just the first line is compared. If nothing was printed, npos + 1 wraps to 0 and the text is
  // empty, so the check still fails properly.
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), "Unknown tag: 1234  length=12\n");
  EXPECT_EQ(r.ProjArgs[0], 48.0f);  // the item after it was read 12 bytes on
  EXPECT_EQ(r.FirstGridPos, static_cast<int32_t>(small_header(extra.bytes).size()));
  tlgCloseFile(&r);
}

TEST_F(FileOps, OlderWriterHeaderReadsLikeTheCurrentOne) {
  // No version, no compress mode, one 1006 level count, per-argument items.
  ItemWriter w;
  w.magic();
  w.item_int(1001, 2);
  w.item_int(1002, 2);
  w.item_int(1006, 5);
  w.item_name(1003, 0, "U", 10);
  w.item_name(1003, 1, "V", 10);
  w.item_pair(1010, 0, 0);
  w.item_pair(1011, 0, 95001);
  w.item_pair(1010, 1, 60000);
  w.item_pair(1011, 1, 95001);
  w.item_int(1004, 4);
  w.item_int(1005, 6);
  w.item_int(2000, 1);
  w.item_float(2001, 1.5f);
  w.item_float(2002, 0.5f);
  w.item_int(3000, 1);
  w.item_float(3001, 50.0f);
  w.item_float(3002, 100.0f);
  w.item_float(3003, 2.0f);
  w.item_float(3004, 3.0f);
  w.end(100);
  write_file(name, w.bytes);
  tlgstruct old;
  // Filling the record with a nonzero pattern exposes every byte that opening fails to set.
  // Without it, leftover zeros could hide a gap from the memcmp at the end.
  std::memset(&old, 0x55, sizeof old);
  ASSERT_NE(tlgOpenFile(name.c_str(), &old), nullptr);
  tlgCloseFile(&old);

  tlgstruct cur;
  fill_record(&cur, 2, 2, 4, 6, 5);
  std::strcpy(cur.VarName[0], "U");
  std::strcpy(cur.VarName[1], "V");
  // fill_record puts the steps one hour apart, so the second stamp is changed from 10000 to match
  // the 60000 in the handmade header.
  cur.TimeStamp[1] = 60000;
  cur.VertArgs[0] = 1.5f;
  cur.VertArgs[1] = 0.5f;
  cur.ProjArgs[0] = 50.0f;
  cur.ProjArgs[1] = 100.0f;
  cur.ProjArgs[2] = 2.0f;
  cur.ProjArgs[3] = 3.0f;
  ASSERT_EQ(tlgCreateFile(dir.file("cur.tlg").c_str(), &cur), 1);
  ASSERT_EQ(tlgCloseFile(&cur), 1);
  tlgstruct now;
  ASSERT_NE(tlgOpenFile(dir.file("cur.tlg").c_str(), &now), nullptr);
  tlgCloseFile(&now);

  EXPECT_EQ(old.CompressMode, 1);
  EXPECT_STREQ(old.FileVersion, "4.2a");  // as the initialised record had it
  // Everything but the header size agrees.
  old.FirstGridPos = now.FirstGridPos;
  EXPECT_EQ(std::memcmp(&old, &now, sizeof old), 0);
}

TEST_F(FileOps, OlderProjectionItemsLandByProjection) {
  struct Case {
    int projection;
    int tag;
    int slot;  // -1: skipped
  } cases[] = {{3, 3004, 4}, {2, 3004, 5}, {4, 3013, 6}, {3, 3010, 0}, {4, 3010, 4}, {0, 3005, -1}};
  for (const Case& c : cases) {
    ItemWriter w;
    w.magic();
    w.item_int(1001, 0);
    w.item_int(1002, 0);
    w.item_int(3000, c.projection);
    w.item_float(c.tag, 7.5f);
    w.end(0);
    write_file(name, w.bytes);
    StdoutCapture out;
    tlgstruct r;
    ASSERT_NE(tlgOpenFile(name.c_str(), &r), nullptr);
    out.finish();
    // Every slot is checked, so a value stored twice or in a neighbouring slot is caught. A slot
    // of -1 matches no index and demands all zeros.
    for (int i = 0; i < MAXPROJARGS; i++) EXPECT_EQ(r.ProjArgs[i], i == c.slot ? 7.5f : 0.0f) << c.tag;
    tlgCloseFile(&r);
  }
  // Before any projection item: skipped.
  ItemWriter w;
  w.magic();
  w.item_float(3004, 7.5f);
  w.end(0);
  write_file(name, w.bytes);
  StdoutCapture out;
  tlgstruct r;
  ASSERT_NE(tlgOpenFile(name.c_str(), &r), nullptr);
  out.finish();
  EXPECT_EQ(r.ProjArgs[3], 0.0f);
  EXPECT_EQ(r.ProjArgs[4], 0.0f);
  tlgCloseFile(&r);
}

TEST_F(FileOps, VersionWarning) {
  struct Case {
    const char* version;
    bool warns;
  } cases[] = {{"4.3", true}, {"4.2b", true}, {"5", true}, {"4.2", false}, {"4.1", false}, {"4.2a", false}};
  for (const Case& c : cases) {
    ItemWriter w;
    w.magic();
    w.i32(1000);
    w.i32(10);
    w.text(c.version, 10);
    w.end(0);
    write_file(name, w.bytes);
    StdoutCapture out;
    tlgstruct r;
    ASSERT_NE(tlgOpenFile(name.c_str(), &r), nullptr);
    std::string text = out.finish();
    std::string warning = std::string("Warning: Trying to read a version ") + c.version +
                          " file, you should upgrade Talvor.\n";
    EXPECT_EQ(text.find(warning) != std::string::npos, c.warns) << c.version;
    EXPECT_STREQ(r.FileVersion, c.version);
    tlgCloseFile(&r);
  }
}

TEST_F(FileOps, NotATlgFile) {
  StdoutCapture out;
  ItemWriter w;
  w.bytes = "TLG\n";
  w.i32(4);  // the magic with a nonzero length
  w.end(0);
  write_file(name, w.bytes);
  tlgstruct r;
  EXPECT_EQ(tlgOpenFile(name.c_str(), &r), nullptr);
  EXPECT_EQ(r.FileDesc, -1);
  EXPECT_EQ(r.Mode, 0);
  write_file(name, "hello, world\n");
  EXPECT_EQ(tlgOpenFile(name.c_str(), nullptr), nullptr);
  write_file(name, "");
  EXPECT_EQ(tlgOpenFile(name.c_str(), nullptr), nullptr);
  // A missing file stays silent, but a folder is reported like any other thing that is not a grid
  // file. It accounts for the last of the four messages.
  EXPECT_EQ(tlgOpenFile(dir.path().c_str(), nullptr), nullptr);  // a folder
  EXPECT_EQ(out.finish(),
            "Error: not a tlg file\nError: not a tlg file\nError: not a tlg file\nError: not a tlg file\n");
}

TEST_F(FileOps, UpdateOfOlderFormatIsRefused) {
  // The four bytes contain no zero, so building the string from a literal keeps them all; the
  // zeros have to be appended separately.
  std::string b = "\x80\x80\x80\x80";
  b.append(60, '\0');
  write_file(name, b);
  const std::string before = read_file(name);
  StdoutCapture out;
  EXPECT_EQ(tlgUpdateFile(name.c_str(), nullptr), nullptr);
  // The text is thrown away on purpose. The test holds the library to the refusal and to leaving
  // the file's bytes alone, not to a wording.
  out.finish();
  EXPECT_EQ(read_file(name), before);
}

TEST(Sarvic, NumbersPerGrid) {
  tlgstruct s;
  fill_record(&s, 2, 3, 2, 2, 1);
  // No file is open here, so these calls work on the record alone. Step 2 and variable 1 are the
  // last valid indices.
  EXPECT_EQ(tlgSetSarvicgrid(&s, 2, 1, 70000, -5), 1);
  int f = 0, g = 0;
  EXPECT_EQ(tlgGetSarvicgrid(&s, 2, 1, &f, &g), 1);
  // Each number is kept in 16 bits, so 70000 comes back as 70000 - 65536 = 4464, while -5 fits and
  // is unchanged.
  EXPECT_EQ(f, static_cast<int16_t>(70000));
  EXPECT_EQ(g, -5);
  StdoutCapture out;
  EXPECT_EQ(tlgSetSarvicgrid(&s, 3, 0, 1, 1), 0);
  EXPECT_EQ(tlgSetSarvicgrid(&s, 0, 2, 1, 1), 0);
  EXPECT_EQ(tlgGetSarvicgrid(&s, -1, 0, &f, &g), 0);
  EXPECT_EQ(tlgGetSarvicgrid(&s, 0, -1, &f, &g), 0);
  EXPECT_EQ(out.finish(),
            "Bad time argument to tlgSetSarvicgrid: 3\n"
            "Bad var argument to tlgSetSarvicgrid: 2\n"
            "Bad time argument to tlgGetSarvicgrid: -1\n"
            "Bad var argument to tlgGetSarvicgrid: -1\n");
}

TEST(Conversions, DatesTimesPressures) {
  // Day 1 is 1 January 1900. From 1 January 1995 to 1 January 2000 there are 5 x 365 + 1 = 1826
  // days, which is the gap between 34699 and 36525.
  EXPECT_EQ(tlgYYDDDtoDays(95001), 34699);
  EXPECT_EQ(tlgDaysToYYDDD(34699), 95001);
  EXPECT_EQ(tlgDaysToYYDDD(tlgYYDDDtoDays(96366)), 96366);
  EXPECT_EQ(tlgDaysToYYDDD(tlgYYDDDtoDays(1060)), 1060);  // 2001
  EXPECT_EQ(tlgYYDDDtoDays(0001), 36525);                  // 1 January 2000
  // The last day of a leap year stays in its year.
  EXPECT_EQ(tlgDaysToYYDDD(36890), 366);    // 31 December 2000
  EXPECT_EQ(tlgDaysToYYDDD(36891), 1001);   // 1 January 2001
  EXPECT_EQ(tlgDaysToYYDDD(35429), 96366);  // 31 December 1996
  // Digits are taken in pairs: 12 x 3600 + 34 x 60 + 56 = 45296.
  EXPECT_EQ(tlgHHMMSStoSeconds(123456), 45296);
  EXPECT_EQ(tlgSecondsToHHMMSS(45296), 123456);
  EXPECT_FLOAT_EQ(pressure_to_height(1012.5f), 0.0f);
  EXPECT_NEAR(pressure_to_height(500.0f), 5.0808f, 1.0e-3f);
  EXPECT_NEAR(height_to_pressure(pressure_to_height(850.0f)), 850.0f, 1.0e-3f);
  // Hostile stamps from a file convert without overflow.
  for (int v : {INT32_MAX, INT32_MIN, -1}) {
    (void)tlgYYDDDtoDays(v);
    (void)tlgDaysToYYDDD(v);
    (void)tlgHHMMSStoSeconds(v);
    (void)tlgSecondsToHHMMSS(v);
  }
  // Every day of a long run maps back to itself.
  for (int d = tlgYYDDDtoDays(50001); d < tlgYYDDDtoDays(49365); d += 1) {
    // The run goes from year 50 up to year 49, so it has days to visit because 50 means 1950 and
    // 49 means 2049. It crosses the turn of the century and many leap years, and stops at the
    // first mismatch.
    ASSERT_EQ(tlgYYDDDtoDays(tlgDaysToYYDDD(d)), d) << d;
  }
}

}  // namespace
