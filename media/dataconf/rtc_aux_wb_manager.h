// CRTCAuxWbManager: the state of the local whiteboard share of the one aux
// conference. It creates the whiteboard document and its first page in the
// conference's document-share component (component 512), announces the
// loaded component, follows the current page the conference reports, sizes
// the canvas for that page and tells the application about local page
// changes (event 1801, sub-code 50).
//
// One instance per process beside the aux manager (rtc_aux_manager.h),
// created on first use with every field 0 and never destroyed. The aux
// manager sets the conference handle at each join, calls the share
// operations from its native calls and conference messages, and reads the
// document and page ids for its annotation calls (rtc_aux_sdk_wrapper.h).
//
// Threads: the share operations run on the aux manager's callers' threads,
// HandleCurrentPageInd on the aux media session's queue thread. The manager
// takes no lock: every field is one word, written and read whole (atomic).
// The conference is called through the call wrappers and never while a lock
// of this side is held.
#ifndef MEDIA_DATACONF_RTC_AUX_WB_MANAGER_H
#define MEDIA_DATACONF_RTC_AUX_WB_MANAGER_H

#include <atomic>
#include <cstddef>
#include <cstdint>

// The size record of StartWbShare.
struct AuxWbSize {
  uint32_t width;
  uint32_t height;
};

// The record of sub-code 50 (352 bytes, zero past the named fields).
struct AuxWbLocalPage {
  uint32_t confHandle;
  uint32_t docId;
  uint32_t pageId;
  uint32_t zero;
  uint32_t sharing;  // 0 or 1
  uint8_t reserved[332];
};
static_assert(sizeof(AuxWbLocalPage) == 352, "local-page record is 352 bytes");

class CRTCAuxWbManager {
 public:
  static CRTCAuxWbManager* GetInstance();
  virtual ~CRTCAuxWbManager();

  // The conference of the current join (set by the aux manager's join;
  // the other fields survive a join).
  void SetConfHandle(uint64_t handle) { m_confHandle.store(handle); }
  uint64_t ConfHandle() const { return m_confHandle.load(); }
  // Current document and page (0: none) and whether a share runs.
  uint32_t DocId() const { return m_docID.load(); }
  uint32_t PageId() const { return m_pageID.load(); }
  bool IsSharing() const { return m_sharing.load() != 0; }

  // Starts a share with a new document and first page of `size` (an
  // AuxWbSize; null: nothing).
  void StartWbShare(const void* size);
  // Starts a share run through annotation messages: no document is made.
  void StartWbShareBoard();
  void CreateNewPageAndDoc(uint32_t width, uint32_t height);
  // Announces the document-share component as loaded and active.
  void PrepareWBSharing();
  // The conference's current page; a 0 id changes nothing.
  void HandleCurrentPageInd(uint32_t docId, uint32_t pageId);
  // Sets the canvas of component 512 to the current page's size, turned
  // for the odd orientation codes.
  void HandleCanvasSizeForIOS();
  // Reports the local current page to the application (sub-code 50).
  void HandleCurrentPageLocal();
  void StopWbShare();

  // Test control: every field back to 0.
  void ResetForTesting();

 protected:
  CRTCAuxWbManager() = default;

 private:
  std::atomic<uint64_t> m_confHandle{0};
  std::atomic<uint32_t> m_docID{0};
  std::atomic<uint32_t> m_pageID{0};
  std::atomic<uint32_t> m_sharing{0};
};

#endif  // MEDIA_DATACONF_RTC_AUX_WB_MANAGER_H
