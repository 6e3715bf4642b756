// Encoder channel parameters: the checks of the caller's record (some of
// which correct it in place: alignment, clamping, defaults), the automatic
// resolution levels, the conversion into the engine's send-codec record,
// and the adaptive resolution and frame-rate (ARS) record kept by the
// engine channel.
#include <cstring>

#include "video_engine/engine/oxe_video_channel_api.h"
#include "video_engine/engine/oxe_video_channels.h"
#include "video_engine/engine/oxe_video_utility.h"
#include "video_engine/system/call_gate.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_coding/video_codec.h"
#include "video_engine/video_engine/video_engine_impl.h"

namespace oxe_engine {

// Sets and reads an encoder channel's parameters for the extern "C" functions at the end. Each one
// tests its pointers, then passes a body and a context to OxeEncoderWithLock, with an exclusive
// hold to set and a shared one to get. The set bodies check the record, often correcting it in
// place, and send the result to the engine through SetVideoEncParams, which builds one VideoCodec
// from the general, H.264 or H.265 and ARS settings. These settings live in the channel and in the
// engine's ARS record, so changing one resends the others. H.264 and H.265 records must fit the
// codec type already in the channel's params.
int32_t OxeEncoderWithLock(const char* name, OXE_V_HANDLE handle, OxeHold hold,
                           int32_t (*body)(OxeEncoderChannel*, void*), void* context);

namespace {

constexpr const char* kParamTag = "Dfx_0_Bs_Enc";
// Lower bound for the start, maximum and ARS bit rates alike, and also the minimum rate given to
// the engine while ARS is off.
constexpr uint32_t kMinBitRate = 12;
constexpr uint32_t kMaxBitRate = 30000;
// Tighter than kMaxBitRate: a channel may be configured for 20000, but an ARS maximum of 20000 is
// refused.
constexpr uint32_t kMaxArsBitRate = 8000;

// These macros only trace. They do not leave the function, so a check that fails must still return
// its own error code.
#define PARAM_ERROR(...) OXEV_TRACE(kTraceTypeApi, kTraceError, -1, __VA_ARGS__)
#define PARAM_WARN(...) OXEV_TRACE(kTraceTypeApi, kTraceWarning, -1, __VA_ARGS__)

bool IsH264Type(int32_t type) { return type == 1000 || type == 1001 || type == 1020; }

// Tests run from general to specific: known type, build switches, device support, channel kind,
// then payload type. Type 1032 has the most conditions, since it needs H.265 SCC support, hardware
// support and a data channel all at once.
int32_t CheckCodecType(const OXE_V_ENC_PARAMS& p) {
  const int32_t type = p.eCodecType;
  if (type != 1000 && type != 1001 && type != 1020 && type != 1030 && type != 1031 &&
      type != 1032) {
    PARAM_ERROR("%s CodecType(%d) is invalid !", kParamTag, type);
    return OXE_V_ERR_BAD_PARAM;
  }
  // Switch 0 governs the software H.264 types only; hardware type 1001 passes whatever its value.
  if ((type == 1000 || type == 1020) && OxeCodecSwitch(0) == 0) {
    PARAM_ERROR("OXE_V_ENCODER_H264_SW and OXE_V_ENCODER_SVC_SW is not support !");
    return OXE_V_ERR_BAD_PARAM;
  }
  if (type == 1030 && OxeCodecSwitch(1) == 0) {
    PARAM_ERROR("OXE_V_ENCODER_H265_SCC_SW is not support !");
    return OXE_V_ERR_BAD_PARAM;
  }
  if ((type == 1030 || type == 1032) && !OxeCodec()->IsSupportH265Scc()) {
    PARAM_ERROR("OXE_V_ENCODER_H265_SCC_SW is not support, in black list !");
    return OXE_V_ERR_BAD_PARAM;
  }
  if (type == 1032 && p.bDataChannel == 0) {
    PARAM_ERROR("only data channel supports codecType[%d]", 1032);
    return OXE_V_ERR_BAD_PARAM;
  }
  if ((type == 1031 || type == 1032) && OxeCodec()->IsSupportHardCodec(1) == 0) {
    PARAM_ERROR("OXE_V_ENCODER_H265_SCC_AUTO or OXE_V_ENCODER_H265_HW is not supported!");
    return OXE_V_ERR_BAD_PARAM;
  }
  // The upper limit of 127 also keeps the value intact when EncParamsConversion narrows it to the
  // uint8_t plType.
  if (p.uiPayloadType < 1 || p.uiPayloadType > 127) {
    PARAM_ERROR("%s PayloadType(%d) is invalid !Range[%d, %d]", kParamTag, p.uiPayloadType, 1, 127);
    return OXE_V_ERR_BAD_PARAM;
  }
  return 0;
}

// The hardware channel limits: one H.264 hardware channel, five H.265 ones.
int32_t CheckHardwareLimits(const OxeEncoderChannel* self, const OXE_V_ENC_PARAMS& p) {
  // Software types use no hardware slot, so they skip the scan of the channel table.
  if (p.eCodecType != 1001 && p.eCodecType != 1031 && p.eCodecType != 1032) return 0;
  int32_t count = 0;
  OXE_V_HANDLE* slots = OxeHandleTable(OxeTable::kEncoder, &count);
  int32_t hard = 0;
  int32_t hard265 = 0;
  for (int32_t i = 0; i < count; ++i) {
    const OxeEncoderChannel* other = static_cast<const OxeEncoderChannel*>(slots[i]);
    // The channel being configured is left out, so setting parameters again on the sole H.264
    // hardware channel does not count against itself. Channels whose parameters were never
    // accepted hold no slot either.
    if (other == nullptr || other == self || other->params_set == 0) continue;
    const int32_t t = other->params.eCodecType;
    if (t == 1001 || t == 1031 || t == 1032) ++hard;
    if (t == 1031 || t == 1032) ++hard265;
  }
  // Type 1032 channels count towards the five but are not refused here themselves. With three
  // channels of type 1031 and two of 1032 already set, hard265 is 5 and another 1031 is turned
  // down.
  if (p.eCodecType == 1031 && hard265 > 4) {
    PARAM_ERROR("%s Ios 265hard encode channel can't create more than (%d)", kParamTag, 5);
    return OXE_V_ERR_NO_FREE_CHANNEL;
  }
  // hard counts both hardware families, so hard above hard265 means that at least one other
  // channel is of type 1001. With two H.265 channels and one H.264 channel the counts are 3 and 2,
  // and a second H.264 one is refused.
  if (p.eCodecType == 1001 && hard > hard265) {
    PARAM_ERROR("%s Ios 264hard encode channel can't create more than (%d)", kParamTag, 1);
    return OXE_V_ERR_NO_FREE_CHANNEL;
  }
  return 0;
}

// Both bounds are inclusive. The format comes from the caller and must take the tag, the value,
// the low and the high bound in that order, because nothing here ties the format to the arguments.
int32_t CheckSide(uint32_t value, uint32_t low, uint32_t high, const char* format) {
  if (value < low || value > high) {
    PARAM_ERROR(format, kParamTag, value, low, high);
    return OXE_V_ERR_BAD_PARAM;
  }
  return 0;
}

int32_t CheckPictureSize(OXE_V_ENC_PARAMS& p) {
  // Computed in 64 bits so that huge sides cannot wrap: 65536 by 65536 would give 0 in 32 bits,
  // while here it stays far above the upper limit.
  const uint64_t area = static_cast<uint64_t>(p.uiWidth) * p.uiHeight;
  int32_t r = 0;
  switch (p.eCodecType) {
    // Hardware H.264 has the narrower range. The fall through to the software range then changes
    // nothing, since sizes within 192 to 1920 by 192 to 1088 also lie within 90 to 3840 by 90 to
    // 2176.
    case 1001:
      r = CheckSide(p.uiWidth, 192, 1920, "%s Width([%d) is invalid !Range[%u, %u]");
      if (r == 0) r = CheckSide(p.uiHeight, 192, 1088, "%s Height(%d) is invalid !Range[%u, %u]");
      if (r != 0) return r;
      [[fallthrough]];
    case 1000:
    case 1020:
      r = CheckSide(p.uiWidth, 90, 3840, "%s Width([%d) is invalid !Range[%u, %u]");
      if (r == 0) r = CheckSide(p.uiHeight, 90, 2176, "%s Height(%d) is invalid !Range[%u, %u]");
      if (r != 0) return r;
      break;
    case 1030:
      // The limit is on the area and not on each side, so a narrow picture of 60 by 200 passes
      // with 12000 pixels against a minimum of 8100.
      if (area < 90ull * 90 || area > 7680ull * 4352) {
        PARAM_ERROR("input width(%d) or height(%d) is invalid! Range[%d*%d, %d*%d]", p.uiWidth,
                    p.uiHeight, 90, 90, 7680, 4352);
        return OXE_V_ERR_BAD_PARAM;
      }
      break;
    default:
      break;
  }
  // SVC sizes are rounded down to a multiple of 16 and not refused: a width of 1366 becomes 1360.
  // The change lands in the caller's record, and the bit-rate limit and the conversion that follow
  // use the rounded size.
  if (p.eCodecType == 1020) {
    if (p.uiWidth % 16 != 0) {
      PARAM_WARN("Input width(%d) is not align(%d), change it to align (%d)!", p.uiWidth, 16, 16);
      p.uiWidth -= p.uiWidth % 16;
      PARAM_WARN("Input width change to (%d)!", p.uiWidth);
    }
    if (p.uiHeight % 16 != 0) {
      PARAM_WARN("Input height(%d) is not align(%d), change it to align (%d)!", p.uiHeight, 16, 16);
      p.uiHeight -= p.uiHeight % 16;
      PARAM_WARN("Input height change to (%d)!", p.uiHeight);
    }
  }
  return 0;
}

// Must run after the frame-rate check and CheckPictureSize, because the compression limit at the
// end is worked out from the checked rate and the possibly rounded size.
int32_t CheckRates(OXE_V_ENC_PARAMS& p, OXE_V_HANDLE handle) {
  if (p.uiBitRate < kMinBitRate || p.uiBitRate > kMaxBitRate) {
    PARAM_ERROR("%s uiBitRate(%d) is invalid !Range[%u, %u]", kParamTag, p.uiBitRate, kMinBitRate,
                kMaxBitRate);
    return OXE_V_ERR_BAD_PARAM;
  }
  if (p.uiMaxBitRate < kMinBitRate || p.uiMaxBitRate > kMaxBitRate) {
    PARAM_ERROR("%s uiMaxBitRate(%d) is invalid !Range[%u, %u]", kParamTag, p.uiMaxBitRate,
                kMinBitRate, kMaxBitRate);
    return OXE_V_ERR_BAD_PARAM;
  }
  if (p.uiEncQuality >= 3) {
    PARAM_ERROR("%s H264 enc params uiEncQuality(%d) is invalid !Range[%d, %d]", kParamTag,
                p.uiEncQuality, 0, 2);
    return OXE_V_ERR_BAD_PARAM;
  }
  if (p.eRCType >= 3) {
    PARAM_ERROR("%s eRCType(%d) is invalid !Range[%u, %u]", kParamTag, p.eRCType, 0, 1);
    return OXE_V_ERR_BAD_PARAM;
  }
  // Outside hardware H.264, a data channel has to use rate control type 1, the VBR of the message.
  if (p.bDataChannel != 0 && p.eCodecType != 1001 && p.eRCType != 1) {
    PARAM_ERROR("%s DataChannel is only support VBR,current eRCType is [%u]", kParamTag, p.eRCType);
    return OXE_V_ERR_BAD_PARAM;
  }
  if (p.eEffectPriority >= 3) {
    PARAM_ERROR("%s Enc channle(0x%p) eEffectPriority(%d)  is not in the Range[%d,%d]!", kParamTag,
                handle, p.eEffectPriority, 0, 2);
    return OXE_V_ERR_BAD_PARAM;
  }
  // One fifth of the raw 12-bit picture rate, in kbit/s.
  const uint32_t per_picture = p.uiWidth * p.uiHeight * 24 / 2000;
  // For 320 by 180 at 15 frames, per_picture is 57600 * 24 / 2000 = 691 and the limit is 10365 / 5
  // = 2073, both rounded down.
  const uint32_t limit =
      static_cast<uint32_t>(p.fFrameRate * static_cast<float>(per_picture)) / 5;
  // A start rate above the limit is lowered and not refused: 3000 becomes 2073 in the example
  // above. uiMaxBitRate is left as given.
  if (p.uiBitRate > limit) {
    PARAM_WARN("Compression ratio is smaller than 5:1, set uiBitrate (%d) to (%d)!", p.uiBitRate,
               limit);
    p.uiBitRate = limit;
  }
  return 0;
}

// Levels must not shrink from one to the next in either side, though equal ones pass. MaxSize and
// ConvertH264 depend on this order when they take the last level as the largest.
int32_t CheckLevels(OXE_V_ENC_PARAMS& p, OXE_V_HANDLE handle) {
  // Tested first because the count bounds the loop that indexes stResolutionArch.
  if (p.uiResolutionLevel > OXE_V_MAX_RESOLUTION_LEVEL) {
    PARAM_ERROR("%s Enc channel(0x%p) ARS uiResolutionLevel(%u) is not in the Range[0,4]!",
                kParamTag, handle, p.uiResolutionLevel);
    return OXE_V_ERR_BAD_PARAM;
  }
  for (uint32_t i = 0; i < p.uiResolutionLevel; ++i) {
    OXE_V_RESOLUTION_ARCH& level = p.stResolutionArch[i];
    const uint64_t area = static_cast<uint64_t>(level.uiWidth) * level.uiHeight;
    // H.265 levels are limited by area and H.264 ones side by side. Hardware H.264 levels are held
    // to the software range here, not to the narrower one of CheckPictureSize.
    if (!IsH264Type(p.eCodecType)) {
      if (area < 90ull * 90 || area > 7680ull * 4352) {
        PARAM_ERROR("%s Width([%d) or Height(%d) is invalid !Range[%u*%u, %u*%u]", kParamTag,
                    level.uiWidth, level.uiHeight, 90, 90, 7680, 4352);
        return OXE_V_ERR_BAD_PARAM;
      }
    } else if (CheckSide(level.uiWidth, 90, 3840, "%s Width([%d) is invalid !Range[%u, %u]") != 0 ||
               CheckSide(level.uiHeight, 90, 2176, "%s Height(%d) is invalid !Range[%u, %u]") != 0) {
      return OXE_V_ERR_BAD_PARAM;
    }
    // Rounded before the comparison with the previous level, which has been rounded already, so
    // the order is checked on the sizes that will be used.
    if (p.eCodecType == 1020) {
      level.uiWidth -= level.uiWidth % 16;
      level.uiHeight -= level.uiHeight % 16;
    }
    if (i > 0) {
      const OXE_V_RESOLUTION_ARCH& prev = p.stResolutionArch[i - 1];
      if (level.uiWidth < prev.uiWidth || level.uiHeight < prev.uiHeight) {
        PARAM_ERROR("%s Enc channel(0x%p) ARS uiFrameSize[%d](%d*%d) is bigger than "
                    "uiFrameSize[%d](%d*%d)!",
                    kParamTag, handle, i - 1, prev.uiWidth, prev.uiHeight, i, level.uiWidth,
                    level.uiHeight);
        return OXE_V_ERR_BAD_PARAM;
      }
    }
    if (level.uiMinFrameRate < 1 || level.uiMinFrameRate > 30) {
      PARAM_ERROR("%s Enc channel(0x%p) ARS FrameSizeMinFramerate(%u)  is not in the Range[%d,%d]!",
                  kParamTag, handle, level.uiMinFrameRate, 1, 30);
      return OXE_V_ERR_BAD_PARAM;
    }
    // Equal minimum and maximum rates are accepted and pin the level to one frame rate.
    if (level.uiMaxFrameRate < level.uiMinFrameRate || level.uiMaxFrameRate > 30) {
      PARAM_ERROR("%s Enc channel(0x%p) ARS FrameSizeMaxFramerate(%u)  is not in the Range[%d,%d]!",
                  kParamTag, handle, level.uiMaxFrameRate, level.uiMinFrameRate, 30);
      return OXE_V_ERR_BAD_PARAM;
    }
  }
  return 0;
}

// The steps depend on each other: type and hardware limits come first, then frame rate and size,
// then the rates derived from them, and the levels last. Since p is corrected along the way, a
// record refused late may already carry earlier corrections.
int32_t CheckEncParams(OxeEncoderChannel* channel, OXE_V_ENC_PARAMS& p) {
  // Only a warning: the call goes on, and SetVideoEncParams later sends content mode 0 for such a
  // value.
  if (p.eChannelMode >= 4) {
    PARAM_WARN("%s Enc Channel() input params is invaild:%d", kParamTag, p.eChannelMode);
  }
  int32_t r = CheckCodecType(p);
  if (r == 0) r = CheckHardwareLimits(channel, p);
  if (r != 0) return r;
  // Written as a negated range so that NaN is refused too; both comparisons are false for it,
  // whereas a plain test for below 1 or above 30 would let it through. CheckRates converts a
  // product of this value to an integer and needs it finite.
  if (!(p.fFrameRate >= 1.0f && p.fFrameRate <= 30.0f)) {
    PARAM_ERROR("%s fFrameRate(%f) is invalid !Range[%u, %u]", kParamTag,
                static_cast<double>(p.fFrameRate), 1, 30);
    return OXE_V_ERR_BAD_PARAM;
  }
  if (p.uiBitRate > p.uiMaxBitRate) {
    PARAM_ERROR("%s uiBitRate(%d) is larger than uiMaxBitRate(%d)", kParamTag, p.uiBitRate,
                p.uiMaxBitRate);
    return OXE_V_ERR_BAD_PARAM;
  }
  r = CheckPictureSize(p);
  if (r == 0) r = CheckRates(p, channel);
  if (r == 0) r = CheckLevels(p, channel);
  return r;
}

// The automatic levels: quarter, half and full size by the picture's size.
void FillAutoLevels(OXE_V_ENC_PARAMS& p) {
  // Divisors run from largest to smallest so that the levels grow, as CheckLevels demands. 1920 by
  // 1080 gives 480 by 270, 960 by 540 and 1920 by 1080; 1280 by 720 misses 768 in height and gives
  // 640 by 360 and 1280 by 720; 640 by 360 stays a single level.
  uint32_t divisors[3] = {1, 0, 0};
  uint32_t levels = 1;
  if (p.uiWidth >= 768 && p.uiHeight >= 768) {
    divisors[0] = 4, divisors[1] = 2, divisors[2] = 1, levels = 3;
  } else if (p.uiWidth >= 384 && p.uiHeight >= 384) {
    divisors[0] = 2, divisors[1] = 1, levels = 2;
  }
  for (uint32_t j = 0; j < levels; ++j) {
    p.stResolutionArch[j].uiWidth = p.uiWidth / divisors[j];
    p.stResolutionArch[j].uiHeight = p.uiHeight / divisors[j];
    p.stResolutionArch[j].uiMinFrameRate = 15;
    p.stResolutionArch[j].uiMaxFrameRate = 30;
  }
  // From here on the record looks as if the levels had been given explicitly, which is why
  // SetParamsBody notes the automatic case before calling this.
  p.uiResolutionLevel = levels;
}

void ConvertH264(OxeEncoderChannel* channel, const OXE_V_ENC_PARAMS& p, VideoCodec* codec) {
  VideoCodecH264& h = codec->codecSpecific.H264;
  SetPayloadName(codec, "H264");
  // Without a caller's H.264 record the defaults are written again at each conversion, so they
  // follow a change between hardware and software: peak ratio 5 for type 1001, 2 otherwise. They
  // are stored in the channel, where GetH264Body can read them.
  if (channel->h264_set == 0) {
    const bool hard = p.eCodecType == 1001;
    channel->h264 = OXE_V_H264_PARAMS{};
    channel->h264.eProfile = OXE_V_H264_BP;
    channel->h264.uiPeakRatio = hard ? 5 : 2;
    channel->h264.iShortTermRefFrmCnt = 1;
  }
  const OXE_V_H264_PARAMS& s = channel->h264;
  h.fPeakRatio = static_cast<float>(s.uiPeakRatio);
  h.eProfile = static_cast<int32_t>(s.eProfile);
  // High profile forces CABAC and the 8x8 transform on, whatever the record says. With other
  // profiles CABAC follows the record and the transform stays off.
  h.bCabac = s.eProfile == OXE_V_H264_HP ? 1 : static_cast<int32_t>(s.bCabac == 1);
  h.bDct8x8 = s.eProfile == OXE_V_H264_HP ? 1 : 0;
  // The 1044 bytes apply only while no record has been set. A record's own value is used as it is,
  // including 0, which CheckH264Params accepts.
  h.iSliceBytes = channel->h264_set != 0 ? static_cast<int32_t>(s.uiSliceBytes) : 1044;
  h.enableLtr = static_cast<int32_t>(s.bEnableLtrf);
  uint32_t max_w = p.uiWidth;
  uint32_t max_h = p.uiHeight;
  // A level may exceed the configured size, and the encoder has to be told the largest picture it
  // can get. Width and height are compared separately.
  if (p.uiResolutionLevel > 0) {
    const OXE_V_RESOLUTION_ARCH& last = p.stResolutionArch[p.uiResolutionLevel - 1];
    if (last.uiWidth > max_w) max_w = last.uiWidth;
    if (last.uiHeight > max_h) max_h = last.uiHeight;
  }
  h.usMaxWidth = static_cast<uint16_t>(max_w);
  h.usMaxHeight = static_cast<uint16_t>(max_h);
  h.eQuality = static_cast<int8_t>(p.uiEncQuality);
  h.eRcType = static_cast<int32_t>(p.eRCType);
  h.iShortTermRefCount = s.iShortTermRefFrmCnt;
  h.iLongTermRefCount = s.iLongTermRefFrmCnt;
  h.iLongTermRefInterval = s.iLongTermRefFrmInterval;
  h.bDesktopShare = p.bDataChannel == 1 ? 1 : 0;
  h.bSvc = p.eCodecType == 1020 ? 1 : 0;
  h.bEncodeAdaptMode = p.bEncodeAdaptMode;
  h.iKeyInterval = kKeyIntervalFramesNever;
}

// The largest picture the encoder may be asked for: the configured size or
// the last resolution level, whichever is larger.
void MaxSize(const OXE_V_ENC_PARAMS& p, uint32_t* width, uint32_t* height) {
  *width = p.uiWidth;
  *height = p.uiHeight;
  // With no levels the configured size stands, and the upper bound keeps the index inside
  // stResolutionArch. For a configured 640 by 360 whose last level is 1280 by 720, the result is
  // 1280 by 720.
  if (p.uiResolutionLevel > 0 && p.uiResolutionLevel <= OXE_V_MAX_RESOLUTION_ARCH) {
    const OXE_V_RESOLUTION_ARCH& last = p.stResolutionArch[p.uiResolutionLevel - 1];
    if (last.uiWidth > *width) *width = last.uiWidth;
    if (last.uiHeight > *height) *height = last.uiHeight;
  }
}

void ConvertH265(OxeEncoderChannel* channel, const OXE_V_ENC_PARAMS& p, VideoCodec* codec) {
  VideoCodecH265& h = codec->codecSpecific.H265;
  const bool automatic = p.eCodecType == OXE_V_ENCODER_H265_SCC_AUTO;
  SetPayloadName(codec, automatic ? "H265_AUTO" : "H265");
  // A record set by the caller is passed on in full. Otherwise the defaults below apply, and they
  // differ for the automatic type, which starts with hierarchy, transform skip and static-frame
  // skip off.
  if (channel->h265_set != 0) {
    const OXE_V_H265_PARAMS& s = channel->h265;
    h.uiWppThreadNum = s.uiWppThreadNum;
    h.enableWppThreadAdaptOff = s.enableWppThreadAdaptOff;
    h.uiQualityLevel = s.eQualityLevel;
    h.iHierarchical = s.iHierarchical;
    h.bTransformSkipOn = s.bTransformSkipOn;
    h.bSkipStaticFrameOn = s.bSkipStaticFrameOn;
    h.iTemporallayerNum = s.iTemporallayerNum;
    h.enableSAO = s.enableSAO;
    h.enableAdaptiveLTR = static_cast<int32_t>(s.enableAdaptiveLTR);
    // The source is signed and the target unsigned, so a negative count becomes 0 instead of a
    // huge number.
    h.maxLTRFrameNum = s.maxLTRFrameNum > 0 ? static_cast<uint32_t>(s.maxLTRFrameNum) : 0;
  } else {
    h.uiWppThreadNum = 1;
    h.uiQualityLevel = 4;
    h.iHierarchical = automatic ? 0 : 1;
    h.bTransformSkipOn = automatic ? 0 : 1;
    h.bSkipStaticFrameOn = automatic ? 0 : 1;
    h.iTemporallayerNum = 1;
    h.enableSAO = 1;
    // These two also go into the channel's own record, so a later read of the H.265 parameters
    // shows them although none were set.
    channel->h265.uiPeakRatio = 5;
    channel->h265.uiWppThreadNum = 1;
  }
  // For the automatic type without a caller's record, the maximum size keeps the value
  // ClearVideoCodec gave it.
  if (!automatic || channel->h265_set != 0) {
    uint32_t max_w = 0;
    uint32_t max_h = 0;
    MaxSize(p, &max_w, &max_h);
    h.usMaxWidth = static_cast<uint16_t>(max_w);
    h.usMaxHeight = static_cast<uint16_t>(max_h);
  }
  codec->keyIntervalFrames = kKeyIntervalFramesNever;
  h.eQuality = static_cast<int8_t>(p.uiEncQuality);
}

// Leaves p alone but may change the channel, since the H.264 and H.265 converters store their
// defaults there.
int32_t EncParamsConversion(OxeEncoderChannel* channel, const OXE_V_ENC_PARAMS& p,
                            VideoCodec* codec) {
  // Clearing comes first because each converter fills only its own part of the record, and the
  // caller's VideoCodec is a plain local variable.
  ClearVideoCodec(codec);
  int32_t engine_type = 0;
  if (OXE_Video_CodecTypeConversionTo(p.eCodecType, &engine_type) != 0) return OXE_V_ERR_BAD_PARAM;
  codec->codecType = engine_type;
  codec->bIsData = static_cast<int32_t>(p.bDataChannel);
  codec->plType = static_cast<uint8_t>(p.uiPayloadType);
  codec->keyInterval = static_cast<int32_t>(p.uiKeyInterval);
  codec->width = static_cast<uint16_t>(p.uiWidth);
  codec->height = static_cast<uint16_t>(p.uiHeight);
  codec->startBitrate = p.uiBitRate;
  codec->maxBitrate = p.uiMaxBitRate;
  codec->minBitrate = kMinBitRate;
  // The fraction is dropped, so 14.9 frames per second is sent as 14. Values from 1 to 30 fit the
  // uint8_t.
  codec->maxFramerate = static_cast<uint8_t>(p.fFrameRate);
  codec->eEffectPriority = static_cast<int32_t>(p.eEffectPriority);
  codec->bMirrorY = static_cast<int32_t>(p.bMirrorY);
  codec->bExternalResample = static_cast<int32_t>(p.bExternalResample);
  codec->bExternalStreamCtrl = static_cast<int32_t>(p.bExternalStreamCtrl);
  if (IsH264Type(p.eCodecType)) {
    ConvertH264(channel, p, codec);
  } else {
    ConvertH265(channel, p, codec);
  }
  return 0;
}

// All four set bodies end up here. It may be given the caller's record or the channel's own
// params, and it stores p in the channel only once the engine has taken the codec, so a refusal
// leaves the previous params in place.
int32_t SetVideoEncParams(OxeEncoderChannel* channel, OXE_V_ENC_PARAMS& p) {
  VideoCodec codec;
  const int32_t converted = EncParamsConversion(channel, p, &codec);
  if (converted != 0) {
    PARAM_ERROR("EncParamsConversion(...) failed!");
    return converted;
  }
  // While ARS is enabled its bit-rate bounds win over the configured maximum and the fixed
  // minimum. The ARS maximum is also written back to p, so the stored params, and the caller's
  // record in SetParamsBody, show the rate in force.
  ArsParamRecord ars;
  OxeBase()->GetArsParam(channel->channel_id, &ars);
  if (ars.arsEnabled != 0) {
    codec.maxBitrate = ars.maxBitRate;
    codec.minBitrate = ars.minBitRate;
    p.uiMaxBitRate = ars.maxBitRate;
  }
  // Only modes 1 and 2 reach the engine; other values become 0.
  codec.eContentMode = (p.eChannelMode == 1 || p.eChannelMode == 2) ? p.eChannelMode : 0;
  codec.dataType = static_cast<int32_t>(p.eCodecDataType);
  codec.encStreamId = channel->stream_id;
  if (OxeCodec()->SetSendCodec(channel->channel_id, codec, p.bDataChannel != 0, 0) != 0) {
    PARAM_ERROR("SetSendCodec(iChannelId[%d], ...) failed!", channel->channel_id);
    return OxeLastError();
  }
  channel->params = p;
  return 0;
}

// Declared ahead because SetParamsBody and the ARS body call it before its definition.
int32_t ComplexityStep(OxeEncoderChannel* channel);

int32_t SetParamsBody(OxeEncoderChannel* channel, void* context) {
  OXE_V_ENC_PARAMS& p = *static_cast<OXE_V_ENC_PARAMS*>(context);
  ArsParamRecord ars;
  // The whole record is read, partly changed and written back at the end, so that ARS settings
  // made earlier, such as the bit rates and the enabled flag, survive new channel parameters.
  OxeBase()->GetArsParam(channel->channel_id, &ars);
  // Has to be decided before FillAutoLevels, which makes the level count non-zero. SetArsBody
  // later reads this flag to learn whether it may replace the levels' frame rates.
  ars.autoLevels = p.uiResolutionLevel == 0 ? 1 : 0;
  // Filled before the checks, so automatic levels are checked and rounded like explicit ones. An
  // SVC picture of 1366 by 768 gives widths 341, 683 and 1366, which CheckLevels rounds to 336,
  // 672 and 1360.
  if (p.uiResolutionLevel == 0) FillAutoLevels(p);
  int32_t r = CheckEncParams(channel, p);
  if (r != 0) return r;
  for (uint32_t i = 0; i < p.uiResolutionLevel; ++i) {
    const OXE_V_RESOLUTION_ARCH& l = p.stResolutionArch[i];
    OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "stResolutionArch[%u]:  framesize[%u*%u] framerate[%u~%u]",
               i, l.uiWidth, l.uiHeight, l.uiMinFrameRate, l.uiMaxFrameRate);
  }
  r = SetVideoEncParams(channel, p);
  if (r != 0) return r;
  r = ComplexityStep(channel);
  if (r != 0) return r;
  ars.levelCount = p.uiResolutionLevel;
  for (uint32_t i = 0; i < p.uiResolutionLevel; ++i) {
    // The four columns are width, height, minimum and maximum frame rate; SetArsBody relies on the
    // same order.
    ars.levels[i][0] = p.stResolutionArch[i].uiWidth;
    ars.levels[i][1] = p.stResolutionArch[i].uiHeight;
    ars.levels[i][2] = p.stResolutionArch[i].uiMinFrameRate;
    ars.levels[i][3] = p.stResolutionArch[i].uiMaxFrameRate;
  }
  ars.width = p.uiWidth;
  ars.height = p.uiHeight;
  OxeBase()->SetArsParam(channel->channel_id, ars);
  // From now on CheckHardwareLimits counts this channel, and SetArsBody may use its params.
  channel->params_set = 1;
  return 0;
}

// Runs only when ARS is being enabled. Equal minimum and maximum bit rates are allowed and have a
// special meaning in SetArsBody.
int32_t CheckArsParams(OXE_V_HANDLE handle, const OXE_V_ARS_PARAMS& a) {
  if (a.uiMaxBitRate < kMinBitRate || a.uiMaxBitRate > kMaxArsBitRate) {
    PARAM_ERROR("Enc channel(0x%p) ARS uiMaxBitRate(%u) is not in the Range[%d,%d]!", handle,
                a.uiMaxBitRate, kMinBitRate, kMaxArsBitRate);
    return OXE_V_ERR_BAD_PARAM;
  }
  if (a.uiMinBitRate < kMinBitRate || a.uiMinBitRate > a.uiMaxBitRate) {
    PARAM_ERROR("Enc channel(0x%p) ARS uiMinBitRate(%u) is not in the Range[%d,%d]!", handle,
                a.uiMinBitRate, kMinBitRate, a.uiMaxBitRate);
    return OXE_V_ERR_BAD_PARAM;
  }
  if (a.uiMinFrameRate < 1 || a.uiMinFrameRate > 30) {
    PARAM_ERROR("Enc channel(0x%p) ARS uiMinFrameRate(%u)  is not in the Range[%d,%d]!", handle,
                a.uiMinFrameRate, 1, 30);
    return OXE_V_ERR_BAD_PARAM;
  }
  if (a.uiMaxFrameRate < a.uiMinFrameRate || a.uiMaxFrameRate > 30) {
    PARAM_ERROR("Enc channel(0x%p) ARS uiMaxFrameRate(%u)  is not in the Range[%d,%d]!", handle,
                a.uiMaxFrameRate, a.uiMinFrameRate, 30);
    return OXE_V_ERR_BAD_PARAM;
  }
  return 0;
}

// Shared by the set and get calls: setting reads enable and params and leaves enable_out null,
// while getting writes through both pointers. It lives on the entry point's stack, so a body must
// not keep its address.
struct ArsCall {
  tBOOL enable;
  OXE_V_ARS_PARAMS* params;
  tBOOL* enable_out;
};

// The encoder object's adaptive-resolution switches, in this order; a
// refused step ends the run with the engine's last error.
int32_t SetArsParamsInternal(OxeEncoderChannel* channel, tBOOL enable, const OXE_V_ARS_PARAMS& a) {
  ViECodec* codec = OxeCodec();
  const int32_t id = channel->channel_id;
  // The result is not looked at, so a failure here does not stop ARS from being switched.
  codec->EnableMotionDetect(id, static_cast<int32_t>(a.bMotiondetect));
  if (codec->EnableARS(id, enable != 0 ? 1 : 0) != 0) {
    PARAM_ERROR("EnableARS(ChannelId[%d]) failed!", id);
    return OxeLastError();
  }
  // When switching off, the remaining steps are skipped, because they only tune ARS that is
  // running.
  if (enable == 0) {
    channel->ars_enabled = 0;
    return 0;
  }
  if (channel->params.bDataChannel != 0 && codec->EnableComplementVideoARS(id, 1) != 0) {
    PARAM_ERROR("EnableComplementVideoARS(ChannelId[%d]) failed!", id);
    return OxeLastError();
  }
  if (codec->EnableARSCtrlSize(id, static_cast<int32_t>(a.bCtrlResolution)) != 0) {
    PARAM_ERROR("EnableARSCtrlSize(ChannelId[%d], bCtrlResolution[%d]) failed!", id,
                a.bCtrlResolution);
    return OxeLastError();
  }
  if (codec->EnableARSCtrlFps(id, static_cast<int32_t>(a.bCtrlFrameRate)) != 0) {
    PARAM_ERROR("bArsCtrlFrameRate(ChannelId[%d], bArsCtrlFrameRate) failed!", id);
    return OxeLastError();
  }
  if (codec->SetARSFramerateRange(id, a.uiMaxFrameRate, a.uiMinFrameRate) != 0) {
    PARAM_ERROR("SetARSFramerateRange(ChannelId[%d], MaxFramerate[%d], uiMinFramerate[%d]) failed!",
                id, a.uiMaxFrameRate, a.uiMinFrameRate);
    return OxeLastError();
  }
  // The levels come from the channel's params and not from the ARS record. SetArsBody therefore
  // has to cut params to one level for a fixed rate before it calls this.
  const uint32_t levels = channel->params.uiResolutionLevel;
  // The bound protects the fixed arrays below; a larger count skips the size range and the rest
  // still takes effect.
  if (levels <= ArsParamRecord::kMaxLevels) {
    uint32_t widths[ArsParamRecord::kMaxLevels] = {};
    uint32_t heights[ArsParamRecord::kMaxLevels] = {};
    uint32_t minRates[ArsParamRecord::kMaxLevels] = {};
    uint32_t maxRates[ArsParamRecord::kMaxLevels] = {};
    for (uint32_t i = 0; i < levels; ++i) {
      const OXE_V_RESOLUTION_ARCH& l = channel->params.stResolutionArch[i];
      widths[i] = l.uiWidth;
      heights[i] = l.uiHeight;
      minRates[i] = l.uiMinFrameRate;
      maxRates[i] = l.uiMaxFrameRate;
    }
    if (codec->SetARSFramesizeRange(id, levels, widths, heights, minRates, maxRates) != 0) {
      PARAM_ERROR("SetARSFramesizeRange(ChannelId[%d]]) failed!", id);
      return OxeLastError();
    }
  }
  channel->ars = a;
  channel->ars_enabled = 1;
  return 0;
}

int32_t SetArsBody(OxeEncoderChannel* channel, void* context) {
  ArsCall& call = *static_cast<ArsCall*>(context);
  const OXE_V_ARS_PARAMS& a = *call.params;
  // Switching off needs no valid values, so the record is checked only when enabling.
  if (call.enable != 0) {
    const int32_t r = CheckArsParams(channel, a);
    if (r != 0) return r;
  }
  ArsParamRecord ars;
  OxeBase()->GetArsParam(channel->channel_id, &ars);
  // Levels the caller gave explicitly keep their own frame rates; only automatic ones take over
  // the ARS range in place of 15 to 30.
  if (ars.autoLevels != 0) {
    // A fixed ARS rate leaves nothing to adapt: one level of the
    // configured size.
    if (a.uiMinBitRate == a.uiMaxBitRate && channel->params_set != 0) {
      // A reference into the channel and not a copy: both SetArsParamsInternal and
      // SetVideoEncParams read the reduced level count from there.
      OXE_V_ENC_PARAMS& p = channel->params;
      p.uiResolutionLevel = 1;
      p.stResolutionArch[0].uiWidth = p.uiWidth;
      p.stResolutionArch[0].uiHeight = p.uiHeight;
      ars.levelCount = 1;
      ars.levels[0][0] = p.uiWidth;
      ars.levels[0][1] = p.uiHeight;
    }
    // levelCount comes from the engine's record, so the array size is tested along with it.
    for (uint32_t i = 0; i < ars.levelCount && i < ArsParamRecord::kMaxLevels; ++i) {
      ars.levels[i][2] = a.uiMinFrameRate;
      ars.levels[i][3] = a.uiMaxFrameRate;
    }
  }
  const int32_t internal = SetArsParamsInternal(channel, call.enable, a);
  if (internal != 0) return internal;
  // With frame-rate control off, each level's minimum and maximum become the configured rate with
  // its fraction dropped, so 14.9 gives 14 and 14. This overrides the ARS range filled in above.
  if (a.bCtrlFrameRate == 0 && channel->params_set != 0) {
    const uint32_t fixed = static_cast<uint32_t>(channel->params.fFrameRate);
    for (uint32_t i = 0; i < ars.levelCount && i < ArsParamRecord::kMaxLevels; ++i) {
      ars.levels[i][2] = fixed;
      ars.levels[i][3] = fixed;
    }
  }
  ars.maxBitRate = a.uiMaxBitRate;
  ars.minBitRate = a.uiMinBitRate;
  ars.arsEnabled = call.enable != 0 ? 1 : 0;
  ars.motionDetect = a.bMotiondetect;
  // Must come before SetVideoEncParams, which reads this record back to get the bit-rate bounds.
  // In the other order the codec would be sent with the old ones.
  OxeBase()->SetArsParam(channel->channel_id, ars);
  // SetArsParamsInternal returns before storing the record when ARS is switched off, so it is
  // stored here for both cases, and a later read returns the values last given.
  channel->ars = a;
  channel->ars_enabled = call.enable != 0 ? 1 : 0;
  // The codec is sent again only if channel parameters were accepted before. Otherwise the bounds
  // wait in the ARS record until SetParamsBody sends them.
  if (call.enable != 0 && channel->params_set != 0) {
    const int32_t r = SetVideoEncParams(channel, channel->params);
    if (r != 0) return r;
  }
  return ComplexityStep(channel);
}

int32_t GetArsBody(OxeEncoderChannel* channel, void* context) {
  ArsCall& call = *static_cast<ArsCall*>(context);
  *call.params = channel->ars;
  *call.enable_out = channel->ars_enabled;
  return 0;
}

// The screen-share H.264 channel's complexity control, once its codec
// parameters are known.
int32_t ComplexityStep(OxeEncoderChannel* channel) {
  // Called after each of the general, ARS and H.264 settings, since any of them can complete the
  // conditions below. When they are not met, it succeeds without touching the engine.
  const OXE_V_ENC_PARAMS& p = channel->params;
  if (p.eCodecType != OXE_V_ENCODER_H264_SW || p.bDataChannel != 1 || p.eRCType != 1 ||
      channel->h264_set == 0) {
    return 0;
  }
  if (OxeCodec()->EnableH264ComplexityControlQP(channel->channel_id, channel->complexity_qp) != 0) {
    // Counts as a failure only if the engine also reports an error code; with a last error of 0
    // the step passes.
    const int32_t error = OxeLastError();
    if (error != 0) {
      PARAM_ERROR("EnableH264ComplexityControlQP ERR");
      return error;
    }
  }
  return 0;
}

int32_t CheckH264Params(OxeEncoderChannel* channel, OXE_V_H264_PARAMS& h) {
  OXE_V_HANDLE handle = channel;
  // The type is the one stored in the channel, so general parameters with an H.264 type have to be
  // in place first.
  if (!IsH264Type(channel->params.eCodecType)) {
    PARAM_ERROR("eCodecType is not OXE_V_ENCODER_H264_SW or OXE_V_ENCODER_SVC_SW or "
                "OXE_V_ENCODER_H264_HW");
    return OXE_V_ERR_BAD_PARAM;
  }
  if (h.uiScalePNum >= 4) {
    PARAM_ERROR("Enc channel(0x%p) ARS uiScalePNum(%u) is not in the Range[0,%d]!", handle,
                h.uiScalePNum, 3);
    return OXE_V_ERR_BAD_PARAM;
  }
  if (h.uiPeakRatio == 0) {
    PARAM_ERROR("H264 enc params uiPeakRatio(%d) is invalid !Min value(%d)", 0, 1);
    return OXE_V_ERR_BAD_PARAM;
  }
  // Either 0 or at least 100 bytes is accepted.
  if (h.uiSliceBytes >= 1 && h.uiSliceBytes <= 99) {
    PARAM_ERROR("SliceBytes[%d] is invalid !Range{0,>=%d}", h.uiSliceBytes, 100);
    return OXE_V_ERR_BAD_PARAM;
  }
  if (h.eProfile != OXE_V_H264_BP && h.eProfile != OXE_V_H264_MP && h.eProfile != OXE_V_H264_HP) {
    PARAM_ERROR("Enc channel(0x%p) ARS eProfile(%u) is not OXE_V_H264_BP or OXE_V_H264_MP or "
                "OXE_V_H264_HP!",
                handle, h.eProfile);
    return OXE_V_ERR_BAD_PARAM;
  }
  if (h.uiScalePNum != 0 && h.bEnableEmptyFrame == 1) {
    PARAM_ERROR("Enc channel(0x%p) uiScalePNum and bEnableEmptyFrame can not be used together!!",
                handle);
    return OXE_V_ERR_BAD_PARAM;
  }
  // Signed counts: a negative one is as invalid as one above 16.
  const int64_t shorts = h.iShortTermRefFrmCnt;
  // Kept in 64 bits and bounded one by one and as a sum: 8 short and 8 long references pass with
  // 16, while 10 and 7 are refused with 17.
  const int64_t longs = h.iLongTermRefFrmCnt;
  if (shorts < 0 || longs < 0 || shorts > 16 || longs > 16 || shorts + longs > 16) {
    PARAM_ERROR("Enc channel(0x%p) uiLongTermRefFrmCnt plus uiShortTermRefFrmCnt is invalid "
                "!Range[1,16]",
                handle);
    return OXE_V_ERR_BAD_PARAM;
  }
  if (shorts + longs == 0) {
    PARAM_WARN("Enc channel(0x%p) uiLongTermRefFrmCnt plus uiShortTermRefFrmCnt is invalid "
               "!Range[1,16]",
               handle);
    // No reference at all is corrected to one short-term frame with a warning, not refused.
    h.iShortTermRefFrmCnt = 1;
  }
  // A long-term count and its interval must be both zero or both non-zero; 1 frame with interval 0
  // is refused.
  if ((longs != 0) != (h.iLongTermRefFrmInterval != 0)) {
    PARAM_ERROR("Enc channel(0x%p) uiLongTermRefFrmCnt and uiLongTermRefFrmInterval should enable "
                "or disable at the same time",
                handle);
    return OXE_V_ERR_BAD_PARAM;
  }
  return 0;
}

int32_t SetH264Body(OxeEncoderChannel* channel, void* context) {
  OXE_V_H264_PARAMS& h = *static_cast<OXE_V_H264_PARAMS*>(context);
  int32_t r = CheckH264Params(channel, h);
  if (r != 0) return r;
  // Saved because the new record has to be in the channel before it is tried: ConvertH264 reads it
  // from there and not from an argument.
  const OXE_V_H264_PARAMS previous = channel->h264;
  const int32_t previous_set = channel->h264_set;
  channel->h264 = h;
  channel->h264_set = 1;
  if (h.bEnableEmptyFrame != 0 && OxeCodec()->EnableEmptyFrame(channel->channel_id, 1) != 0) {
    PARAM_ERROR("EnableEmptyFrame(ChannelId[%d], failed!", channel->channel_id);
    r = OxeLastError();
  }
  // Skipped if the empty-frame step failed, so both failures share the restore below.
  if (r == 0) r = SetVideoEncParams(channel, channel->params);
  if (r != 0) {
    // Nothing of a refused record stays with the channel.
    channel->h264 = previous;
    channel->h264_set = previous_set;
    return r;
  }
  // Last, because ComplexityStep does nothing until h264_set is 1.
  return ComplexityStep(channel);
}

int32_t GetH264Body(OxeEncoderChannel* channel, void* context) {
  OXE_V_H264_PARAMS& out = *static_cast<OXE_V_H264_PARAMS*>(context);
  if (OxeCodecSwitch(0) == 0) {
    PARAM_ERROR("OXE_V_ENCODER_H264_SW and OXE_V_ENCODER_SVC_SW is not support !");
    return OXE_V_ERR_BAD_PARAM;
  }
  if (!IsH264Type(channel->params.eCodecType)) {
    PARAM_ERROR("eCodecType is not OXE_V_ENCODER_H264_SW or OXE_V_ENCODER_H264_HW or "
                "OXE_V_ENCODER_SVC_SW!");
    return OXE_V_ERR_BAD_PARAM;
  }
  // This may be a record nobody set: after general parameters it holds the defaults from
  // ConvertH264.
  out = channel->h264;
  OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "%-37s%u", "eProfile", out.eProfile);
  OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "%-37s%d", "uiShortTermRefFrmCnt",
             out.iShortTermRefFrmCnt);
  OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "%-37s%d", "uiLongTermRefFrmCnt", out.iLongTermRefFrmCnt);
  OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "%-37s%d", "uiLongTermRefFrmInterval",
             out.iLongTermRefFrmInterval);
  return 0;
}

// Turns any non-zero value into 1, so that the stored and returned H.265 switches are exactly 0 or
// 1.
uint32_t AsSwitch(uint32_t value) { return value != 0 ? 1 : 0; }

// Switches are normalised in the caller's record between the range checks, so a record refused
// later may already be changed. iHierarchical is passed on without a check.
int32_t CheckH265Params(OxeEncoderChannel* channel, OXE_V_H265_PARAMS& h) {
  const int32_t type = channel->params.eCodecType;
  if (type != OXE_V_ENCODER_H265_SCC_SW && type != OXE_V_ENCODER_H265_HW &&
      type != OXE_V_ENCODER_H265_SCC_AUTO) {
    PARAM_ERROR("eCodecType is not OXE_V_ENCODER_H265");
    return OXE_V_ERR_BAD_PARAM;
  }
  if (h.uiPeakRatio < 2 || h.uiPeakRatio > 10) {
    PARAM_ERROR("H265 enc params uiPeakRatio(%d) is invalid !range[%d, %d]", h.uiPeakRatio, 2, 10);
    return OXE_V_ERR_BAD_PARAM;
  }
  if (h.uiWppThreadNum < 1 || h.uiWppThreadNum > 4) {
    PARAM_ERROR("H265 enc params uiWppThreadNum(%d) is invalid !", h.uiWppThreadNum);
    return OXE_V_ERR_BAD_PARAM;
  }
  h.enableWppThreadAdaptOff = AsSwitch(h.enableWppThreadAdaptOff);
  if (h.eQualityLevel != 3 && h.eQualityLevel != 4) {
    PARAM_ERROR("H265 enc params eQualityLevel(%d) is invalid !", h.eQualityLevel);
    return OXE_V_ERR_BAD_PARAM;
  }
  h.bTransformSkipOn = AsSwitch(h.bTransformSkipOn);
  h.bSkipStaticFrameOn = AsSwitch(h.bSkipStaticFrameOn);
  h.enableAdaptiveLTR = AsSwitch(h.enableAdaptiveLTR);
  h.enableSAO = AsSwitch(h.enableSAO);
  // Adaptive long-term references need a frame count, so 0 or less becomes 3. With the switch off
  // the count is left alone.
  if (h.enableAdaptiveLTR != 0 && h.maxLTRFrameNum <= 0) h.maxLTRFrameNum = 3;
  if (h.iTemporallayerNum < 1 || h.iTemporallayerNum > 3) {
    PARAM_ERROR("H265 enc params iTemporallayerNum(%d) is invalid !", h.iTemporallayerNum);
    return OXE_V_ERR_BAD_PARAM;
  }
  return 0;
}

int32_t SetH265Body(OxeEncoderChannel* channel, void* context) {
  OXE_V_H265_PARAMS& h = *static_cast<OXE_V_H265_PARAMS*>(context);
  const int32_t r = CheckH265Params(channel, h);
  if (r != 0) return r;
  // The same store, try and restore order as for H.264, since ConvertH265 also reads the record
  // from the channel. ComplexityStep is not needed, because it acts on software H.264 only.
  const OXE_V_H265_PARAMS previous = channel->h265;
  const int32_t previous_set = channel->h265_set;
  channel->h265 = h;
  channel->h265_set = 1;
  const int32_t applied = SetVideoEncParams(channel, channel->params);
  if (applied != 0) {
    channel->h265 = previous;
    channel->h265_set = previous_set;
  }
  return applied;
}

int32_t GetH265Body(OxeEncoderChannel* channel, void* context) {
  *static_cast<OXE_V_H265_PARAMS*>(context) = channel->h265;
  // There is no test of the codec type here, unlike the H.264 read.
  return 0;
}

}  // namespace

}  // namespace oxe_engine

using namespace oxe_engine;

extern "C" {

// The record is both input and output: on return it may hold a rounded size, a lowered bit rate,
// the automatic levels and the ARS maximum rate.
int32_t OXE_V_Encoder_SetParams(OXE_V_HANDLE hEncHandle, OXE_V_ENC_PARAMS* pstParams) {
  if (pstParams == nullptr) {
    PARAM_ERROR("%s pstParams is NULL, failed!", kParamTag);
    return OXE_V_ERR_BAD_PARAM;
  }
  // New parameters of another codec replace the running encoder under the
  // encoder lock, while its worker may be delivering to the data callback,
  // which may call this family: the old encoder's worker is joined once
  // that lock is released.
  DeferredGateWaits waits;
  return OxeEncoderWithLock("OXE_V_Encoder_SetParams", hEncHandle, OxeHold::kExclusive,
                            &SetParamsBody, pstParams);
}

int32_t OXE_V_Encoder_SetArsParams(OXE_V_HANDLE hEncHandle, tBOOL bEnable,
                                   OXE_V_ARS_PARAMS* pstParams) {
  if (pstParams == nullptr) {
    PARAM_ERROR("pstParams is NULL, failed!");
    return OXE_V_ERR_BAD_PARAM;
  }
  // A minimum above the maximum is lowered to it in the caller's record: 20 and 15 become 15 and
  // 15. A maximum of 0 gives a minimum of 0, which CheckArsParams refuses when enabling.
  if (pstParams->uiMinFrameRate > pstParams->uiMaxFrameRate) {
    pstParams->uiMinFrameRate = pstParams->uiMaxFrameRate;
  }
  ArsCall call{bEnable, pstParams, nullptr};
  return OxeEncoderWithLock("OXE_V_Encoder_SetArsParams", hEncHandle, OxeHold::kExclusive,
                            &SetArsBody, &call);
}

int32_t OXE_V_Encoder_GetArsParams(OXE_V_HANDLE hEncHandle, tBOOL* pbEnable,
                                   OXE_V_ARS_PARAMS* pstParams) {
  if (pstParams == nullptr || pbEnable == nullptr) {
    PARAM_ERROR("pstParams is NULL, failed!");
    return OXE_V_ERR_BAD_PARAM;
  }
  ArsCall call{0, pstParams, pbEnable};
  // A shared hold is enough, as the body only copies out of the channel.
  return OxeEncoderWithLock("OXE_V_Encoder_GetArsParams", hEncHandle, OxeHold::kShared,
                            &GetArsBody, &call);
}

}  // extern "C"

extern "C" {

int32_t OXE_V_Encoder_SetH264Params(OXE_V_HANDLE hEncHandle, OXE_V_H264_PARAMS* pstParams) {
  if (pstParams == nullptr) {
    PARAM_ERROR("pstParams is NULL!");
    return OXE_V_ERR_BAD_PARAM;
  }
  // The reference structure is the encoder's own: the caller's counts are
  // replaced before anything else.
  pstParams->iShortTermRefFrmCnt = 1;
  pstParams->iLongTermRefFrmCnt = 0;
  pstParams->iLongTermRefFrmInterval = 0;
  pstParams->bEnableEmptyFrame = pstParams->bEnableEmptyFrame != 0 ? 1 : 0;
  // Empty frames and P-frame scaling exclude each other. CheckH264Params has the same rule, but
  // testing it here refuses the record before the channel is looked up.
  if (pstParams->bEnableEmptyFrame != 0 && pstParams->uiScalePNum != 0) {
    PARAM_ERROR("pstParams->bEnableEmptyFrame %d pstParams->uiScalePNum %d",
                pstParams->bEnableEmptyFrame, pstParams->uiScalePNum);
    return OXE_V_ERR_BAD_PARAM;
  }
  return OxeEncoderWithLock("OXE_V_Encoder_SetH264Params", hEncHandle, OxeHold::kExclusive,
                            &SetH264Body, pstParams);
}

int32_t OXE_V_Encoder_GetH264Params(OXE_V_HANDLE hEncHandle, OXE_V_H264_PARAMS* pstParams) {
  if (pstParams == nullptr) {
    PARAM_ERROR("pstParams is NULL, failed!");
    return OXE_V_ERR_BAD_PARAM;
  }
  return OxeEncoderWithLock("OXE_V_Encoder_GetH264Params", hEncHandle, OxeHold::kShared,
                            &GetH264Body, pstParams);
}

int32_t OXE_V_Encoder_SetH265Params(OXE_V_HANDLE hEncHandle, OXE_V_H265_PARAMS* pstParams) {
  if (pstParams == nullptr) {
    PARAM_ERROR("pstParams is NULL!");
    return OXE_V_ERR_BAD_PARAM;
  }
  return OxeEncoderWithLock("OXE_V_Encoder_SetH265Params", hEncHandle, OxeHold::kExclusive,
                            &SetH265Body, pstParams);
}

int32_t OXE_V_Encoder_GetH265Params(OXE_V_HANDLE hEncHandle, OXE_V_H265_PARAMS* pstParams) {
  if (pstParams == nullptr) {
    PARAM_ERROR("pstParams is NULL, failed!");
    return OXE_V_ERR_BAD_PARAM;
  }
  return OxeEncoderWithLock("OXE_V_Encoder_GetH265Params", hEncHandle, OxeHold::kShared,
                            &GetH265Body, pstParams);
}

}  // extern "C"
