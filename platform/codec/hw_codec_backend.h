// What serves the hardware-codec stand-in's sessions: the backend choice
// and the table of functions a backend provides.
//
// The fake backend lives beside the sessions (hw_fake_codec.h). The
// software backend wraps this project's own coders, which sit in a layer
// above this one; the video engine installs its table with
// HwCodecInstallSoftwareBackend and a test (or the example caller) chooses
// it. No backend pretends to be hardware.
//
// A backend keeps its own state per session (the `state` it returns on
// creation) and guards it itself: the sessions call it without a lock, from
// whatever threads their owners use.
#ifndef PLATFORM_CODEC_HW_CODEC_BACKEND_H
#define PLATFORM_CODEC_HW_CODEC_BACKEND_H

#include <cstdint>

#include "platform/codec/hw_codec_types.h"
#include "platform/codec/hw_media_buffers.h"
#include "platform/graphics/pixel_buffer.h"

namespace platform {
namespace codec {

struct HwCompressionSession;
struct HwDecompressionSession;

enum HwBackend : int32_t {
  kHwBackendNone = 0,      // the default: no hardware codec here
  kHwBackendFake = 1,      // scriptable, for tests
  kHwBackendSoftware = 2,  // the project's software coders (not hardware)
};

// One backend's functions, filled by field name. Every function is
// required. Statuses are hw_codec_types.h values.
struct HwSessionBackend {
  int32_t (*compression_create)(HwCompressionSession* session, void** state);
  int32_t (*compression_set_property)(void* state, HwPropertyKey key,
                                      const HwPropertyValue& value);
  int32_t (*compression_prepare)(void* state);
  // Encodes and hands the picture to HwCompressionSessionEmitOutput.
  int32_t (*compression_encode)(HwCompressionSession* session, void* state,
                                graphics::PixelBuffer* image, HwTime presentation,
                                bool force_key_frame, void* frame_reference,
                                uint32_t* info_flags);
  int32_t (*compression_complete)(void* state, HwTime complete_until);
  void (*compression_invalidate)(void* state);
  void (*compression_destroy)(void* state);

  int32_t (*decompression_create)(HwDecompressionSession* session, HwFormatDescription* format,
                                  uint32_t pixel_format, void** state);
  int32_t (*decompression_set_property)(void* state, HwPropertyKey key,
                                        const HwPropertyValue& value);
  // Decodes and hands each picture to HwDecompressionSessionEmitOutput.
  int32_t (*decompression_decode)(HwDecompressionSession* session, void* state,
                                  HwSampleBuffer* sample, void* frame_reference,
                                  uint32_t* info_flags);
  void (*decompression_invalidate)(void* state);
  void (*decompression_destroy)(void* state);
};

// Chooses the backend of sessions created from now on: kHwStatusOk, or
// kHwStatusNoHardware for the software backend before it is installed.
int32_t HwCodecSetBackend(HwBackend backend);
HwBackend HwCodecGetBackend();
// Installs (or with null removes) the software coders' table.
void HwCodecInstallSoftwareBackend(const HwSessionBackend* backend);

// For backends: hand a result to the session's output function.
void HwCompressionSessionEmitOutput(HwCompressionSession* session, void* frame_reference,
                                    int32_t status, uint32_t info_flags, HwSampleBuffer* sample);
void HwDecompressionSessionEmitOutput(HwDecompressionSession* session, void* frame_reference,
                                      int32_t status, uint32_t info_flags,
                                      graphics::PixelBuffer* image, HwTime presentation);

// Back to the default backend, script, statistics and system version.
void HwCodecReset();

}  // namespace codec
}  // namespace platform

#endif  // PLATFORM_CODEC_HW_CODEC_BACKEND_H
