// PacingSender and PriorityQueue on virtual time: send rates, ordering,
// bandwidth smoothing, ratios, clearing, stamping and statistics.
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/config_store/wuj_global_cfg.h"
#include "support/testing/alloc_counter.h"
#include "transport/trox/buffer_pool.h"
#include "transport/trox/pacing_sender.h"
#include "transport/trox/priority_queue.h"
#include "platform/os/step_clock.h"
#include "transport/trox/trox_connection.h"
#include "transport/trox/wire_helpers.h"

namespace trox {
namespace pacing_sender_test {
namespace {

// The clocks are built from this value times 1000, in microseconds, while NowMs() and the send
// times compared below are in milliseconds. Starting well above 0 keeps the first turn apart from
// a zero-initialised time.
constexpr uint64_t kStartMs = 10000;

struct Sent {
  uint32_t streamId;
  uint16_t sn;
  uint32_t length;
  bool rtcp;
  bool retransmission;
  uint16_t sendInfoSeq;
  uint32_t sendInfoTime;
  uint32_t sendInfoBytes;
  uint64_t atMs;
};

// Copies what the tests need out of each packet during the call and keeps no pointer into it. The
// same sequence number can be sent twice, with other stamps each time, so the stamps must be read
// at the moment of sending.
class RecordingOutput : public ConnectionOutputCallback {
 public:
  // SteadySendingAllocatesNothing counts allocations while packets are recorded. The reserve
  // covers the roughly 2000 entries that test lets build up, so push_back does not grow the vector
  // during the count.
  explicit RecordingOutput(const platform::os::Clock* clock) : clock_(clock) { sent.reserve(4096); }
  int32_t SendPacket(uint32_t, uint32_t streamId, const TroxPacketInfo& p) override {
    Sent s = {};
    s.streamId = streamId;
    s.length = p.length;
    s.rtcp = p.isRtcp != 0;
    s.retransmission = p.isRetransmission != 0;
    s.atMs = clock_->NowMs();
    // The last field read is four bytes at offset 24, so 28 bytes is the least that can be parsed.
    // For RTCP and shorter packets sn and the three sendInfo fields stay 0.
    if (!s.rtcp && p.length >= 28) {
      s.sn = ReadBigEndian16(p.data + 2);
      s.sendInfoSeq = ReadBigEndian16(p.data + 18);
      s.sendInfoTime = ReadBigEndian32(p.data + 20);
      s.sendInfoBytes = ReadBigEndian32(p.data + 24);
    }
    sent.push_back(s);
    // An arbitrary value other than 0, so that RtcpPassesStraightThrough can tell the output's own
    // result from the 0 that InputRtcpPacket gives without an output.
    return 7;
  }
  std::vector<Sent> sent;

 private:
  const platform::os::Clock* clock_;
};

// Notes the sequence number and takes no reference to the wrapper, so recording does not change
// when a buffer goes back to the pool.
class RecordingNack : public NackPacketEnqueueCallback {
 public:
  RecordingNack() { sns.reserve(4096); }
  int32_t EnqueueNackPacket(RtpBufferWrapper* wrapper) override {
    sns.push_back(wrapper->buffer->sequenceNumber);
    return 0;
  }
  std::vector<uint16_t> sns;
};

class RecordingNotify : public ConnectionNotifyCallback {
 public:
  int32_t NotifyPacingStatus(uint32_t, const TroxPacingStatus& status) override {
    statuses.push_back(status);
    return 0;
  }
  void NotifyClearStreamCache(uint32_t, const TroxClearStreamCacheInfo& info) override {
    cleared.push_back(info);
  }
  std::vector<TroxPacingStatus> statuses;
  std::vector<TroxClearStreamCacheInfo> cleared;
};

// The tests fill this by position, as in Queue({0, 1, 100, 1200}) for stream index 0, sn 1,
// timestamp 100 and 1200 bytes. Reordering the fields would change the tests without a compile
// error wherever the types still convert.
struct PacketSpec {
  uint32_t index = 0;
  uint16_t sn = 0;
  uint32_t timestamp = 1000;
  uint32_t length = 1000;
  uint8_t frameMark = 1;
  bool mark = false;
  bool fec = false;
};

class PacingSenderTest : public ::testing::Test {
 protected:
  PacingSenderTest() : clock_(kStartMs * 1000), output_(&clock_), pacer_(9, &nack_, &clock_) {
    // The configuration store is global, and one test sets item 2 in it. Resetting it both here
    // and in the destructor keeps such a value from reaching another test, whichever runs first.
    WujGlobalCfgReset();
    for (uint32_t i = 0; i < 4; ++i) pool_.CreateStreamLock(i);
    pacer_.RegisterOutputCallback(&output_);
  }
  ~PacingSenderTest() override { WujGlobalCfgReset(); }

  // Sets the bandwidth of the whole sender; each stream's share is set separately by EnableStream.
  // A test that skips Init therefore runs without pacing parameters, which the RTCP test does on
  // purpose.
  void Init(uint32_t bw = 1000, uint32_t interval = 500) {
    TroxPacingParams params;
    params.pacing = 1;
    params.bw = bw;
    params.interval = interval;
    params.maxBw = 10000;
    pacer_.SetInitParam(params);
  }

  // Stream index i gets stream id i + 1 on connection 9, the same mapping Make() writes into its
  // packets. Callbacks and status records report the id, so index 0 shows up as stream 1.
  void EnableStream(uint32_t index, uint32_t kbps,
                    TroxPacingPriority priority = TROX_PACING_PRIORITY_2, bool isMain = true) {
    pacer_.SetStreamEnabled(index, TroxPacketId{9, int32_t(index + 1), false}, true);
    pacer_.SetStreamPriority(index, priority, isMain);
    pacer_.SetStreamBandwidth(index, kbps);
  }

  // Returns a wrapper that carries one reference owned by the caller, who must Release() it. Its
  // index must be below 4, the number of stream locks the constructor creates.
  RtpBufferWrapper* Make(const PacketSpec& spec) {
    RtpBufferWrapper* w = pool_.AcquireBuffer(spec.index);
    w->AddRef();
    RtpPacket* p = w->buffer;
    p->Reset();
    p->streamIndex = spec.index;
    p->idConnectionId = 9;
    p->idStreamId = spec.index + 1;
    p->sequenceNumber = spec.sn;
    p->timestamp = spec.timestamp;
    p->length = spec.length;
    p->frameMark = spec.frameMark;
    p->mark = spec.mark ? 1 : 0;
    p->isFec = spec.fec ? 1 : 0;
    p->hasSendInfoExt = 1;
    // The number is kept twice on purpose: RecordingNack reads the sequenceNumber field,
    // RecordingOutput reads bytes 2 and 3 of the packet. Setting just one of them would make the
    // two records disagree.
    WriteBigEndian16(p->buffer + 2, spec.sn);
    return w;
  }

  // Queues a packet; the test's own reference is dropped at once.
  void Queue(const PacketSpec& spec, bool arq = false) {
    RtpBufferWrapper* w = Make(spec);
    if (arq) {
      pacer_.InputArqPacket(w);
    } else {
      pacer_.InputPacket(w);
    }
    // From here on the packet lives only through whatever reference the sender took, so a sender
    // that failed to take one would be working on a returned buffer.
    w->Release();
  }

  // Runs send turns every 3 ms until `untilMs` (absolute).
  void RunUntil(uint64_t untilMs) {
    // The turn comes before the step, so the first turn runs at the current time and none runs at
    // or after untilMs. The clock stops at the first 3 ms step that reaches the limit: from 0, a
    // limit of 100 leaves it at 102.
    while (static_cast<uint64_t>(clock_.NowMs()) < untilMs) {
      pacer_.Process();
      clock_.AdvanceMs(3);
    }
  }

  // The limit is inclusive. Passing kStartMs + 999 therefore covers the 1000 milliseconds from 0
  // to 999, which is one full second of sending.
  uint64_t BytesSentBy(uint64_t atMs) const {
    uint64_t bytes = 0;
    for (const Sent& s : output_.sent) {
      if (s.atMs <= atMs) bytes += s.length;
    }
    return bytes;
  }

  // Declaration order matters: output_ and pacer_ are given the address of clock_, and pacer_ that
  // of nack_. Members are destroyed in reverse, so pacer_ goes first and can still hand back
  // queued packets to a living pool_.
  platform::os::ManualClock clock_;
  RtpBufferPool pool_;
  RecordingOutput output_;
  RecordingNack nack_;
  PacingSender pacer_;
};

TEST_F(PacingSenderTest, OneThousandKbpsSendsAbout125000BytesPerSecond) {
  Init();
  EnableStream(0, 1000);
  // 400 packets of 1000 bytes are 400,000 bytes, more than the 375,000 that 1000 kbit/s carries in
  // three seconds. The queue thus stays filled and the limit, not the supply, sets the rate.
  for (uint16_t sn = 0; sn < 400; ++sn) Queue({0, sn});
  RunUntil(kStartMs + 3000);
  const uint64_t first = BytesSentBy(kStartMs + 999);
  EXPECT_GE(first, 122000u);
  EXPECT_LE(first, 128000u);
  const uint64_t three = BytesSentBy(kStartMs + 2999);
  EXPECT_GE(three, 370000u);
  EXPECT_LE(three, 380000u);
  EXPECT_LT(output_.sent.size(), 400u) << "the rest is held";
  TroxConnectionStatistics stats;
  pacer_.GetStatistics(stats);
  // Every packet here is 1000 bytes, so the bytes still held must equal the unsent packets times
  // 1000. A packet lost or counted twice between queue and output would break the equation.
  EXPECT_EQ(stats.cachedBytes, (400u - output_.sent.size()) * 1000u);
  EXPECT_EQ(stats.targetBandwidth, 1000u);
  EXPECT_EQ(stats.sentPackets, output_.sent.size());
  EXPECT_NEAR(stats.sendBitrate, 1000u, 30u);
}

TEST_F(PacingSenderTest, NothingLeavesInTheMillisecondTheFirstSliceOpens) {
  Init();
  EnableStream(0, 1000);
  Queue({0, 1});
  // No time has passed since the slice opened, so the budget is 0 and the 0 bytes sent so far are
  // not below it. The packet's own size plays no part: 1 ms later 125 bytes of budget let all 1000
  // bytes go.
  pacer_.Process();
  EXPECT_TRUE(output_.sent.empty());
  clock_.AdvanceMs(1);
  pacer_.Process();  // 1 ms x 1000 kbit/s = 1000 bits > 0 bytes sent
  EXPECT_EQ(output_.sent.size(), 1u);
}

TEST_F(PacingSenderTest, RetransmissionOvertakesQueuedPackets) {
  Init(5000);
  EnableStream(0, 5000);
  // Without this turn the one after AdvanceMs(5) would open the slice itself and, having no
  // elapsed time to spend, would send nothing.
  pacer_.Process();  // opens the level's first slice
  for (uint16_t sn = 0; sn < 50; ++sn) Queue({0, sn});
  Queue({0, 777}, true);
  // 5 ms at 5000 kbit/s earn 3,125 bytes. That leaves room for ordinary packets after the
  // 1000-byte retransmission, so sent[1] exists for the check below.
  clock_.AdvanceMs(5);
  pacer_.Process();
  ASSERT_FALSE(output_.sent.empty());
  EXPECT_EQ(output_.sent[0].sn, 777);
  EXPECT_TRUE(output_.sent[0].retransmission);
  EXPECT_FALSE(output_.sent[1].retransmission);
  // Only first transmissions go to the retransmission cache.
  RunUntil(kStartMs + 500);
  // 51 packets were sent but 50 were reported: sn 777 came in through InputArqPacket and must not
  // be stored for retransmission a second time.
  ASSERT_EQ(nack_.sns.size(), 50u);
  EXPECT_EQ(nack_.sns.front(), 0);
}

TEST_F(PacingSenderTest, LevelsAreServedInOrder) {
  Init(10000);
  EnableStream(0, 5000, TROX_PACING_PRIORITY_4);
  EnableStream(1, 5000, TROX_PACING_PRIORITY_0);
  pacer_.Process();
  // The packet of the lower-ranking level 4 is queued first, so a sender that went by arrival
  // order would put sn 1 in front and fail.
  Queue({0, 1});
  Queue({1, 2});
  clock_.AdvanceMs(5);
  pacer_.Process();
  ASSERT_EQ(output_.sent.size(), 2u);
  EXPECT_EQ(output_.sent[0].sn, 2) << "level 0 first";
  EXPECT_EQ(output_.sent[1].sn, 1);
}

TEST_F(PacingSenderTest, LevelWithoutBandwidthHoldsItsPackets) {
  Init();
  EnableStream(0, 0);
  Queue({0, 1});
  RunUntil(kStartMs + 100);
  EXPECT_TRUE(output_.sent.empty());
  // The held packet must survive the time without bandwidth and leave once there is some, without
  // being queued again. At 1000 kbit/s the 100 ms that follow are ample for one packet.
  pacer_.SetStreamBandwidth(0, 1000);
  RunUntil(kStartMs + 200);
  EXPECT_EQ(output_.sent.size(), 1u);
}

TEST(PriorityQueueTest, DecreaseIsApproachedInSteps) {
  PriorityQueue queue;
  queue.SetEnabled(true);
  queue.SetBandwidth(2000);
  // The first decision also sets the point from which the 999 ms are measured. The later times,
  // +999 and +1000, are chosen on either side of that limit.
  queue.PacingDecide(kStartMs, false);  // starts the drop timer
  EXPECT_EQ(queue.SmoothedBw(), 2000);
  queue.SetBandwidth(1000);
  queue.PacingDecide(kStartMs + 10, false);
  // Each decision halves the gap that is left to the target: from 2000 towards 1000 it gives 1500,
  // then 1250, then 1125. The step belongs to the call and not to the time passed, since the
  // decision at +999 halves just once after a 979 ms pause.
  EXPECT_EQ(queue.SmoothedBw(), 1500);
  EXPECT_EQ(queue.EffectiveBw(), 1500.0f);
  queue.PacingDecide(kStartMs + 20, false);
  EXPECT_EQ(queue.SmoothedBw(), 1250);
  queue.PacingDecide(kStartMs + 999, false);
  EXPECT_EQ(queue.SmoothedBw(), 1125) << "999 ms after the drop timer: still halving";
  queue.PacingDecide(kStartMs + 1000, false);
  EXPECT_EQ(queue.SmoothedBw(), 1000) << "more than 999 ms: the full step";
  queue.SetBandwidth(3000);
  queue.PacingDecide(kStartMs + 1001, false);
  EXPECT_EQ(queue.SmoothedBw(), 3000) << "increases apply at once";
}

TEST(PriorityQueueTest, TenMsRuleAllowsTwoPacketsPerSliceAndDoubleForKeyFrames) {
  struct Case {
    const char* name;
    bool keyFrame;
    uint32_t packetsPerSlice;
  };
  const Case cases[] = {{"delta frame", false, 2}, {"key frame", true, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PriorityQueue queue;
    queue.SetEnabled(true);
    queue.SetBandwidth(1000);
    TroxPacingPriorityParams params;
    params.mode = 4;  // 10 ms rule only: 1000 kbit/s x 10 ms = 1,250 bytes
    queue.SetParams(params);
    queue.UpdateSlice(kStartMs);
    // Closes the slice begun at kStartMs and opens a new one, so the loop below starts with 0
    // bytes in its open slice.
    queue.UpdateSlice(kStartMs + 10);  // one closed slice
    uint32_t sent = 0;
    // A packet may go while the bytes already in the slice are below the budget. With 1,250 bytes
    // that holds at 0 and 1000 but not at 2000, giving two packets; a key frame's 2,500 bytes also
    // admit the third. The bound of 10 ends the loop should the rule never refuse.
    while (queue.PacingDecide(kStartMs + 10, c.keyFrame) && sent < 10) {
      queue.AddSliceBytes(1000);
      ++sent;
    }
    EXPECT_EQ(sent, c.packetsPerSlice);
  }
}

TEST(PriorityQueueTest, HundredMsRuleLendsUnusedEarlierBudget) {
  struct Case {
    const char* name;
    std::vector<uint32_t> sliceBytes;  // oldest first, 10 ms each
    bool go;
  };
  // The budget of 100 ms at 1000 kbit/s is 12,500 bytes. Ten heavy slices hold 15,000 and exceed
  // it, ten light ones hold 12,000. After a quiet 100 ms the heavy ones are 15,000 of 25,000 bytes
  // over 200 ms, while two heavy runs are 30,000 and leave nothing to lend.
  const std::vector<uint32_t> quiet(10, 0);
  const std::vector<uint32_t> heavy(10, 1500);  // 1,200 kbit/s over 100 ms
  const std::vector<uint32_t> light(10, 1200);  // 960 kbit/s
  auto join = [](std::vector<uint32_t> a, const std::vector<uint32_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Case cases[] = {
      {"last 100 ms above the bandwidth", heavy, false},
      {"last 100 ms within it", light, true},
      {"above, after a quiet 100 ms that lends its budget", join(quiet, heavy), true},
      {"above, after a busy 100 ms: no credit", join(heavy, heavy), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PriorityQueue queue;
    queue.SetEnabled(true);
    queue.SetBandwidth(1000);
    TroxPacingPriorityParams params;
    params.mode = 2;
    queue.SetParams(params);
    uint64_t now = kStartMs;
    queue.UpdateSlice(now);
    // Bytes go into the open slice, and the update 10 ms later closes it. After the loop every
    // listed slice is closed and the open one is empty, so the decision rests on the listed slices
    // alone.
    for (uint32_t bytes : c.sliceBytes) {
      queue.AddSliceBytes(bytes);
      now += 10;
      queue.UpdateSlice(now);
    }
    EXPECT_EQ(queue.PacingDecide(now, false), c.go);
  }
}

// The three ratios of a non-main level drop to 1 only when configuration item 2 holds more than
// the level's 2000 kbit/s. An absent item and an equal value both give 5, 8 and 5, so the
// comparison is strict.
TEST_F(PacingSenderTest, NonMainLevelRatiosFollowTheChannelBandwidth) {
  struct Case {
    const char* name;
    bool setItem;
    int32_t channelKbps;
    float r10, r100, r1000;
  };
  const Case cases[] = {
      {"item 2 absent", false, 0, 5, 8, 5},
      {"channel above the level", true, 3000, 1, 1, 1},
      {"channel at the level", true, 2000, 5, 8, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the item a previous case may have set, so that each case depends on its own row
    // alone.
    WujGlobalCfgReset();
    if (c.setItem) WujSetGlobalInt32Cfg(2, c.channelKbps);
    platform::os::ManualClock clock(kStartMs * 1000);
    RecordingOutput output(&clock);
    // A new sender for each case keeps smoothing and slices from carrying over. It is destroyed at
    // the end of the iteration while the fixture's pool_ lives on, so a packet it still holds has
    // somewhere to return to.
    PacingSender pacer(1, nullptr, &clock);
    pacer.RegisterOutputCallback(&output);
    TroxPacingParams params;
    params.pacing = 1;
    params.bw = 1000;
    pacer.SetInitParam(params);
    pacer.SetStreamEnabled(0, TroxPacketId{1, 1, false}, true);
    pacer.SetStreamPriority(0, TROX_PACING_PRIORITY_3, false);
    pacer.SetStreamBandwidth(0, 2000);
    RtpBufferWrapper* w = pool_.AcquireBuffer(0);
    w->AddRef();
    w->buffer->Reset();
    w->buffer->streamIndex = 0;
    w->buffer->length = 100;
    pacer.InputPacket(w);
    w->Release();
    // The ratios are read after a turn with a packet waiting in the level. The packet need not
    // leave for that: this is the first turn, in which the slice merely opens.
    pacer.Process();
    const PriorityQueue& queue = pacer.QueueForTesting(3);
    EXPECT_EQ(queue.Ratio10(), c.r10);
    EXPECT_EQ(queue.Ratio100(), c.r100);
    EXPECT_EQ(queue.Ratio1000(), c.r1000);
  }
}

TEST_F(PacingSenderTest, KeyFramesOfNonMainLevelsGetIdrRatioOnlyWithEnoughTotal) {
  struct Case {
    const char* name;
    uint32_t streamKbps;
    uint8_t frameMark;
    float effective;
  };
  // The ratio applies when the total reaches the pacing bandwidth of 1000 and the waiting packet
  // is a key frame: 1000 x 2.5 = 2500. With 800 the total falls short, so the key frame gets the
  // plain 800.
  const Case cases[] = {
      {"total at the pacing bw, key frame", 1000, 3, 2500.0f},
      {"total at the pacing bw, delta frame", 1000, 1, 1000.0f},
      {"total below the pacing bw, key frame", 800, 2, 800.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::os::ManualClock clock(kStartMs * 1000);
    RecordingOutput output(&clock);
    PacingSender pacer(1, nullptr, &clock);
    pacer.RegisterOutputCallback(&output);
    TroxPacingParams params;
    params.pacing = 1;
    params.bw = 1000;
    pacer.SetInitParam(params);
    TroxPacingPriorityParams priorityParams;
    priorityParams.mode = 1;
    priorityParams.IDRratio = 2.5f;
    pacer.SetPacingPriorityParams(TROX_PACING_PRIORITY_1, priorityParams);
    pacer.SetStreamEnabled(0, TroxPacketId{1, 1, false}, true);
    pacer.SetStreamPriority(0, TROX_PACING_PRIORITY_1, false);
    pacer.SetStreamBandwidth(0, c.streamKbps);
    RtpBufferWrapper* w = pool_.AcquireBuffer(0);
    w->AddRef();
    w->buffer->Reset();
    w->buffer->streamIndex = 0;
    w->buffer->length = 100;
    w->buffer->frameMark = c.frameMark;
    pacer.InputPacket(w);
    w->Release();
    pacer.Process();
    EXPECT_EQ(pacer.QueueForTesting(1).EffectiveBw(), c.effective);
  }
}

TEST_F(PacingSenderTest, ClearStreamKeepsTheFrameBeingSent) {
  RecordingNotify notify;
  pacer_.RegisterNotifyCallback(&notify);
  Init(1000);
  EnableStream(0, 1000);
  EnableStream(1, 1000);
  // Stream 0: frame 100 (3 packets), frame 200 (2), a retransmission of 50;
  // stream 1: frame 300 at the same level.
  Queue({0, 1, 100});
  Queue({0, 2, 100});
  Queue({0, 3, 100});
  Queue({0, 4, 200});
  Queue({0, 5, 200});
  Queue({1, 6, 300});
  pacer_.Process();  // opens the slice
  // One millisecond of both streams' 2000 kbit/s is at most 250 bytes, so after the 1000 bytes of
  // sn 1 nothing more may go. That leaves frame 100 partly sent, the state this test needs.
  clock_.AdvanceMs(1);
  pacer_.Process();  // room for sn 1 only: frame 100 is being sent
  ASSERT_EQ(output_.sent.size(), 1u);
  Queue({0, 99, 50}, true);
  // Frame 100 has begun, so its sn 2 and 3 stay: a receiver could not use a frame cut in half.
  // Frame 200 and the retransmission, sn 99, are removed, and sn 6 of the other stream is not
  // touched.
  pacer_.ClearStreamCache(0, true, true);
  ASSERT_EQ(notify.cleared.size(), 1u);
  EXPECT_EQ(notify.cleared[0].streamId, 1u);
  // Three packets are removed and yet this is 1, so the field must not be read as a packet count.
  EXPECT_EQ(notify.cleared[0].cleared, 1u);
  RunUntil(kStartMs + 1000);
  std::vector<uint16_t> sns;
  for (const Sent& s : output_.sent) sns.push_back(s.sn);
  EXPECT_EQ(sns, (std::vector<uint16_t>{1, 2, 3, 6}));
  TroxConnectionStatistics stats;
  pacer_.GetStatistics(stats);
  EXPECT_EQ(stats.cachedBytes, 0u) << "removed packets leave the byte count";
}

TEST_F(PacingSenderTest, EverySendingIsStampedAfresh) {
  Init(10000);
  EnableStream(0, 10000);
  pacer_.Process();
  Queue({0, 1, 100, 1200});
  Queue({0, 2, 100, 800});
  clock_.AdvanceMs(5);
  pacer_.Process();
  clock_.AdvanceMs(40);
  Queue({0, 1, 100, 1200}, true);  // the retransmission of sn 1
  pacer_.Process();
  ASSERT_EQ(output_.sent.size(), 3u);
  // The sequence runs over all sendings, so the repeated sn 1 gets 3 and not its old 1. The byte
  // count includes the packet it is stamped on: 1200, then 1200 + 800 = 2000, then 2000 + 1200 =
  // 3200.
  const Sent& a = output_.sent[0];
  const Sent& b = output_.sent[1];
  const Sent& r = output_.sent[2];
  EXPECT_EQ(a.sendInfoSeq, 1);
  EXPECT_EQ(b.sendInfoSeq, 2);
  EXPECT_EQ(r.sendInfoSeq, 3);
  EXPECT_EQ(a.sendInfoTime, uint32_t(kStartMs + 5));
  EXPECT_EQ(r.sendInfoTime, uint32_t(kStartMs + 45));
  EXPECT_EQ(a.sendInfoBytes, 1200u);
  EXPECT_EQ(b.sendInfoBytes, 2000u);
  EXPECT_EQ(r.sendInfoBytes, 3200u);
  EXPECT_TRUE(r.retransmission);
}

TEST_F(PacingSenderTest, RtcpPassesStraightThrough) {
  // Neither Init nor EnableStream has been called, and no turn is run. RTCP must reach the output
  // within the InputRtcpPacket call itself, whatever the state of the pacing.
  RtpBufferWrapper* w = Make({0, 5});
  w->buffer->length = 52;
  EXPECT_EQ(pacer_.InputRtcpPacket(w), 7) << "the output's result";
  ASSERT_EQ(output_.sent.size(), 1u);
  EXPECT_TRUE(output_.sent[0].rtcp);
  EXPECT_EQ(output_.sent[0].length, 52u);

  PacingSender silent(1, &nack_, &clock_);
  EXPECT_EQ(silent.InputRtcpPacket(w), 0) << "no output callback";
  silent.InputPacket(w);
  silent.Process();
  // The count is still the test's own 1, which shows that InputPacket took no reference. Had it
  // queued the packet, the count would be 2.
  EXPECT_EQ(w->refCount, 1) << "ignored without an output callback";
  EXPECT_EQ(pacer_.InputRtcpPacket(nullptr), 0);
  w->Release();
}

TEST_F(PacingSenderTest, CountersFramesAndNotifications) {
  RecordingNotify notify;
  pacer_.RegisterNotifyCallback(&notify);
  Init(5000, 500);
  EnableStream(0, 5000);
  uint16_t sn = 0;
  // Each frame is three packets with one timestamp: media, FEC, and media with the mark bit. Sixty
  // frames give 120 normal and 60 FEC packets. Frames 0 and 30 are key frames, which leaves 58 of
  // class 1, although the FEC packets carry frame mark 1 throughout.
  for (int frame = 0; frame < 60; ++frame) {
    Queue({0, sn++, uint32_t(frame), 1000, frame % 30 == 0 ? uint8_t(3) : uint8_t(1), false});
    Queue({0, sn++, uint32_t(frame), 1000, 1, false, true});
    Queue({0, sn++, uint32_t(frame), 1000, frame % 30 == 0 ? uint8_t(3) : uint8_t(1), true});
    // 33 ms are exactly 11 turns of 3 ms, so frames come at 30.3 per second. 3000 bytes per 33 ms
    // are about 727 kbit/s, far below the 5000 allowed, so no backlog builds up and every input
    // can appear as an output.
    RunUntil(clock_.NowMs() + 33);
  }
  Queue({0, 0, 0, 1000}, true);
  RunUntil(clock_.NowMs() + 100);
  TroxPacingCounters counters;
  TroxPacingFrameStatistics frames;
  pacer_.GetStreamPacingStatistics(0, counters, frames);
  EXPECT_EQ(counters.normalInputs, 120u);
  EXPECT_EQ(counters.fecInputs, 60u);
  EXPECT_EQ(counters.arqInputs, 1u);
  EXPECT_EQ(counters.normalOutputs, 120u);
  EXPECT_EQ(counters.fecOutputs, 60u);
  EXPECT_EQ(counters.arqOutputs, 1u);
  EXPECT_EQ(counters.cachedBytes, 0u);
  EXPECT_EQ(frames.frames, 60u);
  EXPECT_EQ(frames.keyFrames, 2u);
  EXPECT_EQ(frames.class1Frames, 58u);
  EXPECT_NEAR(frames.frameRate, 30u, 1u);
  EXPECT_GT(counters.sendBitrate, 600u);
  // The run covers 1,980 ms of frames and about 100 ms more. With the interval parameter at 500
  // that is time for at least three notifications.
  ASSERT_GE(notify.statuses.size(), 3u);
  const TroxPacingStatus& status = notify.statuses.back();
  EXPECT_EQ(status.connectionId, 9u);
  EXPECT_EQ(status.targetBandwidth, 5000u);
  ASSERT_EQ(status.count, 1u);
  EXPECT_EQ(status.streams[0].streamId, 1u);
  EXPECT_EQ(status.streams[0].bandwidth, 5000u);
}

TEST_F(PacingSenderTest, PacingOffSendsNothing) {
  TroxPacingParams params;
  params.pacing = 0;
  pacer_.SetInitParam(params);
  EnableStream(0, 1000);
  Queue({0, 1});
  RunUntil(kStartMs + 100);
  // Switching pacing off does not mean sending unpaced: an enabled stream with bandwidth still
  // puts nothing out.
  EXPECT_TRUE(output_.sent.empty());
}

TEST_F(PacingSenderTest, SteadySendingAllocatesNothing) {
  Init(4000);
  EnableStream(0, 4000);
  uint16_t sn = 0;
  auto turn = [&]() {
    Queue({0, sn, uint32_t(sn / 10), 1000});  // 2,667 kbit/s
    ++sn;
    if (sn % 50 == 0) Queue({0, uint16_t(sn - 7), 0, 1000}, true);
    pacer_.Process();
    clock_.AdvanceMs(3);
    // clear() keeps the vector's capacity, so the recorder can be emptied during the counted turns
    // without causing an allocation later.
    if (output_.sent.size() > 2000) output_.sent.clear();
    if (nack_.sns.size() > 2000) nack_.sns.clear();
  };
  // A warm-up: containers inside the sender may grow to their working size here, before AllocScope
  // starts to count. The load stays under the 4000 kbit/s, so the queue does not keep growing in
  // the second run.
  for (int i = 0; i < 1000; ++i) turn();
  rtc_testing::AllocScope scope;
  for (int i = 0; i < 1000; ++i) turn();
  EXPECT_EQ(scope.Count(), 0u);
}

}  // namespace
}  // namespace pacing_sender_test
}  // namespace trox
namespace trox {
namespace pacing_sender_test {
namespace {

TEST_F(PacingSenderTest, EachBudgetRuleHoldsASteadyBacklogNearTheBandwidth) {
  struct Case {
    const char* name;
    uint32_t mode;
    uint32_t minKbps, maxKbps;  // over seconds 1 to 3
  };
  const Case cases[] = {
      {"1000 ms rule", 1, 980, 1020},
      // The 100 ms rule looks at closed slices only, so it is paired with
      // the 10 ms rule, which bounds the open slice.
      {"10 ms and 100 ms rules", 6, 940, 1010},
      {"10 ms rule: two packets per 12 ms slice", 4, 1300, 1370},
      {"all three", 7, 950, 1010},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::os::ManualClock clock(kStartMs * 1000);
    RecordingOutput output(&clock);
    PacingSender pacer(1, nullptr, &clock);
    pacer.RegisterOutputCallback(&output);
    TroxPacingParams params;
    params.pacing = 1;
    params.bw = 1000;
    pacer.SetInitParam(params);
    TroxPacingPriorityParams priority;
    priority.mode = c.mode;
    pacer.SetPacingPriorityParams(TROX_PACING_PRIORITY_2, priority);
    pacer.SetStreamEnabled(0, TroxPacketId{1, 1, false}, true);
    // No priority is set here, so the test relies on a stream starting at TROX_PACING_PRIORITY_2,
    // the level that was just given the mode under test.
    pacer.SetStreamBandwidth(0, 1000);
    uint64_t bytes = 0;
    while (static_cast<uint64_t>(clock.NowMs()) < kStartMs + 3000) {
      // 1000 bytes every 3 ms: 2,667 kbit/s offered, a growing backlog.
      RtpBufferWrapper* w = pool_.AcquireBuffer(0);
      w->AddRef();
      w->buffer->Reset();
      w->buffer->streamIndex = 0;
      w->buffer->length = 1000;
      pacer.InputPacket(w);
      w->Release();
      const size_t before = output.sent.size();
      pacer.Process();
      // The first second is left out because the start is not yet steady. The two seconds that
      // remain are 2000 ms, so bytes x 8 / 2000 is directly kbit/s: 250,000 bytes give 1000.
      if (static_cast<uint64_t>(clock.NowMs()) >= kStartMs + 1000) {
        for (size_t i = before; i < output.sent.size(); ++i) bytes += output.sent[i].length;
      }
      clock.AdvanceMs(3);
    }
    const uint64_t kbps = bytes * 8 / 2000;
    EXPECT_GE(kbps, c.minKbps);
    EXPECT_LE(kbps, c.maxKbps);
  }
}

TEST_F(PacingSenderTest, AQuietSecondLendsItsBudgetToTheNextBurst) {
  Init(1000);
  EnableStream(0, 1000);
  for (uint16_t sn = 0; sn < 50; ++sn) Queue({0, sn});
  // 50,000 bytes at 125 bytes per ms need about 400 ms, so the queue is empty well before 600.
  RunUntil(kStartMs + 600);
  ASSERT_EQ(output_.sent.size(), 50u);
  RunUntil(kStartMs + 2700);  // the burst's slices leave the 1000 ms window
  output_.sent.clear();
  for (uint16_t sn = 0; sn < 200; ++sn) Queue({0, sn});
  // A single turn, so whatever is sent now was granted at once and not earned by passing time.
  pacer_.Process();
  // The last second's slices are empty: about 1000 kbit/s x 1 s = 125,000
  // bytes may go at once; the rest is paced.
  EXPECT_GE(output_.sent.size(), 120u);
  EXPECT_LE(output_.sent.size(), 126u);
}

}  // namespace
}  // namespace pacing_sender_test
}  // namespace trox
namespace trox {
namespace pacing_sender_test {
namespace {

// Packets queued, cleared and reconfigured from other threads while the send
// turns run: every queued reference ends up dropped exactly once.
TEST(PacingSenderThreadsTest, QueueingClearingAndSendingRunSideBySide) {
  platform::os::ManualClock clock(kStartMs * 1000);
  RtpBufferPool pool;
  pool.CreateStreamLock(0);
  pool.CreateStreamLock(1);
  RecordingOutput output(&clock);
  RecordingNack nack;
  {
    // The inner block destroys the sender before the pool is counted. Packets still queued at that
    // point are released by its destructor; counting earlier would take them for leaks.
    PacingSender pacer(1, &nack, &clock);
    pacer.RegisterOutputCallback(&output);
    TroxPacingParams params;
    params.pacing = 1;
    params.bw = 3000;
    pacer.SetInitParam(params);
    for (uint32_t i = 0; i < 2; ++i) {
      pacer.SetStreamEnabled(i, TroxPacketId{1, int32_t(i + 1), false}, true);
      pacer.SetStreamBandwidth(i, 3000);
    }
    std::atomic<bool> done{false};
    auto produce = [&](uint32_t index) {
      for (uint32_t n = 0; n < 5000; ++n) {
        RtpBufferWrapper* w = pool.AcquireBuffer(index);
        // The producers can outrun the send turns and empty the pool. Skipping the round is
        // enough, as the test checks that references balance and not how many packets get through.
        if (w == nullptr) continue;
        w->AddRef();
        w->buffer->Reset();
        w->buffer->streamIndex = index;
        w->buffer->sequenceNumber = uint16_t(n);
        w->buffer->timestamp = n / 10 + 1;
        w->buffer->length = 500;
        if (n % 7 == 0) {
          pacer.InputArqPacket(w);
        } else {
          pacer.InputPacket(w);
        }
        w->Release();
        // Only the producer of stream 1 clears and reconfigures, while stream 0 keeps queueing
        // beside it. The bandwidth cycles through 2000, 2500, 3000 and 3500.
        if (index == 1 && n % 500 == 0) {
          pacer.ClearStreamCache(1, true, true);
          pacer.SetStreamBandwidth(1, 2000 + n % 2000);
        }
      }
    };
    std::thread a(produce, 0);
    std::thread b(produce, 1);
    std::thread turns([&] {
      while (!done) {
        pacer.Process();
        clock.AdvanceMs(3);
      }
      // On a loaded machine both producers can finish before the first
      // turn; what they queued must still go out.
      for (int32_t extra = 0; extra < 10000 && output.sent.empty(); ++extra) {
        pacer.Process();
        clock.AdvanceMs(3);
      }
    });
    a.join();
    b.join();
    // Set only after both producers have been joined, so the turns go on for as long as anything
    // is being queued.
    done = true;
    turns.join();
  }
  EXPECT_EQ(pool.GetFreeCount(), pool.GetBufferNum()) << "every reference was dropped";
  EXPECT_GT(output.sent.size(), 0u);
}

}  // namespace
}  // namespace pacing_sender_test
}  // namespace trox
