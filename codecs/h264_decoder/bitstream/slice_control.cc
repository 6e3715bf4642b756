// One slice NAL unit from header to macroblock loop, the picture order
// count, and the closing of a completed picture.
#include "codecs/h264_decoder/bitstream/slice_control.h"

#include <cstdint>

#include "codecs/h264_decoder/bitstream/bit_reader.h"
#include "codecs/h264_decoder/bitstream/nal_unit.h"
#include "codecs/h264_decoder/cabac/cabac_engine.h"
#include "codecs/h264_decoder/cabac/cabac_mb.h"
#include "codecs/h264_decoder/common/h264d_log.h"
#include "codecs/h264_decoder/deblock/deblock.h"
#include "codecs/h264_decoder/interface/iqz264d_codes.h"
#include "codecs/h264_decoder/macroblock/cavlc_mb.h"
#include "codecs/h264_decoder/macroblock/dequant.h"
#include "codecs/h264_decoder/macroblock/mb_state.h"
#include "codecs/h264_decoder/picbuf/dpb.h"
#include "codecs/h264_decoder/picbuf/ref_lists.h"

namespace qz264d {
namespace {

// Turns a slice NAL unit into decoded macroblocks and, after the last one, into a finished
// picture. decode_slice_nal loads the payload, has the header read, opens a picture through
// StartPicture when new_picture is set, prepares the reference list and runs decode_slice, whose
// kPictureComplete result leads to FinishPicture. The order count is computed at the start of a
// picture from history fields in CommonState, and those are brought up to date for the next
// picture when this one closes. Loss of a reference or a failed marking sets wait_state.
constexpr int32_t kNalIdr = 5;
// CABAC slices end once the engine has read this many bytes past the data.
constexpr int32_t kCabacSlackBytes = 2;

// Order counts are summed in 64 bits and cut to 32 here, so extreme stream values wrap around
// instead of causing signed overflow: 2147483648 becomes -2147483648.
inline int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// The stream carries just the low part of the count, so the high part is inferred from the
// direction of the shortest step. With MaxPicOrderCntLsb 16 and msb 0, going from lsb 14 to 2 is a
// wrap upwards and gives 18, while going from 2 to 14 is a wrap downwards and gives -2. A distance
// of exactly half the range counts as a step forward in both branches: 8 to 0 adds 16, 0 to 8
// leaves msb alone.
void DecodePocType0(QZ264D_Decoder* dec, CommonState* c) {
  if (c->nal_unit_type == kNalIdr) {
    c->prevPicOrderCntMsb = 0;
    c->prevPicOrderCntLsb = 0;
  }
  const uint32_t lsb = static_cast<uint32_t>(dec->sh.pic_order_cnt_lsb);
  const uint32_t prev_lsb = static_cast<uint32_t>(c->prevPicOrderCntLsb);
  const uint32_t max_lsb = static_cast<uint32_t>(c->MaxPicOrderCntLsb);
  int64_t msb = c->prevPicOrderCntMsb;
  if (lsb < prev_lsb && prev_lsb - lsb >= max_lsb / 2) {
    msb += max_lsb;
  } else if (lsb > prev_lsb && lsb - prev_lsb > max_lsb / 2) {
    msb -= max_lsb;
  }
  c->PicOrderCntMsb = Wrap32(msb);
  c->TopFieldOrderCnt = Wrap32(msb + lsb);
  c->PicOrderCnt = c->TopFieldOrderCnt;
  c->BottomFieldOrderCnt = Wrap32(static_cast<int64_t>(c->TopFieldOrderCnt) +
                                  dec->sh.delta_pic_order_cnt_bottom);
}

// Extends frame_num past its wrap: with MaxFrameNum 16, a step from 15 to 0 raises the offset by
// 16. It needs PrevFrameNum of the preceding picture, so StartPicture overwrites that field after
// decode_poc has run.
void DecodeFrameNumOffset(CommonState* c) {
  if (c->nal_unit_type == kNalIdr) {
    c->FrameNumOffset = 0;
    c->prevFrameNumOffset = 0;
  } else if (c->PrevFrameNum > c->frame_num) {
    c->FrameNumOffset = Wrap32(static_cast<int64_t>(c->prevFrameNumOffset) + c->MaxFrameNum);
  } else {
    c->FrameNumOffset = c->prevFrameNumOffset;
  }
}

void DecodePocType1(QZ264D_Decoder* dec, CommonState* c) {
  const Sps* sps = dec->active_sps;
  DecodeFrameNumOffset(c);
  const int32_t cycle = sps->num_ref_frames_in_pic_order_cnt_cycle;
  // An empty cycle forces 0 here, which also keeps the division by cycle below from being reached.
  int64_t abs_frame_num = cycle != 0 ? static_cast<int64_t>(c->FrameNumOffset) + c->frame_num : 0;
  if (c->nal_ref_idc == 0 && abs_frame_num > 0) {
    --abs_frame_num;
  }
  c->absFrameNum = Wrap32(abs_frame_num);
  int64_t expected_delta = 0;
  for (int32_t i = 0; i < cycle; ++i) {
    expected_delta += sps->offset_for_ref_frame[i];
  }
  c->ExpectedDeltaPerPicOrderCntCycle = Wrap32(expected_delta);
  int64_t expected = 0;
  if (abs_frame_num > 0) {
    // With cycle 2, offsets 4 and 6 and abs_frame_num 5, one cycle is worth 10, cycle_cnt is 2 and
    // in_cycle is 0, so expected is 20 + 4 = 24. Subtracting 1 first makes frame number 1 the
    // first entry of the first cycle.
    const int64_t cycle_cnt = (abs_frame_num - 1) / cycle;
    const int64_t in_cycle = (abs_frame_num - 1) % cycle;
    c->picOrderCntCycleCnt = Wrap32(cycle_cnt);
    c->frameNumInPicOrderCntCycle = Wrap32(in_cycle);
    expected = cycle_cnt * expected_delta;
    for (int64_t i = 0; i <= in_cycle; ++i) {
      expected += sps->offset_for_ref_frame[i];
    }
  }
  if (c->nal_ref_idc == 0) {
    expected += sps->offset_for_non_ref_pic;
  }
  c->expectedPicOrderCnt = Wrap32(expected);
  const int64_t top = expected + dec->sh.delta_pic_order_cnt[0];
  const int64_t bottom = top + sps->offset_for_top_to_bottom_field + dec->sh.delta_pic_order_cnt[1];
  c->TopFieldOrderCnt = Wrap32(top);
  c->BottomFieldOrderCnt = Wrap32(bottom);
  c->PicOrderCnt = Wrap32(top < bottom ? top : bottom);
}

// Output order equals decoding order here. At offset 0 and frame_num 3 a reference picture gets 6
// and a non-reference picture 5, one below, so the two stay distinct when they share a frame_num.
void DecodePocType2(CommonState* c) {
  DecodeFrameNumOffset(c);
  int64_t poc = 0;
  if (c->nal_unit_type != kNalIdr) {
    poc = 2 * (static_cast<int64_t>(c->FrameNumOffset) + c->frame_num);
    if (c->nal_ref_idc == 0) {
      --poc;
    }
  }
  c->PicOrderCnt = Wrap32(poc);
  c->TopFieldOrderCnt = c->PicOrderCnt;
  c->BottomFieldOrderCnt = c->PicOrderCnt;
}

// Starts the picture of a slice whose new-picture flag is set.
uint32_t StartPicture(QZ264D_Decoder* dec, CommonState* common) {
  if (common->nal_unit_type == kNalIdr) {
    dpb_release_all(dec);
  }
  uint32_t ret = dpb_init_buffer(dec, common);
  if (ret != IQZ264D_OK) {
    return ret;
  }
  // Runs before the macroblock loop, and mb_countdown starts at the full picture size because
  // decode_slice lowers it by one for each decoded macroblock.
  mb_reset(dec);
  common->mb_countdown = dec->geo.mb_count;
  ret = decode_poc(dec);
  if (ret != IQZ264D_OK) {
    return ret;
  }
  dpb_init_pic(dec, common->frame_num);
  FrameStore* cur = common->current;
  common->frame_num_gap_length = 0;
  // Measures the run of missing frame numbers, modulo MaxFrameNum. With MaxFrameNum 16,
  // PrevRefFrameNum 14 and frame_num 1, the gap starts at 15 and has length 2 (15 and 0). Directly
  // successive numbers give length 0. PrevRefFrameNum must still hold the older value, so it is
  // updated further down.
  if (common->nal_unit_type != kNalIdr && common->MaxFrameNum > 0 && common->frame_num != common->PrevRefFrameNum) {
    const int32_t first = (common->PrevRefFrameNum + 1) % common->MaxFrameNum;
    common->frame_num_gap_first = first;
    common->frame_num_gap_length = (common->frame_num - first + common->MaxFrameNum) % common->MaxFrameNum;
  }
  if (common->nal_ref_idc != 0) {
    cur->pic.is_reference = 1;
    common->PrevRefFrameNum = common->frame_num;
  } else {
    cur->pic.is_reference = 0;
    cur->status |= kStatusNotNeeded;
  }
  common->PrevFrameNum = common->frame_num;
  return IQZ264D_OK;
}

// After the last macroblock: deblocking, marking, the order-count history
// and the output marks of older pictures.
uint32_t FinishPicture(QZ264D_Decoder* dec, CommonState* common) {
  // Deblocking comes before storing, so a picture whose filtering fails is not handed to
  // store_pic_in_dpb.
  uint32_t ret = deblock_pictrure(dec);
  if (ret != IQZ264D_OK) {
    return ret;
  }
  ret = store_pic_in_dpb(dec, common);
  if (ret != IQZ264D_OK) {
    // Marking the standard forbids: the picture is neither kept nor
    // output, its store goes back to the buffer, and later pictures wait
    // for a key picture (the buffer no longer holds what they expect).
    FrameStore* fs = common->current;
    dpb_unmark(fs);
    fs->status = kStatusFree;
    // With no current picture, a slice that does not start a new one is refused by
    // decode_slice_nal.
    common->current = nullptr;
    dec->slices_in_picture = 0;
    dec->wait_state = 1;
    return ret;
  }
  bool mmco5 = false;
  if (common->nal_unit_type != kNalIdr && dec->sh.adaptive_ref_pic_marking_mode_flag != 0) {
    // The command list ends at its first 0, and entries beyond it may be left from an earlier
    // slice.
    for (int32_t i = 0; i < 64 && dec->sh.memory_management_control_operation[i] != 0; ++i) {
      mmco5 = mmco5 || dec->sh.memory_management_control_operation[i] == 5;
    }
  }
  // An IDR picture or command 5 restarts the numbering, so the next picture is measured against
  // frame number 0 and a zero msb. Other pictures pass their own msb, lsb and offset on.
  if (common->nal_unit_type == kNalIdr || mmco5) {
    common->PrevRefFrameNum = 0;
    common->PrevFrameNum = 0;
    common->prevPicOrderCntMsb = 0;
    common->prevPicOrderCntLsb = common->TopFieldOrderCnt;
    common->prevFrameNumOffset = 0;
  } else {
    common->prevPicOrderCntMsb = common->PicOrderCntMsb;
    common->prevPicOrderCntLsb = dec->sh.pic_order_cnt_lsb;
    common->prevFrameNumOffset = common->FrameNumOffset;
  }
  FrameStore* cur = common->current;
  // Pictures other than the current one that hold samples and have another frame_num get the
  // output mark, now that a further picture is complete.
  for (int32_t i = 0; i < dec->dpb->count; ++i) {
    FrameStore* fs = dec->dpb->fs[i];
    if (fs != cur && fs->pic.y != nullptr && (fs->status & kStatusOutput) == 0 &&
        fs->frame_num != cur->frame_num) {
      fs->status |= kStatusOutput;
    }
  }
  dec->slices_in_picture = 0;
  ++dec->picture_counter;
  return kPictureReady;
}

}  // namespace

// StartPicture calls this once while the history fields still describe the preceding picture.
// Further slices of the same picture reuse the result.
uint32_t decode_poc(QZ264D_Decoder* dec) {
  CommonState* c = dec->common;
  switch (dec->active_sps->pic_order_cnt_type) {
    case 0:
      DecodePocType0(dec, c);
      return IQZ264D_OK;
    case 1:
      DecodePocType1(dec, c);
      return IQZ264D_OK;
    case 2:
      DecodePocType2(c);
      return IQZ264D_OK;
    default:
      return IQZ264D_ERR_BITSTREAM;
  }
}

// Returns 0 after a slice that leaves the picture open, 1 when the picture is finished, or the
// error code of the step that failed. The header must be read before new_picture is tested,
// because a sequence rebuild inside decode_slice_header sets that flag and clears current.
uint32_t decode_slice_nal(const uint8_t* unit, int32_t length, QZ264D_Decoder* dec) {
  // Every unit is decoded: a flush of pending pictures never drops the
  // slice that arrives meanwhile (output stays one picture per call).
  CommonState* common = dec->common;
  common->prev_nal_unit_type = common->nal_unit_type;
  store_nal_header(common, unit[0]);
  uint32_t ret = load_rbsp(dec, unit, length);
  if (ret != IQZ264D_OK) {
    return ret;
  }
  ret = decode_slice_header(dec);
  if (ret != IQZ264D_OK) {
    return ret;
  }
  assign_quant_params(dec);
  // Macroblock 0 opens a new picture even if the one before it was not completed.
  if (dec->sh.first_mb_in_slice == 0) {
    common->new_picture = 1;
  }
  // Both counters go to 0 so that an IDR picture, whose frame_num must be 0, passes the loss test
  // below.
  if (common->nal_unit_type == kNalIdr) {
    common->PrevRefFrameNum = 0;
    common->PrevFrameNum = 0;
  }
  const int32_t frame_num = common->frame_num;
  // With PrevRefFrameNum 5 and MaxFrameNum 16, frame numbers 5 and 6 are accepted and 8 counts as
  // a loss. A slice that carries reordering commands is exempt.
  if (frame_num != common->PrevRefFrameNum &&
      frame_num != (common->PrevRefFrameNum + 1) % common->MaxFrameNum &&
      dec->sh.ref_pic_list_reordering_flag_l0 == 0) {
    // A reference picture was lost: this slice is still decoded, later
    // units wait for a key picture.
    dec->wait_state = 1;
  }
  // Saved before StartPicture overwrites them, so that a picture dropped below leaves the frame
  // number history as it was.
  const int32_t prev_ref_frame_num = common->PrevRefFrameNum;
  const int32_t prev_frame_num = common->PrevFrameNum;
  const bool started = common->new_picture != 0;
  if (started) {
    ret = StartPicture(dec, common);
    if (ret != IQZ264D_OK) {
      return ret;
    }
  }
  if (common->current == nullptr) {
    return IQZ264D_ERR_BITSTREAM;
  }
  // Cleared only after StartPicture has succeeded, so after a failure there the next slice tries
  // to open a picture again.
  common->new_picture = 0;
  // The default list is built anew for each slice, because reorder_list then rearranges it with
  // that slice's commands.
  ref_list_init(dec);
  ret = reorder_list(dec);
  if (ret == IQZ264D_OK) {
    ret = decode_slice(dec);
  }
  // Values above kPictureComplete are error codes. A non-negative cur_mb means that at least one
  // macroblock was decoded, and then the picture keeps its store and the error is returned at the
  // end.
  if (ret > kPictureComplete && started && dec->cur_mb < 0) {
    // The picture failed before any of its macroblocks was decoded: its
    // store goes back to the buffer instead of waiting for an IDR picture.
    FrameStore* fs = common->current;
    dpb_unmark(fs);
    fs->status = kStatusFree;
    common->current = nullptr;
    common->new_picture = 1;
    common->PrevRefFrameNum = prev_ref_frame_num;
    common->PrevFrameNum = prev_frame_num;
    return ret;
  }
  if (ret == kSliceDone) {
    ++dec->slices_in_picture;
    return kSliceDone;
  }
  if (ret == kPictureComplete) {
    return FinishPicture(dec, common);
  }
  return ret;
}

// Decodes macroblocks in raster order from first_mb_in_slice until the entropy data or the picture
// ends. Slices must follow each other without gaps: after a slice over addresses 0 to 39, cur_mb
// is 39 and end_of_prev_slice is 40, so the next slice has to start at 40.
uint32_t decode_slice(QZ264D_Decoder* dec) {
  const int32_t first = dec->sh.first_mb_in_slice;
  const int32_t pic_size = dec->geo.mb_count;
  if (first != 0 && first != dec->cur_mb + 1) {
    QZ264D_LOG_ERROR(dec, "decode_slice : mb_idx is not continuous!\n");
    return IQZ264D_ERR_BITSTREAM;
  }
  // The values -1 (no slice yet) and pic_size (the last picture was completed) put no demand on
  // where this slice starts.
  if (dec->end_of_prev_slice != -1 && dec->end_of_prev_slice != pic_size &&
      dec->end_of_prev_slice != first) {
    QZ264D_LOG_ERROR(dec, "decode_slice : mb_idx is not continuous!\n");
    return IQZ264D_ERR_BITSTREAM;
  }
  MbContext* mb = &dec->mb;
  // A skip run left from the previous slice must not reach into this one.
  mb->skip_run = -1;
  dec->first_mb_of_slice = first;
  const bool cabac = dec->active_pps->entropy_coding_mode_flag != 0;
  if (cabac) {
    start_decoding_cabac_slice(dec);
  }
  int32_t addr = first;
  for (;;) {
    // Reached when a CAVLC skip run points past the picture. In a picture of 99 macroblocks, a run
    // still pending at address 98 lets the loop go on to 99, which is refused here before
    // mb_update sees it.
    if (addr >= pic_size) {
      QZ264D_LOG_ERROR(dec, "decode_slice : mb_idx exceeds pic_mb_count in mb-decoding loop!\n");
      return IQZ264D_ERR_BITSTREAM;
    }
    mb_update(dec, addr);
    const uint32_t ret = cabac ? cabac_decode_mb(dec) : cavlc_decode_mb(dec);
    if (ret != IQZ264D_OK) {
      QZ264D_LOG_ERROR(dec, "decode_slice : ENTROPY_decode_mb failed!\n");
      return ret;
    }
    // Saving, the countdown and cur_mb advance together after success, so a failed macroblock is
    // not counted and cur_mb stays at the last good one.
    mb_save(dec);
    --dec->common->mb_countdown;
    dec->cur_mb = addr;
    bool end;
    if (cabac) {
      CabacDecoder* c = &mb->cabac;
      // The terminate decision is decoded first, so the error flag and the read position are
      // tested in the state it leaves. The position test stops the loop on data that has run out.
      end = cabac_decode_terminate(c) != 0 || c->error != 0 ||
            c->cur > c->end + kCabacSlackBytes;
    } else {
      // The data may run out while a skip run is pending. Those macroblocks carry no bits of their
      // own but still have to be processed, so the slice goes on until the run is used up.
      end = more_rbsp_data(dec->bs) == 0 && mb->skip_run <= 0;
    }
    const bool skips_pending = !cabac && mb->skip_run > 0;
    if (addr == pic_size - 1 && !skips_pending) {
      end = true;
    }
    ++addr;
    if (end) {
      break;
    }
  }
  // One past the last decoded address, which is where the next slice of this picture must start.
  dec->end_of_prev_slice = addr;
  if (addr == pic_size) {
    dec->common->new_picture = 1;
    dec->cur_mb = 0;
    return kPictureComplete;
  }
  return kSliceDone;
}

}  // namespace qz264d
