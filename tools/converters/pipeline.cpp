// Pipelines of netpbm programs for the image converter adapters.
#include "pipeline.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

// Starts a chain of programs joined by pipes and reports whether the whole chain succeeded.
// run_pipeline spawns the stages from first to last, handing each pipe's read end on to the next
// stage, and only then waits for those that started. It borrows the two outer descriptors and
// leaves them open. convert_file wraps it for named files: it opens both, closes both, and deletes
// the output when anything failed.
extern char** environ;

namespace talvor::converters {

bool run_pipeline(const char* program, const std::vector<Command>& stages, int input_fd,
                  int output_fd) {
  // -1 marks a stage that was never started, so the wait loop passes over it after an early break.
  std::vector<pid_t> pids(stages.size(), -1);
  bool ok = true;
  int in = input_fd;
  for (size_t i = 0; i < stages.size(); ++i) {
    int out = output_fd;
    int next_in = -1;
    if (i + 1 < stages.size()) {
      int p[2];
      // Close-on-exec keeps stray pipe ends out of the children; a write end left open in one of
      // them would hide the end of file from the reader.
      if (pipe2(p, O_CLOEXEC) != 0) {
        std::fprintf(stderr, "%s: pipe: %s\n", program, std::strerror(errno));
        ok = false;
        break;
      }
      out = p[1];
      next_in = p[0];
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    // The stage gets the default SIGPIPE, so a reader that died ends the writer.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

    // posix_spawnp takes writable char pointers, so they point into a copy that lives until the
    // call is over.
    std::vector<std::string> args = stages[i];
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = posix_spawnp(&pids[i], argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
      std::fprintf(stderr, "%s: cannot start %s: %s\n", program, argv[0], std::strerror(rc));
      pids[i] = -1;
      ok = false;
    }
    // The parent drops its pipe ends once the child has its own. With the write end still open
    // here, the next stage would never see the end of its input.
    if (in != input_fd) close(in);
    if (out != output_fd) close(out);
    in = next_in;
    if (rc != 0) break;
  }
  // After a failed pipe or start, this is the read end left without a reader; closing it lets the
  // stage before it end instead of blocking on a full pipe.
  if (in != input_fd && in >= 0) close(in);

  for (size_t i = 0; i < stages.size(); ++i) {
    if (pids[i] < 0) continue;
    int status = 0;
    pid_t waited;
    // A signal may interrupt the wait, which says nothing about the stage, so it is repeated.
    while ((waited = waitpid(pids[i], &status, 0)) < 0 && errno == EINTR) {
    }
    // A stage whose end cannot be learnt has not been seen to succeed.
    if (waited < 0 || !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
      std::fprintf(stderr, "%s: %s failed\n", program, stages[i][0].c_str());
      ok = false;
    }
  }
  return ok;
}

int open_input(const char* program, const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) std::fprintf(stderr, "%s: cannot open %s: %s\n", program, path.c_str(), std::strerror(errno));
  return fd;
}

int open_output(const char* program, const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0)
    std::fprintf(stderr, "%s: cannot create %s: %s\n", program, path.c_str(), std::strerror(errno));
  return fd;
}

void remove_output(const std::string& path) {
  struct stat st;
  // stat follows symbolic links, so a link to a device is spared too.
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return;
  unlink(path.c_str());
}

int convert_file(const char* program, const std::vector<Command>& stages, const std::string& in,
                 const std::string& out) {
  int in_fd = open_input(program, in);
  if (in_fd < 0) return 1;
  int out_fd = open_output(program, out);
  if (out_fd < 0) {
    close(in_fd);
    return 1;
  }
  bool ok = run_pipeline(program, stages, in_fd, out_fd);
  close(in_fd);
  // Some write errors are reported only by close, so its result counts as part of the run.
  if (close(out_fd) != 0) ok = false;
  if (!ok) remove_output(out);
  return ok ? 0 : 1;
}

}  // namespace talvor::converters
