/*
 * Turns encoder requests into single video-engine calls on the channel handle given at
 * construction, and translates the outcome for the caller. The control operations reduce any
 * non-zero engine result to kDataConfErr, registering and deregistering hand the engine's own code
 * back, and reading statistics answers success either way. Failures go through one helper that
 * records them with the operation's text. The user pointer is the only field of the wrapper that
 * changes after construction, and deregistering relies on it.
 */
#include "media/dataconf/rtc_data_aux_encoder.h"

#include <new>

#include "media/common/media_log.h"
#include "media/session/oxe_video_table.h"

namespace data_aux_encoder {

constexpr int32_t kVideoKind = 1;

// Reports a failed engine call once and logs it with the operation's name.
void Report(const char* format, int32_t code, int32_t line) {
  // The line number comes from the caller, because __LINE__ written here would be the same for
  // each failure.
  RTCReportOxeInterfaceError(kVideoKind, format, code, __FILE__, line);
}

// Shortens a handle for the log: 0x7f12ab40 gives ab40. Two channels can share that value, so it
// is a hint and not an identity.
uint32_t HandleLow(OXE_V_HANDLE handle) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle) & 0xFFFFu);
}

}  // namespace data_aux_encoder

CRTCDataConfEncoder* CRTCDataConfEncoder::Create(OXE_V_HANDLE handle) {
  // The nothrow form yields null instead of throwing, so callers must test the result; a non-null
  // wrapper is theirs to delete.
  CRTCDataConfEncoder* encoder = new (std::nothrow) CRTCDataConfEncoder(handle);
  if (encoder == nullptr) {
    MEDIA_LOG(kLogError, "new CRTCDataConfEncoder failed");
  }
  return encoder;
}

CRTCDataConfEncoder::~CRTCDataConfEncoder() {
  MEDIA_LOG_FUNC("~CRTCDataConfEncoder", kLogInfo, "Destructor");
}

int32_t CRTCDataConfEncoder::SendKeyFrame() {
  MEDIA_LOG(kLogInfo, "send key frame");
  const int32_t result = OxeVideoEngine()->Encoder_SetKeyFrame(m_handle);
  if (result != 0) {
    data_aux_encoder::Report("err>OXE_V_Encoder_SetKeyFrame:ret(%d)", result, __LINE__);
    return kDataConfErr;
  }
  return kDataConfOk;
}

int32_t CRTCDataConfEncoder::SetLtrfInfo(uint64_t info, uint32_t flag) {
  MEDIA_LOG(kLogInfo, "set ltrf info");
  const int32_t result = OxeVideoEngine()->Encoder_SetLtrfInfo(m_handle, info, flag);
  if (result != 0) {
    data_aux_encoder::Report("err>OXE_V_Encoder_SetLtrfInfo:ret(%d)", result, __LINE__);
    return kDataConfErr;
  }
  return kDataConfOk;
}

int32_t CRTCDataConfEncoder::SetEncBitrate(uint32_t encoderBitrate, uint32_t totalBitrate) {
  MEDIA_LOG(kLogInfo, "set encode bitrate: %u, %u, %x", encoderBitrate, totalBitrate,
            data_aux_encoder::HandleLow(m_handle));
  OXE_V_BITRATE_PARAMS bitrate;
  // The record is filled by name because the argument order is easy to swap: SetEncBitrate(800,
  // 1000) puts 1000 in uiArsBitrate and 800 in uiEncBitrate.
  bitrate.uiArsBitrate = totalBitrate;
  bitrate.uiEncBitrate = encoderBitrate;
  const int32_t result = OxeVideoEngine()->Encoder_SetBitrate_Ext(m_handle, &bitrate);
  if (result != 0) {
    data_aux_encoder::Report("err>OXE_V_Encoder_SetBitrate:ret(%d)", result, __LINE__);
    return kDataConfErr;
  }
  return kDataConfOk;
}

int32_t CRTCDataConfEncoder::DropFrame() {
  MEDIA_LOG(kLogInfo, "drop frame");
  const int32_t result = OxeVideoEngine()->Encoder_DropFrame(m_handle);
  if (result != 0) {
    data_aux_encoder::Report("err>OXE_V_Encoder_DropFrame:ret(%d)", result, __LINE__);
    return kDataConfErr;
  }
  return kDataConfOk;
}

int32_t CRTCDataConfEncoder::RegisterEncoderDataCallBack(void* user, OXE_V_ENC_DATA_CALLBACK callback) {
  MEDIA_LOG(kLogInfo, "register encoder data callback");
  const int32_t result = OxeVideoEngine()->Encoder_SetDataCallBack(
      m_handle, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(user)), callback);
  if (result != 0) {
    data_aux_encoder::Report("err>OXE_V_Encoder_SetPktCallBack failed. ret:%d", result, __LINE__);
    return result;
  }
  // Deregistering passes this pointer back to the engine, so a refused call must not replace the
  // one from an earlier accepted registration.
  m_user = user;
  return result;
}

int32_t CRTCDataConfEncoder::DeregisterEncoderDataCallback() {
  MEDIA_LOG(kLogInfo, "deregister encoder data callback");
  // Deregistering is the same engine call with a null function. m_user is not cleared, so User()
  // still returns the old pointer afterwards.
  const int32_t result = OxeVideoEngine()->Encoder_SetDataCallBack(
      m_handle, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(m_user)), nullptr);
  if (result != 0) {
    data_aux_encoder::Report("err>OXE_V_Encoder_SetPktCallBack failed. ret:%d", result, __LINE__);
  }
  return result;
}

int32_t CRTCDataConfEncoder::GetSendStatisticInfo(OXE_V_ENC_STATISTICS* stat) {
  if (stat == nullptr) {
    return kDataConfOk;
  }
  const int32_t result = OxeVideoEngine()->Encoder_GetStatistics(m_handle, 0, stat);
  // A failure reaches the error store only; the caller cannot tell from the result whether `stat`
  // was filled.
  if (result != 0) {
    data_aux_encoder::Report("err>OXE_V_Encoder_GetStatistics:ret(%d)", result, __LINE__);
  }
  return kDataConfOk;
}
