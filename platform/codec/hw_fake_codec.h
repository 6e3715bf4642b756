// The scriptable fake backend of the hardware-codec stand-in: tests choose
// it (HwCodecSetBackend(kHwBackendFake)) to drive the codec wrappers'
// success and failure paths. It encodes and decodes nothing.
//
// Compression: every EncodeFrame that succeeds emits one picture at once,
// made of the script's NAL units (a key picture for the first frame of a
// session and for forced key frames, else a delta picture) with the
// script's parameter sets in its format description; scripted statuses
// fail creation, any property, preparation, encoding or flushing; outputs
// can be dropped (info flag kHwInfoFrameDropped, no sample) or withheld;
// EncodeFrame, CompleteFrames and Invalidate can hang until the test
// releases them.
// Decompression: every DecodeFrame that succeeds emits one '420f' picture
// (or another scripted format) of the scripted size and plane values; the
// pixel buffers of the next few outputs can be made to fail their lock.
//
// The script, statistics and hang controls are process-wide and
// thread-safe.
#ifndef PLATFORM_CODEC_HW_FAKE_CODEC_H
#define PLATFORM_CODEC_HW_FAKE_CODEC_H

#include <cstdint>
#include <vector>

#include "platform/codec/hw_codec_types.h"

namespace platform {
namespace codec {

struct HwFakeScript {
  int32_t create_status = kHwStatusOk;
  int32_t expected_frame_rate_status = kHwStatusOk;
  int32_t base_layer_frame_rate_status = kHwStatusOk;
  int32_t prepare_status = kHwStatusOk;
  // Status of every other property, by key (the two above take precedence
  // for their keys).
  int32_t property_status[kHwPropertyCount] = {};
  int32_t encode_status = kHwStatusOk;
  int32_t complete_status = kHwStatusOk;

  // Outputs of encoded pictures.
  bool emit_outputs = true;      // false: the session stays silent
  int32_t drop_outputs = 0;      // this many next outputs come as dropped
  int32_t output_status = kHwStatusOk;
  // Content, NAL units without start codes; empty: small built-in units.
  std::vector<std::vector<uint8_t>> parameter_sets;  // SPS, PPS (H.265: VPS first)
  std::vector<std::vector<uint8_t>> key_frame_units;
  std::vector<std::vector<uint8_t>> delta_frame_units;

  // Calls that block until HwFakeReleaseHangs().
  bool hang_encode = false;
  bool hang_complete = false;
  bool hang_invalidate = false;

  // Decompression.
  int32_t decompression_create_status = kHwStatusOk;
  int32_t decode_status = kHwStatusOk;
  bool decode_emits = true;
  uint32_t decoded_pixel_format = 0x34323066u;  // '420f'
  int32_t decoded_width = 64;
  int32_t decoded_height = 48;
  uint8_t decoded_luma = 100;
  uint8_t decoded_cb = 90;
  uint8_t decoded_cr = 160;
  int32_t decoded_lock_failures = 0;  // next outputs whose lock fails
};

struct HwFakeStats {
  int32_t compression_created = 0;
  int32_t encode_calls = 0;
  int32_t forced_key_frames = 0;
  int32_t complete_calls = 0;
  int32_t compression_invalidated = 0;
  int32_t decompression_created = 0;
  int32_t decode_calls = 0;
  HwTime last_presentation = kHwTimeInvalid;
  int32_t hung_calls = 0;  // calls blocked right now
};

void HwCodecSetFakeScript(const HwFakeScript& script);
HwFakeScript HwCodecGetFakeScript();
HwFakeStats HwFakeGetStats();
// Ends every hang (blocked calls return with their scripted status) and
// clears the hang switches.
void HwFakeReleaseHangs();
// Blocks at most `real_timeout_ms` of real time until at least `count`
// calls hang.
bool HwFakeAwaitHungCalls(int32_t count, int64_t real_timeout_ms);

}  // namespace codec
}  // namespace platform

#endif  // PLATFORM_CODEC_HW_FAKE_CODEC_H
