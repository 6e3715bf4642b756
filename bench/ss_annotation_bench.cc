// The screen-share annotation layer's hot paths, on a real layer over its
// own document model:
// - SurfaceCopy1080p: after a redraw, the model's 1920 x 1080 surface is
//   copied into the annotated picture the drawing loop shows (lock the
//   surface, copy 1080 rows top-down under the frame lock, wake the role).
//   Target: under 3 ms.
// - StrokeSend500: a 500-point stroke serialised by the model and handed to
//   the session as one edit object's data (what every change of a stroke
//   costs the sharer's component thread).
// Both report the heap allocations per pass after the first.
//
//   build/release/bench/ss_annotation_bench
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/audio_bench_malloc.h"
#include "dataconf/docformat/ds_annot_drawing.h"
#include "dataconf/docformat/ds_format.h"
#include "dataconf/screenshare/ss_annotation.h"

namespace {

class CountingAnnoCB : public CSsAnnoCB {
 public:
  void OnAnnoSurfaceUpdate() override { ++updates; }
  MC_Reg_Edit* CreateAnnotEdit(uint64_t, uint32_t, uint32_t) override { return nullptr; }
  uint32_t DeleteAnnotEdit(uint64_t, uint32_t, uint32_t) override { return 0; }
  void SendEditData(uint64_t, uint32_t, uint32_t, const uint8_t*, uint32_t size, uint32_t,
                    uint32_t) override {
    bytes += size;
  }
  uint32_t OnAnnoGetUserName(void*, void*) override { return 0; }
  uint32_t OnAnnoAddAnnotNameDisPlay(SsAnnoNameRecord*) override { return 0; }
  uint64_t updates = 0;
  uint64_t bytes = 0;
};

// A layer with a session running over an opaque w x h picture.
bool BeginSession(CSsAnnotation* layer, std::vector<uint8_t>* picture, uint32_t w, uint32_t h) {
  if (layer->Init(7) != 0) return false;
  picture->assign(static_cast<size_t>(w) * h * 4, 0x60);
  for (size_t i = 3; i < picture->size(); i += 4) (*picture)[i] = 0xFF;
  SsFrameSlot slot{};
  slot.dwWidth = w;
  slot.dwHeight = h;
  slot.dwBitCount = 32;
  slot.dwLineSize = w * 4;
  slot.dwSize = static_cast<uint32_t>(picture->size());
  slot.pBuffer = picture->data();
  DsSize render{static_cast<int32_t>(w), static_cast<int32_t>(h)};
  (void)layer->BeginAnno(&slot, 0, {0, 0}, &render, 1, nullptr, 0, false, 0, 0, nullptr, nullptr,
                         nullptr);
  return layer->GetAnnoBmpBuffer() != nullptr;
}

void BM_SurfaceCopy1080p(benchmark::State& state) {
  CountingAnnoCB callback;
  CSsAnnotation layer(&callback);
  std::vector<uint8_t> picture;
  if (!BeginSession(&layer, &picture, 1920, 1080)) {
    state.SkipWithError("no annotation session");
    return;
  }
  int32_t w = 0;
  int32_t h = 0;
  uint8_t* surface = layer.GetFormat()->LockSurfaceBuffer(&w, &h, 0);
  if (surface == nullptr) {
    state.SkipWithError("no surface");
    return;
  }
  layer.GetFormat()->UnlockSurfaceBuffer(0);
  audio_bench::RunPerPacket(state, "copy failed", [&] {
    layer.OnSurfaceDataNotify(layer.GetDocId(), layer.GetPageId(), nullptr, 0, 0, 0);
    return true;
  });
  state.counters["picture_w"] = layer.GetAnnoBmpBuffer()->dwWidth;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1920 * 1080 * 4);
}
BENCHMARK(BM_SurfaceCopy1080p)->Unit(benchmark::kMillisecond);

void BM_StrokeSend500(benchmark::State& state) {
  CountingAnnoCB callback;
  CSsAnnotation layer(&callback);
  std::vector<uint8_t> picture;
  if (!BeginSession(&layer, &picture, 1280, 720)) {
    state.SkipWithError("no annotation session");
    return;
  }
  CDsFormat* model = static_cast<CDsFormat*>(layer.GetFormat());
  CDsPage* page = model->FindDoc(layer.GetDocId())->GetPageById(layer.GetPageId());
  CDsAnnotDrawing* stroke = new CDsAnnotDrawing(page->m_pDoc, page);
  stroke->Create(1, {100, 100, 100, 100}, nullptr, nullptr);
  for (int i = 1; i < 500; ++i)
    stroke->CreateAnnotMouseMove({100 + i * 7, 100 + (i * 13) % 900}, 0);
  stroke->CreateDone(false, 0);
  page->AddAnnot(stroke, false);
  const uint32_t ids[] = {stroke->GetDeID()};
  audio_bench::RunPerPacket(state, "serialise failed", [&] {
    return layer.HandleLocalAnnoUpdate(7, layer.GetDocId(), layer.GetPageId(), ids, 1, 0) == 0;
  });
  state.counters["bytes_per_stroke"] =
      static_cast<double>(callback.bytes) /
      static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
}
BENCHMARK(BM_StrokeSend500)->Unit(benchmark::kMicrosecond);

}  // namespace
