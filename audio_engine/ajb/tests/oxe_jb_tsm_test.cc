// The time-scale kernel, its correlation search and cross-fade, the PCM
// processing's compression of its TSM input within the rate limit, and its
// shortening of decoded silence.
#include <stdint.h>
#include <string.h>

#include <cmath>
#include <string>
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

// A buffer that shortens decoded silence (its PCM processing set), adaptive
// from 40 ms at 16 kHz, decoding with `decode`. Freed however the test ends.
struct ShorteningBuffer {
  void Open(OXE_JB_DecodeFunc decode) {
    ASSERT_EQ(OXE_JB_Create(&jb), 0);
    pcm = OXE_JB_PcmPro_Create();
    ASSERT_NE(pcm, nullptr);
    const OXE_JB_PcmOps ops = OXE_JB_PcmPro_GetOps(pcm);
    ASSERT_EQ(OXE_JB_SetPcmProcess(jb, &ops), 0);
    ASSERT_EQ(OXE_JB_SetDecodeCallback(jb, nullptr, decode), 0);
    OXE_JB_Params params = {OXE_JB_MODE_ADAPTIVE, 40, 1000, 0};
    ASSERT_EQ(OXE_JB_Init(jb, &params, 16000, 0), 0);
  }
  void Close() {
    if (jb != nullptr) OXE_JB_Destroy(jb);
    if (pcm != nullptr) OXE_JB_PcmPro_Destroy(pcm);
    jb = nullptr;
    pcm = nullptr;
  }
  ~ShorteningBuffer() { Close(); }
  OXE_JB* jb = nullptr;
  OXE_JB_PcmProcess* pcm = nullptr;
};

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
// aims at) give the delay back in their silence, and, this being the call's
// start with more delay than its pauses hold, in whole periods of the sound
// taken by the time-scale kernel: every sample of sound plays but for those
// periods, and silence between sounds, within a frame or a frame of it, is
// shortened but keeps 5 ms against each of them.
TEST(OxeJbTsmTest, ShorteningSilenceCutsOnlySilence) {
  oxe_test::FakeClock clock;
  clock.SetMs(10000);
  clock.Install();
  oxe_jb_test::PacketSource source(16);
  ShorteningBuffer buffer;
  ASSERT_NO_FATAL_FAILURE(buffer.Open(PatternDecode));
  OXE_JB* jb = buffer.jb;
  OXE_JB_PcmProcess* pcm = buffer.pcm;
  // Sound first: silence is shortened only once the render's pulls have
  // been timed for a while (200 ms).
  const uint8_t patterns[] = {0, 0, 0, 0, 2, 1, 2, 0, 0};
  int32_t soundIn = 0;
  int32_t silenceIn = 0;
  for (uint16_t n = 0; n < 9; ++n) {
    // At the stream's pace, 600 ms before the first pull.
    OXE_Packet* packet = source.Make(n, 1000 + n * kFrame, 9400 + n * 60);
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
  EXPECT_EQ(soundOut + static_cast<int32_t>(pcm->uiStartTalkShortened), soundIn)
      << "every sample of sound plays, but for the periods the kernel took ("
      << pcm->uiStartTalkShortened << ")";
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
  buffer.Close();
  oxe_test::FakeClock::Uninstall();
}

namespace steps {

// 20 ms frames at 16 kHz, all sound (every sample +-8000) or all silence
// (0) as the payload's first byte says (1: silence).
constexpr int32_t kFrame = 320;
int32_t SoundOrSilence(void*, void* request) {
  OXE_JB_DecodeRequest* req = static_cast<OXE_JB_DecodeRequest*>(request);
  if (kFrame > req->iOutCapacity) {
    return -1;
  }
  const bool silent = req->pucPayload != nullptr && req->pucPayload[0] == 1;
  for (int32_t i = 0; i < kFrame; ++i) {
    req->psOut[i] = silent ? 0 : static_cast<int16_t>(i % 2 == 0 ? 8000 : -8000);
  }
  req->iOutSamples = kFrame;
  return 0;
}

// The runs of silence between sounds in `out`: where each starts, and its
// length, in samples.
struct Run {
  size_t at;
  size_t length;
};
std::vector<Run> SilentRuns(const std::vector<int16_t>& out) {
  std::vector<Run> runs;
  size_t i = 0;
  while (i < out.size() && out[i] == 0) ++i;  // before the first sound
  while (i < out.size()) {
    if (out[i] != 0) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < out.size() && out[end] == 0) ++end;
    if (end < out.size()) runs.push_back({i, end - i});
    i = end;
  }
  return runs;
}

}  // namespace steps

// A first pull 400 ms late leaves the buffer that far beyond its aim. In
// the call's start (its first 1.8 s of audio) the delay goes as fast as the
// pauses allow, and what they would not take in time the time-scale kernel
// takes from the sound; whatever is left after the start goes in steps: a
// pause gives back at most 10 ms, and pauses that do are a second of audio
// apart or more, so that no second of talk comes more than 10 ms earlier
// than the one before. The stream: sound with a 200 ms pause at 0.4 s and
// 100 ms pauses every 400 ms from 2 s on.
TEST(OxeJbTsmTest, SilenceGoesInStepsAfterTheStart) {
  oxe_test::FakeClock clock;
  clock.SetMs(9600);
  clock.Install();
  oxe_jb_test::PacketSource source(64);
  ShorteningBuffer buffer;
  ASSERT_NO_FATAL_FAILURE(buffer.Open(steps::SoundOrSilence));
  OXE_JB* jb = buffer.jb;
  const auto silentFrame = [](int32_t n) {
    const int32_t ms = n * 20;
    return (ms >= 400 && ms < 600) || (ms >= 2000 && (ms - 2000) % 400 < 100);
  };
  constexpr int32_t kFrames = 500;  // 10 s
  int32_t sent = 0;
  std::vector<int16_t> out;
  for (uint32_t now = 9600; now < 9600 + kFrames * 20 + 1000; now += 5) {
    clock.SetMs(now);
    for (; sent < kFrames && 9600u + static_cast<uint32_t>(sent) * 20u <= now; ++sent) {
      OXE_Packet* packet = source.Make(static_cast<uint16_t>(sent),
                                       1000 + static_cast<uint32_t>(sent) * steps::kFrame, now);
      ASSERT_NE(packet, nullptr);
      packet->aucData[0] = silentFrame(sent) ? 1 : 0;
      packet->pucPayload = packet->aucData;
      packet->uiPayloadLen = 1;
      ASSERT_EQ(OXE_JB_AddPacket(jb, packet), 0);
    }
    if (now < 10000) continue;  // the first pull 400 ms late
    int16_t block[OXE_JB_ZERO_BLOCK];
    int32_t samples = 0;
    OXE_JB_CheckBufStatus(jb);
    ASSERT_EQ(OXE_JB_GetPcmData(jb, block, &samples), 0);
    out.insert(out.end(), block, block + samples);
  }
  const std::vector<steps::Run> runs = steps::SilentRuns(out);
  ASSERT_EQ(runs.size(), 1u + 20u) << "every pause plays, none goes whole";
  EXPECT_LT(runs[0].length, 3200u - 160u) << "the start's pause gives back more than 10 ms";
  size_t inSteps = 0;
  size_t steps = 0;
  size_t lastStepAt = 0;
  for (size_t r = 1; r < runs.size(); ++r) {
    SCOPED_TRACE("pause " + std::to_string(r) + " at sample " + std::to_string(runs[r].at));
    ASSERT_LE(runs[r].length, 1600u);
    const size_t cut = 1600u - runs[r].length;
    EXPECT_LE(cut, 160u) << "more than 10 ms in one pause after the start";
    if (cut > 0) {
      if (steps > 0) {
        EXPECT_GE(runs[r].at - lastStepAt, 16000u - 2u * steps::kFrame)
            << "two pauses gave back within a second";
      }
      ++steps;
      lastStepAt = runs[r].at;
      inSteps += cut;
    }
  }
  EXPECT_GT(buffer.pcm->uiStartTalkShortened, 0u) << "the start's sound was not shortened";
  EXPECT_GE(inSteps, 2u * 160u) << "the last of the delay did not go on going back in steps";
  buffer.Close();
  oxe_test::FakeClock::Uninstall();
}

}  // namespace
}  // namespace oxe_jb_tsm_test
