// The log bridge every software codec wrapper hands to its codec: the codec
// calls it with its own level and a printf-style format; the bridge maps the
// level onto the engine trace, formats into a bounded buffer and writes the
// text as one trace line. Each codec has its own level map; a level the map
// drops writes nothing.
//
// Codecs declare their log functions with their own signatures; a wrapper's
// bridge is a few lines that take the variadic arguments and call
// CodecLogWrite.
#ifndef VIDEO_ENGINE_VIDEO_CODING_CODEC_LOG_BRIDGE_H
#define VIDEO_ENGINE_VIDEO_CODING_CODEC_LOG_BRIDGE_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace oxe_engine {

// Answer of a level map for a level that writes nothing.
constexpr int kCodecLogDrop = -1;

constexpr size_t kCodecLogBufferSize = 2048;
constexpr size_t kSccEncoderLogBufferSize = 4096;

// H.264 encoder and decoder: only level 0, as trace level 0.
int H264BridgeTraceLevel(uint32_t codecLevel);
// H.265 decoder: levels 0 to 3 at the same trace level.
int H265DecoderBridgeTraceLevel(uint32_t codecLevel);
// Screen-content encoder: levels 1 to 4 onto trace levels 0 to 3.
int SccEncoderBridgeTraceLevel(uint32_t codecLevel);

// Formats `format` with `args` into a buffer of `bufferSize` bytes (at most
// kSccEncoderLogBufferSize; a text that does not fit is cut) and writes it
// as one trace line of `traceLevel` with `traceId`. A formatting failure
// (an error or a cut text) writes "vsprintf_s error" first when
// `reportFormatFailure` is set; the buffer is written either way. Answers
// whether formatting succeeded. kCodecLogDrop as level writes nothing.
bool CodecLogWrite(int traceLevel, int32_t traceId, size_t bufferSize,
                   bool reportFormatFailure, const char* format, va_list args);

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_CODEC_LOG_BRIDGE_H
