// H.264 decoder: pictures per second on generated 720p and 1080p CAVLC
// streams (an IDR picture and P pictures of intra, 16x16 inter and skipped
// macroblocks with sparse residuals), on the project's encoder's streams of
// call content (the call's settings: Baseline, CAVLC, constant rate), and
// the hot kernels: quarter-sample interpolation, the inverse transforms,
// the loop filters and the CABAC bin decoder.
//
// The generated streams come from the test-side generator
// (testing/stream_model.h); the encoder's from its content generators
// (camera-like pan, text editor). Their bit rate is reported beside the
// picture rate.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "codecs/h264_decoder/cabac/cabac_engine.h"
#include "codecs/h264_decoder/common/h264d_types.h"
#include "codecs/h264_decoder/interface/iqz264d.h"
#include "codecs/h264_decoder/kernels/kernel_table.h"
#include "codecs/h264_decoder/testing/cabac_test_encoder.h"
#include "codecs/h264_decoder/testing/h264_test_writer.h"
#include "codecs/h264_decoder/testing/stream_model.h"
#include "codecs/h264_encoder/testing/qz264e_content.h"
#include "codecs/h264_encoder/testing/qz264e_encoder_harness.h"

namespace {

void* BenchMalloc(void*, uint32_t size) { return std::malloc(size); }
void BenchFree(void*, void* p) { std::free(p); }
void BenchLog(void*, int32_t, const char*, ...) {}

struct Stream {
  std::vector<std::vector<uint8_t>> units;  // SPS, PPS, then pictures
  size_t bytes = 0;
};

Stream MakeStream(int wm, int hm, int pictures) {
  Stream s;
  h264_test::SpsParams sps;
  sps.profile_idc = 77;
  sps.level_idc = 40;
  sps.width_mbs = wm;
  sps.height_mbs = hm;
  s.units.push_back(h264_test::Nal(3, 7, h264_test::SpsRbsp(sps)));
  s.units.push_back(h264_test::Nal(3, 8, h264_test::PpsRbsp(h264_test::PpsParams{})));
  h264_test::StreamModel model(wm, hm, 2024, false);
  for (int f = 0; f < pictures; ++f) {
    s.units.push_back(model.Picture(f == 0, f % 16));
    s.bytes += s.units.back().size();
  }
  return s;
}

// Decodes the units again and again; pictures per second. The first unit
// after the parameter sets is an IDR picture, so every pass starts afresh.
void DecodeUnitsRepeatedly(benchmark::State& state, std::vector<std::vector<uint8_t>> units, size_t bytes,
                           int pictures) {
  QZ264D_InitParam init{nullptr, 15, BenchMalloc, BenchFree, BenchLog};
  IQZ264D_HANDLE h = nullptr;
  if (IQZ264D_Create(&h, &init) != IQZ264D_OK) {
    state.SkipWithError("create failed");
    return;
  }
  int64_t decoded = 0;
  for (auto _ : state) {
    for (std::vector<uint8_t>& u : units) {
      QZ264D_InArgs in{u.data(), static_cast<int32_t>(u.size()), 1};
      QZ264D_OutArgs out{};
      if (IQZ264D_Decode(h, &in, &out) != IQZ264D_OK) {
        state.SkipWithError("decode failed");
        IQZ264D_Delete(h);
        return;
      }
      decoded += out.iPicReady;
    }
  }
  state.counters["pictures_per_s"] = benchmark::Counter(static_cast<double>(decoded), benchmark::Counter::kIsRate);
  state.counters["mbit_at_30fps"] = static_cast<double>(bytes) * 8 * 30 / pictures / 1e6;
  IQZ264D_Delete(h);
}

// Pictures per second over a generated stream decoded again and again.
void BM_DecodeCavlcStream(benchmark::State& state) {
  const int pictures = 16;
  const Stream stream = MakeStream(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), pictures);
  DecodeUnitsRepeatedly(state, stream.units, stream.bytes, pictures);
}
BENCHMARK(BM_DecodeCavlcStream)->Args({80, 45})->Args({120, 68})->Unit(benchmark::kMillisecond);

enum EncodedContent : int64_t { kEncodedPan = 0, kEncodedText = 1 };

// The encoder's stream of `pictures` pictures of a clip at `kbps` with the
// call's settings (an IDR picture, then P pictures).
Stream EncodeClip(EncodedContent content, int32_t kbps, int pictures) {
  Stream s;
  const bool text = content == kEncodedText;
  const int32_t w = text ? 640 : 1280;
  const int32_t hgt = text ? 360 : 720;
  qz264e_test::EncoderHarness enc;
  qz264e_test::EncoderHarness::Options o;
  o.maxWidth = w;
  o.maxHeight = hgt;
  if (enc.Create(o) != QZ264E_OK) return s;
  enc.keepLogs = false;
  QZ264E_CtrlParam p = qz264e_test::DefaultParams(w, hgt, 66, 0, 0);
  p.iQuality = 2;
  p.iKeyInterval = 300;
  p.eRcType = 0;
  p.iBitRate = kbps;
  p.iMaxBitRate = kbps;
  p.fPeakRatio = 3.0f;
  if (enc.Control(p) != QZ264E_OK) return s;
  const qz264e_test::CameraPan pan(w, hgt, pictures, 2.6, 0.35, 2.0);
  std::unique_ptr<qz264e_test::TypingEditor> editor;
  if (text) {
    editor = std::make_unique<qz264e_test::TypingEditor>(w, hgt, 30);
    // The page is rendered once: the text renderer's caches can go (the
    // streams are kept, so no editor is built again).
    qz264e_test::ReleaseTextRendering();
  }
  for (int t = 0; t < pictures; ++t) {
    const qz264e_test::Picture pic = text ? editor->Frame(t) : pan.Frame(t);
    QZ264E_OutArgs out{};
    if (enc.Encode(pic, &out) != QZ264E_OK) return Stream{};
  }
  for (const qz264e_test::Nal& n : enc.nals) {
    s.units.push_back(n.bytes);
    s.bytes += n.bytes.size();
  }
  return s;
}

// Args: content (0 720p pan, 1 640x360 text), target kbit/s. Each stream
// is encoded once and kept for the benchmark's later runs.
void BM_DecodeEncoderClip(benchmark::State& state) {
  const int pictures = 30;
  static std::map<std::pair<int64_t, int64_t>, Stream> streams;
  const std::pair<int64_t, int64_t> key(state.range(0), state.range(1));
  if (streams.count(key) == 0) {
    streams[key] = EncodeClip(static_cast<EncodedContent>(key.first), static_cast<int32_t>(key.second), pictures);
  }
  const Stream& stream = streams[key];
  if (stream.units.empty()) {
    state.SkipWithError("encode failed");
    return;
  }
  DecodeUnitsRepeatedly(state, stream.units, stream.bytes, pictures);
}
BENCHMARK(BM_DecodeEncoderClip)
    ->ArgNames({"content", "kbps"})
    ->Args({kEncodedPan, 800})
    ->Args({kEncodedPan, 4000})
    ->Args({kEncodedText, 300})
    ->Unit(benchmark::kMillisecond);

struct Area {
  std::vector<uint8_t> s = std::vector<uint8_t>(64 * 64);
  Area() {
    std::mt19937 rng(3);
    for (auto& v : s) v = static_cast<uint8_t>(rng());
  }
};

// One 16x16 block at quarter-sample position range(0) (4y + x), through
// the plain table (range(1) 0) or this processor's x86 table (1).
void BM_QpelMc16(benchmark::State& state) {
  const bool x86 = state.range(1) != 0;
  const QZ264D_KernelTable& kt = x86 ? qz264d::x86_kernel_table() : qz264d::plain_kernel_table();
  const int pos = static_cast<int>(state.range(0));
  Area src;
  std::vector<uint8_t> dst(64 * 64);
  for (auto _ : state) {
    kt.qpel[0][pos](dst.data() + 8 * 64 + 8, src.s.data() + 24 * 64 + 24, 64);
    benchmark::ClobberMemory();
  }
  state.SetLabel(x86 ? "x86" : "plain");
}
BENCHMARK(BM_QpelMc16)->ArgsProduct({{0, 2, 5, 10, 15}, {0, 1}});

void BM_Idct(benchmark::State& state) {
  const QZ264D_KernelTable& kt = qz264d::plain_kernel_table();
  const bool eight = state.range(0) == 8;
  std::vector<int16_t> coef(64);
  std::mt19937 rng(4);
  for (auto& c : coef) c = static_cast<int16_t>(static_cast<int>(rng() % 200) - 100);
  std::vector<uint8_t> px(32 * 32, 128);
  for (auto _ : state) {
    (eight ? kt.idct8x8_add : kt.idct4x4_add)(px.data(), coef.data(), 32);
    benchmark::ClobberMemory();
  }
  state.SetLabel("plain");
}
BENCHMARK(BM_Idct)->Arg(4)->Arg(8);

// One luma macroblock edge: range(0) 0 normal vertical, 1 normal
// horizontal, 2 strong vertical.
void BM_LoopFilterEdge(benchmark::State& state) {
  const QZ264D_KernelTable& kt = qz264d::plain_kernel_table();
  std::vector<uint8_t> px(64 * 64);
  std::mt19937 rng(5);
  for (auto& v : px) v = static_cast<uint8_t>(100 + rng() % 20);
  const int8_t tc0[4] = {2, 2, 3, 3};
  const int kind = static_cast<int>(state.range(0));
  uint8_t* edge = px.data() + 24 * 64 + 24;
  for (auto _ : state) {
    if (kind == 0) kt.lf_luma_vedge(edge, 64, 40, 10, tc0);
    else if (kind == 1) kt.lf_luma_hedge(edge, 64, 40, 10, tc0);
    else kt.lf_luma_strong_vedge(edge, 64, 40, 10);
    benchmark::ClobberMemory();
  }
  state.SetLabel("plain");
}
BENCHMARK(BM_LoopFilterEdge)->Arg(0)->Arg(1)->Arg(2);

// Regular bins decoded per second from a stream the test-side encoder
// wrote with skewed bins over 32 contexts.
void BM_CabacBins(benchmark::State& state) {
  qz264d::CabacDecoder init{};
  qz264d::cabac_init_contexts(&init, qz264d::kSliceP, 0, 26);
  h264_test::BitWriter w;
  h264_test::CabacEncoder enc(&w, init.contexts, qz264d::kNumContexts);
  std::mt19937 rng(6);
  const int kBins = 100000;
  std::vector<uint8_t> ctx(kBins);
  for (int i = 0; i < kBins; ++i) {
    ctx[i] = static_cast<uint8_t>(rng() % 32);
    enc.Decision(ctx[i], rng() % 100 < 85 ? 0 : 1);
  }
  enc.Terminate(1);
  w.AlignZero();
  std::vector<uint8_t> data = w.Bytes();
  const size_t len = data.size();
  data.resize(len + qz264d::kRbspPadding, 0);
  for (auto _ : state) {
    qz264d::CabacDecoder c = init;
    qz264d::cabac_init_engine(&c, data.data(), data.data() + len);
    int sum = 0;
    for (int i = 0; i < kBins; ++i) sum += qz264d::cabac_decode_decision(&c, &c.contexts[ctx[i]]);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["bins_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBins,
                                                    benchmark::Counter::kIsRate);
  state.SetLabel("plain");
}
BENCHMARK(BM_CabacBins);

}  // namespace
