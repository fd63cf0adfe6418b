// Reader/writer lock words. Updates are atomic so that the states stay
// exact whoever touches them; with the one thread this program runs, a wait
// that finds the word in the wrong state can never be satisfied (nobody else
// could release it), so it stops the program instead of spinning for ever.

#include "engine/locks.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace talvor::engine {
namespace {

[[noreturn]] void lock_failure(const char* what) {
  std::fprintf(stderr, "sync: Assertion `%s' failed.\n", what);
  std::fflush(stderr);
  std::abort();
}

}  // namespace

int init_sync() { return 1; }

void term_sync() {}

int cond_read_lock(sync_lock* lk) {
  std::atomic_ref<int32_t> w(*lk);
  int32_t cur = w.load();
  while (cur >= 0) {
    if (w.compare_exchange_weak(cur, cur + 1)) return 1;
  }
  return 0;
}

void wait_read_lock(sync_lock* lk) {
  if (!cond_read_lock(lk)) lock_failure("*lk >= 0 (read lock wanted while this thread writes)");
}

void wait_write_lock(sync_lock* lk) {
  std::atomic_ref<int32_t> w(*lk);
  int32_t expected = 0;
  if (!w.compare_exchange_strong(expected, -1))
    lock_failure("*lk == 0 (write lock wanted while this thread holds the lock)");
}

void done_read_lock(sync_lock* lk) {
  std::atomic_ref<int32_t> w(*lk);
  int32_t cur = w.load();
  for (;;) {
    if (cur <= 0) lock_failure("*lk > 0");
    if (w.compare_exchange_weak(cur, cur - 1)) return;
  }
}

void done_write_lock(sync_lock* lk) {
  std::atomic_ref<int32_t> w(*lk);
  int32_t expected = -1;
  if (!w.compare_exchange_strong(expected, 0)) lock_failure("*lk==-1");
}

}  // namespace talvor::engine
