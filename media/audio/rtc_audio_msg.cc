// Audio messages on "rtc_m_a": posting an operation with a copy of its
// parameters, and the queue procedure that runs it on the queue thread.
//
// The payload of an audio message is a pointer to the target object (0 for
// a process-wide message), a copy of the operation's parameter block, and 8
// zero bytes. A posted per-object message holds one reference on the object
// until its handler is done; the handler's release deletes the object when
// it was the last reference.
#include <cstring>
#include <new>

#include "media/audio/rtc_audio.h"
#include "media/audio/rtc_audio_control.h"
#include "media/common/media_log.h"
#include "support/securec/securec.h"

namespace {

constexpr uint32_t kPointerWord = 8;
constexpr uint32_t kTrailingZeros = 8;
constexpr uint32_t kAudioSendId = 0;
constexpr uint32_t kLastObjectMsgId = MEDIA_MSG_ASYN_AUDIO_SET_DOT_PARAM;
// Ids inside the audio range that belong to no message.
constexpr uint32_t kUnusedMsgIdFirst = 20;
constexpr uint32_t kUnusedMsgIdLast = 21;

// Builds the payload and posts it. `target` may be null (process-wide).
// The queue's messages, counted for a driver that runs the process on a
// virtual clock: a call's set-up posts its steps here, and the driver waits
// until they were handled (the marker in the first parameter tells the
// counted messages from other posters').
platform::os::HandOverCount g_audioMsgHandOvers;
constexpr uint32_t kCountedMsg = 1;

// Marks one counted message handled when its handling ends, whichever way.
class CountedMsgDone {
 public:
  explicit CountedMsgDone(bool counted) : counted_(counted) {}
  ~CountedMsgDone() {
    if (counted_) g_audioMsgHandOvers.ServedOne();
  }
  CountedMsgDone(const CountedMsgDone&) = delete;
  CountedMsgDone& operator=(const CountedMsgDone&) = delete;

 private:
  bool counted_;
};

// A counted message the hub drops unhandled (no audio procedure registered)
// is served there: otherwise it would stay outstanding for good, and a step
// driver waiting for the process's hand-overs would wait for it.
void ServeDroppedCountedMsg(const MediaMsgView& view) {
  if (view.param1 == kCountedMsg) g_audioMsgHandOvers.ServedOne();
}

int32_t PostAudioMsg(const char* caller, IMediaMsgTarget* target, uint32_t msgId, uint32_t param2,
                     uint32_t param3, const void* block, uint32_t length, uint32_t recvId) {
  if (length >= kRtcAudioMaxMsgBlock) {
    MEDIA_LOG_FUNC(caller, kLogError, "TAINTED_SCALAR fail!");
    return kRtcAudioErr;
  }
  const uint32_t payloadLength = length + kPointerWord + kTrailingZeros;
  uint8_t* payload = new (std::nothrow) uint8_t[payloadLength];
  if (payload == nullptr) {
    MEDIA_LOG_FUNC(caller, kLogError, "mediaNew pTmpFuncParam fail!");
    return kRtcAudioErr;
  }
  memset(payload, 0, payloadLength);
  memcpy(payload, &target, kPointerWord);
  if (length != 0 && block != nullptr &&
      memcpy_s(payload + kPointerWord, payloadLength - kPointerWord, block, length) != EOK) {
    MEDIA_LOG_FUNC(caller, kLogError, "memcpy_s failed");
  }
  // Never a reference raised from 0: the object is being destroyed, and
  // the handler would give the reference back by destroying it again.
  if (target != nullptr && !static_cast<CRTCAudio*>(target)->TryAddMsgRef()) {
    MEDIA_LOG_FUNC(caller, kLogWarning, "audio obj is being destroyed, msg id(%u) refused", msgId);
    delete[] payload;
    return kRtcAudioErr;
  }
  const uint32_t targets = target != nullptr ? kMediaMsgOneTarget : kMediaMsgNoTargets;
  // The statistics tick is the audio object's own work, not the
  // application's: it goes on the network lane, shed once the queue is half
  // full (the next tick comes a second later), so it never crowds out the
  // application's requests.
  const MediaMsgLane lane =
      msgId == MEDIA_MSG_ASYN_AUDIO_INSPECT ? MediaMsgLane::kNetwork : MediaMsgLane::kRequest;
  static const bool dropHookSet =
      (SetMediaMsgDropHook(kRtcAudioMsgQueue, &ServeDroppedCountedMsg), true);
  (void)dropHookSet;
  g_audioMsgHandOvers.Posted();
  const int32_t ret = g_MediaMsg.MediaMsgAsynSend(msgId, targets, kCountedMsg, param2, param3, payload,
                                                  payloadLength, kRtcAudioMsgQueue, kAudioSendId,
                                                  kRtcAudioMsgQueue, recvId, kMediaMsgSpare, lane);
  delete[] payload;
  if (ret != 0) {
    g_audioMsgHandOvers.ServedOne();
    if (target != nullptr) {
      // Never the last reference: the caller holds one.
      static_cast<CRTCAudio*>(target)->DecRef();
    }
    return kRtcAudioErr;
  }
  return kRtcAudioOk;
}

void LogHandling(uint32_t msgId, uint32_t seqId, uint32_t sessionId, uintptr_t third) {
  const uint32_t low = static_cast<uint32_t>(third);
  switch (msgId) {
    case MEDIA_MSG_ASYN_AUDIO_OPENSTREAM:
      MEDIA_LOG(kLogInfo,
                "ProcessQARNMsg MEDIA_MSG_ASYN_AUDIO_OPENSTREAM seqId: (%u), MediaId %u "
                "pstChanParam(%u)",
                seqId, sessionId, low);
      break;
    case MEDIA_MSG_ASYN_AUDIO_UPDATESTREAM:
      MEDIA_LOG(kLogInfo,
                "ProcessQARNMsg MEDIA_MSG_ASYN_AUDIO_UPDATESTREAM seqId: (%u), MediaId %u "
                "pstMediaStream(%u)",
                seqId, sessionId, low);
      break;
    case MEDIA_MSG_ASYN_AUDIO_CLOSESTREAM:
      MEDIA_LOG(kLogInfo, "ProcessQARNMsg MEDIA_MSG_ASYN_AUDIO_CLOSESTREAM seqId: (%u), MediaId %u",
                seqId, sessionId);
      break;
    case MEDIA_MSG_ASYN_AUDIO_INTERRUPTSTREAM:
      MEDIA_LOG(kLogInfo,
                "ProcessQARNMsg MEDIA_MSG_ASYN_AUDIO_INTERRUPTSTREAM seqId: (%u), MediaId %u",
                seqId, sessionId);
      break;
    case MEDIA_MSG_ASYN_AUDIO_RESUMESTREAM:
      MEDIA_LOG(kLogInfo,
                "ProcessQARNMsg MEDIA_MSG_ASYN_AUDIO_RESUMESTREAM seqId: (%u), MediaId %u", seqId,
                sessionId);
      break;
    case MEDIA_MSG_ASYN_AUDIO_CAPS:
      MEDIA_LOG(kLogInfo,
                "ProcessQARNMsg MEDIA_MSG_ASYN_AUDIO_CAPS seqId: (%u), MediaId %u pstAudioCaps(%u)",
                seqId, sessionId, low);
      break;
    case MEDIA_MSG_ASYN_AUDIO_GLOBAL_CAPS:
      MEDIA_LOG(kLogInfo,
                "ProcessQARNMsg MEDIA_MSG_ASYN_AUDIO_GLOBAL_CAPS seqId: (%u), MediaId %u "
                "pstAudioCaps(%u)",
                seqId, sessionId, low);
      break;
    case MEDIA_MSG_ASYN_AUDIO_FILE_PLAY:
      MEDIA_LOG(kLogInfo,
                "ProcessQARNMsg MEDIA_MSG_ASYN_AUDIO_FILE_PLAY seqId: (%u), MediaId %u "
                "pstAudioFilPlay(%u)",
                seqId, sessionId, low);
      break;
    case MEDIA_MSG_ASYN_AUDIO_ENABLE_SRTP:
      MEDIA_LOG(kLogInfo,
                "ProcessQARNMsg MEDIA_MSG_ASYN_AUDIO_ENABLE_SRTP seqId: (%u), MediaId %u "
                "pstSrtpParams(%u)",
                seqId, sessionId, low);
      break;
    case MEDIA_MSG_ASYN_AUDIO_DISABLE_SRTP:
      MEDIA_LOG(kLogInfo,
                "ProcessQARNMsg MEDIA_MSG_ASYN_AUDIO_DISABLE_SRTP seqId: (%u), MediaId %u", seqId,
                sessionId);
      break;
    case MEDIA_MSG_ASYN_AUDIO_DISABLE_RED:
      MEDIA_LOG(kLogInfo,
                "ProcessQARNMsg MEDIA_MSG_ASYN_AUDIO_DISABLE_RED seqId: (%u), MediaId %u "
                "pstAudioCaps(%u)",
                seqId, sessionId, low);
      break;
    case MEDIA_MSG_ASYN_AUDIO_SET_JB:
      MEDIA_LOG(kLogInfo, "ProcessQARNMsg MEDIA_MSG_ASYN_AUDIO_SET_JB seqId: (%u), MediaId %u",
                seqId, sessionId);
      break;
    case MEDIA_MSG_ASYN_AUDIO_CONTROL_VOICEPRINT:
      MEDIA_LOG(kLogInfo,
                "ProcessQARNMsg MEDIA_MSG_ASYN_AUDIO_CONTROL_VOICEPRINT seqId: (%u), MediaId %u",
                seqId, sessionId);
      break;
    case MEDIA_MSG_ASYN_AUDIO_SAVE_VOICEPRINT_FILE:
      MEDIA_LOG(kLogInfo,
                "ProcessQARNMsg MEDIA_MSG_ASYN_AUDIO_SAVE_VOICEPRINT_FILE seqId: (%u), MediaId %u",
                seqId, sessionId);
      break;
    case MEDIA_MSG_ASYN_AUDIO_DISABLE_VOICEPRINT_SAVE_FILE:
      MEDIA_LOG(kLogInfo,
                "ProcessQARNMsg MEDIA_MSG_ASYN_AUDIO_DISABLE_VOICEPRINT_SAVE_FILE seqId: (%u), "
                "MediaId %u",
                seqId, sessionId);
      break;
    case MEDIA_MSG_ASYN_AUDIO_SET_DOT_PARAM:
      MEDIA_LOG(kLogInfo,
                "ProcessQARNMsg MEDIA_MSG_ASYN_AUDIO_SET_DOT_PARAM seqId: (%u), MediaId %u "
                "dotParam(%u)",
                seqId, sessionId, low);
      break;
    default:
      break;
  }
}

// Runs the operation of `msgId` on the queue thread.
void Dispatch(CRTCAudio* audio, uint32_t msgId, uint32_t param2, const uint8_t* params,
              uint32_t paramsLength) {
  switch (msgId) {
    case MEDIA_MSG_ASYN_AUDIO_OPENSTREAM:
      if (paramsLength >= sizeof(MEDIA_STREAM_PARAMS)) {
        MEDIA_STREAM_PARAMS copy;
        memcpy(&copy, params, sizeof(copy));
        audio->RTCAudioOpenStream(param2, &copy);
      }
      break;
    case MEDIA_MSG_ASYN_AUDIO_UPDATESTREAM:
      audio->RTCAudioUpdateStreamEx(param2, params, paramsLength);
      break;
    case MEDIA_MSG_ASYN_AUDIO_CLOSESTREAM:
      if (param2 == kRtcAudioCloseOfEndingSession) {
        audio->CloseStreamsOfEndingSession();
      } else {
        audio->RTCAudioCloseStream();
      }
      break;
    case MEDIA_MSG_ASYN_AUDIO_INTERRUPTSTREAM:
      audio->RTCAudioInterruptStream(param2);
      break;
    case MEDIA_MSG_ASYN_AUDIO_RESUMESTREAM:
      audio->RTCAudioResumeStream(param2);
      break;
    case MEDIA_MSG_ASYN_AUDIO_CAPS:
      audio->RTCAudioSetAudioCaps(params);
      break;
    case MEDIA_MSG_ASYN_AUDIO_GLOBAL_CAPS:
      CRTCAudio::ApplyPostedGlobalAudioCaps(params);
      break;
    case MEDIA_MSG_ASYN_AUDIO_INSPECT:
      if (audio->GetStatistics() != nullptr) {
        audio->AudioInspect();
      }
      break;
    case MEDIA_MSG_ASYN_AUDIO_FILE_PLAY:
      audio->RTCAudioFilePlay(params);
      break;
    case MEDIA_MSG_ASYN_AUDIO_ENABLE_SRTP:
      if (paramsLength >= sizeof(MEDIA_SRTP_PARAMS)) {
        MEDIA_SRTP_PARAMS copy;
        memcpy(&copy, params, sizeof(copy));
        audio->EnableAudioSRTP(&copy);
        memset_s(&copy, sizeof(copy), 0, sizeof(copy));
      }
      break;
    case MEDIA_MSG_ASYN_AUDIO_DISABLE_SRTP:
      audio->DisableAudioSRTP();
      break;
    case MEDIA_MSG_ASYN_AUDIO_DISABLE_RED:
      audio->SetDisableRed(param2);
      break;
    case MEDIA_MSG_ASYN_AUDIO_SET_JB:
      if (paramsLength >= sizeof(MEDIA_JB_PARAMS)) {
        MEDIA_JB_PARAMS copy;
        memcpy(&copy, params, sizeof(copy));
        audio->SetJitterBufferParams(&copy);
      }
      break;
    case MEDIA_MSG_ASYN_AUDIO_FORCED_FORWARDING:
      audio->RTCAudioForcedForwarding(param2);
      break;
    case MEDIA_MSG_ASYN_AUDIO_SET_DOT_PARAM:
      if (paramsLength >= sizeof(MEDIA_DOT_CFG)) {
        MEDIA_DOT_CFG copy;
        memcpy(&copy, params, sizeof(copy));
        audio->SetAudioDotConfig(&copy);
      }
      break;
    default:
      // Voiceprint messages: nothing in this system acts on them.
      break;
  }
}


// Messages the procedure answers without an object: true when `msgId` was
// one of them (or belongs to no message), handled here.
bool HandleGlobalAudioMsg(uint32_t msgId, uint32_t seqId) {
  if (msgId == MEDIA_MSG_ASYN_AUDIO_START_BGM_DETECT) {
    CRTCAudio::RTCAudioStartBGMDetect();
    return true;
  }
  if (msgId == MEDIA_MSG_ASYN_AUDIO_STOP_BGM_DETECT) {
    CRTCAudio::RTCAudioStopBGMDetect();
    return true;
  }
  if (msgId < MEDIA_MSG_ASYN_AUDIO_OPENSTREAM || msgId > kLastObjectMsgId) {
    MEDIA_LOG(kLogError, "Error App seqId: (%u), msgId(0x%x) ", seqId, msgId);
    return true;
  }
  if (msgId == MEDIA_MSG_ASYN_AUDIO_START_RECORDING) {
    CRTCAudio::MediaStartRecordingMicrophone();
    return true;
  }
  if (msgId == MEDIA_MSG_ASYN_AUDIO_STOP_RECORDING) {
    CRTCAudio::MediaStopRecordingMicrophone();
    return true;
  }
  return msgId >= kUnusedMsgIdFirst && msgId <= kUnusedMsgIdLast;
}

}  // namespace

int32_t CRTCAudio::AudioSendAsynMsg(uint32_t msgId, uint32_t param2, uint32_t param3,
                                    const void* block, uint32_t length, uint32_t recvId) {
  CRTCAutoLock hold(&m_msgLock);
  if (msgId == MEDIA_MSG_ASYN_AUDIO_OPENSTREAM) {
    m_bMsgAllowed = 1;
  } else if (msgId == MEDIA_MSG_ASYN_AUDIO_CLOSESTREAM) {
    m_bMsgAllowed = 0;
  } else if (msgId == MEDIA_MSG_ASYN_AUDIO_INSPECT && m_bMsgAllowed == 0) {
    MEDIA_LOG(kLogWarning, "Can't send any asyn msg for CRTCAudio obj has been deleted, ulMsgId=%d",
              static_cast<int32_t>(msgId));
    return kRtcAudioErr;
  }
  return PostAudioMsg("AudioSendAsynMsg", static_cast<IMediaMsgTarget*>(this), msgId, param2,
                      param3, block, length, recvId);
}

int32_t CRTCAudio::AudioSendAsynMsgGlobal(uint32_t msgId, uint32_t param2, uint32_t param3,
                                          const void* block, uint32_t length, uint32_t recvId) {
  return PostAudioMsg("AudioSendAsynMsgGlobal", nullptr, msgId, param2, param3, block, length,
                      recvId);
}

void CRTCAudio::ProcessQARNMsg(MsgBlock* block) {
  MediaMsgView view;
  if (block == nullptr || !ParseMediaMsg(block, &view)) {
    MEDIA_LOG(kLogError, "ProcessQARNMsg input para error!");
    return;
  }
  const CountedMsgDone done(view.param1 == kCountedMsg);
  const uint32_t msgId = view.msgId;
  if (HandleGlobalAudioMsg(msgId, block->seqId)) {
    // A message without a handler of its own still gives back what it holds.
    ReleaseMediaMsgTargets(view);
    return;
  }
  // The hold drops the message's reference when the handling ends, deleting
  // the object here, on the queue thread, when it was the last one.
  CMediaMsgTargetHold hold(view);
  CRTCAudio* audio = static_cast<CRTCAudio*>(hold.target());
  if (audio == nullptr) {
    // Caps applied without a session are posted without an object.
    if (msgId == MEDIA_MSG_ASYN_AUDIO_GLOBAL_CAPS && hold.params() != nullptr) {
      ApplyPostedGlobalAudioCaps(hold.params());
    }
    return;
  }
  const uint8_t* params = hold.params();
  // The block's own length: the trailing zero bytes are not part of it.
  const uint32_t paramsLength =
      hold.paramsLength() >= kTrailingZeros ? hold.paramsLength() - kTrailingZeros : 0;
  const uintptr_t third = msgId == MEDIA_MSG_ASYN_AUDIO_DISABLE_RED
                              ? view.param2
                              : reinterpret_cast<uintptr_t>(params) & 0xFFFF;
  LogHandling(msgId, block->seqId, audio->GetSessionId(), third);
  Dispatch(audio, msgId, view.param2, params, paramsLength);
}
