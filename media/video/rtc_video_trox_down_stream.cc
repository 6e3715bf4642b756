/*
 * Connects one receive stream of the network layer to a decoder and a track. Initialize creates
 * the stream through a replaceable table of connection operations and keeps a weak reference;
 * calls that act on the stream first take a strong one through LockStream and report an error, or
 * empty statistics, when it is gone. In the other direction the layer calls in: frames are
 * repacked for the decoder, payloads go to the owner for decryption, and user stream ids land in a
 * mutex-guarded ring, while the other notices go to the track. The destructor clears the callbacks
 * before it deletes the stream.
 */
#include "media/video/rtc_video_trox_down_stream.h"

#include <atomic>
#include <cstring>

#include "media/common/media_log.h"
#include "media/video/rtc_trox_connection.h"
#include "media/video/rtc_video_base.h"
#include "media/video/rtc_video_decoder.h"
#include "media/video/rtc_video_down_stream.h"

namespace rtc_video_trox_down_stream {
namespace {

// Frames between two lines of the sampled frame log.
constexpr uint32_t kFrameLogEvery = 300;

std::shared_ptr<Lumora::LmrTroxDownStream> DefaultCreateStream(CRTCTroxRecvConnection* connection,
                                                               uint32_t& streamId) {
  return connection->CreateStream(streamId);
}
int32_t DefaultDeleteStream(CRTCTroxRecvConnection* connection, uint32_t streamId) {
  return connection->DeleteStream(streamId);
}
void DefaultInputPacket(CRTCTroxRecvConnection* connection, uint32_t streamId,
                        const uint8_t* packet, uint32_t length, uint32_t kind, uint32_t flag) {
  connection->InputPacket(streamId, packet, length, kind, flag);
}

uint32_t DefaultConnectionId(const CRTCTroxRecvConnection* connection) {
  return connection->GetConnectionId();
}

// In force until another table is installed. Callers invoke the entries without a null check, so a
// replacement has to fill in each one that will be reached.
const RtcRecvConnectionOps kDefaultOps = {
    .createStream = DefaultCreateStream,
    .deleteStream = DefaultDeleteStream,
    .inputPacket = DefaultInputPacket,
    .connectionId = DefaultConnectionId,
};
// Atomic because the table may be swapped while other threads look it up.
std::atomic<const RtcRecvConnectionOps*> g_ops{&kDefaultOps};

// Maps by name instead of casting, so the engine's values do not depend on how the layer numbers
// its frame types. A type without a case of its own becomes kRtcEngineFrameOther.
uint32_t EngineFrameType(uint32_t layerType) {
  switch (layerType) {
    case Lumora::LMR_FRAME_KEY:
      return kRtcEngineFrameKey;
    case Lumora::LMR_FRAME_NON_KEY_1:
      return kRtcEngineFrameNonKey1;
    case Lumora::LMR_FRAME_NON_KEY_2:
      return kRtcEngineFrameNonKey2;
    default:
      return kRtcEngineFrameOther;
  }
}

// Keeps the low 32 bits so that a pointer fits the log's %u: 0x7f0012345678 is logged as 305419896
// (0x12345678). Good for matching log lines only, since two objects can share these bits.
uint32_t PointerLogValue(const void* pointer) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

}  // namespace
}  // namespace rtc_video_trox_down_stream


// Looked up anew for each operation, so a stream created under one table is deleted through
// whichever table is installed when its glue is destroyed.
const RtcRecvConnectionOps* RtcRecvConnection() { return rtc_video_trox_down_stream::g_ops.load(); }
// Stores the pointer and not a copy: the table must stay alive while it is installed and until the
// last call through it has returned.
void RtcSetRecvConnectionOpsForTesting(const RtcRecvConnectionOps* ops) {
  rtc_video_trox_down_stream::g_ops =
      ops != nullptr ? ops : &rtc_video_trox_down_stream::kDefaultOps;
}

CRTCVideoTroxDownStream::CRTCVideoTroxDownStream(CRTCTroxRecvConnection* recvConnection,
                                                 CRTCVideoBase* owner)
    : m_pRecvConnection(recvConnection), m_pOwner(owner) {}

CRTCVideoTroxDownStream::~CRTCVideoTroxDownStream() {
  // A stream someone else still holds must not call into a destroyed glue.
  std::shared_ptr<Lumora::LmrTroxDownStream> stream = m_troxDownStream.lock();
  if (stream != nullptr) {
    stream->RegisterDataOutputCallback(nullptr);
    stream->RegisterEventCallback(Lumora::LmrDownStreamEventEnabled{}, nullptr);
    stream->RegisterPayloadDecrypt(nullptr);
  }
  // Gives up this function's own reference first, so that it does not keep the stream alive across
  // deleteStream.
  stream.reset();
  if (m_pRecvConnection != nullptr) {
    (void)RtcRecvConnection()->deleteStream(m_pRecvConnection, m_uiStreamId);
  }
}

// The returned reference keeps the stream alive for the rest of the caller's method, even if the
// connection drops it meanwhile. `caller` is the public method's name, so the log shows which call
// came too late or before Initialize.
std::shared_ptr<Lumora::LmrTroxDownStream> CRTCVideoTroxDownStream::LockStream(
    const char* caller) {
  std::shared_ptr<Lumora::LmrTroxDownStream> stream = m_troxDownStream.lock();
  if (stream == nullptr) {
    MEDIA_LOG_FUNC(caller, kLogError, "m_troxDownStream is nullptr");
  }
  return stream;
}

int32_t CRTCVideoTroxDownStream::Initialize(uint32_t& streamId) {
  if (m_pRecvConnection == nullptr) {
    MEDIA_LOG(kLogError, "Initialize failed troxRecvConnection is nullptr");
    return kRtcTroxDownErr;
  }
  uint32_t id = 0;
  std::shared_ptr<Lumora::LmrTroxDownStream> stream =
      RtcRecvConnection()->createStream(m_pRecvConnection, id);
  // Stored before the null check: a failed creation also replaces the earlier reference and id,
  // after which LockStream finds nothing. The caller's streamId is written on success only.
  m_troxDownStream = stream;
  m_uiStreamId = id;
  if (stream == nullptr) {
    MEDIA_LOG(kLogError, "Initialize failed create stream failed");
    return kRtcTroxDownErr;
  }
  Lumora::LmrDownStreamEventEnabled enabled;
  enabled.enableUserDefinedStreamIdNotify = 1;
  enabled.enableUserStreamTypeNotify = 1;
  // Both registrations hand the layer `this`, which is why the destructor has to clear them again.
  stream->RegisterEventCallback(enabled, this);
  stream->RegisterDataOutputCallback(this);
  streamId = id;
  m_uiFrameCount = 0;
  MEDIA_LOG(kLogInfo, "Initialize downstream success streamId:%u", id);
  return kRtcTroxDownOk;
}

int32_t CRTCVideoTroxDownStream::RegisterPayloadDecrypt() {
  std::shared_ptr<Lumora::LmrTroxDownStream> stream = LockStream(__FUNCTION__);
  if (stream == nullptr) {
    return kRtcTroxDownErr;
  }
  // Kept apart from Initialize, so payloads come to DecryptPayload only once this has been called.
  stream->RegisterPayloadDecrypt(this);
  return kRtcTroxDownOk;
}

int32_t CRTCVideoTroxDownStream::UnregisterPayloadDecrypt() {
  std::shared_ptr<Lumora::LmrTroxDownStream> stream = LockStream(__FUNCTION__);
  if (stream == nullptr) {
    return kRtcTroxDownErr;
  }
  stream->RegisterPayloadDecrypt(nullptr);
  return kRtcTroxDownOk;
}

int32_t CRTCVideoTroxDownStream::Start() {
  std::shared_ptr<Lumora::LmrTroxDownStream> stream = LockStream(__FUNCTION__);
  if (stream == nullptr) {
    return kRtcTroxDownErr;
  }
  MEDIA_LOG(kLogInfo, "Start streamId:%u", m_uiStreamId);
  // The layer's own result is passed on, so a failure here can carry a code other than
  // kRtcTroxDownErr. Stop, SendIdrRequest and the two parameter setters do the same.
  return stream->Start();
}

int32_t CRTCVideoTroxDownStream::Stop() {
  std::shared_ptr<Lumora::LmrTroxDownStream> stream = LockStream(__FUNCTION__);
  if (stream == nullptr) {
    return kRtcTroxDownErr;
  }
  MEDIA_LOG(kLogInfo, "Stop streamId:%u", m_uiStreamId);
  return stream->Stop();
}

int32_t CRTCVideoTroxDownStream::SetRtpParam(const Lumora::LmrDownRtpParam& param) {
  std::shared_ptr<Lumora::LmrTroxDownStream> stream = LockStream(__FUNCTION__);
  if (stream == nullptr) {
    return kRtcTroxDownErr;
  }
  MEDIA_LOG(kLogInfo, "SetRtpParam, rtpssrc[%u], rtcpssrc[%u] streamId:%u", param.rtpSsrc,
            param.rtcpSsrc, m_uiStreamId);
  const int32_t ret = stream->SetRtpParam(param);
  if (ret != Lumora::LMR_OK) {
    MEDIA_LOG(kLogError, "SetRtpParam failed ret:%d streamId:%u", ret, m_uiStreamId);
  }
  return ret;
}

int32_t CRTCVideoTroxDownStream::SetRtpDynamicParam(const Lumora::LmrRtpDynamicParam& param) {
  std::shared_ptr<Lumora::LmrTroxDownStream> stream = LockStream(__FUNCTION__);
  if (stream == nullptr) {
    return kRtcTroxDownErr;
  }
  MEDIA_LOG(kLogInfo, "SetRtpDynamicParam, rtcpSsrc[%u] streamId:%u", param.rtcpSsrc,
            m_uiStreamId);
  const int32_t ret = stream->SetRtpDynamicParam(param);
  if (ret != Lumora::LMR_OK) {
    MEDIA_LOG(kLogError, "SetRtpDynamicParam failed ret:%d streamId:%u", ret, m_uiStreamId);
  }
  return ret;
}

int32_t CRTCVideoTroxDownStream::SendIdrRequest() {
  std::shared_ptr<Lumora::LmrTroxDownStream> stream = LockStream(__FUNCTION__);
  if (stream == nullptr) {
    return kRtcTroxDownErr;
  }
  MEDIA_LOG(kLogInfo, "SendIdrRequest streamId:%u", m_uiStreamId);
  return stream->SendIdrRequest();
}

void CRTCVideoTroxDownStream::ConnectDecoder(CRTCVideoDecoder* decoder) {
  MEDIA_LOG(kLogInfo, "ConnectDecoder decoder:%u streamId:%u",
            rtc_video_trox_down_stream::PointerLogValue(decoder), m_uiStreamId);
  m_decoder.Set(decoder);
}

int32_t CRTCVideoTroxDownStream::SetIsZero(uint32_t isZero) {
  std::shared_ptr<Lumora::LmrTroxDownStream> stream = LockStream(__FUNCTION__);
  if (stream == nullptr) {
    return kRtcTroxDownErr;
  }
  MEDIA_LOG(kLogInfo, "SetIsZero: %d streamId:%u", static_cast<int32_t>(isZero), m_uiStreamId);
  // No result is taken from the layer, so the success below means only that the stream still
  // existed.
  stream->SetIsZero(isZero);
  return kRtcTroxDownOk;
}

Lumora::LmrDownStreamStatistics CRTCVideoTroxDownStream::GetStatistics() {
  std::shared_ptr<Lumora::LmrTroxDownStream> stream = LockStream(__FUNCTION__);
  if (stream == nullptr) {
    return Lumora::LmrDownStreamStatistics{};
  }
  return stream->GetStatistics();
}

int32_t CRTCVideoTroxDownStream::RegisterDownStream(CRTCVideoDownStream* stream) {
  // Null is refused here, which leaves DeregisterDownStream as the one way to clear the slot.
  if (stream == nullptr) {
    MEDIA_LOG(kLogError, "RegisterDownStream refused a null track");
    return kRtcTroxDownErr;
  }
  m_stream.Set(stream);
  MEDIA_LOG(kLogInfo, "Register down stream done");
  return kRtcTroxDownOk;
}

void CRTCVideoTroxDownStream::DeregisterDownStream() {
  m_stream.Set(nullptr);
  MEDIA_LOG(kLogInfo, "set m_stream nullptr");
}

uint64_t CRTCVideoTroxDownStream::GetUserStreamID(uint32_t timeStamp) {
  // Guards the ring against NotifyUserDefinedStreamId, which writes it on a layer thread.
  std::lock_guard<std::mutex> hold(m_idLock);
  // Entries fill the slots from 0 upwards, so the first m_uiUserStreamIdCount slots are the valid
  // ones both before and after the ring has wrapped. The match is exact: with ids announced at
  // 9000 and 12000, a query for 10500 gives 0.
  for (uint32_t i = 0; i < m_uiUserStreamIdCount; ++i) {
    if (m_userStreamIds[i].timeStamp == timeStamp) {
      MEDIA_LOG(kLogDebug, "userStreamId:%llu timeStamp %u streamId:%u",
                static_cast<unsigned long long>(m_userStreamIds[i].userStreamId), timeStamp,
                m_uiStreamId);
      return m_userStreamIds[i].userStreamId;
    }
  }
  return 0;
}

void CRTCVideoTroxDownStream::OnProcessedData(const Lumora::LmrProcessedFrame& frame) {
  (void)DeliverFrame(frame);
}

int32_t CRTCVideoTroxDownStream::DeliverFrame(const Lumora::LmrProcessedFrame& frame) {
  // The count before the increment is tested, so frames 1, 301, 601 and so on are logged. Frames
  // that find no decoder are counted too.
  if (m_uiFrameCount++ % rtc_video_trox_down_stream::kFrameLogEvery == 0) {
    MEDIA_LOG(kLogInfo, "OnProcessedData frametype:%d streamId:%u",
              static_cast<int32_t>(frame.frameType), m_uiStreamId);
  }
  // Held until the function returns, so it covers the InputData call; this is what ConnectDecoder
  // waits for when it replaces the decoder.
  MediaCallbackSlot<CRTCVideoDecoder>::Use decoder = m_decoder.Acquire();
  if (!decoder) {
    MEDIA_LOG(kLogError, "m_decoder is nullptr streamId:%u", m_uiStreamId);
    return kRtcTroxDownErr;
  }
  OXE_V_DEC_INPUT_FRAME input;
  // Clears the fields that are not assigned below, which would otherwise hold stack garbage.
  memset(&input, 0, sizeof(input));
  // The frame's own buffer is passed on without a copy.
  input.pcData = frame.data;
  input.uiLength = frame.length;
  input.uiTimeStamp = frame.timestamp;
  input.ucFrameFlag = frame.frameFlags;
  input.uiFrameType = rtc_video_trox_down_stream::EngineFrameType(frame.frameType);
  return decoder->InputData(&input);
}

void CRTCVideoTroxDownStream::NotifyUserDefinedStreamId(uint32_t timeStamp,
                                                        uint64_t userStreamId) {
  MEDIA_LOG(kLogInfo, "userStreamId:%llu timeStamp:%u streamId:%u",
            static_cast<unsigned long long>(userStreamId), timeStamp, m_uiStreamId);
  // Taken after the log line, so that logging does not lengthen the time GetUserStreamID may wait.
  std::lock_guard<std::mutex> hold(m_idLock);
  for (uint32_t i = 0; i < m_uiUserStreamIdCount; ++i) {
    if (m_userStreamIds[i].timeStamp == timeStamp) {
      return;  // the first announcement for a time stamp stays
    }
  }
  // Beyond the ring's size the oldest announcement makes room.
  m_userStreamIds[m_uiUserStreamIdNext] = {timeStamp, userStreamId};
  // The 128th entry goes to slot 127 and brings this back to 0; the 129th then overwrites slot 0,
  // the oldest. The count stays at 128 from there on.
  m_uiUserStreamIdNext = (m_uiUserStreamIdNext + 1) % kUserStreamIdSlots;
  if (m_uiUserStreamIdCount < kUserStreamIdSlots) {
    ++m_uiUserStreamIdCount;
  }
}

void CRTCVideoTroxDownStream::NotifyUserStreamType(uint32_t streamType) {
  (void)DeliverUserStreamType(streamType);
}

int32_t CRTCVideoTroxDownStream::DeliverUserStreamType(uint32_t streamType) {
  // Every notice reaches the track with no lock of the glue held: the track
  // takes its own locks and may deregister from inside the notice.
  MediaCallbackSlot<CRTCVideoDownStream>::Use stream = m_stream.Acquire();
  if (!stream) {
    MEDIA_LOG(kLogError, "m_stream is null %u", m_uiStreamId);
    return kRtcTroxDownErr;
  }
  MEDIA_LOG(kLogInfo, "userStreamType:%d m_stream:%u", static_cast<int32_t>(streamType),
            rtc_video_trox_down_stream::PointerLogValue(stream.get()));
  return stream->NotifyUserStreamType(streamType);
}

void CRTCVideoTroxDownStream::NotifySendIdrRequest(uint32_t reason) {
  MediaCallbackSlot<CRTCVideoDownStream>::Use stream = m_stream.Acquire();
  if (!stream) {
    MEDIA_LOG(kLogError, "m_stream is null");
    return;
  }
  MEDIA_LOG(kLogInfo, "reason: %u", reason);
  stream->NotifySendIdrRequest(reason);
}

void CRTCVideoTroxDownStream::JbReinitDotdata(int32_t count) {
  // The layer's callback has no result to return, so a notice without a track is logged and
  // dropped.
  MediaCallbackSlot<CRTCVideoDownStream>::Use stream = m_stream.Acquire();
  if (!stream) {
    MEDIA_LOG(kLogError, "m_stream is null");
    return;
  }
  stream->NotifyJbReinit(static_cast<uint32_t>(count));
}

int32_t CRTCVideoTroxDownStream::DecryptPayload(Lumora::LmrPayloadData& payload) {
  // Without an owner the payload passes through unchanged and still counts as handled.
  if (m_pOwner == nullptr) {
    return kRtcTroxDownOk;
  }
  RtcVideoPayloadRequest request;
  memset(&request, 0, sizeof(request));
  // Marks the receive direction; the send side fills the same structure with
  // MEDIA_VIDEO_PAYLOAD_SEND.
  request.uiMarker = MEDIA_VIDEO_PAYLOAD_RECV;
  request.pData = payload.data;
  request.uiLength = payload.length;
  request.uiBufferSize = payload.capacity;
  // Decrypted in place; the length the layer hands on stays as delivered.
  m_pOwner->CallDecryptBeforeDecoder(&request);
  return kRtcTroxDownOk;
}
