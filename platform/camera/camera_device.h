// Stand-in for the platform's camera devices: what the camera session and
// the device enumeration of the capture layer ask of them. There is no
// camera here: the devices are a process-wide list that tests (and the
// example caller) describe, each with its unique id, name, position, the
// session presets it supports, the frame-rate ranges of its active format
// and whether it takes an exposure point. The authorisation status, the
// availability of the camera source type and the errors of making an input
// or locking a device for configuration are test controls.
//
// Device configuration (focus, exposure, white balance, frame durations)
// is kept per device while the process lives and can be read back.
//
// All functions may be called from any thread.
#ifndef PLATFORM_CAMERA_CAMERA_DEVICE_H
#define PLATFORM_CAMERA_CAMERA_DEVICE_H

#include <cstdint>
#include <string>
#include <vector>

namespace platform {
namespace camera {

// Device positions.
constexpr int64_t kCameraPositionUnspecified = 0;
constexpr int64_t kCameraPositionBack = 1;
constexpr int64_t kCameraPositionFront = 2;

// Video authorisation status.
constexpr int32_t kCameraAuthNotDetermined = 0;
constexpr int32_t kCameraAuthRestricted = 1;
constexpr int32_t kCameraAuthDenied = 2;
constexpr int32_t kCameraAuthAuthorized = 3;

// Focus, exposure and white-balance modes.
constexpr int32_t kCameraModeLocked = 0;
constexpr int32_t kCameraModeAuto = 1;
constexpr int32_t kCameraModeContinuousAuto = 2;

// Error codes of the platform's capture layer.
constexpr int32_t kCameraErrorNone = 0;
constexpr int32_t kCameraErrorDeviceNotConnected = -11814;
constexpr int32_t kCameraErrorDeviceInUseByAnotherApplication = -11815;
constexpr int32_t kCameraErrorDeviceLockedForConfiguration = -11817;
constexpr int32_t kCameraErrorDeviceWasDisconnected = -11808;
constexpr int32_t kCameraErrorDeviceAlreadyUsedByAnotherSession = -11804;
constexpr int32_t kCameraErrorMediaServicesWereReset = -11819;
constexpr int32_t kCameraErrorDeviceNotAvailableInBackground = -11837;
constexpr int32_t kCameraErrorApplicationIsNotAuthorized = -11852;

// Session presets, by index.
constexpr int32_t kCameraPresetLow = 0;
constexpr int32_t kCameraPreset352x288 = 1;
constexpr int32_t kCameraPresetMedium = 2;
constexpr int32_t kCameraPreset640x480 = 3;
constexpr int32_t kCameraPreset1280x720 = 4;
constexpr int32_t kCameraPreset1920x1080 = 5;
constexpr int32_t kCameraPresetCount = 6;

struct CameraPresetInfo {
  const char* name;
  int32_t width;
  int32_t height;
};

// The preset's name and picture size; null for an index outside the table.
const CameraPresetInfo* CameraPresetInfoOf(int32_t preset);
// The index of a preset name, or -1.
int32_t CameraPresetByName(const char* name);

// One frame-rate range of the active format, in frames per second.
struct CameraFrameRateRange {
  double minFps = 1.0;
  double maxFps = 30.0;
};

struct CameraDeviceDescription {
  std::string uniqueId;
  std::string name;
  int64_t position = kCameraPositionBack;
  bool presets[kCameraPresetCount] = {true, true, true, true, true, true};
  // One range, the default one.
  std::vector<CameraFrameRateRange> frameRateRanges = std::vector<CameraFrameRateRange>(1);
  bool exposurePointSupported = true;
};

// What a device's configuration holds now.
struct CameraDeviceConfig {
  int32_t focusMode = kCameraModeAuto;
  int32_t exposureMode = kCameraModeAuto;
  int32_t whiteBalanceMode = kCameraModeAuto;
  double exposurePointX = 0.5;
  double exposurePointY = 0.5;
  // Active frame duration as frames per second (0: the format's default).
  double activeMinDurationFps = 0.0;
  double activeMaxDurationFps = 0.0;
  int32_t locked = 0;
};

// The device list; the default is one back camera "camera.back.0" and one
// front camera "camera.front.1", each taking every preset at 1 to 30 fps.
std::vector<CameraDeviceDescription> CameraDevices();
void CameraSetDevices(const std::vector<CameraDeviceDescription>& devices);
// Finds a device by unique id; false when absent.
bool CameraFindDevice(const std::string& uniqueId, CameraDeviceDescription* out);
// Whether a device with that position is in the list.
bool CameraDeviceAvailable(int64_t position);

int32_t CameraAuthorizationStatus();
bool CameraSourceTypeAvailable();

// Makes an input for the device: kCameraErrorNone, or the error a test set
// for it (kCameraErrorDeviceNotConnected for a device not in the list).
int32_t CameraMakeInput(const std::string& uniqueId);

// Configuration lock: kCameraErrorNone or the error a test set; unlock
// always succeeds.
int32_t CameraLockForConfiguration(const std::string& uniqueId);
void CameraUnlockForConfiguration(const std::string& uniqueId);
CameraDeviceConfig CameraGetDeviceConfig(const std::string& uniqueId);
// Only while locked; false otherwise (the configuration is kept).
bool CameraSetDeviceConfig(const std::string& uniqueId, const CameraDeviceConfig& config);

// Test controls.
void CameraResetDevices();  // default list, controls cleared, configurations forgotten
void CameraSetAuthorizationStatus(int32_t status);
void CameraSetSourceTypeAvailable(bool available);
void CameraSetInputError(const std::string& uniqueId, int32_t error);
void CameraSetLockError(const std::string& uniqueId, int32_t error);

}  // namespace camera
}  // namespace platform

#endif  // PLATFORM_CAMERA_CAMERA_DEVICE_H
