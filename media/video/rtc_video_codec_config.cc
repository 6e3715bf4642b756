// The process-wide codec configuration: loading it from the engine's codec
// list, the readers' bounded wait, the summaries and the per-resolution
// encoder choice.
#include "media/video/rtc_video_codec_config.h"

#include <cstring>
#include <mutex>

#include "media/common/media_log.h"
#include "media/common/media_utils.h"
#include "media/video/rtc_video.h"
#include "platform/os/step_clock.h"
#include "support/commonlib/time_taken/time_taken.h"
#include "support/msg/qarn_os.h"
#include "support/securec/securec.h"

namespace rtc_video_codec_config {
namespace {

constexpr uint32_t kTimeTakenManager = 0;
constexpr const char* kInitTaskKey = "MEDIA_Init";
// Capability block: up to five input-format words, then their count.
constexpr uint32_t kInputFormatWords = 5;
constexpr uint32_t kInputFormatTexture = 1;
// An H.265 hardware encoder with fewer instances cannot carry our layers.
constexpr uint32_t kH265HardEncoderMinInstances = 4;
// Encoder choice thresholds (pixels).
constexpr uint32_t kSmallPictureEdge = 181;
// Both minimums must hold for a hardware H.264 encoder that offers a single instance: 640 x 480
// passes, 640 x 360 fails on height and gets the {0, 3, 0} choice.
constexpr uint32_t kSingleInstanceMinWidth = 600;
constexpr uint32_t kSingleInstanceMinHeight = 450;
// Matched exactly in GetEncoderConfig, not used as an upper bound: 160 x 90 hits, while 160 x 91
// or a rotated 90 x 160 does not.
constexpr uint32_t kThumbnailWidth = 160;
constexpr uint32_t kThumbnailHeight = 90;
// Summary limits: level 12 is 1920 x 1080, level 11 is 1280 x 720.
constexpr uint32_t kFullHdWidth = 1920;
constexpr uint32_t kFullHdHeight = 1080;
constexpr uint32_t kHdWidth = 1280;
constexpr uint32_t kHdHeight = 720;
// The summaries always state this rate for encoding; the rate a codec reports is kept only in its
// own entry.
constexpr uint32_t kSummaryFps = 30;

// Read once as each wait begins, so a new value affects later waits and not one already running.
std::atomic<uint32_t> g_waitMs{kCodecConfigWaitMs};
// Becomes 1 on the first wait call and lets that call log its name even when it did not have to
// wait.
std::atomic<uint32_t> g_waitCalled{0};
// The loaded flag is raised under this lock, so a reader that saw it clear
// is waiting before the load's wake-up comes.
// Waits follow the process clock: on virtual time a reader's bound passes
// when the driver moves the clock, not after real time.
std::mutex g_loadedLock;
// Always used with g_loadedLock and with m_bLoaded as the condition.
platform::os::ClockCondition g_loadedChanged;

// The codec takes textures when one of its declared input formats is 1.
uint32_t TakesTexture(const uint8_t* block) {
  // The count sits after the five format words, at byte 20, so the block must hold at least 24
  // bytes. It is read with memcpy because a byte pointer promises no alignment for a uint32_t.
  uint32_t count = 0;
  memcpy(&count, block + kInputFormatWords * sizeof(uint32_t), sizeof(count));
  // The count comes from the codec, so it is capped: a count of 9 still reads five words and never
  // takes the count itself for a format. A count of 0 skips the loop and answers 0.
  const uint32_t words = count < kInputFormatWords ? count : kInputFormatWords;
  for (uint32_t i = 0; i < words; ++i) {
    uint32_t format = 0;
    memcpy(&format, block + i * sizeof(uint32_t), sizeof(format));
    if (format == kInputFormatTexture) {
      return 1;
    }
  }
  return 0;
}

// The layer count is a parameter because decoders record 0 whatever the codec reports, while
// encoders pass the reported value. A second codec of the same kind overwrites the first, so the
// last one enumerated wins.
void FillEntry(RtcVideoCodecEntry* entry, const OXE_V_CODEC_CAPABILITY& codec,
               uint32_t hierarchical) {
  entry->bPresent = 1;
  entry->uiMaxInstanceNum = codec.uiMaxInstanceNum;
  entry->uiHierarchicalLayer = hierarchical;
  entry->uiMaxWidth = codec.uiMaxWidth;
  entry->uiMaxHeight = codec.uiMaxHeight;
  entry->uiMaxFps = codec.uiMaxFps;
}

// A failed copy is logged and the load carries on, so the entry stays marked present even if its
// capability bytes were not copied.
void CopyField(void* dest, size_t destSize, const void* src, size_t count) {
  if (memcpy_s(dest, destSize, src, count) != EOK) {
    MEDIA_LOG(kLogError, "memcpy_s failed");
  }
}

}  // namespace

// Built by a static initialiser: the one configuration of the process.
CRTCVideoCodecConfigSingleton g_codecConfig;

}  // namespace rtc_video_codec_config

namespace rvcc = rtc_video_codec_config;

// Only logs. The engine is not asked for its codecs until LoadCodecConfigWhenInit runs, so
// building this object during static initialisation needs no engine.
CRTCVideoCodecConfigSingleton::CRTCVideoCodecConfigSingleton() {
  MEDIA_LOG(kLogInfo, "Enter CRTCVideoCodecConfigSingleton constructor");
}

// ---- loading ----

void CRTCVideoCodecConfigSingleton::LoadCodecConfigWhenInit() {
  // The table has to be in place before the flag goes up, since a reader that sees the flag takes
  // its snapshot at once.
  LoadCodecConfig();
  MEDIA_LOG(kLogInfo, "finish");
  {
    std::lock_guard<std::mutex> hold(rvcc::g_loadedLock);
    // Raised even when the load failed, because LoadCodecConfig reports no result. Readers then
    // stop waiting and find no codec present, instead of each running into the time limit. The
    // release store pairs with the acquire load in WaitLoadCodecConfigFinish.
    rvcc::g_codecConfig.m_bLoaded.store(1, std::memory_order_release);
  }
  // Several readers may be blocked, so all are woken; the lock is already released, so they can
  // take it straight away.
  rvcc::g_loadedChanged.notify_all();
}

// Returns whether the configuration is loaded, after waiting at most g_waitMs. The queries below
// ignore the result and go on with whatever table is in place, so a timeout gives them an answer
// from the unloaded table and not an error.
bool CRTCVideoCodecConfigSingleton::WaitLoadCodecConfigFinish(const char* name) {
  auto loaded = [] { return rvcc::g_codecConfig.m_bLoaded.load(std::memory_order_acquire) != 0; };
  uint32_t waitedMs = 0;
  // Once loaded, callers pass here without touching the lock. A load that finishes between this
  // check and taking the lock is not missed, because the wait is given the same condition to test.
  if (!loaded()) {
    const int64_t start = platform::os::ClockNowMs();
    std::unique_lock<std::mutex> hold(rvcc::g_loadedLock);
    rvcc::g_loadedChanged.WaitForMs(hold, rvcc::g_waitMs.load(), loaded);
    const int64_t waited = platform::os::ClockNowMs() - start;
    // A wait is never logged as none.
    waitedMs = waited > 0 ? static_cast<uint32_t>(waited) : 1;
  }
  // The exchange runs even when name is null, so an unnamed first call uses up the one log line
  // that is written without a wait.
  const bool first = rvcc::g_waitCalled.exchange(1) == 0;
  if (name != nullptr && (first || waitedMs != 0)) {
    MEDIA_LOG(kLogInfo, "%s times = %u", name, waitedMs);
  }
  // Read again instead of reusing the wait's outcome, so a flag raised just after the time ran out
  // still counts.
  return loaded();
}

CRTCVideoCodecConfigSingleton::CodecTable CRTCVideoCodecConfigSingleton::Snapshot() {
  CRTCVideoCodecConfigSingleton& self = rvcc::g_codecConfig;
  // The table is copied whole under the lock. A query then works on entries from one single load,
  // and holds up a concurrent swap only for the length of the copy.
  std::lock_guard<std::mutex> hold(self.m_tableLock);
  return self.m_table;
}

// Runs on the caller's thread, either at start-up or from GetVideoCodecCaps when an update is
// pending. The engine calls are made without m_tableLock, so slow enumeration does not block
// readers.
void CRTCVideoCodecConfigSingleton::LoadCodecConfig() {
  CRTCVideoCodecConfigSingleton& self = rvcc::g_codecConfig;
  // Built apart and swapped in whole: readers and another load go on with
  // the table in place meanwhile.
  CodecTable fresh;
  uint32_t count = 0;
  TimeTakenSubEventStart(rvcc::kTimeTakenManager, rvcc::kInitTaskKey, "OXE_V_Engine_GetCodecCount");
  const int32_t ret = OxeVideoEngine()->Engine_GetCodecCount(&count);
  TimeTakenSubEventEnd(rvcc::kTimeTakenManager, rvcc::kInitTaskKey, "OXE_V_Engine_GetCodecCount");
  // An empty codec list is treated like a failed call, and is reported with ret 0.
  if (ret != 0 || count == 0) {
    // The entries go; the summaries keep what an earlier load built.
    RTCReportOxeInterfaceError(1, "err>OXE_V_Engine_GetCodecCount:ret(%d)", ret, __FILE__,
                               __LINE__);
    // Copying the old summaries and swapping the table happen under one lock, so no other load can
    // publish newer summaries in between. Afterwards IsSupportH264HardDecoder answers 0 while
    // GetVideoCodecCaps still returns the earlier summaries.
    std::lock_guard<std::mutex> hold(self.m_tableLock);
    memcpy(fresh.m_astCaps, self.m_table.m_astCaps, sizeof(fresh.m_astCaps));
    self.m_table = fresh;
    return;
  }
  MEDIA_LOG(kLogInfo, "OXE_V_Engine_GetCodecCount:%d", static_cast<int32_t>(count));
  OXE_V_CODEC_CAPABILITY codec;
  if (memset_s(&codec, sizeof(codec), 0, sizeof(codec)) != EOK) {
    MEDIA_LOG(kLogError, "STATIC_ASSERT_MEMZERO failed");
  }
  for (uint32_t index = 0; index < count; ++index) {
    TimeTakenSubEventStart(rvcc::kTimeTakenManager, rvcc::kInitTaskKey, "OXE_V_Engine_EnumCodec");
    const int32_t enumRet = OxeVideoEngine()->Engine_EnumCodec(index, &codec);
    TimeTakenSubEventEnd(rvcc::kTimeTakenManager, rvcc::kInitTaskKey, "OXE_V_Engine_EnumCodec");
    // One codec that fails to enumerate is reported and skipped; the remaining indexes are still
    // recorded.
    if (enumRet != 0) {
      RTCReportOxeInterfaceError(1, "err>OXE_V_Engine_EnumCodec:ret(%d)", enumRet, __FILE__,
                                 __LINE__);
      continue;
    }
    RecordCodec(&fresh, index, codec);
  }
  MEDIA_LOG(kLogInfo, "Set m_codecSupportTexture = %d",
            static_cast<int32_t>(fresh.m_codecSupportTexture));
  // Must follow the loop, because the summaries are worked out from the entries it recorded. It
  // needs no lock, as no other thread can see this table yet.
  BuildSummaries(&fresh);
  std::lock_guard<std::mutex> hold(self.m_tableLock);
  self.m_table = fresh;
}

// The part shared by hardware encoders and decoders: the common entry plus the raw capability
// block.
void CRTCVideoCodecConfigSingleton::RecordHardCodec(RtcVideoHardCodecEntry* entry,
                                                    const OXE_V_CODEC_CAPABILITY& codec,
                                                    uint32_t hierarchical) {
  rvcc::FillEntry(&entry->stEntry, codec, hierarchical);
  rvcc::CopyField(entry->aucCapability, sizeof(entry->aucCapability), codec.aucHwCapability,
            sizeof(codec.aucHwCapability));
}

void CRTCVideoCodecConfigSingleton::RecordHardEncoder(RtcVideoHardEncoderEntry* entry,
                                                      const OXE_V_CODEC_CAPABILITY& codec) {
  RecordHardCodec(&entry->stCodec, codec, codec.uiMaxHierarchicalLayer);
  rvcc::CopyField(entry->aucExtCapability, sizeof(entry->aucExtCapability), codec.aucHwExtCapability,
            sizeof(codec.aucHwExtCapability));
  // Passed on as the engine gave them; GetResampleFlag and GetStreamControlFlag return these
  // values later.
  entry->bResample = codec.bExternalResample;
  entry->bStreamControl = codec.bExternalStreamCtrl;
}

// Sorts one enumerated codec into its slot of the table being built. A type that is turned down
// leaves its slot not present, and that is how the queries learn it is unavailable.
void CRTCVideoCodecConfigSingleton::RecordCodec(CodecTable* table, uint32_t index,
                                                const OXE_V_CODEC_CAPABILITY& codec) {
  MEDIA_LOG(kLogInfo,
            "OXE_V_Engine_EnumCodec(%u) ok, type:%d, max:%u x %u @ %u fps MaxInstanceNum(%d) "
            "HierarchicalLayer(%d)",
            index, static_cast<int32_t>(codec.eCodecType), codec.uiMaxWidth, codec.uiMaxHeight,
            codec.uiMaxFps, static_cast<int32_t>(codec.uiMaxInstanceNum),
            static_cast<int32_t>(codec.uiMaxHierarchicalLayer));
  switch (codec.eCodecType) {
    case kOxeCodecH264SoftEncoder:
      MEDIA_LOG(kLogInfo, "This is H264 Soft-Encoder");
      rvcc::FillEntry(&table->m_stH264SoftEncoder, codec, codec.uiMaxHierarchicalLayer);
      break;
    case kOxeCodecH264HardEncoder:
      MEDIA_LOG(kLogInfo, "This is H264 Hard-Encoder");
      RecordHardEncoder(&table->m_stH264HardEncoder, codec);
      if (rvcc::TakesTexture(codec.aucHwCapability) != 0) {
        // Bits are only added during a load. With two H.264 hardware decoders, the first taking
        // textures and the second not, the entry describes the second but the decoder's texture
        // bit stays set.
        table->m_codecSupportTexture |= kCodecTextureH264HardEncoder;
        MEDIA_LOG(kLogInfo, "H264 Hard-Encoder SupportTexture");
      } else {
        MEDIA_LOG(kLogInfo, "H264 Hard-Encoder not SupportTexture");
      }
      break;
    case kOxeCodecH265HardEncoder:
      // Checked before anything is recorded, so on such a device both the H.265 hardware encoder
      // entry and its texture bit stay clear.
      if (Media_IsH265Disabled() != 0) {
        MEDIA_LOG(kLogInfo, "H265 Hard-Decoder is disabled on device");
        break;
      }
      // Three instances drop the encoder entirely, four keep it. The summaries and
      // IsSupportH265Encoder therefore do not count a dropped one either.
      if (codec.uiMaxInstanceNum < rvcc::kH265HardEncoderMinInstances) {
        break;
      }
      MEDIA_LOG(kLogInfo, "This is H265 Hard-Encoder [%u]", codec.uiHwExtValue);
      RecordHardEncoder(&table->m_stH265HardEncoder, codec);
      table->m_uiH265HardEncoderExt = codec.uiHwExtValue;
      if (rvcc::TakesTexture(codec.aucHwCapability) != 0) {
        table->m_codecSupportTexture |= kCodecTextureH265HardEncoder;
      }
      break;
    case kOxeCodecH264SoftDecoder:
      MEDIA_LOG(kLogInfo, "This is H264 Soft-Decoder");
      rvcc::FillEntry(&table->m_stH264SoftDecoder, codec, 0);
      break;
    // Both decoder types share one slot, so if the engine lists both, the later one is kept.
    case kOxeCodecH264HardDecoder:
    case kOxeCodecH264HardDecoder2:
      MEDIA_LOG(kLogInfo, "This is H264 Hard-Decoder");
      RecordHardCodec(&table->m_stH264HardDecoder, codec, 0);
      if (rvcc::TakesTexture(codec.aucHwCapability) != 0) {
        table->m_codecSupportTexture |= kCodecTextureH264HardDecoder;
      }
      break;
    case kOxeCodecH265SoftDecoder:
      MEDIA_LOG(kLogInfo, "This is H265 Soft-Decoder");
      rvcc::FillEntry(&table->m_stH265SoftDecoder, codec, 0);
      break;
    case kOxeCodecH265HardDecoder:
    case kOxeCodecH265HardDecoder2:
      MEDIA_LOG(kLogInfo, "This is H265 Hard-Decoder");
      RecordHardCodec(&table->m_stH265HardDecoder, codec, 0);
      if (rvcc::TakesTexture(codec.aucHwCapability) != 0) {
        table->m_codecSupportTexture |= kCodecTextureH265HardDecoder;
      }
      break;
    default:
      // The software H.265 (screen-content) encoder and anything unknown are
      // not offered to the streams.
      break;
  }
}

uint32_t CRTCVideoCodecConfigSingleton::IsH265EncoderPresent(const CodecTable& table) {
  return (table.m_stH265HardEncoder.stCodec.stEntry.bPresent != 0 || table.m_stH265SoftEncoder.bPresent != 0)
             ? 1
             : 0;
}

// Turns the entries into the two records handed out by GetVideoCodecCaps: H.264 in slot 0 and
// H.265 in slot 1.
void CRTCVideoCodecConfigSingleton::BuildSummaries(CodecTable* table) {
  const uint32_t h264Hard = table->m_stH264HardEncoder.stCodec.stEntry.bPresent != 0 ? 1 : 0;
  const uint32_t h265Hard = table->m_stH265HardEncoder.stCodec.stEntry.bPresent != 0 ? 1 : 0;
  // A hardware encoder of either protocol raises the level for both. With a software H.264 encoder
  // and a hardware H.265 one, the H.264 summary also says 1920 x 1080; with no hardware encoder it
  // says 1280 x 720.
  const bool fullHd = h264Hard != 0 || h265Hard != 0;
  const uint32_t levelWidth = fullHd ? rvcc::kFullHdWidth : rvcc::kHdWidth;
  const uint32_t levelHeight = fullHd ? rvcc::kFullHdHeight : rvcc::kHdHeight;

  RtcVideoCodecCaps& h264 = table->m_astCaps[0];
  h264 = {};
  h264.bValid = 1;
  h264.enProtocol = kRtcCodecProtocolH264;
  // Hardware or software is enough here; bSupportHardEncoder below tells the two cases apart.
  h264.bSupportEncoder = h264Hard != 0 ? 1 : (table->m_stH264SoftEncoder.bPresent != 0 ? 1 : 0);
  h264.bSupportHardEncoder = h264Hard;
  h264.bSupportDecoder =
      (table->m_stH264HardDecoder.stEntry.bPresent != 0 || table->m_stH264SoftDecoder.bPresent != 0) ? 1 : 0;
  // The sizes are the fixed levels, not the codec's own limits: an encoder that reports 3840 x
  // 2160 is still summarised as 1920 x 1080.
  h264.uiMaxEncWidth = levelWidth;
  h264.uiMaxEncHeight = levelHeight;
  h264.uiMaxEncFps = rvcc::kSummaryFps;
  h264.uiMaxDecWidth = levelWidth;
  h264.uiMaxDecHeight = levelHeight;
  h264.bLast = 1;

  RtcVideoCodecCaps& h265 = table->m_astCaps[1];
  h265 = {};
  h265.bValid = 1;
  h265.enProtocol = kRtcCodecProtocolH265;
  h265.bSupportEncoder = IsH265EncoderPresent(*table);
  h265.bSupportHardEncoder = h265Hard;
  h265.bSupportDecoder =
      (table->m_stH265HardDecoder.stEntry.bPresent != 0 || table->m_stH265SoftDecoder.bPresent != 0) ? 1 : 0;
  // Unlike H.264, the H.265 limits are filled in only for a direction that is supported; otherwise
  // they keep their reset values.
  if (h265.bSupportEncoder != 0) {
    h265.uiMaxEncWidth = rvcc::kFullHdWidth;
    h265.uiMaxEncHeight = rvcc::kFullHdHeight;
    h265.uiMaxEncFps = rvcc::kSummaryFps;
  }
  if (h265.bSupportDecoder != 0) {
    // The decoder's size follows the encoder-based level too, so an H.265 decoder on a device
    // without a hardware encoder is listed at 1280 x 720.
    h265.uiMaxDecWidth = levelWidth;
    h265.uiMaxDecHeight = levelHeight;
  }
  h265.bLast = 0;
}

// ---- queries ----

int32_t CRTCVideoCodecConfigSingleton::GetVideoCodecCaps(RtcVideoCodecCaps* caps) {
  // The caller must supply room for two records, as both are written on success.
  WaitLoadCodecConfigFinish("GetVideoCodecCaps");
  // A request made through SetUpdateCodec is carried out here, on the calling thread, and by no
  // other query. It comes before the null check, so a call with null caps still reloads and then
  // returns the error.
  if (rvcc::g_codecConfig.m_bUpdate.load() != 0) {
    MEDIA_LOG(kLogInfo, "update codec");
    LoadCodecConfig();
    rvcc::g_codecConfig.m_bUpdate = 0;
  }
  if (caps == nullptr) {
    MEDIA_LOG(kLogError, "GetVideoCodecCpas failed.pstVideoCapsInfo is null");
    return kRtcCodecConfigErr;
  }
  // One snapshot serves both records, so they cannot come from different loads.
  const CodecTable table = Snapshot();
  caps[0] = table.m_astCaps[0];
  caps[1] = table.m_astCaps[1];
  return kRtcCodecConfigOk;
}

uint32_t CRTCVideoCodecConfigSingleton::IsSupportH264HardDecoder() {
  WaitLoadCodecConfigFinish("IsSupportH264HardDecoder");
  return Snapshot().m_stH264HardDecoder.stEntry.bPresent;
}

uint32_t CRTCVideoCodecConfigSingleton::IsSupportH265Encoder() {
  WaitLoadCodecConfigFinish("IsSupportH265Encoder");
  return IsH265EncoderPresent(Snapshot());
}

uint32_t CRTCVideoCodecConfigSingleton::IsSupportHardDEncoder(uint32_t protocol,
                                                              uint32_t* hardware) {
  WaitLoadCodecConfigFinish("IsSupportHardDEncoder");
  // The caller may pass null for hardware; the local stands in so that the branches below can
  // write without checking.
  uint32_t localHardware = 0;
  uint32_t* out = hardware != nullptr ? hardware : &localHardware;
  *out = 0;
  if (protocol == kRtcCodecProtocolH265) {
    const CodecTable self = Snapshot();
    // Hardware is tried first. The return value says whether H.265 encoding is available at all,
    // and the output says whether hardware does it: a software encoder gives 1 with an output of
    // 0.
    if (self.m_stH265HardEncoder.stCodec.stEntry.bPresent != 0) {
      *out = 1;
      return 1;
    }
    return self.m_stH265SoftEncoder.bPresent != 0 ? 1 : 0;
  }
  // H.264 always returns 1 and only the output varies. Any protocol other than these two ends with
  // 0 in both.
  if (protocol == kRtcCodecProtocolH264) {
    WaitLoadCodecConfigFinish("IsSupportH264HardEncoder");
    *out = Snapshot().m_stH264HardEncoder.stCodec.stEntry.bPresent != 0 ? 1 : 0;
    return 1;
  }
  return 0;
}

int32_t CRTCVideoCodecConfigSingleton::GetEncoderConfig(uint32_t protocol, uint32_t width,
                                                        uint32_t height,
                                                        RtcVideoEncoderConfig* out) {
  // A null out is allowed: the choice then goes into this local and is seen only in the log line.
  RtcVideoEncoderConfig local = {};
  RtcVideoEncoderConfig* config = out != nullptr ? out : &local;
  // Stays an error for an unknown protocol, and for H.265 when no branch below matches.
  int32_t ret = kRtcCodecConfigErr;
  CodecTable self;
  // One short edge is enough: 320 x 180 and 180 x 320 are small, 320 x 181 is not.
  const bool small = width < rvcc::kSmallPictureEdge || height < rvcc::kSmallPictureEdge;
  if (protocol == kRtcCodecProtocolH264) {
    WaitLoadCodecConfigFinish("GetH264EncoderConfig");
    self = Snapshot();
    // Refers into the local snapshot, which is why self is declared at function level and not in a
    // narrower scope.
    const RtcVideoCodecEntry& hard = self.m_stH264HardEncoder.stCodec.stEntry;
    ret = kRtcCodecConfigOk;
    // For 1280 x 720, two instances with two layers give {1, 2, 0}, two instances with one layer
    // give {0, 3, 0}, and no hardware encoder gives {0, 3, 1}. Small pictures get {0, 1, 0} or {0,
    // 1, 1} by the same presence test.
    if (hard.bPresent != 0) {
      // Needed for the single-instance branch, which sets two fields one by one and would
      // otherwise leave the caller's old value in this one.
      config->bEnableLtrf = 0;
      if (small) {
        *config = {0, 1, 0};
      } else if (hard.uiMaxInstanceNum >= 2) {
        *config = hard.uiHierarchicalLayer >= 2 ? RtcVideoEncoderConfig{1, 2, 0}
                                                 : RtcVideoEncoderConfig{0, 3, 0};
      } else if (hard.uiMaxInstanceNum == 1 && width >= rvcc::kSingleInstanceMinWidth &&
                 height >= rvcc::kSingleInstanceMinHeight) {
        config->bSupportHardEncoder = 1;
        // At 640 x 480 with one instance, a codec reporting two layers gives 2 and one reporting a
        // single layer gives 0.
        config->uiScalePNum = hard.uiHierarchicalLayer > 1 ? 2 : 0;
      } else {
        *config = {0, 3, 0};
      }
    } else {
      *config = small ? RtcVideoEncoderConfig{0, 1, 1} : RtcVideoEncoderConfig{0, 3, 1};
    }
  } else if (protocol == kRtcCodecProtocolH265) {
    WaitLoadCodecConfigFinish("GetH265EncoderConfig");
    self = Snapshot();
    const RtcVideoCodecEntry& hard = self.m_stH265HardEncoder.stCodec.stEntry;
    // When no H.265 branch matches, this is the only field written; the rest of the caller's
    // struct stays as it was, so check the return value before using it.
    config->bEnableLtrf = 0;
    // Comes first, so a thumbnail succeeds even when no H.265 encoder is present.
    if (width == rvcc::kThumbnailWidth && height == rvcc::kThumbnailHeight) {
      *config = {0, 1, 0};
      ret = kRtcCodecConfigOk;
    } else if (hard.bPresent != 0 && hard.uiMaxInstanceNum >= rvcc::kH265HardEncoderMinInstances) {
      *config = {1, 2, 0};
      ret = kRtcCodecConfigOk;
    } else if (self.m_stH265SoftEncoder.bPresent != 0 &&
               self.m_stH265SoftEncoder.uiMaxInstanceNum >= rvcc::kH265HardEncoderMinInstances) {
      *config = {0, 3, 0};
      ret = kRtcCodecConfigOk;
    }
  }
  MEDIA_LOG(kLogInfo,
            "enProtocolType:%d w:%d h:%d ret:%d EncoderConfig:bSupportHardEncoder:%d "
            "uiScalePNum:%d bEnableLtrf:%d",
            static_cast<int32_t>(protocol), static_cast<int32_t>(width),
            static_cast<int32_t>(height), ret, static_cast<int32_t>(config->bSupportHardEncoder),
            static_cast<int32_t>(config->uiScalePNum), static_cast<int32_t>(config->bEnableLtrf));
  return ret;
}

// The result is the mask of kCodecTexture bits gathered in RecordCodec, so test single bits
// instead of comparing it as a rank.
uint32_t CRTCVideoCodecConfigSingleton::GetCodecPerformanceLevel() {
  WaitLoadCodecConfigFinish("GetCodecPerformanceLevel");
  return Snapshot().m_codecSupportTexture;
}

// Takes the engine's codec type, not the protocol value used by GetEncoderConfig. Decoders,
// software encoders and unknown types give 0.
uint32_t CRTCVideoCodecConfigSingleton::GetResampleFlag(uint32_t codecType) {
  WaitLoadCodecConfigFinish("GetResampleFlag");
  const CodecTable table = Snapshot();
  if (codecType == kOxeCodecH265HardEncoder) {
    return table.m_stH265HardEncoder.bResample;
  }
  if (codecType == kOxeCodecH264HardEncoder) {
    return table.m_stH264HardEncoder.bResample;
  }
  return 0;
}

uint32_t CRTCVideoCodecConfigSingleton::GetStreamControlFlag(uint32_t codecType) {
  WaitLoadCodecConfigFinish("GetStreamControlFlag");
  const CodecTable table = Snapshot();
  if (codecType == kOxeCodecH265HardEncoder) {
    return table.m_stH265HardEncoder.bStreamControl;
  }
  if (codecType == kOxeCodecH264HardEncoder) {
    return table.m_stH264HardEncoder.bStreamControl;
  }
  return 0;
}

// ---- settings ----

void CRTCVideoCodecConfigSingleton::SetUpdateCodec() { rvcc::g_codecConfig.m_bUpdate = 1; }

void CRTCVideoCodecConfigSingleton::SetVideoH264HW(uint32_t enable) {
  MEDIA_LOG(kLogInfo, "SetVideoH264HW, enable: %d", static_cast<int32_t>(enable));
  // Held beside the table, not in it, so a reload does not reset it. The same goes for the CPU
  // level and the extra info.
  rvcc::g_codecConfig.m_bH264HW = enable;
}

void CRTCVideoCodecConfigSingleton::UpdateCpuLevel(uint32_t level) {
  MEDIA_LOG(kLogInfo, "cpu level: %d", static_cast<int32_t>(level));
  rvcc::g_codecConfig.m_uiCpuLevel = level;
}

void CRTCVideoCodecConfigSingleton::SetVideoExtraInfo(uint32_t value) {
  rvcc::g_codecConfig.m_uiExtraInfo = value;
}

// These four getters read atomics directly and never wait for the load. The pending flag reads 1
// from SetUpdateCodec until GetVideoCodecCaps has reloaded.
uint32_t CRTCVideoCodecConfigSingleton::IsUpdatePending() { return rvcc::g_codecConfig.m_bUpdate.load(); }
uint32_t CRTCVideoCodecConfigSingleton::GetVideoH264HW() { return rvcc::g_codecConfig.m_bH264HW.load(); }
uint32_t CRTCVideoCodecConfigSingleton::GetCpuLevel() { return rvcc::g_codecConfig.m_uiCpuLevel.load(); }
uint32_t CRTCVideoCodecConfigSingleton::GetVideoExtraInfo() {
  return rvcc::g_codecConfig.m_uiExtraInfo.load();
}

// ---- test controls ----

void CRTCVideoCodecConfigSingleton::SetWaitMsForTesting(uint32_t waitMs) {
  rvcc::g_waitMs = waitMs;
}

// Puts the state back to unloaded, so later queries wait again until LoadCodecConfigWhenInit runs.
// A limit set through SetWaitMsForTesting is kept.
void CRTCVideoCodecConfigSingleton::ResetForTesting() {
  CRTCVideoCodecConfigSingleton& self = rvcc::g_codecConfig;
  {
    std::lock_guard<std::mutex> hold(self.m_tableLock);
    self.m_table = CodecTable{};
  }
  self.m_uiExtraInfo = 0;
  self.m_bUpdate = 0;
  self.m_bH264HW = 0;
  {
    // Taken only after m_tableLock is released; the two locks are never held together in this
    // code, so they need no order. Lowering the flag frees no waiter, so nothing is notified.
    std::lock_guard<std::mutex> hold(rvcc::g_loadedLock);
    self.m_bLoaded = 0;
  }
  self.m_uiCpuLevel = 0;
  // Lets the next wait call log its name again as the first one.
  rvcc::g_waitCalled = 0;
}

// ---- the video object's forwarding ----

int32_t CRTCVideo::UpdateCpuLevel(uint32_t level) {
  // The level is process-wide, so a call on one video object changes it for all of them. The
  // result is always kRtcCodecConfigOk.
  CRTCVideoCodecConfigSingleton::UpdateCpuLevel(level);
  return kRtcCodecConfigOk;
}
