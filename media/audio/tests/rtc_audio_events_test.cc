// Engine notifications become audio events; the process-wide volume, route
// and level operations keep and restore what the application expects.
#include <gtest/gtest.h>

#include <cstring>

#include "media/audio/rtc_audio.h"
#include "media/audio/rtc_audio_control.h"
#include "media/audio/testing/rtc_audio_fake_control.h"
#include "media/audio/tests/rtc_audio_test_util.h"
#include "media/session/rtc_media_callback.h"

namespace rtc_audio_events_test {

using rtc_audio_fake_control::ScopedFakeControl;
using rtc_audio_testing::EventRecorder;

// The recorder and the fake control are members, so they exist before SetUp registers the callback
// and are destroyed only after TearDown has removed it.
class AudioEventsTest : public ::testing::Test {
 protected:
  void SetUp() override { CRTCAudio::RTCAudioSetEventCallback(MediaAudioEventCallback); }
  void TearDown() override { CRTCAudio::RTCAudioSetEventCallback(nullptr); }

  // The record and what param points to live on the caller's stack. That works because the
  // dispatcher raises its events before it returns, which is also why the tests check without
  // waiting.
  static void Notify(int32_t id, void* param) {
    RtcAudioEngineNotify notify{id, param};
    RTCAudioNotifyDispatch(&notify);
  }

  ScopedFakeControl fake_;
  EventRecorder events_;
};

TEST_F(AudioEventsTest, NotificationBeforeTheEventCallbackIsSetReachesNoHandler) {
  // Undoes what SetUp registered. The recorder stays in place, so an empty list later means
  // nothing was raised, not that nobody listened.
  CRTCAudio::RTCAudioSetEventCallback(nullptr);
  int32_t index = 3;
  Notify(kOxeNotifyPlayPcmEnd, &index);
  uint64_t key = 9;
  Notify(kOxeNotifyDecodeFirstPkt, &key);
  CRTCAudio::RTCAudioSetEventCallback(MediaAudioEventCallback);
  EXPECT_TRUE(events_.Of(MEDIA_EVENT_AUDIO_FILE_PLAY_END).empty()) << "no handler without callback";
  Notify(kOxeNotifyDecodeFirstPkt, &key);
  EXPECT_EQ(events_.Of(MEDIA_EVENT_AUDIO_FIRST_KEY_PACKET).size(), 1u)
      << "the early notification must not have marked the key as reported";
}

// Keys already reported are remembered across notifications: key, key, other gives two events, and
// after the clear the first key gives a third. SetUp and TearDown do not clear them, so a new test
// should use key values of its own.
TEST_F(AudioEventsTest, FirstDecodedKeyIsReportedOnceUntilAStreamClose) {
  uint64_t key = 0x1122334455667788ull;
  Notify(kOxeNotifyDecodeFirstPkt, &key);
  Notify(kOxeNotifyDecodeFirstPkt, &key);
  uint64_t other = 7;
  Notify(kOxeNotifyDecodeFirstPkt, &other);
  auto first = events_.Of(MEDIA_EVENT_AUDIO_FIRST_KEY_PACKET);
  ASSERT_EQ(first.size(), 2u) << "each key once";
  uint64_t reported = 0;
  memcpy(&reported, first[0].data.data(), sizeof(reported));
  EXPECT_EQ(reported, key);
  RTCAudioClearFirstDecodedKeys();  // what every close of a session's streams does
  Notify(kOxeNotifyDecodeFirstPkt, &key);
  EXPECT_EQ(events_.Of(MEDIA_EVENT_AUDIO_FIRST_KEY_PACKET).size(), 3u) << "again after a close";
}

TEST_F(AudioEventsTest, NotificationsBecomeTheirEvents) {
  int32_t index = 4;
  Notify(kOxeNotifyPlayPcmEnd, &index);
  int32_t howl = 1;
  Notify(kOxeNotifyHowlUp, &howl);
  Notify(kOxeNotifyHowlDown, &howl);
  // The second field decides: 1 raises a device error event, 2 is dropped. Both are sent so that
  // the count of one proves the filter.
  RtcAudioDeviceErrorNotifyParams dev0{0x55, 1};
  Notify(kOxeNotifyDeviceSysapiError, &dev0);
  RtcAudioDeviceErrorNotifyParams dev2{0x66, 2};
  Notify(kOxeNotifyDeviceSysapiError, &dev2);
  int32_t voice = 1;
  Notify(kOxeNotifyVoiceDetect, &voice);
  // The microphone and speaker errors are raised with a null parameter, so their handlers must not
  // need one.
  Notify(kOxeNotifyMicRecordErr, nullptr);
  Notify(kOxeNotifySpeakerPlayErr, nullptr);

  ASSERT_EQ(events_.Of(MEDIA_EVENT_AUDIO_FILE_PLAY_END).size(), 1u);
  // Compares just the first byte of the copied index, which is enough for a small value on a
  // little-endian machine.
  EXPECT_EQ(events_.Of(MEDIA_EVENT_AUDIO_FILE_PLAY_END)[0].data[0], 4);
  EXPECT_EQ(events_.Of(MEDIA_EVENT_AUDIO_HOWLING_UP).size(), 1u);
  EXPECT_EQ(events_.Of(MEDIA_EVENT_AUDIO_HOWLING_DOWN).size(), 1u);
  auto devErrors = events_.Of(MEDIA_EVENT_AUDIO_DEVICE_API_ERROR);
  ASSERT_EQ(devErrors.size(), 1u) << "device type 2 raises nothing";
  EXPECT_EQ(devErrors[0].data.size(), sizeof(RtcAudioDeviceError));
  EXPECT_EQ(events_.Of(MEDIA_EVENT_AUDIO_VOICE_DETECTED).size(), 1u);
  EXPECT_EQ(fake_->voiceDetect, 0) << "voice detection is switched off once it fired";
  auto alarms = events_.Of(MEDIA_EVENT_AUDIO_ALARM);
  ASSERT_EQ(alarms.size(), 2u);
  RtcAudioAlarm mic;
  // The microphone error was notified before the speaker error and events keep their order, so the
  // first alarm is the microphone's.
  memcpy(&mic, alarms[0].data.data(), sizeof(mic));
  EXPECT_EQ(mic.uiAlarmType, kRtcAlarmMicRecord);
  EXPECT_STREQ(mic.acTypeDesc, "audio_mic_record");
  EXPECT_STREQ(mic.acText, "mic record err. err:-1");
  // A microphone error raises two events: the alarm with its text, and this one with a pair of
  // numbers whose second is the -1 also shown in the text.
  auto micCode = events_.Of(MEDIA_EVENT_AUDIO_MIC_RECORD_ERROR);
  ASSERT_EQ(micCode.size(), 1u);
  int32_t pair[2];
  memcpy(pair, micCode[0].data.data(), sizeof(pair));
  EXPECT_EQ(pair[0], 8);
  EXPECT_EQ(pair[1], -1);
}

// The cap is applied before the engine is called, so the fake receives 100 for 150, while 40
// passes unchanged.
TEST_F(AudioEventsTest, SpeakerVolumeIsCappedAt100) {
  RTCAudioSetSpkVolume(150);
  EXPECT_EQ(fake_->speakerVolume, 100);
  RTCAudioSetSpkVolume(40);
  EXPECT_EQ(fake_->speakerVolume, 40);
}

TEST_F(AudioEventsTest, EngineRouteIsReportedOneLower) {
  fake_->route = 2;
  // 99 is a value the call would not produce here: the fake's route 2 is reported as 1, so a
  // remaining 99 shows that nothing was written.
  uint32_t route = 99;
  RTCAudioGetAudioRoute(&route);
  EXPECT_EQ(route, 1u);
  fake_->getRouteResult = 3;
  route = 99;
  RTCAudioGetAudioRoute(&route);
  EXPECT_EQ(route, 99u) << "a failed read leaves the output alone";
}

TEST_F(AudioEventsTest, RouteManagerOffRefusesTheRouteButNotTheDefaultRoute) {
  // With the switch off, the route call answers 1 and never gets to the engine, while the default
  // route still goes through.
  RTCAudioSetRouteManagerSwitch(0);
  EXPECT_EQ(RTCAudioSetAudioRoute(3), 1);
  EXPECT_EQ(fake_->Count("SetAudioRoute"), 0u);
  EXPECT_EQ(RTCAudioSetAudioDefaultRoute(1), 0);
  EXPECT_EQ(fake_->Count("SetAudioDefaultRoute"), 1u);
  // The switch is not part of the fixture, so turning it on again also leaves it on for later
  // tests.
  RTCAudioSetRouteManagerSwitch(1);
  EXPECT_EQ(RTCAudioSetAudioRoute(3), 0);
  EXPECT_EQ(fake_->setRouteArg, 1) << "any non-zero route is 1 to the engine";
}

// Muting reads the engine's scale, keeps it and sets 0; unmuting writes the kept value back. The
// caps record carries no scale, so the 0.7 can only come from what was read at the mute.
// Microphone and speaker go through the same steps, picked by the mask.
TEST_F(AudioEventsTest, MuteRemembersTheEngineScaleAndUnmuteRestoresIt) {
  RTC_AUDIO_CAPS caps;
  memset(&caps, 0, sizeof(caps));
  caps.uiVolumeInfoMask = 2;  // speaker
  fake_->speakerScale = 0.7f;
  caps.bSpeakerMute = 1;
  EXPECT_EQ(RTCAudioSetGlobalVolumeInfo(&caps), 0);
  EXPECT_EQ(fake_->speakerScale, 0.0f) << "muted";
  caps.bSpeakerMute = 0;
  EXPECT_EQ(RTCAudioSetGlobalVolumeInfo(&caps), 0);
  EXPECT_FLOAT_EQ(fake_->speakerScale, 0.7f) << "unmute restores the scale before the mute";

  caps.uiVolumeInfoMask = 1;  // microphone
  fake_->micScale = 0.7f;
  caps.bMicMute = 1;
  RTCAudioSetGlobalVolumeInfo(&caps);
  EXPECT_EQ(fake_->micScale, 0.0f);
  caps.bMicMute = 0;
  RTCAudioSetGlobalVolumeInfo(&caps);
  EXPECT_FLOAT_EQ(fake_->micScale, 0.7f);
}

TEST_F(AudioEventsTest, UnmutingTheMicrophoneLeavesTheSpeakerUntouched) {
  RTC_AUDIO_CAPS caps;
  memset(&caps, 0, sizeof(caps));
  // Mask 3 selects both devices, yet a microphone unmute is handled alone: the speaker mute in the
  // same record makes no speaker call. To change the speaker as well, a caller sends a second
  // record with mask 2, as below.
  caps.uiVolumeInfoMask = 3;
  caps.bMicMute = 0;
  caps.bSpeakerMute = 1;
  RTCAudioSetGlobalVolumeInfo(&caps);
  EXPECT_EQ(fake_->Count("GetSpeakerVolumeScale") + fake_->Count("SetSpeakerVolumeScale"), 0u);
  // The engine's own code is not passed on: its 9 comes back as 1.
  fake_->setSpeakerScaleResult = 9;
  caps.uiVolumeInfoMask = 2;
  caps.bSpeakerMute = 0;
  EXPECT_EQ(RTCAudioSetGlobalVolumeInfo(&caps), 1) << "a failed unmute answers 1";
}

// The return value is only a status; the level itself travels in the event. Two reads of 12 raise
// one event, as the second finds the level unchanged.
TEST_F(AudioEventsTest, LevelEventOnlyWhenTheLevelChanges) {
  fake_->inputLevel = 12;
  EXPECT_EQ(RTCAudioDevGetMicInputLevel(), 0);
  EXPECT_EQ(RTCAudioDevGetMicInputLevel(), 0);
  EXPECT_EQ(events_.Of(MEDIA_EVENT_AUDIO_MIC_LEVEL).size(), 1u);
  fake_->outputLevel = 5;
  RTCAudioDevGetSpkOutputLevel();
  EXPECT_EQ(events_.Of(MEDIA_EVENT_AUDIO_SPEAKER_LEVEL).size(), 1u);
  // Any later read now fails in the fake, and the 3 is turned into -1.
  fake_->result = 3;
  EXPECT_EQ(RTCAudioDevGetMicInputLevel(), -1);
}

TEST_F(AudioEventsTest, KeyLogLineIsAnAlarmOfTypeTen) {
  // Calls the callback directly, as the engine's log would, with a null first argument. The line
  // becomes the alarm's text unchanged.
  RTCAudioRegKeyLogCallback(nullptr, "engine says hi");
  auto alarms = events_.Of(MEDIA_EVENT_AUDIO_ALARM);
  ASSERT_EQ(alarms.size(), 1u);
  RtcAudioAlarm alarm;
  memcpy(&alarm, alarms[0].data.data(), sizeof(alarm));
  EXPECT_EQ(alarm.uiAlarmType, kRtcAlarmKeyInfo);
  EXPECT_STREQ(alarm.acTypeDesc, "audio_key_info");
  EXPECT_STREQ(alarm.acText, "engine says hi");
}

}  // namespace rtc_audio_events_test
