// Decoded picture buffer: the frame stores of one sequence configuration,
// reference marking (sliding window and memory management control
// operations 1 to 6) and the choice of the picture to output. All frames of
// a configuration live in one block; nothing is allocated per picture.
//
// A store cycles: free (status 3, not referenced) -> current (status 0) ->
// completed and marked -> output (status bit 0) -> unreferenced (status
// bit 1) -> free. Output is low-delay: a completed picture is returned by
// the call that completes it.
//
// Marking follows the standard strictly: a list of operations is tried
// whole before any of it is applied, and a list the standard forbids (an
// operation naming a picture not marked as it requires, a long-term index
// above the maximum in force, more reference frames than num_ref_frames
// afterwards) or a sliding window with only long-term frames to remove
// fails the picture instead of being repaired.
#ifndef CODECS_H264_DECODER_PICBUF_DPB_H
#define CODECS_H264_DECODER_PICBUF_DPB_H

#include <cstdint>

#include "codecs/h264_decoder/common/h264d_context.h"

namespace qz264d {

// Most frame stores a configuration may take, as macroblocks over all its
// reference frames: the DPB limit of the highest level the decoder takes.
constexpr int64_t kMaxDpbMbs = 184320;

// Builds the stores for the active configuration (num_ref_frames + 1
// frames, padded planes); releases the previous ones first.
uint32_t init_dpb(QZ264D_Decoder* dec, CommonState* common, int32_t padded);
void cleanup_dpb(QZ264D_Decoder* dec, CommonState* common);
// Takes a free store for a new picture; IQZ264D_ERR_BITSTREAM when none.
uint32_t dpb_init_buffer(QZ264D_Decoder* dec, CommonState* common);
// Sets up the current store for the picture (POC from decode_poc).
void dpb_init_pic(QZ264D_Decoder* dec, int32_t frame_num);
// Releases every store (an IDR picture starts).
void dpb_release_all(QZ264D_Decoder* dec);
// Reference marking of the completed current picture; IQZ264D_ERR_BITSTREAM
// for marking the standard forbids (nothing is changed then).
uint32_t store_pic_in_dpb(QZ264D_Decoder* dec, CommonState* common);
uint32_t sliding_window_process(QZ264D_Decoder* dec, CommonState* common, Dpb* dpb);
uint32_t adaptive_memory_marking(QZ264D_Decoder* dec, CommonState* common, Dpb* dpb,
                                 const SliceHeader* sh);
// Chooses the picture to return; IQZ264D_ERR_BITSTREAM when there is none.
uint32_t get_decode_output(QZ264D_Decoder* dec, PictureRecord** pic);

// Unmarks a store: no longer used for reference.
void dpb_unmark(FrameStore* fs);

}  // namespace qz264d

#endif  // CODECS_H264_DECODER_PICBUF_DPB_H
