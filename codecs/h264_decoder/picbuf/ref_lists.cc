/*
 * Builds the picture list a P slice predicts from, as pointers into the frame stores of dec->dpb,
 * so no picture is copied. ref_list_init has to run first: it refreshes the picture numbers that
 * the reordering commands are later matched against, and it fills ref_list0. reorder_list then
 * runs the commands through reorder_ref_list, recounts the usable entries and rejects a P slice
 * left with none. Both steps pass over the store of the picture being decoded and keep
 * ref_list0_len equal to num_ref_idx_active[0].
 */
#include "codecs/h264_decoder/picbuf/ref_lists.h"

#include <cstdint>

#include "codecs/h264_decoder/interface/iqz264d_codes.h"

namespace qz264d {
namespace {

// Exchange sort over [begin, end): after pass i the entry that belongs first among the rest sits
// at i. An empty or one-entry range is left alone, so callers need no check.
void SortRange(PictureRecord** list, int32_t begin, int32_t end, bool descending_pic_num) {
  for (int32_t i = begin; i < end; ++i) {
    for (int32_t j = i + 1; j < end; ++j) {
      const bool swap = descending_pic_num ? list[j]->pic_num > list[i]->pic_num
                                           : list[j]->long_term_pic_num < list[i]->long_term_pic_num;
      if (swap) {
        PictureRecord* t = list[i];
        list[i] = list[j];
        list[j] = t;
      }
    }
  }
}

}  // namespace

void ref_list_init(QZ264D_Decoder* dec) {
  Dpb* dpb = dec->dpb;
  const int32_t curr = dec->common->frame_num;
  const int32_t max_frame_num = dec->common->MaxFrameNum;
  int32_t n = 0;
  for (int32_t i = 0; i < kRefListSize; ++i) {
    dec->ref_list0[i] = nullptr;
  }
  for (int32_t i = 0; i < dpb->count; ++i) {
    FrameStore* fs = dpb->fs[i];
    if (fs == dec->common->current) {
      continue;
    }
    if (fs->ref_mark == kMarkUsed && fs->long_mark == 0) {
      // A frame_num above the current one was coded before the counter wrapped, so it goes below
      // zero to sort as older. With MaxFrameNum 16 and current 2, a stored 15 becomes -1 and
      // follows frame 1 in descending order.
      fs->frame_num_wrap = fs->frame_num > curr ? fs->frame_num - max_frame_num : fs->frame_num;
      fs->pic.pic_num = fs->frame_num_wrap;
      if (dec->slice_type == kSliceP) {
        dec->ref_list0[n++] = &fs->pic;
      }
    } else if (fs->long_mark == kMarkUsed) {
      fs->pic.long_term_pic_num = fs->long_term_frame_idx;
    }
  }
  if (dec->slice_type != kSliceP) {
    dec->num_ref_idx_active[0] = 0;
    dec->num_ref_idx_active[1] = 0;
    dec->ref_list0_len = 0;
    return;
  }
  SortRange(dec->ref_list0, 0, n, true);
  const int32_t short_count = n;
  // A second pass keeps long-term frames behind the short-term ones whatever their order in the
  // buffer.
  for (int32_t i = 0; i < dpb->count; ++i) {
    FrameStore* fs = dpb->fs[i];
    if (fs != dec->common->current && fs->long_mark == kMarkUsed) {
      dec->ref_list0[n++] = &fs->pic;
    }
  }
  SortRange(dec->ref_list0, short_count, n, false);
  const int32_t active = dec->sh.num_ref_idx_l0_active_minus1 + 1;
  dec->ref_list0_len = n < active ? n : active;
  for (int32_t i = dec->ref_list0_len; i < kRefListSize; ++i) {
    dec->ref_list0[i] = nullptr;
  }
  dec->num_ref_idx_active[0] = dec->ref_list0_len;
  dec->num_ref_idx_active[1] = 0;
}

uint32_t reorder_ref_list(QZ264D_Decoder* dec) {
  const SliceHeader& sh = dec->sh;
  const int32_t max_frame_num = dec->common->MaxFrameNum;
  const int32_t curr = dec->common->frame_num;
  const int32_t last = sh.num_ref_idx_l0_active_minus1;  // highest active index
  PictureRecord** list = dec->ref_list0;
  int64_t pred = curr;
  for (int32_t ref_idx = 0; ref_idx < 32; ++ref_idx) {
    const int32_t idc = sh.reordering_of_pic_nums_idc[ref_idx];
    if (idc == 3) {
      break;
    }
    PictureRecord* target = nullptr;
    bool long_term = false;
    int64_t pic_num = 0;
    if (idc == 0 || idc == 1) {
      const int64_t abs_diff = static_cast<int64_t>(static_cast<uint32_t>(sh.abs_diff_pic_num_minus1[ref_idx])) + 1;
      int64_t no_wrap;
      if (idc == 0) {
        no_wrap = pred - abs_diff;
        if (no_wrap < 0) {
          no_wrap += max_frame_num;
        }
      } else {
        no_wrap = pred + abs_diff;
        if (no_wrap >= max_frame_num) {
          no_wrap -= max_frame_num;
        }
      }
      pred = no_wrap;
      // pred stays in the unwrapped range while pic_num takes the wrapped form stored by
      // ref_list_init. With current 2, MaxFrameNum 16 and a difference of 5, 2 - 5 = -3 wraps to
      // 13, and as 13 > 2 the number sought is -3.
      pic_num = no_wrap > curr ? no_wrap - max_frame_num : no_wrap;
      for (int32_t i = 0; i < dec->dpb->count; ++i) {
        FrameStore* fs = dec->dpb->fs[i];
        if (fs != dec->common->current && fs->ref_mark == kMarkUsed && fs->pic.is_long_term == 0 &&
            fs->pic.pic_num == pic_num) {
          target = &fs->pic;
          break;
        }
      }
    } else {
      long_term = true;
      pic_num = sh.long_term_pic_num_reorder[ref_idx];
      for (int32_t i = 0; i < dec->dpb->count; ++i) {
        FrameStore* fs = dec->dpb->fs[i];
        if (fs != dec->common->current && fs->ref_mark == kMarkUsed && fs->pic.is_long_term != 0 &&
            fs->pic.long_term_pic_num == pic_num) {
          target = &fs->pic;
          break;
        }
      }
    }
    if (target == nullptr) {
      return IQZ264D_ERR_BITSTREAM;
    }
    if (ref_idx > last) {
      list[ref_idx] = target;
      continue;
    }
    // The list grows by one entry for the insertion, then the loop below closes the gap. With last
    // = 2, moving C to the front of A B C gives C A B C, and dropping the later C leaves C A B.
    // Entries before ref_idx are not compared, so a picture may be listed twice.
    for (int32_t c = last + 1; c > ref_idx; --c) {
      list[c] = list[c - 1];
    }
    list[ref_idx] = target;
    int32_t n = ref_idx + 1;
    for (int32_t c = ref_idx + 1; c <= last + 1; ++c) {
      PictureRecord* p = list[c];
      const bool same = p != nullptr && (long_term ? (p->is_long_term != 0 && p->long_term_pic_num == pic_num)
                                                   : (p->is_long_term == 0 && p->pic_num == pic_num));
      if (!same) {
        list[n++] = p;
      }
    }
  }
  return IQZ264D_OK;
}

uint32_t reorder_list(QZ264D_Decoder* dec) {
  if (dec->slice_type != kSliceP) {
    return IQZ264D_OK;
  }
  if (dec->sh.ref_pic_list_reordering_flag_l0 != 0) {
    // Commands take their pictures from the buffer, so any reference may
    // move into the active range; it ends at the first empty entry.
    const uint32_t ret = reorder_ref_list(dec);
    if (ret != IQZ264D_OK) {
      return ret;
    }
    int32_t n = 0;
    const int32_t active = dec->sh.num_ref_idx_l0_active_minus1 + 1;
    while (n < active && dec->ref_list0[n] != nullptr) {
      ++n;
    }
    dec->ref_list0_len = n;
    for (int32_t i = active; i < kRefListSize; ++i) {
      dec->ref_list0[i] = nullptr;
    }
    dec->num_ref_idx_active[0] = n;
  }
  if (dec->ref_list0_len == 0) {
    return IQZ264D_ERR_BITSTREAM;
  }
  return IQZ264D_OK;
}

}  // namespace qz264d
