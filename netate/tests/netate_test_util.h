// Test helpers of the network-adaptation tests: a virtual clock for the
// library's millisecond clock, big-endian byte building, packets from bytes,
// and a small pcap writer (Ethernet/IPv4/UDP around each payload) with a
// tshark runner that answers the dissected fields of every frame.
#ifndef NETATE_TESTS_NETATE_TEST_UTIL_H
#define NETATE_TESTS_NETATE_TEST_UTIL_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio_engine/utility/oxe_packet_pool.h"
#include "netate/osbase/oxe_string.h"
#include "platform/os/step_clock.h"
#include "support/testing/temp_dir.h"

namespace netate_test {

// A log directory for the fronts that lives as long as the test program, so
// no front falls back to the root directory for its log files.
inline const char* LogDir() {
  static const rtc_testing::TempDir dir("netate_logs");
  return dir.path().c_str();
}

// Installs a virtual library clock for the lifetime of the object.
class VirtualClock {
 public:
  explicit VirtualClock(uint32_t start = 1000000) : clock_(int64_t{start} * 1000) {
    NetATE_UseClock(&clock_);
  }
  ~VirtualClock() { NetATE_UseClock(nullptr); }
  VirtualClock(const VirtualClock&) = delete;
  VirtualClock& operator=(const VirtualClock&) = delete;
  void Set(uint32_t ms) { clock_.SetMs(ms); }
  void Advance(uint32_t ms) { clock_.AdvanceMs(ms); }
  uint32_t Now() const { return static_cast<uint32_t>(clock_.NowMs()); }

 private:
  platform::os::ManualClock clock_;
};

class Bytes {
 public:
  Bytes& U8(uint32_t v) {
    data.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Bytes& U16(uint32_t v) { return U8(v >> 8).U8(v); }
  Bytes& U32(uint32_t v) { return U16(v >> 16).U16(v); }
  Bytes& Text(const char* s) {
    for (; *s != '\0'; ++s) U8(static_cast<uint8_t>(*s));
    return *this;
  }
  Bytes& Fill(size_t n, uint8_t v) {
    data.insert(data.end(), n, v);
    return *this;
  }
  std::vector<uint8_t> data;
};

// A zeroed packet record on the heap (4,280 bytes).
inline std::unique_ptr<OXE_Packet> NewPacket() {
  std::unique_ptr<OXE_Packet> p(new OXE_Packet);
  std::memset(p.get(), 0, sizeof(OXE_Packet));
  return p;
}

inline void Load(OXE_Packet* p, const std::vector<uint8_t>& bytes) {
  std::memcpy(p->aucData, bytes.data(),
              bytes.size() < OXE_PACKET_DATA_SIZE ? bytes.size() : OXE_PACKET_DATA_SIZE);
  p->uiDataLen = static_cast<uint32_t>(bytes.size());
}

inline std::vector<uint8_t> Wire(const OXE_Packet* p) {
  return std::vector<uint8_t>(p->aucData, p->aucData + p->uiDataLen);
}

// Writes UDP payloads to a libpcap file (link type Ethernet).
class PcapWriter {
 public:
  explicit PcapWriter(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {
    const uint32_t header[6] = {0xA1B2C3D4u, 0x00040002u, 0, 0, 65535, 1};
    // Version is 2.4: major and minor as two 16-bit fields, little-endian.
    uint8_t h[24];
    std::memcpy(h, &header[0], 4);
    uint16_t major = 2, minor = 4;
    std::memcpy(h + 4, &major, 2);
    std::memcpy(h + 6, &minor, 2);
    std::memcpy(h + 8, &header[2], 4);
    std::memcpy(h + 12, &header[3], 4);
    std::memcpy(h + 16, &header[4], 4);
    std::memcpy(h + 20, &header[5], 4);
    if (file_ != nullptr) std::fwrite(h, 1, sizeof(h), file_);
  }
  ~PcapWriter() { Close(); }
  bool ok() const { return file_ != nullptr; }
  void Close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
  }
  void Add(const std::vector<uint8_t>& payload, uint16_t port) {
    Bytes frame;
    frame.Fill(6, 0x02).Fill(6, 0x04).U16(0x0800);
    const uint32_t ipLen = 20 + 8 + static_cast<uint32_t>(payload.size());
    Bytes ip;
    ip.U8(0x45)
        .U8(0)
        .U16(ipLen)
        .U16(count_)
        .U16(0)
        .U8(64)
        .U8(17)
        .U16(0)
        .U32(0x0A000001)
        .U32(0x0A000002);
    uint32_t sum = 0;
    for (size_t i = 0; i < ip.data.size(); i += 2) sum += (ip.data[i] << 8) | ip.data[i + 1];
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    ip.data[10] = static_cast<uint8_t>(~sum >> 8);
    ip.data[11] = static_cast<uint8_t>(~sum);
    frame.data.insert(frame.data.end(), ip.data.begin(), ip.data.end());
    frame.U16(port).U16(port).U16(8 + static_cast<uint32_t>(payload.size())).U16(0);
    frame.data.insert(frame.data.end(), payload.begin(), payload.end());
    uint32_t record[4] = {1700000000u + count_, 0, static_cast<uint32_t>(frame.data.size()),
                          static_cast<uint32_t>(frame.data.size())};
    ++count_;
    if (file_ == nullptr) return;
    std::fwrite(record, 1, sizeof(record), file_);
    std::fwrite(frame.data.data(), 1, frame.data.size(), file_);
  }

 private:
  std::FILE* file_;
  uint16_t count_ = 0;
};

inline bool HaveTshark() { return std::system("command -v tshark >/dev/null 2>&1") == 0; }

// Runs tshark over `pcap` with `options` (decode-as and preferences) and
// answers one line per frame: the requested fields separated by '|'
// (multiple occurrences of one field are joined by ',').
inline std::vector<std::string> Dissect(const std::string& pcap, const std::string& options,
                                        const std::vector<std::string>& fields) {
  std::string cmd = "tshark -r '" + pcap + "' " + options +
                    " -T fields -E separator='|' -E occurrence=a -E aggregator=','";
  for (const std::string& f : fields) cmd += " -e " + f;
  cmd += " 2>/dev/null";
  std::vector<std::string> lines;
  std::FILE* pipe = popen(cmd.c_str(), "r");
  if (pipe == nullptr) return lines;
  char buf[8192];
  while (std::fgets(buf, sizeof(buf), pipe) != nullptr) {
    std::string line(buf);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    lines.push_back(line);
  }
  pclose(pipe);
  return lines;
}

}  // namespace netate_test

#endif  // NETATE_TESTS_NETATE_TEST_UTIL_H
