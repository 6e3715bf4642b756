/*
 * Construction acquires device, queue and library in that order, and a failure at any step drops
 * what was already obtained. Users can therefore test the device pointer alone: when it is set,
 * the queue and library are set as well. Nothing is retried later, except through
 * RebuildForTesting.
 */
#include "video_engine/system/metal_device.h"

#include "platform/graphics/gpu_texture.h"
#include "video_engine/system/trace.h"

namespace oxe_engine {

namespace gfx = platform::graphics;

namespace {

// Size of a bundle resource path.
constexpr size_t kMetalLibraryPathSize = 512;

}  // namespace

MetalDevice* MetalDevice::Instance() {
  // A function-local static, so concurrent first callers construct it once.
  static MetalDevice instance;
  return &instance;
}

MetalDevice::MetalDevice() {
  device_ = gfx::GpuDeviceShared();
  if (device_ == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, -1, "Error: MTLCreateSystemDefaultDevice failed");
    return;
  }
  commandQueue_ = gfx::GpuDeviceNewCommandQueue(device_);
  if (commandQueue_ == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, -1, "Error: newCommandQueue failed");
    device_ = nullptr;
    return;
  }
  char path[kMetalLibraryPathSize];
  if (!gfx::GpuBundlePathForResource("default", "metallib", path, sizeof(path))) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, -1, "Error: metallib not found");
    Release();
    return;
  }
  library_ = gfx::GpuDeviceNewLibraryWithFile(device_, path);
  if (library_ == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, -1, "Error: newLibraryWithFile failed");
    Release();
  }
}

MetalDevice::~MetalDevice() { Release(); }

void MetalDevice::Release() {
  gfx::GpuLibraryRelease(library_);
  // Cleared because the destructor runs Release again after a failed construction and must not
  // free the same object twice.
  library_ = nullptr;
  gfx::GpuCommandQueueRelease(commandQueue_);
  commandQueue_ = nullptr;
  // The device is the platform's shared one, so only the pointer is dropped.
  device_ = nullptr;
}

void MetalDevice::SetOptimalFlowEnabled(uint8_t enabled) {
  std::lock_guard<std::mutex> lock(mutex_);
  optimalFlow_ = enabled;
}

uint8_t MetalDevice::IsOptimalFlowEnabled() {
  std::lock_guard<std::mutex> lock(mutex_);
  return optimalFlow_;
}

void MetalDevice::RebuildForTesting() {
  MetalDevice* instance = Instance();
  instance->Release();
  instance->renderType_.store(kRenderTypeMetal);
  instance->SetOptimalFlowEnabled(1);
  // Run the construction steps again on the same object.
  MetalDevice fresh;
  instance->device_ = fresh.device_;
  instance->commandQueue_ = fresh.commandQueue_;
  instance->library_ = fresh.library_;
  // Ownership has moved to the instance; without clearing these, the destructor of `fresh` would
  // release the objects just handed over.
  fresh.device_ = nullptr;
  fresh.commandQueue_ = nullptr;
  fresh.library_ = nullptr;
}

}  // namespace oxe_engine
