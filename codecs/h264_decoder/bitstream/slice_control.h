// Slice layer: the slice header with its reordering and marking commands,
// the activation of the PPS and SPS, the picture order count, loss
// detection, the macroblock loop of a slice and the closing of a picture
// (deblocking, marking and storage).
#ifndef CODECS_H264_DECODER_BITSTREAM_SLICE_CONTROL_H
#define CODECS_H264_DECODER_BITSTREAM_SLICE_CONTROL_H

#include <cstdint>

#include "codecs/h264_decoder/common/h264d_context.h"

namespace qz264d {

// Results of decode_slice_nal beside the error codes.
constexpr uint32_t kSliceDone = 0;
constexpr uint32_t kPictureReady = 1;
// Result of decode_slice when the picture's last macroblock is done.
constexpr uint32_t kPictureComplete = 2;

// One slice NAL unit (header byte first): 0, 1 (a picture is ready for
// output) or an error code.
uint32_t decode_slice_nal(const uint8_t* unit, int32_t length, QZ264D_Decoder* dec);
uint32_t decode_slice_header(QZ264D_Decoder* dec);
uint32_t ref_pic_list_reordering(QZ264D_Decoder* dec, CommonState* common, BitReader* br,
                                 SliceHeader* sh, int32_t slice_type);
uint32_t dec_ref_pic_marking(QZ264D_Decoder* dec, CommonState* common, BitReader* br,
                             SliceHeader* sh);
uint32_t decode_poc(QZ264D_Decoder* dec);
// The macroblock loop: 0 (slice done), 2 (picture complete) or an error.
uint32_t decode_slice(QZ264D_Decoder* dec);

}  // namespace qz264d

#endif  // CODECS_H264_DECODER_BITSTREAM_SLICE_CONTROL_H
