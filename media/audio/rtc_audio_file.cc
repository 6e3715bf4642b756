// File playback through the engine, microphone and record-all recording,
// and the process-wide application data callbacks a caps record sets.
#include <atomic>
#include <cstring>
#include <mutex>

#include "media/audio/rtc_audio.h"
#include "media/audio/rtc_audio_control.h"
#include "media/audio/rtc_audio_stream_mgr.h"
#include "media/common/media_call_out.h"
#include "media/common/media_log.h"
#include "media/common/media_utils.h"
#include "media/session/media_msg.h"
#include "media/session/rtc_media_manager.h"

namespace rtc_audio_file {

constexpr float kMaxScaling = 10.0f;
// Replaces a start request's scaling that is outside 0 to kMaxScaling.
constexpr float kDefaultScaling = 1.0f;
constexpr int32_t kRecordRate = 16000;
constexpr int32_t kRecordAllSamples = 160;
constexpr int32_t kRecordAllBytesPerSample = 2;
// The engine hands record-all frames without a length: they are 10 ms of
// 16 kHz 16-bit mono.
constexpr uint32_t kRecordAllFrameBytes = kRecordAllSamples * kRecordAllBytesPerSample;
constexpr uint32_t kCallbackRecordAllBit = kRtcAudioCallbackRecordAll;
// One slot per bit of a caps record's uiCallbackMask. The arrays sized by it are indexed by bit
// number, so a new callback kind needs a larger count, a log line in RtcAudioFollowDataCallbacks
// and, if it has an engine tap, a case there.
constexpr uint32_t kCallbackCount = 8;
constexpr int32_t kPlayPostProcess = 0;
constexpr int32_t kPlayExternal = 1;
constexpr int32_t kNodeVqe = 0;
constexpr int32_t kNodeMicIn = 1;
constexpr int32_t kBitsPerByte = 8;
constexpr int32_t kFramesPerSecond = 100;
// The raw microphone tap always delivers 16 kHz 32-bit float mono.
constexpr RtcAudioNodeFormat kMicInFormat = {16000, 32, 1};
constexpr uint32_t kMaskedNameSize = 516;
constexpr int32_t kRecordCodecCopyFailed = 1;

// Null means that no callback is set. The engine is given this file's own functions and not these
// pointers, so a tap picks up a new callback at its next frame.
std::atomic<RtcAudioAppCallback> g_callbacks[kCallbackCount];
// Every call of a callback announces itself under its bit's mark before it
// reads the callback (RtcAudioDataCallbackCalls): a replacement made
// outside any callback waits for the calls of the one it replaced.
MediaDeliveryMark g_calls[kCallbackCount];
// Orders the replacements with the hand-over of the session callbacks to
// the stream managers (the application's thread against "rtc_m_a"), so that
// a manager never keeps a callback replaced after it was handed over.
std::mutex g_replaceLock;
// The record-all callback the engine's recording was last set up for
// ("rtc_m_a", or the thread applying a whole caps record).
std::atomic<RtcAudioAppCallback> g_recordAllFollowed{nullptr};

// The callbacks that the stream managers hold as copies of their own. Replacing one of them has to
// be pushed to each session, whereas the others are read from g_callbacks at each frame.
constexpr uint32_t kSessionBits = (1u << kRtcAudioCallbackAfterEncode) |
                                  (1u << kRtcAudioCallbackBeforeDecode) |
                                  (1u << kRtcAudioCallbackBeforeEncode);

// The specified-node VQE option: its format is what the VQE tap asks of the
// engine. Written by the application's thread, read when the tap registers.
struct NodeOption {
  // These defaults are repeated in RtcAudioFileResetForTesting; change both together.
  std::atomic<int32_t> rate{16000};
  std::atomic<int32_t> bits{16};
  std::atomic<int32_t> channels{1};
};
NodeOption g_nodeOption;

bool Contains(const char* name, const char* what) { return strstr(name, what) != nullptr; }

// Sets the name and the rate and leaves the rest zero. L16 is linear 16-bit PCM;
// RTCAudioRecordAllCallBack counts on this rate for its fixed frame of 160 samples, 320 bytes, so
// the two have to change together.
void FillRecordCodec(OXE_CodecInst* codec) {
  memset(codec, 0, sizeof(*codec));
  strcpy(codec->cCodecName, "L16");
  codec->iSampleFreq = kRecordRate;
}

// The sink of the microphone recording: frames that arrive here are dropped, so that recording
// hands no audio to the application.
void DiscardRecording(void*, const void*) {}

// Both sinks have static storage because the engine is given their address, which thus stays valid
// after the start call has returned.
const RtcAudioSinkRecord kRecordAllSink = {RTCAudioRecordAllCallBack, nullptr};
const RtcAudioSinkRecord kMicrophoneSink = {DiscardRecording, nullptr};

// Brings the engine's recording in line with the stored callback: null stops it, anything else
// starts it. Changing from one callback to another therefore calls start again without a stop.
// Engine failures are reported and not returned.
void SetRecordAllStatus() {
  const RtcAudioControlOps* ops = RtcAudioControl();
  if (g_callbacks[kCallbackRecordAllBit].load() == nullptr) {
    MEDIA_LOG(kLogInfo, "OXE_StopRecordingAll");
    const int32_t ret = ops->StopRecordingAll();
    if (ret != 0) {
      CRTCAudio::ReportOxeError("OXE_StopRecordingAll", ret);
    }
    return;
  }
  RtcAudioFileIo io;
  memset(&io, 0, sizeof(io));
  io.iKind = kFileIoCallback;
  io.pTarget = &kRecordAllSink;
  OXE_CodecInst codec;
  FillRecordCodec(&codec);
  MEDIA_LOG(kLogInfo, "OXE_StartRecordingAll");
  const int32_t ret = ops->StartRecordingAll(&io, &codec);
  if (ret != 0) {
    CRTCAudio::ReportOxeError("OXE_StartRecordingAll", ret);
  }
}

void RegisterPlayTap(int32_t position, int32_t enable) {
  MEDIA_LOG(kLogInfo, "enable(%d)", enable);
  // Both positions share one function, which tells them apart by the record's iPosition. A null
  // function takes the tap away; there is no separate unregister call as for the node taps.
  const int32_t ret =
      RtcAudioControl()->RegPlayDataCallBack(position, enable != 0 ? RTCAudioPlayDataCallBack : nullptr);
  if (ret != 0) {
    CRTCAudio::ReportOxeError("OXE_RegPlayDataCallBack", ret);
  }
}

// The format and the tap matter when enabling; disabling needs the position alone.
void RegisterNodeTap(int32_t position, int32_t enable, const RtcAudioNodeFormat& format,
                     RtcAudioNodeTap tap) {
  const RtcAudioControlOps* ops = RtcAudioControl();
  if (enable != 0) {
    const int32_t ret = ops->RegisterAudioDataCallback(position, &format, tap);
    if (ret != 0) {
      CRTCAudio::ReportOxeError("OXE_Register_AudioData_Callback", ret);
    }
    return;
  }
  const int32_t ret = ops->UnRegisterAudioDataCallback(position);
  if (ret != 0) {
    CRTCAudio::ReportOxeError("OXE_UnRegister_AudioData_Callback", ret);
  }
}

// Common path of the two node taps: turns the engine's record into the application's frame and
// calls the callback stored under `bit`, on the engine's thread.
void DeliverNode(const RtcAudioNodeRecord* record, uint32_t bit) {
  if (record == nullptr || record->pData == nullptr) {
    MEDIA_LOG(kLogError, "param is NULL");
    return;
  }
  // Must stay ahead of the load. The other way round, this thread could load the old callback, a
  // replacement could find no call under way and return, and the old callback would then run after
  // its owner had freed what it uses.
  MediaApplicationCallScope call(&g_calls[bit]);
  const RtcAudioAppCallback callback = g_callbacks[bit].load();
  if (callback == nullptr) {
    MEDIA_LOG(kLogError, "pCallback is NULL");
    return;
  }
  AUDIO_HOOK_FRAME frame;
  memset(&frame, 0, sizeof(frame));
  // The record has no sample count, so it is derived from the rate for a 10 ms block: 16000 / 100
  // = 160.
  frame.iSamples = record->iSampleRate / kFramesPerSecond;
  frame.iSampleRate = record->iSampleRate;
  frame.iBytesPerSample = record->iBitsPerSample / kBitsPerByte;
  frame.iChannels = record->iChannels;
  // The pointer type says nothing about the samples: the raw microphone tap is registered for
  // 32-bit float, so the receiver must go by iBytesPerSample, there 32 / 8 = 4.
  frame.psData = static_cast<int16_t*>(record->pData);
  // A negative length becomes 0; cast directly it would turn into a huge unsigned size.
  frame.uiDataLen = record->iLength > 0 ? static_cast<uint32_t>(record->iLength) : 0;
  frame.uiBufferLen = frame.uiDataLen;
  callback(0, &frame);
}

// The current session callbacks to `manager`; under g_replaceLock.
void HandSessionCallbacksLocked(IRTCAudioStreamMgr* manager) {
  // The arguments go in the order before-encode, after-encode, before-decode. All three are handed
  // over each time, so an unchanged one is simply given again.
  manager->RTCAudioSetDataCallBack(g_callbacks[kRtcAudioCallbackBeforeEncode].load(),
                                   g_callbacks[kRtcAudioCallbackAfterEncode].load(),
                                   g_callbacks[kRtcAudioCallbackBeforeDecode].load());
}

// Runs for each session while RtcAudioReplaceDataCallbacks holds g_replaceLock, hence the Locked
// variant: RtcAudioHandDataCallbacks would lock the same mutex again. A session without a stream
// manager is skipped, and a manager attached later gets its callbacks through
// RtcAudioHandDataCallbacks.
void HandToSession(CMedia* media, void*) {
  CRTCAudio* audio = media->GetAudio();
  if (audio != nullptr && audio->GetStreamMgr() != nullptr) {
    HandSessionCallbacksLocked(audio->GetStreamMgr());
  }
}

}  // namespace rtc_audio_file

// Looks for the extension anywhere in the name, in all lower or all upper case, and the first test
// that matches wins: "a.pcm.wav" counts as PCM. A missing, unknown or mixed-case extension such as
// ".Mp3" also gives PCM.
int32_t RtcAudioFileFormatOf(const char* name) {
  using rtc_audio_file::Contains;
  if (name == nullptr || name[0] == '\0' || Contains(name, ".pcm") || Contains(name, ".PCM")) {
    return kFileFormatPcm;
  }
  if (Contains(name, ".wav") || Contains(name, ".WAV")) {
    return kFileFormatWav;
  }
  if (Contains(name, ".mp3") || Contains(name, ".MP3")) {
    return kFileFormatMp3;
  }
  return kFileFormatPcm;
}

// Carries out one playback operation on the engine. It writes into the record, so callers pass a
// copy of their own. An engine failure is reported and becomes kRtcAudioErr; an unknown operation
// is logged and answered with kRtcAudioOk.
int32_t RTCAudioFileLocalPlay(RTC_AUDIO_FILE_PLAY* record) {
  using namespace rtc_audio_file;  // NOLINT: this file's own constants
  const RtcAudioControlOps* ops = RtcAudioControl();
  // The name is the application's: it need not be terminated in its field.
  record->acFileName[sizeof(record->acFileName) - 1] = '\0';
  int32_t ret = 0;
  switch (record->iOperType) {
    case kFileOperStart: {
      RtcAudioFileIo io;
      memset(&io, 0, sizeof(io));
      io.iKind = kFileIoName;
      io.pTarget = record->acFileName;
      const int32_t format = RtcAudioFileFormatOf(record->acFileName);
      float scaling = record->fVolumeScaling;
      // Written as a negated range test so that NaN, for which both comparisons are false, also
      // gets the default. 10.0 is kept, while 12.0 or -1.0 becomes 1.0.
      if (!(scaling >= 0.0f && scaling <= kMaxScaling)) {
        scaling = kDefaultScaling;
      }
      // The engine is given one less than the record's loop count: 1 is passed as 0, 3 as 2.
      ret = ops->PlayPCMStartDevice(record->iPlayIndex, &io, record->iLoop - 1, format, scaling);
      if (ret != 0) {
        CRTCAudio::ReportOxeError("OXE_PlayPCM_StartDevice", ret);
      }
      int32_t result = ret;
      // Raised for a failed start too, with the engine's code as its data. A start posted from
      // another thread has returned kRtcAudioOk long before, so this event is how its caller
      // learns the outcome.
      RtcAudioRaiseEvent(MEDIA_EVENT_AUDIO_FILE_PLAY_START, 0, &result, sizeof(result));
      char masked[kMaskedNameSize];
      memset(masked, 0, sizeof(masked));
      // The log line below prints the filtered name, not the one from the record.
      Media_FilterSensitiveWord(record->acFileName, masked, sizeof(masked));
      MEDIA_LOG(kLogInfo, "FILE_PLAY_START fileName=%s, iLoop=%d, iPlayIndex=%d", masked,
                record->iLoop, record->iPlayIndex);
      return ret != 0 ? kRtcAudioErr : kRtcAudioOk;
    }
    case kFileOperPause:
    case kFileOperResume:
      // Pause and resume are one engine call, told apart by the flag: 1 pauses, 0 resumes.
      ret = ops->PausePlayingFile(record->iPlayIndex, record->iOperType == kFileOperPause ? 1 : 0);
      if (ret != 0) {
        CRTCAudio::ReportOxeError("OXE_PausePlayingFile", ret);
      }
      break;
    case kFileOperStop:
      ret = ops->StopPlayingFile(record->iPlayIndex);
      if (ret != 0) {
        CRTCAudio::ReportOxeError("OXE_StopPlayingFile", ret);
      }
      break;
    case kFileOperVolume:
      MEDIA_LOG(kLogInfo, "RTCAudioFilePlay fVolumeScaling=%f",
                static_cast<double>(record->fVolumeScaling));
      ret = ops->SetFilePlayoutScaling(record->iPlayIndex, record->fVolumeScaling);
      if (ret != 0) {
        CRTCAudio::ReportOxeError("OXE_SetFilePlayoutScaling", ret);
      }
      break;
    default:
      MEDIA_LOG(kLogError, "operType=%d", record->iOperType);
      return kRtcAudioOk;
  }
  return ret != 0 ? kRtcAudioErr : kRtcAudioOk;
}

// Has two roles. On the message thread it carries out the operation; on another thread it prepares
// the record, posts it to that thread and returns kRtcAudioOk, which says nothing about the
// playback itself. Play types other than kFilePlayLocal are accepted and ignored on the message
// thread.
int32_t CRTCAudio::RTCAudioFilePlay(const void* block) {
  if (block == nullptr) {
    MEDIA_LOG(kLogError, "pstAudioFilePlay is null.");
    return kRtcAudioErr;
  }
  if (IsRtcAudioMsgThread() != 0) {
    // A local copy, because RTCAudioFileLocalPlay changes the record while `block` is const here.
    RTC_AUDIO_FILE_PLAY record;
    memcpy(&record, block, sizeof(record));
    MEDIA_LOG(kLogInfo, "playType=%d, operType=%d", record.iPlayType, record.iOperType);
    return record.iPlayType == kFilePlayLocal ? RTCAudioFileLocalPlay(&record) : kRtcAudioOk;
  }
  // The caller's own record: the slot is written into it before the post,
  // so the caller knows it on return.
  RTC_AUDIO_FILE_PLAY* record = static_cast<RTC_AUDIO_FILE_PLAY*>(const_cast<void*>(block));
  // A start alone takes a new slot. Pause, resume, stop and volume work on the iPlayIndex already
  // in the record, so the caller has to put in the index it got from the start.
  if (record->iOperType == kFileOperStart) {
    const int32_t ret = RtcAudioControl()->PlayPCMCreateIndex(&record->iPlayIndex);
    if (ret != 0) {
      ReportOxeError("OXE_PlayPCM_CreateIndex", ret);
    }
    MEDIA_LOG(kLogInfo, "iPlayIndex=%d", record->iPlayIndex);
  }
  AudioSendAsynMsg(MEDIA_MSG_ASYN_AUDIO_FILE_PLAY, 0, 0, record, sizeof(*record),
                   kRtcAudioMsgRecvId);
  return kRtcAudioOk;
}

// Works on the calling thread, whichever it is, with no post. It also creates no play index: a
// start uses the iPlayIndex that the caller has filled in.
int32_t CRTCAudio::RTCAudioFilePlayGlobal(const void* block) {
  if (block == nullptr) {
    MEDIA_LOG(kLogError, "pstAudioFilePlay is null.");
    return kRtcAudioErr;
  }
  RTC_AUDIO_FILE_PLAY record;
  memcpy(&record, block, sizeof(record));
  MEDIA_LOG(kLogInfo, "RTCAudioFilePlayGlobal playType=%d, operType=%d, fVolumeScaling:%f",
            record.iPlayType, record.iOperType, static_cast<double>(record.fVolumeScaling));
  return record.iPlayType == kFilePlayLocal ? RTCAudioFileLocalPlay(&record) : kRtcAudioOk;
}

int32_t CRTCAudio::MediaStartRecordingMicrophone() {
  // Off the message thread the request is posted and kRtcAudioOk means no more than that. On the
  // message thread the return value is the engine's own code, not kRtcAudioErr.
  if (IsRtcAudioMsgThread() == 0) {
    MEDIA_LOG(kLogInfo, "send Msg MEDIA_MSG_ASYN_AUDIO_START_RECORDING");
    AudioSendAsynMsgGlobal(MEDIA_MSG_ASYN_AUDIO_START_RECORDING, 0, 0, nullptr, 0,
                           kRtcAudioMsgRecvId);
    return kRtcAudioOk;
  }
  MEDIA_LOG(kLogInfo, "Handle Msg MEDIA_MSG_ASYN_AUDIO_START_RECORDING");
  RtcAudioFileIo io;
  memset(&io, 0, sizeof(io));
  io.iKind = kFileIoCallback;
  io.pTarget = &rtc_audio_file::kMicrophoneSink;
  OXE_CodecInst codec;
  rtc_audio_file::FillRecordCodec(&codec);
  MEDIA_LOG(kLogInfo, "MEDIA_StartRecordingMicrophone");
  const int32_t ret = RtcAudioControl()->StartRecordingMicrophone(&io, &codec);
  if (ret != 0) {
    ReportOxeError("OXE_StartRecordingMicrophone", ret);
  }
  return ret;
}

int32_t CRTCAudio::MediaStopRecordingMicrophone() {
  if (IsRtcAudioMsgThread() == 0) {
    MEDIA_LOG(kLogInfo, "send Msg MEDIA_MSG_ASYN_AUDIO_STOP_RECORDING");
    AudioSendAsynMsgGlobal(MEDIA_MSG_ASYN_AUDIO_STOP_RECORDING, 0, 0, nullptr, 0,
                           kRtcAudioMsgRecvId);
    return kRtcAudioOk;
  }
  MEDIA_LOG(kLogInfo, "Handle Msg MEDIA_MSG_ASYN_AUDIO_STOP_RECORDING");
  // Nothing here tracks whether a recording is running; a stop without a start goes to the engine
  // as well, and its answer is reported and returned.
  const int32_t ret = RtcAudioControl()->StopRecordingMicrophone();
  if (ret != 0) {
    ReportOxeError("OXE_StopRecordingMicrophone", ret);
  }
  return ret;
}

// Stores the callbacks whose mask bits are set and returns the bits that really changed. With mask
// 5, bits 0 and 2 are looked at; if bit 2 already held the same pointer, the result is 1. A null
// pointer under a set bit removes that callback, while a clear bit leaves its slot alone. `caps`
// must not be null.
uint32_t RtcAudioReplaceDataCallbacks(const RTC_AUDIO_CAPS* caps) {
  using namespace rtc_audio_file;  // NOLINT: this file's own state
  uint32_t replaced = 0;
  {
    std::lock_guard<std::mutex> hold(g_replaceLock);
    for (uint32_t bit = 0; bit < kCallbackCount; ++bit) {
      if ((caps->uiCallbackMask & (1u << bit)) == 0) {
        continue;
      }
      const RtcAudioAppCallback callback = caps->apfnCallbacks[bit];
      // The exchange stores the new callback and yields the old one in a single step, so the
      // comparison is with the very pointer that was replaced.
      if (g_callbacks[bit].exchange(callback) != callback) {
        replaced |= 1u << bit;
      }
    }
    // Every session's streams take a replaced session callback at once, not
    // at their next update: a removed one is called no more.
    if ((replaced & kSessionBits) != 0) {
      MediaManager().VisitAll(HandToSession, nullptr);
    }
  }
  // Outside any callback, the calls of a replaced callback that began
  // before it was replaced have returned when this does (what the old one
  // used may be freed then); inside one this returns at once.
  for (uint32_t bit = 0; bit < kCallbackCount; ++bit) {
    // The wait comes after g_replaceLock is released. A callback still running may itself replace
    // callbacks and need that lock; waiting for it with the lock held would block both threads.
    if ((replaced & (1u << bit)) != 0) {
      MediaWaitForDeliveriesElsewhere(g_calls[bit]);
    }
  }
  return replaced;
}

// Second half of a change: registers or removes the engine taps to match the stored callbacks. A
// play or node tap is registered again for each bit in `mask`, changed or not; the record-all
// recording is touched on a change alone.
void RtcAudioFollowDataCallbacks(uint32_t mask) {
  using namespace rtc_audio_file;  // NOLINT: this file's own state
  // Indexed by bit number, so the order of the texts has to follow the callback bits.
  static const char* const kLines[kCallbackCount] = {
      "post process callback=%u", "external play callback=%u", "all stream callback=%u",
      "after encode callback=%u", "before decode callback=%u", "before encode callback=%u",
      "specify node callback=%u", "specify node callback=%u"};
  for (uint32_t bit = 0; bit < kCallbackCount; ++bit) {
    if ((mask & (1u << bit)) == 0) {
      continue;
    }
    // The callbacks stored now: a later replacement's own turn here follows
    // it again.
    const RtcAudioAppCallback callback = g_callbacks[bit].load();
    if (bit == kCallbackRecordAllBit) {
      // Remembers what the recording is now set up for and compares it with the previous setup.
      // The same callback again, or null when none was set, causes no engine call, so a running
      // recording is not restarted.
      const uint32_t changed = g_recordAllFollowed.exchange(callback) != callback ? 1 : 0;
      MEDIA_LOG(kLogInfo, "all stream callback=%u, bCallbackChanged=%u",
                Low16(reinterpret_cast<const void*>(callback)), changed);
      if (changed != 0) {
        SetRecordAllStatus();
      }
      continue;
    }
    MEDIA_LOG(kLogInfo, kLines[bit], Low16(reinterpret_cast<const void*>(callback)));
    const int32_t enable = callback != nullptr ? 1 : 0;
    switch (bit) {
      case kRtcAudioCallbackPostProcess:
        RTCAudioSetPostProcessCallback(enable);
        break;
      case kRtcAudioCallbackExternalPlay:
        RTCAudioSetExternalCallback(enable);
        break;
      case kRtcAudioCallbackNodeVqe:
        RTCAudioSetSpecifyNodeVQECallback(enable);
        break;
      case kRtcAudioCallbackNodeMicIn:
        RTCAudioSetSpecifyNodeMicInCallback(enable);
        break;
      default:
        // The encode and decode callbacks reached the streams when they
        // were replaced; the streams' engine hooks follow at their next
        // update.
        break;
    }
  }
}

void RTCAudioSetDataCallback(const RTC_AUDIO_CAPS* caps) {
  // The order matters: RtcAudioFollowDataCallbacks reads the stored callbacks, so following first
  // would set the taps by the old ones, and a newly set callback would stay without its tap.
  RtcAudioReplaceDataCallbacks(caps);
  RtcAudioFollowDataCallbacks(caps->uiCallbackMask);
}

void RtcAudioHandDataCallbacks(IRTCAudioStreamMgr* manager) {
  if (manager == nullptr) {
    return;
  }
  // Makes the hand-over a single step against a replacement, so the manager cannot get a mix of
  // old and new callbacks. For the same reason this must not be called by a thread that already
  // holds the lock.
  std::lock_guard<std::mutex> hold(rtc_audio_file::g_replaceLock);
  rtc_audio_file::HandSessionCallbacksLocked(manager);
}

// A reference has to refer to something, so a bit out of range yields the mark of bit 0;
// RtcAudioAppDataCallback answers null for such a bit.
const MediaDeliveryMark& RtcAudioDataCallbackCalls(uint32_t bit) {
  return rtc_audio_file::g_calls[bit < rtc_audio_file::kCallbackCount ? bit : 0];
}

// A snapshot: the callback may be replaced right after the return. Code that calls the result has
// to announce the call under the bit's mark before it reads the callback here, as the taps in this
// file do.
RtcAudioAppCallback RtcAudioAppDataCallback(uint32_t bit) {
  return bit < rtc_audio_file::kCallbackCount ? rtc_audio_file::g_callbacks[bit].load() : nullptr;
}

void RTCAudioSetPostProcessCallback(int32_t enable) {
  rtc_audio_file::RegisterPlayTap(rtc_audio_file::kPlayPostProcess, enable);
}

void RTCAudioSetExternalCallback(int32_t enable) {
  rtc_audio_file::RegisterPlayTap(rtc_audio_file::kPlayExternal, enable);
}

// Receives both play taps and picks the callback by the record's position. Unlike the node taps it
// returns without a log line when no callback is set, as can happen for frames that arrive before
// the tap is removed.
void RTCAudioPlayDataCallBack(const RtcAudioPlayRecord* record) {
  using namespace rtc_audio_file;  // NOLINT: this file's own state
  if (record == nullptr || record->psData == nullptr) {
    return;
  }
  // kCallbackCount stands for "no callback": a position that matches neither tap leaves it in
  // place and the frame is dropped before the arrays are indexed.
  uint32_t bit = kCallbackCount;
  if (record->iPosition == kPlayPostProcess) bit = kRtcAudioCallbackPostProcess;
  if (record->iPosition == kPlayExternal) bit = kRtcAudioCallbackExternalPlay;
  if (bit == kCallbackCount) {
    return;
  }
  MediaApplicationCallScope call(&g_calls[bit]);
  const RtcAudioAppCallback callback = g_callbacks[bit].load();
  if (callback == nullptr) {
    return;
  }
  AUDIO_HOOK_FRAME frame;
  memset(&frame, 0, sizeof(frame));
  frame.iSamples = record->iSamples;
  frame.iSampleRate = record->iSampleRate;
  frame.iBytesPerSample = record->iBitsPerSample / kBitsPerByte;
  // The frame is declared mono whatever the tap; the sample count, in contrast to the node taps,
  // comes from the record.
  frame.iChannels = 1;
  frame.psData = record->psData;
  frame.uiDataLen = record->iLength > 0 ? static_cast<uint32_t>(record->iLength) : 0;
  frame.uiBufferLen = frame.uiDataLen;
  callback(0, &frame);
}

void RTCAudioSetSpecifyNodeVQECallback(int32_t enable) {
  MEDIA_LOG(kLogInfo, "enable(%d)", enable);
  // The option is read at this moment, so a tap is registered with the format stored when it is
  // enabled. When disabling, the format goes unused.
  const RtcAudioNodeOption option = RtcAudioSpecifyNodesVQEOption();
  const RtcAudioNodeFormat format = {option.iSampleRate, option.iBitsPerSample, option.iChannels};
  rtc_audio_file::RegisterNodeTap(rtc_audio_file::kNodeVqe, enable, format,
                                  RTCAudioSpecifyNodesVQEDataCallBack);
}

void RTCAudioSetSpecifyNodeMicInCallback(int32_t enable) {
  MEDIA_LOG(kLogInfo, "enable(%u)", static_cast<uint32_t>(enable));
  rtc_audio_file::RegisterNodeTap(rtc_audio_file::kNodeMicIn, enable, rtc_audio_file::kMicInFormat,
                                  RTCAudioSpecifyNodesMicInDataCallBack);
}

void RTCAudioSpecifyNodesVQEDataCallBack(const RtcAudioNodeRecord* record) {
  rtc_audio_file::DeliverNode(record, kRtcAudioCallbackNodeVqe);
}

void RTCAudioSpecifyNodesMicInDataCallBack(const RtcAudioNodeRecord* record) {
  rtc_audio_file::DeliverNode(record, kRtcAudioCallbackNodeMicIn);
}

RtcAudioNodeOption RtcAudioSpecifyNodesVQEOption() {
  const rtc_audio_file::NodeOption& o = rtc_audio_file::g_nodeOption;
  // The leading field comes back as 0, because the setter keeps just the rate, the bits and the
  // channels.
  RtcAudioNodeOption option = {0, o.rate.load(), o.bits.load(), o.channels.load()};
  return option;
}

// Stores the format and does not touch the engine: a tap that is already registered has to be
// enabled again to take it up. A null option changes nothing and still answers kRtcAudioOk.
int32_t CRTCAudio::RTCAudioSetSpecifyNodesVQEOption(const void* option) {
  if (option != nullptr) {
    RtcAudioNodeOption copy;
    memcpy(&copy, option, sizeof(copy));
    rtc_audio_file::g_nodeOption.rate.store(copy.iSampleRate);
    rtc_audio_file::g_nodeOption.bits.store(copy.iBitsPerSample);
    rtc_audio_file::g_nodeOption.channels.store(copy.iChannels);
  }
  return kRtcAudioOk;
}

// Passes the application's samples to the engine for mixing. The two records are copied but the
// samples are not: psData goes on as the application's own pointer, so the buffer must stay valid
// during the call.
int32_t CRTCAudio::RTCAudioFeedAudioMixData(const void* frame) {
  if (frame == nullptr) {
    MEDIA_LOG(kLogError, "feedAudioMixData is NULL.");
    return kRtcAudioErr;
  }
  RtcAudioMixFeed input;
  memcpy(&input, frame, sizeof(input));
  RtcAudioEngineFeed feed;
  memset(&feed, 0, sizeof(feed));
  feed.psData = input.psData;
  // Turns samples into bytes at 2 bytes each: 160 samples give 320.
  feed.uiLength = 2 * input.uiSamples;
  feed.uiSampleRate = input.uiSampleRate;
  feed.uiBitsPerSample = input.uiBitsPerSample;
  feed.uiChannels = input.uiChannels;
  return RtcAudioControl()->FeedAudioMixData(&feed) == 0 ? kRtcAudioOk : kRtcAudioErr;
}

void RTCAudioRecordAllCallBack(void*, const void* data) {
  using namespace rtc_audio_file;  // NOLINT: this file's own constants
  if (data == nullptr) {
    return;
  }
  AUDIO_HOOK_FRAME frame;
  memset(&frame, 0, sizeof(frame));
  frame.iSamples = kRecordAllSamples;
  frame.iSampleRate = kRecordRate;
  frame.iBytesPerSample = kRecordAllBytesPerSample;
  frame.iChannels = 1;
  // The frame points straight at the engine's buffer; the const is cast away because the frame's
  // field is not const. A callback that keeps the audio has to copy it.
  frame.psData = static_cast<int16_t*>(const_cast<void*>(data));
  // The engine gives no length: a frame of 0 bytes would hide the audio from
  // the application, so the fixed 10 ms size is handed on.
  frame.uiDataLen = kRecordAllFrameBytes;
  frame.uiBufferLen = kRecordAllFrameBytes;
  // Entered before the load for the same reason as in DeliverNode: a replacement then waits for
  // this call to end.
  MediaApplicationCallScope call(&g_calls[kCallbackRecordAllBit]);
  const RtcAudioAppCallback callback = g_callbacks[kCallbackRecordAllBit].load();
  if (callback != nullptr) {
    // Record-all frames carry -1 as the first argument, those of the play and node taps carry 0.
    callback(-1, &frame);
  }
}

RtcAudioAppCallback RtcAudioRecordAllCallbackForTesting() {
  return rtc_audio_file::g_callbacks[rtc_audio_file::kCallbackRecordAllBit].load();
}

// Resets the stored state alone. Taps and recordings already registered with the engine stay
// there, stream managers keep the callbacks they were handed, and calls under way are not waited
// for.
void RtcAudioFileResetForTesting() {
  for (std::atomic<RtcAudioAppCallback>& callback : rtc_audio_file::g_callbacks) {
    callback.store(nullptr);
  }
  rtc_audio_file::g_recordAllFollowed.store(nullptr);
  rtc_audio_file::g_nodeOption.rate.store(16000);
  rtc_audio_file::g_nodeOption.bits.store(16);
  rtc_audio_file::g_nodeOption.channels.store(1);
}
