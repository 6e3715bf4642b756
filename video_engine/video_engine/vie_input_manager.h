// The per-engine registry of capturers. It holds the capture layer's device
// information (through which every camera enumeration and capability
// question passes), creates capturers for a camera, a capture module, the
// screen, pushed frames or an application's frame source, keeps them by
// capture id, finds them for the engine's
// interfaces and destroys them. ViEInputManagerScoped is the lookup object
// that keeps a capturer alive while an interface uses it.
//
// Locks: the map lock (recursive) around every map access and for the
// whole of each creation; the manager's reader/writer lock held shared by
// each scoped lookup and exclusively by DestroyCaptureDevice, which takes
// it before the map lock and deletes the capturer outside both. A caller
// must release its own scoped lookup before it destroys a capturer.
#ifndef VIDEO_ENGINE_VIDEO_ENGINE_VIE_INPUT_MANAGER_H
#define VIDEO_ENGINE_VIDEO_ENGINE_VIE_INPUT_MANAGER_H

#include <atomic>
#include <cstdint>

#include "platform/os/step_clock.h"
#include "video_engine/engine/oxe_video_errors.h"
#include "video_engine/system/map_wrapper.h"
#include "video_engine/system/vie_manager_base.h"
#include "video_engine/video_capture/device_info_impl.h"
#include "video_engine/video_engine/channel_num_get.h"
#include "video_engine/video_engine/vie_capture_records.h"

namespace oxe_engine {

class CaptureFrameSource;
class CriticalSectionWrapper;
class ProcessThread;
class ViECapturer;
class ViEExternalCapture;
class ViEFrameCallback;
class VideoCaptureModule;

// The capture interface's result codes (kViECapture...) are in
// oxe_video_errors.h.
// Capture ids of capturers.
constexpr int32_t kViECaptureIdBase = 4097;
constexpr int32_t kViECaptureIdMax = 4351;
constexpr int32_t kViECaptureIdLookupMax = 4127;

class ViEInputManager : public ViEManagerBase, public ChannelNumGet {
 public:
  // `clock` (null: the process clock) goes to every capturer and module.
  explicit ViEInputManager(int32_t engineId, platform::os::Clock* clock = nullptr);
  ~ViEInputManager() override;

  void SetModuleProcessThread(ProcessThread* processThread) { processThread_ = processThread; }
  // The clock of the capturers (and their modules) created from now on;
  // null: the one given at construction. For simulations and tests; it
  // must outlive those capturers.
  void SetCaptureClock(platform::os::Clock* clock) {
    clock_.store(clock != nullptr ? clock : constructedClock_);
  }
  int32_t GetNum(int32_t* number) override;

  int32_t RefreshCaptureDevices();
  int32_t NumberOfCaptureDevices();
  int32_t AddExtCameraDev(int32_t first, int32_t second);
  // The device information's settings dialog (none on this platform: -1).
  int32_t DisplayCaptureSettingsDialogBox(const char* deviceName, int32_t a, int32_t b,
                                          int32_t c, int32_t d);
  int32_t GetDeviceName(uint32_t deviceNumber, CameraBasicInfo* info);
  int32_t QueryCameraCapability(const char* uniqueId, int32_t width, int32_t height,
                                int32_t* frameRate);
  int32_t NumberOfCaptureCapabilities(const char* uniqueId);
  int32_t GetCaptureCapability(const char* uniqueId, uint32_t index, ViECaptureFormat* format);
  int32_t GetCameraConnectType(const char* uniqueId, int32_t* type);
  // Degrees.
  int32_t GetOrientation(const char* uniqueId, int32_t* orientation);
  int32_t RegisterCapFail(CapFailNotify* callback);
  void DeregisterCapFail();
  int32_t RegisterCapFailV2(CapFailV2Notify* callback);
  void DeregisterCapFailV2();

  int32_t CreateCaptureDevice(const char* uniqueId, uint32_t uniqueIdCapacity,
                              const int32_t* captureId, int32_t cameraMode,
                              CapFailNotify* capFail, CapFailV2Notify* capFailV2,
                              int32_t startTimeoutMs, uint64_t streamId);
  int32_t CreateCaptureDevice(VideoCaptureModule* module, const int32_t* captureId,
                              uint64_t streamId);
  int32_t CreateExternalCaptureDevice(ViEExternalCapture** externalCapture,
                                      const int32_t* captureId, uint64_t streamId);
  // A capturer whose capture thread pulls frames from `source` (not
  // owned; it must outlive the capturer): 0 or 12313.
  int32_t CreateExternalCaptureDevice(CaptureFrameSource* source, const int32_t* captureId,
                                      uint64_t streamId);
  // A capturer over the platform's screen-capture module: 0 or 12313.
  int32_t CreateScreenCaptureDevice(const int32_t* captureId, uint64_t streamId);
  int32_t DestroyCaptureDevice(int32_t captureId);

  ViECapturer* ViECapturePtr(int32_t captureId);
  ViECapturer* ViEFrameProvider(const ViEFrameCallback* callback);
  ViECapturer* ViEFrameProviderById(int32_t providerId);
  void ReturnCaptureId(int32_t captureId);

 private:
  int32_t TraceId() const;

  const int32_t engineId_;
  platform::os::Clock* const constructedClock_;
  std::atomic<platform::os::Clock*> clock_;
  CriticalSectionWrapper* mapCs_;
  MapWrapper capturers_;
  DeviceInfoImpl* captureDeviceInfo_;
  int32_t lastLoggedIdLength_ = 0;
  ProcessThread* processThread_ = nullptr;
};

// Holds the manager shared while the capturer it returned is in use.
class ViEInputManagerScoped : public ViEManagerScopedBase {
 public:
  explicit ViEInputManagerScoped(const ViEInputManager& manager);
  ViECapturer* Capture(int32_t captureId) const;
  ViECapturer* FrameProvider(const ViEFrameCallback* callback) const;
  ViECapturer* FrameProvider(int32_t providerId) const;

 private:
  ViEInputManager* manager_;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_ENGINE_VIE_INPUT_MANAGER_H
