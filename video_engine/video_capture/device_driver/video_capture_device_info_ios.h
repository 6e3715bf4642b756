// The platform's device information: VideoCaptureIOSDeviceInfo answers the
// engine's camera questions straight from the enumeration object
// VideoCaptureIOSDeviceInfoObjC, which lists the cameras once, with one
// capability (30 fps, NV12) per session preset each camera supports. The
// first enumeration in the process is kept and later objects copy it
// instead of probing the presets again; cameras added later are probed
// afresh. No capability map is loaded, so the base lookups that need one
// fail (capability matching is done by the camera session).
//
// The enumeration is written once at construction and read without a lock.
#ifndef VIDEO_ENGINE_VIDEO_CAPTURE_DEVICE_DRIVER_VIDEO_CAPTURE_DEVICE_INFO_IOS_H
#define VIDEO_ENGINE_VIDEO_CAPTURE_DEVICE_DRIVER_VIDEO_CAPTURE_DEVICE_INFO_IOS_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "video_engine/video_capture/device_info_impl.h"

namespace oxe_engine {

// Capabilities kept per camera.
constexpr int32_t kDeviceInfoCapabilitySlots = 8;

struct CaptureDeviceInfoWithCapbility {
  std::string device;  // the device's name
  char uniqueId[1024] = {};
  int32_t capabilityCount = 0;
  VideoCaptureCapability capabilities[kDeviceInfoCapabilitySlots];
};

class VideoCaptureIOSDeviceInfoObjC {
 public:
  VideoCaptureIOSDeviceInfoObjC();
  ~VideoCaptureIOSDeviceInfoObjC();
  int32_t getCaptureDeviceCount() const;
  // 0, or -1 for an index at or above the count.
  int32_t getDeviceNamesFromIndex(uint32_t index, CameraBasicInfo* info) const;
  int32_t NumberOfCapabilities(const char* uniqueId) const;
  int32_t GetCapabilityWithDevice(const char* uniqueId, int32_t number,
                                  VideoCaptureCapability* out) const;
  int32_t GetOrientation(const char* uniqueId, int32_t* orientation) const;
  // Answers 0 and leaves `text` untouched: the device list is read through
  // getDeviceNamesFromIndex.
  int32_t getCaptureDeviceWithIndex(uint32_t index, char* text, uint32_t length) const;
  // Test control: forgets the process-wide enumeration.
  static void ResetCacheForTesting();
  // How many times cameras were probed for their presets (tests).
  static int32_t ProbeCountForTesting();

 private:
  int32_t initializeCaptureDevices();
  const CaptureDeviceInfoWithCapbility* Find(const char* uniqueId) const;

  int32_t captureDevicesInitialized_ = 0;
  std::vector<CaptureDeviceInfoWithCapbility> entries_;
};

class VideoCaptureIOSDeviceInfo : public DeviceInfoImpl {
 public:
  explicit VideoCaptureIOSDeviceInfo(int32_t id);
  ~VideoCaptureIOSDeviceInfo() override;

  uint32_t NumberOfDevices() override;
  int32_t GetDeviceName(uint32_t index, CameraBasicInfo* info) override;
  int32_t NumberOfCapabilities(const char* uniqueId) override;
  int32_t GetCapability(const char* uniqueId, uint32_t index,
                        VideoCaptureCapability& capability) override;
  int32_t GetOrientation(const char* uniqueId, int32_t* orientation) override;
  int32_t GetBestMatchedCapability(const char* uniqueId, const VideoCaptureCapability& requested,
                                   VideoCaptureCapability& resulting) override;
  int32_t Init() override { return 0; }

 protected:
  int32_t CreateCapabilityMap(const char* uniqueId) override;

 private:
  std::unique_ptr<VideoCaptureIOSDeviceInfoObjC> info_;
};

// The engine's factory: the device information object, or null.
DeviceInfoImpl* CreateDeviceInfo(int32_t id);
void DestroyDeviceInfo(DeviceInfoImpl* info);

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CAPTURE_DEVICE_DRIVER_VIDEO_CAPTURE_DEVICE_INFO_IOS_H
