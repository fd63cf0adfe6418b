// KBDF grid files through the library's routines, checked byte for byte
// against files built independently (kbdf_fixture.h), and hostile files that
// lie about their sizes and offsets or stop anywhere: refused, never read
// past, never written into.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <functional>
#include <tuple>
#include <string>
#include <vector>

#include "kbdf_fixture.h"
#include "sarvic/kbdf.h"

namespace {

using namespace talvor::sarvic;
namespace fx = talvor::test::kbdf;
using talvor::test::read_file;
using talvor::test::write_file;
using fx::InTempDir;

int today() {
  int d = 0;
  getday_(&d);
  return d;
}

int make(int n, const char* description32, int maxsize) {
  int32_t desc[8] = {};
  if (description32) std::memcpy(desc, description32, 32);
  return igmk3d_(&n, desc, &maxsize);
}

// An entry as a caller hands it over: geometry of a fixture grid, name and
// units in text order.
KbdfWords entry_of(const fx::Grid& g) {
  KbdfWords e{};
  e[E_DATE] = g.date;
  e[E_TIME] = g.time;
  std::memcpy(&e[E_NAME], g.name, 4);
  std::memcpy(&e[E_UNITS], g.units, 4);
  e[E_PROJECTION] = g.projection;
  e[E_LAT] = g.lat;
  e[E_LON] = g.lon;
  e[E_ROWINC] = g.rowinc;
  e[E_COLINC] = g.colinc;
  e[E_VERTICAL] = g.vertical;
  e[E_TOP] = g.top;
  e[E_LEVINC] = g.levinc;
  e[40] = g.extra;
  return e;
}

std::vector<float> values_of(const fx::Grid& g, int seed) {
  std::vector<float> v(static_cast<size_t>(g.rows * g.columns * g.levels));
  for (size_t i = 0; i < v.size(); i++) v[i] = fx::value(seed, i);
  return v;
}

int put(int n, int g, const fx::Grid& grid, int seed, int* slot) {
  const std::vector<float> v = values_of(grid, seed);
  KbdfWords e = entry_of(grid);
  return igpt3d_(&n, &g, v.data(), &grid.rows, &grid.columns, &grid.levels, e.data(), slot);
}

struct Got {
  int result = 0, nr = 0, nc = 0, nl = 0;
  std::vector<float> values;
  KbdfWords entry{};
};

Got get(int n, int g, int room = 100000) {
  Got r;
  r.values.assign(static_cast<size_t>(room > 0 ? room : 1), -1.0f);
  r.result = iggt3d_(&n, &g, &room, r.values.data(), &r.nr, &r.nc, &r.nl, r.entry.data());
  r.values.resize(static_cast<size_t>(r.nr * r.nc * r.nl));
  return r;
}

const char kDescription[] = "SURFACE ANALYSIS 96123 12Z RUN 1";

TEST(KbdfFiles, MakeWritesTheHeaderAndEveryEntryAsFill) {
  InTempDir in;
  const int date = today();
  ASSERT_EQ(make(1, kDescription, 9000), 0);
  EXPECT_TRUE(fx::same_bytes(read_file(in.file("KBDF0001")), fx::made_file(9000, date, kDescription).bytes()));
  ASSERT_EQ(make(2, nullptr, 100000), 0);
  EXPECT_TRUE(fx::same_bytes(read_file(in.file("KBDF0002")), fx::made_file(100000, date).bytes()));
  EXPECT_EQ(read_file(in.file("KBDF0002")).size(), 4u * 64 * 1001);
  ASSERT_EQ(make(3, nullptr, 100000001), 0);  // no slot at all
  EXPECT_EQ(read_file(in.file("KBDF0003")).size(), 256u);

  // A description whose first word is 0 stays zero whole.
  char zero_first[32];
  std::memcpy(zero_first, kDescription, 32);
  std::memset(zero_first, 0, 4);
  ASSERT_EQ(make(4, zero_first, 9000), 0);
  EXPECT_TRUE(fx::same_bytes(read_file(in.file("KBDF0004")), fx::made_file(9000, date).bytes()));

  // An existing file, even one that cannot be opened for writing, is left alone.
  EXPECT_EQ(make(1, nullptr, 500), 1);
  EXPECT_TRUE(fx::same_bytes(read_file(in.file("KBDF0001")), fx::made_file(9000, date, kDescription).bytes()));
  write_file(in.file("KBDF0005"), "x");
  ::chmod(in.file("KBDF0005").c_str(), 0444);
  EXPECT_EQ(make(5, nullptr, 9000), 1);
  EXPECT_TRUE(fx::same_bytes(read_file(in.file("KBDF0005")), "x"));

  EXPECT_EQ(make(0, nullptr, 9000), -1);
  EXPECT_EQ(make(10000, nullptr, 9000), -1);
  char name[8];
  const int n0 = 0, n1 = 1, n10000 = 10000, n6 = 6;
  EXPECT_EQ(igop3d_(&n0, name, 8), -1);
  EXPECT_EQ(igop3d_(&n10000, name, 8), -1);
  EXPECT_EQ(igop3d_(&n6, name, 8), -1);
  EXPECT_EQ(igop3d_(&n1, name, 8), 0);
  EXPECT_EQ(std::string(name, 8), "KBDF0001");
  EXPECT_EQ(get(0, 1).result, -2);
  EXPECT_EQ(get(10000, 1).result, -2);
  int slot = 0;
  EXPECT_EQ(put(10000, 0, fx::Grid{}, 1, &slot), -2);
  EXPECT_EQ(slot, -2);
  EXPECT_EQ(put(6, 0, fx::Grid{}, 1, &slot), -2);
}

TEST(KbdfFiles, InvalidMaxSizeEndsTheProgramBeforeAnythingIsMade) {
  InTempDir in;
  EXPECT_EXIT(make(7, nullptr, 0), ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(make(7, nullptr, -3), ::testing::ExitedWithCode(1), "");
  struct stat st {};
  EXPECT_NE(::stat(in.file("KBDF0007").c_str(), &st), 0);
}

TEST(KbdfFiles, PutAndGetMatchTheFormatByteForByte) {
  InTempDir in;
  const int date = today();
  ASSERT_EQ(make(1, kDescription, 9000), 0);
  fx::Image expected = fx::made_file(9000, date, kDescription);

  fx::Grid u;
  u.extra = 77;
  fx::Grid spd = u;
  spd.name = "SPD ";
  spd.units = "KTS ";
  spd.rows = 5;
  int slot = 0;
  ASSERT_EQ(put(1, 0, u, 1, &slot), 0);
  EXPECT_EQ(slot, 1);
  fx::put_grid(expected, 1, u, 1);
  ASSERT_EQ(put(1, -5, spd, 2, &slot), 0);
  EXPECT_EQ(slot, 5);
  fx::put_grid(expected, 5, spd, 2);
  ASSERT_EQ(put(1, 3, u, 3, &slot), 0);  // the first free slot from 3 on
  EXPECT_EQ(slot, 3);
  fx::put_grid(expected, 3, u, 3);
  EXPECT_TRUE(fx::same_bytes(read_file(in.file("KBDF0001")), expected.bytes()));
  // The name's bytes in text order, the units' reversed.
  const std::string bytes = read_file(in.file("KBDF0001"));
  EXPECT_EQ(bytes.substr(4 * (64 * 5 + 8), 8), std::string("SPD  STK", 8));
  EXPECT_EQ(bytes.substr(4 * (64 * 5 + 4), 4), std::string("\x00\x02\x80\xe0", 4));  // 128064 + 4 x 9000

  for (auto [g, seed, grid] : {std::tuple{1, 1, u}, {5, 2, spd}, {3, 3, u}}) {
    const Got r = get(1, g);
    ASSERT_EQ(r.result, 0) << g;
    EXPECT_EQ(r.values, values_of(grid, seed));
    EXPECT_EQ(r.nr, grid.rows);
    EXPECT_EQ(r.nc, grid.columns);
    EXPECT_EQ(r.nl, grid.levels);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r.entry[E_NAME]), 4), grid.name);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r.entry[E_UNITS]), 4), grid.units);
    EXPECT_EQ(r.entry[40], 77);  // carried along
    EXPECT_EQ(r.entry[E_OFFSET], (g - 1) * 9000 + 128064);
  }
  // Free slots, slot 0 and grids larger than the caller's room are no grids.
  for (auto [g, room] : {std::pair{2, 100000}, {0, 100000}, {2001, 100000}, {1, 23}}) {
    const Got r = get(1, g, room);
    EXPECT_EQ(r.result, -1) << g;
    EXPECT_EQ(r.nr + r.nc + r.nl, 0);
  }
  EXPECT_EQ(get(1, 1, 24).result, 0);
}

// A small file of 5 slots (fewer than the format allows) with MaxSize 24.
fx::Image five_slots() { return fx::made_file(24, 96001, kDescription, 5); }

TEST(KbdfFiles, SlotSearchSizeLimitsAndOverwrite) {
  InTempDir in;
  fx::Image im = five_slots();
  fx::Grid g;  // 3 x 4 x 2 = 24 values: exactly MaxSize
  for (int s : {5}) fx::put_grid(im, s, g, s);
  write_file(in.file("KBDF0002"), im.bytes());
  int slot = 0;
  // From 5 on every slot is in use: no wrap-around to the free slots 1 to 4.
  EXPECT_EQ(put(2, 5, g, 9, &slot), -1);
  EXPECT_EQ(slot, -1);
  EXPECT_EQ(put(2, 6, g, 9, &slot), -1);  // beyond the last slot
  EXPECT_EQ(put(2, -6, g, 9, &slot), -1);
  fx::Grid bigger = g;
  bigger.levels = 3;  // 36 values > MaxSize
  EXPECT_EQ(put(2, 0, bigger, 9, &slot), -1);
  fx::Grid empty = g;
  empty.rows = 0;
  EXPECT_EQ(put(2, 0, empty, 9, &slot), -1);
  fx::Grid wide = g;
  wide.rows = wide.columns = wide.levels = 65536;  // the product overflows 32 bits
  EXPECT_EQ(igpt3d_(std::array{2}.data(), std::array{0}.data(), nullptr, &wide.rows, &wide.columns, &wide.levels,
                    entry_of(wide).data(), &slot),
            -1);
  EXPECT_TRUE(fx::same_bytes(read_file(in.file("KBDF0002")), im.bytes()));  // nothing was written

  ASSERT_EQ(put(2, -5, g, 8, &slot), 0);
  EXPECT_EQ(slot, 5);
  ASSERT_EQ(put(2, 0, g, 7, &slot), 0);
  EXPECT_EQ(slot, 1);
  fx::put_grid(im, 5, g, 8);
  fx::put_grid(im, 1, g, 7);
  EXPECT_TRUE(fx::same_bytes(read_file(in.file("KBDF0002")), im.bytes()));

  // Slots count from 1: the header is never a slot, to read or to free.
  const std::string before = read_file(in.file("KBDF0002"));
  KbdfWords e{};
  for (int s : {0, -1, 6}) {
    EXPECT_EQ(kbdf_read_entry(2, s, e), -1) << s;
    EXPECT_EQ(kbdf_free_slot(2, s), -1) << s;
  }
  EXPECT_EQ(kbdf_free_slot(2, 3), 1);  // never written: the fill word stays
  EXPECT_TRUE(fx::same_bytes(read_file(in.file("KBDF0002")), before));
  EXPECT_EQ(kbdf_free_slot(9, 1), -2);
  ASSERT_EQ(kbdf_read_entry(2, 1, e), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&e[E_NAME]), 4), "U   ");

  // A freed slot (-1 in its size word) is taken again.
  ASSERT_EQ(kbdf_free_slot(2, 1), 0);
  ASSERT_EQ(kbdf_read_entry(2, 1, e), 0);
  EXPECT_EQ(e[E_SIZE], -1);
  EXPECT_EQ(get(2, 1).result, -1);
  ASSERT_EQ(put(2, 0, g, 6, &slot), 0);
  EXPECT_EQ(slot, 1);
  EXPECT_EQ(get(2, 1).values, values_of(g, 6));
}

TEST(KbdfFiles, GridsOfAnySizeGoThroughAndReadBackAfterReopening) {
  InTempDir in;
  ASSERT_EQ(make(9, nullptr, 600000), 0);
  fx::Grid g;
  g.rows = 100;
  g.columns = 100;
  g.levels = 60;
  int slot = 0;
  ASSERT_EQ(put(9, 0, g, 4, &slot), 0);
  ASSERT_EQ(put(9, 0, g, 5, &slot), 0);
  EXPECT_EQ(slot, 2);
  lw_close_all();
  EXPECT_EQ(get(9, 2, 600000).values, values_of(g, 5));
  EXPECT_EQ(get(9, 1, 600000).values, values_of(g, 4));

  // The directory reader gives the same, from a read-only file.
  ::chmod(in.file("KBDF0009").c_str(), 0444);
  KbdfDirectory dir;
  ASSERT_EQ(kbdf_read_directory(in.file("KBDF0009").c_str(), dir), KbdfProblem::None);
  EXPECT_EQ(dir.slots, 166);
  EXPECT_EQ(dir.max_size, 600000);
  EXPECT_EQ(dir.entries[1][E_SIZE], 600000);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&dir.entries[1][E_NAME]), 4), "U   ");
  EXPECT_EQ(dir.entries[2][E_SIZE], static_cast<int32_t>(fx::FILL));
}

// A sound file of 5 slots with grids in slots 1 and 2, and what one lie or
// cut does to it.
struct Hostile {
  const char* what;
  std::function<void(fx::Image&)> spoil;  // a lie in the words
  size_t cut;                             // the file's length in bytes (npos: whole)
  KbdfProblem directory;                  // what the directory reader says
  int get1;                               // iggt3d_ of slot 1
};

TEST(KbdfFiles, HostileFilesAreRefusedAndNeverWrittenInto) {
  auto word = [](size_t at, uint32_t v) { return [=](fx::Image& im) { im.words[at] = v; }; };
  auto sound = [](fx::Image&) {};
  const size_t e1 = 64, e2 = 128, data2 = 128064 + 24, whole = std::string::npos;
  using P = KbdfProblem;
  const std::vector<Hostile> cases = {
      {"sound", sound, whole, P::None, 0},
      {"empty", sound, 0, P::ShortHeader, -2},
      {"cut in the header", sound, 130, P::ShortHeader, -2},
      {"cut in the directory", sound, 4 * 64 * 5 + 7, P::ShortDirectory, -2},
      {"cut in slot 2's data", sound, 4 * (data2 + 10), P::None, 0},
      {"MaxSize 0", word(10, 0), whole, P::BadMaxSize, -2},
      {"MaxSize negative", word(10, 0xFFFFFFF0u), whole, P::BadMaxSize, -2},
      {"MaxSize huge", word(10, 60000000), whole, P::BadSlotCount, -2},
      {"2001 slots", word(11, 2001), whole, P::BadSlotCount, -2},
      {"negative slots", word(11, 0xFFFFFFFFu), whole, P::BadSlotCount, -2},
      {"data start 0", word(12, 0), whole, P::BadDataStart, -2},
      {"data start off by one", word(12, 128065), whole, P::BadDataStart, -2},
      {"size lies", word(e1 + 0, 23), whole, P::None, -3},
      {"rows lie", word(e1 + 1, 4), whole, P::None, -3},
      {"shape overflows",
       [](fx::Image& im) { im.words[64 + 1] = im.words[64 + 2] = im.words[64 + 3] = 0x10000; }, whole, P::None, -3},
      {"offset into the directory", word(e1 + 4, 0), whole, P::None, -3},
      {"offset of another slot", word(e1 + 4, 128064 + 24), whole, P::None, -3},
      {"size above MaxSize",
       [](fx::Image& im) {
         im.words[64 + 0] = 48;
         im.words[64 + 3] = 4;
       },
       whole, P::None, -3},
      {"negative levels", word(e1 + 3, 0xFFFFFFFEu), whole, P::None, -3},
      {"slot 2 points past the end", word(e2 + 4, 128064 + 24 * 4), whole, P::None, 0},
  };
  for (const Hostile& c : cases) {
    SCOPED_TRACE(c.what);
    InTempDir in;
    fx::Image im = five_slots();
    fx::Grid g;
    fx::put_grid(im, 1, g, 1);
    fx::put_grid(im, 2, g, 2);
    c.spoil(im);
    std::string spoiled = im.bytes();
    if (c.cut != std::string::npos) spoiled.resize(c.cut);
    write_file(in.file("KBDF0001"), spoiled);

    KbdfDirectory dir;
    EXPECT_EQ(kbdf_read_directory(in.file("KBDF0001").c_str(), dir), c.directory);
    const Got r = get(1, 1);
    EXPECT_EQ(r.result, c.get1);
    if (r.result != 0) {
      EXPECT_EQ(r.nr + r.nc + r.nl, 0);
      EXPECT_TRUE(r.values.empty());
    }
    if (c.directory == P::None) {
      // Every used slot is either whole or named as damaged.
      for (int s = 1; s <= dir.slots; s++) {
        if (dir.entries[static_cast<size_t>(s) - 1][E_SIZE] <= 0) continue;
        const KbdfProblem p = kbdf_check_slot(dir, s);
        std::vector<float> v;
        const int fd = ::open(in.file("KBDF0001").c_str(), O_RDONLY);
        EXPECT_EQ(kbdf_read_values(fd, dir, s, v), p);
        ::close(fd);
        EXPECT_EQ(get(1, s).result, p == P::None ? 0 : -3) << "slot " << s;
      }
    } else {
      int slot = 0;
      EXPECT_EQ(put(1, 0, g, 3, &slot), -2);
      EXPECT_EQ(put(1, -4, g, 3, &slot), -2);
      EXPECT_TRUE(fx::same_bytes(read_file(in.file("KBDF0001")), spoiled));
    }
  }
}

}  // namespace
