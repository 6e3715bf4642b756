// The holder of the GPU resampler that the frame preprocessor uses (scale,
// rotate, mirror, convert), made for the pixel format of the input and the
// size of the output.
//
// The holder reaches the resamplers through a small interface and a factory:
// by default the GPU resamplers of video processing (MetalNV12Resample,
// MetalI420Resample), which are made only where there is a GPU device. There
// is none here by default (the platform's device answers "none"), and then
// Process reports kMetalResampleUnavailable: nothing is resampled and
// nothing pretends to be. Tests may install another factory.
//
// One holder belongs to one preprocessor thread; no lock.
#ifndef VIDEO_ENGINE_VIDEO_ENGINE_METAL_RESAMPLE_HOLDER_H
#define VIDEO_ENGINE_VIDEO_ENGINE_METAL_RESAMPLE_HOLDER_H

#include <cstdint>

namespace oxe_engine {

class PixelBufferFrame;

// Process when no resampler can be made (no GPU filters, or an input pixel
// format with no resampler).
constexpr int32_t kMetalResampleUnavailable = -1;

// What the holder needs of a GPU resampler.
class GpuResampler {
 public:
  virtual ~GpuResampler() {}
  virtual void SetMirror(int32_t mirror) = 0;
  // Resamples `input` into `output`; the resampler's own result.
  virtual int32_t Resample(PixelBufferFrame& input, PixelBufferFrame& output) = 0;
  virtual int32_t OutputWidth() const = 0;
  virtual int32_t OutputHeight() const = 0;
};

// Makes a resampler for input pixel format `image_type` (0 I420, 11 NV12)
// and the output size; null when it cannot. Constructed the way the GPU
// resamplers are: (rotation 0, width, height). A resampler answers
// kMetalResampleUnavailable when it could not draw.
using GpuResamplerFactory = GpuResampler* (*)(int32_t image_type, int32_t rotation,
                                              int32_t width, int32_t height);
// Installs the factory (null restores the default: the GPU resamplers).
void SetGpuResamplerFactory(GpuResamplerFactory factory);

class MetalResampleHolder {
 public:
  MetalResampleHolder() = default;
  ~MetalResampleHolder();
  MetalResampleHolder(const MetalResampleHolder&) = delete;
  MetalResampleHolder& operator=(const MetalResampleHolder&) = delete;

  // Stores the flag and passes it to the current resampler, if any; a
  // resampler made later receives it too.
  void SetMirror(int32_t mirror);
  // Resamples `input` into `output`. The current resampler is kept while
  // its output size matches the output frame's (either orientation, so
  // rotating the device does not rebuild it), whatever the input's format;
  // otherwise a new one is made for the input's format. The resampler's
  // result, or kMetalResampleUnavailable when none can be made.
  int32_t Process(PixelBufferFrame& input, PixelBufferFrame& output);

  bool HasResampler() const { return resampler_ != nullptr; }

 private:
  GpuResampler* resampler_ = nullptr;
  int32_t mirror_ = 0;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_ENGINE_METAL_RESAMPLE_HOLDER_H
