// The engine's one GPU device: the platform's default GPU device, one
// command queue and the engine's shader library, shared by every GPU user
// (renders, resamplers, beauty filters, texture uploads). Also two values
// the render stores for others to read: the render type and the
// optimal-flow switch (decoded pictures stay in GPU textures).
//
// On this machine the platform's GPU is a stand-in (platform/graphics) that
// is not a GPU: by default it has no device, so GetDevice() answers null and
// every GPU path of the engine stays off ("not available"). The device is
// also null when the command queue or the shader library cannot be had.
//
// Any thread. Only the optimal-flow switch is locked; the render type is a
// plain word written by the render before others read it (atomic here).
#ifndef VIDEO_ENGINE_SYSTEM_METAL_DEVICE_H
#define VIDEO_ENGINE_SYSTEM_METAL_DEVICE_H

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/graphics/gpu_device.h"

namespace oxe_engine {

// Render types the render stores.
constexpr int32_t kRenderTypeMetal = 40;
constexpr int32_t kRenderTypeOpenGLES = 41;

class MetalDevice {
 public:
  // The process-wide device, made on first use.
  static MetalDevice* Instance();

  MetalDevice(const MetalDevice&) = delete;
  MetalDevice& operator=(const MetalDevice&) = delete;

  // Null when there is no usable GPU.
  platform::graphics::GpuDevice* GetDevice() const { return device_; }
  platform::graphics::GpuCommandQueue* GetCommandQueue() const { return commandQueue_; }
  platform::graphics::GpuLibrary* GetLibrary() const { return library_; }

  void SetRenderType(int32_t type) { renderType_.store(type); }
  int32_t GetRenderType() const { return renderType_.load(); }
  void SetOptimalFlowEnabled(uint8_t enabled);
  uint8_t IsOptimalFlowEnabled();

  // Test control: makes the instance again from the platform's state as it
  // is now (device, queue, bundle), with the default render type and
  // switch. No GPU user may hold the old objects across the call.
  static void RebuildForTesting();

 private:
  MetalDevice();
  ~MetalDevice();
  void Release();

  platform::graphics::GpuDevice* device_ = nullptr;
  platform::graphics::GpuCommandQueue* commandQueue_ = nullptr;
  platform::graphics::GpuLibrary* library_ = nullptr;
  std::atomic<int32_t> renderType_{kRenderTypeMetal};
  uint8_t optimalFlow_ = 1;
  std::mutex mutex_;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_SYSTEM_METAL_DEVICE_H
