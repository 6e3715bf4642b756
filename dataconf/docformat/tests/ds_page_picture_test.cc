// The kept page picture: a redraw from it must give exactly the pixels of a
// full redraw, and every change it cannot serve must draw the page in full.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dataconf/docformat/ds_format.h"
#include "dataconf/docformat/testing/ds_format_test_util.h"
#include "dataconf/docformat/testing/ds_sample_doc.h"
#include "dataconf/docformat/testing/ds_test_kinds.h"

namespace {

using ds_testing::FormatTest;

constexpr int32_t kPagePixels = 1000;
// Enough strokes for the fixed indexes the cases use, the highest being 30.
constexpr int32_t kStrokes = 40;

class PagePictureTest : public FormatTest {
 public:
  // The cases below change the page through these.
  using FormatTest::Beat;
  using FormatTest::format_;

  // A current page of strokes (every shape type), drawn once by the timer.
  void MakePage() {
    // Size and surface are set before the pages are made, and the strokes are added before the
    // page becomes current. The final Beat draws it, so a kept picture exists before a case takes
    // its counts.
    format_ = Make(&cb_);
    const int32_t twips = static_cast<int32_t>(kPagePixels * surface_testing::kTwipsPerPixel);
    format_->m_surfaceWidth = twips;
    format_->m_surfaceHeight = twips;
    format_->m_surfaceId = NewPixels(kPagePixels, kPagePixels);
    doc_ = format_->NewDoc(0, true, false);
    page_id_ = format_->NewPage(doc_, twips, twips);
    // Stays empty; it is there for the case that switches pages.
    other_page_id_ = format_->NewPage(doc_, twips, twips);
    uint32_t code = 0;
    page_ = format_->GetPageById(doc_, page_id_, &code);
    for (int32_t i = 0; i < kStrokes; ++i) AddStroke(static_cast<uint32_t>(i));
    ASSERT_EQ(format_->SetCurrentPage(doc_, page_id_), 0u);
    Beat(100);
  }
  // The seed picks the shape type by its remainder, so consecutive seeds run through the whole
  // table. By default the page gives the stroke the next order, on top; with keep_order the given
  // z_order decides, and a low one puts it below the others.
  CDsAnnotation* AddStroke(uint32_t seed, bool keep_order = false, int32_t z_order = 0) {
    const uint16_t type = ds_testing::kSampleShapeTypes[seed % std::size(ds_testing::kSampleShapeTypes)];
    CDsAnnotation* stroke = ds_testing::SampleStroke(page_->m_pDoc, page_, type, 50, seed);
    if (keep_order) stroke->SetZOrder(z_order);
    page_->AddAnnot(stroke, keep_order);
    return stroke;
  }
  // The index follows the drawing order, with the top annotation last. Removing one shifts those
  // after it, so an index is good only until the next change.
  CDsAnnotation* AnnotAt(int32_t index) { return static_cast<CDsAnnotation*>(page_->m_AnnotDets.Table(0)->At(index)); }
  // Returns a copy, so that the pixels of two redraws can be held side by side.
  std::vector<uint8_t> Pixels() {
    int size = 0;
    const uint8_t* bmp = getImageAsBMP(format_->m_surfaceId, &size);
    return std::vector<uint8_t>(bmp, bmp + size);
  }
  // A redraw the next tick makes, and the pixels it drew.
  std::vector<uint8_t> TickRedraw() {
    format_->RedrawCurrentPage();
    Beat(100);
    return Pixels();
  }

  uint32_t doc_ = 0;
  uint32_t page_id_ = 0;
  uint32_t other_page_id_ = 0;
  CDsPage* page_ = nullptr;
};

size_t DifferingBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // Images of different sizes count as the larger size, which cannot be 0, so they never pass as
  // equal.
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

// Each change gets the fixture as a parameter because the lambdas sit in a table and capture
// nothing.
struct PictureCase {
  std::string name;
  std::function<void(PagePictureTest*)> change;
  bool from_kept_picture;  // the redraw may use the kept picture
};

// Each case is checked in two ways. The draw counters show which path the redraw took, and the
// comparison with a forced full redraw shows that its pixels are right. Neither is enough alone: a
// stale picture can be fast, and a needless full redraw looks correct.
TEST_F(PagePictureTest, RedrawFromKeptPictureEqualsFullRedrawAndChangesRedrawInFull) {
  const std::vector<PictureCase> cases = {
      {"nothing changed", [](PagePictureTest*) {}, true},
      {"strokes added on top",
       [](PagePictureTest* t) {
         // All five strokes are waiting when the tick comes, so one draw on top of the kept
         // picture has to take them all.
         for (uint32_t s = 100; s < 105; ++s) t->AddStroke(s);
       },
       true},
      {"a stroke inserted below the others", [](PagePictureTest* t) { t->AddStroke(200, true, 1); }, false},
      {"a stroke deleted", [](PagePictureTest* t) { t->page_->RemoveAnnot(t->AnnotAt(7)); }, false},
      {"the top stroke deleted and another added",
       [](PagePictureTest* t) {
         // The count is 40 before and after, so a picture that compared only the number of
         // annotations would miss this change.
         const int32_t top = t->page_->m_AnnotDets.Table(0)->Count() - 1;
         t->page_->RemoveAnnot(t->AnnotAt(top));
         t->AddStroke(300);
       },
       false},
      {"a stroke recoloured in place",
       [](PagePictureTest* t) {
         auto* stroke = static_cast<ds_testing::TestDrawingAnnotation*>(t->AnnotAt(3));
         stroke->shape.m_pen.m_Color = 0x00FF00FF;
         // The colour is written straight into the shape, past the page and the format, so the
         // case has to drop the kept picture itself.
         t->format_->InvalidatePagePicture();
       },
       false},
      {"an owner label hidden by the timer",
       [](PagePictureTest* t) {
         // The label starts now, and the long beat lets its time run out, so it is the timer that
         // takes it off the page.
         t->AnnotAt(5)->m_dwNameShowTime = get_tick_count();
         t->Beat(3001);
       },
       false},
      {"moved with the editor",
       [](PagePictureTest* t) {
         const uint32_t id = t->AnnotAt(4)->GetDeID();
         // The editor calls depend on their order: start names the annotations and the handle,
         // update moves the point, done ends the edit. The next case differs in the handle, which
         // makes it a resize.
         ASSERT_EQ(t->format_->EditAnnotStart(t->doc_, t->page_id_, &id, 1, id, 8, {0, 0}), 0u);
         ASSERT_EQ(t->format_->EditAnnotUpdate({900, 600}), 0u);
         ASSERT_EQ(t->format_->EditAnnotDone(false), 0u);
       },
       false},
      {"resized with the editor",
       [](PagePictureTest* t) {
         const uint32_t id = t->AnnotAt(6)->GetDeID();
         ASSERT_EQ(t->format_->EditAnnotStart(t->doc_, t->page_id_, &id, 1, id, DS_HIT_BOTTOM_RIGHT, {0, 0}), 0u);
         ASSERT_EQ(t->format_->EditAnnotUpdate({1200, 900}), 0u);
         ASSERT_EQ(t->format_->EditAnnotDone(false), 0u);
       },
       false},
      {"selected and unselected",
       [](PagePictureTest* t) {
         ASSERT_EQ(t->format_->SelectAnnot(t->doc_, t->page_id_, t->AnnotAt(8)->GetDeID()), 0u);
         // The ticks between the steps give each selection state a chance to be drawn, so the last
         // step changes a page already shown with a selection.
         t->Beat(100);
         const uint32_t ids[] = {t->AnnotAt(8)->GetDeID(), t->AnnotAt(9)->GetDeID()};
         ASSERT_EQ(t->format_->SelectAnnots(t->doc_, t->page_id_, ids, 2, 1, 0, true), 0u);
         t->Beat(100);
         ASSERT_EQ(t->format_->UnSelectAnnot(t->doc_, t->page_id_, ids[0]), 0u);
       },
       false},
      {"a text edited",
       [](PagePictureTest* t) {
         DsRect rect{1000, 1000, 6000, 2000};
         const AnnotTextInfo text{&rect, "before", "Sans", 0x0000FFFF, 14};
         uint32_t id = 0;
         ASSERT_EQ(t->format_->AnnotTextCreate(t->doc_, t->page_id_, &text, &id), 0u);
         t->Beat(100);
         // Gives no rectangle and no font name; only the text, colour and size are new.
         const AnnotTextInfo edited{nullptr, "after", nullptr, 0xFF0000FF, 20};
         ASSERT_EQ(t->format_->AnnotTextUpdate(t->doc_, t->page_id_, id, &edited, false), 0u);
       },
       false},
      {"a user's second owner label hides the first",
       [](PagePictureTest* t) {
         t->page_->m_PageHeader.m_sizePageFramePixel = {kPagePixels, kPagePixels};
         uint32_t ids[2] = {};
         for (uint32_t& id : ids) {
           ASSERT_EQ(t->format_->CreateAnnotStart(t->doc_, t->page_id_, DS_ANNOT_DRAWING, 1, {3000, 3000}), 0u);
           const DsPoint end{6000, 4500};
           ASSERT_EQ(t->format_->CreateAnnotUpdateData(&end), 0u);
           // Done returns the id of the new annotation, or 0 if none was made.
           id = t->format_->CreateAnnotDone(false);
           ASSERT_NE(id, 0u);
           // Taken through its record, as a received stroke is.
           CDsAnnotation* made = t->format_->GetAnnotById(t->page_, id);
           // The clone takes the original's place under the same id, so the ids kept above stay
           // usable. The list no longer holds the original, which is then released here.
           ASSERT_TRUE(t->page_->m_AnnotDets.ReplaceDe(made, made->Clone()));
           made->Release();
         }
         AnnotNameInfo first{5, "Alice", t->doc_, t->page_id_, ids[0], 0, 0};
         ASSERT_EQ(t->format_->AddAnnotNameDisplay(&first), 0u);
         // The first label has to be drawn before the second one is added. Both belong to user 5,
         // so the second takes away the first, something that drawing on top cannot undo.
         t->Beat(100);
         AnnotNameInfo second{5, "Alice", t->doc_, t->page_id_, ids[1], 0, 0};
         ASSERT_EQ(t->format_->AddAnnotNameDisplay(&second), 0u);
       },
       false},
      {"the page background colour changed",
       [](PagePictureTest* t) {
         // Nothing invalidates the kept picture here, unlike in the recolouring case: the redraw
         // itself has to notice that the page header differs. The display origin case works the
         // same way.
         t->page_->m_PageHeader.m_bPageBgColor = true;
         t->page_->m_PageHeader.m_dwPageBgColor = 0xFFEECCFF;
       },
       false},
      {"the display origin moved",
       [](PagePictureTest* t) { t->page_->m_PageHeader.m_dispOrg = DsPoint{900, 450}; }, false},
      {"zoomed to 50 percent",
       [](PagePictureTest* t) {
         CDsDoc* doc = t->page_->m_pDoc;
         doc->m_zoomType = 4;
         doc->m_zoomPercent = 50;
         t->format_->SetZoomForCurPage();
       },
       false},
      {"another page shown and this one again",
       [](PagePictureTest* t) {
         ASSERT_EQ(t->format_->SetCurrentPage(t->doc_, t->other_page_id_), 0u);
         // This tick lets the other page be drawn before the first one returns.
         t->Beat(100);
         ASSERT_EQ(t->format_->SetCurrentPage(t->doc_, t->page_id_), 0u);
       },
       false},
  };
  for (const PictureCase& c : cases) {
    SCOPED_TRACE(c.name);
    MakePage();
    // The counters are compared as differences because MakePage has already drawn the page.
    const uint64_t full_before = format_->m_pagePicture.FullDraws();
    const uint64_t kept_before = format_->m_pagePicture.AppendDraws();
    c.change(this);
    const std::vector<uint8_t> drawn = TickRedraw();
    const uint64_t full = format_->m_pagePicture.FullDraws() - full_before;
    const uint64_t kept = format_->m_pagePicture.AppendDraws() - kept_before;
    if (c.from_kept_picture) {
      EXPECT_EQ(full, 0u) << "the kept picture should have served";
      EXPECT_EQ(kept, 1u);
    } else {
      // At least one, not exactly one, since some changes run ticks of their own and may draw in
      // full more than once.
      EXPECT_GE(full, 1u) << "the change must redraw the page in full";
    }
    // Dropping the kept picture forces a full redraw of the same page state, which serves as the
    // reference.
    format_->InvalidatePagePicture();
    const std::vector<uint8_t> reference = TickRedraw();
    EXPECT_EQ(DifferingBytes(drawn, reference), 0u) << "the redraw differs from a full redraw";
    DestroyDsFormat(format_);
    // The next case builds a new format and page, so no change carries over. Clearing the pointer
    // keeps the fixture from holding a destroyed format.
    format_ = nullptr;
    releaseSurface(1);
  }
}

// New strokes go under the frame of a multiple selection, as in a full
// redraw, and the frame moves with the selection.
TEST_F(PagePictureTest, StrokesAddedUnderAMultipleSelectionFrame) {
  MakePage();
  AnnotAt(2)->Select();
  AnnotAt(30)->Select();
  // Select was called on the annotations themselves, so the page has to work out its multiple
  // selection anew. Only then is the picture redrawn, with the frame, before the count below is
  // taken.
  page_->CompMulSelected();
  format_->InvalidatePagePicture();
  (void)TickRedraw();
  const uint64_t full_before = format_->m_pagePicture.FullDraws();
  for (uint32_t s = 400; s < 410; ++s) AddStroke(s);
  const std::vector<uint8_t> drawn = TickRedraw();
  // The pixel check alone would also pass if every redraw were a full one; the unchanged count
  // rules that out.
  EXPECT_EQ(format_->m_pagePicture.FullDraws(), full_before) << "the kept picture should have served";
  format_->InvalidatePagePicture();
  EXPECT_EQ(DifferingBytes(drawn, TickRedraw()), 0u) << "the redraw differs from a full redraw";
}

}  // namespace
