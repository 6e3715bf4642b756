/*
 * Classifies a sent picture by size and content and keeps a running bit budget for the frames
 * encoded from it. A base class turns pixel counts into image types and bit-rate ratios, and
 * prediction measures into low, default or high classes. One derived class validates and stores
 * the send settings, then charges each encoded frame against a virtual buffer; another refreshes
 * the content classes and remembers the inputs of a protection calculation. The last class stands
 * apart and holds a frame-size table with the current size. Results stay in members for the owner
 * to read.
 */
#include "video_engine/video_coding/qm_select.h"

#include <algorithm>
#include <new>

#include "platform/os/step_clock.h"
#include "support/securec/securec.h"
#include "video_engine/video_coding/vcm_trace.h"
#include "video_engine/video_coding/video_coding_errors.h"

namespace oxe_engine {

namespace {

// Upper pixel-count bounds of image types 0..7; anything larger is type 8.
constexpr uint64_t kImageTypeBounds[VCMQmMethod::kImageTypes - 1] = {
    57600, 137088, 240000, 356352, 548352, 806400, 1152000, 1920000};
// Reference pixel count of each image type.
constexpr float kImageTypeReference[VCMQmMethod::kImageTypes] = {
    19200, 76800, 168960, 307200, 405504, 691200, 921600, 1382400, 2073600};

// The comparisons with these limits are strict, so a value equal to a limit falls in the default
// class.
constexpr float kLowMotion = 0.04f;
constexpr float kHighMotion = 0.075f;
constexpr float kLowSpatial = 0.025f;
constexpr float kHighSpatial = 0.035f;
constexpr float kLargeImageSpatialScale = 0.9f;
constexpr uint8_t kLastSmallImageType = 3;
constexpr float kLowBufferShare = 0.06f;  // of the bit rate
constexpr uint32_t kDefaultComplementMax = 30;
constexpr uint32_t kDefaultComplementMin = 1;

// Stops at INT32_MAX, because signed overflow would be undefined behaviour.
int32_t Saturating(int32_t count) { return count < INT32_MAX ? count + 1 : count; }

}  // namespace

// ---- VCMQmMethod ----

VCMQmMethod::VCMQmMethod() : contentMetrics_(new (std::nothrow) VideoContentMetrics()) {}

// The destructor is pure virtual yet needs this body, since each derived destructor calls it.
VCMQmMethod::~VCMQmMethod() { delete contentMetrics_; }

void VCMQmMethod::Reset() {
  motion_.Reset();
  spatial_.Reset();
}

void VCMQmMethod::UpdateContentMetrics(const VideoContentMetrics& metrics) {
  // The constructor allocates with non-throwing new, so a null record is a lasting state that the
  // readers of the record check for too.
  if (contentMetrics_ != nullptr) {
    *contentMetrics_ = metrics;
  }
}

uint8_t VCMQmMethod::GetImageType(uint32_t width, uint32_t height) {
  const uint64_t pixels = uint64_t{width} * height;
  uint8_t type = kImageTypes - 1;
  // The bounds ascend and are exclusive, so the first one above the pixel count decides: 640 x 360
  // is 230400 pixels, not below 137088 but below 240000, hence type 2.
  for (uint8_t i = 0; i < kImageTypes - 1; ++i) {
    if (pixels < kImageTypeBounds[i]) {
      type = i;
      break;
    }
  }
  OXEV_TRACE(kVcmTraceTypeCoding, kTraceInfo, -1, "---ARS--- native width %u height %u imagetype %u",
             width, height, static_cast<unsigned>(type));
  return type;
}

uint8_t VCMQmMethod::UpdateBitrateRation(uint32_t width, uint32_t height) {
  const uint8_t type = GetImageType(width, height);
  // For 640 x 360 the reference is 168960, giving a ratio of about 1.36 and a factor of about
  // 1.23. 1280 x 720 equals its reference and keeps 1.0.
  const float ratio = static_cast<float>(uint64_t{width} * height) / kImageTypeReference[type];
  // Sizes well above their class's reference need more bits, well below
  // fewer; the correction is bounded both ways.
  float factor = 1.0f;
  if (ratio > 1.1f) {
    factor = std::min(0.9f * ratio, 1.5f);
  } else if (ratio < 0.8f) {
    factor = std::max(1.2f * ratio, 0.5f);
  }
  maxBitrateRatio_ = factor;
  OXEV_TRACE(kVcmTraceTypeCoding, kTraceInfo, -1,
             "---ARS--- native width %u height %u imagetype %u resolution ratio %3.2f "
             "_MaxBitrateRatio change to %3.2f",
             width, height, static_cast<unsigned>(type), static_cast<double>(ratio),
             static_cast<double>(factor));
  // The type is only returned; imageType_, which Spatial() reads, is set separately by
  // Initialize().
  return type;
}

void VCMQmMethod::MotionNFD() {
  // Without a record the magnitude counts as zero, which yields the low class rather than the
  // default one.
  motion_.value = contentMetrics_ != nullptr ? contentMetrics_->motion_magnitude : 0.0f;
  if (motion_.value < kLowMotion) {
    motion_.level = kQmLow;
  } else if (motion_.value > kHighMotion) {
    motion_.level = kQmHigh;
  } else {
    motion_.level = kQmDefault;
  }
  OXEV_TRACE(kVcmTraceTypeCoding, kTraceInfo, -1, "---ARS--MotionNFD---,_motion.value:%f,_motion.level:%d",
             static_cast<double>(motion_.value), motion_.level);
}

void VCMQmMethod::Spatial() {
  VideoContentMetrics m;
  if (contentMetrics_ != nullptr) m = *contentMetrics_;
  spatial_.value = (m.spatial_pred_err + m.spatial_pred_err_h + m.spatial_pred_err_v) / 3.0f;
  // Large pictures show the same detail with smaller prediction errors.
  const float scale = imageType_ > kLastSmallImageType ? kLargeImageSpatialScale : 1.0f;
  // From image type 4 up the limits shrink to 0.0315 and 0.0225, so a mean error of 0.033 is high
  // there but default for types 0 to 3.
  if (spatial_.value > kHighSpatial * scale) {
    spatial_.level = kQmHigh;
  } else if (spatial_.value < kLowSpatial * scale) {
    spatial_.level = kQmLow;
  } else {
    spatial_.level = kQmDefault;
  }
  OXEV_TRACE(kVcmTraceTypeCoding, kTraceInfo, -1,
             "---ARS--Spatial---,_spatial.value:%f,spatialErr:%f,spatialErrH:%f,spatialErrV:%f,"
             "_spatial.level:%d",
             static_cast<double>(spatial_.value), static_cast<double>(m.spatial_pred_err),
             static_cast<double>(m.spatial_pred_err_h), static_cast<double>(m.spatial_pred_err_v),
             spatial_.level);
}

// ---- VCMQmResolution ----

VCMQmResolution::VCMQmResolution(platform::os::Clock* clock) {
  complementMaxFrameRate_ = kDefaultComplementMax;
  complementMinFrameRate_ = kDefaultComplementMin;
  createdMs_ = (clock != nullptr ? clock : platform::os::Clock::Process())->NowMs();
  // A virtual call in a constructor resolves to this class's own version. init_ is still 0 here,
  // so the counters simply keep their zero initialisers.
  Reset();
}

VCMQmResolution::~VCMQmResolution() = default;

void VCMQmResolution::Reset() {
  targetBitRate_ = 0.0f;
  userFrameRate_ = 0.0f;
  // Forgetting the first rate makes the next Initialize() take its per-frame budget from the new
  // rate alone, without averaging.
  firstFrameRate_ = 0.0f;
  perFrameBandwidth_ = 0.0f;
  bufferLevel_ = 0.0f;
  if (init_ != 0) {
    sumEncodedBytes_ = 0;
    frameCnt_ = 0;
    lowBufferCnt_ = 0;
  }
  VCMQmMethod::Reset();
}

int32_t VCMQmResolution::Initialize(uint32_t width, uint32_t height, int32_t effectPriority,
                                    uint32_t bUsing360p, float bitRate, float userFrameRate) {
  // The negated comparisons also refuse a frame rate that is not a number.
  if (!(userFrameRate <= kMaxFrameRate) || !(userFrameRate >= kMinFrameRate) || width < kMinSide ||
      width > kMaxWidth || height < kMinSide || height > kMaxHeight) {
    // Refused before any member is written, so a failed call leaves the earlier settings in force.
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceWarning, -1,
               "---ARS--- paras error width:%d height:%d userFrameRate:%f", static_cast<int>(width),
               static_cast<int>(height), static_cast<double>(userFrameRate));
    return VCM_PARAMETER_ERROR;
  }
  OXEV_TRACE(kVcmTraceTypeCoding, kTraceInfo, -1,
             "---ARS--- enter bitRate:%f width:%u height:%u userFrameRate:%f bUsing360p:%u!",
             static_cast<double>(bitRate), width, height, static_cast<double>(userFrameRate),
             bUsing360p);
  targetBitRate_ = bitRate;
  userFrameRate_ = userFrameRate;
  // The fraction is cut off: 29.97 is stored as 29. The range check above guarantees that the
  // value fits.
  qm_.temporalFact = static_cast<uint16_t>(userFrameRate);
  frameRateWord_ = static_cast<uint16_t>(userFrameRate);
  width_ = width;
  height_ = height;
  effectPriority_ = effectPriority;
  aspectRatio_ = static_cast<float>(width) / static_cast<float>(height);
  imageType_ = GetImageType(width, height);
  if (bUsing360p == 1) {
    qm_.using360pA = 1;
    qm_.using360pB = 1;
  }
  UpdateBitrateRation(width, height);
  nativeWidth_ = width;
  nativeHeight_ = height;

  // The buffer counts kilobits and starts with half a second's worth: 300 at 600 kbit/s.
  bufferLevel_ = 0.5f * bitRate;
  bitRatePerFrame_ = bitRate / userFrameRate;
  // Example at 600 kbit/s: a first call with 30 frames per second gives 20 kbit per frame. A later
  // call with 15 gives 0.5 * (40 + 20) = 30, and the first rate stays 30 until Reset().
  if (firstFrameRate_ > 0.0f) {
    // Averaging with the first rate keeps the budget from swinging when the
    // user's rate changes mid-call.
    perFrameBandwidth_ = 0.5f * (bitRatePerFrame_ + bitRate / firstFrameRate_);
  } else {
    perFrameBandwidth_ = bitRatePerFrame_;
    firstFrameRate_ = userFrameRate;
  }
  init_ = 1;
  sumEncodedBytes_ = 0;
  frameCnt_ = 0;
  lowBufferCnt_ = 0;
  OXEV_TRACE(kVcmTraceTypeCoding, kTraceInfo, -1,
             "---ARS-codec user set-----,bitRate:%f,width:%d,height:%d,userFrameRate%f",
             static_cast<double>(bitRate), static_cast<int>(width), static_cast<int>(height),
             static_cast<double>(userFrameRate));
  return VCM_OK;
}

void VCMQmResolution::UpdateEncodedSize(uint32_t encodedBytes) {
  sumEncodedBytes_ += encodedBytes;
  frameCnt_ = Saturating(frameCnt_);
  // Each frame earns its budget and pays its size in kilobits: with a budget of 20, a 5000-byte
  // frame costs 40 and lowers the level by 20. The level is not clamped, so it can go negative or
  // grow past its start.
  bufferLevel_ += perFrameBandwidth_ - 8.0f * static_cast<float>(encodedBytes) / 1000.0f;
  // Counts the frames after which the level is at or below 6 percent of the bit rate, such as 36
  // kbit at 600 kbit/s.
  if (kLowBufferShare * targetBitRate_ >= bufferLevel_) {
    lowBufferCnt_ = Saturating(lowBufferCnt_);
  }
}

void VCMQmResolution::EnableARSCtrlFrameSize(int32_t enable) {
  ctrlFrameSize_ = enable;
  OXEV_TRACE(kVcmTraceTypeCoding, kTraceInfo, -1, "---ARS----EnableARSCtrlFrameSize:%d", enable);
}

void VCMQmResolution::EnableARSCtrlFrameRate(int32_t enable) {
  ctrlFrameRate_ = enable;
  OXEV_TRACE(kVcmTraceTypeCoding, kTraceInfo, -1, "---ARS----EnableARSCtrlFrameRate:%d", enable);
}

void VCMQmResolution::EnableComplementVideoARS(int32_t enable) {
  complementVideo_ = enable;
  OXEV_TRACE(kVcmTraceTypeCoding, kTraceInfo, -1, "---ARS----EnableARSCtrComplementVideolFrameRate:%d",
             enable);
}

void VCMQmResolution::SetQmComplementParams(uint32_t maxFrameRate, uint32_t minFrameRate) {
  // EnableARSCtrlFrameRate() must have been called with a nonzero value first; otherwise the
  // limits are dropped silently and the previous ones, initially 30 and 1, remain.
  if (minFrameRate <= maxFrameRate && ctrlFrameRate_ != 0) {
    complementMaxFrameRate_ = maxFrameRate;
    complementMinFrameRate_ = minFrameRate;
  }
}

// ---- VCMQmRobustness ----

VCMQmRobustness::~VCMQmRobustness() = default;

// Clears the remembered inputs and both classes, but leaves the content metrics as last copied in.
void VCMQmRobustness::Reset() {
  prevBitRate_ = 0.0f;
  prevLossValue_ = 0;
  prevProtectionValue_ = 0;
  prevFactor_ = 0;
  VCMQmMethod::Reset();
}

uint8_t VCMQmRobustness::UpdateContent(uint8_t factor, int32_t lossValue, uint8_t protectionValue,
                                       float bitRate) {
  if (contentMetrics_ == nullptr) {
    return factor;
  }
  // Both classes are recomputed from the metrics last given to UpdateContentMetrics(), so new
  // measures must be copied in before this call.
  MotionNFD();
  Spatial();
  prevBitRate_ = bitRate;
  prevLossValue_ = lossValue;
  prevProtectionValue_ = protectionValue;
  prevFactor_ = factor;
  return factor;
}

// ---- VCMQmResolutionNew ----

VCMQmResolutionNew::VCMQmResolutionNew(int32_t id) : id_(id) {
  // The index and the current size have no initialisers of their own; this gives them their zero
  // start.
  if (memset_s(&state_, sizeof(state_), 0, sizeof(state_)) != 0) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, VcmTraceId(id_), "memset_s failed!");
  }
}

void VCMQmResolutionNew::SetResolution(uint16_t width, uint16_t height) {
  state_.curWidth = width;
  state_.curHeight = height;
  // One past the last row, so it must be checked against the row count before it indexes the
  // table.
  state_.curIndex = state_.table.rows;
  OXEV_TRACE(kVcmTraceTypeCoding, kTraceInfo, VcmTraceId(id_), "_heigth:%d, _width:%d",
             static_cast<int>(height), static_cast<int>(width));
}

void VCMQmResolutionNew::SetFrameSizeTable(const VCMFrameSizeTable& table) {
  // A count beyond the table would index past its rows later.
  const uint16_t rows = std::min<uint16_t>(table.rows, VCMFrameSizeTable::kMaxRows);
  // Starting from an empty table keeps rows of an earlier, longer one from surviving behind the
  // new count.
  state_.table = VCMFrameSizeTable();
  state_.table.rows = rows;
  for (uint16_t i = 0; i < rows; ++i) {
    state_.table.width[i] = table.width[i];
    state_.table.height[i] = table.height[i];
    state_.table.value3[i] = table.value3[i];
    state_.table.value4[i] = table.value4[i];
  }
  state_.curIndex = rows;
}

}  // namespace oxe_engine
