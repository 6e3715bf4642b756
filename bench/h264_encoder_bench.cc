// H.264 encoder pictures per second: 720p IDR pictures (the loop filter
// runs, as for pictures later ones reference) at each quality level, with
// CAVLC and with CABAC, at a fixed QP of 26; and 720p P pictures of moving
// content under rate control at 2000 kbit/s at each quality level, with
// one and four slice threads, CAVLC and CABAC. Content generated here:
// text-like edges over a gradient, and for P pictures a textured scene
// panning back and forth.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>

#include "codecs/h264_encoder/interface/iqz264e.h"

namespace {

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;

// Running total of the encoder's output, from which kB_per_picture is computed. Declared before
// the encoder handle in each benchmark and used until the encoder is deleted, because the encoder
// holds its address.
struct Sink {
  int64_t bytes = 0;
};

void* Malloc(uint64_t /*user*/, uint32_t size) { return std::malloc(size); }
void Free(uint64_t /*user*/, void* p) { std::free(p); }
void Log(uint64_t /*user*/, int32_t /*level*/, const char* /*format*/, ...) {}
// The user value is the Sink's address carried as an integer. Only the length is added up; the
// coded bytes themselves are dropped.
void Stream(uint64_t user, int32_t /*index*/, QZ264E_NalOut* nal) {
  reinterpret_cast<Sink*>(user)->bytes += nal->iLength;
}

struct Planes {
  std::vector<uint8_t> y, u, v;
};

// A still 4:2:0 picture: each chroma plane has half the width and half the height, hence a quarter
// of the luma size.
Planes MakeContent() {
  Planes p;
  p.y.resize(static_cast<size_t>(kWidth) * kHeight);
  p.u.resize(p.y.size() / 4);
  p.v.resize(p.y.size() / 4);
  for (int32_t r = 0; r < kHeight; ++r) {
    for (int32_t c = 0; c < kWidth; ++c) {
      const int32_t cx = c % 24;
      const int32_t cy = r % 20;
      // Strokes fill the top half in cells of 24x20: a vertical line at column 3, a horizontal one
      // at row 4 and a diagonal over the first 16 columns. The bottom half is gradient only.
      const bool stroke = r < kHeight / 2 && (cx == 3 || cy == 4 || (cx == cy && cx < 16));
      // The gradient runs from 60 at the left to 209 at the right; column 640 gives 60 + 96000 /
      // 1280 = 135.
      p.y[static_cast<size_t>(r) * kWidth + c] = static_cast<uint8_t>(stroke ? 40 : 60 + (c * 150) / kWidth);
    }
  }
  for (int32_t r = 0; r < kHeight / 2; ++r) {
    for (int32_t c = 0; c < kWidth / 2; ++c) {
      p.u[static_cast<size_t>(r) * (kWidth / 2) + c] = static_cast<uint8_t>(90 + (c * 60) / (kWidth / 2));
      p.v[static_cast<size_t>(r) * (kWidth / 2) + c] = static_cast<uint8_t>(160 - (r * 60) / (kHeight / 2));
    }
  }
  return p;
}

// Args: quality level, CABAC.
void BM_EncodeIdr720p(benchmark::State& state) {
  Sink sink;
  QZ264E_InitParam init{};
  init.pUserData = reinterpret_cast<uint64_t>(&sink);
  init.iMaxWidth = kWidth;
  init.iMaxHeight = kHeight;
  init.iRefNum = 1;
  init.MallocFxn = Malloc;
  init.FreeFxn = Free;
  init.LogFxn = Log;
  init.StreamFxn = Stream;
  init.iThreadNum = 1;
  init.iShortTermRefFrmCnt = 1;
  IQZ264E_HANDLE enc = nullptr;
  if (IQZ264E_Create(&enc, &init) != QZ264E_OK) {
    state.SkipWithError("create failed");
    return;
  }
  QZ264E_CtrlParam p{};
  p.iQuality = static_cast<int32_t>(state.range(0));
  p.iImgWidth = kWidth;
  p.iImgHeight = kHeight;
  p.iImgStride = kWidth;
  p.iBitRate = 2000;
  p.iMaxBitRate = 4000;
  p.fFrameRate = 30.0f;
  p.iKeyInterval = 0;
  p.eProfile = 100;
  p.eRcType = 1;
  p.bCabac = static_cast<int32_t>(state.range(1));
  p.bDct8x8 = 1;
  p.fPeakRatio = 2.0f;
  p.temporallayer_num = 1;
  p.iSmallPFrame_num = 1;
  IQZ264E_Control(enc, QZ264E_CTRL_SET, &p);
  const Planes content = MakeContent();
  QZ264E_InArgs in{};
  // The input struct holds bare pointers into content, so content has to live as long as the
  // encode loop.
  in.pucY = content.y.data();
  in.pucU = content.u.data();
  in.pucV = content.v.data();
  // Set once and never cleared: the same input struct goes into every iteration, so each one asks
  // for an IDR picture of the same content.
  in.bForceIdr = 1;
  in.iForceQP = 26;
  in.iLTRFIdxArray[0] = -1;
  QZ264E_OutArgs out{};
  for (auto _ : state) {
    if (IQZ264E_Encode(enc, &in, &out) != QZ264E_OK) {
      state.SkipWithError("encode failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  // Mean size per picture in units of 1000 bytes: 5000000 bytes over 100 iterations would show as
  // 50.
  state.counters["kB_per_picture"] =
      benchmark::Counter(static_cast<double>(sink.bytes) / 1000.0 / static_cast<double>(state.iterations()));
  IQZ264E_Delete(enc);
}
BENCHMARK(BM_EncodeIdr720p)
    ->ArgNames({"quality", "cabac"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond);


// A textured scene 4 samples further right in each of 16 pictures, then
// back again: 30 pictures that repeat without a cut, so that every picture
// has real motion. Built once, shared by every run.
const std::vector<Planes>& MovingContent() {
  // A function-local static is built on the first call only. Callers fetch it before their timed
  // loop, so the cost of building stays out of the figures.
  static const std::vector<Planes> pictures = [] {
    constexpr int32_t kSteps = 16;
    // 1280 + 64 = 1344 samples per row. The largest shift is 4 * 15 = 60, so the furthest copy
    // ends at 1340, inside the row.
    constexpr int32_t kWide = kWidth + 4 * kSteps;
    std::vector<uint8_t> scene(static_cast<size_t>(kWide) * kHeight);
    for (int32_t r = 0; r < kHeight; ++r) {
      for (int32_t x = 0; x < kWide; ++x) {
        const double waves = 40.0 * std::sin(x * 0.061) * std::cos(r * 0.047) + 25.0 * std::sin((x + 2.0 * r) * 0.113);
        const bool stroke = (x % 24 == 3 || r % 20 == 4) && r > kHeight / 3;
        // Waves of at most 65 either way plus a level of -20 to 19 per 16x16 block, around 128,
        // give values between 43 and 212. The block levels add edges that move with the scene.
        const int32_t v = stroke ? 30 : 128 + static_cast<int32_t>(waves) + ((x >> 4) * 37 + (r >> 4) * 11) % 40 - 20;
        scene[static_cast<size_t>(r) * kWide + x] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
      }
    }
    std::vector<Planes> out;
    for (int32_t i = 0; i < 2 * kSteps - 2; ++i) {
      // Shifts go 0, 4, ... 60 for i = 0 to 15, then i = 16 gives 4 * 14 = 56, down to 4 at i =
      // 29. Both end positions occur once per cycle, so even the wrap from the last picture to the
      // first is a step of 4, with no repeated picture.
      const int32_t shift = 4 * (i < kSteps ? i : 2 * kSteps - 2 - i);
      Planes p;
      p.y.resize(static_cast<size_t>(kWidth) * kHeight);
      p.u.resize(p.y.size() / 4);
      p.v.resize(p.y.size() / 4);
      for (int32_t r = 0; r < kHeight; ++r) {
        const uint8_t* src = scene.data() + static_cast<size_t>(r) * kWide + shift;
        std::copy(src, src + kWidth, p.y.begin() + static_cast<std::ptrdiff_t>(r) * kWidth);
      }
      for (int32_t r = 0; r < kHeight / 2; ++r) {
        for (int32_t c = 0; c < kWidth / 2; ++c) {
          // Chroma has half the resolution, so 4 luma samples of pan are 2 chroma samples. Halving
          // the shift keeps colour and luma moving together.
          const int32_t x = c + shift / 2;
          p.u[static_cast<size_t>(r) * (kWidth / 2) + c] = static_cast<uint8_t>(90 + (x * 60) / kWidth);
          // This depends on the row alone, so the horizontal pan leaves the V plane the same in
          // all pictures.
          p.v[static_cast<size_t>(r) * (kWidth / 2) + c] = static_cast<uint8_t>(160 - (r * 60) / (kHeight / 2));
        }
      }
      out.push_back(std::move(p));
    }
    return out;
  }();
  return pictures;
}

// Args: quality level, slice threads, CABAC.
void BM_EncodeP720p(benchmark::State& state) {
  Sink sink;
  QZ264E_InitParam init{};
  init.pUserData = reinterpret_cast<uint64_t>(&sink);
  init.iMaxWidth = kWidth;
  init.iMaxHeight = kHeight;
  init.iRefNum = 1;
  init.MallocFxn = Malloc;
  init.FreeFxn = Free;
  init.LogFxn = Log;
  init.StreamFxn = Stream;
  // The slice thread count is fixed when the encoder is created, so each run builds its own
  // encoder.
  init.iThreadNum = static_cast<int32_t>(state.range(1));
  init.iShortTermRefFrmCnt = 1;
  IQZ264E_HANDLE enc = nullptr;
  if (IQZ264E_Create(&enc, &init) != QZ264E_OK) {
    state.SkipWithError("create failed");
    return;
  }
  QZ264E_CtrlParam p{};
  p.iQuality = static_cast<int32_t>(state.range(0));
  p.iImgWidth = kWidth;
  p.iImgHeight = kHeight;
  p.iImgStride = kWidth;
  p.iBitRate = 2000;
  p.iMaxBitRate = 4000;
  p.fFrameRate = 30.0f;
  p.iKeyInterval = 0;
  p.eProfile = 100;
  p.eRcType = 2;
  p.bCabac = static_cast<int32_t>(state.range(2));
  p.bDct8x8 = 1;
  p.fPeakRatio = 2.0f;
  p.temporallayer_num = 1;
  p.iSmallPFrame_num = 1;
  IQZ264E_Control(enc, QZ264E_CTRL_SET, &p);
  const std::vector<Planes>& content = MovingContent();
  QZ264E_InArgs in{};
  in.iLTRFIdxArray[0] = -1;
  QZ264E_OutArgs out{};
  size_t next = 0;
  // Points the shared input at the next picture and encodes it, wrapping from picture 29 to 0. It
  // captures by reference, so after a call out describes the picture just encoded and next carries
  // on from the untimed first call into the timed loop.
  auto encodeNext = [&]() {
    const Planes& pic = content[next];
    next = (next + 1) % content.size();
    in.pucY = pic.y.data();
    in.pucU = pic.u.data();
    in.pucV = pic.v.data();
    return IQZ264E_Encode(enc, &in, &out) == QZ264E_OK;
  };
  // The IDR picture stays outside.
  encodeNext();
  // Drops the IDR picture's bytes, so that kB_per_picture averages over the timed P pictures only.
  sink.bytes = 0;
  for (auto _ : state) {
    // The frame type is read only after a successful encode. A picture of another type ends the
    // run with an error, because it would mix a different cost and size into the P picture
    // figures.
    if (!encodeNext() || out.eFrmType != QZ264E_FRAME_P) {
      state.SkipWithError("encode failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  // kIsRate divides the count by the elapsed time, which is wall-clock time here because of
  // UseRealTime below.
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["kB_per_picture"] =
      benchmark::Counter(static_cast<double>(sink.bytes) / 1000.0 / static_cast<double>(state.iterations()));
  IQZ264E_Delete(enc);
}
// Twelve combinations. Wall-clock time is what shows the gain from four slice threads; the main
// thread's CPU time would leave out work done on other threads.
BENCHMARK(BM_EncodeP720p)
    ->ArgNames({"quality", "threads", "cabac"})
    ->ArgsProduct({{0, 1, 2}, {1, 4}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
