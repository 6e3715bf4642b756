// Stand-in for the platform's hardware video compression sessions, shaped by
// what the engine asks of them: create a session for a codec and size, set
// the expected and base-layer frame rates, prepare it to encode, invalidate
// and release it.
//
// This machine has no hardware video encoder. With the default backend
// (kHwBackendNone) creating a session fails with kHwStatusNoHardware, so a
// probe honestly answers "no hardware". Tests choose the scriptable fake
// backend to drive the engine's success and failure paths; it encodes
// nothing. Thread-safe.
#ifndef PLATFORM_CODEC_HW_COMPRESSION_SESSION_H
#define PLATFORM_CODEC_HW_COMPRESSION_SESSION_H

#include <cstdint>

namespace platform {
namespace codec {

// Codec identifiers (four-character codes).
constexpr uint32_t kHwCodecH264 = 0x61766331u;  // 'avc1'
constexpr uint32_t kHwCodecH265 = 0x68766331u;  // 'hvc1'

// Status values of the session calls.
constexpr int32_t kHwStatusOk = 0;
constexpr int32_t kHwStatusNoHardware = -1;        // no encoder on this device
constexpr int32_t kHwStatusBadArgument = -2;
constexpr int32_t kHwStatusPropertyUnsupported = -3;
constexpr int32_t kHwStatusScriptedFailure = -4;   // a failure a test asked for

enum HwBackend : int32_t {
  kHwBackendNone = 0,  // the default: no hardware codec here
  kHwBackendFake = 1,  // scriptable, for tests
};

struct HwCompressionSession;

// Creates a session; answers a status and, on success, the session.
int32_t HwCompressionSessionCreate(int32_t width, int32_t height, uint32_t codec,
                                   HwCompressionSession** out);
int32_t HwCompressionSessionSetExpectedFrameRate(HwCompressionSession* session,
                                                 int32_t fps);
int32_t HwCompressionSessionSetBaseLayerFrameRate(HwCompressionSession* session,
                                                  int32_t fps);
int32_t HwCompressionSessionPrepareToEncodeFrames(HwCompressionSession* session);
// Stops the session; it still has to be released.
void HwCompressionSessionInvalidate(HwCompressionSession* session);
// Releases the session; null is ignored.
void HwCompressionSessionRelease(HwCompressionSession* session);

// Major version of the operating system the codec framework belongs to
// (17 unless a test sets another).
int32_t HwCodecSystemMajorVersion();

// Test controls.
struct HwFakeScript {
  int32_t create_status = kHwStatusOk;
  int32_t expected_frame_rate_status = kHwStatusOk;
  int32_t base_layer_frame_rate_status = kHwStatusOk;
  int32_t prepare_status = kHwStatusOk;
};
void HwCodecSetBackend(HwBackend backend);
void HwCodecSetFakeScript(const HwFakeScript& script);
void HwCodecSetSystemMajorVersion(int32_t major);
// Sessions created and not yet released.
int32_t HwCodecLiveSessions();
// Codec of the last session created (0 before any).
uint32_t HwCodecLastCreatedCodec();
// Back to the default backend, script and system version.
void HwCodecReset();

}  // namespace codec
}  // namespace platform

#endif  // PLATFORM_CODEC_HW_COMPRESSION_SESSION_H
