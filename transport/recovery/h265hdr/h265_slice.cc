// Slice layer of the H.265 header decoder: slice segment headers, picture
// order count, reference picture sets against the sample-less picture
// store, reference picture lists and the output choice.
//
// POC arithmetic on stream values is done in 64 bits or with unsigned
// wrap-around so that no stream can drive a signed overflow.
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "transport/recovery/h265hdr/iqz265d_ref_internal.h"

namespace h265hdr {
namespace {

// Turns one slice segment into the caller's output record by running a chain of readers over one
// shared bit reader, each step stopping the chain with a nonzero code. The steps pass their
// results through H265RefDecObj: active parameter sets, header fields, reference subsets, lists
// and the picture store. For a first segment, order count, subsets and lists are worked out
// against the store as the previous pictures left it, and only then does StartPicture change the
// store. Later segments lean on the picture already started, and dependent ones also on the header
// fields of the independent segment before them. ResetPictureState sets the state a fresh stream
// starts from, and OutputPicture hands out one waiting picture per call.
constexpr uint32_t kSliceB = 0;
constexpr uint32_t kSliceP = 1;
constexpr uint32_t kSliceI = 2;
// Placeholder slot for the picture being decoded, needed because the lists are built before that
// picture has a slot. StartPicture swaps in the real index; until then an entry with this value
// must not be used to index the store.
constexpr uint8_t kCurrentPictureSlot = 0xFF;

// Adds in unsigned arithmetic, where overflow wraps instead of being undefined. A negative delta
// works through its two's complement form: 5 plus -3 gives 2, while INT32_MAX plus 1 becomes
// INT32_MIN.
int32_t WrapAdd(int32_t a, int64_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(static_cast<uint64_t>(b)));
}

// Number of store entries that take part in the searches, the marking and the slot allocation.
// With iMaxRefNum at 4, slots 0 to 5 are scanned. All loops over the store have to use this same
// bound, or a picture could be placed where the searches do not look.
uint32_t NumSlots(const H265RefDecObj* obj) { return static_cast<uint32_t>(obj->iMaxRefNum) + 2; }

// Appends one entry and leaves the list untouched when it is full, so the count can't pass
// kSubsetEntries. DeriveSubsets turns the false into a refused slice.
bool AddEntry(RefList& list, int32_t poc, uint8_t longTerm, uint8_t slot) {
  if (list.count >= static_cast<uint32_t>(kSubsetEntries)) {
    return false;
  }
  list.entry[list.count++] = RefEntry{poc, longTerm, slot};
  return true;
}

// Looks for a reference picture by its full order count. The sequence counter has to match as
// well, because order counts restart with each new sequence and an older picture may carry the
// same value. Returns the slot, or -1 when nothing matches.
int32_t FindShortTerm(const H265RefDecObj* obj, int32_t poc) {
  for (uint32_t s = 0; s < NumSlots(obj); ++s) {
    const Picture& p = obj->store[s];
    if (p.cvsCounter == obj->cvsCounter && (p.marking & kUsedForReference) != 0 && p.poc == poc &&
        p.layer == obj->nuhLayerId) {
      return static_cast<int32_t>(s);
    }
  }
  return -1;
}

// Looks for a long-term reference either by full order count or by its low bits, depending on
// whether the slice sent the MSB part. When several pictures share the same low bits, the lowest
// slot wins. Returns -1 when nothing matches.
int32_t FindLongTerm(const H265RefDecObj* obj, int32_t pocLt, bool msbPresent, uint32_t maxLsb) {
  for (uint32_t s = 0; s < NumSlots(obj); ++s) {
    const Picture& p = obj->store[s];
    if (p.cvsCounter != obj->cvsCounter || (p.marking & kUsedForReference) == 0 ||
        p.layer != obj->nuhLayerId) {
      continue;
    }
    // maxLsb is a power of two, so maxLsb - 1 masks the low bits. With maxLsb 16, a picture with
    // order count 37 is compared as 5 when only the LSBs are known.
    const int32_t value =
        msbPresent ? p.poc : static_cast<int32_t>(static_cast<uint32_t>(p.poc) & (maxLsb - 1));
    if (value == pocLt) {
      return static_cast<int32_t>(s);
    }
  }
  return -1;
}

// Builds the five subsets of the slice from its sets and the store. False
// when a subset would exceed its fixed capacity.
bool DeriveSubsets(H265RefDecObj* obj, const StRps& rps, int32_t picPoc, uint32_t maxLsb) {
  for (RefList& l : obj->subsets) {
    l.count = 0;
  }
  // Once an entry does not fit, this flag ends all three loops, so the subsets may be left partly
  // filled. The caller must drop the slice on false.
  bool fits = true;
  for (int32_t i = 0; i < rps.num_negative_pics && fits; ++i) {
    // Short-term deltas are relative to the current picture: with order count 20 and a delta of
    // -4, the target is 16.
    const int32_t target = WrapAdd(picPoc, rps.delta_poc_s0[i]);
    const int32_t slot = FindShortTerm(obj, target);
    // Pictures the current one may not use, but which later pictures still may, go to kStFoll.
    // They need an entry too, because StartPicture takes the reference mark from every slot that
    // no subset names.
    RefList& l = obj->subsets[rps.used_s0[i] != 0 ? kStCurrBefore : kStFoll];
    // The entry keeps the computed order count even when the search found no picture; the slot is
    // then 0, since -1 does not fit the unsigned slot field.
    fits = AddEntry(l, target, 0, static_cast<uint8_t>(slot < 0 ? 0 : slot));
  }
  for (int32_t i = 0; i < rps.num_positive_pics && fits; ++i) {
    const int32_t target = WrapAdd(picPoc, rps.delta_poc_s1[i]);
    const int32_t slot = FindShortTerm(obj, target);
    RefList& l = obj->subsets[rps.used_s1[i] != 0 ? kStCurrAfter : kStFoll];
    fits = AddEntry(l, target, 0, static_cast<uint8_t>(slot < 0 ? 0 : slot));
  }
  const SliceHeader& sh = obj->slice;
  // Both counts are zeroed by SetIndependentDefaults, so a slice without long-term syntax skips
  // the loop below.
  const uint32_t numLt = sh.num_long_term_sps + sh.num_long_term_pics;
  for (uint32_t i = 0; i < numLt && fits; ++i) {
    int32_t slot = FindLongTerm(obj, sh.poc_lt[i], sh.delta_poc_msb_present_flag[i] != 0, maxLsb);
    if (slot < 0) {
      slot = 0;
    }
    RefList& l = obj->subsets[sh.used_by_curr_pic_lt[i] != 0 ? kLtCurr : kLtFoll];
    // Unlike the short-term entries, this one takes the order count from the stored picture,
    // because poc_lt may hold only the low bits.
    fits = AddEntry(l, obj->store[slot].poc, 1, static_cast<uint8_t>(slot));
  }
  // Only the three subsets the current picture can predict from are counted; pictures kept just
  // for later ones do not clear the flag. IDR pictures never get here and keep the 0 that
  // ReadSliceStart wrote.
  obj->noCurrentReference = (obj->subsets[kStCurrBefore].count == 0 &&
                             obj->subsets[kStCurrAfter].count == 0 &&
                             obj->subsets[kLtCurr].count == 0)
                                ? 1
                                : 0;
  return fits;
}

// Fills `temp` with `count` entries by repeating the given subsets in
// order (and the current picture when `withCurrent`). False when there is
// nothing to repeat.
bool FillTemp(const H265RefDecObj* obj, const Subset* order, int n, bool withCurrent, int32_t picPoc,
              uint32_t count, RefEntry* temp) {
  uint32_t available = withCurrent ? 1 : 0;
  for (int k = 0; k < n; ++k) {
    available += obj->subsets[order[k]].count;
  }
  // Without this check the loop below would never advance idx and would not end.
  if (available == 0) {
    return false;
  }
  uint32_t idx = 0;
  // Cycles through the subsets until count entries are written. With one picture A in the first
  // subset, one picture B in the second and a count of 5, the result is A B A B A. The bound is
  // tested at each level because the count can be reached in the middle of a subset.
  while (idx < count) {
    for (int k = 0; k < n && idx < count; ++k) {
      const RefList& l = obj->subsets[order[k]];
      for (uint32_t i = 0; i < l.count && idx < count; ++i) {
        temp[idx++] = l.entry[i];
      }
    }
    if (withCurrent && idx < count) {
      // The current picture enters as a long-term entry and comes after all the subsets in each
      // round.
      temp[idx++] = RefEntry{picPoc, 1, kCurrentPictureSlot};
    }
  }
  return true;
}

// Builds list 0 and, for a B slice, list 1: FillTemp writes the candidates in default order, then
// the active entries are picked straight or through the list entries from the stream. Relies on
// ReadRefPicListsModification having checked those entries. False means the slice can't use its
// references.
bool BuildLists(H265RefDecObj* obj, uint32_t numPicTotalCurr, bool currPicRef, int32_t picPoc) {
  SliceHeader& sh = obj->slice;
  RefEntry temp[kSubsetEntries + 2];
  // List 0 prefers pictures before the current one in output order and list 1 those after it;
  // long-term pictures come last in both.
  static const Subset kOrder0[] = {kStCurrBefore, kStCurrAfter, kLtCurr};
  static const Subset kOrder1[] = {kStCurrAfter, kStCurrBefore, kLtCurr};
  for (int list = 0; list < (sh.slice_type == kSliceB ? 2 : 1); ++list) {
    const uint32_t active = list == 0 ? sh.num_ref_idx_l0_active : sh.num_ref_idx_l1_active;
    // The candidate list has to cover both uses: the first `active` positions for a straight copy,
    // and all numPicTotalCurr positions for modified lists, whose entries may name any of them.
    // With 2 active and 4 candidates, 4 are written.
    const uint32_t total = active > numPicTotalCurr ? active : numPicTotalCurr;
    if (!FillTemp(obj, list == 0 ? kOrder0 : kOrder1, 3, list == 0 && currPicRef, picPoc, total,
                  temp)) {
      return false;
    }
    RefList& out = list == 0 ? obj->refPicList0 : obj->refPicList1;
    const uint32_t modified =
        list == 0 ? sh.ref_pic_list_modification_flag_l0 : sh.ref_pic_list_modification_flag_l1;
    const uint32_t* entries = list == 0 ? sh.list_entry_l0 : sh.list_entry_l1;
    out.count = active;
    for (uint32_t i = 0; i < active; ++i) {
      // For example, candidates A B C with entries 2, 0 give the list C A; without modification
      // the first two would be A B.
      out.entry[i] = temp[modified != 0 ? entries[i] : i];
    }
  }
  if (sh.slice_type != kSliceB) {
    // A P slice must not keep the list 1 of an earlier B slice, since the check below walks both
    // lists.
    obj->refPicList1.count = 0;
  }
  RefList& l0 = obj->refPicList0;
  if (currPicRef) {
    // With current-picture referencing, the last active entry of list 0 has to be the picture
    // itself. Two active entries A B become A and the current picture. DecodeSliceSegment relies
    // on this position when it reports the order counts.
    RefEntry& last = l0.entry[l0.count - 1];
    if (last.slot != kCurrentPictureSlot) {
      last = RefEntry{picPoc, 1, kCurrentPictureSlot};
    }
    // The list now holds the placeholder slot, which the loop below could not look up in the
    // store.
    return true;
  }
  for (int list = 0; list < 2; ++list) {
    const RefList& l = list == 0 ? obj->refPicList0 : obj->refPicList1;
    for (uint32_t i = 0; i < l.count; ++i) {
      // A reference may not carry the current picture's own order count, and its slot must hold a
      // picture whose header was accepted; DecodeSliceSegment sets inUse to 1 for that.
      if (l.entry[i].poc == picPoc || obj->store[l.entry[i].slot].inUse != 1) {
        return false;
      }
    }
  }
  return true;
}

// delta_luma_weight and luma_offset of one entry of reference list `list`.
bool ReadLumaWeight(H265RefDecObj* obj, int list) {
  BitReader& r = obj->reader;
  // The value is read only to check it and to move the reader on. The offset follows directly in
  // the stream, so skipping either read would shift every later field.
  const int32_t weight = r.Se();
  if (weight < -128 || weight > 127) {
    if (list == 0) {
      H265_LOG(obj, 0,
               "IQZ265D_Decode : the value of delta_luma_weight_l0 is %d, when "
               "luma_weight_l0_flag is 1, delta_luma_weight_l0 should be in the range of "
               "-128~127!\n",
               weight);
    } else {
      H265_LOG(obj, 0,
               "IQZ265D_Decode : the value of delta_luma_weight_l1 is %d, when "
               "luma_weight_l1_flag is 1, delta_luma_weight_l1 should be in the range of "
               "-128~127!\n",
               weight);
    }
    return false;
  }
  const int32_t offset = r.Se();
  if (offset < -128 || offset > 127) {
    if (list == 0) {
      H265_LOG(obj, 0,
               "IQZ265D_Decode : the value of asLumaOffsetL0 is %d, when luma_weight_l0_flag "
               "is 1, asLumaOffsetL0 should be in the range of -128~127!\n",
               offset);
    } else {
      H265_LOG(obj, 0,
               "IQZ265D_Decode : the value of asLumaOffsetL1 is %d, when luma_weight_l1_flag "
               "is 1, asLumaOffsetL1 should be in the range of -128~127!\n",
               offset);
    }
    return false;
  }
  return true;
}

// delta_chroma_weight and delta_chroma_offset of both chroma components of
// one entry of reference list `list`.
bool ReadChromaWeights(H265RefDecObj* obj, int list) {
  BitReader& r = obj->reader;
  // Weight and offset alternate per component: first component weight, its offset, then the same
  // pair for the second. The first value out of range ends the parse.
  for (int j = 0; j < 2; ++j) {
    const int32_t weight = r.Se();
    if (weight < -128 || weight > 127) {
      if (list == 0) {
        H265_LOG(obj, 0,
                 "IQZ265D_Decode : the value of delta_chroma_weight_l0 is %d, when "
                 "chroma_weight_l0_flag is 1, delta_chroma_weight_l0 should be in the range "
                 "of -128~127!\n",
                 weight);
      } else {
        H265_LOG(obj, 0,
                 "IQZ265D_Decode : the value of delta_chroma_weight_l1 is %d, when "
                 "chroma_weight_l0_flag is 1, delta_chroma_weight_l1 should be in the range "
                 "of -128~127!\n",
                 weight);
      }
      return false;
    }
    const int32_t offset = r.Se();
    if (offset < -512 || offset > 511) {
      if (list == 0) {
        H265_LOG(obj, 0,
                 "IQZ265D_Decode : the value of delta_chroma_offset_l0 is %d, "
                 "delta_chroma_offset_l0 should be in the range of -512~511!\n",
                 offset);
      } else {
        H265_LOG(obj, 0,
                 "IQZ265D_Decode : the value of delta_chroma_offset_l1 is %d, "
                 "delta_chroma_offset_l1 should be in the range of -512~511!\n",
                 offset);
      }
      return false;
    }
  }
  return true;
}

// The luma and chroma weight flags of a list's n entries, then the weights
// they announce.
bool ReadListWeights(H265RefDecObj* obj, int list, uint32_t n) {
  BitReader& r = obj->reader;
  // The stream sends all luma flags, then all chroma flags, and only then the weights, so the
  // flags have to be kept until their entry's turn comes. A coded override limits n to 15.
  uint8_t lumaFlag[16];
  uint8_t chromaFlag[16];
  for (uint32_t i = 0; i < n; ++i) {
    lumaFlag[i] = static_cast<uint8_t>(r.Flag());
  }
  for (uint32_t i = 0; i < n; ++i) {
    chromaFlag[i] = static_cast<uint8_t>(r.Flag());
  }
  // For each entry the luma pair comes before the chroma pairs. An entry with both flags at 0
  // takes no bits here.
  for (uint32_t i = 0; i < n; ++i) {
    if (lumaFlag[i] != 0 && !ReadLumaWeight(obj, list)) {
      return false;
    }
    if (chromaFlag[i] != 0 && !ReadChromaWeights(obj, list)) {
      return false;
    }
  }
  return true;
}

// pred_weight_table(): the weight denominators and the weights of list 0
// and, in a B slice, list 1 (the values are checked, not kept).
bool ReadPredWeightTable(H265RefDecObj* obj) {
  BitReader& r = obj->reader;
  const SliceHeader& sh = obj->slice;
  const uint32_t lumaDenom = r.Ue();
  if (lumaDenom > 7) {
    H265_LOG(obj, 0, "IQZ265D_Decode : the value of luma_log2_weight_denom is %d, it should be in the range of 0~7!\n",
             static_cast<int32_t>(lumaDenom));
    return false;
  }
  // The chroma denominator is sent as a difference from the luma one: luma 5 and a delta of -2
  // give 3, while -6 gives -1 and is refused. The 64-bit sum keeps a very large delta from
  // overflowing before the check.
  const int64_t chromaDenom = static_cast<int64_t>(lumaDenom) + r.Se();
  if (chromaDenom < 0 || chromaDenom > 7) {
    // The sum can exceed INT32_MAX by up to 7, so it is capped for the 32-bit log argument.
    H265_LOG(obj, 0, "IQZ265D_Decode : the value of chroma_log2_weight_denom is %d, it should be in the range of 0~7!\n",
             static_cast<int32_t>(chromaDenom > 0x7FFFFFFF ? 0x7FFFFFFF : chromaDenom));
    return false;
  }
  for (int list = 0; list < (sh.slice_type == kSliceB ? 2 : 1); ++list) {
    const uint32_t n = list == 0 ? sh.num_ref_idx_l0_active : sh.num_ref_idx_l1_active;
    if (!ReadListWeights(obj, list, n)) {
      return false;
    }
  }
  return true;
}

// Keeps the order count that the next picture's MSBs are predicted from. It must run before
// StartPicture, while currentSlot and lastPicNalType still describe the previous picture.
void UpdatePrevTid0(H265RefDecObj* obj) {
  const uint32_t type = obj->nalUnitType;
  // An IDR picture restarts the count, and without a current slot there is no earlier picture to
  // take a value from.
  if (IsIdr(type) || obj->currentSlot < 0) {
    obj->prevTid0Poc = 0;
    return;
  }
  const Picture& last = obj->store[obj->currentSlot];
  const uint32_t lastType = obj->lastPicNalType;
  // Only a picture of temporal layer 0 that is neither of type kNalTrailN nor in the leading or
  // reserved group may be the anchor. Otherwise the older anchor stays, so a stream stripped of
  // such pictures still yields the same order counts.
  if (last.temporalId == 0 && lastType != kNalTrailN && !IsLeadingOrReservedN14(lastType)) {
    obj->prevTid0Poc = last.poc;
  }
}

// Picture order count of a first slice segment (64-bit; the caller
// refuses values outside 0..INT32_MAX).
int64_t DerivePoc(H265RefDecObj* obj, uint32_t lsb, uint32_t maxLsb) {
  UpdatePrevTid0(obj);
  const int64_t prev = obj->prevTid0Poc;
  const int64_t prevLsb = static_cast<int64_t>(static_cast<uint32_t>(obj->prevTid0Poc) & (maxLsb - 1));
  // Splits the anchor into low bits and the rest. With maxLsb 16 and an anchor of 30, prevLsb is
  // 14 and prevMsb is 16.
  const int64_t prevMsb = prev - prevLsb;
  const int64_t max = maxLsb;
  int64_t msb = prevMsb;
  // A drop of at least half the range means the low bits wrapped upwards. From anchor 30, an lsb
  // of 2 is 12 below 14, so the MSB part becomes 32 and the order count 34.
  if (lsb < prevLsb && prevLsb - lsb >= max / 2) {
    msb = prevMsb + max;
  } else if (lsb > prevLsb && lsb - prevLsb > max / 2) {
    // A rise of more than half the range means the picture lies before the wrap. From anchor 33,
    // whose low bits are 1, an lsb of 15 gives 16 + 15 = 31. From anchor 1 the same lsb gives -1,
    // which the caller refuses.
    msb = prevMsb - max;
  }
  const uint32_t type = obj->nalUnitType;
  if (IsIrap(type)) {
    // The pending flag is only read here and is cleared in StartPicture, so a header that fails in
    // between leaves the sequence start pending for the next picture.
    obj->noRaslOutputFlag = (obj->noRaslOutputPending != 0 || IsBlaOrIdr(type)) ? 1 : 0;
    if (obj->noRaslOutputFlag != 0) {
      // A random access picture that starts a sequence has nothing to predict from, so its order
      // count is just the coded lsb.
      msb = 0;
    }
  } else if (obj->noRaslOutputPending != 0) {
    obj->noRaslOutputFlag = 1;
  }
  return msb + lsb;
}

// Gives the new picture a slot: opens a new sequence if one is due, updates the marks of the
// stored pictures, frees room and fills in the entry. The subsets must already be derived, because
// they decide which pictures stay references. On failure currentSlot is -1.
void StartPicture(H265RefDecObj* obj, bool currPicRef) {
  const uint32_t type = obj->nalUnitType;
  const uint32_t slots = NumSlots(obj);
  obj->lastPicNalType = type;
  if (IsIrap(type) || obj->noRaslOutputPending != 0) {
    if (obj->noRaslOutputPending != 0 || IsBlaOrIdr(type)) {
      obj->noRaslOutputPending = 0;
      obj->noRaslOutputFlag = 1;
      // From here on the searches no longer match pictures of the earlier sequence, even where the
      // order counts are equal.
      ++obj->cvsCounter;
      // A full clear also drops pictures still waiting for output. Otherwise they lose only the
      // reference mark, and OutputPicture can still hand them out.
      const bool clearAll = obj->slice.no_output_of_prior_pics_flag == 1 || type == kNalCra;
      for (uint32_t s = 0; s < slots; ++s) {
        obj->store[s].marking = clearAll ? 0 : (obj->store[s].marking & ~kUsedForReference);
      }
    } else {
      obj->noRaslOutputFlag = 0;
    }
  }
  uint32_t marking = kUsedForReference | (obj->slice.pic_output_flag != 0 ? kNeededForOutput : 0);
  // RASL pictures may refer to pictures from before the random access point, which are absent when
  // decoding starts there. Such a picture gets no marks, so it is neither output nor used as a
  // reference, and its slot is free again for the next picture.
  if (IsRasl(type) && obj->noRaslOutputFlag == 1) {
    marking = 0;
  }
  // A picture that none of the five subsets names can't be referenced any more. For an IDR picture
  // the subsets are empty, so every stored picture loses the mark. The output mark is not touched
  // here.
  for (uint32_t s = 0; s < slots; ++s) {
    bool named = false;
    for (const RefList& l : obj->subsets) {
      for (uint32_t i = 0; i < l.count && !named; ++i) {
        named = l.entry[i].slot == s;
      }
    }
    if (!named) {
      obj->store[s].marking &= ~kUsedForReference;
    }
  }
  bool allTaken = true;
  for (uint32_t s = 0; s < slots; ++s) {
    // A slot not confirmed as in use, such as one whose header failed after the slot was taken, is
    // wiped, which also clears its marks and makes it free.
    if (obj->store[s].inUse != 1) {
      std::memset(&obj->store[s], 0, sizeof(Picture));
    }
    if (obj->store[s].inUse != 1 || obj->store[s].marking == 0) {
      allTaken = false;
    }
  }
  // With every slot in use and still marked, slot 0 is given up so that the search below finds a
  // place.
  if (allTaken) {
    std::memset(&obj->store[0], 0, sizeof(Picture));
  }
  obj->currentSlot = -1;
  // A slot is free when it has neither mark, that is, when it is no longer a reference and no
  // longer waits for output. The lowest such slot is taken.
  for (uint32_t s = 0; s < slots; ++s) {
    if (obj->store[s].marking == 0) {
      obj->currentSlot = static_cast<int32_t>(s);
      break;
    }
  }
  if (obj->currentSlot < 0) {
    return;
  }
  Picture& p = obj->store[obj->currentSlot];
  // Without current-picture referencing the entry stays unconfirmed until DecodeSliceSegment has
  // accepted the whole header. With it, the picture is already its own reference.
  p.inUse = currPicRef ? 1 : 0;
  p.marking = marking;
  p.cvsCounter = obj->cvsCounter;
  p.temporalId = obj->temporalId;
  p.layer = 0;
  p.poc = obj->currentPoc;
  p.lowestSliceType = 2;
  if (currPicRef) {
    // The lists were built before the slot was known; their placeholder entries now get the real
    // index.
    for (RefList* l : {&obj->refPicList0, &obj->refPicList1}) {
      for (uint32_t i = 0; i < l->count; ++i) {
        if (l->entry[i].slot == kCurrentPictureSlot) {
          l->entry[i].slot = static_cast<uint8_t>(obj->currentSlot);
        }
      }
    }
  }
}

// Logs at level 0 and returns from the calling function, so it works only where `obj` is in scope
// and the return type takes the slice error code. The do-while wrapper makes it a single statement
// after an if.
#define SLICE_FAIL(...)            \
  do {                             \
    H265_LOG(obj, 0, __VA_ARGS__); \
    return IQZ265DREF_ERR_SLICE;      \
  } while (0)

// The steps below read one part of slice_segment_header() each, in stream
// order; each answers 0 or a failure code after its log line.

// first_slice_segment_in_pic_flag and no_output_of_prior_pics_flag, after
// clearing what every header starts without.
uint32_t ReadSliceStart(H265RefDecObj* obj) {
  BitReader& r = obj->reader;
  SliceHeader& sh = obj->slice;
  // An IDR header carries no order count, so the value set here is the one such a picture keeps.
  obj->currentPoc = 0;
  obj->refPicList0.count = 0;
  obj->noCurrentReference = 0;
  sh.dependent_slice_segment_flag = 0;

  sh.first_slice_segment_in_pic_flag = r.Flag();
  if (sh.first_slice_segment_in_pic_flag != 0) {
    // A new picture voids both markers at once. If its first header fails, later segments can't
    // attach to a half-read picture; the markers come back only after the matching parts have
    // succeeded.
    obj->picStarted = 0;
    obj->independentHeaderValid = 0;
  } else if (obj->picStarted != 0 && obj->temporalId != obj->picTemporalId) {
    SLICE_FAIL("IQZ265D_Decode : the value of nuh_temporal_id is %d, it is not equal to "
               "firstSliceSegment nuh_temporal_id!\n",
               static_cast<int32_t>(obj->temporalId));
  }
  // Only random access pictures carry this bit, so reading it for other types would shift the rest
  // of the header.
  if (IsIrap(obj->nalUnitType)) {
    sh.no_output_of_prior_pics_flag = r.Flag();
  }
  return 0;
}

// slice_pic_parameter_set_id: makes that PPS, its SPS and their VPS the
// active sets.
uint32_t ActivateParameterSets(H265RefDecObj* obj) {
  const uint32_t ppsId = obj->reader.Ue();
  // Checked before the index is used, and done unsigned, so a huge coded id is caught by the same
  // comparison.
  if (ppsId > static_cast<uint32_t>(obj->iMaxPPSNum) - 1) {
    SLICE_FAIL("IQZ265D_Decode : the value of slice_pic_parameter_set_id is %d, it should be in "
               "the range of 0~(iMaxPPSNum - 1)!\n",
               static_cast<int32_t>(ppsId));
  }
  Pps* pps = &obj->pstPPSList[ppsId];
  if (pps->valid == 0) {
    SLICE_FAIL("IQZ265D_Decode : The ID of PPS that current SliceHeader refered is %d, which is not "
               "exist!\n",
               static_cast<int32_t>(ppsId));
  }
  // The active sets are pointers into the parameter set tables, not copies. The PPS names the SPS
  // and the SPS names the VPS, so they have to be resolved in this order.
  obj->activePps = pps;
  Sps* sps = &obj->pstSPSList[pps->pps_seq_parameter_set_id];
  if (sps->valid == 0) {
    SLICE_FAIL("IQZ265D_Decode : The ID of SPS that current Slice refered is %d, which is not "
               "exist!\n",
               static_cast<int32_t>(pps->pps_seq_parameter_set_id));
  }
  obj->activeSps = sps;
  Vps* vps = &obj->pstVPSList[sps->sps_video_parameter_set_id];
  if (vps->valid == 0) {
    SLICE_FAIL("IQZ265D_Decode : The ID of VPS that current Slice refered is %d, which is not "
               "exist!\n",
               static_cast<int32_t>(sps->sps_video_parameter_set_id));
  }
  obj->activeVps = vps;
  // The highest temporal layer is the one the SPS allows, so no layers are left out.
  obj->highestTid = sps->sps_max_sub_layers_minus1;
  return 0;
}

// dependent_slice_segment_flag and slice_segment_address of a segment that
// does not start its picture.
uint32_t ReadSegmentAddress(H265RefDecObj* obj, bool* dependent) {
  BitReader& r = obj->reader;
  SliceHeader& sh = obj->slice;
  const Pps* pps = obj->activePps;
  const Sps* sps = obj->activeSps;
  // The flag is coded only if the PPS allows dependent segments; otherwise the 0 from
  // ReadSliceStart stands.
  if (pps->dependent_slice_segments_enabled_flag != 0) {
    sh.dependent_slice_segment_flag = r.Flag();
  }
  // One factor is widened first so that the product is formed in 64 bits.
  const uint64_t picSizeInCtbs =
      static_cast<uint64_t>(sps->pic_width_in_ctbs) * sps->pic_height_in_ctbs;
  // The field is just wide enough for the last address, so it can also express values past the
  // end. A picture of 20 by 12 CTBs has 240 addresses and uses 8 bits; 240 to 255 must be refused.
  sh.slice_segment_address = r.U64(CeilLog2(picSizeInCtbs));
  if (sh.slice_segment_address >= picSizeInCtbs) {
    SLICE_FAIL(
        "IQZ265D_Decode : the value of slice_segment_address is %d, it should be less "
        "than PicSizeInCtbsY,whose value is %d !\n",
        static_cast<int32_t>(sh.slice_segment_address), static_cast<int32_t>(picSizeInCtbs));
  }
  *dependent = sh.dependent_slice_segment_flag != 0;
  if (*dependent) {
    // A dependent segment repeats none of the slice fields and would work with stale values if the
    // independent header before it had failed.
    if (obj->independentHeaderValid == 0) {
      SLICE_FAIL("IQZ265D_Decode : the independent slice segment header is invalid !\n");
    }
  } else {
    // Cleared until ReadIndependentHeader gets to its end, so a failure on the way also blocks the
    // dependent segments that follow.
    obj->independentHeaderValid = 0;
  }
  return 0;
}

// What an independent header leaves out takes the PPS defaults or is off.
void SetIndependentDefaults(SliceHeader& sh, const Pps& pps) {
  // Must run before the conditional reads: each of these fields is coded only under some flag, and
  // without the reset a slice would inherit the value of the one before it.
  sh.pic_output_flag = 1;
  sh.num_ref_idx_l0_active = pps.num_ref_idx_l0_default_active;
  sh.num_ref_idx_l1_active = pps.num_ref_idx_l1_default_active;
  sh.slice_deblocking_filter_disabled_flag = pps.pps_deblocking_filter_disabled_flag;
  sh.slice_beta_offset_div2 = pps.pps_beta_offset_div2;
  sh.slice_tc_offset_div2 = pps.pps_tc_offset_div2;
  sh.num_entry_point_offsets = 0;
  sh.slice_temporal_mvp_enabled_flag = 0;
  sh.slice_sao_luma_flag = 0;
  sh.slice_sao_chroma_flag = 0;
  sh.slice_cb_qp_offset = 0;
  sh.slice_cr_qp_offset = 0;
  sh.collocated_from_l0_flag = 1;
  sh.collocated_ref_idx = 0;
  sh.ref_pic_list_modification_flag_l0 = 0;
  sh.ref_pic_list_modification_flag_l1 = 0;
  sh.deblocking_filter_override_flag = 0;
  sh.num_long_term_sps = 0;
  sh.num_long_term_pics = 0;
}

// The extra header bits (skipped) and slice_type, which must be I for a
// random access point or a one-picture buffer without current-picture
// referencing.
uint32_t ReadSliceType(H265RefDecObj* obj, bool currPicRef) {
  BitReader& r = obj->reader;
  SliceHeader& sh = obj->slice;
  const Sps* sps = obj->activeSps;
  r.Skip(obj->activePps->num_extra_slice_header_bits);
  sh.slice_type = r.Ue();
  if (sh.slice_type > 2) {
    SLICE_FAIL(
        "IQZ265D_Decode : the value of slice_type is %d, it should be in the range of "
        "0~2!\n",
        static_cast<int32_t>(sh.slice_type));
  }
  // A buffer of one picture holds only the current one, so there is nothing to predict from.
  // Current-picture referencing lifts the rule, because the picture can then serve as its own
  // reference.
  const bool mustBeIntra = IsIrap(obj->nalUnitType) ||
                           sps->temporal_layer[obj->temporalId].sps_max_dec_pic_buffering == 1;
  if (mustBeIntra && obj->nuhLayerId == 0 && !currPicRef && sh.slice_type != kSliceI) {
    SLICE_FAIL("IQZ265D_Decode : the value of slice_type is %d, it should be equal to 2!\n",
               static_cast<int32_t>(sh.slice_type));
  }
  obj->segmentLowestSliceType = sh.slice_type;
  return 0;
}

// slice_pic_order_cnt_lsb and the picture's order count: derived for the
// first segment, the started picture's for the others.
uint32_t ReadPictureOrderCount(H265RefDecObj* obj, bool first, uint32_t maxLsb, int32_t* picPoc) {
  SliceHeader& sh = obj->slice;
  sh.slice_pic_order_cnt_lsb = obj->reader.U(obj->activeSps->log2_max_pic_order_cnt_lsb);
  if (first) {
    const int64_t poc = DerivePoc(obj, sh.slice_pic_order_cnt_lsb, maxLsb);
    // DerivePoc works in 64 bits, so this check sees the true result before it is narrowed to the
    // 32-bit field.
    if (poc < 0 || poc > INT32_MAX) {
      SLICE_FAIL(
          "IQZ265D_Decode : the first slice segment in pic is not valid, the poc should "
          "not less than 0!\n");
    }
    obj->currentPoc = static_cast<int32_t>(poc);
    *picPoc = obj->currentPoc;
    return 0;
  }
  // Later segments trust the order count stored with the started picture and do not derive it
  // again; by now the anchor logic would see this picture as the previous one.
  if (obj->picStarted == 0 || obj->currentSlot < 0) {
    SLICE_FAIL(
        "IQZ265D_Decode : the first slice segment in pic is not valid, can't get the "
        "poc!\n");
  }
  *picPoc = obj->store[obj->currentSlot].poc;
  if (*picPoc < 0) {
    SLICE_FAIL(
        "IQZ265D_Decode : the first slice segment in pic is not valid, the poc should "
        "not less than 0!\n");
  }
  return 0;
}

// short_term_ref_pic_set_sps_flag with the slice's own short-term set or
// the index of one of the SPS's sets.
uint32_t ReadShortTermRefSet(H265RefDecObj* obj, const StRps** rps) {
  BitReader& r = obj->reader;
  SliceHeader& sh = obj->slice;
  Sps* sps = obj->activeSps;
  sh.short_term_ref_pic_set_sps_flag = r.Flag();
  if (sh.short_term_ref_pic_set_sps_flag == 0) {
    // The slice's own set is parsed into the entry just behind the SPS's sets. The next slice that
    // sends its own set overwrites it, so the returned pointer is good only for this header.
    if (!ReadStRps(obj, sps, sps->num_short_term_ref_pic_sets, true)) {
      return IQZ265DREF_ERR_SLICE;
    }
    *rps = &sps->st_rps[sps->num_short_term_ref_pic_sets];
    return 0;
  }
  if (sps->num_short_term_ref_pic_sets == 0) {
    SLICE_FAIL(
        "IQZ265D_Decode : the value of colour_plane_id is %d, it should be equal to 0 "
        "when num_short_term_ref_pic_sets is equal to 0!\n",
        1);
  }
  // The index width is rounded up: 5 sets need 3 bits, and the values 5 to 7 that also fit have to
  // be refused below.
  sh.short_term_ref_pic_set_idx = r.U(CeilLog2(sps->num_short_term_ref_pic_sets));
  if (sh.short_term_ref_pic_set_idx >= sps->num_short_term_ref_pic_sets) {
    SLICE_FAIL(
        "IQZ265D_Decode : the value of short_term_ref_pic_set_idx is %d, it should be "
        "less than num_short_term_ref_pic_sets!\n",
        static_cast<int32_t>(sh.short_term_ref_pic_set_idx));
  }
  *rps = &sps->st_rps[sh.short_term_ref_pic_set_idx];
  return 0;
}

// The long-term pictures: their counts, then per picture an SPS candidate
// or an explicit LSB, the used flag and the MSB cycle, giving PocLsbLt or
// the full order count.
uint32_t ReadLongTermRefs(H265RefDecObj* obj, int32_t picPoc, uint32_t maxLsb) {
  BitReader& r = obj->reader;
  SliceHeader& sh = obj->slice;
  const Sps* sps = obj->activeSps;
  // Here the SPS field holds the buffer size itself; one place is kept for the current picture,
  // which leaves this many for references.
  const uint32_t dpbMinus1 =
      sps->temporal_layer[sps->sps_max_sub_layers_minus1].sps_max_dec_pic_buffering - 1;
  if (sps->num_long_term_ref_pics_sps > 0) {
    sh.num_long_term_sps = r.Ue();
    if (sh.num_long_term_sps > sps->num_long_term_ref_pics_sps) {
      SLICE_FAIL(
          "IQZ265D_Decode : the value of num_long_term_sps is %d, it should be in the "
          "range of 0~num_long_term_ref_pics_sps!\n",
          static_cast<int32_t>(sh.num_long_term_sps));
    }
  }
  sh.num_long_term_pics = r.Ue();
  // Each count is checked alone before the two are added, so a huge coded value can't wrap the sum
  // and slip past the total limit.
  if (sh.num_long_term_pics > dpbMinus1) {
    SLICE_FAIL(
        "IQZ265D_Decode : the value of num_long_term_pics is %d, it should not be "
        "bigger than sps_max_dec_pic_buffering_minus1[sps_max_sub_layers_minus1]!\n",
        static_cast<int32_t>(sh.num_long_term_pics));
  }
  const uint32_t numLt = sh.num_long_term_sps + sh.num_long_term_pics;
  if (numLt > dpbMinus1) {
    SLICE_FAIL(
        "IQZ265D_Decode : the value of uiNumLtRps is %d, it should not be bigger than "
        "sps_max_dec_pic_buffering_minus1[sps_max_sub_layers_minus1]!\n",
        static_cast<int32_t>(numLt));
  }
  uint64_t deltaMsbCycle = 0;
  for (uint32_t i = 0; i < numLt; ++i) {
    uint32_t pocLsb = 0;
    if (i < sh.num_long_term_sps) {
      uint32_t ltIdx = 0;
      // With a single candidate no index is sent and 0 is the only choice.
      if (sps->num_long_term_ref_pics_sps > 1) {
        ltIdx = r.U(CeilLog2(sps->num_long_term_ref_pics_sps));
      }
      if (ltIdx > sps->num_long_term_ref_pics_sps - 1) {
        SLICE_FAIL(
            "IQZ265D_Decode : the value of lt_idx_sps is %d, it should be in the range "
            "of 0~num_long_term_ref_pics_sps-1!\n",
            static_cast<int32_t>(ltIdx));
      }
      pocLsb = sps->lt_ref_pic_poc_lsb_sps[ltIdx];
      sh.used_by_curr_pic_lt[i] = sps->used_by_curr_pic_lt_sps_flag[ltIdx];
    } else {
      pocLsb = r.U(sps->log2_max_pic_order_cnt_lsb);
      sh.used_by_curr_pic_lt[i] = static_cast<uint8_t>(r.Flag());
    }
    sh.delta_poc_msb_present_flag[i] = static_cast<uint8_t>(r.Flag());
    uint32_t cycle = 0;
    if (sh.delta_poc_msb_present_flag[i] != 0) {
      cycle = r.Ue();
    }
    // The cycles are coded as differences that add up, but the SPS candidates and the explicit
    // pictures form separate chains. Cycles 1, 2 in one chain mean 1 and 3, and the first explicit
    // picture starts anew. An entry without the flag adds 0 and passes the sum on.
    deltaMsbCycle = (i == 0 || i == sh.num_long_term_sps) ? cycle : deltaMsbCycle + cycle;
    int32_t pocLt = static_cast<int32_t>(pocLsb);
    if (sh.delta_poc_msb_present_flag[i] != 0) {
      const uint32_t picLsb = static_cast<uint32_t>(picPoc) & (maxLsb - 1);
      // Drops the current low bits, adds the coded ones and steps back whole LSB periods. With
      // picPoc 37, maxLsb 16, pocLsb 12 and a cycle of 1 this is 37 - 5 + 12 - 16 = 28. Unsigned
      // arithmetic lets extreme values wrap.
      pocLt = static_cast<int32_t>(static_cast<uint32_t>(picPoc) - picLsb + pocLsb -
                                   static_cast<uint32_t>(deltaMsbCycle * maxLsb));
    }
    sh.poc_lt[i] = pocLt;
  }
  return 0;
}

// Order count, short- and long-term sets and the temporal MVP switch of a
// slice outside an IDR picture; then the five reference picture subsets.
uint32_t ReadReferencePictureSets(H265RefDecObj* obj, bool first, uint32_t maxLsb) {
  const Sps* sps = obj->activeSps;
  int32_t picPoc = 0;
  // Comes first in the stream and also in need: both the long-term order counts and the subsets
  // are computed from picPoc.
  uint32_t code = ReadPictureOrderCount(obj, first, maxLsb, &picPoc);
  if (code != 0) {
    return code;
  }
  const StRps* rps = nullptr;
  code = ReadShortTermRefSet(obj, &rps);
  if (code != 0) {
    return code;
  }
  if (sps->long_term_ref_pics_present_flag != 0) {
    code = ReadLongTermRefs(obj, picPoc, maxLsb);
    if (code != 0) {
      return code;
    }
  }
  if (sps->sps_temporal_mvp_enabled_flag != 0) {
    obj->slice.slice_temporal_mvp_enabled_flag = obj->reader.Flag();
  }
  // Takes no bits, but needs the short-term set and the poc_lt values, so it has to follow both
  // reads.
  if (!DeriveSubsets(obj, *rps, picPoc, maxLsb)) {
    SLICE_FAIL(
        "IQZ265D_Decode : the reference picture set has more than 15 pictures in one "
        "subset!\n");
  }
  return 0;
}

// NumPicTotalCurr of a P or B slice: the current subsets, and the picture
// itself with current-picture referencing.
uint32_t CountCurrentReferences(H265RefDecObj* obj, bool currPicRef, uint32_t* numPicTotalCurr) {
  const uint32_t type = obj->nalUnitType;
  uint32_t total = obj->subsets[kStCurrBefore].count + obj->subsets[kStCurrAfter].count +
                   obj->subsets[kLtCurr].count;
  // Only logged, at level 1; the slice is still decoded.
  if (IsDefinedIrap(type) && total > 0) {
    H265_LOG(obj, 1,
             "IQZ265D_Decode : The NALU Type is %d, the variable NumPocTotalCurr should be "
             "equal to 0!\n",
             static_cast<int32_t>(type));
  }
  // The limit applies to stored pictures only. The current picture is added afterwards, so the
  // total can reach iMaxRefNum + 1.
  if (total > static_cast<uint32_t>(obj->iMaxRefNum)) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : The value of RefPic is %d, should be less than or equal to %d!\n",
             static_cast<int32_t>(total), obj->iMaxRefNum);
    return IQZ265DREF_ERR_MAX_REF_NUM;
  }
  if (currPicRef) {
    ++total;
  }
  // A P or B slice with nothing to predict from is refused. Past this point the total is at least
  // 1, which the list construction depends on.
  if (total < 1) {
    SLICE_FAIL(
        "IQZ265D_Decode : the value of NumPocTotalCurr is %d, it should be greater than "
        "or equal to 1!\n",
        static_cast<int32_t>(total));
  }
  *numPicTotalCurr = total;
  return 0;
}

// num_ref_idx_active_override_flag with the active reference counts.
uint32_t ReadActiveRefCounts(H265RefDecObj* obj) {
  BitReader& r = obj->reader;
  SliceHeader& sh = obj->slice;
  // Without an override the PPS defaults from SetIndependentDefaults stay in force.
  if (r.Flag() == 0) {  // num_ref_idx_active_override_flag
    return 0;
  }
  const uint32_t l0 = r.Ue();
  if (l0 > 14) {
    SLICE_FAIL(
        "IQZ265D_Decode : the value of num_ref_idx_l0_active is %d, it should be in "
        "the range of 1~15!\n",
        static_cast<int32_t>(l0 + 1));
  }
  // The stream codes the count minus one, so 0 means one active entry and the highest accepted
  // value, 14, means 15.
  sh.num_ref_idx_l0_active = l0 + 1;
  if (sh.slice_type == kSliceB) {
    const uint32_t l1 = r.Ue();
    if (l1 > 14) {
      SLICE_FAIL(
          "IQZ265D_Decode : the value of num_ref_idx_l1_active is %d, it should be in "
          "the range of 1~15!\n",
          static_cast<int32_t>(l1 + 1));
    }
    sh.num_ref_idx_l1_active = l1 + 1;
  }
  return 0;
}

// ref_pic_lists_modification(): the list entries of list 0 and, in a B
// slice, list 1.
uint32_t ReadRefPicListsModification(H265RefDecObj* obj, uint32_t numPicTotalCurr) {
  BitReader& r = obj->reader;
  SliceHeader& sh = obj->slice;
  // The width depends on the number of candidates, not on the number of active entries: 3
  // candidates take 2 bits per entry, and the value 3 is then refused.
  const uint32_t bits = CeilLog2(numPicTotalCurr);
  sh.ref_pic_list_modification_flag_l0 = r.Flag();
  if (sh.ref_pic_list_modification_flag_l0 != 0) {
    for (uint32_t i = 0; i < sh.num_ref_idx_l0_active; ++i) {
      sh.list_entry_l0[i] = r.U(bits);
      // BuildLists uses these values unchecked as indexes into its candidate array, which it fills
      // for at least numPicTotalCurr entries.
      if (sh.list_entry_l0[i] >= numPicTotalCurr) {
        SLICE_FAIL(
            "IQZ265D_Decode : the value of pstSliceHeader->list_entry_l0[i] is %d, it "
            "should be in the range of 0~iNumPocTotalCurr -1!\n",
            static_cast<int32_t>(sh.list_entry_l0[i]));
      }
    }
  }
  if (sh.slice_type == kSliceB) {
    sh.ref_pic_list_modification_flag_l1 = r.Flag();
    if (sh.ref_pic_list_modification_flag_l1 != 0) {
      for (uint32_t i = 0; i < sh.num_ref_idx_l1_active; ++i) {
        sh.list_entry_l1[i] = r.U(bits);
        if (sh.list_entry_l1[i] >= numPicTotalCurr) {
          SLICE_FAIL(
              "IQZ265D_Decode : the value of pstSliceHeader->list_entry_l1[i] is %d, "
              "it should be in the range of 0~iNumPocTotalCurr -1!\n",
              static_cast<int32_t>(sh.list_entry_l1[i]));
        }
      }
    }
  }
  return 0;
}

// collocated_from_l0_flag and collocated_ref_idx.
uint32_t ReadCollocatedRef(H265RefDecObj* obj) {
  BitReader& r = obj->reader;
  SliceHeader& sh = obj->slice;
  // A P slice has no list 1 and keeps the default of 1, so the choice below falls on list 0.
  if (sh.slice_type == kSliceB) {
    sh.collocated_from_l0_flag = r.Flag();
  }
  const uint32_t chosen =
      sh.collocated_from_l0_flag != 0 ? sh.num_ref_idx_l0_active : sh.num_ref_idx_l1_active;
  // With one active entry there is nothing to choose; no index is coded and the default 0 holds.
  if (chosen > 1) {
    sh.collocated_ref_idx = r.Ue();
    if (sh.collocated_ref_idx > 14) {
      SLICE_FAIL(
          "IQZ265D_Decode : the value of collocated_ref_idx is %d, it should be in the "
          "range of 0~14!\n",
          static_cast<int32_t>(sh.collocated_ref_idx));
    }
  }
  return 0;
}

// The inter-prediction part of a P or B slice: reference counts, the
// reference picture lists, CABAC and collocated choices, the weighted
// prediction table, the merge candidates and the motion-vector resolution.
uint32_t ReadInterPredictionFields(H265RefDecObj* obj, bool first, bool currPicRef) {
  BitReader& r = obj->reader;
  SliceHeader& sh = obj->slice;
  const Pps* pps = obj->activePps;
  uint32_t numPicTotalCurr = 0;
  uint32_t code = CountCurrentReferences(obj, currPicRef, &numPicTotalCurr);
  if (code == 0) {
    code = ReadActiveRefCounts(obj);
  }
  // With a single candidate there is no order to change, so the stream carries no modification
  // syntax.
  if (code == 0 && pps->lists_modification_present_flag != 0 && numPicTotalCurr > 1) {
    code = ReadRefPicListsModification(obj, numPicTotalCurr);
  }
  if (code != 0) {
    return code;
  }
  // A first segment has no slot yet and uses the value just derived. For later segments currentPoc
  // was reset in ReadSliceStart, so the order count comes from the stored picture.
  const int32_t picPocForLists =
      (first || obj->currentSlot < 0) ? obj->currentPoc : obj->store[obj->currentSlot].poc;
  if (!BuildLists(obj, numPicTotalCurr, currPicRef, picPocForLists)) {
    // Leaves no partly built list behind for a slice that is refused.
    obj->refPicList0.count = 0;
    SLICE_FAIL("IQZ265D_Decode : some of the refrence frames is not exist!\n");
  }
  if (sh.slice_type == kSliceB) {
    sh.mvd_l1_zero_flag = r.Flag();
  }
  if (pps->cabac_init_present_flag != 0) {
    sh.cabac_init_flag = r.Flag();
  }
  if (sh.slice_temporal_mvp_enabled_flag != 0) {
    code = ReadCollocatedRef(obj);
    if (code != 0) {
      return code;
    }
  }
  // P and B slices are switched by separate PPS flags, and the table is present only if the flag
  // for this slice type is set.
  if ((pps->weighted_pred_flag != 0 && sh.slice_type == kSliceP) ||
      (pps->weighted_bipred_flag != 0 && sh.slice_type == kSliceB)) {
    if (!ReadPredWeightTable(obj)) {
      return IQZ265DREF_ERR_SLICE;
    }
  }
  const uint32_t fiveMinus = r.Ue();
  if (fiveMinus > 4) {
    SLICE_FAIL(
        "IQZ265D_Decode : the value of max_num_merge_cand is %d, it should be in the "
        "range of 1~5!\n",
        static_cast<int32_t>(5 - static_cast<int64_t>(fiveMinus)));
  }
  // Coded as the distance from five: 0 means five merge candidates and 4 means one.
  sh.max_num_merge_cand = 5 - fiveMinus;
  const uint32_t mvIdc = obj->activeSps->motion_vector_resolution_control_idc;
  // Only the value 2 leaves the choice to each slice and sends a flag. Any other nonzero value
  // turns integer vectors on, and 0 turns them off, without reading a bit.
  sh.use_integer_mv_flag = mvIdc == 2 ? r.Flag() : (mvIdc != 0 ? 1 : 0);
  return 0;
}

// slice_qp_delta and the chroma and colour-transform QP offsets.
uint32_t ReadSliceQpOffsets(H265RefDecObj* obj) {
  BitReader& r = obj->reader;
  SliceHeader& sh = obj->slice;
  const Pps* pps = obj->activePps;
  // Not checked here, because its valid range depends on the PPS start value; FinishSliceHeader
  // tests the sum.
  sh.slice_qp_delta = r.Se();
  if (pps->pps_slice_chroma_qp_offsets_present_flag != 0) {
    sh.slice_cb_qp_offset = r.Se();
    if (sh.slice_cb_qp_offset < -12 || sh.slice_cb_qp_offset > 12) {
      SLICE_FAIL(
          "IQZ265D_Decode : the value of slice_cb_qp_offset is %d, it should be in the "
          "range of -12~12!\n",
          sh.slice_cb_qp_offset);
    }
    sh.slice_cr_qp_offset = r.Se();
    if (sh.slice_cr_qp_offset < -12 || sh.slice_cr_qp_offset > 12) {
      SLICE_FAIL(
          "IQZ265D_Decode : the value of slice_cr_qp_offset is %d, it should be in the "
          "range of -12~12!\n",
          sh.slice_cr_qp_offset);
    }
  }
  // These three offsets are read only to bring the reader to the next field; their values are
  // dropped.
  if (pps->pps_slice_act_qp_offsets_present_flag != 0) {
    (void)r.Se();
    (void)r.Se();
    (void)r.Se();
  }
  if (pps->chroma_qp_offset_list_enabled_flag != 0) {
    sh.cu_chroma_qp_offset_enabled_flag = r.Flag();
  }
  return 0;
}

// The deblocking override with its offsets, and the in-loop filtering
// across slice boundaries.
uint32_t ReadSliceFilterControls(H265RefDecObj* obj) {
  BitReader& r = obj->reader;
  SliceHeader& sh = obj->slice;
  const Pps* pps = obj->activePps;
  if (pps->deblocking_filter_override_enabled_flag != 0) {
    sh.deblocking_filter_override_flag = r.Flag();
  }
  // Without an override the PPS values set as defaults stay. The offsets follow only if the filter
  // remains on for this slice.
  if (sh.deblocking_filter_override_flag != 0) {
    sh.slice_deblocking_filter_disabled_flag = r.Flag();
    if (sh.slice_deblocking_filter_disabled_flag == 0) {
      sh.slice_beta_offset_div2 = r.Se();
      // The field holds half the offset, so a coded 6 means 12 and is accepted, while 7 means 14
      // and is refused. Doubling in 64 bits can't overflow. The same holds for tc below.
      const int64_t beta = static_cast<int64_t>(sh.slice_beta_offset_div2) * 2;
      if (beta < -12 || beta > 12) {
        SLICE_FAIL(
            "IQZ265D_Decode : the value of slice_beta_offset is %d, it should be in the "
            "range of -12~12!\n",
            static_cast<int32_t>(static_cast<uint32_t>(beta)));
      }
      sh.slice_tc_offset_div2 = r.Se();
      const int64_t tc = static_cast<int64_t>(sh.slice_tc_offset_div2) * 2;
      if (tc < -12 || tc > 12) {
        SLICE_FAIL(
            "IQZ265D_Decode : the value of slice_tc_offset is %d, it should be in the "
            "range of -12~12!\n",
            static_cast<int32_t>(static_cast<uint32_t>(tc)));
      }
    }
  }
  // The flag is sent only if some in-loop filter is on for the slice. Both SAO flags and the final
  // deblocking state must therefore be known before this test.
  if (pps->pps_loop_filter_across_slices_enabled_flag != 0 &&
      (sh.slice_sao_luma_flag != 0 || sh.slice_sao_chroma_flag != 0 ||
       sh.slice_deblocking_filter_disabled_flag == 0)) {
    sh.slice_loop_filter_across_slices_enabled_flag = r.Flag();
  }
  return 0;
}

// Everything a dependent segment takes over from the independent one before
// it; a first segment then starts its picture in the store.
uint32_t ReadIndependentHeader(H265RefDecObj* obj, bool first) {
  BitReader& r = obj->reader;
  SliceHeader& sh = obj->slice;
  const Pps* pps = obj->activePps;
  const Sps* sps = obj->activeSps;
  const bool currPicRef = sps->sps_curr_pic_ref_enabled_flag != 0;
  // Number of distinct order count LSB values; being a power of two, it lets the other steps mask
  // with maxLsb - 1.
  const uint32_t maxLsb = 1u << sps->log2_max_pic_order_cnt_lsb;
  SetIndependentDefaults(sh, *pps);
  uint32_t code = ReadSliceType(obj, currPicRef);
  if (code != 0) {
    return code;
  }
  if (pps->output_flag_present_flag != 0) {
    sh.pic_output_flag = r.Flag();
  }
  // Needed for IDR pictures, which skip the set derivation; the subsets of the previous picture
  // would otherwise keep old references marked.
  for (RefList& l : obj->subsets) {
    l.count = 0;
  }
  if (!IsIdr(obj->nalUnitType)) {
    code = ReadReferencePictureSets(obj, first, maxLsb);
    if (code != 0) {
      return code;
    }
  } else if (first) {
    // IDR pictures don't go through DerivePoc, so the anchor is reset to 0 here for the pictures
    // that follow.
    UpdatePrevTid0(obj);
  }
  if (sps->sample_adaptive_offset_enabled_flag != 0) {
    sh.slice_sao_luma_flag = r.Flag();
    sh.slice_sao_chroma_flag = r.Flag();
  }
  if (sh.slice_type != kSliceI) {
    code = ReadInterPredictionFields(obj, first, currPicRef);
  }
  if (code == 0) {
    code = ReadSliceQpOffsets(obj);
  }
  if (code == 0) {
    code = ReadSliceFilterControls(obj);
  }
  if (code != 0) {
    return code;
  }
  if (first) {
    if (obj->noCurrentReference == 0) {
      // Left to the end so that a failure in any of the steps above leaves the picture store as it
      // was.
      StartPicture(obj, currPicRef);
    }
    if (obj->currentSlot < 0) {
      SLICE_FAIL("IQZ265D_Decode : failed to allocate DPB!\n");
    }
  }
  // Set only after everything has succeeded; from now on dependent segments may reuse the fields
  // in obj->slice.
  obj->independentHeaderValid = 1;
  return 0;
}

// num_entry_point_offsets, bounded by the tiles or CTB rows, and the
// offsets themselves (skipped).
uint32_t ReadEntryPoints(H265RefDecObj* obj) {
  BitReader& r = obj->reader;
  SliceHeader& sh = obj->slice;
  const Pps* pps = obj->activePps;
  if (pps->tiles_enabled_flag == 0 && pps->entropy_coding_sync_enabled_flag == 0) {
    return 0;
  }
  sh.num_entry_point_offsets = r.Ue();
  // Each tile except the first has an entry point, so 4 columns and 3 rows allow at most 11.
  if (pps->tiles_enabled_flag != 0 &&
      sh.num_entry_point_offsets >
          static_cast<uint64_t>(pps->num_tile_columns) * pps->num_tile_rows - 1) {
    SLICE_FAIL(
        "IQZ265D_Decode : the value of num_entry_point_offsets is error,it is bigger than "
        "pstCurPPS->num_tile_columns * pstCurPPS->num_tile_rows-1\n");
  }
  // With wavefronts each CTB row after the first can have an entry point: 17 rows allow at most
  // 16. Adding 1 in 64 bits keeps the largest coded count from wrapping to 0.
  if (pps->entropy_coding_sync_enabled_flag != 0 &&
      static_cast<uint64_t>(sh.num_entry_point_offsets) + 1 > obj->activeSps->pic_height_in_ctbs) {
    SLICE_FAIL(
        "IQZ265D_Decode : the value of num_entry_point_offsets is error,it is bigger than "
        "pstCurSPS->pic_height_in_ctbs-1\n");
  }
  if (sh.num_entry_point_offsets > 0) {
    const uint32_t offsetLenMinus1 = r.Ue();
    if (offsetLenMinus1 > 31) {
      SLICE_FAIL(
          "IQZ265D_Decode : the value of offset_len is %d, it should be in the range of "
          "1~32!\n",
          static_cast<int32_t>(offsetLenMinus1 + 1));
    }
    // All offsets have the same width, so they can be passed over in one step. The product is
    // formed in 64 bits because the count alone may fill 32.
    r.Skip(static_cast<uint64_t>(sh.num_entry_point_offsets) * (offsetLenMinus1 + 1));
  }
  return 0;
}

// slice_segment_header_extension_length and its bytes (skipped).
uint32_t SkipHeaderExtension(H265RefDecObj* obj) {
  if (obj->activePps->slice_segment_header_extension_present_flag == 0) {
    return 0;
  }
  const uint32_t length = obj->reader.Ue();
  if (length > 256) {
    SLICE_FAIL(
        "IQZ265D_Decode : the value of slice_segment_header_extension_length is %d, it "
        "should be in the range of 0~256!\n",
        static_cast<int32_t>(length));
  }
  // The length is given in bytes while the reader skips bits.
  obj->reader.Skip(static_cast<uint64_t>(length) * 8);
  return 0;
}

// SliceQpY, the picture size of a first segment against the decoder's
// limits, and the lowest slice type of the picture.
uint32_t FinishSliceHeader(H265RefDecObj* obj, bool first) {
  SliceHeader& sh = obj->slice;
  const Sps* sps = obj->activeSps;
  // For example, init_qp_minus26 at 4 and a slice delta of -10 give 26 + 4 - 10 = 20. A dependent
  // segment gets the same result again from the delta kept in the header.
  const int64_t qp = 26 + static_cast<int64_t>(obj->activePps->init_qp_minus26) + sh.slice_qp_delta;
  sh.slice_qp_y = static_cast<int8_t>(static_cast<uint8_t>(static_cast<uint64_t>(qp) & 0xFFu));
  if (sh.slice_qp_y < -12 || sh.slice_qp_y > 51) {
    SLICE_FAIL("IQZ265D_Decode : the value of slice_qp is %d, it should be in the range of -12~51!\n",
               sh.slice_qp_y);
  }
  if (first) {
    // Set ahead of the size checks, so a picture refused for its size still counts as started.
    // DecodeSliceSegment repeats the size checks for its later segments.
    obj->picStarted = 1;
    obj->picTemporalId = obj->temporalId;
    if (sps->pic_width_in_luma_samples > static_cast<uint32_t>(obj->iMaxWidth)) {
      H265_LOG(obj, 0, "IQZ265D_Decode : PicWidthInSamplesY is %d, should be less than or equal to %d!\n",
               static_cast<int32_t>(sps->pic_width_in_luma_samples), obj->iMaxWidth);
      return IQZ265DREF_ERR_MAX_WIDTH;
    }
    if (sps->pic_height_in_luma_samples > static_cast<uint32_t>(obj->iMaxHeight)) {
      H265_LOG(obj, 0, "IQZ265D_Decode : PicHeightInSamplesY is %d, should be less than or equal to %d!\n",
               static_cast<int32_t>(sps->pic_height_in_luma_samples), obj->iMaxHeight);
      return IQZ265DREF_ERR_MAX_HEIGHT;
    }
  } else if (obj->currentSlot < 0) {
    SLICE_FAIL("IQZ265D_Decode : it's not first slice segment and failed to allocate DPB before!\n");
  }
  Picture& pic = obj->store[obj->currentSlot];
  if (sh.slice_type < pic.lowestSliceType) {
    pic.lowestSliceType = sh.slice_type;
  }
  return 0;
}

#undef SLICE_FAIL

// Reads a slice segment header; 0 or a failure code.
uint32_t ReadSliceHeader(H265RefDecObj* obj) {
  uint32_t code = ReadSliceStart(obj);
  if (code == 0) {
    code = ActivateParameterSets(obj);
  }
  if (code != 0) {
    return code;
  }
  const bool first = obj->slice.first_slice_segment_in_pic_flag != 0;
  bool dependent = false;
  if (!first) {
    code = ReadSegmentAddress(obj, &dependent);
  }
  // Dependent segments skip the whole independent part. Entry points and the header extension come
  // with every segment, so those steps run for both kinds.
  if (code == 0 && !dependent) {
    code = ReadIndependentHeader(obj, first);
  }
  if (code == 0) {
    code = ReadEntryPoints(obj);
  }
  if (code == 0) {
    code = SkipHeaderExtension(obj);
  }
  if (code != 0) {
    return code;
  }
  return FinishSliceHeader(obj, first);
}

}  // namespace

// Brings the decoder back to the state before its first picture. The parameter set tables stay
// untouched; only the pointers to the active ones are dropped, so the next slice has to activate
// them again.
void ResetPictureState(H265RefDecObj* obj) {
  obj->currentPoc = 0;
  obj->prevTid0Poc = 0;
  obj->lastPicNalType = 0;
  obj->cvsCounter = 0;
  // Makes the next picture start a new sequence, whatever its type.
  obj->noRaslOutputPending = 1;
  obj->noRaslOutputFlag = 0;
  obj->currentSlot = -1;
  obj->picStarted = 0;
  obj->independentHeaderValid = 0;
  obj->noCurrentReference = 0;
  // One above the highest slice type, meaning that no slice has been read yet.
  obj->segmentLowestSliceType = 3;
  obj->activeVps = nullptr;
  obj->activeSps = nullptr;
  obj->activePps = nullptr;
  std::memset(obj->store, 0, sizeof(obj->store));
}

// Decodes one slice segment header and reports the picture's data in `out`. When the header fails,
// `out` is not touched; the later returns with a nonzero code come after it has been filled.
uint32_t DecodeSliceSegment(H265RefDecObj* obj, IQZ265DRef_OutArgs* out) {
  const uint32_t result = ReadSliceHeader(obj);
  if (result != 0) {
    return result;
  }
  out->eNalKind = kNalKindSlice;
  out->iPicWidth = static_cast<int32_t>(obj->pstSPSList[0].pic_width_in_luma_samples);
  out->iPicHeight = static_cast<int32_t>(obj->pstSPSList[0].pic_height_in_luma_samples);
  out->iPoc = obj->currentPoc;
  const RefList& l0 = obj->refPicList0;
  const bool pb = obj->slice.slice_type != kSliceI;
  out->iNumRefPoc = pb ? static_cast<int32_t>(l0.count) : 0;
  // With no usable stored reference and a nonzero order count, the reported reference order counts
  // are written as 0 instead of the list values.
  const bool zeroRefs = out->iPoc != 0 && obj->noCurrentReference != 0;
  for (uint32_t i = 0; pb && i < l0.count && i < IQZ265DRef_MAX_REF_POC; ++i) {
    out->aiRefPoc[i] = zeroRefs ? 0 : l0.entry[i].poc;
  }
  if (pb && l0.count > 0 && obj->activeSps->sps_curr_pic_ref_enabled_flag != 0) {
    // With current-picture referencing the last entry of list 0 is the picture itself, as
    // BuildLists arranged, so its own order count is reported there. This must follow the loop,
    // which may have written 0 to the same place.
    out->aiRefPoc[l0.count - 1] = out->iPoc;
  }
  out->iPicType = static_cast<int32_t>(obj->slice.slice_type);

  Picture& pic = obj->store[obj->currentSlot];
  // Confirms the slot now that the header has been accepted. BuildLists takes only confirmed
  // pictures as references, and StartPicture wipes the others.
  pic.inUse = 1;
  // An IDR picture never ends here, since its noCurrentReference stays 0.
  if (obj->noCurrentReference != 0 && obj->currentPoc != 0) {
    return IQZ265DRef_NOT_ACCOUNTED;
  }
  if (pic.marking != 0 && obj->picStarted != 0) {
    const Sps* sps = obj->activeSps;
    if (sps->pic_width_in_luma_samples > static_cast<uint32_t>(obj->iMaxWidth)) {
      H265_LOG(obj, 0, "IQZ265D_Decode : PicWidthInSamplesY is %d, should be less than or equal to %d!\n",
               static_cast<int32_t>(sps->pic_width_in_luma_samples), obj->iMaxWidth);
      return IQZ265DREF_ERR_MAX_WIDTH;
    }
    if (sps->pic_height_in_luma_samples > static_cast<uint32_t>(obj->iMaxHeight)) {
      H265_LOG(obj, 0, "IQZ265D_Decode : PicHeightInSamplesY is %d, should be less than or equal to %d!\n",
               static_cast<int32_t>(sps->pic_height_in_luma_samples), obj->iMaxHeight);
      return IQZ265DREF_ERR_MAX_HEIGHT;
    }
  }
  return 0;
}

// Picks the waiting picture that comes first in output order and takes away its output mark; a
// reference mark stays, so the slot may remain occupied. Hands out at most one picture per call.
bool OutputPicture(H265RefDecObj* obj, IQZ265DRef_OutArgs* out) {
  // No slice has activated a parameter set since the last reset, so no picture can be waiting.
  if (obj->activeSps == nullptr) {
    return false;
  }
  int32_t best = -1;
  for (uint32_t s = 0; s < NumSlots(obj); ++s) {
    const Picture& p = obj->store[s];
    if ((p.marking & kNeededForOutput) == 0) {
      continue;
    }
    // Order counts compare only within one sequence, so the older sequence goes first: a picture
    // with counter 1 and order count 8 leaves before one with counter 2 and order count 0.
    if (best < 0 || p.cvsCounter < obj->store[best].cvsCounter ||
        (p.cvsCounter == obj->store[best].cvsCounter && p.poc < obj->store[best].poc)) {
      best = static_cast<int32_t>(s);
    }
  }
  if (best < 0) {
    return false;
  }
  Picture& p = obj->store[best];
  // Cleared before the inUse test, so an unconfirmed picture is used up as well and can't be
  // picked again. False can therefore be returned while other pictures still wait.
  p.marking &= ~kNeededForOutput;
  if (p.inUse != 1) {
    return false;
  }
  out->iPicType = out->iPoc == 0 ? 0 : 2 - static_cast<int32_t>(p.lowestSliceType);
  p.lowestSliceType = 2;
  return true;
}

}  // namespace h265hdr
