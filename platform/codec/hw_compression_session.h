// Stand-in for the platform's hardware video compression sessions, shaped by
// what the engine asks of them: create a session for a codec and size with
// an output function, set its properties, encode pixel buffers, flush
// (complete frames), invalidate and release it. Finished pictures leave
// through the output function as sample buffers (hw_media_buffers.h).
//
// This machine has no hardware video encoder. A session is served by one of
// the backends chosen process-wide (hw_codec_backend.h):
// - kHwBackendNone, the default: creation fails with kHwStatusNoHardware,
//   so a probe honestly answers "no hardware";
// - kHwBackendFake: scriptable (hw_fake_codec.h), for the engine's success
//   and failure paths; its pictures are made-up bytes;
// - kHwBackendSoftware: this project's own software coders, installed by
//   the video engine. Not hardware either: it only lets the engine's
//   hardware-codec paths run end to end here.
// A session keeps the backend it was created with.
//
// Output runs on the thread that called EncodeFrame (the platform may use
// a thread of its own; callers must not rely on either). The session calls
// its backend without holding a lock of its own, so a backend call that
// hangs blocks only its caller. Thread-safe.
#ifndef PLATFORM_CODEC_HW_COMPRESSION_SESSION_H
#define PLATFORM_CODEC_HW_COMPRESSION_SESSION_H

#include <cstdint>

#include "platform/codec/hw_codec_types.h"
#include "platform/codec/hw_media_buffers.h"
#include "platform/graphics/pixel_buffer.h"

namespace platform {
namespace codec {

struct HwCompressionSession;

// Receives each finished (or dropped) picture: the creator's reference, the
// reference passed with the picture to EncodeFrame, a status, information
// flags (kHwInfoFrameDropped) and the sample (null when dropped or failed;
// valid during the call, retain it to keep it).
typedef void (*HwCompressionOutputCallback)(void* output_reference, void* frame_reference,
                                            int32_t status, uint32_t info_flags,
                                            HwSampleBuffer* sample);

// Per-picture options of EncodeFrame.
struct HwFrameProperties {
  bool force_key_frame = false;
};

// Creates a session of width x height for `codec` whose output goes to
// `callback` (may be null: a probe's session). Answers a status and, on
// success, the session with one reference.
int32_t HwCompressionSessionCreateWithOutput(int32_t width, int32_t height, uint32_t codec,
                                             HwCompressionOutputCallback callback,
                                             void* output_reference,
                                             HwCompressionSession** out);
// The probe's form: no output function.
int32_t HwCompressionSessionCreate(int32_t width, int32_t height, uint32_t codec,
                                   HwCompressionSession** out);
void HwCompressionSessionRetain(HwCompressionSession* session);
// Releases a reference; the last one invalidates the session if needed and
// frees it. Null is ignored.
void HwCompressionSessionRelease(HwCompressionSession* session);

// Sets a property: kHwStatusOk, kHwStatusPropertyUnsupported for a key the
// backend does not take, kHwStatusInvalidSession after invalidation, or the
// backend's failure. An accepted value can be read back.
int32_t HwCompressionSessionSetProperty(HwCompressionSession* session, HwPropertyKey key,
                                        const HwPropertyValue& value);
bool HwCompressionSessionCopyProperty(HwCompressionSession* session, HwPropertyKey key,
                                      HwPropertyValue* value);
int32_t HwCompressionSessionSetExpectedFrameRate(HwCompressionSession* session, int32_t fps);
int32_t HwCompressionSessionSetBaseLayerFrameRate(HwCompressionSession* session, int32_t fps);
int32_t HwCompressionSessionPrepareToEncodeFrames(HwCompressionSession* session);

// Encodes one picture presented at `presentation`; `properties` may be
// null. The output function gets `frame_reference` back with the picture,
// before or after this call returns; a picture refused here (non-zero
// status) gets no output. *info_flags_out (may be null) receives the flags.
int32_t HwCompressionSessionEncodeFrame(HwCompressionSession* session,
                                        graphics::PixelBuffer* image, HwTime presentation,
                                        HwTime duration, const HwFrameProperties* properties,
                                        void* frame_reference, uint32_t* info_flags_out);
// Emits every picture presented up to `complete_until` (all with an
// invalid time) before it returns.
int32_t HwCompressionSessionCompleteFrames(HwCompressionSession* session, HwTime complete_until);
// Stops the session for good: later calls answer kHwStatusInvalidSession.
// It still has to be released.
void HwCompressionSessionInvalidate(HwCompressionSession* session);

int32_t HwCompressionSessionGetWidth(const HwCompressionSession* session);
int32_t HwCompressionSessionGetHeight(const HwCompressionSession* session);
uint32_t HwCompressionSessionGetCodec(const HwCompressionSession* session);

// Major version of the operating system the codec framework belongs to
// (17 unless a test sets another).
int32_t HwCodecSystemMajorVersion();

// Test controls.
void HwCodecSetSystemMajorVersion(int32_t major);
// Compression sessions created and not yet freed.
int32_t HwCodecLiveSessions();
// Codec of the last session created (0 before any).
uint32_t HwCodecLastCreatedCodec();

}  // namespace codec
}  // namespace platform

// The backend choice and the fake's script are part of the stand-in's face.
#include "platform/codec/hw_codec_backend.h"
#include "platform/codec/hw_fake_codec.h"

#endif  // PLATFORM_CODEC_HW_COMPRESSION_SESSION_H
