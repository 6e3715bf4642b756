/*
 * Keeps plain records for GPU objects, so pipeline setup can run without a GPU and nothing gets
 * drawn. A caller asks the bundle for the library's path, loads the library from it, takes
 * functions out by name and combines two of them with a pixel format into a pipeline state. Each
 * object is a separate heap allocation that its release function deletes, and creation reports
 * failure as null. Two process-wide atomic flags decide whether the library can be found and
 * whether queue creation fails.
 */
#include "platform/graphics/gpu_device.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace platform {
namespace graphics {

struct GpuCommandQueue {
  GpuDevice* device = nullptr;
};

struct GpuLibrary {
  GpuDevice* device = nullptr;
};

struct GpuFunction {
  std::string name;
};

struct GpuBuffer {
  std::vector<uint8_t> bytes;
  std::string label;
};

// Holds copies of the function names rather than pointers, so both functions may be released once
// the state exists.
struct GpuRenderPipelineState {
  std::string vertex;
  std::string fragment;
  uint32_t pixel_format = 0;
};

namespace {

constexpr char kBundleLibraryPath[] = "/bundle/OXE_Common_Modules.framework/default.metallib";
constexpr size_t kMaxBufferBytes = 1u << 20;

// Read by the path lookup and again by the load, so clearing it between the two makes the load
// fail. A library already loaded keeps handing out functions.
std::atomic<bool> g_library_present{false};
std::atomic<bool> g_queue_failing{false};

bool KnownFunction(const char* name) {
  return std::strcmp(name, kGpuFunctionOneInputVertex) == 0 ||
         std::strcmp(name, kGpuFunctionPassthroughFragment) == 0;
}

// A null or zero-sized error buffer is skipped; text that is too long is cut to fit and still
// terminated.
void WriteError(char* error, size_t size, const char* text) {
  if (error != nullptr && size > 0) std::snprintf(error, size, "%s", text);
}

}  // namespace

GpuCommandQueue* GpuDeviceNewCommandQueue(GpuDevice* device) {
  if (device == nullptr || g_queue_failing.load()) return nullptr;
  auto* queue = new (std::nothrow) GpuCommandQueue;
  if (queue != nullptr) queue->device = device;
  return queue;
}

void GpuCommandQueueRelease(GpuCommandQueue* queue) { delete queue; }

bool GpuBundlePathForResource(const char* name, const char* type, char* path, size_t size) {
  if (name == nullptr || type == nullptr || path == nullptr || !g_library_present.load() ||
      std::strcmp(name, "default") != 0 || std::strcmp(type, "metallib") != 0) {
    return false;
  }
  const int written = std::snprintf(path, size, "%s", kBundleLibraryPath);
  // snprintf returns the full length it wanted, without the terminator. The path has 53
  // characters, so a size of 54 succeeds, while 53 answers false and leaves a truncated path in
  // the buffer.
  return written > 0 && static_cast<size_t>(written) < size;
}

GpuLibrary* GpuDeviceNewLibraryWithFile(GpuDevice* device, const char* path) {
  if (device == nullptr || path == nullptr || !g_library_present.load() ||
      std::strcmp(path, kBundleLibraryPath) != 0) {
    return nullptr;
  }
  auto* library = new (std::nothrow) GpuLibrary;
  if (library != nullptr) library->device = device;
  return library;
}

void GpuLibraryRelease(GpuLibrary* library) { delete library; }

GpuFunction* GpuLibraryNewFunction(GpuLibrary* library, const char* name) {
  // Names are compared exactly, including case, and each successful call returns a new object that
  // needs its own release.
  if (library == nullptr || name == nullptr || !KnownFunction(name)) return nullptr;
  auto* function = new (std::nothrow) GpuFunction;
  if (function != nullptr) function->name = name;
  return function;
}

void GpuFunctionRelease(GpuFunction* function) { delete function; }

const char* GpuFunctionName(const GpuFunction* function) {
  return function != nullptr ? function->name.c_str() : "";
}

GpuBuffer* GpuDeviceNewBuffer(GpuDevice* device, const void* bytes, size_t length) {
  // The limit is inclusive: 1,048,576 bytes are accepted and one more is refused. Refusing zero
  // means an existing buffer is not empty.
  if (device == nullptr || bytes == nullptr || length == 0 || length > kMaxBufferBytes) {
    return nullptr;
  }
  auto* buffer = new (std::nothrow) GpuBuffer;
  if (buffer == nullptr) return nullptr;
  const auto* first = static_cast<const uint8_t*>(bytes);
  // Copying here lets the caller reuse or free its bytes as soon as the call returns.
  buffer->bytes.assign(first, first + length);
  return buffer;
}

void GpuBufferRelease(GpuBuffer* buffer) { delete buffer; }

void GpuBufferSetLabel(GpuBuffer* buffer, const char* label) {
  // A null label clears the old one. Setting a label may invalidate a pointer obtained earlier
  // from GpuBufferLabel.
  if (buffer != nullptr) buffer->label = label != nullptr ? label : "";
}

const char* GpuBufferLabel(const GpuBuffer* buffer) {
  return buffer != nullptr ? buffer->label.c_str() : "";
}

const void* GpuBufferContents(const GpuBuffer* buffer) {
  return buffer != nullptr ? buffer->bytes.data() : nullptr;
}

size_t GpuBufferLength(const GpuBuffer* buffer) {
  return buffer != nullptr ? buffer->bytes.size() : 0;
}

GpuRenderPipelineState* GpuDeviceNewRenderPipelineState(GpuDevice* device,
                                                        const GpuRenderPipelineDescriptor* desc,
                                                        char* error, size_t error_size) {
  // The checks run in order and the first failure supplies the message, so a null device hides a
  // missing function. On success the error buffer is left untouched.
  if (device == nullptr) {
    WriteError(error, error_size, "no device");
    return nullptr;
  }
  if (desc == nullptr || desc->vertex_function == nullptr || desc->fragment_function == nullptr) {
    WriteError(error, error_size, "vertex or fragment function missing");
    return nullptr;
  }
  if (desc->color_pixel_format == 0) {
    WriteError(error, error_size, "colour attachment 0 has no pixel format");
    return nullptr;
  }
  auto* state = new (std::nothrow) GpuRenderPipelineState;
  if (state == nullptr) {
    WriteError(error, error_size, "out of memory");
    return nullptr;
  }
  state->vertex = desc->vertex_function->name;
  state->fragment = desc->fragment_function->name;
  state->pixel_format = desc->color_pixel_format;
  return state;
}

void GpuRenderPipelineStateRelease(GpuRenderPipelineState* state) { delete state; }

uint32_t GpuRenderPipelineStatePixelFormat(const GpuRenderPipelineState* state) {
  return state != nullptr ? state->pixel_format : 0;
}

void GpuBundleSetShaderLibraryPresent(bool present) { g_library_present.store(present); }

void GpuSetCommandQueueFailing(bool failing) { g_queue_failing.store(failing); }

}  // namespace graphics
}  // namespace platform
