#include "video_engine/video_capture/device_driver/video_capture_device_info_ios.h"

#include <cstring>
#include <mutex>
#include <new>

#include "platform/camera/camera_device.h"
#include "support/securec/securec.h"
#include "video_engine/system/trace.h"

namespace oxe_engine {

namespace camera = platform::camera;

namespace {

constexpr int32_t kDeviceInfoOrientation = 15;  // 270 degrees
constexpr uint32_t kDeviceInfoFrameRate = 30;
constexpr int32_t kDeviceInfoRawType = 11;  // NV12

// The first enumeration of the process, copied by later ones.
std::mutex g_enumerationLock;
std::vector<CaptureDeviceInfoWithCapbility>* g_enumerationCache = nullptr;
int32_t g_probeCount = 0;

void ProbeDevice(const camera::CameraDeviceDescription& device,
                 CaptureDeviceInfoWithCapbility* entry) {
  entry->device = device.name;
  strncpy_s(entry->uniqueId, sizeof(entry->uniqueId), device.uniqueId.c_str(),
            sizeof(entry->uniqueId) - 1);
  entry->capabilityCount = 0;
  for (int32_t p = 0; p < camera::kCameraPresetCount; ++p) {
    if (!device.presets[p] || entry->capabilityCount >= kDeviceInfoCapabilitySlots) continue;
    const camera::CameraPresetInfo* preset = camera::CameraPresetInfoOf(p);
    VideoCaptureCapability& cap = entry->capabilities[entry->capabilityCount++];
    cap.width = static_cast<uint32_t>(preset->width);
    cap.height = static_cast<uint32_t>(preset->height);
    cap.maxFPS = kDeviceInfoFrameRate;
    cap.rawType = kDeviceInfoRawType;
  }
  ++g_probeCount;
}

}  // namespace

VideoCaptureIOSDeviceInfoObjC::VideoCaptureIOSDeviceInfoObjC() { initializeCaptureDevices(); }

VideoCaptureIOSDeviceInfoObjC::~VideoCaptureIOSDeviceInfoObjC() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, -1, "%s", "");
}

int32_t VideoCaptureIOSDeviceInfoObjC::initializeCaptureDevices() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, -1, "%s", "");
  const std::vector<camera::CameraDeviceDescription> devices = camera::CameraDevices();
  if (devices.empty()) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, -1, "_captureDevicesInfoCount < 1.");
    return -1;
  }
  entries_.assign(devices.size(), CaptureDeviceInfoWithCapbility());
  std::lock_guard<std::mutex> hold(g_enumerationLock);
  for (size_t i = 0; i < devices.size(); ++i) {
    // A camera the cache does not know yet (added since) is probed afresh.
    if (g_enumerationCache != nullptr && i < g_enumerationCache->size() &&
        std::strcmp((*g_enumerationCache)[i].uniqueId, devices[i].uniqueId.c_str()) == 0) {
      entries_[i] = (*g_enumerationCache)[i];
    } else {
      ProbeDevice(devices[i], &entries_[i]);
    }
  }
  if (g_enumerationCache == nullptr) {
    g_enumerationCache = new (std::nothrow) std::vector<CaptureDeviceInfoWithCapbility>(entries_);
  }
  captureDevicesInitialized_ = 1;
  return 0;
}

void VideoCaptureIOSDeviceInfoObjC::ResetCacheForTesting() {
  std::lock_guard<std::mutex> hold(g_enumerationLock);
  delete g_enumerationCache;
  g_enumerationCache = nullptr;
  g_probeCount = 0;
}

int32_t VideoCaptureIOSDeviceInfoObjC::ProbeCountForTesting() {
  std::lock_guard<std::mutex> hold(g_enumerationLock);
  return g_probeCount;
}

int32_t VideoCaptureIOSDeviceInfoObjC::getCaptureDeviceCount() const {
  return static_cast<int32_t>(entries_.size());
}

int32_t VideoCaptureIOSDeviceInfoObjC::getDeviceNamesFromIndex(uint32_t index,
                                                               CameraBasicInfo* info) const {
  if (info == nullptr || index >= entries_.size()) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, -1, "could not fine the device by index: %d",
               static_cast<int32_t>(index));
    return -1;
  }
  const CaptureDeviceInfoWithCapbility& entry = entries_[index];
  struct Target {
    char* buffer;
    uint32_t capacity;
    const char* text;
  };
  const Target targets[3] = {{info->name, info->nameCapacity, entry.device.c_str()},
                             {info->uniqueId, info->uniqueIdCapacity, entry.uniqueId},
                             {info->productId, info->productIdCapacity, entry.uniqueId}};
  for (const Target& t : targets) {
    if (t.buffer != nullptr && t.capacity != 0) strncpy_s(t.buffer, t.capacity, t.text, t.capacity - 1);
  }
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, -1, "deviceUniqueID: %s deviceName: %s", entry.uniqueId,
             entry.device.c_str());
  return 0;
}

const CaptureDeviceInfoWithCapbility* VideoCaptureIOSDeviceInfoObjC::Find(
    const char* uniqueId) const {
  if (uniqueId == nullptr) return nullptr;
  for (const CaptureDeviceInfoWithCapbility& entry : entries_) {
    if (std::strcmp(entry.uniqueId, uniqueId) == 0) return &entry;
  }
  OXEV_TRACE(kTraceTypeModule, kTraceError, -1, "could not find deviceUniqueIdUTF8=%s!", uniqueId);
  return nullptr;
}

int32_t VideoCaptureIOSDeviceInfoObjC::NumberOfCapabilities(const char* uniqueId) const {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, -1, "deviceUniqueIdUTF8:%s",
             uniqueId != nullptr ? uniqueId : "");
  const CaptureDeviceInfoWithCapbility* entry = Find(uniqueId);
  return entry != nullptr ? entry->capabilityCount : -1;
}

int32_t VideoCaptureIOSDeviceInfoObjC::GetCapabilityWithDevice(const char* uniqueId, int32_t number,
                                                               VideoCaptureCapability* out) const {
  const CaptureDeviceInfoWithCapbility* entry = Find(uniqueId);
  if (entry == nullptr) return -1;
  if (number < 0 || number >= entry->capabilityCount || out == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, -1, "deviceCapabilityNumber=%d >= numberOfCapabities=%d!",
               number, entry->capabilityCount);
    return -1;
  }
  *out = entry->capabilities[number];
  return 0;
}

int32_t VideoCaptureIOSDeviceInfoObjC::GetOrientation(const char* uniqueId,
                                                      int32_t* orientation) const {
  (void)uniqueId;
  if (orientation != nullptr) *orientation = kDeviceInfoOrientation;
  return 0;
}

int32_t VideoCaptureIOSDeviceInfoObjC::getCaptureDeviceWithIndex(uint32_t index, char* text,
                                                                 uint32_t length) const {
  (void)index;
  (void)text;
  (void)length;
  return 0;
}

VideoCaptureIOSDeviceInfo::VideoCaptureIOSDeviceInfo(int32_t id)
    : DeviceInfoImpl(id), info_(new (std::nothrow) VideoCaptureIOSDeviceInfoObjC()) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "%s", "");
}

VideoCaptureIOSDeviceInfo::~VideoCaptureIOSDeviceInfo() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "%s", "");
}

uint32_t VideoCaptureIOSDeviceInfo::NumberOfDevices() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "%s", "");
  return info_ != nullptr ? static_cast<uint32_t>(info_->getCaptureDeviceCount()) : 0;
}

int32_t VideoCaptureIOSDeviceInfo::GetDeviceName(uint32_t index, CameraBasicInfo* info) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "%s", "");
  return info_ != nullptr ? info_->getDeviceNamesFromIndex(index, info) : -1;
}

int32_t VideoCaptureIOSDeviceInfo::NumberOfCapabilities(const char* uniqueId) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "deviceUniqueId:%s",
             uniqueId != nullptr ? uniqueId : "");
  return info_ != nullptr ? info_->NumberOfCapabilities(uniqueId) : -1;
}

int32_t VideoCaptureIOSDeviceInfo::GetCapability(const char* uniqueId, uint32_t index,
                                                 VideoCaptureCapability& capability) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "GetCapability:device id:%s capbility index:%d",
             uniqueId != nullptr ? uniqueId : "", static_cast<int32_t>(index));
  return info_ != nullptr ? info_->GetCapabilityWithDevice(uniqueId, static_cast<int32_t>(index),
                                                           &capability)
                          : -1;
}

int32_t VideoCaptureIOSDeviceInfo::GetOrientation(const char* uniqueId, int32_t* orientation) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "%s", "");
  if (info_ == nullptr) return -1;
  info_->GetOrientation(uniqueId, orientation);
  return 0;
}

int32_t VideoCaptureIOSDeviceInfo::GetBestMatchedCapability(const char*,
                                                            const VideoCaptureCapability&,
                                                            VideoCaptureCapability&) {
  OXEV_TRACE(kTraceTypeModule, kTraceWarning, id_,
             "GetBestMatchedCapability is not supported on the iOS platform.");
  return -1;
}

int32_t VideoCaptureIOSDeviceInfo::CreateCapabilityMap(const char* uniqueId) {
  (void)uniqueId;
  return -1;
}

DeviceInfoImpl* CreateDeviceInfo(int32_t id) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id, "Create %d", id);
  auto* info = new (std::nothrow) VideoCaptureIOSDeviceInfo(id);
  if (info == nullptr) return nullptr;
  if (info->Init() != 0) {
    delete info;
    OXEV_TRACE(kTraceTypeModule, kTraceError, id,
               "Failed to Init newCaptureInfoModule created with id %d and device \"\" ", id);
    return nullptr;
  }
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id, "VideoCaptureModule created for id");
  return info;
}

void DestroyDeviceInfo(DeviceInfoImpl* info) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, -1, "%s", "");
  delete info;
}

}  // namespace oxe_engine
