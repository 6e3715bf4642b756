// Brightening of camera frames on the GPU: one compute pass rewrites the
// luma plane of an NV12 pixel-buffer frame with the library's
// "brighteningComputeShader" (reads the NV12 planes at textures 0 and 1,
// writes the brightened luma into the R8 texture 2, one thread per pixel)
// into a target pixel buffer, whose luma is then copied into the frame.
//
// The processing module creates the wrapper on the first frame with the
// effect on, initialises it (a failure deletes it), runs it per frame on
// its frame path and deletes it when the effect goes off. A frame whose
// input or target cannot be had passes unchanged after a trace.
#ifndef VIDEO_ENGINE_VIDEO_PROCESSING_METAL_BRIGHTENING_H
#define VIDEO_ENGINE_VIDEO_PROCESSING_METAL_BRIGHTENING_H

#include <cstdint>

#include "platform/graphics/gpu_compute.h"
#include "video_engine/video_processing/metal_compute_process.h"

namespace oxe_engine {

class PixelBufferFrame;

class MetalBrightening : public MetalComputeProcess {
 public:
  MetalBrightening();
  ~MetalBrightening() override;

  // kMetalPassOk, or kMetalPassSetupFailed without the pipeline.
  int32_t BrighteningProcessInit();
  // Brightens one NV12 frame in place (its pixel buffer's luma plane).
  void OnBrighteningProcess(PixelBufferFrame& frame);

  const platform::graphics::GpuSize3& Threadgroups() const { return threadgroups_; }
  const platform::graphics::GpuSize3& ThreadsPerThreadgroup() const { return threads_; }

 private:
  int32_t SetupTargetTexture(int32_t width, int32_t height);
  int32_t ProcessBrighteningCompute(TexturesArray* textures);
  void ReleaseTarget();

  platform::graphics::GpuComputePipeline* pipeline_ = nullptr;
  platform::graphics::GpuSize3 threads_;
  platform::graphics::GpuSize3 threadgroups_;
  platform::graphics::PixelBuffer* target_ = nullptr;
  platform::graphics::GpuImage* targetLuma_ = nullptr;  // "m_bTextureY"
};

// What the processing module holds: one brightening pass.
class MetalBrighteningWrapper {
 public:
  // Null when either allocation fails.
  static MetalBrighteningWrapper* Create();
  virtual ~MetalBrighteningWrapper();
  MetalBrighteningWrapper(const MetalBrighteningWrapper&) = delete;
  MetalBrighteningWrapper& operator=(const MetalBrighteningWrapper&) = delete;

  int32_t Init();
  void Process(PixelBufferFrame& frame);
  MetalBrightening* Get() const { return brightening_; }

 private:
  MetalBrighteningWrapper() = default;
  MetalBrightening* brightening_ = nullptr;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_PROCESSING_METAL_BRIGHTENING_H
