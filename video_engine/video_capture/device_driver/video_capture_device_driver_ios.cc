/*
 * Drives one camera through a capture device object, turning requested sizes into session presets
 * and keeping the rotation state that decides how the picture size is reported. Create() builds
 * the driver, registers the failure callbacks and runs Init(), which looks up the device by its
 * unique id and selects it. StartCapture and DynamicSetCaptureParams then pick a preset, refresh
 * the swap flag and rotation, and apply the preset. CurrentDeviceCfgCap reads that saved state
 * later to decide whether width and height change places.
 */
#include "video_engine/video_capture/device_driver/video_capture_device_driver_ios.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/camera/camera_device.h"
#include "platform/os/device_profile.h"
#include "video_engine/system/critical_section_wrapper.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_capture/device_driver/video_capture_device_driver_objc_ios.h"
#include "video_engine/video_capture/device_driver/video_capture_device_info_ios.h"

namespace oxe_engine {

namespace camera = platform::camera;

namespace {

constexpr size_t kDriverMaskSize = 1029;
constexpr float kDriverSwapVersion = 5.0f;
// Compared with the profile's machine string as a whole; a match matters only for the 352x288
// preset in SetSwapFlag.
constexpr const char* kNewerPhones[] = {"iPhone7,1", "iPhone7,2", "iPhone8,1",
                                        "iPhone8,2", "iPhone8,4", "iPhone9,1",
                                        "iPhone9,2", "iPhone9,3", "iPhone9,4"};

// Holds the masked form of a device id for one trace call. Used as a temporary, it lives until the
// end of the full statement, so its text stays valid while the trace formats it. A null id leaves
// the zeroed buffer, which prints as an empty string.
struct MaskedId {
  explicit MaskedId(const char* id) {
    if (id != nullptr) GetMaskStr(id, text, sizeof(text));
  }
  char text[kDriverMaskSize] = {};
};

}  // namespace

VideoCaptureModule* VideoCaptureImpl::Create(int32_t id, const char* uniqueId, int32_t* errorCode,
                                             int32_t cameraMode, CapFailNotify* capFail,
                                             CapFailV2Notify* capFailV2,
                                             platform::os::Clock* clock) {
  (void)cameraMode;
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id, "Create %s", MaskedId(uniqueId).text);
  auto* driver = new (std::nothrow) VideoCaptureIOSDeviceDriver(id, clock);
  if (driver == nullptr) return nullptr;
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id, "capFailNotify register");
  // Both callbacks are registered before Init, so they are in place by the time it selects the
  // device.
  driver->RegisterCaptureFailCallback(capFail);
  driver->RegisterCaptureFailV2Callback(capFailV2);
  const int32_t result = driver->Init(id, uniqueId);
  if (result != 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, id,
               "could not Create for unique device %s, newCaptureModule->Init()!=0",
               MaskedId(uniqueId).text);
    VideoCaptureImpl::Destroy(driver);
    // The error code is written for this one failure only. After any other null return it keeps
    // what the caller put there, so the caller has to set it beforehand.
    if (result == kCaptureInputUnavailable && errorCode != nullptr) *errorCode = result;
    return nullptr;
  }
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id,
             "Module created for unique device %s, will use QTKit framework",
             MaskedId(uniqueId).text);
  return driver;
}

VideoCaptureIOSDeviceDriver::VideoCaptureIOSDeviceDriver(int32_t id, platform::os::Clock* clock)
    : VideoCaptureImpl(id, clock) {
  std::memset(positionName_, 0, sizeof(positionName_));
  // Zeroed so that CurrentDeviceCfgCap answers 0x0 when there is no device to fill it in.
  std::memset(static_cast<void*>(&adjustedCapability_), 0, sizeof(adjustedCapability_));
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "%s", "");
}

VideoCaptureIOSDeviceDriver::~VideoCaptureIOSDeviceDriver() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "%s", "");
  if (captureDevice_ != nullptr) {
    // Two different resets: the first is the device object's own method, the second drops the
    // driver's pointer to it. The device was handed this driver in initWith, so it is dealt with
    // while the driver is still whole.
    captureDevice_->reset();
    captureDevice_.reset();
  }
  deviceList_.reset();
}

// Succeeds when the named device was found and selected, and also for a null or empty id, which
// leaves a device object with nothing selected by this method. Runs under apiCs_ from start to
// end.
int32_t VideoCaptureIOSDeviceDriver::Init(int32_t id, const char* uniqueId) {
  CriticalSectionScoped hold(apiCs_);
  const platform::DeviceProfile profile = platform::CurrentDeviceProfile();
  for (const char* model : kNewerPhones) {
    if (profile.machine == model) newerPhone_ = true;
  }
  // Parsing stops at the first character that cannot continue the number: "9.3.5" gives 9.3, and
  // an empty string gives 0, which is below kDriverSwapVersion and so rules out swapping.
  systemVersion_ = std::strtof(profile.system_version.c_str(), nullptr);
  const char* id_text = uniqueId != nullptr ? uniqueId : "";
  const size_t length = std::strlen(id_text);
  // An id of exactly the maximum length is still accepted.
  if (length > kVideoCaptureUniqueNameLength) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, id_,
               "iDeviceUniqueIdUTF8 Length: %d is larger than kVideoCaptureUniqueNameLength: %d",
               static_cast<int32_t>(length), static_cast<int32_t>(kVideoCaptureUniqueNameLength));
    return kCaptureError;
  }
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_,
             "VideoCaptureIOSDeviceDriver::Init() called with id %d and unique device %s", id,
             MaskedId(id_text).text);
  SetUniqueName(id_text);
  captureDevice_ = VideoCaptureIOSDeviceDriverObjC::initWith(this, id_text);
  if (captureDevice_ == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, id_,
               "Failed to create an instance of VideoCaptureIOSDeviceDriverObjC");
    return kCaptureError;
  }
  if (length == 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceWarning, id_, "the iDeviceUniqueIdUTF8 is nothing.");
    return kCaptureOk;
  }
  deviceList_.reset(new (std::nothrow) VideoCaptureIOSDeviceInfoObjC());
  if (deviceList_ == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, id_,
               "Failed to create an instance of VideoCaptureIOSDeviceInfoObjC");
    return kCaptureError;
  }
  const int32_t count = deviceList_->getCaptureDeviceCount();
  if (count < 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, id_, "No Capture Devices Present");
    return kCaptureError;
  }
  for (int32_t index = 0; index < count; ++index) {
    // The buffers are declared inside the loop so that each entry starts out empty; text left from
    // the previous device could otherwise match the wanted id. info only points at them, so they
    // must outlive the calls that use it.
    char name[256] = {};
    char unique[1024] = {};
    char product[1024] = {};
    CameraBasicInfo info;
    info.name = name;
    info.nameCapacity = sizeof(name);
    info.uniqueId = unique;
    info.uniqueIdCapacity = sizeof(unique);
    info.productId = product;
    info.productIdCapacity = sizeof(product);
    info.position = 1024;
    // One unreadable entry ends the search with an error, even if a later index would have
    // matched.
    if (deviceList_->getDeviceNamesFromIndex(static_cast<uint32_t>(index), &info) == -1) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, id_, "GetDeviceName returned -1 for index %d", index);
      return kCaptureError;
    }
    if (std::strcmp(unique, id_text) != 0) continue;
    const int32_t selected = captureDevice_->setCaptureDeviceByDeviceId(id_text);
    if (selected == 0) {
      OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "successfully Init VideoCaptureIOSDeviceDriver");
      return kCaptureOk;
    }
    OXEV_TRACE(kTraceTypeModule, kTraceError, id_,
               "Failed to set capture device %s (unique ID %s) even %s%s", name, unique,
               "though it was a valid return from ", "VideoCaptureIOSDeviceDriverInfo");
    // The device's own code is passed on unchanged, because Create compares Init's result with
    // kCaptureInputUnavailable to decide what to tell its caller.
    return selected;
  }
  OXEV_TRACE(kTraceTypeModule, kTraceError, id_, "Failed to find capture device unique ID %s",
             MaskedId(id_text).text);
  return kCaptureError;
}

// Records whether the preset's reported size needs turning for a sideways rotation. The medium
// preset does on every model, 352x288 only on the listed phones: with 352x288, "iPhone8,1" sets
// the flag and an unlisted model clears it. It is recomputed for each preset, so no earlier choice
// lingers.
void VideoCaptureIOSDeviceDriver::SetSwapFlag(int32_t preset) {
  swapFlag_ = preset == camera::kCameraPresetMedium ||
              (preset == camera::kCameraPreset352x288 && newerPhone_);
}

// The request goes to the device before a preset is matched, and the swap flag and rotation are
// settled before the session starts. The start code comes from the device, so failures are not
// limited to kCaptureError.
int32_t VideoCaptureIOSDeviceDriver::StartCapture(const VideoCaptureCapability& capability) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "StartCapture width %d, height %d, frameRate %d",
             static_cast<int32_t>(capability.width), static_cast<int32_t>(capability.height),
             static_cast<int32_t>(capability.maxFPS));
  if (captureDevice_ == nullptr) return kCaptureError;
  requestedCapability_ = capability;
  captureDevice_->setCamera3AMode();
  captureDevice_->setRequestCapbility(capability);
  const int32_t preset = captureDevice_->getBestMatchCapbility(capability);
  // Leaving here keeps the swap flag as it was for the previous preset.
  if (preset == kNoCameraPreset) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, id_,
               "not find best match capbility, not start capature!");
    return kCaptureError;
  }
  SetSwapFlag(preset);
  // Passes the stored values back in, which changes neither of them but hands the translated
  // rotation to the base class again before frames flow.
  SetCaptureOrientation(rotationCode_, cvoStatus_);
  const int32_t started = captureDevice_->startCapturePreset(preset, capability.maxFPS);
  if (started != 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, id_, "Start capture fail.");
    return started;
  }
  // The position name and the started flag change only after a successful start.
  captureDevice_->getCurrentDevicePosition(positionName_);
  captureStarted_ = 1;
  return kCaptureOk;
}

int32_t VideoCaptureIOSDeviceDriver::RestartCapture() {
  // Only -1 counts as failure here. The started flag is left alone either way.
  if (captureDevice_ == nullptr || captureDevice_->restartCapture() == -1) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, id_, "RestartCapture fail");
    return kCaptureError;
  }
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "RestartCapture success");
  return kCaptureOk;
}

int32_t VideoCaptureIOSDeviceDriver::StopCapture() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "%s", "");
  if (captureDevice_ == nullptr || captureDevice_->stopCapture() == -1) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, id_, "Stop Capture fail");
    return kCaptureError;
  }
  // Reached only when the device stopped, so after a failed stop CaptureStarted still answers 1.
  captureStarted_ = 0;
  return kCaptureOk;
}

int32_t VideoCaptureIOSDeviceDriver::SetCaptureSessionPreset(
    const VideoCaptureCapability& capability) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "SetCaptureSessionPreset ");
  if (captureDevice_ == nullptr) return kCaptureError;
  const int32_t preset = captureDevice_->getBestMatchCapbility(capability);
  captureDevice_->setCaptureSessionPreset(preset, capability.maxFPS);
  // The ratio is sent only when both parts are set; a zero in either leaves the device's ratio
  // untouched by this call.
  if (capability.originalRatioWidth != 0 && capability.originalRatioHeight != 0) {
    captureDevice_->setOriginalRatioSize(capability.originalRatioWidth,
                                         capability.originalRatioHeight);
  }
  return kCaptureOk;
}

int32_t VideoCaptureIOSDeviceDriver::SetCapturePreviewDisplayMode(int32_t mode) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "displayMode(%d)", mode);
  if (captureDevice_ == nullptr || captureDevice_->SetCapturePreviewDisplayMode(mode) == -1) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, id_, "SetCapturePreviewDisplayMode fail displayMode(%d)",
               mode);
    return kCaptureError;
  }
  return kCaptureOk;
}

int32_t VideoCaptureIOSDeviceDriver::SetCapturePreview(void* view) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "pView(%p)", view);
  if (captureDevice_ == nullptr || captureDevice_->SetCapturePreview(view) == -1) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, id_, "SetCapturePreview fail pView(%p)", view);
    return kCaptureError;
  }
  return kCaptureOk;
}

// Changes size and frame rate through the same steps as StartCapture, but leaves the 3A mode,
// requestedCapability_ and the started flag alone.
int32_t VideoCaptureIOSDeviceDriver::DynamicSetCaptureParams(
    const VideoCaptureCapability& capability) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_,
             "DynamicSetCaptureParams width %d, height %d, frameRate %d",
             static_cast<int32_t>(capability.width), static_cast<int32_t>(capability.height),
             static_cast<int32_t>(capability.maxFPS));
  if (captureDevice_ == nullptr) return kCaptureError;
  captureDevice_->setRequestCapbility(capability);
  const int32_t preset = captureDevice_->getBestMatchCapbility(capability);
  // Checked before SetSwapFlag, so a refused request leaves the flag describing the preset already
  // in use.
  if (preset == kNoCameraPreset) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, id_,
               "not find best match capbility, not start capature!");
    return kCaptureError;
  }
  SetSwapFlag(preset);
  SetCaptureOrientation(rotationCode_, cvoStatus_);
  if (captureDevice_->dynamicSetCapturePreset(preset, capability.maxFPS) == -1) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, id_, "dynamicSetCapturePreset fail.");
    return kCaptureError;
  }
  captureDevice_->getCurrentDevicePosition(positionName_);
  return kCaptureOk;
}

// Gives the device's size as it stands, without the swap made in CurrentDeviceCfgCap. The pointer
// is to a member that the next call overwrites, so copy the values to keep them; with no device it
// shows the last copy.
const VideoCaptureCapability* VideoCaptureIOSDeviceDriver::CurrentCapability() {
  if (captureDevice_ != nullptr) captureDevice_->getCaptureDeviceCurrentCapability(&currentCopy_);
  return &currentCopy_;
}

// Answers from the flag kept by StartCapture and StopCapture, without asking the device.
int32_t VideoCaptureIOSDeviceDriver::CaptureStarted() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "Capture Started");
  return captureStarted_;
}

int32_t VideoCaptureIOSDeviceDriver::SetCaptureOrientation(int32_t rotationCode,
                                                           int32_t cvoStatus) {
  // The untranslated code is stored. StartCapture feeds it back through this method, so storing
  // the translated one would turn the picture half a circle at each start.
  rotationCode_ = rotationCode;
  cvoStatus_ = cvoStatus;
  int32_t translated;
  // Each code moves on by 180 degrees: 90 becomes 270, and 270 becomes 450 less 360, which is 90.
  // The default branch takes 0 to 180 and treats unknown codes the same way.
  switch (rotationCode) {
    case kCameraRotation270:
      translated = kCameraRotation90;
      break;
    case kCameraRotation180:
      translated = kCameraRotation0;
      break;
    case kCameraRotation90:
      translated = kCameraRotation270;
      break;
    default:
      translated = kCameraRotation180;
      break;
  }
  SetCaptureRotation(translated);
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "Set capture rotation:%d cvo status:%d",
             rotationCode, cvoStatus);
  return kCaptureOk;
}

// Reports the size as the rotated picture has it. The device refills the capability first, so each
// call swaps fresh values rather than undoing the previous swap. The result points to a member
// that the next call overwrites.
const VideoCaptureCapability* VideoCaptureIOSDeviceDriver::CurrentDeviceCfgCap() {
  if (captureDevice_ != nullptr) captureDevice_->getCaptureDeviceCurrentCapability(&adjustedCapability_);
  // All three conditions must hold. With the flag set, version 9.3 and rotation 90, a device size
  // of 480x360 is reported as 360x480; at rotation 0 or version 4.3 it stays 480x360.
  if (swapFlag_ && systemVersion_ >= kDriverSwapVersion &&
      (rotationCode_ == kCameraRotation270 || rotationCode_ == kCameraRotation90)) {
    const uint32_t width = adjustedCapability_.width;
    adjustedCapability_.width = adjustedCapability_.height;
    adjustedCapability_.height = width;
  }
  return &adjustedCapability_;
}

// Only the on/off value reaches the device; both level arguments are ignored.
int32_t VideoCaptureIOSDeviceDriver::SetPreProcess(int32_t enable, float buffingLevel,
                                                   float complexionAlpha) {
  (void)buffingLevel;
  (void)complexionAlpha;
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "[_captureDevice enableBeauty:%d]", enable);
  return captureDevice_ != nullptr ? captureDevice_->SetPreProcess(enable) : kCaptureError;
}

// Answers kCaptureOk even without a device, so ask IsCameraExposurePositionSupported to learn
// whether a position can take effect.
int32_t VideoCaptureIOSDeviceDriver::SetCameraExposurePosition(float x, float y) {
  if (captureDevice_ != nullptr) {
    captureDevice_->setCameraExposurePosition(static_cast<double>(x), static_cast<double>(y));
  }
  return kCaptureOk;
}

int32_t VideoCaptureIOSDeviceDriver::IsCameraExposurePositionSupported() {
  // Having no device counts as unsupported.
  return captureDevice_ != nullptr ? captureDevice_->isCameraExposurePositionSupported() : 0;
}

}  // namespace oxe_engine
