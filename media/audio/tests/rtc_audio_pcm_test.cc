// PCM services: resampling handles, mixing and down-mixing, and the audio
// property switches.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "media/api/rtc_media_api.h"
#include "media/audio/rtc_audio_property.h"
#include "media/audio/rtc_audio_resample.h"
#include "media/testing/media_test_support.h"

namespace {

using media_testing::FakeEngine;

// Checks the PCM calls of the media API on small buffers made in memory, and the property switches
// against a fake engine. Frame wraps a caller's vector as a 16-bit frame of 10 ms (48000 Hz gives
// 480 samples); it borrows the memory, so the vector must outlive the frame. The bytes in use are
// given separately from the buffer size, which comes from the vector, so tests can pass empty
// targets or frames whose lengths disagree. Refusal tests start from an acceptable pair and spoil
// it one way at a time.
_AUDIO_FRAME Frame(std::vector<int16_t>& samples, int32_t rate, int32_t channels,
                   uint32_t dataBytes) {
  _AUDIO_FRAME frame;
  memset(&frame, 0, sizeof(frame));
  frame.eFrameType = 0;
  frame.iSamples = rate / 100;
  frame.iSampleRate = rate;
  frame.iBytesPerSample = 2;
  frame.iChannels = channels;
  frame.pData = reinterpret_cast<uint8_t*>(samples.data());
  frame.uiDataLen = dataBytes;
  frame.uiBufferLen = static_cast<uint32_t>(samples.size() * 2);
  return frame;
}

class AudioPcmTest : public ::testing::Test {
 protected:
  // The handle counter is shared by the process, so without this reset the first handle would
  // depend on which tests ran before.
  void SetUp() override { AudioResampleResetForTesting(); }
  void TearDown() override { AudioResampleResetForTesting(); }
};

TEST_F(AudioPcmTest, HandlesCountUpAndAreNeverReused) {
  int32_t handle = 0;
  ASSERT_EQ(MEDIA_AudioResampleCreate(48000, 16000, &handle), 0);
  EXPECT_EQ(handle, 1) << "the first handle";
  ASSERT_EQ(MEDIA_AudioResampleClose(handle), 0);
  ASSERT_EQ(MEDIA_AudioResampleCreate(48000, 16000, &handle), 0);
  EXPECT_EQ(handle, 2) << "a closed handle's number is not given again";

  media_testing::LogCapture log;
  // Handle 1 was closed above, so closing it again and clearing it both fail, each with its own
  // log line. Handle 2 is still open and clears normally at the end.
  EXPECT_EQ(MEDIA_AudioResampleClose(1), -1);
  EXPECT_EQ(MEDIA_AudioResampleClear(1), -1);
  EXPECT_EQ(log.Count("this id is not created!"), 2u);
  EXPECT_EQ(MEDIA_AudioResampleCreate(48000, 16000, nullptr), -1);
  EXPECT_EQ(MEDIA_AudioResampleClear(2), 0);
}

TEST_F(AudioPcmTest, TenMillisecondsAt48kBecome160SamplesAt16k) {
  int32_t handle = 0;
  ASSERT_EQ(MEDIA_AudioResampleCreate(48000, 16000, &handle), 0);
  std::vector<int16_t> in(480);
  for (size_t i = 0; i < in.size(); ++i) {
    in[i] = static_cast<int16_t>(i * 10);
  }
  // The filler marks samples the call has not written. The buffer has room for 480, so writing too
  // much would show at index 160.
  std::vector<int16_t> out(480, 0x7777);
  _AUDIO_FRAME src = Frame(in, 48000, 1, 960);
  // Rate, channels and length start at zero: the call fills them in from the handle's target
  // format, and only the buffer and its size matter on entry.
  _AUDIO_FRAME dst = Frame(out, 0, 0, 0);
  ASSERT_EQ(MEDIA_AudioResampleApply(&src, &dst, handle), 0);
  EXPECT_EQ(dst.iSamples, 160);
  EXPECT_EQ(dst.uiDataLen, 320u);
  EXPECT_EQ(dst.iSampleRate, 16000);
  EXPECT_EQ(dst.iChannels, 1);
  EXPECT_EQ(out[160], 0x7777) << "nothing written past 10 ms of output";
}

TEST_F(AudioPcmTest, ApplyRefusesFramesThatAreNotTenMillisecondsOfThisHandle) {
  int32_t handle = 0;
  ASSERT_EQ(MEDIA_AudioResampleCreate(48000, 16000, &handle), 0);
  std::vector<int16_t> in(480), out(480);
  struct Case {
    const char* name;
    // Damages one aspect of an otherwise acceptable pair, so a refusal can be put down to that
    // aspect.
    void (*spoil)(_AUDIO_FRAME* src, _AUDIO_FRAME* dst);
  };
  const Case cases[] = {
      {"source rate", [](_AUDIO_FRAME* s, _AUDIO_FRAME*) { s->iSampleRate = 44100; }},
      {"samples", [](_AUDIO_FRAME* s, _AUDIO_FRAME*) { s->iSamples = 479; }},
      {"data length", [](_AUDIO_FRAME* s, _AUDIO_FRAME*) { s->uiDataLen = 958; }},
      {"8-bit source read as 16-bit",
       [](_AUDIO_FRAME* s, _AUDIO_FRAME*) {
         // The length is changed along with the width, 480 samples x 1 byte, so the frame agrees
         // with itself and only the sample width is left to refuse.
         s->iBytesPerSample = 1;
         s->uiDataLen = 480;
       }},
      {"target buffer", [](_AUDIO_FRAME*, _AUDIO_FRAME* d) { d->uiBufferLen = 318; }},
      {"target data", [](_AUDIO_FRAME*, _AUDIO_FRAME* d) { d->pData = nullptr; }},
  };
  for (const Case& c : cases) {
    _AUDIO_FRAME src = Frame(in, 48000, 1, 960);
    _AUDIO_FRAME dst = Frame(out, 0, 0, 0);
    c.spoil(&src, &dst);
    EXPECT_EQ(MEDIA_AudioResampleApply(&src, &dst, handle), -1) << c.name;
  }
  _AUDIO_FRAME src = Frame(in, 48000, 1, 960);
  EXPECT_EQ(MEDIA_AudioResampleApply(&src, nullptr, handle), -1);
  // The only handle open is the one created here, so five above it names nothing.
  EXPECT_EQ(MEDIA_AudioResampleApply(&src, &src, handle + 5), -1) << "unknown handle";
}

TEST_F(AudioPcmTest, MixingApproachesFullScaleWithoutWrapping) {
  struct Case {
    int16_t target;
    int16_t source;
    int16_t mixed;
  };
  // The values fit the sum less the product over 32767: 16384 and 16384 give 32768 - 8192 = 24576.
  // With opposite signs the product is negative and raises the result, so 1000 and -1000 give 30
  // and not 0. Two negatives mirror the positive case, and silence leaves the other sample
  // unchanged.
  const Case cases[] = {
      {32767, 32767, 32767},    {-32768, -32768, -32768}, {16384, 16384, 24576},
      {-16384, -16384, -24576}, {1000, -1000, 30},        {0, 1234, 1234},
      {32767, -32768, 32767},
  };
  for (const Case& c : cases) {
    std::vector<int16_t> target = {c.target};
    std::vector<int16_t> source = {c.source};
    // Only 2 bytes are in use although iSamples says 160, so these cases count on the mix taking
    // its length from uiDataLen.
    _AUDIO_FRAME dst = Frame(target, 16000, 1, 2);
    _AUDIO_FRAME src = Frame(source, 16000, 1, 2);
    ASSERT_EQ(MEDIA_AudioMix(&src, &dst), 0);
    EXPECT_EQ(target[0], c.mixed) << c.target << " + " << c.source;
  }
}

TEST_F(AudioPcmTest, MixingIntoAShorterTargetCopiesTheRest) {
  std::vector<int16_t> source(160, 300);
  std::vector<int16_t> target(160, 0);
  _AUDIO_FRAME src = Frame(source, 16000, 1, 320);
  // The target has room for 320 bytes but none in use, so there is nothing to mix with and all the
  // source samples are copied as they are.
  _AUDIO_FRAME dst = Frame(target, 16000, 1, 0);
  ASSERT_EQ(MEDIA_AudioMix(&src, &dst), 0);
  EXPECT_EQ(dst.uiDataLen, 320u);
  EXPECT_EQ(target[0], 300);
  EXPECT_EQ(target[159], 300);

  std::vector<int16_t> longer(160, 10);
  _AUDIO_FRAME cut = Frame(longer, 16000, 1, 320);
  std::vector<int16_t> shortSource(80, 0);
  // 80 samples, or 160 bytes, against the target's 320.
  _AUDIO_FRAME half = Frame(shortSource, 16000, 1, 160);
  ASSERT_EQ(MEDIA_AudioMix(&half, &cut), 0);
  EXPECT_EQ(cut.uiDataLen, 160u) << "a longer target is cut to the source's length";
}

TEST_F(AudioPcmTest, MixingRefusesWhatItCannotMix) {
  std::vector<int16_t> a(160), b(160);
  struct Case {
    const char* name;
    void (*spoil)(_AUDIO_FRAME* src, _AUDIO_FRAME* dst);
  };
  const Case cases[] = {
      {"bytes per sample", [](_AUDIO_FRAME* s, _AUDIO_FRAME*) { s->iBytesPerSample = 1; }},
      {"frame type", [](_AUDIO_FRAME*, _AUDIO_FRAME* d) { d->eFrameType = 1; }},
      {"stereo", [](_AUDIO_FRAME* s, _AUDIO_FRAME*) { s->iChannels = 2; }},
      {"target too small", [](_AUDIO_FRAME*, _AUDIO_FRAME* d) { d->uiBufferLen = 100; }},
      {"target longer than its buffer",
       [](_AUDIO_FRAME*, _AUDIO_FRAME* d) { d->uiDataLen = d->uiBufferLen + 2; }},
  };
  for (const Case& c : cases) {
    // Both frames are rebuilt for each case, so one spoiled field doesn't carry over into the
    // next.
    _AUDIO_FRAME src = Frame(a, 16000, 1, 320);
    _AUDIO_FRAME dst = Frame(b, 16000, 1, 320);
    c.spoil(&src, &dst);
    EXPECT_EQ(MEDIA_AudioMix(&src, &dst), -1) << c.name;
  }
  _AUDIO_FRAME src = Frame(a, 16000, 1, 320);
  EXPECT_EQ(MEDIA_AudioMix(&src, nullptr), -1);
}

TEST_F(AudioPcmTest, DownMixAveragesChannelsTowardsZero) {
  std::vector<int16_t> stereo(320);
  for (size_t i = 0; i < 160; ++i) {
    // Even samples pair -3 with 0, odd ones 100 with 201. Both sums are odd, so the rounding
    // shows: -3 / 2 is -1 when cut towards zero, where a right shift would give -2, and 301 / 2 is
    // 150.
    stereo[2 * i] = static_cast<int16_t>(i % 2 == 0 ? -3 : 100);
    stereo[2 * i + 1] = static_cast<int16_t>(i % 2 == 0 ? 0 : 201);
  }
  std::vector<int16_t> mono(160, 0x7777);
  _AUDIO_FRAME src = Frame(stereo, 16000, 2, 640);
  _AUDIO_FRAME dst = Frame(mono, 0, 0, 0);
  ASSERT_EQ(MEDIA_AudioToMono(&src, &dst), 0);
  EXPECT_EQ(dst.uiDataLen, 320u);
  EXPECT_EQ(dst.iChannels, 1);
  EXPECT_EQ(mono[0], -1) << "-3 and 0 average to -1";
  EXPECT_EQ(mono[1], 150);

  _AUDIO_FRAME small = Frame(mono, 0, 0, 0);
  // One byte short of the 320 that 160 mono samples need.
  small.uiBufferLen = 319;
  EXPECT_EQ(MEDIA_AudioToMono(&src, &small), -1) << "the target must hold the mono frame";
  // The channel count is what the sum is divided by, so zero has to be refused.
  src.iChannels = 0;
  EXPECT_EQ(MEDIA_AudioToMono(&src, &dst), -1);
}

class AudioPropertyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears the recorded calls and values, so that a count of zero in a test speaks for that test
    // alone.
    media_testing::ResetFakeEngine();
    RtcAudioSetEngineOps(media_testing::FakeEngineOps());
  }
  // Takes the fake away again, so that later tests don't reach it through the engine hook.
  void TearDown() override { RtcAudioSetEngineOps(nullptr); }
};

TEST_F(AudioPropertyTest, OnlyOneSwitchesTheEngineOn) {
  struct Case {
    int32_t flag;
    int32_t engineSees;
  };
  // The flag is compared with 1 and not tested for being nonzero, so 2 and -1 switch the engine
  // off. Both switches still answer 0 for them.
  for (const Case& c : {Case{1, 1}, Case{0, 0}, Case{2, 0}, Case{-1, 0}}) {
    EXPECT_EQ(MEDIA_AudioEnableVoiceDetect(c.flag), 0);
    EXPECT_EQ(FakeEngine().lastVoiceDetect.load(), c.engineSees) << c.flag;
    EXPECT_EQ(AudioEnableEncoding(c.flag), 0);
    EXPECT_EQ(FakeEngine().lastEncoding.load(), c.engineSees) << c.flag;
  }
}

TEST_F(AudioPropertyTest, LogOnlySwitchesAnswerZero) {
  media_testing::LogCapture log;
  const MEDIA_ORIGINAL_VOICE_OPTION option = {3, 4};
  EXPECT_EQ(MEDIA_AudioEnableOriginalVoice(1, &option), 0);
  EXPECT_EQ(MEDIA_AudioSetOutputDevicesRawPlay(1), 0);
  EXPECT_EQ(MEDIA_SetBGMCaptureExcludeApp(0), 0);
  // The option's first field is logged as hq and its second as aec, so 3 and 4 appear in reverse
  // order; two different values make a swap visible.
  EXPECT_TRUE(log.Contains("bEnable=1, aec: 4, hq: 3"));
  EXPECT_EQ(FakeEngine().TotalCalls(), 0) << "they reach no engine function";
}

}  // namespace
