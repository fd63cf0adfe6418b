// External functions: one 200 x 200 x 100 grid sent to a function program
// and one received back, over the socket.
//
// BM_ExtFuncCompute runs compute_analysis_variable with this very program
// as the function (started again with the socket path, it echoes its first
// input as the answer), over 1 and over 4 time steps of a 200 x 200 x 100
// one-byte data set: each step is the cache read and decode of the input,
// 16 MB to the program, 16 MB back and the compression of the answer into
// the variable. The difference between the two runs, divided by 3, is the
// cost of one step without the program's start. BM_SocketRoundTrip is the
// socket part alone: 16 MB to a thread and 16 MB back over a socketpair.

#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "engine/context.h"
#include "engine/extfunc.h"
#include "engine/grid_cache.h"
#include "engine/pool.h"
#include "engine/sockio/sockio.h"
#include "tlg/tlg.h"

using namespace talvor::engine;
namespace sio = talvor::sockio;

namespace {

constexpr int NR = 200, NC = 200, NL = 100, NT = 4;
constexpr const char* PEER_ENV = "TALVOR_BENCH_EXTFUNC_PEER";

// The function program's side: answers every step with its first input.
int peer(const char* path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return 1;
  sio::send_int(fd, 4660);
  int32_t numtimes, n, nr, nc;
  sio::receive_int(fd, &numtimes);
  sio::receive_int(fd, &n);
  sio::receive_int(fd, &nr);
  sio::receive_int(fd, &nc);
  std::vector<int32_t> nl(n), low(n);
  for (auto& v : nl) sio::receive_int(fd, &v);
  for (auto& v : low) sio::receive_int(fd, &v);
  char name[100];
  for (int j = 0; j < n; j++) sio::receive_str(fd, name, sizeof name);
  std::vector<float> skip(2 * 101 + 6);
  sio::receive_data(fd, skip.data(), static_cast<int64_t>(skip.size()) * 4);
  const int64_t plane = int64_t{nr} * nc;
  std::vector<std::vector<float>> grids(n);
  for (int j = 0; j < n; j++) grids[j].resize(static_cast<size_t>(plane * nl[j]));
  for (;;) {
    int32_t t, date, time, file, grid;
    if (!sio::receive_int(fd, &t) || t < 0) break;
    sio::receive_int(fd, &date);
    sio::receive_int(fd, &time);
    sio::receive_data(fd, skip.data(), int64_t{n} * 4);
    for (int j = 0; j < n; j++) {
      sio::receive_int(fd, &file);
      sio::receive_int(fd, &grid);
      sio::receive_data(fd, grids[j].data(), plane * nl[j] * 4);
    }
    const int32_t head[3] = {0, nl[0], low[0]};
    sio::send_data(fd, head, 12);
    sio::send_data(fd, grids[0].data(), plane * nl[0] * 4);
  }
  close(fd);
  return 0;
}

// Standard output goes to /dev/null while it lives (the computation's
// progress lines would break up the table).
struct quiet {
  int saved;
  quiet() {
    std::cout.flush();
    std::fflush(stdout);
    saved = dup(1);
    std::FILE* null = std::fopen("/dev/null", "w");
    dup2(fileno(null), 1);
    std::fclose(null);
  }
  ~quiet() {
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
  }
};

// The one-variable data set, opened, with an external-function variable.
struct data_set {
  talvor_context* ctx = nullptr;
  int var = -1;
  data_set() {
    char name[] = "/tmp/bench_extfunc_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return;
    close(fd);
    tlgstruct* s = tlgNewStruct();
    s->NumTimes = NT;
    s->NumVars = 1;
    s->Nr = NR;
    s->Nc = NC;
    s->Nl[0] = NL;
    std::snprintf(s->VarName[0], 10, "U");
    for (int t = 0; t < NT; t++) {
      s->TimeStamp[t] = t * 100;
      s->DateStamp[t] = 99001;
    }
    s->CompressMode = 1;
    s->Projection = 1;
    s->ProjArgs[0] = 50, s->ProjArgs[1] = 100, s->ProjArgs[2] = 0.1f, s->ProjArgs[3] = 0.1f;
    s->VerticalSystem = 1;
    s->VertArgs[1] = 0.2f;
    tlgCreateFile(name, s);
    std::vector<float> g(static_cast<size_t>(NR) * NC * NL);
    for (size_t i = 0; i < g.size(); i++) g[i] = static_cast<float>((i * 2654435761u) % 1000) / 10.0f;
    for (int t = 0; t < NT; t++) tlgWriteGrid(s, t, 0, g.data());
    tlgCloseFile(s);
    tlgFreeStruct(s);
    ctx = talvor::bench::open_written_grid(name, int64_t{256} << 20);
    if (ctx) var = allocate_extfunc_variable(ctx, "ECHO");
  }
  ~data_set() {
    if (ctx) destroy_context(ctx, 0);
  }
};

void BM_ExtFuncCompute(benchmark::State& state) {
  static data_set& d = *[] {
    quiet q;
    return new data_set;
  }();
  if (!d.ctx || d.var < 0) {
    state.SkipWithError("data set");
    return;
  }
  d.ctx->NumTimes = static_cast<int>(state.range(0));
  const std::string self = talvor::bench::exe_dir() + "/bench_extfunc";
  int ok = 1;
  {
    quiet q;
    for (auto _ : state) ok &= compute_analysis_variable(d.ctx, d.var, self.c_str(), 1);
  }
  d.ctx->NumTimes = NT;
  if (!ok) state.SkipWithError("the computation failed");
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * state.range(0) * 2 * int64_t{NR} * NC * NL * 4);
}
BENCHMARK(BM_ExtFuncCompute)->Arg(1)->Arg(NT)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SocketRoundTrip(benchmark::State& state) {
  const int64_t bytes = int64_t{NR} * NC * NL * 4;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
    state.SkipWithError("socketpair");
    return;
  }
  std::thread echo([&] {
    std::vector<char> buf(static_cast<size_t>(bytes));
    while (sio::receive_data(fds[1], buf.data(), bytes) == bytes)
      if (sio::send_data(fds[1], buf.data(), bytes) != bytes) break;
  });
  std::vector<char> out(static_cast<size_t>(bytes), 1), back(static_cast<size_t>(bytes));
  for (auto _ : state) {
    sio::send_data(fds[0], out.data(), bytes);
    sio::receive_data(fds[0], back.data(), bytes);
  }
  shutdown(fds[0], SHUT_WR);
  echo.join();
  close(fds[0]);
  close(fds[1]);
  state.SetBytesProcessed(state.iterations() * 2 * bytes);
}
BENCHMARK(BM_SocketRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::getenv(PEER_ENV)) return peer(argv[1]);
  setenv(PEER_ENV, "1", 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
