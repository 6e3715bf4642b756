// ViEEncoder: bit-rate and resolution adaptation, motion analysis, the
// application's hardware-error and motion callbacks, and the encoded-data
// recorder.
#include <cstring>
#include <optional>

#include "video_engine/system/critical_section_wrapper.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_coding/codecs/h264/h264_codec_bridges.h"
#include "video_engine/video_engine/vie_encoder.h"
#include "video_engine/video_engine/vie_preprocess.h"

namespace oxe_engine {

namespace {

constexpr uint32_t kAdaptTraceDeltaKbit = 10;

}  // namespace

#define ADAPT_TRACE(type, level, ...) OXEV_TRACE((type), (level), TraceId(), __VA_ARGS__)

int32_t MotionLevel(double a, double b) {
  if (a >= 0.75) return 4;
  if (a >= 0.35) {
    if (b > 4.0) return 4;
    if (b > 1.5) return 3;
    return 2;
  }
  if (b < 0.1) return 0;
  if (b < 0.5) return 1;
  if (b < 1.5) return 2;
  if (b < 4.0) return 3;
  return 4;
}

void ViEEncoder::FixedSizeRates(const VideoCodec& codec, uint32_t* target, uint32_t* width,
                                uint32_t* height, uint32_t* frameRate) {
  *width = codec.width;
  *height = codec.height;
  *frameRate = codec.maxFramerate;
  if (!scopeSet_.load()) return;
  uint32_t capped = *target;
  uint32_t levelRate = 0;
  if (!selector_.LevelAtSize(codec.width, codec.height, &capped, &levelRate)) return;
  *target = capped;
  if (arsEnabled_.load() != 0 && arsCtrlFps_.load() != 0 && levelRate != 0) {
    *frameRate = levelRate;
  }
}

int32_t ViEEncoder::SetBitrate(uint32_t targetKbit, uint32_t encoderKbit) {
  if (vcm_ == nullptr) return -1;
  uint32_t target = targetKbit;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t frameRate = 0;
  VideoCodec copy;
  {
    CriticalSectionScoped cs(dataLock_);
    copy = sendCodec_;
  }
  // The selector chooses the size for every new rate once the levels are
  // known; the adaptive-resolution switches are remembered and handed to
  // the coding module's quality-mode state, which does not resize by itself.
  if (scopeSet_.load()) {
    uint32_t capped = targetKbit;
    selector_.GetResolution(&capped, &width, &height, &frameRate, 0);
    // Levels configured with sizes and frame rates but no bit-rate range
    // (the encoder parameters alone, before any quality-mode ranges) have
    // a maximum of 0: their cap would turn every target into 0 and stop
    // the stream. Such a row picks the size and frame rate; the target
    // stays as given. A row with a range caps it to its maximum.
    if (capped != 0) target = capped;
  } else {
    // Without a scope table the selector has no row to answer with (it
    // would say 0 x 0 at 0 kbit/s and stop the stream): the send codec's
    // size and frame rate stay, at the target rate.
    FixedSizeRates(copy, &target, &width, &height, &frameRate);
  }
  const uint32_t sendRate = target < encoderKbit ? target : encoderKbit;
  copy.startBitrate = sendRate;
  copy.width = static_cast<uint16_t>(width);
  copy.height = static_cast<uint16_t>(height);
  copy.maxFramerate = static_cast<uint8_t>(frameRate);
  arsWidth_ = width;
  arsHeight_ = height;
  arsFrameRate_ = frameRate;
  JudgeNeedToDeliverFrameToEncode(sendRate);
  if (sendRate != 0 && sendRate == lastApplied_.startBitrate && copy.width == lastApplied_.width &&
      copy.height == lastApplied_.height && copy.maxFramerate == lastApplied_.maxFramerate) {
    return 0;
  }
  const uint32_t diff = sendRate > lastApplied_.startBitrate ? sendRate - lastApplied_.startBitrate
                                                             : lastApplied_.startBitrate - sendRate;
  if (diff > kAdaptTraceDeltaKbit) {
    ADAPT_TRACE(kTraceTypeSend, kTraceInfo,
                "id(%d), output sendBitrate:%d height:%d width:%d maxFramerate:%d "
                "_needToEncode:%d, arsBitrate %d, encBitrate %d",
                channelId_, static_cast<int>(sendRate), copy.height, copy.width,
                copy.maxFramerate, needToEncode_.load(), static_cast<int>(target),
                static_cast<int>(encoderKbit));
  }
  if (vcm_->SetSendCodec(copy) == 0) lastApplied_ = copy;
  return 0;
}

void ViEEncoder::JudgeNeedToDeliverFrameToEncode(uint32_t rate) {
  if (rate != 0 && needToEncode_.load() == 0) {
    ADAPT_TRACE(kTraceTypeSend, kTraceInfo, "Recover deliver frame to encode channelId(%d)",
                channelId_);
    SendKeyFrame();
  }
  needToEncode_ = rate != 0 ? 1 : 0;
}

int32_t ViEEncoder::EnableARS(int32_t flag) {
  arsEnabled_ = flag != 0 ? 1 : 0;
  return vcm_ != nullptr ? vcm_->StoreSendOption(flag) : -1;
}

int32_t ViEEncoder::EnableARSCtrlSize(int32_t flag) {
  arsCtrlSize_ = flag != 0 ? 1 : 0;
  return vcm_ != nullptr ? vcm_->EnableARSCtrlFrameSize(flag) : -1;
}

int32_t ViEEncoder::EnableARSCtrlFps(int32_t flag) {
  arsCtrlFps_ = flag != 0 ? 1 : 0;
  return vcm_ != nullptr ? vcm_->EnableARSCtrlFrameRate(flag) : -1;
}

int32_t ViEEncoder::EnableComplementVideoARS(int32_t flag) {
  complementArs_ = flag;
  return vcm_ != nullptr ? vcm_->EnableComplementVideoARS(flag) : -1;
}

int32_t ViEEncoder::SetARSFramerateRange(uint32_t maxFrameRate, uint32_t minFrameRate) {
  return vcm_ != nullptr ? vcm_->SetQmComplementParams(maxFrameRate, minFrameRate) : -1;
}

int32_t ViEEncoder::SetARSFramesizeRange(uint32_t count, const uint32_t* widths,
                                         const uint32_t* heights, const uint32_t* minFrameRates,
                                         const uint32_t* maxFrameRates) {
  if (vcm_ == nullptr) return -1;
  return vcm_->SetQmResolutionTable(count, widths, heights, minFrameRates, maxFrameRates);
}

int32_t ViEEncoder::SetImageScaleType(int32_t type) {
  // The processing module's scale type is its resampler's mode: 0 the
  // fixed-factor path, 2 the default, 6 every frame passed through.
  constexpr int32_t kMaxScaleType = 6;
  if (preprocessor_ == nullptr || type < 0 || type > kMaxScaleType) return -1;
  preprocessor_->SetScaleMode(type);
  return 0;
}

int32_t ViEEncoder::SetUpResampleCallback(ViEUpResample* callback) {
  {
    CriticalSectionScoped cs(upResampleLock_);
    upResample_ = callback;
  }
  upResampleCalls_.WaitForCallsElsewhereOrDefer();
  return 0;
}

int32_t ViEEncoder::EnableMirrorLeftRight(int32_t enable) {
  if (preprocessor_ == nullptr) return -1;
  preprocessor_->EnableMirror(enable);
  return 0;
}

int32_t ViEEncoder::SetEnable16BitCrop(int32_t enable) {
  if (preprocessor_ == nullptr) return -1;
  preprocessor_->SetEnable16BitCrop(enable);
  return 0;
}

int32_t ViEEncoder::SetDataConfMode(int32_t mode) {
  return vcm_ != nullptr ? vcm_->SetDataConfMode(mode) : -1;
}

int32_t ViEEncoder::GetLastEncodedCodecType(int32_t* codecType) {
  if (vcm_ == nullptr || codecType == nullptr) return -1;
  vcm_->LastEncodedCodecType(codecType);
  return 0;
}

int32_t ViEEncoder::UpdateProtectionMethod() {
  // The encoder object runs no protection method of its own.
  ADAPT_TRACE(kTraceTypeModule, kTraceInfo, "UpdateProtectionMethod");
  return 0;
}

int32_t ViEEncoder::SetScope(const ViEScopeRecord& record) {
  ADAPT_TRACE(kTraceTypeModule, kTraceDebug, "SetScope width:%u height:%u", record.maxWidth,
              record.maxHeight);
  VideoScopeTable table;
  const uint32_t rows =
      record.rowCount < ViEScopeRecord::kMaxRows ? record.rowCount : ViEScopeRecord::kMaxRows;
  table.rows = rows;
  for (uint32_t i = 0; i < rows; ++i) {
    const uint32_t* r = record.rows[i];
    ADAPT_TRACE(kTraceTypeModule, kTraceDebug, "%d streamBitrate: %d %d %d %d %d %d",
                static_cast<int>(i), r[0], r[1], r[2], r[3], r[4], r[5]);
    table.width[i] = r[0];
    table.height[i] = r[1];
    table.minFrameRate[i] = r[2];
    table.maxFrameRate[i] = r[3];
    table.minBitRate[i] = r[4];
    table.maxBitRate[i] = r[5];
  }
  selector_.SetMaxResolution(record.maxWidth, record.maxHeight);
  selector_.SetScopeTable(table, 1);
  scopeSet_ = rows != 0;
  return 0;
}

int32_t ViEEncoder::RemakePreAnalyser(uint32_t width, uint32_t height) {
  if (preAnalysis_ != nullptr) {
    IQZ264PreA_Delete(preAnalysis_);
    preAnalysis_ = nullptr;
  }
  QZ264PreA_InitParam init;
  std::memset(&init, 0, sizeof(init));
  init.pUserData = 0;
  init.iMaxWidth = static_cast<int32_t>(width);
  init.iMaxHeight = static_cast<int32_t>(height);
  init.MallocFxn = H264EncoderMalloc;
  init.FreeFxn = H264EncoderFree;
  init.LogFxn = H264EncoderLog;
  init.iReserved = 0;
  const int32_t created = static_cast<int32_t>(IQZ264PreA_Create(&preAnalysis_, &init));
  if (created != 0) preAnalysis_ = nullptr;
  preAnalysisWidth_ = init.iMaxWidth;
  preAnalysisHeight_ = init.iMaxHeight;
  return created;
}

bool ViEEncoder::PreAnalyserSize(int32_t* width, int32_t* height) {
  CriticalSectionScoped cs(preAnalysisLock_);
  if (preAnalysis_ == nullptr) return false;
  if (width != nullptr) *width = preAnalysisWidth_;
  if (height != nullptr) *height = preAnalysisHeight_;
  return true;
}

int32_t ViEEncoder::MotionAnalyze(const VideoFrame& frame) {
  double measures[2] = {0.0, 0.0};
  bool measured = false;
  {
    CriticalSectionScoped cs(preAnalysisLock_);
    if (preAnalysis_ != nullptr) {
      const uint32_t w = frame.width;
      const uint32_t h = frame.height;
      const uint64_t luma = static_cast<uint64_t>(w) * h;
      // A picture shorter than its I420 size is not read.
      if (frame.Buffer() == nullptr || w == 0 || h == 0 || frame.Length() < luma * 3 / 2) return -1;
      if (static_cast<int32_t>(w) != preAnalysisWidth_ ||
          static_cast<int32_t>(h) != preAnalysisHeight_) {
        ADAPT_TRACE(kTraceTypeModule, kTraceInfo, "prea_width %d, prea_height %d Width %d,Height %d ",
                    preAnalysisWidth_, preAnalysisHeight_, static_cast<int32_t>(w),
                    static_cast<int32_t>(h));
        RemakePreAnalyser(w, h);
      }
      if (preAnalysis_ != nullptr) {
        const uint8_t* y = frame.Buffer();
        QZ264PreA_InArgs in;
        std::memset(&in, 0, sizeof(in));
        in.pucY = y;
        in.pucU = y + luma;
        in.pucV = y + luma * 5 / 4;
        in.isIdr = 0;
        if (IQZ264_PreAnalyse(preAnalysis_, &in, measures) != 0) return -1;
        measured = true;
      }
    }
  }
  // Without a pre-analyser the coding module's encoder supplies the two
  // measures of its last frame.
  if (!measured && (vcm_ == nullptr || vcm_->MotionAnalyze(&measures[0], &measures[1]) != 0)) {
    return -1;
  }
  return MotionLevel(measures[0], measures[1]);
}

int32_t ViEEncoder::RegisterHardEncoderErrorCB(void* user, EncoderEventCallback callback) {
  {
    CriticalSectionScoped cs(eventLock_);
    ADAPT_TRACE(kTraceTypeModule, kTraceInfo, "RegisterHardEncoderErrorCB");
    hardErrorUser_ = user;
    hardErrorCallback_ = callback;
  }
  eventCalls_.WaitForCallsElsewhereOrDefer();
  return 0;
}

int32_t ViEEncoder::RegisterMotionCB(void* user, EncoderEventCallback callback) {
  {
    CriticalSectionScoped cs(eventLock_);
    ADAPT_TRACE(kTraceTypeModule, kTraceInfo, "RegisterMotionCB");
    motionUser_ = user;
    motionCallback_ = callback;
  }
  eventCalls_.WaitForCallsElsewhereOrDefer();
  return 0;
}

void ViEEncoder::HardEncoderErrorNotify(int32_t code) {
  std::optional<CallGate::Call> call;
  EncoderEventCallback callback = nullptr;
  void* user = nullptr;
  {
    CriticalSectionScoped cs(eventLock_);
    callback = hardErrorCallback_;
    user = hardErrorUser_;
    if (callback != nullptr) call.emplace(eventCalls_);
  }
  if (callback == nullptr) return;
  ADAPT_TRACE(kTraceTypeModule, kTraceInfo,
              "HardEncoderErrorNotify engineId:%d, channelId:%d, errorCode:%d", engineId_,
              channelId_, code);
  int32_t record = code;
  callback(user, kEncoderEventHardError, &record);
}

void ViEEncoder::MotionChangedNotify(int32_t motionType, uint32_t width, uint32_t height) {
  std::optional<CallGate::Call> call;
  EncoderEventCallback callback = nullptr;
  void* user = nullptr;
  {
    CriticalSectionScoped cs(eventLock_);
    callback = motionCallback_;
    user = motionUser_;
    if (callback != nullptr) call.emplace(eventCalls_);
  }
  if (callback == nullptr) return;
  uint32_t record[3] = {motionType != 0 ? 1u : 0u, width, height};
  ADAPT_TRACE(kTraceTypeModule, kTraceInfo, "MotionChangedNotify motionType:%d, width:%u, height:%u",
              motionType, width, height);
  callback(user, kEncoderEventMotion, record);
}

int32_t ViEEncoder::SetChrEncoderParams(const int32_t* params) {
  if (params == nullptr) {
    ADAPT_TRACE(kTraceTypeModule, kTraceKeyError, "NULL == pstChrEncParams");
    return -1;
  }
  if (vcm_ != nullptr) vcm_->SetChrEncoderParams(params);
  return 0;
}

int32_t ViEEncoder::EnableEmptyFrame(int32_t flag) {
  if (vcm_ == nullptr) return -1;
  return vcm_->SetMediaOptMode(static_cast<uint8_t>(flag));
}

int32_t ViEEncoder::GetCurEncInfo(int32_t kind, uint32_t* width, uint32_t* height,
                                  uint32_t* frameRate, uint32_t* bitRate, int32_t* windowMs) {
  if (vcm_ == nullptr) return -1;
  vcm_->InputFrameSize(width, height);
  vcm_->SentBitrateAndFrameRate(kind, frameRate, bitRate, windowMs);
  return 0;
}

int32_t ViEEncoder::SendStatistics(uint32_t bitRateKbit, uint32_t frameRate) {
  (void)bitRateKbit;
  (void)frameRate;
  return 0;  // no observer is attached
}

void ViEEncoder::DeliverFrameForDataChannel(VideoFrame& frame, uint32_t rtpTimeStamp) {
  // A data-stream frame already at the send size skips the preprocessor
  // (and so its decimation).
  RunInputHooks(frame, true);
  uint32_t width = 0;
  uint32_t height = 0;
  TargetSize(frame.width, frame.height, &width, &height);
  frame.targetWidth = width;
  frame.targetHeight = height;
  // It goes out with the RTP time stamp every other frame gets (the frame's
  // time at 90 kHz), not with the frame's own stamp: a capture's is its
  // time in milliseconds, a camera module leaves none. The provider's
  // other consumers find its own stamp again.
  const uint32_t ownStamp = frame.timeStamp;
  frame.timeStamp = rtpTimeStamp;
  if (vcm_->AddVideoFrame(frame, nullptr) != 0) {
    ADAPT_TRACE(kTraceTypeModule, kTraceError,
                "Error encoding frame width:%d, height:%d, timestamp:%u",
                static_cast<int>(frame.width), static_cast<int>(frame.height), rtpTimeStamp);
  }
  frame.timeStamp = ownStamp;
}

int32_t ViEEncoder::InitRecordParams(ViEEncodedRecordSlot* slot) {
  CriticalSectionScoped cs(recorderLock_);
  recordSlot_ = slot;
  return 0;
}

int32_t ViEEncoder::StartRecord(int32_t mode) {
  CriticalSectionScoped cs(recorderLock_);
  recordState_ = 1;
  recordMode_ = mode;
  recordWaitKeyFrame_ = 1;
  return 0;
}

int32_t ViEEncoder::PauseRecord() {
  CriticalSectionScoped cs(recorderLock_);
  recordState_ = 2;
  return 0;
}

int32_t ViEEncoder::StopRecord() {
  CriticalSectionScoped cs(recorderLock_);
  recordState_ = 3;
  recordWaitKeyFrame_ = 0;
  return 0;
}

int32_t ViEEncoder::RecordEncodedData(int32_t frameType, uint32_t timeStamp, const uint8_t* data,
                                      uint32_t length) {
  CriticalSectionScoped cs(recorderLock_);
  if (recordState_ != 1 || recordSlot_ == nullptr) return 0;
  ViEEncodedRecordSlot& slot = *recordSlot_;
  // The reader holds the slot: its release wakes this wait.
  const int32_t state = slot.state.WaitWhile(kEncRecordReading);
  if (state == kEncRecordWriting) {
    ADAPT_TRACE(kTraceTypeModule, kTraceError,
                "Some error happen, the share memory status is still STREAM_MEMORY_STATUS_FILISH");
    return -1;
  }
  if (state != kEncRecordFree && state != kEncRecordFull && state != kEncRecordReleased) return 0;
  slot.state = kEncRecordWriting;
  if (recordWaitKeyFrame_ != 0 && frameType != kEngineFrameKey) {
    slot.state = kEncRecordFree;
    ADAPT_TRACE(kTraceTypeModule, kTraceInfo, "This frame is not keyframe, give up this frame data");
    return 0;
  }
  if (frameType == kEngineFrameKey) recordWaitKeyFrame_ = 0;
  // A frame longer than the slot's buffer is refused and the slot left
  // free: it never announces more bytes than it holds.
  if (slot.data == nullptr || data == nullptr || length > kRecordSlotBytes) {
    ADAPT_TRACE(kTraceTypeModule, kTraceError, "[ERR] memcpy_s failed!");
    slot.state = kEncRecordFree;
    return 0;
  }
  std::memcpy(slot.data, data, length);
  slot.length = length;
  slot.frameType = frameType;
  slot.timeStamp = timeStamp;
  slot.codec = recorderCodec_;
  {
    CriticalSectionScoped data(dataLock_);
    slot.width = sendCodec_.width;
    slot.height = sendCodec_.height;
  }
  slot.state = kEncRecordFull;
  return 0;
}

}  // namespace oxe_engine
