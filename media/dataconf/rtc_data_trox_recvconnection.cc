#include "media/dataconf/rtc_data_trox_recvconnection.h"

#include <cstring>

#include "media/common/media_log.h"
#include "platform/config_store/wuj_global_cfg.h"

namespace data_trox_recv {

constexpr int kAsyncInput = 1;
constexpr int kIsDataConf = 1;
// Configuration item: non-zero reports the decode-input time every 8 frames.
constexpr uint32_t kCfgDecodeTimeReport = 63;
constexpr uint32_t kDecodeTimeEvery = 8;
constexpr uint32_t kFrameLogEvery = 10;
// The decoder's frame-type index of anything that is not frame type 1 to 3.
constexpr uint32_t kFrameTypeOther = 3;

uint32_t Low16(const void* pointer) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer) & 0xFFFFu); }

}  // namespace data_trox_recv

// ---- receive connection ----

CRTCDataTroxRecvConnection::CRTCDataTroxRecvConnection(CRTCDataTroxRecvCallback* owner) : m_owner(owner) {
  m_connection.reset(Lumora::LmrTroxRecvConnection::Create(m_connectionId, data_trox_recv::kAsyncInput,
                                                           data_trox_recv::kIsDataConf));
  if (m_connection == nullptr) {
    MEDIA_LOG(kLogError, "m_troxRecvConnectionUptr is nullptr");
    return;
  }
  m_connection->RegisterDataCallback(this);
  Lumora::LmrConnectionEventEnabled enabled;
  enabled.enableBandwidthChangeNotify = 1;
  m_connection->RegisterEventCallback(enabled, this);
}

CRTCDataTroxRecvConnection::~CRTCDataTroxRecvConnection() {
  MEDIA_LOG_FUNC("~CRTCDataTroxRecvConnection", kLogInfo, "Enter destructor connectionId:%u", m_connectionId);
  m_connection.reset();
  MEDIA_LOG_FUNC("~CRTCDataTroxRecvConnection", kLogInfo, "Leave destructor connectionId:%u", m_connectionId);
}

int32_t CRTCDataTroxRecvConnection::SetBweParams(uint32_t currBandwidth, uint32_t minBandwidth,
                                                 uint32_t maxBandwidth) {
  MEDIA_LOG(kLogInfo, "SetBweParams recv currBandwidth:%u miniBandwidth:%u maxBandwidth:%u", currBandwidth,
            minBandwidth, maxBandwidth);
  if (m_connection == nullptr) {
    MEDIA_LOG(kLogError, "m_troxRecvConnectionUptr is nullptr");
    return kDataConfOk;
  }
  Lumora::LmrBweParams params;
  params.currBandwidth = currBandwidth;
  params.miniBandwidth = minBandwidth;
  params.maxBandwidth = maxBandwidth;
  params.delayBasedBwe = 0;
  m_connection->SetBweParams(params);
  return kDataConfOk;
}

void CRTCDataTroxRecvConnection::InputPacket(uint32_t streamId, const uint8_t* data, uint32_t length,
                                             uint32_t isRtcp, uint8_t flag) {
  if (m_connection == nullptr) {
    return;
  }
  Lumora::LmrPacket packet;
  // The layer's record carries a mutable pointer; a received packet is only
  // read (and copied) on its way in.
  packet.data = const_cast<uint8_t*>(data);
  packet.length = length;
  packet.packetType = isRtcp != 0 ? Lumora::LMR_PACKET_RTCP : Lumora::LMR_PACKET_RTP;
  packet.isMain = flag;
  m_connection->InputPacket(streamId, packet);
}

std::shared_ptr<Lumora::LmrTroxDownStream> CRTCDataTroxRecvConnection::CreateStream(uint32_t& streamId) {
  MEDIA_LOG(kLogInfo, "CreateStream");
  if (m_connection == nullptr) {
    MEDIA_LOG(kLogError, "m_troxRecvConnectionUptr is nullptr");
    return nullptr;
  }
  return m_connection->CreateStream(streamId);
}

int32_t CRTCDataTroxRecvConnection::DeleteStream(uint32_t streamId) {
  MEDIA_LOG(kLogInfo, "DeleteStream streamId:%u", streamId);
  if (m_connection == nullptr) {
    MEDIA_LOG(kLogError, "m_troxRecvConnectionUptr is nullptr");
    return kDataConfNoRecvConnection;
  }
  return m_connection->DeleteStream(streamId);
}

int32_t CRTCDataTroxRecvConnection::OnSendPacket(uint32_t, uint32_t tag, const Lumora::LmrPacket& packet) {
  if (m_owner == nullptr) {
    MEDIA_LOG(kLogError, "m_dataConf is nullptr");
    return kDataConfErr;
  }
  if (packet.packetType != Lumora::LMR_PACKET_RTCP) {
    MEDIA_LOG(kLogError, "Send packet err");
    return kDataConfErr;
  }
  m_owner->DataRtcpSendProc(0, tag, 1, packet.data, packet.length, 0);
  return kDataConfOk;
}

void CRTCDataTroxRecvConnection::NotifyBandwidth(const BweChangeInfo& netState, uint32_t bandwidth) {
  ReportBandwidth(&netState, bandwidth);
}

int32_t CRTCDataTroxRecvConnection::ReportBandwidth(const BweChangeInfo* netState, uint32_t bandwidth) {
  MEDIA_LOG(kLogInfo, "notify bandwidth tmmbr: %u", bandwidth);
  if (m_owner == nullptr) {
    MEDIA_LOG(kLogError, "m_dataConf is nullptr");
    return kDataConfErr;
  }
  m_owner->ReportLocalTmmbr(netState, bandwidth);
  return kDataConfOk;
}

// ---- down stream ----

CRTCDataTroxDownStream::CRTCDataTroxDownStream(CRTCDataTroxRecvConnection* recvConnection,
                                               CRTCDataAuxDownStreamCallback* owner)
    : m_recvConnection(recvConnection), m_owner(owner) {}

CRTCDataTroxDownStream::~CRTCDataTroxDownStream() {
  uint32_t id = 0;
  {
    CRTCAutoLock hold(&m_lock);
    id = m_streamId.load();
    m_downStream.reset();
  }
  if (m_recvConnection != nullptr && id != 0) {
    m_recvConnection->DeleteStream(id);
  }
}

std::shared_ptr<Lumora::LmrTroxDownStream> CRTCDataTroxDownStream::Lock() {
  CRTCAutoLock hold(&m_lock);
  return m_downStream.lock();
}

int32_t CRTCDataTroxDownStream::Initialize(uint32_t* streamId) {
  if (m_recvConnection == nullptr) {
    MEDIA_LOG(kLogError, "Initialize failed troxRecvConnection is nullptr");
    return kDataConfErr;
  }
  // The network layer is called with no lock of ours held: its threads
  // report back into this glue and its owner, whose locks they then take.
  uint32_t id = 0;
  std::shared_ptr<Lumora::LmrTroxDownStream> stream = m_recvConnection->CreateStream(id);
  {
    CRTCAutoLock hold(&m_lock);
    m_downStream = stream;
    if (stream != nullptr) m_streamId.store(id);
  }
  if (stream == nullptr) {
    MEDIA_LOG(kLogError, "Initialize failed create stream failed");
    return kDataConfErr;
  }
  Lumora::LmrDownStreamEventEnabled enabled;
  enabled.enableUserDefinedStreamIdNotify = 1;
  enabled.enableUserStreamTypeNotify = 1;
  stream->RegisterEventCallback(enabled, this);
  stream->RegisterDataOutputCallback(this);
  if (streamId != nullptr) {
    *streamId = id;
  }
  m_frameCount.store(0);
  MEDIA_LOG(kLogInfo, "Initialize downstream success streamId:%u", id);
  return kDataConfOk;
}

int32_t CRTCDataTroxDownStream::Start() {
  std::shared_ptr<Lumora::LmrTroxDownStream> stream = Lock();
  if (stream == nullptr) {
    MEDIA_LOG(kLogError, "m_troxDownStream.lock() is nullptr, streamId:%u", m_streamId.load());
    return 1;
  }
  MEDIA_LOG(kLogInfo, "Start streamId:%u", m_streamId.load());
  return stream->Start();
}

int32_t CRTCDataTroxDownStream::Stop() {
  std::shared_ptr<Lumora::LmrTroxDownStream> stream = Lock();
  if (stream == nullptr) {
    MEDIA_LOG(kLogError, "m_troxDownStream.lock() is nullptr, streamId:%u", m_streamId.load());
    return 1;
  }
  MEDIA_LOG(kLogInfo, "Stop streamId:%u", m_streamId.load());
  return stream->Stop();
}

int32_t CRTCDataTroxDownStream::SetRtpParam(const Lumora::LmrDownRtpParam& params) {
  std::shared_ptr<Lumora::LmrTroxDownStream> stream = Lock();
  if (stream == nullptr) {
    MEDIA_LOG(kLogError, "m_troxDownStream.lock() is nullptr");
    return kDataConfErr;
  }
  MEDIA_LOG(kLogInfo, "SetRtpParam, rtpssrc[%u], rtcpssrc[%u] streamId:%u", params.rtpSsrc, params.rtcpSsrc,
            m_streamId.load());
  const int32_t result = stream->SetRtpParam(params);
  if (result != 0) {
    MEDIA_LOG(kLogError, "LmrTroxUpStream SetRtpParam failed! res:%d", result);
  }
  return result;
}

int32_t CRTCDataTroxDownStream::SendIdrRequest() {
  std::shared_ptr<Lumora::LmrTroxDownStream> stream = Lock();
  if (stream == nullptr) {
    MEDIA_LOG(kLogError, "m_troxDownStream.lock() is nullptr");
    return kDataConfErr;
  }
  MEDIA_LOG(kLogInfo, "SendIdrRequest streamId:%u", m_streamId.load());
  return stream->SendIdrRequest();
}

int32_t CRTCDataTroxDownStream::SendExpectFrameRate(uint32_t frameRate) {
  std::shared_ptr<Lumora::LmrTroxDownStream> stream = Lock();
  if (stream == nullptr) {
    MEDIA_LOG(kLogError, "m_troxDownStream is nullptr");
    return kDataConfErr;
  }
  MEDIA_LOG(kLogInfo, "streamId:%u frameRate:%u", m_streamId.load(), frameRate);
  return stream->SendExpectFrameRate(frameRate);
}

void CRTCDataTroxDownStream::ConnectDecoder(CRTCDataConfDecoder* decoder) {
  MEDIA_LOG(kLogInfo, "ConnectDecoder decoder:%u streamId:%u", data_trox_recv::Low16(decoder), m_streamId.load());
  m_decoder.store(decoder);
}

int32_t CRTCDataTroxDownStream::GetDecodeFrameTimeTaken(uint32_t* ms) {
  CRTCDataConfDecoder* decoder = m_decoder.load();
  if (decoder == nullptr) {
    MEDIA_LOG(kLogError, "m_decoder is nullptr streamId:%u", m_streamId.load());
    return kDataConfErr;
  }
  return decoder->GetDecodeFrameTimeTaken(ms);
}

Lumora::LmrDownStreamStatistics CRTCDataTroxDownStream::GetStatistics() {
  std::shared_ptr<Lumora::LmrTroxDownStream> stream = Lock();
  if (stream == nullptr) {
    MEDIA_LOG(kLogError, "m_troxDownStream.lock() is nullptr, streamId:%u", m_streamId.load());
    return Lumora::LmrDownStreamStatistics{};
  }
  return stream->GetStatistics();
}

void CRTCDataTroxDownStream::ChangeFramePolicy() {
  MEDIA_LOG(kLogInfo, "streamId:%u", m_streamId.load());
  std::shared_ptr<Lumora::LmrTroxDownStream> stream = Lock();
  if (stream == nullptr) {
    MEDIA_LOG(kLogError, "m_troxDownStream is nullptr");
    return;
  }
  Lumora::LmrDynamicParam param;
  param.type = Lumora::LMR_DYNAMIC_PARAM_JB;
  stream->SetDynamicParam(param);
}

void CRTCDataTroxDownStream::OnProcessedData(const Lumora::LmrProcessedFrame& frame) { HandleProcessedData(frame); }

int32_t CRTCDataTroxDownStream::HandleProcessedData(const Lumora::LmrProcessedFrame& frame) {
  const uint32_t before = m_frameCount.fetch_add(1);
  const uint32_t count = before + 1;
  if (before % data_trox_recv::kFrameLogEvery == 0) {
    MEDIA_LOG(kLogInfo, "frametype: %d, streamId: %u, payloadType: %u", static_cast<int32_t>(frame.frameType),
              m_streamId.load(), static_cast<uint32_t>(frame.frameFlags));
  }
  CRTCDataConfDecoder* decoder = m_decoder.load();
  if (decoder == nullptr) {
    MEDIA_LOG(kLogError, "m_decoder is nullptr streamId:%u", m_streamId.load());
    return kDataConfErr;
  }
  if (count == 1 && m_owner != nullptr) {
    m_owner->StopFirstFrameTimer();
  }
  if (WujGetGlobalInt32CfgWithDefVal(data_trox_recv::kCfgDecodeTimeReport, 0) != 0 &&
      count % data_trox_recv::kDecodeTimeEvery == 1 && m_owner != nullptr) {
    uint32_t ms = 0;
    if (decoder->GetDecodeFrameTimeTaken(&ms) != 0) {
      ms = 0;
    }
    m_owner->NotifyUpdateDecodeTimeTaken(ms);
  }
  OXE_V_DEC_INPUT_FRAME input;
  memset(&input, 0, sizeof(input));
  input.pcData = frame.data;
  input.uiLength = frame.length;
  input.uiTimeStamp = frame.timestamp;
  input.ucFrameFlag = frame.frameFlags;
  input.uiFrameType = (frame.frameType >= Lumora::LMR_FRAME_KEY && frame.frameType <= Lumora::LMR_FRAME_NON_KEY_2)
                          ? frame.frameType - 1
                          : data_trox_recv::kFrameTypeOther;
  return decoder->InputData(&input);
}

void CRTCDataTroxDownStream::NotifyUserDefinedStreamId(uint32_t timestamp, uint64_t userStreamId) {
  MEDIA_LOG(kLogDebug, "userStreamId:%llu timeStamp:%u streamId:%u", static_cast<unsigned long long>(userStreamId),
            timestamp, m_streamId.load());
  if (m_owner != nullptr) m_owner->NotifyUserDefinedStreamId(userStreamId);
}

void CRTCDataTroxDownStream::NotifyUserStreamType(uint32_t) {}

void CRTCDataTroxDownStream::NotifyCodecTypeChanged(uint32_t codecType) {
  if (m_owner != nullptr) m_owner->NotifyUserCodecType(codecType);
}

void CRTCDataTroxDownStream::NotifyJbReinitCount(int32_t value) {
  if (m_owner != nullptr) m_owner->NotifyJBFull(static_cast<uint32_t>(value));
}

void CRTCDataTroxDownStream::NotifyJbUsedLevel(int32_t value) {
  if (m_owner != nullptr) m_owner->UpdateJBBufferUsedLevel(static_cast<uint32_t>(value));
}

void CRTCDataTroxDownStream::NotifyDecodeTimeTaken(int32_t value) {
  if (m_owner != nullptr) m_owner->NotifyUpdateDecodeTimeTaken(static_cast<uint32_t>(value));
}

void CRTCDataTroxDownStream::NotifySendIdrRequest(uint32_t reason) {
  if (m_owner != nullptr) m_owner->NotifySendIdrRequest(reason);
}

void CRTCDataTroxDownStream::JbReinitDotdata(int32_t value) {
  if (m_owner != nullptr) m_owner->JbReinitDotdata(static_cast<uint32_t>(value));
}

int32_t CRTCDataTroxDownStream::DecryptPayload(Lumora::LmrPayloadData&) { return 0; }
