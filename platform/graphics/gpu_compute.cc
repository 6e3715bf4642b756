/*
 * Runs compute and draw passes on the CPU: shader functions are plain C++ function pointers,
 * called once per grid position or covered pixel. Shader tables are installed by name, loaded,
 * searched for an entry and turned into a pipeline, which a run then combines with textures and
 * buffers. RunBindings opens these for the length of a run: GpuImage memory is used in place,
 * while a GpuTexture is copied out and, if bound for writing, copied back by Finish. The library
 * table and the hidden names share one mutex; the run counter and the draw switch are atomics.
 */
#include "platform/graphics/gpu_compute.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace platform {
namespace graphics {

// Either own holds the texels or buffer points at a retained pixel buffer; a null buffer is what
// tells the two apart. The count starts at 1 for the creator.
struct GpuImage {
  GpuImageFormat format = GpuImageFormat::kR8Unorm;
  int32_t width = 0;
  int32_t height = 0;
  std::string label;
  std::vector<uint8_t> own;  // own texels, rows packed
  PixelBuffer* buffer = nullptr;
  size_t plane = 0;
  std::atomic<int32_t> references{1};
};

// A slot of the fixed table below. It points at the installer's entries without copying them, so
// that array has to outlive its use, and an empty resource marks a free slot.
struct GpuShaderLibrary {
  std::string resource;
  const GpuShaderEntry* entries = nullptr;
  size_t count = 0;
};

// Holds a copy of the function pointer, so the GpuShaderEntry it came from is not needed after
// creation.
struct GpuComputePipeline {
  GpuComputeFunction function = nullptr;
};

struct GpuDrawPipeline {
  GpuVertexFunction vertex = nullptr;
  GpuFragmentFunction fragment = nullptr;
  GpuImageFormat format = GpuImageFormat::kBGRA8Unorm;
};

struct GpuParamBuffer {
  std::vector<uint8_t> bytes;
};

namespace {

constexpr int32_t kGpuComputeMaxSide = 16384;
constexpr size_t kGpuParamBufferMax = 16u << 20;
constexpr uint32_t kGpuThreadExecutionWidth = 32;
constexpr uint32_t kGpuMaxThreadsPerThreadgroup = 1024;
constexpr size_t kGpuMaxLibraries = 4;

std::mutex g_library_mutex;
GpuShaderLibrary g_libraries[kGpuMaxLibraries];
// Made on the first request and kept from then on. A hidden name applies to every library, as it
// is compared without the resource.
std::set<std::string>* g_hidden_functions = nullptr;  // under g_library_mutex
std::atomic<uint64_t> g_completed_runs{0};

void CopyError(char* error, size_t size, const char* text) {
  if (error != nullptr && size > 0) {
    std::snprintf(error, size, "%s", text);
  }
}

// Rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128. The argument order matters for NaN,
// which std::max(0.0f, value) turns into 0.
uint8_t ToUnorm8(float value) {
  const float clamped = std::min(1.0f, std::max(0.0f, value));
  return static_cast<uint8_t>(clamped * 255.0f + 0.5f);
}

// The memory of an image for a run: its own texels, or the locked plane of
// its pixel buffer (unlocked by the holder's destructor).
class ImageAccess {
 public:
  ImageAccess() = default;
  ~ImageAccess() {
    if (locked_ != nullptr) PixelBufferUnlockBaseAddress(locked_);
  }
  ImageAccess(const ImageAccess&) = delete;
  ImageAccess& operator=(const ImageAccess&) = delete;

  // The view points into the image, so it is valid only while this object lives; for a pixel
  // buffer that is also how long the lock is held.
  bool Open(GpuImage* image, GpuImageView* view) {
    view->width = image->width;
    view->height = image->height;
    view->format = image->format;
    if (image->buffer == nullptr) {
      view->data = image->own.data();
      view->bytes_per_row =
          static_cast<uint32_t>(image->width) * GpuImageFormatBytes(image->format);
      return true;
    }
    if (PixelBufferLockBaseAddress(image->buffer) != kPixelBufferOk) return false;
    // Noted before the address is checked, so the destructor unlocks even when this returns false
    // below.
    locked_ = image->buffer;
    const bool planar = PixelBufferGetPlaneCount(image->buffer) > 0;
    view->data = planar ? PixelBufferGetBaseAddressOfPlane(image->buffer, image->plane)
                        : PixelBufferGetBaseAddress(image->buffer);
    view->bytes_per_row = planar ? PixelBufferGetBytesPerRowOfPlane(image->buffer, image->plane)
                                 : PixelBufferGetBytesPerRow(image->buffer);
    return view->data != nullptr;
  }

 private:
  PixelBuffer* locked_ = nullptr;
};

// A plane texture staged for a run.
struct StagedTexture {
  GpuTexture* texture = nullptr;
  std::vector<uint8_t> texels;
  bool write = false;
};

// Everything one run binds, opened for the run's length.
class RunBindings {
 public:
  RunBindings() { staged_.reserve(3 * kGpuMaxBindings); }

  // Fills the view from whichever is bound, image before texture. With neither, the view keeps its
  // defaults and the bind still succeeds, so shader functions may see an empty slot. Binding one
  // texture twice gives two separate copies: writes through one are not seen through the other,
  // and if both are written the later binding wins in Finish.
  bool Bind(const GpuTextureBinding& binding, GpuImageView* view) {
    if (binding.image != nullptr) {
      if (used_images_ >= kMaxOpen) return false;
      return access_[used_images_++].Open(binding.image, view);
    }
    if (binding.texture == nullptr) return true;  // nothing bound
    if (staged_.size() >= staged_.capacity()) return false;
    GpuTexture* texture = binding.texture;
    const int32_t channels = GpuTextureChannels(texture);
    StagedTexture staged;
    staged.texture = texture;
    staged.write = binding.write;
    const int32_t w = GpuTextureWidth(texture);
    const int32_t h = GpuTextureHeight(texture);
    staged.texels.resize(static_cast<size_t>(w) * h * channels);
    const uint32_t row = static_cast<uint32_t>(w * channels);
    // Read even for a texture that is only written: Finish puts the whole copy back, so texels the
    // run skips must hold their old values.
    if (GpuTextureGetBytes(texture, staged.texels.data(), row, 0, 0, w, h) != kGpuOk) {
      return false;
    }
    staged_.push_back(std::move(staged));
    view->data = staged_.back().texels.data();
    view->width = w;
    view->height = h;
    view->bytes_per_row = row;
    view->format = channels == 1 ? GpuImageFormat::kR8Unorm : GpuImageFormat::kRG8Unorm;
    return true;
  }

  // Nothing is copied, so the buffer or bytes must stay alive for the whole run. A null pointer
  // gets length 0 whatever the binding says.
  static void BindBuffer(const GpuBufferBinding& binding, GpuBufferView* view) {
    if (binding.buffer != nullptr) {
      view->data = binding.buffer->bytes.data();
      view->length = binding.buffer->bytes.size();
    } else {
      view->data = binding.bytes;
      view->length = binding.bytes != nullptr ? binding.length : 0;
    }
  }

  // Writes the plane textures bound for writing back.
  void Finish() {
    // Reached only by runs that got through; one that fails earlier leaves its plane textures as
    // they were.
    for (StagedTexture& staged : staged_) {
      if (!staged.write) continue;
      const int32_t w = GpuTextureWidth(staged.texture);
      const int32_t h = GpuTextureHeight(staged.texture);
      GpuTextureReplaceRegion(staged.texture, 0, 0, w, h, staged.texels.data(),
                              static_cast<uint32_t>(w * GpuTextureChannels(staged.texture)));
    }
  }

 private:
  static constexpr int kMaxOpen = 3 * kGpuMaxBindings;
  ImageAccess access_[kMaxOpen];
  int used_images_ = 0;
  std::vector<StagedTexture> staged_;  // reserved so views stay valid
};

// Twice the signed area of the triangle a, b, p: zero on the line through a and b, with opposite
// signs on its two sides.
float EdgeFunction(const float* a, const float* b, float px, float py) {
  return (b[0] - a[0]) * (py - a[1]) - (b[1] - a[1]) * (px - a[0]);
}

struct WindowVertex {
  float xy[2];
  float uv[2];
};

// Rasterises one triangle over pixel centres inside the clip rectangle,
// calling the fragment function with the interpolated coordinates.
void DrawTriangle(const WindowVertex& a, const WindowVertex& b, const WindowVertex& c,
                  const int32_t clip[4], const GpuDrawRun& run, const GpuFragmentArgs& args,
                  const GpuImageView& target) {
  // Dividing by this signed area makes the weights positive inside for both windings, which the
  // two triangles of a strip need. Zero area covers no pixels and would divide by zero.
  const float area = EdgeFunction(a.xy, b.xy, c.xy[0], c.xy[1]);
  if (area == 0.0f) return;
  const float min_x = std::min({a.xy[0], b.xy[0], c.xy[0]});
  const float max_x = std::max({a.xy[0], b.xy[0], c.xy[0]});
  const float min_y = std::min({a.xy[1], b.xy[1], c.xy[1]});
  const float max_y = std::max({a.xy[1], b.xy[1], c.xy[1]});
  // Pixel bounds, end exclusive: a max_x of 2.3 gives x1 = 3, so pixel 2 is the last one tested.
  // Limiting them to clip keeps GpuWrite inside the target.
  const int32_t x0 = std::max(clip[0], static_cast<int32_t>(std::floor(min_x)));
  const int32_t x1 = std::min(clip[2], static_cast<int32_t>(std::ceil(max_x)));
  const int32_t y0 = std::max(clip[1], static_cast<int32_t>(std::floor(min_y)));
  const int32_t y1 = std::min(clip[3], static_cast<int32_t>(std::ceil(max_y)));
  for (int32_t y = y0; y < y1; ++y) {
    for (int32_t x = x0; x < x1; ++x) {
      const float px = x + 0.5f;
      const float py = y + 0.5f;
      // Weights of a, b and c at the pixel centre. For (0, 0), (4, 0), (0, 4) the area is 16; at
      // (0.5, 0.5) w0 = 12 / 16 = 0.75, w1 = 2 / 16 = 0.125 and w2 = 0.125.
      const float w0 = EdgeFunction(b.xy, c.xy, px, py) / area;
      const float w1 = EdgeFunction(c.xy, a.xy, px, py) / area;
      const float w2 = 1.0f - w0 - w1;
      // A weight of exactly 0 counts as inside, so a centre lying on an edge is drawn.
      if (w0 < 0.0f || w1 < 0.0f || w2 < 0.0f) continue;
      const float u = w0 * a.uv[0] + w1 * b.uv[0] + w2 * c.uv[0];
      const float v = w0 * a.uv[1] + w1 * b.uv[1] + w2 * c.uv[1];
      GpuWrite(target, x, y, run.pipeline->fragment(args, u, v));
    }
  }
}

}  // namespace

// Also serves as the validity check for formats: a value outside the enumeration gives 0, which
// both image creators refuse.
int32_t GpuImageFormatBytes(GpuImageFormat format) {
  switch (format) {
    case GpuImageFormat::kR8Unorm:
      return 1;
    case GpuImageFormat::kRG8Unorm:
      return 2;
    case GpuImageFormat::kBGRA8Unorm:
    case GpuImageFormat::kR32Float:
      return 4;
  }
  return 0;
}

GpuImage* GpuImageCreate(GpuDevice* device, GpuImageFormat format, int32_t width,
                         int32_t height, const char* label) {
  if (device == nullptr || width < 1 || height < 1 || width > kGpuComputeMaxSide ||
      height > kGpuComputeMaxSide || GpuImageFormatBytes(format) == 0) {
    return nullptr;
  }
  auto* image = new (std::nothrow) GpuImage;
  if (image == nullptr) return nullptr;
  image->format = format;
  image->width = width;
  image->height = height;
  image->label = label != nullptr ? label : "";
  image->own.assign(static_cast<size_t>(width) * height * GpuImageFormatBytes(format), 0);
  return image;
}

// Wraps a pixel buffer, or one plane of it, without copying, so writes to the image land in the
// buffer. The image may be smaller than the plane but not larger. Only sizes are compared, so the
// caller picks a format that fits the buffer's contents.
int32_t GpuImageCreateFromPixelBuffer(GpuDevice* device, PixelBuffer* buffer,
                                      GpuImageFormat format, int32_t width, int32_t height,
                                      size_t plane, const char* label, GpuImage** out) {
  if (out == nullptr) return kGpuBadRegion;
  *out = nullptr;
  if (device == nullptr || buffer == nullptr || width < 1 || height < 1 ||
      GpuImageFormatBytes(format) == 0) {
    return kGpuBadRegion;
  }
  const size_t planes = PixelBufferGetPlaneCount(buffer);
  uint32_t row = 0;
  int32_t rows = 0;
  if (planes == 0) {
    if (plane != 0) return kGpuBadRegion;
    row = PixelBufferGetBytesPerRow(buffer);
    rows = PixelBufferGetHeight(buffer);
  } else {
    if (plane >= planes) return kGpuBadRegion;
    row = PixelBufferGetBytesPerRowOfPlane(buffer, plane);
    rows = PixelBufferGetHeightOfPlane(buffer, plane);
  }
  // Compared in bytes against the row length: with 64 bytes per row, a kRG8Unorm image may be 32
  // wide (64 bytes), and 33 (66 bytes) is refused.
  if (static_cast<uint64_t>(width) * GpuImageFormatBytes(format) > row || height > rows) {
    return kGpuBadRegion;
  }
  auto* image = new (std::nothrow) GpuImage;
  if (image == nullptr) return kGpuBadRegion;
  image->format = format;
  image->width = width;
  image->height = height;
  image->label = label != nullptr ? label : "";
  image->buffer = buffer;
  image->plane = plane;
  // Taken once nothing can fail any more, so the error returns have no reference to give back.
  PixelBufferRetain(buffer);
  *out = image;
  return kGpuOk;
}

void GpuImageRetain(GpuImage* image) {
  if (image != nullptr) image->references.fetch_add(1);
}

void GpuImageRelease(GpuImage* image) {
  // fetch_sub returns the count before the decrement, so 1 means this was the last reference and
  // only one thread gets here.
  if (image != nullptr && image->references.fetch_sub(1) == 1) {
    PixelBufferRelease(image->buffer);
    delete image;
  }
}

int32_t GpuImageWidth(const GpuImage* image) { return image != nullptr ? image->width : 0; }
int32_t GpuImageHeight(const GpuImage* image) { return image != nullptr ? image->height : 0; }
GpuImageFormat GpuImageGetFormat(const GpuImage* image) {
  return image != nullptr ? image->format : GpuImageFormat::kR8Unorm;
}
const char* GpuImageLabel(const GpuImage* image) {
  return image != nullptr ? image->label.c_str() : "";
}
PixelBuffer* GpuImagePixelBuffer(const GpuImage* image) {
  return image != nullptr ? image->buffer : nullptr;
}

namespace {

// Serves both directions over one set of checks. Memory is written only when into_image is false
// and texels only when it is true, which is what the const_casts of the two callers below rely on.
int32_t CopyRegion(GpuImage* image, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t* memory,
                   uint32_t bytes_per_row, bool into_image) {
  // Subtracting x from the width avoids the overflow that x + w could have. With width 10 and x =
  // 8, a w of 2 passes and 3 is refused.
  if (image == nullptr || memory == nullptr || x < 0 || y < 0 || w < 1 || h < 1 ||
      w > image->width - x || h > image->height - y) {
    return kGpuBadRegion;
  }
  const uint32_t texel = static_cast<uint32_t>(GpuImageFormatBytes(image->format));
  if (bytes_per_row < static_cast<uint32_t>(w) * texel) return kGpuBadRegion;
  ImageAccess access;
  GpuImageView view;
  if (!access.Open(image, &view)) return kGpuBadRegion;
  // Row by row, because the two sides can have different row lengths; padding is left alone.
  for (int32_t r = 0; r < h; ++r) {
    uint8_t* texels = view.data + static_cast<size_t>(y + r) * view.bytes_per_row + x * texel;
    uint8_t* other = memory + static_cast<size_t>(r) * bytes_per_row;
    if (into_image) {
      std::memcpy(texels, other, static_cast<size_t>(w) * texel);
    } else {
      std::memcpy(other, texels, static_cast<size_t>(w) * texel);
    }
  }
  return kGpuOk;
}

}  // namespace

int32_t GpuImageReplaceRegion(GpuImage* image, int32_t x, int32_t y, int32_t w, int32_t h,
                              const void* source, uint32_t bytes_per_row) {
  return CopyRegion(image, x, y, w, h, static_cast<uint8_t*>(const_cast<void*>(source)),
                    bytes_per_row, true);
}

int32_t GpuImageGetBytes(const GpuImage* image, void* destination, uint32_t bytes_per_row,
                         int32_t x, int32_t y, int32_t w, int32_t h) {
  return CopyRegion(const_cast<GpuImage*>(image), x, y, w, h, static_cast<uint8_t*>(destination),
                    bytes_per_row, false);
}

// x and y must lie inside the view; GpuSample clamps them before calling. Channels the format
// lacks keep the default of GpuFloat4, except w, which becomes 1.
GpuFloat4 GpuRead(const GpuImageView& image, int32_t x, int32_t y) {
  const uint8_t* p = image.data + static_cast<size_t>(y) * image.bytes_per_row;
  GpuFloat4 out;
  out.w = 1.0f;
  switch (image.format) {
    case GpuImageFormat::kR8Unorm:
      out.x = p[x] / 255.0f;
      break;
    case GpuImageFormat::kRG8Unorm:
      out.x = p[2 * x] / 255.0f;
      out.y = p[2 * x + 1] / 255.0f;
      break;
    case GpuImageFormat::kBGRA8Unorm:
      // Memory order is blue, green, red, alpha, while x, y, z hold red, green, blue, so the first
      // and third bytes swap places.
      out.z = p[4 * x] / 255.0f;
      out.y = p[4 * x + 1] / 255.0f;
      out.x = p[4 * x + 2] / 255.0f;
      out.w = p[4 * x + 3] / 255.0f;
      break;
    case GpuImageFormat::kR32Float:
      std::memcpy(&out.x, p + 4 * x, sizeof(float));
      break;
  }
  return out;
}

// The counterpart of GpuRead: unorm channels are clamped and rounded, kR32Float is stored as it
// is, and components the format lacks are dropped. x and y must be inside the view.
void GpuWrite(const GpuImageView& image, int32_t x, int32_t y, const GpuFloat4& value) {
  uint8_t* p = image.data + static_cast<size_t>(y) * image.bytes_per_row;
  switch (image.format) {
    case GpuImageFormat::kR8Unorm:
      p[x] = ToUnorm8(value.x);
      break;
    case GpuImageFormat::kRG8Unorm:
      p[2 * x] = ToUnorm8(value.x);
      p[2 * x + 1] = ToUnorm8(value.y);
      break;
    case GpuImageFormat::kBGRA8Unorm:
      p[4 * x] = ToUnorm8(value.z);
      p[4 * x + 1] = ToUnorm8(value.y);
      p[4 * x + 2] = ToUnorm8(value.x);
      p[4 * x + 3] = ToUnorm8(value.w);
      break;
    case GpuImageFormat::kR32Float:
      std::memcpy(p + 4 * x, &value.x, sizeof(float));
      break;
  }
}

// Bilinear with clamping at the edges; u and v run from 0 to 1 over the image. A view with null
// data, as an unbound slot may have, gives a default GpuFloat4.
GpuFloat4 GpuSample(const GpuImageView& image, float u, float v) {
  if (image.data == nullptr || image.width < 1 || image.height < 1) return GpuFloat4();
  // Texel centres sit at half positions, hence the 0.5. For width 4, u = 0.5 gives 1.5, an even
  // mix of texels 1 and 2; u = 1 gives 3.5, held at 3, where x0 and x1 are both 3.
  const float fx = std::min(std::max(u * image.width - 0.5f, 0.0f), image.width - 1.0f);
  const float fy = std::min(std::max(v * image.height - 0.5f, 0.0f), image.height - 1.0f);
  const int32_t x0 = static_cast<int32_t>(fx);
  const int32_t y0 = static_cast<int32_t>(fy);
  const int32_t x1 = std::min(x0 + 1, image.width - 1);
  const int32_t y1 = std::min(y0 + 1, image.height - 1);
  const float ax = fx - x0;
  const float ay = fy - y0;
  const GpuFloat4 p00 = GpuRead(image, x0, y0);
  const GpuFloat4 p10 = GpuRead(image, x1, y0);
  const GpuFloat4 p01 = GpuRead(image, x0, y1);
  const GpuFloat4 p11 = GpuRead(image, x1, y1);
  auto mix = [&](float a, float b, float c, float d) {
    return (a * (1 - ax) + b * ax) * (1 - ay) + (c * (1 - ax) + d * ax) * ay;
  };
  GpuFloat4 out;
  out.x = mix(p00.x, p10.x, p01.x, p11.x);
  out.y = mix(p00.y, p10.y, p01.y, p11.y);
  out.z = mix(p00.z, p10.z, p01.z, p11.z);
  out.w = mix(p00.w, p10.w, p01.w, p11.w);
  return out;
}

// Reinstalling a name replaces its slot in place, so a library pointer loaded earlier sees the new
// entries. A new name takes the first free slot; when the table is full of other names the call
// does nothing.
void GpuBundleInstallShaderLibrary(const char* name, const char* type,
                                   const GpuShaderEntry* entries, size_t count) {
  if (name == nullptr || type == nullptr) return;
  const std::string resource = std::string(name) + "." + type;
  std::lock_guard<std::mutex> hold(g_library_mutex);
  GpuShaderLibrary* free_slot = nullptr;
  for (GpuShaderLibrary& library : g_libraries) {
    if (library.resource == resource) {
      free_slot = &library;
      break;
    }
    // The search goes on after a free slot is found, since the same name may sit further on.
    if (library.resource.empty() && free_slot == nullptr) free_slot = &library;
  }
  if (free_slot == nullptr) return;
  free_slot->resource = resource;
  free_slot->entries = entries;
  free_slot->count = count;
}

// Returns a pointer into the static table, so there is nothing to free. A resource installed with
// null entries counts as missing.
GpuShaderLibrary* GpuShaderLibraryLoad(GpuDevice* device, const char* name, const char* type) {
  if (device == nullptr || name == nullptr || type == nullptr) return nullptr;
  const std::string resource = std::string(name) + "." + type;
  std::lock_guard<std::mutex> hold(g_library_mutex);
  for (GpuShaderLibrary& library : g_libraries) {
    if (library.resource == resource && library.entries != nullptr) return &library;
  }
  return nullptr;
}

const GpuShaderEntry* GpuShaderLibraryFind(const GpuShaderLibrary* library, const char* name) {
  if (library == nullptr || name == nullptr) return nullptr;
  // Held over the whole search, because an install could change entries and count halfway.
  std::lock_guard<std::mutex> hold(g_library_mutex);
  if (g_hidden_functions != nullptr && g_hidden_functions->count(name) != 0) return nullptr;
  for (size_t i = 0; i < library->count; ++i) {
    if (library->entries[i].name != nullptr && std::strcmp(library->entries[i].name, name) == 0) {
      return &library->entries[i];
    }
  }
  return nullptr;
}

void GpuShaderLibraryHideFunction(const char* name, bool hidden) {
  if (name == nullptr) return;
  std::lock_guard<std::mutex> hold(g_library_mutex);
  if (g_hidden_functions == nullptr) {
    g_hidden_functions = new (std::nothrow) std::set<std::string>;
    if (g_hidden_functions == nullptr) return;
  }
  if (hidden) {
    g_hidden_functions->insert(name);
  } else {
    g_hidden_functions->erase(name);
  }
}

GpuComputePipeline* GpuComputePipelineCreate(GpuDevice* device, const GpuShaderEntry* function,
                                             char* error, size_t error_size) {
  if (device == nullptr) {
    CopyError(error, error_size, "no device");
    return nullptr;
  }
  // Null is accepted as input, so the result of a failed GpuShaderLibraryFind can be passed
  // straight in and ends up as this error.
  if (function == nullptr || function->kind != GpuFunctionKind::kCompute ||
      function->compute == nullptr) {
    CopyError(error, error_size, "function is not a compute function");
    return nullptr;
  }
  auto* pipeline = new (std::nothrow) GpuComputePipeline;
  if (pipeline == nullptr) {
    CopyError(error, error_size, "out of memory");
    return nullptr;
  }
  pipeline->function = function->compute;
  return pipeline;
}

void GpuComputePipelineRelease(GpuComputePipeline* pipeline) { delete pipeline; }

uint32_t GpuComputePipelineThreadExecutionWidth(const GpuComputePipeline* pipeline) {
  return pipeline != nullptr ? kGpuThreadExecutionWidth : 0;
}

uint32_t GpuComputePipelineMaxTotalThreadsPerThreadgroup(const GpuComputePipeline* pipeline) {
  return pipeline != nullptr ? kGpuMaxThreadsPerThreadgroup : 0;
}

GpuDrawPipeline* GpuDrawPipelineCreate(GpuDevice* device, const GpuShaderEntry* vertex,
                                       const GpuShaderEntry* fragment, GpuImageFormat format,
                                       char* error, size_t error_size) {
  if (device == nullptr) {
    CopyError(error, error_size, "no device");
    return nullptr;
  }
  if (vertex == nullptr || vertex->kind != GpuFunctionKind::kVertex || vertex->vertex == nullptr ||
      fragment == nullptr || fragment->kind != GpuFunctionKind::kFragment ||
      fragment->fragment == nullptr) {
    CopyError(error, error_size, "vertex or fragment function missing");
    return nullptr;
  }
  auto* pipeline = new (std::nothrow) GpuDrawPipeline;
  if (pipeline == nullptr) {
    CopyError(error, error_size, "out of memory");
    return nullptr;
  }
  pipeline->vertex = vertex->vertex;
  pipeline->fragment = fragment->fragment;
  pipeline->format = format;
  return pipeline;
}

void GpuDrawPipelineRelease(GpuDrawPipeline* pipeline) { delete pipeline; }

// Copies the bytes, so the caller's memory is free for reuse on return. Null or empty content is
// refused instead of giving an empty buffer.
GpuParamBuffer* GpuParamBufferCreate(GpuDevice* device, const void* bytes, size_t length) {
  if (device == nullptr || bytes == nullptr || length == 0 || length > kGpuParamBufferMax) {
    return nullptr;
  }
  auto* buffer = new (std::nothrow) GpuParamBuffer;
  if (buffer == nullptr) return nullptr;
  const auto* first = static_cast<const uint8_t*>(bytes);
  buffer->bytes.assign(first, first + length);
  return buffer;
}

void GpuParamBufferRelease(GpuParamBuffer* buffer) { delete buffer; }

void* GpuParamBufferContents(GpuParamBuffer* buffer) {
  return buffer != nullptr ? buffer->bytes.data() : nullptr;
}

size_t GpuParamBufferLength(const GpuParamBuffer* buffer) {
  return buffer != nullptr ? buffer->bytes.size() : 0;
}

// Calls the function for each position of the grid on the calling thread, row by row, and returns
// when all is done. Threadgroups only set the grid size: 60 x 34 groups of 32 x 32 give 1920 x
// 1088, so with a 1080-row image y still reaches 1087 and the function has to skip the rows past
// the end.
int32_t GpuRunCompute(const GpuComputeRun& run) {
  if (GpuDeviceShared() == nullptr || run.pipeline == nullptr) return kGpuRunFailed;
  const GpuSize3& t = run.threads_per_threadgroup;
  const GpuSize3& g = run.threadgroups;
  // Only flat grids are taken. A threadgroups width or height of 0 passes, does no work and still
  // counts as a completed run.
  if (t.width == 0 || t.height == 0 || t.depth != 1 || g.depth != 1 ||
      t.width * t.height > kGpuMaxThreadsPerThreadgroup ||
      g.width * t.width > (1u << 20) || g.height * t.height > (1u << 20)) {
    return kGpuRunFailed;
  }
  RunBindings bindings;
  GpuComputeArgs args;
  for (int i = 0; i < kGpuMaxBindings; ++i) {
    if (!bindings.Bind(run.textures[i], &args.textures[i])) return kGpuRunFailed;
    RunBindings::BindBuffer(run.buffers[i], &args.buffers[i]);
  }
  const uint64_t grid_w = g.width * t.width;
  const uint64_t grid_h = g.height * t.height;
  for (uint64_t y = 0; y < grid_h; ++y) {
    for (uint64_t x = 0; x < grid_w; ++x) {
      run.pipeline->function(args, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    }
  }
  bindings.Finish();
  g_completed_runs.fetch_add(1);
  return kGpuRunOk;
}

namespace {
std::atomic<bool> g_draws_fail{false};
}  // namespace

void GpuSetDrawsFail(bool fail) { g_draws_fail.store(fail); }

// Draws one four-vertex strip into the target: bind everything, clear, place the vertices,
// rasterise, write back. Binding comes first, so a failure there returns with no pixel changed.
int32_t GpuRunDraw(const GpuDrawRun& run) {
  if (GpuDeviceShared() == nullptr || run.pipeline == nullptr) return kGpuRunFailed;
  if (g_draws_fail.load()) return kGpuRunFailed;
  RunBindings bindings;
  GpuImageView target;
  GpuTextureBinding target_binding = run.target;
  // Set whatever the caller passed, or Finish would not write a plane texture target back.
  target_binding.write = true;
  if (target_binding.image == nullptr && target_binding.texture == nullptr) return kGpuRunFailed;
  if (!bindings.Bind(target_binding, &target) || target.format != run.pipeline->format) {
    return kGpuRunFailed;
  }
  GpuFragmentArgs args;
  GpuBufferView vertex_buffers[kGpuMaxBindings];
  for (int i = 0; i < kGpuMaxBindings; ++i) {
    if (!bindings.Bind(run.fragment_textures[i], &args.textures[i])) return kGpuRunFailed;
    RunBindings::BindBuffer(run.fragment_buffers[i], &args.buffers[i]);
    RunBindings::BindBuffer(run.vertex_buffers[i], &vertex_buffers[i]);
  }
  // Covers the whole target, not just the viewport, as the clip rectangle is applied to triangles
  // only.
  if (run.clear) {
    for (int32_t y = 0; y < target.height; ++y) {
      for (int32_t x = 0; x < target.width; ++x) GpuWrite(target, x, y, run.clear_color);
    }
  }
  // Normalised device coordinates to window pixels (y down).
  WindowVertex v[4];
  for (uint32_t i = 0; i < 4; ++i) {
    const GpuVertexOut out = run.pipeline->vertex(vertex_buffers, i);
    const float w = out.position[3] != 0.0f ? out.position[3] : 1.0f;
    // With viewport x = 0 and width 200, a position of 1 with w = 2 lands at (0.5 + 1) * 0.5 * 200
    // = 150. The vertical axis is flipped, so +1 is the top edge.
    v[i].xy[0] = static_cast<float>(run.viewport.x +
                                     (out.position[0] / w + 1.0) * 0.5 * run.viewport.width);
    v[i].xy[1] = static_cast<float>(run.viewport.y +
                                     (1.0 - out.position[1] / w) * 0.5 * run.viewport.height);
    v[i].uv[0] = out.texcoord[0];
    v[i].uv[1] = out.texcoord[1];
  }
  // The viewport cut to the target, as left, top, right, bottom, the last two exclusive; this is
  // what keeps the fragment writes in range.
  const int32_t clip[4] = {
      std::max(0, static_cast<int32_t>(run.viewport.x)),
      std::max(0, static_cast<int32_t>(run.viewport.y)),
      std::min(target.width, static_cast<int32_t>(run.viewport.x + run.viewport.width)),
      std::min(target.height, static_cast<int32_t>(run.viewport.y + run.viewport.height))};
  // A strip: triangles (0, 1, 2) and (1, 2, 3); a pixel on the shared edge
  // is written by both with the same value.
  DrawTriangle(v[0], v[1], v[2], clip, run, args, target);
  DrawTriangle(v[1], v[2], v[3], clip, run, args, target);
  bindings.Finish();
  g_completed_runs.fetch_add(1);
  return kGpuRunOk;
}

// Counts compute and draw runs together; failed ones are left out.
uint64_t GpuCompletedRunCount() { return g_completed_runs.load(); }

}  // namespace graphics
}  // namespace platform
