/*
 * Implements what the annotation kinds share: the common record behind the element header, the
 * identity fields, and the factory for received records. ReadAnnotation only peeks at the type and
 * has the registered maker build the object; the archive position is back at the start of the
 * record, so Read has to follow to fill it. ReadCommon and WriteCommon mirror each other field by
 * field, so a change to one needs the same change in the other. Kinds call them first and then
 * handle their own bodies.
 */
#include "dataconf/docformat/ds_annotation.h"

#include <atomic>
#include <new>

#include "dataconf/docformat/ds_archive_util.h"
#include "dataconf/docformat/ds_collection.h"
#include "dataconf/docformat/ds_doc.h"
#include "dataconf/docformat/ds_page.h"
#include "dataconf/mcs/mc_log.h"

namespace {

std::atomic<DsAnnotationKindMaker> g_annotation_kind_maker{nullptr};

// Header versions of the common record's tails.
constexpr uint32_t kFirstVersionWithUser = 3;

}  // namespace

void DsSetAnnotationKindMaker(DsAnnotationKindMaker maker) {
  // Release here pairs with the acquire load in ReadAnnotation, so a thread that sees the maker
  // also sees what was set up before it was stored.
  g_annotation_kind_maker.store(maker, std::memory_order_release);
}

CDsAnnotation::CDsAnnotation(CDsDoc* doc, CDsPage* page)
    : m_DeHeader(DS_DE_KIND_ANNOTATION), m_pDoc(doc), m_pPage(page) {
  // A new annotation belongs to the local user until Read puts a record's creator in its place.
  // Without a document or format both numbers stay 0.
  if (doc != nullptr && doc->m_pFormat != nullptr) {
    m_CreatorID = DsFormatMyUserId(doc->m_pFormat);
    m_userNo = DsFormatMyUserNo(doc->m_pFormat);
  }
  MC_LOG(MC_LOG_DEBUG) << "[TCDS]" << "CDsAnnotation::CDsAnnotation, this = " << static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this));
}

CDsAnnotation::~CDsAnnotation() {
  DeleteAdditionalData(&m_pAdditionalData);
  m_pPage = nullptr;
  m_pDoc = nullptr;
}

void CDsAnnotation::ReadCommon(CMufArchive* ar) {
  m_DeHeader.Read(ar);
  // The record length counts from its own field, so the position is taken before the length is
  // read.
  const uint32_t start = ar->GetPosition();
  uint16_t length = 0;
  uint32_t type = 0;
  uint16_t flags = 0;
  int32_t z = 0;
  uint32_t creator = 0;
  int32_t side[4] = {};
  ar->ReadUInt16(&length);
  ar->ReadUInt32(&type);
  ar->ReadUInt16(&flags);
  ar->ReadInt32(&z);
  ar->ReadUInt32(&creator);
  m_dwAnnotType = type;
  m_wFlag = flags;
  m_nZOrder = z;
  m_CreatorID = creator;
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsAnnotation::Read()... m_nZOrder: " << m_nZOrder
                      << " m_CreatorID: " << m_CreatorID;
  for (int32_t& v : side) ar->ReadInt32(&v);
  m_rcBounds = {side[0], side[1], side[2], side[3]};
  ReadAdditionalData(ar, &m_pAdditionalData);
  // The tail is parsed only if the creator is 0 and the version is at least 3; otherwise the skip
  // below passes over it.
  if (m_CreatorID == 0 && m_DeHeader.m_dwVersion >= kFirstVersionWithUser) {
    if (m_DeHeader.m_dwVersion == DS_DE_WRITE_VERSION) {
      uint64_t user = 0;
      ar->ReadUInt64(&user);
      m_userNo = user;
      MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsAnnotation::Read()... userNo: "
                          << static_cast<unsigned long long>(m_userNo);
    } else {
      // The older tail has four items, and the first three are read only to reach the user id
      // behind them. That id then serves as both creator and user number.
      uint32_t dropped = 0;
      bool flag = false;
      uint32_t user = 0;
      ar->ReadUInt32(&dropped);
      ar->ReadBool(&flag);
      ar->ReadBool(&flag);
      ar->ReadUInt32(&user);
      MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsAnnotation::Read()... userID: " << user;
      m_CreatorID = user;
      m_userNo = user;
    }
  }
  // Goes to the end by the stated length, whichever tail was or was not parsed above, so that a
  // kind's body starts at the right place.
  DsSkipToRecordEnd(ar, start, length);
  m_bLoaded = true;
}

void CDsAnnotation::WriteCommon(CMufArchive* ar) {
  m_DeHeader.Write(ar);
  const uint32_t start = ar->GetPosition();
  // Holds the place of the length, which is patched in once the size of the additional data is
  // known.
  ar->WriteUInt16(0);
  ar->WriteUInt32(m_dwAnnotType);
  ar->WriteUInt16(m_wFlag);
  ar->WriteInt32(m_nZOrder);
  ar->WriteUInt32(m_CreatorID);
  ar->WriteInt32(m_rcBounds.left);
  ar->WriteInt32(m_rcBounds.top);
  ar->WriteInt32(m_rcBounds.right);
  ar->WriteInt32(m_rcBounds.bottom);
  // An archive position, not a count: 32 bytes past `start` (2+4+2+4+4 and 16 for the bounds).
  // WriteForSend cuts the archive there.
  m_sendLength = ar->GetPosition();
  WriteAdditionalData(ar, m_pAdditionalData);
  ar->WriteUInt64(m_userNo);
  DsPatchU16(ar, start, static_cast<uint16_t>(ar->GetPosition() - start));
}

void CDsAnnotation::Read(CMufArchive* ar) { ReadCommon(ar); }

void CDsAnnotation::Write(CMufArchive* ar, int32_t) { WriteCommon(ar); }

void CDsAnnotation::WriteWithID(CMufArchive* ar, int32_t flag) {
  // An annotation without a document or page writes 0 for that id, so the three ids take the same
  // room in each case.
  ar->WriteUInt32(m_pDoc != nullptr ? m_pDoc->GetDocID() : 0);
  ar->WriteUInt32(m_pPage != nullptr ? m_pPage->m_PageHeader.m_dwPageID : 0);
  ar->WriteUInt32(GetDeID());
  Write(ar, flag);
}

void CDsAnnotation::WriteForSend(CMufArchive* ar) {
  WriteWithID(ar, 0);
  if (m_sendLength <= ar->m_nLength) ar->m_nLength = m_sendLength;
}

CDsDe* CDsAnnotation::Clone() {
  CDsAnnotation* copy = new (std::nothrow) CDsAnnotation(m_pDoc, m_pPage);
  if (copy == nullptr) return nullptr;
  CMufArchive scratch(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  Write(&scratch, 0);
  scratch.m_nPosition = 0;
  // The qualified call reads the common part alone, to suit a copy that is a plain CDsAnnotation.
  copy->CDsAnnotation::Read(&scratch);
  return copy;
}

void CDsAnnotation::CopyIdentity(CDsAnnotation* other) {
  if (other == nullptr) return;
  // Type, flags and bounds stay as they are; only id, z-order, creator and selection come from
  // `other`.
  SetDeID(other->GetDeID());
  m_nZOrder = other->GetZOrder();
  m_CreatorID = other->GetCreatorID();
  m_bSelected = other->IsSelected();
}

void CDsAnnotation::SetPage(CDsPage* page) {
  m_pPage = page;
  // The document follows the page, so the two cannot disagree; a null page clears both.
  m_pDoc = page != nullptr ? page->m_pDoc : nullptr;
}

// ---- the factory -----------------------------------------------------------

uint32_t PeekAnnotType(CMufArchive* ar) {
  const uint32_t start = ar->GetPosition();
  CDsDeHeader header(DS_DE_KIND_ANNOTATION);
  header.Read(ar);
  uint16_t length = 0;
  uint32_t type = 0;
  // The length is read only because it stands before the type word.
  ar->ReadUInt16(&length);
  ar->ReadUInt32(&type);
  ar->Seek(static_cast<int32_t>(start), MUF_SEEK_BEGIN);
  return type;
}

int32_t ReadAnnotationSendedFlag(CMufArchive* ar) {
  const uint32_t start = ar->GetPosition();
  CDsDeHeader header(DS_DE_KIND_ANNOTATION);
  header.Read(ar);
  ar->Seek(static_cast<int32_t>(start), MUF_SEEK_BEGIN);
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsAnnotation::ReadAnnotationSendedFlag()... hasSended = "
                      << header.m_dwHasSend;
  return header.m_dwHasSend;
}

CDsAnnotation* ReadAnnotation(CMufArchive* ar, CDsDoc* doc, CDsPage* page) {
  const uint32_t type_word = PeekAnnotType(ar);
  // The low half picks the kind, while the maker gets the whole word, since a drawing has its
  // subtype in the high half: 0x0009000C is type 12 (drawing), subtype 9 (line).
  const uint16_t type = static_cast<uint16_t>(type_word & 0xFFFF);
  const char* text = nullptr;
  switch (type) {
    case DS_ANNOT_LASERPOINTER: text = "CDsAnnotation::ReadAnnotation()... new LASERPOINTER"; break;
    case DS_ANNOT_DRAWING: text = "CDsAnnotation::ReadAnnotation()... new DRAWING"; break;
    case DS_ANNOT_CUSTOMER: text = "CDsAnnotation::ReadAnnotation()... new CUSTOMER"; break;
    case DS_ANNOT_TEXT: text = "CDsAnnotation::ReadAnnotation()... new TEXT"; break;
    default:
      MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "ReadAnnotation not support type : " << type;
      MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "pAnnotation new fail";
      return nullptr;
  }
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << text;
  const DsAnnotationKindMaker maker = g_annotation_kind_maker.load(std::memory_order_acquire);
  // A known type without a maker also gives null, so callers must expect null for more than
  // unknown types.
  if (maker == nullptr) {
    MC_LOG(MC_LOG_WARNING) << "[TCDS]" << "ReadAnnotation kind not available : " << type;
    return nullptr;
  }
  CDsAnnotation* annotation = maker(type_word, doc, page);
  if (annotation == nullptr) MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "pAnnotation new fail";
  return annotation;
}
