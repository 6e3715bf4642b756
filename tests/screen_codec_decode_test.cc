// The closed loop: the project's H.265 decoder reconstructs the screen
// encoder's pictures byte for byte as the encoder reconstructed them, for
// desktop pictures with text at 1280x720 and 1920x1080 and smaller
// pictures with odd CTU counts, with one to four wavefront row threads, in
// quality set 2 (Main) and in the screen-content sets 3 and 4.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/system/qze_encoder.h"
#include "codecs/screen_encoder/testing/h265_test_decoder.h"
#include "codecs/screen_encoder/testing/screen_content.h"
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

// Noise-like pictures: a gradient under independent noise of `amplitude`
// levels (a quarter of it in chroma), so that no intra mode predicts much
// and most coefficients survive a low QP. Full-range noise at QP 1 is more
// than the encoder's own output buffer holds, and it refuses the picture.
Yuv420 MakeNoise(int w, int h, int amplitude, uint32_t seed) {
  Yuv420 p(w, h);
  qze_testing::Lcg rng(seed);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int base = 64 + (x + y) * 96 / (w + h);
      p.y[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(base + static_cast<int>(rng.Next() % amplitude));
    }
  }
  for (uint8_t& v : p.u) v = static_cast<uint8_t>(112 + static_cast<int>(rng.Next() % (amplitude / 4)));
  for (uint8_t& v : p.v) v = static_cast<uint8_t>(112 + static_cast<int>(rng.Next() % (amplitude / 4)));
  return p;
}

// Dense intra pictures at QP 1 to 12 (what the encoder writes for noise or
// fine text at its lowest QPs; 1 is its floor) decode to the encoder's reconstruction: the
// decoder takes every access unit the encoder can write. Its stream buffer
// once held a quarter of the raw picture and refused these with
// QZ265D_ERR_STREAM_TOO_LONG.
TEST(ScreenCodecDecode, DenseIntraPicturesAtTheLowestQpsDecode) {
  constexpr int kW = 256, kH = 192;
  const size_t oldBound = static_cast<size_t>(kW) * kH * 3 / 8;
  bool text = screen_test::HaveTextRendering();
  struct Content {
    const char* name;
    Yuv420 picture;
  };
  std::vector<Content> contents;
  contents.push_back({"noise", MakeNoise(kW, kH, 8, 7)});
  if (text) contents.push_back({"text", screen_test::MakeTextDesktop(kW, kH, 2, 9.0, 5)});
  contents.push_back({"desktop", qze_testing::MakeDesktop(kW, kH, 3, 5)});
  size_t largest = 0;
  for (const Content& content : contents) {
    for (uint8_t qp : {1, 4, 8, 12}) {
      const std::string name = std::string(content.name) + " at QP " + std::to_string(qp);
      EncoderDriver enc;
      QZE_CreateParams p = EncoderDriver::Defaults(kW, kH);
      p.qualitySet = 2;
      p.rcParam.initQP = qp;
      ASSERT_EQ(enc.Open(p), 0) << name;
      ASSERT_EQ(enc.Encode(content.picture), 0) << name;
      ASSERT_EQ(enc.pictures.size(), 1u) << name;
      const std::vector<uint8_t>& au = enc.pictures[0].bytes;
      largest = std::max(largest, au.size());
      h265_test_decoder::Decoder dec(kW, kH, false);
      ASSERT_TRUE(dec.ok()) << name;
      Yuv420 picture;
      bool got = false;
      ASSERT_EQ(dec.Decode(au.data(), static_cast<uint32_t>(au.size()), &picture, &got), 0u)
          << name << " (" << au.size() << " bytes): " << h265_test_decoder::LastLine();
      ASSERT_TRUE(got) << name << ": no picture came out";
      const Yuv420& rec = enc.pictures[0].recon;
      EXPECT_TRUE(picture.y == rec.y) << name << ": luma differs, " << Psnr(rec.y, picture.y) << " dB apart";
      EXPECT_TRUE(picture.u == rec.u && picture.v == rec.v) << name << ": chroma differs";
    }
  }
  EXPECT_GT(largest, oldBound) << "no picture was dense enough to show the bound";
}

}  // namespace

}  // namespace screen_codec_decode_test
