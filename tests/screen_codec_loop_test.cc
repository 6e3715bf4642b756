// The screen encoder on text content at the sizes screen sharing sends:
// pictures of windows full of text rendered by cairo, coded at the default
// quality, reconstruct above 40 dB, and the quality falls as QP rises.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/system/qze_encoder.h"
#include "codecs/screen_encoder/testing/screen_content.h"
#include "tests/screen_text_content.h"

namespace screen_codec_loop_test {
namespace {

class TextRenderingEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { screen_test::ReleaseTextRendering(); }
};
const ::testing::Environment* const kTextEnvironment =
    ::testing::AddGlobalTestEnvironment(new TextRenderingEnvironment);

using qze_testing::EncoderDriver;
using qze_testing::Psnr;
using qze_testing::Yuv420;

// The interface's defaults, as the engine's wrapper starts from them, at a
// constant QP (the default initial QP) so that the picture's quality does not
// depend on the bit rate the rate control is given.
QZE_CreateParams DefaultQuality(int w, int h, uint32_t threads) {
  QZE_CreateParams p;
  QZE_ParamDefault(&p);
  p.rcParam.rcMode = QZE_RC_CQP;
  p.picMaxWidth = static_cast<uint32_t>(w);
  p.picMaxHeight = static_cast<uint32_t>(h);
  p.picWidth = static_cast<uint32_t>(w);
  p.picHeight = static_cast<uint32_t>(h);
  p.wppThreadNum = threads;
  p.disableSimd = 1;
  p.memAlloc = nullptr;
  p.memFree = nullptr;
  p.logCallback = nullptr;
  p.screenMode = 0;
  return p;
}

TEST(ScreenCodecQuality, TextAtDefaultQualityReconstructsAbove40dB) {
  if (!screen_test::HaveTextRendering()) GTEST_SKIP() << "built without cairo";
  struct Case {
    int w, h;
    uint32_t threads;
  };
  for (const Case c : {Case{1280, 720, 1}, Case{1920, 1080, 4}}) {
    const Yuv420 src = screen_test::MakeTextDesktop(c.w, c.h, 3, 13.0, 5);
    EncoderDriver d;
    ASSERT_EQ(d.Open(DefaultQuality(c.w, c.h, c.threads)), 0);
    ASSERT_EQ(d.Encode(src), 0);
    ASSERT_EQ(d.pictures.size(), 1u);
    const double psnr = Psnr(src.y, d.pictures[0].recon.y);
    EXPECT_GT(psnr, 40.0) << c.w << "x" << c.h << ": luma PSNR of text at the default quality";
    RecordProperty("psnr_" + std::to_string(c.h) + "p", std::to_string(psnr));
  }
}

TEST(ScreenCodecQuality, TextQualityFallsWithQp) {
  const int w = 640;
  const int h = 360;
  const Yuv420 src = screen_test::MakeTextDesktop(w, h, 2, 12.0, 9);
  double previous = 100.0;
  for (uint8_t qp : {18, 26, 34, 42}) {
    EncoderDriver d;
    QZE_CreateParams p = DefaultQuality(w, h, 2);
    p.rcParam.initQP = qp;
    ASSERT_EQ(d.Open(p), 0);
    ASSERT_EQ(d.Encode(src), 0);
    ASSERT_EQ(d.pictures.size(), 1u);
    const double psnr = Psnr(src.y, d.pictures[0].recon.y);
    EXPECT_LT(psnr, previous) << "PSNR did not fall at QP " << int{qp};
    previous = psnr;
  }
}

}  // namespace

}  // namespace screen_codec_loop_test
