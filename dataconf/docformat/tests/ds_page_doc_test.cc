// Page headers, the page list, document headers and documents.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dataconf/docformat/ds_doc.h"
#include "dataconf/docformat/ds_page.h"
#include "dataconf/docformat/testing/ds_test_kinds.h"
#include "dataconf/docformat/testing/ds_test_util.h"
#include "dataconf/mcs/testing/mc_log_capture.h"

namespace ds_page_doc_test {

using ds_testing::Builder;
using ds_testing::Bytes;
using ds_testing::ReadArchive;
using ds_testing::WriteArchive;

// The page is built against the document but not yet in its list. Ownership passes on when AddPage
// accepts it; after a refusal the caller still has to delete it.
CDsPage* PageWithId(CDsDoc* doc, uint32_t id) {
  CDsPage* page = new CDsPage(doc);
  page->m_PageHeader.m_dwPageID = id;
  return page;
}

// Collects the ids in list order and, on the way, checks that each stored page number equals its
// position. That holds for lists built with AddPage, but not for a list read from an archive with
// a page left out, so such a list must not go through this helper.
std::vector<uint32_t> Ids(CDsPages& pages) {
  std::vector<uint32_t> ids;
  for (int32_t i = 0; i < pages.GetCount(); ++i) {
    EXPECT_EQ(pages.PageAt(i)->m_PageHeader.m_wPageNo, i) << "page numbers follow the list";
    EXPECT_EQ(pages.GetPage(i), pages.PageAt(i));
    ids.push_back(pages.PageAt(i)->m_PageHeader.m_dwPageID);
  }
  return ids;
}

TEST(DsPagesTest, PagesSortByIdAndRenumber) {
  CDsDoc doc(nullptr);
  // Id 7 comes after 9 on purpose: the third insert has to land in the middle of the list, and 9
  // must then move from number 1 to number 2.
  for (uint32_t id : {5u, 9u, 7u}) ASSERT_TRUE(doc.AddPage(PageWithId(&doc, id)));
  EXPECT_EQ(Ids(doc.m_Pages), (std::vector<uint32_t>{5, 7, 9}));
  EXPECT_EQ(doc.GetPageNoById(9), 2u);
  // The next id is one above the highest present, here 9 + 1, and not the page count plus one.
  EXPECT_EQ(doc.GetNextPageID(), 10u);
  EXPECT_NE(doc.GetDocID(), 0u) << "adding a page gives the document an id";

  // One id from the middle and one from the end of the list. A refused page is not taken over,
  // hence the delete.
  for (uint32_t id : {7u, 9u}) {
    CDsPage* twin = PageWithId(&doc, id);
    EXPECT_FALSE(doc.AddPage(twin)) << "id " << id << " is already present";
    delete twin;
  }
  // Id 2 goes to the front and shifts every number, while 8 goes between 7 and 9.
  ASSERT_TRUE(doc.AddPage(PageWithId(&doc, 2)));
  ASSERT_TRUE(doc.AddPage(PageWithId(&doc, 8)));
  EXPECT_EQ(Ids(doc.m_Pages), (std::vector<uint32_t>{2, 5, 7, 8, 9}));

  // With 5 gone, 7 moves down from number 2 to number 1.
  doc.DeletePage(doc.GetPageById(5));
  EXPECT_EQ(Ids(doc.m_Pages), (std::vector<uint32_t>{2, 7, 8, 9}));
  EXPECT_EQ(doc.GetPageIdByNo(1), 7u);
  // An unknown id gives a special value here because 0 is a valid page number. The lookups in the
  // other direction can use 0 for "none".
  EXPECT_EQ(doc.GetPageNoById(5), DS_NO_PAGE_NUMBER);
  EXPECT_EQ(doc.GetPageIdByNo(17), 0u);
  EXPECT_EQ(doc.GetPageIdByIndex(-1), 0u);
  EXPECT_EQ(doc.GetPageById(0), nullptr);

  // Capturing starts only now, so the count of one belongs to the single GetPage call below.
  mc_testing::LogCapture log;
  EXPECT_EQ(doc.m_Pages.GetPage(-1), nullptr);
  EXPECT_EQ(log.Count("CDsPages::GetPage()... failed, nPageNo = -1"), 1u);
}

TEST(DsPagesTest, RemovingTheMiddleOfThreeRenumbersTheThird) {
  CDsDoc doc(nullptr);
  for (uint32_t id : {1u, 2u, 3u}) doc.AddPage(PageWithId(&doc, id));
  CDsPage* third = doc.GetPageById(3);
  // The current page is the third one, behind the page about to be removed. Its number has to drop
  // from 2 to 1 so that it still points at the page with id 3.
  doc.m_Pages.m_nCurPageNo = 2;
  doc.m_Pages.RemovePage(doc.m_Pages.GetPage(1));
  EXPECT_EQ(third->m_PageHeader.m_wPageNo, 1);
  EXPECT_EQ(doc.m_Pages.GetPage(1), third);
  EXPECT_EQ(doc.GetCurPageNo(), 1);
}

TEST(DsPageHeaderTest, WrittenHeadersReadBackAsVersion3) {
  CDsPageHeader h;
  // The RESERVED2 flag decides whether m_dwReserved2 is written. Without it the value 0xABCD would
  // not survive the round trip.
  h.m_dwPageFlag = DS_PAGE_FLAG_RESERVED2 | DS_PAGE_FLAG_PEN_PRINT;
  h.m_dwReserved2 = 0xABCD;
  h.m_dwPageID = 77;
  // Fills eight characters with no terminator. Six of them come back as a string, which the check
  // below relies on.
  memcpy(h.m_szReserved1, "abcdefgh", 8);
  h.m_sizePageFramePixel = {1920, 1080};
  h.m_sizePPI = {144, 144};
  // Set to a value other than the default to show that it is lost: the header is written as
  // version 3, and the reader leaves the colour at 0xFFFFFFFF.
  h.m_dwPageBgColor = 0x11223344;
  const uint8_t prop[2] = {1, 2};
  h.m_properties.Add(new CDsProperty(3, prop, 2));
  WriteArchive w;
  h.Write(&w);
  const std::vector<uint8_t> bytes = Bytes(w);
  // Write also stores the size it produced in the header object, so the field is valid only after
  // the call.
  EXPECT_EQ(h.m_wHeaderSize, bytes.size());
  ReadArchive in(bytes);
  CDsPageHeader back;
  back.Read(&in);
  EXPECT_EQ(back.m_dwVersion, 3u);
  EXPECT_EQ(back.m_dwReserved2, 0xABCDu) << "flag bit 1 carries item 9";
  EXPECT_EQ(std::string(back.m_szReserved1), "abcdef");
  EXPECT_EQ(back.m_sizePPI.cx, 144);
  EXPECT_EQ(back.m_dwPageBgColor, 0xFFFFFFFFu) << "no colour in version 3";
  EXPECT_EQ(back.m_properties.GetProperty(3)->m_valLen, 2u);
  EXPECT_EQ(in.GetPosition(), bytes.size());
}

TEST(DsPageHeaderTest, Version4KeepsItsColourRotatedAndNewerFieldsAreSkipped) {
  CDsPageHeader h;
  h.m_dwPageID = 4;
  WriteArchive w;
  h.Write(&w);
  std::vector<uint8_t> v3 = Bytes(w);
  // Turn it into version 4: the colour (stored 0xAARRGGBB) and its flag
  // before the pixel block, and 5 bytes of a newer writer at the end.
  Builder b;
  // The last 16 bytes of the version 3 header are the pixel block, so the new colour and flag are
  // spliced in ahead of them. The 5 zero bytes stand for fields this reader does not know.
  b.raw(v3.data(), v3.size() - 16).u32(0x80112233).u8(1).raw(v3.data() + v3.size() - 16, 16).zeros(5);
  // The size is patched before 0xEE is appended, so that byte lies outside the header. A reader
  // that honours the size stops just before it, at b.size() - 1.
  b.set16(0, static_cast<uint16_t>(b.size()));
  b.set32(2, 4);
  b.u8(0xEE);
  ReadArchive in(b.bytes);
  CDsPageHeader back;
  back.Read(&in);
  // The stored 0x80112233 has its alpha in the top byte. Rotating left by 8 bits moves the alpha
  // to the bottom: 0x11223380.
  EXPECT_EQ(back.m_dwPageBgColor, 0x11223380u);
  EXPECT_TRUE(back.m_bPageBgColor);
  EXPECT_EQ(in.GetPosition(), b.size() - 1);
}

TEST(DsPagesTest, PageListsRoundTripAndStepOverRefusedPages) {
  mc_testing::LogCapture log;
  CDsDoc doc(nullptr);
  for (uint32_t id : {3u, 4u, 6u}) doc.AddPage(PageWithId(&doc, id));
  // The type is changed after the page was added, so the list still writes all three pages. It is
  // the reader that refuses this one, logs it and goes on with the next.
  doc.GetPageById(4)->m_PageHeader.m_wPageType = DS_PAGE_TYPE_PPT;
  WriteArchive w;
  doc.m_Pages.WritePages(&w);
  const std::vector<uint8_t> bytes = Bytes(w);
  EXPECT_EQ(ds_testing::Get32(bytes, 2), bytes.size()) << "the list size counts its header";
  ReadArchive in(bytes);
  CDsDoc other(nullptr);
  other.m_Pages.ReadPages(&in);
  ASSERT_EQ(other.GetPageCount(), 2u);
  // Page 6 is now at index 1 but keeps its stored number 2. Index and number agree only while no
  // page has been left out.
  EXPECT_EQ(other.GetPageIdByIndex(1), 6u);
  EXPECT_EQ(other.GetPageIdByNo(2), 6u) << "read pages keep their stored numbers";
  EXPECT_EQ(log.Count("CDsPageHeader::CreateDsPage TYPE_DS_PPT_PAGE NOT Support now."), 1u);
  EXPECT_EQ(other.m_Pages.m_dwMaxPageID, 6u);
  EXPECT_EQ(in.GetPosition(), bytes.size());
}

TEST(DsPageTest, ZoomPropertiesAnnotationsAndDuplicates) {
  CDsDoc doc(nullptr);
  CDsPage* page = PageWithId(&doc, 1);
  ASSERT_TRUE(doc.AddPage(page));
  // A page refuses zoom type 5 and stays without a zoom. Type 4 takes a percentage, whose fraction
  // is cut off: 150.7 becomes 150.
  EXPECT_FALSE(page->SetPageZoomInfo(5, 50));
  EXPECT_FALSE(page->m_bZoomSet);
  EXPECT_TRUE(page->SetPageZoomInfo(4, 150.7f));
  uint16_t type = 0;
  uint16_t percent = 0;
  page->GetPageZoomInfo(&type, &percent);
  EXPECT_EQ(percent, 150);

  const uint8_t v[3] = {7, 8, 9};
  page->SetPageProperty(2, v, 3);
  // A second value under the same id replaces the first, so the length falls from 3 to 1. A
  // missing id also resets the length to 0, so no stale length is left behind.
  page->SetPageProperty(2, v, 1);
  uint32_t length = 0;
  EXPECT_EQ(page->GetPageProperty(2, &length)[0], 7);
  EXPECT_EQ(length, 1u);
  EXPECT_EQ(page->GetPageProperty(9, &length), nullptr);
  EXPECT_EQ(length, 0u);

  // The id holds a number in its upper 16 bits and the type in its lower 16. FindAnnot has to
  // match both, which is why number 3 finds nothing below.
  auto* a = new ds_testing::TestDrawingAnnotation(&doc, page, (2u << 16) | DS_ANNOT_DRAWING);
  a->m_rcBounds = {0, 0, 100, 100};
  page->AddAnnot(a, false);
  EXPECT_EQ(a->GetZOrder(), 1000);
  auto* b = new ds_testing::TestDrawingAnnotation(&doc, page, DS_ANNOT_TEXT);
  // With true as the second argument AddAnnot keeps this order and moves the page's next one past
  // it, to 2001. With false, as above, the page hands out its own, starting at 1000.
  b->m_nZOrder = 2000;
  page->AddAnnot(b, true);
  EXPECT_EQ(page->m_nNextZOrder, 2001);
  EXPECT_EQ(page->FindAnnot(DS_ANNOT_DRAWING, 2), a);
  EXPECT_EQ(page->FindAnnot(DS_ANNOT_DRAWING, 3), nullptr);
  EXPECT_EQ(page->GetSelectedAnnot(), b) << "none selected: the last one";
  a->Select();
  EXPECT_EQ(page->GetSelectedAnnot(), a);

  // The copy gets the next free id, 2, and carries its own annotation list: removing an annotation
  // from the source afterwards leaves one there.
  CDsPage* copy = doc.DuplicatePage(page, false);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->m_PageHeader.m_dwPageID, 2u);
  EXPECT_EQ(copy->m_PageHeader.m_dwPageFlag & DS_PAGE_FLAG_DUPLICATE, DS_PAGE_FLAG_DUPLICATE);
  EXPECT_EQ(copy->m_AnnotDets.GetDeCount(), 2u);
  EXPECT_EQ(copy->m_PageHeader.m_properties.GetCount(), 1);
  page->RemoveAnnot(a);
  EXPECT_EQ(page->m_AnnotDets.GetDeCount(), 1u);
}

TEST(DsPageTest, BodiesAppendAndClearTheReservedFlag) {
  CDsDoc doc(nullptr);
  CDsPage* page = PageWithId(&doc, 1);
  doc.AddPage(page);
  page->m_PageHeader.m_dwPageFlag = DS_PAGE_FLAG_RESERVED2;
  page->m_AnnotDets.AddDe(new ds_testing::TestDrawingAnnotation(&doc, page, DS_ANNOT_DRAWING));
  WriteArchive w;
  // Four bytes are already in the archive and the position is put back to 0. A body writer that
  // used the position would overwrite them; appending puts the element table at offset 4.
  w.WriteUInt32(0xAAAAAAAA);
  w.Seek(0, MUF_SEEK_BEGIN);
  page->WriteBodyAll(&w);
  EXPECT_EQ(page->m_PageHeader.m_dwDeTableOffset, 4u) << "bodies are appended";
  // The empty element list takes 6 bytes, so the annotation table starts at 4 + 6 = 10.
  EXPECT_EQ(page->m_PageHeader.m_dwAnnotTableOffset, 10u) << "after an empty element list";
  EXPECT_EQ(page->m_PageHeader.m_dwBodySize, w.m_nLength - 4);
  EXPECT_EQ(page->m_PageHeader.m_dwPageFlag & DS_PAGE_FLAG_RESERVED2, 0u);

  doc.m_DocHeader.m_dwDocFlags = DS_DOC_FLAG_SCREEN_ANNOTATION;
  const uint32_t before = w.m_nLength;
  page->WriteBodyAll(&w);
  EXPECT_EQ(w.m_nLength, before) << "a shared screen's annotation pages have no bodies";
}

TEST(DsDocHeaderTest, SizesAndRoundTrips) {
  struct Case {
    const char* name;
    uint32_t flags;
    size_t bytes;
  };
  // The flag adds one 32-bit word, so the header grows from 66 to 70 bytes.
  const Case cases[] = {{"no optional field", 0, 66}, {"flag bit 2: the extra word", DS_DOC_FLAG_RESERVED5, 70}};
  for (const Case& c : cases) {
    CDsDoc doc(nullptr);
    CDsDocHeader& h = doc.m_DocHeader;
    h.m_dwDocFlags = c.flags;
    h.m_dwReserved5 = 0x55555555;
    h.m_dwReserved4 = 0x44;
    h.m_dwDocID = 0x1234;
    WriteArchive w;
    h.Write(&w);
    const std::vector<uint8_t> bytes = Bytes(w);
    ASSERT_EQ(bytes.size(), c.bytes) << c.name;
    // The magic follows the 4-byte header size and takes 8 bytes, its terminating zero included.
    EXPECT_EQ(memcmp(&bytes[4], "NEWCWP2", 8), 0) << c.name;
    if (c.flags != 0) {
      EXPECT_EQ(ds_testing::Get32(bytes, 33), 0x55555555u) << c.name << ": item 10 after item 9";
    } else {
      EXPECT_EQ(bytes[33], 0) << c.name << ": the 6-byte field follows item 9";
    }
    ReadArchive in(bytes);
    CDsDoc back(nullptr);
    back.m_DocHeader.Read(&in);
    EXPECT_EQ(back.m_DocHeader.m_dwHeaderSize, in.GetPosition()) << c.name;
    EXPECT_EQ(back.GetDocID(), 0x1234u) << c.name;
    EXPECT_EQ(back.m_DocHeader.m_dwReserved7, 0xFFFFFFFFu) << c.name;
    // Writing the header that was read must give the same bytes, which also covers fields not
    // checked one by one above.
    WriteArchive again;
    back.WriteHeader(&again);
    EXPECT_EQ(Bytes(again), bytes) << c.name;
  }
}

TEST(DsDocHeaderTest, NewerHeadersKeepTheirAdditionalDataAndSkipTheRest) {
  CDsDoc doc(nullptr);
  doc.m_DocHeader.m_dwDocID = 9;
  WriteArchive w;
  doc.m_DocHeader.Write(&w);
  std::vector<uint8_t> bytes = Bytes(w);
  // Additional data of 3 bytes in place of the empty block, then 7 bytes of
  // a newer writer.
  bytes.resize(bytes.size() - 4);
  Builder b;
  b.append(bytes).u32(3).u8(1).u8(2).u8(3).zeros(7);
  // The size covers 62 + 4 + 3 + 7 = 76 bytes and leaves out the 0xEE added next, so reading has
  // to end at 76.
  b.set32(0, static_cast<uint32_t>(b.size()));
  b.u8(0xEE);
  ReadArchive in(b.bytes);
  CDsDoc back(nullptr);
  back.m_DocHeader.Read(&in);
  EXPECT_EQ(in.GetPosition(), b.size() - 1);
  ASSERT_NE(back.m_DocHeader.m_pAdditionalData, nullptr);
  WriteArchive again;
  back.WriteHeader(&again);
  const std::vector<uint8_t> out = Bytes(again);
  // The 3 bytes of additional data are written back, but the 7 unknown bytes are not kept.
  EXPECT_EQ(out.size(), 66u + 3);
  EXPECT_EQ(out.back(), 3);
}

TEST(DsDocHeaderTest, WrongMagicStopsAfterIt) {
  CDsDoc doc(nullptr);
  doc.m_DocHeader.m_dwDocID = 9;
  WriteArchive w;
  doc.m_DocHeader.Write(&w);
  std::vector<uint8_t> bytes = Bytes(w);
  bytes[10] = 'X';  // "NEWCWX2"
  ReadArchive in(bytes);
  CDsDoc back(nullptr);
  back.m_DocHeader.Read(&in);
  // Reading stops after the 4-byte size and the 8-byte magic. The id 9 further on is never taken
  // over, so the document id stays 0.
  EXPECT_EQ(in.GetPosition(), 12u);
  EXPECT_EQ(back.GetDocID(), 0u);
}

TEST(DsDocTest, IdsZoomAndProperties) {
  CDsDoc doc(nullptr);
  const uint32_t first = doc.NewDeID(4);
  const uint32_t second = doc.NewDeID(1);
  // The lower 24 bits come from one running counter, whatever the argument. The argument shows up
  // in the top byte: 4 gives 0x04000000 and 1 gives 0x01000000.
  EXPECT_EQ((first & 0x00FFFFFF) + 1, second & 0x00FFFFFF);
  EXPECT_EQ(first & 0x04000000u, 0x04000000u);
  // The first id carries the bit 0x04000000 from its argument. Setting that bit on both sides
  // leaves only the counter and the bit 0x01000000 to compare.
  EXPECT_EQ(second | 0x04000000u, (first + 1) | 0x01000000u | 0x04000000u);
  doc.InitDocID();
  const uint32_t id = doc.GetDocID();
  EXPECT_NE(id, 0u);
  doc.InitDocID();
  EXPECT_EQ(doc.GetDocID(), id) << "an id once set stays";

  EXPECT_TRUE(doc.SetZoomInfo(4, 80));
  // The call returns false and leaves the percentage at 80, yet the type is stored. Type 2 is
  // accepted but does not touch the percentage either; of the types used here only 4 does.
  EXPECT_FALSE(doc.SetZoomInfo(7, 50));
  EXPECT_EQ(doc.m_zoomType, 7);
  EXPECT_EQ(doc.m_zoomPercent, 80);
  EXPECT_TRUE(doc.SetZoomInfo(2, 50));
  EXPECT_EQ(doc.m_zoomPercent, 80);

  const uint8_t order[4] = {1, 0, 0, 0};
  doc.SetDocProperty(2, order, 4);
  uint32_t length = 0;
  EXPECT_EQ(doc.GetDocProperty(2, &length)[0], 1);
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(doc.GetDocProperty(3, &length), nullptr);
  EXPECT_FALSE(doc.IsLocalDoc());
}

TEST(DsDocTest, ReceivedPageHeadersAndElements) {
  CDsDoc source(nullptr);
  source.AddPage(PageWithId(&source, 12));
  WriteArchive w;
  source.GetPageById(12)->m_PageHeader.Write(&w);
  const std::vector<uint8_t> header = Bytes(w);
  CDsDoc doc(nullptr);
  ReadArchive in(header);
  // The page is built from a header alone and put into the document at once. No body has arrived,
  // so its table offset is marked as absent.
  CDsPage* page = doc.NewBlankPageWithPageHeader(&in);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(doc.GetPageById(12), page);
  EXPECT_EQ(page->m_PageHeader.m_dwAnnotTableOffset, DS_NO_TABLE_OFFSET);

  CDsGeneralDe de(nullptr, nullptr);
  de.SetDeID(0x77);
  WriteArchive e;
  de.Write(&e, 0);
  const std::vector<uint8_t> element = Bytes(e);
  ReadArchive ein(element);
  // CreateDe leaves the archive position at 0, so the same archive can serve the page's CreateDe
  // below. The document and the page each file their element in their own table.
  CDsDe* got = doc.CreateDe(&ein);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(ein.GetPosition(), 0u) << "the caller's position does not move";
  EXPECT_EQ(doc.GetDe(0x77), got);
  CDsDe* on_page = page->CreateDe(&ein);
  EXPECT_EQ(page->m_Dets.GetDe(0x77), on_page);
}

}  // namespace ds_page_doc_test
