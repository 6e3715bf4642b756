// The aux manager's share control: the local share's prepare, start and stop
// (with the "open only when watched" mode), camera and cast share, the remote
// shares' down streams, the choice of the up stream's bandwidth by codec
// class and motion type, and the small entry points the streams call back.
//
// Every step that needs the aux media session holds it through AuxShareMediaHold
// (one use reference for the step); without a session the step logs
// "dataconf media is invalid" and does no more.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "media/common/media_log.h"
#include "media/dataconf/rtc_aux_manager.h"
#include "media/dataconf/rtc_aux_sdk_wrapper.h"
#include "media/dataconf/rtc_aux_share_records.h"
#include "media/dataconf/rtc_aux_wb_manager.h"
#include "media/dataconf/rtc_media_aux.h"
#include "media/dataconf/wuj_conf_entry_points.h"
#include "platform/config_store/wuj_global_cfg.h"
#include "support/securec/securec.h"

namespace {

// The aux media session for one step: looked up by id with a use reference,
// released with the scope. `func` names the step in the missing-session line.
class AuxShareMediaHold {
 public:
  // Pass logMissing as false where having no session is an ordinary answer or where the caller
  // writes its own message.
  AuxShareMediaHold(uint32_t sessionId, const char* func, bool logMissing = true)
      : m_media(CMediaAux::GetMediaObject(sessionId)) {
    if (m_media == nullptr && logMissing) {
      MEDIA_LOG_FUNC(func, kLogError, "dataconf media is invalid");
    }
  }
  ~AuxShareMediaHold() {
    if (m_media != nullptr) {
      m_media->DecRef();
    }
  }
  // A copy would hold the same pointer without a reference of its own, and the two destructors
  // would then release one reference twice.
  AuxShareMediaHold(const AuxShareMediaHold&) = delete;
  AuxShareMediaHold& operator=(const AuxShareMediaHold&) = delete;
  explicit operator bool() const { return m_media != nullptr; }
  CMediaAux* operator->() const { return m_media; }

 private:
  // Null when the lookup found no session; callers must test the object before using the arrow
  // operator.
  CMediaAux* m_media;
};

// An item that is not configured reads as 0, which the callers treat as switched off or as no
// lower limit.
uint32_t ShareItem(uint32_t id) { return static_cast<uint32_t>(WujGetGlobalInt32CfgWithDefVal(id, 0)); }

// Share codec ids of the conference (the engine's encoder codec types:
// H.265 and H.264 hardware, H.264 software) and the codec class each gives.
constexpr uint64_t kShareCodecH265 = 1031;
constexpr uint64_t kShareCodecH264Hw = 1001;
constexpr uint64_t kShareCodecH264Sw = 1000;

// Codec classes whose still pictures may use the VIP bandwidth.
bool IsVipCodecClass(uint32_t codecType) { return codecType == 0 || codecType == 3; }

// Target kind of wuj_conf_as_attach / detach for a render handle.
constexpr int32_t kAuxAttachRender = 5;
// Bit count handed with a view or a resolution change.
constexpr uint32_t kAuxViewBitCount = 32;

// ConvertUpCodecType: conference codec words -1..6.
uint32_t ConvertUpCodecType(int32_t codecWord) {
  // The index is the word plus one, so that -1 lands on the first entry: -1 gives 4, 0 gives 2, 1
  // gives 0, 2 gives 1 and 4 gives 3. Words outside the table get 2 before the array is touched.
  static constexpr uint32_t kTypes[] = {4, 2, 0, 1, 2, 3, 2, 2};
  if (codecWord < -1 || codecWord > 6) {
    return 2;
  }
  return kTypes[codecWord + 1];
}

// ConvertDownCodecType: negotiated types 0..3.
uint32_t ConvertDownCodecType(uint32_t type) {
  // The types are rotated by one: 0 gives 1, 1 gives 2, 2 gives 3 and 3 gives 0. Anything above 3
  // falls back to 2.
  static constexpr uint32_t kTypes[] = {1, 2, 3, 0};
  return type > 3 ? 2 : kTypes[type];
}

// Only two numbers are rewritten, 109 to 107 and 124 to 125; the rest pass unchanged. OpenUpStream
// applies this to the up stream alone, and the down stream's payload types go out as negotiated.
uint16_t ConvertAuxPayloadType(uint16_t payloadType) {
  if (payloadType == 109) {
    return 107;
  }
  if (payloadType == 124) {
    return 125;
  }
  return payloadType;
}

// Used for log lines, so that only the low 16 bits of a handle are written there.
uint32_t ShareLow16(uint64_t handle) { return static_cast<uint32_t>(handle & 0xFFFF); }

// The 16-byte block of sub-codes 26 and 30: {user number, 1, 0}.
void NotifyUserBlock(CRTCAuxManager* manager, int32_t subCode, uint64_t userNo, const char* func) {
  struct UserBlock {
    uint64_t userNo;
    uint32_t one;
    uint32_t zero;
  };
  // The receiver gets just a pointer and a length, so a change of layout has to fail at build
  // time.
  static_assert(sizeof(UserBlock) == kAuxUserBlockLen, "user block is 16 bytes");
  // The block must come from the malloc family and must outlive this call: it is handed over with
  // the event and is not freed here. calloc also supplies the value of the zero field.
  UserBlock* block = static_cast<UserBlock*>(calloc(1, sizeof(UserBlock)));
  if (block == nullptr) {
    MEDIA_LOG_FUNC(func, kLogError, "new error");
    return;
  }
  block->userNo = userNo;
  block->one = 1;
  manager->NotifyAuxEvent(subCode, 0, 0, block, static_cast<int32_t>(sizeof(UserBlock)));
}

}  // namespace

// ---- the local share ----

int32_t CRTCAuxManager::PrepareScreenShare() {
  MEDIA_LOG(kLogInfo, "Prepare screen share.");
  // Held for the whole prepare, so two callers cannot both ask the conference. The second waits
  // here, then finds m_auxInfoPrepared set and returns 0.
  CRTCAutoLock prepare(&m_prepareLock);
  AuxShareInfo info;
  {
    CRTCAutoLock hold(&m_auxInfoLock);
    if (m_auxInfoPrepared != 0) {
      MEDIA_LOG(kLogInfo, "auxinfo is already prepared");
      return 0;
    }
    info = m_auxInfo;
  }
  // m_auxInfoLock is not held across the conference: its start message
  // (2176) takes that lock on the conference's thread, possibly while the
  // prepare still waits for that thread.
  const uint64_t handle = m_confHandle.load();
  // Works on the local copy, which reaches m_auxInfo only after success. On failure
  // m_auxInfoPrepared stays 0, so the next call tries again, and the error goes out both as an
  // event and as the return value.
  const int32_t ret = aux_sdk::PrepareScreenShareConf(handle, &info);
  if (ret != 0) {
    NotifyAuxEvent(kAuxSubShareFailed, 0, ret, nullptr, 0);
    return ret;
  }
  MEDIA_LOG(kLogInfo, "update aux info. handler: %u", ShareLow16(info.encoderHandle));
  {
    // A start message that came meanwhile holds the newer description.
    CRTCAutoLock hold(&m_auxInfoLock);
    // The flag is tested a second time because the lock was released during the conference call.
    // If it is already 1, the local copy is dropped.
    if (m_auxInfoPrepared == 0) {
      m_auxInfo = info;
      m_auxInfoPrepared = 1;
    }
  }
  aux_sdk::StartShareConf(handle);
  return 0;
}

void CRTCAuxManager::PreStartScreenShare() { AuxShareMediaHold media(m_streamSessionId.load(), "PreStartScreenShare"); }

int32_t CRTCAuxManager::StartScreenShare() {
  AuxShareInfo info;
  {
    CRTCAutoLock hold(&m_auxInfoLock);
    // This first copy serves the log line alone; it is read again after the prepare.
    info = m_auxInfo;
  }
  MEDIA_LOG(kLogInfo, "dataconf start screen share. ssrc: %u", info.ssrc);
  const int32_t ret = PrepareScreenShare();
  if (ret != 0) {
    MEDIA_LOG(kLogError, "PrepareScreenShare failed!");
    return ret;
  }
  {
    CRTCAutoLock hold(&m_auxInfoLock);
    // Has to be read after PrepareScreenShare, which may have replaced m_auxInfo. The earlier copy
    // could still lack the encoder handle and codec word that OpenUpStream needs.
    info = m_auxInfo;
  }
  OpenUpStream(info);
  m_shareStarted.store(1);
  return 0;
}

// The conference is stopped and the flags are cleared before the session is looked up, so a stop
// without a session still resets the share state. The conference's result is only logged and does
// not hold back the rest.
void CRTCAuxManager::StopStartShare() {
  MEDIA_LOG(kLogInfo, "stop share start.");
  const int32_t ret = static_cast<int32_t>(WUJ_CONF(wuj_conf_as_stop, m_confHandle.load()));
  {
    CRTCAutoLock hold(&m_auxInfoLock);
    // Makes the next PrepareScreenShare ask the conference again instead of returning early with
    // the old description.
    m_auxInfoPrepared = 0;
  }
  m_pendingStart.store(0);
  m_shareStarted.store(0);
  AuxShareMediaHold media(m_streamSessionId.load(), "StopStartShare", false);
  if (!media) {
    MEDIA_LOG(kLogError, "media is null");
    return;
  }
  media->CloseUpStream();
  MEDIA_LOG(kLogInfo, "stop screen share. ret: %d", ret);
}

// Closes the media side only: the conference is not told, and m_auxInfoPrepared, m_pendingStart
// and m_shareStarted keep their values. StopStartShare is the full stop.
void CRTCAuxManager::StopStartShareNotify() {
  MEDIA_LOG(kLogInfo, "close up stream.");
  AuxShareMediaHold media(m_streamSessionId.load(), "StopStartShareNotify");
  if (!media) {
    return;
  }
  if (media->IsUpStreamOpen()) {
    media->CloseUpStream();
  } else {
    MEDIA_LOG(kLogError, "not open. return.");
  }
}

// The order is annotation, reception, render, then the event, so the user hears of the cancelled
// watch after the three conference calls were made. A failing call does not end the sequence; the
// first two results are logged.
void CRTCAuxManager::StopRecvShare(uint64_t userNo, uint32_t isReset) {
  MEDIA_LOG(kLogInfo, "stop recv share start. userNo: %llu, isReset: %d", static_cast<unsigned long long>(userNo),
            static_cast<int32_t>(isReset));
  const uint64_t handle = m_confHandle.load();
  int32_t ret = static_cast<int32_t>(WUJ_CONF(wuj_conf_as_end_annotation, handle, userNo, 0u));
  MEDIA_LOG(kLogInfo, "wuj_conf_as_end_annotation. ret: %d", ret);
  ret = static_cast<int32_t>(WUJ_CONF(wuj_conf_as_stop_recv, handle, userNo, isReset));
  MEDIA_LOG(kLogInfo, "stop screen share. ret: %d", ret);
  WUJ_CONF(wuj_conf_as_detach, handle, userNo, kAuxAttachRender, isReset);
  MEDIA_LOG(kLogInfo, "notify user cancel watch share: %llu", static_cast<unsigned long long>(userNo));
  NotifyUserBlock(this, kAuxSubCancelWatch, userNo, "StopRecvShare");
}

// Acts on the stream only in needWatch mode. An open request with needWatch 1 and a closed stream
// starts it now; with needWatch 0, or with the stream already open, it just sets m_pendingStart. A
// close request with needWatch 0 changes nothing and still returns 0. The return is -1 for a null
// request or a missing session.
int32_t CRTCAuxManager::UpdateUpStream(const void* request) {
  if (request == nullptr) {
    MEDIA_LOG(kLogError, "mediaStream is nullptr!");
    return -1;
  }
  AuxUpStreamRequest req;
  // The request is untyped, so it is copied into a local record, which puts no alignment demand on
  // the caller. It must be at least as long as AuxUpStreamRequest.
  memcpy(&req, request, sizeof(req));
  AuxShareMediaHold media(m_streamSessionId.load(), "UpdateUpStream");
  if (!media) {
    return -1;
  }
  const bool open = media->IsUpStreamOpen();
  const uint32_t needWatch = m_needWatch.load();
  MEDIA_LOG(kLogInfo, "isUpStreamOpen: %d, needWatch: %d", open ? 1 : 0, static_cast<int32_t>(needWatch));
  if (req.open != 0) {
    if (!open && needWatch != 0) {
      MEDIA_LOG(kLogInfo, "Open AuxUpStream");
      media->AuxStartScreenShare();
    } else {
      m_pendingStart.store(1);
    }
  } else if (needWatch != 0) {
    MEDIA_LOG(kLogInfo, "Close AuxUpStream");
    media->CloseUpStream();
    m_shareStarted.store(0);
  }
  return 0;
}

void CRTCAuxManager::UpdateUpStreamNeedWatch(uint32_t needWatch) {
  MEDIA_LOG(kLogInfo, "isUpStreamNeedWatch: %d", static_cast<int32_t>(needWatch));
  // Stores the mode and nothing else; a stream that is already open or closed stays so until the
  // next UpdateUpStream reads the value.
  m_needWatch.store(needWatch);
}

void CRTCAuxManager::PreStartCameraShare(const AuxCameraShareRecord* record) {
  if (record == nullptr) {
    return;
  }
  // One block carries both strings at fixed places: the name from offset 0 and the id from
  // kAuxCameraNameSize. SetSharingCamera gets the block whole, so the offsets here and in the two
  // memcpy calls below must agree.
  char block[kAuxCameraBlockSize];
  memset(block, 0, sizeof(block));
  // The count is one less than the field, so a longer name is cut and still ends in a terminator.
  // The same holds for the id.
  const errno_t nameRet = strncpy_s(block, kAuxCameraNameSize, record->cameraName, kAuxCameraNameSize - 1);
  const errno_t idRet =
      strncpy_s(block + kAuxCameraNameSize, kAuxCameraIdSize, record->cameraId, kAuxCameraIdSize - 1);
  if (nameRet + idRet != 0) {
    MEDIA_LOG(kLogInfo, "strcpy_s is error: %d", nameRet + idRet);
  }
  {
    std::lock_guard<std::mutex> hold(m_recordLock);
    // A camera id left from an earlier call means a change of camera. This affects only the log,
    // as both fields are overwritten either way.
    if (m_sharedCameraId[0] != '\0') {
      MEDIA_LOG(kLogInfo, "is change camera, m_sharedCameraId");
    }
    memcpy(m_sharedCameraName, block, sizeof(m_sharedCameraName));
    memcpy(m_sharedCameraId, block + kAuxCameraNameSize, sizeof(m_sharedCameraId));
  }
  // From here on m_recordLock is free; the conference calls use the local block and the caller's
  // record, not the members.
  const uint64_t handle = m_confHandle.load();
  aux_sdk::SetSharingCamera(handle, block);
  aux_sdk::SetShareType(handle, 3);
  aux_sdk::SetShareStrategy(handle, record->shareStrategy);
}

// A result of 0 says that a session was there to take the start call, not that the stream is open;
// 1 means that there was no session.
int32_t CRTCAuxManager::StartCameraShareSync() {
  AuxShareMediaHold media(m_streamSessionId.load(), "StartCameraShareSync");
  if (!media) {
    return 1;
  }
  media->AuxStartScreenShare();
  return 0;
}

void CRTCAuxManager::GetStartShareParams(void* record) {
  if (record == nullptr) {
    MEDIA_LOG(kLogInfo, "null ptr");
    return;
  }
  // The conference fills the caller's record first, and the kept copy is then taken from it. The
  // record must be large enough for AuxStartShareParams.
  aux_sdk::GetConfShareData(m_confHandle.load(), record);
  const AuxStartShareParams* params = static_cast<const AuxStartShareParams*>(record);
  {
    std::lock_guard<std::mutex> hold(m_recordLock);
    // Bytes 4 to 39: the share type stays the caller's.
    m_startShareParams = *params;
    // Cleared in the kept copy alone; the caller's record, which is also what the log line reads,
    // keeps its share type.
    m_startShareParams.shareType = 0;
  }
  MEDIA_LOG(kLogInfo,
            "start share params: width: %u, height: %u, framerate: %u, codec type: %d, shareParam type: %d",
            params->width, params->height, params->frameRate, static_cast<int32_t>(m_codecType.load()),
            params->shareType);
}

// Returns 0 for a null record as well, so the result does not tell whether anything was applied.
int32_t CRTCAuxManager::SetCastShareParam(const void* record) {
  if (record == nullptr) {
    return 0;
  }
  const AuxCastShareParam* given = static_cast<const AuxCastShareParam*>(record);
  AuxCastShareParam cast;
  memset(&cast, 0, sizeof(cast));
  // Copies at most one character less than the field, so a longer text is cut and stays
  // terminated. An error is logged and the other fields are still taken over.
  if (strncpy_s(cast.castText, sizeof(cast.castText), given->castText, sizeof(cast.castText) - 1) != EOK) {
    MEDIA_LOG(kLogError, "secure func return err");
  }
  cast.extCameraType = given->extCameraType;
  cast.passedWord = given->passedWord;
  cast.viewWidth = given->viewWidth;
  cast.viewHeight = given->viewHeight;
  cast.frameRate = given->frameRate;
  cast.encoderMethod = given->encoderMethod;
  cast.extCameraId = given->extCameraId;
  cast.codecType = given->codecType;
  {
    std::lock_guard<std::mutex> hold(m_recordLock);
    m_castShareParam = cast;
  }
  // Uses the local copy after m_recordLock is released, so the lock is not held during the
  // conference calls.
  ApplyCastShareParam(cast);
  return 0;
}

void CRTCAuxManager::ApplyCastShareParam(const AuxCastShareParam& cast) {
  const uint64_t handle = m_confHandle.load();
  // One variable carries the parameters in turn, handed over by address with its size. It
  // therefore has to be set again right before each SetShareParam.
  uint32_t value = cast.codecType;
  aux_sdk::SetShareParam(handle, kAuxParamCodecType, &value, sizeof(value));
  WUJ_CONF(wuj_conf_set_encoder_method, handle, cast.encoderMethod);
  WUJ_CONF(wuj_conf_as_view_create, handle, cast.viewWidth, cast.viewHeight, kAuxViewBitCount);
  value = cast.frameRate;
  aux_sdk::SetShareParam(handle, kAuxParamFrameRate, &value, sizeof(value));
  // The capture type is set for encoder method 3 alone; with other methods this function leaves
  // the conference's capture type as it was.
  if (cast.encoderMethod == 3) {
    value = 5;
    aux_sdk::SetShareParam(handle, kAuxParamCaptureType, &value, sizeof(value));
  }
  CheckSafeFuncRet("secure error", "memset_s", memset_s(&value, sizeof(value), 0, sizeof(value)), 0);
  value = cast.extCameraType;
  aux_sdk::SetShareParam(handle, kAuxParamExtCameraType, &value, sizeof(value));
  CheckSafeFuncRet("secure error", "memset_s", memset_s(&value, sizeof(value), 0, sizeof(value)), 0);
  value = cast.extCameraId;
  aux_sdk::SetShareParam(handle, kAuxParamExtCameraId, &value, sizeof(value));
}

void CRTCAuxManager::SetAuxUpStreamSsrc(uint32_t ssrc) {
  MEDIA_LOG(kLogInfo, "ssrc: %u", ssrc);
  CRTCAutoLock hold(&m_auxInfoLock);
  // This field also feeds the empty packets, the up stream's parameters and the upStreamSsrc of a
  // down stream, so a change shows the next time one of them is built.
  m_auxInfo.ssrc = ssrc;
}

void CRTCAuxManager::OpenUpStream(const AuxShareInfo& info) {
  // Must come before the bandwidth is chosen, because GetMaxBWEByCodecAndMotionType reads
  // m_motionType. A motion type left from the previous share would otherwise keep a new still
  // picture off the VIP bandwidth.
  m_motionType.store(0);
  AuxUpStreamParams params;
  memset(&params, 0, sizeof(params));
  params.startBandwidth = GetMaxBWEByCodecAndMotionType();
  params.maxBandwidth = GetMaxBWEByCodecAndMotionType();
  if (ShareItem(kAuxCfgMinUpBandwidthOn) != 0) {
    // The floor can only raise the values: with a floor of 3000, a chosen 2000 becomes 3000 and a
    // chosen 4000 stays. Start and maximum get the same treatment, so they stay equal.
    const uint32_t floor = ShareItem(kAuxCfgMinUpBandwidth);
    params.startBandwidth = std::max(params.startBandwidth, floor);
    params.maxBandwidth = std::max(params.maxBandwidth, floor);
  }
  params.encoderHandle = info.encoderHandle;
  params.encodeType = ConvertUpCodecType(info.codecWord);
  params.payloadType = ConvertAuxPayloadType(info.payloadType);
  params.sessionId = m_qelRoomId.load();
  params.msgCallback = AuxUpStreamMsgCallback;
  params.ssrc = info.ssrc;
  MEDIA_LOG(kLogInfo, "open up stream: %u, uiMaxBandwidth:%d, encoderHandle: %u",
            static_cast<uint32_t>(info.codecWord), static_cast<int32_t>(params.maxBandwidth),
            ShareLow16(info.encoderHandle));
  AuxShareMediaHold media(m_streamSessionId.load(), "OpenUpStream");
  if (!media) {
    return;
  }
  // A stream left open is closed first, so a repeated start opens a new one with the new encoder
  // handle and SSRC instead of a second beside it.
  if (media->IsUpStreamOpen()) {
    MEDIA_LOG(kLogInfo, "close up stream");
    media->CloseUpStream();
  }
  media->OpenUpStream(&params);
}

void CRTCAuxManager::OpenUpStreamFailed(int32_t result) {
  MEDIA_LOG(kLogError, "openupstream failed.");
  // Negative results are folded into one code, while zero and positive ones pass through: -1 is
  // reported as kAuxUpStreamOpenFailed and 7 as 7.
  NotifyAuxEvent(kAuxSubShareFailed, 0, result < 0 ? kAuxUpStreamOpenFailed : result, nullptr, 0);
}

// ---- remote shares ----

void CRTCAuxManager::OpenDownStreamTrox(const AuxRecvShareMsg* share) {
  if (share == nullptr) {
    return;
  }
  MEDIA_LOG(kLogInfo, "open down stream: %u, decWidth: %u, decHeight: %u",
            static_cast<uint32_t>(share->decoderHandle), share->decWidth, share->decHeight);
  {
    // The inner scope drops the session reference before the user is notified. The returns inside
    // it leave the whole function, so a missing session or an unchanged decoder sends no event.
    AuxShareMediaHold media(m_streamSessionId.load(), "OpenDownStreamTrox");
    if (!media) {
      return;
    }
    const uint32_t ssrc = media->GetSsrcByUserNo(share->userNo);
    // The same decoder handle and size for this SSRC mean the stream is already set up, so a
    // repeated message neither reopens it nor notifies the user twice.
    if (!media->IsDecChannelChanged(ssrc, share->decoderHandle, share->decWidth, share->decHeight)) {
      MEDIA_LOG(kLogWarning, "decchannel not change");
      return;
    }
    AuxDownStreamParams params;
    memset(&params, 0, sizeof(params));
    const AuxNegotiateData negotiated = NegotiateData();
    // The negotiated count is capped at the size of the codec arrays, so a larger number cannot
    // drive the loop past their end. codecNum below reports the capped count.
    const uint32_t count = std::min(negotiated.decCodecNum, kAuxNegotiateCodecs);
    for (uint32_t i = 0; i < count; ++i) {
      params.codecs[i].codecType = ConvertDownCodecType(negotiated.decCodec[i].type);
      params.codecs[i].payloadType = static_cast<uint16_t>(negotiated.decCodec[i].pt);
    }
    params.codecNum = static_cast<uint16_t>(count);
    // Takes the larger of the stored receive limit and the configured maximum: 2000 and 4000 give
    // 4000. A limit below the configured maximum therefore has no effect here.
    params.currBandwidth = std::max(m_recvMaxBandwidth.load(), ShareItem(kAuxCfgMaxBandwidth));
    params.maxBandwidth = std::max(m_recvMaxBandwidth.load(), ShareItem(kAuxCfgMaxBandwidth));
    params.decoder = share->decoderHandle;
    params.decWidth = share->decWidth;
    params.decHeight = share->decHeight;
    params.msgCallback = AuxDownStreamMsgCallback;
    params.userNo = share->userNo;
    params.sessionId = m_qelRoomId.load();
    {
      // Held just for this read, and released before the session opens the stream.
      CRTCAutoLock hold(&m_auxInfoLock);
      params.upStreamSsrc = m_auxInfo.ssrc;
    }
    MEDIA_LOG(kLogInfo, "downStreamParams.upStreamSsrc: %u", params.upStreamSsrc);
    media->OpenDownStreamTrox(&params);
  }
  MEDIA_LOG(kLogInfo, "notify user receive share: %llu", static_cast<unsigned long long>(share->userNo));
  NotifyUserBlock(this, kAuxSubRecvShare, share->userNo, "OpenDownStreamTrox");
}

// Starts reception in the conference and ties the share to its render handle. The media session's
// down stream is not touched here; OpenDownStreamTrox opens that.
void CRTCAuxManager::OpenDownStreamAux(const AuxDownStreamShare* share) {
  if (share == nullptr) {
    return;
  }
  MEDIA_LOG(kLogInfo, "recv share. ssrc: %u, width: %u, height: %u, type: %d, render: %u, userNo: %llu, renderMode: %u",
            share->ssrc, share->width, share->height, static_cast<int32_t>(share->type),
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(share->render)),
            static_cast<unsigned long long>(share->userNo), share->renderMode);
  const uint64_t handle = m_confHandle.load();
  WujConfAsViewInfo view;
  memset(&view, 0, sizeof(view));
  view.width = share->width;
  view.height = share->height;
  // Only the low half of the SSRC is passed as the source: 0x12345678 gives 0x5678. It follows the
  // user number in view.rest, and the memset above leaves the remainder zero.
  const uint16_t source = static_cast<uint16_t>(share->ssrc & 0xFFFF);
  memcpy(view.rest, &share->userNo, sizeof(share->userNo));
  memcpy(view.rest + sizeof(share->userNo), &source, sizeof(source));
  WUJ_CONF(wuj_conf_as_recv_start, handle, &view);
  // Detaching first removes an earlier render of this user before the new one is attached. The
  // last argument, where StopRecvShare hands on isReset, is 1 here and 0 in
  // UpdateDownStreamRender.
  WUJ_CONF(wuj_conf_as_detach, handle, share->userNo, kAuxAttachRender, 1u);
  WUJ_CONF(wuj_conf_as_attach, handle, share->userNo, kAuxAttachRender, share->render,
           static_cast<int32_t>(share->renderMode));
}

void CRTCAuxManager::UpdateDownStreamRender(const AuxDownStreamShare* share) {
  if (share == nullptr) {
    return;
  }
  MEDIA_LOG(kLogInfo, "update share. ssrc: %u, width: %u, height: %u, type: %d, render: %u, userNo: %llu",
            share->ssrc, share->width, share->height, static_cast<int32_t>(share->type),
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(share->render)),
            static_cast<unsigned long long>(share->userNo));
  MEDIA_LOG(kLogInfo, "update render");
  const uint64_t handle = m_confHandle.load();
  // Swaps the render of a share that is already being received: detach, then attach, with no new
  // wuj_conf_as_recv_start.
  WUJ_CONF(wuj_conf_as_detach, handle, share->userNo, kAuxAttachRender, 0u);
  WUJ_CONF(wuj_conf_as_attach, handle, share->userNo, kAuxAttachRender, share->render,
           static_cast<int32_t>(share->renderMode));
}

void CRTCAuxManager::UpdateDownStream(const void* request) {
  if (request == nullptr) {
    return;
  }
  AuxDownStreamInfo info;
  memcpy(&info, request, sizeof(info));
  {
    std::lock_guard<std::mutex> hold(m_recordLock);
    // Kept before the session is looked up, so an update that finds no session is not lost:
    // AuxReOpenDownStream can hand it in again later.
    m_downStreamInfo = info;
  }
  MEDIA_LOG(kLogInfo, "downStreamInfo. streamNum: %u", info.streamNum);
  AuxShareMediaHold media(m_streamSessionId.load(), "UpdateDownStream");
  if (media) {
    media->UpdateDownStreams(&info);
  }
}

void CRTCAuxManager::AuxReOpenDownStream() {
  MEDIA_LOG(kLogInfo, "reopen down stream.");
  AuxDownStreamInfo info;
  {
    std::lock_guard<std::mutex> hold(m_recordLock);
    // Copied out so that the lock is free before UpdateDownStream, which takes the same
    // std::mutex. Calling it from inside this scope would deadlock.
    info = m_downStreamInfo;
  }
  UpdateDownStream(&info);
}

void CRTCAuxManager::SendIdrRequest(uint64_t userNo) {
  MEDIA_LOG(kLogInfo, "send idr request. userNo: %llu", static_cast<unsigned long long>(userNo));
  AuxShareMediaHold media(m_streamSessionId.load(), "SendIdrRequest");
  if (media) {
    // Callers know users and the session knows streams, so the user number is turned into an SSRC
    // first. SendExpectFrameRateRequest does the same.
    media->DownStreamSendIdrRequest(media->GetSsrcByUserNo(userNo));
  }
}

void CRTCAuxManager::SendExpectFrameRateRequest(uint64_t userNo, uint32_t frameRate) {
  MEDIA_LOG(kLogInfo, "send expect frame rate request. userNo: %llu, expectFrameRate: %u",
            static_cast<unsigned long long>(userNo), frameRate);
  AuxShareMediaHold media(m_streamSessionId.load(), "SendExpectFrameRateRequest");
  if (media) {
    media->DownStreamSendExpectFrameRateRequest(media->GetSsrcByUserNo(userNo), frameRate);
  }
}

void CRTCAuxManager::HandleCurrentPageInd(uint32_t docId, uint32_t pageId) {
  AuxShareMediaHold media(m_streamSessionId.load(), "HandleCurrentPageInd");
  if (media) {
    media->HandleCurrentPageInd(docId, pageId);
  }
}

// ---- bandwidth ----

void CRTCAuxManager::ConfigStatisticEncodeType(uint64_t codecId) {
  // Ids that match none of the three constants stay in class 2, which does not count as a VIP
  // class. The known ones map as 1031 to 1, 1001 to 3 and 1000 to 0.
  uint32_t codecType = 2;
  if (codecId == kShareCodecH265) {
    codecType = 1;
  } else if (codecId == kShareCodecH264Hw) {
    codecType = 3;
  } else if (codecId == kShareCodecH264Sw) {
    codecType = 0;
  }
  // The store must precede CheckMaxBWEChanged, which reads the class back from the member.
  // PvcMotionTypeChanged keeps the same order for the motion type.
  m_codecType.store(codecType);
  MEDIA_LOG(kLogInfo, "encode type: %d", static_cast<int32_t>(codecType));
  CheckMaxBWEChanged();
}

void CRTCAuxManager::PvcMotionTypeChanged(uint32_t motionType) {
  MEDIA_LOG(kLogInfo, "motionType changed: %u", motionType);
  m_motionType.store(motionType);
  CheckMaxBWEChanged();
}

uint32_t CRTCAuxManager::GetMaxBWEByCodecAndMotionType() {
  const uint32_t vip = ShareItem(kAuxCfgVipSwitch);
  const uint32_t maxBandwidth = ShareItem(kAuxCfgMaxBandwidth);
  // The codec and motion rules count only when the VIP switch is 1 and the configured maximum is
  // exactly the VIP value. Otherwise the configured maximum is the answer, even when it is 0.
  if (vip != 1 || maxBandwidth != kAuxVipBandwidth) {
    return maxBandwidth;
  }
  const uint32_t serverMax = ShareItem(kAuxCfgServerMaxBitrate);
  const uint32_t codecType = m_codecType.load();
  const uint32_t motionType = m_motionType.load();
  MEDIA_LOG(kLogInfo, "codecType: %u, motionType: %u", codecType, motionType);
  if (IsVipCodecClass(codecType) && motionType == 0) {
    return kAuxVipBandwidth;
  }
  // Moving pictures and the other codec classes get the server's limit, raised to
  // kAuxNormalBandwidthFloor when it is lower or not configured.
  return std::max(serverMax, kAuxNormalBandwidthFloor);
}

// Applies the choice of GetMaxBWEByCodecAndMotionType to a stream that is already running. In
// class 3, a motion type going from 0 to 1 takes a stream at the VIP value down to normal, and
// going back to 0 raises it again. A change of codec class to 1 also ends the VIP value.
void CRTCAuxManager::CheckMaxBWEChanged() {
  AuxShareMediaHold media(m_streamSessionId.load(), "CheckMaxBWEChanged");
  if (!media) {
    return;
  }
  const uint32_t vip = ShareItem(kAuxCfgVipSwitch);
  const uint32_t maxBandwidth = ShareItem(kAuxCfgMaxBandwidth);
  const uint32_t minUp = ShareItem(kAuxCfgMinUpBandwidth);
  const uint32_t current = media->GetUpStreamBandwidth();
  // A stream that sits exactly on the configured minimum is left there. The test for 0 keeps an
  // unset minimum from matching a stream whose bandwidth is 0.
  if (vip != 1 || maxBandwidth != kAuxVipBandwidth || (minUp != 0 && minUp == current)) {
    MEDIA_LOG(kLogInfo, "not vip or maxBwe: %u. return.", minUp);
    return;
  }
  const uint32_t serverMax = ShareItem(kAuxCfgServerMaxBitrate);
  const uint32_t codecType = m_codecType.load();
  MEDIA_LOG(kLogInfo, "currentBwe: %u, codecType: %u, maxBitrateValueServerConfig: %u", current, codecType,
            serverMax);
  if (IsVipCodecClass(codecType) && m_motionType.load() == 0) {
    // Skips the call when the stream already runs at this value, so repeated notices cause no
    // repeated changes.
    if (current != kAuxVipBandwidth) {
      MEDIA_LOG(kLogInfo, "change bwe to VIP");
      media->UpStreamBandWidthChanged(kAuxVipBandwidth);
    }
  } else if (current == kAuxVipBandwidth && serverMax != kAuxVipBandwidth) {
    // Reached only from the VIP value, so a stream at some other bandwidth is not moved. It is
    // also skipped when the server's own limit equals the VIP value, as there is nothing to step
    // down to.
    const uint32_t normal = std::max(serverMax, kAuxNormalBandwidthFloor);
    MEDIA_LOG(kLogInfo, "change bwe to normal: %u", normal);
    media->UpStreamBandWidthChanged(normal);
  }
}

// ---- entry points for the streams and the media API ----

int32_t CRTCAuxManager::AuxRecvPacket(uint32_t pktType, const uint8_t* data, uint32_t length) {
  // An id of 0 means that no session is set, so the packet is dropped quietly with 0. An id whose
  // session cannot be found is logged and gives -1.
  if (m_streamSessionId.load() == 0) {
    return 0;
  }
  AuxShareMediaHold media(m_streamSessionId.load(), "AuxRecvPacket");
  if (!media) {
    return -1;
  }
  media->AuxRecvPacket(pktType, data, length, 0);
  return 0;
}

void CRTCAuxManager::ChangeResolution(const void* record, uint32_t value) {
  if (record == nullptr) {
    return;
  }
  // {u32 width, u32 height}
  uint32_t size[2];
  // Only the first 8 bytes of the record are read. The separate value argument goes to the log and
  // no further.
  memcpy(size, record, sizeof(size));
  MEDIA_LOG(kLogInfo, "width: %u, height: %u, value: %u", size[0], size[1], value);
  AuxShareMediaHold media(m_streamSessionId.load(), "ChangeResolution");
  if (media) {
    media->ChangeResolution(size[0], size[1]);
  }
}

void CRTCAuxManager::ReportResolutionChanged(uint32_t width, uint32_t height) {
  // Goes to the conference, while ChangeResolution above goes to the media session; neither calls
  // the other.
  WUJ_CONF(wuj_conf_as_resolution_changed, m_confHandle.load(), width, height, kAuxViewBitCount);
}

int32_t CRTCAuxManager::NotifyCommonTrack(uint32_t kind, const void* record, uint32_t length) {
  AuxCommonTrack* track = static_cast<AuxCommonTrack*>(calloc(1, sizeof(AuxCommonTrack)));
  if (track == nullptr) {
    MEDIA_LOG(kLogError, "new failed!");
    return -1;
  }
  track->kind = static_cast<int32_t>(kind);
  // The signed test treats a length of 0x80000000 or more as no data, just like 0. The event then
  // goes out with a null data pointer.
  if (record != nullptr && static_cast<int32_t>(length) > 0) {
    void* copy = calloc(1, length);
    if (copy != nullptr) {
      memcpy(copy, record, length);
    }
    track->data = copy;
  }
  // The copy travels inside the record: when nobody takes the event the
  // record is freed on our side, and the copy must go with it.
  void* copy = track->data;
  // On false the record has already been freed, so the data pointer had to be saved beforehand and
  // track must not be read here. On true both blocks belong to the receiver. Freeing a null copy
  // does nothing.
  if (!NotifyAuxEvent(kAuxSubCommonTrack, 0, 0, track, static_cast<int32_t>(sizeof(AuxCommonTrack)))) {
    std::free(copy);
  }
  return 0;
}

void CRTCAuxManager::NotifyIFrameCountTimeout() { NotifyAuxEvent(kAuxSubIFrameCountTimeout, 0, 0, nullptr, 0); }

// Having no session simply means not open, so the hold is told not to log it. HasAuxRecvShare
// answers in the same way.
bool CRTCAuxManager::IsAuxUpStreamOpen() {
  AuxShareMediaHold media(m_streamSessionId.load(), "IsAuxUpStreamOpen", false);
  return media ? media->IsUpStreamOpen() : false;
}

bool CRTCAuxManager::HasAuxRecvShare() {
  AuxShareMediaHold media(m_streamSessionId.load(), "HasAuxRecvShare", false);
  return media ? media->IsDownStreamStarted() : false;
}

// Static because it is handed to the stream as a plain function pointer in OpenUpStream. The 1
// marks the up stream and the down stream's twin passes 0. The message id is cut to 16 bits, so
// 0x10005 would arrive as 5.
void CRTCAuxManager::AuxUpStreamMsgCallback(uint64_t userValue, uint32_t msgId, void* value) {
  WUJ_CONF(wuj_conf_as_message_callback_fun, GetInstance()->m_confHandle.load(), 1u, userValue,
           static_cast<uint16_t>(msgId), static_cast<const void*>(value));
}

void CRTCAuxManager::AuxDownStreamMsgCallback(uint64_t userValue, uint32_t msgId, void* value) {
  WUJ_CONF(wuj_conf_as_message_callback_fun, GetInstance()->m_confHandle.load(), 0u, userValue,
           static_cast<uint16_t>(msgId), static_cast<const void*>(value));
}
