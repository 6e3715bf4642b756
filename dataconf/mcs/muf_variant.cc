/*
 * Holds one tagged value and moves it to and from an archive; m_nType tells which part of m_value
 * counts. Numbers lie in m_value itself, while strings and blobs are heap objects that the variant
 * owns and Clear deletes. The setters, Clone and Read go through Clear before they take new
 * content, so an old object is released while its tag still tells its type. Write and Read mirror
 * each other: the tag first, then the body that tag calls for.
 */
#include <cstring>
#include <new>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/muf_base.h"

CMufVariant::CMufVariant() { m_value.u64 = 0; }

CMufVariant::~CMufVariant() { Clear(); }

void CMufVariant::Clear() {
  // The tag decides which pointer is deleted, so it must still match m_value here. A null pointer
  // is fine for delete.
  if (m_nType == MUF_VT_STRING || m_nType == MUF_VT_WSTRING) {
    delete m_value.str;
  } else if (m_nType == MUF_VT_BLOB) {
    delete m_value.blob;
  }
  m_nType = MUF_VT_EMPTY;
  m_value.u64 = 0;
}

CMufVariant& CMufVariant::operator=(const CMufVariant& other) {
  // Without this check, Clear would destroy the very content Clone is about to copy.
  if (this != &other) {
    Clear();
    Clone(other);
  }
  return *this;
}

// Takes ownership of text, which must not be the string already held, because Clear deletes that
// one first. Any type other than MUF_VT_WSTRING is stored as MUF_VT_STRING.
void CMufVariant::SetString(CMufString* text, uint8_t type) {
  Clear();
  m_nType = type == MUF_VT_WSTRING ? MUF_VT_WSTRING : MUF_VT_STRING;
  m_value.str = text;
}

void CMufVariant::SetBlob(CMufArchive* blob) {
  Clear();
  m_nType = MUF_VT_BLOB;
  m_value.blob = blob;
}

void CMufVariant::Clone(const CMufVariant& other) {
  if (this == &other) return;
  Clear();
  m_nType = other.m_nType;
  if (m_nType == MUF_VT_STRING || m_nType == MUF_VT_WSTRING) {
    // A null string is copied as the tag alone, with m_value left at 0 by Clear.
    if (other.m_value.str == nullptr) return;
    m_value.str = new (std::nothrow) CMufString();
    if (m_value.str == nullptr) {
      MC_LOG(MC_LOG_ERROR) << (m_nType == MUF_VT_STRING ? "lpszVal is null." : "lpwszVal is null.");
      return;
    }
    m_value.str->Assign(*other.m_value.str);
  } else if (m_nType == MUF_VT_BLOB) {
    const CMufArchive* source = other.m_value.blob;
    if (source == nullptr) return;
    // The copy gets an archive of its own, so each variant deletes a separate object.
    m_value.blob = new (std::nothrow) CMufArchive(nullptr, source->m_nLength, MUF_ARCHIVE_GROW_STEP);
    if (m_value.blob == nullptr) {
      MC_LOG(MC_LOG_ERROR) << "lpVal is null.";
      return;
    }
    if (source->m_pData != nullptr) m_value.blob->Write(source->m_pData, source->m_nLength);
  } else {
    // Copies a number of any width in one step, relying on the numbers sharing their storage with
    // u64.
    m_value.u64 = other.m_value.u64;
  }
}

int CMufVariant::Write(CMufArchive* ar) {
  if (ar == nullptr) return 0;
  ar->WriteUInt8(m_nType);
  switch (m_nType) {
    case MUF_VT_INT32:
    case MUF_VT_INT32_B: ar->WriteInt32(m_value.i32); break;
    case MUF_VT_INT8: ar->WriteInt8(m_value.i8); break;
    case MUF_VT_UINT8: ar->WriteUInt8(m_value.u8); break;
    case MUF_VT_INT16: ar->WriteInt16(m_value.i16); break;
    case MUF_VT_UINT16: ar->WriteUInt16(m_value.u16); break;
    case MUF_VT_UINT32: ar->WriteUInt32(m_value.u32); break;
    case MUF_VT_INT64: ar->WriteInt64(m_value.i64); break;
    case MUF_VT_UINT64: ar->WriteUInt64(m_value.u64); break;
    case MUF_VT_FLOAT: ar->WriteFloat(m_value.f32); break;
    case MUF_VT_DOUBLE: ar->WriteDouble(m_value.f64); break;
    case MUF_VT_STRING:
    case MUF_VT_WSTRING:
      if (m_value.str != nullptr) {
        m_value.str->WriteString(ar);
      } else {
        // No string held: an empty body keeps a reader in step.
        CMufString empty;
        empty.m_nKind = m_nType == MUF_VT_WSTRING ? MUF_STRING_WIDE : MUF_STRING_NARROW;
        empty.WriteString(ar);
      }
      break;
    case MUF_VT_BLOB: {
      const CMufArchive* blob = m_value.blob;
      // A missing blob and a blob without data both go out as length 0, so the reader still finds
      // a complete body.
      const uint32_t length = blob != nullptr && blob->m_pData != nullptr ? blob->m_nLength : 0;
      ar->WriteUInt32(length);
      if (length != 0) ar->Write(blob->m_pData, length);
      break;
    }
    default: break;
  }
  return 0;
}

int CMufVariant::Read(CMufArchive* ar) {
  // Clearing comes before the checks, so a null archive or a missing tag leaves an empty variant,
  // not the old value.
  Clear();
  if (ar == nullptr) return 0;
  uint8_t type = MUF_VT_EMPTY;
  if (ar->ReadUInt8(&type) != 1) return 0;
  m_nType = type;
  switch (type) {
    case MUF_VT_INT32:
    case MUF_VT_INT32_B: ar->ReadInt32(&m_value.i32); break;
    case MUF_VT_INT8: ar->ReadInt8(&m_value.i8); break;
    case MUF_VT_UINT8: ar->ReadUInt8(&m_value.u8); break;
    case MUF_VT_INT16: ar->ReadInt16(&m_value.i16); break;
    case MUF_VT_UINT16: ar->ReadUInt16(&m_value.u16); break;
    case MUF_VT_UINT32: ar->ReadUInt32(&m_value.u32); break;
    case MUF_VT_INT64: ar->ReadInt64(&m_value.i64); break;
    case MUF_VT_UINT64: ar->ReadUInt64(&m_value.u64); break;
    case MUF_VT_FLOAT: ar->ReadFloat(&m_value.f32); break;
    case MUF_VT_DOUBLE: ar->ReadDouble(&m_value.f64); break;
    case MUF_VT_STRING:
    case MUF_VT_WSTRING:
      m_value.str = new (std::nothrow) CMufString();
      if (m_value.str != nullptr) {
        m_value.str->m_nKind = type == MUF_VT_WSTRING ? MUF_STRING_WIDE : MUF_STRING_NARROW;
        m_value.str->ReadString(ar);
      }
      break;
    case MUF_VT_BLOB: {
      uint32_t length = 0;
      ar->ReadUInt32(&length);
      // The comparison keeps the unsigned subtraction from wrapping when the position is past the
      // length.
      const uint32_t left = ar->GetLength() > ar->GetPosition() ? ar->GetLength() - ar->GetPosition() : 0;
      // The length is checked against what the source holds before any
      // allocation: a forged length cannot make the variant allocate.
      if (length > left || length > MUF_VARIANT_MAX_BLOB) {
        MC_LOG(MC_LOG_WARNING) << "CMufVariant::Read blob length=" << length << ", left=" << left;
        // Gives up the rest of the source. With length 500 and 10 bytes left, 10 are skipped and
        // the variant stays a MUF_VT_BLOB with a null blob.
        ar->Skip(left);
        break;
      }
      m_value.blob = new (std::nothrow) CMufArchive(nullptr, length, MUF_ARCHIVE_GROW_STEP);
      if (m_value.blob == nullptr) {
        // Passes over the body that cannot be kept, so the next read starts behind it.
        ar->Skip(length);
        break;
      }
      if (length != 0) (void)m_value.blob->Write(ar, length);
      break;
    }
    default: break;
  }
  return 0;
}
