// Stand-in for what the engine's GPU device and filter base ask of the
// platform's GPU framework beyond textures: a command queue, the shader
// library shipped in the framework's bundle ("default" of type "metallib"),
// its functions by name, small data buffers and render pipeline states.
//
// This is not a GPU and compiles no shader. Without a device (the default,
// see gpu_texture.h) every call answers null. With the CPU-backed device a
// test switched on, the objects are plain records: the bundle holds the
// shader library only when a test puts it there, the library knows the
// function names listed below, buffers are memory, and a pipeline state
// records which functions and pixel format it was made from. Nothing is
// drawn.
//
// Reference counts are not shared across threads by the engine: each object
// has one owner. Creation may run on any thread.
#ifndef PLATFORM_GRAPHICS_GPU_DEVICE_H
#define PLATFORM_GRAPHICS_GPU_DEVICE_H

#include <cstddef>
#include <cstdint>

#include "platform/graphics/gpu_texture.h"

namespace platform {
namespace graphics {

// Pixel format of a colour attachment: 8-bit blue, green, red, alpha.
constexpr uint32_t kGpuPixelFormatBGRA8Unorm = 80;
// The functions the stand-in library holds (a pass-through vertex stage over
// a position and a texture-coordinate buffer, and a sampling fragment
// stage).
constexpr const char kGpuFunctionOneInputVertex[] = "oneInputVertex";
constexpr const char kGpuFunctionPassthroughFragment[] = "passthroughFragment";

struct GpuCommandQueue;
struct GpuLibrary;
struct GpuFunction;
struct GpuBuffer;
struct GpuRenderPipelineState;

// A command queue of the device; null without device or when a test makes
// queue creation fail.
GpuCommandQueue* GpuDeviceNewCommandQueue(GpuDevice* device);
void GpuCommandQueueRelease(GpuCommandQueue* queue);

// Writes the path of resource name.type of the framework's bundle into
// `path` (`size` bytes, terminated) and answers true; false when the bundle
// has no such resource or the path does not fit.
bool GpuBundlePathForResource(const char* name, const char* type, char* path, size_t size);
// Loads a shader library from `path`; null without device or for any path
// but the bundle's library.
GpuLibrary* GpuDeviceNewLibraryWithFile(GpuDevice* device, const char* path);
void GpuLibraryRelease(GpuLibrary* library);
// The named function of the library; null for an unknown name.
GpuFunction* GpuLibraryNewFunction(GpuLibrary* library, const char* name);
void GpuFunctionRelease(GpuFunction* function);
const char* GpuFunctionName(const GpuFunction* function);

// A buffer holding a copy of `length` bytes (1 to 1 MiB); null without
// device or for a bad length or pointer.
GpuBuffer* GpuDeviceNewBuffer(GpuDevice* device, const void* bytes, size_t length);
void GpuBufferRelease(GpuBuffer* buffer);
void GpuBufferSetLabel(GpuBuffer* buffer, const char* label);
const char* GpuBufferLabel(const GpuBuffer* buffer);
const void* GpuBufferContents(const GpuBuffer* buffer);
size_t GpuBufferLength(const GpuBuffer* buffer);

struct GpuRenderPipelineDescriptor {
  GpuFunction* vertex_function = nullptr;
  GpuFunction* fragment_function = nullptr;
  uint32_t color_pixel_format = 0;
};

// A pipeline state; null without device, without either function or with a
// colour format of 0, and then `error` (when not null, `error_size` bytes)
// receives a description.
GpuRenderPipelineState* GpuDeviceNewRenderPipelineState(GpuDevice* device,
                                                        const GpuRenderPipelineDescriptor* desc,
                                                        char* error, size_t error_size);
void GpuRenderPipelineStateRelease(GpuRenderPipelineState* state);
uint32_t GpuRenderPipelineStatePixelFormat(const GpuRenderPipelineState* state);

// Test controls: put the shader library in the bundle (or take it out);
// make command-queue creation fail.
void GpuBundleSetShaderLibraryPresent(bool present);
void GpuSetCommandQueueFailing(bool failing);

}  // namespace graphics
}  // namespace platform

#endif  // PLATFORM_GRAPHICS_GPU_DEVICE_H
