// The file archive, the logged-allocation archive and the table buffer.
#include <cstring>
#include <new>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/muf_archive.h"
#include "support/securec/securec.h"

// ---- CMufArchiveFile -------------------------------------------------------

CMufArchiveFile::CMufArchiveFile() : CMufArchive(nullptr, 0, MUF_ARCHIVE_GROW_STEP) {
  m_bMemory = false;
}

CMufArchiveFile::~CMufArchiveFile() { (void)Close(); }

CMufArchiveFile& CMufArchiveFile::operator=(const CMufArchiveFile& other) {
  if (this == &other) return *this;
  m_pFile = other.m_pFile;
  (void)strcpy_s(m_szPath, sizeof(m_szPath), other.m_szPath);
  return *this;
}

void CMufArchiveFile::MoveFrom(CMufArchiveFile& other) {
  if (this == &other) return;
  (void)Close();
  *this = other;
  other.m_pFile = nullptr;
}

FILE* CMufArchiveFile::Open(const char* path, const char* mode) {
  (void)Close();
  if (path == nullptr || path[0] == '\0' || mode == nullptr) return nullptr;
  (void)strncpy_s(m_szPath, sizeof(m_szPath), path, sizeof(m_szPath) - 1);
  m_pFile = fopen(m_szPath, mode);
  return m_pFile;
}

int CMufArchiveFile::Delete() {
  (void)Close();
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CMufArchiveFile::DeleteTempFile,m_lpszFile =" << m_szPath;
  return remove(m_szPath);
}

uint32_t CMufArchiveFile::GetLength() {
  if (m_pFile == nullptr) return 0;
  const long here = ftell(m_pFile);
  if (here < 0 || fseek(m_pFile, 0, SEEK_END) != 0) return 0;
  const long end = ftell(m_pFile);
  (void)fseek(m_pFile, here, SEEK_SET);
  return end < 0 ? 0 : static_cast<uint32_t>(end);
}

uint32_t CMufArchiveFile::Read(void* destination, uint32_t count) {
  if (m_pFile == nullptr || destination == nullptr || count == 0) return 0;
  return static_cast<uint32_t>(fread(destination, 1, count, m_pFile));
}

void CMufArchiveFile::Write(const void* source, uint32_t count) {
  if (m_pFile == nullptr || source == nullptr || count == 0) return;
  (void)fwrite(source, 1, count, m_pFile);
}

uint32_t CMufArchiveFile::Write(CMufArchive* source, uint32_t count) {
  if (source == nullptr || count == 0 || m_pFile == nullptr) return 0;
  if (source->IsOwner() && source->m_pData != nullptr) {
    // A memory source gives its first bytes, whatever its position.
    const uint32_t available = count < source->m_nCapacity ? count : source->m_nCapacity;
    return static_cast<uint32_t>(fwrite(source->m_pData, 1, available, m_pFile));
  }
  uint8_t* transfer = new (std::nothrow) uint8_t[MUF_FILE_TRANSFER_BYTES];
  if (transfer == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]" << "new failed";
    return 0;
  }
  uint32_t moved = 0;
  while (moved < count) {
    const uint32_t want = count - moved < MUF_FILE_TRANSFER_BYTES ? count - moved : MUF_FILE_TRANSFER_BYTES;
    const uint32_t got = source->Read(transfer, want);
    if (got == 0) break;
    (void)fwrite(transfer, 1, got, m_pFile);
    moved += got;
  }
  delete[] transfer;
  return moved;
}

int32_t CMufArchiveFile::Seek(int32_t offset, int32_t origin) {
  if (m_pFile == nullptr) return -1;
  return fseek(m_pFile, offset, origin);
}

int32_t CMufArchiveFile::Close() {
  if (m_pFile == nullptr) return 0;
  const int32_t result = fclose(m_pFile);
  m_pFile = nullptr;
  return result;
}

uint32_t CMufArchiveFile::GetPosition() {
  if (m_pFile == nullptr) return 0;
  const long here = ftell(m_pFile);
  return here < 0 ? 0 : static_cast<uint32_t>(here);
}

// ---- logged allocation -----------------------------------------------------

uint8_t* AllocMemery(uint32_t size) {
  if (size == 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]" << "=== CSsUtil::AllocMemery. Memery size: 0";
    return nullptr;
  }
  if (size > MUF_ALLOC_WARNING_BYTES) {
    MC_LOG(MC_LOG_WARNING) << "[TCSS]" << "=== CSsUtil::AllocMemery. Memery size:" << size;
  }
  uint8_t* buffer = nullptr;
  for (uint32_t attempt = 0; attempt < MUF_ALLOC_TRIES && buffer == nullptr; ++attempt) {
    buffer = new (std::nothrow) uint8_t[size];
  }
  if (buffer == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]" << "=== CSsUtil::AllocMemery. Alloc Memery failed! size: "
                         << size;
  } else {
    (void)memset_s(buffer, size, 0, size);
  }
  MC_LOG_OPER(MC_LOG_INFO) << "[TCSS]" << "=== CSsUtil::AllocMemery. [Mem] size: " << size
                           << ", pData: "
                           << static_cast<unsigned short>(reinterpret_cast<uintptr_t>(buffer));
  return buffer;
}

void FreeMemery(uint8_t* buffer) {
  if (buffer == nullptr) return;
  MC_LOG_OPER(MC_LOG_INFO) << "[TCSS]" << "=== CSsUtil::FreeMemery. [Mem] pData: "
                           << static_cast<unsigned short>(reinterpret_cast<uintptr_t>(buffer));
  delete[] buffer;
}

CMufArchiveEx::CMufArchiveEx(uint32_t grow_step) : CMufArchive(nullptr, 0, grow_step) {}

CMufArchiveEx::~CMufArchiveEx() {
  if (!m_bAttached) FreeMemery(m_pData);
  m_pData = nullptr;
}

uint8_t* CMufArchiveEx::NewBuffer(uint32_t size) { return AllocMemery(size); }

void CMufArchiveEx::DeleteBuffer(uint8_t* buffer) { FreeMemery(buffer); }

// ---- CDynamicBuffer --------------------------------------------------------

CDynamicBuffer::CDynamicBuffer(uint32_t size, uint32_t grow_step) : m_nGrowStep(grow_step) {
  if (size == 0) return;
  m_pData = new (std::nothrow) uint8_t[size];
  if (m_pData == nullptr) return;
  (void)memset_s(m_pData, size, 0, size);
  m_nCapacity = size;
}

CDynamicBuffer::~CDynamicBuffer() { delete[] m_pData; }

void CDynamicBuffer::Expand(uint32_t size) {
  if (m_nCapacity >= size) return;
  uint8_t* bigger = new (std::nothrow) uint8_t[size];
  if (bigger == nullptr) return;
  (void)memset_s(bigger, size, 0, size);
  if (m_pData != nullptr && m_nLength != 0) {
    const uint32_t keep = m_nLength < m_nCapacity ? m_nLength : m_nCapacity;
    const errno_t ret = memcpy_s(bigger, size, m_pData, keep);
    if (ret != EOK) MC_LOG(MC_LOG_WARNING) << "secure function return=" << ret;
  }
  delete[] m_pData;
  m_pData = bigger;
  m_nCapacity = size;
}
