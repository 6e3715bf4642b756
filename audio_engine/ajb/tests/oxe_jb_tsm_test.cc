// The time-scale kernel, its correlation search and cross-fade, the PCM
// processing's compression of its TSM input within the rate limit, and its
// shortening of decoded silence.
#include <stdint.h>
#include <string.h>

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "audio_engine/ajb/oxe_jb.h"
#include "audio_engine/ajb/oxe_jb_pcm.h"
#include "audio_engine/ajb/oxe_jb_tsm.h"
#include "audio_engine/ajb/tests/oxe_jb_test_util.h"
#include "audio_engine/codec/tests/oxe_signal_test_util.h"
#include "audio_engine/testing/oxe_test_support.h"

namespace oxe_jb_tsm_test {
namespace {

std::vector<int16_t> Sine(double frequency, int32_t rate, int32_t count, double amplitude = 8000.0) {
  std::vector<int16_t> out(static_cast<size_t>(count));
  oxe_test::SineSource source(frequency, rate, amplitude);
  source.Fill(out.data(), count);
  return out;
}

int32_t LargestJump(const std::vector<int16_t>& samples) {
  int32_t best = 0;
  for (size_t i = 1; i < samples.size(); ++i) {
    best = std::max(best, std::abs(samples[i] - samples[i - 1]));
  }
  return best;
}

TEST(OxeJbTsmTest, KernelRefusesBadArguments) {
  std::vector<int16_t> in = Sine(200.0, 16000, 800);
  int16_t out[1000];
  int32_t len = 0;
  struct Case {
    const char* name;
    int32_t inLen;
    int32_t shift;
    int32_t rate;
    int32_t expected;
  };
  const Case cases[] = {
      {"compress -2 ms", 640, -32, 16000, OXE_JB_TSM_ERR_SHIFT},
      {"stretch +8 ms", 640, 128, 16000, OXE_JB_TSM_ERR_SHIFT},
      {"shift 0", 640, 0, 16000, OXE_JB_TSM_ERR_SHIFT},
      {"30 ms input", 480, -40, 16000, OXE_JB_TSM_ERR_LENGTH},
      {"rate 4000", 160, -10, 4000, OXE_JB_TSM_ERR_RATE},
      {"rate 96000", 3840, -240, 96000, OXE_JB_TSM_ERR_RATE},
      {"stretch +7.5 ms", 640, 120, 16000, OXE_JB_TSM_OK},
      {"compress -2.5 ms", 640, -40, 16000, OXE_JB_TSM_OK},
      {"stretch +2.5 ms", 640, 40, 16000, OXE_JB_TSM_OK},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OXE_JB_Tsm_Process(in.data(), out, c.inLen, &len, c.shift, c.rate, 1000), c.expected)
        << c.name;
  }
  EXPECT_EQ(OXE_JB_Tsm_Process(nullptr, out, 640, &len, -40, 16000, 1000), OXE_JB_TSM_ERR_NULL);
  EXPECT_EQ(OXE_JB_Tsm_Process(in.data(), out, 640, &len, -40, 16000, 100), OXE_JB_TSM_ERR_ROOM)
      << "output room below the result";
}

TEST(OxeJbTsmTest, CompressionRemovesWholePeriodsWithoutClicks) {
  struct Case {
    int32_t rate;
    double frequency;
  };
  for (const Case& c : {Case{16000, 200.0}, Case{16000, 333.0}, Case{48000, 150.0}, Case{8000, 250.0}}) {
    const int32_t ms = c.rate / 1000;
    std::vector<int16_t> in = Sine(c.frequency, c.rate, 40 * ms);
    std::vector<int16_t> out(static_cast<size_t>(40 * ms));
    int32_t len = 0;
    ASSERT_EQ(OXE_JB_Tsm_Process(in.data(), out.data(), 40 * ms, &len, -(ms * 5 / 2), c.rate,
                                 static_cast<int32_t>(out.size())),
              0);
    // Removes 2.5 to 12.5 ms of the 20 new milliseconds.
    EXPECT_GE(len, 20 * ms - 125 * ms / 10) << c.rate;
    EXPECT_LE(len, 20 * ms - 25 * ms / 10) << c.rate;
    // The look-behind followed by the output joins smoothly.
    std::vector<int16_t> joined(in.begin(), in.begin() + 20 * ms);
    joined.insert(joined.end(), out.begin(), out.begin() + len);
    const double sineStep = 8000.0 * 2.0 * M_PI * c.frequency / c.rate;
    EXPECT_LE(LargestJump(joined), static_cast<int32_t>(1.5 * sineStep) + 2) << c.rate;
    EXPECT_NEAR(oxe_test::PeakFrequency(joined, c.rate), c.frequency, c.frequency * 0.05) << c.rate;
  }
}

TEST(OxeJbTsmTest, SearchAndCrossFadeEdges) {
  std::vector<int16_t> quiet(400, 0);
  quiet[3] = 1;
  std::vector<int16_t> tmpl = Sine(200.0, 16000, 120);
  int32_t score = 5;
  EXPECT_EQ(OXE_JB_CorrSearch(tmpl.data(), quiet.data(), 120, 80, &score), 0) << "silent region";
  EXPECT_EQ(score, 0);
  EXPECT_EQ(OXE_JB_CorrSearch(tmpl.data(), tmpl.data(), 1, 80, nullptr), 0) << "one-sample template";
  // A delayed copy of low-pass noise (speech-like: the coarse search runs
  // on every second sample) is found at its delay, odd or even.
  std::vector<int16_t> region(37, 0);
  std::vector<int16_t> white(204);
  oxe_test::NoiseSource source(6000);
  source.Fill(white.data(), 204);
  std::vector<int16_t> noise(200);
  for (size_t i = 0; i < noise.size(); ++i) {
    noise[i] = static_cast<int16_t>((white[i] + white[i + 1] + white[i + 2] + white[i + 3]) / 2);
  }
  region.insert(region.end(), noise.begin(), noise.end());
  EXPECT_EQ(OXE_JB_CorrSearch(noise.data(), region.data(), 120, 80, nullptr), 37);

  std::vector<int16_t> up(100, 10000);
  std::vector<int16_t> down(100, -10000);
  std::vector<int16_t> faded(100);
  OXE_JB_CrossFade(up.data(), down.data(), faded.data(), 100);
  EXPECT_EQ(faded.front(), -10000) << "starts on the fade-out signal";
  EXPECT_GT(faded.back(), 9000) << "ends on the fade-in signal";
  EXPECT_LE(LargestJump(faded), 201) << "a linear ramp";
}

TEST(OxeJbTsmTest, TsmWriteCompressesWithinTheRateLimit) {
  OXE_JB* jb = nullptr;
  ASSERT_EQ(OXE_JB_Create(&jb), 0);
  OXE_JB_Params params = {OXE_JB_MODE_ADAPTIVE, 40, 1000, 0};
  ASSERT_EQ(OXE_JB_Init(jb, &params, 16000, 0), 0);
  OXE_JB_PcmProcess* pcm = OXE_JB_PcmPro_Create();
  ASSERT_NE(pcm, nullptr);
  ASSERT_EQ(OXE_JB_PcmPro_Init(pcm, jb, OXE_JB_MODE_ADAPTIVE), 0);
  const int32_t unit = 320;
  const int32_t units = 40;
  std::vector<int16_t> in = Sine(250.0, 16000, unit * units);
  memcpy(pcm->stTsmIn.asData, in.data(), in.size() * sizeof(int16_t));
  pcm->stTsmIn.iWrite = unit * units;
  std::vector<int16_t> out;
  for (int32_t i = 0; i < units; ++i) {
    ASSERT_EQ(OXE_JB_PcmPro_TsmWrite(pcm, OXE_JB_ADJUST_COMPRESS, 2), 0);
    std::vector<int16_t> block(OXE_JB_PCM_AREA_SAMPLES);
    int32_t got = 0;
    OXE_JB_PcmPro_ReadOutput(pcm, block.data(), OXE_JB_PCM_AREA_SAMPLES, &got);
    out.insert(out.end(), block.begin(), block.begin() + got);
  }
  const int32_t removed = unit * units - static_cast<int32_t>(out.size());
  EXPECT_EQ(static_cast<uint32_t>(removed), pcm->uiTsmRemoved);
  EXPECT_GT(pcm->uiTsmCount, 0u) << "compression ran once primed";
  // The limit is 10 %: compression pauses whenever the share reaches it.
  EXPECT_LE(removed * 100, 10 * unit * units + 100 * 200) << "at most one block past the limit";
  EXPECT_GE(removed * 100, 5 * unit * units) << "output shorter by a real share";
  EXPECT_LE(LargestJump(out), static_cast<int32_t>(1.5 * 8000.0 * 2.0 * M_PI * 250.0 / 16000)) << "no clicks";
  // A block without compression sets the limit back to 10 %.
  OXE_JB_GetTiming(jb)->iTsmRateLimit = 20;
  pcm->stTsmIn.iWrite += unit;  // one more (stale) unit waits
  ASSERT_EQ(OXE_JB_PcmPro_TsmWrite(pcm, OXE_JB_ADJUST_NONE, 2), 0);
  EXPECT_EQ(OXE_JB_GetTiming(jb)->iTsmRateLimit, 10);
  OXE_JB_PcmPro_Destroy(pcm);
  OXE_JB_Destroy(jb);
}

// 60 ms frames of a sound (every sample +-8000) and of silence (0): a frame
// all sound, a frame all silence, a frame with 30 ms of silence between 20
// and 10 ms of sound. The payload's first byte picks the frame.
constexpr int32_t kFrame = 960;  // 60 ms at 16 kHz
int32_t PatternDecode(void*, void* request) {
  OXE_JB_DecodeRequest* req = static_cast<OXE_JB_DecodeRequest*>(request);
  if (kFrame > req->iOutCapacity) {
    return -1;
  }
  const int32_t pattern = req->pucPayload != nullptr ? req->pucPayload[0] : 1;
  for (int32_t i = 0; i < kFrame; ++i) {
    const bool sound = pattern == 0 || (pattern == 2 && (i < 320 || i >= 800));
    req->psOut[i] = sound ? static_cast<int16_t>(i % 2 == 0 ? 8000 : -8000) : 0;
  }
  req->iOutSamples = kFrame;
  return 0;
}

// Packets that waited long in the store (the buffer holds far more than it
// aims at) give the delay back in their silence only: every sample of sound
// plays, a frame of silence goes whole, and silence between sounds within a
// frame is shortened but keeps 5 ms against each of them.
TEST(OxeJbTsmTest, ShorteningSilenceCutsOnlySilence) {
  oxe_test::FakeClock clock;
  clock.SetMs(10000);
  clock.Install();
  oxe_jb_test::PacketSource source(16);
  OXE_JB* jb = nullptr;
  ASSERT_EQ(OXE_JB_Create(&jb), 0);
  OXE_JB_PcmProcess* pcm = OXE_JB_PcmPro_Create();
  ASSERT_NE(pcm, nullptr);
  const OXE_JB_PcmOps ops = OXE_JB_PcmPro_GetOps(pcm);
  ASSERT_EQ(OXE_JB_SetPcmProcess(jb, &ops), 0);
  ASSERT_EQ(OXE_JB_SetDecodeCallback(jb, nullptr, PatternDecode), 0);
  OXE_JB_Params params = {OXE_JB_MODE_ADAPTIVE, 40, 1000, 0};
  ASSERT_EQ(OXE_JB_Init(jb, &params, 16000, 0), 0);
  const uint8_t patterns[] = {0, 2, 1, 2, 0, 0};
  int32_t soundIn = 0;
  int32_t silenceIn = 0;
  for (uint16_t n = 0; n < 6; ++n) {
    // At the stream's pace, 400 ms before the first pull.
    OXE_Packet* packet = source.Make(n, 1000 + n * kFrame, 9600 + n * 60);
    ASSERT_NE(packet, nullptr);
    packet->aucData[0] = patterns[n];
    packet->pucPayload = packet->aucData;
    packet->uiPayloadLen = 1;
    ASSERT_EQ(OXE_JB_AddPacket(jb, packet), 0);
    soundIn += patterns[n] == 0 ? kFrame : (patterns[n] == 2 ? 480 : 0);
    silenceIn += patterns[n] == 1 ? kFrame : (patterns[n] == 2 ? 480 : 0);
  }
  std::vector<int16_t> out;
  for (int32_t pull = 0; pull < 200; ++pull) {
    int16_t block[OXE_JB_ZERO_BLOCK];
    int32_t samples = 0;
    OXE_JB_CheckBufStatus(jb);
    ASSERT_EQ(OXE_JB_GetPcmData(jb, block, &samples), 0);
    out.insert(out.end(), block, block + samples);
    clock.AdvanceMs(5);
  }
  size_t first = out.size();
  size_t last = 0;
  int32_t soundOut = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] != 0) {
      first = first < i ? first : i;
      last = i;
      ++soundOut;
    }
  }
  ASSERT_LT(first, last) << "nothing played";
  EXPECT_EQ(soundOut, soundIn) << "every sample of sound plays";
  const int32_t silenceOut = static_cast<int32_t>(last - first + 1) - soundOut;
  EXPECT_LT(silenceOut, silenceIn) << "no silence was shortened";
  EXPECT_GT(pcm->uiSilenceShortened, 0u);
  // Within the sound, no run of silence is shorter than the two 5 ms blocks
  // kept against the sound on either side.
  for (size_t i = first, run = 0; i <= last; ++i) {
    if (out[i] == 0) {
      ++run;
    } else if (run > 0) {
      EXPECT_GE(run, 160u) << "silence of " << run << " samples before sample " << i;
      run = 0;
    }
  }
  OXE_JB_Destroy(jb);
  OXE_JB_PcmPro_Destroy(pcm);
  oxe_test::FakeClock::Uninstall();
}

}  // namespace
}  // namespace oxe_jb_tsm_test
