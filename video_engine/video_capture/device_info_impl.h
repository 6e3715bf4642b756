// The capture layer's device information: how many cameras there are, their
// names and unique ids, the capabilities each offers, the best match for a
// request and a camera's orientation. DeviceInfoImpl is the platform-
// independent base: a capability map of the last used device behind a
// read-write lock, and the lookups and the best-match search over it. The
// platform class answers the device questions (see
// device_driver/video_capture_device_info_ios.h); on this platform it loads
// no capability map, so the base lookups that need one fail with
// "CreateCapabilityMap fail! ".
//
// Any thread; the map and the last used name are guarded by the lock.
#ifndef VIDEO_ENGINE_VIDEO_CAPTURE_DEVICE_INFO_IMPL_H
#define VIDEO_ENGINE_VIDEO_CAPTURE_DEVICE_INFO_IMPL_H

#include <cstdint>
#include <map>

#include "video_engine/video_capture/video_capture.h"

namespace oxe_engine {

class RWLockWrapper;

// The record a device-name query fills: three text buffers with their
// capacities and two words (position and connection).
struct CameraBasicInfo {
  char* name = nullptr;
  uint32_t nameCapacity = 0;
  char* uniqueId = nullptr;
  uint32_t uniqueIdCapacity = 0;
  char* productId = nullptr;
  uint32_t productIdCapacity = 0;
  int32_t position = 0;
  int32_t connection = 0;
};

// Raw type preferred by large, fast requests in the best-match search.
constexpr int32_t kBestMatchLargeRawType = 10;

class DeviceInfoImpl {
 public:
  explicit DeviceInfoImpl(int32_t id);
  virtual ~DeviceInfoImpl();
  DeviceInfoImpl(const DeviceInfoImpl&) = delete;
  DeviceInfoImpl& operator=(const DeviceInfoImpl&) = delete;

  virtual int32_t RefreshCaptureDevices() { return 0; }
  virtual int32_t AddExtCameraDev(int32_t, int32_t) { return 0; }
  virtual uint32_t NumberOfDevices() = 0;
  virtual int32_t GetDeviceName(uint32_t index, CameraBasicInfo* info) = 0;
  virtual int32_t RegisterCapFail(CapFailNotify* callback);
  virtual int32_t DeregisterCapFail();
  virtual int32_t RegisterCapFailV2(CapFailV2Notify* callback);
  virtual int32_t DeregisterCapFailV2();
  virtual int32_t NumberOfCapabilities(const char* uniqueId);
  virtual int32_t GetCameraConnectType(const char* uniqueId, int32_t* type);
  virtual int32_t GetCapability(const char* uniqueId, uint32_t index,
                                VideoCaptureCapability& capability);
  // Orientation code 0, 5, 10 or 15.
  virtual int32_t GetOrientation(const char* uniqueId, int32_t* orientation);
  // The index of the best capability (copied into `resulting`), or -1.
  virtual int32_t GetBestMatchedCapabilityWithCodec(const char* uniqueId,
                                                    const VideoCaptureCapability& requested,
                                                    VideoCaptureCapability& resulting);
  virtual int32_t GetBestMatchedCapability(const char* uniqueId,
                                           const VideoCaptureCapability& requested,
                                           VideoCaptureCapability& resulting);
  virtual int32_t DisplayCaptureSettingsDialogBox(const char*, int32_t, int32_t, int32_t,
                                                  int32_t) {
    return -1;
  }
  virtual int32_t Init() = 0;

 protected:
  // Loads the capability map of the device (keys 0..n-1) and its name as
  // the last used name; the map's size, or -1. Called with the lock held
  // exclusively.
  virtual int32_t CreateCapabilityMap(const char* uniqueId) = 0;
  // Runs under a shared hold; reloads the map (exclusively) when `uniqueId`
  // is not the last used device. -1 when that fails.
  int32_t EnsureMap(const char* uniqueId);

  const int32_t id_;
  std::map<int32_t, VideoCaptureCapability*> captureCapabilities_;
  RWLockWrapper* apiLock_;
  char* lastUsedDeviceName_ = nullptr;
  uint32_t lastUsedDeviceNameLength_ = 0;
  CapFailNotify* capFailNotify_ = nullptr;
  CapFailV2Notify* capFailV2Notify_ = nullptr;

 private:
  bool SameAsLastUsed(const char* uniqueId) const;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CAPTURE_DEVICE_INFO_IMPL_H
