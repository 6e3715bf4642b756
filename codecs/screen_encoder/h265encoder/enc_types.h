// The records of the core encoder: the entropy coder state, the parameter-set
// and header records, the output record, reconstructed and queued pictures,
// and the nested contexts in which a picture is coded (frame, slice, CTU row,
// CTU, CU). All of them are built once when the encoder is created, from its
// memory manager and for the largest picture, and reused for every picture.
//
// Threads: a frame context, its slice context and everything hanging off them
// belong to the thread that codes the picture, except that with wavefront
// rows each row context (with its CTU and CU records and estimation states)
// belongs to the row thread running it. What rows share is named in
// SliceEncCtx (the column counters, the hand-over engine) and FrameEncCtx
// (the statistics counters).
#ifndef CODECS_SCREEN_ENCODER_H265ENCODER_ENC_TYPES_H
#define CODECS_SCREEN_ENCODER_H265ENCODER_ENC_TYPES_H

#include <atomic>
#include <cstdint>

#include "codecs/screen_encoder/common/qze_common.h"
#include "codecs/screen_encoder/kernels/pixel_kernel.h"

struct QZE_PicBuffer;

namespace qze {

struct PreAnalysisRateControlObject;

// ------------------------------------------------------------- geometry

constexpr int32_t kCtuSize = 64;
constexpr int32_t kCtuLog2 = 6;
constexpr int32_t kUnitsPerCtu = 256;      // 4x4 units of a CTU
constexpr int32_t kMaxPicSize = 4096;
constexpr int32_t kMaxCtuCols = kMaxPicSize / kCtuSize;
constexpr int32_t kMaxCtuRows = kMaxPicSize / kCtuSize;
constexpr int32_t kPicMargin = 80;         // samples around every picture plane
constexpr int32_t kMaxCodedCus = 100;      // coded-CU list of a CTU
constexpr uint64_t kImpossibleCost = uint64_t{1} << 60;
constexpr uint64_t kFreshCost = uint64_t{1} << 28;
constexpr int32_t kMaxRpsPics = 16;
constexpr int32_t kMaxRefList = 17;
constexpr int32_t kMaxFrameRefs = 18;
constexpr int32_t kMaxNalUnits = 200;
constexpr int32_t kPalettePredBytes = 384;

// Frame types.
enum FrameType : int32_t {
  kFrameP = 1,
  kFrameB = 2,
  kFrameCra = 3,
  kFrameIdr = 6,
  kFrameRefB = 7,
  kFrameAltP = 8,
  kFrameSkipped = 10,
};
inline bool IsIntraFrame(int32_t frameType) {
  return frameType == kFrameCra || frameType == kFrameIdr;
}

// Slice types as the slice header codes them.
enum SliceType : int32_t { kSliceB = 0, kSliceP = 1, kSliceI = 2 };

// NAL unit types the encoder writes.
enum NalType : int32_t {
  kNalTrailR = 1,
  kNalRadlR = 7,
  kNalRaslR = 9,
  kNalIdrWRadl = 19,
  kNalCra = 21,
  kNalVps = 32,
  kNalSps = 33,
  kNalPps = 34,
  kNalSei = 39,
};

// Prediction modes of a CU (the per-4x4 map values).
enum PredMode : uint8_t { kPredInter = 0, kPredIntra = 1, kPredPalette = 2, kPredNone = 255 };
// Partition modes.
enum PartMode : uint8_t { kPart2Nx2N = 0, kPart2NxN = 1, kPartNx2N = 2, kPartNxN = 3 };

// ------------------------------------------------------------------ CABAC

constexpr int32_t kNumCtxModels = 194;
constexpr int32_t kCtxBytes = 200;

// Offsets of the context models of each syntax element.
enum CtxIndex : int32_t {
  CTX_SPLIT_FLAG = 0,
  CTX_SKIP_FLAG = 3,
  CTX_MERGE_FLAG = 6,
  CTX_MERGE_IDX = 7,
  CTX_PART_SIZE = 8,
  CTX_PRED_MODE = 12,
  CTX_INTRA_PRED = 13,
  CTX_CHROMA_PRED = 14,
  CTX_MVD = 16,
  CTX_DQP = 18,
  CTX_QT_CBF = 21,
  CTX_QT_ROOT_CBF = 31,
  CTX_SIG_CG = 32,
  CTX_SIG = 36,
  CTX_LAST_X = 78,
  CTX_MVP_IDX = 108,
  CTX_LAST_Y = 110,
  CTX_REF_PIC = 140,
  CTX_ONE = 142,
  CTX_ABS = 166,
  CTX_TRANS_SUBDIV = 172,
  CTX_INTER_DIR = 175,
  CTX_COLOUR_TRANS = 180,
  CTX_PALETTE_MODE = 181,
  CTX_SPOINT = 182,
  CTX_TOP_RUN = 183,
  CTX_RUN = 186,
  CTX_SCAN_ROT = 191,
  CTX_SAO_MERGE = 192,
  CTX_SAO_TYPE = 193,
};

struct CabacEngine {
  uint32_t low;
  uint32_t range;
  uint32_t bufferedByte;
  int32_t numBufferedBytes;
  int32_t bitsLeft;
  uint64_t fracBits;  // estimation mode: Q15 cost
};

struct EbacState {
  CabacEngine engine;
  uint8_t ctx[kCtxBytes];
};

// The byte output of one wavefront row (or of the whole slice). Writes stop
// at capacity: a row that would pass it sets overflow instead, and the
// picture fails.
struct OutputBitstream {
  uint8_t* buf;
  uint32_t len;
  uint8_t bitPos;
  uint8_t overflow;
  uint32_t capacity;
};

// What every bin operation writes to: the context models, the engine and
// the byte output (null in estimation mode).
struct EntropyBinding {
  uint8_t* ctxModels;
  CabacEngine* engine;
  OutputBitstream* bitstream;
};

// ---------------------------------------------------------- header records

struct SyntaxElement {
  int32_t last;
  int32_t value;
  int32_t codeType;  // 0 u(n), 1 ue(v), 2 se(v)
  int32_t numBits;
};
enum CodeType : int32_t { kCodeU = 0, kCodeUe = 1, kCodeSe = 2 };

constexpr int32_t kVpsElements = 500;
constexpr int32_t kSpsElements = 2000;
constexpr int32_t kPpsElements = 1700;
constexpr int32_t kSeiElements = 500;
constexpr int32_t kSliceElements = 500;

struct HeaderSyntaxBuffer {
  uint8_t isSlice;
  SyntaxElement vpsElements[kVpsElements];
  SyntaxElement spsElements[kSpsElements];
  SyntaxElement ppsElements[kPpsElements];
  SyntaxElement seiElements[kSeiElements];
  SyntaxElement sliceElements[kSliceElements];
  uint8_t temporalIdPlus1;
  int32_t nalUnitType;
};

struct ProfileTierLevel {
  uint8_t general_profile_space;
  uint8_t general_tier_flag;
  uint8_t general_profile_idc;
  uint8_t general_profile_compatibility_flag[32];
  uint8_t general_progressive_source_flag;
  uint8_t general_interlaced_source_flag;
  uint8_t general_non_packed_constraint_flag;
  uint8_t general_frame_only_constraint_flag;
  uint8_t general_level_idc;
  uint8_t sub_layer_present_flag[8];
};
static_assert(sizeof(ProfileTierLevel) == 48, "profile_tier_level record is 48 bytes");

struct VpsRecord {
  uint8_t vps_video_parameter_set_id;
  uint8_t vps_max_layers_minus1;
  uint8_t vps_max_sub_layers_minus1;
  uint8_t vps_temporal_id_nesting_flag;
  ProfileTierLevel ptl;
  uint8_t vps_sub_layer_ordering_info_present_flag;
  uint8_t max_dec_pic_buffering_minus1[16];
  uint8_t max_num_reorder_pics[16];
  uint8_t max_latency_increase_plus1[16];
  uint8_t vps_max_layer_id;
  uint8_t vps_num_layer_sets_minus1;
  uint8_t vps_timing_info_present_flag;
  uint32_t vps_num_units_in_tick;
  uint32_t vps_time_scale;
  uint8_t vps_poc_proportional_to_timing_flag;
  uint8_t vps_num_hrd_parameters;
};

// A reference picture set as the slice header (or an SPS list) carries it;
// entries 0 .. numPics - 1 are the negative-side and long-term pictures.
struct PictureRps {
  uint32_t lead;
  int32_t numPics;
  int32_t numPositive;
  int32_t numLongTerm;
  int32_t deltaPoc[kMaxRpsPics];
  int32_t poc[kMaxRpsPics];
  uint8_t isLongTerm[kMaxRpsPics];
  int32_t extra[kMaxRpsPics];
  uint8_t usedByCurr[kMaxRpsPics];
  uint8_t interRpsPred;
  int32_t deltaIdxMinus1;
  int32_t deltaRps;
  int32_t numRefIdc;
  int32_t refIdc[kMaxRpsPics + 1];
};

struct ScalingListData {
  uint8_t scaling_list_pred_mode_flag[4][6];
  int32_t scaling_list_pred_matrix_id_delta[4][6];
  int32_t scaling_list_dc_coef_minus8[2][6];
  int32_t scaling_list_delta_coef[4][6][64];
};

struct SpsRecord {
  uint8_t sps_video_parameter_set_id;
  uint8_t sps_max_sub_layers_minus1;
  uint8_t sps_temporal_id_nesting_flag;
  ProfileTierLevel ptl;
  uint8_t sps_seq_parameter_set_id;
  uint8_t chroma_format_idc;
  uint32_t pic_width_in_luma_samples;
  uint32_t pic_height_in_luma_samples;
  uint8_t conformance_window_flag;
  uint32_t conf_win_left_offset;
  uint32_t conf_win_right_offset;
  uint32_t conf_win_top_offset;
  uint32_t conf_win_bottom_offset;
  uint8_t bit_depth_luma_minus8;
  uint8_t bit_depth_chroma_minus8;
  uint8_t log2_max_pic_order_cnt_lsb_minus4;
  uint8_t sps_sub_layer_ordering_info_present_flag;
  uint8_t max_dec_pic_buffering_minus1[16];
  uint8_t max_num_reorder_pics[16];
  uint8_t max_latency_increase_plus1[16];
  uint8_t log2_min_luma_coding_block_size_minus3;
  uint8_t log2_diff_max_min_luma_coding_block_size;
  uint8_t log2_min_luma_transform_block_size_minus2;
  uint8_t log2_diff_max_min_luma_transform_block_size;
  uint8_t maxTuDepthInter;  // transform hierarchy depth plus one
  uint8_t maxTuDepthIntra;
  uint8_t scaling_list_enabled_flag;
  uint8_t sps_scaling_list_data_present_flag;
  ScalingListData scalingList;
  uint8_t amp_enabled_flag;
  uint8_t sample_adaptive_offset_enabled_flag;
  uint8_t pcm_enabled_flag;
  uint8_t num_short_term_ref_pic_sets;
  PictureRps stRps[1];
  uint8_t long_term_ref_pics_present_flag;
  uint8_t num_long_term_ref_pics_sps;
  uint8_t sps_temporal_mvp_enabled_flag;
  uint8_t strong_intra_smoothing_enabled_flag;
  uint8_t vui_parameters_present_flag;
  // VUI
  uint8_t aspect_ratio_info_present_flag;
  uint8_t aspect_ratio_idc;
  uint16_t sar_width;
  uint16_t sar_height;
  uint8_t overscan_info_present_flag;
  uint8_t video_signal_type_present_flag;
  uint8_t video_format;
  uint8_t colour_primaries;
  uint8_t transfer_characteristics;
  uint8_t matrix_coeffs;
  uint8_t chroma_loc_info_present_flag;
  uint8_t neutral_chroma_indication_flag;
  uint8_t field_seq_flag;
  uint8_t frame_field_info_present_flag;
  uint8_t default_display_window_flag;
  uint8_t vui_timing_info_present_flag;
  uint32_t vui_num_units_in_tick;
  uint32_t vui_time_scale;  // stored doubled; the writer halves it
  uint8_t vui_poc_proportional_to_timing_flag;
  uint8_t vui_hrd_parameters_present_flag;
  uint8_t bitstream_restriction_flag;
  // extensions
  uint8_t sps_extension_present_flag;
  uint8_t sps_range_extension_flag;
  uint8_t sps_multilayer_extension_flag;
  uint8_t sps_3d_extension_flag;
  uint8_t sps_scc_extension_flag;
  uint8_t sps_extension_4bits;
  uint8_t sps_curr_pic_ref_enabled_flag;
  uint8_t palette_mode_enabled_flag;
  uint32_t palette_max_size;
  uint32_t delta_palette_max_predictor_size;
  uint8_t sps_palette_predictor_initializers_present_flag;
  uint8_t motion_vector_resolution_control_idc;
  uint8_t intra_boundary_filtering_disabled_flag;
};

struct PpsRecord {
  uint32_t qpGroupSize;
  uint8_t pps_pic_parameter_set_id;
  uint8_t pps_seq_parameter_set_id;
  uint8_t dependent_slice_segments_enabled_flag;
  uint8_t output_flag_present_flag;
  uint8_t num_extra_slice_header_bits;
  uint8_t sign_data_hiding_enabled_flag;
  uint8_t cabac_init_present_flag;
  uint8_t num_ref_idx_l0_default_active_minus1;
  uint8_t num_ref_idx_l1_default_active_minus1;
  int8_t init_qp_minus26;
  uint8_t constrained_intra_pred_flag;
  uint8_t transform_skip_enabled_flag;
  uint8_t cu_qp_delta_enabled_flag;
  uint8_t diff_cu_qp_delta_depth;
  int8_t pps_cb_qp_offset;
  int8_t pps_cr_qp_offset;
  uint8_t pps_slice_chroma_qp_offsets_present_flag;
  uint8_t weighted_pred_flag;
  uint8_t weighted_bipred_flag;
  uint8_t transquant_bypass_enabled_flag;
  uint8_t tiles_enabled_flag;
  uint8_t entropy_coding_sync_enabled_flag;
  uint8_t pps_loop_filter_across_slices_enabled_flag;
  uint8_t deblocking_filter_control_present_flag;
  uint8_t deblocking_filter_override_enabled_flag;
  uint8_t pps_deblocking_filter_disabled_flag;
  int32_t pps_beta_offset_div2;
  int32_t pps_tc_offset_div2;
  uint8_t pps_scaling_list_data_present_flag;
  ScalingListData scalingList;
  uint8_t lists_modification_present_flag;
  uint8_t log2_parallel_merge_level_minus2;
  uint8_t slice_segment_header_extension_present_flag;
  uint8_t pps_extension_present_flag;
  uint8_t pps_range_extension_flag;
  uint8_t pps_multilayer_extension_flag;
  uint8_t pps_3d_extension_flag;
  uint8_t pps_scc_extension_flag;
  uint8_t pps_extension_4bits;
  uint8_t log2_max_transform_skip_block_size_minus2;
  uint8_t pps_curr_pic_ref_enabled_flag;
  uint8_t residual_adaptive_colour_transform_enabled_flag;
  uint8_t pps_palette_predictor_initializers_present_flag;
};

struct SeiRecord {
  uint8_t payload[75];
  uint8_t payloadType;
  uint32_t payloadSize;
};

// ------------------------------------------------------------ output record

struct NalUnitInfo {
  uint32_t size;  // bytes including the start code
  uint8_t* data;  // its first start-code byte
  uint32_t nalType;
};

struct OutputRecord {
  uint8_t* outStream;
  uint32_t outStreamSize;
  uint32_t nalNum;
  NalUnitInfo nalUnits[kMaxNalUnits];
};

struct StreamData {
  OutputRecord* outData;
  uint32_t outStreamCapacity;
  uint8_t* sodbBuf;
  uint32_t sodbCapacity;
  uint8_t* tempBuf;
  uint32_t tempCapacity;
  uint32_t bitsWritten;
  // Set when a NAL unit did not fit the output: the picture then fails
  // instead of writing past the capacity.
  uint8_t overflow;
};

// ------------------------------------------------------------- the pictures

// Motion of a PU or 4x4 unit; a list-0 reference POC equal to the current
// POC marks an intra-block-copy vector.
struct MvField {
  int8_t refIdx[2];
  int32_t refPoc[2];
  int32_t mv[2];  // x in the low 16 bits, y in the high 16 bits, quarter samples
};

// The two halves of a packed vector.
inline int32_t MvX(int32_t mv) { return static_cast<int16_t>(static_cast<uint32_t>(mv) & 0xFFFFu); }
inline int32_t MvY(int32_t mv) { return static_cast<int16_t>(static_cast<uint32_t>(mv) >> 16); }

struct SaoCtuParam {
  uint8_t mergeMode;  // 0 none, 1 left, 2 up
  int32_t type[3];    // -1 off, 0..3 edge class, 4 band
  int32_t typeAux[3];
  int8_t offset[3][4];
  int8_t bandTable[3][32];  // band offsets by band, for the band kernel
  int8_t edgeTable[3][5];   // edge offsets by edge index (category 1, 2, none, 3, 4)
};

// A picture plane set with 80-sample margins.
struct FrameBuffer {
  uint8_t* base[3];
  uint64_t size[3];
  uint8_t* origin[3];
  int32_t stride[3];
};

// Sums of a reference picture's luma over runs of 8 samples, for the lower
// bounds of the scroll search's line passes (which try the block at whole
// sample offsets along its own column or row band). colRuns holds, per
// group of 8 columns g, the sum of row y over columns 8g..8g+7 at
// colRuns[g * colStride + margin + y], rows -margin .. height + margin - 1;
// rowRuns holds, per band of 8 rows b, the sum of column x over rows
// 8b..8b+7 at rowRuns[b * rowStride + margin + x], columns -margin ..
// width + margin - 1. valid is 0 until the picture is final and summed.
struct LineSumPlanes {
  uint16_t* colRuns;
  uint16_t* rowRuns;
  int32_t colStride;
  int32_t rowStride;
  int32_t margin;
  int32_t width;   // of the picture summed (multiples of 8)
  int32_t height;
  uint8_t valid;
};

// A reconstructed picture. The info arrays hold one entry per 4x4 unit of
// the CTU-aligned largest picture, CTU after CTU (256 per CTU in z-scan
// order), so that later pictures and neighbouring CTUs can read them.
struct RecFrameBuffer {
  FrameBuffer planes;
  int32_t frameType;
  int32_t poc;
  int32_t pocRel;
  uint8_t isRef;
  uint8_t isLtr;
  uint8_t useLTR;
  int32_t featureCount;
  int32_t temporalDepth;
  int64_t pts;
  int64_t prevPts;
  int32_t qp;
  int32_t refNum[2];
  int32_t refFramePoc[32];
  QZE_Mutex refMutex;
  QZE_Cond refCond;
  int32_t refCount;
  // info arrays (null for recBeforeLFFrameBuffer)
  uint8_t* qp4x4;
  uint8_t* predMode;
  uint8_t* lumaDir;
  uint8_t* chromaDir;
  uint8_t* mpm;
  uint8_t* mergeFlag;
  uint8_t* transformIdx;
  uint8_t* unitAvail;
  uint8_t* cbf;
  uint8_t* bsHor;
  uint8_t* bsVer;
  uint8_t* depth;
  uint8_t* skip;
  MvField* motion;
  SaoCtuParam* saoCtuParam;
  uint8_t* ctuDepthInfo;
  uint32_t* featureBins;
  LineSumPlanes lineSums;
};

// A picture queued between pre-analysis and coding.
struct EncFrameBuffer {
  int32_t parcFrameType;
  QZE_PicBuffer* picBuffer;
  int32_t frameSeq;
  int32_t codingOrder;
  uint8_t isRefFrame;
  int32_t temporalDepth;
  int64_t pts;
  int64_t dts;
  uint8_t miniGopEnd;
  int32_t frameType;  // internal frame type, set when the mini-GOP is sorted
  uint8_t isForceIdr;
  const uint8_t* origin[3];
  int32_t stride[3];
};

// The QP decisions of rate control for one picture.
struct FrameQpInfo {
  int32_t rcMode;
  int32_t frameQp;
  int8_t* blockQpMap;
  int8_t* staticBlockQpMap;
  uint8_t* isSkinCu;
  uint8_t minCuQp;
  uint8_t maxCuQp;
  uint8_t cuQpAdaptOn;
  uint8_t skinQpOn;
  int32_t cuQpThreshNum;
  int32_t cuQpThresh[16];
  int8_t cuQpDelta[16];
  uint8_t staticBlockQp;
  uint8_t staticBlockQpOffset;
  uint8_t skinQpDelta;
  uint8_t isFixedQp;
  uint32_t targetBits;
};

// ------------------------------------------------------------ tool switches

struct ToolSwitches {
  uint32_t effectiveQualitySet;
  uint8_t adaptDepthMode;
  uint8_t fastMeSkipOn;
  uint8_t fastSkipOn;
  uint8_t mergePredBufOn;
  int32_t meMethod;
  int32_t meSearchRange;
  uint8_t noRdoFlag;
  uint8_t sccCurPicRefOn;
  uint8_t ibcDepth3On;
  uint8_t ibcHashOn;
  uint8_t ibcAmvpSearchOn;
  uint8_t ibcLineSearchOn;
  uint8_t paletteOn;
  // An 8x8 or 16x16 palette CU inside a palette CU just derived takes over
  // its index map instead of clustering its own colours.
  uint8_t paletteMapReuseOn;
  // A cheap palette CU (few syntax bits, small distortion) ends the node's
  // search: no other mode and no split is tried.
  uint8_t paletteEarlyExitOn;
  // Block copy and palette are tried in P pictures as well as intra ones.
  uint8_t sccInterPicturesOn;
  uint32_t maxNumMergeCand;
  uint8_t skipStaticFrameOn;
  uint8_t adaptRcModeOn;
  uint8_t wppThreadAdaptOn;
  // the same in every quality set
  uint8_t skipStopsSplitOn;
  uint8_t refDepthLimitOn;
  uint8_t depth2SkipCheckOn;
  uint8_t splitMarginOn;
  uint8_t depth2SkipPOnly;
  uint8_t depth3IntraShortcutOn;
  uint8_t reusePredictionOn;
  int32_t depth2SkipQpOffset;
  uint8_t intraEarlyStopOn;
  uint8_t intraCostTolOn;
  uint8_t signHidingOn;
  uint8_t saoOffForNonRefB;
  // Adaptive CU depth of inter pictures (the merge-SAD depth ranges).
  uint8_t adaptCuDepthOn;
  // Fractional refinement: kFmeOld or kFmeNew select an alternative search
  // (motion_search_alt.h); any other value keeps the standard one.
  int32_t fmeMethod;
  uint8_t fmeSpreadSkip;
  uint8_t fmeAverageSkip;
  uint8_t chromaTapsForLuma;
};

// ------------------------------------------------------------- CU records

struct CtuEncodeContext;

// Room in front of element -1 of a reference array: the angular kernels
// write their projected samples there.
constexpr int32_t kRefPad = 40;
constexpr int32_t kRefLumaArray = kRefPad + 1 + 64 + 8;
constexpr int32_t kRefChromaArray = kRefPad + 1 + 32 + 8;

// One candidate CU (and, for the split records, the sum of its sub-CUs).
struct CuContext {
  CtuEncodeContext* ctu;
  int32_t pelX;
  int32_t pelY;
  uint8_t zpos;
  uint8_t depth;
  uint8_t partMode;
  uint8_t predMode;
  uint16_t unitCount;
  int32_t width;
  int32_t height;
  int32_t cwidth;
  int32_t cheight;
  int32_t sizeIdx;
  int32_t chromaSizeIdx;
  int32_t puCount;
  int32_t unitsPerPu;
  int32_t puX[4];  // PU offsets in the CTU, luma samples
  int32_t puY[4];
  uint8_t puZ[4];
  int32_t puWidth;
  int32_t puHeight;
  uint64_t cost;
  uint64_t distortion;
  uint32_t bits;
  uint32_t modeBits;
  uint32_t resiBits;
  uint32_t skipFlagBits;
  uint32_t auxCost0;
  uint32_t auxCost1;
  uint32_t counter0;
  uint32_t counter1;
  uint8_t skipFlag;
  uint8_t estimateMode;
  uint8_t tuSplit;
  uint8_t hasResidual;
  uint8_t cbfY[4];
  uint8_t cbfU[4];
  uint8_t cbfV[4];
  uint8_t qp;
  int8_t qpDelta;
  // intra
  uint8_t lumaMode[4];
  uint8_t chromaMode;
  uint8_t mpmCand[4][3];
  uint32_t mpmFlagBits;
  uint32_t nonMpmBits;
  uint64_t mpmMask;
  uint32_t intraModeCost[35];
  uint32_t intraModeSatd[35];
  uint32_t intraModeBits[35];
  uint32_t roughDist;
  uint32_t sadCb;
  uint32_t sadCr;
  uint64_t lumaSse;
  uint8_t refAbove[kRefLumaArray];
  uint8_t refLeft[kRefLumaArray];
  uint8_t refAboveFilt[kRefLumaArray];
  uint8_t refLeftFilt[kRefLumaArray];
  uint8_t refAboveCb[kRefChromaArray];
  uint8_t refLeftCb[kRefChromaArray];
  uint8_t refAboveCr[kRefChromaArray];
  uint8_t refLeftCr[kRefChromaArray];
  uint8_t leftAvail;
  uint8_t aboveAvail;
  uint8_t aboveLeftAvail;
  uint8_t aboveRightAvail;
  uint8_t belowLeftAvail;
  // inter (coded by the CTU syntax; chosen by the inter decisions)
  MvField mvField[2];
  uint8_t mergeFlag[2];
  uint8_t mergeIdx[2];
  int16_t mvd[2][2][2];  // [PU][list][x, y], quarter samples
  uint8_t mvpIdx[2][2];
  // palette
  uint8_t paletteUsed;
  struct PaletteCuData* pal;  // present in the palette records of CUs up to 32x32
  uint16_t palSyntaxBits;
  // lambdas
  uint64_t integerLambda;
  uint32_t sqrtLambda;
  CalSadFn distFunc;  // SATD or SAD of the CU's block shape
  // buffers: Y (width x height), then U and V (cwidth x cheight each)
  uint8_t* rec;
  uint8_t* pred;
  int16_t* coeff;  // quantised levels, TUs one after another in TU order
};

// ------------------------------------------------------ inter working state

constexpr int32_t kMaxMergeCand = 5;

// What the inter decisions of one row thread keep between candidates: the
// merge list of the CU being searched, the prediction of the candidate
// under test and the best one so far, interpolation and residual scratch.
struct InterScratch {
  MvField mergeCand[kMaxMergeCand];
  int32_t mergeCount;
  uint8_t testY[64 * 64];
  uint8_t testU[32 * 32];
  uint8_t testV[32 * 32];
  uint8_t bestY[64 * 64];
  uint8_t fracY[64 * 64];
  int16_t resi[64 * 64];
  int16_t levels[64 * 64];
  EbacState skipState;  // estimation state after the skip candidate
  uint8_t skipIntraFlag;  // the merge residual is small enough: no intra trial
};

// The palette of a palette CU and its index map in the traverse-scan domain
// (transposed when `transpose` is set). Escape samples carry the index
// kPaletteEscape in the map and their quantised levels in map order.
constexpr int32_t kPaletteMaxEntries = 128;
constexpr int16_t kPaletteEscape = -1;
struct PaletteCuData {
  uint8_t entry[3][kPaletteMaxEntries];
  int32_t size;
  uint8_t escapePresent;
  uint8_t transpose;
  int16_t indexMap[1024];
  uint8_t runCopy[1024];     // at each run start: 1 copy-above, 0 index
  uint16_t runLength[1024];  // at each run start: samples after the first
  uint16_t escapeCount;
  uint8_t escapeLevel[3][1024];  // by map position (chroma at even positions)
  // 1 once the CU has been reconstructed and costed: only then may a CU
  // inside it take over its map.
  uint8_t palDone;
  // 1 when the map was taken from an enclosing palette CU.
  uint8_t mapReused;
};

// Intra-block-copy search state of one row thread: the recently adopted
// block vectors the list search tries first, the two-entry candidate list of
// the PU being searched, and the block hashes and activities of the CTU.
constexpr int32_t kIbcBvListSize = 64;
struct IbcSearchState {
  MvField bvList[kIbcBvListSize];
  int32_t bvCount;
  int32_t bvSavedCount;
  MvField lastMv[2];  // the last two non-zero adopted vectors, newest first
  uint32_t candCost[2];
  MvField cand[2];
  int32_t candMvpIdx[2];
  int16_t mvp[2][2];  // the PU's two predictors, whole samples
  int32_t minX, minY, maxX, maxY;
  uint32_t puCost[2];
  int32_t refIdx;
  int32_t curHash[3];
  int32_t activity[3][256];
};

// ------------------------------------------------------------ CTU context

struct RowEncCtx;
struct SliceEncCtx;
struct FrameEncCtx;
struct Qz265EncoderObject;

// Bits of ctuFlags.
constexpr uint8_t kCtuFirstCol = 1;
constexpr uint8_t kCtuFirstRow = 2;
constexpr uint8_t kCtuLastCol = 4;
constexpr uint8_t kCtuLastRow = 8;
constexpr uint8_t kCtuInterior = 16;

// The estimation engines of a row: six per depth slot.
enum EngineSlot : int32_t { kStartEngine = 0, kBestEngine = 1, kSplitEngine = 2, kChromaEngine = 3 };

// The screen-content depth rules of an intra CTU (scc_depth_rules.h), all
// in z-order of their block size. Split verdicts: 255 undecided, 0 keep
// the block whole, 1 split (for an 8x8: try the 4x4 partitions).
struct SccDepthMaps {
  uint8_t type8[64];
  uint8_t type16[16];
  uint8_t type32[4];
  uint8_t split8[64];
  uint8_t split16[16];
  uint8_t split32[4];
  uint8_t bgCount8[64];
  uint8_t bgCount16[16];
  uint8_t edgeCount8[64];
  uint8_t split8Pre[64];   // the 8x8 gradient verdicts
  int32_t activity8[64];   // min of the 8x8's horizontal and vertical gradient
  int32_t angleClass[kUnitsPerCtu];
};

struct CtuEncodeContext {
  RowEncCtx* row;
  SliceEncCtx* slice;
  FrameEncCtx* frame;
  Qz265EncoderObject* enc;
  EntropyBinding binding;
  uint32_t ctuAddr;
  int32_t ctuX;
  int32_t ctuY;
  int32_t pelX;
  int32_t pelY;
  int32_t widthInCtus;
  int32_t heightInCtus;
  int32_t picWidth;   // coded width (multiple of 8)
  int32_t picHeight;
  int32_t validWidth;
  int32_t validHeight;
  uint8_t ctuFlags;
  uint8_t aboveAvail;
  uint8_t leftAvail;
  uint8_t aboveLeftAvail;
  uint8_t aboveRightAvail;
  uint8_t ibcOn;
  // P pictures: block copy (bit 0) and palette (bit 1) CUs are tried
  // beside the inter and intra modes (scc_ibc_inter.cc).
  uint8_t sccInterTools;
  // P pictures: the CTU's type before rate control is 1 (active), 2 or 3
  // (static), and whether it and its left, above, right, below and
  // above-left neighbours are all static (ctu_type_flags.cc). All 0 in
  // intra pictures.
  uint8_t ctuTypeIs1;
  uint8_t ctuTypeIs2;
  uint8_t ctuTypeIs3;
  uint8_t allStaticNeighbourhood;
  uint8_t saoOn;
  IbcSearchState ibc;
  // The last palette CUs derived one depth up, for the CUs inside them to
  // take over their maps: lastPalCu[3] the last 16x16, lastPalCu[2] the
  // last 32x32; lastPalSize[d] the palette size of the last one of depth d.
  // Cleared whenever a 32x32 node is entered.
  CuContext* lastPalCu[4];
  int16_t lastPalSize[4];
  int32_t frameType;
  int32_t sliceType;
  uint8_t ctuQp[kUnitsPerCtu];
  uint64_t lambdaInt;
  uint32_t lambdaSqrt;
  double lambdaFloat;
  uint32_t lambdaSqrt2;
  double lambdaDiv;
  uint8_t minDepth[kUnitsPerCtu];
  uint8_t maxDepth[kUnitsPerCtu];
  uint8_t wholeCtuAtDepth0;  // 1: the CU decision starts once at depth 0, else per 32x32 quadrant
  uint8_t boundaryFlg[kUnitsPerCtu];
  uint8_t sccTypeMap[kUnitsPerCtu];
  uint8_t sccNodeFlag[kUnitsPerCtu];
  SccDepthMaps sccDepth;
  int16_t lastDqpZIdx;
  int32_t lastCodedQp;  // qPY_PREV of the quantisation groups
  // this CTU's entries of the picture maps (256 each)
  uint8_t* predModeMap;
  uint8_t* depthMap;
  uint8_t* skipMap;
  uint8_t* tuSplitMap;
  uint8_t* lumaDirMap;
  uint8_t* cbfMap;
  uint8_t* qpMap;
  MvField* mvMap;
  SaoCtuParam* sao;
  // source and reconstruction
  uint8_t orgY[64 * 64];
  uint8_t orgU[32 * 32];
  uint8_t orgV[32 * 32];
  uint8_t* recY;
  uint8_t* recU;
  uint8_t* recV;
  int32_t recStrideY;
  int32_t recStrideC;
  int16_t resiY[64 * 64];
  int16_t resiU[32 * 32];
  int16_t resiV[32 * 32];
  // search state
  CuContext* bestCu[4];
  CuContext* codedCuList[kMaxCodedCus];
  int32_t codedCuCount;
  int32_t cuListMark[4];
  uint8_t subCuIdx;
  uint64_t depth1Cost[4];
  uint64_t depth2Cost[16];
  CuContext* cuPool[7];     // 4 records per CU position: pools 0..3 by depth, 4..6 partitions
  CuContext* splitPool[3];  // by depth 0..2, indexed by the coded-CU count
  // pre-analysis of intra CTUs
  int16_t gradientP[64 * 64];
  int16_t gradientX[64 * 64];
  int16_t gradientY[64 * 64];
  SobelGradientArgs sobel;
  uint32_t gradVar4[kUnitsPerCtu];
  uint32_t gradVar8[64];
  uint32_t gradVar16[16];
  uint32_t gradVar32[4];
  int32_t gx8[64], gy8[64], gx16[16], gy16[16], gx32[4], gy32[4];
  // intra search
  uint8_t intraPredCache[35][32 * 32];
  uint32_t bestIntraCost;
  uint32_t bestIntraCost2;
  uint32_t bestInterCost;
  int32_t intraThr;
  int32_t interThr;
  uint8_t modeTried[35];
  uint64_t intraPuCost[4];
  uint64_t intraLumaCost;
  // estimation
  EbacState engines[5][6];
  EbacState baseState;
  EbacState* curEngine;
  EbacState* baseEngine;
  // inter decisions
  InterScratch inter;
  // row QP lane state
  double rowQp;
  uint32_t rowBytesSeen;
};

// ---------------------------------------------------------- row context

struct RowEncCtx {
  uint32_t firstCtuAddr;
  uint32_t endCtuAddr;
  uint8_t frameParallelOn;
  uint8_t wppOn;
  SliceEncCtx* slice;
  RowEncCtx* prevRow;
  int32_t rowState;  // 2 done, 3 failed
  uint8_t serial;    // the slice runs every row on its own thread with this context
  CtuEncodeContext* ctu;
  uint8_t predPalEntry[kPalettePredBytes];
  uint16_t predPalSize;
  uint8_t sliceQp;
  int32_t sliceType;
  uint32_t nextCtuAddr;  // with wavefront rows: the CTU the row codes next
};

// Row contexts beyond the row threads' count with wavefront rows.
constexpr int32_t kSpareRowContexts = 2;

constexpr int32_t kRowDone = 2;
constexpr int32_t kRowFailed = 3;

// ------------------------------------------------------------ slice context

// The picture-level values a slice takes from its frame.
struct SliceConstParams {
  int32_t nalUnitType;
  int32_t frameType;
  int32_t sliceType;
  int32_t poc;
  int32_t pocRel;
  int32_t temporalId;  // the temporal layer plus one
  uint8_t isRef;
  PictureRps rps;
  int32_t refNum[2];
  uint8_t mvdL1Zero;
  uint8_t collocatedFromL0;
  uint8_t saoLumaDecision;
  uint8_t saoChromaDecision;
  int32_t contentClass;
};

struct SliceEncCtx {
  FrameEncCtx* frame;
  Qz265EncoderObject* enc;
  uint32_t sliceIdx;
  uint32_t firstCtuAddr;
  uint32_t endCtuAddr;
  uint32_t firstCtuRow;
  uint32_t endCtuRow;
  SliceConstParams constParams;
  // slice header values
  int32_t nalUnitType;
  int32_t numShortTermRefPicSets;
  int32_t shortTermRefPicSetIdx;
  int32_t numRefIdxActive[2];
  uint8_t firstSliceSegmentInPic;
  uint8_t noOutputOfPriorPics;
  int32_t slicePpsId;
  int32_t sliceSegmentAddress;
  int32_t sliceType;
  uint8_t slicePocLsb;
  uint8_t shortTermRefPicSetSpsFlag;
  int32_t numLongTermSps;
  int32_t numLongTermPics;
  int32_t pocLsbLt[16];
  uint8_t deltaPocMsbPresent[16];
  int32_t deltaPocMsbCycleLt[16];
  uint8_t usedByCurrPicLt[16];
  uint8_t sliceTemporalMvpEnabled;
  uint8_t sliceSaoLuma;
  uint8_t sliceSaoChroma;
  int32_t collocatedRefIdx;
  int32_t fiveMinusMaxNumMergeCand;
  int8_t sliceQpDelta;
  uint8_t deblockingOverride;
  uint8_t sliceDeblockingDisabled;
  int32_t sliceBetaOffsetDiv2;
  int32_t sliceTcOffsetDiv2;
  uint8_t sliceLoopFilterAcrossSlices;
  uint32_t substreamNum;
  uint32_t offsetLenMinus1;
  uint32_t entryPointSize[kMaxCtuRows + 1];
  // QP and lambdas
  uint8_t sliceQp;
  FrameQpInfo qpInfo;
  double chromaDistWeight;
  uint32_t chromaDistWeightQ16;
  uint64_t lambdaInt;
  double lambdaFloat;
  uint32_t lambdaSqrt;
  uint32_t lambdaSqrt2;
  uint32_t skipDistThr[4];
  uint32_t earlyExitThrA[4];
  uint32_t earlyExitThrB[4];
  uint32_t earlyExitThrC[4];
  uint8_t saoLumaOn;
  uint8_t saoChromaOn;
  uint32_t maxNumMergeCand;
  uint8_t qpInfoInterFlag;
  // line buffers
  uint32_t* ctuXArray;  // per CTU row: last column published
  EbacState* encodeEngineArray;
  OutputBitstream* cabacToEhktArray;
  EbacState wppEncTempEngine;  // contexts after column 1 of a row, for the next row
  StreamData stream;
  OutputRecord* outRecord;
  RowEncCtx* rowArray;
  QZE_Queue* rowEncCtxQueue;
  QZE_ThreadPool* rowEncodePool;
  QZE_Mutex wppColMutex;
  QZE_Cond wppColCv;
  int32_t* rowStates;  // per CTU row, under wppColMutex
  // Wavefront rows (ctu.cc), under wppColMutex: the slice's CTU rows run on
  // more row contexts than there are row threads, so a thread whose row
  // waits for the row above codes a CTU of a row further down meanwhile.
  // Per CTU row of the slice: its row context (null before it starts),
  // whether a row thread codes it now, whether it has ended. Then the
  // lowest row not ended, the next row to start, the rows not ended, the
  // row contexts not in use.
  uint32_t rowContextCount;  // all row contexts (rowArray)
  RowEncCtx** rowContextOf;
  uint8_t* rowRunning;
  uint8_t* rowEnded;
  uint32_t rowCount;
  uint32_t firstActiveRow;
  uint32_t nextRowToStart;
  uint32_t rowsLeft;
  RowEncCtx** freeRowContexts;
  uint32_t freeRowCount;
  uint8_t wavefrontFailed;
  // Row-level QP control (row_qp.cc), one entry per CTU row of the slice:
  // the row's QP, bit target, bits spent and the substream length when the
  // row started. A row writes its own entries; rows T below read them once
  // the row has published its last column.
  uint8_t rowQpOn;
  double rowQp[kMaxCtuRows + 1];
  int64_t rowTargetBits[kMaxCtuRows + 1];
  int64_t rowSpentBits[kMaxCtuRows + 1];
  uint32_t rowStartBytes[kMaxCtuRows + 1];
  int32_t sliceState;
  HeaderSyntaxBuffer* header;
};

constexpr int32_t kSliceWritten = 2;
constexpr int32_t kSliceFailed = 3;

// ------------------------------------------------------------ frame context

struct AdaptDepthThresh {
  // indexed by QP 0..51
  uint64_t depth1LayerSum[52];
  uint32_t depth1LayerNum[52];
  uint32_t depth1LayerCheckNum[52];
  uint64_t depth2LayerSum[52];
  uint32_t depth2LayerNum[52];
  uint32_t depth2LayerCheckNum[52];
  QZE_Mutex depth1Mutex;
  QZE_Mutex depth2Mutex;
};

// The intra-block-copy hash tables of a frame (present with ibcHashOn).
struct alignas(4) IbcHashEntry {
  int16_t x;
  int16_t y;
};
struct alignas(4) IbcHashPos {
  int16_t full;
  int16_t next;
};
// With several row threads each CTU row keeps its own chains of hashed
// positions instead of the shared rings: a position of the row's pool, with
// the next (older) position of the same bucket for each hash kind.
struct IbcRowEntry {
  int16_t x;
  int16_t y;
  int32_t next[3];  // -1 ends the chain
};
struct IbcRowChains {
  int32_t rows;         // CTU rows and columns of the largest picture
  int32_t cols;
  int32_t rowCapacity;  // positions a row's pool holds: 4096 for each CTU
  IbcRowEntry* pool;    // rows x rowCapacity
  // [kind]: rows x bucketCount, the newest position of the row's chain in
  // the bucket as (generation << kIbcChainIndexBits) | (index + 1); a head
  // of an older generation is an empty chain.
  uint32_t* heads[3];
  // [kind]: one bit per CTU row that has a chain in the bucket this picture.
  uint64_t* rowMask[3];
  int32_t* count;   // rows: positions in the row's pool
  int32_t* ctuEnd;  // rows x cols: the row's count once the CTU was coded
  uint32_t generation;
};
constexpr uint32_t kIbcChainIndexBits = 19;

struct IbcContext {
  // [kind]: 0 8x8 (65536 buckets), 1 8x4 and 2 4x8 (1024 buckets each)
  uint32_t bucketCount[3];
  uint32_t bucketCapacity;  // entries per bucket
  // One thread: a ring of the most recent positions per bucket.
  IbcHashEntry* buckets[3];
  IbcHashPos* pos[3];
  // Several row threads: the rows' chains (null with one thread; the rings
  // are then not made).
  IbcRowChains* chains;
};

struct FrameEncCtx {
  Qz265EncoderObject* enc;
  int32_t state;
  EncFrameBuffer* encFrame;
  RecFrameBuffer* recFrame;
  // picture-level fields
  int32_t frameType;
  int32_t poc;
  int32_t pocRel;
  int32_t nalUnitType;
  int32_t sliceType;
  uint8_t isRef;
  int32_t temporalId;
  int32_t temporalDepth;
  int64_t pts;
  int64_t prevPts;
  uint8_t sccCurPicRefOn;
  uint8_t skipFrameFlag;
  uint8_t sceneChangeFlag;
  // A scene cut that may not be an I picture: it is coded as a base-layer
  // reference of the previous picture (see DetectSceneChange).
  uint8_t sceneCutBase;
  int32_t contentClass;
  uint8_t markLTR;
  uint8_t useLTR;
  int32_t useLTRPoc;
  int32_t ltrCount;
  int32_t featureCount;
  uint32_t isHierarchical;
  uint32_t temporallayerNum;
  uint8_t isForceIdr;
  int32_t complexityJumpCountdown;
  int32_t hierType;
  int32_t prevHierType;
  // The pocRel of the last pictures coded since the last IDR picture (it
  // included), newest first, and how many there are (at most four): the
  // hierarchy's "k pictures back" is the k-th picture coded before, which
  // is not k input numbers back once still pictures were skipped.
  int32_t codedPocRel[4];
  int32_t codedCount;
  uint8_t baseLayerResetFlag;
  PictureRps rps;
  RecFrameBuffer* refFrameInRPS[kMaxRpsPics];
  RecFrameBuffer* refList[2][kMaxRefList];
  int32_t refNum[2];
  int32_t refFramePoc[32];
  uint8_t collocatedFromL0;
  uint8_t collocatedList;
  FrameQpInfo qpInfo;
  int32_t frameQp;
  // SAO control
  int32_t saoCycle;
  uint8_t saoLumaOn;
  uint8_t saoChromaOn;
  int32_t saoLumaThr;
  int32_t saoChromaThr;
  std::atomic<int32_t> saoLumaOffCount;
  std::atomic<int32_t> saoChromaOffCount;
  // statistics of the CTU rows
  std::atomic<uint32_t> intra8x8Count;
  std::atomic<uint32_t> inter8x8Count;
  uint32_t intra8x8Percent;
  // rate-control feedback for the static-block QPs
  uint8_t staticQpToggle;
  uint8_t staticQpRowFlags[2];
  // the context's reference list
  RecFrameBuffer* refFrames[kMaxFrameRefs];
  int32_t refFrameCount;
  // buffers
  SliceEncCtx* slices;
  QZE_Queue* sliceEncCtxQueue;
  RecFrameBuffer* recBeforeLF;   // reconstruction before loop filtering
  FrameBuffer* recBeforeSAO;     // deblocked picture, the SAO input
  OutputRecord* outRecord;
  AdaptDepthThresh* adaptDepthThresh;
  IbcContext* ibc;
  uint8_t* isCu16Static;  // one byte per 16x16 block, plus 3
  uint8_t (*stLinePredPal)[kPalettePredBytes];
  uint16_t* stLinePredPalSize;
  // width-dependent neighbour tables (first frame context)
  int16_t neighborTable[9728];
  FrameEncCtx* prevCtx;
};

// ------------------------------------------------------------ core object

struct H265E_CreateParams;

struct RefFrameListContext {
  RecFrameBuffer** frames;
  int32_t count;
  int32_t capacity;
};

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_H265ENCODER_ENC_TYPES_H
