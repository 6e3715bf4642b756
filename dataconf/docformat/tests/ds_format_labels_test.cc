// Owner-name labels: shortening names in their middle, placing the label's
// box, making, hiding and deleting labels, and the small user-number and
// display-switch operations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dataconf/docformat/ds_annot_drawing.h"
#include "dataconf/docformat/ds_annot_text.h"
#include "dataconf/docformat/ds_format.h"
#include "dataconf/docformat/testing/ds_format_test_util.h"

namespace ds_format_labels_test {

using ds_testing::FormatTest;

// The name is edited in place, so it is copied into a zeroed buffer first. An input must stay
// under 256 bytes to fit and keep its closing NUL.
std::string Shortened(const std::string& name, int32_t* result) {
  char buffer[256] = {};
  std::memcpy(buffer, name.data(), name.size());
  *result = EllipsisMiddleByPixelWidth(buffer, 224, 104, 80);
  return std::string(buffer);
}

std::string Repeat(const std::string& unit, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += unit;
  return s;
}

TEST(EllipsisMiddleByPixelWidthTest, ShortensWideNamesInTheirMiddle) {
  std::string letters40;
  for (int i = 0; i < 40; ++i) letters40 += static_cast<char>('A' + i % 26);
  // Each character is encoded by hand as UTF-8: U+4E00 becomes E4 B8 80. The string is 60 bytes
  // long, so substr(0, 18) below is the first six characters and substr(45) the last five.
  std::string han20;  // twenty three-byte characters, U+4E00 + i
  for (int i = 0; i < 20; ++i) {
    const int cp = 0x4E00 + i;
    han20 += static_cast<char>(0xE0 | (cp >> 12));
    han20 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    han20 += static_cast<char>(0x80 | (cp & 0x3F));
  }
  const std::string a28 = Repeat("a", 28);
  const std::string a29 = Repeat("a", 29);
  // The expected cuts follow from a letter counting 8 wide and a Han character 16. 28 letters fill
  // 224 exactly; beyond that the head gets 104 / 8 = 13 letters and the tail 80 / 8 = 10. For Han
  // text this gives 6 (104 / 16, rounded down) and 5. The broken last character becomes U+FFFD,
  // which takes 16 of the tail's 80 and leaves room for 8 letters.
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  } cases[] = {
      {"40 letters: 13 + ... + 10", letters40, letters40.substr(0, 13) + "..." + letters40.substr(30)},
      {"20 three-byte characters: 6 + ... + 5", han20, han20.substr(0, 18) + "..." + han20.substr(45)},
      {"28 letters fit exactly", a28, a28},
      {"29 letters are shortened", a29, Repeat("a", 13) + "..." + Repeat("a", 10)},
      {"empty", "", ""},
      {"last character cut short by the NUL", Repeat("a", 30) + "\xE4\xB8",
       Repeat("a", 13) + "..." + Repeat("a", 8) + "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    // Reset on each pass, so that a result the call failed to write cannot pass as 1.
    int32_t result = -1;
    EXPECT_EQ(Shortened(c.input, &result), c.expected) << c.name;
    // 1 is also returned for a name that fits and for an empty one, so it does not tell whether
    // the name was shortened. 0 is kept for a null buffer or a zero width.
    EXPECT_EQ(result, 1) << c.name;
  }
  char name[256] = "x";
  EXPECT_EQ(EllipsisMiddleByPixelWidth(nullptr, 224, 104, 80), 0);
  EXPECT_EQ(EllipsisMiddleByPixelWidth(name, 0, 104, 80), 0);
  EXPECT_STREQ(name, "x");
}

TEST(EllipsisMiddleByPixelWidthTest, NeverReadsBeyondAnUnterminatedBuffer) {
  // Exactly 256 heap bytes, no NUL, a four-byte lead in the last byte: the
  // address sanitizer reports any read past the buffer.
  std::vector<char> name(256, 'a');
  // F0 announces three more bytes, which would all lie past the end of the vector.
  name[255] = '\xF0';
  EXPECT_EQ(EllipsisMiddleByPixelWidth(name.data(), 224, 104, 80), 1);
  // Reading the result as a C string relies on the call having written a NUL inside the 256 bytes,
  // since the input had none.
  EXPECT_EQ(std::string(name.data()), Repeat("a", 13) + "..." + Repeat("a", 8) + "\xEF\xBF\xBD");
}

class LabelTest : public FormatTest {
 protected:
  void SetUp() override {
    FormatTest::SetUp();
    format_ = Make(&cb_);
    doc_ = format_->NewDoc(0, true, false);
    page_id_ = format_->NewPage(doc_, 17550, 9000);
    page_ = Page(page_id_);
    // With these sizes one pixel is 15 page units both ways: 17550 / 1170 and 9000 / 600. The
    // label positions expected below depend on that scale.
    page_->m_PageHeader.m_sizePageFramePixel = {1170, 600};
    page_->m_PageHeader.m_sizePPI = {96, 96};
  }
  CDsPage* Page(uint32_t id) {
    uint32_t code = 0;
    return format_->GetPageById(doc_, id, &code);
  }
  // A stroke drawn with the editor by the user `user_no`, then taken
  // through its record as a received stroke is (labels name received
  // strokes).
  uint32_t Stroke(uint32_t page_id, uint64_t user_no, DsPoint from, DsPoint to) {
    // The user number stays set on the model after this helper returns.
    EXPECT_EQ(format_->SetMyUserNo(user_no), 0u);
    EXPECT_EQ(format_->CreateAnnotStart(doc_, page_id, DS_ANNOT_DRAWING, 1, from), 0u);
    EXPECT_EQ(format_->CreateAnnotUpdateData(&to), 0u);
    const uint32_t id = format_->CreateAnnotDone(false);
    CDsPage* page = Page(page_id);
    CDsAnnotation* made = Annot(page, id);
    // The clone takes the original's place in the table under the same id, and the original is
    // released only after the swap. Callers should therefore look the stroke up by the returned
    // id.
    CDsDe* received = made->Clone();
    EXPECT_TRUE(page->m_AnnotDets.ReplaceDe(made, received));
    made->Release();
    return id;
  }
  AnnotNameInfo Request(uint32_t page_id, uint32_t annot_id, uint64_t user_no, const char* name) {
    AnnotNameInfo info{};
    info.creatorUserNo = user_no;
    // Copying at most size - 1 bytes into the zeroed struct keeps the last byte NUL, even for a
    // name that is too long.
    std::strncpy(info.name, name, sizeof(info.name) - 1);
    info.docId = doc_;
    info.pageId = page_id;
    info.annotId = annot_id;
    return info;
  }
  CDsAnnotation* Annot(CDsPage* page, uint32_t id) { return format_->GetAnnotById(page, id); }

  uint32_t doc_ = 0;
  uint32_t page_id_ = 0;
  CDsPage* page_ = nullptr;
};

TEST_F(LabelTest, BoxSitsBesideTheEndPointAndInsideTheTopLeftMargin) {
  CDsAnnotDrawing drawing(page_->m_pDoc, page_);
  // The box starts 75 units (5 pixels) right of and above the point and measures 112 by 28 for a
  // 100 by 20 text. Left and top are held at 60 or more: for y = 10, 10 - 75 = -65 becomes 60, and
  // the bottom follows at 88.
  struct Case {
    const char* name;
    float x, y;
    DsRect expected;
  } cases[] = {
      {"inside the page", 3000, 3000, {3075, 2925, 3187, 2953}},
      {"top held at the margin", 10, 10, {85, 60, 197, 88}},
      {"left held at the margin", -50, 500, {60, 425, 172, 453}},
  };
  for (const Case& c : cases) {
    DsRect box{};
    drawing.AnnoNamePointCalc(100, 20, &box, c.x, c.y);
    EXPECT_EQ(box.left, c.expected.left) << c.name;
    EXPECT_EQ(box.top, c.expected.top) << c.name;
    EXPECT_EQ(box.right, c.expected.right) << c.name;
    EXPECT_EQ(box.bottom, c.expected.bottom) << c.name;
  }
}

TEST_F(LabelTest, RequestsThatFindNoAnnotationAreRefused) {
  const uint32_t stroke = Stroke(page_id_, 5, {1000, 1000}, {2000, 2000});
  ASSERT_NE(stroke, 0u);
  // An element that is no annotation, placed straight into a table.
  CDsGeneralDe* general = new CDsGeneralDe(page_->m_pDoc, page_);
  page_->m_AnnotDets.Table(0)->AddDe(general);
  struct Case {
    const char* name;
    uint32_t doc, page, annot;
    uint32_t code;
  } cases[] = {
      {"unknown document", doc_ + 1, page_id_, stroke, DS_ERR_NO_DOC},
      {"unknown page", doc_, page_id_ + 7, stroke, DS_ERR_NO_PAGE},
      {"unknown element", doc_, page_id_, stroke + 100, DS_ERR_NO_DE},
      {"element that is no annotation", doc_, page_id_, general->GetDeID(), DS_ERR_NO_DE},
  };
  for (const Case& c : cases) {
    AnnotNameInfo info = Request(c.page, c.annot, 5, "Alice");
    // Request() fills in the fixture's document, so the row's own value has to be set afterwards.
    info.docId = c.doc;
    EXPECT_EQ(format_->AddAnnotNameDisplay(&info), c.code) << c.name;
  }
  EXPECT_EQ(format_->AddAnnotNameDisplay(nullptr), DS_ERR_NULL_OUTPUT);
  // The two elements are the stroke and the general element added above.
  EXPECT_EQ(page_->m_AnnotDets.GetDeCount(), 2u) << "no label was made";
}

TEST_F(LabelTest, LabelIsABoxAndATextAndASecondRequestHidesTheFirst) {
  ASSERT_EQ(format_->SetCurrentPage(doc_, page_id_), 0u);
  const uint32_t first = Stroke(page_id_, 5, {1000, 1000}, {3000, 3000});
  // Cleared after the stroke is made, so that the flag seen below can only come from the label
  // request.
  format_->m_bDelayDraw = false;
  AnnotNameInfo info = Request(page_id_, first, 5, "Alice");
  ASSERT_EQ(format_->AddAnnotNameDisplay(&info), 0u);
  EXPECT_TRUE(format_->m_bDelayDraw) << "the current page is redrawn at the next tick";
  CDsAnnotation* owner = Annot(page_, first);
  ASSERT_NE(owner->m_associatedRectAnnoId, 0u);
  ASSERT_NE(owner->m_associatedTextAnnoId, 0u);
  CDsAnnotation* box = Annot(page_, owner->m_associatedRectAnnoId);
  auto* text = dynamic_cast<CDsAnnotationText*>(Annot(page_, owner->m_associatedTextAnnoId));
  ASSERT_NE(box, nullptr);
  ASSERT_NE(text, nullptr);
  // The type holds 6 in its upper 16 bits and the annotation kind in the lower 16.
  EXPECT_EQ(box->GetAnnotType(), (6u << 16) | DS_ANNOT_DRAWING);
  EXPECT_STREQ(text->m_pString, "Alice");
  EXPECT_EQ(text->m_dwColor, 0xFFFFFFFFu);
  for (CDsAnnotation* part : {box, static_cast<CDsAnnotation*>(text)}) {
    // A shown label has a non-zero show time; hiding it sets the time back to 0, as checked
    // further down.
    EXPECT_NE(part->m_dwNameShowTime, 0u);
    EXPECT_EQ(part->basedOnAnnoUserNo, 5u);
    EXPECT_FALSE(part->m_bInvisible);
  }
  // The box lies right of and above the stroke's end (3000, 3000).
  EXPECT_EQ(box->m_rcBounds.left, 3075);
  EXPECT_EQ(box->m_rcBounds.top, 2925);

  const uint32_t second = Stroke(page_id_, 5, {5000, 5000}, {6000, 6000});
  AnnotNameInfo again = Request(page_id_, second, 5, "Alice");
  ASSERT_EQ(format_->AddAnnotNameDisplay(&again), 0u);
  // The box and text pointers are still read here, so hiding must leave both elements alive.
  EXPECT_TRUE(box->m_bInvisible) << "the user's earlier label is hidden at once";
  EXPECT_TRUE(text->m_bInvisible);
  EXPECT_EQ(box->m_dwNameShowTime, 0u);
  CDsAnnotation* newer = Annot(page_, Annot(page_, second)->m_associatedRectAnnoId);
  ASSERT_NE(newer, nullptr);
  EXPECT_FALSE(newer->m_bInvisible);

  // Deleting an annotation takes its label with it.
  const uint32_t before = page_->m_AnnotDets.GetDeCount();
  ASSERT_EQ(format_->DeleteAnnot(doc_, page_id_, second), 0u);
  // Three elements go: the second stroke, its box and its text.
  EXPECT_EQ(page_->m_AnnotDets.GetDeCount(), before - 3);
}

TEST_F(LabelTest, LabelOnAnotherPageSchedulesNoRedraw) {
  const uint32_t other = format_->NewPage(doc_, 17550, 9000);
  CDsPage* other_page = Page(other);
  other_page->m_PageHeader.m_sizePageFramePixel = {1170, 600};
  // The current page is deliberately not the one that receives the stroke and its label.
  ASSERT_EQ(format_->SetCurrentPage(doc_, page_id_), 0u);
  const uint32_t stroke = Stroke(other, 9, {1000, 1000}, {2000, 2000});
  format_->m_bDelayDraw = false;
  AnnotNameInfo info = Request(other, stroke, 9, "Bob");
  ASSERT_EQ(format_->AddAnnotNameDisplay(&info), 0u);
  EXPECT_FALSE(format_->m_bDelayDraw);
  EXPECT_EQ(other_page->m_AnnotDets.GetDeCount(), 3u) << "stroke, box and text";
}

TEST_F(LabelTest, UserNumbersSwitchAndExistenceQuery) {
  // Starts as true so that the false expected below proves the query wrote its output.
  bool exists = true;
  // This has to run before SetCurrentPage. A missing current page and a null output pointer give
  // the same code.
  EXPECT_EQ(format_->IsExistAnnoDets(&exists), DS_ERR_NULL_OUTPUT) << "no current page";
  ASSERT_EQ(format_->SetCurrentPage(doc_, page_id_), 0u);
  EXPECT_EQ(format_->IsExistAnnoDets(nullptr), DS_ERR_NULL_OUTPUT);
  ASSERT_EQ(format_->IsExistAnnoDets(&exists), 0u);
  EXPECT_FALSE(exists);
  (void)Stroke(page_id_, 3, {100, 100}, {900, 900});
  ASSERT_EQ(format_->IsExistAnnoDets(&exists), 0u);
  EXPECT_TRUE(exists);

  EXPECT_EQ(format_->SetAnnoNameDisplayCtrl(true), 0u);
  EXPECT_TRUE(format_->GetAnnoNameDisplayCtrl());
  EXPECT_EQ(format_->SetAnnoNameDisplayCtrl(false), 0u);
  EXPECT_FALSE(format_->GetAnnoNameDisplayCtrl());
  // The value needs more than 32 bits, so storing it in a narrower field would show up as
  // 0x34567890.
  format_->SetSharerUserNo(0x1234567890ull);
  EXPECT_EQ(format_->m_sharerUserNo, 0x1234567890ull);
  EXPECT_EQ(format_->SetMyUserNo(42), 0u);
  EXPECT_EQ(format_->m_myUserNo, 42u);
  EXPECT_EQ(format_->SetRenderAspectRatioType(3), 0u);
  // Nothing is checked after this call; the test only requires that a null argument is accepted
  // and the call returns.
  format_->UpdateAnnoOwnerWnd(nullptr);
}

}  // namespace ds_format_labels_test
