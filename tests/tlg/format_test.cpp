// The byte layout of a grid file: header items in order with their lengths,
// the reserved header space, and grid records at their computed positions.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <vector>

#include "fixtures.h"
#include "run.h"
#include "tlg/tlg_internal.h"

using namespace talvor::test;

namespace {

struct Item {
  int32_t tag, length;
  size_t payload;  // offset of the payload
};

std::vector<Item> items_of(const std::string& b) {
  std::vector<Item> items;
  size_t pos = 0;
  while (pos + 8 <= b.size()) {
    Item it{be32(b, pos), be32(b, pos + 4), pos + 8};
    items.push_back(it);
    if (it.tag == 9999) break;
    pos += 8 + static_cast<size_t>(it.length);
  }
  return items;
}

TEST(Format, HeaderItemsInOrder) {
  TempDir dir;
  tlgstruct s;
  fill_record(&s, 2, 3, 4, 5, 6, 2);
  std::strcpy(s.Units[1], "K");
  s.LowLev[1] = 3;
  ASSERT_EQ(tlgCreateFile(dir.file("a.tlg").c_str(), &s), 1);
  ASSERT_EQ(tlgCloseFile(&s), 1);
  const int32_t first = 10946 + 118 * 2 + 32 * 3;
  EXPECT_EQ(s.FirstGridPos, first);

  std::string b = read_file(dir.file("a.tlg"));
  std::vector<Item> it = items_of(b);
  std::vector<std::pair<int32_t, int32_t>> want = {
      {0x544C470A, 0}, {1000, 10}, {1001, 4}, {1002, 4}, {1003, 14}, {1003, 14}, {1015, 24},
      {1015, 24}, {1010, 8}, {1011, 8}, {1010, 8}, {1011, 8}, {1010, 8}, {1011, 8}, {1004, 4},
      {1005, 4}, {1007, 8}, {1008, 8}, {1007, 8}, {1008, 8}, {1012, 8}, {1013, 8}, {1012, 8},
      {1013, 8}, {1014, 4}, {2000, 4}, {2100, 408}, {3000, 4}, {3100, 404},
      // Rewritten at close: the end item stretches to the first grid.
      {9999, first - (946 + 118 * 2 + 32 * 3)}};
  ASSERT_EQ(it.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) {
    EXPECT_EQ(it[i].tag, want[i].first) << "item " << i;
    EXPECT_EQ(it[i].length, want[i].second) << "item " << i;
  }
  EXPECT_EQ(b.substr(0, 4), "TLG\n");
  EXPECT_EQ(b.substr(it[1].payload, 10), std::string("4.2a\0\0\0\0\0\0", 10));
  EXPECT_EQ(be32(b, it[2].payload), 3);
  EXPECT_EQ(be32(b, it[3].payload), 2);
  EXPECT_EQ(be32(b, it[5].payload), 1);
  EXPECT_EQ(b.substr(it[5].payload + 4, 10), std::string("V1\0\0\0\0\0\0\0\0", 10));
  EXPECT_EQ(b.substr(it[7].payload + 4, 20), std::string("K") + std::string(19, '\0'));
  EXPECT_EQ(be32(b, it[10].payload), 1);
  EXPECT_EQ(be32(b, it[10].payload + 4), 10000);
  EXPECT_EQ(be32(b, it[13].payload + 4), 95001);
  EXPECT_EQ(be32(b, it[14].payload), 4);
  EXPECT_EQ(be32(b, it[15].payload), 5);
  EXPECT_EQ(be32(b, it[19].payload + 4), 3);  // LowLev of variable 1
  EXPECT_EQ(bef(b, it[20].payload + 4), 1.0e35f);   // MinVal: nothing written yet
  EXPECT_EQ(bef(b, it[21].payload + 4), -1.0e35f);
  EXPECT_EQ(be32(b, it[24].payload), 2);
  EXPECT_EQ(be32(b, it[26].payload), 101);
  EXPECT_EQ(bef(b, it[26].payload + 8), 1.0f);
  EXPECT_EQ(be32(b, it[28].payload), 100);
  EXPECT_EQ(bef(b, it[28].payload + 4), 50.0f);
  // No grid was written: the file ends with the header.
  EXPECT_EQ(b.size(), static_cast<size_t>(946 + 118 * 2 + 32 * 3));
}

TEST(Format, NewHeaderReservesSpace) {
  TempDir dir;
  struct Case {
    int nvars, ntimes, first;
  } cases[] = {{1, 1, 11096}, {30, 400, 27286}, {0, 0, 10946}};
  for (const Case& c : cases) {
    tlgstruct s;
    fill_record(&s, c.nvars, c.ntimes, 2, 2, 1);
    std::string name = dir.file("r" + std::to_string(c.nvars) + ".tlg");
    ASSERT_EQ(tlgCreateFile(name.c_str(), &s), 1);
    EXPECT_EQ(s.FirstGridPos, c.first);
    // The end item of a new header announces the 10000 reserved bytes.
    std::string b = read_file(name);
    size_t end = static_cast<size_t>(c.first - 10000 - 8);
    ASSERT_GE(b.size(), end + 8);
    EXPECT_EQ(be32(b, end), 9999);
    EXPECT_EQ(be32(b, end + 4), 10000);
    ASSERT_EQ(tlgCloseFile(&s), 1);
    tlgstruct r;
    ASSERT_NE(tlgOpenFile(name.c_str(), &r), nullptr);
    EXPECT_EQ(r.FirstGridPos, c.first);
    tlgCloseFile(&r);
  }
}

TEST(Format, GridRecordsAtTheirPositions) {
  TempDir dir;
  const std::string name = dir.file("g.tlg");
  tlgstruct s;
  fill_record(&s, 2, 3, 3, 2, 2, 2);
  s.Nl[1] = 1;
  s.LowLev[1] = 1;
  ASSERT_EQ(tlgCreateFile(name.c_str(), &s), 1);
  EXPECT_EQ(s.GridSize[0], 3 * 2 * 2 * 2 + 16);
  EXPECT_EQ(s.GridSize[1], 3 * 2 * 1 * 2 + 8);
  EXPECT_EQ(s.SumGridSizes, 40 + 20);
  // Only the last grid: step 2, variable 1.
  const float ga[1] = {2.0f}, gb[1] = {-1.0f};
  const uint16_t codes[6] = {0, 1, 2, 3, 0x1234, 65535};
  ASSERT_EQ(tlgWriteCompressedGrid(&s, 2, 1, ga, gb, codes), 1);
  ASSERT_EQ(tlgCloseFile(&s), 1);

  std::string b = read_file(name);
  const size_t pos = static_cast<size_t>(s.FirstGridPos + 2 * 60 + 40);
  ASSERT_EQ(b.size(), pos + 20);
  EXPECT_EQ(bef(b, pos), 2.0f);
  EXPECT_EQ(bef(b, pos + 4), -1.0f);
  EXPECT_EQ(b.substr(pos + 8), std::string("\x00\x00\x00\x01\x00\x02\x00\x03\x12\x34\xff\xff", 12));
  // The reserved space and the grids never written read back as zero bytes.
  const size_t header = 946 + 118 * 2 + 32 * 3;
  EXPECT_EQ(b.substr(header, pos - header), std::string(pos - header, '\0'));

  tlgstruct r;
  ASSERT_NE(tlgOpenFile(name.c_str(), &r), nullptr);
  float out[12];
  ASSERT_EQ(tlgReadGrid(&r, 2, 1, out), 1);
  EXPECT_EQ(out[0], -1.0f);
  EXPECT_EQ(out[3], 5.0f);
  EXPECT_EQ(out[5], MISSING);
  ASSERT_EQ(tlgReadGrid(&r, 0, 0, out), 1);
  for (int i = 0; i < 12; i++) EXPECT_EQ(out[i], 0.0f);
  tlgCloseFile(&r);
}

TEST(Format, GridPositionsBeyondFourGigabytes) {
  // At the format limits one step's grids take 480 MB: the last step begins
  // far beyond what 32 bits can address.
  tlgstruct s;
  fill_record(&s, MAXVARS, MAXTIMES, MAXROWS, MAXCOLUMNS, MAXLEVELS, 4);
  s.FirstGridPos = 27286;
  for (int v = 0; v < MAXVARS; v++) s.GridSize[v] = 200 * 200 * 100 * 4 + 800;
  s.SumGridSizes = 30 * s.GridSize[0];
  EXPECT_EQ(s.SumGridSizes, 480024000);
  EXPECT_EQ(talvor::tlg::grid_position(&s, 399, 29), 27286LL + 399LL * 480024000LL + 29LL * 16000800LL);

  // And a real file: the last grid written there and read back. The file
  // is sparse, so only the grid's own bytes take room on disk.
  TempDir dir;
  const std::string name = dir.file("big.tlg");
  fill_record(&s, MAXVARS, MAXTIMES, MAXROWS, MAXCOLUMNS, MAXLEVELS, 4);
  ASSERT_EQ(tlgCreateFile(name.c_str(), &s), 1);
  std::vector<float> grid(200 * 200 * 100);
  for (size_t i = 0; i < grid.size(); i++) grid[i] = static_cast<float>(i % 1000) * 0.5f;
  if (tlgWriteGrid(&s, 399, 29, grid.data()) != 1) {
    tlgCloseFile(&s);
    GTEST_SKIP() << "the file system here cannot hold a sparse file of 192 GB";
  }
  ASSERT_EQ(tlgCloseFile(&s), 1);
  struct stat st;
  ASSERT_EQ(stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 27286LL + 399LL * 480024000LL + 30LL * 16000800LL);
  tlgstruct r;
  ASSERT_NE(tlgOpenFile(name.c_str(), &r), nullptr);
  std::vector<float> back(grid.size());
  ASSERT_EQ(tlgReadGrid(&r, 399, 29, back.data()), 1);
  EXPECT_EQ(back, grid);
  EXPECT_EQ(r.MinVal[29], 0.0f);
  EXPECT_EQ(r.MaxVal[29], 499.5f);
  tlgCloseFile(&r);
}

}  // namespace
