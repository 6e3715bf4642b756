// Pen, brush and shape records byte for byte, older and newer versions.
#include <gtest/gtest.h>

#include <vector>

#include "dataconf/docformat/ds_drawing_shape.h"
#include "dataconf/docformat/testing/ds_test_util.h"

namespace ds_drawing_shape_test {

using ds_testing::Builder;
using ds_testing::Bytes;
using ds_testing::ReadArchive;
using ds_testing::WriteArchive;

// A pen record of version 4 with the float and, optionally, the pixel width.
std::vector<uint8_t> Pen4(bool with_pixels, int32_t pixels) {
  Builder b;
  // The fields up to the float take 2 + 4 + 4 + 4 + 4 + 4 + 4 + 4 = 30 bytes, and the pixel width
  // makes 34. The leading length is 0 for now and is set once the size is known; it counts itself.
  b.u16(0).u32(4).u32(0x11223344).i32(90).i32(1).i32(9).u32(0).f32(1.5f);
  if (with_pixels) b.i32(pixels);
  b.set16(0, static_cast<uint16_t>(b.size()));
  return b.bytes;
}

TEST(DsDrawingPenTest, VersionsAndPixelWidthAsOneTable) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    size_t record;
    int32_t pixels;
  };
  CDsDrawingPen mine;
  mine.m_Width = 75;
  // Version 1 has no field for this value, so it must not come back. The reader falls back to the
  // width, 75, just as it takes 90 for a version 4 record whose pixel width is -1 or absent.
  mine.m_iWidthPixel = 0x01000005;
  WriteArchive w;
  mine.Write(&w);
  const Case cases[] = {
      {"written here: version 1, no pixel field", Bytes(w), 26, 75},
      {"version 4, 34 bytes, -1", Pen4(true, -1), 34, 90},
      {"version 4, 30 bytes", Pen4(false, 0), 30, 90},
      {"version 4, 34 bytes, 25", Pen4(true, 25), 34, 25},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.bytes.size(), c.record) << c.name;
    std::vector<uint8_t> bytes = c.bytes;
    // With one byte more than the record, a reader that runs on to the end of the data is told
    // apart from one that stops at the record's length.
    bytes.push_back(0xAB);  // the next record
    ReadArchive in(bytes);
    CDsDrawingPen pen;
    pen.Read(&in);
    EXPECT_EQ(pen.m_iWidthPixel, c.pixels) << c.name;
    EXPECT_EQ(in.GetPosition(), c.record) << c.name << ": stepped exactly over the record";
  }
  ReadArchive in(cases[0].bytes);
  CDsDrawingPen back;
  back.Read(&in);
  EXPECT_EQ(back.m_wPenVersion, 1u);
  EXPECT_EQ(back.m_Width, 75);
}

TEST(DsDrawingPenTest, LowerVersionReadsNoTailWhateverItsLength) {
  std::vector<uint8_t> bytes = Pen4(true, 25);
  // The version follows the two length bytes, low byte first. The record keeps its 34 bytes and
  // its pixel width of 25, but version 3 must ignore that field, use 90, and still step over all
  // 34 bytes.
  bytes[2] = 3;  // version 3
  ReadArchive in(bytes);
  CDsDrawingPen pen;
  pen.Read(&in);
  EXPECT_EQ(pen.m_iWidthPixel, 90);
  EXPECT_EQ(in.GetPosition(), 34u);
}

TEST(DsDrawingBrushTest, StyleTailsAsOneTable) {
  struct Case {
    const char* name;
    uint8_t style;
    uint8_t hatch;
    size_t bytes;
  };
  const Case cases[] = {
      {"plain", 1, 0, 15},
      {"hatch 5", 3, 5, 16},
      {"hatch 0xFF with pattern", 3, 0xFF, 24},
      {"style 4", 4, 0, 20},
  };
  for (const Case& c : cases) {
    CDsDrawingBrush brush;
    brush.m_Style = c.style;
    brush.m_Hatch = c.hatch;
    brush.m_Color = 0x00FF00FF;
    // Pattern and index are filled in for all four cases, so the size depends on style and hatch
    // alone: 15 bytes plain, 1 more for the hatch, 8 more for the pattern, and 5 more than plain
    // for style 4.
    for (int i = 0; i < 8; ++i) brush.m_Pattern[i] = static_cast<uint8_t>(i + 1);
    brush.m_dwIndex = 77;
    brush.m_bIndex = true;
    WriteArchive w;
    brush.Write(&w);
    const std::vector<uint8_t> bytes = Bytes(w);
    EXPECT_EQ(bytes.size(), c.bytes) << c.name;
    EXPECT_EQ(ds_testing::Get16(bytes, 0), c.bytes) << c.name;
    ReadArchive in(bytes);
    CDsDrawingBrush back;
    back.Read(&in);
    // Fields that a style does not store are lost on reading, so the test compares a second
    // writing with the first rather than the two brushes.
    WriteArchive again;
    back.Write(&again);
    EXPECT_EQ(Bytes(again), bytes) << c.name;
  }
}

// A shape record of `version` with the given body after the points.
std::vector<uint8_t> ShapeRecord(uint32_t version, uint16_t type, const std::vector<uint8_t>& tail,
                                 size_t extra) {
  Builder b;
  b.u32(0).u32(version).u16(type).u16(0x30).i32(0).i32(0).i32(1000).i32(500);
  b.u16(2).f64(0).f64(0).f64(1).f64(1);
  b.append(tail).zeros(extra);
  // The length is set before pen and brush are appended, so it covers the tail and the extra zeros
  // but not those two records. A reader finds the pen by jumping to the end of this length.
  b.set32(0, static_cast<uint32_t>(b.size()));
  CDsDrawingPen pen;
  CDsDrawingBrush brush;
  WriteArchive w;
  pen.Write(&w);
  brush.Write(&w);
  b.append(Bytes(w));
  return b.bytes;
}

TEST(DsDrawingShapeTest, RoundTripIsByteExact) {
  CDsDrawingShape shape(nullptr, nullptr);
  shape.shapeType = DS_SHAPE_FREEHAND;
  shape.flag = 0x30;
  shape.shapeBounds = {10, 20, 310, 220};
  // 0.25 and 0.5 are exact in binary, which allows the plain equality check on a point after the
  // round trip.
  const DsNormPoint points[3] = {{0, 0}, {0.5, 0.25}, {1, 1}};
  ASSERT_TRUE(shape.SetPoints(points, 3));
  shape.m_pen.SetHighlighterPreset();
  shape.m_brush.m_Style = 3;
  shape.m_brush.m_Hatch = 0xFF;
  WriteArchive w;
  shape.Write(&w);
  const std::vector<uint8_t> bytes = Bytes(w);
  EXPECT_EQ(ds_testing::Get32(bytes, 0), 4u + 4 + 2 + 2 + 16 + 2 + 48 + 4);

  ReadArchive in(bytes);
  CDsDrawingShape back(nullptr, nullptr);
  back.Read(&in);
  EXPECT_EQ(in.GetPosition(), bytes.size());
  EXPECT_EQ(back.pointCount, 3);
  EXPECT_EQ(back.m_pPoint[1].y, 0.25);
  EXPECT_EQ(back.m_pen.m_Rop2, DS_ROP2_MASK_PEN);
  WriteArchive again;
  back.Write(&again);
  EXPECT_EQ(Bytes(again), bytes);
}

TEST(DsDrawingShapeTest, NewerRecordIsSteppedOverExactly) {
  // The four zero bytes are an empty additional-data length; the 13 bytes after it are unknown to
  // the reader. If they were not skipped, the pen would be read from zeros and its version would
  // not be 1.
  std::vector<uint8_t> bytes = ShapeRecord(7, DS_SHAPE_LINE, {0, 0, 0, 0}, 13);
  bytes.push_back(0xCD);
  ReadArchive in(bytes);
  CDsDrawingShape shape(nullptr, nullptr);
  shape.Read(&in);
  EXPECT_EQ(in.GetPosition(), bytes.size() - 1);
  EXPECT_EQ(shape.shapeBounds.right, 1000);
  EXPECT_EQ(shape.m_pen.m_wPenVersion, 1u) << "the pen after the skipped bytes";
}

TEST(DsDrawingShapeTest, PointCountBeyondTheBytesKeepsThePointsThatAreThere) {
  Builder b;
  // The count claims 65,535 points, but the record has 16 bytes left, enough for one pair of
  // doubles. Neither pen nor brush follows, so reading must also end quietly at the end of the
  // data.
  b.u32(0).u32(1).u16(DS_SHAPE_FREEHAND).u16(0).i32(0).i32(0).i32(10).i32(10).u16(0xFFFF).f64(0.25).f64(0.75);
  b.set32(0, static_cast<uint32_t>(b.size()));
  ReadArchive in(b.bytes);
  CDsDrawingShape shape(nullptr, nullptr);
  shape.Read(&in);
  ASSERT_EQ(shape.pointCount, 1);
  EXPECT_EQ(shape.m_pPoint[0].y, 0.75);
  EXPECT_EQ(in.GetPosition(), b.size());
}

TEST(DsDrawingShapeTest, OnePointTakesTheAnnotationBounds) {
  Builder b;
  b.u32(0).u32(1).u16(DS_SHAPE_FREEHAND).u16(0).i32(1).i32(2).i32(3).i32(4).u16(1).f64(0.5).f64(0.5).u32(0);
  b.set32(0, static_cast<uint32_t>(b.size()));
  ReadArchive in(b.bytes);
  CDsDrawingShape shape(nullptr, nullptr);
  // These bounds must be set before Read, which puts them in place of the record's own 1, 2, 3, 4
  // when there is a single point.
  shape.annotationBounds = {100, 200, 300, 400};
  shape.Read(&in);
  EXPECT_EQ(shape.shapeBounds.left, 100);
  EXPECT_EQ(shape.shapeBounds.bottom, 400);
}

// The pen-point block with one record and the path block with the given
// paths (each: verbs, points, conics as counts).
std::vector<uint8_t> PenPrintTail(const std::vector<std::vector<int32_t>>& paths) {
  Builder b;
  b.u32(1).u32(2).u32(3).u32(4).f32(0.5f).u32(1);
  b.i32(1).zeros(4 * 2 * 4).i32(0).u8(1).zeros(32).u8(0);
  const size_t block = b.size();
  b.i32(0).i32(static_cast<int32_t>(paths.size()));
  for (const std::vector<int32_t>& p : paths) {
    const size_t at = b.size();
    b.i32(0);
    b.i32(0).i32(0).i32(0).i32(0).i32(p[0]).i32(p[1]).i32(p[2]);
    for (int32_t v = 0; v < p[0]; ++v) b.u8(static_cast<uint8_t>(v));
    // The cap of 20,000 keeps the builder from producing huge data for a forged count; the counts
    // used in this file stay below it.
    for (int32_t k = 0; k < p[1] && k < 20000; ++k) b.f32(100.0f).f32(50.0f);
    for (int32_t k = 0; k < p[2] && k < 20000; ++k) b.f32(1.0f);
    b.f32(1).f32(2).f32(3).f32(4);
    // A path's length leaves out its own four bytes, while the length of the whole block, set
    // below, includes them. Mixing up the two shifts the reader by four bytes.
    b.set32(at, static_cast<uint32_t>(b.size() - at - 4));
  }
  b.set32(block, static_cast<uint32_t>(b.size() - block));
  return b.bytes;
}

TEST(DsDrawingShapeTest, PenPrintPathsAsOneTable) {
  struct Case {
    const char* name;
    std::vector<int32_t> counts;
    int32_t kept;
  };
  const Case cases[] = {
      {"accepted", {2, 3, 1}, 1},
      {"no verbs", {0, 3, 0}, 0},
      {"too many verbs", {10001, 10001, 0}, 0},
      {"fewer points than verbs", {3, 2, 0}, 0},
      {"too many conics", {1, 1, 10001}, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = ShapeRecord(2, DS_SHAPE_PEN_PRINT, PenPrintTail({c.counts}), 0);
    ReadArchive in(bytes);
    CDsDrawingShape shape(nullptr, nullptr);
    shape.Read(&in);
    EXPECT_EQ(shape.PathCount(), c.kept) << c.name;
    // A refused path is stepped over by its length. The position therefore ends in the same place
    // whether the path was kept or not.
    EXPECT_EQ(in.GetPosition(), bytes.size()) << c.name << ": pen and brush follow";
    // The bounds in the record are 1000 wide and 500 high, so the stored 100 and 50 both become
    // 0.5. One conic weight is in the data, but the path keeps none.
    if (c.kept == 1) {
      const DsPenPrintPath* path = shape.PathAt(0);
      EXPECT_FLOAT_EQ(path->Points[0].x, 0.5f);  // 5 x 100 / 1000
      EXPECT_FLOAT_EQ(path->Points[0].y, 0.5f);  // 5 x 50 / 500
      EXPECT_EQ(path->ConicWeights, nullptr);
      EXPECT_EQ(path->fBottom, 4.0f);
    }
  }
}

TEST(DsDrawingShapeTest, PenPrintVersionCarriesNoAdditionalData) {
  // Version 2 type 12 with no pen-point records and an empty path block:
  // right after the points come the pen-point block and the path block.
  Builder tail;
  tail.u32(0).u32(0).u32(0).u32(0).f32(0).u32(0).i32(0);
  std::vector<uint8_t> bytes = ShapeRecord(2, DS_SHAPE_PEN_PRINT, tail.bytes, 0);
  ReadArchive in(bytes);
  CDsDrawingShape shape(nullptr, nullptr);
  shape.Read(&in);
  EXPECT_EQ(shape.m_pAdditionalData, nullptr);
  EXPECT_EQ(in.GetPosition(), bytes.size());
}

TEST(DsDrawingShapeTest, PenPrintPathOnFlatBoundsIsNotKept) {
  std::vector<uint8_t> bytes = ShapeRecord(2, DS_SHAPE_PEN_PRINT, PenPrintTail({{2, 3, 0}}), 0);
  // Size and version take 8 bytes, type and flag 4, left and top 8, so `right` starts at byte 20.
  for (int i = 20; i < 24; ++i) bytes[i] = 0;  // right = left: no width to divide by
  ReadArchive in(bytes);
  CDsDrawingShape shape(nullptr, nullptr);
  shape.Read(&in);
  EXPECT_EQ(shape.PathCount(), 0);
  EXPECT_EQ(in.GetPosition(), bytes.size());
}

}  // namespace ds_drawing_shape_test
