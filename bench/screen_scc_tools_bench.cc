// The screen-content tools at 1920x1080: intra pictures of a page of text
// (a small bitmap font set in words, so glyphs recur as letters do), one
// forced IDR picture per iteration, per quality set and wavefront row
// threads. Set 2 codes without the tools; sets 3 (block-vector list, line
// and hash searches, palette with rate-distortion costs) and 4 (list and
// line searches, palette with fast costs) show what intra block copy and
// palette cost in time. Counters: "fps", "kbytes" per picture, and
// "mem_MiB", the encoder's memory as its allocator saw it after creation
// (set 3 holds the block hash tables: 65,536 + 2 x 1,024 buckets).
// BM_TextIntraPalette1080p switches the palette search's map takeover (the
// 16x16 and 8x8 CUs of a palette 32x32 reuse its index map) and its early
// end of a node's search on a cheap palette CU; "reused" counts the CUs
// coded on a taken-over map per picture.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <benchmark/benchmark.h>

#include "codecs/screen_encoder/h265encoder/encoder.h"
#include "codecs/screen_encoder/system/qze_encoder.h"
#include "codecs/screen_encoder/system/qze_encoder_testing.h"
#include "codecs/screen_encoder/testing/screen_content.h"

namespace {

std::atomic<uint64_t> g_liveBytes{0};
std::atomic<uint64_t> g_pictureBytes{0};

// Blocks carry their size in front so the free can count it.
void* CountingAlloc(uint32_t, uint64_t size) {
  auto* block = static_cast<uint64_t*>(std::malloc(size + 16));
  if (block == nullptr) return nullptr;
  block[0] = size;
  g_liveBytes += size;
  return block + 2;
}

void CountingFree(uint32_t, void* p) {
  if (p == nullptr) return;
  uint64_t* block = static_cast<uint64_t*>(p) - 2;
  g_liveBytes -= block[0];
  std::free(block);
}

int32_t Discard(uint32_t, void*, QZE_OutputFrame* out) {
  g_pictureBytes = out->outData.dataLen;
  return 0;
}

qze_testing::Yuv420 MakeTextPage(int w, int h) {
  qze_testing::Yuv420 p(w, h);
  qze_testing::FillRect(&p, 0, 0, w, h, 235, 128, 128);
  qze_testing::Lcg rng(7);
  uint16_t glyphs[40][12];
  for (auto& g : glyphs) {
    for (uint16_t& row : g) row = static_cast<uint16_t>(rng.Next() & 0x7E);
  }
  int words[64][8];
  int lengths[64];
  for (int i = 0; i < 64; ++i) {
    lengths[i] = 2 + static_cast<int>(rng.Next() % 7);
    for (int k = 0; k < lengths[i]; ++k) words[i][k] = static_cast<int>(rng.Next() % 40);
  }
  for (int y0 = 8; y0 + 12 <= h; y0 += 16) {
    int x0 = 8;
    for (;;) {
      const int word = static_cast<int>(rng.Next() % 64);
      if (x0 + lengths[word] * 9 > w - 8) break;
      for (int k = 0; k < lengths[word]; ++k, x0 += 9) {
        for (int y = 0; y < 12; ++y) {
          for (int x = 0; x < 8; ++x) {
            if ((glyphs[words[word][k]][y] >> x) & 1) p.y[(y0 + y) * w + x0 + x] = 25;
          }
        }
      }
      x0 += 9;
    }
  }
  return p;
}

// Palette search switches of a run.
struct PaletteSwitches {
  bool mapReuse = true;
  bool earlyExit = true;
};

void RunTextIntra(benchmark::State& state, uint32_t qualitySet, uint32_t threads, PaletteSwitches palette) {
  const int w = 1920;
  const int h = 1080;
  QZE_CreateParams p = qze_testing::EncoderDriver::Defaults(w, h);
  p.qualitySet = qualitySet;
  p.wppThreadNum = threads;
  p.disableSimd = 0;
  p.rcParam.initQP = 30;
  p.memAlloc = CountingAlloc;
  p.memFree = CountingFree;
  QZE_Handle enc = nullptr;
  static int user = 0;
  const uint64_t before = g_liveBytes.load();
  if (QZE_Create(&enc, &p) != 0 || QZE_RegisterEncodeDoneCallback(enc, &user, Discard) != 0) {
    state.SkipWithError("encoder creation failed");
    return;
  }
  const double memory = static_cast<double>(g_liveBytes.load() - before) / (1024.0 * 1024.0);
  ControlParams c = qze_testing::EncoderDriver::Control(w, h);
  QZE_Control(enc, &c);
  qze::Qz265EncoderObject* core = QZE_CoreForTesting(enc);
  core->tools.paletteMapReuseOn = palette.mapReuse ? 1 : 0;
  core->tools.paletteEarlyExitOn = palette.earlyExit ? 1 : 0;
  const qze_testing::Yuv420 src = MakeTextPage(w, h);
  QZE_InputFrame in = qze_testing::InputOf(src);
  in.isForceIdr = 1;
  int64_t pts = 0;
  for (auto _ : state) {
    in.pts = pts++;
    if (QZE_Process(enc, &in) != 0) {
      state.SkipWithError("picture failed");
      break;
    }
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["mem_MiB"] = memory;
  state.counters["kbytes"] = static_cast<double>(g_pictureBytes.load()) / 1024.0;
  if (state.iterations() > 0) {
    state.counters["reused"] = static_cast<double>(core->paletteReusedMapCusCoded.load()) /
                               static_cast<double>(state.iterations());
  }
  QZE_Delete(&enc);
}

void BM_TextIntraPicture1080p(benchmark::State& state) {
  RunTextIntra(state, static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)),
               PaletteSwitches());
}

void BM_TextIntraPalette1080p(benchmark::State& state) {
  PaletteSwitches palette;
  palette.mapReuse = state.range(1) != 0;
  palette.earlyExit = state.range(2) != 0;
  RunTextIntra(state, static_cast<uint32_t>(state.range(0)), 1, palette);
}

// Arguments: quality set, row threads.
BENCHMARK(BM_TextIntraPicture1080p)
    ->Args({2, 1})
    ->Args({3, 1})
    ->Args({3, 4})
    ->Args({4, 1})
    ->Args({4, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Arguments: quality set, map takeover (0 off), early end (0 off); one row
// thread.
BENCHMARK(BM_TextIntraPalette1080p)
    ->Args({3, 0, 0})
    ->Args({3, 1, 0})
    ->Args({3, 1, 1})
    ->Args({4, 0, 0})
    ->Args({4, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
