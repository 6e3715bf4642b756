#include "dataconf/mcs/muf_archive.h"

#include <cstring>
#include <new>

#include "dataconf/mcs/mc_log.h"
#include "support/securec/securec.h"

namespace {

constexpr uint64_t kArchiveMaxEnd = UINT32_MAX;

void LogArchiveSecure(errno_t ret) { MC_LOG(MC_LOG_WARNING) << "secure function return=" << ret; }

}  // namespace

// ---- CMufArchive -----------------------------------------------------------

CMufArchive::CMufArchive(uint8_t* data, uint32_t capacity, uint32_t grow_step)
    : m_nGrowStep(grow_step) {
  if (data != nullptr) {
    m_pData = data;
    m_nCapacity = capacity;
  } else if (capacity > 0) {
    m_pData = NewBuffer(capacity);
    m_nCapacity = m_pData != nullptr ? capacity : 0;
  }
}

CMufArchive::CMufArchive(const CMufArchive& other)
    : m_nGrowStep(other.m_nGrowStep), m_bMemory(other.m_bMemory) {
  if (!other.m_bAttached) return;
  m_pData = other.m_pData;
  m_nCapacity = other.m_nCapacity;
  m_nLength = other.m_nLength;
  m_nPosition = other.m_nPosition;
  m_bAttached = true;
}

CMufArchive::~CMufArchive() {
  if (!m_bAttached) delete[] m_pData;
  m_pData = nullptr;
}

uint8_t* CMufArchive::NewBuffer(uint32_t size) {
  uint8_t* buffer = new (std::nothrow) uint8_t[size];
  if (buffer != nullptr) (void)memset_s(buffer, size, 0, size);
  return buffer;
}

void CMufArchive::DeleteBuffer(uint8_t* buffer) { delete[] buffer; }

uint32_t CMufArchive::Read(void* destination, uint32_t count) {
  if (destination == nullptr || count == 0 || m_pData == nullptr) return 0;
  if (static_cast<uint64_t>(m_nPosition) + count > m_nLength) {
    if (m_nPosition >= m_nLength) return 0;
    count = m_nLength - m_nPosition;
  }
  const errno_t ret = memcpy_s(destination, count, m_pData + m_nPosition, count);
  if (ret != EOK) LogArchiveSecure(ret);
  m_nPosition += count;
  return count;
}

uint32_t CMufArchive::ReadBool(bool* value) {
  uint8_t byte = 0;
  const uint32_t got = Read(&byte, 1);
  if (got == 1 && value != nullptr) *value = byte != 0;
  return got;
}

bool CMufArchive::EnsureCapacity(uint64_t end, uint32_t keep, const char* fail_text) {
  if (end <= m_nCapacity) return true;
  // An attached buffer belongs to someone else: it is never freed or
  // replaced, so a write past it is refused.
  if (m_bAttached || end + m_nGrowStep > kArchiveMaxEnd) return false;
  const uint32_t size = static_cast<uint32_t>(end + m_nGrowStep);
  uint8_t* bigger = NewBuffer(size);
  if (bigger == nullptr) {
    if (fail_text != nullptr) MC_LOG(MC_LOG_ERROR) << "[TCAP]" << fail_text;
    return false;
  }
  if (keep > m_nCapacity) keep = m_nCapacity;
  if (m_pData != nullptr && keep != 0) {
    const errno_t ret = memcpy_s(bigger, size, m_pData, keep);
    if (ret != EOK) LogArchiveSecure(ret);
  }
  m_nLength = keep;
  DeleteBuffer(m_pData);
  m_pData = bigger;
  m_nCapacity = size;
  ++m_nReallocations;
  return true;
}

void CMufArchive::Write(const void* source, uint32_t count) {
  if (source == nullptr || count == 0) return;
  const uint64_t end = static_cast<uint64_t>(m_nPosition) + count;
  if (end > kArchiveMaxEnd) return;
  if (end <= m_nCapacity) {
    if (m_pData == nullptr) return;
  } else {
    // Growth keeps the bytes before the position; the data ends with this
    // write.
    if (!EnsureCapacity(end, m_nPosition < m_nLength ? m_nPosition : m_nLength, "new failed")) return;
  }
  const errno_t ret = memcpy_s(m_pData + m_nPosition, m_nCapacity - m_nPosition, source, count);
  if (ret != EOK) LogArchiveSecure(ret);
  m_nPosition = static_cast<uint32_t>(end);
  if (m_nPosition > m_nLength) m_nLength = m_nPosition;
}

uint32_t CMufArchive::Write(CMufArchive* source, uint32_t count) {
  if (source == nullptr || count == 0) return 0;
  const uint64_t end = static_cast<uint64_t>(m_nPosition) + count;
  if (end > kArchiveMaxEnd) return 0;
  if (end > m_nCapacity) {
    if (!EnsureCapacity(end, m_nPosition < m_nLength ? m_nPosition : m_nLength, nullptr)) {
      MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CMufArchive::Write, new exception,newLen ="
                          << static_cast<unsigned long long>(end + m_nGrowStep);
      return 0;
    }
  } else if (m_pData == nullptr) {
    return 0;
  }
  const uint32_t delivered = source->Read(m_pData + m_nPosition, count);
  m_nPosition = static_cast<uint32_t>(end);
  if (m_nPosition > m_nLength) m_nLength = m_nPosition;
  return delivered;
}

int32_t CMufArchive::Seek(int32_t offset, int32_t origin) {
  int64_t target = m_nPosition;
  switch (origin) {
    case MUF_SEEK_BEGIN:
      if (offset < 0) return 0;
      target = offset;
      break;
    case MUF_SEEK_CURRENT:
      target = static_cast<int64_t>(m_nPosition) + offset;
      break;
    case MUF_SEEK_END:
      if (offset > 0) return 0;
      target = static_cast<int64_t>(m_nLength) + offset;
      break;
    default:
      return 0;
  }
  if (target < 0) target = 0;
  if (target > m_nLength) target = m_nLength;
  m_nPosition = static_cast<uint32_t>(target);
  return 0;
}

void CMufArchive::Skip(uint32_t count) {
  const uint64_t target = static_cast<uint64_t>(m_nPosition) + count;
  m_nPosition = target > m_nLength ? m_nLength : static_cast<uint32_t>(target);
}

void CMufArchive::Reset() {
  m_nLength = 0;
  m_nPosition = 0;
}

uint32_t CMufArchive::Append(const void* source, uint32_t count) {
  if (source == nullptr || count == 0) return 0;
  const uint64_t end = static_cast<uint64_t>(m_nLength) + count;
  if (end > kArchiveMaxEnd || !EnsureCapacity(end, m_nLength, nullptr) || m_pData == nullptr) return 0;
  const errno_t ret = memcpy_s(m_pData + m_nLength, m_nCapacity - m_nLength, source, count);
  if (ret != EOK) LogArchiveSecure(ret);
  m_nLength = static_cast<uint32_t>(end);
  return count;
}

uint32_t CMufArchive::Compact() {
  if (m_pData == nullptr) return m_nLength;
  if (m_nPosition < m_nLength) {
    const uint32_t left = m_nLength - m_nPosition;
    const errno_t ret = memmove_s(m_pData, m_nCapacity, m_pData + m_nPosition, left);
    if (ret != EOK) MC_LOG(MC_LOG_ERROR) << "memmove_s failed, ret = " << ret;
    m_nLength = left;
  } else {
    m_nLength = 0;
  }
  m_nPosition = 0;
  return m_nLength;
}

void CMufArchive::SaveToFile(const char* path) {
  if (path == nullptr || path[0] == '\0') return;
  CMufArchiveFile file;
  if (file.Open(path, "wb+") == nullptr) return;
  m_nPosition = 0;
  if (m_pData != nullptr) file.Write(m_pData, m_nLength);
  (void)file.Close();
}

uint32_t CMufArchive::ReadString16(char* buffer, uint32_t maximum) {
  uint16_t length = 0;
  if (ReadUInt16(&length) != 2) return 0;
  if (length > maximum) return 2;
  if (buffer == nullptr) return 2;
  if (length == 0) {
    buffer[0] = '\0';
    return 2;
  }
  const uint32_t got = Read(buffer, length);
  buffer[got] = '\0';
  return 2 + got;
}

void CMufArchive::WriteString16(const char* text) {
  const uint16_t length = text != nullptr ? static_cast<uint16_t>(strlen(text) % 65536) : 0;
  WriteUInt16(length);
  if (length != 0) Write(text, length);
}

uint32_t CMufArchive::WriteText(const char* text) {
  if (text == nullptr) return 0;
  const size_t length = strlen(text);
  if (length > UINT32_MAX) return 0;
  Write(text, static_cast<uint32_t>(length));
  return static_cast<uint32_t>(length);
}

void CMufArchive::Expand(uint32_t size) {
  if (m_nCapacity >= size || m_bAttached) return;
  uint8_t* bigger = NewBuffer(size);
  if (bigger == nullptr) return;
  if (m_pData != nullptr && m_nLength != 0) (void)memcpy_s(bigger, size, m_pData, m_nLength);
  DeleteBuffer(m_pData);
  m_pData = bigger;
  m_nCapacity = size;
  ++m_nReallocations;
}

void CMufArchive::ReleaseBuffer() {
  if (!m_bAttached) DeleteBuffer(m_pData);
  m_pData = nullptr;
  m_nCapacity = 0;
  m_nLength = 0;
  m_nPosition = 0;
}
