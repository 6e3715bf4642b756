/*
 * Keeps the parameters as a private copy, so the caller's list may go away once SetParameters
 * returns, and finds a value by a linear search on the name.
 */
#include "dataconf/docformat/mge_parameter.h"

#include <new>

CMgeParameterMgr::~CMgeParameterMgr() { Clear(); }

void CMgeParameterMgr::Clear() {
  delete[] m_pEntries;
  m_pEntries = nullptr;
  m_nCount = 0;
}

int CMgeParameterMgr::SetParameters(const MgeParameterList* list) {
  if (list == nullptr) return 0;
  Clear();
  if (list->count == 0 || list->entries == nullptr) return 1;
  MgeParameter* copy = new (std::nothrow) MgeParameter[list->count];
  if (copy == nullptr) return 1;
  for (uint64_t i = 0; i < list->count; ++i) {
    copy[i].name = list->entries[i].name;
    copy[i].value = list->entries[i].value;
  }
  m_pEntries = copy;
  m_nCount = list->count;
  return 1;
}

// The result points into the store, so it lasts only until the next SetParameters or the
// destructor.
const CMufVariant* CMgeParameterMgr::GetParameter(const char* name) {
  if (name == nullptr) return nullptr;
  for (uint64_t i = 0; i < m_nCount; ++i) {
    if (m_pEntries[i].name.EqualsText(name)) return &m_pEntries[i].value;
  }
  return nullptr;
}

bool MgeVariantInt(const CMufVariant* value, int32_t* out) {
  if (value == nullptr || out == nullptr) return false;
  switch (value->m_nType) {
    case MUF_VT_INT16:
      *out = value->m_value.i16;
      return true;
    case MUF_VT_UINT16:
      *out = value->m_value.u16;
      return true;
    // These types share the signed 32-bit read, so an unsigned 32-bit 4294967295 comes out as -1.
    case MUF_VT_INT32_B:
    case MUF_VT_UINT32:
    case MUF_VT_INT64:
    case MUF_VT_UINT64:
      *out = value->m_value.i32;
      return true;
    default:
      return false;
  }
}
