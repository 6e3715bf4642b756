// The access-unit and NAL unit driver: checks each NAL unit header, removes
// the emulation-prevention bytes, starts the bit reader on the payload and
// sends the unit to its parser. The serial path decodes each unit at once
// (in the caller's buffer); the collecting path copies every unit of a call
// into QZ265D_NalList and decodes the access unit at the call's last unit,
// so that the picture's rows or tiles can go to the worker pool.
#ifndef CODECS_H265_DECODER_QZ265D_NAL_H
#define CODECS_H265_DECODER_QZ265D_NAL_H

#include <cstdint>

#include "codecs/h265_decoder/iqz265d_api.h"
#include "codecs/h265_decoder/qz265d_bit_reader.h"

struct QZ265D_DecObj;

struct QZ265D_NalHeader {
  int32_t forbidden_zero_bit;
  int32_t nal_unit_type;
  int32_t nuh_layer_id;
  int32_t TemporalId;  // nuh_temporal_id_plus1 - 1
};

constexpr int32_t MAX_SLICE_NUM = 2176;

struct QZ265D_NalList {
  int32_t count;  // units collected, at most MAX_SLICE_NUM - 1
  int32_t endOffset[MAX_SLICE_NUM];
  int32_t startCodeTotal[MAX_SLICE_NUM];  // start-code bytes collected before each unit
  int32_t type[MAX_SLICE_NUM];
  uint8_t* buffer;  // the second stream buffer
  int32_t used;
  int32_t startCodeBytes;
  int32_t index;  // the unit being decoded
};

// NAL unit types the driver tells apart.
enum {
  kQz265dNalTrailN = 0,
  kQz265dNalRadlN = 6,
  kQz265dNalRaslN = 8,
  kQz265dNalRaslR = 9,
  kQz265dNalRsvVclN14 = 14,
  kQz265dNalBlaWLp = 16,
  kQz265dNalBlaNLp = 18,
  kQz265dNalIdrWRadl = 19,
  kQz265dNalIdrNLp = 20,
  kQz265dNalCra = 21,
  kQz265dNalRsvIrap23 = 23,
  kQz265dNalVps = 32,
  kQz265dNalSps = 33,
  kQz265dNalPps = 34,
  kQz265dNalAud = 35,
  kQz265dNalEos = 36,
  kQz265dNalEob = 37,
  kQz265dNalPrefixSei = 39,
  kQz265dNalSuffixSei = 40
};

inline bool IsSliceNalType(int32_t type) {
  return (type >= 0 && type <= 9) || (type >= kQz265dNalBlaWLp && type <= kQz265dNalCra);
}
inline bool IsIrapNalType(int32_t type) {
  return type >= kQz265dNalBlaWLp && type <= kQz265dNalRsvIrap23;
}
inline bool IsIdrNalType(int32_t type) {
  return type == kQz265dNalIdrWRadl || type == kQz265dNalIdrNLp;
}

// Kinds for DecodeParamSetNal.
enum { kQz265dParamVps = 0, kQz265dParamSps = 1, kQz265dParamPps = 2, kQz265dParamSei = 3,
       kQz265dParamEnd = 4 };

uint32_t ParseNalHeader(const uint8_t* bytes, QZ265D_NalHeader* header, uint32_t userData,
                        IQZ265D_LogFxn logFxn);
uint32_t DecodeNalUnit(QZ265D_DecObj* dec, uint8_t* nal, int32_t length, int32_t startCodeLength);
uint32_t DecodeNalSerial(QZ265D_DecObj* dec, uint8_t* nal, int32_t length,
                         int32_t startCodeLength, QZ265D_NalList* list);
uint32_t CollectNal(QZ265D_DecObj* dec, uint8_t* nal, int32_t length, int32_t startCodeLength,
                    QZ265D_NalList* list);
uint32_t DecodeParamSetNal(int32_t kind, QZ265D_DecObj* dec, QZ265D_BitReader* br,
                           QZ265D_NalList* list);
uint32_t DecodeCollectedPicture(QZ265D_DecObj* dec);
// For the row tasks of a picture of several slice segments: looks from the
// collected unit *next on for the next slice segment of the picture,
// decoding the SEI and skipping the unknown units before it, and parses its
// header into the decoder object. The segment must start at tile-scan
// address expectedTs. *found is 0 when no slice segment is left. Answers 0
// or the failure.
uint32_t ParseNextSliceNal(QZ265D_DecObj* dec, int32_t* next, int32_t expectedTs, int32_t* found);
// Whether a slice segment is collected at index `from` or later.
bool RemainingSliceNal(const QZ265D_DecObj* dec, int32_t from);
uint32_t DecodePictureSerialNals(QZ265D_DecObj* dec);

#endif  // CODECS_H265_DECODER_QZ265D_NAL_H
