// The screen encoder with its change analysis and rate control against the
// project's H.265 decoder: a generated screen session (typing, a moving
// window, a scrolling document, a slide change that forces an IDR picture, a
// static stretch) coded under CBR and CRF, with per-block QP offsets, decodes
// to the encoder's reconstruction byte for byte in every quality set; a
// static screen with skipStaticFrameOn yields empty skipped pictures, the
// pictures after them build on the last coded one, and the stream stays
// decodable around them.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/system/qze_encoder.h"
#include "codecs/screen_encoder/testing/h265_test_decoder.h"
#include "codecs/screen_encoder/testing/screen_content.h"
#include "codecs/screen_encoder/testing/screen_session.h"

namespace screen_codec_rate_analysis_test {
namespace {

using qze_testing::EncoderDriver;
using qze_testing::Psnr;
using qze_testing::ScreenSession;
using qze_testing::Yuv420;

constexpr int kWidth = 256;
constexpr int kHeight = 144;

// Decodes every coded (non-skipped) picture and compares it with the
// encoder's reconstruction.
void ExpectDecoderAgrees(const std::string& name, const EncoderDriver& enc, bool screenContent) {
  h265_test_decoder::Decoder dec(kWidth, kHeight, screenContent);
  ASSERT_TRUE(dec.ok()) << name;
  for (size_t i = 0; i < enc.pictures.size(); ++i) {
    const auto& pic = enc.pictures[i];
    if (pic.frameType == QZE_FRAME_SKIPPED) continue;
    Yuv420 decoded;
    bool got = false;
    ASSERT_EQ(dec.Decode(pic.bytes.data(), static_cast<uint32_t>(pic.bytes.size()), &decoded, &got), 0u)
        << name << ", picture " << i << ": " << h265_test_decoder::LastLine();
    ASSERT_TRUE(got) << name << ", picture " << i << " did not come out";
    EXPECT_TRUE(decoded.y == pic.recon.y) << name << ", picture " << i << ": luma differs, "
                                          << Psnr(pic.recon.y, decoded.y) << " dB apart";
    EXPECT_TRUE(decoded.u == pic.recon.u && decoded.v == pic.recon.v) << name << ", picture " << i
                                                                      << ": chroma differs";
  }
}

TEST(ScreenCodecRateAnalysis, SessionUnderRateControlDecodesToTheReconstruction) {
  struct Case {
    const char* name;
    uint32_t qualitySet;
    uint32_t rcMode;
    uint32_t threads;
  };
  const Case cases[] = {
      {"set 2, CBR", 2, QZE_RC_CBR, 1},
      {"set 3, CBR, 2 rows", 3, QZE_RC_CBR, 2},
      {"set 3, CRF", 3, QZE_RC_CRF, 1},
      {"set 4, CRF, 3 rows", 4, QZE_RC_CRF, 3},
  };
  constexpr int kPictures = 24;
  const ScreenSession session(kWidth, kHeight, kPictures);
  for (const Case& c : cases) {
    EncoderDriver enc;
    QZE_CreateParams p = EncoderDriver::Defaults(kWidth, kHeight);
    p.qualitySet = c.qualitySet;
    p.rcParam.rcMode = c.rcMode;
    p.wppThreadNum = c.threads;
    ASSERT_EQ(enc.Open(p), 0) << c.name;
    ControlParams ctl = EncoderDriver::Control(kWidth, kHeight);
    ctl.bitRate = 600;
    ASSERT_EQ(QZE_Control(enc.handle(), &ctl), 0) << c.name;
    int idr = 0;
    for (int i = 0; i < kPictures; ++i) ASSERT_EQ(enc.Encode(session.Picture(i)), 0) << c.name << ", picture " << i;
    ASSERT_EQ(enc.pictures.size(), static_cast<size_t>(kPictures)) << c.name;
    for (int i = 1; i < kPictures; ++i) idr += enc.pictures[i].frameType == QZE_FRAME_IDR ? 1 : 0;
    if (c.qualitySet >= 3) {
      EXPECT_GE(idr, 1) << c.name << ": the slide change must start a new IDR picture";
    }
    ExpectDecoderAgrees(c.name, enc, c.qualitySet >= 3);
  }
}

TEST(ScreenCodecRateAnalysis, StaticScreenIsSkippedAndTheStreamStaysDecodable) {
  // Without temporal layers and with the wrapper's three: a picture coded
  // after skipped ones refers to the last coded picture (the still screen),
  // not to the skipped picture before it, which was never coded: it costs
  // next to nothing and keeps the screen as it was.
  for (uint32_t layers : {0u, 3u}) {
    const std::string name = "static screen, " + std::to_string(layers) + " layers";
    EncoderDriver enc;
    QZE_CreateParams p = EncoderDriver::Defaults(kWidth, kHeight);
    p.qualitySet = 3;
    p.fpsNum = 10;
    p.isHierarchical = layers != 0 ? 1 : 0;
    p.temporallayerNum = layers;
    ASSERT_EQ(enc.Open(p), 0) << name;
    ControlParams ctl = EncoderDriver::Control(kWidth, kHeight);
    ctl.frameRateArg = 10;
    ctl.skipStaticFrameOn = 1;
    ASSERT_EQ(QZE_Control(enc.handle(), &ctl), 0) << name;
    enc.next.isHierarchical = p.isHierarchical;
    enc.next.temporallayerNum = layers;
    const Yuv420 desk = qze_testing::MakeDesktop(kWidth, kHeight, 2, 8);
    Yuv420 typed = desk;
    qze_testing::FillRect(&typed, 20, 20, 12, 10, 20, 128, 128);
    // 30 pictures of a still screen, then someone types.
    for (int i = 0; i < 30; ++i) ASSERT_EQ(enc.Encode(desk), 0) << name;
    ASSERT_EQ(enc.Encode(typed), 0) << name;
    ASSERT_EQ(enc.pictures.size(), 31u) << name;
    int skipped = 0;
    double before = 0;  // the screen as the last picture before a skip run left it
    for (size_t i = 0; i < enc.pictures.size(); ++i) {
      const auto& pic = enc.pictures[i];
      if (pic.frameType == QZE_FRAME_SKIPPED) {
        ++skipped;
        EXPECT_TRUE(pic.bytes.empty()) << name << ": skipped picture " << i << " carries bytes";
        continue;
      }
      const bool afterSkips = i > 0 && enc.pictures[i - 1].frameType == QZE_FRAME_SKIPPED;
      if (afterSkips) {
        EXPECT_LT(pic.bytes.size(), enc.pictures[0].bytes.size() / 20)
            << name << ": picture " << i << " after skipped pictures coded the screen anew";
        if (i + 1 < enc.pictures.size()) {
          EXPECT_GE(Psnr(desk.y, pic.recon.y), before - 0.1)
              << name << ": picture " << i << " after skipped pictures lost the screen's detail";
        }
      } else if (i + 1 < enc.pictures.size()) {
        before = Psnr(desk.y, pic.recon.y);
      }
    }
    // At 10 pictures a second the first 12 pictures of a still run are
    // coded, then up to 11 in a row are skipped (with layers the picture
    // right after the IDR picture does not count as still: one more coded).
    EXPECT_EQ(skipped, layers == 0 ? 11 + 6 : 11 + 5) << name << ": pictures of the still screen skipped";
    EXPECT_NE(enc.pictures.back().frameType, static_cast<uint32_t>(QZE_FRAME_SKIPPED)) << name << ": typing must be coded";
    ExpectDecoderAgrees(name, enc, true);
  }
}

}  // namespace

}  // namespace screen_codec_rate_analysis_test
