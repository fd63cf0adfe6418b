// The VIS reader: files written by an encoder of the test's own list their
// variables with the words of their integer blocks and unpack to the values
// the packing formulas give; the Part's packing cases; counts out of range,
// blocks that lie and files cut short.
#include <gtest/gtest.h>

#include <cstdio>

#include "common/rules.h"
#include "import/projlist.h"
#include "import/readers.h"
#include "reader_fixture.h"

using namespace talvor::importer;
using namespace talvor::test;

namespace {

const char* const kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz{|";

// A block of packed numbers: the header, then 78 / d numbers a line.
std::string block(const std::vector<int64_t>& v, int bits, double bias, double scale) {
  char head[100];
  std::snprintf(head, sizeof head, "%zu %d %f %f\n", v.size(), bits, bias, scale);
  std::string b = head;
  const int d = (bits + 5) / 6, per = 78 / d;
  for (size_t i = 0; i < v.size(); i++) {
    std::string number(static_cast<size_t>(d), '0');
    int64_t x = v[i];
    for (int k = d - 1; k >= 0; k--, x /= 64) number[static_cast<size_t>(k)] = kDigits[x % 64];
    b += number;
    if ((i + 1) % static_cast<size_t>(per) == 0 || i + 1 == v.size()) b += '\n';
  }
  return b;
}

// The descriptive words of a variable, packed with a bias that keeps every
// digit value positive.
constexpr int kWordBias = 1 << 30;
struct Words {
  int date = 95213, time = 120000;
  int lat = 500000, lon = 1000000, latinc = 10000, loninc = 20000;
  int top = 15000, levinc = 500;
};
std::string int_block(const Words& w, int count = 64) {
  std::vector<int64_t> v(static_cast<size_t>(count), kWordBias);
  auto set = [&](size_t i, int x) {
    if (i < v.size()) v[i] = int64_t{x} + kWordBias;
  };
  set(5, w.date);
  set(6, w.time);
  set(22, w.lat);
  set(23, w.lon);
  set(24, w.latinc);
  set(25, w.loninc);
  set(31, w.top);
  set(32, w.levinc);
  return block(v, 32, kWordBias, 1.0);
}

// The packed value of variable v at (row, column, level): 12 bits, scale 10, bias 5.
int64_t packed(int v, int r, int c, int l) { return (1000 * v + 100 * l + 17 * r + 3 * c) % 4096; }
float unpacked(int v, int r, int c, int l) { return static_cast<float>(packed(v, r, c, l)) / 10.0f - 5.0f; }

struct Vis {
  int nc = 5, nr = 4, nl = 3;
  std::vector<double> heights = {1000, 2500, 4000};  // metres; empty: equally spaced
  std::vector<std::string> names = {"TEMP    kelvin", "W"};
  Words words;
};

std::string value_block(int v, int nr, int nc, int nl) {
  std::vector<int64_t> x;
  for (int l = 0; l < nl; l++)
    for (int c = 0; c < nc; c++)
      for (int r = 0; r < nr; r++) x.push_back(packed(v, r, c, l));
  return block(x, 12, 5.0, 10.0);
}

std::string vis_file(const Vis& f) {
  char head[100];
  std::snprintf(head, sizeof head, "%4zu%4d%4d%4d\n", f.names.size(), f.nc, f.nr, f.nl);
  std::string b = head;
  for (size_t i = 0; i < f.heights.size(); i++) {
    char h[16];
    std::snprintf(h, sizeof h, "%8.1f", f.heights[i]);
    b += h;
    if (i % 10 == 9 || i + 1 == f.heights.size()) b += '\n';
  }
  for (size_t v = 0; v < f.names.size(); v++)
    b += f.names[v] + "\n" + int_block(f.words) + value_block(static_cast<int>(v), f.nr, f.nc, f.nl);
  return b;
}

}  // namespace

TEST(VisReader, ListsTheVariablesAndUnpacksTheirValues) {
  TempDir dir;
  const std::string name = dir.file("run.vis");
  Vis f;
  f.names = {"TEMP    kelvin", "        ", "W"};
  const std::string text = vis_file(f);
  write_file(name, text);
  Session s({name});
  EXPECT_EQ(s.printed, "Warning: variable 2 of " + name + " has no name, it is called VAR2\n");
  std::vector<grid_info*> g = grids_of(s.db.get());
  ASSERT_EQ(g.size(), 3u);
  const char* const names[] = {"TEMP", "VAR2", "W"};
  for (size_t v = 0; v < g.size(); v++) {
    const grid_info& x = *g[v];
    EXPECT_EQ(x.VarName, names[v]);
    EXPECT_EQ(x.Format, FORMAT_QMVIS);
    EXPECT_EQ(x.FileName, name);
    EXPECT_EQ(x.Nr, 4);
    EXPECT_EQ(x.Nc, 5);
    EXPECT_EQ(x.Nl, 3);
    EXPECT_EQ(x.DateStamp, 95213);
    EXPECT_EQ(x.TimeStamp, 120000);
    // The value block's header begins where the grid's position says.
    EXPECT_EQ(text.compare(static_cast<size_t>(x.Position), 10, "60 12 5.00"), 0) << text.substr(x.Position, 10);
    ASSERT_TRUE(x.Proj && x.Vcs);
    EXPECT_EQ(x.Proj->Kind, 1);
    EXPECT_EQ(x.Proj->Args, (std::vector<float>{50, 100, 1, 2}));
    EXPECT_EQ(x.Vcs->Kind, 2);
    EXPECT_EQ(x.Vcs->Args, (std::vector<float>{1, 2.5f, 4}));
    const int vv = static_cast<int>(v);
    expect_values(&x, [vv](int r, int c, int l) { return unpacked(vv, r, c, l); });
  }
  EXPECT_EQ(g[0]->Proj, g[2]->Proj);

  ASSERT_TRUE(make_file(s, dir.file("run.tlg")));
  auto grids = read_all_grids(dir.file("run.tlg"));
  ASSERT_EQ(grids.size(), 1u);
  ASSERT_EQ(grids[0].size(), 3u);
  EXPECT_EQ(grids[0][2][3 + 4 * (4 + 5 * 2)], unpacked(2, 3, 4, 2));
}

// Without heights (a letter begins the next line) the levels are equally
// spaced from the top height and spacing words; more than 30 variables are
// all listed after the warning.
TEST(VisReader, EquallySpacedLevelsAndManyVariables) {
  TempDir dir;
  const std::string name = dir.file("many.vis");
  Vis f;
  f.nl = 20;
  f.heights.clear();
  f.names.clear();
  for (int v = 0; v < 35; v++) f.names.push_back("V" + std::to_string(v));
  write_file(name, vis_file(f));
  Session s({name});
  EXPECT_EQ(s.printed, "ERROR: " + name + " contains too many variables, limit is 30\n");
  std::vector<grid_info*> g = grids_of(s.db.get());
  ASSERT_EQ(g.size(), 35u);
  ASSERT_TRUE(g[34]->Vcs);
  EXPECT_EQ(g[34]->Vcs->Kind, 1);
  EXPECT_EQ(g[34]->Vcs->Args, (std::vector<float>{5.5f, 0.5f}));  // 15 km - 19 x 0.5 km
  EXPECT_EQ(g[0]->Vcs, g[34]->Vcs);
  expect_values(g[34], [](int r, int c, int l) { return unpacked(34, r, c, l); });
}

// The packing of the Part: two-character numbers, one-character numbers
// with the last digits and a character outside the alphabet, and an integer
// block whose scale and bias are cut to integers.
TEST(VisReader, PackedNumbers) {
  TempDir dir;
  auto with_text = [&](const std::string& text) {
    write_file(dir.file("block"), text);
    return std::fopen(dir.file("block").c_str(), "rb");
  };
  int64_t n = 0;
  std::FILE* f = with_text("3 12 5.0 10.0\n10000z\n");
  values v = read_float_block(f, &n);
  std::fclose(f);
  ASSERT_TRUE(v);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(v[0], 64.0f / 10.0f - 5.0f);  // '1' '0': 64
  EXPECT_EQ(v[1], -5.0f);
  EXPECT_EQ(v[2], 61.0f / 10.0f - 5.0f);  // '0' 'z'


  f = with_text("5 6 0 1\nz{|~\x80\n");
  v = read_float_block(f, &n);
  std::fclose(f);
  ASSERT_TRUE(v);
  EXPECT_EQ(std::vector<float>(v.get(), v.get() + 5), (std::vector<float>{61, 62, 63, 0, 0}));

  // 80 numbers of one character: 78 on the first line, 2 on the second.
  f = with_text("80 6 0 1\n" + std::string(78, '1') + "\n22\n");
  v = read_float_block(f, &n);
  std::fclose(f);
  ASSERT_TRUE(v);
  EXPECT_EQ(v[77], 1.0f);
  EXPECT_EQ(v[78], 2.0f);

  std::vector<int64_t> digits(33);
  for (size_t i = 0; i < digits.size(); i++) digits[i] = static_cast<int64_t>(i);
  f = with_text(block(digits, 6, 2.9, 1.7));
  std::vector<int32_t> words;
  ASSERT_TRUE(read_int_block(f, &words));
  std::fclose(f);
  ASSERT_EQ(words.size(), 33u);
  for (int i = 0; i < 33; i++) EXPECT_EQ(words[static_cast<size_t>(i)], i - 2);
}

// Counts out of range refuse the file; a block that lies about its count
// skips its variable; a file cut short keeps the variables before the cut.
TEST(VisReader, HostileFiles) {
  TempDir dir;
  const std::string name = dir.file("bad.vis");
  const std::string good = vis_file(Vis{});
  const std::string ignored = ", file ignored\n";
  const struct {
    std::string what, text, printed;
    int grids;
  } cases[] = {
      {"201 columns", "   2 201   4   3\n", "Error: " + name + " gives 201 columns and 4 rows, the range is [2,200]" + ignored, 0},
      {"1 row", "   2   5   1   3\n", "Error: " + name + " gives 5 columns and 1 rows, the range is [2,200]" + ignored, 0},
      {"no levels", "   2   5   4   0\n", "Error: " + name + " gives 0 levels, the range is [1,100]" + ignored, 0},
      {"101 levels", "   2   5   4 101\n", "Error: " + name + " gives 101 levels, the range is [1,100]" + ignored, 0},
      {"100 variables", " 100   5   4   3\n", "Error: " + name + " gives 100 variables, the range is [1,99]" + ignored, 0},
      {"counts", "  2  x\n", "Error: " + name + " does not begin with the four counts of a VIS file" + ignored, 0},
      {"cut in the second variable", good.substr(0, good.size() - 20),
       "Error: VIS block ends before its 60 values\nError: variable 2 of " + name +
           " can't be read, the rest of the file is ignored\n", 1},
      {"a value block of another size", replaced(good, "60 12 5.0", "59 12 5.0"),
       "Warning: variable TEMP of " + name + " has 59 values, not 4 x 5 x 3, skipped\n", 1},
      {"zero scale", replaced(good, "60 12 5.000000 10.000000", "60 12 5.000000 0"),
       "Error: bad VIS block header: 60 values of 12 bits, scale 0\nError: variable 1 of " + name +
           " can't be read, the rest of the file is ignored\n", 0},
      {"37 bits", replaced(good, "60 12 5.0", "60 37 5.0"),
       "Error: bad VIS block header: 60 values of 37 bits, scale 10\nError: variable 1 of " + name +
           " can't be read, the rest of the file is ignored\n", 0},
      {"too few words", replaced(good, "64 32", "32 32"),
       "Error: bad VIS block header: 32 values of 32 bits, scale 1\nError: variable 1 of " + name +
           " can't be read, the rest of the file is ignored\n", 0},
  };
  for (const auto& c : cases) {
    write_file(name, c.text);
    grid_db db;
    StdoutCapture out;
    EXPECT_EQ(get_qmvis_info(name.c_str(), &db), c.grids) << c.what;
    EXPECT_EQ(out.finish(), c.printed) << c.what;
  }
}
