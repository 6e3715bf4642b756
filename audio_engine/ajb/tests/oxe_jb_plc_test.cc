// The jitter buffer's own concealment: argument checks, the initial silence,
// pitch repetition with its falling gain, and the PCM processing running a
// lossy stream through it (PLC mode 1).
#include <stdint.h>
#include <string.h>

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "audio_engine/ajb/oxe_jb.h"
#include "audio_engine/ajb/oxe_jb_pcm.h"
#include "audio_engine/ajb/oxe_jb_plc.h"
#include "audio_engine/ajb/tests/oxe_jb_test_util.h"
#include "audio_engine/codec/tests/oxe_signal_test_util.h"
#include "audio_engine/utility/oxe_os.h"
#include "platform/os/step_clock.h"

namespace {

// Two tests call the concealer directly, feeding it real audio and then concealment requests; the
// other two run a whole jitter buffer with its PCM processing and a fake decoder. The buffer tests
// advance in 5 ms steps: perhaps add a packet, move g_ms on, run the status check, then pull a
// block. The clock is installed before the buffer is created and removed after it is destroyed.
// g_ms is shared and not reset, so a later test starts at the time an earlier one reached.
std::unique_ptr<OXE_JB_Plc> NewPlc(int32_t rate) {
  std::unique_ptr<OXE_JB_Plc> plc(new OXE_JB_Plc);
  EXPECT_EQ(OXE_JB_Plc_Init(plc.get(), rate), 0);
  return plc;
}

// A sample at or above the threshold ends the run: with 200, the samples 300, 10, -199, 200 give
// 2. Empty input gives 0.
int32_t LongestQuietRun(const std::vector<int16_t>& samples, int32_t threshold) {
  int32_t best = 0;
  int32_t run = 0;
  for (int16_t s : samples) {
    run = std::abs(s) < threshold ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}

int32_t LargestJump(const std::vector<int16_t>& samples) {
  int32_t best = 0;
  for (size_t i = 1; i < samples.size(); ++i) {
    // The subtraction is done in int, so a swing from -32768 to 32767 does not overflow. Fewer
    // than two samples give 0.
    best = std::max(best, std::abs(samples[i] - samples[i - 1]));
  }
  return best;
}

TEST(OxeJbPlcTest, ArgumentChecks) {
  std::unique_ptr<OXE_JB_Plc> plc(new OXE_JB_Plc);
  EXPECT_EQ(OXE_JB_Plc_Init(plc.get(), 7999), OXE_JB_PLC_ERR_RATE);
  EXPECT_EQ(OXE_JB_Plc_Init(plc.get(), 48001), OXE_JB_PLC_ERR_RATE);
  EXPECT_EQ(OXE_JB_Plc_Init(nullptr, 16000), OXE_JB_PLC_ERR_NULL);
  ASSERT_EQ(OXE_JB_Plc_Init(plc.get(), 16000), 0);
  // 16000 * 35 / 1000 = 560 samples, which is also the threshold after Init; 561 is therefore one
  // too many.
  EXPECT_EQ(OXE_JB_Plc_GetPending(plc.get()), 560) << "35 ms of silence pending at the start";
  EXPECT_EQ(OXE_JB_Plc_GetThreshold(plc.get()), 560);
  EXPECT_EQ(OXE_JB_Plc_SetThreshold(plc.get(), 561), OXE_JB_PLC_ERR_THRESHOLD);
  EXPECT_EQ(OXE_JB_Plc_SetThreshold(plc.get(), 200), 0);
  int16_t in[320] = {};
  int16_t out[400];
  int32_t len = 0;
  struct Case {
    const char* name;
    int32_t inLen;
    int32_t type;
    int32_t gap;
    int32_t expected;
  };
  // At 16 kHz, 320 samples are 20 ms. Each refused case changes one argument of the accepted 320,
  // 1, 0. All cases share one concealer, so they run on the state left by those before.
  const Case cases[] = {
      {"type 2", 320, 2, 0, OXE_JB_PLC_ERR_TYPE},
      {"15 ms of good data", 240, 1, 0, OXE_JB_PLC_ERR_LENGTH},
      {"gap flag 2", 320, 1, 2, OXE_JB_PLC_ERR_GAP},
      {"20 ms", 320, 1, 0, 0},
      {"10 ms", 160, 1, 0, 0},
      {"concealment", 0, 3, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OXE_JB_Plc_Process(plc.get(), in, out, c.inLen, &len, c.type, c.gap, 400), c.expected) << c.name;
  }
  // Null input is an error only where data is expected: the next test passes null with type 3 and
  // succeeds.
  EXPECT_EQ(OXE_JB_Plc_Process(plc.get(), nullptr, out, 320, &len, 1, 0, 400), OXE_JB_PLC_ERR_NULL);
}

TEST(OxeJbPlcTest, ConcealmentRepeatsThePitchAndFadesToSilence) {
  std::unique_ptr<OXE_JB_Plc> plc = NewPlc(16000);
  oxe_test::SineSource sine(200.0, 16000);
  std::vector<int16_t> played;
  int16_t in[320];
  int16_t out[400];
  int32_t len = 0;
  for (int i = 0; i < 10; ++i) {
    sine.Fill(in, 320);
    ASSERT_EQ(OXE_JB_Plc_Process(plc.get(), in, out, 320, &len, 1, 0, 400), 0);
    // The output length is taken from len, since a call need not return as many samples as it was
    // given.
    played.insert(played.end(), out, out + len);
  }
  // Within the 35 ms start-up silence, then the signal with its added length.
  EXPECT_EQ(played[0], 0);
  EXPECT_GT(oxe_test::Rms(std::vector<int16_t>(played.end() - 320, played.end())), 4000.0);
  const size_t realEnd = played.size();
  for (int i = 0; i < 40; ++i) {
    ASSERT_EQ(OXE_JB_Plc_Process(plc.get(), nullptr, out, 0, &len, 3, 0, 400), 0);
    EXPECT_EQ(len, 80) << "each request hands out 5 ms";
    played.insert(played.end(), out, out + len);
  }
  std::vector<int16_t> concealed(played.begin() + static_cast<long>(realEnd), played.begin() + static_cast<long>(realEnd) + 160);
  EXPECT_GT(oxe_test::Rms(concealed), 1000.0) << "the first 10 ms continue the signal";
  // 40 requests of 80 samples make 3200; the extra 80 bring the join between real and concealed
  // audio into the check.
  EXPECT_LE(LargestJump(std::vector<int16_t>(played.end() - 3200 - 80, played.end())), 1000) << "no clicks";
  // At 80 samples a request, the 14th passes 1,094, so the last block lies well inside the
  // silence.
  EXPECT_EQ(plc->iGain, 0) << "after 1,094 generated samples the gain is spent";
  std::vector<int16_t> tail(played.end() - 80, played.end());
  EXPECT_EQ(oxe_test::Rms(tail), 0.0) << "and the output is silent";
  // Good data after the run joins again.
  sine.Fill(in, 320);
  ASSERT_EQ(OXE_JB_Plc_Process(plc.get(), in, out, 320, &len, 1, 0, 400), 0);
  EXPECT_EQ(plc->iRunFrames, 0);
}

// A fake decoder: every packet decodes to the next 20 ms of a 250 Hz sine
// taken at the packet's timestamp.
int32_t SineDecode(void*, void* request) {
  OXE_JB_DecodeRequest* req = static_cast<OXE_JB_DecodeRequest*>(request);
  // The first four payload bytes carry the timestamp, so a shorter payload is refused before it is
  // read.
  if (req->pucPayload == nullptr || req->iPayloadLen < 4) return 0x4003;
  uint32_t ts = 0;
  memcpy(&ts, req->pucPayload, 4);
  for (int32_t i = 0; i < 320; ++i) {
    // Phase comes from the timestamp, not from a running counter, so a lost packet does not shift
    // the sine. 250 Hz has a 64-sample period, and each 320-sample packet spans exactly five.
    req->psOut[i] = static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * 250.0 * (ts + i) / 16000.0));
  }
  req->iOutSamples = 320;
  return 0;
}

uint32_t g_ms = 1000;
// The engine clock reads g_ms.
class TickClock : public platform::os::Clock {
 public:
  // Widening before the multiplication keeps the product from wrapping at 32 bits.
  int64_t NowUs() const override { return int64_t{g_ms} * 1000; }
};

TEST(OxeJbPlcTest, PcmProcessingConcealsInTheBufferInPlcMode1) {
  TickClock clock;
  OXE_OS_UseClock(&clock);
  OXE_JB* jb = nullptr;
  ASSERT_EQ(OXE_JB_Create(&jb), 0);
  OXE_JB_PcmProcess* pcm = OXE_JB_PcmPro_Create();
  OXE_JB_PcmOps ops = OXE_JB_PcmPro_GetOps(pcm);
  OXE_JB_SetPcmProcess(jb, &ops);
  OXE_JB_SetDecodeCallback(jb, nullptr, SineDecode);
  OXE_JB_Params params = {OXE_JB_MODE_ADAPTIVE, 40, 1000, 1};
  ASSERT_EQ(OXE_JB_Init(jb, &params, 16000, 0), 0);
  oxe_jb_test::PacketSource source(128);
  std::vector<int16_t> out;
  int16_t block[240];
  int lost = 0;
  for (int32_t pull = 0; pull < 800; ++pull) {
    if (pull % 4 == 0) {
      const uint32_t n = static_cast<uint32_t>(pull / 4);
      // Of packets 0 to 199, the multiples of 11 from 11 to 198 are left out: 18 losses. Skipping
      // n leaves a gap in both sequence number and timestamp.
      if (n > 10 && n % 11 == 0) {
        ++lost;
      } else {
        OXE_Packet* packet = source.Make(static_cast<uint16_t>(n), n * 320, g_ms);
        ASSERT_NE(packet, nullptr);
        // SineDecode reads this timestamp back from the payload.
        memcpy(packet->aucData, &packet->uiTimeStamp, 4);
        packet->pucPayload = packet->aucData;
        packet->uiPayloadLen = 4;
        packet->ucAudioLevel = 127;
        OXE_JB_AddPacket(jb, packet);
      }
    }
    g_ms += 5;
    OXE_JB_CheckBufStatus(jb);
    int32_t got = 0;
    ASSERT_EQ(OXE_JB_GetPcmData(jb, block, &got), 0);
    // The first 100 pulls, 500 ms, are left out so that start-up silence does not count as a gap.
    if (pull >= 100) out.insert(out.end(), block, block + got);
  }
  OXE_JB_Stat stat;
  ASSERT_EQ(OXE_JB_GetStat(jb, &stat), 0);
  // A lost 20 ms packet needs four 5 ms concealments. Two losses are allowed as slack: 18 lost
  // requires at least 64.
  EXPECT_GE(stat.uiPlcCount, 4u * static_cast<uint32_t>(lost - 2)) << "5 ms concealments cover each loss";
  // The decoded sine stays below 200 for only a sample at each zero crossing, whereas one silent 5
  // ms pull would give a run of 80.
  EXPECT_LE(LongestQuietRun(out, 200), 32) << "continuous output";
  EXPECT_NEAR(oxe_test::PeakFrequency(out, 16000), 250.0, 10.0);
  // The buffer goes before the PCM object whose operations it was given, and the clock is
  // withdrawn before the local object goes out of scope.
  OXE_JB_Destroy(jb);
  OXE_JB_PcmPro_Destroy(pcm);
  OXE_OS_UseClock(nullptr);
}

// A decoder that answers every request with no samples must not hold the
// render thread: the status check gives up and the pull plays silence.
TEST(OxeJbPlcTest, DecoderYieldingNothingDoesNotHangThePull) {
  TickClock clock;
  OXE_OS_UseClock(&clock);
  OXE_JB* jb = nullptr;
  ASSERT_EQ(OXE_JB_Create(&jb), 0);
  OXE_JB_PcmProcess* pcm = OXE_JB_PcmPro_Create();
  OXE_JB_PcmOps ops = OXE_JB_PcmPro_GetOps(pcm);
  OXE_JB_SetPcmProcess(jb, &ops);
  // The decoder reports success with zero samples, so the return code alone does not reveal that
  // nothing was produced.
  OXE_JB_SetDecodeCallback(jb, nullptr, [](void*, void* request) -> int32_t {
    static_cast<OXE_JB_DecodeRequest*>(request)->iOutSamples = 0;
    return 0;
  });
  OXE_JB_Params params = {OXE_JB_MODE_ADAPTIVE, 40, 1000, 0};
  ASSERT_EQ(OXE_JB_Init(jb, &params, 16000, 0), 0);
  oxe_jb_test::PacketSource source(16);
  int16_t block[240];
  int32_t failures = 0;
  for (int32_t pull = 0; pull < 40; ++pull) {
    // Only pulls 0 and 4 add a packet; the remaining pulls run on without new input.
    if (pull < 8 && pull % 4 == 0) {
      OXE_JB_AddPacket(jb, source.Make(static_cast<uint16_t>(pull / 4), static_cast<uint32_t>(pull / 4) * 320, g_ms));
    }
    g_ms += 5;
    // Failures are counted, not asserted per pull, because the test requires only that the check
    // gives up at least once.
    failures += OXE_JB_CheckBufStatus(jb) == OXE_JB_ERR_FAIL ? 1 : 0;
    int32_t got = 0;
    ASSERT_EQ(OXE_JB_GetPcmData(jb, block, &got), 0);
    // Every pull must still fill its 5 ms, 80 samples, although the decoder delivers none.
    ASSERT_EQ(got, 80);
  }
  EXPECT_GT(failures, 0);
  OXE_JB_Destroy(jb);
  OXE_JB_PcmPro_Destroy(pcm);
  OXE_OS_UseClock(nullptr);
}

}  // namespace
