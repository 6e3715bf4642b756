// The RTCP two connections send each other in a lossy call, read back by an
// independent dissector (tshark). Skipped when tshark is not installed.
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "transport/trox/tests/trox_loopback.h"
#include "transport/trox/tests/wire_dissect_util.h"
#include "transport/trox/wire_helpers.h"

namespace trox {
namespace {

// The same number goes into the capture and into the tshark decode rule, because the rule is what
// makes the dissector read this port as RTCP.
constexpr uint16_t kPort = 47010;

class ConnectionWireTest : public wire_test::WireTest {
 protected:
  ConnectionWireTest() : WireTest("trox_conn_wire", "rtcp.pcap") {}
};

// Turns one dissected field into the set of its values: "200,202,200" gives {"200", "202"}, and an
// empty field gives an empty set. Packets that hold several RTCP blocks report several values in
// one field.
std::set<std::string> Split(const std::string& text) {
  std::set<std::string> out;
  std::istringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    if (!item.empty()) out.insert(item);
  }
  return out;
}

TEST_F(ConnectionWireTest, RtcpOfALossyCallDissectsWithoutErrors) {
  trox_loopback::LoopbackConfig config;
  trox_loopback::Loopback loop(config);
  // Only the forward direction gets burst loss here; the missing packets are what give the
  // receiver something to request by generic NACK.
  loop.forward_.loss.kind = trox_loopback::LossModel::kBurst;
  loop.forward_.loss.enterBurst = 0.08;
  loop.forward_.loss.leaveBurst = 0.1;
  loop.forward_.keepRtcp = true;
  loop.backward_.keepRtcp = true;
  // The receiver asks for a bitrate (TMMBR); the sender confirms (TMMBN).
  std::vector<uint8_t> tmmbr = {0x83, 0xCD, 0x00, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x08, 0x1F, 0x40, 0x00};
  WriteBigEndian32(tmmbr.data() + 4, trox_loopback::Loopback::kRecvSsrc);
  WriteBigEndian32(tmmbr.data() + 12, trox_loopback::Loopback::kSendSsrc);
  TroxPacketInfo info;
  info.data = tmmbr.data();
  info.length = static_cast<uint32_t>(tmmbr.size());
  info.isRtcp = 1;
  // The request is handed directly to the sender, so the check further down looks for the answer
  // to it, feedback format 4. The info struct only points into tmmbr, which must stay alive for
  // this call.
  loop.sender_->InputPacket(nullptr, info);
  loop.send_->SendExpectFrameRate(15);
  loop.recv_->SendFir(1);  // as the down stream asks when it cannot decode
  loop.Run(150);
  std::vector<std::vector<uint8_t>> frames = loop.forward_.rtcpLog;
  frames.insert(frames.end(), loop.backward_.rtcpLog.begin(), loop.backward_.rtcpLog.end());
  ASSERT_FALSE(frames.empty());
  ASSERT_TRUE(wire_test::WritePcap(pcap_, kPort, frames));
  const std::vector<std::vector<std::string>> rows = wire_test::Dissect(
      pcap_, "-d udp.port==" + std::to_string(kPort) + ",rtcp",
      {"rtcp.pt", "rtcp.psfb.fmt", "rtcp.rtpfb.fmt", "_ws.expert.message"});
  // This has to be fatal: the loop below reads rows by index, and the packet number it prints is
  // only right when each frame has one row.
  ASSERT_EQ(rows.size(), frames.size()) << "tshark read every packet";
  std::set<std::string> types;
  std::set<std::string> psfb;
  std::set<std::string> rtpfb;
  for (size_t i = 0; i < rows.size(); ++i) {
    for (const std::string& t : Split(rows[i][0])) types.insert(t);
    for (const std::string& f : Split(rows[i][1])) psfb.insert(f);
    for (const std::string& f : Split(rows[i][2])) rtpfb.insert(f);
    EXPECT_EQ(rows[i][3], "") << "packet " << i + 1 << " (types " << rows[i][0] << ")";
  }
  // The sets are unions over both directions and the whole call, so a type needs to turn up just
  // once somewhere.
  for (const char* t : {"200", "201", "202", "204", "205", "206"}) {
    EXPECT_EQ(types.count(t), 1u) << "RTCP type " << t << " (SR, RR, SDES, APP, RTPFB, PSFB)";
  }
  EXPECT_EQ(rtpfb.count("1"), 1u) << "generic NACK";
  EXPECT_EQ(rtpfb.count("4"), 1u) << "TMMBN";
  EXPECT_EQ(psfb.count("4"), 1u) << "FIR";
}

}  // namespace
}  // namespace trox
