// Pieces of the shared model that travel between the members of a meeting:
// document and page headers, data elements of a document or page,
// annotations (whole or their header only) and laser pointers. Every piece
// starts with an i32 data type; pieces of elements carry the document, page
// and element ids ahead of the element's record.
//
// Received pieces are untrusted. Before anything in the model changes, the
// framing is checked (data type, room for the ids, ids equal to the
// registry key under which the piece was found) and the record is parsed
// into an object of its own; the record's own id must equal the key too,
// so a forged record can never file an element or page under an id that
// the pieces received after it would not find. A refused piece leaves the model unchanged;
// where the piece was refused before its record was read, the archive is
// set back to the data type so the caller can hand it on.
#include <cstring>
#include <new>
#include <vector>

#include "dataconf/docformat/ds_annot_customer.h"
#include "dataconf/docformat/ds_archive_util.h"
#include "dataconf/docformat/ds_format.h"
#include "dataconf/drawsurface/draw_surface.h"
#include "dataconf/mcs/mc_log.h"

namespace {

constexpr int32_t kPieceDocHeader = 1;
constexpr int32_t kPiecePageHeader = 2;
constexpr int32_t kPieceDocDe = 4;
constexpr int32_t kPiecePageDe = 5;
constexpr int32_t kPieceAnnot = 6;
constexpr int32_t kPieceAnnotHeader = 7;
constexpr uint32_t kIdsBytes = 12;
constexpr uint32_t kPageIdsBytes = 8;
constexpr uint32_t kPieceAnnotTypeMask = 0xFFFF;
constexpr uint32_t kRecvFlagOwnPlace = 0x01;

const char* ExBoolText(bool value) { return value ? "true" : "false"; }

void Rewind(CMufArchive* ar, uint32_t at) { ar->Seek(static_cast<int32_t>(at), MUF_SEEK_BEGIN); }

int32_t ReadDataType(CMufArchive* ar) {
  int32_t type = 0;
  if (ar->ReadInt32(&type) != sizeof(type)) return 0;
  return type;
}

// Reads the data type and the three ids of an element piece. False, with
// the archive set back to `p0`, when the type is not `want` or the ids do
// not fit in what was received; `type` receives what was read.
bool ReadElementFraming(CMufArchive* ar, uint32_t p0, int32_t want, uint32_t ids[3], int32_t* type) {
  *type = ReadDataType(ar);
  if (*type != want || DsRemaining(ar) < kIdsBytes) {
    Rewind(ar, p0);
    return false;
  }
  for (uint32_t i = 0; i < 3; ++i) ar->ReadUInt32(&ids[i]);
  return true;
}

// A cursor over the same bytes, so a record can be parsed for checking
// without moving the caller's archive.
void CopyCursor(CMufArchive* from, CMufArchive* to) {
  DsAttach(to, from->m_pData, from->m_nLength);
  to->m_nPosition = from->m_nPosition;
}

// A document header record at the position is well formed: its magic is
// ours and its stated size lies within the received bytes.
bool DocHeaderFits(CMufArchive* ar, const CDsDocHeader& header, uint32_t start) {
  if (std::memcmp(header.m_szMagic, DS_DOC_MAGIC, sizeof(DS_DOC_MAGIC)) != 0) return false;
  return header.m_dwHeaderSize != 0 && static_cast<uint64_t>(start) + header.m_dwHeaderSize <= ar->GetLength();
}

// A page header record at the position parsed on its own cursor: its id,
// or 0 when its stated size does not lie within the received bytes.
uint32_t PeekPageHeaderId(CMufArchive* ar) {
  CMufArchive cursor(nullptr, 0, 0);
  CopyCursor(ar, &cursor);
  const uint32_t start = cursor.GetPosition();
  CDsPageHeader header;
  header.Read(&cursor);
  if (header.m_wHeaderSize == 0 || static_cast<uint64_t>(start) + header.m_wHeaderSize > ar->GetLength()) return 0;
  return header.GetPageID();
}

CDsAnnotLaserPointer* AsLaser(CDsAnnotation* annotation) { return dynamic_cast<CDsAnnotLaserPointer*>(annotation); }

bool InCollection(CDsCollection* collection, void* item, int32_t* index) {
  if (collection == nullptr) return false;
  for (int32_t i = 0; i < collection->GetCount(); ++i) {
    if (collection->GetAt(i) == item) {
      if (index != nullptr) *index = i;
      return true;
    }
  }
  return false;
}

}  // namespace

// --- Writing pieces ------------------------------------------------------------

uint32_t CDsFormat::SerializeDocHeader(uint32_t docId, CMufArchive* archive) {
  MC_LOG_OPER(MC_LOG_INFO) << "[TC_DS]" << "CDsFormat::SerializeDocHeader()... docid = " << docId;
  if (archive == nullptr) return DS_ERR_INVALID;
  MC_Lock_Guard hold(m_csFormat);
  CDsDoc* doc = FindDoc(docId);
  if (doc == nullptr) return DS_ERR_NO_DOC;
  archive->WriteInt32(kPieceDocHeader);
  doc->WriteHeader(archive);
  return DS_OK;
}

uint32_t CDsFormat::SerializePageHeader(uint32_t docId, uint32_t pageId, CMufArchive* archive) {
  MC_LOG_OPER(MC_LOG_INFO) << "[TC_DS]" << "CDsFormat::SerializePageHeader()... docid = " << docId
                           << ", pageId = " << pageId;
  if (archive == nullptr) return DS_ERR_INVALID;
  MC_Lock_Guard hold(m_csFormat);
  uint32_t code = DS_OK;
  CDsPage* page = GetPageById(docId, pageId, &code);
  if (page == nullptr) return code;
  archive->WriteInt32(kPiecePageHeader);
  return page->Serialize(archive) ? DS_OK : DS_ERR_INVALID;
}

void CDsFormat::WriteAnnotPiece(CDsAnnotation* annotation, CMufArchive* archive, bool bHeader, uint32_t flags) {
  if (bHeader) {
    archive->WriteInt32(kPieceAnnotHeader);
    annotation->WriteForSend(archive);
    // The header form ends the piece where the common part ends; what
    // follows in the buffer is no longer part of it.
    if (archive->m_nPosition > archive->m_nLength) archive->m_nPosition = archive->m_nLength;
  } else {
    archive->WriteInt32(kPieceAnnot);
    annotation->WriteWithID(archive, static_cast<int32_t>(flags));
  }
}

uint32_t CDsFormat::SerializePageAnnot(uint32_t docId, uint32_t pageId, uint32_t annotId, CMufArchive* archive,
                                       bool bHeader, uint32_t flags) {
  MC_LOG_OPER(MC_LOG_INFO) << "[TC_DS]" << "CDsFormat::SerializePageAnnot()... docid = " << docId
                           << ", pageId = " << pageId << ", deid = " << annotId
                           << ", bHeader = " << ExBoolText(bHeader);
  if (archive == nullptr) return DS_ERR_INVALID;
  MC_Lock_Guard hold(m_csFormat);
  if (docId == 0 && pageId == 0) {
    for (CDsAnnotation* laser : m_pLaserPointers) {
      if (laser == nullptr || laser->GetDeID() != annotId) continue;
      // A laser pointer is shown on whatever page is current here.
      laser->SetPage(m_pCurPage);
      laser->m_pDoc = m_pCurDoc;
      CDsAnnotLaserPointer* pointer = AsLaser(laser);
      if (pointer != nullptr) {
        pointer->m_docId = m_pCurDoc != nullptr ? m_pCurDoc->GetDocID() : 0;
        pointer->m_pageId = m_pCurPage != nullptr ? m_pCurPage->m_PageHeader.m_dwPageID : 0;
      }
      WriteAnnotPiece(laser, archive, bHeader, 0);
      return DS_OK;
    }
  }
  CDsDoc* doc = FindDoc(docId);
  if (doc == nullptr) return DS_ERR_NO_DOC;
  CDsPage* page = doc->GetPageById(pageId);
  if (page == nullptr) return DS_ERR_NO_PAGE;
  CDsDe* element = page->m_AnnotDets.GetDe(annotId);
  if (element == nullptr || element->GetDeKind() != DS_DE_KIND_ANNOTATION) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsFormat::SerializePageAnnot()... de not exist";
    return DS_ERR_NO_DE;
  }
  WriteAnnotPiece(static_cast<CDsAnnotation*>(element), archive, bHeader, flags);
  return DS_OK;
}

uint32_t CDsFormat::SerializePageDe(uint32_t docId, uint32_t pageId, uint32_t deId, CMufArchive* archive,
                                    uint32_t flags) {
  MC_LOG_OPER(MC_LOG_INFO) << "[TC_DS]" << "CDsFormat::SerializePageDe()... docId = " << docId
                           << ", pageid = " << pageId << ", deid = " << deId;
  if (archive == nullptr) return DS_ERR_INVALID;
  MC_Lock_Guard hold(m_csFormat);
  uint32_t code = DS_OK;
  CDsPage* page = GetPageById(docId, pageId, &code);
  if (page == nullptr) return code;
  CDsDe* element = page->m_Dets.GetDe(deId);
  if (element == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsFormat::SerializePageDe()... DE is not exist";
    return DS_ERR_NO_DE;
  }
  archive->WriteInt32(kPiecePageDe);
  element->WriteWithID(archive, static_cast<int32_t>(flags));
  return DS_OK;
}

uint32_t CDsFormat::SerializeDocDe(uint32_t docId, uint32_t deId, CMufArchive* archive) {
  MC_LOG_OPER(MC_LOG_INFO) << "[TC_DS]" << "CDsFormat::SerializeDocDe()... docid = " << docId << ", deid = " << deId;
  if (archive == nullptr) return DS_ERR_INVALID;
  MC_Lock_Guard hold(m_csFormat);
  CDsDoc* doc = FindDoc(docId);
  if (doc == nullptr) return DS_ERR_NO_DOC;
  CDsDe* element = doc->GetDe(deId);
  if (element == nullptr) return DS_ERR_NO_DE;
  archive->WriteInt32(kPieceDocDe);
  element->WriteWithID(archive, 0);
  return DS_OK;
}

// --- Receiving pieces ----------------------------------------------------------

uint32_t CDsFormat::OnRecvDocHeaderData(CMufArchive* archive, uint32_t docId) {
  if (archive == nullptr) return DS_ERR_INVALID;
  MC_Lock_Guard hold(m_csFormat);
  const uint32_t p0 = archive->GetPosition();
  const int32_t type = ReadDataType(archive);
  if (type != kPieceDocHeader) {
    Rewind(archive, p0);
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsFormat::OnRecvDocHeaderData()... dataType = " << type;
    return DS_ERR_INVALID;
  }
  CDsDoc* received = m_pDocs != nullptr ? new (std::nothrow) CDsDoc(this) : nullptr;
  if (received == nullptr) {
    Rewind(archive, p0);
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsFormat::OnRecvDocHeaderData()... CDsDocHeader::CreateDsDoc() failed";
    return DS_ERR_INVALID;
  }
  const uint32_t record = archive->GetPosition();
  received->m_DocHeader.Read(archive);
  if (!DocHeaderFits(archive, received->m_DocHeader, record)) {
    // Not one of our headers, or cut short: nothing of it is taken.
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsFormat::OnRecvDocHeaderData()... malformed header, size = "
                         << received->m_DocHeader.m_dwHeaderSize;
    delete received;
    Rewind(archive, p0);
    return DS_ERR_INVALID;
  }
  const uint32_t id = received->GetDocID();
  if (id != docId) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsFormat::OnRecvDocHeaderData()... Key_DocId=" << docId
                         << ",GetDocID=" << id;
    delete received;
    return DS_ERR_NO_DOC;
  }
  CDsDoc* existing = FindDoc(id);
  if (existing != nullptr) {
    delete received;
    Rewind(archive, p0);
    (void)ReadDataType(archive);
    existing->m_DocHeader.Read(archive);
    // Its order may have changed: take it out and file it again.
    for (int32_t i = 0; i < m_pDocs->size(); ++i) {
      if (m_pDocs->GetAt(i) == existing) {
        (void)m_pDocs->remove_at(i);
        break;
      }
    }
    AddDoc(existing);
    MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::OnRecvDocHeaderData doc update, docId = " << id;
    return DS_ERR_DOC_UPDATED;
  }
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::OnRecvDocHeaderData new doc, docId = " << id;
  const int32_t before = m_pDocs->size();
  AddDoc(received);
  if (m_pDocs->size() == before) {
    delete received;
    return DS_ERR_INVALID;
  }
  return DS_OK;
}

uint32_t CDsFormat::OnRecvPageHeaderData(CMufArchive* archive, uint32_t docId, uint32_t pageId) {
  if (archive == nullptr) return DS_ERR_INVALID;
  bool updated = false;
  {
    MC_Lock_Guard hold(m_csFormat);
    const uint32_t p0 = archive->GetPosition();
    const int32_t type = ReadDataType(archive);
    if (type != kPiecePageHeader || DsRemaining(archive) < kPageIdsBytes) {
      Rewind(archive, p0);
      MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::OnRecvPageHeaderData docId=" << docId << ", pageId=" << pageId
                          << ", dataType = " << type;
      return DS_ERR_INVALID;
    }
    uint32_t piece_doc = 0;
    uint32_t piece_page = 0;
    archive->ReadUInt32(&piece_doc);
    archive->ReadUInt32(&piece_page);
    if (piece_doc != docId || piece_page != pageId) {
      MC_LOG(MC_LOG_WARNING) << "[TCDS]" << "CDsFormat::OnRecvPageHeaderData docId=" << docId << ", pageId=" << pageId
                             << ", Parse docId = " << piece_doc << ", pageId = " << piece_page;
      return DS_ERR_NO_PAGE;
    }
    CDsDoc* doc = FindDoc(docId);
    if (doc == nullptr) {
      MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::OnRecvPageHeaderData doc not exist. docId=" << docId
                          << ", pageId=" << pageId;
      Rewind(archive, p0);
      return DS_ERR_NO_DOC;
    }
    // The record must name the page of the key: a page filed under
    // another id than its own could never be found again.
    if (pageId == 0 || PeekPageHeaderId(archive) != pageId) {
      MC_LOG(MC_LOG_WARNING) << "[TCDS]" << "CDsFormat::OnRecvPageHeaderData header of another page, pageId="
                             << pageId;
      Rewind(archive, p0);
      return DS_ERR_INVALID;
    }
    CDsPage* page = doc->GetPageById(pageId);
    if (page != nullptr) {
      MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::OnRecvPageHeaderData update page docId=" << docId
                          << ", pageId=" << pageId;
      // The number and table offsets describe this member's copy of the
      // document (its page order, its archive), not the sender's.
      CDsPageHeader& header = page->m_PageHeader;
      const uint16_t number = header.m_wPageNo;
      const uint32_t de_offset = header.m_dwDeTableOffset;
      const uint32_t annot_offset = header.m_dwAnnotTableOffset;
      header.Read(archive);
      header.m_wPageNo = number;
      header.m_dwDeTableOffset = de_offset;
      header.m_dwAnnotTableOffset = annot_offset;
      updated = true;
    } else {
      MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::OnRecvPageHeaderData new page docId=" << docId
                          << ", pageId=" << pageId;
      page = doc->NewBlankPageWithPageHeader(archive);
      if (page == nullptr) return DS_ERR_INVALID;
      if (doc->GetPageById(pageId) != page) {
        delete page;
        return DS_ERR_INVALID;
      }
      DsSize pixels{};
      DsSize ppi{};
      page->m_PageHeader.GetPixelInfo(&pixels, &ppi);
      m_curPageInfo[0] = pixels.cx;
      m_curPageInfo[1] = pixels.cy;
      m_curPageInfo[2] = ppi.cx;
      m_curPageInfo[3] = ppi.cy;
      for (CDsAnnotation* laser : m_pLaserPointers) {
        CDsAnnotLaserPointer* pointer = AsLaser(laser);
        if (pointer == nullptr || pointer->GetPage() != nullptr) continue;
        if (pointer->m_docId == docId && pointer->m_pageId == pageId) {
          pointer->SetPage(page);
          pointer->m_pDoc = doc;
        }
      }
    }
  }
  if (!updated) return DS_OK;
  if (m_pFormatCB != nullptr) m_pFormatCB->OnPageHeaderUpdate(docId, pageId, 0);
  return DS_ERR_PAGE_UPDATED;
}

uint32_t CDsFormat::OnRecvPageAnnotData(CMufArchive* archive, uint32_t docId, uint32_t pageId, uint32_t annotId,
                                        uint32_t flags, bool bReloadAnnot) {
  if (archive == nullptr) return DS_ERR_INVALID;
  bool show_name = false;
  AnnotNameInfo name{};
  {
    MC_Lock_Guard hold(m_csFormat);
    const uint32_t p0 = archive->GetPosition();
    const int32_t type = ReadDataType(archive);
    if ((type != kPieceAnnot && type != kPieceAnnotHeader) || DsRemaining(archive) < kIdsBytes) {
      Rewind(archive, p0);
      MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::OnRecvPageAnnotData()... dataType = " << type;
      return DS_ERR_INVALID;
    }
    uint32_t piece_doc = 0;
    uint32_t piece_page = 0;
    uint32_t piece_annot = 0;
    archive->ReadUInt32(&piece_doc);
    archive->ReadUInt32(&piece_page);
    if ((flags & kRecvFlagOwnPlace) != 0) {
      // The screen-share annotation layer files what it receives in its
      // own document, whatever ids the sender's document had.
      piece_doc = docId;
      piece_page = pageId;
    }
    archive->ReadUInt32(&piece_annot);
    if (piece_doc != docId || piece_page != pageId || piece_annot != annotId) {
      MC_LOG(MC_LOG_WARNING) << "[TCDS]" << "CDsFormat::OnRecvPageAnnotData docId=" << docId << ", pageId=" << pageId
                             << ", annotId=" << annotId << ", Parse docId = " << piece_doc
                             << ", pageId = " << piece_page << ", annotId=" << piece_annot;
      return DS_ERR_NO_DE;
    }
    if ((PeekAnnotType(archive) & kPieceAnnotTypeMask) == DS_ANNOT_LASERPOINTER) {
      return RecvLaserPointer(archive, p0, type == kPieceAnnotHeader, docId, pageId, annotId);
    }
    CDsDoc* doc = FindDoc(docId);
    if (doc == nullptr) {
      Rewind(archive, p0);
      return DS_ERR_NO_DOC;
    }
    CDsPage* page = doc->GetPageById(pageId);
    if (page == nullptr) {
      Rewind(archive, p0);
      return DS_ERR_NO_PAGE;
    }
    CDsDe* found = page->m_AnnotDets.GetDe(annotId);
    CDsAnnotation* existing =
        found != nullptr && found->GetDeKind() == DS_DE_KIND_ANNOTATION ? static_cast<CDsAnnotation*>(found) : nullptr;
    if (existing != nullptr && type == kPieceAnnotHeader) {
      MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::OnRecvPageAnnotData update de header docId=" << docId
                          << ", pageId=" << pageId << ", DeId=" << annotId;
      CDsAnnotation* header = new (std::nothrow) CDsAnnotation(doc, page);
      if (header == nullptr) {
        MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "pAnnotation is null.";
        return DS_ERR_NO_MEMORY;
      }
      header->Read(archive);
      if (InCollection(m_workingSet.workingAnnots, existing, nullptr) && !existing->m_bResizing) {
        existing->m_rcResized = existing->m_rcBounds;
        existing->m_bResizing = true;
      }
      DsRect bounds{};
      header->GetBoundsRect(&bounds);
      existing->SetBoundsRect(&bounds);
      existing->SetFlag(header->GetFlag());
      header->Release();
      InvalidatePagePicture();
    } else if (existing != nullptr) {
      MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::OnRecvPageAnnotData update de docId=" << docId
                          << ", pageId=" << pageId << ", DeId=" << annotId;
      CDsAnnotation* replacement = ReadAnnotation(archive, doc, page);
      if (replacement == nullptr) return DS_OK;
      replacement->Read(archive);
      if (replacement->GetDeID() != annotId || !replacement->IsLoaded()) {
        replacement->Release();
        return DS_ERR_NO_DE;
      }
      if (!page->m_AnnotDets.ReplaceDe(existing, replacement)) {
        MC_LOG(MC_LOG_WARNING) << "[TCDS]" << "CDsFormat::OnRecvPageAnnotData()... ReplaceDe error";
        replacement->Release();
        return DS_OK;
      }
      replacement->CopyIdentity(existing);
      replacement->SetDeState(existing->GetDeState());
      int32_t at = -1;
      if (InCollection(m_workingSet.workingAnnots, existing, &at)) m_workingSet.workingAnnots->SetAt(at, replacement);
      if (m_workingSet.pWorkingAnnot == existing) m_workingSet.pWorkingAnnot = replacement;
      existing->Release();
    } else {
      const int32_t sent = ReadAnnotationSendedFlag(archive);
      MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::OnRecvPageAnnotData new de docId=" << docId
                          << ", pageId=" << pageId << ", DeId=" << annotId << " annotHasSend=" << sent;
      CDsAnnotation* added = ReadAnnotation(archive, doc, page);
      if (added == nullptr) return DS_OK;
      added->Read(archive);
      if (added->GetDeID() != annotId || !added->IsLoaded()) {
        added->Release();
        return DS_ERR_NO_DE;
      }
      page->AddAnnot(added, true);
      if (page->m_AnnotDets.GetDe(annotId) != added) {
        added->Release();
        return DS_ERR_INVALID;
      }
      MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::OnRecvPageAnnotData m_bDisplayAnnoName: "
                          << ExBoolText(m_bDisplayAnnoName) << " bReloadAnnot: " << ExBoolText(bReloadAnnot);
      if (m_bDisplayAnnoName && sent == 0 && !bReloadAnnot && added->GetUserNo() != m_myUserNo) {
        MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::OnRecvPageAnnotData creatorUserNo: " << added->GetUserNo()
                            << " m_myUserNo: " << m_myUserNo << "m_sharerUserNo:" << m_sharerUserNo;
        show_name = true;
        name.creatorUserNo = added->GetUserNo();
        name.docId = docId;
        name.pageId = pageId;
        name.annotId = annotId;
        name.componentId = 0;
        name.sharerUserNo = m_sharerUserNo;
      }
    }
    if (page == m_pCurPage) {
      MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::OnRecvPageAnnotData()... set m_bDelayDraw true...";
      m_bDelayDraw = true;
    }
  }
  if (show_name && m_pFormatCB != nullptr) m_pFormatCB->OnAnnoAddAnnotNameDisPlay(&name);
  return DS_OK;
}

void CDsFormat::UnbindLaserPointers(CDsDoc* doc, CDsPage* page) {
  for (CDsAnnotation* laser : m_pLaserPointers) {
    if (laser == nullptr) continue;
    const bool on_page = page != nullptr && laser->GetPage() == page;
    const bool in_doc = page == nullptr && laser->GetDoc() == doc;
    if (!on_page && !in_doc) continue;
    // Its ids stay, so the page's header arriving again binds it again.
    laser->SetPage(nullptr);
    laser->m_pDoc = on_page ? doc : nullptr;
  }
}

void CDsFormat::RestoreLaserBackgrounds() {
  if (m_surfaceId <= 0 || m_pCurPage == nullptr) return;
  for (auto it = m_pLaserPointers.rbegin(); it != m_pLaserPointers.rend(); ++it) {
    CDsAnnotLaserPointer* pointer = AsLaser(*it);
    if (pointer != nullptr && pointer->GetPage() == m_pCurPage) pointer->RestoreSavedScreen(m_surfaceId);
  }
}

void CDsFormat::DrawLasersOfCurrentPage() {
  if (m_surfaceId <= 0 || m_pCurPage == nullptr) return;
  for (CDsAnnotation* laser : m_pLaserPointers) {
    if (laser != nullptr && laser->GetPage() == m_pCurPage) laser->Render(m_surfaceId, 0);
  }
}

uint32_t CDsFormat::RecvLaserPointer(CMufArchive* archive, uint32_t p0, bool bHeader, uint32_t docId,
                                     uint32_t pageId, uint32_t laserId) {
  CDsAnnotation* laser = nullptr;
  for (CDsAnnotation* candidate : m_pLaserPointers) {
    if (candidate != nullptr && candidate->GetDeID() == laserId) laser = candidate;
  }
  if (laser == nullptr) {
    MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::OnRecvLaserPointerData()... new LaserPointer";
    CDsAnnotLaserPointer* pointer = new (std::nothrow) CDsAnnotLaserPointer(nullptr, nullptr, 0);
    if (pointer == nullptr) {
      MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "pThisDe is null.";
      return DS_ERR_NO_MEMORY;
    }
    pointer->Read(archive);
    if (pointer->GetDeID() != laserId) {
      pointer->Release();
      Rewind(archive, p0);
      return DS_ERR_NO_DE;
    }
    if (m_pFormatCB != nullptr && !m_pFormatCB->IsAnnoUserValid(pointer->m_CreatorID)) {
      const uint32_t id = pointer->GetDeID();
      m_pFormatCB->OnAnnotsDelete(m_sharerUserNo, 0, 0, &id, 1);
      pointer->Release();
      return DS_OK;
    }
    m_pLaserPointers.push_back(pointer);
    laser = pointer;
  } else if (bHeader) {
    CDsAnnotation* header = new (std::nothrow) CDsAnnotation(nullptr, nullptr);
    if (header == nullptr) {
      MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsFormat::OnRecvLaserPointerData()... new CDsAnnotation error";
      return DS_OK;
    }
    header->Read(archive);
    DsRect bounds{};
    header->GetBoundsRect(&bounds);
    laser->SetBoundsRect(&bounds);
    header->Release();
  } else {
    MC_LOG(MC_LOG_WARNING) << "[TCDS]" << "CDsFormat::OnRecvLaserPointerData()... LaserPointer already there";
    return DS_OK;
  }
  CDsDoc* doc = FindDoc(docId);
  CDsPage* page = doc != nullptr ? doc->GetPageById(pageId) : nullptr;
  CDsPage* old = laser->GetPage();
  const bool leaves_current = m_pCurPage != nullptr && old == m_pCurPage && page != m_pCurPage;
  if (!m_bDelayDraw && leaves_current) RestoreLaserBackgrounds();
  laser->SetPage(page);
  laser->m_pDoc = doc;
  CDsAnnotLaserPointer* pointer = AsLaser(laser);
  if (pointer != nullptr) {
    // Kept so that a page header arriving later binds it.
    pointer->m_docId = docId;
    pointer->m_pageId = pageId;
  }
  if (m_bDelayDraw) return DS_OK;
  if (leaves_current) {
    DrawLasersOfCurrentPage();
    if (m_pFormatCB != nullptr && m_surfaceId > 0) {
      m_pFormatCB->OnSurfaceDataNotify(docId, pageId, nullptr, m_surfaceWidth, m_surfaceHeight, 0);
    }
  } else if (page != nullptr && page == m_pCurPage) {
    UpdateSurface(m_pCurDoc, page, laser, false, true);
  }
  return DS_OK;
}

uint32_t CDsFormat::OnRecvPageDeData(CMufArchive* archive, uint32_t docId, uint32_t pageId, uint32_t deId) {
  if (archive == nullptr) return DS_ERR_INVALID;
  MC_Lock_Guard hold(m_csFormat);
  const uint32_t p0 = archive->GetPosition();
  int32_t type = 0;
  uint32_t ids[3] = {};
  if (!ReadElementFraming(archive, p0, kPiecePageDe, ids, &type)) {
    MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::OnRecvPageDeData()... dataType = " << type;
    return DS_ERR_INVALID;
  }
  if (ids[0] != docId || ids[1] != pageId || ids[2] != deId) {
    MC_LOG(MC_LOG_WARNING) << "[TCDS]" << "CDsFormat::OnRecvPageDeData docId=" << docId << ", pageId=" << pageId
                           << ", annotId=" << deId << ", Parse docId = " << ids[0] << ", pageId = " << ids[1]
                           << ", annotId=" << ids[2];
    return DS_ERR_NO_DE;
  }
  uint32_t code = DS_OK;
  CDsPage* page = GetPageById(docId, pageId, &code);
  if (page == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << " CDsFormat::OnRecvPageDeData not page. ret: " << code;
    Rewind(archive, p0);
    return code;
  }
  CDsDe* same = page->m_Dets.GetDe(deId);
  if (same != nullptr) {
    MC_LOG(MC_LOG_INFO) << "[TCSS]" << "CDsFormat::OnRecvPageDeData the same DeID=" << deId
                        << ", DeType=" << static_cast<uint32_t>(same->GetDeKind());
    return DS_ERR_NO_DE;
  }
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::OnRecvPageDeData docId: " << docId << ", pageId: " << pageId
                      << ", DeId: " << deId;
  uint32_t result = AdoptReceivedDe(archive, page->m_pDoc, page, &page->m_Dets, deId);
  if (result != DS_OK) {
    Rewind(archive, p0);
    return result;
  }
  if (page == m_pCurPage) m_bDelayDraw = true;
  return DS_OK;
}

uint32_t CDsFormat::AdoptReceivedDe(CMufArchive* archive, CDsDoc* doc, CDsPage* page, CDsDets* tables,
                                    uint32_t deId) {
  CMufArchive cursor(nullptr, 0, 0);
  CopyCursor(archive, &cursor);
  CDsDe* element = ReadDe(&cursor, doc, page);
  if (element == nullptr) return DS_ERR_NO_DE;
  if (element->GetDeID() != deId) {
    element->Release();
    return DS_ERR_NO_DE;
  }
  tables->AddDe(element);
  if (tables->GetDe(deId) != element) {
    element->Release();
    return DS_ERR_INVALID;
  }
  return DS_OK;
}

uint32_t CDsFormat::OnRecvDocDeData(CMufArchive* archive, uint32_t docId, uint32_t deId) {
  if (archive == nullptr) return DS_ERR_INVALID;
  MC_Lock_Guard hold(m_csFormat);
  const uint32_t p0 = archive->GetPosition();
  int32_t type = 0;
  uint32_t ids[3] = {};
  if (!ReadElementFraming(archive, p0, kPieceDocDe, ids, &type)) {
    MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::OnRecvDocDeData()... dataType = " << type;
    return DS_ERR_INVALID;
  }
  if (ids[0] != docId || ids[2] != deId) {
    MC_LOG(MC_LOG_WARNING) << "[TCDS]" << "CDsFormat::OnRecvDocDeData docId=" << docId << ", annotId=" << deId
                           << ", Parse docId = " << ids[0] << ", annotId=" << ids[2];
    return DS_ERR_NO_DE;
  }
  CDsDoc* doc = FindDoc(docId);
  if (doc == nullptr) {
    Rewind(archive, p0);
    return DS_ERR_NO_DOC;
  }
  // A second element under one id would shadow the first for every lookup.
  if (doc->GetDe(deId) != nullptr) {
    Rewind(archive, p0);
    return DS_ERR_NO_DE;
  }
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::OnRecvDocDeData docId=" << docId << ", annotId=" << deId;
  if (AdoptReceivedDe(archive, doc, nullptr, &doc->m_Dets, deId) != DS_OK) {
    Rewind(archive, p0);
    MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::OnRecvDocDeData()... pDoc->CreateDe() failed";
    return DS_ERR_NO_DE;
  }
  return DS_OK;
}

void CDsFormat::RefreshDocId(uint32_t newDocId) {
  MC_Lock_Guard hold(m_csFormat);
  if (m_pDocs == nullptr) {
    MC_LOG(MC_LOG_WARNING) << "[TCDS]" << "CDsFormat::RefreshDocId m_pDocs NULL";
    return;
  }
  if (m_pCurDoc == nullptr) return;
  const uint32_t old = m_pCurDoc->GetDocID();
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::RefreshDocId new doc, oldDocId: " << old
                      << ", newDocId: " << newDocId;
  CDsDoc* doc = FindDoc(old);
  if (doc == nullptr) {
    MC_LOG(MC_LOG_WARNING) << "[TCDS]" << "CDsFormat::RefreshDocId failed, oldDocId: " << old
                           << ", newDocId: " << newDocId;
    return;
  }
  doc->m_DocHeader.m_dwDocID = newDocId;
}
