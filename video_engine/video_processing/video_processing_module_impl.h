// The processing module's implementation: one recursive lock over objects
// that exist only while their features are on. It locks, creates, deletes
// and forwards; apart from the frame statistics it computes nothing itself.
#ifndef VIDEO_ENGINE_VIDEO_PROCESSING_VIDEO_PROCESSING_MODULE_IMPL_H
#define VIDEO_ENGINE_VIDEO_PROCESSING_VIDEO_PROCESSING_MODULE_IMPL_H

#include <cstdint>

#include "video_engine/system/critical_section_wrapper.h"
#include "video_engine/video_processing/color_enhancement.h"
#include "video_engine/video_processing/deflickering.h"
#include "video_engine/video_processing/frame_preprocessor.h"
#include "video_engine/video_processing/video_processing_module.h"

namespace oxe_engine {

class VideoProcessingModuleImpl : public VideoProcessingModule {
 public:
  VideoProcessingModuleImpl(int32_t id, uint64_t stream_id);
  ~VideoProcessingModuleImpl() override;

  // Creates the preprocessor when asked (under the lock). A preprocessor
  // that cannot be made leaves a module that answers as one without.
  void Init(int32_t with_preprocessor);

  // Module: never asks to be processed.
  int32_t TimeUntilNextProcess() override { return -1; }
  int32_t Process() override { return -1; }
  const char* ModuleName() override { return "VideoProcessingModuleImpl"; }

  int32_t Id() override;
  void Reset() override;
  void GetDenoisingInfo(int32_t* first, int32_t* second) override;
  int32_t SetProcessParams(const ProcessParams* params) override;
  int32_t EnhanceColor(VideoFrame& frame) override;
  int32_t DeflickerFrame(VideoFrame& frame, FrameStats* stats) override;
  int32_t DenoiseFrame(VideoFrame& frame) override;
  int32_t FaceBeauty(PixelBufferFrame& frame, int32_t enable) override;
  int32_t Brightening(PixelBufferFrame& frame, int32_t enable) override;
  int32_t GetBackgroundMaskStatus(const VideoFrame& frame) override;
  int32_t BackgroundProcessFrame(PixelBufferFrame& frame) override;
  void EnableTemporalDecimation(bool enable) override;
  int32_t SetTargetResolution(uint32_t width, uint32_t height, uint32_t frame_rate) override;
  int32_t SetNativeResolution(int32_t width, int32_t height) override;
  void GetNativeResolution(int32_t* width, int32_t* height) override;
  void SetEnable16BitCrop(uint8_t enable) override;
  void SetTargetCodecType(int32_t codec_type) override;
  int32_t SetMaxFrameRate(uint32_t frame_rate) override;
  uint32_t DecimatedFrameRate() override;
  uint32_t TargetFrameRate() override;
  void SetResampleMode(int32_t mode) override;
  int32_t PreprocessFrame(VideoFrame* frame, VideoFrame** out, int32_t scale_mode) override;
  int32_t IsResampleNeeded(const VideoFrame& frame) override;
  int32_t PreprocessPixelBufferFrame(PixelBufferFrame* frame, PixelBufferFrame* out) override;
  VideoContentMetrics* ContentMetrics() override;
  int32_t PreprocessTextureFrame(const ViETextureFrame* frame, ViETextureFrame* out) override;
  void SetUpscaleListener(VPMUpscaleListener* listener) override;
  int32_t RegisterControlVideoSourceCallback(ControlVideoSourceCallback* callback) override;
  void EnableMirrorLeftRight(int32_t enable) override;
  void SetResampleFlag(int32_t flag) override;
  int32_t ResampleFrame(VideoFrame* frame, VideoFrame** out, int32_t scale_mode) override;

  // State for tests.
  bool HasPreprocessor();
  bool HasDeflicker();
  bool HasDenoiser();
  bool HasBackgroundProcess();
  int32_t BackgroundMode();
  const char* BackgroundFilePath();
  // The preprocessor, for tests that drive its clock (null without one).
  VPMFramePreprocessor* PreprocessorForTesting();

 private:
  int32_t ToggleDeflickering(int32_t enable);
  int32_t ToggleDenoising(int32_t enable);
  // Switches the background process; *report is set when an operations
  // report is due (sent by the caller once the lock is left).
  int32_t ToggleBackgroundProcess(int32_t mode, const char* path, bool* report);
  void ReportBackgroundMode(int32_t mode);
  // Leaves the lock, then makes the capture-source calls inside the
  // preprocessor's gate (entered before the lock is left).
  void LeaveAndDeliver(const SourceNotices& notices);

  const int32_t id_;
  int32_t preprocessor_created_ = 0;
  CriticalSectionWrapper* lock_;
  Deflickering* deflicker_ = nullptr;
  VPMDenoising* denoiser_ = nullptr;
  PixelBufferEffect* face_beauty_ = nullptr;
  PixelBufferEffect* brightening_ = nullptr;
  VPMFramePreprocessor* preprocessor_ = nullptr;
  BackgroundProcessor* background_process_ = nullptr;
  int32_t background_mode_ = kBackgroundOff;
  char background_file_path_[kBackgroundPathSize] = {};
  const uint64_t stream_id_;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_PROCESSING_VIDEO_PROCESSING_MODULE_IMPL_H
