// The frame preprocessor: prepares every frame the encoder object hands to
// the encoder. It thins the frame rate down to the target rate, scales the
// picture to the target size and mirrors it left-right when asked, for
// three kinds of frames: I420 frames (scaled by the spatial resampler and
// mirrored here), pixel-buffer frames (scaled by the GPU resampler holder)
// and texture frames (only their nominal size is set; the texture encoder
// scales later). It also tells the capture source the frame rate the
// encoder wants.
//
// The video processing module owns one when it is created for the encoder
// and forwards its operations under the module lock. Calls to the capture
// source never run under that lock: the operations that would call it
// describe the calls in a SourceNotices record, and the module delivers it
// (DeliverSourceNotices) after leaving its lock, inside a call of the
// preprocessor's gate, so that a callback that is replaced is not called
// once its replacement has returned.
//
// Time (the one-second rate window and the five-second drop window) is
// read from an injectable clock.
#ifndef VIDEO_ENGINE_VIDEO_PROCESSING_FRAME_PREPROCESSOR_H
#define VIDEO_ENGINE_VIDEO_PROCESSING_FRAME_PREPROCESSOR_H

#include <cstdint>

#include "platform/os/step_clock.h"
#include "video_engine/system/call_gate.h"
#include "video_engine/system/pixel_buffer_frame.h"
#include "video_engine/system/video_frame.h"
#include "video_engine/video_capture/video_capture_defines.h"
#include "video_engine/video_coding/qm_select.h"
#include "video_engine/video_engine/metal_resample_holder.h"
#include "video_engine/video_engine/vie_frame_records.h"
#include "video_engine/video_processing/spatial_resampler.h"
#include "video_engine/video_processing/video_decimator.h"

namespace oxe_engine {

// Calls to make to the capture source once no lock is held.
struct SourceNotices {
  ControlVideoSourceCallback* callback = nullptr;  // null: nothing to deliver
  uint16_t sourceId = 0;
  bool requestResolution = false;
  uint32_t width = 0;
  uint32_t height = 0;
  bool setFrameRate = false;
  uint32_t frameRate = 0;
  bool notifySize = false;
  uint32_t sourceWidth = 0;
  uint32_t sourceHeight = 0;
};

// Makes the calls `notices` describes, in the order resolution request,
// frame rate, size notice.
void DeliverSourceNotices(const SourceNotices& notices);

// Windows of the rate statistics and of the drop trace.
constexpr int64_t kPreprocessorRateWindowMs = 1000;
constexpr int64_t kPreprocessorDropWindowMs = 5001;

class VPMFramePreprocessor {
 public:
  // Creates its resampler, decimator and GPU resampler holder; a part that
  // cannot be allocated leaves Valid() false (the module then treats the
  // preprocessor as missing).
  VPMFramePreprocessor();
  virtual ~VPMFramePreprocessor();
  VPMFramePreprocessor(const VPMFramePreprocessor&) = delete;
  VPMFramePreprocessor& operator=(const VPMFramePreprocessor&) = delete;

  bool Valid() const;

  virtual void SetUpscaleListener(VPMUpscaleListener* listener);
  // Stores the capture source's callback. A new callback is told a pending
  // frame rate; when a callback is removed (null), the previous one is told
  // rate 0 and the pending rate is dropped. kVpmOk.
  virtual int32_t RegisterControlVideoSourceCallback(ControlVideoSourceCallback* callback,
                                                     SourceNotices* notices);
  virtual void EnableMirrorLeftRight(int32_t enable);
  // While not 0, I420 and texture frames pass through unchanged (no
  // decimation, no counting).
  virtual void SetResampleFlag(int32_t flag);
  // Scales only (no decimation, mirror or counting); kVpmParameterError for
  // a null or empty frame or a scale mode above 6.
  virtual int32_t ResampleFrame(VideoFrame* frame, VideoFrame** out, int32_t scale_mode);

  void SetId(int32_t id) { id_ = id; }
  // Native size, decimator, content metrics and the resampler's state.
  void Reset();
  int32_t SetMaxFrameRate(uint32_t frame_rate);
  // Target size and rate; the capture source hears the request, the rate
  // and the size notice (or, without a callback, the rate waits for one).
  int32_t SetTargetResolution(uint32_t width, uint32_t height, uint32_t frame_rate,
                              SourceNotices* notices);
  int32_t SetNativeResolution(int32_t width, int32_t height);
  void GetNativeResolution(int32_t* width, int32_t* height) const;
  void SetEnable16BitCrop(uint8_t enable);
  void SetTargetCodecType(int32_t codec_type);
  void EnableTemporalDecimation(bool enable);
  uint32_t DecimatedFrameRate();
  uint32_t TargetFrameRate();
  void SetResampleMode(int32_t mode);
  int32_t IsResampleNeeded(const VideoFrame& frame);
  VideoContentMetrics* ContentMetrics() { return content_metrics_; }

  // 0 with *out set (the preprocessor's frame, valid until the next call,
  // or the input itself while the resample flag is set); kVpmFrameDropped;
  // kVpmParameterError for a bad frame; or the resampler's error.
  int32_t PreprocessFrame(VideoFrame* frame, VideoFrame** out, int32_t scale_mode);
  // 0 (scaled by the GPU resampler holder), kVpmFrameDropped, or
  // kVpmParameterError.
  int32_t PreprocessPixelBufferFrame(PixelBufferFrame* frame, PixelBufferFrame* out);
  int32_t PreprocessTextureFrame(const ViETextureFrame* frame, ViETextureFrame* out);

  // The gate that calls to the capture source are made in.
  CallGate& SourceGate() { return source_gate_; }
  // Test control: the clock of the statistics windows and of the
  // decimator (null: the process clock).
  void SetClock(platform::os::Clock* clock);
  // The statistics of the current window (tests).
  int32_t IncomingCount() const { return incoming_count_; }
  int32_t KeptCount() const { return kept_count_; }

 private:
  enum class TraceForm { kI420, kPixelBuffer, kTexture };
  // The decimator is made once with this clock, which reads whichever
  // clock SetClock chose last.
  class ForwardingClock : public platform::os::Clock {
   public:
    int64_t NowUs() const override { return target->NowUs(); }
    platform::os::Clock* target = platform::os::Clock::Process();
  };
  // The one-second statistics and the decimation; true when the frame is
  // dropped.
  bool CountAndDecimate(TraceForm form, uint32_t width, uint32_t height);
  int32_t I420FrameMirrorProcess();
  uint16_t SourceId() const { return static_cast<uint16_t>(id_ & 0xFFFF); }

  VideoContentMetrics* content_metrics_ = nullptr;
  int32_t id_ = 0;
  int32_t native_height_ = 0;
  int32_t native_width_ = 0;
  uint32_t max_frame_rate_ = 0;
  VideoFrame resampled_frame_;
  VPMSimpleSpatialResampler* spatial_resampler_ = nullptr;
  MetalResampleHolder* metal_resample_holder_ = nullptr;
  ForwardingClock clock_;  // before the decimator that reads it
  VPMVideoDecimator* decimator_ = nullptr;
  int32_t codec_type_ = 1;
  ControlVideoSourceCallback* control_callback_ = nullptr;
  uint32_t pending_frame_rate_ = 0;
  int32_t mirror_ = 0;
  VideoFrame mirror_frame_;
  int32_t resample_flag_ = 0;
  int64_t stats_window_start_ms_ = 0;
  int32_t incoming_count_ = 0;
  int32_t kept_count_ = 0;
  int32_t last_incoming_count_ = 0;
  int32_t last_kept_count_ = 0;
  uint32_t last_target_frame_rate_ = 0;
  int64_t drop_window_start_ms_ = 0;
  int32_t drop_count_ = 0;
  uint32_t target_height_ = 0;
  uint32_t target_width_ = 0;
  uint32_t last_target_height_ = 0;
  uint32_t last_target_width_ = 0;
  uint8_t enable_16bit_crop_ = 1;
  CallGate source_gate_;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_PROCESSING_FRAME_PREPROCESSOR_H
