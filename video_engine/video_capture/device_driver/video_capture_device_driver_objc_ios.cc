/*
 * Runs one camera session and turns its sample buffers into frames for the owning
 * VideoCaptureImpl. Creation checks the owner, the cameras and the permission; selecting a device
 * builds the session with its input and output; most later operations post blocks to one serial
 * queue shared by the process, where the session is started, stopped and changed. Sample buffers
 * enter at OnCameraSampleBuffer, pass the start-up drop counter and reach the owner as Metal
 * textures or as packed bytes, the latter optionally by way of the beauty process. monitor_ is
 * held for a whole frame callback, capabilityLock_ guards the capability record, and ownerLock_
 * guards the owner pointer. reset has to run before the owner goes away, as it clears that pointer
 * and waits for calls already under way.
 */
#include "video_engine/video_capture/device_driver/video_capture_device_driver_objc_ios.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/camera/camera_device.h"
#include "platform/graphics/gpu_texture.h"
#include "platform/os/device_profile.h"
#include "platform/os/step_clock.h"
#include "platform/ui/application_state.h"
#include "support/securec/securec.h"
#include "video_engine/system/metal_device.h"
#include "video_engine/system/ops_report.h"
#include "video_engine/system/sleep_ms.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_capture/video_capture_impl.h"

namespace oxe_engine {

namespace camera = platform::camera;
namespace graphics = platform::graphics;

namespace {

constexpr int32_t kSessionTraceId = 0xffff;
// Marks the error lines of the optimized flow, so that they can be told apart from the session's
// other lines in a trace.
constexpr int32_t kSessionOptimizedTraceId = 0x0ffffffa;
constexpr char kIosCaptureTag[] = "IOS_CAPTURE_TAG";
// A Metal device that reports this render type keeps frames on the traditional path, even when the
// optimized flow is enabled.
constexpr int32_t kRenderTypeGl = 41;
// Compared with a version read by strtof, which gives the same float for "11.1", so a system at
// exactly this version counts as new.
constexpr float kInterruptionReasonVersion = 11.1f;

#define SESSION_LOG(level, ...) OXEV_TRACE(kTraceTypeModule, (level), kSessionTraceId, __VA_ARGS__)
#define SESSION_LOG_ID(level, id, ...) OXEV_TRACE(kTraceTypeModule, (level), (id), __VA_ARGS__)

// The process-wide session queue: made with the first camera session
// object and released with the last, so no queue thread outlives the
// cameras.
std::mutex g_sessionQueueLock;
platform::SerialQueue* g_sessionQueue = nullptr;
// Camera session objects now holding the queue. Under the lock, g_sessionQueue is non-null exactly
// while this is above zero.
int32_t g_sessionQueueUsers = 0;

// Counts a user only when there is a queue to hand out, so a failed creation leaves both globals
// as they were and the next caller tries again.
platform::SerialQueue* AcquireSessionQueue() {
  std::lock_guard<std::mutex> hold(g_sessionQueueLock);
  if (g_sessionQueue == nullptr) {
    g_sessionQueue = platform::SerialQueueCreate(kCameraSessionQueueLabel);
    if (g_sessionQueue == nullptr) return nullptr;
  }
  ++g_sessionQueueUsers;
  return g_sessionQueue;
}

void ReleaseSessionQueue() {
  std::lock_guard<std::mutex> hold(g_sessionQueueLock);
  // The test for a positive count matters: an object whose AcquireSessionQueue failed still comes
  // here from its destructor, and must not take the count below zero.
  if (g_sessionQueueUsers > 0 && --g_sessionQueueUsers == 0) {
    platform::SerialQueueRelease(g_sessionQueue);
    g_sessionQueue = nullptr;
  }
}

// The frame-rate measurement shared by every camera session object.
std::atomic<uint32_t> g_callbacksThisSecond{0};
// Second in which the last measured frame came. It starts at 0, so the first frame of the process
// normally looks like a change of second and records a count of 1.
std::atomic<int32_t> g_lastSecond{0};

// Entry point the serial queue calls for a block made by QueueOnSessionQueue. Ownership of the
// heap function passed to the queue with the pointer, so it is freed here and nowhere else once
// queued.
void RunBlock(void* context) {
  auto* block = static_cast<std::function<void()>*>(context);
  (*block)();
  // This also drops the shared_ptr the block captured. When it was the last one, the camera
  // session object is destroyed here, on the queue's own thread.
  delete block;
}

// Only the leading number of the version text is read: "11.1.2" gives 11.1 and passes for 11.1,
// "10.3" does not. Text with no leading number gives 0 and so counts as old.
bool SystemVersionAtLeast(float version) {
  const platform::DeviceProfile profile = platform::CurrentDeviceProfile();
  return std::strtof(profile.system_version.c_str(), nullptr) >= version;
}

}  // namespace

// Returns a borrowed pointer without a reference. It stays good only while some camera session
// object still holds its count; a caller with no such object uses RetainSessionQueue.
platform::SerialQueue* VideoCaptureIOSDeviceDriverObjC::SessionQueue() {
  std::lock_guard<std::mutex> hold(g_sessionQueueLock);
  return g_sessionQueue;
}

// Takes the reference under the same lock that guards the release, so the queue cannot go away
// between reading the pointer and retaining it. The caller has to balance a non-null result with a
// release; null means that no camera session object exists.
platform::SerialQueue* VideoCaptureIOSDeviceDriverObjC::RetainSessionQueue() {
  std::lock_guard<std::mutex> hold(g_sessionQueueLock);
  if (g_sessionQueue != nullptr) platform::SerialQueueRetain(g_sessionQueue);
  return g_sessionQueue;
}

// ---- creation -----------------------------------------------------------

std::shared_ptr<VideoCaptureIOSDeviceDriverObjC> VideoCaptureIOSDeviceDriverObjC::initWith(
    VideoCaptureImpl* owner, const std::string& deviceId) {
  SESSION_LOG(kTraceRoutineInfo, "%s", "");
  if (owner == nullptr) {
    SESSION_LOG(kTraceKeyError, "the register owner is fail.");
    return nullptr;
  }
  // Owned by a shared_ptr from the start, because queued blocks use shared_from_this and the
  // session's callbacks use weak_from_this. Every later return of null destroys the half-built
  // object through it, and the destructor undoes what had been made.
  std::shared_ptr<VideoCaptureIOSDeviceDriverObjC> object(
      new (std::nothrow) VideoCaptureIOSDeviceDriverObjC());
  if (object == nullptr) return nullptr;
  // Taken before anything can post a block; the destructor gives the use back.
  if (AcquireSessionQueue() == nullptr) return nullptr;
  object->initializeVariables();
  // Set before initializeCaptureDevices, which reports a missing camera or permission through
  // NotifyOwner. Without the owner those failures would reach nobody.
  object->owner_ = owner;
  object->deviceId_ = deviceId;
  if (object->initializeCaptureDevices() != 0) {
    SESSION_LOG(kTraceKeyError, "initializeCaptureDevices fail.");
    return nullptr;
  }
  // initializeVariables leaves dropNum_ alone, so the first start gets its drop count here. Later
  // starts get theirs from the stop notification in HandleNotification.
  object->dropNum_ = kCameraDropAfterStart;
  return object;
}

VideoCaptureIOSDeviceDriverObjC::~VideoCaptureIOSDeviceDriverObjC() {
  // sessionRemoveInBackground zeroes both ids and lets go of captureSession_, so once that block
  // has run these steps are skipped and nothing is undone twice.
  if (foregroundObserver_ != 0) platform::ui::RemoveApplicationObserver(foregroundObserver_);
  if (backgroundObserver_ != 0) platform::ui::RemoveApplicationObserver(backgroundObserver_);
  if (captureSession_ != nullptr) {
    // Reset was not called: detach from the session before it outlives us.
    captureSession_->SetSampleDelegate(nullptr);
    captureSession_->SetNotificationObserver(nullptr);
    captureSession_->StopRunning();
  }
  // Deleting the process stops and joins its GL thread, whose callback
  // reads this object: it must end before we do.
  delete cameraProcess_;
  cameraProcess_ = nullptr;
  if (textureCache_ != nullptr) graphics::TextureCacheRelease(textureCache_);
  SESSION_LOG(kTraceRoutineInfo, "VideoCaptureIOSDeviceDriverObjC dealloc");
  ReleaseSessionQueue();
}

// Puts the state back to that of a camera never selected or started. It runs at creation and again
// from reset, there with monitor_ and ownerLock_ held, so it must take neither ownerLock_ nor any
// lock under which those two are taken.
void VideoCaptureIOSDeviceDriverObjC::initializeVariables() {
  std::memset(captureDeviceNameUTF8_, 0, sizeof(captureDeviceNameUTF8_));
  // With an empty id stored, the next setCaptureDeviceByDeviceId goes through the whole selection
  // instead of its early return for the same device.
  std::memset(captureDeviceUniqueIDUTF8_, 0, sizeof(captureDeviceUniqueIDUTF8_));
  for (bool& preset : canSetSessionPreset_) preset = false;
  captureDeviceCount_ = 0;
  // The unspecified position tells changeCapturePosition that no input has been added yet, so it
  // has none to remove.
  captureDevicePosition_.store(camera::kCameraPositionUnspecified);
  cameraOpenStatus_ = false;
  capturing_.store(0);
  restart_ = 0;
  restartCaptureFrameCount_ = 0;
  captureInitialized_ = 0;
  {
    // The innermost lock: from reset it nests under monitor_ and ownerLock_, and in a frame
    // callback under monitor_. Code that holds it must not take either of those.
    std::lock_guard<std::mutex> hold(capabilityLock_);
    actualCapability_.FPSNum = 0;
    // Nominal values until getBestMatchCapbility picks a preset and CheckSizeChange has seen a
    // frame.
    actualCapability_.width = 640;
    actualCapability_.height = 480;
    actualCapability_.maxFPS = 30;
    actualCapability_.rawType = kCameraRawTypeNV12;
    actualCapability_.codecType = kVideoCodecUnknown;
    acturalRawTypeIos_ = kCameraPixelFormat420f;
    // Worked out by CheckSizeChange when the picture size or format changes. For 640 by 480 in
    // NV12 it becomes 640 * 480 * 3 / 2 = 460800 bytes.
    frameSize_ = 0;
  }
  previewDisplayMode_ = kPreviewModeFill;
  previewLayer_ = false;
  bOptimizedFlow_ = 0;
}

// One facing camera is enough: a device with only a back or only a front camera passes.
bool VideoCaptureIOSDeviceDriverObjC::isCameraAvaiable() {
  if (!camera::CameraSourceTypeAvailable()) {
    SESSION_LOG(kTraceKeyError, "camera of system is unavaiable");
    return false;
  }
  const bool front = camera::CameraDeviceAvailable(camera::kCameraPositionFront);
  const bool back = camera::CameraDeviceAvailable(camera::kCameraPositionBack);
  if (!front && !back) {
    SESSION_LOG(kTraceKeyError, "front and back cameras are both unavaiable");
    return false;
  }
  SESSION_LOG(kTraceKeyError, "isFrontCameraAvaiable:%d, isBackCameraAvaiable:%d", front ? 1 : 0,
              back ? 1 : 0);
  return true;
}

int32_t VideoCaptureIOSDeviceDriverObjC::checkAVAuthStatus() {
  const int32_t status = camera::CameraAuthorizationStatus();
  switch (status) {
    case camera::kCameraAuthNotDetermined:
      SESSION_LOG_ID(kTraceRoutineInfo, 0, "AVAuthorizationStatusNotDetermined");
      break;
    case camera::kCameraAuthRestricted:
      OXEV_TRACE(kTraceTypeError, kTraceKeyError, kSessionTraceId, "AVAuthorizationStatusRestricted");
      break;
    case camera::kCameraAuthDenied:
      OXEV_TRACE(kTraceTypeError, kTraceKeyError, kSessionTraceId, "AVAuthorizationStatusDenied");
      break;
    case camera::kCameraAuthAuthorized:
      SESSION_LOG_ID(kTraceRoutineInfo, 0, "AVAuthorizationStatusAuthorized");
      break;
    default:
      break;
  }
  return status;
}

// An undecided user counts as permission, so creation goes ahead before the question has been
// answered. Restricted, denied and unknown status values all count as refusal.
bool VideoCaptureIOSDeviceDriverObjC::hasAVAuth() {
  const int32_t status = checkAVAuthStatus();
  return status == camera::kCameraAuthNotDetermined || status == camera::kCameraAuthAuthorized;
}

// Enters the call gate while ownerLock_ is held. Since reset clears owner_ under the same lock, a
// caller either gets null with an empty pin, or is already counted in ownerCalls_ when reset
// begins to wait. The pin has to live as long as the returned pointer is used.
VideoCaptureImpl* VideoCaptureIOSDeviceDriverObjC::PinOwner(std::optional<CallGate::Call>& pin) {
  std::lock_guard<std::mutex> hold(ownerLock_);
  if (owner_ != nullptr) pin.emplace(ownerCalls_);
  return owner_;
}

void VideoCaptureIOSDeviceDriverObjC::NotifyOwner(void (VideoCaptureImpl::*notify)(const char*,
                                                                                   int32_t)) {
  // ownerLock_ is free again by the time the entry is called, so the entry may come back into this
  // object; the pin alone holds off reset. The id passed on is the one given at creation, not the
  // one selected later.
  std::optional<CallGate::Call> pin;
  VideoCaptureImpl* owner = PinOwner(pin);
  if (owner == nullptr) return;
  (owner->*notify)(deviceId_.c_str(), static_cast<int32_t>(deviceId_.size()));
}

int32_t VideoCaptureIOSDeviceDriverObjC::MakeInputFor(
    const camera::CameraDeviceDescription& device) {
  // Tries to make an input and keeps the outcome in the string of that camera's position: the
  // unique id when it worked, empty when it did not. Other methods read an empty string as a
  // camera that cannot be used.
  const int32_t error = camera::CameraMakeInput(device.uniqueId);
  if (error == camera::kCameraErrorNone) {
    if (device.position == camera::kCameraPositionBack) captureVideoDeviceBack_ = device.uniqueId;
    if (device.position == camera::kCameraPositionFront) captureVideoDeviceFront_ = device.uniqueId;
  } else {
    if (device.position == camera::kCameraPositionBack) captureVideoDeviceBack_.clear();
    if (device.position == camera::kCameraPositionFront) captureVideoDeviceFront_.clear();
  }
  return error;
}

// Succeeds when at least one of the two facing cameras can give an input. Each failure is told to
// the owner before -1 is returned. Presence is checked before permission, so a device without
// cameras reports a failed opening and not a missing permission.
int32_t VideoCaptureIOSDeviceDriverObjC::initializeCaptureDevices() {
  SESSION_LOG(kTraceRoutineInfo, "%s", "");
  if (!isCameraAvaiable()) {
    NotifyOwner(&VideoCaptureImpl::NotifyOpenCameraFailed);
    return -1;
  }
  if (!hasAVAuth()) {
    NotifyOwner(&VideoCaptureImpl::NotifyDeviceNoPermission);
    return -1;
  }
  // The list is taken once, here. setCaptureDeviceByDeviceId searches this copy, so a camera that
  // appears later is not found by this object.
  captureDevices_ = camera::CameraDevices();
  captureDeviceCount_ = static_cast<int32_t>(captureDevices_.size());
  if (captureDeviceCount_ == 0) {
    SESSION_LOG(kTraceKeyError, "the number of the capture device in device driver is 0");
    NotifyOwner(&VideoCaptureImpl::NotifyOpenCameraFailed);
    return -1;
  }
  for (const camera::CameraDeviceDescription& device : captureDevices_) {
    if (device.position != camera::kCameraPositionBack &&
        device.position != camera::kCameraPositionFront) {
      continue;
    }
    // One camera failing only gives a warning. Its string stays empty, and
    // setCaptureDeviceByDeviceId tries again when that camera is asked for.
    const int32_t error = MakeInputFor(device);
    if (error != camera::kCameraErrorNone) {
      SESSION_LOG(kTraceKeyWarning, "the capture device %s is not aviable with err:%s!",
                  device.name.c_str(), "the input could not be made");
    }
  }
  if (captureVideoDeviceFront_.empty() && captureVideoDeviceBack_.empty()) {
    NotifyOwner(&VideoCaptureImpl::NotifyOpenCameraFailed);
    SESSION_LOG(kTraceKeyError, "the front and back camera are both not available");
    return -1;
  }
  captureConnection_ = false;
  return 0;
}

// ---- device selection ---------------------------------------------------

int32_t VideoCaptureIOSDeviceDriverObjC::setCaptureDeviceByDeviceId(const char* uniqueId) {
  // Returns 0 when the device is selected, kCaptureInputUnavailable when its input cannot be made,
  // and -1 for an empty or unknown id or a session that refuses the input or output. Unlike start
  // and stop, all of this runs on the calling thread.
  if (uniqueId == nullptr || uniqueId[0] == '\0') {
    SESSION_LOG(kTraceKeyError, "device_id is null.");
    std::memset(captureDeviceNameUTF8_, 0, sizeof(captureDeviceNameUTF8_));
    return -1;
  }
  SESSION_LOG(kTraceInfo, "device_id: %s", uniqueId);
  // Asking for the device already selected succeeds without touching the session, so a running
  // capture is not disturbed.
  if (std::strncmp(captureDeviceUniqueIDUTF8_, uniqueId, sizeof(captureDeviceUniqueIDUTF8_)) == 0) {
    SESSION_LOG(kTraceWarning, "_captureDeviceUniqueIDUTF8[%s] aleary exist.", uniqueId);
    return 0;
  }
  const camera::CameraDeviceDescription* found = nullptr;
  for (const camera::CameraDeviceDescription& device : captureDevices_) {
    // Compares the whole requested id with the device's id cut to what captureDeviceUniqueIDUTF8_
    // can hold, the same cut that is made when the id is stored below. A request longer than that
    // matches no device.
    if (device.uniqueId.compare(0, sizeof(captureDeviceUniqueIDUTF8_) - 1, uniqueId) == 0) {
      found = &device;
      break;
    }
  }
  if (found == nullptr) {
    SESSION_LOG(kTraceKeyError, "%s", "");
    return -1;
  }
  SESSION_LOG(kTraceInfo, "%s", "");
  setCameraFouseMode(found->uniqueId);
  initCaptureSession();
  std::shared_ptr<camera::CameraCaptureSession> session = captureSession_;
  // getBestMatchCapbility chooses only from this table. Until a device has been selected every
  // entry is false and it returns kNoCameraPreset.
  for (int32_t p = 0; p < camera::kCameraPresetCount; ++p) {
    canSetSessionPreset_[p] = session->CanSetPreset(p);
  }
  // A reference, so that the id MakeInputFor stores below is seen through it when it is copied to
  // captureVideoDeviceInput_.
  std::string& input = found->position == camera::kCameraPositionFront ? captureVideoDeviceFront_
                                                                       : captureVideoDeviceBack_;
  if (found->position == camera::kCameraPositionFront ||
      found->position == camera::kCameraPositionBack) {
    if (input.empty()) {
      const int32_t error = MakeInputFor(*found);
      // Tells the owner the particular cause, such as a busy or disconnected camera, before the
      // general code goes back to the caller.
      parseAVError(error);
      if (error != camera::kCameraErrorNone) {
        SESSION_LOG(kTraceKeyWarning, "the capture device %s is not aviable with err:%s!",
                    found->name.c_str(), "the input could not be made");
        return kCaptureInputUnavailable;
      }
    }
    captureVideoDeviceInput_ = input;
  }
  // Takes the other camera's input out of the session before isAddInputOK adds the new one. A
  // refusal does not end the selection: on a device with a single camera this gives 0, and the
  // position is stored just below all the same.
  if (changeCapturePosition(found->position) == 0) {
    SESSION_LOG(kTraceKeyWarning, "capture change CapturePosition fail.");
  }
  captureDevicePosition_.store(found->position);
  if (!isAddInputOK() || !isAddOutputOK()) return -1;
  setVideoOrientation();
  captureInitialized_ = 1;
  // The name and id are stored last. A selection that failed earlier leaves the former id in
  // place, so repeating it is not mistaken for a device already selected.
  strncpy_s(captureDeviceNameUTF8_, sizeof(captureDeviceNameUTF8_), found->name.c_str(),
            sizeof(captureDeviceNameUTF8_) - 1);
  strncpy_s(captureDeviceUniqueIDUTF8_, sizeof(captureDeviceUniqueIDUTF8_),
            found->uniqueId.c_str(), sizeof(captureDeviceUniqueIDUTF8_) - 1);
  return 0;
}

// Returns 1 when the position was changed or already right and 0 when refused, unlike the 0 and -1
// of the methods around it. It only removes the old input; adding the new one is left to
// isAddInputOK.
int32_t VideoCaptureIOSDeviceDriverObjC::changeCapturePosition(int64_t position) {
  SESSION_LOG(kTraceInfo, "%s", "");
  const int64_t current = captureDevicePosition_.load();
  if (position == current) {
    SESSION_LOG(kTraceInfo, "not need to change the position.");
    return 1;
  }
  if (captureVideoDeviceFront_.empty() || captureVideoDeviceBack_.empty()) {
    SESSION_LOG(kTraceKeyError, "the front or back capture device is nil.");
    return 0;
  }
  if (current == camera::kCameraPositionUnspecified) {
    SESSION_LOG(kTraceInfo, "firstly set, add capture input only.");
  } else if (position == camera::kCameraPositionFront) {
    captureSession_->RemoveInput(captureVideoDeviceBack_);
    SESSION_LOG(kTraceInfo, "changeCapture AVCaptureDevicePositionFront captureDevicePosition: %d",
                static_cast<int32_t>(current));
  } else if (position == camera::kCameraPositionBack) {
    captureSession_->RemoveInput(captureVideoDeviceFront_);
    SESSION_LOG(kTraceInfo, "changeCapture AVCaptureDevicePositionBack captureDevicePosition: %d",
                static_cast<int32_t>(current));
  }
  captureDevicePosition_.store(position);
  return 1;
}

// Makes the session once. A later selection of another camera keeps the same session and
// application observers, which is why the observers are not registered twice.
void VideoCaptureIOSDeviceDriverObjC::initCaptureSession() {
  if (captureSession_ != nullptr) return;
  captureSession_ = camera::CameraCaptureSession::Create();
  if (captureSession_ == nullptr) return;
  captureSession_->SetNotificationObserver(this);
  // The application keeps these callbacks, so they hold the object weakly. A strong reference
  // would keep it alive through its own observers, and the destructor that removes them would not
  // run.
  std::weak_ptr<VideoCaptureIOSDeviceDriverObjC> weak = weak_from_this();
  foregroundObserver_ = platform::ui::AddApplicationObserver(
      platform::ui::ApplicationNotification::kWillEnterForeground, [weak] {
        if (auto self = weak.lock()) self->applicationWillEnterForeground();
      });
  backgroundObserver_ = platform::ui::AddApplicationObserver(
      platform::ui::ApplicationNotification::kDidEnterBackground, [weak] {
        if (auto self = weak.lock()) self->applicationDidEnterBackground();
      });
}

// Puts the camera on continuous autofocus during selection, writing the settings back only if the
// mode differs. A camera that cannot be locked keeps its mode and the selection goes on, as
// nothing is returned.
void VideoCaptureIOSDeviceDriverObjC::setCameraFouseMode(const std::string& uniqueId) {
  const int32_t locked = camera::CameraLockForConfiguration(uniqueId);
  if (locked == camera::kCameraErrorNone) {
    camera::CameraDeviceConfig config = camera::CameraGetDeviceConfig(uniqueId);
    SESSION_LOG(kTraceInfo, "the default whiteBalanceMode mode=%d", config.whiteBalanceMode);
    if (config.focusMode != camera::kCameraModeContinuousAuto) {
      SESSION_LOG(kTraceWarning, "the default focus mode=%d", config.focusMode);
      config.focusMode = camera::kCameraModeContinuousAuto;  // every mode is supported here
      camera::CameraSetDeviceConfig(uniqueId, config);
    }
  } else {
    SESSION_LOG(kTraceKeyError,
                "lockForConfiguration failed with err:%s! can not set lowLightBoostSupported!",
                "the device is locked by another client");
  }
  camera::CameraUnlockForConfiguration(uniqueId);
}

bool VideoCaptureIOSDeviceDriverObjC::isAddInputOK() {
  if (captureSession_->CanAddInput(captureVideoDeviceInput_)) {
    return captureSession_->AddInput(captureVideoDeviceInput_);
  }
  SESSION_LOG_ID(kTraceKeyError, 0, "Failed to add input from %s to the capture session",
                 captureDeviceNameUTF8_);
  return false;
}

bool VideoCaptureIOSDeviceDriverObjC::isAddOutputOK() {
  if (!captureVideoDataOutput_) {
    captureVideoDataOutput_ = true;
    // The format with two planes that optimizedFlowWithSampleBuffer needs: it makes one texture
    // from the luma plane and one from the chroma plane.
    captureSession_->SetOutputPixelFormat(kCameraPixelFormat420f);
    // OnCameraSampleBuffer does all its work on the delivering thread, hand-over included.
    // Discarding late frames makes a slow receiver lose pictures instead of falling further
    // behind.
    captureSession_->SetDiscardsLateFrames(true);
  }
  if (captureSession_->CanAddOutput()) {
    captureSession_->AddOutput();
    captureSession_->SetSampleDelegate(this);
    return true;
  }
  SESSION_LOG_ID(kTraceKeyError, 0, "Failed to add output from %s to the capture session",
                 captureDeviceNameUTF8_);
  return false;
}

void VideoCaptureIOSDeviceDriverObjC::setVideoOrientation() {
  // The stand-in's connection always supports orientation: landscape left
  // for the back camera, right otherwise.
  captureConnection_ = true;
  SESSION_LOG(kTraceRoutineInfo, "connection support set VideoOrientation");
}

// ---- presets and frame rate ---------------------------------------------

int32_t VideoCaptureIOSDeviceDriverObjC::getBestMatchCapbility(
    const VideoCaptureCapability& requested) {
  // Only the width decides; height and frame rate of the request are not looked at. The search
  // goes from the smallest tier that covers the width up to 1280x720, then falls back to smaller
  // presets. A width of 800 starts at 1280x720 and, if that cannot be set, ends at 640x480.
  std::lock_guard<std::mutex> hold(capabilityLock_);
  const uint32_t w = requested.width;
  const int32_t tier = w <= 192   ? camera::kCameraPresetLow
                       : w <= 352 ? camera::kCameraPreset352x288
                       : w <= 480 ? camera::kCameraPresetMedium
                       : w <= 640 ? camera::kCameraPreset640x480
                       : w <= 1280 ? camera::kCameraPreset1280x720
                                   : camera::kCameraPreset1920x1080;
  int32_t chosen = kNoCameraPreset;
  // Handled apart because the upward search ends at 1280x720. A request of up to 1280 is therefore
  // never raised to 1920x1080.
  if (tier == camera::kCameraPreset1920x1080) {
    if (canSetSessionPreset_[camera::kCameraPreset1920x1080]) {
      chosen = camera::kCameraPreset1920x1080;
    } else if (canSetSessionPreset_[camera::kCameraPreset1280x720]) {
      chosen = camera::kCameraPreset1280x720;
    }
  } else {
    // Relies on the preset constants rising with picture size from kCameraPresetLow to
    // kCameraPreset1280x720. A width of 400 starts at kCameraPresetMedium and moves to 640x480,
    // then 1280x720, while the presets before cannot be set.
    for (int32_t p = tier; p <= camera::kCameraPreset1280x720 && chosen < 0; ++p) {
      if (canSetSessionPreset_[p]) chosen = p;
    }
  }
  // Nothing large enough was found, so go down. A width of 1280 without 720p tries 640x480, then
  // medium, then 352x288. kCameraPresetLow is kept for requests of at most 192.
  if (chosen < 0) {
    if (w > 480 && canSetSessionPreset_[camera::kCameraPreset640x480]) {
      chosen = camera::kCameraPreset640x480;
    } else if (w > 320 && canSetSessionPreset_[camera::kCameraPresetMedium]) {
      chosen = camera::kCameraPresetMedium;
    } else if (w > 192 && canSetSessionPreset_[camera::kCameraPreset352x288]) {
      chosen = camera::kCameraPreset352x288;
    } else if (w <= 192 && canSetSessionPreset_[camera::kCameraPresetLow]) {
      chosen = camera::kCameraPresetLow;
    }
  }
  if (chosen < 0) {
    SESSION_LOG(kTraceKeyError, "can not find best matcha capbility!");
    return kNoCameraPreset;
  }
  const camera::CameraPresetInfo* info = camera::CameraPresetInfoOf(chosen);
  // The size is recorded now, although the session gets the preset later, from a queued block.
  // Until then traditionalFlowWithSampleBuffer holds back frames of the former size, because it
  // compares them with this record.
  actualCapability_.width = static_cast<uint32_t>(info->width);
  actualCapability_.height = static_cast<uint32_t>(info->height);
  return chosen;
}

void VideoCaptureIOSDeviceDriverObjC::setCaptureFPS(uint32_t fps) {
  const std::string device = captureVideoDeviceInput_;
  const int32_t locked = camera::CameraLockForConfiguration(device);
  camera::CameraDeviceDescription description;
  bool supported = false;
  if (camera::CameraFindDevice(device, &description)) {
    // One range that contains the rate is enough: with a range of 2 to 30, a rate of 30 is taken
    // and 60 is not. A rate of 0 is refused whatever the ranges say, since it has no frame
    // duration.
    for (const camera::CameraFrameRateRange& range : description.frameRateRanges) {
      if (fps != 0 && range.minFps <= fps && fps <= range.maxFps) supported = true;
    }
  }
  if (locked == camera::kCameraErrorNone && supported) {
    camera::CameraDeviceConfig config = camera::CameraGetDeviceConfig(device);
    // Setting both limits to the same value pins the rate instead of letting the device vary it.
    config.activeMinDurationFps = fps;
    config.activeMaxDurationFps = fps;
    camera::CameraSetDeviceConfig(device, config);
  } else {
    // Written for two causes: "(null)" means the lock was had but no range contains the rate, the
    // other text that the lock failed.
    SESSION_LOG(kTraceKeyWarning, "lockForConfiguration with err:%s!",
                locked == camera::kCameraErrorNone ? "(null)" : "the device is locked");
  }
  camera::CameraUnlockForConfiguration(device);
  // Holds the requested rate whether or not the device took it. Once frames flow, MeasureFrameRate
  // replaces it with the measured count.
  std::lock_guard<std::mutex> hold(capabilityLock_);
  actualCapability_.maxFPS = fps;
}

// Blocks run one at a time in the order posted, which is what lets a preset, a start and a stop
// follow each other without waiting. A block that cannot be allocated or queued is dropped without
// telling the caller, so a return of 0 from the callers means requested, not done.
void VideoCaptureIOSDeviceDriverObjC::QueueOnSessionQueue(std::function<void()> block) {
  auto* heap = new (std::nothrow) std::function<void()>(std::move(block));
  if (heap == nullptr) return;
  // This object holds a user of the queue, so the queue exists.
  platform::SerialQueue* queue = SessionQueue();
  // Once SerialQueueAsync has accepted the block, RunBlock owns it and may already have freed it,
  // so it is deleted here only on failure.
  if (queue == nullptr || platform::SerialQueueAsync(queue, RunBlock, heap) != platform::kQueueOk) {
    delete heap;
  }
}

int32_t VideoCaptureIOSDeviceDriverObjC::setCaptureSessionPreset(int32_t preset, uint32_t fps) {
  SESSION_LOG(kTraceInfo, "setCaptureSessionPreset");
  if (camera::CameraPresetInfoOf(preset) == nullptr) {
    SESSION_LOG(kTraceKeyError, "AVCaptureSessionPreset == nil");
    return -1;
  }
  auto self = shared_from_this();
  // Like every block posted in this class, it holds a shared_ptr, so the object outlives the work.
  // The session is tested inside the block because the teardown queued by reset may have run in
  // between.
  QueueOnSessionQueue([self, preset, fps] {
    SESSION_LOG(kTraceInfo, "setCapSessionPresetInBackground in");
    if (self->captureSession_ != nullptr) {
      self->captureSession_->SetPreset(preset);
      self->setCaptureFPS(fps);
    }
    SESSION_LOG(kTraceRoutineInfo, "setCapSessionPresetInBackground out");
  });
  return 0;
}

// The form for a camera that is already running. Unlike setCaptureSessionPreset it does not check
// that the preset exists, so the caller must pass one from getBestMatchCapbility.
int32_t VideoCaptureIOSDeviceDriverObjC::dynamicSetCapturePreset(int32_t preset, uint32_t fps) {
  SESSION_LOG(kTraceInfo, "DynamicSetCapturePreset enter!");
  {
    std::lock_guard<std::recursive_mutex> monitor(monitor_);
    auto self = shared_from_this();
    QueueOnSessionQueue([self, preset, fps] {
      SESSION_LOG(kTraceInfo, "SetCapturePresetInBackground in");
      if (self->captureSession_ != nullptr) {
        // Preset and frame rate are bracketed so that the running session takes them up together
        // and not as two separate changes.
        self->captureSession_->BeginConfiguration();
        self->captureSession_->SetPreset(preset);
        self->setCaptureFPS(fps);
        self->captureSession_->CommitConfiguration();
      }
      SESSION_LOG(kTraceInfo, "SetCapturePresetInBackground out");
    });
  }
  SESSION_LOG(kTraceInfo, "dynamicSetCapturePreset leave");
  return 0;
}

// A value other than zero in either argument sends frames down the traditional path, as
// OnCameraSampleBuffer asks for both to be zero before it uses the optimized one. It reads them
// under monitor_, hence the lock.
void VideoCaptureIOSDeviceDriverObjC::setOriginalRatioSize(uint32_t width, uint32_t height) {
  std::lock_guard<std::recursive_mutex> monitor(monitor_);
  originalRatioWidth_ = width;
  originalRatioHeight_ = height;
  SESSION_LOG(kTraceRoutineInfo, "setOriginalRatioSize:%d,%d", static_cast<int32_t>(width),
              static_cast<int32_t>(height));
}

int32_t VideoCaptureIOSDeviceDriverObjC::setRequestCapbility(
    const VideoCaptureCapability& capability) {
  SESSION_LOG(kTraceInfo, "set request capbility:widht=%d height=%d framerate=%d",
              static_cast<int32_t>(capability.width), static_cast<int32_t>(capability.height),
              static_cast<int32_t>(capability.maxFPS));
  std::lock_guard<std::mutex> hold(capabilityLock_);
  requestCapability_ = capability;
  return 0;
}

// ---- focus and exposure -------------------------------------------------

int32_t VideoCaptureIOSDeviceDriverObjC::setCamera3AMode() {
  SESSION_LOG(kTraceInfo, "setCamera 3A mode start");
  const std::string device = captureVideoDeviceInput_;
  const int32_t locked = camera::CameraLockForConfiguration(device);
  // All three modes go into one write. A failed lock is only traced, and the method returns 0
  // either way.
  if (locked == camera::kCameraErrorNone) {
    camera::CameraDeviceConfig config = camera::CameraGetDeviceConfig(device);
    config.exposureMode = camera::kCameraModeContinuousAuto;
    config.focusMode = camera::kCameraModeContinuousAuto;
    config.whiteBalanceMode = camera::kCameraModeContinuousAuto;
    camera::CameraSetDeviceConfig(device, config);
  } else {
    SESSION_LOG(kTraceKeyError, "lockForConfiguration failed, error code:%d", locked);
  }
  camera::CameraUnlockForConfiguration(device);
  SESSION_LOG(kTraceInfo, "setCamera 3A mode end");
  return 0;
}

// An input that matches no device, as before any selection, also gives 0.
int32_t VideoCaptureIOSDeviceDriverObjC::isCameraExposurePositionSupported() {
  SESSION_LOG_ID(kTraceInfo, -1, "GetCameraExposurePositionSupported");
  camera::CameraDeviceDescription device;
  return camera::CameraFindDevice(captureVideoDeviceInput_, &device) &&
                 device.exposurePointSupported
             ? 1
             : 0;
}

void VideoCaptureIOSDeviceDriverObjC::setCameraExposurePosition(double x, double y) {
  SESSION_LOG_ID(kTraceInfo, -1, "camera exposure point(%f, %f)", x, y);
  // The point is given as fractions of the picture, limits included: 0.0 and 1.0 pass, 1.01 does
  // not. An invalid point is dropped with only a trace.
  if (x < 0.0 || x > 1.0 || y < 0.0 || y > 1.0) {
    SESSION_LOG_ID(kTraceInfo, -1, "camera exposure point invalid");
    return;
  }
  const std::string device = captureVideoDeviceInput_;
  const int32_t locked = camera::CameraLockForConfiguration(device);
  if (locked != camera::kCameraErrorNone) {
    SESSION_LOG(kTraceKeyError, "lockForConfiguration failed, error code:%d", locked);
    camera::CameraUnlockForConfiguration(device);
    return;
  }
  // Asked with the configuration lock held, so this way out has to unlock as well.
  if (isCameraExposurePositionSupported() == 0) {
    camera::CameraUnlockForConfiguration(device);
    return;
  }
  camera::CameraDeviceConfig config = camera::CameraGetDeviceConfig(device);
  config.exposurePointX = x;
  config.exposurePointY = y;
  config.exposureMode = camera::kCameraModeContinuousAuto;
  camera::CameraSetDeviceConfig(device, config);
  camera::CameraUnlockForConfiguration(device);
  auto self = shared_from_this();
  // Posted instead of called directly, so the owner's notice does not run inside the caller's own
  // call. The pin is taken when the block runs; after a reset it finds no owner and does nothing.
  QueueOnSessionQueue([self] {  // deviceSubjectAreaDidChange
    std::optional<CallGate::Call> pin;
    VideoCaptureImpl* owner = self->PinOwner(pin);
    if (owner != nullptr) owner->NotifyExposureDidChanged(1.0f, 1.0f);
  });
  SESSION_LOG_ID(kTraceInfo, -1, "End.");
}

// ---- start, stop, restart -----------------------------------------------

int32_t VideoCaptureIOSDeviceDriverObjC::startCapturePreset(int32_t preset, uint32_t fps) {
  (void)preset;
  (void)fps;
  // Neither argument is used: the session runs with what setCaptureSessionPreset queued. Called
  // before this method, its block also runs before the start.
  SESSION_LOG(kTraceRoutineInfo, "startCapturePreset enter!");
  {
    std::lock_guard<std::recursive_mutex> monitor(monitor_);
    // A second start counts as success and queues nothing.
    if (cameraOpenStatus_) {
      SESSION_LOG(kTraceKeyWarning, "the capture has already started.");
      return 0;
    }
    auto self = shared_from_this();
    QueueOnSessionQueue([self] { self->startCaptureInBackground(); });
    // This flag records what was asked for, capturing_ how far the queue has come. A frame has to
    // find both set before it is passed on.
    cameraOpenStatus_ = true;
  }
  SESSION_LOG(kTraceInfo, "startCapturePreset leave");
  return 0;
}

void VideoCaptureIOSDeviceDriverObjC::startCaptureInBackground() {
  SESSION_LOG(kTraceRoutineInfo, "startCaptureInBackground in");
  // Marked before the session runs: its first pictures may come while
  // StartRunning is still returning, and they are the ones the start leaves
  // out (dropNum_). Marked after, they were dropped uncounted, and as many
  // later pictures were left out in their place.
  capturing_.store(1);
  if (captureSession_ != nullptr) captureSession_->StartRunning();
  SESSION_LOG(kTraceInfo, "startCaptureInBackground out");
}

int32_t VideoCaptureIOSDeviceDriverObjC::stopCapture() {
  SESSION_LOG(kTraceRoutineInfo, "stopCapture enter");
  if (captureSession_ == nullptr) {
    SESSION_LOG(kTraceKeyError, "_captureSession is nil.");
    return -1;
  }
  {
    std::lock_guard<std::recursive_mutex> monitor(monitor_);
    if (!cameraOpenStatus_) {
      SESSION_LOG(kTraceKeyWarning, "_captureSession is not yet start.");
      return 0;
    }
    auto self = shared_from_this();
    QueueOnSessionQueue([self] { self->stopCaptureInBackground(); });
    // Cleared at once, so pictures that arrive before the queued stop has run are already left
    // out.
    cameraOpenStatus_ = false;
    // Done under monitor_, so no frame callback can start another beauty process meanwhile. The
    // wait inside cannot block the GL thread on this lock, because BeautyOutput does not take it.
    stopPreProcess();
  }
  SESSION_LOG(kTraceInfo, "stopCapture leave");
  return 0;
}

void VideoCaptureIOSDeviceDriverObjC::stopCaptureInBackground() {
  SESSION_LOG(kTraceRoutineInfo, "stopCaptureInBackground in");
  if (captureSession_ != nullptr) captureSession_->StopRunning();
  // From here on neither a runtime error nor a return to the foreground starts the session again,
  // as both test this first.
  capturing_.store(0);
  SESSION_LOG(kTraceRoutineInfo, "stopCaptureInBackground out");
}

int32_t VideoCaptureIOSDeviceDriverObjC::restartCapture() {
  SESSION_LOG(kTraceRoutineInfo, "restartCapture enter");
  if (captureSession_ == nullptr) {
    SESSION_LOG(kTraceKeyError, "_captureSession is nil.");
    return -1;
  }
  auto self = shared_from_this();
  QueueOnSessionQueue([self] { self->restartCaptureInBackground(); });
  SESSION_LOG(kTraceInfo, "restartCapture leave");
  return 0;
}

void VideoCaptureIOSDeviceDriverObjC::restartCaptureInBackground() {
  SESSION_LOG(kTraceRoutineInfo, "restartCaptureInBackground in");
  if (captureSession_ != nullptr) {
    captureSession_->StopRunning();
    captureSession_->StartRunning();
  }
  ReportOpsMsg(kIosCaptureTag, "restart the ios captureSession");
  ReportOpsWithCount(nullptr, 0, kOpsEventCapture, 0, 0, 0, 0, "restart the ios captureSession");
  SESSION_LOG(kTraceInfo, "restartCaptureInBackground out");
  std::lock_guard<std::recursive_mutex> monitor(monitor_);
  // Makes traditionalFlowWithSampleBuffer leave out the next kCameraSkipAfterRestart frames. The
  // optimized flow does not look at it.
  restart_ = 1;
}

// ---- queries, preview, teardown -----------------------------------------

int32_t VideoCaptureIOSDeviceDriverObjC::getCurrentDevicePosition(char* buffer) {
  // The buffer must have room for 13 bytes: "Front Camera" is 12 characters and its terminator.
  // With no position chosen the buffer is left untouched and -1 comes back.
  const int64_t position = captureDevicePosition_.load();
  if (buffer == nullptr) return -1;
  if (position == camera::kCameraPositionBack) {
    strcpy_s(buffer, 12, "Back Camera");
  } else if (position == camera::kCameraPositionFront) {
    strcpy_s(buffer, 13, "Front Camera");
  } else {
    return -1;
  }
  SESSION_LOG(kTraceInfo, "%s", "");
  return 0;
}

void VideoCaptureIOSDeviceDriverObjC::getCaptureDeviceCurrentCapability(
    VideoCaptureCapability* out) {
  if (out == nullptr) return;
  // Takes this lock and not monitor_. A frame callback holds monitor_ while it waits for the
  // module's callback lock, which the asking thread may hold, so taking monitor_ here could leave
  // the two waiting for each other.
  std::lock_guard<std::mutex> hold(capabilityLock_);
  *out = actualCapability_;
}

int32_t VideoCaptureIOSDeviceDriverObjC::SetPreProcess(int32_t enable) {
  // Only states the wish. The next frame on the traditional path starts the process. Switching off
  // sends frames straight to the owner and makes BeautyOutput discard its results, but the process
  // itself stays until a stop or a change of size.
  enablePreProcess_.store(enable != 0);
  SESSION_LOG(kTraceInfo, "[BEAUTY]iOS enalbe beauty: %d", enable);
  return 0;
}

int32_t VideoCaptureIOSDeviceDriverObjC::SetCapturePreviewDisplayMode(int32_t mode) {
  std::lock_guard<std::recursive_mutex> monitor(monitor_);
  previewDisplayMode_ = mode;
  return 0;
}

int32_t VideoCaptureIOSDeviceDriverObjC::SetCapturePreview(void* view) {
  SESSION_LOG(kTraceInfo, "SetCapturePreview pView(%p)", view);
  auto self = shared_from_this();
  QueueOnSessionQueue([self, view] { self->SetCapturePreviewInBackground(view); });
  return 0;
}

void VideoCaptureIOSDeviceDriverObjC::SetCapturePreviewInBackground(void* view) {
  SESSION_LOG(kTraceInfo, "SetCapturePreviewInBackground in");
  // A null view only leaves a trace; a preview recorded earlier stays as it is.
  if (view == nullptr) {
    SESSION_LOG(kTraceKeyError, "pView is null fail to use preview");
  }
  if (captureSession_ == nullptr) {
    SESSION_LOG(kTraceKeyError, "_captureSession is null,AVCaptureVideoPreviewLayer create failed ");
    return;
  }
  if (view != nullptr) {
    // There is no view system here: the layer is a record of the view it
    // would be drawn in.
    std::lock_guard<std::recursive_mutex> monitor(monitor_);
    capturePreview_ = view;
    previewLayer_ = true;
    SESSION_LOG(kTraceInfo, "Capture create use preview");
  }
  SESSION_LOG(kTraceInfo, "SetCapturePreviewInBackground out");
}

void VideoCaptureIOSDeviceDriverObjC::reset() {
  SESSION_LOG(kTraceInfo, "%s", "");
  bool cameraWasOpen;
  {
    // Under the monitor: a frame callback in flight has either handed its
    // frame to the owner already or finds no owner.
    std::lock_guard<std::recursive_mutex> monitor(monitor_);
    // owner_ is written with both locks held because it is read under either one: the frame paths
    // read it under monitor_, PinOwner under ownerLock_.
    std::lock_guard<std::mutex> hold(ownerLock_);
    owner_ = nullptr;
    // Read before initializeVariables clears the flag; the teardown needs it to know whether the
    // session has to be stopped.
    cameraWasOpen = cameraOpenStatus_;
    initializeVariables();
    previewLayer_ = false;
  }
  // With no lock held: a notice in flight may be calling the application.
  ownerCalls_.WaitForCallsElsewhere();
  if (captureSession_ != nullptr) {
    auto self = shared_from_this();
    // Posted behind the blocks already queued, so they still find their session. The captured
    // pointer keeps the object until the teardown has run, even if the driver has let go of it.
    QueueOnSessionQueue([self, cameraWasOpen] { self->sessionRemoveInBackground(cameraWasOpen); });
  }
}

void VideoCaptureIOSDeviceDriverObjC::sessionRemoveInBackground(bool cameraWasOpen) {
  SESSION_LOG(kTraceRoutineInfo, "sessionRemoveInBackground in");
  // The ids are zeroed afterwards, so the destructor does not remove the observers a second time.
  if (foregroundObserver_ != 0) platform::ui::RemoveApplicationObserver(foregroundObserver_);
  if (backgroundObserver_ != 0) platform::ui::RemoveApplicationObserver(backgroundObserver_);
  foregroundObserver_ = 0;
  backgroundObserver_ = 0;
  std::shared_ptr<camera::CameraCaptureSession> session = captureSession_;
  // Detached before StopRunning below, so the stop made here sends no notice back to this object.
  session->SetNotificationObserver(nullptr);
  session->RemoveInput(captureVideoDeviceInput_);
  captureVideoDeviceInput_.clear();
  if (captureVideoDataOutput_) {
    session->SetSampleDelegate(nullptr);
    session->RemoveOutput();
    captureVideoDataOutput_ = false;
  }
  captureVideoDeviceFront_.clear();
  captureVideoDeviceBack_.clear();
  if (cameraWasOpen) session->StopRunning();
  // Blocks that run after this one see a null session and do nothing, and the destructor skips its
  // own detaching.
  captureSession_.reset();
  if (textureCache_ != nullptr) graphics::TextureCacheRelease(textureCache_);
  textureCache_ = nullptr;
  SESSION_LOG(kTraceRoutineInfo, "sessionRemoveInBackground out");
}

// ---- notifications ------------------------------------------------------

void VideoCaptureIOSDeviceDriverObjC::OnCameraSessionNotification(
    const camera::CameraNotification& n) {
  // No strong reference can be had once destruction has begun, and the notice is then dropped.
  std::shared_ptr<VideoCaptureIOSDeviceDriverObjC> self = weak_from_this().lock();
  if (self == nullptr) return;
  // The notice is copied and handled on the session queue, in order with starts and stops, not on
  // the thread that raised it.
  QueueOnSessionQueue([self, n] { self->HandleNotification(n); });
}

void VideoCaptureIOSDeviceDriverObjC::HandleNotification(const camera::CameraNotification& n) {
  switch (n.name) {
    case camera::kCameraNotificationWasInterrupted:
      SESSION_LOG(kTraceKeyWarning, "AVCaptureSessionWasInterruptedNotification, reason[%u]",
                  n.reason);
      ReportOpsMsg(kIosCaptureTag, "Interrupted reason: %u", n.reason);
      ReportOpsWithCount(nullptr, 0, kOpsEventCapture, 0, 0, 0, n.reason,
                         "Interrupted reason: %u", n.reason);
      HandleInterruption(n.reason);
      break;
    case camera::kCameraNotificationInterruptionEnded:
      // Only reported: nothing is started again here. Restarts come from HandleInterruption,
      // HandleRuntimeError and the return to the foreground.
      SESSION_LOG(kTraceKeyWarning, "AVCaptureSessionInterruptionEndedNotification");
      ReportOpsMsg(kIosCaptureTag, "Interruption ended");
      ReportOpsWithCount(nullptr, 0, kOpsEventCapture, 0, 0, 0, 0, "Interruption ended");
      break;
    case camera::kCameraNotificationRuntimeError:
      HandleRuntimeError(n.errorCode);
      break;
    case camera::kCameraNotificationDidStartRunning:
      SESSION_LOG(kTraceRoutineInfo, "AVCaptureSessionDidStartRunningNotification");
      break;
    case camera::kCameraNotificationDidStopRunning: {
      SESSION_LOG(kTraceRoutineInfo, "AVCaptureSessionDidStopRunningNotification");
      std::lock_guard<std::recursive_mutex> monitor(monitor_);
      // Each stop refills the counter, so the pictures after the next start are left out again.
      // After restartCapture the traditional path adds its own skip to this one. The lock is
      // needed because frame callbacks count this down.
      dropNum_ = kCameraDropAfterStart;
      break;
    }
    default:
      break;
  }
}

void VideoCaptureIOSDeviceDriverObjC::HandleInterruption(uint32_t reason) {
  const bool newSystem = SystemVersionAtLeast(kInterruptionReasonVersion);
  switch (reason) {
    case camera::kCameraInterruptionNotAvailableInBackground:
      SESSION_LOG(kTraceKeyWarning, "captureSession not avaiable in background");
      ReportOpsMsg(kIosCaptureTag, "captureSession not avaiable in background");
      NotifyOwner(&VideoCaptureImpl::NotifyAppInBackGround);
      break;
    case camera::kCameraInterruptionInUseByAnotherClient:
      SESSION_LOG(kTraceKeyWarning, "captureSession force start running");
      ReportOpsMsg(kIosCaptureTag,
                   "captureSession interrupted by another client, force start running");
      // The restart is tried before the owner hears that the device is busy.
      handleRecoverableCaptureSessionRuntimeError();
      NotifyOwner(&VideoCaptureImpl::NotifyDeviceBusy);
      break;
    case camera::kCameraInterruptionWithMultipleForegroundApps:
      SESSION_LOG(kTraceKeyWarning, "captureSession not avaiable with multiple foreground apps");
      ReportOpsMsg(kIosCaptureTag, "captureSession not avaiable with multiple foreground apps");
      NotifyOwner(&VideoCaptureImpl::NotifyMultipleForegroundApp);
      break;
    default:
      // The reasons handled above do not depend on the system version. For the rest, a system
      // before 11.1 reports each one as an unknown failure, while a newer one reports only system
      // pressure and passes over the others.
      if (!newSystem) {
        NotifyOwner(&VideoCaptureImpl::NotifyCaptureFailedUnknowError);
      } else if (reason == camera::kCameraInterruptionSystemPressure) {
        SESSION_LOG(kTraceKeyWarning, "captureSession not avaiable due to system pressure");
        ReportOpsMsg(kIosCaptureTag, "captureSession not avaiable due to system pressure");
        NotifyOwner(&VideoCaptureImpl::NotifyCaptureFailedUnknowError);
      }
      break;
  }
}

void VideoCaptureIOSDeviceDriverObjC::HandleRuntimeError(int32_t code) {
  SESSION_LOG(kTraceKeyError, "AVCaptureSessionRuntimeErrorNotification, error.code[%ld]",
              static_cast<long>(code));
  ReportOpsMsg(kIosCaptureTag, "Runtime Error: %ld", static_cast<long>(code));
  ReportOpsWithCount(nullptr, 0, kOpsEventCapture, 0, 0, 0, 0,
                     "AVCaptureSessionRuntimeErrorNotification, error.code[%ld]",
                     static_cast<long>(code));
  // The owner is told of the error whether or not one of the recoveries below applies.
  parseAVError(code);
  if (code == camera::kCameraErrorMediaServicesWereReset) {
    SESSION_LOG(kTraceKeyWarning, "AVErrorMediaServicesWereReset");
    handleRecoverableCaptureSessionRuntimeError();
  } else if (code == camera::kCameraErrorDeviceNotAvailableInBackground) {
    SESSION_LOG(kTraceKeyWarning, "AVErrorDeviceIsNotAvailableInBackground");
    // The session cannot run in the background, so the start is put off until
    // applicationWillEnterForeground. The flag is set only while capturing, so a camera that was
    // stopped is not marked for it.
    if (capturing_.load() != 0) startCaptureSessionOnEnteringForeground_.store(true);
  }
}

void VideoCaptureIOSDeviceDriverObjC::handleRecoverableCaptureSessionRuntimeError() {
  std::lock_guard<std::recursive_mutex> monitor(monitor_);
  // Brings back only a capture that had been started, and does nothing after the teardown.
  if (capturing_.load() != 0 && captureSession_ != nullptr) captureSession_->StartRunning();
}

void VideoCaptureIOSDeviceDriverObjC::applicationDidEnterBackground() {
  SESSION_LOG(kTraceRoutineInfo, "applicationDidEnterBackground");
}

void VideoCaptureIOSDeviceDriverObjC::applicationWillEnterForeground() {
  // The observer that calls this holds a strong reference for the length of the call, which
  // shared_from_this depends on.
  auto self = shared_from_this();
  QueueOnSessionQueue([self] {
    SESSION_LOG(kTraceKeyWarning, "application will enter foreground");
    if (!self->startCaptureSessionOnEnteringForeground_.load()) return;
    SESSION_LOG(kTraceKeyWarning, "manually restarting session");
    ReportOpsMsg(kIosCaptureTag, "application will enter foreground, manually restarting session");
    ReportOpsWithCount(nullptr, 0, kOpsEventCapture, 0, 0, 0, 0,
                       "application will enter foreground, manually restarting session");
    // Cleared before the start, so that an error caused by this start can set it again for the
    // next return to the foreground.
    self->startCaptureSessionOnEnteringForeground_.store(false);
    // Tested again because a stop may have come after the flag was set.
    if (self->capturing_.load() != 0 && self->captureSession_ != nullptr) {
      self->captureSession_->StartRunning();
    }
  });
}

void VideoCaptureIOSDeviceDriverObjC::parseAVError(int32_t code) {
  switch (code) {
    case camera::kCameraErrorNone:
      return;
    case camera::kCameraErrorApplicationIsNotAuthorized:
      NotifyOwner(&VideoCaptureImpl::NotifyDeviceNoPermission);
      return;
    case camera::kCameraErrorDeviceLockedForConfiguration:
    case camera::kCameraErrorDeviceInUseByAnotherApplication:
    case camera::kCameraErrorDeviceAlreadyUsedByAnotherSession:
      NotifyOwner(&VideoCaptureImpl::NotifyDeviceBusy);
      return;
    case camera::kCameraErrorDeviceNotConnected:
    case camera::kCameraErrorDeviceWasDisconnected:
      NotifyOwner(&VideoCaptureImpl::NotifyCaptureDeviceDisconnected);
      return;
    // The two codes HandleRuntimeError recovers from end here too, so the owner hears of an
    // unknown failure even when the session is brought back.
    default:
      NotifyOwner(&VideoCaptureImpl::NotifyCaptureFailedUnknowError);
      return;
  }
}

// ---- frames -------------------------------------------------------------

void VideoCaptureIOSDeviceDriverObjC::OnCameraSampleBuffer(const camera::CameraSampleBuffer& sample) {
  // Kept alive to the end of the callback even when released meanwhile.
  std::shared_ptr<VideoCaptureIOSDeviceDriverObjC> self = weak_from_this().lock();
  if (self == nullptr) return;
  // Held until the hand-over to the owner has ended. reset relies on this: once it has the lock,
  // no frame callback is still using the owner.
  std::lock_guard<std::recursive_mutex> monitor(monitor_);
  if (capturing_.load() == 0 || !cameraOpenStatus_) return;
  // Left-out pictures return before MeasureFrameRate and so do not count towards the rate. The
  // trace appears once per start, at the first of them.
  if (dropNum_ >= 1) {
    if (dropNum_ == kCameraDropAfterStart) {
      SESSION_LOG_ID(kTraceInfo, 0, "iOS drop first 4 picture");
    }
    --dropNum_;
    return;
  }
  MetalDevice* metal = MetalDevice::Instance();
  // Worked out anew for each frame, so the path can change while the camera runs. All five
  // conditions must hold; a single missing one sends the frame down the traditional path.
  const int32_t optimized = metal->GetDevice() != nullptr &&
                                    metal->GetRenderType() != kRenderTypeGl &&
                                    metal->IsOptimalFlowEnabled() != 0 &&
                                    originalRatioWidth_ == 0 && originalRatioHeight_ == 0
                                ? 1
                                : 0;
  if (optimized != bOptimizedFlow_) {
    SESSION_LOG_ID(kTraceInfo, 0, "Enable preprocess optimized flow: %d ", optimized);
    bOptimizedFlow_ = optimized;
  }
  if (optimized != 0) {
    optimizedFlowWithSampleBuffer(sample);
  } else {
    traditionalFlowWithSampleBuffer(sample);
  }
  // Counts each frame that got as far as choosing a path, including one that path then held back.
  MeasureFrameRate();
}

void VideoCaptureIOSDeviceDriverObjC::MeasureFrameRate() {
  const uint32_t count = g_callbacksThisSecond.fetch_add(1) + 1;
  const int32_t second = static_cast<int32_t>(platform::os::ClockNowMs() / 1000);
  // The first frame of a new second closes the one before. At 30 frames a second, the frame that
  // opens second 100 sets the counter to 0, the other 29 of that second bring it to 29, and the
  // first of second 101 makes it 30, which becomes maxFPS.
  if (second != g_lastSecond.load()) {
    SESSION_LOG_ID(kTraceDebug, 0, "Capture Frame Rate: %d ", static_cast<int32_t>(count));
    {
      std::lock_guard<std::mutex> hold(capabilityLock_);
      actualCapability_.maxFPS = count;
    }
    g_callbacksThisSecond.store(0);
  }
  g_lastSecond.store(second);
}

void VideoCaptureIOSDeviceDriverObjC::optimizedFlowWithSampleBuffer(
    const camera::CameraSampleBuffer& sample) {
  // Read without ownerLock_: the caller holds monitor_, which reset also needs to clear the
  // pointer.
  if (owner_ == nullptr) return;
  // Made at the first frame of this path and kept for later ones, until the teardown or the
  // destructor releases it. A failed creation is tried again with the next frame.
  if (textureCache_ == nullptr) {
    textureCache_ = graphics::TextureCacheCreate(MetalDevice::Instance()->GetDevice());
    if (textureCache_ == nullptr) {
      SESSION_LOG_ID(kTraceError, kSessionOptimizedTraceId, "CVMetalTextureCacheCreate failed: %d",
                     -1);
      return;
    }
  }
  graphics::PixelBuffer* image = sample.imageBuffer;
  if (image == nullptr) {
    SESSION_LOG_ID(kTraceError, kSessionOptimizedTraceId, "CMSampleBufferGetImageBuffer failed.");
    return;
  }
  const int32_t width = graphics::PixelBufferGetWidth(image);
  const int32_t height = graphics::PixelBufferGetHeight(image);
  if (width < 1 || height < 1) {
    SESSION_LOG_ID(kTraceError, kSessionOptimizedTraceId, "videoFrame width:%d height:%d failed.",
                   width, height);
    return;
  }
  graphics::TextureRef* luma = nullptr;
  graphics::TextureRef* chroma = nullptr;
  graphics::PixelBufferLockBaseAddress(image);
  // Plane 0 holds luma at full size and plane 1 the interleaved chroma at half the width and
  // height. A picture of 1280 by 720 gives a second texture of 640 by 360.
  int32_t status = graphics::TextureCacheCreateTextureFromImage(textureCache_, image, 1, width,
                                                                height, 0, &luma);
  if (status != graphics::kGpuOk) {
    SESSION_LOG_ID(kTraceError, kSessionOptimizedTraceId,
                   "Error CVMetalTextureCacheCreateTextureFromImage0 failed:%d", status);
  } else {
    status = graphics::TextureCacheCreateTextureFromImage(textureCache_, image, 2, width / 2,
                                                          height / 2, 1, &chroma);
    if (status != graphics::kGpuOk) {
      SESSION_LOG_ID(kTraceError, kSessionOptimizedTraceId,
                     "Error CVMetalTextureCacheCreateTextureFromImage1 failed:%d", status);
    }
  }
  graphics::PixelBufferUnlockBaseAddress(image);
  // The frame goes on only with both textures. If the second one failed, the first still has to be
  // released below.
  if (status == graphics::kGpuOk) {
    graphics::TextureRef* refs[2] = {luma, chroma};
    capturedPixelBufferFrame_.SetPixelBuffer(image);
    capturedPixelBufferFrame_.SetCVTextures(refs, 2);
    capturedPixelBufferFrame_.m_width = width;
    capturedPixelBufferFrame_.m_height = height;
    capturedPixelBufferFrame_.m_imageType = kCameraRawTypeNV12;
    capturedPixelBufferFrame_.m_renderTimeMs = platform::os::ClockNowMs();
    // A copy: the module's process thread asks this object for the
    // capability while holding the module's callback lock, which the
    // hand-over below takes.
    VideoCaptureCapability capability;
    {
      std::lock_guard<std::mutex> hold(capabilityLock_);
      capability = actualCapability_;
    }
    // Called with monitor_ held but capabilityLock_ already released, so the owner may ask for the
    // capability from within.
    owner_->IncomingPixelBufferFrame(capturedPixelBufferFrame_, capability);
  }
  // The references made above belong to this method and are given up on the failure paths too, but
  // not before the owner has returned.
  graphics::TextureRefRelease(luma);
  graphics::TextureRefRelease(chroma);
}

bool VideoCaptureIOSDeviceDriverObjC::CheckSizeChange(int32_t width, int32_t height,
                                                      uint32_t format, bool* resized) {
  // The caller must hold capabilityLock_, which also guards the last size and format kept here.
  // The result tells of any change, resized only of a change in picture size; the latter is what
  // ends a beauty process.
  const uint32_t capW = actualCapability_.width;
  const uint32_t capH = actualCapability_.height;
  bool update = false;
  *resized = width != lastCurrentWidth_ || height != lastCurrentHeight_;
  if (*resized) {
    SESSION_LOG(kTraceWarning,
                "[CAP]capture resolution changed:before(width=%d height=%d) after(width=%d "
                "height=%d)",
                lastCurrentWidth_, lastCurrentHeight_, width, height);
    lastCurrentWidth_ = width;
    lastCurrentHeight_ = height;
    const uint32_t w = static_cast<uint32_t>(width);
    const uint32_t h = static_cast<uint32_t>(height);
    // A picture turned by a quarter is accepted: with 1280 by 720 set, 720 by 1280 passes and 640
    // by 480 is reported. The report changes nothing itself; the caller's own size test holds the
    // frame back.
    if (!((w == capW || w == capH) && (h == capW || h == capH))) {
      SESSION_LOG(kTraceWarning, "[CAP]Capture output resolution is err. set:[%u * %u], act:[%u * %u]",
                  capW, capH, w, h);
      ReportOpsMsg(kIosCaptureTag, "Capture output resolution is err. set:[%u * %u], act:[%u * %u]",
                   capW, capH, w, h);
      ReportOpsWithCount(nullptr, 0, kOpsEventCapture, 0, 0, 0, 0,
                         "Capture output resolution is err. set:[%u * %u], act:[%u * %u]", capW,
                         capH, w, h);
    }
    update = true;
  } else {
    update = format != acturalRawTypeIos_;
  }
  if (update) {
    if (format == kCameraPixelFormat2vuy) {
      actualCapability_.rawType = kCameraRawTypeUYVY;
      // Two bytes for each pixel: 640 by 480 gives 614400.
      frameSize_ = static_cast<int32_t>(capW * capH * 2);
    } else if (format == kCameraPixelFormat420f) {
      actualCapability_.rawType = kCameraRawTypeNV12;
      // One byte of luma for each pixel and half a byte of chroma: 1280 by 720 gives 1382400. The
      // product is the same for a turned picture.
      frameSize_ = static_cast<int32_t>(capW * capH * 3 / 2);
    } else {
      actualCapability_.rawType = kCameraRawTypeUnknown;
      frameSize_ = 0;
    }
    acturalRawTypeIos_ = format;
    SESSION_LOG(kTraceWarning, "actualCapbility changed:_actualCapability.rawType=%d",
                actualCapability_.rawType);
  }
  return update;
}

const uint8_t* VideoCaptureIOSDeviceDriverObjC::PackFrame(graphics::PixelBuffer* buffer,
                                                          uint32_t format, int32_t width,
                                                          int32_t height) {
  // Gives the pixels without row padding. The result is either the pixel buffer's own memory or
  // staging_, so it is good only while the buffer stays locked and until the next call.
  uint8_t* base = graphics::PixelBufferGetBaseAddressOfPlane(buffer, 0);
  const size_t w = static_cast<size_t>(width);
  const size_t h = static_cast<size_t>(height);
  if (format == kCameraPixelFormat420f) {
    uint8_t* chroma = graphics::PixelBufferGetBaseAddressOfPlane(buffer, 1);
    const size_t yStride = graphics::PixelBufferGetBytesPerRowOfPlane(buffer, 0);
    const size_t uvStride = graphics::PixelBufferGetBytesPerRowOfPlane(buffer, 1);
    if (chroma == nullptr) return base;
    // Nothing to copy when neither plane has padding and the chroma starts right behind the luma,
    // which is the layout the receiver is given in the other case too.
    if (yStride == w && uvStride == w && chroma == base + w * h) return base;
    // Rounded up so that an odd height keeps its last chroma row: 5 luma rows go with 3 chroma
    // rows.
    const size_t uvRows = (h + 1) / 2;
    // Only ever grows, so a steady stream allocates once. For 640 by 480 it needs 307200 + 153600
    // = 460800 bytes.
    if (staging_.size() < w * h + w * uvRows) staging_.resize(w * h + w * uvRows);
    // Copies w bytes from each row and steps by the stride in the source: a width of 1278 in rows
    // of 1280 leaves out the last 2 bytes of each.
    for (size_t r = 0; r < h; ++r) std::memcpy(&staging_[r * w], base + r * yStride, w);
    for (size_t r = 0; r < uvRows; ++r) {
      std::memcpy(&staging_[w * h + r * w], chroma + r * uvStride, w);
    }
    return staging_.data();
  }
  if (format == kCameraPixelFormat2vuy) {
    const size_t stride = graphics::PixelBufferGetBytesPerRowOfPlane(buffer, 0);
    // A tight row in this format has 2 bytes for each pixel, 1280 for a width of 640.
    if (stride == 2 * w) return base;
    if (staging_.size() < 2 * w * h) staging_.resize(2 * w * h);
    for (size_t r = 0; r < h; ++r) std::memcpy(&staging_[r * 2 * w], base + r * stride, 2 * w);
    return staging_.data();
  }
  return base;
}

void VideoCaptureIOSDeviceDriverObjC::DeliverTraditional(const uint8_t* bytes,
                                                         const VideoCaptureCapability& capability,
                                                         int32_t frameSize) {
  const int32_t capW = static_cast<int32_t>(capability.width);
  const int32_t capH = static_cast<int32_t>(capability.height);
  // The process is started from the frame path and not from SetPreProcess, because the picture
  // size is known here.
  if (enablePreProcess_.load() && !startedPreProcess_.load()) {
    SESSION_LOG(kTraceRoutineInfo, "[BEAUTY]enable process, but is not started! start preprocess");
    startPreProcess(capW, capH);
    // When the start failed, the flag is still false and the frame falls through to the owner
    // unprocessed. The next frame then tries the start again.
    if (startedPreProcess_.load()) return;  // this frame starts the process
  }
  if (enablePreProcess_.load() && startedPreProcess_.load() && cameraProcess_ != nullptr) {
    // The processed picture comes back later, through BeautyOutput on the GL thread, and is handed
    // to the owner there.
    cameraProcess_->ProcessFrame(bytes, capW, capH, frameSize);
    return;
  }
  owner_->IncomingFrame(bytes, static_cast<uint32_t>(frameSize), capability, 0, 0);
}

void VideoCaptureIOSDeviceDriverObjC::traditionalFlowWithSampleBuffer(
    const camera::CameraSampleBuffer& sample) {
  if (owner_ == nullptr) return;
  graphics::PixelBuffer* image = sample.imageBuffer;
  if (restart_ == 1) {
    // Leaves out exactly kCameraSkipAfterRestart frames. If that were 3, the counts 0, 1 and 2
    // would be skipped and the fourth frame would clear the flag and go on.
    if (restartCaptureFrameCount_ <= kCameraSkipAfterRestart - 1) {
      ++restartCaptureFrameCount_;
      return;
    }
    SESSION_LOG(kTraceKeyError, "reset the restart flag");
    restart_ = 0;
    restartCaptureFrameCount_ = 0;
  }
  const int32_t width = graphics::PixelBufferGetWidth(image);
  const int32_t height = graphics::PixelBufferGetHeight(image);
  const int32_t locked = graphics::PixelBufferLockBaseAddress(image);
  if (locked != graphics::kPixelBufferOk) {
    SESSION_LOG(kTraceError, "capture could not lock. ret = %d", locked);
    return;
  }
  // The capability is copied and its lock released before the hand-over:
  // the module's process thread asks this object for the capability while
  // holding the module's callback lock, which the hand-over takes, and the
  // beauty thread takes the capability lock while this thread waits for it
  // to stop.
  const uint32_t format = graphics::PixelBufferGetPixelFormat(image);
  VideoCaptureCapability capability;
  int32_t frameSize = 0;
  bool resized = false;
  {
    std::lock_guard<std::mutex> hold(capabilityLock_);
    CheckSizeChange(width, height, format, &resized);
    capability = actualCapability_;
    frameSize = frameSize_;
  }
  // A beauty process is made for one picture size. The old one is ended here, and
  // DeliverTraditional starts another for the new size.
  if (resized) stopPreProcess();
  const uint32_t w = static_cast<uint32_t>(width);
  const uint32_t h = static_cast<uint32_t>(height);
  // The receiver gets its size from the capability, so only a frame of that size, or the same
  // turned by a quarter, may go on. Others are dropped, as happens between the choice of a new
  // preset and its arrival in the session.
  if ((w == capability.width && h == capability.height) ||
      (w == capability.height && h == capability.width)) {
    DeliverTraditional(PackFrame(image, format, width, height), capability, frameSize);
  }
  // Unlocked only after the hand-over, since PackFrame may have returned the buffer's own memory.
  graphics::PixelBufferUnlockBaseAddress(image);
}

// ---- beauty -------------------------------------------------------------

void VideoCaptureIOSDeviceDriverObjC::startPreProcess(int32_t width, int32_t height) {
  if (width == 0 || height == 0) {
    SESSION_LOG(kTraceKeyError, "[BEAUTY]invalid width or height");
    return;
  }
  if (!enablePreProcess_.load()) return;
  // A process of another size is stopped and joined rather than left
  // running: its thread would call back into this object unowned.
  delete cameraProcess_;
  cameraProcess_ = nullptr;
  int32_t result = kCameraBeautyOk;
  // The process gets a plain pointer to this object for its callback, so it must be deleted before
  // the object is; the destructor sees to that.
  cameraProcess_ = CreateCameraBeautyProcess(width, height, &BeautyOutput, this, &result);
  if (cameraProcess_ == nullptr) {
    // A missing beauty process is met again at each frame, so the warning is given only once for
    // each object.
    if (!beautyUnavailableLogged_) {
      SESSION_LOG(kTraceWarning, "[BEAUTY]beauty process not available (%d), frames pass unprocessed",
                  result);
      beautyUnavailableLogged_ = true;
    }
    return;
  }
  // Set only when there is a process; until then BeautyOutput discards whatever comes back.
  startedPreProcess_.store(true);
}

void VideoCaptureIOSDeviceDriverObjC::stopPreProcess() {
  // Cleared first, so that results still coming out of the GL thread are discarded while the stop
  // is awaited.
  startedPreProcess_.store(false);
  if (cameraProcess_ == nullptr) return;
  cameraProcess_->RequestStop();
  // The stop is queued behind at most the frames in flight on the GL
  // thread: a bounded look at its end (when it does not come the process
  // is kept and the failure traced).
  for (int32_t poll = 0; poll < kBeautyStopPolls && !cameraProcess_->IsStopped(); ++poll) {
    SleepMS(kBeautyStopPollMs);
  }
  // Deleting joins the GL thread, so it is done here only when the thread has ended and the join
  // cannot hold up the caller. A process that is kept is deleted by the next startPreProcess or by
  // the destructor, which do wait for it.
  if (cameraProcess_->IsStopped()) {
    delete cameraProcess_;
    cameraProcess_ = nullptr;
    SESSION_LOG(kTraceRoutineInfo, "[BEAUTY]Stop Camera process[ios beauty] thread success");
  } else {
    SESSION_LOG(kTraceKeyError, "[BEAUTY]Stop Camera process[ios beauty] thread failed.");
  }
}

void VideoCaptureIOSDeviceDriverObjC::BeautyOutput(void* context, const uint8_t* pixels,
                                                   int32_t width, int32_t height) {
  // Runs on the GL thread. It must not take monitor_: stopPreProcess waits for this thread with
  // that lock held, and the stop would then run into its time limit.
  auto* self = static_cast<VideoCaptureIOSDeviceDriverObjC*>(context);
  if (!self->enablePreProcess_.load() || !self->startedPreProcess_.load()) return;
  VideoCaptureCapability capability;
  int32_t frameSize;
  {
    std::lock_guard<std::mutex> hold(self->capabilityLock_);
    // A picture begun before a change of size can come out after it. It is dropped, because the
    // capability copied below would describe the new size.
    if (width != self->lastCurrentWidth_ || height != self->lastCurrentHeight_) return;
    capability = self->actualCapability_;
    frameSize = self->frameSize_;
  }
  OXEV_TRACE(kTraceTypeSend, kTraceWarning, 0, "[GLProcess]ProcessCallbackData before");
  // The pin stands in for monitor_ here: it makes reset wait until the owner has taken the
  // picture.
  std::optional<CallGate::Call> pin;
  VideoCaptureImpl* owner = self->PinOwner(pin);
  // Tested again because beauty may have been switched off since the top. The error line below
  // then appears as well, with the owner still present.
  if (owner != nullptr && self->enablePreProcess_.load()) {
    owner->IncomingFrame(pixels, static_cast<uint32_t>(frameSize), capability, 0, 0);
  } else {
    SESSION_LOG(kTraceKeyError, "[BEAUTY]ProcessCallbackData _owner = null");
  }
  OXEV_TRACE(kTraceTypeSend, kTraceWarning, 0, "[GLProcess]ProcessCallbackData done");
}

// ---- test views ---------------------------------------------------------

std::shared_ptr<camera::CameraCaptureSession>
VideoCaptureIOSDeviceDriverObjC::CaptureSessionForTesting() {
  // Null before the first device selection and again after the teardown that reset queues.
  return captureSession_;
}

bool VideoCaptureIOSDeviceDriverObjC::CameraOpenForTesting() {
  std::lock_guard<std::recursive_mutex> monitor(monitor_);
  return cameraOpenStatus_;
}

int32_t VideoCaptureIOSDeviceDriverObjC::DropNumForTesting() {
  std::lock_guard<std::recursive_mutex> monitor(monitor_);
  return dropNum_;
}

bool VideoCaptureIOSDeviceDriverObjC::PreviewLayerForTesting() {
  std::lock_guard<std::recursive_mutex> monitor(monitor_);
  return previewLayer_;
}

}  // namespace oxe_engine
