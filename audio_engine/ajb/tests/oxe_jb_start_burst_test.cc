// A burst of packets at the start of a receive stream (its receive path held
// up while the call started) must not stay in the call's delay: the jitter
// buffer with its real PCM processing and time-scale compression, fed on the
// virtual clock, against a clean start of the same stream.
#include <stdint.h>
#include <string.h>

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio_engine/ajb/oxe_jb.h"
#include "audio_engine/ajb/oxe_jb_pcm.h"
#include "audio_engine/ajb/tests/oxe_jb_test_util.h"
#include "audio_engine/testing/oxe_test_support.h"

namespace oxe_jb_start_burst_test {
namespace {

constexpr uint32_t kRate = 16000;
constexpr uint32_t kStep = 320;     // 20 ms
constexpr int32_t kPacketMs = 20;
constexpr int32_t kPullMs = 5;
constexpr int32_t kBurst = 30;
constexpr int32_t kStartMs = 100;   // when the first packet arrives
constexpr int32_t kJudgedMs = 2000;  // after playout starts

// Every packet decodes to 20 ms of a 200 Hz tone taken at its timestamp; a
// concealment continues nothing and plays silence.
int32_t ToneDecode(void*, void* request) {
  OXE_JB_DecodeRequest* req = static_cast<OXE_JB_DecodeRequest*>(request);
  uint32_t ts = 0;
  const bool packet = req->pucPayload != nullptr && req->iPayloadLen >= 4;
  if (packet) memcpy(&ts, req->pucPayload, 4);
  for (uint32_t i = 0; i < kStep; ++i) {
    req->psOut[i] =
        packet ? static_cast<int16_t>(6000.0 * std::sin(2.0 * M_PI * 200.0 * (ts + i) / kRate)) : 0;
  }
  req->iOutSamples = kStep;
  return 0;
}

// When each packet reaches the buffer: ms from the start, and whether it
// comes just after the render pull of that millisecond rather than before.
struct Arrival {
  int32_t ms;
  bool afterPull;
};

// How the burst of the first kBurst packets is handed over at kStartMs: the
// first `beforePull` of them before the render thread's pull of that moment,
// the rest after it, `perMs` packets a millisecond (0: all at once).
struct Burst {
  int32_t beforePull;
  int32_t perMs;
};

// A sender whose packets arrive every 20 ms after the burst (none for a clean
// start: its first packet comes alone), with those due during a network
// hiccup of `hiccupMs` from `hiccupAtMs` after the start delivered together
// at its end.
std::vector<Arrival> Schedule(int32_t burst, const Burst& handover, int32_t hiccupAtMs,
                              int32_t hiccupMs) {
  std::vector<Arrival> arrivals;
  const int32_t packets = burst + (kJudgedMs + 1000) / kPacketMs;
  for (int32_t n = 0; n < packets; ++n) {
    if (n < burst) {
      const int32_t afterPull = n - handover.beforePull;
      const int32_t ms = afterPull < 0 || handover.perMs == 0 ? kStartMs
                                                              : kStartMs + afterPull / handover.perMs;
      arrivals.push_back({ms, afterPull >= 0});
      continue;
    }
    int32_t ms = kStartMs + (n - burst + 1) * kPacketMs;
    const int32_t hiccupFrom = kStartMs + hiccupAtMs;
    if (hiccupMs > 0 && ms >= hiccupFrom && ms < hiccupFrom + hiccupMs) {
      ms = hiccupFrom + hiccupMs;
    }
    arrivals.push_back({ms, false});
  }
  return arrivals;
}

// One receive stream on the virtual clock: the buffer with its PCM
// processing, pulled every 5 ms.
class Receiver {
 public:
  Receiver() {
    clock_.SetMs(10000);
    clock_.Install();
    EXPECT_EQ(OXE_JB_Create(&jb_), 0);
    pcm_ = OXE_JB_PcmPro_Create();
    const OXE_JB_PcmOps ops = OXE_JB_PcmPro_GetOps(pcm_);
    OXE_JB_SetPcmProcess(jb_, &ops);
    OXE_JB_SetDecodeCallback(jb_, nullptr, ToneDecode);
    OXE_JB_Params params;
    OXE_JB_Params_Default(&params);
    EXPECT_EQ(OXE_JB_Init(jb_, &params, kRate, 0), 0);
  }
  ~Receiver() {
    OXE_JB_Destroy(jb_);
    OXE_JB_PcmPro_Destroy(pcm_);
    oxe_test::FakeClock::Uninstall();
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;

  // Runs the stream until kJudgedMs after its first packet was taken for
  // playout and answers the buffer's delay then (the last packet's wait in
  // the buffer plus the decoded audio ahead of it, ms); -1 if it never
  // played.
  int32_t DelayAfterStart(const std::vector<Arrival>& arrivals) {
    size_t next = 0;
    int32_t startedMs = -1;
    for (int32_t ms = 0; ms < kStartMs + 2 * kJudgedMs; ++ms) {
      clock_.SetMs(10000u + static_cast<uint32_t>(ms));
      while (next < arrivals.size() && arrivals[next].ms <= ms &&
             !(arrivals[next].ms == ms && arrivals[next].afterPull)) {
        Add(static_cast<uint16_t>(next++));
      }
      if (ms % kPullMs != 0) {
        continue;
      }
      int16_t block[OXE_JB_ZERO_BLOCK];
      int32_t samples = 0;
      OXE_JB_CheckBufStatus(jb_);
      EXPECT_EQ(OXE_JB_GetPcmData(jb_, block, &samples), 0);
      while (next < arrivals.size() && arrivals[next].ms <= ms) {
        Add(static_cast<uint16_t>(next++));
      }
      OXE_JB_Stat stat;
      EXPECT_EQ(OXE_JB_GetStat(jb_, &stat), 0);
      if (startedMs < 0 && stat.uiBufDelayCount > 0) {
        startedMs = ms;
      }
      if (startedMs >= 0 && ms - startedMs == kJudgedMs) {
        return stat.iLastBufDelay;
      }
    }
    return -1;
  }

 private:
  void Add(uint16_t seq) {
    OXE_Packet* packet = source_.Make(seq, 1000u + seq * kStep, OXE_OS_GetTickMs());
    ASSERT_NE(packet, nullptr);
    memcpy(packet->aucData, &packet->uiTimeStamp, 4);
    packet->pucPayload = packet->aucData;
    packet->uiPayloadLen = 4;
    packet->ucAudioLevel = 127;  // quiet: compression is not held back for speech
    OXE_JB_AddPacket(jb_, packet);
  }

  oxe_test::FakeClock clock_;
  oxe_jb_test::PacketSource source_{128};
  OXE_JB* jb_ = nullptr;
  OXE_JB_PcmProcess* pcm_ = nullptr;
};

// The buffer plays the start from the initial depth and its depth algorithm
// learns nothing from the packets it dropped: two seconds into playout the
// delay is a clean start's, however the burst was handed over around the
// render thread's pulls and whatever the network did afterwards.
TEST(OxeJbStartBurstTest, ABurstBeforePlayoutLeavesNoLastingDelay) {
  struct Case {
    const char* name;
    Burst handover;
    int32_t hiccupAtMs;  // a later network hiccup (0 ms long: none)
    int32_t hiccupMs;
  };
  const Case cases[] = {
      {"the whole burst before the render pull", {kBurst, 0}, 0, 0},
      {"the pull ends the initial buffering after two of the burst", {2, 0}, 0, 0},
      {"the burst handed over at two packets a millisecond, across the first take", {9, 2}, 0, 0},
      {"a 120 ms network hiccup half a second into the call", {kBurst, 0}, 500, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t clean = -1;
    {
      Receiver receiver;
      clean = receiver.DelayAfterStart(Schedule(1, {1, 0}, c.hiccupAtMs, c.hiccupMs));
    }
    ASSERT_GE(clean, 0) << "the clean start never played";
    Receiver receiver;
    const int32_t burst =
        receiver.DelayAfterStart(Schedule(kBurst, c.handover, c.hiccupAtMs, c.hiccupMs));
    ASSERT_GE(burst, 0) << "the start with a burst never played";
    EXPECT_LE(std::abs(burst - clean), 20)
        << "two seconds into playout the buffer holds " << burst << " ms after a start burst, "
        << clean << " ms after a clean start";
  }
}

}  // namespace
}  // namespace oxe_jb_start_burst_test
