// The tables the H.264 encoder and decoder each typed from the standard,
// checked against each other: CABAC context initialisation and the CAVLC
// code tables. Where they differ the standard decides; its values for the
// entries found in dispute are typed here a third time.
//
// Any difference fails and names the entries; the entries once found in
// dispute are also checked against the standard's values.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h264_decoder/macroblock/cavlc_tables.h"
#include "codecs/h264_encoder/entropy/qz264e_cabac.h"
#include "codecs/h264_encoder/entropy/qz264e_cavlc_mb.h"
#include "tests/h264_codec_test_util.h"

namespace h264_codec_test {
namespace {

// The standard's (m, n) for ctxIdx 402 to 435 (significant_coeff_flag,
// last_significant_coeff_flag and coeff_abs_level_minus1 of frame-coded 8x8
// blocks): I slices, then P slices with cabac_init_idc 0, 1 and 2.
constexpr int8_t kStandard402[4][34][2] = {
    {{-17, 120}, {-20, 112}, {-18, 114}, {-11, 85}, {-15, 92}, {-14, 89}, {-26, 71}, {-15, 81}, {-14, 80},
     {0, 68},    {-14, 70},  {-24, 56},  {-23, 68}, {-24, 50}, {-11, 74}, {23, -13}, {26, -13}, {40, -15},
     {49, -14},  {44, 3},    {45, 6},    {44, 34},  {33, 54},  {19, 82},  {-3, 75},  {-1, 23},  {1, 34},
     {1, 43},    {0, 54},    {-2, 55},   {0, 61},   {1, 64},   {0, 68},   {-9, 92}},
    {{-4, 79},  {-7, 71},  {-5, 69},  {-9, 70},  {-8, 66},  {-10, 68}, {-19, 73}, {-12, 69}, {-16, 70},
     {-15, 67}, {-20, 62}, {-19, 70}, {-16, 66}, {-22, 65}, {-20, 63}, {9, -2},   {26, -9},  {33, -9},
     {39, -7},  {41, -2},  {45, 3},   {49, 9},   {45, 27},  {36, 59},  {-6, 66},  {-7, 35},  {-7, 42},
     {-8, 45},  {-5, 48},  {-12, 56}, {-6, 60},  {-5, 62},  {-8, 66},  {-8, 76}},
    {{-5, 85},  {-6, 81},  {-10, 77}, {-7, 81},  {-17, 80}, {-18, 73}, {-4, 74},  {-10, 83}, {-9, 71},
     {-9, 67},  {-1, 61},  {-8, 66},  {-14, 66}, {0, 59},   {2, 59},   {21, -13}, {33, -14}, {39, -7},
     {46, -2},  {51, 2},   {60, 6},   {61, 17},  {55, 34},  {42, 62},  {-7, 92},  {-5, 89},  {-7, 96},
     {-13, 108}, {-3, 46}, {-1, 65},  {-1, 57},  {-9, 93},  {-3, 74},  {-9, 92}},
    {{-3, 78},  {-8, 74},  {-9, 72},  {-10, 72}, {-18, 75}, {-12, 71}, {-11, 63}, {-5, 70},  {-17, 75},
     {-14, 72}, {-16, 67}, {-8, 53},  {-14, 59}, {-9, 52},  {-11, 68}, {9, -2},   {30, -10}, {31, -4},
     {33, -1},  {33, 7},   {31, 12},  {37, 23},  {31, 38},  {20, 64},  {-9, 71},  {-7, 37},  {-8, 44},
     {-11, 49}, {-10, 56}, {-12, 59}, {-8, 63},  {-9, 67},  {-6, 68},  {-10, 79}},
};

TEST(H264CodecTables, CabacInitialStatesAgree) {
  ASSERT_TRUE(CabacMismatches().empty()) << DescribeCabacFault();
  for (int32_t table = 0; table < 4; ++table) {
    for (int32_t ctx = 402; ctx <= 435; ++ctx) {
      const int8_t* encoder = table == 0 ? qz264e::CABAC_CONTEXT_INIT_I_TABLE[ctx]
                                         : qz264e::CABAC_CONTEXT_INIT_PB_TABLE[table - 1][ctx];
      EXPECT_EQ(encoder[0], kStandard402[table][ctx - 402][0]) << "m of ctxIdx " << ctx << ", table " << table;
      EXPECT_EQ(encoder[1], kStandard402[table][ctx - 402][1]) << "n of ctxIdx " << ctx << ", table " << table;
    }
  }
}

// The standard's coeff_token codes for 2 <= nC < 4 at TotalCoeff 15 and 16
// (Table 9-5), by TrailingOnes.
const char* const kStandardClass1Tc15[4] = {"00000000001001", "00000000001000", "00000000001010", "0000000000001"};
const char* const kStandardClass1Tc16[4] = {"00000000000111", "00000000000110", "00000000000101", "00000000000100"};

TEST(H264CodecTables, CoeffTokenCodesAgree) {
  const std::vector<TokenMismatch> mismatches = CoeffTokenMismatches();
  EXPECT_TRUE(mismatches.empty()) << DescribeCoeffTokenFault();
  for (const TokenMismatch& m : mismatches) {
    if (m.cls == 1 && (m.tc == 15 || m.tc == 16)) {
      const char* standard = m.tc == 15 ? kStandardClass1Tc15[m.t1] : kStandardClass1Tc16[m.t1];
      EXPECT_EQ(m.encoder, standard) << "encoder coeff_token (" << m.t1 << ", " << m.tc << ")";
    }
  }
}

std::string Bits(const qz264e::VlcCode& c) {
  std::string s;
  for (int32_t b = c.length - 1; b >= 0; --b) s += ((c.value >> b) & 1) ? '1' : '0';
  return s;
}

TEST(H264CodecTables, TotalZerosAndRunBeforeAgree) {
  for (int32_t tc = 1; tc <= 15; ++tc) {
    int32_t count = 0;
    const qz264d::VlcCode* codes = qz264d::total_zeros_codes(tc, &count);
    for (int32_t i = 0; i < count; ++i) {
      EXPECT_EQ(Bits(qz264e::TOTAL_ZEROS_TABLE[tc - 1][codes[i].b]), codes[i].bits)
          << "total_zeros " << int(codes[i].b) << " at TotalCoeff " << tc;
    }
  }
  for (int32_t tc = 1; tc <= 3; ++tc) {
    int32_t count = 0;
    const qz264d::VlcCode* codes = qz264d::total_zeros_chroma_dc_codes(tc, &count);
    for (int32_t i = 0; i < count; ++i) {
      EXPECT_EQ(Bits(qz264e::TOTAL_ZEROS_DC_TABLE[tc - 1][codes[i].b]), codes[i].bits)
          << "chroma DC total_zeros " << int(codes[i].b) << " at TotalCoeff " << tc;
    }
  }
  for (int32_t zl = 1; zl <= 7; ++zl) {
    int32_t count = 0;
    const qz264d::VlcCode* codes = qz264d::run_before_codes(zl, &count);
    for (int32_t i = 0; i < count; ++i) {
      EXPECT_EQ(Bits(qz264e::RUN_BEFORE_TABLE[zl - 1][codes[i].b]), codes[i].bits)
          << "run_before " << int(codes[i].b) << " at zerosLeft " << zl;
    }
  }
}

}  // namespace
}  // namespace h264_codec_test
