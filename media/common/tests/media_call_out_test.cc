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

// Deliveries of `mark` nested `depth` deep on this thread, the innermost
// running `inner`.
template <typename F>
void DeliverNested(const MediaDeliveryMark& mark, uint32_t depth, F&& inner) {
  if (depth == 0) {
    inner();
    return;
  }
  MediaDeliver(mark, [&] { DeliverNested(mark, depth - 1, inner); });
}

// What the thread's history is before the delivery the close waits for:
// a thread's first delivery registers it, its later ones take the inline
// path, and deliveries nested past the announced depth leave its count of
// nested ones as they found it.
struct History {
  const char* name;
  uint32_t earlierDepth;  // one earlier delivery, nested this deep (0: none)
  uint32_t outerDepth;    // deliveries of another object around the held one
};
constexpr History kFirstDelivery = {"the thread's first delivery", 0, 0};

// A delivery held in the application's function on a thread of its own
// until released.
class HeldDelivery {
 public:
  explicit HeldDelivery(const MediaDeliveryMark& mark, const History& history = kFirstDelivery)
      : thread_([this, &mark, history] {
          DeliverNested(outer_, history.earlierDepth, [] {});
          DeliverNested(outer_, history.outerDepth, [&] {
            delivered_ = MediaDeliver(mark, [this] {
              entered_.CountDown();
              go_.Wait(rtc_thread::kWaitForever);
              closeHadReturned_ = closeReturned.load();
            });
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
  MediaDeliveryMark outer_;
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

TEST(MediaCallOutTest, TheCloseWaitsForTheDeliveryRunningWhateverTheThreadDeliveredBefore) {
  const History kHistories[] = {
      kFirstDelivery,
      {"a later delivery of the thread", 1, 0},
      {"a delivery inside another object's", 0, 2},
      {"after deliveries nested past the announced depth", MediaDeliveryScope::kAnnouncedDepth + 2,
       MediaDeliveryScope::kAnnouncedDepth - 1},
  };
  for (const History& history : kHistories) {
    CallWatchdog dog(history.name);
    MediaDeliveryMark mark;
    HeldDelivery held(mark, history);
    mark.Stop();
    std::thread close([&] {
      CallWatchdog::Pending pending(dog, "MediaWaitForDeliveriesElsewhere");
      MediaWaitForDeliveriesElsewhere(mark);
      held.closeReturned.store(true);
    });
    ASSERT_TRUE(rtc_testing::WaitUntil([] { return MediaClosesWaitingForTesting() == 1; }))
        << history.name << ": the close never waited";
    held.Release();
    close.join();
    EXPECT_TRUE(held.Delivered()) << history.name;
    EXPECT_FALSE(held.CloseHadReturned())
        << history.name << ": the close returned while the delivery still ran";
  }
}

// What the application's function found.
struct Seen {
  bool callOut = false;
  bool application = false;
};

void Probe(Seen* seen) {
  seen->callOut = rtc_thread::InsideCallOut();
  seen->application = MediaInsideApplicationCall();
}

constexpr int kAnswer = 7;

int ProbeAndAnswer(Seen* seen) {
  Probe(seen);
  return kAnswer;
}

// Every way the layer calls the application marks the call for both
// questions a flat function asks (inside a call out; inside the
// application's own function), for the call's extent only; a call out of
// the layer's own (a plain mark, a gate) is not the application's.
TEST(MediaCallOutTest, EveryCallOfTheApplicationIsMarkedForItsExtentOnly) {
  struct Form {
    const char* name;
    void (*call)(const MediaDeliveryMark& mark, Seen* seen);
  };
  const Form kForms[] = {
      {"MediaCallApplication",
       [](const MediaDeliveryMark&, Seen* seen) { MediaCallApplication(Probe, seen); }},
      {"MediaDeliver", [](const MediaDeliveryMark& mark,
                          Seen* seen) { EXPECT_TRUE(MediaDeliver(mark, Probe, seen)); }},
      {"MediaDeliverFromChannel",
       [](const MediaDeliveryMark& mark, Seen* seen) {
         EXPECT_TRUE(MediaDeliverFromChannel(mark, Probe, seen));
       }},
      {"MediaDeliverOr",
       [](const MediaDeliveryMark& mark, Seen* seen) {
         EXPECT_EQ(MediaDeliverOr(-1, mark, ProbeAndAnswer, seen), kAnswer);
       }},
      {"deliveries nested past the announced depth",
       [](const MediaDeliveryMark& mark, Seen* seen) {
         DeliverNested(mark, MediaDeliveryScope::kAnnouncedDepth + 1, [seen] { Probe(seen); });
       }},
      {"a plain mark inside the application's function",
       [](const MediaDeliveryMark& mark, Seen* seen) {
         MediaDeliver(mark, [seen] {
           { rtc_thread::CallOutMark layers; }
           Probe(seen);
         });
       }},
  };
  MediaDeliveryMark mark;
  for (const Form& form : kForms) {
    Seen seen;
    form.call(mark, &seen);
    EXPECT_TRUE(seen.callOut) << form.name << ": not a call out inside";
    EXPECT_TRUE(seen.application) << form.name << ": not the application's call inside";
    EXPECT_FALSE(rtc_thread::InsideCallOut()) << form.name << ": still a call out after";
    EXPECT_FALSE(MediaInsideApplicationCall()) << form.name << ": still the application's after";
  }
  {
    rtc_thread::CallOutMark layers;
    EXPECT_TRUE(rtc_thread::InsideCallOut());
    EXPECT_FALSE(MediaInsideApplicationCall())
        << "the layer's own call out taken for the application's";
  }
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
