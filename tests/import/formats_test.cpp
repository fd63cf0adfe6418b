// Input format recognition, the grid file reader, and hostile inputs: each
// gives its message and leaves the database as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "../util/grpak_fixture.h"
#include "import/projlist.h"
#include "import/readers.h"
#include "import_fixture.h"

using namespace talvor::importer;
using namespace talvor::test;

namespace {

std::string padded(std::string head, size_t size = 200, char fill = 'x') {
  head.resize(std::max(size, head.size()), fill);
  return head;
}

TEST(Formats, Recognition) {
  TempDir dir;
  std::string epa_late(200, 'x');
  epa_late.replace(144, 16, "15IMAX    35NSPE");
  std::string epa_early(200, 'x');
  epa_early.replace(16, 8, "ZIGGY   ");
  const struct {
    const char* name;
    std::string bytes;
    int format;
  } cases[] = {
      {"KBDF0001", padded("TLG\n"), 1},  // the name wins over the content
      {"KBDF001", padded("   12\n"), 5},
      {"KBDF00001", padded("DSET x\n"), 4},
      {"GRID0001", padded(""), 6},
      {"epa1", epa_early, 2},
      {"epa2", epa_late, 2},
      {"grid.tlg", padded("TLG\n"), 3},
      {"old.grp", padded("\x80\x80\x80\x81"), 3},
      {"upper.ctl", padded("DSET ^data.bin\n"), 4},
      {"lower.ctl", padded("dset ^data.bin\n"), 4},
      {"mixed.ctl", padded("DSet ^data.bin\n"), 4},
      {"vis", padded("   12   40   30   20\n"), 5},
      {"vis99", padded("99\n"), 5},
      {"vis0", padded("   0 40\n"), 0},
      {"vis100", padded("100\n"), 0},
      {"signed", padded("  -5\n"), 0},
      {"blank", std::string(200, ' '), 0},
      {"short.ctl", "DSET ^data.bin\n", 4},  // a descriptor of a few lines
      {"tiny.ctl", "dset", 4},
      {"cut.ctl", "DSE", 0},
      {"short.vis", padded("   12\n", 199), 0},
      {"empty", "", 0},
  };
  for (const auto& c : cases) {
    write_file(dir.file(c.name), c.bytes);
    EXPECT_EQ(determine_file_format(dir.file(c.name).c_str()), c.format) << c.name;
  }
  EXPECT_EQ(determine_file_format(dir.file("missing").c_str()), 0);
  EXPECT_EQ(determine_file_format(dir.path().c_str()), 0);
}

// Files that give nothing: a message each, the database untouched, and
// reading goes on with the next file.
TEST(Formats, HostileInputsGiveAMessageAndNothingElse) {
  TempDir dir;
  write_file(dir.file("empty"), "");
  write_file(dir.file("picture.png"), padded("\x89PNG\r\n\x1a\n", 300, '\0'));
  write_file(dir.file("GRID0001"), padded(""));
  std::string epa(200, 'x');
  epa.replace(16, 8, "MMOUT   ");
  write_file(dir.file("mm4"), epa);
  write_file(dir.file("KBDF0001"), padded(""));
  write_file(dir.file("desc.ctl"), padded("DSET ^d.bin\n"));
  write_file(dir.file("run.vis"), padded("  3 10 10 5\n"));
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  const struct {
    std::string name;
    std::string message;
  } cases[] = {
      {dir.file("missing"), "Warning:  couldn't open " + dir.file("missing") + "\n"},
      {dir.path(), "Warning:  " + dir.path() + " is not a regular file\n"},
      {dir.file("fifo"), "Warning:  " + dir.file("fifo") + " is not a regular file\n"},
      {dir.file("empty"), "Warning:  " + dir.file("empty") + " is of unknown type\n"},
      {dir.file("picture.png"), "Warning:  " + dir.file("picture.png") + " is of unknown type\n"},
      {dir.file("GRID0001"), "Warning: can't read Sarvic GRID files on this system.\n"},
      {dir.file("mm4"), "Warning:  Can't read EPA mm4 files on this system\n"},
      {dir.file("KBDF0001"), "Error: " + dir.file("KBDF0001") +
                                 " is not a sound KBDF file (the file is shorter than its header), file ignored\n"},
      {dir.file("desc.ctl"), "Warning: unknown token: " + std::string(188, 'x') + "\nError: " + dir.file("desc.ctl") +
                                 " has no usable XDEF, YDEF, ZDEF, TDEF or VARS line, file ignored\n"},
      {dir.file("run.vis"), "Error: bad VIS block header\nError: variable 1 of " + dir.file("run.vis") +
                                " can't be read, the rest of the file is ignored\n"},
  };
  for (const auto& c : cases) {
    Session s({c.name});
    EXPECT_EQ(s.printed, c.message);
    EXPECT_EQ(s.db->NumGrids, 0) << c.name;
  }
}

// Grid files the library refuses, and grid files it accepts but whose
// projection or vertical system the importer cannot use: each is refused
// whole with a message, and no list entry stays behind.
TEST(Formats, CorruptAndUnusableGridFiles) {
  TempDir dir;
  GridFile f;
  f.vertical = 2;
  f.vert_args = {0, 1, 2};
  write_grid_file(dir.file("good.tlg"), f);
  const std::string good = read_file(dir.file("good.tlg"));
  GridFile lambert;
  lambert.projection = 2;
  lambert.proj_args = {30, 60, 0, 0, 90, 100};
  write_grid_file(dir.file("cone.tlg"), lambert);

  const std::string bad = dir.file("bad.tlg");
  const struct {
    const char* what;
    std::string bytes;
    std::string message;  // what the importer adds to the library's messages
  } cases[] = {
      {"truncated header", good.substr(0, 250), ""},
      {"bad projection number", patched(good, 3000, 8, 9), ""},
      {"bad vertical number", patched(good, 2000, 8, 9),
       "Error: " + bad + " has no valid vertical coordinate system, file ignored\n"},
      {"no projection", patched(good, 3000, 0, 7777), "Error: " + bad + " has no valid map projection, file ignored\n"},
      {"heights that do not increase", patched(good, 2100, 8 + 4 + 8, 0, true),
       "Error in VCS, heights should increase: hgt[1]=1 hgt[2]=0\n"
       "Error: " + bad + " has a bad vertical coordinate system, file ignored\n"},
      {"no rows", patched(good, 1004, 8, 1), "Error: " + bad + " has fewer than 2 rows or columns, file ignored\n"},
      {"a cone that does not exist", read_file(dir.file("cone.tlg")),
       "Error: Lat1 must be >= Lat2\nError: " + bad + " has a bad map projection, file ignored\n"},
  };
  for (const auto& c : cases) {
    write_file(bad, c.bytes);
    Session s({bad});
    EXPECT_EQ(s.db->NumGrids, 0) << c.what << "\n" << s.printed;
    EXPECT_EQ(s.db->NumProj, 0) << c.what;
    EXPECT_EQ(s.db->NumVcs, 0) << c.what;
    if (c.message.empty())
      EXPECT_NE(s.printed.find("Error"), std::string::npos) << c.what << "\n" << s.printed;
    else
      EXPECT_NE(s.printed.find(c.message), std::string::npos) << c.what << "\n" << s.printed;
  }
  // The good file still reads after all that.
  Session s({bad, dir.file("good.tlg")});
  EXPECT_EQ(s.db->NumGrids, 1);
}

// A grid file gives one grid per step and variable, step by step; the
// file's projection is one entry, and variables of one level range share a
// vertical-system entry.
TEST(Formats, GridFileGrids) {
  TempDir dir;
  GridFile f;
  f.names = {"U", "V", "T", "RH"};
  f.units = {"", "m/s", "K", "%"};
  f.levels = {3, 3, 3, 2};
  f.lowlev = {0, 0, 1, 0};
  f.steps = 3;
  write_grid_file(dir.file("a.tlg"), f);
  GridFile g = f;
  g.names = {"U"};
  g.units = {"knots"};
  g.levels = {3};
  g.lowlev = {0};
  g.steps = 1;
  g.first_date = 95010;
  write_grid_file(dir.file("b.tlg"), g);
  Session s({dir.file("a.tlg"), dir.file("b.tlg")});
  ASSERT_EQ(s.db->NumGrids, 13);
  EXPECT_EQ(s.db->NumProj, 1);
  EXPECT_EQ(s.db->NumVcs, 3);
  std::string order;
  for (const grid_info* x = s.db->FirstGrid; x; x = x->Next)
    order += x->VarName + std::to_string(x->TimeStep) + (x->FileName == dir.file("a.tlg") ? "a " : "b ");
  EXPECT_EQ(order, "U0a V0a T0a RH0a U1a V1a T1a RH1a U2a V2a T2a RH2a U0b ");
  const grid_info* u = s.db->Grid[0][0];
  const grid_info* t = s.db->Grid[0][2];
  EXPECT_EQ(u->Vcs, s.db->Grid[0][1]->Vcs);
  EXPECT_NE(u->Vcs, t->Vcs);
  EXPECT_EQ(t->Vcs->LowLev, 1);
  EXPECT_EQ(u->Units, "");
  EXPECT_EQ(s.db->Units[0], "knots");  // from the first grid that has units
  EXPECT_EQ(u->Position, -1);
  EXPECT_EQ(u->Format, FORMAT_TLG);

  // Values as the library reads them.
  auto header = open_tlg(dir.file("a.tlg"));
  ASSERT_TRUE(header);
  const std::vector<float> want = read_tlg_grid(header.get(), 2, 3);
  tlgCloseFile(header.get());
  values got = get_file_data(s.db->Grid[2][3]);
  ASSERT_TRUE(got);
  EXPECT_EQ(std::vector<float>(got.get(), got.get() + want.size()), want);

  // A file replaced by one of another shape since it was listed.
  g.nr = 7;
  write_grid_file(dir.file("b.tlg"), g);
  StdoutCapture c;
  EXPECT_FALSE(get_file_data(s.db->Grid[3][0]));
  EXPECT_EQ(c.finish(), "Error: " + dir.file("b.tlg") + " has changed since it was read\n");
}

// A file of the older compressed format reads like a current one.
TEST(Formats, OlderCompressedFormat) {
  TempDir dir;
  write_file(dir.file("old.grp"), grpak::encode(grpak::make_file(grpak::kB, 2, 2, 3, 4, 3)));
  Session s({dir.file("old.grp")});
  ASSERT_EQ(s.db->NumGrids, 4) << s.printed;
  auto header = open_tlg(dir.file("old.grp"));
  ASSERT_TRUE(header);
  for (int t = 0; t < 2; t++)
    for (int v = 0; v < 2; v++) {
      const std::vector<float> want = read_tlg_grid(header.get(), t, v);
      values got = get_file_data(s.db->Grid[t][v]);
      ASSERT_TRUE(got);
      EXPECT_EQ(std::vector<float>(got.get(), got.get() + want.size()), want);
    }
  tlgCloseFile(header.get());
}

TEST(Formats, UnknownFormatCodeOfAGrid) {
  grid_info g;
  g.Format = 9;
  StdoutCapture c;
  EXPECT_FALSE(get_file_data(&g));
  EXPECT_EQ(c.finish(), "Internal error in get_grid_data()\n");
}

}  // namespace
