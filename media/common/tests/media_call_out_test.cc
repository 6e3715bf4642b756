// Deliveries to the application of an object the application closes: none
// starts once the close stopped the object's mark, and the close's work
// (MediaWaitForDeliveriesElsewhere) returns only once the delivery another
// thread had let through before has returned; it never waits for the
// closing thread's own delivery, for one of another object, or at all from
// inside a call out.
#include "media/common/media_call_out.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/testing/call_watchdog.h"
#include "support/testing/wait_until.h"
#include "support/thread/rtc_latch.h"

namespace media_call_out_test {
namespace {

using rtc_testing::CallWatchdog;

// A delivery held in the application's function on a thread of its own
// until released.
class HeldDelivery {
 public:
  explicit HeldDelivery(const MediaDeliveryMark& mark)
      : thread_([this, &mark] {
          delivered_ = MediaDeliver(mark, [this] {
            entered_.CountDown();
            go_.Wait(rtc_thread::kWaitForever);
            closeHadReturned_ = closeReturned.load();
          });
        }) {
    entered_.Wait(rtc_testing::kPatienceMs);
  }
  ~HeldDelivery() { Release(); }
  void Release() {
    go_.CountDown();
    if (thread_.joinable()) thread_.join();
  }
  bool Delivered() const { return delivered_; }
  // Whether the close had returned while the delivery still ran.
  bool CloseHadReturned() const { return closeHadReturned_; }

  std::atomic<bool> closeReturned{false};

 private:
  rtc_thread::Latch entered_;
  rtc_thread::Latch go_;
  bool delivered_ = false;
  bool closeHadReturned_ = false;
  std::thread thread_;
};

TEST(MediaCallOutTest, AClosedObjectDeliversNothingAndItsCloseWaitsForTheDeliveryRunning) {
  CallWatchdog dog("the close and the delivery running");
  MediaDeliveryMark mark;
  HeldDelivery held(mark);
  mark.Stop();
  int later = 0;
  EXPECT_FALSE(MediaDeliver(mark, [&] { ++later; })) << "a delivery after the close";
  EXPECT_EQ(later, 0);
  std::thread close([&] {
    CallWatchdog::Pending pending(dog, "MediaWaitForDeliveriesElsewhere");
    MediaWaitForDeliveriesElsewhere(mark);
    held.closeReturned.store(true);
  });
  ASSERT_TRUE(rtc_testing::WaitUntil([] { return MediaClosesWaitingForTesting() == 1; }))
      << "the close never waited";
  held.Release();
  close.join();
  EXPECT_TRUE(held.Delivered());
  EXPECT_FALSE(held.CloseHadReturned()) << "the close returned while the delivery still ran";
  EXPECT_EQ(MediaClosesWaitingForTesting(), 0u);

  mark.Resume();
  EXPECT_TRUE(MediaDeliver(mark, [&] { ++later; })) << "opened again";
  mark.End();
  mark.Resume();
  EXPECT_FALSE(MediaDeliver(mark, [&] { ++later; })) << "a deleted session's object";
  EXPECT_EQ(later, 1);
}

// Each of these returns at once (the watchdog names the one that does not).
TEST(MediaCallOutTest, TheCloseWaitsForNoneButTheObjectsDeliveriesOnOtherThreads) {
  CallWatchdog dog("closes that must not wait");
  MediaDeliveryMark mark;
  MediaDeliveryMark other;
  {
    // The closing thread's own delivery of the object goes on around it.
    MediaDeliveryScope own(&mark);
    ASSERT_TRUE(own.Delivers());
    mark.Stop();
    CallWatchdog::Pending pending(dog, "the close inside its own thread's delivery");
    MediaWaitForDeliveriesElsewhere(mark);
  }
  mark.Resume();
  {
    // Another object's delivery running elsewhere is not this one's.
    HeldDelivery held(other);
    mark.Stop();
    CallWatchdog::Pending pending(dog, "the close while another object delivers");
    MediaWaitForDeliveriesElsewhere(mark);
  }
  mark.Resume();
  {
    // Inside a call out the delivery running elsewhere may be waiting for
    // this thread: the close leaves the wait to the object's owner.
    HeldDelivery held(mark);
    mark.Stop();
    rtc_thread::CallOutMark inside;
    CallWatchdog::Pending pending(dog, "the close inside a call out");
    MediaWaitForDeliveriesElsewhere(mark);
  }
}

}  // namespace
}  // namespace media_call_out_test
