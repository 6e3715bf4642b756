// A small CABAC encoder for tests: the arithmetic coder of H.265 (with the
// flush that ends a substream or precedes PCM samples), the context
// variables with their initialisation, and the binarisations of the slice
// data syntax. It writes into a bit writer of h265_syntax_writer.h.
// Header-only; no decoder code is used.
#ifndef CODECS_H265_DECODER_TESTING_H265_CABAC_WRITER_H
#define CODECS_H265_DECODER_TESTING_H265_CABAC_WRITER_H

#include <cstdint>
#include <cstring>
#include <vector>

#include "codecs/h265_decoder/testing/h265_init_values.h"
#include "codecs/h265_decoder/testing/h265_syntax_writer.h"

namespace h265w {

// Context indices of the decoder's layout (one table of all elements).
enum CabacCtx {
  // The values index both ctx_ of CabacEncoder and the rows of CabacInitRow. Elements with several
  // contexts own the range up to the next name: kWSig has 42, 27 for luma and then 15 for chroma,
  // which ends at kWGt1 = 130.
  kWSaoMerge = 0,
  kWSaoType = 1,
  kWSplitCu = 2,
  kWBypass = 5,
  kWSkip = 6,
  kWQpDelta = 9,
  kWPaletteMode = 11,
  kWPredMode = 12,
  kWPartMode = 13,
  kWPrevIntra = 17,
  kWChromaMode = 18,
  kWMergeFlag = 20,
  kWMergeIdx = 21,
  kWInterDir = 22,
  kWRefIdx = 27,
  kWMvdG0 = 31,
  kWMvdG1 = 34,
  kWMvp = 35,
  kWRootCbf = 36,
  kWSplitTu = 37,
  kWCbfLuma = 40,
  kWCbfChroma = 42,
  kWTransSkip = 46,
  kWLastX = 48,
  kWLastY = 66,
  kWCsbf = 84,
  kWSig = 88,
  kWGt1 = 130,
  kWGt2 = 154,
  kWPalRun = 160,
  kWCopyAbove = 168,
  kWTranspose = 169,
  kWNumCtx = 183
};

// initValue per context index and initType in the decoder's layout, from
// the standard's tables of h265_init_values.h (154 where the layout keeps
// a context no element uses).
inline const uint8_t* CabacInitRow(int initType) {
  struct Rows {
    uint8_t v[3][kWNumCtx];
  };
  // The table is built on the first call and shared afterwards, so the returned row stays valid
  // for the whole run.
  static const Rows kRows = [] {
    Rows r;
    std::memset(r.v, 154, sizeof(r.v));
    for (int t = 0; t < 3; ++t) {
      for (const ContextPlace& place : DecoderContextPlaces()) {
        const InitTable& table = InitTableOf(place.element);
        int n = table.Contexts(t);
        // A negative place.contexts takes every context of the element's table; otherwise it caps
        // how many are copied into the layout.
        if (place.contexts >= 0 && place.contexts < n) n = place.contexts;
        for (int inc = 0; inc < n; ++inc) r.v[t][place.base + inc] = static_cast<uint8_t>(table.Value(t, inc));
      }
    }
    return r;
  }();
  return kRows.v[initType];
}

class CabacEncoder {
 public:
  struct State {
    uint8_t pState = 0;
    uint8_t valMps = 0;
  };

  explicit CabacEncoder(BitWriter* out) : out_(out) { Start(); }

  // Starts a new arithmetic codeword (a slice segment, substream or after
  // PCM samples).
  void Start() {
    // Only the arithmetic registers are reset. The context variables keep their state, which lets
    // a dependent slice segment or the data after PCM samples go on with the adapted contexts.
    low_ = 0;
    range_ = 510;
    firstBit_ = true;
    outstanding_ = 0;
  }

  void InitContexts(int initType, int sliceQp) {
    const int qp = sliceQp < 0 ? 0 : (sliceQp > 51 ? 51 : sliceQp);
    const uint8_t* row = CabacInitRow(initType);
    for (int i = 0; i < kWNumCtx; ++i) {
      // The upper four bits of an initValue give a slope over QP and the lower four an offset. For
      // 154, m = 9 * 5 - 45 = 0 and n = (10 << 3) - 16 = 64, so pre is 64 at every QP: MPS 1 in
      // state 0, the least skewed one.
      const int m = (row[i] >> 4) * 5 - 45;
      const int n = ((row[i] & 15) << 3) - 16;
      int pre = ((m * qp) >> 4) + n;
      pre = pre < 1 ? 1 : (pre > 126 ? 126 : pre);
      ctx_[i].valMps = pre <= 63 ? 0 : 1;
      ctx_[i].pState = static_cast<uint8_t>(ctx_[i].valMps != 0 ? pre - 64 : 63 - pre);
    }
  }
  std::vector<State> SaveContexts() const { return std::vector<State>(ctx_, ctx_ + kWNumCtx); }
  void LoadContexts(const std::vector<State>& s) {
    for (int i = 0; i < kWNumCtx; ++i) {
      ctx_[i] = s[static_cast<size_t>(i)];
    }
  }

  void Bin(int ctxIdx, uint32_t bin) {
    State& s = ctx_[ctxIdx];
    // range_ lies in 256..511 between bins, so bits 6 and 7 select one of four columns; 510 >> 6 =
    // 7 gives column 3.
    const uint32_t lps = kLps[s.pState][(range_ >> 6) & 3];
    range_ -= lps;
    if (bin != s.valMps) {
      low_ += range_;
      range_ = lps;
      // An LPS in state 0 swaps the most probable value, as neither value is clearly more likely
      // there.
      if (s.pState == 0) {
        s.valMps = static_cast<uint8_t>(1 - s.valMps);
      }
      s.pState = kTransLps[s.pState];
    } else if (s.pState < 62) {
      ++s.pState;
    }
    Renorm();
  }

  void Bypass(uint32_t bin) {
    // Doubling low_ stands for halving the range, so the limits here are 512 and 1024 where Renorm
    // uses 256 and 512.
    low_ <<= 1;
    if (bin != 0) {
      low_ += range_;
    }
    if (low_ >= 1024) {
      PutBit(1);
      low_ -= 1024;
    } else if (low_ < 512) {
      PutBit(0);
    } else {
      low_ -= 512;
      ++outstanding_;
    }
  }

  void BypassBits(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
      Bypass((value >> i) & 1u);
    }
  }

  // A terminating bin; a 1 ends the codeword (the last bit written is the
  // stop or alignment bit).
  void Terminate(uint32_t bin) {
    range_ -= 2;
    if (bin != 0) {
      low_ += range_;
      // A range of 2 makes Renorm shift seven times, which pushes out enough of low_ for the
      // decoder to finish; the remaining three bits follow directly.
      range_ = 2;
      Renorm();
      PutBit((low_ >> 9) & 1);
      out_->U(2, ((low_ >> 7) & 3) | 1);
      return;
    }
    Renorm();
  }

  // ------------------------------------------------------ binarisations
  void TruncUnaryBypass(uint32_t value, uint32_t cMax) {
    for (uint32_t i = 0; i < value; ++i) {
      Bypass(1);
    }
    if (value < cMax) {
      Bypass(0);
    }
  }
  void ExpGolombBypass(uint32_t value, int k) {
    // Each leading 1 takes 2^k off the value and raises k. Value 5 with k = 0 becomes 1, 1, 0 and
    // then the remaining 2 in two bits: 11010.
    while (value >= (1u << k)) {
      Bypass(1);
      value -= 1u << k;
      ++k;
    }
    Bypass(0);
    BypassBits(value, k);
  }
  void TruncBinary(uint32_t value, uint32_t n) {
    if (n <= 1) {
      return;
    }
    uint32_t k = 0;
    while ((2u << k) <= n) {
      ++k;
    }
    // The first u values get k bits and the others k + 1. For n = 5, k = 2 and u = 3: values 0 to
    // 2 take two bits, 3 and 4 are sent as 110 and 111.
    const uint32_t u = (1u << (k + 1)) - n;
    if (value < u) {
      BypassBits(value, static_cast<int>(k));
    } else {
      BypassBits(value + u, static_cast<int>(k + 1));
    }
  }
  // coeff_abs_level_remaining of H.265 version 1 with Rice parameter k.
  void CoeffRemain(uint32_t value, uint32_t k) {
    const uint32_t prefixLimit = 4u << k;  // values below use the unary form
    if (value < prefixLimit) {
      const uint32_t prefix = value >> k;
      for (uint32_t i = 0; i < prefix; ++i) {
        Bypass(1);
      }
      Bypass(0);
      BypassBits(value & ((1u << k) - 1), static_cast<int>(k));
      return;
    }
    // Escape: prefix p > 3 covers values (((1 << (p - 3)) + 2) << k) onwards.
    uint32_t p = 4;
    // With k = 0, value 7 passes the limit 6 of p = 4 but not the limit 10 of p = 5. Its base is
    // 6, so 11111, 0 and the suffix 01 are written.
    while (value >= ((((1u << (p - 2)) + 2)) << k)) {
      ++p;
    }
    for (uint32_t i = 0; i < p; ++i) {
      Bypass(1);
    }
    Bypass(0);
    const uint32_t base = ((1u << (p - 3)) + 2) << k;
    BypassBits(value - base, static_cast<int>(p - 3 + k));
  }

 private:
  void PutBit(uint32_t b) {
    // low_ has ten bits while the codeword has nine to start with, so the first bit out carries
    // nothing and is dropped.
    if (firstBit_) {
      firstBit_ = false;
    } else {
      out_->Bit(b);
    }
    // Bits held back while a carry was possible are now settled: they are all the opposite of the
    // bit just written.
    while (outstanding_ > 0) {
      out_->Bit(1 - b);
      --outstanding_;
    }
  }
  void Renorm() {
    while (range_ < 256) {
      if (low_ < 256) {
        PutBit(0);
      } else if (low_ >= 512) {
        low_ -= 512;
        PutBit(1);
      } else {
        // The interval straddles the middle, so the next bit is not known yet. It is counted in
        // outstanding_ and written by the next PutBit.
        low_ -= 256;
        ++outstanding_;
      }
      range_ <<= 1;
      low_ <<= 1;
    }
  }

  static constexpr uint8_t kLps[64][4] = {
      {128, 176, 208, 240}, {128, 167, 197, 227}, {128, 158, 187, 216}, {123, 150, 178, 205}, {116, 142, 169, 195},
      {111, 135, 160, 185}, {105, 128, 152, 175}, {100, 122, 144, 166}, {95, 116, 137, 158},  {90, 110, 130, 150},
      {85, 104, 123, 142},  {81, 99, 117, 135},   {77, 94, 111, 128},   {73, 89, 105, 122},   {69, 85, 100, 116},
      {66, 80, 95, 110},    {62, 76, 90, 104},    {59, 72, 86, 99},     {56, 69, 81, 94},     {53, 65, 77, 89},
      {51, 62, 73, 85},     {48, 59, 69, 80},     {46, 56, 66, 76},     {43, 53, 63, 72},     {41, 50, 59, 69},
      {39, 48, 56, 65},     {37, 45, 54, 62},     {35, 43, 51, 59},     {33, 41, 48, 56},     {32, 39, 46, 53},
      {30, 37, 43, 50},     {29, 35, 41, 48},     {27, 33, 39, 45},     {26, 31, 37, 43},     {24, 30, 35, 41},
      {23, 28, 33, 39},     {22, 27, 32, 37},     {21, 26, 30, 35},     {20, 24, 29, 33},     {19, 23, 27, 31},
      {18, 22, 26, 30},     {17, 21, 25, 28},     {16, 20, 23, 27},     {15, 19, 22, 25},     {14, 18, 21, 24},
      {14, 17, 20, 23},     {13, 16, 19, 22},     {12, 15, 18, 21},     {12, 14, 17, 20},     {11, 14, 16, 19},
      {11, 13, 15, 18},     {10, 12, 15, 17},     {10, 12, 14, 16},     {9, 11, 13, 15},      {9, 11, 12, 14},
      {8, 10, 12, 14},      {8, 9, 11, 13},       {7, 9, 11, 12},       {7, 9, 10, 12},       {7, 8, 10, 11},
      {6, 8, 9, 11},        {6, 7, 9, 10},        {6, 7, 8, 9},         {2, 2, 2, 2}};
  static constexpr uint8_t kTransLps[64] = {0,  0,  1,  2,  2,  4,  4,  5,  6,  7,  8,  9,  9,  11, 11, 12,
                                            13, 13, 15, 15, 16, 16, 18, 18, 19, 19, 21, 21, 22, 22, 23, 24,
                                            24, 25, 26, 26, 27, 27, 28, 29, 29, 30, 30, 30, 31, 32, 32, 33,
                                            33, 33, 34, 34, 35, 35, 35, 36, 36, 36, 37, 37, 37, 38, 38, 63};

  BitWriter* out_;
  uint32_t low_ = 0;
  uint32_t range_ = 510;
  bool firstBit_ = true;
  int outstanding_ = 0;
  State ctx_[kWNumCtx];
};

}  // namespace h265w

#endif  // CODECS_H265_DECODER_TESTING_H265_CABAC_WRITER_H
