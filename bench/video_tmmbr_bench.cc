// The video object's TMMBR exchange on the receive path, per received
// compound: a request from the far end (split, answered with a TMMBN built
// and handed to the send function, its rate applied to the bandwidth
// controller), the far end's answer to our request (compared with the last
// request under its lock), and the receive connection's bandwidth estimate
// reported as event 1011.
#include <cstdint>

#include <benchmark/benchmark.h>

#include "media/video/rtc_video.h"
#include "media/video/rtc_video_rtcp.h"

namespace {

uint64_t g_sent = 0;
long CountSent(uint32_t, uint32_t, const uint8_t*, uint32_t) {
  ++g_sent;
  return 0;
}
uint64_t g_events = 0;
int32_t CountEvent(uint32_t, uint32_t, void*, uint32_t) {
  ++g_events;
  return 0;
}

// Receives, over and over, a compound of two entries written by `build`
// (the TMMBR and TMMBN builders share their form).
void ReceiveTmmbrCompound(benchmark::State& state, uint32_t session,
                          decltype(&OXE_BuildTMMBRPacket) build,
                          const RtcpTmmbrItem (&items)[2]) {
  CRTCVideo* video = CRTCVideo::Create(session);
  video->SetStreamCallbacks(session, CountEvent, CountSent);
  uint8_t packet[kRtcpTmmbrPacketMaxLen];
  uint32_t length = 0;
  build(0xFEED, items, 2, packet, &length);
  for (auto _ : state) {
    video->RecvPacket(kRtcPktVideoRtcp, packet, length);
  }
  state.SetItemsProcessed(state.iterations());
  video->Release();
}

void BM_VideoTmmbrRequestReceived(benchmark::State& state) {
  const RtcpTmmbrItem asked[2] = {{0x1111, 700}, {0x2222, 300}};
  ReceiveTmmbrCompound(state, 91, OXE_BuildTMMBRPacket, asked);
}
BENCHMARK(BM_VideoTmmbrRequestReceived);

void BM_VideoTmmbnReceived(benchmark::State& state) {
  const RtcpTmmbrItem answered[2] = {{0xA1, 500}, {0xA2, 300}};
  ReceiveTmmbrCompound(state, 92, OXE_BuildTMMBNPacket, answered);
}
BENCHMARK(BM_VideoTmmbnReceived);

void BM_VideoLocalTmmbrReport(benchmark::State& state) {
  CRTCVideo* video = CRTCVideo::Create(93);
  video->SetStreamCallbacks(93, CountEvent, CountSent);
  BweChangeInfo info = {};
  info.netState = 2;
  info.maxBw = 2000;
  uint32_t estimate = 1000;
  for (auto _ : state) {
    video->ReportLocalTmmbr(&info, estimate);
    estimate = estimate == 1000 ? 900 : 1000;
  }
  state.SetItemsProcessed(state.iterations());
  video->Release();
}
BENCHMARK(BM_VideoLocalTmmbrReport);

}  // namespace
