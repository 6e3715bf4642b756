#include "dataconf/mcs/muf_base.h"

#include <cstring>
#include <new>
#include <string>

#include "dataconf/mcs/mc_log.h"
#include "support/securec/securec.h"

namespace {

constexpr uint32_t kUtf16SurrogateBase = 0x10000;
constexpr uint16_t kHighSurrogate = 0xD800;
constexpr uint16_t kLowSurrogate = 0xDC00;
constexpr uint16_t kSurrogateMask = 0xFC00;

// UTF-16 units of a wide text (pairs above U+FFFF).
uint32_t Utf16Units(const wchar_t* text) {
  uint32_t units = 0;
  for (const wchar_t* c = text; *c != 0; ++c) units += static_cast<uint32_t>(*c) >= kUtf16SurrogateBase ? 2 : 1;
  return units;
}

// UTF-8 of a wide text, without the process locale.
std::string WideToUtf8(const wchar_t* text) {
  std::string out;
  for (const wchar_t* c = text; *c != 0; ++c) {
    const uint32_t cp = static_cast<uint32_t>(*c);
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | ((cp >> 18) & 0x07));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

}  // namespace

char* Mufstrdup(const char* text) {
  if (text == nullptr) return nullptr;
  const size_t size = strlen(text) + 1;
  char* copy = new (std::nothrow) char[size];
  if (copy == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "p is nullptr";
    return nullptr;
  }
  const errno_t ret = strncpy_s(copy, size, text, size - 1);
  if (ret != EOK) MC_LOG(MC_LOG_ERROR) << "strncpy_s failed, ret = " << ret;
  return copy;
}

wchar_t* Mufwcsdup(const wchar_t* text) {
  if (text == nullptr) return nullptr;
  const size_t size = wcslen(text) + 1;
  wchar_t* copy = new (std::nothrow) wchar_t[size];
  if (copy == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "p is nullptr";
    return nullptr;
  }
  const errno_t ret = wcscpy_s(copy, size, text);
  if (ret != EOK) MC_LOG(MC_LOG_ERROR) << "wcscpy_s failed, ret = " << ret;
  return copy;
}

// ---- CMufString ------------------------------------------------------------

CMufString::CMufString() = default;

CMufString::~CMufString() { FreeText(); }

void CMufString::FreeText() {
  delete[] m_lpszString;
  delete[] m_lpwszString;
  m_lpszString = nullptr;
  m_lpwszString = nullptr;
  m_nCount = 0;
}

CMufString& CMufString::operator=(const CMufString& other) {
  if (this != &other) Assign(other);
  return *this;
}

void CMufString::SetText(const char* text) {
  if (text != nullptr && text == m_lpszString) return;
  FreeText();
  if (text == nullptr) return;
  m_nKind = MUF_STRING_NARROW;
  m_lpszString = Mufstrdup(text);
  m_nCount = m_lpszString != nullptr ? static_cast<uint16_t>(strlen(m_lpszString)) : 0;
}

void CMufString::SetWideText(const wchar_t* text) {
  if (text != nullptr && text == m_lpwszString) return;
  FreeText();
  if (text == nullptr) return;
  m_nKind = MUF_STRING_WIDE;
  m_lpwszString = Mufwcsdup(text);
  m_nCount = m_lpwszString != nullptr ? static_cast<uint16_t>(Utf16Units(m_lpwszString)) : 0;
}

void CMufString::Assign(const CMufString& other) {
  if (this == &other) return;
  FreeText();
  m_nKind = other.m_nKind;
  m_nFlags = other.m_nFlags;
  m_nExtra = other.m_nExtra;
  if (m_nKind == MUF_STRING_NARROW) {
    m_lpszString = Mufstrdup(other.m_lpszString);
    m_nCount = m_lpszString != nullptr ? static_cast<uint16_t>(strlen(m_lpszString)) : 0;
  } else if (m_nKind == MUF_STRING_WIDE) {
    m_lpwszString = Mufwcsdup(other.m_lpwszString);
    m_nCount = m_lpwszString != nullptr ? static_cast<uint16_t>(Utf16Units(m_lpwszString)) : 0;
  }
}

void CMufString::Write(CMufArchive* ar) {
  if (ar == nullptr) return;
  ar->WriteUInt8(m_nKind);
  ar->WriteUInt8(m_nFlags);
  if ((m_nFlags & MUF_STRING_HAS_EXTRA) != 0) ar->WriteUInt8(m_nExtra);
  WriteString(ar);
}

void CMufString::Read(CMufArchive* ar) {
  if (ar == nullptr) return;
  FreeText();
  ar->ReadUInt8(&m_nKind);
  ar->ReadUInt8(&m_nFlags);
  if ((m_nFlags & MUF_STRING_HAS_EXTRA) != 0) ar->ReadUInt8(&m_nExtra);
  ReadString(ar);
}

void CMufString::WriteString(CMufArchive* ar) {
  if (ar == nullptr) return;
  ar->WriteUInt8(m_nFlags);
  if ((m_nFlags & MUF_STRING_HAS_EXTRA) != 0) ar->WriteUInt8(m_nExtra);
  ar->WriteUInt16(m_nCount);
  if (m_nKind == MUF_STRING_WIDE) {
    WriteWide(ar);
  } else if (m_lpszString != nullptr) {
    ar->WriteText(m_lpszString);
  }
}

void CMufString::WriteWide(CMufArchive* ar) {
  if (m_lpwszString == nullptr) return;
  const uint32_t units = Utf16Units(m_lpwszString);
  uint16_t* buffer = new (std::nothrow) uint16_t[units + 1];
  if (buffer == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "string_tmp is null.";
    return;
  }
  uint32_t at = 0;
  for (const wchar_t* c = m_lpwszString; *c != 0; ++c) {
    const uint32_t cp = static_cast<uint32_t>(*c);
    if (cp >= kUtf16SurrogateBase) {
      const uint32_t v = cp - kUtf16SurrogateBase;
      buffer[at++] = static_cast<uint16_t>(kHighSurrogate | ((v >> 10) & 0x3FF));
      buffer[at++] = static_cast<uint16_t>(kLowSurrogate | (v & 0x3FF));
    } else {
      buffer[at++] = static_cast<uint16_t>(cp);
    }
  }
  ar->Write(buffer, units * 2);
  delete[] buffer;
}

void CMufString::ReadString(CMufArchive* ar) {
  if (ar == nullptr) return;
  ar->ReadUInt8(&m_nFlags);
  if ((m_nFlags & MUF_STRING_HAS_EXTRA) != 0) ar->ReadUInt8(&m_nExtra);
  uint16_t count = 0;
  ar->ReadUInt16(&count);
  delete[] m_lpszString;
  delete[] m_lpwszString;
  m_lpszString = nullptr;
  m_lpwszString = nullptr;
  m_nCount = count;
  if (m_nKind == MUF_STRING_NARROW) {
    m_lpszString = new (std::nothrow) char[static_cast<size_t>(count) + 1];
    if (m_lpszString == nullptr) {
      MC_LOG(MC_LOG_ERROR) << "new failed";
      return;
    }
    const uint32_t got = ar->Read(m_lpszString, count);
    m_lpszString[got] = '\0';
  } else if (m_nKind == MUF_STRING_WIDE) {
    ReadWide(ar);
  }
}

void CMufString::ReadWide(CMufArchive* ar) {
  const uint16_t count = m_nCount;
  m_lpwszString = new (std::nothrow) wchar_t[static_cast<size_t>(count) + 1];
  if (m_lpwszString == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "m_lpwszString is null.";
    return;
  }
  m_lpwszString[0] = 0;
  if (count == 0) return;
  uint16_t* units = new (std::nothrow) uint16_t[count];
  if (units == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "string_tmp is null.";
    return;
  }
  const uint32_t got = ar->Read(units, static_cast<uint32_t>(count) * 2) / 2;
  uint32_t out = 0;
  for (uint32_t i = 0; i < got; ++i) {
    const uint16_t unit = units[i];
    // A complete pair is joined; a lone surrogate is kept as it came.
    if ((unit & kSurrogateMask) == kHighSurrogate && i + 1 < got &&
        (units[i + 1] & kSurrogateMask) == kLowSurrogate) {
      const uint32_t cp = kUtf16SurrogateBase + ((static_cast<uint32_t>(unit & 0x3FF) << 10) |
                                                 (units[i + 1] & 0x3FF));
      m_lpwszString[out++] = static_cast<wchar_t>(cp);
      ++i;
    } else {
      m_lpwszString[out++] = static_cast<wchar_t>(unit);
    }
  }
  m_lpwszString[out] = 0;
  delete[] units;
}

int CMufString::Equals(const CMufString& other) const {
  const bool own_wide = m_nKind == MUF_STRING_WIDE;
  const bool other_wide = other.m_nKind == MUF_STRING_WIDE;
  const void* own_text = own_wide ? static_cast<const void*>(m_lpwszString) : m_lpszString;
  const void* other_text = other_wide ? static_cast<const void*>(other.m_lpwszString) : other.m_lpszString;
  if (own_wide == other_wide && m_nCount != other.m_nCount) return 0;
  if (other_text == nullptr) return own_text == nullptr ? 1 : 0;
  if (own_text == nullptr) return 0;
  if (own_wide && other_wide) return wcscmp(m_lpwszString, other.m_lpwszString) == 0 ? 1 : 0;
  if (!own_wide && !other_wide) return strcmp(m_lpszString, other.m_lpszString) == 0 ? 1 : 0;
  // Mixed kinds: compared as UTF-8, with no change to the process locale.
  const std::string wide = WideToUtf8(own_wide ? m_lpwszString : other.m_lpwszString);
  return wide == (own_wide ? other.m_lpszString : m_lpszString) ? 1 : 0;
}

int CMufString::EqualsText(const char* text) const {
  CMufString narrow;
  narrow.SetText(text);
  return Equals(narrow);
}
