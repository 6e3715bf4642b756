// Row-level QP control of CBR pictures against the project's H.265 decoder:
// a screen session coded at a rate far below what its scroll and slide
// change cost moves the QP of CTU rows within a picture; in every quality
// set, with 1-4 wavefront threads, a temporal hierarchy and a long-term
// reference, the decoder output equals the encoder's reconstruction byte for
// byte.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/h265encoder/encoder.h"
#include "codecs/screen_encoder/system/qze_encoder.h"
#include "codecs/screen_encoder/system/qze_encoder_testing.h"
#include "codecs/screen_encoder/testing/h265_test_decoder.h"
#include "codecs/screen_encoder/testing/screen_content.h"
#include "codecs/screen_encoder/testing/screen_session.h"

namespace screen_codec_row_qp_test {
namespace {

using qze_testing::EncoderDriver;
using qze_testing::ScreenSession;
using qze_testing::Yuv420;

constexpr int kWidth = 320;
constexpr int kHeight = 192;  // three CTU rows
constexpr int kPictures = 20;

struct Coded {
  int picturesWithRowSteps = 0;  // pictures whose rows left the slice QP
};

// Codes the session in CBR at `kbps`; checks the decoder against the
// reconstruction of every picture.
// layers: temporal layers of a P-picture hierarchy (0: none); longTerm:
// the first picture is kept long-term and the second-last predicts from it.
void CodeAndDecode(const std::string& name, uint32_t qualitySet, uint32_t threads, uint32_t kbps, Coded* out,
                   uint32_t layers = 0, bool longTerm = false) {
  EncoderDriver enc;
  QZE_CreateParams p = EncoderDriver::Defaults(kWidth, kHeight);
  p.qualitySet = qualitySet;
  p.rcParam.rcMode = QZE_RC_CBR;
  p.wppThreadNum = threads;
  if (layers != 0) {
    p.isHierarchical = 1;
    p.temporallayerNum = layers;
  }
  if (longTerm) p.maxLTRFrameNum = 2;
  ASSERT_EQ(enc.Open(p), 0) << name;
  ControlParams ctl = EncoderDriver::Control(kWidth, kHeight);
  ctl.bitRate = kbps;
  ASSERT_EQ(QZE_Control(enc.handle(), &ctl), 0) << name;
  const ScreenSession session(kWidth, kHeight, kPictures);
  const qze::Qz265EncoderObject* core = QZE_CoreForTesting(enc.handle());
  ASSERT_NE(core, nullptr) << name;
  for (int i = 0; i < kPictures; ++i) {
    EncoderDriver::ReferenceControls& next = enc.next;
    next = EncoderDriver::ReferenceControls();
    if (layers != 0) {
      next.isHierarchical = 1;
      next.temporallayerNum = layers;
    }
    if (longTerm && i == 0) next.markLTR = 1;
    if (longTerm && i + 2 == kPictures) {
      next.useLTR = 1;
      next.useLTRPoc = static_cast<int32_t>(enc.pictures[0].poc);
    }
    ASSERT_EQ(enc.Encode(session.Picture(i)), 0) << name << ", picture " << i;
    const qze::SliceEncCtx& s = core->frameEncCtxArray[0].slices[0];
    bool stepped = false;
    for (uint32_t y = 0; s.rowQpOn != 0 && y < s.endCtuRow - s.firstCtuRow; ++y) {
      stepped = stepped || static_cast<int32_t>(s.rowQp[y]) != s.sliceQp;
    }
    out->picturesWithRowSteps += stepped ? 1 : 0;
  }
  ASSERT_EQ(enc.pictures.size(), static_cast<size_t>(kPictures)) << name;
  h265_test_decoder::Decoder dec(kWidth, kHeight, qualitySet >= 3);
  ASSERT_TRUE(dec.ok()) << name;
  for (size_t i = 0; i < enc.pictures.size(); ++i) {
    const auto& pic = enc.pictures[i];
    if (pic.frameType == QZE_FRAME_SKIPPED) continue;
    Yuv420 decoded;
    bool got = false;
    ASSERT_EQ(dec.Decode(pic.bytes.data(), static_cast<uint32_t>(pic.bytes.size()), &decoded, &got), 0u)
        << name << ", picture " << i << ": " << h265_test_decoder::LastLine();
    ASSERT_TRUE(got) << name << ", picture " << i << " did not come out";
    EXPECT_TRUE(decoded.y == pic.recon.y && decoded.u == pic.recon.u && decoded.v == pic.recon.v)
        << name << ", picture " << i << ": decoder output differs from the reconstruction ("
        << qze_testing::Psnr(pic.recon.y, decoded.y) << " dB apart in luma)";
  }
}

TEST(ScreenCodecRowQp, RowsFollowThePictureTargetAndDecodeToTheReconstruction) {
  struct Case {
    const char* name;
    uint32_t qualitySet;
    uint32_t threads;
    uint32_t layers;
    bool longTerm;
  };
  const Case cases[] = {
      {"set 2, 1 row thread", 2, 1, 0, false},
      {"set 2, 2 row threads", 2, 2, 0, false},
      {"set 3, 1 row thread", 3, 1, 0, false},
      {"set 3, 3 row threads", 3, 3, 0, false},
      {"set 4, 2 row threads", 4, 2, 0, false},
      {"set 4, 4 row threads", 4, 4, 0, false},
      {"set 3, 2 row threads, three temporal layers", 3, 2, 3, false},
      {"set 4, 1 row thread, long-term reference", 4, 1, 0, true},
  };
  for (const Case& c : cases) {
    Coded coded;
    CodeAndDecode(c.name, c.qualitySet, c.threads, 60, &coded, c.layers, c.longTerm);
    if (c.threads < 3) {
      // With three CTU rows, rows follow their targets only below the
      // first T rows.
      EXPECT_GT(coded.picturesWithRowSteps, 0) << c.name << ": no picture moved the QP of a row";
    }
  }
}

}  // namespace
}  // namespace screen_codec_row_qp_test
