// Socket I/O of the external-function protocol (see sockio.h).
//
// Writes go through send() with MSG_NOSIGNAL, so a peer that has gone away
// gives EPIPE instead of a signal that would end the process. A descriptor
// that is not a socket (a pipe, in tests and fuzzing) is written with
// write() while SIGPIPE is blocked for the calling thread; a SIGPIPE raised
// meanwhile is taken off the pending set before the mask is restored, unless
// one was already pending before, which stays for its owner.
#include "engine/sockio/sockio.h"

#include <errno.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

namespace talvor::sockio {
namespace {

// Chunks of at most 1 GiB, so one transfer never exceeds what read/write take.
constexpr int64_t MAX_CHUNK = int64_t{1} << 30;

ssize_t write_without_sigpipe(int fd, const void* bytes, size_t n) {
  sigset_t pipe_only, old;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  sigset_t pending;
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
  ssize_t w = write(fd, bytes, n);
  const int saved = errno;
  if (w < 0 && saved == EPIPE && !was_pending) {
    const struct timespec none = {0, 0};
    while (sigtimedwait(&pipe_only, nullptr, &none) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = saved;
  return w;
}

// One write of up to n bytes: what send/write give, EINTR retried.
ssize_t write_some(int fd, const void* bytes, size_t n) {
  for (;;) {
    ssize_t w = send(fd, bytes, n, MSG_NOSIGNAL);
    if (w < 0 && errno == ENOTSOCK) w = write_without_sigpipe(fd, bytes, n);
    if (w < 0 && errno == EINTR) continue;
    return w;
  }
}

}  // namespace

int64_t receive_data(int socket, void* buffer, int64_t count) {
  if (count <= 0 || buffer == nullptr) return 0;
  auto* p = static_cast<char*>(buffer);
  int64_t got = 0;
  while (got < count) {
    const int64_t want = count - got < MAX_CHUNK ? count - got : MAX_CHUNK;
    const ssize_t r = read(socket, p + got, static_cast<size_t>(want));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return 0;
    got += r;
  }
  return count;
}

int64_t send_data(int socket, const void* bytes, int64_t count) {
  if (count <= 0 || bytes == nullptr) return 0;
  const auto* p = static_cast<const char*>(bytes);
  int64_t sent = 0;
  while (sent < count) {
    const int64_t want = count - sent < MAX_CHUNK ? count - sent : MAX_CHUNK;
    const ssize_t w = write_some(socket, p + sent, static_cast<size_t>(want));
    if (w <= 0) return 0;
    sent += w;
  }
  return count;
}

int receive_int(int socket, int32_t* value) {
  int32_t v;
  if (receive_data(socket, &v, 4) != 4) return 0;
  *value = v;
  return 4;
}

int receive_float(int socket, float* value) {
  float v;
  if (receive_data(socket, &v, 4) != 4) return 0;
  *value = v;
  return 4;
}

int send_int(int socket, int32_t value) { return send_data(socket, &value, 4) == 4 ? 4 : 0; }

int send_float(int socket, float value) { return send_data(socket, &value, 4) == 4 ? 4 : 0; }

int receive_str(int socket, char* buffer, int capacity) {
  int32_t n;
  if (!receive_int(socket, &n)) return 0;
  if (n < 0 || buffer == nullptr || int64_t{n} + 1 > capacity) return 0;
  if (n > 0 && receive_data(socket, buffer, n) != n) return 0;
  buffer[n] = '\0';
  return 1;
}

int send_str(int socket, const char* text) {
  if (text == nullptr) return 0;
  const size_t len = std::strlen(text);
  if (len > INT32_MAX) return 0;
  const int32_t n = static_cast<int32_t>(len);
  if (!send_int(socket, n)) return 0;
  return n == 0 || send_data(socket, text, n) == n ? 1 : 0;
}

}  // namespace talvor::sockio
