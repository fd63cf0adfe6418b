// The interface frame: the table of six context slots, the check every slot
// function applies, and the library-level functions (start-up, shut-down,
// threads, queued work, slot allocation).
//
// The program starts no thread. Queued tasks run on the thread that calls
// talvor_do_work or talvor_finish_work; a thread count raised through
// talvor_workers is remembered but changes nothing about that, since waiting
// for workers that do not exist would never end.
#include "api/talvor.h"

#include <cstdio>
#include <cstdlib>

#include "engine/context.h"
#include "engine/locks.h"
#include "engine/tasks.h"
#include "engine/work_queue.h"
#include "render/gl_window.h"

namespace talvor::api {

constexpr int MAX_CONTEXTS = 6;

// Entry i is the record of context i or null; allocated by talvor_initialize.
talvor_context** ctx_table = nullptr;
// Set until the first talvor_init_begin.
int first_time = 1;

namespace {
int NumThreads = 1;
}  // namespace

talvor_context* context_at(int index) {
  if (!ctx_table || static_cast<unsigned>(index) >= MAX_CONTEXTS) return nullptr;
  return ctx_table[index];
}

talvor_context* context_check(int index, const char* name) {
  talvor_context* ctx = context_at(index);
  if (!ctx) printf("bad context in %s\n", name);
  return ctx;
}

int num_threads() { return NumThreads; }

}  // namespace talvor::api

using talvor::api::ctx_table;
using talvor::api::MAX_CONTEXTS;

int talvor_initialize(int cave) {
  talvor::engine::init_sync();
  talvor::engine::init_queue();
  talvor::engine::init_work();
  init_graphics();
  if (cave) {
    printf("Error: CAVE support not compiled in!\n");
    exit(1);
  }
  // A second start-up keeps the slots it already has.
  if (!ctx_table) {
    ctx_table = static_cast<talvor_context**>(calloc(MAX_CONTEXTS, sizeof(talvor_context*)));
    if (!ctx_table) {
      printf("Error: out of memory\n");
      exit(1);
    }
  }
  return 0;
}

int talvor_terminate(int free_windows) {
  if (free_windows && ctx_table) {
    for (int i = 0; i < MAX_CONTEXTS; i++)
      if (ctx_table[i]) free_graphics(ctx_table[i]);
  }
  talvor::engine::terminate_work();
  talvor::engine::terminate_queue();
  talvor::engine::term_sync();
  terminate_graphics();
  return 0;
}

int talvor_workers(int n) {
  if (static_cast<unsigned>(n) <= 7) talvor::api::NumThreads = n + 1;
  return 0;
}

int talvor_do_work() {
  int size = 0, waiters = 0;
  talvor::engine::get_queue_info(&size, &waiters);
  if (size > 0) talvor::engine::do_one_task(0);
  return 0;
}

int talvor_check_work(int* pending) {
  if (pending) *pending = talvor::engine::any_work_pending() ? 1 : 0;
  return 0;
}

int talvor_finish_work() {
  // Every task runs here, on the calling thread, whatever the thread count:
  // there are no workers to wait for. Tasks may queue further tasks; the loop
  // ends when the queue is empty or only the quit entry (which is never
  // taken) is left.
  for (;;) {
    int size = 0, waiters = 0;
    talvor::engine::get_queue_info(&size, &waiters);
    if (size <= 0) return 0;
    if (talvor::engine::do_one_task(0) == 0) return 0;
  }
}

int talvor_alloc_context() {
  for (int i = 0; i < MAX_CONTEXTS; i++)
    if (!ctx_table || !ctx_table[i]) return i;
  return TALVOR_FAIL;
}

int talvor_destroy_context(int index, int free_window) {
  talvor_context* ctx = talvor::api::context_at(index);
  if (!ctx) return 0;
  talvor::api::discard_record(ctx, free_window);
  ctx_table[index] = nullptr;
  return 0;
}
