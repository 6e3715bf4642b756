/*
 * Keeps the table from capture id to capturer and passes camera questions on to one device
 * information object. Each creation method reads an id the caller has already chosen, builds a
 * capturer with the current process thread and clock, and inserts it; from then on the map owns
 * it. The interfaces reach a capturer through the scoped object, which calls back into the
 * manager's lookups. The process thread is handed over at creation, so it has to be set before the
 * first capturer is made. The forwarding methods don't take the map lock; it guards the capturer
 * table.
 */
#include "video_engine/video_engine/vie_input_manager.h"

#include <cstring>

#include "video_engine/system/critical_section_wrapper.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_capture/device_driver/video_capture_device_info_ios.h"
#include "video_engine/video_engine/vie_capturer.h"

namespace oxe_engine {
namespace {

constexpr size_t kInputManagerMaskSize = 1029;
constexpr uint32_t kInputManagerMaxUniqueName = 1024;
constexpr int32_t kInputManagerDefaultFps = 30;
constexpr int32_t kInputManagerModuleBusy = 111;

// Holds a masked copy of a device id for a trace line. Used as a temporary, it lives until the end
// of the full expression, so `value` stays readable for the whole trace call. Null text leaves the
// buffer zeroed, which prints as an empty string.
struct Masked {
  explicit Masked(const char* text) {
    if (text != nullptr) GetMaskStr(text, value, sizeof(value));
  }
  char value[kInputManagerMaskSize] = {};
};

}  // namespace

// The device information can come back null, and the methods that use it test for that. `clock` is
// stored twice: `clock_` can be replaced later, while `constructedClock_` keeps the value that
// SetCaptureClock(nullptr) goes back to.
ViEInputManager::ViEInputManager(int32_t engineId, platform::os::Clock* clock)
    : engineId_(engineId),
      constructedClock_(clock),
      clock_(clock),
      mapCs_(CriticalSectionWrapper::Create()),
      captureDeviceInfo_(CreateDeviceInfo(ViETraceId(engineId))) {}

// Takes no lock, so every other use of the manager must have ended before it is destroyed.
ViEInputManager::~ViEInputManager() {
  OXEV_TRACE(kTraceTypeModule, kTraceRoutineInfo, TraceId(), "%s", "");
  // Starts again from First() on each pass, so no iterator has to survive an erase. The capturer
  // pointer is read before Erase is given the item, and the entry is gone before the capturer is
  // deleted.
  while (capturers_.Size() != 0) {
    MapItem* item = capturers_.First();
    auto* capturer = static_cast<ViECapturer*>(item->GetItem());
    capturers_.Erase(item);
    delete capturer;
  }
  delete mapCs_;
  if (captureDeviceInfo_ != nullptr) DestroyDeviceInfo(captureDeviceInfo_);
  // The process thread is borrowed, so it is only forgotten here, not deleted.
  processThread_ = nullptr;
}

int32_t ViEInputManager::TraceId() const { return ViETraceId(engineId_); }

// Counts every entry in the map, whatever its id. A null `number` is refused before the lock is
// taken.
int32_t ViEInputManager::GetNum(int32_t* number) {
  if (number == nullptr) return -1;
  CriticalSectionScoped hold(mapCs_);
  *number = capturers_.Size();
  return 0;
}

int32_t ViEInputManager::RefreshCaptureDevices() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(), "%s", "");
  return captureDeviceInfo_ != nullptr ? captureDeviceInfo_->RefreshCaptureDevices() : -1;
}

// The unsigned device count is cast to signed so that -1 can stand for missing device information,
// as distinct from 0 for no cameras.
int32_t ViEInputManager::NumberOfCaptureDevices() {
  OXEV_TRACE(kTraceTypeModule, kTraceDebug, TraceId(), "%s", "");
  return captureDeviceInfo_ != nullptr
             ? static_cast<int32_t>(captureDeviceInfo_->NumberOfDevices())
             : -1;
}

int32_t ViEInputManager::AddExtCameraDev(int32_t first, int32_t second) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(), "%s", "");
  return captureDeviceInfo_ != nullptr ? captureDeviceInfo_->AddExtCameraDev(first, second) : -1;
}

int32_t ViEInputManager::DisplayCaptureSettingsDialogBox(const char* deviceName, int32_t a,
                                                         int32_t b, int32_t c, int32_t d) {
  return captureDeviceInfo_ != nullptr
             ? captureDeviceInfo_->DisplayCaptureSettingsDialogBox(deviceName, a, b, c, d)
             : -1;
}

int32_t ViEInputManager::GetDeviceName(uint32_t deviceNumber, CameraBasicInfo* info) {
  OXEV_TRACE(kTraceTypeModule, kTraceDebug, TraceId(), "(deviceNumber: %d)",
             static_cast<int32_t>(deviceNumber));
  return captureDeviceInfo_ != nullptr ? captureDeviceInfo_->GetDeviceName(deviceNumber, info)
                                       : -1;
}

// Asks for the closest match to the given size at 30 fps and reports that match's own top rate. If
// 1280x720 is requested and the best match has maxFPS 24, `frameRate` becomes 24 and the result is
// 0. The matched width and height are not returned, so the caller can't tell from this call
// whether the size was exact.
int32_t ViEInputManager::QueryCameraCapability(const char* uniqueId, int32_t width,
                                               int32_t height, int32_t* frameRate) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(), "%s", "");
  VideoCaptureCapability requested;
  requested.width = static_cast<uint32_t>(width);
  requested.height = static_cast<uint32_t>(height);
  requested.maxFPS = kInputManagerDefaultFps;
  VideoCaptureCapability result;
  // Cleared before the query so that a failure leaves 0 rather than the caller's old value.
  if (frameRate != nullptr) *frameRate = 0;
  // Only a negative result means failure; zero and positive values both count as a match.
  if (captureDeviceInfo_ == nullptr ||
      captureDeviceInfo_->GetBestMatchedCapability(uniqueId, requested, result) < 0) {
    return -1;
  }
  if (frameRate != nullptr) *frameRate = static_cast<int32_t>(result.maxFPS);
  return 0;
}

int32_t ViEInputManager::NumberOfCaptureCapabilities(const char* uniqueId) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(), "%s", "");
  return captureDeviceInfo_ != nullptr ? captureDeviceInfo_->NumberOfCapabilities(uniqueId) : -1;
}

// Fills `format` from one entry of a camera's capability list. The fields are copied whatever the
// query returned, so the caller must check the result before using them.
int32_t ViEInputManager::GetCaptureCapability(const char* uniqueId, uint32_t index,
                                              ViECaptureFormat* format) {
  const int32_t length = uniqueId != nullptr ? static_cast<int32_t>(std::strlen(uniqueId)) : 0;
  // Callers tend to walk the index for one camera, so the trace is written only when the id's
  // length differs from the last one logged. Indexes 0 to 9 of one 36-character id give a single
  // line. The remembered length starts at 0, so a null or empty id on the first call logs nothing.
  if (length != lastLoggedIdLength_) {
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(),
               "(deviceUniqueIdUTF8: %s, deviceCapabilityNumber: %d)", Masked(uniqueId).value,
               static_cast<int32_t>(index));
    lastLoggedIdLength_ = length;
  }
  if (captureDeviceInfo_ == nullptr || format == nullptr) return -1;
  VideoCaptureCapability settings;
  // Preset so that the raw type reads as unknown if the query doesn't set it.
  settings.rawType = kViERawTypeUnknown;
  const int32_t result = captureDeviceInfo_->GetCapability(uniqueId, index, settings);
  format->width = static_cast<int32_t>(settings.width);
  format->height = static_cast<int32_t>(settings.height);
  format->maxFPS = static_cast<int32_t>(settings.maxFPS);
  format->rawType = settings.rawType;
  format->codecType = settings.codecType;
  format->reservedAfterCodec = 0;
  format->eCapSource = settings.eCapSource;
  return result;
}

int32_t ViEInputManager::GetCameraConnectType(const char* uniqueId, int32_t* type) {
  if (captureDeviceInfo_ == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(), "find deviceInfo failed, deviceUniqueIdUTF8:%s",
               uniqueId != nullptr ? uniqueId : "");
    return -1;
  }
  return captureDeviceInfo_->GetCameraConnectType(uniqueId, type);
}

// Turns the device layer's orientation code into degrees; each code step of 5 is a quarter turn,
// so code 10 gives 180 and 15 gives 270. The return value is the query's own result, not the
// angle.
int32_t ViEInputManager::GetOrientation(const char* uniqueId, int32_t* orientation) {
  if (uniqueId != nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(), "deviceUniqueIdUTF8:%s",
               Masked(uniqueId).value);
  }
  if (captureDeviceInfo_ == nullptr) return -1;
  // Starts at a value no case matches, so a query that sets no code doesn't pass for 0 degrees.
  int32_t code = -1;
  const int32_t result = captureDeviceInfo_->GetOrientation(uniqueId, &code);
  if (orientation != nullptr) {
    switch (code) {
      case 0:
        *orientation = 0;
        break;
      case 5:
        *orientation = 90;
        break;
      case 10:
        *orientation = 180;
        break;
      case 15:
        *orientation = 270;
        break;
      // An unknown code leaves `orientation` untouched, so callers should initialise it
      // themselves.
      default:
        break;
    }
  }
  return result;
}

// Without device information this returns 0, where the queries return -1, so a 0 alone doesn't
// prove that the callback was registered.
int32_t ViEInputManager::RegisterCapFail(CapFailNotify* callback) {
  if (captureDeviceInfo_ == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, -1, "_ptrCaptureDeviceInfo is null, RegisterCapFail failed");
    return 0;
  }
  return captureDeviceInfo_->RegisterCapFail(callback);
}

void ViEInputManager::DeregisterCapFail() {
  if (captureDeviceInfo_ != nullptr) captureDeviceInfo_->DeregisterCapFail();
}

int32_t ViEInputManager::RegisterCapFailV2(CapFailV2Notify* callback) {
  if (captureDeviceInfo_ == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, -1,
               "_ptrCaptureDeviceInfo is null, RegisterCapFailV2 failed");
    return 0;
  }
  return captureDeviceInfo_->RegisterCapFailV2(callback);
}

void ViEInputManager::DeregisterCapFailV2() {
  if (captureDeviceInfo_ != nullptr) captureDeviceInfo_->DeregisterCapFailV2();
}

// Creates a capturer for a physical camera in three steps: refuse a camera some capturer already
// uses, confirm that the device information lists it, then build and insert. The map lock is held
// throughout, so two threads can't both pass the first step for the same camera.
int32_t ViEInputManager::CreateCaptureDevice(const char* uniqueId, uint32_t uniqueIdCapacity,
                                             const int32_t* captureId, int32_t cameraMode,
                                             CapFailNotify* capFail, CapFailV2Notify* capFailV2,
                                             int32_t startTimeoutMs, uint64_t streamId) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(), "%s", "");
  if (uniqueId == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, TraceId(), "deviceUniqueIdUTF8 is NULL!");
    return kViECaptureDeviceDoesNotExist;
  }
  CriticalSectionScoped hold(mapCs_);
  for (MapItem* item = capturers_.First(); item != nullptr; item = capturers_.Next(item)) {
    // Entries whose id lies outside 4097 to 4351 take no part in the duplicate check.
    if (item->GetId() < kViECaptureIdBase || item->GetId() > kViECaptureIdMax) continue;
    auto* capturer = static_cast<ViECapturer*>(item->GetItem());
    if (capturer == nullptr) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, TraceId(), "_vieFrameProvider vieCapture is NULL!");
      return kViECaptureDeviceDoesNotExist;
    }
    const char* existing = capturer->CurrentDeviceId();
    if (existing != nullptr && std::strncmp(uniqueId, existing, std::strlen(existing)) == 0) {
      OXEV_TRACE(kTraceTypeApi, kTraceWarning, TraceId(), "CaptureDevice:%s AlreadyAllocated!",
                 Masked(uniqueId).value);
      return kViECaptureDeviceAlreadyAllocated;
    }
  }
  bool found = false;
  // Missing device information counts as zero devices, so the loop is skipped and the call ends as
  // "not found".
  const uint32_t devices =
      captureDeviceInfo_ != nullptr ? captureDeviceInfo_->NumberOfDevices() : 0;
  for (uint32_t index = 0; index < devices && !found; ++index) {
    char name[256] = {};
    // Two bytes larger than the capacity announced below, and zeroed. The result of GetDeviceName
    // isn't checked: if it writes nothing, the id stays empty and the comparison further down
    // rejects it.
    char unique[kInputManagerMaxUniqueName + 2] = {};
    CameraBasicInfo info;
    info.name = name;
    info.nameCapacity = sizeof(name);
    info.uniqueId = unique;
    info.uniqueIdCapacity = kInputManagerMaxUniqueName;
    info.position = 4;
    captureDeviceInfo_->GetDeviceName(index, &info);
    const size_t length = std::strlen(unique);
    if (length > kInputManagerMaxUniqueName) {
      OXEV_TRACE(kTraceTypeApi, kTraceWarning, TraceId(),
                 "Capture device uniqueName length(%u) > maxUniqueNameLen(%u)",
                 static_cast<uint32_t>(length), kInputManagerMaxUniqueName);
      continue;
    }
    // The length test matters because strncmp over 0 characters returns 0, which would make a
    // nameless device match any request. The comparison covers only the listed id's length, so a
    // longer `uniqueId` that begins with it matches too.
    found = length != 0 && std::strncmp(uniqueId, unique, length) == 0;
  }
  if (!found) {
    OXEV_TRACE(kTraceTypeApi, kTraceWarning, TraceId(), "Capture device NOT found by unique ID: %s",
               Masked(uniqueId).value);
    return kViECaptureDeviceDoesNotExist;
  }
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(), " Capture device was found by unique ID: %s",
             Masked(uniqueId).value);
  // `captureId` must not be null. The id is only read here; choosing a free one is the caller's
  // job.
  const int32_t id = *captureId;
  int32_t moduleResult = 0;
  ViECapturer* capturer = ViECapturer::CreateViECapture(
      id, engineId_, uniqueId, uniqueIdCapacity, processThread_, &moduleResult, cameraMode, capFail,
      capFailV2, startTimeoutMs, streamId, clock_.load());
  // Creation and insertion share one failure path. Deleting null does nothing, so the cleanup
  // suits both a capturer that was never built and one the map refused.
  if (capturer == nullptr || capturers_.Insert(id, capturer) != 0) {
    delete capturer;
    ReturnCaptureId(id);
    OXEV_TRACE(kTraceTypeApi, kTraceError, TraceId(), " Could not create capture module for %s",
               Masked(uniqueId).value);
    // Module results -2 and 111 are reported as a device that is not available; anything else
    // becomes the unknown error.
    return moduleResult == -2 || moduleResult == kInputManagerModuleBusy
               ? kViECaptureDeviceNotAvailable
               : kViECaptureDeviceUnknownError;
  }
  return 0;
}

// Wraps a capture module supplied by the caller. No camera id is involved, so there is neither a
// duplicate check nor a device search, and any failure gives the unknown error.
int32_t ViEInputManager::CreateCaptureDevice(VideoCaptureModule* module, const int32_t* captureId,
                                             uint64_t streamId) {
  OXEV_TRACE(kTraceTypeApi, kTraceInfo, TraceId(), "Begin---- -->");
  CriticalSectionScoped hold(mapCs_);
  const int32_t id = *captureId;
  // The clock is loaded atomically because SetCaptureClock can replace it without taking the map
  // lock.
  ViECapturer* capturer =
      ViECapturer::CreateViECapture(id, engineId_, module, processThread_, streamId, clock_.load());
  if (capturer == nullptr || capturers_.Insert(id, capturer) != 0) {
    delete capturer;
    ReturnCaptureId(id);
    OXEV_TRACE(kTraceTypeModule, kTraceKeyError, TraceId(), "Could not create capturer %d", id);
    return kViECaptureDeviceUnknownError;
  }
  OXEV_TRACE(kTraceTypeApi, kTraceInfo, TraceId(), "End------ <--(captureId:%d)", id);
  return 0;
}

// Creates a capturer that is fed with pushed frames, which is why it passes a null device id with
// capacity 0 and no failure callbacks. `moduleResult` is needed only for the call; it doesn't
// affect the error returned.
int32_t ViEInputManager::CreateExternalCaptureDevice(ViEExternalCapture** externalCapture,
                                                     const int32_t* captureId, uint64_t streamId) {
  OXEV_TRACE(kTraceTypeModule, kTraceRoutineInfo, TraceId(), "%s", "");
  CriticalSectionScoped hold(mapCs_);
  const int32_t id = *captureId;
  int32_t moduleResult = 0;
  ViECapturer* capturer =
      ViECapturer::CreateViECapture(id, engineId_, nullptr, 0, processThread_, &moduleResult, 0,
                                    nullptr, nullptr, 0, streamId, clock_.load());
  if (capturer == nullptr || capturers_.Insert(id, capturer) != 0) {
    delete capturer;
    ReturnCaptureId(id);
    OXEV_TRACE(kTraceTypeModule, kTraceKeyError, TraceId(),
               " Could not create capture module for external capture.");
    return kViECaptureDeviceUnknownError;
  }
  capturer->SetDataFlag(1);
  // The caller gets the capturer itself under its push interface, still owned by the map. The
  // pointer is valid until DestroyCaptureDevice is called for this id or the manager goes away,
  // and the caller must not delete it. On failure `externalCapture` is left unwritten.
  if (externalCapture != nullptr) *externalCapture = capturer;
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(), " captureId: %d)", id);
  return 0;
}

// Follows the same steps as the pushed-frame overload, but hands `source` to the capturer and sets
// no data flag.
int32_t ViEInputManager::CreateExternalCaptureDevice(CaptureFrameSource* source,
                                                     const int32_t* captureId, uint64_t streamId) {
  OXEV_TRACE(kTraceTypeModule, kTraceRoutineInfo, TraceId(), "%s", "");
  CriticalSectionScoped hold(mapCs_);
  const int32_t id = *captureId;
  ViECapturer* capturer =
      ViECapturer::CreateViECapture(id, engineId_, source, processThread_, streamId, clock_.load());
  if (capturer == nullptr || capturers_.Insert(id, capturer) != 0) {
    delete capturer;
    ReturnCaptureId(id);
    OXEV_TRACE(kTraceTypeModule, kTraceKeyError, TraceId(),
               " Could not create capture module for external capture.");
    return kViECaptureDeviceUnknownError;
  }
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(), " captureId: %d)", id);
  return 0;
}

int32_t ViEInputManager::CreateScreenCaptureDevice(const int32_t* captureId, uint64_t streamId) {
  OXEV_TRACE(kTraceTypeModule, kTraceRoutineInfo, TraceId(), "%s", "");
  CriticalSectionScoped hold(mapCs_);
  const int32_t id = *captureId;
  ViECapturer* capturer =
      ViECapturer::CreateViECapture(id, engineId_, processThread_, streamId, clock_.load());
  if (capturer == nullptr || capturers_.Insert(id, capturer) != 0) {
    delete capturer;
    ReturnCaptureId(id);
    OXEV_TRACE(kTraceTypeModule, kTraceKeyError, TraceId(),
               " Could not create screen capture module, captureId: %d", id);
    return kViECaptureDeviceUnknownError;
  }
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(), " captureId: %d", id);
  return 0;
}

// Unlinks the capturer under both locks, then deletes it after they are released.
int32_t ViEInputManager::DestroyCaptureDevice(int32_t captureId) {
  OXEV_TRACE(kTraceTypeModule, kTraceRoutineInfo, TraceId(), "Begin---- -->(captureId: %d)",
             captureId);
  ViECapturer* capturer = nullptr;
  {
    // Waits for the scoped lookups in progress to end and keeps new ones out. A thread that still
    // holds its own scoped object here would wait for itself.
    ViEManagerWriteLock exclusive(this);
    CriticalSectionScoped hold(mapCs_);
    // Takes the map lock a second time on this thread, which works because that lock is recursive.
    // The lookup's id range applies here as well.
    capturer = ViECapturePtr(captureId);
    if (capturer == nullptr) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, TraceId(),
                 "(captureId: %d) - No such capture device id", captureId);
      return kViECaptureDeviceDoesNotExist;
    }
    // Callbacks that are still registered are only traced; the destruction goes ahead.
    const int32_t callbacks = capturer->NumberOfRegisteredFrameCallbacks();
    if (callbacks != 0) {
      OXEV_TRACE(kTraceTypeModule, kTraceWarning, TraceId(),
                 "(captureId: %d) - %u registered callbacks when destroying capture device",
                 captureId, static_cast<uint32_t>(callbacks));
    }
    capturers_.EraseById(captureId);
    ReturnCaptureId(captureId);
  }
  // No map entry leads to the capturer any more and its scoped users have finished, so the
  // deletion needs neither lock and other lookups don't wait for it.
  delete capturer;
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(), "End------ <--(captureId: %d)", captureId);
  return 0;
}

// The map lock covers the search only, not the use of the returned pointer. Callers go through
// ViEInputManagerScoped, or hold the write lock as DestroyCaptureDevice does, to keep the capturer
// from being deleted meanwhile.
ViECapturer* ViEInputManager::ViECapturePtr(int32_t captureId) {
  // Ids outside 4097 to 4127 give null without a trace or a search, so 4128 is refused here
  // although it is below kViECaptureIdMax.
  if (captureId < kViECaptureIdBase || captureId > kViECaptureIdLookupMax) return nullptr;
  CriticalSectionScoped hold(mapCs_);
  MapItem* item = capturers_.Find(captureId);
  if (item == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceKeyError, ViETraceId(engineId_, captureId),
               "No capturer with capture id %d", captureId);
    return nullptr;
  }
  return static_cast<ViECapturer*>(item->GetItem());
}

// Asks each capturer in map order whether it has the callback, and returns the first that does. A
// null entry ends the search with null.
ViECapturer* ViEInputManager::ViEFrameProvider(const ViEFrameCallback* callback) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(), "%s", "");
  CriticalSectionScoped hold(mapCs_);
  for (MapItem* item = capturers_.First(); item != nullptr; item = capturers_.Next(item)) {
    auto* capturer = static_cast<ViECapturer*>(item->GetItem());
    if (capturer == nullptr) return nullptr;
    if (capturer->IsFrameCallbackRegistered(callback)) return capturer;
  }
  return nullptr;
}

// Looks the id up without the range test of ViECapturePtr, so any id present in the map is found.
ViECapturer* ViEInputManager::ViEFrameProviderById(int32_t providerId) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(), "providerId:%d", providerId);
  CriticalSectionScoped hold(mapCs_);
  MapItem* item = capturers_.Find(providerId);
  if (item == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceKeyError, TraceId(), "mapItem == NULL");
    return nullptr;
  }
  return static_cast<ViECapturer*>(item->GetItem());
}

// Only traces the id: no list of free ids is kept here. The creation methods and
// DestroyCaptureDevice call it with the map lock already held, so it too relies on that lock being
// recursive.
void ViEInputManager::ReturnCaptureId(int32_t captureId) {
  CriticalSectionScoped hold(mapCs_);
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(), "captureId:%d", captureId);
}

// The base is constructed first, so its hold is in place before any lookup can run. The const_cast
// is needed because the manager's lookups are not const members. A pointer obtained from this
// object should not be used after the object is gone.
ViEInputManagerScoped::ViEInputManagerScoped(const ViEInputManager& manager)
    : ViEManagerScopedBase(manager), manager_(const_cast<ViEInputManager*>(&manager)) {}

ViECapturer* ViEInputManagerScoped::Capture(int32_t captureId) const {
  return manager_->ViECapturePtr(captureId);
}

// Traces with id -1, since the manager's TraceId is private to it.
ViECapturer* ViEInputManagerScoped::FrameProvider(const ViEFrameCallback* callback) const {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, -1, "%s", "");
  return manager_->ViEFrameProvider(callback);
}

ViECapturer* ViEInputManagerScoped::FrameProvider(int32_t providerId) const {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, -1, "providerId:%d", providerId);
  return manager_->ViEFrameProviderById(providerId);
}

}  // namespace oxe_engine
