// A fake engine for the session audio control's tests: every entry records
// its arguments and answers what the test set, and the engine's scales,
// route and levels are plain values the test can preset.
#ifndef MEDIA_AUDIO_TESTING_RTC_AUDIO_FAKE_CONTROL_H
#define MEDIA_AUDIO_TESTING_RTC_AUDIO_FAKE_CONTROL_H

#include <pthread.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "media/audio/rtc_audio_control.h"

namespace rtc_audio_fake_control {

// Stands in for the audio engine by filling a table of operations with small functions that read
// and write one shared state object. Those functions capture nothing, so they reach the state
// through a single global pointer, which is valid only while a scoped installer is alive. The
// installer owns both the state and the table, sets the pointer before it hands over the table,
// and resets the control before it clears the pointer. A test presets values and results in the
// state, drives the control, then inspects the recorded arguments and call names.
struct FakeControl {
  // What the engine holds.
  float micScale = 1.0f;
  float speakerScale = 1.0f;
  int32_t speakerVolume = -1;
  int32_t route = 0;
  int32_t inputLevel = 0;
  int32_t outputLevel = 0;
  // Answers.
  int32_t result = 0;             // of every entry not listed below
  // Kept apart from result so a test can make the speaker scale write fail while reading the scale
  // still succeeds.
  int32_t setSpeakerScaleResult = 0;
  int32_t getRouteResult = 0;
  int32_t vqeVersionResult = 0;
  int32_t routeManagerResult = 0;
  int32_t playIndex = 5;
  // Calls.
  std::mutex lock;
  // Names in call order, guarded by lock in Note and Count. A direct read needs the lock too if
  // another thread may still be calling entries.
  std::vector<std::string> calls;
  std::vector<float> micScalesSet;
  std::vector<float> speakerScalesSet;
  // A start value of -1 here and in the fields below tells an entry that was not called from one
  // called with 0.
  int32_t setRouteArg = -1;
  int32_t vqeVersion = -1;
  int32_t tnr = -1;
  int32_t upVqeEnable = -1;
  int32_t upSwitches[8] = {};
  int32_t voiceDetect = -1;
  int32_t playFormat = -1;
  int32_t playLoop = -1;
  float playScaling = -1.0f;
  std::string playName;
  // Thread of the latest SetTNRStatus or SetUpVqeStatus call. It is stored before vqeCalls is
  // raised, so a test can wait for the count and then read the thread; one call of each leaves the
  // count at 2.
  pthread_t vqeThread{};
  std::atomic<int32_t> vqeCalls{0};
  RtcAudioSinkRecord recordSink = {nullptr, nullptr};
  OXE_CodecInst recordCodec = {};
  std::vector<OXE_CodecInst> codecs;
  RtcAudioPlayTap playTaps[2] = {nullptr, nullptr};
  RtcAudioNodeTap nodeTaps[2] = {nullptr, nullptr};
  RtcAudioNodeFormat nodeFormats[2] = {};
  RtcAudioEngineFeed feed = {};

  void Note(const char* name) {
    std::lock_guard<std::mutex> hold(lock);
    calls.push_back(name);
  }
  // Counts exact name matches. The level getters, GetVersion, GetNofCodecs and GetCodecInfor do
  // not call Note, so their count stays 0.
  size_t Count(const std::string& name) {
    std::lock_guard<std::mutex> hold(lock);
    size_t n = 0;
    for (const std::string& c : calls) n += c == name ? 1 : 0;
    return n;
  }
};

// Returns a reference to the static pointer so that the installer can assign through it. As the
// function is inline, all translation units share the one pointer.
inline FakeControl*& Current() {
  static FakeControl* current = nullptr;
  return current;
}
// Dereferences without a check, so no entry may run outside the lifetime of a ScopedFakeControl.
inline FakeControl& F() { return *Current(); }

inline RtcAudioControlOps MakeFakeOps() {
  RtcAudioControlOps ops = {};
  ops.SetAudioDeviceParams = [](const RtcAudioDevParam*) { F().Note("SetAudioDeviceParams"); return F().result; };
  ops.SetMicVolumeScale = [](float v) {
    F().Note("SetMicVolumeScale");
    F().micScalesSet.push_back(v);
    // A refused write leaves the held scale alone, though the attempt is still listed. With
    // micScale 1.0 and result 2, setting 0.5 adds 0.5 to micScalesSet and keeps micScale at 1.0.
    if (F().result == 0) F().micScale = v;
    return F().result;
  };
  ops.GetMicVolumeScale = [](float* v) { F().Note("GetMicVolumeScale"); *v = F().micScale; return F().result; };
  ops.SetSpeakerVolume = [](int32_t v) { F().Note("SetSpeakerVolume"); F().speakerVolume = v; return F().result; };
  ops.SetSpeakerVolumeScale = [](float v) {
    F().Note("SetSpeakerVolumeScale");
    F().speakerScalesSet.push_back(v);
    if (F().setSpeakerScaleResult == 0) F().speakerScale = v;
    return F().setSpeakerScaleResult;
  };
  ops.GetSpeakerVolumeScale = [](float* v) { F().Note("GetSpeakerVolumeScale"); *v = F().speakerScale; return F().result; };
  // Records the request without changing route, so GetAudioRoute keeps answering the preset value
  // until the test changes it.
  ops.SetAudioRoute = [](int32_t r) { F().Note("SetAudioRoute"); F().setRouteArg = r; return F().result; };
  ops.SetAudioDefaultRoute = [](int32_t) { F().Note("SetAudioDefaultRoute"); return F().result; };
  ops.GetAudioRoute = [](int32_t* r) { F().Note("GetAudioRoute"); *r = F().route; return F().getRouteResult; };
  ops.SetRouteMode = [](int32_t) { F().Note("SetRouteMode"); return F().result; };
  ops.SetCategoryByOXE = [](int32_t) { F().Note("SetCategoryByOXE"); return F().result; };
  ops.GetInputLevel = [](int32_t* l) { *l = F().inputLevel; return F().result; };
  ops.GetOutputLevel = [](int32_t* l) { *l = F().outputLevel; return F().result; };
  ops.EnableMicCheck = [](int32_t) { F().Note("EnableMicCheck"); return F().result; };
  ops.EnableVoiceDetect = [](int32_t on) { F().Note("EnableVoiceDetect"); F().voiceDetect = on; return F().result; };
  ops.SetEnableAudioRouteManager = [](int32_t) { F().Note("SetEnableAudioRouteManager"); return F().routeManagerResult; };
  ops.SetDealInterruptByOXE = [](int32_t) { F().Note("SetDealInterruptByOXE"); return F().result; };
  ops.SetVqeVersion = [](int32_t v) { F().Note("SetVqeVersion"); F().vqeVersion = v; return F().vqeVersionResult; };
  ops.EnableHowlingCheck = [](int32_t, int32_t) { F().Note("EnableHowlingCheck"); return F().result; };
  ops.EnableVQM = [](int32_t, int32_t) { F().Note("EnableVQM"); return F().result; };
  ops.EnableUpstreamSVC = [](int32_t, int32_t) { F().Note("EnableUpstreamSVC"); return F().result; };
  ops.SetTNRStatus = [](int32_t t) {
    F().Note("SetTNRStatus");
    F().tnr = t;
    F().vqeThread = pthread_self();
    F().vqeCalls.fetch_add(1);
    return F().result;
  };
  ops.SetUpVqeStatus = [](int32_t enable, const int32_t* s) {
    F().Note("SetUpVqeStatus");
    F().upVqeEnable = enable;
    // Copies all eight switches whatever enable says, so the caller's array must hold at least
    // eight values.
    memcpy(F().upSwitches, s, sizeof(F().upSwitches));
    F().vqeThread = pthread_self();
    F().vqeCalls.fetch_add(1);
    return F().result;
  };
  ops.SetDownVqeStatus = [](int32_t, int32_t, int32_t) { F().Note("SetDownVqeStatus"); return F().result; };
  ops.OpenBGMShare = []() { F().Note("OpenBGMShare"); return F().result; };
  ops.CloseBGMShare = []() { F().Note("CloseBGMShare"); return F().result; };
  ops.VqeSetParamPath = [](uint32_t, uint32_t, const char*) { F().Note("VqeSetParamPath"); return F().result; };
  ops.GetVersion = [](char* out, uint32_t) { strcpy(out, "fake 1.0"); return 0; };
  ops.GetNofCodecs = [](int32_t* n) { *n = static_cast<int32_t>(F().codecs.size()); return F().result; };
  ops.GetCodecInfor = [](int32_t i, OXE_CodecInst* c, OXE_EncoderMode*) {
    // An index outside the list gives 2 regardless of result and leaves the output untouched. With
    // two codecs, 0 and 1 succeed while -1 and 2 fail.
    if (i < 0 || static_cast<size_t>(i) >= F().codecs.size()) return 2;
    *c = F().codecs[static_cast<size_t>(i)];
    return 0;
  };
  ops.PlayPCMCreateIndex = [](int32_t* index) { F().Note("PlayPCMCreateIndex"); *index = F().playIndex; return F().result; };
  ops.PlayPCMStartDevice = [](int32_t, const RtcAudioFileIo* io, int32_t loop, int32_t format, float scaling) {
    F().Note("PlayPCMStartDevice");
    // Here pTarget must be a terminated string; StartRecordingAll below reads the same field as a
    // sink record instead.
    F().playName = static_cast<const char*>(io->pTarget);
    F().playLoop = loop;
    F().playFormat = format;
    F().playScaling = scaling;
    return F().result;
  };
  ops.PausePlayingFile = [](int32_t, int32_t) { F().Note("PausePlayingFile"); return F().result; };
  ops.StopPlayingFile = [](int32_t) { F().Note("StopPlayingFile"); return F().result; };
  ops.SetFilePlayoutScaling = [](int32_t, float) { F().Note("SetFilePlayoutScaling"); return F().result; };
  ops.StartRecordingAll = [](const RtcAudioFileIo* io, const OXE_CodecInst* codec) {
    F().Note("StartRecordingAll");
    F().recordSink = *static_cast<const RtcAudioSinkRecord*>(io->pTarget);
    F().recordCodec = *codec;
    return F().result;
  };
  ops.StopRecordingAll = []() { F().Note("StopRecordingAll"); return F().result; };
  ops.StartRecordingMicrophone = [](const RtcAudioFileIo*, const OXE_CodecInst*) { F().Note("StartRecordingMicrophone"); return F().result; };
  ops.StopRecordingMicrophone = []() { F().Note("StopRecordingMicrophone"); return F().result; };
  ops.RegPlayDataCallBack = [](int32_t position, RtcAudioPlayTap tap) {
    F().Note("RegPlayDataCallBack");
    // Other positions are still noted and answered with result, but nothing is stored, which keeps
    // the write inside the two slots.
    if (position >= 0 && position < 2) F().playTaps[position] = tap;
    return F().result;
  };
  ops.RegisterAudioDataCallback = [](int32_t position, const RtcAudioNodeFormat* format,
                                     RtcAudioNodeTap tap) {
    F().Note("RegisterAudioDataCallback");
    if (position >= 0 && position < 2) {
      F().nodeTaps[position] = tap;
      F().nodeFormats[position] = *format;
    }
    return F().result;
  };
  ops.UnRegisterAudioDataCallback = [](int32_t position) {
    F().Note("UnRegisterAudioDataCallback");
    // Clears only the tap; the format from the last registration remains readable.
    if (position >= 0 && position < 2) F().nodeTaps[position] = nullptr;
    return F().result;
  };
  ops.FeedAudioMixData = [](const RtcAudioEngineFeed* feed) {
    F().Note("FeedAudioMixData");
    F().feed = *feed;
    return F().result;
  };
  return ops;
}

// Installs a fresh fake for the scope of a test.
class ScopedFakeControl {
 public:
  ScopedFakeControl() : ops_(MakeFakeOps()) {
    RtcAudioControlResetForTesting();
    // Must precede the installation below, because any entry called from then on goes through this
    // pointer.
    Current() = &fake_;
    RtcAudioSetControlOps(&ops_);
  }
  ~ScopedFakeControl() {
    // Runs while the pointer is still set, so an entry called during the reset still finds the
    // fake.
    RtcAudioControlResetForTesting();
    Current() = nullptr;
  }
  FakeControl& operator*() { return fake_; }
  FakeControl* operator->() { return &fake_; }

 private:
  FakeControl fake_;
  // A member, not a local, so the address given to RtcAudioSetControlOps stays valid until the
  // destructor has reset the control.
  RtcAudioControlOps ops_;
};

}  // namespace rtc_audio_fake_control

#endif  // MEDIA_AUDIO_TESTING_RTC_AUDIO_FAKE_CONTROL_H
