#include "transport/lumora/lmr_event.h"

#include <atomic>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

namespace lmr_event_test {
namespace {

using Lumora::EventWrapper;

// Long enough that a timer of a few ms fires within it on a loaded machine.
constexpr uint32_t kFireWithinMs = 10000;

TEST(LmrEventTest, WaitConsumesOneSignal) {
  std::unique_ptr<EventWrapper> event(EventWrapper::Create());
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->Wait(0), Lumora::kEventTimeout) << "a new event is not signalled";
  EXPECT_TRUE(event->Set());
  EXPECT_EQ(event->Wait(0), Lumora::kEventSignaled);
  EXPECT_EQ(event->Wait(0), Lumora::kEventTimeout) << "the signal must be consumed";
  EXPECT_TRUE(event->Set());
  EXPECT_TRUE(event->Reset());
  EXPECT_EQ(event->Wait(0), Lumora::kEventTimeout) << "Reset must clear the signal";
  EXPECT_TRUE(event->Set());
  EXPECT_TRUE(event->Set());
  EXPECT_EQ(event->Wait(0), Lumora::kEventSignaled);
  EXPECT_EQ(event->Wait(0), Lumora::kEventTimeout) << "signals do not add up";
}

TEST(LmrEventTest, SetWakesAWaiterOnAnotherThread) {
  std::unique_ptr<EventWrapper> event(EventWrapper::Create());
  std::atomic<int32_t> result{0};
  std::thread waiter([&] { result = event->Wait(Lumora::kEventInfinite); });
  event->Set();
  waiter.join();
  EXPECT_EQ(result.load(), Lumora::kEventSignaled);
}

TEST(LmrEventTest, PeriodicTimerKeepsItsPeriodAndRefusesARestart) {
  std::unique_ptr<EventWrapper> event(EventWrapper::Create());
  ASSERT_TRUE(event->StartTimer(true, 10));
  EXPECT_FALSE(event->StartTimer(true, 500)) << "a running periodic timer refuses a restart";
  EXPECT_FALSE(event->StartTimer(false, 500));
  for (int period = 0; period < 3; ++period) {
    EXPECT_EQ(event->Wait(kFireWithinMs), Lumora::kEventSignaled) << "period " << period;
  }
  EXPECT_TRUE(event->StopTimer());
  event->Reset();
  // StopTimer answered true: the timer thread has ended, nothing sets the
  // event any more.
  EXPECT_EQ(event->Wait(0), Lumora::kEventTimeout) << "a stopped timer fired";
}

// Lets `periods` periods of a 1 ms periodic timer pass: a measure of the
// timers' own clock rather than of how long the scheduler took.
void LetTimerPeriodsPass(int periods) {
  std::unique_ptr<EventWrapper> reference(EventWrapper::Create());
  ASSERT_TRUE(reference->StartTimer(true, 1));
  for (int i = 0; i < periods; ++i) {
    ASSERT_EQ(reference->Wait(kFireWithinMs), Lumora::kEventSignaled);
  }
}

TEST(LmrEventTest, OneShotTimerFiresOncePerStartOrRestart) {
  std::unique_ptr<EventWrapper> event(EventWrapper::Create());
  ASSERT_TRUE(event->StartTimer(false, 1));
  EXPECT_EQ(event->Wait(kFireWithinMs), Lumora::kEventSignaled);
  LetTimerPeriodsPass(20);
  EXPECT_EQ(event->Wait(0), Lumora::kEventTimeout) << "a one-shot timer fired twice";
  EXPECT_TRUE(event->StartTimer(true, 1)) << "a one-shot timer restarts";
  EXPECT_EQ(event->Wait(kFireWithinMs), Lumora::kEventSignaled) << "the restart did not fire";
  LetTimerPeriodsPass(20);
  EXPECT_EQ(event->Wait(0), Lumora::kEventTimeout) << "the restart stays one-shot";
  // Destroying the event stops its timer thread.
}

}  // namespace
}  // namespace lmr_event_test
