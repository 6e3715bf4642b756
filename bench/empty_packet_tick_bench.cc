// One 50 ms tick of a session's empty-packet sender with all four slots
// registered and needing empty packets (the state of a session whose
// streams are open but silent), the registered functions only counting.
// The figure is the sender's own cost per tick; a real empty packet adds
// the media object's send.
#include <cstdint>

#include <benchmark/benchmark.h>

#include "bench/audio_bench_malloc.h"
#include "media/video/rtc_empty_packet.h"

namespace {

void Count(void* user) { ++*static_cast<uint64_t*>(user); }

void BM_EmptyPacketTick(benchmark::State& state) {
  CRtcEmptyPacketLoginc sender(1);
  uint64_t calls = 0;
  for (uint32_t slot = 0; slot < kEmptyPacketSlots; ++slot) {
    sender.SetSendFunc(slot, Count, Count, &calls);
    sender.SetNeedSend(slot, 1);
  }
  sender.DealEmptyPacketTick();
  audio_bench::MallocScope mallocs;
  for (auto _ : state) {
    sender.DealEmptyPacketTick();
    benchmark::DoNotOptimize(calls);
  }
  audio_bench::ReportPerPacket(state, mallocs);
}
BENCHMARK(BM_EmptyPacketTick);

}  // namespace
