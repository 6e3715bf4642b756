// One statistics run of a session's audio per second, with a send stream and
// 17 receive streams: the gathered record copied, per-channel maxima kept,
// the period rates of the QoS and user-interface reports on their runs, the
// logged QoS lines every second QoS report, and the three events handed to a
// callback that does nothing. The gathering itself is a stand-in that writes
// rising counters (the engine's and streams' queries are not timed here).
//
// Heap allocations per run after warm-up are counted in builds without
// sanitizers (mallocs_per_run): the maps get their entries on the first
// sight of a channel, later runs allocate nothing.
#include <cstring>

#include <benchmark/benchmark.h>

#include "bench/audio_bench_malloc.h"
#include "media/audio/rtc_audio.h"
#include "media/audio/rtc_audio_stats.h"

namespace {

constexpr uint32_t kReceivers = 17;
uint32_t g_tick = 0;

void GatherSession(CRTCAudio*, AUDIO_DOTDATA_STATISTICS* r) {
  ++g_tick;
  r->ECount = 1;
  r->ChannelId = 0;
  r->Ssrc = 0x51515151;
  r->PktSnd = 50 * g_tick;
  r->SrcAudioBytesCount = 4000 * g_tick;
  r->UpCaptureCnt = 100 * g_tick;
  r->UpVqeDelaySum = 300 * g_tick;
  r->UpEncSendPktCnt = 50 * g_tick;
  r->DownCount = kReceivers;
  for (uint32_t k = 0; k < kReceivers; ++k) {
    AUDIO_DOWN_STREAM_STATISTICS& e = r->Down[k];
    e.Ssrc = 0x10000 + k;
    e.ChannelId = static_cast<int32_t>(k + 1);
    e.DstBytesReceived = (2500 + k) * g_tick;
    e.CumulativeLost = g_tick / 7;
    e.BufferSampleCount = 100 * g_tick;
    e.BufferLengthSum = 6000 * g_tick;
    e.RecPktCnt = 50 * g_tick;
    e.BufferMaxLength = 60 + (g_tick % 5);
    e.DstAudioRealLostRate = static_cast<uint8_t>(k % 3);
  }
}

int32_t IgnoreEvent(uint32_t, uint32_t, void*, uint32_t) { return 0; }

void BM_AudioStatisticsRun17Receivers(benchmark::State& state) {
  RtcAudioSetStatsGatherer(GatherSession);
  CRTCAudio::RTCAudioSetEventCallback(IgnoreEvent);
  CRTCAudioStatistcs* stats = new CRTCAudioStatistcs(nullptr);
  for (int i = 0; i < 20; ++i) stats->AudioInspectProcess();  // warm-up: map entries made
  uint64_t runs = 0;
  audio_bench::MallocScope mallocs;
  for (auto _ : state) {
    stats->AudioInspectProcess();
    ++runs;
  }
  if (audio_bench::Counting() && runs != 0) {
    state.counters["mallocs_per_run"] =
        static_cast<double>(mallocs.Count()) / static_cast<double>(runs);
  }
  benchmark::DoNotOptimize(stats->GetTotalBitrate());
  delete stats;
  CRTCAudio::RTCAudioSetEventCallback(nullptr);
  RtcAudioSetStatsGatherer(nullptr);
}
BENCHMARK(BM_AudioStatisticsRun17Receivers);

}  // namespace
