// NackResponse on virtual time: how long packets stay available, which
// requests are answered, refused or skipped, and that answering allocates
// nothing once warm.
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "transport/trox/buffer_pool.h"
#include "transport/trox/nack_response.h"
#include "transport/trox/tests/trox_log_capture.h"
#include "platform/os/step_clock.h"
#include "transport/trox/trox_stream.h"

namespace trox {
namespace nack_response_test {
namespace {

// In milliseconds. The clock's constructor takes microseconds, hence the factor 1000 where this is
// passed to it.
constexpr uint64_t kStartMs = 1000000;

// Takes the place of the stream: it notes the number of each resent packet in delivery order and
// keeps no reference to the wrapper.
class RecordingDeliver : public PacketDeliverCallback {
 public:
  int32_t DeliverRawPacket(VideoRawPacket&) override { return 0; }
  int32_t DeliverFecPacket(RtpBufferWrapper*) override { return 0; }
  int32_t DeliverArqPacket(RtpBufferWrapper* wrapper) override {
    resent.push_back(wrapper->buffer->sequenceNumber);
    return 0;
  }
  std::vector<uint16_t> resent;
};

// Member order matters here: cache_ is declared after the clock, pool and callback it works with,
// so it is destroyed before them, while the pool can still take back wrappers.
class NackResponseTest : public ::testing::Test {
 protected:
  NackResponseTest() : clock_(kStartMs * 1000), cache_(TroxPacketId{1, 2, false}, &clock_, &Draw) {
    pool_.CreateStreamLock(0);
    cache_.SetPacketDeliverCallback(&deliver_);
    // draws_ is static because the cache is given Draw as a plain function, so values left by an
    // earlier test have to be cleared.
    draws_.clear();
  }
  ~NackResponseTest() override {
    for (RtpBufferWrapper* w : held_) w->Release();
  }

  // "Sends" one packet: the cache gets it as the pacer would hand it over.
  RtpBufferWrapper* Send(uint16_t sn, uint32_t length = 1000, bool keyFirst = false) {
    RtpBufferWrapper* w = pool_.AcquireBuffer(0);
    w->AddRef();  // the packetiser's reference, dropped at once like the pacer's
    w->buffer->Reset();
    w->buffer->sequenceNumber = sn;
    w->buffer->length = length;
    if (keyFirst) {
      // Marks the first packet of a key frame: firstPkt set, and a frame mark from the key-frame
      // classes 2 and 3.
      w->buffer->firstPkt = 1;
      w->buffer->frameMark = 3;
    }
    cache_.InputPacket(w);
    w->Release();
    // The pointer carries no reference. It is usable only while the cache holds the packet, which
    // is enough for tests that set flags on it right away.
    return w;
  }

  int32_t Nack(std::vector<uint16_t> sns, float loss = 0.0f, bool useLtrf = false,
               uint32_t ltrfStartMs = 0) {
    // Cleared first, so afterwards the list holds just what this one request brought out.
    deliver_.resent.clear();
    return cache_.ResendArqPacket(sns.data(), uint32_t(sns.size()), loss, useLtrf, ltrfStartMs);
  }

  NackResponseStatistics Stats() {
    NackResponseStatistics s;
    cache_.GetStatistics(&s);
    return s;
  }

  static uint64_t Draw() {
    // With no scripted draw the answer is 99, which is not below a drop ratio such as 60 and so
    // keeps the packet.
    if (draws_.empty()) return 99;
    const uint64_t d = draws_.front();
    draws_.erase(draws_.begin());
    return d;
  }

  static std::vector<uint64_t> draws_;
  platform::os::ManualClock clock_;
  RtpBufferPool pool_;
  RecordingDeliver deliver_;
  NackResponse cache_;
  std::vector<RtpBufferWrapper*> held_;
};

std::vector<uint64_t> NackResponseTest::draws_;

TEST_F(NackResponseTest, TimeoutFollowsRttAndStreamType) {
  struct Case {
    const char* name;
    bool mainStream;
    uint32_t rtt;
    uint32_t timeout;
  };
  const Case cases[] = {
      {"main, rtt 200", true, 200, 1000},
      {"main, rtt 750 (4 x rtt = 3000 is not above)", true, 750, 1000},
      {"main, rtt 751", true, 751, 3000},
      {"sub-stream, rtt 900", false, 900, 2000},
      {"sub-stream, rtt 1501", false, 1501, 6000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A value of 1000 leaves the timeout alone, so UpdateRtt decides it. On the main stream 4 x
    // 751 = 3004 passes 3000 and gives 3000, while 4 x 750 does not pass it and gives 1000. On a
    // sub-stream an rtt of 1501 gives 6000 and 900 gives 2000.
    cache_.SetParams(1000, c.mainStream);
    cache_.UpdateRtt(c.rtt, 1000);
    EXPECT_EQ(cache_.GetTimeoutMs(), c.timeout);
  }
  // The 6000 expected next is what the last row of the table left behind.
  cache_.SetParams(800, true);
  EXPECT_EQ(cache_.GetTimeoutMs(), 6000u) << "1000 or less keeps the timeout";
  cache_.SetParams(5000, true);
  EXPECT_EQ(cache_.GetTimeoutMs(), 5000u);
}

TEST_F(NackResponseTest, ExpiredPacketIsNotFoundUnlessTimeoutRaised) {
  cache_.SetParams(1000, true);
  cache_.UpdateRtt(200, 10000);
  Send(10);
  // An age of 1200 passes the 1000 ms timeout, so the packet has left the cache by the time of the
  // lookup and counts as notFound, not as timeout.
  clock_.AdvanceMs(1200);
  EXPECT_EQ(Nack({10}), -1);
  EXPECT_EQ(Stats().notFound, 1u);

  // The same again with a 5000 ms timeout: cached, but too old to help.
  Send(20);
  clock_.AdvanceMs(1);
  EXPECT_EQ(Nack({}), 0);  // moves 20 into the history
  // Raised before the packet ages, or the next request would expire it like number 10. The lookup
  // then succeeds, but a separate age limit, 1000 ms here, refuses the resend at age 1 + 1199 =
  // 1200.
  cache_.SetParams(5000, true);
  clock_.AdvanceMs(1199);
  EXPECT_EQ(Nack({20}), -1);
  EXPECT_EQ(Stats().timeout, 1u) << "difTime 1200 > delayTime 1000";
  EXPECT_TRUE(deliver_.resent.empty());
}

TEST_F(NackResponseTest, ResendsInOrderAndStopsAtTheFirstMissingNumber) {
  cache_.UpdateRtt(100, 10000);
  Send(1);
  Send(2);
  Send(4);
  clock_.AdvanceMs(50);
  // A result of -1 does not mean that nothing went out: 1 was resent before the missing 3 ended
  // the request.
  EXPECT_EQ(Nack({1, 3, 4}), -1);
  EXPECT_EQ(deliver_.resent, (std::vector<uint16_t>{1})) << "4 was never looked at";
  NackResponseStatistics s = Stats();
  EXPECT_EQ(s.resent, 1u);
  EXPECT_EQ(s.notFound, 1u);
}

TEST_F(NackResponseTest, SameNumberTooSoonIsResentOnce) {
  cache_.UpdateRtt(100, 10000);  // spacing 1.1 x 100 ms
  Send(7);
  clock_.AdvanceMs(20);
  EXPECT_EQ(Nack({7}), 0);
  // Exactly 110 ms after the resend is still too soon, 111 ms is enough. The refusal returns 0 and
  // does not restart the spacing, or the request 1 ms later would be refused as well.
  clock_.AdvanceMs(110);
  EXPECT_EQ(Nack({7}), 0);
  EXPECT_TRUE(deliver_.resent.empty());
  EXPECT_EQ(Stats().tooSoon, 1u);
  clock_.AdvanceMs(1);
  EXPECT_EQ(Nack({7}), 0);
  EXPECT_EQ(deliver_.resent, (std::vector<uint16_t>{7}));
}

TEST_F(NackResponseTest, NumbersBeforeTheLastKeyFrameAreSkipped) {
  cache_.UpdateRtt(100, 10000);
  Send(65534);
  Send(65535);
  Send(0, 1000, true);  // first packet of a key frame, across the wrap
  Send(1);
  clock_.AdvanceMs(10);
  // Order is judged across the 16-bit wrap, so 65534 and 65535 come before 0. Skipped numbers do
  // not end the request: 1 is still reached and the result is 0.
  EXPECT_EQ(Nack({65534, 65535, 1}), 0);
  EXPECT_EQ(deliver_.resent, (std::vector<uint16_t>{1}));
  EXPECT_EQ(Stats().beforeKey, 2u);
}

TEST_F(NackResponseTest, RetransmissionRateGuard) {
  trox_test::ScopedLogCapture log(kLogInfo);
  cache_.UpdateRtt(20, 1000);  // 70%: 87,500 bytes per second
  for (uint16_t sn = 0; sn < 100; ++sn) Send(sn, 1000);
  clock_.AdvanceMs(10);
  std::vector<uint16_t> all;
  for (uint16_t sn = 0; sn < 100; ++sn) all.push_back(sn);
  // 87 packets make 87,000 bytes, not yet above the limit. The 88th, number 87, is still sent and
  // brings the sum to 88,000, so number 88 is refused and ends the request.
  EXPECT_EQ(Nack(all), -1);
  EXPECT_EQ(deliver_.resent.size(), 88u) << "88 x 1000 bytes passed 87,500";
  EXPECT_EQ(Stats().tooMany, 1u);
  EXPECT_EQ(log.Count("Fast too many arq bw 1000, sn 88"), 1u);

  // 200 ms into the window, 88,000 bytes is 3,520 kbit/s: above 700.
  clock_.AdvanceMs(200);
  // Number 99 has not been resent before, so the spacing rule cannot be what refuses it.
  EXPECT_EQ(Nack({99}), -1) << "rate of the window too high";
  EXPECT_EQ(Stats().tooMany, 2u);
  EXPECT_EQ(log.Count("Too many arq bw 1000, sn 99"), 1u);

  // After more than 1000 ms the window restarts (packets would be too old,
  // so send fresh ones).
  clock_.AdvanceMs(900);
  Send(500, 1000);
  clock_.AdvanceMs(10);
  EXPECT_EQ(Nack({500}), 0);
  EXPECT_EQ(deliver_.resent, (std::vector<uint16_t>{500}));
}

TEST_F(NackResponseTest, KeyFrameRestartsTheRateWindow) {
  cache_.UpdateRtt(20, 1000);
  for (uint16_t sn = 0; sn < 90; ++sn) Send(sn, 1000);
  std::vector<uint16_t> all;
  for (uint16_t sn = 0; sn < 90; ++sn) all.push_back(sn);
  EXPECT_EQ(Nack(all), -1);
  // The key frame clears the 88,000 bytes already counted; without that, 201 would be refused 5 ms
  // later. 201 is numbered after the key frame, so the skip rule does not touch it either.
  Send(200, 1000, true);
  Send(201, 1000);
  clock_.AdvanceMs(5);
  EXPECT_EQ(Nack({201}), 0);
  EXPECT_EQ(deliver_.resent, (std::vector<uint16_t>{201}));
}

TEST_F(NackResponseTest, LtrfDropsOnlyUnimportantPacketsAfterTheGrace) {
  // The high bandwidth keeps the rate guard out of the way, so only the drop rule decides here.
  cache_.UpdateRtt(20, 100000);
  RtpBufferWrapper* marked = Send(1);
  // Set after the packet entered the cache. This takes effect because the cache holds this very
  // wrapper, not a copy.
  marked->buffer->isMarkLtrf = 1;
  Send(2);
  RtpBufferWrapper* first = Send(3);
  first->buffer->firstPkt = 1;
  Send(4);
  clock_.SetMs(kStartMs + 5000);
  cache_.SetParams(6000, false);  // keep them cached; sub-stream timing
  const uint32_t ltrfStart = uint32_t(kStartMs);

  // Loss 0.5: drop ratio 60. Draws below 60 consider dropping; 60 keeps.
  draws_ = {59, 59, 59, 60};
  // 1 is kept by its mark, 3 as a first packet and 4 by its draw of 60. 2 has none of these and is
  // dropped, yet the result stays 0.
  EXPECT_EQ(Nack({1, 2, 3, 4}, 0.5f, true, ltrfStart), 0);
  EXPECT_EQ(deliver_.resent, (std::vector<uint16_t>{1, 3, 4}));

  // Within 2000 ms of the switch nothing is dropped.
  clock_.AdvanceMs(200);
  draws_ = {0};
  // The switch lies exactly 2000 ms back, which still counts as within the grace, so even a draw
  // of 0 keeps the packet.
  EXPECT_EQ(Nack({2}, 0.5f, true, uint32_t(clock_.NowMs() - 2000)), 0);
  EXPECT_EQ(deliver_.resent, (std::vector<uint16_t>{2}));

  // A loss rate of 0.25 never drops.
  clock_.AdvanceMs(200);
  draws_ = {0};
  // 4 was last resent 400 ms ago, past the spacing of 1.1 x 20 ms, so it may go out again.
  EXPECT_EQ(Nack({4}, 0.25f, true, ltrfStart), 0);
  EXPECT_EQ(deliver_.resent, (std::vector<uint16_t>{4}));
}

TEST_F(NackResponseTest, ExpireIncomingDropsOldPackets) {
  cache_.UpdateRtt(100, 10000);
  Send(1);
  clock_.AdvanceMs(600);
  Send(2);
  clock_.AdvanceMs(500);  // 1 is 1100 ms old, 2 is 500 ms
  cache_.ExpireIncoming();
  EXPECT_EQ(Nack({2}), 0);
  // A size of one shows that 1 was dropped on the incoming side and did not reach the history.
  EXPECT_EQ(cache_.GetHistorySize(), 1u);
  EXPECT_EQ(Nack({1}), -1);
}

TEST_F(NackResponseTest, ANewerPacketWithTheSameNumberKeepsItsEntry) {
  cache_.UpdateRtt(100, 100000);
  Send(5);
  clock_.AdvanceMs(10);
  // An empty request resends nothing but still moves waiting packets into the history, which puts
  // the first 5 there.
  EXPECT_EQ(Nack({}), 0);
  clock_.AdvanceMs(600);
  Send(5);                // the number came round again
  clock_.AdvanceMs(500);  // the first one expires now
  // The first 5 is now 1110 ms old, the second 500 ms. Expiring the first may remove the index
  // entry only if it still names that wrapper, or the second could not be found.
  EXPECT_EQ(Nack({5}), 0);
  EXPECT_EQ(deliver_.resent, (std::vector<uint16_t>{5}));
}

TEST_F(NackResponseTest, SteadyTrafficAllocatesNothing) {
  cache_.UpdateRtt(100, 1000000);
  uint16_t sn = 0;
  auto turn = [&]() {
    for (int i = 0; i < 30; ++i) Send(sn++, 1000);
    clock_.AdvanceMs(33);
    // Both numbers belong to the 30 just sent, so they are cached, young enough and not asked for
    // before. A plain array is used because the vector that Nack takes would allocate inside the
    // measured turns.
    const uint16_t lost[2] = {uint16_t(sn - 20), uint16_t(sn - 10)};
    deliver_.resent.clear();  // keeps its capacity
    cache_.ResendArqPacket(lost, 2, 0.0f, false, 0);
    cache_.ExpireIncoming();
  };
  for (int i = 0; i < 200; ++i) turn();  // warm up: lists and index grow
  rtc_testing::AllocScope scope;
  for (int i = 0; i < 200; ++i) turn();
  EXPECT_EQ(scope.Count(), 0u);
  // The warm-up counts too: 400 turns x 2 numbers.
  EXPECT_EQ(Stats().resent, 800u);
}

TEST(SeqNumIndexTest, PutFindEraseAcrossSharedSlotsAndGrowth) {
  RtpBufferPool pool;
  pool.CreateStreamLock(0);
  std::vector<RtpBufferWrapper*> w;
  for (int i = 0; i < 4; ++i) w.push_back(pool.AcquireBuffer(0));
  SeqNumIndex index;
  // 1, 1025 and 2049 share a slot of a 1024-slot table: it grows.
  ASSERT_TRUE(index.Put(1, w[0]));
  ASSERT_TRUE(index.Put(1025, w[1]));
  ASSERT_TRUE(index.Put(2049, w[2]));
  // Removing one of the numbers that collided must leave the other two reachable.
  index.Erase(1, w[0]);
  EXPECT_EQ(index.Find(1), nullptr);
  EXPECT_EQ(index.Find(1025), w[1]);
  EXPECT_EQ(index.Find(2049), w[2]);
  index.Erase(2049, w[3]);  // names another wrapper: kept
  EXPECT_EQ(index.Find(2049), w[2]);
  ASSERT_TRUE(index.Put(2049, w[3]));
  EXPECT_EQ(index.Find(2049), w[3]);
  // 1025 and 2049 remain. Putting 2049 again replaced its wrapper without adding an entry.
  EXPECT_EQ(index.Size(), 2u);
  bool allPut = true;
  // Fills the whole 16-bit range, the most the index can hold. The two numbers still present are
  // replaced, not counted twice.
  for (uint32_t sn = 0; sn < 65536; ++sn) allPut &= index.Put(uint16_t(sn), w[sn % 4]);
  EXPECT_TRUE(allPut);
  EXPECT_EQ(index.Size(), 65536u);
  // Erase acts only when the wrapper matches the entry, so the wrapper is picked by the same sn %
  // 4 as in the fill.
  for (uint32_t sn = 0; sn < 65536; sn += 2) index.Erase(uint16_t(sn), w[sn % 4]);
  uint32_t wrong = 0;
  for (uint32_t sn = 0; sn < 65536; ++sn) {
    wrong += index.Find(uint16_t(sn)) != (sn % 2 ? w[sn % 4] : nullptr);
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(index.Size(), 32768u);
  for (RtpBufferWrapper* x : w) pool.ReleaseBuffer(x);
}

}  // namespace
}  // namespace nack_response_test
}  // namespace trox
namespace trox {
namespace nack_response_test {
namespace {

// Sending and NACK handling on their own threads, as in a call: packets keep
// entering while requests move them to the history and resend them.
TEST(NackResponseThreadsTest, SendingAndNackHandlingRunSideBySide) {
  platform::os::ManualClock clock(kStartMs * 1000);
  RtpBufferPool pool;
  pool.CreateStreamLock(0);
  RecordingDeliver deliver;
  {
    // Lives in an inner scope so that its destructor has dropped the references it still holds
    // before the free count is compared at the end.
    NackResponse cache(TroxPacketId{1, 1, false}, &clock);
    cache.SetPacketDeliverCallback(&deliver);
    cache.UpdateRtt(50, 1000000);
    std::atomic<bool> done{false};
    std::thread nacks([&] {
      uint16_t sn = 0;
      // Keeps no step with the sender, so it may ask for numbers not yet sent or already expired;
      // the results are ignored.
      while (!done) {
        const uint16_t lost[3] = {sn, uint16_t(sn + 1), uint16_t(sn + 40)};
        cache.ResendArqPacket(lost, 3, 0.0f, false, 0);
        sn = uint16_t(sn + 3);
      }
    });
    for (uint16_t sn = 0; sn < 20000; ++sn) {
      RtpBufferWrapper* w = pool.AcquireBuffer(0);
      ASSERT_NE(w, nullptr);
      w->AddRef();
      w->buffer->Reset();
      w->buffer->sequenceNumber = sn;
      w->buffer->length = 100;
      cache.InputPacket(w);
      // From here the packet lives on the cache's reference, and the other thread may be resending
      // it at this moment.
      w->Release();
      clock.AdvanceMs(1);
      // Expiry runs on the sending thread, so it too meets requests in progress on the other one.
      if (sn % 50 == 0) cache.ExpireIncoming();
    }
    done = true;
    // Must come before the end of the scope, since the thread calls into cache until it sees done.
    nacks.join();
  }
  EXPECT_EQ(pool.GetFreeCount(), pool.GetBufferNum()) << "every reference was dropped";
}

}  // namespace
}  // namespace nack_response_test
}  // namespace trox
