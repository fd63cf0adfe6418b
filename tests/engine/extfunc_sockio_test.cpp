// The socket routines of the external-function protocol over socketpair:
// values arriving one byte per write, strings at and beyond the buffer's
// capacity, and peers that close (also a pipe whose reader is gone, which
// would end the process with SIGPIPE if a write let it through).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>
#include <vector>

#include "engine/sockio/sockio.h"

namespace {

using namespace talvor::sockio;

struct pair_fds {
  int a = -1, b = -1;
  pair_fds() {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    a = fds[0];
    b = fds[1];
  }
  ~pair_fds() {
    if (a >= 0) close(a);
    if (b >= 0) close(b);
  }
  void close_b() {
    close(b);
    b = -1;
  }
};

// Writes bytes to fd one byte per write, from another thread.
std::thread dribble(int fd, std::vector<char> bytes) {
  return std::thread([fd, bytes = std::move(bytes)] {
    for (char c : bytes) ASSERT_EQ(write(fd, &c, 1), 1);
  });
}

template <typename T>
void append(std::vector<char>& out, T v) {
  const char* p = reinterpret_cast<const char*>(&v);
  out.insert(out.end(), p, p + sizeof v);
}

TEST(SockIo, ValuesAssembleFromOneByteWrites) {
  pair_fds s;
  std::vector<char> bytes;
  append<int32_t>(bytes, -123456789);
  append<float>(bytes, 2.5e-3f);
  append<int32_t>(bytes, 5);
  for (char c : std::string("hello")) bytes.push_back(c);
  std::vector<float> block(5000);
  for (size_t i = 0; i < block.size(); i++) block[i] = static_cast<float>(i) * 0.25f;
  const char* bp = reinterpret_cast<const char*>(block.data());
  bytes.insert(bytes.end(), bp, bp + block.size() * 4);
  std::thread w = dribble(s.b, bytes);

  int32_t i = 0;
  float f = 0;
  char text[6];
  std::vector<float> got(block.size());
  EXPECT_EQ(receive_int(s.a, &i), 4);
  EXPECT_EQ(i, -123456789);
  EXPECT_EQ(receive_float(s.a, &f), 4);
  EXPECT_EQ(f, 2.5e-3f);
  EXPECT_EQ(receive_str(s.a, text, sizeof text), 1) << "five characters and the terminator fit six bytes";
  EXPECT_STREQ(text, "hello");
  EXPECT_EQ(receive_data(s.a, got.data(), 20000), 20000);
  EXPECT_EQ(got, block);
  w.join();
}

TEST(SockIo, SendsWhatReceivesRead) {
  pair_fds s;
  EXPECT_EQ(send_int(s.a, 4660), 4);
  EXPECT_EQ(send_float(s.a, -1.0e35f), 4);
  EXPECT_EQ(send_str(s.a, "TALVOR"), 1);
  EXPECT_EQ(send_str(s.a, ""), 1);
  const std::vector<char> want = [] {
    std::vector<char> v;
    append<int32_t>(v, 4660);
    append<float>(v, -1.0e35f);
    append<int32_t>(v, 6);
    for (char c : std::string("TALVOR")) v.push_back(c);
    append<int32_t>(v, 0);
    return v;
  }();
  std::vector<char> got(want.size());
  EXPECT_EQ(receive_data(s.b, got.data(), static_cast<int64_t>(got.size())), static_cast<int64_t>(got.size()));
  EXPECT_EQ(got, want);
}

// receive_str: lengths that fit are read, lengths that do not (or are
// negative) are refused without writing past the buffer.
TEST(SockIo, StringsAtAndBeyondCapacity) {
  struct row {
    int32_t length;
    int capacity;
    int result;
  } rows[] = {
      {7, 8, 1},    // exactly fills the buffer with its terminator
      {0, 1, 1},    // the empty string in a one-byte buffer
      {8, 8, 0},    // no room for the terminator
      {9, 8, 0},
      {-1, 8, 0},
      {-2147483647 - 1, 8, 0},
      {2147483647, 8, 0},
      {1, 0, 0},    // no buffer at all
  };
  for (const row& r : rows) {
    pair_fds s;
    std::vector<char> bytes;
    append<int32_t>(bytes, r.length);
    for (int k = 0; k < 8 && k < r.length; k++) bytes.push_back(static_cast<char>('a' + k));
    ASSERT_EQ(write(s.b, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    char buffer[12];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(receive_str(s.a, buffer, r.capacity), r.result) << r.length << " in " << r.capacity;
    if (r.result == 1) {
      EXPECT_EQ(std::string(buffer), std::string("abcdefgh").substr(0, r.length));
    }
    for (int k = r.result == 1 ? r.length + 1 : 0; k < 12; k++)
      EXPECT_EQ(buffer[k], '#') << "byte " << k << " written for " << r.length << " in " << r.capacity;
  }
}

TEST(SockIo, ClosedPeersFailWithoutEndingTheProcess) {
  // A read that meets the end of the stream part-way fails and sets nothing.
  {
    pair_fds s;
    ASSERT_EQ(write(s.b, "\x01\x02", 2), 2);
    s.close_b();
    int32_t i = 77;
    EXPECT_EQ(receive_int(s.a, &i), 0);
    EXPECT_EQ(i, 77);
    float f = 1.5f;
    EXPECT_EQ(receive_float(s.a, &f), 0);
    EXPECT_EQ(f, 1.5f);
    char text[4] = "xyz";
    EXPECT_EQ(receive_str(s.a, text, sizeof text), 0);
    EXPECT_STREQ(text, "xyz");
  }
  // A string whose text is cut short.
  {
    pair_fds s;
    std::vector<char> bytes;
    append<int32_t>(bytes, 5);
    bytes.push_back('a');
    ASSERT_EQ(write(s.b, bytes.data(), bytes.size()), 5);
    s.close_b();
    char text[10];
    EXPECT_EQ(receive_str(s.a, text, sizeof text), 0);
  }
  // Writing to a closed socket and to a pipe without reader: failures, and
  // the test is still running, so no SIGPIPE ended it (its action is the
  // default one here).
  ASSERT_NE(signal(SIGPIPE, SIG_DFL), SIG_ERR);
  {
    pair_fds s;
    s.close_b();
    EXPECT_EQ(send_int(s.a, 1), 0);
    std::vector<char> big(1 << 20);
    EXPECT_EQ(send_data(s.a, big.data(), static_cast<int64_t>(big.size())), 0);
    EXPECT_EQ(send_str(s.a, "x"), 0);
  }
  {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    close(p[0]);
    EXPECT_EQ(send_float(p[1], 1.0f), 0);
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0) << "no SIGPIPE left pending";
    close(p[1]);
  }
  // Counts that are not positive move nothing and report failure.
  pair_fds s;
  char c = 0;
  EXPECT_EQ(send_data(s.a, &c, 0), 0);
  EXPECT_EQ(send_data(s.a, &c, -4), 0);
  EXPECT_EQ(receive_data(s.a, &c, -1), 0);
}

}  // namespace
