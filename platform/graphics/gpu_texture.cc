/*
 * Keeps textures as tightly packed 8-bit texels in ordinary memory and moves rectangles in and out
 * row by row. Textures and the handles around them are counted separately: a handle owns one
 * reference on its texture and gives it back when its own count reaches zero. The texture cache
 * path copies a pixel buffer plane into a new texture through the same creation and region code
 * and returns it in a handle. A process-wide switch decides whether the shared device is handed
 * out, and without a device no texture can be created.
 */
#include "platform/graphics/gpu_texture.h"

#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "platform/graphics/pixel_buffer.h"

namespace platform {
namespace graphics {

struct GpuDevice {
  int32_t unused = 0;
};

struct GpuTexture {
  int32_t width = 0;
  int32_t height = 0;
  int32_t channels = 0;
  // Owned by the texture, width * height * channels bytes with no padding between rows; freed with
  // the last reference.
  uint8_t* texels = nullptr;
  std::string label;
  std::atomic<int32_t> references{1};
  // Marks contents that were discarded; the texel memory itself stays allocated and zeroed.
  std::atomic<bool> purgeable_empty{false};
};

struct TextureRef {
  GpuTexture* texture = nullptr;
  std::atomic<int32_t> references{1};
};

struct TextureCache {
  int32_t unused = 0;
};

namespace {

constexpr int32_t kMaxTextureSide = 16384;

// Static storage, so a device pointer stays valid after the switch is turned off. Only later calls
// to GpuDeviceShared see the change.
GpuDevice g_cpu_device;
std::atomic<bool> g_device_available{false};

bool RegionInside(const GpuTexture* texture, int32_t x, int32_t y, int32_t w, int32_t h,
                  uint32_t bytes_per_row) {
  if (texture == nullptr || x < 0 || y < 0 || w <= 0 || h <= 0) {
    return false;
  }
  // Subtracting instead of computing x + w avoids signed overflow for huge arguments. With width
  // 16 and x 12 there are 4 texels left, so w 4 passes and w 5 fails.
  if (w > texture->width - x || h > texture->height - y) {
    return false;
  }
  // By now w is at most 16,384 and channels at most 2, so the product fits easily. Longer rows are
  // accepted as padded.
  return bytes_per_row >= static_cast<uint32_t>(w) * static_cast<uint32_t>(texture->channels);
}

}  // namespace

GpuDevice* GpuDeviceShared() { return g_device_available.load() ? &g_cpu_device : nullptr; }

void GpuDeviceSetCpuBacked(bool available) { g_device_available.store(available); }

GpuTexture* GpuTextureCreate(GpuDevice* device, int32_t width, int32_t height,
                             int32_t channels, const char* label) {
  if (device == nullptr || width <= 0 || height <= 0 || width > kMaxTextureSide ||
      height > kMaxTextureSide || channels < 1 || channels > 2) {
    return nullptr;
  }
  auto* texture = new (std::nothrow) GpuTexture;
  if (texture == nullptr) {
    return nullptr;
  }
  // At the largest size this is 16,384 * 16,384 * 2 bytes, or 512 MiB, so the nothrow allocation
  // below can plausibly fail.
  const size_t bytes = static_cast<size_t>(width) * height * channels;
  texture->texels = new (std::nothrow) uint8_t[bytes];
  if (texture->texels == nullptr) {
    delete texture;
    return nullptr;
  }
  std::memset(texture->texels, 0, bytes);
  texture->width = width;
  texture->height = height;
  texture->channels = channels;
  texture->label = label != nullptr ? label : "";
  return texture;
}

void GpuTextureRetain(GpuTexture* texture) {
  if (texture != nullptr) {
    texture->references.fetch_add(1);
  }
}

void GpuTextureRelease(GpuTexture* texture) {
  // fetch_sub returns the count before the subtraction, so exactly the caller that sees 1 frees
  // the texture. With two holders the first release sees 2 and leaves it alone.
  if (texture != nullptr && texture->references.fetch_sub(1) == 1) {
    delete[] texture->texels;
    delete texture;
  }
}

int32_t GpuTextureRetainCount(const GpuTexture* texture) {
  return texture != nullptr ? texture->references.load() : 0;
}

void GpuTextureSetPurgeableEmpty(GpuTexture* texture) {
  if (texture != nullptr) {
    // Zeroing makes a later read return zeros instead of the old picture; reads do not check the
    // flag.
    std::memset(texture->texels, 0,
                static_cast<size_t>(texture->width) * texture->height * texture->channels);
    texture->purgeable_empty.store(true);
  }
}

bool GpuTextureIsPurgeableEmpty(const GpuTexture* texture) {
  return texture != nullptr && texture->purgeable_empty.load();
}

int32_t GpuTextureWidth(const GpuTexture* texture) {
  return texture != nullptr ? texture->width : 0;
}

int32_t GpuTextureHeight(const GpuTexture* texture) {
  return texture != nullptr ? texture->height : 0;
}

int32_t GpuTextureChannels(const GpuTexture* texture) {
  return texture != nullptr ? texture->channels : 0;
}

const char* GpuTextureLabel(const GpuTexture* texture) {
  return texture != nullptr ? texture->label.c_str() : "";
}

int32_t GpuTextureReplaceRegion(GpuTexture* texture, int32_t x, int32_t y, int32_t w,
                                int32_t h, const uint8_t* source, uint32_t bytes_per_row) {
  if (source == nullptr || !RegionInside(texture, x, y, w, h, bytes_per_row)) {
    return kGpuBadRegion;
  }
  const size_t texel_row = static_cast<size_t>(texture->width) * texture->channels;
  const size_t region_row = static_cast<size_t>(w) * texture->channels;
  for (int32_t r = 0; r < h; ++r) {
    // The two sides step by different strides. In a texture 8 texels wide with 2 channels a row is
    // 16 bytes, so a region at x 3, y 2 starts at byte 2 * 16 + 3 * 2 = 38, while the source
    // advances by bytes_per_row.
    std::memcpy(texture->texels + (y + r) * texel_row + static_cast<size_t>(x) * texture->channels,
                source + static_cast<size_t>(r) * bytes_per_row, region_row);
  }
  // Any successful write clears the mark, even one covering part of the texture; the texels
  // outside it stay as they were.
  texture->purgeable_empty.store(false);
  return kGpuOk;
}

int32_t GpuTextureGetBytes(const GpuTexture* texture, uint8_t* destination,
                           uint32_t bytes_per_row, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (destination == nullptr || !RegionInside(texture, x, y, w, h, bytes_per_row)) {
    return kGpuBadRegion;
  }
  const size_t texel_row = static_cast<size_t>(texture->width) * texture->channels;
  const size_t region_row = static_cast<size_t>(w) * texture->channels;
  for (int32_t r = 0; r < h; ++r) {
    // Only region_row bytes are written per row, so padding in the destination keeps its contents.
    std::memcpy(destination + static_cast<size_t>(r) * bytes_per_row,
                texture->texels + (y + r) * texel_row + static_cast<size_t>(x) * texture->channels,
                region_row);
  }
  return kGpuOk;
}

TextureRef* TextureRefCreate(GpuTexture* texture) {
  if (texture == nullptr) {
    return nullptr;
  }
  auto* ref = new (std::nothrow) TextureRef;
  if (ref == nullptr) {
    return nullptr;
  }
  // The handle takes its own reference, and the caller still has to release the one it holds.
  GpuTextureRetain(texture);
  ref->texture = texture;
  return ref;
}

void TextureRefRetain(TextureRef* ref) {
  if (ref != nullptr) {
    ref->references.fetch_add(1);
  }
}

void TextureRefRelease(TextureRef* ref) {
  if (ref != nullptr && ref->references.fetch_sub(1) == 1) {
    // The texture outlives the handle if someone else retained it.
    GpuTextureRelease(ref->texture);
    delete ref;
  }
}

int32_t TextureRefRetainCount(const TextureRef* ref) {
  return ref != nullptr ? ref->references.load() : 0;
}

GpuTexture* TextureRefGetTexture(const TextureRef* ref) {
  return ref != nullptr ? ref->texture : nullptr;
}

TextureCache* TextureCacheCreate(GpuDevice* device) {
  if (device == nullptr) {
    return nullptr;
  }
  return new (std::nothrow) TextureCache;
}

void TextureCacheRelease(TextureCache* cache) { delete cache; }

int32_t TextureCacheCreateTextureFromImage(TextureCache* cache, PixelBuffer* image,
                                           int32_t channels, int32_t width, int32_t height,
                                           size_t plane, TextureRef** out) {
  if (cache == nullptr || image == nullptr || out == nullptr || width <= 0 || height <= 0) {
    return kGpuBadRegion;
  }
  *out = nullptr;
  const uint8_t* texels = PixelBufferGetBaseAddressOfPlane(image, plane);
  const uint32_t bytes_per_row = PixelBufferGetBytesPerRowOfPlane(image, plane);
  // The plane may be larger than the requested size, in which case its top-left part is used.
  if (texels == nullptr || PixelBufferGetHeightOfPlane(image, plane) < height ||
      PixelBufferGetWidthOfPlane(image, plane) < width) {
    return kGpuBadRegion;
  }
  // The device is looked up afresh here, so this fails if it was switched off after the cache was
  // created. Creation also rejects channel counts other than 1 and 2.
  GpuTexture* texture = GpuTextureCreate(GpuDeviceShared(), width, height, channels, "plane");
  if (texture == nullptr) return kGpuBadRegion;
  // This is a snapshot: later writes to the pixel buffer do not show in the texture, nor the
  // reverse.
  const int32_t copied = GpuTextureReplaceRegion(texture, 0, 0, width, height, texels, bytes_per_row);
  TextureRef* ref = copied == kGpuOk ? TextureRefCreate(texture) : nullptr;
  // Right for both outcomes: with a handle the count drops from 2 to 1, and after a failed copy or
  // handle allocation it drops from 1 to 0 and frees the texture.
  GpuTextureRelease(texture);  // the handle holds its own reference
  if (ref == nullptr) return kGpuBadRegion;
  *out = ref;
  return kGpuOk;
}

}  // namespace graphics
}  // namespace platform
