/*
 * Manages the pool of frame stores: allocation, the choice of a store for the next picture,
 * reference marking and output order. init_dpb builds the pool; for each picture dpb_init_buffer
 * picks a free store as common->current, dpb_init_pic resets it, store_pic_in_dpb applies the
 * marking and get_decode_output hands back one picture by order count. Reference marks and status
 * bits are separate, so a store can be finished as a reference and still await output. An IDR
 * picture or operation 5 sets common->flush, which makes get_decode_output drain earlier pictures
 * first.
 */
#include "codecs/h264_decoder/picbuf/dpb.h"

#include <cstdint>

#include "codecs/h264_decoder/common/h264d_log.h"
#include "codecs/h264_decoder/interface/iqz264d_codes.h"
#include "codecs/h264_decoder/kernels/decoder_memory.h"

namespace qz264d {
namespace {

constexpr int32_t kDpbNalIdr = 5;

// Size of one 4:2:0 frame with padding above and below each plane. The strides already include the
// padding at the sides, so only the heights are extended here.
int32_t FrameBytes(const Geometry& g) {
  const int32_t luma = g.luma_stride * (g.height + 2 * kLumaPad);
  const int32_t chroma = g.chroma_stride * (g.height / 2 + 2 * kChromaPad);
  return luma + 2 * chroma;
}

// Stores other than the current one that are used for reference.
void CountReferences(const Dpb* dpb, const FrameStore* current, int32_t* short_term,
                     int32_t* long_term) {
  *short_term = 0;
  *long_term = 0;
  for (int32_t i = 0; i < dpb->count; ++i) {
    const FrameStore* fs = dpb->fs[i];
    if (fs == current) {
      continue;
    }
    // The long-term mark is tested first because SetLongTerm sets both marks; the other order
    // would count long-term frames as short-term.
    if (fs->long_mark != 0) {
      ++*long_term;
    } else if (fs->ref_mark != 0) {
      ++*short_term;
    }
  }
}

// Returns the matching store with the smallest frame_num_wrap, the oldest for short-term frames:
// of -2, 0 and 1 it picks -2. The result is null when nothing matches, and passing null for
// `current` excludes no store.
FrameStore* SmallestWrap(const Dpb* dpb, const FrameStore* current, bool long_term) {
  FrameStore* best = nullptr;
  for (int32_t i = 0; i < dpb->count; ++i) {
    FrameStore* fs = dpb->fs[i];
    if (fs == current) {
      continue;
    }
    const bool match = long_term ? fs->long_mark != 0 : (fs->ref_mark != 0 && fs->long_mark == 0);
    if (match && (best == nullptr || fs->frame_num_wrap < best->frame_num_wrap)) {
      best = fs;
    }
  }
  return best;
}

// Writes the index to both long_term_frame_idx and long_term_pic_num, so the two stay equal for a
// long-term frame. CheckMarking matches operation 2 by the first and adaptive_memory_marking by
// the second, which agree only because of this.
void SetLongTerm(FrameStore* fs, int32_t idx) {
  fs->long_term_frame_idx = idx;
  fs->pic.long_term_pic_num = idx;
  fs->pic.is_long_term = 1;
  fs->pic.is_reference = 1;
  fs->long_mark = kMarkUsed;
  fs->ref_mark = kMarkUsed;
}

// At least 1, in step with init_dpb, which also reserves room for one reference when the stream
// declares none.
int32_t MaxRefFrames(const QZ264D_Decoder* dec) {
  return dec->active_sps->num_ref_frames > 0 ? dec->active_sps->num_ref_frames : 1;
}

// The marks of the stores other than the current picture, on which the
// operations of a slice header are tried before any of them is applied.
struct MarkingView {
  // Entry i of the arrays stands for dpb->fs[i]. An entry is short-term, long-term or neither, but
  // not both.
  int32_t count;
  bool short_term[kMaxFrameStores];
  bool long_term[kMaxFrameStores];
  int32_t pic_num[kMaxFrameStores];
  int32_t long_term_frame_idx[kMaxFrameStores];
  int32_t max_long_term_frame_idx;  // -1: no long-term frame indices
};

void ViewMarks(const Dpb* dpb, const CommonState* common, MarkingView* v) {
  v->count = dpb->count;
  v->max_long_term_frame_idx = common->MaxLongTermFrameIdx;
  for (int32_t i = 0; i < dpb->count; ++i) {
    const FrameStore* fs = dpb->fs[i];
    // The current picture keeps its slot but shows as unmarked, so no operation can find it and
    // CheckMarking counts it separately.
    const bool other = fs != common->current;
    v->long_term[i] = other && fs->long_mark != 0;
    v->short_term[i] = other && fs->ref_mark != 0 && fs->long_mark == 0;
    v->pic_num[i] = fs->pic.pic_num;
    v->long_term_frame_idx[i] = fs->long_term_frame_idx;
  }
}

// Takes the number in 64 bits so that an extreme value from the header is compared as it is and
// not truncated into a match. Returns -1 when no short-term frame has it.
int32_t FindShortTerm(const MarkingView& v, int64_t pic_num) {
  for (int32_t i = 0; i < v.count; ++i) {
    if (v.short_term[i] && v.pic_num[i] == pic_num) {
      return i;
    }
  }
  return -1;
}

void DropLongTermIndex(MarkingView* v, int32_t idx) {
  // A long-term index belongs to one frame at a time, so whoever holds it loses its mark before
  // the index is given out again.
  for (int32_t i = 0; i < v->count; ++i) {
    if (v->long_term[i] && v->long_term_frame_idx[i] == idx) {
      v->long_term[i] = false;
    }
  }
}

// Whether picNumX names a frame number that the stream skipped before the
// current picture: a decoder that infers the lost frames holds them as
// short-term frames, so unmarking one is allowed (and does nothing here).
bool InFrameNumGap(const CommonState* common, int64_t pic_num) {
  if (common->frame_num_gap_length <= 0 || common->MaxFrameNum <= 0) {
    return false;
  }
  const int64_t max = common->MaxFrameNum;
  // Adding max before the second remainder is needed because % keeps the sign of a negative
  // operand. Example with MaxFrameNum 16 and a gap of 3 from 14, thus 14, 15 and 0: pic_num -2
  // becomes frame 14 at offset 0 and is accepted, pic_num 0 has offset 2 and is accepted, pic_num
  // 1 has offset 3 and is not.
  const int64_t frame_num = ((pic_num % max) + max) % max;
  const int64_t offset = ((frame_num - common->frame_num_gap_first) % max + max) % max;
  return offset < common->frame_num_gap_length;
}

// One operation tried on the view; false when the standard forbids it at
// this position of the list.
bool TryOperation(const QZ264D_Decoder* dec, const CommonState* common, const SliceHeader* sh,
                  int32_t i, MarkingView* v, bool* current_long_term) {
  // Example: frame_num 7 with a coded difference of 2 names picture 7 - 3 = 4. The detour through
  // uint32_t and 64 bits keeps a huge coded difference positive and the subtraction free of
  // overflow.
  const int64_t pic_num_x = static_cast<int64_t>(common->current->frame_num) -
                            (static_cast<int64_t>(static_cast<uint32_t>(sh->difference_of_pic_nums_minus1[i])) + 1);
  switch (sh->memory_management_control_operation[i]) {
    case 1: {
      const int32_t k = FindShortTerm(*v, pic_num_x);
      if (k >= 0) {
        v->short_term[k] = false;
      }
      return k >= 0 || InFrameNumGap(common, pic_num_x);
    }
    case 2:
      for (int32_t k = 0; k < v->count; ++k) {
        if (v->long_term[k] && v->long_term_frame_idx[k] == sh->long_term_pic_num[i]) {
          v->long_term[k] = false;
          return true;
        }
      }
      return false;
    case 3: {
      const int32_t k = FindShortTerm(*v, pic_num_x);
      const int32_t idx = sh->long_term_frame_idx[i];
      // The frame must still be short-term at this point of the list, and the index must lie
      // within the maximum that earlier operations of the same list may have changed.
      if (k < 0 || idx < 0 || idx > v->max_long_term_frame_idx) {
        return false;
      }
      DropLongTermIndex(v, idx);
      v->short_term[k] = false;
      v->long_term[k] = true;
      v->long_term_frame_idx[k] = idx;
      return true;
    }
    case 4: {
      // A value of 3 allows indices 0 to 2. A value of 0 gives a maximum of -1, which drops every
      // long-term frame in the loop below.
      const int64_t plus1 = static_cast<uint32_t>(sh->max_long_term_frame_idx_plus1[i]);
      if (plus1 > dec->active_sps->num_ref_frames) {
        return false;
      }
      v->max_long_term_frame_idx = static_cast<int32_t>(plus1 - 1);
      for (int32_t k = 0; k < v->count; ++k) {
        v->long_term[k] = v->long_term[k] && v->long_term_frame_idx[k] <= v->max_long_term_frame_idx;
      }
      return true;
    }
    case 5:
      for (int32_t k = 0; k < v->count; ++k) {
        v->short_term[k] = false;
        v->long_term[k] = false;
      }
      v->max_long_term_frame_idx = -1;
      *current_long_term = false;
      return true;
    case 6: {
      const int32_t idx = sh->long_term_frame_idx[i];
      // With the maximum at -1 no index passes, so an operation 4 has to come earlier in the list.
      if (idx < 0 || idx > v->max_long_term_frame_idx) {
        return false;
      }
      DropLongTermIndex(v, idx);
      *current_long_term = true;
      return true;
    }
    default:
      return false;
  }
}

// Refuses the operation lists the standard forbids, before anything is
// applied: an operation naming a picture that is not marked as it requires
// at its position in the list, a long-term index above the maximum in force
// there (an IDR picture kept long-term leaves the maximum at 0 until an
// operation 4 raises it), a maximum above num_ref_frames, operation 4, 5 or
// 6 more than once, and a list after which more frames are used for
// reference than num_ref_frames allows.
uint32_t CheckMarking(QZ264D_Decoder* dec, const CommonState* common, const Dpb* dpb,
                      const SliceHeader* sh) {
  // The operations run on this copy, so a list refused halfway leaves the real marks untouched.
  MarkingView v;
  ViewMarks(dpb, common, &v);
  bool current_long_term = false;
  int32_t seen[7] = {};
  for (int32_t i = 0; i < 64; ++i) {
    const int32_t op = sh->memory_management_control_operation[i];
    if (op == 0) {
      if (common->frame_num_gap_length > 0) {
        // After lost frames the standard's buffer held the inferred frames
        // this one does not; the count is kept by the sliding window then.
        return IQZ264D_OK;
      }
      // Example: with num_ref_frames 2 and two other frames still marked, refs is 3 and the list
      // is refused. An empty list is counted the same way.
      int32_t refs = 1;  // the current picture
      for (int32_t k = 0; k < v.count; ++k) {
        refs += v.short_term[k] || v.long_term[k] ? 1 : 0;
      }
      if (refs > MaxRefFrames(dec)) {
        QZ264D_LOG_ERROR(dec, "store_pic_in_dpb : %d reference frames after marking, num_ref_frames is %d!\n", refs,
                         MaxRefFrames(dec));
        return IQZ264D_ERR_BITSTREAM;
      }
      return IQZ264D_OK;
    }
    // The range test on op comes first, which keeps seen[] from being indexed with an arbitrary
    // header value.
    const bool repeated = op >= 4 && op <= 6 && seen[op] != 0;
    if (op < 1 || op > 6 || repeated || !TryOperation(dec, common, sh, i, &v, &current_long_term)) {
      QZ264D_LOG_ERROR(dec, "store_pic_in_dpb : memory_management_control_operation %d (entry %d) is not allowed!\n",
                       op, i);
      return IQZ264D_ERR_BITSTREAM;
    }
    ++seen[op];
  }
  // None of the 64 entries was the terminating 0.
  return IQZ264D_ERR_BITSTREAM;
}

}  // namespace

// Ends use as a reference only. The status bit is added to the others, so a picture already
// recorded as output stays so, and one still waiting keeps its samples until it is output.
void dpb_unmark(FrameStore* fs) {
  fs->ref_mark = 0;
  fs->long_mark = 0;
  fs->pic.is_reference = 0;
  fs->pic.is_long_term = 0;
  fs->status |= kStatusNotNeeded;
}

void cleanup_dpb(QZ264D_Decoder* dec, CommonState* common) {
  Dpb* dpb = dec->dpb;
  // Goes over every slot and not just the first `count`, then clears the pointers that lead into
  // the released stores, common->current and ref_list0. Pictures handed out earlier by
  // get_decode_output lose their memory here as well.
  for (int32_t i = 0; i < kMaxFrameStores; ++i) {
    mm_free(&dec->mm, dpb->fs[i]);
    dpb->fs[i] = nullptr;
  }
  mm_free(&dec->mm, dpb->mem);
  dpb->mem = nullptr;
  dpb->size = 0;
  dpb->offset = 0;
  dpb->count = 0;
  common->current = nullptr;
  for (int32_t i = 0; i < kRefListSize; ++i) {
    dec->ref_list0[i] = nullptr;
  }
}

uint32_t init_dpb(QZ264D_Decoder* dec, CommonState* common, int32_t padded) {
  (void)padded;  // frames are always padded: motion compensation reads the borders
  cleanup_dpb(dec, common);
  Dpb* dpb = dec->dpb;
  const Geometry& g = dec->geo;
  // A reference picture needs one store beside the picture being decoded,
  // also when the stream declares no reference frames.
  const int32_t refs = dec->active_sps->num_ref_frames > 0 ? dec->active_sps->num_ref_frames : 1;
  if (static_cast<int64_t>(refs) * g.mb_count > kMaxDpbMbs) {
    QZ264D_LOG_ERROR(dec, "init_dpb : reference frames exceed the picture buffer limit!\n");
    return IQZ264D_ERR_BITSTREAM;
  }
  const int32_t count = refs + 1;
  // Computed in 64 bits so that the limit below is tested before the size is narrowed for the
  // allocation.
  const int64_t total = static_cast<int64_t>(FrameBytes(g)) * count;
  if (total > 0x7FFFFF00) {
    return IQZ264D_ERR_BITSTREAM;
  }
  dpb->mem = static_cast<uint8_t*>(mm_malloc(&dec->mm, static_cast<uint32_t>(total), kAlign));
  if (dpb->mem == nullptr) {
    QZ264D_LOG_ERROR(dec, "init_dpb : picture memory malloc failed!\n");
    return IQZ264D_ERR_MALLOC;
  }
  dpb->size = static_cast<uint32_t>(total);
  dpb->offset = 0;
  for (int32_t i = 0; i < count; ++i) {
    FrameStore* fs = static_cast<FrameStore*>(mm_malloc(&dec->mm, sizeof(FrameStore), kAlign));
    if (fs == nullptr) {
      QZ264D_LOG_ERROR(dec, "init_dpb : frame store malloc failed!\n");
      // The stores made so far remain in the pool, with count matching them; cleanup_dpb, which
      // the next init_dpb runs first, releases them.
      return IQZ264D_ERR_MALLOC;
    }
    // The frames are consecutive slices of the one block in dpb->mem. A store therefore doesn't
    // own its samples, and only the block is freed.
    fs->base = dpb->mem + dpb->offset;
    dpb->offset += static_cast<uint32_t>(FrameBytes(g));
    fs->ref_mark = 0;
    fs->long_mark = 0;
    fs->status = kStatusFree;
    fs->pic.store_index = i;
    dpb->fs[i] = fs;
    dpb->count = i + 1;
    // Gives the list valid entries before a slice has built its own.
    dec->ref_list0[i] = &fs->pic;
  }
  return IQZ264D_OK;
}

uint32_t dpb_init_buffer(QZ264D_Decoder* dec, CommonState* common) {
  Dpb* dpb = dec->dpb;
  if (dpb->count == 0) {
    return IQZ264D_ERR_BITSTREAM;
  }
  for (int32_t i = 0; i < dpb->count; ++i) {
    FrameStore* fs = dpb->fs[i];
    // Both conditions are needed: a store may be unmarked while its picture still awaits output.
    // The search changes neither, so until dpb_init_pic resets the status a second call would
    // return the same store. On failure common->current keeps its old value.
    if (fs->ref_mark == 0 && fs->status == kStatusFree) {
      common->current = fs;
      common->any_store_taken = 1;
      return IQZ264D_OK;
    }
  }
  return IQZ264D_ERR_BITSTREAM;
}

void dpb_init_pic(QZ264D_Decoder* dec, int32_t frame_num) {
  FrameStore* fs = dec->common->current;
  const Geometry& g = dec->geo;
  // The order count must have been computed for this picture before the call, and common->current
  // must be the store just picked.
  fs->poc = dec->common->PicOrderCnt;
  fs->frame_num = frame_num;
  fs->frame_num_wrap = frame_num;
  fs->pic.pic_num = frame_num;
  // Takes the store out of the free state and clears the output bit of its previous picture.
  fs->status = 0;
  fs->ref_mark = 0;
  fs->long_mark = 0;
  // Cleared here and read by store_pic_in_dpb, so for a non-IDR reference picture the flag has to
  // be set between the two calls.
  fs->pic.is_reference = 0;
  fs->pic.is_long_term = 0;
  fs->long_term_frame_idx = 0;
  fs->pic.long_term_pic_num = 0;
  // Points at the first visible sample, past the top padding rows and the left padding. With a pad
  // of 32 and a stride of 1984 that is 32 * 1984 + 32 = 63520 bytes into the frame.
  fs->pic.y = fs->base + kLumaPad * g.luma_stride + kLumaPad;
  const int32_t luma_bytes = g.luma_stride * (g.height + 2 * kLumaPad);
  const int32_t chroma_bytes = g.chroma_stride * (g.height / 2 + 2 * kChromaPad);
  fs->pic.u = fs->base + luma_bytes + kChromaPad * g.chroma_stride + kChromaPad;
  // Cb and Cr have the same layout, so the same sample lies exactly one padded chroma plane
  // further on.
  fs->pic.v = fs->pic.u + chroma_bytes;
  fs->pic.width = g.width;
  fs->pic.height = g.height;
  fs->pic.stride = g.luma_stride;
}

void dpb_release_all(QZ264D_Decoder* dec) {
  Dpb* dpb = dec->dpb;
  for (int32_t i = 0; i < dpb->count; ++i) {
    FrameStore* fs = dpb->fs[i];
    dpb_unmark(fs);
    // Overwrites the whole status, so pictures that were not output yet are given up.
    fs->status = kStatusFree;
  }
}

uint32_t sliding_window_process(QZ264D_Decoder* dec, CommonState* common, Dpb* dpb) {
  const int32_t num_ref_frames = MaxRefFrames(dec);
  for (;;) {
    int32_t short_term = 0;
    int32_t long_term = 0;
    CountReferences(dpb, common->current, &short_term, &long_term);
    // Strictly less, to leave room for the current picture. Example: with num_ref_frames 3, two
    // short-term frames and one long-term frame, one short-term frame is removed and the next pass
    // finds 2. Each further pass unmarks one frame, so the loop ends.
    if (short_term + long_term < num_ref_frames) {
      return IQZ264D_OK;
    }
    // The window only ever removes short-term frames: a buffer full of
    // long-term frames is a stream the standard forbids.
    FrameStore* victim = SmallestWrap(dpb, common->current, false);
    if (victim == nullptr) {
      QZ264D_LOG_ERROR(dec, "sliding_window_process : %d long-term frames fill the buffer!\n", long_term);
      return IQZ264D_ERR_BITSTREAM;
    }
    dpb_unmark(victim);
  }
}

uint32_t adaptive_memory_marking(QZ264D_Decoder* dec, CommonState* common, Dpb* dpb,
                                 const SliceHeader* sh) {
  // The complete list is tested before the first change, so the loops below can apply the
  // operations without handling failures.
  const uint32_t check = CheckMarking(dec, common, dpb, sh);
  if (check != IQZ264D_OK) {
    return check;
  }
  FrameStore* cur = common->current;
  // Read once before the loop: operation 5 sets frame_num to 0, and later picture numbers must
  // still be derived from the old value, as in CheckMarking.
  const int64_t curr_pic_num = cur->frame_num;
  for (int32_t i = 0; i < 64; ++i) {
    const int32_t op = sh->memory_management_control_operation[i];
    if (op == 0) {
      return IQZ264D_OK;
    }
    const int64_t pic_num_x =
        curr_pic_num - (static_cast<int64_t>(static_cast<uint32_t>(sh->difference_of_pic_nums_minus1[i])) + 1);
    switch (op) {
      case 1:
        // Finding no match is possible when the number lies in a frame number gap; nothing changes
        // then.
        for (int32_t k = 0; k < dpb->count; ++k) {
          FrameStore* fs = dpb->fs[k];
          if (fs != cur && fs->ref_mark == kMarkUsed && fs->long_mark == 0 &&
              fs->pic.pic_num == pic_num_x) {
            dpb_unmark(fs);
            break;
          }
        }
        break;
      case 2:
        for (int32_t k = 0; k < dpb->count; ++k) {
          FrameStore* fs = dpb->fs[k];
          if (fs != cur && fs->long_mark == kMarkUsed &&
              fs->pic.long_term_pic_num == sh->long_term_pic_num[i]) {
            dpb_unmark(fs);
          }
        }
        break;
      case 3: {
        const int32_t idx = sh->long_term_frame_idx[i];
        // The target is looked up before the previous holder of the index is unmarked, so that the
        // second loop can leave it out.
        FrameStore* target = nullptr;
        for (int32_t k = 0; k < dpb->count; ++k) {
          FrameStore* fs = dpb->fs[k];
          if (fs != cur && fs->ref_mark == kMarkUsed && fs->pic.is_long_term == 0 &&
              fs->pic.pic_num == pic_num_x) {
            target = fs;
            break;
          }
        }
        for (int32_t k = 0; k < dpb->count; ++k) {
          FrameStore* fs = dpb->fs[k];
          if (fs != cur && fs != target && fs->long_mark != 0 && fs->long_term_frame_idx == idx) {
            dpb_unmark(fs);
          }
        }
        if (target != nullptr) {
          SetLongTerm(target, idx);
        }
        break;
      }
      case 4: {
        common->MaxLongTermFrameIdx = static_cast<int32_t>(
            static_cast<int64_t>(static_cast<uint32_t>(sh->max_long_term_frame_idx_plus1[i])) - 1);
        // Lowering the maximum ends the use of frames whose index is now above it.
        for (int32_t k = 0; k < dpb->count; ++k) {
          FrameStore* fs = dpb->fs[k];
          if (fs != cur && fs->long_mark != 0 &&
              fs->long_term_frame_idx > common->MaxLongTermFrameIdx) {
            dpb_unmark(fs);
          }
        }
        break;
      }
      case 5: {
        common->MaxLongTermFrameIdx = -1;
        for (int32_t k = 0; k < dpb->count; ++k) {
          if (dpb->fs[k] != cur) {
            dpb_unmark(dpb->fs[k]);
          }
        }
        // Pictures before this one must be output first, although their order counts may be larger
        // than the 0 it gets below.
        common->flush = 1;
        // The picture now counts as frame 0 at order count 0.
        const int32_t temp = common->PicOrderCnt;
        // Both field counts move by the same amount and keep their distance: 40 and 41 with
        // PicOrderCnt 40 become 0 and 1.
        common->TopFieldOrderCnt -= temp;
        common->BottomFieldOrderCnt -= temp;
        common->PicOrderCnt = 0;
        cur->poc = 0;
        cur->frame_num = 0;
        cur->frame_num_wrap = 0;
        cur->pic.pic_num = 0;
        common->frame_num = 0;
        break;
      }
      case 6: {
        const int32_t idx = sh->long_term_frame_idx[i];
        for (int32_t k = 0; k < dpb->count; ++k) {
          FrameStore* fs = dpb->fs[k];
          if (fs != cur && fs->long_mark != 0 && fs->long_term_frame_idx == idx) {
            dpb_unmark(fs);
          }
        }
        // Also sets is_long_term, which tells store_pic_in_dpb to leave the marks of the current
        // picture alone.
        SetLongTerm(cur, idx);
        break;
      }
      default:
        break;
    }
  }
  return IQZ264D_ERR_BITSTREAM;
}

uint32_t store_pic_in_dpb(QZ264D_Decoder* dec, CommonState* common) {
  Dpb* dpb = dec->dpb;
  FrameStore* cur = common->current;
  const SliceHeader* sh = &dec->sh;
  if (common->nal_unit_type == kDpbNalIdr) {
    for (int32_t i = 0; i < dpb->count; ++i) {
      FrameStore* fs = dpb->fs[i];
      if (fs != cur) {
        dpb_unmark(fs);
        // Freed at once, so dpb_init_buffer can hand the store out again. Without the flag the
        // earlier pictures keep their status and are drained through flush.
        if (sh->no_output_of_prior_pics_flag != 0) {
          fs->status = kStatusFree;
        }
      }
    }
    cur->pic.is_reference = 1;
    cur->ref_mark = kMarkUsed;
    if (sh->long_term_reference_flag != 0) {
      // An IDR picture kept long-term takes index 0, which also becomes the maximum; otherwise -1
      // means that no long-term index is allowed.
      SetLongTerm(cur, 0);
      common->MaxLongTermFrameIdx = 0;
    } else {
      cur->pic.is_long_term = 0;
      cur->long_mark = 0;
      common->MaxLongTermFrameIdx = -1;
    }
    common->flush = 1;
    return IQZ264D_OK;
  }
  if (cur->pic.is_reference != 0) {
    // Either the operations or the sliding window, never both: after the
    // operations the stream itself keeps within num_ref_frames.
    uint32_t ret = sh->adaptive_ref_pic_marking_mode_flag != 0 ? adaptive_memory_marking(dec, common, dpb, sh)
                                                                : sliding_window_process(dec, common, dpb);
    if (ret == IQZ264D_OK && sh->adaptive_ref_pic_marking_mode_flag != 0 && common->frame_num_gap_length > 0) {
      // The frames the standard infers for a gap would have pushed the
      // oldest short-term frames out by sliding windows.
      ret = sliding_window_process(dec, common, dpb);
    }
    // Returns before the current store gets its reference mark.
    if (ret != IQZ264D_OK) {
      return ret;
    }
  }
  // Skipped after operation 6, whose long-term marks would be erased here. A non-reference picture
  // ends up with both marks at 0.
  if (cur->pic.is_long_term == 0) {
    cur->ref_mark = cur->pic.is_reference != 0 ? kMarkUsed : 0;
    cur->long_mark = 0;
  }
  return IQZ264D_OK;
}

uint32_t get_decode_output(QZ264D_Decoder* dec, PictureRecord** pic) {
  Dpb* dpb = dec->dpb;
  CommonState* common = dec->common;
  if (dpb->count == 0) {
    return IQZ264D_ERR_BITSTREAM;
  }
  FrameStore* cur = common->current;
  FrameStore* chosen = nullptr;
  // While flushing, earlier pictures leave in order of their count and the current one is held
  // back. Example: with 4 and 6 waiting before an IDR picture, three calls return 4, 6 and the IDR
  // picture.
  if (common->flush != 0) {
    FrameStore* first = nullptr;
    int32_t pending = 0;
    for (int32_t i = 0; i < dpb->count; ++i) {
      FrameStore* fs = dpb->fs[i];
      if (fs == cur || (fs->status & kStatusOutput) != 0) {
        continue;
      }
      ++pending;
      if (first == nullptr || fs->poc < first->poc) {
        first = fs;
      }
    }
    if (pending > 1) {
      chosen = first;
    } else if (common->nal_unit_type != kDpbNalIdr) {
      // After operation 5 the flush ends with the last earlier picture, one call sooner than for
      // an IDR picture; the current picture then competes by order count in the normal branch.
      common->flush = 0;
      chosen = first != nullptr ? first : cur;
    } else if (first != nullptr) {
      chosen = first;
    } else {
      common->flush = 0;
      chosen = cur;
    }
  } else {
    // Normal case: the smallest order count not yet output wins, the current picture included.
    // Stores whose plane pointers are still null hold no picture and are passed over.
    for (int32_t i = 0; i < dpb->count; ++i) {
      FrameStore* fs = dpb->fs[i];
      if ((fs->status & kStatusOutput) != 0 || (fs != cur && fs->pic.y == nullptr)) {
        continue;
      }
      if (chosen == nullptr || fs->poc < chosen->poc) {
        chosen = fs;
      }
    }
  }
  if (chosen == nullptr || chosen->pic.y == nullptr) {
    // With nothing left to output the current picture is returned, even if it was output before.
    chosen = cur;
  }
  if (chosen == nullptr) {
    bool any_free = false;
    for (int32_t i = 0; i < dpb->count; ++i) {
      any_free = any_free || (dpb->fs[i]->ref_mark == 0 && dpb->fs[i]->status == kStatusFree);
    }
    if (!any_free) {
      // Without a current picture the call fails, but when no store is free it first unmarks the
      // oldest short-term reference.
      FrameStore* victim = SmallestWrap(dpb, nullptr, false);
      if (victim != nullptr) {
        dpb_unmark(victim);
      }
    }
    return IQZ264D_ERR_BITSTREAM;
  }
  // Keeps later calls from choosing this picture again until dpb_init_pic clears the status. The
  // returned record lies inside the store, so it holds this picture only until the store is
  // reused.
  chosen->status |= kStatusOutput;
  *pic = &chosen->pic;
  return IQZ264D_OK;
}

}  // namespace qz264d
