/*
 * Lets the H.264 codecs allocate and log through the engine; each function ignores its user data,
 * so blocks and log lines are not tied to one wrapper instance.
 */
#include "video_engine/video_coding/codecs/h264/h264_codec_bridges.h"

#include <cstdarg>

#include "video_engine/system/codec_memory.h"
#include "video_engine/video_coding/codec_log_bridge.h"

namespace oxe_engine {
namespace {
constexpr int32_t kBridgeTraceId = -1;
}  // namespace

void* H264DecoderMalloc(void* userData, uint32_t size) {
  (void)userData;
  return CodecMalloc(size);
}

// Pairs with H264DecoderMalloc: a block has to go back to the allocator that handed it out.
void H264DecoderFree(void* userData, void* block) {
  (void)userData;
  CodecFree(block);
}

void H264DecoderLog(void* userData, int32_t level, const char* format, ...) {
  (void)userData;
  va_list args;
  va_start(args, format);
  // The cast turns a negative level into a large unsigned one, which the level map drops like any
  // level but 0.
  CodecLogWrite(H264BridgeTraceLevel(static_cast<uint32_t>(level)), kBridgeTraceId,
                kCodecLogBufferSize, true, format, args);
  va_end(args);
}

void* H264EncoderMalloc(uint64_t userData, uint32_t size) {
  (void)userData;
  return CodecMalloc(size);
}

void H264EncoderFree(uint64_t userData, void* block) {
  (void)userData;
  CodecFree(block);
}

void H264EncoderLog(uint64_t userData, int32_t level, const char* format, ...) {
  (void)userData;
  va_list args;
  va_start(args, format);
  CodecLogWrite(H264BridgeTraceLevel(static_cast<uint32_t>(level)), kBridgeTraceId,
                kCodecLogBufferSize, true, format, args);
  va_end(args);
}

}  // namespace oxe_engine
