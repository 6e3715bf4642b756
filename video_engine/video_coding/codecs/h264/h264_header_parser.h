// Inspection of a received H.264 access unit before it is decoded: where the
// parameter sets sit, the stream's picture size, profile, level and
// log2_max_frame_num, and first_mb_in_slice and frame_num of the first
// slice. The generic decoder uses these to decide whether an access unit can
// start decoding and to spot gaps in frame numbers.
//
// The functions are stateless and may run on any thread. Bytes are
// untrusted: every walk stays inside [buffer, buffer + length), and the
// parameter-set and slice-header syntax itself is read by the decoder
// library's bounds-checked static parsers (IQZ264D_DecodeSpsPps,
// IQZ264D_DecodeSliceHeader), which answer malformed syntax with their own
// codes.
#ifndef VIDEO_ENGINE_VIDEO_CODING_CODECS_H264_H264_HEADER_PARSER_H
#define VIDEO_ENGINE_VIDEO_CODING_CODECS_H264_H264_HEADER_PARSER_H

#include <cstdint>

namespace oxe_engine {

constexpr int32_t kH264ParseOk = 0;
constexpr int32_t kH264ParseError = -1;

// NAL unit types the walks look at.
constexpr uint8_t kH264NalSlice = 1;
constexpr uint8_t kH264NalIdrSlice = 5;
constexpr uint8_t kH264NalSps = 7;
constexpr uint8_t kH264NalPps = 8;

// One start code found by H264FindStartCode.
struct H264StartCode {
  const uint8_t* position = nullptr;  // first byte of the start code; null: none
  int32_t size = 0;                   // 3 or 4; 0 when none
  int32_t skipped = 0;                // bytes before it (all bytes when none)
};

// Finds the next start code in `length` bytes at `data`. Fewer than 3 bytes
// hold none; exactly 4 hold one only as 00 00 01 at their start. Otherwise
// 00 00 00 01 is a 4-byte code when at least one byte follows it, and
// 00 00 01 a 3-byte code.
H264StartCode H264FindStartCode(const uint8_t* data, int32_t length);

// Finds the SPS and PPS of an access unit. Each pointer points at its start
// code and each length runs to the next start code (or the end). The walk
// ends at the first unit that is neither. 0, or -1 for a null argument, a
// length of 0 or less, or a buffer without any start code. Outputs are
// cleared first (absent units stay null with length 0).
int32_t Dec_ParseSpsPps(const uint8_t* buffer, int32_t length, const uint8_t** sps,
                        int32_t* spsLength, const uint8_t** pps, int32_t* ppsLength);

// Reads the stream properties from the SPS and PPS of an access unit and
// finds the start code of its first slice (`sliceOffset`, bytes from
// `buffer`; the whole length when no slice follows). Without SPS or PPS,
// `log2MaxFrameNum` becomes 0 and the other outputs keep what the caller
// preset. 0; -1 for null arguments, no start code at all, a start code with
// nothing behind it, or parameter sets the decoder library refuses.
int32_t Dec_ParseSpsInfo(const uint8_t* buffer, int32_t length, int32_t* width, int32_t* height,
                         int32_t* profile, int32_t* level, int32_t* log2MaxFrameNum,
                         int32_t* sliceOffset);

// Reads first_mb_in_slice and frame_num of the first slice of an access unit.
// Answers the decoder library's result (0 on success), or -1 for a length of
// 0 or less, null arguments, no start code, no slice, or a slice met before
// any key frame was seen (`keyFrameSeen` false).
int32_t DecodeSliceHeader(const uint8_t* buffer, int32_t length, int32_t log2MaxFrameNumMinus4,
                          bool keyFrameSeen, uint32_t* firstMbInSlice, uint32_t* frameNum);

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_CODECS_H264_H264_HEADER_PARSER_H
