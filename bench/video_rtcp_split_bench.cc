// The split of a received video RTCP compound into per-SSRC compounds, as
// every RTCP packet of a video, aux or data-conference stream takes it: a
// typical compound of a receiver with three up streams (SR with three report
// blocks, SDES, two NACKs, a FIR and a TMMBR), and a feedback-only compound.
// Also the TMMBR builder the sender side runs.
#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/audio_bench_malloc.h"
#include "media/video/rtc_video_rtcp.h"

namespace {

constexpr uint32_t kSender = 0x11110000;

void Put16(std::vector<uint8_t>* v, uint32_t x) {
  v->push_back(static_cast<uint8_t>(x >> 8));
  v->push_back(static_cast<uint8_t>(x));
}
void Put32(std::vector<uint8_t>* v, uint32_t x) {
  Put16(v, x >> 16);
  Put16(v, x);
}

std::vector<uint8_t> TypicalCompound() {
  std::vector<uint8_t> p;
  p.push_back(0x83);
  p.push_back(200);
  Put16(&p, 6 + 18);
  Put32(&p, kSender);
  p.insert(p.end(), 20, 0x5E);
  for (uint32_t s : {0xA1u, 0xA2u, 0xA3u}) {
    Put32(&p, s);
    p.insert(p.end(), 20, 0x11);
  }
  const char cname[] = "bench@host";  // 10 bytes: 8 + 2 + 10 + 1 -> 24
  p.push_back(0x81);
  p.push_back(202);
  Put16(&p, 5);
  Put32(&p, kSender);
  p.push_back(1);
  p.push_back(10);
  p.insert(p.end(), cname, cname + 10);
  p.insert(p.end(), 4, 0);
  for (uint32_t s : {0xA1u, 0xA3u}) {
    p.push_back(0x81);
    p.push_back(205);
    Put16(&p, 3);
    Put32(&p, kSender);
    Put32(&p, s);
    Put32(&p, 0x00640003);
  }
  p.push_back(0x84);
  p.push_back(206);
  Put16(&p, 4);
  Put32(&p, kSender);
  Put32(&p, 0);
  Put32(&p, 0xA2);
  Put32(&p, 0x07000000);
  RtcpTmmbrItem item = {0xA1, 800};
  uint8_t tmmbr[kRtcpTmmbrPacketMaxLen];
  uint32_t len = 0;
  OXE_BuildTMMBRPacket(kSender, &item, 1, tmmbr, &len);
  p.insert(p.end(), tmmbr, tmmbr + len);
  return p;
}

void RunSplit(benchmark::State& state, const std::vector<uint8_t>& packet) {
  std::unique_ptr<RtcpBlockData> work(new RtcpBlockData);
  std::unique_ptr<RtcpSingleStreamPkt[]> out(new RtcpSingleStreamPkt[kRtcpCompoundCapacity]);
  RtcpTmmbrFeedback tmmbr;
  RtcpExpectFrameRateFeedback rate;
  uint8_t count = 0;
  audio_bench::MallocScope mallocs;
  for (auto _ : state) {
    rate.ucNum = 0;
    if (OXE_ParseRtcpToSingleStreamForEC61(packet.data(), static_cast<uint32_t>(packet.size()),
                                           out.get(), &count, kRtcpCompoundCapacity, &tmmbr,
                                           work.get(), &rate) != kRtcpOk) {
      state.SkipWithError("split failed");
      break;
    }
    benchmark::DoNotOptimize(count);
  }
  audio_bench::ReportPerPacket(state, mallocs);
  state.counters["compounds"] = count;
}

void BM_VideoRtcpSplitTypical(benchmark::State& state) { RunSplit(state, TypicalCompound()); }
BENCHMARK(BM_VideoRtcpSplitTypical);

void BM_VideoRtcpSplitFeedbackOnly(benchmark::State& state) {
  RtcpTmmbrItem items[4] = {{0xA1, 300}, {0xA2, 600}, {0xA3, 1200}, {0xA4, 2400}};
  uint8_t buf[kRtcpTmmbrPacketMaxLen];
  uint32_t len = 0;
  OXE_BuildTMMBNPacket(kSender, items, 4, buf, &len);
  // Without the RR and SDES of the builder: a reduced-size TMMBN.
  RunSplit(state, std::vector<uint8_t>(buf + 24, buf + len));
}
BENCHMARK(BM_VideoRtcpSplitFeedbackOnly);

void BM_VideoRtcpBuildTmmbr(benchmark::State& state) {
  RtcpTmmbrItem items[5] = {{0xA1, 300}, {0xA2, 600}, {0xA3, 1200}, {0xA4, 2400}, {0xA5, 4800}};
  uint8_t buf[kRtcpTmmbrPacketMaxLen];
  uint32_t len = 0;
  audio_bench::MallocScope mallocs;
  for (auto _ : state) {
    OXE_BuildTMMBRPacket(kSender, items, 5, buf, &len);
    benchmark::DoNotOptimize(buf);
  }
  audio_bench::ReportPerPacket(state, mallocs);
}
BENCHMARK(BM_VideoRtcpBuildTmmbr);

}  // namespace
