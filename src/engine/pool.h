// The memory pool of a context.
//
// One block of memory_limit bytes, cut into blocks laid out back to back in
// address order: a 16-byte header (memory_node) followed by its data, every
// data size a multiple of 16. Allocation is first fit with a remembered free
// block (`guess`, after a release the block just freed), so freeing a graphic
// and computing its replacement reuses the same space without a walk; freed
// neighbours merge at once. Permanent blocks are cut from the end of the last
// block, have no header and are never released while the data set is open.
// When a request cannot be met the least recently viewed graphics are
// discarded (deallocate_lru) and the request is tried again.
//
// With a memory setting of 0 there is no pool and every request goes to the
// ordinary allocator. Callers pass the size of a block again on release.
#pragma once

#include <cstdint>
#include <string>

struct talvor_context;

namespace talvor::engine {

inline constexpr int16_t MEMORY_MAGIC = 0x1234;
inline constexpr int MIN_POOL_BYTES = 1048576;

// Sets up the pool of bytes (0: no pool); 1, or 0 with a message when the
// block cannot be had (or bytes is below 1 MiB).
int init_memory(talvor_context* ctx, int64_t bytes);
// Gives up every block at once: one free block again. 1.
int reinit_memory(talvor_context* ctx);
// Returns the pool block itself to the system (the record is going away).
void free_memory(talvor_context* ctx);

// Memory for bytes (0 or more); null when nothing can be freed any more.
void* allocate(talvor_context* ctx, int64_t bytes);
// The same; the type tag is the callers' bookkeeping.
void* allocate_type(talvor_context* ctx, int64_t bytes, int type);
// A permanent block, with the same retry.
void* pallocate(talvor_context* ctx, int64_t bytes);
// Releases a block; bytes is the size asked for, or -1 for the block's own
// size. Null does nothing.
void deallocate(talvor_context* ctx, void* ptr, int64_t bytes);

// memory_limit - memory_used; 2^30 without a pool.
int mem_available(const talvor_context* ctx);
// memory_used; -1 without a pool.
int mem_used(const talvor_context* ctx);

// Bytes a request of n bytes takes in the pool: n rounded up to 16, at least 16.
int64_t pool_round(int64_t n);

// Checks every invariant of the pool (block chain covers the pool up to the
// permanent area, links agree, magic words, no two free neighbours, guess
// free, memory_used consistent); false with the reason in why.
bool check_pool(const talvor_context* ctx, std::string* why);

}  // namespace talvor::engine
