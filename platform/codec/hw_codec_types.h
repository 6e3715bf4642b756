// Shared vocabulary of the hardware-codec stand-in (see
// hw_compression_session.h): status values, presentation times, output
// flags, session properties and their values.
#ifndef PLATFORM_CODEC_HW_CODEC_TYPES_H
#define PLATFORM_CODEC_HW_CODEC_TYPES_H

#include <cstdint>

namespace platform {
namespace codec {

// Codec identifiers (four-character codes).
constexpr uint32_t kHwCodecH264 = 0x61766331u;  // 'avc1'
constexpr uint32_t kHwCodecH265 = 0x68766331u;  // 'hvc1'

// Status values of the session and buffer calls. The last three carry the
// values the platform gives them, which the codec wrappers test for.
constexpr int32_t kHwStatusOk = 0;
constexpr int32_t kHwStatusNoHardware = -1;        // no coder behind the session
constexpr int32_t kHwStatusBadArgument = -2;
constexpr int32_t kHwStatusPropertyUnsupported = -3;
constexpr int32_t kHwStatusScriptedFailure = -4;   // a failure a test asked for
constexpr int32_t kHwStatusNoMemory = -5;
constexpr int32_t kHwStatusCoderFailed = -6;       // the coder refused the work
constexpr int32_t kHwStatusParameterError = -12902;
constexpr int32_t kHwStatusInvalidSession = -12903;
constexpr int32_t kHwStatusBadData = -12909;

// Output information flags.
constexpr uint32_t kHwInfoAsynchronous = 1;
constexpr uint32_t kHwInfoFrameDropped = 2;

// A presentation time: value / timescale seconds.
struct HwTime {
  int64_t value = 0;
  int32_t timescale = 0;
  bool valid = false;
};
constexpr HwTime kHwTimeInvalid = HwTime();
inline HwTime HwTimeMake(int64_t value, int32_t timescale) {
  HwTime time;
  time.value = value;
  time.timescale = timescale;
  time.valid = timescale > 0;
  return time;
}

// Session properties. Compression sessions take all but the last; the
// decompression session takes ThreadCount and RealTime.
enum HwPropertyKey : int32_t {
  kHwPropertyMaxKeyFrameInterval = 0,  // number: frames
  kHwPropertyExpectedFrameRate,        // number: frames per second
  kHwPropertyAllowFrameReordering,     // number: 0 or 1
  kHwPropertyAverageBitRate,           // number: bits per second
  kHwPropertyDataRateLimits,           // limit: bytes per seconds
  kHwPropertyRealTime,                 // number: 0 or 1
  kHwPropertyProfileLevel,             // number: kHwProfile*
  kHwPropertyH264EntropyMode,          // number: kHwEntropy*
  kHwPropertyBaseLayerFrameRate,       // number: frames per second
  kHwPropertyQuality,                  // real: 0 to 1
  kHwPropertyMaxFrameDelayCount,       // number: frames
  kHwPropertyPrioritizeSpeed,          // number: 0 or 1
  kHwPropertyThreadCount,              // number: decoder threads
  kHwPropertyCount,
};

struct HwPropertyValue {
  int64_t number = 0;
  double real = 0.0;
  int64_t limit_bytes = 0;    // data-rate limit: bytes ...
  int64_t limit_seconds = 0;  // ... per this many seconds
};
inline HwPropertyValue HwNumber(int64_t number) {
  HwPropertyValue value;
  value.number = number;
  return value;
}
inline HwPropertyValue HwReal(double real) {
  HwPropertyValue value;
  value.real = real;
  return value;
}
inline HwPropertyValue HwDataRateLimit(int64_t bytes, int64_t seconds) {
  HwPropertyValue value;
  value.limit_bytes = bytes;
  value.limit_seconds = seconds;
  return value;
}

// Profile levels (all "automatic level").
constexpr int64_t kHwProfileH264Baseline = 1;
constexpr int64_t kHwProfileH264Main = 2;
constexpr int64_t kHwProfileH264High = 3;
constexpr int64_t kHwProfileHevcMain = 4;
constexpr int64_t kHwProfileHevcMain10 = 5;
// Entropy modes.
constexpr int64_t kHwEntropyCavlc = 0;
constexpr int64_t kHwEntropyCabac = 1;

// The key of a property named as the platform names it: the exported symbol
// ("kVTCompressionPropertyKey_ExpectedFrameRate") or the text it stands for
// ("ExpectedFrameRate"). -1 for an unknown name, and for the symbol of the
// speed-over-quality key on systems before major version 14, which do not
// export it (the text form still works there).
int32_t HwPropertyKeyFromName(const char* name);

}  // namespace codec
}  // namespace platform

#endif  // PLATFORM_CODEC_HW_CODEC_TYPES_H
