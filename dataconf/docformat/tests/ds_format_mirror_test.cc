// Two models kept in step: what a user draws, writes, points at, moves,
// resizes and deletes on model A with the editing operations is serialised
// from A's reports and received by model B, as document sharing does
// through the conference registry. Both draw on real surfaces at their
// redraw timers' ticks; B's display must then be A's, apart from the
// owner-name label B shows for A's first stroke, and once that label has
// gone (after three seconds) exactly A's, as ImageMagick's compare sees it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dataconf/docformat/ds_format.h"
#include "dataconf/docformat/mge_pic_helpers.h"
#include "dataconf/docformat/testing/ds_format_test_util.h"
#include "dataconf/docformat/testing/mge_test_util.h"
#include "support/testing/temp_dir.h"

namespace ds_format_mirror_test {

using ds_testing::FormatTest;
using ds_testing::RecordingFormatCB;
using surface_testing::BmpPixel;
using surface_testing::Pixel;

constexpr int kWidthPx = 300;
constexpr int kHeightPx = 200;
constexpr int32_t T = 9;  // twips per pixel of the test device
constexpr uint64_t kUserA = 100;
constexpr uint64_t kUserB = 200;

// A's receiver: every report of a new or changed annotation is serialised
// from A and received by B; deletions are repeated on B.
class Mirror : public RecordingFormatCB {
 public:
  void OnNewAnnot(uint64_t sharer, uint32_t docId, uint32_t pageId, const uint32_t* ids, uint32_t count) override {
    RecordingFormatCB::OnNewAnnot(sharer, docId, pageId, ids, count);
    Carry(docId, pageId, ids, count, false);
  }
  void OnAnnotsEdit(uint64_t sharer, uint32_t docId, uint32_t pageId, const uint32_t* ids, uint32_t count,
                    uint32_t flag) override {
    RecordingFormatCB::OnAnnotsEdit(sharer, docId, pageId, ids, count, flag);
    Carry(docId, pageId, ids, count, true);
  }
  void OnAnnotsDelete(uint64_t sharer, uint32_t docId, uint32_t pageId, const uint32_t* ids,
                      uint32_t count) override {
    RecordingFormatCB::OnAnnotsDelete(sharer, docId, pageId, ids, count);
    if (to == nullptr || count == 0) return;
    if (docId == 0 && pageId == 0) {
      for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(to->DeleteAnnot(0, 0, ids[i]), DS_OK);
    } else {
      EXPECT_EQ(to->DeleteAnnots(docId, pageId, ids, static_cast<int32_t>(count)), DS_OK);
    }
  }

  CDsFormat* from = nullptr;
  CDsFormat* to = nullptr;

 private:
  // A new annotation travels whole, a changed one as its header (the
  // bounds). A laser pointer (document 0, page 0) is written bound to A's
  // current page and received for that page.
  void Carry(uint32_t docId, uint32_t pageId, const uint32_t* ids, uint32_t count, bool header) {
    if (from == nullptr || to == nullptr) return;
    uint32_t cur_doc = docId;
    uint32_t cur_page = pageId;
    if (docId == 0 && pageId == 0) from->GetCurrentPage(&cur_doc, &cur_page);
    for (uint32_t i = 0; i < count; ++i) {
      CMufArchive ar(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
      ASSERT_EQ(from->SerializePageAnnot(docId, pageId, ids[i], &ar, header, 0), DS_OK);
      ar.Seek(0, MUF_SEEK_BEGIN);
      ASSERT_EQ(to->OnRecvPageAnnotData(&ar, cur_doc, cur_page, ids[i], 0, false), DS_OK);
    }
  }
};

// B's receiver: asked for an owner's name, it labels the annotation.
class Labeller : public RecordingFormatCB {
 public:
  void OnAnnoAddAnnotNameDisPlay(AnnotNameInfo* info) override {
    ++asked;
    std::snprintf(info->name, sizeof(info->name), "%s", "Alice");
    EXPECT_EQ(model->AddAnnotNameDisplay(info), DS_OK);
    labelled = info->annotId;
  }
  CDsFormat* model = nullptr;
  int asked = 0;
  uint32_t labelled = 0;
};

class MirrorTest : public FormatTest {
 protected:
  void SetUp() override {
    FormatTest::SetUp();
    // A's records carry creator 0, so their user number travels with them
    // (a record with a creator keeps the reader's own user number).
    a_ = Make(&mirror_, 0);
    b_ = static_cast<CDsFormat*>(CreateDsFormat(&labeller_, 8, 0xFF0000FF, 100, false, false, true));
    labeller_.model = b_;
    mirror_.from = a_;
    mirror_.to = b_;
    a_->SetMyUserNo(kUserA);
    b_->SetMyUserNo(kUserB);
    b_->SetAnnoNameDisplayCtrl(true);
    for (CDsFormat* f : {a_, b_}) {
      f->m_surfaceWidth = kWidthPx * T;
      f->m_surfaceHeight = kHeightPx * T;
      f->m_surfaceId = NewPixels(kWidthPx, kHeightPx);
      f->m_bgColor = 0xFFFFFFFF;
    }
    doc_ = a_->NewDoc(1, true, false);
    page_ = a_->NewPage(doc_, kWidthPx * T, kHeightPx * T);
    ASSERT_EQ(a_->SetPagePixelSize(doc_, page_, kWidthPx, kHeightPx), DS_OK);
    ASSERT_EQ(a_->SetPagePPI(doc_, page_, 160, 160), DS_OK);
    CMufArchive ar(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
    ASSERT_EQ(a_->SerializeDocHeader(doc_, &ar), DS_OK);
    ASSERT_EQ(a_->SerializePageHeader(doc_, page_, &ar), DS_OK);
    ar.Seek(0, MUF_SEEK_BEGIN);
    ASSERT_EQ(b_->OnRecvDocHeaderData(&ar, doc_), DS_OK);
    ASSERT_EQ(b_->OnRecvPageHeaderData(&ar, doc_, page_), DS_OK);
    ASSERT_EQ(a_->SetCurrentPage(doc_, page_), DS_OK);
    ASSERT_EQ(b_->SetCurrentPage(doc_, page_), DS_OK);
  }
  void TearDown() override {
    // B first: A's reports reach B until A is gone.
    mirror_.to = nullptr;
    if (b_ != nullptr) DestroyDsFormat(b_);
    b_ = nullptr;
    FormatTest::TearDown();
  }
  uint32_t Stroke(int32_t subtype, std::vector<DsPoint> points) {
    EXPECT_EQ(a_->CreateAnnotStart(doc_, page_, DS_ANNOT_DRAWING, subtype, points[0]), DS_OK);
    for (size_t i = 1; i < points.size(); ++i) EXPECT_EQ(a_->CreateAnnotUpdateData(&points[i]), DS_OK);
    return a_->CreateAnnotDone(false);
  }
  std::vector<uint8_t> Shown(CDsFormat* f) {
    int size = 0;
    const uint8_t* bmp = getImageAsBMP(f->m_surfaceId, &size);
    EXPECT_NE(bmp, nullptr);
    return bmp != nullptr ? std::vector<uint8_t>(bmp, bmp + size) : std::vector<uint8_t>();
  }
  // ImageMagick's count of differing pixels between the two displays.
  std::string CompareAe() {
    const std::string a_file = dir_.File("a.bmp");
    const std::string b_file = dir_.File("b.bmp");
    mge_testing::WriteFile(a_file, Shown(a_));
    mge_testing::WriteFile(b_file, Shown(b_));
    int status = 0;
    return mge_testing::Run("/usr/bin/compare -metric AE " + a_file + " " + b_file + " null: 2>&1", &status);
  }
  // The pixels where the two displays differ, as a bounding box (x0, y0,
  // x1, y1); all -1 when they are the same.
  std::vector<int> DiffBox() {
    const std::vector<uint8_t> a = Shown(a_);
    const std::vector<uint8_t> b = Shown(b_);
    std::vector<int> box{-1, -1, -1, -1};
    for (int y = 0; y < kHeightPx; ++y) {
      for (int x = 0; x < kWidthPx; ++x) {
        if (BmpPixel(a.data(), x, y) == BmpPixel(b.data(), x, y)) continue;
        if (box[0] < 0) box = {x, y, x, y};
        box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
      }
    }
    return box;
  }

  rtc_testing::TempDir dir_{"ds_format_mirror"};
  Mirror mirror_;
  Labeller labeller_;
  CDsFormat* a_ = nullptr;
  CDsFormat* b_ = nullptr;
  uint32_t doc_ = 0;
  uint32_t page_ = 0;
};

TEST_F(MirrorTest, TwoModelsInStepDrawTheSamePage) {
  if (!mge_testing::HaveTool("/usr/bin/compare")) GTEST_SKIP() << "ImageMagick's compare is not installed";
  // A text, two strokes and a rectangle, made on A. B asks for a name for
  // each (the text gets no label); the latest label hides the earlier ones.
  DsRect text_rect{160 * T, 20 * T, 280 * T, 50 * T};
  AnnotTextInfo text{&text_rect, "Hello", "Sans", 0x0000FFFF, 14};
  uint32_t text_id = 0;
  ASSERT_EQ(a_->AnnotTextCreate(doc_, page_, &text, &text_id), DS_OK);
  const uint32_t first = Stroke(1, {{30 * T, 40 * T}, {90 * T, 60 * T}, {150 * T, 45 * T}});
  ASSERT_NE(first, 0u);
  const uint32_t rect = Stroke(3, {{40 * T, 110 * T}, {120 * T, 170 * T}});
  ASSERT_NE(rect, 0u);
  const uint32_t second = Stroke(1, {{180 * T, 120 * T}, {220 * T, 150 * T}, {270 * T, 130 * T}});
  ASSERT_NE(second, 0u);
  EXPECT_EQ(labeller_.asked, 4);
  EXPECT_EQ(labeller_.labelled, second);
  const std::vector<uint8_t> png = mge_testing::SolidPng(12, 12, 0, 0, 255);
  ASSERT_EQ(a_->LaserPointerCreate({12 * T, 12 * T}, false, 0, kPicFormatKept, png.data(),
                                   static_cast<int32_t>(png.size()), 12, 12, {0, 0}),
            DS_OK);
  ASSERT_EQ(a_->LaserPointerMove({250 * T, 90 * T}), DS_OK);
  ASSERT_EQ(b_->m_pLaserPointers.size(), 1u) << "the laser pointer reached B";
  EXPECT_EQ(b_->m_pLaserPointers[0]->GetPage(), b_->m_pCurPage) << "bound to B's current page";

  Beat(100);
  // B shows A's page plus the label of A's latest stroke, next to its end.
  const std::vector<int> box = DiffBox();
  ASSERT_GE(box[0], 0) << "B shows its owner label";
  CDsAnnotation* labelled = b_->GetAnnotById(b_->m_pCurPage, labeller_.labelled);
  ASSERT_NE(labelled, nullptr);
  CDsAnnotation* label = b_->GetAnnotById(b_->m_pCurPage, labelled->m_associatedRectAnnoId);
  ASSERT_NE(label, nullptr);
  const DsRect near{label->m_rcBounds.left / T - 2, label->m_rcBounds.top / T - 2, label->m_rcBounds.right / T + 40,
                    label->m_rcBounds.bottom / T + 20};
  EXPECT_GE(box[0], near.left);
  EXPECT_GE(box[1], near.top);
  EXPECT_LE(box[2], near.right);
  EXPECT_LE(box[3], near.bottom);

  // The drawing layer places every text in the last rounded box drawn in
  // the process (the label's), whichever model drew it; A redraws in the
  // same tick as B, in full, so that both place "Hello" after the same box.
  a_->InvalidatePagePicture();
  a_->RedrawCurrentPage();
  Beat(3001);
  EXPECT_EQ(CompareAe(), "0") << "once the label is gone B's display is A's";


  // A move, a resize and a deletion, mirrored the same way.
  ASSERT_EQ(a_->EditAnnotStart(doc_, page_, &first, 1, first, 1, {60 * T, 50 * T}), DS_OK);
  ASSERT_EQ(a_->EditAnnotUpdate({70 * T, 80 * T}), DS_OK);
  ASSERT_EQ(a_->EditAnnotDone(false), DS_OK);
  ASSERT_EQ(a_->SelectAnnot(doc_, page_, rect), DS_OK);
  ASSERT_EQ(a_->UnSelectAnnot(doc_, page_, rect), DS_OK);
  ASSERT_EQ(a_->EditAnnotStart(doc_, page_, &rect, 1, rect, DS_HIT_BOTTOM_RIGHT, {120 * T, 170 * T}), DS_OK);
  ASSERT_EQ(a_->EditAnnotUpdate({140 * T, 185 * T}), DS_OK);
  ASSERT_EQ(a_->EditAnnotDone(false), DS_OK);
  ASSERT_EQ(a_->DeleteAnnot(doc_, page_, second), DS_OK);
  const uint32_t gone[] = {second};
  ASSERT_EQ(b_->DeleteAnnots(doc_, page_, gone, 1), DS_OK) << "the deletion repeated on B";
  Beat(100);
  EXPECT_EQ(CompareAe(), "0") << "after the move, the resize and the deletion";
  EXPECT_EQ(b_->GetAnnotById(b_->m_pCurPage, second), nullptr);

  ASSERT_EQ(a_->LaserPointerStop(), DS_OK);
  EXPECT_TRUE(b_->m_pLaserPointers.empty());
  Beat(100);
  EXPECT_EQ(CompareAe(), "0") << "after the laser pointer stopped";
}

}  // namespace ds_format_mirror_test
