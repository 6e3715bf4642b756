// The allocation and log functions the H.264 wrappers hand to their codecs:
// thin adapters from the codecs' C signatures onto the engine's codec
// allocator and codec log bridge.
#ifndef VIDEO_ENGINE_VIDEO_CODING_CODECS_H264_H264_CODEC_BRIDGES_H
#define VIDEO_ENGINE_VIDEO_CODING_CODECS_H264_H264_CODEC_BRIDGES_H

#include <cstdint>

namespace oxe_engine {

void* H264DecoderMalloc(void* userData, uint32_t size);
void H264DecoderFree(void* userData, void* block);
void H264DecoderLog(void* userData, int32_t level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

void* H264EncoderMalloc(uint64_t userData, uint32_t size);
void H264EncoderFree(uint64_t userData, void* block);
void H264EncoderLog(uint64_t userData, int32_t level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_CODECS_H264_H264_CODEC_BRIDGES_H
