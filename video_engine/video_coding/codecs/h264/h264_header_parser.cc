/*
 * Walks an H.264 access unit from one start code to the next and hands the parameter sets or the
 * first slice header to the decoder library's static parsers. The three parsing functions share
 * one loop: H264FindStartCode finds the first unit, ReadNal gives its type, and NextAfter finds
 * the following start code until there is none or a unit ends the walk. Nothing is copied, so the
 * pointers handed out lead into the caller's buffer and are good only as long as it is. No state
 * is kept between calls. DecodeSliceHeader therefore needs the frame-number size from its caller,
 * which is the value from Dec_ParseSpsInfo less 4.
 */
#include "video_engine/video_coding/codecs/h264/h264_header_parser.h"

#include <cstdarg>

#include "codecs/h264_decoder/interface/iqz264d.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_coding/vcm_trace.h"

namespace oxe_engine {
namespace {

constexpr int32_t kParserTraceId = -1;
// The type is the low five bits of the header byte: 0x67 & 0x1F is 7 (SPS) and 0x65 & 0x1F is 5
// (IDR slice). The upper bits carry the reference importance and must not take part in the
// comparison.
constexpr uint8_t kNalTypeMask = 0x1F;

// The parsers' log function: the library's messages are reduced to their
// level, which is all the generic decoder's trace needs from them.
void Decoder_log(void* userData, int32_t level, const char* format, ...) {
  (void)userData;
  (void)format;
  OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, kParserTraceId, "DECODER LOG : %d", level);
}

// Widens the pointer to exactly the type that %llx reads from a variable argument list, whatever
// the pointer size of the platform.
unsigned long long AddressOf(const uint8_t* p) {
  return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p));
}

// A NAL unit found by a walk: its start code and the type in the header byte
// behind it. `valid` is false when the start code has no header byte.
struct NalAt {
  H264StartCode code;
  bool valid = false;
  uint8_t type = 0;
};

// Reads the header byte only when it lies before `end`. For the bytes 42 42 42 00 00 01 the code
// is at 3 with size 3, so the header would be at 6, which is `end`, and the unit stays invalid
// with type 0.
NalAt ReadNal(const H264StartCode& code, const uint8_t* end) {
  NalAt nal;
  nal.code = code;
  const uint8_t* header = code.position + code.size;
  if (header < end) {
    nal.valid = true;
    nal.type = static_cast<uint8_t>(*header & kNalTypeMask);
  }
  return nal;
}

// The start code after the unit at `nal` (searched behind its header byte).
H264StartCode NextAfter(const NalAt& nal, const uint8_t* end) {
  // Starting behind the header byte makes the walk move on by at least four bytes per unit.
  // Callers check `valid` first, so `from` is at most `end`; it equals `end` for a unit that is
  // nothing but a start code and a header.
  const uint8_t* from = nal.code.position + nal.code.size + 1;
  if (from >= end) return H264StartCode{nullptr, 0, 0};
  return H264FindStartCode(from, static_cast<int32_t>(end - from));
}

}  // namespace

H264StartCode H264FindStartCode(const uint8_t* data, int32_t length) {
  H264StartCode none{nullptr, 0, length > 0 ? length : 0};
  if (data == nullptr || length < 3) return none;
  // Handled apart from the loop, which would find 00 00 01 at offset 1 of the bytes 00 00 00 01.
  // Here those four bytes hold no code, while 00 00 01 67 holds one at 0.
  if (length == 4) {
    if (data[0] == 0 && data[1] == 0 && data[2] == 1) return H264StartCode{data, 3, 0};
    return none;
  }
  // The bound keeps data[i + 2] inside the buffer. Without the 4-byte test the loop would step to
  // i + 1 and find the 3-byte form there, which would leave the first zero as the last byte of the
  // unit before.
  for (int32_t i = 0; i + 3 <= length; ++i) {
    if (data[i] != 0 || data[i + 1] != 0) continue;
    // A 4-byte code is taken only with a byte behind it; at the very end
    // only the 3-byte form counts.
    if (i + 4 < length && data[i + 2] == 0 && data[i + 3] == 1) {
      return H264StartCode{data + i, 4, i};
    }
    if (data[i + 2] == 1) return H264StartCode{data + i, 3, i};
  }
  return none;
}

int32_t Dec_ParseSpsPps(const uint8_t* buffer, int32_t length, const uint8_t** sps,
                        int32_t* spsLength, const uint8_t** pps, int32_t* ppsLength) {
  OXEV_TRACE(kVcmTraceTypeCoding, kTraceDebug, kParserTraceId, "iStreamLen %d", length);
  if (buffer == nullptr || sps == nullptr || spsLength == nullptr || pps == nullptr ||
      ppsLength == nullptr || length <= 0) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, kParserTraceId, "pucSpsPps == NULL");
    return kH264ParseError;
  }
  *sps = nullptr;
  *spsLength = 0;
  *pps = nullptr;
  *ppsLength = 0;
  const uint8_t* end = buffer + length;
  // The outputs are cleared by now, so a buffer without a start code fails with null pointers,
  // whereas the argument check above leaves them as they were.
  H264StartCode code = H264FindStartCode(buffer, length);
  if (code.position == nullptr) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, kParserTraceId, "no nal after buf=0x%08llx!",
               AddressOf(buffer));
    return kH264ParseError;
  }
  while (code.position != nullptr) {
    NalAt nal = ReadNal(code, end);
    // Any other unit ends the walk with success, even one in front of the parameter sets, so
    // callers must test the pointers and not just the result. A start code with no header byte
    // also ends it quietly here, unlike in Dec_ParseSpsInfo.
    if (!nal.valid || (nal.type != kH264NalSps && nal.type != kH264NalPps)) break;
    H264StartCode next = NextAfter(nal, end);
    const uint8_t* unitEnd = next.position != nullptr ? next.position : end;
    // Counts the start code too: with this code at offset 0 and the next at 20, the length is 20.
    // If a type occurs twice, the later unit replaces the earlier one.
    int32_t unitLength = static_cast<int32_t>(unitEnd - code.position);
    if (nal.type == kH264NalSps) {
      *sps = code.position;
      *spsLength = unitLength;
      OXEV_TRACE(kVcmTraceTypeCoding, kTraceDebug, kParserTraceId, "sps_len_parse %d", unitLength);
      if (next.position == nullptr) {
        OXEV_TRACE(kVcmTraceTypeCoding, kTraceDebug, kParserTraceId, "There is no nal after sps!");
      }
    } else {
      *pps = code.position;
      *ppsLength = unitLength;
      OXEV_TRACE(kVcmTraceTypeCoding, kTraceDebug, kParserTraceId, "pps_len_parse %d", unitLength);
      if (next.position == nullptr) {
        OXEV_TRACE(kVcmTraceTypeCoding, kTraceDebug, kParserTraceId,
                   "There is no nal after pps pps_len_parse %d", unitLength);
      }
    }
    code = next;
  }
  return kH264ParseOk;
}

int32_t Dec_ParseSpsInfo(const uint8_t* buffer, int32_t length, int32_t* width, int32_t* height,
                         int32_t* profile, int32_t* level, int32_t* log2MaxFrameNum,
                         int32_t* sliceOffset) {
  if (buffer == nullptr || length <= 0 || width == nullptr || height == nullptr ||
      profile == nullptr || level == nullptr || log2MaxFrameNum == nullptr ||
      sliceOffset == nullptr) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, kParserTraceId, "no nal after buf=0x%08llx!",
               AddressOf(buffer));
    return kH264ParseError;
  }
  const uint8_t* end = buffer + length;
  const uint8_t* sps = nullptr;
  const uint8_t* pps = nullptr;
  int32_t spsLength = 0;
  int32_t ppsLength = 0;
  // Zero also stands for "no slice". The two cannot be confused on success, because a slice at
  // offset 0 ends the walk before any parameter set is seen.
  int32_t slice = 0;
  H264StartCode code = H264FindStartCode(buffer, length);
  if (code.position == nullptr) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, kParserTraceId, "no nal after buf=0x%08llx!",
               AddressOf(buffer));
    return kH264ParseError;
  }
  while (code.position != nullptr) {
    NalAt nal = ReadNal(code, end);
    // An error even if both parameter sets were already found.
    if (!nal.valid) {
      OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, kParserTraceId, "no nal after buf=0x%08llx!",
                 AddressOf(code.position));
      return kH264ParseError;
    }
    // Ending here spares a search through the coded picture data. Parameter sets behind the first
    // slice are therefore not seen.
    if (nal.type == kH264NalSlice || nal.type == kH264NalIdrSlice) {
      slice = static_cast<int32_t>(code.position - buffer);
      break;
    }
    H264StartCode next = NextAfter(nal, end);
    const uint8_t* unitEnd = next.position != nullptr ? next.position : end;
    if (nal.type == kH264NalSps) {
      sps = code.position;
      spsLength = static_cast<int32_t>(unitEnd - code.position);
      if (next.position == nullptr) {
        OXEV_TRACE(kVcmTraceTypeCoding, kTraceDebug, kParserTraceId, "There is no nal after sps!");
      }
    } else if (nal.type == kH264NalPps) {
      pps = code.position;
      ppsLength = static_cast<int32_t>(unitEnd - code.position);
      if (next.position == nullptr) {
        OXEV_TRACE(kVcmTraceTypeCoding, kTraceDebug, kParserTraceId, "There is no nal after pps!");
      }
    } else if (next.position == nullptr) {
      OXEV_TRACE(kVcmTraceTypeCoding, kTraceDebug, kParserTraceId, "no nal after buf=0x%x!",
                 static_cast<unsigned>(code.position - buffer));
    }
    code = next;
  }
  // The library is asked only with both sets at hand; one alone takes the warning branch and still
  // answers success.
  if (sps != nullptr && pps != nullptr) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceDebug, kParserTraceId, "sps_len:%d, pps_len:%d",
               spsLength, ppsLength);
    QZ264D_StreamInfo info{};
    // The outputs are written after this call has succeeded, so refused sets leave them untouched.
    // The library reports the frame-number size less 4: a coded 0 becomes 4, which keeps a real
    // size apart from the 0 that means no parameter sets.
    QZ264_ErrorCode ret = IQZ264D_DecodeSpsPps(sps, spsLength, pps, ppsLength, &info, Decoder_log);
    if (ret != IQZ264D_OK) {
      OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, kParserTraceId,
                 "IH264DEC_DecodeSpsPps failed in Dec_ParseSpsInfo ret %d", static_cast<int>(ret));
      return kH264ParseError;
    }
    *width = info.iWidth;
    *height = info.iHeight;
    *profile = info.iProfileIdc;
    *level = info.iLevelIdc;
    *log2MaxFrameNum = info.iLog2MaxFrameNumMinus4 + 4;
    *sliceOffset = slice == 0 ? length : slice;
  } else {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceWarning, kParserTraceId,
               "no sps or pps, p_sps_buf=0x%08llx, p_pps_buf=0x%08llx", AddressOf(sps),
               AddressOf(pps));
    *log2MaxFrameNum = 0;
  }
  // Reads the outputs back. Without parameter sets they still hold the caller's values, so the
  // caller must initialise them before the call.
  OXEV_TRACE(kVcmTraceTypeCoding, kTraceDebug, kParserTraceId,
             "width:%d, height:%d, profile:%d, level:%d iLog2MaxFrameNum %d", *width, *height,
             *profile, *level, *log2MaxFrameNum);
  return kH264ParseOk;
}

int32_t DecodeSliceHeader(const uint8_t* buffer, int32_t length, int32_t log2MaxFrameNumMinus4,
                          bool keyFrameSeen, uint32_t* firstMbInSlice, uint32_t* frameNum) {
  if (buffer == nullptr || length <= 0 || firstMbInSlice == nullptr || frameNum == nullptr) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, kParserTraceId, "not found slice!");
    return kH264ParseError;
  }
  const uint8_t* end = buffer + length;
  H264StartCode code = H264FindStartCode(buffer, length);
  if (code.position == nullptr) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, kParserTraceId, "no nal after buf=0x%08llx",
               AddressOf(buffer));
    return kH264ParseError;
  }
  while (code.position != nullptr) {
    NalAt nal = ReadNal(code, end);
    if (!nal.valid) break;
    if (nal.type == kH264NalSlice || nal.type == kH264NalIdrSlice) {
      // Asked before the type is told apart, so an IDR slice is refused as well. The caller must
      // already count the current key frame as seen when it passes that frame in.
      if (!keyFrameSeen) {
        OXEV_TRACE(kVcmTraceTypeCoding, kTraceWarning, kParserTraceId, "no key frame!!!");
        return kH264ParseError;
      }
      QZ264D_SliceInfo info{};
      // The slice is handed over with everything up to the end of the buffer, so its own end need
      // not be found. frame_num is coded with as many bits as the SPS says, so a log2 value from
      // another stream would misread it.
      QZ264_ErrorCode ret =
          IQZ264D_DecodeSliceHeader(code.position, static_cast<int32_t>(end - code.position),
                                    log2MaxFrameNumMinus4, &info, Decoder_log);
      // A failure is traced but does not return early: both outputs are still written from `info`,
      // so callers must look at the result before they use them.
      if (ret != IQZ264D_OK) {
        OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, kParserTraceId,
                   "iRet 0x%x _iLog2MaxFrameNum %d iFirstMbInSlice %d iFrameNum %d",
                   static_cast<unsigned>(ret), log2MaxFrameNumMinus4,
                   static_cast<int>(info.uiFirstMbInSlice), static_cast<int>(info.uiFrameNum));
      }
      *firstMbInSlice = info.uiFirstMbInSlice;
      *frameNum = info.uiFrameNum;
      return static_cast<int32_t>(ret);
    }
    H264StartCode next = NextAfter(nal, end);
    if (next.position == nullptr) {
      OXEV_TRACE(kVcmTraceTypeCoding, kTraceDebug, kParserTraceId, "no nal after buf=0x%x!",
                 static_cast<unsigned>(code.position - buffer));
    }
    code = next;
  }
  OXEV_TRACE(kVcmTraceTypeCoding, kTraceWarning, kParserTraceId, "not found slice!");
  return kH264ParseError;
}

}  // namespace oxe_engine
