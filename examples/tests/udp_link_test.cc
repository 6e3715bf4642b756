// The UDP call's demultiplexing: one socket carries the peer's RTP and
// RTCP, and each datagram must reach the layer and the wire probe as the
// kind it was sent as, the layer's keep-alives of either path included.
#include <gtest/gtest.h>

#include <vector>

#include "examples/loopback_call/udp_link.h"
#include "examples/loopback_call/wire_analysis.h"

namespace loopback {
namespace {

constexpr uint8_t kRedPt = 127;

TEST(UdpLinkDemux, TellsRtcpFromRtp) {
  struct Case {
    const char* what;
    std::vector<uint8_t> datagram;
    bool rtcp;
  };
  const std::vector<Case> cases = {
      {"sender report", {0x80, 200, 0x00, 0x06, 1, 2, 3, 4}, true},
      {"receiver report", {0x81, 201, 0x00, 0x07, 1, 2, 3, 4}, true},
      {"transport feedback, the top of the range", {0x8F, 223, 0x00, 0x02, 1, 2, 3, 4}, true},
      {"RTP of payload type 111", {0x80, 111, 0, 1, 0, 0, 0, 1, 1, 2, 3, 4, 9}, false},
      {"RTP of payload type 127 with its marker", {0x80, 0xFF, 0, 1, 0, 0, 0, 1, 1, 2, 3, 4, 9}, false},
      {"RTP of payload type 96 with its marker (just above the range)", {0x80, 0xE0, 0, 1, 0, 0, 0, 1, 1, 2, 3, 4},
       false},
      {"the layer's keep-alive of its RTCP path", {0x78, 0x80, 0x00, 0x00, 0xAE, 0xD0, 0xC4, 0x12}, true},
      {"the layer's keep-alive of its RTP path", {0x78, 0x80, 0x00, 0x00, 0, 0, 0, 0, 0xAE, 0xD0, 0xC4, 0x12},
       false},
      {"the RTP keep-alive with its marker byte", {0x78, 0x80, 0xFF, 0x00, 0, 0, 0, 0, 0xAE, 0xD0, 0xC4, 0x12},
       false},
      {"a datagram of one byte", {0x80}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsRtcpDatagram(c.datagram.data(), c.datagram.size()), c.rtcp) << c.what;
  }
  EXPECT_FALSE(IsRtcpDatagram(nullptr, 8));
}

// The layer sends a keep-alive on each path now and then; read as the kind
// the demultiplexing tells, neither counts as a malformed packet of the
// peer's (an 8-byte keep-alive taken for RTP is too short for an RTP header).
TEST(UdpLinkDemux, KeepAlivesOfBothPathsAreNotMalformed) {
  const std::vector<std::vector<uint8_t>> keepAlives = {
      {0x78, 0x80, 0x00, 0x00, 0xE1, 0xB9, 0x34, 0xF3},
      {0x78, 0x80, 0x00, 0x00, 0, 0, 0, 0, 0xE1, 0xB9, 0x34, 0xF3},
  };
  WireAnalysis probe;
  ASSERT_TRUE(probe.Init(nullptr, kRedPt, 0));
  for (const std::vector<uint8_t>& k : keepAlives) {
    probe.OnPacket(k.data(), k.size(), IsRtcpDatagram(k.data(), k.size()), 1000, true, 1000);
  }
  EXPECT_EQ(probe.totals().malformed, 0u);
  EXPECT_EQ(probe.totals().keepAlive, 2u);
  EXPECT_EQ(probe.totals().rtpSent + probe.totals().rtcpSent, 0u);
}

}  // namespace
}  // namespace loopback
