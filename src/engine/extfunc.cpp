// External functions: the visualizer's side (see extfunc.h for the messages).
//
// Order of one computation: the header is made once (the cursor, converted
// to grid and geographic coordinates, is also kept as the probe position);
// each instance is started, its greeting read and the header sent; every
// time step then runs on instance 1 (message 3 out, message 4 back); last,
// every instance gets the end marker and is stopped.
//
// Connections: the module keeps one record per started program (its socket,
// its process, whether the connection still holds), so that a socket number
// in the context is used only while it is a live instance's: a context's
// zero-filled socket table can never send a step to standard input. When a
// step's exchange fails or the program sends counts that do not fit, the
// connection is shut down and marked broken; later steps on it fail at once
// and it gets no end marker. A program whose step reports a non-zero status
// stays in step and goes on.
//
// Starting: a private folder from mkdtemp under the temporary folder holds
// the socket, so nobody else can bind the name first or connect to it. The
// wait for the connection is bounded and polls the child, so a program that
// does not exist, ends at once or never connects costs at most
// ExtFuncConnectMs. Connections from any other process are closed and the
// wait goes on. Once connected, the socket file and its folder are removed.
#include "engine/extfunc.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/rules.h"
#include "engine/context.h"
#include "engine/grid_cache.h"
#include "engine/pool.h"
#include "engine/sockio/sockio.h"
#include "engine/tasks.h"
#include "engine/transforms.h"
#include "engine/work_queue.h"

extern char** environ;

namespace talvor::engine {

int ExtFuncConnectMs = 30000;
int ExtFuncExitMs = 5000;

namespace {

namespace sio = talvor::sockio;

constexpr int32_t END_MARKER = -1;  // sent after the last step
constexpr int MAX_INSTANCES = 7;   // ExtFuncSocket is numbered from 1
constexpr int PROTOCOL_ARGS = 100;  // floats of projection and of vertical arguments
constexpr const char SOCKET_NAME[] = "TALVOR_socket";

// ---- Reports ----

// "message" followed by the system's description of errno, on standard error.
void report(const char* message, int err) {
  const size_t n = std::strlen(message);
  const char* sep = (n > 0 && message[n - 1] == ':') ? " " : ": ";
  std::fprintf(stderr, "%s%s%s\n", message, sep, std::strerror(err));
}

// ---- Live instances ----

struct instance {
  int fd = -1;
  pid_t pid = -1;
  bool broken = false;
};
std::array<instance, 16> Instances;

instance* find_instance(int fd) {
  if (fd < 0) return nullptr;
  for (instance& i : Instances)
    if (i.fd == fd) return &i;
  return nullptr;
}

instance* free_instance() {
  for (instance& i : Instances)
    if (i.fd < 0) return &i;
  return nullptr;
}

// The live instance that context slot k (1..7) names, or null.
instance* context_instance(talvor_context* ctx, int k) {
  if (k < 1 || k > MAX_INSTANCES) return nullptr;
  return find_instance(ctx->ExtFuncSocket[k]);
}

void mark_broken(instance* in) {
  if (in->broken) return;
  shutdown(in->fd, SHUT_RDWR);  // the program reads the end of the stream and can end
  in->broken = true;
}

// ---- Processes ----

long long now_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void nap_ms(int ms) {
  struct timespec ts = {0, static_cast<long>(ms) * 1000000L};
  while (nanosleep(&ts, &ts) < 0 && errno == EINTR) {
  }
}

// 1 when pid has ended (and is reaped), 0 while it runs.
int reaped(pid_t pid, int* status) {
  for (;;) {
    const pid_t r = waitpid(pid, status, WNOHANG);
    if (r == pid) return 1;
    if (r < 0 && errno == EINTR) continue;
    return r < 0 ? 1 : 0;  // not our child any more: nothing left to reap
  }
}

// Waits up to ms for pid to end, then kills it; always reaps it.
void reap_child(pid_t pid, int ms) {
  if (pid <= 0) return;
  int status = 0;
  const long long deadline = now_ms() + ms;
  while (!reaped(pid, &status)) {
    if (now_ms() >= deadline) {
      kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return;
    }
    nap_ms(2);
  }
}

// Starts program with the socket path as its one argument: standard input,
// output and error are its only descriptors, every signal has its default
// action and none is blocked. 0, or the error number.
int spawn_program(const char* program, const std::string& socket_path, pid_t* pid) {
  posix_spawn_file_actions_t fa;
  posix_spawnattr_t attr;
  if (posix_spawn_file_actions_init(&fa) != 0) return ENOMEM;
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&fa);
    return ENOMEM;
  }
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::string arg0 = program, arg1 = socket_path;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  // What this process has printed so far comes before what the program prints.
  std::fflush(stdout);
  std::fflush(stderr);
  const int rc = posix_spawn(pid, program, &fa, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  return rc;
}

// The folder private folders are made in: TMPDIR when it is an absolute
// path short enough for a socket address inside it, else /tmp.
std::string temporary_folder() {
  const char* t = std::getenv("TMPDIR");
  const size_t room = sizeof(sockaddr_un::sun_path) - sizeof "/talvor-XXXXXX/" - sizeof SOCKET_NAME;
  if (t && t[0] == '/' && std::strlen(t) <= room) return t;
  return "/tmp";
}

// Waits for the connection of child pid on the listening socket: the
// connected socket, or -1 after a report. *gone is set when the child has
// ended (and was reaped here).
int accept_child(int listener, pid_t pid, bool* gone) {
  const long long deadline = now_ms() + ExtFuncConnectMs;
  for (;;) {
    const long long left = deadline - now_ms();
    if (left <= 0) {
      report("External Function Error: Accept failed", ETIMEDOUT);
      return -1;
    }
    struct pollfd p = {listener, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(std::min<long long>(left, 50)));
    if (ready < 0 && errno != EINTR) {
      report("External Function Error: Accept failed", errno);
      return -1;
    }
    if (ready > 0) {
      const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN) continue;
        report("External Function Error: Accept failed", errno);
        return -1;
      }
      struct ucred who;
      socklen_t len = sizeof who;
      if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &who, &len) == 0 && who.uid == geteuid() &&
          who.pid == pid)
        return fd;
      std::fprintf(stderr, "External Function Error: refused a connection from another process\n");
      close(fd);
      continue;
    }
    int status = 0;
    if (reaped(pid, &status)) {
      *gone = true;
      if (WIFEXITED(status))
        std::fprintf(stderr,
                     "External Function Error: Accept failed: the program ended with status %d "
                     "before connecting\n",
                     WEXITSTATUS(status));
      else
        std::fprintf(stderr,
                     "External Function Error: Accept failed: the program ended before "
                     "connecting\n");
      return -1;
    }
  }
}

// ---- Messages ----

// Bytes of a message, gathered so that it leaves in one write.
class message {
 public:
  void i(int32_t v) { put(&v, 4); }
  void f(float v) { put(&v, 4); }
  void s(std::string_view text) {
    i(static_cast<int32_t>(text.size()));
    put(text.data(), text.size());
  }
  bool send(int fd) const {
    return bytes_.empty() ||
           sio::send_data(fd, bytes_.data(), static_cast<int64_t>(bytes_.size())) ==
               static_cast<int64_t>(bytes_.size());
  }

 private:
  void put(const void* p, size_t n) {
    const auto* c = static_cast<const char*>(p);
    bytes_.insert(bytes_.end(), c, c + n);
  }
  std::vector<char> bytes_;
};

// The header (message 2) for a destination at index n; sets the probe
// position from the 3-D cursor at the current time step.
message make_header(talvor_context* ctx, int n) {
  const talvor_context& c = *ctx;
  message m;
  m.i(c.NumTimes);
  m.i(n);
  m.i(c.Nr);
  m.i(c.Nc);
  for (int j = 0; j < n; j++) m.i(c.Nl[j]);
  for (int j = 0; j < n; j++) m.i(c.LowLev[j]);
  for (int j = 0; j < n; j++) m.s(std::string_view(c.VarName[j], strnlen(c.VarName[j], sizeof c.VarName[j])));

  std::array<float, PROTOCOL_ARGS> proj{};
  switch (c.Projection) {
    case PROJ_GENERIC: case PROJ_LINEAR: case PROJ_CYLINDRICAL: case PROJ_SPHERICAL:
      proj = {c.NorthBound, c.WestBound, c.RowInc, c.ColInc};
      break;
    case PROJ_LAMBERT:
      proj = {c.Lat1, c.Lat2, c.PoleRow, c.PoleCol, c.CentralLon, c.ColInc};
      break;
    case PROJ_STEREO:
      proj = {c.CentralLat, c.CentralLon, c.CentralRow, c.CentralCol, c.ColInc};
      break;
    case PROJ_ROTATED:
      proj = {c.NorthBound, c.WestBound, c.RowInc, c.ColInc, c.CentralLat, c.CentralLon, c.Rotation};
      break;
  }
  m.i(c.Projection);
  for (float a : proj) m.f(a);

  std::array<float, PROTOCOL_ARGS> vert{};
  if (c.VerticalSystem == VERT_GENERIC || c.VerticalSystem == VERT_EQUAL_KM) {
    vert[0] = c.BottomBound;
    vert[1] = c.LevInc;
  } else {
    std::copy_n(c.Height, std::clamp(c.MaxNl, 0, PROTOCOL_ARGS), vert.begin());
  }
  m.i(c.VerticalSystem);
  for (float a : vert) m.f(a);

  float row = 0, col = 0, lev = 0, lat = 0, lon = 0, hgt = 0;
  xyz_to_grid(ctx, c.CurTime, 0, c.CursorX, c.CursorY, c.CursorZ, &row, &col, &lev);
  xyz_to_geo(ctx, c.CurTime, 0, c.CursorX, c.CursorY, c.CursorZ, &lat, &lon, &hgt);
  ctx->ProbeRow = row;
  ctx->ProbeCol = col;
  ctx->ProbeLev = lev;
  for (float v : {row, col, lev, lat, lon, hgt}) m.f(v);
  return m;
}

// Sends levels levels of an input grid from data, which holds have levels
// (or is null): missing where data has none. 1, or 0 when the write failed.
int send_levels(int fd, const float* data, int64_t plane, int levels, int have) {
  const int from_data = data ? std::min(levels, have) : 0;
  if (from_data > 0 && sio::send_data(fd, data, plane * from_data * 4) != plane * from_data * 4)
    return 0;
  if (from_data < levels) {
    const std::vector<float> missing(static_cast<size_t>(plane), MISSING);
    for (int k = from_data; k < levels; k++)
      if (sio::send_data(fd, missing.data(), plane * 4) != plane * 4) return 0;
  }
  return 1;
}

// Message 3 for step t with inputs 0..n-1. *complete is cleared when an
// input grid could not be had (it was sent as missing values). 1, or 0 when
// a write failed.
int send_step(talvor_context* ctx, int fd, int t, int n, bool* complete) {
  message head;
  head.i(t);
  head.i(ctx->DayStamp[t]);
  head.i(ctx->TimeStamp[t]);
  for (int j = 0; j < n; j++)
    head.f(interpolate_grid_value(ctx, t, j, ctx->ProbeRow, ctx->ProbeCol, ctx->ProbeLev));
  if (!head.send(fd)) return 0;
  const int64_t plane = int64_t{ctx->Nr} * ctx->Nc;
  for (int j = 0; j < n; j++) {
    const int file = ctx->SarvicFile[t][j], grid = ctx->SarvicGrid[t][j];
    if (!sio::send_int(fd, file) || !sio::send_int(fd, grid)) return 0;
    if (file != 0 || grid != 0) continue;
    const int src = ctx->CloneTable[j];
    float* data = get_grid(ctx, t, j);
    if (data == nullptr) *complete = false;
    const int have = data && src >= 0 && src < MAXVARS ? ctx->Nl[src] : 0;
    const int ok = send_levels(fd, data, plane, ctx->Nl[j], have);
    if (data) release_grid(ctx, t, j, data);
    if (!ok) return 0;
  }
  return 1;
}

// Reads and drops count floats, in pieces.
bool skip_floats(int fd, int64_t count) {
  std::vector<float> scratch(static_cast<size_t>(std::min<int64_t>(count, 65536)));
  while (count > 0) {
    const int64_t n = std::min<int64_t>(count, static_cast<int64_t>(scratch.size()));
    if (sio::receive_data(fd, scratch.data(), n * 4) != n * 4) return false;
    count -= n;
  }
  return true;
}

void stop_instances(talvor_context* ctx, int count, bool end_marker) {
  for (int k = 1; k <= count && k <= MAX_INSTANCES; k++) {
    instance* in = context_instance(ctx, k);
    if (in && end_marker && !in->broken) sio::send_int(in->fd, END_MARKER);
    if (in) stop_external_function(in->fd);
    ctx->ExtFuncSocket[k] = -1;
  }
}

}  // namespace

int find_analysis_functions(const char* directory, char names[][ANALYSIS_NAME_SIZE]) {
  if (directory == nullptr || names == nullptr) return 0;
  DIR* d = opendir(directory);
  if (d == nullptr) return 0;
  std::vector<std::string> found;
  while (const dirent* e = readdir(d)) {
    const std::string_view name = e->d_name;
    if (name.size() > 2 && name.substr(name.size() - 2) == ".f")
      found.emplace_back(name.substr(0, name.size() - 2));
  }
  closedir(d);
  std::sort(found.begin(), found.end());  // char_traits<char> compares as unsigned bytes
  int count = 0;
  for (const std::string& name : found) {
    if (count >= MAX_ANALYSIS_FUNCS) break;
    if (name.size() >= static_cast<size_t>(ANALYSIS_NAME_SIZE)) continue;
    const std::string program = std::string(directory) + "/" + name;
    // Without O_NONBLOCK a named pipe would hold the listing until a writer came.
    const int fd = open(program.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    close(fd);
    std::memcpy(names[count], name.c_str(), name.size() + 1);
    count++;
  }
  return count;
}

int unlink_socket_name(const char* path) {
  if (path == nullptr || path[0] == '\0') return 0;
  unlink(path);
  std::string folder = path;
  const size_t slash = folder.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    folder.resize(slash);
    rmdir(folder.c_str());
  }
  return 0;
}

int start_external_function(talvor_context*, const char* program) {
  if (program == nullptr || program[0] == '\0') return -1;
  instance* slot = free_instance();
  if (slot == nullptr) {
    std::fprintf(stderr, "External Function Error: too many programs running\n");
    return -1;
  }
  std::string folder = temporary_folder() + "/talvor-XXXXXX";
  if (mkdtemp(folder.data()) == nullptr) {
    report("External Function Error: Couldn't make a private folder for the socket:", errno);
    return -1;
  }
  const std::string path = folder + "/" + SOCKET_NAME;

  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) {
    report("External Function Error: Couldn't create socket:", errno);
    rmdir(folder.c_str());
    return -1;
  }
  auto fail = [&](pid_t child) {
    close(listener);
    unlink_socket_name(path.c_str());
    if (child > 0) {
      kill(child, SIGKILL);
      reap_child(child, 0);
    }
    return -1;
  };

  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size());
  const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
  if (bind(listener, reinterpret_cast<const sockaddr*>(&addr), len) < 0) {
    report("External Function Error: Couldn't bind socket to name:", errno);
    return fail(-1);
  }
  chmod(path.c_str(), 0600);
  if (listen(listener, 20) < 0) report("External Function Error: Listen failed", errno);

  pid_t pid = -1;
  if (const int err = spawn_program(program, path, &pid); err != 0) {
    report("External Function Error: Couldn't start the program:", err);
    return fail(-1);
  }
  bool gone = false;
  const int fd = accept_child(listener, pid, &gone);
  if (fd < 0) return fail(gone ? -1 : pid);
  close(listener);
  unlink_socket_name(path.c_str());
  *slot = instance{fd, pid, false};
  return fd;
}

int stop_external_function(int socket) {
  instance* in = find_instance(socket);
  if (in == nullptr) return 0;
  close(in->fd);
  reap_child(in->pid, ExtFuncExitMs);
  *in = instance{};
  return 0;
}

ext_answer read_ext_func_answer(talvor_context* ctx, int fd, int time, int var, bool install) {
  int32_t status;
  if (!sio::receive_int(fd, &status)) return ext_answer::broken;
  if (status != 0) {
    std::printf("External function failed: %d\n", status);
    return ext_answer::failed;
  }
  int32_t nl, lowlev;
  if (!sio::receive_int(fd, &nl) || !sio::receive_int(fd, &lowlev)) return ext_answer::broken;
  const int maxnl = std::clamp(ctx->MaxNl, 0, MAXLEVELS);
  if (nl < 1 || nl > maxnl || lowlev < 0 || lowlev > maxnl - nl) {
    std::printf("External function sent %d levels from level %d; the data set has %d levels\n", nl,
                lowlev, maxnl);
    return ext_answer::broken;
  }
  const int64_t count = int64_t{ctx->Nr} * ctx->Nc * nl;
  const int64_t bytes = count * 4;
  auto* grid = static_cast<float*>(allocate(ctx, bytes));
  if (grid == nullptr) {
    std::printf("Out of memory, couldn't save results of external function computation.\n");
    return skip_floats(fd, count) ? ext_answer::failed : ext_answer::broken;
  }
  if (sio::receive_data(fd, grid, bytes) != bytes) {
    deallocate(ctx, grid, bytes);
    return ext_answer::broken;
  }
  const bool kept = !install || install_new_grid(ctx, time, var, grid, nl, lowlev);
  deallocate(ctx, grid, bytes);
  return kept ? ext_answer::installed : ext_answer::failed;
}

int calc_ext_func(talvor_context* ctx, int time, int var, int which) {
  if (ctx == nullptr || time < 0 || time >= ctx->NumTimes || time >= MAXTIMES || var < 0 ||
      var >= ctx->NumVars || var >= MAXVARS)
    return 0;
  instance* in = context_instance(ctx, which);
  if (in == nullptr || in->broken) {
    ctx->ExtFuncErrors = 1;
    return 0;
  }
  bool complete = true;
  if (!send_step(ctx, in->fd, time, var, &complete)) {
    std::printf("External function lost at time step %d: the connection failed\n", time);
    mark_broken(in);
    ctx->ExtFuncErrors = 1;
    return 0;
  }
  const ext_answer a = read_ext_func_answer(ctx, in->fd, time, var, complete);
  if (a == ext_answer::broken) {
    std::printf("External function lost at time step %d: no usable answer\n", time);
    mark_broken(in);
  }
  if (a != ext_answer::installed || !complete) {
    ctx->ExtFuncErrors = 1;
    return 0;
  }
  return 1;
}

int compute_analysis_variable(talvor_context* ctx, int var, const char* program, int instances) {
  if (ctx == nullptr || program == nullptr || var < 0 || var >= ctx->NumVars || var >= MAXVARS)
    return 0;
  ctx->ExtFuncErrors = 0;
  const int count = std::clamp(instances, 1, MAX_INSTANCES);
  for (int k = 0; k <= MAX_INSTANCES; k++) ctx->ExtFuncSocket[k] = -1;
  const message header = make_header(ctx, var);
  for (int k = 1; k <= count; k++) {
    std::printf("Starting instance %d of %s\n", k, program);
    const int fd = start_external_function(ctx, program);
    if (fd < 0) {
      stop_instances(ctx, k - 1, false);
      return 0;
    }
    ctx->ExtFuncSocket[k] = fd;
    int32_t greeting;
    if (!sio::receive_int(fd, &greeting)) {
      std::fprintf(stderr, "External Function Error: the program closed the connection before its greeting\n");
      stop_instances(ctx, k, false);
      return 0;
    }
    if (!header.send(fd)) {
      report("External Function Error: Couldn't send the header:", errno);
      stop_instances(ctx, k, false);
      return 0;
    }
  }
  for (int t = 0; t < ctx->NumTimes; t++) request_ext_func(ctx, t, var);
  stop_instances(ctx, count, true);
  return ctx->ExtFuncErrors == 0 ? 1 : 0;
}

}  // namespace talvor::engine
