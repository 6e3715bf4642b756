/*
 * Checks how RtpBufferPool hands out, counts, grows and shrinks its packet wrappers, and which
 * allocator its blocks come from and go back to. A wrapper leaves AcquireBuffer with no reference;
 * a test either adds one and lets the last Release bring it back, or hands it straight to
 * ReleaseBuffer. The hook tests route blocks through CountingMalloc and CountingFree, which share
 * the global g_hooks, so its counters must be cleared before a scenario and the hooks removed
 * after it. Pools built under the hooks are declared after them, so they are destroyed while the
 * hooks still stand.
 */
#include "transport/trox/buffer_pool.h"

#include <atomic>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "transport/trox/tests/trox_log_capture.h"
#include "transport/trox/trox_ext_alloc.h"

namespace trox {
namespace {

using trox_test::ScopedLogCapture;

// Host allocation hooks that count and can refuse one kind of block.
struct HookState {
  std::atomic<int> mallocs{0};
  std::atomic<int> frees{0};
  // 0 refuses nothing. A test sets it to the size of the wrapper or of the packet to fail just
  // that half of a pair.
  std::atomic<size_t> failSize{0};  // blocks of this size are refused
};
HookState g_hooks;

void* CountingMalloc(size_t size) {
  if (g_hooks.failSize.load() != 0 && size == g_hooks.failSize.load()) {
    // A refused block leaves before the counter, so mallocs counts only requests passed on to
    // std::malloc.
    return nullptr;
  }
  ++g_hooks.mallocs;
  return std::malloc(size);
}

void CountingFree(void* ptr) {
  ++g_hooks.frees;
  std::free(ptr);
}

// Installs a pair of hooks for one scope. The constructor zeroes the counters and failSize before
// installing, so a test that wants refusals must set failSize after making this object. The
// destructor restores no earlier hooks: it sets both to null, and it leaves the two counters as
// they are.
class ScopedHooks {
 public:
  ScopedHooks(TroxMallocFunc m, TroxFreeFunc f) {
    g_hooks.mallocs = 0;
    g_hooks.frees = 0;
    g_hooks.failSize = 0;
    TroxSetExtAllocator(m, f);
  }
  ~ScopedHooks() {
    TroxSetExtAllocator(nullptr, nullptr);
    g_hooks.failSize = 0;
  }
};

class BufferPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A stream without a lock gets no wrappers, so both streams the tests use are prepared here.
    ASSERT_TRUE(pool_.CreateStreamLock(0));
    ASSERT_TRUE(pool_.CreateStreamLock(1));
  }

  // Takes n wrappers on stream 0, each with one reference.
  std::vector<RtpBufferWrapper*> TakeN(uint32_t n) {
    std::vector<RtpBufferWrapper*> out;
    for (uint32_t i = 0; i < n; ++i) {
      RtpBufferWrapper* w = pool_.AcquireBuffer(0);
      // Stops at the first refusal, so the result may be shorter than n: asking 600 of a pool
      // capped at 550 gives 550 and makes one refused call.
      if (w == nullptr) {
        break;
      }
      w->AddRef();
      out.push_back(w);
    }
    return out;
  }

  static void ReleaseAll(std::vector<RtpBufferWrapper*>& wrappers) {
    for (RtpBufferWrapper* w : wrappers) {
      w->Release();
    }
    wrappers.clear();
  }

  // Declared before pool_, so it is destroyed after it and still stands while the pool's
  // destructor runs.
  ScopedLogCapture log_{kLogDebug};
  RtpBufferPool pool_;
  std::vector<RtpBufferWrapper*> held_;
};

TEST_F(BufferPoolTest, NewPoolHolds500IdleWrappersAndCeiling5000) {
  EXPECT_EQ(pool_.GetBufferNum(), 500u);
  EXPECT_EQ(pool_.GetFreeCount(), 500u);
  EXPECT_EQ(pool_.GetMaxCount(), 5000u);
}

TEST_F(BufferPoolTest, WrapperComesClearedWithRefCountZeroAndStreamLock) {
  RtpBufferWrapper* w = pool_.AcquireBuffer(1);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->refCount, 0);
  EXPECT_EQ(w->pool, &pool_);
  EXPECT_EQ(w->lock, pool_.GetStreamLock(1));
  ASSERT_NE(w->buffer, nullptr);
  // Holds because the wire bytes sit at offset 0 of RtpPacket, which a static_assert beside that
  // struct enforces.
  EXPECT_EQ(static_cast<void*>(w->buffer), static_cast<void*>(w->buffer->buffer));
  EXPECT_EQ(w->buffer->streamIndex, 0xFFFFFFFFu);
  EXPECT_EQ(w->buffer->payloadType, 255);
  EXPECT_EQ(w->buffer->isMain, 1);
  // The count goes from 0 to 1 and back to 0, and reaching 0 through Release is what returns the
  // wrapper.
  w->AddRef();
  w->Release();
  EXPECT_EQ(pool_.GetFreeCount(), 500u);
}

TEST_F(BufferPoolTest, AcquireWithoutStreamLockFails) {
  EXPECT_FALSE(pool_.HasStreamLock(5));
  EXPECT_EQ(pool_.AcquireBuffer(5), nullptr);
  // Index 64 lies past the last slot, so neither a lock nor a wrapper can be had for it, whereas
  // index 5 merely has no lock yet.
  EXPECT_EQ(pool_.AcquireBuffer(64), nullptr);
  EXPECT_FALSE(pool_.CreateStreamLock(64));
  EXPECT_TRUE(pool_.CreateStreamLock(kMultiStreamRtcpIndex));
  RtpBufferWrapper* w = pool_.AcquireBuffer(kMultiStreamRtcpIndex);
  ASSERT_NE(w, nullptr);
  // ReleaseBuffer takes back a wrapper that was never given a reference.
  pool_.ReleaseBuffer(w);
  EXPECT_EQ(pool_.GetFreeCount(), 500u);
}

TEST_F(BufferPoolTest, The501stAcquisitionGrowsByOneStepOf100) {
  std::vector<RtpBufferWrapper*> held = TakeN(500);
  EXPECT_EQ(pool_.GetBufferNum(), 500u);
  EXPECT_EQ(pool_.GetFreeCount(), 0u);
  std::vector<RtpBufferWrapper*> more = TakeN(1);
  ASSERT_EQ(more.size(), 1u);
  EXPECT_EQ(pool_.GetBufferNum(), 600u);
  // Growth added 100 wrappers and the acquisition took one of them: 600 - 501 = 99.
  EXPECT_EQ(pool_.GetFreeCount(), 99u);
  ReleaseAll(held);
  ReleaseAll(more);
}

TEST_F(BufferPoolTest, GrowthStopsAtTheCeiling) {
  // A full step would reach 600, so the step is cut to the 50 that still fit. The 551st
  // acquisition is refused and TakeN stops there, hence a single log line.
  pool_.SetMaxCount(550);
  std::vector<RtpBufferWrapper*> held = TakeN(600);
  EXPECT_EQ(held.size(), 550u) << "growth must not pass maxCount";
  EXPECT_EQ(pool_.GetBufferNum(), 550u);
  EXPECT_EQ(ScopedLogCapture::Count("]No enough buffer, m_bufferNum:550"), 1u);
  ReleaseAll(held);
}

TEST_F(BufferPoolTest, FullPoolAt5000RefusesAndLogs) {
  std::vector<RtpBufferWrapper*> held = TakeN(5000);
  ASSERT_EQ(held.size(), 5000u);
  EXPECT_EQ(pool_.GetBufferNum(), 5000u);
  // Drops what was logged while the pool filled up, so the one line counted below must come from
  // the refused call.
  ScopedLogCapture::Reset();
  EXPECT_EQ(pool_.AcquireBuffer(0), nullptr);
  std::vector<trox_test::CapturedLine> lines = ScopedLogCapture::Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, static_cast<uint32_t>(kLogError));
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(lines[0].text.rfind("Error ", 0), 0u) << lines[0].text;
  EXPECT_NE(lines[0].text.find("::AcquireBuffer "), std::string::npos) << lines[0].text;
  EXPECT_NE(lines[0].text.find("]No enough buffer, m_bufferNum:5000"),
            std::string::npos)
      << lines[0].text;
  ReleaseAll(held);
}

TEST_F(BufferPoolTest, ReleasedWrapperIsNextOutWithTheNewStreamsLock) {
  RtpBufferWrapper* first = pool_.AcquireBuffer(0);
  RtpBufferWrapper* second = pool_.AcquireBuffer(0);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  first->AddRef();
  second->AddRef();
  second->Release();
  first->Release();  // most recent: handed out next
  // The free list works as a stack. This wrapper last served stream 0, so its lock has to be set
  // again at acquisition; one kept from the earlier use would belong to the wrong stream.
  RtpBufferWrapper* again = pool_.AcquireBuffer(1);
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->lock, pool_.GetStreamLock(1));
  RtpBufferWrapper* then = pool_.AcquireBuffer(0);
  EXPECT_EQ(then, second);
  pool_.ReleaseBuffer(again);
  pool_.ReleaseBuffer(then);
}

TEST_F(BufferPoolTest, LastReferenceReturnsTheWrapper) {
  RtpBufferWrapper* w = pool_.AcquireBuffer(0);
  ASSERT_NE(w, nullptr);
  w->AddRef();
  w->AddRef();
  w->AddRef();
  EXPECT_EQ(w->refCount, 3);
  w->Release();
  w->Release();
  // Two of the three references are gone. Returning the wrapper now would let another stream fill
  // a packet that a holder still reads.
  EXPECT_EQ(pool_.GetFreeCount(), 499u) << "still held once";
  w->Release();
  EXPECT_EQ(w->refCount, 0);
  EXPECT_EQ(pool_.GetFreeCount(), 500u);
}

TEST_F(BufferPoolTest, SecondReturnOfTheSameWrapperIsIgnored) {
  RtpBufferWrapper* w = pool_.AcquireBuffer(0);
  ASSERT_NE(w, nullptr);
  pool_.ReleaseBuffer(w);
  pool_.ReleaseBuffer(w);
  pool_.ReleaseBuffer(nullptr);
  EXPECT_EQ(pool_.GetFreeCount(), 500u);
  RtpBufferWrapper* first = pool_.AcquireBuffer(0);
  // Had the repeated return listed the wrapper twice, this call would yield the same packet as the
  // one before.
  RtpBufferWrapper* second = pool_.AcquireBuffer(0);
  EXPECT_EQ(first, w);
  EXPECT_NE(second, w) << "the wrapper must be listed once";
  pool_.ReleaseBuffer(first);
  pool_.ReleaseBuffer(second);
  EXPECT_EQ(pool_.GetFreeCount(), 500u);
}

TEST_F(BufferPoolTest, MoreThan1000IdleGiveBack100FromTheBack) {
  // Installed before the local pool is built, so that pool's blocks pass through the hooks. The
  // fixture's pool_ was built earlier with the ordinary allocator and does not disturb the counts.
  ScopedHooks hooks(&CountingMalloc, &CountingFree);
  RtpBufferPool pool;
  ASSERT_TRUE(pool.CreateStreamLock(0));
  std::vector<RtpBufferWrapper*> held;
  for (int i = 0; i < 1001; ++i) {
    RtpBufferWrapper* w = pool.AcquireBuffer(0);
    ASSERT_NE(w, nullptr);
    w->AddRef();
    held.push_back(w);
  }
  // 500 + 6 steps of 100.
  EXPECT_EQ(pool.GetBufferNum(), 1100u);
  EXPECT_EQ(pool.GetFreeCount(), 99u);
  // 901 releases bring the idle count to 1000: nothing is freed yet.
  for (int i = 0; i < 901; ++i) {
    held[i]->Release();
  }
  EXPECT_EQ(pool.GetFreeCount(), 1000u);
  EXPECT_EQ(g_hooks.frees.load(), 0);
  // The 1001st idle wrapper frees 100 wrapper-and-packet pairs.
  RtpBufferWrapper* last = held[901];
  // Idle goes 1000 + 1 - 100 = 901 and the total 1100 - 100 = 1000. A pair is two blocks, hence
  // 200 frees.
  last->Release();
  EXPECT_EQ(pool.GetFreeCount(), 901u);
  EXPECT_EQ(pool.GetBufferNum(), 1000u);
  EXPECT_EQ(g_hooks.frees.load(), 200);
  // The freed ones came from the back: the newest idle wrappers survive.
  EXPECT_EQ(pool.AcquireBuffer(0), last);
  EXPECT_EQ(pool.AcquireBuffer(0), held[900]);
  pool.ReleaseBuffer(held[900]);
  pool.ReleaseBuffer(last);
  // These 99 returns bring idle from 901 to exactly 1000, which is not above the limit, so no
  // second shrink follows.
  for (size_t i = 902; i < held.size(); ++i) {
    held[i]->Release();
  }
  EXPECT_EQ(pool.GetFreeCount(), 1000u);
  EXPECT_EQ(pool.GetBufferNum(), 1000u);
}

TEST_F(BufferPoolTest, NoHeapAllocationPerPacketAfterWarmUp) {
  // Warm-up: one burst grows the pool past its initial size.
  std::vector<RtpBufferWrapper*> held = TakeN(700);
  ReleaseAll(held);
  // Room for a whole round, so the test's own list does not allocate inside the measured scope.
  held.reserve(700);
  // The pool now has 700 wrappers, the first 500 and two steps. The rounds hold no more than that,
  // and 700 idle is below the shrink limit, so it neither grows nor shrinks.
  rtc_testing::AllocScope scope;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 700; ++i) {
      RtpBufferWrapper* w = pool_.AcquireBuffer(i % 2);
      ASSERT_NE(w, nullptr);
      w->AddRef();
      w->AddRef();  // a second holder, as the pacer takes one
      w->Release();
      held.push_back(w);
    }
    for (RtpBufferWrapper* w : held) {
      w->Release();
    }
    held.clear();
  }
  EXPECT_EQ(scope.Count(), 0u);
  EXPECT_EQ(pool_.GetBufferNum(), 700u);
}

TEST_F(BufferPoolTest, DestroyingWithPacketsOutReportsThem) {
  {
    RtpBufferPool pool;
    ASSERT_TRUE(pool.CreateStreamLock(0));
    RtpBufferWrapper* a = pool.AcquireBuffer(0);
    RtpBufferWrapper* b = pool.AcquireBuffer(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ScopedLogCapture::Reset();
    // Their owners would release them; the test frees them by hand after
    // the pool is gone to keep the sanitizer quiet.
    held_.push_back(a);
    held_.push_back(b);
  }
  EXPECT_EQ(ScopedLogCapture::Count("]lost 2 packets!!!"), 1u);
  // The pool's destructor counted these two but did not free them, so the pointers kept in the
  // fixture's held_ are still valid here.
  for (RtpBufferWrapper* w : held_) {
    delete w->buffer;
    delete w;
  }
}

TEST(BufferPoolHooksTest, BothHooksServeEveryBlock) {
  ScopedLogCapture log(kLogDebug);
  ScopedHooks hooks(&CountingMalloc, &CountingFree);
  {
    RtpBufferPool pool;
    EXPECT_EQ(g_hooks.mallocs.load(), 1000) << "500 wrappers and 500 packets";
  }
  // Read after the pool is gone: its destructor gave back the same 500 pairs.
  EXPECT_EQ(g_hooks.frees.load(), 1000);
}

// Blocks must be freed by the allocator that made them, so a lone hook is not used at all: neither
// a malloc hook without its partner nor a free hook without its partner is called.
TEST(BufferPoolHooksTest, OneHookAloneLeavesTheOrdinaryAllocator) {
  ScopedLogCapture log(kLogDebug);
  {
    ScopedHooks hooks(&CountingMalloc, nullptr);
    RtpBufferPool pool;
    EXPECT_EQ(g_hooks.mallocs.load(), 0);
  }
  {
    ScopedHooks hooks(nullptr, &CountingFree);
    { RtpBufferPool pool; }
    EXPECT_EQ(g_hooks.frees.load(), 0);
  }
}

TEST(BufferPoolHooksTest, BlocksGoBackToTheAllocatorThatMadeThem) {
  ScopedLogCapture log(kLogDebug);
  // Cleared by hand, since ScopedHooks would install the hooks at once and this test needs the
  // pool's first blocks made without them.
  g_hooks.mallocs = 0;
  g_hooks.frees = 0;
  g_hooks.failSize = 0;
  {
    RtpBufferPool pool;  // its first 500 come from the ordinary allocator
    TroxSetExtAllocator(&CountingMalloc, &CountingFree);
    ASSERT_TRUE(pool.CreateStreamLock(0));
    std::vector<RtpBufferWrapper*> held;
    for (int i = 0; i < 1001; ++i) {
      held.push_back(pool.AcquireBuffer(0));
    }
    // 501 wrappers beyond the first 500 take 6 steps, and 6 x 100 pairs x 2 blocks = 1200.
    EXPECT_EQ(g_hooks.mallocs.load(), 1200) << "6 growth steps through the hooks";
    for (RtpBufferWrapper* w : held) {
      pool.ReleaseBuffer(w);
    }
    // The shrink took the 99 hook-made leftovers of the last growth step and
    // the first, ordinarily made wrapper from the back of the free list.
    EXPECT_EQ(g_hooks.frees.load(), 198);
  }
  TroxSetExtAllocator(nullptr, nullptr);
  // The pool's destructor has freed the other 1200 - 198 = 1002 hook-made blocks, so both counters
  // stand at 1200.
  EXPECT_EQ(g_hooks.frees.load(), g_hooks.mallocs.load());
}

TEST(BufferPoolHooksTest, WrapperAllocationFailureLogsAndYieldsNone) {
  ScopedLogCapture log(kLogDebug);
  ScopedHooks hooks(&CountingMalloc, &CountingFree);
  // Must follow the ScopedHooks constructor, which resets it, and precede the pool, whose
  // constructor makes the first allocations.
  g_hooks.failSize = sizeof(RtpBufferWrapper);
  RtpBufferPool pool;
  EXPECT_EQ(pool.GetBufferNum(), 0u);
  EXPECT_EQ(ScopedLogCapture::Count("]ExtMalloc failed"), 1u)
      << "the constructor stops at the first failure";
  ASSERT_TRUE(pool.CreateStreamLock(0));
  ScopedLogCapture::Reset();
  // With nothing idle the acquisition has to grow the pool, the allocation is refused again, and
  // the caller gets null.
  EXPECT_EQ(pool.AcquireBuffer(0), nullptr);
  EXPECT_EQ(ScopedLogCapture::Count("]bufWrapper is nullptr"), 1u);
}

TEST(BufferPoolHooksTest, PacketAllocationFailureGivesAnEmptyWrapper) {
  ScopedLogCapture log(kLogDebug);
  ScopedHooks hooks(&CountingMalloc, &CountingFree);
  g_hooks.failSize = sizeof(RtpPacket);
  RtpBufferPool pool;
  EXPECT_EQ(pool.GetBufferNum(), 500u);
  // Unlike a refused wrapper, a refused packet does not stop the constructor, so the line appears
  // once for each of the 500.
  EXPECT_EQ(ScopedLogCapture::Count("]m_buffer is NULL"), 500u);
  ASSERT_TRUE(pool.CreateStreamLock(0));
  RtpBufferWrapper* w = pool.AcquireBuffer(0);
  ASSERT_NE(w, nullptr);
  // The wrapper is real but carries no packet, so a caller has to check w->buffer as well as w
  // before writing.
  EXPECT_EQ(w->buffer, nullptr);
  pool.ReleaseBuffer(w);
}

TEST(BufferPoolConcurrencyTest, StreamsShareThePoolFromSeveralThreads) {
  ScopedLogCapture log(kLogError);
  RtpBufferPool pool;
  constexpr int kThreads = 4;
  for (int i = 0; i < kThreads; ++i) {
    ASSERT_TRUE(pool.CreateStreamLock(i));
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop variable moves on while the thread runs. It gives
    // each thread a stream of its own, so what they contend for is the pool they share.
    threads.emplace_back([&pool, t] {
      std::vector<RtpBufferWrapper*> mine;
      for (int i = 0; i < 2000; ++i) {
        RtpBufferWrapper* w = pool.AcquireBuffer(t);
        if (w != nullptr) {
          w->AddRef();
          mine.push_back(w);
        }
        // Wrappers go back in batches: at i = 0 the one just taken, at i = 7 the seven taken
        // since.
        if (mine.size() > 300 || (i % 7 == 0 && !mine.empty())) {
          for (RtpBufferWrapper* held : mine) {
            held->Release();
          }
          mine.clear();
        }
      }
      for (RtpBufferWrapper* held : mine) {
        held->Release();
      }
    });
  }
  for (std::thread& th : threads) {
    th.join();
  }
  // Compared with the total instead of 500, so the check holds however far the pool grew.
  EXPECT_EQ(pool.GetFreeCount(), pool.GetBufferNum());
  EXPECT_EQ(ScopedLogCapture::Count("lost"), 0u);
}

}  // namespace
}  // namespace trox
