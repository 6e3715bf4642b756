/*
 * Builds the tables of function pointers through which the decoder calls its sample kernels. Each
 * table starts with FillPlain, which writes the portable C kernels, and SIMD set-ups may then
 * overwrite the slots they cover, so a slot without a SIMD version keeps its plain kernel.
 * init_arch fills a table the caller owns, picking the set-ups for the running processor. The four
 * accessors instead build fixed variants on first use and hand out a shared const reference.
 */
#include "codecs/h264_decoder/kernels/kernel_table.h"

#include <cstdint>

#include "support/simd/cpu_features.h"
#include "support/simd/neon.h"

namespace qz264d {
namespace {

// Column is x + 4 * y for a kernel mcXY, with x and y the quarter-sample offsets: mc10 lands in 1,
// mc01 in 4, and mc23 in 2 + 4 * 3 = 14. The expansion needs a pointer named kt in scope and
// supplies its own semicolons.
#define QZDEC_QPEL_ROW(row, W)                        \
  kt->qpel[row][0] = qzdec_put_h264_qpel##W##_mc00_c;  \
  kt->qpel[row][1] = qzdec_put_h264_qpel##W##_mc10_c;  \
  kt->qpel[row][2] = qzdec_put_h264_qpel##W##_mc20_c;  \
  kt->qpel[row][3] = qzdec_put_h264_qpel##W##_mc30_c;  \
  kt->qpel[row][4] = qzdec_put_h264_qpel##W##_mc01_c;  \
  kt->qpel[row][5] = qzdec_put_h264_qpel##W##_mc11_c;  \
  kt->qpel[row][6] = qzdec_put_h264_qpel##W##_mc21_c;  \
  kt->qpel[row][7] = qzdec_put_h264_qpel##W##_mc31_c;  \
  kt->qpel[row][8] = qzdec_put_h264_qpel##W##_mc02_c;  \
  kt->qpel[row][9] = qzdec_put_h264_qpel##W##_mc12_c;  \
  kt->qpel[row][10] = qzdec_put_h264_qpel##W##_mc22_c; \
  kt->qpel[row][11] = qzdec_put_h264_qpel##W##_mc32_c; \
  kt->qpel[row][12] = qzdec_put_h264_qpel##W##_mc03_c; \
  kt->qpel[row][13] = qzdec_put_h264_qpel##W##_mc13_c; \
  kt->qpel[row][14] = qzdec_put_h264_qpel##W##_mc23_c; \
  kt->qpel[row][15] = qzdec_put_h264_qpel##W##_mc33_c;

void FillPlain(QZ264D_KernelTable* kt) {
  // Rows run from the widest block to the narrowest, as do the chroma_mc slots below.
  QZDEC_QPEL_ROW(0, 16)
  QZDEC_QPEL_ROW(1, 8)
  QZDEC_QPEL_ROW(2, 4)
  QZDEC_QPEL_ROW(3, 2)
  kt->chroma_mc[0] = qzdec_put_h264_chroma_mc8_c;
  kt->chroma_mc[1] = qzdec_put_h264_chroma_mc4_c;
  kt->chroma_mc[2] = qzdec_put_h264_chroma_mc2_c;
  // In the normal filters horz and vert name the direction of filtering, so horz serves the
  // vertical edge. The strong filters below name the edge itself, so there horz goes with hedge;
  // the two groups must not be paired by name alone.
  kt->lf_luma_vedge = qzdec_horz_loop_filter_luma_c;
  kt->lf_chroma_vedge = qzdec_horz_loop_filter_chroma_c;
  kt->lf_luma_hedge = qzdec_vert_loop_filter_luma_c;
  kt->lf_chroma_hedge = qzdec_vert_loop_filter_chroma_c;
  kt->lf_luma_strong_hedge = qzdec_horz_loop_filter_luma_strong_c;
  kt->lf_chroma_strong_hedge = qzdec_horz_loop_filter_chroma_strong_c;
  kt->lf_luma_strong_vedge = qzdec_vert_loop_filter_luma_strong_c;
  kt->lf_chroma_strong_vedge = qzdec_vert_loop_filter_chroma_strong_c;
  kt->idct4x4_add = qzdec_idct_4x4_add_c;
  kt->idct8x8_add = qzdec_idct_8x8_add_c;
  kt->luma_dc_dequant = qzdec_luma_dc_dequant_idct_c;
  kt->chroma_dc_dequant = qzdec_chroma_dc_dequant_idct_c;
  // Slots 4 to 7 hold the DC variants that kDc16x16Slot selects by available neighbours: left only
  // gives 5, top only 4, both 6, none 7.
  kt->pred16x16[0] = qzdec_pred16x16_vertical_8_c;
  kt->pred16x16[1] = qzdec_pred16x16_horizontal_8_c;
  kt->pred16x16[2] = qzdec_pred16x16_128_dc_8_c;
  kt->pred16x16[3] = qzdec_pred16x16_plane_8_c;
  kt->pred16x16[4] = qzdec_pred16x16_top_dc_8_c;
  kt->pred16x16[5] = qzdec_pred16x16_left_dc_8_c;
  kt->pred16x16[6] = qzdec_pred16x16_dc_8_c;
  kt->pred16x16[7] = qzdec_pred16x16_128_dc_8_c;
  kt->pred8x8l[0] = qzdec_pred8x8l_vertical_c;
  kt->pred8x8l[1] = qzdec_pred8x8l_horizontal_c;
  kt->pred8x8l[2] = nullptr;  // DC goes through the four variants below
  kt->pred8x8l[3] = qzdec_pred8x8l_down_left_c;
  kt->pred8x8l[4] = qzdec_pred8x8l_down_right_c;
  kt->pred8x8l[5] = qzdec_pred8x8l_vertical_right_c;
  kt->pred8x8l[6] = qzdec_pred8x8l_horizontal_down_c;
  kt->pred8x8l[7] = qzdec_pred8x8l_vertical_left_c;
  kt->pred8x8l[8] = qzdec_pred8x8l_horizontal_up_c;
  kt->pred8x8l[9] = qzdec_pred8x8l_128_dc_c;
  kt->pred8x8l[10] = qzdec_pred8x8l_left_dc_c;
  kt->pred8x8l[11] = qzdec_pred8x8l_top_dc_c;
  kt->pred8x8l[12] = qzdec_pred8x8l_dc_c;
  kt->pred4x4[0] = qzdec_pred_4x4_vertical;
  kt->pred4x4[1] = qzdec_pred_4x4_horizontal;
  // One DC slot is enough here because the 4x4 kernel reads the neighbour bits from its avail
  // argument.
  kt->pred4x4[2] = qzdec_intra_4x4_pred_dc;
  kt->pred4x4[3] = qzdec_pred_4x4_diagonal_down_left;
  kt->pred4x4[4] = qzdec_pred_4x4_diagonal_down_right;
  kt->pred4x4[5] = qzdec_pred_4x4_diagonal_vertical_right;
  kt->pred4x4[6] = qzdec_pred_4x4_diagonal_horizontal_down;
  kt->pred4x4[7] = qzdec_pred_4x4_vertical_left;
  kt->pred4x4[8] = qzdec_pred_4x4_horizontal_up;
  // Slots 4 to 7 follow the same DC order as pred16x16, matching kDcChromaSlot, but slots 0 to 2
  // do not: here vertical is 2, not 0.
  kt->pred_chroma[0] = qzdec_chroma_pred_dc_128;
  kt->pred_chroma[1] = qzdec_chroma_pred_horizontal;
  kt->pred_chroma[2] = qzdec_chroma_pred_vertical;
  kt->pred_chroma[3] = qzdec_chroma_pred_plane;
  kt->pred_chroma[4] = qzdec_chroma_pred_dc_top;
  kt->pred_chroma[5] = qzdec_chroma_pred_dc_left;
  kt->pred_chroma[6] = qzdec_chroma_pred_dc_full;
  kt->pred_chroma[7] = qzdec_chroma_pred_dc_128;
}

#undef QZDEC_QPEL_ROW

void FillNeon(QZ264D_KernelTable* kt) {
  init_mc_neon_arch64(kt);
  init_deblock_neon_arch64(kt);
  init_idct_neon_arch64(kt);
}

// Runs after FillPlain. Without SSE2 it leaves the table untouched, even if AVX2 is set in
// features.
void FillX86(QZ264D_KernelTable* kt, uint32_t features) {
  if (!rtc_simd::SimdHas(features, rtc_simd::kSimdSse2)) return;
  init_mc_sse2(kt);
  init_idct_sse2(kt);
  init_chroma_mc_sse2(kt);
  init_loop_filter_sse2(kt);
  if (!rtc_simd::SimdHas(features, rtc_simd::kSimdAvx2)) return;
  // Must follow init_mc_sse2, since it replaces some of the same slots and the last write wins.
  init_mc_avx2(kt);
}

}  // namespace

// A zero neon keeps the plain kernels everywhere; a nonzero one also enables the x86 set-ups when
// NEON is not native.
void init_arch(QZ264D_KernelTable* kt, int32_t neon) {
  FillPlain(kt);
  if (neon != 0 && RTC_NEON_NATIVE != 0) {
    FillNeon(kt);
  } else if (neon != 0) {
    FillX86(kt, rtc_simd::SimdFeatures());
  }
}

const QZ264D_KernelTable& x86_kernel_table() {
  // The static initialiser runs once, even with concurrent first callers, and the reference stays
  // valid until program exit.
  static const QZ264D_KernelTable table = [] {
    QZ264D_KernelTable t{};
    FillPlain(&t);
    FillX86(&t, rtc_simd::SimdDetected());
    return t;
  }();
  return table;
}

const QZ264D_KernelTable& x86_sse2_kernel_table() {
  static const QZ264D_KernelTable table = [] {
    QZ264D_KernelTable t{};
    FillPlain(&t);
    // Masking with the SSE2 bit drops AVX2, so FillX86 stops before init_mc_avx2.
    FillX86(&t, rtc_simd::SimdDetected() & rtc_simd::kSimdSse2);
    return t;
  }();
  return table;
}

const QZ264D_KernelTable& neon_kernel_table() {
  static const QZ264D_KernelTable table = [] {
    QZ264D_KernelTable t{};
    FillPlain(&t);
    FillNeon(&t);
    return t;
  }();
  return table;
}

const QZ264D_KernelTable& plain_kernel_table() {
  static const QZ264D_KernelTable table = [] {
    QZ264D_KernelTable t{};
    FillPlain(&t);
    return t;
  }();
  return table;
}

}  // namespace qz264d
