// The screen-share capture path at 1920 x 1080: CapFrame's copy of a whole
// screen buffer (8,294,400 bytes) into the sharer's frame ring, the block
// copy it uses against the C library's memcpy, YUV pushes of I420 and NV12
// pictures against their 20 ms budget, and the frame ring's insert and
// take. Counters "allocs" report heap allocations per iteration on the
// measuring thread after warm-up (expected 0).
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "dataconf/capture/capture_manager.h"
#include "dataconf/mcs/mc_memcpy_neon.h"
#include "dataconf/screenshare/ss_capture.h"
#include "support/testing/alloc_counter.h"

namespace {

// Each benchmark does its setup and a first pass before its timed loop where allocations could
// otherwise be counted, so the loop sees only steady-state work. The two capture benchmarks share
// the capture manager's monitor through free functions and therefore rebuild it before starting. A
// frame travels from the pushed screen buffer through CapFrame into the ring, is taken from there,
// and is handed back before the next one. The copy benchmark runs the same byte count through
// three interchangeable functions.
constexpr uint32_t kW = 1920;
constexpr uint32_t kH = 1080;
constexpr size_t kScreenBytes = static_cast<size_t>(kW) * kH * 4;

void BM_CapFrame1080p(benchmark::State& state) {
  // The library may call this function several times while choosing an iteration count, so the
  // monitor is rebuilt to give every run the same starting state.
  CapMgr_DestroyMonitor();
  CapMgr_GenerateMonitor(kW, kH, 32);
  CSsCapExternal cap;
  SsFrameSlot tmpl{};
  cap.Init(0, 0, &tmpl, 0, SS_STRATEGY_CLEAR, 0);
  CSsFrameData ring;
  if (ring.InitBuffer(nullptr, nullptr, tmpl, true) != 0 || cap.StartCap(&ring, 0) != 0) {
    state.SkipWithError("start");
    return;
  }
  std::vector<uint8_t> screen(kScreenBytes, 0x5C);
  // The screen is pushed once; the wait below holds until the capture counts a frame, so the first
  // CapFrame does not run ahead of it.
  cap.UpdateScreenBuffer(kW, kH, 32, kW * 4, screen.data(), static_cast<uint32_t>(screen.size()));
  while (CapMgr_GetCaptureFrameCount(cap.GetCaptureIndex()) == 0) std::this_thread::yield();
  auto cycle = [&] {
    if (cap.CapFrame() != 0) return false;
    SsFrameSlot* slot = ring.GetFrameToHandle();
    if (slot == nullptr) return false;
    // Reads byte 8,294,399, the last of the picture, so the slot must hold a full screen.
    benchmark::DoNotOptimize(slot->pBuffer[kScreenBytes - 1]);
    ring.SetFrameHandled(slot);
    return true;
  };
  // An untimed cycle takes first-use costs out of both the timing and the allocation count.
  if (!cycle()) {
    state.SkipWithError("warm-up");
    return;
  }
  size_t allocs = 0;
  for (auto _ : state) {
    rtc_testing::AllocScope scope;
    if (!cycle()) {
      state.SkipWithError("cycle");
      break;
    }
    allocs += scope.Count();
  }
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocs), benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kScreenBytes));
  // StartCap received the address of the local ring, so capture ends here while the ring still
  // exists.
  cap.StopCap();
}
BENCHMARK(BM_CapFrame1080p)->Unit(benchmark::kMicrosecond)->UseRealTime();

template <void (*Copy)(uint8_t*, const uint8_t*, size_t)>
void BM_ScreenCopy(benchmark::State& state) {
  std::vector<uint8_t> src(kScreenBytes, 0x21), dst(kScreenBytes, 0);
  for (auto _ : state) {
    Copy(dst.data(), src.data(), kScreenBytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kScreenBytes));
}
void LibcCopy(uint8_t* dst, const uint8_t* src, size_t count) { memcpy(dst, src, count); }
// Adapts the argument order: this copy takes a size for each side, and both are count.
void TableCopy(uint8_t* dst, const uint8_t* src, size_t count) { MacroMemcpyNEON(dst, count, src, count); }
BENCHMARK_TEMPLATE(BM_ScreenCopy, LibcCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_ScreenCopy, mc_copy_neon)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_ScreenCopy, TableCopy)->Unit(benchmark::kMicrosecond);

// arg 0: I420 planes; 1: NV12 (interleaved chroma, pixel stride 2).
void BM_YuvPush1080p(benchmark::State& state) {
  const bool nv12 = state.range(0) == 1;
  CapMgr_DestroyMonitor();
  CapMgr_GenerateMonitor(kW, kH, 32);
  const uint32_t index = CapMgr_GenerateCaptureIndex();
  if (CapMgr_StartCapture(index, 0, CAP_TYPE_EXTERNAL, 0, 0, CAP_MODE_PARALLEL) != CAP_START_OK) {
    state.SkipWithError("start");
    return;
  }
  const size_t luma = static_cast<size_t>(kW) * kH;
  std::vector<uint8_t> y(luma, 90), u(luma / 4, 100), v(luma / 4, 110), uv(luma / 2, 120);
  // In NV12 both chroma pointers enter one buffer, V one byte after U.
  const uint8_t* planes[3] = {y.data(), nv12 ? uv.data() : u.data(), nv12 ? uv.data() + 1 : v.data()};
  // Starting one byte in, NV12's V plane has 1,036,800 - 1 = 1,036,799 bytes left; an I420 chroma
  // plane has 518,400.
  const uint32_t lengths[3] = {static_cast<uint32_t>(luma), static_cast<uint32_t>(nv12 ? uv.size() : u.size()),
                               static_cast<uint32_t>(nv12 ? uv.size() - 1 : v.size())};
  // An NV12 chroma row holds 960 pairs, hence 1920 bytes; an I420 one holds 960.
  const uint32_t rows[3] = {kW, nv12 ? kW : kW / 2, nv12 ? kW : kW / 2};
  const uint32_t pixels[3] = {1, nv12 ? 2u : 1u, nv12 ? 2u : 1u};
  CapMgr_UpdateYuvDataBuffer(index, kW, kH, planes, lengths, rows, pixels, 3);
  size_t allocs = 0;
  for (auto _ : state) {
    rtc_testing::AllocScope scope;
    CapMgr_UpdateYuvDataBuffer(index, kW, kH, planes, lengths, rows, pixels, 3);
    allocs += scope.Count();
  }
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocs), benchmark::Counter::kAvgIterations);
  CapMgr_StopCapture(index, true);
}
BENCHMARK(BM_YuvPush1080p)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RingInsertTake(benchmark::State& state) {
  const bool sharer = state.range(0) == 1;
  CSsFrameData ring;
  SsFrameSlot tmpl{};
  tmpl.dwSize = static_cast<uint32_t>(kScreenBytes);
  tmpl.dwWidth = kW;
  tmpl.dwHeight = kH;
  if (ring.InitBuffer(nullptr, nullptr, tmpl, sharer) != 0) {
    state.SkipWithError("init");
    return;
  }
  uint32_t tick = 0;
  size_t allocs = 0;
  for (auto _ : state) {
    rtc_testing::AllocScope scope;
    // Insert and take alternate on one thread, so the figure contains no contention or waiting
    // between threads.
    SsFrameSlot* in = ring.GetFrameToInsert();
    in->dwTime = ++tick;
    ring.SetFrameInserted(in);
    SsFrameSlot* out = ring.GetFrameToHandle();
    ring.SetFrameHandled(out);
    allocs += scope.Count();
  }
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocs), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RingInsertTake)->Arg(0)->Arg(1);

}  // namespace
