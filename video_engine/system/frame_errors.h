// Named results of the engine's frame records, codec memory and hardware-codec
// utilities, and the operations reports. The engine's own convention is 0 for
// success and -1 for failure; the hardware probe and the NAL rewrite answer
// the fixed values their callers compare with.
#ifndef VIDEO_ENGINE_SYSTEM_FRAME_ERRORS_H
#define VIDEO_ENGINE_SYSTEM_FRAME_ERRORS_H

#include <cstdint>

namespace oxe_engine {

constexpr int32_t kFrameOk = 0;
constexpr int32_t kFrameError = -1;

// IsSupportAppleHardEncoder: callers compare with 256, not with 1.
constexpr int32_t kHardEncoderSupported = 256;
constexpr int32_t kHardEncoderUnsupported = 0;

// GetStartCodeLength.
constexpr int32_t kStartCodeLong = 4;   // 00 00 00 01
constexpr int32_t kStartCodeShort = 3;  // 00 00 01
constexpr int32_t kStartCodeNone = -1;

// SetAppleHardEncoderLayerIdTo2.
constexpr int32_t kLayerIdNoData = 0;
constexpr int32_t kLayerIdRewritten = 2;
constexpr int32_t kLayerIdLeftAlone = 3;

// DotMsgWithDetails.
constexpr int32_t kOpsReportOk = 0;
constexpr int32_t kOpsReportTooLong = -1;

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_SYSTEM_FRAME_ERRORS_H
