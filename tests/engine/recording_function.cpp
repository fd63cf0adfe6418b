// A function program for the tests of external functions: it speaks the
// program's side of the protocol, keeps every byte it receives, and answers
// as its plan tells it.
//
// Started as PROGRAM SOCKET (the visualizer's way), it reads its plan from
// PROGRAM.f, the file that makes it a function program in the first place.
// Plan lines (all optional):
//
//   greeting N           the greeting int (default 4660)
//   compute speed X Y    the answer: sqrt(X^2 + Y^2) of the inputs named X and
//                        Y over X's levels (missing where either is missing or
//                        Y has no such level); the default is speed U V
//   compute scale X F    the answer: F times input X over X's levels
//   step T status N      answer step T with status N
//   step T dribble       send step T's answer one byte per write
//   step T levels N L    answer step T with N levels from level L and no grid
//   step T close         end in the middle of step T's grid
//   start exit N         end with status N at once, without connecting
//   start sleep          never connect (sleep until killed)
//   start die            connect, greet, read the header, then end
//   start impostor       first let another process of ours connect and
//                        record in PROGRAM.impostor whether it was "refused"
//                        or "accepted"; then connect as usual
//   linger               after the end marker, sleep instead of ending
//
// Records: instance k (the k-th copy started, counted from 1) writes the
// bytes it received to PROGRAM.log.k, and to PROGRAM.info.k the lines
// "socket PATH", "folder MODE" and "mode MODE" (octal permissions of the
// socket's folder and of the socket) and "fds N ..." (its descriptors above
// standard error before it made its socket).
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/sockio/sockio.h"

namespace sio = talvor::sockio;

namespace {

struct step_plan {
  std::string action;  // "", "status", "dribble", "levels", "close"
  int a = 0, b = 0;
};

struct plan {
  int greeting = 4660;
  std::string compute = "speed", x = "U", y = "V";
  float factor = 1.0f;
  std::map<int, step_plan> steps;
  std::string start;
  int exit_status = 0;
  bool linger = false;
};

plan read_plan(const std::string& file) {
  plan p;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream w(line);
    std::string word;
    w >> word;
    if (word == "greeting") {
      w >> p.greeting;
    } else if (word == "compute") {
      w >> p.compute >> p.x;
      if (p.compute == "speed") w >> p.y;
      else w >> p.factor;
    } else if (word == "step") {
      int t;
      step_plan s;
      w >> t >> s.action >> s.a >> s.b;
      p.steps[t] = s;
    } else if (word == "start") {
      w >> p.start >> p.exit_status;
    } else if (word == "linger") {
      p.linger = true;
    }
  }
  return p;
}

int connect_to(const char* path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    std::perror("recording_function: connect");
    std::exit(3);
  }
  return fd;
}

// The first free PROGRAM.log.k, made; k.
int claim_instance(const std::string& program) {
  for (int k = 1;; k++) {
    const std::string name = program + ".log." + std::to_string(k);
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) {
      close(fd);
      return k;
    }
  }
}

// Reads from the visualizer and keeps what arrived.
struct recorder {
  int sock;
  FILE* log;
  void get(void* p, int64_t n) {
    if (n <= 0) return;
    if (sio::receive_data(sock, p, n) != n) {
      std::fclose(log);
      std::exit(2);
    }
    std::fwrite(p, 1, static_cast<size_t>(n), log);
    std::fflush(log);
  }
  int32_t i() {
    int32_t v;
    get(&v, 4);
    return v;
  }
  float f() {
    float v;
    get(&v, 4);
    return v;
  }
};

// What the info file says; taken before connecting, since the visualizer
// removes the socket and its folder once the connection is made.
std::string describe(const char* socket_path) {
  std::ostringstream out;
  out << "socket " << socket_path << "\n";
  std::string folder = socket_path;
  folder.resize(folder.rfind('/'));
  struct stat st;
  if (stat(folder.c_str(), &st) == 0) out << "folder " << std::oct << (st.st_mode & 07777) << std::dec << "\n";
  if (stat(socket_path, &st) == 0) out << "mode " << std::oct << (st.st_mode & 07777) << std::dec << "\n";
  out << "fds";
  if (DIR* d = opendir("/proc/self/fd")) {
    const int own = dirfd(d);
    while (const dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      const int fd = std::atoi(e->d_name);
      if (fd > 2 && fd != own) out << " " << fd;
    }
    closedir(d);
  }
  out << "\n";
  return out.str();
}

void impostor(const std::string& program, const char* path) {
  const pid_t child = fork();
  if (child == 0) {
    const int fd = connect_to(path);
    sio::send_int(fd, 1111);
    int32_t v;
    const bool heard = sio::receive_int(fd, &v) != 0;
    std::ofstream(program + ".impostor") << (heard ? "accepted" : "refused") << "\n";
    _exit(0);
  }
  int st;
  waitpid(child, &st, 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: recording_function socket\n");
    return 1;
  }
  const std::string program = argv[0];
  const plan p = read_plan(program + ".f");
  if (p.start == "exit") return p.exit_status;
  if (p.start == "sleep") {
    for (;;) pause();
  }
  if (p.start == "impostor") impostor(program, argv[1]);

  const std::string info = describe(argv[1]);
  const int sock = connect_to(argv[1]);
  const int k = claim_instance(program);
  std::ofstream(program + ".info." + std::to_string(k)) << info;
  recorder r{sock, std::fopen((program + ".log." + std::to_string(k)).c_str(), "wb")};
  sio::send_int(sock, p.greeting);

  // The header.
  r.i();  // NumTimes
  const int n = r.i();
  const int nr = r.i(), nc = r.i();
  std::vector<int> nl(n), low(n);
  std::vector<std::string> names(n);
  for (int& v : nl) v = r.i();
  for (int& v : low) v = r.i();
  for (std::string& s : names) {
    const int len = r.i();
    s.resize(len);
    r.get(s.data(), len);
  }
  for (int j = 0; j < 2; j++) {
    r.i();
    for (int a = 0; a < 100; a++) r.f();
  }
  for (int a = 0; a < 6; a++) r.f();
  if (p.start == "die") return 0;

  auto input = [&](const std::string& name) {
    for (int j = n - 1; j >= 0; j--)
      if (names[j] == name) return j;
    return -1;
  };
  const int x = input(p.x), y = input(p.y);
  const size_t plane = static_cast<size_t>(nr) * nc;
  std::vector<std::vector<float>> grids(n);

  for (;;) {
    const int t = r.i();
    if (t < 0) break;
    r.i();  // date
    r.i();  // time
    for (int j = 0; j < n; j++) r.f();
    for (int j = 0; j < n; j++) {
      const int file = r.i(), grid = r.i();
      grids[j].assign(plane * nl[j], 0.0f);
      if (file == 0 && grid == 0) r.get(grids[j].data(), static_cast<int64_t>(grids[j].size()) * 4);
    }
    const auto it = p.steps.find(t);
    const step_plan s = it == p.steps.end() ? step_plan{} : it->second;
    if (s.action == "status") {
      sio::send_int(sock, s.a);
      continue;
    }
    if (s.action == "levels") {
      sio::send_int(sock, 0);
      sio::send_int(sock, s.a);
      sio::send_int(sock, s.b);
      continue;
    }
    if (x < 0) {
      sio::send_int(sock, 99);
      continue;
    }
    std::vector<float> out(plane * nl[x]);
    for (int k2 = 0; k2 < nl[x]; k2++) {
      const int ky = y >= 0 ? k2 + low[x] - low[y] : -1;
      for (size_t i = 0; i < plane; i++) {
        const float a = grids[x][plane * k2 + i];
        float& o = out[plane * k2 + i];
        if (p.compute == "scale") {
          o = a >= 1.0e30f ? 1.0e35f : p.factor * a;
        } else if (ky < 0 || ky >= nl[y]) {
          o = 1.0e35f;
        } else {
          const float b = grids[y][plane * ky + i];
          o = (a >= 1.0e30f || b >= 1.0e30f) ? 1.0e35f : std::sqrt(a * a + b * b);
        }
      }
    }
    std::vector<char> answer(12 + out.size() * 4);
    const int32_t head[3] = {0, nl[x], low[x]};
    std::memcpy(answer.data(), head, 12);
    std::memcpy(answer.data() + 12, out.data(), out.size() * 4);
    if (s.action == "close") {
      sio::send_data(sock, answer.data(), 12 + static_cast<int64_t>(out.size()) * 2);
      return 0;
    }
    if (s.action == "dribble") {
      for (char c : answer) sio::send_data(sock, &c, 1);
    } else {
      sio::send_data(sock, answer.data(), static_cast<int64_t>(answer.size()));
    }
  }
  std::fclose(r.log);
  if (p.linger) {
    for (;;) pause();
  }
  close(sock);
  return 0;
}
