// The document format's hot paths: writing and reading a page with 1000
// strokes of 50 points, compressing a 1080p page body (a picture that
// shrinks, and one that does not and is stored after one pass), and
// reaching an element of a full table through its offset (element 1 and
// element 8000 cost the same).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "dataconf/docformat/ds_det.h"
#include "dataconf/docformat/ds_doc.h"
#include "dataconf/docformat/testing/ds_sample_doc.h"
#include "dataconf/docformat/testing/ds_test_kinds.h"
#include "support/testing/alloc_counter.h"

namespace {

// Three bytes per pixel: 6,220,800 bytes.
constexpr size_t k1080pBytes = 1920 * 1080 * 3;

// Fills one page with freehand strokes and adds it to doc. Callers use the returned pointer only
// while doc is alive.
CDsPage* PageOfStrokes(CDsDoc* doc, int strokes, int points) {
  CDsPage* page = new CDsPage(doc);
  page->m_PageHeader.m_dwPageID = 1;
  doc->AddPage(page);
  for (int i = 0; i < strokes; ++i) {
    page->AddAnnot(ds_testing::SampleStroke(doc, page, DS_SHAPE_FREEHAND, points, static_cast<uint32_t>(i)), false);
  }
  return page;
}

void WritePageOfStrokes(benchmark::State& state) {
  // Declared before doc, so the kinds stay registered until the document and its strokes are
  // destroyed.
  ds_testing::ScopedTestKinds kinds;
  CDsDoc doc(nullptr);
  CDsPage* page = PageOfStrokes(&doc, 1000, 50);
  CMufArchive ar(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  for (auto _ : state) {
    // Starts the archive over, so each pass writes one page and m_nLength after the loop is the
    // size of a single page, which the byte counters below rely on.
    ar.Reset();
    page->m_AnnotDets.Write(&ar);
    benchmark::DoNotOptimize(ar.m_pData);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * ar.m_nLength);
  state.counters["page_bytes"] = static_cast<double>(ar.m_nLength);
}
BENCHMARK(WritePageOfStrokes)->Unit(benchmark::kMillisecond);

void ReadPageOfStrokes(benchmark::State& state) {
  ds_testing::ScopedTestKinds kinds;
  CDsDoc doc(nullptr);
  CDsPage* page = PageOfStrokes(&doc, 1000, 50);
  CMufArchive ar(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  page->m_AnnotDets.Write(&ar);
  for (auto _ : state) {
    // The page is written once, before timing; rewinding lets each pass read the same bytes from
    // the start.
    ar.m_nPosition = 0;
    // A new collection per pass keeps strokes of earlier reads from adding up. Building and
    // destroying it is therefore part of the measured time.
    CDsAnnotationDets back(&doc, page, DS_DETS_KIND_PAGE);
    back.Read(&ar);
    benchmark::DoNotOptimize(back.GetDeCount());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * ar.m_nLength);
}
BENCHMARK(ReadPageOfStrokes)->Unit(benchmark::kMillisecond);

// range(0): 1 a picture that compresses, 0 noise that does not.
void PageBodyCompression(benchmark::State& state) {
  std::vector<uint8_t> picture = ds_testing::SamplePicture(k1080pBytes, 7);
  if (state.range(0) == 0) {
    // The fixed seed gives the same noise in each run, so stored sizes can be compared between
    // runs.
    std::mt19937 rng(3);
    for (uint8_t& b : picture) b = static_cast<uint8_t>(rng());
  }
  CDsPageBodyDe body(nullptr, nullptr);
  body.Create(picture.data(), static_cast<uint32_t>(picture.size()), DS_PIC_DIB + 1, 1920, 1080, nullptr);
  CMufArchive ar(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  for (auto _ : state) {
    ar.Reset();
    body.Write(&ar, 0);
    benchmark::DoNotOptimize(ar.m_pData);
  }
  // Throughput counts the picture's uncompressed bytes, not what reaches the archive, so the two
  // cases share one scale.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(picture.size()));
  // Archive bytes per picture byte: well below 1 when the picture shrinks, about 1 when it is
  // stored as it is.
  state.counters["stored_ratio"] = static_cast<double>(ar.m_nLength) / static_cast<double>(picture.size());
}
BENCHMARK(PageBodyCompression)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void PageBodyInflate(benchmark::State& state) {
  const std::vector<uint8_t> picture = ds_testing::SamplePicture(k1080pBytes, 7);
  CDsPageBodyDe body(nullptr, nullptr);
  body.Create(picture.data(), static_cast<uint32_t>(picture.size()), DS_PIC_DIB + 1, 1920, 1080, nullptr);
  CMufArchive ar(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  body.Write(&ar, 0);
  // Unlike the stroke reader, one body object takes the reads of all passes, so its construction
  // is not timed.
  CDsPageBodyDe back(nullptr, nullptr);
  for (auto _ : state) {
    ar.m_nPosition = 0;
    back.Read(&ar);
    benchmark::DoNotOptimize(back.m_payload.m_pData);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(picture.size()));
}
BENCHMARK(PageBodyInflate)->Unit(benchmark::kMillisecond);

// range(0): the slot reached in a table of 8001 general elements.
void ReachSlot(benchmark::State& state) {
  CDsDoc doc(nullptr);
  CDsDets dets(&doc, nullptr, DS_DETS_KIND_DOC);
  // Slots count from 0, so 8001 elements make slot 8000 the last one; the two arguments below
  // reach the two ends of the table.
  for (int i = 0; i < 8001; ++i) {
    CDsGeneralDe* de = new CDsGeneralDe(&doc, nullptr);
    de->m_DeHeader.m_byDeKind = 9;
    de->m_DeHeader.m_dwBodySize = 20;
    dets.AddDe(de);
  }
  CMufArchive ar(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  // Only the serialized table is used in the loop: ReadSlot works on the archive, not on the
  // elements in dets.
  dets.Table(0)->Write(&ar, 0);
  const int32_t slot = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    // ReadSlot starts from the archive's position, so it is put back to the table's start before
    // each lookup.
    ar.m_nPosition = 0;
    CDsDe* de = CDsDet::ReadSlot(&ar, slot, &doc, nullptr);
    benchmark::DoNotOptimize(de);
    // The element returned by ReadSlot belongs to this loop; without the Release each pass would
    // leak one. The release is part of the measured time for both slots.
    de->Release();
  }
}
BENCHMARK(ReachSlot)->Arg(0)->Arg(8000);

}  // namespace
