/*
 * Exercises the FEC encoders from the outside in three stages: planning cuts a frame's units into
 * packets and groups, network reports choose the redundancy rate, and collecting gathers packets
 * until a group is full and the scheme emits parity. The stages share state inside the encoder, so
 * call order matters: the type and rate are set first, a plan is made before its packets are fed
 * in, and a plan also alters later plans and rates. Rates are percentages, and the parity expected
 * in the plans is ceil(packets * rate / 100). Expected numbers are literals, so a change to a
 * table or a rounding rule shows up here as a changed value.
 */
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "transport/recovery/fec/fec_dec_base.h"
#include "transport/recovery/fec/fec_enc_base.h"
#include "transport/recovery/fec/fec_plan.h"
#include "transport/recovery/fec/tests/fec_test_util.h"
#include "transport/trox/tests/trox_log_capture.h"
#include "platform/os/step_clock.h"

namespace trox {
namespace {

// The unit type defaults to 5, an IDR slice in H.264; tests that need an SPS, PPS or SEI pass 7, 8
// or 6. The kind is a separate input and is not derived from the type.
NalInfo Nal(uint32_t length, uint32_t kind, uint32_t type = 5) {
  NalInfo n;
  n.length = length;
  n.kind = kind;
  n.nalType = type;
  return n;
}

// Presets every entry to the payload cap, so that a test can tell an entry the planner wrote from
// one it left alone. The cap must match the encoder's: tests that call SetMaxDivideLength(1000)
// also pass 1000 here.
FrameFecInfo FreshPlan(uint32_t maxDivide = 1350) {
  FrameFecInfo plan;
  for (uint32_t& l : plan.packetLength) l = maxDivide;
  return plan;
}

// The third argument of SetFecInfo is 0, so each frame is planned by itself. Tests of multi-frame
// groups build their encoder by hand to pass 1 or 2 instead. An enableArq of 0 stops network
// reports from choosing a new rate.
std::unique_ptr<FecEncBase> MakeEncoder(TroxFecType type, int32_t enableArq, uint32_t rate) {
  std::unique_ptr<FecEncBase> enc = FecEncBase::Create(type, 0, TroxPacketId());
  enc->SetFecType(type, enableArq);
  enc->SetFecInfo(rate, true, 0, 0);
  return enc;
}

// A type without an implementation gives null and no default scheme: value 3 for the encoder,
// TROX_FEC_NONE for the decoder. Callers have to test the result.
TEST(FecFactories, CreateByType) {
  EXPECT_NE(FecEncBase::Create(TROX_FEC_SEC3, 0, TroxPacketId()), nullptr);
  EXPECT_NE(FecEncBase::Create(TROX_FEC_RERS, 0, TroxPacketId()), nullptr);
  EXPECT_EQ(FecEncBase::Create(static_cast<TroxFecType>(3), 0, TroxPacketId()), nullptr);
  EXPECT_NE(FecDecBase::Create(TROX_FEC_SEC3, 0), nullptr);
  EXPECT_NE(FecDecBase::Create(TROX_FEC_RERS, 0), nullptr);
  EXPECT_EQ(FecDecBase::Create(TROX_FEC_NONE, 0), nullptr);
}

// 5000 bytes at a cap of 1350 need 4 packets, and the planned length is 5000 / 4 + 1 = 1251. The
// extra byte covers the remainder of the division, so 4 packets hold the whole unit. remaining()
// then counts the packets the encoder still expects for this plan.
TEST(FecPlan, OneSliceAtMinimumOne) {
  auto enc = MakeEncoder(TROX_FEC_SEC3, 1, 0);
  TroxFrameInfo frame;
  frame.length = 5000;
  std::vector<NalInfo> nals = {Nal(5000, 7)};
  FrameFecInfo plan = FreshPlan();
  ASSERT_EQ(enc->CalcFecInfo(frame, nals, plan, false), 0);
  EXPECT_EQ(plan.packetLength[0], 1251u);
  EXPECT_EQ(plan.packetNum, 4u) << "one group of 4";
  EXPECT_EQ(plan.fecNum, 0u);
  EXPECT_EQ(plan.packetLength[1], 1350u) << "unplanned entries keep the stream's cap";
  EXPECT_EQ(enc->remaining(), 4);
}

// A frame too large for one group is split into equal groups. 30000 bytes at 1000 give 30 packets,
// which are raised to 36 = 2 * 18. The unit is then cut again at 30000 / 36 + 1 = 834 bytes,
// because keeping 1000 would yield only 30 packets and leave the second group short.
TEST(FecPlan, ThirtyPacketsRoundToThirtySixInTwoGroups) {
  auto enc = MakeEncoder(TROX_FEC_SEC3, 1, 20);
  enc->SetMaxDivideLength(1000);
  TroxFrameInfo frame;
  frame.length = 30000;
  std::vector<NalInfo> nals = {Nal(30000, 6)};
  FrameFecInfo plan = FreshPlan(1000);
  ASSERT_EQ(enc->CalcFecInfo(frame, nals, plan, false), 0);
  EXPECT_EQ(plan.packetLength[0], 834u) << "recut for 36 packets";
  EXPECT_EQ(plan.packetNum, 18u);
  EXPECT_EQ(plan.fecNum, 4u) << "ceil(18 * 20 / 100)";
  EXPECT_EQ(plan.redRate, 20u);
  // packetNum and fecNum describe one group, while remaining() covers the whole frame of both
  // groups.
  EXPECT_EQ(enc->remaining(), 36);
  EXPECT_EQ(enc->groupParity(), 4u);
  EXPECT_EQ(enc->groupSize(), 18u);
}

// The planner for streams without FEC must clear fecNum even when there are no units, or a reused
// plan would announce parity that nobody sends. Here 10000 bytes become 9 packets of at most 10000
// / 9 + 1 = 1112 bytes.
TEST(FecPlan, WithoutEncoder) {
  std::vector<NalInfo> nals = {Nal(10000, 7)};
  FrameFecInfo plan = FreshPlan();
  plan.fecNum = 7;
  EXPECT_EQ(CalcPktLenWithoutFec(nals, plan), 0);
  EXPECT_EQ(plan.packetLength[0], 1112u);
  EXPECT_EQ(plan.packetNum, 9u);
  EXPECT_EQ(plan.fecNum, 0u);
  FrameFecInfo empty = FreshPlan();
  empty.fecNum = 3;
  EXPECT_EQ(CalcPktLenWithoutFec({}, empty), 0);
  EXPECT_EQ(empty.fecNum, 0u);
  // More than 128 units: the first 128 are planned, nothing is written past
  // the plan.
  std::vector<NalInfo> many(200, Nal(100, 7));
  FrameFecInfo big = FreshPlan();
  EXPECT_EQ(CalcPktLenWithoutFec(many, big), 0);
  // Index 127 is the last unit that is planned; one packet of 100 / 1 + 1 = 101 bytes shows that
  // the entry was written.
  EXPECT_EQ(big.packetLength[127], 101u);
}

// Parameter sets travel whole, so their planned length is their exact size without the extra byte
// that cut slices get. The slice needs 3 packets at 1350, hence 3000 / 3 + 1 = 1001, and the total
// is 1 + 1 + 3 = 5. The SEI adds nothing to that total and its entry stays at the preset.
TEST(FecPlan, SingleUnitsAndSkippedUnits) {
  auto enc = MakeEncoder(TROX_FEC_SEC3, 1, 0);
  TroxFrameInfo frame;
  frame.length = 3100;
  // SPS, PPS, SEI (skipped), IDR slice.
  std::vector<NalInfo> nals = {Nal(20, 2, 7), Nal(8, 3, 8), Nal(40, 8, 6), Nal(3000, 6, 5)};
  FrameFecInfo plan = FreshPlan();
  ASSERT_EQ(enc->CalcFecInfo(frame, nals, plan, false), 0);
  EXPECT_EQ(plan.packetLength[0], 20u);
  EXPECT_EQ(plan.packetLength[1], 8u);
  EXPECT_EQ(plan.packetLength[2], 1350u) << "SEI takes no part";
  EXPECT_EQ(plan.packetLength[3], 1001u);
  EXPECT_EQ(plan.packetNum, 5u) << "two single units and three slice packets";
}

// A refusal is a return value of -1 with a log line that names the reason. The log texts are
// compared literally, so rewording a message in the encoder breaks this test.
TEST(FecPlan, RefusedFrames) {
  trox_test::ScopedLogCapture capture(kLogDebug);
  auto enc = MakeEncoder(TROX_FEC_SEC3, 1, 30);
  TroxFrameInfo frame;
  frame.length = 400;
  FrameFecInfo plan = FreshPlan();
  EXPECT_EQ(enc->CalcFecInfo(frame, {}, plan, false), -1);
  EXPECT_EQ(capture.Count("No nal"), 1u);
  std::vector<NalInfo> many(129, Nal(10, 7));
  EXPECT_EQ(enc->CalcFecInfo(frame, many, plan, false), -1);
  EXPECT_EQ(capture.Count("no expect nalInfoVec.size:129"), 1u);
  // Only an SPS and a PPS, with a minimum of 6 packets: nothing can be cut.
  std::vector<NalInfo> params = {Nal(20, 2, 7), Nal(8, 3, 8)};
  EXPECT_EQ(enc->CalcFecInfo(frame, params, plan, false), -1);
  EXPECT_EQ(capture.Count("Error maxNal 2, nalInfoVec.size 2"), 1u);
  // This comes last because the cap stays in the encoder and would decide the earlier cases too.
  // Zero must be caught before it is used as a divisor.
  enc->SetMaxDivideLength(0);
  std::vector<NalInfo> slice = {Nal(4000, 7)};
  EXPECT_EQ(enc->CalcFecInfo(frame, slice, plan, false), -1) << "a zero payload cap";
}

// At a cap of 1350 these frames would fit in 1 to 3 packets, so the counts come from the scheme's
// minimum, which grows with rate and size. More packets make parity finer: 2000 bytes at rate 30
// become 8 packets with ceil(8 * 30 / 100) = 3 parity, where 2 packets would need ceil(0.6) = 1,
// half the group. The LTR flag halves the minimum from 6 to 3.
TEST(FecPlan, Sec3MinimumPacketsAndParity) {
  struct Case {
    const char* name;
    uint32_t rate, length, height;
    bool ltrf;
    uint32_t packetNum, fecNum;
  } cases[] = {
      {"full rate, tall, large", 100, 3500, 720, false, 12, 12},
      {"rate 30, 2 kB", 30, 2000, 720, false, 8, 3},
      {"rate 10", 10, 2000, 720, false, 6, 1},
      {"rate 10 with LTR halves", 10, 2000, 720, true, 3, 1},
      {"tiny frame", 50, 60, 720, false, 1, 1},
  };
  for (const Case& c : cases) {
    // A new encoder per row keeps the group size and frame average of one case out of the next.
    auto enc = MakeEncoder(TROX_FEC_SEC3, 1, c.rate);
    TroxFrameInfo frame;
    frame.length = c.length;
    frame.encodeInfo2 = c.height;
    std::vector<NalInfo> nals = {Nal(c.length, 7)};
    FrameFecInfo plan = FreshPlan();
    ASSERT_EQ(enc->CalcFecInfo(frame, nals, plan, c.ltrf), 0) << c.name;
    EXPECT_EQ(plan.packetNum, c.packetNum) << c.name;
    EXPECT_EQ(plan.fecNum, c.fecNum) << c.name;
  }
}

// With the multi-frame value 1 the first small frame gets no parity and its 8 packets wait for the
// second frame. The joint group needs ceil(16 * 30 / 100) = 5 parity packets, where two separate
// groups would take 3 each, 6 in all.
TEST(FecPlan, Sec3MultiFrameCombinesTwoSmallFrames) {
  std::unique_ptr<FecEncBase> enc = FecEncBase::Create(TROX_FEC_SEC3, 0, TroxPacketId());
  enc->SetFecType(TROX_FEC_SEC3, 1);
  enc->SetFecInfo(30, true, 1, 0);
  TroxFrameInfo frame;
  frame.length = 2000;
  frame.encodeInfo2 = 720;
  frame.frameType = 3;
  std::vector<NalInfo> nals = {Nal(2000, 7)};
  FrameFecInfo plan = FreshPlan();
  ASSERT_EQ(enc->CalcFecInfo(frame, nals, plan, false), 0);
  EXPECT_EQ(plan.packetNum, 8u) << "first frame waits";
  EXPECT_EQ(plan.fecNum, 0u);
  FrameFecInfo next = FreshPlan();
  ASSERT_EQ(enc->CalcFecInfo(frame, nals, next, false), 0);
  EXPECT_EQ(next.packetNum, 16u) << "8 + 8";
  EXPECT_EQ(next.fecNum, 5u) << "ceil(16 * 30 / 100)";
}

// Covers state that one plan leaves for the next. The key frame lifts the rate from 0 to 25, so 3
// packets need ceil(0.75) = 1 parity in the plan, while the group parity becomes 2.
TEST(FecPlan, RersPlanUsesGroupSizeAsMinimum) {
  auto enc = MakeEncoder(TROX_FEC_RERS, 1, 0);
  TroxFrameInfo frame;
  frame.length = 3000;
  frame.frameType = 1;
  std::vector<NalInfo> nals = {Nal(3000, 6)};
  FrameFecInfo plan = FreshPlan();
  ASSERT_EQ(enc->CalcFecInfo(frame, nals, plan, false), 0);
  EXPECT_EQ(enc->redRate(), 25u) << "a key frame raises a zero rate";
  EXPECT_EQ(plan.packetNum, 3u);
  EXPECT_EQ(plan.fecNum, 1u);
  EXPECT_EQ(enc->groupParity(), 2u) << "group parity is rounded up to even";
  frame.frameType = 3;
  // 1000 bytes would fit into one packet, yet 3 are planned because the previous group size now
  // acts as the minimum. The frame average is (3000 + 1000) / 2 = 2000.
  frame.length = 1000;
  ASSERT_EQ(enc->CalcFecInfo(frame, {Nal(1000, 7)}, plan, false), 0);
  EXPECT_EQ(enc->redRate(), 25u) << "and it stays";
  EXPECT_EQ(plan.packetNum, 3u) << "minimum = the last plan's group size";
  EXPECT_EQ(enc->averageFrameLength(), 2000u);
}

// Loss is in whole percent and the round trip time in milliseconds. The time of the report is an
// explicit input, so tests move time forward without touching a clock.
NetworkStatus Report(uint32_t loss, uint32_t rtt, uint64_t timeMs, uint32_t bandwidth = 1000) {
  NetworkStatus s;
  s.lostRate = loss;
  s.rtt = rtt;
  s.timeMs = timeMs;
  s.bandwidth = bandwidth;
  return s;
}

// Inputs stay clear of the class boundaries: the rule compares a
// single-precision value with the boundaries.
TEST(FecRate, Sec3Table) {
  // The adj in the row names is the loss fraction raised to the power K + 1: 3 percent with K 1
  // gives 0.03 * 0.03 = 0.0009, and 9 percent with K 0 stays 0.09. A longer round trip lowers K,
  // so the same loss asks for more parity at 400 ms than at 120 ms: 12 percent gives 66 instead of
  // 10.
  struct Row {
    const char* name;
    uint32_t loss, rtt, rate;
  } rows[] = {
      {"K 2, short rtt", 10, 40, 0},
      {"K 1, rtt 120, adj 0.0009", 3, 120, 10},
      {"K 1, adj 0.0144", 12, 120, 10},
      {"K 1, adj 0.0196", 14, 120, 20},
      {"K 0, adj 0.09", 9, 310, 50},
      {"K 0, adj 0.04", 4, 400, 30},
      {"K 0, adj 0.07", 7, 400, 40},
      {"K 0, adj 0.12", 12, 400, 66},
      {"K 0, adj 0.2", 20, 400, 100},
      {"no loss", 0, 400, 0},
  };
  for (const Row& r : rows) {
    auto enc = MakeEncoder(TROX_FEC_SEC3, 1, 0);
    // 999 is no possible rate, so a report that failed to write its output would not pass, not
    // even in the rows that expect 0.
    uint32_t out = 999;
    enc->UpdateNetworkStatus(Report(r.loss, r.rtt, 1000), out);
    EXPECT_EQ(out, r.rate) << r.name;
  }
}

// With ARQ off the loss no longer selects a rate: 50 percent loss at 400 ms leaves the configured
// 40 in place.
TEST(FecRate, Sec3WithoutArqKeepsTheRateButHoldsPeaks) {
  auto enc = MakeEncoder(TROX_FEC_SEC3, 0, 40);
  uint32_t out = 0;
  enc->UpdateNetworkStatus(Report(50, 400, 1000), out);
  EXPECT_EQ(out, 40u);
  EXPECT_EQ(enc->calRedRate(), 40u);
}

TEST(FecRate, RersZeroLossAndEfficiencyRows) {
  auto enc = MakeEncoder(TROX_FEC_RERS, 1, 50);
  uint32_t out = 99;
  platform::os::ManualClock clock(0);
  enc->SetClock(&clock);
  enc->SetFecInfo(0, true, 0, 0);
  enc->UpdateNetworkStatus(Report(0, 40, 1000), out);
  EXPECT_EQ(out, 0u);

  // No frame has been planned on this encoder, so the row is picked with the starting average of
  // 12000. The rate is 2 parities for 16 packets, 12.5 percent cut down to 12.
  auto twelveK = MakeEncoder(TROX_FEC_RERS, 1, 0);
  twelveK->UpdateNetworkStatus(Report(10, 40, 1000), out);
  EXPECT_EQ(out, 12u) << "F = 12000: the 16-packet row with 2 parities";
  EXPECT_EQ(twelveK->groupSize(), 16u);

  // Planning one 3000-byte frame first replaces the starting average, and the same report now
  // selects the smaller group: 2 parities for 8 packets are 25 percent.
  auto threeK = MakeEncoder(TROX_FEC_RERS, 1, 0);
  TroxFrameInfo frame;
  frame.length = 3000;
  FrameFecInfo plan = FreshPlan();
  ASSERT_EQ(threeK->CalcFecInfo(frame, {Nal(3000, 7)}, plan, false), 0);
  threeK->UpdateNetworkStatus(Report(10, 40, 1000), out);
  EXPECT_EQ(out, 25u) << "F = 3000: the 8-packet row";
  EXPECT_EQ(threeK->groupSize(), 8u);

  auto heavy = MakeEncoder(TROX_FEC_RERS, 1, 0);
  heavy->UpdateNetworkStatus(Report(70, 400, 1000), out);
  EXPECT_EQ(out, 100u);
  EXPECT_EQ(heavy->groupSize(), 24u);
}

// The first report counts in full, with no ramp from zero, and the second gives (10 + 20) / 2 =
// 15, so the samples have equal weight.
TEST(FecRate, LossSmoothingIsARunningMean) {
  auto enc = MakeEncoder(TROX_FEC_RERS, 1, 0);
  uint32_t out = 0;
  enc->UpdateNetworkStatus(Report(10, 40, 0), out);
  EXPECT_FLOAT_EQ(enc->smoothedLoss(), 10.0f);
  enc->UpdateNetworkStatus(Report(20, 40, 0), out);
  EXPECT_FLOAT_EQ(enc->smoothedLoss(), 15.0f);
  for (int i = 0; i < 30; ++i) enc->UpdateNetworkStatus(Report(0, 40, 0), out);
  EXPECT_LT(enc->smoothedLoss(), 1.0f) << "old losses leave the history";
}

// Traces how the rate decays from a peak of 50 towards a new rate of 20. Elapsed time comes from
// the reports' timestamps, since the manual clock stays at 0. The half-way value at 8 s is (50 +
// 20) / 2 = 35, and it applies only with the longer round trip.
TEST(FecRate, PeakHoldRaisesAtOnceAndFallsSlowly) {
  platform::os::ManualClock clock(0);
  std::unique_ptr<FecEncBase> enc = FecEncBase::Create(TROX_FEC_SEC3, 0, TroxPacketId());
  enc->SetClock(&clock);
  enc->SetFecType(TROX_FEC_SEC3, 0);  // the rule keeps what UpdateRedRate set
  enc->SetFecInfo(50, true, 0, 0);
  uint32_t out = 0;
  // The new rate is set again before each report because the report's output becomes the encoder's
  // rate; without this the held value would be taken as the next input.
  enc->UpdateRedRate(20);
  enc->UpdateNetworkStatus(Report(0, 150, 3000), out);
  EXPECT_EQ(out, 50u) << "3 s: the peak holds";
  enc->UpdateRedRate(20);
  enc->UpdateNetworkStatus(Report(0, 150, 8000), out);
  EXPECT_EQ(out, 35u) << "8 s with rtt 150: half-way";
  enc->UpdateRedRate(20);
  enc->UpdateNetworkStatus(Report(0, 50, 9000), out);
  EXPECT_EQ(out, 20u) << "9 s with a short rtt: the new rate";
  enc->UpdateRedRate(20);
  enc->UpdateNetworkStatus(Report(0, 150, 13000), out);
  EXPECT_EQ(out, 20u) << "13 s: the peak is replaced";
  // 30 lies above the peak of 20 that was stored at 13 s, but below the original 50, so this step
  // also proves that the old peak is gone.
  enc->UpdateRedRate(30);
  enc->UpdateNetworkStatus(Report(0, 150, 14000), out);
  EXPECT_EQ(out, 30u) << "a higher rate is taken at once";
}

TEST(FecRate, SetFecInfoClamps) {
  auto enc = MakeEncoder(TROX_FEC_SEC3, 1, 150);
  EXPECT_EQ(enc->redRate(), 100u);
}

// Collecting packets into groups and handing them to the scheme.
class CollectTest : public ::testing::Test {
 protected:
  // Sequence numbers run on without gaps, as a group must be a contiguous range. The fixture keeps
  // the reference that MakeSource returns, so tests can read refCount after the encoder has
  // finished with a packet.
  RtpBufferWrapper* Packet(bool marker, uint32_t payload = 100) {
    fec_test::SourceSpec spec;
    spec.marker = marker;
    spec.payloadLength = payload;
    RtpBufferWrapper* w = fec_test::MakeSource(pool_.get(), seq_++, spec, rng_);
    held_.push_back(w);
    return w;
  }
  // Runs after the test body, so an encoder local to a test has already dropped its references
  // when the fixture gives up the last one.
  void TearDown() override { fec_test::ReleaseAll(&held_); }

  fec_test::TestPool pool_;
  fec_test::ParitySink sink_;
  std::vector<RtpBufferWrapper*> held_;
  std::mt19937 rng_{3};
  uint16_t seq_ = 1;
};

// Without a plan a group has two possible ends, the marker or the 40th packet, whichever comes
// first. Parity is computed from the real group size and rounded up to even: 40 packets give 4, 4
// packets give ceil(0.4) = 1 and then 2.
TEST_F(CollectTest, UnplannedGroupsEndAtMarkerOrFortyPackets) {
  auto enc = MakeEncoder(TROX_FEC_SEC3, 1, 10);
  enc->SetBufferPool(pool_.get());
  enc->RegisterPacketDeliverCallback(&sink_);
  enc->SetPacketSource(kPacketSourceUnplanned);
  for (int i = 0; i < 39; ++i) enc->InputPacket(Packet(false));
  EXPECT_EQ(enc->collected(), 39u);
  EXPECT_TRUE(sink_.packets.empty());
  enc->InputPacket(Packet(false));
  EXPECT_EQ(enc->collected(), 0u) << "the 40th packet ends the group without a marker";
  EXPECT_EQ(enc->groupParity(), 4u) << "ceil(10 * 40 / 100)";
  EXPECT_EQ(sink_.packets.size(), 4u);
  sink_.Clear();
  for (int i = 0; i < 4; ++i) enc->InputPacket(Packet(i == 3));
  EXPECT_EQ(enc->collected(), 0u);
  EXPECT_EQ(sink_.packets.size(), 2u) << "ceil(10 * 4 / 100) = 1, rounded to even";
}

TEST_F(CollectTest, PlannedGroupsFollowThePlan) {
  auto enc = MakeEncoder(TROX_FEC_SEC3, 1, 20);
  enc->SetBufferPool(pool_.get());
  enc->RegisterPacketDeliverCallback(&sink_);
  enc->SetMaxDivideLength(1000);
  TroxFrameInfo frame;
  frame.length = 30000;
  FrameFecInfo plan = FreshPlan(1000);
  ASSERT_EQ(enc->CalcFecInfo(frame, {Nal(30000, 6)}, plan, false), 0);
  // Only the last packet carries a marker, so the first group has to end after 18 packets by the
  // plan alone. If groups waited for the marker, all 36 would fall into one.
  for (int i = 0; i < 36; ++i) enc->InputPacket(Packet(i == 35, 834));
  EXPECT_EQ(sink_.packets.size(), 8u) << "two groups of 18 with 4 parity each";
  EXPECT_EQ(enc->remaining(), 0);
}

// At rate 0 no parity can follow, so holding packets would only pin pool buffers. The count of 1
// is the fixture's own reference.
TEST_F(CollectTest, ZeroRateKeepsNothing) {
  auto enc = MakeEncoder(TROX_FEC_SEC3, 1, 0);
  enc->SetBufferPool(pool_.get());
  enc->RegisterPacketDeliverCallback(&sink_);
  RtpBufferWrapper* w = Packet(false);
  enc->InputPacket(w);
  EXPECT_EQ(enc->collected(), 0u);
  EXPECT_EQ(w->refCount, 1) << "no reference was taken";
  // A null packet has to be ignored; the test passes if this call returns.
  enc->InputPacket(nullptr);
}

// Guards against unbounded growth when no rule ends a group: of 200 packets without a marker, at
// most kMaxGroupPackets may be held at the end.
TEST_F(CollectTest, AGroupThatNeverCompletesIsBounded) {
  std::unique_ptr<FecEncBase> enc = FecEncBase::Create(TROX_FEC_SEC3, 0, TroxPacketId());
  enc->SetFecType(TROX_FEC_SEC3, 1);
  enc->SetFecInfo(20, true, 2, 0);  // a multi-frame value that completes nothing
  enc->SetBufferPool(pool_.get());
  for (int i = 0; i < 200; ++i) enc->InputPacket(Packet(false));
  EXPECT_LE(enc->collected(), kMaxGroupPackets);
  // The encoder is destroyed before the counts are read, because packets still in its unfinished
  // group would show a second reference.
  enc.reset();
  for (RtpBufferWrapper* w : held_) EXPECT_EQ(w->refCount, 1) << "the encoder let go of everything";
}

// The packets, the unit list and the sink's capacity are prepared outside the measured scope, so
// that only the encoder's own allocations are counted.
TEST_F(CollectTest, CollectingAllocatesNothing) {
  auto enc = MakeEncoder(TROX_FEC_RERS, 1, 30);
  enc->SetBufferPool(pool_.get());
  enc->RegisterPacketDeliverCallback(&sink_);
  enc->SetMaxDivideLength(1200);
  std::vector<RtpBufferWrapper*> packets;
  for (int i = 0; i < 48; ++i) packets.push_back(Packet(i % 24 == 23, 1150));
  TroxFrameInfo frame;
  frame.length = 24 * 1150;
  sink_.packets.reserve(64);
  const std::vector<NalInfo> nals = {Nal(24 * 1150, 7)};
  // The first round is a warm-up in which lazily created buffers may still be allocated; the count
  // is checked in the second round only.
  for (int round = 0; round < 2; ++round) {
    FrameFecInfo plan = FreshPlan(1200);
    rtc_testing::AllocScope scope;
    ASSERT_EQ(enc->CalcFecInfo(frame, nals, plan, false), 0);
    for (int i = 0; i < 24; ++i) enc->InputPacket(packets[round * 24 + i]);
    if (round == 1) {
      EXPECT_EQ(scope.Count(), 0u) << "planning, collecting and encoding a frame";
    }
  }
  EXPECT_FALSE(sink_.packets.empty());
}

}  // namespace
}  // namespace trox
