#include <stdint.h>
#include <string.h>
#include <vector>

#include <gtest/gtest.h>

#include "audio_engine/ajb/oxe_jb.h"
#include "audio_engine/ajb/tests/oxe_jb_test_util.h"
#include "audio_engine/testing/oxe_test_support.h"
#include "support/testing/alloc_counter.h"

namespace oxe_jb_test {
namespace {

using oxe_jb_test::PacketSource;

constexpr uint32_t kRate = 16000;
constexpr uint32_t kStep = 320;  // 20 ms
constexpr int32_t kPull = 80;    // 5 ms

// A stand-in for the PCM processing: "decodes" each due packet into 20 ms
// of samples carrying its sequence number, and conceals a missing one with
// 20 ms of -1, advancing the playout timestamp as the real one does.
struct FakePcm {
  int16_t area[4096];
  int32_t count = 0;
  uint32_t concealed = 0;
  uint32_t output = 1;
  uint32_t plc = 0;
  int32_t failNext = 0;

  static int32_t Init(void* pcm, OXE_JB*, uint32_t) {
    static_cast<FakePcm*>(pcm)->count = 0;
    return 0;
  }
  static void Write(FakePcm* self, int16_t value) {
    for (uint32_t i = 0; i < kStep; ++i) {
      self->area[self->count++] = value;
    }
    self->output += kStep;
  }
  static int32_t Fill(void* pcm, OXE_JB* jb) {
    FakePcm* self = static_cast<FakePcm*>(pcm);
    if (self->failNext != 0) {
      self->failNext = 0;
      return -1;
    }
    OXE_JB_Timing* timing = OXE_JB_GetTiming(jb);
    OXE_Packet* packet = nullptr;
    if (OXE_JB_TakePacket(jb, &packet) == 0) {
      JBAdjustStatistcs(jb, packet);
      timing->uiPlayoutTs = packet->uiTimeStamp;
      timing->iSamplesPerPacket = kStep;
      Write(self, static_cast<int16_t>(packet->usSeqNum));
      OXE_PacketPool_ReleasePack(packet);
    } else {
      if (timing->iPlayState == 1) {
        timing->uiPlayoutTs += kStep;
      } else {
        timing->iConcealAcc += kStep;
      }
      Write(self, -1);
      self->concealed += kStep;
      self->plc++;
    }
    return 0;
  }
  static int32_t Output(void* pcm) { return static_cast<FakePcm*>(pcm)->count; }
  static void Read(void* pcm, int16_t* data, int32_t samples) {
    FakePcm* self = static_cast<FakePcm*>(pcm);
    memcpy(data, self->area, sizeof(int16_t) * samples);
    memmove(self->area, self->area + samples, sizeof(int16_t) * (self->count - samples));
    self->count -= samples;
  }
  static int32_t Held(void* pcm) { return static_cast<FakePcm*>(pcm)->count; }
  static void Counts(void* pcm, OXE_JB_PcmCounts* counts) {
    FakePcm* self = static_cast<FakePcm*>(pcm);
    counts->uiOutputSamples = self->output;
    counts->uiConcealedSamples = self->concealed;
    counts->uiPlcCount = self->plc;
    counts->uiTsmCount = 0;
  }
  static void EndPeriod(void* pcm, double) {
    FakePcm* self = static_cast<FakePcm*>(pcm);
    self->output = 1;
    self->concealed = 0;
  }
  OXE_JB_PcmOps Ops() {
    return OXE_JB_PcmOps{&Init, &Fill, &Output, &Read, &Held, &Counts, &EndPeriod, this};
  }
};

class OxeJbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_.SetMs(10000);
    clock_.Install();
    ASSERT_EQ(OXE_JB_Create(&jb_), 0);
    OXE_JB_Params_Default(&params_);
  }
  void TearDown() override {
    OXE_JB_Destroy(jb_);
    oxe_test::FakeClock::Uninstall();
  }
  int32_t Add(uint16_t seq, uint32_t ts, uint32_t ssrc = 0x1234) {
    OXE_Packet* packet = source_.Make(seq, ts, OXE_OS_GetTickMs(), ssrc);
    return OXE_JB_AddPacket(jb_, packet);
  }
  // One 5 ms render pull; returns the first sample.
  int16_t Pull() {
    int16_t data[OXE_JB_ZERO_BLOCK];
    int32_t samples = 0;
    last_check_ = OXE_JB_CheckBufStatus(jb_);
    EXPECT_EQ(OXE_JB_GetPcmData(jb_, data, &samples), 0);
    EXPECT_EQ(samples, kPull);
    return data[0];
  }

  oxe_test::FakeClock clock_;
  PacketSource source_{64};
  OXE_JB* jb_ = nullptr;
  OXE_JB_Params params_;
  int32_t last_check_ = 0;
};

TEST_F(OxeJbTest, InitValidatesItsParameters) {
  struct Case {
    const char* name;
    OXE_JB_Params params;
    uint32_t rate;
    int32_t result;
  };
  const Case cases[] = {
      {"defaults", {1, 40, 1000, 0}, 16000, 0},
      {"static mode", {0, 40, 1000, 1}, 48000, 0},
      {"mode above 1", {2, 40, 1000, 0}, 16000, -3},
      {"initDepth above 1000", {1, 1001, 1500, 0}, 16000, -4},
      {"negative initDepth", {1, -1, 1000, 0}, 16000, -4},
      {"maxDelay below initDepth", {1, 200, 100, 0}, 16000, -4},
      {"maxDelay above 1500", {1, 40, 1501, 0}, 16000, -4},
      {"plcMode above 1", {1, 40, 1000, 2}, 16000, -7},
      {"rate beyond 48 kHz", {1, 40, 1000, 0}, 96000, -1},
      {"rate of zero", {1, 40, 1000, 0}, 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OXE_JB_Init(jb_, &c.params, c.rate, 0), c.result) << c.name;
  }
  EXPECT_EQ(OXE_JB_Init(jb_, nullptr, kRate, 0), -2);
  EXPECT_EQ(OXE_JB_Init(nullptr, &params_, kRate, 0), -2);
}

TEST_F(OxeJbTest, UninitialisedBufferRejectsAndReleases) {
  EXPECT_EQ(Add(1, 1000), -10);
  EXPECT_EQ(source_.Outstanding(), 0);
  int16_t data[OXE_JB_ZERO_BLOCK];
  int32_t samples = 0;
  EXPECT_EQ(OXE_JB_GetPcmData(jb_, data, &samples), -10);
  EXPECT_EQ(OXE_JB_CheckBufStatus(jb_), -10);
  OXE_JB_Stat stat;
  EXPECT_EQ(OXE_JB_GetStat(jb_, &stat), -10);
  EXPECT_EQ(OXE_JB_AddPacket(jb_, nullptr), -2);
  EXPECT_EQ(OXE_JB_AddPacket(nullptr, source_.Make(1, 1)), -2);
  EXPECT_EQ(source_.Outstanding(), 0);
}

TEST_F(OxeJbTest, NewSsrcIsRejectedOnceThenStored) {
  ASSERT_EQ(OXE_JB_Init(jb_, &params_, kRate, 0), 0);
  EXPECT_EQ(Add(1, 1000, 0xAAAA), 0);
  EXPECT_EQ(Add(2, 1000 + kStep, 0xAAAA), 0);
  EXPECT_EQ(Add(900, 50000, 0xBBBB), -8);
  EXPECT_EQ(OXE_JB_GetPacketNum(jb_), 2);
  EXPECT_EQ(Add(901, 50000 + kStep, 0xBBBB), 0) << "the new SSRC is current now";
  EXPECT_EQ(source_.Outstanding(), OXE_JB_GetPacketNum(jb_));
  // The receive stream re-initialises; the received count is kept.
  ASSERT_EQ(OXE_JB_Init(jb_, &params_, kRate, 1), 0);
  EXPECT_EQ(OXE_JB_GetPacketNum(jb_), 0);
  EXPECT_EQ(source_.Outstanding(), 0);
}

TEST_F(OxeJbTest, InitialBufferingEndsAfterTwoPacketsOrEightPulls) {
  FakePcm pcm;
  const OXE_JB_PcmOps ops = pcm.Ops();
  ASSERT_EQ(OXE_JB_SetPcmProcess(jb_, &ops), 0);
  // Two 20 ms packets fill the 40 ms depth at the first pull.
  ASSERT_EQ(OXE_JB_Init(jb_, &params_, kRate, 0), 0);
  EXPECT_EQ(Pull(), 0) << "silence before any packet";
  Add(1, 1000);
  Add(2, 1000 + kStep);
  EXPECT_EQ(Pull(), 0) << "buffering ends during this pull";
  EXPECT_EQ(Pull(), 1) << "the next pull plays the first packet";

  // One packet only: the eighth pull after it ends the buffering.
  ASSERT_EQ(OXE_JB_Init(jb_, &params_, kRate, 0), 0);
  Add(10, 5000);
  for (int32_t n = 1; n <= 8; ++n) {
    EXPECT_EQ(Pull(), 0) << n;
  }
  EXPECT_EQ(Pull(), 10);
}

TEST_F(OxeJbTest, PlaysPacketsInOrderThroughReorderingAndConcealsAGap) {
  OXE_JB_SetChannel(jb_, 0, 1);  // Opus: the loss rate stays the network's
  FakePcm pcm;
  const OXE_JB_PcmOps ops = pcm.Ops();
  ASSERT_EQ(OXE_JB_SetPcmProcess(jb_, &ops), 0);
  ASSERT_EQ(OXE_JB_Init(jb_, &params_, kRate, 0), 0);
  // Arrival order 1 3 2 4 6 7 8 ... (5 lost), one packet per 20 ms.
  const uint16_t order[] = {1, 3, 2, 4, 6, 7, 8, 9, 10, 11, 12};
  std::vector<int16_t> played;
  for (uint16_t seq : order) {
    Add(seq, 1000 + seq * kStep);
    for (int32_t p = 0; p < 4; ++p) {
      clock_.SetMs(OXE_OS_GetTickMs() + 5);
      const int16_t first = Pull();
      if (first != 0 && (played.empty() || played.back() != first)) {
        played.push_back(first);
      }
    }
  }
  const std::vector<int16_t> expected = {1, 2, 3, 4, -1, 6, 7, 8, 9, 10};
  ASSERT_GE(played.size(), expected.size());
  EXPECT_EQ(std::vector<int16_t>(played.begin(), played.begin() + expected.size()), expected);
  OXE_JB_Stat stat;
  ASSERT_EQ(OXE_JB_ComputeStatInfo(jb_, 0), 0);
  ASSERT_EQ(OXE_JB_GetStat(jb_, &stat), 0);
  EXPECT_EQ(stat.iCumLostNum, 1);
  EXPECT_EQ(stat.uiTotalLossRate, 8u) << "1 lost of 12 expected";
  EXPECT_GE(stat.uiPlcCount, 1u);
  EXPECT_GT(stat.uiBufDelayCount, 0u);
  EXPECT_EQ(stat.iSamplesPerPacket, static_cast<int32_t>(kStep));
}

// A burst before the first pull (a receive path held up while the call
// started) is cut to the initial depth: playout starts from the newest
// packets, the older ones count as dropped by the buffer.
TEST_F(OxeJbTest, ABurstBeforePlayoutStartsNoDeeperThanTheInitialDepth) {
  FakePcm pcm;
  const OXE_JB_PcmOps ops = pcm.Ops();
  ASSERT_EQ(OXE_JB_SetPcmProcess(jb_, &ops), 0);
  ASSERT_EQ(OXE_JB_Init(jb_, &params_, kRate, 0), 0);
  for (uint16_t seq = 1; seq <= 20; ++seq) {
    Add(seq, 1000 + seq * kStep);
  }
  // The store keeps what fits its largest delay: packets 1 to `held`.
  const int32_t held = OXE_JB_GetPacketNum(jb_);
  int16_t first = 0;
  for (int32_t p = 0; p < 20 && first == 0; ++p) {
    first = Pull();
  }
  const int32_t kept = params_.initDepth / static_cast<int32_t>(kStep / (kRate / 1000));
  ASSERT_GT(held, kept + 1);
  EXPECT_EQ(first, held - kept + 1) << "playout starts " << kept << " packets before the newest";
  OXE_JB_Stat stat;
  ASSERT_EQ(OXE_JB_GetStat(jb_, &stat), 0);
  EXPECT_EQ(stat.uiJBDroppedNum, static_cast<uint32_t>(held - kept));
}

// The engine's clock is the wall clock: a step of it (the date set, a resume
// from sleep, virtual time left for the date) under stored records must not
// read as their buffering delay, which the MOS estimate and the reports use.
TEST_F(OxeJbTest, AClockStepUnderStoredPacketsIsNotReportedAsTheirWait) {
  FakePcm pcm;
  const OXE_JB_PcmOps ops = pcm.Ops();
  ASSERT_EQ(OXE_JB_SetPcmProcess(jb_, &ops), 0);
  ASSERT_EQ(OXE_JB_Init(jb_, &params_, kRate, 0), 0);
  uint16_t seq = 1;
  uint32_t now = 10000;
  // A steady call: a packet every 20 ms, four 5 ms pulls between them.
  for (; seq <= 20; ++seq) {
    Add(seq, 1000 + seq * kStep);
    for (int32_t p = 0; p < 4; ++p) {
      Pull();
      now += 5;
      clock_.SetMs(now);
    }
  }
  OXE_JB_Stat before;
  ASSERT_EQ(OXE_JB_GetStat(jb_, &before), 0);
  ASSERT_GT(before.uiBufDelayCount, 0u);
  ASSERT_LT(before.iMaxBufDelay, params_.maxDelay);
  // The clock steps forward by a day while packets wait in the store.
  Add(seq, 1000 + seq * kStep);
  ++seq;
  Add(seq, 1000 + seq * kStep);
  now += 24u * 3600u * 1000u;
  clock_.SetMs(now);
  for (int32_t p = 0; p < 8; ++p) {
    Pull();
  }
  OXE_JB_Stat after;
  ASSERT_EQ(OXE_JB_GetStat(jb_, &after), 0);
  ASSERT_GT(after.uiBufDelayCount, before.uiBufDelayCount) << "the stored packets played";
  EXPECT_LE(after.iLastBufDelay, params_.maxDelay) << "the step read as the last packet's wait";
  EXPECT_LE(after.iMaxBufDelay, params_.maxDelay) << "the step read as the largest wait";
}

TEST_F(OxeJbTest, StoredPacketsCarryTheirDelays) {
  ASSERT_EQ(OXE_JB_Init(jb_, &params_, kRate, 0), 0);
  OXE_Packet* first = source_.Make(1, 1000, 10000);
  OXE_Packet* late = source_.Make(2, 1000 + kStep, 10050);  // 30 ms late
  ASSERT_EQ(OXE_JB_AddPacket(jb_, first), 0);
  ASSERT_EQ(OXE_JB_AddPacket(jb_, late), 0);
  EXPECT_EQ(late->iNetDelay, 30);
  EXPECT_EQ(late->uiTargetDelay, 30u) << "a delay at or above the target starts a block";
}

TEST_F(OxeJbTest, AsksForReinitialisationWhenPacketsPileUpWithoutDecoding) {
  ASSERT_EQ(OXE_JB_Init(jb_, &params_, kRate, 0), 0);
  // Two packets end the initial buffering at the first pull; the rest pile up
  // after it (a burst before it would be cut to the initial depth).
  uint16_t seq = 0;
  for (; seq < 2; ++seq) {
    ASSERT_EQ(Add(seq, 1000 + seq * kStep), 0);
  }
  int32_t result = 0;
  int32_t pulls = 0;
  while (result == 0 && pulls < 400) {
    for (; pulls == 1 && seq < 20; ++seq) {
      ASSERT_EQ(Add(seq, 1000 + seq * kStep), 0);
    }
    result = OXE_JB_CheckBufStatus(jb_);
    int16_t data[OXE_JB_ZERO_BLOCK];
    int32_t samples = 0;
    OXE_JB_GetPcmData(jb_, data, &samples);
    ++pulls;
  }
  EXPECT_EQ(result, -8);
  EXPECT_EQ(pulls, 202) << "the check after more than 200 pulls without decoding";
}

TEST_F(OxeJbTest, TooLatePacketsAreCountedAndARunOfThemAsksForReinitialisation) {
  ASSERT_EQ(OXE_JB_Init(jb_, &params_, kRate, 0), 0);
  ASSERT_EQ(Add(100, 100000), 0);
  for (uint16_t seq = 0; seq < 15; ++seq) {
    EXPECT_EQ(Add(seq, 50000 + seq * kStep), 0) << "dropped, but still the current SSRC";
  }
  EXPECT_EQ(OXE_JB_GetPacketNum(jb_), 1);
  EXPECT_EQ(source_.Outstanding(), 1);
  OXE_JB_Lock(jb_);
  EXPECT_EQ(OXE_JB_GetStore(jb_)->iTooLateNum, 15);
  EXPECT_EQ(OXE_JB_GetStore(jb_)->uiJBLostNum, 15u);
  OXE_JB_Unlock(jb_);
  int32_t result = 0;
  for (int32_t pulls = 0; pulls < 400 && result == 0; ++pulls) {
    result = OXE_JB_CheckBufStatus(jb_);
    int16_t data[OXE_JB_ZERO_BLOCK];
    int32_t samples = 0;
    OXE_JB_GetPcmData(jb_, data, &samples);
  }
  EXPECT_EQ(result, -8) << "more than 14 too-late packets in a row";
}

// A sender whose timestamps run back (its clock restarted under the same
// SSRC, its sequence numbers jumping on) goes on from where the store's
// audio ends: nothing it sends afterwards comes too late, and the status
// check never needs to start the buffer again. A packet late by its
// sequence number as well is still dropped as too late.
TEST_F(OxeJbTest, TimestampsThatRunBackGoOnFromTheStore) {
  FakePcm pcm;
  const OXE_JB_PcmOps ops = pcm.Ops();
  ASSERT_EQ(OXE_JB_SetPcmProcess(jb_, &ops), 0);
  ASSERT_EQ(OXE_JB_Init(jb_, &params_, kRate, 0), 0);
  const uint32_t back = 2 * kRate;  // 2 s
  std::vector<int16_t> played;
  for (uint16_t n = 0; n < 40; ++n) {
    const uint16_t seq = n < 10 ? n : static_cast<uint16_t>(20000 + n);
    const uint32_t ts = 1000000 + n * kStep - (n < 10 ? 0 : back);
    EXPECT_EQ(Add(seq, ts), 0);
    if (n == 20) {
      EXPECT_EQ(Add(3, 1000000 + 3 * kStep), 0) << "dropped, but still the current SSRC";
    }
    for (int32_t pull = 0; pull < 4; ++pull) {
      const int16_t sample = Pull();
      EXPECT_NE(last_check_, OXE_JB_ERR_REINIT);
      if (sample >= 0 && (played.empty() || played.back() != sample)) played.push_back(sample);
    }
    clock_.AdvanceMs(20);
  }
  for (size_t i = 1; i < played.size(); ++i) {
    EXPECT_EQ(static_cast<uint16_t>(played[i] - played[i - 1]), i == 10 ? 20001u : 1u) << i;
  }
  EXPECT_GE(played.size(), 30u);
  OXE_JB_Lock(jb_);
  EXPECT_EQ(OXE_JB_GetStore(jb_)->uiTooLateTotal, 1u) << "only the repeat of packet 3";
  OXE_JB_Unlock(jb_);
}

TEST_F(OxeJbTest, ProcessingFailureForcesTheNextPacket) {
  FakePcm pcm;
  const OXE_JB_PcmOps ops = pcm.Ops();
  ASSERT_EQ(OXE_JB_SetPcmProcess(jb_, &ops), 0);
  ASSERT_EQ(OXE_JB_Init(jb_, &params_, kRate, 0), 0);
  Add(1, 1000);
  Add(2, 1000 + kStep);
  Pull();
  pcm.failNext = 1;
  Pull();
  EXPECT_EQ(last_check_, -1);
  OXE_JB_Lock(jb_);
  EXPECT_EQ(OXE_JB_GetStore(jb_)->iForceFlag, 1);
  OXE_JB_Unlock(jb_);
}

TEST_F(OxeJbTest, ParametersRoundTrip) {
  ASSERT_EQ(OXE_JB_Init(jb_, &params_, kRate, 0), 0);
  OXE_JB_SetParamsRecord record = {20, 0, 8000, 1, 3};
  ASSERT_EQ(OXE_JB_SetParams(jb_, 1, &record), 0);
  uint32_t enable = 0;
  uint32_t count = 0;
  OXE_JB_GetPlcControl(jb_, &enable, &count);
  EXPECT_EQ(enable, 1u);
  EXPECT_EQ(count, 3u);
  OXE_JB_Params back;
  ASSERT_EQ(OXE_JB_GetParams(jb_, &back), 0);
  EXPECT_EQ(back.initDepth, 40);
  EXPECT_EQ(OXE_JB_SetPlcMode(jb_, 2), -7);
  ASSERT_EQ(OXE_JB_SetPlcMode(jb_, 1), 0);
  uint32_t plc = 0;
  ASSERT_EQ(OXE_JB_GetPlcMode(jb_, &plc), 0);
  EXPECT_EQ(plc, 1u);
  EXPECT_EQ(OXE_JB_GetSampleRate(jb_), kRate);
}

TEST_F(OxeJbTest, StoringAndPullingAllocateNothingAfterWarmUp) {
  FakePcm pcm;
  const OXE_JB_PcmOps ops = pcm.Ops();
  ASSERT_EQ(OXE_JB_SetPcmProcess(jb_, &ops), 0);
  ASSERT_EQ(OXE_JB_Init(jb_, &params_, kRate, 0), 0);
  uint16_t seq = 0;
  auto run = [&](int32_t packets) {
    for (int32_t n = 0; n < packets; ++n, ++seq) {
      // Every fifth packet comes late by 40 ms, every seventh is lost.
      if (seq % 7 != 3) {
        Add(seq, 7000u + seq * kStep);
      }
      for (int32_t p = 0; p < 4; ++p) {
        clock_.SetMs(OXE_OS_GetTickMs() + 5);
        Pull();
      }
    }
  };
  run(50);
  rtc_testing::AllocScope scope;
  run(1000);
  OXE_JB_ComputeStatInfo(jb_, 0);
  EXPECT_EQ(scope.Count(), 0u);
}

}  // namespace
}  // namespace oxe_jb_test
