// IQZ264D_Create, IQZ264D_Decode, IQZ264D_Delete, IQZ264D_GetVersion and
// IQZ264D_GetLongIndex: argument checks, the NAL unit's location in the
// caller's buffer, the wait-state gate and the dispatch by unit type.
#include "codecs/h264_decoder/interface/iqz264d.h"

#include <cstdint>

#include "codecs/h264_decoder/bitstream/nal_unit.h"
#include "codecs/h264_decoder/bitstream/param_sets.h"
#include "codecs/h264_decoder/bitstream/slice_control.h"
#include "codecs/h264_decoder/common/h264d_context.h"
#include "codecs/h264_decoder/common/h264d_log.h"
#include "codecs/h264_decoder/kernels/decoder_memory.h"
#include "codecs/h264_decoder/kernels/kernel_table.h"
#include "codecs/h264_decoder/macroblock/dequant.h"
#include "codecs/h264_decoder/macroblock/mb_state.h"
#include "codecs/h264_decoder/picbuf/dpb.h"
#include "support/securec/securec.h"

using qz264d::CommonState;

namespace {

// Locates one NAL unit in the caller's bytes, reads its type, passes it through a gate and hands
// it to the parser for that type. The decoder object carries state between calls: an accepted SPS
// fills an output template, which later parameter-set, prefix and slice calls copy into the
// caller's record. A slice therefore needs an SPS and a PPS from earlier calls, and a slice call
// that completes a picture overwrites the copied template with that picture's data. Create writes
// a handle word as its last step on the object, and the other calls that take a handle check it
// before doing any work.
constexpr int32_t kMinResolutionInterval = 15;
// The size must exceed this, so the smallest accepted buffer has 6 bytes. That lets LocateUnit
// read the first four bytes without a length check of its own.
constexpr int32_t kMinStreamSize = 5;
// One NAL header byte plus the three bytes of the SVC header extension.
constexpr int32_t kSvcPrefixHeaderBytes = 4;
constexpr int32_t kFrameTypeKey = 3;

// The values are the nal_unit_type numbers of H.264, so a parsed type is compared without any
// mapping.
enum NalType : int32_t {
  kNalSlice = 1,
  kNalIdr = 5,
  kNalSei = 6,
  kNalSps = 7,
  kNalPps = 8,
  kNalPrefix = 14,
};

const QZ264_VersionInfo kVersion = {"LOG-Zorvia Video CODEC_BUSINESS 2.2.1_QZ264Dec", "2019.11.05",
                                    4};

// The pool is destroyed first because its bookkeeping lives inside the decoder block. The free
// function and user value come in as arguments, so they remain usable once the pool is gone.
void ReleaseDecoder(QZ264D_Decoder* dec, QZ264D_FreeFxn free_fxn, void* user) {
  qz264d::mm_destroy(&dec->mm);
  qz264d::QZ264D_align_free(free_fxn, user, dec);
}

// Locates the unit of this call. Returns its header byte's address and
// length, or null after setting iBytesUsed as the interface prescribes.
const uint8_t* LocateUnit(const QZ264D_InArgs* in, QZ264D_OutArgs* out, int32_t* unit_len,
                          int32_t* start_code_len) {
  const uint8_t* s = in->pStream;
  const int32_t size = in->iStreamSize;
  // In this mode the start code has to sit at byte 0 and the unit runs to the end of the buffer;
  // no following start code is needed.
  if (in->iSingleNalMode == 1) {
    if (s[0] == 0 && s[1] == 0 && s[2] == 1) {
      *start_code_len = 3;
    } else if (s[0] == 0 && s[1] == 0 && s[2] == 0 && s[3] == 1) {
      *start_code_len = 4;
    } else {
      // Reporting the whole buffer as used lets a caller that advances by iBytesUsed move past it.
      out->iBytesUsed = size;
      return nullptr;
    }
    int32_t len = size - *start_code_len;
    // Trailing zeros are dropped only behind a four-byte start code. For 00 00 00 01 68 CE 00 00
    // the length goes from 4 to 2, and Decode then reports 4 + 2 = 6 bytes used.
    if (*start_code_len == 4) {
      while (len > 0 && s[*start_code_len + len - 1] == 0) {
        --len;
      }
    }
    *unit_len = len;
    return s + *start_code_len;
  }
  int32_t offset = 0;
  int32_t sc_len = 0;
  const uint8_t* first = qz264d::find_nal_start_code(s, size, &offset, &sc_len);
  if (first == nullptr) {
    out->iBytesUsed = offset;
    return nullptr;
  }
  const int32_t unit_start = offset + sc_len;
  int32_t next_offset = 0;
  int32_t next_len = 0;
  // The search resumes behind the first start code so that it cannot find the same one again. Its
  // offset is relative to unit_start and is therefore the unit's length: with four-byte codes at 0
  // and 20, unit_start is 4 and next_offset is 16.
  const uint8_t* next =
      qz264d::find_nal_start_code(s + unit_start, size - unit_start, &next_offset, &next_len);
  // Without a following start code the unit's end is unknown. Only the bytes ahead of its own
  // start code count as used, so the caller can keep the unit and offer it again with more data.
  if (next == nullptr) {
    out->iBytesUsed = offset;
    return nullptr;
  }
  int32_t len = next_offset;
  if (sc_len == 4) {
    while (len > 0 && s[unit_start + len - 1] == 0) {
      --len;
    }
  }
  *start_code_len = sc_len;
  *unit_len = len;
  return s + unit_start;
}

// Whether the wait state lets the unit through; may enter the wait state.
bool PassesWaitGate(QZ264D_Decoder* dec, int32_t type, int32_t ref_idc) {
  // These three types pass in either state and end a wait.
  if (type == kNalIdr || type == kNalSps || type == kNalPps) {
    dec->wait_state = 0;
    return true;
  }
  if (dec->wait_state == 0 && ((type >= 1 && type <= 12) || type == kNalPrefix)) {
    return true;
  }
  // A nonzero ref_idc means other pictures may depend on the unit, so losing an unsupported one
  // starts the wait. For example, type 20 with ref_idc 1 is refused and so are the plain slices
  // after it, until an IDR, SPS or PPS arrives. With ref_idc 0 the unit is refused but the state
  // stays as it was.
  const bool reserved = type == 0 || type == 13 || type >= 15;
  if (dec->wait_state == 0 && reserved && ref_idc != 0) {
    dec->wait_state = 1;
    QZ264D_LOG_ERROR(dec, "IQZ264D_Decode :ref nal type err,waiting for I slice!\n");
  }
  return false;
}

// Overwrites the complete record, including the user value, byte count and unit type, so Decode
// has to write those three after this copy. The result is 0 on success.
uint32_t CopyTemplate(QZ264D_Decoder* dec, QZ264D_OutArgs* out) {
  return static_cast<uint32_t>(
      memcpy_s(out, sizeof(QZ264D_OutArgs), &dec->out_template, sizeof(QZ264D_OutArgs)));
}

void LoadTemplateFromSps(QZ264D_Decoder* dec, const qz264d::Sps* sps) {
  QZ264D_OutArgs* t = &dec->out_template;
  t->iProfileIdc = sps->profile_idc;
  t->iLevelIdc = sps->level_idc;
  t->iNumRefFrames = sps->num_ref_frames;
  t->iWidth = qz264d::sps_cropped_width(sps);
  t->iHeight = qz264d::sps_cropped_height(sps);
  // The stride covers the uncropped width plus the padding on both sides: 120 macroblocks give
  // 1920 + 2 * kLumaPad, whatever the cropping. DecodeSlice later replaces it with the stride of
  // the allocated geometry.
  t->iStride = 16 * (sps->pic_width_in_mbs_minus1 + 1) + 2 * qz264d::kLumaPad;
  t->iPicReady = 0;
}

// Parses an SPS or PPS unit; on success the template becomes the out
// record. A failed copy is reported through *copy_failed.
uint32_t DecodeParameterSet(QZ264D_Decoder* dec, int32_t type, const uint8_t* unit, int32_t len,
                            QZ264D_OutArgs* out, bool* copy_failed) {
  if (type == kNalSps) {
    int32_t id = 0;
    const uint32_t ret = qz264d::decode_sps_nal(dec, unit, len, &id);
    // A failed parse returns before the template is touched, so it still describes the last
    // accepted SPS.
    if (ret != IQZ264D_OK) {
      return ret;
    }
    dec->sps_received = 1;
    LoadTemplateFromSps(dec, dec->sps_list[id]);
  } else {
    const uint32_t ret = qz264d::decode_pps_nal(dec, unit, len);
    if (ret != IQZ264D_OK) {
      return ret;
    }
    dec->pps_received = 1;
  }
  // A PPS changes only this template field; size, profile and level in the copied record remain
  // those of the last SPS.
  dec->out_template.iFrameType = kFrameTypeKey;
  const uint32_t copy = CopyTemplate(dec, out);
  *copy_failed = copy != 0;
  return copy;
}

// Fills the out record for the picture that a slice call completed.
uint32_t OutputPicture(QZ264D_Decoder* dec, int32_t type, QZ264D_OutArgs* out) {
  qz264d::PictureRecord* pic = nullptr;
  const uint32_t ret = qz264d::get_decode_output(dec, &pic);
  if (ret != IQZ264D_OK) {
    return ret;
  }
  // DecodeSlice has already refused a null active SPS before it calls this method.
  const qz264d::Sps* sps = dec->active_sps;
  out->iProfileIdc = sps->profile_idc;
  out->iLevelIdc = sps->level_idc;
  out->iNumRefFrames = sps->num_ref_frames;
  out->iWidth = qz264d::sps_cropped_width(sps);
  out->iHeight = qz264d::sps_cropped_height(sps);
  out->iStride = dec->geo.luma_stride;
  out->iPicReady = 1;
  out->iPoc = dec->common->PicOrderCnt;
  // The planes are handed out as pointers into the decoder's own picture; no samples are copied.
  out->pY = pic->y;
  out->pU = pic->u;
  out->pV = pic->v;
  // The counters must be copied before they are cleared, or the caller would get zeros. Clearing
  // them here starts the next picture's count.
  out->stMbStat = *dec->mb_stat;
  memset_s(dec->mb_stat, sizeof(QZ264D_MbStat), 0, sizeof(QZ264D_MbStat));
  out->iFrameType = type == kNalIdr ? kFrameTypeKey : 0;
  return IQZ264D_OK;
}

uint32_t DecodeSlice(QZ264D_Decoder* dec, int32_t type, const uint8_t* unit, int32_t len,
                     QZ264D_OutArgs* out, bool* copy_failed) {
  // Runs ahead of the parameter-set checks, so an IDR slice refused by them still resets this to
  // the value Create gives it.
  if (type == kNalIdr) {
    dec->end_of_prev_slice = -1;
  }
  if (dec->sps_received == 0) {
    return IQZ264D_ERR_NO_SPS;
  }
  if (dec->pps_received == 0) {
    return IQZ264D_ERR_NO_PPS;
  }
  const uint32_t ret = qz264d::decode_slice_nal(unit, len, dec);
  // Both 0 and 1 are success: 0 means the picture is still incomplete, 1 that this slice call
  // completed one. Error codes such as 0xF020400B are far above 1 and are returned before the out
  // record is filled.
  if (ret > 1) {
    return ret;
  }
  // The id comes from the slice header, so this lookup can only follow the slice decode.
  const int32_t pps_id = dec->sh.pic_parameter_set_id;
  const qz264d::Pps* pps = dec->pps_list[pps_id];
  if (pps == nullptr || pps->valid == 0) {
    QZ264D_LOG_ERROR(dec, "IQZ264D_Decode : pps_id exceeds 255 or pps_list is null!\n");
    return IQZ264D_ERR_NO_PPS;
  }
  const qz264d::Sps* sps = dec->sps_list[pps->seq_parameter_set_id];
  if (sps == nullptr || sps->valid == 0) {
    QZ264D_LOG_ERROR(dec, "IQZ264D_Decode : sps_id exceeds 31 or sps_list is null!\n");
    return IQZ264D_ERR_NO_SPS;
  }
  const qz264d::Sps* active = dec->active_sps;
  // The template holds the size of the last SPS received, which need not be the active one. If a
  // 1280x720 SPS arrives while a 640x360 one is still active, the slice call ends here with an
  // error and outputs nothing.
  if (active == nullptr || dec->out_template.iWidth != qz264d::sps_cropped_width(active) ||
      dec->out_template.iHeight != qz264d::sps_cropped_height(active)) {
    return IQZ264D_ERR_NAL;
  }
  dec->out_template.iStride = dec->geo.luma_stride;
  // Copied for incomplete pictures too: the template's iPicReady of 0 tells the caller that no
  // picture came out of this call.
  const uint32_t copy = CopyTemplate(dec, out);
  if (copy != 0) {
    *copy_failed = true;
    return copy;
  }
  if (ret == 1) {
    return OutputPicture(dec, type, out);
  }
  return IQZ264D_OK;
}

}  // namespace

extern "C" {

QZ264_ErrorCode IQZ264D_Create(IQZ264D_HANDLE* phDecoder, const QZ264D_InitParam* pstInitParam) {
  if (phDecoder == nullptr || pstInitParam == nullptr) {
    return IQZ264D_ERR_NULL_ARG;
  }
  const QZ264D_InitParam* p = pstInitParam;
  // Checked before the other callbacks because their failures are reported through it.
  if (p->LogFxn == nullptr) {
    return IQZ264D_ERR_NO_LOG_FXN;
  }
  if (p->MallocFxn == nullptr) {
    p->LogFxn(p->pUserData, 0, "IQZ264D_Create : pstInitParam->MallocFxn is NULL !\n");
    return IQZ264D_ERR_NO_MALLOC_FXN;
  }
  if (p->FreeFxn == nullptr) {
    p->LogFxn(p->pUserData, 0, "IQZ264D_Create : pstInitParam->FreeFxn is NULL !\n");
    return IQZ264D_ERR_NO_FREE_FXN;
  }
  if (p->iRsolutionInterval < kMinResolutionInterval) {
    p->LogFxn(p->pUserData, 0,
              "IQZ264D_Create : pstInitParam->iRsolutionInterval is less than 15 !\n");
    return IQZ264D_ERR_RESOLUTION_INTERVAL;
  }
  // The decoder block comes straight from the caller's allocator, since the pool that serves the
  // later allocations is a member of it.
  QZ264D_Decoder* dec = static_cast<QZ264D_Decoder*>(qz264d::QZ264D_align_malloc(
      p->MallocFxn, p->pUserData, sizeof(QZ264D_Decoder), qz264d::kAlign));
  if (dec == nullptr) {
    p->LogFxn(p->pUserData, 0, "IQZ264D_Create : p_dec_obj malloc failed!\n");
    return IQZ264D_ERR_MALLOC;
  }
  dec->user = p->pUserData;
  dec->log = p->LogFxn;
  qz264d::init_mm(&dec->mm, p->pUserData, p->MallocFxn, p->FreeFxn);
  dec->common = static_cast<CommonState*>(
      qz264d::mm_malloc(&dec->mm, sizeof(CommonState), qz264d::kAlign));
  dec->bs = static_cast<qz264d::BitReader*>(
      qz264d::mm_malloc(&dec->mm, sizeof(qz264d::BitReader), qz264d::kAlign));
  // One check covers both allocations, because ReleaseDecoder destroys the pool whichever of them
  // failed.
  if (dec->common == nullptr || dec->bs == nullptr) {
    p->LogFxn(p->pUserData, 0, "IQZ264D_Create : common or bitstream malloc failed!\n");
    ReleaseDecoder(dec, p->FreeFxn, p->pUserData);
    return IQZ264D_ERR_MALLOC;
  }
  dec->dpb = static_cast<qz264d::Dpb*>(
      qz264d::mm_malloc(&dec->mm, sizeof(qz264d::Dpb), qz264d::kAlign));
  if (dec->dpb == nullptr) {
    p->LogFxn(p->pUserData, 0, "IQZ264D_Create : p_dpb malloc failed!\n");
    ReleaseDecoder(dec, p->FreeFxn, p->pUserData);
    return IQZ264D_ERR_MALLOC;
  }
  dec->mb_stat = static_cast<QZ264D_MbStat*>(
      qz264d::mm_malloc(&dec->mm, sizeof(QZ264D_MbStat), qz264d::kAlign));
  if (dec->mb_stat == nullptr) {
    p->LogFxn(p->pUserData, 0, "IQZ264D_Create : p_mb_out_info malloc failed!\n");
    ReleaseDecoder(dec, p->FreeFxn, p->pUserData);
    return IQZ264D_ERR_MALLOC;
  }
  qz264d::init_arch(&dec->kt, 1);
  qz264d::init_dequant_tables(dec);
  const uint32_t ret = qz264d::mb_init(dec);
  if (ret != IQZ264D_OK) {
    ReleaseDecoder(dec, p->FreeFxn, p->pUserData);
    return ret;
  }
  dec->active_sps = nullptr;
  dec->active_pps = nullptr;
  dec->cur_mb = -1;
  dec->end_of_prev_slice = -1;
  dec->picture_counter = 0;
  dec->common->new_picture = 1;
  dec->common->flush = 0;
  dec->common->current = nullptr;
  dec->common->MaxLongTermFrameIdx = -1;
  dec->slice_group_map = nullptr;
  // Set only after every step has succeeded. A failed Create returns earlier and leaves *phDecoder
  // unwritten.
  dec->handle_word = qz264d::kHandleWord;
  *phDecoder = dec;
  return IQZ264D_OK;
}

QZ264_ErrorCode IQZ264D_Decode(IQZ264D_HANDLE hDecoder, const QZ264D_InArgs* pstInArgs,
                               QZ264D_OutArgs* pstOutArgs) {
  QZ264D_Decoder* dec = hDecoder;
  if (dec == nullptr) {
    return IQZ264D_ERR_NULL_HANDLE;
  }
  if (dec->handle_word != qz264d::kHandleWord) {
    return IQZ264D_ERR_BAD_HANDLE;
  }
  if (pstInArgs == nullptr) {
    QZ264D_LOG_ERROR(dec, "IQZ264D_Decode : pstInArgs is NULL !\n");
    return IQZ264D_ERR_NULL_ARG;
  }
  if (pstOutArgs == nullptr) {
    QZ264D_LOG_ERROR(dec, "IQZ264D_Decode : pstOutArgs is NULL !\n");
    return IQZ264D_ERR_NULL_ARG;
  }
  if (pstInArgs->pStream == nullptr) {
    QZ264D_LOG_ERROR(dec, "IQZ264D_Decode : pstInArgs->pStream is NULL !\n");
    return IQZ264D_ERR_NULL_STREAM;
  }
  QZ264D_OutArgs* out = pstOutArgs;
  // Written early so that the error returns below carry it as well; it is written again at the end
  // because a template copy replaces it.
  out->pUserData = dec->user;
  if (pstInArgs->iStreamSize <= kMinStreamSize) {
    out->iBytesUsed = 0;
    QZ264D_LOG_ERROR(dec, "IQZ264D_Decode : pstInArgs->iStreamSize is too small !\n");
    return IQZ264D_ERR_STREAM_SIZE;
  }
  int32_t unit_len = 0;
  int32_t sc_len = 0;
  const uint8_t* unit = LocateUnit(pstInArgs, out, &unit_len, &sc_len);
  if (unit == nullptr) {
    return IQZ264D_ERR_NAL;
  }
  int32_t type = 0;
  int32_t ref_idc = 0;
  uint32_t ret = qz264d::PVAVCDecGetNALType(unit, unit_len, &type, &ref_idc);
  // The gate sees only units whose header parsed, so a broken header cannot change the wait state.
  if (ret == IQZ264D_OK && !PassesWaitGate(dec, type, ref_idc)) {
    ret = IQZ264D_ERR_NAL;
  }
  bool copy_failed = false;
  if (ret == IQZ264D_OK) {
    switch (type) {
      case kNalSei: {
        uint32_t value = 0;
        ret = qz264d::decode_SEI_nal(dec, unit, unit_len, &value);
        if (ret == IQZ264D_OK) {
          // Kept only from a unit that parsed, so after a failed one IQZ264D_GetLongIndex still
          // reports the earlier value.
          dec->common->sei_value = value;
        }
        break;
      }
      case kNalSps:
      case kNalPps:
        ret = DecodeParameterSet(dec, type, unit, unit_len, out, &copy_failed);
        break;
      case kNalSlice:
      case kNalIdr:
        ret = DecodeSlice(dec, type, unit, unit_len, out, &copy_failed);
        break;
      case kNalPrefix:
        if (unit_len < kSvcPrefixHeaderBytes) {
          out->iBytesUsed = 0;
          QZ264D_LOG_ERROR(dec, "IQZ264D_Decode : pstInArgs->iStreamSize is too small !\n");
          return IQZ264D_ERR_STREAM_SIZE;
        }
        ret = qz264d::decode_svc_nal_headers(dec, unit, unit_len);
        // The value stays in the template, so a following slice call that completes no picture
        // reports it too; a completed picture sets its own frame type.
        dec->out_template.iFrameType = dec->common->idr_flag == 1 ? kFrameTypeKey : 0;
        {
          const uint32_t copy = CopyTemplate(dec, out);
          if (copy != 0) {
            ret = copy;
            copy_failed = true;
          }
        }
        break;
      // Units that pass the gate without a parser here, such as type 9, are consumed and reported
      // as success.
      default:
        out->iPicReady = 0;
        break;
    }
  }
  if (copy_failed) {
    return ret;  // a failed copy ends the call as it is
  }
  out->pUserData = dec->user;
  // Reached after a decode error or a gate refusal too, so the caller can step over the refused
  // unit.
  out->iBytesUsed = sc_len + unit_len;
  out->uiNalType = static_cast<uint32_t>(type);
  return ret;
}

QZ264_ErrorCode IQZ264D_Delete(IQZ264D_HANDLE hDecoder) {
  QZ264D_Decoder* dec = hDecoder;
  if (dec == nullptr) {
    return IQZ264D_ERR_NULL_HANDLE;
  }
  if (dec->handle_word != qz264d::kHandleWord) {
    return IQZ264D_ERR_BAD_HANDLE;
  }
  // The free function is read out of the pool as an argument, before the pool is destroyed.
  ReleaseDecoder(dec, dec->mm.free_fxn, dec->user);
  return IQZ264D_OK;
}

QZ264_ErrorCode IQZ264D_GetVersion(QZ264_VersionInfo* pstVersion) {
  if (pstVersion == nullptr) {
    return IQZ264D_ERR_NULL_ARG;
  }
  return static_cast<QZ264_ErrorCode>(
      memcpy_s(pstVersion, sizeof(QZ264_VersionInfo), &kVersion, sizeof(QZ264_VersionInfo)));
}

QZ264_ErrorCode IQZ264D_GetLongIndex(IQZ264D_HANDLE hDecoder, int32_t aiLongPoc[32],
                                     int32_t* piSeiValue) {
  QZ264D_Decoder* dec = hDecoder;
  if (dec == nullptr) {
    return IQZ264D_ERR_NULL_HANDLE;
  }
  if (dec->handle_word != qz264d::kHandleWord) {
    return IQZ264D_ERR_BAD_HANDLE;
  }
  if (aiLongPoc == nullptr || piSeiValue == nullptr) {
    QZ264D_LOG_ERROR(dec, "IQZ264D_Decode : pstInArgs is NULL !\n");
    return IQZ264D_ERR_NULL_ARG;
  }
  *piSeiValue = 0;
  // Filling all entries first leaves -1 behind the last frame found.
  for (int32_t i = 0; i < 32; ++i) {
    aiLongPoc[i] = -1;
  }
  int32_t n = 0;
  // Marked frames are packed from index 0 in store order, not placed by store index. If only
  // stores 0 and 3 are marked, with counts 8 and 20, the array starts 8, 20, -1. The bound on n
  // keeps the writes within the 32 entries.
  for (int32_t i = 0; i < dec->dpb->count && n < 32; ++i) {
    const qz264d::FrameStore* fs = dec->dpb->fs[i];
    if (fs != nullptr && fs->long_mark != 0) {
      aiLongPoc[n++] = fs->poc;
    }
  }
  *piSeiValue = static_cast<int32_t>(dec->common->sei_value);
  return IQZ264D_OK;
}

}  // extern "C"
