// The audio jitter buffer's hot paths: one received 20 ms packet stored per
// iteration (as the packet-distribution thread does) with the render side's
// two 10 ms pulls (status check and 5 ms read, four times), with the packets
// arriving one at a time (some late) or handed over in groups (pairs every
// 40 ms, five every 100 ms: a receive path that reads its socket every 40
// ms, a phone on Wi-Fi in power save), and the depth algorithm's per-packet
// update on its own.
#include <stdint.h>
#include <string.h>

#include <benchmark/benchmark.h>

#include "audio_engine/ajb/oxe_jb.h"
#include "audio_engine/utility/oxe_packet_pool.h"

namespace {

constexpr uint32_t kRate = 16000;
constexpr uint32_t kStep = 320;

// Takes each due packet and produces its 20 ms, standing in for decoding.
struct DrainPcm {
  int32_t count = 0;
  static int32_t Fill(void* pcm, OXE_JB* jb) {
    DrainPcm* self = static_cast<DrainPcm*>(pcm);
    OXE_JB_Timing* timing = OXE_JB_GetTiming(jb);
    OXE_Packet* packet = nullptr;
    if (OXE_JB_TakePacket(jb, &packet) == 0) {
      JBAdjustStatistcs(jb, packet);
      timing->uiPlayoutTs = packet->uiTimeStamp;
      timing->iSamplesPerPacket = kStep;
      OXE_PacketPool_ReleasePack(packet);
    } else if (timing->iPlayState == 1) {
      timing->uiPlayoutTs += kStep;
    }
    self->count += kStep;
    return 0;
  }
  static int32_t Output(void* pcm) { return static_cast<DrainPcm*>(pcm)->count; }
  static void Read(void* pcm, int16_t* data, int32_t samples) {
    memset(data, 0, sizeof(int16_t) * static_cast<size_t>(samples));
    static_cast<DrainPcm*>(pcm)->count -= samples;
  }
  static int32_t Held(void* pcm) { return static_cast<DrainPcm*>(pcm)->count; }
};

// Arrival time of packet n (ms): one at a time with some jitter (group 1),
// or held and handed over together with the rest of its group of `group`.
uint32_t ArrivalMs(uint32_t n, uint32_t group) {
  if (group <= 1) {
    return n * 20u + (n % 5) * 7u;
  }
  return (n / group + 1) * group * 20u;
}

void BM_JitterBufferPacketAndPulls(benchmark::State& state) {
  const uint32_t group = static_cast<uint32_t>(state.range(0));
  OXE_PacketPool* pool = nullptr;
  OXE_JB* jb = nullptr;
  if (OXE_PacketPool_Create(&pool, 64) != 0 || OXE_JB_Create(&jb) != 0) {
    state.SkipWithError("create");
    return;
  }
  DrainPcm pcm;
  const OXE_JB_PcmOps ops = {nullptr, &DrainPcm::Fill, &DrainPcm::Output, &DrainPcm::Read,
                             &DrainPcm::Held, nullptr, nullptr, &pcm};
  OXE_JB_SetPcmProcess(jb, &ops);
  OXE_JB_Params params;
  OXE_JB_Params_Default(&params);
  OXE_JB_Init(jb, &params, kRate, 0);
  uint32_t n = 0;
  int16_t out[OXE_JB_ZERO_BLOCK];
  int32_t samples = 0;
  for (auto _ : state) {
    OXE_Packet* packet = nullptr;
    if (OXE_Packet_GetEmptyPack(pool, &packet) == 0) {
      packet->usSeqNum = static_cast<uint16_t>(n);
      packet->uiTimeStamp = n * kStep;
      packet->uiArrivalTime = ArrivalMs(n, group);
      packet->uiSsrc = 1;
      packet->ucPayloadType = 111;
      OXE_JB_AddPacket(jb, packet);
    }
    for (int32_t pull = 0; pull < 4; ++pull) {
      OXE_JB_CheckBufStatus(jb);
      OXE_JB_GetPcmData(jb, out, &samples);
    }
    benchmark::DoNotOptimize(out[0]);
    ++n;
  }
  OXE_JB_Destroy(jb);
  OXE_PacketPool_Destroy(pool);
}
BENCHMARK(BM_JitterBufferPacketAndPulls)->ArgName("group")->Arg(1)->Arg(2)->Arg(5);

void BM_DepthAlgorithmUpdate(benchmark::State& state) {
  OXE_JB_Algm* algm = OXE_JB_Algm_Create();
  OXE_JB_Timing timing;
  memset(&timing, 0, sizeof(timing));
  OXE_JB_Timing_Init(&timing, kRate);
  OXE_JB_Algm_Init(algm, &timing, 0);
  uint32_t n = 0;
  int32_t decision = 0;
  int32_t d = 0;
  int32_t t = 0;
  int32_t c = 0;
  for (auto _ : state) {
    timing.uiPlayoutTs = n * kStep;
    algm->usSeq = static_cast<uint16_t>(n);
    OXE_JB_Algm_Update(algm, n * 20u + (n % 7) * 9u, n * kStep + kStep, 640, 1, &decision, &d, &t,
                       &c);
    benchmark::DoNotOptimize(t);
    ++n;
  }
  OXE_JB_Algm_Free(algm);
}
BENCHMARK(BM_DepthAlgorithmUpdate);

}  // namespace
