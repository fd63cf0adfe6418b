// speedfn's reading of what the visualizer sends it: the header, then each
// time step's number, date, time, probe values and input grids (some of
// them named as grids of a KBDF file, which it then reads itself), up to the
// end marker, each step answered by speedfn's own user routine. The input
// is the visualizer's side of the stream; speedfn's answers are drained and
// dropped.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <thread>

#include "engine/context.h"
#include "engine/extfunc.h"
#include "engine/grid_cache.h"
#include "function.h"
#include "function_program.h"
#include "harness.h"
#include "run.h"
#include "sarvic/kbdf.h"
#include "sarvic/sarvic.h"

namespace talvor::fuzz {
namespace {

std::string folder;  // where the function program runs, with its KBDF0001

// The program side calls speedfn's user routine (speedfn_program.cpp), which
// the linker takes from this folder's archive only when something here
// names it.
[[gnu::used]] auto* const user_routine = &userfunc_;

// The visualizer's end of the socket pair (non-blocking): sends the
// messages, then ends its side of the stream, and takes what comes back
// until the program closes its end.
void visualizer_end(int fd, const std::string& messages, std::string* answers) {
  size_t sent = 0;
  bool sending = true;
  auto stop_sending = [&] {
    sending = false;
    shutdown(fd, SHUT_WR);
  };
  if (messages.empty()) stop_sending();
  for (;;) {
    pollfd p = {fd, static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0};
    if (poll(&p, 1, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (sending && (p.revents & POLLOUT)) {
      const ssize_t n = send(fd, messages.data() + sent, messages.size() - sent, MSG_NOSIGNAL);
      if (n > 0) sent += static_cast<size_t>(n);
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || sent == messages.size()) stop_sending();
    }
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[1 << 16];
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return;
      if (n > 0 && answers) answers->append(buffer, static_cast<size_t>(n));
    }
  }
}

// KBDF0001 of the function's folder: grid 1 of U's shape (6 levels), grid
// 2 of V's (1 level), written by the tools' routines.
void write_function_folder() {
  in_folder here(folder);
  if (access("KBDF0001", F_OK) == 0) return;
  const int n = 1, maxsize = SAMPLE_ROWS * SAMPLE_COLS * 6;
  const int32_t description[8] = {};
  if (igmk3d_(&n, description, &maxsize) != 0) std::abort();
  for (int nl : {6, 1}) {
    std::vector<float> v(size_t{SAMPLE_ROWS} * SAMPLE_COLS * size_t(nl));
    for (size_t i = 0; i < v.size(); i++) v[i] = 2.0f + float(i % 13);
    sarvic::KbdfWords e{};
    std::memcpy(&e[sarvic::E_NAME], nl == 6 ? "U   " : "V   ", 4);
    const int g = 0, nr = SAMPLE_ROWS, nc = SAMPLE_COLS;
    int slot = 0;
    if (igpt3d_(&n, &g, v.data(), &nr, &nc, &nl, e.data(), &slot) != 0) std::abort();
  }
  sarvic::lw_close_all();
}

void one(const uint8_t* data, size_t size) {
  run_function_program(std::string(reinterpret_cast<const char*>(data), size), false);
}

void init() {
  if (!folder.empty()) return;
  folder = scratch_folder("speedfn");
  write_function_folder();
}

void seeds(const std::string& dir) { write_numbered(dir, "messages", visualizer_messages()); }

// What the visualizer sends for a new variable after the three of a grid
// file of the sample's shape, with names as given; with kbdf, U's and V's
// grids are named as grids 1 and 2 of KBDF0001 instead.
std::string recorded(const std::string& program, const std::array<std::string, 3>& names, bool kbdf) {
  const std::string dir = scratch_folder("recorded");
  const std::string grid = dir + "/wind.tlg";
  if (!write_sample_grid(grid, 2, names)) return "";
  talvor_context* ctx = context_on(grid, 16, false);
  if (!ctx) return "";
  if (kbdf)
    for (int t = 0; t < SAMPLE_TIMES; t++) {
      ctx->SarvicFile[t][0] = ctx->SarvicFile[t][1] = 1;
      ctx->SarvicGrid[t][0] = 1;
      ctx->SarvicGrid[t][1] = 2;
    }
  ctx->CursorX = 0.1f;
  ctx->CursorY = -0.2f;
  const int var = talvor::engine::allocate_extfunc_variable(ctx, "SPD");
  const std::string log = program + ".log.1";
  unlink(log.c_str());
  if (var >= 0) talvor::engine::compute_analysis_variable(ctx, var, program.c_str(), 1);
  free_context(ctx);
  const std::string bytes = read_file(log);
  unlink(log.c_str());
  return bytes;
}

}  // namespace

std::string run_function_program(const std::string& messages, bool keep) {
  init();
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
  if (fcntl(fds[0], F_SETFL, O_NONBLOCK) != 0) std::abort();
  std::string answers;
  std::thread peer(visualizer_end, fds[0], std::cref(messages), keep ? &answers : nullptr);
  {
    in_folder here(folder);
    talvor::extprog::call_user_function(fds[1]);
  }
  close(fds[1]);
  peer.join();
  close(fds[0]);
  return answers;
}

std::vector<std::string> visualizer_messages() {
  // The recording function reads its plan from PROGRAM.f and writes what it
  // received to PROGRAM.log.1, so it runs under a name of its own here.
  const std::string dir = scratch_folder("recorded");
  const std::string program = dir + "/record";
  unlink(program.c_str());
  if (symlink(talvor::test::program("recording_function").c_str(), program.c_str()) != 0 ||
      !write_file(program + ".f", ""))
    return {};
  std::vector<std::string> all;
  for (const std::string& m : {recorded(program, {"U", "V", "W"}, false), recorded(program, {"U", "V", "W"}, true),
                               recorded(program, {"T", "PS", "Q"}, false)})
    if (!m.empty()) all.push_back(m);
  return all;
}

extern const target speedfn_messages_target = {"speedfn_messages", init, one, seeds};

}  // namespace talvor::fuzz
