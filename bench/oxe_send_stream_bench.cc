// The audio send stream's hot path as "VARN_Process" runs it every 10 ms:
// buffer the frame, encode each complete 20 ms Opus frame, repacketise and
// queue the packet record, then (as "VARN_UDPSend" does) take the record and
// return it to the pool. One iteration produces exactly one packet.
#include <string.h>

#include <cmath>

#include <benchmark/benchmark.h>

#include "audio_engine/codec/oxe_codec_mgr.h"
#include "audio_engine/engine/oxe_stream_send.h"
#include "audio_engine/utility/oxe_packet_pool.h"

namespace {

using namespace oxe_engine;

// Args: sample rate, packet duration in ms.
void BM_SendStreamPacket(benchmark::State& state) {
  const int32_t rate = static_cast<int32_t>(state.range(0));
  const int32_t packetMs = static_cast<int32_t>(state.range(1));
  OXE_Codec_Mgr_Clear();
  OXE_Codec_Mgr_CallBackRegCodec();
  OXE_PacketPool* pool = nullptr;
  OXE_StreamSend* stream = nullptr;
  if (OXE_PacketPool_Create(&pool, 30) != 0 || OXE_StreamSend_Create(&stream, 0) != 0) {
    state.SkipWithError("setup");
    return;
  }
  OXE_CodecInst params;
  memset(&params, 0, sizeof(params));
  strcpy(params.cCodecName, "opus");
  params.iPayloadType = 111;
  params.iSampleFreq = rate;
  params.iChannels = 1;
  params.iRate = 9;
  params.iPacketSize = rate / 1000 * packetMs;
  if (OXE_StreamSend_SetEncoder(stream, &params, nullptr) != 0) {
    state.SkipWithError("encoder");
    return;
  }
  // One second of speech-like audio: two tones with a slow envelope.
  const int32_t samples = rate / 100;
  static int16_t second[48000];
  for (int32_t i = 0; i < rate; ++i) {
    double t = static_cast<double>(i) / rate;
    double envelope = 0.5 + 0.5 * std::sin(2.0 * M_PI * 3.0 * t);
    second[i] = static_cast<int16_t>(
        envelope * (6000.0 * std::sin(2.0 * M_PI * 220.0 * t) + 2000.0 * std::sin(2.0 * M_PI * 1700.0 * t)));
  }
  OXE_AudioFrame frame;
  memset(&frame, 0, sizeof(frame));
  frame.iLength = samples * 2;
  frame.iSampleRate = rate;
  frame.iBitsPerSample = 16;
  frame.iChannels = 1;
  int32_t stamp = 0;
  int64_t bytes = 0;
  for (auto _ : state) {
    for (int32_t f = 0; f < packetMs / 10; ++f) {
      frame.psData = second + (stamp % 100) * samples;
      frame.iFrameStamp = stamp++;
      OXE_StreamSend_PutFrame(stream, &frame);
      OXE_StreamSend_GetRtpPacket(stream, pool);
    }
    OXE_Packet* packet = nullptr;
    while (OXE_PacketPool_GetPack(pool, &packet) == 0) {
      bytes += packet->uiPayloadLen;
      OXE_PacketPool_ReleasePack(packet);
    }
  }
  state.counters["packets"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
  state.counters["payload_bytes_per_packet"] =
      state.iterations() > 0 ? static_cast<double>(bytes) / state.iterations() : 0.0;
  OXE_StreamSend_Free(stream);
  OXE_PacketPool_Destroy(pool);
  OXE_Codec_Mgr_Clear();
}
BENCHMARK(BM_SendStreamPacket)
    ->Args({16000, 20})
    ->Args({48000, 20})
    ->Args({16000, 40})
    ->Args({48000, 40})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
