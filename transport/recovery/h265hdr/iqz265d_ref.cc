// Creation, deletion and the byte-stream / NAL-unit layer of the H.265
// header decoder.
#include "transport/recovery/h265hdr/iqz265d_ref.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

#include "transport/recovery/h265hdr/iqz265d_ref_internal.h"

using namespace h265hdr;

static_assert(std::is_trivially_destructible<H265RefDecObj>::value,
              "the decoder object lives in caller memory and is released without a destructor");
static_assert(alignof(H265RefDecObj) <= 16, "the object is placed on a 16-byte boundary");

namespace {

// Rounds up to a multiple of 64: 1080 becomes 1088, while 1920 is already a multiple and stays.
int32_t AlignUp64(int32_t value) { return (value + 63) & ~63; }

// Requests `size` bytes plus the alignment slack while memory is good,
// zero-fills them, records the block and returns its first 64-byte
// boundary. Null once any request has failed.
void* RequestBlock(H265RefDecObj* obj, uint64_t size) {
  // The flag is sticky, so a caller can chain requests without testing each one and check
  // memoryGood once at the end.
  if (obj->memoryGood == 0) {
    return nullptr;
  }
  // The sum is formed in 64 bits so that a size too large for MallocFxn's 32-bit argument is
  // refused below instead of wrapping to a small one.
  const uint64_t total = size + kAlign;
  void* raw = nullptr;
  if (total <= 0xFFFFFFFFu && obj->blockCount < kMaxBlocks) {
    raw = obj->MallocFxn(obj->uiChannelId, static_cast<uint32_t>(total));
  }
  if (raw == nullptr) {
    obj->memoryGood = 0;
    return nullptr;
  }
  std::memset(raw, 0, static_cast<size_t>(total));
  // The raw address is recorded, not the aligned one, because FreeFxn must get back exactly what
  // MallocFxn returned.
  obj->blocks[obj->blockCount++].raw = raw;
  const uintptr_t address = reinterpret_cast<uintptr_t>(raw);
  // With a 64-byte alignment, raw address 0x1010 gives 0x1040. At most 63 bytes are skipped, which
  // the slack in total covers.
  return reinterpret_cast<void*>((address + kAlign - 1) & ~static_cast<uintptr_t>(kAlign - 1));
}

void FreeBlocks(H265RefDecObj* obj) {
  for (uint32_t i = 0; i < obj->blockCount; ++i) {
    if (obj->blocks[i].raw != nullptr) {
      obj->FreeFxn(obj->uiChannelId, obj->blocks[i].raw);
      obj->blocks[i].raw = nullptr;
    }
  }
  obj->blockCount = 0;
}

// Releases the object's own block. The byte just before the object holds its distance from the raw
// address, written at creation. FreeBlocks has to run first, because the block list lives inside
// the object.
void FreeObject(H265RefDecObj* obj) {
  const uint8_t distance = reinterpret_cast<uint8_t*>(obj)[-1];
  IQZ265DRef_FreeFxn freeFxn = obj->FreeFxn;
  const uint32_t channel = obj->uiChannelId;
  freeFxn(channel, reinterpret_cast<uint8_t*>(obj) - distance);
}

// Requests the tables in a fixed order and reports nothing itself; a failed request shows up as
// memoryGood == 0, which the creator checks afterwards. Blocks whose result is discarded are still
// in the block list and are freed with the others.
void AllocateTables(H265RefDecObj* obj) {
  const uint64_t vpsNum = static_cast<uint64_t>(obj->iMaxVPSNum);
  const uint64_t ptlPerSlot = obj->bSccEnable == 1 ? 1 : 1024;
  obj->pstVPSList = static_cast<Vps*>(RequestBlock(obj, vpsNum * sizeof(Vps)));
  obj->ptlArea = static_cast<ProfileTierLevel*>(
      RequestBlock(obj, vpsNum * ptlPerSlot * sizeof(ProfileTierLevel)));
  // Either pointer may be null after a failed request, so the slots are linked to their share of
  // ptlArea only when both exist.
  if (obj->pstVPSList != nullptr && obj->ptlArea != nullptr) {
    for (uint64_t i = 0; i < vpsNum; ++i) {
      obj->pstVPSList[i].ptl = obj->ptlArea + i * ptlPerSlot;
    }
  }
  obj->pstSPSList = static_cast<Sps*>(
      RequestBlock(obj, static_cast<uint64_t>(obj->iMaxSPSNum) * sizeof(Sps)));
  obj->pstPPSList = static_cast<Pps*>(
      RequestBlock(obj, static_cast<uint64_t>(obj->iMaxPPSNum) * sizeof(Pps)));
  // The maximum sizes were already rounded up to multiples of 64, so the division is exact: a
  // height of 1088 gives 68 rows.
  obj->tileColumnCapacity = static_cast<uint32_t>(obj->iMaxWidth) / 16;
  obj->tileRowCapacity = static_cast<uint32_t>(obj->iMaxHeight) / 16;
  obj->tileColumnWidth =
      static_cast<uint32_t*>(RequestBlock(obj, obj->tileColumnCapacity * 4ull));
  obj->tileRowHeight = static_cast<uint32_t*>(RequestBlock(obj, obj->tileRowCapacity * 4ull));
  const uint64_t w = static_cast<uint64_t>(obj->iMaxWidth);
  const uint64_t h = static_cast<uint64_t>(obj->iMaxHeight);
  if (obj->bSccEnable == 0) {
    // The full decoder's per-PPS tile and block-map tables; this decoder
    // never fills them but keeps the same memory profile.
    const uint64_t pps = static_cast<uint64_t>(obj->iMaxPPSNum);
    const uint64_t blocks16 = (w / 16) * (h / 16);
    (void)RequestBlock(obj, pps * (w / 16 + 1) * 4);
    (void)RequestBlock(obj, pps * (h / 16 + 1) * 4);
    for (int i = 0; i < 3; ++i) {
      (void)RequestBlock(obj, pps * blocks16 * 4);
    }
  }
  obj->sei = static_cast<Sei*>(RequestBlock(obj, sizeof(Sei)));
  if (obj->bSccEnable == 0) {
    // A 1920 x 1088 area is exactly 2088960, which is not above the limit, so the fixed 3133440
    // bytes are requested; 1920 x 1152 takes 3 * 2211840 = 6635520.
    const uint64_t area = w * h;
    (void)RequestBlock(obj, area > 2088960u ? 3 * area : 3133440u);
  }
}

bool IsStartCode3(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 1; }

// Finds the first start code in data[0..length). On success `begin` is the
// first byte of the code and `codeLength` 3 or 4.
bool FindStartCode(const uint8_t* data, uint32_t length, uint32_t& begin, uint32_t& codeLength) {
  if (length < 3) {
    return false;
  }
  if (length == 3) {
    begin = 0;
    codeLength = 3;
    return IsStartCode3(data);
  }
  // The bound keeps p + 3 readable for the four-byte test. For 00 00 00 01 the three-byte test
  // fails at p = 0 and the four-byte test matches there, so the leading zero counts as part of the
  // code, not as the tail of the previous unit.
  for (uint32_t p = 0; p + 4 <= length; ++p) {
    if (IsStartCode3(data + p)) {
      begin = p;
      codeLength = 3;
      return true;
    }
    if (data[p] == 0 && IsStartCode3(data + p + 1)) {
      begin = p;
      codeLength = 4;
      return true;
    }
  }
  // The loop looks at the last three bytes only when a zero precedes them. In 05 00 00 01 it finds
  // nothing, and this check returns begin = 1.
  if (IsStartCode3(data + length - 3)) {
    begin = length - 3;
    codeLength = 3;
    return true;
  }
  return false;
}

// Starts each unit from the failed state, so a unit that returns early leaves that kind in place.
// iSccFlag is left alone because it covers the whole call.
void ResetUnitWords(IQZ265DRef_OutArgs* out) {
  out->eNalKind = kNalKindFailed;
  out->iPicWidth = 0;
  out->iPicHeight = 0;
  out->iPoc = 0;
  for (int32_t& poc : out->aiRefPoc) {
    poc = 0;
  }
  out->iNumRefPoc = 0;
  out->iPicType = 3;
}

// Reads slot 0 whichever SPS a unit refers to. The slots are zero-filled at creation, so the size
// is 0 x 0 until an SPS has been stored there.
void SetPictureSize(const H265RefDecObj* obj, IQZ265DRef_OutArgs* out) {
  out->iPicWidth = static_cast<int32_t>(obj->pstSPSList[0].pic_width_in_luma_samples);
  out->iPicHeight = static_cast<int32_t>(obj->pstSPSList[0].pic_height_in_luma_samples);
}

// Reads the two header bytes (missing bytes read as zero) and logs their
// warnings. False on a zero nuh_temporal_id_plus1.
bool ReadNalHeader(H265RefDecObj* obj, const uint8_t* unit, uint32_t size) {
  const uint8_t b0 = size > 0 ? unit[0] : 0;
  const uint8_t b1 = size > 1 ? unit[1] : 0;
  // Bytes 0x42 0x01 give type 33 (SPS), layer 0 and temporal id 0. The layer id straddles the
  // bytes: the low bit of the first is its top bit.
  obj->nalUnitType = (b0 >> 1) & 0x3Fu;
  obj->nuhLayerId = ((b0 & 1u) << 5) | (b1 >> 3);
  const int32_t tid = static_cast<int32_t>(b1 & 7u) - 1;
  if ((b0 & 0x80u) != 0) {
    H265_LOG(obj, 1, "IQZ265D_Decode : The value of forbidden_zero_bit is %d, should be 0!\n", 1);
  }
  if (obj->nuhLayerId >= 2) {
    H265_LOG(obj, 1,
             "IQZ265D_Decode : The value of nuh_layer_id is %d, should be equal to 0 or 1!\n",
             static_cast<int32_t>(obj->nuhLayerId));
  }
  // This is the one check that rejects the unit; the others only warn. An empty or one-byte unit
  // also ends here, since its missing second byte reads as zero and gives -1.
  if (tid < 0) {
    H265_LOG(obj, 0,
             "IQZ265D_Decode : The value of nuh_temporal_id is %d, should be in the range of 0~6!\n",
             tid);
    return false;
  }
  obj->temporalId = static_cast<uint32_t>(tid);
  const uint32_t type = obj->nalUnitType;
  if (tid != 0 && IsIrap(type)) {
    H265_LOG(obj, 1,
             "IQZ265D_Decode : The value of nuh_temporal_id is %d, it should be equal to 0 when "
             "nal_unit_type is in the range of BLA_W_LP~RSV_IRAP_VCL23!\n",
             tid);
  }
  if (tid != 0 && (type == kNalVps || type == kNalSps || type == kNalEos || type == kNalEob)) {
    H265_LOG(obj, 1,
             "IQZ265D_Decode : The value of nuh_temporal_id is %d, it should not be equal to 0 when "
             "nal_unit_type is equal to VPS_NUT or SPS_NUT or EOS_NUT or EOB_NUT!\n",
             tid);
  }
  if (tid == 0 && (type == kNalTsaR || type == kNalStsaN)) {
    H265_LOG(obj, 1,
             "IQZ265D_Decode : The value of nuh_temporal_id is %d, it should not be equal to 0 when "
             "nal_unit_type is in the range of TSA_R~STSA_N!\n",
             tid);
  }
  return true;
}

// Parses one unit without its start code. The header is read first, then emulation-prevention
// bytes are removed in place, and the shared reader is set to the payload for whichever parser the
// type selects. A nonzero result ends the whole decode call.
uint32_t HandleUnit(H265RefDecObj* obj, uint8_t* unit, uint32_t size, IQZ265DRef_OutArgs* out) {
  if (!ReadNalHeader(obj, unit, size)) {
    return IQZ265DREF_ERR_NAL_HEADER;
  }
  const uint32_t kept = RemoveEmulationPrevention(unit, size);
  // Skips the two header bytes. A unit with no payload gets an empty reader.
  obj->reader.Init(kept > 2 ? unit + 2 : unit, kept > 2 ? kept - 2 : 0);
  const uint32_t type = obj->nalUnitType;
  if (IsReadSliceType(type)) {
    return DecodeSliceSegment(obj, out);
  }
  uint32_t result = 0;
  switch (type) {
    case kNalVps:
      result = ReadVps(obj);
      if (result == 0) {
        out->eNalKind = kNalVps;
        out->iPicType = 0;
      }
      return result;
    case kNalSps:
      result = ReadSps(obj, out);
      if (result == 0) {
        out->eNalKind = kNalSps;
        SetPictureSize(obj, out);
        out->iPicType = 0;
      }
      return result;
    case kNalPps:
      result = ReadPps(obj);
      if (result == 0) {
        out->eNalKind = kNalPps;
        SetPictureSize(obj, out);
        out->iPicType = 0;
      }
      return result;
    case kNalEos:
    case kNalEob:
      // Under H.265 the picture after an end of sequence starts a new coded video sequence, so the
      // event has to be remembered across calls. Both end types are reported as kNalEob.
      obj->noRaslOutputPending = 1;
      out->eNalKind = kNalEob;
      return 0;
    case kNalPrefixSei:
    case kNalSuffixSei: {
      // No result is taken from the SEI parser, so SEI content cannot fail the call. Prefix and
      // suffix units are reported as the same kind.
      ReadSei(obj);
      out->eNalKind = kNalSuffixSei;
      SetPictureSize(obj, out);
      // An SEI unit repeats what the last slice segment left.
      out->iPoc = obj->currentPoc;
      out->iNumRefPoc = static_cast<int32_t>(obj->refPicList0.count);
      // The second bound keeps the copy inside aiRefPoc.
      for (uint32_t i = 0; i < obj->refPicList0.count && i < IQZ265DRef_MAX_REF_POC; ++i) {
        out->aiRefPoc[i] = obj->refPicList0.entry[i].poc;
      }
      out->iPicType = static_cast<int32_t>(obj->segmentLowestSliceType);
      return 0;
    }
    // A type without a case is an error, so the units after it in the buffer are not decoded.
    default:
      H265_LOG(obj, 0, "IQZ265D_Decode : The NAL type %d is not support !\n",
               static_cast<int32_t>(type));
      return IQZ265DREF_ERR_NAL_HEADER;
  }
}

}  // namespace

extern "C" {

uint32_t IQZ265DRef_Create(H265RefDecObj** handle, IQZ265DRef_InitParam* param) {
  if (handle == nullptr || param == nullptr) {
    return IQZ265DREF_ERR_NULL_POINTER;
  }
  // The log function is checked before the other fields because each later check reports through
  // it.
  if (param->LogFxn == nullptr) {
    return IQZ265DREF_ERR_LOG_FXN;
  }
  const uint32_t ch = param->uiChannelId;
  IQZ265DRef_LogFxn log = param->LogFxn;
  if (param->MallocFxn == nullptr) {
    log(ch, 0, "IQZ265D_Create : pstInitParam->MallocFxn is NULL !\n");
    return IQZ265DREF_ERR_MALLOC_FXN;
  }
  if (param->FreeFxn == nullptr) {
    log(ch, 0, "IQZ265D_Create : pstInitParam->FreeFxn is NULL !\n");
    return IQZ265DREF_ERR_FREE_FXN;
  }
  if (static_cast<uint32_t>(param->eOutputOrder) >= 2) {
    log(ch, 1,
        "IQZ265D_Create : pstInitParam->eOutputOrder is invalid, default to be "
        "IQZ265DREF_DISPLAY_ORDER!\n");
    param->eOutputOrder = IQZ265DREF_DISPLAY_ORDER;
  }
  // The casts turn negative values into large ones: -1 becomes 4294967295, above every upper limit
  // used here, so two comparisons also cover negative input.
  auto outside = [](int32_t v, uint32_t lo, uint32_t hi) {
    return static_cast<uint32_t>(v) < lo || static_cast<uint32_t>(v) > hi;
  };
  if (outside(param->iMaxWidth, 8, 16384)) {
    log(ch, 0, "IQZ265D_Create : pstInitParam->iMaxWidth should be in the range of %d ~ %d !\n", 8,
        16384);
    return IQZ265DREF_ERR_MAX_WIDTH;
  }
  if (outside(param->iMaxHeight, 8, 16384)) {
    log(ch, 0, "IQZ265D_Create : pstInitParam->iMaxHeight should be in the range of %d ~ %d !\n",
        8, 16384);
    return IQZ265DREF_ERR_MAX_HEIGHT;
  }
  if (outside(param->iMaxRefNum, 0, 15)) {
    log(ch, 0, "IQZ265D_Create : pstInitParam->iMaxRefNum should be in the range of 0 ~ %d !\n",
        15);
    return IQZ265DREF_ERR_MAX_REF_NUM;
  }
  if (outside(param->iMaxVPSNum, 1, 16)) {
    log(ch, 0, "IQZ265D_Create : pstInitParam->iMaxVPSNum should be in the range of 1 ~ %d !\n",
        16);
    return IQZ265DREF_ERR_MAX_VPS_NUM;
  }
  if (outside(param->iMaxSPSNum, 1, 16)) {
    log(ch, 0, "IQZ265D_Create : pstInitParam->iMaxSPSNum should be in the range of 1 ~ %d !\n",
        16);
    return IQZ265DREF_ERR_MAX_SPS_NUM;
  }
  if (outside(param->iMaxPPSNum, 1, 64)) {
    log(ch, 0, "IQZ265D_Create : pstInitParam->iMaxPPSNum should be in the range of 1 ~ %d !\n",
        64);
    return IQZ265DREF_ERR_MAX_PPS_NUM;
  }
  if (param->iBitDepth != 8 && param->iBitDepth != 10) {
    log(ch, 0, "IQZ265D_Create : pstInitParam->iBitDepth should be 8 or 10 !\n");
    return IQZ265DREF_ERR_MAX_REF_NUM;
  }
  if (static_cast<uint32_t>(param->eThreadType) >= 2) {
    log(ch, 0, "IQZ264D_Create : pstInitParam->eThreadType should be 0 or 1 !\n");
    return IQZ265DREF_ERR_THREAD_TYPE;
  }

  void* raw = param->MallocFxn(ch, static_cast<uint32_t>(sizeof(H265RefDecObj) + 16));
  if (raw == nullptr) {
    log(ch, 0, "IQZ265D_Create : p_dec_obj malloc failed!\n");
    return IQZ265DREF_ERR_MALLOC;
  }
  const uintptr_t address = reinterpret_cast<uintptr_t>(raw);
  // Adding 16 before rounding down always moves forward by 1 to 16 bytes, so a byte for the
  // distance exists in front of the object. Raw address 0x1000 gives 0x1010 with distance 16;
  // 0x1008 gives 0x1010 with distance 8.
  const uintptr_t placed = (address + 16) & ~static_cast<uintptr_t>(15);
  uint8_t* base = reinterpret_cast<uint8_t*>(placed);
  base[-1] = static_cast<uint8_t>(placed - address);
  H265RefDecObj* obj = new (base) H265RefDecObj();  // value-initialised: all zero

  obj->uiChannelId = ch;
  obj->alignment = kAlign;
  obj->iMaxWidth = AlignUp64(param->iMaxWidth);
  obj->iMaxHeight = AlignUp64(param->iMaxHeight);
  obj->iMaxRefNum = param->iMaxRefNum;
  obj->iMaxVPSNum = param->iMaxVPSNum;
  obj->iMaxSPSNum = param->iMaxSPSNum;
  obj->iMaxPPSNum = param->iMaxPPSNum;
  obj->iBitDepth = param->iBitDepth;
  obj->bSccEnable = param->bSccEnable;
  obj->eThreadType = param->eThreadType;
  obj->eOutputOrder = param->eOutputOrder;
  obj->MallocFxn = param->MallocFxn;
  obj->FreeFxn = param->FreeFxn;
  obj->LogFxn = param->LogFxn;
  // Must be set before AllocateTables: the object starts zeroed, and RequestBlock refuses every
  // request while this is 0.
  obj->memoryGood = 1;

  AllocateTables(obj);
  // One check covers all the table requests. Blocks obtained before the failure are released
  // first, then the object, and *handle is not written.
  if (obj->memoryGood == 0) {
    log(ch, 0, "IQZ265D_Create : malloc failed!\n");
    FreeBlocks(obj);
    FreeObject(obj);
    return IQZ265DREF_ERR_MALLOC;
  }
  ResetPictureState(obj);
  // Set last, so only a completely built object passes the magic checks in decode and delete.
  obj->magic = kMagic;
  *handle = obj;
  return 0;
}

uint32_t IQZ265DRef_Delete(H265RefDecObj* handle) {
  if (handle == nullptr) {
    return IQZ265DREF_ERR_NULL_POINTER;
  }
  if (handle->magic != kMagic) {
    return IQZ265DREF_ERR_HANDLE;
  }
  handle->magic = 0;
  FreeBlocks(handle);
  FreeObject(handle);
  return 0;
}

// Walks the buffer unit by unit: find the next start code, reset the per-unit words, handle the
// unit, move on. The output step runs once, after the last unit, and only if a VCL unit was seen.
uint32_t IQZ265DRef_Decode(H265RefDecObj* handle, IQZ265DRef_InArgs* inArgs,
                           IQZ265DRef_OutArgs* outArgs) {
  if (inArgs == nullptr) {
    return IQZ265DREF_ERR_NULL_POINTER;
  }
  inArgs->uiFlag = 0;
  if (handle == nullptr) {
    return IQZ265DREF_ERR_NULL_POINTER;
  }
  // Comes before any H265_LOG call, since logging needs a valid object.
  if (handle->magic != kMagic) {
    return IQZ265DREF_ERR_HANDLE;
  }
  H265RefDecObj* obj = handle;
  if (inArgs->pStream == nullptr) {
    H265_LOG(obj, 0, "IQZ265D_Decode : pstInArgs->pStream is NULL !\n");
    return IQZ265DREF_ERR_NULL_POINTER;
  }
  if (outArgs == nullptr) {
    H265_LOG(obj, 0, "IQZ265D_Decode : pstOutArgs is NULL !\n");
    return IQZ265DREF_ERR_NULL_POINTER;
  }
  obj->ulUserValue = inArgs->ulUserValue;
  uint8_t* data = inArgs->pStream;
  const uint32_t length = inArgs->iStreamLen;
  if (length < 3) {
    return IQZ265DREF_ERR_NULL_POINTER;
  }
  uint32_t begin = 0;
  uint32_t codeLength = 0;
  if (!FindStartCode(data, length, begin, codeLength)) {
    return IQZ265DREF_ERR_NULL_POINTER;
  }
  // Set once, outside the loop, so a value stored for an SPS survives the units that follow it in
  // the same buffer.
  outArgs->iSccFlag = -1;
  bool sawVcl = false;
  uint32_t unitStart = begin + codeLength;
  for (;;) {
    const uint32_t remaining = length - unitStart;
    uint32_t nextBegin = 0;
    uint32_t nextCode = 0;
    // The next start code must be located before HandleUnit rewrites the unit. Removing the 03
    // from 00 00 03 01 leaves 00 00 01, which a later search would take for a start code.
    const bool more = FindStartCode(data + unitStart, remaining, nextBegin, nextCode);
    const uint32_t unitSize = more ? nextBegin : remaining;
    ResetUnitWords(outArgs);
    const uint32_t result = HandleUnit(obj, data + unitStart, unitSize, outArgs);
    if (result != 0) {
      return result;
    }
    if (IsVcl(obj->nalUnitType)) {
      sawVcl = true;
    }
    if (!more) {
      break;
    }
    // Both offsets are relative to the current unit. In 00 00 00 01 42 01 AA 00 00 01 44 01 the
    // first unit starts at 4 and nextBegin is 3, so the next one starts at 4 + 3 + 3 = 10.
    unitStart += nextBegin + nextCode;
  }
  // A picture that is not output only causes a warning; the call still succeeds.
  if (sawVcl && !OutputPicture(obj, outArgs)) {
    H265_LOG(obj, 1,
             "IQZ265D_Decode : The NAL type is NAL_RASL,which is not display and not used as "
             "reference pictures !\n");
  }
  return 0;
}

}  // extern "C"
