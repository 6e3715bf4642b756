// The content class of a shared screen around a scroll, coded as the
// meeting's wrapper sets the encoder up (three temporal layers, constant
// quality switching to CBR for video-like content, still pictures skipped,
// quality set 4, 10 pictures a second): a scrolled text document stays
// screen content throughout; a scrolled page of photographs is taken for
// video while it moves, and once it stands still the class goes back to
// screen content and the rate control back to constant quality, instead of
// staying video (and CBR) for as long as the screen stands still.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/preanalysis_ratecontrol/parc.h"
#include "codecs/screen_encoder/system/qze_encoder.h"
#include "codecs/screen_encoder/system/qze_encoder_testing.h"
#include "codecs/screen_encoder/testing/screen_content.h"
#include "codecs/screen_encoder/testing/screen_session.h"

namespace qze_content_class_test {
namespace {

using qze_testing::EncoderDriver;
using qze_testing::Yuv420;

// A quarter of the share's 1280x720 at its 10 pictures a second.
constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kFps = 10;

std::unique_ptr<EncoderDriver> OpenShareEncoder() {
  auto d = std::make_unique<EncoderDriver>();
  QZE_CreateParams p = EncoderDriver::Defaults(kWidth, kHeight);
  p.qualitySet = 4;
  p.isHierarchical = 1;
  p.temporallayerNum = 3;
  p.fpsNum = kFps;
  p.rcParam.rcMode = QZE_RC_CRF;
  p.rcParam.initQP = 32;
  p.disableSimd = 0;
  p.logLevel = 0;
  if (d->Open(p) != 0) return nullptr;
  ControlParams c = EncoderDriver::Control(kWidth, kHeight);
  c.bitRate = 500;
  c.frameRateArg = kFps;
  c.hierarchyRatioMode = 1;
  c.crf = 28;
  c.useOldIframeCrfMode = 1;
  c.adaptRcModeOn = 1;
  c.skipStaticFrameOn = 1;
  if (QZE_Control(d->handle(), &c) != 0) return nullptr;
  d->next.isHierarchical = 1;
  d->next.temporallayerNum = 3;
  return d;
}

// A page three screens tall: photographs (camera-like texture with fixed
// sensor noise) one below the other.
Yuv420 PhotoPage() {
  Yuv420 p(kWidth, 3 * kHeight);
  qze_testing::Lcg rng(77);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double v = 128 + 60 * std::sin((x + 40 * (y / 180)) / 17.0) * std::cos(y / 23.0) + 0.04 * x - 0.03 * (y % 180);
      const int q = static_cast<int>(v) + static_cast<int>(rng.Next() % 11) - 5;
      p.y[static_cast<size_t>(y) * kWidth + x] = static_cast<uint8_t>(q < 0 ? 0 : (q > 255 ? 255 : q));
    }
  }
  std::memset(p.u.data(), 128, p.u.size());
  std::memset(p.v.data(), 128, p.v.size());
  return p;
}

// The screen showing `page` `rows` rows down.
Yuv420 ScreenAt(const Yuv420& page, int rows) {
  Yuv420 p(kWidth, kHeight);
  std::memcpy(p.y.data(), &page.y[static_cast<size_t>(rows) * kWidth], p.y.size());
  std::memcpy(p.u.data(), &page.u[static_cast<size_t>(rows / 2) * (kWidth / 2)], p.u.size());
  std::memcpy(p.v.data(), &page.v[static_cast<size_t>(rows / 2) * (kWidth / 2)], p.v.size());
  return p;
}

// What the encoder made of one picture: its content class and the rate
// control's mode right after it.
struct Seen {
  uint32_t contentClass;
  uint32_t rcMode;
  bool skipped;
};

// Codes `pictures` and reports each.
std::vector<Seen> Code(EncoderDriver* d, const std::vector<Yuv420>& pictures) {
  std::vector<Seen> seen;
  const qze::Qz265EncoderObject* core = QZE_CoreForTesting(d->handle());
  for (const Yuv420& p : pictures) {
    if (d->Encode(p) != 0 || d->pictures.size() != seen.size() + 1) {
      ADD_FAILURE() << "picture " << seen.size() << " failed";
      break;
    }
    const qze_testing::CodedPicture& out = d->pictures.back();
    seen.push_back({out.contentClass, core->parcHandle->rateControl->rcMode,
                    out.frameType == static_cast<uint32_t>(QZE_FRAME_SKIPPED)});
  }
  return seen;
}

// Still for one second, scrolled `rowsPerPicture` rows a picture for
// `scrollS` seconds, then still for `stillS` seconds.
std::vector<Yuv420> Scroll(const Yuv420& page, int rowsPerPicture, int scrollS, int stillS) {
  std::vector<Yuv420> pictures;
  int rows = 0;
  for (int i = 0; i < (1 + scrollS + stillS) * kFps; ++i) {
    if (i >= kFps && i < (1 + scrollS) * kFps) rows += rowsPerPicture;
    pictures.push_back(ScreenAt(page, rows));
  }
  return pictures;
}

TEST(ContentClassTest, AScrolledTextDocumentStaysScreenContent) {
  const Yuv420 doc = qze_testing::ScreenSession::MakeDocument(kWidth, 3 * kHeight);
  std::unique_ptr<EncoderDriver> d = OpenShareEncoder();
  ASSERT_NE(d, nullptr);
  const std::vector<Seen> seen = Code(d.get(), Scroll(doc, 6, 3, 3));
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].contentClass, 0u) << "picture " << i << " of a text document taken for video";
    EXPECT_EQ(seen[i].rcMode, static_cast<uint32_t>(QZE_RC_CRF)) << "picture " << i;
  }
}

TEST(ContentClassTest, OnceAScrollEndsTheClassAndRateControlGoBackToScreenContent) {
  // Four seconds of scrolling photographs: the class turns to video while
  // they move. Then the screen stands still.
  constexpr int kScrollS = 4;
  constexpr int kStillS = 8;
  std::unique_ptr<EncoderDriver> d = OpenShareEncoder();
  ASSERT_NE(d, nullptr);
  const std::vector<Seen> seen = Code(d.get(), Scroll(PhotoPage(), 4, kScrollS, kStillS));
  ASSERT_EQ(seen.size(), static_cast<size_t>((1 + kScrollS + kStillS) * kFps));
  const size_t still = (1 + kScrollS) * kFps;  // the first still picture
  bool video = false;
  for (size_t i = 0; i < still; ++i) video = video || (seen[i].contentClass == 1 && seen[i].rcMode == QZE_RC_CBR);
  ASSERT_TRUE(video) << "the scrolled photographs were never taken for video: the test shows nothing";
  // The class follows the motion seen over the last 60 pictures, of which
  // the scroll filled half or more: it leaves when the still pictures have
  // replaced enough of them, 50 pictures (5 s here, 1.7 s at 30 pictures a
  // second), and then stays.
  constexpr size_t kHistoryLeft = 50;
  size_t back = seen.size();
  for (size_t i = still; i < seen.size(); ++i) {
    if (seen[i].contentClass == 0 && back == seen.size()) back = i;
    if (back != seen.size()) {
      EXPECT_EQ(seen[i].contentClass, 0u) << "picture " << i << " went back to video";
    }
  }
  ASSERT_LT(back, seen.size()) << "the class stayed video while the screen stood still";
  EXPECT_LE(back - still, kHistoryLeft) << "the class took " << back - still << " still pictures to go back";
  // The rate control goes back to constant quality with the next picture
  // it codes (skipped pictures ask it nothing).
  size_t coded = back + 1;
  while (coded < seen.size() && seen[coded].skipped) ++coded;
  ASSERT_LT(coded, seen.size()) << "no picture coded after the class went back";
  for (size_t i = coded; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].rcMode, static_cast<uint32_t>(QZE_RC_CRF)) << "picture " << i << " still in CBR";
  }
}

}  // namespace
}  // namespace qze_content_class_test
