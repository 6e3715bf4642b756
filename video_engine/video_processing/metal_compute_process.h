// The common base of the GPU compute passes over camera frames
// (brightening, virtual background): the pass's name and the frame size it
// was set up for, a texture cache on the engine's device, the lookup of a
// compute function into a pipeline with its threadgroup sizes, and the
// choice of input textures.
//
// A pass normally reads the frame's own plane textures. While more than one
// compute pass is alive in the process, a pass first copies the frame's
// NV12 pixel buffer into textures of its own, so that one pass's rewrite of
// the frame cannot race another's read (the first frame after such a change
// only makes those textures and is left as it was).
//
// Without a GPU device (the default here) the cache is absent, pipelines
// are never built and every pass leaves frames unchanged. One pass object
// belongs to one frame path; only the live count is shared (atomic).
#ifndef VIDEO_ENGINE_VIDEO_PROCESSING_METAL_COMPUTE_PROCESS_H
#define VIDEO_ENGINE_VIDEO_PROCESSING_METAL_COMPUTE_PROCESS_H

#include <cstdint>
#include <string>

#include "platform/graphics/gpu_compute.h"
#include "platform/graphics/gpu_texture.h"
#include "video_engine/system/textures_array.h"

namespace oxe_engine {

class PixelBufferFrame;

// Results of the GPU passes (the codes match the platform's texture and
// pixel-buffer results they pass on).
constexpr int32_t kMetalPassOk = 0;
constexpr int32_t kMetalPassSetupFailed = -6660;
constexpr int32_t kMetalPassNoInput = -6661;
constexpr int32_t kMetalPassTexturesMade = -6662;
// What a failed pixel-buffer creation answers (the platform's allocation
// failure code).
constexpr int32_t kMetalPassAllocationFailed = -6662;

class MetalComputeProcess {
 public:
  MetalComputeProcess();
  virtual ~MetalComputeProcess();
  MetalComputeProcess(const MetalComputeProcess&) = delete;
  MetalComputeProcess& operator=(const MetalComputeProcess&) = delete;

  // The compute pipeline of the named function, or null (traced "Find
  // kernel function failed." or "Create %s pipelineState failed:%s").
  platform::graphics::GpuComputePipeline* SetupComputePipeline(const char* name);
  // Threads per threadgroup (w, max / w, 1) and threadgroup counts covering
  // width x height; nothing is written when the pipeline's width is 0.
  static void SetupThreadgroupSize(const platform::graphics::GpuComputePipeline* pipeline,
                                   int32_t width, int32_t height,
                                   platform::graphics::GpuSize3* threads,
                                   platform::graphics::GpuSize3* groups);
  // The textures a pass reads for `frame` (see the header comment); null
  // when none can be had for this frame.
  TexturesArray* GetInputTextureArray(PixelBufferFrame& frame);

  // Compute passes alive in the process.
  static int32_t LiveCount();
  const std::string& Name() const { return name_; }
  bool HasTextureCache() const { return textureCache_ != nullptr; }

 protected:
  // Binds the planes of `textures` at indexes 0 .. n-1 of `run`; n.
  static int32_t BindPlanes(TexturesArray* textures, platform::graphics::GpuComputeRun* run);
  // After a pass rewrote the frame's pixel buffer: brings the frame's plane
  // textures up to date with it (plane 0 only with `luma_only`). The
  // platform's texture cache makes textures that are copies of a pixel
  // buffer, so a rewrite does not reach them by itself.
  static void RefreshFrameTextures(PixelBufferFrame& frame, bool luma_only);
  // A '420f' pixel buffer of width x height and its two plane images (luma
  // R8, chroma RG8 of half size): kMetalPassOk or the failure (traced with
  // `prefix`).
  int32_t MakeNV12Target(int32_t width, int32_t height, const char* prefix, const char* luma_label,
                         const char* chroma_label, platform::graphics::PixelBuffer** buffer,
                         platform::graphics::GpuImage** luma,
                         platform::graphics::GpuImage** chroma);

  std::string name_ = "MetalComputeProcess";
  double frameWidth_ = 0;
  double frameHeight_ = 0;
  platform::graphics::TextureCache* textureCache_ = nullptr;

 private:
  int32_t SetupNV12TextureArray(PixelBufferFrame& frame);
  int32_t CreateNV12TextureWithSize(int32_t width, int32_t height);
  void ReleaseOwnTextures();

  TexturesArray ownTextures_;
  platform::graphics::GpuTexture* ownLuma_ = nullptr;    // "m_texture1"
  platform::graphics::GpuTexture* ownChroma_ = nullptr;  // "m_texture2"
  int32_t ownWidth_ = 0;
  int32_t ownHeight_ = 0;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_PROCESSING_METAL_COMPUTE_PROCESS_H
