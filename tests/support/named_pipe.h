// A named pipe in the place of a file, for tests that a reader refuses one
// at once. Nothing opens it for writing, except a watchdog when the reader
// still waits on it after ten seconds: it opens the pipe for writing and
// closes it again, which lets the waiting reader go on to an empty file, so
// that a reader that waits fails its test instead of hanging it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace talvor::test {

class NamedPipe {
 public:
  explicit NamedPipe(std::string path) : path_(std::move(path)) {
    made_ = mkfifo(path_.c_str(), 0600) == 0;
  }
  ~NamedPipe() {
    if (made_) unlink(path_.c_str());
  }
  NamedPipe(const NamedPipe&) = delete;
  NamedPipe& operator=(const NamedPipe&) = delete;

  bool made() const { return made_; }
  const std::string& path() const { return path_; }

  // Runs call; true when it came back without the watchdog's help.
  bool returns_unaided(const std::function<void()>& call) {
    std::mutex m;
    std::condition_variable cv;
    bool done = false, released = false;
    std::thread watchdog([&] {
      std::unique_lock<std::mutex> lock(m);
      if (cv.wait_for(lock, std::chrono::seconds(10), [&] { return done; })) return;
      lock.unlock();
      const int fd = open(path_.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd >= 0) close(fd);
      lock.lock();
      released = true;
    });
    call();
    {
      std::lock_guard<std::mutex> lock(m);
      done = true;
    }
    cv.notify_all();
    watchdog.join();
    return !released;
  }

 private:
  std::string path_;
  bool made_ = false;
};

}  // namespace talvor::test
