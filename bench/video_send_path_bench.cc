// The video object's send path per RTP packet: a 1,200-byte packet with the
// send extension element, from the transport's process thread to the send
// function, with SRTP off and on; and an outgoing receiver report with SRTCP.
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "media/api/rtc_media_api.h"
#include "media/video/rtc_video.h"
#include "media/video/rtc_video_srtp.h"

namespace {

constexpr uint32_t kSsrc = 0x12345678;

// Reports the whole length as sent, so the send path sees success while nothing leaves the
// process.
long Discard(uint32_t, uint32_t, const uint8_t*, uint32_t length) { return static_cast<long>(length); }

std::vector<uint8_t> Packet() {
  std::vector<uint8_t> p(1200, 0x5A);
  // The SSRC bytes equal kSsrc. 0xBEDE with length 3 announces 12 extension bytes: 0x1A is element
  // 1 with 11 data bytes, so 28 header bytes leave 1,172 of payload.
  const uint8_t head[] = {0x90, 96, 0, 1, 0, 0, 0, 0, 0x12, 0x34, 0x56, 0x78,
                          0xBE, 0xDE, 0x00, 0x03, 0x1A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  memcpy(p.data(), head, sizeof(head));
  return p;
}

// The caller owns both the returned object and *holder; the holder is attached even with srtp
// false, so both runs differ only in the enabling.
CRTCVideo* MakeSender(bool srtp, CRTCVideoSrtp** holder) {
  OXE_SvcSrtpInit();
  CRTCVideo* video = CRTCVideo::Create(71);
  video->SetStreamCallbacks(71, nullptr, Discard);
  video->GetUpStream(0)->SetIdentityForTesting(kSsrc, 1);
  *holder = CRTCVideoSrtp::Create();
  video->SetMediaSrtpPtr(*holder);
  if (srtp) {
    MEDIA_SRTP_DIR_PARAMS params = {};
    params.iCryptoSuiteType = kRtcSrtpSuiteAes128Sha80;
    for (uint32_t i = 0; i < 30; ++i) params.acSrtpKey[i] = static_cast<uint8_t>(i + 9);
    // 16 bytes of AES-128 key followed by 14 of salt.
    params.ulSrtpKeyLen = 30;
    video->EnableUnidirectionalSRTP(1, &params);
  }
  return video;
}

void BM_VideoRtpSend(benchmark::State& state) {
  CRTCVideoSrtp* holder = nullptr;
  CRTCVideo* video = MakeSender(state.range(0) != 0, &holder);
  std::vector<uint8_t> packet = Packet();
  uint16_t seq = 0;
  for (auto _ : state) {
    // SRTP derives its packet index from the sequence number, so each packet needs a new one;
    // 65535 wraps to 0.
    ++seq;
    packet[2] = static_cast<uint8_t>(seq >> 8);
    packet[3] = static_cast<uint8_t>(seq);
    video->VideoRtpSendProc(packet.data(), static_cast<uint32_t>(packet.size()));
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(packet.size()));
  // The video object was given the holder's pointer, so the holder is destroyed last.
  video->DisableSRTP();
  video->Release();
  CRTCVideoSrtp::Destroy(holder);
}
BENCHMARK(BM_VideoRtpSend)->Arg(0)->Arg(1)->ArgNames({"srtp"});

void BM_VideoRtcpSend(benchmark::State& state) {
  CRTCVideoSrtp* holder = nullptr;
  CRTCVideo* video = MakeSender(true, &holder);
  // Length 7 means (7 + 1) * 4 = 32 bytes: one report block, its unlisted bytes zero.
  uint8_t rr[32] = {0x81, 201, 0, 7, 0, 0, 0, 1, 0, 0, 0, 9};
  for (auto _ : state) {
    video->VideoRtcpSendProc(1, rr, sizeof(rr));
  }
  state.SetItemsProcessed(state.iterations());
  video->DisableSRTP();
  video->Release();
  CRTCVideoSrtp::Destroy(holder);
}
BENCHMARK(BM_VideoRtcpSend);

}  // namespace
