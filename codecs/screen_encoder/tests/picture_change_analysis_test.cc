// Picture change analysis on generated screens, driven the way the frame
// pipeline drives it: a static screen leaves every block unchanged and every
// CTU static, a changed window marks its blocks and region, a slide change
// forces an IDR picture, a long still run is skipped on schedule, the
// texture measure follows the current picture (also without the change
// analysis), and the window inputs are checked and aligned. Allocates
// nothing per picture.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/common/qze_common.h"
#include "codecs/screen_encoder/h265encoder/encoder.h"
#include "codecs/screen_encoder/h265encoder/preprocess.h"
#include "codecs/screen_encoder/testing/screen_content.h"
#include "codecs/screen_encoder/testing/screen_session.h"
#include "support/testing/alloc_counter.h"

namespace qze_picture_change_analysis_test {
namespace {

using qze::FrameEncCtx;
using qze::PreProcessState;
using qze::Qz265EncoderObject;
using qze_testing::Yuv420;

// The core encoder's pieces the analysis reads, built for one picture size.
class Analyser {
 public:
  Analyser(int w, int h, uint32_t qualitySet) {
    qze::QZE_InitKernelType(1);
    qze::QZE_InitMemoryManager(&mm_, 0, nullptr, nullptr, nullptr);
    enc_.reset(new Qz265EncoderObject());
    frame_.reset(new FrameEncCtx());
    enc_->memoryManager = mm_;
    enc_->params.picMaxWidth = static_cast<uint32_t>(w);
    enc_->params.picMaxHeight = static_cast<uint32_t>(h);
    enc_->params.enableSceneCutIntra = 1;
    enc_->maxCtuCols = (w + 63) / 64;
    enc_->maxCtuRows = (h + 63) / 64;
    enc_->maxCtuCount = enc_->maxCtuCols * enc_->maxCtuRows;
    qze::H265E_SetPictureSize(enc_.get(), static_cast<uint32_t>(w), static_cast<uint32_t>(h));
    enc_->tools.effectiveQualitySet = qualitySet;
    enc_->tools.paletteOn = qualitySet >= 3 ? 1 : 0;
    enc_->tools.sccCurPicRefOn = qualitySet >= 3 ? 1 : 0;
    frame_->enc = enc_.get();
    frame_->encFrame = &pic_;
    frame_->isCu16Static = static_cast<uint8_t*>(qze::EncAlloc(enc_.get(), enc_->maxCtuCount * 16 + 3, "IsCu16Static"));
    ok_ = frame_->isCu16Static != nullptr && qze::MallocForPreProcess(enc_.get()) == 0;
  }
  ~Analyser() { qze::QZE_FreeMemory(mm_, nullptr); }

  bool ok() const { return ok_; }
  // Analyses the next picture (an IDR picture when asked, else a P picture)
  // and returns its frame type after the analysis.
  int32_t Analyse(const Yuv420& p, bool intra = false) {
    pic_.origin[0] = p.y.data();
    pic_.origin[1] = p.u.data();
    pic_.origin[2] = p.v.data();
    pic_.stride[0] = p.width;
    pic_.stride[1] = p.width / 2;
    pic_.stride[2] = p.width / 2;
    frame_->frameType = intra ? qze::kFrameIdr : qze::kFrameP;
    frame_->poc = count_;
    frame_->prevPts = frame_->pts;
    frame_->pts = static_cast<int64_t>(count_) * 3000;  // 30 pictures a second at 90 kHz
    ++count_;
    qze::PreProcessingAndBlockClassificationToCurFrame(enc_.get(), frame_.get());
    return frame_->frameType;
  }
  // What the core does after every base-layer picture.
  void FinishPicture() {
    std::memset(frame_->isCu16Static, 1, static_cast<size_t>(enc_->maxCtuCount) * 16 + 3);
  }
  PreProcessState* st() const { return enc_->preState; }
  Qz265EncoderObject* enc() const { return enc_.get(); }
  FrameEncCtx* frame() const { return frame_.get(); }

 private:
  qze::QZE_MemoryManager* mm_ = nullptr;
  std::unique_ptr<Qz265EncoderObject> enc_;
  std::unique_ptr<FrameEncCtx> frame_;
  qze::EncFrameBuffer pic_{};
  int32_t count_ = 0;
  bool ok_ = false;
};

TEST(PictureChangeAnalysisTest, StaticScreenLeavesEveryBlockUnchangedAndEveryCtuStatic) {
  struct Case {
    const char* name;
    int w, h;
    uint32_t qualitySet;
  };
  for (const Case& c : {Case{"256x144, set 3", 256, 144, 3}, Case{"200x136, set 4", 200, 136, 4}}) {
    Analyser a(c.w, c.h, c.qualitySet);
    ASSERT_TRUE(a.ok()) << c.name;
    const Yuv420 desk = qze_testing::MakeDesktop(c.w, c.h, 2, 3);
    a.Analyse(desk, true);
    const PreProcessState* st = a.st();
    EXPECT_EQ(st->frameSad, 0u) << c.name << ": the first picture has nothing to compare with";
    EXPECT_EQ(st->changedCount, 0) << c.name;
    EXPECT_EQ(st->sceneChangeFlag, 0) << c.name;
    for (int i = 0; i < st->blockCount; ++i) {
      ASSERT_EQ(st->lowresCtuType[i] & (qze::kChangeChanged | qze::kChangeUnchanged), 0)
          << c.name << ": block " << i << " of the first picture carries a change bit";
    }
    a.FinishPicture();
    for (int n = 1; n <= 3; ++n) {
      ASSERT_EQ(a.Analyse(desk), qze::kFrameP) << c.name;
      EXPECT_EQ(st->changedBlockRatio, 0.0) << c.name << ": picture " << n;
      EXPECT_EQ(st->stillRun, n + 1) << c.name << ": the still run grows by one per identical picture";
      for (int by = 0; by < st->blockRows; ++by) {
        for (int bx = 0; bx < st->blocksPerRow; ++bx) {
          ASSERT_EQ(st->lowresCtuType[by * st->blocksPerRow + bx], qze::kChangeUnchanged)
              << c.name << ": block (" << bx << "," << by << ") not marked unchanged";
          ASSERT_EQ(a.frame()->isCu16Static[qze::Cu16MapIndex(bx, by, st->ctuCols)], 1)
              << c.name << ": block (" << bx << "," << by << ") not static";
        }
      }
      for (int ctu = 0; ctu < st->ctuCols * st->ctuRows; ++ctu) {
        const bool partialColumn = c.w % 64 != 0 && ctu % st->ctuCols == st->ctuCols - 1;
        EXPECT_EQ(qze::GetCtuTypeBeforeRc(a.frame(), ctu), partialColumn ? qze::kCtuTypePartial : qze::kCtuTypeStatic)
            << c.name << ": CTU " << ctu;
      }
      a.FinishPicture();
    }
  }
}

TEST(PictureChangeAnalysisTest, ChangedWindowMarksItsBlocksAndRegionOnly) {
  const int w = 320;
  const int h = 192;
  Analyser a(w, h, 3);
  ASSERT_TRUE(a.ok());
  const Yuv420 before = qze_testing::MakeDesktop(w, h, 1, 21);
  Yuv420 after = before;
  // A new window over the 16x16 blocks 6..9 across and 2..4 down.
  qze_testing::FillRect(&after, 96, 32, 64, 48, 235, 90, 160);
  a.Analyse(before, true);
  a.FinishPicture();
  a.Analyse(after);
  const PreProcessState* st = a.st();
  for (int by = 0; by < st->blockRows; ++by) {
    for (int bx = 0; bx < st->blocksPerRow; ++bx) {
      const bool inside = bx >= 6 && bx <= 9 && by >= 2 && by <= 4;
      const uint16_t word = st->lowresCtuType[by * st->blocksPerRow + bx];
      EXPECT_EQ((word & qze::kChangeChanged) != 0, inside) << "block (" << bx << "," << by << ")";
      EXPECT_EQ(a.frame()->isCu16Static[qze::Cu16MapIndex(bx, by, st->ctuCols)] != 0, !inside)
          << "static flag of block (" << bx << "," << by << ")";
    }
  }
  EXPECT_EQ(st->changedRegion[qze::kLeft], 6);
  EXPECT_EQ(st->changedRegion[qze::kTop], 2);
  EXPECT_EQ(st->changedRegion[qze::kRight], 9);
  EXPECT_EQ(st->changedRegion[qze::kBottom], 4);
  EXPECT_EQ(st->changedCount, 12);
  EXPECT_GT(st->frameSad, 0u);
  // CTUs (1,0) and (2,0), (1,1), (2,1) hold the window; (0,*) and (3,*),
  // (4,*) do not.
  for (int ctu = 0; ctu < st->ctuCols * st->ctuRows; ++ctu) {
    const int cx = ctu % st->ctuCols;
    const int cy = ctu / st->ctuCols;
    const bool holdsWindow = (cx == 1 || cx == 2) && cy <= 1;
    EXPECT_EQ(qze::GetCtuTypeBeforeRc(a.frame(), ctu) == qze::kCtuTypeStatic, !holdsWindow) << "CTU " << ctu;
  }
}

TEST(PictureChangeAnalysisTest, SlideChangeForcesAnIdrPictureAndScreenContentIsText) {
  const int w = 320;
  const int h = 192;
  Analyser a(w, h, 3);
  ASSERT_TRUE(a.ok());
  const Yuv420 page = qze_testing::ScreenSession::MakeDocument(w, h);
  const Yuv420 slide = qze_testing::MakeDesktop(w, h, 3, 97);
  a.Analyse(page, true);
  EXPECT_EQ(qze::GetFrameSccType(a.frame()), qze::kFrameSccScreen) << "a page of text is screen content";
  a.FinishPicture();
  // Someone types on the page: a small change, measured but no scene change.
  Yuv420 typed = page;
  qze_testing::FillRect(&typed, 40, 150, 30, 9, 24, 128, 128);
  EXPECT_EQ(a.Analyse(typed), qze::kFrameP) << "typing on the page is no scene change";
  EXPECT_GT(a.st()->changedCount, 0);
  a.FinishPicture();
  EXPECT_EQ(a.Analyse(slide), qze::kFrameIdr)
      << "a new slide over the whole screen is a scene change (changed " << a.st()->changedBlockRatio
      << ", texture ratio " << a.st()->textureRatio << ")";
  EXPECT_EQ(a.st()->sceneCutFlag, 1);
  EXPECT_EQ(a.st()->sceneChangeCountdown, 6);
}

TEST(PictureChangeAnalysisTest, DocumentScrolledByLinesIsFoundAsAVerticalScroll) {
  const int w = 320;
  const int h = 192;
  struct Case {
    const char* name;
    int lines;  // luma rows the view moves down the page by
    int flag;
  };
  // Scrolling back up the page moves the text down the screen, so every
  // candidate block finds its match above it within the searched area.
  for (const Case& c : {Case{"12 lines back up", -12, 2}, Case{"6 lines back up", -6, 2}, Case{"no scroll", 0, 0}}) {
    Analyser a(w, h, 3);
    ASSERT_TRUE(a.ok());
    const Yuv420 doc = qze_testing::ScreenSession::MakeDocument(w, 2 * h);
    auto view = [&](int top) {
      Yuv420 p(w, h);
      std::memcpy(p.y.data(), doc.y.data() + static_cast<size_t>(top) * w, p.y.size());
      std::memset(p.u.data(), 128, p.u.size());
      std::memset(p.v.data(), 128, p.v.size());
      return p;
    };
    a.Analyse(view(40), true);
    a.FinishPicture();
    a.Analyse(view(40 + c.lines));
    EXPECT_EQ(a.st()->scrollFlag, c.flag) << c.name << " (changed " << a.st()->changedBlockRatio << ")";
  }
}

TEST(PictureChangeAnalysisTest, LongStillRunIsSkippedOnSchedule) {
  const int w = 256;
  const int h = 144;
  Analyser a(w, h, 3);
  ASSERT_TRUE(a.ok());
  a.enc()->tools.skipStaticFrameOn = 1;
  const Yuv420 desk = qze_testing::MakeDesktop(w, h, 2, 5);
  a.Analyse(desk, true);
  a.FinishPicture();
  // At 30 pictures a second: the 22nd to 52nd P pictures of the still run
  // are skipped, the 53rd is coded and skipping resumes with the 54th.
  for (int n = 1; n <= 60; ++n) {
    a.Analyse(desk);
    const bool skipped = (n >= 22 && n <= 52) || n >= 54;
    ASSERT_EQ(a.frame()->skipFrameFlag != 0, skipped) << "P picture " << n << " of the still run";
    a.FinishPicture();
  }
  // Without the control switch nothing is skipped.
  a.enc()->tools.skipStaticFrameOn = 0;
  a.Analyse(desk);
  EXPECT_EQ(a.frame()->skipFrameFlag, 0) << "skipped with skipStaticFrameOn off";
}

TEST(PictureChangeAnalysisTest, WindowInputsAreCheckedClampedAndAligned) {
  Analyser a(1920, 1080, 3);
  ASSERT_TRUE(a.ok());
  const PreProcessState* st = a.st();
  QZE_InputFrame in;
  std::memset(&in, 0, sizeof(in));
  in.iPlayerWindowsIdx = 2;
  in.stPlayerWindow = QZE_Window{10, 100, 2000, 700};
  in.stForegroundWindow = QZE_Window{-5, 30, 700, 1200};
  ASSERT_EQ(qze::BackupLastFramePreProcessingResult(a.enc(), &in), 0);
  EXPECT_EQ(st->iPlayerWindowsIdx, 2);
  EXPECT_EQ(st->stPlayerWindow[qze::kLeft], 0) << "10 clamps to 10 and aligns down to 0";
  EXPECT_EQ(st->stPlayerWindow[qze::kRight], 1920) << "2000 clamps to the picture width";
  EXPECT_EQ(st->stPlayerWindow[qze::kTop], 64);
  EXPECT_EQ(st->stPlayerWindow[qze::kBottom], 640);
  EXPECT_EQ(st->stForegroundWindow[qze::kLeft], 0);
  EXPECT_EQ(st->stForegroundWindow[qze::kTop], 64) << "the foreground window aligns up";
  EXPECT_EQ(st->stForegroundWindow[qze::kRight], 704);
  EXPECT_EQ(st->stForegroundWindow[qze::kBottom], 1088);

  in.iPlayerWindowsIdx = 11;
  ASSERT_EQ(qze::BackupLastFramePreProcessingResult(a.enc(), &in), 0);
  EXPECT_EQ(st->iPlayerWindowsIdx, 2) << "an index above 10 keeps the index";
  EXPECT_EQ(st->stPlayerWindow[qze::kRight], 0) << "and clears the player window";

  in.iPlayerWindowsIdx = 4;
  in.stPlayerWindow = QZE_Window{128, 64, 640, 448};
  ASSERT_EQ(qze::BackupLastFramePreProcessingResult(a.enc(), &in), 0);
  in.iPlayerWindowsIdx = -2;
  in.stPlayerWindow = QZE_Window{0, 0, 64, 64};
  ASSERT_EQ(qze::BackupLastFramePreProcessingResult(a.enc(), &in), 0);
  EXPECT_EQ(st->iPlayerWindowsIdx, 4) << "an index below -1 is refused";
  EXPECT_EQ(st->stPlayerWindow[qze::kRight], 640) << "and the window kept";

  in.isForegroundWindowMoving = 2;
  EXPECT_EQ(qze::BackupLastFramePreProcessingResult(a.enc(), &in), 1) << "a moving flag above 1 is refused";
}

TEST(PictureChangeAnalysisTest, TextureMeasureFollowsTheCurrentPicture) {
  // A flat screen, then text appears in the top-left CTU. The block QP
  // offsets come from the texture measure, so it must describe the text,
  // also in quality set 2, whose missing change analysis never reports a
  // changed picture.
  const int w = 256;
  const int h = 128;
  for (uint32_t set : {2u, 3u}) {
    Analyser a(w, h, set);
    ASSERT_TRUE(a.ok()) << "set " << set;
    Yuv420 flat(w, h);
    std::memset(flat.y.data(), 200, flat.y.size());
    std::memset(flat.u.data(), 128, flat.u.size());
    std::memset(flat.v.data(), 128, flat.v.size());
    a.Analyse(flat, true);
    a.FinishPicture();
    EXPECT_EQ(a.st()->textureInfoCu16Buf[0], 0u) << "set " << set << ": a flat block has no texture";
    Yuv420 text = flat;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) text.y[static_cast<size_t>(y) * w + x] = ((x / 2 + y / 3) % 2) != 0 ? 20 : 200;
    }
    a.Analyse(text);
    EXPECT_GT(a.st()->textureInfoCu16Buf[0], 30u) << "set " << set << ": the text block kept the flat block's measure";
    EXPECT_GT(a.st()->textureTotal, 0u) << "set " << set << ": the picture's texture total";
  }
}

TEST(PictureChangeAnalysisTest, PicturesAfterTheFirstAllocateNothing) {
  const int w = 320;
  const int h = 192;
  Analyser a(w, h, 4);
  ASSERT_TRUE(a.ok());
  const qze_testing::ScreenSession session(w, h, 20);
  std::vector<Yuv420> pictures;
  for (int i = 0; i < 20; ++i) pictures.push_back(session.Picture(i));
  a.Analyse(pictures[0], true);
  a.FinishPicture();
  rtc_testing::AllocScope counter;
  for (int i = 1; i < 20; ++i) {
    a.Analyse(pictures[i]);
    a.FinishPicture();
  }
  EXPECT_EQ(counter.Count(), 0u) << "the analysis allocated per picture";
}

}  // namespace
}  // namespace qze_picture_change_analysis_test
