/*
 * Starts an X server process, learns its display number through a pipe and ends the process again.
 * The constructor blocks until the number and its newline arrive, the pipe closes or 30 seconds
 * pass. A failure after the spawn goes through stop(), which the destructor also uses, so error_
 * is set and pid_ is back at -1.
 */
#include "xvfb.h"

#include "run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace talvor::test {

namespace {

// Waits up to timeout_ms for the child to end; true when it did.
bool wait_for_exit(pid_t pid, int timeout_ms) {
  long long end = monotonic_ms() + timeout_ms;
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    // ECHILD means there is no such child left to wait for, which counts as ended.
    if (r == pid || (r < 0 && errno == ECHILD)) return true;
    if (monotonic_ms() >= end) return false;
    // Poll the child's state; there is nothing else to wait on.
    struct timespec pause {0, 5 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

}  // namespace

Xvfb::Xvfb(const std::string& screen, const std::vector<std::string>& extra) {
  int fds[2];
  if (pipe(fds) != 0) {
    error_ = std::string("pipe: ") + strerror(errno);
    return;
  }
  // The read end stays ours; the write end is the server's -displayfd.
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);

  // The server gets the write end by number, which works because that descriptor is not
  // close-on-exec and keeps its number across the spawn.
  std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(fds[1]),
                                   "-screen", "0", screen, "-nolisten", "tcp",
                                   "-noreset"};
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With our copy of the write end open, a server that died early would not show as end of file,
  // and the loop would run its full 30 seconds.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    error_ = std::string("cannot start Xvfb: ") + strerror(rc);
    return;
  }
  pid_ = pid;

  std::string number;
  long long deadline = monotonic_ms() + 30000;
  for (;;) {
    long long left = deadline - monotonic_ms();
    if (left <= 0) {
      error_ = "Xvfb did not report a display within 30 s";
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    int n = poll(&p, 1, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) continue;
    char c;
    ssize_t got = read(fds[0], &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      error_ = "Xvfb ended before reporting a display";
      break;
    }
    if (c == '\n') break;
    number.push_back(c);
  }
  close(fds[0]);
  if (!error_.empty() || number.empty()) {
    if (error_.empty()) error_ = "Xvfb reported no display";
    stop();
    return;
  }
  display_ = ":" + number;
}

Xvfb::~Xvfb() { stop(); }

void Xvfb::stop() {
  // Makes a second call harmless, and keeps the initial -1 away from kill(), where it would signal
  // every process the user may signal.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  if (!wait_for_exit(pid_, 10000)) {
    kill(pid_, SIGKILL);
    wait_for_exit(pid_, 10000);
  }
  pid_ = -1;
}

}  // namespace talvor::test
