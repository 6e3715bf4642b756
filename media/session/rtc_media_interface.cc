// The exported MEDIA_ functions that are fronts over the session registry,
// the session objects, the audio object and the runtime services.
//
// Every front follows one of a few shapes: a plain forward; a forward framed
// by "Enter"/"Leave" lines on "qel_media"; a guarded global call that answers
// 2 before MEDIA_Init and 3 for a null pointer; and a session call that
// takes a reference on the session for its work (CMediaHold) and answers the
// function's own "unknown session" result when the id names none. Exports
// hold no lock of their own; nothing they call throws.
#include <atomic>
#include <cstring>

#include "media/audio/rtc_audio.h"
#include "media/audio/rtc_audio_property.h"
#include "media/audio/rtc_audio_stats.h"
#include "media/common/media_call_out.h"
#include "media/common/media_log.h"
#include "media/common/media_utils.h"
#include "media/session/media_msg.h"
#include "media/session/rtc_media.h"
#include "media/session/rtc_media_interface.h"
#include "media/session/rtc_media_manager.h"
#include "media/session/rtc_statistics.h"
#include "platform/config_store/wuj_global_cfg.h"
#include "support/msg/qarn_msg.h"
#include "support/nettools/mediaSocket/stun_manager.h"
#include "support/thread/callback_slot.h"
#include "video_engine/engine/oxe_video_records.h"

namespace {

// Signed form for the exports that return int32_t, with kFailedWord as the unsigned form for those
// that return uint32_t. Both carry the same 32 bits: -1 becomes 0xFFFFFFFF, so a caller that
// stores either answer in the other type still compares equal after a cast.
constexpr int32_t kFailed = MEDIA_ERR_FAILED;
constexpr uint32_t kFailedWord = static_cast<uint32_t>(MEDIA_ERR_FAILED);

// A request whose work a media queue refused (full, or no memory) answers
// this rather than 0: the work will not be done.
constexpr uint32_t kRefusedWord = MEDIA_FAILURE;
// Turns a success into kRefusedWord when the watch saw a refusal, and leaves any other answer
// alone so that a specific error code is not overwritten. With a refusal, 0 becomes MEDIA_FAILURE
// while -1 stays -1. The watch has to be constructed before the work it is to report on, so
// callers declare it ahead of the forwarded call.
uint32_t AnswerOf(const CMediaRefusalWatch& watch, uint32_t answer) {
  return answer == MEDIA_SUCCESS && watch.Refused() ? kRefusedWord : answer;
}
// The adjustment kind that is not logged.
constexpr uint32_t kQuietAdjustType = 2;
// The data-conference track notification of a TMMBR record.
constexpr uint32_t kTrackKindTmmbr = 2;
// MEDIA_TrackTmmbr takes a bare pointer and no length, so this fixed byte count is what the aux
// manager is told. A change to the record's layout has to be matched here.
constexpr uint32_t kTrackTmmbrLength = 28;

// Expands where it is used, so __func__ is the exported function's own name. Helpers shared by
// several exports, and the lambdas handed to them, would log their own name instead. That is why
// those helpers take a `name` argument and call MEDIA_LOG_FUNC directly.
#define API_LOG(level, ...) MEDIA_LOG_FUNC(__func__, (level), __VA_ARGS__)

// The first session's audio object with a session reference, for the
// process-wide audio calls that act through a session.
class FirstMediaHold {
 public:
  // The reference comes with the pointer from GetTheFirstMedia and is given back in the
  // destructor. With no session the pointer is null, so every user has to test get() first.
  FirstMediaHold() : m_media(MediaManager().GetTheFirstMedia()) {}
  ~FirstMediaHold() {
    if (m_media != nullptr) {
      ReleaseMediaObject(m_media);
    }
  }
  // A copy would hold the same pointer without a reference of its own, and the two destructors
  // would then release one reference twice.
  FirstMediaHold(const FirstMediaHold&) = delete;
  FirstMediaHold& operator=(const FirstMediaHold&) = delete;
  // Borrowed: the pointer may be used while this holder is in scope and must not be kept or
  // released by the caller.
  CMedia* get() const { return m_media; }

 private:
  CMedia* m_media;
};

// Carries the configuration through the untyped `user` argument of VisitAll. Wrapping the pointer
// keeps its const, which passing the record itself as void* would lose.
struct DotSpread {
  const MEDIA_DOT_CFG* config;
};

// Visitor for MediaManager().VisitAll. `user` must be a DotSpread, as MEDIA_SetMediaDotCfg passes
// it, because the cast cannot check the type.
void SpreadDotConfig(CMedia* media, void* user) {
  media->SetMediaDotConfig(static_cast<DotSpread*>(user)->config);
}

}  // namespace

// ---- sessions ----

namespace {

// Shared body of both create exports. The initialised check comes first, so a null pointer before
// MEDIA_Init answers 2 and not 3. CreateMediaObject fills in the id, which is read back for the
// log line only after it reported success; a failure of any kind in there reaches the caller as
// MEDIA_FAILURE.
uint32_t CreateSession(const char* name, uint32_t* puiSessionId, uint32_t type) {
  if (!MediaIsInitialized()) {
    MEDIA_LOG_FUNC(name, kLogError, "Leave.Media has not init!");
    return MEDIA_ERR_NOT_INIT;
  }
  if (puiSessionId == nullptr) {
    MEDIA_LOG_FUNC(name, kLogError, "Leave.SessionId is null!");
    return MEDIA_ERR_NULL_PARAM;
  }
  if (CMedia::CreateMediaObject(puiSessionId, type) != 0) {
    MEDIA_LOG_FUNC(name, kLogError, "CreateSession fail");
    return MEDIA_FAILURE;
  }
  MEDIA_LOG_FUNC(name, kLogInfo, "success. sessionId %u", *puiSessionId);
  return MEDIA_SUCCESS;
}

// MEDIA_CreateSession(&id) therefore does the same as MEDIA_CreateSessionByType(&id, 1), apart
// from the name in the log.
constexpr uint32_t kDefaultSessionType = 1;

}  // namespace

extern "C" uint32_t MEDIA_CreateSession(uint32_t* puiSessionId) {
  return CreateSession(__func__, puiSessionId, kDefaultSessionType);
}

extern "C" uint32_t MEDIA_CreateSessionByType(uint32_t* puiSessionId, uint32_t uiSessionType) {
  return CreateSession(__func__, puiSessionId, uiSessionType);
}

extern "C" uint32_t MEDIA_DeleteSession(uint32_t uiSessionId) {
  API_LOG(kLogInfo, "Enter sessionId %u", uiSessionId);
  if (!MediaIsInitialized()) {
    API_LOG(kLogError, "Leave. Media has not init");
    return MEDIA_ERR_NOT_INIT;
  }
  // The outcome of the removal is not passed on: once the layer is initialised the answer is
  // success whether or not the id named a session, and the 0 in the log line below is a constant.
  MediaManager().DeleteMedia(uiSessionId);
  API_LOG(kLogInfo, "Leave. Delete media sessionId %u ret %d", uiSessionId, 0);
  return MEDIA_SUCCESS;
}

// ---- packets and streams ----

extern "C" uint32_t MEDIA_RecvPacket(uint32_t uiSessionId, uint32_t uiPktType,
                                     const uint8_t* pucData, uint32_t uiLen) {
  // No refusal watch is set up here, unlike in the stream calls. Success means that the session
  // was found and the packet was handed to it, and says nothing about what became of the packet
  // afterwards.
  CMediaHold media(uiSessionId);
  if (!media) {
    API_LOG(kLogError, "sessionId %u invalid", uiSessionId);
    return kFailedWord;
  }
  media->MediaRecvPacket(uiPktType, pucData, uiLen);
  return MEDIA_SUCCESS;
}

extern "C" uint32_t MEDIA_OpenStream(uint32_t uiSessionId,
                                     const MEDIA_STREAM_PARAMS* pstChanParam) {
  API_LOG(kLogInfo, "Enter sessionId %u", uiSessionId);
  if (pstChanParam == nullptr) {
    API_LOG(kLogError, "parameter is is invalid");
    return kFailedWord;
  }
  uint32_t ret = 0;
  // Declared outside the inner block so that it is already watching when OpenStream runs and can
  // still be asked after the session reference has gone.
  const CMediaRefusalWatch watch;
  {
    CMediaHold media(uiSessionId);
    if (!media) {
      API_LOG(kLogError, "Leave. sessionId %u invalid", uiSessionId);
      return kFailedWord;
    }
    ret = media->OpenStream(pstChanParam);
  }
  // The aux upstream SSRC belongs to the process-wide aux manager and not to the session, so it is
  // set after the reference has been released. It is set whatever OpenStream answered; only the
  // unknown session and the null record return before this point.
  if (pstChanParam->enMediaType == MEDIA_TYPE_AUX) {
    CRTCAuxManager::GetInstance()->SetAuxUpStreamSsrc(pstChanParam->uiAuxUpStreamSsrc);
  }
  return AnswerOf(watch, ret);
}

namespace {

// Common frame of close, interrupt and resume. An unknown session counts as success here: closing
// a stream of a session that was already deleted answers 0 and leaves an error line in the log.
// The operation's own result is not used, so for a known session the answer depends on the refusal
// watch alone. `op` runs before this function returns, which is what lets the callers' lambdas
// capture their arguments by reference.
template <typename Op>
uint32_t SessionStreamCall(const char* name, uint32_t uiSessionId, Op op) {
  MEDIA_LOG_FUNC(name, kLogInfo, "Enter sessionId %u", uiSessionId);
  CMediaHold media(uiSessionId);
  if (!media) {
    MEDIA_LOG_FUNC(name, kLogError, "Leave. SessionId %u invalid", uiSessionId);
    return MEDIA_SUCCESS;
  }
  const CMediaRefusalWatch watch;
  op(media.get());
  MEDIA_LOG_FUNC(name, kLogInfo, "Leave");
  return AnswerOf(watch, MEDIA_SUCCESS);
}

}  // namespace

extern "C" uint32_t MEDIA_CloseStream(uint32_t uiSessionId, uint32_t enMediaType) {
  return SessionStreamCall(__func__, uiSessionId,
                           [&](CMedia* media) { media->CloseStream(enMediaType); });
}

extern "C" uint32_t MEDIA_InterruptStream(uint32_t uiSessionId, uint32_t enMediaType,
                                          uint32_t enDirection) {
  return SessionStreamCall(__func__, uiSessionId, [&](CMedia* media) {
    media->InterruptStream(enMediaType, enDirection);
  });
}

extern "C" uint32_t MEDIA_ResumeStream(uint32_t uiSessionId, uint32_t enMediaType,
                                       uint32_t enDirection) {
  return SessionStreamCall(__func__, uiSessionId,
                           [&](CMedia* media) { media->ResumeStream(enMediaType, enDirection); });
}

// Does not go through SessionStreamCall because its unknown-session answer differs: an update for
// a missing session fails with kFailedWord, where a close would report success.
extern "C" uint32_t MEDIA_UpdateStream(uint32_t uiSessionId,
                                       const MEDIA_STREAM_UPDATE* pstMediaStream) {
  if (pstMediaStream == nullptr) {
    API_LOG(kLogError, "paramater is invalid");
    return kFailedWord;
  }
  CMediaHold media(uiSessionId);
  if (!media) {
    API_LOG(kLogError, "SessionId %u invalid", uiSessionId);
    return kFailedWord;
  }
  const CMediaRefusalWatch watch;
  media->UpdateStream(pstMediaStream);
  return AnswerOf(watch, MEDIA_SUCCESS);
}

// ---- layer-wide settings and services ----

extern "C" int32_t MEDIA_SetOxeMediaConfig(const char* pcConfig) {
  API_LOG(kLogInfo, "enter");
  const int32_t ret = CRTCVideo::RTCSetOxeMediaConfig(pcConfig);
  API_LOG(kLogInfo, "Leave");
  return ret;
}

extern "C" int32_t MEDIA_SetDataFolder(const char* pcFolder) {
  CRTCVideo::SetDataFolder(pcFolder);
  return MEDIA_SUCCESS;
}

extern "C" int32_t MEDIA_SetGlobalCfg(uint32_t uiCfgId, const void* pBuf, uint32_t uiBufLen) {
  if (pBuf == nullptr) {
    API_LOG(kLogError, "param is null.");
    return kFailed;
  }
  API_LOG(kLogInfo, "cfgMsgType:%d, bufLen:%u", static_cast<int32_t>(uiCfgId), uiBufLen);
  // The id and the length are passed on as given, and the store's reaction is not reported. The
  // caller gets success for every non-null buffer.
  WujSetGlobalCfg(uiCfgId, pBuf, uiBufLen);
  return MEDIA_SUCCESS;
}

// The parameter is not const because the limits are written back: a frequency of twice
// kMaxDotFrequency comes back to the caller as kMaxDotFrequency. The capability word is taken as
// it is.
extern "C" void MEDIA_SetMediaDotCfg(MEDIA_DOT_CFG* pstDotParam) {
  if (pstDotParam == nullptr) {
    API_LOG(kLogError, "mediaDotParam is null!");
    return;
  }
  API_LOG(kLogInfo, "Set Media Dot Frequency to %u,Set Qos Dot Frequency to %u, cap: %u",
          pstDotParam->uiMediaDotFrequency, pstDotParam->uiQosDotFrequency,
          pstDotParam->uiCapability);
  // Pointers into the caller's record, so that the loop limits the fields themselves and the
  // comparison, the spread and the store below all see the limited values.
  uint32_t* frequencies[2] = {&pstDotParam->uiMediaDotFrequency, &pstDotParam->uiQosDotFrequency};
  for (uint32_t* frequency : frequencies) {
    if (*frequency > kMaxDotFrequency) {
      API_LOG(kLogWarning, "mediaDotFeq too large! set back to 3600");
      *frequency = kMaxDotFrequency;
    }
  }
  // Compared after limiting, not before. If an application repeats the same oversized request, the
  // second call finds the limited value already stored and returns without visiting the sessions
  // again.
  MEDIA_DOT_CFG stored;
  MediaDotCfgLoad(&stored);
  if (stored.uiMediaDotFrequency == pstDotParam->uiMediaDotFrequency &&
      stored.uiQosDotFrequency == pstDotParam->uiQosDotFrequency &&
      stored.uiCapability == pstDotParam->uiCapability) {
    return;
  }
  // The sessions are visited first and the record is stored last. When a later call finds its
  // values equal to those stored here, they have already been passed to the sessions, so its early
  // return skips nothing.
  DotSpread spread = {pstDotParam};
  MediaManager().VisitAll(SpreadDotConfig, &spread);
  MediaDotCfgStore(pstDotParam);
}

extern "C" void MEDIA_GetMediaDotCfg(MEDIA_DOT_CFG* pstDotParam) {
  if (pstDotParam == nullptr) {
    API_LOG(kLogError, "mediaDotParam is null!");
    return;
  }
  MediaDotCfgLoad(pstDotParam);
}

namespace {

// The application's dot-data function, called by the message bus through
// DotDataToApplication (the bus knows nothing of the layer's call-out marks)
// on whatever thread reported. Each call goes through the gate, so that a
// replacement made outside any callback can wait for the calls of the old
// function still running elsewhere; one made from inside a call out takes
// effect at once and waits for nothing, the call in flight elsewhere may be
// waiting for this thread. Reports are rare (failures): the gate's lock per
// call costs nothing that matters.
rtc_thread::CallbackGate g_dotDataGate;
// Null means that no function is registered. Readers copy it to a local variable under the lock
// and call through the copy, so a replacement cannot change the pointer between the null test and
// the call.
MEDIA_DOT_DATA_CALLBACK g_dotDataCallback = nullptr;  // under g_dotDataGate's lock
// Number of replacements that have reached the wait for running calls. It is atomic because
// MediaDotDataReplacementsWaitingForTesting reads it without the gate's lock, which lets a test
// see that a replacement has got that far.
std::atomic<uint32_t> g_dotDataReplacementsWaiting{0};

// Runs one report in three steps: copy the pointer and enter the gate under the lock, call the
// application without the lock, then leave the gate. The lock must not be held during the call,
// since the application may call MEDIA_QarnMsgDotDataCallback from inside its function and that
// takes the same lock.
void DotDataToApplication(uint32_t uiEvent, uint32_t uiCode) {
  rtc_thread::CallbackGate::Call call;
  g_dotDataGate.Lock();
  const MEDIA_DOT_DATA_CALLBACK callback = g_dotDataCallback;
  if (callback == nullptr) {
    g_dotDataGate.Unlock();
    return;
  }
  // Entered before the lock is dropped. If the lock were released first, a replacement could slip
  // in between, find the gate idle and return to an application that then frees what the old
  // function uses, while this thread is still about to call it.
  g_dotDataGate.BeginLocked(&call);
  g_dotDataGate.Unlock();
  // Goes through MediaCallApplication and not straight to the function, so that the thread is
  // marked as being inside a call out. MEDIA_QarnMsgDotDataCallback asks for that mark when it
  // decides whether it may wait.
  MediaCallApplication(callback, uiEvent, uiCode);
  g_dotDataGate.End(&call);
}

}  // namespace

uint32_t MediaDotDataReplacementsWaitingForTesting() { return g_dotDataReplacementsWaiting.load(); }

// Installs, replaces or, with null, removes the dot-data function. When it is called from outside
// any callback, the calls of the old function have finished once it returns, and the application
// may then release whatever that function used. From inside a callback there is no such promise.
extern "C" void MEDIA_QarnMsgDotDataCallback(MEDIA_DOT_DATA_CALLBACK pfnCallback) {
  g_dotDataGate.Lock();
  g_dotDataCallback = pfnCallback;
  // Under the gate's lock, so that of two replacements racing the bus
  // keeps the entry of the one stored last.
  QARN_MSG_SetDotDataCallback(pfnCallback != nullptr ? DotDataToApplication : nullptr);
  // A thread that is itself inside a call out must not wait here: the call it is serving would not
  // end until the wait did, and the two would block each other for good.
  if (!rtc_thread::InsideCallOut()) {
    // Raised before the wait and lowered after it, so a non-zero count means that a replacement is
    // at the wait.
    g_dotDataReplacementsWaiting.fetch_add(1);
    g_dotDataGate.WaitIdleLocked();
    g_dotDataReplacementsWaiting.fetch_sub(1);
  }
  g_dotDataGate.Unlock();
}

// Not being initialised and a null engine both answer MEDIA_FAILURE here and are told apart only
// by the log, unlike the 2 and 3 of the guarded calls. Any other non-zero answer comes unchanged
// from CRTCVideo.
extern "C" int32_t MEDIA_RegisterExtCodecEngine(void* pExtCodecEngine) {
  if (!MediaIsInitialized()) {
    API_LOG(kLogError, "g_initial is FALSE");
    return MEDIA_FAILURE;
  }
  if (pExtCodecEngine == nullptr) {
    API_LOG(kLogError, "MEDIA_RegisterExtCodecEngine extCodecEngine(%u)", Low16(pExtCodecEngine));
    return MEDIA_FAILURE;
  }
  API_LOG(kLogInfo, "Enter, extCodecEngine:%u", Low16(pExtCodecEngine));
  const int32_t ret = CRTCVideo::RegisterExtCodecEngine(pExtCodecEngine);
  if (ret != 0) {
    API_LOG(kLogError, "RegisterExtCodecEngine failed, iRet=%d", ret);
  }
  return ret;
}

extern "C" int32_t MEDIA_UnRegisterExtCodecEngine(void) {
  if (!MediaIsInitialized()) {
    API_LOG(kLogError, "g_initial is FALSE");
    return MEDIA_FAILURE;
  }
  API_LOG(kLogInfo, "Enter, UnRegisterExtCodecEngine");
  const int32_t ret = CRTCVideo::UnRegisterExtCodecEngine();
  if (ret != 0) {
    API_LOG(kLogError, "UnRegisterExtCodecEngine failed, iRet=%d", ret);
  }
  return ret;
}

extern "C" int32_t MEDIA_ReInitVideo(uint32_t uiMode) {
  API_LOG(kLogInfo, "Enter");
  int32_t ret = 0;
  // Lives until the function returns, so the session cannot be freed while ReInitVideoProcess
  // works on its video object.
  FirstMediaHold first;
  if (first.get() != nullptr) {
    // A session without a video object is a failure and does not fall back to the direct route.
    // That route is taken only when there is no session at all.
    if (first.get()->m_pVideo == nullptr) {
      API_LOG(kLogError, "m_pVideo is null.");
      ret = kFailed;
    } else {
      ret = first.get()->m_pVideo->ReInitVideoProcess(uiMode);
    }
  } else {
    API_LOG(kLogError, "Get media object failed!");
    // Having no session is logged as an error, yet the request is still carried out: the
    // re-initialisation goes straight to CRTCVideo, and its answer is what the caller gets.
    ret = CRTCVideo::ReInitVideoDirect(uiMode);
  }
  API_LOG(kLogInfo, "Leave");
  return ret;
}

extern "C" int32_t MEDIA_UpdateCpuLevel(uint32_t uiLevel) {
  API_LOG(kLogInfo, "level: %u", uiLevel);
  return CRTCVideo::UpdateCpuLevel(uiLevel);
}

extern "C" void MEDIA_GetAlgoInfo(void* pAlgoInfo) { CRTCVideo::GetAlgoInfo(pAlgoInfo); }

extern "C" uint32_t MEDIA_GetAbilityMask(void) { return CRTCVideo::GetAbilityMask(); }

extern "C" int32_t MEDIA_GetMaxCapture(void* pValue, int32_t iValue) {
  return CRTCVideo::GetMaxCapture(pValue, iValue);
}

extern "C" int32_t MEDIA_GetVideoCaps(MEDIA_VIDEO_CAPS_INFO* pstVideoCapsInfo) {
  // The null test has to come before everything else because the log line below reads the record.
  // A null record before MEDIA_Init therefore answers 3, where MEDIA_CreateSession would answer 2.
  if (pstVideoCapsInfo == nullptr) {
    API_LOG(kLogError, "Leave.pstVideoCapsInfo is null!");
    return MEDIA_ERR_NULL_PARAM;
  }
  API_LOG(kLogInfo, "Enter pstVideoCapsInfo %u sessionId %u pstVideoCapsInfo->uiParamMask 0x%x",
          Low16(pstVideoCapsInfo), pstVideoCapsInfo->uiSessionId, pstVideoCapsInfo->uiParamMask);
  if (!MediaIsInitialized()) {
    API_LOG(kLogError, "Leave.Media has not init!");
    return MEDIA_ERR_NOT_INIT;
  }
  // Starts as a failure, so an unknown session and a session without a video object take the same
  // exit as a query that failed. All three reach the caller as MEDIA_FAILURE.
  int32_t ret = kFailed;
  {
    CMediaHold media(pstVideoCapsInfo->uiSessionId);
    if (media && media->m_pVideo != nullptr) {
      ret = media->m_pVideo->GetVideoCaps(pstVideoCapsInfo);
    }
  }
  if (ret != 0) {
    API_LOG(kLogError, "Leave.GetVideoCaps fail");
    return MEDIA_FAILURE;
  }
  return MEDIA_SUCCESS;
}

extern "C" int32_t MEDIA_ReleaseMem(void* pFreeMem, uint32_t eFreeType) {
  API_LOG(kLogInfo,
          "Enter MEDIA_ReleaseMem: freeMem(%u) freeType(%x)(1:ENUM_FREE_AUDIO_CAPS, "
          "2:ENUM_FREE_VIDEO_CAPS)",
          Low16(pFreeMem), eFreeType);
  if (pFreeMem == nullptr) {
    API_LOG(kLogError, "Leave.pFreeMem is null!");
    return MEDIA_ERR_NULL_PARAM;
  }
  // The type decides which side frees the memory, so it must name the kind of capability record
  // the pointer came from; nothing here can verify that. An unknown type frees nothing and shares
  // the null-pointer code, leaving the memory with the caller. There is no initialised check,
  // unlike in MEDIA_GetAudioCaps and MEDIA_GetVideoCaps.
  if (eFreeType == ENUM_FREE_AUDIO_CAPS) {
    CRTCAudio::RTCAudioFreeAudioCaps(pFreeMem);
  } else if (eFreeType == ENUM_FREE_VIDEO_CAPS) {
    CRTCVideo::FreeVideoCaps(pFreeMem);
  } else {
    API_LOG(kLogError, "Leave.eFreeType is invalid");
    return MEDIA_ERR_NULL_PARAM;
  }
  return MEDIA_SUCCESS;
}

extern "C" int32_t MEDIA_SetAndroidObjects(void) {
  API_LOG(kLogInfo, "Enter");
  API_LOG(kLogInfo, "Leave");
  return MEDIA_SUCCESS;
}

extern "C" void MEDIA_SetEnvObjects(void*) {}

extern "C" int32_t MEDIA_StunSetIceInfo(const char* pcKey, const void* pstIceInfo, int32_t iType1) {
  // The cast fixes the contract of the untyped parameter: pstIceInfo has to point to a StunIceInfo
  // for both types. Any non-zero iType1 selects type 1 and 0 selects type 2.
  const StunIceInfo* info = static_cast<const StunIceInfo*>(pstIceInfo);
  return iType1 != 0 ? StunMgrSetIceInfoType1(pcKey, info) : StunMgrSetIceInfoType2(pcKey, info);
}

extern "C" int32_t MEDIA_StunClearIceInfo(const char* pcKey) { return StunMgrClearIceInfo(pcKey); }

// ---- audio devices, processing and switches ----

extern "C" int32_t MEDIA_GetAudioCaps(void* pstAudioCapsInfo) {
  API_LOG(kLogInfo, "enter");
  if (pstAudioCapsInfo == nullptr) {
    API_LOG(kLogError, "Leave.pstAudioCapsInfo is null!");
    return MEDIA_ERR_NULL_PARAM;
  }
  if (!MediaIsInitialized()) {
    API_LOG(kLogError, "Leave.Media has not init!");
    return MEDIA_ERR_NOT_INIT;
  }
  const int32_t ret = CRTCAudio::RTCAudioGetAudioCaps(pstAudioCapsInfo);
  API_LOG(kLogInfo, "Leave");
  return ret;
}

extern "C" int32_t MEDIA_SetAudioCaps(void* pstAudioCaps) {
  if (pstAudioCaps == nullptr) {
    API_LOG(kLogError, "Leave. pstAudioCaps is null");
    return MEDIA_ERR_NULL_PARAM;
  }
  uint32_t sessionId = 0;
  // The record arrives untyped and its first four bytes are the session id. Copying them out
  // avoids reading through a pointer that may not be aligned for uint32_t.
  memcpy(&sessionId, pstAudioCaps, sizeof(sessionId));
  API_LOG(kLogInfo, "Enter sessionId %u", sessionId);
  if (!MediaIsInitialized()) {
    API_LOG(kLogError, "Leave. Media has not init");
    return MEDIA_ERR_NOT_INIT;
  }
  // Id 0 means that no particular session is addressed. A non-zero id must name a live session
  // with an audio object; otherwise the call fails before the process-wide part is applied, so a
  // wrong id changes nothing.
  if (sessionId != 0) {
    CMediaHold media(sessionId);
    if (!media || media->GetAudio() == nullptr) {
      API_LOG(kLogError, "uiSessionId(%d) invalid or pstChanParam(%u) is null",
              static_cast<int32_t>(sessionId), Low16(media.get()));
      return kFailed;
    }
    // The record's process-wide part (devices, volume, enhancement, data
    // callbacks) goes first, then the session's own part; both travel on the
    // audio queue in that order and the caller gets the session's answer.
    CRTCAudio::ApplyGlobalAudioCaps(pstAudioCaps);
    return media->GetAudio()->RTCAudioSetAudioCaps(pstAudioCaps);
  }
  // For id 0 the first session stands in. With one open that has audio, the process-wide part is
  // applied and then the session's part, whose answer is returned. With none, only the
  // process-wide part is applied and its own answer is returned, so devices can be set up before a
  // session exists.
  FirstMediaHold first;
  if (first.get() != nullptr && first.get()->GetAudio() != nullptr) {
    CRTCAudio::ApplyGlobalAudioCaps(pstAudioCaps);
    return first.get()->GetAudio()->RTCAudioSetAudioCaps(pstAudioCaps);
  }
  return CRTCAudio::ApplyGlobalAudioCaps(pstAudioCaps);
}

extern "C" int32_t MEDIA_SetDisableRed(uint32_t bDisable) {
  // The switch takes no session id, so it acts through the first session. Nothing is remembered
  // when there is none: the call then fails and has to be repeated once a session with audio
  // exists.
  FirstMediaHold first;
  if (first.get() == nullptr || first.get()->GetAudio() == nullptr) {
    API_LOG(kLogError, "m_pAudio is null");
    return kFailed;
  }
  return first.get()->GetAudio()->SetDisableRed(bDisable);
}

namespace {

// Shape of the guarded global audio calls: 2 before MEDIA_Init.
template <typename Op>
int32_t GuardedAudioCall(const char* name, Op op) {
  MEDIA_LOG_FUNC(name, kLogInfo, "Enter");
  if (!MediaIsInitialized()) {
    MEDIA_LOG_FUNC(name, kLogError, "Leave. Media has not init");
    return MEDIA_ERR_NOT_INIT;
  }
  // Reached only after the initialised check, so the callers' lambdas need no check of their own.
  // Their answer is passed through unchanged.
  const int32_t ret = op();
  MEDIA_LOG_FUNC(name, kLogInfo, "Leave");
  return ret;
}

}  // namespace

// Answers 2 before MEDIA_Init and -1 afterwards, so no call to it succeeds.
extern "C" int32_t MEDIA_SetBGMDetectSensitivity(void) {
  // The engine offers no sensitivity setting on this platform.
  return GuardedAudioCall(__func__, [] { return kFailed; });
}

extern "C" int32_t MEDIA_StartBGMDetect(void) {
  return GuardedAudioCall(__func__, [] { return CRTCAudio::RTCAudioStartBGMDetect(); });
}

extern "C" int32_t MEDIA_StopBGMDetect(void) {
  return GuardedAudioCall(__func__, [] { return CRTCAudio::RTCAudioStopBGMDetect(); });
}

extern "C" int32_t MEDIA_SetBGMCaptureExcludeApp(int32_t bEnable) {
  API_LOG(kLogInfo, "Enter, bEnable(%d)", bEnable);
  const int32_t ret = SetBGMCaptureExcludeApp(bEnable);
  API_LOG(kLogInfo, "Leave");
  return ret;
}

extern "C" int32_t MEDIA_AudioEnableEncoding(uint32_t uiSessionId, int32_t bEnable) {
  API_LOG(kLogInfo, "Enter, sessionId %u bEnable(%d)", uiSessionId, bEnable);
  {
    // Only tests that the session exists; the reference is dropped again at the end of the block.
    // The switch below takes no session id, so enabling encoding through one session is not
    // limited to that session.
    CMediaHold media(uiSessionId);
    if (!media) {
      API_LOG(kLogError, "sessionId %u invalid", uiSessionId);
      return kFailed;
    }
  }
  const int32_t ret = AudioEnableEncoding(bEnable);
  API_LOG(kLogInfo, "Leave");
  return ret;
}

extern "C" int32_t MEDIA_AudioEnableVoiceDetect(int32_t bEnable) {
  API_LOG(kLogInfo, "Enter, bEnable(%d)", bEnable);
  const int32_t ret = VoiceEnableDetect(bEnable);
  API_LOG(kLogInfo, "Leave");
  return ret;
}

extern "C" int32_t MEDIA_AudioEnableOriginalVoice(int32_t bEnable,
                                                  const MEDIA_ORIGINAL_VOICE_OPTION* pstOption) {
  API_LOG(kLogInfo, "Enter, bEnable(%d)", bEnable);
  const int32_t ret = EnableOriginalVoice(bEnable, pstOption);
  API_LOG(kLogInfo, "Leave");
  return ret;
}

extern "C" int32_t MEDIA_AudioSetOutputDevicesRawPlay(int32_t bEnable) {
  API_LOG(kLogInfo, "Enter, bEnable(%d)", bEnable);
  const int32_t ret = SetOutputDevicesRawPlay(bEnable);
  API_LOG(kLogInfo, "Leave");
  return ret;
}

extern "C" int32_t MEDIA_SetCategoryByOXE(int32_t bSetByOXE) {
  API_LOG(kLogInfo, "Enter setByOXE(%d)", bSetByOXE);
  CRTCAudio::RTCAudioSetCategoryByOXE(bSetByOXE);
  return MEDIA_SUCCESS;
}

extern "C" int32_t MEDIA_AudioFilePlay(void* pstAudioFilePlay) {
  API_LOG(kLogInfo, "Enter");
  if (!MediaIsInitialized()) {
    API_LOG(kLogError, "Leave.Media has not init!");
    return MEDIA_ERR_NOT_INIT;
  }
  if (pstAudioFilePlay == nullptr) {
    API_LOG(kLogError, "Leave.pstAudioFilePlay is null!");
    return MEDIA_ERR_NULL_PARAM;
  }
  int32_t ret = 0;
  FirstMediaHold first;
  // A first session without an audio object also takes the global route. This differs from
  // MEDIA_ReInitVideo, where a session that lacks its video object makes the call fail.
  if (first.get() != nullptr && first.get()->GetAudio() != nullptr) {
    ret = first.get()->GetAudio()->RTCAudioFilePlay(pstAudioFilePlay);
  } else {
    ret = CRTCAudio::RTCAudioFilePlayGlobal(pstAudioFilePlay);
  }
  API_LOG(kLogInfo, "Leave");
  return ret;
}

extern "C" int32_t MEDIA_AudioMicCheck(void* pstMicCheck) {
  API_LOG(kLogInfo, "Enter");
  const int32_t ret = CRTCAudio::RTCAudioMicCheckEnable(pstMicCheck);
  API_LOG(kLogInfo, "Leave");
  return ret;
}

namespace {

// No device classification exists on this platform: the type stays 0.
int32_t DeviceType(const char* name, const char* pszDeviceName, int32_t* piType) {
  MEDIA_LOG_FUNC(name, kLogInfo, "enter");
  // Arguments are checked before the initialised state, so a null pointer answers 3 even before
  // MEDIA_Init. The output is written only on the success path; after an error the caller's
  // variable still has its old value.
  if (pszDeviceName == nullptr || piType == nullptr) {
    MEDIA_LOG_FUNC(name, kLogError, "pszDeviceName or type is nullptr!");
    return MEDIA_ERR_NULL_PARAM;
  }
  if (!MediaIsInitialized()) {
    MEDIA_LOG_FUNC(name, kLogError, "Leave.Media has not init!");
    return MEDIA_ERR_NOT_INIT;
  }
  *piType = 0;
  return MEDIA_SUCCESS;
}

}  // namespace

extern "C" int32_t MEDIA_GetSpeakerDeviceType(const char* pszDeviceName, int32_t* piType) {
  return DeviceType(__func__, pszDeviceName, piType);
}

extern "C" int32_t MEDIA_GetMicDeviceType(const char* pszDeviceName, int32_t* piType) {
  return DeviceType(__func__, pszDeviceName, piType);
}

extern "C" int32_t MEDIA_SetOxeDeviceTypeQueryEnable(int32_t bEnable) {
  API_LOG(kLogInfo, "enter");
  if (!MediaIsInitialized()) {
    API_LOG(kLogError, "Leave.Media has not init!");
    return MEDIA_ERR_NOT_INIT;
  }
  const int32_t ret = CRTCAudio::RTCSetOxeDeviceTypeQueryEnable(bEnable);
  API_LOG(kLogInfo, "Leave");
  return ret;
}

extern "C" int32_t MEDIA_SetRouteMode(int32_t iMode) {
  CRTCAudio::RTCAudioDevSetRouteMode(iMode);
  return MEDIA_SUCCESS;
}

// The value goes to the log and nowhere else; the answer is success for both settings, also before
// MEDIA_Init.
extern "C" int32_t MEDIA_AudioSetVqeFloatOptimization(uint32_t bEnable) {
  API_LOG(kLogInfo, "Enter enable: %u", bEnable);
  return MEDIA_SUCCESS;
}

extern "C" int32_t MEDIA_StartRecordingMicrophone(void) {
  API_LOG(kLogInfo, "Enter MEDIA_StartRecordingMicrophone");
  return CRTCAudio::MediaStartRecordingMicrophone();
}

extern "C" int32_t MEDIA_StopRecordingMicrophone(void) {
  API_LOG(kLogInfo, "Enter MEDIA_StopRecordingMicrophone");
  return CRTCAudio::MediaStopRecordingMicrophone();
}

extern "C" int32_t MEDIA_GetAppVolumeInfo(void) {
  API_LOG(kLogInfo, "enter");
  if (!MediaIsInitialized()) {
    API_LOG(kLogError, "Leave.Media has not init!");
    return MEDIA_ERR_NOT_INIT;
  }
  // No other application's volume is visible on this platform.
  const int32_t ret = 0;
  API_LOG(kLogInfo, "Leave ret:%d", ret);
  return ret;
}

extern "C" int32_t MEDIA_SetSpecifyNodesVQEOption(const void* pstOption) {
  CRTCAudio::RTCAudioSetSpecifyNodesVQEOption(pstOption);
  return MEDIA_SUCCESS;
}

// This export and the six below it ignore their arguments and answer success in every state of the
// layer. A caller cannot take that answer as a sign that the feature exists or that anything was
// recorded.
extern "C" int32_t MEDIA_GetPNRStatistics(uint32_t, uint32_t) { return MEDIA_SUCCESS; }
extern "C" int32_t MEDIA_SetNlpCombinedStatus(uint32_t, uint32_t) { return MEDIA_SUCCESS; }
extern "C" int32_t MEDIA_SetIsTcEnvironment(uint32_t, uint32_t) { return MEDIA_SUCCESS; }
extern "C" int32_t Media_ControlVoiceprintRecord(uint32_t, uint32_t) { return MEDIA_SUCCESS; }
extern "C" int32_t Media_SaveVoiceprintRecordFile(uint32_t, uint32_t) { return MEDIA_SUCCESS; }
extern "C" int32_t Media_RegisterVoiceprint(uint32_t, uint32_t) { return MEDIA_SUCCESS; }
extern "C" int32_t Meida_DisableVoiceprintRecordSaveFile(uint32_t, uint32_t) {
  return MEDIA_SUCCESS;
}

extern "C" int32_t Media_SetAudioForcedForwarding(uint32_t uiSessionId, uint32_t bEnable) {
  CMediaHold media(uiSessionId);
  if (!media) {
    API_LOG(kLogError, "uiSessionId(%d) invalid.", static_cast<int32_t>(uiSessionId));
    return kFailed;
  }
  if (media->GetAudio() == nullptr) {
    API_LOG(kLogError, "m_pAudio is null");
    return kFailed;
  }
  media->GetAudio()->RTCAudioForcedForwarding(bEnable);
  return MEDIA_SUCCESS;
}

extern "C" int32_t MEDIA_AUX_FeedAudioMixData(void* pstFrame) {
  return CRTCAudio::RTCAudioFeedAudioMixData(pstFrame);
}

extern "C" void MEDIA_EnableAutoExtractAuidoEmb(uint32_t uiSessionId, uint32_t bEnable) {
  API_LOG(kLogInfo, "Enter sessionId %u, enable %u", uiSessionId, bEnable);
  CMediaHold media(uiSessionId);
  if (!media) {
    API_LOG(kLogError, "Leave. sessionId(%u) invalid", uiSessionId);
    return;
  }
  // A session without an audio object is passed over without an error line. Since the function
  // returns nothing, the caller cannot tell that case from a switch that was made.
  if (media->GetAudio() != nullptr) {
    media->GetAudio()->EnableAutoExtractAudioEmb(bEnable);
  }
  API_LOG(kLogInfo, "Leave");
}

// The resampler calls need neither a session nor MEDIA_Init as far as these fronts are concerned.
// The handle written through piHandle is what ties them together: it is the one to pass to the
// clear, apply and close calls.
extern "C" int32_t MEDIA_AudioResampleCreate(int32_t iSrcRate, int32_t iDstRate,
                                             int32_t* piHandle) {
  return Audio_ResampleCreate(iSrcRate, iDstRate, piHandle);
}
extern "C" int32_t MEDIA_AudioResampleClear(int32_t iHandle) {
  return Audio_ResampleClear(iHandle);
}
extern "C" int32_t MEDIA_AudioResampleApply(_AUDIO_FRAME* pstSrc, _AUDIO_FRAME* pstDst,
                                            int32_t iHandle) {
  return Audio_ResampleApply(pstSrc, pstDst, iHandle);
}
extern "C" int32_t MEDIA_AudioResampleClose(int32_t iHandle) {
  return Audio_ResampleClose(iHandle);
}
extern "C" int32_t MEDIA_AudioMix(_AUDIO_FRAME* pstSrc, _AUDIO_FRAME* pstDst) {
  return Audio_AudioMix(pstSrc, pstDst);
}
extern "C" int32_t MEDIA_AudioToMono(_AUDIO_FRAME* pstSrc, _AUDIO_FRAME* pstDst) {
  return Audio_MultiToMono(pstSrc, pstDst);
}

// ---- session operations ----

namespace {

// The picture of a video or aux capture record, as the capture hands it to
// the engine (the application's record need not be aligned).
OXE_V_EXTERNAL_FRAME ExternalFrameOf(const void* record) {
  // Copies the record's description of the picture, not the picture: pData still points into the
  // application's buffer, which has to stay valid while the frame is in use. Fields of the frame
  // that are not set below are zero from the initialisation.
  MEDIA_VIDEO_CAPTURE_INPUT input;
  memcpy(&input, record, sizeof(input));
  OXE_V_EXTERNAL_FRAME frame = {};
  frame.eVideoFormat = input.eVideoFormat;
  frame.uiWidth = input.uiWidth;
  frame.uiHeight = input.uiHeight;
  frame.pData = input.pData;
  frame.uiDataLen = input.uiDataLen;
  return frame;
}

}  // namespace

extern "C" int32_t MEDIA_CaptureInput(uint32_t uiSessionId, void* pstCapture) {
  if (pstCapture == nullptr) {
    API_LOG(kLogError, "sessionId %u paramerter is invalid", uiSessionId);
    return kFailed;
  }
  CMediaHold media(uiSessionId);
  if (!media) {
    API_LOG(kLogError, "sessionId %u invalid", uiSessionId);
    return kFailed;
  }
  // The first word of every capture record is its media type, whatever the rest looks like. It is
  // read before the record is interpreted, because the audio record and the picture records are
  // handled differently.
  uint32_t kind = 0;
  memcpy(&kind, pstCapture, sizeof(kind));
  // Each condition tests the type and the object together, so a record of a known type also ends
  // in the last branch when the session lacks that object. Example: an aux picture for a session
  // with no m_pAux is logged as dropped, and the caller still gets success. Audio records are
  // passed on as they came, while video and aux records are converted first.
  if (kind == MEDIA_TYPE_AUDIO && media->GetAudio() != nullptr) {
    media->GetAudio()->CaptureInput(pstCapture);
  } else if (kind == MEDIA_TYPE_VIDEO && media->m_pVideo != nullptr) {
    OXE_V_EXTERNAL_FRAME frame = ExternalFrameOf(pstCapture);
    media->m_pVideo->CaptureInput(&frame);
  } else if (kind == MEDIA_TYPE_AUX && media->m_pAux != nullptr) {
    OXE_V_EXTERNAL_FRAME frame = ExternalFrameOf(pstCapture);
    media->m_pAux->CaptureInput(&frame);
  } else {
    API_LOG(kLogError, "capture input of media type %u dropped", kind);
  }
  return MEDIA_SUCCESS;
}

extern "C" int32_t MEDIA_EncoderInput(uint32_t uiSessionId, void* pstInput) {
  if (pstInput == nullptr) {
    API_LOG(kLogError, "sessionId %u paramerter is invalid", uiSessionId);
    return kFailed;
  }
  CMediaHold media(uiSessionId);
  if (!media) {
    API_LOG(kLogError, "sessionId %u invalid", uiSessionId);
    return kFailed;
  }
  uint32_t kind = 0;
  memcpy(&kind, pstInput, sizeof(kind));
  // Only video input is encoded here. Another type, or a session without a video object, is logged
  // and dropped, and the answer is still success; only a null record or an unknown session fails.
  if (kind != MEDIA_TYPE_VIDEO) {
    API_LOG(kLogError, "Unknown media Type(%d)", static_cast<int32_t>(kind));
  } else if (media->m_pVideo == nullptr) {
    API_LOG(kLogError, "m_pVideo is null.");
  } else {
    media->m_pVideo->EncoderInput(pstInput);
  }
  return MEDIA_SUCCESS;
}

extern "C" int32_t MEDIA_SupportMaxStream(uint32_t uiValue, uint32_t uiSessionId) {
  // The limit is process-wide and is set before the session is looked up, so it takes effect even
  // when the call fails. Example: value 4 with an id that names no session stores 4 and answers
  // MEDIA_FAILURE. With a valid session, its camera capability is then worked out again, which has
  // to come after the new limit is in place.
  Media_SetSupportMaxStream(uiValue);
  CMediaHold media(uiSessionId);
  if (!media) {
    API_LOG(kLogError, "Leave. sessionId(%d) invalid", static_cast<int32_t>(uiSessionId));
    return MEDIA_FAILURE;
  }
  media->VideoUpdateCameraCapability();
  return MEDIA_SUCCESS;
}

extern "C" int32_t MEDIA_MediaTransModeSwitch(uint32_t uiSessionId,
                                              const MEDIA_STREAM_PARAMS* pstParam) {
  API_LOG(kLogInfo, "Enter sessionId %u", uiSessionId);
  if (pstParam == nullptr) {
    API_LOG(kLogError, "parameter is is invalid");
  }
  CMediaHold media(uiSessionId);
  if (!media) {
    API_LOG(kLogError, "Leave. sessionId %u invalid", uiSessionId);
    return kFailed;
  }
  return media->MediaTransModeSwitch(pstParam);
}

namespace {

// A session call on the video object whose not-found answer is -1.
template <typename Op>
int32_t VideoCall(const char* name, uint32_t uiSessionId, const char* notFound, Op op) {
  // The reference is held until the answer has been computed, so `op` may use the video object
  // freely but must not keep the pointer. The lookup failure and the missing object both answer
  // -1.
  CMediaHold media(uiSessionId);
  if (!media) {
    // `notFound` is used as the format string, so each caller's text must contain exactly one
    // conversion for an unsigned session id.
    MEDIA_LOG_FUNC(name, kLogError, notFound, uiSessionId);
    return kFailed;
  }
  if (media->m_pVideo == nullptr) {
    MEDIA_LOG_FUNC(name, kLogError, "m_pVideo is null");
    return kFailed;
  }
  const CMediaRefusalWatch watch;
  const int32_t answer = op(media->m_pVideo);
  // AnswerOf works on unsigned words, hence the two casts. They lose nothing: an answer of -1
  // travels as 0xFFFFFFFF, is not equal to success, and comes back as -1.
  return static_cast<int32_t>(AnswerOf(watch, static_cast<uint32_t>(answer)));
}

}  // namespace

extern "C" int32_t MEDIA_UpdatePacketLossMode(uint32_t uiSessionId, uint32_t uiMode) {
  CMediaHold media(uiSessionId);
  if (!media) {
    API_LOG(kLogError, "Leave.SessionId(%u) invalid", uiSessionId);
    return kFailed;
  }
  // A session without a video object has nothing to adjust and counts as success. VideoCall would
  // answer -1 for it, so this export and MEDIA_SendKeyFrame do their own lookup.
  if (media->m_pVideo != nullptr) {
    media->m_pVideo->UpdatePacketLossMode(uiMode);
  }
  return MEDIA_SUCCESS;
}

extern "C" int32_t MEDIA_SendKeyFrame(uint32_t uiSessionId) {
  CMediaHold media(uiSessionId);
  if (!media) {
    API_LOG(kLogError, "Leave.SessionId(%u) invalid", uiSessionId);
    return kFailed;
  }
  if (media->m_pVideo != nullptr) {
    media->m_pVideo->SendKeyFrame();
  }
  return MEDIA_SUCCESS;
}

extern "C" int32_t MEDIA_IsStreamClosed(uint32_t uiSessionId, uint32_t enMediaType) {
  CMediaHold media(uiSessionId);
  if (!media) {
    API_LOG(kLogError, "Leave. sessionId %u invalid, implicity the stream has been closed",
            uiSessionId);
    // A missing session is reported as closed, so an application that polls until its stream is
    // closed also stops when the session was deleted in the meantime.
    return 1;
  }
  return static_cast<int32_t>(media->IsStreamClosed(enMediaType));
}

extern "C" int32_t MEDIA_OpenCapture(uint32_t uiSessionId, void* pstCameraParam) {
  API_LOG(kLogInfo, "Enter sessionId %u", uiSessionId);
  if (pstCameraParam == nullptr) {
    API_LOG(kLogError, "cameraParam input null");
    return kFailed;
  }
  CMediaHold media(uiSessionId);
  if (!media) {
    API_LOG(kLogError, "Leave. sessionId %u invalid", uiSessionId);
    return kFailed;
  }
  if (media->m_pVideo == nullptr) {
    API_LOG(kLogError, "m_pVideo is null");
    return kFailed;
  }
  // Set up before the deliveries are resumed, so that a refusal in either of the next two steps
  // turns a success into a failure.
  const CMediaRefusalWatch watch;
  // Undoes the stop that an earlier MEDIA_CloseCapture left on the deliveries. It comes before the
  // open: in the other order the first pictures of the new capture could still meet the stop. This
  // step needs the session as well as the video object, which is why the export does not use
  // VideoCall.
  media->ResumeDeliveries(media->m_pVideo->CaptureDeliveries());
  const int32_t answer = media->m_pVideo->OpenCapture(pstCameraParam);
  return static_cast<int32_t>(AnswerOf(watch, static_cast<uint32_t>(answer)));
}

extern "C" int32_t MEDIA_CameraCheck(uint32_t uiSessionId, uint32_t bIsStart) {
  API_LOG(kLogInfo, "Enter sessionId %u, isStart:%u", uiSessionId, bIsStart);
  return VideoCall(__func__, uiSessionId, "Leave. sessionId %u invalid",
                   [&](CRTCVideo* video) { return video->CameraCheck(bIsStart); });
}

extern "C" int32_t MEDIA_UpdateCapture(uint32_t uiSessionId, void* pstCameraParam) {
  API_LOG(kLogInfo, "Enter sessionId %u", uiSessionId);
  if (pstCameraParam == nullptr) {
    API_LOG(kLogError, "cameraParam input null");
    return kFailed;
  }
  API_LOG(kLogInfo, "sessionId(%d)", static_cast<int32_t>(uiSessionId));
  return VideoCall(__func__, uiSessionId, "Leave. sessionId %u invalid ",
                   [&](CRTCVideo* video) { return video->UpdateCapture(pstCameraParam); });
}

extern "C" int32_t MEDIA_CloseCapture(uint32_t uiSessionId, uint32_t uiFlag) {
  API_LOG(kLogInfo, "Enter sessionId %u", uiSessionId);
  CMediaHold media(uiSessionId);
  if (!media) {
    API_LOG(kLogError, "Leave. sessionId %u invalid", uiSessionId);
    return kFailed;
  }
  const CMediaRefusalWatch watch;
  if (media->m_pVideo != nullptr) {
    // The close runs on the media thread (after the delivery the caller may
    // be in); nothing of the capture reaches the application from here on.
    media->m_pVideo->CaptureDeliveries().Stop();
    media->m_pVideo->CloseCapture(uiFlag);
  }
  // A session without a video object has no capture to close and also ends here with success. A
  // close that the media queue refused answers MEDIA_FAILURE instead; by then the deliveries have
  // already been stopped.
  return static_cast<int32_t>(AnswerOf(watch, MEDIA_SUCCESS));
}

extern "C" int32_t MEDIA_IsCaptureClosed(uint32_t uiSessionId) {
  API_LOG(kLogInfo, "Enter sessionId %u", uiSessionId);
  CMediaHold media(uiSessionId);
  if (!media) {
    API_LOG(kLogError, "Leave. sessionId %u invalid", uiSessionId);
    return MEDIA_FAILURE;
  }
  return media->m_pVideo != nullptr ? static_cast<int32_t>(media->m_pVideo->IsCaptureClosed()) : 0;
}

extern "C" int32_t MEDIA_SetStrategyCaps(uint32_t uiSessionId, int32_t iFlag, void* pstCameraCaps) {
  API_LOG(kLogInfo, "Enter sessionId %u", uiSessionId);
  CMediaHold media(uiSessionId);
  if (!media) {
    API_LOG(kLogError, "Leave. sessionId(%d) invalid", static_cast<int32_t>(uiSessionId));
    return MEDIA_FAILURE;
  }
  // Any non-zero flag is accepted without effect, and pstCameraCaps is not looked at. The
  // session's own SetStrategyCaps is therefore called with flag 0 from here and with no other
  // value.
  if (iFlag != 0) {
    return MEDIA_SUCCESS;
  }
  return media->SetStrategyCaps(iFlag, pstCameraCaps);
}

extern "C" int32_t MEDIA_SetTmmbr(uint32_t uiSessionId, int32_t iDirection, uint32_t uiBandwidth) {
  API_LOG(kLogInfo, "Enter sessionId %u", uiSessionId);
  CMediaHold media(uiSessionId);
  if (!media) {
    API_LOG(kLogError, "Leave. sessionId(%d) invalid", static_cast<int32_t>(uiSessionId));
    return MEDIA_FAILURE;
  }
  return media->SetVideoTmmbr(iDirection, uiBandwidth);
}

extern "C" int32_t MEDIA_AdjustTmmbr(uint32_t uiSessionId, const MEDIA_TMMBR_ADJUST* pstAdjust,
                                     uint32_t* puiStatus) {
  CMediaHold media(uiSessionId);
  if (!media) {
    API_LOG(kLogError, "Leave. sessionId(%u) invalid", uiSessionId);
    return MEDIA_FAILURE;
  }
  if (pstAdjust == nullptr) {
    API_LOG(kLogError, "adjust record is null");
    return kFailed;
  }
  // Reads puiStatus for the log only if it is there and prints 0 in its place otherwise. The
  // pointer itself goes on to the controller unchanged, null included.
  if (pstAdjust->uiAdjustType != kQuietAdjustType) {
    API_LOG(kLogInfo, "MediaType(%d) AdjustType(%d) AdjustDir(%d) AdjustStatus(%d) sessionId(%u)",
            static_cast<int32_t>(pstAdjust->enMediaType),
            static_cast<int32_t>(pstAdjust->uiAdjustType),
            static_cast<int32_t>(pstAdjust->uiAdjustDir),
            puiStatus != nullptr ? static_cast<int32_t>(*puiStatus) : 0, uiSessionId);
  }
  // The controllers read the three words of their own record.
  MediaTmmbrAdjustRequest request = {};
  request.MediaType = pstAdjust->enMediaType;
  request.AdjustType = pstAdjust->uiAdjustType;
  request.AdjustDir = pstAdjust->uiAdjustDir;
  // Video and aux each have their own controller. A missing object answers -1, for instance an aux
  // request on a session without m_pAux, and so does any other media type; the two can be told
  // apart by the error line that only the latter writes.
  if (pstAdjust->enMediaType == MEDIA_TYPE_VIDEO) {
    return media->m_pVideo != nullptr ? media->m_pVideo->AdjustTmmbr(&request, puiStatus)
                                      : kFailed;
  }
  if (pstAdjust->enMediaType == MEDIA_TYPE_AUX) {
    return media->m_pAux != nullptr ? media->m_pAux->AdjustTmmbr(&request, puiStatus) : kFailed;
  }
  API_LOG(kLogError, "Invalid channel type.");
  return kFailed;
}

extern "C" int32_t MEDIA_GetSessionStat(uint32_t uiSessionId, uint32_t uiDomain, uint32_t uiKind,
                                        void* pstStat) {
  API_LOG(kLogInfo, "Enter sessionId %u", uiSessionId);
  if (pstStat == nullptr) {
    API_LOG(kLogError, "stat pointer invalid \n");
    return kFailed;
  }
  CMediaHold media(uiSessionId);
  if (!media) {
    API_LOG(kLogError, "sessionId %u invalid", uiSessionId);
    return kFailed;
  }
  // Domain 0 is the audio side and the only one served. For another domain, or for a session
  // without an audio object, the answer is still success and pstStat is left untouched, so a
  // caller that needs to notice this has to preset the record before the call.
  if (uiDomain == 0) {
    if (media->GetAudio() != nullptr) {
      media->GetAudio()->GetStat(uiKind, pstStat);
    }
  } else {
    API_LOG(kLogError, "stat DomainType %d invalid", static_cast<int32_t>(uiDomain));
  }
  return MEDIA_SUCCESS;
}

extern "C" int32_t MEDIA_RemoteStreamStatusNotify(uint32_t uiSessionId,
                                                  const MEDIA_REMOTE_STREAM_STATUS* pstStatus) {
  // Status 0 is rejected together with a null record, so this export cannot be used to report a
  // zero status. The log line has to test the pointer again because either condition leads to it.
  if (pstStatus == nullptr || pstStatus->uiStatus == 0) {
    API_LOG(kLogError, "paramater is invalid,streamStatus:%u",
            pstStatus != nullptr ? pstStatus->uiStatus : 0);
    return kFailed;
  }
  API_LOG(kLogInfo, "Enter sessionId %u, mediaType %u, ssrc %u, status %u", uiSessionId,
          pstStatus->enMediaType, pstStatus->uiSsrc, pstStatus->uiStatus);
  CMediaHold media(uiSessionId);
  if (!media) {
    API_LOG(kLogError, "SessionId %u invalid", uiSessionId);
    return kFailed;
  }
  int32_t ret = 0;
  // Only video streams are tracked. A notification for another media type passes through with
  // answer 0 and no effect, while a video one fails if the session has no video object.
  if (pstStatus->enMediaType == MEDIA_TYPE_VIDEO) {
    ret =
        media->m_pVideo != nullptr ? media->m_pVideo->UpdateRmoteStreamStatus(pstStatus) : kFailed;
  }
  API_LOG(kLogInfo, "Leave, ret:%d", ret);
  return ret;
}

extern "C" int32_t Media_SetWatchParam(uint32_t uiSessionId, void* pstWatchParam) {
  API_LOG(kLogInfo, "Enter sessionId %u", uiSessionId);
  CMediaHold media(uiSessionId);
  const auto* params = static_cast<const MediaWatchParams*>(pstWatchParam);
  // An unknown id is not a failure here: the parameters become the process-wide ones and the call
  // succeeds. Setting them before any session exists is therefore possible, but a mistyped id
  // changes the global values too, with the log line as the only sign.
  if (!media) {
    API_LOG(kLogError, "SessionId %u invalid, global value", uiSessionId);
    SetWatchParams(params);
    return MEDIA_SUCCESS;
  }
  media->SetWatchParam(params);
  return MEDIA_SUCCESS;
}

extern "C" int32_t Media_SetVideoStatusBySsrc(uint32_t uiSessionId, int32_t iStatus,
                                              int32_t iSsrc) {
  API_LOG(kLogInfo, "Enter sessionId %u", uiSessionId);
  CMediaHold media(uiSessionId);
  if (!media) {
    API_LOG(kLogError, "Leave. sessionId(%d) invalid", static_cast<int32_t>(uiSessionId));
    return MEDIA_FAILURE;
  }
  if (media->m_pVideo == nullptr) {
    API_LOG(kLogError, "m_pVideo is null.");
    return kFailed;
  }
  return media->m_pVideo->UpdateDownStreamCameraStatus(iStatus, iSsrc);
}

extern "C" void Media_SetWindowResolution(uint32_t uiSessionId, void* pstResolution) {
  API_LOG(kLogInfo, "Enter sessionId %u", uiSessionId);
  CMediaHold media(uiSessionId);
  if (!media) {
    API_LOG(kLogError, "Leave. sessionId(%u) invalid", uiSessionId);
    return;
  }
  if (media->m_pVideo != nullptr) {
    media->m_pVideo->SetWindowResolution(pstResolution);
  }
}

extern "C" int32_t Media_SetSelfVideoEncode(uint32_t uiSessionId, void* pstEncodeParam) {
  API_LOG(kLogInfo, "Enter sessionId %u", uiSessionId);
  CMediaHold media(uiSessionId);
  if (!media) {
    API_LOG(kLogError, "Leave. sessionId(%d) invalid", static_cast<int32_t>(uiSessionId));
    return MEDIA_FAILURE;
  }
  if (media->m_pVideo == nullptr) {
    API_LOG(kLogError, "m_pVideo is null.");
    return MEDIA_FAILURE;
  }
  return media->m_pVideo->OpenNoCaptureEncoder(pstEncodeParam);
}

extern "C" void MEDIA_SetCameraMode(uint32_t uiSessionId, uint32_t uiMode) {
  API_LOG(kLogInfo, "Enter sessionId %u", uiSessionId);
  CMediaHold media(uiSessionId);
  if (!media) {
    API_LOG(kLogError, "Leave. sessionId(%u) invalid", uiSessionId);
    // The mode is global in both routes, so it is set even though no session was found. The one
    // case that leaves it unchanged is a session that exists but has no video object.
    CRTCVideo::SetGlobalCameraMode(uiMode);
    return;
  }
  if (media->m_pVideo == nullptr) {
    API_LOG(kLogError, "m_pVideo is null, enableCamera2: %u", uiMode);
    return;
  }
  CRTCVideo::SetGlobalCameraMode(uiMode);
}

extern "C" void MEDIA_SetEmptyPacketSendStart(uint32_t uiSessionId, uint32_t enMediaType,
                                              uint32_t bStart) {
  API_LOG(kLogInfo, "Enter sessionId %u,meidaType %u,start %u", uiSessionId, enMediaType, bStart);
  CMediaHold media(uiSessionId);
  if (!media) {
    API_LOG(kLogError, "Leave. sessionId(%u) invalid", uiSessionId);
    return;
  }
  media->SetNeedSend(enMediaType, bStart);
}

extern "C" void MEDIA_RestartFastSend(uint32_t uiSessionId, uint32_t enMediaType) {
  API_LOG(kLogInfo, "Enter sessionId %u,mediaType %u", uiSessionId, enMediaType);
  CMediaHold media(uiSessionId);
  if (!media) {
    API_LOG(kLogError, "Leave. sessionId(%u) invalid", uiSessionId);
    return;
  }
  media->RestartFastSend(enMediaType);
}

extern "C" void MEDIA_UpdateCaptureEncodeParams(uint32_t uiSessionId, uint32_t uiValue) {
  API_LOG(kLogInfo, "Enter sessionId %u, proType %u", uiSessionId, uiValue);
  CMediaHold media(uiSessionId);
  if (!media) {
    API_LOG(kLogError, "Leave. sessionId(%u) invalid", uiSessionId);
  }
}

extern "C" void MEDIA_SetMutiStreamRTCPType(uint32_t uiSessionId, uint32_t enMediaType,
                                            uint32_t uiRtcpType) {
  API_LOG(kLogInfo, "Enter sessionId %u, mediaType %d, mutiStreamRTCPType %u", uiSessionId,
          static_cast<int32_t>(enMediaType), uiRtcpType);
  CMediaHold media(uiSessionId);
  if (!media) {
    API_LOG(kLogError, "Leave. sessionId(%u) invalid", uiSessionId);
    return;
  }
  // Other media types, and sessions without a video object, are ignored without a message.
  if (enMediaType == MEDIA_TYPE_VIDEO && media->m_pVideo != nullptr) {
    media->m_pVideo->SetMutiStreamRTCPType(uiRtcpType);
  }
}

extern "C" int32_t MEDIA_SendKeepAlive(uint32_t uiSessionId, uint32_t enMediaType) {
  API_LOG(kLogInfo, "Enter sessionId %u", uiSessionId);
  CMediaHold media(uiSessionId);
  if (!media) {
    API_LOG(kLogError, "Leave. sessionId(%u) invalid", uiSessionId);
    return MEDIA_FAILURE;
  }
  // Sends on the one object that matches the type. An aux request, an unknown type or a missing
  // object sends nothing and still answers success, so the answer confirms only that the session
  // exists.
  if (enMediaType == MEDIA_TYPE_AUDIO && media->GetAudio() != nullptr) {
    media->GetAudio()->SendKeepalivePacket();
  } else if (enMediaType == MEDIA_TYPE_VIDEO && media->m_pVideo != nullptr) {
    media->m_pVideo->SendKeepalivePacket();
  } else if (enMediaType == MEDIA_TYPE_DATA && media->m_pData != nullptr) {
    media->m_pData->SendKeepalivePacket();
  }
  return MEDIA_SUCCESS;
}

namespace {

// A session call on the data object whose not-found answer is `notFound`.
template <typename Op>
int32_t DataCall(const char* name, uint32_t uiSessionId, int32_t notFound, int32_t noData, Op op) {
  // The two failure answers are separate parameters because the exports differ. The sending calls
  // pass -1 for both, while the registering calls pass MEDIA_FAILURE for an unknown session and
  // success for a session without a data object. `op` runs under the session reference and gets a
  // pointer that is not null.
  CMediaHold media(uiSessionId);
  if (!media) {
    MEDIA_LOG_FUNC(name, kLogError, "Leave. sessionId(%u) invalid", uiSessionId);
    return notFound;
  }
  if (media->m_pData == nullptr) {
    MEDIA_LOG_FUNC(name, kLogError, "m_pData is null");
    return noData;
  }
  return op(media->m_pData);
}

}  // namespace

extern "C" int32_t MEDIA_SendDataPacket(uint32_t uiSessionId, uint32_t uiValue,
                                        const uint8_t* pucData, uint32_t uiLen) {
  return DataCall(__func__, uiSessionId, kFailed, kFailed,
                  [&](CRTCData* data) { return data->SendDataPacket(uiValue, pucData, uiLen); });
}

extern "C" int32_t MEDIA_RegRecvDataPacket(uint32_t uiSessionId, void* pfnRecv,
                                           uintptr_t userValue) {
  API_LOG(kLogInfo, "Enter sessionId %u", uiSessionId);
  // On a session without a data object the registration is logged as an error and answered with
  // success, and nothing is remembered. The function has to be registered again if a data object
  // appears later.
  return DataCall(__func__, uiSessionId, MEDIA_FAILURE, MEDIA_SUCCESS, [&](CRTCData* data) {
    data->RegRecvDataPacket(pfnRecv, userValue);
    return MEDIA_SUCCESS;
  });
}

extern "C" int32_t MEDIA_RegSendKeepAlive(uint32_t uiSessionId, void* pfnSend) {
  API_LOG(kLogInfo, "Enter sessionId %u", uiSessionId);
  return DataCall(__func__, uiSessionId, MEDIA_FAILURE, MEDIA_SUCCESS, [&](CRTCData* data) {
    data->RegSendKeepAlive(pfnSend);
    return MEDIA_SUCCESS;
  });
}

extern "C" int32_t MEDIA_RegAuxSendPacketFunc(uint32_t uiSessionId, int32_t iMediaType,
                                              MEDIA_SEND_PACKET_FUNC pfnSend) {
  API_LOG(kLogInfo, "Enter sessionId %u", uiSessionId);
  CMediaHold media(uiSessionId);
  if (!media) {
    API_LOG(kLogError, "Leave. sessionId(%u) invalid", uiSessionId);
    return MEDIA_FAILURE;
  }
  // For aux the session id is only checked for existence. The function goes to the process-wide
  // aux manager, so registering through one session replaces what another one set. For data it
  // belongs to the session's own data object. Any other type is accepted without effect.
  if (iMediaType == MEDIA_TYPE_AUX) {
    CRTCAuxManager::GetInstance()->UpdateSendRtpCallback(pfnSend);
  } else if (iMediaType == MEDIA_TYPE_DATA && media->m_pData != nullptr) {
    media->m_pData->SetSendPacketFunc(pfnSend);
  }
  return MEDIA_SUCCESS;
}

extern "C" int32_t MEDIA_SendPacket(uint32_t uiSessionId, uint32_t uiValue1, uint32_t uiValue2,
                                    uint32_t uiValue3) {
  return DataCall(__func__, uiSessionId, kFailed, kFailed,
                  [&](CRTCData* data) { return data->SendPacket(uiValue1, uiValue2, uiValue3); });
}

extern "C" int32_t MEDIA_SetDataSocket(uint32_t uiSessionId, int32_t iSocket) {
  API_LOG(kLogInfo, "Enter sessionId %u,fd %d", uiSessionId, iSocket);
  return DataCall(__func__, uiSessionId, MEDIA_FAILURE, MEDIA_SUCCESS, [&](CRTCData* data) {
    data->SetDataSocket(iSocket);
    return MEDIA_SUCCESS;
  });
}

extern "C" int32_t MEDIA_SendEmptyPacket(uint32_t uiSessionId, uint32_t enMediaType) {
  API_LOG(kLogDebug, "Enter");
  CMediaHold media(uiSessionId);
  if (!media) {
    API_LOG(kLogError, "Leave. sessionId(%u) invalid", uiSessionId);
    return MEDIA_FAILURE;
  }
  // Only audio has an empty packet to send through this export; other types answer success and
  // send nothing.
  if (enMediaType == MEDIA_TYPE_AUDIO && media->GetAudio() != nullptr) {
    media->GetAudio()->SendEmptyPacket(0);
  }
  API_LOG(kLogDebug, "Leave");
  return MEDIA_SUCCESS;
}

extern "C" int32_t MEDIA_Aux_SetSrtpInfo(uint32_t uiSessionId, uint32_t uiValue,
                                         const MEDIA_SRTP_PARAMS* pstSrtp) {
  if (pstSrtp == nullptr) {
    API_LOG(kLogError, "param is null.");
    return kFailed;
  }
  API_LOG(kLogInfo, "Enter sessionId %u", uiSessionId);
  CMediaHold media(uiSessionId);
  if (!media) {
    API_LOG(kLogError, "Leave. sessionId(%u) invalid", uiSessionId);
    return MEDIA_FAILURE;
  }
  media->AuxSetSrtpInfo(uiValue, pstSrtp);
  return MEDIA_SUCCESS;
}

extern "C" int32_t MEDIA_Aux_DataConf_RecvPacket(uint32_t uiSessionId, uint32_t uiValue,
                                                 const uint8_t* pucData, uint32_t uiLen) {
  {
    // The reference covers only the note to the session that an aux packet arrived. It is released
    // at the end of the block, before the packet itself goes to the aux manager, so handling the
    // packet does not keep the session alive.
    CMediaHold media(uiSessionId);
    if (!media) {
      API_LOG(kLogError, "sessionId %u invalid", uiSessionId);
      return kFailed;
    }
    media->NotifyRecvPacket(kEmptySlotAux);
  }
  // The manager is process-wide and is not told the session id. The session lookup above still
  // matters, since a packet for an unknown session returns there and does not reach the manager.
  CRTCAuxManager::GetInstance()->AuxRecvPacket(uiValue, pucData, uiLen);
  return MEDIA_SUCCESS;
}

extern "C" int32_t MEDIA_TrackTmmbr(const void* pstTrack) {
  // Fails without a log line, unlike the other null checks. For any other pointer the answer is
  // the one the aux manager gives.
  if (pstTrack == nullptr) {
    return kFailed;
  }
  return CRTCAuxManager::GetInstance()->NotifyCommonTrack(kTrackKindTmmbr, pstTrack,
                                                          kTrackTmmbrLength);
}

// ---- the session's audio rate for the video TMMBR ----
namespace {
// One flag for the whole process, 0 at the start. It is atomic so that the setter and the reader
// below may run on different threads without a lock.
std::atomic<uint32_t> g_videoTmmbrAudioDeducted{0};
}  // namespace

void SetVideoTmmbrAudioDeducted(uint32_t deducted) { g_videoTmmbrAudioDeducted = deducted; }
uint32_t IsVideoTmmbrAudioDeducted() { return g_videoTmmbrAudioDeducted.load(); }

// Answers for the first session only, not for the sum of all. No session, no audio object and no
// statistics all give 0, which a caller cannot tell from a real rate of 0.
uint32_t GetTotalBitrateAudioDirect() {
  FirstMediaHold media;
  if (media.get() == nullptr) {
    MEDIA_LOG(kLogError, "media is null");
    return 0;
  }
  // Borrowed from the session, whose reference is held by `media` until the result has been
  // computed. Neither this pointer nor the statistics object may be used after the function
  // returns.
  CRTCAudio* audio = media.get()->GetAudio();
  if (audio == nullptr || audio->GetStatistics() == nullptr) {
    return 0;
  }
  return audio->GetStatistics()->GetTotalBitrate();
}
