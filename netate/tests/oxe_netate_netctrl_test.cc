// Bandwidth and redundancy control: parameter checks and corrections, the
// rate decision from send rate and loss, the codec and redundancy step on
// each ladder, the loss-history and burst-based redundancy estimates, block
// processing, and safe answers on empty statistics.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "netate/core/oxe_netate_netctrl.h"
#include "netate/tests/netate_test_util.h"

namespace {

// The send codec as the stream would expose it through the front.
struct FakeCodec {
  // The live codec settings. The control reads and writes them only through Get and Set, so the
  // tests check its decisions here.
  OXE_SendCodecInfo info{};
  // A non-zero result makes the callback fail and leaves `info` as it was.
  int32_t getResult = 0;
  int32_t setResult = 0;
  int setCalls = 0;

  FakeCodec(const char* name, int32_t freq, int32_t rate, int32_t packet) {
    // `info` is zeroed first and one byte is held back, so the name stays terminated even when it
    // is cut.
    std::strncpy(info.cCodecName, name, sizeof(info.cCodecName) - 1);
    info.iSampleFreq = freq;
    info.iRate = rate;
    info.iPacketSize = packet;
  }
  static int32_t Get(void* user, OXE_SendCodecInfo* out) {
    auto* f = static_cast<FakeCodec*>(user);
    if (f->getResult != 0) return f->getResult;
    *out = f->info;
    return 0;
  }
  static int32_t Set(void* user, const OXE_SendCodecInfo* in) {
    auto* f = static_cast<FakeCodec*>(user);
    // Counted before the failure check, so refused attempts show up too.
    f->setCalls++;
    if (f->setResult != 0) return f->setResult;
    f->info = *in;
    return 0;
  }
};

OXE_NETATE_PARAMS_STRU Params16k(int32_t maxRate = 150000) {
  // Packet sizes are in samples: 320 to 640 at 16 kHz is 20 to 40 ms. Coverage 950 and loss
  // threshold 50 are per mille. The maximum rate also selects the loss policy: the policy test
  // uses 150000 for high, 100000 for middle and 50000 for low.
  return OXE_NETATE_PARAMS_STRU{1, 30000, 7000, maxRate, 640, 320, 0, 6, 950, 50};
}

int32_t Enable(OXE_NETATE_NETCTRL_STRU* ctrl, OXE_NETATE_PARAMS_STRU p) {
  return OXE_NetATE_NetCtrl_SetParams(ctrl, &p);
}

struct Ctrl {
  std::unique_ptr<OXE_NETATE_NETCTRL_STRU> c{new OXE_NETATE_NETCTRL_STRU()};
  explicit Ctrl(FakeCodec* codec) {
    OXE_NetATE_NetCtrl_Init(c.get());
    // The codec is handed over as a raw user pointer and comes back in the callbacks, so it must
    // outlive the control.
    OXE_NetATE_NetCtrl_RegCodec(c.get(), &FakeCodec::Set, &FakeCodec::Get, codec);
  }
  OXE_NETATE_NETCTRL_STRU* operator->() { return c.get(); }
  OXE_NETATE_NETCTRL_STRU* get() { return c.get(); }
};

// A short-term table with `counts[k]` bursts of k + 1 lost packets.
std::vector<OXE_NMI_PAIR> Table(std::vector<uint32_t> counts) {
  // The control receives only a pointer to the table, so the table has its full OXE_NMI_PAIRS
  // entries even when few counts are given.
  std::vector<OXE_NMI_PAIR> t(OXE_NMI_PAIRS, OXE_NMI_PAIR{0, 0});
  for (size_t k = 0; k < counts.size() && k < 10; ++k) t[k].uiCount = counts[k];
  return t;
}

TEST(NetCtrlTest, ParameterChecksAndCorrections) {
  struct Case {
    const char* name;
    OXE_NETATE_PARAMS_STRU p;
    const char* codec;
    int32_t freq;
    int32_t want;
  };
  const OXE_NETATE_PARAMS_STRU ok = Params16k();
  // Copies the valid set and edits it, so a refused row differs from the accepted one only in the
  // fields it names.
  auto with = [&ok](auto edit) {
    OXE_NETATE_PARAMS_STRU p = ok;
    edit(p);
    return p;
  };
  // The 30-ms row has 480 samples at 16 kHz: it lies below the maximum of 640 and is refused for
  // its length, not for its order. With mode 0 even a start rate of -5 passes, because nothing is
  // checked when the control is switched off.
  const Case cases[] = {
      {"valid", ok, "opus", 16000, OXE_NETATE_OK},
      {"mode 0 only disables", with([](auto& p) {
         p.iMode = 0;
         p.iStartBitRate = -5;
       }),
       "opus", 16000, OXE_NETATE_OK},
      {"start below minimum", with([](auto& p) { p.iStartBitRate = 6999; }), "opus", 16000,
       OXE_NETATE_ERR_PARAM},
      {"max packet below min", with([](auto& p) { p.iMaxPacketSize = 160; }), "opus", 16000,
       OXE_NETATE_ERR_PARAM},
      {"max rate below start", with([](auto& p) { p.iMaxBitRate = 29999; }), "opus", 16000,
       OXE_NETATE_ERR_PARAM},
      {"zero minimum rate", with([](auto& p) {
         p.iMinBitRate = 0;
         p.iStartBitRate = 0;
       }),
       "opus", 16000, OXE_NETATE_ERR_PARAM},
      {"packet of 30 ms", with([](auto& p) { p.iMinPacketSize = 480; }), "opus", 16000,
       OXE_NETATE_ERR_PARAM},
      {"not opus", ok, "g722", 16000, OXE_NETATE_ERR_CODEC},
      {"44.1 kHz", ok, "opus", 44100, OXE_NETATE_ERR_CODEC},
  };
  for (const Case& c : cases) {
    FakeCodec codec(c.codec, c.freq, 20000, 320);
    Ctrl ctrl(&codec);
    EXPECT_EQ(OXE_NetATE_NetCtrl_SetParams(ctrl.get(), &c.p), c.want) << c.name;
    EXPECT_EQ(ctrl->ucEnabled, c.want == OXE_NETATE_OK && c.p.iMode == 1 ? 1 : 0) << c.name;
  }

  // Out-of-range settings are corrected, not refused.
  struct Fix {
    int32_t maxDepth, coverage, threshold, depth;
    int32_t wantMaxDepth, wantCoverage, wantThreshold, wantDepth;
  };
  // Maximum depth is kept within 3 to 10, coverage within 800 to 1000 and threshold within 10 to
  // 500; a value outside falls back to 6, 950 or 50. The depth is clamped instead, to 0 up to the
  // corrected maximum: in the last row the maximum 11 first becomes 6, and then the depth 11
  // becomes 6 too. Correcting the depth first would leave it above the maximum.
  const Fix fixes[] = {
      {2, 799, 9, 7, 6, 950, 50, 6},
      {3, 800, 10, 3, 3, 800, 10, 3},
      {10, 1000, 500, -1, 10, 1000, 500, 0},
      {11, 1001, 501, 11, 6, 950, 50, 6},
  };
  for (const Fix& f : fixes) {
    FakeCodec codec("opus", 16000, 20000, 320);
    Ctrl ctrl(&codec);
    OXE_NETATE_PARAMS_STRU p = ok;
    p.iMaxRedDepth = f.maxDepth;
    p.iCoverage = f.coverage;
    p.iLossThreshold = f.threshold;
    p.iRedDepth = f.depth;
    ASSERT_EQ(OXE_NetATE_NetCtrl_SetParams(ctrl.get(), &p), 0);
    EXPECT_EQ(ctrl->stParams.iMaxRedDepth, f.wantMaxDepth) << f.maxDepth;
    EXPECT_EQ(ctrl->stParams.iCoverage, f.wantCoverage) << f.coverage;
    EXPECT_EQ(ctrl->stParams.iLossThreshold, f.wantThreshold) << f.threshold;
    EXPECT_EQ(ctrl->stParams.iRedDepth, f.wantDepth) << f.depth;
  }
}

TEST(NetCtrlTest, RateRangeFollowsTheLadder) {
  // Both rates are rounded down to a ladder step. A minimum of 10001 gives index 1 (10000) and a
  // start of 29999 gives index 8 (28000). A minimum of 6999 lies below the ladder and gives index
  // 0.
  struct Case {
    int32_t minRate, startRate;
    int32_t wantLow, wantHigh;
  };
  // 16 kHz ladder: 7000 10000 12000 15000 18000 20000 23000 25000 28000 30000.
  const Case cases[] = {
      {6999, 14999, 0, 2},  {7000, 15000, 0, 3},  {9999, 15001, 0, 3},
      {10000, 30000, 1, 9}, {10001, 29999, 1, 8}, {30000, 30000, 9, 9},
  };
  for (const Case& c : cases) {
    FakeCodec codec("opus", 16000, 20000, 320);
    Ctrl ctrl(&codec);
    OXE_NETATE_PARAMS_STRU p = Params16k();
    p.iMinBitRate = c.minRate;
    p.iStartBitRate = c.startRate;
    ASSERT_EQ(OXE_NetATE_NetCtrl_SetParams(ctrl.get(), &p), 0) << c.minRate;
    EXPECT_EQ(ctrl->iLowIndex, c.wantLow) << c.minRate;
    EXPECT_EQ(ctrl->iHighIndex, c.wantHigh) << c.startRate;
  }
}

TEST(NetCtrlTest, CodecIsMovedIntoTheRangeAndLongPacketsCapped) {
  FakeCodec codec("opus", 16000, 64000, 960);  // above the start step, 60 ms
  Ctrl ctrl(&codec);
  OXE_NETATE_PARAMS_STRU p = Params16k();
  p.iMaxPacketSize = 960;
  // The codec starts outside the range in both respects: 64000 is pulled down to the start step
  // 30000, and the 60-ms packet goes to the minimum of 320 samples.
  ASSERT_EQ(OXE_NetATE_NetCtrl_SetParams(ctrl.get(), &p), 0);
  EXPECT_EQ(codec.info.iRate, 30000);
  EXPECT_EQ(codec.info.iPacketSize, 320);
  EXPECT_EQ(ctrl->stParams.iMaxPacketSize, 640) << "60 ms range is capped at 40 ms";

  FakeCodec failing("opus", 16000, 64000, 320);
  // The codec again starts above the range, so enabling has to write to it and meets the failure.
  failing.setResult = -1;
  Ctrl other(&failing);
  EXPECT_EQ(OXE_NetATE_NetCtrl_SetParams(other.get(), &p), OXE_NETATE_ERR_SET_CODEC);
  // The set failure is still in place, but the get error is reported: the codec is read before it
  // is written.
  failing.getResult = -1;
  EXPECT_EQ(OXE_NetATE_NetCtrl_SetParams(other.get(), &p), OXE_NETATE_ERR_GET_CODEC);
}

// Steps are judged by codec rate plus header rate. Headers cost 16000 bit/s at 20 ms and 8000 at
// 40 ms. Lowering from 15000 at 20 ms (31000 in all) ends at 20000 at 40 ms (28000 in all), so the
// codec rate rises while the load falls. Raising from 30000 at 40 ms (38000) ends at 25000 at 20
// ms (41000).
TEST(NetCtrlTest, CodecStepDecisionsPerLadder) {
  struct Case {
    const char* name;
    int32_t freq, rate, packet, output, curLoss, accOut;
    int32_t wantRate, wantPacket;
    bool wantSet;
  };
  // 16 kHz: headers 16000 bit/s at 20 ms, lowering steps 2000, raising 3000.
  const Case cases[] = {
      {"lower one step mid ladder", 16000, 20000, 320, -1, 100, 0, 18000, 320, true},
      {"lower low on the ladder lengthens the packet", 16000, 15000, 320, -1, 100, 0, 20000, 640,
       true},
      {"hold keeps rate", 16000, 20000, 320, 0, 100, 0, 20000, 320, true},
      {"raise waits for five", 16000, 20000, 320, 1, 0, 0, 20000, 320, false},
      {"fifth raise steps up", 16000, 20000, 320, 1, 0, 4, 23000, 320, true},
      {"raise at the top shortens the packet", 16000, 30000, 640, 1, 100, 4, 25000, 320, true},
      {"48 kHz lower one step", 48000, 48000, 960, -1, 100, 0, 44000, 960, true},
      {"24 kHz lower one step", 24000, 27000, 480, -1, 100, 0, 26000, 480, true},
  };
  for (const Case& c : cases) {
    FakeCodec codec("opus", c.freq, c.rate, c.packet);
    Ctrl ctrl(&codec);
    OXE_NETATE_PARAMS_STRU p = Params16k();
    if (c.freq == 48000) p = {1, 64000, 32000, 150000, 1920, 960, 0, 6, 950, 50};
    if (c.freq == 24000) p = {1, 31000, 22000, 150000, 960, 480, 0, 6, 950, 50};
    ASSERT_EQ(OXE_NetATE_NetCtrl_SetParams(ctrl.get(), &p), 0) << c.name;
    // Enabling may already have moved the codec, so the row's starting point is put back and the
    // call counter cleared before the step under test.
    codec.info.iRate = c.rate;
    codec.info.iPacketSize = c.packet;
    codec.setCalls = 0;
    ctrl->iCurLoss = c.curLoss;
    // Raises already collected: 4 plus this one makes the fifth, which takes effect.
    ctrl->cAccOut = static_cast<int8_t>(c.accOut);
    EXPECT_EQ(OXE_NetATE_NetATE_NetCtrl_SetCodecAndRed(ctrl.get(), c.output), 0) << c.name;
    EXPECT_EQ(codec.info.iRate, c.wantRate) << c.name;
    EXPECT_EQ(codec.info.iPacketSize, c.wantPacket) << c.name;
    // A hold still writes the unchanged settings once, while a raise that is waiting does not
    // touch the codec.
    EXPECT_EQ(codec.setCalls, c.wantSet ? 1 : 0) << c.name;
  }
}

TEST(NetCtrlTest, LossHistoryDecidesWhetherRedundancyIsNeeded) {
  // Three ways lead to redundancy, and none applies before the tenth report: a high average over a
  // short history, at least five high reports among the last 20, or a high long average backed by
  // a recent high report.
  struct Case {
    const char* name;
    std::vector<int32_t> losses;  // oldest first, per mille
    bool wantNeeded;
  };
  auto repeat = [](int n, int32_t v) { return std::vector<int32_t>(n, v); };
  auto join = [](std::vector<int32_t> a, const std::vector<int32_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // The threshold is 50, so five high reports must sum to more than 20 * 50 = 1000: five of 201
  // make 1005 and pass, five of 200 make 1000 and do not. Their average over 45 reports is about
  // 22, so the average rule stays out of it. In the last two rows the average over 40 reports is
  // about 51 either way; only the newest report, 50 or 49, decides.
  const Case cases[] = {
      {"nine reports never add redundancy", repeat(9, 300), false},
      {"ten reports average just below", repeat(10, 49), false},
      {"ten reports average at threshold", repeat(10, 50), true},
      {"ten reports average above", repeat(10, 51), true},
      {"five high of the last 20 summing above 20x",
       join(repeat(25, 0), join(repeat(5, 201), repeat(15, 0))), true},
      {"five high summing exactly 20x", join(repeat(25, 0), join(repeat(5, 200), repeat(15, 0))),
       false},
      {"high average with one recent at threshold",
       join(repeat(20, 100), join(repeat(19, 0), {50})), true},
      {"high average without a recent high", join(repeat(20, 100), join(repeat(19, 0), {49})),
       false},
  };
  for (const Case& c : cases) {
    FakeCodec codec("opus", 16000, 30000, 320);
    Ctrl ctrl(&codec);
    ASSERT_EQ(Enable(ctrl.get(), Params16k(100000)), 0);
    const auto table = Table({1});  // one single loss per window: no burst estimate
    for (int32_t loss : c.losses)
      OXE_NetATE_NetCtrl_PutNetModelInfo(ctrl.get(), table.data(), loss);
    // Fixes the current loss after the reports, so the rows differ only in their history.
    ctrl->iCurLoss = 100;
    ASSERT_EQ(OXE_NetATE_NetATE_NetCtrl_SetCodecAndRed(ctrl.get(), 0), 0) << c.name;
    EXPECT_EQ(ctrl->ucRedNeeded != 0, c.wantNeeded) << c.name;
    EXPECT_EQ(OXE_NetATE_NetCtrl_GetNeededRed(ctrl.get()), c.wantNeeded ? 1u : 0u) << c.name;
  }
}

TEST(NetCtrlTest, CoverageDepthFromBurstTotals) {
  struct Case {
    std::vector<uint32_t> totals;  // bursts of 1, 2, ... lost packets
    uint32_t wantDepth;
  };
  // The depth is the smallest one whose share of all bursts reaches the coverage of 950. In the
  // third row depths 1, 2 and 3 cover 17, 18 and 19 of 20 bursts, or 850, 900 and 950 per mille.
  const Case cases[] = {
      {{19, 0, 0, 0, 1}, 1},  // 950 per mille covered by depth 1
      {{18, 1, 0, 0, 1}, 2},  // 900 at 1, 950 at 2
      {{17, 1, 1, 0, 1}, 3},
  };
  for (const Case& c : cases) {
    FakeCodec codec("opus", 16000, 30000, 320);
    Ctrl ctrl(&codec);
    ASSERT_EQ(Enable(ctrl.get(), Params16k(100000)), 0);
    const auto table = Table({});
    // Ten reports above the threshold make redundancy needed; their empty tables add no bursts to
    // the totals set below.
    for (int i = 0; i < 10; ++i) OXE_NetATE_NetCtrl_PutNetModelInfo(ctrl.get(), table.data(), 100);
    uint32_t sum = 0;
    for (size_t k = 0; k < c.totals.size(); ++k) {
      ctrl->auiBurstTotal[k] = c.totals[k];
      sum += c.totals[k];
    }
    // The sum must match the totals, since the covered share is taken from it.
    ctrl->uiBurstSum = sum;
    ASSERT_EQ(OXE_NetATE_NetATE_NetCtrl_SetCodecAndRed(ctrl.get(), 0), 0);
    EXPECT_EQ(OXE_NetATE_NetCtrl_GetNeededRed(ctrl.get()), c.wantDepth) << c.totals[0];
  }
}

TEST(NetCtrlTest, BurstEstimateRisesQuicklyAndDecaysSlowly) {
  struct Case {
    std::vector<uint32_t> counts;
    int32_t wantLevel;
    int32_t wantEstimate;
  };
  // The levels match 100 times the length of the second longest burst: a single burst of five
  // gives 0, and bursts of two and seven give 200. The estimate gains at most one depth per
  // window, so even level 1000 gives 1 from a fresh control.
  const Case first[] = {
      {{}, 0, 0},
      {{0, 0, 0, 0, 1}, 0, 0},
      {{2}, 100, 1},
      {{0, 0, 2}, 300, 1},
      {{0, 1, 0, 0, 0, 0, 1}, 200, 1},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 2}, 1000, 1},
  };
  FakeCodec codec("opus", 16000, 30000, 320);
  for (const Case& c : first) {
    // A new control for each row, because level and estimate carry over between windows.
    Ctrl ctrl(&codec);
    const auto table = Table(c.counts);
    OXE_NetATE_NetCtrl_PutNetModelInfo(ctrl.get(), table.data(), 0);
    OXE_NetATE_NetCtrl_LongTermRed(ctrl.get());
    EXPECT_EQ(ctrl->iLongLevel, c.wantLevel);
    EXPECT_EQ(ctrl->iLongRed, c.wantEstimate);
  }

  // Two bursts of three in every window: 1, 2, 3 and there it stays.
  Ctrl ctrl(&codec);
  const auto bursty = Table({0, 0, 2});
  std::vector<int32_t> estimates;
  for (int i = 0; i < 6; ++i) {
    OXE_NetATE_NetCtrl_PutNetModelInfo(ctrl.get(), bursty.data(), 120);
    OXE_NetATE_NetCtrl_LongTermRed(ctrl.get());
    estimates.push_back(ctrl->iLongRed);
  }
  EXPECT_EQ(estimates, (std::vector<int32_t>{1, 2, 3, 3, 3, 3}));
  // Clean windows: the level falls by 20 per window while far above the
  // estimate, then by a fifth of the distance; the last depth goes slowest.
  const auto clean = Table({});
  std::vector<int32_t> decay;
  for (int i = 0; i < 24; ++i) {
    OXE_NetATE_NetCtrl_PutNetModelInfo(ctrl.get(), clean.data(), 0);
    OXE_NetATE_NetCtrl_LongTermRed(ctrl.get());
    decay.push_back(ctrl->iLongRed);
  }
  // Four windows at 3, five at 2 and twelve at 1: redundancy outlasts the last burst by 21 clean
  // windows.
  std::vector<int32_t> want = {3, 3, 3, 3, 2, 2, 2, 2, 2};
  want.insert(want.end(), 12, 1);
  want.insert(want.end(), 3, 0);
  EXPECT_EQ(decay, want);
}

TEST(NetCtrlTest, BandwidthDecisionTable) {
  struct Case {
    const char* name;
    uint32_t accRate;  // bytes per second, one sample
    int32_t accLoss;
    uint32_t sendRate;
    int32_t curLoss;
    int8_t lastOut;
    int32_t level;
    int32_t hope;
    int32_t wantOut;
    int32_t wantLevel;
  };
  // The level follows a raise: output 1 adds 1 and output 2 adds 2, but 5 + 2 stops at 6. A
  // lowering first uses up the level, so 5 becomes 4 with output 0, and only at level 0 is -1
  // given out. A raise counts as visible once the send rate reaches 85 per cent of the hoped-for
  // rate: 8500 of 10000 does, 8499 does not.
  const Case cases[] = {
      {"no loss raises", 10000, 0, 10000, 0, 0, 5, 0, 1, 6},
      {"no loss after a lowering holds", 10000, 0, 10000, 0, -1, 5, 0, 0, 5},
      {"rate fell, loss steady", 10000, 0, 7000, 0, -1, 3, 0, 2, 5},
      {"loss fell much more than rate", 10000, 300, 7000, 250, 0, 3, 0, 1, 4},
      {"raise not yet visible waits", 10000, 100, 8499, 100, 1, 5, 10000, 0, 5},
      {"raise visible is judged", 10000, 100, 8500, 300, 1, 5, 10000, 2, 6},
      {"rate and loss rose, level absorbs", 10000, 100, 12000, 300, 0, 5, 0, 0, 4},
      {"rate and loss rose at level 0", 10000, 100, 12000, 300, 0, 0, 0, -1, 0},
      {"rate fell, loss rose", 10000, 100, 8000, 300, 0, 3, 0, 2, 5},
      {"small changes, low loss", 10000, 100, 9900, 110, 0, 3, 0, 1, 4},
      {"small changes, heavy loss", 10000, 690, 9900, 700, 0, 0, 0, -1, 0},
      {"no change at all", 10000, 100, 10000, 100, 0, 3, 0, 0, 3},
  };
  FakeCodec codec("opus", 16000, 30000, 320);
  for (const Case& c : cases) {
    Ctrl ctrl(&codec);
    ctrl->ullRateAcc = c.accRate;
    ctrl->llLossAcc = c.accLoss;
    // With a count of 1 the averages equal the row's own values.
    ctrl->uiAccCount = 1;
    ctrl->iCurLoss = c.curLoss;
    ctrl->cLastOut = c.lastOut;
    ctrl->iLevel = c.level;
    ctrl->iHopeRate = c.hope;
    // Recorded under window end 149, the same one the decision asks for; without that entry the
    // call answers an error.
    OXE_NetATE_NetCtrl_PutSendRate(ctrl.get(), c.sendRate, 149);
    // A value the decision cannot give, so an output left unwritten is noticed.
    int32_t out = 99;
    ASSERT_EQ(OXE_NetAT_NetCtrl_BandWidthCtrl(ctrl.get(), 149, 150, &out), 0) << c.name;
    EXPECT_EQ(out, c.wantOut) << c.name;
    EXPECT_EQ(ctrl->iLevel, c.wantLevel) << c.name;
    // Windows are 50 apart, so after 149 the control waits for 199.
    EXPECT_EQ(ctrl->usExpectedEnd, 199) << c.name;
  }
}

TEST(NetCtrlTest, EmptyStatisticsAnswerCodesNotFaults) {
  FakeCodec codec("opus", 16000, 30000, 320);
  {
    Ctrl ctrl(&codec);
    int32_t out = 7;
    EXPECT_EQ(OXE_NetAT_NetCtrl_BandWidthCtrl(ctrl.get(), 49, 60, &out), OXE_NETATE_ERR_CODEC)
        << "no send entry";
    OXE_NetATE_NetCtrl_PutSendRate(ctrl.get(), 0, 49);
    EXPECT_EQ(OXE_NetAT_NetCtrl_BandWidthCtrl(ctrl.get(), 49, 60, &out), 0) << "first window";
    EXPECT_EQ(out, 0);
    // A zero average over several windows is refused rather than divided by.
    ctrl->ullRateAcc = 1;
    // The average is 1 / 2, which is 0 in integers although the sum is not 0.
    ctrl->uiAccCount = 2;
    EXPECT_EQ(OXE_NetAT_NetCtrl_BandWidthCtrl(ctrl.get(), 49, 60, &out), OXE_NETATE_ERR_PARAM);
  }
  {
    // Stale ring entries (never written) do not match window end 0.
    Ctrl ctrl(&codec);
    int32_t out = 0;
    EXPECT_EQ(OXE_NetAT_NetCtrl_BandWidthCtrl(ctrl.get(), 0, 10, &out), OXE_NETATE_ERR_CODEC);
  }
  struct Bad {
    const char* name;
    int32_t freq, rate, packet;
  };
  const Bad bad[] = {
      {"44.1 kHz", 44100, 30000, 441},
      {"rate off the ladder", 16000, 29000, 320},
      {"packet size 0", 16000, 30000, 0},
      {"sampling rate 0", 0, 30000, 320},
  };
  for (const Bad& b : bad) {
    FakeCodec odd("opus", b.freq, b.rate, b.packet);
    Ctrl ctrl(&odd);
    // The refusal must not depend on the direction of the step, so lowering, holding and raising
    // are all tried, and the codec must stay unwritten.
    for (int a = -3; a <= 1; ++a) {
      EXPECT_EQ(OXE_NetATE_NetATE_NetCtrl_SetCodecAndRed(ctrl.get(), a), OXE_NETATE_ERR_CODEC)
          << b.name;
    }
    EXPECT_EQ(odd.setCalls, 0) << b.name;
  }
  FakeCodec g711("pcmu", 16000, 30000, 320);
  Ctrl ctrl(&g711);
  // Set beforehand so that the drop to 0 can be seen.
  ctrl->uiNeededRed = 3;
  EXPECT_EQ(OXE_NetATE_NetATE_NetCtrl_SetCodecAndRed(ctrl.get(), 0), OXE_NETATE_ERR_CODEC);
  EXPECT_EQ(OXE_NetATE_NetCtrl_GetNeededRed(ctrl.get()), 0u) << "unsupported codec drops RED";
  Ctrl noCodec(nullptr);
  // The constructor registered the fake callbacks with a null user, which they would dereference;
  // this replaces them with none at all.
  OXE_NetATE_NetCtrl_RegCodec(noCodec.get(), nullptr, nullptr, nullptr);
  EXPECT_EQ(OXE_NetATE_NetATE_NetCtrl_SetCodecAndRed(noCodec.get(), 0), OXE_NETATE_ERR_GET_CODEC);
}

TEST(NetCtrlTest, StepOnlyForAwaitedWindowsWithSendInfo) {
  FakeCodec codec("opus", 16000, 20000, 320);
  Ctrl ctrl(&codec);
  ASSERT_EQ(Enable(ctrl.get(), Params16k()), 0);
  const auto table = Table({});
  OXE_NetATE_NetCtrl_PutNetModelInfo(ctrl.get(), table.data(), 0);
  codec.setCalls = 0;
  EXPECT_EQ(OXE_NetATE_NetCtrl_Step(ctrl.get(), 26, 149, 151), OXE_NETATE_ERR_CODEC)
      << "window not recorded";
  EXPECT_EQ(codec.setCalls, 0);
  OXE_NetATE_NetCtrl_PutSendRate(ctrl.get(), 5000, 199);
  EXPECT_EQ(OXE_NetATE_NetCtrl_Step(ctrl.get(), 26, 199, 201), 0);
  EXPECT_EQ(ctrl->usExpectedEnd, 249);
  OXE_NetATE_NetCtrl_PutSendRate(ctrl.get(), 5000, 249);
  // Window 199 has been handled and 249 is awaited. The old one is answered with success, and the
  // awaited end does not move even though 249 is already recorded.
  EXPECT_EQ(OXE_NetATE_NetCtrl_Step(ctrl.get(), 26, 199, 230), 0) << "an older window is ignored";
  EXPECT_EQ(ctrl->usExpectedEnd, 249);
  // Disabled control: nothing is decided.
  OXE_NETATE_PARAMS_STRU manual = Params16k();
  manual.iMode = 0;
  ASSERT_EQ(OXE_NetATE_NetCtrl_SetParams(ctrl.get(), &manual), 0);
  // Window 249 is both awaited and recorded, so only the switched-off mode keeps the step from
  // being taken.
  EXPECT_EQ(OXE_NetATE_NetCtrl_Step(ctrl.get(), 26, 249, 251), 0);
  EXPECT_EQ(ctrl->usExpectedEnd, 249);
}

TEST(NetCtrlTest, BlockTimesLowerTheRate) {
  struct Case {
    int32_t version;
    int32_t blockTime;
    int32_t wantRate;  // 25000 held, 23000 / 20000 / 18000 for -1 / -2 / -3
  };
  // 20-ms packets: versions 26..28 compare with 2p and 3p, 29 with 7p.
  const Case cases[] = {
      {28, 61, 18000}, {28, 60, 20000},  {28, 40, 20000},  {28, 39, 23000},  {28, 24, 23000},
      {28, 23, 25000}, {29, 152, 18000}, {29, 151, 20000}, {29, 140, 20000}, {29, 139, 25000},
  };
  // With p = 20 ms and version 28, a block above 3p = 60 lowers three steps, one from 2p = 40 up
  // to 60 lowers two, and 24 to 39 lowers one. Version 29 tolerates more: nothing happens below 7p
  // = 140, and three steps come at 152.
  for (const Case& c : cases) {
    FakeCodec codec("opus", 16000, 25000, 320);
    Ctrl ctrl(&codec);
    ASSERT_EQ(Enable(ctrl.get(), Params16k()), 0);
    OXE_NetATE_NetCtrl_SetVersion(ctrl.get(), c.version);
    EXPECT_EQ(OXE_NetATE_NetCtrl_BlockProc(ctrl.get(), c.blockTime, 1000), 0);
    EXPECT_EQ(codec.info.iRate, c.wantRate) << c.version << " " << c.blockTime;
    // Blocks too short to lower the rate are not marked as seen.
    EXPECT_EQ(ctrl->ucBlockSeen, c.wantRate != 25000 ? 1 : 0) << c.blockTime;
  }
  // More than four blocks less than 500 ms apart add a penalty of 10.
  FakeCodec codec("opus", 16000, 25000, 320);
  Ctrl ctrl(&codec);
  ASSERT_EQ(Enable(ctrl.get(), Params16k()), 0);
  OXE_NetATE_NetCtrl_SetVersion(ctrl.get(), 28);
  uint32_t t = 5000;
  // Calls at 5000, 5499, 5998, 6497 and 6996 make only four short distances. The sixth call, at
  // 7495, makes the fifth and brings the penalty.
  for (int i = 0; i < 5; ++i, t += 499) OXE_NetATE_NetCtrl_BlockProc(ctrl.get(), 100, t);
  EXPECT_EQ(ctrl->iBlockPenalty, 0);
  OXE_NetATE_NetCtrl_BlockProc(ctrl.get(), 100, t);
  EXPECT_EQ(ctrl->iBlockPenalty, 10);
  t += 500;
  OXE_NetATE_NetCtrl_BlockProc(ctrl.get(), 100, t);
  EXPECT_EQ(ctrl->uiBlockCount, 0u) << "500 ms apart is not counted";
}

TEST(NetCtrlTest, DelayAverageAndVersionLimit) {
  FakeCodec codec("opus", 16000, 25000, 320);
  Ctrl ctrl(&codec);
  EXPECT_EQ(OXE_NetATE_NetCtrl_SetNetDelay(ctrl.get(), 100, 26), 0);
  EXPECT_EQ(OXE_NetATE_NetCtrl_SetNetDelay(ctrl.get(), 300, 26), 0);
  EXPECT_EQ(ctrl->iCurDelay, 300);
  // Each new delay is averaged half and half with the old value, starting from 0: (0 + 100) / 2 =
  // 50, then (50 + 300) / 2 = 175.
  EXPECT_EQ(ctrl->iAvgDelay, 175);
  EXPECT_EQ(OXE_NetATE_NetCtrl_SetNetDelay(ctrl.get(), 100001, 26), 0);
  EXPECT_EQ(ctrl->iCurDelay, 300) << "implausible delays are ignored";
  // The limit itself is still accepted; only values above 100000 are ignored.
  EXPECT_EQ(OXE_NetATE_NetCtrl_SetNetDelay(ctrl.get(), 100000, 26), 0);
  EXPECT_EQ(ctrl->iCurDelay, 100000);
  OXE_NetATE_NetCtrl_SetVersion(ctrl.get(), 26);
  EXPECT_EQ(ctrl->stParams.iMaxRedDepth, 6);
  // The peer's version limits the depth: 27 lowers the maximum from 6 to 3, while 26 leaves it
  // alone.
  OXE_NetATE_NetCtrl_SetVersion(ctrl.get(), 27);
  EXPECT_EQ(ctrl->stParams.iMaxRedDepth, 3);
}

TEST(NetCtrlTest, LossLevelsOfTheFiveReportAverage) {
  // Averages are per mille, and each upper bound belongs to the lower level: 20, 100, 200, 350 and
  // 600 are the last values of levels 0 to 4.
  struct Case {
    int32_t average;
    int32_t level;
  };
  const Case cases[] = {{0, 0},   {20, 0},  {21, 1},  {100, 1}, {101, 2}, {200, 2},
                        {201, 3}, {350, 3}, {351, 4}, {600, 4}, {601, 5}, {1000, 5}};
  for (const Case& c : cases) {
    EXPECT_EQ(OXE_NetATE_NetCtrl_LossLevel(c.average), c.level) << c.average;
  }
}

TEST(NetCtrlTest, LossLevelPoliciesActOncePerFiveReports) {
  struct Case {
    const char* name;
    int32_t maxRate;
    int32_t version;
    int32_t loss;  // every report
    int32_t wantRate;
    int32_t wantPacket;
    uint32_t wantRed;
    // Not simply the loss divided by ten: 150 and 300 per mille both give 15, a clean line gives
    // 5, and the rows with 500 and 700 give 0.
    int8_t wantLossPercent;
  };
  // 16 kHz, 25000 at 20 ms before; the policy acts on the fifth report.
  const Case cases[] = {
      {"middle policy, level 2 lowers two steps", 100000, 30, 150, 20000, 320, 1, 15},
      {"middle policy, level 4 lowers four steps", 100000, 30, 500, 15000, 320, 3, 0},
      {"middle policy, clean raises one step", 100000, 30, 0, 28000, 320, 0, 5},
      {"version 31, level 5 without success drops RED", 100000, 31, 700, 12000, 320, 0, 0},
      {"high policy, heavy loss goes to the floor", 150000, 30, 700, 7000, 960, 0, 0},
      {"high policy, level 3 lowers two steps", 150000, 30, 300, 20000, 320, 0, 15},
      {"low policy tells the encoder the loss", 50000, 30, 150, 25000, 320, 0, 15},
  };
  // From 25000 two steps down pass 23000 and end at 20000, and four steps end at 15000. The
  // version 31 row goes down five, to 12000, and the floor row also stretches the packet to 960
  // samples, which is 60 ms.
  for (const Case& c : cases) {
    FakeCodec codec("opus", 16000, 25000, 320);
    Ctrl ctrl(&codec);
    OXE_NETATE_PARAMS_STRU p = Params16k(c.maxRate);
    ASSERT_EQ(Enable(ctrl.get(), p), 0) << c.name;
    // Set after enabling, so each row enters its policy from the same level.
    ctrl->iPolicyLevel = 0;
    // The rate really sent keeps up with the hoped-for rate.
    OXE_NetATE_NetCtrl_PutSendRate(ctrl.get(), 100000, 49);
    const auto table = Table({});
    for (int i = 0; i < 4; ++i) {
      // The report goes in before the step, so the step already sees it; the fifth pair below
      // therefore acts on five reports.
      OXE_NetATE_NetCtrl_PutNetModelInfo(ctrl.get(), table.data(), c.loss);
      EXPECT_EQ(OXE_NetATE_NetCtrl_Step(ctrl.get(), c.version, 49, 50), 0);
    }
    // This also shows that enabling wrote nothing, as 25000 at 20 ms already lies within the
    // range.
    EXPECT_EQ(codec.setCalls, 0) << c.name << ": nothing before the fifth report";
    OXE_NetATE_NetCtrl_PutNetModelInfo(ctrl.get(), table.data(), c.loss);
    EXPECT_EQ(OXE_NetATE_NetCtrl_Step(ctrl.get(), c.version, 49, 50), 0) << c.name;
    EXPECT_EQ(codec.info.iRate, c.wantRate) << c.name;
    EXPECT_EQ(codec.info.iPacketSize, c.wantPacket) << c.name;
    EXPECT_EQ(OXE_NetATE_NetCtrl_GetNeededRed(ctrl.get()), c.wantRed) << c.name;
    EXPECT_EQ(codec.info.cLossPercent, c.wantLossPercent) << c.name;
  }
}

TEST(NetCtrlTest, DelayRiseLowersTheRateForNewerPeers) {
  struct Case {
    int32_t version;
    int32_t jump;  // ms above a settled 100 ms
    int32_t wantRate;
  };
  // The rise is measured against the new running average: half the jump.
  const Case cases[] = {
      {30, 400, 25000},  {30, 401, 23000},  {30, 798, 23000},  {30, 799, 20000},
      {31, 1400, 18000}, {30, 3000, 12000}, {29, 3000, 25000},
  };
  // A delay of 100 + 401 = 501 makes the average 300 and the rise 201, which lowers one step; a
  // jump of 400 gives exactly 200 and does nothing. From a rise of 400 on it is two steps (jump
  // 799: 899 - 499). A jump of 3000 gives a rise of 1500 and five steps, but version 29 does not
  // react.
  for (const Case& c : cases) {
    FakeCodec codec("opus", 16000, 25000, 320);
    Ctrl ctrl(&codec);
    ASSERT_EQ(Enable(ctrl.get(), Params16k(100000)), 0);
    ctrl->iAvgDelay = 100;
    EXPECT_EQ(OXE_NetATE_NetCtrl_SetNetDelay(ctrl.get(), 100 + c.jump, c.version), 0);
    EXPECT_EQ(codec.info.iRate, c.wantRate) << c.version << " " << c.jump;
  }
}

TEST(NetCtrlTest, SixteenDelayReductionsResetTheAverage) {
  FakeCodec codec("opus", 16000, 25000, 320);
  Ctrl ctrl(&codec);
  ASSERT_EQ(Enable(ctrl.get(), Params16k(100000)), 0);
  for (int i = 0; i < 15; ++i) {
    // Put back before each call, or the rise would vanish: the first call leaves the average at
    // 350, and a second delay of 600 would then rise only 125 above the new average of 475. With
    // 100 each call sees 600 - 350 = 250, enough for one reduction.
    ctrl->iAvgDelay = 100;
    ASSERT_EQ(OXE_NetATE_NetCtrl_SetNetDelay(ctrl.get(), 600, 30), 0);
  }
  // Seven reductions take the rate from 25000 to 7000; the later ones still count, even when
  // nothing is left to lower.
  EXPECT_EQ(ctrl->uiDelayReductions, 15u) << "lowest rate, then longer packets, then at floor";
  EXPECT_EQ(codec.info.iRate, 7000);
  EXPECT_EQ(codec.info.iPacketSize, 960);
  ctrl->iAvgDelay = 100;
  ASSERT_EQ(OXE_NetATE_NetCtrl_SetNetDelay(ctrl.get(), 600, 30), 0);
  EXPECT_EQ(ctrl->uiDelayReductions, 0u);
  // The sixteenth accepts the long delay as normal: the average jumps to the current 600, so the
  // same delay no longer counts as a rise.
  EXPECT_EQ(ctrl->iAvgDelay, 600);
}

}  // namespace
