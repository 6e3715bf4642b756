/*
 * Turns each frame into a brightened one in three steps: choose input textures, run the compute
 * pass into target_, then copy the result back into the frame and refresh its luma texture. The
 * target and threadgroup sizes persist between frames and are rebuilt only when the frame size
 * changes. The pipeline must exist before the first frame, because the threadgroup sizes are
 * derived from it at that resize.
 */
#include "video_engine/video_processing/metal_brightening.h"

#include <new>

#include "video_engine/system/pixel_buffer_frame.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_processing/metal_shader_library.h"

namespace oxe_engine {

namespace pg = platform::graphics;

MetalBrightening::MetalBrightening() { name_ = "MetalBrightening"; }

MetalBrightening::~MetalBrightening() {
  pg::GpuComputePipelineRelease(pipeline_);
  ReleaseTarget();
}

int32_t MetalBrightening::BrighteningProcessInit() {
  pg::GpuComputePipelineRelease(pipeline_);
  pipeline_ = SetupComputePipeline(kShaderBrighteningCompute);
  return pipeline_ != nullptr ? kMetalPassOk : kMetalPassSetupFailed;
}

// Clearing both pointers keeps the next resize or the destructor from releasing the same objects
// again.
void MetalBrightening::ReleaseTarget() {
  pg::GpuImageRelease(targetLuma_);
  pg::PixelBufferRelease(target_);
  targetLuma_ = nullptr;
  target_ = nullptr;
}

int32_t MetalBrightening::SetupTargetTexture(int32_t width, int32_t height) {
  ReleaseTarget();
  if (textureCache_ == nullptr) return kMetalPassSetupFailed;
  // The null chroma arguments make MakeNV12Target build an image for plane 0 only, since this pass
  // writes no chroma.
  return MakeNV12Target(width, height, "[MetalBrightening] ", "m_bTextureY", nullptr, &target_,
                        &targetLuma_, nullptr);
}

void MetalBrightening::OnBrighteningProcess(PixelBufferFrame& frame) {
  TexturesArray* textures = GetInputTextureArray(frame);
  if (textures == nullptr) {
    OXEV_TRACE(kTraceTypeError, kTraceError, 0, "[MetalBrightening] GetInputTextureArray failed");
    return;
  }
  // The stored size starts at 0 x 0, so a first 1280 x 720 frame enters here. It is updated only
  // after a successful setup, so a size that failed is tried again on its next frame.
  if (frame.m_width != static_cast<int32_t>(frameWidth_) ||
      frame.m_height != static_cast<int32_t>(frameHeight_)) {
    if (SetupTargetTexture(frame.m_width, frame.m_height) != kMetalPassOk) {
      OXEV_TRACE(kTraceTypeError, kTraceError, 0, "[MetalBrightening] SetupTargetTexture failed");
      return;
    }
    SetupThreadgroupSize(pipeline_, frame.m_width, frame.m_height, &threads_, &threadgroups_);
    frameWidth_ = frame.m_width;
    frameHeight_ = frame.m_height;
  }
  if (ProcessBrighteningCompute(textures) != pg::kGpuRunOk) return;
  // Chroma is unchanged, so refreshing plane 0 is enough for later readers of the frame's
  // textures.
  if (frame.CopyPixelBufferFrom(target_, 1) == 0) RefreshFrameTextures(frame, true);
}

int32_t MetalBrightening::ProcessBrighteningCompute(TexturesArray* textures) {
  pg::GpuComputeRun run;
  run.pipeline = pipeline_;
  const int32_t n = BindPlanes(textures, &run);
  // BindPlanes returns the first free index: with two input planes the output lands at texture 2,
  // where the shader writes.
  run.textures[n].image = targetLuma_;
  run.threadgroups = threadgroups_;
  run.threads_per_threadgroup = threads_;
  return pg::GpuRunCompute(run);
}

MetalBrighteningWrapper* MetalBrighteningWrapper::Create() {
  auto* wrapper = new (std::nothrow) MetalBrighteningWrapper;
  if (wrapper == nullptr) return nullptr;
  wrapper->brightening_ = new (std::nothrow) MetalBrightening;
  if (wrapper->brightening_ == nullptr) {
    // brightening_ is still null here, and deleting null in the wrapper's destructor does nothing.
    delete wrapper;
    return nullptr;
  }
  return wrapper;
}

MetalBrighteningWrapper::~MetalBrighteningWrapper() { delete brightening_; }

int32_t MetalBrighteningWrapper::Init() { return brightening_->BrighteningProcessInit(); }

void MetalBrighteningWrapper::Process(PixelBufferFrame& frame) {
  brightening_->OnBrighteningProcess(frame);
}

}  // namespace oxe_engine
