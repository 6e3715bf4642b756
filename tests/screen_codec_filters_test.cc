// The screen encoder with its in-loop filters (deblocking, SAO) against the
// project's H.265 decoder: the decoder's pictures equal the encoder's
// filtered reconstruction byte for byte for every quality set, one to four
// wavefront row threads, picture sizes that leave partial CTUs on the right
// and bottom, the smallest picture, and for desktop and text content; SAO
// changes the reconstruction (it is really applied) without costing
// quality.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/system/qze_encoder.h"
#include "codecs/screen_encoder/testing/h265_test_decoder.h"
#include "codecs/screen_encoder/testing/screen_content.h"
#include "tests/screen_text_content.h"

namespace screen_codec_filters_test {

using qze_testing::EncoderDriver;
using qze_testing::Psnr;
using qze_testing::Yuv420;

struct FilterCase {
  const char* name;
  int width, height;
  uint32_t qualitySet;
  uint32_t threads;
  uint8_t qp;
  bool sao;
  bool text;
};

// Three pictures: an IDR, the same screen with one window moved, and a
// screen with different text, so the P pictures carry real changes.
std::vector<Yuv420> Session(const FilterCase& c) {
  std::vector<Yuv420> s;
  for (uint32_t seed : {5u, 5u, 6u}) {
    s.push_back(c.text ? screen_test::MakeTextDesktop(c.width, c.height, 3, 13.0, seed)
                       : qze_testing::MakeDesktop(c.width, c.height, 3, seed));
  }
  qze_testing::FillRect(&s[1], c.width / 3, c.height / 4, c.width / 4, c.height / 3, 200, 100, 160);
  return s;
}

struct Coded {
  std::vector<qze_testing::CodedPicture> pictures;
  double psnr = 0;  // mean luma PSNR of the reconstruction against the source
};

Coded EncodeAndDecode(const FilterCase& c) {
  Coded out;
  const std::vector<Yuv420> session = Session(c);
  EncoderDriver enc;
  QZE_CreateParams p = EncoderDriver::Defaults(c.width, c.height);
  p.qualitySet = c.qualitySet;
  p.wppThreadNum = c.threads;
  p.rcParam.initQP = c.qp;
  p.enableSAO = c.sao ? 1 : 0;
  EXPECT_EQ(enc.Open(p), 0) << c.name;
  for (const Yuv420& pic : session) EXPECT_EQ(enc.Encode(pic), 0) << c.name;
  EXPECT_EQ(enc.pictures.size(), session.size()) << c.name;
  if (enc.pictures.size() != session.size()) return out;

  h265_test_decoder::Decoder dec(c.width, c.height, c.qualitySet >= 3);
  EXPECT_TRUE(dec.ok()) << c.name;
  size_t decodedCount = 0;
  for (size_t i = 0; i < enc.pictures.size(); ++i) {
    const std::vector<uint8_t>& au = enc.pictures[i].bytes;
    Yuv420 picture;
    bool got = false;
    EXPECT_EQ(dec.Decode(au.data(), static_cast<uint32_t>(au.size()), &picture, &got), 0u)
        << c.name << ", picture " << i << ": " << h265_test_decoder::LastLine();
    if (!got) continue;
    const Yuv420& rec = enc.pictures[decodedCount].recon;
    EXPECT_TRUE(picture.y == rec.y) << c.name << ", picture " << decodedCount
                                    << ": decoded luma differs from the encoder's filtered reconstruction, "
                                    << Psnr(rec.y, picture.y) << " dB apart";
    EXPECT_TRUE(picture.u == rec.u) << c.name << ", picture " << decodedCount << ": Cb differs";
    EXPECT_TRUE(picture.v == rec.v) << c.name << ", picture " << decodedCount << ": Cr differs";
    out.psnr += Psnr(session[decodedCount].y, rec.y);
    ++decodedCount;
  }
  EXPECT_EQ(decodedCount, enc.pictures.size()) << c.name << ": every picture must come out";
  if (decodedCount > 0) out.psnr /= static_cast<double>(decodedCount);
  out.pictures = std::move(enc.pictures);
  return out;
}

TEST(ScreenCodecFilters, DecoderMatchesFilteredReconstructionForEveryQualitySetAndRowThreadCount) {
  const FilterCase cases[] = {
      {"set 2, 1 thread, partial CTUs", 200, 136, 2, 1, 27, true, false},
      {"set 2, 2 threads", 256, 144, 2, 2, 32, true, false},
      {"set 2, 4 threads, QP 37", 320, 192, 2, 4, 37, true, false},
      {"set 3, 1 thread", 256, 144, 3, 1, 27, true, false},
      {"set 3, 3 threads, partial CTUs", 264, 200, 3, 3, 32, true, false},
      {"set 4, 2 threads", 320, 192, 4, 2, 27, true, false},
      {"set 4, 4 threads, QP 40", 256, 272, 4, 4, 40, true, false},
      {"set 2, last CTU column 16 wide, 2 threads", 80, 200, 2, 2, 30, true, false},
      {"set 4, smallest picture", 80, 80, 4, 1, 30, true, false},
      {"set 3, deblocking only", 256, 144, 3, 2, 32, false, false},
  };
  for (const FilterCase& c : cases) EncodeAndDecode(c);
}

TEST(ScreenCodecFilters, TextDecodesToTheFilteredReconstruction) {
  if (!screen_test::HaveTextRendering()) GTEST_SKIP() << "built without cairo";
  for (uint32_t set = 2; set <= 4; ++set) {
    const std::string name = "text, set " + std::to_string(set);
    EncodeAndDecode({name.c_str(), 320, 192, set, set - 1, 30, true, true});
  }
}

TEST(ScreenCodecFilters, SaoChangesTheReconstructionWithoutLosingQuality) {
  for (uint8_t qp : {27, 37}) {
    const std::string on = "SAO on, QP " + std::to_string(qp);
    const std::string off = "SAO off, QP " + std::to_string(qp);
    const Coded withSao = EncodeAndDecode({on.c_str(), 320, 192, 2, 2, qp, true, false});
    const Coded without = EncodeAndDecode({off.c_str(), 320, 192, 2, 2, qp, false, false});
    ASSERT_FALSE(withSao.pictures.empty());
    ASSERT_FALSE(without.pictures.empty());
    EXPECT_FALSE(withSao.pictures[0].recon.y == without.pictures[0].recon.y)
        << on << ": SAO left the intra picture's luma as deblocked";
    EXPECT_GT(withSao.psnr, without.psnr - 0.05)
        << on << ": SAO lost quality (" << withSao.psnr << " dB against " << without.psnr << " dB)";
    RecordProperty("sao_gain_db_qp" + std::to_string(qp), std::to_string(withSao.psnr - without.psnr));
  }
}

}  // namespace screen_codec_filters_test
