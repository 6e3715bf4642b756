/*
 * Turns a codec's own log level into an engine trace level, or into a drop, and writes the
 * formatted message to the engine trace.
 */
#include "video_engine/video_coding/codec_log_bridge.h"

#include <cstdio>

#include "video_engine/system/trace.h"
#include "video_engine/video_coding/vcm_trace.h"

namespace oxe_engine {

int H264BridgeTraceLevel(uint32_t codecLevel) {
  return codecLevel == 0 ? kTraceError : kCodecLogDrop;
}

int H265DecoderBridgeTraceLevel(uint32_t codecLevel) {
  return codecLevel <= static_cast<uint32_t>(kTraceDebug) ? static_cast<int>(codecLevel)
                                                          : kCodecLogDrop;
}

int SccEncoderBridgeTraceLevel(uint32_t codecLevel) {
  return codecLevel >= 1 && codecLevel <= 4 ? static_cast<int>(codecLevel) - 1
                                            : kCodecLogDrop;
}

bool CodecLogWrite(int traceLevel, int32_t traceId, size_t bufferSize,
                   bool reportFormatFailure, const char* format, va_list args) {
  if (traceLevel == kCodecLogDrop || format == nullptr) {
    return false;
  }
  // A size of 0 or one above the local array falls back to the whole array, so vsnprintf is not
  // told of more room than exists.
  if (bufferSize == 0 || bufferSize > kSccEncoderLogBufferSize) {
    bufferSize = kSccEncoderLogBufferSize;
  }
  char text[kSccEncoderLogBufferSize];
  const int written = std::vsnprintf(text, bufferSize, format, args);
  // vsnprintf returns the length the full text needs without its terminator, so a 2048-character
  // text in 2048 bytes already counts as cut.
  const bool formatted = written >= 0 && static_cast<size_t>(written) < bufferSize;
  if (written < 0) {
    text[0] = '\0';
  }
  if (!formatted && reportFormatFailure) {
    OXEV_TRACE(kVcmTraceTypeCoding, traceLevel, traceId, "%s", "vsprintf_s error");
  }
  OXEV_TRACE(kVcmTraceTypeCoding, traceLevel, traceId, "%s", text);
  return formatted;
}

}  // namespace oxe_engine
