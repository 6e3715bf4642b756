// The RTCP our writers produce, read back by an independent dissector
// (tshark): the packets are written into a pcap as UDP datagrams and the
// dissected fields are compared with what was meant. Skipped when tshark is
// not installed.
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "transport/trox/rtcp_builder.h"
#include "transport/trox/rtcp_packet.h"
#include "transport/trox/rtcp_sender.h"
#include "transport/trox/rtp_packet.h"
#include "transport/trox/tests/wire_dissect_util.h"
#include "platform/os/step_clock.h"

namespace trox {
namespace rtcp_wire_test {
namespace {

constexpr uint16_t kPort = 47000;
constexpr uint32_t kLocal = 0x11223344;
constexpr uint32_t kRemote = 0xA1B2C3D4;

// Reads the pcap with tshark as RTCP; see wire_test::Dissect.
std::vector<std::vector<std::string>> Dissect(const std::string& pcap,
                                              const std::vector<std::string>& fields) {
  return wire_test::Dissect(pcap, "-d udp.port==" + std::to_string(kPort) + ",rtcp", fields);
}

class RtcpWireTest : public wire_test::WireTest {
 protected:
  RtcpWireTest() : WireTest("rtcp_wire", "rtcp.pcap") {}


  std::vector<uint8_t> Build(RtcpSender& sender, uint32_t rtt = 35) {
    BuildRtcpPacketParam param;
    param.packetCount = 10;
    param.octetCount = 12000;
    param.rtt = rtt;
    RtpPacket packet;
    EXPECT_EQ(sender.BuildRtcp(param, &packet), 0);
    return std::vector<uint8_t>(packet.buffer, packet.buffer + packet.length);
  }
};

TEST_F(RtcpWireTest, WrittenPacketsDissectAsMeant) {
  platform::os::ManualClock clock(int64_t{5000000} * 1000);
  RtcpSender sender(1, &clock);
  sender.SetLocalSsrc(kLocal);
  sender.SetRemoteSsrc(kRemote);
  std::vector<std::vector<uint8_t>> frames;

  RTCPReportBlock block;
  block.fractionLost = 12;
  block.cumulativeLost = 34;
  block.extendedHighestSeq = 5678;
  block.jitter = 20;
  sender.SendRrBlockInfo(block);
  sender.SetSendSr();
  frames.push_back(Build(sender));  // 1: SR + SDES
  frames.push_back(Build(sender));  // 2: RR (block) + SDES
  sender.SetNackList(std::vector<uint16_t>{100, 101, 103, 116, 117});
  frames.push_back(Build(sender));  // 3: RR + SDES + NACK
  sender.SetTmmbn(512);
  frames.push_back(Build(sender));  // 4: RR + SDES + TMMBN
  sender.RequestFir();
  frames.push_back(Build(sender));  // 5: RR + SDES + FIR
  sender.SetExpectFrameRate(15);
  frames.push_back(Build(sender));  // 6: SR + SDES + APP
  sender.SetLtrfId(5);
  frames.push_back(Build(sender));  // 7: RR + SDES + RPSI
  sender.SetRpsiAcked();
  sender.SetRpsiAck(6);
  frames.push_back(Build(sender));  // 8: RR + SDES + RPSI-ACK
  uint8_t bits[4] = {0x7F, 0xFF, 0x7F, 0xFF};
  sender.SetPktBitList(1000, 1029, bits, sizeof(bits));
  frames.push_back(Build(sender));  // 9: RR + SDES + XR

  // 10: the connection's combined packet.
  uint8_t combined[1500] = {};
  uint32_t position = 0;
  ASSERT_EQ(RtcpBuilder::BuildRR(combined, sizeof(combined), position, kLocal, nullptr, nullptr, 0),
            0);
  RTCPSDESBuildParam sdes;
  sdes.ssrc = kLocal;
  sdes.cname = "OXE";
  ASSERT_EQ(RtcpBuilder::BuildSDES(combined, sizeof(combined), position, sdes), 0);
  StreamNackRecord record;
  record.localSsrc = kLocal;
  record.remoteSsrc = kRemote;
  record.count = 2;
  record.sequenceNumbers[0] = 65530;
  record.sequenceNumbers[1] = 2;
  NackItemList items;
  RtcpBuilder::NackListToItems(record, &items);
  ASSERT_EQ(RtcpBuilder::BuildNACK(combined, sizeof(combined), position, record, items), 0);
  frames.push_back(std::vector<uint8_t>(combined, combined + position));

  ASSERT_TRUE(wire_test::WritePcap(pcap_, kPort, frames));
  const std::vector<std::string> fields = {"rtcp.pt",
                                           "rtcp.sdes.text",
                                           "rtcp.sdes.prefix.string",
                                           "rtcp.rtpfb.nack_pid",
                                           "rtcp.rtpfb.tmmbr.fci.exp",
                                           "rtcp.rtpfb.tmmbr.fci.mantissa",
                                           "rtcp.ssrc.jitter",
                                           "rtcp.app.name",
                                           "rtcp.psfb.fir.fci.csn",
                                           "rtcp.psfb.fmt",
                                           "rtcp.fci",
                                           "rtcp.xr.beginseq",
                                           "rtcp.xr.endseq",
                                           "_ws.expert.message"};
  const std::vector<std::vector<std::string>> rows = Dissect(pcap_, fields);
  ASSERT_EQ(rows.size(), frames.size()) << "tshark read every frame";

  // Expected values per frame; fields not named must be empty.
  using Expect = std::map<std::string, std::string>;
  const std::string kMalformed = "Malformed Packet (Exception occurred)";
  const std::vector<Expect> expected = {
      {{"rtcp.pt", "200,202"}, {"rtcp.ssrc.jitter", "1800"}},
      {{"rtcp.pt", "201,202"}, {"rtcp.ssrc.jitter", "1800"}},
      // tshark lists the PID and every number its BLP names.
      {{"rtcp.pt", "201,202,205"}, {"rtcp.rtpfb.nack_pid", "100,101,103,116,117"}},
      {{"rtcp.pt", "201,202,205"},
       {"rtcp.rtpfb.tmmbr.fci.exp", "2"},
       {"rtcp.rtpfb.tmmbr.fci.mantissa", "128000"}},
      {{"rtcp.pt", "201,202,206"}, {"rtcp.psfb.fmt", "4"}, {"rtcp.psfb.fir.fci.csn", "1"}},
      {{"rtcp.pt", "200,202,204"}, {"rtcp.app.name", "MREQ"}},
      // RPSI with a plain 32-bit id as FCI (our peers' form, not RFC 4585's
      // bit string): tshark shows the FCI raw and finds nothing wrong.
      {{"rtcp.pt", "201,202,206"}, {"rtcp.psfb.fmt", "3"}, {"rtcp.fci", "00000005"}},
      // RPSI-ACK uses format 6, which tshark knows as TSTN; it shows the FCI raw.
      {{"rtcp.pt", "201,202,206"}, {"rtcp.psfb.fmt", "6"}, {"rtcp.fci", "00000006"}},
      // XR loss RLE. The end field is the last number covered (1029), not one
      // past it as RFC 3611 has it. tshark 4.0 reads the chunks as if the
      // block length counted only them and runs past the block ("Malformed"):
      // our block length counts the whole block, as RFC 3611 says.
      {{"rtcp.pt", "201,202,207"},
       {"rtcp.xr.beginseq", "1000"},
       {"rtcp.xr.endseq", "1029"},
       {"_ws.expert.message", kMalformed}},
      // The combined packet: empty RR, SDES with rtt 0, NACK across the wrap
      // (tshark adds the BLP bits without wrapping: 65530 + 8 = 65538).
      {{"rtcp.pt", "201,202,205"},
       {"rtcp.sdes.text", "OXE,0"},
       {"rtcp.rtpfb.nack_pid", "65530,65538"}},
  };
  for (size_t frame = 0; frame < expected.size(); ++frame) {
    Expect want = expected[frame];
    if (want.count("rtcp.sdes.text") == 0) want["rtcp.sdes.text"] = "OXE,35";
    want["rtcp.sdes.prefix.string"] = "RTT";
    for (size_t f = 0; f < fields.size(); ++f) {
      const auto it = want.find(fields[f]);
      const std::string value = it == want.end() ? "" : it->second;
      if (value == kMalformed && rows[frame][f].empty()) {
        continue;  // a tshark that reads the block right finds nothing
      }
      EXPECT_EQ(rows[frame][f], value) << "frame " << frame + 1 << ", " << fields[f];
    }
  }
}

}  // namespace
}  // namespace rtcp_wire_test
}  // namespace trox
