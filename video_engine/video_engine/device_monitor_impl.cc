#include "video_engine/video_engine/device_monitor_impl.h"

#include <cstring>

#include "platform/os/step_clock.h"
#include "support/securec/securec.h"
#include "video_engine/system/critical_section_wrapper.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_capture/device_info_impl.h"
#include "video_engine/video_engine/vie_engine_callbacks.h"

namespace oxe_engine {

namespace {

bool Filled(const char* text) { return text[0] != '\0'; }

bool ListHasId(const char (*ids)[kDeviceMonitorIdBytes], int32_t count, const char* id) {
  for (int32_t i = 0; i < count; ++i) {
    if (std::strcmp(ids[i], id) == 0) return true;
  }
  return false;
}

}  // namespace

DeviceMonitorImpl::DeviceMonitorImpl(int32_t id, platform::os::Clock* clock)
    : id_(id),
      clock_(clock != nullptr ? clock : platform::os::Clock::Process()),
      cs_(CriticalSectionWrapper::Create()),
      list_cs_(CriticalSectionWrapper::Create()),
      last_run_ms_(clock_->NowMs()) {
  std::memset(lists_, 0, sizeof(lists_));
  std::memset(changes_, 0, sizeof(changes_));
}

DeviceMonitorImpl::~DeviceMonitorImpl() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(), "~DeviceMonitorImpl");
  DeregisterDeviceChangeCallback();
  delete list_cs_;
  delete cs_;
}

int32_t DeviceMonitorImpl::TraceId() const { return ViETraceId(id_); }

int64_t DeviceMonitorImpl::NowMs() { return clock_->NowMs(); }

int32_t DeviceMonitorImpl::TimeUntilNextProcess() {
  int64_t last = 0;
  {
    CriticalSectionScoped hold(cs_);
    last = last_run_ms_;
  }
  const int64_t left = kDeviceMonitorPeriodMs - (NowMs() - last);
  return left > 0 ? static_cast<int32_t>(left) : 0;
}

void DeviceMonitorImpl::RegisterDeviceChangeCallback(VideoCaptureDeviceChange* callback) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(), "RegisterDeviceChangeCallback");
  {
    CriticalSectionScoped hold(cs_);
    callback_ = callback;
    registered_ = callback != nullptr;
  }
  // A replaced callback is not called once this returns (or, inside a
  // registration's DeferredGateWaits scope, once the scope waited: the flat
  // interface registers under its capture lock, which the callback, on the
  // process thread, may take to enumerate the cameras again).
  calls_.WaitForCallsElsewhereOrDefer();
}

void DeviceMonitorImpl::DeregisterDeviceChangeCallback() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(), "DeregisterDeviceChangeCallback");
  {
    CriticalSectionScoped hold(cs_);
    callback_ = nullptr;
    registered_ = false;
  }
  calls_.WaitForCallsElsewhereOrDefer();
}

void DeviceMonitorImpl::SetDeviceInfo(DeviceInfoImpl* info) {
  CriticalSectionScoped hold(cs_);
  device_info_ = info;
}

int32_t DeviceMonitorImpl::Process() {
  // The list lock serialises runs and keeps the change records still while
  // they are delivered; only runs take it, never the callback's paths. A
  // run becomes a call in flight once it holds it: a callback removing
  // itself from inside a run does not wait for a run queued behind it.
  CriticalSectionScoped runs(list_cs_);
  // Marks the run as a call in flight before the callback is read, so a
  // deregistration either sees this run or this run sees it.
  CallGate::Call call(calls_);
  VideoCaptureDeviceChange* callback = nullptr;
  DeviceInfoImpl* info = nullptr;
  {
    CriticalSectionScoped hold(cs_);
    last_run_ms_ = NowMs();
    if (!registered_ || callback_ == nullptr || device_info_ == nullptr) return 0;
    callback = callback_;
    info = device_info_;
  }
  int32_t added = 0;
  int32_t removed = 0;
  CheckLocked(info, &added, &removed);
  for (int32_t i = 0; i < added + removed && i < change_count_; ++i) {
    if (i > 0) {
      // A callback that removed or replaced itself from inside a delivery
      // of this run gets no further record (its owner may free it once its
      // removal returned); the records left go to its successor, if any.
      CriticalSectionScoped hold(cs_);
      callback = registered_ ? callback_ : nullptr;
    }
    if (callback == nullptr) break;
    Deliver(callback, changes_[i], i);
  }
  return 0;
}

void DeviceMonitorImpl::Deliver(VideoCaptureDeviceChange* callback, const ChangeRecord& record,
                                int32_t index) {
  CameraChangePayload payload;
  std::memset(&payload, 0, sizeof(payload));
  std::memcpy(payload.acCaptureName, record.name, sizeof(payload.acCaptureName));
  std::memcpy(payload.uniqueId, record.id, sizeof(payload.uniqueId));
  payload.state = record.state;
  callback->OnCapDeviceChangeHandle(&payload);
  const size_t id_length = strnlen(record.id, sizeof(record.id));
  if (id_length + 5 < 1030) {
    char masked[1030];
    masked[0] = '\0';
    GetMaskStr(record.id, masked, sizeof(masked));
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(),
               "OnCapDeviceChangeHandle acCaptureName:%s, ID:%s, state:%s i:%d ", record.name,
               masked, record.state == kDeviceMonitorAdded ? "add" : "remove", index);
  } else {
    OXEV_TRACE(kTraceTypeModule, kTraceError, TraceId(), "len:%d out of range",
               static_cast<int32_t>(id_length + 5));
  }
}

bool DeviceMonitorImpl::ReadDevices(DeviceInfoImpl* info, DeviceList* list) {
  uint32_t number = info->NumberOfDevices();
  if (number > static_cast<uint32_t>(kDeviceMonitorMaxDevices)) {
    OXEV_TRACE(kTraceTypeModule, kTraceWarning, TraceId(), "device number: %d",
               static_cast<int32_t>(number));
    number = kDeviceMonitorMaxDevices;
  }
  list->count = 0;
  for (uint32_t i = 0; i < number; ++i) {
    char* name = list->names[i];
    char* id = list->ids[i];
    name[0] = '\0';
    id[0] = '\0';
    CameraBasicInfo basic;
    basic.name = name;
    basic.nameCapacity = kDeviceMonitorNameBytes;
    basic.uniqueId = id;
    basic.uniqueIdCapacity = kDeviceMonitorIdBytes;
    const int32_t result = info->GetDeviceName(i, &basic);
    // The device information writes within the capacities; the last byte
    // is forced so a device that filled a field whole stays terminated.
    name[kDeviceMonitorNameBytes - 1] = '\0';
    id[kDeviceMonitorIdBytes - 1] = '\0';
    if (result != 0 || !Filled(name) || !Filled(id)) {
      OXEV_TRACE(kTraceTypeModule, kTraceWarning, TraceId(),
                 "device changing, need retry, num: %d, curName:%s, curGuid:%s",
                 static_cast<int32_t>(number), name, id);
      return false;
    }
    list->count = static_cast<int32_t>(i + 1);
  }
  return true;
}

void DeviceMonitorImpl::AppendMissing(const DeviceList& from, const DeviceList& other,
                                      int32_t state, int32_t* count) {
  for (int32_t i = 0; i < from.count; ++i) {
    if (ListHasId(other.ids, other.count, from.ids[i])) continue;
    if (change_count_ >= kDeviceMonitorMaxDevices) return;
    ChangeRecord& record = changes_[change_count_];
    if (memcpy_s(record.name, sizeof(record.name), from.names[i], sizeof(from.names[i])) != 0 ||
        memcpy_s(record.id, sizeof(record.id), from.ids[i], sizeof(from.ids[i])) != 0) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, TraceId(), "memecpy_s error");
      continue;
    }
    record.state = state;
    ++change_count_;
    ++*count;
  }
}

int32_t DeviceMonitorImpl::CheckDeviceStateChange(int32_t* added, int32_t* removed) {
  DeviceInfoImpl* info = nullptr;
  {
    CriticalSectionScoped hold(cs_);
    info = device_info_;
  }
  CriticalSectionScoped lists(list_cs_);
  CheckLocked(info, added, removed);
  return 0;
}

void DeviceMonitorImpl::CheckLocked(DeviceInfoImpl* info, int32_t* added, int32_t* removed) {
  int32_t added_count = 0;
  int32_t removed_count = 0;
  if (info != nullptr) {
    previous_ = current_;
    current_ = 1 - current_;
    if (!ReadDevices(info, &lists_[current_])) {
      // Back to the lists as they were: the next run retries.
      current_ = previous_;
      previous_ = 1 - previous_;
    } else if (first_check_) {
      first_check_ = false;
    } else {
      change_count_ = 0;
      AppendMissing(lists_[previous_], lists_[current_], kDeviceMonitorRemoved, &removed_count);
      AppendMissing(lists_[current_], lists_[previous_], kDeviceMonitorAdded, &added_count);
    }
  }
  if (added != nullptr) *added = added_count;
  if (removed != nullptr) *removed = removed_count;
}

}  // namespace oxe_engine
