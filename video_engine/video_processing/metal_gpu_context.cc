/*
 * Function, Library and Device form a chain in which each asks the next, and nothing is cached
 * here.
 */
#include "video_engine/video_processing/metal_gpu_context.h"

#include "video_engine/video_processing/metal_shader_library.h"

namespace oxe_engine {

platform::graphics::GpuDevice* MetalGpuContext::Device() {
  return platform::graphics::GpuDeviceShared();
}

platform::graphics::GpuShaderLibrary* MetalGpuContext::Library() {
  platform::graphics::GpuDevice* device = Device();
  if (device == nullptr) return nullptr;
  // Registers the entries under this name and type before the load below looks for them; later
  // calls return at once.
  InstallMetalShaderLibrary();
  return platform::graphics::GpuShaderLibraryLoad(device, kShaderLibraryName, kShaderLibraryType);
}

const platform::graphics::GpuShaderEntry* MetalGpuContext::Function(const char* name) {
  return platform::graphics::GpuShaderLibraryFind(Library(), name);
}

}  // namespace oxe_engine
