// The annotation layer's exchange with the other participants. Every
// annotation and laser pointer is one registry edit object of the session
// ("Annot<id>_<author hex>", "Laser<id>"); its data is the model's
// serialised piece (type, document, page and annotation ids, then the
// element). Document and page ids differ between participants, so received
// pieces are matched by the annotation id of the edit object's name and
// the model replaces the ids with the local page's.
//
// Received names and bytes are untrusted: the id is parsed with range
// checks, pieces shorter than their four leading words are refused before
// the model sees them, and the model checks the element itself.
#include <cctype>
#include <cstring>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_registry.h"
#include "dataconf/mcs/muf_archive.h"
#include "dataconf/screenshare/ss_anno_trail.h"
#include "dataconf/screenshare/ss_annotation.h"
#include "dataconf/screenshare/ss_result_codes.h"

#define SSAX_LOG(level) MC_LOG(level) << "[TCSS]"

namespace {

// Type, document, page and annotation id lead every piece.
constexpr uint32_t kSsAnnoPieceHeadBytes = 16;
constexpr size_t kSsAnnoPrefixLength = 5;
// Longest name looked at: an edit object's name never exceeds the
// registry's record.
constexpr size_t kSsAnnoNameLimit = 256;
// Own annotations kept while their edit objects wait for the sharer's key
// at most (a user does not draw more before a key arrives; past that the
// newest are not kept).
constexpr size_t kSsAnnoUnsentLimit = 256;

bool SsAnnoNamePrefix(const char* name, const char* prefix) {
  for (size_t i = 0; i < kSsAnnoPrefixLength; ++i) {
    if (name[i] == '\0') return false;
    if (std::tolower(static_cast<unsigned char>(name[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

// The decimal id after the five-character prefix: digits up to the first
// non-digit. False for no digit, an id beyond 32 bits or an unterminated
// name.
bool SsAnnoNameId(const char* name, uint32_t* id) {
  uint64_t value = 0;
  size_t i = kSsAnnoPrefixLength;
  for (; i < kSsAnnoNameLimit && name[i] >= '0' && name[i] <= '9'; ++i) {
    value = value * 10 + static_cast<uint32_t>(name[i] - '0');
    if (value > 0xFFFFFFFFull) return false;
  }
  if (i == kSsAnnoPrefixLength || i == kSsAnnoNameLimit) return false;
  *id = static_cast<uint32_t>(value);
  return true;
}

// The edit object's registration is confirmed: it has its registry id and
// the server announced it back.
bool SsAnnoEditConfirmed(MC_Reg_Edit* edit) {
  return edit != nullptr && edit->get_obj_id() != 0 && edit->obj_reg_cfmed;
}

}  // namespace

CMufArchive* CSsAnnotation::TakeSendArchive(CMufArchive* spare) {
  if (m_sendArchiveBusy) return spare;
  m_sendArchiveBusy = true;
  m_sendArchive.Reset();
  return &m_sendArchive;
}

void CSsAnnotation::GiveSendArchive(CMufArchive* archive) {
  if (archive == &m_sendArchive) m_sendArchiveBusy = false;
}

// A viewer may stop annotating right after its stroke, before the sharer's
// key let the stroke's edit object be registered: its page is gone by the
// time the registration is confirmed, so the piece is kept as it stands
// now, when it is made or changed.
void CSsAnnotation::KeepUnsent(uint32_t pageId, uint32_t annotId, bool onlyIfKept) {
  if (m_pFormat == nullptr || pageId == 0) return;
  {
    std::lock_guard<std::mutex> hold(m_unsentLock);
    const bool kept = m_unsent.count(annotId) != 0;
    if (onlyIfKept && !kept) return;
    if (!kept && m_unsent.size() >= kSsAnnoUnsentLimit) {
      SSAX_LOG(MC_LOG_WARNING) << "=== CSsAnnotation::KeepUnsent. too many annotations wait for their edit objects,"
                               << " not kept ID:" << annotId;
      return;
    }
  }
  CMufArchive archive(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  if (m_pFormat->SerializePageAnnot(m_dwDocID.load(), pageId, annotId, &archive, false, 0) != SS_OK ||
      archive.GetLength() == 0) {
    return;
  }
  SsUnsentAnnot unsent;
  unsent.pageId = pageId;
  unsent.piece.assign(archive.m_pData, archive.m_pData + archive.GetLength());
  std::lock_guard<std::mutex> hold(m_unsentLock);
  m_unsent[annotId] = std::move(unsent);
}

bool CSsAnnotation::TakeUnsent(uint32_t annotId, SsUnsentAnnot* out) {
  std::lock_guard<std::mutex> hold(m_unsentLock);
  const auto found = m_unsent.find(annotId);
  if (found == m_unsent.end()) return false;
  *out = std::move(found->second);
  m_unsent.erase(found);
  return true;
}

void CSsAnnotation::DropUnsent(uint32_t annotId) {
  std::lock_guard<std::mutex> hold(m_unsentLock);
  m_unsent.erase(annotId);
}

uint32_t CSsAnnotation::HandleLocalAnnoAdd(uint64_t sharer, uint32_t, uint32_t pageId,
                                           const uint32_t* ids, uint32_t count) {
  if (m_pFormat == nullptr) {
    SSAX_LOG(MC_LOG_ERROR) << "E== CSsAnnotation::HandleLocalAnnoAdd. Format is Null. ret: "
                           << SS_ERR_INVALIDSTATE;
    return SS_ERR_INVALIDSTATE;
  }
  if (m_pAnnoCB == nullptr) {
    SSAX_LOG(MC_LOG_ERROR) << "E== CSsAnnotation::HandleLocalAnnoAdd. m_pAnnoCB is Null. ret: "
                           << SS_ERR_INVALIDSTATE;
    return SS_ERR_INVALIDSTATE;
  }
  if (count < 1 || ids == nullptr) return SS_OK;
  uint32_t ret = SS_OK;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t id = ids[i];
    MC_Reg_Edit* edit = m_pAnnoCB->CreateAnnotEdit(sharer, pageId, id);
    if (!SsAnnoEditConfirmed(edit)) {
      // Sent when the server confirms the registration (HandleRemoteAnnoAdd).
      SSAX_LOG(MC_LOG_INFO) << "E== CSsAnnotation::HandleLocalAnnoAdd. Annotation create, wait "
                               "Callback form server. ID:"
                            << id << ", PID:" << pageId;
      KeepUnsent(pageId, id, false);
      continue;
    }
    CMufArchive spare(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
    CMufArchive* archive = TakeSendArchive(&spare);
    ret = m_pFormat->SerializePageAnnot(m_dwDocID, pageId, id, archive, false, 0);
    if (ret != SS_OK) {
      GiveSendArchive(archive);
      continue;
    }
    edit->add_reference();
    m_pAnnoCB->SendEditData(sharer, pageId, id, archive->m_pData, archive->GetLength(), 0,
                            SS_ANNO_EDIT_END_ALL);
    GiveSendArchive(archive);
    const char* name = edit->get_obj_name();
    SSAX_LOG(MC_LOG_INFO) << "<== CSsAnnotation::HandleLocalAnnoAdd. SendEdit dwPageId:" << pageId
                          << " dwAnnoID:" << id << " annotName = " << (name != nullptr ? name : "")
                          << " m_dwDocID = " << m_dwDocID << " m_dwPageID = " << m_dwPageID;
    edit->release_reference();
  }
  return ret;
}

uint32_t CSsAnnotation::HandleLocalAnnoUpdate(uint64_t sharer, uint32_t docId, uint32_t pageId,
                                              const uint32_t* ids, uint32_t count,
                                              uint32_t header) {
  if (m_pFormat == nullptr) {
    SSAX_LOG(MC_LOG_ERROR) << "E== CSsAnnotation::HandleLocalAnnoUpdate(). Format is Null. ret: "
                           << SS_ERR_INVALIDSTATE;
    return SS_ERR_INVALIDSTATE;
  }
  if (m_pAnnoCB == nullptr) {
    SSAX_LOG(MC_LOG_ERROR) << "E== CSsAnnotation::HandleLocalAnnoUpdate(). m_pAnnoCB is Null. ret: "
                           << SS_ERR_INVALIDSTATE;
    return SS_ERR_INVALIDSTATE;
  }
  if (count < 1 || ids == nullptr) return SS_OK;
  uint32_t ret = SS_OK;
  for (uint32_t i = 0; i < count; ++i) {
    KeepUnsent(pageId, ids[i], true);
    CMufArchive spare(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
    CMufArchive* archive = TakeSendArchive(&spare);
    ret = m_pFormat->SerializePageAnnot(docId != 0 ? m_dwDocID.load() : 0, pageId, ids[i], archive,
                                        header != 0, 0);
    if (ret == SS_OK) {
      const uint32_t length = archive->GetLength();
      m_pAnnoCB->SendEditData(sharer, pageId, ids[i], archive->m_pData, length, 0,
                              header != 0 ? length : SS_ANNO_EDIT_END_ALL);
    }
    GiveSendArchive(archive);
    if (ret != SS_OK) continue;
    SSAX_LOG(MC_LOG_INFO) << "=== CSsAnnotation::HandleLocalAnnoUpdate() SendEdit docId = " << docId
                          << " dwPageId = " << pageId << " dwAnnotID = " << ids[i]
                          << " m_dwDocID = " << m_dwDocID;
  }
  return ret;
}

uint32_t CSsAnnotation::HandleLocalAnnoDelete(uint64_t sharer, uint32_t, uint32_t pageId,
                                              const uint32_t* ids, uint32_t count) {
  if (m_pFormat == nullptr) {
    SSAX_LOG(MC_LOG_ERROR) << "== CSsAnnotation::HandleLocalAnnoDelete. Format is Null. ret: "
                           << SS_ERR_INVALIDSTATE;
    return SS_ERR_INVALIDSTATE;
  }
  if (m_pAnnoCB == nullptr) {
    SSAX_LOG(MC_LOG_ERROR) << "== CSsAnnotation::HandleLocalAnnoDelete. m_pAnnoCB is Null. ret: "
                           << SS_ERR_INVALIDSTATE;
    return SS_ERR_INVALIDSTATE;
  }
  if (count < 1 || ids == nullptr) return SS_OK;
  uint32_t ret = SS_OK;
  for (uint32_t i = 0; i < count; ++i) {
    DropUnsent(ids[i]);
    ret = m_pAnnoCB->DeleteAnnotEdit(sharer, pageId, ids[i]);
    if (ret != SS_OK) {
      SSAX_LOG(MC_LOG_ERROR)
          << "=== CSsAnnotation::HandleLocalAnnoDelete. DeleteAnnotEdit failed, ID:" << ids[i]
          << ", PID:" << pageId << ", ret" << ret;
    }
  }
  return ret;
}

void CSsAnnotation::OnNewAnnot(uint64_t sharer, uint32_t docId, uint32_t pageId,
                               const uint32_t* ids, uint32_t count) {
  (void)HandleLocalAnnoAdd(sharer, docId, pageId, ids, count);
}

void CSsAnnotation::OnAnnotsEdit(uint64_t sharer, uint32_t docId, uint32_t pageId,
                                 const uint32_t* ids, uint32_t count, uint32_t flag) {
  (void)HandleLocalAnnoUpdate(sharer, docId, pageId, ids, count, flag);
}

void CSsAnnotation::OnAnnotsDelete(uint64_t sharer, uint32_t docId, uint32_t pageId,
                                   const uint32_t* ids, uint32_t count) {
  (void)HandleLocalAnnoDelete(sharer, docId, pageId, ids, count);
}

uint32_t CSsAnnotation::HandleRemoteAnnoAdd(uint64_t sharer, MC_Reg_Edit* edit, uint32_t annotId,
                                            const void*, uint32_t bLaser) {
  CMufArchive archive(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  MC_LOG(MC_LOG_DEBUG) << "[TCSS]"
                       << "==> CSsAnnotation::HandleRemoteAnnoAdd. dwAnnoID:" << annotId
                       << ", pObj:" << reinterpret_cast<uintptr_t>(edit) << ", bLaser:" << bLaser
                       << " archSz = " << archive.GetLength() << " m_dwDocID = " << m_dwDocID
                       << " m_dwPageID = " << m_dwPageID;
  // The session's thread: the ids are read once, as they stand.
  const uint32_t docId = m_dwDocID.load();
  const uint32_t pageNow = m_dwPageID.load();
  uint32_t pageId = bLaser != 0 ? 0 : pageNow;
  uint32_t ret = SS_ERR_INVALIDSTATE;
  // The piece kept while the object waited: what goes out when the page
  // no longer holds the annotation (the layer ended meanwhile).
  SsUnsentAnnot unsent;
  const bool waited = bLaser == 0 && TakeUnsent(annotId, &unsent);
  if (m_pFormat != nullptr) {
    if (bLaser != 0) {
      ret = m_pFormat->SerializePageAnnot(0, 0, annotId, &archive, false, 0);
    } else if (docId != 0 && pageNow != 0) {
      ret = m_pFormat->SerializePageAnnot(docId, pageNow, annotId, &archive, false, 0);
    } else {
      ret = SS_OK;
    }
    if (waited && (ret != SS_OK || archive.GetLength() == 0)) {
      archive.Reset();
      archive.Write(unsent.piece.data(), static_cast<uint32_t>(unsent.piece.size()));
      pageId = unsent.pageId;
      ret = SS_OK;
    }
  }
  {
    MC_Log_Line line(MC_LOG_MODULE_OPER, MC_LOG_DEBUG, __FUNCTION__, __FILE__, __LINE__);
    SsAnnoTrailBegin(line, SS_TRAIL_CREATE, 15);
    line << "[Ret:" << ret << "]";
  }
  if (m_pFormat == nullptr) {
    SSAX_LOG(MC_LOG_ERROR) << "E== CSsAnnotation::HandleRemoteAnnoAdd. Format is Null. ret: "
                           << SS_ERR_INVALIDSTATE;
    return SS_ERR_INVALIDSTATE;
  }
  if (ret != SS_OK) return ret;
  // Nothing to send for an annotation neither the page nor the kept
  // pieces hold (deleted, or the layer never ran).
  if (m_pAnnoCB != nullptr && archive.GetLength() > 0) {
    m_pAnnoCB->SendEditData(sharer, pageId, annotId, archive.m_pData, archive.GetLength(), 0,
                            SS_ANNO_EDIT_END_ALL);
  }
  const SsAnnoTrail trails[2] = {SS_TRAIL_CREATE_SHORT, SS_TRAIL_CREATE};
  const uint8_t steps[2] = {5, 16};
  for (int i = 0; i < 2; ++i) {
    MC_Log_Line line(trails[i] == SS_TRAIL_CREATE ? MC_LOG_MODULE_OPER : MC_LOG_MODULE_NORMAL,
                     trails[i] == SS_TRAIL_CREATE ? MC_LOG_DEBUG : MC_LOG_INFO, __FUNCTION__,
                     __FILE__, __LINE__);
    SsAnnoTrailBegin(line, trails[i], steps[i]);
    line << "[Ret:" << ret << ", pageid:" << pageId << ", Laser:" << bLaser
         << ", Size:" << archive.GetLength() << ", pO:" << reinterpret_cast<uintptr_t>(edit)
         << ", pF:" << reinterpret_cast<uintptr_t>(m_pFormat)
         << ", pBuffer:" << reinterpret_cast<uintptr_t>(archive.m_pData) << "]";
  }
  return ret;
}

uint32_t CSsAnnotation::HandleRemoteAnnoUpdate(const char* name, const uint8_t* data,
                                               uint32_t length, uint32_t bReloadAnnot) {
  if (m_pFormat == nullptr) {
    SSAX_LOG(MC_LOG_ERROR) << "==> CSsAnnotation::HandleRemoteAnnoUpdate. Format is Null. ret: "
                           << SS_ERR_INVALIDSTATE;
    return SS_ERR_INVALIDSTATE;
  }
  if (name == nullptr || data == nullptr || length == 0) {
    SSAX_LOG(MC_LOG_WARNING)
        << "E== CSsAnnotation::HandleRemoteAnnoUpdate. Data in the Edit object is NULL.";
    return SS_ERR_NULL_ARG;
  }
  uint32_t ret = SS_OK;
  uint32_t id = 0;
  const uint32_t docId = m_dwDocID.load();
  const uint32_t pageId = m_dwPageID.load();
  const bool known = SsAnnoNamePrefix(name, "Annot") || SsAnnoNamePrefix(name, "Laser");
  if (known && docId != 0 && pageId != 0) {
    if (!SsAnnoNameId(name, &id) || length < kSsAnnoPieceHeadBytes) {
      // A name without a usable id, or bytes too short for the piece's
      // leading words: nothing for the model to read.
      SSAX_LOG(MC_LOG_WARNING)
          << "E== CSsAnnotation::HandleRemoteAnnoUpdate. malformed edit object, length:" << length;
      ret = SS_ERR_NULL_ARG;
    } else {
      CMufArchive archive(const_cast<uint8_t*>(data), length, MUF_ARCHIVE_GROW_STEP);
      archive.m_nLength = length;
      archive.m_bAttached = true;
      ret = m_pFormat->OnRecvPageAnnotData(&archive, docId, pageId, id, 1, bReloadAnnot != 0);
    }
  }
  const SsAnnoTrail trails[2] = {SS_TRAIL_RECEIVE_SHORT, SS_TRAIL_RECEIVE};
  const uint8_t steps[2] = {3, 7};
  for (int i = 0; i < 2; ++i) {
    MC_Log_Line line(MC_LOG_MODULE_NORMAL, MC_LOG_INFO, __FUNCTION__, __FILE__, __LINE__);
    SsAnnoTrailBegin(line, trails[i], steps[i]);
    line << "[pFormat:" << reinterpret_cast<uintptr_t>(m_pFormat) << ", ret:" << ret
         << ", m_dwDocID:" << docId << ", m_dwPageID:" << pageId << ", dwAnnotID:" << id << "]";
  }
  return ret;
}

uint32_t CSsAnnotation::HandleRemoteAnnoDelete(uint32_t annotId, uint32_t bLaser) {
  SSAX_LOG(MC_LOG_INFO) << "==> CSsAnnotation::HandleRemoteAnnoDelete. dwAnnoID:" << annotId
                        << ", bLaser:" << bLaser;
  if (m_pFormat == nullptr) {
    SSAX_LOG(MC_LOG_ERROR) << "E== CSsAnnotation::HandleRemoteAnnoDelete. Format is Null. ret: "
                           << SS_ERR_INVALIDSTATE;
    return SS_ERR_INVALIDSTATE;
  }
  if (annotId == 0) {
    SSAX_LOG(MC_LOG_WARNING) << "E== CSsAnnotation::HandleRemoteAnnoDelete. Anno ID is 0.";
    return SS_ERR_NULL_ARG;
  }
  uint32_t ret = SS_OK;
  const uint32_t docId = m_dwDocID.load();
  const uint32_t pageId = m_dwPageID.load();
  if (docId != 0 && pageId != 0) {
    // A laser pointer belongs to no document or page.
    const uint32_t doc = bLaser != 0 ? 0 : docId;
    const uint32_t page = bLaser != 0 ? 0 : pageId;
    ret = DeleteAnnotOf(doc, page, annotId);
  }
  SSAX_LOG(MC_LOG_INFO) << "<== CSsAnnotation::HandleRemoteAnnoDelete() ret:" << ret;
  return ret;
}
