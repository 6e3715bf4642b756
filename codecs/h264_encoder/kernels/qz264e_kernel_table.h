// The H.264 encoder's kernel function table.
//
// The encoder and its pre-analyser never call a pixel-level kernel directly:
// every transform, scan, intra predictor, quantiser, deblocking filter, pixel
// metric and motion-compensation kernel is reached through one record of
// function pointers, KernelFxnTable, that lives inside each context
// (QZ264ENCODER). The record is filled once per context at creation by
// QZ264E_InitArch or QZ264PreA_InitArch: the plain kernels first, then the
// NEON kernels over the slots that have one, where the processor runs NEON
// natively, or the x86 kernels of the vector sets the processor has. Slice-thread clones carry their own byte copy of the record.
//
// The record keeps the memory order of its groups (the three split groups
// have their late slots at the end); callers find every slot by name.
// Block sizes are written width x height; the seven-entry groups are indexed
// by PIXEL_16x16 ... PIXEL_4x4, the intra groups by the mode constants below.
//
// fenc is the encoder's source macroblock (stride 16), fdec its prediction
// and reconstruction macroblock (stride 32, with the row above at -32 and the
// column to the left at -1 of every block).
#ifndef CODECS_H264_ENCODER_KERNELS_QZ264E_KERNEL_TABLE_H
#define CODECS_H264_ENCODER_KERNELS_QZ264E_KERNEL_TABLE_H

#include <cstdint>

struct QZ264ENCODER;
struct QZ264E_InitParam;
struct QZ264PreA_InitParam;

namespace qz264e {

// Fixed strides of the macroblock buffers.
constexpr int32_t FENC_STRIDE = 16;
constexpr int32_t FDEC_STRIDE = 32;

// Index of a block size in the seven-entry groups (and the first four in the
// sa8d group, the first ten in the averaging group).
enum PixelSize : int32_t {
  PIXEL_16x16 = 0,
  PIXEL_16x8 = 1,
  PIXEL_8x16 = 2,
  PIXEL_8x8 = 3,
  PIXEL_8x4 = 4,
  PIXEL_4x8 = 5,
  PIXEL_4x4 = 6,
  PIXEL_4x2 = 7,
  PIXEL_2x4 = 8,
  PIXEL_2x2 = 9,
};

// Intra prediction modes as the encoder numbers them: the standard's modes of
// each block type, then the DC forms used where neighbours are missing.
enum Intra16x16Mode : int32_t {
  I_PRED_16x16_V = 0,
  I_PRED_16x16_H = 1,
  I_PRED_16x16_DC = 2,
  I_PRED_16x16_P = 3,
  I_PRED_16x16_DC_LEFT = 4,
  I_PRED_16x16_DC_TOP = 5,
  I_PRED_16x16_DC_128 = 6,
  I_PRED_16x16_COUNT = 7,
};
enum Intra4x4Mode : int32_t {  // also the 8x8 luma modes
  I_PRED_4x4_V = 0,
  I_PRED_4x4_H = 1,
  I_PRED_4x4_DC = 2,
  I_PRED_4x4_DDL = 3,
  I_PRED_4x4_DDR = 4,
  I_PRED_4x4_VR = 5,
  I_PRED_4x4_HD = 6,
  I_PRED_4x4_VL = 7,
  I_PRED_4x4_HU = 8,
  I_PRED_4x4_DC_LEFT = 9,
  I_PRED_4x4_DC_TOP = 10,
  I_PRED_4x4_DC_128 = 11,
  I_PRED_4x4_COUNT = 12,
};
enum IntraChromaMode : int32_t {
  I_PRED_CHROMA_DC = 0,
  I_PRED_CHROMA_H = 1,
  I_PRED_CHROMA_V = 2,
  I_PRED_CHROMA_P = 3,
  I_PRED_CHROMA_DC_LEFT = 4,
  I_PRED_CHROMA_DC_TOP = 5,
  I_PRED_CHROMA_DC_128 = 6,
  I_PRED_CHROMA_COUNT = 7,
};

// Bits of the neighbour argument of predict_8x8_filter, and of its filters
// argument (which parts of the edge to build).
enum : int32_t {
  MB_TOPRIGHT = 4,
  MB_TOPLEFT = 8,
};
enum : int32_t {
  PRED_EDGE_LEFT = 1,
  PRED_EDGE_TOP = 2,
  PRED_EDGE_TOPRIGHT = 4,
};

// Entries of the filtered 8x8 edge array (33 bytes used, indices 7..32).
constexpr int32_t PRED8x8_EDGE_SIZE = 36;
constexpr int32_t PRED8x8_EDGE_TOPLEFT = 15;
constexpr int32_t PRED8x8_EDGE_TOP = 16;

// Slots of the intra three-mode groups.
enum IntraCostSlot : int32_t {
  INTRA_COST_16x16 = 0,
  INTRA_COST_8x8 = 1,
  INTRA_COST_CHROMA = 2,
  INTRA_COST_4x4 = 3,
  INTRA_COST_SLOTS = 6,  // two spare slots stay empty
};

// ---------------------------------------------------------------- predict
typedef void (*PredictFxnPtr)(uint8_t* p);
typedef void (*Predict8x8FxnPtr)(uint8_t* p, const uint8_t edge[PRED8x8_EDGE_SIZE]);
typedef void (*Predict8x8FilterFxnPtr)(uint8_t* p, uint8_t edge[PRED8x8_EDGE_SIZE],
                                       int32_t neighbours, int32_t filters);

struct PredictFxn {
  PredictFxnPtr predict_16x16[I_PRED_16x16_COUNT];
  PredictFxnPtr predict_4x4[I_PRED_4x4_COUNT];
  PredictFxnPtr predict_8x8c[I_PRED_CHROMA_COUNT];
  Predict8x8FxnPtr predict_8x8[I_PRED_4x4_COUNT];
  Predict8x8FilterFxnPtr predict_8x8_filter;
};

// ---------------------------------------------------------------- pixel
// Metric of pix1 against pix2.
typedef int32_t (*PixelCmpFxnPtr)(const uint8_t* pix1, int32_t stride1, const uint8_t* pix2,
                                  int32_t stride2);
// Costs of a fenc block (stride 16) against three or four candidates that
// share one stride.
typedef void (*PixelCmpX3FxnPtr)(const uint8_t* fenc, const uint8_t* pix0, const uint8_t* pix1,
                                 const uint8_t* pix2, int32_t stride, int32_t scores[3]);
typedef void (*PixelCmpX4FxnPtr)(const uint8_t* fenc, const uint8_t* pix0, const uint8_t* pix1,
                                 const uint8_t* pix2, const uint8_t* pix3, int32_t stride,
                                 int32_t scores[4]);
// Costs of three intra modes: ref is the block in fdec (written) or, for the
// 8x8 kernels, the filtered edge array (read only).
typedef void (*IntraCmpX3FxnPtr)(const uint8_t* fenc, uint8_t* ref, int32_t res[3]);
// Sum of the samples in the low 32 bits, sum of their squares in the high.
typedef uint64_t (*PixelVarFxnPtr)(const uint8_t* pix, int32_t stride);
typedef int32_t (*PixelLevelCheckFxnPtr)(const uint8_t* pix, int32_t stride);
// Residual energy of the chroma macroblock in fenc against fdec.
typedef int32_t (*PixelVar2FxnPtr)(const uint8_t* fenc, const uint8_t* fdec, int32_t ssd[2]);
// Sums of each row (rows[y], y < h) and each column (cols[x], x < w) of a
// w x h plane, w and h from 1 to 2048.
typedef void (*PlaneProfilesFxnPtr)(const uint8_t* plane, int32_t stride, int32_t w, int32_t h, int32_t* rows,
                                    int32_t* cols);
// Sum over i < n of min(|a[i] - b[i]|, cap): how far two profiles differ,
// each entry's part capped. Entries within +-2^30, cap >= 0, n * cap
// below 2^31.
typedef int64_t (*ProfileErrorFxnPtr)(const int32_t* a, const int32_t* b, int32_t n, int32_t cap);

struct PixelFxn {
  PixelCmpFxnPtr sad[7];
  PixelCmpFxnPtr sad_alt[7];
  PixelCmpFxnPtr satd[7];
  PixelCmpFxnPtr sa8d[4];
  PixelCmpFxnPtr ssd[7];
  PixelCmpX3FxnPtr sad_x3[7];
  PixelCmpX3FxnPtr satd_x3[7];
  PixelCmpX3FxnPtr sel_x3[7];  // filled by the analysis set-up
  PixelCmpX4FxnPtr sad_x4[7];
  PixelCmpX4FxnPtr satd_x4[7];
  PixelCmpX4FxnPtr sel_x4[7];  // filled by the analysis set-up
  IntraCmpX3FxnPtr intra_sad_x3[INTRA_COST_SLOTS];
  IntraCmpX3FxnPtr intra_satd_x3[INTRA_COST_SLOTS];
  IntraCmpX3FxnPtr intra_sel_x3[INTRA_COST_SLOTS];  // filled by the analysis set-up
  PixelVarFxnPtr var[2];                            // 16x16, 8x8
  PixelLevelCheckFxnPtr level_check;
};

// ---------------------------------------------------------------- dct
struct DctFxn {
  void (*sub4x4_dct)(int16_t dct[16], const uint8_t* fenc, const uint8_t* fdec);
  void (*sub8x8_dct)(int16_t dct[4][16], const uint8_t* fenc, const uint8_t* fdec);
  void (*sub16x16_dct)(int16_t dct[16][16], const uint8_t* fenc, const uint8_t* fdec);
  void (*sub8x8_dct8)(int16_t dct[64], const uint8_t* fenc, const uint8_t* fdec);
  void (*sub16x16_dct8)(int16_t dct[4][64], const uint8_t* fenc, const uint8_t* fdec);
  void (*add4x4_idct)(uint8_t* fdec, int16_t dct[16]);
  void (*add8x8_idct)(uint8_t* fdec, int16_t dct[4][16]);
  void (*add16x16_idct)(uint8_t* fdec, int16_t dct[16][16]);
  void (*add8x8_idct8)(uint8_t* fdec, int16_t dct[64]);
  void (*add16x16_idct8)(uint8_t* fdec, int16_t dct[4][64]);
  void (*dct2x2dc)(int16_t d[4]);
  void (*dct4x4dc)(int16_t d[16]);
  void (*idct4x4dc)(int16_t d[16]);
  void (*add16x16_idct_dc)(uint8_t* fdec, int16_t dc[16]);
  void (*add8x8_idct_dc)(uint8_t* fdec, int16_t dc[4]);
  void (*sub8x8_dct_dc)(int16_t dc[4], const uint8_t* fenc, const uint8_t* fdec);
};

struct ZigzagFxn {
  void (*zigzag_scan_4x4_frame)(int16_t level[16], const int16_t dct[16]);
  void (*zigzag_scan_8x8_frame)(int16_t level[64], const int16_t dct[64]);
  void (*zigzag_scan_4x4ac_frame)(int16_t level[15], const int16_t dct[16]);
  void (*zigzag_scan_2x2dc_frame)(int16_t level[4], const int16_t dc[4]);
};

// ---------------------------------------------------------------- quant
// The first twelve slots of the quantisation group; its two late slots sit at
// the end of KernelFxnTable.
struct QuantFxn {
  int32_t (*quant_4x4)(int16_t dct[16], const uint16_t mf[16], const uint16_t bias[16]);
  int32_t (*quant_8x8)(int16_t dct[64], const uint16_t mf[64], const uint16_t bias[64]);
  int32_t (*quant_4x4x4)(int16_t dct[4][16], const uint16_t mf[16], const uint16_t bias[16]);
  int32_t (*quant_4x4_dc)(int16_t dct[16], int32_t mf, int32_t bias);
  int32_t (*quant_2x2_dc)(int16_t dct[4], int32_t mf, int32_t bias);
  void (*dequant_4x4)(int16_t dct[16], const int32_t dequant_mf[6][16], int32_t qp);
  void (*dequant_8x8)(int16_t dct[64], const int32_t dequant_mf[6][64], int32_t qp);
  void (*dequant_4x4_dc)(int16_t dct[16], const int32_t dequant_mf[6][16], int32_t qp);
  void (*dequant_2x2_dc)(int16_t dct[4], const int32_t dequant_mf[6][16], int32_t qp);
  int32_t (*decimate_score15)(const int16_t* levels);
  int32_t (*decimate_score16)(const int16_t* levels);
  int32_t (*decimate_score64)(const int16_t* levels);
};

// Fills a motion-vector cost table around its centre entry, for the
// quantiser set-up: entries -8192..-1 and 1..8192.
typedef void (*Log2CostFxnPtr)(uint16_t* centre, int32_t lambda, float add);
typedef int32_t (*OptimizeChromaDcFxnPtr)(int16_t dct[4], int32_t dequant_mf);

// ---------------------------------------------------------------- mc
// The contiguous part of the motion-compensation group; its two plane copies
// sit after the deblocking group.
struct PixelMcFxn {
  void (*avg[10])(uint8_t* dst, int32_t dst_stride, const uint8_t* src1, int32_t src1_stride,
                  const uint8_t* src2, int32_t src2_stride, int32_t weight);
  // Widths 16, 8, 4 and 16 again.
  void (*copy[4])(uint8_t* dst, int32_t dst_stride, const uint8_t* src, int32_t src_stride,
                  int32_t height);
  void (*mc_chroma)(uint8_t* dstu, uint8_t* dstv, int32_t dst_stride, const uint8_t* src,
                    int32_t src_stride, int32_t mvx, int32_t mvy, int32_t width, int32_t height);
  void (*hpel_filter)(uint8_t* dsth, uint8_t* dstv, uint8_t* dstc, const uint8_t* src,
                      int32_t stride, int32_t width, int32_t height, int16_t* buf);
  void (*mc_hv20)(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                  int32_t width, int32_t height);
  void (*mc_hv02)(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                  int32_t width, int32_t height);
  void (*mc_hv22)(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                  int32_t width, int32_t height);
  void (*init_lowres)(const uint8_t* src, uint8_t* dst, int32_t src_stride, int32_t dst_stride,
                      int32_t width, int32_t height);
  void (*store_interleave_chroma)(uint8_t* dst, int32_t dst_stride, const uint8_t* srcu,
                                  const uint8_t* srcv, int32_t height);
  void (*load_deinterleave_chroma_fenc)(uint8_t* dst, const uint8_t* src, int32_t src_stride,
                                        int32_t height);
  void (*load_deinterleave_chroma_fdec)(uint8_t* dst, const uint8_t* src, int32_t src_stride,
                                        int32_t height);
  void (*memcpy_aligned)(void* dst, const void* src, int32_t n);
  void (*memzero_aligned)(void* dst, int32_t n);
};

typedef void (*PlaneCopyInterleaveFxnPtr)(uint8_t* dst, int32_t dst_stride, const uint8_t* srcu,
                                          int32_t srcu_stride, const uint8_t* srcv,
                                          int32_t srcv_stride, int32_t width, int32_t height);
typedef void (*PlaneCopyDeinterleaveFxnPtr)(uint8_t* dstu, int32_t dstu_stride, uint8_t* dstv,
                                            int32_t dstv_stride, const uint8_t* src,
                                            int32_t src_stride, int32_t width, int32_t height);

// ---------------------------------------------------------------- deblock
// h: across a vertical edge (p samples left of pix); v: across a horizontal
// edge (p samples above pix). The intra slots hold the bS = 4 filters.
typedef void (*DeblockFxnPtr)(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta,
                              const int8_t tc0[4]);
typedef void (*DeblockIntraFxnPtr)(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta);

struct DeblockFxn {
  DeblockFxnPtr deblock_h_luma;
  DeblockFxnPtr deblock_v_luma;
  DeblockFxnPtr deblock_h_chroma;
  DeblockFxnPtr deblock_v_chroma;
  DeblockIntraFxnPtr deblock_h_luma_intra;
  DeblockIntraFxnPtr deblock_v_luma_intra;
  DeblockIntraFxnPtr deblock_h_chroma_intra;
  DeblockIntraFxnPtr deblock_v_chroma_intra;
};

// ---------------------------------------------------------------- the record
struct KernelFxnTable {
  PredictFxn predict;
  PixelFxn pixel;
  DctFxn dct;
  ZigzagFxn zigzag;
  QuantFxn quant;
  PixelMcFxn mc;
  DeblockFxn deblock;
  PlaneCopyInterleaveFxnPtr plane_copy_interleave;      // motion compensation, late
  PlaneCopyDeinterleaveFxnPtr plane_copy_deinterleave;  // motion compensation, late
  Log2CostFxnPtr log2_cost_table;                       // quantisation, late
  PixelVar2FxnPtr var2_8x8;                             // pixel, late
  OptimizeChromaDcFxnPtr optimize_chroma_2x2_dc;        // quantisation, late
  PlaneProfilesFxnPtr plane_profiles;                   // pixel, late
  ProfileErrorFxnPtr profile_error;                     // pixel, late
};

// Last non-zero level of a block, or -1 when all are zero.
typedef int32_t (*CoeffLastFxnPtr)(const int16_t* levels);

// Process-wide, indexed by the standard's ctxBlockCat (Intra 16x16 DC and AC,
// luma 4x4, chroma DC and AC, luma 8x8). It is a constant table: every
// context would store the same six pointers, so nothing writes it at run
// time and concurrent encoder creation cannot race on it.
extern const CoeffLastFxnPtr coeff_last[6];

// Fillers. Each takes the table and the CPU-flags word (unused) and writes
// only its own slots. The plain ones install the plain kernel of every slot
// they own; the NEON ones overwrite the slots that have a NEON kernel.
void InitPredictFxn(KernelFxnTable* t, uint32_t cpu);
void InitPixelFxn(KernelFxnTable* t, uint32_t cpu);
void InitDctFxn(KernelFxnTable* t, uint32_t cpu);
void InitZigzagFxn(KernelFxnTable* t, uint32_t cpu);
void InitQuantFxn(KernelFxnTable* t, uint32_t cpu);
void InitDeblockFxn(KernelFxnTable* t, uint32_t cpu);
void InitPixelMcFxn(KernelFxnTable* t, uint32_t cpu);

void armneon_InitPredictFxn_arch64(KernelFxnTable* t, uint32_t cpu);
void armneon_InitPixelFxn_arch64(KernelFxnTable* t, uint32_t cpu);
void armneon_InitDctFxn_arch64(KernelFxnTable* t, uint32_t cpu);
void armneon_InitZigzagFxn_arch64(KernelFxnTable* t, uint32_t cpu);
void armneon_InitQuantFxn_arch64(KernelFxnTable* t, uint32_t cpu);
void armneon_InitDeblockFxn_arch64(KernelFxnTable* t, uint32_t cpu);
void armneon_InitPixelMcFxn_arch64(KernelFxnTable* t, uint32_t cpu);

// Whether the NEON kernels are installed by the context fill: on a processor
// that runs NEON itself. Elsewhere they still build (over SIMDe) and the
// checkers and benchmarks reach them through KernelFillTable.
bool KernelNeonNative();

// Fills a table: every plain filler, then, when `neon` is set, every NEON
// filler. The context fill and the checkers share it.
void KernelFillTable(KernelFxnTable* t, bool neon);

// The table a context takes: the plain kernels, then the NEON ones where
// NEON is native, or else the x86 ones of the sets SimdFeatures() reports
// (so the environment's "RTC_SIMD" cap applies). Fixed for the process.
void KernelFillContextTable(KernelFxnTable* t);

}  // namespace qz264e

// Fills the encoder context's kernel table (plain kernels, then the NEON ones
// where the processor runs NEON), sets its CPU-flags word to 0 and its
// alignment word to 16, and logs one line at information level through the
// init record's log function. Called once per context, by the create path,
// before any other use of the context.
void QZ264E_InitArch(QZ264ENCODER* enc, const QZ264E_InitParam* init);
// The same for a pre-analyser context, with the pre-analyser's init record.
void QZ264PreA_InitArch(QZ264ENCODER* prea, const QZ264PreA_InitParam* init);

#endif  // CODECS_H264_ENCODER_KERNELS_QZ264E_KERNEL_TABLE_H
