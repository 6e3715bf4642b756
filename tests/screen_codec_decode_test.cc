// The closed loop: the project's H.265 decoder reconstructs the screen
// encoder's pictures byte for byte as the encoder reconstructed them, for
// desktop pictures with text at 1280x720 and 1920x1080 and smaller
// pictures with odd CTU counts, with one to four wavefront row threads, in
// quality set 2 (Main) and in the screen-content sets 3 and 4.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/system/qze_encoder.h"
#include "codecs/screen_encoder/testing/screen_content.h"
#include "tests/h265_test_decoder.h"
#include "tests/screen_text_content.h"

namespace screen_codec_decode_test {
namespace {

using qze_testing::EncoderDriver;
using qze_testing::Psnr;
using qze_testing::Yuv420;

struct Case {
  const char* name;
  int width, height;
  uint32_t qualitySet;
  uint32_t threads;
  uint8_t qp;
  bool text;
};

void RunLoop(const Case& c) {
  const Yuv420 first = c.text ? screen_test::MakeTextDesktop(c.width, c.height, 3, 13.0, 3)
                              : qze_testing::MakeDesktop(c.width, c.height, 3, 3);
  const Yuv420 second = c.text ? screen_test::MakeTextDesktop(c.width, c.height, 3, 13.0, 4)
                               : qze_testing::MakeDesktop(c.width, c.height, 3, 4);
  EncoderDriver enc;
  QZE_CreateParams p = EncoderDriver::Defaults(c.width, c.height);
  p.qualitySet = c.qualitySet;
  p.wppThreadNum = c.threads;
  p.rcParam.initQP = c.qp;
  ASSERT_EQ(enc.Open(p), 0) << c.name;
  ASSERT_EQ(enc.Encode(first), 0) << c.name;
  ASSERT_EQ(enc.Encode(second), 0) << c.name;
  ASSERT_EQ(enc.pictures.size(), 2u) << c.name;

  h265_test_decoder::Decoder dec(c.width, c.height, c.qualitySet >= 3);
  ASSERT_TRUE(dec.ok()) << c.name;
  std::vector<Yuv420> decoded;
  for (size_t i = 0; i < enc.pictures.size(); ++i) {
    const std::vector<uint8_t>& au = enc.pictures[i].bytes;
    Yuv420 picture;
    bool got = false;
    EXPECT_EQ(dec.Decode(au.data(), static_cast<uint32_t>(au.size()), &picture, &got), 0u)
        << c.name << ", picture " << i << ": " << h265_test_decoder::LastLine();
    if (got) decoded.push_back(std::move(picture));
  }
  ASSERT_EQ(decoded.size(), enc.pictures.size()) << c.name << ": every picture must come out";
  for (size_t i = 0; i < decoded.size(); ++i) {
    const Yuv420& rec = enc.pictures[i].recon;
    EXPECT_TRUE(decoded[i].y == rec.y) << c.name << ", picture " << i << ": luma differs from the encoder's, "
                                       << Psnr(rec.y, decoded[i].y) << " dB apart";
    EXPECT_TRUE(decoded[i].u == rec.u) << c.name << ", picture " << i << ": Cb differs";
    EXPECT_TRUE(decoded[i].v == rec.v) << c.name << ", picture " << i << ": Cr differs";
  }
}

TEST(ScreenCodecDecode, SmallPicturesDecodeToTheEncodersReconstruction) {
  const Case cases[] = {
      {"set 2, 1 thread", 200, 136, 2, 1, 27, false},  {"set 2, 2 threads", 256, 200, 2, 2, 22, false},
      {"set 2, 3 threads", 136, 264, 2, 3, 32, false}, {"set 2, 4 threads", 320, 264, 2, 4, 17, false},
      {"set 3, 2 threads", 192, 128, 3, 2, 27, false}, {"set 4, 1 thread", 192, 136, 4, 1, 27, false},
  };
  for (const Case& c : cases) RunLoop(c);
}

TEST(ScreenCodecDecode, TextAt720pAnd1080pDecodesToTheEncodersReconstruction) {
  if (!screen_test::HaveTextRendering()) GTEST_SKIP() << "built without cairo";
  for (uint32_t threads = 1; threads <= 3; ++threads) {
    const std::string name = "1280x720, " + std::to_string(threads) + " row threads";
    RunLoop({name.c_str(), 1280, 720, 2, threads, 22, true});
  }
  RunLoop({"1920x1080, 4 row threads", 1920, 1080, 2, 4, 22, true});
}

}  // namespace

}  // namespace screen_codec_decode_test
