/*
 * Maps capture indexes to captures for the whole process and serves them through the flat CapMgr_
 * functions. A caller first obtains an index and may store rates and sizes under it; a start then
 * builds the capture from a monitor, applies those settings and runs its thread. Functions that
 * act on a capture look it up under the registry lock, take a reference and work on it after that
 * lock is free, so a stop on another thread cannot delete it midway. The entry also remembers
 * which capture a reader has locked, and the unlock goes to that one.
 */
#include "dataconf/capture/capture_manager.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <new>
#include <vector>

#include "dataconf/capture/capture_log.h"
#include "dataconf/capture/capture_monitor.h"
#include "support/securec/securec.h"

namespace {

// A capture looked up in the registry, held by reference for the scope.
class CaptureHold {
 public:
  CaptureHold() = default;
  // Takes over a reference the caller already owns and adds none: GetCaptureInstance has called
  // AddRef before, and TakeLocked hands over the one the entry held.
  explicit CaptureHold(CCaptureBase* capture) : m_capture(capture) {}
  ~CaptureHold() {
    // This may be the last reference and so delete the capture, whose destructor can wait for the
    // buffer lock. A hold that owns a capture should therefore not end while the registry lock is
    // taken.
    if (m_capture != nullptr) m_capture->Release();
  }
  // The source is emptied, or both holds would release the same reference.
  CaptureHold(CaptureHold&& other) noexcept : m_capture(other.m_capture) { other.m_capture = nullptr; }
  CaptureHold& operator=(CaptureHold&& other) noexcept {
    // Without this test a self-move would give the reference up and leave the hold empty.
    if (this != &other) {
      if (m_capture != nullptr) m_capture->Release();
      m_capture = other.m_capture;
      other.m_capture = nullptr;
    }
    return *this;
  }
  CaptureHold(const CaptureHold&) = delete;
  CaptureHold& operator=(const CaptureHold&) = delete;

  CCaptureBase* get() const { return m_capture; }
  CCaptureBase* operator->() const { return m_capture; }
  explicit operator bool() const { return m_capture != nullptr; }

 private:
  CCaptureBase* m_capture = nullptr;
};

}  // namespace

// One capture index's entry ("pCapMgr" in the logs).
struct CapMgrEntry {
  CCaptureBase* pCapture = nullptr;  // one reference owned
  // 0 means that no rate was set: a start then leaves the capture at its own default of 3.
  uint32_t frameRate = 0;
  // Width and height count when both are non-zero; otherwise a start leaves the capture's size
  // alone.
  uint32_t frameWidth = 0;
  uint32_t frameHeight = 0;
  uint8_t supportDownSample = 0;
  // The capture whose buffer lock a reader holds (one reference owned), so
  // that the unlock reaches it even after a stop or a replacement.
  CCaptureBase* locked = nullptr;
};

// The process-wide registry of monitors and capture entries. Its lock
// guards the lists only: nothing logs, constructs a capture or calls into
// one while holding it, so it never orders itself against another lock.
class CMonitorManager {
 public:
  static CMonitorManager* GetInstance();

  uint32_t GetMonitorCount();
  bool GetMonitorInfo(uint32_t monitorIndex, MonitorInfoRecord* record);
  void CreateMonitor(uint32_t width, uint32_t height, uint32_t bitCount);
  void DestroyMonitor();
  uint32_t GenerateCaptureIndex();

  // The entry's capture, held; empty (with the lookup's warning) for an
  // unknown index, empty for an entry without capture.
  CaptureHold GetCaptureInstance(uint32_t captureIndex);
  // Runs `fn(entry)` under the registry lock; false (with the warning)
  // for an unknown index.
  template <typename Fn>
  bool WithEntry(uint32_t captureIndex, Fn fn) {
    {
      std::lock_guard<std::mutex> hold(m_mutex);
      CapMgrEntry* entry = FindEntry(captureIndex);
      if (entry != nullptr) {
        // Runs with m_mutex held. That mutex is not recursive, so fn must not call back into this
        // class; the callers here just copy fields in or out.
        fn(*entry);
        return true;
      }
    }
    // Logged after the inner block has released the lock, in keeping with the rule that nothing
    // logs under it.
    CAP_LOG(MC_LOG_WARNING) << "CMonitorManager::GetCaptureMgr dwCaptureIndex:" << captureIndex;
    return false;
  }

  // Creates or keeps the entry's capture. `replaced` receives a capture
  // that must be stopped (outside the registry lock) and released.
  bool AddCaptureInstance(uint32_t captureIndex, uint32_t monitorIndex, uint32_t captureType,
                          uint32_t shareType, uint32_t customVersion, uint32_t captureMode,
                          CaptureHold* replaced);
  // Takes `capture` out of the entry when it is still there.
  void DeleteCaptureInstance(uint32_t captureIndex, CCaptureBase* capture);
  // Records the capture whose buffer a reader locked / takes it back.
  void SetLocked(uint32_t captureIndex, CCaptureBase* capture);
  CaptureHold TakeLocked(uint32_t captureIndex);

 private:
  CMonitorManager() = default;
  void UpdateMonitors();
  CapMgrEntry* FindEntry(uint32_t captureIndex);

  std::mutex m_mutex;
  // Owned by the registry. The pointers are used under m_mutex and not given out, so a list that
  // has been swapped out can be deleted without the lock.
  std::vector<CMonitor*> m_monitors;
  // No method erases an entry: an index stays known after its capture has stopped, and the stored
  // settings serve the next start.
  std::map<uint32_t, CapMgrEntry*> m_captures;
  uint32_t m_nextIndex = 0;
};

namespace {
std::mutex g_instanceMutex;
// Created on first use and not deleted afterwards, so a pointer returned by GetInstance stays
// valid.
CMonitorManager* g_instance = nullptr;
}  // namespace

CMonitorManager* CMonitorManager::GetInstance() {
  CMonitorManager* created = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_instanceMutex);
    // Calls after the first successful one end here. When the allocation fails the pointer stays
    // null, and the next call tries again.
    if (g_instance != nullptr) return g_instance;
    created = g_instance = new (std::nothrow) CMonitorManager();
  }
  if (created == nullptr) {
    CAP_LOG(MC_LOG_ERROR) << "m_monitorMgrInstance new fail";
    return nullptr;
  }
  // Done by the one call that created the object and after g_instanceMutex is released, since it
  // logs and takes the registry lock.
  created->UpdateMonitors();
  return created;
}

void CMonitorManager::UpdateMonitors() {
  CAP_LOG(MC_LOG_INFO) << "CMonitorManager::UpdateMonitors... Begin";
  CAP_STEP(CAP_STEP_MONITOR, "begin to update monitor information");
  std::vector<CMonitor*> old;
  {
    std::lock_guard<std::mutex> hold(m_mutex);
    // Once the list is swapped out no other thread can reach these monitors, so they are deleted
    // after the lock is released. The registry's list is left empty; CreateMonitor fills it.
    old.swap(m_monitors);
  }
  for (CMonitor* monitor : old) delete monitor;
  CAP_STEP(CAP_STEP_MONITOR, "update monitor information end");
  CAP_LOG(MC_LOG_INFO) << "CMonitorManager::UpdateMonitors... End";
}

// The caller holds m_mutex, and may read or change the entry just as long as it does.
CapMgrEntry* CMonitorManager::FindEntry(uint32_t captureIndex) {
  auto it = m_captures.find(captureIndex);
  return it == m_captures.end() ? nullptr : it->second;
}

uint32_t CMonitorManager::GetMonitorCount() {
  std::lock_guard<std::mutex> hold(m_mutex);
  return static_cast<uint32_t>(m_monitors.size());
}

bool CMonitorManager::GetMonitorInfo(uint32_t monitorIndex, MonitorInfoRecord* record) {
  size_t count = 0;
  std::string name;
  CapRect rect{0, 0, 0, 0};
  bool primary = false;
  {
    std::lock_guard<std::mutex> hold(m_mutex);
    count = m_monitors.size();
    if (monitorIndex < count) {
      const CMonitor* monitor = m_monitors[monitorIndex];
      // Values are copied out, not the pointer: DestroyMonitor may delete the monitor as soon as
      // the lock is free.
      name = monitor->GetName();
      rect = monitor->GetRect();
      primary = monitor->IsPrimary();
    }
  }
  CAP_LOG(monitorIndex < count ? MC_LOG_INFO : MC_LOG_WARNING)
      << "CMonitorManager::GetMonitor monitor.size=" << static_cast<unsigned long>(count)
      << ", index=" << monitorIndex;
  // The record has not been written to yet, so on failure it stays as the caller prepared it.
  if (monitorIndex >= count) return false;
  record->index = monitorIndex;
  (void)strncpy_s(record->name, sizeof(record->name), name.c_str(), sizeof(record->name) - 1);
  // The count passed above is one less than the field, so a long name is cut instead of refused.
  // The terminator is set here whatever the copy returned.
  record->name[sizeof(record->name) - 1] = '\0';
  record->rect = rect;
  CAP_LOG(MC_LOG_INFO) << "CMonitor::GetMonitorRect rect.left = " << rect.left << ", rect.top = " << rect.top
                       << ", rect.right = " << rect.right << ", rect.bottom = " << rect.bottom;
  record->reserved = 0;
  record->bitsPerPixel = 32;
  record->primary = primary ? 1 : 0;
  return true;
}

void CMonitorManager::CreateMonitor(uint32_t width, uint32_t height, uint32_t bitCount) {
  CAP_LOG(MC_LOG_INFO) << "CMonitorManager::CreateMonitor,nWidth=" << width << ",nHeight=" << height
                       << ", nBitCount=" << bitCount << ", nIndex=" << 0;
  CMonitor* monitor = new (std::nothrow) CMonitor(0, width, height, bitCount);
  if (monitor == nullptr) {
    CAP_LOG(MC_LOG_ERROR) << "pMonitor is null.";
    return;
  }
  std::lock_guard<std::mutex> hold(m_mutex);
  // The position in this list is what callers pass as monitorIndex; it is separate from the index
  // stored in the monitor itself.
  m_monitors.push_back(monitor);
}

void CMonitorManager::DestroyMonitor() {
  CAP_LOG(MC_LOG_INFO) << "CMonitorManager::DestroyMonitor";
  std::vector<CMonitor*> old;
  {
    std::lock_guard<std::mutex> hold(m_mutex);
    old.swap(m_monitors);
  }
  for (CMonitor* monitor : old) delete monitor;
}

uint32_t CMonitorManager::GenerateCaptureIndex() {
  CAP_STEP(CAP_STEP_CREATE, "begin to create capture");
  CapMgrEntry* entry = new (std::nothrow) CapMgrEntry();
  uint32_t index = 0;
  {
    std::lock_guard<std::mutex> hold(m_mutex);
    // A number is used up when an entry goes in. After indexes 0 and 1, a failed allocation
    // returns 2 with no entry behind it, so lookups of 2 warn, and the next successful call gets 2
    // as well.
    index = m_nextIndex;
    if (entry != nullptr) {
      m_captures[index] = entry;
      ++m_nextIndex;
    }
  }
  if (entry == nullptr) {
    CAP_LOG(MC_LOG_ERROR) << "pCapMgr is null.";
    return index;
  }
  CAP_LOG(MC_LOG_INFO) << "CAPTURE_MANAGER_API GenerateCaptureIndex capture index: " << index;
  CAP_STEP_WITH(CAP_STEP_CREATE, "create capture end") << "[CapIndex:" << index << "]";
  return index;
}

CaptureHold CMonitorManager::GetCaptureInstance(uint32_t captureIndex) {
  {
    std::lock_guard<std::mutex> hold(m_mutex);
    CapMgrEntry* entry = FindEntry(captureIndex);
    if (entry != nullptr) {
      // A known index without a capture is the normal state before a start and after a stop, so it
      // gives an empty hold and no warning.
      if (entry->pCapture == nullptr) return CaptureHold();
      // Counted while the lock still keeps the entry's own reference in place. Once the lock is
      // free, DeleteCaptureInstance on another thread could drop the last reference and leave the
      // pointer dangling.
      entry->pCapture->AddRef();
      return CaptureHold(entry->pCapture);
    }
  }
  CAP_LOG(MC_LOG_WARNING) << "CMonitorManager::GetCaptureInstance dwCaptureIndex:" << captureIndex;
  return CaptureHold();
}

bool CMonitorManager::AddCaptureInstance(uint32_t captureIndex, uint32_t monitorIndex, uint32_t captureType,
                                         uint32_t shareType, uint32_t customVersion, uint32_t captureMode,
                                         CaptureHold* replaced) {
  CAP_LOG(MC_LOG_INFO) << "CMonitorManager::AddCaptureInstance dwCaptureIndex:" << captureIndex
                       << ", dwMonitorIndex:" << monitorIndex << ", nCaptureType:" << captureType
                       << ", nShareType:" << shareType << ", dwCustomVersion:" << customVersion
                       << ", eCapMode:" << captureMode;
  // The case is decided under the lock and carried out of it in this value, so that the log lines
  // can follow after the release.
  enum { kOk, kNoMonitor, kNoEntry, kKept } outcome = kOk;
  CapRect rect{0, 0, 0, 0};
  uint32_t ownIndex = 0;
  uint32_t bitCount = 0;
  {
    std::lock_guard<std::mutex> hold(m_mutex);
    CapMgrEntry* entry = FindEntry(captureIndex);
    // Tested before the entry is changed, so a wrong monitor index leaves the present capture in
    // place and running.
    if (monitorIndex >= m_monitors.size()) {
      outcome = kNoMonitor;
    } else if (entry == nullptr) {
      outcome = kNoEntry;
    } else {
      const CMonitor* monitor = m_monitors[monitorIndex];
      rect = monitor->GetRect();
      // A capture records the monitor's own index when it is built. The match below therefore
      // compares with this value and not with the list position.
      ownIndex = monitor->GetIndex();
      bitCount = monitor->GetBitCount();
      CCaptureBase* existing = entry->pCapture;
      // Same monitor, type, share type and version: the present capture serves the new start. The
      // capture mode is not part of the match, so a kept capture stays in the mode it had.
      if (existing != nullptr && existing->GetMonitorIndex() == ownIndex &&
          existing->GetCaptureType() == captureType && existing->GetShareType() == shareType &&
          existing->GetCustomVersion() == customVersion) {
        outcome = kKept;
      } else if (existing != nullptr) {
        // Stopped by the caller once the registry is free again.
        *replaced = CaptureHold(existing);
        // The hold has taken over the entry's reference, so the pointer is cleared without a
        // Release. The caller must pass replaced in empty, as CapMgr_StartCapture does; otherwise
        // the assignment would release a capture under the registry lock.
        entry->pCapture = nullptr;
      }
    }
  }
  switch (outcome) {
    case kNoMonitor:
      CAP_LOG(MC_LOG_ERROR) << "CMonitorManager::AddCaptureInstance() Invalid monitor index! dwMonitorIndex:"
                            << monitorIndex;
      return false;
    case kNoEntry:
      CAP_LOG(MC_LOG_ERROR) << "CMonitorManager::AddCaptureInstance() dwCaptureIndex:" << captureIndex;
      return false;
    case kKept:
      CAP_LOG(MC_LOG_ERROR) << "CMonitorManager::AddCaptureInstance()... Capture is already existed!";
      // Counts as success: the caller applies the stored settings to the kept capture and starts
      // it, which returns CAP_START_OK when its thread already runs.
      return true;
    case kOk:
      break;
  }
  // Checked after the exchange above. With an unsupported type a former capture has already moved
  // into replaced, and the caller has to stop it although this returns false.
  if (captureType != CAP_TYPE_EXTERNAL) {
    CAP_LOG(MC_LOG_ERROR) << "CMonitorManager::AddCaptureInstance() Capture Type Error! nCaptureType:"
                          << captureType;
    return false;
  }
  // Built from a copy of the monitor outside the lock (its buffer is a
  // whole screen); installed only into an entry that is still empty.
  const CMonitor copy(ownIndex, CapRectSpan(rect.right, rect.left), CapRectSpan(rect.bottom, rect.top), bitCount);
  // The constructor reads the monitor's index and rectangle and keeps no pointer to it, so the
  // local copy may end with this function. It also allocates the buffer, about 10 MB for 1080 x
  // 2340.
  CCaptureBase* capture = new (std::nothrow) CCaptureBase(&copy, captureType, shareType);
  // Returns true with the entry still empty. CapMgr_StartCapture then finds no capture and answers
  // CAP_START_FAILED.
  if (capture == nullptr) return true;
  // Set before other threads can find the capture, because the version is a plain field and not an
  // atomic.
  capture->SetCustomVersion(customVersion);
  capture->SetCaptureMode(captureMode);
  bool installed = false;
  {
    std::lock_guard<std::mutex> hold(m_mutex);
    CapMgrEntry* entry = FindEntry(captureIndex);
    // The lock was free during construction, so another start may have filled the entry in the
    // meantime. The first one installed wins.
    if (entry != nullptr && entry->pCapture == nullptr) {
      entry->pCapture = capture;
      installed = true;
    }
  }
  // The reference from construction is the sole one, so this deletes the unused capture. The
  // caller's next lookup returns whatever capture the entry holds by then.
  if (!installed) capture->Release();
  return true;
}

void CMonitorManager::DeleteCaptureInstance(uint32_t captureIndex, CCaptureBase* capture) {
  CAP_LOG(MC_LOG_INFO) << "CMonitorManager::DeleteCaptureInstance... dwCaptureIndex:" << captureIndex;
  CCaptureBase* dropped = nullptr;
  CapMgrEntry* entry = nullptr;
  {
    std::lock_guard<std::mutex> hold(m_mutex);
    entry = FindEntry(captureIndex);
    if (entry == nullptr) return;
    // A capture that another call has put in or taken out in the meantime is left alone. When two
    // stops of one capture overlap, the second finds no match and the entry's reference is dropped
    // once.
    if (entry->pCapture == capture) {
      dropped = capture;
      entry->pCapture = nullptr;
    }
  }
  CAP_LOG(MC_LOG_INFO) << "CMonitorManager::DeleteCaptureInstance... pCapMgr:" << CapLogAddr(entry)
                       << ", pCapture:" << CapLogAddr(capture);
  // Outside the lock, because this can delete the capture, and its destructor may wait for a
  // reader.
  if (dropped != nullptr) dropped->Release();
}

void CMonitorManager::SetLocked(uint32_t captureIndex, CCaptureBase* capture) {
  CCaptureBase* previous = nullptr;
  {
    std::lock_guard<std::mutex> hold(m_mutex);
    auto it = m_captures.find(captureIndex);
    if (it == m_captures.end()) return;
    // A reference of its own beside the caller's: it keeps the capture, and with it the held
    // buffer lock, alive until TakeLocked, even if a stop empties pCapture first.
    capture->AddRef();
    previous = it->second->locked;
    it->second->locked = capture;
  }
  // The replaced pointer owned a reference too; it is given back after the registry lock is free.
  if (previous != nullptr) previous->Release();
}

CaptureHold CMonitorManager::TakeLocked(uint32_t captureIndex) {
  std::lock_guard<std::mutex> hold(m_mutex);
  auto it = m_captures.find(captureIndex);
  if (it == m_captures.end()) return CaptureHold();
  CCaptureBase* locked = it->second->locked;
  // Cleared as it is taken, so a second unlock in a row finds nothing and does not release a
  // buffer lock that is no longer held.
  it->second->locked = nullptr;
  return CaptureHold(locked);
}

// ---- the flat interface -------------------------------------------------------

namespace {

CMonitorManager* Registry(const char* function) {
  CMonitorManager* manager = CMonitorManager::GetInstance();
  if (manager == nullptr) CAP_LOG(MC_LOG_ERROR) << "CAPTURE_MANAGER_API " << function << ", monitorManager is nullptr";
  return manager;
}

CaptureHold CaptureOf(uint32_t captureIndex, const char* function) {
  CMonitorManager* manager = Registry(function);
  // An empty hold stands for no registry, an unknown index or an index without a capture; callers
  // of this function do not tell the three apart.
  return manager != nullptr ? manager->GetCaptureInstance(captureIndex) : CaptureHold();
}

}  // namespace

uint32_t CapMgr_GetMonitorCount() {
  CAP_LOG(MC_LOG_INFO) << "CAPTURE_MANAGER_API GetMonitorCount...";
  CMonitorManager* manager = Registry("GetMonitorCount");
  return manager != nullptr ? manager->GetMonitorCount() : 0;
}

bool CapMgr_GetMonitorInfo(uint32_t monitorIndex, MonitorInfoRecord* record) {
  CAP_LOG(MC_LOG_INFO) << "CAPTURE_MANAGER_API GetMonitorInformation...";
  if (record == nullptr) {
    CAP_LOG(MC_LOG_ERROR) << "GetMonitorInformation()... pMonitorInfo is NULL!";
    return false;
  }
  (void)memset_s(record, sizeof(*record), 0, sizeof(*record));
  CMonitorManager* manager = Registry("GetMonitorInformation");
  // The record has been zeroed above, so a failure leaves zeros and not the fields of an earlier
  // call.
  if (manager == nullptr || !manager->GetMonitorInfo(monitorIndex, record)) return false;
  CAP_LOG(MC_LOG_INFO) << "GetMonitorInformation()... Name:" << record->name << ", Index:" << record->index
                       << ", BitsPerPixel:" << record->bitsPerPixel
                       << ", Primary:" << (record->primary != 0 ? "true" : "false");
  return true;
}

uint32_t CapMgr_GenerateCaptureIndex() {
  CMonitorManager* manager = Registry("GenerateCaptureIndex");
  return manager != nullptr ? manager->GenerateCaptureIndex() : 0;
}

void CapMgr_GenerateMonitor(uint32_t width, uint32_t height, uint32_t bitCount) {
  CAP_LOG(MC_LOG_INFO) << "CAPTURE_MANAGER_API GenerateMonitor width:" << width << ", height:" << height
                       << ", bitcount:" << bitCount;
  CMonitorManager* manager = Registry("GenerateMonitor");
  if (manager != nullptr) manager->CreateMonitor(width, height, bitCount);
}

void CapMgr_DestroyMonitor() {
  CAP_LOG(MC_LOG_INFO) << "CAPTURE_MANAGER_API DestroyMonitor...";
  CMonitorManager* manager = Registry("DestroyMonitor");
  if (manager != nullptr) manager->DestroyMonitor();
}

void CapMgr_UpdateMonitor() { CAP_LOG(MC_LOG_INFO) << "CAPTURE_MANAGER_API UpdateMonitor..."; }

void CapMgr_OnMonitorInfoChange() { CAP_LOG(MC_LOG_INFO) << "CAPTURE_MANAGER_API OnMonitorInfoChange..."; }

bool CapMgr_SetMaxFrameRate(uint32_t captureIndex, uint32_t rate) {
  if (rate == 0) {
    CAP_LOG(MC_LOG_ERROR) << "CapMgr_SetMaxFrameRate invalid framerate: " << rate
                          << ", capture index: " << captureIndex;
    return false;
  }
  CAP_LOG(MC_LOG_INFO) << "CAPTURE_MANAGER_API CapMgr_SetMaxFrameRate capture index: " << captureIndex
                       << ", framerate: " << rate;
  CMonitorManager* manager = Registry("CapMgr_SetMaxFrameRate");
  if (manager == nullptr) return false;
  // Limited before the cast to a signed type below: 3,000,000,000 would turn negative there, but
  // arrives as 30.
  const uint32_t applied = std::min(rate, CCaptureBase::kMaxFrameRate);
  // Stored in the entry first, so that a capture built by a later start gets it. When there is no
  // capture yet, storing is the whole job and the call returns true.
  if (!manager->WithEntry(captureIndex, [applied](CapMgrEntry& entry) { entry.frameRate = applied; })) {
    return false;
  }
  CaptureHold capture = manager->GetCaptureInstance(captureIndex);
  return capture ? capture->SetMaxFrameRate(static_cast<int32_t>(applied)) : true;
}

namespace {

// The capture's value, or the entry's frame rate when it has no capture.
uint32_t RateOf(uint32_t captureIndex, const char* name, bool maximum) {
  CMonitorManager* manager = Registry(name);
  if (manager == nullptr) return 0;
  uint32_t rate = 0;
  CaptureHold capture = manager->GetCaptureInstance(captureIndex);
  // Without a capture the maximum and the current rate are the same stored value, or 0 when none
  // was set or the index is unknown.
  if (capture) {
    rate = maximum ? capture->GetMaxFrameRate() : capture->GetCurFrameRate();
  } else {
    (void)manager->WithEntry(captureIndex, [&rate](CapMgrEntry& entry) { rate = entry.frameRate; });
  }
  CAP_LOG(MC_LOG_INFO) << "CAPTURE_MANAGER_API " << name << " capture index: " << captureIndex
                       << ", iFrameRate: " << rate;
  return rate;
}

}  // namespace

uint32_t CapMgr_GetMaxFrameRate(uint32_t captureIndex) {
  return RateOf(captureIndex, "CapMgr_GetMaxFrameRate", true);
}

uint32_t CapMgr_GetCurFrameRate(uint32_t captureIndex) {
  return RateOf(captureIndex, "CapMgr_GetCurFrameRate", false);
}

bool CapMgr_UpdateFrameRate(uint32_t captureIndex, uint32_t rate) {
  CAP_LOG(MC_LOG_INFO) << "CAPTURE_MANAGER_API CapMgr_UpdateFrameRate capture index: " << captureIndex
                       << ", framerate: " << rate;
  if (rate == 0) {
    CAP_LOG(MC_LOG_ERROR) << "CapMgr_UpdateFrameRate invalid framerate: " << rate
                          << ", capture index:" << captureIndex;
    return false;
  }
  CMonitorManager* manager = Registry("CapMgr_UpdateFrameRate");
  if (manager == nullptr) return false;
  if (!manager->WithEntry(captureIndex, [rate](CapMgrEntry& entry) { entry.frameRate = rate; })) return false;
  // Looked up separately and not inside the lambda, because UpdateFrameRate logs and has to run
  // with the registry lock free.
  CaptureHold capture = manager->GetCaptureInstance(captureIndex);
  return capture ? capture->UpdateFrameRate(rate) : true;
}

uint32_t CapMgr_GetCapFailResult(uint32_t captureIndex) {
  CaptureHold capture = CaptureOf(captureIndex, "CapMgr_GetCapFailResult");
  const uint32_t result = capture ? capture->GetCapFailResult() : 0;
  CAP_LOG(MC_LOG_INFO) << "CAPTURE_MANAGER_API CapMgr_GetCapFailResult capture index: " << captureIndex
                       << ", iCapFailResult: " << result;
  return result;
}

uint32_t CapMgr_StartCapture(uint32_t captureIndex, uint32_t monitorIndex, uint32_t captureType,
                             uint32_t shareType, uint32_t customVersion, uint32_t captureMode) {
  CAP_STEP_WITH(CAP_STEP_START, "begin to start capture")
      << "[CapIndex:" << captureIndex << ", MonitorIndex:" << monitorIndex << ", CapType:" << captureType
      << ", ShareType:" << shareType << ", CustomVer:" << customVersion << "]";
  CMonitorManager* manager = Registry("CapMgr_StartCapture");
  if (manager == nullptr) return CAP_START_FAILED;
  // A local snapshot of the settings, used after the registry lock is released. Its two capture
  // pointers stay null, so it owns nothing.
  CapMgrEntry settings;
  if (!manager->WithEntry(captureIndex, [&settings](CapMgrEntry& entry) {
        settings.frameRate = entry.frameRate;
        settings.frameWidth = entry.frameWidth;
        settings.frameHeight = entry.frameHeight;
        settings.supportDownSample = entry.supportDownSample;
      })) {
    return CAP_START_FAILED;
  }
  CaptureHold replaced;
  const bool added = manager->AddCaptureInstance(captureIndex, monitorIndex, captureType, shareType,
                                                 customVersion, captureMode, &replaced);
  // Handled before the result is looked at: a call that failed on the capture type may already
  // have taken the old capture out, and its thread still has to be stopped. The join here also
  // means that the old thread has ended before a new one is created below.
  if (replaced) {
    replaced->StopCapture();
    // The entry no longer points at this capture, so no reference is dropped here. The one in
    // replaced goes at the end of this function; if a reader still has the buffer locked, the
    // capture lives on until the unlock.
    manager->DeleteCaptureInstance(captureIndex, replaced.get());
  }
  if (!added) {
    CAP_LOG(MC_LOG_WARNING) << "StartCapture()... AddCaptureInstance failed!";
    return CAP_START_FAILED;
  }
  uint32_t result = CAP_START_FAILED;
  uint32_t rate = 0;
  CaptureHold capture = manager->GetCaptureInstance(captureIndex);
  if (capture) {
    // The stored rate becomes the maximum, and the current rate can just go down with it. For a
    // new capture a stored 10 gives maximum 10 and current 3, while a stored 2 gives 2 for both.
    if (settings.frameRate != 0) (void)capture->SetMaxFrameRate(static_cast<int32_t>(settings.frameRate));
    // A size larger than the monitor is refused by SetFrameSize; the capture then starts with the
    // size it had.
    if (settings.frameWidth != 0 && settings.frameHeight != 0) {
      (void)capture->SetFrameSize(settings.frameWidth, settings.frameHeight);
    }
    capture->SetSupportDownSample(settings.supportDownSample != 0);
    // Comes after the settings so that the first cycle already runs under them. A kept capture
    // that is still running has taken them up as well.
    result = capture->StartCapture();
    rate = settings.frameRate;
  }
  CAP_STEP_WITH(CAP_STEP_START, "start capture end")
      << "[Ret:" << result << ", CapType:" << captureType << ", FrameRate:" << rate << "]";
  return result;
}

bool CapMgr_StopCapture(uint32_t captureIndex, bool flushWnd) {
  CMonitorManager* manager = Registry("CapMgr_StopCapture");
  if (manager == nullptr) return false;
  CaptureHold capture = manager->GetCaptureInstance(captureIndex);
  CAP_STEP_WITH(CAP_STEP_STOP, "begin to stop capture")
      << "[CapIndex:" << captureIndex << ", FlushWnd:" << flushWnd << ", pCapture:" << CapLogAddr(capture.get())
      << "]";
  if (!capture) return false;
  // The thread is joined before the entry is emptied, so lookups still find the capture during the
  // wait. The hold keeps it alive through both steps, even if another stop drops the entry's
  // reference first.
  capture->StopCapture();
  manager->DeleteCaptureInstance(captureIndex, capture.get());
  CAP_STEP_WITH(CAP_STEP_STOP, "stop capture end") << "[Ret: true]";
  return true;
}

bool CapMgr_PauseCapture(uint32_t captureIndex) {
  CAP_LOG(MC_LOG_INFO) << "CAPTURE_MANAGER_API PauseCapture capture index: " << captureIndex;
  CaptureHold capture = CaptureOf(captureIndex, "PauseCapture");
  // False without a capture, and also when the capture was paused already; true reports a change
  // of state.
  return capture ? capture->PauseCapture(true) : false;
}

bool CapMgr_ResumeCapture(uint32_t captureIndex) {
  CAP_LOG(MC_LOG_INFO) << "CAPTURE_MANAGER_API ResumeCapture capture index: " << captureIndex;
  CaptureHold capture = CaptureOf(captureIndex, "ResumeCapture");
  return capture ? capture->PauseCapture(false) : false;
}

bool CapMgr_IsSerialMode(uint32_t captureIndex) {
  CaptureHold capture = CaptureOf(captureIndex, "IsSerialMode");
  return capture ? capture->GetCaptureMode() == CAP_MODE_SERIAL : false;
}

ScreenBufferInfo CapMgr_LockScreenBuffer(uint32_t captureIndex, bool* yuvUpdated) {
  ScreenBufferInfo info{nullptr, 0, 0, 0, 0};
  CMonitorManager* manager = Registry("LockScreenBuffer");
  if (manager == nullptr) return info;
  CaptureHold capture = manager->GetCaptureInstance(captureIndex);
  if (!capture) return info;
  info = capture->LockScreenBuffer(yuvUpdated);
  // Recorded when data came back, since in the other cases LockScreenBuffer holds no lock to undo.
  // The registry lock is taken here while the buffer lock is held, so code under the registry lock
  // must not wait for a buffer lock, or the two could block each other.
  if (info.pScreenData != nullptr) manager->SetLocked(captureIndex, capture.get());
  return info;
}

uint32_t CapMgr_UnlockScreenBuffer(uint32_t captureIndex) {
  CMonitorManager* manager = Registry("UnlockScreenBuffer");
  if (manager == nullptr) return 0;
  // Goes by the recorded capture and not by pCapture, which may by now be empty or a newer capture
  // whose buffer lock this reader does not hold.
  CaptureHold locked = manager->TakeLocked(captureIndex);
  // The unlock runs before the hold ends. If a stop has already dropped the entry's reference, the
  // buffer lock is thus free before the capture is deleted.
  return locked ? locked->UnlockScreenBuffer() : 0;
}

void CapMgr_UpdateScreenBuffer(uint32_t captureIndex, const void* data, uint32_t length) {
  MC_LOG_OPER(MC_LOG_INFO) << "[TCSS]" << "CAPTURE_MANAGER_API UpdateScreenBuffer  capture index: "
                           << captureIndex << ", bmp length:" << length;
  CaptureHold capture = CaptureOf(captureIndex, "UpdateScreenBuffer");
  if (capture) capture->UpdateBuffer(data, length);
}

void CapMgr_UpdateYuvDataBuffer(uint32_t captureIndex, uint32_t width, uint32_t height,
                                const uint8_t* const planes[3], const uint32_t lengths[3],
                                const uint32_t rowStrides[3], const uint32_t pixelStrides[3],
                                uint32_t planeCount) {
  // Tests the arrays themselves; the plane pointers inside them are checked by CopyYuvPlanes.
  if (planes == nullptr || lengths == nullptr || rowStrides == nullptr || pixelStrides == nullptr) {
    CAP_LOG(MC_LOG_ERROR) << "UpdateYuvDataBuffer, srcAddr is NULL... dataindex = " << 0;
    return;
  }
  CaptureHold capture = CaptureOf(captureIndex, "UpdateYuvDataBuffer");
  if (!capture) return;
  CapYuvPlanes yuv{};
  // Three elements are read from each array whatever planeCount says, so callers must pass arrays
  // of at least three. A count below 3 is refused later, in CopyYuvPlanes.
  for (int i = 0; i < 3; ++i) {
    yuv.planes[i] = planes[i];
    yuv.lengths[i] = lengths[i];
    yuv.rowStrides[i] = rowStrides[i];
    yuv.pixelStrides[i] = pixelStrides[i];
  }
  yuv.planeCount = planeCount;
  capture->UpdateYuvDataBuffer(width, height, yuv);
}

bool CapMgr_SetCaptureFrameSize(uint32_t captureIndex, uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) {
    CAP_LOG(MC_LOG_ERROR) << "SetCaptureFrameSize invalid stSize! cap index: " << captureIndex << ", w: " << width
                          << ", h: " << height;
    return false;
  }
  CAP_LOG(MC_LOG_INFO) << "SetCaptureFrameSize cap index: " << captureIndex << ", w: " << width
                       << ", h: " << height;
  CMonitorManager* manager = Registry("SetCaptureFrameSize");
  if (manager == nullptr) return false;
  if (!manager->WithEntry(captureIndex, [width, height](CapMgrEntry& entry) {
        entry.frameWidth = width;
        entry.frameHeight = height;
      })) {
    return false;
  }
  CaptureHold capture = manager->GetCaptureInstance(captureIndex);
  // Unlike the rate calls this is false without a capture, yet the size is already in the entry
  // and the next start applies it.
  return capture ? capture->SetFrameSize(width, height) : false;
}

void CapMgr_UpdateMotionType(uint32_t captureIndex, uint32_t type, bool resetCapture) {
  CAP_LOG(MC_LOG_INFO) << "CAPTURE_MANAGER_API CapMgr_UpdateMotionType capture index: " << captureIndex
                       << ", type: " << type << ", bResetCapture:" << resetCapture;
  CaptureHold capture = CaptureOf(captureIndex, "CapMgr_UpdateMotionType");
  // A restart joins the capture thread, so this call can block for what is left of its sleep: up
  // to 334 ms at rate 3, up to 500 ms while paused.
  if (capture) capture->UpdateMotionType(type, resetCapture);
}

void CapMgr_UpdateCapMornitorInfo(uint32_t captureIndex, int32_t left, int32_t top, int32_t right,
                                  int32_t bottom) {
  CAP_LOG(MC_LOG_INFO) << "capture index: " << captureIndex;
  CaptureHold capture = CaptureOf(captureIndex, "CapMgr_UpdateCapMornitorInfo");
  if (capture) capture->UpdateCapMonitorInfo(left, top, right, bottom);
}

uint32_t CapMgr_GetCaptureFrameCount(uint32_t captureIndex) {
  CaptureHold capture = CaptureOf(captureIndex, "CapMgr_GetCaptureFrameCount");
  // 0 stands both for no capture and for one that has not counted a cycle yet.
  return capture ? capture->GetFrameCount() : 0;
}

bool CapMgr_IsCaptureRunning(uint32_t captureIndex) {
  CaptureHold capture = CaptureOf(captureIndex, "CapMgr_IsCaptureRunning");
  return capture ? capture->IsRunning() : false;
}

bool CapMgrTestIsBufferLockFree(uint32_t captureIndex) {
  CaptureHold capture = CaptureOf(captureIndex, "CapMgrTestIsBufferLockFree");
  // After a stop the entry is empty, so this is true even while a reader still holds the stopped
  // capture's buffer.
  return capture ? capture->IsBufferLockFree() : true;
}
