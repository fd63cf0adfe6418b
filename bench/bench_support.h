// Set-up helpers shared by the benchmark programs (each bench_*.cpp is its
// own program, so everything here is inline).
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "engine/context.h"
#include "engine/grid_cache.h"
#include "engine/pool.h"
#include "engine/projection.h"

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

}  // namespace talvor::bench
