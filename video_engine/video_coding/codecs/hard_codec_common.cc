/*
 * Vets encoder settings and handles the two byte layouts of coded video. The writers funnel into
 * AppendBounded, which moves the caller's position on success and leaves buffer and position alone
 * on failure, so writes can be chained on one position. The walker goes the other way and hands
 * out pointers into the caller's data without copying. Nothing here keeps state between calls.
 */
#include "video_engine/video_coding/codecs/hard_codec_common.h"

#include <cstring>

#include "video_engine/system/trace.h"
#include "video_engine/video_coding/video_codec_interface.h"

namespace oxe_engine {

int32_t CheckHardEncoderSettings(const VideoCodec* settings, int32_t numberOfCores) {
  if (settings == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceKeyError, -1, "settings == NULL");
    return OXE_VIDEO_CODEC_ERR_PARAMETER;
  }
  if (settings->maxFramerate < 1 || settings->maxFramerate > 60) {
    OXEV_TRACE(kTraceTypeModule, kTraceKeyError, -1,
                 "settings->maxFramerate:%d < 1 || settings->maxFramerate > 60",
                 settings->maxFramerate);
    return OXE_VIDEO_CODEC_ERR_PARAMETER;
  }
  if (settings->maxBitrate > 0 && settings->startBitrate > settings->maxBitrate) {
    OXEV_TRACE(kTraceTypeModule, kTraceKeyError, -1, "settings->startBitrate:%d > settings->maxBitrate:%d",
                 settings->startBitrate, settings->maxBitrate);
    return OXE_VIDEO_CODEC_ERR_PARAMETER;
  }
  if (settings->width < 1 || settings->height < 1) {
    OXEV_TRACE(kTraceTypeModule, kTraceKeyError, -1, "settings->width:%d < 1 || settings->height:%d < 1",
                 settings->width, settings->height);
    return OXE_VIDEO_CODEC_ERR_PARAMETER;
  }
  if (numberOfCores < 1) {
    OXEV_TRACE(kTraceTypeModule, kTraceKeyError, -1, "numberOfCores:%d < 1", numberOfCores);
    return OXE_VIDEO_CODEC_ERR_PARAMETER;
  }
  return OXE_VIDEO_CODEC_OK;
}

bool AppendBounded(uint8_t* buffer, uint32_t capacity, uint32_t* position, const uint8_t* bytes,
                   uint32_t n) {
  // The order matters: once *position is known to be within capacity, the subtraction cannot wrap,
  // and no sum is formed that could overflow. With capacity 10 and position 8, n = 2 fits and n =
  // 3 is refused.
  if (buffer == nullptr || *position > capacity || n > capacity - *position ||
      (bytes == nullptr && n > 0)) {
    return false;
  }
  if (n > 0) std::memcpy(buffer + *position, bytes, n);
  *position += n;
  return true;
}

bool AppendStartCode(uint8_t* buffer, uint32_t capacity, uint32_t* position, bool longCode) {
  static const uint8_t kLong[4] = {0, 0, 0, 1};
  // Skipping the first zero of the same table gives the short code.
  return longCode ? AppendBounded(buffer, capacity, position, kLong, 4)
                  : AppendBounded(buffer, capacity, position, kLong + 1, 3);
}

bool AppendLength32(uint8_t* buffer, uint32_t capacity, uint32_t* position, uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                            static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  return AppendBounded(buffer, capacity, position, bytes, 4);
}

int32_t ForEachAnnexBUnit(const uint8_t* data, uint32_t length,
                          void (*unit)(void* context, const uint8_t* nal, uint32_t size),
                          void* context) {
  if (data == nullptr || unit == nullptr) return 0;
  int32_t count = 0;
  bool inUnit = false;
  uint32_t start = 0;
  // For 00 00 00 01 67 00 00 01 65 the code ending at index 3 sets start to 4. The one ending at 7
  // has its codeStart at 5, so the unit is the single byte 67, and the last unit is 65.
  for (uint32_t i = 2; i < length; ++i) {
    if (data[i] != 1 || data[i - 1] != 0 || data[i - 2] != 0) continue;
    // A start code ends at i; a zero before it belongs to the code.
    const uint32_t codeStart = (i >= 3 && data[i - 3] == 0) ? i - 3 : i - 2;
    // Two codes in a row give a unit of size 0, which is delivered and counted, so callbacks have
    // to accept it.
    if (inUnit && codeStart >= start) {
      unit(context, data + start, codeStart - start);
      ++count;
    }
    inUnit = true;
    start = i + 1;
  }
  if (inUnit && start <= length) {
    unit(context, data + start, length - start);
    ++count;
  }
  return count;
}

}  // namespace oxe_engine
