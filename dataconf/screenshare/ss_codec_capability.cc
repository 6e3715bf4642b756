// The settings' codec capability lists and the rate and codec decisions
// made from them and from the CPU level.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_system.h"
#include "dataconf/screenshare/ss_setting.h"
#include "dataconf/screenshare/ss_setting_tables.h"
#include "dataconf/screenshare/ss_util.h"
#include "platform/config_store/wuj_global_cfg.h"
#include "support/securec/securec.h"

namespace {

constexpr uint32_t kSsPixels1080p = 1920 * 1080;
// Serves both as the starting rate for CPU levels without a lower one and as the final cap on
// converted rates.
constexpr uint32_t kSsMaxFrameRate = 30;
constexpr uint32_t kSsDetectHighCeiling = 10240;
// 3840 x 2176 pixels, and 1920 x 1080 in macroblocks.
constexpr uint32_t kSsMfsH265 = 8355840;
constexpr uint32_t kSsMfsH264 = 8100;

const char* SsBoolText(bool value) { return value ? "true" : "false"; }

// The smaller of two ceilings where 0 means "unset".
uint32_t SsSmallerSet(uint32_t a, uint32_t b) {
  // With a = 0 and b = 1920 the answer is 1920, where a plain minimum would give 0. Two unset
  // ceilings give 0, still meaning unset.
  if (a == 0) return b;
  if (b == 0) return a;
  return std::min(a, b);
}

// Frame size in the codec type's unit: macroblocks for H.264, pixels of the
// picture padded to 64 for H.265. 64-bit: a hostile size must not wrap.
uint64_t SsFrameSizeUnits(uint32_t codec_type, uint32_t width, uint32_t height) {
  // 1920 x 1080 gives 8100 here, equal to kSsMfsH264. The division is on the whole product, so
  // 1080 rows count as 67.5 macroblock rows and are not rounded up to 68.
  if (codec_type == SS_CODEC_H264_HARD || codec_type == SS_CODEC_H264_SOFT) {
    return static_cast<uint64_t>(width) * height / 256;
  }
  // Every other codec type takes this path. 3840 x 2160 is padded to 3840 x 2176 = 8,355,840,
  // equal to kSsMfsH265, and 1920 x 1080 to 1920 x 1088 = 2,088,960.
  const uint64_t w = (static_cast<uint64_t>(width) + 63) / 64 * 64;
  const uint64_t h = (static_cast<uint64_t>(height) + 63) / 64 * 64;
  return w * h;
}

// The first entry of a type wins if the list holds duplicates. The result points into the list
// itself and is not a copy. A null list is treated as empty whatever its count says.
const SsCodecCapability* SsFindEntry(const SsDecodersInfo& info, uint32_t codec_type) {
  if (info.pDcodeInfo == nullptr) return nullptr;
  for (uint32_t i = 0; i < info.ucInfoCount; ++i) {
    if (info.pDcodeInfo[i].eType == codec_type) return &info.pDcodeInfo[i];
  }
  return nullptr;
}

// `entries` must have room for four. Both H.264 rows share one rate, and the order of the rows
// fixes the order of the advertised list.
void SsFillEntries(SsCodecCapability* entries, uint32_t rate_h265, uint32_t rate_scc, uint32_t rate_h264) {
  struct Row {
    uint32_t type;
    uint32_t mfs;
    uint32_t rate;
    uint8_t pt;
  };
  const Row rows[4] = {
      {SS_CODEC_H265, kSsMfsH265, rate_h265, 124},
      {SS_CODEC_H265_SCC, kSsMfsH265, rate_scc, 125},
      {SS_CODEC_H264_HARD, kSsMfsH264, rate_h264, 109},
      {SS_CODEC_H264_SOFT, kSsMfsH264, rate_h264, 107},
  };
  for (int i = 0; i < 4; ++i) {
    SsCodecCapability& e = entries[i];
    e.wSize = sizeof(SsCodecCapability);
    e.eType = rows[i].type;
    e.dwMFS = rows[i].mfs;
    // The throughput is the frame limit times the rate, in the same unit as dwMFS: 30 x 8100 =
    // 243,000 for H.264. Dividing it by a frame size gives back a frame rate, which
    // BoundByDecoderLocked relies on.
    e.dwMMBPS = rows[i].rate * rows[i].mfs;
    e.ucPT = rows[i].pt;
    e.ucSecVersion = 4;
    e.ucNetworkFlag = 15;
    e.ucSVCLevel = 3;
    e.ucHaqHeadID = 1;
  }
}

// Copies at most `capacity` entries and returns how many, so a short buffer receives the head of
// the list.
uint32_t SsCopyList(const SsCodecCapability* src, uint32_t count, SsCodecCapability* entries,
                  uint32_t capacity) {
  if (src == nullptr) return 0;
  const uint32_t n = std::min(count, capacity);
  if (n > 0) memcpy(entries, src, n * sizeof(SsCodecCapability));
  return n;
}

}  // namespace

void CSsSetting::InitDecodeInfoLocal() {
  m_stDecInfoLocal.ucKeyReq |= 1;
  m_stDecInfoLocal.ucInfoCount = 4;
  // The local ceiling until SetPropMaxDataBitRate replaces it. SetDecoderInfoRemote cuts the
  // peer's rate down to it.
  m_stDecInfoLocal.wMaxBitRate = 1920;
  m_stDecInfoLocal.ucEncrypt = 1;
  m_stDecInfoLocal.wDetectHighEncodeBiteRate = 0;
  m_stDecInfoLocal.wDetectHighDecodeBiteRate = 0;
  m_stDecInfoLocal.udpPort = 0;
  m_stDecInfoLocal.tcpPort = 0;
  SsCodecCapability* entries = new (std::nothrow) SsCodecCapability[4];
  if (entries == nullptr) {
    SS_LOG(MC_LOG_ERROR) << "m_stDecInfoLocal.pDcodeInfo is nullptr";
    return;
  }
  memset(entries, 0, 4 * sizeof(SsCodecCapability));
  const uint32_t d3 = GetMaxFrameRateDecode(SS_CODEC_H265);
  const uint32_t d4 = GetMaxFrameRateDecode(SS_CODEC_H265_SCC);
  const uint32_t d2 = GetMaxFrameRateDecode(SS_CODEC_H264_SOFT);
  SS_LOG(MC_LOG_INFO) << "CSsSetting::CSsSetting... dwH265MaxFrameRate:" << d3 << ", dwH264MaxFrameRate:" << d2
                      << ", dwH265SccMaxFrameRate:" << d4 << ", GetScreenShareMethod():"
                      << m_ScreenShareMethod.load() << ", ucInfoCount:" << 4;
  SsFillEntries(entries, d3, d4, d2);
  // The list is filled completely before its pointer is set under the lock, so a reader sees
  // either no list or a finished one.
  std::lock_guard<std::mutex> hold(m_lock);
  m_stDecInfoLocal.pDcodeInfo = entries;
}

void CSsSetting::InitEncodeInfoLocal() {
  m_stEncInfoLocal.ucInfoCount = 4;
  SsCodecCapability* entries = new (std::nothrow) SsCodecCapability[4];
  if (entries == nullptr) {
    SS_LOG(MC_LOG_ERROR) << "m_stEncInfoLocal.pEncodeInfo is nullptr";
    return;
  }
  memset(entries, 0, 4 * sizeof(SsCodecCapability));
  // GetMaxFrameRate ends in ConvertStandRateToAdapterRate, which takes m_lock, so these calls must
  // come before the lock below. With no remote entry to bound them, a CPU level other than 10
  // gives 30 x 2,073,600 / 8,294,400 = 7.5, rounded to 8, for the two H.265 types, and 30 for
  // H.264 at 1080p.
  const uint32_t e3 = GetMaxFrameRate(SS_CODEC_H265, 3840, 2160, true, false);
  const uint32_t e4 = GetMaxFrameRate(SS_CODEC_H265_SCC, 3840, 2160, true, false);
  const uint32_t e2 = GetMaxFrameRate(SS_CODEC_H264_SOFT, 1920, 1080, true, false);
  SS_LOG(MC_LOG_INFO) << "CSsSetting::CSsSetting... dwH265MaxFrameRate:" << e3 << ", dwH264MaxFrameRate:" << e2
                      << ", dwH265SccMaxFrameRate:" << e4 << ", GetScreenShareMethod():"
                      << m_ScreenShareMethod.load() << ", ucInfoCount:" << 4;
  SsFillEntries(entries, e3, e4, e2);
  std::lock_guard<std::mutex> hold(m_lock);
  m_stEncInfoLocal.pEncodeInfo = entries;
}

// The struct copy also brings over the setting's own list pointer, so it must be replaced before
// returning: the caller gets its own `entries`, or null when nothing was copied. The count is
// lowered to what fitted, so `out` always describes the caller's buffer. A capacity of 0 with null
// `entries` is allowed and fetches the other fields alone.
uint32_t CSsSetting::CopyDecoderInfoLocal(SsDecodersInfo* out, SsCodecCapability* entries,
                                          uint32_t capacity) {
  if (out == nullptr || (entries == nullptr && capacity > 0)) return SS_ERR_MISSING;
  std::lock_guard<std::mutex> hold(m_lock);
  *out = m_stDecInfoLocal;
  out->ucInfoCount = static_cast<uint8_t>(
      SsCopyList(m_stDecInfoLocal.pDcodeInfo, m_stDecInfoLocal.ucInfoCount, entries, capacity));
  out->pDcodeInfo = out->ucInfoCount > 0 ? entries : nullptr;
  return SS_OK;
}

uint32_t CSsSetting::CopyDecoderInfoRemote(SsDecodersInfo* out, SsCodecCapability* entries,
                                           uint32_t capacity) {
  if (out == nullptr || (entries == nullptr && capacity > 0)) return SS_ERR_MISSING;
  std::lock_guard<std::mutex> hold(m_lock);
  *out = m_stDecInfoRemote;
  out->ucInfoCount = static_cast<uint8_t>(
      SsCopyList(m_stDecInfoRemote.pDcodeInfo, m_stDecInfoRemote.ucInfoCount, entries, capacity));
  out->pDcodeInfo = out->ucInfoCount > 0 ? entries : nullptr;
  return SS_OK;
}

uint32_t CSsSetting::CopyEncoderInfoLocal(SsEncodersInfo* out, SsCodecCapability* entries,
                                          uint32_t capacity) {
  if (out == nullptr || (entries == nullptr && capacity > 0)) return SS_ERR_MISSING;
  std::lock_guard<std::mutex> hold(m_lock);
  // Only the count and the list pointer are written here, unlike the decoder copies, which take
  // over the whole struct.
  out->ucInfoCount = static_cast<uint8_t>(
      SsCopyList(m_stEncInfoLocal.pEncodeInfo, m_stEncInfoLocal.ucInfoCount, entries, capacity));
  out->pEncodeInfo = out->ucInfoCount > 0 ? entries : nullptr;
  return SS_OK;
}

// Makes a deep copy. `dst` must own its list, allocated with new[] or null, because it is freed
// first, and `src` must be a different object. When `dst` is one of the shared members the caller
// holds m_lock.
uint32_t CSsSetting::SetDecoderInfo(SsDecodersInfo* dst, const SsDecodersInfo* src) {
  if (dst == nullptr || src == nullptr) return SS_ERR_MISSING;
  delete[] dst->pDcodeInfo;
  *dst = *src;
  // The assignment above copied the source's pointer; clearing it keeps two structs from owning
  // one list, on the early returns too.
  dst->pDcodeInfo = nullptr;
  if (src->ucInfoCount == 0 || src->pDcodeInfo == nullptr) {
    dst->ucInfoCount = 0;
    return SS_OK;
  }
  SsCodecCapability* entries = new (std::nothrow) SsCodecCapability[src->ucInfoCount];
  if (entries == nullptr) {
    SS_LOG(MC_LOG_ERROR) << "new failed";
    return SS_ERR_MISSING;
  }
  memset(entries, 0, src->ucInfoCount * sizeof(SsCodecCapability));
  memcpy(entries, src->pDcodeInfo, src->ucInfoCount * sizeof(SsCodecCapability));
  dst->pDcodeInfo = entries;
  return SS_OK;
}

// Stores what the peer can decode in two copies. m_stDecInfoRemote is then narrowed to what this
// side also supports, while m_stDecInfoReceived keeps the list as it came; GetEncodeParams picks
// between them by its flags. The whole exchange runs under one lock, so no reader sees a list that
// is only partly narrowed.
uint32_t CSsSetting::SetDecoderInfoRemote(const SsDecodersInfo* peer) {
  if (peer == nullptr) return SS_ERR_MISSING;
  std::lock_guard<std::mutex> hold(m_lock);
  SetDecoderInfo(&m_stDecInfoRemote, peer);
  const uint32_t result = SetDecoderInfo(&m_stDecInfoReceived, peer);
  SetDecoderInfoRemoteEntriesLocked();
  // A peer offering 4000 against a local ceiling of 1920 ends at 1920. This comes before the
  // capability fields below, which are derived from the lowered value.
  m_stDecInfoRemote.wMaxBitRate = std::min(m_stDecInfoRemote.wMaxBitRate, m_stDecInfoLocal.wMaxBitRate);
  SS_LOG(MC_LOG_INFO) << "CSsSetting::SetDecoderInfoRemote... wMaxBitRate:" << m_stDecInfoRemote.wMaxBitRate
                      << ", ulEnableDetectHigh:" << m_stDataCapInfo.ulEnableDetectHigh;
  m_stDataCapInfo.ulMaxBitRate = m_stDecInfoRemote.wMaxBitRate;
  m_stDataCapInfo.ulMaxDecodeBitRate = m_stDecInfoRemote.wMaxBitRate;
  m_stDataCapInfo.ulDecodeVerType = 30;
  // When the switch is on, both detect-high rates are at least the negotiated maximum; when it is
  // off they are reported as 0.
  if (m_stDataCapInfo.ulEnableDetectHigh != 0) {
    m_stDataCapInfo.ulDetectHighEncodeBitRate =
        std::max<uint32_t>(EncodeDetectHighLocked(), m_stDecInfoRemote.wMaxBitRate);
    m_stDataCapInfo.ulDetectHighDecodeBitRate = DecodeMaxBitRateLocked();
  } else {
    m_stDataCapInfo.ulDetectHighEncodeBitRate = 0;
    m_stDataCapInfo.ulDetectHighDecodeBitRate = 0;
  }
  return result;
}

// Called with m_lock held, after the peer's list has been copied. Entries are matched by codec
// type, not by position, and a type without a local entry stays as the peer sent it.
void CSsSetting::SetDecoderInfoRemoteEntriesLocked() {
  if (m_stDecInfoRemote.pDcodeInfo == nullptr) return;
  for (uint32_t i = 0; i < m_stDecInfoRemote.ucInfoCount; ++i) {
    SsCodecCapability& e = m_stDecInfoRemote.pDcodeInfo[i];
    const SsCodecCapability* local = SsFindEntry(m_stDecInfoLocal, e.eType);
    if (local != nullptr) {
      e.dwMFS = std::min(e.dwMFS, local->dwMFS);
      e.dwMMBPS = std::min(e.dwMMBPS, local->dwMMBPS);
      // Only flag bits set on both sides remain: 15 and 7 give 7.
      e.ucNetworkFlag = static_cast<uint8_t>(e.ucNetworkFlag & local->ucNetworkFlag);
    }
    SS_LOG(MC_LOG_INFO) << "CSsSetting::SetDecoderInfoRemote... i:" << i << ",eType:" << e.eType
                        << ",dwMFS:" << e.dwMFS << ",dwMMBPS:" << e.dwMMBPS << ",ucPT:" << e.ucPT
                        << ",ucSecVersion:" << e.ucSecVersion << ",ucNetworkFlag:" << e.ucNetworkFlag
                        << ",ucSVCLevel:" << e.ucSVCLevel << ",ucHaqHeadID:" << e.ucHaqHeadID;
  }
}

// Depends on the CPU level and codec type alone, so it needs no lock and no picture size. Level 10
// gets 15 frames for the H.265 types and 20 for others; the other levels get 30.
uint32_t CSsSetting::GetMaxFrameRateDecode(uint32_t codec_type) {
  const int32_t level = GetCpuLevel();
  uint32_t rate = kSsMaxFrameRate;
  if (level == 10) rate = (codec_type == SS_CODEC_H265 || codec_type == SS_CODEC_H265_SCC) ? 15 : 20;
  SS_LOG(MC_LOG_INFO) << "CSsSetting::GetMaxFrameRate eCPULevel: " << level << ", frameRate: " << rate
                      << ", codecType: " << codec_type;
  return rate;
}

// Picks a rate for a 1080p picture from the CPU level, then lets ConvertStandRateToAdapterRate fit
// it to the real size and the peer's decoder. The encode sizes and the share strategy are logged
// but do not affect the result. The caller must not hold m_lock.
uint32_t CSsSetting::GetMaxFrameRate(uint32_t codec_type, uint32_t width, uint32_t height, bool nego,
                                     bool scale, bool high_res, uint32_t encode_width,
                                     uint32_t encode_height) {
  SS_LOG(MC_LOG_INFO) << "CSsSetting::GetMaxFrameRate encode type:" << codec_type << ", w:" << width
                      << ", h:" << height << ", bnego:" << SsBoolText(nego) << ", bscale:" << SsBoolText(scale)
                      << ", uiEncodeWidth:" << encode_width << ", uiEncodeHight:" << encode_height;
  // The conversion divides by the pixel count, so an empty size is answered here with a fixed low
  // rate.
  if (width == 0 || height == 0) {
    SS_LOG(MC_LOG_ERROR) << "CSsSetting::GetMaxFrameRate param err, width:" << width << ", height:" << height
                         << ",frameRate:" << 3;
    return 3;
  }
  const int32_t level = GetCpuLevel();
  uint32_t rate = kSsMaxFrameRate;
  // Level 10 is limited in negotiation too, whereas level 11 is limited only outside it and
  // otherwise keeps 30.
  if (level == 10) {
    rate = scale ? 1 : 3;
  } else if (level == 11 && !nego) {
    const bool uhd = static_cast<uint64_t>(width) * height >= 3840ull * 2160ull;
    // The conversion divides a 4K rate by four, so the starting value matters: 7 gives 1.75,
    // rounded to 2, while 5 would give 1.25, rounded to 1.
    rate = (uhd || high_res) ? 7 : 5;
  }
  SS_LOG(MC_LOG_INFO) << "CSsSetting::GetMaxFrameRate eCPULevel:" << level
                      << " uiFrameRate for 1080P:" << rate << ", m_dwShareStrategy:" << m_dwShareStrategy.load();
  const uint32_t final_rate = ConvertStandRateToAdapterRate(rate, width, height, codec_type, true);
  SS_LOG(MC_LOG_INFO) << "CSsSetting::GetMaxFrameRate final uiFrameRate:" << final_rate;
  return final_rate;
}

// Scales a 1080p rate by pixel count so that pixels per second stay about constant, then applies
// the level 12 correction, the cap of 30, the floor of 1 and the peer's limit, in that order. It
// takes m_lock itself for the last step.
uint32_t CSsSetting::ConvertStandRateToAdapterRate(uint32_t rate, uint32_t width, uint32_t height,
                                                   uint32_t codec_type, bool correct) {
  // 64-bit pixel count: a product that wraps would turn a huge picture
  // into a tiny one (or divide by zero).
  const uint64_t pixels = static_cast<uint64_t>(width) * height;
  if (pixels == 0) return 1;
  const float f = static_cast<float>(rate) * static_cast<float>(kSsPixels1080p) / static_cast<float>(pixels);
  // Rounds to the nearest whole rate: 7.5 becomes 8 and 0.25 becomes 0, which the floor below
  // raises to 1. Small pictures go far over the cap: 30 at 1280 x 720 gives 67.5, so 68, then 30.
  uint32_t r = static_cast<uint32_t>(std::floor(f + 0.5f));
  SS_LOG(MC_LOG_INFO) << "ConvertStandRateToAdapterRate fFrameRate:" << f << ", for w:" << width << ", h:" << height
                      << ", uiFrameRate for 1080p:" << rate;
  if (GetCpuLevel() == 12 && pixels > kSsPixels1080p && correct) {
    // Keeps big pictures on level 12 from dropping too low. At 7680 x 4320 a rate of 30 scales to
    // 1.875, so 2, and is lifted to 8. A starting rate below 8 is lifted no higher than itself.
    r = std::max(r, std::min(rate, 8u));
    SS_LOG(MC_LOG_INFO) << "ConvertStandRateToAdapterRate correct FrameRate:" << r;
  }
  r = std::min(r, kSsMaxFrameRate);
  if (r == 0) r = 1;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    r = BoundByDecoderLocked(r, width, height, codec_type);
  }
  SS_LOG(MC_LOG_INFO) << "ConvertStandRateToAdapterRate uiFrameRate:" << r << ", fFrameRate:" << f;
  return r;
}

// Called with m_lock held. Lowers the rate to what the peer's entry for this codec can decode;
// without such an entry the rate passes through unchanged.
uint32_t CSsSetting::BoundByDecoderLocked(uint32_t rate, uint32_t width, uint32_t height,
                                          uint32_t codec_type) {
  const SsCodecCapability* entry = SsFindEntry(m_stDecInfoRemote, codec_type);
  if (entry == nullptr) return rate;
  // A picture larger than dwMFS is counted as dwMFS. With an H.264 entry of 8100 and 243,000, both
  // 1080p (8100 units) and 4K (32,400, cut to 8100) give a limit of 30. An H.265 entry with a
  // throughput of 66,846,720 gives 8 at 4K and 32 at 1080p.
  const uint64_t frame = std::min<uint64_t>(SsFrameSizeUnits(codec_type, width, height), entry->dwMFS);
  // An H.264 picture under 256 pixels, or an entry with dwMFS 0, yields zero units; the test
  // avoids dividing by it.
  const uint32_t limit = frame == 0 ? 0 : static_cast<uint32_t>(entry->dwMMBPS / frame);
  SS_LOG(MC_LOG_INFO) << "ConvertStandRateToAdapterRate mmbps:" << entry->dwMMBPS << "--" << entry->dwMFS << "--"
                      << static_cast<unsigned long long>(frame) << "--" << limit;
  return std::min(rate, limit);
}

// Maps the lower of the configured and the peer's bit rate to a frame rate. With neither set the
// value is 0, no step matches and the rate stays at 30.
uint32_t CSsSetting::GetFrameRateForBitRate() {
  uint32_t remote = 0;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    remote = m_stDecInfoRemote.wMaxBitRate;
  }
  const uint16_t b = static_cast<uint16_t>(SsSmallerSet(m_dwMaxBitRate.load(), remote));
  uint32_t rate = 30;
  // The bounds are exclusive: 1536 gives 30 but 1535 gives 20, 768 gives 15, 512 gives 10 and 300
  // gives 3.
  if (b > 1535) {
    rate = 30;
  } else if (b > 768) {
    rate = 20;
  } else if (b > 512) {
    rate = 15;
  } else if (b > 300) {
    rate = 10;
  } else if (b > 0) {
    rate = 3;
  }
  return std::min<uint32_t>(std::max<uint32_t>(rate, 1), kSsMaxFrameRate);
}

uint32_t CSsSetting::SetPropMaxDataCapInfo(const void* data, uint32_t length) {
  if (data == nullptr || length != sizeof(SsDataCapInfo)) {
    SS_LOG(MC_LOG_ERROR) << "CSsSetting::SetPropMaxDataCapInfo... invalid data length!";
    return SS_ERR_NULL_ARG;
  }
  SsDataCapInfo info;
  // The bytes are copied into a local struct, so `data` needs no particular alignment, and the
  // exact length check above keeps the copy inside it.
  memcpy(&info, data, sizeof(info));
  {
    // The lock ends with this block because the setters called below take m_lock themselves.
    std::lock_guard<std::mutex> hold(m_lock);
    m_stDataCapInfo = info;
  }
  SS_LOG(MC_LOG_INFO) << "CSsSetting::SetPropMaxDataCapInfo... ulDecodeVerType:" << info.ulDecodeVerType
                      << ", ulMaxBitRate:" << info.ulMaxBitRate << ", ulMaxDecodeBitRate:" << info.ulMaxDecodeBitRate
                      << ", ulEnableDetectHigh:" << info.ulEnableDetectHigh
                      << ", ulDetectHighEncodeBitRate:" << info.ulDetectHighEncodeBitRate
                      << ", ulDetectHighDecodeBitRate:" << info.ulDetectHighDecodeBitRate;
  // 0 means no new limit, so the earlier bit rates stay.
  if (info.ulMaxBitRate != 0) {
    SetPropMaxDataBitRate(info.ulMaxBitRate);
    SetPropMaxBitrate(&info.ulMaxBitRate, sizeof(info.ulMaxBitRate));
  }
  if (info.ulEnableDetectHigh != 0) {
    // Each rate is raised to at least the plain maximum and then capped: 2000 with a maximum of
    // 3000 becomes 3000, and 20,000 becomes 10,240. The cap also makes the values fit the 16-bit
    // casts in SetLocalDetectHighBitRate.
    SetLocalDetectHighBitRate(
        std::min(std::max(info.ulDetectHighEncodeBitRate, info.ulMaxBitRate), kSsDetectHighCeiling),
        std::min(std::max(info.ulDetectHighDecodeBitRate, info.ulMaxDecodeBitRate), kSsDetectHighCeiling));
  } else {
    // Zeros here also bring the minimum with the peer's rates down to 0, so detect-high stops
    // raising the bit rates unless the configuration in EncodeDetectHighLocked does.
    SetLocalDetectHighBitRate(0, 0);
  }
  return SS_OK;
}

uint32_t CSsSetting::SetPropMaxBitrate(const void* data, uint32_t length) {
  return SetPropU32(&m_dwMaxBitRate, "SetPropMaxBitrate", data, length, SS_PROP_ERR_INVALID);
}

uint32_t CSsSetting::SetPropMaxDataBitRate(uint32_t bit_rate) {
  if (bit_rate == 0) return SS_OK;
  std::lock_guard<std::mutex> hold(m_lock);
  m_stDecInfoLocal.wMaxBitRate = static_cast<uint16_t>(bit_rate);
  SS_LOG(MC_LOG_INFO) << "CSsSetting::SetPropMaxDataBitRate, m_stDecInfoLocal.wMaxBitRate:"
                      << m_stDecInfoLocal.wMaxBitRate << ",dwBitRate :" << bit_rate;
  return SS_OK;
}

uint32_t CSsSetting::SetLocalDetectHighBitRate(uint32_t encode, uint32_t decode) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_stDecInfoLocal.wDetectHighEncodeBiteRate = static_cast<uint16_t>(encode);
  m_stDecInfoLocal.wDetectHighDecodeBiteRate = static_cast<uint16_t>(decode);
  SS_LOG(MC_LOG_INFO) << "CSsSetting::SetLocalDetectHighBitRate... encode:" << encode << ", decode:" << decode;
  return SS_OK;
}

// The Locked variants expect m_lock to be held. SetDecoderInfoRemote and GetEncodeParams call them
// from inside their own lock, and std::mutex cannot be taken twice by one thread, so those two
// must not use the public getters.
uint32_t CSsSetting::EncodeDetectHighLocked() {
  const uint32_t e = std::min(m_stDecInfoRemote.wDetectHighEncodeBiteRate, m_stDecInfoLocal.wDetectHighEncodeBiteRate);
  const int32_t clear_smooth = WujGetGlobalInt32CfgWithDefVal(SS_CFG_CLEAR_AND_SMOOTH, 0);
  const int32_t aux_max = WujGetGlobalInt32CfgWithDefVal(SS_CFG_AUX_MAX_BWE, 0);
  SS_LOG(MC_LOG_INFO) << "CSsSetting::GetEncodeDetectHighBitRate... encodeDetectHighBitRate: " << e
                      << ", isClearAndSmoothMode: " << clear_smooth << ", auxMaxBWE: " << aux_max;
  // The configured value acts as a floor, and only if both settings are non-zero. With 4000 from
  // the peer and 3000 local, e is 3000; a configured 5000 makes the answer 5000.
  if (clear_smooth != 0 && aux_max != 0) return std::max(e, static_cast<uint32_t>(aux_max));
  return e;
}

uint32_t CSsSetting::DecodeDetectHighLocked() {
  const uint32_t d = std::min(m_stDecInfoRemote.wDetectHighDecodeBiteRate, m_stDecInfoLocal.wDetectHighDecodeBiteRate);
  SS_LOG(MC_LOG_INFO) << "CSsSetting::GetDecodeDetectHighBitRate... decodeDetectHighBitRate: " << d;
  return d;
}

uint32_t CSsSetting::DecodeMaxBitRateLocked() {
  const uint32_t detect = DecodeDetectHighLocked();
  SS_LOG(MC_LOG_INFO) << "CSsSetting::GetDecodeMaxBitRate... m_stDecInfoRemote.wMaxBitRate: "
                      << m_stDecInfoRemote.wMaxBitRate << ", detectDecodeBandWidth: " << detect;
  // Detect-high can raise the negotiated rate but never lower it.
  return std::max<uint32_t>(detect, m_stDecInfoRemote.wMaxBitRate);
}

uint32_t CSsSetting::GetEncodeDetectHighBitRate() {
  std::lock_guard<std::mutex> hold(m_lock);
  return EncodeDetectHighLocked();
}

uint32_t CSsSetting::GetDecodeDetectHighBitRate() {
  std::lock_guard<std::mutex> hold(m_lock);
  return DecodeDetectHighLocked();
}

uint32_t CSsSetting::GetDecodeMaxBitRate() {
  std::lock_guard<std::mutex> hold(m_lock);
  return DecodeMaxBitRateLocked();
}

uint32_t CSsSetting::GetRemoteMaxBitRate() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_stDecInfoRemote.wMaxBitRate;
}

uint32_t CSsSetting::GetEnableDetectHigh() {
  uint32_t enable = 0;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    enable = m_stDataCapInfo.ulEnableDetectHigh;
  }
  SS_LOG(MC_LOG_INFO) << "CSsSetting::GetEnableDetectHigh() enable: " << enable;
  return enable;
}

// Gathers what an encoder of this type needs from the negotiated state. Bit 0 of `flags` selects
// the peer's list as received instead of the narrowed one. The bit rates come from the narrowed
// state in both cases.
uint32_t CSsSetting::GetEncodeParams(uint32_t codec_type, SsEncodeParam* out, uint32_t flags) {
  if (out == nullptr) return SS_ERR_MISSING;
  const uint32_t strategy = GetShareStrategy();
  // GetEnableDetectHigh takes m_lock, so it has to run before the lock below.
  const uint32_t detect_high = GetEnableDetectHigh();
  std::lock_guard<std::mutex> hold(m_lock);
  SS_LOG(MC_LOG_INFO) << "CSsSetting::GetEncodeParams... eSetCodecType:" << codec_type
                      << ", wMaxBitRate:" << m_stDecInfoRemote.wMaxBitRate
                      << ", m_dwMaxBitRate:" << m_dwMaxBitRate.load() << ", shareStrategy:" << strategy;
  // Cleared before the search, so a codec the peer did not list leaves `out` zeroed apart from its
  // null entry pointer.
  memset(out, 0, sizeof(*out));
  const SsDecodersInfo& list = (flags & 1) != 0 ? m_stDecInfoReceived : m_stDecInfoRemote;
  out->pEncoderInfo = SsFindEntry(list, codec_type);
  if (out->pEncoderInfo == nullptr) {
    SS_LOG(MC_LOG_ERROR) << "CSsSetting::GetEncodeParams pEncodeParam->pEncoderInfo == nullptr!";
    return SS_ERR_INVALIDSTATE;
  }
  out->dwEnableDetectHigh = detect_high;
  const uint32_t a = SsSmallerSet(m_dwMaxBitRate.load(), m_stDecInfoRemote.wMaxBitRate);
  // With no configured limit and 1920 from the peer, the base is 1920; a detect-high rate of 3000
  // lifts it to 3000.
  out->dwMaxBitRate = std::max(a, EncodeDetectHighLocked());
  out->dwShareStrategy = strategy;
  out->dwRemoteMaxBitRate = m_stDecInfoRemote.wMaxBitRate;
  return SS_OK;
}

uint32_t CSsSetting::GetEnableEncoderChangedSwitch() const {
  const int32_t enable = WujGetGlobalInt32CfgWithDefVal(SS_CFG_ENCODER_SWITCH, 0);
  SS_LOG(MC_LOG_INFO) << "enableEncoderChanged: " << enable;
  return static_cast<uint32_t>(enable);
}

// There are two ways to a yes: a share reset that asked for software H.264, honoured only while
// the configuration switch is on, or hardware H.264 support on platform code 14 with share method
// 1. The reset is tested first, so hardware support is not queried when it applies. The answer is
// also kept in m_lastH264Decision.
uint32_t CSsSetting::GetEncoderShouldUseH264() {
  uint32_t answer = 0;
  if (GetEnableEncoderChangedSwitch() != 0 && m_bResetShare.load() != 0 &&
      m_ResetCodecType.load() == SS_CODEC_H264_SOFT) {
    SS_LOG(MC_LOG_INFO) << "use H264";
    answer = 1;
  } else if (m_platformCode == 14 && m_ScreenShareMethod.load() == 1) {
    // The engine's codec list, probed once and then answered from the
    // cache (the component marks it stale when it initialises).
    answer = CSsUtil::GetH264HardEncoderSupport(0) != 0 ? 1 : 0;
    if (answer == 1) SS_LOG(MC_LOG_INFO) << "use H264";
  }
  m_lastH264Decision = answer;
  return answer;
}

void CSsSetting::SetResetShare(uint32_t v) {
  m_bResetShare = v;
  SS_LOG(MC_LOG_INFO) << "CSsSetting::SetResetShare... m_bResetShare:" << v;
}

void CSsSetting::SetResetCodecType(uint32_t v) {
  m_ResetCodecType = v;
  SS_LOG(MC_LOG_INFO) << "CSsSetting::SetResetCodecType... m_ResetCodecType:" << v;
}

void CSsSetting::SetDataHookFrameRate(uint32_t rate) {
  // A rate outside 1 to 30 is ignored and the previous one stays.
  if (rate < 1 || rate > kSsMaxFrameRate) return;
  m_dataHookFrameRate = rate;
  SS_LOG(MC_LOG_INFO) << "CSsSetting::SetDataHookFrameRate... frameRate:" << rate;
}

// Works out the rate when the codec type changes; a call with the type already recorded returns at
// once, even for another picture size.
void CSsSetting::ProcessDecoderDataHookFrameRate(uint32_t codec_type, uint32_t width, uint32_t height) {
  if (static_cast<int32_t>(codec_type) == m_dataHookCodecType.load()) return;
  SS_LOG(MC_LOG_INFO) << "CSsSetting::ProcessDecoderDataHookFrameRate... codecType:" << codec_type;
  uint32_t rate = 0;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    const SsCodecCapability* entry = SsFindEntry(m_stDecInfoRemote, codec_type);
    // Returning before the type is recorded lets the next call try again, for instance once the
    // peer's list has arrived.
    if (entry == nullptr) return;
    const uint64_t frame = SsFrameSizeUnits(codec_type, width, height);
    if (frame == 0) return;
    // The picture counts at its full size here, without the dwMFS cut that BoundByDecoderLocked
    // makes. An H.264 entry of 243,000 gives 30 at 1080p.
    rate = static_cast<uint32_t>(std::min<uint64_t>(entry->dwMMBPS / frame, UINT32_MAX));
  }
  SetDataHookFrameRate(rate);
  m_dataHookCodecType = static_cast<int32_t>(codec_type);
}

void CSsSetting::ResetSvcLevel() {
  // The same level that SsFillEntries advertises in ucSVCLevel.
  m_svcLevel = 3;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_tables->codec_svc.clear();
  }
  SS_LOG(MC_LOG_INFO) << "Reset SvcLevel";
}

void CSsSetting::SetMapSvcLevel(int32_t engine_codec_id, int32_t layers) {
  SS_LOG(MC_LOG_INFO) << "CSsSetting::SetMapSvcLevel... codecId:" << engine_codec_id << ", level:" << layers;
  std::lock_guard<std::mutex> hold(m_lock);
  m_tables->codec_svc[engine_codec_id] = layers;
}

// Returns a copy, so the caller can walk the map without the lock while SetMapSvcLevel or
// ResetSvcLevel changes the original.
std::map<int32_t, int32_t> CSsSetting::GetMapSvcLevel() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_tables->codec_svc;
}

void CSsSetting::SetSvcLevel(uint32_t level) {
  SS_LOG(MC_LOG_INFO) << "CSsSetting::SetSvcLevel... level:" << level;
  m_svcLevel = level;
}

uint32_t CSsSetting::SetMaxShareResolution(const void* size, uint32_t length) {
  if (size == nullptr || length != 2 * sizeof(int32_t)) {
    SS_LOG(MC_LOG_ERROR) << "invalid data length!";
    return SS_PROP_ERR_INVALID;
  }
  int32_t pair[2];
  memcpy(pair, size, sizeof(pair));
  // Width and height are checked separately, so an upright 2160 x 3840 is refused although it has
  // as many pixels as 3840 x 2160. A refused pair leaves the stored one unchanged.
  if (pair[0] < 1 || pair[0] > 3840 || pair[1] < 1 || pair[1] > 2160) {
    SS_LOG(MC_LOG_ERROR) << "invalid data! cx = " << pair[0] << ",cy = " << pair[1];
    return SS_PROP_ERR_INVALID;
  }
  {
    // Both values change under one lock, so GetStoredMaxShareResolution cannot return the width of
    // one setting with the height of another.
    std::lock_guard<std::mutex> hold(m_lock);
    m_maxShareCx = pair[0];
    m_maxShareCy = pair[1];
  }
  SS_LOG(MC_LOG_INFO) << "SetMaxShareResolution px:" << pair[0] << ", py:" << pair[1];
  return SS_OK;
}

uint32_t CSsSetting::GetMaxShareResolution(void* size, uint32_t length) {
  if (size == nullptr || length != 2 * sizeof(int32_t)) {
    SS_LOG(MC_LOG_ERROR) << "invalid data length! data length:" << length;
    return SS_PROP_ERR_INVALID;
  }
  // Capture is always offered the largest size the check admits; the
  // configured pair only gates what the component accepts.
  const int32_t pair[2] = {3840, 2160};
  memcpy(size, pair, sizeof(pair));
  return SS_OK;
}

// Both pointers must be valid, as they are written without a check. Unlike GetMaxShareResolution,
// this returns the pair that was actually set.
void CSsSetting::GetStoredMaxShareResolution(int32_t* cx, int32_t* cy) {
  std::lock_guard<std::mutex> hold(m_lock);
  *cx = m_maxShareCx;
  *cy = m_maxShareCy;
}
