// The annotation editor of the model: creation, the selection outline,
// moving and resizing; hit tests, selection, deletion, texts, the own laser
// pointer and the default pens.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "dataconf/docformat/ds_annot_customer.h"
#include "dataconf/docformat/ds_annot_drawing.h"
#include "dataconf/docformat/ds_annot_text.h"
#include "dataconf/docformat/ds_format.h"
#include "dataconf/docformat/mge_pic_helpers.h"
#include "dataconf/docformat/testing/ds_format_test_util.h"
#include "dataconf/docformat/testing/mge_test_util.h"
#include "support/testing/alloc_counter.h"

namespace ds_format_edit_test {

using ds_testing::FormatCall;
using ds_testing::FormatTest;
using ds_testing::RecordingFormatCB;

// Also counts the page-header reports the base recorder leaves out.
class EditRecorder : public RecordingFormatCB {
 public:
  // The report goes into a counter of its own and not into the recorded calls, so the tests that
  // compare whole call lists are not affected by it.
  void OnPageHeaderUpdate(uint32_t, uint32_t, uint32_t) override { ++header_updates; }
  int header_updates = 0;
};

std::vector<std::string> Names(const std::vector<FormatCall>& calls) {
  std::vector<std::string> names;
  for (const FormatCall& call : calls) names.push_back(call.name);
  return names;
}

class EditTest : public FormatTest {
 protected:
  void SetUp() override {
    // The base fixture has to be set up before Make is called. The new page is not made current
    // here, so nothing is drawn until a test calls ShowPage. `page_` is a borrowed pointer that
    // holds as long as the page exists.
    FormatTest::SetUp();
    format_ = Make(&rec_);
    doc_ = format_->NewDoc(0, true, false);
    page_id_ = format_->NewPage(doc_, 14400, 14400);
    uint32_t code = 0;
    page_ = format_->GetPageById(doc_, page_id_, &code);
  }
  // Creation and editing share this one list. Starting either of them replaces what the other left
  // there.
  CDsAnnotations* Working() { return format_->m_workingSet.workingAnnots; }
  // A freehand stroke from `from` through `to`, made with the editor.
  uint32_t Stroke(DsPoint from, DsPoint to, int32_t subtype = 1) {
    EXPECT_EQ(format_->CreateAnnotStart(doc_, page_id_, DS_ANNOT_DRAWING, subtype, from), 0u);
    // The midpoint gives the stroke three points, so it has a point between its ends. A failed
    // step is reported but does not stop the helper, which then returns whatever CreateAnnotDone
    // gives, 0 when nothing was added.
    const DsPoint mid{(from.x + to.x) / 2, (from.y + to.y) / 2};
    EXPECT_EQ(format_->CreateAnnotUpdateData(&mid), 0u);
    EXPECT_EQ(format_->CreateAnnotUpdateData(&to), 0u);
    return format_->CreateAnnotDone(false);
  }
  // A rectangle drawing placed straight on the page with the given flags.
  uint32_t Placed(DsRect bounds, uint16_t flags, uint64_t user_no = 0) {
    auto* annot = new CDsAnnotDrawing(page_->m_pDoc, page_);
    annot->Create(6, bounds, nullptr, nullptr);
    // This path goes round the editor, so the helper itself has to end the creating state. Flags
    // and owner are set after Create, so that they are the values in force when the annotation
    // reaches the page. The ID is read after AddAnnot, once the annotation belongs to the
    // document.
    annot->m_bInCreating = false;
    annot->m_wFlag = flags;
    annot->m_userNo = user_no;
    page_->AddAnnot(annot, false);
    return annot->GetDeID();
  }
  CDsAnnotation* Annot(uint32_t id) { return format_->GetAnnotById(page_, id); }
  void ShowPage() {
    // 960 x 15 = 14,400, the width and height of the page from SetUp, so the page and the surface
    // have the same extent.
    format_->m_surfaceWidth = 960 * 15;
    format_->m_surfaceHeight = 960 * 15;
    format_->m_surfaceId = NewPixels(960, 960);
    ASSERT_EQ(format_->SetCurrentPage(doc_, page_id_), 0u);
    // Showing the page can itself ask for drawing and send notices. Clearing the flag and the
    // recorder afterwards lets a test count from zero.
    format_->m_bDelayDraw = false;
    rec_.Clear();
  }
  std::vector<uint8_t> Png() { return mge_testing::SolidPng(8, 8, 0, 0, 255); }

  EditRecorder rec_;
  uint32_t doc_ = 0;
  uint32_t page_id_ = 0;
  CDsPage* page_ = nullptr;
};

// --- Creation ----------------------------------------------------------------------------

TEST_F(EditTest, RefusedStartsKeepTheUnfinishedCreation) {
  ASSERT_EQ(format_->CreateAnnotStart(doc_, page_id_, DS_ANNOT_DRAWING, 1, {100, 100}), 0u);
  // The pointer is kept to compare identity: a refused start must leave this very object in place,
  // not an equal new one. All arguments therefore have to be checked before the old creation is
  // dropped.
  CDsAnnotation* unfinished = Working()->Member(0);
  struct Case {
    const char* name;
    uint32_t doc, page;
    int32_t type, subtype;
    uint32_t code;
  } cases[] = {
      {"drawing subtype 0", doc_, page_id_, DS_ANNOT_DRAWING, 0, DS_ERR_BAD_ARGUMENT},
      {"drawing subtype 16", doc_, page_id_, DS_ANNOT_DRAWING, 16, DS_ERR_BAD_ARGUMENT},
      {"text is not drawn", doc_, page_id_, DS_ANNOT_TEXT, 1, DS_ERR_BAD_ARGUMENT},
      {"custom type not registered", doc_, page_id_, DS_ANNOT_CUSTOMER, 999, DS_ERR_CUSTOM_TYPE},
      {"unknown document", doc_ + 1, page_id_, DS_ANNOT_DRAWING, 1, DS_ERR_NO_DOC},
      {"unknown page", doc_, page_id_ + 1, DS_ANNOT_DRAWING, 1, DS_ERR_NO_PAGE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_->CreateAnnotStart(c.doc, c.page, c.type, c.subtype, {1, 1}), c.code) << c.name;
    ASSERT_EQ(Working()->GetCount(), 1u) << c.name;
    EXPECT_EQ(Working()->Member(0), unfinished) << c.name;
    EXPECT_TRUE(format_->m_workingSet.bOwnCopies) << c.name;
  }
  // A new start deletes the unfinished one (the leak checker sees it).
  ASSERT_EQ(format_->CreateAnnotStart(doc_, page_id_, DS_ANNOT_DRAWING, 6, {5, 5}), 0u);
  ASSERT_EQ(Working()->GetCount(), 1u);
  // The annotation type carries the subtype in its upper 16 bits and the base type in the lower
  // ones, so subtype 6 adds 0x60000.
  EXPECT_EQ(Working()->Member(0)->GetAnnotType(), (6u << 16) | DS_ANNOT_DRAWING);
  // So does the start of an edit.
  const uint32_t placed = Placed({0, 0, 900, 900}, 0x30);
  ASSERT_EQ(format_->EditAnnotStart(doc_, page_id_, &placed, 1, placed, 1, {10, 10}), 0u);
  // A creation owns its annotation, which is not on a page yet. An edit works on annotations that
  // belong to the page, so the flag must be off, or ending the edit would delete them.
  EXPECT_FALSE(format_->m_workingSet.bOwnCopies);
  // The one annotation is the placed one; neither unfinished creation reached the page.
  EXPECT_EQ(page_->m_AnnotDets.GetDeCount(), 1u);
}

TEST_F(EditTest, HighlighterTakesTheHighlightPenOthersTheDrawingPen) {
  // The marker gets a colour of its own, so that a mix-up of the two default pens shows in the
  // comparison below.
  format_->m_defaultHighlightPen->m_Color = 0xFFFF0080;
  for (int32_t subtype : {1, 2, 6, 9}) {
    ASSERT_EQ(format_->CreateAnnotStart(doc_, page_id_, DS_ANNOT_DRAWING, subtype, {100, 100}), 0u);
    auto* drawing = static_cast<CDsAnnotDrawing*>(Working()->Member(0));
    const uint32_t expected = subtype == 2 ? 0xFFFF0080u : format_->m_defaultPen->m_Color;
    EXPECT_EQ(drawing->m_pen.m_Color, expected) << "subtype " << subtype;
  }
  // The loop leaves the last creation open, since a start only replaces the one before it.
  // Cancelling returns 0, as no annotation gets an ID.
  EXPECT_EQ(format_->CreateAnnotDone(true), 0u);
}

TEST_F(EditTest, StrokeOnTheShownPageIsDrawnAsItGrowsAndAddedWhenDone) {
  ShowPage();
  ASSERT_EQ(format_->CreateAnnotStart(doc_, page_id_, DS_ANNOT_DRAWING, 1, {1500, 1500}), 0u);
  for (int32_t i = 1; i <= 5; ++i) {
    const DsPoint p{1500 + 300 * i, 1500 + 150 * i};
    ASSERT_EQ(format_->CreateAnnotUpdateData(&p), 0u);
  }
  EXPECT_EQ(rec_.Count("OnSurfaceDataNotify"), 5u) << "one notice per pointer update";
  EXPECT_EQ(page_->m_AnnotDets.GetDeCount(), 0u) << "not on the page before it is done";
  // The return value is the new annotation's ID and not an error code. 0 stands for nothing added,
  // which is also what a second call gives once the creation is over.
  const uint32_t id = format_->CreateAnnotDone(false);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(rec_.Named("OnNewAnnot").back().ids, std::vector<uint32_t>{id});
  EXPECT_TRUE(format_->m_bDelayDraw);
  EXPECT_NE(Annot(id), nullptr);
  EXPECT_EQ(format_->CreateAnnotDone(false), 0u) << "nothing is being created any more";
  const DsPoint p{1, 1};
  EXPECT_EQ(format_->CreateAnnotUpdateData(&p), DS_ERR_INVALID);
  // The argument is checked before the state: with no creation running, a null pointer still gives
  // the argument error and not DS_ERR_INVALID.
  EXPECT_EQ(format_->CreateAnnotUpdateData(nullptr), DS_ERR_BAD_ARGUMENT);
}

TEST_F(EditTest, StrokeOnAPageNotShownDrawsNothingAndCancelLeavesThePage) {
  ASSERT_EQ(format_->CreateAnnotStart(doc_, page_id_, DS_ANNOT_DRAWING, 1, {100, 100}), 0u);
  const DsPoint p{900, 900};
  ASSERT_EQ(format_->CreateAnnotUpdateData(&p), 0u);
  // The annotation grows in the working set whether or not its page is shown; only the drawing and
  // its notice depend on the page being current.
  EXPECT_EQ(Working()->Member(0)->m_rcBounds.right, 900) << "the annotation grew";
  EXPECT_EQ(rec_.Count("OnSurfaceDataNotify"), 0u);
  EXPECT_EQ(format_->CreateAnnotDone(true), 0u);
  EXPECT_EQ(page_->m_AnnotDets.GetDeCount(), 0u);
  EXPECT_EQ(rec_.Count("OnNewAnnot"), 0u);
  EXPECT_EQ(Working()->GetCount(), 0u);
}

TEST_F(EditTest, PenPrintDrawingMarksThePageOnce) {
  for (int i = 0; i < 2; ++i) {
    // The second start finds the page flag already set and sends no further header report. The
    // flag is set by the start itself, since neither creation is brought to its end.
    ASSERT_EQ(format_->CreateAnnotStart(doc_, page_id_, DS_ANNOT_DRAWING, 12, {100, 100}), 0u);
  }
  EXPECT_NE(page_->m_PageHeader.m_dwPageFlag & DS_PAGE_FLAG_PEN_PRINT, 0u);
  EXPECT_EQ(rec_.header_updates, 1);
}

TEST_F(EditTest, ExclusiveAnnotationReplacesTheEarlierOneOfItsType) {
  const DsCustomTypeInput type{77, DS_ANNOT_FLAG_EXCLUSIVE | DS_ANNOT_FLAG_CANBESELECTED | DS_ANNOT_FLAG_MOVABLE};
  ASSERT_EQ(format_->RegCustomerAnnot(&type, 1), 0u);
  const std::vector<uint8_t> png = Png();
  uint32_t ids[2] = {};
  for (uint32_t& id : ids) {
    ASSERT_EQ(format_->CreateAnnotStart(doc_, page_id_, DS_ANNOT_CUSTOMER, 77, {100, 100}), 0u);
    AnnotCustomerInfo info{};
    // The refused update must leave the creation running, because the next update, with the
    // picture filled in, goes to the same annotation.
    EXPECT_EQ(format_->CreateAnnotUpdateData(&info), DS_ERR_INVALID) << "a picture without data";
    info.picFormat = kPicFormatKept;
    info.data = png.data();
    info.length = static_cast<uint32_t>(png.size());
    info.width = 8;
    info.height = 8;
    info.rect = {100, 100, 220, 220};
    ASSERT_EQ(format_->CreateAnnotUpdateData(&info), 0u);
    id = format_->CreateAnnotDone(false);
    ASSERT_NE(id, 0u);
  }
  const auto calls = rec_.Calls();
  // The earlier annotation is deleted and reported before the new one is announced, so a listener
  // does not see two annotations of an exclusive type at once.
  ASSERT_EQ(Names(calls), (std::vector<std::string>{"OnNewAnnot", "OnAnnotsDelete", "OnNewAnnot"}));
  EXPECT_EQ(calls[1].ids, std::vector<uint32_t>{ids[0]});
  EXPECT_EQ(calls[2].ids, std::vector<uint32_t>{ids[1]});
  EXPECT_EQ(Annot(ids[0]), nullptr);
  EXPECT_NE(Annot(ids[1]), nullptr);
  // The picture resources are kept outside the format object, so they are cleared here and do not
  // carry over into the next test.
  DsResourcesClearForTest();
}

// --- Selection outline ----------------------------------------------------------------------

TEST_F(EditTest, SelectionOutlineLivesFromStartToDone) {
  ShowPage();
  // Without an outline SelectUpdate and SelectDone succeed and do nothing. This differs from
  // CreateAnnotUpdateData and EditAnnotUpdate, which return DS_ERR_INVALID when nothing has been
  // started.
  EXPECT_EQ(format_->SelectUpdate({5, 5}), 0u) << "no outline: nothing";
  EXPECT_EQ(format_->SelectStart(doc_ + 1, page_id_, {0, 0}), DS_ERR_NO_DOC);
  ASSERT_EQ(format_->SelectStart(doc_, page_id_, {1000, 1000}), 0u);
  ASSERT_NE(format_->m_pSelectLine, nullptr);
  EXPECT_TRUE(page_->m_bSelecting);
  ASSERT_EQ(format_->SelectUpdate({3000, 2000}), 0u);
  EXPECT_EQ(format_->m_pSelectLine->m_rcBounds.right, 3000);
  EXPECT_EQ(rec_.Count("OnSurfaceDataNotify"), 1u);
  ASSERT_EQ(format_->SelectDone(), 0u);
  EXPECT_EQ(format_->m_pSelectLine, nullptr);
  EXPECT_FALSE(page_->m_bSelecting);
  // The count is a running total: one notice from the update and one from the end of the
  // selection. SelectStart sends none.
  EXPECT_EQ(rec_.Count("OnSurfaceDataNotify"), 2u) << "the page was redrawn in full";

  // An outline whose page goes away ends with it.
  const uint32_t other = format_->NewPage(doc_, 14400, 14400);
  ASSERT_EQ(format_->SelectStart(doc_, other, {10, 10}), 0u);
  // The outline refers to its page, so deleting the page has to drop the outline as well.
  // Otherwise the two calls below would work on a page that no longer exists.
  ASSERT_EQ(format_->DeletePage(doc_, other), 0u);
  EXPECT_EQ(format_->m_pSelectLine, nullptr);
  EXPECT_EQ(format_->SelectUpdate({20, 20}), 0u);
  EXPECT_EQ(format_->SelectDone(), 0u);
}

// --- Moving and resizing --------------------------------------------------------------------

TEST_F(EditTest, MoveTakesOnlyMovableAnnotationsUnlessTheSelectionIsMoved) {
  const uint32_t movable = Placed({1000, 1000, 2000, 2000}, 0x30);
  const uint32_t fixed = Placed({3000, 1000, 4000, 2000}, 0x10);
  // 12345 is no annotation on the page. An unknown ID is left out without an error as long as the
  // edit has others to work on.
  const uint32_t ids[] = {movable, fixed, 12345};
  ASSERT_EQ(format_->EditAnnotStart(doc_, page_id_, ids, 3, movable, 1, {1500, 1500}), 0u);
  EXPECT_EQ(Working()->GetCount(), 1u) << "editType 1 leaves out annotations without flag 0x20";
  EXPECT_EQ(format_->m_workingSet.pWorkingAnnot, Annot(movable));
  // The second start replaces the first edit without a call to EditAnnotDone; the members are
  // collected anew from the same three IDs.
  ASSERT_EQ(format_->EditAnnotStart(doc_, page_id_, ids, 3, fixed, 8, {1500, 1500}), 0u);
  EXPECT_EQ(Working()->GetCount(), 2u) << "editType 8 takes them";
  // The shift is the distance from the start point: (1600, 1700) - (1500, 1500) = (100, 200). That
  // moves left from 1000 to 1100 and top from 1000 to 1200.
  ASSERT_EQ(format_->EditAnnotUpdate({1600, 1700}), 0u);
  ASSERT_EQ(format_->EditAnnotDone(false), 0u);
  EXPECT_EQ(Annot(movable)->m_rcBounds.left, 1100);
  EXPECT_EQ(Annot(fixed)->m_rcBounds.top, 1200);
  const auto edits = rec_.Named("OnAnnotsEdit");
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0].ids, (std::vector<uint32_t>{movable, fixed}));
  EXPECT_EQ(Working()->GetCount(), 0u);
  EXPECT_EQ(format_->EditAnnotUpdate({1, 1}), DS_ERR_INVALID) << "no edit running";
  EXPECT_EQ(format_->EditAnnotDone(false), DS_ERR_INVALID);
}

TEST_F(EditTest, EditStartRefusesBadArguments) {
  const uint32_t id = Placed({0, 0, 900, 900}, 0x30);
  // Each call has one wrong argument and is otherwise valid, in this order: edit type 0, no ID
  // array, a count of 0, an unknown document, an unknown page.
  EXPECT_EQ(format_->EditAnnotStart(doc_, page_id_, &id, 1, id, 0, {0, 0}), DS_ERR_BAD_ARGUMENT);
  EXPECT_EQ(format_->EditAnnotStart(doc_, page_id_, nullptr, 1, id, 1, {0, 0}), DS_ERR_BAD_ARGUMENT);
  EXPECT_EQ(format_->EditAnnotStart(doc_, page_id_, &id, 0, id, 1, {0, 0}), DS_ERR_BAD_ARGUMENT);
  EXPECT_EQ(format_->EditAnnotStart(doc_ + 1, page_id_, &id, 1, id, 1, {0, 0}), DS_ERR_NO_DOC);
  EXPECT_EQ(format_->EditAnnotStart(doc_, page_id_ + 1, &id, 1, id, 1, {0, 0}), DS_ERR_NO_PAGE);
}

TEST_F(EditTest, DoneAtTheStartPointReportsNothingButRedraws) {
  ShowPage();
  const uint32_t id = Placed({1000, 1000, 2000, 2000}, 0x30);
  ASSERT_EQ(format_->EditAnnotStart(doc_, page_id_, &id, 1, id, 1, {1500, 1500}), 0u);
  EXPECT_TRUE(format_->m_workingSet.bDoubleBuffer);
  ASSERT_EQ(format_->EditAnnotUpdate({1900, 1900}), 0u);
  // The pointer goes 400 units away and back, so the total shift is 0 and no edit is reported. The
  // two notices come from the updates; ending the edit sets m_bDelayDraw instead of sending a
  // third.
  ASSERT_EQ(format_->EditAnnotUpdate({1500, 1500}), 0u);
  EXPECT_EQ(rec_.Count("OnSurfaceDataNotify"), 2u);
  ASSERT_EQ(format_->EditAnnotDone(false), 0u);
  EXPECT_EQ(rec_.Count("OnAnnotsEdit"), 0u);
  EXPECT_TRUE(format_->m_bDelayDraw);
  EXPECT_EQ(Annot(id)->m_rcBounds.left, 1000);
}

TEST_F(EditTest, ResizeByACornerAndCancel) {
  const uint32_t id = Placed({1000, 1000, 2000, 2000}, 0x30);
  ASSERT_EQ(format_->EditAnnotStart(doc_, page_id_, &id, 1, id, DS_HIT_BOTTOM_RIGHT, {2000, 2000}), 0u);
  ASSERT_EQ(format_->EditAnnotUpdate({2500, 2300}), 0u);
  // A cancelled edit must leave the annotation with its old bounds. The same resize then starts
  // again from 2000, so an effect left over from the first run would show in the final numbers.
  ASSERT_EQ(format_->EditAnnotDone(true), 0u);
  EXPECT_EQ(Annot(id)->m_rcBounds.right, 2000) << "cancelled";
  ASSERT_EQ(format_->EditAnnotStart(doc_, page_id_, &id, 1, id, DS_HIT_BOTTOM_RIGHT, {2000, 2000}), 0u);
  ASSERT_EQ(format_->EditAnnotUpdate({2500, 2300}), 0u);
  ASSERT_EQ(format_->EditAnnotDone(false), 0u);
  // The pointer moved by 500 and 300, so the dragged corner goes from (2000, 2000) to (2500,
  // 2300). The opposite corner does not move, hence left stays 1000.
  EXPECT_EQ(Annot(id)->m_rcBounds.right, 2500);
  EXPECT_EQ(Annot(id)->m_rcBounds.bottom, 2300);
  EXPECT_EQ(Annot(id)->m_rcBounds.left, 1000);
}

TEST_F(EditTest, DeletionDuringAnEditLeavesNoDanglingMember) {
  const uint32_t a = Placed({1000, 1000, 2000, 2000}, 0x30);
  const uint32_t b = Placed({3000, 1000, 4000, 2000}, 0x30);
  const uint32_t ids[] = {a, b};
  ASSERT_EQ(format_->EditAnnotStart(doc_, page_id_, ids, 2, a, 8, {0, 0}), 0u);
  // The deleted annotation is also the one the edit was started on. It has to leave the member
  // list, and pWorkingAnnot has to become null, while the edit goes on with `b`: 3000 + 50 = 3050.
  ASSERT_EQ(format_->DeleteAnnot(doc_, page_id_, a), 0u);
  EXPECT_EQ(format_->m_workingSet.pWorkingAnnot, nullptr);
  ASSERT_EQ(format_->EditAnnotUpdate({50, 50}), 0u);
  ASSERT_EQ(format_->EditAnnotDone(false), 0u);
  EXPECT_EQ(Annot(b)->m_rcBounds.left, 3050);
  ASSERT_EQ(format_->EditAnnotStart(doc_, page_id_, &b, 1, b, 8, {0, 0}), 0u);
  ASSERT_EQ(format_->DeleteAllAnnots(doc_, page_id_), 0u);
  // With its last member gone the edit is over, so the update is refused, unlike the case above
  // where one member was left.
  EXPECT_EQ(format_->EditAnnotUpdate({50, 50}), DS_ERR_INVALID) << "the edit ended with its page's annotations";
}

// --- Hit tests ------------------------------------------------------------------------------

TEST_F(EditTest, PointHitTestFiltersByOwnerAndTakesModesZeroToTwo) {
  // The owner is a 64-bit number, 0x500000009, but HitTest takes 32 bits. Its low half is 9, so
  // user 9 counts as the owner in the cases below.
  const uint32_t id = Placed({1000, 1000, 2000, 2000}, 0x30, 0x500000009ull);
  struct Case {
    const char* name;
    int32_t mode;
    uint32_t user;
    uint32_t expected;
  } cases[] = {
      {"mode 0 takes any", 0, 1, id},
      {"mode 1 skips the user's own", 1, 9, 0},
      {"mode 1 takes another's", 1, 1, id},
      {"mode 2 takes the user's own (low half)", 2, 9, id},
      {"mode 2 skips another's", 2, 1, 0},
      {"mode 3 gives nothing for a single annotation", 3, 9, 0},
  };
  for (const Case& c : cases) {
    // -1 is a value that a hit test on an existing page replaces, with a hit code or with 0 for no
    // hit. It stays in place when the document is unknown.
    int32_t code = -1;
    uint16_t type = 0;
    EXPECT_EQ(format_->HitTest(doc_, page_id_, {1500, 1500}, c.mode, c.user, &code, &type), c.expected) << c.name;
    if (c.expected != 0) {
      EXPECT_EQ(type, DS_ANNOT_DRAWING) << c.name;
      EXPECT_NE(code, 0) << c.name;
    } else {
      EXPECT_EQ(code, 0) << c.name;
    }
  }
  int32_t code = -1;
  EXPECT_EQ(format_->HitTest(doc_ + 1, page_id_, {1500, 1500}, 0, 0, &code, nullptr), 0u);
  EXPECT_EQ(code, -1) << "nothing written without a page";
  EXPECT_EQ(format_->HitTest(doc_, page_id_, {10, 10}, 0, 0, &code, nullptr), 0u)
      << "the empty selection's frame at the origin answers no annotation";

  // On a selection the selected annotation answers, whatever the mode.
  ASSERT_EQ(format_->SelectAnnot(doc_, page_id_, id), 0u);
  EXPECT_EQ(format_->HitTest(doc_, page_id_, {1500, 1500}, 3, 0, &code, nullptr), id);
  EXPECT_EQ(code, DS_HIT_MULTI_INSIDE);
}

TEST_F(EditTest, RectangleHitTestFilters) {
  const uint32_t mine = Placed({1000, 1000, 2000, 2000}, 0x30, 7);
  const uint32_t theirs = Placed({5000, 1000, 6000, 2000}, 0x30, 8);
  const uint32_t fixed = Placed({1000, 5000, 2000, 6000}, 0x00, 7);
  (void)Placed({5000, 5000, 6000, 6000}, 0x30 | DS_ANNOT_FLAG_HIDDEN, 7);
  // Left and right are swapped, so the rectangle has to be put in order to cover x from 0 to 3000.
  // The fixed annotation lies inside it too but cannot be selected, which leaves `mine` in mode 0.
  const DsRect left_half{3000, 0, 0, 9000};  // given the wrong way round
  struct Case {
    const char* name;
    const DsRect* rect;
    int32_t mode;
    std::vector<uint32_t> expected;
  } cases[] = {
      {"no rectangle: every selectable, not hidden", nullptr, 0, {mine, theirs}},
      {"no rectangle, mode 3: also the fixed one", nullptr, 3, {mine, theirs, fixed}},
      {"mode 1 skips user 7", nullptr, 1, {theirs}},
      {"mode 2 keeps user 7", nullptr, 2, {mine}},
      {"normalised rectangle", &left_half, 0, {mine}},
  };
  for (const Case& c : cases) {
    const uint32_t* ids = nullptr;
    // The odd start value shows whether the call really sets the count. The IDs lie in the model's
    // own hit cache, which the next hit test uses again, so they are compared before another call
    // is made.
    uint32_t count = 99;
    ASSERT_EQ(format_->HitTestRect(doc_, page_id_, c.rect, c.mode, 7, &ids, &count), 0u) << c.name;
    EXPECT_EQ(std::vector<uint32_t>(ids, ids + count), c.expected) << c.name;
    ASSERT_EQ(format_->HitTestRectByUserNo(doc_, page_id_, c.rect, c.mode, 7, &ids, &count), 0u) << c.name;
    EXPECT_EQ(std::vector<uint32_t>(ids, ids + count), c.expected) << c.name << " by user number";
  }
  const uint32_t* ids = nullptr;
  uint32_t count = 0;
  EXPECT_EQ(format_->HitTestRect(doc_, page_id_, nullptr, 6, 7, &ids, &count), DS_ERR_BAD_ARGUMENT);
  EXPECT_EQ(format_->HitTestRect(doc_, page_id_, nullptr, 0, 7, nullptr, &count), DS_ERR_BAD_ARGUMENT);
  EXPECT_EQ(format_->HitTestRect(doc_, page_id_ + 1, nullptr, 0, 7, &ids, &count), DS_ERR_NO_PAGE);
}

TEST_F(EditTest, LineHitTestFindsWhatTheStrokeCrosses) {
  const uint32_t a = Stroke({1000, 1000}, {3000, 1000});
  const uint32_t b = Stroke({1000, 5000}, {3000, 5000});
  const uint32_t* ids = nullptr;
  uint32_t count = 0;
  // The vertical line at x = 2000 meets the strokes in their middle, away from their end points.
  // Ending at y = 2000 it reaches the stroke at 1000 but not the one at 5000; ending at 9000 it
  // crosses both.
  ASSERT_EQ(format_->HitTestLine(doc_, page_id_, {2000, 0}, {2000, 2000}, 0, 0, &ids, &count), 0u);
  EXPECT_EQ(std::vector<uint32_t>(ids, ids + count), std::vector<uint32_t>{a});
  ASSERT_EQ(format_->HitTestLine(doc_, page_id_, {2000, 0}, {2000, 9000}, 0, 0, &ids, &count), 0u);
  EXPECT_EQ(std::vector<uint32_t>(ids, ids + count), (std::vector<uint32_t>{a, b}));
}

TEST_F(EditTest, HitCacheGrowsByTwentyKeepingEarlierHits) {
  std::vector<uint32_t> placed;
  for (int32_t i = 0; i < 21; ++i) placed.push_back(Placed({i * 100, 0, i * 100 + 50, 50}, 0x30));
  const uint32_t* ids = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(format_->HitTestRect(doc_, page_id_, nullptr, 0, 0, &ids, &count), 0u);
  // The cache is enlarged in steps of 20, so the 21st hit takes it from 20 to 40. The comparison
  // below shows that the first 20 IDs are carried over in order.
  EXPECT_EQ(format_->m_cacheHitCapacity, 40);
  EXPECT_EQ(std::vector<uint32_t>(ids, ids + count), placed);
}

TEST_F(EditTest, FailedCacheGrowthLeavesTheHitOut) {
  if (!rtc_testing::NothrowFailScope::Supported()) GTEST_SKIP() << "the runtime owns operator new";
  std::vector<uint32_t> placed;
  for (int32_t i = 0; i < 20; ++i) placed.push_back(Placed({i * 100, 0, i * 100 + 50, 50}, 0x30));
  const uint32_t* ids = nullptr;
  uint32_t count = 0;
  // This call fills the cache to exactly 20 before memory runs out, so the next hit needs a larger
  // block.
  ASSERT_EQ(format_->HitTestRect(doc_, page_id_, nullptr, 0, 0, &ids, &count), 0u);
  (void)Placed({5000, 0, 5050, 50}, 0x30);
  {
    rtc_testing::NothrowFailScope fail;
    // When the larger block cannot be had, the call still returns 0 and gives the 20 hits that
    // fit. Callers cannot tell from the result that the list is incomplete.
    ASSERT_EQ(format_->HitTestRect(doc_, page_id_, nullptr, 0, 0, &ids, &count), 0u);
  }
  EXPECT_EQ(std::vector<uint32_t>(ids, ids + count), placed);
  EXPECT_EQ(format_->m_cacheHitCapacity, 20);
}

// --- Selection -----------------------------------------------------------------------------

TEST_F(EditTest, SelectionFollowsFlagsAndOwners) {
  const uint32_t mine = Placed({0, 0, 900, 900}, 0x30, 7);
  const uint32_t theirs = Placed({1000, 0, 1900, 900}, 0x30, 8);
  const uint32_t fixed = Placed({2000, 0, 2900, 900}, 0x00, 8);
  const uint32_t all[] = {mine, theirs, fixed};
  // Mode 2 here takes the annotations of other users, so user 7's own is left out. In the hit
  // tests the same number means the user's own, so the modes of the two calls must not be
  // exchanged.
  ASSERT_EQ(format_->SelectAnnots(doc_, page_id_, all, 3, 2, 7, true), 0u);
  EXPECT_FALSE(Annot(mine)->IsSelected());
  EXPECT_TRUE(Annot(theirs)->IsSelected());
  EXPECT_FALSE(Annot(fixed)->IsSelected()) << "cannot be selected";
  EXPECT_TRUE(format_->m_bDelayDraw);
  ASSERT_EQ(format_->SelectAnnots(doc_, page_id_, all, 3, 3, 7, false), 0u);
  EXPECT_TRUE(Annot(mine)->IsSelected());
  // The page keeps a count of its selected annotations. It is 2 and not 3, because the fixed
  // annotation is skipped even in mode 3.
  EXPECT_EQ(page_->m_nMulSelected, 2u);
  ASSERT_EQ(format_->UnSelectAnnots(doc_, page_id_, all, 3, false), 0u);
  EXPECT_EQ(page_->m_nMulSelected, 0u);
  ASSERT_EQ(format_->SelectAnnot(doc_, page_id_, mine), 0u);
  EXPECT_TRUE(Annot(mine)->IsSelected());
  ASSERT_EQ(format_->UnSelectAnnot(doc_, page_id_, mine), 0u);
  EXPECT_FALSE(Annot(mine)->IsSelected());
  EXPECT_EQ(format_->SelectAnnot(doc_, page_id_, 4242), DS_ERR_NO_DE);
  EXPECT_EQ(format_->SelectAnnots(doc_, page_id_, all, 3, 4, 7, false), DS_ERR_BAD_ARGUMENT);
  EXPECT_EQ(format_->SelectAnnots(doc_, page_id_, all, 0, 1, 7, false), DS_ERR_BAD_ARGUMENT);
  EXPECT_EQ(format_->UnSelectAnnots(doc_, page_id_, nullptr, 1, false), DS_ERR_BAD_ARGUMENT);
}

// --- Deletion ------------------------------------------------------------------------------

TEST_F(EditTest, DeleteSeveralReportsTheFoundOnes) {
  const uint32_t a = Placed({0, 0, 900, 900}, 0x30);
  const uint32_t b = Placed({1000, 0, 1900, 900}, 0x30);
  const uint32_t asked[] = {a, 999, b};
  const uint32_t none[] = {999};
  // A list with no known ID is an argument error here, while DeleteAnnot answers an unknown ID
  // with DS_ERR_NO_DE. One known ID is enough for the call to succeed, and the report then names
  // the found ones only.
  EXPECT_EQ(format_->DeleteAnnots(doc_, page_id_, none, 1), DS_ERR_BAD_ARGUMENT) << "no annotation found";
  EXPECT_EQ(format_->DeleteAnnots(doc_, page_id_, nullptr, 1), DS_ERR_BAD_ARGUMENT);
  ASSERT_EQ(format_->DeleteAnnots(doc_, page_id_, asked, 3), 0u);
  const auto deleted = rec_.Named("OnAnnotsDelete");
  ASSERT_EQ(deleted.size(), 1u);
  EXPECT_EQ(deleted[0].ids, (std::vector<uint32_t>{a, b}));
  EXPECT_EQ(page_->m_AnnotDets.GetDeCount(), 0u);
  EXPECT_EQ(format_->DeleteAnnot(doc_, page_id_, a), DS_ERR_NO_DE);
}

TEST_F(EditTest, DeletionWithoutMemoryForItsReportChangesNothing) {
  if (!rtc_testing::NothrowFailScope::Supported()) GTEST_SKIP() << "the runtime owns operator new";
  const uint32_t a = Placed({0, 0, 900, 900}, 0x30);
  {
    rtc_testing::NothrowFailScope fail;
    // The memory for the report is obtained before the first annotation is touched. If that fails,
    // nothing is deleted, so there is no deletion that the listener does not hear about.
    EXPECT_EQ(format_->DeleteAnnots(doc_, page_id_, &a, 1), DS_ERR_REPORT_NO_MEMORY);
    EXPECT_EQ(format_->DeleteAllAnnots(doc_, page_id_), DS_ERR_REPORT_NO_MEMORY);
  }
  EXPECT_NE(Annot(a), nullptr);
  EXPECT_EQ(rec_.Count("OnAnnotsDelete"), 0u);
}

// --- Laser pointer ---------------------------------------------------------------------------

TEST_F(EditTest, OwnLaserPointerLifetime) {
  ShowPage();
  const std::vector<uint8_t> png = Png();
  const int32_t length = static_cast<int32_t>(png.size());
  EXPECT_EQ(format_->LaserPointerMove({1, 1}), DS_ERR_NO_DE);
  EXPECT_EQ(format_->LaserPointerStop(), DS_ERR_NO_DE);
  // The refused creations must leave no pointer behind, because the valid creation further down
  // would otherwise fail with DS_ERR_LASER_EXISTS.
  EXPECT_EQ(format_->LaserPointerCreate({300, 300}, false, 0, 7, png.data(), length, 8, 8, {0, 0}),
            DS_ERR_BAD_ARGUMENT);
  EXPECT_EQ(format_->LaserPointerCreate({300, 300}, false, 0, kPicFormatKept, nullptr, length, 8, 8, {0, 0}),
            DS_ERR_BAD_ARGUMENT);
  EXPECT_EQ(format_->LaserPointerCreate({300, 300}, true, 4321, 0, nullptr, 0, 0, 0, {0, 0}), DS_ERR_BAD_ARGUMENT)
      << "no such resource";
  ASSERT_EQ(format_->LaserPointerCreate({300, 300}, false, 0, kPicFormatKept, png.data(), length, 8, 8, {0, 0}), 0u);
  ASSERT_EQ(format_->m_pLaserPointers.size(), 1u);
  const uint32_t id = format_->m_pLaserPointers[0]->GetDeID();
  // Laser-pointer IDs have 4 in their top byte: 0x04000001 >> 24 is 4, for example.
  EXPECT_EQ(id >> 24, 4u);
  EXPECT_EQ(format_->LaserPointerCreate({300, 300}, false, 0, kPicFormatKept, png.data(), length, 8, 8, {0, 0}),
            DS_ERR_LASER_EXISTS);
  EXPECT_EQ(format_->m_pLaserPointers.size(), 1u);
  ASSERT_EQ(format_->LaserPointerMove({2000, 2000}), 0u);
  ASSERT_EQ(format_->LaserPointerStop(), 0u);
  const auto calls = rec_.Calls();
  std::vector<std::string> laser_calls;
  for (const FormatCall& call : calls) {
    // Surface notices are left out, as they come in between whenever something is drawn. The
    // reports that remain must all carry the same ID.
    if (call.name != "OnSurfaceDataNotify") laser_calls.push_back(call.name);
    if (call.name != "OnSurfaceDataNotify") {
      EXPECT_EQ(call.ids, std::vector<uint32_t>{id}) << call.name;
    }
  }
  EXPECT_EQ(laser_calls, (std::vector<std::string>{"OnNewAnnot", "OnAnnotsEdit", "OnAnnotsDelete"}));
  EXPECT_TRUE(format_->m_pLaserPointers.empty());
}

// The component above takes its own locks when it hears of an annotation,
// and other threads hold those while they call into the model: the laser
// pointer's and the texts' reports come with the model's lock released.
class LockProbe : public RecordingFormatCB {
 public:
  // The probe takes the address of the fixture's pointer because it is built before the model
  // exists; the pointer is followed at the time of a report.
  explicit LockProbe(CDsFormat** format) : format_(format) {}
  void OnNewAnnot(uint64_t sharer, uint32_t doc, uint32_t page, const uint32_t* ids, uint32_t count) override {
    Probe("OnNewAnnot");
    RecordingFormatCB::OnNewAnnot(sharer, doc, page, ids, count);
  }
  void OnAnnotsEdit(uint64_t sharer, uint32_t doc, uint32_t page, const uint32_t* ids, uint32_t count,
                    uint32_t flag) override {
    Probe("OnAnnotsEdit");
    RecordingFormatCB::OnAnnotsEdit(sharer, doc, page, ids, count, flag);
  }
  void OnAnnotsDelete(uint64_t sharer, uint32_t doc, uint32_t page, const uint32_t* ids, uint32_t count) override {
    Probe("OnAnnotsDelete");
    RecordingFormatCB::OnAnnotsDelete(sharer, doc, page, ids, count);
  }
  std::vector<std::string> held;  // reports made with the model's lock held

 private:
  // Another thread's try: it fails only while some thread holds the lock.
  void Probe(const char* report) {
    bool free = false;
    // The attempt must come from a second thread. On the reporting thread, try_lock would succeed
    // on a recursive mutex it already holds, and would be undefined on a plain one. After join,
    // `free` can be read without a race.
    std::thread other([&] {
      free = (*format_)->m_csFormat.try_lock();
      if (free) (*format_)->m_csFormat.unlock();
    });
    other.join();
    if (!free) held.push_back(report);
  }
  CDsFormat** format_;
};

TEST_F(FormatTest, LaserAndTextReportsComeWithTheModelUnlocked) {
  // The base fixture is used because this model needs the probe as its listener, where EditTest
  // would already have made one with its own recorder.
  LockProbe probe(&format_);
  Make(&probe);
  const uint32_t doc = format_->NewDoc(0, true, false);
  const uint32_t page = format_->NewPage(doc, 14400, 14400);
  const std::vector<uint8_t> png = mge_testing::SolidPng(8, 8, 0, 0, 255);
  ASSERT_EQ(format_->LaserPointerCreate({300, 300}, false, 0, kPicFormatKept, png.data(),
                                        static_cast<int32_t>(png.size()), 8, 8, {0, 0}),
            0u);
  ASSERT_EQ(format_->LaserPointerMove({2000, 2000}), 0u);
  ASSERT_EQ(format_->LaserPointerStop(), 0u);
  DsRect rect{100, 100, 2000, 500};
  AnnotTextInfo info{&rect, "hello", "Sans", 0x000000FF, 12};
  uint32_t id = 0;
  ASSERT_EQ(format_->AnnotTextCreate(doc, page, &info, &id), 0u);
  AnnotTextInfo update{nullptr, "bye", nullptr, 0xFF0000FF, 20};
  ASSERT_EQ(format_->AnnotTextUpdate(doc, page, id, &update, false), 0u);
  // The totals add up both sources: creating the pointer and the text gives two new annotations,
  // moving and updating give two edits, and stopping the pointer gives one deletion. They also
  // prove that the probe really ran.
  EXPECT_EQ(probe.Count("OnNewAnnot"), 2u);
  EXPECT_EQ(probe.Count("OnAnnotsEdit"), 2u);
  EXPECT_EQ(probe.Count("OnAnnotsDelete"), 1u);
  EXPECT_EQ(probe.held, std::vector<std::string>{}) << "reports made under the model's lock";
}

TEST_F(EditTest, LaserPointerDeletedByIdReportsNothing) {
  ShowPage();
  const std::vector<uint8_t> png = Png();
  ASSERT_EQ(format_->LaserPointerCreate({300, 300}, false, 0, kPicFormatKept, png.data(),
                                        static_cast<int32_t>(png.size()), 8, 8, {0, 0}),
            0u);
  const uint32_t id = format_->m_pLaserPointers[0]->GetDeID();
  rec_.Clear();
  // Document 0 and page 0 address the laser pointers instead of a page. An ID that is not among
  // them gives DS_ERR_INVALID, where a page would give DS_ERR_NO_DE.
  EXPECT_EQ(format_->DeleteAnnot(0, 0, id + 1), DS_ERR_INVALID);
  ASSERT_EQ(format_->DeleteAnnot(0, 0, id), 0u);
  // Deleting by ID redraws the surface but sends no deletion report, in contrast to
  // LaserPointerStop, which does report.
  EXPECT_EQ(rec_.Count("OnAnnotsDelete"), 0u);
  EXPECT_EQ(rec_.Count("OnSurfaceDataNotify"), 1u);
  EXPECT_TRUE(format_->m_pLaserPointers.empty());
}

TEST_F(EditTest, DeleteAllReportsAnnotationsAndLaserPointersApart) {
  ShowPage();
  const uint32_t a = Placed({0, 0, 900, 900}, 0x30);
  ASSERT_EQ(format_->DeleteAllAnnots(doc_, page_id_), 0u);
  auto deleted = rec_.Named("OnAnnotsDelete");
  ASSERT_EQ(deleted.size(), 2u) << "the laser-pointer report comes even when empty";
  // The page's annotations are reported first, under their document. The laser pointers follow
  // under document 0, since they belong to none.
  EXPECT_EQ(deleted[0].ids, std::vector<uint32_t>{a});
  EXPECT_EQ(deleted[0].docId, doc_);
  EXPECT_EQ(deleted[1].docId, 0u);
  EXPECT_TRUE(deleted[1].ids.empty());

  const std::vector<uint8_t> png = Png();
  ASSERT_EQ(format_->LaserPointerCreate({300, 300}, false, 0, kPicFormatKept, png.data(),
                                        static_cast<int32_t>(png.size()), 8, 8, {0, 0}),
            0u);
  const uint32_t laser = format_->m_pLaserPointers[0]->GetDeID();
  // Creating the pointer was reported too, so the recorder is cleared to leave just the two
  // deletion reports. This time the first of them is the empty one.
  rec_.Clear();
  ASSERT_EQ(format_->DeleteAllAnnots(doc_, page_id_), 0u);
  deleted = rec_.Named("OnAnnotsDelete");
  ASSERT_EQ(deleted.size(), 2u);
  EXPECT_TRUE(deleted[0].ids.empty());
  EXPECT_EQ(deleted[1].ids, std::vector<uint32_t>{laser});
  EXPECT_TRUE(format_->m_pLaserPointers.empty());
  EXPECT_EQ(format_->DeleteAllAnnots(doc_, page_id_ + 1), DS_ERR_NO_PAGE);
}

// --- Texts and annotation information ----------------------------------------------------------

TEST_F(EditTest, TextCreateUpdateAndRead) {
  DsRect rect{100, 100, 2000, 500};
  AnnotTextInfo info{&rect, "hello", "Sans", 0x000000FF, 12};
  uint32_t id = 0;
  AnnotTextInfo missing = info;
  missing.pText = nullptr;
  EXPECT_EQ(format_->AnnotTextCreate(doc_, page_id_, &missing, &id), DS_ERR_BAD_ARGUMENT);
  EXPECT_EQ(format_->AnnotTextCreate(doc_, page_id_ + 1, &info, &id), DS_ERR_NO_PAGE);
  ASSERT_EQ(format_->AnnotTextCreate(doc_, page_id_, &info, &id), 0u);
  ASSERT_NE(id, 0u);
  // Null for the rectangle or the font means that the old value stays. Text, colour and size are
  // replaced, which is why the checks below still find "Sans" and a right edge of 2000.
  AnnotTextInfo update{nullptr, "bye", nullptr, 0xFF0000FF, 20};
  ASSERT_EQ(format_->AnnotTextUpdate(doc_, page_id_, id, &update, true), 0u);
  EXPECT_TRUE(format_->m_bDelayDraw);
  AnnotTextInfo out{};
  ASSERT_EQ(format_->AnnotTextGetInfo(doc_, page_id_, id, &out), 0u);
  EXPECT_STREQ(out.pText, "bye");
  EXPECT_STREQ(out.pFont, "Sans");
  EXPECT_EQ(out.fontSize, 20);
  // The two refused creations left no trace in the list, so a report is sent for successful calls
  // alone.
  EXPECT_EQ(Names(rec_.Calls()), (std::vector<std::string>{"OnNewAnnot", "OnAnnotsEdit"}));
  const uint32_t drawing = Placed({0, 0, 10, 10}, 0x30);
  EXPECT_EQ(format_->AnnotTextUpdate(doc_, page_id_, drawing, &update, false), DS_ERR_NO_DE) << "not a text";
  EXPECT_EQ(format_->AnnotTextGetInfo(doc_, page_id_, drawing, &out), DS_ERR_NO_DE);

  DsAnnotInfo summary{};
  ASSERT_EQ(format_->GetAnnotInfo(doc_, page_id_, id, &summary), 0u);
  EXPECT_EQ(summary.type, DS_ANNOT_TEXT);
  EXPECT_EQ(summary.bounds.right, 2000);
  EXPECT_EQ(format_->GetAnnotInfo(doc_, page_id_, id, nullptr), DS_ERR_BAD_ARGUMENT);
  EXPECT_EQ(format_->GetAnnotInfo(doc_, page_id_, 777, &summary), DS_ERR_NO_DE);
}

// --- Pens and brush ----------------------------------------------------------------------------

uint64_t Pair(uint32_t low, uint32_t high) { return low | (static_cast<uint64_t>(high) << 32); }

TEST_F(EditTest, PensKeepLevelAndWidthOutsideTheirRanges) {
  CDsDrawingPen* pen = format_->m_defaultPen;
  CDsDrawingPen* marker = format_->m_defaultHighlightPen;
  const int32_t level = pen->m_iWidthLevel;
  const int32_t marker_width = marker->m_Width;
  DsPenInfo old{};
  // Without a current page the level cannot be turned into a width.
  EXPECT_EQ(format_->SetPen(1, Pair(1, 0x11223344), Pair(33, 5), &old), DS_ERR_INVALID);
  // The error does not undo the call: what was set before the level was looked at stays set. A
  // caller that gets DS_ERR_INVALID must not assume that the pen is unchanged.
  EXPECT_EQ(pen->m_Color, 0x11223344u) << "colour and style are already taken";
  EXPECT_EQ(pen->m_Width, 33);
  EXPECT_EQ(pen->m_iWidthLevel, level) << "level 5 keeps the level";
  // The highlight pen takes its values without a current page, so level 2 is no obstacle here.
  ASSERT_EQ(format_->SetPen(2, Pair(0, 0xAABBCCDD), Pair(0, 2), &old), 0u);
  EXPECT_EQ(marker->m_Width, marker_width) << "width 0 keeps the width";
  EXPECT_EQ(marker->m_Color, 0xAABBCCDDu);
  EXPECT_EQ(format_->SetPen(3, 0, 0, nullptr), DS_ERR_INVALID);

  ASSERT_EQ(format_->SetCurrentPage(doc_, page_id_), 0u);
  ASSERT_EQ(format_->SetPen(1, Pair(0, 0x0000FFFF), Pair(0, 2), &old), 0u);
  // `old` holds the values from before this call. They are the ones from the refused call above,
  // which confirms that it did change the pen.
  EXPECT_EQ(old.color, 0x11223344u);
  EXPECT_EQ(old.width, 33);
  EXPECT_EQ(pen->m_iWidthLevel, 2);
  // The width passed in is 0, so the new width comes from the level, worked out for the current
  // page. That is why the level needs a page.
  EXPECT_EQ(pen->m_Width, format_->GetPenWidth(doc_, page_id_, 2));

  DsBrushInfo brush{};
  // -1 is passed as 0xFFFFFFFF in the low half. Both values lie just outside the styles, of which
  // 4 is accepted below.
  for (int32_t style : {5, -1}) {
    EXPECT_EQ(format_->SetBrush(Pair(static_cast<uint32_t>(style), 1), &brush), DS_ERR_INVALID) << style;
  }
  ASSERT_EQ(format_->SetBrush(Pair(4, 0x12345678), &brush), 0u);
  EXPECT_EQ(format_->m_defaultBrush->m_Style, 4);
  EXPECT_EQ(format_->m_defaultBrush->m_Color, 0x12345678u);
}

}  // namespace ds_format_edit_test
