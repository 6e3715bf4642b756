// The processing chain and its echo-reference ring: alignment to the device
// latencies, overflow and adjustment limits, the capture side's rate rebuild,
// switches and music remix, the render side's reference and conversion, and
// the absence of per-frame allocation.
#include <string.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "audio_engine/conference/oxe_conference.h"
#include "audio_engine/device/oxe_audio_device.h"
#include "audio_engine/device/oxe_audio_device_core_audio.h"
#include "audio_engine/engine/oxe_audio.h"
#include "audio_engine/engine/oxe_clk_compensate.h"
#include "audio_engine/engine/oxe_engine_links.h"
#include "audio_engine/testing/oxe_test_support.h"
#include "audio_engine/utility/oxe_log.h"
#include "platform/audio/audio_session.h"
#include "platform/audio/audio_unit.h"
#include "platform/audio/main_queue.h"
#include "support/testing/alloc_counter.h"

namespace {

namespace pa = platform::audio;

// Exercises the echo-reference ring on its own, then the capture and render chains that share it.
// The ring tests write one long ramp in 10 ms frames, so a sample's value tells where it sits in
// the stream and how far a read lags. The chain tests pass single frames through OXE_Audio_VQEUp
// and OXE_Audio_VQEDown and look at the output, the rates and the ring's fill level. Both fixtures
// install their own engine link table in SetUp and set it back to null in TearDown. The latency
// globals keep their values from one test to the next, so a test that depends on one sets it
// before the ring aligns.
uint32_t g_playbackLen = 0;
uint32_t g_recordingLen = 0;
int32_t g_latencyParam = 80;

// Values wrap past the 16-bit range: a ramp from 32767 goes on with -32768. Long runs of writes
// need this, and a check for consecutive samples has to wrap the same way.
std::vector<int16_t> Ramp(size_t n, int16_t from) {
  std::vector<int16_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<int16_t>(from + static_cast<int16_t>(i));
  return v;
}

// ---- the echo-reference ring --------------------------------------------------

class OxeClkCompTest : public ::testing::Test {
 protected:
  void SetUp() override {
    links_ = *OXE_EngineLinks_Default();
    // The lambdas capture nothing, so they fit plain function pointers; that is why the latencies
    // are globals and not fixture members.
    links_.pfnAudDevGetPlaybackDevLen = [](uint32_t* n) -> int32_t {
      *n = g_playbackLen;
      return 0;
    };
    links_.pfnAudDevGetRecordingDevLen = [](uint32_t* n) -> int32_t {
      *n = g_recordingLen;
      return 0;
    };
    links_.pfnIosGetClkLatencyParam = []() -> int32_t { return g_latencyParam; };
    OXE_EngineLinks_Set(&links_);
  }
  void TearDown() override {
    OXE_ClkComp_Release(comp_);
    OXE_EngineLinks_Set(nullptr);
  }
  // Advances *next by n for each frame, so later calls carry the ramp on without a gap. The result
  // of the write is not looked at: a frame the ring refuses still uses up its values.
  void Write(int32_t frames, int32_t n, int16_t* next) {
    for (int32_t f = 0; f < frames; ++f) {
      std::vector<int16_t> samples = Ramp(static_cast<size_t>(n), *next);
      *next = static_cast<int16_t>(*next + n);
      OXE_ClkComp_Apply(comp_, OXE_CLK_MODE_WRITE, samples.data(), static_cast<uint32_t>(n));
    }
  }
  std::vector<int16_t> Read(int32_t n) {
    // The buffer starts as 7s, so a read that left it untouched could not pass for silence. It
    // also limits n to 480.
    std::vector<int16_t> out(480, 7);
    OXE_ClkComp_Apply(comp_, OXE_CLK_MODE_READ, out.data(), static_cast<uint32_t>(n));
    out.resize(static_cast<size_t>(n));
    return out;
  }
  uint32_t Count() {
    uint32_t count = 0;
    OXE_ClkComp_GetBufSize(comp_->pstRing, &count);
    return count;
  }

  OXE_EngineLinks links_;
  OXE_ClkComp* comp_ = nullptr;
};

// At 16 kHz the two thresholds are 200 ms (3,200 samples) and 300 ms (4,800). With equal device
// and processing rates the latency needs no conversion: 200 + 120 = 320 samples.
TEST_F(OxeClkCompTest, AlignsOnceThreeHundredMillisecondsAreBuffered) {
  g_playbackLen = 200;
  g_recordingLen = 120;
  g_latencyParam = 80;
  ASSERT_EQ(OXE_CLK_Monitor_Init(&comp_, 16000, 16000, 100), 0);
  EXPECT_EQ(comp_->pstRing->uiCapacity, 16000u) << "one second at 16 kHz";
  EXPECT_EQ(OXE_ClkComp_GetStartThreshold(), 3200u);
  EXPECT_EQ(OXE_ClkComp_GetAlignThreshold(), 4800u);
  // The ramp starts at 1, so its first sample cannot be mistaken for silence.
  int16_t next = 1;
  Write(20, 160, &next);  // 3,200 buffered: watching starts, no alignment yet
  EXPECT_EQ(Read(160), std::vector<int16_t>(160, 0)) << "silence before alignment";
  EXPECT_EQ(comp_->ucAligned.load(), 0);
  EXPECT_EQ(Count(), 3200u) << "an unaligned read takes nothing";
  // 30 frames of 160 make exactly 4,800, so reaching the threshold is enough. The read that aligns
  // still returns silence; real samples come with the one after it.
  Write(10, 160, &next);  // 4,800 buffered
  EXPECT_EQ(Read(160), std::vector<int16_t>(160, 0));
  EXPECT_EQ(comp_->ucAligned.load(), 1);
  EXPECT_EQ(Count(), 320u) << "the read lags the writes by playback + recording latency";
  // The newest sample has the value 4800, so the oldest of the last 320 is 4481. This read leaves
  // 160 samples, and the next write brings the ring back to 320.
  EXPECT_EQ(Read(160), Ramp(160, static_cast<int16_t>(4800 - 320 + 1)))
      << "reads continue 320 samples behind the newest write";
  Write(1, 160, &next);
  EXPECT_EQ(Count(), 320u) << "reads and writes alternate";
}

// The rate ratio is 44,100 / 16,000 = 2.75625, and 1,984 / 2.75625 is about 719.8, which has to
// come out as 719 and not 720.
TEST_F(OxeClkCompTest, AlignmentConvertsTheDeviceLatencyToTheProcessingRate) {
  g_playbackLen = 1200;
  g_recordingLen = 784;  // 1,984 samples at 44.1 kHz
  g_latencyParam = 67;
  ASSERT_EQ(OXE_CLK_Monitor_Init(&comp_, 44100, 16000, 100), 0);
  int16_t next = 0;
  Write(30, 160, &next);
  Read(160);
  EXPECT_EQ(comp_->ucAligned.load(), 1);
  EXPECT_EQ(Count(), 719u) << "1,984 / (44,100 / 16,000), truncated";
}

TEST_F(OxeClkCompTest, AWriteThatDoesNotFitResetsTheRing) {
  g_playbackLen = 100;
  g_recordingLen = 100;
  ASSERT_EQ(OXE_CLK_Monitor_Init(&comp_, 16000, 16000, 100), 0);
  int16_t next = 0;
  Write(30, 160, &next);
  // The aligning read cut the 4,800 stored samples down to 100 + 100 = 200. Adding 98 * 160 =
  // 15,680 gives 15,880, which leaves room for 120 samples, less than one more frame.
  Read(160);
  ASSERT_EQ(comp_->ucAligned.load(), 1);
  Write(98, 160, &next);  // 200 aligned + 98 frames: 15,880 of 16,000
  EXPECT_EQ(Count(), 15880u);
  Write(1, 160, &next);
  EXPECT_EQ(Count(), 0u) << "the frame is dropped and the ring emptied";
  EXPECT_EQ(comp_->ucAligned.load(), 0) << "the next reads align anew";
  EXPECT_EQ(Read(160), std::vector<int16_t>(160, 0));
}

// The render thread writes the reference while the capture thread aligns and
// reads it: every read is silence or a run of consecutive samples (no torn
// copy), and ThreadSanitizer sees the ring's positions only under its lock.
TEST_F(OxeClkCompTest, RenderWritesWhileCaptureAlignsAndReads) {
  g_playbackLen = 100;
  g_recordingLen = 100;
  g_latencyParam = 80;
  // With the detailed lines on, the alignment also logs the ring's positions.
  oxe_test::TempDir dir;
  ASSERT_EQ(OXE_Log_CreateLogWriteThread(), 0);
  ASSERT_EQ(OXE_Log_SetPath(dir.path().c_str()), 0);
  OXE_Log_Enable(1);
  ASSERT_EQ(OXE_Log_SetLevel(OXE_LOG_DEFAULT_MASK | OXE_LOG_DETAIL), 0);
  ASSERT_EQ(OXE_CLK_Monitor_Init(&comp_, 16000, 16000, 50), 0);
  std::atomic<bool> done{false};
  // Starts only after the latency globals are set: they are plain variables, and this test does
  // not change them again while both threads run.
  std::thread render([&] {
    int16_t next = 0;
    // 640,000 samples in all, so the ramp passes through the whole 16-bit range more than nine
    // times.
    for (int round = 0; round < 4000; ++round) Write(1, 160, &next);
    done = true;
  });
  int torn = 0;
  while (!done.load()) {
    const std::vector<int16_t> got = Read(160);
    bool silent = true;
    for (int16_t v : got) silent = silent && v == 0;
    // Only a read that is zero throughout is skipped. One that mixes silence with samples goes on
    // to the check below and counts as torn, since two zeros in a row are not consecutive values.
    if (silent) continue;
    for (size_t i = 1; i < got.size(); ++i) {
      // The cast lets 32767 followed by -32768 count as consecutive.
      if (static_cast<int16_t>(got[i - 1] + 1) != got[i]) {
        ++torn;
        break;
      }
    }
  }
  // The thread uses comp_, so it must have ended before TearDown releases it; joining here also
  // ends its writes before the log is closed.
  render.join();
  OXE_Log_Enable(0);
  OXE_Log_Uninit();
  EXPECT_EQ(torn, 0) << "a read mixed samples of two writes";
}

// A positive adjustment moves the read position back and raises the count; a negative one drops
// stored samples. With 320 of 16,000 stored, the limits are -320 and +15,680, and one step beyond
// either must fail.
TEST_F(OxeClkCompTest, AdjustmentsBeyondTheRingFailAndLeaveItUnchanged) {
  ASSERT_EQ(OXE_CLK_Monitor_Init(&comp_, 16000, 16000, 100), 0);
  int16_t next = 0;
  Write(2, 160, &next);
  OXE_ClkCompRing* ring = comp_->pstRing;
  int16_t* read = ring->psRead;
  EXPECT_EQ(OXE_ClkComp_AdjustCircularBuf(ring, -321), OXE_CLK_ERR) << "more than stored";
  EXPECT_EQ(Count(), 320u);
  EXPECT_EQ(ring->psRead, read);
  EXPECT_EQ(OXE_ClkComp_AdjustCircularBuf(ring, 16000 - 320 + 1), OXE_CLK_ERR) << "more than free";
  // Nothing has been read yet, so the read position is still at the start of the buffer and going
  // back 100 has to land 100 before its end.
  EXPECT_EQ(OXE_ClkComp_AdjustCircularBuf(ring, 100), 0) << "read 100 samples again";
  EXPECT_EQ(Count(), 420u);
  EXPECT_EQ(ring->psRead, ring->psEnd - 100) << "moving back wraps at the start";
  EXPECT_EQ(OXE_ClkComp_AdjustCircularBuf(ring, -420), 0);
  EXPECT_EQ(Count(), 0u);
}

// ---- the chain ------------------------------------------------------------------

struct Hooks {
  std::mutex lock;
  std::vector<int16_t> reference;  // point 3, last frame
  std::vector<int16_t> mic;        // point 4, last frame
};
Hooks g_hooks;

class OxeChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pa::Hardware().Reset();
    pa::Session().Reset();
    OXE_iOS_ResetForTest();
    pa::DeviceInfo info = pa::DefaultDeviceInfo();
    info.machine = "iPhone16,1";  // 16 kHz device: no conversion on capture
    // The device must be set before the audio object is created below, because the tests expect
    // the rates chosen at creation to fit it.
    pa::Session().SetDeviceInfo(info);
    ASSERT_EQ(OXE_Log_CreateLogWriteThread(), 0);
    ASSERT_EQ(OXE_Log_SetPath(dir_.path().c_str()), 0);
    OXE_Log_Enable(1);
    links_ = *OXE_EngineLinks_Default();
    links_.pfnADHookTrace = [](uint32_t, int32_t point, const int16_t* data, int32_t samples,
                               int32_t, int32_t) {
      std::lock_guard<std::mutex> hold(g_hooks.lock);
      if (point == 3) g_hooks.reference.assign(data, data + samples);
      if (point == 4) g_hooks.mic.assign(data, data + samples);
    };
    OXE_EngineLinks_Set(&links_);
    ASSERT_EQ(OXE_Conf_Create(), 0);
    ASSERT_EQ(OXE_Audio_Create(), 0);
    audio_ = OXE_Audio_Get();
    ASSERT_NE(audio_, nullptr);
  }
  // Takes down in the reverse order of SetUp. The main queue is drained before the platform is
  // reset, so that work still queued does not run against the next test's state. GoogleTest calls
  // this even when an assertion in SetUp failed.
  void TearDown() override {
    OXE_Audio_Destory();
    OXE_Conf_Destroy();
    pa::Main().Drain();
    OXE_EngineLinks_Set(nullptr);
    OXE_Log_Enable(0);
    OXE_Log_Uninit();
    pa::Session().Reset();
    pa::Hardware().Reset();
  }

  // Describes 10 ms of 16-bit mono. iLength counts bytes: rate / 100 samples of two bytes is rate
  // / 50, so 16,000 gives 320 bytes for 160 samples. The frame only points at data, which must
  // outlive it.
  OXE_AudioFrame Frame(int16_t* data, int32_t rate) {
    OXE_AudioFrame f;
    memset(&f, 0, sizeof(f));
    f.psData = data;
    f.iLength = rate / 50;
    f.iSampleRate = rate;
    f.iBitsPerSample = 16;
    f.iChannels = 1;
    return f;
  }
  bool LogHas(const std::string& text) {
    // The log has its own writing thread, so a line may reach the file late; the file is read
    // again on each try.
    return oxe_test::WaitUntil([&] {
      return oxe_test::ReadFile(dir_.File("OXE_Audev.txt")).find(text) != std::string::npos;
    });
  }

  oxe_test::TempDir dir_;
  OXE_EngineLinks links_;
  OXE_Audio* audio_ = nullptr;
  int16_t in_[480] = {0};
  int16_t out_[960] = {0};
};

TEST_F(OxeChainTest, SecondCreationChangesNothing) {
  OXE_Audio* first = audio_;
  EXPECT_EQ(OXE_Audio_Create(), 0);
  EXPECT_EQ(OXE_Audio_Get(), first);
  EXPECT_EQ(audio_->uiProcRate.load(), 16000u);
  EXPECT_EQ(audio_->pCaptureResampler, nullptr) << "equal capture and processing rates";
}

TEST_F(OxeChainTest, ConferenceRateChangeRebuildsBeforeTheFrame) {
  ASSERT_EQ(OXE_Conf_RegChannel(0), 0);
  ASSERT_EQ(OXE_Conf_OutFreqSet(0, 48000), 0);
  ASSERT_NE(audio_->pstClkComp, nullptr);
  EXPECT_EQ(audio_->pstClkComp->uiProcRate, 16000u);
  OXE_AudioFrame in = Frame(in_, 16000);
  // Described as 16 kHz on purpose: the call has to rewrite the rate and length. out_ must
  // therefore hold the 480 samples of a 48 kHz frame, not just 160.
  OXE_AudioFrame out = Frame(out_, 16000);
  OXE_Audio_VQEUp(&in, &out);
  EXPECT_EQ(audio_->uiProcRate.load(), 48000u);
  EXPECT_EQ(out.iSampleRate, 48000);
  EXPECT_EQ(out.iLength, 960) << "10 ms at 48 kHz";
  EXPECT_NE(audio_->pCaptureResampler, nullptr) << "16 kHz capture now converts to 48 kHz";
  // (Not a comparison of addresses: the new one may take the old one's place.)
  ASSERT_NE(audio_->pstClkComp, nullptr);
  EXPECT_EQ(audio_->pstClkComp->uiProcRate, 48000u) << "a new echo reference for the new rate";
}

TEST_F(OxeChainTest, WithTheEnhancementOffTheOutputIsTheMicrophoneTimesTheGain) {
  OXE_Audio_SetUpVqeStatus(0);
  OXE_Audio_SetMicVolumeScale(2.0f);
  const std::vector<int16_t> tone = [] {
    std::vector<int16_t> v(160);
    for (int i = 0; i < 160; ++i) v[i] = static_cast<int16_t>(1000.0 * std::sin(0.2 * i));
    return v;
  }();
  for (int frame = 0; frame < 3; ++frame) {
    // Refilled each time, so every frame starts from the same samples. The peak of 1000 doubles to
    // 2000, far from clipping.
    memcpy(in_, tone.data(), 320);
    OXE_AudioFrame in = Frame(in_, 16000);
    OXE_AudioFrame out = Frame(out_, 16000);
    OXE_Audio_VQEUp(&in, &out);
    if (frame == 0) continue;  // the gain ramps in over the first frame
    for (int i = 0; i < 160; ++i) {
      ASSERT_NEAR(out_[i], 2 * tone[i], 1) << "frame " << frame << " sample " << i;
    }
  }
}

TEST_F(OxeChainTest, MusicFramesSkipGainAndRichMediaKeepsTheReferenceSilent) {
  OXE_Audio_SetMicVolumeScale(3.0f);
  // With the gain applied, 100 would come out near 300.
  for (int i = 0; i < 160; ++i) in_[i] = 100;
  OXE_AudioFrame in = Frame(in_, 16000);
  in.ucProcessed = 1;  // a background-music frame
  OXE_AudioFrame out = Frame(out_, 16000);
  OXE_Audio_VQEUp(&in, &out);
  EXPECT_EQ(out_[80], 100) << "no microphone gain on music";

  // A played frame lands in the reference ring only without rich media.
  OXE_Audio_EnableRichMedia(1);
  int16_t played[960];
  for (int i = 0; i < 160; ++i) played[i] = 500;
  OXE_AudioFrame mix = Frame(played, 16000);
  OXE_AudioFrame device = Frame(out_, 16000);
  ASSERT_EQ(OXE_Log_SetLevel(OXE_LOG_DEFAULT_MASK | OXE_LOG_DETAIL), 0);  // per-frame lines
  OXE_Audio_VQEDown(&mix, &device);
  uint32_t count = 0;
  OXE_ClkComp_GetBufSize(audio_->pstClkComp->pstRing, &count);
  EXPECT_EQ(count, 0u) << "rich media writes no reference";
  EXPECT_TRUE(LogHas("no ref bIsRichMeida: [1]"));
  OXE_Audio_EnableRichMedia(0);
  // The same frame as before, so the 160 samples now in the ring show that the switch alone kept
  // it empty.
  OXE_Audio_VQEDown(&mix, &device);
  OXE_ClkComp_GetBufSize(audio_->pstClkComp->pstRing, &count);
  EXPECT_EQ(count, 160u);
  EXPECT_EQ(out_[100], 500) << "equal render and processing rates copy the frame";
}

TEST_F(OxeChainTest, RenderConvertsA48kMixTo44kDeviceFrames) {
  // Set directly, in place of a real 44.1 kHz device.
  audio_->uiPlayRate.store(44100);  // a 44.1 kHz device
  int16_t mixed[960];
  for (int i = 0; i < 480; ++i) mixed[i] = static_cast<int16_t>(3000.0 * std::sin(0.05 * i));
  OXE_AudioFrame mix = Frame(mixed, 48000);
  int16_t device[960];
  OXE_AudioFrame out = Frame(device, 44100);
  OXE_Audio_VQEDown(&mix, &out);
  EXPECT_EQ(out.iSampleRate, 44100);
  EXPECT_EQ(out.iLength, 882) << "441 samples";
  uint32_t count = 0;
  OXE_ClkComp_GetBufSize(audio_->pstClkComp->pstRing, &count);
  // 480 samples are 10 ms at 48 kHz; 441 would mean the reference was taken after the conversion
  // for the device.
  EXPECT_EQ(count, 480u) << "the reference is written at the processing rate";
}

TEST_F(OxeChainTest, MusicRemixMixesQueuedFramesIntoTheMicrophone) {
  OXE_Audio_SetUpVqeStatus(0);
  OXE_Audio_StartBgmRemix();
  OXE_Audio_StartBgmRemix();
  EXPECT_TRUE(LogHas("[BGM]already start."));
  OXE_Audio_MarkMicFrame();  // microphone frames flow: music is queued
  int16_t music[160];
  // Alternating signs cover both directions of the mix. A plain sum would be 32768, one above the
  // 16-bit maximum; the expected 24576 agrees with a + b - a * b / 32768 = 32768 - 8192.
  for (int i = 0; i < 160; ++i) music[i] = i % 2 == 0 ? 16384 : -16384;
  OXE_AudioFrame feed = Frame(music, 16000);
  ASSERT_EQ(OXE_Audio_PutBgmCaptureData(&feed), 0);
  for (int i = 0; i < 160; ++i) in_[i] = i % 2 == 0 ? 16384 : -16384;
  OXE_AudioFrame in = Frame(in_, 16000);
  OXE_AudioFrame out = Frame(out_, 16000);
  OXE_Audio_VQEUp(&in, &out);
  EXPECT_EQ(out_[0], 24576) << "16384 mixed with 16384";
  EXPECT_EQ(out_[1], -24576) << "-16384 mixed with -16384";
  // One capture frame used up the single queued music frame, so the same input now comes through
  // alone.
  OXE_Audio_VQEUp(&in, &out);
  EXPECT_EQ(out_[0], 16384) << "no music queued: the microphone as it is";
  OXE_Audio_StopBgmRemix();
}

TEST_F(OxeChainTest, ChainsAllocateNothingPerFrameAfterWarmUp) {
  int16_t mixed[960] = {0};
  for (int i = 0; i < 160; ++i) in_[i] = static_cast<int16_t>(i * 37);
  auto frame = [&] {
    OXE_AudioFrame in = Frame(in_, 16000);
    OXE_AudioFrame out = Frame(out_, 16000);
    OXE_Audio_VQEUp(&in, &out);
    OXE_AudioFrame mix = Frame(mixed, 16000);
    OXE_AudioFrame device = Frame(out_, 16000);
    OXE_Audio_VQEDown(&mix, &device);
  };
  // Buffers made once, on first use, are allowed; these rounds get them out of the way before
  // counting starts.
  for (int i = 0; i < 20; ++i) frame();
  rtc_testing::AllocScope scope;
  for (int i = 0; i < 200; ++i) frame();
  EXPECT_EQ(scope.Count(), 0u) << "the capture or render chain allocated per frame";
}

}  // namespace
