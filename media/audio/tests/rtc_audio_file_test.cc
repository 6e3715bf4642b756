// File playback through the engine (format by name, volume scaling bounds,
// operation types) and the record-all callback's restarts and frames.
#include <gtest/gtest.h>

#include <cstring>

#include "media/audio/rtc_audio.h"
#include "media/audio/rtc_audio_control.h"
#include "media/audio/rtc_audio_stream_mgr.h"
#include "media/audio/testing/rtc_audio_fake_control.h"

namespace rtc_audio_file_test {

using rtc_audio_fake_control::ScopedFakeControl;

// Drives the static file, hook, node and mix entry points of the audio module against a fake
// engine control, then reads back from the fake what arrived there. A ScopedFakeControl stands in
// for the engine within its scope, counting calls by name, keeping the arguments it was given and
// answering with its result field. Hooks travel the other way: a test sets a mask bit and the
// callback slot of the same number, passes both to RTCAudioSetDataCallback, then plays the engine
// by calling a captured tap or the play entry point. Delivered frames land in g_frames and
// g_lastFrame, which tests share, so each test zeroes the counter before it delivers.
TEST(AudioFileTest, FormatFollowsTheName) {
  struct Case {
    const char* name;
    int32_t format;
  } const cases[] = {
      {"song.MP3", kFileFormatMp3}, {"a.mp3", kFileFormatMp3},  {"x.pcm.wav", kFileFormatPcm},
      {"voice.wav", kFileFormatWav}, {"VOICE.WAV", kFileFormatWav}, {"raw.PCM", kFileFormatPcm},
      {"", kFileFormatPcm},          {"noext", kFileFormatPcm},
  };
  // Upper and lower case count the same, and a name with no known extension, even an empty one,
  // falls back to PCM. The case to watch is x.pcm.wav: it is PCM although it ends in .wav, so a
  // .pcm inside the name wins over the ending.
  for (const Case& c : cases) {
    EXPECT_EQ(RtcAudioFileFormatOf(c.name), c.format) << c.name;
  }
}

// Builds a play record with every unnamed field zero. The name has to fit acFileName with its
// terminator, so the test of an unterminated name starts from an empty one and fills the field
// itself.
RTC_AUDIO_FILE_PLAY Record(int32_t oper, float scaling, const char* name) {
  RTC_AUDIO_FILE_PLAY record;
  memset(&record, 0, sizeof(record));
  record.iOperType = oper;
  record.fVolumeScaling = scaling;
  // Two loops rather than one, so that the start test can tell the reduced count (1) from a count
  // passed on unchanged.
  record.iLoop = 2;
  strcpy(record.acFileName, name);
  return record;
}

// Both bounds are part of the range: 0 and 10 pass unchanged. A value outside is not clamped to
// the nearer bound, so 12.5 becomes 1 and not 10.
TEST(AudioFileTest, StartScalingOutsideZeroToTenBecomesOne) {
  ScopedFakeControl fake;
  struct Case {
    float given, expected;
  } const cases[] = {{12.5f, 1.0f}, {-1.0f, 1.0f}, {0.0f, 0.0f}, {10.0f, 10.0f}};
  for (const Case& c : cases) {
    RTC_AUDIO_FILE_PLAY record = Record(kFileOperStart, c.given, "tone.wav");
    EXPECT_EQ(CRTCAudio::RTCAudioFilePlayGlobal(&record), 0);
    EXPECT_EQ(fake->playScaling, c.expected) << "given " << c.given;
  }
  // The fake holds the arguments of the last start; all four cases use the same name and loop
  // count, so checking once after the loop is enough.
  EXPECT_EQ(fake->playFormat, kFileFormatWav);
  EXPECT_EQ(fake->playLoop, 1) << "the engine takes the loop count less one";
  EXPECT_EQ(fake->playName, "tone.wav");
}

TEST(AudioFileTest, OperationsReachTheirEngineCallsAndFailuresAnswerMinusOne) {
  ScopedFakeControl fake;
  struct Case {
    int32_t oper;
    // Used only to label a failure; the calls themselves are counted after the loop.
    const char* call;
  } const cases[] = {{kFileOperPause, "PausePlayingFile"},
                     {kFileOperResume, "PausePlayingFile"},
                     {kFileOperStop, "StopPlayingFile"},
                     {kFileOperVolume, "SetFilePlayoutScaling"}};
  for (const Case& c : cases) {
    RTC_AUDIO_FILE_PLAY record = Record(c.oper, 1.0f, "a.pcm");
    EXPECT_EQ(CRTCAudio::RTCAudioFilePlayGlobal(&record), 0) << c.call;
  }
  // Pause and resume share one engine function, hence two calls for the two operations.
  EXPECT_EQ(fake->Count("PausePlayingFile"), 2u);
  EXPECT_EQ(fake->Count("StopPlayingFile"), 1u);
  RTC_AUDIO_FILE_PLAY unknown = Record(7, 1.0f, "a.pcm");
  EXPECT_EQ(CRTCAudio::RTCAudioFilePlayGlobal(&unknown), 0) << "an unknown operation answers 0";
  // From here the engine answers 5. The caller still gets -1, so engine codes are folded into one
  // failure value and not passed through.
  fake->result = 5;
  RTC_AUDIO_FILE_PLAY stop = Record(kFileOperStop, 1.0f, "a.pcm");
  EXPECT_EQ(CRTCAudio::RTCAudioFilePlayGlobal(&stop), -1);
  RTC_AUDIO_FILE_PLAY start = Record(kFileOperStart, 1.0f, "a.pcm");
  EXPECT_EQ(CRTCAudio::RTCAudioFilePlayGlobal(&start), -1);
}

TEST(AudioFileTest, UnterminatedFileNameIsCutInsideItsField) {
  ScopedFakeControl fake;
  RTC_AUDIO_FILE_PLAY record = Record(kFileOperStart, 1.0f, "");
  // Overwrites the terminator too, leaving no zero byte inside the field. The name that reaches
  // the engine must then stop one byte short of the field's size, which shows that the read is
  // bounded by the field.
  memset(record.acFileName, 'a', sizeof(record.acFileName));
  EXPECT_EQ(CRTCAudio::RTCAudioFilePlayGlobal(&record), 0);
  EXPECT_EQ(fake->playName.size(), sizeof(record.acFileName) - 1);
}

// Counts the frames given to RecordAllA since a test last zeroed it.
int32_t g_frames = 0;
AUDIO_HOOK_FRAME g_lastFrame;
// Copies the frame record but not its samples, so psData in the copy still points at the sender's
// buffer and can be compared with it.
int32_t RecordAllA(int32_t, void* frame) {
  ++g_frames;
  memcpy(&g_lastFrame, frame, sizeof(g_lastFrame));
  return 0;
}
// Exists to have an address different from RecordAllA, which is what makes a callback count as
// changed.
int32_t RecordAllB(int32_t, void*) { return 0; }

TEST(AudioFileTest, RecordAllRestartsOnlyWhenTheCallbackChanges) {
  ScopedFakeControl fake;
  RTC_AUDIO_CAPS caps;
  memset(&caps, 0, sizeof(caps));
  // Bit 2 (1 << 2 is 0x04) selects slot 2 of apfnCallbacks; the bit and the slot have to agree.
  caps.uiCallbackMask = 0x04;
  caps.apfnCallbacks[2] = RecordAllA;
  RTCAudioSetDataCallback(&caps);
  EXPECT_EQ(fake->Count("StartRecordingAll"), 1u);
  EXPECT_STREQ(fake->recordCodec.cCodecName, "L16");
  EXPECT_EQ(fake->recordCodec.iSampleFreq, 16000);
  RTCAudioSetDataCallback(&caps);
  EXPECT_EQ(fake->Count("StartRecordingAll"), 1u) << "the same callback changes nothing";
  caps.apfnCallbacks[2] = RecordAllB;
  RTCAudioSetDataCallback(&caps);
  EXPECT_EQ(fake->Count("StartRecordingAll"), 2u) << "a different one restarts the recording";
  // The mask bit stays set while its slot becomes null; this pair is the request to stop.
  caps.apfnCallbacks[2] = nullptr;
  RTCAudioSetDataCallback(&caps);
  EXPECT_EQ(fake->Count("StopRecordingAll"), 1u);
}

TEST(AudioFileTest, RecordAllFrameIsTenMillisecondsOfSixteenKilohertz) {
  ScopedFakeControl fake;
  RTC_AUDIO_CAPS caps;
  memset(&caps, 0, sizeof(caps));
  caps.uiCallbackMask = 0x04;
  caps.apfnCallbacks[2] = RecordAllA;
  RTCAudioSetDataCallback(&caps);
  // Fatal on failure, because the test calls through this pointer next.
  ASSERT_NE(fake->recordSink.pfnSink, nullptr);
  int16_t pcm[160] = {};
  g_frames = 0;
  // 160 samples are 10 ms at 16000 Hz (16000 / 100), and at 2 bytes each they make the 320 bytes
  // expected below.
  fake->recordSink.pfnSink(fake->recordSink.pUser, pcm);
  fake->recordSink.pfnSink(fake->recordSink.pUser, nullptr);
  ASSERT_EQ(g_frames, 1) << "a null block reaches no callback";
  EXPECT_EQ(g_lastFrame.iSamples, 160);
  EXPECT_EQ(g_lastFrame.iSampleRate, 16000);
  EXPECT_EQ(g_lastFrame.uiDataLen, 320u) << "the engine gives no length: the 10 ms size is used";
  EXPECT_EQ(g_lastFrame.psData, pcm);
}

// The play and capture-node taps: each callback-mask bit registers its
// engine tap while a callback is set, and the engine's frames reach the
// application in the hook-frame layout.
struct TapCase {
  uint32_t bit;
  const char* registerCall;
  // The same name as registerCall for the play taps, which are removed by a second call of the
  // registering function; the node taps have a function of their own for it.
  const char* removeCall;
};

TEST(AudioFileTest, EachTapRegistersWhileItsCallbackIsSetAndGoesWhenCleared) {
  const TapCase cases[] = {
      {kRtcAudioCallbackPostProcess, "RegPlayDataCallBack", "RegPlayDataCallBack"},
      {kRtcAudioCallbackExternalPlay, "RegPlayDataCallBack", "RegPlayDataCallBack"},
      {kRtcAudioCallbackNodeVqe, "RegisterAudioDataCallback", "UnRegisterAudioDataCallback"},
      {kRtcAudioCallbackNodeMicIn, "RegisterAudioDataCallback", "UnRegisterAudioDataCallback"},
  };
  for (const TapCase& c : cases) {
    // A new fake for each case, so the call counts start at zero and a tap of the previous case
    // can't satisfy this one.
    ScopedFakeControl fake;
    RTC_AUDIO_CAPS caps;
    memset(&caps, 0, sizeof(caps));
    caps.uiCallbackMask = 1u << c.bit;
    caps.apfnCallbacks[c.bit] = RecordAllA;
    RTCAudioSetDataCallback(&caps);
    EXPECT_EQ(fake->Count(c.registerCall), 1u) << "bit " << c.bit;
    EXPECT_EQ(RtcAudioAppDataCallback(c.bit), RecordAllA) << "bit " << c.bit;
    // Play taps and node taps each have two positions: post-process and VQE sit at 0, external
    // play and microphone input at 1.
    const int32_t position = c.bit == kRtcAudioCallbackPostProcess || c.bit == kRtcAudioCallbackNodeVqe ? 0 : 1;
    // Tells the two families apart by number, which relies on both play bits being no greater than
    // kRtcAudioCallbackExternalPlay and both node bits lying above it.
    const bool play = c.bit <= kRtcAudioCallbackExternalPlay;
    EXPECT_TRUE(play ? fake->playTaps[position] != nullptr : fake->nodeTaps[position] != nullptr)
        << "bit " << c.bit << " registers at position " << position;
    caps.apfnCallbacks[c.bit] = nullptr;
    RTCAudioSetDataCallback(&caps);
    EXPECT_TRUE(play ? fake->playTaps[position] == nullptr : fake->nodeTaps[position] == nullptr)
        << "bit " << c.bit << ": clearing the callback removes the tap";
    // For a play tap the count covers the registration and the removal, so it is 2; for a node tap
    // it covers the removal alone.
    EXPECT_EQ(fake->Count(c.removeCall), play ? 2u : 1u) << "bit " << c.bit;
  }
}

TEST(AudioFileTest, NodeTapsAskForTheOptionFormatAndTheFixedMicrophoneFormat) {
  ScopedFakeControl fake;
  const RtcAudioNodeOption option = {7, 48000, 32, 2};
  // The option has to be set before the callbacks, since the format is handed to the engine when
  // the tap is registered.
  EXPECT_EQ(CRTCAudio::RTCAudioSetSpecifyNodesVQEOption(&option), 0);
  EXPECT_EQ(CRTCAudio::RTCAudioSetSpecifyNodesVQEOption(nullptr), 0) << "a null record keeps the option";
  RTC_AUDIO_CAPS caps;
  memset(&caps, 0, sizeof(caps));
  caps.uiCallbackMask = (1u << kRtcAudioCallbackNodeVqe) | (1u << kRtcAudioCallbackNodeMicIn);
  caps.apfnCallbacks[kRtcAudioCallbackNodeVqe] = RecordAllA;
  caps.apfnCallbacks[kRtcAudioCallbackNodeMicIn] = RecordAllA;
  RTCAudioSetDataCallback(&caps);
  EXPECT_EQ(fake->nodeFormats[0].iSampleRate, 48000);
  EXPECT_EQ(fake->nodeFormats[0].iBitsPerSample, 32);
  EXPECT_EQ(fake->nodeFormats[0].iChannels, 2);
  // The microphone tap ignores the option: it gets 16000 Hz and one channel although 48000 and two
  // were set.
  EXPECT_EQ(fake->nodeFormats[1].iSampleRate, 16000);
  EXPECT_EQ(fake->nodeFormats[1].iBitsPerSample, 32);
  EXPECT_EQ(fake->nodeFormats[1].iChannels, 1);

  // 480 samples for each of 2 channels are 960 floats, or 3840 bytes. The frame's iSamples counts
  // one channel only, so 480 is expected and not 960.
  float pcm[960] = {};
  const RtcAudioNodeRecord record = {48000, 32, 2, pcm, static_cast<int32_t>(sizeof(pcm))};
  g_frames = 0;
  fake->nodeTaps[0](&record);
  ASSERT_EQ(g_frames, 1);
  EXPECT_EQ(g_lastFrame.iSamples, 480) << "10 ms at the record's rate";
  EXPECT_EQ(g_lastFrame.iBytesPerSample, 4);
  EXPECT_EQ(g_lastFrame.iChannels, 2);
  EXPECT_EQ(g_lastFrame.uiDataLen, sizeof(pcm));
  EXPECT_EQ(g_lastFrame.uiBufferLen, sizeof(pcm));
  const RtcAudioNodeRecord empty = {48000, 32, 2, nullptr, 0};
  fake->nodeTaps[0](&empty);
  fake->nodeTaps[1](nullptr);
  EXPECT_EQ(g_frames, 1) << "records without data reach no callback";
}

TEST(AudioFileTest, PlayFramesReachTheCallbackOfTheirPosition) {
  ScopedFakeControl fake;
  RTC_AUDIO_CAPS caps;
  memset(&caps, 0, sizeof(caps));
  caps.uiCallbackMask = 1u << kRtcAudioCallbackExternalPlay;
  caps.apfnCallbacks[kRtcAudioCallbackExternalPlay] = RecordAllA;
  RTCAudioSetDataCallback(&caps);
  int16_t pcm[480] = {};
  g_frames = 0;
  // 16 bits give the 2 bytes per sample, and 480 such samples fill the 960 bytes, which is one
  // channel.
  const RtcAudioPlayRecord external = {1, 480, pcm, 960, 48000, 16};
  RTCAudioPlayDataCallBack(&external);
  ASSERT_EQ(g_frames, 1);
  EXPECT_EQ(g_lastFrame.iSamples, 480);
  EXPECT_EQ(g_lastFrame.iSampleRate, 48000);
  EXPECT_EQ(g_lastFrame.iBytesPerSample, 2);
  EXPECT_EQ(g_lastFrame.iChannels, 1);
  EXPECT_EQ(g_lastFrame.uiDataLen, 960u);
  // Each of these records differs from the delivered one in a single field, the position or the
  // data pointer, so that field alone explains why nothing arrives.
  const RtcAudioPlayRecord post = {0, 480, pcm, 960, 48000, 16};
  const RtcAudioPlayRecord other = {2, 480, pcm, 960, 48000, 16};
  const RtcAudioPlayRecord noData = {1, 480, nullptr, 960, 48000, 16};
  RTCAudioPlayDataCallBack(&post);
  RTCAudioPlayDataCallBack(&other);
  RTCAudioPlayDataCallBack(&noData);
  RTCAudioPlayDataCallBack(nullptr);
  EXPECT_EQ(g_frames, 1) << "no callback at position 0, none for position 2, none without data";
}

TEST(AudioFileTest, MixFeedReachesTheEngineInBytesWithItsFormatFieldsInEngineOrder) {
  ScopedFakeControl fake;
  int16_t pcm[480] = {};
  // The length is given in samples and the channels come before the bits. The engine wants bytes:
  // 480 samples x 1 channel x 2 bytes is 960.
  const RtcAudioMixFeed feed = {pcm, 480, 48000, 1, 16};
  EXPECT_EQ(CRTCAudio::RTCAudioFeedAudioMixData(&feed), 0);
  EXPECT_EQ(fake->feed.psData, pcm);
  EXPECT_EQ(fake->feed.uiLength, 960u);
  EXPECT_EQ(fake->feed.uiSampleRate, 48000u);
  EXPECT_EQ(fake->feed.uiBitsPerSample, 16u);
  EXPECT_EQ(fake->feed.uiChannels, 1u);
  fake->result = -1;
  EXPECT_EQ(CRTCAudio::RTCAudioFeedAudioMixData(&feed), -1) << "a refused format answers -1";
  // Null is a failure here, unlike the null node option, which answers 0.
  EXPECT_EQ(CRTCAudio::RTCAudioFeedAudioMixData(nullptr), -1);
}

}  // namespace rtc_audio_file_test
