// The screen-share annotation layer: geometry and session, picture buffers,
// point conversion, and the exchange of annotations as edit objects.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "dataconf/screenshare/ss_result_codes.h"
#include "dataconf/screenshare/ss_session.h"
#include "dataconf/screenshare/testing/ss_anno_fixture.h"

namespace ss_annotation_test {

using ss_testing::AnnoLayerTest;
using ss_testing::CountingAnnotation;
using ss_testing::CountingFormat;
using ss_testing::MakeEdit;
using ss_testing::MakeSlot;
using ss_testing::RecordingAnnoCB;
using ss_testing::SentEdit;

// First word of a serialized annotation piece that carries no header. The update test expects 7
// there instead when the header is asked for.
constexpr uint32_t kPieceAnnot = 6;

// Reads the 32-bit word at a word index, not a byte offset. memcpy avoids an unaligned read from
// the byte vector. There is no bounds check, so the caller must know that (index + 1) * 4 bytes
// exist.
uint32_t Word(const std::vector<uint8_t>& bytes, size_t index) {
  uint32_t v = 0;
  std::memcpy(&v, bytes.data() + index * 4, 4);
  return v;
}

// ---- geometry and session ----

TEST(SsAnnoGeometry, RemotePpiFallsBackTo96WhenEitherHalfIsMissing) {
  // The low 16 bits hold x and the high 16 bits hold y: 0x00C80064 gives x = 0x64 = 100 and y =
  // 0xC8 = 200. With one half zero the other is dropped as well, so 0x00000048 yields 96 by 96 and
  // not 72 by 96.
  struct Case {
    uint32_t packed;
    uint32_t x, y;
  } cases[] = {{0, 96, 96}, {0x00600000, 96, 96}, {0x00000048, 96, 96}, {0x00C80064, 100, 200}};
  for (const Case& c : cases) {
    uint32_t x = 0, y = 0;
    CSsAnnotation::GetRemotePPI(c.packed, &x, &y);
    EXPECT_EQ(x, c.x) << "packed " << c.packed;
    EXPECT_EQ(y, c.y) << "packed " << c.packed;
  }
}

// ToShared turns a view point into a shared-screen point by dividing each coordinate by its
// factor.
TEST(SsAnnoGeometry, ViewPointsAreDividedTruncatedAndSaturated) {
  RecordingAnnoCB cb;
  CSsAnnotation layer(&cb);
  // At factor 0.5, x = 100 becomes 200. At 2.0, -3 becomes -1.5 and then -1, because truncation
  // goes toward zero and does not round down. INT_MAX / 1e-9 is far beyond an int, so the result
  // stays at the limit instead of overflowing in the conversion.
  struct Case {
    double fx, fy;
    DsPoint in, out;
  } cases[] = {
      {0.5, 0.5, {100, 50}, {200, 100}}, {2.0, 2.0, {100, 50}, {50, 25}},
      {2.0, 2.0, {-3, 3}, {-1, 1}},      {1e-9, 1e-9, {INT_MAX, INT_MIN}, {INT_MAX, INT_MIN}},
      {0.0, 0.0, {0, 5}, {0, INT_MAX}},
  };
  for (const Case& c : cases) {
    layer.SetScaleFactor(c.fx, c.fy);
    const DsPoint got = layer.ToShared(c.in);
    EXPECT_EQ(got.x, c.out.x) << "factor " << c.fx << " x " << c.in.x;
    EXPECT_EQ(got.y, c.out.y) << "factor " << c.fy << " y " << c.in.y;
  }
}

// A page side is pixels * 1440 / PPI, which is 15 units a pixel at 96 PPI. The pixels come from
// the share size when both of its sides are usable, otherwise from the picture.
TEST_F(AnnoLayerTest, PageSizeComesFromTheShareSizeAndTheSendersPpi) {
  MakeLayer();
  std::vector<uint8_t> pixels(1280 * 720 * 4, 0);
  SsFrameSlot slot = MakeSlot(0, 1280, 720, static_cast<uint32_t>(pixels.size()), pixels.data());
  // One bad side discards the whole share size: {1920, -1} at 0x00C000C0 (192 PPI both ways) uses
  // 1280 x 720 and gives 9600 x 5400. The upper limit is inclusive, so SS_ANNO_MAX_SHARE_SIDE
  // itself is still taken while one more falls back to the picture.
  struct Case {
    DsSize share;
    uint32_t ppi;
    DsSize page;
  } cases[] = {
      {{0, 0}, 0, {1280 * 15, 720 * 15}},         // no share size: the picture's, at 96 PPI
      {{1920, 1080}, 0, {1920 * 15, 1080 * 15}},  // the share size at 96 PPI
      {{1920, -1}, 0x00C000C0, {1280 * 1440 / 192, 720 * 1440 / 192}},
      // A sharer announcing a side beyond any screen: the picture's size.
      {{INT32_MAX, INT32_MAX}, 0x00010001, {1280 * 1440, 720 * 1440}},
      {{SS_ANNO_MAX_SHARE_SIDE + 1, 1080}, 0, {1280 * 15, 720 * 15}},
      {{SS_ANNO_MAX_SHARE_SIDE, SS_ANNO_MAX_SHARE_SIDE}, 0x00010001,
       {SS_ANNO_MAX_SHARE_SIDE * 1440, SS_ANNO_MAX_SHARE_SIDE * 1440}},
  };
  // The view stays at the picture's 1280 whatever the share size says, and the display size
  // follows the local device's density instead of the sender's: 1280 * 1440 / 160 = 11520.
  for (const Case& c : cases) {
    DsSize page{}, disp{}, view{};
    ASSERT_EQ(layer_->GetAnnoSize(&slot, c.share, c.ppi, nullptr, &page, &disp, &view), 0u);
    EXPECT_EQ(page.cx, c.page.cx) << c.share.cx << "x" << c.share.cy;
    EXPECT_EQ(page.cy, c.page.cy) << c.share.cx << "x" << c.share.cy;
    EXPECT_EQ(view.cx, 1280);
    EXPECT_EQ(disp.cx, 1280 * 1440 / 160) << "the display at this device's 160 DPI";
  }
  // The display and view outputs may not matter here: the picture slot is the missing argument
  // that the call must refuse.
  DsSize page{};
  EXPECT_EQ(layer_->GetAnnoSize(nullptr, {0, 0}, 0, nullptr, &page, nullptr, nullptr),
            SS_ERR_NULL_ARG);
}

// The factor is view size over share size, so a 1280-wide view of a 1920-wide share gives about
// 0.667. ToShared divides by it to get back to share pixels. A share size with a side of zero or
// less leaves both factors at 1.0.
TEST_F(AnnoLayerTest, BeginSetsTheFactorsFromViewAndShareSizes) {
  MakeLayer();
  struct Case {
    DsSize share;
    double fx, fy;
  } cases[] = {{{0, 0}, 1.0, 1.0},
               {{-4, 720}, 1.0, 1.0},
               {{1280, 720}, 1.0, 1.0},
               {{1920, 1080}, 1280.0 / 1920, 720.0 / 1080}};
  // Each round closes its session, and the zero ids after EndAnno show that no document, page or
  // background element is carried into the next Begin.
  for (const Case& c : cases) {
    Begin(1, 1280, 720, c.share);
    EXPECT_DOUBLE_EQ(layer_->GetFactorX(), c.fx) << c.share.cx;
    EXPECT_DOUBLE_EQ(layer_->GetFactorY(), c.fy) << c.share.cy;
    EXPECT_NE(layer_->GetPageDeId(), 0u) << "the background element exists";
    EXPECT_EQ(layer_->EndAnno(1), 0u);
    EXPECT_EQ(layer_->GetDocId(), 0u);
    EXPECT_EQ(layer_->GetPageId(), 0u);
    EXPECT_EQ(layer_->GetPageDeId(), 0u);
  }
}

// The layer remembers the drawing pen so that it can hand it to the model again when the scale
// changes. The model's pen counter shows how often that happens.
TEST_F(AnnoLayerTest, PensAreReappliedOnlyWhenTheFactorsReallyChange) {
  MakeLayer();
  SsAnnoPen pen{0, 0xFF0000FF, 0, 2};
  layer_->SetPen(SS_ANNO_PEN_DRAW, &pen, nullptr);
  layer_->SetPen(3, &pen, nullptr);
  const uint32_t after_set = layer_->Model()->pens.load();
  EXPECT_EQ(after_set, 2u) << "both reach the model";
  EXPECT_EQ(layer_->GetPen(SS_ANNO_PEN_DRAW).widthLevel, 2);

  // Both factors differ from 1.0 by 0.0009, below the 0.001 threshold, so the call is dropped as a
  // whole: the stored factor stays at 1.0 too, and later small changes are measured against that
  // value.
  layer_->SetScaleFactor(1.0009, 0.9991);
  EXPECT_EQ(layer_->Model()->pens.load(), after_set) << "a change under 0.001 keeps the pens";
  EXPECT_DOUBLE_EQ(layer_->GetFactorX(), 1.0);

  layer_->SetScaleFactor(0.5, 0.5);
  EXPECT_EQ(layer_->Model()->pens.load(), after_set + 1)
      << "only the remembered pen 1; type 3 is not kept";
  EXPECT_DOUBLE_EQ(layer_->GetFactorX(), 0.5);

  // This layer was never given a model through Init. SetPen must fail before it stores the pen, or
  // GetPen would report a width that was not applied.
  RecordingAnnoCB cb;
  CSsAnnotation bare(&cb);
  EXPECT_EQ(bare.SetPen(SS_ANNO_PEN_DRAW, &pen, nullptr), SS_ERR_INVALIDSTATE);
  EXPECT_EQ(bare.GetPen(SS_ANNO_PEN_DRAW).widthLevel, 0) << "nothing is stored without a model";
}

// The counters tell the two roles apart: the viewer's session adds one laser stop and no page
// clearing, the sharer's adds two page clearings, one at each end, and no laser stop.
TEST_F(AnnoLayerTest, TheSharerStartsCleanAViewerKeepsAndOnlyWithdrawsItsPointer) {
  MakeLayer();
  CountingFormat* model = layer_->Model();
  Begin(0, 640, 360, {0, 0});
  EXPECT_EQ(model->delete_alls.load(), 0u) << "a viewer keeps the page's annotations";
  EXPECT_EQ(layer_->EndAnno(0), 0u);
  EXPECT_EQ(model->laser_stops.load(), 1u);
  EXPECT_EQ(model->delete_alls.load(), 0u);
  EXPECT_EQ(model->GetDocCount(), 0u) << "page and document go in both cases";

  Begin(1, 640, 360, {0, 0});
  EXPECT_EQ(model->delete_alls.load(), 1u) << "the sharer clears the page at the start";
  EXPECT_EQ(layer_->EndAnno(1), 0u);
  EXPECT_EQ(model->delete_alls.load(), 2u);
  EXPECT_EQ(model->laser_stops.load(), 1u);

  // A missing model and a missing picture slot both give SS_ERR_INVALIDSTATE from BeginAnno,
  // whereas GetAnnoSize and UpdateBackground answer a null slot with SS_ERR_NULL_ARG.
  RecordingAnnoCB cb;
  CSsAnnotation bare(&cb);
  SsFrameSlot slot = MakeSlot(0, 4, 4, 64, nullptr);
  EXPECT_EQ(bare.BeginAnno(&slot, 0, {0, 0}, nullptr, 1, nullptr, 0, false, 0, 0, nullptr, nullptr,
                           nullptr),
            SS_ERR_INVALIDSTATE);
  EXPECT_EQ(bare.EndAnno(1), SS_ERR_INVALIDSTATE);
  EXPECT_EQ(layer_->BeginAnno(nullptr, 0, {0, 0}, nullptr, 1, nullptr, 0, false, 0, 0, nullptr,
                              nullptr, nullptr),
            SS_ERR_INVALIDSTATE);
}

// Begin is repeated here without an EndAnno between, as EndAnno would remove the page and hide the
// difference. The viewer's second Begin leaves the stroke count at 1, the sharer's brings it to 0.
TEST_F(AnnoLayerTest, ABeginOnTheSharerClearsThePageOnAViewerKeepsIt) {
  MakeLayer();
  CountingFormat* model = layer_->Model();
  Begin(0, 640, 360, {0, 0});
  model->AddStroke(layer_->GetDocId(), layer_->GetPageId(), 3);
  Begin(0, 640, 360, {0, 0});
  EXPECT_EQ(model->AnnotCount(layer_->GetDocId(), layer_->GetPageId()), 1u);
  Begin(1, 640, 360, {0, 0});
  EXPECT_EQ(model->AnnotCount(layer_->GetDocId(), layer_->GetPageId()), 0u);
}

TEST_F(AnnoLayerTest, ViewPointsReachTheModelInSharedScreenCoordinates) {
  MakeLayer();
  Begin(1, 640, 360, {0, 0});
  CountingFormat* model = layer_->Model();
  // A factor of 0.5 turns (100, 50) into (200, 100) on its way to the model, and 2.0 turns (-3, 3)
  // into (-1, 1), the same rule as ToShared.
  struct Case {
    double factor;
    DsPoint view, model;
  } cases[] = {{0.5, {100, 50}, {200, 100}}, {2.0, {100, 50}, {50, 25}}, {2.0, {-3, 3}, {-1, 1}}};
  for (const Case& c : cases) {
    layer_->SetScaleFactor(c.factor, c.factor);
    // The list is cleared per round so that the count of five is exact: one point from the start,
    // one from the update, one from the edit and two from the line test. CreateAnnotDone adds
    // none.
    model->points.clear();
    layer_->CreateAnnotStart(SS_ANNO_TYPE_CONVERTED_UPDATE, 0, c.view);
    // The update takes a pointer, so it gets a copy and the case's own view point stays intact for
    // the calls after it.
    DsPoint record = c.view;
    layer_->CreateAnnotUpdateData(&record);
    layer_->CreateAnnotDone(1);
    layer_->EditAnnotUpdate(c.view);
    layer_->HitTestLine(c.view, c.view, 0, 0, nullptr, nullptr);
    ASSERT_EQ(model->points.size(), 5u);
    for (const DsPoint& got : model->points) {
      EXPECT_EQ(got.x, c.model.x) << "factor " << c.factor;
      EXPECT_EQ(got.y, c.model.y) << "factor " << c.factor;
    }
    // An empty rectangle at the view point lets one expected point check both corners. HitTestRect
    // converts in place, so a caller that needs its view coordinates again must keep a copy.
    DsRect rect{c.view.x, c.view.y, c.view.x, c.view.y};
    layer_->HitTestRect(&rect, 0, 0, nullptr, nullptr);
    EXPECT_EQ(rect.left, c.model.x) << "the caller gets the converted rectangle back";
    EXPECT_EQ(rect.bottom, c.model.y);
  }
  // Other creations and laser pointers pass their points as given.
  layer_->SetScaleFactor(2.0, 2.0);
  // With type 1 the conversion depends on the step: at factor 2.0 the start's x = 100 arrives as
  // 50, while the update's x = 100 arrives unchanged.
  model->points.clear();
  layer_->CreateAnnotStart(1, 0, {100, 50});
  DsPoint record{100, 50};
  layer_->CreateAnnotUpdateData(&record);
  layer_->CreateAnnotDone(1);
  layer_->LaserPointerMove({100, 50});
  ASSERT_EQ(model->points.size(), 3u);
  EXPECT_EQ(model->points[0].x, 50) << "the start is converted";
  EXPECT_EQ(model->points[1].x, 100) << "the update of another type is not";
  EXPECT_EQ(model->points[2].x, 100) << "a laser point never is";
  // The creation was started with type 1, and no type may remain once it is done, since the type
  // decides whether later updates are converted.
  EXPECT_EQ(layer_->GetAnnoType(), 0u);
  // The step from 2.0 to 0.0 is above the 0.001 threshold, so the zeros are really stored. A
  // rectangle cannot be divided by them, and the hit test refuses it.
  layer_->SetScaleFactor(0.0, 0.0);
  DsRect rect{1, 1, 2, 2};
  EXPECT_EQ(layer_->HitTestRectByUserNo(&rect, 0, 0, nullptr, nullptr), SS_ERR_NULL_ARG)
      << "zero factors";
}

// An id that arrives between sessions is held in GetNeedRefreshDocId. The next Begin creates its
// document, gives it that id and tells the model once.
TEST_F(AnnoLayerTest, ADocumentIdThatCannotBeAppliedNowIsAdoptedAtTheNextBegin) {
  MakeLayer();
  Begin(0, 640, 360, {0, 0});
  layer_->EndAnno(0);
  layer_->UpdateDocId(77);
  EXPECT_EQ(layer_->GetNeedRefreshDocId(), 77u) << "no current page: deferred";
  EXPECT_TRUE(layer_->Model()->refreshed.empty());

  Begin(0, 640, 360, {0, 0});
  EXPECT_EQ(layer_->GetDocId(), 77u);
  ASSERT_EQ(layer_->Model()->refreshed.size(), 1u);
  EXPECT_EQ(layer_->Model()->refreshed[0], 77u);
  // IsDocExist returns 0 for a document that exists, so it reads like a result code and not like a
  // boolean.
  EXPECT_EQ(layer_->Model()->IsDocExist(77), 0u) << "the model's document took the id";

  layer_->UpdateDocId(78);
  EXPECT_EQ(layer_->GetDocId(), 78u) << "with a current page the id applies at once";
  layer_->EndAnno(0);
  // Id 78 was applied at once, so nothing may be left pending, or the next Begin would adopt an id
  // that has already been used.
  EXPECT_EQ(layer_->GetNeedRefreshDocId(), 0u);
}

// ---- picture buffers ----

TEST_F(AnnoLayerTest, OnlyFormatZeroPicturesAreCopiedAndMissingPixelsAreWhite) {
  MakeLayer();
  std::vector<uint8_t> pixels(8 * 4 * 4, 0x5A);
  // Three outcomes: format 0 with pixels is copied, formats 1 and 4 with pixels get buffers left
  // at zero, and a slot without pixels gives white (255) whatever its format.
  struct Case {
    uint32_t format;
    bool with_pixels;
    uint8_t expected;
  } cases[] = {{0, true, 0x5A}, {1, true, 0}, {4, true, 0}, {0, false, 255}, {4, false, 255}};
  for (const Case& c : cases) {
    SsFrameSlot slot = MakeSlot(c.format, 8, 4, static_cast<uint32_t>(pixels.size()),
                                c.with_pixels ? pixels.data() : nullptr);
    layer_->InitFrameBuffer(&slot);
    const SsFrameSlot& bg = layer_->GetBgBuffer();
    // The annotated picture is read between LockAnnoFrame and UnlockAnnoFrame because another
    // thread may be using or resizing it.
    SsFrameSlot* anno = layer_->LockAnnoFrame();
    ASSERT_NE(bg.pBuffer, nullptr);
    // 8 x 4 pixels at 4 bytes make 128 bytes. Checking bytes 0 and 127 shows that the whole buffer
    // was filled, not just its start.
    ASSERT_EQ(bg.dwSize, 128u);
    EXPECT_EQ(bg.pBuffer[0], c.expected) << "format " << c.format << " pixels " << c.with_pixels;
    EXPECT_EQ(bg.pBuffer[127], c.expected) << "format " << c.format;
    EXPECT_EQ(anno->pBuffer[77], c.expected) << "format " << c.format;
    layer_->UnlockAnnoFrame();
    EXPECT_EQ(layer_->GetRecordBuffer().dwSize, 128u);
  }
  // The loop left valid buffers behind, so the null pointer also shows that an unknown format
  // drops the earlier ones.
  SsFrameSlot odd = MakeSlot(9, 8, 4, 128, pixels.data());
  layer_->InitFrameBuffer(&odd);
  EXPECT_EQ(layer_->GetBgBuffer().pBuffer, nullptr) << "an unknown format gives no buffers";
}

// The source has 12 bits a pixel, but the layer's buffers have 32: a line is 1280 * 4 = 5120 bytes
// and the picture 5120 * 720 = 3686400, although the input is just 1382400 bytes.
TEST_F(AnnoLayerTest, A720pPlanarPictureGivesFourBytesPerPixel) {
  MakeLayer();
  std::vector<uint8_t> i420(1280 * 720 * 3 / 2, 16);
  SsFrameSlot slot = MakeSlot(4, 1280, 720, static_cast<uint32_t>(i420.size()), i420.data(), 12);
  layer_->InitFrameBuffer(&slot);
  EXPECT_EQ(layer_->GetBgBuffer().dwSize, 3686400u);
  EXPECT_EQ(layer_->GetBgBuffer().dwLineSize, 5120u);

  // A new resolution through UpdateBackground resizes before the copy.
  SsFrameSlot small = MakeSlot(4, 640, 360, 640 * 360 * 3 / 2, i420.data(), 12);
  layer_->UpdateBackground(&small, 1, 1);
  EXPECT_EQ(layer_->GetBgBuffer().dwSize, 640u * 360 * 4);
  EXPECT_EQ(layer_->GetBgBuffer().dwWidth, 640u);
  EXPECT_EQ(layer_->GetBgBuffer().dwLineSize, 2560u);
  // A padded luma plane: the stride follows the plane, not the width.
  std::vector<uint8_t> padded(1280 * 720 * 3 / 2, 16);
  // The stride is worked out from the data size: two thirds of 1382400 is the luma plane, 921600
  // bytes, and over 720 rows that is 1280 a row. So a line takes 1280 * 4 = 5120 bytes, where the
  // width of 1200 would give 4800.
  SsFrameSlot wide =
      MakeSlot(4, 1200, 720, static_cast<uint32_t>(padded.size()), padded.data(), 12);
  layer_->UpdateBackground(&wide, 1, 1);
  SsFrameSlot* anno = layer_->LockAnnoFrame();
  EXPECT_EQ(anno->dwLineSize, 5120u);
  EXPECT_EQ(anno->dwSize, 3686400u);
  layer_->UnlockAnnoFrame();
  EXPECT_EQ(layer_->UpdateBackground(nullptr, 0, 0), SS_ERR_NULL_ARG);

  // Sizes beyond 32 bits are refused, never wrapped into a short buffer.
  SsFrameSlot huge = MakeSlot(4, 70000, 70000, 16, i420.data(), 12);
  // 70000 * 70000 * 4 is 19.6 billion bytes, above the 32-bit limit of about 4.29 billion. The
  // refusal must come before the geometry is changed, or sizes and buffers would disagree.
  layer_->InitFrameBuffer(&huge);
  EXPECT_EQ(layer_->GetBgBuffer().dwWidth, 1200u) << "the geometry stays as it was";
  // Now width and height are harmless by themselves and the claimed size is the problem: the
  // stride derived from it is 1431655760, and 4 bytes a pixel over one line already exceed 32
  // bits. The call has to fail before it reads the pixels, as the real buffer is far smaller.
  huge.dwSize = 0xFFFFFFF0u;
  huge.dwHeight = 2;
  EXPECT_EQ(layer_->UpdateBackground(&huge, 1, 1), SS_ERR_ALLOC);
  EXPECT_EQ(layer_->GetBgBuffer().dwWidth, 1200u);
}

// A BMP file image of w x h 32-bit rows, bottom-up, row i filled with i + 1.
std::vector<uint8_t> SurfaceImage(int32_t w, int32_t h) {
  // 54 bytes are the 14-byte file header and the 40-byte info header of a BMP. Width, height and
  // bits per pixel sit at offsets 18, 22 and 28; the other header fields stay zero.
  std::vector<uint8_t> image(54 + static_cast<size_t>(w) * 4 * h, 0);
  std::memcpy(&image[18], &w, 4);
  std::memcpy(&image[22], &h, 4);
  const uint16_t bits = 32;
  std::memcpy(&image[28], &bits, 2);
  for (int32_t i = 0; i < h; ++i)
    std::memset(&image[54 + static_cast<size_t>(i) * w * 4], i + 1, w * 4);
  return image;
}

TEST_F(AnnoLayerTest, SurfaceRowsLandTopDownAndATallerSurfaceLosesItsTop) {
  MakeLayer();
  std::vector<uint8_t> pixels(4 * 3 * 4, 0xEE);
  SsFrameSlot slot = MakeSlot(0, 4, 3, static_cast<uint32_t>(pixels.size()), pixels.data());
  layer_->InitFrameBuffer(&slot);
  // Stored row 0 is the bottom one, so rows are laid from the picture's last line upward. Five
  // surface rows on three lines give 3, 2, 1, and rows 4 and 5 are lost at the top. One row fills
  // the last line alone. A height of -2 is used by its magnitude and in the same bottom-up order.
  struct Case {
    int32_t image_height;
    uint8_t rows[3];  // the picture's rows, top-down, after the copy
  } cases[] = {{5, {3, 2, 1}}, {3, {3, 2, 1}}, {1, {0xEE, 0xEE, 1}}, {-2, {0xEE, 2, 1}}};
  for (const Case& c : cases) {
    // The picture is reset to 0xEE in each round because a short surface leaves the upper lines
    // untouched, and they would otherwise show the previous case's rows.
    layer_->InitFrameBuffer(&slot);
    std::vector<uint8_t> image = SurfaceImage(4, std::abs(c.image_height));
    // The image is built with the absolute height, since a negative one would give a wrong buffer
    // size, and the signed value is then written over the header field.
    std::memcpy(&image[22], &c.image_height, 4);
    layer_->TransDataToFrameBuffer(image.data(), 4, 3);
    SsFrameSlot* anno = layer_->LockAnnoFrame();
    for (int row = 0; row < 3; ++row) {
      // A line is 4 pixels * 4 bytes = 16 bytes, so these two checks cover the first and last byte
      // of each line.
      EXPECT_EQ(anno->pBuffer[row * 16], c.rows[row])
          << "surface height " << c.image_height << " row " << row;
      EXPECT_EQ(anno->pBuffer[row * 16 + 15], c.rows[row]) << "surface height " << c.image_height;
    }
    layer_->UnlockAnnoFrame();
  }
  // A surface wider than the picture's lines copies nothing past them.
  layer_->InitFrameBuffer(&slot);
  std::vector<uint8_t> wide = SurfaceImage(8, 3);
  layer_->TransDataToFrameBuffer(wide.data(), 4, 3);
  EXPECT_EQ(layer_->GetBgBuffer().pBuffer[0], 0xEE);
}

// Two paths lead to the annotated picture: the timer, which draws the page and copies its surface
// in, and UpdateBackground, which copies a new picture straight away. Both notify the callback.
TEST_F(AnnoLayerTest, TheDrawnPageReachesTheAnnotatedPictureAndWakesTheRole) {
  MakeLayer();
  Begin(1, 320, 180, {0, 0}, 0, 0x33);
  // The model draws at its timer's next tick and copies the surface in.
  const uint32_t before = cb_.surface_updates.load();
  Beat(SS_ANNO_REDRAW_MS);
  Beat(SS_ANNO_REDRAW_MS);
  EXPECT_GT(cb_.surface_updates.load(), before);
  SsFrameSlot* anno = layer_->LockAnnoFrame();
  ASSERT_NE(anno->pBuffer, nullptr);
  // Byte offset of the pixel in row 90, column 160, the middle of the 320 x 180 picture.
  const size_t centre = (90 * 320 + 160) * 4;
  EXPECT_EQ(anno->pBuffer[centre], 0x33) << "the background shows through the page";
  layer_->UnlockAnnoFrame();

  // A new picture under the annotations: copied at once, drawn at the tick.
  std::vector<uint8_t> next(320 * 180 * 4, 0x77);
  // Every fourth byte is set to 0xFF to make the new picture opaque. The checks look at offsets
  // that are multiples of 4, so they still see 0x77.
  for (size_t i = 3; i < next.size(); i += 4) next[i] = 0xFF;
  SsFrameSlot slot = MakeSlot(0, 320, 180, static_cast<uint32_t>(next.size()), next.data());
  // The count is taken right before the call and no Beat follows until it is checked, so the extra
  // update can be credited to UpdateBackground itself.
  const uint32_t updates = cb_.surface_updates.load();
  EXPECT_EQ(layer_->UpdateBackground(&slot, 0, 0), 0u);
  EXPECT_EQ(cb_.surface_updates.load(), updates + 1) << "the update refreshes the picture itself";
  EXPECT_EQ(layer_->GetBgBuffer().pBuffer[0], 0x77);
  Beat(SS_ANNO_REDRAW_MS);
  anno = layer_->LockAnnoFrame();
  EXPECT_EQ(anno->pBuffer[centre], 0x77);
  layer_->UnlockAnnoFrame();
}

// One thread reads the frame under its lock while this one switches between two resolutions. The
// rule under test is that buffer size, height and line size change together as seen by a lock
// holder.
TEST_F(AnnoLayerTest, TheDrawingLoopNeverSeesAHalfResizedPicture) {
  MakeLayer();
  Begin(0, 320, 180, {0, 0});
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> looks{0};
  std::atomic<uint32_t> torn{0};
  // The thread captures locals by reference, so it must be joined before they go. Use no ASSERT
  // before the join: its early return would destroy a running std::thread, which terminates the
  // process.
  std::thread render([&] {
    while (!stop.load()) {
      SsFrameSlot* anno = layer_->LockAnnoFrame();
      // 320 x 180 needs 1280 * 180 = 230400 bytes and 160 x 90 needs 640 * 90 = 57600. A mix of
      // the two, such as the small size with the large height, breaks this equation. An absent
      // buffer is not counted as torn.
      if (anno->pBuffer != nullptr && anno->dwSize != anno->dwHeight * anno->dwLineSize) ++torn;
      ++looks;
      layer_->UnlockAnnoFrame();
    }
  });
  std::vector<uint8_t> small(160 * 90 * 3 / 2, 16);
  std::vector<uint8_t> large(320 * 180 * 3 / 2, 16);
  for (int i = 0; i < 200; ++i) {
    std::vector<uint8_t>& pixels = (i & 1) != 0 ? small : large;
    const uint32_t w = (i & 1) != 0 ? 160 : 320;
    SsFrameSlot slot =
        MakeSlot(4, w, w * 9 / 16, static_cast<uint32_t>(pixels.size()), pixels.data(), 12);
    layer_->UpdateBackground(&slot, 0, 0);
  }
  // Let the loop look at least once after the last resize.
  const uint32_t seen = looks.load();
  // The deadline keeps a blocked reader from hanging this wait; the check that looks has grown
  // then reports the failure.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (looks.load() == seen && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  stop.store(true);
  render.join();
  EXPECT_GT(looks.load(), seen);
  EXPECT_EQ(torn.load(), 0u);
}

// Without Init there is no model to draw from. Saving reports SS_ERR_MISSING here, not the
// SS_ERR_INVALIDSTATE that most calls in these tests give without a model.
TEST(SsAnnoFrames, SavingWithoutAModelIsRefused) {
  RecordingAnnoCB cb;
  CSsAnnotation layer(&cb);
  EXPECT_EQ(layer.OnSaveAsPic("/tmp/none.bmp"), SS_ERR_MISSING);
  EXPECT_EQ(layer.GetAnnoBmpBuffer(), nullptr);
}

// ---- exchange ----

// A whole annotation piece for `annot` of `page`, sent to the end.
void SentEditCheck(const SentEdit& sent, uint32_t page, uint32_t annot) {
  EXPECT_EQ(sent.pageId, page);
  EXPECT_EQ(sent.annotId, annot);
  EXPECT_EQ(sent.begin, 0u);
  EXPECT_EQ(sent.end, SS_ANNO_EDIT_END_ALL);
  // Word 3 below reads bytes 12 to 15, so 16 bytes must be there. A failed ASSERT leaves this
  // helper but not the test that called it.
  ASSERT_GE(sent.bytes.size(), 16u);
  EXPECT_EQ(Word(sent.bytes, 0), kPieceAnnot);
  EXPECT_EQ(Word(sent.bytes, 3), annot);
}

// Data may go out only when the edit object has an id and is confirmed. The test walks through the
// states: id 0, id 44 unconfirmed, the confirmation through HandleRemoteAnnoAdd, and an object
// confirmed from the start.
TEST_F(AnnoLayerTest, AnAnnotationIsSentOnceItsEditObjectIsConfirmed) {
  MakeLayer();
  Begin(1, 640, 360, {0, 0});
  CountingFormat* model = layer_->Model();
  const uint32_t id = model->AddStroke(layer_->GetDocId(), layer_->GetPageId(), 5);
  const uint32_t ids[] = {id};

  MC_Reg_Edit* pending = MakeEdit("Annot1_7", 0, false);
  cb_.edit = pending;
  layer_->OnNewAnnot(7, layer_->GetDocId(), layer_->GetPageId(), ids, 1);
  EXPECT_TRUE(cb_.Sent().empty()) << "not registered yet: wait for the confirmation";
  pending->set_obj_id(44);
  layer_->OnNewAnnot(7, layer_->GetDocId(), layer_->GetPageId(), ids, 1);
  EXPECT_TRUE(cb_.Sent().empty()) << "registered but not confirmed";

  // The add event doubles as the confirmation of our own registration: it makes the layer
  // serialize the stroke that the two earlier calls held back.
  EXPECT_EQ(layer_->HandleRemoteAnnoAdd(7, pending, id, nullptr, 0), 0u);
  ASSERT_EQ(cb_.Sent().size(), 1u);
  SentEditCheck(cb_.Sent()[0], layer_->GetPageId(), id);

  MC_Reg_Edit* confirmed = MakeEdit("Annot1_7", 45, true);
  cb_.edit = confirmed;
  layer_->OnNewAnnot(7, layer_->GetDocId(), layer_->GetPageId(), ids, 1);
  ASSERT_EQ(cb_.Sent().size(), 2u) << "a confirmed object gets its data at once";
  SentEditCheck(cb_.Sent()[1], layer_->GetPageId(), id);
  // The callback's pointer is cleared before the test gives up its references, so that it does not
  // keep pointing at an object that may be gone.
  cb_.edit = nullptr;
  pending->release_reference();
  confirmed->release_reference();
}

TEST_F(AnnoLayerTest, ALaserPointerGoesWithoutPageOrDocument) {
  MakeLayer();
  Begin(0, 640, 360, {0, 0});
  CountingFormat* model = layer_->Model();
  // The pointer belongs to neither a document nor a page, hence the two nulls, and it is found by
  // its id in the model's own list.
  CDsAnnotLaserPointer* laser = new CDsAnnotLaserPointer(nullptr, nullptr, 7);
  laser->CreateFromResource({180, 180}, 12);
  laser->SetDeID(0x0B000001);
  laser->LaserMoveTo({500, 500});
  model->m_pLaserPointers.push_back(laser);
  // The last argument marks a laser pointer. The data is sent although no edit object is passed,
  // and with page id 0.
  EXPECT_EQ(layer_->HandleRemoteAnnoAdd(7, nullptr, 0x0B000001, nullptr, 1), 0u);
  ASSERT_EQ(cb_.Sent().size(), 1u);
  const SentEdit sent = cb_.Sent()[0];
  EXPECT_EQ(sent.pageId, 0u);
  EXPECT_EQ(Word(sent.bytes, 3), 0x0B000001u) << "the pointer's own piece";
  // 0x0B000001 is 184549377 in decimal, the form in which the name carries the id.
  EXPECT_EQ(CSsSession::LaserEditName(0x0B000001), "Laser184549377");
}

// The last argument of OnAnnotsEdit selects the form: 0 sends the bare piece with the end-of-all
// marker, 1 sends the piece with its header and the byte count as its end.
TEST_F(AnnoLayerTest, UpdatesSendTheirLengthAsTheEndOnlyWithTheHeader) {
  MakeLayer();
  Begin(1, 640, 360, {0, 0});
  const uint32_t id = layer_->Model()->AddStroke(layer_->GetDocId(), layer_->GetPageId(), 4);
  const uint32_t ids[] = {id};
  layer_->OnAnnotsEdit(7, layer_->GetDocId(), layer_->GetPageId(), ids, 1, 0);
  layer_->OnAnnotsEdit(7, layer_->GetDocId(), layer_->GetPageId(), ids, 1, 1);
  const std::vector<SentEdit> sent = cb_.Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].end, SS_ANNO_EDIT_END_ALL);
  EXPECT_EQ(sent[1].end, sent[1].bytes.size());
  EXPECT_EQ(Word(sent[1].bytes, 0), 7u) << "the piece with its header";

  layer_->OnAnnotsDelete(7, layer_->GetDocId(), layer_->GetPageId(), ids, 1);
  ASSERT_EQ(cb_.deleted.size(), 1u);
  EXPECT_EQ(cb_.deleted[0].second, id);
  // A count of zero succeeds without any work, even though the document and page ids are 0 as
  // well.
  EXPECT_EQ(layer_->HandleLocalAnnoAdd(7, 0, 0, ids, 0), 0u) << "nothing to do";
}

// A second participant with documents of its own: its ids differ from ours.
class AnnoExchangeTest : public AnnoLayerTest {
 protected:
  // The sender was given a pointer to sender_cb_, so it is deleted while that member still exists.
  // Deleting null does nothing, which covers a test that stops before SenderStroke.
  void TearDown() override {
    delete sender_;
    sender_ = nullptr;
    AnnoLayerTest::TearDown();
  }
  // The sender's stroke as its edit object would carry it.
  std::vector<uint8_t> SenderStroke(uint32_t* id) {
    // The sender is kept in the fixture until TearDown, so call this once per test: a second call
    // would overwrite the pointer to the first sender.
    sender_ = new CountingAnnotation(&sender_cb_);
    EXPECT_EQ(sender_->Init(9), 0u);
    // An extra document makes the sender's ids run ahead of the local layer's. With equal ids the
    // tests could not tell whether the receiver maps the data to its own document.
    sender_->Model()->NewDoc(0, false, true);  // shift the sender's ids
    std::vector<uint8_t> picture(640 * 360 * 4, 0);
    SsFrameSlot slot = MakeSlot(0, 640, 360, static_cast<uint32_t>(picture.size()), picture.data());
    sender_->BeginAnno(&slot, 0, {0, 0}, nullptr, 1, nullptr, 0, false, 0, 0, nullptr, nullptr,
                       nullptr);
    *id = sender_->Model()->AddStroke(sender_->GetDocId(), sender_->GetPageId(), 12);
    // The archive starts without memory and grows as the stroke is written. It is local, so the
    // bytes are copied into the returned vector before it goes away.
    CMufArchive ar(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
    EXPECT_EQ(sender_->Model()->SerializePageAnnot(sender_->GetDocId(), sender_->GetPageId(), *id,
                                                   &ar, false, 0),
              0u);
    return std::vector<uint8_t>(ar.m_pData, ar.m_pData + ar.GetLength());
  }
  RecordingAnnoCB sender_cb_;
  CountingAnnotation* sender_ = nullptr;
};

// The document id inside the bytes is the sender's and unknown here. The receiver places the
// stroke on its own current page and takes the annotation id from the digits after "Annot" in the
// name.
TEST_F(AnnoExchangeTest, AReceivedAnnotationLandsOnTheLocalPageByTheIdInItsName) {
  MakeLayer();
  Begin(0, 640, 360, {0, 0});
  uint32_t id = 0;
  const std::vector<uint8_t> bytes = SenderStroke(&id);
  ASSERT_NE(Word(bytes, 1), layer_->GetDocId()) << "the sender's document id differs";
  const std::string name = CSsSession::AnnotEditName(id, 0x1234ABCDull);
  EXPECT_EQ(layer_->HandleRemoteAnnoUpdate(name.c_str(), bytes.data(),
                                           static_cast<uint32_t>(bytes.size()), 0),
            0u);
  EXPECT_EQ(layer_->Model()->AnnotCount(layer_->GetDocId(), layer_->GetPageId()), 1u);

  // Deleting it: id 0 is refused before the model; its own id removes it.
  EXPECT_EQ(layer_->HandleRemoteAnnoDelete(0, 0), SS_ERR_NULL_ARG);
  EXPECT_EQ(layer_->Model()->AnnotCount(layer_->GetDocId(), layer_->GetPageId()), 1u);
  EXPECT_EQ(layer_->HandleRemoteAnnoDelete(id, 0), 0u);
  EXPECT_EQ(layer_->Model()->AnnotCount(layer_->GetDocId(), layer_->GetPageId()), 0u);
}

// The bytes are a valid stroke throughout, so a refusal can only come from the name, the length or
// the match between name and data.
TEST_F(AnnoExchangeTest, MalformedEditObjectsNeverReachTheModel) {
  MakeLayer();
  Begin(0, 640, 360, {0, 0});
  uint32_t id = 0;
  const std::vector<uint8_t> bytes = SenderStroke(&id);
  const uint32_t n = static_cast<uint32_t>(bytes.size());
  // A name with another prefix returns 0, since it is no error to see someone else's object. Once
  // the prefix matches, the id must be present and fit 32 bits; 99999999999 exceeds 4294967295.
  // Four leading words need 16 bytes, so 15 is too short.
  struct Case {
    const char* name;
    uint32_t length;
    uint32_t result;
  } cases[] = {
      {nullptr, n, SS_ERR_NULL_ARG},
      {"Annot12_7", 0, SS_ERR_NULL_ARG},
      {"Annot", n, SS_ERR_NULL_ARG},               // no id at all
      {"Annot_7", n, SS_ERR_NULL_ARG},             // no digits
      {"Annot99999999999_7", n, SS_ERR_NULL_ARG},  // beyond 32 bits
      {"Annot12_7", 15, SS_ERR_NULL_ARG},          // shorter than the leading words
      {"Note12_7", n, 0},                          // not ours: ignored
      {"Ann", n, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(layer_->HandleRemoteAnnoUpdate(c.name, bytes.data(), c.length, 0), c.result)
        << (c.name != nullptr ? c.name : "(null)") << " length " << c.length;
  }
  EXPECT_EQ(layer_->Model()->AnnotCount(layer_->GetDocId(), layer_->GetPageId()), 0u);
  const std::string wrong = CSsSession::AnnotEditName(id + 1, 7);
  EXPECT_NE(layer_->HandleRemoteAnnoUpdate(wrong.c_str(), bytes.data(), n, 0), 0u)
      << "the id in the data must match the name's";

  // An update may arrive after the session has ended. It counts as success and is dropped, unlike
  // a malformed one.
  layer_->EndAnno(0);
  const std::string name = CSsSession::AnnotEditName(id, 7);
  EXPECT_EQ(layer_->HandleRemoteAnnoUpdate(name.c_str(), bytes.data(), n, 0), 0u)
      << "no page: dropped";
}

TEST(SsAnnoExchange, WithoutModelOrCallbackNothingMoves) {
  RecordingAnnoCB cb;
  CSsAnnotation bare(&cb);
  const uint32_t ids[] = {1};
  // 20 bytes and a well-formed name pass the argument checks, so the refusal below is due to the
  // missing model.
  const uint8_t data[20] = {};
  EXPECT_EQ(bare.HandleLocalAnnoAdd(1, 1, 1, ids, 1), SS_ERR_INVALIDSTATE);
  EXPECT_EQ(bare.HandleLocalAnnoUpdate(1, 1, 1, ids, 1, 0), SS_ERR_INVALIDSTATE);
  EXPECT_EQ(bare.HandleLocalAnnoDelete(1, 1, 1, ids, 1), SS_ERR_INVALIDSTATE);
  EXPECT_EQ(bare.HandleRemoteAnnoAdd(1, nullptr, 1, nullptr, 0), SS_ERR_INVALIDSTATE);
  EXPECT_EQ(bare.HandleRemoteAnnoUpdate("Annot1_1", data, 20, 0), SS_ERR_INVALIDSTATE);
  EXPECT_EQ(bare.HandleRemoteAnnoDelete(1, 0), SS_ERR_INVALIDSTATE);
  EXPECT_TRUE(cb.Sent().empty());
}

TEST_F(AnnoLayerTest, NameLabelsAreMarkedAsScreenShare) {
  MakeLayer();
  SsAnnoNameRecord record{};
  // The record arrives with another component's number, and the layer must replace it before
  // passing the record to the callback.
  record.componentId = 512;
  layer_->OnAnnoAddAnnotNameDisPlay(&record);
  ASSERT_EQ(cb_.name_components.size(), 1u);
  EXPECT_EQ(cb_.name_components[0], SS_ANNO_COMPONENT_SCREEN_SHARE);
  // Pins the record's size, so a field added to or removed from the structure shows up here.
  EXPECT_EQ(sizeof(SsAnnoNameRecord), SS_ANNO_NAME_RECORD_SIZE);
}

}  // namespace ss_annotation_test
