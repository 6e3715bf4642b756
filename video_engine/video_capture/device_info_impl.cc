#include "video_engine/video_capture/device_info_impl.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "video_engine/system/rw_lock_wrapper.h"
#include "video_engine/system/trace.h"

namespace oxe_engine {
namespace {

constexpr size_t kDeviceInfoMaskSize = 1029;

// The remembered candidate of the best-match search.
struct BestCandidate {
  int32_t width = 0;
  int32_t height = 0;
  int32_t frameRate = 0;
  int32_t rawType = kRawVideoTypeUnknown;
  int32_t codecType = kVideoCodecUnknown;
  int32_t index = -1;

  void Take(const VideoCaptureCapability& cap, int32_t at) {
    width = static_cast<int32_t>(cap.width);
    height = static_cast<int32_t>(cap.height);
    frameRate = static_cast<int32_t>(cap.maxFPS);
    rawType = cap.rawType;
    codecType = cap.codecType;
    index = at;
  }
};

}  // namespace

DeviceInfoImpl::DeviceInfoImpl(int32_t id) : id_(id), apiLock_(RWLockWrapper::Create()) {}

DeviceInfoImpl::~DeviceInfoImpl() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "~DeviceInfoImpl");
  apiLock_->AcquireExclusive();
  for (auto& entry : captureCapabilities_) delete entry.second;
  captureCapabilities_.clear();
  std::free(lastUsedDeviceName_);
  lastUsedDeviceName_ = nullptr;
  apiLock_->ReleaseExclusive();
  delete apiLock_;
}

int32_t DeviceInfoImpl::RegisterCapFail(CapFailNotify* callback) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "RegisterCapFail:0x%p",
             static_cast<void*>(callback));
  capFailNotify_ = callback;
  return 0;
}

int32_t DeviceInfoImpl::DeregisterCapFail() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "DeregisterCapFail");
  capFailNotify_ = nullptr;
  return 0;
}

int32_t DeviceInfoImpl::RegisterCapFailV2(CapFailV2Notify* callback) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "RegisterCapFailV2:%p",
             static_cast<void*>(callback));
  capFailV2Notify_ = callback;
  return 0;
}

int32_t DeviceInfoImpl::DeregisterCapFailV2() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "DeregisterCapFailV2");
  capFailV2Notify_ = nullptr;
  return 0;
}

int32_t DeviceInfoImpl::GetCameraConnectType(const char* uniqueId, int32_t* type) {
  (void)uniqueId;
  if (type != nullptr) *type = 0;
  return 0;
}

int32_t DeviceInfoImpl::GetOrientation(const char* uniqueId, int32_t* orientation) {
  (void)uniqueId;
  if (orientation != nullptr) *orientation = 0;
  return -1;
}

bool DeviceInfoImpl::SameAsLastUsed(const char* uniqueId) const {
  return lastUsedDeviceName_ != nullptr && std::strlen(uniqueId) == lastUsedDeviceNameLength_ &&
         strncasecmp(uniqueId, lastUsedDeviceName_, lastUsedDeviceNameLength_) == 0;
}

int32_t DeviceInfoImpl::EnsureMap(const char* uniqueId) {
  if (SameAsLastUsed(uniqueId) && !captureCapabilities_.empty()) return 0;
  // Exchange the shared hold for an exclusive one to reload the map.
  apiLock_->ReleaseShared();
  apiLock_->AcquireExclusive();
  int32_t result = 0;
  if (!SameAsLastUsed(uniqueId) || captureCapabilities_.empty()) {
    result = CreateCapabilityMap(uniqueId);
  }
  apiLock_->ReleaseExclusive();
  apiLock_->AcquireShared();
  return result < 0 ? -1 : 0;
}

int32_t DeviceInfoImpl::NumberOfCapabilities(const char* uniqueId) {
  if (uniqueId == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, id_,
               "deviceUniqueIdUTF8 parameter not set in call to NumberOfCapabilities");
    return -1;
  }
  char masked[kDeviceInfoMaskSize] = {};
  GetMaskStr(uniqueId, masked, sizeof(masked));
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "NumberOfCapabilities, uniqueID %s", masked);
  ReadLockScoped hold(*apiLock_);
  if (SameAsLastUsed(uniqueId) && !captureCapabilities_.empty()) {
    return static_cast<int32_t>(captureCapabilities_.size());
  }
  if (SameAsLastUsed(uniqueId)) {
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_,
               "Last captureCapabilities size is null, reCreateCapability.");
  }
  if (EnsureMap(uniqueId) != 0) return -1;
  return static_cast<int32_t>(captureCapabilities_.size());
}

int32_t DeviceInfoImpl::GetCapability(const char* uniqueId, uint32_t index,
                                      VideoCaptureCapability& capability) {
  if (uniqueId == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, id_,
               "deviceUniqueIdUTF8 parameter not set in call to GetCapability");
    return -1;
  }
  ReadLockScoped hold(*apiLock_);
  if (EnsureMap(uniqueId) != 0) return -1;
  if (index >= captureCapabilities_.size()) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, id_,
               "deviceCapabilityNumber %d is invalid in call to GetCapability",
               static_cast<int32_t>(index));
    return -1;
  }
  auto found = captureCapabilities_.find(static_cast<int32_t>(index));
  if (found == captureCapabilities_.end() || found->second == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, id_, "Failed to find capability number %d of %d possible",
               static_cast<int32_t>(index), static_cast<int32_t>(captureCapabilities_.size()));
    return -1;
  }
  capability = *found->second;
  return 0;
}

int32_t DeviceInfoImpl::GetBestMatchedCapability(const char* uniqueId,
                                                 const VideoCaptureCapability& requested,
                                                 VideoCaptureCapability& resulting) {
  // The codec-agnostic form of the search is not used on this platform:
  // capability matching for cameras is done by the camera session.
  (void)uniqueId;
  (void)requested;
  (void)resulting;
  OXEV_TRACE(kTraceTypeModule, kTraceWarning, id_,
             "GetBestMatchedCapability is not supported on the iOS platform.");
  return -1;
}

int32_t DeviceInfoImpl::GetBestMatchedCapabilityWithCodec(const char* uniqueId,
                                                          const VideoCaptureCapability& req,
                                                          VideoCaptureCapability& resulting) {
  if (uniqueId == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, id_,
               "deviceUniqueIdUTF8 parameter not set in call to GetBestMatchedCapability");
    return -1;
  }
  ReadLockScoped hold(*apiLock_);
  if (EnsureMap(uniqueId) != 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, id_, "CreateCapabilityMap fail! ");
    return -1;
  }
  const int32_t reqW = static_cast<int32_t>(req.width);
  const int32_t reqH = static_cast<int32_t>(req.height);
  const int32_t reqF = static_cast<int32_t>(req.maxFPS);
  const int32_t preferredRaw =
      (reqW > 1280 && reqH > 720 && reqF > 19) ? kBestMatchLargeRawType : req.rawType;
  BestCandidate best;
  const int32_t count = static_cast<int32_t>(captureCapabilities_.size());
  for (int32_t i = 0; i < count; ++i) {
    auto found = captureCapabilities_.find(i);
    if (found == captureCapabilities_.end() || found->second == nullptr) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, id_,
                 "Failed to find capability number %d of %d possible", i, count);
      return -1;
    }
    const VideoCaptureCapability& cap = *found->second;
    const int32_t capW = static_cast<int32_t>(cap.width);
    const int32_t capH = static_cast<int32_t>(cap.height);
    const int32_t capF = static_cast<int32_t>(cap.maxFPS);
    if (capH < 90 || capH > 2160 || capW < 90 || capW > 3840) continue;
    const int32_t dW = capW - reqW;
    const int32_t dH = capH - reqH;
    if (dW < 0 || dH < 0) continue;
    const int32_t bH = best.height - reqH;
    if (dH > std::abs(bH) && bH >= 0) continue;
    if (capH != best.height) {
      best.Take(cap, i);
      continue;
    }
    const int32_t bW = best.width - reqW;
    if (dW > std::abs(bW) && bW >= 0) continue;
    if (capW != best.width) {
      if (cap.codecType != req.codecType) continue;
      best.Take(cap, i);
      continue;
    }
    const int32_t dF = capF - reqF;
    const int32_t bF = best.frameRate - reqF;
    if (!((dF >= 0 && dF <= bF) || (bF < 0 && dF >= bF))) continue;
    if (capF != best.frameRate && bF < 0) {
      if (cap.codecType != req.codecType) continue;
      best.frameRate = capF;
      best.rawType = cap.rawType;
      best.codecType = cap.codecType;
      best.index = i;
      continue;
    }
    if (preferredRaw != kRawVideoTypeUnknown && best.rawType != preferredRaw &&
        (cap.rawType == preferredRaw || cap.rawType == 0 || cap.rawType == 1 ||
         cap.rawType == 2)) {
      best.codecType = cap.codecType;
      best.rawType = cap.rawType;
      best.index = i;
    }
    if (best.width == reqW && best.height == reqH && capF >= reqF &&
        cap.codecType == req.codecType && best.codecType != req.codecType) {
      best.codecType = cap.codecType;
      best.index = i;
    }
  }
  if (best.width == 0) {
    for (int32_t i = 0; i < count; ++i) {
      const VideoCaptureCapability& cap = *captureCapabilities_[i];
      const int32_t capW = static_cast<int32_t>(cap.width);
      const int32_t capH = static_cast<int32_t>(cap.height);
      if (capW % 16 != 0 || capH % 8 != 0) continue;
      const int32_t dW = capW - reqW;
      const int32_t dH = capH - reqH;
      const int32_t bH = best.height - reqH;
      const int32_t bW = best.width - reqW;
      if (!((dH >= 0 && dH <= std::abs(bH)) || (bH < 0 && dH >= bH))) continue;
      if (capH != best.height) {
        best.Take(cap, i);
        continue;
      }
      if (!((dW >= 0 && dW <= std::abs(bW)) || (bW < 0 && dW >= bW))) continue;
      if (capW != best.width) {
        best.Take(cap, i);
        continue;
      }
      const int32_t dF = static_cast<int32_t>(cap.maxFPS) - reqF;
      const int32_t bF = best.frameRate - reqF;
      if (!((dF >= 0 && dF <= bF) || (bF < 0 && dF >= bF))) continue;
      best.rawType = cap.rawType;
      best.codecType = cap.codecType;
      best.index = i;
      if (bF < 0) best.frameRate = static_cast<int32_t>(cap.maxFPS);
    }
  }
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_,
             "Best camera format: Width %d, Height %d, Frame rate %d, Color format %d "
             "bestCodecType %d",
             best.width, best.height, best.frameRate, best.rawType, best.codecType);
  auto chosen = captureCapabilities_.find(best.index);
  if (chosen == captureCapabilities_.end()) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, id_, "Failed to find capability number %d ",
               best.index);
    return -1;
  }
  if (chosen->second == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, id_, "Failed to transform capability type!");
    return -1;
  }
  resulting = *chosen->second;
  return best.index;
}

}  // namespace oxe_engine
