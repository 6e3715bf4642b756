// The annotation kinds: drawing, text, custom picture and laser pointer.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dataconf/docformat/ds_annot_customer.h"
#include "dataconf/docformat/testing/mge_test_util.h"
#include "dataconf/docformat/ds_annot_drawing.h"
#include "dataconf/docformat/ds_annot_kinds.h"
#include "dataconf/docformat/ds_annot_text.h"
#include "dataconf/docformat/ds_de.h"
#include "dataconf/docformat/ds_doc.h"
#include "dataconf/docformat/ds_page.h"
#include "dataconf/docformat/ds_resources.h"
#include "dataconf/docformat/mge_pic_helpers.h"
#include "dataconf/docformat/testing/ds_test_util.h"
#include "dataconf/drawsurface/testing/surface_test_util.h"
#include "dataconf/mcs/testing/mc_log_capture.h"
#include "platform/draw/raster_image.h"

namespace ds_annot_kinds_test {

using ds_testing::Builder;
using ds_testing::Bytes;
using ds_testing::ReadArchive;
using ds_testing::WriteArchive;

// Drives the annotation kinds directly and checks them through the record bytes they write, the
// objects read back from those bytes, and the drawing they ask for. Most tests use a fixture that
// swaps the shape drawing functions for counters held in globals, so a render shows up as a number
// rather than as pixels. The laser pointer tests at the end use a surface fixture instead, and one
// of them compares real pixels. Malformed records are made by taking the header and common record
// of an empty picture and adding a hand-built body behind them.
constexpr size_t kHeaderBytes = 20;        // element header, no compressed size
constexpr size_t kCommonBytes = 44;        // common annotation record
// Offset of the kind's own body: 20 + 44 = 64. It holds only for a record without a compressed
// size; with one, the header grows by 4 bytes and the body starts at 68.
constexpr size_t kBodyAt = kHeaderBytes + kCommonBytes;

// The drawing table takes plain function pointers, which only lambdas without captures convert to,
// so the counters have to be globals.
int g_draw_calls = 0;
DsRect g_last_rect{};
// Stands in for the shape drawing functions. Designated initialisers must follow the order in
// which the members are declared, so a new entry has to go in its matching place.
const DsShapeDrawCalls kCounting = {
    .line = [](int, int, int, uint32_t, int, float, float, float, float) { ++g_draw_calls; },
    .poly_lines = [](int, const float*, int, int, int, uint32_t, int) { ++g_draw_calls; },
    .rect = [](int, int, int, uint32_t, uint32_t, int, int, float x, float y, float w, float h) {
      ++g_draw_calls;
      // Turns x, y, width and height into edges, dropping fractions: x = 100 with w = 201 is
      // stored as left 100 and right 301. The resize outline test reads its numbers from here.
      g_last_rect = {static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(x + w),
                     static_cast<int32_t>(y + h)};
    },
    .round_rect = [](int, int, int, int, uint32_t, uint32_t, int, int, float, float, float, float) { ++g_draw_calls; },
    .ellipse = [](int, int, int, uint32_t, uint32_t, int, int, float, float, float, float) { ++g_draw_calls; },
    .triangle = [](int, float*, int, int, uint32_t, uint32_t, int, int) { ++g_draw_calls; },
    .pen_print_path = [](int, const void*, int, int, uint32_t, int, uint32_t, int, float, float, float, float, float,
                         float, float, float) { ++g_draw_calls; },
    .end_ticks = [](int, DsPointF, DsPointF, float, uint32_t) { ++g_draw_calls; },
};

class DsAnnotKindsTest : public ::testing::Test {
 protected:
  DsAnnotKindsTest() {
    // The count outlives a single test, so it has to start again from zero before the next one
    // draws.
    g_draw_calls = 0;
    DsSetShapeDrawCalls(&kCounting);
  }
  // The table is process-wide state; left installed, it would still be counting when tests outside
  // this fixture run.
  ~DsAnnotKindsTest() override { DsSetShapeDrawCalls(nullptr); }

  CDsDoc doc_{nullptr};
  // Holds a pointer to doc_, so it is declared after it: members are built in this order and
  // destroyed in reverse, and the page never outlives its document.
  CDsPage page_{&doc_};
};

using mge_testing::SolidPng;

// ---- drawing ---------------------------------------------------------------

TEST_F(DsAnnotKindsTest, DrawingSubtypesSetTheFlagWord) {
  struct Case {
    uint16_t subtype;
    uint16_t flag;
  };
  // The plain strokes 1, 2 and 12 share 0x30, and 3 and 9 add bit 0x04 to it. Subtype 13 carries
  // no flags at all, and 15 has a set of its own without bits 0x10 and 0x20.
  const Case cases[] = {{1, 0x30}, {2, 0x30}, {12, 0x30}, {13, 0}, {15, 0x48}, {3, 0x34}, {9, 0x34}};
  for (const Case& c : cases) {
    CDsAnnotDrawing d(&doc_, &page_);
    d.Create(c.subtype, {10, 10, 10, 10}, nullptr, nullptr);
    EXPECT_EQ(d.m_wFlag, c.flag) << "subtype " << c.subtype;
    EXPECT_EQ(d.flag, c.flag) << "subtype " << c.subtype << ": the shape carries the same flags";
    // The subtype sits in the upper 16 bits and the kind in the lower ones, so subtype 15 gives
    // 0x000F0000 combined with the drawing kind.
    EXPECT_EQ(d.m_dwAnnotType, (static_cast<uint32_t>(c.subtype) << 16) | DS_ANNOT_DRAWING);
    EXPECT_TRUE(d.m_bInCreating);
  }
}

// Subtype 15 goes through a complete drag and is also selected before the render, so neither the
// shape nor a selection adornment may reach the drawing table.
TEST_F(DsAnnotKindsTest, HiddenRectangleIsNeverRendered) {
  CDsAnnotDrawing d(&doc_, &page_);
  d.Create(15, {0, 0, 0, 0}, nullptr, nullptr);
  d.CreateAnnotMouseMove({500, 500}, 0);
  EXPECT_EQ(d.CreateDone(false, 0), 1);
  d.Select();
  d.Render(3, 0);
  EXPECT_EQ(g_draw_calls, 0);
}

TEST_F(DsAnnotKindsTest, DrawingCreatedByPointerRoundTripsAndRenders) {
  CDsAnnotDrawing d(&doc_, &page_);
  d.Create(1, {100, 100, 100, 100}, nullptr, nullptr);
  // The second argument is 0 here and 3 in the rectangle test. With 3 a move draws an outline;
  // with 0 it must draw nothing, or the count of 1 at the end of this test would be higher.
  d.CreateAnnotMouseMove({300, 200}, 0);
  d.CreateAnnotMouseMove({500, 150}, 0);
  ASSERT_EQ(d.CreateDone(false, 0), 1);
  EXPECT_FALSE(d.m_bInCreating);
  EXPECT_EQ(d.m_rcBounds.right, 500);
  EXPECT_EQ(d.m_rcBounds.bottom, 200);
  // Three pointer positions went in, the start and two moves, yet four points are expected, so
  // index 3 is the last point when the copy is compared below.
  EXPECT_EQ(d.GetPointCount(), 4);
  EXPECT_EQ(d.HitTest({300, 200}), DS_HIT_BODY);
  // 80 units below the lower edge of the bounds at 200, too far away to count as touching the
  // stroke.
  EXPECT_EQ(d.HitTest({300, 280}), DS_HIT_NONE);

  WriteArchive w;
  d.SetDeID(0x04000009);
  d.Write(&w, 0);
  const std::vector<uint8_t> bytes = Bytes(w);
  // The body size is the 32-bit value at offset 12 of the header. It covers only what follows the
  // first 64 bytes.
  EXPECT_EQ(ds_testing::Get32(bytes, 12), bytes.size() - kBodyAt) << "body size patched into the header";
  ReadArchive in(bytes);
  CDsAnnotDrawing back(&doc_, &page_);
  back.Read(&in);
  // The reader must end exactly at the end of the record, since whatever follows in an archive is
  // read from that position.
  EXPECT_EQ(in.GetPosition(), bytes.size());
  EXPECT_EQ(back.shapeType, DS_SHAPE_FREEHAND);
  EXPECT_EQ(back.pointCount, 4);
  EXPECT_EQ(back.m_dwAnnotId, 0x04000009u);
  EXPECT_DOUBLE_EQ(back.m_pPoint[3].x, d.m_pPoint[3].x);
  back.Render(3, 0);
  EXPECT_EQ(g_draw_calls, 1) << "one polyline, no adornment when not selected";
}

// The drag goes left from x = 400 to x = 100, so the start corner becomes the right edge and the
// bounds stay ordered. The pointer's y never changes, which gives the flat case.
TEST_F(DsAnnotKindsTest, RectangleDragKeepsTheStartCorner) {
  CDsAnnotDrawing d(&doc_, &page_);
  d.Create(3, {400, 400, 400, 400}, nullptr, nullptr);
  d.CreateAnnotMouseMove({100, 400}, 3);
  EXPECT_EQ(d.m_rcBounds.left, 100);
  EXPECT_EQ(d.m_rcBounds.right, 400);
  EXPECT_EQ(d.m_rcBounds.bottom, 401) << "a zero height becomes 1";
  EXPECT_EQ(g_draw_calls, 1) << "the rubber-band outline";
  EXPECT_EQ(d.CreateDone(false, 0), 1);
  EXPECT_EQ(d.CreateDone(true, 0), 1) << "a cancel is always accepted";
}

// ---- text ------------------------------------------------------------------

TEST_F(DsAnnotKindsTest, TextBodyRoundTripsWithAndWithoutFont) {
  struct Case {
    const char* font;
    size_t body;
    const char* font_back;
  };
  // The two body sizes differ by 6, the length of "Arial" with its terminator. A missing font
  // comes back as an empty string and not as a null pointer.
  const Case cases[] = {{"Arial", 19, "Arial"}, {nullptr, 13, ""}};
  for (const Case& c : cases) {
    CDsAnnotationText t(&doc_, &page_);
    DsRect rect{10, 20, 300, 400};
    t.m_wFontSize = 12;
    t.m_dwColor = 0xFF0000FF;
    // The text and font are heap arrays that this test does not delete; they are left to the
    // annotation, so a string literal must not be put here.
    t.m_pString = new char[3]{'h', 'i', '\0'};
    if (c.font != nullptr) {
      t.m_pFont = new char[6];
      // Copies five letters and the terminator. Another font name in the table needs the same
      // length, or this size and the allocation above must change with it.
      memcpy(t.m_pFont, c.font, 6);
    }
    t.SetBoundsRect(&rect);
    WriteArchive w;
    t.Write(&w, 0);
    const std::vector<uint8_t> bytes = Bytes(w);
    ASSERT_EQ(bytes.size(), kBodyAt + c.body) << (c.font ? c.font : "no font");
    EXPECT_EQ(ds_testing::Get32(bytes, 12), c.body);
    ReadArchive in(bytes);
    CDsAnnotationText back(&doc_, &page_);
    back.Read(&in);
    ASSERT_NE(back.m_pFont, nullptr);
    EXPECT_STREQ(back.m_pFont, c.font_back);
    EXPECT_STREQ(back.m_pString, "hi");
    EXPECT_EQ(back.m_wFontSize, 12);
    EXPECT_EQ(back.m_dwColor, 0xFF0000FFu);
  }
}

TEST_F(DsAnnotKindsTest, TextUpdateRefusesSizeZeroAndChangesNothing) {
  CDsAnnotationText t(&doc_, &page_);
  DsRect rect{0, 0, 100, 100};
  AnnotTextInfo info{&rect, "abc", "Sans", 0x112233FF, 14};
  ASSERT_EQ(t.Create(&info), 1);
  // Installed after the successful creation, so only the refused update can add to the count.
  mc_testing::LogCapture log;
  DsRect other{5, 5, 50, 50};
  AnnotTextInfo bad{&other, "new", "Mono", 0, 0};
  // The text, font and rectangle are usable and only the font size is 0. The reads below show that
  // the refusal happens before any of the other fields is taken over.
  EXPECT_EQ(t.Update(&bad), 0);
  EXPECT_EQ(log.Count("CDsAnnotationText::Update()... string too long"), 1u);
  AnnotTextInfo now{};
  t.GetInfo(&now);
  EXPECT_STREQ(now.pText, "abc");
  EXPECT_STREQ(now.pFont, "Sans");
  EXPECT_EQ(now.fontSize, 14);
  EXPECT_EQ(now.pRect->right, 100);
  // The font is null and the colour is 0, while text, size and rectangle are valid. An annotation
  // that was already created refuses this too.
  AnnotTextInfo partial{&rect, "abc", nullptr, 0, 14};
  EXPECT_EQ(t.Create(&partial), 0) << "creation needs every field";
}

TEST_F(DsAnnotKindsTest, TextHitTestsByRectangleAndLine) {
  CDsAnnotationText t(&doc_, &page_);
  t.m_rcBounds = {100, 100, 200, 200};
  EXPECT_EQ(t.HitTestByRect({150, 150, 300, 300}), 1);
  EXPECT_EQ(t.HitTestByRect({300, 300, 400, 400}), 0);
  // The segment crosses the left edge at x = 100. The next one runs from 120 to 180, inside the
  // 100 to 200 span, and so meets no edge.
  EXPECT_EQ(t.HitTestByLine({50, 150}, {150, 150}), 1);
  EXPECT_EQ(t.HitTestByLine({120, 150}, {180, 150}), 0) << "wholly inside does not hit";
  // Clearing the flag word takes away selectability, so a point in the middle of the bounds no
  // longer hits.
  t.m_wFlag = 0;
  EXPECT_EQ(t.HitTest({150, 150}), DS_HIT_NONE) << "not selectable";
}

// ---- custom pictures ---------------------------------------------------------

TEST_F(DsAnnotKindsTest, PictureSizesWithATopBitWriteNothingAndStopReading) {
  CDsAnnotCustomer c(&doc_, &page_, 0);
  // 0x40000000 has the highest bit below the sign bit set. The picture data itself is a harmless 4
  // bytes, so the width alone causes the refusal.
  c.m_picWidth = 0x40000000;
  c.m_ImageData.Write("abcd", 4);
  WriteArchive w;
  c.Write(&w, 0);
  // Not even the header may appear, because a header without its body would leave a reader
  // misaligned.
  EXPECT_EQ(w.m_nLength, 0u) << "nothing at all is written";

  // A received body with the same width: reading stops after the length.
  CDsAnnotCustomer plain(&doc_, &page_, 0);
  WriteArchive common;
  plain.Write(&common, 0);  // an empty picture: header and common record
  Builder b;
  b.append(std::vector<uint8_t>(common.m_pData, common.m_pData + kBodyAt));
  // Up to and including the length, the body is 1 + 1 + 4 * 4 + 4 = 22 bytes. The length says 4
  // but 8 bytes follow, so a reader that went on to the data would end at a different position.
  b.u8(0).u8(2).i32(0x40000000).i32(10).i32(0).i32(0).u32(4).u32(0xDDCCBBAA).u32(0x99999999);
  // Writes the real body size, 22 + 8 = 30, over the one copied from the empty picture.
  b.set32(12, static_cast<uint32_t>(b.size() - kBodyAt));
  ReadArchive in(b.bytes);
  CDsAnnotCustomer back(&doc_, &page_, 0);
  back.Read(&in);
  EXPECT_EQ(in.GetPosition(), kBodyAt + 22) << "stopped right after the length";
  EXPECT_EQ(back.m_ImageData.m_nLength, 0u);
}

TEST_F(DsAnnotKindsTest, PicturesAreCompressedOnlyWhenThatIsSmaller) {
  // A fixed seed gives the same bytes on every run, so whether the noise can be compressed does
  // not vary between runs.
  std::mt19937 random(7);
  std::vector<uint8_t> noise(3000);
  for (uint8_t& v : noise) v = static_cast<uint8_t>(random());
  const std::vector<uint8_t> flat(3000, 0x5A);
  struct Case {
    const char* name;
    const std::vector<uint8_t>* picture;
    bool compressed;
  };
  const Case cases[] = {{"noise is written raw", &noise, false}, {"a flat picture is compressed", &flat, true}};
  for (const Case& k : cases) {
    CDsAnnotCustomer c(&doc_, &page_, 7);
    c.m_szFormat = DS_CUSTOM_PIC_PNG;
    c.m_picWidth = 20;
    c.m_picHeight = 10;
    c.m_ptAnchor = {3, 4};
    c.m_ImageData.Write(k.picture->data(), static_cast<uint32_t>(k.picture->size()));
    WriteArchive w;
    c.Write(&w, 0);
    EXPECT_EQ((c.m_DeHeader.m_byDeFlags & DS_DE_FLAG_COMPRESSED) != 0, k.compressed) << k.name;
    if (!k.compressed) {
      EXPECT_EQ(c.m_DeHeader.m_dwCompressedSize, 0u) << k.name;
      // Raw form: 64 bytes of header and common record, 22 bytes of picture fields and the 3000
      // data bytes, 3086 in total. The header has no compressed size field in this case.
      EXPECT_EQ(w.m_nLength, kBodyAt + 22 + noise.size()) << k.name;
    }
    const std::vector<uint8_t> bytes = Bytes(w);
    ReadArchive in(bytes);
    CDsAnnotCustomer back(&doc_, &page_, 7);
    back.Read(&in);
    EXPECT_EQ(in.GetPosition(), bytes.size()) << k.name;
    ASSERT_EQ(back.m_ImageData.m_nLength, k.picture->size()) << k.name;
    EXPECT_EQ(memcmp(back.m_ImageData.m_pData, k.picture->data(), k.picture->size()), 0) << k.name;
    EXPECT_EQ(back.m_picWidth, 20);
    EXPECT_EQ(back.m_ptAnchor.y, 4);
    // The 7 given to the constructor is the custom type, kept in the upper half of the type word.
    EXPECT_EQ(back.m_dwAnnotType, (7u << 16) | DS_ANNOT_CUSTOMER);
  }
}

TEST_F(DsAnnotKindsTest, ReceivedPictureLengthsAreCheckedBeforeAllocating) {
  CDsAnnotCustomer plain(&doc_, &page_, 0);
  WriteArchive common;
  plain.Write(&common, 0);
  struct Case {
    const char* name;
    uint32_t length;
    bool compressed;
    uint32_t packed;
  };
  // Only 8 data bytes follow the length field, so 9 is the smallest raw length that does not fit,
  // and a packed size of 5000 cannot fit either. In the last case the packed size is right, but
  // deflate expands by at most about 1032 to 1, so 8 bytes cannot yield 100000.
  const Case cases[] = {
      {"raw length beyond the record", 0x3FFFFFFF, false, 0},
      {"raw length just beyond the record", 9, false, 0},
      {"compressed size beyond the record", 100, true, 5000},
      {"inflated length no deflate stream can reach", 100000, true, 8},
  };
  for (const Case& c : cases) {
    Builder b;
    b.append(std::vector<uint8_t>(common.m_pData, common.m_pData + kBodyAt));
    if (c.compressed) {
      // The compressed size follows the body size in the header.
      b.bytes[7] = DS_DE_FLAG_COMPRESSED;
      // Makes room at the end of the 20-byte header. The common record moves up by 4 bytes, so
      // offsets beyond 16 are no longer those of the copied record.
      b.bytes.insert(b.bytes.begin() + 16, 4, 0);
      b.set32(16, c.packed);
      // The first 16 bits hold the header length, which must grow from 20 to 24 or the added field
      // would be taken for the start of the common record.
      b.set16(0, static_cast<uint16_t>(kHeaderBytes + 4));
    }
    b.u8(0).u8(2).i32(10).i32(10).i32(0).i32(0).u32(c.length).u32(1).u32(2);
    ReadArchive in(b.bytes);
    CDsAnnotCustomer back(&doc_, &page_, 0);
    back.Read(&in);
    EXPECT_EQ(back.m_ImageData.m_nLength, 0u) << c.name;
    // A small working buffer is allowed; the limit catches a buffer sized from the stated length,
    // such as 0x3FFFFFFF or 100000.
    EXPECT_LT(back.m_ImageData.m_nCapacity, 4096u) << c.name << ": nothing allocated for the stated size";
  }
}

TEST_F(DsAnnotKindsTest, RotateTurnsBoundsAndPictureAQuarter) {
  // A real, decodable PNG is needed: creation refuses bytes that are not a picture, as the junk
  // case below shows.
  const std::vector<uint8_t> png = SolidPng(4, 2, 0, 0, 255);
  CDsAnnotCustomer c(&doc_, &page_, 0);
  ASSERT_EQ(c.Create({0, 0, 400, 200}, kPicFormatKept, png.data(), static_cast<uint32_t>(png.size()), 4, 2, {0, 0}),
            1);
  EXPECT_EQ(c.m_szFormat, DS_CUSTOM_PIC_PNG);
  c.Rotate();
  // The bounds turn about their centre (200, 100). The 400 x 200 box becomes 200 x 400, so it
  // spans 100 to 300 across and -100 to 300 down. The negative top is kept and not clamped to the
  // page.
  EXPECT_EQ(c.m_rcBounds.left, 100);
  EXPECT_EQ(c.m_rcBounds.top, -100);
  EXPECT_EQ(c.m_rcBounds.right, 300);
  EXPECT_EQ(c.m_rcBounds.bottom, 300);
  EXPECT_EQ(c.m_picWidth, 2);
  EXPECT_EQ(c.m_picHeight, 4);
  EXPECT_EQ(c.CanRotate(), 1);

  CDsAnnotCustomer invalid(&doc_, &page_, 0);
  const uint8_t junk[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(invalid.Create({0, 0, 1, 1}, kPicFormatKept, junk, 8, 1, 1, {0, 0}), 0);
  EXPECT_EQ(invalid.m_rcBounds.right, 0) << "nothing changes";
}

TEST_F(DsAnnotKindsTest, ResizeKeepsThePictureAspect) {
  struct Case {
    int32_t handle;
    // Growth of the dragged edges as a share of the current size. In the first case the width
    // becomes 200 + 1.0 * 200 = 400 and the height 100 + 3.0 * 100 = 400; the 2 to 1 picture then
    // brings the height back to 200. Negative values move a left or top edge outwards.
    double fx, fy;
    DsRect expected;
  };
  const Case cases[] = {
      {DS_HIT_BOTTOM_RIGHT, 1.0, 3.0, {0, 0, 400, 200}},   // too tall: height from width, top kept
      {DS_HIT_TOP_LEFT, -1.0, -3.0, {-200, -100, 200, 100}},  // too tall: bottom kept
      {DS_HIT_BOTTOM_RIGHT, 3.0, 1.0, {0, 0, 400, 200}},   // too wide: width from height, left kept
      {DS_HIT_BOTTOM_LEFT, -3.0, 1.0, {-200, 0, 200, 200}},  // too wide: right kept
  };
  for (const Case& k : cases) {
    CDsAnnotCustomer c(&doc_, &page_, 0);
    c.m_picWidth = 200;
    c.m_picHeight = 100;
    c.m_rcBounds = {0, 0, 200, 100};
    c.Resize(k.handle, k.fx, k.fy);
    EXPECT_EQ(c.m_rcBounds.left, k.expected.left) << "handle " << k.handle;
    EXPECT_EQ(c.m_rcBounds.top, k.expected.top) << "handle " << k.handle;
    EXPECT_EQ(c.m_rcBounds.right, k.expected.right) << "handle " << k.handle;
    EXPECT_EQ(c.m_rcBounds.bottom, k.expected.bottom) << "handle " << k.handle;
  }
}

TEST_F(DsAnnotKindsTest, ResizeOutlineOfAPictureWithoutSizeIsTheDraggedRectangle) {
  CDsAnnotCustomer c(&doc_, &page_, 0);
  // The picture's width and height are still 0 at this point, so there is no aspect ratio to
  // correct the outline with.
  c.CreateFromResource({100, 100, 300, 200}, 5);
  c.DrawResizeFeedback(3, DS_HIT_BOTTOM_RIGHT);
  EXPECT_EQ(g_draw_calls, 1);
  EXPECT_EQ(g_last_rect.left, 100);
  EXPECT_EQ(g_last_rect.right, 301) << "one larger than the rectangle, never computed from a zero size";
  EXPECT_EQ(g_last_rect.bottom, 201);

  // A square picture in a 200 x 100 rectangle: the width is cut to the height, 100, so the right
  // edge is 200 and the outline ends one further, at 201.
  c.m_picWidth = 100;
  c.m_picHeight = 100;
  c.DrawResizeFeedback(3, DS_HIT_BOTTOM_RIGHT);
  EXPECT_EQ(g_last_rect.right, 201) << "too wide: the corrected width, top-left kept";
}

TEST_F(DsAnnotKindsTest, UnknownPictureFormatIsLoggedAndNotDrawn) {
  CDsAnnotCustomer c(&doc_, &page_, 0);
  // The format is set on the member directly and RenderImage is called without a creation before
  // it, so the bytes are never checked as a picture first.
  c.m_szFormat = 6;
  mc_testing::LogCapture log;
  const uint8_t bytes[4] = {1, 2, 3, 4};
  const float rect[4] = {0, 0, 10, 10};
  c.RenderImage(3, bytes, 4, rect);
  EXPECT_EQ(log.Count("CDsAnnotCustomer::RenderImage UNKNOWN"), 1u);
}

TEST_F(DsAnnotKindsTest, ResourcesReplaceByIdAndSkipEmptyRecords) {
  // The resource table is shared by the whole process, so it is emptied before the test and again
  // at its end.
  DsResourcesClearForTest();
  const uint8_t first[3] = {1, 2, 3};
  const uint8_t second[2] = {9, 8};
  const DsResourceInput records[] = {
      {40, first, 3, kPicFormatKept, 10, 20, 1, 2},
      {41, first, 0, kPicFormatKept, 10, 20, 1, 2},
      {40, second, 2, kPicFormatStored, 30, 40, 5, 6},
  };
  // The result counts accepted records and not distinct ids: both records for 40 count, the empty
  // one for 41 does not, and a single resource remains.
  EXPECT_EQ(DsResourcesInit(records, 3), 2);
  std::shared_ptr<const DsResource> r = DsGetResource(40);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->data.size(), 2u);
  EXPECT_EQ(r->anchorX, 5);
  EXPECT_EQ(DsGetResource(41), nullptr);

  const DsCustomTypeInput types[] = {{3, 0x30}};
  DsRegCustomTypes(types, 1);
  // A null list with a count of 4 must not be followed, and the type registered just before has to
  // survive it, as the flags of the next picture show.
  DsRegCustomTypes(nullptr, 4);
  CDsAnnotCustomer c(&doc_, &page_, 3);
  EXPECT_EQ(c.m_wFlag, 0x30) << "the registered flags of its custom type";
  c.CreateFromResource({0, 0, 10, 10}, 40);
  EXPECT_EQ(c.m_ptAnchor.x, 5);
  WriteArchive w;
  c.Write(&w, 0);
  // The picture data stays in the resource table; the record body is 3 bytes instead of the 22
  // bytes of fields and the data that an embedded picture has.
  EXPECT_EQ(w.m_nLength, kBodyAt + 3) << "a resource picture carries only its index";
  DsResourcesClearForTest();
}

TEST_F(DsAnnotKindsTest, FactoryMakesEveryKind) {
  // Installs the real kinds in a process-wide maker, which is reset after the loop.
  DsUseAnnotationKinds();
  const uint32_t types[] = {DS_ANNOT_LASERPOINTER, (2u << 16) | DS_ANNOT_DRAWING, (9u << 16) | DS_ANNOT_CUSTOMER,
                            DS_ANNOT_TEXT};
  for (uint32_t type : types) {
    CDsAnnotation* made = DsMakeAnnotationKind(type, &doc_, &page_);
    ASSERT_NE(made, nullptr);
    WriteArchive w;
    made->Write(&w, 0);
    const std::vector<uint8_t> bytes = Bytes(w);
    ReadArchive in(bytes);
    // Finding the kind and loading the content are two steps: this call yields an object of the
    // right kind, and the Read on it must follow before the type and the end position mean
    // anything.
    CDsAnnotation* read = ReadAnnotation(&in, &doc_, &page_);
    ASSERT_NE(read, nullptr) << type;
    read->Read(&in);
    EXPECT_EQ(read->GetAnnotType(), made->GetAnnotType());
    EXPECT_EQ(in.GetPosition(), bytes.size()) << type;
    CDsDe* copy = read->Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(static_cast<CDsAnnotation*>(copy)->GetAnnotType(), made->GetAnnotType()) << "a copy of the same kind";
    // The copy, the object read and the one made are separate objects, and each is released once.
    copy->Release();
    read->Release();
    made->Release();
  }
  DsSetAnnotationKindMaker(nullptr);
}

// ---- laser pointer and pictures on a real surface -----------------------------

class DsPictureSurfaceTest : public surface_testing::SurfaceTest {};

TEST_F(DsPictureSurfaceTest, LaserPointerRestoresTheScreenBehindItWhenItMoves) {
  CDsDoc doc(nullptr);
  CDsPage page(&doc);
  const int id = NewPixels(100, 100);
  ASSERT_GT(id, 0);
  clearSurface(id, 0xFFFFFFFF);
  const std::vector<uint8_t> png = SolidPng(10, 10, 0, 0, 255);  // red
  CDsAnnotLaserPointer laser(&doc, &page, 7);
  EXPECT_EQ(laser.m_wFlag, DS_ANNOT_FLAG_EXCLUSIVEPERUSER | DS_ANNOT_FLAG_FIXEDSIZE);
  EXPECT_EQ(laser.GetCreatorID(), 7u);
  // Bounds use 9 units per pixel here, 180 / 20, while the surface is addressed in pixels.
  // Positions passed to the laser pointer are therefore nine times the pixel values probed below.
  constexpr int kSize = 180;  // 20 pixels
  ASSERT_EQ(laser.Create({kSize, kSize}, kPicFormatKept, png.data(), static_cast<uint32_t>(png.size()), 10, 10,
                         {0, 0}),
            1);
  // Creation records the display size but leaves the bounds empty until the first move, so there
  // is no area yet whose background could be saved.
  laser.Render(id, 0);
  EXPECT_EQ(laser.m_pSavedImage, nullptr) << "empty bounds draw nothing";

  laser.LaserMoveTo({90, 90});  // centre at 10 + 10 px
  EXPECT_EQ(laser.m_rcBounds.left, 90);
  EXPECT_EQ(laser.m_rcBounds.right, 90 + kSize);
  laser.Render(id, 0);
  const surface_testing::Pixel red{0, 0, 255, 255};
  const surface_testing::Pixel white{255, 255, 255, 255};
  // The bounds start at pixel 10 and their centre is at pixel 20. With anchor (0, 0) the picture's
  // top-left corner lies there, so the probe at 25 is 5 pixels inside it.
  EXPECT_EQ(surface_testing::SurfacePixel(id, 25, 25), red) << "its anchor (top-left) on the bounds' centre";

  laser.LaserMoveTo({450, 450});
  // This one render both puts back the pixels saved at the old place and draws at the new one,
  // where the centre is at pixel 50 + 10 = 60.
  laser.Render(id, 0);
  EXPECT_EQ(surface_testing::SurfacePixel(id, 25, 25), white) << "the old place is repaired";
  EXPECT_EQ(surface_testing::SurfacePixel(id, 65, 65), red);
  // The saved background is given up while the surface it came from still exists.
  laser.ReleaseSavedScreen();
  EXPECT_EQ(laser.m_pSavedImage, nullptr);
  releaseSurface(id);
}

TEST_F(DsPictureSurfaceTest, LaserPointerSizeComesFromTheDisplaySizeOnTheFirstMove) {
  // Works without a document or a page, since only the bounds arithmetic and the hit test are
  // used.
  CDsAnnotLaserPointer laser(nullptr, nullptr, 1);
  laser.CreateFromResource({30, 30}, 12);
  laser.LaserMoveTo({500, 700});
  EXPECT_EQ(laser.m_rcBounds.left, 500);
  EXPECT_EQ(laser.m_rcBounds.top, 700);
  // The bounds are built from the position and the 30 x 30 display size, 500 + 30 and 700 + 30.
  // The hit test below uses a point well inside them, so its miss is not a matter of position.
  EXPECT_EQ(laser.m_rcBounds.right, 530);
  EXPECT_EQ(laser.m_rcBounds.bottom, 730);
  EXPECT_EQ(laser.HitTest({510, 710}), DS_HIT_NONE) << "a laser pointer is never hit";
}

}  // namespace ds_annot_kinds_test
