/*
 * Process keeps one resampler between calls. It asks the factory for another only when none exists
 * or the output size no longer fits. The factory is shared by all holders, while the mirror flag
 * belongs to one and outlives its resamplers.
 */
#include "video_engine/video_engine/metal_resample_holder.h"

#include <atomic>

#include "video_engine/system/pixel_buffer_frame.h"
#include "video_engine/system/video_frame.h"
#include "video_engine/video_processing/metal_resample.h"

namespace oxe_engine {

namespace {

std::atomic<GpuResamplerFactory> g_resampler_factory{nullptr};

}  // namespace

// A resampler already made stays in use.
void SetGpuResamplerFactory(GpuResamplerFactory factory) {
  g_resampler_factory.store(factory);
}

MetalResampleHolder::~MetalResampleHolder() { delete resampler_; }

void MetalResampleHolder::SetMirror(int32_t mirror) {
  mirror_ = mirror;
  if (resampler_ != nullptr) resampler_->SetMirror(mirror);
}

int32_t MetalResampleHolder::Process(PixelBufferFrame& input, PixelBufferFrame& output) {
  if (resampler_ != nullptr) {
    const int32_t w = resampler_->OutputWidth();
    const int32_t h = resampler_->OutputHeight();
    // A 640x360 resampler also serves a 360x640 output.
    if ((w == output.m_width && h == output.m_height) ||
        (w == output.m_height && h == output.m_width)) {
      return resampler_->Resample(input, output);
    }
    delete resampler_;
    // Cleared at once, since the format check below may return and leave a dangling pointer.
    resampler_ = nullptr;
  }
  // Only I420 and NV12 inputs have resamplers; any other format must not be
  // resampled (a resampler for another format would misread its planes).
  if (input.m_imageType != kRawTypeI420 && input.m_imageType != kRawTypeNV12) {
    return kMetalResampleUnavailable;
  }
  GpuResamplerFactory factory = g_resampler_factory.load();
  if (factory == nullptr) factory = &CreateMetalResampler;
  resampler_ = factory(input.m_imageType, 0, output.m_width, output.m_height);
  if (resampler_ == nullptr) return kMetalResampleUnavailable;
  // SetMirror calls made while no resampler existed only stored the flag.
  resampler_->SetMirror(mirror_);
  return resampler_->Resample(input, output);
}

}  // namespace oxe_engine
