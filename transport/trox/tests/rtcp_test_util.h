// Test helpers for the RTCP units: splitting a compound packet into its
// packets and building received packets byte by byte.
#ifndef TRANSPORT_TROX_TESTS_RTCP_TEST_UTIL_H
#define TRANSPORT_TROX_TESTS_RTCP_TEST_UTIL_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace rtcp_test {

struct PacketView {
  uint32_t offset;
  uint8_t count;  // count or format
  uint8_t type;
  uint32_t lengthField;
  std::vector<uint8_t> bytes;  // the whole packet
};

inline uint32_t Be16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }
inline uint32_t Be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Splits by the length fields; stops at anything that does not fit.
inline std::vector<PacketView> Split(const uint8_t* data, uint32_t length) {
  std::vector<PacketView> out;
  uint32_t at = 0;
  while (at + 4 <= length) {
    const uint32_t lengthField = Be16(data + at + 2);
    const uint32_t size = (lengthField + 1) * 4;
    if (at + size > length) break;
    out.push_back({at, uint8_t(data[at] & 0x1F), data[at + 1], lengthField,
                   std::vector<uint8_t>(data + at, data + at + size)});
    at += size;
  }
  return out;
}

inline std::vector<uint8_t> Types(const std::vector<PacketView>& packets) {
  std::vector<uint8_t> types;
  for (const PacketView& p : packets) types.push_back(p.type);
  return types;
}

// Appends big-endian values to a byte vector.
class Bytes {
 public:
  Bytes& U8(uint32_t v) {
    data.push_back(uint8_t(v));
    return *this;
  }
  Bytes& U16(uint32_t v) {
    U8(v >> 8);
    return U8(v);
  }
  Bytes& U24(uint32_t v) {
    U8(v >> 16);
    return U16(v);
  }
  Bytes& U32(uint32_t v) {
    U16(v >> 16);
    return U16(v);
  }
  Bytes& Text(const std::string& s) {
    data.insert(data.end(), s.begin(), s.end());
    return *this;
  }
  Bytes& Raw(std::initializer_list<uint8_t> bytes) {
    data.insert(data.end(), bytes);
    return *this;
  }
  Bytes& Append(const std::vector<uint8_t>& more) {
    data.insert(data.end(), more.begin(), more.end());
    return *this;
  }
  // RTCP header with the length field computed from `bodyBytes` (the bytes
  // after the 4-byte header, which must be a multiple of 4).
  Bytes& Header(uint8_t count, uint8_t type, uint32_t bodyBytes) {
    U8(0x80 | count);
    U8(type);
    return U16(bodyBytes / 4);
  }
  std::vector<uint8_t> data;
};

}  // namespace rtcp_test

#endif  // TRANSPORT_TROX_TESTS_RTCP_TEST_UTIL_H
