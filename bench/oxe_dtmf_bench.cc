// DTMF generation per 10 ms frame, as the send stream runs it for an in-band
// digit (tone and pause replacing the microphone), and the preparation of one
// telephone event's records. Generation must allocate nothing.
#include <stdint.h>

#include <vector>

#include <benchmark/benchmark.h>

#include "audio_engine/engine/oxe_dtmf.h"
#include "bench/audio_bench_malloc.h"

namespace {

// One generator serves the whole run, and a digit lasts for as many iterations as the generator
// stays active.
void BM_DtmfGenerate10ms(benchmark::State& state) {
  const int32_t rate = static_cast<int32_t>(state.range(0));
  OXE_Dtmf* dtmf = nullptr;
  if (OXE_Dtmf_Create(&dtmf, nullptr, 0) != OXE_DTMF_OK) {
    state.SkipWithError("create");
    return;
  }
  const OXE_DtmfParams params{OXE_DTMF_DEFAULT_TONE_MS, OXE_DTMF_DEFAULT_PAUSE_MS,
                              OXE_DTMF_DEFAULT_LEVEL};
  std::vector<int16_t> frame(static_cast<size_t>(rate / 100));
  int32_t digit = 0;
  // Opened once the generator and the frame buffer exist, so their allocations stay out of the
  // count.
  audio_bench::MallocScope mallocs;
  for (auto _ : state) {
    // An idle generator is set up and started again before the frame is made, with the digit
    // wrapping to 0 after OXE_DTMF_DIGITS - 1.
    if (OXE_Dtmf_IsActive(dtmf) == 0) {
      OXE_Dtmf_Init(dtmf, &params, 1, rate);
      OXE_Dtmf_Start(dtmf, digit);
      digit = (digit + 1) % OXE_DTMF_DIGITS;
    }
    // Passed by address, so the length (80 samples at 8000 Hz, 480 at 48000) is set afresh for
    // each call.
    int32_t samples = static_cast<int32_t>(frame.size());
    OXE_Dtmf_Generate(dtmf, frame.data(), &samples);
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetItemsProcessed(state.iterations());
  if (audio_bench::Counting()) {
    state.counters["mallocs_per_frame"] =
        static_cast<double>(mallocs.Count()) / static_cast<double>(state.iterations());
  }
  OXE_Dtmf_Free(dtmf);
}
BENCHMARK(BM_DtmfGenerate10ms)->Arg(8000)->Arg(16000)->Arg(48000);

void BM_DtmfEventRecords(benchmark::State& state) {
  const OXE_DtmfEventParams params{OXE_DTMF_DEFAULT_EVENT_MS, OXE_DTMF_DEFAULT_EVENT_VOLUME};
  OXE_DtmfEventRecords records{};
  uint8_t payload[4];
  for (auto _ : state) {
    records.iCapacity = OXE_DTMF_MAX_EVENT_RECORDS;
    OXE_Dtmf_BuildEventRecords(&params, 5, 320, &records, 16000);
    // Packs the last record built, at iCount - 1, which relies on the build leaving at least one.
    OXE_Dtmf_RecordToPayload(records.auiRecord[records.iCount - 1], payload);
    benchmark::DoNotOptimize(payload);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DtmfEventRecords);

}  // namespace
