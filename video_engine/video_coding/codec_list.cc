#include "video_engine/video_coding/codec_list.h"

#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "platform/os/device_profile.h"
#include "video_engine/system/call_gate.h"
#include "video_engine/system/critical_section_wrapper.h"
#include "video_engine/system/event_wrapper.h"
#include "video_engine/system/hard_encoder_util.h"
#include "video_engine/system/ops_report.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_coding/vcm_trace.h"
#include "video_engine/video_coding/video_coding_errors.h"

namespace oxe_engine {
namespace {

constexpr int32_t kCodecListTraceId = -1;
#define LIST_TRACE(level, ...) \
  OXEV_TRACE(kVcmTraceTypeCoding, (level), kCodecListTraceId, __VA_ARGS__)

// ---- the list ----------------------------------------------------------------

enum class Part { kH264, kH265, kNone };

struct ListEntry {
  const char* name;
  int32_t codecType;
  uint8_t plType;
  uint16_t width;
  uint16_t height;
  uint32_t startBitrate;
  uint32_t maxBitrate;
  uint32_t minBitrate;
  Part part;
  uint16_t maxWidth;
  uint16_t maxHeight;
  bool h264Defaults;
  int32_t variant;        // 0: keep the cleared value 1
  uint32_t layers;        // fixed hierarchical layers
  int32_t probedLayers;   // 1: layers from the H.265 probe when usable; 2: always
};

constexpr uint32_t kTop = 36495;

// Ids missing from this table (2, 3, 7, 15, 22, 27 and 10, 11, 14, 16, 28)
// share the rows of ids 2 and 10.
constexpr ListEntry kHardH264 = {"H264", 2, kPayloadTypeH264, 352, 288, kTop, kTop, 30,
                                 Part::kH264, 1920, 1088, false, 0, 0, 0};
constexpr ListEntry kHardH264Decode = {"H264", 10, kPayloadTypeH264, 352, 288, 512, kTop, 30,
                                       Part::kH264, 1920, 1088, true, 0, 0, 0};

const ListEntry* EntryOf(int32_t id) {
  static const ListEntry kEntries[] = {
      {"H264", 1, kPayloadTypeH264, 352, 288, 512, kTop, 30, Part::kH264, 1920, 1088, true, 5, 3, 0},
      {"H264_INTEL", 2, kPayloadTypeH264, 352, 288, kTop, kTop, 30, Part::kH264, 1920, 1088, false, 0, 0, 0},
      {"H264_MF", 2, kPayloadTypeH264, 352, 288, kTop, kTop, 192, Part::kH264, 4096, 2176, false, 3, 3, 0},
      {"H264", 3, kPayloadTypeH264, 352, 288, kTop, kTop, 30, Part::kH264, 1920, 1088, false, 0, 0, 0},
      {"H264_ORVALE", 2, kPayloadTypeH264, 352, 288, kTop, kTop, 30, Part::kH264, 1920, 1088, false, 5, 2, 0},
      {"H264", 9, kPayloadTypeH264, 352, 288, kTop, kTop, 30, Part::kH264, 1920, 1088, false, 0, 0, 0},
      {"H264_INTEL", 10, kPayloadTypeH264, 352, 288, 512, kTop, 30, Part::kH264, 1920, 1088, true, 0, 0, 0},
      {"H265_ORVALE", 7, kPayloadTypeH265, 352, 288, kTop, kTop, 30, Part::kH265, 1920, 1088, false, 5, 2, 0},
      {"H264", 14, kPayloadTypeH264, 352, 288, kTop, kTop, 30, Part::kH264, 1920, 1088, false, 0, 0, 0},
      {"H264", 12, kPayloadTypeH264, 352, 288, 512, kTop, 30, Part::kH264, 1920, 1088, true, 0, 0, 0},
      {"H264", 11, kPayloadTypeH264, 352, 288, 512, kTop, 30, Part::kH264, 1920, 1088, true, 0, 0, 0},
      {"H265", 7, kPayloadTypeH265, 352, 288, kTop, kTop, 30, Part::kH265, 1920, 1088, false, 0, 0, 0},
      {"H265", 17, kPayloadTypeH265, 352, 288, kTop, kTop, 30, Part::kH265, 1920, 1088, false, 0, 0, 0},
      {"H265", 13, kPayloadTypeH265, 352, 288, kTop, kTop, 30, Part::kH265, 1920, 1088, false, 0, 0, 0},
      {"H265", 6, kPayloadTypeH265, 1920, 1080, kTop, kTop, 192, Part::kH265, 4096, 2176, false, 0, 3, 0},
      {"H265", 16, kPayloadTypeH265, 1920, 1080, kTop, kTop, 192, Part::kH265, 4096, 2176, false, 0, 0, 0},
      {"H264_ORVALE", 10, kPayloadTypeH264, 352, 288, 512, kTop, 30, Part::kH264, 1920, 1088, true, 5, 0, 0},
      {"H265", 7, kPayloadTypeH265, 352, 288, kTop, kTop, 30, Part::kH265, 1920, 1088, false, 5, 2, 0},
      {"H265", 7, kPayloadTypeH265, 1920, 1080, kTop, kTop, 192, Part::kH265, 4096, 2176, false, 5, 0, 1},
      {"H265", 17, kPayloadTypeH265, 352, 288, kTop, kTop, 30, Part::kH265, 4096, 2176, false, 0, 0, 0},
      {"H265_AUTO", 8, kPayloadTypeH265, 1920, 1080, kTop, kTop, 192, Part::kH265, 4096, 2176, false, 0, 0, 2},
      {"H265_ORVALE", 13, kPayloadTypeH265, 352, 288, kTop, kTop, 30, Part::kH265, 1920, 1088, false, 0, 0, 0},
      {"JPEG", 19, kPayloadTypeH264, 1920, 1080, 0, 0, 0, Part::kNone, 0, 0, false, 0, 0, 0},
  };
  switch (id) {
    case 0: return &kEntries[0];
    case 1: return &kEntries[1];
    case 2: case 3: case 7: case 15: case 22: case 27: return &kHardH264;
    case 4: return &kEntries[2];
    case 5: return &kEntries[3];
    case 6: return &kEntries[4];
    case 8: return &kEntries[5];
    case 9: return &kEntries[6];
    case 10: case 11: case 14: case 16: case 28: return &kHardH264Decode;
    case 12: return &kEntries[7];
    case 13: return &kEntries[8];
    case 17: return &kEntries[9];
    case 18: return &kEntries[10];
    case 19: return &kEntries[11];
    case 20: return &kEntries[12];
    case 21: return &kEntries[13];
    case 23: return &kEntries[14];
    case 24: return &kEntries[15];
    case 25: return &kEntries[16];
    case 26: return &kEntries[17];
    case 29: return &kEntries[18];
    case 30: return &kEntries[19];
    case 31: return &kEntries[20];
    case 32: return &kEntries[21];
    case 33: return &kEntries[22];
    default: return nullptr;
  }
}

void ApplyH264Defaults(VideoCodecH264* h264) {
  h264->eProfile = kH264ProfileBaseline;
  h264->iKeyInterval = 300;
  h264->eQuality = 2;
  h264->fPeakRatio = 3.0f;
  h264->fSecondRatio = 3.0f;
  h264->bEncodeAdaptMode = 2;
}

// ---- process-wide state ------------------------------------------------------

struct ProbeState {
  bool probed = false;  // guarded by the blacklist lock
  std::atomic<int32_t> result{0};
  std::atomic<uint32_t> layers{0};
};

struct State {
  CriticalSectionWrapper* blacklistLock = CriticalSectionWrapper::Create();
  CriticalSectionWrapper* updateLock = CriticalSectionWrapper::Create();
  std::vector<std::string> h264Blacklist;
  std::vector<std::string> h265Blacklist;
  ProbeState probes[2];  // [kind]
  std::unordered_map<uint64_t, HardCodecUpdateCallback> listeners;
  // Marks every notification while it calls listeners.
  CallGate notifications;
  std::atomic<HardCodecProbeQueue*> queue{nullptr};  // null: the system queue
  std::atomic<platform::os::Clock*> clock{nullptr};
  std::atomic<int32_t> waitMs{kHardCodecProbeWaitMs};
  State() { listeners.max_load_factor(1.0f); }
};

State& Shared() {
  // Lives for the whole process: late probes may still write into it.
  static State* state = new State();
  return *state;
}

platform::os::Clock* Clock() {
  platform::os::Clock* clock = Shared().clock.load();
  return clock != nullptr ? clock : platform::os::Clock::Process();
}

// The system queue: each task on a thread of its own. A probe may outlast
// the question's wait; its thread is joined by the next submit once it has
// ended, and by JoinAll (the engine's last delete), which waits for it.
class ThreadProbeQueue : public HardCodecProbeQueue {
 public:
  void Submit(void (*task)(void*), void* context) override {
    JoinEnded();
    Start* start = new (std::nothrow) Start{task, context};
    bool started = start != nullptr;
    if (started) {
      std::lock_guard<std::mutex> guard(mutex_);
      started = pthread_create(&start->thread, nullptr, &ThreadProbeQueue::Run, start) == 0;
      if (started) starts_.push_back(start);
    }
    if (!started) {
      delete start;
      task(context);  // no thread to be had: probe on the asking thread
    }
  }

  ~ThreadProbeQueue() override { JoinAll(); }

  // Waits for every probe thread started so far and joins it.
  void JoinAll() { Join(false); }

 private:
  struct Start {
    void (*task)(void*);
    void* context;
    pthread_t thread{};
    std::atomic<bool> ended{false};
  };
  static void* Run(void* arg) {
    Start* start = static_cast<Start*>(arg);
    start->task(start->context);
    start->ended.store(true);
    return nullptr;
  }
  void JoinEnded() { Join(true); }
  void Join(bool endedOnly) {
    std::vector<Start*> joining;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      auto keep = starts_.begin();
      for (Start* start : starts_) {
        if (endedOnly && !start->ended.load()) {
          *keep++ = start;
        } else {
          joining.push_back(start);
        }
      }
      starts_.erase(keep, starts_.end());
    }
    for (Start* start : joining) {
      if (pthread_equal(start->thread, pthread_self())) {
        pthread_detach(start->thread);  // a probe cannot wait for itself
      } else {
        pthread_join(start->thread, nullptr);
      }
      delete start;
    }
  }

  std::mutex mutex_;
  std::vector<Start*> starts_;  // threads not joined yet
};

ThreadProbeQueue& SystemQueue() {
  // Destroyed at exit, after waiting for the probe threads: a process that
  // never deleted its engine still leaves none behind. The state the
  // probes write lives on.
  static ThreadProbeQueue queue;
  return queue;
}

HardCodecProbeQueue* Queue() {
  HardCodecProbeQueue* queue = Shared().queue.load();
  return queue != nullptr ? queue : &SystemQueue();
}

// One probe: shared by the asking thread and the probing task, deleted by
// whichever lets go last.
struct ProbeJob {
  std::atomic<int> refs{2};
  EventWrapper* done = nullptr;
  int32_t kind = 0;
  void Release() {
    if (refs.fetch_sub(1) == 1) {
      delete done;
      delete this;
    }
  }
};

void RunProbe(void* context) {
  ProbeJob* job = static_cast<ProbeJob*>(context);
  ProbeState& probe = Shared().probes[job->kind];
  const int64_t startMs = Clock()->NowMs();
  uint32_t layers = 0;
  const int32_t result =
      IsSupportAppleHardEncoder(job->kind == kHardCodecKindH264 ? kHardProbeH264 : 1, &layers);
  probe.layers.store(layers);
  probe.result.store(result);
  // Timed before the asking thread is released: once it is, the clock the
  // probe started with may be gone (a test's clock, replaced or freed).
  const int64_t tookMs = Clock()->NowMs() - startMs;
  job->done->Set();
  const bool h264 = job->kind == kHardCodecKindH264;
  DotTimeOutEvent(h264 ? kHardCodecProbeSceneH264 : kHardCodecProbeSceneH265,
                  result != kHardCodecUsable ? 1 : 0, 2, static_cast<int32_t>(tookMs), nullptr);
  LIST_TRACE(kTraceInfo, h264 ? "h264 HardCode time:%d" : "h265 HardCode time:%d",
             static_cast<int32_t>(tookMs));
  job->Release();
}

// Runs the probe of `kind` and waits for it. Called under the blacklist lock.
void ProbeAndWait(int32_t kind) {
  State& state = Shared();
  ProbeState& probe = state.probes[kind];
  ProbeJob* job = new (std::nothrow) ProbeJob();
  if (job != nullptr) {
    job->kind = kind;
    job->done = EventWrapper::Create();
  }
  if (job == nullptr || job->done == nullptr) {
    // Nothing to wait on: report "not usable" and probe again next time.
    if (job != nullptr) delete job;
    return;
  }
  Queue()->Submit(&RunProbe, job);
  const int32_t waitMs = state.waitMs.load();
  job->done->Wait(static_cast<unsigned long>(waitMs < 0 ? 0 : waitMs));
  const int32_t result = probe.result.load();
  const bool h264 = kind == kHardCodecKindH264;
  LIST_TRACE(kTraceInfo, "%s", h264 ? "query over 1" : "query over 2");
  probe.probed = true;
  DotTimeOutEvent(h264 ? kHardCodecProbeSceneH264 : kHardCodecProbeSceneH265, 0,
                  result != kHardCodecUsable ? 1 : 0, 0, nullptr);
  job->Release();
}

bool Listed(const std::vector<std::string>& list, const char* key, size_t keyLength) {
  for (const std::string& entry : list) {
    if (entry.size() == keyLength && std::memcmp(entry.data(), key, keyLength) == 0) return true;
  }
  return false;
}

// True while `callback` is still the listener of `userId`.
bool StillListening(uint64_t userId, HardCodecUpdateCallback callback) {
  State& state = Shared();
  CriticalSectionScoped scoped(state.updateLock);
  const auto found = state.listeners.find(userId);
  return found != state.listeners.end() && found->second == callback;
}

void SetBlacklist(bool h264, const std::vector<std::string>& list) {
  State& state = Shared();
  LIST_TRACE(kTraceInfo, "%s", h264 ? "h264Blacklist in" : "h265HardBlacklist in");
  bool notify = false;
  {
    CriticalSectionScoped scoped(state.blacklistLock);
    if (!AddBackList(h264 ? &state.h264Blacklist : &state.h265Blacklist, list)) {
      return;
    }
    LIST_TRACE(kTraceInfo, "%s", h264 ? "h264Blacklist changed." : "h265HardBlacklist changed.");
    ProbeState& probe = state.probes[h264 ? kHardCodecKindH264 : kHardCodecKindH265];
    if (probe.probed) {
      LIST_TRACE(kTraceInfo, "%s",
                 h264 ? "264 blackList refresh, reset firstLoaded flag"
                      : "265 blackList refresh, reset firstLoaded flag");
      probe.probed = false;
      notify = true;
    }
  }
  // Listeners may ask the codec list again from their callback.
  if (notify) {
    VCMCodecList::HardCodecUpdateNotifyEx(h264 ? kVideoCodecH264Hard : kVideoCodecH265Hard, 0);
  }
}

}  // namespace

bool AddBackList(std::vector<std::string>* target, const std::vector<std::string>& add) {
  if (target == nullptr) return false;
  bool added = false;
  for (const std::string& entry : add) {
    bool held = false;
    for (const std::string& existing : *target) {
      if (existing == entry) {
        held = true;
        break;
      }
    }
    if (!held) {
      target->push_back(entry);
      added = true;
    }
  }
  return added;
}

int32_t VCMCodecList::Codec(int32_t listId, VideoCodec* codec) {
  LIST_TRACE(kTraceInfo, "listId: %d", listId);
  if (listId > kCodecListFailedId || listId < 0 || codec == nullptr) {
    return VCM_PARAMETER_ERROR;
  }
  ClearVideoCodec(codec);
  codec->eCodecVariant = 1;
  codec->uiMaxHierarchicalLayer = 0;
  const ListEntry* entry = EntryOf(listId);
  if (entry == nullptr) {
    LIST_TRACE(kTraceError, "%s", "failed");
    return VCM_PARAMETER_ERROR;
  }
  if (listId == 12 || listId == 26) {
    LIST_TRACE(kTraceInfo, "Enter listId: %d", listId);
  }
  if (!SetPayloadName(codec, entry->name)) {
    LIST_TRACE(kTraceError, "%s", "strncpy_s failed");
  }
  codec->codecType = entry->codecType;
  codec->plType = entry->plType;
  codec->width = entry->width;
  codec->height = entry->height;
  codec->startBitrate = entry->startBitrate;
  codec->maxBitrate = entry->maxBitrate;
  codec->minBitrate = entry->minBitrate;
  codec->maxFramerate = 30;
  if (entry->part == Part::kH264) {
    codec->codecSpecific.H264.usMaxWidth = entry->maxWidth;
    codec->codecSpecific.H264.usMaxHeight = entry->maxHeight;
    if (entry->h264Defaults) ApplyH264Defaults(&codec->codecSpecific.H264);
  } else if (entry->part == Part::kH265) {
    codec->codecSpecific.H265.usMaxWidth = entry->maxWidth;
    codec->codecSpecific.H265.usMaxHeight = entry->maxHeight;
  }
  if (entry->variant != 0) codec->eCodecVariant = entry->variant;
  codec->uiMaxHierarchicalLayer = entry->layers;
  const ProbeState& probe = Shared().probes[kHardCodecKindH265];
  if (entry->probedLayers == 2 ||
      (entry->probedLayers == 1 && probe.result.load() == kHardCodecUsable)) {
    codec->uiMaxHierarchicalLayer = probe.layers.load();
  }
  return VCM_OK;
}

bool VCMCodecList::IsInHardCodecAppleBlackList(int32_t kind) {
  State& state = Shared();
  CriticalSectionScoped scoped(state.blacklistLock);
  const platform::DeviceProfile profile = platform::CurrentDeviceProfile();
  const float osVersion = std::strtof(profile.system_version.c_str(), nullptr);
  LIST_TRACE(kTraceInfo, "ios os version :%f", static_cast<double>(osVersion));
  LIST_TRACE(kTraceInfo, "ios device model :%s", profile.machine.c_str());
  char key[512];
  const int written = std::snprintf(key, sizeof(key), "%s-%f", profile.machine.c_str(),
                                    static_cast<double>(osVersion));
  if (written < 0 || static_cast<size_t>(written) >= sizeof(key)) {
    LIST_TRACE(kTraceError, "%s", "snprintf_s failed!");
    return false;
  }
  const size_t length = static_cast<size_t>(written);
  if (Listed(state.h265Blacklist, key, length)) return true;
  return kind == kHardCodecKindH264 && Listed(state.h264Blacklist, key, length);
}

int32_t VCMCodecList::IsSupportHardCodecApple(int32_t kind) {
  State& state = Shared();
  CriticalSectionScoped scoped(state.blacklistLock);
  const int32_t slot = kind == kHardCodecKindH264 ? kHardCodecKindH264 : kHardCodecKindH265;
  if (IsInHardCodecAppleBlackList(kind)) {
    LIST_TRACE(kTraceInfo, "%d Is not support hardCodec", kind);
    state.probes[slot].result.store(0);
    state.probes[slot].probed = true;
    return 0;
  }
  if (kind != kHardCodecKindH264 && kind != kHardCodecKindH265) {
    return 0;
  }
  if (!state.probes[kind].probed) {
    ProbeAndWait(kind);
  }
  return state.probes[kind].result.load();
}

void VCMCodecList::SetH264HardCodecBlacklist(const std::vector<std::string>& list) {
  SetBlacklist(true, list);
}

void VCMCodecList::SetH265HardCodecBlacklist(const std::vector<std::string>& list) {
  SetBlacklist(false, list);
}

void VCMCodecList::HardCodecUpdateNotifyEx(int32_t codecType, uint32_t value) {
  State& state = Shared();
  LIST_TRACE(kTraceInfo, "%s", "blackList is update, notify sdk to update codec count");
  // The listeners are copied and called with the lock released: a listener
  // may register or deregister (itself or another user) from its callback.
  CallGate::Call notification(state.notifications);
  std::vector<std::pair<uint64_t, HardCodecUpdateCallback>> listeners;
  {
    CriticalSectionScoped scoped(state.updateLock);
    if (state.listeners.empty()) {
      LIST_TRACE(kTraceInfo, "%s", "_hardCodecUpdate is null, save flag");
      return;
    }
    listeners.assign(state.listeners.begin(), state.listeners.end());
  }
  HardCodecUpdateRecord record;
  record.noticeCode = codecType == kVideoCodecH265Hard  ? kHardCodecNoticeH265Hard
                      : codecType == kVideoCodecH265Scc ? kHardCodecNoticeH265Scc
                                                        : kHardCodecNoticeOther;
  record.value = value;
  for (const auto& listener : listeners) {
    // A listener removed by an earlier one in this round is not called.
    if (!StillListening(listener.first, listener.second)) continue;
    LIST_TRACE(kTraceInfo, "codecType:%d blackList is update, notify sdk to update codec count",
               codecType);
    listener.second(listener.first, kHardCodecUpdateMessage, &record);
  }
}

int32_t VCMCodecList::RegisterHardCodecUpdateCB(uint64_t userId,
                                                HardCodecUpdateCallback callback) {
  State& state = Shared();
  LIST_TRACE(kTraceInfo, "uiUserID: 0x%08llx RegisterHardCodecUpdateCB:0x%08llx",
             static_cast<unsigned long long>(userId),
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(callback)));
  {
    CriticalSectionScoped scoped(state.updateLock);
    if (callback != nullptr) {
      state.listeners[userId] = callback;
    } else {
      state.listeners.erase(userId);
    }
  }
  // A replaced or removed listener is not called once this returns
  // (notifications on this thread, inside a listener, are not waited for);
  // the flat interface registers under its encoder lock, which a listener
  // may take, and leaves the wait to its scope.
  state.notifications.WaitForCallsElsewhereOrDefer();
  LIST_TRACE(kTraceInfo, "%s", "RegisterHardCodecUpdateCB unsupport.");
  return VCM_GENERAL_ERROR;
}

int VCMCodecList::UpdateWaitersForTesting() { return Shared().notifications.WaitingForTesting(); }

uint32_t VCMCodecList::ProbedH265Layers() {
  return Shared().probes[kHardCodecKindH265].layers.load();
}

void VCMCodecList::SetProbeQueueForTesting(HardCodecProbeQueue* queue) {
  Shared().queue.store(queue);
}

void VCMCodecList::SetClockForTesting(platform::os::Clock* clock) { Shared().clock.store(clock); }

void VCMCodecList::SetProbeWaitMsForTesting(int32_t waitMs) { Shared().waitMs.store(waitMs); }

void VCMCodecList::JoinProbeThreads() { SystemQueue().JoinAll(); }

void VCMCodecList::ResetForTesting() {
  JoinProbeThreads();
  State& state = Shared();
  CriticalSectionScoped scoped(state.blacklistLock);
  state.h264Blacklist.clear();
  state.h265Blacklist.clear();
  for (ProbeState& probe : state.probes) {
    probe.probed = false;
    probe.result.store(0);
    probe.layers.store(0);
  }
  state.queue.store(nullptr);
  state.clock.store(nullptr);
  state.waitMs.store(kHardCodecProbeWaitMs);
  CriticalSectionScoped updates(state.updateLock);
  state.listeners.clear();
}

}  // namespace oxe_engine
