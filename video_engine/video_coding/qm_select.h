// What the coding layer knows about the sent picture and its content.
// VCMQmResolution (owned by the media optimisation) keeps the send state: the
// native size and its image type, the bit-rate ratio of that size against a
// reference size of its class, the user's bit rate and frame rate, a virtual
// buffer that follows every encoded frame, and the adaptive-resolution
// switches. VCMQmRobustness (one per protection method) supplies motion and
// spatial content classes to the protection factor computation.
// VCMQmResolutionNew (owned by the coding module) holds the application's
// frame-size table and the current send size. None of them changes the send
// size or rate: that is the resolution selector's job.
//
// Not thread-safe: each owner calls them under its own lock.
#ifndef VIDEO_ENGINE_VIDEO_CODING_QM_SELECT_H
#define VIDEO_ENGINE_VIDEO_CODING_QM_SELECT_H

#include <cstdint>

namespace platform {
namespace os {
class Clock;
}  // namespace os
}  // namespace platform

namespace oxe_engine {

// Content measures of the sent picture (filled by the processing module;
// zero when no content analysis is done).
struct VideoContentMetrics {
  float motion_magnitude = 0.0f;
  float spatial_pred_err = 0.0f;
  float spatial_pred_err_h = 0.0f;
  float spatial_pred_err_v = 0.0f;
};

// Levels of a content class.
enum VCMQmLevel : int32_t { kQmLow = 0, kQmHigh = 1, kQmDefault = 2 };

struct VCMContentClass {
  float value = 0.0f;
  int32_t level = kQmDefault;
  void Reset() {
    value = 0.0f;
    level = kQmDefault;
  }
};

// The quality-mode record: scale factors and the frame rate.
struct VCMResolutionScale {
  uint16_t spatialWidthFact = 1;
  uint16_t spatialHeightFact = 1;
  uint16_t temporalFact = 1;
  uint32_t using360pA = 0;  // both 1 when 360p is requested
  uint32_t using360pB = 0;
};

class VCMQmMethod {
 public:
  static constexpr uint32_t kImageTypes = 9;

  VCMQmMethod();
  virtual ~VCMQmMethod() = 0;
  VCMQmMethod(const VCMQmMethod&) = delete;
  VCMQmMethod& operator=(const VCMQmMethod&) = delete;

  virtual void Reset();

  // Image type 0..8 of a picture size by its pixel count; traces it.
  uint8_t GetImageType(uint32_t width, uint32_t height);
  // Sets the maximum bit-rate ratio from how far the size lies from the
  // reference size of its class; answers the image type.
  uint8_t UpdateBitrateRation(uint32_t width, uint32_t height);
  // Motion class from the content metrics' motion magnitude.
  void MotionNFD();
  // Spatial class from the mean of the three spatial prediction errors.
  void Spatial();

  // Copies new content measures in (no effect when the record could not be
  // allocated).
  void UpdateContentMetrics(const VideoContentMetrics& metrics);

  const VCMContentClass& Motion() const { return motion_; }
  const VCMContentClass& SpatialClass() const { return spatial_; }
  float MaxBitrateRatio() const { return maxBitrateRatio_; }
  uint8_t ImageType() const { return imageType_; }

 protected:
  VideoContentMetrics* contentMetrics_;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint32_t nativeWidth_ = 0;
  uint32_t nativeHeight_ = 0;
  float maxBitrateRatio_ = 1.0f;
  float aspectRatio_ = 1.0f;
  uint8_t imageType_ = 0;
  uint32_t complementMaxFrameRate_ = 0;
  uint32_t complementMinFrameRate_ = 0;
  int32_t effectPriority_ = 0;
  VCMContentClass motion_;
  VCMContentClass spatial_;
  VCMContentClass unusedClass_;  // a third class nothing changes
  int32_t init_ = 0;
};

class VCMQmResolution : public VCMQmMethod {
 public:
  static constexpr uint32_t kMinSide = 96;
  static constexpr uint32_t kMaxWidth = 4096;
  static constexpr uint32_t kMaxHeight = 2048;
  static constexpr float kMinFrameRate = 1.0f;
  static constexpr float kMaxFrameRate = 30.0f;

  // `clock` may be null (the process clock).
  explicit VCMQmResolution(platform::os::Clock* clock = nullptr);
  ~VCMQmResolution() override;

  void Reset() override;
  // Takes the send size, bit rate (kbit/s) and frame rate. VCM_PARAMETER_ERROR
  // for a frame rate outside 1..30, a width outside 96..4096 or a height
  // outside 96..2048; else VCM_OK.
  int32_t Initialize(uint32_t width, uint32_t height, int32_t effectPriority,
                     uint32_t bUsing360p, float bitRate, float userFrameRate);
  // Follows one encoded frame in the virtual buffer.
  void UpdateEncodedSize(uint32_t encodedBytes);

  void EnableARSCtrlFrameSize(int32_t enable);
  void EnableARSCtrlFrameRate(int32_t enable);
  void EnableComplementVideoARS(int32_t enable);
  // Taken only while frame-rate control is on and minimum <= maximum.
  void SetQmComplementParams(uint32_t maxFrameRate, uint32_t minFrameRate);

  float BufferLevel() const { return bufferLevel_; }
  float PerFrameBandwidth() const { return perFrameBandwidth_; }
  int32_t LowBufferCount() const { return lowBufferCnt_; }
  int32_t EncodedFrameCount() const { return frameCnt_; }
  int64_t SumEncodedBytes() const { return sumEncodedBytes_; }
  uint32_t ComplementMaxFrameRate() const { return complementMaxFrameRate_; }
  uint32_t ComplementMinFrameRate() const { return complementMinFrameRate_; }
  const VCMResolutionScale& QmRecord() const { return qm_; }
  int32_t Initialized() const { return init_; }

 private:
  float targetBitRate_ = 0.0f;
  float userFrameRate_ = 0.0f;
  float firstFrameRate_ = 0.0f;
  float perFrameBandwidth_ = 0.0f;
  float bufferLevel_ = 0.0f;
  float bitRatePerFrame_ = 0.0f;
  int64_t sumEncodedBytes_ = 0;
  int32_t frameCnt_ = 0;
  int32_t lowBufferCnt_ = 0;
  int32_t ctrlFrameSize_ = 0;
  int32_t ctrlFrameRate_ = 0;
  int32_t complementVideo_ = 0;
  VCMResolutionScale qm_;
  uint16_t frameRateWord_ = 0;
  int64_t createdMs_ = 0;
};

class VCMQmRobustness : public VCMQmMethod {
 public:
  VCMQmRobustness() { Reset(); }
  ~VCMQmRobustness() override;

  void Reset() override;
  // With content metrics: recomputes the motion and spatial classes and
  // stores the inputs. Answers `factor` unchanged either way.
  uint8_t UpdateContent(uint8_t factor, int32_t lossValue, uint8_t protectionValue, float bitRate);
  // 1 when a content-metrics record exists.
  int32_t HasContent() const { return contentMetrics_ != nullptr ? 1 : 0; }

 private:
  float prevBitRate_ = 0.0f;
  int32_t prevLossValue_ = 0;
  uint8_t prevProtectionValue_ = 0;
  uint8_t prevFactor_ = 0;
};

// The application's table of send sizes, from the smallest row up.
struct VCMFrameSizeTable {
  static constexpr uint16_t kMaxRows = 11;
  uint16_t rows = 0;
  uint16_t width[kMaxRows] = {};
  uint16_t height[kMaxRows] = {};
  uint16_t value3[kMaxRows] = {};  // kept unchanged for the table's owner
  uint16_t value4[kMaxRows] = {};
};

class VCMQmResolutionNew {
 public:
  explicit VCMQmResolutionNew(int32_t id = 0);

  void SetResolution(uint16_t width, uint16_t height);
  // Copies at most kMaxRows rows; a larger count is cut to kMaxRows.
  void SetFrameSizeTable(const VCMFrameSizeTable& table);

  const VCMFrameSizeTable& Table() const { return state_.table; }
  uint16_t CurrentIndex() const { return state_.curIndex; }
  uint16_t Width() const { return state_.curWidth; }
  uint16_t Height() const { return state_.curHeight; }

 private:
  struct State {
    VCMFrameSizeTable table;
    uint16_t curIndex;
    uint16_t curHeight;
    uint16_t curWidth;
  };
  int32_t id_;
  State state_;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_QM_SELECT_H
