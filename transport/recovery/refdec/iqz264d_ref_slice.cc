// Slice layer of the header-only H.264 decoder: the first slice header of
// each picture, frame_num continuity, picture order count, reference list
// 0 (initialisation and reordering), reference marking (sliding window and
// memory management control operations) and the output order that keeps
// frame stores free.
#include <cstdint>

#include "support/securec/securec.h"
#include "transport/recovery/refdec/iqz264d_ref.h"
#include "transport/recovery/refdec/iqz264d_ref_internal.h"

namespace h264ref {
namespace {

constexpr uint32_t kSliceP = 0;
constexpr uint32_t kSliceI = 2;
// Internal result of SliceUnit: the unit was left unparsed because earlier pictures still wait for
// output. DecodeSliceUnit treats it as success and goes on to OutputStep, so it must stay distinct
// from the error codes.
constexpr uint32_t kSliceUnitUnparsed = 1;

// Two's-complement wrap to 32 bits, so that long streams never overflow.
int32_t Wrap32(int64_t v) {
  // Goes through unsigned types so that the upper bits are dropped modulo 2^32 instead of
  // overflowing a signed value: 2147483648 becomes -2147483648.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// A store is short-term when refMark is set and longTermMark is clear, and long-term when both are
// set. These tests read the mark fields, not isReference or isLongTerm, so code that changes a
// store's status has to keep both pairs in step.
bool IsShortTerm(const FrameStore& s) {
  return s.refMark == kMarkRef && s.longTermMark == 0;
}
bool IsLongTerm(const FrameStore& s) {
  return s.refMark == kMarkRef && s.longTermMark == kMarkRef;
}
// A store can be reused only when it is no longer a reference and carries both flags: already
// output, and unused for reference. Testing refMark alone would let a new picture overwrite one
// that still waits for output.
bool IsFree(const FrameStore& s) {
  return s.refMark == 0 && (s.flags & (kFlagOutput | kFlagUnused)) == (kFlagOutput | kFlagUnused);
}
// Ends the reference role only. kFlagOutput is left as it was, so a picture that has not been
// output keeps its store until OutputStep picks it.
void Unmark(FrameStore& s) {
  s.refMark = 0;
  s.longTermMark = 0;
  s.isReference = 0;
  s.isLongTerm = 0;
  s.flags |= kFlagUnused;
}
// Also counts the picture as output, so it is discarded without waiting its turn. Used for fresh
// stores and when an IDR picture drops the earlier ones.
void MakeFree(FrameStore& s) {
  Unmark(s);
  s.flags = kFlagOutput | kFlagUnused;
}

// Derives the picture order count from the parsed header and the prev* state that SliceUnit saved
// after the last picture. Results go to the handle but the prev* fields for frame numbers are not
// advanced here, so a picture rejected later does not move them. Sums are formed in 64 bits and
// wrapped on storing.
void ComputePoc(IQZ264DRef_Handle* h, const Sps& sps) {
  const SliceHeader& sh = h->slice;
  const bool idr = h->nalUnitType == 5;
  const bool ref = h->nalRefIdc != 0;
  switch (sps.pic_order_cnt_type) {
    case 0: {
      // An IDR picture starts a new count, so the state left by the previous sequence must not
      // feed the wrap test below.
      if (idr) {
        h->prevPicOrderCntMsb = 0;
        h->prevPicOrderCntLsb = 0;
      }
      const int64_t lsb = sh.pic_order_cnt_lsb;
      const int64_t prevLsb = h->prevPicOrderCntLsb;
      const int64_t maxLsb = h->maxPocLsb;
      int64_t msb = h->prevPicOrderCntMsb;
      // The low bits wrap at maxLsb, and a jump of half the range or more is read as a wrap. With
      // maxLsb 16, prevLsb 14 and lsb 2, the drop of 12 is at least 8, so msb grows by 16 and the
      // count becomes 18 rather than 2. The opposite branch handles a picture that belongs before
      // the wrap.
      if (lsb < prevLsb && prevLsb - lsb >= maxLsb / 2) {
        msb += maxLsb;
      } else if (lsb > prevLsb && lsb - prevLsb > maxLsb / 2) {
        msb -= maxLsb;
      }
      h->picOrderCntMsb = Wrap32(msb);
      h->topFieldOrderCnt = Wrap32(msb + lsb);
      h->bottomFieldOrderCnt = Wrap32(static_cast<int64_t>(h->topFieldOrderCnt) +
                                      sh.delta_pic_order_cnt_bottom);
      h->poc = h->topFieldOrderCnt;
      break;
    }
    case 1: {
      int64_t offset = 0;
      if (!idr) {
        offset = h->prevFrameNumOffset;
        // frame_num going down means it has wrapped, so one more maxFrameNum is added. With
        // maxFrameNum 16, going from 15 to 0 raises the offset by 16 and keeps offset + frame_num
        // rising.
        if (h->prevFrameNum > static_cast<int32_t>(sh.frame_num)) {
          offset += h->maxFrameNum;
        }
      }
      h->frameNumOffset = Wrap32(offset);
      const uint32_t cycle = sps.num_ref_frames_in_pic_order_cnt_cycle;
      int64_t absFrameNum = cycle != 0 ? static_cast<int64_t>(h->frameNumOffset) + sh.frame_num : 0;
      // A non-reference picture is counted from the reference position before it;
      // offset_for_non_ref_pic then shifts it from there.
      if (!ref && absFrameNum > 0) {
        --absFrameNum;
      }
      int64_t expected = 0;
      if (absFrameNum > 0 && cycle != 0) {
        int64_t deltaPerCycle = 0;
        for (uint32_t i = 0; i < cycle && i < 256; ++i) {
          deltaPerCycle += sps.offset_for_ref_frame[i];
        }
        // Whole cycles are multiplied out and the rest is summed entry by entry. With a cycle of
        // 2, offsets 2 and 4 and absFrameNum 5, cycleCnt is 2 and inCycle is 0, giving 2 * 6 + 2 =
        // 14. Subtracting 1 first makes absFrameNum 1 use entry 0.
        const int64_t cycleCnt = (absFrameNum - 1) / cycle;
        const int64_t inCycle = (absFrameNum - 1) % cycle;
        expected = cycleCnt * deltaPerCycle;
        for (int64_t i = 0; i <= inCycle; ++i) {
          expected += sps.offset_for_ref_frame[i];
        }
      }
      if (!ref) {
        expected += sps.offset_for_non_ref_pic;
      }
      const int64_t top = expected + sh.delta_pic_order_cnt[0];
      const int64_t bottom = top + sps.offset_for_top_to_bottom_field + sh.delta_pic_order_cnt[1];
      h->topFieldOrderCnt = Wrap32(top);
      h->bottomFieldOrderCnt = Wrap32(bottom);
      // The picture as a whole takes the smaller of its two field counts.
      h->poc = Wrap32(top < bottom ? top : bottom);
      break;
    }
    default: {
      int64_t offset = 0;
      if (!idr) {
        offset = h->prevFrameNumOffset;
        if (h->prevFrameNum > static_cast<int32_t>(sh.frame_num)) {
          offset += h->maxFrameNum;
        }
      }
      h->frameNumOffset = Wrap32(offset);
      int64_t poc = 0;
      if (!idr) {
        // Output order equals decoding order here, so the count is twice the unwrapped frame
        // number, less one for a non-reference picture. With offset 16 and frame_num 3, a
        // reference picture gets 38 and a non-reference picture 37.
        poc = 2 * (static_cast<int64_t>(h->frameNumOffset) + sh.frame_num) - (ref ? 0 : 1);
      }
      h->poc = Wrap32(poc);
      h->topFieldOrderCnt = h->poc;
      h->bottomFieldOrderCnt = h->poc;
      break;
    }
  }
}

// Reads the list 0 reordering commands into sh.reorder for ApplyReordering, which runs only after
// the whole header has been accepted. Returns 0 or an error code.
uint32_t ParseReordering(IQZ264DRef_Handle* h) {
  trox::BitReader& r = h->reader;
  SliceHeader& sh = h->slice;
  sh.numReorder = 0;
  sh.ref_pic_list_reordering_flag_l0 = r.ReadBit();
  if (sh.ref_pic_list_reordering_flag_l0 == 0) {
    return 0;
  }
  // One command for each active entry plus the terminating 3. With num_ref_idx_l0_active_minus1
  // equal to 0 that is two reads: one command and its terminator.
  const uint32_t maxCommands = sh.num_ref_idx_l0_active_minus1 + 2;
  for (uint32_t i = 0; i < maxCommands && i < kMaxReorder; ++i) {
    ReorderCmd& cmd = sh.reorder[i];
    // The slot is reset first, as each command fills only one of the two operands and the other
    // would keep a value from an earlier picture.
    cmd = ReorderCmd();
    cmd.reordering_of_pic_nums_idc = ReadUe(r);
    if (cmd.reordering_of_pic_nums_idc > 3) {
      return IQZ264DREF_ERR_SLICE;
    }
    sh.numReorder = i + 1;
    if (cmd.reordering_of_pic_nums_idc == 3) {
      // A terminator in first place means the flag announced commands but none followed, which is
      // refused.
      return i == 0 ? IQZ264DREF_ERR_SLICE : 0;
    }
    if (cmd.reordering_of_pic_nums_idc < 2) {
      cmd.abs_diff_pic_num_minus1 = ReadUe(r);
      // A difference of minus1 + 1 can be at most maxFrameNum. This limit is what lets
      // ApplyReordering bring the result back into range with a single addition or subtraction.
      if (cmd.abs_diff_pic_num_minus1 > h->maxFrameNum - 1) {
        return IQZ264DREF_ERR_SLICE;
      }
    } else {
      cmd.long_term_pic_num = ReadUe(r);
    }
  }
  return 0;
}

// Reads the reference marking syntax, called only for pictures with a non-zero nal_ref_idc. IDR
// pictures carry two flags; others carry either nothing more, meaning sliding window, or a list of
// operations ended by 0. MarkReferences carries the operations out later.
uint32_t ParseMarking(IQZ264DRef_Handle* h) {
  trox::BitReader& r = h->reader;
  SliceHeader& sh = h->slice;
  sh.numMmco = 0;
  sh.adaptive_ref_pic_marking_mode_flag = 0;
  if (h->nalUnitType == 5) {
    sh.no_output_of_prior_pics_flag = r.ReadBit();
    sh.long_term_reference_flag = r.ReadBit();
    // -1 stands for "no long-term frame indices", so that any index of 0 or more compares as above
    // the limit.
    h->maxLongTermFrameIdx = sh.long_term_reference_flag != 0 ? 0 : -1;
    return 0;
  }
  sh.adaptive_ref_pic_marking_mode_flag = r.ReadBit();
  if (sh.adaptive_ref_pic_marking_mode_flag == 0) {
    return 0;
  }
  for (uint32_t i = 0; i < kMaxMmco - 1; ++i) {
    MmcoCmd& op = sh.mmco[i];
    op = MmcoCmd();
    op.memory_management_control_operation = ReadUe(r);
    const uint32_t kind = op.memory_management_control_operation;
    if (kind > 6) {
      return IQZ264DREF_ERR_SLICE;
    }
    if (kind == 0) {
      // The terminator is not counted: two operations followed by 0 give numMmco 2. The count is
      // set only here, so it stays 0 when the list is malformed.
      sh.numMmco = i;
      return 0;
    }
    // Each operation has its own operands, and reading one too many or too few would shift all
    // later header fields. Operation 3 takes both a picture number difference and a long-term
    // index, so it matches two of these tests; operation 5 matches none.
    if (kind == 1 || kind == 3) {
      op.difference_of_pic_nums_minus1 = ReadUe(r);
    }
    if (kind == 2) {
      op.long_term_pic_num = ReadUe(r);
    }
    if (kind == 3 || kind == 6) {
      op.long_term_frame_idx = ReadUe(r);
    }
    if (kind == 4) {
      op.max_long_term_frame_idx_plus1 = ReadUe(r);
    }
  }
  // The loop ran out of slots without meeting the terminating 0.
  return IQZ264DREF_ERR_SLICE;
}

// Rebuilds the frame stores for a new picture size or reference count.
uint32_t FrameReset(IQZ264DRef_Handle* h, const Sps& sps, uint32_t widthMbs, uint32_t heightMbs) {
  h->numRefFramesInUse = sps.num_ref_frames;
  // Multiplied in 64 bits so that a huge width and height cannot wrap to a small product and pass
  // the kMaxMbs test.
  const uint64_t mbs = static_cast<uint64_t>(widthMbs) * heightMbs;
  if (widthMbs == 0 || heightMbs == 0 || mbs > kMaxMbs) {
    H264REF_LOG(h, 0, "decode_slice_header : frame_reset failed!\n");
    return IQZ264DREF_ERR_SLICE;
  }
  h->widthMbs = widthMbs;
  h->heightMbs = heightMbs;
  h->picSizeInMbs = static_cast<uint32_t>(mbs);
  h->width = static_cast<int32_t>(16 * widthMbs);
  h->height = static_cast<int32_t>(16 * heightMbs);
  // list0 holds pointers into this array and current is an index into it, so both are cleared
  // together with it. If the allocation below fails, numStores stays 0 and the size test in
  // ParseSliceHeader asks for a reset again on the next picture.
  Free(h, h->stores);
  h->stores = nullptr;
  h->numStores = 0;
  h->current = -1;
  h->list0Len = 0;
  // One store more than the reference count, so that the current picture has a place while all
  // references are held.
  const uint32_t count = sps.num_ref_frames + 1;
  h->stores = static_cast<FrameStore*>(Alloc(h, count * sizeof(FrameStore)));
  if (h->stores == nullptr) {
    H264REF_LOG(h, 0, "decode_slice_header : configure_sequence failed!\n");
    return IQZ264DREF_ERR_MALLOC;
  }
  for (uint32_t i = 0; i < count; ++i) {
    h->stores[i] = FrameStore();
    MakeFree(h->stores[i]);
  }
  h->numStores = count;
  h->pendingOutput = 0;
  return 0;
}

#define SLICE_FAIL(h, text)                \
  do {                                     \
    H264REF_LOG((h), 0, text);             \
    return IQZ264DREF_ERR_SLICE;           \
  } while (0)

// first_mb_in_slice, slice_type and pic_parameter_set_id; activates the
// picture's parameter sets.
uint32_t ParseSliceStart(IQZ264DRef_Handle* h, Pps** ppsOut, Sps** spsOut) {
  trox::BitReader& r = h->reader;
  SliceHeader& sh = h->slice;
  sh.first_mb_in_slice = ReadUe(r);
  // One slice per picture is enough for header-level tracking, so later slices of the same picture
  // are turned away here, before any other slice field changes.
  if (sh.first_mb_in_slice != 0) {
    return IQZ264DREF_ERR_NOT_FIRST_SLICE;
  }
  sh.slice_type = ReadUe(r);
  // Types 5..9 mean the same as 0..4 with the added promise that all slices of the picture share
  // the type; the promise is not used here.
  if (sh.slice_type > 4) {
    sh.slice_type -= 5;
  }
  if (sh.slice_type != kSliceP && sh.slice_type != kSliceI) {
    SLICE_FAIL(h, "decode_slice_header : slice_type is not i or p slice!\n");
  }
  sh.pic_parameter_set_id = ReadUe(r);
  if (sh.pic_parameter_set_id > 255) {
    SLICE_FAIL(h, "decode_slice_header : pps_id exceeds 255 or pps_list is null!\n");
  }
  Pps* pps = &h->pps[sh.pic_parameter_set_id];
  if (pps->seq_parameter_set_id > 31) {
    H264REF_LOG(h, 0, "IQZ264DRef_Decode : sps_id exceeds 31 or sps_list is null!\n");
    return IQZ264DREF_ERR_NO_SPS;
  }
  Sps* sps = &h->sps[pps->seq_parameter_set_id];
  Sps* previous = h->activeSps;
  h->activeSps = sps;
  h->activePps = pps;
  // Once pictures have been counted in picsSinceSps, a slice whose picture parameter set leads to
  // a different sequence parameter set is refused.
  if (h->picsSinceSps > 0 && previous != nullptr && previous != sps) {
    SLICE_FAIL(h, "decode_slice_header : more than 1 sps in one frame!\n");
  }
  *ppsOut = pps;
  *spsOut = sps;
  return 0;
}

// frame_num, idr_pic_id, the picture order count fields and
// redundant_pic_cnt.
uint32_t ParseFrameNumAndPoc(IQZ264DRef_Handle* h, const Pps& pps, const Sps& sps) {
  trox::BitReader& r = h->reader;
  SliceHeader& sh = h->slice;
  // Both limits are powers of two taken from the sequence parameter set: a log2 field of 0 gives 1
  // << 4 = 16, and the matching syntax element is then 4 bits wide. They are set before anything
  // below or in ParseReordering uses them.
  h->maxFrameNum = 1u << (sps.log2_max_frame_num_minus4 + 4);
  h->maxPocLsb = 1u << (sps.log2_max_pic_order_cnt_lsb_minus4 + 4);
  sh.frame_num = r.ReadBits(sps.log2_max_frame_num_minus4 + 4);
  // No picture has been stored yet and the stream starts in the middle of a sequence. Pretending
  // that the previous frame number was one lower, for example 6 when the first is 7, keeps
  // CheckPocAndFrameNum from reporting a gap.
  if (h->current < 0 && sh.frame_num != 0) {
    h->prevRefFrameNum = static_cast<int32_t>(sh.frame_num) - 1;
    h->prevFrameNum = static_cast<int32_t>(sh.frame_num) - 1;
  }
  if (h->nalUnitType == 5) {
    if (sh.frame_num != 0) {
      SLICE_FAIL(h, "decode_slice_header : frame_num must be 0 when idr slice!\n");
    }
    sh.idr_pic_id = ReadUe(r);
  }
  if (sps.pic_order_cnt_type == 0) {
    sh.pic_order_cnt_lsb = r.ReadBits(sps.log2_max_pic_order_cnt_lsb_minus4 + 4);
    if (pps.bottom_field_pic_order_in_frame_present_flag != 0) {
      (void)ReadSeLong(r, sh.delta_pic_order_cnt_bottom);
      if (sh.delta_pic_order_cnt_bottom < 0) {
        SLICE_FAIL(h, "decode_slice_header : delta_pic_order_cnt is minus when pic_order_cnt_type "
                      "equal to 0!\n");
      }
    } else {
      // SliceHeader is reused from picture to picture, so a field that is absent from the
      // bitstream has to be cleared by hand. The same holds for the other zero assignments in
      // these parsers.
      sh.delta_pic_order_cnt_bottom = 0;
    }
  }
  if (sps.pic_order_cnt_type == 1 && sps.delta_pic_order_always_zero_flag == 0) {
    (void)ReadSeLong(r, sh.delta_pic_order_cnt[0]);
    if (sh.delta_pic_order_cnt[0] < 0) {
      SLICE_FAIL(h, "decode_slice_header : delta_pic_order_cnt is minus when pic_order_cnt_type "
                    "equal to 1!\n");
    }
    if (pps.bottom_field_pic_order_in_frame_present_flag != 0) {
      (void)ReadSeLong(r, sh.delta_pic_order_cnt[1]);
    } else {
      sh.delta_pic_order_cnt[1] = 0;
    }
  } else {
    sh.delta_pic_order_cnt[0] = 0;
    sh.delta_pic_order_cnt[1] = 0;
  }
  if (pps.redundant_pic_cnt_present_flag != 0) {
    sh.redundant_pic_cnt = ReadUe(r);
    if (sh.redundant_pic_cnt != 0) {
      SLICE_FAIL(h, "decode_slice_header : don't support redundant slice!\n");
    }
  }
  return 0;
}

// num_ref_idx_active_override_flag and the active reference counts.
uint32_t ParseRefIdxActive(IQZ264DRef_Handle* h, const Pps& pps, const Sps& sps) {
  trox::BitReader& r = h->reader;
  SliceHeader& sh = h->slice;
  // The picture parameter set supplies the defaults; a P slice may override the list 0 count
  // below.
  sh.num_ref_idx_l0_active_minus1 = pps.num_ref_idx_l0_default_active_minus1;
  sh.num_ref_idx_l1_active_minus1 = pps.num_ref_idx_l1_default_active_minus1;
  if (sh.slice_type == kSliceP) {
    if (r.ReadBit() != 0) {
      sh.num_ref_idx_l0_active_minus1 = ReadUe(r);
      // A list longer than num_ref_frames could never be filled with distinct frames, so the
      // highest valid value is num_ref_frames - 1. With one reference frame only 0 passes.
      if (sh.num_ref_idx_l0_active_minus1 >= sps.num_ref_frames) {
        SLICE_FAIL(h, "decode_slice_header : num_ref_idx_l0_active_minus1 exceeds "
                      "num_ref_frames - 1!\n");
      }
    } else {
      if (sh.num_ref_idx_l0_active_minus1 > 15) {
        SLICE_FAIL(h, "decode_slice_header : num_ref_idx_l0_active_minus1 exceeds 15!\n");
      }
      if (sh.num_ref_idx_l0_active_minus1 >= sps.num_ref_frames) {
        SLICE_FAIL(h, "decode_slice_header : num_ref_idx_l0_active_minus1 exceeds "
                      "num_ref_frames - 1!\n");
      }
    }
  }
  if (sh.num_ref_idx_l0_active_minus1 > 15 || sh.num_ref_idx_l1_active_minus1 > 15) {
    SLICE_FAIL(h, "decode_slice_header : num_ref_idx_l0/l1_active_minus1 exceeds 15!\n");
  }
  return 0;
}

// ref_pic_list_modification and dec_ref_pic_marking.
uint32_t ParseListsAndMarking(IQZ264DRef_Handle* h) {
  SliceHeader& sh = h->slice;
  sh.ref_pic_list_reordering_flag_l0 = 0;
  sh.numReorder = 0;
  if (sh.slice_type == kSliceP && ParseReordering(h) != 0) {
    SLICE_FAIL(h, "decode_slice_header : ref_pic_list_reordering failed!\n");
  }
  // ParseMarking is skipped for non-reference pictures, so the previous picture's marking commands
  // must be wiped here.
  sh.numMmco = 0;
  sh.adaptive_ref_pic_marking_mode_flag = 0;
  sh.no_output_of_prior_pics_flag = 0;
  sh.long_term_reference_flag = 0;
  if (h->nalRefIdc != 0 && ParseMarking(h) != 0) {
    SLICE_FAIL(h, "decode_slice_header : dec_ref_pic_marking failed!\n");
  }
  return 0;
}

// cabac_init_idc, slice_qp_delta and the deblocking filter fields.
uint32_t ParseQpAndDeblocking(IQZ264DRef_Handle* h, const Pps& pps) {
  trox::BitReader& r = h->reader;
  SliceHeader& sh = h->slice;
  if (pps.entropy_coding_mode_flag != 0 && sh.slice_type != kSliceI) {
    sh.cabac_init_idc = ReadUe(r);
    if (sh.cabac_init_idc > 2) {
      SLICE_FAIL(h, "decode_slice_header : cabac_init_idc exceeds 2!\n");
    }
  }
  sh.slice_qp_delta = ReadSe(r);
  // Summed in 64 bits because slice_qp_delta comes straight from the stream. With
  // pic_init_qp_minus26 of 2 and a delta of -5 the result is 23. An out-of-range sum is clamped
  // into sliceQp and the slice is still refused.
  const int64_t qp = 26 + static_cast<int64_t>(pps.pic_init_qp_minus26) + sh.slice_qp_delta;
  if (qp < 0 || qp > 51) {
    sh.sliceQp = qp < 0 ? 0 : 51;
    SLICE_FAIL(h, "decode_slice_header : slice_qp is exceeds range [0,51]!\n");
  }
  sh.sliceQp = static_cast<int32_t>(qp);
  if (pps.deblocking_filter_control_present_flag != 0) {
    sh.disable_deblocking_filter_idc = ReadUe(r);
    if (sh.disable_deblocking_filter_idc > 2) {
      SLICE_FAIL(h, "decode_slice_header : disable_deblocking_filter_idc exceeds 2 !\n");
    }
    // The value 1 switches the filter off, and the two offsets are then absent from the bitstream.
    if (sh.disable_deblocking_filter_idc != 1) {
      sh.slice_alpha_c0_offset_div2 = ReadSe(r);
      if (sh.slice_alpha_c0_offset_div2 < -6 || sh.slice_alpha_c0_offset_div2 > 6) {
        SLICE_FAIL(h, "decode_slice_header : slice_alpha_c0_offset_div2 exceeds range [-6,6]!\n");
      }
      sh.slice_beta_offset_div2 = ReadSe(r);
      if (sh.slice_beta_offset_div2 < -6 || sh.slice_beta_offset_div2 > 6) {
        SLICE_FAIL(h, "decode_slice_header : slice_beta_offset_div_2 exceeds range [-6,6]!\n");
      }
    }
  }
  return 0;
}

// After the picture order count: a repeated picture, and frame_num gaps
// the stream's own convention does not explain.
uint32_t CheckPocAndFrameNum(IQZ264DRef_Handle* h) {
  const SliceHeader& sh = h->slice;
  // Zero is exempt because consecutive IDR pictures may each restart the count at 0.
  if (h->poc != 0 && h->poc == h->prevPoc) {
    return IQZ264DREF_ERR_SAME_POC;
  }
  const int32_t frameNum = static_cast<int32_t>(sh.frame_num);
  // Learned once per IDR period from a non-reference picture that follows closely in output order:
  // does its frame_num repeat that of the last reference picture, or is it one higher? SliceUnit
  // clears the answer at each IDR picture.
  if (h->conventionKnown == 0 && h->nalRefIdc == 0) {
    const int64_t d = static_cast<int64_t>(h->poc) - h->prevPoc;
    if (frameNum == h->prevRefFrameNum && (d == 1 || d == 2)) {
      h->conventionKnown = 1;
      h->conventionRepeats = 1;
    } else if (static_cast<int64_t>(frameNum) == static_cast<int64_t>(h->prevRefFrameNum) + 1 &&
               (d == 1 || d == 2)) {
      h->conventionKnown = 1;
      h->conventionRepeats = 0;
    }
  }
  const int64_t maxFrameNum = h->maxFrameNum;
  // The modulo lets the number wrap: with maxFrameNum 16, the successor of 15 is 0.
  const int64_t nextFrameNum = (static_cast<int64_t>(h->prevRefFrameNum) + 1) % maxFrameNum;
  if (frameNum == h->prevRefFrameNum || frameNum == nextFrameNum) {
    // In a stream known to repeat the number, a non-reference picture that is one ahead shows that
    // the reference picture in between was lost.
    if (h->nalRefIdc == 0 && frameNum != h->prevRefFrameNum && h->conventionKnown != 0 &&
        h->conventionRepeats != 0) {
      return IQZ264DREF_ERR_FRAME_GAP;
    }
    return 0;
  }
  // Distance from the last reference picture, corrected for wrapping: with maxFrameNum 16, going
  // from 15 to 1 gives -14 + 16 = 2.
  int64_t gap = static_cast<int64_t>(frameNum) - h->prevRefFrameNum;
  if (frameNum < h->prevRefFrameNum) {
    gap += maxFrameNum;
  }
  const bool marking = sh.adaptive_ref_pic_marking_mode_flag == 1 ||
                       (sh.numReorder > 0 && sh.reorder[0].abs_diff_pic_num_minus1 == 1);
  // A jump of 2 is tolerated only if the slice itself reorders its references and also carries
  // marking operations or a first reordering command with abs_diff_pic_num_minus1 of 1. Other
  // jumps count as missing pictures.
  if (!(gap < 3 && sh.ref_pic_list_reordering_flag_l0 == 1 && marking)) {
    return IQZ264DREF_ERR_FRAME_GAP;
  }
  return 0;
}

// Runs the parsers in bitstream order, as each continues where the reader stopped, and ends at the
// first error. The order count and continuity checks need the complete header. Frame stores are
// rebuilt last, so a rejected header leaves them alone.
uint32_t ParseSliceHeader(IQZ264DRef_Handle* h) {
  Pps* pps = nullptr;
  Sps* sps = nullptr;
  uint32_t result = ParseSliceStart(h, &pps, &sps);
  if (result == 0) result = ParseFrameNumAndPoc(h, *pps, *sps);
  if (result == 0) result = ParseRefIdxActive(h, *pps, *sps);
  if (result == 0) result = ParseListsAndMarking(h);
  if (result == 0) result = ParseQpAndDeblocking(h, *pps);
  if (result != 0) {
    return result;
  }
  ComputePoc(h, *sps);
  result = CheckPocAndFrameNum(h);
  if (result != 0) {
    return result;
  }
  const uint32_t widthMbs = sps->pic_width_in_mbs_minus1 + 1;
  const uint32_t heightMbs = sps->pic_height_in_map_units_minus1 + 1;
  // The last test also catches the first picture, when there are no stores yet, and keeps
  // numStores above the reference count.
  if (widthMbs != h->widthMbs || heightMbs != h->heightMbs ||
      sps->num_ref_frames != h->numRefFramesInUse || h->numRefFramesInUse >= h->numStores) {
    return FrameReset(h, *sps, widthMbs, heightMbs);
  }
  return 0;
}

// Numbers the references relative to the current picture and builds the default list 0: short-term
// by falling picNum, then long-term by rising index. Must run before ApplyReordering and
// MarkReferences, which look stores up by the numbers set here.
void InitList0(IQZ264DRef_Handle* h) {
  const int32_t frameNum = static_cast<int32_t>(h->slice.frame_num);
  const int32_t maxFrameNum = static_cast<int32_t>(h->maxFrameNum);
  uint32_t shortCount = 0;
  FrameStore* shortList[kMaxStores];
  FrameStore* longList[kMaxStores];
  uint32_t longCount = 0;
  for (uint32_t i = 0; i < h->numStores && i < kMaxStores; ++i) {
    FrameStore& s = h->stores[i];
    if (IsShortTerm(s)) {
      // A stored number above the current one dates from before the wrap and is made negative to
      // sort as older. With maxFrameNum 16 and frame_num 2, a store with 14 gets -2 and ranks
      // behind one with 1.
      s.frameNumWrap = s.frameNum > frameNum ? s.frameNum - maxFrameNum : s.frameNum;
      s.picNum = s.frameNumWrap;
      shortList[shortCount++] = &s;
    } else if (IsLongTerm(s)) {
      s.longTermPicNum = s.longTermFrameIdx;
      longList[longCount++] = &s;
    }
  }
  h->list0Len = 0;
  if (h->slice.slice_type != kSliceP) {
    return;
  }
  // Insertion sorts: at most 17 entries.
  for (uint32_t i = 1; i < shortCount; ++i) {
    FrameStore* s = shortList[i];
    uint32_t j = i;
    while (j > 0 && shortList[j - 1]->picNum < s->picNum) {
      shortList[j] = shortList[j - 1];
      --j;
    }
    shortList[j] = s;
  }
  for (uint32_t i = 1; i < longCount; ++i) {
    FrameStore* s = longList[i];
    uint32_t j = i;
    while (j > 0 && longList[j - 1]->longTermPicNum > s->longTermPicNum) {
      longList[j] = longList[j - 1];
      --j;
    }
    longList[j] = s;
  }
  uint32_t n = 0;
  for (uint32_t i = 0; i < shortCount; ++i) {
    h->list0[n++] = shortList[i];
  }
  for (uint32_t i = 0; i < longCount; ++i) {
    h->list0[n++] = longList[i];
  }
  // References beyond the active count are cut off, and fewer references than that simply give a
  // shorter list.
  const uint32_t active = h->slice.num_ref_idx_l0_active_minus1 + 1;
  h->list0Len = n < active ? n : active;
}

// Puts `store` at list position refIdx, moving later entries up and
// dropping a later duplicate of it.
void InsertAt(IQZ264DRef_Handle* h, uint32_t refIdx, FrameStore* store) {
  uint32_t len = h->list0Len;
  if (refIdx > len) {
    refIdx = len;
  }
  // Shifting from the end makes room for one entry. With A, B, C and C inserted at 0, the list is
  // briefly C, A, B, C; the compaction below then drops the second C and leaves C, A, B. The array
  // therefore needs one slot beyond the current length.
  for (uint32_t i = len; i > refIdx; --i) {
    h->list0[i] = h->list0[i - 1];
  }
  h->list0[refIdx] = store;
  ++len;
  uint32_t out = refIdx + 1;
  for (uint32_t i = refIdx + 1; i < len; ++i) {
    if (h->list0[i] != store) {
      h->list0[out++] = h->list0[i];
    }
  }
  len = out;
  const uint32_t active = h->slice.num_ref_idx_l0_active_minus1 + 1;
  h->list0Len = len < active ? len : active;
}

// Moves the commanded pictures to the front of list 0, one position per command. Fails if a
// command names a picture that is not held as a reference, since the list would then not match the
// one the stream was coded with.
uint32_t ApplyReordering(IQZ264DRef_Handle* h) {
  const SliceHeader& sh = h->slice;
  const int64_t maxFrameNum = h->maxFrameNum;
  const int64_t currPicNum = sh.frame_num;
  // Short-term commands are coded as differences from the previous one, starting from the current
  // picture. Long-term commands leave this prediction unchanged.
  int64_t picNumPred = currPicNum;
  uint32_t refIdx = 0;
  for (uint32_t i = 0; i < sh.numReorder && i < 32; ++i) {
    const ReorderCmd& cmd = sh.reorder[i];
    if (cmd.reordering_of_pic_nums_idc == 3) {
      break;
    }
    FrameStore* found = nullptr;
    if (cmd.reordering_of_pic_nums_idc < 2) {
      const int64_t diff = static_cast<int64_t>(cmd.abs_diff_pic_num_minus1) + 1;
      int64_t noWrap;
      if (cmd.reordering_of_pic_nums_idc == 0) {
        noWrap = picNumPred - diff;
        if (noWrap < 0) {
          noWrap += maxFrameNum;
        }
      } else {
        noWrap = picNumPred + diff;
        if (noWrap >= maxFrameNum) {
          noWrap -= maxFrameNum;
        }
      }
      picNumPred = noWrap;
      // The prediction stays in 0..maxFrameNum-1 while stores use wrapped numbers. With
      // maxFrameNum 16, current 2 and a step back of 5, noWrap is -3 + 16 = 13; as that exceeds 2,
      // the store searched for has picNum -3.
      const int64_t picNum = noWrap > currPicNum ? noWrap - maxFrameNum : noWrap;
      for (uint32_t k = 0; k < h->numStores; ++k) {
        if (IsShortTerm(h->stores[k]) && h->stores[k].picNum == picNum) {
          found = &h->stores[k];
          break;
        }
      }
    } else {
      for (uint32_t k = 0; k < h->numStores; ++k) {
        if (IsLongTerm(h->stores[k]) &&
            static_cast<int64_t>(h->stores[k].longTermPicNum) == cmd.long_term_pic_num) {
          found = &h->stores[k];
          break;
        }
      }
    }
    // The position limit keeps one slot spare for the shift in InsertAt.
    if (found == nullptr || refIdx >= kMaxList0 - 1) {
      return IQZ264DREF_ERR_SLICE;
    }
    InsertAt(h, refIdx, found);
    ++refIdx;
  }
  return 0;
}

// Finds a short-term reference by the picNum that InitList0 assigned, or returns null. `exclude`
// is the index of the current picture's store, which marking operations must not hit by its
// number.
FrameStore* ShortTermByPicNum(IQZ264DRef_Handle* h, int64_t picNum, int32_t exclude) {
  for (uint32_t k = 0; k < h->numStores; ++k) {
    if (static_cast<int32_t>(k) != exclude && IsShortTerm(h->stores[k]) &&
        h->stores[k].picNum == picNum) {
      return &h->stores[k];
    }
  }
  return nullptr;
}

// Frees a long-term index before it is given to another frame, so that no two stores share one.
// The store at `exclude` is spared.
void DropLongTermIdx(IQZ264DRef_Handle* h, uint32_t idx, int32_t exclude) {
  for (uint32_t k = 0; k < h->numStores; ++k) {
    FrameStore& s = h->stores[k];
    if (static_cast<int32_t>(k) != exclude && IsLongTerm(s) &&
        static_cast<int64_t>(s.longTermFrameIdx) == idx) {
      Unmark(s);
    }
  }
}

// Updates reference marks once list 0 is final, with the current picture already in its store. An
// IDR picture drops all other references; other reference pictures run their operations and then
// the sliding window. Also sets pendingOutput when earlier pictures must leave before later ones,
// which SliceUnit reads right afterwards.
uint32_t MarkReferences(IQZ264DRef_Handle* h) {
  const SliceHeader& sh = h->slice;
  const int32_t cur = h->current;
  FrameStore& current = h->stores[cur];
  bool currentLongTerm = false;
  if (h->nalUnitType == 5) {
    for (uint32_t k = 0; k < h->numStores; ++k) {
      if (static_cast<int32_t>(k) == cur) {
        continue;
      }
      Unmark(h->stores[k]);
      if (sh.no_output_of_prior_pics_flag != 0) {
        MakeFree(h->stores[k]);
      }
    }
    current.refMark = kMarkRef;
    current.isReference = 1;
    if (sh.long_term_reference_flag != 0) {
      current.longTermMark = kMarkRef;
      current.isLongTerm = 1;
      current.longTermFrameIdx = 0;
      h->maxLongTermFrameIdx = 0;
      currentLongTerm = true;
    } else {
      h->maxLongTermFrameIdx = -1;
    }
    h->pendingOutput = 1;
    return 0;
  }
  if (h->nalRefIdc != 0) {
    const int64_t currPicNum = sh.frame_num;
    if (sh.adaptive_ref_pic_marking_mode_flag == 1) {
      for (uint32_t i = 0; i < sh.numMmco; ++i) {
        const MmcoCmd& op = sh.mmco[i];
        // Operations name a short-term picture by its distance from the current one: frame_num 5
        // with a coded value of 1 gives 5 - 2 = 3. Only operations 1 and 3 use the result.
        const int64_t picNumX = currPicNum - (static_cast<int64_t>(op.difference_of_pic_nums_minus1) + 1);
        switch (op.memory_management_control_operation) {
          case 1: {
            FrameStore* s = ShortTermByPicNum(h, picNumX, cur);
            // A picture that is not found is ignored rather than treated as an error; it may
            // already have been dropped.
            if (s != nullptr) {
              Unmark(*s);
            }
            break;
          }
          case 2:
            for (uint32_t k = 0; k < h->numStores; ++k) {
              FrameStore& s = h->stores[k];
              if (static_cast<int32_t>(k) != cur && IsLongTerm(s) &&
                  static_cast<int64_t>(s.longTermPicNum) == op.long_term_pic_num) {
                Unmark(s);
                break;
              }
            }
            break;
          case 3: {
            // The old holder of the index goes first. Done after the conversion, this would unmark
            // the frame that has just received the index.
            DropLongTermIdx(h, op.long_term_frame_idx, cur);
            FrameStore* s = ShortTermByPicNum(h, picNumX, cur);
            if (s != nullptr) {
              s->longTermMark = kMarkRef;
              s->isLongTerm = 1;
              s->longTermFrameIdx = static_cast<int32_t>(op.long_term_frame_idx);
              s->longTermPicNum = s->longTermFrameIdx;
            }
            break;
          }
          case 4:
            // A coded 0 becomes -1, so every long-term index exceeds the limit and all long-term
            // references other than the current store are dropped.
            h->maxLongTermFrameIdx = Wrap32(static_cast<int64_t>(op.max_long_term_frame_idx_plus1) - 1);
            for (uint32_t k = 0; k < h->numStores; ++k) {
              FrameStore& s = h->stores[k];
              if (static_cast<int32_t>(k) != cur && IsLongTerm(s) &&
                  s.longTermFrameIdx > h->maxLongTermFrameIdx) {
                Unmark(s);
              }
            }
            break;
          case 5:
            // Operation 5 acts much like an IDR picture: all other references go, and the current
            // picture takes frame number 0 and output position 0. pendingOutput makes the older
            // pictures leave first, as their order counts belong to the period before.
            h->maxLongTermFrameIdx = -1;
            for (uint32_t k = 0; k < h->numStores; ++k) {
              if (static_cast<int32_t>(k) != cur) {
                Unmark(h->stores[k]);
              }
            }
            h->pendingOutput = 1;
            current.frameNum = 0;
            current.outputPoc = 0;
            break;
          case 6:
            DropLongTermIdx(h, op.long_term_frame_idx, cur);
            current.refMark = kMarkRef;
            current.longTermMark = kMarkRef;
            current.isReference = 1;
            current.isLongTerm = 1;
            current.longTermFrameIdx = static_cast<int32_t>(op.long_term_frame_idx);
            current.longTermPicNum = current.longTermFrameIdx;
            // Keeps the closing block from turning the picture back into a short-term reference.
            currentLongTerm = true;
            break;
          default:
            break;
        }
      }
    }
    // Evicts references until there is room for the current picture within numRefFramesInUse. It
    // runs after explicit operations as well, so the limit holds even if those freed too little.
    // The current store is never counted or evicted.
    for (;;) {
      uint32_t refs = 0;
      for (uint32_t k = 0; k < h->numStores; ++k) {
        if (static_cast<int32_t>(k) != cur && h->stores[k].refMark == kMarkRef) {
          ++refs;
        }
      }
      if (refs < h->numRefFramesInUse) {
        break;
      }
      FrameStore* oldest = nullptr;
      // The second pass looks at long-term frames only if no short-term one was found. The
      // smallest frameNumWrap is the oldest, since numbers from before a wrap are negative.
      for (int pass = 0; pass < 2 && oldest == nullptr; ++pass) {
        for (uint32_t k = 0; k < h->numStores; ++k) {
          FrameStore& s = h->stores[k];
          const bool kind = pass == 0 ? IsShortTerm(s) : IsLongTerm(s);
          if (static_cast<int32_t>(k) != cur && kind &&
              (oldest == nullptr || s.frameNumWrap < oldest->frameNumWrap)) {
            oldest = &s;
          }
        }
      }
      if (oldest == nullptr) {
        return IQZ264DREF_ERR_SLICE;
      }
      Unmark(*oldest);
    }
  }
  if (!currentLongTerm) {
    if (h->nalRefIdc != 0) {
      current.refMark = kMarkRef;
      current.longTermMark = 0;
      current.isLongTerm = 0;
    } else {
      current.refMark = 0;
      current.longTermMark = 0;
    }
  }
  return 0;
}

// Marks one store as output so that stores keep coming free.
uint32_t OutputStep(IQZ264DRef_Handle* h) {
  if (h->numStores == 0 || h->stores == nullptr) {
    return IQZ264DREF_ERR_SLICE;
  }
  const int32_t cur = h->current;
  FrameStore* chosen = nullptr;
  uint32_t waiting = 0;
  for (uint32_t k = 0; k < h->numStores; ++k) {
    FrameStore& s = h->stores[k];
    if ((s.flags & kFlagOutput) != 0) {
      continue;
    }
    // While pendingOutput is set, the current picture begins a new order count period, so
    // comparing its outputPoc with the older ones would be meaningless. It is held back until they
    // are gone.
    if (h->pendingOutput != 0 && static_cast<int32_t>(k) == cur) {
      continue;
    }
    ++waiting;
    // Lowest order count first, which is display order.
    if (chosen == nullptr || s.outputPoc < chosen->outputPoc) {
      chosen = &s;
    }
  }
  if (h->pendingOutput != 0) {
    // At most one older picture is left, and it is output in this call, so the drain ends. With
    // three waiting, pendingOutput survives two calls and is cleared in the third. If none is
    // left, the current picture itself is output.
    if (waiting <= 1) {
      const bool idrKeeps = waiting == 1 && cur >= 0 && h->stores[cur].isIdr != 0;
      if (!idrKeeps) {
        h->pendingOutput = 0;
      }
      if (waiting == 0 && cur >= 0) {
        chosen = &h->stores[cur];
      }
    }
  }
  if (chosen != nullptr) {
    chosen->flags |= kFlagOutput;
    return 0;
  }
  // Nothing was waiting, which is normal once a picture has been decoded.
  if (cur >= 0) {
    return 0;
  }
  for (uint32_t k = 0; k < h->numStores; ++k) {
    if (IsFree(h->stores[k])) {
      return IQZ264DREF_ERR_SLICE;
    }
  }
  FrameStore* oldest = nullptr;
  for (uint32_t k = 0; k < h->numStores; ++k) {
    FrameStore& s = h->stores[k];
    if (IsShortTerm(s) && (oldest == nullptr || s.frameNumWrap < oldest->frameNumWrap)) {
      oldest = &s;
    }
  }
  if (oldest != nullptr) {
    Unmark(*oldest);
  }
  return IQZ264DREF_ERR_SLICE;
}

// Parses one slice unit and enters its picture into the frame stores: header, choice of store,
// list 0, marking, then the prev* state for the next picture. `size` must be at least 1. The
// payload is edited in place, but the header byte stays intact. An error after the store is chosen
// leaves current and prevPoc already changed.
uint32_t SliceUnit(IQZ264DRef_Handle* h, uint8_t* unit, uint32_t size) {
  // No new picture may take a store until the older ones have been output; the call is then used
  // for output alone.
  if (h->pendingOutput != 0) {
    return kSliceUnitUnparsed;
  }
  h->forbiddenBit = (unit[0] >> 7) & 1;
  h->nalRefIdc = (unit[0] >> 5) & 3;
  h->nalUnitType = unit[0] & 0x1F;
  const bool idr = h->nalUnitType == 5;
  // Must precede header parsing, whose frame_num checks use these values.
  if (idr) {
    h->prevFrameNum = 0;
    h->prevRefFrameNum = 0;
    h->conventionKnown = 0;
    h->conventionRepeats = 0;
  }
  const uint32_t payload = RemoveEmulationPrevention(unit + 1, size - 1);
  h->reader.Init(unit + 1, payload);
  uint32_t result = ParseSliceHeader(h);
  if (result != 0) {
    return result;
  }
  if (h->stores == nullptr || h->numStores == 0) {
    return IQZ264DREF_ERR_SLICE;
  }
  if (idr) {
    // Done only after the header was accepted, so a damaged IDR header does not by itself discard
    // the pictures held.
    for (uint32_t k = 0; k < h->numStores; ++k) {
      MakeFree(h->stores[k]);
    }
  }
  int32_t store = -1;
  for (uint32_t k = 0; k < h->numStores; ++k) {
    if (IsFree(h->stores[k])) {
      store = static_cast<int32_t>(k);
      break;
    }
  }
  // With no free store, the new picture replaces the previous current one.
  if (store < 0) {
    store = h->current;
  }
  if (store < 0) {
    return IQZ264DREF_ERR_SLICE;
  }
  h->current = store;
  h->prevPoc = h->poc;

  FrameStore& s = h->stores[store];
  const int32_t frameNum = static_cast<int32_t>(h->slice.frame_num);
  s = FrameStore();
  s.poc = h->poc;
  s.outputPoc = h->poc;
  s.frameNum = frameNum;
  s.frameNumWrap = frameNum;
  s.picNum = frameNum;
  s.isReference = 1;
  s.width = h->width;
  s.height = h->height;
  s.isIdr = idr ? 1 : 0;
  if (h->nalRefIdc != 0) {
    h->prevRefFrameNum = frameNum;
  } else {
    s.isReference = 0;
    // A non-reference picture never has to wait for unmarking; its store comes free as soon as it
    // is output.
    s.flags |= kFlagUnused;
  }
  h->prevFrameNum = frameNum;

  // List 0 has to be built from the references as they stood before this picture, hence ahead of
  // MarkReferences, which may drop some of them.
  InitList0(h);
  if (h->slice.slice_type == kSliceP) {
    if (h->slice.ref_pic_list_reordering_flag_l0 == 1) {
      result = ApplyReordering(h);
      if (result != 0) {
        return result;
      }
    }
    // A P picture has nothing to predict from without references.
    if (h->list0Len == 0) {
      return IQZ264DREF_ERR_SLICE;
    }
  }
  result = MarkReferences(h);
  if (result != 0) {
    return result;
  }
  // pendingOutput was 0 on entry, so a set value means this was an IDR picture or one with
  // operation 5. The next picture then continues from frame number 0 instead of this picture's own
  // number.
  if (h->pendingOutput != 0) {
    h->prevRefFrameNum = 0;
    h->prevFrameNum = 0;
    h->prevPicOrderCntMsb = 0;
    h->prevPicOrderCntLsb = h->topFieldOrderCnt;
    h->prevFrameNumOffset = 0;
  } else {
    h->prevPicOrderCntMsb = h->picOrderCntMsb;
    h->prevPicOrderCntLsb = static_cast<int32_t>(h->slice.pic_order_cnt_lsb);
    h->prevFrameNumOffset = h->frameNumOffset;
  }
  ++h->picsSinceSps;
  return 0;
}

}  // namespace

// Decodes one slice unit, lets one picture out and fills `out`. Both parameter set kinds must have
// been seen first. The order count, frame number and key flag are written even if the slice is
// rejected; the reference list is written only after decoding and output have both succeeded.
uint32_t DecodeSliceUnit(IQZ264DRef_Handle* h, uint8_t* unit, uint32_t size,
                         IQZ264DRef_OutArgs* out) {
  if (h->spsSeen == 0) {
    return IQZ264DREF_ERR_NO_SPS;
  }
  if (h->ppsSeen == 0) {
    return IQZ264DREF_ERR_NO_PPS;
  }
  uint32_t result = SliceUnit(h, unit, size);
  // When the unit was left unparsed, these two still describe the last parsed picture, while the
  // key flag comes from the unit's own header byte.
  out->iPoc = h->poc;
  out->iFrameNum = static_cast<int32_t>(h->slice.frame_num);
  out->iKeyFlag = (unit[0] & 0x1F) == 5 ? 3 : 0;
  if (result != 0 && result != kSliceUnitUnparsed) {
    return result;
  }
  result = OutputStep(h);
  if (result != 0) {
    return result;
  }
  out->iNumRefPoc = static_cast<int32_t>(h->list0Len);
  (void)memset_s(out->aiRefPoc, sizeof(out->aiRefPoc), 0, sizeof(out->aiRefPoc));
  // Reading through list0 after marking still works: Unmark changes marks and flags but leaves poc
  // in place. Slots beyond the list length stay 0, so iNumRefPoc tells how many are valid.
  for (uint32_t i = 0; i < h->list0Len && i < IQZ264DREF_MAX_REF_POC; ++i) {
    out->aiRefPoc[i] = h->list0[i]->poc;
  }
  const SliceHeader& sh = h->slice;
  if (sh.pic_parameter_set_id > 255) {
    H264REF_LOG(h, 0, "IQZ264DRef_Decode : pps_id exceeds 255 or pps_list is null!\n");
    return IQZ264DREF_ERR_NO_PPS;
  }
  const Pps& pps = h->pps[sh.pic_parameter_set_id];
  if (pps.seq_parameter_set_id > 31) {
    H264REF_LOG(h, 0, "IQZ264DRef_Decode : sps_id exceeds 31 or sps_list is null!\n");
    return IQZ264DREF_ERR_NO_SPS;
  }
  const Sps& sps = h->sps[pps.seq_parameter_set_id];
  // Crop offsets count in steps of two luma samples. A height of 1088 with a bottom offset of 4
  // gives 1088 - 8 = 1080. The 64-bit arithmetic lets oversized offsets turn negative instead of
  // wrapping, and the comparison with the summary then fails.
  const int64_t width = static_cast<int64_t>(h->width) -
                        2 * (static_cast<int64_t>(sps.frame_crop_left_offset) + sps.frame_crop_right_offset);
  const int64_t height = static_cast<int64_t>(h->height) -
                         2 * (static_cast<int64_t>(sps.frame_crop_top_offset) + sps.frame_crop_bottom_offset);
  if (width != h->summary.iWidth || height != h->summary.iHeight) {
    return IQZ264DREF_ERR_NAL;
  }
  return 0;
}

}  // namespace h264ref
