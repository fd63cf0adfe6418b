// The KBDF reader: files made with the tools' own routines list the grids
// of the used slots with the projection, levels and values the directory
// words give; damaged and lying files are refused or skipped with a message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "../sarvic/kbdf_fixture.h"
#include "common/rules.h"
#include "import/projlist.h"
#include "import/readers.h"
#include "reader_fixture.h"
#include "sarvic/kbdf.h"
#include "sarvic/sarvic.h"

using namespace talvor::importer;
using namespace talvor::test;
using talvor::test::kbdf::InTempDir;

namespace {

constexpr int kFile = 7;
constexpr int kMaxSize = 60000;  // 1666 slots

// One grid put through igpt3d_: its directory words and a value formula.
struct Put {
  int slot;
  int nr, nc, nl;
  const char* name;
  int projection = 4, lat = 500000, lon = 1000000, rowinc = 10000, colinc = 20000;
  int vertical = 1, top = 15000, levinc = 500;
  int date = 95213, time = 120000;
};

float value(int slot, int r, int c, int l) { return 1000.0f * slot + 100.0f * l + 10.0f * r + 0.5f * c - 3.0f; }

void put(const Put& p) {
  std::vector<float> v(static_cast<size_t>(p.nr) * p.nc * p.nl);
  for (int l = 0; l < p.nl; l++)
    for (int c = 0; c < p.nc; c++)
      for (int r = 0; r < p.nr; r++) v[static_cast<size_t>(r + p.nr * (c + p.nc * l))] = value(p.slot, r, c, l);
  int32_t entry[64] = {};
  entry[5] = p.date;
  entry[6] = p.time;
  std::memcpy(&entry[8], p.name, 4);
  std::memcpy(&entry[9], "K   ", 4);
  entry[21] = p.projection;
  entry[22] = p.lat;
  entry[23] = p.lon;
  entry[24] = p.rowinc;
  entry[25] = p.colinc;
  entry[30] = p.vertical;
  entry[31] = p.top;
  entry[32] = p.levinc;
  const int n = kFile, g = -p.slot;
  int used = 0;
  ASSERT_EQ(igpt3d_(&n, &g, v.data(), &p.nr, &p.nc, &p.nl, entry, &used), 0);
  ASSERT_EQ(used, p.slot);
}

void make(const std::vector<Put>& grids) {
  const int n = kFile, maxsize = kMaxSize;
  int32_t description[8] = {};
  ASSERT_EQ(igmk3d_(&n, description, &maxsize), 0);
  for (const Put& p : grids) put(p);
}

std::string kbdf_name() { return talvor::sarvic::kbdf_name(kFile); }

}  // namespace

// The Part's directory words, one grid each: sizes out of range, free and
// deleted slots add nothing; a blank name is given a placeholder; kinds 1
// and 4 are latitude-longitude grids; other kinds give no entry.
TEST(KbdfReader, ListsTheUsedSlotsWithTheirSystemsAndValues) {
  InTempDir in;
  make({
      {1, 5, 6, 20, "T   "},
      {2, 4, 3, 2, "    ", 1, 400000, 900000, 5000, 99999, 1, 2000, 1000, 96001, 0},
      {3, 5, 6, 1, "SFC "},                                 // one level: passed over
      {4, 3, 3, 3, "GONE"},                                 // deleted below
      {5, 3, 4, 3, "W   ", 2, 0, 0, 0, 0, 2, 0, 0},         // no lat-lon grid, no equal levels
      {6, 201, 2, 2, "WIDE"},                               // too many rows
      {9, 2, 2, 100, "TALL", 4, 0, 0, 10000, 10000, 1, 99000, 1000},
  });
  ASSERT_EQ(talvor::sarvic::kbdf_free_slot(kFile, 4), 0);
  talvor::sarvic::lw_close_all();

  Session s({kbdf_name()});
  EXPECT_EQ(s.printed, "Warning: the grid in slot 2 of KBDF0007 has no name, it is called SLOT2\n");
  std::vector<grid_info*> g = grids_of(s.db.get());
  ASSERT_EQ(g.size(), 4u);
  // Sorted: 95213 before 96001; in order of first appearance within a time.
  EXPECT_EQ(g[0]->VarName, "T");
  EXPECT_EQ(g[1]->VarName, "W");
  EXPECT_EQ(g[2]->VarName, "TALL");
  EXPECT_EQ(g[3]->VarName, "SLOT2");

  const grid_info& t = *g[0];
  EXPECT_EQ(t.Format, FORMAT_KBDF);
  EXPECT_EQ(t.FileName, kbdf_name());
  EXPECT_EQ(t.Position, 4 * 128064);
  EXPECT_EQ(t.TimeStep, -1);
  EXPECT_EQ(t.VarNum, -1);
  EXPECT_EQ(t.Units, "");
  EXPECT_EQ(t.DateStamp, 95213);
  EXPECT_EQ(t.TimeStamp, 120000);
  ASSERT_TRUE(t.Proj && t.Vcs);
  EXPECT_EQ(t.Proj->Kind, 1);
  EXPECT_EQ(t.Proj->Nr, 5);
  EXPECT_EQ(t.Proj->Nc, 6);
  EXPECT_EQ(t.Proj->Args, (std::vector<float>{50, 100, 1, 2}));
  EXPECT_EQ(t.Vcs->Kind, 1);
  EXPECT_EQ(t.Vcs->Nl, 20);
  EXPECT_EQ(t.Vcs->Args, (std::vector<float>{5.5f, 0.5f}));  // 15 km - 19 x 0.5 km

  // Kind 1: the row spacing serves the columns too.
  ASSERT_TRUE(g[3]->Proj && g[3]->Vcs);
  EXPECT_EQ(g[3]->Proj->Args, (std::vector<float>{40, 90, 0.5f, 0.5f}));
  EXPECT_EQ(g[3]->Vcs->Args, (std::vector<float>{1, 1}));
  EXPECT_EQ(g[3]->Position, 4 * (128064 + kMaxSize));
  EXPECT_FALSE(g[1]->Proj);
  EXPECT_FALSE(g[1]->Vcs);
  ASSERT_TRUE(g[2]->Vcs);
  EXPECT_EQ(g[2]->Vcs->Nl, 100);

  const int slots[] = {1, 5, 9, 2};
  for (size_t i = 0; i < g.size(); i++) {
    const int slot = slots[i];
    expect_values(g[i], [slot](int r, int c, int l) { return value(slot, r, c, l); });
  }
}

// A file of T at two times goes through make with its own grid and levels:
// the same values, dates and systems in the grid file.
TEST(KbdfReader, MakesAGridFileOfTheSameValues) {
  InTempDir in;
  make({{1, 5, 6, 4, "T   "}, {2, 5, 6, 4, "T   ", 4, 500000, 1000000, 10000, 20000, 1, 15000, 500, 95213, 180000}});
  talvor::sarvic::lw_close_all();
  Session s({kbdf_name()});
  ASSERT_TRUE(make_file(s, in.file("out.tlg")));
  auto h = open_tlg(in.file("out.tlg"));
  ASSERT_TRUE(h);
  EXPECT_EQ(h->NumTimes, 2);
  EXPECT_EQ(h->NumVars, 1);
  EXPECT_EQ(h->TimeStamp[1], 180000);
  EXPECT_EQ(h->Projection, 1);
  EXPECT_EQ(h->ProjArgs[0], 50.0f);
  EXPECT_EQ(h->VerticalSystem, 1);
  EXPECT_EQ(h->VertArgs[0], 13.5f);
  tlgCloseFile(h.get());
  auto grids = read_all_grids(in.file("out.tlg"));
  ASSERT_EQ(grids.size(), 2u);
  for (int t = 0; t < 2; t++)
    for (int l = 0; l < 4; l++)
      for (int c = 0; c < 6; c++)
        for (int r = 0; r < 5; r++)
          ASSERT_EQ(grids[static_cast<size_t>(t)][0][static_cast<size_t>(r + 5 * (c + 6 * l))], value(t + 1, r, c, l));
}

// Files that lie: refused whole when the header or directory does not hold
// together; a damaged slot is skipped with a warning and the rest listed.
TEST(KbdfReader, HostileFilesAreRefusedOrSkipped) {
  InTempDir in;
  using namespace talvor::test::kbdf;
  kbdf::Grid grid;  // 3 x 4 x 2 on slot 1 or 2
  struct Case {
    const char* what;
    std::function<Image()> image;
    std::string printed;
    size_t grids;
  };
  const std::string name = file_name(1);
  const Case cases[] = {
      {"sound", [&] { Image im = made_file(1000, 95001, nullptr, 3); put_grid(im, 1, grid, 1); put_grid(im, 2, grid, 2); return im; },
       "", 2},
      {"too many slots", [&] { Image im = made_file(1000, 95001, nullptr, 3); im.words[11] = 2001; return im; },
       "Error: KBDF0001 is not a sound KBDF file (the slot count is beyond the format's limit), file ignored\n", 0},
      {"data start", [&] { Image im = made_file(1000, 95001, nullptr, 3); im.words[12] = 0; return im; },
       "Error: KBDF0001 is not a sound KBDF file (the data start is not 128064), file ignored\n", 0},
      {"cut in the directory", [&] { Image im = made_file(1000, 95001, nullptr, 3); im.words.resize(64 * 3); return im; },
       "Error: KBDF0001 is not a sound KBDF file (the file ends inside its directory), file ignored\n", 0},
      {"size word lies", [&] {
         Image im = made_file(1000, 95001, nullptr, 3);
         put_grid(im, 1, grid, 1);
         put_grid(im, 2, grid, 2);
         im.words[64 * 1] = 999;
         return im;
       },
       "Warning: slot 1 of KBDF0001 skipped: rows x columns x levels is not the grid size\n", 1},
      {"offset lies", [&] {
         Image im = made_file(1000, 95001, nullptr, 3);
         put_grid(im, 1, grid, 1);
         im.words[64 * 1 + 4] = 0;
         return im;
       },
       "Warning: slot 1 of KBDF0001 skipped: the grid is not at its slot's data offset\n", 0},
      {"negative MaxSize", [&] { Image im = made_file(1000, 95001, nullptr, 3); im.words[10] = 0xFFFFFFFFu; return im; },
       "Error: KBDF0001 is not a sound KBDF file (the largest grid size is not above 0), file ignored\n", 0},
  };
  for (const Case& c : cases) {
    write_file(in.file(name), c.image().bytes());
    Session s({name});
    EXPECT_EQ(s.printed, c.printed) << c.what;
    EXPECT_EQ(static_cast<size_t>(s.db->NumGrids), c.grids) << c.what;
    EXPECT_EQ(s.db->NumProj + s.db->NumVcs, c.grids ? 2 : 0) << c.what;
  }
}

// Values are read only from what the file holds now: a slot whose data run
// past the end of the file is listed and its read says so; a file changed
// since it was listed is not read as the old one.
TEST(KbdfReader, ReadingValuesChecksTheFileAgain) {
  InTempDir in;
  using namespace talvor::test::kbdf;
  kbdf::Grid grid;
  Image im = made_file(1000, 95001, nullptr, 3);
  put_grid(im, 1, grid, 1);
  put_grid(im, 2, grid, 2);
  const std::string name = file_name(1);
  std::string bytes = im.bytes();
  write_file(in.file(name), bytes.substr(0, bytes.size() - 4));
  Session s({name});
  std::vector<grid_info*> g = grids_of(s.db.get());
  ASSERT_EQ(g.size(), 2u);
  expect_values(g[0], [](int r, int c, int l) { return kbdf::value(1, static_cast<size_t>(r + 3 * (c + 4 * l))); });
  {
    StdoutCapture out;
    EXPECT_FALSE(get_file_data(g[1]));
    EXPECT_EQ(out.finish(), "Error:  read grid data from KBDF0001 failed\n");
  }
  // The first slot now holds a grid of another shape.
  kbdf::Grid other = grid;
  other.rows = 4;
  other.columns = 3;
  put_grid(im, 1, other, 1);
  write_file(in.file(name), im.bytes());
  StdoutCapture out;
  EXPECT_FALSE(get_file_data(g[0]));
  EXPECT_EQ(out.finish(), "Error: KBDF0001 has changed since it was read\n");
}
