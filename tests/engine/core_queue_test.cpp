// Work queue: merging, urgent order, cancellation, dropped requests, the
// quit entry, the full queue and the ring wrapping at both ends.

#include <gtest/gtest.h>

#include "core_fixture.h"
#include "engine/tasks.h"
#include "engine/work_queue.h"

using namespace talvor::engine;
using talvor::test::make_context;

namespace {

// One entry as get_qentry hands it out. The type starts at -1, the value peek_qentry_type gives
// for an empty queue, so an entry that was never filled in is recognisable.
struct taken {
  talvor_context* ctx = nullptr;
  int type = -1, i1 = 0, i2 = 0, i3 = 0;
  float f[5] = {};
};

// Takes the entry at the head and records a test failure if there is none. A cancelled entry still
// counts as one and comes back as TASK_NULL.
taken take() {
  taken e;
  EXPECT_EQ(get_qentry(&e.ctx, &e.type, &e.i1, &e.i2, &e.i3, &e.f[0], &e.f[1], &e.f[2], &e.f[3], &e.f[4]), 1);
  return e;
}

// Cancelled entries still hold their slots and are included in the size. Nobody may be waiting, as
// these tests run on one thread.
int queue_size() {
  int size = -1, waiters = -1;
  get_queue_info(&size, &waiters);
  EXPECT_EQ(waiters, 0);
  return size;
}

class CoreQueue : public testing::Test {
 protected:
  void SetUp() override {
    // The queue is shared by all contexts and outlives each test, so every test has to start by
    // emptying it.
    init_queue();
    ctx = make_context();
    // 400 steps and 30 variables keep the index pairs used by the tests inside the data set.
    ctx->NumTimes = 400;
    ctx->NumVars = 30;
  }
  // Runs before the fixture's ctx is destroyed, so no queued entry is left pointing at a dead
  // context.
  void TearDown() override { init_queue(); }
  talvor::test::context_ptr ctx;
};

TEST_F(CoreQueue, NonUrgentTwinIsReplacedInPlace) {
  add_qentry(ctx.get(), 0, TASK_HSLICE, 3, 1, 7, 1, 2, 3, 4, 5);
  add_qentry(ctx.get(), 0, TASK_VSLICE, 3, 1, 0, 0, 0, 0, 0, 0);
  // Same context, type, i1 and i2 as the first entry, so it is a twin. i3 and the five floats are
  // not compared but overwritten, and the entry keeps its place ahead of the vertical slice.
  add_qentry(ctx.get(), 0, TASK_HSLICE, 3, 1, 9, 6, 7, 8, 9, 10);
  EXPECT_EQ(queue_size(), 2);
  taken a = take();
  EXPECT_EQ(a.type, TASK_HSLICE);
  EXPECT_EQ(a.i3, 9);
  EXPECT_EQ(a.f[0], 6);
  EXPECT_EQ(a.f[4], 10);
  EXPECT_EQ(take().type, TASK_VSLICE);
}

TEST_F(CoreQueue, UrgentTwinCancelsTheWaitingOneAndGoesFirst) {
  add_qentry(ctx.get(), 0, TASK_ISOSURFACE, 0, 2, 0, 0, 0, 0, 0, 0);
  add_qentry(ctx.get(), 0, TASK_ISOSURFACE, 5, 2, 0, 0, 0, 0, 0, 0);
  add_qentry(ctx.get(), 1, TASK_ISOSURFACE, 5, 2, 0, 0, 0, 0, 0, 0);
  // The urgent request takes a new slot at the head, while its twin is only turned into TASK_NULL
  // where it stands: two waiting entries plus one make 3.
  EXPECT_EQ(queue_size(), 3);
  taken first = take();
  EXPECT_EQ(first.type, TASK_ISOSURFACE);
  EXPECT_EQ(first.i1, 5);
  EXPECT_EQ(take().i1, 0);
  EXPECT_EQ(take().type, TASK_NULL);  // the cancelled twin
}

TEST_F(CoreQueue, UrgentEntriesAreTakenLastInFirstOut) {
  add_qentry(ctx.get(), 0, TASK_HSLICE, 9, 0, 0, 0, 0, 0, 0, 0);
  // Each urgent entry goes in front of the earlier ones, so 1, 2, 3 come out as 3, 2, 1, and the
  // plain entry 9 follows last.
  for (int t : {1, 2, 3}) add_qentry(ctx.get(), 1, TASK_HSLICE, t, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(take().i1, 3);
  EXPECT_EQ(take().i1, 2);
  EXPECT_EQ(take().i1, 1);
  EXPECT_EQ(take().i1, 9);
  EXPECT_EQ(queue_size(), 0);
}

TEST_F(CoreQueue, TrajectoriesNeverMerge) {
  request_traj(ctx.get(), 1, 2, 3, 0, 0, 0, 1, 1);
  // Identical requests both stay, because each one is meant to produce a trajectory of its own.
  request_traj(ctx.get(), 1, 2, 3, 0, 0, 0, 1, 1);
  EXPECT_EQ(queue_size(), 2);
  taken e = take();
  EXPECT_EQ(e.type, TASK_TRAJ);
  EXPECT_EQ(e.f[0], 1);
  EXPECT_EQ(e.f[2], 3);
}

TEST_F(CoreQueue, TwinsOfOtherContextsDoNotMerge) {
  auto other = make_context();
  other->NumTimes = 400;
  other->NumVars = 30;
  add_qentry(ctx.get(), 0, TASK_HSLICE, 0, 0, 0, 0, 0, 0, 0, 0);
  add_qentry(other.get(), 0, TASK_HSLICE, 0, 0, 0, 0, 0, 0, 0, 0);
  // The context is part of what makes two entries twins. Merging these would lose one context's
  // slice.
  EXPECT_EQ(queue_size(), 2);
}

TEST_F(CoreQueue, EmptyQueueGivesNothingAndNeverWaits) {
  taken e;
  // An empty queue is reported by the return value 0, so the caller must check it before using the
  // outputs.
  EXPECT_EQ(get_qentry(&e.ctx, &e.type, &e.i1, &e.i2, &e.i3, &e.f[0], &e.f[1], &e.f[2], &e.f[3], &e.f[4]), 0);
  EXPECT_EQ(peek_qentry_type(), -1);
}

TEST_F(CoreQueue, QuitStaysAtTheHeadAndDrainingStopsThere) {
  add_qentry(ctx.get(), 0, TASK_HSLICE, 0, 0, 0, 0, 0, 0, 0, 0);
  add_qentry(ctx.get(), 0, TASK_HSLICE, 1, 0, 0, 0, 0, 0, 0, 0);
  add_qentry(ctx.get(), 0, TASK_QUIT, 0, 0, 0, 0, 0, 0, 0, 0);
  // Runs the two slices and stops at the quit entry without removing it.
  work(0);
  EXPECT_EQ(queue_size(), 1);
  EXPECT_EQ(peek_qentry_type(), TASK_QUIT);
  // The quit entry still counts in the size but not as pending work, so a caller draining the
  // queue can finish.
  EXPECT_EQ(any_work_pending(), 0);
  EXPECT_EQ(take().type, TASK_QUIT);
  // Taking the quit entry leaves it in place, so every later reader sees it as well and the size
  // stays 1.
  EXPECT_EQ(take().type, TASK_QUIT);
  EXPECT_EQ(queue_size(), 1);
  work(0);  // returns at once
}

TEST_F(CoreQueue, FullQueueRefusesWithAWarningAndNeverHangs) {
  // i % 400 and i / 400 give each entry its own pair, for example 401 gives step 1 and variable 1.
  // Repeated pairs would merge and the queue would never fill.
  for (int i = 0; i < QUEUE_MAX_WAITING - 1; i++)
    ASSERT_EQ(add_qentry(ctx.get(), 0, TASK_HSLICE, i % 400, i / 400, 0, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(queue_size(), 2997);
  EXPECT_EQ(add_qentry(ctx.get(), 0, TASK_VSLICE, 0, 0, 0, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(queue_size(), 2998);
  testing::internal::CaptureStdout();
  EXPECT_EQ(add_qentry(ctx.get(), 0, TASK_CHSLICE, 0, 0, 0, 0, 0, 0, 0, 0), 0);
  // An urgent request needs a new slot even when it has a twin, because the cancelled twin keeps
  // its own. It is therefore refused here just like a new kind of request.
  EXPECT_EQ(add_qentry(ctx.get(), 1, TASK_VSLICE, 0, 0, 0, 0, 0, 0, 0, 0), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "WARNING:  work queue is full, request dropped (task 4)\n"
            "WARNING:  work queue is full, request dropped (task 3)\n");
  EXPECT_EQ(queue_size(), 2998);
  // The refused urgent request left its twin alone; a plain twin still merges.
  EXPECT_EQ(add_qentry(ctx.get(), 0, TASK_VSLICE, 0, 0, 5, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(queue_size(), 2998);
  int vslices = 0;
  while (queue_size() > 0) {
    taken e = take();
    if (e.type == TASK_VSLICE) {
      vslices++;
      // Finding 5 shows that the last plain request reached the entry; the refused urgent one
      // carried 0.
      EXPECT_EQ(e.i3, 5);
    }
  }
  EXPECT_EQ(vslices, 1);
}

TEST_F(CoreQueue, RingWrapsAtBothEnds) {
  // Urgent entries step the head back from slot 0 to the last slot.
  add_qentry(ctx.get(), 1, TASK_HSLICE, 1, 0, 0, 0, 0, 0, 0, 0);
  add_qentry(ctx.get(), 1, TASK_HSLICE, 2, 0, 0, 0, 0, 0, 0, 0);
  add_qentry(ctx.get(), 0, TASK_HSLICE, 3, 0, 0, 0, 0, 0, 0, 0);
  // The two urgent entries sit before slot 0 and the plain one after them, so reading 2, 1, 3
  // takes the head across the end of the ring.
  EXPECT_EQ(take().i1, 2);
  EXPECT_EQ(take().i1, 1);
  EXPECT_EQ(take().i1, 3);
  // The tail runs past the last slot many times over.
  for (int round = 0; round < 5; round++) {
    for (int i = 0; i < 1000; i++) add_qentry(ctx.get(), 0, TASK_CHSLICE, i % 400, i / 400, 0, 0, 0, 0, 0, 0);
    // Goes in front of 1000 waiting entries and is taken at once, which moves the head back one
    // slot and forward again without disturbing the order behind it.
    add_qentry(ctx.get(), 1, TASK_ISOSURFACE, round, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(take().type, TASK_ISOSURFACE);
    for (int i = 0; i < 1000; i++) {
      taken e = take();
      // Entries must leave in the order they came: number 999, for example, carries 199 and 2.
      ASSERT_EQ(e.i1, i % 400);
      ASSERT_EQ(e.i2, i / 400);
    }
  }
  EXPECT_EQ(queue_size(), 0);
}

TEST_F(CoreQueue, ClearedOrDestroyedContextLosesItsEntries) {
  auto other = make_context();
  other->NumTimes = 10;
  other->NumVars = 2;
  add_qentry(ctx.get(), 0, TASK_HSLICE, 0, 0, 0, 0, 0, 0, 0, 0);
  add_qentry(other.get(), 0, TASK_HSLICE, 0, 0, 0, 0, 0, 0, 0, 0);
  add_qentry(ctx.get(), 1, TASK_VSLICE, 0, 0, 0, 0, 0, 0, 0, 0);
  clear_context(ctx.get());
  // The urgent vertical slice went to the head, so the order is ctx, ctx, other. The first two are
  // cancelled in place rather than removed, and the other context's entry is untouched.
  taken a = take(), b = take(), c = take();
  EXPECT_EQ(a.type, TASK_NULL);
  EXPECT_EQ(b.type, TASK_NULL);
  EXPECT_EQ(b.ctx, nullptr);
  EXPECT_EQ(c.type, TASK_HSLICE);
  EXPECT_EQ(c.ctx, other.get());
  add_qentry(other.get(), 0, TASK_HSLICE, 1, 0, 0, 0, 0, 0, 0, 0);
  // release() gives up the smart pointer's ownership, so the context is not destroyed a second
  // time when other goes out of scope.
  destroy_context(other.release(), 0);
  // The entry's context pointer must be cleared, or a later task would run on freed memory.
  EXPECT_EQ(take().ctx, nullptr);
  EXPECT_EQ(do_one_task(0), 1);  // nothing left to run against a dead record
}

// Each request kind is dropped while its stored record matches the current
// settings and queued again once any compared setting changes.
TEST_F(CoreQueue, RequestsDroppedWhenStoredWithTheSameSettings) {
  talvor_context* c = ctx.get();
  // Graphics tables are indexed by variable or wind slot first and time step second, so v or s
  // comes before t in every record below.
  const int t = 4, v = 3, s = 1;
  // One row of the table: how to ask for the graphic, how to fill its stored record from the
  // current settings, and one change for each setting tested. The lambdas capture by reference, so
  // they must not outlive this test.
  struct kind {
    const char* name;
    std::function<int(int urgent)> request;
    std::function<void()> store_matching;
    std::vector<std::function<void()>> changes;
  };
  std::vector<kind> kinds = {
      {"iso", [&](int u) { return request_isosurface(c, t, v, u); },
       [&] { auto& g = c->Surf[v][t]; g.valid = 1; g.isolevel = c->IsoLevel[v]; g.colorvar = c->IsoColorVar[v]; },
       {[&] { c->IsoLevel[v] += 1; }, [&] { c->IsoColorVar[v] = 2; }}},
      {"hslice", [&](int u) { return request_hslice(c, t, v, u); },
       [&] { auto& g = c->HSliceTable[v][t]; g.valid = 1; g.level = c->HSliceLevel[v]; g.interval = c->HSliceInterval[v];
             g.lowlimit = c->HSliceLowLimit[v]; g.highlimit = c->HSliceHighLimit[v]; },
       {[&] { c->HSliceLevel[v] += 1; }, [&] { c->HSliceInterval[v] += 1; }, [&] { c->HSliceLowLimit[v] += 1; },
        [&] { c->HSliceHighLimit[v] += 1; }}},
      {"vslice", [&](int u) { return request_vslice(c, t, v, u); },
       [&] { auto& g = c->VSliceTable[v][t]; g.valid = 1; g.r1 = c->VSliceR1[v]; g.c1 = c->VSliceC1[v]; g.r2 = c->VSliceR2[v];
             g.c2 = c->VSliceC2[v]; g.interval = c->VSliceInterval[v]; g.lowlimit = c->VSliceLowLimit[v];
             g.highlimit = c->VSliceHighLimit[v]; },
       {[&] { c->VSliceR1[v] += 1; }, [&] { c->VSliceC1[v] += 1; }, [&] { c->VSliceR2[v] += 1; }, [&] { c->VSliceC2[v] += 1; },
        [&] { c->VSliceInterval[v] += 1; }, [&] { c->VSliceLowLimit[v] += 1; }, [&] { c->VSliceHighLimit[v] += 1; }}},
      {"chslice", [&](int u) { return request_chslice(c, t, v, u); },
       [&] { auto& g = c->CHSliceTable[v][t]; g.valid = 1; g.level = c->CHSliceLevel[v]; },
       {[&] { c->CHSliceLevel[v] += 1; }}},
      {"cvslice", [&](int u) { return request_cvslice(c, t, v, u); },
       [&] { auto& g = c->CVSliceTable[v][t]; g.valid = 1; g.r1 = c->CVSliceR1[v]; g.c1 = c->CVSliceC1[v];
             g.r2 = c->CVSliceR2[v]; g.c2 = c->CVSliceC2[v]; },
       {[&] { c->CVSliceR1[v] += 1; }, [&] { c->CVSliceC1[v] += 1; }, [&] { c->CVSliceR2[v] += 1; }, [&] { c->CVSliceC2[v] += 1; }}},
      {"hwind", [&](int u) { return request_hwindslice(c, t, s, u); },
       [&] { auto& g = c->HWindTable[s][t]; g.valid = 1; g.uvar = c->Uvar[s]; g.vvar = c->Vvar[s]; g.wvar = c->Wvar[s];
             g.level = c->HWindLevel[s]; g.scale = c->HWindScale[s]; g.density = c->HWindDensity[s]; g.barbs = c->WindBarbs; },
       {[&] { c->Uvar[s] += 1; }, [&] { c->Vvar[s] += 1; }, [&] { c->Wvar[s] += 1; }, [&] { c->HWindLevel[s] += 1; },
        [&] { c->HWindScale[s] += 1; }, [&] { c->HWindDensity[s] += 1; }, [&] { c->WindBarbs ^= 1; }}},
      {"vwind", [&](int u) { return request_vwindslice(c, t, s, u); },
       [&] { auto& g = c->VWindTable[s][t]; g.valid = 1; g.uvar = c->Uvar[s]; g.vvar = c->Vvar[s]; g.wvar = c->Wvar[s];
             g.r1 = c->VWindR1[s]; g.c1 = c->VWindC1[s]; g.r2 = c->VWindR2[s]; g.c2 = c->VWindC2[s];
             g.scale = c->VWindScale[s]; g.density = c->VWindDensity[s]; g.barbs = c->WindBarbs; },
       {[&] { c->Uvar[s] += 1; }, [&] { c->Wvar[s] += 1; }, [&] { c->VWindR1[s] += 1; }, [&] { c->VWindC2[s] += 1; },
        [&] { c->VWindScale[s] += 1; }, [&] { c->VWindDensity[s] += 1; }, [&] { c->WindBarbs ^= 1; }}},
      {"hstream", [&](int u) { return request_hstreamslice(c, t, s, u); },
       [&] { auto& g = c->HStreamTable[s][t]; g.valid = 1; g.uvar = c->Uvar[s]; g.vvar = c->Vvar[s];
             g.level = c->HStreamLevel[s]; g.density = c->HStreamDensity[s]; },
       {[&] { c->Uvar[s] += 1; }, [&] { c->Vvar[s] += 1; }, [&] { c->HStreamLevel[s] += 1; }, [&] { c->HStreamDensity[s] += 1; }}},
      {"vstream", [&](int u) { return request_vstreamslice(c, t, s, u); },
       [&] { auto& g = c->VStreamTable[s][t]; g.valid = 1; g.uvar = c->Uvar[s]; g.vvar = c->Vvar[s]; g.wvar = c->Wvar[s];
             g.r1 = c->VStreamR1[s]; g.c1 = c->VStreamC1[s]; g.r2 = c->VStreamR2[s]; g.c2 = c->VStreamC2[s];
             g.density = c->VStreamDensity[s]; },
       {[&] { c->Wvar[s] += 1; }, [&] { c->VStreamR1[s] += 1; }, [&] { c->VStreamC1[s] += 1; }, [&] { c->VStreamR2[s] += 1; },
        [&] { c->VStreamC2[s] += 1; }, [&] { c->VStreamDensity[s] += 1; }}},
  };
  for (kind& k : kinds) {
    SCOPED_TRACE(k.name);
    init_queue();
    // With no valid stored record there is nothing to match, so the request is queued whatever the
    // settings are.
    EXPECT_EQ(k.request(0), 1) << "an empty record is always requested";
    init_queue();
    for (size_t i = 0; i < k.changes.size(); i++) {
      // Copies the settings as they stand now, including the changes of earlier rounds. The record
      // then differs from them by exactly the one change made below, so a comparison left out of
      // the request shows up under its own number.
      k.store_matching();
      // Being urgent does not help: a request for a graphic already stored with these settings is
      // dropped too.
      EXPECT_EQ(k.request(1), 0);
      EXPECT_EQ(queue_size(), 0);
      k.changes[i]();
      EXPECT_EQ(k.request(1), 1) << "change " << i;
      // Clears the request just queued, so that the next round's size check starts from 0.
      init_queue();
    }
  }
}

TEST_F(CoreQueue, RequestsOutsideTheDataSetAreRefused) {
  ctx->NumTimes = 3;
  ctx->NumVars = 2;
  // Time steps run from 0 to 2 and variables from 0 to 1, so the first number past the end is
  // tried as well as a negative one.
  EXPECT_EQ(request_isosurface(ctx.get(), 3, 0, 0), 0);
  EXPECT_EQ(request_hslice(ctx.get(), -1, 0, 0), 0);
  EXPECT_EQ(request_vslice(ctx.get(), 0, 2, 0), 0);
  EXPECT_EQ(request_hwindslice(ctx.get(), 0, 2, 0), 0);
  // The time step 0 is valid here; it is the trajectory group 8 that is out of range.
  EXPECT_EQ(request_traj(ctx.get(), 0, 0, 0, 0, 8, 0, 1, 1), 0);
  EXPECT_EQ(request_ext_func(ctx.get(), 3, 0), 0);
  EXPECT_EQ(request_ext_func(ctx.get(), 0, -1), 0);
  EXPECT_EQ(queue_size(), 0);
}

// An external-function step runs at once and is never queued.
TEST_F(CoreQueue, ExternalFunctionStepsBypassTheQueue) {
  // Only the queue is checked; the result of the step itself is not.
  request_ext_func(ctx.get(), 0, 0);
  EXPECT_EQ(queue_size(), 0);
}

TEST_F(CoreQueue, TopographyRecoloringIsUrgentOnlyForTheCurrentStep) {
  ctx->NumTimes = 4;
  ctx->CurTime = 2;
  request_topo_recoloring(ctx.get());
  EXPECT_EQ(queue_size(), 4);
  // Step 2 is the current one and jumps ahead as urgent; the others keep their order, giving 2, 0,
  // 1, 3.
  EXPECT_EQ(take().i1, 2);
  EXPECT_EQ(take().i1, 0);
  EXPECT_EQ(take().i1, 1);
  EXPECT_EQ(take().i1, 3);
}

}  // namespace
