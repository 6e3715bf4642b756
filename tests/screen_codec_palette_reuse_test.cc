// Palette CUs that take over an enclosing palette CU's map, and the palette
// trial that ends a node's search, in the closed loop: intra pictures and P
// pictures of screen content (quality sets 3 and 4, one to four wavefront
// row threads) decode with the project's H.265 decoder to the encoder's own
// reconstruction byte for byte with either on or off; maps really are taken
// over and such CUs are written (plain and transposed scans), cheap
// palette CUs really end searches, and the fast decision refuses palettes
// that would band a soft gradient.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/h265encoder/encoder.h"
#include "codecs/screen_encoder/system/qze_encoder.h"
#include "codecs/screen_encoder/system/qze_encoder_testing.h"
#include "codecs/screen_encoder/testing/h265_test_decoder.h"
#include "codecs/screen_encoder/testing/screen_content.h"
#include "codecs/screen_encoder/testing/screen_session.h"

namespace screen_codec_palette_reuse_test {
namespace {

using qze_testing::EncoderDriver;
using qze_testing::Psnr;
using qze_testing::Yuv420;

struct Counts {
  uint64_t reuses = 0;       // palette evaluations on a taken-over map
  uint64_t reusedCoded = 0;  // such CUs written to the stream
  uint64_t exits = 0;        // nodes a cheap palette CU ended
  uint64_t flatRefusals = 0;  // fast-decision palette CUs refused on flat blocks
  size_t bytes = 0;
  double psnrY = 0;  // mean luma PSNR of the reconstructions
};

// Each 32x32 block holds a different mix: four 16x16 quadrants with their
// own two or three colours (the 32x32 palette holds them all, each quadrant
// uses a few), vertical or horizontal stripes (transposed and plain scans),
// glyph-like strokes over paper, soft gradients (flat blocks a palette would
// band), and a few outliers that end as escapes.
Yuv420 MakeQuadrantMix(int w, int h, uint32_t seed) {
  Yuv420 p(w, h);
  qze_testing::FillRect(&p, 0, 0, w, h, 230, 128, 128);
  qze_testing::Lcg rng(seed);
  for (int by = 0; by + 32 <= h; by += 32) {
    for (int bx = 0; bx + 32 <= w; bx += 32) {
      const uint32_t kind = rng.Next() % 5;
      if (kind == 4) {
        // a soft gradient: flat 8x8 blocks a palette would band
        for (int y = 0; y < 32; ++y) {
          for (int x = 0; x < 32; ++x) p.y[static_cast<size_t>(by + y) * w + bx + x] = static_cast<uint8_t>(90 + (x + y) / 5);
        }
        continue;
      }
      for (int q = 0; q < 4; ++q) {
        const int qx = bx + (q & 1) * 16;
        const int qy = by + (q >> 1) * 16;
        const uint8_t base = static_cast<uint8_t>(20 + 50 * q + (rng.Next() % 8));
        const uint8_t ink = static_cast<uint8_t>(base + 90);
        const uint8_t cb = static_cast<uint8_t>(90 + 20 * q);
        for (int y = 0; y < 16; ++y) {
          for (int x = 0; x < 16; ++x) {
            bool on = false;
            if (kind == 0) on = ((x / 3) & 1) != 0;              // vertical stripes
            if (kind == 1) on = ((y / 3) & 1) != 0;              // horizontal stripes
            if (kind == 2) on = ((x * 7 + y * 3 + q) % 11) < 3;  // scattered strokes
            if (kind == 3) on = x >= 4 && x < 12 && (y == 3 || y == 12 || x == 4);
            p.y[static_cast<size_t>(qy + y) * w + qx + x] = on ? ink : base;
          }
        }
        for (int y = 0; y < 8; ++y) {
          for (int x = 0; x < 8; ++x) {
            const size_t c = static_cast<size_t>(qy / 2 + y) * (w / 2) + qx / 2 + x;
            p.u[c] = cb;
            p.v[c] = static_cast<uint8_t>(200 - 20 * q);
          }
        }
      }
      for (int i = 0; i < 3; ++i) {
        const int x = bx + static_cast<int>(rng.Next() % 32);
        const int y = by + static_cast<int>(rng.Next() % 32);
        p.y[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(rng.Next() & 0xFF);
      }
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
  bool reuse, exit;
};

// Codes the pictures (intra ones where intra says so), decodes every access
// unit and checks it against the encoder's reconstruction.
Counts RunLoop(const LoopCase& c, const std::vector<Yuv420>& pictures, const std::vector<bool>& intra) {
  Counts out;
  EncoderDriver enc;
  QZE_CreateParams p = EncoderDriver::Defaults(c.width, c.height);
  p.qualitySet = c.qualitySet;
  p.wppThreadNum = c.threads;
  p.rcParam.initQP = c.qp;
  EXPECT_EQ(enc.Open(p), 0) << c.name;
  qze::Qz265EncoderObject* core = QZE_CoreForTesting(enc.handle());
  if (core == nullptr) {
    ADD_FAILURE() << c.name << ": no encoder behind the handle";
    return out;
  }
  core->tools.paletteMapReuseOn = c.reuse ? 1 : 0;
  core->tools.paletteEarlyExitOn = c.exit ? 1 : 0;
  for (size_t i = 0; i < pictures.size(); ++i) {
    EXPECT_EQ(enc.Encode(pictures[i], intra[i]), 0) << c.name << ", picture " << i;
  }
  out.reuses = core->paletteMapReuses.load();
  out.reusedCoded = core->paletteReusedMapCusCoded.load();
  out.exits = core->paletteEarlyExits.load();
  out.flatRefusals = core->paletteFlatRefusals.load();
  EXPECT_EQ(enc.pictures.size(), pictures.size()) << c.name;
  h265_test_decoder::ExpectDecodesToReconstruction(enc.pictures, c.width, c.height, true, c.name);
  for (size_t i = 0; i < enc.pictures.size(); ++i) {
    const qze_testing::CodedPicture& coded = enc.pictures[i];
    out.bytes += coded.bytes.size();
    out.psnrY += Psnr(pictures[i].y, coded.recon.y) / static_cast<double>(pictures.size());
  }
  return out;
}

TEST(ScreenCodecPaletteReuse, IntraPicturesDecodeToTheEncodersReconstruction) {
  const LoopCase cases[] = {
      {"set 3, 1 thread, QP 22", 256, 144, 3, 1, 22, true, true},
      {"set 3, 3 threads, QP 32", 320, 192, 3, 3, 32, true, true},
      {"set 3, 2 threads, QP 27, exit off", 256, 144, 3, 2, 27, true, false},
      {"set 3, 1 thread, QP 27", 256, 144, 3, 1, 27, true, true},
      {"set 3, 1 thread, QP 27, reuse off", 256, 144, 3, 1, 27, false, true},
      {"set 3, 1 thread, QP 27, both off", 256, 144, 3, 1, 27, false, false},
      {"set 4, 1 thread, QP 27", 256, 144, 4, 1, 27, true, true},
      {"set 4, 1 thread, QP 27, both off", 256, 144, 4, 1, 27, false, false},
      {"set 4, 4 threads, QP 37", 320, 192, 4, 4, 37, true, true},
      {"set 4, 2 threads, QP 22, exit off", 256, 144, 4, 2, 22, true, false},
  };
  uint64_t exitsWithExitOn = 0;
  uint64_t flatRefusalsOfSet4 = 0;
  for (const LoopCase& c : cases) {
    const std::vector<Yuv420> pictures = {MakeQuadrantMix(c.width, c.height, 3),
                                          MakeQuadrantMix(c.width, c.height, 4)};
    const Counts n = RunLoop(c, pictures, {true, true});
    std::printf("%s: %zu bytes, %.2f dB, %llu maps taken over, %llu such CUs coded, %llu searches ended, "
                "%llu refused on flat blocks\n",
                c.name, n.bytes, n.psnrY, static_cast<unsigned long long>(n.reuses),
                static_cast<unsigned long long>(n.reusedCoded), static_cast<unsigned long long>(n.exits),
                static_cast<unsigned long long>(n.flatRefusals));
    if (c.reuse) {
      EXPECT_GT(n.reusedCoded, 0u) << c.name << ": no CU with a taken-over map reached the stream";
    } else {
      EXPECT_EQ(n.reuses, 0u) << c.name << ": a map was taken over with the reuse switched off";
    }
    if (c.qualitySet == 4) flatRefusalsOfSet4 += n.flatRefusals;
    if (c.exit) {
      exitsWithExitOn += n.exits;
    } else {
      EXPECT_EQ(n.exits, 0u) << c.name << ": a search ended with the early exit switched off";
    }
  }
  // Coarse QPs leave few palette CUs cheap enough; over the table some are.
  EXPECT_GT(exitsWithExitOn, 0u) << "no cheap palette CU ended a search in any case";
  EXPECT_GT(flatRefusalsOfSet4, 0u) << "no set 4 palette CU over the soft gradients was refused";
}

TEST(ScreenCodecPaletteReuse, ScreenSessionPPicturesDecodeToTheEncodersReconstruction) {
  const LoopCase cases[] = {
      {"session, set 3, 1 thread", 320, 192, 3, 1, 30, true, true},
      {"session, set 3, 3 threads", 320, 192, 3, 3, 30, true, true},
      {"session, set 4, 2 threads", 320, 192, 4, 2, 30, true, true},
      {"session, set 4, 4 threads, both off", 320, 192, 4, 4, 30, false, false},
  };
  constexpr int kPictures = 10;
  for (const LoopCase& c : cases) {
    const qze_testing::ScreenSession session(c.width, c.height, kPictures);
    std::vector<Yuv420> pictures;
    std::vector<bool> intra;
    for (int i = 0; i < kPictures; ++i) {
      // New palette-friendly blocks appear in the P pictures too.
      pictures.push_back(i % 3 == 1 ? MakeQuadrantMix(c.width, c.height, 20 + i) : session.Picture(i));
      intra.push_back(i == 0);
    }
    const Counts n = RunLoop(c, pictures, intra);
    std::printf("%s: %zu bytes, %.2f dB, %llu maps taken over, %llu such CUs coded, %llu searches ended\n",
                c.name, n.bytes, n.psnrY, static_cast<unsigned long long>(n.reuses),
                static_cast<unsigned long long>(n.reusedCoded), static_cast<unsigned long long>(n.exits));
    if (c.reuse) { EXPECT_GT(n.reuses, 0u) << c.name << ": no map was taken over"; }
  }
}

}  // namespace
}  // namespace screen_codec_palette_reuse_test
