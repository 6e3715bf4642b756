// CRTCVideoCodecConfigSingleton: the process-wide record of the video codecs
// the engine offers on this device (software and hardware H.264 and H.265
// encoders and decoders with their limits, which hardware codecs take
// textures) and the capability summary the application can query.
//
// It is filled once on a thread of its own while the video engine loads
// (LoadCodecConfigWhenInit; the engine's unload joins it). Every reader
// first waits, for at most 3 s, until that load finished (the load wakes
// it), and then answers from whatever the record holds, so a slow engine
// delays a caller by three seconds at worst instead of blocking it. The encoder and decoder set-up, the video
// object and the send strategy ask it questions; the engine's hardware-codec
// message marks it for reloading, which the next capability query performs.
//
// Threads: a load (the load thread, or the reload inside GetVideoCodecCaps
// on "rtc_m_v") builds a whole table and swaps it in under a lock; readers
// copy the table under the same lock. The loaded flag is published with
// release/acquire.
#ifndef MEDIA_VIDEO_RTC_VIDEO_CODEC_CONFIG_H
#define MEDIA_VIDEO_RTC_VIDEO_CODEC_CONFIG_H

#include <atomic>
#include <mutex>
#include <cstdint>

#include "media/video/rtc_video_codes.h"
#include "media/session/oxe_video_table.h"

// Result codes: rtc_video_codes.h.

// Protocols of the queries.
constexpr uint32_t kRtcCodecProtocolH264 = 0;
constexpr uint32_t kRtcCodecProtocolH265 = 1;

// Engine codec types.
constexpr uint32_t kOxeCodecH264SoftEncoder = 1000;
constexpr uint32_t kOxeCodecH264HardEncoder = 1001;
constexpr uint32_t kOxeCodecH265SoftEncoder = 1030;
constexpr uint32_t kOxeCodecH265HardEncoder = 1031;
constexpr uint32_t kOxeCodecH264SoftDecoder = 2000;
constexpr uint32_t kOxeCodecH264HardDecoder = 2001;
constexpr uint32_t kOxeCodecH264HardDecoder2 = 2002;
constexpr uint32_t kOxeCodecH265SoftDecoder = 2030;
constexpr uint32_t kOxeCodecH265HardDecoder = 2031;
constexpr uint32_t kOxeCodecH265HardDecoder2 = 2032;

// Bits of the texture support set (GetCodecPerformanceLevel).
constexpr uint32_t kCodecTextureH264HardEncoder = 0x1;
constexpr uint32_t kCodecTextureH265HardEncoder = 0x2;
constexpr uint32_t kCodecTextureH264HardDecoder = 0x4;
constexpr uint32_t kCodecTextureH265HardDecoder = 0x8;

// How long a reader waits for the load (ms, real time).
constexpr uint32_t kCodecConfigWaitMs = 3000;

// The capability summary of one protocol (44 bytes, H.264 first).
struct RtcVideoCodecCaps {
  uint32_t bValid;
  uint32_t enProtocol;
  uint32_t bSupportEncoder;
  uint32_t bSupportHardEncoder;
  uint32_t bSupportDecoder;
  uint32_t uiMaxEncWidth;
  uint32_t uiMaxEncHeight;
  uint32_t uiMaxEncFps;
  uint32_t uiMaxDecWidth;
  uint32_t uiMaxDecHeight;
  uint32_t bLast;
};
static_assert(sizeof(RtcVideoCodecCaps) == 44, "a capability summary is 44 bytes");

// What the encoder set-up should do for one resolution.
struct RtcVideoEncoderConfig {
  uint32_t bSupportHardEncoder;
  uint32_t uiScalePNum;
  uint32_t bEnableLtrf;
};

// One codec the engine offers (layers are meaningful for encoders only).
struct RtcVideoCodecEntry {
  uint32_t bPresent;
  uint32_t uiMaxInstanceNum;
  uint32_t uiHierarchicalLayer;
  uint32_t uiMaxWidth;
  uint32_t uiMaxHeight;
  uint32_t uiMaxFps;
};

// A hardware codec: its entry and its copy of the engine's capability block.
struct RtcVideoHardCodecEntry {
  RtcVideoCodecEntry stEntry;
  uint8_t aucCapability[364];
};

// A hardware encoder: as above plus the fields only encoders report.
struct RtcVideoHardEncoderEntry {
  RtcVideoHardCodecEntry stCodec;
  uint8_t aucExtCapability[16];
  uint32_t bResample;
  uint32_t bStreamControl;
};

class CRTCVideoCodecConfigSingleton {
 public:
  // ---- loading (the load thread; reload on "rtc_m_v") ----
  // Loads the configuration, logs "finish", sets the loaded flag and wakes
  // the readers waiting for it.
  static void LoadCodecConfigWhenInit();
  // Rebuilds every entry and both summaries from the engine.
  static void LoadCodecConfig();
  // Waits until the load finished, at most 3 s. `name` (may be null) labels
  // the log line ("<name> times = <ms waited>"). Returns whether the load
  // finished; callers answer from whatever is held either way.
  static bool WaitLoadCodecConfigFinish(const char* name);

  // ---- queries (any thread; each waits for the load first) ----
  // Copies both summaries into caps[0] (H.264) and caps[1] (H.265); runs a
  // pending reload first. 0; -1 for null.
  static int32_t GetVideoCodecCaps(RtcVideoCodecCaps* caps);
  static uint32_t IsSupportH264HardDecoder();
  static uint32_t IsSupportH265Encoder();
  // See the .cc: whether the protocol can be encoded, and with hardware.
  static uint32_t IsSupportHardDEncoder(uint32_t protocol, uint32_t* hardware);
  // 0 with `out` filled; -1 when the protocol cannot be encoded at that size.
  static int32_t GetEncoderConfig(uint32_t protocol, uint32_t width, uint32_t height,
                                  RtcVideoEncoderConfig* out);
  // The texture support set (kCodecTexture* bits).
  static uint32_t GetCodecPerformanceLevel();
  static uint32_t GetResampleFlag(uint32_t codecType);
  static uint32_t GetStreamControlFlag(uint32_t codecType);

  // ---- settings ----
  static void SetUpdateCodec();
  static void SetVideoH264HW(uint32_t enable);
  static void UpdateCpuLevel(uint32_t level);
  static void SetVideoExtraInfo(uint32_t value);

  // ---- read access for tests and diagnostics ----
  static uint32_t IsUpdatePending();
  static uint32_t GetVideoH264HW();
  static uint32_t GetCpuLevel();
  static uint32_t GetVideoExtraInfo();

  // ---- test controls ----
  // The readers' longest wait (ms); kCodecConfigWaitMs restores it.
  static void SetWaitMsForTesting(uint32_t waitMs);
  // Back to the empty, not-loaded state of program start.
  static void ResetForTesting();

  CRTCVideoCodecConfigSingleton();

 private:
  // What one load builds from the engine's codec list. A load fills a table
  // of its own and swaps it in whole under m_tableLock, and readers copy it
  // under that lock: two loads (the load thread of one engine loading and
  // a reload, or the threads of two loadings) and the readers never see a
  // half-built table.
  struct CodecTable {
    RtcVideoCodecEntry m_stH264SoftEncoder = {};
    RtcVideoHardEncoderEntry m_stH264HardEncoder = {};
    RtcVideoCodecEntry m_stH265SoftEncoder = {};
    RtcVideoHardEncoderEntry m_stH265HardEncoder = {};
    uint32_t m_uiH265HardEncoderExt = 0;
    RtcVideoCodecEntry m_stH264SoftDecoder = {};
    RtcVideoHardCodecEntry m_stH264HardDecoder = {};
    RtcVideoCodecEntry m_stH265SoftDecoder = {};
    RtcVideoHardCodecEntry m_stH265HardDecoder = {};
    RtcVideoCodecCaps m_astCaps[2] = {};
    uint32_t m_codecSupportTexture = 0;
  };
  static CodecTable Snapshot();
  static void RecordCodec(CodecTable* table, uint32_t index, const OXE_V_CODEC_CAPABILITY& codec);
  static void RecordHardEncoder(RtcVideoHardEncoderEntry* entry,
                                const OXE_V_CODEC_CAPABILITY& codec);
  static void RecordHardCodec(RtcVideoHardCodecEntry* entry, const OXE_V_CODEC_CAPABILITY& codec,
                              uint32_t hierarchical);
  static void BuildSummaries(CodecTable* table);
  static uint32_t IsH265EncoderPresent(const CodecTable& table);

  std::mutex m_tableLock;
  CodecTable m_table;  // guarded by m_tableLock
  std::atomic<uint32_t> m_uiExtraInfo{0};
  std::atomic<uint32_t> m_bUpdate{0};
  std::atomic<uint32_t> m_bH264HW{0};
  std::atomic<uint32_t> m_bLoaded{0};
  std::atomic<uint32_t> m_uiCpuLevel{0};
};

#endif  // MEDIA_VIDEO_RTC_VIDEO_CODEC_CONFIG_H
