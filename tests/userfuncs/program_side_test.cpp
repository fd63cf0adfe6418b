// The program side of an external function in-process, with a user routine
// of this test's own that reports what the routines for user routines give
// (cursor, probe values, arguments) and what the input slots hold above a
// variable's levels: the visualizer's messages are written into one end of
// a socket pair beforehand and the answers read from it afterwards.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "function.h"
#include "engine/sockio/sockio.h"

namespace sio = talvor::sockio;

// Output level 0, one value a point: the cursor (6 values), probeval_ of 0,
// 1, 2, 3 (two inputs), argument_ of 0 to 6 (7 values), then the sum of what
// input A's slot holds above its one level, and the step's date and time.
extern "C" int userfunc_(float* out, int* out_nl, int* out_lowlev, const float* in, const int* nr, const int* nc,
                         const int*, const int*, const int* maxnl, const int*, const char* names, const int* date,
                         const int* time, const int*, const float*, const int*, const float*, ftnlen names_len) {
  std::vector<float> v(6);
  probepos_(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
  for (int k = 0; k <= 3; k++) v.push_back(probeval_(&k));
  for (int k = 0; k <= 6; k++) v.push_back(argument_(&k));
  const int64_t plane = int64_t{*nr} * *nc;
  float above = 0;
  for (int64_t i = plane; i < plane * *maxnl; i++) above += in[i];
  v.push_back(above);
  v.push_back(static_cast<float>(*date));
  v.push_back(static_cast<float>(*time));
  if (static_cast<int64_t>(v.size()) > plane || names_len != 8 || std::memcmp(names, "A       B       ", 16) != 0)
    return 7;
  std::copy(v.begin(), v.end(), out);
  *out_nl = 1;
  *out_lowlev = 0;
  return 0;
}

namespace {

struct Bytes {
  std::string b;
  Bytes& i(int32_t v) { return put(&v, 4); }
  Bytes& f(float v) { return put(&v, 4); }
  Bytes& put(const void* p, size_t n) {
    b.append(static_cast<const char*>(p), n);
    return *this;
  }
};

TEST(ProgramSide, RoutinesForUserRoutinesAndUnreceivedLevels) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  // 5 x 5 points; A on level 0 only, B on levels 0 to 2.
  Bytes m;
  m.i(1).i(2).i(5).i(5).i(1).i(3).i(0).i(0).i(1).put("A", 1).i(1).put("B", 1);
  m.i(0);
  for (int k = 0; k < 100; k++) m.f(0);
  m.i(0);
  for (int k = 0; k < 100; k++) m.f(0);
  for (float p : {2.0f, 3.0f, 1.0f, 40.0f, -105.0f, 1500.0f}) m.f(p);
  for (int t = 0; t < 2; t++) {
    m.i(t).i(36000 + t).i(43200).f(11.0f + t).f(22.0f);
    m.i(0).i(0);
    for (int k = 0; k < 25; k++) m.f(5);
    m.i(0).i(0);
    for (int k = 0; k < 75; k++) m.f(9);
  }
  m.i(-1);
  ASSERT_EQ(sio::send_data(fds[0], m.b.data(), static_cast<int64_t>(m.b.size())), static_cast<int64_t>(m.b.size()));

  testing::internal::CaptureStdout();
  const int result = talvor::extprog::call_user_function(fds[1]);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(out, "Computing time step 0\nComputing time step 1\n");
  for (int t = 0; t < 2; t++) {
    int32_t status = -9, nl = 0, lowlev = -9;
    ASSERT_EQ(sio::receive_int(fds[0], &status), 4);
    ASSERT_EQ(status, 0) << t;
    ASSERT_EQ(sio::receive_int(fds[0], &nl), 4);
    ASSERT_EQ(sio::receive_int(fds[0], &lowlev), 4);
    EXPECT_EQ(nl, 1);
    EXPECT_EQ(lowlev, 0);
    std::vector<float> grid(25);
    ASSERT_EQ(sio::receive_data(fds[0], grid.data(), 100), 100);
    const std::vector<float> want = {3, 4, 2, 40, -105, 1500,                  // the cursor, from 1
                                     1.0e30f, 11.0f + t, 22, 1.0e30f,         // probe values
                                     0, 0, 0, 0, 0, 0, 0,                     // arguments
                                     0,                                       // nothing above A's level
                                     36000.0f + t, 43200};
    EXPECT_EQ(std::vector<float>(grid.begin(), grid.begin() + 20), want) << t;
  }
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
