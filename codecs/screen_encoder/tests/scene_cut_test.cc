// Scene cuts on a shared screen coded as the meeting's wrapper sets the
// encoder up (three temporal layers, constant quality switching to CBR for
// video-like content, quality set 4), and in CBR: a new page after still
// pictures must be coded once, as an I picture (or, with scene-cut intra
// pictures off, a base-layer P picture) that the next pictures build on,
// legible at once rather than refined over the next second, wherever in
// the layer pattern it lands; a change that goes on (a scroll) is one cut,
// not a run of them; and what a cut borrows must be paid back, so that a
// few seconds of slides stay within the rate.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/system/qze_encoder.h"
#include "codecs/screen_encoder/testing/screen_content.h"
#include "codecs/screen_encoder/testing/screen_session.h"

namespace qze_scene_cut_test {
namespace {

using qze_testing::EncoderDriver;
using qze_testing::Yuv420;

// A quarter of the share's 1280x720 at its 10 pictures a second; the rate
// is the share's 2000 kbit/s scaled by the area.
constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr uint32_t kFps = 10;
constexpr uint32_t kKbps = 500;

// The wrapper's constant-quality setting, or plain CBR.
enum class Mode { kWrapperCrf, kCbr };

std::unique_ptr<EncoderDriver> OpenShareEncoder(Mode mode, bool sceneCutIntra = true) {
  auto d = std::make_unique<EncoderDriver>();
  QZE_CreateParams p = EncoderDriver::Defaults(kWidth, kHeight);
  p.enableSceneCutIntra = sceneCutIntra ? 1 : 0;
  p.qualitySet = 4;
  p.isHierarchical = 1;
  p.temporallayerNum = 3;
  p.fpsNum = kFps;
  p.rcParam.rcMode = mode == Mode::kCbr ? QZE_RC_CBR : QZE_RC_CRF;
  p.rcParam.initQP = 32;
  p.disableSimd = 0;
  p.logLevel = 0;
  if (d->Open(p) != 0) return nullptr;
  ControlParams c = EncoderDriver::Control(kWidth, kHeight);
  c.bitRate = kKbps;
  c.frameRateArg = kFps;
  c.hierarchyRatioMode = 1;
  c.crf = 28;
  c.useOldIframeCrfMode = 1;
  c.adaptRcModeOn = mode == Mode::kWrapperCrf ? 1 : 0;
  if (QZE_Control(d->handle(), &c) != 0) return nullptr;
  d->next.isHierarchical = 1;
  d->next.temporallayerNum = 3;
  return d;
}

// Slides: pages of dense text, each with other glyphs.
Yuv420 Slide(int k) { return qze_testing::MakeTextPage(kWidth, kHeight, 11u + static_cast<uint32_t>(k)); }

// Codes `pictures` in order; false when a picture failed.
bool Code(EncoderDriver* d, const std::vector<const Yuv420*>& pictures) {
  for (const Yuv420* p : pictures) {
    if (d->Encode(*p) != 0) return false;
  }
  return true;
}

const char* ModeName(Mode m) { return m == Mode::kCbr ? "CBR" : "wrapper CRF"; }

// The picture at `cut` shows `page` for the first time: it is coded as a
// cut, an I picture (or, with scene-cut intra pictures off, a base-layer P
// picture), legible at once, and no picture after it loses what it coded.
// Answers the cut's PSNR.
double ExpectCutAt(const EncoderDriver& d, size_t cut, const Yuv420& page, bool intra) {
  if (cut >= d.pictures.size() || d.pictures[cut].recon.y.size() != page.y.size()) {
    ADD_FAILURE() << "no picture " << cut;
    return 0;
  }
  const qze_testing::CodedPicture& c = d.pictures[cut];
  EXPECT_EQ(c.frameType, intra ? QZE_FRAME_IDR : QZE_FRAME_P);
  EXPECT_EQ(c.temporalId, 0u) << "the cut is not on the base layer";
  const double atCut = qze_testing::Psnr(page.y, c.recon.y);
  EXPECT_GE(atCut, 36.0) << "the new page is not legible at once";
  // Refining a legible page further is rate well spent; refining a
  // coarse one is what a cut must not leave to the next pictures.
  EXPECT_GE(atCut, std::min(45.0, qze_testing::Psnr(page.y, d.pictures.back().recon.y) - 3.0))
      << "the new page is refined over the next pictures instead of coded at once";
  for (size_t i = cut + 1; i < d.pictures.size(); ++i) {
    EXPECT_GE(qze_testing::Psnr(page.y, d.pictures[i].recon.y), atCut - 0.5)
        << "picture " << i << " lost what the cut coded";
  }
  return atCut;
}

TEST(SceneCutTest, ANewPageIsCodedOnceAndLegibleAtOnceWhereverItLands) {
  // Still pictures before the cut: 5 to 8, so that the cut falls on each
  // of the four places of the three-layer pattern.
  const Yuv420 before = Slide(0);
  const Yuv420 after = Slide(1);
  for (Mode mode : {Mode::kWrapperCrf, Mode::kCbr}) {
    for (bool intra : {true, false}) {
      for (int still = 5; still <= 8; ++still) {
        SCOPED_TRACE(std::string(ModeName(mode)) + (intra ? ", cut as I picture" : ", cut as P picture") +
                     ", after " + std::to_string(still) + " still pictures");
        std::unique_ptr<EncoderDriver> d = OpenShareEncoder(mode, intra);
        ASSERT_NE(d, nullptr);
        std::vector<const Yuv420*> seq(static_cast<size_t>(still), &before);
        seq.insert(seq.end(), 6, &after);
        ASSERT_TRUE(Code(d.get(), seq));
        ASSERT_EQ(d->pictures.size(), seq.size());
        const size_t cut = static_cast<size_t>(still);
        ExpectCutAt(*d, cut, after, intra);
        // The next pictures refer to the cut (directly or through the
        // pictures after it) instead of coding the page again.
        for (size_t i = cut + 1; i < d->pictures.size(); ++i) {
          EXPECT_LT(d->pictures[i].bytes.size(), d->pictures[cut].bytes.size() / 3)
              << "picture " << i << " (layer " << d->pictures[i].temporalId << ") codes the page again";
        }
      }
    }
  }
}

// A document `rows` rows into its text (6 rows a picture when scrolled).
Yuv420 DocumentAt(const Yuv420& doc, int rows) {
  Yuv420 p(kWidth, kHeight);
  std::memcpy(p.y.data(), &doc.y[static_cast<size_t>(rows) * kWidth], p.y.size());
  std::memset(p.u.data(), 128, p.u.size());
  std::memset(p.v.data(), 128, p.v.size());
  return p;
}

// A title slide: a page of glyphs three times the size of a text page's.
Yuv420 TitleSlide() {
  const Yuv420 small = qze_testing::MakeTextPage((kWidth / 3) & ~1, (kHeight / 3) & ~1, 29);
  Yuv420 p(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int sx = std::min(x / 3, small.width - 1);
      const int sy = std::min(y / 3, small.height - 1);
      p.y[static_cast<size_t>(y) * kWidth + x] = small.y[static_cast<size_t>(sy) * small.width + sx];
      p.u[static_cast<size_t>(y / 2) * (kWidth / 2) + x / 2] =
          small.u[static_cast<size_t>(sy / 2) * (small.width / 2) + sx / 2];
      p.v[static_cast<size_t>(y / 2) * (kWidth / 2) + x / 2] =
          small.v[static_cast<size_t>(sy / 2) * (small.width / 2) + sx / 2];
    }
  }
  return p;
}

TEST(SceneCutTest, ATitleSlideRightAfterAScrollIsCodedOnceAsACut) {
  // A document still for four pictures, scrolled for 9 to 12 (so that the
  // slide lands on each place of the layer pattern), then a title slide:
  // every scrolled picture changes most blocks as the slide does, but the
  // slide is new content, not the document moved on.
  const Yuv420 doc = qze_testing::ScreenSession::MakeDocument(kWidth, 3 * kHeight);
  const Yuv420 title = TitleSlide();
  for (Mode mode : {Mode::kWrapperCrf, Mode::kCbr}) {
    for (bool intra : {true, false}) {
      for (int scrolled = 9; scrolled <= 12; ++scrolled) {
        SCOPED_TRACE(std::string(ModeName(mode)) + (intra ? ", cut as I picture" : ", cut as P picture") +
                     ", after " + std::to_string(scrolled) + " scrolled pictures");
        std::unique_ptr<EncoderDriver> d = OpenShareEncoder(mode, intra);
        ASSERT_NE(d, nullptr);
        std::vector<Yuv420> pages;
        for (int i = 0; i < 4 + scrolled; ++i) pages.push_back(DocumentAt(doc, i < 4 ? 0 : 6 * (i - 3)));
        std::vector<const Yuv420*> seq;
        for (const Yuv420& p : pages) seq.push_back(&p);
        seq.insert(seq.end(), 6, &title);
        ASSERT_TRUE(Code(d.get(), seq));
        ASSERT_EQ(d->pictures.size(), seq.size());
        int idr = 0;
        for (size_t i = 1; i < pages.size(); ++i) idr += d->pictures[i].frameType == QZE_FRAME_IDR ? 1 : 0;
        EXPECT_EQ(idr, 0) << "the scroll was coded with I pictures";
        const size_t cut = pages.size();
        ExpectCutAt(*d, cut, title, intra);
        // Not coded again where the layers come back to the base: a slide
        // this sparse leaves the rate to refine it on the layers above,
        // but the next base-layer picture builds on the cut.
        for (size_t i = cut + 1; i < d->pictures.size(); ++i) {
          if (d->pictures[i].temporalId != 0) continue;
          EXPECT_LT(d->pictures[i].bytes.size(), d->pictures[cut].bytes.size() / 2)
              << "the next base-layer picture (" << i << ") codes the slide again";
          break;
        }
      }
    }
  }
}

TEST(SceneCutTest, AScrollAfterStillPicturesIsOneCut) {
  // A document still for five pictures, then scrolled by 6 rows a picture
  // for ten: every scrolled picture changes most blocks, but only the first
  // begins the change.
  const Yuv420 doc = qze_testing::ScreenSession::MakeDocument(kWidth, 2 * kHeight);
  std::vector<Yuv420> frames;
  for (int i = 0; i < 15; ++i) {
    Yuv420 p(kWidth, kHeight);
    const size_t top = static_cast<size_t>(i < 5 ? 0 : 6 * (i - 4));
    std::memcpy(p.y.data(), &doc.y[top * kWidth], p.y.size());
    std::memset(p.u.data(), 128, p.u.size());
    std::memset(p.v.data(), 128, p.v.size());
    frames.push_back(std::move(p));
  }
  std::vector<const Yuv420*> seq;
  for (const Yuv420& p : frames) seq.push_back(&p);
  std::unique_ptr<EncoderDriver> d = OpenShareEncoder(Mode::kWrapperCrf);
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(Code(d.get(), seq));
  ASSERT_EQ(d->pictures.size(), seq.size());
  int idr = 0;
  for (size_t i = 1; i < d->pictures.size(); ++i) idr += d->pictures[i].frameType == QZE_FRAME_IDR ? 1 : 0;
  EXPECT_LE(idr, 1) << "the scroll was coded as " << idr << " scene cuts";
}

TEST(SceneCutTest, SlidesEveryTwoSecondsStayWithinTheRate) {
  // Six seconds: a new slide every two seconds (the first is the IDR
  // picture), still pictures between. What a cut borrows is paid back by
  // the still pictures after it.
  constexpr int kSeconds = 6;
  std::vector<Yuv420> slides;
  for (int k = 0; k < kSeconds / 2; ++k) slides.push_back(Slide(k));
  for (Mode mode : {Mode::kWrapperCrf, Mode::kCbr}) {
    SCOPED_TRACE(ModeName(mode));
    std::unique_ptr<EncoderDriver> d = OpenShareEncoder(mode);
    ASSERT_NE(d, nullptr);
    std::vector<const Yuv420*> seq;
    for (int i = 0; i < kSeconds * static_cast<int>(kFps); ++i) seq.push_back(&slides[static_cast<size_t>(i) / (2 * kFps)]);
    ASSERT_TRUE(Code(d.get(), seq));
    uint64_t bits = 0;
    for (const auto& p : d->pictures) bits += 8 * p.bytes.size();
    const double kbps = static_cast<double>(bits) / kSeconds / 1000.0;
    EXPECT_LE(kbps, 1.1 * kKbps) << "six seconds of slides came out at " << kbps << " kbit/s";
  }
}

}  // namespace
}  // namespace qze_scene_cut_test
