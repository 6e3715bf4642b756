/*
 * Builds a capture file byte by byte. Open writes the 24-byte file header; each Write assembles a
 * 16-byte record header and the frame in frame_, whose storage is reused, and passes them to
 * fwrite in one piece. File and record headers are little-endian while packet fields are
 * big-endian, hence the two sets of helpers. A short write sets failed_, which Close reports and
 * the next Open that gets a file clears.
 */
#include "examples/loopback_call/pcap_writer.h"

namespace loopback {

namespace {

constexpr uint32_t kPcapMagic = 0xA1B2C3D4u;  // microsecond time stamps
constexpr uint16_t kPcapMajor = 2;
constexpr uint16_t kPcapMinor = 4;
constexpr uint32_t kSnapLen = 65535;
constexpr uint32_t kLinkTypeEthernet = 1;
constexpr size_t kEthernetBytes = 14;
constexpr size_t kIpv4Bytes = 20;
constexpr size_t kUdpBytes = 8;
// IPv4's total length is a 16-bit field, which leaves 65,507 bytes of payload. Write's uint16_t
// casts of the lengths depend on this limit.
constexpr size_t kMaxPayload = 65535 - kIpv4Bytes - kUdpBytes;
constexpr uint8_t kProtocolUdp = 17;

// The file is written little-endian whatever the host; readers tell the
// order from the magic number.
void Put16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>* out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v));
  Put16(out, static_cast<uint16_t>(v >> 16));
}
// Network order inside the packet.
void Net16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
void Net32(uint8_t* p, uint32_t v) {
  Net16(p, static_cast<uint16_t>(v >> 16));
  Net16(p + 2, static_cast<uint16_t>(v));
}
// Carries above 16 bits are added back in before the inversion: 0x12345 folds to 0x2346 and gives
// 0xDCB9.
uint16_t Finish(uint32_t sum) {
  while (sum >> 16) sum = (sum & 0xFFFFu) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

}  // namespace

uint32_t InternetSum(const uint8_t* data, size_t len, uint32_t sum) {
  size_t i = 0;
  for (; i + 1 < len; i += 2) sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
  // An odd last byte is the high half of a word padded with zero, so when sums are chained only
  // the last piece may have an odd length.
  if (i < len) sum += static_cast<uint32_t>(data[i] << 8);
  while (sum >> 16) sum = (sum & 0xFFFFu) + (sum >> 16);
  return sum;
}

bool PcapWriter::Open(const std::string& path) {
  Close();
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) return false;
  failed_ = false;
  records_ = 0;
  std::vector<uint8_t> header;
  Put32(&header, kPcapMagic);
  Put16(&header, kPcapMajor);
  Put16(&header, kPcapMinor);
  Put32(&header, 0);  // time zone offset
  Put32(&header, 0);  // time stamp accuracy
  Put32(&header, kSnapLen);
  Put32(&header, kLinkTypeEthernet);
  if (std::fwrite(header.data(), 1, header.size(), file_) != header.size()) failed_ = true;
  return !failed_;
}

bool PcapWriter::Write(int64_t timeUs, const UdpAddress& from, const UdpAddress& to,
                       const uint8_t* payload, size_t len) {
  if (file_ == nullptr || (payload == nullptr && len > 0) || len > kMaxPayload) return false;
  const size_t frameLen = kEthernetBytes + kIpv4Bytes + kUdpBytes + len;

  frame_.clear();
  Put32(&frame_, static_cast<uint32_t>(timeUs / 1000000));
  Put32(&frame_, static_cast<uint32_t>(timeUs % 1000000));
  Put32(&frame_, static_cast<uint32_t>(frameLen));  // captured
  Put32(&frame_, static_cast<uint32_t>(frameLen));  // on the wire
  const size_t at = frame_.size();
  // The zero fill matters: each checksum field must count as zero while its sum runs, and fields
  // not set below stay zero. The buffer does not grow after this, so the pointers into it remain
  // valid.
  frame_.resize(at + frameLen, 0);
  uint8_t* eth = frame_.data() + at;
  // Locally administered MAC addresses made from the IPv4 addresses.
  eth[0] = 0x02;
  Net32(eth + 2, to.ip);
  eth[6] = 0x02;
  Net32(eth + 8, from.ip);
  Net16(eth + 12, 0x0800);

  uint8_t* ip = eth + kEthernetBytes;
  ip[0] = 0x45;  // version 4, 5 words
  Net16(ip + 2, static_cast<uint16_t>(kIpv4Bytes + kUdpBytes + len));
  Net16(ip + 4, ipId_++);
  ip[8] = 64;  // TTL
  ip[9] = kProtocolUdp;
  Net32(ip + 12, from.ip);
  Net32(ip + 16, to.ip);
  // Comes last in the header because the sum covers the fields set above.
  Net16(ip + 10, Finish(InternetSum(ip, kIpv4Bytes, 0)));

  uint8_t* udp = ip + kIpv4Bytes;
  const uint16_t udpLen = static_cast<uint16_t>(kUdpBytes + len);
  Net16(udp, from.port);
  Net16(udp + 2, to.port);
  Net16(udp + 4, udpLen);
  for (size_t i = 0; i < len; ++i) udp[kUdpBytes + i] = payload[i];
  // Pseudo-header: addresses, protocol, UDP length.
  uint32_t sum = InternetSum(ip + 12, 8, 0);
  sum += kProtocolUdp;
  // The length counts twice, here for the pseudo-header and below as the UDP header's own field.
  sum += udpLen;
  sum = InternetSum(udp, udpLen, sum);
  uint16_t check = Finish(sum);
  Net16(udp + 6, check == 0 ? 0xFFFF : check);  // 0 would mean "no checksum"

  if (std::fwrite(frame_.data(), 1, frame_.size(), file_) != frame_.size()) {
    failed_ = true;
    return false;
  }
  records_++;
  return true;
}

bool PcapWriter::Close() {
  if (file_ == nullptr) return !failed_;
  // Data may still sit in stdio's buffer, so a full disk can show up only at this call.
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  return !failed_;
}

}  // namespace loopback
