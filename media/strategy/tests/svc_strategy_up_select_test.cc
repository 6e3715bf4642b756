/*
 * Tests which layers the up-stream strategy sends for a watch request and how it announces them.
 * The rows of a request pass a protocol check, are mapped to rows of a data-rate table by size or
 * requested bandwidth within the encode and width limits, and are merged so that one layer per
 * class remains. The tests read the result from the raw chosen table and from the callbacks kept
 * by CallbackRecorder. Limits, codec capabilities and tables are set before the request that
 * should feel them, or the saved request is run again.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/strategy/svc_strategy_up.h"
#include "media/strategy/tests/svc_strategy_test_util.h"
#include "platform/config_store/wuj_global_cfg.h"

namespace {

class SvcSelectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WujGlobalCfgReset();
    CRTCSvcStrategyUp::ResetProcessWideStatisticsForTesting();
  }
  void TearDown() override { WujGlobalCfgReset(); }
};

struct Layer {
  uint32_t ssrc;
  uint16_t width;
  uint16_t height;
  bool operator==(const Layer& o) const {
    return ssrc == o.ssrc && width == o.width && height == o.height;
  }
};
// Turns a layer list into text such as [1 1280x720][3 320x180], so a failed comparison prints both
// lists in full.
std::string Describe(const std::vector<Layer>& layers) {
  std::string s;
  for (const Layer& l : layers) {
    s += "[" + std::to_string(l.ssrc) + " " + std::to_string(l.width) + "x" +
         std::to_string(l.height) + "]";
  }
  return s;
}
std::vector<Layer> Chosen(CRTCSvcStrategyUp& up) {
  SvcResolutionTable t = up.RawChosenTable();
  std::vector<Layer> out;
  for (uint32_t i = 0; i < t.rowCount; ++i) {
    out.push_back({t.rows[i].ssrc, t.rows[i].width, t.rows[i].height});
  }
  return out;
}

// The SSRC range 100 to 104 is looked for later in the layer callback. A failed ASSERT here leaves
// only this helper, not the test that called it.
void SetEncodeBandwidth(CRTCSvcStrategyUp& up, uint32_t kbps) {
  StrategyParamsRecord p{};
  p.encodeBandwidth = kbps;
  p.pFrameType = kPFrameBigLittle;
  p.ssrcStart = 100;
  p.ssrcEnd = 104;
  ASSERT_EQ(up.Params()->StrategyParamsSetParams(&p), 0u);
}

TEST_F(SvcSelectTest, RequestedBandwidthPicksTheRowAcrossEveryMinimum) {
  struct Case {
    // A non-zero bandwidth decides the row, not the requested 1280x720. The cases sit on both
    // sides of each row's lowest bandwidth: 800 still gives 720p and 799 gives 540p. Below the
    // last one, 63 is no error but yields an empty 0x0 layer.
    uint16_t bandwidth;
    uint16_t width, height;
  } cases[] = {
      {2000, 1280, 720}, {800, 1280, 720}, {799, 960, 540}, {468, 960, 540}, {467, 640, 360},
      {256, 640, 360},   {255, 480, 270},  {195, 480, 270}, {194, 320, 180}, {160, 320, 180},
      {159, 160, 90},    {64, 160, 90},    {63, 0, 0},
  };
  for (const Case& c : cases) {
    CRTCSvcStrategyUp up(nullptr);
    SvcWatchRequest req = MakeRequest("1", {MakeRequestRow(1, 1280, 720, c.bandwidth)});
    ASSERT_EQ(up.SvcStrategySetAllSvcUpStream(&req), 0u) << c.bandwidth;
    EXPECT_EQ(Describe(Chosen(up)), Describe({{1, c.width, c.height}}))
        << "requested bandwidth " << c.bandwidth;
  }
}

TEST_F(SvcSelectTest, BandwidthStepsUpAndDownReconfigureTheEncoder) {
  CRTCSvcStrategyUp up(nullptr);
  CallbackRecorder rec;
  rec.Attach(&up);
  SetEncodeBandwidth(up, 4096);
  struct Step {
    uint16_t bandwidth;
    uint16_t width;
    // All steps run on one strategy, and each differs from the one before so that it is not taken
    // for a repeat. The sizes follow the table limits: 500 lies between 468 and 799 and gives
    // 540p, 300 lies between 256 and 467 and gives 360p.
    uint32_t steps;  // data-rate steps of the layer
  } steps[] = {{2000, 1280, 5}, {500, 960, 4}, {100, 160, 1}, {300, 640, 3}, {2000, 1280, 5}};
  for (const Step& s : steps) {
    rec.events.clear();
    SvcWatchRequest req = MakeRequest("7", {MakeRequestRow(1, 1280, 720, s.bandwidth)});
    ASSERT_EQ(up.SvcStrategySetAllSvcUpStream(&req), 0u) << s.bandwidth;
    // The order is part of the contract: the response goes out before the new layer set, and the
    // last bit rates come after the set they belong to.
    EXPECT_EQ(rec.Types(), (std::vector<uint32_t>{1, 3, 0, 1}))
        << "bit rates of the choice, response, layer set, bit rates; bandwidth " << s.bandwidth;
    const CallbackRecorder::Event* layers = rec.Last(kStrategyCbUpLayers);
    ASSERT_NE(layers, nullptr);
    ASSERT_EQ(layers->media.layerCount, 1u);
    EXPECT_EQ(layers->media.layers[0].width, s.width) << s.bandwidth;
    EXPECT_EQ(layers->media.layers[0].stepCount, s.steps) << s.bandwidth;
    EXPECT_EQ(layers->media.ssrcStart, 100u);
    EXPECT_EQ(layers->media.ssrcEnd, 104u);
    const CallbackRecorder::Event* rsp = rec.Last(kStrategyCbWatchResponse);
    EXPECT_STREQ(rsp->response.seqNo, "7");
    ASSERT_EQ(rsp->response.table.rowCount, 1u);
    EXPECT_EQ(rsp->response.table.rows[0].status, 0);
    EXPECT_EQ(rsp->response.table.rows[0].width, s.width);
  }
}

TEST_F(SvcSelectTest, WatchRequestsOfSeveralReceivers) {
  struct Case {
    const char* name;
    std::vector<SvcResolutionRow> rows;
    // Rows without a bandwidth are matched by size, those with one by bandwidth, so 300 gives
    // 360p. One layer per class is left: 1280x720 and 960x540 are both class 3 and merge into the
    // smaller. Two rows of the same size become one layer under the first SSRC.
    std::vector<Layer> expected;
  } cases[] = {
      {"three resolutions, one per class",
       {MakeRequestRow(1, 1280, 720, 0), MakeRequestRow(2, 640, 360, 0),
        MakeRequestRow(3, 320, 180, 0)},
       {{1, 1280, 720}, {2, 640, 360}, {3, 320, 180}}},
      {"same class twice: the smallest of the class is kept",
       {MakeRequestRow(1, 1280, 720, 0), MakeRequestRow(2, 960, 540, 0)},
       {{2, 960, 540}}},
      {"portrait request handled as landscape",
       {MakeRequestRow(1, 720, 1280, 0)},
       {{1, 1280, 720}}},
      {"two receivers of one resolution share a layer",
       {MakeRequestRow(1, 1280, 720, 0), MakeRequestRow(2, 1280, 720, 0)},
       {{1, 1280, 720}}},
      {"a resolution and a bandwidth",
       {MakeRequestRow(1, 1280, 720, 0), MakeRequestRow(2, 1280, 720, 300)},
       {{1, 1280, 720}, {2, 640, 360}}},
      {"an odd size maps onto the next smaller row",
       {MakeRequestRow(1, 1000, 600, 0)},
       {{1, 960, 540}}},
      {"narrower than every row: an empty layer", {MakeRequestRow(1, 100, 56, 0)}, {{1, 0, 0}}},
  };
  for (const Case& c : cases) {
    CRTCSvcStrategyUp up(nullptr);
    SvcWatchRequest req{};
    for (const SvcResolutionRow& r : c.rows) {
      req.table.rows[req.table.rowCount++] = r;
    }
    ASSERT_EQ(up.SvcStrategySetAllSvcUpStream(&req), 0u) << c.name;
    EXPECT_EQ(Describe(Chosen(up)), Describe(c.expected)) << c.name;
  }
}

TEST_F(SvcSelectTest, FrameRatesAndTheFrameRateCap) {
  struct Case {
    int32_t item144;
    // Item 144 set to 1 caps the frame rate at 15, which lowers 720p from 20 and leaves 90p,
    // already at 15, as it is. The value 2 behaves like 0.
    uint16_t fps720, fps90;
  } cases[] = {{0, 20, 15}, {1, 15, 15}, {2, 20, 15}};
  for (const Case& c : cases) {
    WujSetGlobalInt32Cfg(144, c.item144);
    CRTCSvcStrategyUp up(nullptr);
    SvcWatchRequest req =
        MakeRequest("1", {MakeRequestRow(1, 1280, 720, 0), MakeRequestRow(2, 160, 90, 0)});
    ASSERT_EQ(up.SvcStrategySetAllSvcUpStream(&req), 0u);
    SvcResolutionTable t = up.RawChosenTable();
    ASSERT_EQ(t.rowCount, 2u);
    EXPECT_EQ(t.rows[0].frameRate, c.fps720) << "item 144 = " << c.item144;
    EXPECT_EQ(t.rows[1].frameRate, c.fps90) << "item 144 = " << c.item144;
  }
}

TEST_F(SvcSelectTest, NegotiatedEncodeBandwidthLimitsTheLargestLayer) {
  struct Case {
    const char* name;
    uint32_t encode;
    // The limit takes effect before layers merge. With 1855, one below the 720p threshold, 720p
    // falls to 540p, whose bandwidth is 918; with 1000 it falls to 360p. With 50 both requests end
    // on an empty layer and merge into one, which carries SSRC 3, class 5 and bandwidth 0.
    std::vector<Layer> expected;
    uint32_t firstClass;
    uint16_t firstBandwidth;
  } cases[] = {
      {"4096: no limit", 4096, {{1, 1280, 720}, {3, 320, 180}}, 3, 1638},
      {"1856: at the 720p threshold", 1856, {{1, 1280, 720}, {3, 320, 180}}, 3, 1638},
      {"1855: 540p", 1855, {{1, 960, 540}, {3, 320, 180}}, 3, 918},
      {"1000: 360p", 1000, {{1, 640, 360}, {3, 320, 180}}, 2, 640},
      {"50: below every threshold", 50, {{3, 0, 0}}, 5, 0},
  };
  for (const Case& c : cases) {
    CRTCSvcStrategyUp up(nullptr);
    CallbackRecorder rec;
    rec.Attach(&up);
    SetEncodeBandwidth(up, c.encode);
    SvcWatchRequest req =
        MakeRequest("1", {MakeRequestRow(1, 1280, 720, 0), MakeRequestRow(3, 320, 180, 0)});
    ASSERT_EQ(up.SvcStrategySetAllSvcUpStream(&req), 0u) << c.name;
    EXPECT_EQ(Describe(Chosen(up)), Describe(c.expected)) << c.name;
    const CallbackRecorder::Event* layers = rec.Last(kStrategyCbUpLayers);
    ASSERT_NE(layers, nullptr) << c.name;
    EXPECT_EQ(layers->media.layers[0].resolutionClass, c.firstClass) << c.name;
    EXPECT_EQ(layers->media.layers[0].bandwidth, std::min<uint32_t>(c.firstBandwidth, c.encode))
        << c.name;
    for (uint32_t i = 0; i < layers->media.layerCount; ++i) {
      for (uint32_t s = 0; s < layers->media.layers[i].stepCount; ++s) {
        // The steps are checked one by one, since each has its own maximum and none may exceed the
        // negotiated bandwidth.
        EXPECT_LE(layers->media.layers[i].steps[s].maxBitrate, c.encode) << c.name;
      }
    }
  }
}

TEST_F(SvcSelectTest, SendWidthLimits) {
  struct Case {
    uint16_t camera, cpu;
    // A limit of 0 means none; otherwise the smaller limit wins, whichever side it comes from: 640
    // and 320 give 320.
    uint16_t width;
  } cases[] = {{0, 0, 1280}, {640, 0, 640}, {640, 320, 320}, {0, 960, 960}, {320, 640, 320}};
  for (const Case& c : cases) {
    CRTCSvcStrategyUp up(nullptr);
    up.SvcStrategySetSendWidthLimits(c.camera, c.cpu);
    SvcWatchRequest req = MakeRequest("1", {MakeRequestRow(1, 1280, 720, 2000)});
    ASSERT_EQ(up.SvcStrategySetAllSvcUpStream(&req), 0u);
    ASSERT_EQ(up.RawChosenTable().rowCount, 1u);
    EXPECT_EQ(up.RawChosenTable().rows[0].width, c.width)
        << "camera " << c.camera << " cpu " << c.cpu;
    // An unlimited width is reported as 0, not as 1280.
    EXPECT_EQ(up.MaxSendWidth(), c.width == 1280 ? 0 : c.width);
  }
}

TEST_F(SvcSelectTest, EmptyRequestClosesAllEncoders) {
  CRTCSvcStrategyUp up(nullptr);
  CallbackRecorder rec;
  rec.Attach(&up);
  SvcWatchRequest req = MakeRequest("1", {MakeRequestRow(1, 640, 360, 0)});
  ASSERT_EQ(up.SvcStrategySetAllSvcUpStream(&req), 0u);
  rec.events.clear();
  SvcWatchRequest stop = MakeRequest("seq-2", {});
  EXPECT_EQ(up.SvcStrategySetAllSvcUpStream(&stop), 0u);
  // Stopping sends the empty layer set first and the response second, the reverse of a normal
  // request, and no bit rates, as there are no layers to plan.
  EXPECT_EQ(rec.Types(), (std::vector<uint32_t>{0, 3}));
  EXPECT_EQ(rec.events[0].value0, 0u);
  EXPECT_EQ(rec.events[0].media.layerCount, 0u);
  EXPECT_STREQ(rec.events[1].response.seqNo, "seq-2");
  EXPECT_EQ(rec.events[1].response.table.rowCount, 0u);
  EXPECT_EQ(up.RawChosenTable().rowCount, 0u);
}

TEST_F(SvcSelectTest, RepeatedRequestIsAnsweredWithoutReconfiguring) {
  CRTCSvcStrategyUp up(nullptr);
  CallbackRecorder rec;
  rec.Attach(&up);
  SvcWatchRequest req =
      MakeRequest("1", {MakeRequestRow(2, 320, 180, 0), MakeRequestRow(1, 1280, 720, 0)});
  ASSERT_EQ(up.SvcStrategySetAllSvcUpStream(&req), 0u);
  rec.events.clear();
  // The same rows in another order are the same request.
  SvcWatchRequest again =
      MakeRequest("2", {MakeRequestRow(1, 1280, 720, 0), MakeRequestRow(2, 320, 180, 0)});
  // 1 tells the caller that nothing was reconfigured; the sender still gets a response under its
  // new sequence number.
  EXPECT_EQ(up.SvcStrategySetAllSvcUpStream(&again), 1u);
  EXPECT_EQ(rec.Types(), (std::vector<uint32_t>{3}));
  EXPECT_STREQ(rec.events[0].response.seqNo, "2");
  EXPECT_EQ(rec.events[0].response.table.rowCount, 2u);

  rec.events.clear();
  again.table.rows[0].forceUpdate = 1;
  EXPECT_EQ(up.SvcStrategySetAllSvcUpStream(&again), 0u) << "force update is never a repeat";
  EXPECT_EQ(rec.CountOf(kStrategyCbUpLayers), 1u);

  rec.events.clear();
  SvcWatchRequest adjust = again;
  // The force flag is cleared so that it cannot be what makes this request count as new.
  adjust.table.rows[0].forceUpdate = 0;
  adjust.bEncAdjustRes = 1;
  EXPECT_EQ(up.SvcStrategySetAllSvcUpStream(&adjust), 0u) << "another mode is never a repeat";
}

TEST_F(SvcSelectTest, PrescreenSettlesTheProtocols) {
  struct Case {
    const char* name;
    bool h265Encoder;
    std::vector<SvcResolutionRow> rows;
    uint32_t result;
    uint32_t watchType;
    uint32_t tableType;
    // Layer protocols can differ from the watch type: a 90p H.264 request with an H.265 encoder
    // has watch type 1 and table type 1, yet its layer stays on protocol 0. An H.265 request
    // without an encoder falls back to H.264. A refused request returns 1, and its empty list
    // skips the layer check.
    std::vector<uint32_t> protocols;  // of the chosen layers
  } cases[] = {
      {"90p H.264 only with an H.265 encoder",
       true,
       {MakeRequestRow(1, 160, 90, 0, 0)},
       0,
       1,
       1,
       {0}},
      {"90p H.264 only without an H.265 encoder",
       false,
       {MakeRequestRow(1, 160, 90, 0, 0)},
       0,
       0,
       0,
       {0}},
      {"H.265 only with an encoder", true, {MakeRequestRow(1, 640, 360, 0, 1)}, 0, 1, 1, {1}},
      {"H.265 only without an encoder", false, {MakeRequestRow(1, 640, 360, 0, 1)}, 0, 0, 0, {0}},
      {"H.264 present: H.265 720p becomes H.264",
       true,
       {MakeRequestRow(1, 1280, 720, 0, 1), MakeRequestRow(2, 320, 180, 0, 0)},
       0,
       0,
       0,
       {0, 0}},
      {"H.265 1080p beside H.264, but no 1080p row in the H.265 table",
       true,
       {MakeRequestRow(1, 1920, 1080, 0, 1), MakeRequestRow(2, 320, 180, 0, 0)},
       0,
       0,
       0,
       {0, 0}},
      {"unknown protocol refused", true, {MakeRequestRow(1, 640, 360, 0, 2)}, 1, 0, 0, {}},
  };
  for (const Case& c : cases) {
    FakeCodecCaps caps(false, c.h265Encoder, c.h265Encoder);
    CRTCSvcStrategyUp up(&caps);
    SvcWatchRequest req{};
    for (const SvcResolutionRow& r : c.rows) {
      req.table.rows[req.table.rowCount++] = r;
    }
    EXPECT_EQ(up.SvcStrategySetAllSvcUpStream(&req), c.result) << c.name;
    EXPECT_EQ(up.RecvWatchProtocolType(), c.watchType) << c.name;
    EXPECT_EQ(up.ResolutionTableType(), c.tableType) << c.name;
    if (!c.protocols.empty()) {
      SvcResolutionTable t = up.RawChosenTable();
      ASSERT_EQ(t.rowCount, c.protocols.size()) << c.name;
      for (uint32_t i = 0; i < t.rowCount; ++i) {
        EXPECT_EQ(t.rows[i].protocol, c.protocols[i]) << c.name << " layer " << i;
      }
    }
  }
}

// H.265 hardware table with a 1080p row (range 1000 to 2000, middle 1500).
const SvcDatarateRow kH265With1080p[3] = {
    {4, 2000, 1080, 1920, 19, 20, 0, 0, 1000, 2000, 0, 0, 0},
    {3, 700, 720, 1280, 19, 20, 0, 0, 480, 1200, 0, 0, 0},
    {0, 64, 90, 160, 12, 15, 0, 0, 64, 130, 0, 0, 0},
};

TEST_F(SvcSelectTest, HybridKeepsAnH265LayerBesideTheH264Layers) {
  struct Case {
    const char* name;
    uint32_t tmmbr;
    // The 1080p layer takes its middle or its minimum only if both H.264 minima (195 + 160 = 355)
    // still fit. At 3000 it starts from 1500 and the H.264 layers from their maxima of 835; the
    // surplus of 665 is shared by maxima, so 1080p gains 665 x 2000 / 2835 = 469. At 1800 the
    // middle would leave 300, so it gets 1000 and 360p gets 800 - 195 = 605. At 1200 the minimum
    // would leave only 200, so it gets nothing.
    std::vector<uint32_t> expected;  // 360p H.264, 180p H.264, 1080p H.265
  } cases[] = {
      {"1080p at its middle, surplus shared", 3000, {790, 240, 1969}},
      {"middle would close an H.264 layer: minimum", 1800, {605, 195, 1000}},
      {"minimum would close one too: nothing", 1200, {919, 280, 0}},
      {"below the 1080p minimum", 900, {689, 210, 0}},
  };
  for (const Case& c : cases) {
    FakeCodecCaps caps(false, true, true);
    CRTCSvcStrategyUp up(&caps);
    CallbackRecorder rec;
    rec.Attach(&up);
    SvcDatarateTableDesc desc{kSvcTableH265Hardware, 3, kH265With1080p};
    // Must come before the request: without a 1080p row in the H.265 table the layer would become
    // H.264, as in PrescreenSettlesTheProtocols.
    ASSERT_EQ(up.Params()->StrategyParamsSetSvcResolutionTable(&desc), 0u);
    SvcWatchRequest req =
        MakeRequest("1", {MakeRequestRow(1, 1920, 1080, 0, 1), MakeRequestRow(2, 640, 360, 0, 0),
                          MakeRequestRow(3, 320, 180, 0, 0)});
    ASSERT_EQ(up.SvcStrategySetAllSvcUpStream(&req), 0u) << c.name;
    EXPECT_EQ(up.RecvWatchProtocolType(), kSvcWatchHybrid) << c.name;
    EXPECT_EQ(up.ResolutionTableType(), 0u) << c.name;
    // The H.264 layers come first and the H.265 layer last, although SSRC 1 leads the request.
    EXPECT_EQ(Describe(Chosen(up)), Describe({{2, 640, 360}, {3, 320, 180}, {1, 1920, 1080}}))
        << c.name;
    const CallbackRecorder::Event* layers = rec.Last(kStrategyCbUpLayers);
    ASSERT_NE(layers, nullptr);
    ASSERT_EQ(layers->media.layerCount, 3u);
    EXPECT_EQ(layers->media.layers[2].protocol, kSvcProtocolH265) << c.name;
    EXPECT_EQ(layers->media.layers[2].height, 1080) << c.name;

    up.SvcStrategyRecvRemoteTmmbrProcess(c.tmmbr, 0, true);
    const CallbackRecorder::Event* rates = rec.Last(kStrategyCbUpBitrates);
    ASSERT_NE(rates, nullptr);
    ASSERT_EQ(rates->tmmbr.layerCount, 3u) << c.name;
    const uint32_t ssrcs[] = {2, 3, 1};
    for (uint32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(rates->tmmbr.layers[i].ssrc, ssrcs[i]) << c.name;
      EXPECT_EQ(rates->tmmbr.layers[i].bitrate, c.expected[i]) << c.name << " layer " << i;
    }
  }
}

TEST_F(SvcSelectTest, H265OnlyUsesTheHardwareTable) {
  FakeCodecCaps caps(false, true, true);
  CRTCSvcStrategyUp up(&caps);
  // The bandwidth of 300 picks the row, so the layer is smaller than the 720p asked for.
  SvcWatchRequest req = MakeRequest("1", {MakeRequestRow(1, 1280, 720, 300, 1)});
  ASSERT_EQ(up.SvcStrategySetAllSvcUpStream(&req), 0u);
  // The H.265 table's 360p row starts at 250; the H.264 table would give 270p.
  EXPECT_EQ(Describe(Chosen(up)), Describe({{1, 640, 360}}));
}

TEST_F(SvcSelectTest, LtrfIsOffForAllWhenOneReceiverLacksIt) {
  CRTCSvcStrategyUp up(nullptr);
  SvcResolutionRow noLtrf = MakeRequestRow(2, 320, 180, 0);
  // MakeRequestRow turns the flag on, so this is the one row without it; the two layers stay
  // separate and both must show 0.
  noLtrf.ltrfEnabled = 0;
  SvcWatchRequest req = MakeRequest("1", {MakeRequestRow(1, 1280, 720, 0), noLtrf});
  ASSERT_EQ(up.SvcStrategySetAllSvcUpStream(&req), 0u);
  SvcResolutionTable t = up.RawChosenTable();
  ASSERT_EQ(t.rowCount, 2u);
  EXPECT_EQ(t.rows[0].ltrfEnabled, 0u);
  EXPECT_EQ(t.rows[1].ltrfEnabled, 0u);
}

TEST_F(SvcSelectTest, ResponseMarksLayersNotSent) {
  CRTCSvcStrategyUp up(nullptr);
  CallbackRecorder rec;
  rec.Attach(&up);
  SvcWatchRequest req =
      MakeRequest("9", {MakeRequestRow(1, 1280, 720, 0), MakeRequestRow(2, 960, 540, 0)});
  ASSERT_EQ(up.SvcStrategySetAllSvcUpStream(&req), 0u);
  const CallbackRecorder::Event* rsp = rec.Last(kStrategyCbWatchResponse);
  ASSERT_NE(rsp, nullptr);
  // The response lists the rows as requested, two of them, although only one layer was chosen:
  // both are class 3 and the smaller 540p is kept.
  ASSERT_EQ(rsp->response.table.rowCount, 2u);
  EXPECT_EQ(rsp->response.table.rows[0].ssrc, 1u);
  EXPECT_EQ(rsp->response.table.rows[0].status, 1) << "merged away: not sent";
  EXPECT_EQ(rsp->response.table.rows[1].ssrc, 2u);
  EXPECT_EQ(rsp->response.table.rows[1].status, 0);
}

TEST_F(SvcSelectTest, CapabilityChangesRerunTheSavedRequest) {
  CRTCSvcStrategyUp up(nullptr);
  EXPECT_EQ(up.SvcStrategyUpdateUpStreamByCapability(), 0u) << "nothing saved yet";
  SvcWatchRequest req = MakeRequest("", {MakeRequestRow(1, 1280, 720, 0)});
  ASSERT_EQ(up.SvcStrategySetAllSvcUpStream(&req), 0u);
  EXPECT_EQ(up.SvcStrategyJudgeSvcUpStream(640), 1u);
  EXPECT_EQ(up.SvcStrategyJudgeSvcUpStream(640), 0u);
  up.SvcStrategySetSendWidthLimits(640, 0);
  // The saved request still asks for 720p; running it again applies the new width limit without
  // another watch request.
  EXPECT_EQ(up.SvcStrategyUpdateUpStreamByCapability(), 0u);
  EXPECT_EQ(Describe(Chosen(up)), Describe({{1, 640, 360}}));
}

TEST_F(SvcSelectTest, BadInputsNeverCrash) {
  // One strategy takes all the inputs in turn, so each also runs on the state the earlier ones
  // left.
  CRTCSvcStrategyUp up(nullptr);
  CallbackRecorder rec;
  rec.Attach(&up);
  EXPECT_EQ(up.SvcStrategySetAllSvcUpStream(nullptr), 1u);
  EXPECT_EQ(up.SvcStrategyUpdataSvcUpStream(nullptr, true), 1u);
  up.SvcStrategyRspUpStream(nullptr, nullptr);

  SvcWatchRequest big = MakeRequest("1", {MakeRequestRow(1, 1280, 720, 0)});
  // The count is set past the real rows, so the strategy has to cut it to kSvcMaxResolutionRows.
  // The loop fills every real row, so that all rows within the bound carry a size.
  big.table.rowCount = 1000;  // more rows than the record holds
  for (uint32_t i = 0; i < kSvcMaxResolutionRows; ++i) {
    big.table.rows[i] = MakeRequestRow(i + 1, static_cast<uint16_t>(100 * (i + 1)),
                                       static_cast<uint16_t>(50 * (i + 1)), 0);
  }
  big.seqNo[sizeof(big.seqNo) - 1] = 'x';  // unterminated
  EXPECT_EQ(up.SvcStrategySetAllSvcUpStream(&big), 0u);
  EXPECT_LE(up.RawChosenTable().rowCount, kSvcMaxResolutionRows);

  // Zero sizes are tried both with no bandwidth and with 65535, the largest value a 16-bit field
  // can hold.
  SvcWatchRequest zero =
      MakeRequest("1", {MakeRequestRow(1, 0, 0, 0), MakeRequestRow(2, 0, 0, 65535)});
  EXPECT_EQ(up.SvcStrategySetAllSvcUpStream(&zero), 0u);

  // A caller table of one all-zero row leaves every request on an empty layer.
  SvcDatarateRow empty[1]{};
  SvcDatarateTableDesc desc{8, 1, empty};
  ASSERT_EQ(up.Params()->StrategyParamsSetSvcResolutionTable(&desc), 0u);
  SvcWatchRequest req = MakeRequest("2", {MakeRequestRow(1, 1280, 720, 500)});
  EXPECT_EQ(up.SvcStrategySetAllSvcUpStream(&req), 0u);
  // These two calls have no expected value: the test is that they return with only an empty layer
  // to plan.
  up.SvcStrategyRecvRemoteTmmbrProcess(0, 0, true);
  up.SvcStrategyRecvRemoteTmmbrProcess(1000, 0, false);
}

}  // namespace
