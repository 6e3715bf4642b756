/*
 * Reads and writes the document header and ties a document's pages, properties and ids together.
 * CDsDocHeader::Write puts the fields out in the order Read takes them back, so a change to one
 * needs the same change in the other. A document without an id gets one in InitDocID, at the
 * latest when AddPage is given a page; pages built from a received header and duplicated pages
 * both go through AddPage. Element ids count up from a seed drawn in the constructor.
 */
#include "dataconf/docformat/ds_doc.h"

#include <atomic>
#include <ctime>
#include <cstring>
#include <new>
#include <random>

#include "dataconf/docformat/ds_archive_util.h"
#include "dataconf/mcs/mc_log.h"
#include "support/securec/securec.h"

namespace {

constexpr uint32_t kDocMagicBytes = 8;
constexpr uint32_t kDocReservedBytes = 6;
constexpr uint32_t kDocIdMask = 0x7FFFFFFF;
constexpr uint32_t kDocIdLastFromClock = 0x7FFFFFFD;

// Document ids when the processor clock gives none usable.
std::atomic<uint32_t> g_doc_id_counter{1};

uint32_t NewDocId() {
  // 0 is refused because InitDocID takes it for "no id yet". When clock() fails it returns -1,
  // which masks to 0x7FFFFFFF, lies above the limit and so falls through to the counter.
  const uint32_t clock_id = static_cast<uint32_t>(clock()) & kDocIdMask;
  if (clock_id >= 1 && clock_id <= kDocIdLastFromClock) return clock_id;
  return g_doc_id_counter.fetch_add(1);
}

uint32_t DeIdSeed() {
  uint32_t seed = 0;
  {
    std::random_device device("/dev/urandom");
    seed = device();
  }
  std::mt19937 generator(seed);
  return static_cast<uint32_t>(generator()) + static_cast<uint32_t>(clock());
}

}  // namespace

// ---- header ----------------------------------------------------------------

CDsDocHeader::CDsDocHeader(CDsDoc* doc) : m_pDoc(doc) {
  errno_t ret = memcpy_s(m_szMagic, sizeof(m_szMagic), DS_DOC_MAGIC, kDocMagicBytes);
  if (ret != EOK) MC_LOG(MC_LOG_WARNING) << "secure function return=" << ret;
  ret = memset_s(m_szReserved6, sizeof(m_szReserved6), 0, sizeof(m_szReserved6));
  if (ret != EOK) MC_LOG(MC_LOG_WARNING) << "secure function return=" << ret;
  // Skipped for the header inside a CDsDoc, which is built with a null document; the CDsDoc
  // constructor sets the owner itself.
  if (doc != nullptr && doc->m_pFormat != nullptr) m_dwOwnerUserID = DsFormatMyUserId(doc->m_pFormat);
}

CDsDocHeader::~CDsDocHeader() {
  DeleteAdditionalData(&m_pAdditionalData);
  m_pDoc = nullptr;
}

void CDsDocHeader::Read(CMufArchive* ar) {
  const uint32_t start = ar->GetPosition();
  uint32_t size = 0;
  char magic[kDocMagicBytes] = {};
  ar->ReadUInt32(&size);
  ar->Read(magic, kDocMagicBytes);
  // The eighth byte is overwritten before the comparison, so only the seven characters decide:
  // "NEWCWP2" followed by 0x41 still matches.
  magic[7] = '\0';
  m_dwHeaderSize = size;
  memcpy(m_szMagic, magic, kDocMagicBytes);
  // On a mismatch the size and magic have already been replaced while the other fields keep their
  // former values.
  if (memcmp(magic, DS_DOC_MAGIC, kDocMagicBytes) != 0) return;
  uint32_t version = 0;
  uint16_t reserved1 = 0;
  uint32_t flags = 0;
  uint32_t id = 0;
  uint8_t reserved2 = 0;
  uint16_t reserved3 = 0;
  uint32_t reserved4 = 0;
  ar->ReadUInt32(&version);
  ar->ReadUInt16(&reserved1);
  ar->ReadUInt32(&flags);
  ar->ReadUInt32(&id);
  ar->ReadUInt8(&reserved2);
  ar->ReadUInt16(&reserved3);
  ar->ReadUInt32(&reserved4);
  m_dwVersion = version;
  m_wReserved1 = reserved1;
  m_dwDocFlags = flags;
  m_dwDocID = id;
  m_byReserved2 = reserved2;
  m_wReserved3 = reserved3;
  m_dwReserved4 = reserved4;
  // Without the flag bit the field takes no bytes and m_dwReserved5 keeps its old value. Write
  // tests the same bit, so flags and layout agree.
  if ((flags & DS_DOC_FLAG_RESERVED5) != 0) {
    uint32_t reserved5 = 0;
    ar->ReadUInt32(&reserved5);
    m_dwReserved5 = reserved5;
  }
  memset(m_szReserved6, 0, sizeof(m_szReserved6));
  ar->Read(m_szReserved6, kDocReservedBytes);
  m_szReserved6[6] = '\0';
  uint32_t reserved7 = 0;
  ar->ReadUInt32(&reserved7);
  m_dwReserved7 = reserved7;
  // Properties from an earlier read are dropped first, so reading twice into one header leaves no
  // stale ones.
  m_properties.RemoveAll();
  m_properties.Read(ar);
  uint8_t marker = 1;
  ar->ReadUInt8(&marker);
  // A zero marker is only logged; the owner and the fields after it are read either way.
  if (marker == 0) MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsDocHeader::Read bNoPageHeader=" << "false";
  uint32_t owner = 0;
  uint32_t reserved8 = 0;
  uint32_t reserved9 = 0;
  ar->ReadUInt32(&owner);
  ar->ReadUInt32(&reserved8);
  ar->ReadUInt32(&reserved9);
  m_dwOwnerUserID = owner;
  m_dwReserved8 = reserved8;
  m_dwReserved9 = reserved9;
  ReadAdditionalData(ar, &m_pAdditionalData);
  DsSkipToRecordEnd(ar, start, size);
}

void CDsDocHeader::Write(CMufArchive* ar) {
  m_dwVersion = 1;
  const uint32_t start = ar->GetPosition();
  // Holds the place of the size, which is known only at the end and patched in below. The fixed
  // fields come to 56 bytes, or 60 with m_dwReserved5; properties and additional data add to that.
  ar->WriteUInt32(m_dwHeaderSize);
  ar->Write(m_szMagic, kDocMagicBytes);
  ar->WriteUInt32(m_dwVersion);
  ar->WriteUInt16(m_wReserved1);
  ar->WriteUInt32(m_dwDocFlags);
  ar->WriteUInt32(m_dwDocID);
  ar->WriteUInt8(m_byReserved2);
  ar->WriteUInt16(m_wReserved3);
  ar->WriteUInt32(m_dwReserved4);
  if ((m_dwDocFlags & DS_DOC_FLAG_RESERVED5) != 0) ar->WriteUInt32(m_dwReserved5);
  ar->Write(m_szReserved6, kDocReservedBytes);
  ar->WriteUInt32(m_dwReserved7);
  m_properties.Write(ar);
  ar->WriteUInt8(1);
  ar->WriteUInt32(m_dwOwnerUserID);
  ar->WriteUInt32(m_dwReserved8);
  ar->WriteUInt32(m_dwReserved9);
  WriteAdditionalData(ar, m_pAdditionalData);
  m_dwHeaderSize = ar->GetPosition() - start;
  DsPatchU32(ar, start, m_dwHeaderSize);
}

// ---- document --------------------------------------------------------------

CDsDoc::CDsDoc(CDsFormat* format)
    : m_DocHeader(nullptr), m_Pages(this), m_Dets(this, nullptr, DS_DETS_KIND_DOC), m_pFormat(format) {
  // The header was built with a null document because m_pFormat is initialised after it, and the
  // header's constructor would have read that pointer too early. The back pointer and owner are
  // therefore filled in here.
  m_DocHeader.m_pDoc = this;
  if (format != nullptr) m_DocHeader.m_dwOwnerUserID = DsFormatMyUserId(format);
  m_dwAvailableDeID = DeIdSeed();
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "m_dwAvailableDeID = " << m_dwAvailableDeID;
}

CDsDoc::~CDsDoc() {
  m_pFormat = nullptr;
  // Drops the pointers only; what they point to is not freed here.
  m_params.clear();
  m_Dets.RemoveAll();
}

CDsDe* CDsDoc::CreateDe(CMufArchive* ar) {
  // A second archive over the caller's bytes, started at the caller's position. Only this one
  // advances, so the caller has to step over the element itself.
  CMufArchive copy(nullptr, 0, 0);
  DsAttach(&copy, ar->m_pData, ar->m_nLength);
  copy.m_nPosition = ar->m_nPosition;
  return m_Dets.ReceiveDe(&copy);
}

uint32_t CDsDoc::GetPageNoById(uint32_t page_id) {
  CDsPage* page = m_Pages.GetPageById(page_id);
  // Page numbers are 16 bits wide, so 0xFFFFFFFF cannot be mistaken for a real one.
  return page != nullptr ? page->m_PageHeader.m_wPageNo : DS_NO_PAGE_NUMBER;
}

uint32_t CDsDoc::GetPageIdByNo(int32_t number) {
  CDsPage* page = m_Pages.GetPage(number);
  return page != nullptr ? page->m_PageHeader.m_dwPageID : 0;
}

uint32_t CDsDoc::GetPageIdByIndex(int32_t index) {
  CDsPage* page = m_Pages.PageAt(index);
  return page != nullptr ? page->m_PageHeader.m_dwPageID : 0;
}

bool CDsDoc::IsLocalDoc() {
  // Without a model the user id is 0, which would match a header whose owner was never set; the
  // null test makes such a document not local.
  return m_pFormat != nullptr && DsFormatMyUserId(m_pFormat) == m_DocHeader.m_dwOwnerUserID;
}

void CDsDoc::InitDocID() {
  // An id that is already there, such as one read from a header, is kept, so repeated calls change
  // nothing.
  if (GetDocID() == 0) m_DocHeader.m_dwDocID = NewDocId();
}

uint32_t CDsDoc::NewDeID(uint8_t type) {
  // The counter itself never takes in the type, so all types share one sequence: from 0x00000010,
  // type 2 gives 0x02000011 and the next call with type 3 gives 0x03000012.
  ++m_dwAvailableDeID;
  return m_dwAvailableDeID | (static_cast<uint32_t>(type) << 24);
}

bool CDsDoc::SetZoomInfo(uint16_t type, uint16_t percent) {
  m_zoomType = type;
  // Types 2 and 3 leave the stored percent alone: after type 4 with 150, type 2 still has 150 in
  // m_zoomPercent. Type 1 resets it to 100.
  switch (type) {
    case 2:
    case 3:
      return true;
    case 1:
      m_zoomPercent = 100;
      return true;
    case 4:
      m_zoomPercent = percent;
      return true;
    default:
      MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsDoc::SetZoomInfo()... zoom_type = " << type;
      return false;
  }
}

bool CDsDoc::AddPage(CDsPage* page) {
  if (page == nullptr) return false;
  InitDocID();
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsDoc::AddPage()...InitBlankDocument";
  return m_Pages.AddPage(page);
}

void CDsDoc::SetDocProperty(int32_t key, const uint8_t* value, uint32_t length) {
  CDsProperty* property = m_DocHeader.m_properties.GetProperty(key);
  // An existing property is changed in place, so setting a key again does not add a second entry.
  if (property != nullptr) {
    property->SetValue(value, length);
    return;
  }
  property = new (std::nothrow) CDsProperty(key, value, length);
  if (property == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "prop is null.";
    return;
  }
  m_DocHeader.m_properties.Add(property);
}

const uint8_t* CDsDoc::GetDocProperty(int32_t key, uint32_t* length) {
  CDsProperty* property = m_DocHeader.m_properties.GetProperty(key);
  if (length != nullptr) *length = property != nullptr ? property->m_valLen : 0;
  // This is the property's own buffer, not a copy, so it should not be held across a later
  // SetDocProperty for the same key.
  return property != nullptr ? property->m_pVal : nullptr;
}

CDsPage* CDsDoc::NewBlankPageWithPageHeader(CMufArchive* ar) {
  CDsPage* page = CDsPageHeader::CreateDsPage(ar, this);
  if (page == nullptr) return nullptr;
  page->m_PageHeader.Read(ar);
  // The offsets just read describe the sender's tables. This page has none yet, so both are set to
  // "no table".
  page->m_PageHeader.m_dwDeTableOffset = DS_NO_TABLE_OFFSET;
  page->m_PageHeader.m_dwAnnotTableOffset = DS_NO_TABLE_OFFSET;
  if (!AddPage(page)) MC_LOG(MC_LOG_WARNING) << "[TCDS]" << "CDsDoc::NewBlankPageWithPageHeader()... AddPage error";
  return page;
}

CDsPage* CDsDoc::DuplicatePage(CDsPage* source, bool flag) {
  if (source == nullptr) return nullptr;
  CDsPage* copy = source->Duplicate(this);
  if (copy == nullptr) return nullptr;
  // The count is taken before the copy is added: with 3 pages the copy gets number 3.
  copy->m_PageHeader.m_wPageNo = static_cast<uint16_t>(GetPageCount());
  if (flag) {
    copy->m_PageHeader.m_dwPageFlag &= ~DS_PAGE_FLAG_DUPLICATE;
  } else {
    copy->m_PageHeader.m_dwPageFlag |= DS_PAGE_FLAG_DUPLICATE;
  }
  // A fresh id, one above the highest so far, must be in place before AddPage, which takes only
  // pages whose id is new.
  copy->m_PageHeader.m_dwPageID = GetNextPageID();
  if (!AddPage(copy)) MC_LOG(MC_LOG_WARNING) << "[TCDS]" << "CDsDoc::DuplicatePage()... AddPage error";
  return copy;
}

void CDsDoc::DeletePage(CDsPage* page) {
  if (page == nullptr) return;
  // Reported before the removal, while the page is still in the list and its id can be read.
  if (m_pFormat != nullptr) DsFormatOnPageDelete(m_pFormat, GetDocID(), page->m_PageHeader.m_dwPageID);
  m_Pages.RemovePage(page);
}
