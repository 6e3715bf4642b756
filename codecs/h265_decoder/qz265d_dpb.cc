/*
 * Keeps a fixed set of picture slots that decoding writes into and output reads from.
 * CreatePicturePool carves the slots out once; after that StartPicture updates the sequence state
 * for each new picture, clears stale marks, takes the first slot whose marking is 0 and fills it
 * from the decoder object. SelectOutputPicture later picks the waiting picture that comes first in
 * output order, and FillOutArgs describes it to the caller. The marking word ties these steps
 * together, since a slot is free only when it is 0, so marks have to be cleared before the slot
 * search runs.
 */
#include "codecs/h265_decoder/qz265d_dpb.h"

#include <cstddef>

#include "codecs/h265_decoder/qz265d_dec_obj.h"
#include "support/securec/securec.h"

namespace {

// Rounds up to a multiple of 64: 65 becomes 128, and 128 stays 128. Per-slot blocks of such a size
// can lie back to back and each still starts 64-byte aligned.
uint64_t RoundUp64(uint64_t value) { return (value + 63) & ~uint64_t{63}; }

bool IsRasl(int32_t type) { return type == kQz265dNalRaslN || type == kQz265dNalRaslR; }

// Origins and conformance-window starts of a picture's planes in its own
// buffers, for the active SPS.
void SetPlaneOrigins(QZ265D_DecObj* dec, QZ265D_Picture* pic, int32_t lumaStride) {
  const QZ265D_SPS* sps = dec->curSps;
  const ptrdiff_t b = dec->bytesPerSample;
  const ptrdiff_t chromaStride = lumaStride >> 1;
  QZ265D_PlaneSet* p = &pic->planes;
  // The origin skips the top margin rows and the left margin columns, so positions a little
  // outside the picture still fall inside the buffer. With a luma stride of 2176 and one byte per
  // sample it lies 80 * 2176 + 128 = 174208 bytes in.
  p->origin[kQz265dPlaneY] =
      p->buffer[kQz265dPlaneY] + (static_cast<ptrdiff_t>(kQz265dLumaMarginY) * lumaStride + kQz265dLumaMarginX) * b;
  for (int32_t c = kQz265dPlaneU; c <= kQz265dPlaneV; ++c) {
    p->origin[c] = p->buffer[c] + (static_cast<ptrdiff_t>(kQz265dChromaMarginY) * chromaStride + kQz265dChromaMarginX) * b;
  }
  const ptrdiff_t top = sps->conf_win_top_offset;
  const ptrdiff_t left = sps->conf_win_left_offset;
  // The window offsets count chroma samples, so luma doubles them and chroma uses them as they
  // are: a left offset of 3 moves the luma window by 6 samples and each chroma window by 3.
  p->window[kQz265dPlaneY] = p->origin[kQz265dPlaneY] + 2 * (top * lumaStride + left) * b;
  p->window[kQz265dPlaneU] = p->origin[kQz265dPlaneU] + (top * chromaStride + left) * b;
  p->window[kQz265dPlaneV] = p->origin[kQz265dPlaneV] + (top * chromaStride + left) * b;
  pic->width = static_cast<int32_t>(sps->pic_width_in_luma_samples -
                                    2 * (sps->conf_win_left_offset + sps->conf_win_right_offset));
  // With 1088 coded rows, a top offset of 0 and a bottom offset of 4, the height is 1088 - 2 * 4 =
  // 1080.
  pic->height = static_cast<int32_t>(sps->pic_height_in_luma_samples -
                                     2 * (sps->conf_win_top_offset + sps->conf_win_bottom_offset));
}

// The fields a picture takes from the decoder when it starts.
void FillStartedPicture(QZ265D_DecObj* dec, QZ265D_Picture* pic, int32_t poc, uint32_t marking,
                        int32_t lumaStride) {
  pic->ulUserValue = dec->ulUserValue;
  // Order counts start afresh with a new sequence, so output compares this counter before it
  // compares PicOrderCntVal.
  pic->sequenceCounter = dec->cvsCounter;
  pic->TemporalId = dec->nalHeader.TemporalId;
  pic->nuh_layer_id = 0;
  pic->PicOrderCntVal = poc;
  pic->marking = marking;
  SetPlaneOrigins(dec, pic, lumaStride);
  const QZ265D_Vui* vui = &dec->curSps->vui;
  pic->aspect_ratio_idc = vui->aspect_ratio_idc;
  pic->sar_width = vui->sar_width;
  pic->sar_height = vui->sar_height;
  pic->vps_num_units_in_tick = dec->curVps->vps_num_units_in_tick;
  pic->vps_time_scale = dec->curVps->vps_time_scale;
}

bool NamedByLists(const QZ265D_RpsLists* lists, int32_t slot) {
  for (int32_t l = 0; l < kQz265dNumRpsLists; ++l) {
    const QZ265D_RpsList* list = &lists->list[l];
    for (int32_t i = 0; i < list->iNumPic; ++i) {
      if (list->slot[i] == slot) {
        return true;
      }
    }
  }
  return false;
}

// IRAP handling: a picture that starts a coded video sequence.
void HandleIrap(QZ265D_DecObj* dec, int32_t type) {
  // BLA and IDR types have consecutive codes, and so do CRA and the reserved IRAP types after it,
  // which is why two range tests are enough.
  const bool blaOrIdr = type >= kQz265dNalBlaWLp && type <= kQz265dNalIdrNLp;
  const bool craOrReserved = type >= kQz265dNalCra && type <= kQz265dNalRsvIrap23;
  const int32_t slots = PictureSlotCount(dec);
  // The first picture opens a sequence whatever its type. A CRA in that place therefore gets
  // NoRaslOutputFlag 1, while a later CRA takes the other branch and gets 0, which lets its RASL
  // pictures be kept.
  if (blaOrIdr || dec->firstPicture != 0) {
    dec->firstPicture = 0;
    dec->NoRaslOutputFlag = 1;
    ++dec->cvsCounter;
    // Dropping zeroes the marking, so pictures still waiting are not output and their slots are
    // free at once. Otherwise just the reference bit goes: a marking of 3 becomes 1 and the
    // picture still waits for output.
    const bool dropWaiting = type == kQz265dNalCra || dec->sliceHeader.no_output_of_prior_pics_flag != 0;
    for (int32_t i = 0; i < slots; ++i) {
      dec->pictures[i].marking = dropWaiting ? 0 : (dec->pictures[i].marking & ~kQz265dMarkReference);
    }
  } else if (craOrReserved) {
    dec->NoRaslOutputFlag = 0;
  }
}

void MarkReferences(QZ265D_DecObj* dec, const QZ265D_RpsLists* lists) {
  const int32_t slots = PictureSlotCount(dec);
  bool allMarked = true;
  for (int32_t i = 0; i < slots; ++i) {
    QZ265D_Picture* pic = &dec->pictures[i];
    // Losing the reference bit does not free a slot whose output bit is still set.
    if (!NamedByLists(lists, i)) {
      pic->marking &= ~kQz265dMarkReference;
    }
    // A picture that was not finished gives up both bits even if a list names it, so it can
    // neither be output nor hold its slot.
    if (pic->decoded != 1) {
      pic->marking = 0;
    }
    if (pic->marking == 0) {
      allMarked = false;
    }
  }
  if (allMarked) {
    // Every slot still holds a picture for reference or output: slot 0 is
    // taken over, and the picture that needed it is damaged.
    QZ265D_LOG(dec, kQz265dLogWarning, "IQZ265D_Decode : the DPB is full, the picture in slot 0 is dropped!\n");
    dec->pictures[0].marking = 0;
    dec->missingReference = 1;
  }
}

}  // namespace

// With iMaxRefNum 4 there are 6 slots, indices 0 to 5. The spare picture is not counted, and loops
// bounded by this value do not touch it.
int32_t PictureSlotCount(const QZ265D_DecObj* dec) { return dec->iMaxRefNum + 2; }

bool CreatePicturePool(QZ265D_DecObj* dec) {
  const int32_t slots = PictureSlotCount(dec);
  const int32_t count = slots + (dec->bSccEnable != 0 ? 1 : 0);
  dec->numPictures = count;
  dec->pictures = static_cast<QZ265D_Picture*>(
      QZ265D_MallocMM(&dec->mm, sizeof(QZ265D_Picture) * static_cast<uint64_t>(count), kQz265dBufferAlignment));
  uint32_t* counters = static_cast<uint32_t*>(QZ265D_MallocMM(
      &dec->mm, sizeof(uint32_t) * kQz265dCuStatisticsWords * static_cast<uint64_t>(count), kQz265dBufferAlignment));
  uint8_t* userData = static_cast<uint8_t*>(
      QZ265D_MallocMM(&dec->mm, static_cast<uint64_t>(kQz265dSeiUserDataSize) * count, kQz265dBufferAlignment));
  // Holds 28 bytes per 256 luma samples: 1920 x 1088 gives 8160 blocks and 228480 bytes, already a
  // multiple of 64.
  const uint64_t motionPerSlot = RoundUp64(static_cast<uint64_t>(dec->iRealWidth) * dec->iRealHeight / 256 *
                                           kQz265dColMotionBytes);
  uint8_t* motion = static_cast<uint8_t*>(QZ265D_MallocMM(&dec->mm, motionPerSlot * count, kQz265dBufferAlignment));
  if (dec->pictures == nullptr || counters == nullptr || userData == nullptr || motion == nullptr) {
    return false;
  }
  const uint64_t pictureBytes = RoundUp64(dec->PlaneBytes * 3 / 2);
  for (int32_t i = 0; i < count; ++i) {
    QZ265D_Picture* pic = &dec->pictures[i];
    uint8_t* planes = static_cast<uint8_t*>(QZ265D_MallocMM(&dec->mm, pictureBytes, kQz265dBufferAlignment));
    if (planes == nullptr) {
      return false;
    }
    pic->planes.buffer[kQz265dPlaneY] = planes;
    // The three planes share one 4:2:0 block. With PlaneBytes 4096, Y starts at 0, U at 4096 and V
    // at 5120, and the total is 6144 bytes.
    pic->planes.buffer[kQz265dPlaneU] = planes + dec->PlaneBytes;
    pic->planes.buffer[kQz265dPlaneV] = planes + dec->PlaneBytes + dec->PlaneBytes / 4;
    pic->cuStatistics = counters + static_cast<ptrdiff_t>(i) * kQz265dCuStatisticsWords;
    pic->userData = userData + static_cast<ptrdiff_t>(i) * kQz265dSeiUserDataSize;
    pic->motion = motion + static_cast<ptrdiff_t>(motionPerSlot) * i;
    pic->smallestSliceType = kQz265dSliceI;
    pic->slotIndex = i;
  }
  // The spare is the last array element, just past the ordinary slots, so it is not marked, chosen
  // as a free slot or output.
  dec->sparePic = dec->bSccEnable != 0 ? &dec->pictures[slots] : nullptr;
  return true;
}

void StartPicture(QZ265D_DecObj* dec, int32_t picOrderCntVal, const QZ265D_RpsLists* lists) {
  const int32_t type = dec->nalHeader.nal_unit_type;
  dec->curPicNalType = type;
  // Has to come before the RASL test and MarkReferences, because it may change NoRaslOutputFlag
  // and clears marks of the previous sequence.
  HandleIrap(dec, type);
  uint32_t marking = dec->sliceHeader.pic_output_flag != 0 ? (kQz265dMarkOutput | kQz265dMarkReference)
                                                           : kQz265dMarkReference;
  // These pictures may refer to pictures from before the sequence start. With marking 0 the
  // picture still gets a slot below, but it is not output and the next picture may take that slot
  // over.
  if (IsRasl(type) && dec->NoRaslOutputFlag == 1) {
    marking = 0;
  }
  MarkReferences(dec, lists);
  const int32_t lumaStride = PictureLumaStride(dec->curSps);
  const bool ownReference = dec->curSps->sps_curr_pic_ref_enabled_flag != 0;
  if (dec->sparePic != nullptr) {
    QZ265D_Picture* spare = dec->sparePic;
    spare->available = 1;
    spare->decoded = 0;
    FillStartedPicture(dec, spare, picOrderCntVal, kQz265dMarkReference, lumaStride);
  }
  const int32_t slots = PictureSlotCount(dec);
  QZ265D_Picture* pic = nullptr;
  for (int32_t i = 0; i < slots; ++i) {
    // MarkReferences frees slot 0 when every slot is held, so this search normally succeeds; the
    // lowest free index wins.
    if (dec->pictures[i].marking == 0) {
      pic = &dec->pictures[i];
      break;
    }
  }
  dec->curPic = pic;
  dec->picInProgress = 0;
  if (pic == nullptr) {
    return;
  }
  pic->available = ownReference ? 1 : 0;
  pic->decoded = 0;
  FillStartedPicture(dec, pic, picOrderCntVal, marking, lumaStride);
  // The reference lists were built before the slot was known and carry kQz265dCurrentPicSlot as a
  // placeholder. It has to become the real index here, before anything uses the entry to index the
  // slots.
  if (ownReference) {
    for (int32_t l = 0; l < 2; ++l) {
      QZ265D_RefPicList* list = &dec->refPicList[l];
      for (int32_t k = 0; k < list->numActive; ++k) {
        if (list->slot[k] == kQz265dCurrentPicSlot) {
          list->slot[k] = static_cast<uint8_t>(pic->slotIndex);
        }
      }
    }
  }
  pic->rpsLists = *lists;
  // The counts gathered on the handle move to this picture and are then zeroed, so they are not
  // reported again for the next one.
  pic->vclBytes = dec->vclBytes;
  pic->nalError[0] = dec->nalError[0];
  pic->nalError[1] = dec->nalError[1];
  dec->vclBytes = 0;
  dec->nalError[0] = 0;
  dec->nalError[1] = 0;
  (void)memset_s(pic->cuStatistics, sizeof(uint32_t) * kQz265dCuStatisticsWords, 0,
                 sizeof(uint32_t) * kQz265dCuStatisticsWords);
  // A slot may be reused without having been output (a dropped picture).
  pic->smallestSliceType = kQz265dSliceI;
  QZ265D_SeiData* sei = dec->sei;
  // The pending SEI payload belongs to this picture alone. Zeroing payloadSize below makes a
  // following picture without a payload report length 0.
  pic->userDataLength = sei->payloadSize;
  if (pic->userDataLength > 0) {
    (void)memcpy_s(pic->userData, kQz265dSeiUserDataSize, sei->user_data, pic->userDataLength);
  }
  (void)memset_s(sei->user_data, sizeof(sei->user_data), 0, sizeof(sei->user_data));
  sei->payloadSize = 0;
  if (dec->sparePic != nullptr) {
    // The spare has its own planes but shares the motion storage of the current slot, so this has
    // to be set again for each picture.
    dec->sparePic->motion = pic->motion;
  }
  dec->picInProgress = 1;
  dec->LcuCnt = 0;
}

int32_t SelectOutputPicture(QZ265D_DecObj* dec, int32_t /*flush*/, IQZ265D_OutArgs* out) {
  // FillOutArgs reads curSps, so nothing can be handed out before the parameter sets are active.
  if (dec->curSps == nullptr || dec->curVps == nullptr) {
    return -1;
  }
  const int32_t slots = PictureSlotCount(dec);
  QZ265D_Picture* chosen = nullptr;
  for (int32_t i = 0; i < slots; ++i) {
    QZ265D_Picture* pic = &dec->pictures[i];
    if ((pic->marking & kQz265dMarkOutput) == 0) {
      continue;
    }
    // The older sequence goes first, then the lower order count: sequence 3 with count 40 is
    // output before sequence 4 with count 0.
    if (chosen == nullptr || pic->sequenceCounter < chosen->sequenceCounter ||
        (pic->sequenceCounter == chosen->sequenceCounter && pic->PicOrderCntVal < chosen->PicOrderCntVal)) {
      chosen = pic;
    }
  }
  if (chosen == nullptr) {
    return -1;
  }
  // The bit is cleared before the decoded test, so an unfinished picture is used up by this call,
  // which then answers -1. If the reference bit is clear too, the next StartPicture may reuse the
  // slot and overwrite the planes just handed out.
  chosen->marking &= ~kQz265dMarkOutput;
  if (chosen->decoded != 1) {
    return -1;
  }
  FillOutArgs(out, chosen, dec);
  return 0;
}

void FillOutArgs(IQZ265D_OutArgs* out, QZ265D_Picture* pic, QZ265D_DecObj* dec) {
  const QZ265D_SeiData* sei = dec->sei;
  out->uiUserData = dec->uiUserData;
  out->ulUserValue = pic->ulUserValue;
  out->uiFrameType = pic->PicOrderCntVal == 0 ? 0 : static_cast<uint32_t>(kQz265dSliceI - pic->smallestSliceType);
  out->uiWidth = static_cast<uint32_t>(pic->width);
  out->uiHeight = static_cast<uint32_t>(pic->height);
  out->uiYStride = static_cast<uint32_t>(dec->geometry.lumaStride);
  out->uiUVStride = static_cast<uint32_t>(dec->geometry.chromaStride);
  out->uiBitDepthY = dec->curSps->BitDepthY;
  out->uiBitDepthC = dec->curSps->BitDepthC;
  for (int32_t c = 0; c < 3; ++c) {
    out->stHdrInfo.display_primaries_x[c] = sei->display_primaries_x[c];
    out->stHdrInfo.display_primaries_y[c] = sei->display_primaries_y[c];
  }
  out->stHdrInfo.white_point_x = sei->white_point_x;
  out->stHdrInfo.white_point_y = sei->white_point_y;
  out->stHdrInfo.max_display_mastering_luminance = sei->max_display_mastering_luminance;
  out->stHdrInfo.min_display_mastering_luminance = sei->min_display_mastering_luminance;
  out->stHdrInfo.max_content_light_level = sei->max_content_light_level;
  out->stHdrInfo.max_pic_average_light_level = sei->max_pic_average_light_level;
  out->pY = pic->planes.window[kQz265dPlaneY];
  out->pU = pic->planes.window[kQz265dPlaneU];
  out->pV = pic->planes.window[kQz265dPlaneV];
  out->uiPicBytes = static_cast<uint32_t>(pic->vclBytes);
  // The length and pointer refer to the slot's own user data buffer, so they last as long as the
  // plane pointers do.
  out->uiUserDataLen = pic->userDataLength;
  out->pUserData = pic->userData;
  out->uiAspectRatioIdc = pic->aspect_ratio_idc;
  out->uiSarWidth = pic->sar_width;
  out->uiSarHeight = pic->sar_height;
  out->uiNumUnitsInTick = pic->vps_num_units_in_tick;
  out->uiTimeScale = pic->vps_time_scale;
  for (int32_t i = 0; i < kQz265dCuStatisticsWords; ++i) {
    out->auiCuStatistics[i] = pic->cuStatistics[i];
  }
  out->bPicError = pic->nalError[0] != 0 ? 1 : 0;
  out->uiLayerId = 0;
  out->iPoc = pic->PicOrderCntVal;
  pic->smallestSliceType = kQz265dSliceI;
  out->uiDecodeStatus = 0;
}
