// NAL-unit layer of the decoder: the Annex B start-code search, the NAL
// header, the decoder-owned RBSP copy of each unit and the SVC prefix unit
// (nal_unit_type 14) of base-layer streams.
#ifndef CODECS_H264_DECODER_BITSTREAM_NAL_UNIT_H
#define CODECS_H264_DECODER_BITSTREAM_NAL_UNIT_H

#include <cstdint>

#include "codecs/h264_decoder/common/h264d_context.h"

namespace qz264d {

// First start code (00 00 01 or 00 00 00 01) in `bytes`: its address, with
// the number of bytes before it and the start-code length; null when there
// is none (the offset then tells how far the search got).
const uint8_t* find_nal_start_code(const uint8_t* bytes, int32_t length, int32_t* offset,
                                   int32_t* start_code_len);

// nal_unit_type (low 5 bits) and nal_ref_idc (bits 5-6) of the unit's
// header byte; IQZ264D_ERR_NAL for an empty unit.
uint32_t PVAVCDecGetNALType(const uint8_t* unit, int32_t length, int32_t* nal_unit_type,
                            int32_t* nal_ref_idc);

// Stores the header fields of `unit` in the common block.
void store_nal_header(CommonState* common, uint8_t header);

// Copies the payload behind the header byte into the decoder's RBSP buffer
// (emulation prevention removed, zero-padded) and starts the bit reader on
// it. IQZ264D_ERR_MALLOC when the buffer cannot grow.
uint32_t load_rbsp(QZ264D_Decoder* dec, const uint8_t* unit, int32_t length);

// SVC prefix unit of `length` bytes (at least 4). IQZ264D_ERR_NAL for an
// extension the decoder does not take (not a base-layer prefix).
uint32_t decode_svc_nal_headers(QZ264D_Decoder* dec, const uint8_t* unit, int32_t length);
uint32_t Decode_svc_prefix_header_extension(QZ264D_Decoder* dec, CommonState* common,
                                            const uint8_t* ext);
uint32_t Decode_svc_prefix_nalunit_rbsp(QZ264D_Decoder* dec, CommonState* common,
                                        BitReader* br);

}  // namespace qz264d

#endif  // CODECS_H264_DECODER_BITSTREAM_NAL_UNIT_H
