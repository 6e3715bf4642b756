// The session's part of the audio caps record: read from the application's
// 7,080-byte record and handed to the stream manager on the audio queue.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "media/audio/rtc_audio.h"
#include "media/session/media_msg.h"
#include "media/testing/media_test_support.h"

namespace rtc_audio_session_caps_test {

using media_testing::WaitFor;

constexpr uint32_t kSessionId = 4343;
constexpr size_t kCapsBytes = 7080;
// Byte offsets into the application's record, each the start of a 32-bit word that PutWord fills.
// The session id sits at offset 0.
constexpr size_t kParamsMaskAt = 1164;
constexpr size_t kCapsMaskAt = 1900;
constexpr size_t kMicPermissionAt = 1908;

// What the manager was handed, across instances.
struct SeenCaps {
  // The manager writes these on the audio queue while the test thread polls them, so they are
  // atomics.
  std::atomic<int> calls{0};
  std::atomic<uint32_t> flags{0}, subFlags{0}, micPermission{0};
  std::atomic<int32_t> inputGain{-1};
};
SeenCaps g_seen;

class CapsRecordingMgr : public media_testing::FakeStreamMgr {
 public:
  int32_t RTCAudioSetAudioCaps(const RTCAudioStreamCaps* caps) override {
    g_seen.flags = caps->uiFlags;
    g_seen.subFlags = caps->uiSubFlags;
    g_seen.micPermission = caps->uiMicPermission;
    g_seen.inputGain = caps->iInputGain;
    // Counted last: a test that sees the new count also sees the values stored above it.
    g_seen.calls++;
    return 0;
  }
};
IRTCAudioStreamMgr* MakeCapsRecordingMgr() { return new CapsRecordingMgr(); }

// Copies the word in host byte order without asking for alignment. The caller keeps at + 4 within
// the record.
void PutWord(std::vector<uint8_t>* record, size_t at, uint32_t value) {
  std::memcpy(record->data() + at, &value, sizeof(value));
}

class SessionAudioCapsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    media_testing::ResetFakeStreams();
    g_seen.calls = 0;
    RtcAudioSetStreamMgrFactory(MakeCapsRecordingMgr);
    MediaMsgProcs procs = {};
    procs.audio = CRTCAudio::ProcessQARNMsg;
    CMediaMsg::SetMsgProcs(procs);
    ASSERT_EQ(g_MediaMsg.Init(), 0);
  }
  void TearDown() override {
    // The queue stops before the handler and the factory are withdrawn, so no late message meets a
    // missing one.
    g_MediaMsg.Finish();
    CMediaMsg::SetMsgProcs(MediaMsgProcs{});
    RtcAudioSetStreamMgrFactory(nullptr);
  }
};

TEST_F(SessionAudioCapsTest, MicrophonePermissionAndMasksReachTheManagerWithoutAGainOfZero) {
  CRTCAudio* audio = new CRTCAudio(kSessionId);
  std::vector<uint8_t> record(kCapsBytes, 0);
  PutWord(&record, 0, kSessionId);
  PutWord(&record, kCapsMaskAt, AUDIO_MIC_PERMISSION_PARAMS_MASK | RTC_AUDIO_CAPS_AUDIO_PARAMS);
  // Both sub-flags are set in the record, but just the up-stream one may reach the manager. The
  // gain flag has to be dropped on the way, or a gain of zero would mute the microphone.
  PutWord(&record, kParamsMaskAt, RTC_AUDIO_CAPS_SUB_INPUT_GAIN | RTC_AUDIO_CAPS_SUB_UP_STREAM);
  PutWord(&record, kMicPermissionAt, 1);

  EXPECT_EQ(audio->RTCAudioSetAudioCaps(record.data()), 0) << "posted, answered at once";
  // Overwritten right after the post. If the message pointed into this buffer, the manager could
  // read 0xEEEEEEEE for the masks instead of the values written above.
  record.assign(record.size(), 0xEE);  // the message carries its own copy
  ASSERT_TRUE(WaitFor([] { return g_seen.calls.load() == 1; })) << "the manager got the caps";
  EXPECT_EQ(g_seen.flags.load(), AUDIO_MIC_PERMISSION_PARAMS_MASK | RTC_AUDIO_CAPS_AUDIO_PARAMS);
  EXPECT_EQ(g_seen.micPermission.load(), 1u) << "the microphone is granted";
  EXPECT_EQ(g_seen.subFlags.load(), RTC_AUDIO_CAPS_SUB_UP_STREAM)
      << "no input gain is applied: the record holds no gain for the session";
  EXPECT_EQ(g_seen.inputGain.load(), 10) << "unity gain, should a manager apply it";
  EXPECT_NE(audio->RTCAudioSetAudioCaps(nullptr), 0) << "a null record is refused";
  audio->Release();
  // Waiting for the manager's destruction lets the queue work off what was posted, so the final
  // count would also show a call caused by the null record.
  ASSERT_TRUE(WaitFor([] { return media_testing::FakeStreams().destroyed.load() == 1; }));
  EXPECT_EQ(g_seen.calls.load(), 1);
}

}  // namespace rtc_audio_session_caps_test
