// The sharer's RENDER loop while it annotates, over a 1080p annotated
// picture and a render that only counts:
// - IdlePass: one pass of the loop with nothing changed (a 17 ms wait for
//   an annotation update, and every 201 ms a redraw of the unchanged
//   picture), as the loop runs when the user does not draw. Wall time is
//   the pacing; CPU time is what the idle loop costs.
// - UpdatePass: one pass right after an annotation update (no wait; the
//   picture is locked and handed to the render).
// Both report the heap allocations per pass after the first.
//
//   build/release/bench/ss_sharer_render_bench
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/audio_bench_malloc.h"
#include "dataconf/screenshare/ss_annotation.h"
#include "dataconf/screenshare/testing/ss_sharer_fakes.h"

namespace {

class CountingRender : public CSsRender {
 public:
  uint32_t Init(SsComponentCallback, uint32_t, CSsEventTrack*, uint64_t) override { return 0; }
  uint32_t Uninit(uint32_t) override { return 0; }
  uint32_t RendeFrame(SsFrameSlot*, uint32_t, CSsCursorBitmap*, uint32_t, void*) override {
    ++draws;
    return 0;
  }
  uint32_t IsInternalRender() override { return 1; }
  uint64_t draws = 0;
};

// A sharer whose layer holds a 1080p annotated picture and whose render
// counts; the frame ring only has to exist.
struct RenderRig {
  RenderRig() : pixels(1920 * 1080 * 4, 0x50) {
    CountingRender* made = nullptr;
    sharer.makeRender = [&made] { return made = new CountingRender(); };
    sharer.SetFrameDataForTest(&ring);
    SsFrameSlot picture{};
    picture.pBuffer = pixels.data();
    picture.dwSize = static_cast<uint32_t>(pixels.size());
    picture.dwWidth = 1920;
    picture.dwHeight = 1080;
    picture.dwBitCount = 32;
    picture.dwLineSize = 1920 * 4;
    sharer.GetAnnotation()->InitFrameBuffer(&picture);
    ok = sharer.InitRender() == 0 && made != nullptr;
    render = made;
  }
  ~RenderRig() { sharer.SetFrameDataForTest(nullptr); }
  std::vector<uint8_t> pixels;
  CSsFrameData ring;
  ss_testing::TestSharer sharer;
  CountingRender* render = nullptr;
  bool ok = false;
};

void BM_IdlePass(benchmark::State& state) {
  RenderRig rig;
  if (!rig.ok) {
    state.SkipWithError("no render");
    return;
  }
  uint32_t lastPrint = 0;
  audio_bench::RunPerPacket(state, "pass failed", [&] {
    rig.sharer.RenderPass(&lastPrint);
    return true;
  });
  state.counters["draws_per_pass"] =
      static_cast<double>(rig.render->draws) / static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
}
BENCHMARK(BM_IdlePass)->Unit(benchmark::kMicrosecond)->Iterations(120);

void BM_UpdatePass(benchmark::State& state) {
  RenderRig rig;
  if (!rig.ok) {
    state.SkipWithError("no render");
    return;
  }
  audio_bench::RunPerPacket(state, "pass failed", [&] {
    rig.sharer.SetAnnoUpdateEvent();
    return rig.sharer.RenderFrame() == 0;
  });
}
BENCHMARK(BM_UpdatePass)->Unit(benchmark::kMicrosecond);

}  // namespace
