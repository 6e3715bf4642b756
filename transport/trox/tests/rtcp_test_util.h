// Test helpers for the RTCP units: splitting a compound packet into its
// packets and building received packets byte by byte.
#ifndef TRANSPORT_TROX_TESTS_RTCP_TEST_UTIL_H
#define TRANSPORT_TROX_TESTS_RTCP_TEST_UTIL_H

#include <cstdint>
#include <cstdio>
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

// Writes `payloads` as UDP datagrams (IPv4 over Ethernet, 10.0.0.1 to
// 10.0.0.2, both ports `port`) into a classic libpcap file, one per second.
inline bool WritePcap(const std::string& path, uint16_t port,
                      const std::vector<std::vector<uint8_t>>& payloads) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  auto le32 = [f](uint32_t v) {
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    fwrite(b, 1, 4, f);
  };
  auto le16 = [f](uint16_t v) {
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    fwrite(b, 1, 2, f);
  };
  le32(0xA1B2C3D4);  // magic, microsecond timestamps
  le16(2);
  le16(4);
  le32(0);      // this zone
  le32(0);      // sigfigs
  le32(65535);  // snap length
  le32(1);      // Ethernet
  uint32_t second = 1;
  for (const std::vector<uint8_t>& payload : payloads) {
    Bytes frame;
    frame.Raw({0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 6}).U16(0x0800);
    const uint32_t ipStart = uint32_t(frame.data.size());
    const uint32_t ipLength = 20 + 8 + uint32_t(payload.size());
    frame.U8(0x45).U8(0).U16(ipLength).U16(second).U16(0x4000).U8(64).U8(17).U16(0).Raw(
        {10, 0, 0, 1, 10, 0, 0, 2});
    uint32_t sum = 0;
    for (uint32_t i = 0; i < 20; i += 2) {
      sum += (uint32_t(frame.data[ipStart + i]) << 8) | frame.data[ipStart + i + 1];
    }
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    const uint16_t checksum = uint16_t(~sum);
    frame.data[ipStart + 10] = uint8_t(checksum >> 8);
    frame.data[ipStart + 11] = uint8_t(checksum);
    frame.U16(port).U16(port).U16(8 + uint32_t(payload.size())).U16(0);  // no UDP checksum
    frame.Append(payload);
    le32(second++);
    le32(0);
    le32(uint32_t(frame.data.size()));
    le32(uint32_t(frame.data.size()));
    fwrite(frame.data.data(), 1, frame.data.size(), f);
  }
  return fclose(f) == 0;
}

}  // namespace rtcp_test

#endif  // TRANSPORT_TROX_TESTS_RTCP_TEST_UTIL_H
