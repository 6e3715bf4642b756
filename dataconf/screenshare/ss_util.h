// Static helpers of the screen share: the logged, retrying, zero-filling
// allocator of frame and annotation buffers, the frame-size arithmetic of
// the share-state record, and three cached questions to the video engine's
// codec list: is there a hardware H.264 encoder, a hardware H.265 encoder,
// a hardware H.265 screen-content encoder.
//
// Each question walks the codec list once and keeps the answer until the
// component is initialised again (InvalidateProbes) or a caller forces a
// new probe. The caches are atomic words: the component thread, the engine
// adapter's threads and the engine's message thread all ask; a race costs
// at most one extra probe. Every probe also refreshes the settings' table
// of SVC layers per codec for each codec it reads.
#ifndef DATACONF_SCREENSHARE_SS_UTIL_H
#define DATACONF_SCREENSHARE_SS_UTIL_H

#include <cstdint>

#include "video_engine/engine/oxe_video_engine.h"

// Engine codec ids the probes look for.
constexpr uint32_t SS_ENGINE_CODEC_H264_HARD = 1001;
constexpr uint32_t SS_ENGINE_CODEC_H265_SCC_NOTED = 1030;
constexpr uint32_t SS_ENGINE_CODEC_H265_HARD = 1031;
constexpr uint32_t SS_ENGINE_CODEC_H265_SCC_HARD = 1032;

// Allocations above this size are logged as a warning (and still made).
constexpr uint32_t SS_ALLOC_WARNING_BYTES = 104857600;

// Where the codec list comes from: the engine's OXE_V_ functions unless a
// test installed a scripted list.
struct SsCodecListSource {
  int32_t (*getCodecCount)(uint32_t* count);
  int32_t (*enumCodec)(uint32_t index, OXE_V_CODEC_CAPABILITY* codec);
};
// `source` must outlive its use; null returns to the engine.
void SsSetCodecListSource(const SsCodecListSource* source);

class CSsUtil {
 public:
  // A zero-filled array of `size` bytes, or null for 0 or when memory stays
  // short after five tries. Release with FreeMemery.
  static uint8_t* AllocMemery(uint32_t size);
  static void FreeMemery(uint8_t* buffer);

  // Codec types 3 and 4 (H.265): the luma area padded to 64 x 64 blocks;
  // any other type: the number of 16 x 16 macroblocks.
  static uint32_t CalcMaxFrameSize(uint32_t codecType, uint16_t width, uint16_t height);

  // Cached answers, 1 or 0; `force` probes again.
  static int GetH264HardEncoderSupport(int force);
  static int GetH265HardEncoderSupport(int force);
  static int GetH265SccEncoderSupport(int force);
  // Marks all three caches for a new probe (the component's Initialize).
  static void InvalidateProbes();

  // The probes themselves, walking the codec list.
  static int SupportH264AutoHardEncoder(int sccAuto);
  static int SupportH265AutoHardEncoder(int sccAuto);
};

#endif  // DATACONF_SCREENSHARE_SS_UTIL_H
