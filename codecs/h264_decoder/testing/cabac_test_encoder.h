// Test-side CABAC encoder written from the standard's encoding process
// (clause 9.3.4): regular, bypass and terminate bins with carry handling
// through outstanding bits, and the flush that ends a slice or precedes
// I_PCM samples. Its state-transition and range tables are typed here
// again, apart from the decoder's, so a slip in either shows as a mismatch.
// Context states start from the decoder's initialisation (given as state
// bytes, 2 x pStateIdx + valMPS).
#ifndef CODECS_H264_DECODER_TESTING_CABAC_TEST_ENCODER_H
#define CODECS_H264_DECODER_TESTING_CABAC_TEST_ENCODER_H

#include <cstdint>
#include <vector>

#include "codecs/h264_decoder/testing/h264_test_writer.h"

namespace h264_test {

class CabacEncoder {
 public:
  CabacEncoder(BitWriter* out, const uint8_t* state_bytes, int count) : out_(out) {
    for (int i = 0; i < count && i < 460; ++i) {
      state_[i] = static_cast<uint8_t>(state_bytes[i] >> 1);
      mps_[i] = static_cast<uint8_t>(state_bytes[i] & 1);
    }
    Init();
  }

  void Init() {
    low_ = 0;
    range_ = 510;
    first_bit_ = true;
    outstanding_ = 0;
  }

  void Decision(int ctx, int bin) {
    static const uint8_t kLps[64][4] = {
        {128, 176, 208, 240}, {128, 167, 197, 227}, {128, 158, 187, 216}, {123, 150, 178, 205},
        {116, 142, 169, 195}, {111, 135, 160, 185}, {105, 128, 152, 175}, {100, 122, 144, 166},
        {95, 116, 137, 158}, {90, 110, 130, 150}, {85, 104, 123, 142}, {81, 99, 117, 135},
        {77, 94, 111, 128}, {73, 89, 105, 122}, {69, 85, 100, 116}, {66, 80, 95, 110},
        {62, 76, 90, 104}, {59, 72, 86, 99}, {56, 69, 81, 94}, {53, 65, 77, 89},
        {51, 62, 73, 85}, {48, 59, 69, 80}, {46, 56, 66, 76}, {43, 53, 63, 72},
        {41, 50, 59, 69}, {39, 48, 56, 65}, {37, 45, 54, 62}, {35, 43, 51, 59},
        {33, 41, 48, 56}, {32, 39, 46, 53}, {30, 37, 43, 50}, {29, 35, 41, 48},
        {27, 33, 39, 45}, {26, 31, 37, 43}, {24, 30, 35, 41}, {23, 28, 33, 39},
        {22, 27, 32, 37}, {21, 26, 30, 35}, {20, 24, 29, 33}, {19, 23, 27, 31},
        {18, 22, 26, 30}, {17, 21, 25, 28}, {16, 20, 23, 27}, {15, 19, 22, 25},
        {14, 18, 21, 24}, {14, 17, 20, 23}, {13, 16, 19, 22}, {12, 15, 18, 21},
        {12, 14, 17, 20}, {11, 14, 16, 19}, {11, 13, 15, 18}, {10, 12, 15, 17},
        {10, 12, 14, 16}, {9, 11, 13, 15}, {9, 11, 12, 14}, {8, 10, 12, 14},
        {8, 9, 11, 13}, {7, 9, 11, 12}, {7, 9, 10, 12}, {7, 8, 10, 11},
        {6, 8, 9, 11}, {6, 7, 9, 10}, {6, 7, 8, 9}, {2, 2, 2, 2}};
    static const uint8_t kNextLps[64] = {
        0,  0,  1,  2,  2,  4,  4,  5,  6,  7,  8,  9,  9,  11, 11, 12, 13, 13, 15, 15, 16, 16,
        18, 18, 19, 19, 21, 21, 22, 22, 23, 24, 24, 25, 26, 26, 27, 27, 28, 29, 29, 30, 30, 30,
        31, 32, 32, 33, 33, 33, 34, 34, 35, 35, 35, 36, 36, 36, 37, 37, 37, 38, 38, 63};
    const int p = state_[ctx];
    const uint32_t lps = kLps[p][(range_ >> 6) & 3];
    range_ -= lps;
    if (bin != mps_[ctx]) {
      low_ += range_;
      range_ = lps;
      if (p == 0) {
        mps_[ctx] = static_cast<uint8_t>(1 - mps_[ctx]);
      }
      state_[ctx] = kNextLps[p];
    } else {
      state_[ctx] = static_cast<uint8_t>(p < 62 ? p + 1 : p);
    }
    Renorm();
  }

  void Bypass(int bin) {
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

  // A terminate bin; 1 flushes the engine (end of slice or I_PCM).
  void Terminate(int bin) {
    range_ -= 2;
    if (bin != 0) {
      low_ += range_;
      range_ = 2;
      Renorm();
      PutBit((low_ >> 9) & 1);
      out_->U(2, ((low_ >> 7) & 3) | 1);
    } else {
      Renorm();
    }
  }

 private:
  void Renorm() {
    while (range_ < 256) {
      if (low_ < 256) {
        PutBit(0);
      } else if (low_ >= 512) {
        low_ -= 512;
        PutBit(1);
      } else {
        low_ -= 256;
        ++outstanding_;
      }
      range_ <<= 1;
      low_ <<= 1;
    }
  }

  void PutBit(uint32_t b) {
    if (first_bit_) {
      first_bit_ = false;
    } else {
      out_->Bit(b);
    }
    while (outstanding_ > 0) {
      out_->Bit(1 - b);
      --outstanding_;
    }
  }

  BitWriter* out_;
  uint8_t state_[460] = {};
  uint8_t mps_[460] = {};
  uint32_t low_ = 0;
  uint32_t range_ = 510;
  bool first_bit_ = true;
  uint32_t outstanding_ = 0;
};

}  // namespace h264_test

#endif  // CODECS_H264_DECODER_TESTING_CABAC_TEST_ENCODER_H
