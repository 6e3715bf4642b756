// Speed work on the encoder (vector kernels, fewer copies, early-outs,
// threading) must not change a single bit it writes. Fixed generated screen
// clips (slides, typing, scrolling) are coded in quality sets 2, 3 and 4,
// under constant QP, constant rate and the constant-quality control the
// engine's wrapper sets (with its adaptive modes), and a hash of every
// picture's bytes and frame type is held against the value the encoder
// wrote before the work began, on one row thread and on two. A change that
// is meant to alter the stream updates the table in the same commit and
// says why; any other difference is a fault of the change. With row
// threads a stream must not depend on how far the other rows have got:
// sets 3 and 4 code the same stream on every run and on two, three or four
// row threads (RowThreadsWriteTheSameScreenContentStreamOnEveryRun).
//
// The clips are small (not a multiple of the CTU size, so edge CTUs are in
// every picture) to keep the run short under the sanitizers; every path
// the large pictures take is there: intra and P pictures, scene changes,
// still pictures, scroll detection, block copy and palette in sets 3 and 4,
// row QP control under constant rate.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/system/qze_encoder.h"
#include "codecs/screen_encoder/testing/screen_content.h"
#include "codecs/screen_encoder/testing/screen_session.h"

namespace qze_stream_identity_test {
namespace {

using qze_testing::EncoderDriver;
using qze_testing::ScreenSession;
using qze_testing::Yuv420;

constexpr int kWidth = 400;
constexpr int kHeight = 232;
constexpr int kClipPictures = 9;
// The session generator spreads its phases over this many pictures: the
// typing phase is pictures 0..7, the scroll phase 16..23.
constexpr int kSessionPictures = 40;

enum class Clip { kSlides, kTyping, kScrolling };

const char* ClipName(Clip c) {
  switch (c) {
    case Clip::kSlides:
      return "slides";
    case Clip::kTyping:
      return "typing";
    case Clip::kScrolling:
      return "scrolling";
  }
  return "?";
}

// Slides: three different pages, each held for three pictures (a scene
// change, then still pictures).
std::vector<Yuv420> SlidesClip() {
  const Yuv420 pages[3] = {qze_testing::MakeDesktop(kWidth, kHeight, 3, 97),
                           ScreenSession::MakeDocument(kWidth, kHeight),
                           qze_testing::MakeDesktop(kWidth, kHeight, 4, 5)};
  std::vector<Yuv420> clip;
  for (int i = 0; i < kClipPictures; ++i) clip.push_back(pages[i / 3]);
  return clip;
}

std::vector<Yuv420> ClipPictures(Clip c) {
  if (c == Clip::kSlides) return SlidesClip();
  const ScreenSession session(kWidth, kHeight, kSessionPictures);
  const int first = c == Clip::kTyping ? 0 : 16;
  std::vector<Yuv420> clip;
  // Typing: one picture of the session's typing phase, then the next ones
  // (a few characters each). Scrolling: the document three rows further
  // each picture; the first picture of both clips is the IDR picture.
  for (int i = 0; i < kClipPictures; ++i) clip.push_back(session.Picture(first + (i < 8 ? i : 7)));
  return clip;
}

uint64_t Fnv1a(uint64_t h, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 0x100000001b3ull;
  }
  return h;
}

// Rate modes: the two plain ones, and constant quality with the controls
// the engine's screen encoder wrapper sets (rate mode and row threads that
// adapt to the content).
enum Rc { kCqp, kCbr, kWrapperCrf };

const char* RcName(Rc rc) {
  switch (rc) {
    case kCqp:
      return "kCqp";
    case kCbr:
      return "kCbr";
    case kWrapperCrf:
      return "kWrapperCrf";
  }
  return "?";
}

struct Case {
  Clip clip;
  uint32_t qualitySet;
  Rc rc;
  uint32_t threads;
  uint64_t hash;  // the stream the encoder wrote before the speed work
};

// The whole clip's stream hashed picture by picture (frame type, length,
// bytes), and the number of pictures that came out.
struct ClipStream {
  uint64_t hash = 0xcbf29ce484222325ull;
  size_t pictures = 0;
  size_t pPictures = 0;
};

ClipStream EncodeClip(const Case& c, const std::vector<Yuv420>& clip) {
  ClipStream out;
  EncoderDriver d;
  QZE_CreateParams p = EncoderDriver::Defaults(kWidth, kHeight);
  p.qualitySet = c.qualitySet;
  p.wppThreadNum = c.threads;
  p.rcParam.rcMode = c.rc == kCqp ? QZE_RC_CQP : c.rc == kCbr ? QZE_RC_CBR : QZE_RC_CRF;
  p.rcParam.initQP = c.rc == kWrapperCrf ? 32 : 30;
  p.enableSceneCutIntra = 1;
  p.disableSimd = 0;
  EXPECT_EQ(d.Open(p), 0);
  // A rate that makes the constant-rate control work for its bits at this
  // size (row QP changes, not a saturated QP).
  ControlParams control = EncoderDriver::Control(kWidth, kHeight);
  control.bitRate = 250;
  control.skipStaticFrameOn = 1;
  if (c.rc == kWrapperCrf) {
    control.crf = 28;
    control.useOldIframeCrfMode = 1;
    control.adaptRcModeOn = 1;
    control.wppThreadAdaptOn = 1;
  }
  EXPECT_EQ(QZE_Control(d.handle(), &control), 0);
  for (size_t i = 0; i < clip.size(); ++i) {
    EXPECT_EQ(d.Encode(clip[i]), 0) << "picture " << i;
  }
  for (const qze_testing::CodedPicture& pic : d.pictures) {
    const uint32_t head[2] = {pic.frameType, static_cast<uint32_t>(pic.bytes.size())};
    out.hash = Fnv1a(out.hash, reinterpret_cast<const uint8_t*>(head), sizeof(head));
    out.hash = Fnv1a(out.hash, pic.bytes.data(), pic.bytes.size());
    if (pic.frameType == static_cast<uint32_t>(QZE_FRAME_P)) ++out.pPictures;
  }
  out.pictures = d.pictures.size();
  return out;
}

void CheckClip(Clip clip, const std::vector<Case>& cases) {
  const std::vector<Yuv420> pictures = ClipPictures(clip);
  for (const Case& c : cases) {
    ASSERT_EQ(c.clip, clip);
    const ClipStream s = EncodeClip(c, pictures);
    const char* rc = RcName(c.rc);
    ASSERT_EQ(s.pictures, pictures.size()) << ClipName(clip) << ": one coded picture per picture";
    EXPECT_GT(s.pPictures, 0u) << ClipName(clip) << ": the clip must code P pictures too";
    EXPECT_EQ(s.hash, c.hash) << "the stream changed: " << ClipName(clip) << ", set " << c.qualitySet
                              << ", " << rc << ", " << c.threads << " row threads; today's row:\n"
                              << "      {Clip::k" << (clip == Clip::kSlides ? "Slides"
                                                      : clip == Clip::kTyping ? "Typing"
                                                                              : "Scrolling")
                              << ", " << c.qualitySet << ", " << rc << ", " << c.threads << ", 0x"
                              << std::hex << s.hash << std::dec << "ull},";
  }
}

TEST(QzeStreamIdentityTest, SlidesCodeTheSameStream) {
  CheckClip(Clip::kSlides, {
      {Clip::kSlides, 2, kCqp, 1, 0x57702a95043e662bull},
      {Clip::kSlides, 2, kCqp, 2, 0x261f8fd41f425574ull},
      {Clip::kSlides, 2, kCbr, 1, 0x5f7e642d487c4800ull},
      {Clip::kSlides, 2, kCbr, 2, 0x3833f074aaec329aull},
      {Clip::kSlides, 2, kWrapperCrf, 1, 0x827ceced620cc7a3ull},
      {Clip::kSlides, 2, kWrapperCrf, 2, 0xea71878870f4114cull},
      {Clip::kSlides, 3, kCqp, 1, 0x3ccac92ccf169d81ull},
      {Clip::kSlides, 3, kCqp, 2, 0x494f821b6aa677d8ull},
      {Clip::kSlides, 3, kCbr, 1, 0x2e6c0d159b0bc2faull},
      {Clip::kSlides, 3, kCbr, 2, 0x8e3c7cc8426e1d22ull},
      {Clip::kSlides, 3, kWrapperCrf, 1, 0x42153c5ae4a0cc6dull},
      {Clip::kSlides, 3, kWrapperCrf, 2, 0x2445b9bb56bffa4full},
      {Clip::kSlides, 4, kCqp, 1, 0xadd1b267faf9b218ull},
      {Clip::kSlides, 4, kCqp, 2, 0x6dfb0d7228ac2e24ull},
      {Clip::kSlides, 4, kCbr, 1, 0x333d6d3513f810ull},
      {Clip::kSlides, 4, kCbr, 2, 0x9faeba2f9457ef12ull},
      {Clip::kSlides, 4, kWrapperCrf, 1, 0x9947275f6b0f75c1ull},
      {Clip::kSlides, 4, kWrapperCrf, 2, 0x4e221de592ece331ull},
  });
}

TEST(QzeStreamIdentityTest, TypingCodesTheSameStream) {
  CheckClip(Clip::kTyping, {
      {Clip::kTyping, 2, kCqp, 1, 0xcb94afb79306e112ull},
      {Clip::kTyping, 2, kCqp, 2, 0xf9a861abc26145d1ull},
      {Clip::kTyping, 2, kCbr, 1, 0xf747f9c73577c30ull},
      {Clip::kTyping, 2, kCbr, 2, 0x96cc3828648012beull},
      {Clip::kTyping, 2, kWrapperCrf, 1, 0xb9d0c626ef26a345ull},
      {Clip::kTyping, 2, kWrapperCrf, 2, 0x6b3deb4702611ccbull},
      {Clip::kTyping, 3, kCqp, 1, 0xaf80abb7b5a5781full},
      {Clip::kTyping, 3, kCqp, 2, 0x2f30202e551cf429ull},
      {Clip::kTyping, 3, kCbr, 1, 0x7fda98fef9461f0eull},
      {Clip::kTyping, 3, kCbr, 2, 0xb4adcf835e7ab507ull},
      {Clip::kTyping, 3, kWrapperCrf, 1, 0x5251f6f0344b9483ull},
      {Clip::kTyping, 3, kWrapperCrf, 2, 0x7ad77d033cf3d643ull},
      {Clip::kTyping, 4, kCqp, 1, 0xc12ee3a606bb26bbull},
      {Clip::kTyping, 4, kCqp, 2, 0xc4ce8ffd6e30822full},
      {Clip::kTyping, 4, kCbr, 1, 0xd1a0155ce7760b90ull},
      {Clip::kTyping, 4, kCbr, 2, 0x71564ec8c103b0e6ull},
      {Clip::kTyping, 4, kWrapperCrf, 1, 0x6b1d18242787eb1cull},
      {Clip::kTyping, 4, kWrapperCrf, 2, 0x209d3bab8b8237eull},
  });
}

TEST(QzeStreamIdentityTest, ScrollingCodesTheSameStream) {
  CheckClip(Clip::kScrolling, {
      {Clip::kScrolling, 2, kCqp, 1, 0x33a81254d24e32dbull},
      {Clip::kScrolling, 2, kCqp, 2, 0xadf69c6d9be2a1d1ull},
      {Clip::kScrolling, 2, kCbr, 1, 0xe6c1a5c2665d88bdull},
      {Clip::kScrolling, 2, kCbr, 2, 0xca010cc49629b93ull},
      {Clip::kScrolling, 2, kWrapperCrf, 1, 0x9ad55668355ddc13ull},
      {Clip::kScrolling, 2, kWrapperCrf, 2, 0x2d99e7ed26e4a28dull},
      {Clip::kScrolling, 3, kCqp, 1, 0x3c2b395d43392485ull},
      {Clip::kScrolling, 3, kCqp, 2, 0x8e23ea1346fd337dull},
      {Clip::kScrolling, 3, kCbr, 1, 0x8fb2956b998fa652ull},
      {Clip::kScrolling, 3, kCbr, 2, 0xba16f4d3736a0aecull},
      {Clip::kScrolling, 3, kWrapperCrf, 1, 0x36c267a9dcaa32d0ull},
      {Clip::kScrolling, 3, kWrapperCrf, 2, 0x2f98636740ae33ecull},
      {Clip::kScrolling, 4, kCqp, 1, 0xc7fcd476f72ddfcfull},
      {Clip::kScrolling, 4, kCqp, 2, 0xd97c3631109ea83ull},
      {Clip::kScrolling, 4, kCbr, 1, 0xd769f5777f82f3c0ull},
      {Clip::kScrolling, 4, kCbr, 2, 0x18cad9bbc87520e1ull},
      {Clip::kScrolling, 4, kWrapperCrf, 1, 0x77fc6bba5a2cdbf9ull},
      {Clip::kScrolling, 4, kWrapperCrf, 2, 0x1870ab1d76833966ull},
  });
}

// With wavefront rows the stream follows the rows' order, not how many
// threads code them or when: set 2 under constant QP (no row QP lanes, no
// shared hash tables) writes the same stream on 2, 3 and 4 row threads,
// for a picture of several CTU rows and columns (rows waiting on the row
// above while a thread codes a row further down) and for the narrowest
// picture (two CTU columns: every CTU waits for the row above's last one).
TEST(QzeStreamIdentityTest, RowThreadsWriteTheSameWavefrontStream) {
  struct Size {
    int w, h;
  };
  for (const Size size : {Size{320, 448}, Size{80, 360}}) {
    const ScreenSession session(size.w, size.h, kSessionPictures);
    std::vector<Yuv420> clip;
    for (int i = 0; i < 6; ++i) clip.push_back(session.Picture(i < 3 ? i : 16 + i));
    uint64_t first = 0;
    for (uint32_t threads : {2u, 3u, 4u}) {
      EncoderDriver d;
      QZE_CreateParams p = EncoderDriver::Defaults(size.w, size.h);
      p.qualitySet = 2;
      p.wppThreadNum = threads;
      p.rcParam.rcMode = QZE_RC_CQP;
      p.rcParam.initQP = 30;
      p.disableSimd = 0;
      ASSERT_EQ(d.Open(p), 0);
      ControlParams control = EncoderDriver::Control(size.w, size.h);
      ASSERT_EQ(QZE_Control(d.handle(), &control), 0);
      for (const Yuv420& picture : clip) ASSERT_EQ(d.Encode(picture), 0);
      ASSERT_EQ(d.pictures.size(), clip.size());
      uint64_t h = 0xcbf29ce484222325ull;
      for (const qze_testing::CodedPicture& pic : d.pictures) h = Fnv1a(h, pic.bytes.data(), pic.bytes.size());
      if (threads == 2) first = h;
      EXPECT_EQ(h, first) << size.w << "x" << size.h << ": " << threads << " row threads wrote another stream";
    }
  }
}

// Sets 3 and 4 with row threads: each row codes from what the rows above
// had coded when the wavefront let it start (block-copy hash chains, the
// row's search state), never from how far they have got since, so a clip
// comes out the same on every run, and on two, three or four threads
// wherever the rows' QPs do not follow the threads (constant QP, the
// wrapper's constant quality). Under constant rate the rows' QP lanes
// follow the thread count: there each count is run twice.
TEST(QzeStreamIdentityTest, RowThreadsWriteTheSameScreenContentStreamOnEveryRun) {
  for (Clip clip : {Clip::kSlides, Clip::kScrolling}) {
    const std::vector<Yuv420> pictures = ClipPictures(clip);
    for (uint32_t set : {3u, 4u}) {
      for (Rc rc : {kCqp, kWrapperCrf, kCbr}) {
        const bool lanes = rc == kCbr;
        uint64_t first = 0;
        for (uint32_t threads : {2u, 3u, 4u}) {
          uint64_t again = 0;
          for (int run = 0; run < (lanes ? 2 : 1); ++run) {
            const ClipStream s = EncodeClip(Case{clip, set, rc, threads, 0}, pictures);
            ASSERT_EQ(s.pictures, pictures.size());
            if (run == 0) again = s.hash;
            if (first == 0) first = s.hash;
            EXPECT_EQ(s.hash, lanes ? again : first)
                << ClipName(clip) << ", set " << set << ", " << RcName(rc) << ": " << threads
                << " row threads wrote another stream (run " << run << ")";
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace qze_stream_identity_test
