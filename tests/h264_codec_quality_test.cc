// The H.264 encoder's rate and quality on generated content, short
// versions of what scripts/h264_rate_quality.sh measures at full size:
// constant-rate control (type 0) holds the rate window by window on a
// camera-like pan and on all-intra streams; a higher QP never costs more
// bits on a pan and the pan stays a pan (no frozen areas, no flood of
// intra blocks); a text editor typed into and scrolled keeps its quality
// at a low rate. Every stream is also decoded by the project's decoder.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h264_encoder/testing/qz264e_content.h"
#include "tests/h264_codec_test_util.h"

namespace h264_codec_test {
namespace h264_codec_quality_test {
namespace {

using qz264e_test::CameraPan;
using qz264e_test::DefaultParams;
using qz264e_test::DenseEditor;
using qz264e_test::Picture;
using qz264e_test::TypingEditor;

constexpr int32_t kFps = 30;

struct Coded {
  std::vector<double> bits;  // per picture
  std::vector<double> psnr;
  std::vector<int32_t> type;
};

// Codes `pictures` pictures of `next` with the call's settings (Baseline,
// quality level 2, peak ratio 3, constant rate) and decodes each with the
// project's decoder. qp > 0 fixes every picture's QP.
template <typename Source>
void Code(int32_t w, int32_t h, int32_t fps, int32_t key, int32_t kbps, int32_t qp, int32_t pictures, Source next,
          Coded* out) {
  EncoderHarness enc;
  EncoderHarness::Options o;
  o.maxWidth = w;
  o.maxHeight = h;
  ASSERT_EQ(enc.Create(o), QZ264E_OK);
  enc.keepLogs = false;
  QZ264E_CtrlParam p = DefaultParams(w, h, 66, 0, 0);
  p.iQuality = 2;
  p.fFrameRate = static_cast<float>(fps);
  p.iKeyInterval = key;
  p.eRcType = 0;
  p.iBitRate = kbps;
  p.iMaxBitRate = kbps;
  p.fPeakRatio = 3.0f;
  p.fSkipThresh = 3.0f;
  ASSERT_EQ(enc.Control(p), QZ264E_OK);
  h264_test::Harness dec;
  for (int32_t t = 0; t < pictures; ++t) {
    const Picture pic = next(t);
    QZ264E_OutArgs res{};
    const size_t first = enc.nals.size();
    ASSERT_EQ(enc.Encode(pic, &res, qp), QZ264E_OK) << "picture " << t;
    std::string why;
    ASSERT_TRUE(DecodeUnits(dec, enc.nals, first, enc.nals.size(), &why)) << "picture " << t << ": " << why;
    // All-intra streams reference nothing: the encoder does not deblock
    // its reconstruction then.
    if (key != 1) {
      ASSERT_EQ(CompareWithReconstruction(dec, res, w, h), "") << "picture " << t;
    }
    enc.nals.clear();
    out->bits.push_back(8.0 * res.iFrmBytes);
    out->psnr.push_back(qz264e_test::LumaPsnr(pic, res));
    out->type.push_back(res.eFrmType);
  }
}

// kbit/s over pictures [from, to) at fps pictures a second.
double Rate(const Coded& c, size_t from, size_t to, int32_t fps = kFps) {
  double bits = 0;
  for (size_t i = from; i < to; ++i) bits += c.bits[i];
  return bits * fps / static_cast<double>(to - from) / 1000.0;
}

double MeanPsnr(const Coded& c, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += c.psnr[i];
  return sum / static_cast<double>(to - from);
}

// Constant rate on moving content: every 3 s window within 10 % of the
// target, and an all-intra stream within 15 % (it used to take three times
// the rate: every picture was planned as the peak share of an I picture
// among P pictures). The downward drift of the rate on a 720p pan is
// checked by scripts/h264_rate_quality.sh, and the size predictor behind it
// by the encoder's rate-control tests.
TEST(H264CodecConstantRate, HoldsTheRateWindowByWindow) {
  const int32_t w = 320;
  const int32_t h = 176;
  const int32_t pictures = 6 * kFps;
  const CameraPan pan(w, h, pictures, 1.6, 0.2, 2.0);
  const struct {
    const char* name;
    int32_t key;
    int32_t kbps;
    double tolerance;
  } cases[] = {{"pan at 60 kbit/s", 300, 60, 0.10}, {"pan at 200 kbit/s", 300, 200, 0.10},
               {"I pictures only at 400 kbit/s", 1, 400, 0.15}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Coded coded;
    Code(w, h, kFps, c.key, c.kbps, 0, pictures, [&](int32_t t) { return pan.Frame(t); }, &coded);
    if (::testing::Test::HasFatalFailure()) return;
    for (int32_t s = 0; s + 3 * kFps <= pictures; s += 3 * kFps) {
      const double rate = Rate(coded, static_cast<size_t>(s), static_cast<size_t>(s + 3 * kFps));
      std::printf("%s, seconds %d-%d: %.1f kbit/s\n", c.name, s / kFps, s / kFps + 3, rate);
      EXPECT_NEAR(rate, c.kbps, c.tolerance * c.kbps) << "seconds " << s / kFps << " to " << s / kFps + 3;
    }
  }
}

// On a pan coded at fixed QPs: a higher QP costs fewer bits, and the P
// pictures keep about the quality of an I picture at the same QP. At high
// QPs the skip probe used to accept skips that repeated the previous
// picture (the residual quantises away), skipped neighbours handed that
// vector on, the picture froze and the areas that drifted too far became
// intra blocks: QP 51 cost more than QP 44.
TEST(H264CodecModeDecision, AHigherQpCostsLessAndThePanStaysAPan) {
  const int32_t w = 320;
  const int32_t h = 176;
  const int32_t pictures = 12;
  const CameraPan pan(w, h, pictures, 2.5, 0.3, 2.0);
  double lastBits = 0;
  for (int32_t qp : {51, 46, 40, 34}) {
    SCOPED_TRACE("QP " + std::to_string(qp));
    Coded coded;
    Code(w, h, kFps, 300, 500, qp, pictures, [&](int32_t t) { return pan.Frame(t); }, &coded);
    if (::testing::Test::HasFatalFailure()) return;
    double pBits = 0;
    for (size_t i = 1; i < coded.bits.size(); ++i) pBits += coded.bits[i];
    const double intraPsnr = coded.psnr[0];
    const double pPsnr = MeanPsnr(coded, 1, coded.psnr.size());
    std::printf("QP %d: %.0f bits per P picture, PSNR I %.2f dB, P %.2f dB\n", qp, pBits / (pictures - 1), intraPsnr,
                pPsnr);
    if (lastBits > 0) {
      EXPECT_GT(pBits, lastBits) << "a lower QP did not cost more bits";
    }
    lastBits = pBits;
    EXPECT_GT(pPsnr, intraPsnr - 3.0) << "the P pictures fell far below the I picture's quality";
  }
}

// Codes an editor's seconds 1 to 5 (it is drawn at 15 pictures a second)
// at 300 kbit/s and checks the quality after the first second (the IDR
// picture and the pictures that build on it) and the rate.
template <typename Editor>
void ExpectEditorKeepsItsQuality(const Editor& editor, const char* what, double minPsnr) {
  constexpr int32_t kTextFps = 15;
  const int32_t pictures = 5 * kTextFps;
  Coded coded;
  Code(640, 360, kTextFps, 300, 300, 0, pictures, [&](int32_t t) { return editor.Frame(kTextFps + t); }, &coded);
  if (::testing::Test::HasFatalFailure()) return;
  const double psnr = MeanPsnr(coded, kTextFps, coded.psnr.size());
  const double rate = Rate(coded, 0, coded.bits.size(), kTextFps);
  std::printf("%s at 300 kbit/s: %.1f kbit/s, PSNR %.2f dB%s\n", what, rate, psnr,
              qz264e_test::HaveTextRendering() ? "" : " (glyph-like strokes, no cairo)");
  EXPECT_GE(psnr, minPsnr);
  EXPECT_LT(rate, 330.0);
}

// A 640x360 text editor typed into and scrolled (gliding, and in mouse-
// wheel steps of two lines), from the second second of its six-second
// cycle: typing, the glide up, and the wheel steps back down. Scrolled
// pages used to be priced as intra pictures (the pre-analysis found no
// motion beyond its search reach) and coded at the maximum QP, the next
// pictures skipping over what it left.
TEST(H264CodecScreenContent, TypedAndScrolledTextKeepsItsQuality) {
  ExpectEditorKeepsItsQuality(TypingEditor(640, 360, 15), "text", 28.0);
  qz264e_test::ReleaseTextRendering();
}

// A denser page (small glyphs, thirty lines of a hundred characters) that
// scrolls one line (11 rows) four times a second from its first second:
// each step is half a sample of the pre-analysis' half-size plane, and
// those pictures used to measure half as complex as an intra picture, went
// out at the highest QP with most of the page skipped, and the page stayed
// near 27 dB.
TEST(H264CodecScreenContent, APageScrolledALineAtATimeKeepsItsQuality) {
  const DenseEditor editor(640, 360, 15);
  qz264e_test::ReleaseTextRendering();
  ExpectEditorKeepsItsQuality(editor, "dense text scrolled", 30.0);
}

}  // namespace
}  // namespace h264_codec_quality_test
}  // namespace h264_codec_test
