// Server engines, timers, the engine manager and MC_Timer on virtual time.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "dataconf/mcs/mc_list.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/mcs/mc_server_engine.h"
#include "dataconf/mcs/mc_timer.h"
#include "dataconf/mcs/testing/mc_log_capture.h"
#include "support/testing/alloc_counter.h"

namespace mc_server_engine_test {

struct Delivery {
  char kind;  // 'm' message, 's' schedule
  uint32_t a;  // msg_type or id
  uint64_t tag;
  uint32_t cnt;
  uint32_t tick;
};

// Records what the engine delivers, with the tick at which it came. The destructor is protected,
// so an actor lives on the heap and ends through its reference count; the optional counter tells a
// test when that happened, since the object itself can no longer be asked.
class Actor : public MC_Object {
 public:
  explicit Actor(std::atomic<int>* destroyed = nullptr) : destroyed_(destroyed) {}
  void on_post_message(uint32_t msg_type, void* data) override {
    std::lock_guard<std::mutex> hold(mutex_);
    // The data pointer is kept as a plain number and is not followed, so tests may post small
    // integers as data.
    deliveries.push_back({'m', msg_type, reinterpret_cast<uintptr_t>(data), 0, get_tick_count()});
  }
  void on_schedule(uint32_t id, uint64_t tag, uint32_t cnt) override {
    std::lock_guard<std::mutex> hold(mutex_);
    deliveries.push_back({'s', id, tag, cnt, get_tick_count()});
  }
  // The mutex guards the writers. The tests read this list without it, which holds because they
  // drive the engine from their own thread and read between heartbeats.
  std::vector<Delivery> deliveries;

 protected:
  ~Actor() override {
    if (destroyed_ != nullptr) destroyed_->fetch_add(1);
  }

 private:
  std::mutex mutex_;
  std::atomic<int>* destroyed_;
};

// A fresh attached engine on a virtual clock, with no idle sleep.
class EngineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The virtual clock goes in before the engine is built, so that the engine does not start from
    // a real time.
    clock_use_.use(&clock_);
    engine_ = new MC_Attached_Server_Engine("TEST_ENGINE");
    engine_->set_timeout(50, 0);
  }
  void TearDown() override { delete engine_; }
  // Moves time first and then runs one heartbeat, so a timer that becomes due exactly at the new
  // time fires in this beat.
  void Beat(uint32_t advance_ms) {
    clock_.AdvanceMs(advance_ms);
    engine_->heartbeat();
  }
  // The start value is in microseconds: 1000000 is tick 1000. The clock is declared before the
  // object that installs it, so it is destroyed after it and stays valid for as long as it is in
  // use.
  platform::os::ManualClock clock_{1000000, platform::os::ManualClock::kSleepAdvances};
  MC_Scoped_Clock clock_use_;
  MC_Attached_Server_Engine* engine_ = nullptr;
};

TEST_F(EngineFixture, TimerIdsTableGrowthAndIndexReuse) {
  Actor* actor = new Actor();
  clock_.SetMs(0x12345);  // low byte 0x45 goes into bits 24-31
  engine_->heartbeat();
  const uint32_t first = engine_->schedule_timer(actor, 100, 0, 1);
  // The index in an id is the table slot plus one. Slot 0 gives index 1, which leaves 0 free to
  // mean "no timer".
  EXPECT_EQ(first & MC_ENGINE_TIMER_INDEX_MASK, 1u);
  EXPECT_EQ(first >> 24, 0x45u);
  EXPECT_EQ(engine_->timer_table_length(), 256u);
  std::vector<uint32_t> ids{first};
  // 256 more timers make 257 in all, one more than the first table holds, so it doubles to 512 and
  // the last id carries index 257.
  for (int i = 1; i < 257; ++i) ids.push_back(engine_->schedule_timer(actor, 100, 0, 1));
  EXPECT_EQ(engine_->timer_table_length(), 512u);
  EXPECT_EQ(ids[256] & MC_ENGINE_TIMER_INDEX_MASK, 257u);
  // Freed indexes are reused first in, first out: after every index still
  // free (257..511), then 2 before 1.
  engine_->cancel_timer(ids[1]);
  engine_->cancel_timer(ids[0]);
  uint32_t next = 0;
  for (int i = 257; i < 512; ++i) next = engine_->schedule_timer(actor, 100, 0, 1);
  EXPECT_EQ(next & MC_ENGINE_TIMER_INDEX_MASK, 512u);
  EXPECT_EQ(engine_->schedule_timer(actor, 100, 0, 1) & MC_ENGINE_TIMER_INDEX_MASK, 2u);
  EXPECT_EQ(engine_->schedule_timer(actor, 100, 0, 1) & MC_ENGINE_TIMER_INDEX_MASK, 1u);
  // A stale id (same index, other high byte) cancels nothing.
  const uint32_t live = engine_->schedule_timer(actor, 5, 0, 1);
  // The flip changes the lowest bit of the high byte and leaves the index alone, so the id points
  // at a live slot but does not match its owner. The high byte thus protects a reused slot from
  // the holder of an old id.
  engine_->cancel_timer(live ^ 0x01000000u);
  // The other timers need 100 ms, so the single delivery after 5 ms must be the live one.
  Beat(5);
  ASSERT_EQ(actor->deliveries.size(), 1u);
  EXPECT_EQ(actor->deliveries[0].a, live);
  actor->release_reference();
}

TEST_F(EngineFixture, FiringOrderRepeatsAndReferences) {
  std::atomic<int> destroyed{0};
  Actor* actor = new Actor(&destroyed);
  const uint32_t a = engine_->schedule_timer(actor, 10, 1, 1);
  const uint32_t b = engine_->schedule_timer(actor, 10, 2, 0);  // repeat 0 counts as 1
  const uint32_t early = engine_->schedule_timer(actor, 5, 3, 1);
  const uint32_t thrice = engine_->schedule_timer(actor, 20, 4, 3);
  // One reference for the test and one for each of the four timers.
  EXPECT_EQ(actor->get_ref_cnt(), 5);
  // The clock stands at 9 here and "early", due at 5, fires. The next beat reaches 10, where a and
  // b fire in the order they were scheduled. The six beats of 10 then reach 70, and "thrice" fires
  // at 20, 40 and 60.
  Beat(9);
  Beat(1);
  for (int i = 0; i < 6; ++i) Beat(10);
  std::vector<std::pair<uint32_t, uint32_t>> fired;
  for (const Delivery& d : actor->deliveries) fired.push_back({d.a, d.cnt});
  // The second number counts the calls still to come, so three repeats give 2, 1, 0 and a single
  // shot gives 0.
  const std::vector<std::pair<uint32_t, uint32_t>> want = {
      {early, 0}, {a, 0}, {b, 0}, {thrice, 2}, {thrice, 1}, {thrice, 0}};
  EXPECT_EQ(fired, want);
  // Start tick 1000 plus the first 20 ms period.
  EXPECT_EQ(actor->deliveries[3].tick, 1020u);
  EXPECT_EQ(actor->get_ref_cnt(), 1);  // every timer's reference dropped
  actor->release_reference();
  EXPECT_EQ(destroyed.load(), 1);
}

TEST_F(EngineFixture, ActorHeldOnlyByItsTimerIsDroppedWithoutACall) {
  mc_testing::LogCapture capture;
  std::atomic<int> destroyed{0};
  Actor* actor = new Actor(&destroyed);
  engine_->schedule_timer(actor, 10, 0, MC_TIMER_FOREVER);
  actor->release_reference();  // only the timer holds it now
  EXPECT_EQ(destroyed.load(), 0);
  // When the timer comes due its own reference is the last one, so the engine lets the actor go
  // instead of calling it, and the endless timer ends too. The actor cannot be asked afterwards;
  // the counter and the log line are the evidence.
  Beat(10);
  EXPECT_EQ(destroyed.load(), 1);
  EXPECT_EQ(capture.Count("check_out_timer on_schedule MC_Object:: "), 1u);
}

TEST_F(EngineFixture, PumpBatchesReleaseOnlyAndZeroTypes) {
  mc_testing::LogCapture capture;
  Actor* actor = new Actor();
  for (uintptr_t i = 0; i < 40; ++i) engine_->post_message(actor, 7, reinterpret_cast<void*>(i));
  EXPECT_EQ(actor->get_ref_cnt(), 41);
  engine_->pump_out_messages(MC_ENGINE_ATTACHED_BATCH);
  // The limit is 32 messages a pump, so 8 of the 40 stay queued, and the unlimited pump then takes
  // them in the order of posting.
  EXPECT_EQ(actor->deliveries.size(), 32u);
  EXPECT_EQ(engine_->message_count(), 8u);
  engine_->pump_out_messages(MC_INFINITE);
  ASSERT_EQ(actor->deliveries.size(), 40u);
  for (uint64_t i = 0; i < 40; ++i) EXPECT_EQ(actor->deliveries[i].tag, i);
  EXPECT_EQ(actor->get_ref_cnt(), 1);

  // This type carries no call; pumping it just gives back the reference taken by the post. Of the
  // two messages posted here one reaches the actor, which makes 41 deliveries and not 42.
  engine_->post_message(actor, MC_MSG_RELEASE_ONLY, nullptr);
  engine_->post_message(actor, 0, nullptr);  // logged, still delivered
  EXPECT_EQ(capture.Count("failed msg_type"), 1u);
  engine_->pump_out_messages(MC_INFINITE);
  ASSERT_EQ(actor->deliveries.size(), 41u);
  EXPECT_EQ(actor->deliveries.back().a, 0u);
  EXPECT_EQ(engine_->post_message(nullptr, 7, nullptr), MC_RESULT_FAILED);
  EXPECT_EQ(actor->get_ref_cnt(), 1);
  actor->release_reference();
}

TEST_F(EngineFixture, ClockRollBackReBasesTheHeadTimer) {
  mc_testing::LogCapture capture;
  Actor* actor = new Actor();
  engine_->schedule_timer(actor, 10, 0, 1);
  // The clock leaps forward by more than the limit. The engine takes that as a changed clock and
  // not as time that passed, so the overdue timer does not fire; it gets its full 10 ms again from
  // the new time, which the beats of 9 and 1 show.
  Beat(MC_ENGINE_ROLLBACK_MS + 1);
  EXPECT_TRUE(actor->deliveries.empty());
  EXPECT_EQ(capture.Count("System time roll back!"), 1u);
  Beat(9);
  EXPECT_TRUE(actor->deliveries.empty());
  Beat(1);
  EXPECT_EQ(actor->deliveries.size(), 1u);
  actor->release_reference();
}

TEST_F(EngineFixture, ZeroElapseRepeatingTimerFiresOncePerCycle) {
  Actor* actor = new Actor();
  const uint32_t id = engine_->schedule_timer(actor, 0, 0, MC_TIMER_FOREVER);
  // With no delay the timer is due again as soon as it has fired. Limiting it to one call per
  // heartbeat keeps the beat from looping on it without end.
  Beat(1);
  Beat(1);
  EXPECT_EQ(actor->deliveries.size(), 2u);
  engine_->cancel_timer(id);
  actor->release_reference();
}

TEST_F(EngineFixture, IdleHeartbeatSleepsItsUsedTime) {
  // The second value is the idle sleep in milliseconds, which the fixture otherwise sets to 0.
  engine_->set_timeout(50, 45);
  const uint64_t before = (clock_.SleptUs() / 1000);
  engine_->heartbeat();
  EXPECT_EQ((clock_.SleptUs() / 1000) - before, 45u);
  Actor* actor = new Actor();
  engine_->post_message(actor, 1, nullptr);
  engine_->heartbeat();  // work queued: no sleep
  EXPECT_EQ((clock_.SleptUs() / 1000) - before, 45u);
  actor->release_reference();
}

struct CancelArgs {
  MC_Server_Engine* engine;
  uint32_t id;
};

TEST_F(EngineFixture, ForeignCancelHandsTheLastReleaseToTheEngineThread) {
  std::atomic<int> destroyed{0};
  Actor* actor = new Actor(&destroyed);
  engine_->heartbeat();  // this thread becomes the engine thread
  // The arguments live on this stack frame, which is fine for the thread because it is joined
  // before the test goes on.
  CancelArgs args{engine_, engine_->schedule_timer(actor, 100, 0, 1)};
  // Leaves the timer with the last reference, so cancelling it would destroy the actor on the
  // other thread.
  actor->release_reference();
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, nullptr, [](void* p) -> void* {
    CancelArgs* a = static_cast<CancelArgs*>(p);
    a->engine->cancel_timer(a->id);
    return nullptr;
  }, &args), 0);
  pthread_join(thread, nullptr);
  // The foreign thread did not destroy the actor. It queued one message that carries the
  // reference, and the next heartbeat drops it on the engine's own thread.
  EXPECT_EQ(destroyed.load(), 0);
  EXPECT_EQ(engine_->message_count(), 1u);
  engine_->heartbeat();
  EXPECT_EQ(destroyed.load(), 1);
}

TEST(McEngineMgrTest, DuplicateNamesAndManagerLifetime) {
  mc_testing::LogCapture capture;
  // Holds if no engine is registered when this test starts, so tests that ran earlier in the
  // process must have deleted theirs.
  EXPECT_FALSE(MC_Svr_Engine_Mgr_Exists());
  MC_Attached_Server_Engine* first = new MC_Attached_Server_Engine("NC");
  MC_Attached_Server_Engine* second = new MC_Attached_Server_Engine("NC");
  EXPECT_EQ(capture.Count("Duplicated server engine. name = NC"), 1u);
  EXPECT_EQ(MC_Svr_Find_Engine("NC"), first);
  EXPECT_EQ(MC_Svr_Find_Engine(nullptr), nullptr);
  Actor* actor = new Actor();
  EXPECT_EQ(MC_Svr_Post_Message("nope", actor, 1, nullptr), MC_RESULT_FAILED);
  EXPECT_EQ(MC_Svr_Schedule_Timer("nope", actor, 1, 0, 1), 0u);
  MC_Svr_Cancel_Timer("nope", 1);
  EXPECT_EQ(MC_Svr_Post_Message("NC", actor, 1, nullptr), MC_RESULT_OK);
  // The destructor pumps the queue itself; no heartbeat was run between the post and this check.
  delete first;  // delivers what was queued
  EXPECT_EQ(actor->deliveries.size(), 1u);
  // The second was never registered: the last registered engine is gone and
  // the manager with it.
  EXPECT_EQ(MC_Svr_Find_Engine("NC"), nullptr);
  EXPECT_FALSE(MC_Svr_Engine_Mgr_Exists());
  delete second;
  // The name is free again, and the manager comes back with the first new registration.
  MC_Attached_Server_Engine* again = new MC_Attached_Server_Engine("NC");
  EXPECT_EQ(MC_Svr_Find_Engine("NC"), again);
  delete again;
  actor->release_reference();
}

class Ticker : public MC_Timer {
 public:
  explicit Ticker(MC_Server_Engine* engine) : MC_Timer(engine) {}
  int beats = 0;
  int scheduled = 0;
  void on_heartbeat() override { ++beats; }
  void on_scheduled() override { ++scheduled; }
};

TEST_F(EngineFixture, McTimerHeartbeatAndSchedule) {
  Ticker* ticker = new Ticker(engine_);
  EXPECT_EQ(ticker->start_heartbeat(10), MC_RESULT_OK);
  EXPECT_EQ(ticker->start_heartbeat(10), MC_RESULT_FAILED);
  // A pending schedule refuses another one unless the second argument asks to replace it. The 25
  // ms one replaces the 15 ms one and fires in the beat at 30; had both survived, the count would
  // be 2.
  EXPECT_EQ(ticker->schedule(15, false), MC_RESULT_OK);
  EXPECT_EQ(ticker->schedule(25, false), MC_RESULT_FAILED);
  EXPECT_EQ(ticker->schedule(25, true), MC_RESULT_OK);
  for (int i = 0; i < 3; ++i) Beat(10);
  EXPECT_EQ(ticker->beats, 3);
  EXPECT_EQ(ticker->scheduled, 1);
  // The id returns to 0 once the single shot has fired.
  EXPECT_EQ(ticker->schedule_id(), 0u);
  ticker->stop_heartbeat();
  Beat(10);
  EXPECT_EQ(ticker->beats, 3);
  ticker->release_reference();

  Ticker* orphan = new Ticker(nullptr);
  // With a null engine the start still answers OK while the id stays 0, so the result alone does
  // not tell whether a timer was registered.
  EXPECT_EQ(orphan->start_heartbeat(10), MC_RESULT_OK);
  EXPECT_EQ(orphan->heartbeat_id(), 0u);
  orphan->release_reference();
}

TEST_F(EngineFixture, BusyEngineNeedsNoHeapPerMessageOrTimer) {
  Actor* actor = new Actor();
  // About 3300 deliveries follow, 33 for each beat. Without the reserved room the growth of this
  // vector would be counted as the engine's allocations.
  actor->deliveries.reserve(8192);
  // A standing message and a standing timer keep both pools warm; each beat
  // delivers the 32 messages posted before it and one timer.
  engine_->post_message(actor, 1, nullptr);
  engine_->schedule_timer(actor, 1000000, 0, 1);
  for (uint32_t i = 0; i < MC_ENGINE_ATTACHED_BATCH; ++i) engine_->post_message(actor, 2, nullptr);
  engine_->schedule_timer(actor, 1, 0, 1);
  // A warm-up beat before counting starts. 33 messages are queued and 32 leave, so one stays
  // behind in each round and the message pool does not run empty, which would give its block back.
  Beat(1);
  rtc_testing::AllocScope scope;
  for (int i = 0; i < 100; ++i) {
    for (uint32_t m = 0; m < MC_ENGINE_ATTACHED_BATCH; ++m) engine_->post_message(actor, 2, nullptr);
    engine_->schedule_timer(actor, 1, 0, 1);
    Beat(1);
  }
  EXPECT_EQ(scope.Count(), 0u);
  EXPECT_EQ(engine_->timer_pool_blocks(), 1u);
  EXPECT_EQ(engine_->message_pool_blocks(), 1u);
  actor->release_reference();
}

TEST(McListTest, WalkRemoveAndBlocks) {
  MC_List<uint32_t> list(4);
  for (uint32_t i = 0; i < 10; ++i) list.add_tail(i);
  // Blocks of 4 hold ten values as 4 + 4 + 2.
  EXPECT_EQ(list.block_count(), 3u);
  MC_POSITION pos = list.start_position();
  uint32_t value = 0;
  std::vector<uint32_t> kept;
  while (list.get_next(pos, value)) {
    if (value % 3 == 0) {
      // The position names the value just returned, and the walk goes on from it after the
      // removal. 0, 3, 6 and 9 go, among them both the head and the tail.
      list.remove_at(pos);
    } else {
      kept.push_back(value);
    }
  }
  EXPECT_EQ(kept, (std::vector<uint32_t>{1, 2, 4, 5, 7, 8}));
  EXPECT_EQ(list.size(), 6);
  while (!list.is_empty()) list.remove_head();
  EXPECT_EQ(list.block_count(), 0u);  // an empty list holds no memory
  mc_testing::LogCapture capture;
  // Removing from an empty list is logged and answers a zero value.
  EXPECT_EQ(list.remove_head(), 0u);
  EXPECT_EQ(capture.Count("failed (m_size > 0) && (m_head != NULL)"), 1u);

  MC_Allocator<uint64_t> pool(64);
  std::vector<uint64_t*> records;
  // One record more than a block of 64 holds, which forces a second block. Both blocks go back
  // once the last record is freed.
  for (int i = 0; i < 65; ++i) records.push_back(pool.alloc());
  EXPECT_EQ(pool.block_count(), 2u);
  for (uint64_t* record : records) pool.free(record);
  EXPECT_EQ(pool.block_count(), 0u);
  // A block size of 0 leaves no room for a record, so alloc answers null.
  MC_Allocator<uint64_t> none(0);
  EXPECT_EQ(none.alloc(), nullptr);
}

}  // namespace mc_server_engine_test
