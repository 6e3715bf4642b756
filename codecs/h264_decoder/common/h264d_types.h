// Records of the H.264 decoder shared by its layers: the bit reader, the
// parameter sets, the slice header, the picture buffer, the macroblock state
// and the kernel table. The decoder object behind a handle (h264d_context.h)
// gathers them; every layer reads and writes them on the decoding thread.
#ifndef CODECS_H264_DECODER_COMMON_H264D_TYPES_H
#define CODECS_H264_DECODER_COMMON_H264D_TYPES_H

#include <cstdint>

namespace qz264d {

constexpr int32_t kMaxSpsCount = 32;
constexpr int32_t kMaxPpsCount = 256;
constexpr int32_t kMaxFrameStores = 17;
constexpr int32_t kRefListSize = 33;
constexpr int32_t kMaxPicSizeInMbs = 32400;
// Borders around every plane, read by motion compensation.
constexpr int32_t kLumaPad = 32;
constexpr int32_t kChromaPad = 16;
// Zero bytes behind every RBSP copy, so that look-ahead loads stay inside it.
constexpr uint32_t kRbspPadding = 16;

// ---------------------------------------------------------------------------
// Bit reader over one RBSP (emulation-prevention bytes already removed). The
// buffer carries at least kRbspPadding zero bytes behind `len`; bits past the
// end read as zeros.
struct BitReader {
  const uint8_t* data;
  uint32_t len;      // RBSP bytes
  uint32_t pos;      // bits consumed
  uint32_t overrun;  // 1 once a read wanted bits past the end
  uint32_t stop_bit; // bit position of the rbsp_stop_one_bit (the last 1 bit)
};

// ---------------------------------------------------------------------------
// Scaling lists are kept in the column order of the coefficient blocks: the
// entry of row i and column j at 4j + i (8j + i for 8x8).
struct ScalingLists {
  int32_t present[8];
  int32_t use_default[8];
  uint8_t list4x4[6][16];
  uint8_t list8x8[2][64];
};

struct Sps {
  int32_t valid;
  int32_t profile_idc;
  int32_t constraint_set0_flag, constraint_set1_flag, constraint_set2_flag;
  int32_t level_idc;
  int32_t seq_parameter_set_id;
  int32_t chroma_format_idc;
  int32_t bit_depth_luma_minus8, bit_depth_chroma_minus8;
  int32_t qpprime_y_zero_transform_bypass_flag;
  int32_t seq_scaling_matrix_present_flag;
  ScalingLists scaling;
  int32_t log2_max_frame_num_minus4;
  int32_t pic_order_cnt_type;
  int32_t log2_max_pic_order_cnt_lsb_minus4;
  int32_t delta_pic_order_always_zero_flag;
  int32_t offset_for_non_ref_pic;
  int32_t offset_for_top_to_bottom_field;
  int32_t num_ref_frames_in_pic_order_cnt_cycle;
  int32_t offset_for_ref_frame[255];
  int32_t num_ref_frames;
  int32_t gaps_in_frame_num_value_allowed_flag;
  int32_t pic_width_in_mbs_minus1;
  int32_t pic_height_in_map_units_minus1;
  int32_t frame_mbs_only_flag;
  int32_t mb_adaptive_frame_field_flag;
  int32_t direct_8x8_inference_flag;
  int32_t frame_cropping_flag;
  int32_t frame_crop_left_offset, frame_crop_right_offset;
  int32_t frame_crop_top_offset, frame_crop_bottom_offset;
  int32_t vui_parameters_present_flag;
};

struct Pps {
  int32_t valid;
  int32_t pic_parameter_set_id;
  int32_t seq_parameter_set_id;
  int32_t entropy_coding_mode_flag;
  int32_t bottom_field_pic_order_in_frame_present_flag;
  int32_t num_slice_groups_minus1;
  int32_t num_ref_idx_l0_default_active_minus1, num_ref_idx_l1_default_active_minus1;
  int32_t weighted_pred_flag;
  int32_t weighted_bipred_idc;
  int32_t pic_init_qp_minus26, pic_init_qs_minus26;
  int32_t chroma_qp_index_offset, second_chroma_qp_index_offset;
  int32_t deblocking_filter_control_present_flag;
  int32_t constrained_intra_pred_flag;
  int32_t redundant_pic_cnt_present_flag;
  int32_t transform_8x8_mode_flag;
  int32_t pic_scaling_matrix_present_flag;
  ScalingLists scaling;
};

// ---------------------------------------------------------------------------
// Slice header as coded, with the reordering and marking commands.
struct SliceHeader {
  int32_t first_mb_in_slice;
  int32_t slice_type;
  int32_t pic_parameter_set_id;
  int32_t frame_num;
  int32_t field_pic_flag;
  int32_t pic_order_cnt_lsb;
  int32_t delta_pic_order_cnt_bottom;
  int32_t delta_pic_order_cnt[2];
  int32_t redundant_pic_cnt;
  int32_t num_ref_idx_active_override_flag;
  int32_t num_ref_idx_l0_active_minus1;
  int32_t num_ref_idx_l1_active_minus1;
  int32_t ref_pic_list_reordering_flag_l0;
  int32_t reordering_of_pic_nums_idc[32];
  int32_t abs_diff_pic_num_minus1[32];
  int32_t long_term_pic_num_reorder[32];
  int32_t no_output_of_prior_pics_flag;
  int32_t long_term_reference_flag;
  int32_t adaptive_ref_pic_marking_mode_flag;
  int32_t memory_management_control_operation[64];
  int32_t difference_of_pic_nums_minus1[64];
  int32_t long_term_pic_num[64];
  int32_t long_term_frame_idx[64];
  int32_t max_long_term_frame_idx_plus1[64];
};

// Slice types after the reduction of values 5 to 9.
constexpr int32_t kSliceP = 0;
constexpr int32_t kSliceI = 2;

// ---------------------------------------------------------------------------
// Decoded picture buffer.
struct PictureRecord {
  uint8_t* y;
  uint8_t* u;
  uint8_t* v;
  int32_t is_reference;
  int32_t is_long_term;
  int32_t pic_num;
  int32_t long_term_pic_num;
  int32_t width, height, stride;
  int32_t store_index;  // position of the store in the buffer (identity)
};

constexpr int32_t kMarkUsed = 3;
constexpr int32_t kStatusOutput = 1;       // output done or never to be output
constexpr int32_t kStatusNotNeeded = 2;    // not needed for reference
constexpr int32_t kStatusFree = kStatusOutput | kStatusNotNeeded;

struct FrameStore {
  uint8_t* base;
  int32_t ref_mark;
  int32_t long_mark;
  int32_t status;
  PictureRecord pic;
  int32_t frame_num;
  int32_t frame_num_wrap;
  int32_t long_term_frame_idx;
  int32_t poc;
};

struct Dpb {
  uint8_t* mem;
  uint32_t size;
  uint32_t offset;
  int32_t count;
  FrameStore* fs[kMaxFrameStores];
};

// ---------------------------------------------------------------------------
// State shared by the NAL, slice and picture-buffer layers.
struct CommonState {
  int32_t forbidden_zero_bit;
  int32_t nal_ref_idc;
  int32_t nal_unit_type;
  int32_t prev_nal_unit_type;
  // SVC prefix unit fields.
  int32_t svc_extension_flag, idr_flag, priority_id, no_inter_layer_pred_flag;
  int32_t dependency_id, quality_id, temporal_id, use_ref_base_pic_flag;
  int32_t discardable_flag, output_flag, reserved_three_2bits;
  int32_t store_ref_base_pic_flag, additional_prefix_nal_unit_extension_flag;
  int32_t additional_prefix_nal_unit_extension_data_flag;
  // Picture order count and frame numbers.
  int32_t MaxFrameNum;
  int32_t MaxPicOrderCntLsb;
  int32_t new_picture;
  int32_t mb_countdown;
  int32_t frame_num;
  int32_t PrevRefFrameNum;
  int32_t PrevFrameNum;
  int32_t PicOrderCnt, BottomFieldOrderCnt, TopFieldOrderCnt;
  int32_t prevPicOrderCntMsb, prevPicOrderCntLsb, PicOrderCntMsb;
  int32_t prevFrameNumOffset, FrameNumOffset;
  int32_t absFrameNum, picOrderCntCycleCnt, frameNumInPicOrderCntCycle;
  int32_t ExpectedDeltaPerPicOrderCntCycle, expectedPicOrderCnt;
  int32_t MaxLongTermFrameIdx;
  // Frame numbers skipped between the previous reference picture and the
  // current picture (lost pictures): the first and how many.
  int32_t frame_num_gap_first;
  int32_t frame_num_gap_length;
  int32_t flush;
  int32_t any_store_taken;  // a picture store was taken since create
  FrameStore* current;      // store of the picture being decoded
  uint32_t sei_value;
};

// ---------------------------------------------------------------------------
// Macroblock state.
enum MbType : int8_t {
  kMbINxN = 0,
  kMbI16x16 = 1,
  kMbIPCM = 2,
  kMbP16x16 = 5,
  kMbP16x8 = 6,
  kMbP8x16 = 7,
  kMbP8x8 = 8,
  kMbP8x8Ref0 = 9,
  kMbPSkip = 10,
  kMbUnavailable = -1,
};

inline bool IsIntraType(int32_t type) { return type >= 0 && type <= 3; }

// What later macroblocks, reconstruction and deblocking read about one
// macroblock of the current picture.
struct MbRecord {
  int8_t type;
  uint8_t has_sub_partitions;
  uint8_t avail;
  int8_t qp;
  int32_t qpc_cb;
  int32_t qpc_cr;
  uint8_t nnz_luma[16];     // raster order
  uint8_t nnz_chroma[8];    // Cb row 0, Cb row 1, Cr row 0, Cr row 1
  int8_t ref_idx[4];        // per 8x8 block, raster; -1 intra
  int8_t ref_pic[4];        // store index of the referenced picture; -1 intra
  int8_t intra_modes[16];   // raster order
  int16_t mv[16][2];        // raster order, quarter samples
  int16_t mvd[16][2];       // raster order (CABAC only)
  int32_t filter_idc;
  int32_t filter_offset_a;
  int32_t filter_offset_b;
  uint32_t coded_mask;
  uint16_t cbp;
  uint8_t chroma_mode;
  int32_t transform_8x8;
  // Set by the loop filter when it reaches the macroblock, for its right
  // and lower neighbours: the raster map of luma 4x4 blocks with
  // coefficients, and whether every block has the same vector and
  // reference (inter macroblocks only).
  uint16_t deblock_nz_map;
  uint8_t deblock_uniform;
};

struct PartitionDesc {
  uint8_t x, y;
  uint8_t block8x8;
  uint8_t block4x4;
  int32_t luma_offset;
  int32_t chroma_offset;
  int32_t width, height;
  int32_t luma_group;   // 0: 16x16, 1: 8x8, 2: 4x4 interpolators
  int32_t chroma_index; // 0: 8-wide, 1: 4-wide, 2: 2-wide
};

constexpr int32_t kNumContexts = 460;

struct CabacDecoder {
  uint8_t contexts[kNumContexts];
  uint32_t low;
  uint32_t range;
  const uint8_t* start;
  const uint8_t* cur;
  const uint8_t* end;
  int32_t error;
};

// Cache geometry: rows of 16; row 0 the top neighbour, rows 1-4 the current
// macroblock at columns 8-11, column 7 the left neighbour.
constexpr int32_t kCacheRefUnavailable = -2;
constexpr uint8_t kNnzUnavailable = 128;

struct MbContext {
  int32_t mb_addr;
  int32_t mb_x, mb_y;
  int32_t skip_run;
  uint32_t avail;
  uint32_t avail_saved;
  int32_t mask8x8[4];
  int32_t mask4x4[16];
  MbRecord* left;
  MbRecord* cur;
  MbRecord* top;
  MbRecord* top_left;
  MbRecord* top_right;
  uint8_t num_parts, part_w, part_h;
  uint8_t num_sub_parts[4], sub_w[4], sub_h[4];
  int32_t i16_mode;
  int32_t chroma_mode;
  int32_t qp_pred;
  int32_t qp_change;
  int32_t qp, qpc_cb, qpc_cr;
  uint32_t cbp;
  int16_t* p_residual;
  const PartitionDesc* part_list[4];
  PartitionDesc part16x16[1];
  PartitionDesc part16x8[2];
  PartitionDesc part8x16[2];
  PartitionDesc part8x8[4];
  PartitionDesc part8x4[4][2];
  PartitionDesc part4x8[4][2];
  PartitionDesc part4x4[4][4];
  const uint32_t* dequant[8];
  CabacDecoder cabac;
  int8_t ref_cache[80];
  int16_t mv_cache[80][2];
  int16_t mvd_cache[80][2];
  int8_t mode_cache[80];
  uint8_t nnz_cache[96];
};

// Cache index of luma 4x4 block k in decoding order.
extern const uint8_t kScan4x4Cache[16];
// Raster position (row * 4 + column) of luma 4x4 block k in decoding order.
extern const uint8_t kBlockToRaster[16];

// ---------------------------------------------------------------------------
// Kernel table. Slot numbers in comments; every entry is filled by name.
using QpelFn = void (*)(uint8_t* dst, const uint8_t* src, int32_t stride);
using ChromaMcFn = void (*)(uint8_t* dst, const uint8_t* src, int32_t stride, int32_t h,
                            int32_t mx, int32_t my);
using LoopFilterFn = void (*)(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta,
                              const int8_t* tc);
using LoopFilterStrongFn = void (*)(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta);
using IdctAddFn = void (*)(uint8_t* dst, int16_t* coef, int32_t stride);
using DcDequantFn = void (*)(int16_t* coef, int32_t qmul);
using Pred16x16Fn = void (*)(uint8_t* dst, int32_t stride);
using Pred8x8lFn = void (*)(uint8_t* dst, int32_t has_topleft, int32_t has_topright,
                            int32_t stride);
using Pred4x4Fn = void (*)(uint8_t* dst, int32_t stride, int32_t avail);
using PredChromaFn = void (*)(uint8_t* cb, uint8_t* cr, int32_t stride);

// Availability bits of the predictors and of the macroblock state.
constexpr int32_t kAvailLeft = 1;
constexpr int32_t kAvailTop = 2;
constexpr int32_t kAvailTopRight = 4;
constexpr int32_t kAvailTopLeft = 8;

}  // namespace qz264d

struct QZ264D_KernelTable {
  qz264d::QpelFn qpel[4][16];                // 0-63: widths 16, 8, 4, 2; 4y + x
  qz264d::ChromaMcFn chroma_mc[3];           // 64-66: widths 8, 4, 2
  qz264d::LoopFilterFn lf_luma_vedge;        // 67 bS < 4, vertical edge
  qz264d::LoopFilterFn lf_chroma_vedge;      // 68
  qz264d::LoopFilterFn lf_luma_hedge;        // 69 bS < 4, horizontal edge
  qz264d::LoopFilterFn lf_chroma_hedge;      // 70
  qz264d::LoopFilterStrongFn lf_luma_strong_hedge;    // 71 bS 4, horizontal edge
  qz264d::LoopFilterStrongFn lf_chroma_strong_hedge;  // 72
  qz264d::LoopFilterStrongFn lf_luma_strong_vedge;    // 73 bS 4, vertical edge
  qz264d::LoopFilterStrongFn lf_chroma_strong_vedge;  // 74
  qz264d::IdctAddFn idct4x4_add;             // 75
  qz264d::IdctAddFn idct8x8_add;             // 76
  qz264d::DcDequantFn luma_dc_dequant;       // 77
  qz264d::DcDequantFn chroma_dc_dequant;     // 78
  qz264d::Pred16x16Fn pred16x16[8];          // 79-86
  qz264d::Pred8x8lFn pred8x8l[13];           // 87-99
  qz264d::Pred4x4Fn pred4x4[9];              // 100-108
  qz264d::PredChromaFn pred_chroma[8];       // 109-116
};

#endif  // CODECS_H264_DECODER_COMMON_H264D_TYPES_H
