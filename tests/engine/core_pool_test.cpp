// Memory pool: figures, messages, permanent blocks, merging, and an
// invariant check after every step of a long random sequence.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "core_fixture.h"
#include "engine/discard.h"
#include "engine/pool.h"

using namespace talvor::engine;
using talvor::test::make_context;

namespace {

// The text check_pool puts in why is printed only when the check fails.
void expect_sound(const talvor_context* c) {
  std::string why;
  EXPECT_TRUE(check_pool(c, &why)) << why;
}

// Walks the list by its links, which are byte offsets from mempool rather than pointers; a
// negative offset ends it. Adding up the free flags gives a count because the flag is 0 or 1.
int free_blocks(const talvor_context* c) {
  int n = 0;
  for (const memory_node* b = c->head; b;
       b = b->next < 0 ? nullptr : reinterpret_cast<const memory_node*>(c->mempool + b->next))
    n += b->free;
  return n;
}

// Sizes go up to the next multiple of 16, and a request for 0 bytes still takes 16.
TEST(CorePool, HeaderAndRounding) {
  static_assert(sizeof(memory_node) == 16);
  EXPECT_EQ(pool_round(0), 16);
  EXPECT_EQ(pool_round(1), 16);
  EXPECT_EQ(pool_round(16), 16);
  EXPECT_EQ(pool_round(17), 32);
  EXPECT_EQ(pool_round(40), 48);
}

TEST(CorePool, FreshPoolFigures) {
  auto c = make_context();
  ASSERT_EQ(init_memory(c.get(), 8 * 1048576), 1);
  // 8 * 1048576 is 8388608, and the single free block's 16-byte header takes the rest of the
  // difference.
  EXPECT_EQ(mem_available(c.get()), 8388592);
  EXPECT_EQ(mem_used(c.get()), 16);
  EXPECT_EQ(c->head, c->tail);
  EXPECT_EQ(c->head->size, 8388592);
  EXPECT_EQ(c->head->magic, 0x1234);
  expect_sound(c.get());
}

TEST(CorePool, OneByteAndBackLeavesPoolAsBefore) {
  auto c = make_context();
  ASSERT_EQ(init_memory(c.get(), 1048576), 1);
  void* p = allocate(c.get(), 1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(p), c->mempool + 16);
  // The used figure counts headers: 16 for the new block's header, 16 for its rounded byte, 16 for
  // the header of the free remainder.
  EXPECT_EQ(mem_used(c.get()), 16 + 16 + 16);
  expect_sound(c.get());
  deallocate(c.get(), p, 1);
  EXPECT_EQ(mem_used(c.get()), 16);
  EXPECT_EQ(c->head, c->tail);
  // -1: the block's own size.
  testing::internal::CaptureStdout();
  // With -1 there is no caller's size to compare, so no warning may appear although 40 was rounded
  // to 48.
  deallocate(c.get(), allocate(c.get(), 40), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(mem_used(c.get()), 16);
  EXPECT_EQ(c->head->size, 1048576 - 16);
  expect_sound(c.get());
}

TEST(CorePool, WrongSizeWarningUsesCallersSize) {
  auto c = make_context();
  ASSERT_EQ(init_memory(c.get(), 1048576), 1);
  void* p = allocate(c.get(), 40);
  allocate(c.get(), 16);  // a neighbour in use, so nothing merges
  int before = mem_used(c.get());
  testing::internal::CaptureStdout();
  deallocate(c.get(), p, 20);
  // Both figures are rounded: the block's 40 became 48 and the caller's 20 became 32. The used
  // figure then falls by the caller's 32, not by 48.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Warning:  wrong number of bytes in deallocate() 48 vs 32\n");
  EXPECT_EQ(mem_used(c.get()), before - 32);
}

TEST(CorePool, ZeroSizedRemainderServesNothingUntilMerged) {
  auto c = make_context();
  ASSERT_EQ(init_memory(c.get(), 1048576), 1);
  // Cut a free block of exactly 32 bytes between two used ones.
  void* a = allocate(c.get(), 32);
  void* b = allocate(c.get(), 16);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  deallocate(c.get(), a, 32);
  // The test needs the 32-byte hole to be chosen over the large free tail, so guess is cleared
  // before the search.
  c->guess = nullptr;
  void* x = allocate(c.get(), 16);  // first fit: the 32-byte block, split
  EXPECT_EQ(x, a);
  auto* rest = reinterpret_cast<memory_node*>(static_cast<uint8_t*>(a) + 16);
  // The 32 bytes split into 16 for the request and 16 for the new header, which leaves nothing to
  // hand out.
  EXPECT_EQ(rest->size, 0);
  EXPECT_EQ(rest->free, 1);
  expect_sound(c.get());
  // A 16-byte request does not fit a 0-byte block.
  void* y = allocate(c.get(), 16);
  // rest + 1 is the address of b's own header, so handing it out would let the caller overwrite
  // that header.
  EXPECT_NE(y, static_cast<void*>(rest + 1));
  deallocate(c.get(), x, 16);  // merges with the empty block behind it
  // 16 bytes of x, the 16-byte header behind it and its 0 bytes make 32 again.
  EXPECT_EQ(reinterpret_cast<memory_node*>(static_cast<uint8_t*>(a) - 16)->size, 32);
  expect_sound(c.get());
}

TEST(CorePool, ReleasingFirstThirdSecondLeavesOneFreeBlock) {
  auto c = make_context();
  ASSERT_EQ(init_memory(c.get(), 1048576), 1);
  void* p1 = allocate(c.get(), 100);
  void* p2 = allocate(c.get(), 200);
  void* p3 = allocate(c.get(), 300);
  deallocate(c.get(), p1, 100);
  deallocate(c.get(), p3, 300);
  // The middle block goes last, so this release has to join with a free neighbour on each side.
  // Joining on one side only would leave two free blocks.
  deallocate(c.get(), p2, 200);
  EXPECT_EQ(free_blocks(c.get()), 1);
  EXPECT_EQ(c->head, c->tail);
  EXPECT_EQ(mem_used(c.get()), 16);
  expect_sound(c.get());
}

TEST(CorePool, PermanentBlocksComeFromTheTailEnd) {
  auto c = make_context();
  ASSERT_EQ(init_memory(c.get(), 1048576), 1);
  void* p = pallocate(c.get(), 100);
  // 100 rounds to 112, and the block ends exactly at the pool's end. The used figure grows by 112
  // alone, because a permanent block taken from the tail has no header.
  EXPECT_EQ(static_cast<uint8_t*>(p), c->mempool + 1048576 - 112);
  EXPECT_EQ(mem_used(c.get()), 16 + 112);
  expect_sound(c.get());
  // Larger than the free tail: an ordinary block instead.
  void* hole = allocate(c.get(), 400);
  // Leaves 80 bytes of the tail: 16 go to the header of the remainder and 64 stay free, too few
  // for the 208 that pallocate needs below.
  void* big = allocate(c.get(), mem_available(c.get()) - 16 - 64);
  ASSERT_NE(big, nullptr);
  deallocate(c.get(), hole, 400);
  ASSERT_LT(c->tail->size, 208);
  void* q = pallocate(c.get(), 200);
  // The released 400-byte hole is now the only free block that can hold 208 bytes.
  EXPECT_EQ(q, hole);
  auto* header = reinterpret_cast<memory_node*>(static_cast<uint8_t*>(q) - 16);
  // A header in front of q shows that it was cut as an ordinary block.
  EXPECT_EQ(header->magic, 0x1234);
  EXPECT_EQ(header->free, 0);
  expect_sound(c.get());
}

TEST(CorePool, NoPool) {
  auto c = make_context();
  // A size of 0 is a valid set-up without a pool. The used figure is then -1 and the available one
  // a fixed 1073741824, so neither may be taken as a real measurement.
  ASSERT_EQ(init_memory(c.get(), 0), 1);
  EXPECT_EQ(mem_used(c.get()), -1);
  EXPECT_EQ(mem_available(c.get()), 1073741824);
  void* p = allocate(c.get(), 1000);
  void* q = pallocate(c.get(), 10);
  ASSERT_NE(p, nullptr);
  ASSERT_NE(q, nullptr);
  deallocate(c.get(), p, 1000);
  // The permanent block goes with the reset (the sanitizer build checks it).
  EXPECT_EQ(reinit_memory(c.get()), 1);
  EXPECT_EQ(c->PlainBlocks, nullptr);
}

TEST(CorePool, BlocksMadeBeforeThePoolSurviveItsSetUp) {
  auto c = make_context();
  // No pool exists yet, so this block lies outside the one created below. Its release must still
  // be accepted without a message, leave PlainBlocks empty and not change the pool's used figure.
  auto* early = static_cast<uint8_t*>(allocate(c.get(), 100));
  ASSERT_NE(early, nullptr);
  std::memset(early, 7, 100);
  ASSERT_EQ(init_memory(c.get(), 1048576), 1);
  EXPECT_EQ(early[99], 7);
  testing::internal::CaptureStdout();
  deallocate(c.get(), early, 100);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(c->PlainBlocks, nullptr);
  EXPECT_EQ(mem_used(c.get()), 16);
}

TEST(CorePool, TooSmallOrImpossiblePoolFails) {
  auto c = make_context();
  testing::internal::CaptureStdout();
  EXPECT_EQ(init_memory(c.get(), 1000), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error: unable to allocate 1000 bytes of memory.\n"
            "Either change MBS in talvor or use -mbs option.\n");
}

TEST(CorePool, ExhaustedPoolWithNothingToDiscardGivesNull) {
  auto c = make_context();
  ASSERT_EQ(init_memory(c.get(), 1048576), 1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(allocate(c.get(), 2 * 1048576), nullptr);  // can never fit
  // Of the 1024 bytes left over, two headers take 32, so 992 remain free and the request for 4096
  // must fail.
  void* a = allocate(c.get(), 1048576 - 1024);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(allocate(c.get(), 4096), nullptr);
  // Messages are captured only to keep the test output quiet; their text is not checked.
  testing::internal::GetCapturedStdout();
  expect_sound(c.get());
}

TEST(CorePool, ReinitGivesEverythingBack) {
  auto c = make_context();
  ASSERT_EQ(init_memory(c.get(), 1048576), 1);
  allocate(c.get(), 5000);
  pallocate(c.get(), 5000);
  EXPECT_EQ(reinit_memory(c.get()), 1);
  EXPECT_EQ(mem_used(c.get()), 16);
  // A guess kept over the reset could point into a block that is no longer there.
  EXPECT_EQ(c->guess, nullptr);
  EXPECT_EQ(c->head, c->tail);
  expect_sound(c.get());
}

TEST(CorePool, ForeignOrDoubleReleaseIsRefused) {
  auto c = make_context();
  ASSERT_EQ(init_memory(c.get(), 1048576), 1);
  void* p = allocate(c.get(), 64);
  int local = 0;
  testing::internal::CaptureStdout();
  // The address of a local variable stands for memory the pool never gave out.
  deallocate(c.get(), &local, 4);
  deallocate(c.get(), p, 64);
  // p was the first block, so after the merge its header is still the head's, now marked free.
  // That is how the second release is noticed, and the used figure must not drop twice.
  deallocate(c.get(), p, 64);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("outside the pool"), std::string::npos);
  EXPECT_NE(out.find("not in use"), std::string::npos);
  EXPECT_EQ(mem_used(c.get()), 16);
  expect_sound(c.get());
}

// A long seeded sequence of allocations (ordinary and permanent) and
// releases in random order, with the pool checked after every step and
// every block's contents checked for being left alone.
TEST(CorePool, RandomSequenceKeepsEveryInvariant) {
  auto c = make_context();
  ASSERT_EQ(init_memory(c.get(), 2 * 1048576), 1);
  // The fixed seed repeats the same sequence on every run, so a failing step number can be
  // reproduced.
  std::mt19937 rng(20261227);
  struct block {
    uint8_t* p;
    int64_t n;
    uint8_t fill;
  };
  std::vector<block> live, permanent;
  testing::internal::CaptureStdout();  // the memory-full warning may appear
  for (int step = 0; step < 20000; step++) {
    int op = rng() % 10;
    // Allocating when live is empty also keeps the modulo by live.size() below from dividing by
    // zero.
    if (op < 5 || live.empty()) {
      // About one request in four may reach 39999 bytes, the others stay below 300. Zero can come
      // up too and must still give a usable block.
      int64_t n = (rng() % 4 == 0) ? rng() % 40000 : rng() % 300;
      bool perm = rng() % 25 == 0;
      auto* p = static_cast<uint8_t*>(perm ? pallocate(c.get(), n) : allocate(c.get(), n));
      // A null result is allowed when the pool is full; the step then changes nothing and the pool
      // is checked all the same.
      if (p) {
        uint8_t fill = static_cast<uint8_t>(rng());
        std::memset(p, fill, static_cast<size_t>(n));
        (perm ? permanent : live).push_back({p, n, fill});
        ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
      }
    } else {
      size_t i = rng() % live.size();
      block b = live[i];
      // The contents have to be compared before the release, since the memory belongs to the pool
      // afterwards.
      for (int64_t k = 0; k < b.n; k++) ASSERT_EQ(b.p[k], b.fill) << "block overwritten";
      deallocate(c.get(), b.p, b.n);
      // Overwriting with the last entry removes this one without shifting; the order of live does
      // not matter because victims are picked at random.
      live[i] = live.back();
      live.pop_back();
    }
    std::string why;
    ASSERT_TRUE(check_pool(c.get(), &why)) << "step " << step << ": " << why;
  }
  for (const block& b : permanent)
    for (int64_t k = 0; k < b.n; k++) ASSERT_EQ(b.p[k], b.fill) << "permanent block overwritten";
  for (const block& b : live) deallocate(c.get(), b.p, b.n);
  testing::internal::GetCapturedStdout();
  expect_sound(c.get());
  // The permanent blocks are still held, so a single free block is possible only if they leave no
  // gap between the released ones.
  EXPECT_EQ(free_blocks(c.get()), 1);
}

}  // namespace
