// The screen encoder's P pictures at 1920x1080 on a screen session: each
// iteration codes the next picture of a loop of a document scrolling by a
// few lines, a window moving and typing over a desktop, per quality set and
// number of wavefront row threads. The counter "fps" is the figure to hold
// against screen sharing's 1 to 30 pictures per second. BM_InterTools1080p
// runs one row thread with the inter search's tools switched: the adaptive
// CU depth off (the full depth range at every CTU) and the alternative
// fractional searches.
#include <cstdint>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "codecs/screen_encoder/system/qze_encoder.h"
#include "codecs/screen_encoder/system/qze_encoder_testing.h"
#include "codecs/screen_encoder/testing/screen_content.h"

namespace {

int32_t DiscardInter(uint32_t, void*, QZE_OutputFrame* out) {
  benchmark::DoNotOptimize(out->outData.dataLen);
  return 0;
}

// Eight pictures: the desktop scrolled by 3 lines per picture in its lower
// half while a window-like block moves across its upper half.
std::vector<qze_testing::Yuv420> MakeSession(int w, int h) {
  const qze_testing::Yuv420 desk = qze_testing::MakeDesktop(w, h, 6, 29);
  std::vector<qze_testing::Yuv420> s;
  for (int k = 0; k < 8; ++k) {
    qze_testing::Yuv420 p = desk;
    for (int y = h / 2; y < h; ++y) {
      const int from = h / 2 + (y - h / 2 + 3 * k) % (h / 2);
      std::memcpy(&p.y[static_cast<size_t>(y) * w], &desk.y[static_cast<size_t>(from) * w], static_cast<size_t>(w));
    }
    qze_testing::FillRect(&p, 100 + 24 * k, 80 + 8 * k, 400, 250, 230, 128, 128);
    qze_testing::FillRect(&p, 100 + 24 * k, 80 + 8 * k, 400, 20, 90, 170, 100);
    s.push_back(p);
  }
  return s;
}

// Tool settings of one run: adaptive CU depth on or off, fmeMethod.
struct InterTools {
  bool adaptiveDepth;
  int32_t fmeMethod;
  bool sccInterPictures = true;  // block copy and palette tried in P pictures
};

void RunInterPictures(benchmark::State& state, uint32_t qualitySet, uint32_t threads, InterTools tools) {
  const int w = 1920;
  const int h = 1080;
  QZE_CreateParams p = qze_testing::EncoderDriver::Defaults(w, h);
  p.qualitySet = qualitySet;
  p.wppThreadNum = threads;
  p.disableSimd = 0;
  p.rcParam.initQP = 30;
  QZE_Handle enc = nullptr;
  static int user = 0;
  if (QZE_Create(&enc, &p) != 0 || QZE_RegisterEncodeDoneCallback(enc, &user, DiscardInter) != 0) {
    state.SkipWithError("encoder creation failed");
    return;
  }
  ControlParams c = qze_testing::EncoderDriver::Control(w, h);
  QZE_Control(enc, &c);
  qze::Qz265EncoderObject* core = QZE_CoreForTesting(enc);
  core->tools.adaptCuDepthOn = tools.adaptiveDepth ? 1 : 0;
  core->tools.fmeMethod = tools.fmeMethod;
  if (!tools.sccInterPictures) core->tools.sccInterPicturesOn = 0;
  const std::vector<qze_testing::Yuv420> session = MakeSession(w, h);
  QZE_InputFrame in = qze_testing::InputOf(session[0]);
  int64_t pts = 0;
  auto code = [&](size_t k) {
    in.planeY = session[k].y.data();
    in.planeU = session[k].u.data();
    in.planeV = session[k].v.data();
    in.pts = pts++;
    return QZE_Process(enc, &in) == 0;
  };
  // The first picture is the intra one; the loop measures P pictures only.
  if (!code(0)) state.SkipWithError("intra picture failed");
  size_t k = 1;
  for (auto _ : state) {
    if (!code(k)) {
      state.SkipWithError("picture failed");
      break;
    }
    k = k + 1 < session.size() ? k + 1 : 1;
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // What the inter decisions did per P picture: 64x64 CUs coded with a
  // residual, CUs whose small merge residual left out the intra trial.
  const double pictures = static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
  state.counters["res64/pic"] = static_cast<double>(core->interCus64WithResidual.load()) / pictures;
  state.counters["noIntra/pic"] = static_cast<double>(core->intraTrialsLeftOut.load()) / pictures;
  QZE_Delete(&enc);
}

void BM_InterPicture1080p(benchmark::State& state) {
  RunInterPictures(state, static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)),
                   InterTools{true, -1});
}

void BM_InterTools1080p(benchmark::State& state) {
  RunInterPictures(state, static_cast<uint32_t>(state.range(0)), 1,
                   InterTools{state.range(1) != 0, static_cast<int32_t>(state.range(2))});
}

// Arguments: quality set, row threads.
BENCHMARK(BM_InterPicture1080p)
    ->Args({2, 1})
    ->Args({2, 4})
    ->Args({3, 1})
    ->Args({3, 4})
    ->Args({4, 1})
    ->Args({4, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Arguments: quality set, adaptive CU depth (0 off), fmeMethod (-1 the
// standard refinement, 0 the old alternative, 1 the new one).
BENCHMARK(BM_InterTools1080p)
    ->Args({2, 0, -1})
    ->Args({3, 0, -1})
    ->Args({4, 0, -1})
    ->Args({2, 1, 0})
    ->Args({2, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// P pictures of the screen-content sets with and without block copy and
// palette in P pictures. Arguments: quality set, row threads, tools (0 off).
void BM_InterSccTools1080p(benchmark::State& state) {
  InterTools tools{true, -1};
  tools.sccInterPictures = state.range(2) != 0;
  RunInterPictures(state, static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)), tools);
}

BENCHMARK(BM_InterSccTools1080p)
    ->Args({3, 1, 0})
    ->Args({3, 1, 1})
    ->Args({4, 1, 0})
    ->Args({4, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
