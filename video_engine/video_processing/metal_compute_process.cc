/*
 * Supplies the setup and copying steps that the compute passes share: building a pipeline, sizing
 * its threadgroups, choosing input textures, making an output target and bringing a frame's
 * textures back in line with its pixel buffer. A process-wide count of live passes decides whether
 * a pass reads the frame's textures directly or private copies. Pixel-buffer memory is touched
 * only between a lock and its matching unlock. Pipelines and targets handed out belong to the
 * derived pass, while the cache and private textures are released here.
 */
#include "video_engine/video_processing/metal_compute_process.h"

#include <atomic>

#include "platform/graphics/pixel_buffer.h"
#include "video_engine/system/pixel_buffer_frame.h"
#include "video_engine/system/trace.h"
#include "video_engine/system/video_frame.h"
#include "video_engine/video_processing/metal_gpu_context.h"

namespace oxe_engine {

namespace {

namespace pg = platform::graphics;

// Raised by the constructor and lowered by the destructor; atomic because passes on different
// frame paths share it.
std::atomic<int32_t> g_live_compute_passes{0};

// Rounds up so a partial group still covers the edge: 1080 by 16 gives 1095 / 16 = 68 groups,
// spanning 1088 rows. `by` must not be 0.
uint64_t CeilDiv(int32_t value, uint64_t by) {
  return (static_cast<uint64_t>(value) + by - 1) / by;
}

// Copies plane `plane` of a locked pixel buffer into a plane texture of the
// same texel layout.
int32_t CopyPlaneToTexture(pg::PixelBuffer* buffer, size_t plane, pg::GpuTexture* texture) {
  // The caller must hold the buffer's lock while the base address is in use. The plane's own row
  // stride is passed on, since rows may be padded beyond the texture's width.
  uint8_t* base = pg::PixelBufferGetBaseAddressOfPlane(buffer, plane);
  if (base == nullptr || texture == nullptr) return kMetalPassNoInput;
  return pg::GpuTextureReplaceRegion(texture, 0, 0, pg::GpuTextureWidth(texture),
                                     pg::GpuTextureHeight(texture), base,
                                     pg::PixelBufferGetBytesPerRowOfPlane(buffer, plane));
}

}  // namespace

MetalComputeProcess::MetalComputeProcess() {
  textureCache_ = pg::TextureCacheCreate(MetalGpuContext::Device());
  if (textureCache_ == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, 0, "CVMetalTextureCacheCreate failed: %d",
               kMetalPassSetupFailed);
  }
  // Counted even when the cache could not be made, so that the destructor's decrement always has a
  // matching increment.
  g_live_compute_passes.fetch_add(1);
}

MetalComputeProcess::~MetalComputeProcess() {
  pg::TextureCacheRelease(textureCache_);
  ReleaseOwnTextures();
  g_live_compute_passes.fetch_sub(1);
}

int32_t MetalComputeProcess::LiveCount() { return g_live_compute_passes.load(); }

pg::GpuComputePipeline* MetalComputeProcess::SetupComputePipeline(const char* name) {
  // The lookup comes first so that an unknown name and a failed build give different traces. A
  // pipeline that is returned is the caller's to release.
  const pg::GpuShaderEntry* function = MetalGpuContext::Function(name);
  if (function == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, 0, "Find kernel function failed.");
    return nullptr;
  }
  char error[128] = "";
  pg::GpuComputePipeline* pipeline =
      pg::GpuComputePipelineCreate(MetalGpuContext::Device(), function, error, sizeof(error));
  if (pipeline == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, 0, "Create %s pipelineState failed:%s", name,
               error);
  }
  return pipeline;
}

void MetalComputeProcess::SetupThreadgroupSize(const pg::GpuComputePipeline* pipeline,
                                               int32_t width, int32_t height,
                                               pg::GpuSize3* threads, pg::GpuSize3* groups) {
  // With an execution width of 32 and a maximum of 512 threads, h is 16, so a group is 32 x 16. A
  // 1280 x 720 frame then needs 40 x 45 groups. Either zero check returns before a division by
  // zero and leaves both outputs as they were.
  const uint64_t w = pg::GpuComputePipelineThreadExecutionWidth(pipeline);
  if (w == 0) return;
  const uint64_t h = pg::GpuComputePipelineMaxTotalThreadsPerThreadgroup(pipeline) / w;
  if (h == 0) return;
  threads->width = w;
  threads->height = h;
  threads->depth = 1;
  groups->width = CeilDiv(width, w);
  groups->height = CeilDiv(height, h);
  groups->depth = 1;
}

TexturesArray* MetalComputeProcess::GetInputTextureArray(PixelBufferFrame& frame) {
  // The only live pass takes the frame's own set as it is, which may be null, so callers must
  // check the result.
  if (LiveCount() == 1) return frame.m_textureArray;
  if (frame.m_imageType != kRawTypeNV12) return nullptr;
  // Private textures are reused only at exactly this frame's size, and their contents are copied
  // afresh for each frame. After a size change, the branch below makes new ones and this frame
  // goes without input.
  if (ownLuma_ != nullptr && ownWidth_ == frame.m_width && ownHeight_ == frame.m_height) {
    return SetupNV12TextureArray(frame) == kMetalPassOk ? &ownTextures_ : nullptr;
  }
  CreateNV12TextureWithSize(frame.m_width, frame.m_height);
  return nullptr;
}

int32_t MetalComputeProcess::SetupNV12TextureArray(PixelBufferFrame& frame) {
  pg::PixelBuffer* buffer = frame.m_pixelBuffer;
  const int32_t result = pg::PixelBufferLockBaseAddress(buffer);
  if (result != pg::kPixelBufferOk) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, 0, "pixelBuffer lock failed res = %d", result);
    return result;
  }
  // Both planes are copied under one lock, so luma and chroma come from the same state of the
  // buffer. The unlock is reached whether or not a copy failed.
  int32_t copied = CopyPlaneToTexture(buffer, 0, ownLuma_);
  if (copied == kMetalPassOk) copied = CopyPlaneToTexture(buffer, 1, ownChroma_);
  pg::PixelBufferUnlockBaseAddress(buffer);
  return copied;
}

int32_t MetalComputeProcess::CreateNV12TextureWithSize(int32_t width, int32_t height) {
  ReleaseOwnTextures();
  pg::GpuDevice* device = MetalGpuContext::Device();
  ownLuma_ = pg::GpuTextureCreate(device, width, height, 1, "m_texture1");
  // Chroma has half the size in each direction and two channels: 640 x 360 luma goes with 320 x
  // 180 chroma. Odd sizes round down.
  ownChroma_ = pg::GpuTextureCreate(device, width / 2, height / 2, 2, "m_texture2");
  if (ownLuma_ == nullptr || ownChroma_ == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, 0, "newTextureWithDescriptor failed!");
    ReleaseOwnTextures();
    // The same code is returned on success; whether the textures exist shows in ownLuma_, which
    // the release above has set back to null.
    return kMetalPassTexturesMade;
  }
  ownTextures_.SetTexture(ownLuma_, 0);
  ownTextures_.SetTexture(ownChroma_, 1);
  ownWidth_ = width;
  ownHeight_ = height;
  return kMetalPassTexturesMade;
}

void MetalComputeProcess::ReleaseOwnTextures() {
  // The set is emptied before its textures are released, so it keeps no entry for a released
  // texture. Zeroing the size afterwards marks that there is nothing to reuse.
  ownTextures_.Clear();
  pg::GpuTextureRelease(ownLuma_);
  pg::GpuTextureRelease(ownChroma_);
  ownLuma_ = nullptr;
  ownChroma_ = nullptr;
  ownWidth_ = 0;
  ownHeight_ = 0;
}

int32_t MetalComputeProcess::BindPlanes(TexturesArray* textures, pg::GpuComputeRun* run) {
  const int32_t n = textures->PlaneCount();
  for (int32_t i = 0; i < n; ++i) run->textures[i].texture = textures->GetTexture(i);
  return n;
}

void MetalComputeProcess::RefreshFrameTextures(PixelBufferFrame& frame, bool luma_only) {
  TexturesArray* set = frame.m_textureArray;
  // The lock is tried last, after both null checks, so none of these early returns leaves the
  // buffer locked.
  if (set == nullptr || frame.m_pixelBuffer == nullptr ||
      pg::PixelBufferLockBaseAddress(frame.m_pixelBuffer) != pg::kPixelBufferOk) {
    return;
  }
  const size_t planes = luma_only ? 1 : 2;
  for (size_t p = 0; p < planes; ++p) {
    pg::GpuTexture* texture = set->GetTexture(static_cast<int32_t>(p));
    // The copy reads as many rows and columns as the texture has, so a texture larger than the
    // plane would read past it. Such a plane is skipped.
    if (texture != nullptr &&
        pg::GpuTextureWidth(texture) <= pg::PixelBufferGetWidthOfPlane(frame.m_pixelBuffer, p) &&
        pg::GpuTextureHeight(texture) <= pg::PixelBufferGetHeightOfPlane(frame.m_pixelBuffer, p)) {
      CopyPlaneToTexture(frame.m_pixelBuffer, p, texture);
    }
  }
  pg::PixelBufferUnlockBaseAddress(frame.m_pixelBuffer);
}

int32_t MetalComputeProcess::MakeNV12Target(int32_t width, int32_t height, const char* prefix,
                                            const char* luma_label, const char* chroma_label,
                                            pg::PixelBuffer** buffer, pg::GpuImage** luma,
                                            pg::GpuImage** chroma) {
  // The results stay in locals until everything has succeeded, so on failure the caller's pointers
  // are not written. On success the caller owns the buffer and its images.
  pg::PixelBuffer* made = pg::PixelBufferCreate(pg::kPixelFormatNV12Full, width, height, nullptr);
  if (made == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, 0, "%sCVPixelBufferCreate failed: %d", prefix,
               kMetalPassAllocationFailed);
    return kMetalPassAllocationFailed;
  }
  pg::GpuDevice* device = MetalGpuContext::Device();
  pg::GpuImage* y = nullptr;
  pg::GpuImage* uv = nullptr;
  int32_t result = pg::GpuImageCreateFromPixelBuffer(device, made, pg::GpuImageFormat::kR8Unorm,
                                                     width, height, 0, luma_label, &y);
  if (result == pg::kGpuOk && chroma != nullptr) {
    result = pg::GpuImageCreateFromPixelBuffer(device, made, pg::GpuImageFormat::kRG8Unorm,
                                               width >> 1, height >> 1, 1, chroma_label, &uv);
  }
  // Luma may already exist when chroma fails, so both images and the buffer are released together.
  if (result != pg::kGpuOk) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, 0,
               "%sCVMetalTextureCacheCreateTextureFromImage failed: %d", prefix,
               kMetalPassSetupFailed);
    pg::GpuImageRelease(y);
    pg::GpuImageRelease(uv);
    pg::PixelBufferRelease(made);
    return kMetalPassSetupFailed;
  }
  *buffer = made;
  *luma = y;
  if (chroma != nullptr) *chroma = uv;
  return kMetalPassOk;
}

}  // namespace oxe_engine
