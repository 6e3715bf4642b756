// The GPU device and shader library as the video processing passes reach
// them: the platform's device (null when there is none, the default on this
// machine, and then every pass stays off) and the library of the framework
// bundle ("default" of type "metallib") in which each pass looks up its
// functions by name.
//
// A thin access point kept beside the passes until the engine's own device
// holder is in this tree; it answers what that holder answers for these
// two questions. Any thread.
#ifndef VIDEO_ENGINE_VIDEO_PROCESSING_METAL_GPU_CONTEXT_H
#define VIDEO_ENGINE_VIDEO_PROCESSING_METAL_GPU_CONTEXT_H

#include "platform/graphics/gpu_compute.h"
#include "platform/graphics/gpu_texture.h"

namespace oxe_engine {

class MetalGpuContext {
 public:
  // Null when there is no usable GPU.
  static platform::graphics::GpuDevice* Device();
  // The shader library; null without device or without the bundle resource.
  static platform::graphics::GpuShaderLibrary* Library();
  // The named function of the library, or null.
  static const platform::graphics::GpuShaderEntry* Function(const char* name);
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_PROCESSING_METAL_GPU_CONTEXT_H
