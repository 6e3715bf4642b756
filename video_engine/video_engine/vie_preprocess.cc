// The encoder object's frame pre-processing over the video processing
// module's frame preprocessor: scaling to the send size (with the
// requested scale mode), frame-rate decimation to the target rate,
// mirroring, and the data-stream check that lets a frame of the send size
// skip the preprocessor. The preprocessor's result lives in its own frame
// until its next call; it is copied into the encoder object's frame, whose
// buffer only grows, so a steady stream allocates nothing here after its
// first frame.
#include <new>

#include "video_engine/video_engine/vie_preprocess.h"
#include "video_engine/video_processing/frame_preprocessor.h"
#include "video_engine/video_processing/video_processing_errors.h"
#include "video_engine/video_processing/video_processing_module_impl.h"

namespace oxe_engine {

namespace {

class ModulePreprocessor : public ViEFramePreprocessor {
 public:
  explicit ModulePreprocessor(VideoProcessingModuleImpl* module) : module_(module) {}
  ~ModulePreprocessor() override {
    VideoProcessingModule* module = module_;
    VideoProcessingModule::Destroy(&module);
  }

  int32_t SetTargetResolution(uint32_t width, uint32_t height, uint32_t frameRate) override {
    return module_->SetTargetResolution(width, height, frameRate);
  }
  int32_t SetNativeResolution(uint32_t width, uint32_t height) override {
    return module_->SetNativeResolution(static_cast<int32_t>(width), static_cast<int32_t>(height));
  }
  int32_t PreprocessFrame(VideoFrame& in, VideoFrame* out, int32_t resizeMode) override {
    if (out == nullptr) return kVpmParameterError;
    VideoFrame* processed = nullptr;
    const int32_t result = module_->PreprocessFrame(&in, &processed, resizeMode);
    if (result == kVpmFrameDropped) return kPreprocessDropFrame;
    if (result != kVpmOk) return result < 0 ? result : kVpmGeneralError;
    if (processed == nullptr) return kVpmGeneralError;
    if (processed == out) return 0;
    return out->CopyFrame(*processed) == 0 ? 0 : kVpmGeneralError;
  }
  int32_t CheckDataStreamFrame(const VideoFrame& frame) override {
    return module_->IsResampleNeeded(frame) == 0 ? 0 : 1;
  }
  void SetCodecType(int32_t codecType) override { module_->SetTargetCodecType(codecType); }
  void EnableMirror(int32_t enable) override { module_->EnableMirrorLeftRight(enable); }
  void EnableExternalResample(int32_t enable) override { module_->SetResampleFlag(enable); }
  void SetScaleMode(int32_t mode) override { module_->SetResampleMode(mode); }
  void EnableTemporalDecimation(int32_t enable) override {
    module_->EnableTemporalDecimation(enable != 0);
  }
  int32_t PreprocessTextureFrame(const ViETextureFrame& in, ViETextureFrame* out) override {
    const int32_t result = module_->PreprocessTextureFrame(&in, out);
    if (result == kVpmFrameDropped) return kPreprocessDropFrame;
    return result;
  }
  void SetEnable16BitCrop(int32_t enable) override {
    module_->SetEnable16BitCrop(static_cast<uint8_t>(enable != 0 ? 1 : 0));
  }
  void SetUpscaleListener(VPMUpscaleListener* listener) override {
    module_->SetUpscaleListener(listener);
  }
  int32_t RegisterControlVideoSource(ControlVideoSourceCallback* callback) override {
    return module_->RegisterControlVideoSourceCallback(callback);
  }
  uint32_t NativeWidth() const override { return Native(true); }
  uint32_t NativeHeight() const override { return Native(false); }

 private:
  uint32_t Native(bool width) const {
    int32_t w = 0;
    int32_t h = 0;
    module_->GetNativeResolution(&w, &h);
    const int32_t value = width ? w : h;
    return value > 0 ? static_cast<uint32_t>(value) : 0u;
  }

  VideoProcessingModuleImpl* module_;
};

}  // namespace

ViEFramePreprocessor* CreateModulePreprocessor(int32_t id, uint64_t streamId,
                                               platform::os::Clock* clock) {
  // The encoder object's role: a module with a preprocessor.
  auto* module =
      static_cast<VideoProcessingModuleImpl*>(VideoProcessingModule::Create(id, streamId, 1));
  if (module == nullptr) return nullptr;
  VPMFramePreprocessor* preprocessor = module->PreprocessorForTesting();
  if (preprocessor == nullptr) {
    delete module;
    return nullptr;
  }
  // Decimation and the rate windows run on the encoder object's clock.
  preprocessor->SetClock(clock);
  ModulePreprocessor* wrapper = new (std::nothrow) ModulePreprocessor(module);
  if (wrapper == nullptr) delete module;
  return wrapper;
}

}  // namespace oxe_engine
