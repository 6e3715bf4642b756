/*
 * Answers whether the engine offers hardware H.264, H.265 or H.265 SCC encoders, and supplies
 * buffer and frame-size helpers. Each support question goes through Cached, which returns the
 * stored answer or runs a probe over the codec list behind g_codecList. While walking the list, a
 * probe also passes the SVC layers it reads to CSsSetting. InvalidateProbes only raises flags; the
 * next question of each kind does the new probe.
 */
#include "dataconf/screenshare/ss_util.h"

#include <atomic>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/muf_archive.h"
#include "dataconf/screenshare/ss_setting.h"
#include "support/securec/securec.h"

namespace {

// One question's cache.
struct ProbeCache {
  std::atomic<int> reprobePending{0};
  std::atomic<int> cached{0};
  std::atomic<int> answer{0};
};

ProbeCache g_h264Cache;
ProbeCache g_h265Cache;
ProbeCache g_h265SccCache;

const SsCodecListSource kEngineCodecList = {
    .getCodecCount = &OXE_V_Engine_GetCodecCount,
    .enumCodec = &OXE_V_Engine_EnumCodec,
};
std::atomic<const SsCodecListSource*> g_codecList{&kEngineCodecList};

int Cached(ProbeCache& cache, int force, int (*probe)(int), int sccAuto) {
  int expected = 1;
  // The first caller after an invalidation takes the flag and probes, even with force 0. Since it
  // is taken before the probe, an invalidation that arrives during the probe stays pending for the
  // next call.
  if (cache.reprobePending.compare_exchange_strong(expected, 0)) {
    cache.cached.store(0);
  } else if (cache.cached.load() == 1 && force == 0) {
    return cache.answer.load();
  }
  const int answer = probe(sccAuto);
  // The answer is stored before the cached mark, so a reader that sees the mark finds a finished
  // answer. A 0 is kept just like a 1, also when it came from an unreadable list.
  cache.answer.store(answer);
  cache.cached.store(1);
  return answer;
}

// The settings learn the SVC layers of every codec a probe reads.
void NoteSvcLevel(const OXE_V_CODEC_CAPABILITY& codec) {
  CSsSetting::GetInstance()->SetMapSvcLevel(static_cast<int32_t>(codec.eCodecType),
                                            static_cast<int32_t>(codec.uiMaxHierarchicalLayer));
}

// The number of codecs, or 0 (logged) when the list cannot be read.
uint32_t CodecCount(const char* probe, int sccAuto) {
  uint32_t count = 0;
  const int32_t ret = g_codecList.load()->getCodecCount(&count);
  if (ret != 0 || count == 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]" << "CSsUtil::" << probe
                         << ", call OXE_V_Engine_GetCodecCount failed, ret:" << ret << ", sccAuto = " << sccAuto;
    return 0;
  }
  MC_LOG(MC_LOG_INFO) << "[TCSS]" << "CSsUtil " << probe << ": uiCount = " << count;
  return count;
}

}  // namespace

void SsSetCodecListSource(const SsCodecListSource* source) {
  // The pointer is kept, not copied, so the source must live as long as it is set. Cached answers
  // stay; use force or InvalidateProbes to have the new list read.
  g_codecList.store(source != nullptr ? source : &kEngineCodecList);
}

// The leading :: selects the global function; without it the method would call itself.
uint8_t* CSsUtil::AllocMemery(uint32_t size) { return ::AllocMemery(size); }

void CSsUtil::FreeMemery(uint8_t* buffer) { ::FreeMemery(buffer); }

uint32_t CSsUtil::CalcMaxFrameSize(uint32_t codecType, uint16_t width, uint16_t height) {
  if (codecType == 3 || codecType == 4) {
    // Rounds each side up to a multiple of 64: 1920 x 1080 becomes 1920 x 1088, which gives
    // 2088960. The mask keeps bit 16, so a side of 65535 rounds to 65536 and not to 0.
    const uint32_t w = (static_cast<uint32_t>(width) + 63) & 0x1FFC0u;
    const uint32_t h = (static_cast<uint32_t>(height) + 63) & 0x1FFC0u;
    return w * h;
  }
  // Here the result counts blocks of 256 pixels, not pixels: 1920 x 1080 gives 8100. The cast
  // makes the product unsigned, as 65535 x 65535 would not fit a signed int.
  return (static_cast<uint32_t>(width) * height) >> 8;
}

int CSsUtil::GetH264HardEncoderSupport(int force) {
  return Cached(g_h264Cache, force, &CSsUtil::SupportH264AutoHardEncoder, 0);
}

int CSsUtil::GetH265HardEncoderSupport(int force) {
  return Cached(g_h265Cache, force, &CSsUtil::SupportH265AutoHardEncoder, 0);
}

int CSsUtil::GetH265SccEncoderSupport(int force) {
  // Same probe as the plain H.265 question but with sccAuto 1, whose answer can differ, hence a
  // cache of its own.
  return Cached(g_h265SccCache, force, &CSsUtil::SupportH265AutoHardEncoder, 1);
}

void CSsUtil::InvalidateProbes() {
  g_h264Cache.reprobePending.store(1);
  g_h265Cache.reprobePending.store(1);
  g_h265SccCache.reprobePending.store(1);
}

int CSsUtil::SupportH264AutoHardEncoder(int sccAuto) {
  const uint32_t count = CodecCount("SupportH264HardEncoder", sccAuto);
  if (count == 0) return 0;
  OXE_V_CODEC_CAPABILITY codec;
  const errno_t cleared = memset_s(&codec, sizeof(codec), 0, sizeof(codec));
  if (cleared != EOK) MC_LOG(MC_LOG_WARNING) << "secure function return=" << cleared;
  for (uint32_t index = 0; index < count; ++index) {
    const int32_t ret = g_codecList.load()->enumCodec(index, &codec);
    NoteSvcLevel(codec);
    if (ret == 0 && codec.eCodecType == SS_ENGINE_CODEC_H264_HARD) {
      MC_LOG(MC_LOG_INFO) << "[TCSS]" << "CSsUtil SupportH264HardEncoder: bSupport = " << 1
                          << ", sMaxHierarchicalLayer = " << codec.uiMaxHierarchicalLayer;
      // Stops at the first match, so this call does not pass on the SVC layers of later entries.
      return 1;
    }
    if (index + 1 == count) {
      MC_LOG(MC_LOG_INFO) << "[TCSS]" << "CSsUtil::SupportH264HardEncoder, don't support hardEncoder, uiIndex: "
                          << index << ", ret:" << ret;
    }
  }
  return 0;
}

int CSsUtil::SupportH265AutoHardEncoder(int sccAuto) {
  MC_LOG(MC_LOG_INFO) << "[TCSS]" << "CSsUtil SupportH265HardEncoder sccAuto = " << sccAuto;
  const uint32_t count = CodecCount("SupportH265HardEncoder", sccAuto);
  if (count == 0) return 0;
  OXE_V_CODEC_CAPABILITY codec;
  const errno_t cleared = memset_s(&codec, sizeof(codec), 0, sizeof(codec));
  if (cleared != EOK) MC_LOG(MC_LOG_WARNING) << "secure function return=" << cleared;
  int supportH265scc = 0;
  for (uint32_t index = 0; index < count; ++index) {
    const int32_t ret = g_codecList.load()->enumCodec(index, &codec);
    NoteSvcLevel(codec);
    const bool last = index + 1 == count;
    // With sccAuto set only the SCC hardware type counts; without it either hardware type does. A
    // list with just SS_ENGINE_CODEC_H265_HARD thus answers 0 here and 1 to the plain question.
    if (sccAuto != 0) {
      if (ret == 0 && codec.eCodecType == SS_ENGINE_CODEC_H265_SCC_HARD) {
        MC_LOG(MC_LOG_INFO) << "[TCSS]" << "CSsUtil SupportH265HardEncoder scc: bSupport = " << 1
                            << ", sMaxHierarchicalLayer = " << codec.uiMaxHierarchicalLayer
                            << ", sccAuto = " << sccAuto;
        return 1;
      }
      // Only remembered for the log line below; this type does not change the answer.
      if (ret == 0 && codec.eCodecType == SS_ENGINE_CODEC_H265_SCC_NOTED) supportH265scc = 1;
      if (last) {
        MC_LOG(MC_LOG_INFO) << "[TCSS]" << "CSsUtil::SupportH265HardEncoder, don't support h265, uiIndex: "
                            << index << ", ret:" << ret << ", supportH265scc:" << supportH265scc;
      }
      // Skips the plain test, where an encoder without SCC would be accepted.
      continue;
    }
    if (ret == 0 && (codec.eCodecType == SS_ENGINE_CODEC_H265_HARD ||
                     codec.eCodecType == SS_ENGINE_CODEC_H265_SCC_HARD)) {
      MC_LOG(MC_LOG_INFO) << "[TCSS]" << "CSsUtil SupportH265HardEncoder: bSupport = " << 1
                          << ", sMaxHierarchicalLayer = " << codec.uiMaxHierarchicalLayer;
      return 1;
    }
    if (last) {
      MC_LOG(MC_LOG_INFO) << "[TCSS]" << "CSsUtil::SupportH265HardEncoder, don't support h265, uiIndex: " << index
                          << ", ret:" << ret;
    }
  }
  return 0;
}
