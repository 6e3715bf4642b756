/*
 * Prepares the encoded frames of one outgoing stream for the transport and turns the transport's
 * reports into notices for the media layer. SetRtpParam has to come before Start, and InputFrame
 * needs a started stream and a non-zero bandwidth; it then runs reference analysis, optional
 * payload encryption and the hand-over. Notices go through Raise, which leaves them in an open
 * NoticeHold or delivers them at once through Tell. Finished packets come back for the stream-id
 * extension, padding and send-gap check. After DetachTroxStream the object may live on without a
 * transport stream, which is why methods test that pointer.
 */
#include "transport/lumora/lmr_trox_up_stream_impl.h"

#include <cstring>
#include <new>

#include "platform/config_store/wuj_global_cfg.h"
#include "support/securec/securec.h"
#include "transport/lumora/lmr_log.h"
#include "transport/recovery/refdec/frame_ref.h"
#include "transport/trox/trox_random.h"
#include "transport/trox/trox_stream_statistics.h"

namespace Lumora {
namespace {

// Both macros read members of the enclosing object, so they work in member functions and not in
// the free helpers of this namespace. UP_LOG_AS logs under a function name passed by the caller.
#define UP_LOG(level, ...) \
  LMR_LOG_ID((level), m_connectionId, m_streamId, m_isAux.load(), __VA_ARGS__)
#define UP_LOG_AS(level, function, ...)                                                  \
  ::Lumora::LogPrintWithId((level), __LINE__, (function), m_connectionId, m_streamId, m_isAux.load(), \
                           __VA_ARGS__)

// Configuration item: a non-zero value deducts the packet-header rate from
// the encoder bitrate of main streams too.
constexpr uint32_t kCfgHeaderRateForMain = 136;
constexpr uint32_t kFrameRateWindowMs = 1000;
constexpr uint32_t kFecRedRate = 25;
// Header bytes of every packet, and the extension elements that add to it.
constexpr uint32_t kBaseHeaderBytes = 16;
constexpr uint32_t kBweHeaderBytes = 12;
constexpr uint32_t kRefHeaderBytes = 8;
// The encoder bitrate never falls below this (kbit/s).
constexpr uint32_t kMinEncodeBitrate = 16;

constexpr uint32_t kRtpFixedHeader = 12;
constexpr uint32_t kServiceStreamIdElement = 12;  // header byte, 8-byte id, 3 zero bytes
// In a one-byte extension header the length field holds the data length minus one: 10 means 11
// bytes, the 8-byte id plus 3 zeros. With the header byte that makes 12, which keeps the extension
// block a multiple of four.
constexpr uint8_t kServiceStreamIdLengthField = 10;

// Values outside 1 to 3 become 0, so a frame type of 5 reaches the transport as 0 and not as an
// unknown number.
uint32_t FrameTypeOrZero(uint32_t type) { return (type >= 1 && type <= 3) ? type : 0; }

}  // namespace

LmrTroxUpStreamImpl::LmrTroxUpStreamImpl(uint32_t connectionId, uint32_t streamId,
                                         TroxStream* troxStream, platform::os::Clock* clock)
    : LmrTroxCommonStream(connectionId, streamId, troxStream),
      clock_(clock != nullptr ? clock : platform::os::Clock::Process()),
      frameRate_(kFrameRateWindowMs, clock_) {
  memset(rewrite_, 0, sizeof(rewrite_));
  // The transport holds a raw pointer to this object from here on; DetachTroxStream or the
  // destructor has to withdraw it before the object goes away.
  if (m_troxStream != nullptr) {
    StreamEventEnabled enabled;
    enabled.enableIdrRequestNotify = 1;
    enabled.enableLtrNotify = 1;
    enabled.enableBitrateNotify = 1;
    m_troxStream->RegisterEventCallback(enabled, this);
  }
  UP_LOG(kLmrLogInfo, "Create upstream");
  UP_LOG(kLmrLogInfo, "RegisterTroxEventCallback");
  // Read once per stream, so a later change of the configuration item affects streams created
  // after it.
  headerRateSwitch_ = WujGetGlobalInt32CfgWithDefVal(kCfgHeaderRateForMain, 0);
}

LmrTroxUpStreamImpl::~LmrTroxUpStreamImpl() {
  UP_LOG(kLmrLogInfo, "Delete upstream");
  {
    std::lock_guard<rtc_thread::RecursiveMutex> guard(m_streamLock);
    // Stop takes m_streamLock again, which works because the mutex is recursive.
    if (m_started) Stop();
    // The transport's callback is withdrawn first, so that it raises no new notices while the
    // media layer's callback is being cleared below.
    if (m_troxStream != nullptr) m_troxStream->RegisterEventCallback(StreamEventEnabled{}, nullptr);
    UP_LOG(kLmrLogInfo, "DeregisterTroxEventCallback");
  }
  // Outside the stream lock: a notice in flight may call back into it.
  RegisterEventCallback(LmrUpStreamEventEnabled{}, nullptr);
  encrypt_.Set(nullptr);
  UP_LOG(kLmrLogInfo, "Delete upstream end");
  // Freed after the encryption hook has been cleared: clearing waits for a call in flight, and
  // that call may still be working in this buffer.
  delete[] encryptData_;
  delete frameAnalysis_;
}

// Called by the connection before it deletes the transport stream. Stop must run while the pointer
// is still set, or the pacer's queue for this stream would not be cleared; the pointer is dropped
// last.
void LmrTroxUpStreamImpl::DetachTroxStream() {
  std::lock_guard<rtc_thread::RecursiveMutex> guard(m_streamLock);
  if (m_started) Stop();
  if (m_troxStream != nullptr) m_troxStream->RegisterEventCallback(StreamEventEnabled{}, nullptr);
  m_troxStream = nullptr;
}

int32_t LmrTroxUpStreamImpl::SetBandwidth(uint32_t encodeBitrate, uint32_t streamBitrate) {
  UP_LOG(kLmrLogInfo, "SetBandwidth enter streamBitrate:%u encodeBitrate:%u.", streamBitrate,
         encodeBitrate);
  // The transport answers with a bit-rate notice on this thread; the media
  // layer's handler takes its own lock, which it also holds when it calls
  // this stream: the notice is held until the stream lock is released.
  NoticeHold notices;
  {
    std::lock_guard<rtc_thread::RecursiveMutex> guard(m_streamLock);
    // Stored before the transport test, so InputFrame sees the new rate even on a detached stream,
    // where this call still reports LMR_OK.
    bandwidth_.store(streamBitrate);
    if (m_troxStream == nullptr) return LMR_OK;
    notices.Begin(this);
    m_troxStream->SetSendBandwidth(encodeBitrate, streamBitrate);
    // A zero rate also discards what the pacer has queued. InputFrame refuses frames until a
    // non-zero rate is set, so the stream is paused without being stopped.
    if (streamBitrate == 0) {
      UP_LOG(kLmrLogInfo, "Clear pacing");
      m_troxStream->SetPacingClear(0, 1);
    }
  }
  notices.Deliver();
  return LMR_OK;
}

int32_t LmrTroxUpStreamImpl::Start() {
  std::lock_guard<rtc_thread::RecursiveMutex> guard(m_streamLock);
  if (m_started) {
    UP_LOG(kLmrLogWarning, "LmrTroxUpStreamImpl already started");
    return LMR_ERR_ALREADY_STARTED;
  }
  m_started = true;
  UP_LOG(kLmrLogInfo, "LmrTroxUpStreamImpl start success");
  return LMR_OK;
}

// Clears the started flag, which makes InputFrame refuse frames, and then empties the pacer.
// Calling it on a stopped stream does no more than clear the pacer again, and SetRtpParam is
// allowed once more afterwards.
int32_t LmrTroxUpStreamImpl::Stop() {
  UP_LOG(kLmrLogInfo, "LmrTroxUpStreamImpl stop enter");
  std::lock_guard<rtc_thread::RecursiveMutex> guard(m_streamLock);
  m_started = false;
  if (m_troxStream != nullptr) m_troxStream->SetPacingClear(0, 1);
  UP_LOG(kLmrLogInfo, "LmrTroxUpStreamImpl stop success");
  return LMR_OK;
}

void LmrTroxUpStreamImpl::RegisterEventCallback(const LmrUpStreamEventEnabled& enabled,
                                                LmrUpStreamEventCallback* callback) {
  UP_LOG(kLmrLogInfo,
         "RegisterEventCallback enableReceivedIdrRequestNotify:%d enableLtrNotify:%d "
         "enableBitrateNotify:%d enableDropFrameNotify:%d eventCallback:%u",
         static_cast<int>(enabled.enableReceivedIdrRequestNotify),
         static_cast<int>(enabled.enableLtrNotify), static_cast<int>(enabled.enableBitrateNotify),
         static_cast<int>(enabled.enableDropFrameNotify),
         static_cast<unsigned>(reinterpret_cast<uintptr_t>(callback)));
  events_.Set(callback, enabled);
}

void LmrTroxUpStreamImpl::RegisterPayloadEncrypt(LmrPayloadEncrypt* encrypt) {
  UP_LOG(kLmrLogInfo, "RegisterPayloadEncrypt encrypt:%u",
         static_cast<unsigned>(reinterpret_cast<uintptr_t>(encrypt)));
  encrypt_.Set(encrypt);
}

int32_t LmrTroxUpStreamImpl::CarryInfoInSendingPackets(uint32_t carry, uint32_t packetCarryInfoType,
                                                       uint64_t value) {
  UP_LOG(kLmrLogInfo, "CarryInfoInSendingPackets carry:%d packetCarryInfoType:%d",
         static_cast<int>(carry), static_cast<int>(packetCarryInfoType));
  std::lock_guard<rtc_thread::RecursiveMutex> guard(m_streamLock);
  if (packetCarryInfoType == LMR_CARRY_STREAM_TYPE) {
    padding_.EnableStreamType(static_cast<uint32_t>(value), carry != 0);
    return LMR_OK;
  }
  if (packetCarryInfoType == LMR_CARRY_USER_STREAM_ID) {
    padding_.EnableStreamId(value, carry != 0);
    // Kept even when carry is 0: carry switches the padding entry, while AddStreamIdToExtHead
    // writes this value whenever the service stream id is enabled in the RTP parameters.
    m_userStreamId = value;
    if (m_rtpParams.enableServiceStreamId == 1 && m_troxStream != nullptr) {
      m_troxStream->SetRtpParams(m_rtpParams);
    }
    UP_LOG_AS(kLmrLogInfo, "EnableUserStreamId", "EnableUserStreamId:carry:%d userStreamId:%llu",
              static_cast<int>(carry), static_cast<unsigned long long>(value));
    return LMR_OK;
  }
  return LMR_ERR_PARAM;
}

int32_t LmrTroxUpStreamImpl::SetBweBandwidthParams(uint32_t maxBandwidth, uint32_t minBandwidth) {
  if (m_troxStream == nullptr) return LMR_OK;
  // The two limits change places: this method takes the maximum first, the transport call is given
  // the minimum first.
  return m_troxStream->SetBweBandwidthParams(minBandwidth, maxBandwidth);
}

void LmrTroxUpStreamImpl::SetTotalTmmbr(uint32_t totalTmmbr) {
  if (m_troxStream != nullptr) m_troxStream->SetTotalTmmbr(totalTmmbr);
}

// Anything but the two supported schemes turns into TROX_FEC_NONE, so an unknown type switches
// error correction off instead of failing the call.
uint32_t LmrTroxUpStreamImpl::NormaliseFecType(uint32_t fecType) {
  return (fecType == TROX_FEC_SEC3 || fecType == TROX_FEC_RERS) ? fecType : TROX_FEC_NONE;
}

int32_t LmrTroxUpStreamImpl::CheckRtpParam(const LmrUpRtpParam& param) {
  if (param.ssrc == 0) {
    UP_LOG(kLmrLogError, "ssrc is %d", 0);
    return LMR_ERR_PARAM;
  }
  // The signed cast limits the accepted range to 1 to 127, the values that fit the 7-bit RTP
  // field. A payload type of 200 becomes -56 and is refused, as is 0.
  if (static_cast<int8_t>(param.payloadType) <= 0) {
    UP_LOG(kLmrLogError, "payloadType:%u is wrong", static_cast<unsigned>(param.payloadType));
    return LMR_ERR_PARAM;
  }
  if (param.codecType == 0) {
    UP_LOG(kLmrLogError, "codecType is wrong");
    return LMR_ERR_PARAM;
  }
  if (param.fecType == 0) UP_LOG(kLmrLogInfo, "fecType is QZV_FEC_NONE");
  if (param.streamType == 0) {
    UP_LOG(kLmrLogError, "streamType is wrong");
    return LMR_ERR_PARAM;
  }
  return LMR_OK;
}

int32_t LmrTroxUpStreamImpl::SetRtpParam(LmrUpRtpParam& param) {
  std::lock_guard<rtc_thread::RecursiveMutex> guard(m_streamLock);
  if (m_started) {
    UP_LOG(kLmrLogError, "SetRtpParam failed.Stream already started");
    return LMR_ERR_ALREADY_STARTED;
  }
  // An auxiliary stream may leave its SSRC to be chosen here. The value is written back into
  // param, so the caller learns it; a main stream with SSRC 0 is turned down by CheckRtpParam
  // below.
  if (param.streamType == LMR_STREAM_AUX && param.ssrc == 0) {
    const uint64_t first = trox::RandomU64();
    const uint64_t second = trox::RandomU64();
    // The upper half comes from the low 16 bits of the first number and the lower half from the
    // second: endings 0x1234 and 0xABCD give 0x1234ABCD.
    param.ssrc = static_cast<uint32_t>((first << 16) | (second & 0xFFFF));
    UP_LOG(kLmrLogInfo, "ssrc is 0, random ssrc: %u", param.ssrc);
  }
  UP_LOG(kLmrLogInfo,
         "SetRtpParam:ssrc:%u payloadType:%u codecType:%d enableE2EE:%d isInitSeq:%d initSeq:%d "
         "fecType:%d streamType:%d enablePadding:%d enableServiceStreamId:%d",
         param.ssrc, static_cast<unsigned>(param.payloadType), static_cast<int>(param.codecType),
         static_cast<int>(param.enableE2EE), static_cast<int>(param.isInitSeq),
         static_cast<int>(param.initSeq), static_cast<int>(param.fecType),
         static_cast<int>(param.streamType), static_cast<int>(param.enablePadding),
         static_cast<int>(param.enableServiceStreamId));
  if (CheckRtpParam(param) != LMR_OK) {
    UP_LOG(kLmrLogError, "CheckRtpParam failed:%d", 1);
    return LMR_ERR_PARAM;
  }
  // The whole structure is kept because later calls read it directly: InputFrame the encryption
  // switch, AddPaddingData the padding switch, GetStatistics the codec type.
  if (memcpy_s(&rtpParam_, sizeof(rtpParam_), &param, sizeof(param)) != 0) {
    UP_LOG(kLmrLogError, "SetRtpParam memcpy failed:%d", 1);
    return LMR_ERR_BAD_ARGUMENT;
  }
  SetAttrParams(param.streamType);
  m_errorCorrectionParams.redRate = kFecRedRate;
  m_errorCorrectionParams.init = 1;
  const uint32_t fecType = NormaliseFecType(param.fecType);
  if (fecType == TROX_FEC_NONE) UP_LOG_AS(kLmrLogInfo, "SetFecParams", "Set FEC_NONE.");
  m_errorCorrectionParams.fecType = fecType;
  m_rtpParams.payloadType = static_cast<int8_t>(param.payloadType);
  // Encryption also turns on reference analysis, so PreProcessTroxFrame reads the frame's
  // references while the payload is still plain.
  m_rtpParams.enableRef = param.enableE2EE;
  m_rtpParams.enableServiceStreamId = param.enableServiceStreamId;
  m_codecParams.codecType = param.codecType;
  m_codecParams.enableE2EE = param.enableE2EE;
  SetSsrcParams(param.ssrc, param.ssrc);
  // Without the flag the earlier initSeq stays in m_rtpParams, so a caller's zero is not mistaken
  // for a chosen start value.
  if (param.isInitSeq != 0) m_rtpParams.initSeq = param.initSeq;
  // The setters above change just this object's copies; this call hands them to the transport
  // together, so it has to stay last.
  const int32_t pushed = SetAllParamsToTrox();
  if (pushed != 0) {
    UP_LOG(kLmrLogError, "LmrTroxUpStreamImpl start failed. ret:%d", 1);
    return LMR_ERR_PARAM;
  }
  UP_LOG(kLmrLogInfo, "SetRtpParam success");
  return LMR_OK;
}

// Unlike SetRtpParam this is accepted on a started stream. Of param it reads just fecType, and the
// error-correction settings alone are pushed.
int32_t LmrTroxUpStreamImpl::UpdateFecEncParams(const LmrUpRtpParam& param) {
  UP_LOG(kLmrLogInfo, "UpdateFecEncParams In. type: %d", static_cast<int>(param.fecType));
  m_errorCorrectionParams.redRate = kFecRedRate;
  m_errorCorrectionParams.init = 1;
  const uint32_t fecType = NormaliseFecType(param.fecType);
  if (fecType == TROX_FEC_NONE) UP_LOG_AS(kLmrLogInfo, "SetFecParams", "Set FEC_NONE.");
  m_errorCorrectionParams.fecType = fecType;
  if (m_troxStream != nullptr) m_troxStream->UpdateFecEncParams(m_errorCorrectionParams);
  return LMR_OK;
}

int32_t LmrTroxUpStreamImpl::PreProcessTroxFrame(TroxFrameInfo& frame) {
  // With neither references nor long-term references in use the frame passes unchanged and no
  // analyser is created.
  if (m_rtpParams.enableRef != 1 && m_codecParams.enableLtrf != 1) return LMR_OK;
  if (frameAnalysis_ == nullptr) {
    frameAnalysis_ = TroxFrameAnalysis::Create(static_cast<TroxCodecType>(m_codecParams.codecType));
    if (frameAnalysis_ == nullptr) {
      UP_LOG(kLmrLogError, "TroxFrameAnalysis failed");
      return LMR_ERR_TROX_CREATE;
    }
  }
  TroxFrameAnalysisResult result{};
  const int32_t analysed = frameAnalysis_->Analysis(frame, result);
  // A frame that cannot be analysed is not sent. The encoder is asked for a key frame along the
  // same path as a peer's request, so the media layer handles both alike, provided it has that
  // notice enabled.
  if (analysed < 0) {
    UP_LOG(kLmrLogError, "trox analysis frame failed:%d. Request to encode keyframe",
           static_cast<int>(analysed));
    NotifyIdrRequest(TroxPacketId{}, 0);
    return LMR_ERR_FRAME_ANALYSIS;
  }
  frame.refFrameTs = result.refTs;
  frame.frameMark = result.layerId;
  UP_LOG(kLmrLogDebug, "TroxFrameAnalysis curts:%u, refts:%u", frame.timestamp, frame.refFrameTs);
  return LMR_OK;
}

// Copies the frame into a buffer owned by this stream, so the hook can encrypt in place without
// changing the caller's data. On failure payload stays in its reset state. The result points into
// encryptData_ and holds until the next call that has to enlarge or refill it.
void LmrTroxUpStreamImpl::GetLmrPayloadData(const LmrFrameInfo& frame, LmrPayloadData& payload) {
  payload = LmrPayloadData{};
  // Sized by picture, at one and a half bytes per pixel, and not by the encoded length: 1280 by
  // 720 gives 1382400 bytes. That leaves the hook room to add data, and the buffer is reused while
  // pictures do not grow. The product is formed in 64 bits so the range test below can work.
  const uint64_t wanted = static_cast<uint64_t>(frame.width) * frame.height * 3 / 2;
  if (wanted > UINT32_MAX) {
    UP_LOG(kLmrLogError, "new m_encryData error");
    return;
  }
  if (encryptSize_ < wanted) {
    delete[] encryptData_;
    // Reset before the allocation, so a failed one leaves a null pointer with size 0 and the next
    // frame tries again.
    encryptSize_ = 0;
    encryptData_ = new (std::nothrow) uint8_t[wanted]();
    if (encryptData_ == nullptr) {
      UP_LOG(kLmrLogError, "new m_encryData error");
      return;
    }
    encryptSize_ = static_cast<uint32_t>(wanted);
  }
  // The copy also fails when the encoded frame is longer than the buffer, in which case payload
  // stays empty.
  if (frame.data == nullptr || memcpy_s(encryptData_, encryptSize_, frame.data, frame.length) != 0) {
    UP_LOG(kLmrLogError, "memcpy_s error");
    return;
  }
  payload.data = encryptData_;
  payload.length = frame.length;
  payload.capacity = encryptSize_;
}

int32_t LmrTroxUpStreamImpl::InputFrame(const LmrFrameInfo& frame) {
  if (!m_started) {
    UP_LOG(kLmrLogWarning, "stream not start");
    return LMR_ERR_NOT_STARTED;
  }
  // Tested apart from m_started so the caller can tell a paused stream from a stopped one by the
  // error code.
  if (bandwidth_.load() == 0) {
    UP_LOG(kLmrLogWarning, "Drop input frame due to m_bandwidth = 0");
    return LMR_ERR_ZERO_BANDWIDTH;
  }
  if (m_troxStream == nullptr) return LMR_ERR_BAD_ARGUMENT;
  // The transport learns of the switch before it gets the first frame that relies on it. Comparing
  // with the last value avoids pushing the codec parameters with each frame.
  if (frame.isLtrf != lastIsLtrf_) {
    UP_LOG_AS(kLmrLogInfo, "EnableLTRF", "enable:%d", static_cast<int>(frame.isLtrf));
    m_codecParams.enableLtrf = frame.isLtrf;
    m_troxStream->SetCodecParams(m_codecParams);
    lastIsLtrf_ = frame.isLtrf;
  }
  // Counted after the checks, so refused frames do not raise the rate. The connection divides the
  // bandwidth by this rate to estimate a frame's size for the drop decision.
  frameRate_.Update();

  TroxFrameInfo info;
  info.data = frame.data;
  info.bufferSize = frame.length;
  info.length = frame.length;
  info.timestamp = frame.timestamp;
  info.refFrameTs = 0;
  info.frameFlags = frame.frameFlags;
  info.frameType = FrameTypeOrZero(frame.frameType);
  info.encodeInfo1 = frame.width;
  info.encodeInfo2 = frame.height;
  info.isLtrf = frame.isLtrf;
  info.markLtrf = frame.markLtrf;
  info.useLtrf = frame.useLtrf;

  // Has to run before encryption, since it reads the references out of the plain frame data. Its
  // results are stored in info and survive the payload swap below.
  const int32_t analysed = PreProcessTroxFrame(info);
  if (analysed != LMR_OK) return analysed;

  if (rtpParam_.enableE2EE != 0) {
    LmrPayloadData payload;
    GetLmrPayloadData(frame, payload);
    // The hook runs on this thread and changes payload through the reference, so its new length is
    // known when the call returns.
    encrypt_.Call([&payload](LmrPayloadEncrypt* hook, bool) { hook->EncryptPayload(payload); });
    // The hook must never report more than the buffer holds.
    if (payload.length > payload.capacity) payload.length = 0;
    info.data = payload.data;
    info.bufferSize = payload.capacity;
    info.length = payload.length;
  }
  if (m_troxStream->InputFrame(info) != 0) {
    UP_LOG(kLmrLogError, "InputFrame to trox stream failed");
    return LMR_ERR_BAD_ARGUMENT;
  }
  return LMR_OK;
}

void LmrTroxUpStreamImpl::NotifyIdrRequest(const TroxPacketId& id, uint32_t reason) {
  (void)id;
  UP_LOG(kLmrLogInfo, "NotifyIdrRequest");
  Raise(Notice{kNoticeIdrRequest, reason, 0, 0, 0});
}

void LmrTroxUpStreamImpl::NotifyLtrEvent(const TroxPacketId& id, const LtrEvent* event) {
  (void)id;
  if (event == nullptr) return;
  // The generic fields a, b and c carry useLtrf, ltrfId and rtt; Tell unpacks them in the same
  // order, so the two places must change together.
  Raise(Notice{kNoticeLtr, static_cast<uint32_t>(event->useLtrf),
                static_cast<uint32_t>(event->ltrfId), static_cast<uint32_t>(event->rtt), 0});
}

// Estimates the header overhead in kbit/s from the current packet rate. With both optional parts a
// packet carries 16 + 12 + 8 = 36 header bytes; at 500 packets per second that is 36 * 8 * 500 /
// 1000 = 144. Without a transport stream the packet rate is taken as 0, and so is the result.
uint32_t LmrTroxUpStreamImpl::PacketHeaderRate() {
  uint32_t packetRate = 0;
  if (m_troxStream == nullptr) {
    UP_LOG(kLmrLogError, "upstream is null!");
  } else {
    TroxSendStatistic statistics;
    m_troxStream->GetSendStatistics(statistics);
    packetRate = statistics.packetRate;
  }
  uint32_t headerBytes = kBaseHeaderBytes;
  if (m_rtpParams.enableBwe != 0) headerBytes += kBweHeaderBytes;
  if (m_codecParams.enableLtrf != 0 || m_codecParams.enableE2EE != 0) headerBytes += kRefHeaderBytes;
  return headerBytes * 8u * packetRate / 1000u;
}

void LmrTroxUpStreamImpl::NotifyBitrate(const TroxPacketId& id, uint32_t streamBitrate,
                                        uint32_t fecBitrate, uint32_t arqBitrate,
                                        uint32_t mediaBitrate, uint32_t isSubStream) {
  (void)id;
  LmrUpStreamEventEnabled enabled{};
  // Leaves early to spare the statistics call when nobody listens. Tell tests the flag again,
  // because the registration may change before delivery.
  if (events_.Peek(&enabled) == nullptr || enabled.enableBitrateNotify == 0) return;
  if (streamBitrate + fecBitrate + arqBitrate == 0) {
    UP_LOG(kLmrLogError, "Bitrate is wrong, streamBitrate[%u], fecBitrate[%u], arqBitrate[%u]",
           streamBitrate, fecBitrate, arqBitrate);
    // All rates zero is logged as an error but still passed on, so the encoder is told of the zero
    // rate.
    Raise(Notice{kNoticeBitrate, 0, 0, 0, 0});
    return;
  }
  uint32_t encodeBitrate = streamBitrate;
  // A main stream gets the full rate unless the configuration switch is set; sub streams have the
  // header rate deducted in either case.
  if (headerRateSwitch_ != 0 || isSubStream != 0) {
    const uint32_t headerRate = PacketHeaderRate();
    UP_LOG(kLmrLogInfo, "packetHeadRate: %u", headerRate);
    // The deduction is limited to a fifth of the stream rate. At 1000 kbit/s the cap is 200: a
    // header rate of 144 leaves 856 for the encoder, one of 300 leaves 800.
    const uint32_t cap = streamBitrate * 20u / 100u;
    uint32_t deduct = headerRate < cap ? headerRate : cap;
    if (deduct > streamBitrate) deduct /= 3;
    // Written as a sum so the unsigned subtraction cannot wrap. At 18 kbit/s the cap is 3; 3 + 16
    // exceeds 18, so the encoder gets the floor of 16.
    encodeBitrate =
        deduct + kMinEncodeBitrate > streamBitrate ? kMinEncodeBitrate : streamBitrate - deduct;
  }
  UP_LOG(kLmrLogInfo, "streamBitrate:%u fecBitrate:%u arqBitrate:%u actualEncBitrate:%u",
         streamBitrate, fecBitrate, arqBitrate, encodeBitrate);
  Raise(Notice{kNoticeBitrate, encodeBitrate, mediaBitrate, 0, 0});
}

void LmrTroxUpStreamImpl::NotifySrRrStatistics(uint32_t lostRate, uint32_t rttMs,
                                               uint32_t redRate) {
  if (events_.Peek() == nullptr) {
    UP_LOG(kLmrLogError, "m_eventCallback is nullptr!");
    return;
  }
  Raise(Notice{kNoticeSrRr, lostRate, rttMs, redRate, PacketHeaderRate()});
}

void LmrTroxUpStreamImpl::NotifyDropFrame() { Raise(Notice{kNoticeDropFrame, 0, 0, 0, 0}); }

// Keep takes the notice when a hold is open for it, as during SetBandwidth or the connection's
// InputPacket, and the holder delivers it later. Otherwise the callback runs at once on the
// current thread. A notice that finds the hold full is lost apart from the log line.
void LmrTroxUpStreamImpl::Raise(const Notice& notice) {
  bool dropped = false;
  if (!NoticeHold::Keep(this, notice, &dropped)) {
    Tell(notice);
  } else if (dropped) {
    UP_LOG(kLmrLogError, "notice %u dropped: too many in one call",
           static_cast<unsigned>(notice.kind));
  }
}

void LmrTroxUpStreamImpl::Tell(const Notice& n) {
  // The slot keeps a callback cleared meanwhile from being called after its
  // owner let it go.
  events_.Call([&n](LmrUpStreamEventCallback* callback, const LmrUpStreamEventEnabled& on) {
    // The enable flags are read at delivery, so a notice held across a new registration follows
    // the new flags. Sender and receiver report figures have no flag and go to whichever callback
    // is registered.
    switch (n.kind) {
      case kNoticeIdrRequest:
        if (on.enableReceivedIdrRequestNotify != 0) callback->NotifyReceivedIdrRequest(n.a);
        break;
      case kNoticeLtr:
        if (on.enableLtrNotify != 0) {
          LmrLtrEvent ltr;
          ltr.useLtrf = n.a;
          ltr.ltrfId = n.b;
          ltr.rtt = n.c;
          callback->NotifyLtrEvent(ltr);
        }
        break;
      case kNoticeBitrate:
        if (on.enableBitrateNotify != 0) callback->NotifyBitrate(n.a, n.b);
        break;
      case kNoticeSrRr:
        callback->NotifySrRrStatistics(n.a, n.b, n.c, n.d);
        break;
      case kNoticeDropFrame:
        if (on.enableDropFrameNotify != 0) callback->NotifyDropFrame();
        break;
    }
  });
}

uint32_t LmrTroxUpStreamImpl::GetFrameRate() { return frameRate_.GetFrameRate(); }

uint32_t LmrTroxUpStreamImpl::RtpSsrc() { return m_sendSsrc.rtpSsrc; }

// Inserts the service stream id as a further header extension element, building the longer packet
// in rewrite_. A packet of 1000 bytes with two extension words has a 12-byte block; the element
// goes to offset 24, the payload moves from 24 to 36, the word count becomes 5 and the length
// 1012. A packet with another layout is left as it is and still returns 0.
int32_t LmrTroxUpStreamImpl::AddStreamIdToExtHead(LmrPacket& packet) {
  if (m_rtpParams.enableServiceStreamId == 0) return 0;
  const uint8_t* d = packet.data;
  // Only a packet laid out as the transport writes it (no CSRCs, one
  // one-byte-header extension block) is rewritten; the element goes after
  // every element already there.
  if (d == nullptr || packet.length < kRtpFixedHeader + 4 || (d[0] & 0x10) == 0 ||
      (d[0] & 0x0F) != 0 || d[12] != 0xBE || d[13] != 0xDE) {
    return 0;
  }
  // The length field counts 32-bit words after the block's own 4-byte head, so a value of 2 means
  // a block of 12 bytes.
  const uint32_t oldBlock = 4u + 4u * ((uint32_t{d[14]} << 8) | d[15]);
  if (packet.length < kRtpFixedHeader + oldBlock) return 0;
  const uint32_t newBlock = oldBlock + kServiceStreamIdElement;
  memset(rewrite_, 0, sizeof(rewrite_));
  if (memcpy_s(rewrite_, sizeof(rewrite_), d, kRtpFixedHeader + oldBlock) != 0) {
    UP_LOG(kLmrLogError, "beforeStreamIdLen memcpy_s failed");
    return -1;
  }
  const uint32_t words = (newBlock - 4) / 4;
  rewrite_[14] = static_cast<uint8_t>(words >> 8);
  rewrite_[15] = static_cast<uint8_t>(words);
  uint8_t* element = rewrite_ + kRtpFixedHeader + oldBlock;
  element[0] = static_cast<uint8_t>((m_rtpParams.serviceStreamId << 4) | kServiceStreamIdLengthField);
  // Most significant byte first, the usual network order.
  for (int i = 0; i < 8; ++i) element[1 + i] = static_cast<uint8_t>(m_userStreamId >> (56 - 8 * i));
  const uint32_t rest = packet.length - kRtpFixedHeader - oldBlock;
  // The size test has to stand before the copy: the remaining space is computed in unsigned
  // arithmetic and would wrap to a huge capacity if the offset lay past the end.
  if (kRtpFixedHeader + newBlock > sizeof(rewrite_) ||
      memcpy_s(rewrite_ + kRtpFixedHeader + newBlock, sizeof(rewrite_) - kRtpFixedHeader - newBlock,
               d + kRtpFixedHeader + oldBlock, rest) != 0) {
    UP_LOG(kLmrLogError, "memcpy_s failed");
    return -1;
  }
  // The packet is redirected after the last step that can fail, so on an error it still describes
  // the original data. From here on it points into this stream, which must outlive its use, and
  // the next rewrite overwrites it.
  packet.data = rewrite_;
  packet.length = packet.length + newBlock - oldBlock;
  return 0;
}

int32_t LmrTroxUpStreamImpl::AddPaddingData(LmrPacket& packet, bool isKeyFrame) {
  if (rtpParam_.enablePadding == 0) return 0;
  return padding_.AddPaddingDataToPacket(packet, isKeyFrame);
}

void LmrTroxUpStreamImpl::RecodePreSendRtpPacket(const LmrPacket& packet) {
  // The RTP sequence number sits in bytes 2 and 3, high byte first: 0x12 0x34 is stored as 4660.
  // The length test covers those bytes, and the flag stays set until a readable packet comes.
  if (firstPacket_ && packet.data != nullptr && packet.length >= 4) {
    firstPacket_ = false;
    firstSeq_.store(static_cast<uint16_t>((packet.data[2] << 8) | packet.data[3]));
    UP_LOG(kLmrLogInfo, "Send first rtp packet seq:%u streamId:%u",
           static_cast<unsigned>(firstSeq_.load()), m_streamId);
  }
  const int64_t nowUs = clock_->NowMs() * 1000;
  // Zero means no packet has been sent yet, so the first one has no gap to measure. Stop does not
  // reset the time, so a long pause counts as one slow send.
  if (lastSendUs_ != 0 && nowUs - lastSendUs_ >= kSlowSendGapUs) {
    UP_LOG(kLmrLogWarning, "Packet sending interval:%lld over threshold streamId:%u",
           static_cast<long long>((nowUs - lastSendUs_) / 1000), m_streamId);
    slowSendCount_.fetch_add(1);
  }
  lastSendUs_ = nowUs;
}

LmrUpStreamStatistics LmrTroxUpStreamImpl::GetStatistics() {
  LmrUpStreamStatistics out{};
  TroxSendStatistic s;
  TroxReceiveStatistic r;
  if (m_troxStream != nullptr) m_troxStream->GetSendStatistics(s);
  const uint32_t inputFrameRate = frameRate_.GetFrameRate();
  if (m_troxStream != nullptr) m_troxStream->GetReceiveStatistics(r);
  // The loss share arrives as an 8-bit fraction and leaves as a percentage: 255 gives 100 and 128
  // gives 50, rounded down.
  out.lostRate = s.remoteLostRate * 100 / 255;
  out.cumulativeLost = s.remoteCumulativeLost;
  out.highestSeq = s.remoteHighestSeq;
  // Turns ticks of the 90 kHz video RTP clock into milliseconds, so 450 becomes 5.
  out.jitter = s.remoteJitter / 90;
  out.rtt = s.rtt;
  out.packetRate = s.packetRate;
  out.sendBitrate = s.sendBitrate;
  out.codecType = rtpParam_.codecType;
  out.totalPacketNum = s.totalPacketNum;
  out.totalSendBits = s.totalSendBits;
  out.redRate = s.redRate;
  out.redRate2 = s.redRate;
  out.redRate3 = s.redRate;
  out.firRecvCount = r.firRecvCount;
  out.frameCount = s.pacerFrames;
  out.streamBitrate = s.streamBitrate;
  out.encodeBitrate = s.encodeBitrate;
  out.keyFrameCount = s.pacerKeyFrames;
  out.otherFrameCount = s.pacerClass1Frames + s.pacerClass0Frames;
  out.sendFrameRate = s.frameRate;
  // Measured in InputFrame as frames come from the encoder, whereas sendFrameRate is the
  // transport's figure; a difference between them shows frames lost or waiting in between.
  out.inputFrameRate = inputFrameRate;
  out.cachedBytes = s.cachedBytes;
  out.inputFrameCount = s.inputFrameCount;
  out.normalInput = s.normalInputs;
  out.fecInput = s.fecInputs;
  out.retransInput = s.arqInputs;
  out.fecOutput = s.fecOutputs;
  out.retransOutput = s.arqOutputs;
  out.nackNotFound = s.arqNotFound;
  out.nackTooOld = s.arqBeforeKey;
  out.nackTooRecent = s.arqTooSoon;
  out.nackTimeout = s.arqTimeout;
  out.nackNoBandwidth = s.arqTooMany;
  out.configuredRedRate = s.configuredRedRate;
  out.firstSeq = firstSeq_.load();
  out.cachedBytes2 = s.cachedBytes;
  out.slowSendCount = slowSendCount_.load();
  return out;
}

}  // namespace Lumora
