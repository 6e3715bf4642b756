/*
 * Receives one video stream: it checks incoming RTP packets, follows payload type changes, asks
 * for key frames and passes finished frames to the media layer. Packets enter through
 * ParseRTPPacket, while a separate frame thread polls the transport stream with GetFrame, runs the
 * decrypt hook if end-to-end encryption is on and calls the data callback. Transport and padding
 * events become notices that Raise either holds back or delivers through Tell. SetRtpParam has to
 * come before Start, since it is refused on a running stream and supplies the dimensions for the
 * frame buffer. Stop waits for the frame thread before the transport stream or this object may go
 * away.
 */
#include "transport/lumora/lmr_trox_down_stream_impl.h"

#include <cstring>
#include <new>

#include "support/securec/securec.h"
#include "transport/lumora/lmr_log.h"
#include "transport/trox/trox_stream_statistics.h"

namespace Lumora {
namespace {

#define DOWN_LOG(level, ...) \
  LMR_LOG_ID((level), m_connectionId, m_streamId, m_isAux.load(), __VA_ARGS__)
// Takes the function name as an argument, so a line can carry a name other than that of the
// function it is written in.
#define DOWN_LOG_AS(level, function, ...)                                                \
  ::Lumora::LogPrintWithId((level), __LINE__, (function), m_connectionId, m_streamId, m_isAux.load(), \
                           __VA_ARGS__)

constexpr const char* kFrameThreadName = "LmrTroxDownStreamThread";
constexpr uint32_t kJbPolicyPull = 3;
constexpr uint32_t kJbThres = 2500;
constexpr uint32_t kKeyFrameMark = 3;
constexpr uint8_t kRtpVersionMask = 0xC0;
constexpr uint8_t kRtpVersion2 = 0x80;
constexpr int64_t kFrameTurnOverrunMs = 15;

}  // namespace

// NoticeHold gets the first chance to keep the notice; if it does not, the notice is delivered at
// once on the calling thread. A kept notice is not delivered from here, and one dropped for lack
// of room is logged, since the application will not hear of it.
void LmrTroxDownStreamImpl::Raise(NoticeKind kind, uint32_t value, uint64_t wide) {
  const Notice notice{kind, value, wide};
  bool dropped = false;
  if (!NoticeHold::Keep(this, notice, &dropped)) {
    Tell(notice);
  } else if (dropped) {
    DOWN_LOG(kLmrLogError, "notice %u dropped: too many in one packet",
             static_cast<unsigned>(kind));
  }
}

// Turns a stored notice back into the matching callback call. Only the user stream type and the
// user-defined stream id are subject to an enable flag; the other kinds go to whichever callback
// is registered.
void LmrTroxDownStreamImpl::Tell(const Notice& n) {
  events_.Call([&n](LmrDownStreamEventCallback* callback, const LmrDownStreamEventEnabled& on) {
    switch (n.kind) {
      case kNoticeUserStreamType:
        if (on.enableUserStreamTypeNotify != 0) callback->NotifyUserStreamType(n.value);
        break;
      case kNoticeUserDefinedStreamId:
        if (on.enableUserDefinedStreamIdNotify != 0) {
          // For this kind, value carries the RTP timestamp and wide the 64-bit stream id.
          callback->NotifyUserDefinedStreamId(n.value, n.wide);
        }
        break;
      case kNoticeCodecTypeChanged:
        callback->NotifyCodecTypeChanged(n.value);
        break;
      case kNoticeJbReinitCount:
        callback->NotifyJbReinitCount(static_cast<int32_t>(n.value));
        break;
      case kNoticeJbUsedLevel:
        callback->NotifyJbUsedLevel(static_cast<int32_t>(n.value));
        break;
      case kNoticeSendIdrRequest:
        callback->NotifySendIdrRequest(n.value);
        break;
      case kNoticeJbReinitDotdata:
        callback->JbReinitDotdata(static_cast<int32_t>(n.value));
        break;
    }
  });
}

LmrTroxDownStreamImpl::LmrTroxDownStreamImpl(uint32_t connectionId, uint32_t streamId,
                                             TroxStream* troxStream, platform::os::Clock* clock)
    : LmrTroxCommonStream(connectionId, streamId, troxStream),
      clock_(clock != nullptr ? clock : platform::os::Clock::Process()) {
  // The thread is only created here and first runs in Start, so passing this from an unfinished
  // constructor exposes nothing to it.
  frameThread_ = ThreadWrapper::CreateThread(&LmrTroxDownStreamImpl::GetFrameThreadFunc, this,
                                             kDownStreamThreadPriority, kFrameThreadName);
  DOWN_LOG_AS(kLmrLogInfo, "LmrTroxDownStreamImpl", "Create downstream");
  jbParams_.policy = kJbPolicyPull;
  jbParams_.thres = kJbThres;
  jbParams_.isHardTernimalNoCheck = 0;
  // Overrides the base class default of 0, as does enableLtrf below. Both take effect when
  // SetRtpParam pushes the records.
  m_rtpParams.enableServiceStreamId = 1;
  if (m_troxStream != nullptr) {
    StreamEventEnabled enabled;
    enabled.enableServiceStreamIdNotify = 1;
    m_troxStream->RegisterEventCallback(enabled, this);
  }
  DOWN_LOG(kLmrLogInfo, "RegisterTroxEventCallback");
  m_codecParams.enableLtrf = 1;
  padding_.RegisterPaddingDataChangeNotifyCallback(kPaddingIdStreamType, this);
  padding_.RegisterPaddingDataChangeNotifyCallback(kPaddingIdUserStreamId, this);
}

// Tears down from the outside in: the frame thread ends first, then the transport, event and
// padding callbacks are removed, then the data and decrypt hooks. The frame buffer goes after that
// because a running frame turn would still write into it.
LmrTroxDownStreamImpl::~LmrTroxDownStreamImpl() {
  DOWN_LOG(kLmrLogInfo, "Delete downstream");
  if (m_started) Stop();
  {
    std::lock_guard<rtc_thread::RecursiveMutex> guard(m_streamLock);
    if (m_troxStream != nullptr) m_troxStream->RegisterEventCallback(StreamEventEnabled{}, nullptr);
    DOWN_LOG(kLmrLogInfo, "DeregisterTroxEventCallback");
  }
  // Outside the stream lock: a call in flight may come back into it.
  RegisterEventCallback(LmrDownStreamEventEnabled{}, nullptr);
  padding_.DeRegisterPaddingDataChangeNotifyCallback(kPaddingIdStreamType);
  padding_.DeRegisterPaddingDataChangeNotifyCallback(kPaddingIdUserStreamId);
  data_.Set(nullptr);
  decrypt_.Set(nullptr);
  delete[] frameBuffer_;
  delete frameThread_;
}

// Afterwards the object lives on without a transport stream: key frame and frame rate requests
// still return LMR_OK but send nothing, and SetRtpParam fails because there is nothing to push the
// records into.
void LmrTroxDownStreamImpl::DetachTroxStream() {
  // The frame thread reads the transport stream: it ends first.
  if (m_started) Stop();
  std::lock_guard<rtc_thread::RecursiveMutex> guard(m_streamLock);
  if (m_troxStream != nullptr) m_troxStream->RegisterEventCallback(StreamEventEnabled{}, nullptr);
  m_troxStream = nullptr;
}

// The made flag sets "never requested" apart from a last time of 0, so the first request passes
// whatever the clock reads. The gap must be larger than the spacing: with a spacing of 1000 and a
// last request at 5000, a call at 6000 is refused and one at 6001 passes. A refusal leaves the
// last time alone, so frequent callers do not push the next permitted request further away.
bool LmrTroxDownStreamImpl::RequestAllowed(bool* made, int64_t* last, int64_t spacingMs,
                                           int64_t nowMs) {
  if (*made && nowMs - *last <= spacingMs) return false;
  *made = true;
  *last = nowMs;
  return true;
}

int32_t LmrTroxDownStreamImpl::SendIdrRequest() {
  std::lock_guard<rtc_thread::RecursiveMutex> guard(m_streamLock);
  // Saved because RequestAllowed overwrites the last time on success, and the log line below is to
  // show the earlier one.
  const int64_t before = lastIdrRequestMs_;
  if (!RequestAllowed(&idrRequested_, &lastIdrRequestMs_, kIdrRequestSpacingMs, clock_->NowMs())) {
    DOWN_LOG(kLmrLogDebug, "SendIdrRequest too quickly, lastSendTime: %lld",
             static_cast<long long>(lastIdrRequestMs_));
    // This code also stands for a request that came too soon, not just for a bad argument.
    return LMR_ERR_PARAM;
  }
  DOWN_LOG(kLmrLogInfo, "SendIdrRequest, lastSendTime: %lld", static_cast<long long>(before));
  if (m_troxStream != nullptr) m_troxStream->SendFir(0);
  return LMR_OK;
}

// Limited in the same way as SendIdrRequest, but with its own flag, time and spacing, so the two
// requests do not hold each other back.
int32_t LmrTroxDownStreamImpl::SendExpectFrameRate(uint32_t frameRate) {
  std::lock_guard<rtc_thread::RecursiveMutex> guard(m_streamLock);
  const int64_t before = lastFrameRateRequestMs_;
  if (!RequestAllowed(&frameRateRequested_, &lastFrameRateRequestMs_, kExpectFrameRateSpacingMs,
                      clock_->NowMs())) {
    DOWN_LOG(kLmrLogDebug, "SendExpectFrameRate too quickly, lastSendTime: %lld",
             static_cast<long long>(lastFrameRateRequestMs_));
    return LMR_ERR_PARAM;
  }
  DOWN_LOG(kLmrLogInfo, "SendExpectFrameRate, lastSendTime: %lld", static_cast<long long>(before));
  if (m_troxStream != nullptr) m_troxStream->SendExpectFrameRate(frameRate);
  return LMR_OK;
}

int32_t LmrTroxDownStreamImpl::Start() {
  DOWN_LOG(kLmrLogInfo, "LmrTroxDownStreamImpl start enter");
  std::lock_guard<rtc_thread::RecursiveMutex> guard(m_streamLock);
  if (m_started) {
    DOWN_LOG(kLmrLogWarning, "LmrTroxDownStreamImpl already started");
    return LMR_ERR_ALREADY_STARTED;
  }
  // On failure m_started stays false, so Start can be tried again.
  if (frameThread_ == nullptr || !frameThread_->Start()) {
    DOWN_LOG(kLmrLogError, "GetFrameThread start failed");
    return LMR_ERR_BAD_ARGUMENT;
  }
  m_started = true;
  DOWN_LOG(kLmrLogInfo, "LmrTroxDownStreamImpl start success");
  return LMR_OK;
}

// The stream lock is released during the wait: a frame turn may be inside a callback that calls
// SendIdrRequest or another locking method, and holding the lock here would leave both threads
// waiting for each other. m_started stays true until the thread has ended, so Start and
// SetRtpParam are refused in the meantime.
int32_t LmrTroxDownStreamImpl::Stop() {
  DOWN_LOG(kLmrLogInfo, "LmrTroxDownStreamImpl stop enter");
  {
    std::lock_guard<rtc_thread::RecursiveMutex> guard(m_streamLock);
    if (!m_started) {
      DOWN_LOG(kLmrLogWarning, "LmrTroxDownStreamImpl already stopped");
      return LMR_OK;
    }
    if (frameThread_ != nullptr) frameThread_->SetNotAlive();
  }
  // A late frame turn (a frame still with the media layer) reads the
  // transport stream and this object, which go once Stop returns: it is
  // waited for, reported each time the stop's bound passes.
  if (frameThread_ != nullptr && !StopWaitingForLate(frameThread_, "GetFrameThread")) {
    DOWN_LOG(kLmrLogError, "GetFrameThread stop was late");
  }
  std::lock_guard<rtc_thread::RecursiveMutex> guard(m_streamLock);
  m_started = false;
  DOWN_LOG(kLmrLogInfo, "LmrTroxDownStreamImpl stop success");
  return LMR_OK;
}

void LmrTroxDownStreamImpl::RegisterEventCallback(const LmrDownStreamEventEnabled& enabled,
                                                  LmrDownStreamEventCallback* callback) {
  DOWN_LOG(kLmrLogInfo,
           "RegisterEventCallback enableUserDefinedStreamIdNotify:%d enableUserStreamTypeNotify:%d "
           "eventCallback:%u",
           static_cast<int>(enabled.enableUserDefinedStreamIdNotify),
           static_cast<int>(enabled.enableUserStreamTypeNotify), Low32(callback));
  events_.Set(callback, enabled);
}

void LmrTroxDownStreamImpl::RegisterDataOutputCallback(LmrDownStreamDataCallback* callback) {
  DOWN_LOG(kLmrLogInfo, "RegisterDataOutputCallback dataCallback:%u", Low32(callback));
  data_.Set(callback);
}

void LmrTroxDownStreamImpl::RegisterPayloadDecrypt(LmrPayloadDecrypt* decrypt) {
  DOWN_LOG(kLmrLogInfo, "RegisterPayloadDecrypt decrypt:%u", Low32(decrypt));
  decrypt_.Set(decrypt);
}

// Refuses an empty payload type map, an entry with a payload type of zero or below or without a
// codec, a missing stream type and zero dimensions. A missing FEC type is merely logged, because a
// stream can run without it. Nothing is stored before these checks have passed.
int32_t LmrTroxDownStreamImpl::CheckRtpParam(const LmrDownRtpParam& param) {
  if (param.codecPtArrSize == 0 || param.codecPtArr == nullptr) {
    DOWN_LOG(kLmrLogError, "codecPtArr is wrong! codecPtArrSize:%u codecPtArr:%u",
             param.codecPtArrSize, Low32(param.codecPtArr));
    return LMR_ERR_PARAM;
  }
  for (uint32_t i = 0; i < param.codecPtArrSize; ++i) {
    const LmrCodecPt& entry = param.codecPtArr[i];
    if (entry.payloadType <= 0) {
      DOWN_LOG(kLmrLogError, "payloadType:%u is wrong",
               static_cast<unsigned>(static_cast<uint8_t>(entry.payloadType)));
      return LMR_ERR_PARAM;
    }
    if (entry.codecType == 0) {
      DOWN_LOG(kLmrLogError, "codecType is NONE");
      return LMR_ERR_PARAM;
    }
  }
  if (param.fecType == 0) DOWN_LOG(kLmrLogWarning, "fecType is none");
  if (param.streamType == 0) {
    DOWN_LOG(kLmrLogError, "streamType is wrong");
    return LMR_ERR_PARAM;
  }
  if (param.maxWidth == 0 || param.maxHeight == 0) {
    DOWN_LOG(kLmrLogError, "maxWidth or maxHeight is 0");
    return LMR_ERR_PARAM;
  }
  return LMR_OK;
}

void LmrTroxDownStreamImpl::SetCodecParams(const LmrDownRtpParam& param) {
  if (param.codecPtArrSize > 0 && param.codecPtArr != nullptr) {
    // The first entry is taken as the stream's starting codec; the others matter once
    // UpdatePayloadType sees their payload type in a packet.
    m_codecParams.codecType = static_cast<uint32_t>(param.codecPtArr[0].codecType);
    currentPayloadType_ = static_cast<uint8_t>(param.codecPtArr[0].payloadType);
    for (uint32_t i = 0; i < param.codecPtArrSize; ++i) {
      const LmrCodecPt& entry = param.codecPtArr[i];
      const uint8_t pt = static_cast<uint8_t>(entry.payloadType);
      // A payload type keeps the codec it was first given: with the entries {96, 1} and {96, 2},
      // ptCodec_[96] stays 1. The limit of 128 matches the 7 bits that RTP has for a payload type.
      if (pt < 128 && !ptKnown_[pt]) {
        ptKnown_[pt] = true;
        ptCodec_[pt] = static_cast<uint32_t>(entry.codecType);
      }
      DOWN_LOG_AS(kLmrLogInfo, "SetCodecParams", "CodecPtMap index:%u payloadType:%u codecType:%d",
                  i, static_cast<unsigned>(pt), static_cast<int>(entry.codecType));
    }
  } else {
    m_codecParams.codecType = 0;
    currentPayloadType_ = 0;
    DOWN_LOG_AS(kLmrLogError, "SetCodecParams",
                "SetCodecParams default params. Pt = 0, codecType = None");
  }
  m_codecParams.maxWidth = param.maxWidth;
  m_codecParams.maxHeight = param.maxHeight;
  m_codecParams.enableE2EE = param.enableE2EE;
}

// Validates, copies the parameters, fills the base class records from them and pushes everything
// in one go, the jitter buffer parameters last. Because a running stream is refused, the frame
// thread can read rtpParam_ without taking the lock.
int32_t LmrTroxDownStreamImpl::SetRtpParam(const LmrDownRtpParam& param) {
  std::lock_guard<rtc_thread::RecursiveMutex> guard(m_streamLock);
  if (m_started) return LMR_ERR_ALREADY_STARTED;
  DOWN_LOG(kLmrLogInfo,
           "SetRtpParam:rtpSsrc:%u rtcpSsrc:%u codecPtArrSize:%u codecPtArr:%u enableE2EE:%d "
           "fecType:%d streamType:%d maxWidth:%u maxHeight:%u",
           param.rtpSsrc, param.rtcpSsrc, param.codecPtArrSize, Low32(param.codecPtArr),
           static_cast<int>(param.enableE2EE), static_cast<int>(param.fecType),
           static_cast<int>(param.streamType), param.maxWidth, param.maxHeight);
  if (CheckRtpParam(param) != LMR_OK) {
    DOWN_LOG(kLmrLogError, "CheckRtpParam failed:%d", 1);
    return LMR_ERR_PARAM;
  }
  if (memcpy_s(&rtpParam_, sizeof(rtpParam_), &param, sizeof(param)) != 0) {
    DOWN_LOG(kLmrLogError, "SetRtpParam memcpy failed:%d", 1);
    return LMR_ERR_BAD_ARGUMENT;
  }
  // The caller's map is read during this call only.
  rtpParam_.codecPtArr = nullptr;
  SetAttrParams(param.streamType);
  // Any FEC type other than the two named here is turned into none instead of being refused.
  const uint32_t fecType = (param.fecType == TROX_FEC_SEC3 || param.fecType == TROX_FEC_RERS)
                               ? param.fecType
                               : static_cast<uint32_t>(TROX_FEC_NONE);
  if (fecType == TROX_FEC_NONE) DOWN_LOG_AS(kLmrLogInfo, "SetFecParams", "Set FEC_NONE.");
  m_errorCorrectionParams.fecType = fecType;
  // The reference extension is switched together with end-to-end encryption.
  m_rtpParams.enableRef = param.enableE2EE;
  SetCodecParams(param);
  SetSsrcParams(param.rtpSsrc, param.rtcpSsrc);
  int32_t failed = SetAllParamsToTrox();
  if (failed != 0) {
    DOWN_LOG(kLmrLogError, "SetAllParamsToTrox failed.ret:%d", 1);
  } else if (m_troxStream != nullptr && m_troxStream->SetJitterBufferParams(jbParams_) != 0) {
    DOWN_LOG(kLmrLogError, "SetJitterBufferParams failed");
    failed = 1;
  }
  if (failed != 0) {
    ::Lumora::LogPrint(kLmrLogError, __LINE__, "SetRtpParam", "LmrTroxDownStreamImpl start failed. ret:%d", 1);
    return LMR_ERR_PARAM;
  }
  DOWN_LOG(kLmrLogInfo, "SetRtpParam success");
  return LMR_OK;
}

int32_t LmrTroxDownStreamImpl::SetRtpDynamicParam(const LmrRtpDynamicParam& param) {
  DOWN_LOG(kLmrLogInfo, "SetRtpDynamicParam:rtcpSsrc:%u", param.rtcpSsrc);
  std::lock_guard<rtc_thread::RecursiveMutex> guard(m_streamLock);
  if (param.rtcpSsrc == rtcpSsrc_) {
    DOWN_LOG(kLmrLogInfo, "Params have not changed");
    return LMR_OK;
  }
  rtcpSsrc_ = param.rtcpSsrc;
  // Only the RTCP half of both records changes; their RTP SSRC stays as SetSsrcParams left it.
  // Unlike SetRtpParam, this also works on a running stream.
  m_sendSsrc.rtcpSsrc = param.rtcpSsrc;
  m_recvSsrc.rtcpSsrc = param.rtcpSsrc;
  if (m_troxStream == nullptr || m_troxStream->SetSendSsrc(m_sendSsrc) != 0) {
    ::Lumora::LogPrint(kLmrLogError, __LINE__, "SetRtpDynamicParam", "SetSendSsrc failed");
    return LMR_ERR_TROX_PARAM_REFUSED;
  }
  if (m_troxStream->SetReceiveSsrc(m_recvSsrc) != 0) {
    ::Lumora::LogPrint(kLmrLogError, __LINE__, "SetRtpDynamicParam", "SetReceiveSsrc failed");
    return LMR_ERR_TROX_PARAM_REFUSED;
  }
  DOWN_LOG(kLmrLogInfo, "SetRtpDynamicParam success");
  return LMR_OK;
}

void LmrTroxDownStreamImpl::SetDynamicParam(const LmrDynamicParam& param) {
  DOWN_LOG(kLmrLogInfo, "SetDynamicParam. param type: %d", static_cast<int>(param.type));
  // Type 0 is the one type acted on; others are logged and ignored. The flag set below stays in
  // jbParams_, so a later SetRtpParam pushes it again.
  if (param.type != 0) return;
  jbParams_.isHardTernimalNoCheck = 1;
  if (m_troxStream != nullptr && m_troxStream->SetJitterBufferParams(jbParams_) == 0) {
    DOWN_LOG(kLmrLogInfo, "SetJitterBufferParams success");
  }
}

void LmrTroxDownStreamImpl::NotifyServiceStreamIdChanged(uint32_t timestamp,
                                                         uint64_t serviceStreamId) {
  DOWN_LOG(kLmrLogInfo, "NotifyServiceStreamIdChanged userStreamId:%llu",
           static_cast<unsigned long long>(serviceStreamId));
  // Raises the same notice kind as a user stream id found in the padding, so the application
  // receives both sources through one callback.
  Raise(kNoticeUserDefinedStreamId, timestamp, serviceStreamId);
}

void LmrTroxDownStreamImpl::NotifyJbReinitCount(uint32_t count) {
  Raise(kNoticeJbReinitCount, count);
}

void LmrTroxDownStreamImpl::NotifyJbUsedLevel(uint32_t level) { Raise(kNoticeJbUsedLevel, level); }

void LmrTroxDownStreamImpl::NotifySendIdrRequest(uint32_t reason) {
  DOWN_LOG_AS(kLmrLogInfo, "NotifySendIdrRequest", "reason: %u", reason);
  Raise(kNoticeSendIdrRequest, reason);
}

void LmrTroxDownStreamImpl::JbReinitDotdata(int32_t reason) {
  // The reason travels as unsigned and is cast back in Tell, so -1 is carried as 0xFFFFFFFF and
  // arrives as -1.
  Raise(kNoticeJbReinitDotdata, static_cast<uint32_t>(reason));
}

// The constructor registers this object for two padding ids. The bytes are decoded first, and data
// that cannot be decoded is logged and raises no notice.
void LmrTroxDownStreamImpl::PaddingDataChangeNotify(int32_t id, uint32_t rtpTimestamp,
                                                    const uint8_t* data, uint32_t length) {
  if (id == kPaddingIdStreamType) {
    int32_t type = 0;
    if (padding_.AnalyzeStreamType(data, length, &type) != 0) {
      DOWN_LOG(kLmrLogError, "AnalyzeStreamType failed");
      return;
    }
    DOWN_LOG(kLmrLogInfo, "NotifyUserStreamType:%u", static_cast<unsigned>(type));
    Raise(kNoticeUserStreamType, static_cast<uint32_t>(type));
  } else if (id == kPaddingIdUserStreamId) {
    uint64_t userStreamId = 0;
    if (padding_.AnalyzeStreamId(data, length, &userStreamId) != 0) {
      DOWN_LOG(kLmrLogError, "AnalyzeStreamId failed");
      return;
    }
    DOWN_LOG(kLmrLogInfo, "NotifyUserStreamId timeStamp:%u userStreamId:%llu", rtpTimestamp,
             static_cast<unsigned long long>(userStreamId));
    Raise(kNoticeUserDefinedStreamId, rtpTimestamp, userStreamId);
  } else {
    DOWN_LOG(kLmrLogError, "padding data changed, unknown id:%d", static_cast<int>(id));
  }
}

void LmrTroxDownStreamImpl::UpdatePayloadType(uint8_t payloadType) {
  // The usual case: packets that keep the current payload type cost one comparison.
  if (payloadType == currentPayloadType_) return;
  if (payloadType >= 128 || !ptKnown_[payloadType]) {
    DOWN_LOG_AS(kLmrLogError, "UpdatePayloadType", "payloadType:%u does not exist.",
                static_cast<unsigned>(payloadType));
    // currentPayloadType_ is left as it was, so each further packet of the unknown type is counted
    // and logged again, and the running codec is not disturbed.
    unknownPayloadCount_.fetch_add(1);
    return;
  }
  // A changed payload type starts the wait for a key frame afresh, since frames of the new codec
  // cannot build on those of the old one. Clearing the request state also lets the next key
  // request go out without waiting for the spacing.
  keyFrameSeen_ = false;
  packetsWithoutKey_ = 0;
  streamKeyRequested_ = false;
  lastStreamKeyRequestMs_ = 0;
  const uint32_t codec = ptCodec_[payloadType];
  m_codecParams.codecType = codec;
  currentPayloadType_ = payloadType;
  DOWN_LOG_AS(kLmrLogInfo, "UpdatePayloadType", "set new codecparams payloadType:%u codecType:%d",
              static_cast<unsigned>(payloadType), static_cast<int>(codec));
  if (m_troxStream != nullptr) m_troxStream->SetCodecParams(m_codecParams);
  Raise(kNoticeCodecTypeChanged, codec);
}

// Runs once per received packet. The payload type is handled before the key frame check, so the
// packet that brings a new codec already counts for the new wait and can end it itself if it
// carries the key frame mark.
void LmrTroxDownStreamImpl::ParseRTPPacket(const LmrPacket& packet) {
  // The order of the tests matters: the first byte is read only once the pointer and length are
  // known to be good. RTP keeps its version in the top two bits, so a first byte of 0x90 masks to
  // 0x80 and passes, while 0x40 is refused.
  if (packet.data == nullptr || packet.length < kMinRtpPacketBytes ||
      packet.length > kMaxRtpPacketBytes || (packet.data[0] & kRtpVersionMask) != kRtpVersion2) {
    DOWN_LOG(kLmrLogError, "Recv abnormal pkt len:%u version:%u", packet.length,
             packet.data != nullptr && packet.length > 0
                 ? static_cast<unsigned>(packet.data[0] & kRtpVersionMask)
                 : 0u);
    abnormalPacketCount_.fetch_add(1);
    return;
  }
  TroxRTPHeaderInfo header;
  if (m_troxStream != nullptr) m_troxStream->GetRtpPacketHeader(packet.data, packet.length, header);
  if (firstPacket_) {
    firstPacket_ = false;
    // Kept for GetStatistics, which reads it as an atomic without the stream lock.
    firstSeq_.store(header.sequence);
    DOWN_LOG(kLmrLogInfo, "Recv first rtp packet seq:%u", static_cast<unsigned>(header.sequence));
  }
  UpdatePayloadType(header.payloadType);
  if (!keyFrameSeen_) {
    ++packetsWithoutKey_;
    if (header.frameMark == kKeyFrameMark) {
      // From here on packets are no longer counted, until a payload type change clears the flag.
      keyFrameSeen_ = true;
    } else if (packetsWithoutKey_ >= kPacketsBeforeKeyRequest) {
      const int64_t now = clock_->NowMs();
      // Once enough packets have passed without a key frame, the first request goes out
      // immediately and later ones only after more than the spacing. This limit uses its own
      // fields, so it neither delays nor is delayed by SendIdrRequest.
      if (!streamKeyRequested_ || now - lastStreamKeyRequestMs_ > kStreamKeyRequestSpacingMs) {
        streamKeyRequested_ = true;
        lastStreamKeyRequestMs_ = now;
        DOWN_LOG(kLmrLogInfo, "Send fir req due to not received fir for a long time");
        if (m_troxStream != nullptr) m_troxStream->SendFir(1);
      }
    }
  }
  padding_.ParseRTPPadding(packet.data, packet.length);
}

bool LmrTroxDownStreamImpl::GetFrameThreadFunc(void* object) {
  if (object == nullptr) return false;
  return static_cast<LmrTroxDownStreamImpl*>(object)->GetFrameProcess();
}

// One turn of the frame thread: fetch at most one frame, deliver it, then sleep. The early false
// returns skip the sleep.
bool LmrTroxDownStreamImpl::GetFrameProcess() {
  // Checked before GetFrame, so that no frame is taken from the transport while nobody is there to
  // receive it.
  if (data_.Peek() == nullptr) {
    DOWN_LOG(kLmrLogError, "Datacallback has not register");
    return false;
  }
  if (frameBuffer_ == nullptr) {
    // One and a half bytes per pixel: 1920 x 1080 gives 3110400. The 64-bit type keeps the product
    // from wrapping at 32 bits: 65535 x 65535 gives 6442254337, which is above UINT32_MAX and is
    // refused because the size is stored in 32 bits.
    const uint64_t size = static_cast<uint64_t>(rtpParam_.maxWidth) * rtpParam_.maxHeight * 3 / 2;
    frameBuffer_ = (size == 0 || size > UINT32_MAX) ? nullptr : new (std::nothrow) uint8_t[size];
    if (frameBuffer_ == nullptr) {
      DOWN_LOG(kLmrLogInfo, "m_encodedFrameData is nullptr");
      return false;
    }
    frameBufferSize_ = static_cast<uint32_t>(size);
    DOWN_LOG(kLmrLogInfo, "Allocate frame size:%u", frameBufferSize_);
  }
  TroxFrameInfo frame;
  frame.data = frameBuffer_;
  frame.bufferSize = frameBufferSize_;
  const int32_t result = m_troxStream != nullptr ? m_troxStream->GetFrame(frame) : 0;
  // Logs the outcome of the first poll once, whether or not it brought a frame.
  if (m_logFirstFrame) {
    DOWN_LOG(kLmrLogInfo, "GetFrame ret:%d, enableE2EE:%d", static_cast<int>(result),
             static_cast<int>(rtpParam_.enableE2EE));
    m_logFirstFrame = false;
  }
  // A result of 1 means a frame was delivered into the buffer and a negative one is logged as an
  // error. With any other result, including the 0 used when there is no transport stream, the turn
  // just sleeps.
  if (result == 1) {
    // A length beyond the buffer becomes 0, and the callback is still called with that empty
    // frame.
    uint32_t length = frame.length <= frameBufferSize_ ? frame.length : 0;
    if (rtpParam_.enableE2EE != 0) {
      LmrPayloadData payload;
      // The hook is given the frame buffer itself with its full capacity. The output below reads
      // from frame.data, so the decrypted bytes have to stand in that same buffer.
      payload.data = frame.data;
      payload.length = length;
      payload.capacity = frame.bufferSize;
      if (decrypt_.Call([&payload](LmrPayloadDecrypt* hook, bool) { hook->DecryptPayload(payload); })) {
        // A hook that claims more than the buffer holds delivers nothing.
        length = payload.length <= frameBufferSize_ ? payload.length : 0;
      }
    }
    LmrProcessedFrame out;
    // Frame types outside 1 to 3 are passed on as 0, so the callback sees no other values.
    out.frameType = (frame.frameType >= 1 && frame.frameType <= 3) ? frame.frameType : 0;
    out.frameFlags = frame.frameFlags;
    out.timestamp = frame.timestamp;
    out.length = length;
    // Points into the buffer that the next turn fills again, so a callback that needs the frame
    // for longer has to copy it.
    out.data = frame.data;
    // The callback may have been removed since the check at the top of the turn; Call reports that
    // by returning false.
    if (!data_.Call([&out](LmrDownStreamDataCallback* callback, bool) {
          callback->OnProcessedData(out);
        })) {
      DOWN_LOG(kLmrLogError, "GetFrame error. m_dataCallback is null");
      return false;
    }
  } else if (result < 0) {
    DOWN_LOG(kLmrLogError, "GetFrameProcess exception.Please check log");
  }
  const int64_t before = clock_->NowMs();
  clock_->SleepUs(kFrameTurnSleepUs);
  const int64_t slept = clock_->NowMs() - before;
  // A sleep of exactly 15 ms is still accepted. The constant is in microseconds and is divided by
  // 1000 because the report expects milliseconds.
  if (slept > kFrameTurnOverrunMs) ReportSleepOverrun(kFrameTurnSleepUs / 1000, slept);
  return true;
}

// Combines the transport's receive and send figures with this object's own counters for unknown
// payload types, abnormal packets and the first sequence number. The own counters are atomics, so
// they can be read while packets arrive; they are read one after another and need not belong to
// the same instant.
LmrDownStreamStatistics LmrTroxDownStreamImpl::GetStatistics() {
  LmrDownStreamStatistics out{};
  TroxReceiveStatistic r;
  TroxSendStatistic s;
  if (m_troxStream != nullptr) {
    m_troxStream->GetReceiveStatistics(r);
    m_troxStream->GetSendStatistics(s);
  }
  out.recvBitrate = r.recvBitrate;
  out.lostRate = r.lostRate;
  out.rtt = r.rtt;
  out.jitter = r.jitter;
  out.codecType = r.eStatCodecType;
  out.readyFrameCount = r.okFramesWaiting;
  out.unknownPayloadCount = unknownPayloadCount_.load();
  out.totalRecvBits = r.totalRecvBits;
  out.totalPacketNum = r.totalPacketNum;
  out.failedBuildCount = r.failedBuilds;
  // Adds marks 1 and 0 together; the separate figures are also reported further down.
  out.outputMark01Frames = r.outFramesMark1 + r.outFramesMark0;
  out.outputMark23Total = r.outFramesMark23;
  out.netValue = r.netValue;
  out.redRate = r.redRate;
  out.recoverRate = r.recoverRate;
  out.JBListpacketNum = r.JBListpacketNum;
  out.notRecvPktCnt = r.notRecvPktCnt;
  out.notRecvPktTotalTime = r.notRecvPktTotalTime;
  out.nackRequestCnt = r.nackRequestCnt;
  out.sendKeyRequestCnt = r.sendKeyRequestCnt;
  out.jbJitter = r.jbJitter;
  out.frameRate = r.frameRate;
  out.recvMark23Frames = r.recvFramesMark23;
  out.recvMark1Frames = r.recvFramesMark1;
  out.recvMark0Frames = r.recvFramesMark0;
  out.outputFrames = r.outFrames;
  out.listFrameCount = r.framesInList;
  out.outputGapTotal = r.outputGapTotalMs;
  out.outputGapCount = r.outputGapCount;
  out.refFrameErrorCnt = r.refFrameErrorCnt;
  out.forcedKeyOutputs = r.forcedKeyOutputs;
  out.forcedStructureOutputs = r.structureForces;
  out.lastOkOutputAge = r.sinceLastOkOutputMs;
  out.examinedFrameResult = static_cast<uint32_t>(r.lastCompleteResult);
  out.outputMark23Frames = r.outFramesMark23;
  out.outputMark1Frames = r.outFramesMark1;
  out.outputMark0Frames = r.outFramesMark0;
  // The one value taken from the send statistics, since key frame requests are something this
  // receiver sends.
  out.firSentCount = s.firCount;
  out.recvFrames = r.recvFrames;
  out.keyFrameCount = r.keyFrameCount;
  out.firstSeq = firstSeq_.load();
  out.abnormalPacketCount = abnormalPacketCount_.load();
  out.ssrcCnt = r.ssrcCnt;
  for (int i = 0; i < 5; ++i) out.refAnalysisCounters[i] = r.refCounters[i];
  out.jbFullCount = r.jbFullCount;
  out.jbReinitCount = r.jbReinitCount;
  return out;
}

}  // namespace Lumora
