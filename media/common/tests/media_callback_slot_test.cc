// The callback slot: replacing the target waits for a call in progress on
// another thread (so the old target may be deleted at once), never for the
// replacing thread's own call, and no call reaches a replaced target.
#include "media/common/media_callback_slot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace media_callback_slot_test {
namespace {

constexpr std::chrono::seconds kBound{10};

struct Target {
  std::atomic<int> calls{0};
};

TEST(MediaCallbackSlotTest, ReplacingWaitsForACallInProgressOnAnotherThread) {
  Target first;
  Target second;
  MediaCallbackSlot<Target> slot(&first);
  std::promise<void> inside;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::thread caller([&] {
    MediaCallbackSlot<Target>::Use use = slot.Acquire();
    ASSERT_TRUE(use);
    inside.set_value();
    released.wait();
    use->calls++;  // still the old target, which must still be alive
  });
  ASSERT_EQ(inside.get_future().wait_for(kBound), std::future_status::ready);
  std::future<void> replaced = std::async(std::launch::async, [&] { slot.Set(&second); });
  EXPECT_EQ(replaced.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout)
      << "Set returned while a call still held the old target";
  release.set_value();
  ASSERT_EQ(replaced.wait_for(kBound), std::future_status::ready);
  caller.join();
  EXPECT_EQ(first.calls, 1);

  MediaCallbackSlot<Target>::Use after = slot.Acquire();
  ASSERT_TRUE(after);
  EXPECT_EQ(after.get(), &second) << "calls after Set reach the new target";
}

TEST(MediaCallbackSlotTest, ATargetMayDetachItselfFromInsideItsCall) {
  Target target;
  MediaCallbackSlot<Target> slot(&target);
  MediaCallbackSlot<Target> other(&target);
  // On its own thread, so that a wait for itself fails the test instead of
  // hanging it (the thread is then left behind).
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> call = done->get_future();
  std::thread([&slot, &other, done] {
    {
      MediaCallbackSlot<Target>::Use outer = slot.Acquire();
      MediaCallbackSlot<Target>::Use nested = other.Acquire();  // a use of another slot
      MediaCallbackSlot<Target>::Use inner = slot.Acquire();    // a nested use of this one
      slot.Set(nullptr);
    }
    done->set_value();
  }).detach();
  ASSERT_EQ(call.wait_for(kBound), std::future_status::ready)
      << "detaching from inside the call waited for that call";
  EXPECT_FALSE(slot.Acquire()) << "the slot is empty once the call detached it";
  EXPECT_TRUE(other.Acquire()) << "the other slot keeps its target";
}

}  // namespace
}  // namespace media_callback_slot_test
