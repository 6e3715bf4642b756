// A small CABAC decoding engine for the encoder's tests, written from the
// standard's decoding process (initialisation, DecodeDecision, DecodeBypass,
// DecodeTerminate and RenormD) with its own copy of the standard's tables.
// It shares nothing with the encoder but the (m, n) initialisation data.
#ifndef CODECS_H264_ENCODER_TESTING_QZ264E_CABAC_READER_H
#define CODECS_H264_ENCODER_TESTING_QZ264E_CABAC_READER_H

#include <cstddef>
#include <cstdint>

#include "codecs/h264_encoder/entropy/qz264e_cabac.h"

namespace qz264e_test {

// Turns a CABAC bitstream back into bins, keeping one nine-bit arithmetic window and an adaptive
// state for each context. InitContexts loads the states for a slice and InitEngine fills the
// window; both must run before the first DecodeDecision. Decisions take their interval split from
// these tables and move the context along, while bypass and terminate bins leave the contexts
// alone. All paths draw bits through ReadBit, so one position and one overrun flag cover the whole
// parse.
constexpr uint8_t kStdRangeTabLps[64][4] = {
    {128, 176, 208, 240}, {128, 167, 197, 227}, {128, 158, 187, 216}, {123, 150, 178, 205},
    {116, 142, 169, 195}, {111, 135, 160, 185}, {105, 128, 152, 175}, {100, 122, 144, 166},
    {95, 116, 137, 158},  {90, 110, 130, 150},  {85, 104, 123, 142},  {81, 99, 117, 135},
    {77, 94, 111, 128},   {73, 89, 105, 122},   {69, 85, 100, 116},   {66, 80, 95, 110},
    {62, 76, 90, 104},    {59, 72, 86, 99},     {56, 69, 81, 94},     {53, 65, 77, 89},
    {51, 62, 73, 85},     {48, 59, 69, 80},     {46, 56, 66, 76},     {43, 53, 63, 72},
    {41, 50, 59, 69},     {39, 48, 56, 65},     {37, 45, 54, 62},     {35, 43, 51, 59},
    {33, 41, 48, 56},     {32, 39, 46, 53},     {30, 37, 43, 50},     {29, 35, 41, 48},
    {27, 33, 39, 45},     {26, 31, 37, 43},     {24, 30, 35, 41},     {23, 28, 33, 39},
    {22, 27, 32, 37},     {21, 26, 30, 35},     {20, 24, 29, 33},     {19, 23, 27, 31},
    {18, 22, 26, 30},     {17, 21, 25, 28},     {16, 20, 23, 27},     {15, 19, 22, 25},
    {14, 18, 21, 24},     {14, 17, 20, 23},     {13, 16, 19, 22},     {12, 15, 18, 21},
    {12, 14, 17, 20},     {11, 14, 16, 19},     {11, 13, 15, 18},     {10, 12, 15, 17},
    {10, 12, 14, 16},     {9, 11, 13, 15},      {9, 11, 12, 14},      {8, 10, 12, 14},
    {8, 9, 11, 13},       {7, 9, 11, 12},       {7, 9, 10, 12},       {7, 8, 10, 11},
    {6, 8, 9, 11},        {6, 7, 9, 10},        {6, 7, 8, 9},         {2, 2, 2, 2}};

constexpr uint8_t kStdTransIdxLps[64] = {
    0,  0,  1,  2,  2,  4,  4,  5,  6,  7,  8,  9,  9,  11, 11, 12, 13, 13, 15, 15, 16, 16,
    18, 18, 19, 19, 21, 21, 22, 22, 23, 24, 24, 25, 26, 26, 27, 27, 28, 29, 29, 30, 30, 30,
    31, 32, 32, 33, 33, 33, 34, 34, 35, 35, 35, 36, 36, 36, 37, 37, 37, 38, 38, 63};

// Saturates at 62, so adaptation never enters state 63, which the LPS table maps to itself.
constexpr uint8_t StdTransIdxMps(int32_t p) { return static_cast<uint8_t>(p < 62 ? p + 1 : p); }

class CabacReader {
 public:
  // Borrows the buffer without copying it, so data must outlive the reader.
  CabacReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  void InitContexts(int32_t sliceType, int32_t qp, int32_t cabacInitIdc) {
    const int8_t(*t)[2] = sliceType == qz264e::SLICE_TYPE_I
                              ? qz264e::CABAC_CONTEXT_INIT_I_TABLE
                              : qz264e::CABAC_CONTEXT_INIT_PB_TABLE[cabacInitIdc];
    for (int32_t i = 0; i < qz264e::CABAC_CONTEXT_COUNT; ++i) {
      // qp is used as passed, without clipping.
      int32_t pre = ((t[i][0] * qp) >> 4) + t[i][1];
      pre = pre < 1 ? 1 : (pre > 126 ? 126 : pre);
      // The distance from the 63/64 midpoint becomes the confidence: 63 gives state 0 with MPS 0,
      // 64 gives state 0 with MPS 1, and both 1 and 126 give state 62.
      if (pre <= 63) {
        pState_[i] = static_cast<uint8_t>(63 - pre);
        valMps_[i] = 0;
      } else {
        pState_[i] = static_cast<uint8_t>(pre - 64);
        valMps_[i] = 1;
      }
    }
  }

  // Starts (or restarts, after PCM samples) the engine at the current bit.
  void InitEngine() {
    // Contexts are not touched, so their adaptation carries on across a restart.
    range_ = 510;
    offset_ = ReadBits(9);
  }

  int32_t DecodeDecision(int32_t ctx) {
    // Renormalisation keeps the range in 256..510, so these two bits pick one of four table
    // columns. With range 510 and state 0 the column is 3 and the LPS width 240; an offset below
    // 270 yields the MPS, otherwise the range becomes 240 and is doubled once to 480.
    const uint32_t q = (range_ >> 6) & 3;
    const uint32_t lps = kStdRangeTabLps[pState_[ctx]][q];
    range_ -= lps;
    int32_t bin;
    if (offset_ >= range_) {
      bin = 1 - valMps_[ctx];
      offset_ -= range_;
      range_ = lps;
      // Must test the state before the next line replaces it; the MPS flips only from state 0.
      if (pState_[ctx] == 0) valMps_[ctx] = static_cast<uint8_t>(1 - valMps_[ctx]);
      pState_[ctx] = kStdTransIdxLps[pState_[ctx]];
    } else {
      bin = valMps_[ctx];
      pState_[ctx] = StdTransIdxMps(pState_[ctx]);
    }
    RenormD();
    return bin;
  }

  int32_t DecodeBypass() {
    // Doubling the offset instead of halving the range gives equal odds and needs no
    // renormalisation.
    offset_ = (offset_ << 1) | ReadBit();
    if (offset_ >= range_) {
      offset_ -= range_;
      return 1;
    }
    return 0;
  }

  int32_t DecodeTerminate() {
    range_ -= 2;
    // The bit position stays just past the window, from where SkipToByteBoundary and ReadByte can
    // fetch PCM bytes before InitEngine.
    if (offset_ >= range_) return 1;  // no renormalisation: parsing ends here
    RenormD();
    return 0;
  }

  // Exp-Golomb of order k in bypass bins.
  uint32_t DecodeExpGolombBypass(int32_t k) {
    // With k = 0, bins 1, 1, 0 add 1 + 2 and leave k = 2; suffix bins 0, 1 add 1, giving 4.
    uint32_t value = 0;
    while (DecodeBypass()) {
      value += 1u << k;
      ++k;
    }
    while (k-- > 0) value += static_cast<uint32_t>(DecodeBypass()) << k;
    return value;
  }

  size_t BitPos() const { return bitPos_; }
  // An aligned position stays put: 9 becomes 16, and 16 remains 16.
  void SkipToByteBoundary() { bitPos_ = (bitPos_ + 7) & ~size_t{7}; }
  uint8_t ReadByte() { return static_cast<uint8_t>(ReadBits(8)); }
  bool Overrun() const { return overrun_; }
  int32_t ValMps(int32_t ctx) const { return valMps_[ctx]; }
  int32_t PStateIdx(int32_t ctx) const { return pState_[ctx]; }

 private:
  void RenormD() {
    while (range_ < 256) {
      range_ <<= 1;
      offset_ = (offset_ << 1) | ReadBit();
    }
  }
  uint32_t ReadBit() {
    // Past the end, zeros are returned and the position still advances; the flag is never cleared.
    if (bitPos_ >= 8 * size_) {
      overrun_ = true;
      ++bitPos_;
      return 0;
    }
    const uint32_t b = (data_[bitPos_ >> 3] >> (7 - (bitPos_ & 7))) & 1;
    ++bitPos_;
    return b;
  }
  uint32_t ReadBits(int32_t n) {
    uint32_t v = 0;
    for (int32_t i = 0; i < n; ++i) v = (v << 1) | ReadBit();
    return v;
  }

  const uint8_t* data_;
  size_t size_;
  size_t bitPos_ = 0;
  bool overrun_ = false;
  uint32_t range_ = 0;
  uint32_t offset_ = 0;
  uint8_t pState_[qz264e::CABAC_CONTEXT_COUNT] = {};
  uint8_t valMps_[qz264e::CABAC_CONTEXT_COUNT] = {};
};

}  // namespace qz264e_test

#endif  // CODECS_H264_ENCODER_TESTING_QZ264E_CABAC_READER_H
