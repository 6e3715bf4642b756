// The H.265 decoder on streams of the project's own screen encoder: a
// 1920x1080 screen-sharing session (typing, a window dragged, scrolling, a
// slide change, then a still screen; quality set 4 with the screen-content
// tools) and a 1280x720 camera-like sequence (moving gradients and blobs
// with sensor noise; quality set 2), both coded with wavefront rows so that
// thread type 1 has rows to spread over its two workers. The streams are
// encoded once, before timing; each iteration decodes the whole sequence
// from its IDR picture on the caller's thread (thread type 0) or on the
// worker pool (thread type 1). A third sequence is 1920x1080 cut into slices
// and dependent slice segments that start inside CTB rows (64x64 CTBs,
// wavefront rows, deblocking and SAO across the slice boundaries; an intra
// picture and three P pictures of random but valid CTUs written by the
// decoder tests' CTU writer, since the screen encoder codes one slice), so
// that thread type 1 runs its row tasks slice by slice. Items are pictures; "us_per_ctu" sets the
// figure against the real-time line of about 65 us per 64x64 CTU at 1080p30
// on one core.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "codecs/h265_decoder/iqz265d_api.h"
#include "codecs/h265_decoder/testing/h265_ctu_writer.h"
#include "codecs/screen_encoder/testing/screen_content.h"
#include "codecs/screen_encoder/testing/screen_session.h"

namespace {

using qze_testing::Yuv420;

void* BenchMalloc(uint32_t, uint32_t size) { return std::malloc(size); }
void BenchFree(uint32_t, void* block) { std::free(block); }
void BenchLog(uint32_t, uint32_t, const char*, ...) {}

constexpr int kPictures = 8;

struct Sequence {
  int width = 0;
  int height = 0;
  bool scc = false;
  std::vector<std::vector<uint8_t>> units;  // one access unit per picture
  bool ok = false;
};

// A camera-like picture: a diagonal gradient drifting right, two soft
// blobs moving in opposite directions, and noise on every sample.
Yuv420 CameraPicture(int w, int h, int t) {
  Yuv420 p(w, h);
  qze_testing::Lcg rng(static_cast<uint32_t>(1 + t));
  const int bx0 = (w / 4 + 6 * t) % w;
  const int by0 = h / 3 + 2 * t;
  const int bx1 = (3 * w / 4 - 5 * t + w) % w;
  const int by1 = 2 * h / 3 - 3 * t;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int v = 40 + ((x + 3 * t) * 120 / w) + (y * 60 / h);
      const int d0 = (x - bx0) * (x - bx0) + (y - by0) * (y - by0);
      const int d1 = (x - bx1) * (x - bx1) + (y - by1) * (y - by1);
      if (d0 < 80 * 80) v += (80 * 80 - d0) / 128;
      if (d1 < 60 * 60) v -= (60 * 60 - d1) / 128;
      v += static_cast<int>(rng.Next() % 9) - 4;
      p.y[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
  }
  for (int y = 0; y < h / 2; ++y) {
    for (int x = 0; x < w / 2; ++x) {
      const size_t i = static_cast<size_t>(y) * (w / 2) + x;
      p.u[i] = static_cast<uint8_t>(110 + (x + t) * 30 / (w / 2) + static_cast<int>(rng.Next() % 5) - 2);
      p.v[i] = static_cast<uint8_t>(140 - y * 25 / (h / 2) + static_cast<int>(rng.Next() % 5) - 2);
    }
  }
  return p;
}

Sequence Encode(int w, int h, uint32_t qualitySet, bool camera) {
  Sequence s;
  s.width = w;
  s.height = h;
  s.scc = qualitySet >= 3;
  qze_testing::EncoderDriver enc;
  QZE_CreateParams p = qze_testing::EncoderDriver::Defaults(w, h);
  p.qualitySet = qualitySet;
  p.wppThreadNum = 4;
  p.disableSimd = 0;
  p.rcParam.initQP = camera ? 30 : 27;
  if (enc.Open(p) != 0) {
    return s;
  }
  const qze_testing::ScreenSession session(w, h, kPictures);
  for (int i = 0; i < kPictures; ++i) {
    const Yuv420 pic = camera ? CameraPicture(w, h, i) : session.Picture(i);
    if (enc.Encode(pic) != 0) {
      return s;
    }
  }
  for (const qze_testing::CodedPicture& c : enc.pictures) {
    s.units.push_back(c.bytes);
  }
  s.ok = s.units.size() == static_cast<size_t>(kPictures);
  return s;
}

const Sequence& Screen1080p() {
  static const Sequence s = Encode(1920, 1080, 4, false);
  return s;
}

const Sequence& Camera720p() {
  static const Sequence s = Encode(1280, 720, 2, true);
  return s;
}

// Pictures of `slices` slices, each followed by a dependent segment from
// its middle on; every boundary falls inside a CTB row. With `tiles`
// instead: a 3x2 grid of tiles, a slice per tile and a dependent segment
// from each tile's fifth CTB row on.
Sequence WriteMultiSlice(int w, int h, int slices, bool tiles = false) {
  Sequence s;
  s.width = w;
  s.height = h;
  h265w::VpsSyntax vps;
  h265w::SpsSyntax sps;
  h265w::PpsSyntax pps;
  sps.pic_width_in_luma_samples = static_cast<uint32_t>(w);
  sps.pic_height_in_luma_samples = static_cast<uint32_t>(h);
  sps.log2_diff_max_min_luma_coding_block_size = 3;  // 64x64 CTBs
  sps.sample_adaptive_offset_enabled_flag = 1;
  sps.sps_temporal_mvp_enabled_flag = 0;
  sps.amp_enabled_flag = 0;
  pps.entropy_coding_sync_enabled_flag = 1;
  pps.dependent_slice_segments_enabled_flag = 1;
  pps.pps_loop_filter_across_slices_enabled_flag = 1;
  pps.deblocking_filter_control_present_flag = 1;
  pps.pps_deblocking_filter_disabled_flag = 0;
  const int ctbs = ((w + 63) / 64) * ((h + 63) / 64);
  h265w::WriterOptions o;
  o.intra = 20;
  o.sao = 60;
  if (tiles) {
    pps.entropy_coding_sync_enabled_flag = 0;
    pps.tiles_enabled_flag = 1;
    pps.num_tile_columns_minus1 = 2;
    pps.num_tile_rows_minus1 = 1;
    const int wCtbs = (w + 63) / 64, hCtbs = (h + 63) / 64;
    for (int ty = 0; ty < 2; ++ty) {
      for (int tx = 0; tx < 3; ++tx) {
        const int first = ty * hCtbs / 2 * wCtbs + tx * wCtbs / 3;
        if (first > 0) o.segments.push_back({first, false});
        o.segments.push_back({first + 4 * wCtbs, true});
      }
    }
  } else {
    for (int k = 1; k < 2 * slices; ++k) {
      o.segments.push_back({k * ctbs / (2 * slices) + 3, k % 2 == 1});
    }
  }
  std::vector<h265w::RefPicture> outputs;
  outputs.reserve(4);
  for (uint32_t poc = 0; poc < 4; ++poc) {
    h265w::SliceSyntax base;
    base.slice_sao_luma_flag = 1;
    base.slice_sao_chroma_flag = 1;
    base.slice_loop_filter_across_slices_enabled_flag = 1;
    if (poc > 0) {
      base.nal_unit_type = 1;
      base.slice_type = 1;
      base.slice_pic_order_cnt_lsb = poc;
    }
    o.seed = 4242 + poc;
    h265w::Reference ref;
    ref.recon.poc = static_cast<int>(poc);
    if (poc > 0) {
      ref.refList[0].push_back(&outputs.back());
    }
    h265w::CtuWriter writer(sps, pps, base, &ref, o);
    const std::vector<uint8_t> data = writer.WritePicture();
    std::vector<uint8_t> au;
    if (poc == 0) {
      au = h265w::WriteVps(vps);
      h265w::Append(au, h265w::WriteSps(sps));
      h265w::Append(au, h265w::WritePps(pps));
    }
    for (const h265w::WrittenSegment& seg : writer.Segments()) {
      h265w::SliceSyntax header = base;
      header.first_slice_segment_in_pic_flag = seg.address == 0 ? 1 : 0;
      header.dependent_slice_segment_flag = seg.dependent ? 1 : 0;
      header.slice_segment_address = static_cast<uint32_t>(seg.address);
      header.entry_point_offset_minus1 = seg.entryPoints;
      header.offset_len_minus1 = 23;
      header.slice_data.assign(data.begin() + static_cast<std::ptrdiff_t>(seg.begin),
                               data.begin() + static_cast<std::ptrdiff_t>(seg.end));
      h265w::Append(au, h265w::WriteSlice(header, sps, pps));
    }
    h265w::RefPicture out = ref.Output();
    out.poc = ref.recon.poc;
    out.col = ref.recon.col;
    outputs.push_back(out);
    s.units.push_back(au);
  }
  s.ok = true;
  return s;
}

const Sequence& MultiSlice1080p() {
  static const Sequence s = WriteMultiSlice(1920, 1080, 4);
  return s;
}

const Sequence& TileSlices1080p() {
  static const Sequence s = WriteMultiSlice(1920, 1080, 6, true);
  return s;
}

void DecodeSequence(benchmark::State& state, const Sequence& s) {
  if (!s.ok) {
    state.SkipWithError("encoding the sequence failed");
    return;
  }
  IQZ265D_InitParam p{};
  p.iMaxWidth = static_cast<uint32_t>(s.width);
  p.iMaxHeight = static_cast<uint32_t>(s.height);
  p.iMaxRefNum = 2;
  p.iMaxVPSNum = 1;
  p.iMaxSPSNum = 1;
  p.iMaxPPSNum = 1;
  p.iBitDepth = 8;
  p.bSccEnable = s.scc ? 1 : 0;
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
  size_t largest = 0;
  for (const std::vector<uint8_t>& u : s.units) {
    largest = u.size() > largest ? u.size() : largest;
  }
  std::vector<uint8_t> work(largest);
  bool failed = false;
  for (auto _ : state) {
    for (const std::vector<uint8_t>& u : s.units) {
      // The decoder may rewrite the unit in place; each call gets a fresh copy.
      std::memcpy(work.data(), u.data(), u.size());
      IQZ265D_InArgs in{};
      in.pStream = work.data();
      in.uiStreamLen = static_cast<uint32_t>(u.size());
      IQZ265D_OutArgs out{};
      if (IQZ265D_Decode(h, &in, &out) != QZ265D_OK || out.uiDecodeStatus != 0) {
        failed = true;
        break;
      }
      benchmark::DoNotOptimize(out.pY);
    }
    if (failed) {
      state.SkipWithError("decode failed");
      break;
    }
  }
  const double pictures = static_cast<double>(state.iterations()) * static_cast<double>(s.units.size());
  const int ctus = ((s.width + 63) / 64) * ((s.height + 63) / 64);
  state.SetItemsProcessed(static_cast<int64_t>(pictures));
  state.counters["fps"] = benchmark::Counter(pictures, benchmark::Counter::kIsRate);
  state.counters["us_per_ctu"] =
      benchmark::Counter(pictures * ctus * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  IQZ265D_Delete(h);
}

void BM_H265DecodeScreenSession1080p(benchmark::State& state) { DecodeSequence(state, Screen1080p()); }
void BM_H265DecodeCamera720p(benchmark::State& state) { DecodeSequence(state, Camera720p()); }
void BM_H265DecodeMultiSlice1080p(benchmark::State& state) { DecodeSequence(state, MultiSlice1080p()); }
void BM_H265DecodeTileSlices1080p(benchmark::State& state) { DecodeSequence(state, TileSlices1080p()); }

// Argument: the decoder's thread type (1: the two-worker row pool).
BENCHMARK(BM_H265DecodeScreenSession1080p)->ArgName("thread_type")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_H265DecodeCamera720p)->ArgName("thread_type")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_H265DecodeMultiSlice1080p)->ArgName("thread_type")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_H265DecodeTileSlices1080p)->ArgName("thread_type")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
