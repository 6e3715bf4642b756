// The H.265 decoder's per-access-unit syntax work at 1920x1080: the
// parameter sets of a key frame, and an access unit of one P slice segment
// (NAL split, emulation prevention, slice header, POC, reference set and
// lists, picture start, the slice flow over the picture's 510 CTUs with a
// stand-in for the slice data stage, and the output choice).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "codecs/h265_decoder/iqz265d_api.h"
#include "codecs/h265_decoder/qz265d_dec_obj.h"
#include "codecs/h265_decoder/testing/h265_syntax_writer.h"

namespace {

void* BenchMalloc(uint32_t, uint32_t size) { return std::malloc(size); }
void BenchFree(uint32_t, void* block) { std::free(block); }
void BenchLog(uint32_t, uint32_t, const char*, ...) {}

uint32_t StandInCtu(QZ265D_DecObj* dec, int32_t ctbAddrTs, int32_t, int32_t* end) {
  *end = ctbAddrTs + 1 == dec->geometry.PicSizeInCtbsY ? 1 : 0;
  return QZ265D_OK;
}

IQZ265D_Handle CreateDecoder() {
  IQZ265D_InitParam p{};
  p.iMaxWidth = 1920;
  p.iMaxHeight = 1080;
  p.iMaxRefNum = 2;
  p.iMaxVPSNum = 1;
  p.iMaxSPSNum = 1;
  p.iMaxPPSNum = 1;
  p.iBitDepth = 8;
  p.bSccEnable = 1;
  p.eOutputOrder = IH265D_DISPLAY_ORDER;
  p.MallocFxn = BenchMalloc;
  p.FreeFxn = BenchFree;
  p.LogFxn = BenchLog;
  IQZ265D_Handle h = nullptr;
  if (IQZ265D_Create(&h, &p) != QZ265D_OK) {
    return nullptr;
  }
  h->DecodeCtu = StandInCtu;
  return h;
}

struct Stream {
  h265w::VpsSyntax vps;
  h265w::SpsSyntax sps;
  h265w::PpsSyntax pps;
  std::vector<uint8_t> params;
  Stream() {
    sps.pic_width_in_luma_samples = 1920;
    sps.pic_height_in_luma_samples = 1080;
    sps.log2_diff_max_min_luma_coding_block_size = 3;
    sps.conformance_window_flag = 1;
    sps.conf_win_bottom_offset = 4;
    sps.vui_parameters_present_flag = 1;
    sps.vui.video_signal_type_present_flag = 1;
    sps.vui.vui_timing_info_present_flag = 1;
    sps.sps_extension_present_flag = 1;
    sps.sps_scc_extension_flag = 1;
    sps.palette_mode_enabled_flag = 1;
    sps.palette_max_size = 63;
    sps.delta_palette_max_predictor_size = 65;
    sps.motion_vector_resolution_control_idc = 2;
    params = h265w::WriteVps(vps);
    h265w::Append(params, h265w::WriteSps(sps));
    h265w::Append(params, h265w::WritePps(pps));
  }
};

uint32_t Decode(IQZ265D_Handle h, const std::vector<uint8_t>& bytes, std::vector<uint8_t>& work) {
  std::memcpy(work.data(), bytes.data(), bytes.size());
  IQZ265D_InArgs in{};
  in.pStream = work.data();
  in.uiStreamLen = static_cast<uint32_t>(bytes.size());
  IQZ265D_OutArgs out{};
  return IQZ265D_Decode(h, &in, &out);
}

void BM_H265DecoderParameterSets(benchmark::State& state) {
  Stream s;
  IQZ265D_Handle h = CreateDecoder();
  std::vector<uint8_t> work(s.params.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(Decode(h, s.params, work));
  }
  state.SetItemsProcessed(state.iterations());
  IQZ265D_Delete(h);
}
BENCHMARK(BM_H265DecoderParameterSets);

void BM_H265DecoderPSliceAccessUnit(benchmark::State& state) {
  Stream s;
  IQZ265D_Handle h = CreateDecoder();
  std::vector<uint8_t> key = s.params;
  h265w::Append(key, h265w::WriteSlice(h265w::SliceSyntax{}, s.sps, s.pps));
  std::vector<std::vector<uint8_t>> frames;
  for (uint32_t poc = 1; poc <= 256; ++poc) {
    h265w::SliceSyntax p;
    p.nal_unit_type = 1;
    p.slice_type = 1;
    p.slice_pic_order_cnt_lsb = poc % 256;
    frames.push_back(h265w::WriteSlice(p, s.sps, s.pps));
  }
  std::vector<uint8_t> work(4096);
  if (h == nullptr || Decode(h, key, work) != QZ265D_OK) {
    state.SkipWithError("set-up failed");
    return;
  }
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Decode(h, frames[i], work));
    i = (i + 1) % frames.size();
  }
  state.SetItemsProcessed(state.iterations());
  IQZ265D_Delete(h);
}
BENCHMARK(BM_H265DecoderPSliceAccessUnit);

}  // namespace
