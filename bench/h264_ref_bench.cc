// The header-only H.264 decoder on its per-frame path: one P-slice unit
// (first slice header, POC, list 0, marking and output bookkeeping) per
// iteration, over an endless stream of P pictures after one IDR. Also the
// receive-side frame reference check of such a frame, and an SPS parse.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>

#include "transport/recovery/refdec/frame_ref.h"
#include "transport/recovery/refdec/iqz264d_ref.h"
#include "transport/recovery/refdec/tests/h264_stream_writer.h"

namespace {

using h264test::BuildPps;
using h264test::BuildSlice;
using h264test::BuildSps;
using h264test::PpsFields;
using h264test::SliceFields;
using h264test::SpsFields;

void* BenchMalloc(uint64_t, uint32_t size) { return std::malloc(size); }
void BenchFree(uint64_t, void* p) { std::free(p); }
void BenchLog(uint64_t, int32_t, const char*, ...) {}

struct Stream {
  SpsFields sps;
  PpsFields pps;
  std::vector<std::vector<uint8_t>> slices;  // 16 P pictures, repeating
  std::vector<uint8_t> idr;
  Stream() {
    sps.numRefFrames = 4;
    sps.widthMbsMinus1 = 79;
    sps.heightMbsMinus1 = 44;
    pps.l0DefaultMinus1 = 3;
    SliceFields i;
    i.nalType = 5;
    i.nalRefIdc = 3;
    i.sliceType = 7;
    idr = BuildSlice(i, sps, pps);
    for (uint32_t k = 1; k <= 16; ++k) {
      SliceFields p;
      p.frameNum = k % 16;
      p.pocLsb = (2 * k) % 16;
      slices.push_back(BuildSlice(p, sps, pps));
    }
  }
};

// A decoder on the bench allocator; null (and the benchmark skipped) when it
// cannot be created.
IQZ264DRef_Handle* CreateOrSkip(benchmark::State& state) {
  IQZ264DRef_InitParam init{0, BenchMalloc, BenchFree, BenchLog};
  IQZ264DRef_Handle* h = nullptr;
  if (IQZ264DRef_Create(&h, &init) != 0) {
    state.SkipWithError("create failed");
    return nullptr;
  }
  return h;
}

uint32_t DecodeCopy(IQZ264DRef_Handle* h, const std::vector<uint8_t>& unit,
                    std::vector<uint8_t>& scratch, IQZ264DRef_OutArgs& out) {
  scratch.assign(unit.begin(), unit.end());
  IQZ264DRef_InArgs in{scratch.data(), static_cast<int32_t>(scratch.size()), 1};
  out = IQZ264DRef_OutArgs{};
  return IQZ264DRef_Decode(h, &in, &out);
}

void BM_H264RefSliceHeader(benchmark::State& state) {
  Stream s;
  IQZ264DRef_Handle* h = CreateOrSkip(state);
  if (h == nullptr) return;
  std::vector<uint8_t> scratch;
  scratch.reserve(256);
  IQZ264DRef_OutArgs out{};
  DecodeCopy(h, BuildSps(s.sps), scratch, out);
  DecodeCopy(h, BuildPps(s.pps), scratch, out);
  DecodeCopy(h, s.idr, scratch, out);
  size_t k = 0;
  for (auto _ : state) {
    const uint32_t result = DecodeCopy(h, s.slices[k], scratch, out);
    benchmark::DoNotOptimize(result);
    if (result != 0) {
      state.SkipWithError("slice refused");
      break;
    }
    k = (k + 1) % s.slices.size();
  }
  IQZ264DRef_Delete(h);
}
BENCHMARK(BM_H264RefSliceHeader);

void BM_H264RefSps(benchmark::State& state) {
  Stream s;
  IQZ264DRef_Handle* h = CreateOrSkip(state);
  if (h == nullptr) return;
  const std::vector<uint8_t> sps = BuildSps(s.sps);
  std::vector<uint8_t> scratch;
  scratch.reserve(256);
  IQZ264DRef_OutArgs out{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(DecodeCopy(h, sps, scratch, out));
  }
  IQZ264DRef_Delete(h);
}
BENCHMARK(BM_H264RefSps);

void BM_AvcFrameRefInterFrame(benchmark::State& state) {
  Stream s;
  trox::AvcFrameRef analyser;
  std::vector<uint8_t> key = BuildSps(s.sps);
  const std::vector<uint8_t> pps = BuildPps(s.pps);
  key.insert(key.end(), pps.begin(), pps.end());
  key.insert(key.end(), s.idr.begin(), s.idr.end());
  trox::RefFrameInfo info;
  info.data = key.data();
  info.length = static_cast<uint32_t>(key.size());
  info.keyFrame = true;
  info.isComplete = true;
  analyser.RefedFrameExist(info);
  std::vector<uint8_t> scratch;
  scratch.reserve(256);
  uint32_t ts = 0;
  size_t k = 0;
  for (auto _ : state) {
    scratch.assign(s.slices[k].begin(), s.slices[k].end());
    info.data = scratch.data();
    info.length = static_cast<uint32_t>(scratch.size());
    info.keyFrame = false;
    info.timestamp = ts += 3000;
    benchmark::DoNotOptimize(analyser.RefedFrameExist(info));
    k = (k + 1) % s.slices.size();
  }
}
BENCHMARK(BM_AvcFrameRefInterFrame);

}  // namespace

BENCHMARK_MAIN();
