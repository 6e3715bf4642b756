/*
 * Keeps a process-wide backend choice and runs compression sessions on top of it. Creating a
 * session picks the current backend's table and stores that pointer, so later calls go straight to
 * the same backend with the session's own state. Encoded pictures come back from the backend
 * through the emit function, which passes them to the owner's callback unless the session has been
 * invalidated. Invalidation stops new outputs and waits for those in progress; the last release
 * invalidates first, then destroys the backend state. Global settings share one mutex, while each
 * session has separate locks for output delivery and for its remembered properties.
 */
#include "platform/codec/hw_compression_session.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/codec/hw_session_internal.h"

namespace platform {
namespace codec {

// Reference-counted and created with one reference, which belongs to the creator. The fields from
// backend to output_reference are written during creation and only read afterwards, so they need
// no lock.
struct HwCompressionSession {
  std::atomic<int32_t> references{1};
  // Borrowed, not copied: the table has to outlive each session created from it.
  const HwSessionBackend* backend = nullptr;
  void* state = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t codec = 0;
  HwCompressionOutputCallback callback = nullptr;
  void* output_reference = nullptr;
  // Set once and never cleared. It is atomic because the set, prepare, encode and complete calls
  // test it without taking emit_mutex.
  std::atomic<bool> invalidated{false};
  // Outputs being delivered right now: invalidation waits for them, so no
  // output reaches the owner once Invalidate has returned.
  std::mutex emit_mutex;
  std::condition_variable emit_done;
  // Number of callbacks running now, guarded by emit_mutex together with emitter, the thread that
  // most recently began one.
  int32_t emitting = 0;
  pthread_t emitter{};
  std::mutex properties_mutex;
  // Tells a property that was never accepted from one accepted with the value 0.
  bool has_property[kHwPropertyCount] = {};
  HwPropertyValue properties[kHwPropertyCount];
};

namespace {

constexpr int32_t kDefaultSystemMajor = 17;
// The first system version that exports the speed-over-quality key.
constexpr int32_t kSpeedKeySystemMajor = 14;

// Process-wide settings, read and written under the mutex. last_codec is the codec of the latest
// creation attempt whose arguments were valid.
struct BackendState {
  std::mutex mutex;
  HwBackend chosen = kHwBackendNone;
  const HwSessionBackend* software = nullptr;
  int32_t system_major = kDefaultSystemMajor;
  uint32_t last_codec = 0;
};

BackendState& Backends() {
  static BackendState* state = new BackendState;  // outlives every static user
  return *state;
}

// Sessions whose backend state was created and not yet destroyed. HwCodecReset leaves this count
// alone.
std::atomic<int32_t> g_live_sessions{0};

struct KeyName {
  const char* symbol;
  const char* text;
  HwPropertyKey key;
};

// Each row pairs the exported symbol with its text form; both resolve to the same key.
const KeyName kKeyNames[] = {
    {"kVTCompressionPropertyKey_MaxKeyFrameInterval", "MaxKeyFrameInterval",
     kHwPropertyMaxKeyFrameInterval},
    {"kVTCompressionPropertyKey_ExpectedFrameRate", "ExpectedFrameRate",
     kHwPropertyExpectedFrameRate},
    {"kVTCompressionPropertyKey_AllowFrameReordering", "AllowFrameReordering",
     kHwPropertyAllowFrameReordering},
    {"kVTCompressionPropertyKey_AverageBitRate", "AverageBitRate", kHwPropertyAverageBitRate},
    {"kVTCompressionPropertyKey_DataRateLimits", "DataRateLimits", kHwPropertyDataRateLimits},
    {"kVTCompressionPropertyKey_RealTime", "RealTime", kHwPropertyRealTime},
    {"kVTCompressionPropertyKey_ProfileLevel", "ProfileLevel", kHwPropertyProfileLevel},
    {"kVTCompressionPropertyKey_H264EntropyMode", "H264EntropyMode",
     kHwPropertyH264EntropyMode},
    {"kVTCompressionPropertyKey_BaseLayerFrameRate", "BaseLayerFrameRate",
     kHwPropertyBaseLayerFrameRate},
    {"kVTCompressionPropertyKey_Quality", "Quality", kHwPropertyQuality},
    {"kVTCompressionPropertyKey_MaxFrameDelayCount", "MaxFrameDelayCount",
     kHwPropertyMaxFrameDelayCount},
    {"kVTCompressionPropertyKey_PrioritizeEncodingSpeedOverQuality",
     "PrioritizeEncodingSpeedOverQuality", kHwPropertyPrioritizeSpeed},
    {"kVTDecompressionPropertyKey_ThreadCount", "ThreadCount", kHwPropertyThreadCount},
};

}  // namespace

// Null means that no session can be created, which the create call reports as kHwStatusNoHardware.
// The mutex is released on return, so a later change of backend does not affect a table already
// handed out.
const HwSessionBackend* HwChosenBackend() {
  BackendState& b = Backends();
  std::lock_guard<std::mutex> lock(b.mutex);
  switch (b.chosen) {
    case kHwBackendFake:
      return HwFakeBackendTable();
    case kHwBackendSoftware:
      return b.software;
    case kHwBackendNone:
    default:
      return nullptr;
  }
}

int32_t HwPropertyKeyFromName(const char* name) {
  if (name == nullptr) return -1;
  for (const KeyName& entry : kKeyNames) {
    if (std::strcmp(name, entry.text) == 0) return entry.key;
    if (std::strcmp(name, entry.symbol) == 0) {
      // Only the symbol form depends on the version. With major version 13 the symbol gives -1
      // while the text gives 11, the key's enum value; with 14 both give 11.
      if (entry.key == kHwPropertyPrioritizeSpeed &&
          HwCodecSystemMajorVersion() < kSpeedKeySystemMajor) {
        return -1;
      }
      return entry.key;
    }
  }
  return -1;
}

int32_t HwCodecSetBackend(HwBackend backend) {
  BackendState& b = Backends();
  std::lock_guard<std::mutex> lock(b.mutex);
  if (backend == kHwBackendSoftware && b.software == nullptr) return kHwStatusNoHardware;
  b.chosen = backend;
  return kHwStatusOk;
}

HwBackend HwCodecGetBackend() {
  BackendState& b = Backends();
  std::lock_guard<std::mutex> lock(b.mutex);
  return b.chosen;
}

void HwCodecInstallSoftwareBackend(const HwSessionBackend* backend) {
  BackendState& b = Backends();
  std::lock_guard<std::mutex> lock(b.mutex);
  b.software = backend;
  // Removing the table also drops the choice, so the software backend is never left chosen without
  // a table behind it.
  if (backend == nullptr && b.chosen == kHwBackendSoftware) b.chosen = kHwBackendNone;
}

int32_t HwCompressionSessionCreateWithOutput(int32_t width, int32_t height, uint32_t codec,
                                             HwCompressionOutputCallback callback,
                                             void* output_reference,
                                             HwCompressionSession** out) {
  if (out == nullptr || width <= 0 || height <= 0 ||
      (codec != kHwCodecH264 && codec != kHwCodecH265)) {
    return kHwStatusBadArgument;
  }
  *out = nullptr;
  {
    BackendState& b = Backends();
    std::lock_guard<std::mutex> lock(b.mutex);
    // Recorded before the backend is looked up, so an attempt that ends in kHwStatusNoHardware
    // still shows which codec was asked for.
    b.last_codec = codec;
  }
  const HwSessionBackend* backend = HwChosenBackend();
  if (backend == nullptr) return kHwStatusNoHardware;
  auto* session = new (std::nothrow) HwCompressionSession;
  if (session == nullptr) return kHwStatusNoMemory;
  session->backend = backend;
  session->width = width;
  session->height = height;
  session->codec = codec;
  session->callback = callback;
  session->output_reference = output_reference;
  // The session's fields are filled in before this call, because the backend receives the session
  // itself and may use it while creating its state.
  const int32_t status = backend->compression_create(session, &session->state);
  if (status != kHwStatusOk) {
    // On failure the backend's destroy function is not called and the live count has not been
    // raised yet, so only the session object is freed.
    delete session;
    return status;
  }
  g_live_sessions.fetch_add(1);
  *out = session;
  return kHwStatusOk;
}

int32_t HwCompressionSessionCreate(int32_t width, int32_t height, uint32_t codec,
                                   HwCompressionSession** out) {
  // With a null callback the emit function drops each output.
  return HwCompressionSessionCreateWithOutput(width, height, codec, nullptr, nullptr, out);
}

void HwCompressionSessionRetain(HwCompressionSession* session) {
  if (session != nullptr) session->references.fetch_add(1);
}

void HwCompressionSessionRelease(HwCompressionSession* session) {
  // fetch_sub returns the count before the decrement. After one retain the count is 2: the first
  // release sees 2 and returns, the second sees 1 and tears the session down.
  if (session == nullptr || session->references.fetch_sub(1) != 1) return;
  // Must come before destroy, since it waits for outputs still being delivered on other threads.
  // It does nothing if the owner has already invalidated the session.
  HwCompressionSessionInvalidate(session);
  session->backend->compression_destroy(session->state);
  delete session;
  g_live_sessions.fetch_sub(1);
}

int32_t HwCompressionSessionSetProperty(HwCompressionSession* session, HwPropertyKey key,
                                        const HwPropertyValue& value) {
  // The range check protects the arrays indexed by key below, and also turns away the -1 that
  // HwPropertyKeyFromName gives for an unknown name.
  if (session == nullptr || key < 0 || key >= kHwPropertyCount) return kHwStatusBadArgument;
  if (session->invalidated.load()) return kHwStatusInvalidSession;
  const int32_t status = session->backend->compression_set_property(session->state, key, value);
  // A value the backend refuses is not remembered, so CopyProperty keeps reporting the last
  // accepted one.
  if (status == kHwStatusOk) {
    std::lock_guard<std::mutex> lock(session->properties_mutex);
    session->has_property[key] = true;
    session->properties[key] = value;
  }
  return status;
}

// Answers from the session's own record without asking the backend, and so still works after
// invalidation. On false, *value is left untouched.
bool HwCompressionSessionCopyProperty(HwCompressionSession* session, HwPropertyKey key,
                                      HwPropertyValue* value) {
  if (session == nullptr || value == nullptr || key < 0 || key >= kHwPropertyCount) return false;
  std::lock_guard<std::mutex> lock(session->properties_mutex);
  if (!session->has_property[key]) return false;
  *value = session->properties[key];
  return true;
}

int32_t HwCompressionSessionSetExpectedFrameRate(HwCompressionSession* session, int32_t fps) {
  if (fps <= 0) return kHwStatusBadArgument;
  return HwCompressionSessionSetProperty(session, kHwPropertyExpectedFrameRate, HwNumber(fps));
}

int32_t HwCompressionSessionSetBaseLayerFrameRate(HwCompressionSession* session, int32_t fps) {
  if (fps <= 0) return kHwStatusBadArgument;
  return HwCompressionSessionSetProperty(session, kHwPropertyBaseLayerFrameRate, HwNumber(fps));
}

int32_t HwCompressionSessionPrepareToEncodeFrames(HwCompressionSession* session) {
  if (session == nullptr) return kHwStatusBadArgument;
  if (session->invalidated.load()) return kHwStatusInvalidSession;
  return session->backend->compression_prepare(session->state);
}

// The backend gets a local flags variable, so it can write flags even when the caller passes null.
// The caller's flags are cleared before the checks and therefore read 0 after an early error.
int32_t HwCompressionSessionEncodeFrame(HwCompressionSession* session,
                                        graphics::PixelBuffer* image, HwTime presentation,
                                        HwTime /*duration*/, const HwFrameProperties* properties,
                                        void* frame_reference, uint32_t* info_flags_out) {
  uint32_t flags = 0;
  if (info_flags_out != nullptr) *info_flags_out = 0;
  if (session == nullptr || image == nullptr) return kHwStatusBadArgument;
  if (session->invalidated.load()) return kHwStatusInvalidSession;
  const bool force = properties != nullptr && properties->force_key_frame;
  const int32_t status = session->backend->compression_encode(
      session, session->state, image, presentation, force, frame_reference, &flags);
  if (info_flags_out != nullptr) *info_flags_out = flags;
  return status;
}

int32_t HwCompressionSessionCompleteFrames(HwCompressionSession* session, HwTime complete_until) {
  if (session == nullptr) return kHwStatusBadArgument;
  if (session->invalidated.load()) return kHwStatusInvalidSession;
  return session->backend->compression_complete(session->state, complete_until);
}

void HwCompressionSessionInvalidate(HwCompressionSession* session) {
  if (session == nullptr) return;
  {
    std::unique_lock<std::mutex> lock(session->emit_mutex);
    // Setting the flag under emit_mutex leaves an output two outcomes: it was counted earlier and
    // is waited for below, or it sees the flag and is dropped.
    if (session->invalidated.exchange(true)) return;
    // An owner invalidating from inside its own output function must not
    // wait for itself.
    const bool from_output = session->emitting > 0 &&
                             pthread_equal(session->emitter, pthread_self()) != 0;
    if (!from_output) {
      // The wait gives up emit_mutex while sleeping, which lets the delivering threads lower the
      // count.
      session->emit_done.wait(lock, [session] { return session->emitting == 0; });
    }
  }
  // Called with emit_mutex released, so a backend that emits from here does not deadlock; its
  // output is dropped.
  session->backend->compression_invalidate(session->state);
}

int32_t HwCompressionSessionGetWidth(const HwCompressionSession* session) {
  return session != nullptr ? session->width : 0;
}

int32_t HwCompressionSessionGetHeight(const HwCompressionSession* session) {
  return session != nullptr ? session->height : 0;
}

uint32_t HwCompressionSessionGetCodec(const HwCompressionSession* session) {
  return session != nullptr ? session->codec : 0;
}

void HwCompressionSessionEmitOutput(HwCompressionSession* session, void* frame_reference,
                                    int32_t status, uint32_t info_flags, HwSampleBuffer* sample) {
  if (session == nullptr || session->callback == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(session->emit_mutex);
    if (session->invalidated.load()) return;  // its owner expects nothing more
    ++session->emitting;
    session->emitter = pthread_self();
  }
  // No lock is held during the callback, so the owner may call back into the session, including to
  // invalidate it.
  session->callback(session->output_reference, frame_reference, status, info_flags, sample);
  std::lock_guard<std::mutex> lock(session->emit_mutex);
  --session->emitting;
  // Notifying with the mutex still held keeps a waiter from seeing zero and going on to free the
  // session before emit_done has been used.
  session->emit_done.notify_all();
}

int32_t HwCodecSystemMajorVersion() {
  BackendState& b = Backends();
  std::lock_guard<std::mutex> lock(b.mutex);
  return b.system_major;
}

void HwCodecSetSystemMajorVersion(int32_t major) {
  BackendState& b = Backends();
  std::lock_guard<std::mutex> lock(b.mutex);
  b.system_major = major;
}

int32_t HwCodecLiveSessions() { return g_live_sessions.load(); }

uint32_t HwCodecLastCreatedCodec() {
  BackendState& b = Backends();
  std::lock_guard<std::mutex> lock(b.mutex);
  return b.last_codec;
}

// The installed software table stays, so that backend can be chosen again without another install.
// Existing sessions keep the backend they were created with.
void HwCodecReset() {
  {
    BackendState& b = Backends();
    std::lock_guard<std::mutex> lock(b.mutex);
    b.chosen = kHwBackendNone;
    b.system_major = kDefaultSystemMajor;
    b.last_codec = 0;
  }
  HwFakeReset();
}

}  // namespace codec
}  // namespace platform
