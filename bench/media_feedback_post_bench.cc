// What a received report costs when it sets off work for a media queue:
// the per-report path of a feedback flood, with the queue's thread running
// beside it as in a call.
//
// BM_BitrateNoticePerReport: the network layer's bit-rate notice of one up
// stream, which every receiver report can raise (CRTCVideo::SetEncBitrate:
// the work is the "rtc_m_v" thread's), each with new figures.
//
// BM_SharedScreenTmmbrPerReport: a shared screen receiving a TMMBR whose
// rate differs from the one before (answered with a TMMBN at once, the rate
// applied on "rtc_m_v").
//
// Counters: heap allocations per report on every thread (builds without
// sanitizers), and the reports whose work waited in the queue as a message
// of its own (posted) rather than joining one that waited already.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/audio_bench_malloc.h"
#include "media/session/media_msg.h"
#include "media/video/rtc_video.h"
#include "media/video/rtc_video_aux.h"
#include "media/video/rtc_video_rtcp.h"

namespace {

constexpr uint32_t kTroxStream = 7;
constexpr uint32_t kShareSsrc = 0x0A0B0C0D;

long DropPackets(uint32_t, uint32_t, const uint8_t*, uint32_t) { return 0; }

// The video queue with the video and shared-screen procedures, for the
// benchmark's scope.
struct VideoQueue {
  VideoQueue() {
    MediaMsgProcs procs = {};
    procs.video = CRTCVideo::ProcessVideoMsg;
    procs.data = CRTCAux::ProcessDataMsg;
    CMediaMsg::SetMsgProcs(procs);
    ok = g_MediaMsg.Init() == 0;
  }
  ~VideoQueue() {
    g_MediaMsg.Finish();
    CMediaMsg::SetMsgProcs(MediaMsgProcs{});
  }
  bool ok = false;
};

void Report(benchmark::State& state, uint64_t allocations, uint32_t postedBefore) {
  const double reports = static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
  if (audio_bench::Counting()) {
    state.counters["allocs_per_report"] = static_cast<double>(allocations) / reports;
  }
  state.counters["posted_share"] =
      static_cast<double>(QARN_MSG_GetSeqId() - postedBefore) / reports;
  state.SetItemsProcessed(state.iterations());
}

void BM_BitrateNoticePerReport(benchmark::State& state) {
  VideoQueue queue;
  if (!queue.ok) {
    state.SkipWithError("no video queue");
    return;
  }
  CRTCVideo* video = CRTCVideo::Create(61);
  video->GetUpStream(1)->SetIdentityForTesting(1000, kTroxStream);
  uint32_t n = 0;
  uint64_t allocations = 0;
  // Sequence ids count the posts of this thread (one per message).
  const uint32_t postedBefore = QARN_MSG_GetSeqId() + 1;
  for (auto _ : state) {
    audio_bench::MallocScope allocs;
    const uint32_t record[3] = {kTroxStream, 800 + n % 400, 900 + n % 400};
    benchmark::DoNotOptimize(video->SetEncBitrate(record));
    allocations += allocs.Count();
    ++n;
  }
  Report(state, allocations, postedBefore);
  video->Release();
}
BENCHMARK(BM_BitrateNoticePerReport);

void BM_SharedScreenTmmbrPerReport(benchmark::State& state) {
  VideoQueue queue;
  if (!queue.ok) {
    state.SkipWithError("no video queue");
    return;
  }
  CRTCAux* aux = CRTCAux::Create(62);
  aux->SetStreamCallbacks(62, nullptr, DropPackets);
  aux->GetUpStream()->SetIdentityForTesting(kShareSsrc, 3);
  std::vector<uint8_t> packets[2];
  for (uint32_t i = 0; i < 2; ++i) {
    const RtcpTmmbrItem item = {kShareSsrc, 400 + 500 * i};
    packets[i].resize(kRtcpTmmbrPacketMaxLen);
    uint32_t length = 0;
    OXE_BuildTMMBRPacket(0x5555, &item, 1, packets[i].data(), &length);
    packets[i].resize(length);
  }
  uint32_t n = 0;
  uint64_t allocations = 0;
  const uint32_t postedBefore = QARN_MSG_GetSeqId() + 1;
  for (auto _ : state) {
    const std::vector<uint8_t>& packet = packets[n++ % 2];
    audio_bench::MallocScope allocs;
    aux->RecvPacket(kRtcPktAuxRtcp, packet.data(), static_cast<uint32_t>(packet.size()));
    allocations += allocs.Count();
  }
  Report(state, allocations, postedBefore);
  aux->Release();
}
BENCHMARK(BM_SharedScreenTmmbrPerReport);

}  // namespace
