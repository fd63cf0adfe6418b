// Set-up helpers shared by the benchmark programs (each bench_*.cpp is its
// own program, so everything here is inline).
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/constants.h"
#include "engine/context.h"
#include "engine/grid_cache.h"
#include "engine/pool.h"
#include "engine/projection.h"
#include "tlg/tlg.h"

extern char** environ;

namespace talvor::bench {

// The folder holding the running benchmark program ("." if unknown).
inline std::string exe_dir() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  buf[n] = '\0';
  std::string s(buf);
  return s.substr(0, s.rfind('/'));
}

// Runs args[0] directly (no shell) with standard output discarded; true when
// it exits with status 0.
inline bool run_program(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const bool ok = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&fa);
  if (!ok) return false;
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// Standard output goes to /dev/null while one of these lives.
struct quiet {
  int saved;
  quiet() {
    std::fflush(stdout);
    saved = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~quiet() {
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
  }
  quiet(const quiet&) = delete;
  quiet& operator=(const quiet&) = delete;
};

// The files bench/compare_peers.py gives to the peers it measures against
// are written only when TALVOR_PEER_DATA names a folder: export_for_peers
// writes bytes to <TALVOR_PEER_DATA>/name when that variable is set; true
// when nothing was asked or the file was written whole.
inline bool export_for_peers(const char* name, const void* data, size_t bytes) {
  const char* dir = std::getenv("TALVOR_PEER_DATA");
  if (!dir || !*dir) return true;
  const std::string path = std::string(dir) + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, bytes, f) == bytes;
  return std::fclose(f) == 0 && ok;
}
inline bool exporting_for_peers() {
  const char* dir = std::getenv("TALVOR_PEER_DATA");
  return dir && *dir;
}
// Appends the n bytes at p to out (the making of a file for the peers).
inline void append(std::vector<char>& out, const void* p, size_t n) {
  out.insert(out.end(), static_cast<const char*>(p), static_cast<const char*>(p) + n);
}

// Opens a grid file just written by the benchmark into a new context with a
// pool of pool_bytes (two fifths of it for the grid cache), on a box of
// -1..1 x -1..1 x -0.5..0.5. The file is removed once it is open; null when
// any step fails.
inline talvor_context* open_written_grid(char* name, int64_t pool_bytes) {
  using namespace talvor::engine;
  talvor_context* c = new_context();
  float frac = 0;
  if (!c || !init_memory(c, pool_bytes) || !open_gridfile(c, name) ||
      !init_grid_cache(c, pool_bytes * 2 / 5, &frac))
    return nullptr;
  c->Xmin = -1.0f, c->Xmax = 1.0f, c->Ymin = -1.0f, c->Ymax = 1.0f;
  c->Zmin = -0.5f, c->Zmax = 0.5f;
  if (!setup_projection(c) || !setup_vertical_system(c)) return nullptr;
  unlink(name);
  return c;
}

// A data set of one variable, "T", on the largest grid a data set can have
// (200 x 200 x 100, one step, 1-byte codes, a cylindrical equidistant grid
// on equally spaced levels): smooth waves along the rows and columns over a
// rise with height. write_largest_grid writes it to a file (false when the
// library refuses); open_largest_grid writes it to /tmp/<tag>_<pid>.tlg and
// opens it as open_written_grid does (null when any step fails).
inline constexpr int BIG_NR = 200, BIG_NC = 200, BIG_NL = 100;
inline bool write_largest_grid(const char* name) {
  std::vector<float> g(size_t(BIG_NR) * BIG_NC * BIG_NL);
  for (int k = 0; k < BIG_NL; ++k)
    for (int j = 0; j < BIG_NC; ++j)
      for (int i = 0; i < BIG_NR; ++i)
        g[i + size_t(BIG_NR) * (j + size_t(BIG_NC) * k)] =
            20.0f * std::sin(0.05f * j) + 15.0f * std::cos(0.07f * i) + 0.3f * k;
  const int nl[1] = {BIG_NL};
  const char names[1][10] = {"T"};
  const int times[1] = {0}, dates[1] = {99001};
  // The library reads every argument slot of both arrays.
  float proj[MAXPROJARGS] = {50.0f, 100.0f, 0.1f, 0.1f};
  float vert[MAXVERTARGS] = {0.0f, 0.2f};
  if (!tlgCreate(name, 1, 1, BIG_NR, BIG_NC, nl, names, times, dates, 1, PROJ_LINEAR, proj,
                 VERT_EQUAL_KM, vert))
    return false;
  const bool written = tlgWrite(1, 1, g.data());
  return tlgClose() && written;
}
inline talvor_context* open_largest_grid(const char* tag, int64_t pool_bytes) {
  static char name[1000];
  std::snprintf(name, sizeof name, "/tmp/%s_%d.tlg", tag, int(getpid()));
  if (!write_largest_grid(name)) return nullptr;
  return open_written_grid(name, pool_bytes);
}

}  // namespace talvor::bench
