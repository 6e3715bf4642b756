// Inside the header-only H.264 decoder: the decoder object, the parameter
// set and frame store records, the Exp-Golomb readers over the stream
// parser's BitReader, and the steps shared by the NAL layer
// (iqz264d_ref.cc) and the slice layer (iqz264d_ref_slice.cc).
// Not for use outside this folder.
#ifndef TRANSPORT_RECOVERY_REFDEC_IQZ264D_REF_INTERNAL_H
#define TRANSPORT_RECOVERY_REFDEC_IQZ264D_REF_INTERNAL_H

#include <cstdint>

#include "transport/recovery/refdec/iqz264d_ref.h"
#include "transport/recovery/stream_parse/stream_parse.h"

namespace h264ref {

constexpr uint32_t kMagic = 0x11335577u;
constexpr uint32_t kRegistrySize = 512;
constexpr uint32_t kMaxSps = 32;
constexpr uint32_t kMaxPps = 256;
constexpr uint32_t kMaxMbs = 9000;
constexpr uint32_t kMaxStores = 17;
constexpr uint32_t kMaxList0 = 33;
constexpr uint32_t kMaxReorder = 33;
constexpr uint32_t kMaxMmco = 64;

struct ScalingLists {
  uint8_t present[8];
  uint8_t useDefault[8];
  uint8_t list4x4[6][16];
  uint8_t list8x8[2][64];
};

struct Sps {
  uint32_t profile_idc;
  uint32_t constraint_set0_flag, constraint_set1_flag, constraint_set2_flag;
  uint32_t level_idc;
  uint32_t seq_parameter_set_id;
  uint32_t chroma_format_idc;
  uint32_t bit_depth_luma_minus8, bit_depth_chroma_minus8;
  uint32_t qpprime_y_zero_transform_bypass_flag;
  uint32_t seq_scaling_matrix_present_flag;
  ScalingLists scaling;
  uint32_t log2_max_frame_num_minus4;
  uint32_t pic_order_cnt_type;
  uint32_t log2_max_pic_order_cnt_lsb_minus4;
  uint32_t delta_pic_order_always_zero_flag;
  int32_t offset_for_non_ref_pic;
  int32_t offset_for_top_to_bottom_field;
  uint32_t num_ref_frames_in_pic_order_cnt_cycle;
  int32_t offset_for_ref_frame[256];
  uint32_t num_ref_frames;
  uint32_t gaps_in_frame_num_value_allowed_flag;
  uint32_t pic_width_in_mbs_minus1;
  uint32_t pic_height_in_map_units_minus1;
  uint32_t frame_mbs_only_flag;
  uint32_t mb_adaptive_frame_field_flag;
  uint32_t direct_8x8_inference_flag;
  uint32_t frame_cropping_flag;
  uint32_t frame_crop_left_offset, frame_crop_right_offset;
  uint32_t frame_crop_top_offset, frame_crop_bottom_offset;
  uint32_t vui_parameters_present_flag;
};

struct Pps {
  uint32_t pic_parameter_set_id;
  uint32_t seq_parameter_set_id;
  uint32_t entropy_coding_mode_flag;
  uint32_t bottom_field_pic_order_in_frame_present_flag;
  uint32_t num_slice_groups_minus1;
  uint32_t slice_group_change_rate_minus1;
  uint32_t num_ref_idx_l0_default_active_minus1;
  uint32_t num_ref_idx_l1_default_active_minus1;
  uint32_t weighted_pred_flag;
  uint32_t weighted_bipred_idc;
  int32_t pic_init_qp_minus26;
  int32_t pic_init_qs_minus26;
  int32_t chroma_qp_index_offset;
  uint32_t deblocking_filter_control_present_flag;
  uint32_t constrained_intra_pred_flag;
  uint32_t redundant_pic_cnt_present_flag;
  uint32_t transform_8x8_mode_flag;
  uint32_t pic_scaling_matrix_present_flag;
  ScalingLists scaling;
  int32_t second_chroma_qp_index_offset;
};

struct ReorderCmd {
  uint32_t reordering_of_pic_nums_idc;
  uint32_t abs_diff_pic_num_minus1;
  uint32_t long_term_pic_num;
};

struct MmcoCmd {
  uint32_t memory_management_control_operation;
  uint32_t difference_of_pic_nums_minus1;
  uint32_t long_term_pic_num;
  uint32_t long_term_frame_idx;
  uint32_t max_long_term_frame_idx_plus1;
};

struct SliceHeader {
  uint32_t first_mb_in_slice;
  uint32_t slice_type;
  uint32_t pic_parameter_set_id;
  uint32_t frame_num;
  uint32_t idr_pic_id;
  uint32_t pic_order_cnt_lsb;
  int32_t delta_pic_order_cnt_bottom;
  int32_t delta_pic_order_cnt[2];
  uint32_t redundant_pic_cnt;
  uint32_t num_ref_idx_l0_active_minus1;
  uint32_t num_ref_idx_l1_active_minus1;
  uint32_t ref_pic_list_reordering_flag_l0;
  uint32_t numReorder;
  ReorderCmd reorder[kMaxReorder];
  uint32_t no_output_of_prior_pics_flag;
  uint32_t long_term_reference_flag;
  uint32_t adaptive_ref_pic_marking_mode_flag;
  uint32_t numMmco;
  MmcoCmd mmco[kMaxMmco];
  uint32_t cabac_init_idc;
  int32_t slice_qp_delta;
  int32_t sliceQp;
  uint32_t disable_deblocking_filter_idc;
  int32_t slice_alpha_c0_offset_div2;
  int32_t slice_beta_offset_div2;
};

constexpr uint32_t kMarkRef = 3;
constexpr uint32_t kFlagOutput = 1;
constexpr uint32_t kFlagUnused = 2;

struct FrameStore {
  uint32_t refMark;       // kMarkRef: used for reference (short or long term)
  uint32_t longTermMark;  // kMarkRef: the reference is a long-term one
  uint32_t flags;         // kFlagOutput | kFlagUnused; free when both and no mark
  int32_t isReference;
  int32_t isLongTerm;
  int32_t poc;            // as listed in reference lists
  int32_t picNum;
  int32_t longTermPicNum;
  int32_t width, height;
  int32_t frameNum;
  int32_t frameNumWrap;
  int32_t longTermFrameIdx;
  int32_t outputPoc;
  int32_t isIdr;
};

}  // namespace h264ref

struct IQZ264DRef_Handle {
  uint32_t magic;
  uint64_t userData;
  IQZ264DRef_MallocFxn mallocFxn;
  IQZ264DRef_FreeFxn freeFxn;
  IQZ264DRef_LogFxn logFxn;
  void* registry[h264ref::kRegistrySize];
  uint32_t registryCount;

  h264ref::Sps sps[h264ref::kMaxSps];
  h264ref::Pps pps[h264ref::kMaxPps];
  // A parameter set is parsed here and copied into its slot only when it
  // passed every check, so a rejected unit never corrupts a good slot.
  h264ref::Sps spsScratch;
  h264ref::Pps ppsScratch;
  int32_t spsSeen, ppsSeen;
  h264ref::Sps* activeSps;
  h264ref::Pps* activePps;
  h264ref::Pps* lastPps;
  uint32_t picsSinceSps;
  IQZ264DRef_OutArgs summary;

  trox::BitReader reader;

  // NAL header of the current unit.
  uint32_t forbiddenBit, nalRefIdc, nalUnitType;

  h264ref::SliceHeader slice;
  uint32_t maxFrameNum;
  uint32_t maxPocLsb;
  uint32_t widthMbs, heightMbs, picSizeInMbs;
  int32_t width, height;
  uint32_t numRefFramesInUse;

  int32_t prevRefFrameNum, prevFrameNum;
  int32_t prevPicOrderCntMsb, prevPicOrderCntLsb, picOrderCntMsb;
  int32_t prevFrameNumOffset, frameNumOffset;
  int32_t topFieldOrderCnt, bottomFieldOrderCnt;
  int32_t poc, prevPoc;

  int32_t conventionKnown, conventionRepeats;
  int32_t maxLongTermFrameIdx;
  int32_t pendingOutput;

  h264ref::FrameStore* stores;  // a registry block of numStores stores
  uint32_t numStores;
  int32_t current;              // index of the current picture's store; -1 none
  h264ref::FrameStore* list0[h264ref::kMaxList0];
  uint32_t list0Len;
  // The decoded-picture-buffer control record; kept as a registered block
  // so that a failing allocator is met at creation, not at the first slice.
  void* dpbControl;
};

namespace h264ref {

// Exp-Golomb readers (clause 9.1) over the stream parser's BitReader.
// ue/se look at no more than 15 leading zero bits; a longer code is taken
// as 31 bits (so 31 zero bits read as 0xFFFFFFFF through ue, 0 through se).
uint32_t ReadUe(trox::BitReader& r);
int32_t ReadSe(trox::BitReader& r);
// The 32-bit signed elements: up to 32 leading zero bits. False (nothing
// stored) for a longer code.
bool ReadSeLong(trox::BitReader& r, int32_t& value);
// Bits left before the end of the data.
uint32_t BitsLeft(const trox::BitReader& r);

// Removes emulation prevention in place from data[0..size) and returns the
// new size.
uint32_t RemoveEmulationPrevention(uint8_t* data, uint32_t size);

void* Alloc(IQZ264DRef_Handle* h, uint32_t size);
void Free(IQZ264DRef_Handle* h, void* block);

// The slice layer: decodes a slice unit (types 1 and 5) whose payload is
// `unit` (NAL header first) and fills `out`. Result as IQZ264DRef_Decode.
uint32_t DecodeSliceUnit(IQZ264DRef_Handle* h, uint8_t* unit, uint32_t size,
                         IQZ264DRef_OutArgs* out);

#define H264REF_LOG(h, level, ...) (h)->logFxn((h)->userData, (level), __VA_ARGS__)

}  // namespace h264ref

#endif  // TRANSPORT_RECOVERY_REFDEC_IQZ264D_REF_INTERNAL_H
