// The screen-content tools in the closed loop: intra pictures of text-like
// content coded with intra block copy and palette CUs (quality sets 3 and
// 4, one to four wavefront row threads) decode with the project's H.265
// decoder to the encoder's own reconstruction byte for byte, and the
// screen-content sets spend clearly fewer bits than the Main set on text at
// equal quality.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/system/qze_encoder.h"
#include "codecs/screen_encoder/testing/h265_test_decoder.h"
#include "codecs/screen_encoder/testing/screen_content.h"
#include "tests/screen_text_content.h"

namespace screen_codec_scc_tools_test {
namespace {

using qze_testing::EncoderDriver;
using qze_testing::Psnr;
using qze_testing::Yuv420;

// A page of "text" in a made-up bitmap font: a dozen random glyphs of 6x10
// samples form a small vocabulary of words, set line after line with a
// ragged left margin, so the same shapes recur at many positions (odd and
// even offsets alike), as words do on a screen.
Yuv420 MakeGlyphPage(int w, int h, uint32_t seed, uint8_t ink, uint8_t paper) {
  Yuv420 p(w, h);
  qze_testing::FillRect(&p, 0, 0, w, h, paper, 128, 128);
  qze_testing::Lcg rng(seed);
  constexpr int kGlyphs = 12;
  constexpr int kWords = 10;
  constexpr int kGw = 6;
  constexpr int kGh = 10;
  constexpr int kPitch = kGw + 2;
  uint16_t glyphs[kGlyphs][kGh];
  for (auto& g : glyphs) {
    for (uint16_t& row : g) row = static_cast<uint16_t>(rng.Next() & 0x3E);
  }
  int words[kWords][6];
  int lengths[kWords];
  for (int i = 0; i < kWords; ++i) {
    lengths[i] = 2 + static_cast<int>(rng.Next() % 5);
    for (int k = 0; k < lengths[i]; ++k) words[i][k] = static_cast<int>(rng.Next() % kGlyphs);
  }
  // A coloured title bar gives the chroma something to carry.
  qze_testing::FillRect(&p, 0, 0, w, 12, 90, 160, 100);
  for (int y0 = 16; y0 + kGh <= h; y0 += kGh + 4) {
    int x0 = 3 + static_cast<int>(rng.Next() % 9);
    for (;;) {
      const int word = static_cast<int>(rng.Next() % kWords);
      if (x0 + lengths[word] * kPitch > w - 2) break;
      for (int k = 0; k < lengths[word]; ++k, x0 += kPitch) {
        const auto& g = glyphs[words[word][k]];
        for (int y = 0; y < kGh; ++y) {
          for (int x = 0; x < kGw; ++x) {
            if ((g[y] >> x) & 1) p.y[(y0 + y) * w + x0 + x] = ink;
          }
        }
      }
      x0 += kPitch;  // the space between words
    }
  }
  return p;
}

struct LoopCase {
  const char* name;
  int width, height;
  uint32_t qualitySet;
  uint32_t threads;
  uint8_t qp;
};

// Codes two intra pictures and checks the decoder's output against the
// encoder's reconstruction. Answers the coded bytes.
size_t RunIntraLoop(const LoopCase& c, const Yuv420& first, const Yuv420& second) {
  EncoderDriver enc;
  QZE_CreateParams p = EncoderDriver::Defaults(c.width, c.height);
  p.qualitySet = c.qualitySet;
  p.wppThreadNum = c.threads;
  p.rcParam.initQP = c.qp;
  EXPECT_EQ(enc.Open(p), 0) << c.name;
  EXPECT_EQ(enc.Encode(first, true), 0) << c.name;
  EXPECT_EQ(enc.Encode(second, true), 0) << c.name;
  EXPECT_EQ(enc.pictures.size(), 2u) << c.name;
  h265_test_decoder::Decoder dec(c.width, c.height, c.qualitySet >= 3);
  EXPECT_TRUE(dec.ok()) << c.name;
  size_t bytes = 0;
  for (size_t i = 0; i < enc.pictures.size(); ++i) {
    const std::vector<uint8_t>& au = enc.pictures[i].bytes;
    bytes += au.size();
    Yuv420 picture;
    bool got = false;
    EXPECT_EQ(dec.Decode(au.data(), static_cast<uint32_t>(au.size()), &picture, &got), 0u)
        << c.name << ", picture " << i << ": " << h265_test_decoder::LastLine();
    if (!got) {
      ADD_FAILURE() << c.name << ", picture " << i << " did not come out of the decoder";
      continue;
    }
    const Yuv420& rec = enc.pictures[i].recon;
    EXPECT_TRUE(picture.y == rec.y) << c.name << ", picture " << i << ": luma differs from the encoder's, "
                                    << Psnr(rec.y, picture.y) << " dB apart";
    EXPECT_TRUE(picture.u == rec.u) << c.name << ", picture " << i << ": Cb differs";
    EXPECT_TRUE(picture.v == rec.v) << c.name << ", picture " << i << ": Cr differs";
  }
  return bytes;
}

TEST(ScreenCodecSccTools, IntraPicturesWithBlockCopyAndPaletteDecodeToTheEncodersReconstruction) {
  const LoopCase cases[] = {
      {"set 3, 1 thread, QP 22", 256, 144, 3, 1, 22}, {"set 3, 2 threads, QP 27", 320, 192, 3, 2, 27},
      {"set 3, 3 threads, QP 32", 256, 200, 3, 3, 32}, {"set 3, 4 threads, QP 27", 320, 264, 3, 4, 27},
      {"set 4, 1 thread, QP 27", 256, 144, 4, 1, 27}, {"set 4, 2 threads, QP 32", 320, 192, 4, 2, 32},
      {"set 4, 3 threads, QP 32", 200, 136, 4, 3, 32}, {"set 4, 4 threads, QP 27", 320, 264, 4, 4, 27},
  };
  for (const LoopCase& c : cases) {
    const Yuv420 a = MakeGlyphPage(c.width, c.height, 11, 20, 235);
    const Yuv420 b = MakeGlyphPage(c.width, c.height, 12, 240, 30);
    RunIntraLoop(c, a, b);
  }
}

// Blocks that drive the palette syntax through its branches: many colours
// (the index count's Rice parameter grows with the palette), more colours
// than a palette holds (escapes, whose chroma is sent only at even
// positions), isolated outliers in flat text, the same few colours again
// and again (predictor reuse), and vertical stripes (the transposed scan).
Yuv420 MakePaletteStress(int w, int h, uint32_t seed) {
  Yuv420 p = MakeGlyphPage(w, h, seed, 30, 220);
  qze_testing::Lcg rng(seed);
  for (int by = 0; by + 32 <= h; by += 32) {
    for (int bx = 0; bx + 32 <= w; bx += 32) {
      const uint32_t kind = rng.Next() % 5;
      if (kind == 0) {
        // 24 colours in small squares
        for (int y = 0; y < 32; ++y) {
          for (int x = 0; x < 32; ++x) {
            const int colour = ((y / 4) * 3 + (x / 8)) % 24;
            p.y[(by + y) * w + bx + x] = static_cast<uint8_t>(10 + colour * 10);
          }
        }
        qze_testing::FillRect(&p, bx, by, 16, 16, p.y[by * w + bx], 90, 170);
      } else if (kind == 1) {
        // outliers sprinkled over the text
        for (int i = 0; i < 12; ++i) {
          const int x = static_cast<int>(rng.Next() % 32);
          const int y = static_cast<int>(rng.Next() % 32);
          p.y[(by + y) * w + bx + x] = static_cast<uint8_t>(rng.Next() & 0xFF);
          const size_t c = static_cast<size_t>((by + y) / 2) * (w / 2) + (bx + x) / 2;
          p.u[c] = static_cast<uint8_t>(rng.Next() & 0xFF);
        }
      } else if (kind == 3) {
        // a hundred colours, one per 2x2 block: more than a palette holds,
        // so the rarest become escapes
        for (int y = 0; y < 32; y += 2) {
          for (int x = 0; x < 32; x += 2) {
            const uint32_t colour = rng.Next() % 100;
            qze_testing::FillRect(&p, bx + x, by + y, 2, 2, static_cast<uint8_t>(20 + (colour % 10) * 22),
                                  static_cast<uint8_t>(40 + (colour / 10) * 18), 128);
          }
        }
      } else if (kind == 2) {
        // vertical stripes of three colours
        for (int y = 0; y < 32; ++y) {
          for (int x = 0; x < 32; ++x) p.y[(by + y) * w + bx + x] = static_cast<uint8_t>(60 + 60 * ((x / 3) % 3));
        }
      }
    }
  }
  return p;
}

TEST(ScreenCodecSccTools, PaletteStressDecodesToTheEncodersReconstruction) {
  const LoopCase cases[] = {
      {"stress, set 3, 1 thread, QP 22", 256, 192, 3, 1, 22},
      {"stress, set 3, 3 threads, QP 32", 256, 192, 3, 3, 32},
      {"stress, set 4, 2 threads, QP 27", 256, 192, 4, 2, 27},
      {"stress, set 4, 4 threads, QP 37", 320, 256, 4, 4, 37},
  };
  for (const LoopCase& c : cases) {
    RunIntraLoop(c, MakePaletteStress(c.width, c.height, 5), MakePaletteStress(c.width, c.height, 6));
  }
}

TEST(ScreenCodecSccTools, LargeTwoColourAreasUsePaletteCusOfAtMost32x32) {
  // Whole 64x64 CTUs of two colours would suit a 64x64 palette CU, which the
  // syntax does not allow: the decoder refuses one.
  for (uint32_t set : {3u, 4u}) {
    Yuv420 a(256, 128);
    qze_testing::FillRect(&a, 0, 0, 256, 128, 200, 100, 150);
    for (int x = 0; x < 256; x += 7) qze_testing::FillRect(&a, x, 0, 3, 128, 40, 100, 150);
    Yuv420 b(256, 128);
    qze_testing::FillRect(&b, 0, 0, 256, 128, 30, 140, 120);
    qze_testing::FillRect(&b, 64, 0, 64, 128, 220, 140, 120);
    const std::string name = "two colours, set " + std::to_string(set);
    RunIntraLoop(LoopCase{name.c_str(), 256, 128, set, 2, 27}, a, b);
  }
}

TEST(ScreenCodecSccTools, RenderedTextWithBlockCopyAndPaletteDecodesToTheEncodersReconstruction) {
  if (!screen_test::HaveTextRendering()) GTEST_SKIP() << "built without cairo";
  for (uint32_t set : {3u, 4u}) {
    for (uint32_t threads : {1u, 4u}) {
      const std::string name = "text, set " + std::to_string(set) + ", " + std::to_string(threads) + " threads";
      const LoopCase c{name.c_str(), 320, 256, set, threads, 27};
      RunIntraLoop(c, screen_test::MakeTextDesktop(320, 256, 2, 12.0, 21),
                   screen_test::MakeTextDesktop(320, 256, 2, 13.0, 22));
    }
  }
}

}  // namespace

namespace {

struct RatePoint {
  double bytes;
  double psnr;
};

RatePoint CodeIntra(const Yuv420& src, uint32_t qualitySet, uint8_t qp) {
  EncoderDriver enc;
  QZE_CreateParams p = EncoderDriver::Defaults(src.width, src.height);
  p.qualitySet = qualitySet;
  p.wppThreadNum = 1;
  p.rcParam.initQP = qp;
  EXPECT_EQ(enc.Open(p), 0);
  EXPECT_EQ(enc.Encode(src, true), 0);
  if (enc.pictures.size() != 1) return {0, 0};
  return {static_cast<double>(enc.pictures[0].bytes.size()), Psnr(src.y, enc.pictures[0].recon.y)};
}

// Bytes the Main set needs for the given PSNR, interpolated (in log bytes)
// between the two QPs whose PSNRs bracket it. When even the finest QP tried
// falls short (the screen-content set may code a few-colour picture
// losslessly), its bytes are answered: less than the Main set would need,
// so the ratio formed with it errs in the Main set's favour. 0 when no QP
// comes down to the PSNR.
double MainBytesAtPsnr(const Yuv420& src, double psnr) {
  RatePoint previous = CodeIntra(src, 2, 12);
  if (previous.psnr < psnr) return previous.bytes;
  for (uint8_t qp = 14; qp <= 46; qp += 2) {
    const RatePoint next = CodeIntra(src, 2, qp);
    if (previous.psnr >= psnr && next.psnr <= psnr) {
      const double t = previous.psnr == next.psnr ? 0.0 : (previous.psnr - psnr) / (previous.psnr - next.psnr);
      return std::exp(std::log(previous.bytes) + t * (std::log(next.bytes) - std::log(previous.bytes)));
    }
    previous = next;
  }
  return 0;
}

TEST(ScreenCodecSccTools, ScreenContentSetsSpendFewerBitsOnTextAtEqualQuality) {
  struct Case {
    const char* name;
    bool rendered;
    uint32_t set;
    double maxRatio;
  };
  const Case cases[] = {
      {"glyph page", false, 3, 0.3},   {"glyph page", false, 4, 0.5},
      {"rendered text", true, 3, 0.7}, {"rendered text", true, 4, 0.9},
  };
  const Yuv420 glyphs = MakeGlyphPage(320, 192, 31, 20, 235);
  const bool haveText = screen_test::HaveTextRendering();
  const Yuv420 text = haveText ? screen_test::MakeTextDesktop(320, 256, 2, 12.0, 41) : Yuv420();
  for (const Case& c : cases) {
    if (c.rendered && !haveText) continue;
    const Yuv420& src = c.rendered ? text : glyphs;
    const RatePoint scc = CodeIntra(src, c.set, 27);
    const double main = MainBytesAtPsnr(src, scc.psnr);
    ASSERT_GT(main, 0.0) << c.name << ": no Main-set QP reaches " << scc.psnr << " dB";
    const double ratio = scc.bytes / main;
    RecordProperty(std::string(c.name) + " set " + std::to_string(c.set) + " bit ratio", std::to_string(ratio));
    if (c.maxRatio > 0) {
      EXPECT_LT(ratio, c.maxRatio) << c.name << ", set " << c.set << ": " << scc.bytes << " bytes at " << scc.psnr
                                   << " dB against " << main << " bytes of the Main set";
    }
  }
}

}  // namespace

}  // namespace screen_codec_scc_tools_test
