// Test helpers for checking wire formats with an independent dissector
// (tshark): a fixture that skips when tshark is not installed and gives each
// test a private pcap path, a classic libpcap writer for UDP datagrams, and a
// field dump of that pcap read back by tshark. Header-only; shared by the
// RTCP and packetiser wire tests.
#ifndef TRANSPORT_TROX_TESTS_WIRE_DISSECT_UTIL_H
#define TRANSPORT_TROX_TESTS_WIRE_DISSECT_UTIL_H

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "transport/trox/tests/rtcp_test_util.h"

namespace wire_test {

// The command's standard output ("" when it cannot be started).
inline std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char chunk[4096];
  size_t n = 0;
  while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0) out.append(chunk, n);
  pclose(pipe);
  return out;
}

inline bool HaveTshark() { return system("tshark -v > /dev/null 2>&1") == 0; }

// Reads `pcap` with tshark, decoding as `decodeAs` says (its -d options).
// One row per frame: the requested fields in order, several occurrences of
// one field joined by ",", a field tshark did not print as "".
inline std::vector<std::vector<std::string>> Dissect(const std::string& pcap,
                                                     const std::string& decodeAs,
                                                     const std::vector<std::string>& fields) {
  std::string command = "tshark -n -r " + pcap + " " + decodeAs +
                        " -T fields -E occurrence=a -E aggregator=, -E separator=/t";
  for (const std::string& field : fields) command += " -e " + field;
  command += " 2>/dev/null";
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(RunCommand(command));
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> row;
    size_t start = 0;
    for (;;) {
      const size_t tab = line.find('\t', start);
      row.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    row.resize(fields.size());
    rows.push_back(row);
  }
  return rows;
}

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
    rtcp_test::Bytes frame;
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

// Skips the test when tshark is not installed; otherwise makes a private
// directory /tmp/<prefix>_XXXXXX whose file `pcapName` is pcap_, and removes
// both afterwards.
class WireTest : public ::testing::Test {
 protected:
  WireTest(const char* prefix, const char* pcapName) : prefix_(prefix), pcapName_(pcapName) {}

  void SetUp() override {
    if (!HaveTshark()) GTEST_SKIP() << "tshark is not installed";
    std::string pattern = "/tmp/" + prefix_ + "_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    pcap_ = dir_ + "/" + pcapName_;
  }
  void TearDown() override {
    if (!dir_.empty()) {
      unlink(pcap_.c_str());
      rmdir(dir_.c_str());
    }
  }

  std::string dir_;
  std::string pcap_;

 private:
  std::string prefix_;
  std::string pcapName_;
};

}  // namespace wire_test

#endif  // TRANSPORT_TROX_TESTS_WIRE_DISSECT_UTIL_H
