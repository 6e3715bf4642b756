// Counts the heap allocations (malloc, calloc, realloc) that any code of the
// benchmark process makes while counting is armed, libsrtp and its crypto
// library included, so a benchmark can tell its own allocations per packet
// from those of a dependency measured beside it. Include it in one source
// file of a benchmark program only: it replaces the C allocator's entry
// points, forwarding to glibc's.
//
// Sanitizer runtimes own malloc themselves; in such builds nothing is
// replaced and Counting() is false.
#ifndef BENCH_AUDIO_BENCH_MALLOC_H
#define BENCH_AUDIO_BENCH_MALLOC_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define AUDIO_BENCH_COUNTS_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define AUDIO_BENCH_COUNTS_MALLOC 0
#endif
#endif
#ifndef AUDIO_BENCH_COUNTS_MALLOC
#define AUDIO_BENCH_COUNTS_MALLOC 1
#endif

namespace audio_bench {

inline std::atomic<bool> g_mallocArmed{false};
inline std::atomic<uint64_t> g_mallocCount{0};

inline bool Counting() { return AUDIO_BENCH_COUNTS_MALLOC != 0; }

// Arms counting for its lifetime; Count() is what was allocated meanwhile.
class MallocScope {
 public:
  MallocScope() : start_(g_mallocCount.load()) { g_mallocArmed.store(true); }
  ~MallocScope() { g_mallocArmed.store(false); }
  uint64_t Count() const { return g_mallocCount.load() - start_; }

 private:
  uint64_t start_;
};

// Items processed, one per iteration, and (where counting works) the
// allocations per packet seen by `mallocs`: the figures every per-packet
// benchmark of these programs reports.
template <class BenchmarkState>
void ReportPerPacket(BenchmarkState& state, const MallocScope& mallocs) {
  state.SetItemsProcessed(state.iterations());
  if (Counting()) {
    state.counters["mallocs_per_packet"] =
        static_cast<double>(mallocs.Count()) / static_cast<double>(state.iterations());
  }
}

// Runs `packet` once per iteration (it answers false on failure, which
// ends the run with `error`) and reports the per-packet figures. Counting
// starts after the first packet, which may create per-stream state.
template <class BenchmarkState, class Packet>
void RunPerPacket(BenchmarkState& state, const char* error, Packet packet) {
  std::optional<MallocScope> mallocs;
  for (auto _ : state) {
    if (!packet()) {
      state.SkipWithError(error);
      break;
    }
    if (!mallocs) {
      mallocs.emplace();
    }
  }
  if (mallocs) {
    ReportPerPacket(state, *mallocs);
  }
}

}  // namespace audio_bench

#if AUDIO_BENCH_COUNTS_MALLOC
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);

void* malloc(size_t size) {
  if (audio_bench::g_mallocArmed.load(std::memory_order_relaxed)) {
    audio_bench::g_mallocCount.fetch_add(1, std::memory_order_relaxed);
  }
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  if (audio_bench::g_mallocArmed.load(std::memory_order_relaxed)) {
    audio_bench::g_mallocCount.fetch_add(1, std::memory_order_relaxed);
  }
  return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
  if (audio_bench::g_mallocArmed.load(std::memory_order_relaxed)) {
    audio_bench::g_mallocCount.fetch_add(1, std::memory_order_relaxed);
  }
  return __libc_realloc(block, size);
}
}  // extern "C"
#endif

#endif  // BENCH_AUDIO_BENCH_MALLOC_H
