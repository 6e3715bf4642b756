// Block copy in the screen-content sets, end to end: the CTU types of a P
// picture keep block copy and palette out of CTUs that are static or whose
// change is motion, and 8x8 CUs of intra pictures coded as two 4x8 or two
// 8x4 block copies, with searched or merged vectors, decode with the
// project's H.265 decoder to the encoder's own reconstruction byte for
// byte, over one to four wavefront row threads.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/h265encoder/block_classification.h"
#include "codecs/screen_encoder/h265encoder/encoder.h"
#include "codecs/screen_encoder/system/qze_encoder.h"
#include "codecs/screen_encoder/system/qze_encoder_testing.h"
#include "codecs/screen_encoder/testing/h265_test_decoder.h"
#include "codecs/screen_encoder/testing/screen_content.h"
#include "codecs/screen_encoder/testing/screen_session.h"

namespace screen_codec_block_copy_test {
namespace {

using qze_testing::EncoderDriver;
using qze_testing::Psnr;
using qze_testing::Yuv420;

// What the maps of the coded pictures hold, read right after each picture.
struct MapCounts {
  uint64_t sccUnitsInSkippedCtus = 0;  // block-copy or palette 4x4 units in static or active CTUs
  uint64_t sccUnitsElsewhere = 0;      // the same in the other CTUs of P pictures
  uint64_t skippingCtus = 0;           // static or active CTUs of P pictures
  uint64_t splitBlockCopies = 0;       // 8x8 block-copy CUs whose two PUs carry different vectors
  uint64_t mergedPartitionPus = 0;     // merged PUs of such CUs (the encoder's count)
  uint64_t flatUnitShortcuts = 0;      // 16x16 block copies over flat units left unpriced
};

bool IsBlockCopy(const qze::FrameEncCtx* frame, uint8_t mode, const qze::MvField& m) {
  return mode == qze::kPredInter && m.refIdx[0] >= 0 && m.refPoc[0] == frame->pocRel;
}

// Reads the picture just coded from the encoder's maps: its CTU types come
// from the analysis of that picture, which stays until the next one.
void CountPicture(qze::Qz265EncoderObject* core, MapCounts* out) {
  const qze::FrameEncCtx* frame = &core->frameEncCtxArray[0];
  const qze::RecFrameBuffer* rec = frame->recFrame;
  const bool intra = qze::IsIntraFrame(frame->frameType);
  const int32_t ctus = core->ctuCols * core->ctuRows;
  for (int32_t c = 0; c < ctus; ++c) {
    const int32_t type = intra ? 0 : qze::GetCtuTypeBeforeRc(frame, c);
    const bool skipping = type == qze::kCtuTypeActive || type == qze::kCtuTypeStatic;
    if (skipping) ++out->skippingCtus;
    const uint8_t* modes = rec->predMode + c * qze::kUnitsPerCtu;
    const qze::MvField* mv = rec->motion + c * qze::kUnitsPerCtu;
    const uint8_t* depth = rec->depth + c * qze::kUnitsPerCtu;
    for (int32_t z = 0; z < qze::kUnitsPerCtu; ++z) {
      const bool scc = modes[z] == qze::kPredPalette || IsBlockCopy(frame, modes[z], mv[z]);
      if (!intra && scc) ++(skipping ? out->sccUnitsInSkippedCtus : out->sccUnitsElsewhere);
    }
    for (int32_t z = 0; z < qze::kUnitsPerCtu; z += 4) {
      if (depth[z] != 3) continue;
      bool all = true;
      for (int32_t i = 0; i < 4; ++i) all = all && IsBlockCopy(frame, modes[z + i], mv[z + i]);
      if (all && (mv[z].mv[0] != mv[z + 1].mv[0] || mv[z].mv[0] != mv[z + 2].mv[0])) ++out->splitBlockCopies;
    }
  }
}

struct LoopCase {
  const char* name;
  uint32_t qualitySet;
  uint32_t threads;
  uint32_t qp;
  uint32_t layers;  // temporal layers, 0 without a hierarchy
};

// Encodes the pictures (all intra when allIntra), counts the maps after
// each picture, decodes every access unit and checks each decoded picture
// against the encoder's reconstruction.
MapCounts RunLoop(const LoopCase& c, const std::vector<Yuv420>& pictures, bool allIntra) {
  MapCounts counts;
  const int w = pictures[0].width;
  const int h = pictures[0].height;
  QZE_CreateParams p = EncoderDriver::Defaults(w, h);
  p.qualitySet = c.qualitySet;
  p.wppThreadNum = c.threads;
  p.rcParam.initQP = c.qp;
  if (c.layers != 0) {
    p.isHierarchical = 1;
    p.temporallayerNum = c.layers;
  }
  EncoderDriver enc;
  EXPECT_EQ(enc.Open(p), 0) << c.name;
  qze::Qz265EncoderObject* core = QZE_CoreForTesting(enc.handle());
  if (core == nullptr) {
    ADD_FAILURE() << c.name << ": no encoder behind the handle";
    return counts;
  }
  core->tools.sccInterPicturesOn = 1;
  for (size_t i = 0; i < pictures.size(); ++i) {
    enc.next = EncoderDriver::ReferenceControls();
    if (c.layers != 0) {
      enc.next.isHierarchical = 1;
      enc.next.temporallayerNum = c.layers;
    }
    EXPECT_EQ(enc.Encode(pictures[i], allIntra), 0) << c.name << ", picture " << i;
    CountPicture(core, &counts);
  }
  counts.mergedPartitionPus = core->ibcMergedPartitionPus.load();
  counts.flatUnitShortcuts = core->ibcFlatUnitShortcuts.load();
  EXPECT_EQ(enc.pictures.size(), pictures.size()) << c.name;
  h265_test_decoder::ExpectDecodesToReconstruction(enc.pictures, w, h, true, c.name);
  return counts;
}

// Glyph rows: forty made-up 4x8 letters of three grey levels, repeated
// along lines that sit on the 8x8 grid, so an 8x8 CU holds two letters:
// each is found again in many earlier places, the pair rarely, and nothing
// but an exact copy predicts a letter well.
Yuv420 GlyphRows(int w, int h, uint32_t seed, int rowStep = 16) {
  Yuv420 p(w, h);
  qze_testing::FillRect(&p, 0, 0, w, h, 230, 128, 128);
  qze_testing::Lcg rng(seed);
  static const uint8_t kLevels[3] = {20, 120, 230};
  uint8_t glyphs[40][32];
  for (auto& g : glyphs) {
    for (uint8_t& v : g) v = kLevels[rng.Next() % 3];
  }
  for (int y0 = 8; y0 + 8 <= h; y0 += rowStep) {
    for (int x0 = 0; x0 + 4 <= w; x0 += 4) {
      const uint8_t* g = glyphs[rng.Next() % 40];
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 4; ++x) p.y[static_cast<size_t>(y0 + y) * w + x0 + x] = g[y * 4 + x];
      }
    }
  }
  return p;
}

// Lines of letters appearing on a page one line every other picture: the
// pictures in between are static against the previous picture, but in a
// temporal hierarchy they predict from an older one that lacks the newest
// line, so without the CTU types their changed CTUs would try block copy and
// palette.
std::vector<Yuv420> RevealedLines(int w, int h, int count) {
  const Yuv420 page = GlyphRows(w, h, 17);
  std::vector<Yuv420> pictures;
  for (int i = 0; i < count; ++i) {
    Yuv420 p = page;
    const int shownBottom = 8 + 16 * (1 + (i + 1) / 2);
    if (shownBottom < h) qze_testing::FillRect(&p, 0, shownBottom, w, h - shownBottom, 230, 128, 128);
    pictures.push_back(std::move(p));
  }
  return pictures;
}

TEST(ScreenCodecBlockCopy, StaticAndActiveCtusOfPPicturesTryNoBlockCopyOrPalette) {
  const qze_testing::ScreenSession session(256, 192, 20);
  std::vector<Yuv420> sessionPictures;
  for (int i = 0; i < 20; ++i) sessionPictures.push_back(session.Picture(i));
  const std::vector<Yuv420> revealed = RevealedLines(256, 144, 9);
  struct Case {
    LoopCase loop;
    const std::vector<Yuv420>* pictures;
  };
  const Case cases[] = {
      {{"session, set 3, one row thread", 3, 1, 30, 0}, &sessionPictures},
      {{"session, set 4, four row threads", 4, 4, 30, 0}, &sessionPictures},
      {{"revealed lines, set 3, three-layer hierarchy, two row threads", 3, 2, 30, 3}, &revealed},
      {{"revealed lines, set 4, two-layer hierarchy, three row threads", 4, 3, 30, 2}, &revealed},
  };
  for (const Case& c : cases) {
    const MapCounts m = RunLoop(c.loop, *c.pictures, false);
    EXPECT_GT(m.skippingCtus, 0u) << c.loop.name << ": no static or active CTU";
    EXPECT_GT(m.sccUnitsElsewhere, 0u) << c.loop.name << ": no block-copy or palette CU in any changed CTU";
    EXPECT_EQ(m.sccUnitsInSkippedCtus, 0u)
        << c.loop.name << ": block-copy or palette CUs were coded in static or active CTUs";
  }
}

TEST(ScreenCodecBlockCopy, EightByFourAndFourByEightBlockCopiesDecodeToTheReconstruction) {
  std::vector<Yuv420> pictures;
  // Dense lines make the letters above a CU two different PUs, so each PU's
  // merge list differs from its CU's.
  for (uint32_t seed : {5u, 11u}) pictures.push_back(GlyphRows(256, 144, seed, 8));
  const LoopCase cases[] = {
      {"set 3, one row thread", 3, 1, 22, 0},
      {"set 3, two row threads", 3, 2, 22, 0},
      {"set 3, four row threads", 3, 4, 22, 0},
  };
  for (const LoopCase& c : cases) {
    const MapCounts m = RunLoop(c, pictures, true);
    EXPECT_GT(m.splitBlockCopies, 0u) << c.name << ": no 8x8 CU was coded as two block-copy PUs";
    // A letter's neighbour often carries the very vector the letter needs:
    // the decoder must build the same list for each PU and take the same
    // candidate.
    EXPECT_GT(m.mergedPartitionPus, 0u) << c.name << ": no PU of a two-PU block copy was coded as merge";
  }
}

TEST(ScreenCodecBlockCopy, FlatUnitsLeaveCostlyBlockCopiesUnpricedInFastDecisions) {
  // Glyph lines with flat gaps between them: many 16x16 CUs hold a flat 8x8
  // unit beside letters no copy predicts cheaply. The fast decision (set 4)
  // keeps such a CU's vector without pricing it; the CU the picture codes
  // must still be one the decoder rebuilds exactly.
  std::vector<Yuv420> pictures;
  for (uint32_t seed : {3u, 9u}) pictures.push_back(GlyphRows(256, 144, seed));
  const LoopCase cases[] = {
      {"set 4, one row thread", 4, 1, 27, 0},
      {"set 4, three row threads", 4, 3, 27, 0},
  };
  for (const LoopCase& c : cases) {
    const MapCounts m = RunLoop(c, pictures, true);
    EXPECT_GT(m.flatUnitShortcuts, 0u) << c.name << ": no block copy over a flat unit was left unpriced";
  }
  const LoopCase full = {"set 3 (full decisions)", 3, 1, 27, 0};
  EXPECT_EQ(RunLoop(full, pictures, true).flatUnitShortcuts, 0u)
      << "the shortcut belongs to the fast decision only";
}

}  // namespace
}  // namespace screen_codec_block_copy_test
