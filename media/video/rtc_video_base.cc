/*
 * Implements the part of a session's video object that faces the application and the network. The
 * setters store callbacks, connections and the SRTP holder mostly in atomics, and the sending,
 * hook and event methods load them when they run. What goes out to the application passes through
 * a delivery mark, so a stream the application has closed stops sending packets, raising events
 * and running hooks. SRTP is switched per direction through a replaceable operations table, and
 * the holder must be set before a direction can be enabled. Connection pointers are additionally
 * guarded by a mutex, so that a statistics read cannot overlap their replacement.
 */
#include "media/video/rtc_video_base.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "media/common/media_call_out.h"
#include "media/common/media_log.h"
#include "media/session/rtc_media_callback.h"
#include "media/video/rtc_trox_connection.h"
#include "support/commonlib/base64.h"
#include "support/commonlib/loghelper/log_privacy.h"
#include "support/nettools/mediaSocket/stun_manager.h"
#include "support/securec/securec.h"

namespace {

// SendEmptyPacket tests the count from before its increment, so packets with count 0, 100, 200 and
// so on are logged.
constexpr uint32_t kEmptyPktLogEvery = 100;
constexpr uint8_t kEmptyPktFirstByte = 0x78;
constexpr uint8_t kEmptyPktSecondByte = 0x80;
// In both empty packets the SSRC fills the last four bytes: bytes 8 to 11 of the 12-byte RTP
// header, and bytes 4 to 7 of the 8-byte RTCP one.
constexpr uint32_t kEmptyRtpSsrcAt = 8;
constexpr uint32_t kEmptyRtcpSsrcAt = 4;
constexpr uint32_t kMediaKindVideo = 1;
constexpr uint32_t kMediaKindAux = 2;
constexpr uint32_t kCipherAesCm = 1;
constexpr uint32_t kAuthHmacSha1 = 3;
// Either bit is enough for texture output: a performance level of 0x4 gives 0x4 & 0xC = 4, so yes,
// while 0x3 gives 0, so no.
constexpr uint32_t kTextureSupportBits = 0x4 | 0x8;
constexpr uint32_t kKeyMaskRule = 0;
constexpr uint32_t kSessionIdTextSize = 64;

// One suite of the application's SRTP record.
struct VideoSrtpSuite {
  int32_t suite;
  uint32_t cipherType;
  uint32_t authType;
  uint32_t authKeyLen;
  uint32_t tagLen;
};

// Lengths are in bytes. The two suites differ only in the authentication tag: 80 bits are 10
// bytes, 32 bits are 4.
constexpr VideoSrtpSuite kVideoSrtpSuites[] = {
    {kRtcSrtpSuiteAes128Sha80, kCipherAesCm, kAuthHmacSha1, 20, 10},
    {kRtcSrtpSuiteAes128Sha32, kCipherAesCm, kAuthHmacSha1, 20, 4},
};

// Unknown suites leave cipher and authentication at none.
VideoSrtpSuite FindVideoSrtpSuite(int32_t suite) {
  for (const VideoSrtpSuite& entry : kVideoSrtpSuites) {
    if (entry.suite == suite) {
      return entry;
    }
  }
  return VideoSrtpSuite{suite, 0, 0, 0, 0};
}

// Writes in network byte order whatever the host's own order: 0x01020304 becomes 01 02 03 04. The
// caller guarantees four writable bytes at `at`.
void PutVideoBe32(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value >> 24);
  at[1] = static_cast<uint8_t>(value >> 16);
  at[2] = static_cast<uint8_t>(value >> 8);
  at[3] = static_cast<uint8_t>(value);
}

// The key appears in the log only as a masked Base64 text.
void LogVideoMaskedKey(const MEDIA_SRTP_DIR_PARAMS* params) {
  // The length comes from the caller's record, so it is capped at the array's size to keep the
  // encoder from reading past the key.
  const uint32_t keyLen = params->ulSrtpKeyLen > sizeof(params->acSrtpKey)
                              ? static_cast<uint32_t>(sizeof(params->acSrtpKey))
                              : params->ulSrtpKeyLen;
  if (keyLen == 0) {
    return;
  }
  char* text = nullptr;
  if (Base64Encode(params->acSrtpKey, static_cast<int32_t>(keyLen), &text) > 0) {
    const std::string masked = LogPrivacyMaskString(text, kKeyMaskRule);
    MEDIA_LOG(kLogInfo, "srtp--acSrtpKey=%s", masked.c_str());
  }
  // Reached whether or not the encoding succeeded, so text the encoder allocated is released on
  // both paths.
  Base64Free(&text);
}

// The operations table holds plain function pointers, which cannot point at member functions, so
// this and HolderDisable forward to the holder.
int32_t HolderEnable(CRTCVideoSrtp* holder, const OXE_V_SRTP_PARAMS* params, uint32_t send) {
  return holder->OXE_EnableSvcSrtp(params, send);
}
int32_t HolderDisable(CRTCVideoSrtp* holder, uint32_t send) { return holder->OXE_DisableSvcSrtp(send); }

const RtcVideoSrtpOps kHolderSrtpOps = {
    .enable = HolderEnable,
    .disable = HolderDisable,
};
// Only the pointer is stored, so a table installed through RtcVideoSetSrtpOpsForTesting must
// outlive its use. The setting is shared by all video objects of the process.
std::atomic<const RtcVideoSrtpOps*> g_videoSrtpOps{&kHolderSrtpOps};

}  // namespace

const RtcVideoSrtpOps* RtcVideoSrtp() { return g_videoSrtpOps.load(); }
void RtcVideoSetSrtpOpsForTesting(const RtcVideoSrtpOps* ops) {
  g_videoSrtpOps = ops != nullptr ? ops : &kHolderSrtpOps;
}

CRTCVideoBase::CRTCVideoBase() {
  // A failed allocation does not fail the construction: the pointer stays null, and users of the
  // capture or the bandwidth control have to check for it, as CaptureInput does.
  m_pCapture = new (std::nothrow) CRTCVideoCapture();
  if (m_pCapture == nullptr) {
    MEDIA_LOG(kLogError, "new CRTCVideoCapture failed");
  } else {
    // The capture gets the address of a member of this object, so it must not outlive the object;
    // the destructor deletes it before the members go.
    m_pCapture->SetDeliveries(&m_captureDeliveries);
  }
  m_pMediaBWCtrl = new (std::nothrow) MediaBandWidthControl();
  if (m_pMediaBWCtrl == nullptr) {
    MEDIA_LOG(kLogError, "new MediaBandWidthControl failed");
  }
  m_refCount.Set(1);
}

CRTCVideoBase::~CRTCVideoBase() {
  MEDIA_LOG_FUNC("~CRTCVideoBase", kLogInfo, "Enter");
  delete m_pCapture;
  m_pCapture = nullptr;
  delete m_pMediaBWCtrl;
  m_pMediaBWCtrl = nullptr;
  m_pfnDecoderOutput = nullptr;
  m_pfnDecoderRenderOutput = nullptr;
  m_pfnEncryptAfterEncoder = nullptr;
  m_pfnDecryptBeforeDecoder = nullptr;
  m_pfnEventCb = nullptr;
  m_pfnSendPktCb = nullptr;
  MEDIA_LOG_FUNC("~CRTCVideoBase", kLogInfo, "Leave");
}

// Uses the session's video event function together with the stream's delivery mark, not the
// callback stored in m_pfnEventCb. The session id is read at the time of the event.
void CRTCVideoBase::RaiseEvent(uint32_t eventId, void* data, uint32_t length) {
  MediaVideoEventOf(m_streamDeliveries, eventId, m_uiCallbackSessionId.load(), data, length);
}

// ---- virtual operations ----

int32_t CRTCVideoBase::EnableSRTP(const MEDIA_SRTP_PARAMS* params) {
  if (params == nullptr) {
    MEDIA_LOG(kLogError, "pstSrtpParams is null!");
    return kRtcVideoErr;
  }
  if (EnableUnidirectionalSRTP(1, &params->stSend) != kRtcVideoOk) {
    return kRtcVideoErr;
  }
  if (EnableUnidirectionalSRTP(0, &params->stRecv) != kRtcVideoOk) {
    return kRtcVideoErr;
  }
  return kRtcVideoOk;
}

int32_t CRTCVideoBase::DisableSRTP() {
  DisableUnidirectionalSRTP(1);
  DisableUnidirectionalSRTP(0);
  return kRtcVideoOk;
}

void CRTCVideoBase::ReissueIDR(uint32_t troxStreamId) {
  MEDIA_LOG(kLogInfo, "streamid=%u", troxStreamId);
}

// The record is ignored and success reported, so a caller cannot tell from the result that the
// base applied nothing.
int32_t CRTCVideoBase::SetEncBitrate(const uint32_t*) { return kRtcVideoOk; }

int32_t CRTCVideoBase::InputExternData(void*) { return kRtcVideoOk; }

// ---- callbacks and connections ----

void CRTCVideoBase::SetStreamCallbacks(uint32_t sessionId, MediaEventFunc callback,
                                       MEDIA_SEND_PACKET_FUNC send) {
  // The id is stored before the functions. SendEmptyPacket and SendKeepalivePacket load the
  // function first and the id afterwards, so a sender that sees the new function also sees the new
  // id.
  m_uiCallbackSessionId = sessionId;
  m_pfnEventCb = callback;
  m_pfnSendPktCb = send;
}

void CRTCVideoBase::SetEventCbCallback(uint32_t sessionId, MediaEventFunc callback) {
  // Comparing first keeps repeated registrations with the same values out of the log.
  if (m_pfnEventCb.load() != callback) {
    m_pfnEventCb = callback;
    MEDIA_LOG(kLogInfo, "set m_pfnEventCb success");
  }
  if (m_uiCallbackSessionId.load() != sessionId) {
    m_uiCallbackSessionId = sessionId;
    MEDIA_LOG(kLogInfo, "set sessionID:%u success", sessionId);
  }
}

void CRTCVideoBase::SetDecoderOutputCallback(RtcDecoderOutputFunc callback, uint32_t dataFormat) {
  MEDIA_LOG(kLogInfo, "uiDataFormat(%d) pfnDecoderOutput(0x%u)", static_cast<int32_t>(dataFormat),
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(callback) & 0xFFFF));
  m_pfnDecoderOutput = callback;
  if (dataFormat != kRtcVideoDataFormatUnset) {
    m_uiDecoderDataFormat = dataFormat;
  }
  // The stored format decides, not the argument: after a call with 400, a later call with 999
  // still counts as texture and raises the event again.
  const uint32_t format = m_uiDecoderDataFormat.load();
  if (format == kRtcVideoDataFormatTexture || format == kRtcVideoDataFormatTexture2) {
    m_bTextureOutput = (CRTCVideoCodecConfigSingleton::GetCodecPerformanceLevel() & kTextureSupportBits) != 0 ? 1 : 0;
    // The event takes a pointer to its data, so the flag is copied from the atomic into a plain
    // local first.
    uint32_t texture = m_bTextureOutput.load();
    RaiseEvent(kRtcEventTextureOutput, &texture, sizeof(texture));
  }
}

void CRTCVideoBase::SetDecoderRenderOutputCallback(RtcDecoderOutputFunc callback,
                                                   uint32_t dataFormat) {
  MEDIA_LOG(kLogInfo, "uiDataFormat(%d) pfnDecoderRenderOutput(0x%u)",
            static_cast<int32_t>(dataFormat),
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(callback) & 0xFFFF));
  m_pfnDecoderRenderOutput = callback;
  if (dataFormat != kRtcVideoDataFormatUnset) {
    m_uiDecoderRenderDataFormat = dataFormat;
  }
}

void CRTCVideoBase::SetEncryptAfterEncoderCallback(RtcPayloadHookFunc callback) {
  m_pfnEncryptAfterEncoder = callback;
}

void CRTCVideoBase::SetDecryptBeforeDecoderCallback(RtcPayloadHookFunc callback) {
  m_pfnDecryptBeforeDecoder = callback;
}

// Without a hook the payload goes on unchanged. With one, the media kind (2 for aux, 1 for video)
// is filled in before the call so that the hook can tell the streams apart.
void CRTCVideoBase::CallPayloadHook(RtcPayloadHookFunc hook, RtcVideoPayloadRequest* request) {
  if (hook == nullptr || request == nullptr) {
    return;
  }
  request->uiMediaKind = m_bIsAux != 0 ? kMediaKindAux : kMediaKindVideo;
  if (!MediaDeliver(m_streamDeliveries, hook, m_uiCallbackSessionId.load(), request)) {
    // The application closed the stream: a payload its hook has not seen
    // goes on empty, never in the clear (nor, received, undecrypted).
    request->uiLength = 0;
  }
}

void CRTCVideoBase::CallEncryptAfterEncoder(RtcVideoPayloadRequest* request) {
  // The hook is loaded once and passed on, so the null test and the call use the same pointer even
  // if the application replaces the hook in between.
  CallPayloadHook(m_pfnEncryptAfterEncoder.load(), request);
}

void CRTCVideoBase::CallDecryptBeforeDecoder(RtcVideoPayloadRequest* request) {
  CallPayloadHook(m_pfnDecryptBeforeDecoder.load(), request);
}

void CRTCVideoBase::SetConnection(CRTCTroxSendConnection* send, CRTCTroxRecvConnection* recv) {
  // Waits for a statistics read in progress. The pointers are atomic as well because
  // GetSendConnection and GetRecvConnection read them without this lock.
  std::lock_guard<std::mutex> hold(m_connectionStatsLock);
  m_sendConnection = send;
  m_recvConnection = recv;
}

int32_t CRTCVideoBase::GetSendConnectionStatistics(Lumora::LmrSendConnectionStatistics* out) {
  // Held across GetStatistics and not just the pointer load; otherwise SetConnection could return,
  // and the session destroy the connection, in the middle of the read.
  std::lock_guard<std::mutex> hold(m_connectionStatsLock);
  CRTCTroxSendConnection* connection = m_sendConnection.load();
  if (connection == nullptr || out == nullptr) {
    return kRtcVideoErr;
  }
  *out = connection->GetStatistics();
  return kRtcVideoOk;
}

int32_t CRTCVideoBase::GetRecvConnectionStatistics(Lumora::LmrRecvConnectionStatistics* out) {
  std::lock_guard<std::mutex> hold(m_connectionStatsLock);
  CRTCTroxRecvConnection* connection = m_recvConnection.load();
  if (connection == nullptr || out == nullptr) {
    return kRtcVideoErr;
  }
  *out = connection->GetStatistics();
  return kRtcVideoOk;
}

void CRTCVideoBase::SetMediaSrtpPtr(CRTCVideoSrtp* srtp) {
  if (srtp == nullptr) {
    MEDIA_LOG(kLogError, "pVideoSrtp NULL");
    return;
  }
  MEDIA_LOG(kLogInfo, "pVideoSrtp:%u, m_pVideoSrtp:%u",
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(srtp)),
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m_pVideoSrtp.load())));
  // Stores a bare pointer without taking ownership; the holder's lifetime is what KeepSrtpHolder
  // extends.
  m_pVideoSrtp = srtp;
}

int32_t CRTCVideoBase::CaptureInput(void* frame) {
  if (m_pCapture == nullptr) {
    MEDIA_LOG(kLogError, "CaptureInput failed, m_pCapture is null");
    return kRtcVideoErr;
  }
  m_pCapture->InputExternFrame(frame);
  return kRtcVideoOk;
}

// ---- SRTP ----

int32_t CRTCVideoBase::EnableUnidirectionalSRTP(uint32_t send,
                                                const MEDIA_SRTP_DIR_PARAMS* params) {
  if (params == nullptr) {
    MEDIA_LOG(kLogError, "pstSrtpParams is null!");
    return kRtcVideoErr;
  }
  LogVideoMaskedKey(params);
  MEDIA_LOG(kLogInfo, "Enter, bSend:%d", static_cast<int32_t>(send));
  const VideoSrtpSuite suite = FindVideoSrtpSuite(params->iCryptoSuiteType);
  OXE_V_SRTP_PARAMS* policy = new (std::nothrow) OXE_V_SRTP_PARAMS();
  if (policy == nullptr) {
    MEDIA_LOG(kLogError, "err>mediaNew OXE_V_SRTP_PARAMS err.");
    return kRtcVideoErr;
  }
  policy->iCipherType = static_cast<int32_t>(suite.cipherType);
  policy->iCipherKeyLen = static_cast<int32_t>(params->ulSrtpKeyLen);
  policy->iAuthType = static_cast<int32_t>(suite.authType);
  policy->iAuthKeyLen = static_cast<int32_t>(suite.authKeyLen);
  policy->iAuthTagLen = static_cast<int32_t>(suite.tagLen);
  // A key that does not fit the holder's record would be cut short: such a
  // direction is refused rather than enabled with a wrong key.
  bool keyCopied = true;
  // memcpy_s refuses a length larger than the destination instead of truncating.
  if (memcpy_s(policy->aucSrtpKey, sizeof(policy->aucSrtpKey), params->acSrtpKey,
               params->ulSrtpKeyLen) != EOK) {
    MEDIA_LOG(kLogError, "memcpy_s failed");
    keyCopied = false;
  }
  policy->uiReserved = 1;
  // The application's record carries no MKI.
  policy->iMkiLen = 0;
  policy->uiWindowSize = kRtcSrtpReplayWindow;

  int32_t ret = kRtcVideoOk;
  CRTCVideoSrtp* holder = m_pVideoSrtp.load();
  if (!keyCopied) {
    ret = kRtcVideoErr;
  } else if (holder == nullptr) {
    // Without the session's holder nothing would protect the packets: the
    // direction is refused rather than reported as protected.
    MEDIA_LOG(kLogError, "no SRTP holder, bSend:%d", static_cast<int32_t>(send));
    ret = kRtcVideoErr;
  } else {
    std::atomic<uint32_t>& enabled = send != 0 ? m_bSendSrtpEnabled : m_bRecvSrtpEnabled;
    // A direction that is already on is switched off first, so that enabling again, for instance
    // with a new key, starts from a disabled direction.
    if (enabled.load() != 0) {
      RtcVideoSrtp()->disable(holder, send);
    }
    ret = RtcVideoSrtp()->enable(holder, policy, send);
  }
  // The policy holds a copy of the key. memset_s is used because a plain memset just before delete
  // may be optimised away, leaving the key in freed memory.
  memset_s(policy, sizeof(*policy), 0, sizeof(*policy));
  delete policy;
  if (ret != kRtcVideoOk) {
    MEDIA_LOG(kLogError, "err>OXE_EnableSvcSrtp:ret(%u)", static_cast<uint32_t>(ret));
    return kRtcVideoErr;
  }
  (send != 0 ? m_bSendSrtpEnabled : m_bRecvSrtpEnabled) = 1;
  return kRtcVideoOk;
}

void CRTCVideoBase::DisableUnidirectionalSRTP(uint32_t send) {
  MEDIA_LOG(kLogInfo, "Enter, bSend:%d", static_cast<int32_t>(send));
  CRTCVideoSrtp* holder = m_pVideoSrtp.load();
  // Without a holder there is nothing to switch off, but the flag is still cleared. The holder's
  // result is not evaluated, so the call is harmless to repeat from the flag's point of view.
  if (holder != nullptr) {
    RtcVideoSrtp()->disable(holder, send);
  }
  (send != 0 ? m_bSendSrtpEnabled : m_bRecvSrtpEnabled) = 0;
  MEDIA_LOG(kLogInfo, "Leave");
}

// ---- keeping the path open ----

void CRTCVideoBase::SendEmptyPacket() {
  // One load serves the null test and both sends, so the two packets go to the same function even
  // if the callback changes meanwhile.
  const MEDIA_SEND_PACKET_FUNC send = m_pfnSendPktCb.load();
  if (send == nullptr) {
    return;
  }
  const uint32_t ssrc = m_uiSendSSRCStart.load();
  uint8_t rtp[kRtcEmptyRtpSize] = {};
  uint8_t rtcp[kRtcEmptyRtcpSize] = {};
  rtp[0] = kEmptyPktFirstByte;
  rtp[1] = kEmptyPktSecondByte;
  PutVideoBe32(rtp + kEmptyRtpSsrcAt, ssrc);
  rtcp[0] = kEmptyPktFirstByte;
  rtcp[1] = kEmptyPktSecondByte;
  PutVideoBe32(rtcp + kEmptyRtcpSsrcAt, ssrc);
  const uint32_t sessionId = m_uiCallbackSessionId.load();
  MediaDeliver(m_streamDeliveries, send, sessionId, m_bIsAux != 0 ? kRtcPktAuxRtp : kRtcPktVideoRtp,
               rtp, sizeof(rtp));
  MediaDeliver(m_streamDeliveries, send, sessionId,
               m_bIsAux != 0 ? kRtcPktAuxRtcp : kRtcPktVideoRtcp, rtcp, sizeof(rtcp));
  // fetch_add returns the old value. Each call counts once for its RTP and RTCP pair, whether or
  // not the stream still delivered them.
  const uint64_t count = m_ulEmptyPktCount.fetch_add(1);
  if (count % kEmptyPktLogEvery == 0) {
    MEDIA_LOG(kLogInfo, "Send empty packet count:%u", static_cast<uint32_t>(count));
  }
}

void CRTCVideoBase::SendKeepalivePacket() {
  const MEDIA_SEND_PACKET_FUNC send = m_pfnSendPktCb.load();
  if (send == nullptr) {
    return;
  }
  const uint32_t sessionId = m_uiCallbackSessionId.load();
  char key[kSessionIdTextSize];
  // The longest key, "stun_video_4294967295", has 21 characters, so 64 bytes suffice. The prefix
  // keeps the camera and aux objects of one session apart.
  snprintf(key, sizeof(key), "%s_%u", m_bIsAux != 0 ? "stun_aux" : "stun_video", sessionId);
  uint8_t packet[kRtcKeepaliveBufferSize] = {};
  // Goes in as the buffer's capacity and is used afterwards as the length of the built packet.
  uint32_t length = sizeof(packet);
  const int32_t ret = StunMgrBuildStunPacket(key, packet, &length);
  if (ret != 0) {
    MEDIA_LOG(kLogDebug, "build stun packet error! ret: %d", ret);
    return;
  }
  MediaDeliver(m_streamDeliveries, send, sessionId,
               m_bIsAux != 0 ? kRtcPktAuxKeepalive : kRtcPktVideoKeepalive, packet, length);
}

void CRTCVideoBase::StartEmptyPktSend() {
  MEDIA_LOG(kLogInfo, "StartEmptyPktSend");
  // Only records the switch, which is on from construction. SendEmptyPacket does not test it, so
  // whoever drives the sending has to ask IsEmptyPktSend.
  m_bEmptyPktSend = 1;
}

void CRTCVideoBase::StopEmptyPktSend() {
  MEDIA_LOG(kLogInfo, "StopEmptyPktSend");
  m_bEmptyPktSend = 0;
  // Restarting the count makes the first empty packet after a stop appear in the log again, as
  // count 0.
  m_ulEmptyPktCount = 0;
}

// ---- alarms and the closed test ----

int32_t CRTCVideoBase::AlarmMsgNotify(uint32_t alarmId, const char* typeDesc, uint32_t errorCode,
                                      const char* alarmText) {
  // Zeroing the record also clears uiZero and the unused text bytes, all of which are handed out
  // with the event.
  RtcVideoAlarm alarm = {};
  alarm.uiAlarmId = alarmId;
  alarm.uiErrorCode = errorCode;
  // The description has room for 31 characters and the terminator. One that does not fit is
  // logged, and the alarm is still raised with its id and code.
  if (strcpy_s(alarm.acTypeDesc, sizeof(alarm.acTypeDesc), typeDesc != nullptr ? typeDesc : "") !=
      EOK) {
    MEDIA_LOG(kLogError, "strcpy_s typde desc failed");
  }
  // The code is printed as signed: text "open failed" with code 0xFFFFFFFF reads "open failed
  // err:-1", while uiErrorCode keeps the unsigned value.
  if (sprintf_s(alarm.acAlarmText, sizeof(alarm.acAlarmText), "%s err:%d",
                alarmText != nullptr ? alarmText : "", static_cast<int32_t>(errorCode)) < 0) {
    MEDIA_LOG(kLogError, "sprintf_s failed");
  }
  RaiseEvent(m_bIsAux != 0 ? kRtcEventAuxAlarm : kRtcEventVideoAlarm, &alarm, sizeof(alarm));
  return kRtcVideoOk;
}

uint32_t CRTCVideoBase::IsStreamClosed() {
  // Both closed flags start at 0, so a new object does not count as closed, while the SRTP idle
  // flag starts at 1. The derived object's inspection is asked last, and only once the three flags
  // agree. The flags are read one after another, not as a single snapshot.
  if (m_bDownStreamClosed.load() == 1 && m_bUpStreamClosed.load() == 1 && m_bSrtpIdle.load() == 1 &&
      IsStatisticsInspecting() == 0) {
    return 1;
  }
  return 0;
}
