// Writes what crossed the example's wire as a capture file in libpcap's
// format (the classic one: microsecond time stamps, Ethernet link type), so
// Wireshark and tshark open it. Each datagram becomes Ethernet + IPv4 + UDP
// with correct lengths and checksums around the bytes the media layer sent,
// exactly as they were sent (SRTP stays protected).
//
// Not thread-safe: one writer per call loop.
#ifndef EXAMPLES_LOOPBACK_CALL_PCAP_WRITER_H
#define EXAMPLES_LOOPBACK_CALL_PCAP_WRITER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace loopback {

struct UdpAddress {
  uint32_t ip = 0;  // host order, e.g. 0x7F000001 for 127.0.0.1
  uint16_t port = 0;
};

class PcapWriter {
 public:
  PcapWriter() = default;
  ~PcapWriter() { Close(); }
  PcapWriter(const PcapWriter&) = delete;
  PcapWriter& operator=(const PcapWriter&) = delete;

  // Creates (or truncates) the file and writes its header. False when the
  // file cannot be created or written.
  bool Open(const std::string& path);
  // Appends one datagram seen at `timeUs` (microseconds since the epoch or
  // since the call's start). Payloads longer than an IPv4 datagram can carry
  // are refused. False on a write failure or when no file is open.
  bool Write(int64_t timeUs, const UdpAddress& from, const UdpAddress& to, const uint8_t* payload,
             size_t len);
  // Flushes and closes; true when everything reached the file.
  bool Close();
  bool is_open() const { return file_ != nullptr; }
  uint64_t records() const { return records_; }

 private:
  FILE* file_ = nullptr;
  bool failed_ = false;
  uint64_t records_ = 0;
  uint16_t ipId_ = 0;
  std::vector<uint8_t> frame_;
};

// The ones' complement sum of RFC 1071 over `len` bytes, folded, not inverted,
// continuing from `sum`.
uint32_t InternetSum(const uint8_t* data, size_t len, uint32_t sum);

}  // namespace loopback

#endif  // EXAMPLES_LOOPBACK_CALL_PCAP_WRITER_H
