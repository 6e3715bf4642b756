// The exports' lock around a holder that waits for "MAIN" (parked): a
// thread inside one of the layer's calls out enters in its shadow at once,
// as "MAIN" does, since "MAIN" may be waiting for that call out; any other
// thread waits until the holder has left; and the holder goes on only once
// every entry in its shadow has left.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "dataconf/apiproxy/conf_export_lock.h"
#include "support/testing/wait_until.h"
#include "support/thread/callback_slot.h"

namespace conf_export_lock_test {

using rtc_testing::kPatienceMs;
using rtc_testing::Latch;
using rtc_testing::WaitUntil;

TEST(ConfExportLockTest, ACallOutEntersBesideAParkedHolderAndOthersWaitForIt) {
  CConfExportLock lock;
  Latch parked(1);
  Latch go_on(1);
  std::atomic<bool> holder_done{false};
  std::thread holder([&] {
    lock.lock();
    lock.Park();  // as around a wait for "MAIN"
    parked.CountDown();
    go_on.Wait(kPatienceMs);
    lock.Unpark();
    holder_done.store(true);
    lock.unlock();
  });
  ASSERT_TRUE(parked.Wait(kPatienceMs));

  // A plain thread waits for the holder; it is let in once the holder left.
  std::atomic<bool> plain_in{false};
  std::thread plain([&] {
    lock.lock();
    plain_in.store(true);
    EXPECT_TRUE(holder_done.load()) << "a plain thread entered beside the holder";
    lock.unlock();
  });

  // A thread inside a call out gets in while the holder stays parked, and
  // holds its entry recursively; the holder does not go on meanwhile.
  Latch in_shadow(1);
  Latch leave(1);
  std::thread call_out([&] {
    rtc_thread::CallOutMark inside;
    lock.lock();
    lock.lock();
    in_shadow.CountDown();
    leave.Wait(kPatienceMs);
    lock.unlock();
    lock.unlock();
  });
  ASSERT_TRUE(in_shadow.Wait(kPatienceMs)) << "the call out waited for the parked holder";
  EXPECT_FALSE(plain_in.load());
  go_on.CountDown();
  EXPECT_FALSE(holder_done.load()) << "the holder went on while a call out was in its shadow";
  leave.CountDown();
  call_out.join();
  EXPECT_TRUE(WaitUntil([&] { return holder_done.load(); })) << "the holder was not let go on";
  holder.join();
  plain.join();
  EXPECT_TRUE(plain_in.load());
}

}  // namespace conf_export_lock_test
