// A small, independent H.265 CABAC parser for the slice data of intra (I)
// slices, written for the screen codec tests from the standard's syntax
// and context rules: coding quadtree, intra coding units, transform trees
// and residual coding, end_of_slice_segment_flag and, with wavefront
// substreams, end_of_subset_one_bit with byte alignment and the context
// synchronisation after the second CTU of the row above. It reconstructs
// nothing; it checks that the CTU data parses exactly to the end of the
// slice (each substream ending with its alignment bit and zero bits) and
// reports where every substream actually ends, so that the entry points of
// the slice header can be checked against real substream sizes.
//
// Scope: 4:2:0, 8-bit, I slices with or without SAO, and without PCM,
// transquant bypass, CU QP deltas or palette (what quality set 2 writes at a
// fixed QP).
#ifndef TESTS_SCREEN_CABAC_PARSER_H
#define TESTS_SCREEN_CABAC_PARSER_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace screen_test {

// The caller fills these from the stream's parameter sets and slice header, because the parser
// sees slice data alone. They decide which bins are present, so a wrong flag, such as signHiding,
// shifts the following reads and shows up later as an unrelated error.
struct IntraSliceParams {
  int picWidth = 0;  // coded luma size (multiple of the minimum CU)
  int picHeight = 0;
  int ctbLog2 = 6;
  int minCbLog2 = 3;
  int minTbLog2 = 2;
  // At most 5: Residual's tables have room for 8x8 sub-blocks of 4x4 coefficients, which is a
  // 32x32 block.
  int maxTbLog2 = 5;
  int maxTrDepthIntra = 0;
  // Affects context initialisation alone, where it is clamped to 0..51.
  int sliceQp = 26;
  bool wpp = false;
  bool signHiding = false;
  bool transformSkip = false;
  bool saoLuma = false;  // slice_sao_luma_flag, slice_sao_chroma_flag
  bool saoChroma = false;
};

// After a failure the counters and substreamEnds cover what was parsed up to that point, and error
// holds the first problem found.
struct ParseResult {
  bool ok = false;
  std::string error;
  // RBSP byte index (from the first slice data byte) where each substream
  // ends; the last entry is the end of the slice data.
  std::vector<size_t> substreamEnds;
  int ctus = 0;
  int cus = 0;
  int nonZeroTus = 0;
  int saoNewParams = 0;  // CTUs with SAO parameters of their own (not merged), any component on
};

// Parse drives the syntax methods, which pull bins from the engine methods; everything shares one
// bit position, one context array and one error string. An object is good for one Parse call,
// since the bit position, counters and error are not reset. The data is borrowed and must outlive
// that call.
class IntraSliceParser {
 public:
  IntraSliceParser(const IntraSliceParams& p, const uint8_t* data, size_t size)
      : p_(p), data_(data), size_(size) {
    // Rounded up so that a partial CTU at the edge counts: with 64x64 CTUs, 1920x1080 gives 1983
    // >> 6 = 30 columns and 1143 >> 6 = 17 rows.
    ctbCols_ = (p.picWidth + (1 << p.ctbLog2) - 1) >> p.ctbLog2;
    ctbRows_ = (p.picHeight + (1 << p.ctbLog2) - 1) >> p.ctbLog2;
    unitCols_ = (p.picWidth + 3) / 4;
    unitRows_ = (p.picHeight + 3) / 4;
    depth_.assign(static_cast<size_t>(unitCols_) * unitRows_, 0);
    // Mode 1 is DC, the value the candidate rules also use for a neighbour that is unavailable.
    lumaMode_.assign(static_cast<size_t>(unitCols_) * unitRows_, 1);
  }

  // Walks the CTUs in raster order and expects a single slice covering the whole picture. A syntax
  // error inside a CTU ends the loop at its next test; a second error from the flags read in
  // between does not replace the first.
  ParseResult Parse() {
    ParseResult r;
    InitContexts();
    StartEngine();
    for (int ctb = 0; ctb < ctbCols_ * ctbRows_ && error_.empty(); ++ctb) {
      const int cx = ctb % ctbCols_;
      const int cy = ctb / ctbCols_;
      if (cx == 0 && cy > 0 && p_.wpp) {
        // New substream: a fresh engine, contexts from the row above.
        StartEngine();
        // The contexts to copy were saved after column 1 of the row above. A picture one CTU wide
        // has no such column, so its rows start from the initial values instead.
        if (ctbCols_ >= 2) {
          std::memcpy(ctx_, syncCtx_, sizeof(ctx_));
        } else {
          InitContexts();
        }
      }
      if (p_.saoLuma || p_.saoChroma) Sao(cx, cy);
      CodingQuadtree(cx << p_.ctbLog2, cy << p_.ctbLog2, p_.ctbLog2, 0);
      ++r.ctus;
      // Taken after the CTU's own bins have adapted the contexts and before the next CTU changes
      // them. The terminate bins that follow use no context, so they do not affect the copy.
      if (p_.wpp && cx == 1) std::memcpy(syncCtx_, ctx_, sizeof(ctx_));
      const uint32_t endOfSlice = DecodeTerminate();
      const bool last = ctb + 1 == ctbCols_ * ctbRows_;
      // With 30x17 CTUs the flag must be 0 after CTUs 0 to 508 and 1 after CTU 509.
      if (endOfSlice != (last ? 1u : 0u)) {
        Fail("end_of_slice_segment_flag " + std::to_string(endOfSlice) + " after CTU " + std::to_string(ctb));
        break;
      }
      // The last CTU ends with the slice flag alone; end_of_subset_one_bit follows the last CTU of
      // the other rows, and only with wavefronts.
      if (last) {
        EndSubstream(&r);
      } else if (p_.wpp && cx == ctbCols_ - 1) {
        if (DecodeTerminate() != 1) {
          Fail("end_of_subset_one_bit is 0 after CTU " + std::to_string(ctb));
          break;
        }
        EndSubstream(&r);
      }
    }
    r.cus = cus_;
    r.nonZeroTus = nonZeroTus_;
    r.saoNewParams = saoNewParams_;
    r.error = error_;
    r.ok = error_.empty();
    return r;
  }

 private:
  // ------------------------------------------------------------- engine
  uint32_t ReadBit() {
    // Past the end the reader supplies zeros and remembers it, so decoding can carry on to a
    // normal stop. EndSubstream turns the mark into an error.
    if (bitPos_ >= size_ * 8) {
      overrun_ = true;
      return 0;
    }
    // Most significant bit first: bit position 10 is byte 1, shifted right by 5.
    const uint32_t b = (data_[bitPos_ >> 3] >> (7 - (bitPos_ & 7))) & 1u;
    ++bitPos_;
    return b;
  }
  // Loads the 9-bit offset register at the current position. For a later substream that position
  // is byte-aligned, because EndSubstream has just consumed the padding.
  void StartEngine() {
    range_ = 510;
    offset_ = 0;
    for (int i = 0; i < 9; ++i) offset_ = (offset_ << 1) | ReadBit();
  }
  // The flush's last bit (the alignment bit) is the last bit the engine
  // read; the rest of its byte must be zero.
  void EndSubstream(ParseResult* r) {
    const uint32_t lastBit = bitPos_ == 0 ? 0 : (data_[(bitPos_ - 1) >> 3] >> (7 - ((bitPos_ - 1) & 7))) & 1u;
    if (lastBit != 1) Fail("substream does not end with its alignment bit");
    // If the engine stopped at bit 21, three zero bits are consumed and the recorded end is byte
    // 3, one past the substream's last byte. Ends count from the start of the slice data, so a
    // later substream's size is the difference between two neighbouring entries.
    while ((bitPos_ & 7) != 0) {
      if (ReadBit() != 0) Fail("non-zero alignment bits after a substream");
    }
    if (overrun_) Fail("the slice data ran out");
    r->substreamEnds.push_back(bitPos_ >> 3);
  }
  // Decodes one context-coded bin and adapts its context. With range 510 and state 0 the LPS width
  // is 240, leaving 270: an offset below 270 yields the MPS and moves to state 1; otherwise the
  // other value is returned, 270 is subtracted and the range 240 doubles to 480.
  uint32_t DecodeBin(int ctxIdx) {
    static const uint8_t kLps[64][4] = {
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
    static const uint8_t kNextLps[64] = {0,  0,  1,  2,  2,  4,  4,  5,  6,  7,  8,  9,  9,  11, 11, 12,
                                         13, 13, 15, 15, 16, 16, 18, 18, 19, 19, 21, 21, 22, 22, 23, 24,
                                         24, 25, 26, 26, 27, 27, 28, 29, 29, 30, 30, 30, 31, 32, 32, 33,
                                         33, 33, 34, 34, 35, 35, 35, 36, 36, 36, 37, 37, 37, 38, 38, 63};
    // A context byte packs the probability state in its upper seven bits and the more probable
    // value in bit 0.
    uint8_t& s = ctx_[ctxIdx];
    int state = s >> 1;
    int mps = s & 1;
    const uint32_t lps = kLps[state][(range_ >> 6) & 3];
    range_ -= lps;
    uint32_t bin;
    if (offset_ >= range_) {
      bin = static_cast<uint32_t>(1 - mps);
      offset_ -= range_;
      range_ = lps;
      // Must be tested before the state is replaced: the more probable value flips only when the
      // LPS arrives in state 0.
      if (state == 0) mps = 1 - mps;
      state = kNextLps[state];
    } else {
      bin = static_cast<uint32_t>(mps);
      // Adaptation stops at 62, which is also the highest state InitContexts can produce.
      if (state < 62) ++state;
    }
    s = static_cast<uint8_t>((state << 1) | mps);
    // Brings the range back to at least 256. The column index into kLps, bits 6 and 7 of the
    // range, relies on this.
    while (range_ < 256) {
      range_ <<= 1;
      offset_ = (offset_ << 1) | ReadBit();
    }
    return bin;
  }
  // An equiprobable bin: doubling the offset takes the place of halving the range, so the range
  // stays as it was and no renormalisation is needed.
  uint32_t DecodeBypass() {
    offset_ = (offset_ << 1) | ReadBit();
    if (offset_ >= range_) {
      offset_ -= range_;
      return 1;
    }
    return 0;
  }
  // Reads the most significant bit first; a count of 0 reads nothing and returns 0, which the Rice
  // suffix relies on when its parameter is 0.
  uint32_t DecodeBypassBits(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 1) | DecodeBypass();
    return v;
  }
  uint32_t DecodeTerminate() {
    range_ -= 2;
    // A 1 ends the arithmetic codeword, so the engine is left without renormalising. Nothing more
    // may be decoded until EndSubstream and StartEngine have run.
    if (offset_ >= range_) return 1;
    while (range_ < 256) {
      range_ <<= 1;
      offset_ = (offset_ << 1) | ReadBit();
    }
    return 0;
  }

  // ------------------------------------------------------------ contexts
  enum {
    // Each name is the first index of a group and the number beside it is the group's size, so a
    // group starts where the previous one ends: 9 + 2 = 11 for kCbfChroma. Changing a size moves
    // all later groups, and kInit must follow the same order.
    kSplitCu = 0,         // 3
    kPartMode = 3,        // 1
    kPrevIntra = 4,       // 1
    kChromaMode = 5,      // 1
    kSplitTransform = 6,  // 3
    kCbfLuma = 9,         // 2
    kCbfChroma = 11,      // 4
    kTransformSkip = 15,  // 2
    kLastX = 17,          // 18
    kLastY = 35,          // 18
    kCodedSubBlock = 53,  // 4
    kSig = 57,            // 42
    kGreater1 = 99,       // 24
    kGreater2 = 123,      // 6
    kSaoMerge = 129,      // 1
    kSaoType = 130,       // 1
    kContexts = 131
  };
  void InitContexts() {
    static const uint8_t kInit[kContexts] = {
        139, 141, 157,                                                                   // split_cu_flag
        184,                                                                             // part_mode
        184,                                                                             // prev_intra_luma
        63,                                                                              // chroma mode
        153, 138, 138,                                                                   // split_transform
        111, 141,                                                                        // cbf_luma
        94,  138, 182, 154,                                                              // cbf_cb/cr
        139, 139,                                                                        // transform_skip
        110, 110, 124, 125, 140, 153, 125, 127, 140, 109, 111, 143, 127, 111, 79, 108, 123, 63,  // last x
        110, 110, 124, 125, 140, 153, 125, 127, 140, 109, 111, 143, 127, 111, 79, 108, 123, 63,  // last y
        91,  171, 134, 141,                                                              // coded_sub_block
        111, 111, 125, 110, 110, 94,  124, 108, 124, 107, 125, 141, 179, 153, 125, 107, 125, 141,
        179, 153, 125, 107, 125, 141, 179, 153, 125, 140, 139, 182, 182, 152, 136, 152, 136, 153,
        136, 139, 111, 136, 139, 111,                                                    // sig_coeff
        140, 92,  137, 138, 140, 152, 138, 139, 153, 74,  149, 92,  139, 107, 122, 152,
        140, 179, 166, 182, 140, 227, 122, 197,                                          // greater1
        138, 153, 136, 167, 152, 152,                                                    // greater2
        153,                                                                             // sao_merge
        200};                                                                            // sao_type_idx
    const int qp = p_.sliceQp < 0 ? 0 : (p_.sliceQp > 51 ? 51 : p_.sliceQp);
    for (int i = 0; i < kContexts; ++i) {
      // The upper four bits of an initial value give a slope over QP, the lower four an offset.
      // For 139 at QP 26: slope -5, offset 72, (-130 >> 4) + 72 = 63, hence state 0 with more
      // probable value 0. The shift of a negative product has to round downwards.
      const int slope = (kInit[i] >> 4) * 5 - 45;
      const int offset = ((kInit[i] & 15) << 3) - 16;
      int pre = ((slope * qp) >> 4) + offset;
      // The limits 1 and 126 both map to state 62, keeping state 63 out of adaptive contexts.
      pre = pre < 1 ? 1 : (pre > 126 ? 126 : pre);
      const int mps = pre <= 63 ? 0 : 1;
      const int state = mps ? pre - 64 : 63 - pre;
      ctx_[i] = static_cast<uint8_t>((state << 1) | mps);
    }
  }

  // -------------------------------------------------------------- syntax
  void Fail(const std::string& what) {
    // Keeps the first message, since later ones are usually its consequences. It does not stop
    // anything itself: callers return, or the recursive methods see error_ set and unwind.
    if (error_.empty()) error_ = what;
  }
  // sao(rx, ry): merge flags, then per component on: type (TR, cMax 2,
  // first bin in context), four offset magnitudes (TR bypass, cMax 7), and
  // band signs with the band position or the edge class. Cr takes Cb's type.
  void Sao(int rx, int ry) {
    // A merged CTU takes its neighbour's parameters, so no more SAO syntax follows and it is not
    // counted. Left is asked first, and above only if left was refused.
    if (rx > 0 && DecodeBin(kSaoMerge) != 0) return;
    if (ry > 0 && DecodeBin(kSaoMerge) != 0) return;
    int type[3] = {0, 0, 0};
    bool any = false;
    for (int c = 0; c < 3; ++c) {
      if ((c == 0 && !p_.saoLuma) || (c > 0 && !p_.saoChroma)) continue;
      if (c < 2) {
        // The bins 0, 10 and 11 give types 0 (off), 1 (band) and 2 (edge).
        type[c] = DecodeBin(kSaoType) == 0 ? 0 : (DecodeBypass() == 0 ? 1 : 2);
      } else {
        type[2] = type[1];
      }
      if (type[c] == 0) continue;
      any = true;
      int mag[4];
      for (int i = 0; i < 4; ++i) {
        // Unary with a ceiling: 1110 is 3, while seven ones are 7 with no closing zero to read.
        mag[i] = 0;
        while (mag[i] < 7 && DecodeBypass() != 0) ++mag[i];
      }
      if (type[c] == 1) {
        // Band offsets carry a sign bit just where the magnitude is not zero; edge offsets carry
        // none, as their signs follow from the edge category.
        for (int i = 0; i < 4; ++i) {
          if (mag[i] != 0) DecodeBypass();
        }
        DecodeBypassBits(5);
      } else if (c < 2) {
        // Cr reads no edge class because it shares the one read for Cb.
        DecodeBypassBits(2);
      }
    }
    if (any) ++saoNewParams_;
  }

  // Takes luma sample coordinates inside the picture and maps them to a raster of 4x4 units. For a
  // picture 1920 wide, (64, 8) is entry 2 * 480 + 16 = 976.
  int& Depth(int x, int y) { return depth_[static_cast<size_t>(y / 4) * unitCols_ + x / 4]; }
  int& Mode(int x, int y) { return lumaMode_[static_cast<size_t>(y / 4) * unitCols_ + x / 4]; }

  void CodingQuadtree(int x0, int y0, int log2, int depth) {
    if (!error_.empty()) return;
    const int size = 1 << log2;
    int split;
    // The split flag is coded only for a block that lies wholly inside the picture and can still
    // be divided. At height 1080 the 64x64 block at y = 1024 would reach 1088, so it is split
    // without reading a bin.
    if (x0 + size <= p_.picWidth && y0 + size <= p_.picHeight && log2 > p_.minCbLog2) {
      int inc = 0;
      // The context counts the left and upper neighbours that are split more deeply than this
      // block. The picture edge is the sole availability test, which fits a slice that covers the
      // whole picture.
      if (x0 > 0 && Depth(x0 - 1, y0) > depth) ++inc;
      if (y0 > 0 && Depth(x0, y0 - 1) > depth) ++inc;
      split = static_cast<int>(DecodeBin(kSplitCu + inc));
    } else {
      split = log2 > p_.minCbLog2 ? 1 : 0;
    }
    if (split) {
      const int half = size / 2;
      for (int k = 0; k < 4; ++k) {
        const int x = x0 + (k & 1) * half;
        const int y = y0 + (k >> 1) * half;
        // Quadrants that start outside the picture have no syntax at all.
        if (x < p_.picWidth && y < p_.picHeight) CodingQuadtree(x, y, log2 - 1, depth + 1);
      }
      return;
    }
    CodingUnit(x0, y0, log2, depth);
  }

  void CodingUnit(int x0, int y0, int log2, int depth) {
    ++cus_;
    const int size = 1 << log2;
    for (int y = y0; y < y0 + size && y < p_.picHeight; y += 4)
      for (int x = x0; x < x0 + size && x < p_.picWidth; x += 4) Depth(x, y) = depth;
    bool nxn = false;
    // The partition bin exists only at the smallest CU size; 1 means one prediction block, 0 means
    // four.
    if (log2 == p_.minCbLog2) nxn = DecodeBin(kPartMode) == 0;
    if (nxn && log2 <= p_.minTbLog2) Fail("NxN below the minimum transform size");
    const int parts = nxn ? 4 : 1;
    const int pb = nxn ? size / 2 : size;
    uint32_t prevFlag[4];
    // The flags of all parts come before the first part's mode bits in the stream, so this loop
    // cannot be merged with the next.
    for (int i = 0; i < parts; ++i) prevFlag[i] = DecodeBin(kPrevIntra);
    for (int i = 0; i < parts; ++i) {
      const int x = x0 + (i & 1) * pb;
      const int y = y0 + (i >> 1) * pb;
      const int a = x > 0 ? Mode(x - 1, y) : 1;
      // The upper neighbour counts only inside the same CTB row; at y = 64 with 64x64 CTBs, 63 >>
      // 6 differs from 64 >> 6 and DC is used. The left neighbour has no such limit.
      const int b = (y > 0 && ((y - 1) >> p_.ctbLog2) == (y >> p_.ctbLog2)) ? Mode(x, y - 1) : 1;
      int cand[3];
      if (a == b) {
        if (a < 2) {
          cand[0] = 0;
          cand[1] = 1;
          cand[2] = 26;
        } else {
          cand[0] = a;
          // The two angular neighbours of a, wrapping within 2..33: a = 10 gives 9 and 11, a = 2
          // gives 33 and 3.
          cand[1] = 2 + ((a + 29) % 32);
          cand[2] = 2 + ((a - 2 + 1) % 32);
        }
      } else {
        cand[0] = a;
        cand[1] = b;
        // The third candidate is the first of planar (0), DC (1) and vertical (26) that neither
        // neighbour uses: 0 and 26 give 1, 0 and 1 give 26.
        cand[2] = (a != 0 && b != 0) ? 0 : ((a != 1 && b != 1) ? 1 : 26);
      }
      int mode;
      if (prevFlag[i]) {
        int idx = 0;
        if (DecodeBypass()) idx = DecodeBypass() ? 2 : 1;
        mode = cand[idx];
      } else {
        mode = static_cast<int>(DecodeBypassBits(5));
        int c[3] = {cand[0], cand[1], cand[2]};
        // The five bits number the 32 modes that are not candidates. Stepping over the candidates
        // works only in ascending order: with 0, 1 and 26, a coded 24 becomes 25, 26 and finally
        // 27.
        for (int s = 0; s < 2; ++s)
          for (int t = s + 1; t < 3; ++t)
            if (c[s] > c[t]) std::swap(c[s], c[t]);
        for (int s = 0; s < 3; ++s)
          if (mode >= c[s]) ++mode;
      }
      // Stored before the next part is handled, since the parts of an NxN unit serve as each
      // other's neighbours.
      for (int yy = y; yy < y + pb && yy < p_.picHeight; yy += 4)
        for (int xx = x; xx < x + pb && xx < p_.picWidth; xx += 4) Mode(xx, yy) = mode;
    }
    int chromaMode;
    const int luma0 = Mode(x0, y0);
    if (DecodeBin(kChromaMode) == 0) {
      chromaMode = luma0;
    } else {
      static const int kModes[4] = {0, 26, 10, 1};
      chromaMode = kModes[DecodeBypassBits(2)];
      // Choosing the luma mode explicitly would duplicate the derived case, so that code stands
      // for mode 34 instead.
      if (chromaMode == luma0) chromaMode = 34;
    }
    chromaMode_ = chromaMode;
    TransformTree(x0, y0, x0, y0, log2, 0, 0, nxn, 1, 1);
  }

  void TransformTree(int x0, int y0, int xBase, int yBase, int log2, int trDepth, int blkIdx, bool intraSplit,
                     int parentCb, int parentCr) {
    if (!error_.empty()) return;
    const int maxDepth = p_.maxTrDepthIntra + (intraSplit ? 1 : 0);
    int split;
    // Where no flag is coded the split is inferred: a 64x64 unit with 32x32 transforms must
    // divide, and so must the root of an NxN unit. The context 5 - log2 runs from 0 for 32x32 to 2
    // for 8x8.
    if (log2 <= p_.maxTbLog2 && log2 > p_.minTbLog2 && trDepth < maxDepth && !(intraSplit && trDepth == 0)) {
      split = static_cast<int>(DecodeBin(kSplitTransform + 5 - log2));
    } else {
      split = (log2 > p_.maxTbLog2 || (intraSplit && trDepth == 0)) ? 1 : 0;
    }
    int cbfCb = 0;
    int cbfCr = 0;
    if (log2 > 2) {
      // A chroma flag is read only if the parent's was set; a zero above therefore covers the
      // whole subtree. The flags precede the recursion because the children depend on them.
      if (trDepth == 0 || parentCb) cbfCb = static_cast<int>(DecodeBin(kCbfChroma + trDepth));
      if (trDepth == 0 || parentCr) cbfCr = static_cast<int>(DecodeBin(kCbfChroma + trDepth));
    } else {
      cbfCb = parentCb;  // a 4x4 luma block shares its parent's chroma
      cbfCr = parentCr;
    }
    if (split) {
      const int half = 1 << (log2 - 1);
      for (int k = 0; k < 4; ++k) {
        TransformTree(x0 + (k & 1) * half, y0 + (k >> 1) * half, x0, y0, log2 - 1, trDepth + 1, k, intraSplit,
                      cbfCb, cbfCr);
      }
      return;
    }
    const int cbfLuma = static_cast<int>(DecodeBin(kCbfLuma + (trDepth == 0 ? 1 : 0)));
    if (cbfLuma) Residual(log2, 0, Mode(x0, y0));
    if (log2 > 2) {
      if (cbfCb) Residual(log2 - 1, 1, chromaMode_);
      if (cbfCr) Residual(log2 - 1, 2, chromaMode_);
    } else if (blkIdx == 3) {
      // Four 4x4 luma blocks share one 4x4 block per chroma component, coded after the fourth luma
      // block.
      if (cbfCb) Residual(2, 1, chromaMode_);
      if (cbfCr) Residual(2, 2, chromaMode_);
    }
    (void)xBase;
    (void)yBase;
  }

  static void ScanOrder(int blk, int scanIdx, int* xs, int* ys) {
    int i = 0;
    if (scanIdx == 0) {
      int x = 0, y = 0;
      while (i < blk * blk) {
        while (y >= 0) {
          // Each diagonal runs from lower left to upper right, and points outside the block are
          // skipped. The order begins (0,0), (0,1), (1,0), (0,2) as x, y.
          if (x < blk && y < blk) {
            xs[i] = x;
            ys[i] = y;
            ++i;
          }
          --y;
          ++x;
        }
        y = x;
        x = 0;
      }
    } else if (scanIdx == 1) {
      for (int y = 0; y < blk; ++y)
        for (int x = 0; x < blk; ++x, ++i) {
          xs[i] = x;
          ys[i] = y;
        }
    } else {
      for (int x = 0; x < blk; ++x)
        for (int y = 0; y < blk; ++y, ++i) {
          xs[i] = x;
          ys[i] = y;
        }
    }
  }

  // Parses one block's coefficients in the order of the bitstream and discards the levels. The
  // values still matter while parsing, because they choose contexts, the presence of later bins
  // and the Rice parameter.
  void Residual(int log2, int cIdx, int predMode) {
    if (!error_.empty()) return;
    ++nonZeroTus_;
    if (p_.transformSkip && log2 <= 2) DecodeBin(kTransformSkip + (cIdx ? 1 : 0));
    int scanIdx = 0;
    if (log2 == 2 || (log2 == 3 && cIdx == 0)) {
      // Near-horizontal modes use the vertical scan and near-vertical modes the horizontal one;
      // larger blocks keep the diagonal scan.
      if (predMode >= 6 && predMode <= 14) scanIdx = 2;
      if (predMode >= 22 && predMode <= 30) scanIdx = 1;
    }
    // last significant position
    int offset, shift;
    if (cIdx == 0) {
      // For luma 32x32 the offset is 10 and the shift 1, so prefixes 0 to 8 use contexts 10 to 14.
      // Chroma starts at 15, after the luma contexts.
      offset = 3 * (log2 - 2) + ((log2 - 1) >> 2);
      shift = (log2 + 1) >> 2;
    } else {
      offset = 15;
      shift = log2 - 2;
    }
    const int maxPrefix = (log2 << 1) - 1;
    int prefixX = 0;
    while (prefixX < maxPrefix && DecodeBin(kLastX + offset + (prefixX >> shift))) ++prefixX;
    int prefixY = 0;
    while (prefixY < maxPrefix && DecodeBin(kLastY + offset + (prefixY >> shift))) ++prefixY;
    int lastX = prefixX;
    int lastY = prefixY;
    // Prefixes up to 3 are the position itself. Prefix 6 gives n = 2 and 8 plus two bits, so 8 to
    // 11. Both prefixes precede both suffixes in the stream.
    if (prefixX > 3) {
      const int n = (prefixX >> 1) - 1;
      lastX = (1 << n) * (2 + (prefixX & 1)) + static_cast<int>(DecodeBypassBits(n));
    }
    if (prefixY > 3) {
      const int n = (prefixY >> 1) - 1;
      lastY = (1 << n) * (2 + (prefixY & 1)) + static_cast<int>(DecodeBypassBits(n));
    }
    // With the vertical scan the two coordinates are coded swapped; this must be undone before the
    // scan-order search.
    if (scanIdx == 2) std::swap(lastX, lastY);
    const int size = 1 << log2;
    if (lastX >= size || lastY >= size) {
      Fail("last significant position outside the block");
      return;
    }
    const int sbW = size / 4;
    int sbX[64], sbY[64], posX[16], posY[16];
    ScanOrder(sbW, scanIdx, sbX, sbY);
    ScanOrder(4, scanIdx, posX, posY);
    // Locate the last position in scan order.
    int lastSb = -1, lastPos = -1;
    for (int s = sbW * sbW - 1; s >= 0 && lastSb < 0; --s) {
      for (int n = 15; n >= 0; --n) {
        if (sbX[s] * 4 + posX[n] == lastX && sbY[s] * 4 + posY[n] == lastY) {
          lastSb = s;
          lastPos = n;
          break;
        }
      }
    }
    uint8_t coded[8][8] = {};
    int greater1Ctx = 1;  // carried between sub-blocks
    bool firstSbDone = false;
    for (int i = lastSb; i >= 0; --i) {
      const int xS = sbX[i];
      const int yS = sbY[i];
      bool inferDc = false;
      // The sub-block holding the last coefficient and the first sub-block have no flag and are
      // taken as coded; the ones between read theirs.
      if (i < lastSb && i > 0) {
        int csbf = 0;
        if (xS < sbW - 1) csbf += coded[xS + 1][yS];
        if (yS < sbW - 1) csbf += coded[xS][yS + 1];
        const int inc = (csbf > 0 ? 1 : 0) + (cIdx ? 2 : 0);
        coded[xS][yS] = static_cast<uint8_t>(DecodeBin(kCodedSubBlock + inc));
        inferDc = true;
      } else {
        coded[xS][yS] = 1;
      }
      int sigPos[16];
      int numSig = 0;
      const int start = i == lastSb ? lastPos - 1 : 15;
      // The last position is already known to be significant, so it gets no flag and the scan
      // resumes one place below it.
      if (i == lastSb) sigPos[numSig++] = lastPos;
      if (coded[xS][yS]) {
        const int prevCsbf = (xS < sbW - 1 ? coded[xS + 1][yS] : 0) | ((yS < sbW - 1 ? coded[xS][yS + 1] : 0) << 1);
        for (int n = start; n >= 0; --n) {
          const int xC = xS * 4 + posX[n];
          const int yC = yS * 4 + posY[n];
          // A sub-block flagged as coded must contain something: if positions 15 to 1 were all
          // zero, position 0 is significant and no bin is sent for it.
          if (n == 0 && inferDc) {
            sigPos[numSig++] = 0;
            continue;
          }
          int sigCtx;
          if (log2 == 2) {
            static const int kMap[16] = {0, 1, 4, 5, 2, 3, 4, 5, 6, 6, 8, 8, 7, 7, 8, 8};
            sigCtx = kMap[(yC << 2) + xC];
          } else if (xC + yC == 0) {
            sigCtx = 0;
          } else {
            const int xP = xC & 3;
            const int yP = yC & 3;
            // Bit 0 of prevCsbf is the right sub-block, bit 1 the lower one. A coded neighbour
            // raises the expectation of non-zero coefficients along the side that touches it.
            if (prevCsbf == 0) {
              sigCtx = (xP + yP == 0) ? 2 : (xP + yP < 3) ? 1 : 0;
            } else if (prevCsbf == 1) {
              sigCtx = yP == 0 ? 2 : (yP == 1 ? 1 : 0);
            } else if (prevCsbf == 2) {
              sigCtx = xP == 0 ? 2 : (xP == 1 ? 1 : 0);
            } else {
              sigCtx = 2;
            }
            if (cIdx == 0) {
              if (xS > 0 || yS > 0) sigCtx += 3;
              sigCtx += log2 == 3 ? (scanIdx == 0 ? 9 : 15) : 21;
            } else {
              sigCtx += log2 == 3 ? 9 : 12;
            }
          }
          // Luma contexts end at 2 + 3 + 21 = 26, so chroma starts at 27 and ends at 27 + 12 + 2 =
          // 41, the last of the 42.
          const int inc = cIdx == 0 ? sigCtx : 27 + sigCtx;
          if (DecodeBin(kSig + inc)) {
            sigPos[numSig++] = n;
            inferDc = false;
          }
        }
      }
      // Skipping here leaves greater1Ctx as the last non-empty sub-block set it, which is the
      // value the next context set depends on.
      if (numSig == 0) continue;
      // greater1 / greater2 flags of the first eight coefficients
      int ctxSet = (i == 0 || cIdx > 0) ? 0 : 2;
      // greater1Ctx is 0 here if the previous non-empty sub-block had a greater1 flag set, which
      // selects the neighbouring context set.
      if (firstSbDone && greater1Ctx == 0) ++ctxSet;
      firstSbDone = true;
      greater1Ctx = 1;
      int g1[16] = {};
      int g2Index = -1;
      const int n1 = numSig < 8 ? numSig : 8;
      for (int k = 0; k < n1; ++k) {
        // The flags 0, 0, 1, 0 are read with greater1Ctx 1, 2, 3 and 0: zeros raise it up to 3,
        // and a one drops it to 0 for the rest of the sub-block.
        const int inc = ctxSet * 4 + greater1Ctx + (cIdx ? 16 : 0);
        g1[k] = static_cast<int>(DecodeBin(kGreater1 + inc));
        if (g1[k]) {
          greater1Ctx = 0;
          if (g2Index < 0) g2Index = k;
        } else if (greater1Ctx > 0 && greater1Ctx < 3) {
          ++greater1Ctx;
        }
      }
      int g2 = 0;
      if (g2Index >= 0) g2 = static_cast<int>(DecodeBin(kGreater2 + ctxSet + (cIdx ? 4 : 0)));
      // Positions are stored in descending order, so this is the distance between the first and
      // last coefficient. At 9 and 5 the distance is 4, and one sign is left out of the stream.
      const bool hidden = p_.signHiding && (sigPos[0] - sigPos[numSig - 1] > 3);
      DecodeBypassBits(hidden ? numSig - 1 : numSig);
      int rice = 0;
      for (int k = 0; k < numSig; ++k) {
        const int base = k < 8 ? 1 + g1[k] + (k == g2Index ? g2 : 0) : 1;
        // A remainder follows only when the flags read for this coefficient reached their maximum:
        // 3 for the one with a greater2 flag, 2 for others among the first eight, 1 after that.
        const int threshold = k < 8 ? (k == g2Index ? 3 : 2) : 1;
        if (base == threshold) {
          int prefix = 0;
          while (prefix < 32 && DecodeBypass()) ++prefix;
          if (prefix >= 32) {
            Fail("coeff_abs_level_remaining prefix too long");
            return;
          }
          int value;
          if (prefix <= 3) {
            value = (prefix << rice) + static_cast<int>(DecodeBypassBits(rice));
          } else {
            // Continues where the short form ends: with rice 0, prefix 3 is 3, prefix 4 covers 4
            // to 5 and prefix 5 covers 6 to 9.
            value = (((1 << (prefix - 3)) + 3 - 1) << rice) + static_cast<int>(DecodeBypassBits(prefix - 3 + rice));
          }
          // Larger levels lengthen the suffix for the coefficients that follow: with rice 0 a
          // level of 4 raises it to 1, and the next step needs more than 6. It starts again at 0
          // in each sub-block.
          if (base + value > 3 * (1 << rice) && rice < 4) ++rice;
        }
      }
    }
  }

  IntraSliceParams p_;
  const uint8_t* data_;
  size_t size_;
  // Runs on across substreams; StartEngine reads from here rather than from an entry point.
  size_t bitPos_ = 0;
  bool overrun_ = false;
  uint32_t range_ = 510;
  uint32_t offset_ = 0;
  uint8_t ctx_[kContexts] = {};
  uint8_t syncCtx_[kContexts] = {};
  int ctbCols_ = 0, ctbRows_ = 0, unitCols_ = 0, unitRows_ = 0;
  std::vector<int> depth_;
  std::vector<int> lumaMode_;
  // Set by CodingUnit and read throughout its transform tree, as a unit has one chroma mode even
  // when it has four luma modes.
  int chromaMode_ = 0;
  int cus_ = 0;
  int nonZeroTus_ = 0;
  int saoNewParams_ = 0;
  std::string error_;
};

}  // namespace screen_test

#endif  // TESTS_SCREEN_CABAC_PARSER_H
