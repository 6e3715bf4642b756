// The coding module's send side: codec registration, encoder creation with
// the hardware-to-software fallback, the frame inputs with their drop
// decisions, key-frame requests, rates and protection.
#include <cstring>
#include <optional>

#include "video_engine/system/critical_section_wrapper.h"
#include "video_engine/system/pixel_buffer_frame.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_coding/vcm_trace.h"
#include "video_engine/video_coding/video_coding_errors.h"
#include "video_engine/video_coding/video_coding_impl.h"

namespace oxe_engine {

namespace {

// The period handed to SetKeyFramePeriod while the low-bitrate mode is on. Turning the mode off
// passes kRestoreConfigured instead, so this value is not a default that applies by itself.
constexpr uint32_t kSendKeyFramePeriodLow = 5;
constexpr uint32_t kSendHighQuality = 2;
// Compared with the count before that count is raised. Calls one to five without an encoder see 0
// to 4 and stay quiet; the sixth sees 5 and raises the report.
constexpr int32_t kPixelBufferCallsBeforeError = 5;
// Codec-list entry of the software H.264 encoder.
constexpr int32_t kSoftwareH264ListId = 0;

}  // namespace

// Reads id_ from the enclosing scope, so it works only inside member functions of the module.
#define SEND_TRACE(level, ...) OXEV_TRACE(kVcmTraceTypeCoding, (level), VcmTraceId(id_), __VA_ARGS__)

// Returns the send side to its empty state: the stored codec goes first, then the callbacks, then
// the media optimisation. Each of the two locks is held only for its own part, so neither is taken
// inside the other here.
int32_t VideoCodingModuleImpl::InitializeSender() {
  SEND_TRACE(kTraceInfo, "InitializeSender");
  {
    CriticalSectionScoped cs(sendCritSect_);
    codecDataBase_.ResetSender();
    // Cleared under the same hold as ResetSender, because the pointer came from codecDataBase_.
    // Whoever takes the send lock next then finds no encoder rather than one from before the
    // reset.
    encoder_ = nullptr;
  }
  encodedFrameCallback_.SetTransportCallback(nullptr);
  hardEncoderErrorCallback_.SetNotify(nullptr);
  CriticalSectionScoped cs(mediaOptCritSect_);
  // Zero rates and sizes with an unknown codec type undo what RegisterSendCodec set; Reset follows
  // once these neutral values are in place.
  mediaOpt_.SetEncodingData(kVideoCodecUnknown, 0, 0, 0, 0, 0, 0, 0);
  mediaOpt_.SetMultilayer(0, 0);
  mediaOpt_.Reset();
  return VCM_OK;
}

// Having no encoder counts as success, since there is nothing to reset. The send lock is taken
// before the encoder lock, the same order as in RegisterExternalEncoder and in RegisterSendCodec's
// call of ConfigEncoder; reversing it in one place could deadlock.
int32_t VideoCodingModuleImpl::ResetEncoder() {
  SEND_TRACE(kTraceInfo, "ResetEncoder");
  CriticalSectionScoped cs(sendCritSect_);
  if (encoder_ == nullptr) return VCM_OK;
  CriticalSectionScoped enc(encoderCritSect_);
  return encoder_->Reset();
}

// Stores the codec in the database, creates the encoder at once if the session has started, and
// then feeds the stored settings to the media optimisation. The caller's codec is in and out: the
// fallback in ConfigEncoder may rewrite its type and H.264 parameters.
int32_t VideoCodingModuleImpl::RegisterSendCodec(VideoCodec* codec, int32_t numberOfCores,
                                                 int32_t maxPayloadSize) {
  SEND_TRACE(kTraceInfo, "RegisterSendCodec()");
  CriticalSectionScoped cs(sendCritSect_);
  if (codec == nullptr) return VCM_PARAMETER_ERROR;
  const int32_t registered = codecDataBase_.RegisterSendCodec(codec, numberOfCores, maxPayloadSize);
  if (registered < 0) {
    SEND_TRACE(kTraceError,
               "RegisterSendCodec failed. CodecType: %d numberOfCores: %d maxPayloadSize: %d ret: %d",
               codec->codecType, numberOfCores, maxPayloadSize, registered);
    return registered;
  }
  // Before the session starts only the settings are kept. SetSessionStarting later reads them back
  // from the database and creates the encoder.
  if (sessionStarting_ != 0) {
    // ConfigEncoder takes the send lock again while this method holds it, so that lock has to be
    // re-entrant. A failure returns here, before sendCodecType_ and the media optimisation are
    // touched, but after the database has accepted the codec.
    const int32_t configured = ConfigEncoder(codec);
    if (configured != 0) {
      SEND_TRACE(kTraceError,
                 "ConfigEncoder failed. CodecType: %d numberOfCores: %d maxPayloadSize: %d ret: %d",
                 codec->codecType, numberOfCores, maxPayloadSize, configured);
      return configured;
    }
  } else {
    SEND_TRACE(kTraceInfo, "Encoder is not started,save params");
  }
  // Read after ConfigEncoder on purpose: if hardware creation failed, codecType is now the
  // software type, and the drop decisions and the hardware error report must go by the type in
  // use.
  sendCodecType_ = codec->codecType;
  SEND_TRACE(kTraceInfo, "bUsing360p: %u", static_cast<unsigned>(codec->bUsing360p));
  const VideoCodec& stored = codecDataBase_.GetSendCodec();
  {
    CriticalSectionScoped mo(mediaOptCritSect_);
    mediaOpt_.SetEncodingData(stored.codecType, static_cast<int32_t>(stored.maxBitrate),
                              stored.maxFramerate, stored.startBitrate, stored.width,
                              stored.height, stored.eEffectPriority,
                              static_cast<uint32_t>(stored.bUsing360p));
    // Multilayer needs a codec type within the H.264 range and a non-zero temporal layer count.
    // The range test relies on the enum values from kVideoCodecH264 to kVideoCodecH264Alt being
    // contiguous, so a type inserted between them would count as H.264. The type is tested first
    // because codecSpecific.H264 has meaning only for those types.
    const bool multilayer = (stored.codecType >= kVideoCodecH264 &&
                             stored.codecType <= kVideoCodecH264Alt) &&
                            stored.codecSpecific.H264.iTemporalLayerNum != 0;
    // The temporal layer count only switches the feature on; the number passed along is
    // iMultilayerNum. With iTemporalLayerNum 0 and iMultilayerNum 3 the call is SetMultilayer(0,
    // 0).
    mediaOpt_.SetMultilayer(multilayer ? 1u : 0u,
                            multilayer ? static_cast<uint8_t>(stored.codecSpecific.H264.iMultilayerNum)
                                       : 0);
    SEND_TRACE(kTraceInfo, "#slice_header# codectype %d  enableMultilayer %d  multilayer number %u",
               stored.codecType, multilayer ? 1 : 0,
               multilayer ? static_cast<unsigned>(stored.codecSpecific.H264.iMultilayerNum) : 0u);
    mediaOpt_.SetMaxPayloadSize(maxPayloadSize);
  }
  qmResolution_.SetResolution(codec->width, codec->height);
  return VCM_OK;
}

// Creates the encoder for the codec and brings it up to date with settings that arrived while
// there was none. The codec may be changed in place by the fallback, so callers that need the type
// in use must read it afterwards. Both callers already hold the send lock.
int32_t VideoCodingModuleImpl::ConfigEncoder(VideoCodec* codec) {
  int32_t error = VCM_OK;
  // Runs at most twice. The retry requires kVideoCodecH264Hard and sets the type to
  // kVideoCodecH264 first, so the second pass cannot meet the condition again. The encoder lock is
  // scoped to the loop body and is released between passes and before the code after the loop.
  for (;;) {
    CriticalSectionScoped enc(encoderCritSect_);
    SEND_TRACE(kTraceInfo, "ConfigEncoder");
    encoder_ = codecDataBase_.SetEncoder(codec, &encodedFrameCallback_,
                                         &hardEncoderErrorCallback_, &encoderMotionCallback_,
                                         &error);
    // An external encoder's payload type is excluded: that encoder was supplied by the
    // application, so its failure is reported rather than replaced by the built-in software one.
    // H.265 hardware types have no fallback here either.
    if (encoder_ == nullptr && codec->plType != codecDataBase_.ExternalPayloadType() &&
        codec->codecType == kVideoCodecH264Hard) {
      SEND_TRACE(kTraceWarning, "===hardware encoder create failed,now switch to create software encoder!");
      codec->codecType = kVideoCodecH264;
      // A hardware entry carries no software coding parameters (profile,
      // reference count, ...): without them the software encoder refuses
      // the settings, so the fallback takes the software entry's.
      if (codec->codecSpecific.H264.eProfile == 0) {
        VideoCodec software;
        if (VideoCodingModule::Codec(kSoftwareH264ListId, &software) == VCM_OK) {
          // The whole H264 block is about to be overwritten, so the size limits are saved first.
          // Non-zero limits are put back afterwards: a 1920 by 1080 limit survives the copy, while
          // a 0 by 0 limit takes the software entry's values.
          const uint16_t maxWidth = codec->codecSpecific.H264.usMaxWidth;
          const uint16_t maxHeight = codec->codecSpecific.H264.usMaxHeight;
          codec->codecSpecific.H264 = software.codecSpecific.H264;
          if (maxWidth != 0) codec->codecSpecific.H264.usMaxWidth = maxWidth;
          if (maxHeight != 0) codec->codecSpecific.H264.usMaxHeight = maxHeight;
        }
      }
      continue;
    }
    break;
  }
  if (encoder_ == nullptr) {
    SEND_TRACE(kTraceError, "Failed to initialize encoder");
    // Guarantees a non-zero result even when SetEncoder gave no encoder and left the error at 0,
    // since callers test only for a value other than 0.
    return error != 0 ? error : VCM_CODEC_ERROR;
  }
  // Hands over parameters that SetChrEncoderParams parked while no encoder existed. The applied
  // copy is updated with them, so an unchanged pair is not sent a second time.
  if (std::memcmp(chrEncoderParams_, appliedChrEncoderParams_, sizeof(chrEncoderParams_)) != 0) {
    encoder_->SetChrEncoderParams(chrEncoderParams_);
    std::memcpy(appliedChrEncoderParams_, chrEncoderParams_, sizeof(chrEncoderParams_));
  }
  SEND_TRACE(kTraceDebug, "_sendCritSect");
  CriticalSectionScoped cs(sendCritSect_);
  // A codec made after the capture source registered still learns it.
  if (controlVideoSourceCallback_ != nullptr) {
    encoder_->RegisterControlVideoSourceCallback(controlVideoSourceCallback_);
  }
  // An encoder with an internal source is left alone here, and EnableH264ComplexityControlQP makes
  // the same exception. For the others this delivers a value that was set before the encoder
  // existed.
  if (encoder_->InternalSource() == 0) {
    encoder_->SetEncoderOption(static_cast<uint32_t>(complexityControlQP_));
  }
  return VCM_OK;
}

// Starting creates the encoder from the stored codec; stopping only clears the flag and leaves the
// current encoder in place. The role check comes first, so a module that does not send is refused
// without any change.
int32_t VideoCodingModuleImpl::SetSessionStarting(int32_t starting) {
  SEND_TRACE(kTraceInfo, "isStarting:%d _channelType:%d", starting, role_);
  if (role_ != kVcmRoleSend) return VCM_GENERAL_ERROR;
  CriticalSectionScoped cs(sendCritSect_);
  sessionStarting_ = starting;
  if (!codecDataBase_.HasSendCodec() || starting == 0) return VCM_OK;
  VideoCodec codec = codecDataBase_.GetSendCodec();
  // A codec stored without a size cannot give an encoder yet. This still counts as success, and a
  // later RegisterSendCodec creates the encoder because sessionStarting_ is already set.
  if (codec.width == 0 || codec.height == 0) return VCM_OK;
  // Works on a local copy, so a fallback to software does not rewrite the entry this method read
  // from the database.
  const int32_t result = ConfigEncoder(&codec);
  if (result != 0) SEND_TRACE(kTraceError, "ConfigEncoder failed");
  return result;
}

int32_t VideoCodingModuleImpl::SendCodec(VideoCodec* codec) {
  CriticalSectionScoped cs(sendCritSect_);
  if (codec == nullptr) {
    SEND_TRACE(kTraceError, "currentSendCodec == NULL");
    return VCM_PARAMETER_ERROR;
  }
  return codecDataBase_.SendCodec(codec);
}

int32_t VideoCodingModuleImpl::SendCodec() {
  SEND_TRACE(kTraceDebug, "SendCodec");
  CriticalSectionScoped cs(sendCritSect_);
  return codecDataBase_.SendCodec();
}

// One entry point for both directions: an encoder pointer registers it for the payload type, and
// null removes the one registered for that type.
int32_t VideoCodingModuleImpl::RegisterExternalEncoder(VideoEncoder* encoder, uint8_t payloadType,
                                                       int32_t internalSource) {
  SEND_TRACE(kTraceInfo, "payloadType: %d internalSource: %d", payloadType, internalSource);
  CriticalSectionScoped cs(sendCritSect_);
  if (encoder != nullptr) {
    return codecDataBase_.RegisterExternalEncoder(encoder, payloadType, internalSource);
  }
  // Only removal needs the encoder lock, because only removal may clear encoder_, which
  // FrameTypeRequest reads under this lock without the send lock.
  CriticalSectionScoped enc(encoderCritSect_);
  bool wasSendCodec = false;
  const int32_t result = codecDataBase_.DeRegisterExternalEncoder(payloadType, &wasSendCodec);
  // When the removed encoder was serving the current send codec, the pointer must go with it.
  // Removing one for another payload type leaves the running encoder untouched.
  if (wasSendCodec) encoder_ = nullptr;
  return result;
}

// Returns 0 without an encoder, so a caller cannot tell that case from an encoder that reports a
// rate of 0.
uint32_t VideoCodingModuleImpl::Bitrate() {
  SEND_TRACE(kTraceDebug, "Bitrate");
  CriticalSectionScoped cs(sendCritSect_);
  if (encoder_ == nullptr) {
    SEND_TRACE(kTraceError, "failed");
    return 0;
  }
  return encoder_->BitRate();
}

int32_t VideoCodingModuleImpl::RegisterTransportCallback(VCMPacketizationCallback* transport) {
  SEND_TRACE(kTraceInfo, "RegisterTransportCallback()");
  encodedFrameCallback_.SetTransportCallback(transport);
  return VCM_OK;
}

int32_t VideoCodingModuleImpl::RegisterSendStatisticsCallback(
    VCMSendStatisticsCallback* callback) {
  SEND_TRACE(kTraceInfo, "RegisterSendStatisticsCallback()");
  {
    CriticalSectionScoped cs(sendStatsCritSect_);
    sendStatsCallback_ = callback;
  }
  // Waits after the swap and outside the lock. Waiting inside it would deadlock with a running
  // call that still needs sendStatsCritSect_.
  sendCalls_.WaitForCallsElsewhere();
  return VCM_OK;
}

// The pointer is kept twice, here and in the media optimisation, because SetSendCodec calls it
// directly.
int32_t VideoCodingModuleImpl::RegisterVideoQMCallback(VCMQMSettingsCallback* callback) {
  CriticalSectionScoped cs(mediaOptCritSect_);
  SEND_TRACE(kTraceInfo, "RegisterVideoQMCallback");
  qmSettingsCallback_ = callback;
  return mediaOpt_.RegisterVideoQMCallback(callback);
}

int32_t VideoCodingModuleImpl::RegisterProtectionCallback(int32_t enable) {
  SEND_TRACE(kTraceInfo, "RegisterProtectionCallback");
  CriticalSectionScoped cs(mediaOptCritSect_);
  // The module itself acts as the protection callback; null detaches it.
  mediaOpt_.RegisterProtectionCallback(enable != 0 ? this : nullptr);
  return VCM_OK;
}

void VideoCodingModuleImpl::RegisterHardEncoderErrorNotify(VCMHardEncoderErrorNotify* notify) {
  hardEncoderErrorCallback_.SetNotify(notify);
}

void VideoCodingModuleImpl::RegisterEncoderMotionNotify(VCMEncoderMotionNotify* notify) {
  encoderMotionCallback_.SetNotify(notify);
}

// The combined kind is split into two recursive calls and takes no lock itself, since the cases it
// calls lock for themselves. An unknown kind is refused without changing anything.
int32_t VideoCodingModuleImpl::SetVideoProtection(int32_t kind, int32_t enable) {
  SEND_TRACE(kTraceInfo, "videoProtection: %d  enable: %d", kind, enable);
  switch (kind) {
    case kProtectionNackAndReceiver:
      SetVideoProtection(kProtectionNack, enable);
      return SetVideoProtection(kProtectionReceiver, enable);
    case kProtectionNack: {
      CriticalSectionScoped cs(mediaOptCritSect_);
      mediaOpt_.EnableNack(enable != 0);
      return VCM_OK;
    }
    // Accepted so that the combined kind succeeds, but the send side has nothing to set for it.
    case kProtectionReceiver:
      return VCM_OK;
    case kProtectionFec: {
      CriticalSectionScoped cs(mediaOptCritSect_);
      mediaOpt_.EnableFec(enable != 0);
      return VCM_OK;
    }
    case kProtectionNackFec: {
      CriticalSectionScoped cs(mediaOptCritSect_);
      mediaOpt_.EnableNackFec(enable != 0);
      return VCM_OK;
    }
    default:
      SEND_TRACE(kTraceError, "failed.");
      return VCM_PARAMETER_ERROR;
  }
}

// Measures the input rate over windows of at least one second. The caller holds the send lock,
// which guards the window's counters. Frames that are dropped later are included, because the
// inputs call this before the drop decisions.
void VideoCodingModuleImpl::CountInputFrame(uint32_t timeStamp, int32_t orientation, bool trace) {
  ++fpsWindowFrames_;
  const int64_t now = NowMs();
  const int64_t elapsed = now - fpsWindowStartMs_;
  // With whole milliseconds this returns up to 999 ms elapsed and closes the window from 1000 ms
  // on, so the divisor below cannot be zero.
  if (elapsed * 1000 <= 999999) return;
  // Scales the count to one second, rounding down: 31 frames in 1033 ms give 31000 / 1033 = 30.
  // The trace below prints the unscaled count, 31 in this case.
  inputFrameRate_ = static_cast<uint32_t>(fpsWindowFrames_) * 1000u / static_cast<uint32_t>(elapsed);
  if (trace) {
    OXEV_TRACE(kTraceTypeSend, kTraceInfo, VcmTraceId(id_),
               "[enc_frame]id(%d) fps(%u) ts(%lu) orientation(%d)", id_ & 0xFFFF,
               static_cast<unsigned>(fpsWindowFrames_), static_cast<unsigned long>(timeStamp),
               orientation);
  }
  fpsWindowFrames_ = 0;
  fpsWindowStartMs_ = now;
}

// True when the frame is to be dropped (the caller returns 0).
bool VideoCodingModuleImpl::RunDropDecisions(bool honourExternalControl, bool dataConfAllCodecs,
                                             const char* who) {
  (void)who;
  // Under external control this decides before TakeDropRequest, so no request is taken from the
  // encoder and no drop is counted.
  if (honourExternalControl && externalStreamControl_.load() != 0) return false;
  int32_t shapingDrop = 0;
  encoder_->TakeDropRequest(&shapingDrop);
  if (shapingDrop != 0) {
    // Counted here, ahead of the data-conference branch, so the statistic covers both paths below.
    ++trafficShapingDrops_;
    OXEV_TRACE(kTraceTypeCapture, kTraceInfo, VcmTraceId(id_), " netATE:Drop frame due to TrafficShaping");
  }
  // The pixel buffer input passes false and so gets data-conference treatment for
  // kVideoCodecH265Scc only; the raw and texture inputs extend it to the hardware and auto H.265
  // types.
  const bool dataConfCodec = dataConfAllCodecs
                                 ? (sendCodecType_ == kVideoCodecH265Scc ||
                                    sendCodecType_ == kVideoCodecH265Hard ||
                                    sendCodecType_ == kVideoCodecH265Auto)
                                 : sendCodecType_ == kVideoCodecH265Scc;
  // In this mode only traffic shaping may drop a frame; the media optimisation is not asked at
  // all. Its time is noted in lastDataConfDropMs_.
  if (dataConfCodec && dataConfMode_ == 1) {
    if (shapingDrop != 0) {
      lastDataConfDropMs_ = NowMs();
      SEND_TRACE(kTraceWarning, "id(%d) netATE:Drop frame DataConf", id_ & 0xFFFF);
      return true;
    }
    return false;
  }
  bool drop = false;
  {
    CriticalSectionScoped cs(mediaOptCritSect_);
    // Asked even when shaping has already decided to drop, so do not short-circuit it: DropFrame
    // is called on the media optimisation for each frame that gets this far.
    drop = mediaOpt_.DropFrame();
  }
  return drop || shapingDrop != 0;
}

// Reads the pending type and resets it to delta in one hold, so a request is given to one frame
// only. A request that arrives after the hold stays for the next frame.
int32_t VideoCodingModuleImpl::TakeFrameType() {
  CriticalSectionScoped cs(frameTypeCritSect_);
  const int32_t type = nextFrameType_;
  nextFrameType_ = kEngineFrameDelta;
  return type;
}

// Looks without consuming. The inputs use it to test for kEngineFrameEmpty, which therefore stays
// in force and discards frame after frame until FrameTypeRequest sets another type.
int32_t VideoCodingModuleImpl::NextFrameType() {
  CriticalSectionScoped cs(frameTypeCritSect_);
  return nextFrameType_;
}

// Turns any non-negative encoder result into VCM_OK. On failure it restores the type that was
// requested, not the one Encode may have written to its argument, so the next frame repeats the
// request.
int32_t VideoCodingModuleImpl::EncodeResult(int32_t result, int32_t frameType) {
  if (result >= 0) return VCM_OK;
  {
    CriticalSectionScoped cs(frameTypeCritSect_);
    nextFrameType_ = frameType;  // a requested key frame is not lost
  }
  SEND_TRACE(kTraceError, "Encode error: %d", result);
  return result;
}

// An encoder that encodes on the caller's thread (a stored picture, the
// hardware sessions) hands its pictures and failures on from inside its
// encode call, under the send lock; the encoder object passes them to the
// application, whose calls of the engine may take the send lock under the
// encoder family's lock (new parameters). So each input keeps them and
// hands them on once the lock is released: the hold ends after the
// encoding function returned.
int32_t VideoCodingModuleImpl::AddVideoFrame(const VideoFrame& frame,
                                             const CodecSpecificInfo* codecInfo) {
  // Must be declared before the encoding call: its destructor runs after EncodeVideoFrame has
  // returned and its send lock is gone. The two other inputs below rely on the same order.
  VCMEncoderOutputHold output(encodedFrameCallback_, hardEncoderErrorCallback_);
  return EncodeVideoFrame(frame, codecInfo);
}

int32_t VideoCodingModuleImpl::AddPixelBufferVideoFrame(PixelBufferFrame& frame,
                                                        const CodecSpecificInfo* codecInfo) {
  VCMEncoderOutputHold output(encodedFrameCallback_, hardEncoderErrorCallback_);
  return EncodePixelBufferFrame(frame, codecInfo);
}

int32_t VideoCodingModuleImpl::AddVideoTextureFrame(const VideoTextureFrame& frame,
                                                    const CodecSpecificInfo* codecInfo) {
  VCMEncoderOutputHold output(encodedFrameCallback_, hardEncoderErrorCallback_);
  return EncodeTextureFrame(frame, codecInfo);
}

// The order matters: count the frame, skip if input is paused, measure the rate, decide on
// dropping, and only then take the frame type and encode. The pixel buffer and texture variants
// follow the same sequence.
int32_t VideoCodingModuleImpl::EncodeVideoFrame(const VideoFrame& frame,
                                                const CodecSpecificInfo* codecInfo) {
  CriticalSectionScoped cs(sendCritSect_);
  if (encoder_ == nullptr) {
    SEND_TRACE(kTraceError, "Not initaialized");
    return VCM_UNINITIALIZED;
  }
  // Counted ahead of the empty check and the drop decisions, so framesToEncoder also includes
  // frames that never reach Encode.
  ++framesToEncoder_;
  if (NextFrameType() == kEngineFrameEmpty) {
    SEND_TRACE(kTraceWarning, "_nextFrameType == kFrameEmpty");
    return VCM_OK;
  }
  CountInputFrame(frame.timeStamp, frame.orientation, true);
  {
    CriticalSectionScoped mo(mediaOptCritSect_);
    // Told about each frame before DropFrame is asked, so the media optimisation sees the real
    // incoming rate and not the rate left after dropping.
    mediaOpt_.UpdateIncomingFrameRate();
  }
  inputWidth_ = frame.width;
  inputHeight_ = frame.height;
  // For hardware H.265 a frame can name a target size, and that size is recorded as the input size
  // instead. Both dimensions must be set; a target of 1280 by 0 keeps the frame's own size.
  if (sendCodecType_ == kVideoCodecH265Hard && frame.targetWidth != 0 && frame.targetHeight != 0) {
    inputWidth_ = frame.targetWidth;
    inputHeight_ = frame.targetHeight;
  }
  if (RunDropDecisions(true, true, "raw")) return VCM_OK;
  {
    CriticalSectionScoped mo(mediaOptCritSect_);
    mediaOpt_.EnableQM();
    mediaOpt_.SetHoldFlag(0);
  }
  const int32_t requested = TakeFrameType();
  int32_t type = requested;
  return EncodeResult(encoder_->Encode(frame, codecInfo, &type, 0), requested);
}

// Takes the send lock twice: first to decide whether a missing hardware encoder must be reported,
// then to encode. In between, the lock is free for the report.
int32_t VideoCodingModuleImpl::EncodePixelBufferFrame(PixelBufferFrame& frame,
                                                      const CodecSpecificInfo* codecInfo) {
  int32_t errorToReport = 0;
  {
    CriticalSectionScoped cs(sendCritSect_);
    if (encoder_ == nullptr) {
      SEND_TRACE(kTraceError, "Not initaialized");
      // Reports once, after repeated calls without an encoder, and only for the two hardware
      // types. hardEncoderErrorReported_ then keeps further frames from repeating it, while the
      // count goes on.
      if (notInitialisedPixelBufferCalls_ >= kPixelBufferCallsBeforeError &&
          hardEncoderErrorReported_ == 0 &&
          (sendCodecType_ == kVideoCodecH264Hard || sendCodecType_ == kVideoCodecH265Hard)) {
        hardEncoderErrorReported_ = 1;
        // The code tells the application which hardware codec failed: 2 for H.264, 1 for H.265.
        // Zero means there is nothing to report.
        errorToReport = sendCodecType_ == kVideoCodecH264Hard ? 2 : 1;
      }
      ++notInitialisedPixelBufferCalls_;
    }
  }
  // The report reaches the application: sent with the send lock released.
  if (errorToReport != 0) hardEncoderErrorCallback_.HardEncoderError(errorToReport);
  CriticalSectionScoped cs(sendCritSect_);
  // Checked again because the lock was released: an encoder may have been created or removed since
  // the first check.
  if (encoder_ == nullptr) return VCM_UNINITIALIZED;
  // Makes the count one of consecutive failures. Four calls without an encoder followed by one
  // with it start again from 0.
  notInitialisedPixelBufferCalls_ = 0;
  ++framesToEncoder_;
  if (NextFrameType() == kEngineFrameEmpty) {
    SEND_TRACE(kTraceWarning, "_nextFrameType == kFrameEmpty");
    return VCM_OK;
  }
  CountInputFrame(static_cast<uint32_t>(frame.m_timeStamp), frame.m_rotation, true);
  {
    CriticalSectionScoped mo(mediaOptCritSect_);
    mediaOpt_.UpdateIncomingFrameRate();
  }
  inputWidth_ = static_cast<uint32_t>(frame.m_width);
  inputHeight_ = static_cast<uint32_t>(frame.m_height);
  // Unlike the other two inputs, this one does not honour the external stream control, so shaping
  // and the media optimisation can still drop its frames.
  if (RunDropDecisions(false, false, "pixel buffer")) return VCM_OK;
  {
    CriticalSectionScoped mo(mediaOptCritSect_);
    mediaOpt_.EnableQM();
    mediaOpt_.SetHoldFlag(0);
  }
  const int32_t requested = TakeFrameType();
  int32_t type = requested;
  return EncodeResult(encoder_->Encode(frame, codecInfo, &type, 0), requested);
}

int32_t VideoCodingModuleImpl::EncodeTextureFrame(const VideoTextureFrame& frame,
                                                  const CodecSpecificInfo* codecInfo) {
  CriticalSectionScoped cs(sendCritSect_);
  if (encoder_ == nullptr) {
    SEND_TRACE(kTraceError, "Not initaialized");
    return VCM_UNINITIALIZED;
  }
  ++framesToEncoder_;
  if (NextFrameType() == kEngineFrameEmpty) {
    SEND_TRACE(kTraceWarning, "_nextFrameType == kFrameEmpty");
    return VCM_OK;
  }
  CountInputFrame(frame.timeStamp, frame.rotation, false);
  {
    CriticalSectionScoped mo(mediaOptCritSect_);
    mediaOpt_.UpdateIncomingFrameRate();
  }
  inputWidth_ = frame.width;
  inputHeight_ = frame.height;
  if (RunDropDecisions(true, true, "texture")) return VCM_OK;
  {
    CriticalSectionScoped mo(mediaOptCritSect_);
    mediaOpt_.EnableQM();
    mediaOpt_.SetHoldFlag(0);
  }
  const int32_t requested = TakeFrameType();
  int32_t type = requested;
  return EncodeResult(encoder_->Encode(frame, codecInfo, &type, 0), requested);
}

// Feeds an already coded picture to the database's current encoder, without drop decisions and
// without counting it in framesToEncoder_. A missing encoder is not an error here, whereas the
// other inputs return VCM_UNINITIALIZED.
int32_t VideoCodingModuleImpl::AddVideoCodedFrame(const EncodedImage& frame) {
  VCMGenericEncoder* encoder = codecDataBase_.CurrentEncoder();
  if (encoder == nullptr) return VCM_OK;
  {
    CriticalSectionScoped mo(mediaOptCritSect_);
    mediaOpt_.UpdateIncomingFrameRate();
    mediaOpt_.SetHoldFlag(0);
  }
  inputWidth_ = frame._encodedWidth;
  inputHeight_ = frame._encodedHeight;
  int32_t type = 0;
  {
    // The lock covers only the copy, so Encode runs without it and may itself lead to a frame type
    // request without blocking on this lock.
    CriticalSectionScoped ft(frameTypeCritSect_);
    type = nextFrameType_;
  }
  const int32_t result = encoder->Encode(frame, nullptr, &type);
  CriticalSectionScoped ft(frameTypeCritSect_);
  // Encode may change the type through its pointer, and whatever it leaves there becomes the
  // pending type, on failure as well. The other inputs reset to delta up front instead.
  nextFrameType_ = type;
  return result;
}

// Uses the encoder lock instead of the send lock, because the inputs hold the send lock throughout
// Encode and a request should not wait for that. The result is VCM_OK even when the encoder
// refuses, since the request then stays pending.
int32_t VideoCodingModuleImpl::FrameTypeRequest(int32_t frameType) {
  OXEV_TRACE(kTraceTypeSend, kTraceDebug, VcmTraceId(id_), "frameType:%d", frameType);
  CriticalSectionScoped enc(encoderCritSect_);
  {
    CriticalSectionScoped ft(frameTypeCritSect_);
    nextFrameType_ = frameType;
  }
  // An encoder with an internal source gets the request directly, as it does not depend on a next
  // input frame to carry it. For the others the stored type is enough.
  if (encoder_ != nullptr && encoder_->InternalSource() != 0) {
    SEND_TRACE(kTraceWarning, "Enter InternalSource ...");
    if (encoder_->RequestFrame(frameType) < 0) {
      SEND_TRACE(kTraceWarning, "RequestFrame fail in FrameTypeRequest!, _nextFrameType:%d ",
                 frameType);
    } else {
      CriticalSectionScoped ft(frameTypeCritSect_);
      // The encoder accepted the request, so the pending copy is cleared; otherwise a later frame
      // would ask for the same type again.
      nextFrameType_ = kEngineFrameDelta;
    }
  }
  return VCM_OK;
}

int32_t VideoCodingModuleImpl::SentFrameCount(uint32_t* keyFrames, uint32_t* deltaFrames) {
  CriticalSectionScoped cs(mediaOptCritSect_);
  mediaOpt_.SentFrameCount(keyFrames, deltaFrames);
  return VCM_OK;
}

int32_t VideoCodingModuleImpl::GetEncoderStatistics(VideoEncoderStatistics* statistics) {
  CriticalSectionScoped cs(sendCritSect_);
  // Without an encoder only the two rates are set to 0; the other fields keep what the caller put
  // there.
  if (encoder_ == nullptr) {
    statistics->bitRate = 0;
    statistics->frameRate = 0;
    return VCM_OK;
  }
  encoder_->GetEncoderStatistics(statistics);
  // Set after GetEncoderStatistics so that the module's values replace whatever that call stored
  // in the same fields.
  statistics->bitRate = encoder_->BitRate();
  statistics->frameRate = encoder_->FrameRate();
  statistics->framesToEncoder = framesToEncoder_;
  statistics->trafficShapingDrops = static_cast<uint32_t>(trafficShapingDrops_);
  statistics->inputFrameRate = inputFrameRate_;
  // Falls back to the last input size when the encoder gave no complete size. Both dimensions are
  // replaced together, so 640 by 0 does not become a mixture of two sources.
  if (statistics->width == 0 || statistics->height == 0) {
    statistics->width = inputWidth_;
    statistics->height = inputHeight_;
  }
  return VCM_OK;
}

// With an encoder the pair goes straight to it and is not stored; otherwise it is parked for
// ConfigEncoder.
int32_t VideoCodingModuleImpl::SetChrEncoderParams(const int32_t params[2]) {
  CriticalSectionScoped cs(sendCritSect_);
  if (encoder_ != nullptr) {
    encoder_->SetChrEncoderParams(params);
    return VCM_OK;
  }
  chrEncoderParams_[0] = params[0];
  chrEncoderParams_[1] = params[1];
  // Zeroing the applied copy makes the comparison in ConfigEncoder see a difference for any pair
  // other than 0, 0, so the new encoder receives it. A pair of 0, 0 compares equal and is not
  // sent.
  appliedChrEncoderParams_[0] = 0;
  appliedChrEncoderParams_[1] = 0;
  return VCM_OK;
}

int32_t VideoCodingModuleImpl::StoreSendOption(int32_t option) {
  CriticalSectionScoped cs(sendCritSect_);
  sendOption_ = option;
  return VCM_OK;
}

int32_t VideoCodingModuleImpl::SetMediaOptMode(uint8_t mode) {
  CriticalSectionScoped cs(mediaOptCritSect_);
  mediaOptMode_ = mode;
  mediaOpt_.SetMediaOptMode(mode);
  return VCM_OK;
}

int32_t VideoCodingModuleImpl::SetQmComplementParams(uint32_t maxFrameRate,
                                                     uint32_t minFrameRate) {
  CriticalSectionScoped cs(mediaOptCritSect_);
  mediaOpt_.SetQmComplementParams(maxFrameRate, minFrameRate);
  return VCM_OK;
}

int32_t VideoCodingModuleImpl::SetQmResolutionTable(uint32_t count, const uint32_t* widths,
                                                    const uint32_t* heights,
                                                    const uint32_t* third,
                                                    const uint32_t* fourth) {
  // All four columns are required, even when count is 0.
  if (widths == nullptr || heights == nullptr || third == nullptr || fourth == nullptr) {
    return VCM_PARAMETER_ERROR;
  }
  VCMFrameSizeTable table;
  // Rows beyond the table's capacity are ignored. Entries are stored in 16 bits, so callers must
  // keep each value at or below 65535.
  const uint32_t rows = count < VCMFrameSizeTable::kMaxRows ? count : VCMFrameSizeTable::kMaxRows;
  table.rows = static_cast<uint16_t>(rows);
  for (uint32_t i = 0; i < rows; ++i) {
    table.width[i] = static_cast<uint16_t>(widths[i]);
    table.height[i] = static_cast<uint16_t>(heights[i]);
    table.value3[i] = static_cast<uint16_t>(third[i]);
    table.value4[i] = static_cast<uint16_t>(fourth[i]);
  }
  // The table is filled on the stack first, so the lock is held only to hand it over.
  // qmResolution_ belongs to the send lock here as in RegisterSendCodec, not to the media
  // optimisation's.
  CriticalSectionScoped cs(sendCritSect_);
  qmResolution_.SetFrameSizeTable(table);
  return VCM_OK;
}

int32_t VideoCodingModuleImpl::EnableARSCtrlFrameSize(int32_t enable) {
  CriticalSectionScoped cs(mediaOptCritSect_);
  mediaOpt_.EnableARSCtrlFrameSize(enable);
  return VCM_OK;
}

int32_t VideoCodingModuleImpl::EnableARSCtrlFrameRate(int32_t enable) {
  CriticalSectionScoped cs(mediaOptCritSect_);
  mediaOpt_.EnableARSCtrlFrameRate(enable);
  return VCM_OK;
}

int32_t VideoCodingModuleImpl::EnableComplementVideoARS(int32_t enable) {
  CriticalSectionScoped cs(mediaOptCritSect_);
  mediaOpt_.EnableComplementVideoARS(enable);
  return VCM_OK;
}

// Each output may be null if the caller does not want it. The bit rate comes from the media
// optimisation for the given kind, but the frame rate is the module's own atomic counter and does
// not depend on kind.
int32_t VideoCodingModuleImpl::SentBitrateAndFrameRate(int32_t kind, uint32_t* frameRate,
                                                       uint32_t* bitRate, int32_t* windowMs) {
  CriticalSectionScoped cs(mediaOptCritSect_);
  int32_t window = 0;
  const float rate = mediaOpt_.SentBitRate(kind, &window);
  // Adding one half before the cast rounds to the nearest integer: 1250.6 becomes 1251, where the
  // cast alone would give 1250.
  if (bitRate != nullptr) *bitRate = static_cast<uint32_t>(rate + 0.5f);
  if (frameRate != nullptr) *frameRate = encodedFramesInPeriod_.load();
  if (windowMs != nullptr) *windowMs = window;
  return VCM_OK;
}

void VideoCodingModuleImpl::InputFrameSize(uint32_t* width, uint32_t* height) {
  CriticalSectionScoped cs(sendCritSect_);
  *width = inputWidth_;
  *height = inputHeight_;
}

void VideoCodingModuleImpl::LastEncodedCodecType(int32_t* codecType) {
  CriticalSectionScoped cs(mediaOptCritSect_);
  mediaOpt_.LastEncodedCodecType(codecType);
}

void VideoCodingModuleImpl::EncoderBitrate(uint32_t* bitRate) {
  CriticalSectionScoped cs(sendCritSect_);
  *bitRate = encoder_ != nullptr ? encoder_->BitRate() : 0;
}

// Leaves a usable size in the outputs even when it returns an error, so callers can go on with the
// fallback size. The two output pointers must not be null.
int32_t VideoCodingModuleImpl::GetEncResizeResolution(uint32_t width, uint32_t height,
                                                      uint32_t resizeTimes, uint32_t* outWidth,
                                                      uint32_t* outHeight) {
  *outWidth = 0;
  *outHeight = 0;
  // Handled first because the fallbacks below divide by resizeTimes. The size is passed through
  // unscaled.
  if (resizeTimes == 0) {
    *outWidth = width;
    *outHeight = height;
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceWarning, -1,
               "#fec# resizeTimes is 0!!!set taget resolution to initial width %u height %u", width,
               height);
    return VCM_GENERAL_ERROR;
  }
  CriticalSectionScoped cs(sendCritSect_);
  // Without an encoder the size is divided with rounding down: 1280 by 720 with resizeTimes 2
  // gives 640 by 360.
  if (encoder_ == nullptr) {
    *outWidth = width / resizeTimes;
    *outHeight = height / resizeTimes;
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceWarning, -1,
               "#fec# encoder is NUll!!!set taget resolution to width %u height %u", *outWidth,
               *outHeight);
    return VCM_GENERAL_ERROR;
  }
  const int32_t result =
      encoder_->GetResizeResolution(width, height, resizeTimes & 0xFF, outWidth, outHeight);
  if (result >= 0) return result;
  *outWidth = width / resizeTimes;
  *outHeight = height / resizeTimes;
  OXEV_TRACE(kVcmTraceTypeCoding, kTraceWarning, -1,
             "#fec# GetEncResizeResolution failed!set taget resolution to width %u height %u",
             *outWidth, *outHeight);
  return result;
}

int32_t VideoCodingModuleImpl::MotionAnalyze(double* ratio, double* magnitude) {
  CriticalSectionScoped cs(sendCritSect_);
  if (encoder_ == nullptr) return VCM_GENERAL_ERROR;
  encoder_->GetEncodedFrameInfo(ratio, magnitude);
  return VCM_OK;
}

// Changes size and rates of the running codec without creating a new encoder: the encoder gets the
// rates, and the stored entry takes the rates and the size. The quality callback is told first,
// even if no encoder exists and the call then fails.
int32_t VideoCodingModuleImpl::SetSendCodec(const VideoCodec& record) {
  CriticalSectionScoped cs(sendCritSect_);
  OXEV_TRACE(kTraceTypeSend, kTraceInfo, VcmTraceId(id_),
             "sendSendCodec CodecType: %d,  height: %u, width: %u, bitRate: %u, FPS: %u",
             record.codecType, record.height, record.width, record.startBitrate,
             static_cast<unsigned>(record.maxFramerate));
  VCMQMSettingsCallback* qm = nullptr;
  {
    CriticalSectionScoped mo(mediaOptCritSect_);
    // Copied out so that the callback runs without the media optimisation lock. The send lock is
    // still held during that call.
    qm = qmSettingsCallback_;
  }
  if (qm != nullptr) qm->SetVideoQMSettings(record.maxFramerate, record.width, record.height);
  if (encoder_ == nullptr) return VCM_GENERAL_ERROR;
  VideoCodec copy;
  // Starts from the stored codec so that the fields not taken from the record, such as payload
  // type and codec-specific settings, stay as they are.
  if (codecDataBase_.SendCodec(&copy) != VCM_OK) return VCM_GENERAL_ERROR;
  copy.height = record.height;
  copy.width = record.width;
  copy.maxFramerate = record.maxFramerate;
  copy.startBitrate = record.startBitrate;
  // Done before the database is updated, so rates the encoder refuses do not end up in the stored
  // codec.
  const int32_t result = encoder_->SetRates(record.startBitrate, record.maxFramerate);
  if (result != 0) return result;
  codecDataBase_.RegisterSendCodec(&copy, 2, 1024);
  return VCM_OK;
}

// The value is kept in every case. Before the session starts, or while there is no encoder, that
// is all; ConfigEncoder passes it on when the encoder is created.
int32_t VideoCodingModuleImpl::EnableH264ComplexityControlQP(int32_t value) {
  CriticalSectionScoped cs(sendCritSect_);
  complexityControlQP_ = value;
  if (sessionStarting_ == 0) return VCM_OK;
  if (encoder_ == nullptr || encoder_->InternalSource() != 0) return VCM_OK;
  return encoder_->SetEncoderOption(static_cast<uint32_t>(value));
}

int32_t VideoCodingModuleImpl::SetDataConfMode(int32_t mode) {
  CriticalSectionScoped cs(sendCritSect_);
  dataConfMode_ = mode;
  return VCM_OK;
}

int32_t VideoCodingModuleImpl::StopEncoding() {
  CriticalSectionScoped cs(sendCritSect_);
  codecDataBase_.StopEncoding();
  return VCM_OK;
}

VCMGenericEncoder* VideoCodingModuleImpl::CurrentEncoder() {
  CriticalSectionScoped cs(sendCritSect_);
  return codecDataBase_.CurrentEncoder();
}

// Takes no lock: the value is atomic and RunDropDecisions loads it once per frame, so a change
// applies from the next decision on.
int32_t VideoCodingModuleImpl::SetExternalStreamControl(int32_t value) {
  externalStreamControl_ = value;
  return VCM_OK;
}

// Without an encoder the call still succeeds, but markInterval is left unwritten, so the caller
// should initialise it.
int32_t VideoCodingModuleImpl::SetLtrfInfo(uint32_t markFrameTs, uint32_t rtt, uint32_t ltrfUse,
                                           uint16_t* markInterval) {
  CriticalSectionScoped cs(sendCritSect_);
  if (encoder_ != nullptr) encoder_->SetLtrfInfo(markFrameTs, rtt, ltrfUse, markInterval);
  return VCM_OK;
}

int32_t VideoCodingModuleImpl::RegisterControlVideoSourceCallback(
    ControlVideoSourceCallback* callback) {
  CriticalSectionScoped cs(sendCritSect_);
  // Kept as well as forwarded, so that ConfigEncoder can give it to an encoder created later.
  controlVideoSourceCallback_ = callback;
  if (encoder_ != nullptr) encoder_->RegisterControlVideoSourceCallback(callback);
  return VCM_OK;
}

int32_t VideoCodingModuleImpl::DeregisterControlVideoSourceCallback(int32_t p1, int32_t p2,
                                                                    int32_t p3, int32_t p4,
                                                                    int32_t p5, int32_t p6,
                                                                    int32_t p7) {
  CriticalSectionScoped cs(sendCritSect_);
  // Clearing the stored pointer keeps ConfigEncoder from handing it to encoders created from now
  // on. The seven parameters go to the current encoder, if there is one, and its result is
  // returned.
  controlVideoSourceCallback_ = nullptr;
  if (encoder_ == nullptr) return VCM_OK;
  return encoder_->SetExtendedParameters(p1, p2, p3, p4, p5, p6, p7);
}

int32_t VideoCodingModuleImpl::RegisterSurfaceSettingCallBack(SurfaceSettingCallBack* callback) {
  CriticalSectionScoped cs(sendCritSect_);
  surfaceSettingCallback_ = callback;
  return VCM_OK;
}

int32_t VideoCodingModuleImpl::DeregisterSurfaceSettingCallBack() {
  CriticalSectionScoped cs(sendCritSect_);
  surfaceSettingCallback_ = nullptr;
  return VCM_OK;
}

ControlVideoSourceCallback* VideoCodingModuleImpl::ControlVideoSource() {
  CriticalSectionScoped cs(sendCritSect_);
  return controlVideoSourceCallback_;
}

SurfaceSettingCallBack* VideoCodingModuleImpl::SurfaceSetting() {
  CriticalSectionScoped cs(sendCritSect_);
  return surfaceSettingCallback_;
}

int32_t VideoCodingModuleImpl::SendOption() {
  CriticalSectionScoped cs(sendCritSect_);
  return sendOption_;
}

// Any non-zero value selects the fixed period; zero returns the encoder to its configured one.
// Without an encoder nothing is remembered, so the caller has to repeat the call once one exists.
int32_t VideoCodingModuleImpl::SetKeyFramePeriodAtLowBitrate(int32_t enable) {
  SEND_TRACE(kTraceInfo, "bKeyFramePeriod: %d", enable);
  const uint32_t period = enable != 0 ? kSendKeyFramePeriodLow : kRestoreConfigured;
  if (encoder_ == nullptr) return VCM_UNINITIALIZED;
  const int32_t result = encoder_->SetKeyFramePeriod(period);
  if (result < 0) {
    // The trace shows 0 when disabling, in place of the kRestoreConfigured marker that was
    // actually passed.
    SEND_TRACE(kTraceError, "#fec# SetKeyFramePeriod failed! period %u Error: %d",
               enable != 0 ? kSendKeyFramePeriodLow : 0u, result);
  }
  return result;
}

// Works like SetKeyFramePeriodAtLowBitrate, including that the setting is not stored for a later
// encoder. A negative encoder result is traced and returned unchanged.
int32_t VideoCodingModuleImpl::SetCodecHighQuality(int32_t enable) {
  if (encoder_ == nullptr) return VCM_UNINITIALIZED;
  const int32_t result =
      encoder_->SetCodecQuality(enable != 0 ? kSendHighQuality : kRestoreConfigured);
  if (result < 0) {
    if (enable != 0) {
      SEND_TRACE(kTraceError, "#fec# SetCodecHighQuality failed! quality %u Error:%d",
                 kSendHighQuality, result);
    } else {
      SEND_TRACE(kTraceError, "#fec# SetCodecHighQuality failed! period %u Error:%d",
                 kRestoreConfigured, result);
    }
  }
  return result;
}

}  // namespace oxe_engine
