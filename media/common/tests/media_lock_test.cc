/*
 * Checks the recursive mutex, the read-write lock and the reference count by running them under
 * real threads. The lock tests change plain integers inside the lock, so a lock that fails to
 * exclude tends to show up as a wrong total. The count test wraps the counter in a small object
 * that deletes itself, then lets several holders race to release it.
 */
#include "media/common/media_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "support/testing/alloc_counter.h"

namespace {

TEST(CRTCMutexTest, IsRecursiveAndExcludesOtherThreads) {
  CRTCMutex mutex;
  int64_t total = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        CRTCAutoLock outer(&mutex);
        CRTCAutoLock inner(&mutex);  // the same thread locks again
        // A plain read and write rather than an atomic, so only the mutex keeps the sum right: 4
        // threads times 2000 rounds gives 8000.
        total = total + 1;
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(total, 8000) << "increments under the mutex were lost";
}

// A mutex made while the heap refuses every allocation still excludes
// other threads: there is no lock that silently does nothing.
TEST(CRTCMutexTest, ExcludesEvenWhenMadeWithoutMemory) {
  std::unique_ptr<CRTCMutex> mutex;
  {
    rtc_testing::NothrowFailScope fail;
    mutex = std::make_unique<CRTCMutex>();
  }
  // The failing scope has ended by now, so only the construction ran without memory.
  mutex->Lock();
  mutex->Lock();  // recursive
  bool other_got_it = true;
  // The try must come from another thread: the mutex is recursive and would let this one in again.
  // Two locks are held here, so both Unlock calls below are needed before another thread can
  // enter.
  std::thread([&] { other_got_it = mutex->TryLock(); }).join();
  EXPECT_FALSE(other_got_it) << "another thread entered a held mutex";
  mutex->Unlock();
  mutex->Unlock();
  std::thread([&] {
    other_got_it = mutex->TryLock();
    if (other_got_it) mutex->Unlock();
  }).join();
  EXPECT_TRUE(other_got_it) << "a released mutex stayed held";
}

TEST(CRTCMutexTest, AutoLockOfNullDoesNothing) { CRTCAutoLock hold(nullptr); }

TEST(CRTCRWLockTest, ReadersShareWritersExclude) {
  CRTCRWLock lock;
  lock.ReadLock();
  // A second read lock while the first is held; if readers excluded each other, this would never
  // return.
  lock.ReadLock();
  lock.ReadUnlock();
  lock.ReadUnlock();
  int64_t value = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        lock.WriteLock();
        value = value + 1;
        lock.WriteUnlock();
        lock.ReadLock();
        // This thread has already added 1 itself, so any reader here sees at least 1, whatever the
        // others have done.
        EXPECT_GE(value, 1);
        lock.ReadUnlock();
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(value, 4000);
}

TEST(CRTCRefCountTest, StartsAtZeroAndAnswersEachNewCount) {
  CRTCRefCount count;
  EXPECT_EQ(count.Get(), 0);
  count.Set(1);
  EXPECT_EQ(count.IncRef(), 2);
  EXPECT_EQ(count.IncRef(), 3);
  EXPECT_EQ(count.DecRef(), 2);
  EXPECT_EQ(count.DecRef(), 1);
  EXPECT_EQ(count.DecRef(), 0);
}

// An object shaped like the session objects: created at 1, deleted by
// whoever takes the count to 0.
class CountedObject {
 public:
  explicit CountedObject(std::atomic<int>* deletions) : deletions_(deletions) { ref_.Set(1); }
  ~CountedObject() { deletions_->fetch_add(1); }
  void AddRef() { ref_.IncRef(); }
  // Returns true only to the caller that deleted the object. No member is touched after the
  // delete, and other callers must not use the object after their own release.
  bool Release() {
    if (ref_.DecRef() == 0) {
      delete this;
      return true;
    }
    return false;
  }

 private:
  CRTCRefCount ref_;
  std::atomic<int>* deletions_;
};

TEST(CRTCRefCountTest, ConcurrentHoldersDeleteExactlyOnce) {
  for (int round = 0; round < 20; ++round) {
    std::atomic<int> deletions{0};
    std::atomic<int> sawZero{0};
    auto* object = new CountedObject(&deletions);
    constexpr int kThreads = 8;
    for (int t = 0; t < kThreads; ++t) {
      // Taken on the creating thread, the count is 1 + 8 = 9 before any thread runs, so no early
      // release can reach 0 while a holder is still to come.
      object->AddRef();  // each holder's reference, taken before handing over
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        if (object->Release()) {
          sawZero.fetch_add(1);
        }
      });
    }
    if (object->Release()) {  // the creator's reference
      sawZero.fetch_add(1);
    }
    for (auto& thread : threads) {
      thread.join();
    }
    EXPECT_EQ(sawZero.load(), 1) << "exactly one holder must see the count reach 0";
    EXPECT_EQ(deletions.load(), 1);
  }
}

}  // namespace
