// Pieces of the model written by one member and merged by another:
// document and page headers, elements, annotations, laser pointers; what a
// refused piece leaves behind.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <functional>
#include <vector>

#include "dataconf/docformat/ds_annot_customer.h"
#include "dataconf/docformat/ds_annot_drawing.h"
#include "dataconf/docformat/ds_format.h"
#include "dataconf/docformat/mge_pic_helpers.h"
#include "dataconf/docformat/testing/ds_format_test_util.h"
#include "dataconf/docformat/testing/mge_test_util.h"

namespace ds_format_exchange_test {

using ds_testing::FormatTest;
using ds_testing::RecordingFormatCB;

// Property key under which the sort order of a document is set; `set_order` below passes the value
// as the two raw bytes of a `uint16_t`.
constexpr int32_t kDocOrderKey = 2;
// Data type word that opens an annotation piece. It is needed here because one test frames its
// pieces by hand instead of calling `SerializePageAnnot`.
constexpr uint32_t kPieceAnnot = 6;

// A second model beside the fixture's, destroyed with the test.
class ExchangeTest : public FormatTest {
 protected:
  // The peer goes before the base fixture tears down its own model. Tests that make no peer leave
  // the pointer null and skip the call.
  void TearDown() override {
    if (peer_ != nullptr) DestroyDsFormat(peer_);
    peer_ = nullptr;
    FormatTest::TearDown();
  }
  // Overwrites `peer_` without destroying an earlier peer, so a test may call this once. The
  // callback object belongs to the test.
  CDsFormat* MakePeer(IDsFormatCB* callback, uint32_t my_user_id = 8) {
    peer_ = static_cast<CDsFormat*>(CreateDsFormat(callback, my_user_id, 0xFF0000FF, 100, false, false, true));
    return peer_;
  }
  // A document with one page on the sender; the receiver gets its header.
  void ShareDocAndPage(CDsFormat* from, CDsFormat* to, uint32_t* doc, uint32_t* page) {
    *doc = from->NewDoc(1, true, false);
    *page = from->NewPage(*doc, 9000, 6300);
    // Both headers go into one archive back to back, so this also checks that reading the document
    // header stops exactly where the page header starts. The document has to be received first,
    // because the page is filed under it. A failed ASSERT returns from this helper and not from
    // the calling test.
    CMufArchive ar(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
    ASSERT_EQ(from->SerializeDocHeader(*doc, &ar), DS_OK);
    ASSERT_EQ(from->SerializePageHeader(*doc, *page, &ar), DS_OK);
    ar.Seek(0, MUF_SEEK_BEGIN);
    ASSERT_EQ(to->OnRecvDocHeaderData(&ar, *doc), DS_OK);
    ASSERT_EQ(to->OnRecvPageHeaderData(&ar, *doc, *page), DS_OK);
  }
  // A stroke of `points` points added to the page of `format`.
  CDsAnnotDrawing* AddStroke(CDsFormat* format, uint32_t doc, uint32_t page, int points) {
    // Neither lookup is checked for null, so the document and the page must already exist in
    // `format`.
    CDsPage* p = format->FindDoc(doc)->GetPageById(page);
    CDsAnnotDrawing* stroke = new CDsAnnotDrawing(p->m_pDoc, p);
    // Create supplies the first point and the loop the other `points - 1`. With 3 points the moves
    // go to (107, 113) and (114, 126). The modulo keeps y between 100 and 999, well inside the
    // 9000 by 6300 pages used here.
    stroke->Create(1, {100, 100, 100, 100}, nullptr, nullptr);
    for (int i = 1; i < points; ++i) stroke->CreateAnnotMouseMove({100 + i * 7, 100 + (i * 13) % 900}, 0);
    EXPECT_EQ(stroke->CreateDone(false, 0), 1);
    p->AddAnnot(stroke, false);
    // The page keeps the stroke; the returned pointer lets a test change its id, bounds or z-order
    // before writing it again.
    return stroke;
  }
  // A laser pointer of `creator` shown by `format`, not bound to a page.
  static CDsAnnotLaserPointer* AddLaser(CDsFormat* format, uint32_t creator) {
    // Document and page are null, and the pointer goes straight into the model's laser list
    // instead of a page's annotations. The id is fixed, so a second laser in the same model needs
    // another one set.
    CDsAnnotLaserPointer* laser = new CDsAnnotLaserPointer(nullptr, nullptr, creator);
    laser->CreateFromResource({180, 180}, 12);
    laser->SetDeID(0x0B000001);
    laser->LaserMoveTo({500, 500});
    format->m_pLaserPointers.push_back(laser);
    return laser;
  }
  // A picture element of the document itself.
  static CDsPageBodyDe* AddDocBody(CDsDoc* doc, const std::vector<uint8_t>& png) {
    // The null page makes this an element of the document, which is why it is added to the
    // document's own element list. The 8 by 6 size has to match the PNG handed in.
    CDsPageBodyDe* body = new CDsPageBodyDe(doc, nullptr);
    body->Create(png.data(), static_cast<uint32_t>(png.size()), 1, 8, 6, nullptr);
    doc->m_Dets.AddDe(body);
    return body;
  }
  // Copies everything written, from the start of the buffer and whatever the read position is, so
  // it can be used on an archive that was just received from.
  static std::vector<uint8_t> Bytes(CMufArchive* ar) {
    return std::vector<uint8_t>(ar->m_pData, ar->m_pData + ar->GetLength());
  }
  // Null until `MakePeer` is called.
  CDsFormat* peer_ = nullptr;
};

// The receiver compares the document id inside the piece with the key it was announced under and
// refuses a mismatch before creating anything. The writer answers an unknown id with the same
// code.
TEST_F(ExchangeTest, DocumentHeaderUnderAnotherKeyIsRefusedAndAddsNothing) {
  CDsFormat* a = Make(&cb_);
  RecordingFormatCB peer_cb;
  CDsFormat* b = MakePeer(&peer_cb);
  const uint32_t doc = a->NewDoc(1, false, false);
  CMufArchive ar(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  ASSERT_EQ(a->SerializeDocHeader(doc, &ar), DS_OK);
  ar.Seek(0, MUF_SEEK_BEGIN);
  EXPECT_EQ(b->OnRecvDocHeaderData(&ar, doc + 1), DS_ERR_NO_DOC);
  EXPECT_EQ(b->GetDocCount(), 0u);
  EXPECT_EQ(a->SerializeDocHeader(doc + 1, &ar), DS_ERR_NO_DOC);
}

// A header for a known document is merged into the existing one, and the list of documents is put
// in order again afterwards.
TEST_F(ExchangeTest, SameDocumentHeaderTwiceUpdatesAndResorts) {
  CDsFormat* a = Make(&cb_);
  RecordingFormatCB peer_cb;
  CDsFormat* b = MakePeer(&peer_cb);
  // The order is set on the sender alone; the receiver learns of it through the next shipped
  // header.
  auto set_order = [&](uint32_t doc, uint16_t order) {
    a->SetDocProperty(doc, kDocOrderKey, reinterpret_cast<const uint8_t*>(&order), sizeof(order));
  };
  // Returns the receiver's result, since the callers must tell a new document (DS_OK) from an
  // updated one (DS_ERR_DOC_UPDATED).
  auto ship = [&](uint32_t doc) {
    CMufArchive ar(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
    EXPECT_EQ(a->SerializeDocHeader(doc, &ar), DS_OK);
    ar.Seek(0, MUF_SEEK_BEGIN);
    return b->OnRecvDocHeaderData(&ar, doc);
  };
  // The receiver holds two documents of orders 1 and 3.
  const uint32_t first = a->NewDoc(1, false, false);
  const uint32_t third = a->NewDoc(3, false, false);
  set_order(first, 1);
  set_order(third, 3);
  ASSERT_EQ(ship(first), DS_OK);
  ASSERT_EQ(ship(third), DS_OK);
  const uint32_t doc = a->NewDoc(5, false, false);
  set_order(doc, 5);
  // Order 5 sorts behind the held orders 1 and 3, which gives index 2 and leaves `first` at index
  // 0.
  EXPECT_EQ(ship(doc), DS_OK) << "new";
  EXPECT_EQ(b->GetDocIndex(doc), 2u);
  EXPECT_EQ(b->GetDocIdByIndex(0), first);

  set_order(doc, 0);
  // DS_ERR_DOC_UPDATED reports a merge that worked, despite its name, so a caller must not treat
  // every code other than DS_OK as a refusal. Order 0 now sorts before 1 and 3, which moves the
  // document from index 2 to index 0.
  EXPECT_EQ(ship(doc), DS_ERR_DOC_UPDATED);
  EXPECT_EQ(b->GetDocCount(), 3u) << "no second copy";
  EXPECT_EQ(b->GetDocIndex(doc), 0u) << "re-sorted by its new order";
}

TEST_F(ExchangeTest, PageHeaderOfAnExistingPageUpdatesIt) {
  CDsFormat* a = Make(&cb_);
  RecordingFormatCB peer_cb;
  CDsFormat* b = MakePeer(&peer_cb);
  uint32_t doc = 0;
  uint32_t page = 0;
  ShareDocAndPage(a, b, &doc, &page);
  EXPECT_EQ(b->GetPageCount(doc), 1u);
  // The first arrival of a page is not reported as an update; the callback is for headers that
  // change a page already held.
  EXPECT_EQ(peer_cb.Count("OnPageHeaderUpdate"), 0u);

  ASSERT_EQ(a->SetPageSize(doc, page, 4500, 3000), DS_OK);
  CMufArchive ar(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  ASSERT_EQ(a->SerializePageHeader(doc, page, &ar), DS_OK);
  ar.Seek(0, MUF_SEEK_BEGIN);
  // As with documents, this code means that the existing page took the new values. The frame width
  // goes from 9000 to 4500 and the page count stays at 1.
  EXPECT_EQ(b->OnRecvPageHeaderData(&ar, doc, page), DS_ERR_PAGE_UPDATED);
  ASSERT_EQ(peer_cb.Count("OnPageHeaderUpdate"), 1u);
  EXPECT_EQ(peer_cb.Named("OnPageHeaderUpdate")[0].pageId, page);
  CDsPage* copy = b->FindDoc(doc)->GetPageById(page);
  EXPECT_EQ(copy->m_PageHeader.m_sizePageFrame.cx, 4500);
  EXPECT_EQ(b->GetPageCount(doc), 1u);
}

// Each receiver must reject a bad piece without adding a half-read object, and must rewind the
// archive so that the caller can still offer the piece to another receiver.
TEST_F(ExchangeTest, RefusedPiecesLeaveModelAndArchiveAsTheyWere) {
  CDsFormat* a = Make(&cb_);
  RecordingFormatCB peer_cb;
  CDsFormat* b = MakePeer(&peer_cb);
  uint32_t doc = 0;
  uint32_t page = 0;
  ShareDocAndPage(a, b, &doc, &page);
  // Made after the headers were shared, so the receiver does not know this page and a wrongly
  // accepted piece would show up in its page count.
  const uint32_t second = a->NewPage(doc, 9000, 6300);

  CMufArchive header(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  ASSERT_EQ(a->SerializePageHeader(doc, second, &header), DS_OK);
  // The same bytes under the key of another page: the framing ids differ.
  header.Seek(0, MUF_SEEK_BEGIN);
  EXPECT_EQ(b->OnRecvPageHeaderData(&header, doc, second + 1), DS_ERR_NO_PAGE);
  // Framing ids forged to match the key, the record still names `second`.
  std::vector<uint8_t> forged = Bytes(&header);
  // The page id sits at byte 8 of the piece, behind the data type and the document id of four
  // bytes each. Overwriting it makes the framing agree with the key, which gets the piece past the
  // first check and on to the record.
  const uint32_t other = second + 1;
  std::memcpy(forged.data() + 8, &other, sizeof(other));
  CMufArchive forged_ar(forged.data(), static_cast<uint32_t>(forged.size()), 0);
  // The archive is laid over bytes that already exist, so its length is set by hand instead of
  // growing with writes. The vector is declared first and therefore outlives the archive that
  // reads from it.
  forged_ar.m_nLength = static_cast<uint32_t>(forged.size());
  forged_ar.m_bAttached = true;
  // The code tells the two refusals apart: DS_ERR_NO_PAGE when the framing disagrees with the key,
  // DS_ERR_INVALID when the record disagrees with the framing.
  EXPECT_EQ(b->OnRecvPageHeaderData(&forged_ar, doc, other), DS_ERR_INVALID);
  EXPECT_EQ(forged_ar.GetPosition(), 0u) << "set back to the data type";
  EXPECT_EQ(b->GetPageCount(doc), 1u);

  // A document header cut short, or not ours.
  CMufArchive doc_header(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  const uint32_t doc2 = a->NewDoc(2, false, false);
  ASSERT_EQ(a->SerializeDocHeader(doc2, &doc_header), DS_OK);
  std::vector<uint8_t> cut = Bytes(&doc_header);
  // Dropping the last 6 bytes leaves the framing intact, so the ids match the key and the failure
  // comes from a record that ends too early.
  cut.resize(cut.size() - 6);
  CMufArchive cut_ar(cut.data(), static_cast<uint32_t>(cut.size()), 0);
  cut_ar.m_nLength = static_cast<uint32_t>(cut.size());
  cut_ar.m_bAttached = true;
  EXPECT_EQ(b->OnRecvDocHeaderData(&cut_ar, doc2), DS_ERR_INVALID);
  EXPECT_EQ(cut_ar.GetPosition(), 0u);
  // The document must not remain behind half filled after its record ran out.
  EXPECT_EQ(b->IsDocExist(doc2), DS_ERR_NO_DOC);

  // Pieces of another data type are handed back untouched.
  struct Case {
    const char* name;
    std::function<uint32_t(CMufArchive*)> recv;
  } cases[] = {
      {"doc header", [&](CMufArchive* ar) { return b->OnRecvDocHeaderData(ar, doc); }},
      {"page header", [&](CMufArchive* ar) { return b->OnRecvPageHeaderData(ar, doc, page); }},
      {"annotation", [&](CMufArchive* ar) { return b->OnRecvPageAnnotData(ar, doc, page, 1, 0, false); }},
      {"page element", [&](CMufArchive* ar) { return b->OnRecvPageDeData(ar, doc, page, 1); }},
      {"doc element", [&](CMufArchive* ar) { return b->OnRecvDocDeData(ar, doc, 1); }},
  };
  // The archive holds 36 bytes, a data type that none of the five receivers takes and eight zero
  // words. That is more than the framing needs, so the type and not a short read causes the
  // refusal. The empty archive then covers the short read, with the same result code.
  for (const Case& c : cases) {
    CMufArchive wrong(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
    wrong.WriteInt32(3);
    for (int i = 0; i < 8; ++i) wrong.WriteUInt32(0);
    wrong.Seek(0, MUF_SEEK_BEGIN);
    EXPECT_EQ(c.recv(&wrong), DS_ERR_INVALID) << c.name;
    EXPECT_EQ(wrong.GetPosition(), 0u) << c.name;
    CMufArchive empty(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
    EXPECT_EQ(c.recv(&empty), DS_ERR_INVALID) << c.name << ", no bytes";
  }
  // Still just the document shared at the start: neither the cut header nor the wrong pieces added
  // one.
  EXPECT_EQ(b->GetDocCount(), 1u);
}

// Follows one annotation id through its three kinds of arrival: a whole piece for an unknown id
// adds an object, a header updates that object in place, and a whole piece for a known id replaces
// it.
TEST_F(ExchangeTest, AnnotationsArriveUpdateAndAreReplaced) {
  CDsFormat* a = Make(&cb_);
  RecordingFormatCB peer_cb;
  CDsFormat* b = MakePeer(&peer_cb);
  uint32_t doc = 0;
  uint32_t page = 0;
  ShareDocAndPage(a, b, &doc, &page);
  ASSERT_EQ(b->SetCurrentPage(doc, page), DS_OK);
  // Cleared after the page was made current, so that finding it set further down can be put down
  // to the received piece.
  b->m_bDelayDraw = false;
  CDsAnnotDrawing* stroke = AddStroke(a, doc, page, 20);
  const uint32_t id = stroke->GetDeID();

  CMufArchive whole(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  ASSERT_EQ(a->SerializePageAnnot(doc, page, id, &whole, false, 0), DS_OK);
  whole.Seek(0, MUF_SEEK_BEGIN);
  EXPECT_EQ(b->OnRecvPageAnnotData(&whole, doc, page, id, 0, false), DS_OK);
  EXPECT_TRUE(b->m_bDelayDraw) << "the current page changed";
  CDsPage* copy_page = b->FindDoc(doc)->GetPageById(page);
  CDsAnnotation* copy = static_cast<CDsAnnotation*>(copy_page->m_AnnotDets.GetDe(id));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetPointCount(), stroke->GetPointCount());
  CMufArchive again(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  ASSERT_EQ(b->SerializePageAnnot(doc, page, id, &again, false, 0), DS_OK);
  // Comparing the bytes covers every field that travels, where the point count above covers just
  // one.
  EXPECT_EQ(Bytes(&again), Bytes(&whole)) << "the copy writes the same piece";

  // Header only: bounds and flags follow.
  stroke->m_rcBounds = DsRect{50, 60, 700, 800};
  stroke->SetFlag(0x31);
  CMufArchive header(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  // The fifth argument selects the header-only form, which carries no points.
  ASSERT_EQ(a->SerializePageAnnot(doc, page, id, &header, true, 0), DS_OK);
  header.Seek(0, MUF_SEEK_BEGIN);
  EXPECT_EQ(b->OnRecvPageAnnotData(&header, doc, page, id, 0, false), DS_OK);
  // Pointers to the annotation stay valid across a header update. They do not across a whole piece
  // for the same id, as the last part of this test shows.
  EXPECT_EQ(copy_page->m_AnnotDets.GetDe(id), copy) << "same object";
  EXPECT_EQ(copy->m_rcBounds.right, 700);
  EXPECT_EQ(copy->GetFlag(), 0x31);

  // Whole again: a new object in the old one's place, with its identity.
  CDsAnnotDrawing* longer = AddStroke(a, doc, page, 40);
  CMufArchive replaced(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  ASSERT_EQ(a->SerializePageAnnot(doc, page, longer->GetDeID(), &replaced, false, 0), DS_OK);
  std::vector<uint8_t> bytes = Bytes(&replaced);
  // Filed under the first stroke's id (framing and record).
  std::memcpy(bytes.data() + 12, &id, sizeof(id));
  // The four bytes patched at offset 12 are the framing's element id, behind type, document and
  // page. The record further on still carries the longer stroke's own id, so framing and key agree
  // while the record does not.
  CMufArchive record_id(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
  record_id.m_nLength = static_cast<uint32_t>(bytes.size());
  record_id.m_bAttached = true;
  EXPECT_EQ(b->OnRecvPageAnnotData(&record_id, doc, page, id, 0, false), DS_ERR_NO_DE)
      << "a record naming another id than the key is refused";
  // The refusal comes before the old annotation is given up: its point count and the number of
  // annotations are unchanged.
  EXPECT_EQ(static_cast<CDsAnnotation*>(copy_page->m_AnnotDets.GetDe(id))->GetPointCount(),
            stroke->GetPointCount());
  EXPECT_EQ(copy_page->m_AnnotDets.GetDeCount(), 1u);

  // Now the record itself has to carry the first stroke's id. The two strokes share that id for a
  // moment, so the first is moved to the next id before the sender looks one up; otherwise the
  // lookup could find the shorter stroke.
  longer->SetDeID(id);
  stroke->SetDeID(longer->GetDeID() + 1);
  CMufArchive same_id(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  ASSERT_EQ(a->SerializePageAnnot(doc, page, id, &same_id, false, 0), DS_OK);
  same_id.Seek(0, MUF_SEEK_BEGIN);
  // Read before the receive, because the object behind `copy` is replaced there. After it the
  // annotation has to be fetched again by its id.
  const int32_t z = copy->GetZOrder();
  EXPECT_EQ(b->OnRecvPageAnnotData(&same_id, doc, page, id, 0, false), DS_OK);
  CDsAnnotation* now = static_cast<CDsAnnotation*>(copy_page->m_AnnotDets.GetDe(id));
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->GetPointCount(), longer->GetPointCount());
  EXPECT_EQ(now->GetZOrder(), z) << "keeps the old one's place";
  EXPECT_EQ(copy_page->m_AnnotDets.GetDeCount(), 1u);
  EXPECT_EQ(a->SerializePageAnnot(doc, page, 12345, &same_id, false, 0), DS_ERR_NO_DE);
}

// Option bit 1 lets the receiver file an annotation under the key's document and page when the
// piece itself names neither. The owner's name is shown for another user's new annotation, but not
// for a reloaded one or for one's own.
TEST_F(ExchangeTest, AnnotationPlacedByTheReceiverAndOwnerNameShownOnce) {
  CDsFormat* a = Make(&cb_);
  RecordingFormatCB peer_cb;
  CDsFormat* b = MakePeer(&peer_cb);
  uint32_t doc = 0;
  uint32_t page = 0;
  ShareDocAndPage(a, b, &doc, &page);
  b->m_bDisplayAnnoName = true;
  // Makes user number 1 the receiver itself, so the rows with number 2 come from somebody else.
  b->m_myUserNo = 1;
  // The screen-share layer's pieces carry no document or page.
  auto piece = [](uint32_t id, uint64_t user_no) {
    // The stroke has no document or page, so `SerializePageAnnot` cannot look it up and the piece
    // is put together by hand.
    CDsAnnotDrawing stroke(nullptr, nullptr);
    stroke.Create(1, {100, 100, 100, 100}, nullptr, nullptr);
    stroke.CreateAnnotMouseMove({900, 900}, 0);
    stroke.CreateDone(false, 0);
    stroke.SetDeID(id);
    stroke.m_CreatorID = 0;
    stroke.m_userNo = user_no;
    std::vector<uint8_t> out;
    CMufArchive ar(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
    // The framing has to come in this order: data type, document, page, element id, then the
    // record. The zeros are the missing document and page, and the id must equal the one in the
    // record.
    ar.WriteInt32(kPieceAnnot);
    ar.WriteUInt32(0);
    ar.WriteUInt32(0);
    ar.WriteUInt32(id);
    stroke.Write(&ar, 0);
    out.assign(ar.m_pData, ar.m_pData + ar.GetLength());
    return out;
  };
  // The rows share one model and run in order. The first two use the same id 11: the second can
  // count as a new annotation because the refused first one left nothing behind.
  struct Case {
    const char* name;
    uint32_t id;
    uint64_t user_no;
    uint32_t flags;
    bool reload;
    uint32_t result;
    size_t names;
  } cases[] = {
      {"ids 0, 0 without own placement", 11, 2, 0, false, DS_ERR_NO_DE, 0},
      {"another user's first annotation", 11, 2, 1, false, DS_OK, 1},
      {"reloaded", 12, 2, 1, true, DS_OK, 0},
      {"own annotation", 13, 1, 1, false, DS_OK, 0},
  };
  for (const Case& c : cases) {
    // Drops the calls of the row before, so that the number of names counts for this row alone.
    peer_cb.Clear();
    std::vector<uint8_t> bytes = piece(c.id, c.user_no);
    CMufArchive ar(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
    ar.m_nLength = static_cast<uint32_t>(bytes.size());
    ar.m_bAttached = true;
    EXPECT_EQ(b->OnRecvPageAnnotData(&ar, doc, page, c.id, c.flags, c.reload), c.result) << c.name;
    EXPECT_EQ(peer_cb.Count("OnAnnoAddAnnotNameDisPlay"), c.names) << c.name;
    // An accepted piece must end up on the page given by the key, although its framing says 0, 0.
    if (c.result == DS_OK) {
      EXPECT_NE(b->FindDoc(doc)->GetPageById(page)->m_AnnotDets.GetDe(c.id), nullptr) << c.name;
    }
  }
}

// A laser pointer lives in a list of the model and not on a page, so it can arrive before its page
// and outlive it. The test follows its document and page pointers through arrival, deletion and a
// second arrival.
TEST_F(ExchangeTest, LaserPointerBeforeItsPageIsBoundWhenThePageArrives) {
  CDsFormat* a = Make(&cb_);
  RecordingFormatCB peer_cb;
  CDsFormat* b = MakePeer(&peer_cb);
  const uint32_t doc = a->NewDoc(1, true, false);
  const uint32_t page = a->NewPage(doc, 9000, 6300);
  // Needed before the laser pointer is written, because writing binds it to the current page and
  // takes the ids for the piece from there.
  ASSERT_EQ(a->SetCurrentPage(doc, page), DS_OK);
  CDsAnnotLaserPointer* laser = AddLaser(a, 7);

  // Document 0, page 0: the laser pointer, bound to the current page.
  CMufArchive ar(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  // Writing has a side effect here: the sender's laser pointer, made without a page, is bound to
  // one afterwards.
  ASSERT_EQ(a->SerializePageAnnot(0, 0, laser->GetDeID(), &ar, false, 0), DS_OK);
  EXPECT_EQ(laser->GetPage(), a->m_pCurPage);
  uint32_t ids[2] = {};
  // Bytes 4 to 11 hold the document and page ids. They are the real ones and not the 0, 0 the call
  // was made with.
  std::memcpy(ids, ar.m_pData + 4, sizeof(ids));
  EXPECT_EQ(ids[0], doc);
  EXPECT_EQ(ids[1], page);

  // Just the document header is sent ahead, so the receiver knows the document but not yet the
  // page the laser pointer names.
  CMufArchive headers(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  ASSERT_EQ(a->SerializeDocHeader(doc, &headers), DS_OK);
  headers.Seek(0, MUF_SEEK_BEGIN);
  ASSERT_EQ(b->OnRecvDocHeaderData(&headers, doc), DS_OK);
  ar.Seek(0, MUF_SEEK_BEGIN);
  EXPECT_EQ(b->OnRecvPageAnnotData(&ar, doc, page, laser->GetDeID(), 0, false), DS_OK);
  ASSERT_EQ(b->m_pLaserPointers.size(), 1u);
  // This pointer is used to the end of the test. It stays valid because a repeated whole piece
  // changes nothing and a header updates the object in place.
  CDsAnnotation* copy = b->m_pLaserPointers[0];
  EXPECT_EQ(copy->GetPage(), nullptr) << "no page yet";
  // Whole again: already there, nothing changes.
  ar.Seek(0, MUF_SEEK_BEGIN);
  EXPECT_EQ(b->OnRecvPageAnnotData(&ar, doc, page, laser->GetDeID(), 0, false), DS_OK);
  EXPECT_EQ(b->m_pLaserPointers.size(), 1u);

  CMufArchive page_header(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  ASSERT_EQ(a->SerializePageHeader(doc, page, &page_header), DS_OK);
  page_header.Seek(0, MUF_SEEK_BEGIN);
  ASSERT_EQ(b->OnRecvPageHeaderData(&page_header, doc, page), DS_OK);
  EXPECT_EQ(copy->GetPage(), b->FindDoc(doc)->GetPageById(page)) << "bound when its page arrived";

  // A moved laser pointer travels as its header.
  laser->LaserMoveTo({2000, 1000});
  CMufArchive moved(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  // For a laser pointer the header is enough to follow a move, since its bounds are part of it.
  ASSERT_EQ(a->SerializePageAnnot(0, 0, laser->GetDeID(), &moved, true, 0), DS_OK);
  moved.Seek(0, MUF_SEEK_BEGIN);
  EXPECT_EQ(b->OnRecvPageAnnotData(&moved, doc, page, laser->GetDeID(), 0, false), DS_OK);
  EXPECT_EQ(copy->m_rcBounds.left, laser->m_rcBounds.left);

  // Its page and document going leave it no pointer to them; the page
  // arriving again binds it again.
  ASSERT_EQ(b->DeletePage(doc, page), DS_OK);
  // Deleting the page clears the page pointer alone; the document pointer stays until the document
  // goes too.
  EXPECT_EQ(copy->GetPage(), nullptr);
  EXPECT_EQ(copy->GetDoc(), b->FindDoc(doc));
  page_header.Seek(0, MUF_SEEK_BEGIN);
  // DS_OK and not DS_ERR_PAGE_UPDATED: the page was deleted, so the same header bytes create it
  // anew, and creating it is what binds the waiting laser pointer.
  ASSERT_EQ(b->OnRecvPageHeaderData(&page_header, doc, page), DS_OK);
  EXPECT_EQ(copy->GetPage(), b->FindDoc(doc)->GetPageById(page));
  ASSERT_EQ(b->DeleteDoc(doc), DS_OK);
  EXPECT_EQ(copy->GetPage(), nullptr);
  EXPECT_EQ(copy->GetDoc(), nullptr);

  // A laser pointer of a user who left is reported deleted, not kept.
  peer_cb.userValid = false;
  // A new id, because a whole piece for a laser pointer already in the list is ignored and would
  // not reach the user check.
  laser->SetDeID(0x0B000002);
  CMufArchive stale(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  ASSERT_EQ(a->SerializePageAnnot(0, 0, laser->GetDeID(), &stale, false, 0), DS_OK);
  stale.Seek(0, MUF_SEEK_BEGIN);
  // DS_OK although nothing is added: the piece was read in full and merely not kept. The list
  // still holds the first laser pointer, and the single delete report is the only one of the whole
  // test.
  EXPECT_EQ(b->OnRecvPageAnnotData(&stale, doc, page, laser->GetDeID(), 0, false), DS_OK);
  EXPECT_EQ(b->m_pLaserPointers.size(), 1u);
  EXPECT_EQ(peer_cb.Count("OnAnnotsDelete"), 1u);
}

// Elements are written once and then fixed. Unlike an annotation, an element whose id is already
// held is refused and not replaced.
TEST_F(ExchangeTest, ElementsOfPagesAndDocumentsTravelOnceEach) {
  CDsFormat* a = Make(&cb_);
  RecordingFormatCB peer_cb;
  CDsFormat* b = MakePeer(&peer_cb);
  uint32_t doc = 0;
  uint32_t page = 0;
  ShareDocAndPage(a, b, &doc, &page);
  const std::vector<uint8_t> png = mge_testing::SolidPng(8, 6, 0, 0, 255);
  const uint32_t body = a->NewPageDe(doc, page, png.data(), static_cast<uint32_t>(png.size()), 1, 8, 6, nullptr,
                                     false);
  // 0 stands for no element, so a failed creation stops the test here.
  ASSERT_NE(body, 0u);

  CMufArchive piece(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  ASSERT_EQ(a->SerializePageDe(doc, page, body, &piece, 0), DS_OK);
  piece.Seek(0, MUF_SEEK_BEGIN);
  EXPECT_EQ(b->OnRecvPageDeData(&piece, doc, page, body), DS_OK);
  CDsPage* copy_page = b->FindDoc(doc)->GetPageById(page);
  ASSERT_NE(copy_page->m_Dets.GetDe(body), nullptr);
  CMufArchive back(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  ASSERT_EQ(b->SerializePageDe(doc, page, body, &back, 0), DS_OK);
  // The copy writes the same bytes, picture data included, so the receiver could pass the element
  // on unchanged.
  EXPECT_EQ(Bytes(&back), Bytes(&piece));

  piece.Seek(0, MUF_SEEK_BEGIN);
  // The archive was rewound and the piece is intact, so the id already held is the sole reason for
  // the refusal.
  EXPECT_EQ(b->OnRecvPageDeData(&piece, doc, page, body), DS_ERR_NO_DE) << "an id the page holds";
  EXPECT_EQ(copy_page->m_Dets.GetDeCount(), 1u) << "nothing changed";
  EXPECT_EQ(a->SerializePageDe(doc, page, body + 1, &back, 0), DS_ERR_NO_DE);

  // An element of the document itself.
  CDsDoc* source = a->FindDoc(doc);
  CDsPageBodyDe* shared = AddDocBody(source, png);
  CMufArchive doc_piece(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  ASSERT_EQ(a->SerializeDocDe(doc, shared->GetDeID(), &doc_piece), DS_OK);
  doc_piece.Seek(0, MUF_SEEK_BEGIN);
  // The piece names `doc` while the key says `doc + 1`. The archive is rewound before each
  // attempt, so every one reads the piece from its start.
  EXPECT_EQ(b->OnRecvDocDeData(&doc_piece, doc + 1, shared->GetDeID()), DS_ERR_NO_DE) << "another key";
  doc_piece.Seek(0, MUF_SEEK_BEGIN);
  EXPECT_EQ(b->OnRecvDocDeData(&doc_piece, doc, shared->GetDeID()), DS_OK);
  EXPECT_NE(b->FindDoc(doc)->GetDe(shared->GetDeID()), nullptr);
  doc_piece.Seek(0, MUF_SEEK_BEGIN);
  EXPECT_EQ(b->OnRecvDocDeData(&doc_piece, doc, shared->GetDeID()), DS_ERR_NO_DE) << "once";
  EXPECT_EQ(a->SerializeDocDe(doc, shared->GetDeID() + 1, &doc_piece), DS_ERR_NO_DE);
}

// A peer's annotation at the top of the stacking order: the page's next
// place saturates instead of running past the largest z-order.
TEST_F(ExchangeTest, AnnotationAtTheLargestZOrderKeepsThePageCounting) {
  CDsFormat* a = Make(&cb_);
  RecordingFormatCB peer_cb;
  CDsFormat* b = MakePeer(&peer_cb);
  uint32_t doc = 0;
  uint32_t page = 0;
  ShareDocAndPage(a, b, &doc, &page);
  CDsAnnotDrawing* top = AddStroke(a, doc, page, 3);
  // A received annotation pushes the page's next z-order above its own. At INT32_MAX, adding one
  // would overflow a signed integer, which is undefined behaviour.
  top->SetZOrder(INT32_MAX);
  CMufArchive ar(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  ASSERT_EQ(a->SerializePageAnnot(doc, page, top->GetDeID(), &ar, false, 0), DS_OK);
  ar.Seek(0, MUF_SEEK_BEGIN);
  ASSERT_EQ(b->OnRecvPageAnnotData(&ar, doc, page, top->GetDeID(), 0, false), DS_OK);
  CDsPage* copy_page = b->FindDoc(doc)->GetPageById(page);
  EXPECT_EQ(copy_page->m_nNextZOrder, INT32_MAX);
  CDsAnnotDrawing* local = AddStroke(b, doc, page, 3);
  // Once saturated, new annotations share the largest z-order with the received one, so z-orders
  // on a page need not be unique.
  EXPECT_EQ(local->GetZOrder(), INT32_MAX);
  EXPECT_EQ(copy_page->m_nNextZOrder, INT32_MAX);
}

TEST_F(ExchangeTest, RefreshDocIdRenamesTheCurrentDocument) {
  CDsFormat* a = Make(&cb_);
  const uint32_t doc = a->NewDoc(1, false, true);
  const uint32_t page = a->NewPage(doc, 9000, 6300);
  // The call names only the new id; the document to rename is the current one, and none has been
  // set so far.
  a->RefreshDocId(77);
  EXPECT_EQ(a->IsDocExist(doc), DS_OK) << "no current document: nothing happens";
  ASSERT_EQ(a->SetCurrentPage(doc, page), DS_OK);
  a->RefreshDocId(77);
  EXPECT_EQ(a->IsDocExist(doc), DS_ERR_NO_DOC);
  // The page keeps its id and is now found under document 77.
  EXPECT_EQ(a->IsPageExist(77, page), DS_OK);
}

// Writes the seed corpus of the fuzz targets of received pieces from the
// writers here (run with --gtest_also_run_disabled_tests and
// RTC_FUZZ_SEED_DIR set to fuzz/corpus). A seed is the key (u32), the
// option bits (u8) and the piece; the targets' model holds document
// 0x00C0FFEE with page 1.
TEST_F(ExchangeTest, DISABLED_WriteFuzzSeeds) {
  const char* dir = std::getenv("RTC_FUZZ_SEED_DIR");
  ASSERT_NE(dir, nullptr);
  constexpr uint32_t kSeedDoc = 0x00C0FFEE;
  // The target's directory must exist already, since fopen does not create it. A failed ASSERT
  // leaves this lambda alone, so the remaining seeds are still written. The archive needs no
  // rewinding: the bytes are taken from the start of its buffer.
  auto write = [&](const char* target, const char* name, uint32_t key, uint8_t options, CMufArchive* piece) {
    const std::string path = std::string(dir) + "/" + target + "/" + name + ".bin";
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(&key, sizeof(key), 1, file);
    std::fwrite(&options, 1, 1, file);
    std::fwrite(piece->m_pData, 1, piece->GetLength(), file);
    std::fclose(file);
  };
  CDsFormat* a = Make(&cb_);
  const uint32_t made = a->NewDoc(1, true, false);
  // The id is replaced before any page is made, so the pages and every piece written below carry
  // the document id the fuzz targets' model knows.
  a->FindDoc(made)->m_DocHeader.m_dwDocID = kSeedDoc;
  const uint32_t page = a->NewPage(kSeedDoc, 9000, 6300);
  const uint32_t page2 = a->NewPage(kSeedDoc, 4500, 6300);
  // Gives the second page a resolution of its own besides its different size, so the two page
  // header seeds differ in more than their ids.
  ASSERT_EQ(a->SetPagePPI(kSeedDoc, page2, 96, 96), DS_OK);
  // The laser pointer seeds need a current page, since writing one with document 0 and page 0
  // takes the ids from it.
  ASSERT_EQ(a->SetCurrentPage(kSeedDoc, page), DS_OK);
  {
    CMufArchive ar(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
    ASSERT_EQ(a->SerializeDocHeader(kSeedDoc, &ar), DS_OK);
    write("docformat_recv_doc_header_fuzz", "header", kSeedDoc, 0, &ar);
  }
  for (uint32_t p : {page, page2}) {
    CMufArchive ar(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
    ASSERT_EQ(a->SerializePageHeader(kSeedDoc, p, &ar), DS_OK);
    write("docformat_recv_page_header_fuzz", p == page ? "known_page" : "new_page", p, 0, &ar);
  }
  CDsAnnotDrawing* stroke = AddStroke(a, kSeedDoc, page, 12);
  // Creator 0 with a user number is the same form of owner that the test of the owner's name uses.
  stroke->m_CreatorID = 0;
  stroke->m_userNo = 2;
  {
    CMufArchive whole(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
    ASSERT_EQ(a->SerializePageAnnot(kSeedDoc, page, stroke->GetDeID(), &whole, false, 0), DS_OK);
    write("docformat_recv_page_annot_fuzz", "stroke", stroke->GetDeID(), 0x04, &whole);
    CMufArchive header(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
    ASSERT_EQ(a->SerializePageAnnot(kSeedDoc, page, stroke->GetDeID(), &header, true, 0), DS_OK);
    write("docformat_recv_page_annot_fuzz", "stroke_header", stroke->GetDeID(), 0x01, &header);
  }
  CDsAnnotLaserPointer* laser = AddLaser(a, 9);
  {
    CMufArchive ar(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
    ASSERT_EQ(a->SerializePageAnnot(0, 0, laser->GetDeID(), &ar, false, 0), DS_OK);
    write("docformat_recv_page_annot_fuzz", "laser", laser->GetDeID(), 0x04, &ar);
    CMufArchive gone(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
    // The header form of the same laser pointer, so the corpus holds both forms for lasers as it
    // does for strokes.
    ASSERT_EQ(a->SerializePageAnnot(0, 0, laser->GetDeID(), &gone, true, 0), DS_OK);
    write("docformat_recv_page_annot_fuzz", "laser_user_gone", laser->GetDeID(), 0x08, &gone);
  }
  const std::vector<uint8_t> png = mge_testing::SolidPng(8, 6, 0, 0, 255);
  const uint32_t body =
      a->NewPageDe(kSeedDoc, page, png.data(), static_cast<uint32_t>(png.size()), 1, 8, 6, nullptr, false);
  {
    CMufArchive ar(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
    ASSERT_EQ(a->SerializePageDe(kSeedDoc, page, body, &ar, 0), DS_OK);
    write("docformat_recv_page_de_fuzz", "page_body", body, 0x04, &ar);
  }
  CDsDoc* doc = a->FindDoc(kSeedDoc);
  // Added past the page, so that the last target gets an element of the document itself.
  CDsPageBodyDe* shared = AddDocBody(doc, png);
  {
    CMufArchive ar(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
    ASSERT_EQ(a->SerializeDocDe(kSeedDoc, shared->GetDeID(), &ar), DS_OK);
    write("docformat_recv_doc_de_fuzz", "doc_body", shared->GetDeID(), 0, &ar);
  }
}

}  // namespace ds_format_exchange_test
