// The call gate: calls begun under the gate's lock or under their owner's
// are waited for alike. Its deferred waits: a setter reached inside a
// DeferredGateWaits scope stores and returns at once, the scope waits for
// the call in flight once its opener released the lock that call takes,
// releases run after that wait, the caller's own call is never waited for,
// and a gate whose owner goes while a scope still keeps it waits for that
// scope (or, on the scope's own thread, makes the wait at once). A scope
// that ends inside a call out waits for nothing: the completion thread
// makes its waits and then its releases.
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "support/testing/wait_until.h"
#include "support/thread/callback_slot.h"
#include "video_engine/system/call_gate.h"

namespace call_gate_test {
namespace {

using oxe_engine::CallGate;
using oxe_engine::CallOutCompletions;
using oxe_engine::DeferredGateWaits;
using rtc_testing::kPatienceMs;
using rtc_testing::Latch;
using rtc_testing::WaitUntil;

// A call in flight on a thread of its own: it enters, waits for `release`,
// then takes `lock` (as a receiver calling back into its family would) and
// ends.
struct CallInFlight {
  explicit CallInFlight(CallGate& gate, std::mutex* lock = nullptr) {
    thread = std::thread([this, &gate, lock] {
      CallGate::Call call(gate);
      entered.CountDown();
      release.Wait(kPatienceMs);
      if (lock != nullptr) std::lock_guard<std::mutex> take(*lock);
      ended.store(true);
    });
    EXPECT_TRUE(entered.Wait(kPatienceMs));
  }
  ~CallInFlight() { thread.join(); }
  Latch entered{1};
  Latch release{1};
  std::atomic<bool> ended{false};
  std::thread thread;
};

// Under a lock the call in flight takes, a setter inside a scope returns at
// once (also inside a scope opened under the lock, which joins the outer
// one); the scope's wait, made after the lock is released, returns once
// the call ended, and a release left to the scope runs after that.
TEST(DeferredGateWaits, TheWaitIsMadeOnceTheLockIsReleased) {
  CallGate gate;
  std::mutex family;
  CallInFlight call(gate, &family);
  std::atomic<bool> released_after_call{false};
  std::atomic<bool> released{false};
  std::atomic<bool> done{false};
  std::thread registrant([&] {
    DeferredGateWaits waits;
    {
      std::lock_guard<std::mutex> hold(family);
      DeferredGateWaits inner;
      gate.WaitForCallsElsewhereOrDefer();  // returns at once: the scope waits
      DeferredGateWaits::ReleaseAfterWaits(
          [](void* p) { static_cast<std::atomic<bool>*>(p)->store(true); }, &released);
      inner.Wait();  // joined: the outer scope waits
      EXPECT_FALSE(released.load()) << "released before the wait";
    }
    waits.Wait();
    released_after_call.store(call.ended.load() && released.load());
    done.store(true);
  });
  const bool waiting = WaitUntil([&] { return gate.WaitingForTesting() == 1; });
  EXPECT_FALSE(done.load()) << "the scope did not wait for the call in flight";
  call.release.CountDown();
  if (!WaitUntil([&] { return done.load(); })) {
    registrant.detach();
    FAIL() << "deadlock: the scope waited with the lock held";
  }
  registrant.join();
  EXPECT_TRUE(waiting);
  EXPECT_TRUE(released_after_call.load()) << "the release ran before the call ended";
}

// A scope that ends on a thread inside a call out (a delivery whose
// receiver called back) returns at once, whatever is in flight elsewhere;
// the completion thread waits for that call, then runs the releases, in
// the order they were left, and Finish returns once they ran.
TEST(DeferredGateWaits, InsideACallOutTheWaitsAndReleasesAreLeftToTheCompletionThread) {
  CallGate gate;
  CallInFlight call(gate);
  // 1 once the release ran, 2 once the work left after it ran after it.
  std::atomic<int> steps{0};
  {
    rtc_thread::CallOutMark delivery;
    DeferredGateWaits waits;
    gate.WaitForCallsElsewhereOrDefer();
    DeferredGateWaits::ReleaseAfterWaits(
        [](void* p) {
          auto* s = static_cast<std::atomic<int>*>(p);
          s->store(s->load() == 0 ? 1 : -1);
        },
        &steps);
    waits.Wait();
    EXPECT_EQ(steps.load(), 0) << "released before the call in flight ended";
    CallOutCompletions::Leave(
        [](void* p) {
          auto* s = static_cast<std::atomic<int>*>(p);
          s->store(s->load() == 1 ? 2 : -2);
        },
        &steps);
  }
  EXPECT_EQ(CallOutCompletions::PendingForTesting(), 2);
  EXPECT_TRUE(WaitUntil([&] { return gate.WaitingForTesting() == 1; }))
      << "the completion thread never waited for the call in flight";
  EXPECT_EQ(steps.load(), 0);
  call.release.CountDown();
  CallOutCompletions::Finish();
  EXPECT_EQ(steps.load(), 2) << "the release and the later work ran out of order, or not";
  EXPECT_EQ(CallOutCompletions::PendingForTesting(), 0);
}

// Outside a scope the setter waits at once and a release runs at once; a
// call of the waiting thread itself is never waited for.
TEST(DeferredGateWaits, WithoutAScopeAndOnTheCallsOwnThreadNothingChanges) {
  CallGate gate;
  bool released = false;
  DeferredGateWaits::ReleaseAfterWaits([](void* p) { *static_cast<bool*>(p) = true; }, &released);
  EXPECT_TRUE(released);
  EXPECT_FALSE(DeferredGateWaits::Deferring());
  {
    CallGate::Call own(gate);
    gate.WaitForCallsElsewhereOrDefer();
    DeferredGateWaits waits;
    EXPECT_TRUE(DeferredGateWaits::Deferring());
    gate.WaitForCallsElsewhereOrDefer();
    waits.Wait();  // the thread's own call: returns
  }
  EXPECT_FALSE(DeferredGateWaits::Deferring());
}

// A gate whose owner goes while another thread's scope keeps it (the scope
// stored under a lock, then the owner was deleted) stays until that scope
// waited (the scope's wait uses the gate: AddressSanitizer reports a gate
// freed before it); a scope that keeps an owner by its shared reference
// keeps the owner instead.
TEST(DeferredGateWaits, AGateKeptByAScopeStaysUntilTheScopeWaited) {
  struct Owner {
    CallGate gate;
  };
  auto* pinned = new Owner();
  auto shared = std::make_shared<Owner>();
  std::weak_ptr<Owner> weak = shared;
  Latch stored{1};
  Latch go_on{1};
  std::thread registrant([&] {
    DeferredGateWaits waits;
    pinned->gate.WaitForCallsElsewhereOrDefer();
    shared->gate.WaitForCallsElsewhereOrDefer(shared);
    stored.CountDown();
    go_on.Wait(kPatienceMs);
  });
  ASSERT_TRUE(stored.Wait(kPatienceMs));
  shared.reset();
  EXPECT_FALSE(weak.expired()) << "the scope let the shared owner go";
  Latch deleting{1};
  std::atomic<bool> deleted{false};
  std::thread deleter([&] {
    deleting.CountDown();
    delete pinned;
    deleted.store(true);
  });
  ASSERT_TRUE(deleting.Wait(kPatienceMs));
  go_on.CountDown();
  registrant.join();
  deleter.join();
  EXPECT_TRUE(deleted.load());
  EXPECT_TRUE(weak.expired());
}

// A gate destroyed on the thread whose scope keeps it makes the wait at
// once instead of waiting for itself.
TEST(DeferredGateWaits, AGateGoingOnItsScopesThreadDoesNotWaitForItself) {
  DeferredGateWaits waits;
  auto* gate = new CallGate();
  gate->WaitForCallsElsewhereOrDefer();
  delete gate;
  waits.Wait();
}

// A call begun under its owner's lock (no lock of the gate taken: the
// frame fan-out's mark) is waited for like one begun under the gate's lock,
// also with both kinds in flight at once: the waiter returns only once the
// last of them ended, which then ends with a waiter marked on the gate (the
// end counted under the gate's lock). The waiter frees the gate as soon as
// its wait returned; AddressSanitizer reports an end that still touched it.
// A call of the waiting thread itself is never waited for, and marks the
// thread as inside a call out.
TEST(CallGate, ACallBegunUnderItsOwnersLockIsWaitedForLikeAnyOther) {
  auto* gate = new CallGate();
  std::mutex owner;  // the lock under which the owner reads its receivers
  {
    std::lock_guard<std::mutex> hold(owner);
    CallGate::Call own(*gate, CallGate::kUnderOwnerLock);
    EXPECT_TRUE(rtc_thread::InsideCallOut());
    EXPECT_FALSE(gate->BusyElsewhere()) << "the thread's own call counted as another's";
    gate->WaitForCallsElsewhere();  // its own call: returns
  }
  EXPECT_FALSE(rtc_thread::InsideCallOut());

  Latch owner_entered{1};
  Latch owner_release{1};
  std::thread owner_locked([&] {
    std::unique_lock<std::mutex> hold(owner);
    CallGate::Call call(*gate, CallGate::kUnderOwnerLock);
    hold.unlock();
    owner_entered.CountDown();
    owner_release.Wait(kPatienceMs);
  });
  CallInFlight gate_locked(*gate);
  ASSERT_TRUE(owner_entered.Wait(kPatienceMs));
  {
    // What a waiter does first: store under the owner's lock.
    std::lock_guard<std::mutex> hold(owner);
  }
  EXPECT_TRUE(gate->BusyElsewhere());
  std::atomic<bool> returned{false};
  std::thread waiter([&] {
    gate->WaitForCallsElsewhere();
    returned.store(true);
    delete gate;
  });
  EXPECT_TRUE(WaitUntil([&] { return gate->WaitingForTesting() == 1; }))
      << "the waiter did not wait for the calls in flight";
  owner_release.CountDown();
  owner_locked.join();
  EXPECT_FALSE(returned.load()) << "the wait ended while a call begun under the gate's lock ran";
  gate_locked.release.CountDown();
  waiter.join();
  EXPECT_TRUE(returned.load());
}

}  // namespace
}  // namespace call_gate_test
