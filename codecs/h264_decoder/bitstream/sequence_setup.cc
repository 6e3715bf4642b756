// Set-up of a sequence configuration: picture geometry, macroblock records,
// the picture store and the slice-group map. Runs when the first slice of
// a picture activates an SPS with another picture size or reference-frame
// count; a rebuild drops every stored picture.
#include <cstdint>

#include "codecs/h264_decoder/bitstream/param_sets.h"
#include "codecs/h264_decoder/common/h264d_log.h"
#include "codecs/h264_decoder/interface/iqz264d_codes.h"
#include "codecs/h264_decoder/kernels/decoder_memory.h"
#include "codecs/h264_decoder/macroblock/mb_state.h"
#include "codecs/h264_decoder/picbuf/dpb.h"

namespace qz264d {

// Sizes the picture and builds the storage that depends on its size. frame_reset must run first,
// because configure_sequence sizes the slice-group map from the mb_count it leaves in dec->geo.
// The configured flag drops to 0 before the old storage goes and returns to 1 as the last step, so
// a set-up that failed halfway is repeated by the next slice whose header passes.
constexpr uint32_t kSliceGroupMapBytesPerMb = 8;

uint32_t frame_reset(QZ264D_Decoder* dec, int32_t mb_width, int32_t mb_height, int32_t reallocate) {
  if (mb_width <= 0 || mb_height <= 0 || mb_width > kMaxPicSizeInMbs ||
      mb_width * mb_height > kMaxPicSizeInMbs) {
    return IQZ264D_ERR_BITSTREAM;
  }
  Geometry* g = &dec->geo;
  g->mb_width = mb_width;
  g->mb_height = mb_height;
  g->mb_count = mb_width * mb_height;
  // For 120 by 68 macroblocks this gives 8160 records and 1920 by 1088 luma samples. Each stride
  // adds the padding twice, for the left and right borders.
  g->width = 16 * mb_width;
  g->height = 16 * mb_height;
  g->luma_stride = g->width + 2 * kLumaPad;
  g->chroma_stride = g->width / 2 + 2 * kChromaPad;
  if (reallocate == 0) {
    return IQZ264D_OK;
  }
  mm_free(&dec->mm, dec->mb_records);
  // Cleared before the new allocation, so a failure leaves no pointer to freed memory.
  dec->mb_records = nullptr;
  dec->configured = 0;
  const uint32_t bytes = static_cast<uint32_t>(g->mb_count) * sizeof(MbRecord);
  dec->mb_records = static_cast<MbRecord*>(mm_malloc(&dec->mm, bytes, kAlign));
  if (dec->mb_records == nullptr) {
    QZ264D_LOG_ERROR(dec, "frame_reset : macroblock records malloc failed!\n");
    return IQZ264D_ERR_MALLOC;
  }
  return IQZ264D_OK;
}

uint32_t configure_sequence(QZ264D_Decoder* dec, CommonState* common, int32_t padded) {
  dec->configured = 0;
  // NeedsSetup compares this copy with the active SPS to notice a changed reference count.
  dec->store_num_ref_frames = dec->active_sps->num_ref_frames;
  uint32_t ret = init_dpb(dec, common, padded);
  if (ret != IQZ264D_OK) {
    return ret;
  }
  mm_free(&dec->mm, dec->slice_group_map);
  dec->slice_group_map = static_cast<uint8_t*>(mm_malloc(
      &dec->mm, static_cast<uint32_t>(dec->geo.mb_count) * kSliceGroupMapBytesPerMb, kAlign));
  if (dec->slice_group_map == nullptr) {
    return IQZ264D_ERR_MALLOC;
  }
  block_init(dec);
  common->flush = 0;
  common->new_picture = 1;
  common->current = nullptr;
  dec->cur_mb = -1;
  dec->end_of_prev_slice = -1;
  dec->slices_in_picture = 0;
  dec->configured = 1;
  ret = IQZ264D_OK;
  return ret;
}

}  // namespace qz264d
