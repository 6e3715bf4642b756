// The audio engine's per-frame pool traffic: one 10 ms PCM frame through the
// up PCM pool (write, read, release) and one packet through a send pool (take
// a free packet, queue it, take it, release it), as the capture callback,
// "VARN_Process" and "VARN_UDPSend" do every 10 ms.
#include <string.h>

#include <benchmark/benchmark.h>

#include "audio_engine/utility/oxe_packet_pool.h"
#include "audio_engine/utility/oxe_pcm_pool.h"

namespace {

void BM_PcmPoolFrame(benchmark::State& state) {
  const int32_t bytes = static_cast<int32_t>(state.range(0));
  OXE_PCMPool* pool = nullptr;
  if (OXE_PCMPool_Init(&pool, 30, 960) != 0) {
    state.SkipWithError("pool");
    return;
  }
  static int16_t samples[960];
  OXE_AudioFrame frame;
  memset(&frame, 0, sizeof(frame));
  frame.psData = samples;
  frame.iLength = bytes;
  frame.iSampleRate = 48000;
  frame.iBitsPerSample = 16;
  frame.iChannels = bytes > 960 ? 2 : 1;
  for (auto _ : state) {
    OXE_PCMPool_Write(pool, &frame);
    OXE_AudioFrame* out = nullptr;
    while (OXE_PCMPool_Read(pool, &out) == 0) {
      benchmark::DoNotOptimize(out->psData);
      OXE_PCMPool_Release(out);
    }
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  OXE_PCMPool_Destroy(pool);
}
// 10 ms of 48 kHz mono (one pool frame) and stereo (two pool frames).
BENCHMARK(BM_PcmPoolFrame)->Arg(960)->Arg(1920);

void BM_PacketPoolRoundTrip(benchmark::State& state) {
  OXE_PacketPool* pool = nullptr;
  if (OXE_PacketPool_Create(&pool, 30) != 0) {
    state.SkipWithError("pool");
    return;
  }
  for (auto _ : state) {
    OXE_Packet* packet = nullptr;
    OXE_Packet_GetEmptyPack(pool, &packet);
    packet->uiPayloadLen = 80;
    OXE_PacketPool_PutPack(pool, packet);
    OXE_PacketPool_GetPack(pool, &packet);
    benchmark::DoNotOptimize(packet);
    OXE_PacketPool_ReleasePack(packet);
  }
  OXE_PacketPool_Destroy(pool);
}
BENCHMARK(BM_PacketPoolRoundTrip);

}  // namespace
