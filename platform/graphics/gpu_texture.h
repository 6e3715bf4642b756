// Stand-in for the platform's GPU device and textures, and for the
// reference-counted texture handles its texture cache makes from pixel
// buffers: what the engine's frame records use of them.
//
// There is no GPU here: GpuDeviceShared() answers null ("no device") by
// default, and callers then keep their GPU paths off. A test may switch on a
// CPU-backed device; its textures are plain memory of 8-bit channels (one or
// two per texel) that regions are written to and read back from with bounds
// checks. It draws nothing.
//
// Reference counts are thread-safe; texture contents are not locked.
#ifndef PLATFORM_GRAPHICS_GPU_TEXTURE_H
#define PLATFORM_GRAPHICS_GPU_TEXTURE_H

#include <cstddef>
#include <cstdint>

namespace platform {
namespace graphics {

constexpr int32_t kGpuOk = 0;
constexpr int32_t kGpuBadRegion = -1;

struct GpuDevice;
struct GpuTexture;
struct TextureRef;
struct TextureCache;

// The process-wide device; null when there is none (the default).
GpuDevice* GpuDeviceShared();
// Test control: provide (or withdraw) the CPU-backed device.
void GpuDeviceSetCpuBacked(bool available);

// A texture of width x height texels of `channels` 8-bit channels (1 or 2),
// cleared, with one reference; null without device or for a bad size.
GpuTexture* GpuTextureCreate(GpuDevice* device, int32_t width, int32_t height,
                             int32_t channels, const char* label);
// Null is ignored by both.
void GpuTextureRetain(GpuTexture* texture);
void GpuTextureRelease(GpuTexture* texture);
int32_t GpuTextureRetainCount(const GpuTexture* texture);
// Marks the contents discardable (they are cleared here).
void GpuTextureSetPurgeableEmpty(GpuTexture* texture);
bool GpuTextureIsPurgeableEmpty(const GpuTexture* texture);
int32_t GpuTextureWidth(const GpuTexture* texture);
int32_t GpuTextureHeight(const GpuTexture* texture);
int32_t GpuTextureChannels(const GpuTexture* texture);
const char* GpuTextureLabel(const GpuTexture* texture);
// Writes / reads the region of w x h texels at (x, y); `bytes_per_row` is the
// caller's row length in bytes. kGpuBadRegion for a null texture or pointer,
// a region outside the texture, or a row shorter than the region's.
int32_t GpuTextureReplaceRegion(GpuTexture* texture, int32_t x, int32_t y, int32_t w,
                                int32_t h, const uint8_t* source, uint32_t bytes_per_row);
int32_t GpuTextureGetBytes(const GpuTexture* texture, uint8_t* destination,
                           uint32_t bytes_per_row, int32_t x, int32_t y, int32_t w, int32_t h);

// A reference-counted handle holding (and retaining) one texture.
TextureRef* TextureRefCreate(GpuTexture* texture);
void TextureRefRetain(TextureRef* ref);
void TextureRefRelease(TextureRef* ref);
int32_t TextureRefRetainCount(const TextureRef* ref);
GpuTexture* TextureRefGetTexture(const TextureRef* ref);

// The cache that makes texture handles; the frames only hold and release it.
TextureCache* TextureCacheCreate(GpuDevice* device);
void TextureCacheRelease(TextureCache* cache);

struct PixelBuffer;

// A texture handle over one plane of a pixel buffer: `width` x `height`
// texels of `channels` 8-bit channels (1 for a luma plane, 2 for an
// interleaved chroma plane). The CPU-backed device copies the plane's
// texels; the pixel buffer must be locked. kGpuOk and *out, or kGpuBadRegion
// for a null argument, a plane the buffer lacks or a size the plane cannot
// hold.
int32_t TextureCacheCreateTextureFromImage(TextureCache* cache, PixelBuffer* image,
                                           int32_t channels, int32_t width, int32_t height,
                                           size_t plane, TextureRef** out);

}  // namespace graphics
}  // namespace platform

#endif  // PLATFORM_GRAPHICS_GPU_TEXTURE_H
