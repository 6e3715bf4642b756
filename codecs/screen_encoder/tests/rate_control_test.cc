// Rate control through the encoder's interface, on a generated screen
// session (typing, a moving window, a scrolling document, a slide change, a
// static stretch) with a video clip playing in a corner window: CBR lands on
// its bit rate over ten seconds, CRF and CQP spend fewer bits as their
// parameter rises.
//
// The share's bit rates (500, 1,000 and 2,000 kbit/s) are meant for a full
// desktop; the pictures here are 320x192 so that ten seconds stay quick under
// the sanitizers. With P pictures predicted from the last one, the plain
// session costs at most about 100 kbit/s even at the lowest QP the rate
// control allows, so the rates are scaled by one eighth (62, 125 and 250
// kbit/s; the encoder takes no less than 40) and the clip keeps every
// picture of the session spending bits that shrink as QP rises, as a shared
// screen with moving content does.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/system/qze_encoder.h"
#include "codecs/screen_encoder/testing/screen_content.h"
#include "codecs/screen_encoder/testing/screen_session.h"

namespace qze_rate_control_test {
namespace {

using qze_testing::EncoderDriver;
using qze_testing::ScreenSession;

constexpr int kWidth = 320;
constexpr int kHeight = 192;
constexpr uint32_t kFps = 15;

struct SessionRun {
  uint64_t bits = 0;
  int pictures = 0;
};

// A video clip playing in a window in the lower right corner: a smooth
// pattern panning by fractions of a sample, with fresh sensor noise in
// every picture.
void PlayClip(qze_testing::Yuv420* p, int t) {
  constexpr int kClipW = 160;
  constexpr int kClipH = 96;
  const int x0 = p->width - kClipW - 16;
  const int y0 = p->height - kClipH - 16;
  qze_testing::Lcg rng(1000u + static_cast<uint32_t>(t));
  for (int y = 0; y < kClipH; ++y) {
    for (int x = 0; x < kClipW; ++x) {
      const double fx = x + 1.75 * t;
      const double fy = y + 0.5 * t;
      const double v = 128 + 60 * std::sin(fx / 17.0) * std::cos(fy / 23.0) + 0.15 * fx - 0.1 * fy;
      const int q = static_cast<int>(v) + static_cast<int>(rng.Next() % 11) - 5;
      p->y[static_cast<size_t>(y0 + y) * p->width + x0 + x] = static_cast<uint8_t>(q < 0 ? 0 : (q > 255 ? 255 : q));
    }
  }
}

// Codes `pictures` pictures of the session with the given mode and values;
// the parameter is the bit rate (CBR), crf (CRF) or initial QP (CQP); the
// clip plays when `clip` is set.
SessionRun CodeSession(uint32_t rcMode, uint32_t qualitySet, uint32_t bitRate, uint8_t crf, uint8_t initQp,
                int pictures, bool clip = false) {
  SessionRun run;
  EncoderDriver d;
  QZE_CreateParams p = EncoderDriver::Defaults(kWidth, kHeight);
  p.rcParam.rcMode = rcMode;
  p.rcParam.initQP = initQp;
  p.qualitySet = qualitySet;
  p.fpsNum = kFps;
  if (d.Open(p) != 0) return run;
  ControlParams c = EncoderDriver::Control(kWidth, kHeight);
  c.bitRate = bitRate;
  c.frameRateArg = kFps;
  c.crf = crf;
  if (QZE_Control(d.handle(), &c) != 0) return run;
  const ScreenSession session(kWidth, kHeight, pictures);
  for (int i = 0; i < pictures; ++i) {
    qze_testing::Yuv420 pic = session.Picture(i);
    if (clip) PlayClip(&pic, i);
    if (d.Encode(pic) != 0) return run;
  }
  for (const auto& pic : d.pictures) run.bits += 8 * pic.bytes.size();
  run.pictures = static_cast<int>(d.pictures.size());
  return run;
}

// The share's rate for this picture size (see the top of the file).
uint32_t ScaledRate(uint32_t kbps) { return kbps / 8; }

TEST(RateControlTest, CbrLandsWithinTenPercentOverTenSeconds) {
  constexpr int kPictures = 10 * static_cast<int>(kFps);
  struct Case {
    const char* name;
    uint32_t kbps;
    uint32_t qualitySet;
  };
  const Case cases[] = {{"500 kbit/s", 500, 2}, {"1,000 kbit/s", 1000, 2}, {"2,000 kbit/s", 2000, 2}};
  // The three sessions are independent encoders: code them side by side.
  SessionRun runs[3];
  std::vector<std::thread> threads;
  for (int k = 0; k < 3; ++k) {
    threads.emplace_back([&runs, &cases, k]() {
      runs[k] = CodeSession(QZE_RC_CBR, cases[k].qualitySet, ScaledRate(cases[k].kbps), 25, 27, kPictures, true);
    });
  }
  for (std::thread& t : threads) t.join();
  for (int k = 0; k < 3; ++k) {
    const Case& c = cases[k];
    const SessionRun& r = runs[k];
    ASSERT_EQ(r.pictures, kPictures) << c.name << ": every picture must be coded";
    const double kbps = static_cast<double>(r.bits) / 10.0 / 1000.0;
    const double target = ScaledRate(c.kbps);
    EXPECT_NEAR(kbps, target, 0.10 * target) << c.name << ": the ten seconds came out at " << kbps << " kbit/s";
  }
}

TEST(RateControlTest, CrfAndCqpSpendFewerBitsAsTheirParameterRises) {
  constexpr int kPictures = 12;
  // CRF at a rate these pictures use: with most of the rate left unspent,
  // the pictures after a change are refined with it whatever the crf.
  uint64_t previous = UINT64_MAX;
  for (uint8_t crf : {16, 24, 32, 40}) {
    const SessionRun r = CodeSession(QZE_RC_CRF, 3, ScaledRate(1000), crf, 27, kPictures);
    ASSERT_EQ(r.pictures, kPictures);
    EXPECT_LT(r.bits, previous) << "CRF " << int{crf} << " spent no fewer bits than the CRF before it";
    previous = r.bits;
  }
  previous = UINT64_MAX;
  for (uint8_t qp : {20, 28, 36, 44}) {
    const SessionRun r = CodeSession(QZE_RC_CQP, 3, 1000, 25, qp, kPictures);
    ASSERT_EQ(r.pictures, kPictures);
    EXPECT_LT(r.bits, previous) << "QP " << int{qp} << " spent no fewer bits than the QP before it";
    previous = r.bits;
  }
}

}  // namespace
}  // namespace qze_rate_control_test
