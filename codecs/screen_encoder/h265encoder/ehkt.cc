/*
 * Turns syntax-element lists and coded slice data into H.265 NAL units appended to the output
 * stream. Header elements are first packed into a scratch buffer as raw payload, closed with a
 * stop bit and, for a slice, followed by the entropy-coded bytes. The payload is then copied
 * behind a start code and a two-byte NAL header, with emulation prevention bytes inserted on the
 * way. A unit's record and the stream size are updated only after that copy succeeds, so a unit
 * that fails is not counted, and stream->overflow reports the failure.
 */
#include "codecs/screen_encoder/h265encoder/ehkt.h"

#include "support/securec/securec.h"

namespace qze {

namespace {

// A full buffer drops the byte and sets a flag that stays set, so writers need no check per byte
// and the flag is tested once after the payload is packed.
inline void PutCursorByte(EhktByteCursor* c, uint8_t byte) {
  if (c->pos < c->capacity) {
    c->buf[c->pos++] = byte;
  } else {
    c->overflow = 1;
  }
}

// A 1 bit, then the pending byte flushed with zero padding.
void WriteStopAndAlign(EhktBitState* bits, EhktByteCursor* cursor, QZE_LogCallback log) {
  // With five bits 10110 pending, the stop bit and padding give 10110100. On a byte boundary the
  // result is a full 0x80 byte, and when the stop bit itself fills the byte, EHKTWriteBits has
  // already flushed it.
  EHKTWriteBits(1, 1, bits, cursor, log);
  if (bits->bitsUsed != 0) {
    PutCursorByte(cursor, bits->pendingByte);
    bits->bitsUsed = 0;
    bits->pendingByte = 0;
  }
}

// The type sits one bit up in the first header byte, below the forbidden zero bit. Types not
// listed are sent as kNalTrailR, and storedType reports the type really written, not the one asked
// for.
uint8_t FirstHeaderByte(int32_t nalType, uint32_t* storedType) {
  switch (nalType) {
    case 8:
    case kNalRaslR:
    case kNalIdrWRadl:
    case kNalCra:
      *storedType = static_cast<uint32_t>(nalType);
      return static_cast<uint8_t>(nalType << 1);
    case 0:
      *storedType = 0;
      return 0;
    default:
      *storedType = kNalTrailR;
      return static_cast<uint8_t>(kNalTrailR << 1);
  }
}

}  // namespace

void EHKTWriteBits(uint32_t value, int32_t numBits, EhktBitState* bits, EhktByteCursor* cursor,
                   QZE_LogCallback log) {
  // Shifting a 32-bit value by 32 or more is undefined, so wider fields are refused. A width of 0
  // is refused too, hence the log2 test before the zero prefix in EHKTWriteSyntaxList.
  if (numBits < 1 || numBits > 32) {
    QZE_LOGE(log, "value check error!\n");
    return;
  }
  for (int32_t i = numBits - 1; i >= 0; --i) {
    const uint32_t bit = (value >> i) & 1u;
    // Bits go in from the top: with three used, the next one lands at shift 4.
    bits->pendingByte = static_cast<uint8_t>(bits->pendingByte | (bit << (7 - bits->bitsUsed)));
    if (++bits->bitsUsed == 8) {
      PutCursorByte(cursor, bits->pendingByte);
      bits->bitsUsed = 0;
      bits->pendingByte = 0;
    }
  }
}

void EHKTWriteSyntaxList(const SyntaxElement* list, EhktBitState* bits, EhktByteCursor* cursor,
                         QZE_LogCallback log) {
  // The list has no length: its final element must have last equal to 1, and at least one element
  // is always read. A bad element is logged and passed over, and the loop goes on.
  for (const SyntaxElement* e = list;; ++e) {
    switch (e->codeType) {
      case kCodeU:
        if (e->numBits == 0) {
          QZE_LOGE(log, "value check error!\n");
        } else {
          EHKTWriteBits(static_cast<uint32_t>(e->value), e->numBits, bits, cursor, log);
        }
        break;
      case kCodeUe:
      case kCodeSe: {
        uint32_t v = static_cast<uint32_t>(e->value);
        if (e->codeType == kCodeSe) {
          // Signed values alternate, so 3 maps to 5 and -3 to 6. The doubling is done in 64 bits
          // because it could overflow 32.
          v = e->value > 0 ? static_cast<uint32_t>(2 * static_cast<int64_t>(e->value) - 1)
                           : static_cast<uint32_t>(-2 * static_cast<int64_t>(e->value));
        }
        const uint32_t c = v + 1;
        if (c == 0) {  // 2^32 - 1 has no 32-bit code word
          QZE_LOGE(log, "value check error!\n");
          break;
        }
        // Exp-Golomb code: value 4 gives c = 5, or 101 in binary, so log2 is 2 and the output is
        // 00101. The zero test above must come first, since __builtin_clz is undefined for 0.
        const int32_t log2 = 31 - __builtin_clz(c);
        if (log2 > 0) EHKTWriteBits(0, log2, bits, cursor, log);
        EHKTWriteBits(c, log2 + 1, bits, cursor, log);
        break;
      }
      default:
        QZE_LOGE(log, "value check error!\n");
        break;
    }
    if (e->last == 1) break;
  }
}

uint32_t CountEmulationPrevention(const uint8_t* bytes, uint32_t len) {
  uint32_t count = 0;
  uint32_t p = 0;
  while (len >= 3 && p + 2 < len) {
    if (bytes[p] == 0 && bytes[p + 1] == 0 && bytes[p + 2] < 4) {
      ++count;
      // Steps past the two zeros only, because the third byte may begin the next run. Five zero
      // bytes count 2, the number EHKTEmulationPrevent would insert.
      p += 2;
    } else {
      ++p;
    }
  }
  return count;
}

int32_t EHKTEmulationPrevent(const uint8_t* rbsp, uint32_t rbspLen, uint32_t headerLen,
                             StreamData* stream, QZE_LogCallback log) {
  OutputRecord* out = stream->outData;
  uint8_t* dst = out->outStream + out->outStreamSize + headerLen;
  // The caller must have checked that the header fits, or this unsigned subtraction would wrap to
  // a huge room.
  const uint32_t room = stream->outStreamCapacity - out->outStreamSize - headerLen;
  uint32_t written = 0;
  int32_t inserted = 0;
  int32_t zeros = 0;
  for (uint32_t i = 0; i < rbspLen; ++i) {
    const uint8_t byte = rbsp[i];
    // After two zeros, a byte below 4 could pass for a start code or an escape, so 00 00 01
    // becomes 00 00 03 01. The run restarts at the inserted 3, and the byte itself may open a new
    // one.
    if (zeros >= 2 && byte < 4) {
      if (written >= room) {
        QZE_LOGE(log, "value check error!\n");
        return -1;
      }
      dst[written++] = 3;
      ++inserted;
      zeros = 0;
    }
    if (written >= room) {
      QZE_LOGE(log, "value check error!\n");
      return -1;
    }
    dst[written++] = byte;
    zeros = byte == 0 ? zeros + 1 : 0;
  }
  return inserted;
}

// Writes one parameter set or SEI into the slot at nalNum. The caller makes sure that a slot is
// free and advances nalNum afterwards.
void EHKTProcessParamSet(const SyntaxElement* list, int32_t nalType, StreamData* stream,
                         QZE_LogCallback log) {
  EhktBitState bits = {0, 0};
  EhktByteCursor cursor = {stream->sodbBuf, 0, stream->sodbCapacity, 0};
  if (nalType == kNalSei) {
    // SEI elements are already whole bytes, so their widths and code types are ignored.
    for (const SyntaxElement* e = list;; ++e) {
      PutCursorByte(&cursor, static_cast<uint8_t>(e->value));
      if (e->last == 1) break;
    }
  } else {
    EHKTWriteSyntaxList(list, &bits, &cursor, log);
  }
  WriteStopAndAlign(&bits, &cursor, log);
  OutputRecord* out = stream->outData;
  const uint32_t rbspLen = cursor.pos;
  uint8_t headerByte;
  // Each byte is the NAL type shifted left by one, for example 33 for an SPS giving 0x42.
  switch (nalType) {
    case kNalVps:
      headerByte = 0x40;
      break;
    case kNalSps:
      headerByte = 0x42;
      break;
    case kNalPps:
      headerByte = 0x44;
      break;
    case kNalSei:
      headerByte = 0x4E;
      break;
    default:
      QZE_LOGE(log, "value check error!\n");
      stream->overflow = 1;
      return;
  }
  // The first size test keeps the subtraction in the second from wrapping. Inserted bytes are not
  // known yet and are checked during the copy.
  if (cursor.overflow != 0 || out->outStreamSize + 6 > stream->outStreamCapacity ||
      rbspLen + 6 > stream->outStreamCapacity - out->outStreamSize) {
    QZE_LOGE(log, "value check error!\n");
    stream->overflow = 1;
    return;
  }
  uint8_t* start = out->outStream + out->outStreamSize;
  start[0] = 0;
  start[1] = 0;
  start[2] = 0;
  start[3] = 1;
  start[4] = headerByte;
  start[5] = 0x01;
  const int32_t inserted = EHKTEmulationPrevent(stream->sodbBuf, rbspLen, 6, stream, log);
  if (inserted < 0) {
    stream->overflow = 1;
    return;
  }
  NalUnitInfo& nal = out->nalUnits[out->nalNum];
  nal.nalType = static_cast<uint32_t>(nalType);
  nal.size = 6 + rbspLen + static_cast<uint32_t>(inserted);
  nal.data = start;
  out->outStreamSize += nal.size;
  // Counts payload only: 20 bytes with one insertion make a 27-byte unit but add 160 bits.
  stream->bitsWritten += 8 * rbspLen;
}

void EHKTProcess(HeaderSyntaxBuffer* header, const OutputBitstream* sliceData, StreamData* stream,
                 QZE_LogCallback log) {
  OutputRecord* out = stream->outData;
  if (header->isSlice == 0) {
    const SyntaxElement* lists[3] = {header->vpsElements, header->spsElements,
                                     header->ppsElements};
    const int32_t types[3] = {kNalVps, kNalSps, kNalPps};
    // The order matters, as an SPS refers to a VPS and a PPS to an SPS. Sets finished before a
    // failure stay in the output.
    for (int32_t i = 0; i < 3; ++i) {
      if (out->nalNum >= kMaxNalUnits) {
        QZE_LOGE(log, "value check error!\n");
        stream->overflow = 1;
        return;
      }
      EHKTProcessParamSet(lists[i], types[i], stream, log);
      // The overflow flag is the only sign of failure, so it must be clear on entry.
      if (stream->overflow != 0) return;
      ++out->nalNum;
    }
    return;
  }
  if (out->nalNum >= kMaxNalUnits) {
    QZE_LOGE(log, "value check error!\n");
    stream->overflow = 1;
    return;
  }
  EhktBitState bits = {0, 0};
  EhktByteCursor cursor = {stream->tempBuf, 0, stream->tempCapacity, 0};
  EHKTWriteSyntaxList(header->sliceElements, &bits, &cursor, log);
  WriteStopAndAlign(&bits, &cursor, log);
  const uint32_t headerBytes = cursor.pos;
  // The header now ends on a byte boundary, so the slice data can be appended by plain copying.
  // memcpy_s returns non-zero when the data does not fit behind it.
  if (cursor.overflow != 0 ||
      memcpy_s(stream->tempBuf + headerBytes, stream->tempCapacity - headerBytes, sliceData->buf,
               sliceData->len) != 0) {
    QZE_LOGE(log, "GetSliceStream memcpy_s err!\n");
    stream->overflow = 1;
    return;
  }
  const uint32_t rbspLen = headerBytes + sliceData->len;
  // The first unit of the output record gets the four-byte start code, later ones the three-byte
  // form.
  const uint32_t startLen = out->nalNum == 0 ? 4 : 3;
  const uint32_t headerLen = startLen + 2;
  if (out->outStreamSize + headerLen > stream->outStreamCapacity ||
      rbspLen > stream->outStreamCapacity - out->outStreamSize - headerLen) {
    QZE_LOGE(log, "value check error!\n");
    stream->overflow = 1;
    return;
  }
  uint8_t* start = out->outStream + out->outStreamSize;
  uint32_t k = 0;
  if (startLen == 4) start[k++] = 0;
  start[k++] = 0;
  start[k++] = 0;
  start[k++] = 1;
  uint32_t storedType = 0;
  start[k++] = FirstHeaderByte(header->nalUnitType, &storedType);
  start[k++] = header->temporalIdPlus1;
  const int32_t inserted = EHKTEmulationPrevent(stream->tempBuf, rbspLen, headerLen, stream, log);
  if (inserted < 0) {
    stream->overflow = 1;
    return;
  }
  NalUnitInfo& nal = out->nalUnits[out->nalNum];
  nal.nalType = storedType;
  nal.size = headerLen + rbspLen + static_cast<uint32_t>(inserted);
  nal.data = start;
  out->outStreamSize += nal.size;
  stream->bitsWritten += 8 * rbspLen;
  ++out->nalNum;
}

}  // namespace qze
