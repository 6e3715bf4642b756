// The document model's redraw tick on a 1920 x 1080 page holding 1000
// strokes of 50 points, shown whole on a display surface of 1920 x 1080
// pixels (surfaces are sized in twips at the device's density, 163 dpi
// here; the page, 1920 x 1080 at its 96 PPI, is fitted to the surface:
// one page pixel per display pixel): a redraw of the whole page (after an
// edit, a page change or a zoom), the tick the 100 ms timer sees while
// someone draws (one new stroke on top of the kept page picture), a tick
// that only puts the kept picture back (a laser pointer moved), and a tick
// with nothing to redraw, which must neither draw nor allocate; a
// 500-point stroke serialised by one model and received by another. The
// editor's hot paths: a point and a rectangle hit test over 1000 strokes
// (under 1 ms each), and a pointer gesture of 200 updates drawn as quick
// feedback on the display surface without a full redraw.
#include <cmath>

#include <benchmark/benchmark.h>

#include "dataconf/docformat/ds_annot_drawing.h"
#include "dataconf/docformat/ds_format.h"
#include "dataconf/docformat/testing/ds_sample_doc.h"
#include "dataconf/docformat/testing/ds_test_kinds.h"
#include "dataconf/drawsurface/draw_surface.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/mcs/mc_node_controller.h"
#include "dataconf/mcs/mc_server_engine.h"
#include "dataconf/mcs/mc_system.h"
#include "support/testing/alloc_counter.h"

namespace {

constexpr int32_t kWidthTwips = 1920 * 15;
constexpr int32_t kHeightTwips = 1080 * 15;
constexpr int32_t kDisplayWidth = 1920;
constexpr int32_t kDisplayHeight = 1080;
// The page fitted whole to the display.
constexpr uint16_t kZoomFitPage = 2;

// The display's size in twips at the device's density.
int32_t DisplayTwips(int32_t pixels) {
  return static_cast<int32_t>(std::ceil(pixels * 1440.0f / GetDeviceDpi()));
}

// The pixel size of a surface, read from its picture's header.
void SurfacePixels(int id, int32_t* width, int32_t* height) {
  int size = 0;
  const uint8_t* bmp = getImageAsBMP(id, &size);
  *width = *height = 0;
  if (bmp == nullptr || size < kBmpHeaderBytes) return;
  auto read32 = [bmp](int at) {
    return static_cast<int32_t>(bmp[at] | bmp[at + 1] << 8 | bmp[at + 2] << 16 |
                                static_cast<uint32_t>(bmp[at + 3]) << 24);
  };
  *width = read32(18);
  *height = read32(22);
}

// A model with a display surface, its redraw timer on a test-beaten "NC"
// engine and a virtual clock.
struct ModelOnNc {
  ModelOnNc() {
    clock_use.use(&clock);
    engine = new MC_Attached_Server_Engine(MC_NC_ENGINE_NAME);
    engine->set_timeout(50, 0);
    engine->heartbeat();
    format = static_cast<CDsFormat*>(CreateDsFormat(nullptr, 1, 0xFF0000FF, 100, false, true, true));
    format->m_surfaceWidth = DisplayTwips(kDisplayWidth);
    format->m_surfaceHeight = DisplayTwips(kDisplayHeight);
    format->m_surfaceId = newSurface(nullptr, format->m_surfaceWidth, format->m_surfaceHeight);
  }
  ~ModelOnNc() {
    DestroyDsFormat(format);
    delete engine;
  }
  void Tick() {
    clock.AdvanceMs(100);
    engine->heartbeat();
  }
  platform::os::ManualClock clock{1000000, platform::os::ManualClock::kSleepAdvances};
  MC_Scoped_Clock clock_use;
  MC_Attached_Server_Engine* engine = nullptr;
  CDsFormat* format = nullptr;
};

// A current page of 1000 strokes.
struct Scene : ModelOnNc {
  Scene() {
    const uint32_t doc = format->NewDoc(0, true, false);
    const uint32_t page_id = format->NewPage(doc, kWidthTwips, kHeightTwips);
    uint32_t code = 0;
    CDsPage* page = format->GetPageById(doc, page_id, &code);
    for (int i = 0; i < 1000; ++i) {
      page->AddAnnot(ds_testing::SampleStroke(page->m_pDoc, page, DS_SHAPE_FREEHAND, 50, static_cast<uint32_t>(i)),
                     false);
    }
    format->SetCurrentPage(doc, page_id);
    (void)format->SetZoom(doc, kZoomFitPage, 100, false, true);
    Tick();  // the first redraw warms the surface and the engine's pools
  }
};

// Makes `change` before each asked-for redraw tick and reports how the
// ticks drew: in full or from the kept page picture.
template <typename Change>
void RunRedrawTicks(benchmark::State& state, Change change) {
  Scene scene;
  const DsPagePicture& picture = scene.format->m_pagePicture;
  const uint64_t full = picture.FullDraws();
  const uint64_t kept = picture.AppendDraws();
  for (auto _ : state) {
    change(state, scene);
    scene.format->RedrawCurrentPage();
    scene.Tick();
  }
  state.counters["full_draws"] = static_cast<double>(picture.FullDraws() - full);
  state.counters["kept_draws"] = static_cast<double>(picture.AppendDraws() - kept);
  int32_t width = 0, height = 0;
  SurfacePixels(scene.format->m_surfaceId, &width, &height);
  state.counters["surface_w"] = width;
  state.counters["surface_h"] = height;
  state.counters["zoom_pct"] = scene.format->m_pCurPage->m_zoomPercent;
}

// Every tick draws the whole page: what an edit, a deletion, a page change
// or a zoom costs.
void RedrawTick(benchmark::State& state) {
  RunRedrawTicks(state, [](benchmark::State&, Scene& scene) { scene.format->InvalidatePagePicture(); });
}
BENCHMARK(RedrawTick)->Unit(benchmark::kMillisecond);

// Someone draws: each tick finds one more stroke of 50 points on top.
void DrawingTick(benchmark::State& state) {
  uint32_t seed = 1000;
  RunRedrawTicks(state, [&seed](benchmark::State& timing, Scene& scene) {
    timing.PauseTiming();
    CDsPage* page = scene.format->m_pCurPage;
    page->AddAnnot(ds_testing::SampleStroke(page->m_pDoc, page, DS_SHAPE_FREEHAND, 50, seed++), false);
    timing.ResumeTiming();
  });
}
BENCHMARK(DrawingTick)->Unit(benchmark::kMillisecond);

// A redraw with the page unchanged (a laser pointer moved over it).
void UnchangedPageTick(benchmark::State& state) {
  RunRedrawTicks(state, [](benchmark::State&, Scene&) {});
}
BENCHMARK(UnchangedPageTick)->Unit(benchmark::kMillisecond);

void IdleTick(benchmark::State& state) {
  Scene scene;
  scene.Tick();
  size_t allocations = 0;
  for (auto _ : state) {
    rtc_testing::AllocScope scope;
    scene.Tick();
    allocations += scope.Count();
  }
  state.counters["allocations"] = static_cast<double>(allocations);
  if (allocations != 0) state.SkipWithError("an idle tick allocated");
}
BENCHMARK(IdleTick)->Unit(benchmark::kMicrosecond);

// One member draws a 500-point stroke; its piece is written and the other
// member takes it in (after the first round, in place of its copy).
void SerialiseAndReceiveStroke500(benchmark::State& state) {
  IDsFormat* sender_model = CreateDsFormat(nullptr, 1, 0xFF0000FF, 100, false, true, true);
  IDsFormat* receiver_model = CreateDsFormat(nullptr, 2, 0xFF0000FF, 100, false, false, true);
  CDsFormat* sender = static_cast<CDsFormat*>(sender_model);
  CDsFormat* receiver = static_cast<CDsFormat*>(receiver_model);
  const uint32_t doc = sender->NewDoc(0, true, false);
  const uint32_t page_id = sender->NewPage(doc, kWidthTwips, kHeightTwips);
  CMufArchive headers(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  (void)sender->SerializeDocHeader(doc, &headers);
  (void)sender->SerializePageHeader(doc, page_id, &headers);
  headers.Seek(0, MUF_SEEK_BEGIN);
  (void)receiver->OnRecvDocHeaderData(&headers, doc);
  (void)receiver->OnRecvPageHeaderData(&headers, doc, page_id);
  uint32_t code = 0;
  CDsPage* page = sender->GetPageById(doc, page_id, &code);
  CDsAnnotDrawing* stroke = new CDsAnnotDrawing(page->m_pDoc, page);
  stroke->Create(1, {100, 100, 100, 100}, nullptr, nullptr);
  for (int i = 1; i < 500; ++i) stroke->CreateAnnotMouseMove({100 + i * 50, 100 + (i * 37) % 15000}, 0);
  stroke->CreateDone(false, 0);
  page->AddAnnot(stroke, false);
  const uint32_t id = stroke->GetDeID();
  CMufArchive piece(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  int64_t bytes = 0;
  for (auto _ : state) {
    piece.Reset();
    if (sender->SerializePageAnnot(doc, page_id, id, &piece, false, 0) != DS_OK) state.SkipWithError("written");
    piece.Seek(0, MUF_SEEK_BEGIN);
    if (receiver->OnRecvPageAnnotData(&piece, doc, page_id, id, 0, false) != DS_OK) state.SkipWithError("taken");
    bytes += piece.GetLength();
  }
  state.SetBytesProcessed(bytes);
  state.counters["points"] = static_cast<double>(stroke->GetPointCount());
  DestroyDsFormat(receiver_model);
  DestroyDsFormat(sender_model);
}
BENCHMARK(SerialiseAndReceiveStroke500)->Unit(benchmark::kMicrosecond);

// A page of 1000 strokes of 50 points made with the editor on a page that
// is not displayed (so making them draws nothing).
struct EditScene : ModelOnNc {
  EditScene() {
    doc = format->NewDoc(0, true, false);
    page_id = format->NewPage(doc, kWidthTwips, kHeightTwips);
    shown_page = format->NewPage(doc, kWidthTwips, kHeightTwips);
    for (int32_t i = 0; i < 1000; ++i) {
      const int32_t x0 = (i * 977) % (kWidthTwips - 3000);
      const int32_t y0 = (i * 613) % (kHeightTwips - 3000);
      (void)format->CreateAnnotStart(doc, page_id, DS_ANNOT_DRAWING, 1, {x0, y0});
      for (int32_t k = 1; k < 50; ++k) {
        const DsPoint p{x0 + k * 60, y0 + ((k * 37 + i) % 100) * 30};
        (void)format->CreateAnnotUpdateData(&p);
      }
      (void)format->CreateAnnotDone(false);
    }
    format->SetCurrentPage(doc, shown_page);
    Tick();
  }
  uint32_t doc = 0;
  uint32_t page_id = 0;
  uint32_t shown_page = 0;
};

void HitTestPoint(benchmark::State& state) {
  EditScene scene;
  int32_t code = 0;
  uint16_t type = 0;
  // Inside many strokes' bounds and on none: every stroke is tested.
  const DsPoint point{kWidthTwips - 10, kHeightTwips - 10};
  for (auto _ : state) {
    benchmark::DoNotOptimize(scene.format->HitTest(scene.doc, scene.page_id, point, 0, 0, &code, &type));
  }
}
BENCHMARK(HitTestPoint)->Name("HitTest")->Unit(benchmark::kMicrosecond);

void HitTestRectAll(benchmark::State& state) {
  EditScene scene;
  const DsRect whole{0, 0, kWidthTwips, kHeightTwips};
  const uint32_t* ids = nullptr;
  uint32_t count = 0;
  size_t allocations = 0;
  (void)scene.format->HitTestRect(scene.doc, scene.page_id, &whole, 0, 0, &ids, &count);
  for (auto _ : state) {
    rtc_testing::AllocScope scope;
    benchmark::DoNotOptimize(scene.format->HitTestRect(scene.doc, scene.page_id, &whole, 0, 0, &ids, &count));
    allocations += scope.Count();
  }
  state.counters["hits"] = static_cast<double>(count);
  state.counters["allocations"] = static_cast<double>(allocations);
  if (allocations != 0) state.SkipWithError("a warm hit test allocated");
}
BENCHMARK(HitTestRectAll)->Name("HitTestRect")->Unit(benchmark::kMicrosecond);

// One stroke of 200 pointer updates on the displayed page, cancelled at
// the end so the page stays as it was; each update draws only the
// stroke's newest segment.
void Gesture200(benchmark::State& state) {
  EditScene scene;
  size_t full_redraws = 0;
  for (auto _ : state) {
    (void)scene.format->CreateAnnotStart(scene.doc, scene.shown_page, DS_ANNOT_DRAWING, 1, {3000, 3000});
    for (int32_t k = 1; k <= 200; ++k) {
      const DsPoint p{3000 + k * 100, 3000 + (k % 20) * 200};
      (void)scene.format->CreateAnnotUpdateData(&p);
    }
    if (scene.format->m_bDelayDraw) ++full_redraws;
    (void)scene.format->CreateAnnotDone(true);
  }
  state.counters["full_redraws"] = static_cast<double>(full_redraws);
  if (full_redraws != 0) state.SkipWithError("the gesture asked for a full redraw");
}
BENCHMARK(Gesture200)->Name("Gesture200Updates")->Unit(benchmark::kMillisecond);

}  // namespace
