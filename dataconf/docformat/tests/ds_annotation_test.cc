// The common annotation record, the factory, and annotation geometry.
#include <gtest/gtest.h>

#include <vector>

#include "dataconf/docformat/ds_annotation.h"
#include "dataconf/docformat/ds_annotations.h"
#include "dataconf/docformat/ds_doc.h"
#include "dataconf/docformat/testing/ds_test_kinds.h"
#include "dataconf/docformat/testing/ds_test_util.h"
#include "dataconf/mcs/testing/mc_log_capture.h"

namespace ds_annotation_test {

using ds_testing::Builder;
using ds_testing::Bytes;
using ds_testing::ReadArchive;
using ds_testing::WriteArchive;

constexpr size_t kElementHeaderBytes = 20;  // version 99, no compressed size

TEST(DsAnnotationTest, CommonRecordIs44BytesAndRoundTrips) {
  CDsAnnotation a(nullptr, nullptr);
  a.m_dwAnnotType = DS_ANNOT_TEXT;
  a.m_wFlag = 0x30;
  a.m_nZOrder = 1001;
  a.m_rcBounds = {1, 2, 3, 4};
  a.m_userNo = 0x123456789ull;
  a.SetDeID(0x04000007);
  WriteArchive w;
  a.Write(&w, 0);
  const std::vector<uint8_t> bytes = Bytes(w);
  ASSERT_EQ(bytes.size(), kElementHeaderBytes + 44);
  EXPECT_EQ(ds_testing::Get16(bytes, kElementHeaderBytes), 44);
  EXPECT_EQ(a.m_sendLength, kElementHeaderBytes + 32) << "send length marks the additional data";

  ReadArchive in(bytes);
  CDsAnnotation b(nullptr, nullptr);
  b.Read(&in);
  EXPECT_TRUE(b.IsLoaded());
  EXPECT_EQ(b.GetUserNo(), 0x123456789ull) << "creator 0, version 99: the user number is read";
  EXPECT_EQ(b.GetZOrder(), 1001);
  EXPECT_EQ(b.GetDeID(), 0x04000007u);
  WriteArchive again;
  b.Write(&again, 0);
  EXPECT_EQ(Bytes(again), bytes);
}

// Element header of `version`, then a common record with `creator` and the
// given tail in place of the user number, 6 bytes of a newer writer after.
std::vector<uint8_t> Record(uint32_t version, uint32_t creator, const std::vector<uint8_t>& tail) {
  Builder b;
  b.u16(20).u32(version).u8(4).u8(0).u32(9).u32(0).i32(0);
  const size_t at = b.size();
  b.u16(0).u32(DS_ANNOT_DRAWING).u16(0x30).i32(5).u32(creator).i32(0).i32(0).i32(100).i32(100).u32(0);
  b.append(tail).zeros(6);
  b.set16(at, static_cast<uint16_t>(b.size() - at));
  b.u8(0xEE);  // what follows the record
  return b.bytes;
}

TEST(DsAnnotationTest, UserTailsByVersionAsOneTable) {
  Builder older;
  older.u32(1).u8(1).u8(0).u32(4242);
  Builder number;
  number.u64(777);
  struct Case {
    const char* name;
    uint32_t version;
    uint32_t creator;
    std::vector<uint8_t> tail;
    uint32_t want_creator;
    uint64_t want_user;
  };
  const Case cases[] = {
      {"version 99, creator 0: user number", 99, 0, number.bytes, 0, 777},
      {"version 99, creator set: user number of construction", 99, 8, number.bytes, 8, 0},
      {"version 3: older tail", 3, 0, older.bytes, 4242, 4242},
      {"version 98: older tail", 98, 0, older.bytes, 4242, 4242},
      {"version 2: no tail", 2, 0, older.bytes, 0, 0},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = Record(c.version, c.creator, c.tail);
    ReadArchive in(bytes);
    CDsAnnotation a(nullptr, nullptr);
    a.Read(&in);
    EXPECT_EQ(a.GetCreatorID(), c.want_creator) << c.name;
    EXPECT_EQ(a.GetUserNo(), c.want_user) << c.name;
    EXPECT_EQ(in.GetPosition(), bytes.size() - 1) << c.name << ": stepped to the record's end";
  }
}

TEST(DsAnnotationTest, FactoryRefusesUnknownTypesWhereTheArchiveWas) {
  mc_testing::LogCapture log;
  std::vector<uint8_t> bytes = Record(99, 0, std::vector<uint8_t>(8, 0));
  bytes[kElementHeaderBytes + 2] = 15;
  ReadArchive in(bytes);
  in.m_nPosition = 0;
  EXPECT_EQ(ReadAnnotation(&in, nullptr, nullptr), nullptr);
  EXPECT_EQ(in.GetPosition(), 0u);
  EXPECT_EQ(log.Count("ReadAnnotation not support type : 15"), 1u);
  EXPECT_EQ(log.Count("pAnnotation new fail"), 1u);
  EXPECT_EQ(PeekAnnotType(&in), 15u);
  EXPECT_EQ(in.GetPosition(), 0u);
}

TEST(DsAnnotationTest, FactoryMakesKnownKindsThroughTheMaker) {
  ds_testing::ScopedTestKinds kinds;
  mc_testing::LogCapture log;
  const std::vector<uint8_t> bytes = Record(99, 0, std::vector<uint8_t>(8, 0));
  ReadArchive in(bytes);
  CDsAnnotation* a = ReadAnnotation(&in, nullptr, nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(in.GetPosition(), 0u);
  EXPECT_EQ(log.Count("CDsAnnotation::ReadAnnotation()... new DRAWING"), 1u);
  EXPECT_EQ(ReadAnnotationSendedFlag(&in), 0);
  a->Release();
}

TEST(DsAnnotationTest, CloneKeepsTheCommonRecordOnly) {
  ds_testing::TestDrawingAnnotation text(nullptr, nullptr, DS_ANNOT_TEXT);
  text.m_rcBounds = {0, 0, 500, 300};
  text.shape.shapeType = DS_SHAPE_RECT;
  CDsDe* copy = text.Clone();
  ASSERT_NE(copy, nullptr);
  CDsAnnotation* a = static_cast<CDsAnnotation*>(copy);
  EXPECT_EQ(a->GetAnnotType(), static_cast<uint32_t>(DS_ANNOT_TEXT));
  DsRect r{};
  a->GetBoundsRect(&r);
  EXPECT_EQ(r.right, 500);
  a->Render(1, 0);  // the base draws nothing
  copy->Release();
}

TEST(DsAnnotationTest, SendFormCutsAfterTheBounds) {
  CDsDoc doc(nullptr);
  doc.m_DocHeader.m_dwDocID = 3;
  CDsPage page(&doc);
  page.m_PageHeader.m_dwPageID = 4;
  CDsAnnotation a(&doc, &page);
  a.m_dwAnnotType = DS_ANNOT_CUSTOMER;
  WriteArchive w;
  a.WriteForSend(&w);
  EXPECT_EQ(w.m_nLength, 12u + kElementHeaderBytes + 32);
  a.SetPage(nullptr);
  EXPECT_EQ(a.GetPage(), nullptr);
  EXPECT_EQ(a.GetDoc(), nullptr);
  a.GetBoundsRect(nullptr);
}

TEST(DsAnnotationGeometryTest, HitCodesAsOneTable) {
  CDsAnnotation a(nullptr, nullptr);
  a.m_rcBounds = {1000, 1000, 2000, 1500};
  struct Case {
    int32_t x;
    int32_t y;
    bool selected;
    int32_t code;
  };
  const Case cases[] = {
      {890, 1100, true, DS_HIT_TOP_LEFT},       {1000, 1250, true, DS_HIT_BODY},
      {2119, 1619, true, DS_HIT_BOTTOM_RIGHT},  {2120, 1500, true, DS_HIT_NONE},
      {1400, 1600, true, DS_HIT_DELETE_BUTTON}, {1950, 1000, true, DS_HIT_TOP_RIGHT},
      {1000, 1450, true, DS_HIT_BOTTOM_LEFT},   {999, 1200, false, DS_HIT_NONE},
      {1000, 1000, false, DS_HIT_BODY},         {2000, 1200, false, DS_HIT_NONE},
  };
  // Drawn once while selected: the delete button lies under the bounds.
  a.Select();
  CDsAnnotation::DrawSelectionAdornment(&a, 1);
  EXPECT_EQ(a.m_rcDeleteBtn.left, 1350);
  EXPECT_EQ(a.m_rcDeleteBtn.top, 1590);
  EXPECT_EQ(a.m_rcDeleteBtn.right, 1650);
  EXPECT_EQ(a.m_rcDeleteBtn.bottom, 1890);
  for (const Case& c : cases) {
    if (c.selected) a.Select(); else a.Unselect();
    EXPECT_EQ(a.HitTest({c.x, c.y}), c.code) << "(" << c.x << ", " << c.y << ") selected " << c.selected;
  }
}

TEST(DsAnnotationGeometryTest, CustomPicturesGetButtonPairsUnlessFixedSize) {
  CDsAnnotation a(nullptr, nullptr);
  a.m_dwAnnotType = DS_ANNOT_CUSTOMER;
  a.m_rcBounds = {1000, 1000, 2000, 1500};
  CDsAnnotation::DrawSelectionAdornment(&a, 1);
  EXPECT_EQ(a.m_rcRotateBtn.left, 940 + (1120 - 675) / 2);
  EXPECT_EQ(a.m_rcDeleteBtn.left, a.m_rcRotateBtn.left + 375);
  CDsAnnotation fixed(nullptr, nullptr);
  fixed.m_dwAnnotType = DS_ANNOT_CUSTOMER;
  fixed.m_wFlag = DS_ANNOT_FLAG_FIXEDSIZE;
  fixed.m_rcBounds = a.m_rcBounds;
  CDsAnnotation::DrawSelectionAdornment(&fixed, 1);
  EXPECT_EQ(fixed.m_rcDeleteBtn.left, 1350);
  EXPECT_EQ(fixed.m_rcRotateBtn.right, 0) << "no rotate button";
}

TEST(DsAnnotationGeometryTest, SizesMovesAndResizes) {
  CDsAnnotation a(nullptr, nullptr);
  a.m_rcBounds = {0, 0, 75, 75};
  EXPECT_TRUE(a.IsLargeEnough());
  a.m_rcBounds = {0, 0, 74, 75};
  EXPECT_FALSE(a.IsLargeEnough());

  DsRect r{0, 0, 100, 100};
  CDsAnnotation::ResizeRect(nullptr, DS_HIT_TOP_LEFT, &r, 1.5, 0);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.right, 150);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.bottom, 100);
  DsRect unchanged{0, 0, 100, 100};
  CDsAnnotation::ResizeRect(nullptr, 9, &unchanged, 1.5, 1.5);
  EXPECT_EQ(unchanged.left, 0);

  CDsAnnotation line(nullptr, nullptr);
  line.m_dwAnnotType = (static_cast<uint32_t>(DS_DRAWING_SUBTYPE_LINE) << 16) | DS_ANNOT_DRAWING;
  DsRect flat{0, 0, 100, 100};
  CDsAnnotation::ResizeRect(&line, DS_HIT_BOTTOM_RIGHT, &flat, 0, -1);
  EXPECT_EQ(flat.bottom - flat.top, 0) << "a line keeps its zero height";
  CDsAnnotation rect(nullptr, nullptr);
  rect.m_dwAnnotType = DS_ANNOT_DRAWING;
  DsRect thin{0, 0, 100, 100};
  CDsAnnotation::ResizeRect(&rect, DS_HIT_BOTTOM_RIGHT, &thin, 0, -1);
  EXPECT_EQ(thin.bottom - thin.top, 1) << "other annotations get height 1";

  a.m_rcBounds = {10, 10, 110, 60};
  a.Offset({0, 0}, {5, -5});
  EXPECT_EQ(a.m_rcBounds.left, 15);
  EXPECT_EQ(a.m_rcBounds.bottom, 55);
  a.MoveTo({200, 300});
  EXPECT_EQ(a.m_rcBounds.right, 300);
  EXPECT_EQ(a.m_rcBounds.bottom, 350);
  DsRect q{};
  a.GetSelectBoundRect(&q);
  EXPECT_EQ(q.left, 140);
  a.GetDrawingBoundRect(&q);
  EXPECT_EQ(q.left, 155);
  a.Select();
  a.GetDrawingBoundRect(&q);
  EXPECT_EQ(q.left, 35);
}

TEST(DsAnnotationGeometryTest, GroupResizeMovesTheGrabbedEdgesAlike) {
  CDsAnnotation narrow(nullptr, nullptr);
  narrow.m_rcBounds = {0, 0, 100, 100};
  CDsAnnotation wide(nullptr, nullptr);
  wide.m_rcBounds = {0, 200, 200, 300};
  CDsAnnotation fixed(nullptr, nullptr);
  fixed.m_wFlag = DS_ANNOT_FLAG_FIXEDSIZE;
  fixed.m_rcBounds = {0, 0, 10, 10};
  CDsAnnotations group;
  group.Add(&narrow);
  group.Add(&wide);
  group.Add(&fixed);
  EXPECT_EQ(group.Contains(&wide), 1);
  group.ResizeAll(DS_HIT_BOTTOM_RIGHT, {0, 0}, {50, 0}, &narrow);
  EXPECT_EQ(narrow.m_rcBounds.right, 150);
  EXPECT_EQ(wide.m_rcBounds.right, 250);
  EXPECT_EQ(fixed.m_rcBounds.right, 10);
  group.CalcCombineRect();
  EXPECT_EQ(group.m_rcCombine.left, -60);
  EXPECT_EQ(group.m_rcCombine.right, 310);
  group.Replace(&fixed, &wide);
  group.OffsetAll({0, 0}, {1, 1});
  EXPECT_EQ(wide.m_rcBounds.left, 2) << "a member held twice moves twice";
  group.Clear();
  EXPECT_EQ(group.GetCount(), 0);
  group.CalcCombineRect();
  EXPECT_EQ(group.m_rcCombine.right, 0);
}

}  // namespace ds_annotation_test
