#include "codecs/h265_decoder/qz265d_nal.h"

#include <cstddef>

#include "codecs/h265_decoder/qz265d_dec_obj.h"
#include "codecs/h265_decoder/qz265d_start_code.h"
#include "support/securec/securec.h"

namespace {

void SetNalError(QZ265D_DecObj* dec) {
  if (dec->nalError[1] == 0) {
    dec->nalError[0] = 1;
    dec->nalError[1] = 1;
  }
}

// Removes the emulation-prevention bytes of a unit in place (the header
// bytes stay) and starts the bit reader on its payload.
void StartPayload(QZ265D_DecObj* dec, uint8_t* nal, int32_t length) {
  const uint32_t payload = RemoveEmulationPrevention(nal, static_cast<uint32_t>(length), nal + 2);
  InitBitReader(&dec->bitReader, nal + 2, static_cast<int32_t>(payload));
}

bool IsParamSetType(int32_t type) {
  return type == kQz265dNalVps || type == kQz265dNalSps || type == kQz265dNalPps;
}

int32_t ParamSetKind(int32_t type) {
  switch (type) {
    case kQz265dNalVps:
      return kQz265dParamVps;
    case kQz265dNalSps:
      return kQz265dParamSps;
    case kQz265dNalPps:
      return kQz265dParamPps;
    case kQz265dNalPrefixSei:
    case kQz265dNalSuffixSei:
      return kQz265dParamSei;
    default:
      return kQz265dParamEnd;
  }
}

bool IsSeiType(int32_t type) { return type == kQz265dNalPrefixSei || type == kQz265dNalSuffixSei; }
bool IsEndType(int32_t type) { return type == kQz265dNalEos || type == kQz265dNalEob; }

// A slice segment whose picture may be decoded: there is a current picture
// to write into, it is to be output or kept for reference, and its first
// slice segment header parsed cleanly. Other slice segments are passed over
// (a RASL picture that is not output, the rest of a picture whose first
// slice segment failed).
bool SliceTakesPart(const QZ265D_DecObj* dec) {
  return dec->curPic != nullptr && dec->curPic->marking != 0 && dec->geometry.pictureValid == 1;
}

// Parses a slice segment header and decodes its CTUs on the calling thread.
uint32_t DecodeSliceUnit(QZ265D_DecObj* dec) {
  uint32_t result = DecodeSliceHeader(dec, &dec->bitReader, &dec->sliceHeader, 0, 0);
  if (result != QZ265D_OK) {
    SetNalError(dec);
    return result;
  }
  if (!SliceTakesPart(dec)) {
    return QZ265D_OK;
  }
  result = SetupPicGeometry(dec, &dec->geometry);
  if (result != QZ265D_OK) {
    SetNalError(dec);
    return result;
  }
  return DecodeSliceSerial(dec);
}

// The unit at list->index: its extent in the collection buffer.
void CollectedUnit(const QZ265D_NalList* list, int32_t index, int32_t* start, int32_t* length,
                   int32_t* startCode) {
  *start = index == 0 ? 0 : list->endOffset[index - 1];
  *length = list->endOffset[index] - *start;
  const int32_t next = index + 1 < list->count ? list->startCodeTotal[index + 1] : list->startCodeBytes;
  *startCode = next - list->startCodeTotal[index];
}

// Prepares the collected unit at `index`: header, VCL byte count, payload.
void PrepareCollectedUnit(QZ265D_DecObj* dec, QZ265D_NalList* list, int32_t index) {
  int32_t start = 0;
  int32_t length = 0;
  int32_t startCode = 0;
  CollectedUnit(list, index, &start, &length, &startCode);
  uint8_t* nal = list->buffer + start;
  // The header was checked (and its warnings logged) when it was collected.
  (void)ParseNalHeader(nal, &dec->nalHeader, dec->uiUserData, nullptr);
  if (dec->nalHeader.nal_unit_type < 32) {
    dec->vclBytes += length + startCode;
    dec->lastVclNalHeader = dec->nalHeader;
  }
  StartPayload(dec, nal, length);
}

// Dispatches a prepared collected unit that is not a slice segment.
uint32_t DecodeCollectedNonSlice(QZ265D_DecObj* dec, QZ265D_NalList* list) {
  const int32_t type = dec->nalHeader.nal_unit_type;
  if (IsParamSetType(type) || IsSeiType(type) || IsEndType(type)) {
    const uint32_t result = DecodeParamSetNal(ParamSetKind(type), dec, &dec->bitReader, list);
    if (result != QZ265D_OK && !IsSeiType(type)) {
      SetNalError(dec);
    }
    return result;
  }
  QZ265D_LOG(dec, kQz265dLogWarning, "IQZ265D_Decode : The NAL type %d is not support !\n", type);
  return QZ265D_OK;
}

void ClearNalList(QZ265D_NalList* list) {
  list->count = 0;
  list->used = 0;
  list->startCodeBytes = 0;
  list->index = 0;
}

int32_t LastVclIndex(const QZ265D_NalList* list) {
  int32_t last = -1;
  for (int32_t i = 0; i < list->count; ++i) {
    if (IsSliceNalType(list->type[i])) {
      last = i;
    }
  }
  return last;
}

// Whether the row tasks can decode the picture of several slice segments
// that starts at the current unit: it must begin with the picture's first
// slice segment, and no parameter set or end of sequence may come between
// its slice segments (the workers read the active sets while the header of
// a later segment is parsed, and a new set would change them under them).
bool SlicesFitRowTasks(const QZ265D_DecObj* dec) {
  const QZ265D_NalList* list = &dec->nalList;
  if (dec->sliceHeader.first_slice_segment_in_pic_flag == 0) {
    return false;
  }
  const int32_t last = LastVclIndex(list);
  for (int32_t i = list->index + 1; i < last; ++i) {
    if (IsParamSetType(list->type[i]) || IsEndType(list->type[i])) {
      return false;
    }
  }
  return true;
}

// Decodes the collected access unit, unit by unit; the slice segments of a
// picture go through DecodeCollectedPicture.
uint32_t DecodeCollectedUnits(QZ265D_DecObj* dec, QZ265D_NalList* list) {
  list->index = 0;
  while (list->index < list->count) {
    PrepareCollectedUnit(dec, list, list->index);
    const int32_t type = dec->nalHeader.nal_unit_type;
    if (!IsSliceNalType(type)) {
      const uint32_t result = DecodeCollectedNonSlice(dec, list);
      if (result != QZ265D_OK) {
        return result;
      }
      ++list->index;
      continue;
    }
    uint32_t result = DecodeSliceHeader(dec, &dec->bitReader, &dec->sliceHeader, 0, 0);
    if (result == QZ265D_OK && !SliceTakesPart(dec)) {
      ++list->index;
      continue;
    }
    if (result == QZ265D_OK) {
      result = SetupPicGeometry(dec, &dec->geometry);
    }
    if (result == QZ265D_OK) {
      result = DecodeCollectedPicture(dec);
    }
    if (result != QZ265D_OK) {
      SetNalError(dec);
      return result;
    }
    dec->picCompleted = 1;
    if (dec->parallelDecode == 0 || list->index >= list->count) {
      // The units were decoded one by one, the picture's last included.
      break;
    }
    // The parallel decode handled the picture's slice segments; what follows
    // its last one (a suffix SEI, an end of sequence) is still to do.
    list->index = LastVclIndex(list) + 1;
  }
  return QZ265D_OK;
}

}  // namespace

uint32_t ParseNalHeader(const uint8_t* bytes, QZ265D_NalHeader* header, uint32_t userData,
                        IQZ265D_LogFxn logFxn) {
  header->forbidden_zero_bit = bytes[0] >> 7;
  if (header->forbidden_zero_bit == 1 && logFxn != nullptr) {
    logFxn(userData, kQz265dLogWarning,
           "IQZ265D_Decode : The value of forbidden_zero_bit is %d, should be 0!\n",
           header->forbidden_zero_bit);
  }
  header->nal_unit_type = (bytes[0] >> 1) & 0x3F;
  header->nuh_layer_id = ((bytes[0] & 1) << 5) | (bytes[1] >> 3);
  if (header->nuh_layer_id > 1 && logFxn != nullptr) {
    logFxn(userData, kQz265dLogWarning,
           "IQZ265D_Decode : The value of nuh_layer_id is %d, should be equal to 0 or 1!\n",
           header->nuh_layer_id);
  }
  const int32_t temporalIdPlus1 = bytes[1] & 7;
  header->TemporalId = temporalIdPlus1 - 1;
  if (temporalIdPlus1 == 0) {
    if (logFxn != nullptr) {
      logFxn(userData, kQz265dLogError,
             "IQZ265D_Decode : The value of nuh_temporal_id is %d, should be in the range of 0~6!\n", -1);
    }
    return QZ265D_ERR_NAL_HEADER;
  }
  if (logFxn == nullptr) {
    return QZ265D_OK;
  }
  const int32_t type = header->nal_unit_type;
  if (header->TemporalId > 0 && type >= kQz265dNalBlaWLp && type <= kQz265dNalRsvIrap23) {
    logFxn(userData, kQz265dLogWarning,
           "IQZ265D_Decode : The value of nuh_temporal_id is %d, it should be equal to 0 when "
           "nal_unit_type is in the range of BLA_W_LP~RSV_IRAP_VCL23!\n",
           header->TemporalId);
  }
  if (header->TemporalId > 0 &&
      (type == kQz265dNalVps || type == kQz265dNalSps || type == kQz265dNalEos || type == kQz265dNalEob)) {
    logFxn(userData, kQz265dLogWarning,
           "IQZ265D_Decode : The value of nuh_temporal_id is %d, it should be equal to 0 when "
           "nal_unit_type is equal to VPS_NUT or SPS_NUT or EOS_NUT or EOB_NUT!\n",
           header->TemporalId);
  }
  if (header->TemporalId == 0 && (type == 3 || type == 4)) {
    logFxn(userData, kQz265dLogWarning,
           "IQZ265D_Decode : The value of nuh_temporal_id is %d, it should not be equal to 0 when "
           "nal_unit_type is in the range of TSA_R~STSA_N!\n",
           0);
  }
  return QZ265D_OK;
}

uint32_t DecodeNalUnit(QZ265D_DecObj* dec, uint8_t* nal, int32_t length, int32_t startCodeLength) {
  if (dec == nullptr || nal == nullptr || length < 2) {
    return QZ265D_ERR_NULL_POINTER;
  }
  if (static_cast<uint64_t>(dec->nalList.used) + static_cast<uint64_t>(length) >
      dec->streamBufferSize) {
    return QZ265D_ERR_NULL_POINTER;
  }
  if (dec->parallelDecode == 0) {
    return DecodeNalSerial(dec, nal, length, startCodeLength, &dec->nalList);
  }
  return CollectNal(dec, nal, length, startCodeLength, &dec->nalList);
}

uint32_t DecodeNalSerial(QZ265D_DecObj* dec, uint8_t* nal, int32_t length,
                         int32_t startCodeLength, QZ265D_NalList* list) {
  if (ParseNalHeader(nal, &dec->nalHeader, dec->uiUserData, dec->LogFxn) != QZ265D_OK) {
    SetNalError(dec);
    return QZ265D_ERR_NAL_HEADER;
  }
  const int32_t type = dec->nalHeader.nal_unit_type;
  if (type < 32) {
    dec->vclBytes += length + startCodeLength;
    dec->lastVclNalHeader = dec->nalHeader;
  }
  StartPayload(dec, nal, length);
  if (IsSliceNalType(type)) {
    return DecodeSliceUnit(dec);
  }
  if (IsParamSetType(type) || IsSeiType(type) || IsEndType(type)) {
    const uint32_t result = DecodeParamSetNal(ParamSetKind(type), dec, &dec->bitReader, list);
    if (result != QZ265D_OK && !IsSeiType(type)) {
      SetNalError(dec);
    }
    return result;
  }
  QZ265D_LOG(dec, kQz265dLogError, "IQZ265D_Decode : The NAL type %d is not support !\n", type);
  SetNalError(dec);
  return QZ265D_ERR_NAL_HEADER;
}

uint32_t CollectNal(QZ265D_DecObj* dec, uint8_t* nal, int32_t length, int32_t startCodeLength,
                    QZ265D_NalList* list) {
  QZ265D_NalHeader header;
  if (ParseNalHeader(nal, &header, dec->uiUserData, dec->LogFxn) != QZ265D_OK) {
    SetNalError(dec);
    return QZ265D_ERR_NAL_HEADER;
  }
  dec->nalHeader = header;
  if (header.nal_unit_type < 32) {
    dec->lastVclNalHeader = header;
  }
  // The last entry is kept free so that the entry after every collected unit
  // can always be recorded.
  uint32_t result = QZ265D_OK;
  if (list->count >= MAX_SLICE_NUM - 1) {
    QZ265D_LOG(dec, kQz265dLogWarning,
               "IQZ265D_Decode : The NAL Num is %d,should be less than MAX_SLICE_NUM-1 !\n", list->count);
    result = QZ265D_ERR_NAL_LIST;
  } else {
    const errno_t copied = memcpy_s(list->buffer + list->used, static_cast<size_t>(length), nal,
                                    static_cast<size_t>(length));
    if (copied != EOK) {
      result = static_cast<uint32_t>(copied);
    } else {
      list->used += length;
      list->startCodeBytes += startCodeLength;
      list->endOffset[list->count] = list->used;
      list->type[list->count] = header.nal_unit_type;
      ++list->count;
    }
  }
  if (result != QZ265D_OK) {
    // The rest of the access unit is lost with the list; a list left full
    // would refuse every later unit.
    ClearNalList(list);
    return result;
  }
  if (dec->lastNal == 0) {
    list->startCodeTotal[list->count] = list->startCodeBytes;
    return result;
  }
  if (list->used == 0) {
    return QZ265D_OK;
  }
  result = DecodeCollectedUnits(dec, list);
  ClearNalList(list);
  if (result == QZ265D_OK) {
    dec->lastVclNalHeader = dec->nalHeader;
  }
  return result;
}

uint32_t DecodeParamSetNal(int32_t kind, QZ265D_DecObj* dec, QZ265D_BitReader* br,
                           QZ265D_NalList* /*list*/) {
  switch (kind) {
    case kQz265dParamVps:
      return DecodeVPS(dec, br);
    case kQz265dParamSps:
      return DecodeSPS(dec, br);
    case kQz265dParamPps:
      return DecodePPS(dec, br);
    case kQz265dParamSei:
      return DecodeSEI(dec, br);
    default:
      dec->firstPicture = 1;
      return QZ265D_OK;
  }
}

uint32_t DecodeCollectedPicture(QZ265D_DecObj* dec) {
  ResetSliceState(dec);
  const QZ265D_NalList* list = &dec->nalList;
  int32_t vclCount = 0;
  for (int32_t i = 0; i < list->count; ++i) {
    if (IsSliceNalType(list->type[i])) {
      ++vclCount;
    }
  }
  const QZ265D_PicGeometry& g = dec->geometry;
  if (g.PicWidthInCtbsY <= 3) {
    dec->parallelDecode = 0;
  }
  if (g.PicHeightInCtbsY < dec->pool.rowWorkers) {
    dec->pool.rowWorkers = g.PicHeightInCtbsY;
  }
  const QZ265D_PPS* pps = dec->curPps;
  int32_t tileMode = 0;
  int32_t slicePerTile = 0;
  if (pps->num_tile_columns > 1 || pps->num_tile_rows > 1) {
    tileMode = 1;
    slicePerTile = vclCount >= 2 ? 1 : 0;
  }
  if (dec->pool.rowWorkers == 0) {
    return QZ265D_OK;
  }
  if (dec->parallelDecode != 0 && (vclCount <= 1 || SlicesFitRowTasks(dec))) {
    return DecodePictureParallel(dec, vclCount, tileMode, slicePerTile);
  }
  // Pictures whose segments are interleaved with parameter sets are decoded
  // here, on the caller's thread, unit by unit.
  return DecodePictureSerialNals(dec);
}

bool RemainingSliceNal(const QZ265D_DecObj* dec, int32_t from) {
  const QZ265D_NalList* list = &dec->nalList;
  for (int32_t i = from < 0 ? 0 : from; i < list->count; ++i) {
    if (IsSliceNalType(list->type[i])) {
      return true;
    }
  }
  return false;
}

uint32_t ParseNextSliceNal(QZ265D_DecObj* dec, int32_t* next, int32_t expectedTs, int32_t* found) {
  QZ265D_NalList* list = &dec->nalList;
  *found = 0;
  // Only the units up to the access unit's last slice segment belong to the
  // picture the rows decode. What follows it (a parameter set, an end of
  // sequence) is decoded by the caller's thread once every row is done: a
  // new SPS decoded here would drop the current picture under the rows
  // still reconstructing it.
  const int32_t lastVcl = LastVclIndex(list);
  for (; *next <= lastVcl; ++*next) {
    const int32_t index = *next;
    if (IsParamSetType(list->type[index]) || IsEndType(list->type[index])) {
      QZ265D_LOG(dec, kQz265dLogError,
                 "IQZ265D_Decode : a parameter set at unit %d comes between the picture's slice segments!\n", index);
      ++*next;
      return QZ265D_ERR_SLICE_DATA;
    }
    PrepareCollectedUnit(dec, list, index);
    const int32_t type = dec->nalHeader.nal_unit_type;
    if (!IsSliceNalType(type)) {
      // SEI and unknown units between the segments.
      list->index = index;
      const uint32_t result = DecodeCollectedNonSlice(dec, list);
      if (result != QZ265D_OK) {
        ++*next;
        return result;
      }
      continue;
    }
    list->index = index;
    ++*next;
    // A segment of another picture, or one naming another PPS, would change
    // what the rows still reconstructing read: refused before its header
    // touches the decoder object.
    QZ265D_BitReader peek = dec->bitReader;
    const uint32_t firstInPicture = ReadBit(&peek);
    if (IsIrapNalType(type)) {
      (void)ReadBit(&peek);
    }
    const uint32_t ppsId = ReadUe(&peek);
    if (firstInPicture != 0 || ppsId != dec->sliceHeader.slice_pic_parameter_set_id) {
      QZ265D_LOG(dec, kQz265dLogError,
                 "IQZ265D_Decode : the slice segment at unit %d does not continue the picture!\n", index);
      return QZ265D_ERR_SLICE_DATA;
    }
    uint32_t result = DecodeSliceHeader(dec, &dec->bitReader, &dec->sliceHeader, 0, 0);
    if (result != QZ265D_OK) {
      return result;
    }
    const int32_t firstTs = dec->curPps->CtbAddrRsToTs[dec->sliceHeader.slice_segment_address];
    if (firstTs != expectedTs) {
      QZ265D_LOG(dec, kQz265dLogError,
                 "IQZ265D_Decode : the Curcent iCtbAddrTs is %d,the last decode LcuCnt is %d!\n", firstTs,
                 expectedTs);
      return QZ265D_ERR_SLICE_DATA;
    }
    ResetSliceState(dec);
    *found = 1;
    return QZ265D_OK;
  }
  return QZ265D_OK;
}

uint32_t DecodePictureSerialNals(QZ265D_DecObj* dec) {
  QZ265D_NalList* list = &dec->nalList;
  uint32_t result = DecodeSliceSerial(dec);
  if (result != QZ265D_OK) {
    return result;
  }
  for (++list->index; list->index < list->count; ++list->index) {
    PrepareCollectedUnit(dec, list, list->index);
    if (!IsSliceNalType(dec->nalHeader.nal_unit_type)) {
      result = DecodeCollectedNonSlice(dec, list);
    } else {
      result = DecodeSliceUnit(dec);
    }
    if (result != QZ265D_OK) {
      return result;
    }
  }
  return QZ265D_OK;
}
