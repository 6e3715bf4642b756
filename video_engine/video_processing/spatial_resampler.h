// The spatial resampler: brings each captured I420 frame to the size the
// encoder wants. The frame preprocessor owns one, sets its target size,
// mode and codec type, and calls ResampleFrame for every frame.
//
// Per frame it passes the frame on unchanged, up-scales it by fixed
// factors (x2, x3/2), crops or pads it and halves it repeatedly, or scales
// it with the RESIZE_ resizer; it follows orientation changes by swapping
// the target's width and height. The resizer's memory block is kept
// across frames and rebuilt only when sizes or modes change, so a steady
// stream allocates nothing after its first frame.
//
// Input frames are untrusted records: a frame whose buffer is shorter than
// the I420 picture its width and height describe is refused.
//
// No lock: the owner serialises the calls.
#ifndef VIDEO_ENGINE_VIDEO_PROCESSING_SPATIAL_RESAMPLER_H
#define VIDEO_ENGINE_VIDEO_PROCESSING_SPATIAL_RESAMPLER_H

#include <cstdint>

#include "video_engine/system/video_frame.h"

namespace oxe_engine {

// Resampler modes: 0 forces the fixed-factor path, 2 is the default, 6
// passes every frame through.
constexpr int32_t kResampleModeFixedFactor = 0;
constexpr int32_t kResampleModeDefault = 2;
constexpr int32_t kResampleModePassThrough = 6;
// Resize modes of ResampleFrame (0..6): 2 allows the fixed-factor path when
// a side matches; 4 and 5 keep the target's orientation; above 3 the
// resizer's aspect mode is the resize mode less 3.
constexpr int32_t kResizeModeFixedFactor = 2;
constexpr int32_t kResizeModeMax = 6;
// Codec types whose capture may already deliver the encoder's size.
constexpr int32_t kResampleCodecPassSize = 2;
constexpr int32_t kResampleCodecPassSizeAlt = 7;
// GetTargetWidth / GetTargetHeight kinds.
constexpr int32_t kTargetCurrent = 0;
constexpr int32_t kTargetSmallest = 2;
constexpr int32_t kTargetLargest = 3;

// Told once when frames start to be scaled up (the encoder side may then
// ask the camera for more).
class VPMUpscaleListener {
 public:
  virtual ~VPMUpscaleListener() {}
  virtual void OnUpscaleNeeded() = 0;
};

class VPMSpatialResampler {
 public:
  virtual ~VPMSpatialResampler() {}
  virtual int32_t SetTargetFrameSize(uint32_t width, uint32_t height) = 0;
  virtual void SetResampleMode(int32_t mode) = 0;
  virtual void SetUpscaleListener(VPMUpscaleListener* listener) = 0;
  virtual void SetTargetCodecType(int32_t codec_type) = 0;
  virtual void Reset() = 0;
  virtual int32_t ResampleFrame(VideoFrame& input, VideoFrame& output, int32_t resize_mode) = 0;
  virtual int32_t ResampleFrameGray(VideoFrame& input, VideoFrame& output,
                                    int32_t resize_mode) = 0;
  virtual int32_t IsResampleNeeded(const VideoFrame& frame) = 0;
  virtual uint32_t GetTargetWidth(int32_t kind) = 0;
  virtual uint32_t GetTargetHeight(int32_t kind) = 0;
  virtual int32_t Release() = 0;
};

class VPMSimpleSpatialResampler : public VPMSpatialResampler {
 public:
  explicit VPMSimpleSpatialResampler(int32_t trace_id = 0);
  ~VPMSimpleSpatialResampler() override;
  VPMSimpleSpatialResampler(const VPMSimpleSpatialResampler&) = delete;
  VPMSimpleSpatialResampler& operator=(const VPMSimpleSpatialResampler&) = delete;

  // kVpmParameterError for a zero side (unless in pass-through mode).
  int32_t SetTargetFrameSize(uint32_t width, uint32_t height) override;
  void SetResampleMode(int32_t mode) override;
  void SetUpscaleListener(VPMUpscaleListener* listener) override;
  void SetTargetCodecType(int32_t codec_type) override;
  // Mode 2, no target, listener notice and last-use records cleared; the
  // resizer memory is kept.
  void Reset() override;
  // Writes the resampled picture into `output`. kVpmOk; kVpmGeneralError
  // when a frame copy fails; kVpmParameterError for a bad frame or target,
  // or a failing resizer. The input is left as it was.
  int32_t ResampleFrame(VideoFrame& input, VideoFrame& output, int32_t resize_mode) override;
  // The same for the luma plane; the output's chroma planes are grey.
  int32_t ResampleFrameGray(VideoFrame& input, VideoFrame& output, int32_t resize_mode) override;
  // 0 when the frame has the target size in either orientation, else 1.
  int32_t IsResampleNeeded(const VideoFrame& frame) override;
  uint32_t GetTargetWidth(int32_t kind) override;
  uint32_t GetTargetHeight(int32_t kind) override;
  // Frees the resizer memory; kVpmOk.
  int32_t Release() override;

  // The resizer's log callback: formats into a 2,048-byte line and traces
  // it at levels 0..3 (other levels are dropped).
  static void ResizeTrace(int32_t level, const char* format, ...)
      __attribute__((format(printf, 2, 3)));

  void SetTraceResampleIn(bool on) { trace_resample_in_ = on; }

 private:
  struct Size {
    uint32_t width = 0;
    uint32_t height = 0;
  };

  bool PassThroughCaptureSize(VideoFrame& input, VideoFrame& output);
  void FollowOrientation(const VideoFrame& input, int32_t resize_mode);
  void UpdateExtremes();
  int32_t CopyToOutput(const VideoFrame& input, VideoFrame& output);
  int32_t UpsampleFrame(const VideoFrame& input, VideoFrame& output);
  bool UseFixedFactorPath(const VideoFrame& input, int32_t resize_mode) const;
  int32_t FixedFactorPath(const VideoFrame& input, VideoFrame& output);
  int32_t PrepareResizer(const VideoFrame& input, int32_t resizer_mode, int32_t resize_mode,
                         bool gray);
  int32_t ResizerPath(VideoFrame& input, VideoFrame& output, int32_t resize_mode, bool gray);
  int32_t ZoomColour(VideoFrame& input, VideoFrame& output, int32_t resizer_mode);
  int32_t ZoomGray(VideoFrame& input, VideoFrame& output, int32_t resizer_mode);
  int32_t ResampleCommon(VideoFrame& input, VideoFrame& output, int32_t resize_mode, bool gray);

  int32_t mode_ = kResampleModeDefault;
  Size target_;
  Size saved_target_;
  Size largest_;
  Size smallest_;
  uint8_t* resize_mem_ = nullptr;  // CodecAlignedMalloc block
  uint32_t resize_mem_size_ = 0;
  void* resize_handle_ = nullptr;
  // What the resizer context was created for.
  Size resizer_input_;
  Size resizer_target_;
  int32_t resizer_mode_ = 0;
  int32_t resizer_resize_mode_ = 0;
  VPMUpscaleListener* listener_ = nullptr;
  bool listener_notified_ = false;
  int32_t codec_type_ = 1;
  int32_t trace_id_ = 0;
  int32_t processors_ = 1;
  Size last_input_;
  Size last_output_;
  int32_t last_mode_ = 0;
  int32_t last_resize_mode_ = 1;
  bool trace_resample_in_ = false;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_PROCESSING_SPATIAL_RESAMPLER_H
