// Picture parameter set (H.265 7.3.2.3) with its range, multilayer and
// screen-content extensions, the tile layout and the dequantisation tables
// derived per PPS.
#include <algorithm>
#include <cstddef>

#include "codecs/h265_decoder/qz265d_constants.h"
#include "codecs/h265_decoder/qz265d_dec_obj.h"
#include "support/securec/securec.h"

namespace {

// An exclusive limit: ids 0 to 63 pass. The four kMax constants that follow are inclusive, so
// their checks use > where this one uses >=.
constexpr uint32_t kMaxPpsId = 64;
constexpr uint32_t kMaxRefIdxMinus1 = 14;
constexpr int32_t kMaxQpOffset = 12;
constexpr int32_t kMaxFilterOffset = 12;
constexpr uint32_t kMaxRefLocOffsets = 62;
constexpr uint32_t kMaxPaletteInitializers = 128;

// Bounds are inclusive. The 64-bit parameters let callers pass a doubled 32-bit value without
// losing its top bits before the comparison.
bool OutOfRange(int64_t value, int64_t low, int64_t high) { return value < low || value > high; }

// Logs a fixed text and hands back the PPS error code, so a caller can refuse in one return
// statement. Refusals that print a value log directly instead.
uint32_t PpsError(QZ265D_DecObj* dec, const char* text) {
  QZ265D_LOG(dec, kQz265dLogError, "%s", text);
  return QZ265D_ERR_PPS;
}

// Reads the leading flags and the defaults that slices inherit, in bitstream order. Nothing is
// rolled back on refusal: the fields already read stay in the record, and DecodePPS leaves its
// valid field at 0.
uint32_t DecodePpsSliceDefaults(QZ265D_DecObj* dec, QZ265D_BitReader* br, QZ265D_PPS* pps) {
  pps->dependent_slice_segments_enabled_flag = ReadBit(br);
  pps->output_flag_present_flag = ReadBit(br);
  pps->num_extra_slice_header_bits = ReadBits(br, 3);
  pps->sign_data_hiding_enabled_flag = ReadBit(br);
  pps->cabac_init_present_flag = ReadBit(br);
  pps->num_ref_idx_l0_default_active_minus1 = ReadUe(br);
  pps->num_ref_idx_l1_default_active_minus1 = ReadUe(br);
  // Both are read before either is judged. A default of 16 or more active
  // references would overrun the reference lists of every slice that does
  // not override it, so such a PPS is refused.
  bool refused = false;
  if (pps->num_ref_idx_l0_default_active_minus1 > kMaxRefIdxMinus1) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : the value of num_ref_idx_l0_default_active_minus1 is %d, it should be less than "
               "15!\n",
               static_cast<int32_t>(pps->num_ref_idx_l0_default_active_minus1));
    refused = true;
  }
  if (pps->num_ref_idx_l1_default_active_minus1 > kMaxRefIdxMinus1) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : the value of num_ref_idx_l1_default_active_minus1 is %d, it should be less than "
               "15!\n",
               static_cast<int32_t>(pps->num_ref_idx_l1_default_active_minus1));
    refused = true;
  }
  if (refused) {
    return QZ265D_ERR_PPS;
  }
  pps->init_qp_minus26 = ReadSe(br);
  if (OutOfRange(pps->init_qp_minus26, -26, 25)) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : the value of init_qp_minus26 is %d, it should be in the range of -26 to 25!\n",
               pps->init_qp_minus26);
    return QZ265D_ERR_PPS;
  }
  return QZ265D_OK;
}

// Continues straight after init_qp_minus26 and stops behind entropy_coding_sync_enabled_flag,
// where the tile syntax begins. It needs the SPS to bound the depth of the quantisation groups.
uint32_t DecodePpsCodingTools(QZ265D_DecObj* dec, QZ265D_BitReader* br, QZ265D_PPS* pps,
                              const QZ265D_SPS* sps) {
  pps->constrained_intra_pred_flag = ReadBit(br);
  pps->transform_skip_enabled_flag = ReadBit(br);
  pps->cu_qp_delta_enabled_flag = ReadBit(br);
  if (pps->cu_qp_delta_enabled_flag != 0) {
    pps->diff_cu_qp_delta_depth = ReadUe(br);
    // The depth counts halvings of the coding tree block, and a quantisation group may not become
    // smaller than the smallest coding block. With 64x64 tree blocks and 8x8 minimum blocks the
    // difference is 3, so depth 3 (8x8 groups) passes and 4 is refused. When the flag is off, the
    // depth keeps the 0 it got from the clearing in DecodePPS.
    if (pps->diff_cu_qp_delta_depth > sps->log2_diff_max_min_luma_coding_block_size) {
      QZ265D_LOG(dec, kQz265dLogError,
                 "IQZ265D_Decode : the value of diff_cu_qp_delta_depth is %d, it should be in the range of 0 to "
                 "%d!\n",
                 static_cast<int32_t>(pps->diff_cu_qp_delta_depth),
                 static_cast<int32_t>(sps->log2_diff_max_min_luma_coding_block_size));
      return QZ265D_ERR_PPS;
    }
  }
  pps->pps_cb_qp_offset = ReadSe(br);
  if (OutOfRange(pps->pps_cb_qp_offset, -kMaxQpOffset, kMaxQpOffset)) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : the value of pps_cb_qp_offset is %d, it should be in the range of -12 to 12!\n",
               pps->pps_cb_qp_offset);
    return QZ265D_ERR_PPS;
  }
  pps->pps_cr_qp_offset = ReadSe(br);
  if (OutOfRange(pps->pps_cr_qp_offset, -kMaxQpOffset, kMaxQpOffset)) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : the value of pps_cr_qp_offset is %d, it should be in the range of -12 to 12!\n",
               pps->pps_cr_qp_offset);
    return QZ265D_ERR_PPS;
  }
  pps->pps_slice_chroma_qp_offsets_present_flag = ReadBit(br);
  pps->weighted_pred_flag = ReadBit(br);
  pps->weighted_bipred_flag = ReadBit(br);
  pps->transquant_bypass_enabled_flag = ReadBit(br);
  pps->tiles_enabled_flag = ReadBit(br);
  pps->entropy_coding_sync_enabled_flag = ReadBit(br);
  // Either tool alone is accepted. The test has to wait until both flags are read, and it comes
  // before DecodeTiles consumes any tile syntax.
  if (pps->tiles_enabled_flag != 0 && pps->entropy_coding_sync_enabled_flag != 0) {
    return PpsError(dec, "IQZ265D_Decode : tile and wpp can not be both open!\n");
  }
  return QZ265D_OK;
}

// Reads the loop filter part, which follows the tile syntax in the bitstream. Both early returns
// are successes: the fields not reached keep the zeros set in DecodePPS, meaning no override,
// deblocking on and zero offsets where the control block is absent.
uint32_t DecodePpsFilters(QZ265D_DecObj* dec, QZ265D_BitReader* br, QZ265D_PPS* pps) {
  pps->pps_loop_filter_across_slices_enabled_flag = ReadBit(br);
  pps->deblocking_filter_control_present_flag = ReadBit(br);
  if (pps->deblocking_filter_control_present_flag == 0) {
    return QZ265D_OK;
  }
  pps->deblocking_filter_override_enabled_flag = ReadBit(br);
  pps->pps_deblocking_filter_disabled_flag = ReadBit(br);
  if (pps->pps_deblocking_filter_disabled_flag != 0) {
    return QZ265D_OK;
  }
  // The stream codes half the offset, and the doubled value is what gets checked and stored. A
  // coded 6 becomes 12 and passes, while 7 becomes 14 and is refused. Widening before the
  // multiplication keeps an extreme coded value from overflowing 32 bits and wrapping into the
  // accepted range.
  const int64_t beta = static_cast<int64_t>(ReadSe(br)) * 2;
  if (OutOfRange(beta, -kMaxFilterOffset, kMaxFilterOffset)) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : the value of pps_beta_offset is %d,it should be in the range of -12~12!\n",
               static_cast<int32_t>(beta));
    return QZ265D_ERR_PPS;
  }
  pps->pps_beta_offset = static_cast<int32_t>(beta);
  // Handled like beta: doubled in 64 bits, checked against -12 to 12, then narrowed. The stored
  // field therefore already has the factor of two, and code using it must not double again.
  const int64_t tc = static_cast<int64_t>(ReadSe(br)) * 2;
  if (OutOfRange(tc, -kMaxFilterOffset, kMaxFilterOffset)) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : the value of pps_tc_offset is %d,it should be in the range of -12~12!\n",
               static_cast<int32_t>(tc));
    return QZ265D_ERR_PPS;
  }
  pps->pps_tc_offset = static_cast<int32_t>(tc);
  return QZ265D_OK;
}

// Picks the scaling lists, expands them into the dequantisation tables of this PPS, then reads the
// merge level and the slice header extension flag. It ends right before
// pps_extension_present_flag, where DecodePpsExtensions takes over.
uint32_t DecodePpsScalingAndSlices(QZ265D_DecObj* dec, QZ265D_BitReader* br, QZ265D_PPS* pps,
                                   const QZ265D_SPS* sps) {
  pps->pps_scaling_list_data_present_flag = ReadBit(br);
  // A PPS may carry its own lists only if its SPS has scaling lists switched on. The check runs
  // before any list data is parsed.
  if (pps->pps_scaling_list_data_present_flag != 0 && sps->scaling_list_enabled_flag == 0) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : the value of pps_scaling_list_data_present_flag is %d,it should be equal to 0 "
               "when scaling_list_enabled_flag is equal to 0!\n",
               1);
    return QZ265D_ERR_PPS;
  }
  if (pps->pps_scaling_list_data_present_flag != 0) {
    // Parses into the PPS's own list storage, and the tables are built only after that succeeds. A
    // failed parse leaves the tables as they were, with the PPS not marked valid.
    if (DecodeScalingList(dec, br, &pps->scaling_list) != 0) {
      return QZ265D_ERR_PPS;
    }
    BuildDequantTables(&pps->scaling_list, pps->dequant);
  } else {
    // Without lists of its own the PPS takes those of the SPS, but still expands them into its own
    // tables. pps->scaling_list stays zeroed on this path, so later code should work from
    // pps->dequant and not from that list.
    BuildDequantTables(&sps->scaling_list, pps->dequant);
  }
  pps->lists_modification_present_flag = ReadBit(br);
  const uint32_t mergeMinus2 = ReadUe(br);
  // The addition is done in 64 bits so that a huge coded value cannot wrap round to a small level.
  // With CtbLog2SizeY of 6, a coded 4 gives level 6 and passes, and a coded 5 gives 7 and is
  // refused. The reader's exhausted marker is tested on the raw value, before the 2 is added.
  const uint64_t merge = static_cast<uint64_t>(mergeMinus2) + 2;
  if (mergeMinus2 == kQz265dUeExhausted || merge > sps->CtbLog2SizeY) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : the value of log2_parallel_merge_level is %d,it should not be bigger than "
               "CtbLog2SizeY!\n",
               static_cast<int32_t>(static_cast<uint32_t>(merge)));
    return QZ265D_ERR_PPS;
  }
  pps->Log2ParMrgLevel = static_cast<uint32_t>(merge);
  pps->slice_segment_header_extension_present_flag = ReadBit(br);
  // This is a warning and not a refusal: the flag stays in the record and parsing carries on with
  // the next field.
  if (pps->slice_segment_header_extension_present_flag != 0) {
    QZ265D_LOG(dec, kQz265dLogWarning,
               "IQZ265D_Decode : The value of slice_segment_header_extension_present_flag is %d, it should be "
               "equal to 0!\n",
               1);
  }
  return QZ265D_OK;
}

// Relies on transform_skip_enabled_flag from DecodePpsCodingTools, because the first field is
// present only when transform skip is on. Otherwise that field stays 0, which stands for a largest
// transform skip block of 4x4.
uint32_t DecodeRangeExtension(QZ265D_DecObj* dec, QZ265D_BitReader* br, QZ265D_PPS* pps) {
  if (pps->transform_skip_enabled_flag != 0) {
    pps->log2_max_transform_skip_block_size_minus2 = ReadUe(br);
  }
  pps->cross_component_prediction_enabled_flag = ReadBit(br);
  pps->chroma_qp_offset_list_enabled_flag = ReadBit(br);
  if (pps->chroma_qp_offset_list_enabled_flag != 0) {
    // Read so that the fields behind the list are read from their place.
    pps->diff_cu_chroma_qp_offset_depth = ReadUe(br);
    pps->chroma_qp_offset_list_len_minus1 = ReadUe(br);
    // Must come before the loop, since this value decides how many entries of the two offset
    // arrays are written.
    if (pps->chroma_qp_offset_list_len_minus1 >= static_cast<uint32_t>(kQz265dMaxChromaQpOffsets)) {
      QZ265D_LOG(dec, kQz265dLogError,
                 "IQZ265D_Decode : the value of chroma_qp_offset_list_len_minus1 is %d, it should be in the "
                 "range of 0~5!\n",
                 static_cast<int32_t>(pps->chroma_qp_offset_list_len_minus1));
      return QZ265D_ERR_PPS;
    }
    // The count is coded minus one, hence <=: a value of 0 still reads one pair. The cb and cr
    // offsets are interleaved in the stream, so both are read before the pair is judged.
    for (uint32_t i = 0; i <= pps->chroma_qp_offset_list_len_minus1; ++i) {
      pps->cb_qp_offset_list[i] = ReadSe(br);
      pps->cr_qp_offset_list[i] = ReadSe(br);
      if (OutOfRange(pps->cb_qp_offset_list[i], -kMaxQpOffset, kMaxQpOffset) ||
          OutOfRange(pps->cr_qp_offset_list[i], -kMaxQpOffset, kMaxQpOffset)) {
        return PpsError(dec, "IQZ265D_Decode : the value of cb_qp_offset_list or cr_qp_offset_list is error!\n");
      }
    }
  }
  pps->log2_sao_offset_scale_luma = ReadUe(br);
  pps->log2_sao_offset_scale_chroma = ReadUe(br);
  return QZ265D_OK;
}

// Reads the fields in stream order so that an SCC extension behind them starts at the right bit.
// The count is bounded before the loop that depends on it.
uint32_t DecodeMultilayerExtension(QZ265D_DecObj* dec, QZ265D_BitReader* br, QZ265D_PPS* pps) {
  pps->poc_reset_info_present_flag = ReadBit(br);
  pps->pps_infer_scaling_list_flag = ReadBit(br);
  if (pps->pps_infer_scaling_list_flag != 0) {
    pps->pps_scaling_list_ref_layer_id = ReadBits(br, 6);
  }
  pps->num_ref_loc_offsets = ReadUe(br);
  if (pps->num_ref_loc_offsets > kMaxRefLocOffsets) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : the value of num_ref_loc_offsets is %d, it should be in the range of 0~62!\n",
               static_cast<int32_t>(pps->num_ref_loc_offsets));
    return QZ265D_ERR_PPS;
  }
  // The record has one set of these fields, not one per entry, so a later round overwrites what an
  // earlier one stored. Reading all the entries is still needed to reach
  // colour_mapping_enabled_flag at its place.
  for (uint32_t i = 0; i < pps->num_ref_loc_offsets; ++i) {
    pps->ref_loc_offset_layer_id = ReadBits(br, 6);
    pps->scaled_ref_layer_offset_present_flag = ReadBit(br);
    if (pps->scaled_ref_layer_offset_present_flag != 0) {
      for (int32_t k = 0; k < 4; ++k) {
        pps->scaled_ref_layer_offset[k] = ReadSe(br);
      }
    }
    pps->ref_region_offset_present_flag = ReadBit(br);
    if (pps->ref_region_offset_present_flag != 0) {
      for (int32_t k = 0; k < 4; ++k) {
        pps->ref_region_offset[k] = ReadSe(br);
      }
    }
    pps->resample_phase_set_present_flag = ReadBit(br);
    if (pps->resample_phase_set_present_flag != 0) {
      for (int32_t k = 0; k < 4; ++k) {
        pps->resample_phase[k] = ReadUe(br);
      }
    }
  }
  pps->colour_mapping_enabled_flag = ReadBit(br);
  if (pps->colour_mapping_enabled_flag != 0) {
    // colour_mapping_table() is not read, so nothing behind it could be read
    // from its place.
    return PpsError(dec, "IQZ265D_Decode : colour_mapping_enabled_flag is not supported!\n");
  }
  return QZ265D_OK;
}

// Reads the screen-content fields. Returning early is a success in two cases: no initialisers are
// signalled, or their count is 0, where the monochrome flag and bit depths are absent from the
// stream too.
uint32_t DecodeSccExtension(QZ265D_DecObj* dec, QZ265D_BitReader* br, QZ265D_PPS* pps) {
  pps->pps_curr_pic_ref_enabled_flag = ReadBit(br);
  pps->residual_adaptive_colour_transform_enabled_flag = ReadBit(br);
  if (pps->residual_adaptive_colour_transform_enabled_flag != 0) {
    pps->pps_slice_act_qp_offsets_present_flag = ReadBit(br);
    // The three offsets are stored as coded, with their bias of 5, 5 and 3 still included. A
    // stored 5 for luma therefore means an offset of 0.
    pps->pps_act_y_qp_offset_plus5 = ReadSe(br);
    pps->pps_act_cb_qp_offset_plus5 = ReadSe(br);
    pps->pps_act_cr_qp_offset_plus3 = ReadSe(br);
  }
  pps->pps_palette_predictor_initializers_present_flag = ReadBit(br);
  if (pps->pps_palette_predictor_initializers_present_flag == 0) {
    return QZ265D_OK;
  }
  pps->pps_num_palette_predictor_initializers = ReadUe(br);
  // The count is the inner loop bound for writes to pps_palette_predictor_initializer, so it is
  // limited before any entry is stored.
  if (pps->pps_num_palette_predictor_initializers > kMaxPaletteInitializers) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : the value of pps_num_palette_predictor_initializer is %d,it should not be bigger "
               "than PaletteMaxPredictorSize 128!\n",
               static_cast<int32_t>(pps->pps_num_palette_predictor_initializers));
    return QZ265D_ERR_PPS;
  }
  if (pps->pps_num_palette_predictor_initializers == 0) {
    return QZ265D_OK;
  }
  pps->monochrome_palette_flag = ReadBit(br);
  pps->luma_bit_depth_entry_minus8 = ReadUe(br);
  if (pps->monochrome_palette_flag == 0) {
    pps->chroma_bit_depth_entry_minus8 = ReadUe(br);
  }
  // A monochrome palette has the luma component alone. The entries come one whole component after
  // another, so the component loop has to be the outer one.
  const int32_t components = pps->monochrome_palette_flag != 0 ? 1 : 3;
  for (int32_t comp = 0; comp < components; ++comp) {
    for (uint32_t i = 0; i < pps->pps_num_palette_predictor_initializers; ++i) {
      pps->pps_palette_predictor_initializer[comp][i] = static_cast<int32_t>(ReadBits(br, 8));
    }
  }
  return QZ265D_OK;
}

// Expands coded lists into ready factors for one transform size. The output is laid out as matrix,
// then k, then row by row: for size 4, matrix 1 and k 2 start at (1 * 6 + 2) * 16 = 128. The
// caller must supply room for matrices * 6 * size * size values. A null dc means that the size has
// no separate DC factor.
void BuildDequantSize(const uint8_t (*lists)[64], const uint8_t* dc, int32_t size, int32_t matrices,
                      uint16_t* out) {
  // Lists hold at most 64 entries, so sizes above 8 reuse an 8x8 grid and repeat each cell ratio
  // times in both directions. The ratio is 1 for 4x4 and 8x8, 2 for 16x16 and 4 for 32x32.
  const int32_t grid = size == 4 ? 4 : 8;
  const int32_t ratio = size / grid;
  // Scan position of every cell of the list's own grid.
  uint8_t scanIndex[64] = {};
  for (int32_t i = 0; i < grid * grid; ++i) {
    const uint8_t* pos = grid == 4 ? kQz265dDiagScan4x4.pos[i] : kQz265dDiagScan8x8.pos[i];
    // Inverts the scan: pos gives column and row for a scan position, while the loops below need
    // the scan position for a column and row. Lists are stored in scan order, so indexing them by
    // raster position would misplace the factors.
    scanIndex[pos[1] * grid + pos[0]] = static_cast<uint8_t>(i);
  }
  for (int32_t m = 0; m < matrices; ++m) {
    for (int32_t k = 0; k < 6; ++k) {
      uint16_t* table = out + (m * 6 + k) * size * size;
      for (int32_t y = 0; y < size; ++y) {
        for (int32_t x = 0; x < size; ++x) {
          // For size 32, x = 13 and y = 5 fall in column 3 and row 1 of the 8x8 grid, cell 11,
          // whose scan position selects the list entry.
          int32_t factor = lists[m][scanIndex[(y / ratio) * grid + x / ratio]];
          if (dc != nullptr && x == 0 && y == 0) {
            // Replaces the top left coefficient alone. Its neighbours in the same enlarged cell
            // keep the list value.
            factor = dc[m];
          }
          table[y * size + x] = static_cast<uint16_t>(factor * kQz265dLevelScale[k]);
        }
      }
    }
  }
}

}  // namespace

// Parses one PPS into its slot of dec->ppsStore. Each stage starts at the bit where the previous
// one stopped, so the stages cannot be reordered, and the first failure ends the call. The two id
// checks come before the slot is touched, so a bad id leaves stored sets alone. Any later failure
// leaves the slot cleared or partly filled, with valid at 0.
uint32_t DecodePPS(QZ265D_DecObj* dec, QZ265D_BitReader* br) {
  const uint32_t id = ReadUe(br);
  if (id >= kMaxPpsId) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : the value of pps_pic_parameter_set_id is %d, it should be less than 64 !\n",
               static_cast<int32_t>(id));
    return QZ265D_ERR_PPS;
  }
  // The first check is the limit of the syntax, this one the number of sets the decoder is
  // configured for. With iMaxPPSNum at 16, id 20 passes the first and is refused here.
  if (id >= static_cast<uint32_t>(dec->iMaxPPSNum)) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : The value of pps_pic_parameter_set_id is %d, which is more than the value of "
               "iMaxPPSNumMinus1,Please enlarge the parameter of iMaxPPSNum !\n",
               static_cast<int32_t>(id));
    return QZ265D_ERR_PPS;
  }
  QZ265D_PPS* pps = &dec->ppsStore[id];
  // Everything but the blocks the record points to starts from zero.
  QZ265D_PPS blocks = *pps;
  (void)memset_s(pps, sizeof(*pps), 0, sizeof(*pps));
  // These pointers were saved before the clearing and must be put back before any stage runs,
  // because the table builders write through them. A new pointer member in the record needs the
  // same treatment, or its block is lost here.
  pps->dequant = blocks.dequant;
  pps->colBd = blocks.colBd;
  pps->rowBd = blocks.rowBd;
  pps->CtbAddrRsToTs = blocks.CtbAddrRsToTs;
  pps->CtbAddrTsToRs = blocks.CtbAddrTsToRs;
  pps->TileId = blocks.TileId;
  pps->pps_pic_parameter_set_id = id;

  pps->pps_seq_parameter_set_id = ReadUe(br);
  if (pps->pps_seq_parameter_set_id > static_cast<uint32_t>(dec->iMaxSPSNum - 1)) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : the value of pps_seq_parameter_set_id is %d, it should be in the range of "
               "0~iMaxSPSNum - 1!\n",
               static_cast<int32_t>(pps->pps_seq_parameter_set_id));
    return QZ265D_ERR_PPS;
  }
  // The SPS has to be decoded before a PPS that names it, since it supplies parsing limits and
  // picture dimensions. The tables of this PPS are derived from the SPS as it stands during this
  // call.
  const QZ265D_SPS* sps = &dec->spsStore[pps->pps_seq_parameter_set_id];
  if (sps->valid == 0) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : The ID of SPS that current PPS refered is %d, which is not exist!\n",
               static_cast<int32_t>(pps->pps_seq_parameter_set_id));
    return QZ265D_ERR_PPS;
  }
  uint32_t result = DecodePpsSliceDefaults(dec, br, pps);
  if (result == QZ265D_OK) {
    result = DecodePpsCodingTools(dec, br, pps, sps);
  }
  if (result == QZ265D_OK) {
    // Values for a picture without tiles: one tile covering everything. They are set before
    // DecodeTiles because it returns at once when tiles are off, and it overwrites them when tiles
    // are on.
    pps->num_tile_columns = 1;
    pps->num_tile_rows = 1;
    pps->uniform_spacing_flag = 1;
    pps->loop_filter_across_tiles_enabled_flag = 1;
    result = DecodeTiles(dec, br, pps, sps);
  }
  if (result != QZ265D_OK) {
    return result;
  }
  // Has to follow DecodeTiles, which settles the tile counts and the column widths and row
  // heights.
  BuildTileScanTables(dec, sps, pps);
  result = DecodePpsFilters(dec, br, pps);
  if (result == QZ265D_OK) {
    result = DecodePpsScalingAndSlices(dec, br, pps, sps);
  }
  if (result == QZ265D_OK) {
    result = DecodePpsExtensions(dec, br, pps);
  }
  if (result != QZ265D_OK) {
    return result;
  }
  // Set last, after all stages have succeeded. The clearing above put it at 0, so no earlier
  // return can leave a half-read set marked valid.
  pps->valid = 1;
  return QZ265D_OK;
}

// Fills the tile sizes, in coding tree blocks, into arrays owned by the decoder and not by the
// PPS; the next call overwrites them. With tiles off, one column and one row spanning the picture
// are the whole result, and no bits are read.
uint32_t DecodeTiles(QZ265D_DecObj* dec, QZ265D_BitReader* br, QZ265D_PPS* pps, const QZ265D_SPS* sps) {
  int32_t* widths = dec->tileColumnWidths;
  int32_t* heights = dec->tileRowHeights;
  const int64_t picWidth = sps->PicWidthInCtbsY;
  const int64_t picHeight = sps->PicHeightInCtbsY;
  widths[0] = static_cast<int32_t>(picWidth);
  heights[0] = static_cast<int32_t>(picHeight);
  if (pps->tiles_enabled_flag == 0) {
    return QZ265D_OK;
  }
  const uint32_t colsMinus1 = ReadUe(br);
  // Adding 1 in 64 bits keeps the largest coded value from wrapping to 0. Limiting the count to
  // the picture width in tree blocks leaves at least one block per column and also bounds the
  // writes to widths.
  const int64_t cols = static_cast<int64_t>(colsMinus1) + 1;
  if (colsMinus1 == kQz265dUeExhausted || cols > picWidth) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : the value of num_tile_columns is %d,it should not be bigger than iPicWidthInCtbsY!\n",
               static_cast<int32_t>(static_cast<uint32_t>(cols)));
    return QZ265D_ERR_PPS;
  }
  const uint32_t rowsMinus1 = ReadUe(br);
  const int64_t rows = static_cast<int64_t>(rowsMinus1) + 1;
  if (rowsMinus1 == kQz265dUeExhausted || rows > picHeight) {
    QZ265D_LOG(dec, kQz265dLogError,
               "IQZ265D_Decode : the value of num_tile_rows is %d,it should not be bigger than iPicHeightInCtbsY!\n",
               static_cast<int32_t>(static_cast<uint32_t>(rows)));
    return QZ265D_ERR_PPS;
  }
  // With tiles switched on, the picture must really be divided, so a 1x1 layout is refused.
  if (cols == 1 && rows == 1) {
    return PpsError(dec, "IQZ265D_Decode : num_tile_columns and num_tile_rows should not be both equal to 1!\n");
  }
  pps->num_tile_columns = static_cast<uint32_t>(cols);
  pps->num_tile_rows = static_cast<uint32_t>(rows);
  pps->uniform_spacing_flag = ReadBit(br);
  if (pps->uniform_spacing_flag != 0) {
    for (int64_t i = 0; i < cols; ++i) {
      // Takes the difference of two rounded-down boundaries, so the widths always add up to the
      // picture width. For 10 blocks in 3 columns the boundaries are 0, 3, 6 and 10, giving widths
      // 3, 3 and 4.
      widths[i] = static_cast<int32_t>(((i + 1) * picWidth) / cols - (i * picWidth) / cols);
    }
    for (int64_t j = 0; j < rows; ++j) {
      heights[j] = static_cast<int32_t>(((j + 1) * picHeight) / rows - (j * picHeight) / rows);
    }
  } else {
    int64_t used = 0;
    for (int64_t i = 0; i + 1 < cols; ++i) {
      const int64_t width = static_cast<int64_t>(ReadUe(br)) + 1;
      // The stored width is clamped so that it fits 32 bits, but used adds up the unclamped one.
      // Widths of 4 and 7 in a picture of 10 thus make used 11, and the remainder of -1 is caught
      // below. Summing clamped values could hide how far the stream overshoots.
      widths[i] = static_cast<int32_t>(std::min<int64_t>(width, picWidth));
      used += width;
    }
    const int64_t lastWidth = picWidth - used;
    if (lastWidth <= 0) {
      QZ265D_LOG(dec, kQz265dLogError, "IQZ265D_Decode : column_width[%d] of tile is %d, it should be bigger than 0!\n",
                 static_cast<int32_t>(cols - 1), static_cast<int32_t>(std::max<int64_t>(lastWidth, INT32_MIN)));
      return QZ265D_ERR_PPS;
    }
    // The last column is not coded; it takes what the others leave. The test above guarantees at
    // least one block for it.
    widths[cols - 1] = static_cast<int32_t>(lastWidth);
    // The sum is shared with the columns, so it must restart at 0 before the rows are added up.
    used = 0;
    for (int64_t j = 0; j + 1 < rows; ++j) {
      const int64_t height = static_cast<int64_t>(ReadUe(br)) + 1;
      heights[j] = static_cast<int32_t>(std::min<int64_t>(height, picHeight));
      used += height;
    }
    const int64_t lastHeight = picHeight - used;
    if (lastHeight <= 0) {
      const int64_t samples = lastHeight * (int64_t{1} << sps->CtbLog2SizeY);
      QZ265D_LOG(dec, kQz265dLogError, "IQZ265D_Decode : row_height[%d] of tile is %d, it should be bigger than 64!\n",
                 static_cast<int32_t>(rows - 1), static_cast<int32_t>(std::max<int64_t>(samples, INT32_MIN)));
      return QZ265D_ERR_PPS;
    }
    heights[rows - 1] = static_cast<int32_t>(lastHeight);
  }
  // These loops do nothing but produce warnings, so they are skipped when no log callback is set.
  if (dec->LogFxn != nullptr) {
    // The minimum tile sizes of H.265 Annex A, warned and not enforced.
    const int64_t checkedCols = pps->uniform_spacing_flag != 0 ? cols : cols - 1;
    const int64_t checkedRows = pps->uniform_spacing_flag != 0 ? rows : rows - 1;
    for (int64_t i = 0; i < checkedCols; ++i) {
      const int32_t samples = widths[i] << sps->CtbLog2SizeY;
      if (samples <= 255) {
        QZ265D_LOG(dec, kQz265dLogWarning,
                   "IQZ265D_Decode : column_width[%d] of tile is %d, it should be bigger than 256!\n",
                   static_cast<int32_t>(i), samples);
      }
    }
    for (int64_t j = 0; j < checkedRows; ++j) {
      const int32_t samples = heights[j] << sps->CtbLog2SizeY;
      if (samples <= 63) {
        QZ265D_LOG(dec, kQz265dLogWarning,
                   "IQZ265D_Decode : row_height[%d] of tile is %d, it should be bigger than 64!\n",
                   static_cast<int32_t>(j), samples);
      }
    }
  }
  pps->loop_filter_across_tiles_enabled_flag = ReadBit(br);
  return QZ265D_OK;
}

// Reads the extension flags first, then the bodies in the order of their flags. An extension body
// starts where the one before it ended, so a failure stops the chain.
uint32_t DecodePpsExtensions(QZ265D_DecObj* dec, QZ265D_BitReader* br, QZ265D_PPS* pps) {
  pps->pps_extension_present_flag = ReadBit(br);
  if (pps->pps_extension_present_flag == 0) {
    return QZ265D_OK;
  }
  pps->pps_range_extension_flag = ReadBit(br);
  pps->pps_multilayer_extension_flag = ReadBit(br);
  pps->pps_3d_extension_flag = ReadBit(br);
  pps->pps_scc_extension_flag = ReadBit(br);
  pps->pps_extension_4bits = ReadBits(br, 4);
  uint32_t result = QZ265D_OK;
  if (pps->pps_range_extension_flag != 0) {
    result = DecodeRangeExtension(dec, br, pps);
  }
  if (result == QZ265D_OK && pps->pps_multilayer_extension_flag != 0) {
    result = DecodeMultilayerExtension(dec, br, pps);
  }
  if (result == QZ265D_OK && pps->pps_scc_extension_flag != 0) {
    result = DecodeSccExtension(dec, br, pps);
  }
  if (result == QZ265D_OK && pps->pps_extension_4bits != 0) {
    // The content of these extension bits is not interpreted. The reader is moved forward bit by
    // bit until no payload remains.
    while (MoreRbspData(br) != 0) {
      SkipBits(br, 1);
    }
  }
  return result;
}

// Fills all four table sets from one list structure, which may belong to a PPS or an SPS. The two
// smaller sizes have no DC factors. The 16x16 and 32x32 sizes take theirs from rows 0 and 1 of
// scaling_list_dc_coef, and 32x32 has 2 matrices where the others have 6.
void BuildDequantTables(const QZ265D_ScalingList* list, QZ265D_DequantTables* tables) {
  BuildDequantSize(list->lists[0], nullptr, 4, 6, &tables->table4x4[0][0][0]);
  BuildDequantSize(list->lists[1], nullptr, 8, 6, &tables->table8x8[0][0][0]);
  BuildDequantSize(list->lists[2], list->scaling_list_dc_coef[0], 16, 6, &tables->table16x16[0][0][0]);
  BuildDequantSize(list->lists[3], list->scaling_list_dc_coef[1], 32, 2, &tables->table32x32[0][0][0]);
}
