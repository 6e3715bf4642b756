// RTCP per compound packet: the stream writer building RR + SDES + NACK
// (the common feedback packet of a receiving stream), and the receiver
// reading an SR + SDES compound with a report block about our SR (the RTT
// path) and one with NACK items (the retransmission path).
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "transport/trox/rtcp_packet.h"
#include "transport/trox/rtcp_receiver.h"
#include "transport/trox/rtcp_sender.h"
#include "transport/trox/rtp_packet.h"
#include "platform/os/step_clock.h"

namespace {

void BM_RtcpBuildRrSdesNack(benchmark::State& state) {
  platform::os::ManualClock clock(10000 * 1000);
  trox::RtcpSender sender(1, &clock);
  sender.SetLocalSsrc(0x1111);
  sender.SetRemoteSsrc(0x2222);
  const std::vector<uint16_t> lost = {100, 101, 103, 116, 117, 140, 180, 181};
  trox::RTCPReportBlock block;
  block.jitter = 12;
  trox::BuildRtcpPacketParam param;
  param.rtt = 40;
  trox::RtpPacket packet;
  for (auto _ : state) {
    sender.SendRrBlockInfo(block);
    sender.SetNackList(lost);
    benchmark::DoNotOptimize(sender.BuildRtcp(param, &packet));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RtcpBuildRrSdesNack);

// Builds a compound packet with a peer's writer.
std::vector<uint8_t> PeerPacket(trox::RtcpSender& peer, platform::os::ManualClock& clock, bool nack) {
  trox::BuildRtcpPacketParam param;
  param.rtt = 40;
  trox::RtpPacket packet;
  if (nack) {
    peer.SetNackList(std::vector<uint16_t>{100, 101, 103, 116, 117, 140});
  } else {
    peer.SetSendSr();
  }
  clock.AdvanceMs(1);
  peer.BuildRtcp(param, &packet);
  return std::vector<uint8_t>(packet.buffer, packet.buffer + packet.length);
}

void BM_RtcpReceive(benchmark::State& state) {
  const bool nack = state.range(0) != 0;
  platform::os::ManualClock clock(10000 * 1000);
  trox::RtcpSender ours(1, &clock);
  trox::RtcpReceiver receiver(&clock);
  ours.SetLocalSsrc(0xAAAA);
  receiver.SetSSRC(0xAAAA);
  receiver.SetRemoteSSRC(0xBBBB);
  receiver.SetRtcpSender(&ours);
  trox::RtcpSender peer(2, &clock);
  peer.SetLocalSsrc(0xBBBB);
  peer.SetRemoteSsrc(0xAAAA);
  trox::RTCPReportBlock block;
  block.lastSr = 0x12345678;
  peer.SendRrBlockInfo(block);
  const std::vector<uint8_t> data = PeerPacket(peer, clock, nack);
  trox::RtcpPacketInfo info;
  for (auto _ : state) {
    info.flags = 0;
    benchmark::DoNotOptimize(
        receiver.IncomingRtcpPacket(data.data(), static_cast<uint32_t>(data.size()), &info));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RtcpReceive)->Arg(0)->Arg(1);

}  // namespace
