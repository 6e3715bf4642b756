// Byte helpers for the document-format tests: archives to byte vectors,
// reading archives over vectors, and little-endian builders for hand-made
// records.
#ifndef DATACONF_DOCFORMAT_TESTING_DS_TEST_UTIL_H
#define DATACONF_DOCFORMAT_TESTING_DS_TEST_UTIL_H

#include <cstdint>
#include <cstring>
#include <vector>

#include "dataconf/docformat/ds_archive_util.h"
#include "dataconf/mcs/muf_archive.h"

namespace ds_testing {

inline std::vector<uint8_t> Bytes(const CMufArchive& ar) {
  return std::vector<uint8_t>(ar.m_pData, ar.m_pData + ar.m_nLength);
}

// An archive that reads `bytes` (which must outlive it).
class ReadArchive : public CMufArchive {
 public:
  explicit ReadArchive(const std::vector<uint8_t>& bytes) : CMufArchive(nullptr, 0, 0) {
    DsAttach(this, bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  // The bytes must outlive the archive: no temporaries.
  explicit ReadArchive(std::vector<uint8_t>&&) = delete;
};

class WriteArchive : public CMufArchive {
 public:
  WriteArchive() : CMufArchive(nullptr, 0, MUF_ARCHIVE_GROW_STEP) {}
};

// Little-endian record builder.
class Builder {
 public:
  Builder& u8(uint8_t v) { return raw(&v, 1); }
  Builder& u16(uint16_t v) { return raw(&v, 2); }
  Builder& u32(uint32_t v) { return raw(&v, 4); }
  Builder& i32(int32_t v) { return raw(&v, 4); }
  Builder& u64(uint64_t v) { return raw(&v, 8); }
  Builder& f32(float v) { return raw(&v, 4); }
  Builder& f64(double v) { return raw(&v, 8); }
  Builder& zeros(size_t n) {
    bytes.insert(bytes.end(), n, 0);
    return *this;
  }
  Builder& raw(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
    return *this;
  }
  Builder& append(const std::vector<uint8_t>& other) { return raw(other.data(), other.size()); }
  size_t size() const { return bytes.size(); }
  // Overwrites a u16 / u32 at `at` (a length placeholder).
  void set16(size_t at, uint16_t v) { memcpy(&bytes[at], &v, 2); }
  void set32(size_t at, uint32_t v) { memcpy(&bytes[at], &v, 4); }
  std::vector<uint8_t> bytes;
};

inline uint16_t Get16(const std::vector<uint8_t>& b, size_t at) {
  uint16_t v;
  memcpy(&v, &b[at], 2);
  return v;
}
inline uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  memcpy(&v, &b[at], 4);
  return v;
}

}  // namespace ds_testing

#endif  // DATACONF_DOCFORMAT_TESTING_DS_TEST_UTIL_H
