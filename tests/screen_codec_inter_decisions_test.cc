// The inter CU decisions of the screen encoder's P pictures, closed loop
// against the project's H.265 decoder: 64x64 inter CUs that carry a residual
// in four 32x32 transform blocks (the decoder infers the split), and the
// skip/residual choice, on content where they occur, over quality sets 2-4,
// one to four wavefront row threads, a long-term reference and both
// hierarchies. The decoder's output must equal the encoder's reconstruction
// byte for byte.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/system/qze_encoder.h"
#include "codecs/screen_encoder/system/qze_encoder_testing.h"
#include "codecs/screen_encoder/testing/h265_test_decoder.h"
#include "codecs/screen_encoder/testing/screen_content.h"
#include "codecs/screen_encoder/testing/screen_session.h"

namespace screen_codec_inter_decisions_test {

using qze_testing::EncoderDriver;
using qze_testing::Lcg;
using qze_testing::Psnr;
using qze_testing::Yuv420;

enum class Refs { kFlat, kLongTerm, kHierarchy2, kHierarchy3 };

struct LoopCase {
  std::string name;
  uint32_t qualitySet;
  uint32_t threads;
  Refs refs;
};

struct Outcome {
  uint64_t residual64 = 0;  // 64x64 inter CUs coded with a residual
  uint64_t samplesSearched = 0;  // luma samples of the inter CU trials
  uint64_t intraLeftOut = 0;  // CUs whose small merge residual saved the intra trial
  size_t interBytes = 0;
  double psnr = 0;  // mean luma PSNR of the P pictures against the source
};

// A smooth shaded surface that pans by whole and half samples while its
// brightness and colour drift: large blocks keep their motion but need a
// small, smooth correction, which a 64x64 CU codes with four transform
// blocks more cheaply than four 32x32 CUs.
std::vector<Yuv420> FadingPan(int w, int h, int count) {
  std::vector<Yuv420> s;
  for (int t = 0; t < count; ++t) {
    Yuv420 p(w, h);
    const double dx = 1.5 * t;
    const double dy = 1.0 * t;
    const double gain = 1.0 + 0.03 * t;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const double fx = x + dx;
        const double fy = y + dy;
        double v = (70 + 40 * std::sin(fx / 41.0) + 30 * std::cos(fy / 37.0) + 0.15 * fx) * gain + 2 * t;
        v = v < 0 ? 0 : (v > 255 ? 255 : v);
        p.y[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(v);
      }
    }
    for (int y = 0; y < h / 2; ++y) {
      for (int x = 0; x < w / 2; ++x) {
        const size_t i = static_cast<size_t>(y) * (w / 2) + x;
        p.u[i] = static_cast<uint8_t>(128 + 20 * std::sin((x + dx / 2) / 23.0) + t);
        p.v[i] = static_cast<uint8_t>(124 + 15 * std::cos((y + dy / 2) / 19.0) - t);
      }
    }
    s.push_back(p);
  }
  return s;
}

std::vector<Yuv420> Session(int w, int h, int count) {
  const qze_testing::ScreenSession session(w, h, count);
  std::vector<Yuv420> pictures;
  for (int i = 0; i < count; ++i) pictures.push_back(session.Picture(i));
  return pictures;
}

QZE_CreateParams ParamsFor(const LoopCase& c, int w, int h, uint32_t qp) {
  QZE_CreateParams p = EncoderDriver::Defaults(w, h);
  p.qualitySet = c.qualitySet;
  p.wppThreadNum = c.threads;
  p.rcParam.initQP = qp;
  if (c.refs == Refs::kLongTerm) p.maxLTRFrameNum = 2;
  if (c.refs == Refs::kHierarchy2 || c.refs == Refs::kHierarchy3) {
    p.isHierarchical = 1;
    p.temporallayerNum = c.refs == Refs::kHierarchy2 ? 2 : 3;
  }
  return p;
}

// Encodes the pictures with the case's reference controls, decodes every
// access unit and checks each decoded picture against the reconstruction.
// depth2Pruning: cheap 16x16 CUs stay whole in set 2; depth3Shortcut: 8x8
// CUs between intra neighbours are tried as intra only.
Outcome RunLoop(const LoopCase& c, const std::vector<Yuv420>& pictures, uint32_t qp,
                bool depth2Pruning = true, bool depth3Shortcut = true) {
  Outcome out;
  const int w = pictures[0].width;
  const int h = pictures[0].height;
  EncoderDriver enc;
  EXPECT_EQ(enc.Open(ParamsFor(c, w, h, qp)), 0) << c.name;
  qze::Qz265EncoderObject* core = QZE_CoreForTesting(enc.handle());
  if (core == nullptr) {
    ADD_FAILURE() << c.name << ": no encoder behind the handle";
    return out;
  }
  core->tools.depth2SkipCheckOn = depth2Pruning ? 1 : 0;
  core->tools.depth3IntraShortcutOn = depth3Shortcut ? 1 : 0;
  for (size_t i = 0; i < pictures.size(); ++i) {
    EncoderDriver::ReferenceControls& next = enc.next;
    next = EncoderDriver::ReferenceControls();
    if (c.refs == Refs::kHierarchy2 || c.refs == Refs::kHierarchy3) {
      next.isHierarchical = 1;
      next.temporallayerNum = c.refs == Refs::kHierarchy2 ? 2 : 3;
    }
    if (c.refs == Refs::kLongTerm) {
      if (i == 0) next.markLTR = 1;
      if (i > 0 && i % 3 == 0 && !enc.pictures.empty()) {
        next.useLTR = 1;
        next.useLTRPoc = static_cast<int32_t>(enc.pictures[0].poc);
      }
    }
    EXPECT_EQ(enc.Encode(pictures[i]), 0) << c.name << ", picture " << i;
  }
  out.residual64 = core->interCus64WithResidual.load();
  out.samplesSearched = core->interCuSamplesSearched.load();
  out.intraLeftOut = core->intraTrialsLeftOut.load();
  EXPECT_EQ(enc.pictures.size(), pictures.size()) << c.name;
  h265_test_decoder::ExpectDecodesToReconstruction(enc.pictures, w, h, c.qualitySet >= 3, c.name);
  int inter = 0;
  for (size_t i = 0; i < enc.pictures.size(); ++i) {
    const qze_testing::CodedPicture& coded = enc.pictures[i];
    if (i > 0) {
      out.interBytes += coded.bytes.size();
      out.psnr += Psnr(pictures[i].y, coded.recon.y);
      ++inter;
    }
  }
  if (inter > 0) out.psnr /= inter;
  return out;
}

TEST(ScreenCodecInterDecisions, LargeInterCusWithResidualDecodeToTheEncodersReconstruction) {
  // 320x192: five CTU columns and three rows, all whole, so 64x64 CUs can
  // occur everywhere.
  const std::vector<Yuv420> fade = FadingPan(320, 192, 7);
  const LoopCase cases[] = {
      {"set 2, one row thread", 2, 1, Refs::kFlat},
      {"set 2, three row threads, long-term reference", 2, 3, Refs::kLongTerm},
      {"set 3, four row threads", 3, 4, Refs::kFlat},
      {"set 3, two-layer hierarchy, two row threads", 3, 2, Refs::kHierarchy2},
      {"set 4, one row thread", 4, 1, Refs::kFlat},
      {"set 4, three-layer hierarchy, four row threads", 4, 4, Refs::kHierarchy3},
  };
  for (const LoopCase& c : cases) {
    const Outcome o = RunLoop(c, fade, 32);
    EXPECT_GT(o.residual64, 0u) << c.name << ": no 64x64 inter CU was coded with a residual";
  }
}

TEST(ScreenCodecInterDecisions, ScreenSessionKeepsDecodingWithTheInterDecisions) {
  // The typing, window, scroll, slide and static phases of a session: the
  // inter decisions (skip against residual, large CUs with residual) must
  // keep both sides in step on screen content too, and CUs whose merge
  // residual is small skip their intra trial.
  const std::vector<Yuv420> session = Session(256, 144, 12);
  const LoopCase cases[] = {
      {"session, set 2, two row threads", 2, 2, Refs::kFlat},
      {"session, set 3, long-term reference", 3, 1, Refs::kLongTerm},
      {"session, set 4, three row threads", 4, 3, Refs::kFlat},
  };
  for (const LoopCase& c : cases) {
    const Outcome o = RunLoop(c, session, 30);
    std::printf("%-40s intra trials left out %llu, 64x64 CUs with residual %llu, PSNR %.2f dB\n", c.name.c_str(),
                static_cast<unsigned long long>(o.intraLeftOut), static_cast<unsigned long long>(o.residual64),
                o.psnr);
    EXPECT_GT(o.psnr, 30.0) << c.name << ": the P pictures lost their quality";
    EXPECT_GT(o.intraLeftOut, 0u) << c.name << ": no CU with a small merge residual left out its intra trial";
  }
}

TEST(ScreenCodecInterDecisions, CheapSixteenBySixteenCusStayWholeInSetTwo) {
  // Camera-like and screen content in set 2: 16x16 CUs whose best cost is
  // below the QP's threshold are not split into 8x8 CUs, so fewer CU trials
  // run, at nearly the same size and quality, and both sides stay in step.
  // The clips are made before the table: made inside its initialiser, GCC
  // 12 at -O3 read the unwinding of a half-built table as destroying case
  // names not yet made (-Wmaybe-uninitialized).
  const std::vector<Yuv420> pan = FadingPan(320, 192, 5);
  const std::vector<Yuv420> session = Session(256, 144, 10);
  struct Case {
    LoopCase loop;
    const std::vector<Yuv420>& pictures;
  };
  const Case cases[] = {
      {{"fading pan, set 2, two row threads", 2, 2, Refs::kFlat}, pan},
      {{"screen session, set 2, one row thread", 2, 1, Refs::kFlat}, session},
  };
  for (const Case& c : cases) {
    const Outcome full = RunLoop(c.loop, c.pictures, 30, false);
    const Outcome pruned = RunLoop(c.loop, c.pictures, 30, true);
    std::printf("%-40s inter samples searched %8llu -> %8llu, bytes %6zu -> %6zu, PSNR %.2f -> %.2f dB\n",
                c.loop.name.c_str(), static_cast<unsigned long long>(full.samplesSearched),
                static_cast<unsigned long long>(pruned.samplesSearched), full.interBytes, pruned.interBytes,
                full.psnr, pruned.psnr);
    EXPECT_LT(pruned.samplesSearched, full.samplesSearched) << c.loop.name << ": no 16x16 CU was kept whole";
    EXPECT_LT(static_cast<double>(pruned.interBytes), 1.10 * static_cast<double>(full.interBytes))
        << c.loop.name << ": keeping 16x16 CUs whole cost too many bits";
    EXPECT_GT(pruned.psnr, full.psnr - 0.5) << c.loop.name << ": keeping 16x16 CUs whole cost too much quality";
  }
}

// Slides with photos on them, sliding to the right by 3 samples per picture
// with new content coming in from the left: the photos' 8x8 CUs are often
// intra, and so are their neighbours.
std::vector<Yuv420> PhotoSlides(int w, int h, int count) {
  std::vector<Yuv420> s;
  Lcg rng(17);
  std::vector<uint8_t> noise(static_cast<size_t>(w + 3 * count) * h);
  for (uint8_t& v : noise) v = static_cast<uint8_t>(rng.Next() % 200 + 20);
  const int wide = w + 3 * count;
  for (int t = 0; t < count; ++t) {
    Yuv420 p(w, h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const int sx = x + 3 * (count - 1 - t);
        const bool photo = ((sx / 48) + (y / 48)) % 2 == 0;
        p.y[static_cast<size_t>(y) * w + x] =
            photo ? noise[static_cast<size_t>(y) * wide + sx] : static_cast<uint8_t>(200 - (sx % 64));
      }
    }
    s.push_back(p);
  }
  return s;
}

TEST(ScreenCodecInterDecisions, EightByEightCusBetweenIntraNeighboursSkipTheInterSearch) {
  const std::vector<Yuv420> slides = PhotoSlides(256, 144, 5);
  const LoopCase cases[] = {
      {"photo slides, set 2, two row threads", 2, 2, Refs::kFlat},
      {"photo slides, set 4, one row thread", 4, 1, Refs::kFlat},
  };
  for (const LoopCase& c : cases) {
    const Outcome full = RunLoop(c, slides, 30, true, false);
    const Outcome shortcut = RunLoop(c, slides, 30, true, true);
    std::printf("%-40s inter samples searched %8llu -> %8llu, bytes %6zu -> %6zu, PSNR %.2f -> %.2f dB\n",
                c.name.c_str(), static_cast<unsigned long long>(full.samplesSearched),
                static_cast<unsigned long long>(shortcut.samplesSearched), full.interBytes, shortcut.interBytes,
                full.psnr, shortcut.psnr);
    EXPECT_LT(shortcut.samplesSearched, full.samplesSearched)
        << c.name << ": no 8x8 CU between intra neighbours left out its inter search";
    EXPECT_LT(static_cast<double>(shortcut.interBytes), 1.10 * static_cast<double>(full.interBytes))
        << c.name << ": the intra-only 8x8 CUs cost too many bits";
  }
}

}  // namespace screen_codec_inter_decisions_test
