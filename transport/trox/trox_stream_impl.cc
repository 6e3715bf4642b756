/*
 * Runs one media stream by joining the packetiser, FEC coders, retransmission cache, jitter buffer
 * and RTP/RTCP parts to each other and to the connection. A frame enters through InputFrame, comes
 * back packet by packet through DeliverRawPacket and leaves through the connection; received RTP
 * passes through InputRtpPacket into the jitter buffer, and Process lets its output go. Bandwidth
 * settings and received reports meet in the bitrate split, which can raise the FEC encoder's
 * redundancy. lock_ guards the parts that settings may replace, pathLock_ the round-trip and loss
 * figures, rateLock_ the send-rate window.
 */
#include "transport/trox/trox_stream_impl.h"

#include <algorithm>
#include <new>

#include "platform/config_store/wuj_global_cfg.h"
#include "support/securec/securec.h"
#include "transport/recovery/fec/fec_plan.h"
#include "transport/trox/trox_log.h"
#include "transport/trox/wire_helpers.h"

namespace trox {

namespace {

// Number of the configuration item kept in config136_; a value other than 0 makes the bitrate
// split run on main streams as well as sub-streams.
constexpr uint32_t kSplitItem = 136;
// Tested with a strict "greater than", so a rate window is at least 1000 ms long and is never zero
// when it serves as the divisor.
constexpr uint64_t kRateWindowMs = 999;
constexpr uint64_t kNotRecvLogMs = 200;
// Also a strict test: loss lists are asked for at least 11 ms apart.
constexpr uint64_t kNackSpacingMs = 10;
// Tested with "less than", so a report is due from 1001 ms after the previous one.
constexpr uint64_t kReportSpacingMs = 1001;
// Counted in calls of Process, not in milliseconds.
constexpr uint32_t kExpireEvery = 50;
constexpr uint32_t kNackTimeoutMs = 1000;
// The whole service-stream-id element, as cut from a received packet: 12 bytes, which is three of
// the 32-bit words the extension length counts.
constexpr uint32_t kServiceElementBytes = 12;
constexpr uint32_t kE2eeFecNalType = 0x12;
// Both NACK flags are masked and tested together, so either of them alone triggers a resend.
constexpr uint32_t kNackFlags = kRtcpFlagNack | kRtcpFlagArqNack;
constexpr uint32_t kKeyRequestFlags = kRtcpFlagPli | kRtcpFlagFir | kRtcpFlagOldFir;


}  // namespace

// Builds the stream for one direction: the send direction gets an RTP sender, anything else the
// receiving parts, and both get RTCP in each way. Allocations do not throw, so a part may stay
// null, and the methods below test a part before they use it. The packetiser, FEC coders and NACK
// responder are not built here; they follow with SetCodecParams and SetErrorCorrectionParams.
TroxStreamImpl::TroxStreamImpl(uint32_t index, const TroxPacketId& id,
                               TroxConnectionDirection direction, RtpBufferPool* pool,
                               platform::os::Clock* clock)
    : m_id(index),
      id_(id),
      direction_(direction),
      pool_(pool),
      clock_(clock != nullptr ? clock : platform::os::Clock::Process()) {
  TROX_LOG_ID(kLogInfo, id_, "enter direction %d, stream %u, connection %u, m_id %u",
              static_cast<int32_t>(direction), static_cast<uint32_t>(id.streamId),
              id.connectionId, index);
  if (direction == TROX_CONNECTION_SEND) {
    rtpSender_.reset(new (std::nothrow) RtpSender(m_id));
  } else {
    rtpReceiver_.reset(new (std::nothrow) RtpReceiver(id_));
    jitterBuffer_.reset(new (std::nothrow) JitterBuffer(id_, clock_));
    if (jitterBuffer_ != nullptr) {
      jitterBuffer_->RegisterJbEventCallback(this);
      // The jitter buffer keeps a plain pointer to the receiver, which is why the receiver is
      // built first and the destructor takes the pointer back before it frees either.
      jitterBuffer_->RegisterRtpReceiver(rtpReceiver_.get());
    }
    netAnalysis_.reset(new (std::nothrow) NetAnalysis(clock_));
  }
  // The RTCP sender is needed before the RTCP receiver, because the receiver is handed a plain
  // pointer to it a few lines below.
  rtcpSender_.reset(new (std::nothrow) RtcpSender(m_id, clock_));
  if (rtcpSender_ != nullptr) rtcpSender_->SetPacketId(id_);
  rtcpReceiver_.reset(new (std::nothrow) RtcpReceiver(clock_));
  if (rtcpReceiver_ != nullptr) {
    rtcpReceiver_->SetPacketId(id_);
    rtcpReceiver_->SetRtcpSender(rtcpSender_.get());
  }
  config136_ = WujGetGlobalInt32CfgWithDefVal(kSplitItem, 0);
  CommonInit();
}

// Builds the stream from single switches instead of a direction. direction_ stays 0, and that
// value tells the Wants methods and SetCodecParams to look at enabled_. The order matters: the
// jitter buffer comes before the RTP receiver and the RTCP sender before the RTCP receiver, since
// the later part is linked to the earlier one.
TroxStreamImpl::TroxStreamImpl(uint32_t index, const TroxPacketId& id,
                               const TroxStreamEnabled& enabled, RtpBufferPool* pool,
                               platform::os::Clock* clock)
    : m_id(index),
      id_(id),
      direction_(static_cast<TroxConnectionDirection>(0)),
      enabled_(enabled),
      pool_(pool),
      clock_(clock != nullptr ? clock : platform::os::Clock::Process()) {
  TROX_LOG_ID(kLogInfo, id_,
              "enter params: jb %d, fec(enc %d, dec %d), arq(request %d, response %d), "
              "frame(build %d, divide %d), rtcp(build %d, parse %d), rtp(build %d, parse %d), "
              "stream %u, connection %u",
              enabled.enableJb, enabled.enableFecEnc, enabled.enableFecDec,
              enabled.enableArqRequest, enabled.enableArqResponse, enabled.enableBuild,
              enabled.enableDivide, enabled.enableRtcpBuild, enabled.enableRtcpParse,
              enabled.enableRtpBuild, enabled.enableRtpParse, static_cast<uint32_t>(id.streamId),
              id.connectionId);
  if (enabled.enableJb != 0) {
    jitterBuffer_.reset(new (std::nothrow) JitterBuffer(id_, clock_));
    if (jitterBuffer_ != nullptr) jitterBuffer_->RegisterJbEventCallback(this);
    netAnalysis_.reset(new (std::nothrow) NetAnalysis(clock_));
  }
  if (enabled.enableArqResponse != 0) {
    nackResponse_.reset(new (std::nothrow) NackResponse(id_, clock_));
    if (nackResponse_ != nullptr) nackResponse_->SetPacketDeliverCallback(this);
  }
  if (enabled.enableRtcpBuild != 0) {
    rtcpSender_.reset(new (std::nothrow) RtcpSender(m_id, clock_));
    if (rtcpSender_ != nullptr) rtcpSender_->SetPacketId(id_);
  }
  if (enabled.enableRtcpParse != 0) {
    rtcpReceiver_.reset(new (std::nothrow) RtcpReceiver(clock_));
    if (rtcpReceiver_ != nullptr) {
      rtcpReceiver_->SetPacketId(id_);
      // Parsing may be switched on without building; the receiver then runs with no sender linked
      // to it.
      if (rtcpSender_ != nullptr) rtcpReceiver_->SetRtcpSender(rtcpSender_.get());
    }
  }
  if (enabled.enableRtpBuild != 0) rtpSender_.reset(new (std::nothrow) RtpSender(m_id));
  if (enabled.enableRtpParse != 0) {
    rtpReceiver_.reset(new (std::nothrow) RtpReceiver(id_));
    if (jitterBuffer_ != nullptr) jitterBuffer_->RegisterRtpReceiver(rtpReceiver_.get());
  }
  CommonInit();
}

// Shared end of both constructors. It runs after the parts exist, since it passes the packet id on
// to them and starts the send-rate window at the present time.
void TroxStreamImpl::CommonInit() {
  if (rtpSender_ != nullptr) rtpSender_->SetPacketId(id_);
  windowStartMs_ = clock_->NowMs();
  if (netAnalysis_ != nullptr) netAnalysis_->SetStreamAttr(false, id_);
  lostList_.reserve(1024);
  nals_.reserve(kMaxPlanNals + 1);
  // nackList_ gets a real size because it is written in place and its size is passed on as the
  // capacity; the two vectors above only reserve room and are cleared before each use.
  nackList_.resize(1024);
}

// Takes the parts down so that none outlives something it points to. The jitter buffer goes first,
// after its pointers to the FEC decoder and RTP receiver are cleared, and the RTCP receiver goes
// before the RTCP sender it was linked to. Reordering these lines could leave a part with a
// dangling pointer.
TroxStreamImpl::~TroxStreamImpl() {
  TROX_LOG_ID(kLogInfo, id_, "enter");
  if (jitterBuffer_ != nullptr) {
    jitterBuffer_->RegisterFec(nullptr);
    jitterBuffer_->RegisterRtpReceiver(nullptr);
    jitterBuffer_.reset();
  }
  frameBuild_.reset();
  netAnalysis_.reset();
  fecDec_.reset();
  fecEnc_.reset();
  nackResponse_.reset();
  rtcpReceiver_.reset();
  rtpReceiver_.reset();
  rtcpSender_.reset();
  rtpSender_.reset();
  frameDivide_.reset();
  TROX_LOG_ID(kLogInfo, id_, "leave");
}

// ---------------------------------------------------------------------------
// Configuration

int32_t TroxStreamImpl::SetAttr(const TroxStreamAttr& attr) {
  TROX_LOG_ID(kLogInfo, id_, "priority %d, isMain %d", static_cast<int32_t>(attr.priority),
              static_cast<int32_t>(attr.isMain));
  // Stored before the connection is checked, so the new priority and main flag stay in force for
  // packet stamps and the bitrate split even when the call returns -1.
  priority_ = attr.priority;
  isMain_ = attr.isMain;
  if (connection_ == nullptr) {
    TROX_LOG_ID(kLogError, id_, "point is null");
    return -1;
  }
  connection_->SetStreamPriority(m_id, static_cast<TroxPacingPriority>(attr.priority),
                                 attr.isMain != 0);
  if (jitterBuffer_ != nullptr) {
    // The two flags are opposites: isMain 0 makes the buffer a data channel, anything else a main
    // stream.
    jitterBuffer_->SetDataChannel(attr.isMain == 0);
    jitterBuffer_->SetMainStream(attr.isMain != 0);
  }
  if (netAnalysis_ != nullptr) netAnalysis_->SetStreamAttr(attr.isMain == 0, id_);
  return 0;
}

// Hands the same parameters to each part that builds or reads RTP headers, so both ends of the
// stream agree on the extension ids. It returns 0 even when the payload limit is out of range.
int32_t TroxStreamImpl::SetRtpParams(const TroxRtpParams& params) {
  TROX_LOG_ID(kLogInfo, id_, "enter");
  if (rtpSender_ != nullptr) {
    rtpSender_->SetPacketId(id_);
    rtpSender_->SetRtpParams(params);
  }
  if (rtpReceiver_ != nullptr) rtpReceiver_->SetRtpParams(params);
  if (rtcpReceiver_ != nullptr) rtcpReceiver_->SetRtpParams(params);
  if (jitterBuffer_ != nullptr) jitterBuffer_->EnableReferenceExt(static_cast<int32_t>(params.enableRef));
  // A limit outside the permitted range is passed over and the previous one stays. An accepted one
  // must reach the FEC encoder too, since the encoder plans packet lengths against it; an encoder
  // created later takes it from maxDivideLength_.
  if (params.maxDivideLength >= kMinDivideLength && params.maxDivideLength <= kMaxDivideLength) {
    maxDivideLength_ = params.maxDivideLength;
    if (fecEnc_ != nullptr) fecEnc_->SetMaxDivideLength(maxDivideLength_);
  }
  TROX_LOG_ID(kLogInfo, id_, "leave");
  return 0;
}

int32_t TroxStreamImpl::SetSendSsrc(const TroxSsrc& ssrc) {
  TROX_LOG_ID(kLogInfo, id_, "enter rtpSsrc 0x%x, rtcpSsrc 0x%x", ssrc.rtpSsrc, ssrc.rtcpSsrc);
  if (rtpSender_ != nullptr) rtpSender_->SetLocalSsrc(ssrc.rtpSsrc);
  if (rtcpSender_ != nullptr) rtcpSender_->SetLocalSsrc(ssrc.rtcpSsrc);
  // The RTCP receiver gets the RTP SSRC, not the RTCP one, because report blocks from the far end
  // name the media source they describe.
  if (rtcpReceiver_ != nullptr) rtcpReceiver_->SetSSRC(ssrc.rtpSsrc);
  TROX_LOG_ID(kLogInfo, id_, "leave");
  return 0;
}

// Moves the stream to a new remote source. The connection is told first and without the stream
// lock held; only then is the stored SSRC replaced, which InputRtpPacket compares with arriving
// packets.
int32_t TroxStreamImpl::SetReceiveSsrc(const TroxSsrc& ssrc) {
  TROX_LOG_ID(kLogInfo, id_, "rtpSsrc 0x%x, rtcpSsrc 0x%x", ssrc.rtpSsrc, ssrc.rtcpSsrc);
  // Counts changes only: setting the same RTP SSRC twice adds nothing. GetReceiveSsrc takes the
  // lock itself, so this comparison has to stay ahead of the exclusive guard below.
  if (ssrc.rtpSsrc != GetReceiveSsrc().rtpSsrc) ++ssrcCnt_;
  if (connection_ == nullptr) {
    TROX_LOG_ID(kLogError, id_, "point is null");
    return -1;
  }
  connection_->RegisterStreamSsrc(this, ssrc.rtpSsrc);
  if (rtcpSender_ != nullptr) rtcpSender_->SetRemoteSsrc(ssrc.rtpSsrc);
  if (rtcpReceiver_ != nullptr) rtcpReceiver_->SetRemoteSSRC(ssrc.rtpSsrc);
  // Under the stream's lock: the input thread compares each packet's SSRC
  // with it while the owner's thread changes it.
  WriteLockGuard guard(lock_);
  receiveSsrc_ = ssrc;
  return 0;
}

// Returns a copy made under the lock, so the RTP and RTCP values belong to the same setting.
TroxSsrc TroxStreamImpl::GetReceiveSsrc() const {
  ReadLockGuard guard(lock_);
  return receiveSsrc_;
}

// The four Wants methods decide whether a part should exist. A stream built for a direction
// answers by that direction; one built from switches (direction_ 0) answers by its switch.
bool TroxStreamImpl::WantsDivide() const {
  return direction_ == TROX_CONNECTION_SEND || (direction_ == 0 && enabled_.enableDivide != 0);
}
bool TroxStreamImpl::WantsFecEnc() const {
  return direction_ == TROX_CONNECTION_SEND || (direction_ == 0 && enabled_.enableFecEnc != 0);
}
bool TroxStreamImpl::WantsFecDec() const {
  return direction_ == TROX_CONNECTION_RECV || (direction_ == 0 && enabled_.enableFecDec != 0);
}
// Sending streams follow the enableArq of the current setting, while a switch-built stream looks
// only at enableArqResponse and pays no attention to the argument.
bool TroxStreamImpl::WantsNackResponse(uint32_t enableArq) const {
  return (direction_ == TROX_CONNECTION_SEND && enableArq != 0) ||
         (direction_ == 0 && enabled_.enableArqResponse != 0);
}

// Rebuilds the packetiser and frame builder when the codec or the encryption mode changes and
// passes the codec on to the parts that stay. The exclusive lock keeps InputFrame, which holds it
// shared, from using a packetiser while it is replaced.
int32_t TroxStreamImpl::SetCodecParams(const TroxCodecParams& params) {
  const uint64_t start = clock_->NowMs();
  WriteLockGuard guard(lock_);
  const bool e2ee = params.enableE2EE != 0;
  // With end-to-end encryption on, the stream runs as H264 whatever codec was asked for. Two
  // different codecs set one after the other with encryption on therefore compare as equal below
  // and rebuild nothing.
  const uint32_t codec = e2ee ? static_cast<uint32_t>(TROX_CODEC_H264) : params.codecType;
  enableLtrf_ = params.enableLtrf != 0;
  if (WantsDivide()) {
    if (frameDivide_ == nullptr || e2ee != enableE2EE_ || codec != codecType_) {
      TROX_LOG_ID(kLogInfo, id_, "Create Divide, enableE2EE %d-%d, codecType %d-%d",
                  enableE2EE_ ? 1 : 0, e2ee ? 1 : 0, static_cast<int32_t>(codecType_),
                  static_cast<int32_t>(codec));
      std::unique_ptr<FrameDivide> divide =
          FrameDivide::Create(e2ee, static_cast<TroxCodecType>(codec));
      // The callback is registered before the new packetiser takes its place. When none can be
      // created the old one stays in use.
      if (divide != nullptr) {
        divide->RegisterPacketDeliverCallback(this);
        frameDivide_ = std::move(divide);
      }
    }
  } else if (frameDivide_ != nullptr) {
    TROX_LOG_ID(kLogWarn, id_, "Ops! Delete Divide, direction %d, enableDivide %d",
                static_cast<int32_t>(direction_), static_cast<int32_t>(enabled_.enableDivide));
    frameDivide_.reset();
  }
  if (direction_ == 0 && enabled_.enableBuild != 0) {
    if (frameBuild_ == nullptr || e2ee != enableE2EE_ || codec != codecType_) {
      TROX_LOG_ID(kLogInfo, id_, "Create Build, enableE2EE %d-%d, codecType %d-%d",
                  enableE2EE_ ? 1 : 0, e2ee ? 1 : 0, static_cast<int32_t>(codecType_),
                  static_cast<int32_t>(codec));
      // Unlike the packetiser, the old builder is replaced even when Create yields null.
      frameBuild_ = FrameBuild::Create(e2ee, static_cast<TroxCodecType>(codec));
    }
  } else if (frameBuild_ != nullptr) {
    TROX_LOG_ID(kLogWarn, id_, "Ops! Delete Build, direction %d, enableBuild %d",
                static_cast<int32_t>(direction_), static_cast<int32_t>(enabled_.enableBuild));
    frameBuild_.reset();
  }
  if (rtpSender_ != nullptr) {
    rtpSender_->enableE2EE(e2ee);
    rtpSender_->EnableLtrf(enableLtrf_);
    rtpSender_->SetCodecType(static_cast<TroxCodecType>(codec));
  }
  // The jitter buffer receives the caller's parameters as they came, with the codec not yet mapped
  // to H264 for encryption.
  if (jitterBuffer_ != nullptr) jitterBuffer_->SetCodecParams(params);
  if (fecEnc_ != nullptr) fecEnc_->SetCodecType(static_cast<TroxCodecType>(codec));
  if (fecDec_ != nullptr) {
    fecDec_->SetCodecType(static_cast<TroxCodecType>(codec));
    fecDec_->SetFecInfo(0);
  }
  // Stored last, because the comparisons above need the previous values to notice a change.
  enableE2EE_ = e2ee;
  codecType_ = codec;
  TROX_LOG_ID(kLogInfo, id_, "time %u, codecType %d, enableE2EE %d, bitRate %u, enableLtrf:%d",
              static_cast<uint32_t>(clock_->NowMs() - start), static_cast<int32_t>(codec),
              e2ee ? 1 : 0, params.bitRate, enableLtrf_ ? 1 : 0);
  return 0;
}

int32_t TroxStreamImpl::SetJitterBufferParams(const TroxJitterBufferParams& params) {
  // The process cycle reads the output policy under the stream lock; the
  // new parameters may arrive while packets already flow.
  WriteLockGuard guard(lock_);
  if (jitterBuffer_ != nullptr) jitterBuffer_->SetParams(params);
  return 0;
}

// Creates, keeps or drops the FEC encoder to fit the settings. The caller holds the lock
// exclusively and updates fecType_ only afterwards, since the old type is what shows that a new
// encoder is needed.
void TroxStreamImpl::UpdateFecEnc(const TroxErrorCorrectionParams& params) {
  if (WantsFecEnc()) {
    if (fecEnc_ == nullptr || params.fecType != fecType_) {
      TROX_LOG_ID(kLogInfo, id_, "Create FecEnc, fecType %d-%d", static_cast<int32_t>(fecType_.load()),
                  static_cast<int32_t>(params.fecType));
      std::unique_ptr<FecEncBase> enc =
          FecEncBase::Create(static_cast<TroxFecType>(params.fecType), m_id, id_);
      // A new encoder is fully set up before it replaces the old one; if Create fails, the old
      // encoder goes on working.
      if (enc != nullptr) {
        enc->RegisterPacketDeliverCallback(this);
        enc->SetBufferPool(pool_);
        enc->SetCodecType(static_cast<TroxCodecType>(codecType_));
        // Tells the encoder whether its packets come from frames this stream divides itself, for
        // which InputFrame asks it for a plan, or arrive without one.
        enc->SetPacketSource(WantsDivide() ? kPacketSourcePlanned : kPacketSourceUnplanned);
        enc->SetMaxDivideLength(maxDivideLength_);
        enc->SetClock(clock_);
        fecEnc_ = std::move(enc);
      }
    }
  } else if (fecEnc_ != nullptr) {
    TROX_LOG_ID(kLogWarn, id_, "Ops! Delete FecEnc, direction %d, enableFecEnc %d",
                static_cast<int32_t>(direction_), static_cast<int32_t>(enabled_.enableFecEnc));
    fecEnc_.reset();
  }
  // The configured rate is kept for the statistics only; the rate in force is redRate_, which the
  // network status and the split set.
  configuredRedRate_ = params.redRate;
}

// Changes the sending side of FEC only: the decoder, the NACK responder and the jitter buffer are
// left alone. Type 0 removes the encoder, after which InputFrame plans packets without FEC.
int32_t TroxStreamImpl::UpdateFecEncParams(const TroxErrorCorrectionParams& params) {
  TROX_LOG_ID(kLogInfo, id_, "UpdateFecEncParams fecType: %d", static_cast<int32_t>(params.fecType));
  WriteLockGuard guard(lock_);
  if (params.fecType != 0) {
    UpdateFecEnc(params);
    if (fecEnc_ != nullptr) {
      fecEnc_->SetFecType(static_cast<TroxFecType>(params.fecType),
                          static_cast<int32_t>(params.enableArq));
      fecEnc_->SetFecInfo(params.redRate, params.init != 0,
                          static_cast<int32_t>(params.enableMulti), 0);
    }
  } else {
    fecEnc_.reset();
  }
  fecType_ = params.fecType;
  return 0;
}

// Creates, keeps or drops the FEC decoder. As with the encoder, the caller holds the lock
// exclusively and stores the new fecType_ after this returns, as the old value decides whether the
// decoder can stay.
void TroxStreamImpl::UpdateFecDec(uint32_t fecType) {
  if (!WantsFecDec()) {
    if (fecDec_ != nullptr) {
      TROX_LOG_ID(kLogWarn, id_, "Ops! Delete FecDec, direction %d, enableFecDec %d",
                  static_cast<int32_t>(direction_), static_cast<int32_t>(enabled_.enableFecDec));
      if (jitterBuffer_ != nullptr) jitterBuffer_->RegisterFec(nullptr);
      fecDec_.reset();
    }
    return;
  }
  if (fecDec_ != nullptr && fecType == fecType_) return;
  // The jitter buffer uses the decoder through a plain pointer, so that pointer is cleared before
  // the decoder is freed.
  if (jitterBuffer_ != nullptr) jitterBuffer_->RegisterFec(nullptr);
  fecDec_.reset();
  TROX_LOG_ID(kLogInfo, id_, "Create FecDec, fecType %d-%d", static_cast<int32_t>(fecType_.load()),
              static_cast<int32_t>(fecType));
  fecDec_ = FecDecBase::Create(static_cast<TroxFecType>(fecType), m_id);
  // The jitter buffer has already been detached, so after a failed creation it runs with no
  // decoder instead of a stale pointer.
  if (fecDec_ == nullptr) return;
  fecDec_->SetPacketId(id_);
  fecDec_->SetBufferPool(pool_);
  fecDec_->SetCodecType(static_cast<TroxCodecType>(codecType_));
  fecDec_->SetFecInfo(0);
  if (jitterBuffer_ != nullptr) jitterBuffer_->RegisterFec(fecDec_.get());
}

// Applies one set of error correction settings to encoder, NACK responder, jitter buffer and
// decoder under a single hold of the lock, so no packet meets half of the change.
int32_t TroxStreamImpl::SetErrorCorrectionParams(const TroxErrorCorrectionParams& params) {
  TROX_LOG_ID(kLogInfo, id_,
              "enter fecType %d, enableArq %d, arqTimeoutThres %u, redRate %u, init %d, "
              "enableMulti %d",
              static_cast<int32_t>(params.fecType), static_cast<int32_t>(params.enableArq),
              params.arqTimeoutThres, params.redRate, static_cast<int32_t>(params.init),
              static_cast<int32_t>(params.enableMulti));
  // The send and process threads use the FEC coders and the NACK responder
  // under the stream's lock: replacing them here must hold it too.
  WriteLockGuard guard(lock_);
  UpdateFecEnc(params);
  if (fecEnc_ != nullptr) {
    fecEnc_->SetFecType(static_cast<TroxFecType>(params.fecType),
                        static_cast<int32_t>(params.enableArq));
    fecEnc_->SetFecInfo(params.redRate, params.init != 0, static_cast<int32_t>(params.enableMulti),
                        0);
  }
  if (WantsNackResponse(params.enableArq)) {
    if (nackResponse_ == nullptr) {
      TROX_LOG_ID(kLogInfo, id_, "Create NackResponse");
      nackResponse_.reset(new (std::nothrow) NackResponse(id_, clock_));
      if (nackResponse_ != nullptr) {
        nackResponse_->SetPacketDeliverCallback(this);
        // Given only to a responder created here; an existing one is kept as it is when the
        // settings change.
        nackResponse_->SetParams(kNackTimeoutMs, isMain_ != 0);
      }
    }
  } else if (nackResponse_ != nullptr) {
    TROX_LOG_ID(kLogWarn, id_, "Ops! Delete NackResponse, direction %d, enableArq %d, %d",
                static_cast<int32_t>(direction_), static_cast<int32_t>(params.enableArq),
                static_cast<int32_t>(enabled_.enableArqResponse));
    nackResponse_.reset();
  }
  if (jitterBuffer_ != nullptr) jitterBuffer_->SetErrorCorrectionParams(params);
  // Has to come before the next line: UpdateFecDec compares the new type with fecType_, and
  // storing it first would make a change look like none.
  UpdateFecDec(params.fecType);
  fecType_ = params.fecType;
  TROX_LOG_ID(kLogInfo, id_, "leave");
  return 0;
}

// Collects the figures the FEC encoder and NACK responder work from. The bandwidth is the stream
// bitrate held down to maxBandWidth_, where 0 means no limit: a bitrate of 4000 with a limit of
// 3000 gives 3000, with a limit of 0 it stays 4000. The capped value is also returned through the
// argument for the bitrate split.
NetworkStatus TroxStreamImpl::MakeNetworkStatus(uint32_t& cappedBitrate) {
  cappedBitrate = streamBitrate_;
  const uint32_t maxBandWidth = maxBandWidth_.load();
  if (maxBandWidth != 0 && maxBandWidth < cappedBitrate) {
    TROX_LOG_ID(kLogInfo, id_, "bandwidth %u, m_maxBandWidth %u", cappedBitrate, maxBandWidth);
    cappedBitrate = maxBandWidth;
  }
  const PathFigures path = ReadPathFigures();
  NetworkStatus status;
  status.bandwidth = cappedBitrate;
  status.lostRate = path.lostRate;
  status.rtt = path.rtt;
  status.timeMs = clock_->NowMs();
  return status;
}

// Reads round-trip time and loss under one hold of pathLock_, so both come from the same report.
TroxStreamImpl::PathFigures TroxStreamImpl::ReadPathFigures() {
  CriticalSectionLock hold(&pathLock_);
  PathFigures path;
  path.rtt = smoothedRtt_;
  path.lostRate = remoteLostRate_;
  return path;
}

// Moves the split's own round-trip figure halfway towards the smoothed one and returns it with the
// loss. Each call takes a step, so it is for the split alone; readers use SplitRtt.
TroxStreamImpl::PathFigures TroxStreamImpl::StepSplitRtt() {
  CriticalSectionLock hold(&pathLock_);
  // Zero means no value yet, so the first step takes the smoothed time whole. Later steps average:
  // 100 held and 200 smoothed give 150, then 175.
  splitRtt_ = splitRtt_ == 0 ? smoothedRtt_ : (splitRtt_ + smoothedRtt_) / 2;
  PathFigures path;
  path.rtt = splitRtt_;
  path.lostRate = remoteLostRate_;
  return path;
}

uint32_t TroxStreamImpl::SplitRtt() {
  CriticalSectionLock hold(&pathLock_);
  return splitRtt_;
}

// Takes the current figures to the encoder and the NACK responder and publishes the redundancy the
// encoder chose. Callers run it before the split, which divides the bitrate by the published rate.
void TroxStreamImpl::ApplyNetworkStatus() {
  uint32_t capped = 0;
  const NetworkStatus status = MakeNetworkStatus(capped);
  // Stays 0 when there is no encoder, and so redRate_ becomes 0 as well.
  uint32_t rate = 0;
  {
    // The encoder's redundancy state is read by the sending thread under
    // the stream lock; network news arrives on other threads (settings,
    // received reports). The rate is published under the same lock, so a
    // slower thread never leaves an older rate than the encoder's.
    WriteLockGuard guard(lock_);
    if (fecEnc_ != nullptr) fecEnc_->UpdateNetworkStatus(status, rate);
    if (nackResponse_ != nullptr) nackResponse_->UpdateRtt(status.rtt, capped);
    redRate_ = rate;
  }
}

// Sets the bitrates from outside. The order is fixed: the stream bitrate is stored first because
// ApplyNetworkStatus reads it, and the split comes last because it uses the redundancy that step
// publishes.
void TroxStreamImpl::SetSendBandwidth(uint32_t encodeBitrate, uint32_t streamBitrate) {
  if (connection_ == nullptr) {
    TROX_LOG_ID(kLogError, id_, "point is null");
    return;
  }
  connection_->SetStreamBandwidth(m_id, streamBitrate);
  streamBitrate_ = streamBitrate;
  ApplyNetworkStatus();
  EncBitRateRemoveOvershootForDataConf(streamBitrate, encodeBitrate);
}

int32_t TroxStreamImpl::SetPacingClear(uint32_t clearCache, uint32_t clearStream) {
  if (connection_ == nullptr) {
    TROX_LOG_ID(kLogError, id_, "point is null");
    return -1;
  }
  return connection_->ClearStreamCache(m_id, clearCache != 0, clearStream != 0);
}

// Takes path figures from the caller instead of from a received report. The round-trip time
// replaces the smoothed value outright, whereas a report block is averaged into it.
void TroxStreamImpl::SetRemoteRecvInfo(const TroxRemoteReceiveInfo& info) {
  TROX_LOG_ID(kLogInfo, id_, "rttDelay %u, jitter %u, lostRate %u", info.rttDelay, info.jitter,
              info.lostRate);
  {
    CriticalSectionLock hold(&pathLock_);
    remoteLostRate_ = static_cast<uint8_t>(info.lostRate);
    smoothedRtt_ = info.rttDelay;
  }
  ApplyNetworkStatus();
  uint32_t capped = 0;
  MakeNetworkStatus(capped);
  // The same figure is passed as total and as encoder bitrate. Equal arguments make the split work
  // out the shares, so the encoder never simply gets the whole amount unexamined.
  EncBitRateRemoveOvershootForDataConf(capped, capped);
}

// Divides the stream's bitrate between retransmission, FEC and encoder, reports the shares and, on
// main streams, may raise the redundancy. For example, a total of 1000 with a split round trip of
// 200 ms, 30 percent loss and redundancy 20 gives 13 percent or 130 to retransmission, 20 * 870 /
// 120 = 145 to FEC and 725 to the encoder. It may take the stream lock itself, so callers hold
// none.
TroxStreamImpl::Split TroxStreamImpl::EncBitRateRemoveOvershootForDataConf(uint32_t total,
                                                                           uint32_t other) {
  Split s;
  const bool subStream = isMain_ == 0;
  // A main stream whose caller names an encoder bitrate different from the total keeps that
  // bitrate, unless config136_ is set. Sub-streams are always divided.
  if (config136_ != 0 || subStream || other == total) {
    const PathFigures path = StepSplitRtt();
    const uint32_t loss = path.lostRate;
    uint32_t percent = 0;
    // On a short path, up to 140 ms, a resend is likely to arrive in time, so the share follows
    // the loss up to 25 percent. On longer paths loss up to 20 percent reserves nothing.
    if (path.rtt + 60 <= 200) {
      percent = std::min<uint32_t>(loss, 25);
    } else if (loss > 50) {
      percent = 30;
    } else if (loss <= 20) {
      percent = 0;
    } else {
      // Runs from 5 percent at 21 percent loss to 30 at 50, where it meets the fixed share for
      // heavier loss. At 30 percent loss it is 5 + 50 / 6 = 13. The branch above keeps loss over
      // 20, so the subtraction cannot go below zero.
      percent = 5 + (5 * loss - 100) / 6;
    }
    s.arq = static_cast<uint32_t>(static_cast<uint64_t>(total) * percent / 100);
    // One reading of the rate for both terms (a report may move it).
    const uint32_t red = redRate_;
    // The rate is redundancy relative to media, so of red + 100 parts red go to FEC: at 25
    // percent, 1000 splits into 200 for FEC and 800 for media. Red + 100 is never zero in
    // practice, as the rate is a small percentage.
    s.fec = static_cast<uint32_t>(static_cast<uint64_t>(red) * (total - s.arq) / (red + 100));
    s.encoder = total - s.arq - s.fec;
    const uint32_t maxBandWidth = maxBandWidth_.load();
    if (subStream && maxBandWidth != 0 && maxBandWidth <= total) {
      // A sub-stream running at or above its bandwidth limit leaves some room unused. At a limit
      // and total of 4000 with no loss and no redundancy, the encoder gets 80 percent, 3200; the
      // 800 taken off goes to neither FEC nor retransmission.
      const uint32_t keep = maxBandWidth >= 5000 ? 70 : maxBandWidth >= 3000 ? 80 : 100;
      s.encoder = static_cast<uint32_t>(static_cast<uint64_t>(s.encoder) * keep / 100);
      TROX_LOG_ID(kLogInfo, id_, "remove overshoot bitrate %u, totalBitrate: %u, maxBandWidth: %u",
                  s.encoder, total, maxBandWidth);
    }
  } else {
    s.encoder = other;
  }
  if (!subStream) {
    const uint32_t read = redRate_;
    uint32_t rate = read;
    // Works on a local copy of the rate, so nothing changes until the check under the lock below
    // confirms the decision.
    if (NeedUpdateRedRate(rate, total)) {
      WriteLockGuard guard(lock_);  // as in ApplyNetworkStatus
      // The raise was decided on the rate read above: a report that set
      // another since then stands (the next split decides again).
      if (fecEnc_ != nullptr && redRate_ == read) {
        fecEnc_->UpdateRedRate(rate);
        redRate_ = rate;
      }
    }
  }
  if (events_.enableBitrateNotify != 0 && notify_ != nullptr) {
    // The encoder's share is passed after the sub-stream reduction, while the media share, total
    // less FEC and retransmission, is passed before it; the two differ when the reduction applied.
    notify_->NotifyBitrate(id_, s.encoder, s.fec, s.arq, total - s.arq - s.fec, subStream ? 1 : 0);
  }
  encodeBitrate_ = s.encoder;
  return s;
}

// Decides whether a low-rate main stream should fill its unused bitrate with redundancy, and
// raises `rate` if so. It compares the bitrate on offer with three times what is being sent: 200
// sent and 900 offered give (900 - 600) * 100 / 600 = 50 percent. It changes nothing in the
// stream; the caller applies the result.
bool TroxStreamImpl::NeedUpdateRedRate(uint32_t& rate, uint32_t total) {
  const uint32_t totalTmmbr = totalTmmbr_.load();
  TROX_LOG_ID(kLogInfo, id_,
              "total tmmbr:%u, stream tmmbr %u. send bitrate: %u. redRate: %u, frameRate: %u",
              totalTmmbr, total, sendBitrate_.load(), rate, pacerFrameRate_.load());
  // sendBitrate_ is measured over the last closed window in CountSentPacket.
  const uint32_t three = 3 * sendBitrate_;
  // Besides choosing the cases, this protects the arithmetic below: three is neither 0, which
  // would divide by zero, nor as large as the total, which would wrap the subtraction. The frame
  // rate is the one GetSendStatistics last stored, so the raise depends on statistics being
  // polled.
  if (three == 0 || pacerFrameRate_ <= 9 || totalTmmbr == 0 || totalTmmbr > 2999 || total > 999 ||
      three >= total) {
    return false;
  }
  const uint32_t candidate = (total - three) * 100 / three;
  if (rate >= candidate) return false;
  // Redundancy is raised to 100 percent at most: 100 sent and 900 offered give a candidate of 200,
  // which becomes 100.
  const uint32_t updated = std::min<uint32_t>(candidate, 100);
  TROX_LOG_ID(kLogInfo, id_, "increase. old redrate: %u, new redrate: %u", rate, updated);
  rate = updated;
  return true;
}

int32_t TroxStreamImpl::RegisterDataOutputCallback(StreamOutputCallback* callback) {
  output_ = callback;
  if (jitterBuffer_ != nullptr) jitterBuffer_->RegisterDataOutputCallback(callback);
  return 0;
}

int32_t TroxStreamImpl::RegisterEventCallback(const StreamEventEnabled& enabled,
                                              StreamNotifyCallback* callback) {
  events_ = enabled;
  notify_ = callback;
  return 0;
}

int32_t TroxStreamImpl::SetIsZero(uint32_t isZero) {
  TROX_LOG_ID(kLogInfo, id_, "SetIsZero: %d", static_cast<int32_t>(isZero));
  if (jitterBuffer_ != nullptr) jitterBuffer_->SetIsZero(isZero != 0);
  return 0;
}

// Only stores the limits. The maximum takes effect when the next network status or split reads it,
// and 0 removes the cap.
int32_t TroxStreamImpl::SetBweBandwidthParams(uint32_t minBw, uint32_t maxBw) {
  maxBandWidth_ = maxBw;
  minBandWidth_ = minBw;
  TROX_LOG_ID(kLogInfo, id_, "max: %u, min: %u", maxBw, minBw);
  return 0;
}

void TroxStreamImpl::SetTotalTmmbr(uint32_t tmmbr) {
  TROX_LOG_ID(kLogInfo, id_, "tmmbr: %u", tmmbr);
  totalTmmbr_ = tmmbr;
}

// ---------------------------------------------------------------------------
// Send path

int32_t TroxStreamImpl::InputFrame(TroxFrameInfo& frame) {
  if (frame.data == nullptr || frame.length == 0) {
    TROX_LOG_ID(kLogError, id_, "Invalid data %u length %u",
                static_cast<uint32_t>(reinterpret_cast<uintptr_t>(frame.data)), frame.length);
    return -1;
  }
  // Shared, because the frame only uses the parts. The hold lasts through DivideFrame and so
  // covers DeliverRawPacket, which reads fecEnc_ without taking a lock of its own.
  ReadLockGuard guard(lock_);
  if (frameDivide_ == nullptr) {
    TROX_LOG_ID(kLogError, id_, "frameDivide not created");
    return -1;
  }
  // One list is reused for all frames to save allocations. The shared lock does not keep two
  // callers apart, so frames have to be handed in one at a time.
  std::vector<NalInfo>& nals = nals_;
  nals.clear();
  if (frameDivide_->GetNalInfo(frame, nals) != 0) {
    TROX_LOG_ID(kLogError, id_, "GetNalInfo error");
    return -1;
  }
  FrameFecInfo plan;
  // Every planned packet starts at the stream's payload limit; the FEC plan or the plain plan then
  // works from there.
  for (uint32_t& l : plan.packetLength) l = maxDivideLength_;
  if (fecEnc_ != nullptr) {
    const int32_t r = fecEnc_->CalcFecInfo(frame, nals, plan, useLtrf_);
    // The encoder's own result goes back unchanged, so a failure here need not be -1.
    if (r != 0) return r;
  } else {
    CalcPktLenWithoutFec(nals, plan);
  }
  // Counted before the frame is divided, so frames whose packets fail to go out are included.
  ++framesInput_;
  return frameDivide_->DivideFrame(frame, nals, plan);
}

// Marks a packet with its stream, which later stages read after the packet has left this object.
// Any non-zero isMain_ is written as 1.
void TroxStreamImpl::StampStream(RtpPacket& packet) const {
  packet.streamIndex = m_id;
  packet.isMain = static_cast<uint8_t>(isMain_ != 0 ? 1 : 0);
  packet.idConnectionId = id_.connectionId;
  packet.idStreamId = static_cast<uint32_t>(id_.streamId);
}

// Adds a packet to the lifetime totals and to the current rate window. Media, FEC and resent
// packets are all counted here, so the measured bitrate covers everything the stream hands on.
void TroxStreamImpl::CountSentPacket(const RtpPacket& packet) {
  sentPackets_.fetch_add(1, std::memory_order_relaxed);
  sentBits_.fetch_add(static_cast<uint64_t>(packet.length) * 8, std::memory_order_relaxed);
  sentPayloadOctets_.fetch_add(packet.payloadLength, std::memory_order_relaxed);
  CriticalSectionLock hold(&rateLock_);
  ++windowPackets_;
  windowBits_ += static_cast<uint64_t>(packet.length) * 8;
  // Read under the lock, so the window start never passes `now`.
  const uint64_t now = clock_->NowMs();
  if (now - windowStartMs_ > kRateWindowMs) {
    const uint64_t elapsed = now - windowStartMs_;
    // Bits per millisecond equal kbit/s: 2,000,000 bits over 1000 ms give 2000. The rates are
    // renewed only when a packet is counted, so after sending stops they keep their last values.
    sendBitrate_ = static_cast<uint32_t>(windowBits_ / elapsed);
    packetRate_ = static_cast<uint32_t>(windowPackets_ * 1000ull / elapsed);
    windowBits_ = 0;
    windowPackets_ = 0;
    windowStartMs_ = now;
  }
}

// Turns one planned piece of a frame into an RTP packet in a pool buffer and hands it on. The
// method holds one reference from AddRef on and drops it on each way out.
int32_t TroxStreamImpl::DeliverRawPacket(VideoRawPacket& raw) {
  RtpBufferWrapper* w = pool_ != nullptr ? pool_->AcquireBuffer(m_id) : nullptr;
  if (w == nullptr) {
    TROX_LOG_ID(kLogError, id_, "AcquireBuffer failed");
    return -1;
  }
  w->AddRef();
  if (w->buffer == nullptr) {
    TROX_LOG_ID(kLogError, id_, "rtpPacket is null");
    w->Release();
    return -1;
  }
  RtpPacket& p = *w->buffer;
  // Reset has to precede the stamp and the header, since pool buffers are reused and may carry an
  // earlier packet's fields.
  p.Reset();
  StampStream(p);
  int32_t r = -1;
  if (rtpSender_ != nullptr) r = rtpSender_->BuildRtpPacket(raw, p);
  if (r != 0) {
    w->Release();
    return -1;
  }
  p.firstPkt = static_cast<uint32_t>(raw.firstPacket);
  p.isKeyFrame = static_cast<uint32_t>(raw.keyFrame);
  p.isLtrfStream = raw.isLtrf;
  p.isMarkLtrf = raw.markLtrf;
  p.isUseLtrf = raw.useLtrf;
  p.storeTimeMs = clock_->NowMs();
  p.isFec = 0;
  CountSentPacket(p);
  if (connection_ == nullptr) {
    TROX_LOG_ID(kLogError, id_, fecEnc_ != nullptr ? "m_connectionProcessCallback is null"
                                                   : "point is null");
  } else {
    // The media packet is queued before the FEC encoder sees it, so a parity packet the encoder
    // delivers from its call is queued behind the media it covers.
    connection_->InputPacket(w);
  }
  // The encoder is fed even without a connection, and the method still returns 0 then.
  if (fecEnc_ != nullptr) fecEnc_->InputPacket(w);
  w->Release();
  return 0;
}

// Completes a parity packet made by the FEC encoder and queues it. The reference belongs to the
// caller, so nothing is released here.
int32_t TroxStreamImpl::DeliverFecPacket(RtpBufferWrapper* wrapper) {
  if (wrapper == nullptr || wrapper->buffer == nullptr) {
    TROX_LOG_ID(kLogError, id_, "rtpPacket is null");
    return -1;
  }
  RtpPacket& p = *wrapper->buffer;
  p.storeTimeMs = clock_->NowMs();
  p.idConnectionId = id_.connectionId;
  p.idStreamId = static_cast<uint32_t>(id_.streamId);
  p.isFec = 1;
  if (rtpSender_ != nullptr) rtpSender_->FillFecRtpHeader(p);
  if (enableE2EE_ && p.payload != nullptr && p.payloadLength > 0) {
    // Keeps the top two bits of the first payload byte and sets the other six to 0x12: 0x7C
    // becomes 0x40 | 0x12 = 0x52. Empty payloads are left out by the test above, as there is no
    // byte to change.
    p.payload[0] = static_cast<uint8_t>((p.payload[0] & 0xC0) | kE2eeFecNalType);
  }
  CountSentPacket(p);
  StampStream(p);
  if (connection_ == nullptr) {
    TROX_LOG_ID(kLogError, id_, "point is null");
    return -1;
  }
  return connection_->InputPacket(wrapper);
}

// Queues a packet from the retransmission cache again. InputRtcpPacket holds the stream lock
// shared while resends pass through here, so taking it exclusively in this method would block.
int32_t TroxStreamImpl::DeliverArqPacket(RtpBufferWrapper* wrapper) {
  if (wrapper == nullptr || wrapper->buffer == nullptr) {
    TROX_LOG_ID(kLogError, id_, "rtpPacket is null");
    return -1;
  }
  // A resent packet carries the stream's stamp from when it was built. The
  // pacer may still be reading that packet on its own thread (it enters the
  // history as it is sent), so the resend path only reads it.
  CountSentPacket(*wrapper->buffer);
  if (connection_ == nullptr) {
    TROX_LOG_ID(kLogError, id_, "point is null");
    return -1;
  }
  return connection_->InputArqPacket(wrapper);
}

// ---------------------------------------------------------------------------
// Jitter-buffer events

// The buffer raises these under the stream lock (packet input, process
// cycle, frame pull): they are kept in the caller's hold and told after it
// released the lock.

void TroxStreamImpl::RequestKeyFrame(uint32_t reason) { SendFir(reason); }

// Counts at once but tells the callback through Raise, so the total is right even if the notice is
// dropped.
void TroxStreamImpl::NotifyJbReinitCount(uint32_t count) {
  ++jbReinitCount_;
  Raise(kNoticeJbReinitCount, count);
}

void TroxStreamImpl::NotifyJbUsedLevel(uint32_t level) { Raise(kNoticeJbUsedLevel, level); }

void TroxStreamImpl::JbReinitDotdata(int32_t reason) {
  Raise(kNoticeJbReinitDotdata, static_cast<uint32_t>(reason));
}

// Decides when a notice reaches the callback. Keep returning false means the notice was not held,
// so it is told on the spot; otherwise it waits for the end of the hold, or is logged as lost when
// the hold is full.
void TroxStreamImpl::Raise(NoticeKind kind, uint32_t value) {
  const Notice notice{kind, value};
  bool dropped = false;
  if (!NoticeHold::Keep(this, notice, &dropped)) {
    Tell(notice);
  } else if (dropped) {
    TROX_LOG_ID(kLogError, id_, "notice %u dropped: too many in one call",
                static_cast<uint32_t>(kind));
  }
}

// Hands one notice to the callback registered at this moment. With no callback the notice is lost,
// not saved. The switches in events_ are not consulted for these kinds.
void TroxStreamImpl::Tell(const Notice& notice) {
  StreamNotifyCallback* notify = notify_;
  if (notify == nullptr) return;
  switch (notice.kind) {
    case kNoticeSendIdrRequest:
      TROX_LOG_ID(kLogInfo, id_, "Notify Send Fir. m_sendKeyRequestCnt: %u",
                  sendKeyRequestCnt_.load());
      notify->NotifySendIdrRequest(notice.value);
      break;
    case kNoticeJbReinitCount:
      notify->NotifyJbReinitCount(notice.value);
      break;
    case kNoticeJbUsedLevel:
      notify->NotifyJbUsedLevel(notice.value);
      break;
    case kNoticeJbReinitDotdata:
      notify->JbReinitDotdata(static_cast<int32_t>(notice.value));
      break;
  }
}

// ---------------------------------------------------------------------------
// Receive path

void TroxStreamImpl::FindAndDealStreamIdExtHeader(uint8_t* data, uint32_t* length) {
  // Works from a copy in scratch_, which later also supplies the bytes that close the gap. On each
  // early return the caller's data and length stay as they were.
  const uint32_t len = *length;
  if (len > kRtpPacketCapacity || memcpy_s(scratch_, sizeof(scratch_), data, len) != EOK) {
    TROX_LOG_ID(kLogError, id_, "memcpy_s fail");
    return;
  }
  RTPHeader header;
  const RtpHeaderParseInfo info =
      rtpReceiver_ != nullptr ? rtpReceiver_->ParseInfo() : RtpHeaderParseInfo();
  if (RtpReceiver::ParseRtpHeader(scratch_, len, header, info, true) != 0) {
    TROX_LOG_ID(kLogError, id_, "ParseRtpHeader failed");
    return;
  }
  // Several packets share a frame's timestamp, so the callback hears of the id once per timestamp
  // in a row. The separate flag is needed because 0 is a valid timestamp. The call is made before
  // InputRtpPacket takes the stream lock.
  if (header.serviceStreamId != 0 && events_.enableServiceStreamIdNotify != 0 &&
      notify_ != nullptr && (!haveNotifiedServiceTs_ || header.timestamp != lastNotifiedServiceTs_)) {
    TROX_LOG_ID(kLogInfo, id_, "ProcessParseServiceStreamId header.serviceStreamId :%llu",
                static_cast<unsigned long long>(header.serviceStreamId));
    notify_->NotifyServiceStreamIdChanged(header.timestamp, header.serviceStreamId);
    lastNotifiedServiceTs_ = header.timestamp;
    haveNotifiedServiceTs_ = true;
  }
  if (header.hasServiceStreamId == 0) return;
  // Cut the element out of the caller's packet: header, extension head and
  // the elements before it stay; the 12 bytes of the element go.
  const uint32_t extStart = 12 + header.csrcLength;
  const uint32_t keep = extStart + 4 + header.serviceStreamIdOffset;
  // The extension must hold its 4-byte head and the whole element, and the element must end within
  // the packet; these tests keep the subtractions below from wrapping.
  if (header.extLength < 4 + kServiceElementBytes || keep + kServiceElementBytes > len) return;
  // Take a 100-byte packet with no CSRC and the element first in the extension: keep is 12 + 4 + 0
  // = 16, so the last 72 bytes move from offset 28 to 16 and the length becomes 88.
  const uint32_t rest = len - keep - kServiceElementBytes;
  if (rest > 0 && memmove_s(data + keep, kRtpPacketCapacity - keep,
                            scratch_ + keep + kServiceElementBytes, rest) != EOK) {
    TROX_LOG_ID(kLogError, id_, "copyLen + streamIdLen memcpy_s fail");
    return;
  }
  // The length field counts 32-bit words without the 4-byte head: an extension of 20 bytes drops
  // from 4 words to (20 - 4 - 12) / 4 = 1. Without this rewrite a parser would take payload bytes
  // for extension.
  WriteBigEndian16(data + extStart + 2,
                   static_cast<uint16_t>((header.extLength - 4 - kServiceElementBytes) / 4));
  *length = len - kServiceElementBytes;
}

int32_t TroxStreamImpl::InputRtpPacket(uint8_t* data, uint32_t length, uint64_t arrivalMs) {
  // Twelve bytes are the fixed RTP header alone, so a packet needs at least one more; the upper
  // bound keeps it within a pool buffer.
  if (data == nullptr || length <= 12 || length > kRtpPacketCapacity) return -1;
  if (lastRecvMs_ != 0 && arrivalMs - lastRecvMs_ > kNotRecvLogMs) {
    TROX_LOG_ID(kLogWarn, id_, "Not recv data %llu %llu %llu,",
                static_cast<unsigned long long>(arrivalMs - lastRecvMs_),
                static_cast<unsigned long long>(arrivalMs),
                static_cast<unsigned long long>(lastRecvMs_));
  }
  lastRecvMs_ = arrivalMs;
  if (rtpReceiver_ == nullptr || rtpReceiver_->IsServiceStreamIdEnabled()) {
    // Done ahead of the header parse below, which then sees the packet already shortened.
    FindAndDealStreamIdExtHeader(data, &length);
  }
  NoticeHold notices;  // ends after the guard: told with the lock released
  WriteLockGuard guard(lock_);
  // Begins once the lock is held; from here on, notices such as the one SendFir raises are kept
  // back until the lock is free.
  notices.Begin(this);
  if (jitterBuffer_ == nullptr) return -1;  // RTP is for receive streams
  RTPHeader header;
  if (rtpReceiver_ != nullptr && rtpReceiver_->ParseHeader(data, length, header, true) != 0) {
    return -1;
  }
  // The packet is compared with the SSRC from SetReceiveSsrc, not with the previous packet's. The
  // first packet is let through without a restart, as there is nothing buffered yet, and
  // sub-streams skip the test.
  if (!firstPacket_ && isMain_ != 0 && header.ssrc != receiveSsrc_.rtpSsrc) {
    TROX_LOG_ID(kLogWarn, id_, "Reinit because of ssrc changed, ts %u, seq %d, ssrc: %u",
                header.timestamp, header.sequenceNumber, receiveSsrc_.rtpSsrc);
    jitterBuffer_->ReInitJB(kReinitSsrcChanged);
    if (netAnalysis_ != nullptr) netAnalysis_->Reinit();
  }
  firstPacket_ = false;
  RtpBufferWrapper* w = pool_ != nullptr ? pool_->AcquireBuffer(m_id) : nullptr;
  if (w == nullptr) {
    TROX_LOG_ID(kLogError, id_, "AcquireBuffer failed");
    // Without a buffer this packet is lost, so the jitter buffer and the analysis start over and a
    // key frame is asked for to resume from.
    jitterBuffer_->ReInitJB(3);
    if (netAnalysis_ != nullptr) netAnalysis_->Reinit();
    SendFir(kFirNoPoolBuffer);
    return -1;
  }
  w->AddRef();
  if (w->buffer == nullptr) {
    TROX_LOG_ID(kLogError, id_, "rtpPacket is null");
    w->Release();
    return -1;
  }
  RtpPacket& p = *w->buffer;
  p.Reset();
  StampStream(p);
  if (header.data == nullptr || RtpReceiver::CopyHeaderToPacket(header, p) != 0) {
    w->Release();
    return -1;
  }
  p.isMarkLtrf = header.isMarkLtrf;
  // Arrivals are counted before the jitter buffer judges the packet, so one it turns away still
  // counts as received for loss and jitter.
  if (netAnalysis_ != nullptr) netAnalysis_->IncomingPacket(arrivalMs, header);
  p.storeTimeMs = arrivalMs;
  const uint32_t refFlag = header.refExtOffset != 0 ? 1 : 0;
  // The jitter buffer is told only when the presence of the reference extension changes. The
  // stored flag also tells the RTCP methods whether long-term reference reports apply.
  if (refFlag != lastRefExtFlag_.load(std::memory_order_relaxed)) {
    jitterBuffer_->LtrEnableRefExt(static_cast<int32_t>(refFlag));
    lastRefExtFlag_.store(refFlag, std::memory_order_relaxed);
  }
  const int32_t r = jitterBuffer_->InputPacket(w);
  // Drops only this method's own reference.
  w->Release();
  return r == 0 ? 0 : -1;
}

// Digests a report block about the packets this stream sent: it updates the path figures, lets the
// encoder choose a new redundancy, tells the callback and possibly divides the bitrate again. The
// lock is let go between the steps, since the notice goes to outside code and the split may take
// the lock itself.
void TroxStreamImpl::ProcessRtcpReportBlock(const RtcpPacketInfo& info, uint64_t now) {
  {
    CriticalSectionLock hold(&pathLock_);
    lastReportBlockMs_ = now;
    // A zero means the report gave no round-trip time, so the earlier figures stay. minRtt_ uses 0
    // for "none yet" and takes the first sample as it is.
    if (info.lastRtt != 0) {
      const uint32_t rtt = info.lastRtt;
      lastRtt_ = rtt;
      maxRtt_ = std::max(maxRtt_, rtt);
      minRtt_ = minRtt_ == 0 ? rtt : std::min(minRtt_, rtt);
      // Each new sample weighs half: 100 smoothed and a sample of 200 give 150.
      smoothedRtt_ = (rtt + smoothedRtt_) / 2;
    }
    // RTCP gives the loss as a fraction of 256 in one byte; it is kept in whole percent, so 51
    // becomes 51 * 100 / 255 = 20.
    remoteLostRate_ = static_cast<uint8_t>(info.fractionLost * 100u / 255u);
  }
  remoteHighestSeq_ = info.extendedHighestSeq;
  // Jitter arrives in 90 kHz ticks, 90 to the millisecond: 900 ticks are 10 ms.
  remoteJitterMs_ = info.jitter / 90;
  remoteCumulativeLost_ = info.cumulativeLost;
  remoteExtValue_ = info.extensionB;
  uint32_t capped = 0;
  // The figures this report left, read once: the notice, the encoder and
  // the retransmission cache all get the same pair.
  const NetworkStatus status = MakeNetworkStatus(capped);
  uint32_t rate = 0;
  {
    // As in ApplyNetworkStatus.
    WriteLockGuard guard(lock_);
    if (fecEnc_ != nullptr) fecEnc_->UpdateNetworkStatus(status, rate);
    redRate_ = rate;
  }
  if (notify_ != nullptr && streamBitrate_ != 0) {
    notify_->NotifySrRrStatistics(status.lostRate, status.rtt, rate);
  }
  // Other main streams are not divided again on a report; they keep the split of the last
  // bandwidth or receive-info setting.
  if (config136_ != 0 || isMain_ == 0) EncBitRateRemoveOvershootForDataConf(capped, capped);
  ReadLockGuard guard(lock_);
  if (nackResponse_ != nullptr) nackResponse_->UpdateRtt(status.rtt, capped);
}

// Parses one compound packet and acts on each kind of content its flags announce. The kinds are
// independent, so one packet can cause a resend, a new split and a key frame request together. It
// returns 0 in every case, also for null data.
int32_t TroxStreamImpl::InputRtcpPacket(const uint8_t* data, uint32_t length) {
  if (rtcpReceiver_ == nullptr || data == nullptr) return 0;
  // The record is a member reused between calls and cleared each time, so RTCP packets have to
  // come in one at a time.
  RtcpPacketInfo& info = rtcpInfo_;
  info = RtcpPacketInfo();
  rtcpReceiver_->IncomingRtcpPacket(data, length, &info);
  // With no error correction type set, NACKs are dropped here, just as ProcessReports then sends
  // none.
  if (fecType_ == 0) info.flags &= ~kNackFlags;
  TROX_LOG_ID(kLogDebug, id_, "receive rtcp, flag: %u, arq:%d", info.flags,
              static_cast<int32_t>(info.flags & kNackFlags));
  const uint32_t keyType = rtcpReceiver_->GetLastKeyRequestType();
  if (keyType == kRtcpFlagFir || keyType == kRtcpFlagOldFir) {
    const uint32_t received = ++firRecvCnt_;
    TROX_LOG_ID(kLogInfo, id_, "receive fir request, fir request count: %u", received);
  }
  const uint64_t now = clock_->NowMs();
  // The far end names a long-term reference frame it holds. The callback is told only if it asked
  // for that, but the acknowledgement is set either way.
  if ((info.flags & kRtcpFlagRpsi) != 0 && enableLtrf_ && info.rpsiValue != 0) {
    if (events_.enableLtrNotify != 0 && notify_ != nullptr) {
      LtrEvent event;
      event.ltrfId = info.rpsiValue;
      event.useLtrf = useLtrf_ ? 1 : 0;
      event.rtt = SplitRtt();
      notify_->NotifyLtrEvent(id_, &event);
    }
    lastRpsi_ = info.rpsiValue;
    if (rtcpSender_ != nullptr) rtcpSender_->SetRpsiAck(info.rpsiValue);
  }
  if ((info.flags & kRtcpFlagRpsiAck) != 0 &&
      lastRefExtFlag_.load(std::memory_order_relaxed) != 0 && enableLtrf_ &&
      rtcpSender_ != nullptr) {
    rtcpSender_->SetRpsiAcked();
  }
  TROX_LOG_ID(kLogDebug, id_, "process rtcp nack");
  if ((info.flags & kNackFlags) != 0) {
    int32_t r = 0;
    bool answered = false;
    {
      // The error correction settings may drop the responder (under the
      // lock exclusively) while a report is handled; resending only queues
      // in the pacer, which takes no lock of the stream.
      ReadLockGuard guard(lock_);
      if (nackResponse_ != nullptr) {
        r = nackResponse_->ResendArqPacket(info.nackSequenceNumbers, info.nackCount, 0.0f,
                                           useLtrf_, static_cast<uint32_t>(ltrfStartMs_));
        answered = true;
      }
    }
    if (answered) {
      // Counted only when a responder handled the list. If it reports failure, a key frame is
      // requested from the encoder side instead, whatever enableIdrRequestNotify says; the lock is
      // free again by then.
      ++nackRecvCnt_;
      if (r != 0) NotifyIdrRequest(0);
    }
  }
  if (info.reportPresent != 0) ProcessRtcpReportBlock(info, now);
  if ((info.flags & kRtcpFlagSr) != 0) {
    // Falls back to the receiver's own estimate when the sender report brought no round-trip time.
    recvRtt_ = info.lastRtt != 0 ? info.lastRtt : rtcpReceiver_->GetPeerRtt();
  }
  if ((info.flags & kRtcpFlagTmmbr) != 0) {
    TROX_LOG_ID(kLogInfo, id_, "process rtcp tmmbr");
    // A bitrate request is answered with a notification that carries the same bitrate.
    if (rtcpSender_ != nullptr) rtcpSender_->SetTmmbn(info.tmmbrBitrate);
  }
  if ((info.flags & kRtcpFlagTmmbn) != 0) TROX_LOG_ID(kLogInfo, id_, "process rtcp tmmbn");
  // The three kinds of key frame request are treated alike: one packet carrying several of them
  // yields one notice.
  if ((info.flags & kKeyRequestFlags) != 0 && events_.enableIdrRequestNotify != 0) {
    ++recvKeyRequestCnt_;
    NotifyIdrRequest(0);
    TROX_LOG_ID(kLogInfo, id_, "Process Rtcp Idr Request, m_recvKeyRequestCnt: %u. reason: %u",
                recvKeyRequestCnt_.load(), 0u);
  }
  return 0;
}

// Asks the layer above for a key frame from its encoder; SendFir is the opposite way, asking the
// far end. Without a callback the request is not counted.
void TroxStreamImpl::NotifyIdrRequest(uint32_t reason) {
  TROX_LOG_ID(kLogInfo, id_, "Notify Idr Request");
  if (notify_ == nullptr) return;
  const uint32_t requests = ++sendKeyRequestCnt_;
  TROX_LOG_ID(kLogInfo, id_, "Notify Fir. m_sendKeyRequestCnt: %u", requests);
  notify_->NotifyIdrRequest(id_, reason);
}

void TroxStreamImpl::NotifySendIdrRequest(uint32_t reason) {
  TROX_LOG_ID(kLogInfo, id_, "in");
  Raise(kNoticeSendIdrRequest, reason);
}

// Asks the far end for a key frame. The request is only queued in the RTCP sender and goes out
// with the next packet it builds. It may run under the stream lock, so the notice goes through
// Raise and not straight to the callback.
void TroxStreamImpl::SendFir(uint32_t reason) {
  if (rtcpSender_ != nullptr) {
    rtcpSender_->RequestFir();
    sendKeyRequestCnt_ = rtcpSender_->GetFirCount();
  } else {
    sendKeyRequestCnt_ = 0;
  }
  ++firCount_;
  NotifySendIdrRequest(reason);
  TROX_LOG_ID(kLogInfo, id_, "send fir, total count: %u, %u", firCount_.load(),
              sendKeyRequestCnt_.load());
}

void TroxStreamImpl::SendExpectFrameRate(uint32_t frameRate) {
  if (rtcpSender_ == nullptr) {
    TROX_LOG_ID(kLogError, id_, "m_rtcpSender == nullptr");
    return;
  }
  rtcpSender_->SetExpectFrameRate(frameRate);
  TROX_LOG_ID(kLogInfo, id_, "send expect frame , frameRate %u", frameRate);
}

// ---------------------------------------------------------------------------
// Periodic work

void TroxStreamImpl::Process() {
  {
    NoticeHold notices;  // ends after the guard: told with the lock released
    WriteLockGuard guard(lock_);
    notices.Begin(this);
    // Output is only gathered here; DeliverOutput below passes it up once the lock is free.
    if (jitterBuffer_ != nullptr) jitterBuffer_->ProcessKeepingOutput();
    if (netAnalysis_ != nullptr) {
      // The period check comes before the loss is read, so the jitter buffer gets the newest entry
      // of the history.
      netAnalysis_->CheckPeriod();
      if (jitterBuffer_ != nullptr) {
        jitterBuffer_->SetLossRate(netAnalysis_->histories().lostRate[0]);
      }
    }
    // The count goes up on each cycle, even without a responder, because the increment comes first
    // in the test.
    if (++processCalls_ % kExpireEvery == 0 && nackResponse_ != nullptr) {
      nackResponse_->ExpireIncoming();
    }
  }
  // The frames (or packets) the cycle let leave go up with the stream's
  // lock let go: the layer above may call back into the stream from its
  // handler, or wait for a thread that does.
  if (jitterBuffer_ != nullptr) jitterBuffer_->DeliverOutput();
}

// Prepares what the next RTCP packet should carry: the loss list often, the long-term reference id
// when it changes, and a sender report or report block about once a second. Nothing is sent here;
// TrySendRtcpPacket builds the packet.
void TroxStreamImpl::ProcessReports() {
  if (rtcpSender_ == nullptr) return;
  const uint64_t now = clock_->NowMs();
  // The flag lets the first list go without waiting. Streams without an error correction type ask
  // for no resends.
  if ((!nackStarted_ || now - lastNackMs_ > kNackSpacingMs) && jitterBuffer_ != nullptr &&
      fecType_ != 0) {
    nackStarted_ = true;
    lastNackMs_ = now;
    lostList_.clear();
    if (jitterBuffer_->GetLostPacketSn(lostList_) != 0) {
      // A failure from the loss list means resends cannot close the gaps, so a key frame is asked
      // for in place of a NACK.
      SendFir(kFirNackCannotRepair);
    } else if (!lostList_.empty()) {
      uint32_t n = static_cast<uint32_t>(lostList_.size());
      if (netAnalysis_ != nullptr) {
        // The filter may leave fewer numbers than were lost, even none, in which case no NACK is
        // set.
        n = netAnalysis_->FilterNackList(lostList_.data(), n, nackList_.data(),
                                         static_cast<uint32_t>(nackList_.size()));
      } else {
        std::copy(lostList_.begin(), lostList_.end(), nackList_.begin());
      }
      if (n != 0) {
        ++nackRequestCnt_;
        rtcpSender_->SetNackList(nackList_.data(), n);
      }
    }
  }
  if (jitterBuffer_ != nullptr && lastRefExtFlag_.load(std::memory_order_relaxed) != 0 &&
      enableLtrf_) {
    const uint32_t ltrf = jitterBuffer_->GetLastLtrfId();
    // Reported on change only, so the same id is not queued on each cycle.
    if (ltrf != lastLtrfIdReported_) {
      lastLtrfIdReported_ = ltrf;
      rtcpSender_->SetLtrfId(ltrf);
    }
  }
  // Everything above runs on its own, shorter pace; only the reports below wait for this interval.
  if (reportsStarted_ && now - lastReportMs_ < kReportSpacingMs) return;
  reportsStarted_ = true;
  lastReportMs_ = now;
  RTCPReportBlock block;
  if (direction_ == TROX_CONNECTION_RECV) {
    uint32_t lastSr = 0;
    uint32_t arrival = 0;
    if (rtcpReceiver_ != nullptr) rtcpReceiver_->GetLastSrInfo(&lastSr, &arrival);
    // Without a sender report received there is nothing to refer to, and the block goes out with
    // its default values.
    if (arrival != 0 && netAnalysis_ != nullptr) {
      int32_t cumulative = 0;
      netAnalysis_->GetReportBlock(&block.fractionLost, &cumulative, &block.extendedHighestSeq,
                                   &block.jitter);
      block.cumulativeLost = static_cast<uint32_t>(cumulative);
      block.lastSr = lastSr;
      uint32_t seconds = 0;
      uint32_t fraction = 0;
      NtpFromMs(clock_->NowMs(), &seconds, &fraction);
      // Both times are the middle 32 bits of an NTP time, in units of 1/65536 second. At 10.5 s
      // the first term is 0xA8000; with an arrival of 0x90000 the delay is 0x18000, or 1.5 s.
      // Unsigned subtraction stays right when the 16-bit seconds wrap.
      block.delaySinceLastSr = ((seconds & 0xFFFFu) << 16 | fraction >> 16) - arrival;
    }
  } else {
    // Reached by each stream not built as a receiver, including one built from switches.
    rtcpSender_->SetSendSr();
  }
  rtcpSender_->SendRrBlockInfo(block);
}

// Builds the pending RTCP content into a pool buffer and passes it to the connection. The buffer
// is released on each way out after AddRef, also when there turns out to be nothing to send.
void TroxStreamImpl::TrySendRtcpPacket(uint32_t multiStreamType) {
  if (rtcpSender_ == nullptr) return;
  RtpBufferWrapper* w = pool_ != nullptr ? pool_->AcquireBuffer(m_id) : nullptr;
  if (w == nullptr) {
    TROX_LOG_ID(kLogError, id_, "AcquireBuffer failed");
    return;
  }
  w->AddRef();
  if (w->buffer == nullptr) {
    TROX_LOG_ID(kLogError, id_, "rtpPacket is null");
    w->Release();
    return;
  }
  RtpPacket& p = *w->buffer;
  p.Reset();
  StampStream(p);
  BuildRtcpPacketParam param;
  // The totals are kept in 64 bits and cut to the 32 that a sender report has for them, so the
  // reported counts wrap. Octets are payload only, without headers.
  param.packetCount = static_cast<uint32_t>(sentPackets_.load(std::memory_order_relaxed));
  param.octetCount = static_cast<uint32_t>(sentPayloadOctets_.load(std::memory_order_relaxed));
  param.rtt = rtcpReceiver_ != nullptr ? rtcpReceiver_->GetRtt() : 0;
  param.flags = multiStreamType;
  // A length of zero means no report was pending, and the empty packet is not queued.
  if (rtcpSender_->BuildRtcp(param, &p) == 0 && p.length > 0) {
    if (connection_ == nullptr) {
      TROX_LOG_ID(kLogError, id_, "point is null");
    } else {
      connection_->InputRtcpPacket(w);
    }
  }
  w->Release();
}

void TroxStreamImpl::InputNackPacket(RtpBufferWrapper* wrapper) {
  // The pacer hands sent packets over from its own thread while the error
  // correction settings may drop the responder (under the lock exclusively).
  ReadLockGuard guard(lock_);
  if (nackResponse_ != nullptr) nackResponse_->InputPacket(wrapper);
}

// Adds this stream's pending loss list to a collection over several streams. A stream with nothing
// lost adds no record.
void TroxStreamImpl::GetMultiStreamNack(std::vector<StreamNackRecord>& records) {
  if (rtcpSender_ == nullptr) return;
  StreamNackRecord record;
  if (rtcpSender_->GetNackInfo(&record) == 0 && record.count != 0) records.push_back(record);
}

// Returns 0 when the extension is off or the stream cannot receive RTP.
uint8_t TroxStreamImpl::GetBweExtId() const {
  return rtpReceiver_ != nullptr && rtpReceiver_->IsBweEnabled() ? rtpReceiver_->GetBweId() : 0;
}

// ---------------------------------------------------------------------------
// Queries

int32_t TroxStreamImpl::GetFrame(TroxFrameInfo& frame) {
  // Exclusively: the pull builds and hands out frames, moving the buffer's
  // progress that packet input and the process cycle move too, and counts
  // key frames that the statistics read under the lock shared.
  NoticeHold notices;  // ends after the guard: told with the lock released
  WriteLockGuard guard(lock_);
  notices.Begin(this);
  if (jitterBuffer_ == nullptr) {
    TROX_LOG_ID(kLogError, id_, "m_jitterBuffer == nullptr");
    return -1;
  }
  // Only the first pull is logged, before and after, since frames are pulled continually.
  const bool first = firstGetFrame_;
  if (first) TROX_LOG_ID(kLogInfo, id_, "GetFrame begin.");
  const int32_t r = jitterBuffer_->GetFrame(frame);
  if (first) {
    TROX_LOG_ID(kLogInfo, id_, "GetFrame end. sts: %d", r);
    firstGetFrame_ = false;
  }
  if (frame.frameType == 1) ++keyFrameCount_;
  return r;
}

void TroxStreamImpl::GetRtpPacketHeader(const uint8_t* data, uint32_t length,
                                        TroxRTPHeaderInfo& info) {
  if (data == nullptr || length == 0) {
    TROX_LOG_ID(kLogError, id_, "rtp data is null.");
    return;
  }
  if (rtpReceiver_ == nullptr) {
    // Without a receiver the result is cleared, whereas null data or a failed parse leaves the
    // caller's record untouched.
    info = TroxRTPHeaderInfo();
    return;
  }
  RTPHeader header;
  if (rtpReceiver_->ParseHeader(data, length, header) != 0) {
    TROX_LOG_ID(kLogError, id_, "ParseRtpHeader failed.");
    return;
  }
  info.timestamp = header.timestamp;
  info.frameMark = header.frameMark;
  info.ssrc = header.ssrc;
  info.sequence = header.sequenceNumber;
  info.payloadType = header.payloadType;
  info.serviceStreamId = header.serviceStreamId;
}

// Gathers the sending figures from three places: the connection's pacer, the NACK responder and
// the stream's own counters. The connection is asked before the stream lock is taken, and the lock
// covers only the responder, which settings may remove.
int32_t TroxStreamImpl::GetSendStatistics(TroxSendStatistic& s) {
  TroxPacingCounters counters;
  TroxPacingFrameStatistics frames;
  if (connection_ != nullptr) connection_->GetStreamPacingStatistics(m_id, counters, frames);
  NackResponseStatistics arq;
  {
    ReadLockGuard guard(lock_);
    if (nackResponse_ != nullptr) nackResponse_->GetStatistics(&arq);
  }
  s.totalSendBits = sentBits_.load(std::memory_order_relaxed);
  s.totalPacketNum = static_cast<uint32_t>(sentPackets_.load(std::memory_order_relaxed));
  s.sendBitrate = counters.sendBitrate;
  s.packetRate = packetRate_;
  s.redRate = redRate_;
  s.rtt = lastRtt_;
  // Converted back to 90 kHz ticks from whole milliseconds, so a reported 950 reads as 900 here.
  s.remoteJitter = remoteJitterMs_ * 90;
  // Turned back from percent to the RTCP scale: 20 percent gives 51. Rounding on the way in can
  // make it lower than what the report carried.
  s.remoteLostRate = remoteLostRate_ * 255u / 100u;
  s.firCount = firCount_;
  s.remoteExtValue = remoteExtValue_;
  s.remoteCumulativeLost = remoteCumulativeLost_;
  s.remoteHighestSeq = remoteHighestSeq_;
  s.frameRate = frames.frameRate;
  // Not just a copy for the caller: NeedUpdateRedRate reads this value and raises no redundancy
  // while it is 9 or less.
  pacerFrameRate_ = frames.frameRate;
  s.streamBitrate = streamBitrate_;
  s.encodeBitrate = encodeBitrate_;
  s.configuredRedRate = configuredRedRate_;
  s.inputFrameCount = framesInput_;
  s.pacerFrames = frames.frames;
  s.pacerKeyFrames = frames.keyFrames;
  s.pacerClass1Frames = frames.class1Frames;
  s.pacerClass0Frames = frames.class0Frames;
  s.normalInputs = counters.normalInputs;
  s.fecInputs = counters.fecInputs;
  s.arqInputs = counters.arqInputs;
  s.normalOutputs = counters.normalOutputs;
  s.fecOutputs = counters.fecOutputs;
  s.arqOutputs = counters.arqOutputs;
  s.cachedBytes = counters.cachedBytes;
  s.maxFrameDelayMs = frames.maxDelayMs;
  s.avgFrameDelayMs = frames.avgDelayMs;
  s.recvKeyRequestCnt = recvKeyRequestCnt_;
  s.nackRecvCnt = nackRecvCnt_;
  s.arqResent = arq.resent;
  s.arqNotFound = arq.notFound;
  s.arqBeforeKey = arq.beforeKey;
  s.arqTooSoon = arq.tooSoon;
  s.arqTimeout = arq.timeout;
  s.arqTooMany = arq.tooMany;
  TROX_LOG_ID(kLogDebug, id_,
              "GetSendStatistics id: %u totalPacketNum: %u sendBitrate :%u rtt : %u remoteJitter : "
              "%u remoteLostRate: %u packetRate: %u redRate: %u",
              m_id, s.totalPacketNum, sendBitrate_.load(), s.rtt, s.remoteJitter / 90,
              static_cast<uint32_t>(remoteLostRate_), s.packetRate, s.redRate);
  return 0;
}

// Gathers the receiving figures under one shared hold of the lock, so analysis and jitter buffer
// are read with no packet arriving in between.
int32_t TroxStreamImpl::GetReceiveStatistics(TroxReceiveStatistic& s) {
  ReadLockGuard guard(lock_);
  // Without an analysis these fields keep what the caller had in them, so the caller should pass
  // in a cleared record.
  if (netAnalysis_ != nullptr) {
    NetReceiveFigures f;
    netAnalysis_->GetStatistics(f);
    s.totalRecvBits = f.totalRecvBits;
    s.totalPacketNum = f.totalPacketNum;
    s.recvBitrate = f.recvBitrate;
    s.lostRate = f.lostRate;
    s.jitter = f.jitter;
    s.netValue = f.netValue;
    s.maxLostBurst = f.maxLostBurst;
  }
  s.rtt = recvRtt_.load();
  s.firRecvCount = firRecvCnt_.load();
  s.keyFrameCount = keyFrameCount_;
  s.eStatCodecType = codecType_;
  s.nackRequestCnt = nackRequestCnt_.load();
  s.sendKeyRequestCnt = sendKeyRequestCnt_.load();
  s.ssrcCnt = ssrcCnt_.load();
  // Without a jitter buffer the fields below are filled from this record's defaults.
  JbStatistics jb;
  if (jitterBuffer_ != nullptr) jitterBuffer_->GetStatistics(jb);
  s.redRate = jb.redRate;
  s.recoverRate = jb.recoverRate;
  s.JBListpacketNum = jb.JBListpacketNum;
  s.notRecvPktCnt = jb.notRecvPktCnt;
  s.notRecvPktTotalTime = jb.notRecvPktTotalTime;
  s.jbJitter = jb.jitter;
  s.okFramesWaiting = jb.okFramesWaiting;
  s.frameRate = jb.frameRate;
  s.recvFrames = jb.recvFrames;
  s.recvFramesMark23 = jb.recvFramesMark23;
  s.recvFramesMark1 = jb.recvFramesMark1;
  s.recvFramesMark0 = jb.recvFramesMark0;
  s.outFrames = jb.outFrames;
  s.outFramesMark23 = jb.outFramesMark23;
  s.outFramesMark1 = jb.outFramesMark1;
  s.outFramesMark0 = jb.outFramesMark0;
  s.framesInList = jb.framesInList;
  s.failedBuilds = jb.failedBuilds;
  s.outputGapTotalMs = jb.outputGapTotalMs;
  s.outputGapCount = jb.outputGapCount;
  s.refFrameErrorCnt = jb.ref.refFrameErrorCnt;
  s.refCounters[0] = jb.ref.invalidPocCnt;
  s.refCounters[1] = jb.ref.lostKeyFrameCnt;
  s.refCounters[2] = jb.ref.largePocDiffCnt;
  s.refCounters[3] = jb.ref.refNotExistCnt;
  s.refCounters[4] = jb.ref.otherErrorCnt;
  s.forcedKeyOutputs = jb.forcedKeyOutputs;
  s.structureForces = jb.structureForces;
  s.sinceLastOkOutputMs = jb.sinceLastOkOutputMs;
  s.lastCompleteResult = jb.lastCompleteResult;
  s.averageOutputDelayMs = jb.averageOutputDelayMs;
  s.jbFullCount = jb.tooManyFramesReinits;
  s.jbReinitCount = jitterBuffer_ != nullptr ? jitterBuffer_->ReinitCount() : 0;
  TROX_LOG_ID(kLogDebug, id_,
              "GetReceiveStatistics id: %u totalPacketNum: %u recvBitrate :%u lostRate : %u "
              "jitter : %u rtt: %u eStatCodecType: %u, redRate: %u, recoverRate: %u, "
              "JBListpacketNum: %u, notRecvPktCnt: %u, notRecvPktTotalTime: %u, nackRequestCnt: "
              "%u, sendKeyRequestCnt: %u, refFrameErrorCnt: %u,ssrcCnt: %u,jbFullCount: %u",
              m_id, s.totalPacketNum, s.recvBitrate, s.lostRate, s.jitter, s.rtt,
              s.eStatCodecType, s.redRate, s.recoverRate, s.JBListpacketNum, s.notRecvPktCnt,
              static_cast<uint32_t>(s.notRecvPktTotalTime), s.nackRequestCnt,
              s.sendKeyRequestCnt, s.refFrameErrorCnt, s.ssrcCnt, s.jbFullCount);
  return 0;
}

}  // namespace trox
