/*
 * Models the system's cameras in memory: a process-wide registry holds the device list, the
 * permission state, errors to be answered on request and each device's configuration. The setters
 * shape what the queries, input creation and configuration locking then answer, and
 * CameraResetDevices brings back the starting state. Every function that touches the registry
 * holds its one mutex for the whole call and hands out copies, so callers never hold a reference
 * into it. The preset lookups read a constant table and need no lock.
 */
#include "platform/camera/camera_device.h"

#include <cstring>
#include <map>
#include <mutex>

namespace platform {
namespace camera {
namespace {

// The row number is the preset's value in both lookups, so rows must stay in the order of the
// preset constants; row 3 is 640x480.
const CameraPresetInfo kCameraPresetTable[kCameraPresetCount] = {
    {"AVCaptureSessionPresetLow", 192, 144},
    {"AVCaptureSessionPreset352x288", 352, 288},
    {"AVCaptureSessionPresetMedium", 480, 360},
    {"AVCaptureSessionPreset640x480", 640, 480},
    {"AVCaptureSessionPreset1280x720", 1280, 720},
    {"AVCaptureSessionPreset1920x1080", 1920, 1080},
};

// The maps are keyed by a device's unique id and are independent of `devices`: replacing the list
// leaves errors and configurations in place. The initial values here are repeated in
// CameraResetDevices and must change together with it.
struct CameraRegistry {
  std::mutex lock;
  std::vector<CameraDeviceDescription> devices;
  int32_t authorization = kCameraAuthAuthorized;
  bool sourceTypeAvailable = true;
  std::map<std::string, int32_t> inputErrors;
  std::map<std::string, int32_t> lockErrors;
  std::map<std::string, CameraDeviceConfig> configs;
};

std::vector<CameraDeviceDescription> DefaultCameraDevices() {
  CameraDeviceDescription back;
  back.uniqueId = "camera.back.0";
  back.name = "Back Camera";
  back.position = kCameraPositionBack;
  CameraDeviceDescription front;
  front.uniqueId = "camera.front.1";
  front.name = "Front Camera";
  front.position = kCameraPositionFront;
  return {back, front};
}

CameraRegistry& Registry() {
  // Filled inside the static's initialiser, which runs once even when threads race for it. The
  // object is never deleted, so calls made while the process shuts down still find it.
  static CameraRegistry* const registry = [] {
    auto* made = new CameraRegistry();
    made->devices = DefaultCameraDevices();
    return made;
  }();
  return *registry;
}

// The caller must already hold the registry's lock; taking it here would lock a non-recursive
// mutex twice.
bool HasDeviceLocked(const CameraRegistry& registry, const std::string& uniqueId) {
  for (const CameraDeviceDescription& device : registry.devices) {
    if (device.uniqueId == uniqueId) return true;
  }
  return false;
}

}  // namespace

const CameraPresetInfo* CameraPresetInfoOf(int32_t preset) {
  if (preset < 0 || preset >= kCameraPresetCount) return nullptr;
  return &kCameraPresetTable[preset];
}

// Exact, case-sensitive match. The -1 for an unknown or null name can go straight to
// CameraPresetInfoOf, which answers it with null.
int32_t CameraPresetByName(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < kCameraPresetCount; ++i) {
    if (std::strcmp(kCameraPresetTable[i].name, name) == 0) return i;
  }
  return -1;
}

std::vector<CameraDeviceDescription> CameraDevices() {
  CameraRegistry& registry = Registry();
  std::lock_guard<std::mutex> hold(registry.lock);
  return registry.devices;
}

void CameraSetDevices(const std::vector<CameraDeviceDescription>& devices) {
  CameraRegistry& registry = Registry();
  std::lock_guard<std::mutex> hold(registry.lock);
  registry.devices = devices;
}

bool CameraFindDevice(const std::string& uniqueId, CameraDeviceDescription* out) {
  CameraRegistry& registry = Registry();
  std::lock_guard<std::mutex> hold(registry.lock);
  for (const CameraDeviceDescription& device : registry.devices) {
    if (device.uniqueId == uniqueId) {
      // With duplicate ids the first device wins. `out` may be null for a plain existence check
      // and is left untouched when nothing matches.
      if (out != nullptr) *out = device;
      return true;
    }
  }
  return false;
}

bool CameraDeviceAvailable(int64_t position) {
  CameraRegistry& registry = Registry();
  std::lock_guard<std::mutex> hold(registry.lock);
  for (const CameraDeviceDescription& device : registry.devices) {
    if (device.position == position) return true;
  }
  return false;
}

int32_t CameraAuthorizationStatus() {
  CameraRegistry& registry = Registry();
  std::lock_guard<std::mutex> hold(registry.lock);
  return registry.authorization;
}

bool CameraSourceTypeAvailable() {
  CameraRegistry& registry = Registry();
  std::lock_guard<std::mutex> hold(registry.lock);
  return registry.sourceTypeAvailable;
}

int32_t CameraMakeInput(const std::string& uniqueId) {
  CameraRegistry& registry = Registry();
  std::lock_guard<std::mutex> hold(registry.lock);
  auto error = registry.inputErrors.find(uniqueId);
  // A stored error wins over the device check, so it is returned even for a device that is not
  // listed. A stored kCameraErrorNone counts as no error.
  if (error != registry.inputErrors.end() && error->second != kCameraErrorNone) {
    return error->second;
  }
  return HasDeviceLocked(registry, uniqueId) ? kCameraErrorNone : kCameraErrorDeviceNotConnected;
}

int32_t CameraLockForConfiguration(const std::string& uniqueId) {
  CameraRegistry& registry = Registry();
  std::lock_guard<std::mutex> hold(registry.lock);
  auto error = registry.lockErrors.find(uniqueId);
  if (error != registry.lockErrors.end() && error->second != kCameraErrorNone) {
    return error->second;
  }
  // The lock is a flag, not a count: locking twice succeeds, and a single unlock releases it.
  registry.configs[uniqueId].locked = 1;
  return kCameraErrorNone;
}

void CameraUnlockForConfiguration(const std::string& uniqueId) {
  CameraRegistry& registry = Registry();
  std::lock_guard<std::mutex> hold(registry.lock);
  registry.configs[uniqueId].locked = 0;
}

CameraDeviceConfig CameraGetDeviceConfig(const std::string& uniqueId) {
  CameraRegistry& registry = Registry();
  std::lock_guard<std::mutex> hold(registry.lock);
  // Looking up an id not seen before adds a default configuration for it, so this read modifies
  // the map and needs the lock like a write.
  return registry.configs[uniqueId];
}

bool CameraSetDeviceConfig(const std::string& uniqueId, const CameraDeviceConfig& config) {
  CameraRegistry& registry = Registry();
  std::lock_guard<std::mutex> hold(registry.lock);
  CameraDeviceConfig& stored = registry.configs[uniqueId];
  if (stored.locked == 0) return false;
  stored = config;
  // The caller's record may carry `locked` 0, for instance a copy read before locking. Without
  // this line, storing it would release the lock and the next change would be refused.
  stored.locked = 1;
  return true;
}

void CameraResetDevices() {
  CameraRegistry& registry = Registry();
  std::lock_guard<std::mutex> hold(registry.lock);
  registry.devices = DefaultCameraDevices();
  registry.authorization = kCameraAuthAuthorized;
  registry.sourceTypeAvailable = true;
  registry.inputErrors.clear();
  registry.lockErrors.clear();
  // Drops held configuration locks as well; a client must lock its device again before changing
  // it.
  registry.configs.clear();
}

void CameraSetAuthorizationStatus(int32_t status) {
  CameraRegistry& registry = Registry();
  std::lock_guard<std::mutex> hold(registry.lock);
  registry.authorization = status;
}

void CameraSetSourceTypeAvailable(bool available) {
  CameraRegistry& registry = Registry();
  std::lock_guard<std::mutex> hold(registry.lock);
  registry.sourceTypeAvailable = available;
}

void CameraSetInputError(const std::string& uniqueId, int32_t error) {
  CameraRegistry& registry = Registry();
  std::lock_guard<std::mutex> hold(registry.lock);
  // Stays in force for each later CameraMakeInput with this id until it is overwritten, with
  // kCameraErrorNone to clear it, or the registry is reset.
  registry.inputErrors[uniqueId] = error;
}

void CameraSetLockError(const std::string& uniqueId, int32_t error) {
  CameraRegistry& registry = Registry();
  std::lock_guard<std::mutex> hold(registry.lock);
  // Affects later lock attempts only; a device already locked stays locked and can still be
  // configured.
  registry.lockErrors[uniqueId] = error;
}

}  // namespace camera
}  // namespace platform
