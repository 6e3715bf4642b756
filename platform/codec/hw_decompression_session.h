// Stand-in for the platform's hardware video decompression sessions: made
// from a format description (the stream's parameter sets) and a wanted
// output pixel format, they take one sample buffer (length-prefixed NAL
// units) per DecodeFrame call and hand each picture to their output function
// as a pixel buffer.
//
// Backends as for compression (hw_compression_session.h): none by default
// (creation fails with kHwStatusNoHardware), the scriptable fake, or this
// project's software H.264 decoder installed by the video engine (not
// hardware). The output function runs on the thread that called DecodeFrame,
// before it returns. Thread-safe; a backend call that hangs blocks only its
// caller.
#ifndef PLATFORM_CODEC_HW_DECOMPRESSION_SESSION_H
#define PLATFORM_CODEC_HW_DECOMPRESSION_SESSION_H

#include <cstdint>

#include "platform/codec/hw_codec_types.h"
#include "platform/codec/hw_media_buffers.h"
#include "platform/graphics/pixel_buffer.h"

namespace platform {
namespace codec {

struct HwDecompressionSession;

// Receives each decoded picture: the creator's reference, the reference
// passed with the sample, a status, information flags, the picture (null on
// failure; valid during the call, retain it to keep it) and its times.
typedef void (*HwDecompressionOutputCallback)(void* output_reference, void* frame_reference,
                                              int32_t status, uint32_t info_flags,
                                              graphics::PixelBuffer* image, HwTime presentation,
                                              HwTime duration);

// Creates a session for `format` (retained) delivering pictures of
// `pixel_format` (graphics::kPixelFormat*). A status and, on success, the
// session with one reference.
int32_t HwDecompressionSessionCreate(HwFormatDescription* format, uint32_t pixel_format,
                                     HwDecompressionOutputCallback callback,
                                     void* output_reference, HwDecompressionSession** out);
void HwDecompressionSessionRetain(HwDecompressionSession* session);
void HwDecompressionSessionRelease(HwDecompressionSession* session);
int32_t HwDecompressionSessionSetProperty(HwDecompressionSession* session, HwPropertyKey key,
                                          const HwPropertyValue& value);
// Decodes one sample; `flags` 0 asks for synchronous output. Malformed data
// answers kHwStatusBadData; after invalidation kHwStatusInvalidSession.
int32_t HwDecompressionSessionDecodeFrame(HwDecompressionSession* session,
                                          HwSampleBuffer* sample, uint32_t flags,
                                          void* frame_reference, uint32_t* info_flags_out);
void HwDecompressionSessionInvalidate(HwDecompressionSession* session);
HwFormatDescription* HwDecompressionSessionGetFormat(const HwDecompressionSession* session);
uint32_t HwDecompressionSessionGetPixelFormat(const HwDecompressionSession* session);

// Test view: decompression sessions created and not yet freed.
int32_t HwCodecLiveDecompressionSessions();

}  // namespace codec
}  // namespace platform

#endif  // PLATFORM_CODEC_HW_DECOMPRESSION_SESSION_H
