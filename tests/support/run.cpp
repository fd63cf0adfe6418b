/*
 * Starts a child program with pipes on its three standard streams, feeds and drains them in one
 * poll loop, then reaps it and returns its output and status. run() leaves the loop when both
 * outputs reach end of file, or kills the child when the monotonic deadline passes or an awaited
 * line turns up. Helpers find built programs, manage temporary folders and read or write whole
 * files.
 */
#include "run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace talvor::test {

long long monotonic_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

namespace {

// Inherited entries named in unset or env are dropped before env is appended, so an old value
// cannot stand beside the new one. A name in both lists ends up set.
std::vector<std::string> child_environment(const RunOptions& opts) {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    std::string name = entry.substr(0, entry.find('='));
    bool drop = false;
    for (auto& u : opts.unset) drop |= (u == name);
    for (auto& kv : opts.env) drop |= (kv.first == name);
    if (!drop) out.push_back(entry);
  }
  for (auto& kv : opts.env) out.push_back(kv.first + "=" + kv.second);
  return out;
}

// True when text holds a whole line that starts with start.
bool has_line(const std::string& text, const std::string& start) {
  // A hit counts when it starts a line that already has its newline, since an unfinished line may
  // still be arriving. In "already\nready\n", "ready" is rejected at 2 and accepted at 8.
  for (size_t at = 0; (at = text.find(start, at)) != std::string::npos; at++)
    if ((at == 0 || text[at - 1] == '\n') && text.find('\n', at) != std::string::npos) return true;
  return false;
}

}  // namespace

RunResult run(const std::vector<std::string>& argv_in, const RunOptions& opts) {
  RunResult result;
  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) {
    result.err = std::string("pipe: ") + strerror(errno);
    return result;
  }
  // The child must not inherit these ends: holding in[1], it would keep its own standard input
  // open and never read end of file.
  for (int fd : {in[1], out[0], err[0]}) fcntl(fd, F_SETFD, FD_CLOEXEC);

  std::vector<std::string> args = argv_in;
  std::vector<char*> argv;
  // argv and envp point into args and envs, so neither vector may change until the spawn call has
  // returned.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envs = child_environment(opts);
  std::vector<char*> envp;
  for (auto& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  if (!opts.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, opts.cwd.c_str());
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copies of the child's ends must go, or reads on out[0] and err[0] would never
  // report end of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (rc != 0) {
    close(in[1]);
    close(out[0]);
    close(err[0]);
    result.err = std::string("cannot start ") + argv_in[0] + ": " + strerror(rc);
    result.status = 127;
    return result;
  }

  // Write standard input without blocking, while draining both outputs.
  signal(SIGPIPE, SIG_IGN);
  // A blocking write larger than the pipe's room could wait on a child that is itself stuck until
  // its output is read.
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  size_t written = 0;
  int in_fd = in[1];
  if (opts.input.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  int out_fd = out[0], err_fd = err[0];
  long long deadline = monotonic_ms() + opts.timeout_ms;
  while (out_fd >= 0 || err_fd >= 0) {
    long long left = deadline - monotonic_ms();
    if (left <= 0) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    pollfd p[3];
    int n = 0;
    // Closed descriptors drop out of p, so positions shift: once standard input is closed,
    // standard output sits at 0 and standard error at 1.
    int idx_in = -1, idx_out = -1, idx_err = -1;
    if (in_fd >= 0) { idx_in = n; p[n++] = {in_fd, POLLOUT, 0}; }
    if (out_fd >= 0) { idx_out = n; p[n++] = {out_fd, POLLIN, 0}; }
    if (err_fd >= 0) { idx_err = n; p[n++] = {err_fd, POLLIN, 0}; }
    int r = poll(p, n, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) continue;
    if (idx_in >= 0 && p[idx_in].revents) {
      ssize_t w = write(in_fd, opts.input.data() + written, opts.input.size() - written);
      if (w > 0) written += static_cast<size_t>(w);
      // A child that closed its input gives EPIPE, as SIGPIPE is ignored; counting the rest as
      // written makes the next line close the pipe.
      if (w < 0 && errno != EAGAIN && errno != EINTR) written = opts.input.size();
      if (written >= opts.input.size()) { close(in_fd); in_fd = -1; }
    }
    char buf[65536];
    if (idx_out >= 0 && p[idx_out].revents) {
      ssize_t g = read(out_fd, buf, sizeof buf);
      if (g > 0) result.out.append(buf, static_cast<size_t>(g));
      else if (g == 0 || errno != EINTR) { close(out_fd); out_fd = -1; }
      // Searches all output so far, so a line split over two reads is still found. A child ended
      // by this SIGKILL gets status 128 + 9 = 137, with timed_out left false.
      if (!opts.stop_after_line.empty() && has_line(result.out, opts.stop_after_line)) {
        kill(pid, SIGKILL);
        break;
      }
    }
    if (idx_err >= 0 && p[idx_err].revents) {
      ssize_t g = read(err_fd, buf, sizeof buf);
      if (g > 0) result.err.append(buf, static_cast<size_t>(g));
      else if (g == 0 || errno != EINTR) { close(err_fd); err_fd = -1; }
    }
  }
  for (int fd : {in_fd, out_fd, err_fd}) if (fd >= 0) close(fd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) result.status = 128 + WTERMSIG(status);
  return result;
}

std::string program(const std::string& name) {
  const char* dir = std::getenv("TALVOR_BIN_DIR");
#ifdef TALVOR_BIN_DIR
  if (!dir) dir = TALVOR_BIN_DIR;
#endif
  return std::string(dir ? dir : ".") + "/" + name;
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "talvor-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  // A file that cannot be opened gives an empty string, the same as an empty file.
  s << f.rdbuf();
  return s.str();
}

bool write_file(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

}  // namespace talvor::test
