// GPU resamplers of the frame preprocessor: one render pass draws the planes
// of a source frame (full-range NV12 or I420) into a BGRA pixel buffer of
// the destination size, rotated by the source's rotation, mirrored on
// request and cropped symmetrically to the destination's aspect (fill), and
// hands that pixel buffer to the destination frame (raw type 19).
//
// A resampler is made for one destination size and keeps two render
// targets, portrait and landscape, so a source that turns needs no new one.
// The geometry is recomputed only when the source's rotation or size, or
// the mirror flag, changes. The destination shares the resampler's pixel
// buffer: the next Resample draws into the same memory.
//
// Used from the preprocessor's thread only (through MetalResampleHolder).
#ifndef VIDEO_ENGINE_VIDEO_PROCESSING_METAL_RESAMPLE_H
#define VIDEO_ENGINE_VIDEO_PROCESSING_METAL_RESAMPLE_H

#include <cstdint>

#include "platform/graphics/gpu_compute.h"
#include "video_engine/video_engine/metal_resample_holder.h"
#include "video_engine/video_processing/metal_quad_base.h"

namespace oxe_engine {

class PixelBufferFrame;
class TexturesArray;

// Raw type of a frame in a BGRA pixel buffer.
constexpr int32_t kRawTypeBGRAPixelBuffer = 19;

class MetalResample : public MetalQuadBase {
 public:
  MetalResample(int32_t rotation, int32_t width, int32_t height);
  ~MetalResample() override;

  // Sets the geometry up for `source` and draws it into `destination`:
  // kMetalQuadOk, or kMetalResampleUnavailable when nothing could be drawn
  // (no render target or pipeline: no GPU), leaving the destination as it
  // was.
  int32_t Resample(PixelBufferFrame& source, PixelBufferFrame& destination);

  bool Landscape() const { return outputWidth_ > outputHeight_; }
  // The target the next draw goes to.
  platform::graphics::GpuImage* CurrentTarget() const;

 protected:
  // Draws `textures` into the current target with the subclass's bindings.
  virtual int32_t DrawTextures(TexturesArray& textures) = 0;
  // Fills the common parts of a draw into the current target.
  bool PrepareTargetDraw(platform::graphics::GpuDrawRun* run) const;

 private:
  void UpdateGeometry(const PixelBufferFrame& source);
  void CalculateForCrop();
  void CalculateFillCrop();
  void SetupRenderTarget();

  platform::graphics::PixelBuffer* portraitBuffer_ = nullptr;
  platform::graphics::GpuImage* portraitTexture_ = nullptr;  // "resampleportraitTexture"
  platform::graphics::PixelBuffer* landscapeBuffer_ = nullptr;
  platform::graphics::GpuImage* landscapeTexture_ = nullptr;  // "landscapeTexture"
  platform::graphics::TextureCache* textureCache_ = nullptr;
  PixelBufferFrame* destination_ = nullptr;  // not owned; the current call's
};

class MetalNV12Resample : public MetalResample {
 public:
  MetalNV12Resample(int32_t rotation, int32_t width, int32_t height);
  ~MetalNV12Resample() override;

 protected:
  int32_t DrawTextures(TexturesArray& textures) override;

 private:
  platform::graphics::GpuParamBuffer* conversionBuffer_ = nullptr;
};

class MetalI420Resample : public MetalResample {
 public:
  MetalI420Resample(int32_t rotation, int32_t width, int32_t height);

 protected:
  int32_t DrawTextures(TexturesArray& textures) override;
};

// The resampler factory of MetalResampleHolder: an NV12 resampler for raw
// type 11, an I420 one for raw type 0, null for other types or without a GPU
// device.
GpuResampler* CreateMetalResampler(int32_t image_type, int32_t rotation, int32_t width,
                                   int32_t height);

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_PROCESSING_METAL_RESAMPLE_H
