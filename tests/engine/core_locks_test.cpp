// Reader/writer lock words: states, the single-thread protocol, misuse.

#include <gtest/gtest.h>

#include "engine/locks.h"

using namespace talvor::engine;

namespace {

// Positive values count the readers, -1 marks a writer and 0 means free.
TEST(CoreLocks, ReadersCountAndWriterExcludes) {
  EXPECT_EQ(init_sync(), 1);
  sync_lock lk = 0;
  EXPECT_EQ(cond_read_lock(&lk), 1);
  EXPECT_EQ(cond_read_lock(&lk), 1);
  EXPECT_EQ(lk, 2);
  done_read_lock(&lk);
  done_read_lock(&lk);
  EXPECT_EQ(lk, 0);
  wait_write_lock(&lk);
  EXPECT_EQ(lk, -1);
  // The refused read must leave -1 alone: a stray increment would give 0, which reads as free.
  EXPECT_EQ(cond_read_lock(&lk), 0);
  EXPECT_EQ(lk, -1);
  done_write_lock(&lk);
  EXPECT_EQ(lk, 0);
  wait_read_lock(&lk);
  EXPECT_EQ(lk, 1);
  done_read_lock(&lk);
  term_sync();
}

TEST(CoreLocks, GuardsFollowTheProtocol) {
  sync_lock lk = 0;
  {
    write_lock_guard w(&lk);
    EXPECT_EQ(lk, -1);
  }
  {
    read_lock_guard r1(&lk);
    read_lock_guard r2(&lk);
    // Both guards release at the closing brace, which brings the count back to 0.
    EXPECT_EQ(lk, 2);
  }
  EXPECT_EQ(lk, 0);
}

TEST(CoreLocksDeathTest, MisuseStopsWithTheAssertion) {
  sync_lock lk = 0;
  // Each death statement runs in a child process, so lk is still 0 here for the next check.
  EXPECT_DEATH(done_write_lock(&lk), "sync: Assertion `\\*lk==-1' failed");
  EXPECT_DEATH(done_read_lock(&lk), "sync: Assertion `\\*lk > 0' failed");
  // Waits that one thread could never see satisfied stop instead of spinning.
  lk = -1;
  EXPECT_DEATH(wait_read_lock(&lk), "sync: Assertion");
  lk = 1;
  EXPECT_DEATH(wait_write_lock(&lk), "sync: Assertion");
}

}  // namespace
