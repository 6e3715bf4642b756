// What the encoder object needs of the video processing module between the
// capturer and the coding module: the target size and frame rate, the
// pre-processing of each raw frame (scaling, decimation, mirroring), the
// data-stream frame check and the switches the encoder object forwards.
//
// vie_preprocess.cc implements it over the video processing module made in
// its encoder role (with a frame preprocessor).
#ifndef VIDEO_ENGINE_VIDEO_ENGINE_VIE_PREPROCESS_H
#define VIDEO_ENGINE_VIDEO_ENGINE_VIE_PREPROCESS_H

#include <cstdint>

#include "platform/os/step_clock.h"
#include "video_engine/system/video_frame.h"

namespace oxe_engine {

class ControlVideoSourceCallback;
class VPMUpscaleListener;
struct ViETextureFrame;

// PreprocessFrame's answer for a frame the decimation drops.
constexpr int32_t kPreprocessDropFrame = 1;

class ViEFramePreprocessor {
 public:
  virtual ~ViEFramePreprocessor() = default;
  virtual int32_t SetTargetResolution(uint32_t width, uint32_t height, uint32_t frameRate) = 0;
  virtual int32_t SetNativeResolution(uint32_t width, uint32_t height) = 0;
  // Fills `out` with the frame to encode: 0, kPreprocessDropFrame, or a
  // negative failure. `out` keeps its buffer between calls (it only grows).
  virtual int32_t PreprocessFrame(VideoFrame& in, VideoFrame* out, int32_t resizeMode) = 0;
  // 0 when a data-stream frame must go the data-channel way (not
  // pre-processed), 1 otherwise.
  virtual int32_t CheckDataStreamFrame(const VideoFrame& frame) = 0;
  virtual void SetCodecType(int32_t codecType) = 0;
  virtual void EnableMirror(int32_t enable) = 0;
  virtual void EnableExternalResample(int32_t enable) = 0;
  virtual void SetScaleMode(int32_t mode) = 0;
  virtual void EnableTemporalDecimation(int32_t enable) = 0;
  // The texture form of PreprocessFrame: decimation and the target size
  // (the textures themselves are not scaled here). 0, kPreprocessDropFrame
  // or a negative failure.
  virtual int32_t PreprocessTextureFrame(const ViETextureFrame& in, ViETextureFrame* out) = 0;
  virtual void SetEnable16BitCrop(int32_t enable) = 0;
  // Told (under the module's lock) when a frame must be enlarged.
  virtual void SetUpscaleListener(VPMUpscaleListener* listener) = 0;
  // Returns once the replaced interface is not being called any more.
  virtual int32_t RegisterControlVideoSource(ControlVideoSourceCallback* callback) = 0;
  virtual uint32_t NativeWidth() const = 0;
  virtual uint32_t NativeHeight() const = 0;
};

// The encoder object's preprocessor: a processing module with trace id `id`
// whose decimation runs on `clock` (which must outlive it); null when it
// cannot be made.
ViEFramePreprocessor* CreateModulePreprocessor(int32_t id, uint64_t streamId,
                                               platform::os::Clock* clock);

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_ENGINE_VIE_PREPROCESS_H
