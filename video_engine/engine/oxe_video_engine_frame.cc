#include "video_engine/engine/oxe_video_engine_frame.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "support/thread/callback_slot.h"
#include "video_engine/engine/oxe_video_engine_internal.h"
#include "video_engine/engine/oxe_video_utility.h"
#include "video_engine/system/call_gate.h"
#include "video_engine/system/rw_lock_wrapper.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_engine/video_engine_impl.h"

namespace oxe_engine {

namespace {

constexpr int32_t kFrameLockCount = 7;

// The engine's states in the initialised word.
constexpr int32_t kEngineStopped = 0;
constexpr int32_t kEngineRunning = 1;
constexpr int32_t kEngineEnding = 2;

// Set on the thread that runs the teardown while it runs.
thread_local bool t_tearing_down = false;

// The process-wide engine state. The locks live until the process ends; the
// rest is rebuilt by every start-up.
struct FrameState {
  std::atomic<int32_t> initialized{0};
  std::atomic<int32_t> locks_created{0};
  RWLockWrapper* locks[kFrameLockCount] = {};
  pthread_mutex_t mutexes[2];
  OXE_V_HANDLE captures[kOxeCaptureSlots] = {};
  OXE_V_HANDLE encoders[kOxeEncoderSlots] = {};
  OXE_V_HANDLE decoders[kOxeDecoderSlots] = {};
  OXE_V_HANDLE renders[kOxeRenderSlots] = {};
  std::atomic<int32_t> auto_test_log{0};
  std::atomic<int32_t> camera_mode{0};
  int32_t codec_switches[4] = {};
  OxeCodecList codecs;
  OxeEngineSettings settings;
};

FrameState& State() {
  static FrameState state;
  return state;
}

RWLockWrapper& DecoderLock() {
  // Exists from load so that the decoder family never depends on start-up.
  static RWLockWrapper* lock = RWLockWrapper::Create();
  return *lock;
}

}  // namespace

OxeEngineObjects& OxeObjects() {
  static OxeEngineObjects objects;
  return objects;
}

// ---- access for the start-up code (oxe_video_engine_init.cc) ----
RWLockWrapper* OxeFrameLock(OxeLock lock) {
  if (lock == OxeLock::kDecoder) return &DecoderLock();
  const int32_t index = static_cast<int32_t>(lock);
  if (index < 0 || index >= kFrameLockCount) return nullptr;
  if (State().locks_created.load(std::memory_order_acquire) == 0) return nullptr;
  return State().locks[index];
}

// Creates the locks once; false when one could not be made (those made
// stay).
bool OxeCreateFrameLocks() {
  FrameState& s = State();
  if (s.locks_created.load(std::memory_order_acquire) != 0) return true;
  static std::mutex creation;
  std::lock_guard<std::mutex> hold(creation);
  if (s.locks_created.load(std::memory_order_acquire) != 0) return true;
  for (RWLockWrapper*& lock : s.locks) {
    if (lock == nullptr) lock = RWLockWrapper::Create();
    if (lock == nullptr) return false;
  }
  qz_mutex_init(&s.mutexes[0]);
  qz_mutex_init(&s.mutexes[1]);
  DecoderLock();
  s.locks_created.store(1, std::memory_order_release);
  return true;
}

void OxeSetInitialized(bool on) {
  State().initialized.store(on ? kEngineRunning : kEngineStopped);
  t_tearing_down = false;
}

void OxeSetEnding() {
  State().initialized.store(kEngineEnding);
  t_tearing_down = true;
}

bool OxeEngineEnding() { return State().initialized.load() == kEngineEnding; }

void OxeClearEngineState() {
  FrameState& s = State();
  memset(s.captures, 0, sizeof(s.captures));
  memset(s.encoders, 0, sizeof(s.encoders));
  memset(s.decoders, 0, sizeof(s.decoders));
  memset(s.renders, 0, sizeof(s.renders));
  s.codecs = OxeCodecList();
  OxeObjects() = OxeEngineObjects();
}

void OxeSetAutoTestLog(uint32_t on) { State().auto_test_log.store(on != 0 ? 1 : 0); }
void OxeSetCameraMode(int32_t mode) { State().camera_mode.store(mode); }

// ---- the frame ----
bool OxeEngineInitialized() { return State().initialized.load() == kEngineRunning; }
bool OxeChannelsReachable() {
  const int32_t state = State().initialized.load();
  return state == kEngineRunning || (state == kEngineEnding && t_tearing_down);
}
bool OxeLocksCreated() { return State().locks_created.load(std::memory_order_acquire) != 0; }
bool OxeAutoTestLog() { return State().auto_test_log.load() != 0; }
int32_t OxeCameraMode() { return State().camera_mode.load(); }
OxeEngineSettings& OxeSettings() { return State().settings; }
pthread_mutex_t* OxeProcessMutex() { return &State().mutexes[0]; }
OxeCodecList& OxeCodecs() { return State().codecs; }
int32_t OxeCodecSwitch(int32_t index) {
  return (index >= 0 && index < 4) ? State().codec_switches[index] : 0;
}
void OxeSetCodecSwitches() {
  for (int32_t& on : State().codec_switches) on = 1;
}

namespace {

// The frame locks this thread holds shared through the scopes it is in. A
// scope nested in another of its thread (an application callback, made on
// an engine thread inside an interface call, calling the interface again)
// uses the shared holds it finds instead of taking the same locks again:
// taking a read lock the thread already holds after a lock of later order
// would put the locks out of order, and would hang behind a waiting writer
// with a read-write lock that prefers writers.
thread_local int32_t t_shared_holds[static_cast<int32_t>(OxeLock::kNone) + 1] = {};

int32_t& SharedHolds(OxeLock lock) { return t_shared_holds[static_cast<int32_t>(lock)]; }

// The OxeFamilyCallMark scopes of this thread, by lock.
thread_local int32_t t_call_marks[static_cast<int32_t>(OxeLock::kNone) + 1] = {};

int32_t& CallMarks(OxeLock lock) { return t_call_marks[static_cast<int32_t>(lock)]; }

}  // namespace

OxeApiScope::OxeApiScope(OxeLock family, OxeHold hold) : hold_(hold) {
  RWLockWrapper* engine = OxeFrameLock(OxeLock::kEngine);
  RWLockWrapper* family_lock = family == OxeLock::kNone ? nullptr : OxeFrameLock(family);
  if (engine == nullptr || (family != OxeLock::kNone && family_lock == nullptr)) {
    return;
  }
  engine_ = engine;
  if (SharedHolds(OxeLock::kEngine)++ == 0) engine_->AcquireShared();
  if (family_lock != nullptr && hold_ == OxeHold::kExclusive &&
      (SharedHolds(family) > 0 || CallMarks(family) > 0)) {
    result_ = OXE_V_ERR_IN_CALLBACK;
    return;
  }
  family_ = family_lock;
  family_kind_ = family;
  if (family_ != nullptr) {
    if (hold_ == OxeHold::kExclusive) {
      family_->AcquireExclusive();
    } else if (SharedHolds(family)++ == 0) {
      family_->AcquireShared();
    }
  }
  result_ = OxeEngineInitialized() ? OXE_V_OK : OXE_V_ERR_NOT_INITED;
}

bool OxeHoldsShared(OxeLock lock) {
  return lock >= OxeLock::kEngine && lock < OxeLock::kNone &&
         (SharedHolds(lock) > 0 || CallMarks(lock) > 0);
}

OxeFamilyCallMark::OxeFamilyCallMark(OxeLock family) : family_(family) { ++CallMarks(family_); }

OxeFamilyCallMark::~OxeFamilyCallMark() { --CallMarks(family_); }

OxeApiScope::~OxeApiScope() {
  if (family_ != nullptr) {
    if (hold_ == OxeHold::kExclusive) {
      family_->ReleaseExclusive();
    } else if (--SharedHolds(family_kind_) == 0) {
      family_->ReleaseShared();
    }
  }
  if (engine_ != nullptr && --SharedHolds(OxeLock::kEngine) == 0) {
    engine_->ReleaseShared();
  }
}

namespace {

struct Deletions {
  std::mutex lock;
  std::condition_variable done;
  int32_t in_flight = 0;
};
// Never destroyed: a deletion's release may be ending on the call-out
// completion thread while the process does (as that thread's own state).
Deletions& DeletionState() {
  static Deletions* deletions = new Deletions();
  return *deletions;
}

}  // namespace

void OxeDeletionBegin() {
  Deletions& d = DeletionState();
  std::lock_guard<std::mutex> hold(d.lock);
  ++d.in_flight;
}

void OxeDeletionEnd() {
  Deletions& d = DeletionState();
  {
    std::lock_guard<std::mutex> hold(d.lock);
    --d.in_flight;
  }
  d.done.notify_all();
}

void OxeWaitForDeletions() {
  Deletions& d = DeletionState();
  std::unique_lock<std::mutex> hold(d.lock);
  d.done.wait(hold, [&] { return d.in_flight == 0; });
}

namespace {

struct LeftRelease {
  OXE_V_HANDLE handle;
  void* channel;
  int32_t (*release)(OXE_V_HANDLE, void*);
};

void RunLeftRelease(void* object) {
  LeftRelease* left = static_cast<LeftRelease*>(object);
  const int32_t result = left->release(left->handle, left->channel);
  if (result != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
               "deletion of 0x%p completed after the callback it was called from: 0x%x",
               left->handle, static_cast<unsigned>(result));
  }
  delete left;
}

}  // namespace

int32_t OxeFinishDeletion(OXE_V_HANDLE handle, void* channel,
                          void (*cut)(OXE_V_HANDLE handle, void* channel),
                          int32_t (*release)(OXE_V_HANDLE handle, void* channel)) {
  const bool inside = rtc_thread::InsideCallOut();
  DeferredGateWaits waits;
  cut(handle, channel);
  // Under a scope of the caller's (a registration that reached this), the
  // release is left to that scope too: it runs once its waits were made.
  if (!inside && !waits.JoinsAnother()) {
    waits.Wait();
    return release(handle, channel);
  }
  LeftRelease* left = new (std::nothrow) LeftRelease{handle, channel, release};
  if (left == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "no memory to leave a deletion: finished here");
    waits.Wait();
    return release(handle, channel);
  }
  DeferredGateWaits::ReleaseAfterWaits(&RunLeftRelease, left);
  return OXE_V_OK;
}

void OxeWithFamilyLock(OxeLock lock, void (*body)(void*), void* context) {
  RWLockWrapper* family = OxeFrameLock(lock);
  if (family == nullptr) {
    body(context);
    return;
  }
  family->AcquireExclusive();
  body(context);
  family->ReleaseExclusive();
}

OXE_V_HANDLE* OxeHandleTable(OxeTable table, int32_t* count) {
  FrameState& s = State();
  int32_t n = 0;
  OXE_V_HANDLE* slots = nullptr;
  switch (table) {
    case OxeTable::kCapture: slots = s.captures, n = kOxeCaptureSlots; break;
    case OxeTable::kEncoder: slots = s.encoders, n = kOxeEncoderSlots; break;
    case OxeTable::kDecoder: slots = s.decoders, n = kOxeDecoderSlots; break;
    case OxeTable::kRender: slots = s.renders, n = kOxeRenderSlots; break;
  }
  if (count != nullptr) *count = n;
  return slots;
}

int32_t OxeFindHandle(OxeTable table, OXE_V_HANDLE handle) {
  int32_t count = 0;
  OXE_V_HANDLE* slots = OxeHandleTable(table, &count);
  const int32_t index = OXE_Video_Channel_FindIndex(slots, count, handle);
  return index < count ? index : -1;
}

void OxeStoreHandle(OxeTable table, int32_t slot, OXE_V_HANDLE handle) {
  int32_t count = 0;
  OXE_V_HANDLE* slots = OxeHandleTable(table, &count);
  if (slot < 0 || slot >= count) return;
  __atomic_store_n(&slots[slot], handle, __ATOMIC_RELEASE);
}

int32_t OxeFindFreeSlot(OxeTable table) {
  int32_t count = 0;
  OXE_V_HANDLE* slots = OxeHandleTable(table, &count);
  const int32_t index = OXE_Video_Channel_FindFreeIndex(slots, count);
  return index < count ? index : -1;
}

VideoEngineImpl* OxeEngineObject() { return OxeObjects().engine; }
ViEBase* OxeBase() { return OxeObjects().base; }
ViECodec* OxeCodec() { return OxeObjects().codec; }
ViECapture* OxeCapture() { return OxeObjects().capture; }
ViERender* OxeRender() { return OxeObjects().render; }
ViEImageProcess* OxeImageProcess() { return OxeObjects().image; }
ViEFile* OxeFile() { return OxeObjects().file; }

int32_t OxeLastError() {
  ViEBase* base = OxeBase();
  return base != nullptr ? base->LastError() : -1;
}

void OxeSetLastError(int32_t error) {
  VideoEngineImpl* engine = OxeEngineObject();
  if (engine != nullptr) engine->SetLastError(error);
}

int32_t OxeFrameEnter(const char* function) {
  Trace::TraceFxnIn(function);
  if (!OxeEngineInitialized()) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "OXE Video Engine is not inited!");
    Trace::TraceFxnOut(function);
    return OXE_V_ERR_NOT_INITED;
  }
  return OXE_V_OK;
}

}  // namespace oxe_engine
