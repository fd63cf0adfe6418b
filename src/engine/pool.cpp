// Memory pool: first fit with a remembered free block, immediate merging of
// free neighbours, permanent blocks cut from the end of the last block.
// Block links are offsets from the start of the pool, so a header stays 16
// bytes on a 64-bit machine.

#include "engine/pool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/context.h"
#include "engine/discard.h"

namespace talvor::engine {
namespace {

constexpr int HEADER = static_cast<int>(sizeof(memory_node));

memory_node* node_at(const talvor_context* ctx, int32_t off) {
  if (off < 0) return nullptr;
  return reinterpret_cast<memory_node*>(ctx->mempool + off);
}

int32_t offset_of(const talvor_context* ctx, const memory_node* n) {
  return static_cast<int32_t>(reinterpret_cast<const uint8_t*>(n) - ctx->mempool);
}

memory_node* next_of(const talvor_context* ctx, const memory_node* n) { return node_at(ctx, n->next); }
memory_node* prev_of(const talvor_context* ctx, const memory_node* n) { return node_at(ctx, n->prev); }

uint8_t* data_of(memory_node* n) { return reinterpret_cast<uint8_t*>(n) + HEADER; }

// Usable bytes of a pool of limit bytes: the data of its one free block.
int32_t initial_block(int limit) { return static_cast<int32_t>((limit - HEADER) & ~15); }

void reset_pool(talvor_context* ctx) {
  memory_node* n = reinterpret_cast<memory_node*>(ctx->mempool);
  n->size = initial_block(ctx->memory_limit);
  n->prev = -1;
  n->next = -1;
  n->free = 1;
  n->magic = MEMORY_MAGIC;
  ctx->head = n;
  ctx->tail = n;
  ctx->guess = nullptr;
  ctx->memory_used = HEADER;
}

// Marks block b in use for s bytes, splitting off the rest when it is larger.
void* take_block(talvor_context* ctx, memory_node* b, int32_t s) {
  if (b->size == s) {
    b->free = 0;
    ctx->memory_used += s;
    if (ctx->guess == b) ctx->guess = nullptr;
  } else {
    memory_node* rest = reinterpret_cast<memory_node*>(data_of(b) + s);
    rest->size = b->size - s - HEADER;
    rest->prev = offset_of(ctx, b);
    rest->next = b->next;
    rest->free = 1;
    rest->magic = MEMORY_MAGIC;
    if (memory_node* nx = next_of(ctx, b)) nx->prev = offset_of(ctx, rest);
    b->next = offset_of(ctx, rest);
    b->size = s;
    b->free = 0;
    if (ctx->tail == b) ctx->tail = rest;
    if (ctx->guess == b) ctx->guess = nullptr;
    ctx->memory_used += s + HEADER;
    if (ctx->guess == nullptr) ctx->guess = rest;
  }
  return data_of(b);
}

void* pool_ordinary(talvor_context* ctx, int32_t s) {
  memory_node* g = ctx->guess;
  if (g && g->free && g->size >= s + HEADER) {
    ctx->guess = nullptr;
    return take_block(ctx, g, s);
  }
  for (memory_node* b = ctx->head; b; b = next_of(ctx, b)) {
    if (b->free && (b->size == s || b->size >= s + HEADER)) return take_block(ctx, b, s);
  }
  ctx->guess = nullptr;
  return nullptr;
}

void* pool_permanent(talvor_context* ctx, int32_t s) {
  memory_node* t = ctx->tail;
  if (t->free && t->size >= s) {
    t->size -= s;
    ctx->memory_used += s;
    return data_of(t) + t->size;
  }
  return pool_ordinary(ctx, s);
}

// Merges the free block after b into b.
void merge_next(talvor_context* ctx, memory_node* b) {
  memory_node* nx = next_of(ctx, b);
  b->size += HEADER + nx->size;
  b->next = nx->next;
  if (memory_node* after = next_of(ctx, nx)) after->prev = offset_of(ctx, b);
  if (ctx->tail == nx) ctx->tail = b;
  if (ctx->guess == nx) ctx->guess = b;
  nx->magic = 0;  // a stale pointer to it no longer looks like a block
  ctx->memory_used -= HEADER;
}

// Without a pool each ordinary allocation carries a small hidden header that
// chains it to the context, so that a reset or the end of the record gives
// every block up at once, as it does with a pool.
struct plain_block {
  plain_block* prev;
  plain_block* next;
  int64_t size;
  int64_t pad;  // keeps the caller's memory 16-byte aligned
};
static_assert(sizeof(plain_block) == 32);

void* plain_alloc(talvor_context* ctx, int64_t bytes) {
  auto* b = static_cast<plain_block*>(std::malloc(sizeof(plain_block) + static_cast<size_t>(bytes)));
  if (b == nullptr) return nullptr;
  b->prev = nullptr;
  b->next = static_cast<plain_block*>(ctx->PlainBlocks);
  b->size = bytes;
  b->pad = 0;
  if (b->next) b->next->prev = b;
  ctx->PlainBlocks = b;
  return b + 1;
}

void plain_free(talvor_context* ctx, void* ptr) {
  plain_block* b = static_cast<plain_block*>(ptr) - 1;
  if (b->prev) b->prev->next = b->next;
  else ctx->PlainBlocks = b->next;
  if (b->next) b->next->prev = b->prev;
  std::free(b);
}

void plain_free_all(talvor_context* ctx) {
  auto* b = static_cast<plain_block*>(ctx->PlainBlocks);
  while (b) {
    plain_block* next = b->next;
    std::free(b);
    b = next;
  }
  ctx->PlainBlocks = nullptr;
}

// The largest request the pool could ever meet, with everything released.
int64_t pool_capacity(const talvor_context* ctx) {
  return initial_block(ctx->memory_limit);
}

template <bool Permanent>
void* pool_request(talvor_context* ctx, int64_t bytes) {
  if (bytes < 0) return nullptr;
  if (ctx->mempool == nullptr) return plain_alloc(ctx, bytes);
  int64_t s = pool_round(bytes);
  // A request larger than the whole pool can never be met: fail at once
  // rather than discard every graphic first.
  if (s > pool_capacity(ctx)) return nullptr;
  for (;;) {
    void* p = Permanent ? pool_permanent(ctx, static_cast<int32_t>(s))
                        : pool_ordinary(ctx, static_cast<int32_t>(s));
    if (p) return p;
    if (deallocate_lru(ctx) <= 0) return nullptr;
  }
}

}  // namespace

int64_t pool_round(int64_t n) {
  if (n <= 16) return 16;
  return (n + 15) & ~static_cast<int64_t>(15);
}

int init_memory(talvor_context* ctx, int64_t bytes) {
  // A pool set up again starts over; blocks from the ordinary allocator made
  // before there was a pool stay valid until the record goes.
  std::free(ctx->mempool);
  ctx->mempool = nullptr;
  ctx->head = ctx->tail = ctx->guess = nullptr;
  ctx->memory_limit = 0;
  ctx->memory_used = 0;
  if (bytes == 0) {
    ctx->memory_limit = 0;
    ctx->memory_used = 0;
    return 1;
  }
  if (bytes < MIN_POOL_BYTES || bytes > 0x7ff00000) {
    std::printf("Error: unable to allocate %lld bytes of memory.\n", static_cast<long long>(bytes));
    std::printf("Either change MBS in talvor or use -mbs option.\n");
    return 0;
  }
  size_t alloc = (static_cast<size_t>(bytes) + 15) & ~static_cast<size_t>(15);
  ctx->mempool = static_cast<uint8_t*>(std::aligned_alloc(16, alloc));
  if (ctx->mempool == nullptr) {
    ctx->memory_limit = 0;
    std::printf("Error: unable to allocate %d bytes of memory.\n", static_cast<int>(bytes));
    std::printf("Either change MBS in talvor or use -mbs option.\n");
    return 0;
  }
  ctx->memory_limit = static_cast<int>(bytes);
  reset_pool(ctx);
  return 1;
}

int reinit_memory(talvor_context* ctx) {
  if (ctx->mempool == nullptr) {
    plain_free_all(ctx);
    ctx->memory_used = 0;
    return 1;
  }
  reset_pool(ctx);
  return 1;
}

void free_memory(talvor_context* ctx) {
  plain_free_all(ctx);
  std::free(ctx->mempool);
  ctx->mempool = nullptr;
  ctx->head = ctx->tail = ctx->guess = nullptr;
  ctx->memory_limit = 0;
  ctx->memory_used = 0;
}

void* allocate(talvor_context* ctx, int64_t bytes) { return pool_request<false>(ctx, bytes); }

void* allocate_type(talvor_context* ctx, int64_t bytes, int /*type*/) {
  return pool_request<false>(ctx, bytes);
}

void* pallocate(talvor_context* ctx, int64_t bytes) { return pool_request<true>(ctx, bytes); }

void deallocate(talvor_context* ctx, void* ptr, int64_t bytes) {
  if (ptr == nullptr) return;
  if (ctx->mempool == nullptr) {
    plain_free(ctx, ptr);
    return;
  }
  uint8_t* p = static_cast<uint8_t*>(ptr);
  // Only a block handed out by this pool may come back: anything else would
  // corrupt the chain.
  if (p < ctx->mempool + HEADER || p >= ctx->mempool + ctx->memory_limit ||
      ((p - ctx->mempool) & 15) != 0) {
    // A block from the ordinary allocator, made before the pool existed.
    for (auto* b = static_cast<plain_block*>(ctx->PlainBlocks); b; b = b->next) {
      if (b + 1 == ptr) {
        plain_free(ctx, ptr);
        return;
      }
    }
    std::printf("Warning:  deallocate() of memory outside the pool ignored\n");
    return;
  }
  memory_node* b = reinterpret_cast<memory_node*>(p - HEADER);
  if (b->magic != MEMORY_MAGIC || b->free) {
    std::printf("Warning:  deallocate() of a block not in use ignored\n");
    return;
  }
  int64_t size = bytes < 0 ? b->size : pool_round(bytes);
  if (size != b->size) {
    std::printf("Warning:  wrong number of bytes in deallocate() %d vs %d\n", b->size,
                static_cast<int>(size));
  }
  b->free = 1;
  ctx->memory_used -= static_cast<int>(size);
  memory_node* nx = next_of(ctx, b);
  if (nx && nx->free) merge_next(ctx, b);
  memory_node* pv = prev_of(ctx, b);
  if (pv && pv->free) {
    if (ctx->guess == b) ctx->guess = pv;
    merge_next(ctx, pv);
    b = pv;
  }
  ctx->guess = b;
}

int mem_available(const talvor_context* ctx) {
  if (ctx->mempool == nullptr) return 1073741824;
  return ctx->memory_limit - ctx->memory_used;
}

int mem_used(const talvor_context* ctx) {
  if (ctx->mempool == nullptr) return -1;
  return ctx->memory_used;
}

bool check_pool(const talvor_context* ctx, std::string* why) {
  auto fail = [&](const char* text, long long where) {
    if (why) *why = std::string(text) + " at offset " + std::to_string(where);
    return false;
  };
  if (ctx->mempool == nullptr) {
    if (ctx->head || ctx->tail || ctx->guess) return fail("links without a pool", 0);
    return true;
  }
  if (ctx->head != reinterpret_cast<memory_node*>(ctx->mempool)) return fail("head not at pool start", 0);
  int64_t used = 0;
  int32_t expect_prev = -1;
  int64_t pos = 0;
  bool guess_seen = ctx->guess == nullptr;
  bool prev_free = false;
  const memory_node* last = nullptr;
  for (const memory_node* b = ctx->head; b; b = node_at(ctx, b->next)) {
    int32_t off = offset_of(ctx, b);
    if (off != pos) return fail("block not where the previous one ends", off);
    if (b->magic != MEMORY_MAGIC) return fail("bad magic", off);
    if (b->prev != expect_prev) return fail("prev link disagrees", off);
    if (b->size < 0 || (b->size & 15) != 0) return fail("size not a multiple of 16", off);
    if (b->free != 0 && b->free != 1) return fail("bad free flag", off);
    if (b->free && prev_free) return fail("two free neighbours", off);
    if (b == ctx->guess) {
      if (!b->free) return fail("guess in use", off);
      guess_seen = true;
    }
    used += HEADER + (b->free ? 0 : b->size);
    prev_free = b->free;
    expect_prev = off;
    pos = static_cast<int64_t>(off) + HEADER + b->size;
    last = b;
    if (pos > ctx->memory_limit) return fail("block runs past the pool", off);
  }
  if (last != ctx->tail) return fail("tail is not the last block", pos);
  if (!guess_seen) return fail("guess not a block of the chain", 0);
  // Behind the last block lie the permanent blocks.
  int64_t permanent = initial_block(ctx->memory_limit) + HEADER - pos;
  if (permanent < 0 || (permanent & 15) != 0) return fail("bad permanent area", pos);
  used += permanent;
  if (used != ctx->memory_used) {
    return fail(("memory_used " + std::to_string(ctx->memory_used) + " but blocks hold " +
                 std::to_string(used))
                    .c_str(),
                0);
  }
  return true;
}

}  // namespace talvor::engine
