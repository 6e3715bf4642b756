/*
 * Keeps ordered lists of untyped element pointers, keyed byte values, and the opaque extra block
 * that ends a header. The slots in m_items are the real content and m_wCount is a 16-bit copy of
 * their number, so after the base Read it shows what the data stated until the elements are loaded
 * and counted. CDsProperties builds on this by creating, copying and deleting its CDsProperty
 * objects, each of which owns its bytes. Writing a property list goes over the header twice,
 * because the byte size is known only once the elements are out.
 */
#include "dataconf/docformat/ds_collection.h"

#include <cstring>
#include <new>

#include "dataconf/docformat/ds_archive_util.h"
#include "dataconf/mcs/mc_log.h"
#include "support/securec/securec.h"

// ---- CDsCollection ---------------------------------------------------------

void CDsCollection::Read(CMufArchive* ar) {
  uint16_t count = 0;
  uint32_t size = 0;
  ar->ReadUInt16(&count);
  ar->ReadUInt32(&size);
  m_wCount = count;
  m_dwSize = size;
}

void CDsCollection::Write(CMufArchive* ar) {
  RefreshCount();
  WriteHeader(ar);
}

void CDsCollection::WriteHeader(CMufArchive* ar) {
  ar->WriteUInt16(m_wCount);
  ar->WriteUInt32(m_dwSize);
}

uint16_t CDsCollection::GetCount() {
  RefreshCount();
  return m_wCount;
}

void* CDsCollection::GetAt(int32_t index) {
  if (index < 0 || index >= m_items.size()) return nullptr;
  return m_items.GetAt(index);
}

void CDsCollection::SetAt(int32_t index, void* element) {
  if (index < 0 || index >= m_items.size()) return;
  // The number of slots does not change, so no recount is needed. The replaced element is not
  // freed, and null is accepted here although Add and InsertAt refuse it, so loops over the slots
  // must test for null.
  m_items.SetAt(index, element);
}

void CDsCollection::Add(void* element) {
  if (element == nullptr) return;
  (void)m_items.insert_at(m_items.size(), element);
  RefreshCount();
}

void CDsCollection::InsertAt(int32_t index, void* element) {
  if (element == nullptr) return;
  (void)m_items.insert_at(index, element);
  RefreshCount();
}

void CDsCollection::RemoveAt(int32_t index) {
  if (index < 0 || index >= m_items.size()) return;
  (void)m_items.remove_at(index);
  RefreshCount();
}

void CDsCollection::Remove(void* element) {
  for (int32_t i = 0; i < m_items.size(); ++i) {
    if (m_items.GetAt(i) == element) {
      (void)m_items.remove_at(i);
      // Only the first match goes; a second slot with the same pointer stays.
      break;
    }
  }
  RefreshCount();
}

void CDsCollection::ClearSlots() {
  m_items.clear();
  m_wCount = 0;
}

// ---- CDsProperty -----------------------------------------------------------

CDsProperty::CDsProperty(int32_t key, const uint8_t* value, uint32_t length) : m_nKey(key) {
  // The length is set only after a successful copy, so a refused value leaves a null pointer and 0
  // together.
  if (StoreValue(value, length)) m_valLen = length;
}

CDsProperty::~CDsProperty() { FreeValue(); }

void CDsProperty::FreeValue() {
  delete[] m_pVal;
  m_pVal = nullptr;
}

bool CDsProperty::StoreValue(const uint8_t* value, uint32_t length) {
  // The range is checked before allocating: 65,535 bytes are stored, 65,536 are not. m_pVal is
  // overwritten below without a delete, so callers must have freed the old value.
  if (value == nullptr || length == 0 || length > DS_PROPERTY_MAX_VALUE) return false;
  m_pVal = new (std::nothrow) uint8_t[length]();
  if (m_pVal == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "m_pVal is null.";
    return false;
  }
  const errno_t ret = memcpy_s(m_pVal, length, value, length);
  if (ret != EOK) MC_LOG(MC_LOG_WARNING) << "secure function return=" << ret;
  return true;
}

void CDsProperty::SetValue(const uint8_t* value, uint32_t length) {
  // The old value goes first, so value must not point into this object's own m_pVal. A refused new
  // value leaves the property empty.
  FreeValue();
  m_valLen = 0;
  if (StoreValue(value, length)) m_valLen = length;
}

void CDsProperty::Read(CMufArchive* ar) {
  int32_t key = 0;
  uint32_t length = 0;
  ar->ReadInt32(&key);
  ar->ReadUInt32(&length);
  m_nKey = key;
  // Kept as stated even when no bytes get stored below, so m_pVal must be tested along with
  // m_valLen before the value is used.
  m_valLen = length;
  FreeValue();
  if (length > DS_PROPERTY_MAX_VALUE) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsProperty::Read, m_valLen > 64K, =" << length;
    return;
  }
  if (length == 0) return;
  m_pVal = new (std::nothrow) uint8_t[length]();
  if (m_pVal == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "m_pVal is null.";
    return;
  }
  // A value cut short by the end of the data keeps zeros in its tail.
  ar->Read(m_pVal, length);
}

void CDsProperty::Write(CMufArchive* ar) {
  ar->WriteInt32(m_nKey);
  if (m_pVal != nullptr && m_valLen != 0) {
    ar->WriteUInt32(m_valLen);
    ar->Write(m_pVal, m_valLen);
  } else {
    // A property without bytes still takes 8 in the archive: its key and a zero length.
    ar->WriteInt32(0);
  }
}

void CDsProperty::Clone(const CDsProperty* other) {
  if (other == nullptr) return;
  m_nKey = other->m_nKey;
  m_valLen = other->m_valLen;
  // Freed before the copy is made, so other must be a different object.
  FreeValue();
  if (other->m_pVal == nullptr || other->m_valLen == 0) return;
  m_pVal = new (std::nothrow) uint8_t[other->m_valLen]();
  if (m_pVal == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsProperty::Clone()... new memory error";
    return;
  }
  const errno_t ret = memcpy_s(m_pVal, other->m_valLen, other->m_pVal, other->m_valLen);
  if (ret != EOK) MC_LOG(MC_LOG_WARNING) << "secure function return=" << ret;
}

// ---- CDsProperties ---------------------------------------------------------

CDsProperties::~CDsProperties() { RemoveAll(); }

void CDsProperties::Read(CMufArchive* ar) {
  CDsCollection::Read(ar);
  // A written property takes at least 8 bytes, so a count above the whole archive's length cannot
  // be true. The count then goes back to what the list really holds.
  if (ar->GetLength() < m_wCount) {
    RefreshCount();
    return;
  }
  const uint16_t count = m_wCount;
  for (uint16_t i = 0; i < count; ++i) {
    CDsProperty* property = new (std::nothrow) CDsProperty(0, nullptr, 0);
    if (property == nullptr) {
      MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsProperties::Read()... new CDsProperty() error";
      continue;
    }
    property->Read(ar);
    m_items.insert_at(m_items.size(), property);
  }
  RefreshCount();
}

void CDsProperties::Write(CMufArchive* ar) {
  const uint32_t header_at = ar->GetPosition();
  RefreshCount();
  // Reserves the 6 header bytes; m_dwSize may still be that of an earlier state and is written
  // again below.
  WriteHeader(ar);
  const uint32_t body_at = ar->GetPosition();
  for (int32_t i = 0; i < m_items.size(); ++i) {
    CDsProperty* property = static_cast<CDsProperty*>(m_items.GetAt(i));
    if (property != nullptr) property->Write(ar);
  }
  const uint32_t end = ar->GetPosition();
  // One property with a 3-byte value gives 4 + 4 + 3 = 11, and GetSize then returns 17.
  m_dwSize = end - body_at;
  ar->Seek(static_cast<int32_t>(header_at), MUF_SEEK_BEGIN);
  WriteHeader(ar);
  ar->Seek(static_cast<int32_t>(end), MUF_SEEK_BEGIN);
}

CDsProperty* CDsProperties::GetProperty(int32_t key) {
  for (int32_t i = 0; i < m_items.size(); ++i) {
    CDsProperty* property = static_cast<CDsProperty*>(m_items.GetAt(i));
    if (property != nullptr && property->m_nKey == key) return property;
  }
  return nullptr;
}

void CDsProperties::RemoveAll() {
  for (int32_t i = 0; i < m_items.size(); ++i) delete static_cast<CDsProperty*>(m_items.GetAt(i));
  ClearSlots();
}

void CDsProperties::Clone(CDsProperties* other) {
  // Clearing comes first, even for a null other. A list must not be cloned from itself, as its
  // elements would be gone before the loop.
  RemoveAll();
  if (other == nullptr) return;
  for (int32_t i = 0; i < other->m_items.size(); ++i) {
    const CDsProperty* source = static_cast<CDsProperty*>(other->m_items.GetAt(i));
    if (source == nullptr) continue;
    CDsProperty* copy = new (std::nothrow) CDsProperty(0, nullptr, 0);
    if (copy == nullptr) {
      MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "new failed";
      break;
    }
    copy->Clone(source);
    m_items.insert_at(m_items.size(), copy);
  }
  RefreshCount();
}

// ---- additional data -------------------------------------------------------

void WriteAdditionalData(CMufArchive* ar, CMufArchive* additional) {
  if (additional == nullptr) {
    ar->WriteUInt32(0);
    return;
  }
  ar->WriteUInt32(additional->m_nLength);
  if (additional->m_nLength != 0) ar->Write(additional->m_pData, additional->m_nLength);
}

void ReadAdditionalData(CMufArchive* ar, CMufArchive** slot) {
  uint32_t length = 0;
  if (ar->ReadUInt32(&length) != 4 || length == 0) return;
  // The slot stays untouched and the position stays just past the length field; the header readers
  // then step to their record's end.
  if (length > DsRemaining(ar)) return;
  if (*slot == nullptr) {
    *slot = new (std::nothrow) CMufArchive(nullptr, length, MUF_ARCHIVE_GROW_STEP);
    if (*slot == nullptr || (*slot)->m_pData == nullptr) {
      delete *slot;
      *slot = nullptr;
      MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "ReadAdditionalData()... new CMufArchive error, additionLen = "
                           << length;
      ar->Skip(length);
      return;
    }
  } else {
    (*slot)->ReleaseBuffer();
  }
  (*slot)->Write(ar, length);
  (*slot)->m_nPosition = 0;
}

void DeleteAdditionalData(CMufArchive** slot) {
  delete *slot;
  *slot = nullptr;
}

CMufArchive* CopyAdditionalData(CMufArchive* source) {
  if (source == nullptr || source->m_nLength == 0) return nullptr;
  CMufArchive* copy = new (std::nothrow) CMufArchive(nullptr, source->m_nLength, MUF_ARCHIVE_GROW_STEP);
  if (copy == nullptr) return nullptr;
  copy->Write(source->m_pData, source->m_nLength);
  // Rewound so that the caller, who owns the copy, reads from its first byte.
  copy->m_nPosition = 0;
  return copy;
}
