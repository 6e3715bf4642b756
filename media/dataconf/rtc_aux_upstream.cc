// CRTCAuxUpStream: open and close, the frame path into the network glue, the
// packet path out to the application, and the rate and key-frame control.
#include "media/dataconf/rtc_aux_upstream.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "media/common/media_call_out.h"
#include "media/common/media_log.h"
#include "media/common/media_utils.h"
#include "media/dataconf/rtc_aux_manager.h"
#include "media/dataconf/rtc_aux_share_records.h"
#include "media/dataconf/rtc_aux_srtp.h"
#include "media/dataconf/rtc_data_aux_encoder.h"
#include "media/dataconf/rtc_data_aux_trox_upstream.h"
#include "media/dataconf/rtc_data_upstream_frames.h"
#include "media/dataconf/rtc_dataconf_codes.h"
#include "media/dataconf/rtc_media_aux.h"
#include "media/video/rtc_video_engine_callbacks.h"
#include "media/video/rtc_video_engine_life.h"
#include "support/securec/securec.h"

namespace {

// The counters are tested with their value before the increment, so the first item is logged at
// once. RTP packets and protection failures log at numbers 1, 1001, 2001.
constexpr uint32_t kAuxUpFrameLogEvery = 100;
constexpr uint32_t kRtpLogEvery = 1000;
constexpr uint32_t kProtectFailLogEvery = 1000;
// The lower bound given to the connection's SetBweParams, both on open and on a later bandwidth
// change.
constexpr uint32_t kAuxUpMinBandwidth = 256;
constexpr uint8_t kAuxUpCodecH264 = 1;
constexpr uint8_t kAuxUpCodecH265 = 2;
constexpr uint32_t kStreamTypeAux = 2;
// Object and callback pointers are logged only by their low 16 bits, so no full address reaches
// the log: 0x7f12a4c0 appears as 42176 (0xa4c0).
constexpr uint32_t kAuxUpLow16 = 0xFFFFu;
constexpr uint32_t kAuxUpLow8 = 0xFFu;

// Reads network byte order one byte at a time, so neither alignment nor host byte order matters.
// Bytes 12 34 56 78 (hex) give 0x12345678. The caller must guarantee four readable bytes. The
// casts come before the shifts because a byte of 0x80 or more shifted by 24 would not fit a signed
// int.
uint32_t AuxUpReadBe32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

// Encode types 2 and 3 are the H.265 kinds of the share.
uint32_t ToTroxCodecType(uint32_t encodeType) {
  // Every value other than 2 and 3, an unknown one included, is treated as H.264.
  return (encodeType == 2 || encodeType == 3) ? kAuxUpCodecH265 : kAuxUpCodecH264;
}

}  // namespace

// Only the session id is fixed here. Network callbacks use it to look the session up. Connection
// and SRTP object arrive through their setters.
CRTCAuxUpStream::CRTCAuxUpStream(uint32_t sessionId) : m_sessionId(sessionId) {
  MEDIA_LOG_FUNC("CRTCAuxUpStream", kLogInfo, "this: %u",
                 static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this) & kAuxUpLow16));
}

CRTCAuxUpStream::~CRTCAuxUpStream() {
  // The open flag alone is not enough: an open that failed in Initialize leaves it at 0 while the
  // glue exists, and only the close deletes that glue.
  if (m_open.load() != 0 || m_troxUpStream != nullptr || m_encoder != nullptr) {
    CloseTROXUpStream();
  }
  // Needed for a stream that skipped the close above, because StartQosTimer does not require an
  // open stream.
  StopQosTimer();
}

bool CRTCAuxUpStream::HasNetworkStream() {
  CRTCAutoLock hold(&m_upStreamLock);
  return m_troxUpStream != nullptr;
}

// Stores the pointer only; this class never deletes the connection. It must be set before
// OpenTROXUpStream, which answers kDataConfErr without one.
void CRTCAuxUpStream::SetSendConnection(CRTCDataTroxSendConnection* connection) {
  m_sendConnection.store(connection);
}

// ---- open and close ----

int32_t CRTCAuxUpStream::OpenTROXUpStream(const AuxUpStreamParams& params) {
  static const char* const kFunc = "OpenTROXUpStream";
  MEDIA_LOG_FUNC(kFunc, kLogInfo, "start %u",
                 static_cast<uint32_t>(reinterpret_cast<uintptr_t>(params.msgCallback) & kAuxUpLow16));
  CRTCDataTroxSendConnection* connection = m_sendConnection.load();
  if (connection == nullptr) {
    MEDIA_LOG_FUNC(kFunc, kLogError, "send connection is null");
    return kDataConfErr;
  }
  // The failing returns below leave this callback in the slot; the close clears it.
  m_msgSlot.Set(params.msgCallback);
  // The glue is created and deleted only on this thread (the session
  // queue), so this thread calls it without the up-stream lock: the lock
  // keeps the frame and statistics readers of other threads from a glue in
  // creation or deletion, and the network layer may call back into this
  // stream (rates, key frames) from inside these calls.
  CRTCDataConfTroxUpStream* glue = new (std::nothrow) CRTCDataConfTroxUpStream(connection, this);
  if (glue == nullptr) {
    MEDIA_LOG_FUNC(kFunc, kLogError, "m_pTroxUpstream is nullptr");
    return kDataConfNoNetObject;
  }
  {
    // The pointer is published before Initialize runs, so the close finds the glue and deletes it
    // even when Initialize fails.
    CRTCAutoLock hold(&m_upStreamLock);
    m_troxUpStream = glue;
  }
  uint32_t streamId = 0;
  const int32_t ret = glue->Initialize(&streamId);
  if (ret != kDataConfOk) {
    // The glue stays until the close that follows a failed open.
    MEDIA_LOG_FUNC(kFunc, kLogError, "Initialize failed. res: %d", ret);
    return ret;
  }
  m_streamId.store(streamId);
  // Both values must be in place before Start: DataRtpSendProc and DataRtcpSendProc drop packets
  // while there is no send function.
  m_sendFunc.store(params.sendPacket);
  m_userValue.store(params.sessionId);
  {
    CRTCAutoLock hold(&m_encoderLock);
    m_encoder = CRTCDataConfEncoder::Create(reinterpret_cast<OXE_V_HANDLE>(static_cast<uintptr_t>(params.encoderHandle)));
    // On this return the glue is kept and m_open stays 0, so a close has to follow here too.
    if (m_encoder == nullptr) {
      MEDIA_LOG_FUNC(kFunc, kLogError, "new CRTCDataConfEncoder failed");
      return kDataConfErr;
    }
  }
  glue->ConnectEncoder(m_encoder);
  MEDIA_LOG_FUNC(kFunc, kLogInfo, "register callback: %u",
                 static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this) & kAuxUpLow16));
  {
    // From here the engine's thread can enter InputFrame, which does not look at m_open. `this` is
    // the user value that AuxEncodedFrameCallback casts back.
    CRTCAutoLock hold(&m_encoderLock);
    m_encoder->RegisterEncoderDataCallBack(this, &CRTCAuxUpStream::AuxEncodedFrameCallback);
  }

  Lumora::LmrUpRtpParam rtp;
  rtp.ssrc = params.ssrc;
  // Only the low 8 bits count: 0x160 becomes 0x60, payload type 96.
  rtp.payloadType = static_cast<uint8_t>(params.payloadType & kAuxUpLow8);
  rtp.codecType = ToTroxCodecType(params.encodeType);
  rtp.enableE2EE = 0;
  rtp.isInitSeq = 1;
  // GetUpStreamSeq answers 0x10000 for an SSRC without a recorded number. The 16-bit cast below
  // turns that into 0, the same start as without an SRTP object, while a recorded 0x1234 passes
  // unchanged.
  CRTCDataConfAuxSrtp* srtp = m_auxSrtp.load();
  // A stream opened again continues the numbering its SRTP context saw, so
  // the peer's replay window never meets a number twice.
  rtp.initSeq = static_cast<uint16_t>(srtp != nullptr ? srtp->GetUpStreamSeq(params.ssrc) : 0);
  rtp.fecType = ConvertAntiTypeToLmr(params.lossType);
  rtp.streamType = kStreamTypeAux;
  rtp.enablePadding = 0;
  rtp.enableServiceStreamId = 1;
  m_ssrc.store(params.ssrc);
  MEDIA_LOG_FUNC(kFunc, kLogInfo, "ssrc: %u, encodeType: %d, payloadType: %d, lossType: %d, initSeq: %u",
                 params.ssrc, static_cast<int32_t>(params.encodeType), static_cast<int32_t>(rtp.payloadType),
                 static_cast<int32_t>(params.lossType), static_cast<uint32_t>(rtp.initSeq));
  // A refusal here or in SetBandwidth below is only logged and the open goes on, so a result of
  // kDataConfOk does not prove that these settings were accepted.
  if (glue->SetRtpParam(rtp) != kDataConfOk) {
    MEDIA_LOG_FUNC(kFunc, kLogError, "Associate send connection(%u) failed.", connection->GetConnectionId());
  }
  glue->SetUserDefinedStreamID(m_userDefinedStreamId);
  if (glue->SetBandwidth(params.startBandwidth) != kDataConfOk) {
    MEDIA_LOG_FUNC(kFunc, kLogError, "Associate send connection(%u) failed.", connection->GetConnectionId());
  }
  glue->SetBweBandWidthParams(params.startBandwidth, params.maxBandwidth);
  connection->SetBweParams(params.startBandwidth, kAuxUpMinBandwidth, params.maxBandwidth);
  // This is the cap SetUpStreamTmmbr applies. Until it is first stored it is 0, which would cap
  // every limit to 0.
  m_maxBwe.store(params.maxBandwidth);
  MEDIA_LOG_FUNC(kFunc, kLogInfo, "maxBwe: %u", params.maxBandwidth);
  connection->SetPacingParams(kAuxUpPacingMode);
  // Started only after RTP parameters, rates and pacing are set. The open flag follows last, so
  // every early return above leaves IsOpen false.
  glue->Start();
  m_open.store(1);
  return kDataConfOk;
}

// Copes with any half-made state, since each object is tested before use. Closing a closed stream
// changes nothing of substance and also returns kDataConfOk.
int32_t CRTCAuxUpStream::CloseTROXUpStream() {
  // The encoder's frames end before the glue and the wrapper go, also
  // while the video engine is being torn down.
  RtcEngineChannelEnd ending;
  static const char* const kFunc = "CloseTROXUpStream";
  MEDIA_LOG_FUNC(kFunc, kLogInfo, "start");
  m_open.store(0);
  // The timer's thread reads the glue and the encoder wrapper through GetStreamChrStatistics, so
  // it is stopped before they go and before the QoS values are cleared below.
  StopQosTimer();
  m_msgSlot.Set(nullptr);
  // Stopped and disconnected first: the network's notifications no longer
  // reach the encoder wrapper that goes next. Only this thread changes the
  // glue pointer, so it reads it without the lock.
  if (m_troxUpStream != nullptr) {
    m_troxUpStream->Stop();
    m_troxUpStream->ConnectEncoder(nullptr);
  }
  MEDIA_LOG_FUNC(kFunc, kLogInfo, "delete object");
  {
    // The lock is held across the deletion, so SetEncBitrate sees either a whole wrapper or null.
    // Deregistering comes first because the engine holds `this` as its user value.
    CRTCAutoLock hold(&m_encoderLock);
    if (m_encoder != nullptr) {
      m_encoder->DeregisterEncoderDataCallback();
      delete m_encoder;
      m_encoder = nullptr;
    }
  }
  CRTCDataConfTroxUpStream* glue = nullptr;
  {
    // Once the pointer is null, UpdateFec, UpStreamBandWidthChanged and the frame path find no
    // glue. A caller already inside the lock finishes before the swap.
    CRTCAutoLock hold(&m_upStreamLock);
    glue = m_troxUpStream;
    m_troxUpStream = nullptr;
  }
  // Deleted outside the lock: deleting the network stream waits for the
  // network layer, whose threads must not wait on the lock meanwhile.
  delete glue;
  m_qos.Clear();
  // Back to 0 so the next open reports its first frame again. The RTP, RTCP and protection-failure
  // counters run on across opens.
  m_frameCount.store(0);
  return kDataConfOk;
}

// ---- statistics ----

void CRTCAuxUpStream::GetStreamChrStatistics(UpStreamChrStatistics* record) {
  MEDIA_LOG(kLogInfo, "GetUpStreamChrStatistics start");
  // The addresses of the pointers are passed, not their values, so the helper can read each
  // pointer under the lock that guards it.
  if (record == nullptr ||
      !ReadUpStreamChrStatistics(&m_encoderLock, &m_encoder, &m_upStreamLock, &m_troxUpStream, record)) {
    return;
  }
  MEDIA_LOG(kLogInfo, "GetUpStreamChrStatistics end. bitrate: %u", record->uiSendBitRate);
}

void CRTCAuxUpStream::GetEncoderQosInfo(AuxCodecQosInfo* info) {
  m_qos.GetEncoderQosInfo(info, CRTCAuxManager::GetInstance()->m_codecType.load());
}

// ---- settings ----

void CRTCAuxUpStream::UpdateFec(uint32_t lossType) {
  // Only fecType is filled in. Without a glue the change is dropped and not remembered; the next
  // open takes the loss type from its own parameters.
  Lumora::LmrUpRtpParam fec;
  fec.fecType = ConvertAntiTypeToLmr(lossType);
  CRTCAutoLock hold(&m_upStreamLock);
  if (m_troxUpStream != nullptr) {
    m_troxUpStream->UpdateFecEncParams(fec);
  }
}

// Without a glue nothing changes, not even the TMMBR cap. Otherwise one value serves as start and
// maximum: 2000 gives the glue (2000, 2000), the connection (2000, 256, 2000) and a cap of 2000.
// The lock is released before the connection is called.
void CRTCAuxUpStream::UpStreamBandWidthChanged(uint32_t bandwidth) {
  {
    CRTCAutoLock hold(&m_upStreamLock);
    if (m_troxUpStream == nullptr) {
      return;
    }
    m_troxUpStream->SetBweBandWidthParams(bandwidth, bandwidth);
  }
  CRTCDataTroxSendConnection* connection = m_sendConnection.load();
  if (connection != nullptr) {
    connection->SetBweParams(bandwidth, kAuxUpMinBandwidth, bandwidth);
  }
  m_maxBwe.store(bandwidth);
}

void CRTCAuxUpStream::SetEncBitrate(uint32_t encoderBitrate, uint32_t totalBitrate) {
  CRTCAutoLock hold(&m_encoderLock);
  if (m_encoder != nullptr) {
    m_encoder->SetEncBitrate(encoderBitrate, totalBitrate);
  }
}

// ---- TMMBR, TMMBN and key frames ----

int32_t CRTCAuxUpStream::SetUpStreamTmmbr(uint32_t tmmbr) {
  // With a maximum of 3000, a request of 5000 becomes 3000 and one of 2000 stays. The comparison
  // is unsigned, so 0xFFFFFFFF is capped too, although the log prints it as -1.
  const uint32_t maxBwe = m_maxBwe.load();
  MEDIA_LOG(kLogInfo, "SetUpStreamTmmbr tmmbr:%d. maxBwe: %u", static_cast<int32_t>(tmmbr), maxBwe);
  uint32_t value = tmmbr;
  if (maxBwe < tmmbr) {
    MEDIA_LOG(kLogInfo, "SetUpStreamTmmbr tmmbr:%d", static_cast<int32_t>(maxBwe));
    value = maxBwe;
  }
  // The application hears of the limit even when there is no glue. The glue pointer must be read
  // after this call, because the callback may close the stream.
  NotifyReceivedTmmbr(value);
  // On the session queue, the glue's only writer: no lock across the call,
  // in which the network layer may notify new rates.
  if (m_troxUpStream == nullptr) {
    MEDIA_LOG(kLogWarning, "SetUpStreamTmmbr failure. m_pTroxUpstream has already destroyed");
    return kDataConfErr;
  }
  return m_troxUpStream->SetBandwidth(value);
}

// The callback gets the address of this function's own parameter, so the value must be read before
// the callback returns. Its first argument is 0 for every message.
void CRTCAuxUpStream::NotifyMessage(uint32_t msgId, uint32_t value) {
  const bool called =
      m_msgSlot.Call([&](void (*callback)(uint64_t, uint32_t, void*), bool) { callback(0, msgId, &value); });
  if (!called) {
    MEDIA_LOG(kLogError, "m_pfnMsgCallback is nullptr");
  }
}

void CRTCAuxUpStream::NotifyReceivedTmmbr(uint32_t value) {
  MEDIA_LOG(kLogInfo, "notify message NotifyReceivedTmmbr, %u", value);
  NotifyMessage(MEDIA_UPSTREAM_MSG_TMMBR_RECEIVED, value);
}

void CRTCAuxUpStream::NotifyReceivedIdrRequest(uint32_t reason) {
  MEDIA_LOG(kLogInfo, "notify message MEDIA_UPSTREAM_MSG_FORCE_KEY_FRAME");
  NotifyMessage(MEDIA_UPSTREAM_MSG_FORCE_KEY_FRAME, reason);
}

void CRTCAuxUpStream::SendTMMBNPacket(const RtcpTmmbrItem* entry) {
  if (entry == nullptr) {
    return;
  }
  uint8_t packet[kAuxUpTmmbnBuffer] = {0};
  uint32_t length = 0;
  // An entry the builder rejects gets no answer. The finished packet goes straight to the send
  // function through AuxRtcpSendProc, so it needs neither glue nor connection.
  if (!BuildTmmbnAnswer(*entry, packet, sizeof(packet), &length)) {
    return;
  }
  const MEDIA_SEND_PACKET_FUNC send = m_sendFunc.load();
  if (send != nullptr && AuxRtcpSendProc(send, packet, length)) {
    MEDIA_LOG(kLogInfo, "Send tmmbn success!");
  }
}

void CRTCAuxUpStream::InputRtcpPacket(const uint8_t* data, uint32_t length) {
  // Counted before the connection is tested, so packets arriving without a connection are
  // included.
  m_rtcpInCount.fetch_add(1);
  CRTCDataTroxSendConnection* connection = m_sendConnection.load();
  if (connection != nullptr) {
    connection->RecvPacket(m_streamId.load(), data, length, 1, 0);
  }
}

void CRTCAuxUpStream::SendKeyFrame(uint32_t reason) {
  // The reason is captured by value, so the lambda does not depend on this stack frame when it
  // runs for the session.
  CallMediaSession<CMediaAux>(m_sessionId, [reason](CMediaAux& session) { session.SendKeyFrame(reason); });
}

void CRTCAuxUpStream::SetBitrate(uint32_t encoderBitrate, uint32_t totalBitrate) {
  CallMediaSession<CMediaAux>(m_sessionId, [encoderBitrate, totalBitrate](CMediaAux& session) {
    session.SetBitrate(encoderBitrate, totalBitrate);
  });
}

// ---- frames ----

void CRTCAuxUpStream::AuxEncodedFrameCallback(uint64_t user, const EncodedDataCallbackRecord* record) {
  if (user == 0 || record == nullptr) {
    return;
  }
  reinterpret_cast<CRTCAuxUpStream*>(static_cast<uintptr_t>(user))->InputFrame(*record);
}

void CRTCAuxUpStream::InputFrame(const EncodedDataCallbackRecord& record) {
  // The count rises only at the end. If the first-frame report fails twice, three frames have been
  // pushed when the count reaches 1, and "frame count: 0" is logged three times.
  const uint32_t count = m_frameCount.load();
  if (count % kAuxUpFrameLogEvery == 0) {
    MEDIA_LOG(kLogInfo, "frame count: %u", count);
  }
  // The frame is pushed before the report, so a failed report does not cost the frame.
  PushEncodedFrame(&m_upStreamLock, &m_troxUpStream, record);
  if (count == 0 && !ReportFirstEncodedFrameEvent(kAuxTrackFirstEncodedFrame, m_streamId.load())) {
    return;  // not counted: the next frame reports again
  }
  m_frameCount.fetch_add(1);
}

// ---- packets ----

void CRTCAuxUpStream::DataRtpSendProc(uint32_t, const uint8_t* data, uint32_t length, uint32_t) {
  // Counts packets coming from the network library, including those dropped further down.
  const uint32_t before = m_rtpCount.fetch_add(1);
  if (before % kRtpLogEvery == 0) {
    MEDIA_LOG(kLogInfo, "send rtp count: %u", before + 1);
  }
  // Loaded once, so the null test and the call use the same function even if UpdateSendCb changes
  // it meanwhile.
  const MEDIA_SEND_PACKET_FUNC send = m_sendFunc.load();
  if (send == nullptr) {
    MEDIA_LOG(kLogError, "m_pfnSendPktCb is nullptr");
    return;
  }
  AuxRtpSendProc(send, data, length);
}

void CRTCAuxUpStream::DataRtcpSendProc(uint32_t, uint32_t, uint32_t, const uint8_t* data, uint32_t length,
                                       uint32_t) {
  const MEDIA_SEND_PACKET_FUNC send = m_sendFunc.load();
  if (send == nullptr) {
    MEDIA_LOG(kLogError, "m_pfnSendPktCb is nullptr");
    return;
  }
  AuxRtcpSendProc(send, data, length);
}

void CRTCAuxUpStream::CountProtectFailure(const char* what) {
  // One counter serves RTP and RTCP: the text names the kind that failed just now, while the
  // number covers both.
  const uint32_t before = m_protectFailCount.fetch_add(1);
  if (before % kProtectFailLogEvery == 0) {
    MEDIA_LOG(kLogError, "%s protection failed, packet dropped (%u so far)", what, before + 1);
  }
}

bool CRTCAuxUpStream::AuxRtpSendProc(MEDIA_SEND_PACKET_FUNC send, const uint8_t* data, uint32_t length) {
  // The SSRC read below occupies bytes 8 to 11, so 12 bytes are the least that can be read.
  if (data == nullptr || length < kAuxRtpMinLength) {
    MEDIA_LOG(kLogError, "packet len error. len: %u", length);
    return false;
  }
  const uint32_t ssrc = AuxUpReadBe32(data + 8);
  // Points at the caller's data until EncryptRtpPacket redirects it into `work`; with the send
  // direction off it stays there.
  const uint8_t* packet = data;
  uint32_t packetLength = length;
  uint8_t work[kAuxUpPacketBuffer];
  CRTCDataConfAuxSrtp* srtp = m_auxSrtp.load();
  if (srtp != nullptr) {
    // Recorded before protection, so the number is kept even when the packet is then dropped. A
    // failure to record is logged and does not stop the packet.
    const int32_t seqRet = srtp->SetUpStreamSeq(ssrc, data, length);
    if (seqRet != 0) {
      MEDIA_LOG(kLogError, "OXE_SetUpStreamLastPktSnBySSRC fail, ssrc:%u, result: %d!", ssrc, seqRet);
    }
    if (srtp->EncryptRtpPacket(ssrc, work, sizeof(work), &packet, &packetLength) != 0) {
      CountProtectFailure("RTP");
      return false;
    }
  }
  MediaCallApplication(send, m_userValue.load(), kAuxPacketRtp, packet, packetLength);
  return true;
}

bool CRTCAuxUpStream::AuxRtcpSendProc(MEDIA_SEND_PACKET_FUNC send, const uint8_t* data, uint32_t length) {
  // The 2000-byte limit applies with or without SRTP. A packet of 2001 bytes is dropped here and
  // does not raise the protection-failure count.
  if (data == nullptr || length == 0 || length > kAuxUpPacketBuffer) {
    MEDIA_LOG(kLogError, "memcpy_s failed");
    return false;
  }
  const uint8_t* packet = data;
  uint32_t packetLength = length;
  uint8_t work[kAuxUpPacketBuffer];
  CRTCDataConfAuxSrtp* srtp = m_auxSrtp.load();
  // Without an SRTP object the test ends at the null check and the packet leaves as it came.
  if (srtp != nullptr && srtp->EncryptRtcpPacket(work, sizeof(work), &packet, &packetLength) != 0) {
    MEDIA_LOG(kLogError, "OXE_SrtpProtectRtcp fail !");
    CountProtectFailure("RTCP");
    return false;
  }
  // `packet` may point into `work`, which lives only until this function returns. The result true
  // means handed to the application's function, not delivered.
  MediaCallApplication(send, m_userValue.load(), kAuxPacketRtcp, packet, packetLength);
  return true;
}
