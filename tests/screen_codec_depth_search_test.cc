// The inter CU depth decisions and the fractional search variants of the
// screen encoder, closed loop against the project's H.265 decoder: with
// each configuration the decoder's output equals the encoder's
// reconstruction byte for byte on a generated screen session and on
// camera-like content, and the adaptive depth ranges prune the search (fewer
// inter CU trials) without costing noticeably more bits.
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/system/qze_encoder.h"
#include "codecs/screen_encoder/system/qze_encoder_testing.h"
#include "codecs/screen_encoder/testing/h265_test_decoder.h"
#include "codecs/screen_encoder/testing/screen_content.h"
#include "codecs/screen_encoder/testing/screen_session.h"

namespace {

using qze_testing::EncoderDriver;
using qze_testing::Lcg;
using qze_testing::Psnr;
using qze_testing::Yuv420;

// Three CTU columns, the last one partial, and three rows, the last one
// partial: boundary CTUs take part.
constexpr int kW = 176;
// With 64-sample CTUs, 176 = 2 * 64 + 48 and 144 = 2 * 64 + 16, so the last column is 48 samples
// wide and the last row 16 high. Both sizes stay even because the chroma planes are half as wide
// and high.
constexpr int kH = 144;

std::vector<Yuv420> ScreenPictures(int count) {
  const qze_testing::ScreenSession session(kW, kH, count);
  std::vector<Yuv420> s;
  for (int i = 0; i < count; ++i) s.push_back(session.Picture(i));
  return s;
}

// A smooth pattern panning by fractions of a sample, with fresh noise.
std::vector<Yuv420> CameraPictures(int count) {
  std::vector<Yuv420> s;
  // The seed is fixed, so each run codes the same clip, and one generator runs through all
  // pictures, so the noise does not repeat from picture to picture by design of the loop.
  Lcg rng(91);
  for (int t = 0; t < count; ++t) {
    Yuv420 p(kW, kH);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        // From one picture to the next the pattern moves by 1.25 samples across and 0.75 down, or
        // 5 and 3 quarter samples, so no whole-sample vector matches it and the fractional search
        // has work to do.
        const double fx = x + 1.25 * t;
        const double fy = y + 0.75 * t;
        const double v = 120 + 55 * std::sin(fx / 13.0) * std::cos(fy / 19.0) + 0.2 * fx;
        // The remainder 0 to 4 becomes noise of -2 to 2; it is cast to int first so that the
        // subtraction can go negative.
        int q = static_cast<int>(v) + static_cast<int>(rng.Next() % 5) - 2;
        q = q < 0 ? 0 : (q > 255 ? 255 : q);
        p.y[static_cast<size_t>(y) * kW + x] = static_cast<uint8_t>(q);
      }
    }
    for (size_t i = 0; i < p.u.size(); ++i) {
      // i % (kW / 2) is the chroma column and i / (kW / 2) the row: with 88 samples per row, i =
      // 100 is column 12 of row 1. Cb drifts by one chroma sample per picture and Cr stands still,
      // so chroma does not follow the luma motion exactly.
      p.u[i] = static_cast<uint8_t>(128 + 20 * std::sin((static_cast<double>(i % (kW / 2)) + t) / 11.0));
      p.v[i] = static_cast<uint8_t>(124 + 15 * std::cos(static_cast<double>(i / (kW / 2)) / 9.0));
    }
    s.push_back(p);
  }
  return s;
}

// Tool settings applied to the open encoder before its first picture.
struct Tools {
  bool adaptiveDepth = true;
  // The tests use -1 for the standard refinement, 0 for the old search and 1 for the new one.
  int32_t fmeMethod = -1;
  bool spreadSkip = true;
  bool averageSkip = true;
  bool chromaTaps = false;
};

// RunLoop does not read camera: the caller picks the clip by it and passes the pictures
// separately.
struct LoopCase {
  std::string name;
  uint32_t qualitySet;
  uint32_t threads;
  bool camera;
  Tools tools;
};

struct Outcome {
  // Counts every coded picture, the first one included, whereas psnr leaves the first one out.
  size_t bytes = 0;
  uint64_t samplesSearched = 0;  // luma samples of the inter CU trials
  double psnr = 0;  // mean luma PSNR of the inter pictures against the source
};

// Encodes, decodes every access unit and checks the decoder's pictures
// against the encoder's reconstruction.
Outcome RunLoop(const LoopCase& c, const std::vector<Yuv420>& pictures) {
  Outcome out;
  EncoderDriver enc;
  QZE_CreateParams p = EncoderDriver::Defaults(kW, kH);
  p.qualitySet = c.qualitySet;
  p.wppThreadNum = c.threads;
  p.rcParam.initQP = 30;
  EXPECT_EQ(enc.Open(p), 0) << c.name;
  qze::Qz265EncoderObject* core = QZE_CoreForTesting(enc.handle());
  if (core == nullptr) {
    ADD_FAILURE() << c.name << ": no encoder behind the handle";
    return out;
  }
  // The core exists only once Open has run, and the settings have to be in place before the first
  // Encode to cover the whole clip.
  core->tools.adaptCuDepthOn = c.tools.adaptiveDepth ? 1 : 0;
  core->tools.fmeMethod = c.tools.fmeMethod;
  core->tools.fmeSpreadSkip = c.tools.spreadSkip ? 1 : 0;
  core->tools.fmeAverageSkip = c.tools.averageSkip ? 1 : 0;
  core->tools.chromaTapsForLuma = c.tools.chromaTaps ? 1 : 0;
  for (size_t i = 0; i < pictures.size(); ++i) {
    EXPECT_EQ(enc.Encode(pictures[i]), 0) << c.name << ", picture " << i;
  }
  // Read after the last Encode and while enc is still alive, since the core belongs to the open
  // encoder.
  out.samplesSearched = core->interCuSamplesSearched.load();
  EXPECT_EQ(enc.pictures.size(), pictures.size()) << c.name;
  // The last flag is true for sets 3 and 4, which code with the screen tools, and false for set 2.
  h265_test_decoder::ExpectDecodesToReconstruction(enc.pictures, kW, kH, c.qualitySet >= 3, c.name);
  int inter = 0;
  for (size_t i = 0; i < enc.pictures.size(); ++i) {
    const qze_testing::CodedPicture& coded = enc.pictures[i];
    out.bytes += coded.bytes.size();
    if (i > 0) {
      out.psnr += Psnr(pictures[i].y, coded.recon.y);
      ++inter;
    }
  }
  // A clip of one picture has no inter picture; its mean stays 0 instead of dividing by zero.
  if (inter > 0) out.psnr /= inter;
  return out;
}

TEST(ScreenCodecDepthSearch, AdaptiveDepthPrunesTheInterSearchAtEqualQuality) {
  const std::vector<Yuv420> screen = ScreenPictures(10);
  const std::vector<Yuv420> camera = CameraPictures(5);
  struct Case {
    const char* name;
    uint32_t qualitySet;
    uint32_t threads;
    bool camera;
  };
  const Case cases[] = {
      {"screen, set 2", 2, 1, false},
      {"screen, set 3, three row threads", 3, 3, false},
      {"screen, set 4", 4, 1, false},
      {"camera, set 2, two row threads", 2, 2, true},
      {"camera, set 4", 4, 1, true},
  };
  uint64_t fullTotal = 0;
  uint64_t adaptiveTotal = 0;
  for (const Case& k : cases) {
    const std::vector<Yuv420>& pictures = k.camera ? camera : screen;
    // Only the depth setting differs from the defaults used for the adaptive run, so any
    // difference in samples, bytes or PSNR comes from it.
    Tools off;
    off.adaptiveDepth = false;
    const Outcome full = RunLoop({std::string(k.name) + ", full depth range", k.qualitySet, k.threads, k.camera, off},
                                 pictures);
    const Outcome adaptive =
        RunLoop({std::string(k.name) + ", adaptive depth", k.qualitySet, k.threads, k.camera, Tools()}, pictures);
    std::printf("%-34s inter samples searched %7llu -> %7llu, bytes %6zu -> %6zu, PSNR %.2f -> %.2f dB\n", k.name,
                static_cast<unsigned long long>(full.samplesSearched),
                static_cast<unsigned long long>(adaptive.samplesSearched), full.bytes, adaptive.bytes, full.psnr,
                adaptive.psnr);
    fullTotal += full.samplesSearched;
    adaptiveTotal += adaptive.samplesSearched;
    // Each case only has to save something; the size of the saving is checked on the totals after
    // the loop.
    EXPECT_LT(adaptive.samplesSearched, full.samplesSearched)
        << k.name << ": the depth ranges searched no fewer inter CU samples (" << adaptive.samplesSearched << " against "
        << full.samplesSearched << ")";
    EXPECT_LT(static_cast<double>(adaptive.bytes), 1.1 * static_cast<double>(full.bytes))
        << k.name << ": the pruned search spends over 10 % more bits";
    EXPECT_GT(adaptive.psnr, full.psnr - 1.0) << k.name << ": the pruned search loses over 1 dB";
  }
  // Integer form of adaptive < 0.75 * full, without rounding: for a full total of 1000, 749 passes
  // and 750 fails. Cases with more searched samples weigh more in the sum.
  EXPECT_LT(adaptiveTotal * 4, fullTotal * 3)
      << "over all cases the depth ranges saved under a quarter of the inter search (" << adaptiveTotal
      << " samples against " << fullTotal << ")";
}

TEST(ScreenCodecDepthSearch, AlternativeFractionalSearchesDecodeToTheReconstruction) {
  const std::vector<Yuv420> screen = ScreenPictures(10);
  const std::vector<Yuv420> camera = CameraPictures(5);
  Tools oldSearch;
  oldSearch.fmeMethod = 0;
  Tools newSearch;
  newSearch.fmeMethod = 1;
  // Copied after fmeMethod is set, so it keeps the new search and changes just the two skips and
  // the chroma taps.
  Tools newFullWalk = newSearch;
  newFullWalk.spreadSkip = false;
  newFullWalk.averageSkip = false;
  newFullWalk.chromaTaps = true;
  const LoopCase cases[] = {
      {"camera, set 2, old search", 2, 1, true, oldSearch},
      {"camera, set 2, new search, two row threads", 2, 2, true, newSearch},
      {"camera, set 4, new search walking, chroma taps", 4, 1, true, newFullWalk},
      {"screen, set 3, new search, four row threads", 3, 4, false, newSearch},
      {"screen, set 2, old search", 2, 1, false, oldSearch},
  };
  for (const LoopCase& c : cases) {
    const std::vector<Yuv420>& pictures = c.camera ? camera : screen;
    const Outcome alt = RunLoop(c, pictures);
    LoopCase standard = c;
    standard.name += " (standard refinement)";
    // The other tools stay as in the case, so the walking case is compared with a standard run
    // that also has both skips off and the chroma taps on.
    standard.tools.fmeMethod = -1;
    const Outcome ref = RunLoop(standard, pictures);
    std::printf("%-48s bytes %6zu (standard %6zu), PSNR %.2f (standard %.2f) dB\n", c.name.c_str(), alt.bytes, ref.bytes,
                alt.psnr, ref.psnr);
    // Another refinement finds other vectors, not worse coding.
    EXPECT_LT(static_cast<double>(alt.bytes), 1.15 * static_cast<double>(ref.bytes))
        << c.name << ": " << alt.bytes << " bytes against " << ref.bytes << " with the standard refinement";
    EXPECT_GT(alt.psnr, ref.psnr - 1.0) << c.name << ": over 1 dB below the standard refinement";
  }
}

}  // namespace
