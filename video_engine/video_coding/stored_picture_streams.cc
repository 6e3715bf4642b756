#include "video_engine/video_coding/stored_picture_streams.h"

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace oxe_engine {
namespace {

// Raw byte sequence payload under construction, most significant bit first.
class RbspWriter {
 public:
  void Bit(uint32_t bit) {
    current_ = static_cast<uint8_t>((current_ << 1) | (bit & 1));
    if (++bitCount_ == 8) {
      bytes_.push_back(current_);
      current_ = 0;
      bitCount_ = 0;
    }
  }
  void Bits(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) Bit((value >> i) & 1);
  }
  // Exp-Golomb ue(v).
  void Ue(uint32_t value) {
    const uint64_t codeNum = static_cast<uint64_t>(value) + 1;
    int length = 0;
    while ((codeNum >> (length + 1)) != 0) ++length;
    Bits(0, length);
    for (int i = length; i >= 0; --i) Bit(static_cast<uint32_t>((codeNum >> i) & 1));
  }
  void Se(int32_t value) {
    Ue(value > 0 ? static_cast<uint32_t>(2 * value - 1) : static_cast<uint32_t>(-2 * value));
  }
  bool Aligned() const { return bitCount_ == 0; }
  // rbsp_trailing_bits: a one, then zeros to the byte boundary.
  void Trailing() {
    Bit(1);
    AlignZero();
  }
  void AlignZero() {
    while (!Aligned()) Bit(0);
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  uint8_t current_ = 0;
  int bitCount_ = 0;
};

// Appends start code, NAL header and the payload with emulation prevention
// (a 0x03 after two zero bytes whenever the next byte is 0x03 or less).
void AppendNal(std::vector<uint8_t>* out, const uint8_t* header, size_t headerLength,
               const std::vector<uint8_t>& rbsp) {
  static const uint8_t kStartCode[4] = {0, 0, 0, 1};
  out->insert(out->end(), kStartCode, kStartCode + 4);
  out->insert(out->end(), header, header + headerLength);
  int zeros = 0;
  for (uint8_t byte : rbsp) {
    if (zeros >= 2 && byte <= 3) {
      out->push_back(3);
      zeros = 0;
    }
    out->push_back(byte);
    zeros = byte == 0 ? zeros + 1 : 0;
  }
}

uint32_t CodedHeight(uint32_t height) { return (height + 15) / 16 * 16; }

bool SizeSupported(uint32_t width, uint32_t height) {
  return width % 16 == 0 && width >= 16 && width <= 4096 && height >= 16 && height <= 4096 &&
         height % 2 == 0;
}

uint32_t CopyOut(const std::vector<uint8_t>& unit, uint8_t* out, uint32_t capacity) {
  if (out == nullptr || unit.size() > capacity) return 0;
  std::memcpy(out, unit.data(), unit.size());
  return static_cast<uint32_t>(unit.size());
}

// ---- H.264 ---------------------------------------------------------------

constexpr uint32_t kH264ProfileBaseline = 66;
constexpr uint32_t kH264LevelIdc = 51;

std::vector<uint8_t> H264Sps(uint32_t width, uint32_t height) {
  const uint32_t codedHeight = CodedHeight(height);
  RbspWriter w;
  w.Bits(kH264ProfileBaseline, 8);
  w.Bits(0xC0, 8);  // constraint_set0 and constraint_set1: Baseline-compatible
  w.Bits(kH264LevelIdc, 8);
  w.Ue(0);          // seq_parameter_set_id
  w.Ue(0);          // log2_max_frame_num_minus4
  w.Ue(2);          // pic_order_cnt_type: order follows decoding
  w.Ue(1);          // max_num_ref_frames
  w.Bit(0);         // gaps_in_frame_num_value_allowed_flag
  w.Ue(width / 16 - 1);
  w.Ue(codedHeight / 16 - 1);
  w.Bit(1);  // frame_mbs_only_flag
  w.Bit(1);  // direct_8x8_inference_flag
  const uint32_t cropBottom = (codedHeight - height) / 2;  // in chroma rows
  w.Bit(cropBottom != 0 ? 1 : 0);
  if (cropBottom != 0) {
    w.Ue(0);
    w.Ue(0);
    w.Ue(0);
    w.Ue(cropBottom);
  }
  w.Bit(0);  // vui_parameters_present_flag
  w.Trailing();
  return w.Bytes();
}

std::vector<uint8_t> H264Pps() {
  RbspWriter w;
  w.Ue(0);    // pic_parameter_set_id
  w.Ue(0);    // seq_parameter_set_id
  w.Bit(0);   // entropy_coding_mode_flag: CAVLC
  w.Bit(0);   // bottom_field_pic_order_in_frame_present_flag
  w.Ue(0);    // num_slice_groups_minus1
  w.Ue(0);    // num_ref_idx_l0_default_active_minus1
  w.Ue(0);    // num_ref_idx_l1_default_active_minus1
  w.Bit(0);   // weighted_pred_flag
  w.Bits(0, 2);  // weighted_bipred_idc
  w.Se(0);    // pic_init_qp_minus26
  w.Se(0);    // pic_init_qs_minus26
  w.Se(0);    // chroma_qp_index_offset
  w.Bit(0);   // deblocking_filter_control_present_flag
  w.Bit(0);   // constrained_intra_pred_flag
  w.Bit(0);   // redundant_pic_cnt_present_flag
  w.Trailing();
  return w.Bytes();
}

std::vector<uint8_t> H264IdrSlice(uint32_t width, uint32_t height) {
  const uint32_t macroblocks = (width / 16) * (CodedHeight(height) / 16);
  RbspWriter w;
  w.Ue(0);   // first_mb_in_slice
  w.Ue(7);   // slice_type: I, every slice of the picture
  w.Ue(0);   // pic_parameter_set_id
  w.Bits(0, 4);  // frame_num (log2_max_frame_num 4)
  w.Ue(0);   // idr_pic_id
  w.Bit(0);  // no_output_of_prior_pics_flag
  w.Bit(0);  // long_term_reference_flag
  w.Se(0);   // slice_qp_delta
  for (uint32_t mb = 0; mb < macroblocks; ++mb) {
    w.Ue(3);   // mb_type I_16x16_2_0_0: DC prediction, no coded blocks
    w.Ue(0);   // intra_chroma_pred_mode: DC
    w.Se(0);   // mb_qp_delta
    w.Bit(1);  // Intra16x16DCLevel coeff_token: no coefficients (nC 0)
  }
  w.Trailing();
  return w.Bytes();
}

// ---- H.265 ---------------------------------------------------------------

constexpr uint32_t kH265NalIdrWRadl = 19;
constexpr uint32_t kH265NalIdrNLp = 20;
constexpr uint32_t kH265NalVps = 32;
constexpr uint32_t kH265NalSps = 33;
constexpr uint32_t kH265NalPps = 34;
constexpr uint32_t kH265MainProfile = 1;
constexpr uint32_t kH265LevelIdc = 93;  // level 3.1
constexpr int32_t kH265SliceQp = 26;

void H265ProfileTierLevel(RbspWriter* w) {
  w->Bits(0, 2);  // general_profile_space
  w->Bit(0);      // general_tier_flag
  w->Bits(kH265MainProfile, 5);
  for (int j = 0; j < 32; ++j) w->Bit(j == 1 || j == 2 ? 1 : 0);  // Main, Main 10
  w->Bit(1);      // general_progressive_source_flag
  w->Bit(0);      // general_interlaced_source_flag
  w->Bit(0);      // general_non_packed_constraint_flag
  w->Bit(1);      // general_frame_only_constraint_flag
  w->Bits(0, 32); // 43 reserved zero bits and the inbld bit
  w->Bits(0, 12);
  w->Bits(kH265LevelIdc, 8);
}

std::vector<uint8_t> H265Vps() {
  RbspWriter w;
  w.Bits(0, 4);       // vps_video_parameter_set_id
  w.Bit(1);           // vps_base_layer_internal_flag
  w.Bit(1);           // vps_base_layer_available_flag
  w.Bits(0, 6);       // vps_max_layers_minus1
  w.Bits(0, 3);       // vps_max_sub_layers_minus1
  w.Bit(1);           // vps_temporal_id_nesting_flag
  w.Bits(0xFFFF, 16); // vps_reserved_0xffff_16bits
  H265ProfileTierLevel(&w);
  w.Bit(1);  // vps_sub_layer_ordering_info_present_flag
  w.Ue(0);   // vps_max_dec_pic_buffering_minus1
  w.Ue(0);   // vps_max_num_reorder_pics
  w.Ue(0);   // vps_max_latency_increase_plus1
  w.Bits(0, 6);  // vps_max_layer_id
  w.Ue(0);   // vps_num_layer_sets_minus1
  w.Bit(0);  // vps_timing_info_present_flag
  w.Bit(0);  // vps_extension_flag
  w.Trailing();
  return w.Bytes();
}

std::vector<uint8_t> H265Sps(uint32_t width, uint32_t height) {
  const uint32_t codedHeight = CodedHeight(height);
  RbspWriter w;
  w.Bits(0, 4);  // sps_video_parameter_set_id
  w.Bits(0, 3);  // sps_max_sub_layers_minus1
  w.Bit(1);      // sps_temporal_id_nesting_flag
  H265ProfileTierLevel(&w);
  w.Ue(0);  // sps_seq_parameter_set_id
  w.Ue(1);  // chroma_format_idc 4:2:0
  w.Ue(width);
  w.Ue(codedHeight);
  const uint32_t cropBottom = (codedHeight - height) / 2;  // in chroma rows
  w.Bit(cropBottom != 0 ? 1 : 0);  // conformance_window_flag
  if (cropBottom != 0) {
    w.Ue(0);
    w.Ue(0);
    w.Ue(0);
    w.Ue(cropBottom);
  }
  w.Ue(0);   // bit_depth_luma_minus8
  w.Ue(0);   // bit_depth_chroma_minus8
  w.Ue(0);   // log2_max_pic_order_cnt_lsb_minus4
  w.Bit(1);  // sps_sub_layer_ordering_info_present_flag
  w.Ue(0);   // sps_max_dec_pic_buffering_minus1
  w.Ue(0);   // sps_max_num_reorder_pics
  w.Ue(0);   // sps_max_latency_increase_plus1
  w.Ue(1);   // log2_min_luma_coding_block_size_minus3: 16x16 coding units
  w.Ue(0);   // log2_diff_max_min_luma_coding_block_size: 16x16 tree blocks
  w.Ue(0);   // log2_min_luma_transform_block_size_minus2: 4x4
  w.Ue(1);   // log2_diff_max_min_luma_transform_block_size: 8x8 largest
  w.Ue(1);   // max_transform_hierarchy_depth_inter
  w.Ue(1);   // max_transform_hierarchy_depth_intra
  w.Bit(0);  // scaling_list_enabled_flag
  w.Bit(0);  // amp_enabled_flag
  w.Bit(0);  // sample_adaptive_offset_enabled_flag
  w.Bit(0);  // pcm_enabled_flag
  w.Ue(0);   // num_short_term_ref_pic_sets
  w.Bit(0);  // long_term_ref_pics_present_flag
  w.Bit(0);  // sps_temporal_mvp_enabled_flag
  w.Bit(0);  // strong_intra_smoothing_enabled_flag
  w.Bit(0);  // vui_parameters_present_flag
  w.Bit(0);  // sps_extension_present_flag
  w.Trailing();
  return w.Bytes();
}

std::vector<uint8_t> H265Pps() {
  RbspWriter w;
  w.Ue(0);       // pps_pic_parameter_set_id
  w.Ue(0);       // pps_seq_parameter_set_id
  w.Bit(0);      // dependent_slice_segments_enabled_flag
  w.Bit(0);      // output_flag_present_flag
  w.Bits(0, 3);  // num_extra_slice_header_bits
  w.Bit(0);      // sign_data_hiding_enabled_flag
  w.Bit(0);      // cabac_init_present_flag
  w.Ue(0);       // num_ref_idx_l0_default_active_minus1
  w.Ue(0);       // num_ref_idx_l1_default_active_minus1
  w.Se(kH265SliceQp - 26);  // init_qp_minus26
  w.Bit(0);      // constrained_intra_pred_flag
  w.Bit(0);      // transform_skip_enabled_flag
  w.Bit(0);      // cu_qp_delta_enabled_flag
  w.Se(0);       // pps_cb_qp_offset
  w.Se(0);       // pps_cr_qp_offset
  w.Bit(0);      // pps_slice_chroma_qp_offsets_present_flag
  w.Bit(0);      // weighted_pred_flag
  w.Bit(0);      // weighted_bipred_flag
  w.Bit(0);      // transquant_bypass_enabled_flag
  w.Bit(0);      // tiles_enabled_flag
  w.Bit(0);      // entropy_coding_sync_enabled_flag
  w.Bit(0);      // pps_loop_filter_across_slices_enabled_flag
  w.Bit(1);      // deblocking_filter_control_present_flag
  w.Bit(0);      // deblocking_filter_override_enabled_flag
  w.Bit(1);      // pps_deblocking_filter_disabled_flag
  w.Bit(0);      // pps_scaling_list_data_present_flag
  w.Bit(0);      // lists_modification_present_flag
  w.Ue(0);       // log2_parallel_merge_level_minus2
  w.Bit(0);      // slice_segment_header_extension_present_flag
  w.Bit(0);      // pps_extension_present_flag
  w.Trailing();
  return w.Bytes();
}

// The arithmetic coder's LPS ranges by state and (range >> 6) & 3, and the
// state after an LPS.
constexpr uint8_t kRangeLps[64][4] = {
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
constexpr uint8_t kTransIdxLps[64] = {
    0,  0,  1,  2,  2,  4,  4,  5,  6,  7,  8,  9,  9,  11, 11, 12, 13, 13, 15, 15, 16, 16,
    18, 18, 19, 19, 21, 21, 22, 22, 23, 24, 24, 25, 26, 26, 27, 27, 28, 29, 29, 30, 30, 30,
    31, 32, 32, 33, 33, 33, 34, 34, 35, 35, 35, 36, 36, 36, 37, 37, 37, 38, 38, 63};

struct CabacContext {
  uint8_t state = 0;
  uint8_t mps = 0;
};

CabacContext InitContext(int initValue, int sliceQp) {
  const int slope = initValue >> 4;
  const int offset = initValue & 15;
  const int m = slope * 5 - 45;
  const int n = (offset << 3) - 16;
  int pre = ((m * sliceQp) >> 4) + n;
  pre = pre < 1 ? 1 : (pre > 126 ? 126 : pre);
  CabacContext ctx;
  ctx.mps = pre <= 63 ? 0 : 1;
  ctx.state = static_cast<uint8_t>(ctx.mps ? pre - 64 : 63 - pre);
  return ctx;
}

// The binary arithmetic encoder, writing into an RBSP.
class CabacEncoder {
 public:
  explicit CabacEncoder(RbspWriter* out) : out_(out) {}

  void Decision(CabacContext* ctx, uint32_t bin) {
    const uint32_t lps = kRangeLps[ctx->state][(range_ >> 6) & 3];
    range_ -= lps;
    if (bin != ctx->mps) {
      low_ += range_;
      range_ = lps;
      if (ctx->state == 0) ctx->mps = static_cast<uint8_t>(1 - ctx->mps);
      ctx->state = kTransIdxLps[ctx->state];
    } else if (ctx->state < 62) {
      ++ctx->state;
    }
    Renormalise();
  }
  void Bypass(uint32_t bin) {
    low_ <<= 1;
    if (bin) low_ += range_;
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
  // A terminating bin; 1 ends the arithmetic code word (its last written
  // bit doubles as the stop bit of the slice data).
  void Terminate(uint32_t bin) {
    range_ -= 2;
    if (bin) {
      low_ += range_;
      range_ = 2;
      Renormalise();
      PutBit((low_ >> 9) & 1);
      out_->Bits(((low_ >> 7) & 3) | 1, 2);
    } else {
      Renormalise();
    }
  }

 private:
  void Renormalise() {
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
  void PutBit(uint32_t bit) {
    if (first_) {
      first_ = false;
    } else {
      out_->Bit(bit);
    }
    while (outstanding_ > 0) {
      out_->Bit(1 - bit);
      --outstanding_;
    }
  }

  RbspWriter* out_;
  uint32_t low_ = 0;
  uint32_t range_ = 510;
  uint32_t outstanding_ = 0;
  bool first_ = true;
};

// Initial values of the contexts used, for I slices.
constexpr int kInitPartMode = 184;
constexpr int kInitPrevIntraLumaPred = 184;
constexpr int kInitIntraChromaPredMode = 63;
constexpr int kInitCbfChromaDepth0 = 94;
constexpr int kInitCbfLumaDepthNonZero = 111;

std::vector<uint8_t> H265IdrSlice(uint32_t width, uint32_t height) {
  const uint32_t units = (width / 16) * (CodedHeight(height) / 16);
  RbspWriter w;
  w.Bit(1);  // first_slice_segment_in_pic_flag
  w.Bit(0);  // no_output_of_prior_pics_flag
  w.Ue(0);   // slice_pic_parameter_set_id
  w.Ue(2);   // slice_type: I
  w.Se(0);   // slice_qp_delta
  w.Bit(1);  // byte_alignment(): a one, then zeros
  w.AlignZero();

  CabacContext partMode = InitContext(kInitPartMode, kH265SliceQp);
  CabacContext prevIntra = InitContext(kInitPrevIntraLumaPred, kH265SliceQp);
  CabacContext chromaMode = InitContext(kInitIntraChromaPredMode, kH265SliceQp);
  CabacContext cbfChroma = InitContext(kInitCbfChromaDepth0, kH265SliceQp);
  CabacContext cbfLuma = InitContext(kInitCbfLumaDepthNonZero, kH265SliceQp);
  CabacEncoder cabac(&w);
  for (uint32_t unit = 0; unit < units; ++unit) {
    // One 16x16 coding unit per tree block (the smallest size: no split
    // flag), intra 2Nx2N.
    cabac.Decision(&partMode, 1);
    cabac.Decision(&prevIntra, 1);  // the luma mode is a most probable one
    cabac.Bypass(0);                // mpm_idx 0: planar
    cabac.Decision(&chromaMode, 0); // chroma follows luma
    // The 16x16 transform tree splits into four 8x8 blocks by size alone.
    cabac.Decision(&cbfChroma, 0);  // cbf_cb
    cabac.Decision(&cbfChroma, 0);  // cbf_cr
    for (int block = 0; block < 4; ++block) {
      cabac.Decision(&cbfLuma, 0);
    }
    cabac.Terminate(unit + 1 == units ? 1 : 0);  // end_of_slice_segment_flag
  }
  w.AlignZero();  // rbsp_slice_segment_trailing_bits after the stop bit
  return w.Bytes();
}

void H265Header(uint32_t type, uint8_t header[2]) {
  header[0] = static_cast<uint8_t>(type << 1);
  header[1] = 1;  // nuh_layer_id 0, nuh_temporal_id_plus1 1
}

// ---- the table -------------------------------------------------------------

struct StoredPictureTable {
  StoredPictureEntry entries[2][kStoredPictureLevelMax];  // [h264][level - 1]
  bool built = false;
  ~StoredPictureTable() {
    for (auto& codec : entries) {
      for (StoredPictureEntry& entry : codec) delete[] entry.buffer;
    }
  }
};

constexpr uint32_t kLevelWidth[kStoredPictureLevelMax] = {160, 320, 640};
constexpr uint32_t kLevelHeight[kStoredPictureLevelMax] = {90, 180, 360};
constexpr uint32_t kStoredPictureCapacity = 16384;

bool BuildEntry(bool h264, int32_t level, StoredPictureEntry* entry) {
  const uint32_t width = kLevelWidth[level - 1];
  const uint32_t height = kLevelHeight[level - 1];
  uint8_t* scratch = new (std::nothrow) uint8_t[kStoredPictureCapacity];
  if (scratch == nullptr) return false;
  const uint32_t length =
      h264 ? BuildStoredH264Picture(width, height, scratch, kStoredPictureCapacity)
           : BuildStoredH265Picture(width, height, level == kStoredPictureLevelMin, scratch,
                                    kStoredPictureCapacity);
  if (length == 0) {
    delete[] scratch;
    return false;
  }
  entry->buffer = new (std::nothrow) uint8_t[length];
  if (entry->buffer == nullptr) {
    delete[] scratch;
    return false;
  }
  std::memcpy(entry->buffer, scratch, length);
  delete[] scratch;
  entry->width = width;
  entry->height = height;
  entry->size = length;
  entry->length = length;
  return true;
}

StoredPictureTable& Table() {
  static StoredPictureTable table;
  static std::once_flag once;
  std::call_once(once, [] {
    bool ok = true;
    for (int h = 0; h < 2; ++h) {
      for (int32_t level = kStoredPictureLevelMin; level <= kStoredPictureLevelMax; ++level) {
        ok = BuildEntry(h == 1, level, &table.entries[h][level - 1]) && ok;
      }
    }
    table.built = ok;
  });
  return table;
}

}  // namespace

uint32_t BuildStoredH264Picture(uint32_t width, uint32_t height, uint8_t* out,
                                uint32_t capacity) {
  if (!SizeSupported(width, height)) return 0;
  std::vector<uint8_t> unit;
  const uint8_t sps = 0x67, pps = 0x68, idr = 0x65;  // nal_ref_idc 3
  AppendNal(&unit, &sps, 1, H264Sps(width, height));
  AppendNal(&unit, &pps, 1, H264Pps());
  AppendNal(&unit, &idr, 1, H264IdrSlice(width, height));
  return CopyOut(unit, out, capacity);
}

uint32_t BuildStoredH265Picture(uint32_t width, uint32_t height, bool idrNoLeading,
                                uint8_t* out, uint32_t capacity) {
  if (!SizeSupported(width, height)) return 0;
  std::vector<uint8_t> unit;
  uint8_t header[2];
  H265Header(kH265NalVps, header);
  AppendNal(&unit, header, 2, H265Vps());
  H265Header(kH265NalSps, header);
  AppendNal(&unit, header, 2, H265Sps(width, height));
  H265Header(kH265NalPps, header);
  AppendNal(&unit, header, 2, H265Pps());
  H265Header(idrNoLeading ? kH265NalIdrNLp : kH265NalIdrWRadl, header);
  AppendNal(&unit, header, 2, H265IdrSlice(width, height));
  return CopyOut(unit, out, capacity);
}

const StoredPictureEntry* FindStoredPicture(bool h264, int32_t level) {
  if (level < kStoredPictureLevelMin || level > kStoredPictureLevelMax) return nullptr;
  const StoredPictureTable& table = Table();
  const StoredPictureEntry& entry = table.entries[h264 ? 1 : 0][level - 1];
  return entry.buffer != nullptr ? &entry : nullptr;
}

}  // namespace oxe_engine
