// The H.265 header decoder on its per-frame path: one P slice segment
// (header, POC, reference set against the store, list 0 and the output
// choice) per iteration over an endless stream of trailing pictures after
// one IDR; also a full VPS + SPS + PPS parse.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "transport/recovery/h265hdr/iqz265d_ref.h"
#include "transport/recovery/h265hdr/tests/h265_stream_writer.h"

namespace {

using namespace h265test;

// The size arrives as the second argument; the first is ignored because malloc and free need no
// context.
void* BenchMalloc(uint32_t, uint32_t size) { return std::malloc(size); }
void BenchFree(uint32_t, void* p) { std::free(p); }
void BenchLog(uint32_t, int32_t, const char*, ...) {}

// Gives null when creation fails, so a caller can test the handle instead of a status code.
H265RefDecObj* CreateDecoder() {
  IQZ265DRef_InitParam p{};
  p.iMaxWidth = 1920;
  p.iMaxHeight = 1920;
  p.iMaxRefNum = 1;
  p.iMaxVPSNum = 1;
  p.iMaxSPSNum = 1;
  p.iMaxPPSNum = 1;
  p.iBitDepth = 8;
  p.bSccEnable = 1;
  p.eOutputOrder = 1;
  p.MallocFxn = BenchMalloc;
  p.FreeFxn = BenchFree;
  p.LogFxn = BenchLog;
  H265RefDecObj* h = nullptr;
  return IQZ265DRef_Create(&h, &p) == 0 ? h : nullptr;
}

// The SPS carries one reference set with a single entry, delta -1 and marked used: a P picture at
// POC 5 that picks set 0 refers to POC 4.
struct Stream {
  SpsFields sps;
  PpsFields pps;
  std::vector<uint8_t> params;
  Stream() {
    sps.width = 1280;
    sps.height = 720;
    sps.log2DiffMaxMinCb = 3;
    RpsFields prev;
    prev.s0 = {-1};
    prev.s0Used = {1};
    sps.rps = {prev};
    sps.sao = true;
    sps.tmvp = true;
    params = WriteVps(VpsFields{});
    Append(params, WriteSps(sps));
    Append(params, WritePps(pps));
  }
};

// The copy gives the decoder a writable buffer and leaves the source bytes as they were for the
// next round. Nothing checks sizes here, so work must hold at least bytes.size() bytes.
uint32_t Decode(H265RefDecObj* h, const std::vector<uint8_t>& bytes, std::vector<uint8_t>& work) {
  std::memcpy(work.data(), bytes.data(), bytes.size());
  IQZ265DRef_InArgs in{};
  in.pStream = work.data();
  in.iStreamLen = static_cast<uint32_t>(bytes.size());
  IQZ265DRef_OutArgs out{};
  return IQZ265DRef_Decode(h, &in, &out);
}

void BM_H265PSliceHeader(benchmark::State& state) {
  Stream s;
  H265RefDecObj* h = CreateDecoder();
  SliceFields idr;
  idr.nalType = 19;
  idr.sliceType = 2;
  std::vector<uint8_t> key = s.params;
  Append(key, WriteSlice(idr, s.sps, s.pps));
  std::vector<std::vector<uint8_t>> frames;
  // The values run 1, 2, ... 255, 0. After the last frame the index returns to lsb 1, which
  // follows 0, so the sequence closes on itself without another IDR.
  for (uint32_t lsb = 1; lsb <= 256; ++lsb) {
    SliceFields p;
    p.pocLsb = lsb % 256;
    p.rpsIdx = 0;
    frames.push_back(WriteSlice(p, s.sps, s.pps));
  }
  std::vector<uint8_t> work(4096);
  // The null test has to come first, as Decode uses the handle. Decoding the key here supplies the
  // parameter sets and the IDR picture that the first P slice refers to.
  if (h == nullptr || Decode(h, key, work) != 0) {
    state.SkipWithError("set-up failed");
    return;
  }
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Decode(h, frames[i], work));
    i = (i + 1) % frames.size();
  }
  state.SetItemsProcessed(state.iterations());
  IQZ265DRef_Delete(h);
}
BENCHMARK(BM_H265PSliceHeader);

void BM_H265ParameterSets(benchmark::State& state) {
  Stream s;
  H265RefDecObj* h = CreateDecoder();
  std::vector<uint8_t> work(4096);
  for (auto _ : state) {
    // These bytes hold parameter sets and no slice, so an iteration costs one copy plus the
    // parsing.
    benchmark::DoNotOptimize(Decode(h, s.params, work));
  }
  state.SetItemsProcessed(state.iterations());
  IQZ265DRef_Delete(h);
}
BENCHMARK(BM_H265ParameterSets);

}  // namespace
