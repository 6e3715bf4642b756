// Utilities of the platform's hardware encoders: the capability probe the
// codec database runs once per codec, the start-code measure, and the rewrite
// of a NAL header's reference priority. Reentrant; any thread.
#ifndef VIDEO_ENGINE_SYSTEM_HARD_ENCODER_UTIL_H
#define VIDEO_ENGINE_SYSTEM_HARD_ENCODER_UTIL_H

#include <cstdint>

namespace oxe_engine {

// Probe codec types: 0 is H.264, any other value H.265.
constexpr int32_t kHardProbeH264 = 0;

// Creates, tunes and releases a 640x480 hardware compression session for the
// codec. Answers kHardEncoderSupported (256) when the encoder works, else
// kHardEncoderUnsupported (0). For H.265 writes into *max_layers the number of
// temporal layers offered (3 or 0; left alone on systems without base-layer
// control); for H.264 *max_layers is not written. The session is always
// released. max_layers may be null.
int32_t IsSupportAppleHardEncoder(int32_t codec_type, uint32_t* max_layers);

// 4 for a leading 00 00 00 01, 3 for 00 00 01, -1 otherwise (also for null
// data or fewer than 3 bytes).
int32_t GetStartCodeLength(const uint8_t* data, uint32_t length);

// Sets the reference-priority bits of the NAL header byte at `position` to 2,
// except for IDR slices and parameter sets. Answers kLayerIdRewritten,
// kLayerIdLeftAlone, or kLayerIdNoData for null data or a position outside.
int32_t SetAppleHardEncoderLayerIdTo2(uint8_t* data, uint32_t length,
                                      uint32_t position);

// A render never reuses a frame's own textures on this platform: always 0.
int32_t CheckReuseFrameTexture();

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_SYSTEM_HARD_ENCODER_UTIL_H
