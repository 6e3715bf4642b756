// The session's empty-packet and keep-alive sender: the fast and slow
// phases per slot, what a received packet and a restart change, the
// keep-alive rhythm (counted in ticks driven by the test), and the thread's
// life.
#include "media/video/rtc_empty_packet.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "media/testing/media_test_support.h"
#include "support/testing/alloc_counter.h"

namespace rtc_empty_packet_test {

// What one slot's registered functions saw, tick by tick.
struct Recorder {
  // Atomic because in the thread test the sender's own thread increments it while the test thread
  // polls it.
  std::atomic<uint32_t> empties{0};
  std::atomic<uint32_t> keepalives{0};
  std::vector<uint32_t> emptyTicks;  // tick numbers (1-based) of the empty packets
  // Null means no ticks are listed. The tests that leave it null include the one with a running
  // sender thread, which keeps the unlocked emptyTicks vector out of that thread's reach.
  uint32_t* tick = nullptr;
  char threadName[32] = {0};
};

// Expects a Recorder as the user pointer given to SetSendFunc. The thread name is written without
// a lock, so a test with a running sender thread may read it only after that thread is joined.
void OnEmpty(void* user) {
  Recorder* r = static_cast<Recorder*>(user);
  r->empties++;
  if (r->tick != nullptr) r->emptyTicks.push_back(*r->tick);
  pthread_getname_np(pthread_self(), r->threadName, sizeof(r->threadName));
}

void OnKeepalive(void* user) { static_cast<Recorder*>(user)->keepalives++; }

class EmptyPacketTest : public ::testing::Test {
 protected:
  // Each slot gets its own Recorder, so a call made for the wrong slot shows in the wrong counter.
  // The fixture's sender is never started; Run drives it on the test's own thread.
  EmptyPacketTest() : sender_(7) {
    for (uint32_t i = 0; i < kEmptyPacketSlots; ++i) {
      rec_[i].tick = &tick_;
      sender_.SetSendFunc(i, OnEmpty, OnKeepalive, &rec_[i]);
    }
  }
  void Run(uint32_t ticks) {
    for (uint32_t i = 0; i < ticks; ++i) {
      // Counted before the call, so the first tick is recorded as 1.
      ++tick_;
      sender_.DealEmptyPacketTick();
    }
  }

  CRtcEmptyPacketLoginc sender_;
  Recorder rec_[kEmptyPacketSlots];
  uint32_t tick_ = 0;
};

TEST_F(EmptyPacketTest, FastPhaseThenOneEmptyPacketEveryThreeSeconds) {
  sender_.SetNeedSend(1, 1);
  Run(100);
  EXPECT_EQ(rec_[1].empties, 100u) << "one empty packet per tick for 100 ticks";
  EXPECT_EQ(sender_.FastSend(1), 0u) << "the fast phase ends with its 100th tick";
  // These 180 ticks end at tick 280. Slow packets come 60 ticks apart, counted from the end of the
  // fast phase at 100, which gives 160, 220 and 280.
  Run(60 * 3);
  EXPECT_EQ(rec_[1].emptyTicks, (std::vector<uint32_t>{
                                    1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                    16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30,
                                    31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45,
                                    46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60,
                                    61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75,
                                    76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90,
                                    91, 92, 93, 94, 95, 96, 97, 98, 99, 100, 160, 220, 280}));
  for (uint32_t other : {0u, 2u, 3u}) {
    EXPECT_EQ(rec_[other].empties, 0u) << "slot " << other << " does not need empty packets";
  }
}

TEST_F(EmptyPacketTest, AReceivedPacketEndsTheFastPhase) {
  sender_.SetNeedSend(0, 1);
  Run(10);
  // Arrives after tick 10, so the slow interval runs from there: 10 + 60 = 70, then 130. The run
  // stops at tick 140, before the next one would be due at 190.
  sender_.NotifyRecvPacket(0);
  Run(130);
  EXPECT_EQ(rec_[0].emptyTicks, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 70, 130}))
      << "slow packets counted from the arrival";
}

TEST_F(EmptyPacketTest, RestartReturnsSlotsToTheFastPhase) {
  struct Case {
    const char* name;
    uint32_t restart;
    std::vector<uint32_t> fast;  // slots expected back in the fast phase
  };
  const std::vector<Case> cases = {
      {"one slot", 1, {1}},
      {"all slots", kEmptyPacketAllSlots, {0, 1, 2, 3}},
      {"out of range changes nothing", 9, {}},
  };
  for (const Case& c : cases) {
    // A new sender and new recorders for each case, so no phase or count carries over from the
    // case before.
    CRtcEmptyPacketLoginc sender(1);
    Recorder rec[kEmptyPacketSlots];
    for (uint32_t i = 0; i < kEmptyPacketSlots; ++i) {
      sender.SetSendFunc(i, OnEmpty, nullptr, &rec[i]);
      sender.SetNeedSend(i, 1);
    }
    for (int i = 0; i < 100; ++i) sender.DealEmptyPacketTick();
    // Begins the slow interval anew in every slot, so the next slow packet is 60 ticks away and
    // cannot fall into the 10 measured ticks. A packet counted there can only come from the fast
    // phase.
    for (uint32_t i = 0; i < kEmptyPacketSlots; ++i) sender.NotifyRecvPacket(i);
    sender.RestartFastSend(c.restart);
    for (uint32_t i = 0; i < kEmptyPacketSlots; ++i) rec[i].empties = 0;
    for (int i = 0; i < 10; ++i) sender.DealEmptyPacketTick();
    for (uint32_t i = 0; i < kEmptyPacketSlots; ++i) {
      bool fast = std::find(c.fast.begin(), c.fast.end(), i) != c.fast.end();
      EXPECT_EQ(rec[i].empties, fast ? 10u : 0u) << c.name << ", slot " << i;
    }
  }
}

TEST_F(EmptyPacketTest, KeepalivesOfAudioVideoAndAuxEveryThirtyTicksNeverData) {
  // No slot needs empty packets: keep-alives go out regardless.
  Run(89);
  // Keep-alives have gone out on ticks 30 and 60; the next is due on tick 90.
  for (uint32_t i = 0; i < kEmptyPacketSlots; ++i) {
    EXPECT_EQ(rec_[i].keepalives, i < 3 ? 2u : 0u) << "slot " << i << " after 89 ticks";
  }
  Run(1);
  EXPECT_EQ(rec_[0].keepalives, 3u) << "the 90th tick sends the third";
  EXPECT_EQ(rec_[3].keepalives, 0u) << "the data slot's keep-alive is never called";
  for (uint32_t i = 0; i < kEmptyPacketSlots; ++i) {
    EXPECT_EQ(rec_[i].empties, 0u);
  }
}

TEST_F(EmptyPacketTest, SlotsOutOfRangeAndMissingFunctionsAreHarmless) {
  sender_.SetNeedSend(4, 1);
  sender_.SetNeedSend(0xFFFFFFFF, 1);
  sender_.NotifyRecvPacket(77);
  // Slot 4 is the first one past the end. It is given slot 0's recorder, so a registration that
  // took effect would disturb the counts checked for slot 0 below.
  sender_.SetSendFunc(4, OnEmpty, OnKeepalive, &rec_[0]);
  // Slot 2 is marked as needing packets right after, so the ticks meet a slot that is due but has
  // nothing to call.
  sender_.SetSendFunc(2, nullptr, nullptr, nullptr);
  sender_.SetNeedSend(2, 1);
  Run(120);
  EXPECT_EQ(rec_[2].empties, 0u);
  EXPECT_EQ(rec_[2].keepalives, 0u);
  EXPECT_EQ(rec_[0].empties, 0u);
  // Ticks 30, 60, 90 and 120.
  EXPECT_EQ(rec_[0].keepalives, 4u);
}

TEST_F(EmptyPacketTest, TicksAllocateNothing) {
  for (uint32_t i = 0; i < kEmptyPacketSlots; ++i) {
    rec_[i].tick = nullptr;  // the recorder's tick list would allocate
    sender_.SetNeedSend(i, 1);
  }
  // The first tick runs outside the measured scope, so one-time allocations are not counted.
  Run(1);
  rtc_testing::AllocScope scope;
  Run(600);
  EXPECT_EQ(scope.Count(), 0u) << "a tick allocated";
  // Shows that the zero above was not reached by sending nothing. After 601 ticks the slot has its
  // 100 fast packets and the slow ones from tick 160 to tick 580.
  EXPECT_GT(rec_[1].empties, 100u);
}

// ---- the thread ----

TEST(EmptyPacketThreadTest, StartsOnceAndCallsOnItsOwnThread) {
  media_testing::LogCapture log;
  // Declared outside the block so that it outlives the sender, whose thread writes into it until
  // the destructor has joined that thread.
  Recorder rec;
  {
    CRtcEmptyPacketLoginc sender(9);
    sender.SetNeedSend(1, 1);
    sender.SetSendFunc(1, OnEmpty, OnKeepalive, &rec);
    sender.Start();
    EXPECT_EQ(sender.NeedSend(1), 0u) << "the first start clears every mark";
    // The mark has to be set again after the first start. The second Start must leave it alone, or
    // no empty packet would arrive below.
    sender.SetNeedSend(1, 1);
    sender.Start();
    ASSERT_TRUE(sender.IsRunning());
    ASSERT_TRUE(media_testing::WaitFor([&] { return rec.empties >= 3; }))
        << "the thread sends empty packets";
  }
  // Destruction joined the thread: nothing is called any more.
  const uint32_t after = rec.empties;
  EXPECT_EQ(std::string(rec.threadName), "RTC-EmptyPkt");
  EXPECT_EQ(log.Count("already start"), 1u);
  EXPECT_TRUE(log.Contains("mediaType:1,send:1"));
  EXPECT_EQ(rec.empties, after);
}

TEST(EmptyPacketThreadTest, ReplacingTheFunctionsWaitsForARunningCall) {
  // The old object may be freed as soon as SetSendFunc returns.
  struct Blocking {
    // Guards inside and release; the atomics below are used without it.
    std::mutex lock;
    std::condition_variable cv;
    bool inside = false;
    bool release = false;
    std::atomic<bool> replaced{false};
    std::atomic<bool> replacedWhileInside{false};
    std::atomic<bool> calledAfterReplace{false};
  };
  Blocking b;
  auto fn = [](void* user) {
    Blocking* self = static_cast<Blocking*>(user);
    // A call that begins after the replacement returned is caught here, on entry; the check after
    // the wait catches a replacement that returned during the call.
    if (self->replaced) self->calledAfterReplace = true;
    std::unique_lock<std::mutex> hold(self->lock);
    self->inside = true;
    self->cv.notify_all();
    // The time limit ends a failing test instead of hanging it. Once release is set, later calls
    // pass straight through.
    self->cv.wait_for(hold, std::chrono::seconds(10), [self] { return self->release; });
    // Still inside the old function: the replacement must not have returned.
    if (self->replaced) self->replacedWhileInside = true;
    self->inside = false;
  };
  CRtcEmptyPacketLoginc sender(3);
  // Started before SetNeedSend, because the first start clears the marks.
  sender.Start();
  sender.SetSendFunc(0, fn, nullptr, &b);
  sender.SetNeedSend(0, 1);
  {
    std::unique_lock<std::mutex> hold(b.lock);
    ASSERT_TRUE(b.cv.wait_for(hold, std::chrono::seconds(10), [&] { return b.inside; }))
        << "the thread calls the send function";
  }
  std::promise<void> replacing;
  std::thread replacer([&] {
    replacing.set_value();
    sender.SetSendFunc(0, nullptr, nullptr, nullptr);
    // Set only after SetSendFunc has returned, so the old function seeing it true means the
    // replacement did not wait.
    b.replaced = true;
  });
  // The replacement has begun while the old function runs; let it finish.
  ASSERT_EQ(replacing.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  {
    std::lock_guard<std::mutex> hold(b.lock);
    b.release = true;
  }
  b.cv.notify_all();
  replacer.join();
  EXPECT_FALSE(b.replacedWhileInside.load()) << "replaced while the old function ran";
  EXPECT_FALSE(b.calledAfterReplace.load()) << "the old function was called after its replacement";
}

}  // namespace rtc_empty_packet_test
