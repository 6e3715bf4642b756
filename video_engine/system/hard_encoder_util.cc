/*
 * Probes whether a hardware H.264 or H.265 encoder can be opened, and inspects and patches bytes
 * of H.264 streams. The probe opens a small throwaway session, tries it and closes it before
 * answering: H.265 is tuned through ProbeHevcLayers, H.264 is only prepared for encoding. The
 * start-code and NAL header functions are independent of the probe and work on the caller's buffer
 * alone. No state is kept between calls.
 */
#include "video_engine/system/hard_encoder_util.h"

#include "platform/codec/hw_compression_session.h"
#include "video_engine/system/frame_errors.h"
#include "video_engine/system/frame_trace.h"

namespace oxe_engine {

namespace {

namespace hw = platform::codec;

constexpr int32_t kProbeWidth = 640;
constexpr int32_t kProbeHeight = 480;
constexpr int32_t kProbeExpectedFps = 32;
constexpr int32_t kProbeBaseLayerFps = 8;
constexpr uint32_t kH265TemporalLayers = 3;
// The first system whose H.265 encoder and base-layer rate control the
// engine can use.
constexpr int32_t kFirstHevcSystemMajor = 11;

constexpr int32_t kTraceTypeHard = 4;
constexpr int32_t kTraceTypeNal = 2;
constexpr int32_t kHardLevelError = 0;
constexpr int32_t kHardLevelInfo = 2;

constexpr uint8_t kNalTypeMask = 0x1F;
constexpr uint8_t kNalTypeIdr = 5;
constexpr uint8_t kNalTypeSps = 7;
constexpr uint8_t kNalTypePps = 8;
constexpr uint8_t kNalRefPriorityClear = 0x9F;
constexpr uint8_t kNalRefPriority2 = 0x40;

// The session is invalidated while the pointer is still held, because it may no longer be valid
// after the release.
void CloseSession(hw::HwCompressionSession* session) {
  hw::HwCompressionSessionInvalidate(session);
  hw::HwCompressionSessionRelease(session);
}

// Tunes an H.265 session; answers the layer count to report, or leaves
// `layers` as it was on a system without base-layer control.
void ProbeHevcLayers(hw::HwCompressionSession* session, uint32_t* layers) {
  // A refused frame rate ends the tuning with 0 layers; the probe still reports the encoder as
  // supported.
  if (hw::HwCompressionSessionSetExpectedFrameRate(session, kProbeExpectedFps) !=
      hw::kHwStatusOk) {
    *layers = 0;
    return;
  }
  if (hw::HwCodecSystemMajorVersion() >= kFirstHevcSystemMajor) {
    *layers = hw::HwCompressionSessionSetBaseLayerFrameRate(
                  session, kProbeBaseLayerFps) == hw::kHwStatusOk
                  ? kH265TemporalLayers
                  : 0;
  }
}

}  // namespace

int32_t IsSupportAppleHardEncoder(int32_t codec_type, uint32_t* max_layers) {
  const bool h264 = codec_type == kHardProbeH264;
  uint32_t unused_layers = 0;
  // With a null max_layers the count goes to a local, so the code below can write and trace it
  // without checking.
  uint32_t* layers = max_layers != nullptr ? max_layers : &unused_layers;
  // H.265 is turned down by system version before a session is created, so there is nothing to
  // close on this path.
  if (!h264 && hw::HwCodecSystemMajorVersion() < kFirstHevcSystemMajor) {
    OXEV_FRAME_TRACE(kTraceTypeHard, kHardLevelError,
                     "VTCompressionSessionCreate failed,os version is too old,codectype:%d",
                     1);
    return kHardEncoderUnsupported;
  }
  hw::HwCompressionSession* session = nullptr;
  const int32_t status = hw::HwCompressionSessionCreate(
      kProbeWidth, kProbeHeight, h264 ? hw::kHwCodecH264 : hw::kHwCodecH265, &session);
  if (status != hw::kHwStatusOk || session == nullptr) {
    OXEV_FRAME_TRACE(kTraceTypeHard, kHardLevelError,
                     "VTCompressionSessionCreate error %d,codectype:%d", status, codec_type);
    return kHardEncoderUnsupported;
  }
  if (!h264) {
    ProbeHevcLayers(session, layers);
    CloseSession(session);
    OXEV_FRAME_TRACE(kTraceTypeHard, kHardLevelInfo,
                     "VVTCompressionSessionCreate success %d,codectype:%d,uiMaxHierarchicalLayer:%d",
                     0, codec_type, static_cast<int>(*layers));
    return kHardEncoderSupported;
  }
  const int32_t prepared = hw::HwCompressionSessionPrepareToEncodeFrames(session);
  // The result is already kept in `prepared`, so one close serves both the failing and the
  // successful path.
  CloseSession(session);
  if (prepared != hw::kHwStatusOk) {
    OXEV_FRAME_TRACE(kTraceTypeHard, kHardLevelError,
                     "H264 VTCompressionSessionPrepareToEncodeFrames error %d", prepared);
    return kHardEncoderUnsupported;
  }
  OXEV_FRAME_TRACE(kTraceTypeHard, kHardLevelInfo,
                   "VVTCompressionSessionCreate success, codectype:%d,uiMaxHierarchicalLayer:%d",
                   0, static_cast<int>(*layers));
  return kHardEncoderSupported;
}

int32_t GetStartCodeLength(const uint8_t* data, uint32_t length) {
  if (data == nullptr || length < 3) {
    return kStartCodeNone;
  }
  // The fourth byte is read only when it exists. 00 00 01 65 fails the long test at data[2] and
  // falls through to the short one, giving 3; 00 00 00 02 matches neither and gives -1.
  if (length >= 4) {
    if (data[0] != 0) {
      return kStartCodeNone;
    }
    if (data[1] == 0 && data[2] == 0 && data[3] == 1) {
      return kStartCodeLong;
    }
  }
  if (data[0] == 0 && data[1] == 0 && data[2] == 1) {
    return kStartCodeShort;
  }
  return kStartCodeNone;
}

int32_t SetAppleHardEncoderLayerIdTo2(uint8_t* data, uint32_t length,
                                      uint32_t position) {
  if (data == nullptr || position >= length) {
    OXEV_FRAME_TRACE(kTraceTypeNal, kHardLevelError, "%s", "No enough data");
    return kLayerIdNoData;
  }
  const uint8_t type = data[position] & kNalTypeMask;
  if (type == kNalTypeIdr || type == kNalTypeSps || type == kNalTypePps) {
    return kLayerIdLeftAlone;
  }
  // The mask clears bits 5 and 6 and keeps the type and the top bit; 0x40 then sets the pair to
  // binary 10. For 0x61 (type 1), 0x61 & 0x9F is 0x01, and | 0x40 makes it 0x41. A 0x65 byte has
  // type 5 and has already returned unchanged.
  data[position] = static_cast<uint8_t>((data[position] & kNalRefPriorityClear) |
                                        kNalRefPriority2);
  return kLayerIdRewritten;
}

int32_t CheckReuseFrameTexture() { return 0; }

}  // namespace oxe_engine
