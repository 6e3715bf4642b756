/*
 * Keeps the data elements of a document or page in tables and moves them to and from archives. A
 * list holds tables, a table gathers elements by kind in slots, and the header before a table's
 * body gives the offset of each slot. Reading goes from the list to a table header, then its body,
 * then ReadDe per slot. Writing builds a table's body first, because the header in front of it
 * needs the offsets and the size. Tables own their elements and the list owns its tables. Slot
 * order is also drawing order, which the annotation list keeps sorted by z-order.
 */
#include "dataconf/docformat/ds_det.h"

#include <cstring>
#include <new>

#include "dataconf/docformat/ds_annotation.h"
#include "dataconf/docformat/ds_archive_util.h"
#include "dataconf/docformat/ds_doc.h"
#include "dataconf/docformat/ds_page.h"
#include "dataconf/mcs/mc_log.h"

// ---- table header ----------------------------------------------------------

CDsDetHeader::CDsDetHeader(uint8_t kind) : m_byDeKind(kind), m_offsets(0, MUF_ARCHIVE_GROW_STEP) {}

CDsDetHeader::~CDsDetHeader() { DeleteAdditionalData(&m_pAdditionalData); }

// Success is judged by the capacity after Expand; on failure the old length stays. No offset
// values are set here, so the caller must fill each slot before using it.
bool CDsDetHeader::SizeOffsets(uint32_t count) {
  const uint32_t bytes = count * 4;
  m_offsets.Expand(bytes);
  if (m_offsets.m_nCapacity < bytes) return false;
  m_offsets.m_nLength = bytes;
  return true;
}

uint32_t CDsDetHeader::OffsetAt(int32_t slot) const {
  // The whole four-byte entry must lie within the length: slot 2 takes bytes 8 to 11 and needs a
  // length of at least 12. A negative or too large slot reads as empty, so callers need no range
  // check of their own.
  if (slot < 0 || static_cast<uint32_t>(slot) * 4 + 4 > m_offsets.m_nLength) return DS_DET_EMPTY_SLOT;
  uint32_t v;
  memcpy(&v, m_offsets.m_pData + slot * 4, 4);
  return v;
}

void CDsDetHeader::SetOffset(int32_t slot, uint32_t offset) {
  if (slot < 0 || static_cast<uint32_t>(slot) * 4 + 4 > m_offsets.m_nLength) return;
  memcpy(m_offsets.m_pData + slot * 4, &offset, 4);
}

// Takes the fields in exactly the order Write emits them. The locals start at zero, and the flags
// must be known before the first size, since they decide how wide the sizes and offsets are.
void CDsDetHeader::Read(CMufArchive* ar) {
  const uint32_t start = ar->GetPosition();
  uint16_t size = 0;
  uint32_t version = 0;
  uint8_t kind = 0;
  uint8_t flags = 0;
  uint32_t reserved = 0;
  uint16_t count = 0;
  ar->ReadUInt16(&size);
  ar->ReadUInt32(&version);
  ar->ReadUInt8(&kind);
  ar->ReadUInt8(&flags);
  ar->ReadUInt32(&reserved);
  ar->ReadUInt16(&count);
  m_wHeaderSize = size;
  m_dwVersion = version;
  m_byDeKind = kind;
  m_byTableFlags = flags;
  m_dwReserved = reserved;
  m_wDeCount = count;
  const bool narrow = (flags & DS_DET_FLAG_NARROW) != 0;
  // Each call moves the archive on by two or four bytes, so the calls must follow the stored
  // order: body size, alternative body size if flagged, then the offsets.
  auto read_size = [&]() -> uint32_t {
    if (narrow) {
      uint16_t v = 0;
      ar->ReadUInt16(&v);
      return v;
    }
    uint32_t v = 0;
    ar->ReadUInt32(&v);
    return v;
  };
  m_dwTableBodySize = read_size();
  m_dwAltBodySize = (flags & DS_DET_FLAG_ALT_BODY) != 0 ? read_size() : 0;
  // A count of more offsets than the header's bytes hold is cut to those.
  const uint32_t fit = DsRemaining(ar) / (narrow ? 2 : 4);
  // With 10 bytes left, a narrow header can hold 5 offsets, so a stated count of 200 becomes 5.
  // This bounds both the allocation and the loop below.
  if (count > fit) count = static_cast<uint16_t>(fit);
  m_wDeCount = count;
  if (!SizeOffsets(count)) {
    m_wDeCount = 0;
    m_offsets.m_nLength = 0;
  } else {
    for (uint16_t i = 0; i < count; ++i) {
      uint32_t offset = read_size();
      // In narrow form 0xFFFF marks an empty slot; it is widened here so that the rest of the code
      // tests for one value only.
      if (narrow && offset == 0xFFFF) offset = DS_DET_EMPTY_SLOT;
      SetOffset(i, offset);
    }
  }
  ReadAdditionalData(ar, &m_pAdditionalData);
  DsSkipToRecordEnd(ar, start, size);
}

// The version is set to 1 whatever was read. m_wDeCount, the offsets, the body size and the narrow
// flag must be final before this call, as CDsDet::Write arranges.
void CDsDetHeader::Write(CMufArchive* ar) {
  m_dwVersion = 1;
  const bool narrow = (m_byTableFlags & DS_DET_FLAG_NARROW) != 0;
  auto write_size = [&](uint32_t v) {
    if (narrow) {
      ar->WriteUInt16(static_cast<uint16_t>(v & 0xFFFF));
    } else {
      ar->WriteUInt32(v);
    }
  };
  const uint32_t start = ar->GetPosition();
  ar->WriteUInt16(0);
  ar->WriteUInt32(m_dwVersion);
  ar->WriteUInt8(m_byDeKind);
  ar->WriteUInt8(m_byTableFlags);
  ar->WriteUInt32(m_dwReserved);
  ar->WriteUInt16(m_wDeCount);
  write_size(m_dwTableBodySize);
  if ((m_byTableFlags & DS_DET_FLAG_ALT_BODY) != 0) write_size(m_dwAltBodySize);
  for (uint16_t i = 0; i < m_wDeCount; ++i) write_size(OffsetAt(i));
  WriteAdditionalData(ar, m_pAdditionalData);
  // The size counts from the size field itself, which was written as 0 and is patched now. Two
  // slots in narrow form without an alternative body take 14 fixed bytes, 2 for the body size and
  // 4 for the offsets, so 20 plus whatever the additional data adds.
  m_wHeaderSize = static_cast<uint16_t>(ar->GetPosition() - start);
  DsPatchU16(ar, start, m_wHeaderSize);
}

// ---- a table ---------------------------------------------------------------

CDsDet::CDsDet(uint8_t kind, CDsDoc* doc, CDsPage* page, uint32_t state)
    : m_DetHeader(kind), m_des(MC_ARRAY_GROW_STEP), m_dwDeState(state), m_pDoc(doc), m_pPage(page) {}

CDsDet::~CDsDet() { RemoveAll(); }

// Elements go through Release rather than delete, because Release is virtual and a kind may
// override it. Pointers to them held elsewhere must not be used afterwards.
void CDsDet::RemoveAll() {
  for (int32_t i = 0; i < m_des.size(); ++i) {
    CDsDe* element = m_des.GetAt(i);
    if (element != nullptr) element->Release();
  }
  m_des.clear();
}

// Compares pointers only and does not look into the element.
int32_t CDsDet::IndexOf(CDsDe* element) const {
  for (int32_t i = 0; i < m_des.size(); ++i) {
    if (m_des.GetAt(i) == element) return i;
  }
  return -1;
}

// The header is read from a copy of its own bytes, so a header that states
// fewer bytes than its fields need reads zeros, never the body.
void CDsDet::Read(CMufArchive* ar) {
  const uint32_t start = ar->GetPosition();
  uint16_t size = 0;
  ar->ReadUInt16(&size);
  // The size was only peeked at; the header parser expects to start at its size field.
  ar->Seek(static_cast<int32_t>(start), MUF_SEEK_BEGIN);
  const uint32_t header_bytes = size < DsRemaining(ar) ? size : DsRemaining(ar);
  CMufArchive header(nullptr, 0, 0);
  DsAttach(&header, ar->m_pData + start, header_bytes);
  m_DetHeader.Read(&header);
  // Moves by the stated header size, cut to what is left, so the body starts there however many
  // fields the parser used. A stated size of 0 moves nothing, which CDsDets::Read uses to end its
  // loop.
  ar->Skip(header_bytes);
  ReadBody(ar);
}

void CDsDet::ReadBody(CMufArchive* ar) {
  if ((m_DetHeader.m_byTableFlags & DS_DET_FLAG_ALT_BODY) != 0) {
    // The alternative body is passed over unread, and the table ends up with no elements.
    ar->Skip(m_DetHeader.m_dwAltBodySize);
    m_DetHeader.m_wDeCount = 0;
    return;
  }
  // The body is read in place: every element is bounded by it.
  const uint32_t body_bytes =
      m_DetHeader.m_dwTableBodySize < DsRemaining(ar) ? m_DetHeader.m_dwTableBodySize : DsRemaining(ar);
  CMufArchive body(nullptr, 0, 0);
  DsAttach(&body, ar->m_pData + ar->m_nPosition, body_bytes);
  ar->Skip(body_bytes);
  // The size that fills the table and sizes its next write is what was
  // received, not what the header claimed.
  m_DetHeader.m_dwTableBodySize = body_bytes;
  int32_t read = 0;
  for (uint16_t slot = 0; slot < m_DetHeader.m_wDeCount; ++slot) {
    const uint32_t offset = m_DetHeader.OffsetAt(slot);
    // Empty slots and offsets outside the body leave no gap in m_des: if slot 1 of three is empty,
    // the element of slot 2 ends up at index 1. Stored slot numbers and indexes in m_des can
    // therefore differ after a read.
    if (offset == DS_DET_EMPTY_SLOT || offset >= body_bytes) continue;
    body.m_nPosition = offset;
    CDsDe* element = ReadDe(&body, m_pDoc, m_pPage);
    if (element == nullptr) continue;
    element->SetDeState(m_dwDeState);
    // Until the insertion succeeds the element belongs to nobody, so a failure has to release it
    // here.
    if (!m_des.insert_at(m_des.size(), element)) {
      element->Release();
      continue;
    }
    ++read;
  }
  m_DetHeader.m_wDeCount = static_cast<uint16_t>(read);
}

// Reads one element straight from the stored bytes without building a table. The slot is the
// stored number, counting empty slots, and a negative one is turned away because OffsetAt reports
// it as empty. The caller owns the result, which is null if the slot gives none.
CDsDe* CDsDet::ReadSlot(CMufArchive* ar, int32_t slot, CDsDoc* doc, CDsPage* page) {
  const uint32_t start = ar->GetPosition();
  CDsDetHeader header(0);
  header.Read(ar);
  CDsDe* element = nullptr;
  const uint32_t offset = header.OffsetAt(slot);
  const uint32_t body_at = ar->GetPosition();
  const uint32_t body_bytes = header.m_dwTableBodySize < DsRemaining(ar) ? header.m_dwTableBodySize : DsRemaining(ar);
  if (slot < header.m_wDeCount && offset != DS_DET_EMPTY_SLOT && offset < body_bytes &&
      (header.m_byTableFlags & DS_DET_FLAG_ALT_BODY) == 0) {
    CMufArchive body(nullptr, 0, 0);
    DsAttach(&body, ar->m_pData + body_at, body_bytes);
    body.m_nPosition = offset;
    element = ReadDe(&body, doc, page);
  }
  // The position is put back in every case, so the same table can be asked for another slot or
  // read in full.
  ar->Seek(static_cast<int32_t>(start), MUF_SEEK_BEGIN);
  return element;
}

// Elements are written one after another into a separate archive, and the position before each
// becomes its offset: elements of 40 and 60 bytes get offsets 0 and 40 and a body size of 100. A
// null slot keeps its place with the empty mark, so the count includes it.
void CDsDet::Write(CMufArchive* ar, int32_t flag) {
  const int32_t slots = m_des.size();
  m_DetHeader.m_wDeCount = static_cast<uint16_t>(slots);
  m_DetHeader.SizeOffsets(static_cast<uint32_t>(slots));
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsDet::Write , m_DetHeader.m_dwTableBodySize = "
                      << m_DetHeader.m_dwTableBodySize;
  // Sized for the last body, within the tables' fill: a body size that
  // came with a received header never sizes an allocation by itself.
  const uint32_t last = m_DetHeader.m_dwTableBodySize;
  CMufArchive body(nullptr, last < 2 * DS_DET_CAPACITY ? last : 2 * DS_DET_CAPACITY, MUF_ARCHIVE_GROW_STEP);
  for (int32_t i = 0; i < slots; ++i) {
    CDsDe* element = m_des.GetAt(i);
    if (element == nullptr) {
      m_DetHeader.SetOffset(i, DS_DET_EMPTY_SLOT);
      continue;
    }
    m_DetHeader.SetOffset(i, body.GetPosition());
    element->Write(&body, flag);
  }
  m_DetHeader.m_dwTableBodySize = body.m_nLength;
  // The limit leaves out 0xFFFF itself: offsets in a narrow body stay at or below 0xFFFE and
  // cannot be mistaken for the empty mark. The flag must be settled before the header is written,
  // as it sets the width of the fields.
  if (body.m_nLength < 0xFFFF) {
    m_DetHeader.m_byTableFlags |= DS_DET_FLAG_NARROW;
  } else {
    m_DetHeader.m_byTableFlags = static_cast<uint8_t>(m_DetHeader.m_byTableFlags & ~DS_DET_FLAG_NARROW);
  }
  if ((m_DetHeader.m_byTableFlags & DS_DET_FLAG_ALT_BODY) != 0) return;
  m_DetHeader.Write(ar);
  if (body.m_nLength != 0) ar->Write(body.m_pData, body.m_nLength);
}

// Ids are not checked for being unique here; with duplicates the lowest slot wins.
CDsDe* CDsDet::GetDe(uint32_t id) {
  for (int32_t i = 0; i < m_des.size(); ++i) {
    CDsDe* element = m_des.GetAt(i);
    if (element != nullptr && element->GetDeID() == id) return element;
  }
  return nullptr;
}

// Sameness is decided by the candidate's IsSameDe, after the kinds match. A kind that does not
// override it never matches, not even itself.
CDsDe* CDsDet::FindSameDe(CDsDe* element) {
  if (element == nullptr) return nullptr;
  for (int32_t i = 0; i < m_des.size(); ++i) {
    CDsDe* candidate = m_des.GetAt(i);
    if (candidate != nullptr && candidate->GetDeKind() == element->GetDeKind() && candidate->IsSameDe(element)) {
      return candidate;
    }
  }
  return nullptr;
}

// An id of 0 means none has been given yet, and the document supplies one; any other id is kept.
// The state follows the table, so an element that moves between tables takes on that of its new
// holder.
bool CDsDet::Adopt(CDsDe* element) {
  if (element == nullptr || m_pDoc == nullptr) return false;
  if (element->GetDeID() == 0) element->SetDeID(m_pDoc->NewDeID(element->GetDeKind()));
  element->SetDeState(m_dwDeState);
  return true;
}

void CDsDet::AddDe(CDsDe* element) {
  if (Adopt(element)) (void)m_des.insert_at(m_des.size(), element);
}

void CDsDet::InsertDe(CDsDe* element, int32_t index) {
  if (Adopt(element)) (void)m_des.insert_at(index, element);
}

// The slot is removed before the release, so the table never holds a dead pointer. The caller's
// pointer is no longer usable once this returns true.
bool CDsDet::RemoveDe(CDsDe* element) {
  const int32_t index = IndexOf(element);
  if (index < 0) return false;
  (void)m_des.remove_at(index);
  element->Release();
  return true;
}

// Like RemoveDe but without the release: on true the caller owns the element.
bool CDsDet::DetachDe(CDsDe* element) {
  const int32_t index = IndexOf(element);
  if (index < 0) return false;
  (void)m_des.remove_at(index);
  return true;
}

// Swaps in place, so the drawing position stays the same. The old element is not released and
// passes to the caller. The new one does not go through Adopt and must already carry its id and
// state.
bool CDsDet::ReplaceDe(CDsDe* old_element, CDsDe* new_element) {
  const int32_t index = IndexOf(old_element);
  if (index < 0) return false;
  m_des.SetAt(index, new_element);
  return true;
}

// Null slots do not count against the result, and an empty table is loaded.
bool CDsDet::IsAllLoaded() {
  for (int32_t i = 0; i < m_des.size(); ++i) {
    CDsDe* element = m_des.GetAt(i);
    if (element != nullptr && !element->IsLoaded()) return false;
  }
  return true;
}

// ---- a list of tables ------------------------------------------------------

CDsDets::~CDsDets() { RemoveAll(); }

// The list's kind becomes the table's state, which the table then stamps on its elements. Null
// when out of memory.
CDsDet* CDsDets::NewTable(uint8_t kind) {
  return new (std::nothrow) CDsDet(kind, m_pDoc, m_pPage, m_dwKind);
}

// Deleting a table releases its elements. The slots are cleared afterwards so that no pointer to a
// deleted table remains.
void CDsDets::RemoveAll() {
  for (int32_t i = 0; i < m_items.size(); ++i) delete Table(i);
  ClearSlots();
}

void CDsDets::Read(CMufArchive* ar) {
  CDsCollection::Read(ar);
  const uint16_t count = m_wCount;
  // A list that states more tables than its bytes hold ends with its bytes.
  for (uint16_t i = 0; i < count && DsRemaining(ar) != 0; ++i) {
    // Kind 0 is only a start value; the header read replaces it.
    CDsDet* table = NewTable(0);
    if (table == nullptr) continue;
    const uint32_t before = ar->GetPosition();
    table->Read(ar);
    if (ar->GetPosition() == before) {
      // A table of no bytes: what follows is not a table either.
      delete table;
      break;
    }
    if (!m_items.insert_at(m_items.size(), table)) delete table;
  }
  // Tables may have been dropped or the loop ended early, so the stated count can no longer be
  // relied on.
  RefreshCount();
}

// The header is written twice, since the size of the tables is known only after they are written.
// With the header at 100, the tables from 110 and the end at 400, m_dwSize becomes 290, which
// excludes the header. Both header writes must have the same length, or the second would run into
// the first table.
void CDsDets::Write(CMufArchive* ar) {
  const uint32_t header_at = ar->GetPosition();
  RefreshCount();
  WriteHeader(ar);
  const uint32_t body_at = ar->GetPosition();
  for (int32_t i = 0; i < m_items.size(); ++i) {
    CDsDet* table = Table(i);
    if (table != nullptr) table->Write(ar, m_bForSend ? 1 : 0);
  }
  const uint32_t end = ar->GetPosition();
  m_dwSize = end - body_at;
  ar->Seek(static_cast<int32_t>(header_at), MUF_SEEK_BEGIN);
  WriteHeader(ar);
  // Without this, the next write would land on the first table.
  ar->Seek(static_cast<int32_t>(end), MUF_SEEK_BEGIN);
}

void CDsDets::CopyRaw(CMufArchive* source, CMufArchive* target) {
  if (source == nullptr || target == nullptr) return;
  (void)target->Write(source, GetSize());
}

CDsDe* CDsDets::ReceiveDe(CMufArchive* ar) {
  CDsDe* element = ReadDe(ar, m_pDoc, m_pPage);
  AddDe(element);
  return element;
}

// Only the last table of the fitting kind is tried; if it is full, a new one is appended. Earlier
// tables with space are left alone, since filling them would place the element beneath ones added
// before it.
void CDsDets::AddDe(CDsDe* element) {
  if (element == nullptr) return;
  const uint8_t kind = element->Reserved3() != 0 ? 0 : element->GetDeKind();
  for (int32_t i = m_items.size() - 1; i >= 0; --i) {
    CDsDet* table = Table(i);
    if (table == nullptr || table->m_DetHeader.m_byDeKind != kind) continue;
    // An empty table takes an element of any size, so one larger than the capacity still finds a
    // place. Otherwise, with a capacity of 1000, a body size of 900 and an estimate of 150, the
    // sum of 1050 opens a new table. The sum is formed in 64 bits so that it cannot wrap round and
    // seem to fit.
    const bool room = table->Count() == 0 ||
                      (table->Count() <= DS_DET_MAX_BEFORE_FULL &&
                       static_cast<uint64_t>(table->m_DetHeader.m_dwTableBodySize) + element->GetData(nullptr) <=
                           table->m_dwCapacity);
    if (room) {
      table->AddDe(element);
      return;
    }
    break;
  }
  CDsDet* table = NewTable(kind);
  if (table == nullptr) return;
  if (!m_items.insert_at(m_items.size(), table)) {
    delete table;
    return;
  }
  RefreshCount();
  table->AddDe(element);
}

CDsDe* CDsDets::FindSameDe(CDsDe* element) {
  if (element == nullptr) return nullptr;
  for (int32_t i = 0; i < m_items.size(); ++i) {
    CDsDet* table = Table(i);
    if (table == nullptr) continue;
    // An element with a nonzero Reserved3 is filed under kind 0 by AddDe, so the table kind says
    // nothing about it and every table is searched.
    if (element->Reserved3() == 0 && table->m_DetHeader.m_byDeKind != element->GetDeKind()) continue;
    CDsDe* found = table->FindSameDe(element);
    if (found != nullptr) return found;
  }
  return nullptr;
}

CDsDe* CDsDets::GetDe(uint32_t id) {
  for (int32_t i = 0; i < m_items.size(); ++i) {
    CDsDet* table = Table(i);
    CDsDe* found = table != nullptr ? table->GetDe(id) : nullptr;
    if (found != nullptr) return found;
  }
  return nullptr;
}

bool CDsDets::RemoveDe(CDsDe* element) {
  for (int32_t i = 0; i < m_items.size(); ++i) {
    if (Table(i) != nullptr && Table(i)->RemoveDe(element)) return true;
  }
  return false;
}

bool CDsDets::DetachDe(CDsDe* element) {
  for (int32_t i = 0; i < m_items.size(); ++i) {
    if (Table(i) != nullptr && Table(i)->DetachDe(element)) return true;
  }
  return false;
}

bool CDsDets::ReplaceDe(CDsDe* old_element, CDsDe* new_element) {
  for (int32_t i = 0; i < m_items.size(); ++i) {
    if (Table(i) != nullptr && Table(i)->ReplaceDe(old_element, new_element)) return true;
  }
  return false;
}

bool CDsDets::IsAllLoaded() {
  for (int32_t i = 0; i < m_items.size(); ++i) {
    if (Table(i) != nullptr && !Table(i)->IsAllLoaded()) return false;
  }
  return true;
}

void CDsDets::Serialize(CMufArchive* ar, bool for_send) {
  // Without a document nothing is written, not even the ids. A list without a page writes page id
  // 0.
  if (m_pDoc == nullptr) return;
  ar->WriteUInt32(m_pDoc->GetDocID());
  ar->WriteUInt32(m_pPage != nullptr ? m_pPage->m_PageHeader.m_dwPageID : 0);
  const bool kept = m_bForSend;
  // The flag reaches each element's Write through CDsDets::Write and is put back afterwards. With
  // for_send false a flag that is already set stays in force.
  if (for_send) m_bForSend = true;
  Write(ar);
  m_bForSend = kept;
}

uint32_t CDsDets::GetDeCount() {
  uint32_t count = 0;
  for (int32_t i = 0; i < m_items.size(); ++i) {
    if (Table(i) != nullptr) count += static_cast<uint32_t>(Table(i)->Count());
  }
  return count;
}

// Draws tables and slots in ascending order, so later elements are drawn over earlier ones.
void CDsDets::RenderAll(int32_t surface_id, int32_t option) {
  for (int32_t i = 0; i < m_items.size(); ++i) {
    CDsDet* table = Table(i);
    if (table == nullptr) continue;
    for (int32_t k = 0; k < table->Count(); ++k) {
      CDsDe* element = table->At(k);
      if (element != nullptr) element->Render(surface_id, option);
    }
  }
}

// ---- annotations in stacking order -----------------------------------------

void CDsAnnotationDets::AddDe(CDsDe* element) {
  // The kind check comes first because the cast below is valid only for annotations.
  if (element == nullptr || element->GetDeKind() != DS_DE_KIND_ANNOTATION) return;
  CDsAnnotation* added = static_cast<CDsAnnotation*>(element);
  const int32_t z = added->GetZOrder();
  // Z-order 0 means no place of its own: such an annotation goes on top, and the search below
  // passes over those already present.
  if (z == 0) {
    CDsDets::AddDe(element);
    return;
  }
  int32_t at_table = -1;
  int32_t at_index = -1;
  bool decided = false;
  // Walks from the top down, noting the lowest annotation seen above z, and stops at the first one
  // below z. With z-orders 1, 3, 5 and a new 4, index 2 is noted at 5, the 3 ends the search, and
  // the result is 1, 3, 4, 5.
  for (int32_t t = m_items.size() - 1; t >= 0 && !decided; --t) {
    CDsDet* table = Table(t);
    if (table == nullptr) continue;
    for (int32_t i = table->Count() - 1; i >= 0 && !decided; --i) {
      CDsDe* de = table->At(i);
      if (de == nullptr || de->GetDeKind() != DS_DE_KIND_ANNOTATION) continue;
      const int32_t other = static_cast<CDsAnnotation*>(de)->GetZOrder();
      if (other == 0) continue;
      if (other > z) {
        at_table = t;
        at_index = i;
        continue;
      }
      if (other < z) {
        decided = true;
        break;
      }
      // Equal z-order: the new one goes directly above the nearest one below
      // it that has another z-order or a smaller creator id.
      decided = true;
      // The bottom of the first table is the fallback when no annotation further down stops the
      // search.
      at_table = 0;
      at_index = 0;
      bool placed = false;
      for (int32_t tt = t; tt >= 0 && !placed; --tt) {
        CDsDet* back = Table(tt);
        if (back == nullptr) continue;
        // The first table starts at the match itself, the ones below it at their last slot. With
        // creators 10 and 30 at the same z-order, a new one by 20 passes 30, stops at 10 and lands
        // between them.
        for (int32_t k = (tt == t ? i : back->Count() - 1); k >= 0; --k) {
          CDsDe* bde = back->At(k);
          if (bde == nullptr || bde->GetDeKind() != DS_DE_KIND_ANNOTATION) continue;
          CDsAnnotation* b = static_cast<CDsAnnotation*>(bde);
          if (b->GetZOrder() != z || b->GetCreatorID() < added->GetCreatorID()) {
            at_table = tt;
            at_index = k + 1;
            placed = true;
            break;
          }
        }
      }
    }
  }
  // No annotation present has a z-order equal to or above z, so the new one belongs on top.
  if (at_table < 0) {
    CDsDets::AddDe(element);
    return;
  }
  CDsDet* table = Table(at_table);
  int32_t last_annotation_table = -1;
  for (int32_t t = m_items.size() - 1; t >= 0; --t) {
    if (Table(t) != nullptr && Table(t)->m_DetHeader.m_byDeKind == DS_DE_KIND_ANNOTATION) {
      last_annotation_table = t;
      break;
    }
  }
  // A place after the last slot of the last annotation table is the same as appending, so
  // CDsDets::AddDe takes over and can open a new table when this one is full.
  if (table == nullptr || (at_table == last_annotation_table && at_index == table->Count())) {
    CDsDets::AddDe(element);
    return;
  }
  // An insertion between others does not look at the capacity, because moving the element to
  // another table would change the stacking order.
  table->InsertDe(element, at_index);
}
