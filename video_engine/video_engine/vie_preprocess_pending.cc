// The encoder object's frame pre-processing until the video processing
// module lands: every frame passes through unchanged. There is no scaling
// to the target size (the encoder receives the captured size and encodes
// at the size it is given), no frame-rate decimation (data streams too are
// sent at the rate they arrive), no mirroring and no external resampling;
// the switches are remembered and otherwise ignored. The copy into the
// encoder object's frame grows its buffer only when a frame needs more, so
// a steady stream allocates nothing here after its first frame.
#include <new>

#include "video_engine/video_engine/vie_preprocess.h"

namespace oxe_engine {

namespace {

class PassThroughPreprocessor : public ViEFramePreprocessor {
 public:
  int32_t SetTargetResolution(uint32_t width, uint32_t height, uint32_t frameRate) override {
    (void)frameRate;
    return (width == 0 || height == 0) ? -1 : 0;
  }
  int32_t SetNativeResolution(uint32_t width, uint32_t height) override {
    nativeWidth_ = width;
    nativeHeight_ = height;
    return 0;
  }
  int32_t PreprocessFrame(const VideoFrame& in, VideoFrame* out, int32_t resizeMode) override {
    (void)resizeMode;
    if (out == nullptr) return -1;
    return out->CopyFrame(in) == 0 ? 0 : -1;
  }
  int32_t CheckDataStreamFrame(const VideoFrame& frame) override {
    (void)frame;
    return 1;
  }
  void SetCodecType(int32_t codecType) override { (void)codecType; }
  void EnableMirror(int32_t enable) override { (void)enable; }
  void EnableExternalResample(int32_t enable) override { (void)enable; }
  void SetScaleMode(int32_t mode) override { (void)mode; }
  void EnableTemporalDecimation(int32_t enable) override { (void)enable; }
  uint32_t NativeWidth() const override { return nativeWidth_; }
  uint32_t NativeHeight() const override { return nativeHeight_; }

 private:
  uint32_t nativeWidth_ = 0;
  uint32_t nativeHeight_ = 0;
};

}  // namespace

ViEFramePreprocessor* CreatePassThroughPreprocessor() {
  return new (std::nothrow) PassThroughPreprocessor();
}

}  // namespace oxe_engine
