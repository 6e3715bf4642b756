/*
 * Ties the streams of one connection to a shared pacer, buffer pool and bandwidth estimator.
 * Received packets are matched to a stream by pointer or SSRC, handed to it, and RTP is then also
 * fed to the estimator; outgoing packets go from the streams to the pacer. The table lock guards
 * which streams exist, and the map lock, taken inside it, guards the SSRC maps. Calls that may
 * reach the layer above run with neither held: the stream is pinned through its call gate first,
 * and deletion waits for such pins. Estimator notices are likewise held back until the estimator's
 * lock is free.
 */
#include "transport/trox/trox_connection_impl.h"

#include <algorithm>
#include <new>

#include "platform/config_store/wuj_global_cfg.h"
#include "support/securec/securec.h"
#include "transport/recovery/jitter_buffer/jitter_buffer.h"
#include "transport/trox/rtcp_builder.h"
#include "transport/trox/trox_log.h"
#include "transport/trox/wire_helpers.h"

TroxConnection* TroxConnection::Create(uint32_t connectionId, TroxConnectionDirection direction,
                                       bool isDataConf) {
  return new (std::nothrow) trox::TroxConnectionImpl(connectionId, direction, isDataConf);
}

int32_t TroxEnableNoMarkDecode(bool enable) {
  trox::JitterBuffer::EnableNoMarkDecode(enable);
  return 0;
}

namespace trox {

namespace {

// The two limits are compared differently: RTP of exactly 12 bytes, a bare fixed header, is
// refused, while RTCP of exactly 13 bytes is accepted.
constexpr uint32_t kRtpMinLength = 12;
constexpr uint32_t kRtcpMinLength = 13;
constexpr uint32_t kNackWaitItem = 84;
constexpr uint32_t kMultiRtcpLimit = 1200;
constexpr uint32_t kNackHeadBytes = 12;
constexpr uint32_t kNackItemBytes = 4;
constexpr uint32_t kRlStateBytes = 10;

// Short label for a stream in log lines: the low 16 bits of its address, so 0x7F1234 prints as
// 4660. Two streams can share a label; it must not be used as a key.
uint16_t Tag(const void* p) { return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)); }

// The connection whose estimator runs on this thread (its notices wait for
// the estimator's lock to be let go).
thread_local const void* t_estimatorOwner = nullptr;

// Streams found under the table lock and kept alive after it is let go, so
// calls into them (which may reach the layer above) hold no lock of the
// connection. Pins end in the reverse order of their start.
template <uint32_t N>
class StreamPins {
 public:
  StreamPins() = default;
  ~StreamPins() {
    // End gets the address of the same Call object that BeginLocked was given. The pins therefore
    // sit in a fixed array that never moves, and the class can't be copied, which would end a call
    // twice.
    while (count_ > 0) {
      --count_;
      pins_[count_].stream->CallGate().End(&pins_[count_].call);
    }
  }
  StreamPins(const StreamPins&) = delete;
  StreamPins& operator=(const StreamPins&) = delete;

  // Table lock held.
  void Add(TroxStreamImpl* stream) {
    // Null and anything beyond N are ignored without a sign, so the caller picks N large enough
    // and tests for null itself. Holding the table lock here closes the gap between finding a
    // stream and pinning it, in which DeleteStream could destroy it.
    if (stream == nullptr || count_ >= N) return;
    Pin& pin = pins_[count_++];
    pin.stream = stream;
    rtc_thread::CallbackGate& gate = stream->CallGate();
    gate.Lock();
    gate.BeginLocked(&pin.call);
    gate.Unlock();
  }
  uint32_t size() const { return count_; }
  TroxStreamImpl* operator[](uint32_t i) const { return pins_[i].stream; }

 private:
  struct Pin {
    TroxStreamImpl* stream;
    rtc_thread::CallbackGate::Call call;
  };
  Pin pins_[N];
  uint32_t count_ = 0;
};

}  // namespace

template <typename Work>
void TroxConnectionImpl::RunEstimator(Work&& work) {
  // Without an estimator the work is not run at all, so whatever it would have filled in keeps the
  // caller's starting value.
  if (estimator_ == nullptr) return;
  BweNotices notices;
  {
    CriticalSectionLock hold(&bweLock_);
    // While this mark is set, OnBweChanged and OnRlBweParamPrepared on this thread store their
    // notice in pendingBwe_ instead of delivering it. There is one place for each kind, so a
    // second notice of a kind within one run replaces the first.
    t_estimatorOwner = this;
    work(*estimator_);
    t_estimatorOwner = nullptr;
    if (pendingBwe_.bandwidth || pendingBwe_.app) {
      // Taken and cleared under the lock, so that no other thread delivers the same notice again;
      // the delivery below works on the local copy, and a callback that comes back into the
      // connection does not meet a held estimator lock.
      notices = pendingBwe_;
      pendingBwe_ = BweNotices();
    }
  }
  if (notices.bandwidth || notices.app) DeliverBweNotices(notices);
}

void TroxConnectionImpl::DeliverBweNotices(const BweNotices& notices) {
  if (notify_ == nullptr) return;
  if (notices.app && eventEnabled_.appNotify != 0) {
    notify_->NotifyApp(connectionId_, &notices.rl, kRlStateBytes);
  }
  if (notices.bandwidth && eventEnabled_.bandwidthNotify != 0) {
    notify_->NotifyBandwidth(notices.info, connectionId_, notices.kbps);
  }
}

void TroxConnectionImpl::DestroyStream(std::unique_ptr<TroxStreamImpl> stream) {
  if (stream == nullptr) return;
  rtc_thread::CallbackGate& gate = stream->CallGate();
  gate.Lock();
  // Waits until the calls begun on the gate have ended. The caller must already have let go of the
  // table lock: a pinned call may need it, as InputRtp does when SetReceiveSsrc leads to
  // RegisterStreamSsrc, and the two would wait for each other. The stream must also be out of the
  // table, so that no new pin can start.
  gate.WaitIdleLocked();
  gate.Unlock();
  stream.reset();
}

TroxConnectionImpl::TroxConnectionImpl(uint32_t connectionId, TroxConnectionDirection direction,
                                       bool isDataConf, platform::os::Clock* clock)
    : connectionId_(connectionId),
      direction_(direction),
      clock_(clock != nullptr ? clock : platform::os::Clock::Process()) {
  TROX_LOG(kLogInfo, "enter connectionId %u direction %d, isDataConf: %d", connectionId,
           static_cast<int32_t>(direction), isDataConf ? 1 : 0);
  packetId_.connectionId = connectionId;
  packetId_.streamId = -1;
  packetId_.isDataConf = isDataConf;
  pacer_.reset(new (std::nothrow) PacingSender(connectionId, this, clock_));
  pool_.reset(new (std::nothrow) RtpBufferPool());
  // The direction decides who produces bandwidth figures: a receiving connection gets the
  // estimator, with this object as its callback, and a sending one gets only the inference object.
  // RunEstimator is thus a no-op when sending.
  if (direction == TROX_CONNECTION_RECV) {
    estimator_.reset(new (std::nothrow) BandwidthEstimator(connectionId, 0, clock_));
    if (estimator_ != nullptr) estimator_->RegisterBweChangedCallback(this);
  } else {
    rlInfer_.reset(new (std::nothrow) RlInferBandWidth());
    useRlInfer_ = true;
  }
  if (pacer_ != nullptr) pacer_->SetPacketId(packetId_);
  streamList_.reserve(kStreamSlots);
  nackRecords_.reserve(kStreamSlots);
}

TroxConnectionImpl::~TroxConnectionImpl() {
  TROX_LOG_ID(kLogInfo, packetId_, "enter");
  // The streams are moved out under the lock but destroyed after it, for the same reason as in
  // DeleteStream.
  std::unique_ptr<TroxStreamImpl> doomed[kMaxStreamSlots];
  {
    WriteLockGuard guard(tableLock_);
    for (uint32_t i = 0; i < kMaxStreamSlots; ++i) doomed[i] = std::move(streamTable_[i]);
    streamList_.clear();
    ssrcToStreamRtp_.clear();
    ssrcToStreamRtcp_.clear();
  }
  for (std::unique_ptr<TroxStreamImpl>& stream : doomed) {
    if (stream == nullptr) continue;
    // Cut before the stream is destroyed, so that its teardown does not call into a connection
    // that is itself going away.
    stream->RegisterConnectionProcessCallback(nullptr);
    DestroyStream(std::move(stream));
  }
  // The pacer was given `this` and can call EnqueueNackPacket, so it goes here, while the table
  // and its lock still exist.
  pacer_.reset();
  TROX_LOG_ID(kLogInfo, packetId_, "leave");
}

int32_t TroxConnectionImpl::SetBweParams(const TroxBweParams& params) {
  TROX_LOG_ID(kLogInfo, packetId_, "curBw %u, minBw %u, maxBw %u, type %d, extId %u",
              params.curBw, params.minBw, params.maxBw, params.type,
              static_cast<uint32_t>(params.extId));
  RunEstimator([&](BandwidthEstimator& estimator) { estimator.SetParams(params); });
  // The inference object is made on first need. If that allocation fails the flag is cleared, and
  // the model's input goes to the host through NotifyApp instead. A later call with another type
  // leaves the flag as it is.
  if (params.type == BandwidthEstimator::kTypeLearnedModelOnly) {
    if (rlInfer_ == nullptr) rlInfer_.reset(new (std::nothrow) RlInferBandWidth());
    useRlInfer_ = rlInfer_ != nullptr;
  }
  if (rlInfer_ != nullptr) rlInfer_->SetParams(params);
  return 0;
}

int32_t TroxConnectionImpl::SetPacingParams(const TroxPacingParams& params) {
  // Kept here as well as in the pacer because Process runs the pacer only while this is non-zero.
  pacingOn_ = params.pacing;
  if (pacer_ != nullptr) pacer_->SetInitParam(params);
  return 0;
}

int32_t TroxConnectionImpl::SetPacingPriorityParams(TroxPacingPriority priority,
                                                    const TroxPacingPriorityParams& params) {
  if (pacer_ != nullptr) pacer_->SetPacingPriorityParams(priority, params);
  return 0;
}

TroxStream* TroxConnectionImpl::CreateDefaultStream(uint32_t streamId, bool isDataConf) {
  return CreateStream(streamId, isDataConf, TroxStreamEnabled());
}

TroxStream* TroxConnectionImpl::CreateStream(uint32_t streamId, bool isDataConf,
                                             const TroxStreamEnabled& enabled) {
  WriteLockGuard guard(tableLock_);
  TROX_LOG_ID(kLogInfo, packetId_, "enter");
  // Takes the lowest free slot, so the index of a deleted stream is used again: with slots 0 and 2
  // taken, the next stream gets 1. The index, not the stream id, is what the pool and the pacer go
  // by.
  uint32_t index = 0;
  while (index < kStreamSlots && streamTable_[index] != nullptr) ++index;
  if (index >= kStreamSlots) {
    TROX_LOG_ID(kLogError, packetId_, "can not find valid id in range [0, 127]");
    return nullptr;
  }
  TroxPacketId id;
  id.connectionId = connectionId_;
  id.streamId = static_cast<int32_t>(streamId);
  id.isDataConf = isDataConf;
  std::unique_ptr<TroxStreamImpl> stream(
      direction_ != 0 ? new (std::nothrow)
                            TroxStreamImpl(index, id, direction_, pool_.get(), clock_)
                      : new (std::nothrow) TroxStreamImpl(index, id, enabled, pool_.get(), clock_));
  if (stream == nullptr) return nullptr;
  stream->RegisterConnectionProcessCallback(this);
  TroxStreamImpl* raw = stream.get();
  streamTable_[index] = std::move(stream);
  streamList_.push_back(raw);
  // Locks belong to the index and outlast the stream, so a reused slot finds its lock already
  // there.
  if (!pool_->HasStreamLock(index)) pool_->CreateStreamLock(index);
  // The pool's limit follows the number of streams: the third stream raises it to three times
  // kPoolBuffersPerStream.
  pool_->SetMaxCount(kPoolBuffersPerStream * static_cast<uint32_t>(streamList_.size()));
  if (pacer_ != nullptr) pacer_->SetStreamEnabled(index, id, true);
  TROX_LOG_ID(kLogInfo, packetId_, "leave, stream %u, id %u", Tag(raw), streamId);
  return raw;
}

void TroxConnectionImpl::EraseStreamSsrcs(std::map<uint32_t, TroxStreamImpl*>& map,
                                          TroxStreamImpl* stream) {
  // Every entry of the stream goes, on video and data-conference connections
  // alike: an entry left behind would name a destroyed stream. Table lock
  // held exclusively; the maps' own lock too, for RegisterStreamSsrc.
  CriticalSectionLock hold(&mapLock_);
  for (auto it = map.begin(); it != map.end();) {
    if (it->second == stream) {
      TROX_LOG_ID(kLogInfo, packetId_, "erase stream %u, ssrc: %u, isDataConf: %d", Tag(stream),
                  it->first, packetId_.isDataConf ? 1 : 0);
      it = map.erase(it);
    } else {
      ++it;
    }
  }
}

int32_t TroxConnectionImpl::DeleteStream(TroxStream* stream) {
  std::unique_ptr<TroxStreamImpl> doomed;
  {
    // Two steps: under the exclusive lock the stream leaves the list, the maps and the table, so
    // no new call can find it; only after the lock is let go does DestroyStream wait for the calls
    // already running.
    WriteLockGuard guard(tableLock_);
    const int32_t r = DetachStream(stream, doomed);
    if (r != 0) return r;
  }
  // Calls into the stream that other threads made without the table lock
  // end before it goes.
  DestroyStream(std::move(doomed));
  TROX_LOG_ID(kLogInfo, packetId_, "leave");
  return 0;
}

int32_t TroxConnectionImpl::DetachStream(TroxStream* stream,
                                         std::unique_ptr<TroxStreamImpl>& doomed) {
  TROX_LOG_ID(kLogInfo, packetId_, "enter. stream %u", Tag(stream));
  // The pointer is only compared, never followed, until it is found in the list, so an unknown or
  // already deleted stream gives -1.
  auto it = std::find(streamList_.begin(), streamList_.end(), stream);
  if (stream == nullptr || it == streamList_.end()) {
    TROX_LOG_ID(kLogError, packetId_, "stream %u not exist", Tag(stream));
    return -1;
  }
  TroxStreamImpl* impl = *it;
  streamList_.erase(it);
  EraseStreamSsrcs(ssrcToStreamRtp_, impl);
  EraseStreamSsrcs(ssrcToStreamRtcp_, impl);
  const uint32_t index = impl->index();
  if (index < kMaxStreamSlots) doomed = std::move(streamTable_[index]);
  if (pacer_ != nullptr) pacer_->SetStreamEnabled(index, TroxPacketId{0, 0, false}, false);
  // When the last stream goes the limit stays at one stream's share instead of dropping to 0.
  if (!streamList_.empty()) {
    pool_->SetMaxCount(kPoolBuffersPerStream * static_cast<uint32_t>(streamList_.size()));
  }
  return 0;
}

int32_t TroxConnectionImpl::RegisterStreamSsrc(TroxStream* stream, uint32_t ssrc) {
  // Called from the stream's SetReceiveSsrc, on the caller's thread or on
  // the receive path (which holds no lock of the connection there). A
  // stream DeleteStream already took out of the table is not entered again:
  // the entry would outlive it.
  TroxStreamImpl* impl = static_cast<TroxStreamImpl*>(stream);
  ReadLockGuard guard(tableLock_);
  // Null is given an index past the table, so one test refuses it together with a stream whose
  // slot is empty or already holds another stream.
  const uint32_t index = impl != nullptr ? impl->index() : kMaxStreamSlots;
  if (index >= kMaxStreamSlots || streamTable_[index].get() != impl) return -1;
  // The table lock is only shared here, so several threads may register at once; this lock keeps
  // their map changes apart. The order is table lock first, then map lock, as in EraseStreamSsrcs.
  CriticalSectionLock hold(&mapLock_);
  // An SSRC already entered for another stream moves to this one; the last registration wins.
  ssrcToStreamRtp_[ssrc] = impl;
  ssrcToStreamRtcp_[ssrc] = impl;
  return 0;
}

TroxStreamImpl* TroxConnectionImpl::FindRtpStream(uint32_t ssrc) {
  // The pointer returned is good only while the caller holds the table lock; it has to be pinned
  // before that lock is let go.
  CriticalSectionLock hold(&mapLock_);
  auto it = ssrcToStreamRtp_.find(ssrc);
  return it != ssrcToStreamRtp_.end() ? it->second : nullptr;
}

int32_t TroxConnectionImpl::InputPacket(TroxStream* stream, const TroxPacketInfo& packet) {
  if (packet.isRtcp != 0) return InputRtcp(static_cast<TroxStreamImpl*>(stream), packet);
  return InputRtp(static_cast<TroxStreamImpl*>(stream), packet);
}

int32_t TroxConnectionImpl::InputRtp(TroxStreamImpl* stream, const TroxPacketInfo& packet) {
  if (packet.data == nullptr || packet.length <= kRtpMinLength) return -1;
  receivedRtpBytes_ += packet.length;
  ++receivedRtpPackets_;
  const uint64_t now = clock_->NowMs();
  const uint32_t ssrc = ReadBigEndian32(packet.data + 8);
  TROX_LOG_ID(kLogDebug, packetId_, "connection recv RTP packet, m_userConnectionId %d ssrc %d",
              static_cast<int32_t>(connectionId_), static_cast<int32_t>(ssrc));
  StreamPins<1> pins;
  {
    ReadLockGuard guard(tableLock_);
    if (stream == nullptr) {
      stream = FindRtpStream(ssrc);
      // With a single stream an unknown SSRC can only be meant for it, so the packet is tried
      // there; with two or more there is no way to choose and the stream stays null.
      if (stream == nullptr && streamList_.size() == 1) {
        stream = streamList_.front();
        TROX_LOG_ID(kLogError, packetId_, "not find by ssrc, stream: %u, ssrc: %u", Tag(stream),
                    ssrc);
      }
    }
    pins.Add(stream);
  }
  if (stream == nullptr) {
    // Traffic for no known stream still used the link, so the estimator counts it, with extension
    // id 0. The result is then 0; without an estimator it is -1.
    if (estimator_ != nullptr) {
      RunEstimator([&](BandwidthEstimator& estimator) {
        estimator.IncomingPacket(packet, 0, now, false);
      });
      return 0;
    }
    return -1;
  }
  // Without the table lock: the jitter buffer may hand frames up and the
  // stream raise key-frame requests from here.
  const int32_t r = stream->InputRtpPacket(packet.data, packet.length, now);
  // Only a packet the stream accepted may change its SSRC. SetReceiveSsrc ends in
  // RegisterStreamSsrc, which enters the SSRC in both maps, so the next packet is found directly
  // without the single-stream fallback.
  if (r == 0) {
    const TroxSsrc current = stream->GetReceiveSsrc();
    if (current.rtpSsrc != ssrc || current.rtcpSsrc != ssrc) {
      TroxSsrc adopted;
      adopted.rtpSsrc = ssrc;
      adopted.rtcpSsrc = ssrc;
      stream->SetReceiveSsrc(adopted);
    }
  }
  const uint8_t extId = stream->GetBweExtId();
  const bool subStream = stream->IsSubStream();
  // Runs whatever the stream answered: a packet the stream refused still counts towards the
  // estimate.
  RunEstimator([&](BandwidthEstimator& estimator) {
    estimator.IncomingPacket(packet, extId, now, subStream);
  });
  return r;
}

int32_t TroxConnectionImpl::InputRtcp(TroxStreamImpl* stream, const TroxPacketInfo& packet) {
  if (packet.data == nullptr || packet.length < kRtcpMinLength) return -1;
  // Bytes 4 to 7 of an RTCP packet hold the sender's SSRC, whereas RTP carries its SSRC at byte 8.
  const uint32_t ssrc = ReadBigEndian32(packet.data + 4);
  StreamPins<1> pins;
  {
    ReadLockGuard guard(tableLock_);
    if (stream == nullptr) {
      {
        CriticalSectionLock hold(&mapLock_);
        auto it = ssrcToStreamRtcp_.find(ssrc);
        if (it != ssrcToStreamRtcp_.end()) stream = it->second;
      }
      if (stream == nullptr && streamList_.size() == 1) {
        stream = streamList_.front();
        TROX_LOG_ID(kLogError, packetId_, "not find by ssrc, stream: %u, ssrc: %u", Tag(stream),
                    ssrc);
      }
      // Unlike RTP, RTCP without a stream is refused outright; the estimator takes no part in it.
      if (stream == nullptr) return -1;
    }
    pins.Add(stream);
  }
  // Without the table lock: reports reach the layer above (key-frame
  // requests, loss and round-trip notices).
  stream->InputRtcpPacket(packet.data, packet.length);
  return 0;
}

int32_t TroxConnectionImpl::RegisterOutputCallback(ConnectionOutputCallback* callback) {
  if (pacer_ != nullptr) pacer_->RegisterOutputCallback(callback);
  return 0;
}

int32_t TroxConnectionImpl::RegisterEventCallback(const ConnectionEventEnabled& enabled,
                                                  ConnectionNotifyCallback* callback) {
  TROX_LOG_ID(kLogInfo, packetId_, "bandwidthNotify %d, appNotify %d, pacingNotify %d",
              static_cast<int32_t>(enabled.bandwidthNotify),
              static_cast<int32_t>(enabled.appNotify), static_cast<int32_t>(enabled.pacingNotify));
  eventEnabled_ = enabled;
  notify_ = callback;
  // The pacer tests no flag of its own here: it is given null when its events are off. The other
  // two flags are checked in DeliverBweNotices.
  if (pacer_ != nullptr) pacer_->RegisterNotifyCallback(enabled.pacingNotify != 0 ? callback : nullptr);
  return 0;
}

int32_t TroxConnectionImpl::Process(TroxStream* stream, uint32_t arg) {
  if (pacingOn_ != 0 && pacer_ != nullptr) pacer_->Process();
  RunEstimator([&](BandwidthEstimator& estimator) { estimator.Process(clock_->NowMs()); });
  // With a stream given, only its Process runs; reports and RTCP sending belong to the full turn
  // in ProcessStreams.
  if (stream != nullptr) {
    StreamPins<1> pins;
    {
      ReadLockGuard guard(tableLock_);
      pins.Add(static_cast<TroxStreamImpl*>(stream));
    }
    static_cast<TroxStreamImpl*>(stream)->Process();
    return 0;
  }
  return ProcessStreams(arg);
}

int32_t TroxConnectionImpl::ProcessStreams(uint32_t arg) {
  (void)arg;
  // The turn runs without the table lock: the streams' processing hands
  // frames and events up. The pinned streams stay until the turn ends.
  StreamPins<kMaxStreamSlots> streams;
  {
    ReadLockGuard guard(tableLock_);
    for (TroxStreamImpl* s : streamList_) streams.Add(s);
  }
  // Both values are read once, so the whole turn works with one setting even if
  // SetMutiStreamRTCPType runs meanwhile.
  const uint32_t rtcpType = multiStreamRtcpType_.load();
  const uint32_t waitTimes = nackWaitTimes_.load();
  if (rtcpType == 0) {
    for (uint32_t i = 0; i < streams.size(); ++i) {
      streams[i]->Process();
      streams[i]->ProcessReports();
      streams[i]->TrySendRtcpPacket(0);
    }
    return 0;
  }
  // In this mode the steps run as separate passes over all streams, because the shared NACK needs
  // every stream's losses before the streams send their own RTCP with the type passed along.
  for (uint32_t i = 0; i < streams.size(); ++i) streams[i]->Process();
  // Counts turns up to the wait. With a wait of 3 the values of `before` run 1, 2, 3, the third
  // turn collects NACKs and the counter restarts at 0; with a wait of 1 each turn collects.
  const uint32_t before = nackTurnCounter_ + 1;
  nackTurnCounter_ = before >= waitTimes ? 0 : before;
  for (uint32_t i = 0; i < streams.size(); ++i) streams[i]->ProcessReports();
  if ((rtcpType & 1u) != 0 && before >= waitTimes) {
    nackRecords_.clear();
    for (uint32_t i = 0; i < streams.size(); ++i) streams[i]->GetMultiStreamNack(nackRecords_);
    ProvessMultiStreamNackEvent();
  }
  for (uint32_t i = 0; i < streams.size(); ++i) streams[i]->TrySendRtcpPacket(rtcpType);
  return 0;
}

int32_t TroxConnectionImpl::SetMutiStreamRTCPType(uint32_t type) {
  if (type != 0) {
    const int32_t wait = WujGetGlobalInt32CfgWithDefVal(kNackWaitItem, 1);
    // A configured value of 0 or less would leave no meaningful wait and, cast to unsigned, a
    // negative one would be huge, so both become 1.
    nackWaitTimes_ = wait > 0 ? static_cast<uint32_t>(wait) : 1;
    if (!pool_->HasStreamLock(kMultiStreamRtcpIndex)) pool_->CreateStreamLock(kMultiStreamRtcpIndex);
    TROX_LOG_ID(kLogInfo, packetId_, "type %u, waitTimes %u", type, nackWaitTimes_.load());
  }
  // Published last: a process turn that sees the type sees its wait count.
  multiStreamRtcpType_ = type;
  return 0;
}

bool TroxConnectionImpl::StartMultiStreamRtcp(RtpBufferWrapper* wrapper,
                                              const StreamNackRecord& first, uint32_t& used) {
  RtpPacket& p = *wrapper->buffer;
  // Also called on a buffer whose packet has just been sent, so everything is reset and `used`
  // returns to 0 before building.
  p.Reset();
  p.streamIndex = kMultiStreamRtcpIndex;
  p.isMain = packetId_.isDataConf ? 0 : 1;
  p.idConnectionId = connectionId_;
  p.idStreamId = static_cast<uint32_t>(-1);
  used = 0;
  // An RTCP compound packet has to open with a report, so an empty receiver report and the SDES go
  // in front of the NACKs.
  if (RtcpBuilder::BuildRR(p.buffer, kRtpPacketCapacity, used, first.localSsrc, nullptr, nullptr,
                           0) != 0) {
    return false;
  }
  RTCPSDESBuildParam sdes;
  sdes.ssrc = first.localSsrc;
  sdes.cname = first.cname;
  return RtcpBuilder::BuildSDES(p.buffer, kRtpPacketCapacity, used, sdes) == 0;
}

void TroxConnectionImpl::ProvessMultiStreamNackEvent() {
  ++multiNackTurns_;
  if (nackRecords_.empty()) return;
  RtpBufferWrapper* w = pool_->AcquireBuffer(kMultiStreamRtcpIndex);
  if (w == nullptr) {
    TROX_LOG_ID(kLogError, packetId_, "AcquireBuffer failed");
    return;
  }
  // This reference is held while the packet is built, and each return below must drop it.
  w->AddRef();
  if (w->buffer == nullptr) {
    TROX_LOG_ID(kLogError, packetId_, "rtpPacket is null");
    w->Release();
    return;
  }
  uint32_t used = 0;
  if (!StartMultiStreamRtcp(w, nackRecords_.front(), used)) {
    w->Release();
    return;
  }
  RtpPacket& p = *w->buffer;
  for (const StreamNackRecord& record : nackRecords_) {
    RtcpBuilder::NackListToItems(record, &nackItems_);
    const uint32_t items = nackItems_.count;
    // The packet is sent before the next record would bring it to 1200 bytes, and a new one is
    // begun in the same buffer, which relies on the pacer being done with the bytes when it
    // returns. With 60 bytes used, 281 items make 1196 and still fit; 282 make 1200 and start a
    // new packet.
    if (items != 0 && items * kNackItemBytes + kNackHeadBytes + used >= kMultiRtcpLimit) {
      p.length = used;
      pacer_->InputRtcpPacket(w);
      if (!StartMultiStreamRtcp(w, nackRecords_.front(), used)) {
        w->Release();
        return;
      }
    }
    // A failed build drops only the packet in progress; those sent earlier in the loop are already
    // out.
    if (RtcpBuilder::BuildNACK(p.buffer, kRtpPacketCapacity, used, record, nackItems_) != 0) {
      w->Release();
      return;
    }
  }
  if (used != 0) {
    p.length = used;
    pacer_->InputRtcpPacket(w);
  }
  w->Release();
}

int32_t TroxConnectionImpl::GetStatistics(TroxConnectionStatistics& statistics) {
  if (pacer_ != nullptr) pacer_->GetStatistics(statistics);
  statistics.streamCount = StreamCount();
  statistics.poolMax = pool_->GetMaxCount();
  statistics.poolFree = pool_->GetFreeCount();
  return 0;
}

int32_t TroxConnectionImpl::GetBweStatistics(TroxConnectionBweStatistics& statistics) {
  statistics.receivedRtpBytes = receivedRtpBytes_;
  statistics.receivedRtpPackets = receivedRtpPackets_;
  RunEstimator([&](BandwidthEstimator& estimator) { estimator.GetStatistics(statistics); });
  statistics.streamCount = StreamCount();
  statistics.poolMax = pool_->GetMaxCount();
  statistics.poolFree = pool_->GetFreeCount();
  return 0;
}

int32_t TroxConnectionImpl::RecvRtpSnWithInvalidSsrc(const uint8_t* data, uint32_t length) {
  if (estimator_ == nullptr) return -1;
  // Stays -1 unless the estimator runs and gives its own result.
  int32_t r = -1;
  RunEstimator([&](BandwidthEstimator& estimator) {
    r = estimator.RecvRtpSnWithInvalidSsrc(data, length);
  });
  return r;
}

// ---------------------------------------------------------------------------
// The streams' side

int32_t TroxConnectionImpl::InputPacket(RtpBufferWrapper* wrapper) {
  return pacer_ != nullptr ? pacer_->InputPacket(wrapper) : -1;
}

int32_t TroxConnectionImpl::InputArqPacket(RtpBufferWrapper* wrapper) {
  return pacer_ != nullptr ? pacer_->InputArqPacket(wrapper) : -1;
}

int32_t TroxConnectionImpl::InputRtcpPacket(RtpBufferWrapper* wrapper) {
  return pacer_ != nullptr ? pacer_->InputRtcpPacket(wrapper) : -1;
}

int32_t TroxConnectionImpl::SetStreamBandwidth(uint32_t index, uint32_t kbps) {
  // Without a pacer this setting, like the other setters and getters here, is skipped and still
  // reports 0; only the three calls that hand over a packet fail.
  if (pacer_ != nullptr) pacer_->SetStreamBandwidth(index, kbps);
  return 0;
}

int32_t TroxConnectionImpl::ClearStreamCache(uint32_t index, bool clearCache, bool clearStream) {
  if (pacer_ != nullptr) pacer_->ClearStreamCache(index, clearCache, clearStream);
  return 0;
}

int32_t TroxConnectionImpl::SetStreamPriority(uint32_t index, TroxPacingPriority priority,
                                              bool isMain) {
  if (pacer_ != nullptr) pacer_->SetStreamPriority(index, priority, isMain);
  return 0;
}

int32_t TroxConnectionImpl::GetStreamPacingStatistics(uint32_t index, TroxPacingCounters& counters,
                                                      TroxPacingFrameStatistics& frames) {
  if (pacer_ != nullptr) pacer_->GetStreamPacingStatistics(index, counters, frames);
  return 0;
}

int32_t TroxConnectionImpl::EnqueueNackPacket(RtpBufferWrapper* wrapper) {
  if (wrapper == nullptr || wrapper->buffer == nullptr) {
    TROX_LOG_ID(kLogError, packetId_, "Buffer is null");
    return -1;
  }
  // The packet carries the index of its stream, and it is checked before it is used on the table,
  // as packets such as the shared RTCP one carry an index that belongs to no stream.
  const uint32_t index = wrapper->buffer->streamIndex;
  if (index >= kMaxStreamSlots) {
    TROX_LOG_ID(kLogError, packetId_, "Invalid streamId");
    return -1;
  }
  // Held across the call into the stream instead of pinning it, so InputNackPacket must not lead
  // to anything that takes the table lock exclusively.
  ReadLockGuard guard(tableLock_);
  if (streamTable_[index] == nullptr) {
    TROX_LOG_ID(kLogError, packetId_, "Invalid streamId");
    return -1;
  }
  streamTable_[index]->InputNackPacket(wrapper);
  return 0;
}

void TroxConnectionImpl::OnBweChanged(const BweChangeInfo& info, uint32_t bandwidth) {
  BweNotices notice;
  notice.bandwidth = true;
  notice.info = info;
  notice.kbps = bandwidth;
  // Outside RunEstimator no estimator lock is held by this path, so the notice can go out at once.
  if (t_estimatorOwner != this) {
    DeliverBweNotices(notice);
    return;
  }
  // The estimator's lock is held: the notice leaves once it is let go.
  pendingBwe_.bandwidth = true;
  pendingBwe_.info = info;
  pendingBwe_.kbps = bandwidth;
}

void TroxConnectionImpl::OnRlBweParamPrepared(const RecvNetState* netState,
                                              const NetRecvStateForRl& rlState) {
  // The model's input has two ways out: without own inference it goes to the host through
  // NotifyApp, otherwise the bandwidth is inferred here and passed on like any other estimate.
  if (!useRlInfer_) {
    if (t_estimatorOwner == this) {
      pendingBwe_.app = true;  // delivered once the estimator's lock is let go
      pendingBwe_.rl = rlState;
      return;
    }
    BweNotices notice;
    notice.app = true;
    notice.rl = rlState;
    DeliverBweNotices(notice);
    return;
  }
  if (rlInfer_ == nullptr) return;
  uint32_t bandwidth = 0;
  if (rlInfer_->InferBandWidth(rlState, bandwidth) != 0) {
    TROX_LOG_ID(kLogError, packetId_, "Infer bandwidth failed");
    return;
  }
  BweChangeInfo info;
  // A missing state is logged but does not stop the notice; it goes out with the default `info`.
  if (netState == nullptr) {
    TROX_LOG_ID(kLogError, packetId_, "recvNetState == nullptr!");
  } else {
    info.netState = static_cast<uint16_t>(netState->netState);
    info.lostRate = netState->lostRate;
    info.recvBR = netState->recvBR;
    info.sendBR = netState->sendBR;
    info.netJitter = static_cast<uint16_t>(netState->netJitter);
    info.aveDelay = static_cast<uint16_t>(netState->aveDelay);
  }
  // Going through OnBweChanged keeps the delay rule: inside an estimator run the inferred value
  // waits for the lock as well.
  OnBweChanged(info, bandwidth);
}

uint32_t TroxConnectionImpl::StreamCount() {
  ReadLockGuard guard(tableLock_);
  return static_cast<uint32_t>(streamList_.size());
}

int32_t TroxConnectionImpl::SlotOf(TroxStream* stream) {
  ReadLockGuard guard(tableLock_);
  for (uint32_t i = 0; i < kMaxStreamSlots; ++i) {
    // Empty slots hold null, so without the second test a null stream would match the first free
    // slot.
    if (streamTable_[i].get() == stream && stream != nullptr) return static_cast<int32_t>(i);
  }
  return -1;
}

}  // namespace trox
