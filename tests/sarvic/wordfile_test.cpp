// Word and byte files: padding with fill words, reads past the end, the
// cache of open files, the file-creation mask, and writes of any length.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kbdf_fixture.h"
#include "sarvic/sarvic.h"

namespace {

using namespace talvor::sarvic;
using talvor::test::read_file;
using talvor::test::write_file;
using talvor::test::kbdf::InTempDir;

// These functions follow the Fortran calling convention: offset and count go by address, and the
// length of the name comes last, by value. The name is therefore measured by that length. Offsets
// and counts are in 4-byte words.
int lwo_words(const std::string& name, int offset, const std::vector<int32_t>& w) {
  const int n = static_cast<int>(w.size());
  return lwo_(name.data(), &offset, &n, w.data(), static_cast<ftnlen>(name.size()));
}

// The size of w on entry is the number of words asked for. Its contents are overwritten, with fill
// words where the file has no data.
int lwi_words(const std::string& name, int offset, std::vector<int32_t>& w) {
  const int n = static_cast<int>(w.size());
  return lwi_(name.data(), &offset, &n, w.data(), static_cast<ftnlen>(name.size()));
}

bool exists(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

TEST(WordFiles, WritePastTheEndPadsWithFillWords) {
  InTempDir in;
  // Offset 100 leaves 400 bytes of padding before the 8 bytes written, 408 in all. The words are
  // stored with the high byte first, so -2 ends the file as ff ff ff fe.
  ASSERT_EQ(lwo_words("words.dat", 100, {0x01020304, -2}), 0);
  const std::string bytes = read_file(in.file("words.dat"));
  ASSERT_EQ(bytes.size(), 408u);
  EXPECT_EQ(bytes.substr(0, 400), std::string(400, '\x80'));
  EXPECT_EQ(bytes.substr(400), std::string("\x01\x02\x03\x04\xff\xff\xff\xfe", 8));

  std::vector<int32_t> w(100);
  EXPECT_EQ(lwi_words("words.dat", 0, w), 0);
  for (int32_t v : w) ASSERT_EQ(v, FILL_WORD);
  std::vector<int32_t> tail(4, 0);
  EXPECT_EQ(lwi_words("words.dat", 100, tail), 0);  // stops short: the rest is fill
  EXPECT_EQ(tail, (std::vector<int32_t>{0x01020304, -2, FILL_WORD, FILL_WORD}));
  // The file has 102 words, so a read from offset 102 finds none and returns -3, while the partly
  // satisfied read above still returns 0. The buffer is filled even on failure.
  EXPECT_EQ(lwi_words("words.dat", 102, tail), -3);
  EXPECT_EQ(tail, std::vector<int32_t>(4, FILL_WORD));
  EXPECT_EQ(lwi_words("words.dat", -1, tail), -2);

  EXPECT_EQ(lwi_words("missing.dat", 0, tail), -1);
  EXPECT_EQ(tail, std::vector<int32_t>(4, FILL_WORD));
  // Asking for a file that does not exist must not create it.
  EXPECT_FALSE(exists(in.file("missing.dat")));
  EXPECT_EQ(lwfile_("missing.dat", 11), 0);
  EXPECT_EQ(lwfile_("words.dat   ", 12), 1);  // trailing blanks name the same file
}

TEST(WordFiles, WritesOfAnyLengthGoThrough) {
  InTempDir in;
  std::vector<int32_t> big(25000);
  // The odd multiplier, with the product cut to 32 bits, gives each index a different word, so a
  // lost, repeated or shifted block would show in the comparison.
  for (size_t i = 0; i < big.size(); i++) big[i] = static_cast<int32_t>(i * 2654435761u);
  ASSERT_EQ(lwo_words("big.dat", 3, big), 0);
  std::vector<int32_t> back(big.size());
  ASSERT_EQ(lwi_words("big.dat", 3, back), 0);
  EXPECT_EQ(back, big);
  EXPECT_EQ(read_file(in.file("big.dat")).size(), 4u * 25003);
}

TEST(WordFiles, BytesAtByteOffsets) {
  InTempDir in;
  // Here offsets and lengths count bytes. They are named constants because the functions take
  // their addresses.
  const int at = 5, three = 3, zero = 0;
  ASSERT_EQ(lbo_("b.dat", &at, &three, "xyz", 5), 0);
  EXPECT_EQ(read_file(in.file("b.dat")), std::string("\x80\x80\x80\x80\x80xyz", 8));
  char out[4] = {};
  const int four = 4;
  // Only three of the four bytes exist in the 8-byte file, so the last one comes back as the fill
  // byte and the call still succeeds.
  EXPECT_EQ(lbi_("b.dat", &at, &four, out, 5), 0);
  EXPECT_EQ(std::string(out, 4), "xyz\x80");
  EXPECT_EQ(lbi_("none", &zero, &three, out, 4), -1);
  EXPECT_EQ(out[0], '\x80');
}

TEST(WordFiles, CreatedFilesFollowTheUsersMask) {
  InTempDir in;
  // The mask belongs to the whole process. It is restored before the first assertion, since a
  // failing one would leave the test with the mask still changed. A new file gets 0666 without the
  // bits of 027, which is 0640.
  const mode_t old = ::umask(027);
  const int r = lwo_words("masked.dat", 0, {1});
  ::umask(old);
  ASSERT_EQ(r, 0);
  struct stat st {};
  ASSERT_EQ(::stat(in.file("masked.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(WordFiles, TheCacheReusesItsEntriesInTurn) {
  InTempDir in;
  // Empties the cache first, because the checks below depend on f0 taking the first of the eight
  // entries.
  lw_close_all();
  for (int i = 0; i < 9; i++) ASSERT_EQ(lwo_words("f" + std::to_string(i), 0, {i}), 0);
  auto names = lw_cache_names();
  EXPECT_EQ(names[0], "f8");  // the ninth took the first entry, closing f0
  EXPECT_EQ(names[1], "f1");
  EXPECT_EQ(names[7], "f7");
  std::vector<int32_t> w(1);
  ASSERT_EQ(lwi_words("f0", 0, w), 0);
  EXPECT_EQ(w[0], 0);
  names = lw_cache_names();
  EXPECT_EQ(names[1], "f0");  // reopened in the next entry
  EXPECT_EQ(lw_cache_next(), 2);
  // A hit must leave the next-entry counter alone; only opening a file moves it on.
  ASSERT_EQ(lwi_words("f0  ", 0, w), 0);  // the same entry, whatever the padding
  EXPECT_EQ(lw_cache_next(), 2);
}

TEST(WordFiles, AFileMadeAgainUnderItsNameIsReadAfresh) {
  InTempDir in;
  ASSERT_EQ(lwo_words("again.dat", 0, {11}), 0);
  ASSERT_EQ(::unlink(in.file("again.dat").c_str()), 0);
  // The cache may still hold the deleted file open, and reading through that would give 11. The
  // new file holds 0x16, which is 22.
  write_file(in.file("again.dat"), std::string("\0\0\0\x16", 4));
  std::vector<int32_t> w(1);
  ASSERT_EQ(lwi_words("again.dat", 0, w), 0);
  EXPECT_EQ(w[0], 22);
  // The same relative name in another folder is another file.
  InTempDir other;
  EXPECT_EQ(lwi_words("again.dat", 0, w), -1);
}

}  // namespace
