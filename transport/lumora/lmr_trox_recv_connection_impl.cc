/*
 * Receives media packets for one connection and routes them by stream id to a down stream, which
 * inspects RTP, and then into the transport. Two tables share the ids: one holds the down streams,
 * the other, filled only in async mode, an input queue with its own thread per stream. InputPacket
 * either queues a packet or routes it at once; both ways end in InputPacketToTrox. In the other
 * direction the transport calls SendPacket and NotifyBandwidth, which forward to the media layer's
 * registered callbacks. A transport must be in place, through Initialize or AttachTransport,
 * before CreateStream can succeed.
 */
#include "transport/lumora/lmr_trox_recv_connection_impl.h"

#include <new>

#include "transport/lumora/lmr_log.h"

namespace Lumora {
namespace {

#define RECV_LOG(level, ...) LMR_LOG((level), __VA_ARGS__)

constexpr const char* kRecvThreadName = "TroxRecvConnectionProc";

}  // namespace

LmrTroxRecvConnectionImpl::LmrTroxRecvConnectionImpl(platform::os::Clock* clock) : LmrTroxCommonConnection(clock) {}

// Teardown order matters. The stop flag goes up before the wait for the connection's thread. The
// input queues go before the streams because their threads route packets through this object into
// streams_, so they must have ended before that table is emptied.
LmrTroxRecvConnectionImpl::~LmrTroxRecvConnectionImpl() {
  m_stopping.store(true);
  WaitForCommonConnetionThreadStop();
  RECV_LOG(kLmrLogInfo, "LmrTroxRecvConnection delete connectionId:%u", m_connectionId);
  {
    std::lock_guard<rtc_thread::RecursiveMutex> guard(inputTableLock_);
    inputs_.clear();
  }
  WriteLockGuard guard(streamTableLock_);
  streams_.clear();
}

// On failure connectionId stays 0. The id counter advances only after success, so a failed attempt
// uses up no id.
int32_t LmrTroxRecvConnectionImpl::Initialize(uint32_t& connectionId, int32_t enableAsyncInput,
                                              int32_t isDataConf) {
  isDataConf_ = isDataConf != 0 ? 1 : 0;
  connectionId = 0;
  const int32_t result = LmrTroxCommonConnection::Initialize(
      NextRecvConnectionId(), TROX_CONNECTION_RECV, kRecvThreadName, isDataConf_);
  if (result != LMR_OK) {
    RECV_LOG(kLmrLogError, "Initialize failed res:%u", static_cast<unsigned>(result));
    return result;
  }
  enableAsyncInput_ = enableAsyncInput != 0;
  connectionId = m_connectionId;
  AdvanceRecvConnectionId();
  return LMR_OK;
}

// Binds a transport supplied by the caller instead of creating one. It works once: a second call,
// or one after a transport is already set, is refused and changes nothing. Registering this object
// makes SendPacket and NotifyBandwidth the transport's way back, and isDataConf_ is left as it
// was.
int32_t LmrTroxRecvConnectionImpl::AttachTransport(uint32_t connectionId,
                                                   TroxConnection* transport,
                                                   bool enableAsyncInput) {
  if (transport == nullptr || m_troxConnection != nullptr) return LMR_ERR_BAD_ARGUMENT;
  m_troxConnection = transport;
  m_connectionId = connectionId;
  enableAsyncInput_ = enableAsyncInput;
  transport->RegisterOutputCallback(this);
  ConnectionEventEnabled enabled;
  enabled.bandwidthNotify = 1;
  transport->RegisterEventCallback(enabled, this);
  return LMR_OK;
}

int32_t LmrTroxRecvConnectionImpl::SetBweParams(const LmrBweParams& params) {
  RECV_LOG(kLmrLogInfo,
           "SetBweParams currBandwidth:%u(kbps) miniBandwidth:%u(kbps) maxBandwidth:%u(kbps) "
           "delayBasedBwe:%d connectionId:%u",
           params.currBandwidth, params.miniBandwidth, params.maxBandwidth,
           static_cast<int>(params.delayBasedBwe), m_connectionId);
  PushBweParams(params);
  // Pacing gets 0 as its first argument, not miniBandwidth; only the current and maximum rates are
  // carried over from the bandwidth settings.
  PushPacingParams(0, params.currBandwidth, params.maxBandwidth);
  return LMR_OK;
}

void LmrTroxRecvConnectionImpl::RegisterDataCallback(LmrRecvConnectionDataCallback* callback) {
  RECV_LOG(kLmrLogInfo, "RegisterDataCallback callback:%u connectionId:%u", Low32(callback),
           m_connectionId);
  data_.Set(callback);
}

void LmrTroxRecvConnectionImpl::RegisterEventCallback(const LmrConnectionEventEnabled& enabled,
                                                      LmrRecvConnectionEventCallback* callback) {
  RECV_LOG(kLmrLogInfo,
           "RegisterEventCallback enableBandwidthChangeNotify:%d callback:%u connectionId:%u",
           static_cast<int>(enabled.enableBandwidthChangeNotify), Low32(callback), m_connectionId);
  events_.Set(callback, enabled);
}

int32_t LmrTroxRecvConnectionImpl::RecvRtpSnWithInvalidSsrc(const uint8_t* data, uint32_t length) {
  if (m_troxConnection == nullptr) return 0;
  return m_troxConnection->RecvRtpSnWithInvalidSsrc(data, length);
}

int32_t LmrTroxRecvConnectionImpl::SetMutiStreamRTCPType(uint32_t type) {
  if (m_troxConnection == nullptr) return LMR_OK;
  return m_troxConnection->SetMutiStreamRTCPType(type);
}

// The id is taken from m_nextStreamId, which moves on only when the stream is complete. If a step
// fails, streamId comes back as 0, the result is null and the next call tries the same id again.
std::shared_ptr<LmrTroxDownStream> LmrTroxRecvConnectionImpl::CreateStream(uint32_t& streamId) {
  RECV_LOG(kLmrLogInfo, "CreateStream enter connectionId:%u", m_connectionId);
  const uint32_t id = m_nextStreamId;
  if (enableAsyncInput_) {
    LmrInputPacketAsync* input = new (std::nothrow) LmrInputPacketAsync(id, this);
    if (input == nullptr || input->Init() != 0) {
      RECV_LOG(kLmrLogError, "CreateInputPacketAsnyc failed connectionId:%u", m_connectionId);
      delete input;
      streamId = 0;
      return nullptr;
    }
    std::lock_guard<rtc_thread::RecursiveMutex> guard(inputTableLock_);
    // An entry can already exist when an earlier attempt got this far and then failed in the
    // transport. Say id 5 failed there: its queue stays in the table, the next call builds a
    // second one for 5, finds the first and deletes the new one.
    if (inputs_.find(id) == inputs_.end()) {
      inputs_.emplace(id, std::unique_ptr<LmrInputPacketAsync>(input));
    } else {
      delete input;
    }
  }
  WriteLockGuard guard(streamTableLock_);
  streamId = 0;
  if (m_troxConnection == nullptr) return nullptr;
  TroxStream* troxStream = m_troxConnection->CreateDefaultStream(id, isDataConf_ != 0);
  if (troxStream == nullptr) {
    RECV_LOG(kLmrLogError, "CreateStream failed connectionId:%u", m_connectionId);
    return nullptr;
  }
  LmrTroxDownStreamImpl* raw = new (std::nothrow) LmrTroxDownStreamImpl(m_connectionId, id, troxStream, m_clock);
  if (raw == nullptr) {
    RECV_LOG(kLmrLogError, "CreateStream failed connectionId:%u", m_connectionId);
    // Without this the id's slot stays taken and every later attempt fails.
    m_troxConnection->DeleteStream(troxStream);
    return nullptr;
  }
  std::shared_ptr<LmrTroxDownStreamImpl> stream(raw);
  // The table and the caller share the stream, so the object can outlive its table entry.
  // DeleteStream therefore detaches it from the transport stream instead of relying on its
  // destruction.
  streams_.emplace(id, stream);
  streamId = id;
  ++m_nextStreamId;
  RECV_LOG(kLmrLogInfo, "CreateStream success connectionId:%u new downstreamId:%u", m_connectionId,
           id);
  return stream;
}

// Works from the outside in: the input thread ends first, then the stream leaves the table, and
// the transport stream is deleted last. An unknown id returns LMR_ERR_BAD_ARGUMENT.
int32_t LmrTroxRecvConnectionImpl::DeleteStream(uint32_t streamId) {
  RECV_LOG(kLmrLogInfo, "DeleteStream enter connectionId:%u delete streamId:%u", m_connectionId,
           streamId);
  if (enableAsyncInput_) {
    std::unique_ptr<LmrInputPacketAsync> input;
    {
      // InputPacket holds this lock while it queues, so once the entry has been moved out no
      // caller is still using the queue.
      std::lock_guard<rtc_thread::RecursiveMutex> guard(inputTableLock_);
      auto it = inputs_.find(streamId);
      if (it == inputs_.end()) {
        RECV_LOG(kLmrLogError,
                 "LmrTroxRecvConnectionImpl DeleteStream failed.Due to "
                 "streamIdInputPacketThreadMap does not find:%u",
                 streamId);
        return LMR_ERR_BAD_ARGUMENT;
      }
      input = std::move(it->second);
      inputs_.erase(it);
    }
    // Stops the stream's input thread; queued packets are discarded. Done
    // outside the table lock: the thread may be waiting to route a packet.
    input.reset();
  }
  // Taking the lock for writing waits for packets inside InputPacketToTrox, which hold it for
  // reading while they use the stream and the transport. After that, nobody on that path can reach
  // the transport stream about to be deleted.
  WriteLockGuard guard(streamTableLock_);
  auto it = streams_.find(streamId);
  if (it == streams_.end()) {
    RECV_LOG(kLmrLogError,
             "LmrTroxRecvConnectionImpl DeleteStream failed.Due to streamIdDownStreamMap does not "
             "find:%u",
             streamId);
    return LMR_ERR_BAD_ARGUMENT;
  }
  // Fetched before the detach, since the down stream lets go of this pointer there and the
  // transport still needs it below.
  TroxStream* troxStream = it->second->GetTroxStream();
  it->second->DetachTroxStream();
  streams_.erase(it);
  if (m_troxConnection != nullptr) m_troxConnection->DeleteStream(troxStream);
  RECV_LOG(kLmrLogInfo, "DeleteStream success connectionId:%u delete streamId:%u", m_connectionId,
           streamId);
  return LMR_OK;
}

// In async mode LMR_OK means only that the packet was queued. A later routing error, such as a
// stream id no longer in streams_, is not reported to this caller.
int32_t LmrTroxRecvConnectionImpl::InputPacket(uint32_t streamId, const LmrPacket& packet) {
  if (!enableAsyncInput_) return InputPacketToTrox(streamId, packet);
  std::lock_guard<rtc_thread::RecursiveMutex> guard(inputTableLock_);
  auto it = inputs_.find(streamId);
  if (it == inputs_.end()) {
    RECV_LOG(kLmrLogError,
             "LmrTroxRecvConnectionImpl InputPacket failed.Due to streamIdInputPacketThreadMap "
             "does not find:%u",
             streamId);
    return LMR_ERR_BAD_ARGUMENT;
  }
  return it->second->InputPacketAsync(static_cast<int32_t>(streamId), packet) != 0 ? LMR_ERR_ROUTE
                                                                                   : LMR_OK;
}

int32_t LmrTroxRecvConnectionImpl::OnInputPacketAsync(int32_t streamId, LmrPacket& packet) {
  // Undoes the cast made when the packet was queued, so an id above 2147483647, negative in
  // between, comes back unchanged.
  return InputPacketToTrox(static_cast<uint32_t>(streamId), packet);
}

int32_t LmrTroxRecvConnectionImpl::InputPacketToTrox(uint32_t streamId, const LmrPacket& packet) {
  // RTCP goes straight to the transport stream of the given id and skips ParseRTPPacket. The
  // outcome of the push is not passed on: LMR_OK says the stream was found.
  if (packet.packetType == LMR_PACKET_RTCP) {
    if (streamId == 0) {
      RECV_LOG(kLmrLogError, "InputPacket rtcp packet without set streamId connectionId:%u",
               m_connectionId);
      return LMR_ERR_ROUTE;
    }
    std::shared_ptr<LmrTroxDownStreamImpl> stream;
    // Declared after the shared pointer so that it is destroyed first: the hold works on the raw
    // stream pointer, and the shared pointer keeps that valid after the table lock is released,
    // even if DeleteStream runs in between.
    LmrTroxDownStreamImpl::NoticeHold notices;
    {
      ReadLockGuard guard(streamTableLock_);
      auto it = streams_.find(streamId);
      if (it == streams_.end()) {
        RECV_LOG(kLmrLogError, "DownStream:%u not exist connectionId:%u", streamId,
                 m_connectionId);
        return LMR_ERR_ROUTE;
      }
      stream = it->second;
      notices.Begin(stream.get());
      PushRtcpPacket(stream->GetTroxStream(), packet);
    }
    notices.Deliver();
    return LMR_OK;
  }
  // The stream's notices raised by this packet (its padding items, a
  // payload-type switch, the transport's events) go to the media layer
  // after the table lock is released: the media layer's handlers take their
  // own locks, which they also hold when they delete a stream.
  std::shared_ptr<LmrTroxDownStreamImpl> stream;
  LmrTroxDownStreamImpl::NoticeHold notices;
  int32_t result = LMR_OK;
  {
    ReadLockGuard guard(streamTableLock_);
    auto it = streams_.find(streamId);
    if (it == streams_.end()) {
      RECV_LOG(kLmrLogWarning, "DownStream:%u is not exit connectionId:%u", streamId,
               m_connectionId);
      return LMR_ERR_ROUTE;
    }
    stream = it->second;
    notices.Begin(stream.get());
    // Gives no verdict, so a packet counted as abnormal still goes on to the transport. It also
    // runs when there is no transport, and notices it raised are then still delivered below.
    stream->ParseRTPPacket(packet);
    if (m_troxConnection == nullptr) {
      RECV_LOG(kLmrLogError, "m_troxConnection is null");
      result = LMR_ERR_ROUTE;
    } else {
      TroxPacketInfo info;
      info.data = packet.data;
      info.length = packet.length;
      info.length2 = packet.length;
      info.isRtcp = 0;
      // No stream is named here; streamId only chose the down stream that inspected the packet.
      result = m_troxConnection->InputPacket(nullptr, info);
    }
  }
  notices.Deliver();
  return result;
}

int32_t LmrTroxRecvConnectionImpl::SendPacket(uint32_t connectionId, uint32_t streamId,
                                              const TroxPacketInfo& info) {
  (void)connectionId;
  if (info.isRtcp == 0) return LMR_ERR_NO_TARGET;  // a receive connection sends no RTP
  LmrPacket packet;
  packet.data = info.data;
  packet.length = info.length;
  // Since 0 was turned away above, 1 becomes RTCP and other values go out marked as RTP: isRtcp 2,
  // for example, yields LMR_PACKET_RTP.
  packet.packetType = info.isRtcp == 1 ? LMR_PACKET_RTCP : LMR_PACKET_RTP;
  packet.isMain = info.isMain;
  // Remains the answer if the slot has no callback to run; otherwise the callback's own result
  // replaces it.
  int32_t result = LMR_ERR_NO_TARGET;
  data_.Call([&](LmrRecvConnectionDataCallback* callback, bool) {
    result = callback->OnSendPacket(m_connectionId, streamId, packet);
  });
  return result;
}

void LmrTroxRecvConnectionImpl::NotifyBandwidth(const BweChangeInfo& info, uint32_t connectionId,
                                                uint32_t bandwidth) {
  (void)connectionId;
  RECV_LOG(kLmrLogInfo, "RecvConnection:%d notifyBandwidth:%u", static_cast<int>(m_connectionId),
           bandwidth);
  // The flag comes from the slot together with the callback it was registered with, so the check
  // never pairs one registration's flag with another's callback.
  events_.Call([&](LmrRecvConnectionEventCallback* callback, const LmrConnectionEventEnabled& on) {
    if (on.enableBandwidthChangeNotify != 0) callback->NotifyBandwidth(info, bandwidth);
  });
}

LmrRecvConnectionStatistics LmrTroxRecvConnectionImpl::GetStatistics() {
  // Zeroed first, so without a transport the caller gets all zeros, with only the log to tell that
  // from an idle connection.
  LmrRecvConnectionStatistics out{};
  if (m_troxConnection == nullptr) {
    RECV_LOG(kLmrLogError, "m_troxConnection is null");
    return out;
  }
  TroxConnectionBweStatistics s;
  m_troxConnection->GetBweStatistics(s);
  out.receivedRtpBytes = s.receivedRtpBytes;
  out.receivedRtpPackets = s.receivedRtpPackets;
  out.recvBR = s.recvBR;
  out.netState = s.netState;
  out.lostRate = s.lostRate;
  out.longTermLostRate = s.longTermLostRate;
  out.aveDelay = s.aveDelay;
  out.netJitter = s.netJitter;
  out.streamCount = s.streamCount;
  out.poolMax = s.poolMax;
  out.poolFree = s.poolFree;
  out.estimatedBandwidth = s.currentEstimate;
  return out;
}

// A failed Initialize still returns the object, with connectionId 0 and the error in *result; null
// comes back only when allocation fails. The caller must check *result, not just the pointer, and
// owns the object in both outcomes.
LmrTroxRecvConnection* MakeRecvConnectionImpl(uint32_t& connectionId, int enableAsyncInput,
                                              int isDataConf, int32_t* result) {
  LmrTroxRecvConnectionImpl* connection = new (std::nothrow) LmrTroxRecvConnectionImpl();
  if (connection == nullptr) {
    connectionId = 0;
    *result = LMR_ERR_TROX_CREATE;
    return nullptr;
  }
  *result = connection->Initialize(connectionId, enableAsyncInput, isDataConf);
  return connection;
}

}  // namespace Lumora
