// Sequence and picture parameter sets and the SEI unit for the decoder
// proper. Up to 32 SPS and 256 PPS records are kept by id; each unit is
// parsed into a scratch record and copied into its table entry only when it
// passes every check, so a record in use is never half-written or freed. A
// unit that fails its checks withdraws the record of its id (it is marked
// invalid; its memory stays with the decoder).
//
// The decoder supports profile_idc 66, 77 and 100 restricted to progressive
// 4:2:0 8-bit streams with one slice group and no weighted prediction; the
// checks below refuse everything else with their codes and log lines.
#ifndef CODECS_H264_DECODER_BITSTREAM_PARAM_SETS_H
#define CODECS_H264_DECODER_BITSTREAM_PARAM_SETS_H

#include <cstdint>

#include "codecs/h264_decoder/common/h264d_context.h"

namespace qz264d {

// SPS unit (header byte first). On success *sps_id is the unit's id and the
// count of slices of the current picture is reset.
uint32_t decode_sps_nal(QZ264D_Decoder* dec, const uint8_t* unit, int32_t length,
                        int32_t* sps_id);
uint32_t decode_sps(QZ264D_Decoder* dec, BitReader* br, int32_t* sps_id);

uint32_t decode_pps_nal(QZ264D_Decoder* dec, const uint8_t* unit, int32_t length);
uint32_t decode_pps(QZ264D_Decoder* dec, BitReader* br);

// SEI unit: the companion encoder's convention of one ue(v) value (its
// long-term reference index) followed by the trailing bits.
uint32_t decode_SEI_nal(QZ264D_Decoder* dec, const uint8_t* unit, int32_t length,
                        uint32_t* value);
uint32_t decode_SEI(QZ264D_Decoder* dec, BitReader* br, uint32_t* value);

// VUI and HRD syntax; values are read and checked, none is used.
uint32_t vui_parameters(QZ264D_Decoder* dec, BitReader* br);
uint32_t hrd_parameters(QZ264D_Decoder* dec, BitReader* br);

// scaling_list() over `size` (16 or 64) entries, stored in column order.
void Scaling_List(uint8_t* list, int32_t size, int32_t* use_default, BitReader* br);

// Cropped picture size of an SPS.
int32_t sps_cropped_width(const Sps* sps);
int32_t sps_cropped_height(const Sps* sps);

// Set-up that the first slice after a change of picture size or
// num_ref_frames triggers: picture geometry and macroblock records
// (frame_reset), then the picture store and the slice-group map
// (configure_sequence).
uint32_t frame_reset(QZ264D_Decoder* dec, int32_t mb_width, int32_t mb_height, int32_t reallocate);
uint32_t configure_sequence(QZ264D_Decoder* dec, CommonState* common, int32_t padded);

}  // namespace qz264d

#endif  // CODECS_H264_DECODER_BITSTREAM_PARAM_SETS_H
