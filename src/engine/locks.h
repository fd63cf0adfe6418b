// Reader/writer lock words of the computed graphics.
//
// Each graphic record begins with a sync_lock: 0 free, a positive count of
// readers, or -1 held by the one writer. A task rebuilding a graphic holds the
// word as writer while it swaps the old lists for the new ones; the renderer
// holds it as reader while it draws, and while animating skips a graphic that
// is being written instead of waiting.
//
// The program runs on one thread: tasks and drawing alternate, so a wait
// always finds the word in the state it needs. The words are updated
// atomically all the same, so the module stays correct if a worker thread is
// ever added, and a wait that can never succeed on this thread (the word is
// held by the same thread in the conflicting way) stops the program with a
// message instead of spinning for ever. Releasing a word that is not held as
// stated is a programming error and stops the program with an assertion.
#pragma once

#include <cstdint>

// One lock word; zero-filled records start free.
typedef int32_t sync_lock;
static_assert(sizeof(sync_lock) == 4);

namespace talvor::engine {

int init_sync();   // returns 1
void term_sync();  // does nothing

// Adds a reader when no writer holds the word and returns 1; returns 0 and
// changes nothing while a writer holds it.
int cond_read_lock(sync_lock* lk);
// Waits until no writer holds the word, then adds a reader.
void wait_read_lock(sync_lock* lk);
// Waits until the word is free, then takes it as writer.
void wait_write_lock(sync_lock* lk);
// The word must hold a reader ("*lk > 0"); removes one.
void done_read_lock(sync_lock* lk);
// The word must be held by the writer ("*lk==-1"); frees it.
void done_write_lock(sync_lock* lk);

// RAII forms of the protocol.
class write_lock_guard {
 public:
  explicit write_lock_guard(sync_lock* lk) : lk_(lk) { wait_write_lock(lk_); }
  ~write_lock_guard() { done_write_lock(lk_); }
  write_lock_guard(const write_lock_guard&) = delete;
  write_lock_guard& operator=(const write_lock_guard&) = delete;

 private:
  sync_lock* lk_;
};

class read_lock_guard {
 public:
  explicit read_lock_guard(sync_lock* lk) : lk_(lk) { wait_read_lock(lk_); }
  ~read_lock_guard() { done_read_lock(lk_); }
  read_lock_guard(const read_lock_guard&) = delete;
  read_lock_guard& operator=(const read_lock_guard&) = delete;

 private:
  sync_lock* lk_;
};

}  // namespace talvor::engine
