// Stand-in for what the engine's GPU passes ask of the platform's GPU
// framework beyond plane textures: images of the four pixel formats the
// passes use (over their own memory, or over a plane of a pixel buffer the
// way the texture cache makes textures of IOSurface-backed buffers), the
// shader library of the framework bundle with its functions looked up by
// name, compute and render pipelines, small parameter buffers, and running a
// compute dispatch or a four-vertex triangle-strip draw to completion.
//
// This is not a GPU and compiles no shader. Without a device (the default,
// see gpu_texture.h) every creation answers null and every run fails. With
// the CPU-backed device a test switched on, the library's functions are CPU
// functions that the system registers as the bundle's library: a dispatch
// calls the compute function once per thread of the grid (threadgroup counts
// times threads per threadgroup, as on the GPU, so functions check their own
// bounds), a draw runs the vertex function for the four vertices, rasterises
// the two triangles over pixel centres with the viewport transform and calls
// the fragment function per covered pixel. A run returns when the work is
// complete, as a committed command buffer that was waited for.
//
// Images over a pixel buffer share its memory: what a pass writes is in the
// pixel buffer when the run returns, and the buffer's base address is locked
// for the run (a lock failure fails the run). The engine's plane textures
// (GpuTexture) may be bound too; they are copied in before the run and, when
// bound for writing, out after it.
//
// Reference counts are thread-safe. A run uses only what it was handed; two
// runs may proceed on different threads with different targets.
#ifndef PLATFORM_GRAPHICS_GPU_COMPUTE_H
#define PLATFORM_GRAPHICS_GPU_COMPUTE_H

#include <cstddef>
#include <cstdint>

#include "platform/graphics/gpu_texture.h"
#include "platform/graphics/pixel_buffer.h"

namespace platform {
namespace graphics {

constexpr int32_t kGpuRunOk = 0;
constexpr int32_t kGpuRunFailed = -2;

enum class GpuImageFormat : int32_t {
  kR8Unorm = 10,
  kRG8Unorm = 30,
  kBGRA8Unorm = 80,
  kR32Float = 55,
};

// Bytes per texel of a format.
int32_t GpuImageFormatBytes(GpuImageFormat format);

// The most bindings of each kind one run takes.
constexpr int32_t kGpuMaxBindings = 8;

// --- images ---------------------------------------------------------------

struct GpuImage;

// A cleared image with one reference; null without device or for a size
// outside 1 to 16,384.
GpuImage* GpuImageCreate(GpuDevice* device, GpuImageFormat format, int32_t width,
                         int32_t height, const char* label);
// An image over plane `plane` of `buffer` (plane 0 of a non-planar buffer),
// width x height texels of `format`, holding a reference on the buffer:
// kGpuOk and *out, or kGpuBadRegion without device or for a plane the buffer
// lacks, or a plane too small for the texels.
int32_t GpuImageCreateFromPixelBuffer(GpuDevice* device, PixelBuffer* buffer,
                                      GpuImageFormat format, int32_t width, int32_t height,
                                      size_t plane, const char* label, GpuImage** out);
void GpuImageRetain(GpuImage* image);
void GpuImageRelease(GpuImage* image);
int32_t GpuImageWidth(const GpuImage* image);
int32_t GpuImageHeight(const GpuImage* image);
GpuImageFormat GpuImageGetFormat(const GpuImage* image);
const char* GpuImageLabel(const GpuImage* image);
// The pixel buffer under the image, or null.
PixelBuffer* GpuImagePixelBuffer(const GpuImage* image);
// Region copies (texels of the image's format); kGpuBadRegion for a region
// outside the image, a short row or a failed lock of the pixel buffer.
int32_t GpuImageReplaceRegion(GpuImage* image, int32_t x, int32_t y, int32_t w, int32_t h,
                              const void* source, uint32_t bytes_per_row);
int32_t GpuImageGetBytes(const GpuImage* image, void* destination, uint32_t bytes_per_row,
                         int32_t x, int32_t y, int32_t w, int32_t h);

// --- what shader functions see ---------------------------------------------

struct GpuFloat4 {
  float x = 0.0f;  // red
  float y = 0.0f;  // green
  float z = 0.0f;  // blue
  float w = 0.0f;  // alpha
};

// One bound texture as a function sees it (data null when nothing is bound).
struct GpuImageView {
  uint8_t* data = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t bytes_per_row = 0;
  GpuImageFormat format = GpuImageFormat::kR8Unorm;
};

struct GpuBufferView {
  const void* data = nullptr;
  size_t length = 0;
};

// Texel reads give normalised channels (8-bit formats) or the float (R32);
// missing channels read 0 and alpha 1, as on the GPU. Coordinates are not
// checked: the caller stays inside the image.
GpuFloat4 GpuRead(const GpuImageView& image, int32_t x, int32_t y);
void GpuWrite(const GpuImageView& image, int32_t x, int32_t y, const GpuFloat4& value);
// Linear filtering at normalised coordinates (u, v), clamped to the edge.
GpuFloat4 GpuSample(const GpuImageView& image, float u, float v);

struct GpuComputeArgs {
  GpuImageView textures[kGpuMaxBindings];
  GpuBufferView buffers[kGpuMaxBindings];
};
// One thread at (x, y) of the grid.
using GpuComputeFunction = void (*)(const GpuComputeArgs& args, uint32_t x, uint32_t y);

struct GpuVertexOut {
  float position[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float texcoord[2] = {0.0f, 0.0f};
};
using GpuVertexFunction = GpuVertexOut (*)(const GpuBufferView* buffers, uint32_t vertex_id);
struct GpuFragmentArgs {
  GpuImageView textures[kGpuMaxBindings];
  GpuBufferView buffers[kGpuMaxBindings];
};
using GpuFragmentFunction = GpuFloat4 (*)(const GpuFragmentArgs& args, float u, float v);

// --- the shader library -------------------------------------------------------

enum class GpuFunctionKind : int32_t { kVertex = 1, kFragment = 2, kCompute = 3 };

// One named function of a library; exactly the member of its kind is set.
struct GpuShaderEntry {
  const char* name = nullptr;
  GpuFunctionKind kind = GpuFunctionKind::kCompute;
  GpuVertexFunction vertex = nullptr;
  GpuFragmentFunction fragment = nullptr;
  GpuComputeFunction compute = nullptr;
};

struct GpuShaderLibrary;

// Puts a library into the framework bundle as resource name.type (the table
// must outlive the process; a second call with the same resource replaces
// it). This is how the system ships its compiled library here.
void GpuBundleInstallShaderLibrary(const char* name, const char* type,
                                   const GpuShaderEntry* entries, size_t count);
// The library of the bundle's resource name.type, loaded on `device`; null
// without device or without such a resource. Libraries live as long as the
// process and need no release.
GpuShaderLibrary* GpuShaderLibraryLoad(GpuDevice* device, const char* name, const char* type);
// The named function of the library; null for a name the library lacks.
const GpuShaderEntry* GpuShaderLibraryFind(const GpuShaderLibrary* library, const char* name);
// Test control: make the library lack (or have again) one function name.
void GpuShaderLibraryHideFunction(const char* name, bool hidden);

// --- pipelines and buffers ------------------------------------------------------

struct GpuComputePipeline;
struct GpuDrawPipeline;
struct GpuParamBuffer;

// The compute pipeline of a compute function; null without device, or when
// the function is absent or not a compute function (then `error`, when not
// null, receives a description).
GpuComputePipeline* GpuComputePipelineCreate(GpuDevice* device, const GpuShaderEntry* function,
                                             char* error, size_t error_size);
void GpuComputePipelineRelease(GpuComputePipeline* pipeline);
// What the device answers for every compute pipeline here: 32 threads run
// in step and a threadgroup holds at most 1,024 threads.
uint32_t GpuComputePipelineThreadExecutionWidth(const GpuComputePipeline* pipeline);
uint32_t GpuComputePipelineMaxTotalThreadsPerThreadgroup(const GpuComputePipeline* pipeline);

// A render pipeline of a vertex and a fragment function drawing into
// colour attachment 0 of `format`; null (and `error`) as above.
GpuDrawPipeline* GpuDrawPipelineCreate(GpuDevice* device, const GpuShaderEntry* vertex,
                                       const GpuShaderEntry* fragment, GpuImageFormat format,
                                       char* error, size_t error_size);
void GpuDrawPipelineRelease(GpuDrawPipeline* pipeline);

// A buffer holding a copy of `length` bytes (1 to 16 MiB); null without
// device or for a bad length or pointer.
GpuParamBuffer* GpuParamBufferCreate(GpuDevice* device, const void* bytes, size_t length);
void GpuParamBufferRelease(GpuParamBuffer* buffer);
void* GpuParamBufferContents(GpuParamBuffer* buffer);
size_t GpuParamBufferLength(const GpuParamBuffer* buffer);

// --- runs ---------------------------------------------------------------------

// A texture binding: an image, or one of the engine's plane textures.
struct GpuTextureBinding {
  GpuImage* image = nullptr;
  GpuTexture* texture = nullptr;
  bool write = false;  // plane textures only: copy back after the run
};
// A buffer binding: a parameter buffer, or bytes copied for the run.
struct GpuBufferBinding {
  GpuParamBuffer* buffer = nullptr;
  const void* bytes = nullptr;
  size_t length = 0;
};

struct GpuSize3 {
  uint64_t width = 0;
  uint64_t height = 0;
  uint64_t depth = 0;
};

struct GpuComputeRun {
  GpuComputePipeline* pipeline = nullptr;
  GpuTextureBinding textures[kGpuMaxBindings];
  GpuBufferBinding buffers[kGpuMaxBindings];
  GpuSize3 threadgroups;
  GpuSize3 threads_per_threadgroup;
};
// kGpuRunOk once every thread ran; kGpuRunFailed without pipeline, with
// threads per threadgroup above the pipeline's limit, or when a binding
// cannot be had (a failed pixel-buffer lock, a plane texture that cannot be
// read).
int32_t GpuRunCompute(const GpuComputeRun& run);

struct GpuViewport {
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;
};

struct GpuDrawRun {
  GpuDrawPipeline* pipeline = nullptr;
  GpuTextureBinding target;  // written; must have the pipeline's format
  bool clear = true;
  GpuFloat4 clear_color;
  GpuBufferBinding vertex_buffers[kGpuMaxBindings];
  GpuTextureBinding fragment_textures[kGpuMaxBindings];
  GpuBufferBinding fragment_buffers[kGpuMaxBindings];
  GpuViewport viewport;
};
// kGpuRunOk once the triangle strip of four vertices is drawn;
// kGpuRunFailed without pipeline or target, for a target of another format,
// or when a binding cannot be had, and while draws are made to fail.
int32_t GpuRunDraw(const GpuDrawRun& run);
// Test control: while set, every draw answers kGpuRunFailed and writes
// nothing, as a GPU whose command buffers error out (a hung or reset
// device) would; compute runs are not affected.
void GpuSetDrawsFail(bool fail);

// Test view: how many compute runs and draws completed in this process.
uint64_t GpuCompletedRunCount();

}  // namespace graphics
}  // namespace platform

#endif  // PLATFORM_GRAPHICS_GPU_COMPUTE_H
