// The conference proxy's per-packet reports on the thread that sends or
// receives: an outgoing packet handed to the registered send function and
// a received one to the decrypt function (each function read under its
// process-wide lock and called after it), with the heap allocations per
// packet (none after warm-up).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "dataconf/apiproxy/conf_proxy.h"
#include "support/testing/alloc_counter.h"

namespace {

uint64_t g_calls = 0;
int32_t Send(uint32_t, uint32_t, const uint8_t*, uint32_t, uint32_t) {
  ++g_calls;
  return 0;
}
int32_t Decrypt(uint8_t*, uint32_t*, uint32_t, uint8_t) {
  ++g_calls;
  return 0;
}

void BM_SendIndication(benchmark::State& state) {
  CConfProxy proxy(1001);
  proxy.reg_aux_send_pkt_callback(2, &Send);
  uint8_t packet[1160] = {};
  IMCC_Send_Record record{3, 6, packet, sizeof(packet), 20};
  proxy.on_conf_aux_data_send_ind(&record);
  rtc_testing::AllocScope scope;
  for (auto _ : state) proxy.on_conf_aux_data_send_ind(&record);
  state.counters["allocs_per_packet"] =
      benchmark::Counter(static_cast<double>(scope.Count()) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SendIndication);

void BM_DecryptIndication(benchmark::State& state) {
  CConfProxy proxy(1001);
  proxy.reg_data_recv_pkt_decrypt_callback(2, &Decrypt);
  uint8_t packet[1140] = {};
  uint32_t length = sizeof(packet);
  IMCC_Decrypt_Record record{packet, &length, 20, -1, 6};
  proxy.on_conf_data_recv_decrypt_ind(&record);
  rtc_testing::AllocScope scope;
  for (auto _ : state) {
    record.decrypt_result = -1;
    proxy.on_conf_data_recv_decrypt_ind(&record);
  }
  state.counters["allocs_per_packet"] =
      benchmark::Counter(static_cast<double>(scope.Count()) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_DecryptIndication);

}  // namespace
