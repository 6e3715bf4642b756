// The model's surfaces, view and page bodies, and its queries and caller
// parameters.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "dataconf/docformat/ds_format.h"
#include "dataconf/docformat/testing/ds_format_test_util.h"
#include "dataconf/docformat/testing/mge_test_util.h"
#include "support/testing/temp_dir.h"

namespace ds_format_surface_test {

using ds_testing::FormatTest;

// Drives a document model through its public calls and checks three kinds of evidence: the
// returned code, the callbacks recorded in cb_, and the model's own fields and surface pixels. The
// shared fixture builds one shown page on a live surface and then clears the redraw flags and the
// recorded calls, so each test starts quiet. Drawing is deferred: most changes just raise
// m_bDelayDraw, so the tests lower that flag by hand between steps to see which call raised it.
// Ids such as doc_ + 1 or page_ + 1 stand for objects that do not exist.
constexpr uint32_t kWhite = 0xFFFFFFFF;

// One document with one page, current, on a model with a display surface.
class SurfaceModelTest : public FormatTest {
 protected:
  // The order matters: a page has to exist before it can be made current. SetCurrentPage and
  // SetDispSize leave redraw requests and callbacks behind, so the flags and cb_ are reset last. A
  // failed ASSERT here keeps the test body from running.
  void SetUp() override {
    FormatTest::SetUp();
    format_ = Make(&cb_);
    doc_ = format_->NewDoc(1, true, false);
    page_ = format_->NewPage(doc_, 9000, 5400);
    ASSERT_EQ(format_->SetCurrentPage(doc_, page_), DS_OK);
    ASSERT_EQ(format_->SetDispSize(DsSize{900, 540}, false, false), DS_OK);
    ASSERT_GT(format_->m_surfaceId, 0);
    format_->m_bDelayDraw = false;
    format_->m_bRedrawPending = false;
    cb_.Clear();
  }
  // Looks the page up again on each call and dereferences FindDoc unchecked, so doc_ must still be
  // in the model.
  CDsPage* Page() { return format_->FindDoc(doc_)->GetPageById(page_); }
  uint32_t doc_ = 0;
  uint32_t page_ = 0;
};

// The same size keeps the surface id, a different size makes a new surface, and a zero side drops
// it while still answering DS_OK. The second argument decides whether m_bDelayDraw is raised;
// m_bRedrawPending is raised even when that argument is false.
TEST_F(SurfaceModelTest, DisplaySizeKeepsReplacesOrDropsTheSurface) {
  const int32_t surface = format_->m_surfaceId;
  EXPECT_EQ(format_->SetDispSize(DsSize{900, 540}, false, false), DS_OK);
  EXPECT_EQ(format_->m_surfaceId, surface) << "same size: kept";
  EXPECT_TRUE(format_->m_bRedrawPending);
  EXPECT_FALSE(format_->m_bDelayDraw) << "nothing drawn yet";

  format_->m_bRedrawPending = false;
  EXPECT_EQ(format_->SetDispSize(DsSize{900, 540}, true, false), DS_OK);
  EXPECT_TRUE(format_->m_bDelayDraw) << "asked for a redraw";

  // The colour is changed after the first surface was made, so just a newly cleared surface can
  // show it. In 0x00FF00FF the bytes from the top are red 0, green 255, blue 0 and alpha 255.
  format_->m_bgColor = 0x00FF00FF;
  EXPECT_EQ(format_->SetDispSize(DsSize{450, 270}, false, false), DS_OK);
  ASSERT_GT(format_->m_surfaceId, 0);
  EXPECT_EQ(format_->m_surfaceWidth, 450);
  EXPECT_EQ(surface_testing::SurfacePixel(format_->m_surfaceId, 20, 20), (surface_testing::Pixel{0, 255, 0, 255}))
      << "cleared with the model's colour";

  EXPECT_EQ(format_->SetDispSize(DsSize{0, 270}, false, false), DS_OK) << "width 0";
  EXPECT_EQ(format_->m_surfaceId, 0) << "no surface kept";
}

TEST_F(SurfaceModelTest, FailedSurfaceIsRetriedWithTheNextSize) {
  // Too large for a BMP of 2 GiB: the drawing layer answers -1.
  EXPECT_EQ(format_->SetDispSize(DsSize{2000000000, 2000000000}, false, false), DS_ERR_INVALID);
  // The id 0 stands for no surface, so the -1 of the drawing layer must not end up in m_surfaceId.
  EXPECT_EQ(format_->m_surfaceId, 0) << "a failed creation is no surface";
  // SetUp used this same size. The shortcut that keeps a surface of unchanged size must therefore
  // not apply while there is no surface, or none would be made here.
  EXPECT_EQ(format_->SetDispSize(DsSize{900, 540}, false, false), DS_OK);
  EXPECT_GT(format_->m_surfaceId, 0) << "made on the next try";

  // The record surface follows the same rule, but CreateRecordSurface is judged here by the id it
  // leaves and not by a return value.
  format_->CreateRecordSurface(DsSize{2000000000, 2000000000});
  EXPECT_EQ(format_->m_recordSurfaceId, 0);
  format_->CreateRecordSurface(DsSize{900, 540});
  EXPECT_GT(format_->m_recordSurfaceId, 0);
  EXPECT_EQ(format_->ReleaseRecordSurface(), DS_OK);
  EXPECT_EQ(format_->m_recordSurfaceId, 0);
}

TEST_F(SurfaceModelTest, ZoomTypesOfDocumentAndPage) {
  // Type 5 is not stored as it is: it turns the always-full state on and becomes type 2, and
  // OnViewChange reports that stored 2 and not the 5 passed in.
  EXPECT_EQ(format_->SetZoom(doc_, 5, 100, true, false), DS_OK);
  EXPECT_EQ(format_->IsAlwaysFullDisp(doc_), 1u);
  EXPECT_EQ(format_->FindDoc(doc_)->m_zoomType, 2) << "always full shows the whole page";
  ASSERT_EQ(cb_.Count("OnViewChange"), 1u);
  EXPECT_EQ(cb_.Named("OnViewChange")[0].ids[0], 2u);
  // The call answers DS_OK although it changes nothing, so a caller cannot tell from the code that
  // the origin of 90 was dropped.
  EXPECT_EQ(format_->SetZoomPage(doc_, page_, 4, 250.0f, 90.0f, 45.0f), DS_OK);
  EXPECT_EQ(Page()->m_PageHeader.m_dispOrg.x, 0) << "an always-full document ignores page zoom";
  // An unknown document answers 0, the same as a document that is not always full.
  EXPECT_EQ(format_->IsAlwaysFullDisp(doc_ + 1), 0u);
  EXPECT_EQ(format_->SetZoom(doc_ + 1, 5, 100, false, false), DS_ERR_NO_DOC);

  // A second document is needed because the first is now always full and would ignore the page
  // zoom tested below.
  const uint32_t other = format_->NewDoc(2, false, false);
  const uint32_t other_page = format_->NewPage(other, 9000, 5400);
  EXPECT_EQ(format_->SetZoomReal(other, 6, 120, true, true), DS_ERR_ZOOM_TYPE);
  EXPECT_EQ(format_->FindDoc(other)->m_zoomType, 6) << "stored before it was refused";
  EXPECT_EQ(format_->SetZoomReal(other, 4, 150, false, false), DS_OK);
  EXPECT_EQ(format_->FindDoc(other)->m_zoomPercent, 150);
  // The origin is cut to whole units and not rounded, so 90.7 becomes 90, while the percentage
  // keeps its float value.
  EXPECT_EQ(format_->SetZoomPage(other, other_page, 4, 250.0f, 90.7f, 45.2f), DS_OK);
  CDsPage* zoomed = format_->FindDoc(other)->GetPageById(other_page);
  EXPECT_EQ(zoomed->m_PageHeader.m_dispOrg.x, 90);
  EXPECT_EQ(zoomed->m_zoomPercent, 250.0f);
}

TEST_F(SurfaceModelTest, OriginColoursAndOptionAskForRedrawsOnlyOnChange) {
  // With the fourth argument true the origin is reported even though it did not change; the redraw
  // depends on the change alone.
  EXPECT_EQ(format_->SetDispOrg(doc_, page_, DsPoint{0, 0}, true, false), DS_OK);
  EXPECT_EQ(cb_.Count("OnPageOrgChange"), 1u);
  EXPECT_FALSE(format_->m_bDelayDraw) << "unchanged origin";
  // The origin moves from 0 to 90, which is enough to ask for a redraw, also without a report.
  EXPECT_EQ(format_->SetDispOrg(doc_, page_, DsPoint{90, 0}, false, false), DS_OK);
  EXPECT_TRUE(format_->m_bDelayDraw);
  EXPECT_EQ(format_->SetDispOrg(doc_, page_ + 1, DsPoint{90, 0}, false, false), DS_ERR_NO_PAGE);

  format_->m_bDelayDraw = false;
  format_->SetBgColor(format_->m_bgColor);
  EXPECT_FALSE(format_->m_bDelayDraw) << "same colour";
  format_->SetBgColor(0x123456FF);
  EXPECT_TRUE(format_->m_bDelayDraw);

  format_->m_bDelayDraw = false;
  format_->SetDisplayOption(format_->m_displayOption);
  EXPECT_FALSE(format_->m_bDelayDraw);
  format_->SetDisplayOption(format_->m_displayOption + 1);
  EXPECT_TRUE(format_->m_bDelayDraw);

  // A page not shown takes its colour and leaves the surface alone.
  const uint32_t hidden = format_->NewPage(doc_, 9000, 5400);
  // The surface is painted white first, so a wrong clear with the hidden page's colour would show
  // up in the pixel read below.
  clearSurface(format_->m_surfaceId, kWhite);
  format_->m_bDelayDraw = false;
  format_->SetPageBgColor(doc_, hidden, 0x0000FFFF, true, false);
  CDsPage* hidden_page = format_->FindDoc(doc_)->GetPageById(hidden);
  EXPECT_TRUE(hidden_page->m_PageHeader.m_bPageBgColor);
  EXPECT_EQ(hidden_page->m_PageHeader.m_dwPageBgColor, 0x0000FFFFu);
  EXPECT_EQ(cb_.Count("OnPageBgColor"), 1u);
  EXPECT_FALSE(format_->m_bDelayDraw);
  EXPECT_EQ(surface_testing::SurfacePixel(format_->m_surfaceId, 20, 20), (surface_testing::Pixel{255, 255, 255, 255}));
  // The shown page: cleared at once and redrawn at the tick.
  format_->SetPageBgColor(doc_, page_, 0x0000FFFF, false, false);
  EXPECT_EQ(cb_.Count("OnPageBgColor"), 1u) << "no sync asked";
  EXPECT_TRUE(format_->m_bDelayDraw);
  // Pixel lists blue first: 0x0000FFFF has red 0, green 0, blue 255 and alpha 255, which reads
  // back as {255, 0, 0, 255}.
  EXPECT_EQ(surface_testing::SurfacePixel(format_->m_surfaceId, 20, 20), (surface_testing::Pixel{255, 0, 0, 255}));

  format_->SetNewDocPageSize(doc_, 800, 600, false);
  EXPECT_EQ(format_->FindDoc(doc_)->m_wbSize[0], 800u);
  EXPECT_EQ(cb_.Count("OnDocPageSize"), 1u) << "reported whatever bSync is";
  // An unknown document is passed over without a callback, so the count stays at 1.
  format_->SetNewDocPageSize(doc_ + 1, 800, 600, true);
  EXPECT_EQ(cb_.Count("OnDocPageSize"), 1u);

  format_->m_bDelayDraw = false;
  // FlushCurrentPage just raises the flag for a later tick, whereas RefreshSurface below draws and
  // notifies before it returns.
  format_->FlushCurrentPage();
  EXPECT_TRUE(format_->m_bDelayDraw);
  cb_.Clear();
  format_->RefreshSurface();
  EXPECT_EQ(cb_.Count("OnSurfaceDataNotify"), 1u) << "drawn at once";
  format_->RemoveLaserPointerByUser(99);
  // The one recorded call is the OnSurfaceDataNotify of RefreshSurface.
  EXPECT_EQ(cb_.Calls().size(), 1u) << "no laser pointer of that user: nothing fired";
}

TEST_F(SurfaceModelTest, PageBodiesFromPictures) {
  const std::vector<uint8_t> png = mge_testing::SolidPng(8, 6, 0, 0, 255);
  const uint32_t size = static_cast<uint32_t>(png.size());
  // With the last argument true NewPageDe answers 0 and leaves m_Dets empty. An unknown page also
  // gives 0, so 0 must never be used as an element id.
  EXPECT_EQ(format_->NewPageDe(doc_, page_, png.data(), size, 1, 8, 6, nullptr, true), 0u) << "not a page";
  EXPECT_EQ(Page()->m_Dets.GetDeCount(), 0u);
  EXPECT_EQ(format_->NewPageDe(doc_, page_ + 1, png.data(), size, 1, 8, 6, nullptr, false), 0u);
  const uint32_t body = format_->NewPageDe(doc_, page_, png.data(), size, 1, 8, 6, nullptr, false);
  ASSERT_NE(body, 0u);
  EXPECT_EQ(Page()->m_Dets.GetDe(body)->GetDeKind(), DS_DE_KIND_PAGE_BODY);

  const DsRect place{0, 0, 900, 900};
  EXPECT_EQ(format_->SetPageDe(doc_, page_, body, png.data(), size, 1, 8, 6, &place, true), DS_OK);
  // The flag has been false since SetUp, so this also shows that NewPageDe asked for no redraw.
  EXPECT_FALSE(format_->m_bDelayDraw) << "for the record only";
  EXPECT_EQ(format_->SetPageDe(doc_, page_, body, png.data(), size, 1, 8, 6, &place, false), DS_OK);
  EXPECT_TRUE(format_->m_bDelayDraw);
  // The position is the one passed as place; its right edge of 900 shows that the rectangle
  // reached the element.
  EXPECT_EQ(static_cast<CDsPageBodyDe*>(Page()->m_Dets.GetDe(body))->m_DeHeader.m_rcPos.right, 900);
  EXPECT_EQ(format_->SetPageDe(doc_, page_, body + 1, png.data(), size, 1, 8, 6, nullptr, false), DS_ERR_NO_DE);
  EXPECT_EQ(format_->SetPageDe(doc_ + 1, page_, body, png.data(), size, 1, 8, 6, nullptr, false), DS_ERR_NO_DOC);
}

TEST_F(SurfaceModelTest, SavedPictureOfTheCurrentPageAtScreenDensity) {
  ASSERT_EQ(format_->SetPagePixelSize(doc_, page_, 1001, 601), DS_OK);
  const std::string path = rtc_testing::ProcessTempDir() + "ds_format_saved_page.bmp";
  // A file left by an earlier run would let the fopen below succeed without a save.
  std::remove(path.c_str());
  EXPECT_EQ(format_->OnSaveAsPic(nullptr), DS_ERR_INVALID);
  EXPECT_EQ(format_->OnSaveAsPic(path.c_str()), DS_OK);
  // The release resets the id but leaves m_recordSurfaceWidth and m_recordSurfaceHeight at their
  // last values, which the loop below reads after each save.
  EXPECT_EQ(format_->m_recordSurfaceId, 0) << "released after the save";
  FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  char magic[2] = {};
  EXPECT_EQ(std::fread(magic, 1, 2, file), 2u);
  std::fclose(file);
  EXPECT_EQ(std::memcmp(magic, "BM", 2), 0);
  // The record surface, in twips at 163 dots per inch, holds the page's
  // whole pixel frame (odd sides made even) when a surface of that density
  // truncates it back to pixels: no column or row is lost.
  const float twipsPerPixel = 1440.0f / 163.0f;
  struct SaveCase { int32_t width, height, savedWidth, savedHeight; };
  // The factor is about 8.834 twips per pixel, so the stored side must not be cut down. A side of
  // 2 pixels is 17.67 twips: 17 would give 17 / 8.834 = 1.92, so 1 pixel, while 18 gives 2.04, so
  // 2. Likewise 1000 pixels are 8834.36 twips, and 8834 would lose a column.
  for (const SaveCase c : {SaveCase{1001, 601, 1000, 600}, SaveCase{640, 360, 640, 360},
                           SaveCase{1280, 720, 1280, 720}, SaveCase{2, 2, 2, 2}}) {
    ASSERT_EQ(format_->SetPagePixelSize(doc_, page_, c.width, c.height), DS_OK);
    EXPECT_EQ(format_->OnSaveAsPic(path.c_str()), DS_OK);
    EXPECT_EQ(static_cast<int32_t>(static_cast<float>(format_->m_recordSurfaceWidth) / twipsPerPixel), c.savedWidth)
        << c.width;
    EXPECT_EQ(static_cast<int32_t>(static_cast<float>(format_->m_recordSurfaceHeight) / twipsPerPixel), c.savedHeight)
        << c.height;
  }
  std::remove(path.c_str());

  EXPECT_EQ(format_->OnSaveAsPic("/nonexistent-dir/x.bmp"), DS_ERR_INVALID) << "file not opened";
  // SaveAsPic names its page by ids and reports an unknown document or page as DS_ERR_INVALID, not
  // with the more exact codes of the other calls.
  EXPECT_EQ(format_->SaveAsPic(doc_ + 1, page_, path.c_str()), DS_ERR_INVALID);
  EXPECT_EQ(format_->SaveAsPic(doc_, page_ + 1, path.c_str()), DS_ERR_INVALID);
  EXPECT_EQ(format_->SaveAsPic(doc_, page_, path.c_str()), DS_OK);
  std::remove(path.c_str());

  // OnSaveAsPic works on the current page, so deleting that page makes it fail even with a path
  // that worked before.
  ASSERT_EQ(format_->DeletePage(doc_, page_), DS_OK);
  EXPECT_EQ(format_->OnSaveAsPic(path.c_str()), DS_ERR_INVALID) << "no current page";
  EXPECT_EQ(format_->m_recordSurfaceId, 0) << "and no record surface left";
}

// --- Queries and parameters ------------------------------------------------------

TEST_F(SurfaceModelTest, DocumentAndPageQueries) {
  const uint32_t second = format_->NewDoc(2, false, false);
  const uint32_t page2 = format_->NewPage(doc_, 9000, 5400);
  EXPECT_EQ(format_->GetDocCount(), 2u);
  EXPECT_EQ(format_->GetDocIndex(second), 1u);
  // Calls that answer an index, a page number or a count use 0xFFFFFFFF for failure because 0 is a
  // valid answer; calls that answer an id use 0.
  EXPECT_EQ(format_->GetDocIndex(second + 1), 0xFFFFFFFFu);
  EXPECT_EQ(format_->GetDocIdByIndex(1), second);
  // With two documents the valid indexes are 0 and 1, so -1 and 2 test both ends of the range.
  EXPECT_EQ(format_->GetDocIdByIndex(-1), 0u);
  EXPECT_EQ(format_->GetDocIdByIndex(2), 0u);
  EXPECT_EQ(format_->IsDocExist(second), DS_OK);
  EXPECT_EQ(format_->IsDocExist(second + 1), DS_ERR_NO_DOC);
  EXPECT_EQ(format_->IsPageExist(doc_, page2), DS_OK);
  EXPECT_EQ(format_->IsPageExist(doc_, page2 + 1), DS_ERR_NO_PAGE);
  EXPECT_EQ(format_->IsPageExist(second + 1, page2), DS_ERR_NO_DOC);
  EXPECT_EQ(format_->GetPageCount(doc_), 2u);
  EXPECT_EQ(format_->GetPageCount(second + 1), 0xFFFFFFFFu);
  EXPECT_EQ(format_->GetPageNo(doc_, page2), 1u);
  EXPECT_EQ(format_->GetPageNo(doc_, page2 + 1), 0xFFFFFFFFu);
  EXPECT_EQ(format_->GetPageNo(second + 1, page2), 0xFFFFFFFFu);
  EXPECT_EQ(format_->GetPageIdByNo(doc_, 1), page2);
  EXPECT_EQ(format_->GetPageIdByNo(doc_, 5), 0u);
  EXPECT_EQ(format_->GetPageIdByNo(second + 1, 0), 0u);
  uint32_t owner = 0;
  EXPECT_EQ(format_->GetDocOwner(doc_, &owner), DS_OK);
  EXPECT_EQ(owner, 7u);
  EXPECT_EQ(format_->GetDocOwner(second + 1, &owner), DS_ERR_NO_DOC);
}

TEST_F(SurfaceModelTest, PageInformationAndItsRefusals) {
  // 0x09 has bits 0 and 3 set; flag_a and flag_b are both expected as 1 from it.
  Page()->m_PageHeader.m_dwPageFlag = 0x09;
  ASSERT_EQ(format_->SetDispOrg(doc_, page_, DsPoint{90, 45}, false, false), DS_OK);
  WujDsPageInfo info;
  // The fill makes a field that GetPageInfo does not write stand out: reserved has to be set to 0
  // by the call itself.
  std::memset(&info, 0xAB, sizeof(info));
  ASSERT_EQ(format_->GetPageInfo(doc_, page_, &info), DS_OK);
  EXPECT_EQ(info.frame_width, 9000);
  EXPECT_EQ(info.origin_x, 90);
  EXPECT_EQ(info.reserved, 0u);
  EXPECT_EQ(info.flag_a, 1);
  EXPECT_EQ(info.flag_b, 1);
  EXPECT_EQ(info.zoom_percent_int, static_cast<int16_t>(info.zoom_percent));
  EXPECT_EQ(info.page_no, 0u);

  std::memset(&info, 0xAB, sizeof(info));
  WujDsPageInfo untouched;
  // Both records get the same fill over all their bytes, padding included, so memcmp can compare
  // them whole.
  std::memset(&untouched, 0xAB, sizeof(untouched));
  EXPECT_EQ(format_->GetPageInfo(doc_, page_ + 1, &info), DS_ERR_NO_PAGE);
  EXPECT_EQ(std::memcmp(&info, &untouched, sizeof(info)), 0) << "record untouched";
  EXPECT_EQ(format_->GetPageInfo(doc_ + 1, page_, &info), DS_ERR_NO_DOC);

  // A null record is refused before the lock: another thread holding it
  // does not hold the answer up.
  std::promise<void> held;
  std::promise<void> release;
  // The lock is taken and given back on this same thread, and held is set after the lock is owned,
  // so the call under test cannot run too early.
  std::thread holder([&] {
    format_->m_csFormat.lock();
    held.set_value();
    release.get_future().wait();
    format_->m_csFormat.unlock();
  });
  held.get_future().wait();
  std::future<uint32_t> answer = std::async(std::launch::async, [&] {
    return format_->GetPageInfo(doc_, page_, nullptr);
  });
  // The wait is limited and its result is just stored. The lock is then released in either case,
  // so a call stuck on it ends as a failed check and not as a hanging test.
  const bool answered = answer.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  release.set_value();
  holder.join();
  EXPECT_TRUE(answered) << "the null check waited for the lock";
  EXPECT_EQ(answer.get(), DS_ERR_NULL_OUTPUT);
}

TEST_F(SurfaceModelTest, DocumentAndCurrentPageInformation) {
  format_->SetNewDocPageSize(doc_, 800, 600, false);
  const uint32_t plain = format_->NewDoc(2, false, false);
  // Both documents get the same page size, so the difference in the table comes from the flag and
  // not from missing data.
  format_->SetNewDocPageSize(plain, 800, 600, false);
  ASSERT_EQ(format_->SetZoomReal(plain, 4, 150, false, false), DS_OK);
  struct Case {
    const char* name;
    uint32_t doc;
    uint8_t flag_a;
    uint32_t width;
  } cases[] = {
      {"whiteboard: page size written", doc_, 1, 800},
      {"flag bit 0 clear: first three fields only", plain, 0, 0xABABABAB},
  };
  for (const Case& c : cases) {
    WujDsDocInfo info;
    std::memset(&info, 0xAB, sizeof(info));
    ASSERT_EQ(format_->GetDocInfo(c.doc, &info), DS_OK) << c.name;
    EXPECT_EQ(info.flag_a, c.flag_a) << c.name;
    EXPECT_EQ(info.page_width, c.width) << c.name;
    // GetDocInfo leaves this field as the caller had it, so a caller has to initialise the record
    // before reading it.
    EXPECT_EQ(info.current_page_id, 0xABABABABu) << c.name << ": never written";
  }
  WujDsDocInfo info;
  ASSERT_EQ(format_->GetDocInfo(plain, &info), DS_OK);
  // The zoom type and percentage are filled in even for a document whose flag bit 0 is clear.
  EXPECT_EQ(info.zoom_type, 4);
  EXPECT_EQ(info.zoom_percent, 150);
  EXPECT_EQ(format_->GetDocInfo(plain, nullptr), DS_ERR_NULL_OUTPUT);
  EXPECT_EQ(format_->GetDocInfo(plain + 1, &info), DS_ERR_NO_DOC);

  ASSERT_EQ(format_->SetPagePPI(doc_, page_, 120, 96), DS_OK);
  WujDsWbPageInfo current{};
  ASSERT_EQ(format_->GetCurrentPageInfo(&current), DS_OK);
  EXPECT_EQ(current.ppi_x, 120);
  EXPECT_EQ(current.doc_id, doc_);
  EXPECT_EQ(current.page_id, page_);
  EXPECT_EQ(format_->GetCurrentPageInfo(nullptr), DS_ERR_NULL_OUTPUT);
}

TEST_F(SurfaceModelTest, CallerValuesUnderKeys) {
  int first = 1;
  int second = 2;
  // out starts as a real pointer, and is set back to one below, so that a nullptr read later must
  // have been written by the call.
  void* out = &first;
  EXPECT_EQ(format_->SetDocParam(doc_, 5, &first), DS_OK);
  // A second value under the same key replaces the first, so one entry remains.
  EXPECT_EQ(format_->SetDocParam(doc_, 5, &second), DS_OK);
  EXPECT_EQ(format_->FindDoc(doc_)->m_params.size(), 1u);
  EXPECT_EQ(format_->GetDocParam(doc_, 5, &out), DS_OK);
  EXPECT_EQ(out, &second);
  // Reading answers DS_OK for an unset key and even for a missing document, so callers must test
  // the pointer and not the code. Setting does report a missing document or page.
  EXPECT_EQ(format_->GetDocParam(doc_, 6, &out), DS_OK);
  EXPECT_EQ(out, nullptr) << "never set";
  out = &first;
  EXPECT_EQ(format_->GetDocParam(doc_ + 1, 5, &out), DS_OK);
  EXPECT_EQ(out, nullptr) << "no document";
  EXPECT_EQ(format_->SetDocParam(doc_ + 1, 5, &first), DS_ERR_NO_DOC)
      << "nothing stored: a caller handing over a reference must hear it";

  // Keys are signed, and a negative one works like any other.
  EXPECT_EQ(format_->SetPageParam(doc_, page_, -3, &first), DS_OK);
  EXPECT_EQ(format_->GetPageParam(doc_, page_, -3, &out), DS_OK);
  EXPECT_EQ(out, &first);
  EXPECT_EQ(format_->GetPageParam(doc_, page_ + 1, -3, &out), DS_OK);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(format_->SetPageParam(doc_, page_ + 1, -3, &first), DS_ERR_NO_PAGE);
  EXPECT_EQ(format_->SetPageParam(doc_ + 1, page_, -3, &first), DS_ERR_NO_DOC);

  const std::vector<uint8_t> png = mge_testing::SolidPng(2, 2, 0, 0, 255);
  const uint32_t body =
      format_->NewPageDe(doc_, page_, png.data(), static_cast<uint32_t>(png.size()), 1, 2, 2, nullptr, false);
  EXPECT_EQ(format_->SetDeAttribute(doc_, page_, body, 9, &second), DS_OK);
  EXPECT_EQ(Page()->m_Dets.GetDe(body)->m_params[9], &second);
  EXPECT_EQ(format_->SetDeAttribute(doc_, page_, body + 1, 9, &second), DS_ERR_NO_DE);
  EXPECT_EQ(format_->SetDeAttribute(doc_, page_ + 1, body, 9, &second), DS_ERR_NO_PAGE);
  // The two refused calls added nothing, so key 9 is still the single entry.
  EXPECT_EQ(Page()->m_Dets.GetDe(body)->m_params.size(), 1u);
}

}  // namespace ds_format_surface_test
