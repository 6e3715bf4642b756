/*
 * Tests how the receive strategy divides a bandwidth among video windows and a remote data share.
 * A window list and a bandwidth go in; the rates come out through the callback and are also
 * written into the caller's entries. DownRecorder keeps each reported table, and LastRates turns
 * the newest one into a plain list to compare. The strategy remembers the list, the bandwidth and
 * the share, so setting the bandwidth before the list makes the first distribution use it. The
 * watch parameters live outside the object and are reset around each fixture test.
 */
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "media/strategy/svc_strategy_down.h"

namespace {

struct DownRecorder {
  std::vector<uint32_t> types;
  std::vector<SvcDownTmmbrTable> tmmbr;
  std::vector<uint32_t> dataTmmbr;
  uint32_t windowCount = 0;

  static void OnCallback(void* user, uint32_t type, StrategyCallbackPayload* payload) {
    auto* self = static_cast<DownRecorder*>(user);
    self->types.push_back(type);
    if (type == kStrategyCbDownTmmbr) {
      // Copies the whole table, so the rates stay readable after the callback.
      self->tmmbr.push_back(*static_cast<SvcDownTmmbrTable*>(payload->data));
    } else if (type == kStrategyCbDataTmmbr) {
      self->dataTmmbr.push_back(payload->value1);
    } else if (type == kStrategyCbWatchWindows) {
      self->windowCount = payload->value1;
    }
  }
  // An empty result means that no TMMBR table was recorded, which differs from a table whose rates
  // are 0.
  std::vector<uint32_t> LastRates() const {
    std::vector<uint32_t> out;
    if (!tmmbr.empty()) {
      for (uint32_t i = 0; i < tmmbr.back().count; ++i) {
        out.push_back(tmmbr.back().entries[i].tmmbr);
      }
    }
    return out;
  }
};

// Rates left at 0 are worked out from the resolution. An unknown protocol above 2 writes its rates
// to slot 0 to stay inside the array, but w.protocol keeps the value so that the strategy can
// reject it.
SvcVideoWndEntry Window(uint32_t ssrc, uint32_t width, uint32_t height, uint32_t maxRate = 0,
                        uint32_t minRate = 0, uint8_t protocol = 0) {
  SvcVideoWndEntry w{};
  w.renderId = ssrc + 1000;
  w.ssrc = ssrc;
  w.width = width;
  w.height = height;
  w.maxDataRate[protocol <= 2 ? protocol : 0] = maxRate;
  w.minDataRate[protocol <= 2 ? protocol : 0] = minRate;
  w.protocol = protocol;
  return w;
}

class SvcDownTest : public ::testing::Test {
 protected:
  void SetUp() override {
    down.SvcStrategyRegisterCallback(&rec, &DownRecorder::OnCallback);
    // The parameters are set through a free function and shared by all SvcStrategyDown objects, so
    // a value left by one test would change the next one's distribution.
    StrategyWatchParams none{};
    SvcStrategyDownSetWatchParams(&none);
  }
  void TearDown() override {
    StrategyWatchParams none{};
    SvcStrategyDownSetWatchParams(&none);
  }
  void SetData(uint32_t state, uint32_t maxData) {
    DataStrategyRecord d{};
    d.state = state;
    d.maxDataBitrate = maxData;
    down.SvcStrategySetDataStrategy(&d);
  }
  SvcStrategyDown down;
  DownRecorder rec;
};

TEST_F(SvcDownTest, RatesFromResolution) {
  struct Case {
    // The minimum is about 40 percent of the maximum but not below 64: 160x90 would give 159 * 0.4
    // = 63.6 and gets 64. An empty size has a maximum of 0 and still a minimum of 64, so the
    // minimum can exceed the maximum.
    uint32_t w, h, min, max;
  } cases[] = {{1280, 720, 684, 1710}, {640, 360, 288, 720},     {320, 180, 130, 326},
               {160, 90, 64, 159},     {1920, 1080, 1539, 3847}, {0, 0, 64, 0}};
  for (const Case& c : cases) {
    uint32_t lo = 0;
    uint32_t hi = 0;
    SvcStrategyDown::SvcStrategyReCalcuResMaxMinDatarate(c.w, c.h, &lo, &hi);
    EXPECT_EQ(lo, c.min) << c.w << "x" << c.h;
    EXPECT_EQ(hi, c.max) << c.w << "x" << c.h;
  }
}

TEST_F(SvcDownTest, WatchListLimitsAndBadInput) {
  SvcVideoWndEntry many[27];
  for (uint32_t i = 0; i < 27; ++i) {
    many[i] = Window(i + 1, 320, 180);
  }
  EXPECT_EQ(down.SvcStrategySetAllSvcDownStream(nullptr, 1, 0), 1u);
  EXPECT_EQ(down.SvcStrategySetAllSvcDownStream(many, 27, 0), 1u);
  // Both refusals happen before any callback is sent.
  EXPECT_TRUE(rec.types.empty());
  EXPECT_EQ(down.SvcStrategySetAllSvcDownStream(many, 26, 0), 0u);
  EXPECT_EQ(rec.windowCount, 26u);
  // One callback carries the rates of all windows, not one callback per window.
  ASSERT_EQ(rec.tmmbr.size(), 1u);
  EXPECT_EQ(rec.tmmbr.back().count, 26u);
  uint64_t sum = 0;
  for (uint32_t r : rec.LastRates()) {
    sum += r;
  }
  EXPECT_LE(sum, 4096u) << "the video bandwidth is not exceeded";
  // Only has to return; no result is checked.
  down.SvcStrategyUpdataSvcVideoWnd(nullptr, 3);

  // Protocol 3 is outside 0 to 2. The call still returns 0, so the missing TMMBR report is the
  // only sign that nothing was distributed, and the valid second window gets no rate either.
  SvcVideoWndEntry bad[2] = {Window(1, 640, 360, 0, 0, 3), Window(2, 320, 180)};
  rec.tmmbr.clear();
  EXPECT_EQ(down.SvcStrategySetAllSvcDownStream(bad, 2, 0), 0u);
  EXPECT_TRUE(rec.tmmbr.empty()) << "an unknown protocol ends the distribution";
}

TEST_F(SvcDownTest, VideoDistribution) {
  struct Case {
    const char* name;
    std::vector<SvcVideoWndEntry> windows;
    uint32_t adjust;
    uint32_t bandwidth;
    std::vector<uint32_t> expected;
  } cases[] = {
      {"big and small window toward their maxima",
       {Window(1, 1280, 720), Window(2, 320, 180)},
       0,
       2000,
       {1681, 319}},
      {"too little for the big window's minimum",
       {Window(1, 1280, 720), Window(2, 320, 180)},
       0,
       500,
       {500, 0}},
      {"one window takes all", {Window(1, 640, 360)}, 0, 5000, {5000}},
      {"80 for three windows: the first gets it",
       {Window(1, 640, 360), Window(2, 640, 360), Window(3, 320, 180)},
       0,
       80,
       {80, 0, 0}},
      {"equal windows: no big window",
       {Window(1, 640, 360), Window(2, 640, 360)},
       0,
       1000,
       {500, 500}},
      {"split by maxima",
       {Window(1, 640, 360, 600, 100), Window(2, 320, 180, 200, 50)},
       1,
       1000,
       {750, 250}},
      {"maxima summing to 99 or less: smallest minimum takes all",
       {Window(1, 640, 360, 50, 30), Window(2, 320, 180, 40, 20)},
       1,
       1000,
       {0, 1000}},
  };
  for (const Case& c : cases) {
    SvcStrategyDown d;
    DownRecorder r;
    d.SvcStrategyRegisterCallback(&r, &DownRecorder::OnCallback);
    // Has to precede the list, because setting the list distributes at once.
    d.SvcStrategySetVideoBandwidth(c.bandwidth);
    std::vector<SvcVideoWndEntry> w = c.windows;
    ASSERT_EQ(d.SvcStrategySetAllSvcDownStream(w.data(), static_cast<uint32_t>(w.size()), c.adjust),
              0u);
    EXPECT_EQ(r.LastRates(), c.expected) << c.name;
    for (size_t i = 0; i < w.size(); ++i) {
      EXPECT_EQ(w[i].distributedBandwidth, c.expected[i]) << c.name << ": written back";
    }
  }
}

TEST_F(SvcDownTest, BigWindowFloorForTarvik) {
  StrategyWatchParams p{1, 0, 0, 0, 0};
  // Stays in effect for every later object until TearDown clears it.
  SvcStrategyDownSetWatchParams(&p);
  down.SvcStrategySetVideoBandwidth(3000);
  SvcVideoWndEntry w[2] = {Window(1, 1280, 720), Window(2, 320, 180)};
  ASSERT_EQ(down.SvcStrategySetAllSvcDownStream(w, 2, 0), 0u);
  // The two maxima add up to 2036, so at 3000 both windows go above their own. The rates sum to
  // 2999, one less than the bandwidth.
  EXPECT_EQ(rec.LastRates(), (std::vector<uint32_t>{2661, 338}));
}

TEST_F(SvcDownTest, UnchangedListKeepsTheDistribution) {
  down.SvcStrategySetVideoBandwidth(2000);
  SvcVideoWndEntry w[3] = {Window(1, 1280, 720), Window(0, 0, 0), Window(2, 320, 180)};
  ASSERT_EQ(down.SvcStrategySetAllSvcDownStream(w, 3, 0), 0u);
  ASSERT_EQ(rec.tmmbr.size(), 1u);
  EXPECT_EQ(rec.tmmbr.back().count, 2u) << "the empty entry is left out";
  // Same SSRCs and sizes as before but in reverse order, without the empty entry. The saved rates
  // must be matched by SSRC, not by position, so 319 moves to the first entry.
  SvcVideoWndEntry again[2] = {Window(2, 320, 180), Window(1, 1280, 720)};
  again[0].renderId = 77;
  ASSERT_EQ(down.SvcStrategySetAllSvcDownStream(again, 2, 0), 0u);
  EXPECT_EQ(rec.tmmbr.size(), 1u) << "only render ids changed: no new TMMBR";
  EXPECT_EQ(again[0].distributedBandwidth, 319u);
  EXPECT_EQ(again[1].distributedBandwidth, 1681u);

  // Returns 0 only when a saved window with that SSRC really changes its protocol. The windows
  // were saved with protocol 0, so setting 0 again counts as no change.
  EXPECT_EQ(down.UpdateSavedReqWatchInfo(9, 1), -1) << "unknown SSRC";
  EXPECT_EQ(down.UpdateSavedReqWatchInfo(1, 0), -1) << "same protocol";
  EXPECT_EQ(down.UpdateSavedReqWatchInfo(1, 1), 0);
}

TEST_F(SvcDownTest, RemoteDataShareTakesItsPart) {
  struct Case {
    const char* name;
    uint32_t bandwidth;
    uint32_t maxData;
    std::vector<SvcVideoWndEntry> windows;
    uint32_t video;  // 0: no video TMMBR expected
    uint32_t data;   // 0: no data TMMBR expected
  } cases[] = {
      {"1000 with the default data maximum", 1000, 0, {Window(1, 1280, 720)}, 500, 500},
      {"video above its windows' maxima", 1000, 0, {Window(1, 640, 360, 300, 100)}, 300, 700},
      {"at twice the data maximum", 1364, 0, {Window(1, 1280, 720)}, 682, 682},
      {"767: data 384", 767, 0, {Window(1, 1280, 720)}, 383, 384},
      {"448: data 384", 448, 0, {Window(1, 1280, 720)}, 64, 384},
      {"447: video 64", 447, 0, {Window(1, 1280, 720)}, 64, 383},
      {"300: video 64", 300, 0, {Window(1, 1280, 720)}, 64, 236},
      {"63: nothing", 63, 0, {Window(1, 1280, 720)}, 0, 0},
      {"no windows: all to data", 900, 0, {}, 0, 900},
      {"a given data maximum", 3000, 1000, {Window(1, 1280, 720)}, 1710, 1290},
  };
  for (const Case& c : cases) {
    SvcStrategyDown d;
    DownRecorder r;
    d.SvcStrategyRegisterCallback(&r, &DownRecorder::OnCallback);
    DataStrategyRecord rec0{};
    d.SvcStrategySetDataStrategy(&rec0);
    std::vector<SvcVideoWndEntry> w = c.windows;
    // A null list is refused even with a count of 0 in mind, so the case without windows passes a
    // real address together with size 0.
    SvcVideoWndEntry dummy{};
    ASSERT_EQ(d.SvcStrategySetAllSvcDownStream(w.empty() ? &dummy : w.data(),
                                               static_cast<uint32_t>(w.size()), 0),
              0u);
    DataStrategyRecord data{};
    data.state = kDataStateRemote;
    data.maxDataBitrate = c.maxData;
    d.SvcStrategySetDataStrategy(&data);
    // Drops the reports caused by setting the list and the share, so that the checks see the
    // redistribution alone.
    r.tmmbr.clear();
    r.dataTmmbr.clear();
    // No list is passed; the windows set earlier are used.
    EXPECT_EQ(d.DataStrategyRedistributeVideoDataTmmbr(c.bandwidth, nullptr, 0), 0u) << c.name;
    EXPECT_EQ(d.DetectedTmmbr(), c.bandwidth);
    if (c.data != 0) {
      ASSERT_EQ(r.dataTmmbr.size(), 1u) << c.name;
      EXPECT_EQ(r.dataTmmbr[0], c.data) << c.name;
    } else {
      EXPECT_TRUE(r.dataTmmbr.empty()) << c.name;
    }
    if (!w.empty()) {
      // Exactly one rate is required here, so at 63 a table is still expected and its rate is 0.
      EXPECT_EQ(r.LastRates(), std::vector<uint32_t>{c.video}) << c.name;
    }
  }
}

TEST_F(SvcDownTest, ZeroTmmbrFallsBackToTheVideoBandwidth) {
  SvcVideoWndEntry w[1] = {Window(1, 640, 360)};
  ASSERT_EQ(down.SvcStrategySetAllSvcDownStream(w, 1, 0), 0u);
  EXPECT_EQ(rec.LastRates(), std::vector<uint32_t>{4096});
  down.SvcStrategySetVideoBandwidth(0);
  EXPECT_EQ(down.VideoBandwidth(), 4096u) << "0 keeps the video bandwidth";
  down.SvcStrategySetVideoBandwidth(1500);
  // A TMMBR of 0 means that none is known, so the stored 1500 is distributed. The 800 in the later
  // call is used as it is.
  EXPECT_EQ(down.DataStrategyRedistributeVideoDataTmmbr(0, w, 1), 0u);
  EXPECT_EQ(rec.LastRates(), std::vector<uint32_t>{1500});
  EXPECT_EQ(w[0].distributedBandwidth, 1500u);
  EXPECT_EQ(down.DataStrategyRedistributeVideoDataTmmbr(800, w, 1), 0u);
  EXPECT_EQ(rec.LastRates(), std::vector<uint32_t>{800});
}

}  // namespace
