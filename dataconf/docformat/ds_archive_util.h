// Small helpers shared by the readers and writers of the document format.
// Every record of the format starts with its own length; readers step to
// start + length so that fields appended by newer writers are passed over,
// and writers back-patch the length once the record is complete.
#ifndef DATACONF_DOCFORMAT_DS_ARCHIVE_UTIL_H
#define DATACONF_DOCFORMAT_DS_ARCHIVE_UTIL_H

#include <cstdint>

#include "dataconf/mcs/muf_archive.h"

// Bytes left to read.
inline uint32_t DsRemaining(CMufArchive* ar) {
  return ar->m_nPosition < ar->m_nLength ? ar->m_nLength - ar->m_nPosition : 0;
}

// Ends a record that began at `start` and states `length` bytes: moves to
// start + length, clamped to the data. A stated end before what was already
// read keeps the position, so a forged short length can never make the
// reader go back over bytes it has consumed.
inline void DsSkipToRecordEnd(CMufArchive* ar, uint32_t start, uint64_t length) {
  uint64_t end = static_cast<uint64_t>(start) + length;
  if (end > ar->m_nLength) end = ar->m_nLength;
  if (end > ar->m_nPosition) ar->m_nPosition = static_cast<uint32_t>(end);
}

// Writes `value` at `at` and returns to where the archive was.
inline void DsPatchU16(CMufArchive* ar, uint32_t at, uint16_t value) {
  const uint32_t end = ar->GetPosition();
  ar->Seek(static_cast<int32_t>(at), MUF_SEEK_BEGIN);
  ar->WriteUInt16(value);
  ar->Seek(static_cast<int32_t>(end), MUF_SEEK_BEGIN);
}
inline void DsPatchU32(CMufArchive* ar, uint32_t at, uint32_t value) {
  const uint32_t end = ar->GetPosition();
  ar->Seek(static_cast<int32_t>(at), MUF_SEEK_BEGIN);
  ar->WriteUInt32(value);
  ar->Seek(static_cast<int32_t>(end), MUF_SEEK_BEGIN);
}

// A reading archive over `length` bytes that it does not own.
inline void DsAttach(CMufArchive* ar, const uint8_t* data, uint32_t length) {
  ar->m_pData = const_cast<uint8_t*>(data);
  ar->m_nCapacity = length;
  ar->m_nLength = length;
  ar->m_nPosition = 0;
  ar->m_bAttached = true;
}

#endif  // DATACONF_DOCFORMAT_DS_ARCHIVE_UTIL_H
