// Whole pictures through the H.265 decoder: a 1280x720 key picture of
// 64x64 CTUs written by the tests' CTU writer (random coding trees, intra
// modes, residuals, transform skip, PCM-free), with deblocking and SAO, on
// the caller's thread (threads 0) and on the two-worker pool (threads 1).
// Items are pictures; the "us_per_ctu" counter sets the figure against the
// real-time line of about 65 us per 64x64 CTU at 1080p30 on one core.
// Random CTUs are denser than encoder output; the figure is a bound on the
// reconstruction cost rather than a screen-content frame rate.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "codecs/h265_decoder/iqz265d_api.h"
#include "codecs/h265_decoder/testing/h265_ctu_writer.h"

namespace {

void* BenchMalloc(uint32_t, uint32_t size) { return std::malloc(size); }
void BenchFree(uint32_t, void* block) { std::free(block); }
void BenchLog(uint32_t, uint32_t, const char*, ...) {}

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

std::vector<uint8_t> KeyPicture() {
  h265w::VpsSyntax vps;
  h265w::SpsSyntax sps;
  h265w::PpsSyntax pps;
  sps.pic_width_in_luma_samples = kWidth;
  sps.pic_height_in_luma_samples = kHeight;
  sps.log2_diff_max_min_luma_coding_block_size = 3;
  sps.log2_diff_max_min_luma_transform_block_size = 3;
  sps.sample_adaptive_offset_enabled_flag = 1;
  sps.sps_temporal_mvp_enabled_flag = 0;
  pps.deblocking_filter_control_present_flag = 1;
  pps.pps_deblocking_filter_disabled_flag = 0;
  pps.transform_skip_enabled_flag = 1;
  pps.entropy_coding_sync_enabled_flag = 1;
  h265w::SliceSyntax slice;
  slice.slice_sao_luma_flag = 1;
  slice.slice_sao_chroma_flag = 1;
  slice.slice_qp_delta = 6;
  h265w::WriterOptions o;
  o.seed = 2024;
  o.split = 40;
  h265w::Reference ref;
  h265w::CtuWriter writer(sps, pps, slice, &ref, o);
  std::vector<uint32_t> entries;
  slice.slice_data = writer.WritePicture(&entries);
  slice.entry_point_offset_minus1 = entries;
  slice.offset_len_minus1 = 31;
  std::vector<uint8_t> out = h265w::WriteVps(vps);
  h265w::Append(out, h265w::WriteSps(sps));
  h265w::Append(out, h265w::WritePps(pps));
  h265w::Append(out, h265w::WriteSlice(slice, sps, pps));
  return out;
}

void BM_H265DecoderKeyPicture720p(benchmark::State& state) {
  static const std::vector<uint8_t> stream = KeyPicture();
  IQZ265D_InitParam p{};
  p.iMaxWidth = kWidth;
  p.iMaxHeight = kHeight;
  p.iMaxRefNum = 2;
  p.iMaxVPSNum = 1;
  p.iMaxSPSNum = 1;
  p.iMaxPPSNum = 1;
  p.iBitDepth = 8;
  p.eThreadType = state.range(0) != 0 ? IH265D_MULTI_THREAD : IH265D_SINGLE_THREAD;
  p.eOutputOrder = IH265D_DISPLAY_ORDER;
  p.MallocFxn = BenchMalloc;
  p.FreeFxn = BenchFree;
  p.LogFxn = BenchLog;
  IQZ265D_Handle h = nullptr;
  if (IQZ265D_Create(&h, &p) != QZ265D_OK) {
    state.SkipWithError("create failed");
    return;
  }
  std::vector<uint8_t> work(stream.size());
  for (auto _ : state) {
    std::memcpy(work.data(), stream.data(), stream.size());
    IQZ265D_InArgs in{};
    in.pStream = work.data();
    in.uiStreamLen = static_cast<uint32_t>(work.size());
    IQZ265D_OutArgs out{};
    if (IQZ265D_Decode(h, &in, &out) != QZ265D_OK || out.uiDecodeStatus != 0) {
      state.SkipWithError("decode failed");
      break;
    }
  }
  constexpr int kCtus = ((kWidth + 63) / 64) * ((kHeight + 63) / 64);
  state.SetItemsProcessed(state.iterations());
  state.counters["us_per_ctu"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kCtus * 1e-6,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  IQZ265D_Delete(h);
}
BENCHMARK(BM_H265DecoderKeyPicture720p)->Arg(0)->Arg(1)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
