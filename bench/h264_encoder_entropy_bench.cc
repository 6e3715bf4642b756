// H.264 encoder entropy coding on its hot paths: CABAC regular and bypass
// bins per second, and whole macroblocks through the CABAC and CAVLC
// writers (a P macroblock with residual in every block, an intra 4x4
// macroblock).
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "codecs/h264_encoder/entropy/qz264e_cabac.h"
#include "codecs/h264_encoder/entropy/qz264e_cabac_mb.h"
#include "codecs/h264_encoder/entropy/qz264e_cavlc_mb.h"
#include "codecs/h264_encoder/interface/qz264e_context.h"

namespace {

using namespace qz264e;

// Each benchmark writes into its own 4 MiB buffer, large enough that restarting the writer is rare
// next to the coding being timed.
constexpr size_t kSliceBytes = 1 << 22;

// Regular bins over a few dozen contexts with skewed statistics, the mix of a
// residual-heavy slice. The coder restarts when its buffer fills.
void BM_CabacBins(benchmark::State& state) {
  std::vector<uint8_t> buf(kSliceBytes);
  // Contexts and bins are drawn before the timed loop, so the generator costs nothing there, and
  // the fixed seed repeats the same sequence on every run.
  std::mt19937 rng(1);
  // The size must stay a power of two, because the loop wraps its index with a mask: 65535 + 1
  // gives 65536, and 65536 & 65535 is 0.
  std::vector<uint8_t> bins(1 << 16);
  std::vector<uint16_t> ctx(bins.size());
  for (size_t i = 0; i < bins.size(); ++i) {
    // Contexts run from 105 to 152, and about one bin in five is 1.
    ctx[i] = static_cast<uint16_t>(105 + rng() % 48);
    bins[i] = (rng() % 100) < 20;
  }
  CabacCoder cb;
  QZ264E_CabacContextInit(&cb, SLICE_TYPE_P, 26, 0);
  QZ264E_CabacEncodeInit(&cb, buf.data() + 1, buf.data() + buf.size());
  size_t i = 0;
  for (auto _ : state) {
    QZ264E_CabacEncodeDecision(&cb, ctx[i], bins[i]);
    i = (i + 1) & (bins.size() - 1);
    if (cb.pCur > buf.data() + buf.size() - 64) QZ264E_CabacEncodeInit(&cb, buf.data() + 1, buf.data() + buf.size());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CabacBins);

void BM_CabacBypassBins(benchmark::State& state) {
  std::vector<uint8_t> buf(kSliceBytes);
  CabacCoder cb;
  QZ264E_CabacEncodeInit(&cb, buf.data() + 1, buf.data() + buf.size());
  uint32_t x = 0x12345678;
  for (auto _ : state) {
    // The multiplier and increment are both odd, so the lowest bit of x merely alternates; the top
    // bit is coded because it varies far less regularly.
    x = x * 1664525u + 1013904223u;
    QZ264E_CabacEncodeBypass(&cb, static_cast<int32_t>(x >> 31));
    if (cb.pCur > buf.data() + buf.size() - 64) QZ264E_CabacEncodeInit(&cb, buf.data() + 1, buf.data() + buf.size());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CabacBypassBins);

// An encoder context holding a P_L0 16x16 macroblock (range 0 = 0) or an
// I_4x4 macroblock in an I slice (1), with levels in every block.
std::unique_ptr<QZ264ENCODER> Macroblock(int64_t kind) {
  auto enc = std::make_unique<QZ264ENCODER>();
  std::memset(enc.get(), 0, sizeof(QZ264ENCODER));
  // Static because the returned context keeps raw pointers to it; all contexts share it, and each
  // call writes the same values again.
  static QZ264E_MbInfo info[2] = {};
  info[0].iType = P_L0;
  info[0].iCbp = 0x2F;
  info[1].iType = I_4x4;
  info[1].iCbp = 0x1F;
  info[1].iChromaPredMode = 1;
  enc->pMbInfoCur = info;
  enc->pMbInfoPrev = info;
  QZ264E_MbState& mb = enc->stMb;
  mb.iMbX = 1;
  mb.iNeighbour = MB_LEFT | MB_TOP;
  mb.iCbpLuma = 15;
  mb.iCbpChroma = 2;
  // 0x2F is luma 15 plus chroma 2 << 4, that is 15 + 32 = 47, so it must change together with the
  // two fields above.
  mb.iCbp = 0x2F | CBP_CB_DC | CBP_CR_DC;
  mb.iQp = 28;
  mb.iLastQp = 27;
  mb.iLastType = P_L0;
  mb.iLastCbp = 0x2F;
  mb.iLastDQp = 1;
  // With two active references the P macroblock has to code its reference index; with one it would
  // be left out.
  enc->iNumRefIdxL0Active = 2;
  MbCodingCache& c = enc->stCache;
  c.iLeftType = P_L0;
  c.iTopType = I_4x4;
  std::mt19937 rng(3);
  for (int32_t k = 0; k < LEVEL_STORE_SIZE; ++k) {
    const uint32_t r = rng() % 100;
    // About 70 % zeros, 20 % ones of either sign (r = 71 gives 1, r = 72 gives -1), and the rest
    // from -10 to 10.
    enc->aLevels[k] = static_cast<int16_t>(r < 70 ? 0 : (r < 90 ? (r & 1 ? 1 : -1) : static_cast<int32_t>(rng() % 21) - 10));
  }
  // The count is fixed at 5 and not derived from the levels drawn above.
  for (int32_t b = 0; b < 27; ++b) c.aNonZeroCount[SCAN[b]] = 5;
  for (int32_t pos = 0; pos < 30; ++pos) c.aIntraMode[pos] = static_cast<int8_t>(pos % 9);
  if (kind == 0) {
    enc->iSliceType = SLICE_TYPE_P;
    mb.iType = P_L0;
    mb.iPartition = D_16x16;
    c.iRef = 1;
    c.aMvd[MV_POS_0][0] = 6;
    c.aMvd[MV_POS_0][1] = -3;
  } else {
    enc->iSliceType = SLICE_TYPE_I;
    mb.iType = I_4x4;
    c.iRef = -1;
  }
  return enc;
}

void BM_CabacWriteMb(benchmark::State& state) {
  auto enc = Macroblock(state.range(0));
  std::vector<uint8_t> buf(kSliceBytes);
  CabacCoder& cb = enc->stCabac;
  QZ264E_CabacContextInit(&cb, enc->iSliceType, 26, 0);
  QZ264E_CabacEncodeInit(&cb, buf.data() + 1, buf.data() + buf.size());
  for (auto _ : state) {
    // The same macroblock is coded every time while the contexts keep adapting, so the figure
    // describes well-adapted statistics.
    QZ264E_CabacWriteMB(enc.get(), &cb);
    if (cb.pCur > buf.data() + buf.size() - 4096) QZ264E_CabacEncodeInit(&cb, buf.data() + 1, buf.data() + buf.size());
  }
  state.SetLabel(state.range(0) == 0 ? "P_L0 16x16" : "I_4x4");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CabacWriteMb)->Arg(0)->Arg(1);

void BM_CavlcWriteMb(benchmark::State& state) {
  auto enc = Macroblock(state.range(0));
  std::vector<uint8_t> buf(kSliceBytes);
  QZ264E_BitWriter bs;
  QZ264E_BitWriterInit(&bs, buf.data(), buf.data() + buf.size());
  for (auto _ : state) {
    QZ264E_CavlcWriteMb(enc.get(), &bs);
    // Room is checked only after a whole macroblock, so the 4096-byte margin must exceed the
    // largest one written.
    if (bs.pCur > buf.data() + buf.size() - 4096) QZ264E_BitWriterInit(&bs, buf.data(), buf.data() + buf.size());
  }
  state.SetLabel(state.range(0) == 0 ? "P_L0 16x16" : "I_4x4");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CavlcWriteMb)->Arg(0)->Arg(1);

}  // namespace
