// Creation, the static operations and the periodic work of the coding
// module.
#include "video_engine/video_coding/video_coding_impl.h"

#include <new>
#include <optional>

#include "video_engine/system/critical_section_wrapper.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_coding/codec_list.h"
#include "video_engine/video_coding/frame_buffer.h"
#include "video_engine/video_coding/vcm_trace.h"
#include "video_engine/video_coding/video_coding_errors.h"

namespace oxe_engine {

VideoCodingModule* VideoCodingModule::Create(int32_t id, int32_t role, platform::os::Clock* clock) {
  OXEV_TRACE(kVcmTraceTypeCoding, kTraceInfo, VcmTraceId(id), "VideoCodingModule::Create()");
  return new (std::nothrow) VideoCodingModuleImpl(id, role, clock);
}

void VideoCodingModule::Destroy(VideoCodingModule* module) {
  if (module == nullptr) return;
  OXEV_TRACE(kVcmTraceTypeCoding, kTraceInfo, -1, "VideoCodingModule::Destroy()");
  delete module;
}

int32_t VideoCodingModule::IsSupportH265Scc() {
  OXEV_TRACE(kVcmTraceTypeCoding, kTraceDebug, -1, "IsSupportH265Scc");
  return 1;
}

int32_t VideoCodingModule::IsSupportHardCodec(int32_t codecType) {
  OXEV_TRACE(kVcmTraceTypeCoding, kTraceDebug, -1, "IsSupportHardCodec");
  return VCMCodecList::IsSupportHardCodec(codecType);
}

int32_t VideoCodingModule::Codec(int32_t listId, VideoCodec* codec) {
  OXEV_TRACE(kVcmTraceTypeCoding, kTraceDebug, -1, "Codec");
  if (codec == nullptr) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, -1, "codec == NULL");
    return VCM_PARAMETER_ERROR;
  }
  return VCMCodecList::Codec(listId, codec);
}

void VideoCodingModule::SetH264HardCodecBlacklist(const std::vector<std::string>& list) {
  VCMCodecList::SetH264HardCodecBlacklist(list);
}

void VideoCodingModule::SetH265HardCodecBlacklist(const std::vector<std::string>& list) {
  VCMCodecList::SetH265HardCodecBlacklist(list);
}

void VideoCodingModule::HardCodecUpdateNotifyEx(int32_t codecType, uint32_t value) {
  VCMCodecList::HardCodecUpdateNotifyEx(codecType, value);
}

int32_t VideoCodingModule::RegisterHardCodecUpdateCB(uint64_t userId,
                                                     void (*callback)(uint64_t, uint32_t, void*)) {
  return VCMCodecList::RegisterHardCodecUpdateCB(userId, callback);
}

int32_t VideoCodingModule::SetCodecContext(void* context) {
  VCMCodecList::SetCodecContext(context);
  return VCM_OK;
}

VideoCodingModuleImpl::VideoCodingModuleImpl(int32_t id, int32_t role, platform::os::Clock* clock)
    : id_(id),
      role_(role),
      clock_(clock != nullptr ? clock : platform::os::Clock::Process()),
      receiveCritSect_(CriticalSectionWrapper::Create()),
      decoderCritSect_(CriticalSectionWrapper::Create()),
      timing_(id, 1, nullptr, clock_),
      timing2_(id, 2, &timing_, clock_),
      decodedFrameCallback_(&timing_, id, clock_),
      dualDecodedFrameCallback_(&timing2_, id, clock_),
      sendCritSect_(CriticalSectionWrapper::Create()),
      encoderCritSect_(CriticalSectionWrapper::Create()),
      encodedFrameCallback_(id),
      mediaOpt_(id, clock_),
      mediaOptCritSect_(CriticalSectionWrapper::Create()),
      sendStatsCritSect_(CriticalSectionWrapper::Create()),
      codecDataBase_(id, clock_),
      statusTimer_(kStatusPeriodMs, clock_),
      longTermStatsTimer_(kLongTermStatsPeriodMs, clock_),
      frameTypeCritSect_(CriticalSectionWrapper::Create()),
      recordCritSect_(CriticalSectionWrapper::Create()),
      qmResolution_(id),
      windowCritSect_(CriticalSectionWrapper::Create()) {
  ClearVideoCodec(&receiveCodec_);
  fpsWindowStartMs_ = NowMs();
  decodedFrameCallback_.SetAsyncInfoCallback(this);
  encodedFrameCallback_.SetMediaOpt(&mediaOpt_, mediaOptCritSect_);
}

VideoCodingModuleImpl::~VideoCodingModuleImpl() {
  // The codecs stop (and their threads deliver nothing more) before the
  // callbacks they deliver into go away.
  codecDataBase_.Reset();
  delete frameBuffer_;
  delete frameChangedCallback_;
  delete freezeCallback_;
  delete ptChangedCallback_;
  delete[] decodedImageCopy_;
  delete windowCritSect_;
  delete recordCritSect_;
  delete frameTypeCritSect_;
  delete sendStatsCritSect_;
  delete mediaOptCritSect_;
  delete encoderCritSect_;
  delete sendCritSect_;
  delete decoderCritSect_;
  delete receiveCritSect_;
}

int32_t VideoCodingModuleImpl::TimeUntilNextProcess() {
  const int64_t a = statusTimer_.TimeUntilProcess();
  const int64_t b = longTermStatsTimer_.TimeUntilProcess();
  return static_cast<int32_t>(a < b ? a : b);
}

int32_t VideoCodingModuleImpl::Process() {
  if (statusTimer_.TimeUntilProcess() == 0) {
    statusTimer_.Processed();
    if (role_ == kVcmRoleSend) {
      SendStatus();
    } else {
      ReceiveStatus();
    }
  }
  if (longTermStatsTimer_.TimeUntilProcess() == 0) {
    longTermStatsTimer_.Processed();
    if (role_ == kVcmRoleSend) {
      bool hasEncoder = false;
      {
        CriticalSectionScoped cs(sendCritSect_);
        hasEncoder = encoder_ != nullptr;
      }
      if (hasEncoder) {
        CriticalSectionScoped cs(mediaOptCritSect_);
        mediaOpt_.UpdateLongTermStatistics();
      }
    }
  }
  if (role_ != kVcmRoleSend) {
    bool sizeKnown = false;
    {
      CriticalSectionScoped rc(recordCritSect_);
      sizeKnown = lastWidth_ != 0 && lastHeight_ != 0;
    }
    CriticalSectionScoped cs(receiveCritSect_);
    if (decoder_ != nullptr && sizeKnown) decoder_->UpdateFrameRateStatistics();
  }
  return 0;
}

void VideoCodingModuleImpl::SendStatus() {
  uint16_t codecWidth = 0;
  uint16_t codecHeight = 0;
  float bitRate = 0.0f;
  uint32_t keys = 0;
  uint32_t deltas = 0;
  {
    CriticalSectionScoped cs(mediaOptCritSect_);
    mediaOpt_.CodecSize(&codecWidth, &codecHeight);
    int32_t window = 0;
    bitRate = mediaOpt_.SentBitRate(VCMMediaOptimization::kCurrent, &window);
    mediaOpt_.SentFrameCount(&keys, &deltas);
  }
  uint32_t inputWidth = 0;
  uint32_t inputHeight = 0;
  int32_t codecType = kVideoCodecUnknown;
  {
    CriticalSectionScoped cs(sendCritSect_);
    inputWidth = inputWidth_;
    inputHeight = inputHeight_;
    codecType = sendCodecType_;
  }
  const uint32_t rounded = static_cast<uint32_t>(bitRate + 0.5f);
  const uint32_t total = keys + deltas;
  const uint32_t period = total - lastFrameTotal_;
  lastFrameTotal_ = total;
  encodedFramesInPeriod_ = period;
  OXEV_TRACE(kTraceTypeTrace, kTraceInfo, VcmTraceId(id_),
             "[Enc_Status]id(%x) codecType(%d) codecW(%d) codecH(%d) W(%d) H(%d) EncbitRate(%d) "
             "EncframeRate(%d) EncodeKeyFrames(%d) EncodedNonKeyFrames(%d)",
             static_cast<unsigned>(id_ & 0xFFFF), codecType, codecWidth, codecHeight,
             static_cast<int>(inputWidth), static_cast<int>(inputHeight),
             static_cast<int>(rounded), static_cast<int>(period), static_cast<int>(keys),
             static_cast<int>(deltas));
  VCMSendStatisticsCallback* callback = nullptr;
  std::optional<CallGate::Call> call;
  {
    CriticalSectionScoped cs(sendStatsCritSect_);
    callback = sendStatsCallback_;
    if (callback != nullptr) call.emplace(sendCalls_);
  }
  if (callback != nullptr) callback->SendStatistics(rounded, period);
}

}  // namespace oxe_engine
