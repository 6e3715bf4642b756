/*
 * Reads, writes and manages the pages of a document: the page header record, the element and
 * annotation tables of a page, and the list that orders and numbers pages. Reading goes in two
 * passes, headers first through ReadPages, then ReadBodies, which finds each annotation block by
 * the offset its header holds. Writing a body changes the header in memory, so those offsets reach
 * the archive only with a header written afterwards. CDsPages owns its pages; its slots, id map
 * and number map hold the same pointers and have to change together. Nothing here locks.
 */
#include "dataconf/docformat/ds_page.h"

#include <climits>
#include <cstring>
#include <new>

#include "dataconf/docformat/ds_archive_util.h"
#include "dataconf/docformat/ds_doc.h"
#include "dataconf/mcs/mc_log.h"
#include "support/securec/securec.h"

namespace {

// Two less than the size of m_szReserved1, which leaves room for the terminator that Read puts at
// index 6.
constexpr uint32_t kPageReservedBytes = 6;
constexpr uint32_t kFirstVersionWithColour = 4;
constexpr uint32_t kFirstVersionWithPixels = 3;
// Annotations smaller than this (page units) are passed over when looking
// for the selected one.
constexpr int32_t kSelectableSide = 75;

// Moves the top byte to the bottom and the other three up one place: 0x11223344 becomes
// 0x22334411. The mask-free form relies on the argument being exactly 32 bits wide.
uint32_t RotateLeft8(uint32_t v) { return (v << 8) | (v >> 24); }

}  // namespace

// ---- page header -----------------------------------------------------------

CDsPageHeader::CDsPageHeader() = default;

// The header owns its additional data, which is one reason it cannot be copied by assignment and
// Clone does not carry the pointer over.
CDsPageHeader::~CDsPageHeader() { DeleteAdditionalData(&m_pAdditionalData); }

// Fields are taken strictly in stored order, since nothing in the record names them. Flags and
// version decide which optional fields are present, so both must be known before the parts that
// depend on them.
void CDsPageHeader::Read(CMufArchive* ar) {
  // Position before the size field; the stated size is counted from here, the same way Write
  // counts it.
  const uint32_t start = ar->GetPosition();
  uint16_t size = 0;
  uint32_t version = 0;
  uint32_t flags = 0;
  uint16_t type = 0;
  uint32_t id = 0;
  uint16_t number = 0;
  uint32_t body = 0;
  ar->ReadUInt16(&size);
  ar->ReadUInt32(&version);
  ar->ReadUInt32(&flags);
  ar->ReadUInt16(&type);
  ar->ReadUInt32(&id);
  ar->ReadUInt16(&number);
  memset(m_szReserved1, 0, sizeof(m_szReserved1));
  ar->Read(m_szReserved1, kPageReservedBytes);
  m_szReserved1[6] = '\0';
  ar->ReadUInt32(&body);
  m_wHeaderSize = size;
  m_dwVersion = version;
  m_dwPageFlag = flags;
  m_wPageType = type;
  m_dwPageID = id;
  m_wPageNo = number;
  m_dwBodySize = body;
  uint32_t reserved2 = 0;
  // Present only with this flag bit, and Write tests the same bit. Taking it unconditionally would
  // shift every later field by four bytes. Without the bit the member becomes 0.
  if ((flags & DS_PAGE_FLAG_RESERVED2) != 0) ar->ReadUInt32(&reserved2);
  m_dwReserved2 = reserved2;
  int32_t cx = 0;
  int32_t cy = 0;
  uint8_t rotate = 0;
  uint32_t de_offset = 0;
  uint32_t annot_offset = 0;
  uint32_t owner = 0;
  ar->ReadInt32(&cx);
  ar->ReadInt32(&cy);
  ar->ReadUInt8(&rotate);
  ar->ReadUInt32(&de_offset);
  ar->ReadUInt32(&annot_offset);
  ar->ReadUInt32(&owner);
  m_sizePageFrame = {cx, cy};
  m_byPageRotate = rotate;
  m_dwDeTableOffset = de_offset;
  m_dwAnnotTableOffset = annot_offset;
  m_dwOwnerUserID = owner;
  if ((flags & DS_PAGE_FLAG_LOG) != 0) {
    MC_LOG(MC_LOG_WARNING) << "[TCSS]" << "CDsPageHeader::Read m_dwPageFlag: " << m_dwPageFlag;
  }
  // Drops the properties of an earlier Read, so a header object that is used again ends up with
  // those of this record.
  m_properties.RemoveAll();
  m_properties.Read(ar);
  ReadAdditionalData(ar, &m_pAdditionalData);
  // The colour sits before the pixel sizes, so this block has to stay ahead of the next one. For
  // an older record both colour members keep the values they had, which in a new header are
  // 0xFFFFFFFF and false.
  if (version >= kFirstVersionWithColour) {
    uint32_t colour = 0;
    bool own = false;
    ar->ReadUInt32(&colour);
    ar->ReadBool(&own);
    m_dwPageBgColor = RotateLeft8(colour);
    m_bPageBgColor = own;
    MC_LOG(MC_LOG_INFO) << "[TCSS]" << "CDsPageHeader::Read m_dwPageBgColor: " << m_dwPageBgColor
                        << ", m_bPageBgColor: " << (m_bPageBgColor ? "true" : "false");
  }
  if (version >= kFirstVersionWithPixels) {
    // Stored as pixel width, pixel height, then the two PPI values. Records below version 3 leave
    // the members alone, so a new header keeps 0 x 0 pixels and 96 PPI.
    int32_t v[4] = {};
    for (int32_t& x : v) ar->ReadInt32(&x);
    m_sizePageFramePixel = {v[0], v[1]};
    m_sizePPI = {v[2], v[3]};
  }
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsPageHeader::Read  m_sizePageFrame.cx:" << m_sizePageFrame.cx
                      << ", m_sizePageFrame.cy: " << m_sizePageFrame.cy
                      << ", m_sizePageFramePixel.cx: " << m_sizePageFramePixel.cx
                      << ", m_sizePageFramePixel.cy: " << m_sizePageFramePixel.cy
                      << ", m_sizePPI.cx: " << m_sizePPI.cx << ", m_sizePPI.cy: " << m_sizePPI.cy;
  DsSkipToRecordEnd(ar, start, size);
}

// Mirrors Read field by field; a change to the order or width of a field has to be made in both.
void CDsPageHeader::Write(CMufArchive* ar) {
  // The version stamped here must match the fields written below. Version 3 promises the pixel
  // sizes but no colour; raising it to 4 would also require the colour and its flag ahead of the
  // pixel sizes, with the byte rotation of Read undone.
  m_dwVersion = DS_PAGE_WRITE_VERSION;
  const uint32_t start = ar->GetPosition();
  // Holds the place of the record size, which is unknown until the properties and additional data
  // are out; it is patched at the end.
  ar->WriteUInt16(0);
  ar->WriteUInt32(m_dwVersion);
  ar->WriteUInt32(m_dwPageFlag);
  ar->WriteUInt16(m_wPageType);
  ar->WriteUInt32(m_dwPageID);
  ar->WriteUInt16(m_wPageNo);
  ar->Write(m_szReserved1, kPageReservedBytes);
  ar->WriteUInt32(m_dwBodySize);
  if ((m_dwPageFlag & DS_PAGE_FLAG_RESERVED2) != 0) ar->WriteUInt32(m_dwReserved2);
  ar->WriteInt32(m_sizePageFrame.cx);
  ar->WriteInt32(m_sizePageFrame.cy);
  ar->WriteUInt8(m_byPageRotate);
  ar->WriteUInt32(m_dwDeTableOffset);
  ar->WriteUInt32(m_dwAnnotTableOffset);
  ar->WriteUInt32(m_dwOwnerUserID);
  m_properties.Write(ar);
  WriteAdditionalData(ar, m_pAdditionalData);
  ar->WriteInt32(m_sizePageFramePixel.cx);
  ar->WriteInt32(m_sizePageFramePixel.cy);
  ar->WriteInt32(m_sizePPI.cx);
  ar->WriteInt32(m_sizePPI.cy);
  // The size includes its own two bytes. The fixed fields up to the owner take 49 bytes, or 53
  // with the reserved2 field; then come the properties, the additional data and 16 bytes of pixel
  // sizes and PPI.
  m_wHeaderSize = static_cast<uint16_t>(ar->GetPosition() - start);
  DsPatchU16(ar, start, m_wHeaderSize);
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << " CDsPageHeader::Write m_sizePageFramePixel.cx: " << m_sizePageFramePixel.cx
                      << ", m_sizePageFramePixel.cy: " << m_sizePageFramePixel.cy
                      << ", m_sizePPI.cx: " << m_sizePPI.cx << ",m_sizePPI.cy: " << m_sizePPI.cy
                      << ", m_dwPageID: " << m_dwPageID;
}

// Looks ahead only as far as the type, which lies 10 bytes into the record behind size, version
// and flags. Null can also mean that memory ran out; ReadPages treats both cases alike and steps
// over the record. The caller owns the new page and still has to read its header.
CDsPage* CDsPageHeader::CreateDsPage(CMufArchive* ar, CDsDoc* doc) {
  const uint32_t start = ar->GetPosition();
  uint16_t size = 0;
  uint32_t version = 0;
  uint32_t flags = 0;
  uint16_t type = 0;
  ar->ReadUInt16(&size);
  ar->ReadUInt32(&version);
  ar->ReadUInt32(&flags);
  ar->ReadUInt16(&type);
  // Back to the record start, because CDsPageHeader::Read expects to begin at the size field.
  ar->Seek(static_cast<int32_t>(start), MUF_SEEK_BEGIN);
  if (type == DS_PAGE_TYPE_PPT) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsPageHeader::CreateDsPage TYPE_DS_PPT_PAGE NOT Support now.";
    return nullptr;
  }
  return new (std::nothrow) CDsPage(doc);
}

// Copies the descriptive fields and the properties. Id, page number, table offsets and owner stay
// those of the target, since they belong to one page's place in one document.
void CDsPageHeader::Clone(CDsPageHeader* source) {
  if (source == nullptr) return;
  m_dwPageFlag = source->m_dwPageFlag;
  m_wPageType = source->m_wPageType;
  const errno_t ret = memcpy_s(m_szReserved1, sizeof(m_szReserved1), source->m_szReserved1, sizeof(m_szReserved1));
  if (ret != EOK) MC_LOG(MC_LOG_WARNING) << "secure function return=" << ret;
  m_dwBodySize = source->m_dwBodySize;
  m_dwReserved2 = source->m_dwReserved2;
  m_sizePageFrame = source->m_sizePageFrame;
  m_byPageRotate = source->m_byPageRotate;
  m_properties.Clone(&source->m_properties);
}

// ---- a page ----------------------------------------------------------------

CDsPage::CDsPage(CDsDoc* doc)
    : m_Dets(doc, nullptr, DS_DETS_KIND_PAGE), m_AnnotDets(doc, nullptr, DS_DETS_KIND_PAGE) {
  // The tables were constructed with a null page; Init gives them their back pointer.
  Init(doc);
}

// Both sets of tables point back to this page, so they are emptied here, while all members still
// exist, and not left to member destruction.
CDsPage::~CDsPage() {
  m_pDoc = nullptr;
  m_params.clear();
  m_AnnotDets.RemoveAll();
  m_Dets.RemoveAll();
}

void CDsPage::Init(CDsDoc* doc) {
  m_Dets.m_pPage = this;
  m_AnnotDets.m_pPage = this;
  m_pDoc = doc;
  m_PageHeader.m_wPageType = 0;
  // The owner defaults to the local user of the document's format object, or 0 when there is no
  // document or format; reading a header replaces it.
  m_PageHeader.m_dwOwnerUserID =
      doc != nullptr && doc->m_pFormat != nullptr ? DsFormatMyUserId(doc->m_pFormat) : 0;
  m_zoomPercent = 100.0f;
  m_zoomType = 1;
  m_bZoomSet = false;
  m_rcCombineAnno = DsRect();
  m_rcDeleteBtn = DsRect();
  m_nMulSelected = 0;
  // New annotations are numbered upwards from 1000.
  m_nNextZOrder = DS_PAGE_FIRST_ZORDER;
  m_bSelecting = false;
}

void CDsPage::WriteBodyAll(CMufArchive* ar) {
  if (m_pDoc == nullptr || (m_pDoc->m_DocHeader.m_dwDocFlags & DS_DOC_FLAG_SCREEN_ANNOTATION) != 0) return;
  // Bodies are only ever appended: a position inside the archive is moved to its end first, so no
  // earlier data is overwritten.
  if (ar->GetPosition() < ar->GetLength()) ar->Seek(0, MUF_SEEK_END);
  const uint32_t start = ar->GetPosition();
  m_Dets.Write(ar);
  // Offsets are absolute archive positions. With the end at 5000, 300 bytes of element tables and
  // 200 of annotation tables, the element offset is 5000, the annotation offset 5300 and the body
  // size 500.
  m_PageHeader.m_dwDeTableOffset = start;
  m_PageHeader.m_dwAnnotTableOffset = ar->GetPosition();
  m_AnnotDets.Write(ar);
  m_PageHeader.m_dwBodySize = ar->GetPosition() - start;
  // With the bit cleared, the next header write leaves the reserved2 field out.
  m_PageHeader.m_dwPageFlag &= ~DS_PAGE_FLAG_RESERVED2;
  MC_LOG(MC_LOG_DEBUG) << "[TCDS]" << "CDsPage::WriteBodyAll.end size = " << ar->GetLength();
}

void CDsPage::ReadBody(CMufArchive* ar) {
  // A header that has never had an offset recorded or read holds this marker, and its page has no
  // annotation tables to load.
  if (m_PageHeader.m_dwAnnotTableOffset == DS_NO_TABLE_OFFSET) return;
  ar->Seek(static_cast<int32_t>(m_PageHeader.m_dwAnnotTableOffset), MUF_SEEK_BEGIN);
  m_AnnotDets.Read(ar);
  // Z-orders are handed out afresh in table order, so stacking after loading follows the stored
  // sequence. Three annotations on a new page get 1000, 1001 and 1002, and the next one added gets
  // 1003.
  for (int32_t t = 0; t < m_AnnotDets.TableCount(); ++t) {
    CDsDet* table = m_AnnotDets.Table(t);
    if (table == nullptr) continue;
    for (int32_t i = 0; i < table->Count(); ++i) {
      CDsDe* element = table->At(i);
      if (element == nullptr || element->GetDeKind() != DS_DE_KIND_ANNOTATION) continue;
      static_cast<CDsAnnotation*>(element)->SetZOrder(m_nNextZOrder);
      // Stops at the largest value instead of overflowing, as AddAnnot does.
      if (m_nNextZOrder < INT32_MAX) ++m_nNextZOrder;
    }
  }
}

// Document id and page id go ahead of the header record. Without a document nothing is written and
// the answer is false.
bool CDsPage::Serialize(CMufArchive* ar) {
  if (m_pDoc == nullptr) return false;
  ar->WriteUInt32(m_pDoc->GetDocID());
  ar->WriteUInt32(m_PageHeader.m_dwPageID);
  m_PageHeader.Write(ar);
  return true;
}

// Works on a second archive object set to the same data, length and position, so decoding the
// element does not move the caller's read position.
CDsDe* CDsPage::CreateDe(CMufArchive* ar) {
  CMufArchive copy(nullptr, 0, 0);
  DsAttach(&copy, ar->m_pData, ar->m_nLength);
  copy.m_nPosition = ar->m_nPosition;
  return m_Dets.ReceiveDe(&copy);
}

void CDsPage::AddAnnot(CDsAnnotation* annotation, bool keep_order) {
  if (annotation == nullptr) return;
  // A received z-order may be the largest there is: the next place then
  // stays there (ties are ordered by creator) rather than overflowing.
  if (keep_order) {
    const int32_t z = annotation->GetZOrder();
    // Keeps the counter above every order received: with 1000 next, a received 1500 moves it to
    // 1501, while a received 900 leaves it at 1000.
    if (z >= m_nNextZOrder) m_nNextZOrder = z < INT32_MAX ? z + 1 : INT32_MAX;
  } else {
    annotation->SetZOrder(m_nNextZOrder);
    if (m_nNextZOrder < INT32_MAX) ++m_nNextZOrder;
  }
  m_AnnotDets.AddDe(annotation);
}

// Answers the first match in table order. A creator of 0 matches any creator.
CDsAnnotation* CDsPage::FindAnnot(uint16_t type, uint16_t subtype, uint32_t creator) {
  // GetAnnotType carries the subtype in the high 16 bits and the type in the low ones: type 2 with
  // subtype 3 is 0x00030002.
  const uint32_t word = static_cast<uint32_t>(subtype) << 16 | type;
  for (int32_t t = 0; t < m_AnnotDets.TableCount(); ++t) {
    CDsDet* table = m_AnnotDets.Table(t);
    if (table == nullptr) continue;
    for (int32_t i = 0; i < table->Count(); ++i) {
      CDsDe* element = table->At(i);
      if (element == nullptr || element->GetDeKind() != DS_DE_KIND_ANNOTATION) continue;
      CDsAnnotation* annotation = static_cast<CDsAnnotation*>(element);
      if (annotation->GetAnnotType() != word) continue;
      if (creator != 0 && annotation->GetCreatorID() != creator) continue;
      return annotation;
    }
  }
  return nullptr;
}

// The first selected annotation with both sides at least 75 units wins. If none qualifies, the
// answer is the last annotation in table order, selected or not; it is null only when the page has
// no annotations.
CDsAnnotation* CDsPage::GetSelectedAnnot() {
  CDsAnnotation* last = nullptr;
  for (int32_t t = 0; t < m_AnnotDets.TableCount(); ++t) {
    CDsDet* table = m_AnnotDets.Table(t);
    if (table == nullptr) continue;
    for (int32_t i = 0; i < table->Count(); ++i) {
      CDsDe* element = table->At(i);
      if (element == nullptr || element->GetDeKind() != DS_DE_KIND_ANNOTATION) continue;
      CDsAnnotation* annotation = static_cast<CDsAnnotation*>(element);
      DsRect r{};
      annotation->GetBoundsRect(&r);
      // The sides are computed in 64 bits, because the difference of two far-apart 32-bit edges
      // could overflow.
      if (annotation->IsSelected() && static_cast<int64_t>(r.right) - r.left >= kSelectableSide &&
          static_cast<int64_t>(r.bottom) - r.top >= kSelectableSide) {
        return annotation;
      }
      last = annotation;
    }
  }
  return last;
}

void CDsPage::SetPageProperty(int32_t key, const uint8_t* value, uint32_t length) {
  // An existing property is changed in place, so a key set through here does not end up in the
  // list twice.
  CDsProperty* property = m_PageHeader.m_properties.GetProperty(key);
  if (property != nullptr) {
    property->SetValue(value, length);
    return;
  }
  property = new (std::nothrow) CDsProperty(key, value, length);
  if (property == nullptr) {
    MC_LOG_OPER(MC_LOG_ERROR) << "[TCSS]" << "prop is null.";
    return;
  }
  m_PageHeader.m_properties.Add(property);
}

// The result points at the property's own value and is not a copy, so it must not be freed or kept
// across changes to the property. An absent key gives null and length 0.
const uint8_t* CDsPage::GetPageProperty(int32_t key, uint32_t* length) {
  MC_LOG_OPER(MC_LOG_INFO) << "[TCSS]" << "CDsPage::GetPageProperty,propId = " << key;
  CDsProperty* property = m_PageHeader.m_properties.GetProperty(key);
  if (length != nullptr) *length = property != nullptr ? property->m_valLen : 0;
  return property != nullptr ? property->m_pVal : nullptr;
}

bool CDsPage::SetPageZoomInfo(uint16_t type, float percent) {
  m_zoomType = type;
  m_bZoomSet = true;
  // Types 2 and 3 keep the stored percentage, type 1 resets it to 100 and only type 4 takes the
  // argument. Any other type is answered with false and leaves the percentage unchanged.
  switch (type) {
    case 2:
    case 3:
      break;
    case 1:
      m_zoomPercent = 100.0f;
      break;
    case 4:
      m_zoomPercent = percent;
      break;
    default:
      MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsPage::SetPageZoomInfo()... zoom_type = " << type;
      m_bZoomSet = false;
      return false;
  }
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsPage::SetPageZoomInfo()... m_zoomType = " << m_zoomType
                      << "m_zoomPercent = " << static_cast<double>(m_zoomPercent);
  return true;
}

void CDsPage::GetPageZoomInfo(uint16_t* type, uint16_t* percent) const {
  if (type != nullptr) *type = m_zoomType;
  // The fraction is cut off, not rounded: 87.9 is reported as 87.
  if (percent != nullptr) *percent = static_cast<uint16_t>(m_zoomPercent);
}

// Tables are copied by writing them to a scratch archive and reading them back into the new page.
// The caller owns the result and has to give it an id before adding it to a list: Clone leaves the
// id at 0, which GetPageById does not look up.
CDsPage* CDsPage::Duplicate(CDsDoc* doc) {
  CDsPage* copy = new (std::nothrow) CDsPage(m_pDoc);
  if (copy == nullptr) return nullptr;
  if (doc != nullptr) {
    // The page and both table sets each hold a document pointer. All three are switched before the
    // tables are read, so the elements are read under the target document.
    copy->m_pDoc = doc;
    copy->m_Dets.m_pDoc = doc;
    copy->m_AnnotDets.m_pDoc = doc;
  }
  copy->m_PageHeader.Clone(&m_PageHeader);
  CMufArchive scratch(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  m_Dets.Write(&scratch);
  scratch.Seek(0, MUF_SEEK_BEGIN);
  copy->m_Dets.Read(&scratch);
  // Emptied between the two rounds, so the annotation tables are not read from behind the element
  // tables.
  scratch.Reset();
  m_AnnotDets.Write(&scratch);
  scratch.Seek(0, MUF_SEEK_BEGIN);
  copy->m_AnnotDets.Read(&scratch);
  return copy;
}

// ---- the page list ---------------------------------------------------------

CDsPages::~CDsPages() {
  // The maps refer to these same pages and are merely cleared afterwards. Deleting an empty slot's
  // null is harmless.
  for (int32_t i = 0; i < m_items.size(); ++i) delete PageAt(i);
  ClearSlots();
  m_idMap.clear();
  m_noMap.clear();
}

// Tries the front, then the end, then a binary search between them. When the answer is false the
// page was not taken, and it still belongs to the caller.
bool CDsPages::AddPage(CDsPage* page) {
  if (page == nullptr) return false;
  const uint32_t id = page->m_PageHeader.m_dwPageID;
  const int32_t count = m_items.size();
  int32_t index = -1;
  CDsPage* first = count > 0 ? PageAt(0) : nullptr;
  CDsPage* last = count > 0 ? PageAt(count - 1) : nullptr;
  if (count == 0 || first == nullptr || id <= first->m_PageHeader.m_dwPageID) {
    index = 0;
  } else if (last != nullptr && last->m_PageHeader.m_dwPageID < id) {
    index = count;
  } else if (count >= 2) {
    // Looks for the slot whose left neighbour has a smaller id and whose own page a larger one.
    // Adding 30 to 10, 20, 40 tests slot 1 (20, too low), then slot 2 (40, with 20 below) and
    // inserts at 2. Adding 20 to the same list finds no such slot, so index stays -1.
    int32_t lo = 1;
    int32_t hi = count - 1;
    while (lo <= hi) {
      const int32_t mid = lo + (hi - lo) / 2;
      CDsPage* below = PageAt(mid - 1);
      CDsPage* here = PageAt(mid);
      if (here == nullptr || here->m_PageHeader.m_dwPageID <= id) {
        lo = mid + 1;
      } else if (below != nullptr && below->m_PageHeader.m_dwPageID >= id) {
        hi = mid - 1;
      } else {
        if (below != nullptr && below->m_PageHeader.m_dwPageID < id) index = mid;
        break;
      }
    }
  }
  if (index < 0) return false;
  if (!m_items.insert_at(index, page)) return false;
  RefreshCount();
  page->m_PageHeader.m_wPageNo = static_cast<uint16_t>(index);
  if (id > m_dwMaxPageID) m_dwMaxPageID = id;
  uint16_t previous = page->m_PageHeader.m_wPageNo;
  // Moves up only the unbroken run of numbers that collides with the new page. Inserting at 1
  // among pages 0, 1, 2 turns the old 1 into 2 and the old 2 into 3; a gap in the numbers ends the
  // run.
  for (int32_t i = index + 1; i < m_items.size(); ++i) {
    CDsPage* next = PageAt(i);
    if (next == nullptr || next->m_PageHeader.m_wPageNo != previous) break;
    // Only the entry that still names this page goes: the number may
    // already belong to the page renumbered just before it.
    auto number = m_noMap.find(next->m_PageHeader.m_wPageNo);
    if (number != m_noMap.end() && number->second == next) m_noMap.erase(number);
    next->m_PageHeader.m_wPageNo = static_cast<uint16_t>(next->m_PageHeader.m_wPageNo + 1);
    m_idMap[next->m_PageHeader.m_dwPageID] = next;
    m_noMap[next->m_PageHeader.m_wPageNo] = next;
    previous = next->m_PageHeader.m_wPageNo;
  }
  m_idMap[id] = page;
  m_noMap[page->m_PageHeader.m_wPageNo] = page;
  return true;
}

// Destroys the page, so the caller's pointer is dead afterwards. Number, count and last-place test
// are taken first, because the renumbering and the removal below change what they depend on.
void CDsPages::RemovePage(CDsPage* page) {
  if (page == nullptr) return;
  const uint16_t number = page->m_PageHeader.m_wPageNo;
  const int32_t count = m_items.size();
  const bool was_last = count > 0 && PageAt(count - 1) == page;
  if (m_idMap.count(page->m_PageHeader.m_dwPageID) != 0 && m_idMap[page->m_PageHeader.m_dwPageID] == page) {
    m_idMap.erase(page->m_PageHeader.m_dwPageID);
  }
  // An entry is erased only if it names this very page; another page may be registered under the
  // same number.
  if (m_noMap.count(number) != 0 && m_noMap[number] == page) m_noMap.erase(number);
  // Pages are picked by number, not by slot. Going up the list, each page moves into the number
  // just vacated: removing 1 from 0, 1, 2 turns 2 into 1.
  for (int32_t i = 0; i < count; ++i) {
    CDsPage* other = PageAt(i);
    if (other == nullptr || other == page || other->m_PageHeader.m_wPageNo <= number) continue;
    if (m_noMap.count(other->m_PageHeader.m_wPageNo) != 0 && m_noMap[other->m_PageHeader.m_wPageNo] == other) {
      m_noMap.erase(other->m_PageHeader.m_wPageNo);
    }
    other->m_PageHeader.m_wPageNo = static_cast<uint16_t>(other->m_PageHeader.m_wPageNo - 1);
    m_idMap[other->m_PageHeader.m_dwPageID] = other;
    m_noMap[other->m_PageHeader.m_wPageNo] = other;
  }
  // Keeps the current number on a page that exists. With pages 0 to 2 and 2 current, removing 0 or
  // 2 makes it 1. Removing a current page that is not the last leaves the number alone, and it
  // then names the following page. Removing the sole page gives -1.
  if (count == 1) {
    m_nCurPageNo = -1;
  } else if (number < m_nCurPageNo || (number == m_nCurPageNo && was_last)) {
    --m_nCurPageNo;
  }
  // The slot has to go before the page is destroyed, or the list would hold a dangling pointer.
  Remove(page);
  delete page;
}

CDsPage* CDsPages::GetPage(int32_t number) {
  // Also catches -1, the value m_nCurPageNo holds when there is no current page.
  if (number < 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsPages::GetPage()... failed, nPageNo = " << number;
    return nullptr;
  }
  auto it = m_noMap.find(static_cast<uint16_t>(number));
  return it != m_noMap.end() ? it->second : nullptr;
}

CDsPage* CDsPages::GetPageById(uint32_t id) {
  // 0 is the id of a header that has not been given one, so it is treated as no page.
  if (id == 0) return nullptr;
  auto it = m_idMap.find(id);
  return it != m_idMap.end() ? it->second : nullptr;
}

// Pages are appended in stored order with their stored numbers; unlike AddPage, nothing is sorted
// or renumbered.
void CDsPages::ReadPages(CMufArchive* ar) {
  CDsCollection::Read(ar);
  const uint16_t count = m_wCount;
  // The stated count is only an upper limit: the loop also ends when the data runs out.
  for (uint16_t i = 0; i < count && DsRemaining(ar) != 0; ++i) {
    CDsPage* page = CDsPageHeader::CreateDsPage(ar, m_pDoc);
    if (page == nullptr) {
      // A refused page is stepped over by its stated size, so the pages
      // after it are still read.
      const uint32_t start = ar->GetPosition();
      uint16_t size = 0;
      ar->ReadUInt16(&size);
      ar->Seek(static_cast<int32_t>(start), MUF_SEEK_BEGIN);
      // A record of size 0 cannot be stepped over; each further round would meet the same bytes
      // again.
      if (size == 0) break;
      ar->Skip(size);
      continue;
    }
    page->m_PageHeader.Read(ar);
    // The header has been consumed by now, so the archive already stands behind this record and
    // the loop can go on. The list did not take the page, so it is freed here.
    if (!m_items.insert_at(m_items.size(), page)) {
      delete page;
      continue;
    }
    m_idMap[page->m_PageHeader.m_dwPageID] = page;
    m_noMap[page->m_PageHeader.m_wPageNo] = page;
    if (page->m_PageHeader.m_dwPageID > m_dwMaxPageID) m_dwMaxPageID = page->m_PageHeader.m_dwPageID;
  }
  // Brings the count down to the pages really kept, after refused or failed ones.
  RefreshCount();
}

void CDsPages::WritePages(CMufArchive* ar) {
  const uint32_t start = ar->GetPosition();
  RefreshCount();
  // Written twice: this pass reserves the room, and the second fills in the block size once it is
  // known. Both passes must produce the same number of bytes, or the second would run into the
  // first page header.
  WriteHeader(ar);
  for (int32_t i = 0; i < m_items.size(); ++i) {
    if (PageAt(i) != nullptr) PageAt(i)->m_PageHeader.Write(ar);
  }
  const uint32_t end = ar->GetPosition();
  m_dwSize = end - start;
  ar->Seek(static_cast<int32_t>(start), MUF_SEEK_BEGIN);
  WriteHeader(ar);
  // Back behind the block, so that whatever is written next does not overwrite the page headers.
  ar->Seek(static_cast<int32_t>(end), MUF_SEEK_BEGIN);
}

// Needs the headers from ReadPages. Each page seeks to its own offset, so the position left by the
// page before it does not matter.
void CDsPages::ReadBodies(CMufArchive* ar) {
  for (int32_t i = 0; i < m_items.size(); ++i) {
    if (PageAt(i) != nullptr) PageAt(i)->ReadBody(ar);
  }
}

// Bodies land one behind the other in list order, and each page's header notes its own offsets.
void CDsPages::WriteBodies(CMufArchive* ar) {
  for (int32_t i = 0; i < m_items.size(); ++i) {
    if (PageAt(i) != nullptr) PageAt(i)->WriteBodyAll(ar);
  }
}
