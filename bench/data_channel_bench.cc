// Data channel per packet: one data-conference PDU of 20 header and 1,000
// payload bytes protected and sent, and the same packet checked and
// decrypted on receipt, with encryption on. The mallocs counter covers the
// crypto library too: the packet paths must show 0 after set-up.
#include <cstring>

#include <benchmark/benchmark.h>

#include "bench/audio_bench_malloc.h"
#include "media/video/rtc_data.h"

namespace {

constexpr uint32_t kHeader = 20;
constexpr uint32_t kPdu = 1020;

uint8_t g_wire[kRtcDataBufferSize];
uint32_t g_wireLen = 0;
long KeepWire(uint32_t, uint32_t, const uint8_t* data, uint32_t length) {
  memcpy(g_wire, data, length);
  g_wireLen = length;
  return static_cast<long>(length);
}

struct Channel {
  Channel() {
    CRTCData::ResetProcessStateForTesting();
    data = CRTCData::Create(1);
    MEDIA_SRTP_PARAMS keys;
    memset(&keys, 0, sizeof(keys));
    for (uint32_t i = 0; i < 30; ++i) {
      keys.stSend.acSrtpKey[i] = static_cast<uint8_t>(i * 11 + 3);
      keys.stRecv.acSrtpKey[i] = static_cast<uint8_t>(i * 11 + 3);
    }
    data->SetSendPktCallback(KeepWire);
    data->SetIsStart(1);
    ok = data->InitDataEncrypt(1, 0, &keys) == 0;
    for (uint32_t i = 0; i < kPdu; ++i) pdu[i] = static_cast<uint8_t>(i);
  }
  ~Channel() {
    CRTCData::Destroy(data);
    CRTCData::ResetProcessStateForTesting();
  }
  CRTCData* data = nullptr;
  bool ok = false;
  uint8_t pdu[kPdu];
};

void BM_DataSendPacket(benchmark::State& state) {
  Channel channel;
  if (!channel.ok) {
    state.SkipWithError("set-up failed");
    return;
  }
  audio_bench::RunPerPacket(state, "send failed", [&] {
    return DataSendPacket(1, 1, channel.pdu, kPdu, kHeader) > 0;
  });
}
BENCHMARK(BM_DataSendPacket);

void BM_DataDecryptPacket(benchmark::State& state) {
  Channel channel;
  if (!channel.ok || DataSendPacket(1, 1, channel.pdu, kPdu, kHeader) <= 0) {
    state.SkipWithError("set-up failed");
    return;
  }
  uint8_t packet[kRtcDataBufferSize];
  audio_bench::RunPerPacket(state, "decrypt failed", [&] {
    memcpy(packet, g_wire, g_wireLen);
    uint32_t length = g_wireLen;
    const bool ok = DataDecryptPacket(packet, &length, kHeader, 1) == 0;
    benchmark::DoNotOptimize(packet);
    return ok;
  });
}
BENCHMARK(BM_DataDecryptPacket);

}  // namespace
