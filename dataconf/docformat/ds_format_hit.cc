// Finding annotations under a point, inside a rectangle or across an
// erasing stroke; selecting and unselecting them; deleting one, several or
// all of a page's annotations. Hit lists are collected in the model's
// cache, which the caller reads until the next hit test.
#include <algorithm>
#include <new>

#include "dataconf/docformat/ds_annot_customer.h"
#include "dataconf/docformat/ds_format.h"
#include "dataconf/mcs/mc_log.h"

namespace {

// Highest mode the three list tests accept; they turn down anything outside 0 to 5 with
// DS_ERR_BAD_ARGUMENT before taking the lock.
constexpr int32_t kMaxHitMode = 5;
// Modes from here up also take annotations without DS_ANNOT_FLAG_CANBESELECTED. Modes 0 to 2 and 3
// to 5 thus share the same three owner filters and differ in that flag.
constexpr int32_t kFirstHitModeOfAll = 3;
// Number of ids by which AppendHit enlarges the cache at a time.
constexpr uint32_t kHitCacheStep = 20;

// Owner filter of a hit mode: 1 and 4 skip the user's own, 2 and 5 keep
// only them, 0 and 3 keep all.
template <typename UserNo>
bool PassesOwner(int32_t hitMode, UserNo annot_user, UserNo user) {
  // Both numbers have one type, so the caller picks the precision: AnnoHittestRect compares 32-bit
  // numbers, the other two tests full 64-bit ones.
  switch (hitMode) {
    case 1:
    case 4: return annot_user != user;
    case 2:
    case 5: return annot_user == user;
    default: return true;
  }
}

// Keeps the low 32 bits for the calls that take a 32-bit user number. Owners 0x100000005 and 5
// both give 5 and count as the same user there.
uint32_t LowUserNo(CDsAnnotation* annot) { return static_cast<uint32_t>(annot->GetUserNo()); }

// Lets a rectangle be dragged in any direction: left 30 and right 10 become left 10 and right 30,
// and top and bottom are ordered in the same way.
DsRect Normalised(const DsRect& r) {
  return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
          std::max(r.top, r.bottom)};
}

// Calls `visit` for every annotation of the page's tables, in order.
template <typename Visit>
void ForEachPageAnnot(CDsPage* page, Visit visit) {
  // Table counts and element pointers are read afresh as the loops run, so `visit` must not add or
  // remove elements of this page.
  CDsAnnotationDets& dets = page->m_AnnotDets;
  for (int32_t t = 0; t < dets.TableCount(); ++t) {
    CDsDet* table = dets.Table(t);
    if (table == nullptr) continue;
    for (int32_t i = 0; i < table->Count(); ++i) {
      CDsDe* element = table->At(i);
      // The kind is checked first because the static_cast below has no check of its own; elements
      // of another kind are passed over.
      if (element != nullptr && element->GetDeKind() == DS_DE_KIND_ANNOTATION) {
        visit(static_cast<CDsAnnotation*>(element));
      }
    }
  }
}

// Runs one hit test over a page: resets the cache, appends every
// annotation `take` accepts and hands the cache out.
template <typename Take>
uint32_t CollectHits(CDsFormat* format, uint32_t docId, uint32_t pageId, const uint32_t** ids, uint32_t* count,
                     Take take) {
  // Callers hold m_csFormat, as both the page and the cache are shared. When the page isn't found,
  // its code is returned and the cache, `ids` and `count` are left untouched.
  uint32_t code = DS_OK;
  CDsPage* page = format->GetPageById(docId, pageId, &code);
  if (page == nullptr) return code;
  // Only the count goes back to zero. The buffer and its capacity are kept for reuse, so this hit
  // test overwrites the ids that an earlier caller was handed.
  format->m_cacheHitCount = 0;
  ForEachPageAnnot(page, [&](CDsAnnotation* annot) {
    if (take(annot)) (void)format->AppendHit(annot->GetDeID());
  });
  *ids = format->m_cacheHitDes;
  *count = static_cast<uint32_t>(format->m_cacheHitCount);
  // The cache pointer is handed out only after the walk, since AppendHit may have moved the buffer
  // during it. A page without hits gives DS_OK and a count of 0.
  return DS_OK;
}

}  // namespace

// --- Hit tests -------------------------------------------------------------------

bool CDsFormat::AppendHit(uint32_t id) {
  // Grows only when full: with room for 20 ids, the 21st moves the list to a buffer of 40.
  if (m_cacheHitCount == m_cacheHitCapacity) {
    const int32_t capacity = m_cacheHitCapacity + static_cast<int32_t>(kHitCacheStep);
    uint32_t* grown = new (std::nothrow) uint32_t[static_cast<size_t>(capacity)];
    // On this path the old buffer, count and capacity are still in place, so the hits gathered so
    // far stay readable.
    if (grown == nullptr) {
      MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "newIds is null.";
      return false;
    }
    std::copy(m_cacheHitDes, m_cacheHitDes + m_cacheHitCount, grown);
    // Frees the buffer that earlier hit tests handed out, so a pointer kept from one of them
    // dangles from here on.
    delete[] m_cacheHitDes;
    m_cacheHitDes = grown;
    m_cacheHitCapacity = capacity;
  }
  m_cacheHitDes[m_cacheHitCount++] = id;
  return true;
}

// Turns the annotation, reports the edit and redraws. HitTest calls this with m_csFormat held, so
// the callback runs under the lock too.
void CDsFormat::RotateSelected(CDsPage* page, CDsAnnotation* annot, uint32_t docId, uint32_t pageId) {
  annot->Rotate();
  // The kept page picture still shows the old angle, so it is dropped before the redraw below.
  InvalidatePagePicture();
  const uint32_t id = annot->GetDeID();
  // The callback gets the address of a local holding a single id, which is valid only during the
  // call.
  if (m_pFormatCB != nullptr) m_pFormatCB->OnAnnotsEdit(m_sharerUserNo, docId, pageId, &id, 1, 0);
  RedrawCurrentPage();
  // The selection's frame was worked out for the old angle, so it is computed again once the
  // annotation has turned.
  page->CompMulSelected();
}

// Asks the selection first and the single annotations second. Returns the id of what was hit, or 0
// for no hit or no page; without a page, `hitCode` is not written. A press on a rotate button
// turns the annotation as part of the test.
uint32_t CDsFormat::HitTest(uint32_t docId, uint32_t pageId, DsPoint point, int32_t hitMode, uint32_t userNo,
                            int32_t* hitCode, uint16_t* annotType) {
  MC_Lock_Guard hold(m_csFormat);
  uint32_t code = DS_OK;
  CDsPage* page = GetPageById(docId, pageId, &code);
  if (page == nullptr) return 0;
  // The first answer concerns the frame around the selection; it is replaced below if the search
  // goes on to single annotations.
  int32_t hit = page->HitTestMulSelect(point);
  if (hitCode != nullptr) *hitCode = hit;
  // The page's lookup answers its last annotation when none is selected;
  // only a selected one answers for the selection's frame (which, with
  // nothing selected, lies at the page's origin).
  CDsAnnotation* selected = hit != DS_HIT_NONE ? page->GetSelectedAnnot() : nullptr;
  if (selected != nullptr && selected->IsSelected()) {
    // The frame's hit code doesn't tell whether this annotation's own button was pressed, so the
    // annotation is asked itself.
    if (selected->CanRotate() != 0 && selected->HitTest(point) == DS_HIT_ROTATE_BUTTON) {
      RotateSelected(page, selected, docId, pageId);
    }
    // A hit on the selection ends the test here: `hitMode` and `userNo` are not consulted and
    // `annotType` is not written.
    return selected->GetDeID();
  }
  CDsAnnotation* annot = page->HitTestAnnot(point, &hit);
  if (hitCode != nullptr) *hitCode = hit;
  if (annot != nullptr) {
    if (hit == DS_HIT_ROTATE_BUTTON && annot->CanRotate() != 0) RotateSelected(page, annot, docId, pageId);
    const bool own = LowUserNo(annot) == userNo;
    // Modes here are 0 for any owner, 1 for others' annotations and 2 for the user's own. With
    // userNo 7, an annotation owned by 7 passes modes 0 and 2 but not 1.
    if (hitMode == 0 || (hitMode == 1 && !own) || (hitMode == 2 && own)) {
      if (annotType != nullptr) *annotType = static_cast<uint16_t>(annot->GetAnnotType() & 0xFFFF);
      return annot->GetDeID();
    }
  }
  // Reached when nothing was hit or the owner filter turned the annotation down. The code stored
  // above may name a real hit, so it is reset to agree with the returned 0.
  if (hitCode != nullptr) *hitCode = DS_HIT_NONE;
  return 0;
}

bool CDsFormat::AnnoHittestRect(CDsAnnotation* annot, const DsRect* rect, int32_t hitMode, uint32_t userId) {
  MC_LOG(MC_LOG_DEBUG) << "[TCDS]" << "CDsFormat::AnnoHittestRect, hitMode =" << hitMode << ",userId = " << userId
                       << ",pAnnot = " << reinterpret_cast<uintptr_t>(annot);
  const uint16_t flags = annot->GetFlag();
  if ((flags & DS_ANNOT_FLAG_HIDDEN) != 0) return false;
  // An annotation that can't be selected is still found in modes 3 to 5.
  if ((flags & DS_ANNOT_FLAG_CANBESELECTED) == 0 && hitMode < kFirstHitModeOfAll) return false;
  // A null rectangle skips the geometry test, so every visible annotation that suits the mode and
  // owner is taken.
  if (rect != nullptr && annot->HitTestByRect(*rect) == 0) return false;
  return PassesOwner(hitMode, LowUserNo(annot), userId);
}

// Same tests as AnnoHittestRect, but the owner is compared over all 64 bits, so users whose
// numbers agree only in the low half are told apart.
bool CDsFormat::AnnoHittestRectByUserNo(CDsAnnotation* annot, const DsRect* rect, int32_t hitMode, uint64_t userNo) {
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::AnnoHittestRectByUserNo, hitMode =" << hitMode
                      << ",userNo = " << userNo << " AnnotUserNo = " << annot->GetUserNo();
  const uint16_t flags = annot->GetFlag();
  if ((flags & DS_ANNOT_FLAG_HIDDEN) != 0) return false;
  if ((flags & DS_ANNOT_FLAG_CANBESELECTED) == 0 && hitMode < kFirstHitModeOfAll) return false;
  if (rect != nullptr && annot->HitTestByRect(*rect) == 0) return false;
  return PassesOwner(hitMode, annot->GetUserNo(), userNo);
}

bool CDsFormat::AnnoHittestLine(CDsAnnotation* annot, DsPoint start, DsPoint end, int32_t hitMode, uint64_t userNo) {
  if ((annot->GetFlag() & DS_ANNOT_FLAG_CANBESELECTED) == 0 && hitMode < kFirstHitModeOfAll) return false;
  // Only the result 1 counts as crossed; any other value means no hit.
  if (annot->HitTestByLine(start, end) != 1) return false;
  return PassesOwner(hitMode, annot->GetUserNo(), userNo);
}

uint32_t CDsFormat::HitTestRect(uint32_t docId, uint32_t pageId, const DsRect* rect, int32_t hitMode,
                                uint32_t userId, const uint32_t** ids, uint32_t* count) {
  if (ids == nullptr || count == nullptr || hitMode < 0 || hitMode > kMaxHitMode) return DS_ERR_BAD_ARGUMENT;
  MC_Lock_Guard hold(m_csFormat);
  // Without a rectangle `normal` is just a placeholder, and `used` stays null to ask for the whole
  // page. The predicate keeps a pointer to this local, which holds because CollectHits has
  // finished with it before returning.
  const DsRect normal = rect != nullptr ? Normalised(*rect) : DsRect{};
  const DsRect* used = rect != nullptr ? &normal : nullptr;
  return CollectHits(this, docId, pageId, ids, count,
                     [&](CDsAnnotation* annot) { return AnnoHittestRect(annot, used, hitMode, userId); });
}

uint32_t CDsFormat::HitTestRectByUserNo(uint32_t docId, uint32_t pageId, const DsRect* rect, int32_t hitMode,
                                        uint64_t userNo, const uint32_t** ids, uint32_t* count) {
  if (ids == nullptr || count == nullptr || hitMode < 0 || hitMode > kMaxHitMode) return DS_ERR_BAD_ARGUMENT;
  MC_Lock_Guard hold(m_csFormat);
  const DsRect normal = rect != nullptr ? Normalised(*rect) : DsRect{};
  const DsRect* used = rect != nullptr ? &normal : nullptr;
  return CollectHits(this, docId, pageId, ids, count,
                     [&](CDsAnnotation* annot) { return AnnoHittestRectByUserNo(annot, used, hitMode, userNo); });
}

uint32_t CDsFormat::HitTestLine(uint32_t docId, uint32_t pageId, DsPoint start, DsPoint end, int32_t hitMode,
                                uint64_t userNo, const uint32_t** ids, uint32_t* count) {
  // Checked before the lock and the lookup, so a bad call changes neither the cache nor the
  // outputs.
  if (ids == nullptr || count == nullptr || hitMode < 0 || hitMode > kMaxHitMode) return DS_ERR_BAD_ARGUMENT;
  MC_Lock_Guard hold(m_csFormat);
  // The stroke's ends are passed on as given; they are not put in order, unlike a rectangle's
  // sides.
  return CollectHits(this, docId, pageId, ids, count,
                     [&](CDsAnnotation* annot) { return AnnoHittestLine(annot, start, end, hitMode, userNo); });
}

// --- Selection ---------------------------------------------------------------------

uint32_t CDsFormat::SelectAnnot(uint32_t docId, uint32_t pageId, uint32_t annotId) {
  MC_Lock_Guard hold(m_csFormat);
  uint32_t code = DS_OK;
  CDsPage* page = GetPageById(docId, pageId, &code);
  if (page == nullptr) return code;
  CDsAnnotation* annot = GetAnnotById(page, annotId);
  if (annot == nullptr) return DS_ERR_NO_DE;
  // An annotation that can't be selected is left as it is, yet the call still returns DS_OK. Other
  // selected annotations stay selected.
  if ((annot->GetFlag() & DS_ANNOT_FLAG_CANBESELECTED) != 0) annot->Select();
  page->CompMulSelected();
  InvalidatePagePicture();
  return DS_OK;
}

uint32_t CDsFormat::UnSelectAnnot(uint32_t docId, uint32_t pageId, uint32_t annotId) {
  MC_Lock_Guard hold(m_csFormat);
  uint32_t code = DS_OK;
  CDsPage* page = GetPageById(docId, pageId, &code);
  if (page == nullptr) return code;
  CDsAnnotation* annot = GetAnnotById(page, annotId);
  if (annot == nullptr) return DS_ERR_NO_DE;
  // No flag is checked here, so an annotation that has since lost DS_ANNOT_FLAG_CANBESELECTED can
  // still be unselected.
  annot->Unselect();
  page->CompMulSelected();
  InvalidatePagePicture();
  return DS_OK;
}

uint32_t CDsFormat::SelectAnnots(uint32_t docId, uint32_t pageId, const uint32_t* ids, int32_t count,
                                 int32_t selectType, uint32_t userNo, bool bDelayDraw) {
  // Selection types start at 1, while the hit modes start at 0, so the two numbers can't be passed
  // on for each other.
  if (selectType < 1 || selectType > 3 || ids == nullptr || count <= 0) return DS_ERR_BAD_ARGUMENT;
  MC_Lock_Guard hold(m_csFormat);
  uint32_t code = DS_OK;
  CDsPage* page = GetPageById(docId, pageId, &code);
  if (page == nullptr) return code;
  for (int32_t i = 0; i < count; ++i) {
    CDsAnnotation* annot = GetAnnotById(page, ids[i]);
    // Ids not on the page and annotations that can't be selected are skipped without an error;
    // even if all are skipped the result is DS_OK.
    if (annot == nullptr || (annot->GetFlag() & DS_ANNOT_FLAG_CANBESELECTED) == 0) continue;
    const bool own = LowUserNo(annot) == userNo;
    // Type 1 selects whoever the owner is, 2 only others' annotations, 3 only the user's own. With
    // userNo 7, an annotation owned by 7 is selected by types 1 and 3.
    if (selectType == 1 || (selectType == 2 && !own) || (selectType == 3 && own)) annot->Select();
  }
  // The frame is computed once after the whole list rather than for each annotation.
  page->CompMulSelected();
  InvalidatePagePicture();
  // The flag is only ever raised here: passing false leaves a delay that was already set in force.
  if (bDelayDraw) {
    MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::SelectAnnots()... set m_bDelayDraw true...";
    m_bDelayDraw = true;
  }
  return DS_OK;
}

uint32_t CDsFormat::UnSelectAnnots(uint32_t docId, uint32_t pageId, const uint32_t* ids, int32_t count,
                                   bool bDelayDraw) {
  if (ids == nullptr || count <= 0) return DS_ERR_BAD_ARGUMENT;
  MC_Lock_Guard hold(m_csFormat);
  uint32_t code = DS_OK;
  CDsPage* page = GetPageById(docId, pageId, &code);
  if (page == nullptr) return code;
  for (int32_t i = 0; i < count; ++i) {
    CDsAnnotation* annot = GetAnnotById(page, ids[i]);
    // Ids that are no longer on the page are ignored, so a caller may pass a list that is partly
    // out of date.
    if (annot != nullptr) annot->Unselect();
  }
  page->CompMulSelected();
  InvalidatePagePicture();
  if (bDelayDraw) {
    MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::UnSelectAnnots()... set m_bDelayDraw true...";
    m_bDelayDraw = true;
  }
  return DS_OK;
}

// --- Deletion ------------------------------------------------------------------------

void CDsFormat::RemoveAnnotLabel(CDsPage* page, CDsAnnotation* annot, const char* caller) {
  // Copies both ids out of the annotation. The caller must therefore run this before removing the
  // annotation itself.
  const uint32_t parts[2] = {annot->m_associatedRectAnnoId, annot->m_associatedTextAnnoId};
  const char* names[2] = {" associatedRectAnnoId = ", " associatedTextAnnoId = "};
  for (int32_t i = 0; i < 2; ++i) {
    // An id of 0 means that the annotation has no such part.
    if (parts[i] == 0) continue;
    MC_LOG(MC_LOG_INFO) << "[TCDS]" << caller << names[i] << parts[i];
    CDsAnnotation* label = GetAnnotById(page, parts[i]);
    // A label never names its own owner; were it to, the owner would be
    // freed here and used by the caller afterwards.
    if (label == nullptr || label == annot) continue;
    // The working set may hold a pointer to the label, so it has to let go before RemoveAnnot
    // frees it.
    ForgetWorkingAnnot(label);
    page->RemoveAnnot(label);
  }
}

uint32_t CDsFormat::DeleteAnnot(uint32_t docId, uint32_t pageId, uint32_t annotId) {
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::DeleteAnnot()... docid = " << docId << ", pageid = " << pageId
                      << ", annotId = " << annotId;
  // Locked by hand instead of with a guard, because the surface is notified after unlocking. Every
  // early return below must therefore unlock first.
  m_csFormat.lock();
  // Document 0 with page 0 addresses the laser pointers, which are kept in a list of their own and
  // not in a page's tables.
  if (docId == 0 && pageId == 0) {
    auto it = std::find_if(m_pLaserPointers.begin(), m_pLaserPointers.end(),
                           [&](CDsAnnotation* laser) { return laser != nullptr && laser->GetDeID() == annotId; });
    if (it == m_pLaserPointers.end()) {
      m_csFormat.unlock();
      return DS_ERR_INVALID;
    }
    const bool draw = !m_bDelayDraw;
    // The picture under the pointers is put back while the doomed one is still in the list; the
    // remaining ones are drawn again after it has gone.
    if (draw) RestoreUnderLaserPointers();
    // The pointer is copied out first, since erase makes the iterator invalid.
    CDsAnnotation* laser = *it;
    m_pLaserPointers.erase(it);
    laser->Release();
    if (draw) RedrawLaserPointers();
    const bool notify = draw && m_surfaceId > 0 && m_pFormatCB != nullptr;
    // Current document and page are read under the lock for use after it, with 0 standing for
    // none.
    const uint32_t cur_doc = m_pCurDoc != nullptr ? m_pCurDoc->GetDocID() : 0;
    const uint32_t cur_page = m_pCurPage != nullptr ? m_pCurPage->m_PageHeader.m_dwPageID : 0;
    m_csFormat.unlock();
    if (notify) NotifySurface(cur_doc, cur_page);
    return DS_OK;
  }
  uint32_t code = DS_OK;
  CDsPage* page = GetPageById(docId, pageId, &code);
  if (page == nullptr) {
    m_csFormat.unlock();
    return code;
  }
  CDsAnnotation* annot = GetAnnotById(page, annotId);
  if (annot == nullptr) {
    m_csFormat.unlock();
    return DS_ERR_NO_DE;
  }
  // Labels go first, as their ids are stored in the annotation; then the working set lets go of
  // it, and only then is it removed.
  RemoveAnnotLabel(page, annot, "CDsFormat::DeleteAnnot()...");
  ForgetWorkingAnnot(annot);
  page->RemoveAnnot(annot);
  page->CompMulSelected();
  // Decided while the lock is held, because m_pCurPage may change once it is released.
  const bool current = page == m_pCurPage;
  m_csFormat.unlock();
  if (current) {
    MC_LOG_OPER(MC_LOG_INFO) << "[TCSS]" << "CDsFormat::DeleteAnnot()... set m_bDelayDraw true...";
    m_bDelayDraw = true;
  }
  return DS_OK;
}

uint32_t CDsFormat::DeleteAnnots(uint32_t docId, uint32_t pageId, const uint32_t* ids, int32_t count) {
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::DeleteAnnots()... docid = " << docId << ", pageid = " << pageId
                      << ", nCount: " << count;
  if (ids == nullptr || count <= 0) return DS_ERR_BAD_ARGUMENT;
  m_csFormat.lock();
  uint32_t code = DS_OK;
  CDsPage* page = GetPageById(docId, pageId, &code);
  if (page == nullptr) {
    m_csFormat.unlock();
    return code;
  }
  // Sizes the report. An id given twice is counted twice here, so this is an upper bound on what
  // the second loop removes.
  int32_t found = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (GetAnnotById(page, ids[i]) != nullptr) ++found;
  }
  if (found == 0) {
    m_csFormat.unlock();
    return DS_ERR_BAD_ARGUMENT;
  }
  // The report's list is had before anything is removed: without memory
  // for it the page stays as it was.
  uint32_t* removed = new (std::nothrow) uint32_t[static_cast<size_t>(found)];
  if (removed == nullptr) {
    m_csFormat.unlock();
    return DS_ERR_REPORT_NO_MEMORY;
  }
  uint32_t n = 0;
  for (int32_t i = 0; i < count; ++i) {
    // Looked up again, since earlier rounds may have removed it, as a duplicate or as another
    // annotation's label. With ids 7, 7, 9 all on the page, `found` is 3, but the second 7 is gone
    // by its turn and `n` ends at 2.
    CDsAnnotation* annot = GetAnnotById(page, ids[i]);
    if (annot == nullptr) continue;
    RemoveAnnotLabel(page, annot, "CDsFormat::DeleteAnnots()...");
    removed[n++] = ids[i];
    ForgetWorkingAnnot(annot);
    page->RemoveAnnot(annot);
  }
  page->CompMulSelected();
  // Callback and sharer number are copied under the lock so that the report can be made after it
  // is released.
  IDsFormatCB* callback = m_pFormatCB;
  const uint64_t sharer = m_sharerUserNo;
  m_csFormat.unlock();
  MC_LOG_OPER(MC_LOG_INFO) << "[TCSS]" << "CDsFormat::DeleteAnnots()... set m_bDelayDraw true...";
  m_bDelayDraw = true;
  // The list belongs to this function and is freed right after the call, so the callback must copy
  // any ids it wants to keep.
  if (callback != nullptr) callback->OnAnnotsDelete(sharer, docId, pageId, removed, n);
  delete[] removed;
  return DS_OK;
}

uint32_t CDsFormat::DeleteAllAnnots(uint32_t docId, uint32_t pageId) {
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::DeleteAllAnnots()... docid = " << docId << ", pageid = " << pageId;
  m_csFormat.lock();
  uint32_t code = DS_OK;
  CDsPage* page = GetPageById(docId, pageId, &code);
  if (page == nullptr) {
    m_csFormat.unlock();
    return code;
  }
  const uint32_t annot_count = page->m_AnnotDets.GetDeCount();
  // Counts by the same condition as the removal loop below, under the same lock, so `laser_ids`
  // can't overflow.
  const size_t laser_count = static_cast<size_t>(
      std::count_if(m_pLaserPointers.begin(), m_pLaserPointers.end(),
                    [&](CDsAnnotation* laser) { return laser != nullptr && laser->GetPage() == page; }));
  // Both reports' lists first: without memory the page stays as it was.
  uint32_t* annot_ids = new (std::nothrow) uint32_t[annot_count + 1];
  uint32_t* laser_ids = new (std::nothrow) uint32_t[laser_count + 1];
  if (annot_ids == nullptr || laser_ids == nullptr) {
    // Either of the two may have been had; delete[] on a null pointer does nothing, so both can be
    // passed.
    delete[] annot_ids;
    delete[] laser_ids;
    m_csFormat.unlock();
    return DS_ERR_REPORT_NO_MEMORY;
  }
  uint32_t n = 0;
  CDsAnnotationDets& dets = page->m_AnnotDets;
  for (int32_t t = 0; t < dets.TableCount(); ++t) {
    CDsDet* table = dets.Table(t);
    for (int32_t i = 0; table != nullptr && i < table->Count(); ++i) {
      // Takes ids of every kind of element, not only annotations, because RemoveAll empties the
      // tables entirely. The bound keeps the writes inside the list.
      if (table->At(i) != nullptr && n < annot_count) annot_ids[n++] = table->At(i)->GetDeID();
    }
  }
  // A move or resize on this page would keep pointers into the tables.
  if (m_workingSet.pPage == page && !m_workingSet.bOwnCopies) DiscardWorkingSet();
  dets.RemoveAll();
  page->CompMulSelected();
  uint32_t m = 0;
  for (auto it = m_pLaserPointers.begin(); it != m_pLaserPointers.end();) {
    CDsAnnotation* laser = *it;
    if (laser == nullptr || laser->GetPage() != page) {
      ++it;
      continue;
    }
    // The id is read before Release, after which the pointer may no longer be used; erase then
    // gives the next position, so the loop doesn't step forward itself.
    laser_ids[m++] = laser->GetDeID();
    laser->Release();
    it = m_pLaserPointers.erase(it);
  }
  IDsFormatCB* callback = m_pFormatCB;
  const uint64_t sharer = m_sharerUserNo;
  m_csFormat.unlock();
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::DeleteAllAnnots()... set m_bDelayDraw true...";
  m_bDelayDraw = true;
  if (callback != nullptr) {
    callback->OnAnnotsDelete(sharer, docId, pageId, annot_ids, n);
    // Laser pointers are reported under document 0 and page 0, the same address DeleteAnnot takes
    // for them. Both calls are made even when their count is 0.
    callback->OnAnnotsDelete(sharer, 0, 0, laser_ids, m);
  }
  delete[] annot_ids;
  delete[] laser_ids;
  return DS_OK;
}
