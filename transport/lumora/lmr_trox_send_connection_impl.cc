/*
 * Connects one sending transport connection with the up streams kept in a table by id. Outgoing
 * packets enter through SendPacket, are rewritten by their up stream under the table lock and
 * reach the data callback after the lock is released; the peer's RTCP runs the other way, through
 * InputPacket into the stream's transport stream. Pacer reports become drop-frame notices in two
 * steps: choosing streams under the lock, telling them outside it. Initialize or AttachTransport
 * has to supply the transport before CreateStream can succeed.
 */
#include "transport/lumora/lmr_trox_send_connection_impl.h"

#include <new>

#include "transport/lumora/lmr_log.h"

namespace Lumora {
namespace {

#define SEND_LOG(level, ...) LMR_LOG((level), __VA_ARGS__)

constexpr const char* kSendThreadName = "TroxSendConnectionProc";
// A stream's data piles up when the pacer holds more than this many of its
// frames.
constexpr uint32_t kDropFrameFrames = 3;

}  // namespace

LmrTroxSendConnectionImpl::LmrTroxSendConnectionImpl(platform::os::Clock* clock) : LmrTroxCommonConnection(clock) {}

LmrTroxSendConnectionImpl::~LmrTroxSendConnectionImpl() {
  // The flag goes up before the wait, so a SendPacket call that starts from here on returns
  // LMR_ERR_NO_TARGET instead of touching the table or the callback.
  m_stopping.store(true);
  WaitForCommonConnetionThreadStop();
  SEND_LOG(kLmrLogInfo, "LmrTroxSendConnection delete connectionId:%u", m_connectionId);
  // The table is emptied after the wait for the process thread, which is the one that looks
  // streams up in SendPacket and NotifyPacingStatus.
  std::lock_guard<rtc_thread::RecursiveMutex> guard(streamTableLock_);
  streams_.clear();
}

int32_t LmrTroxSendConnectionImpl::Initialize(uint32_t& connectionId, int32_t isDataConf) {
  isDataConf_ = isDataConf != 0 ? 1 : 0;
  connectionId = 0;
  const int32_t result = LmrTroxCommonConnection::Initialize(
      NextSendConnectionId(), TROX_CONNECTION_SEND, kSendThreadName, isDataConf_);
  if (result != LMR_OK) {
    SEND_LOG(kLmrLogError, "Initialize failed res:%u", static_cast<unsigned>(result));
    return result;
  }
  connectionId = m_connectionId;
  // The id counter moves on after a successful start, so a failed attempt does not use up an id.
  AdvanceSendConnectionId();
  return LMR_OK;
}

int32_t LmrTroxSendConnectionImpl::AttachTransport(uint32_t connectionId,
                                                   TroxConnection* transport) {
  // A second attach, or one without a transport, is refused before any member changes, so the
  // transport already in place keeps its callbacks and its id.
  if (transport == nullptr || m_troxConnection != nullptr) return LMR_ERR_BAD_ARGUMENT;
  m_troxConnection = transport;
  m_connectionId = connectionId;
  transport->RegisterOutputCallback(this);
  ConnectionEventEnabled enabled;
  // NotifyPacingStatus depends on this switch; it is the one event the send side asks the attached
  // transport for.
  enabled.pacingNotify = 1;
  transport->RegisterEventCallback(enabled, this);
  return LMR_OK;
}

int32_t LmrTroxSendConnectionImpl::SetBweParams(const LmrBweParams& params) {
  SEND_LOG(kLmrLogInfo,
           "SetBweParams currBandwidth:%u(kbps) miniBandwidth:%u(kbps) maxBandwidth:%u(kbps) "
           "delayBasedBwe:%d connectionId:%u",
           params.currBandwidth, params.miniBandwidth, params.maxBandwidth,
           static_cast<int>(params.delayBasedBwe), m_connectionId);
  PushBweParams(params);
  // The pacer gets the same current and maximum rates as the estimator, so both work from one
  // setting.
  PushPacingParams(1, params.currBandwidth, params.maxBandwidth);
  return LMR_OK;
}

void LmrTroxSendConnectionImpl::RegisterDataCallback(LmrSendConnectionDataCallback* callback) {
  SEND_LOG(kLmrLogInfo, "RegisterDataCallback callback:%u connectionId:%u", Low32(callback),
           m_connectionId);
  data_.Set(callback);
}

void LmrTroxSendConnectionImpl::RegisterEventCallback(const LmrConnectionEventEnabled& enabled,
                                                      LmrSendConnectionEventCallback* callback) {
  SEND_LOG(kLmrLogInfo,
           "RegisterEventCallback enableBandwidthChangeNotify:%d callback:%u connectionId:%u",
           static_cast<int>(enabled.enableBandwidthChangeNotify), Low32(callback), m_connectionId);
  events_.Set(callback, enabled);
}

void LmrTroxSendConnectionImpl::SetMutiStreamRTCPType(uint32_t type) {
  if (m_troxConnection != nullptr) m_troxConnection->SetMutiStreamRTCPType(type);
}

// Takes no lock itself: the caller must hold streamTableLock_. The returned shared pointer keeps
// the stream alive even if it is erased from the table afterwards; an unknown id gives null.
std::shared_ptr<LmrTroxUpStreamImpl> LmrTroxSendConnectionImpl::FindStream(uint32_t streamId) {
  auto it = streams_.find(streamId);
  return it == streams_.end() ? nullptr : it->second;
}

std::shared_ptr<LmrTroxUpStream> LmrTroxSendConnectionImpl::CreateStream(uint32_t& streamId) {
  SEND_LOG(kLmrLogInfo, "CreateStream enter connectionId:%u", m_connectionId);
  std::lock_guard<rtc_thread::RecursiveMutex> guard(streamTableLock_);
  streamId = 0;
  if (m_troxConnection == nullptr) {
    SEND_LOG(kLmrLogError, "m_troxConnection is null");
    return nullptr;
  }
  // The id is read here but advanced after both the transport stream and the up stream exist. If
  // m_nextStreamId is 7 and a step fails, the caller gets null with streamId 0, and the next call
  // tries 7 again.
  const uint32_t id = m_nextStreamId;
  TroxStream* troxStream = m_troxConnection->CreateDefaultStream(id, isDataConf_ != 0);
  if (troxStream == nullptr) {
    SEND_LOG(kLmrLogError, "CreateStream failed connectionId:%u", m_connectionId);
    return nullptr;
  }
  LmrTroxUpStreamImpl* raw = new (std::nothrow) LmrTroxUpStreamImpl(m_connectionId, id, troxStream, m_clock);
  if (raw == nullptr) {
    SEND_LOG(kLmrLogError, "CreateStream failed connectionId:%u", m_connectionId);
    // Without this the id's slot stays taken and every later attempt fails.
    m_troxConnection->DeleteStream(troxStream);
    return nullptr;
  }
  std::shared_ptr<LmrTroxUpStreamImpl> stream(raw);
  streams_.emplace(id, stream);
  streamId = id;
  ++m_nextStreamId;
  SEND_LOG(kLmrLogInfo, "CreateStream success connectionId:%u new upstreamId:%u", m_connectionId, id);
  // The caller shares ownership with the table. A pointer kept past DeleteStream still refers to a
  // live object, but one that is detached from the transport.
  return stream;
}

int32_t LmrTroxSendConnectionImpl::DeleteStream(uint32_t streamId) {
  SEND_LOG(kLmrLogInfo, "DeleteStream enter connectionId:%u delete streamId:%u", m_connectionId,
           streamId);
  std::lock_guard<rtc_thread::RecursiveMutex> guard(streamTableLock_);
  auto it = streams_.find(streamId);
  if (it == streams_.end()) {
    SEND_LOG(kLmrLogError,
             "LmrTroxSendConnectionImpl DeleteStream failed.Due to streamIdUpStreamMap does not "
             "find streamId:%u",
             streamId);
    return LMR_ERR_BAD_ARGUMENT;
  }
  // The pointer has to be read before DetachTroxStream, which sets it to null in the stream,
  // because the transport needs it below to delete its own object.
  TroxStream* troxStream = it->second->GetTroxStream();
  // Detaching comes before the transport deletes its stream: the up stream withdraws its event
  // callback and clears its pointer, so holders of the shared pointer cannot reach a deleted
  // object through it.
  it->second->DetachTroxStream();
  streams_.erase(it);
  if (m_troxConnection != nullptr) m_troxConnection->DeleteStream(troxStream);
  SEND_LOG(kLmrLogInfo, "DeleteStream success connectionId:%u delete streamId:%u", m_connectionId,
           streamId);
  return LMR_OK;
}

int32_t LmrTroxSendConnectionImpl::InputPacket(uint32_t streamId, const LmrPacket& packet) {
  if (packet.packetType != LMR_PACKET_RTCP) {
    SEND_LOG(kLmrLogError, "InputPacket wrong packet connectionId:%u", m_connectionId);
    return LMR_ERR_ROUTE;
  }
  if (streamId == 0) {
    SEND_LOG(kLmrLogError, "InputPacket rtcp packet without set streamId connectionId:%u",
             m_connectionId);
    return LMR_ERR_ROUTE;
  }
  // The transport answers a report with the stream's notices on this
  // thread (bit rate, statistics, key-frame and LTR requests); the media
  // layer's handlers take the lock it holds when it creates or deletes a
  // stream, so they go out after the table lock is released.
  std::shared_ptr<LmrTroxUpStreamImpl> stream;
  // Declared outside the locked block so that it outlives the lock; Deliver then runs the held
  // notices with the table free.
  LmrTroxUpStreamImpl::NoticeHold notices;
  {
    std::lock_guard<rtc_thread::RecursiveMutex> guard(streamTableLock_);
    stream = FindStream(streamId);
    if (stream == nullptr) {
      SEND_LOG(kLmrLogError, "UpStream:%u not exist connectionId:%u", streamId, m_connectionId);
      return LMR_ERR_ROUTE;
    }
    // The hold must be open before the packet is pushed, since the transport answers from within
    // that call.
    notices.Begin(stream.get());
    // Pushed under the table lock, so DeleteStream on another thread cannot remove the transport
    // stream in the middle of the call.
    PushRtcpPacket(stream->GetTroxStream(), packet);
  }
  notices.Deliver();
  return LMR_OK;
}

int32_t LmrTroxSendConnectionImpl::SendPacket(uint32_t connectionId, uint32_t streamId,
                                              const TroxPacketInfo& info) {
  (void)connectionId;
  if (m_stopping.load()) {
    SEND_LOG(kLmrLogError, "Object is start destruct");
    return LMR_ERR_NO_TARGET;
  }
  // An early test that spares the rewriting when nobody takes the packet. The callback can still
  // be cleared before the call below, which is why result starts as LMR_ERR_NO_TARGET there.
  if (data_.Peek() == nullptr) {
    SEND_LOG(kLmrLogWarning, "SendConnectionDataCallback not set connectionId:%u", m_connectionId);
    return LMR_ERR_NO_TARGET;
  }
  LmrPacket packet;
  packet.data = info.data;
  packet.length = info.length;
  packet.packetType = info.isRtcp == 1 ? LMR_PACKET_RTCP : LMR_PACKET_RTP;
  packet.isMain = info.isMain;
  // With the service stream id or padding on, the packet is rewritten into
  // the stream's own buffer; the callback runs without the table lock, and
  // the media layer may delete the stream meanwhile on its own thread. The
  // stream lives until the callback has returned.
  std::shared_ptr<LmrTroxUpStreamImpl> sending;
  // RTCP goes out unchanged and needs no table lookup; an RTP packet whose stream has been deleted
  // is refused.
  if (info.isRtcp == 0) {
    std::lock_guard<rtc_thread::RecursiveMutex> guard(streamTableLock_);
    auto it = streams_.find(streamId);
    if (it == streams_.end()) {
      SEND_LOG(kLmrLogError, "SendConnection streamId:%d not exist", static_cast<int>(streamId));
      return LMR_ERR_NO_TARGET;
    }
    sending = it->second;
    LmrTroxUpStreamImpl* stream = sending.get();
    // The extension is added first because it may move the packet into the stream's buffer and
    // change its length; padding then works on the result. Packets outside key frames skip this
    // step.
    if (info.isKeyFrame == 1) stream->AddStreamIdToExtHead(packet);
    stream->AddPaddingData(packet, info.isKeyFrame == 1);
    stream->RecodePreSendRtpPacket(packet);
  }
  int32_t result = LMR_ERR_NO_TARGET;
  data_.Call([&](LmrSendConnectionDataCallback* callback, bool) {
    result = callback->OnSendPacket(m_connectionId, streamId, packet);
  });
  return result;
}

int32_t LmrTroxSendConnectionImpl::NotifyPacingStatus(uint32_t connectionId,
                                                      const TroxPacingStatus& status) {
  (void)connectionId;
  // The streams to tell are chosen under the table lock and told after it
  // is released: the drop notice reaches the media layer, whose handler
  // takes its own lock (held there when it creates or deletes streams).
  std::shared_ptr<LmrTroxUpStreamImpl> drop[trox::kMaxStreamSlots];
  uint32_t drops = 0;
  {
    std::lock_guard<rtc_thread::RecursiveMutex> guard(streamTableLock_);
    drops = StreamsToDropFrames(status, drop);
  }
  // The array holds shared pointers, so a stream deleted between the unlock and this loop still
  // exists when it is told.
  for (uint32_t i = 0; i < drops; ++i) drop[i]->NotifyDropFrame();
  return 0;
}

// Works in two passes: the first estimates the size of one frame per stream and their sum, the
// second picks the streams over their own limit. The second runs just when the pacer as a whole
// holds more than three frames' worth, so one backlogged stream is left alone while the total
// stays low.
uint32_t LmrTroxSendConnectionImpl::StreamsToDropFrames(
    const TroxPacingStatus& status, std::shared_ptr<LmrTroxUpStreamImpl>* drop) {
  uint32_t drops = 0;
  // Clamped because both frameBytes and the caller's drop array have kMaxStreamSlots entries.
  const uint32_t count =
      status.count < trox::kMaxStreamSlots ? status.count : trox::kMaxStreamSlots;
  uint32_t frameBytes[trox::kMaxStreamSlots];
  uint32_t totalFrameBytes = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const TroxPacingStreamStatus& entry = status.streams[i];
    auto it = streams_.find(entry.streamId);
    if (it == streams_.end()) {
      SEND_LOG(kLmrLogWarning, "StreamId:%d not exist connectionId:%u",
               static_cast<int>(entry.streamId), m_connectionId);
      // Without this stream's share the total would be too small, so an unknown id ends the check
      // with no notices for this report.
      return 0;
    }
    const uint32_t rate = it->second->GetFrameRate();
    const uint32_t secondBytes = entry.bandwidth * 1000u / 8u;
    // At 2000 kbit/s a second holds 250000 bytes; at 25 frames per second a frame counts as 10000,
    // so the stream's limit is 30000 queued bytes. With no measured frame rate the whole second
    // stands for one frame, which raises the limit to three seconds of data.
    frameBytes[i] = rate == 0 ? secondBytes : secondBytes / rate;
    totalFrameBytes += frameBytes[i];
  }
  // Two streams with frames of 10000 and 5000 bytes total 15000, so exactly 45000 cached bytes
  // still pass and 45001 go on to the second pass.
  if (status.cachedBytes <= kDropFrameFrames * totalFrameBytes) return 0;
  for (uint32_t i = 0; i < count; ++i) {
    const TroxPacingStreamStatus& entry = status.streams[i];
    auto it = streams_.find(entry.streamId);
    if (it == streams_.end()) {
      SEND_LOG(kLmrLogWarning, "StreamId:%d not exist connectionId:%u",
               static_cast<int>(entry.streamId), m_connectionId);
      return drops;
    }
    if (entry.cachedBytes > kDropFrameFrames * frameBytes[i]) {
      SEND_LOG(kLmrLogWarning, "StreamId:%d (ssrc:%u)notify drop frame connectionId:%u",
               static_cast<int>(entry.streamId), it->second->RtpSsrc(), m_connectionId);
      drop[drops++] = it->second;
    }
  }
  return drops;
}

LmrSendConnectionStatistics LmrTroxSendConnectionImpl::GetStatistics() {
  // Zeroed first, so a connection without a transport reports zeros rather than an error.
  LmrSendConnectionStatistics out{};
  if (m_troxConnection == nullptr) {
    SEND_LOG(kLmrLogError, "m_troxConnection is null");
    return out;
  }
  TroxConnectionStatistics s;
  m_troxConnection->GetStatistics(s);
  out.totalSentBytes = s.totalSentBytes;
  out.sentPackets = s.sentPackets;
  out.sendBitrate = s.sendBitrate;
  out.cachedBytes = s.cachedBytes;
  out.streamCount = s.streamCount;
  out.poolMax = s.poolMax;
  out.poolFree = s.poolFree;
  out.targetBandwidth = s.targetBandwidth;
  return out;
}

int32_t LmrTroxSendConnectionImpl::SetPacingParams(int32_t mode) {
  if (m_troxConnection == nullptr) {
    SEND_LOG(kLmrLogError, "m_troxConnection is null");
    return LMR_ERR_PARAM;
  }
  TroxPacingPriorityParams params;
  params.mode = static_cast<uint32_t>(mode);
  params.ratio1000 = 1.0f;
  params.ratio100 = 1.0f;
  params.ratio10 = 1.0f;
  params.IDRratio = 1.0f;
  // The same mode and equal ratios go to each priority class, so the call replaces any earlier
  // setting that differed between classes.
  for (uint32_t priority = 0; priority < kTroxPacingPriorityCount; ++priority) {
    m_troxConnection->SetPacingPriorityParams(static_cast<TroxPacingPriority>(priority), params);
  }
  return LMR_OK;
}

// The caller owns the returned object and has to judge success by *result: when Initialize fails,
// the pointer is still non-null, with connectionId 0 and the error in *result. Null is returned
// just when the allocation fails.
LmrTroxSendConnection* MakeSendConnectionImpl(uint32_t& connectionId, int isDataConf,
                                              int32_t* result) {
  LmrTroxSendConnectionImpl* connection = new (std::nothrow) LmrTroxSendConnectionImpl();
  if (connection == nullptr) {
    connectionId = 0;
    *result = LMR_ERR_TROX_CREATE;
    return nullptr;
  }
  *result = connection->Initialize(connectionId, isDataConf);
  return connection;
}

}  // namespace Lumora
