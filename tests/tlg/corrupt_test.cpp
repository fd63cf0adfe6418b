// Corrupt and hostile files: truncated anywhere, lengths and counts patched
// to anything. Each gives a message and a failure (or reads what is sound),
// never a crash, a hang or a read past a buffer; run under the sanitizers
// this shows the last.
#include <gtest/gtest.h>

#include <vector>

#include "fixtures.h"
#include "run.h"

using namespace talvor::test;

namespace {

class Corrupt : public ::testing::Test {
 protected:
  TempDir dir;
  std::string good_name = dir.file("good.tlg");
  std::string bad_name = dir.file("bad.tlg");
  std::string good;
  std::vector<Item> items;

  void SetUp() override {
    tlgstruct s;
    fill_record(&s, 2, 3, 3, 4, 2, 2);
    s.Nl[1] = 1;
    std::strcpy(s.Units[0], "K");
    ASSERT_EQ(tlgCreateFile(good_name.c_str(), &s), 1);
    std::vector<float> g(24);
    for (int t = 0; t < 3; t++)
      for (int v = 0; v < 2; v++) {
        for (size_t i = 0; i < g.size(); i++) g[i] = static_cast<float>(t + v) + 0.5f * static_cast<float>(i);
        ASSERT_EQ(tlgWriteGrid(&s, t, v, g.data()), 1);
      }
    ASSERT_EQ(tlgCloseFile(&s), 1);
    good = read_file(good_name);
    items = header_items(good);
    ASSERT_EQ(items.back().tag, 9999);
  }

  // Opens the bytes as a file and, when that works, reads every grid and
  // prints the header. Returns whether the open worked and what was printed.
  std::pair<bool, std::string> exercise(const std::string& bytes) {
    write_file(bad_name, bytes);
    StdoutCapture out;
    tlgstruct r;
    bool opened = tlgOpenFile(bad_name.c_str(), &r) != nullptr;
    if (opened) {
      EXPECT_GE(r.NumVars, 0);
      EXPECT_LE(r.NumVars, MAXVARS);
      EXPECT_LE(r.NumTimes, MAXTIMES);
      EXPECT_LE(r.Nr, MAXROWS);
      EXPECT_LE(r.Nc, MAXCOLUMNS);
      for (int t = 0; t < r.NumTimes; t++)
        for (int v = 0; v < r.NumVars; v++) {
          std::vector<float> g(static_cast<size_t>(r.Nr) * static_cast<size_t>(r.Nc) * static_cast<size_t>(r.Nl[v]) + 1);
          tlgReadGrid(&r, t, v, g.data());
        }
      tlgPrintStruct(&r);
      EXPECT_EQ(tlgCloseFile(&r), 1);
    } else {
      EXPECT_EQ(r.FileDesc, -1);
    }
    return {opened, out.finish()};
  }
};

TEST_F(Corrupt, TruncatedAnywhere) {
  const size_t header_end = items.back().at + 8;
  for (size_t cut = 0; cut < good.size(); cut += (cut < header_end ? 3 : 37)) {
    auto [opened, text] = exercise(good.substr(0, cut));
    if (cut < 8) {
      EXPECT_FALSE(opened);
      EXPECT_EQ(text, "Error: not a tlg file\n") << cut;
    } else if (cut < header_end) {
      EXPECT_FALSE(opened) << cut;
      EXPECT_NE(text.find("Error while reading header, premature EOF\n"), std::string::npos) << cut;
    } else if (cut < good.size()) {
      // The header is whole; the grids cut short say so when read.
      EXPECT_TRUE(opened) << cut;
      EXPECT_NE(text.find("Error in tlgReadCompressedGrid: read failed, bad file?\n"), std::string::npos) << cut;
    }
  }
}

TEST_F(Corrupt, PatchedLengths) {
  const int32_t lengths[] = {-1, -8, INT32_MIN, 0, 3, 1 << 20, INT32_MAX};
  for (const Item& it : items) {
    if (it.at == 0) continue;  // the magic has its own test
    for (int32_t len : lengths) {
      std::string b = good;
      ItemWriter w;
      w.i32(len);
      b.replace(it.at + 4, 4, w.bytes);
      auto [opened, text] = exercise(b);
      if (it.tag == 9999) {
        // The end item only says where the grids begin.
        if (len < 0) {
          EXPECT_FALSE(opened) << len;
        }
        continue;
      }
      if (len != it.length) {
        EXPECT_FALSE(opened) << "tag " << it.tag << " length " << len;
        EXPECT_NE(text.find("Error while reading header"), std::string::npos) << it.tag << " " << len;
      }
    }
  }
}

TEST_F(Corrupt, PatchedCountsAndIndices) {
  struct Case {
    int32_t tag;
    size_t field;  // byte offset of the patched int within the payload
    int32_t value;
    bool opens;
  } cases[] = {
      {1001, 0, -1, false},      {1001, 0, 401, false},       {1001, 0, INT32_MAX, false},
      {1002, 0, -5, false},      {1002, 0, 31, false},        {1002, 0, INT32_MIN, false},
      {1004, 0, 100000, false},  {1005, 0, 100000, false},    {1004, 0, -3, false},
      {1005, 0, INT32_MAX, false}, {1004, 0, 1, true},        // advisory: too few rows
      {1007, 4, 101, false},     {1007, 4, -1, false},        {1008, 4, 100, false},
      {1008, 4, -7, false},      {1007, 4, INT32_MAX, false}, {1014, 0, 3, false},
      {1014, 0, 0, false},       {1003, 0, 30, false},        {1003, 0, -1, false},
      {1015, 0, 31, false},      {1010, 0, 400, false},       {1011, 0, -1, false},
      {1012, 0, 30, false},      {1013, 0, INT32_MAX, false}, {2000, 0, 9, true},
      {3000, 0, 5, false},       {3000, 0, -1, false},        {2100, 0, 102, false},
      {2100, 0, -1, false},      {2100, 0, 100, false},       {3100, 0, 101, false},
      {3100, 0, 0, false},
  };
  for (const Case& c : cases) {
    std::string b = good;
    bool found = false;
    for (const Item& it : items) {
      if (it.tag != c.tag) continue;
      ItemWriter w;
      w.i32(c.value);
      b.replace(it.at + 8 + c.field, 4, w.bytes);
      found = true;
      break;
    }
    ASSERT_TRUE(found) << c.tag;
    auto [opened, text] = exercise(b);
    EXPECT_EQ(opened, c.opens) << "tag " << c.tag << " value " << c.value << "\n" << text;
    EXPECT_FALSE(text.empty()) << c.tag;  // something was said about it
  }
}

TEST_F(Corrupt, NamesWithoutTerminators) {
  std::string b = good;
  for (const Item& it : items) {
    if (it.tag == 1000) b.replace(it.at + 8, 10, "ABCDEFGHIJ");
    if (it.tag == 1003) b.replace(it.at + 12, 10, "NNNNNNNNNN");
    if (it.tag == 1015) b.replace(it.at + 12, 20, "UUUUUUUUUUUUUUUUUUUU");
  }
  auto [opened, text] = exercise(b);
  ASSERT_TRUE(opened);
  EXPECT_NE(text.find("File format: tlg  version: ABCDEFGHI\n"), std::string::npos);
  EXPECT_NE(text.find("  1  NNNNNNNNN  UUUUUUUUUUUUUUUUUUU   3     4     2      0"), std::string::npos) << text;
}

TEST_F(Corrupt, HostileItemsAfterTheHeader) {
  // A run of unknown items with zero length ends at the end of the file.
  ItemWriter w;
  w.magic();
  for (int i = 0; i < 1000; i++) {
    w.i32(4321);
    w.i32(0);
  }
  auto [opened, text] = exercise(w.bytes);
  EXPECT_FALSE(opened);
  EXPECT_NE(text.find("Error while reading header, premature EOF\n"), std::string::npos);
  // An unknown item whose length points far beyond the end.
  ItemWriter far;
  far.magic();
  far.i32(4321);
  far.i32(INT32_MAX);
  far.end(0);
  auto [opened2, text2] = exercise(far.bytes);
  EXPECT_FALSE(opened2);
  EXPECT_NE(text2.find("Unknown tag: 4321  length=2147483647\n"), std::string::npos);
  // An unknown item with a negative length would go backwards forever.
  ItemWriter back;
  back.magic();
  back.i32(4321);
  back.i32(-16);
  back.end(0);
  auto [opened3, text3] = exercise(back.bytes);
  EXPECT_FALSE(opened3);
  EXPECT_NE(text3.find("bad length -16"), std::string::npos);
}

}  // namespace
