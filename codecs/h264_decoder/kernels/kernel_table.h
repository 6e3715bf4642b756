// The decoder's sample kernels and their table. Macroblock reconstruction
// and deblocking reach every kernel through QZ264D_KernelTable, which
// init_arch fills once per decoder with the plain kernels below and then,
// when asked, overwrites with the NEON kernels where those exist. Every
// kernel takes raw plane pointers and strides, keeps no state, allocates
// nothing and may run on any thread.
//
// Coefficient blocks hold 16-bit values column by column (horizontal
// frequency u, vertical frequency v at 4u + v, or 8u + v for 8x8). Samples
// are 8-bit; the caller guarantees that every neighbour or border sample a
// kernel reads is inside the padded plane.
#ifndef CODECS_H264_DECODER_KERNELS_KERNEL_TABLE_H
#define CODECS_H264_DECODER_KERNELS_KERNEL_TABLE_H

#include <cstdint>

#include "codecs/h264_decoder/common/h264d_types.h"

namespace qz264d {

// Fills every slot with its plain kernel (slot 89 stays empty), then, with
// `neon` set and on a processor that runs NEON itself, lets the NEON set-up
// replace the slots it has kernels for; on x86 the x86 set-ups of the sets
// SimdFeatures() reports (under the "RTC_SIMD" cap) replace theirs. Elsewhere the NEON kernels still
// build (over SIMDe's emulation, correct but no faster than the plain ones)
// and the checkers reach them through neon_kernel_table().
void init_arch(QZ264D_KernelTable* kt, int32_t neon);
// NEON set-up of the luma and chroma interpolators, the normal loop
// filters and the 4x4 inverse transform. Each returns the number of slots
// it replaced.
int32_t init_mc_neon_arch64(QZ264D_KernelTable* kt);
int32_t init_deblock_neon_arch64(QZ264D_KernelTable* kt);
int32_t init_idct_neon_arch64(QZ264D_KernelTable* kt);
// x86 set-up: SSE2 luma interpolators of widths 16 and 8 (the x86-64
// baseline). Returns the number of slots it replaced (0 off x86).
int32_t init_mc_sse2(QZ264D_KernelTable* kt);
// x86 set-up: SSE2 4x4 and 8x8 inverse transforms. Returns the slots replaced.
int32_t init_idct_sse2(QZ264D_KernelTable* kt);
// x86 set-up: SSE2 chroma interpolators of widths 8 and 4.
int32_t init_chroma_mc_sse2(QZ264D_KernelTable* kt);
// x86 set-up: SSE2 normal and strong loop filters of both edge directions.
int32_t init_loop_filter_sse2(QZ264D_KernelTable* kt);
// x86 set-up: AVX2 luma interpolators of width 16 (over the SSE2 ones).
int32_t init_mc_avx2(QZ264D_KernelTable* kt);

// The plain kernels of every slot, in a table built once (for checkers and
// benchmarks that compare a table against the plain version).
const QZ264D_KernelTable& plain_kernel_table();
// The plain kernels overwritten by every NEON set-up, on any processor: the
// table a decoder on ARM runs, for checkers and benchmarks.
const QZ264D_KernelTable& neon_kernel_table();
// The plain kernels overwritten by every x86 set-up, whatever the cap of
// "RTC_SIMD" (for checkers and benchmarks on an x86 processor).
const QZ264D_KernelTable& x86_kernel_table();
// The same with the SSE2 set-ups only (what a processor without AVX2 runs).
const QZ264D_KernelTable& x86_sse2_kernel_table();

// Clip table: entry v + 1024 holds v clipped to 0..255 for v in -1024..1279.
extern const uint8_t AVC_CROP_TABLE[2304];
inline uint8_t crop_u8(int32_t v) { return AVC_CROP_TABLE[v + 1024]; }

// --- transforms ---------------------------------------------------------
void qzdec_idct_4x4_add_c(uint8_t* dst, int16_t* coef, int32_t stride);
void qzdec_idct_8x8_add_c(uint8_t* dst, int16_t* coef, int32_t stride);
// Intra_16x16 DC: the 16 levels at element 0 of each luma 4x4 group of the
// macroblock's 256 coefficients (groups in decoding order); qmul is the
// intra-Y 4x4 table entry 0 at the macroblock's QP.
void qzdec_luma_dc_dequant_idct_c(int16_t* coef, int32_t qmul);
// Chroma DC of one plane: levels at elements 0, 16, 32, 48.
void qzdec_chroma_dc_dequant_idct_c(int16_t* coef, int32_t qmul);

// --- loop filters -------------------------------------------------------
// Normal filters (bS 1 to 3): pix points at q0 of the first line; tc holds
// one value per 4-sample segment (luma: tc0, -1 leaves the segment; chroma:
// tc0 + 1, 0 leaves the segment).
void qzdec_loop_filter_luma_c(uint8_t* pix, int32_t xstride, int32_t ystride, int32_t alpha,
                              int32_t beta, const int8_t* tc0);
void qzdec_loop_filter_chroma_c(uint8_t* pix, int32_t xstride, int32_t ystride, int32_t alpha,
                                int32_t beta, const int8_t* tc);
void qzdec_horz_loop_filter_luma_c(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta,
                                   const int8_t* tc0);
void qzdec_horz_loop_filter_chroma_c(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta,
                                     const int8_t* tc);
void qzdec_vert_loop_filter_luma_c(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta,
                                   const int8_t* tc0);
void qzdec_vert_loop_filter_chroma_c(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta,
                                     const int8_t* tc);
// Strong filters (bS 4); the names give the direction of the edge.
void qzdec_horz_loop_filter_luma_strong_c(uint8_t* pix, int32_t stride, int32_t alpha,
                                          int32_t beta);
void qzdec_horz_loop_filter_chroma_strong_c(uint8_t* pix, int32_t stride, int32_t alpha,
                                            int32_t beta);
void qzdec_vert_loop_filter_luma_strong_c(uint8_t* pix, int32_t stride, int32_t alpha,
                                          int32_t beta);
void qzdec_vert_loop_filter_chroma_strong_c(uint8_t* pix, int32_t stride, int32_t alpha,
                                            int32_t beta);

// --- chroma motion compensation -----------------------------------------
void qzdec_put_h264_chroma_mc8_c(uint8_t* dst, const uint8_t* src, int32_t stride, int32_t h,
                                 int32_t mx, int32_t my);
void qzdec_put_h264_chroma_mc4_c(uint8_t* dst, const uint8_t* src, int32_t stride, int32_t h,
                                 int32_t mx, int32_t my);
void qzdec_put_h264_chroma_mc2_c(uint8_t* dst, const uint8_t* src, int32_t stride, int32_t h,
                                 int32_t mx, int32_t my);

// --- luma quarter-sample interpolation ----------------------------------
// Half-sample planes of a W x W block (W = 2, 4, 8, 16).
void qzdec_put_h264_qpel2_h_lowpass(uint8_t* dst, const uint8_t* src, int32_t dst_stride,
                                    int32_t src_stride);
void qzdec_put_h264_qpel4_h_lowpass(uint8_t* dst, const uint8_t* src, int32_t dst_stride,
                                    int32_t src_stride);
void qzdec_put_h264_qpel8_h_lowpass(uint8_t* dst, const uint8_t* src, int32_t dst_stride,
                                    int32_t src_stride);
void qzdec_put_h264_qpel16_h_lowpass(uint8_t* dst, const uint8_t* src, int32_t dst_stride,
                                     int32_t src_stride);
void qzdec_put_h264_qpel2_v_lowpass(uint8_t* dst, const uint8_t* src, int32_t dst_stride,
                                    int32_t src_stride);
void qzdec_put_h264_qpel4_v_lowpass(uint8_t* dst, const uint8_t* src, int32_t dst_stride,
                                    int32_t src_stride);
void qzdec_put_h264_qpel8_v_lowpass(uint8_t* dst, const uint8_t* src, int32_t dst_stride,
                                    int32_t src_stride);
void qzdec_put_h264_qpel16_v_lowpass(uint8_t* dst, const uint8_t* src, int32_t dst_stride,
                                     int32_t src_stride);
void qzdec_put_h264_qpel2_hv_lowpass(uint8_t* dst, int16_t* tmp, const uint8_t* src,
                                     int32_t dst_stride, int32_t tmp_stride, int32_t src_stride);
void qzdec_put_h264_qpel4_hv_lowpass(uint8_t* dst, int16_t* tmp, const uint8_t* src,
                                     int32_t dst_stride, int32_t tmp_stride, int32_t src_stride);
void qzdec_put_h264_qpel8_hv_lowpass(uint8_t* dst, int16_t* tmp, const uint8_t* src,
                                     int32_t dst_stride, int32_t tmp_stride, int32_t src_stride);
void qzdec_put_h264_qpel16_hv_lowpass(uint8_t* dst, int16_t* tmp, const uint8_t* src,
                                      int32_t dst_stride, int32_t tmp_stride, int32_t src_stride);
void qzdec_put_pixels2_c(uint8_t* dst, const uint8_t* src, int32_t stride, int32_t h);
void qzdec_put_pixels4_c(uint8_t* dst, const uint8_t* src, int32_t stride, int32_t h);
void qzdec_put_pixels2_l2(uint8_t* dst, const uint8_t* src1, const uint8_t* src2,
                          int32_t dst_stride, int32_t src1_stride, int32_t src2_stride, int32_t h);
void qzdec_put_pixels4_l2(uint8_t* dst, const uint8_t* src1, const uint8_t* src2,
                          int32_t dst_stride, int32_t src1_stride, int32_t src2_stride, int32_t h);

// The 64 position kernels, qzdec_put_h264_qpel{16,8,4,2}_mc{X}{Y}_c.
#define QZDEC_DECLARE_QPEL(W)                                                          \
  void qzdec_put_h264_qpel##W##_mc00_c(uint8_t* dst, const uint8_t* src, int32_t stride); \
  void qzdec_put_h264_qpel##W##_mc10_c(uint8_t* dst, const uint8_t* src, int32_t stride); \
  void qzdec_put_h264_qpel##W##_mc20_c(uint8_t* dst, const uint8_t* src, int32_t stride); \
  void qzdec_put_h264_qpel##W##_mc30_c(uint8_t* dst, const uint8_t* src, int32_t stride); \
  void qzdec_put_h264_qpel##W##_mc01_c(uint8_t* dst, const uint8_t* src, int32_t stride); \
  void qzdec_put_h264_qpel##W##_mc11_c(uint8_t* dst, const uint8_t* src, int32_t stride); \
  void qzdec_put_h264_qpel##W##_mc21_c(uint8_t* dst, const uint8_t* src, int32_t stride); \
  void qzdec_put_h264_qpel##W##_mc31_c(uint8_t* dst, const uint8_t* src, int32_t stride); \
  void qzdec_put_h264_qpel##W##_mc02_c(uint8_t* dst, const uint8_t* src, int32_t stride); \
  void qzdec_put_h264_qpel##W##_mc12_c(uint8_t* dst, const uint8_t* src, int32_t stride); \
  void qzdec_put_h264_qpel##W##_mc22_c(uint8_t* dst, const uint8_t* src, int32_t stride); \
  void qzdec_put_h264_qpel##W##_mc32_c(uint8_t* dst, const uint8_t* src, int32_t stride); \
  void qzdec_put_h264_qpel##W##_mc03_c(uint8_t* dst, const uint8_t* src, int32_t stride); \
  void qzdec_put_h264_qpel##W##_mc13_c(uint8_t* dst, const uint8_t* src, int32_t stride); \
  void qzdec_put_h264_qpel##W##_mc23_c(uint8_t* dst, const uint8_t* src, int32_t stride); \
  void qzdec_put_h264_qpel##W##_mc33_c(uint8_t* dst, const uint8_t* src, int32_t stride);
QZDEC_DECLARE_QPEL(16)
QZDEC_DECLARE_QPEL(8)
QZDEC_DECLARE_QPEL(4)
QZDEC_DECLARE_QPEL(2)
#undef QZDEC_DECLARE_QPEL

// --- intra prediction ---------------------------------------------------
void qzdec_pred16x16_vertical_8_c(uint8_t* dst, int32_t stride);
void qzdec_pred16x16_horizontal_8_c(uint8_t* dst, int32_t stride);
void qzdec_pred16x16_128_dc_8_c(uint8_t* dst, int32_t stride);
void qzdec_pred16x16_plane_8_c(uint8_t* dst, int32_t stride);
void qzdec_pred16x16_top_dc_8_c(uint8_t* dst, int32_t stride);
void qzdec_pred16x16_left_dc_8_c(uint8_t* dst, int32_t stride);
void qzdec_pred16x16_dc_8_c(uint8_t* dst, int32_t stride);

void qzdec_pred8x8l_vertical_c(uint8_t* dst, int32_t has_topleft, int32_t has_topright,
                               int32_t stride);
void qzdec_pred8x8l_horizontal_c(uint8_t* dst, int32_t has_topleft, int32_t has_topright,
                                 int32_t stride);
void qzdec_pred8x8l_down_left_c(uint8_t* dst, int32_t has_topleft, int32_t has_topright,
                                int32_t stride);
void qzdec_pred8x8l_down_right_c(uint8_t* dst, int32_t has_topleft, int32_t has_topright,
                                 int32_t stride);
void qzdec_pred8x8l_vertical_right_c(uint8_t* dst, int32_t has_topleft, int32_t has_topright,
                                     int32_t stride);
void qzdec_pred8x8l_horizontal_down_c(uint8_t* dst, int32_t has_topleft, int32_t has_topright,
                                      int32_t stride);
void qzdec_pred8x8l_vertical_left_c(uint8_t* dst, int32_t has_topleft, int32_t has_topright,
                                    int32_t stride);
void qzdec_pred8x8l_horizontal_up_c(uint8_t* dst, int32_t has_topleft, int32_t has_topright,
                                    int32_t stride);
void qzdec_pred8x8l_128_dc_c(uint8_t* dst, int32_t has_topleft, int32_t has_topright,
                             int32_t stride);
void qzdec_pred8x8l_left_dc_c(uint8_t* dst, int32_t has_topleft, int32_t has_topright,
                              int32_t stride);
void qzdec_pred8x8l_top_dc_c(uint8_t* dst, int32_t has_topleft, int32_t has_topright,
                             int32_t stride);
void qzdec_pred8x8l_dc_c(uint8_t* dst, int32_t has_topleft, int32_t has_topright, int32_t stride);

// 4x4: `avail` is the block's availability word; DC reads its left and top
// bits, diagonal down-left and vertical-left its top-right bit.
void qzdec_pred_4x4_vertical(uint8_t* dst, int32_t stride, int32_t avail);
void qzdec_pred_4x4_horizontal(uint8_t* dst, int32_t stride, int32_t avail);
void qzdec_intra_4x4_pred_dc(uint8_t* dst, int32_t stride, int32_t avail);
void qzdec_pred_4x4_diagonal_down_left(uint8_t* dst, int32_t stride, int32_t avail);
void qzdec_pred_4x4_diagonal_down_right(uint8_t* dst, int32_t stride, int32_t avail);
void qzdec_pred_4x4_diagonal_vertical_right(uint8_t* dst, int32_t stride, int32_t avail);
void qzdec_pred_4x4_diagonal_horizontal_down(uint8_t* dst, int32_t stride, int32_t avail);
void qzdec_pred_4x4_vertical_left(uint8_t* dst, int32_t stride, int32_t avail);
void qzdec_pred_4x4_horizontal_up(uint8_t* dst, int32_t stride, int32_t avail);

void qzdec_chroma_pred_dc_128(uint8_t* cb, uint8_t* cr, int32_t stride);
void qzdec_chroma_pred_horizontal(uint8_t* cb, uint8_t* cr, int32_t stride);
void qzdec_chroma_pred_vertical(uint8_t* cb, uint8_t* cr, int32_t stride);
void qzdec_chroma_pred_plane(uint8_t* cb, uint8_t* cr, int32_t stride);
void qzdec_chroma_pred_dc_top(uint8_t* cb, uint8_t* cr, int32_t stride);
void qzdec_chroma_pred_dc_left(uint8_t* cb, uint8_t* cr, int32_t stride);
void qzdec_chroma_pred_dc_full(uint8_t* cb, uint8_t* cr, int32_t stride);

// Slot offsets of the DC variants inside their group, by availability
// (bit 0 left, bit 1 top): none, left only, top only, both.
constexpr int32_t kDc16x16Slot[4] = {7, 5, 4, 6};   // added to pred16x16[0]
constexpr int32_t kDc8x8Slot[4] = {9, 10, 11, 12};   // index into pred8x8l
constexpr int32_t kDcChromaSlot[4] = {7, 5, 4, 6};  // added to pred_chroma[0]

}  // namespace qz264d

#endif  // CODECS_H264_DECODER_KERNELS_KERNEL_TABLE_H
