// Big-endian block I/O: byte order on disk, partial reads, arrays restored
// after writes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "binio/binio.h"
#include "run.h"

using talvor::test::read_file;
using talvor::test::TempDir;
using talvor::test::write_file;

namespace {

// Returns the raw descriptor, or -1 if the open fails. The test that opens it must also close it.
int open_read(const std::string& path) { return ::open(path.c_str(), O_RDONLY); }
// O_TRUNC empties a file left from an earlier open, so the sizes checked later count just the
// bytes written through this descriptor.
int open_write(const std::string& path) { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644); }

// Writes an integer and a float back to back, checks the raw bytes, then reads both again in the
// same order. 1.0f is 0x3f800000 in IEEE form, hence 3f 80 00 00 on disk.
TEST(Binio, Int4IsMostSignificantByteFirstAndReadsBack) {
  TempDir dir;
  int fd = open_write(dir.file("a"));
  EXPECT_EQ(write_int4(fd, 0x01020304), 1);
  EXPECT_EQ(write_float4(fd, 1.0f), 1);
  ::close(fd);
  // The explicit length of 8 is needed because the expected bytes hold zeros; a plain C string
  // would end after \x80.
  EXPECT_EQ(read_file(dir.file("a")), std::string("\x01\x02\x03\x04\x3f\x80\x00\x00", 8));
  fd = open_read(dir.file("a"));
  int32_t i = 0;
  float f = 0.0f;
  EXPECT_EQ(read_int4(fd, &i), 1);
  EXPECT_EQ(i, 0x01020304);
  EXPECT_EQ(read_float4(fd, &f), 1);
  EXPECT_EQ(f, 1.0f);
  // At end of file: 0 and the target untouched.
  i = 77;
  EXPECT_EQ(read_int4(fd, &i), 0);
  EXPECT_EQ(i, 77);
  ::close(fd);
}

// Three bytes are one short of a 4-byte float, so the reader has to report 0 and may not store a
// partial value.
TEST(Binio, ShortReadOfAnElementLeavesTargetUntouched) {
  TempDir dir;
  write_file(dir.file("a"), std::string("\x01\x02\x03", 3));
  int fd = open_read(dir.file("a"));
  float f = 5.0f;
  EXPECT_EQ(read_float4(fd, &f), 0);
  EXPECT_EQ(f, 5.0f);
  ::close(fd);
}

// Six bytes make one whole 4-byte item and half of a second, so the count returned is 1 although
// ten were asked for.
TEST(Binio, ArrayReaderConvertsTheWholeItemsThatArrived) {
  TempDir dir;
  write_file(dir.file("a"), std::string("\x00\x00\x00\x07\xAA\xBB", 6));
  int fd = open_read(dir.file("a"));
  int32_t b[10] = {};
  EXPECT_EQ(read_int4_array(fd, b, 10), 1);
  EXPECT_EQ(b[0], 7);
  // The half item that arrived stays as read.
  unsigned char rest[2];
  // Copying the bytes out of b[1] shows their order in memory whatever the byte order of the host.
  std::memcpy(rest, &b[1], 2);
  EXPECT_EQ(rest[0], 0xAA);
  EXPECT_EQ(rest[1], 0xBB);
  EXPECT_EQ(read_int4_array(fd, b, 10), 0);  // end of file
  ::close(fd);
}

// Unlike the array readers, read_block leaves a short result unconverted: asked for 10 items and
// given 9, it returns 9 with the bytes as they lie in the file. A caller must compare the count
// with its request before using the values.
TEST(Binio, BlockReadConvertsOnlyACompleteBlock) {
  TempDir dir;
  std::string bytes;
  // Stores 1 to 9 as big-endian 4-byte integers, 36 bytes in all.
  for (int i = 0; i < 9; i++) bytes += std::string("\x00\x00\x00", 3) + static_cast<char>(i + 1);
  write_file(dir.file("a"), bytes);
  int fd = open_read(dir.file("a"));
  int32_t b[10] = {};
  EXPECT_EQ(read_block(fd, b, 10, 4), 9);
  EXPECT_EQ(std::memcmp(b, bytes.data(), 36), 0);  // still in file order
  ::close(fd);

  fd = open_read(dir.file("a"));
  EXPECT_EQ(read_block(fd, b, 9, 4), 9);
  for (int i = 0; i < 9; i++) EXPECT_EQ(b[i], i + 1);
  ::close(fd);

  fd = open_read(dir.file("a"));
  uint16_t h[4];
  // Read as 2-byte items, the first eight bytes 00 00 00 01 00 00 00 02 give 0, 1, 0, 2. The next
  // read goes on from byte 8.
  EXPECT_EQ(read_block(fd, h, 4, 2), 4);
  EXPECT_EQ(h[0], 0);
  EXPECT_EQ(h[1], 1);
  EXPECT_EQ(h[3], 2);
  unsigned char c[3];
  EXPECT_EQ(read_block(fd, c, 3, 1), 3);
  ::close(fd);
  // A failed read counts as no element.
  EXPECT_EQ(read_block(-1, b, 2, 4), 0);
}

// Checks the arrays after the writes as well as the file, since a caller may go on using its data
// once it is written.
TEST(Binio, ArrayWritersRestoreTheCallersArray) {
  TempDir dir;
  float f[3] = {1.5f, -2.0f, 3.25f};
  int16_t s[2] = {-2, 0x0102};
  uint16_t u[2] = {65535, 0x0304};
  int32_t i[2] = {-1, 0x0A0B0C0D};
  int fd = open_write(dir.file("a"));
  EXPECT_EQ(write_float4_array(fd, f, 3), 3);
  EXPECT_EQ(write_int2_array(fd, s, 2), 2);
  EXPECT_EQ(write_uint2_array(fd, u, 2), 2);
  EXPECT_EQ(write_int4_array(fd, i, 2), 2);
  EXPECT_EQ(write_block(fd, i, 2, 4), 2);
  ::close(fd);
  EXPECT_EQ(f[0], 1.5f);
  EXPECT_EQ(f[2], 3.25f);
  EXPECT_EQ(s[1], 0x0102);
  EXPECT_EQ(u[1], 0x0304);
  EXPECT_EQ(i[1], 0x0A0B0C0D);
  std::string bytes = read_file(dir.file("a"));
  // Three floats take 12 bytes, each pair of 2-byte items 4, and the int32 pair 8, written twice.
  // The int32 data therefore starts at byte 20 and its second item at 24.
  ASSERT_EQ(bytes.size(), 12u + 4 + 4 + 8 + 8);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x3f\xc0\x00\x00", 4));
  EXPECT_EQ(bytes.substr(12, 4), std::string("\xff\xfe\x01\x02", 4));
  EXPECT_EQ(bytes.substr(16, 4), std::string("\xff\xff\x03\x04", 4));
  EXPECT_EQ(bytes.substr(24, 4), std::string("\x0a\x0b\x0c\x0d", 4));

  fd = open_read(dir.file("a"));
  float g[3];
  int16_t t[2];
  uint16_t v[2];
  EXPECT_EQ(read_float4_array(fd, g, 3), 3);
  EXPECT_EQ(read_int2_array(fd, t, 2), 2);
  EXPECT_EQ(read_uint2_array(fd, v, 2), 2);
  EXPECT_EQ(g[1], -2.0f);
  EXPECT_EQ(t[0], -2);
  EXPECT_EQ(v[0], 65535);
  ::close(fd);

  // A failed write leaves the array as it was, too.
  fd = open_read(dir.file("a"));
  // The descriptor is open for reading only, which makes each write fail and count 0 items.
  EXPECT_EQ(write_float4_array(fd, f, 3), 0);
  EXPECT_EQ(write_block(fd, f, 3, 4), 0);
  EXPECT_EQ(write_int4(fd, 1), 0);
  ::close(fd);
  EXPECT_EQ(f[0], 1.5f);
  EXPECT_EQ(f[1], -2.0f);
}

// A count of 0 returns 0, the same value as end of file or a failure, so the result alone can't
// tell these apart.
TEST(Binio, CountZeroTransfersNothing) {
  TempDir dir;
  int fd = open_write(dir.file("a"));
  float f[1] = {1.0f};
  EXPECT_EQ(write_float4_array(fd, f, 0), 0);
  EXPECT_EQ(write_block(fd, f, 0, 4), 0);
  EXPECT_EQ(write_bytes(fd, f, 0), 0);
  ::close(fd);
  EXPECT_EQ(read_file(dir.file("a")), "");
  fd = open_read(dir.file("a"));
  EXPECT_EQ(read_float4_array(fd, f, 0), 0);
  EXPECT_EQ(read_block(fd, f, 0, 4), 0);
  ::close(fd);
}

TEST(Binio, FlipReversesInPlaceAndBetweenArrays) {
  unsigned char a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  unsigned char b[8];
  // The last argument counts items, not bytes: two 4-byte items here, four 2-byte items below.
  flip4(a, b, 2);
  EXPECT_EQ(std::memcmp(b, "\x04\x03\x02\x01\x08\x07\x06\x05", 8), 0);
  // Source and target are the same array, so each pair has to be swapped without losing a byte.
  flip2(a, a, 4);
  EXPECT_EQ(std::memcmp(a, "\x02\x01\x04\x03\x06\x05\x08\x07", 8), 0);
}

// An unsupported size ends the process even on descriptor -1, where a read with a valid size just
// returns 0.
TEST(BinioDeathTest, BadElementSizeAborts) {
  unsigned char b[8] = {};
  EXPECT_DEATH(read_block(-1, b, 1, 3), "");
  EXPECT_DEATH(write_block(-1, b, 1, 8), "");
}

}  // namespace
