// The encoder channel's quality-mode parameters: the bit-rate range of each
// resolution level, which the encoder object's resolution selector caps its
// rate with (a level without a range would cap the encoder to nothing).
// Kept in the channel's ARS record beside the levels' sizes and frame rates.
#include "video_engine/engine/oxe_video_channel_api.h"
#include "video_engine/engine/oxe_video_channels.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_engine/video_engine_impl.h"

namespace oxe_engine {

// Takes a caller's per-level bit-rate ranges, checks them and writes them into the channel's ARS
// record. The exported function turns away a null record and a zero enable flag, then packs its
// arguments into a QualityCall and hands SetQualityBody to OxeEncoderWithLock. The body runs
// CheckQualityLevels before it touches the record, so a refused range leaves the stored settings
// as they were.
int32_t OxeEncoderWithLock(const char* name, OXE_V_HANDLE handle, OxeHold hold,
                           int32_t (*body)(OxeEncoderChannel*, void*), void* context);

namespace {

constexpr uint32_t kQualityMinRate = 12;
constexpr uint32_t kQualityMaxRate = 8000;
// Positions of the minimum and maximum rate within one level's row of ArsParamRecord::levels.
constexpr uint32_t kQualityMinRateEntry = 4;
constexpr uint32_t kQualityMaxRateEntry = 5;

// Carries the arguments through the untyped context pointer; params stays the caller's record and
// is not copied here.
struct QualityCall {
  tBOOL enable;
  const OXE_V_QM_PARAMS* params;
};

int32_t CheckQualityLevels(const OXE_V_QM_PARAMS& p) {
  // Level 0 is refused as well, so the loop below checks at least one range.
  if (p.uiResolutionLevel < 1 || p.uiResolutionLevel > OXE_V_MAX_RESOLUTION_LEVEL) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "uiResolutionLevel:%u is error!",
               static_cast<uint32_t>(p.uiResolutionLevel));
    return OXE_V_ERR_BAD_PARAM;
  }
  for (uint32_t i = 0; i < p.uiResolutionLevel; ++i) {
    const OXE_V_QM_RATE& rate = p.qmRateArch[i];
    OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "qmRateArch[%u]:  uiMinQmRate-%u, uiMaxQmRate-%u", i,
               static_cast<uint32_t>(rate.uiMinQmRate), static_cast<uint32_t>(rate.uiMaxQmRate));
    // Equal bounds pass. Together the three tests keep both rates within 12 to 8000: 500..300
    // fails here, 10..300 fails the next test and 100..9000 the last.
    if (rate.uiMaxQmRate < rate.uiMinQmRate) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "uiMinQmRate:%d is greater than uiMaxQmRate:%d!",
                 rate.uiMinQmRate, rate.uiMaxQmRate);
      return OXE_V_ERR_BAD_PARAM;
    }
    if (rate.uiMinQmRate < kQualityMinRate) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "uiMinQmRate:%d is less than MIN_ARS_BIT_RATE:%d",
                 rate.uiMinQmRate, kQualityMinRate);
      return OXE_V_ERR_BAD_PARAM;
    }
    if (rate.uiMaxQmRate > kQualityMaxRate) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
                 "uiMinQmRate:%d is greater than MAX_ARS_BIT_RATE:%d", rate.uiMaxQmRate,
                 kQualityMaxRate);
      return OXE_V_ERR_BAD_PARAM;
    }
  }
  return OXE_V_OK;
}

int32_t SetQualityBody(OxeEncoderChannel* channel, void* context) {
  const QualityCall& call = *static_cast<const QualityCall*>(context);
  const OXE_V_QM_PARAMS& p = *call.params;
  OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "%-37s%d", "bEnable", static_cast<int32_t>(call.enable));
  OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "%-37s%u", "uiResolutionLevel",
             static_cast<uint32_t>(p.uiResolutionLevel));
  const int32_t checked = CheckQualityLevels(p);
  if (checked != OXE_V_OK) return checked;
  ArsParamRecord ars;
  // Starts from the stored record, so the level entries other than 4 and 5 go back unchanged.
  OxeBase()->GetArsParam(channel->channel_id, &ars);
  // The flag is stored as given, not reduced to 0 or 1: an enable of 2 is kept as 2.
  ars.qualityMode = static_cast<uint32_t>(call.enable);
  // Every level takes the argument's entry, also those past its level count.
  for (uint32_t i = 0; i < ArsParamRecord::kMaxLevels; ++i) {
    ars.levels[i][kQualityMinRateEntry] = p.qmRateArch[i].uiMinQmRate;
    ars.levels[i][kQualityMaxRateEntry] = p.qmRateArch[i].uiMaxQmRate;
  }
  OxeBase()->SetArsParam(channel->channel_id, ars);
  return OXE_V_OK;
}

}  // namespace
}  // namespace oxe_engine

using namespace oxe_engine;

extern "C" int32_t OXE_V_Encoder_SetQulityModeParams(OXE_V_HANDLE hEncHandle, tBOOL bEnable,
                                                     OXE_V_QM_PARAMS* pstParams) {
  // Tested before the flag, so a null record is an error even when bEnable is 0.
  if (pstParams == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "pstParams is NULL, failed!");
    return OXE_V_ERR_BAD_PARAM;
  }
  if (bEnable == 0) {
    return OXE_V_OK;  // switched off: nothing is checked or changed
  }
  QualityCall call{bEnable, pstParams};
  // The body reads, changes and writes back the whole record, hence the exclusive hold: a change
  // made in between would be overwritten.
  return OxeEncoderWithLock("OXE_V_Encoder_SetQulityModeParams", hEncHandle, OxeHold::kExclusive,
                            &SetQualityBody, &call);
}
