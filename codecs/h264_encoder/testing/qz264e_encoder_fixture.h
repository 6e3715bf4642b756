// A fixture for tests that drive the encoder's internal steps directly: an
// encoder that has coded one picture (so its geometry, slots, parameter
// sets and slice state are set), with helpers to fill its macroblock
// buffers.
#ifndef CODECS_H264_ENCODER_TESTING_QZ264E_ENCODER_FIXTURE_H
#define CODECS_H264_ENCODER_TESTING_QZ264E_ENCODER_FIXTURE_H

#include <cstdint>

#include <gtest/gtest.h>

#include "codecs/h264_encoder/interface/qz264e_context.h"
#include "codecs/h264_encoder/testing/qz264e_encoder_harness.h"
#include "codecs/h264_encoder/testing/qz264e_test_util.h"

namespace qz264e_test {

class PreparedEncoder : public ::testing::Test {
 protected:
  // An encoder of w x h that has coded one IDR picture with these tools.
  void Prepare(int32_t w, int32_t h, int32_t profile = 100, int32_t cabac = 1, int32_t dct8x8 = 1,
               int32_t keyInterval = 0) {
    EncoderHarness::Options o;
    o.maxWidth = w;
    o.maxHeight = h;
    ASSERT_EQ(harness_.Create(o), QZ264E_OK);
    QZ264E_CtrlParam p = DefaultParams(w, h, profile, cabac, dct8x8);
    p.iKeyInterval = keyInterval;
    ASSERT_EQ(harness_.Control(p), QZ264E_OK);
    // The encoder keeps reading the input planes when macroblocks are set
    // up again, so the picture lives as long as the fixture.
    picture_ = MakePicture(Content::kGradient, w, h, 0);
    QZ264E_OutArgs out{};
    ASSERT_EQ(harness_.Encode(picture_, &out, 26), QZ264E_OK);
    enc_ = harness_.handle;
  }

  uint8_t* Fenc(int32_t offset) { return enc_->stMbBuf.aFenc + offset; }
  uint8_t* Fdec(int32_t offset) { return enc_->stMbBuf.aFdec + offset; }

  // Fills a w x h block of a macroblock buffer.
  static void FillBlock(uint8_t* p, int32_t stride, int32_t w, int32_t h, uint8_t v) {
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) p[y * stride + x] = v;
    }
  }
  static void FillNear(Rng& rng, uint8_t* p, int32_t stride, int32_t w, int32_t h, int32_t base, int32_t spread) {
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) p[y * stride + x] = Clamp255(base + rng.Uniform(-spread, spread));
    }
  }

  EncoderHarness harness_;
  Picture picture_;
  QZ264ENCODER* enc_ = nullptr;
};

}  // namespace qz264e_test

#endif  // CODECS_H264_ENCODER_TESTING_QZ264E_ENCODER_FIXTURE_H
