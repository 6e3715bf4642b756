/*
 * Connects one up stream of the network library with the encoder that feeds it and the owner that
 * manages it. Initialize creates the stream through the send connection, keeps its id and turns on
 * four kinds of notice; until it succeeds, the stream operations log an error and answer a failure
 * or an empty value. Settings and encoded frames go down to the library, while notices come back
 * through the Handle methods: key-frame and bit-rate requests to the owner, long-term-reference
 * and drop requests to the encoder. The library stream is held weakly, so each operation takes a
 * strong reference for its own duration.
 */
#include "media/dataconf/rtc_data_aux_trox_upstream.h"

#include "media/common/media_log.h"

namespace data_aux_trox_upstream {

// Shortens a pointer for the log: 0x5a3c10f8 gives 0x10f8, printed as 4344.
uint32_t Low16(const void* pointer) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer) & 0xFFFFu);
}

}  // namespace data_aux_trox_upstream

// The layer's stream for one call, or a logged failure of that operation.
#define DATA_TROX_STREAM_OR_RETURN(stream, text, failure)       \
  std::shared_ptr<Lumora::LmrTroxUpStream> stream = m_troxUpStream.lock(); \
  if (stream == nullptr) {                                      \
    MEDIA_LOG(kLogError, text);                                 \
    return failure;                                             \
  }

// `sendConnection` must outlive this object, because the destructor deletes the stream through it.
// Either pointer may be null: Initialize then fails for want of a connection, or the owner's
// notices are dropped.
CRTCDataConfTroxUpStream::CRTCDataConfTroxUpStream(CRTCDataTroxSendConnection* sendConnection,
                                                   CRTCDataAuxUpStreamCallback* owner)
    : m_sendConnection(sendConnection), m_owner(owner) {}

CRTCDataConfTroxUpStream::~CRTCDataConfTroxUpStream() {
  // Deregistering waits for a notice in flight, so none reaches this object
  // once it is gone even if the stream outlives it.
  if (std::shared_ptr<Lumora::LmrTroxUpStream> stream = m_troxUpStream.lock()) {
    stream->RegisterEventCallback(Lumora::LmrUpStreamEventEnabled{}, nullptr);
  }
  // An id of 0 is treated as no stream. The deletion follows the deregistering, so notices have
  // ended before the stream is taken down.
  if (m_sendConnection != nullptr && streamId != 0) {
    m_sendConnection->DeleteStream(streamId);
  }
  m_troxUpStream.reset();
}

int32_t CRTCDataConfTroxUpStream::Initialize(uint32_t* outStreamId) {
  if (m_sendConnection == nullptr) {
    MEDIA_LOG(kLogError, "Initialize failed troxSendConnection is nullptr");
    return kDataConfNoNetObject;
  }
  uint32_t id = 0;
  // The weak member does not keep the new stream alive, so the lock() below succeeds only if the
  // connection holds a reference of its own.
  m_troxUpStream = m_sendConnection->CreateStream(id);
  std::shared_ptr<Lumora::LmrTroxUpStream> stream = m_troxUpStream.lock();
  if (stream == nullptr) {
    MEDIA_LOG(kLogError, "Initialize failed create stream failed");
    return kDataConfNoNetObject;
  }
  // The id is stored before the registration, because a notice may arrive on another thread
  // straight after it and the Handle methods log this id.
  streamId = id;
  Lumora::LmrUpStreamEventEnabled enabled;
  enabled.enableReceivedIdrRequestNotify = 1;
  enabled.enableLtrNotify = 1;
  enabled.enableBitrateNotify = 1;
  enabled.enableDropFrameNotify = 1;
  stream->RegisterEventCallback(enabled, this);
  if (outStreamId != nullptr) {
    *outStreamId = streamId;
  }
  MEDIA_LOG(kLogInfo, "Initialize upstream success streamId:%u", streamId);
  return kDataConfOk;
}

void CRTCDataConfTroxUpStream::ConnectEncoder(CRTCConnectionEncoder* encoder) {
  MEDIA_LOG(kLogInfo, "ConnectEncoder encoder:%u streamId:%u", data_aux_trox_upstream::Low16(encoder),
            streamId);
  // Until an encoder is set here, the long-term-reference, bit-rate and drop notices answer
  // kDataConfErr. Key-frame requests need none, since they go to the owner.
  m_encoder.Set(encoder);
}

int32_t CRTCDataConfTroxUpStream::SetRtpParam(Lumora::LmrUpRtpParam& params) {
  MEDIA_LOG(kLogInfo, "SetRtpParam, ssrc[%u], pt[%u] streamId:%u", params.ssrc,
            static_cast<uint32_t>(params.payloadType), streamId);
  // The macro declares `stream` and may return from this method. The strong reference keeps the
  // library object alive until the method ends, even if the connection lets go of it meanwhile.
  DATA_TROX_STREAM_OR_RETURN(stream, "m_troxUpStream.lock() is nullptr", kDataConfErr);
  const int32_t result = stream->SetRtpParam(params);
  // Library codes are reduced to kDataConfErr, so the precise code is found only in the log.
  if (result != Lumora::LMR_OK) {
    MEDIA_LOG(kLogError, "LmrTroxUpStream SetRtpParam failed! res:%d", result);
    return kDataConfErr;
  }
  return kDataConfOk;
}

int32_t CRTCDataConfTroxUpStream::SetUserDefinedStreamID(uint64_t userStreamId) {
  MEDIA_LOG(kLogInfo, "SetUserDefinedStreamID userStreamId:%llu streamId:%u",
            static_cast<unsigned long long>(userStreamId), streamId);
  DATA_TROX_STREAM_OR_RETURN(stream, "m_troxUpStream.lock() is nullptr", kDataConfErr);
  const int32_t result = stream->CarryInfoInSendingPackets(1, Lumora::LMR_CARRY_USER_STREAM_ID, userStreamId);
  if (result != Lumora::LMR_OK) {
    MEDIA_LOG(kLogError, "SetUserDefinedStreamID failed! res:%d", result);
    return kDataConfErr;
  }
  return kDataConfOk;
}

int32_t CRTCDataConfTroxUpStream::SetBandwidth(uint32_t bandwidth) {
  MEDIA_LOG(kLogInfo, "SetBandwidth [%u] streamId:%u", bandwidth, streamId);
  DATA_TROX_STREAM_OR_RETURN(stream, "m_troxUpStream.lock() is nullptr", kDataConfErr);
  // One value fills both arguments, and the library's code is returned as it is, unlike in
  // SetRtpParam.
  return stream->SetBandwidth(bandwidth, bandwidth);
}

int32_t CRTCDataConfTroxUpStream::SetBweBandWidthParams(uint32_t current, uint32_t maximum) {
  DATA_TROX_STREAM_OR_RETURN(stream, "m_troxUpStream.lock() is nullptr", kDataConfErr);
  (void)stream->SetBweBandwidthParams(current, maximum);
  // The library's result is discarded, so kDataConfOk means only that the stream existed;
  // UpdateFecEncParams works the same way.
  return kDataConfOk;
}

int32_t CRTCDataConfTroxUpStream::UpdateFecEncParams(const Lumora::LmrUpRtpParam& params) {
  MEDIA_LOG(kLogInfo, "UpdateFecEncParams fecType:%d", static_cast<int32_t>(params.fecType));
  DATA_TROX_STREAM_OR_RETURN(stream, "m_troxUpStream.lock() is null", kDataConfErr);
  (void)stream->UpdateFecEncParams(params);
  return kDataConfOk;
}

int32_t CRTCDataConfTroxUpStream::Start() {
  MEDIA_LOG(kLogInfo, "Start streamId:%u", streamId);
  DATA_TROX_STREAM_OR_RETURN(stream, "m_troxUpStream.lock() is nullptr", kDataConfErr);
  return stream->Start();
}

// The stream id and the event registration stay in place; only the destructor gives them up.
int32_t CRTCDataConfTroxUpStream::Stop() {
  MEDIA_LOG(kLogInfo, "Stop streamId:%u", streamId);
  DATA_TROX_STREAM_OR_RETURN(stream, "m_troxUpStream.lock() is nullptr", kDataConfErr);
  return stream->Stop();
}

int32_t CRTCDataConfTroxUpStream::InputFrame(const Lumora::LmrFrameInfo& frame) {
  DATA_TROX_STREAM_OR_RETURN(stream, "m_troxUpStream.lock() is nullptr", kDataConfErr);
  const int32_t result = stream->InputFrame(frame);
  if (result != Lumora::LMR_OK) {
    MEDIA_LOG(kLogError, "InputFrame failed res:%d streamId:%u", result, streamId);
    return kDataConfErr;
  }
  return kDataConfOk;
}

Lumora::LmrUpStreamStatistics CRTCDataConfTroxUpStream::GetStatistics() {
  // Without a stream the caller gets a default record, and only the log tells it apart from real
  // figures.
  DATA_TROX_STREAM_OR_RETURN(stream, "m_troxUpStream.lock() is nullptr", Lumora::LmrUpStreamStatistics{});
  return stream->GetStatistics();
}

int32_t CRTCDataConfTroxUpStream::HandleReceivedIdrRequest(uint32_t reason) {
  MEDIA_LOG_FUNC("NotifyReceivedIdrRequest", kLogInfo, "NotifyReceivedIdrRequest streamId:%u", streamId);
  if (m_owner != nullptr) {
    m_owner->SendKeyFrame(reason);
  }
  return kDataConfOk;
}

int32_t CRTCDataConfTroxUpStream::HandleLtrEvent(const Lumora::LmrLtrEvent& event) {
  MEDIA_LOG_FUNC("NotifyLtrEvent", kLogInfo, "NotifyLtrEvent streamId:%u", streamId);
  // The encoder is called through the acquired object, which stays in scope until that call
  // returns; HandleBitrate only tests for presence and makes do with Peek().
  MediaCallbackSlot<CRTCConnectionEncoder>::Use encoder = m_encoder.Acquire();
  if (!encoder) {
    MEDIA_LOG_FUNC("NotifyLtrEvent", kLogError, "m_encoder is nullptr streamId:%u", streamId);
    return kDataConfErr;
  }
  // The referenced frame's id in the low word, the round-trip time high.
  const uint64_t info = (static_cast<uint64_t>(event.rtt) << 32) | event.ltrfId;
  // With an rtt of 40 and an ltrfId of 7, `info` is 0x2800000007. The widening must come before
  // the shift, since a 32-bit value cannot be shifted by 32.
  return encoder->SetLtrfInfo(info, event.useLtrf);
}

int32_t CRTCDataConfTroxUpStream::HandleBitrate(uint32_t encoderBitrate, uint32_t totalBitrate) {
  // fetch_add returns the count before the increment, so the first notice is logged. Were the
  // constant 100, notices 1, 101 and 201 would be.
  if (m_bitrateCount.fetch_add(1) % kDataTroxBitrateLogEvery == 0) {
    MEDIA_LOG_FUNC("NotifyBitrate", kLogInfo, "NotifyBitrate encBitrate:%u, totalBitrate: %u, streamId:%u",
                   encoderBitrate, totalBitrate, streamId);
  }
  // Without an encoder the owner is not told the new rates either.
  if (m_encoder.Peek() == nullptr) {
    MEDIA_LOG_FUNC("NotifyBitrate", kLogError, "m_encoder is nullptr streamId:%u", streamId);
    return kDataConfErr;
  }
  // The rates reach the encoder later through the owner's session queue.
  if (m_owner != nullptr) {
    m_owner->SetBitrate(encoderBitrate, totalBitrate);
  }
  return kDataConfOk;
}

int32_t CRTCDataConfTroxUpStream::HandleDropFrame() {
  // The count logged here is the one before this notice, so the first shows 0.
  MEDIA_LOG_FUNC("NotifyDropFrame", kLogInfo, "NotifyDropFrame streamId:%u, drop frame count: %u", streamId,
                 static_cast<uint32_t>(m_dropCount.load()));
  MediaCallbackSlot<CRTCConnectionEncoder>::Use encoder = m_encoder.Acquire();
  if (!encoder) {
    MEDIA_LOG_FUNC("NotifyDropFrame", kLogError, "m_encoder is nullptr streamId:%u", streamId);
    return kDataConfErr;
  }
  // The added 1 gives this notice its own number. Notices turned away above for lack of an encoder
  // are not counted.
  const uint64_t count = m_dropCount.fetch_add(1) + 1;
  // With a divisor of 3, notices 1 and 2 leave remainders 1 and 2 and are passed over, and notice
  // 3 drops a frame; a divisor of 1 drops on each. A divisor of 0 would make the modulo undefined,
  // so the count itself stands in, and being non-zero it requests no drop.
  const uint64_t remainder = m_dropDivisor == 0 ? count : count % m_dropDivisor;
  if (remainder == 0) {
    return encoder->DropFrame();
  }
  return kDataConfOk;
}

#undef DATA_TROX_STREAM_OR_RETURN
