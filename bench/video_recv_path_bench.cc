// The video object's receive path per RTP packet: a 1,200-byte packet of a
// track's SSRC from MEDIA_RecvPacket's thread to the track, with SRTP off;
// and with SRTP on, where each iteration first has a sending object protect
// the next packet (fresh sequence numbers for the replay check), so the
// figure is one protect plus one receive. A received RTCP compound (RR with
// NACK) is timed through the split and routing.
#include <vector>

#include <benchmark/benchmark.h>

#include "media/api/rtc_media_api.h"
#include "media/video/rtc_video.h"
#include "media/video/rtc_video_srtp.h"
#include "media/testing/rtp_test_packet.h"
#include "media/testing/srtp_test_keys.h"

namespace {

constexpr uint32_t kSsrc = 0x0BADCAFE;

std::vector<uint8_t> g_wire;
long ToWire(uint32_t, uint32_t, const uint8_t* data, uint32_t length) {
  g_wire.assign(data, data + length);
  return 0;
}

MEDIA_SRTP_DIR_PARAMS Params() {
  return media_testing::SrtpTestKeys(3, 1);
}

// 1,200 bytes of RTP on the track's SSRC.
std::vector<uint8_t> Packet(uint16_t seq) {
  return media_testing::RtpTestPacket(kSsrc, seq, 1188, 1);
}

void BM_VideoRtpRecvPlain(benchmark::State& state) {
  CRTCVideo* video = CRTCVideo::Create(81);
  video->GetDownStream(0)->SetSsrcForTesting(kSsrc);
  std::vector<uint8_t> packet = Packet(1);
  for (auto _ : state) {
    video->RecvPacket(kRtcPktVideoRtp, packet.data(), static_cast<uint32_t>(packet.size()));
  }
  state.SetItemsProcessed(state.iterations());
  video->Release();
}
BENCHMARK(BM_VideoRtpRecvPlain);

void BM_VideoRtpProtectAndRecv(benchmark::State& state) {
  OXE_SvcSrtpInit();
  CRTCVideo* sender = CRTCVideo::Create(82);
  CRTCVideo* receiver = CRTCVideo::Create(83);
  CRTCVideoSrtp* sendHolder = CRTCVideoSrtp::Create();
  CRTCVideoSrtp* recvHolder = CRTCVideoSrtp::Create();
  sender->SetStreamCallbacks(82, nullptr, ToWire);
  sender->GetUpStream(0)->SetIdentityForTesting(kSsrc, 1);
  sender->SetMediaSrtpPtr(sendHolder);
  receiver->SetMediaSrtpPtr(recvHolder);
  receiver->GetDownStream(0)->SetSsrcForTesting(kSsrc);
  MEDIA_SRTP_DIR_PARAMS params = Params();
  sender->EnableUnidirectionalSRTP(1, &params);
  receiver->EnableUnidirectionalSRTP(0, &params);
  g_wire.reserve(2000);
  std::vector<uint8_t> packet = Packet(0);
  uint16_t seq = 0;
  for (auto _ : state) {
    ++seq;
    packet[2] = static_cast<uint8_t>(seq >> 8);
    packet[3] = static_cast<uint8_t>(seq);
    sender->VideoRtpSendProc(packet.data(), static_cast<uint32_t>(packet.size()));
    receiver->RecvPacket(kRtcPktVideoRtp, g_wire.data(), static_cast<uint32_t>(g_wire.size()));
  }
  state.SetItemsProcessed(state.iterations());
  sender->DisableSRTP();
  receiver->DisableSRTP();
  sender->Release();
  receiver->Release();
  CRTCVideoSrtp::Destroy(sendHolder);
  CRTCVideoSrtp::Destroy(recvHolder);
}
BENCHMARK(BM_VideoRtpProtectAndRecv);

void BM_VideoRtcpRecv(benchmark::State& state) {
  CRTCVideo* video = CRTCVideo::Create(84);
  video->GetUpStream(0)->SetIdentityForTesting(0x11111111, 1);
  video->GetDownStream(0)->SetSsrcForTesting(kSsrc);
  const uint8_t compound[] = {0x82, 201, 0, 13, 0, 0, 0, 0x99,
                              0x11, 0x11, 0x11, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              0, 0, 0, 0, 0, 0, 0, 0,
                              0x0B, 0xAD, 0xCA, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              0, 0, 0, 0, 0, 0, 0, 0,
                              0x81, 205, 0, 3, 0, 0, 0, 0x99, 0x11, 0x11, 0x11, 0x11, 0, 5, 0, 0};
  for (auto _ : state) {
    video->RecvPacket(kRtcPktVideoRtcp, compound, sizeof(compound));
  }
  state.SetItemsProcessed(state.iterations());
  video->Release();
}
BENCHMARK(BM_VideoRtcpRecv);

}  // namespace
