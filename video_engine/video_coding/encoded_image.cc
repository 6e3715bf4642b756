/*
 * Converts frame-type codes through two lookups that are not exact inverses: codec type 5 (static)
 * becomes engine type 8, which EngineToCodecFrameType sends to its default and returns as 4
 * (skipped).
 */
#include "video_engine/video_coding/encoded_image.h"

namespace oxe_engine {

int32_t CodecToEngineFrameType(int32_t codecFrameType) {
  switch (codecFrameType) {
    case kCodecFrameKey:
      return kEngineFrameKey;
    case kCodecFrameDelta:
      return kEngineFrameDelta;
    case kCodecFrameGolden:
      return kEngineFrameGolden;
    case kCodecFrameAltRef:
      return kEngineFrameAltRef;
    case kCodecFrameSkipped:
      return kEngineFrameEmpty;
    case kCodecFrameStatic:
      return kEngineFrameStatic;
    // Unknown codes give the same answer as skipped frames, so a caller cannot tell the two apart.
    default:
      return kEngineFrameEmpty;
  }
}

int32_t EngineToCodecFrameType(int32_t engineFrameType) {
  switch (engineFrameType) {
    case kEngineFrameKey:
      return kCodecFrameKey;
    case kEngineFrameDelta:
      return kCodecFrameDelta;
    case kEngineFrameGolden:
      return kCodecFrameGolden;
    case kEngineFrameAltRef:
      return kCodecFrameAltRef;
    default:
      return kCodecFrameSkipped;
  }
}

}  // namespace oxe_engine
