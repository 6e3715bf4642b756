// The document model: page display and selection, the model object, its
// documents and pages, the current page, zoom and the deferred redraw.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "dataconf/docformat/ds_format.h"
#include "dataconf/docformat/testing/ds_format_test_util.h"
#include "dataconf/docformat/testing/ds_test_kinds.h"
#include "dataconf/mcs/testing/mc_log_capture.h"
#include "support/testing/alloc_counter.h"

namespace ds_format_test {

using ds_testing::FormatTest;
using ds_testing::RecordingFormatCB;
using ds_testing::TestDrawingAnnotation;
using surface_testing::Pixel;
using surface_testing::SurfacePixel;

// Exercises pages on their own, first without a model and then inside one, and follows a change
// from the call to the deferred redraw. Operations on a model set m_bDelayDraw and
// m_bRedrawPending; Beat moves the timer on, and a 100 ms tick draws what was asked for and
// reports it through OnSurfaceDataNotify. Tests of drawing therefore spend one tick on the first
// redraw or clear cb_ before they count. Many tests set the surface fields directly instead of
// calling SetDispSize. The last test runs ticks and operations on two threads against the same
// model.
constexpr Pixel kWhite{255, 255, 255, 255};

// The id, bounds and selection are set before the page receives the annotation. The page takes the
// raw pointer, and no test here deletes it; the returned pointer is for changing or comparing the
// annotation later.
TestDrawingAnnotation* AddAnnot(CDsPage* page, uint32_t id, DsRect bounds, bool selected) {
  TestDrawingAnnotation* annot = new TestDrawingAnnotation(page->m_pDoc, page, DS_ANNOT_DRAWING);
  annot->m_DeHeader.m_dwDeID = id;
  annot->m_rcBounds = bounds;
  if (selected) annot->Select();
  page->AddAnnot(annot, false);
  return annot;
}

// --- Page display ------------------------------------------------------------

TEST_F(FormatTest, PageWithoutModelIsFilledWithItsOwnColourOrWhite) {
  struct Case {
    const char* name;
    bool use_page_colour;
    uint32_t page_colour;
    Pixel expected;
  } cases[] = {
      {"own colour", true, 0x00FF00FF, Pixel{0, 255, 0, 255}},
      {"white", false, 0x00FF00FF, kWhite},
  };
  for (const Case& c : cases) {
    // A page built with a null document has no model to take a background colour from.
    CDsPage page(nullptr);
    page.m_PageHeader.m_sizePageFrame = DsSize{900, 900};
    page.m_PageHeader.m_bPageBgColor = c.use_page_colour;
    // The colour is set in both cases, so m_bPageBgColor alone decides between green and white.
    page.m_PageHeader.m_dwPageBgColor = c.page_colour;
    const int surface = NewPixels(100, 100);
    page.Render(surface, false, false, true, true);
    EXPECT_EQ(SurfacePixel(surface, 50, 50), c.expected) << c.name;
    releaseSurface(surface);
  }
}

TEST_F(FormatTest, MultipleSelectionAdornmentOnlyFromTwoSelected) {
  CDsDoc doc(nullptr);  // a document without model: tables take elements
  CDsPage page(&doc);
  page.m_PageHeader.m_sizePageFrame = DsSize{9000, 9000};
  AddAnnot(&page, 1, DsRect{900, 900, 1800, 1800}, true);
  AddAnnot(&page, 2, DsRect{2700, 900, 3600, 2700}, false);
  const DsRect sentinel{1, 2, 3, 4};
  // The odd values reveal any write by Render: the rectangle must stay untouched while fewer than
  // two annotations are selected.
  page.m_rcDeleteBtn = sentinel;
  const int surface = NewPixels(1000, 1000);

  // Selecting an annotation does not update the page's count or frame by itself here;
  // CompMulSelected has to run before Render uses them.
  page.CompMulSelected();
  EXPECT_EQ(page.m_nMulSelected, 1u);
  page.Render(surface, false, false, true, true);
  EXPECT_EQ(std::memcmp(&page.m_rcDeleteBtn, &sentinel, sizeof(sentinel)), 0) << "one selected: no button";

  static_cast<CDsAnnotation*>(page.m_AnnotDets.Table(0)->At(1))->Select();
  page.CompMulSelected();
  ASSERT_EQ(page.m_nMulSelected, 2u);
  const DsRect all = page.m_rcCombineAnno;
  page.Render(surface, false, false, true, true);
  // The button is 300 wide and centred below the frame. For a frame from 900 to 3600 this gives
  // 900 + (3600 - 1200) / 2 = 2100, so the button runs from 2100 to 2400 around the centre 2250.
  const int32_t left = all.left + (all.right - (all.left + 300)) / 2;
  EXPECT_EQ(page.m_rcDeleteBtn.left, left);
  EXPECT_EQ(page.m_rcDeleteBtn.top, all.bottom + 30);
  EXPECT_EQ(page.m_rcDeleteBtn.right, left + 300);
  // The point is the middle of the button: 150 in from its left edge and 30 + 150 below the frame.
  EXPECT_EQ(page.HitTestMulSelect(DsPoint{left + 150, all.bottom + 180}), 2);
  releaseSurface(surface);
}

TEST_F(FormatTest, MultipleSelectionHitCodes) {
  CDsPage page(nullptr);
  // A coordinate is near an edge from 120 below it up to, but not including, 120 above it. On this
  // frame of 200 the left edge covers 880 to 1119 and the right edge 1080 to 1319, so x = 1100 is
  // near both and the test order settles the code.
  page.m_rcCombineAnno = DsRect{1000, 1000, 1200, 1200};  // handles overlap: order decides
  page.m_rcDeleteBtn = DsRect{5000, 5000, 5300, 5300};
  struct Case {
    const char* name;
    DsPoint point;
    int32_t code;
  } cases[] = {
      {"left + 120 is not near", {1120, 1000}, 5},  // near right (1200 - 120 <= 1120)
      {"left - 120 is near", {880, 1000}, 4},
      {"left - 121 is not", {879, 1000}, 0},
      {"all four corners: top-left first", {1100, 1100}, 4},
      {"top-right before bottom-right", {1250, 1100}, 5},
      {"bottom-right", {1250, 1250}, 6},
      {"bottom-left", {950, 1250}, 7},
      {"delete button", {5100, 5100}, 2},
      {"outside", {3000, 3000}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(page.HitTestMulSelect(c.point), c.code) << c.name;
  // With sides of 2000 the corner zones no longer overlap, and a point inside the frame but near
  // no corner gives 8. In the small frame above, (1100, 1100) is also inside but gives 4, so
  // corners come first.
  page.m_rcCombineAnno = DsRect{1000, 1000, 3000, 3000};
  EXPECT_EQ(page.HitTestMulSelect(DsPoint{1120, 2000}), 8) << "left + 120 inside the frame";
  EXPECT_EQ(page.HitTestMulSelect(DsPoint{2000, 2000}), 8);
}

TEST_F(FormatTest, HitTestAnnotTakesTheTopmost) {
  CDsDoc doc(nullptr);
  CDsPage page(&doc);
  AddAnnot(&page, 1, DsRect{0, 0, 3000, 3000}, false);
  // This annotation is added second and lies inside the first, so the point at 1500 hits both and
  // the later one has to win.
  TestDrawingAnnotation* top = AddAnnot(&page, 2, DsRect{1000, 1000, 2000, 2000}, false);
  int32_t code = -1;
  EXPECT_EQ(page.HitTestAnnot(DsPoint{1500, 1500}, &code), top);
  EXPECT_NE(code, 0);
  // code still holds the non-zero value of the hit, so the 0 below proves that a miss writes it.
  CDsAnnotation* found = page.HitTestAnnot(DsPoint{50000, 50000}, &code);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(code, 0);
}

TEST_F(FormatTest, SaveAsPicIntoMissingDirectoryFails) {
  // The capture must exist before the save, because the test also checks the logged line; errno 2
  // is ENOENT, no such file or directory.
  mc_testing::LogCapture log;
  CDsPage page(nullptr);
  page.m_PageHeader.m_sizePageFrame = DsSize{900, 900};
  EXPECT_EQ(page.SaveAsPic("/nonexistent-dir-ds3b/page.bmp"), 440000002u);
  EXPECT_EQ(log.Count("CDsPage::SaveAsPic()... fopen errno=2"), 1u);
}

TEST_F(FormatTest, DisplayOptionOneCentresTheZoomedPage) {
  CDsFormat* format = Make(nullptr);
  format->m_displayOption = 1;
  format->m_surfaceWidth = 1000;
  format->m_surfaceHeight = 800;
  const uint32_t doc = format->NewDoc(0, true, false);
  const uint32_t page_id = format->NewPage(doc, 14400, 14400);
  uint32_t code = 0;
  CDsPage* page = format->GetPageById(doc, page_id, &code);
  ASSERT_NE(page, nullptr);
  // At 50 percent the 14400 page measures 7200, which is 6200 more than the surface width of 1000
  // and 6400 more than its height of 800. SetOrigin returns these as negative offsets and stores
  // them in m_dispOrg with the opposite sign.
  page->m_zoomPercent = 50.0f;
  float centre[2] = {};
  const int surface = NewPixels(100, 100);
  page->SetOrigin(surface, false, false, centre);
  EXPECT_FLOAT_EQ(centre[0], -6200.0f);
  EXPECT_FLOAT_EQ(centre[1], -6400.0f);
  EXPECT_EQ(page->m_PageHeader.m_dispOrg.x, 6200);
  EXPECT_EQ(page->m_PageHeader.m_dispOrg.y, 6400);
  releaseSurface(surface);
}

// --- The model object ----------------------------------------------------------

TEST_F(FormatTest, NullCallbackWorksAndNullDestroyDoesNothing) {
  // Several of the calls below report to a callback when there is one, so each has to cope with
  // its absence.
  CDsFormat* format = Make(nullptr);
  ASSERT_NE(format, nullptr);
  const uint32_t doc = format->NewDoc(0, true, false);
  const uint32_t page = format->NewPage(doc, 14400, 14400);
  EXPECT_EQ(format->SetCurrentPage(doc, page), 0u);
  EXPECT_EQ(format->DeletePage(doc, page), 0u);
  EXPECT_EQ(format->DeleteDoc(doc), 0u);
  DestroyDsFormat(nullptr);
}

TEST_F(FormatTest, OutOfMemoryGivesNoModelAndNoDocument) {
  if (!rtc_testing::NothrowFailScope::Supported()) GTEST_SKIP() << "the runtime owns operator new";
  mc_testing::LogCapture log;
  {
    // The inner block ends the failing allocations before the log is read and before the next
    // model is made, both of which may need memory.
    rtc_testing::NothrowFailScope fail;
    EXPECT_EQ(CreateDsFormat(&cb_, 1, 0, 100, false, true, true), nullptr);
  }
  // The text is matched letter by letter, so the spelling has to stay equal to that of the logged
  // message.
  EXPECT_EQ(log.Count("pForamt new fail"), 1u);
  CDsFormat* format = Make(&cb_);
  {
    rtc_testing::NothrowFailScope fail;
    EXPECT_EQ(format->NewDoc(0, true, false), 0u);
  }
  EXPECT_EQ(format->m_pDocs->size(), 0) << "a failed NewDoc leaves the documents unchanged";
}

TEST_F(FormatTest, PageKeyReadyReportsRotationAndAnnotations) {
  CDsFormat* format = Make(&cb_);
  const uint32_t doc = format->NewDoc(0, true, false);
  const uint32_t page_id = format->NewPage(doc, 14400, 14400);
  uint32_t code = 0;
  CDsPage* page = format->GetPageById(doc, page_id, &code);
  format->PageKeyReady(doc, page_id);
  EXPECT_TRUE(cb_.Calls().empty()) << "an empty, unrotated page reports nothing";
  page->m_PageHeader.m_byPageRotate = 1;
  AddAnnot(page, 31, DsRect{0, 0, 10, 10}, false);
  AddAnnot(page, 32, DsRect{0, 0, 10, 10}, false);
  format->PageKeyReady(doc, page_id);
  // An unknown page adds no call, which is why two calls in total are expected below.
  format->PageKeyReady(doc, page_id + 1);
  const auto calls = cb_.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].name, "OnPageRotate");
  EXPECT_EQ(calls[1].name, "OnNewAnnot");
  // Both annotations arrive in a single OnNewAnnot, in the order they were added.
  EXPECT_EQ(calls[1].ids, (std::vector<uint32_t>{31, 32}));
}

TEST_F(FormatTest, DestroyReportsOwnLaserPointersOnly) {
  CDsFormat* format = Make(&cb_, 7);
  // The ids follow the list size at the time: the creators 7, 9 and 7 get 100, 101 and 102. The
  // model's user is 7, so 100 and 102 are reported, each in a call of its own.
  for (uint32_t creator : {7u, 9u, 7u}) {
    TestDrawingAnnotation* laser = new TestDrawingAnnotation(nullptr, nullptr, DS_ANNOT_LASERPOINTER);
    laser->m_CreatorID = creator;
    laser->m_DeHeader.m_dwDeID = 100 + static_cast<uint32_t>(format->m_pLaserPointers.size());
    format->m_pLaserPointers.push_back(laser);
  }
  // The list may hold a null entry, which destruction has to step over.
  format->m_pLaserPointers.push_back(nullptr);
  DestroyDsFormat(format);
  // The fixture must not be left with a pointer to the model that was just destroyed.
  format_ = nullptr;
  const auto deleted = cb_.Named("OnAnnotsDelete");
  ASSERT_EQ(deleted.size(), 2u);
  for (size_t i = 0; i < deleted.size(); ++i) {
    EXPECT_EQ(deleted[i].docId, 0u);
    EXPECT_EQ(deleted[i].pageId, 0u);
    EXPECT_EQ(deleted[i].ids, std::vector<uint32_t>{i == 0 ? 100u : 102u});
  }
}

TEST_F(FormatTest, InitResourcesKeepsTheLastOfAnIdAndSkipsEmptyRecords) {
  // Resources are reached through free functions and not through the model, so they are cleared
  // before and after to keep tests from seeing each other's entries.
  DsResourcesClearForTest();
  CDsFormat* format = Make(nullptr);
  const uint8_t first[] = {1, 2, 3};
  const uint8_t second[] = {4, 5};
  // The third record repeats the first id with other data, size and anchor, and replaces it as a
  // whole. The second has a valid pointer but length 0.
  const DsResourceInput records[] = {
      {0x7101, first, sizeof(first), 1001, 10, 20, 1, 2},
      {0x7102, first, 0, 1001, 0, 0, 0, 0},
      {0x7101, second, sizeof(second), 1001, 30, 40, 3, 4},
  };
  format->InitResources(records, 3);
  const auto kept = DsGetResource(0x7101);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->data, (std::vector<uint8_t>{4, 5}));
  EXPECT_EQ(kept->width, 30);
  EXPECT_EQ(kept->anchorY, 4);
  EXPECT_EQ(DsGetResource(0x7102), nullptr) << "a zero-length record is skipped";
  EXPECT_TRUE(format->m_bDelayDraw) << "new resources redraw the page";

  const DsCustomTypeInput custom[] = {{0x7201, 0x30}};
  // A null array answers 0 even with a count of 5, the same code as a successful registration.
  EXPECT_EQ(format->RegCustomerAnnot(nullptr, 5), 0u);
  EXPECT_EQ(format->RegCustomerAnnot(custom, 1), 0u);
  EXPECT_EQ(DsCustomTypeFlags(0x7201), 0x30);
  DsResourcesClearForTest();
}

TEST_F(FormatTest, TimerRedrawsEveryIntervalOnlyWhenAsked) {
  CDsFormat* format = Make(&cb_);
  format->m_surfaceWidth = 9000;
  format->m_surfaceHeight = 9000;
  format->m_surfaceId = NewPixels(1000, 1000);
  const uint32_t doc = format->NewDoc(0, true, false);
  const uint32_t page = format->NewPage(doc, 9000, 9000);
  // Making the page current asks for a redraw but does not draw; that request is what the first
  // tick serves.
  ASSERT_EQ(format->SetCurrentPage(doc, page), 0u);
  cb_.Clear();
  // 99 and then 1 ms show that the tick comes at exactly 100 ms and that the time of both beats
  // adds up.
  Beat(99);
  EXPECT_EQ(cb_.Count("OnSurfaceDataNotify"), 0u) << "99 ms: no tick yet";
  Beat(1);
  EXPECT_EQ(cb_.Count("OnSurfaceDataNotify"), 1u) << "100 ms: the page asked for is drawn";
  EXPECT_FALSE(format->m_bDelayDraw);
  EXPECT_FALSE(format->m_bRedrawPending);
  Beat(100);
  EXPECT_EQ(cb_.Count("OnSurfaceDataNotify"), 1u) << "nothing asked: nothing drawn";
  // RedrawCurrentPage just records the wish, so the notification comes with the next beat.
  format->RedrawCurrentPage();
  Beat(100);
  EXPECT_EQ(cb_.Count("OnSurfaceDataNotify"), 2u);
}

// --- Documents and pages -----------------------------------------------------------

uint32_t DocWithOrder(CDsFormat* format, uint16_t order) {
  CDsDoc* doc = new CDsDoc(format);
  doc->InitDocID();
  // Property 2 is the order, passed as the raw bytes of the uint16_t. It is set before AddDoc so
  // that the document can be placed by it.
  doc->SetDocProperty(2, reinterpret_cast<const uint8_t*>(&order), sizeof(order));
  format->AddDoc(doc);
  return doc->GetDocID();
}

TEST_F(FormatTest, DocumentsKeepAscendingOrderAndArrivalWithinAnOrder) {
  CDsFormat* format = Make(nullptr);
  // The list grows as {5a}, {0, 5a}, {0, 5a, 5b}, and the new document of order 0 then goes behind
  // the existing 0 and before both fives.
  const uint32_t five_a = DocWithOrder(format, 5);
  const uint32_t zero = DocWithOrder(format, 0);
  const uint32_t five_b = DocWithOrder(format, 5);
  const uint32_t fresh = format->NewDoc(9, false, false);
  const std::vector<uint32_t> expected{zero, fresh, five_a, five_b};
  std::vector<uint32_t> got;
  for (int32_t i = 0; i < format->m_pDocs->size(); ++i) got.push_back(format->m_pDocs->GetAt(i)->GetDocID());
  EXPECT_EQ(got, expected) << "NewDoc ignores its order: order 0, after the other order-0 documents";
}

TEST_F(FormatTest, DeletingTheLastDocumentClearsTheSurface) {
  CDsFormat* format = Make(&cb_);
  format->m_surfaceId = NewPixels(100, 100);
  // The colour reads back blue first, so 0x0000FFFF is expected as {255, 0, 0, 255}.
  format->m_bgColor = 0x0000FFFF;
  const uint32_t first = format->NewDoc(0, true, false);
  const uint32_t second = format->NewDoc(0, true, false);
  EXPECT_EQ(format->DeleteDoc(first), 0u);
  EXPECT_EQ(cb_.Count("OnSurfaceDataNotify"), 0u) << "one document remains";
  EXPECT_EQ(format->DeleteDoc(second), 0u);
  const auto notes = cb_.Named("OnSurfaceDataNotify");
  ASSERT_EQ(notes.size(), 1u);
  // No document is left to name, so the notification carries the id 0.
  EXPECT_EQ(notes[0].docId, 0u);
  EXPECT_EQ(SurfacePixel(format->m_surfaceId, 50, 50), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(cb_.Count("OnDocDelete"), 2u);
  // Deleting the same document twice is reported as a missing document, and the check on the count
  // above shows one OnDocDelete for each successful call.
  EXPECT_EQ(format->DeleteDoc(second), 440001101u);
}

TEST_F(FormatTest, DeletingTheCurrentPage) {
  struct Case {
    const char* name;
    int pages;
    bool redraw_due;
  } cases[] = {{"one page", 1, true}, {"three pages", 3, false}};
  for (const Case& c : cases) {
    CDsFormat* format = Make(&cb_);
    const uint32_t doc = format->NewDoc(0, true, false);
    uint32_t page = 0;
    for (int i = 0; i < c.pages; ++i) page = format->NewPage(doc, 14400, 14400);
    ASSERT_EQ(format->SetCurrentPage(doc, page), 0u);
    // SetCurrentPage raised the flag, so it is lowered to show what DeletePage does. Removing the
    // sole page asks for a redraw; removing one of three does not. In neither case does another
    // page become current.
    format->m_bDelayDraw = false;
    EXPECT_EQ(format->DeletePage(doc, page), 0u) << c.name;
    EXPECT_EQ(format->m_pCurPage, nullptr) << c.name;
    EXPECT_EQ(format->m_bDelayDraw.load(), c.redraw_due) << c.name;
    EXPECT_EQ(format->DeletePage(doc, page), 440001102u) << c.name;
    EXPECT_EQ(format->DeletePage(doc + 1, page), 440001101u) << c.name;
    DestroyDsFormat(format);
    // Each round makes its own model, so the old one is destroyed and forgotten before the next
    // Make.
    format_ = nullptr;
  }
}

TEST_F(FormatTest, LookupsAndPageGeometry) {
  CDsFormat* format = Make(nullptr);
  const uint32_t doc = format->NewDoc(0, true, false);
  const uint32_t page = format->NewPage(doc, 14400, 14400);
  uint32_t code = 0;
  // Document 0 with a page other than 0 is an invalid pair. Document 0 with page 0 is accepted as
  // a pair, and the lookup then fails on the element itself, which gives a different code.
  EXPECT_EQ(format->GetDeById(0, 5, 1, &code), nullptr);
  EXPECT_EQ(code, 440000002u);
  EXPECT_EQ(format->GetDeById(doc, 99, 1, &code), nullptr);
  EXPECT_EQ(code, 440001102u);
  EXPECT_EQ(format->GetDeById(0, 0, 1, &code), nullptr);
  EXPECT_EQ(code, 440001104u);

  int32_t w = 0, h = 0;
  EXPECT_EQ(format->GetPagePixelSize(doc, page, &w, &h), 0u);
  // At 96 pixels per inch and 1440 units per inch a pixel is 15 units, so 14400 / 15 = 960.
  EXPECT_EQ(w, 960);
  EXPECT_EQ(h, 960);
  CDsPage* p = format->GetPageById(doc, page, &code);
  // The getter has a side effect: it leaves the size it worked out in the page header.
  EXPECT_EQ(p->m_PageHeader.m_sizePageFramePixel.cx, 960) << "stored";

  // A pair with a zero in it is answered with 0 but not taken over, not even its usable half of
  // 120: both directions read 96.
  EXPECT_EQ(format->SetPagePPI(doc, page, 0, 120), 0u);
  int32_t px = 0, py = 0;
  EXPECT_EQ(format->GetPagePPI(doc, page, &px, &py), 0u);
  EXPECT_EQ(px, 96);
  EXPECT_EQ(py, 96);
  EXPECT_EQ(format->SetPagePPI(doc, 99, 96, 96), 440001102u);

  uint32_t copy = 0;
  EXPECT_EQ(format->DuplicatePage(doc, page, &copy), 0u);
  EXPECT_NE(copy, page);
  EXPECT_NE(format->GetPageById(doc, copy, &code), nullptr);
}

// --- Current page, zoom and redraw -----------------------------------------------

TEST_F(FormatTest, ZoomFollowsTheSurface) {
  // The surface of 840 by 1050 is half as wide as the page and exactly as high, so the ratios are
  // 50 and 100 percent. Types 2 and 3 both give 50, type 4 takes the document's own percentage,
  // and type 1 gives 100.
  CDsFormat* format = Make(nullptr);
  const uint32_t doc_id = format->NewDoc(0, true, false);
  const uint32_t page_id = format->NewPage(doc_id, 1680, 1050);
  uint32_t code = 0;
  CDsPage* page = format->GetPageById(doc_id, page_id, &code);
  CDsDoc* doc = page->m_pDoc;
  struct Case {
    uint16_t type;
    uint16_t percent;
    float expected;
  } cases[] = {{2, 100, 50.0f}, {3, 100, 50.0f}, {4, 120, 120.0f}, {1, 100, 100.0f}};
  for (const Case& c : cases) {
    doc->m_zoomType = c.type;
    doc->m_zoomPercent = c.percent;
    EXPECT_FLOAT_EQ(format->GetPageZoomPercent(doc, page, 840, 1050), c.expected) << "type " << c.type;
  }
  // Without a document there is no zoom type to follow, and 100 percent is the answer.
  EXPECT_FLOAT_EQ(format->GetPageZoomPercent(nullptr, page, 840, 1050), 100.0f);
}

TEST_F(FormatTest, PenWidthByLevel) {
  mc_testing::LogCapture log;
  CDsFormat* format = Make(nullptr);
  // The values agree with a width of twice the level at a long side of 1920, scaled with that
  // side: level 1 at 960 gives 2 * 0.5 = 1. Level 9 falls back to 3, doubled to 6 at 3840. The
  // portrait case gives 8 because its height of 1920 counts as the long side. A zero width gives a
  // plain 3 and one log line.
  struct Case {
    int32_t w, h, level;
    float expected;
  } cases[] = {
      {1920, 1080, 2, 4.0f}, {960, 540, 1, 1.0f}, {3840, 2160, 9, 6.0f}, {1080, 1920, 4, 8.0f}, {0, 1080, 2, 3.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(format->GetPenPixelByLevel(c.w, c.h, c.level), c.expected) << c.w << "x" << c.h << " " << c.level;
  }
  EXPECT_EQ(log.Count(" width: 0, heigth: 1080, level: 2"), 1u);

  const uint32_t doc = format->NewDoc(0, true, false);
  const uint32_t page = format->NewPage(doc, 28800, 16200);
  EXPECT_EQ(format->SetPagePixelSize(doc, page, 1920, 1080), 0u);
  // The page is 28800 units for 1920 pixels, so 15 units each, and level 2 is 4 pixels wide at
  // that size: 4 * 15 = 60.
  EXPECT_EQ(format->GetPenWidth(doc, page, 2), 60);
  EXPECT_EQ(format->GetPenWidth(0, 0, 2), 0);
}

TEST_F(FormatTest, SetCurrentPageReportsEachTimeAndRedrawsOnlyOnChange) {
  CDsFormat* format = Make(&cb_);
  const uint32_t doc = format->NewDoc(0, true, false);
  const uint32_t page = format->NewPage(doc, 14400, 14400);
  // The refused call reports nothing, so the two OnCurrentPageChange counted below belong to the
  // two successful calls.
  EXPECT_EQ(format->SetCurrentPage(doc + 1, page), 440001101u);
  EXPECT_EQ(format->SetCurrentPage(doc, page), 0u);
  EXPECT_TRUE(format->m_bRedrawPending);
  format->m_bRedrawPending = false;
  format->m_bDelayDraw = false;
  EXPECT_EQ(format->SetCurrentPage(doc, page), 0u);
  EXPECT_EQ(cb_.Count("OnCurrentPageChange"), 2u);
  // The first switch leaves its drawing to a tick and no beat runs here, so the one notification
  // comes from the repeated call.
  EXPECT_EQ(cb_.Count("OnSurfaceDataNotify"), 1u) << "unchanged page: a notification only";
  EXPECT_FALSE(format->m_bDelayDraw);
  uint32_t d = 0, p = 0;
  format->GetCurrentPage(&d, &p);
  EXPECT_EQ(d, doc);
  EXPECT_EQ(p, page);

  // Here a missing page is not an error: the call answers 0 and the current page becomes 0.
  // SetCurrentPageInMultiPage refuses the same input with 440001102.
  EXPECT_EQ(format->SetCurrentPage(doc, 999), 0u) << "a missing page: the document without page";
  format->GetCurrentPage(&d, &p);
  EXPECT_EQ(p, 0u);
}

TEST_F(FormatTest, MultiPageSwitchReportsAnnotationsLeftAndShown) {
  CDsFormat* format = Make(&cb_);
  const uint32_t doc = format->NewDoc(0, true, false);
  const uint32_t first = format->NewPage(doc, 14400, 14400);
  const uint32_t second = format->NewPage(doc, 14400, 14400);
  uint32_t code = 0;
  CDsPage* one = format->GetPageById(doc, first, &code);
  CDsPage* two = format->GetPageById(doc, second, &code);
  AddAnnot(one, 11, DsRect{0, 0, 10, 10}, false);
  // A non-zero m_dwNameShowTime marks the annotation as a label, which neither list may contain.
  AddAnnot(one, 12, DsRect{0, 0, 10, 10}, false)->m_dwNameShowTime = 5;  // a label: skipped
  AddAnnot(two, 21, DsRect{0, 0, 10, 10}, false);
  ASSERT_EQ(format->SetCurrentPageInMultiPage(doc, first), 0u);
  cb_.Clear();
  // The refused switch must leave the current page and the callbacks alone, since exactly one
  // report of each kind is expected after the valid switch.
  EXPECT_EQ(format->SetCurrentPageInMultiPage(doc, 77), 440001102u);
  ASSERT_EQ(format->SetCurrentPageInMultiPage(doc, second), 0u);
  const auto deleted = cb_.Named("OnAnnotsDelete");
  const auto shown = cb_.Named("OnNewAnnot");
  ASSERT_EQ(deleted.size(), 1u);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(deleted[0].ids, std::vector<uint32_t>{11});
  EXPECT_EQ(shown[0].ids, std::vector<uint32_t>{21});
}

TEST_F(FormatTest, OwnerLabelHidesAfterThreeSecondsAtTheNextTick) {
  CDsFormat* format = Make(&cb_);
  format->m_surfaceWidth = 9000;
  format->m_surfaceHeight = 9000;
  format->m_surfaceId = NewPixels(1000, 1000);
  const uint32_t doc = format->NewDoc(0, true, false);
  const uint32_t page_id = format->NewPage(doc, 9000, 9000);
  ASSERT_EQ(format->SetCurrentPage(doc, page_id), 0u);
  // This beat uses up the redraw that SetCurrentPage asked for, so later notifications can be put
  // down to the label.
  Beat(100);  // the first redraw
  cb_.Clear();
  uint32_t code = 0;
  TestDrawingAnnotation* label = AddAnnot(format->GetPageById(doc, page_id, &code), 5, DsRect{0, 0, 10, 10}, false);
  // The limit is strict: at an age of exactly 3000 ms the label stays and nothing is drawn.
  label->m_dwNameShowTime = get_tick_count() + 100 - 3000;  // 3000 ms old at the next tick
  Beat(100);
  EXPECT_NE(label->m_dwNameShowTime, 0u) << "3000 ms: still shown";
  EXPECT_EQ(cb_.Count("OnSurfaceDataNotify"), 0u);
  // One more tick adds 100 ms of age and this line takes 99 away, so the age becomes 3000 + 100 -
  // 99 = 3001.
  label->m_dwNameShowTime += 99;  // 3001 ms old at the next tick
  Beat(100);
  EXPECT_EQ(label->m_dwNameShowTime, 0u);
  EXPECT_TRUE(label->m_bInvisible);
  EXPECT_EQ(cb_.Count("OnSurfaceDataNotify"), 1u) << "hidden and redrawn at that tick";
}

TEST_F(FormatTest, IdleTickNeitherDrawsNorAllocates) {
  CDsFormat* format = Make(&cb_);
  format->m_surfaceWidth = 9000;
  format->m_surfaceHeight = 9000;
  format->m_surfaceId = NewPixels(1000, 1000);
  const uint32_t doc = format->NewDoc(0, true, false);
  const uint32_t page_id = format->NewPage(doc, 9000, 9000);
  uint32_t code = 0;
  CDsPage* page = format->GetPageById(doc, page_id, &code);
  // Fifty annotations give the tick a list to look through, so an allocation made per annotation
  // would show in the count.
  for (uint32_t i = 0; i < 50; ++i) AddAnnot(page, 100 + i, DsRect{0, 0, 900, 900}, false);
  ASSERT_EQ(format->SetCurrentPage(doc, page_id), 0u);
  Beat(100);
  cb_.Clear();
  // The count starts after the first redraw and after cb_.Clear, so it covers the idle tick alone.
  rtc_testing::AllocScope scope;
  Beat(100);
  EXPECT_EQ(scope.Count(), 0u);
  EXPECT_EQ(cb_.Count("OnSurfaceDataNotify"), 0u);
}

TEST_F(FormatTest, SurfaceAccess) {
  CDsFormat* format = Make(nullptr);
  format->m_surfaceId = NewPixels(10, 10);
  format->m_surfaceWidth = 90;
  format->m_surfaceHeight = 45;
  int32_t w = 0, h = 0;
  // With 1 as the last argument no buffer is handed out, but the size is still written. With 0 the
  // pixels are returned, and the size pointers may be null. Each lock is paired with an unlock of
  // the same value, even when it gave null.
  EXPECT_EQ(format->LockSurfaceBuffer(&w, &h, 1), nullptr);
  EXPECT_EQ(w, 90);
  EXPECT_EQ(h, 45);
  format->UnlockSurfaceBuffer(1);
  uint8_t* pixels = format->LockSurfaceBuffer(nullptr, nullptr, 0);
  EXPECT_NE(pixels, nullptr);
  format->UnlockSurfaceBuffer(0);
  EXPECT_EQ(format->Reserved53(), 0u);
}

// The timer ticks on its engine's thread while another thread changes the
// model: m_csFormat must keep them apart (checked under ThreadSanitizer).
TEST_F(FormatTest, TimerTickAndOperationsOnTwoThreads) {
  // An engine whose thread is the one that beats it first.
  delete engine_;
  // The engine is replaced before Make, so the model is created while the new engine is in place.
  // From here on just the engine thread may call Beat.
  engine_ = new MC_Attached_Server_Engine(MC_NC_ENGINE_NAME);
  engine_->set_timeout(50, 0);
  CDsFormat* format = Make(&cb_);
  format->m_surfaceWidth = 9000;
  format->m_surfaceHeight = 9000;
  format->m_surfaceId = NewPixels(200, 200);
  std::atomic<bool> stop{false};
  std::atomic<int> beats{0};
  std::thread engine_thread([&] {
    while (!stop.load()) {
      Beat(100);
      beats.fetch_add(1);
    }
  });
  int rounds = 0;
  // The loop runs until both sides have reached 50, and the deadline ends it if one of them makes
  // too little progress.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Both sides make progress: ticks while operations run and the reverse.
  while ((beats.load() < 50 || rounds < 50) && std::chrono::steady_clock::now() < deadline) {
    const uint32_t doc = format->NewDoc(0, true, false);
    const uint32_t page = format->NewPage(doc, 9000, 9000);
    (void)format->SetCurrentPage(doc, page);
    (void)format->NewPage(doc, 9000, 9000);
    (void)format->DeletePage(doc, page);
    // Deleting every third document mixes removals of a whole document with those of a page, while
    // the others stay and the list keeps growing under the ticks.
    if (rounds % 3 == 0) (void)format->DeleteDoc(doc);
    ++rounds;
  }
  stop = true;
  // The thread uses the model, the engine and local variables by reference, so it must have ended
  // before the test returns and the fixture tears them down.
  engine_thread.join();
  EXPECT_GE(beats.load(), 50) << "the engine ticked while operations ran";
  EXPECT_GE(rounds, 50);
}

}  // namespace ds_format_test
