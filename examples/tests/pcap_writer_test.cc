// The capture file: a libpcap reader (tshark) opens it and sees the
// datagrams with the addresses, ports, payload and valid checksums.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "examples/loopback_call/pcap_writer.h"
#include "support/testing/temp_dir.h"

namespace loopback {
namespace {

std::string Shell(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

TEST(PcapWriterTest, InternetSumMatchesTheRfc1071Example) {
  // RFC 1071's worked example: 00 01 f2 03 f4 f5 f6 f7 sums to ddf2.
  const uint8_t words[] = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
  EXPECT_EQ(InternetSum(words, sizeof(words), 0), 0xddf2u);
}

TEST(PcapWriterTest, TsharkReadsDatagramsWithGoodChecksums) {
  if (std::system("command -v tshark >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tshark";
  rtc_testing::TempDir dir("pcap_writer");
  const std::string path = dir.File("wire.pcap");
  PcapWriter w;
  ASSERT_TRUE(w.Open(path));
  const UdpAddress a{0x7F000001u, 5004}, b{0x7F000002u, 6004};
  std::vector<uint8_t> odd(333, 0x5A);  // odd length exercises the checksum's last byte
  ASSERT_TRUE(w.Write(1500000, a, b, odd.data(), odd.size()));
  const uint8_t empty[1] = {0};
  ASSERT_TRUE(w.Write(2000001, b, a, empty, 0));
  EXPECT_FALSE(w.Write(0, a, b, odd.data(), 70000)) << "a payload above IPv4's limit";
  ASSERT_TRUE(w.Close());
  EXPECT_EQ(w.records(), 2u);

  const std::string out = Shell(
      "tshark -r '" + path +
      "' -o udp.check_checksum:TRUE -o ip.check_checksum:TRUE -T fields -E separator=' ' "
      "-e frame.time_relative -e ip.src -e udp.srcport -e ip.dst -e udp.dstport -e udp.length "
      "-e udp.checksum.status -e ip.checksum.status 2>/dev/null");
  EXPECT_EQ(out,
            "0.000000000 127.0.0.1 5004 127.0.0.2 6004 341 1 1\n"
            "0.500001000 127.0.0.2 6004 127.0.0.1 5004 8 1 1\n")
      << "status 1 is a good checksum";
}

TEST(PcapWriterTest, UnwritablePathIsRefused) {
  PcapWriter w;
  EXPECT_FALSE(w.Open("/nonexistent-dir/x.pcap"));
  const UdpAddress a{1, 1};
  const uint8_t byte = 0;
  EXPECT_FALSE(w.Write(0, a, a, &byte, 1)) << "no file is open";
}

}  // namespace
}  // namespace loopback
