// speedfn against a test server that speaks the visualizer's side of the
// protocol byte by byte: the greeting it sends, the answers to headers and
// steps built here (compared whole with the answers expected), its output
// and status; hostile headers, a visualizer that goes away, input grids
// read from KBDF files, and the command line.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "../sarvic/kbdf_fixture.h"
#include "run.h"

namespace {

namespace fx = talvor::test::kbdf;
using talvor::test::program;
using talvor::test::RunResult;

constexpr float MISS = 1.0e35f;

// Bytes as the wire carries them (native order).
struct Bytes {
  std::string b;
  Bytes& i(int32_t v) { return put(&v, 4); }
  Bytes& f(float v) { return put(&v, 4); }
  Bytes& fs(const std::vector<float>& v) { return put(v.data(), 4 * v.size()); }
  Bytes& s(const std::string& t) {
    i(static_cast<int32_t>(t.size()));
    b += t;
    return *this;
  }
  Bytes& put(const void* p, size_t n) {
    b.append(static_cast<const char*>(p), n);
    return *this;
  }
};

// What a data set says in the header.
struct Header {
  int numtimes = 2, nr = 2, nc = 3;
  std::vector<std::string> names = {"U", "V", "W", "T"};
  std::vector<int> nl = {2, 2, 2, 1}, lowlev = {0, 0, 0, 0};

  Bytes bytes() const {
    Bytes h;
    h.i(numtimes).i(static_cast<int32_t>(names.size())).i(nr).i(nc);
    for (int v : nl) h.i(v);
    for (int v : lowlev) h.i(v);
    for (const std::string& n : names) h.s(n);
    h.i(1);  // projection 1 and its arguments
    for (int k = 0; k < 100; k++) h.f(k < 4 ? 40.0f - k : 0.0f);
    h.i(1);  // vertical system 1
    for (int k = 0; k < 100; k++) h.f(k < 2 ? 0.5f * (k + 1) : 0.0f);
    for (float p : {0.5f, 1.0f, 0.0f, 39.5f, -100.0f, 0.25f}) h.f(p);
    return h;
  }
  int64_t plane() const { return int64_t{nr} * nc; }
};

Header with(std::vector<std::string> names, std::vector<int> nl, std::vector<int> lowlev) {
  Header h;
  h.names = std::move(names);
  h.nl = std::move(nl);
  h.lowlev = std::move(lowlev);
  return h;
}

// Message 3: step t with every variable's grid sent, level by level the
// given values (one per level, the same over the level).
Bytes step(const Header& h, int t, const std::vector<std::vector<float>>& levels) {
  Bytes b;
  b.i(t).i(35000 + t).i(3600 * t);
  for (size_t j = 0; j < h.names.size(); j++) b.f(1.5f + static_cast<float>(j));
  for (size_t j = 0; j < h.names.size(); j++) {
    b.i(0).i(0);
    for (int l = 0; l < h.nl[j]; l++) b.fs(std::vector<float>(static_cast<size_t>(h.plane()), levels[j][static_cast<size_t>(l)]));
  }
  return b;
}

// The answer of a step: status 0, levels, lowest level 0 and the grid.
Bytes answer(const Header& h, const std::vector<float>& grid) {
  Bytes b;
  b.i(0).i(static_cast<int32_t>(grid.size() / static_cast<size_t>(h.plane()))).i(0).fs(grid);
  return b;
}

// A listening socket in a private folder and speedfn started on it.
class Visualizer {
 public:
  explicit Visualizer(std::vector<std::string> extra_args = {}) {
    path_ = dir_.file("TALVOR_socket");
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path_.c_str());
    if (bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener_, 4) != 0)
      ADD_FAILURE() << "cannot listen on " << path_;
    std::vector<std::string> argv = {program("speedfn"), path_};
    argv.insert(argv.end(), extra_args.begin(), extra_args.end());
    talvor::test::RunOptions o;
    o.cwd = dir_.path();
    o.timeout_ms = 60000;
    program_ = std::thread([this, argv, o] { result_ = talvor::test::run(argv, o); });
  }
  ~Visualizer() {
    if (fd_ >= 0) close(fd_);
    close(listener_);
    if (program_.joinable()) program_.join();
  }
  const talvor::test::TempDir& dir() const { return dir_; }

  // Accepts the program's connection and reads its greeting: false when
  // either does not come within 20 s or the greeting is not the int 4660.
  bool greeted() {
    struct pollfd p = {listener_, POLLIN, 0};
    if (poll(&p, 1, 20000) != 1) return false;
    fd_ = accept(listener_, nullptr, nullptr);
    return fd_ >= 0 && receive(4) == Bytes().i(4660).b;
  }
  void send(const Bytes& b) const {
    size_t done = 0;
    while (done < b.b.size()) {
      const ssize_t w = ::send(fd_, b.b.data() + done, b.b.size() - done, MSG_NOSIGNAL);
      if (w <= 0) return;
      done += static_cast<size_t>(w);
    }
  }
  // n bytes, or what came before the program closed its end (20 s at most).
  std::string receive(size_t n) const {
    std::string got;
    while (got.size() < n) {
      struct pollfd p = {fd_, POLLIN, 0};
      if (poll(&p, 1, 20000) != 1) break;
      char buf[65536];
      const ssize_t r = read(fd_, buf, std::min(sizeof buf, n - got.size()));
      if (r <= 0) break;
      got.append(buf, static_cast<size_t>(r));
    }
    return got;
  }
  // True when the program has closed its end (nothing more arrives).
  bool closed() const { return receive(1).empty(); }
  void hang_up() {
    close(fd_);
    fd_ = -1;
  }
  // Waits for the program to end: its output and status.
  const RunResult& finish() {
    hang_up();
    if (program_.joinable()) program_.join();
    return result_;
  }

 private:
  talvor::test::TempDir dir_;
  std::string path_;
  int listener_ = -1, fd_ = -1;
  std::thread program_;
  RunResult result_;
};

std::string done() { return fx::done_line("speedfn"); }

std::vector<float> filled(const Header& h, const std::vector<float>& per_level) {
  std::vector<float> v;
  for (float x : per_level) v.insert(v.end(), static_cast<size_t>(h.plane()), x);
  return v;
}

TEST(Speedfn, AnswersTheSpeedOfUVAndW) {
  Visualizer vis;
  ASSERT_TRUE(vis.greeted());
  // The second U is the one used; T is not.
  const Header h = with({"U", "V", "W", "U", "T"}, {2, 2, 2, 2, 1}, {0, 0, 0, 0, 0});
  vis.send(h.bytes());
  vis.send(step(h, 0, {{100, 100}, {4, 4}, {12, 12}, {3, 3}, {280}}));
  EXPECT_TRUE(fx::same_bytes(vis.receive(4 * (3 + 12)), answer(h, filled(h, {13, 13})).b));

  // Missing in any of the three (1.0e30 and more): missing.
  Bytes s1;
  s1.i(1).i(35001).i(3600);
  for (int j = 0; j < 5; j++) s1.f(0);
  const std::vector<std::vector<float>> grids = {
      {100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100},
      {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
      {12, 1.0e30f, 12, 12, 12, 12, 12, 12, 12, 12, 12, -12},
      {3, 3, MISS, 3, 3, 3, 3, 3, 3, 3, 3, 0},
      {280, 280, 280, 280, 280, 280}};
  for (const std::vector<float>& g : grids) s1.i(0).i(0).fs(g);
  vis.send(s1);
  const std::vector<float> want = {13, MISS, MISS, 13, 13, 13, 13, 13, 13, 13, 13, std::sqrt(160.0f)};
  EXPECT_TRUE(fx::same_bytes(vis.receive(4 * (3 + 12)), answer(h, want).b));

  Bytes end;
  end.i(-1);
  vis.send(end);
  EXPECT_TRUE(vis.closed());
  const RunResult& r = vis.finish();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Computing time step 0\nComputing time step 1\n" + done());
  EXPECT_EQ(r.err, "");
}

TEST(Speedfn, LevelsAreThoseOfTheDataSet) {
  // U and V on levels 0..2, W on levels 1..2: level 0 has no W.
  Visualizer vis;
  ASSERT_TRUE(vis.greeted());
  const Header h = with({"U", "V", "W"}, {3, 3, 2}, {0, 0, 1});
  vis.send(h.bytes());
  vis.send(step(h, 0, {{3, 3, 3}, {4, 4, 4}, {12, 0}}));
  EXPECT_TRUE(fx::same_bytes(vis.receive(4 * (3 + 18)), answer(h, filled(h, {MISS, 13, 5})).b));
  vis.send(Bytes().i(-1));
  EXPECT_EQ(vis.finish().status, 0);
}

TEST(Speedfn, WithoutUVAndWEveryStepFails) {
  Visualizer vis;
  ASSERT_TRUE(vis.greeted());
  const Header h = with({"U", "V", "w"}, {1, 1, 1}, {0, 0, 0});  // names are compared exactly
  vis.send(h.bytes());
  for (int t = 0; t < 2; t++) {
    vis.send(step(h, t, {{3}, {4}, {12}}));
    EXPECT_TRUE(fx::same_bytes(vis.receive(4), Bytes().i(1).b)) << "status 1 and nothing after it";
  }
  vis.send(Bytes().i(-1));
  const RunResult& r = vis.finish();
  EXPECT_EQ(r.status, 0);
  const std::string fails =
      " Couldn't find U, V, and/or W variables!\nError in user function, return code was: 1\n";
  EXPECT_EQ(r.out, "Computing time step 0\n" + fails + "Computing time step 1\n" + fails + done());
}

TEST(Speedfn, HostileHeadersAreRefused) {
  struct Case {
    const char* what;
    Header h;
    std::string message;
  };
  std::vector<Case> cases;
  auto add = [&](const char* what, auto change, const std::string& message) {
    Header h;
    change(h);
    cases.push_back({what, h, message});
  };
  add("31 variables", [](Header& h) {
    h.names.assign(31, "X");
    h.nl.assign(31, 1);
    h.lowlev.assign(31, 0);
  }, "more than 30 variables");
  add("no rows", [](Header& h) { h.nr = 0; }, "rows or columns outside 1 to 200");
  add("201 columns", [](Header& h) { h.nc = 201; }, "rows or columns outside 1 to 200");
  add("no levels", [](Header& h) { h.nl[1] = 0; }, "levels outside the 100 of a data set");
  add("101 levels", [](Header& h) { h.nl[1] = 101; }, "levels outside the 100 of a data set");
  add("a negative lowest level", [](Header& h) { h.lowlev[2] = -1; }, "levels outside the 100 of a data set");
  add("levels beyond 100", [](Header& h) { h.lowlev[2] = 99; }, "levels outside the 100 of a data set");
  add("a name of 100 characters", [](Header& h) { h.names[0].assign(100, 'U'); }, "a name that cannot be read");
  for (const Case& c : cases) {
    Visualizer vis;
    ASSERT_TRUE(vis.greeted()) << c.what;
    vis.send(c.h.bytes());
    EXPECT_TRUE(fx::same_bytes(vis.receive(4), Bytes().i(-1).b)) << c.what;
    EXPECT_TRUE(vis.closed()) << c.what;
    const RunResult& r = vis.finish();
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(r.out, "External Function Error: bad header: " + c.message + "\n" + done()) << c.what;
  }
  // Counts that ask for 2^31 values, or a header cut anywhere.
  const std::string whole = Header().bytes().b;
  const std::string early = "it ends early", name = "a name that cannot be read";
  for (const auto& [cut, message] : std::vector<std::pair<size_t, std::string>>{
           {0, early}, {3, early}, {16, early}, {40, early}, {60, name}, {whole.size() - 1, early}}) {
    Visualizer vis;
    ASSERT_TRUE(vis.greeted());
    vis.send(Bytes().put(whole.data(), cut));
    const RunResult& r = vis.finish();
    EXPECT_EQ(r.status, 1) << cut;
    EXPECT_EQ(r.out, "External Function Error: bad header: " + message + "\n" + done()) << cut;
  }
}

TEST(Speedfn, AVisualizerThatGoesAway) {
  {
    // After the header: like the end marker.
    Visualizer vis;
    ASSERT_TRUE(vis.greeted());
    vis.send(Header().bytes());
    const RunResult& r = vis.finish();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, done());
  }
  {
    // In the middle of a grid.
    Visualizer vis;
    ASSERT_TRUE(vis.greeted());
    const Header h;
    vis.send(h.bytes());
    const std::string s = step(h, 0, {{3, 3}, {4, 4}, {12, 12}, {280}}).b;
    vis.send(Bytes().put(s.data(), s.size() - 5));
    const RunResult& r = vis.finish();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Computing time step 0\nExternal Function Error: the connection failed in time step 0\n" + done());
  }
}

TEST(Speedfn, InputGridsFromKbdfFiles) {
  Visualizer vis;
  // KBDF0001 in the program's working folder: W as a 2 x 3 x 2 grid in slot
  // 3, a grid of the wrong shape in slot 4.
  fx::Image im = fx::made_file(9000, 95200);
  fx::Grid w;
  w.rows = 2;
  w.columns = 3;
  w.levels = 2;
  fx::put_values(im, 3, w, std::vector<float>(12, 12.0f));
  w.levels = 1;
  fx::put_values(im, 4, w, std::vector<float>(6, 12.0f));
  talvor::test::write_file(vis.dir().file("KBDF0001"), im.bytes());
  ASSERT_TRUE(vis.greeted());
  const Header h = with({"U", "V", "W"}, {2, 2, 2}, {0, 0, 0});
  vis.send(h.bytes());
  auto kbdf_step = [&](int t, int grid) {
    Bytes b;
    b.i(t).i(35000).i(0).f(0).f(0).f(0);
    b.i(0).i(0).fs(std::vector<float>(12, 3.0f));
    b.i(0).i(0).fs(std::vector<float>(12, 4.0f));
    b.i(1).i(grid);  // W from KBDF0001, no grid on the wire
    return b;
  };
  vis.send(kbdf_step(0, 3));
  EXPECT_TRUE(fx::same_bytes(vis.receive(4 * (3 + 12)), answer(h, filled(h, {13, 13})).b));
  for (int t : {1, 2}) {
    vis.send(kbdf_step(t, t == 1 ? 9 : 4));  // a free slot; a grid of one level
    EXPECT_TRUE(fx::same_bytes(vis.receive(4), Bytes().i(1).b)) << t;
  }
  vis.send(step(h, 3, {{3, 3}, {4, 4}, {12, 12}}));  // the steps after go on
  EXPECT_TRUE(fx::same_bytes(vis.receive(4 * (3 + 12)), answer(h, filled(h, {13, 13})).b));
  vis.send(Bytes().i(-1));
  const RunResult& r = vis.finish();
  EXPECT_EQ(r.status, 0);
  const std::string out = std::regex_replace(r.out, std::regex("0x[0-9a-f]+"), "ADDRESS");
  EXPECT_EQ(out,
            "Computing time step 0\n"
            "Getting Sarvic grid 1 3 ADDRESS\n"
            "Computing time step 1\n"
            "Getting Sarvic grid 1 9 ADDRESS\n"
            "External Function Error: get_sarvicgrid error: result=-1\n"
            "External Function Error: Couldn't read KBDF0001, grid 9\n"
            "Computing time step 2\n"
            "Getting Sarvic grid 1 4 ADDRESS\n"
            "External Function Error: get_sarvicgrid error: result=0\n"
            "External Function Error: Couldn't read KBDF0001, grid 4\n"
            "Computing time step 3\n" +
                done());
}

TEST(Speedfn, CommandLineAndConnection) {
  const std::string usage =
      "Parameter Error: no socket name.\n"
      "This is a Talvor external function.  It can only be used\n"
      "via talvor.\n";
  for (const std::vector<std::string>& args : {std::vector<std::string>{program("speedfn")},
                                                {program("speedfn"), "a", "b"}}) {
    const RunResult r = talvor::test::run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, usage);
  }
  // Nobody listening: five tries, then a failure.
  talvor::test::TempDir dir;
  const RunResult r = talvor::test::run({program("speedfn"), dir.file("TALVOR_socket")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, done());
  std::string tries;
  for (int k = 0; k < 5; k++) tries += "External Function Error: function connect failed: No such file or directory\n";
  EXPECT_EQ(r.err, tries);
  const RunResult longer = talvor::test::run({program("speedfn"), "/" + std::string(200, 'x')});
  EXPECT_EQ(longer.status, 1);
  EXPECT_EQ(longer.err, "External Function Error: function connect failed: File name too long\n");
}

}  // namespace
