// A call out through a callback slot, as the video network layer makes one
// per packet (output, padding items, notices): the slot's mutex taken twice
// around a call made with no lock held. Beside it, the same call under a
// held mutex, the form it replaced. Neither allocates.
#include <cstdint>
#include <mutex>

#include <benchmark/benchmark.h>

#include "support/thread/callback_slot.h"

namespace {

class Sink {
 public:
  virtual ~Sink() = default;
  virtual void Take(uint32_t value) { sum_ += value; }
  uint64_t sum() const { return sum_; }

 private:
  uint64_t sum_ = 0;
};

void BM_CallbackSlotCall(benchmark::State& state) {
  Sink sink;
  rtc_thread::CallbackSlot<Sink> slot;
  slot.Set(&sink);
  uint32_t value = 0;
  for (auto _ : state) {
    slot.Call([&](Sink* s, bool) { s->Take(++value); });
  }
  benchmark::DoNotOptimize(sink.sum());
  state.SetItemsProcessed(state.iterations());
}

void BM_CallUnderMutex(benchmark::State& state) {
  Sink sink;
  Sink* registered = &sink;
  std::recursive_mutex lock;
  uint32_t value = 0;
  for (auto _ : state) {
    std::lock_guard<std::recursive_mutex> hold(lock);
    if (registered != nullptr) registered->Take(++value);
  }
  benchmark::DoNotOptimize(sink.sum());
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_CallbackSlotCall);
BENCHMARK(BM_CallUnderMutex);
