// The document model end to end: a model with real surfaces and its real
// redraw timer (ticking on a test-beaten "NC" engine) draws a page of
// strokes, shapes, a text and a PNG picture on the display surface; the same page saved as a
// picture through a surface of its own must be the identical image, as
// ImageMagick's compare and identify see it, and probe pixels show the pen
// colour and the highlighter over it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataconf/docformat/ds_annot_customer.h"
#include "dataconf/docformat/ds_annot_text.h"
#include "dataconf/docformat/ds_format.h"
#include "dataconf/docformat/mge_pic_helpers.h"
#include "dataconf/docformat/testing/ds_format_test_util.h"
#include "dataconf/docformat/testing/ds_test_kinds.h"
#include "dataconf/docformat/testing/mge_test_util.h"
#include "platform/draw/raster_image.h"
#include "support/testing/temp_dir.h"

namespace ds_format_end_to_end_test {

using ds_testing::FormatTest;
using ds_testing::TestDrawingAnnotation;
using surface_testing::BmpPixel;
using surface_testing::Pixel;

constexpr int kWidthPx = 300;
constexpr int kHeightPx = 200;
constexpr int32_t T = 9;  // twips per pixel of the test device

TestDrawingAnnotation* Shape(CDsPage* page, uint16_t type, DsRect bounds, std::vector<DsNormPoint> points,
                             bool highlighter, uint32_t colour) {
  auto* annot = new TestDrawingAnnotation(page->m_pDoc, page,
                                          (static_cast<uint32_t>(type) << 16) | DS_ANNOT_DRAWING);
  annot->m_rcBounds = bounds;
  annot->shape.shapeType = type;
  annot->shape.shapeBounds = bounds;
  annot->shape.annotationBounds = bounds;
  if (highlighter) {
    annot->shape.m_pen.SetHighlighterPreset();
  } else {
    annot->shape.m_pen.SetDrawingPreset();
    annot->shape.m_pen.m_Color = colour;
    annot->shape.m_pen.m_Width = 10 * T;
  }
  annot->shape.SetPoints(points.data(), static_cast<uint16_t>(points.size()));
  page->AddAnnot(annot, false);
  return annot;
}

using mge_testing::SolidPng;

TEST_F(FormatTest, TickedDisplayAndSavedPictureAreTheSameImage) {
  const std::string compare = "/usr/bin/compare", identify = "/usr/bin/identify";
  for (const std::string& tool : {compare, identify}) {
    if (!mge_testing::HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  rtc_testing::TempDir dir("ds_format_e2e");
  CDsFormat* format = Make(&cb_);
  format->m_surfaceWidth = kWidthPx * T;
  format->m_surfaceHeight = kHeightPx * T;
  format->m_surfaceId = NewPixels(kWidthPx, kHeightPx);
  format->m_bgColor = 0xFFFFFFFF;
  const uint32_t doc = format->NewDoc(0, true, false);
  const uint32_t page_id = format->NewPage(doc, kWidthPx * T, kHeightPx * T);
  uint32_t code = 0;
  CDsPage* page = format->GetPageById(doc, page_id, &code);
  ASSERT_NE(page, nullptr);
  // A magenta stroke along y = 50 px, a highlighter over its right half, a
  // blue rectangle and a green ellipse below.
  Shape(page, DS_SHAPE_FREEHAND, DsRect{30 * T, 40 * T, 270 * T, 60 * T}, {{0, 0.5}, {0.5, 0.5}, {1, 0.5}}, false,
        0xFF00FFFF);
  Shape(page, DS_SHAPE_HIGHLIGHT, DsRect{160 * T, 30 * T, 260 * T, 70 * T}, {{0, 0.5}, {1, 0.5}}, true, 0);
  Shape(page, DS_SHAPE_RECT, DsRect{30 * T, 100 * T, 130 * T, 180 * T}, {{0, 0}, {1, 1}}, false, 0x0000FFFF);
  Shape(page, DS_SHAPE_ELLIPSE, DsRect{170 * T, 100 * T, 270 * T, 180 * T}, {{0, 0}, {1, 1}}, false, 0x00A000FF);

  // A text at the top left and a green PNG picture at the bottom right.
  auto* text = new CDsAnnotationText(page->m_pDoc, page);
  DsRect text_rect{5 * T, 5 * T, 120 * T, 30 * T};
  AnnotTextInfo text_info{&text_rect, "Hello", "Sans", 0x000000FF, 14};
  ASSERT_EQ(text->Create(&text_info), 1);
  page->AddAnnot(text, false);
  const std::vector<uint8_t> png = SolidPng(20, 10, 0, 200, 0);
  auto* picture = new CDsAnnotCustomer(page->m_pDoc, page, 0);
  ASSERT_EQ(picture->Create(DsRect{200 * T, 185 * T, 240 * T, 195 * T}, kPicFormatKept, png.data(),
                            static_cast<uint32_t>(png.size()), 20, 10, DsPoint{0, 0}),
            1);
  page->AddAnnot(picture, false);

  ASSERT_EQ(format->SetCurrentPage(doc, page_id), 0u);
  cb_.Clear();
  Beat(100);
  ASSERT_EQ(cb_.Count("OnSurfaceDataNotify"), 1u) << "the tick drew the page";

  int size = 0;
  const uint8_t* shown = getImageAsBMP(format->m_surfaceId, &size);
  ASSERT_NE(shown, nullptr);
  const std::vector<uint8_t> display(shown, shown + size);
  mge_testing::WriteFile(dir.File("display.bmp"), display);
  const std::string saved = dir.File("saved.bmp");
  ASSERT_EQ(page->SaveAsPic(saved.c_str()), 0u);

  int status = 0;
  const std::string info = mge_testing::Run(identify + " -format '%w %h' " + saved, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(info, "300 200");
  const std::string ae =
      mge_testing::Run(compare + " -metric AE " + dir.File("display.bmp") + " " + saved + " null: 2>&1", &status);
  EXPECT_EQ(status, 0) << ae;
  EXPECT_EQ(ae, "0") << "the displayed and the saved page differ";

  const Pixel pen = BmpPixel(display.data(), 100, 50);
  EXPECT_EQ(pen, (Pixel{255, 0, 255, 255})) << "pen colour at the stroke's middle";
  const Pixel marked = BmpPixel(display.data(), 210, 50);
  const Pixel highlight_only = BmpPixel(display.data(), 210, 36);
  // The highlighter masks what lies under it: magenta AND yellow is red.
  EXPECT_EQ(marked, (Pixel{0, 0, 255, 255})) << "the highlighter blended over the stroke";
  EXPECT_GT(highlight_only.r, 200);
  EXPECT_GT(highlight_only.g, 200);
  EXPECT_LT(highlight_only.b, 100) << "yellow highlighter over white";
  EXPECT_EQ(BmpPixel(display.data(), 220, 190), (Pixel{0, 200, 0, 255})) << "the picture";
  // The text box scales with the reference width the drawing layer last
  // measured (process-wide), so where its ink falls is not probed here; it
  // is part of both images compared above.
  const Pixel paper = BmpPixel(display.data(), 150, 90);
  EXPECT_EQ(paper, (Pixel{255, 255, 255, 255}));
}

}  // namespace ds_format_end_to_end_test
