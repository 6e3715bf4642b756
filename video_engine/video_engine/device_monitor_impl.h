// DeviceMonitorImpl: notices cameras being plugged in or out. It is a module
// of the engine's process thread: about once a second it reads the camera
// list from the capture layer's device information, compares the unique
// ids with the previous list and hands each added or removed camera to the
// registered device-change callback (the camera-change adapter, which the
// application sees as message type 100). The first list read is the
// baseline and reports nothing; a list read while a camera is half-way
// through appearing (a failed read, an empty name or id) is dropped and
// read again at the next run.
//
// Threads: Process runs on the process thread; registration and the
// device-information setter on API threads. The callback is called with no
// lock of the monitor held, so it may call any engine function, the
// monitor's own registration included; once DeregisterDeviceChangeCallback
// has returned on another thread, the old callback is not called any more
// and its owner may delete it.
#ifndef VIDEO_ENGINE_VIDEO_ENGINE_DEVICE_MONITOR_IMPL_H
#define VIDEO_ENGINE_VIDEO_ENGINE_DEVICE_MONITOR_IMPL_H

#include <cstdint>

#include "video_engine/system/call_gate.h"
#include "video_engine/system/module.h"

namespace platform {
namespace os {
class Clock;
}  // namespace os
}  // namespace platform

namespace oxe_engine {

class CriticalSectionWrapper;
class DeviceInfoImpl;
class VideoCaptureDeviceChange;

constexpr int32_t kDeviceMonitorMaxDevices = 30;
constexpr uint32_t kDeviceMonitorNameBytes = 256;
constexpr uint32_t kDeviceMonitorIdBytes = 1024;
constexpr int64_t kDeviceMonitorPeriodMs = 1000;
constexpr int32_t kDeviceMonitorAdded = 1;
constexpr int32_t kDeviceMonitorRemoved = 2;

// The payload of the camera-change message (1548 bytes, zero-filled): the
// camera's name, its unique id and the state (added or removed).
struct CameraChangePayload {
  char acCaptureName[kDeviceMonitorNameBytes];
  char reserved[256];
  char uniqueId[kDeviceMonitorIdBytes];
  int32_t state;
  char tail[8];
};
static_assert(sizeof(CameraChangePayload) == 1548, "the application reads 1548 bytes");

class DeviceMonitorImpl : public Module {
 public:
  // `clock` null: the process clock. The clock must outlive the monitor.
  explicit DeviceMonitorImpl(int32_t id, platform::os::Clock* clock = nullptr);
  ~DeviceMonitorImpl() override;
  DeviceMonitorImpl(const DeviceMonitorImpl&) = delete;
  DeviceMonitorImpl& operator=(const DeviceMonitorImpl&) = delete;

  // Module: 1000 ms after the last run, never below 0.
  int32_t TimeUntilNextProcess() override;
  // One run: reports the changes since the last list. Always 0.
  int32_t Process() override;
  const char* ModuleName() override { return "DeviceMonitorImpl"; }

  // The callback object is not owned. Both return once the replaced
  // callback is not called on another thread any more (inside a
  // DeferredGateWaits scope of the calling thread, the scope waits).
  void RegisterDeviceChangeCallback(VideoCaptureDeviceChange* callback);
  void DeregisterDeviceChangeCallback();
  // Threads waiting for a run in flight (tests sequence on it).
  int CallbackWaitersForTesting() { return calls_.WaitingForTesting(); }
  // The device information is not owned; null stops the monitoring.
  void SetDeviceInfo(DeviceInfoImpl* info);
  // Reads the list now and counts the cameras added and removed since the
  // previous list (both 0 for the baseline or a list to read again).
  // Always 0. Runs under the list lock.
  int32_t CheckDeviceStateChange(int32_t* added, int32_t* removed);

 private:
  struct DeviceList {
    int32_t count;
    char ids[kDeviceMonitorMaxDevices][kDeviceMonitorIdBytes];
    char names[kDeviceMonitorMaxDevices][kDeviceMonitorNameBytes];
  };
  struct ChangeRecord {
    char name[kDeviceMonitorNameBytes];
    char id[kDeviceMonitorIdBytes];
    int32_t state;
  };

  int32_t TraceId() const;
  int64_t NowMs();
  // The list as the device information gives it now; false (traced) when a
  // camera cannot be read whole.
  bool ReadDevices(DeviceInfoImpl* info, DeviceList* list);
  // CheckDeviceStateChange with the list lock held.
  void CheckLocked(DeviceInfoImpl* info, int32_t* added, int32_t* removed);
  // Appends the cameras of `from` whose id is not in `other`.
  void AppendMissing(const DeviceList& from, const DeviceList& other, int32_t state,
                     int32_t* count);
  void Deliver(VideoCaptureDeviceChange* callback, const ChangeRecord& record, int32_t index);

  const int32_t id_;
  platform::os::Clock* const clock_;
  // Guards the callback, the device information and the registered flag.
  CriticalSectionWrapper* cs_;
  // Guards the lists and the change records; one run at a time.
  CriticalSectionWrapper* list_cs_;
  CallGate calls_;
  VideoCaptureDeviceChange* callback_ = nullptr;
  DeviceInfoImpl* device_info_ = nullptr;
  bool registered_ = false;
  int64_t last_run_ms_;

  DeviceList lists_[2];
  int32_t current_ = 0;
  int32_t previous_ = 1;
  bool first_check_ = true;
  // Removed and added cameras of one run; a run that finds more changes
  // than this keeps the first ones (the next runs compare against the whole
  // new list, so nothing is reported twice).
  ChangeRecord changes_[kDeviceMonitorMaxDevices];
  int32_t change_count_ = 0;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_ENGINE_DEVICE_MONITOR_IMPL_H
