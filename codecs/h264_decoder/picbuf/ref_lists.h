// Reference picture list 0 of a slice: initialised from the picture buffer
// (short-term frames by descending PicNum, then long-term frames by
// ascending LongTermPicNum), reordered by the slice's commands and cut to
// the number of active entries. List 1 stays empty (no B slices).
#ifndef CODECS_H264_DECODER_PICBUF_REF_LISTS_H
#define CODECS_H264_DECODER_PICBUF_REF_LISTS_H

#include <cstdint>

#include "codecs/h264_decoder/common/h264d_context.h"

namespace qz264d {

void ref_list_init(QZ264D_Decoder* dec);
// Applies the reordering commands and checks the list;
// IQZ264D_ERR_BITSTREAM for a command naming no reference picture or a P
// slice without any reference.
uint32_t reorder_list(QZ264D_Decoder* dec);
uint32_t reorder_ref_list(QZ264D_Decoder* dec);

}  // namespace qz264d

#endif  // CODECS_H264_DECODER_PICBUF_REF_LISTS_H
