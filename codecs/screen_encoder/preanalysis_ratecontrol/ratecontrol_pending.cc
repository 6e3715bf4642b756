// Rate control (CQP, CBR and CRF with the automatic switch, the QP
// thresholds, skin and texture offsets, the model update) has not landed.
// Until it does, every picture is coded at the initial QP with one QP for the
// whole picture, whatever the mode: the stream is correct and its quality is
// the initial QP's, but CBR and CRF do not follow their target yet.
#include "codecs/screen_encoder/preanalysis_ratecontrol/parc.h"
#include "codecs/screen_encoder/qze_codes.h"

namespace qze {

namespace {

constexpr uint8_t kMinCuQp = 10;
constexpr uint8_t kMaxCuQp = 45;
constexpr uint8_t kStaticBlockQp = 38;
constexpr uint8_t kStaticBlockQpOffset = 10;
constexpr uint8_t kSkinQpDelta = 3;

}  // namespace

int32_t CreateRateContextObject(RateControlObject** rc, QZE_MemoryManager* memoryManager,
                                QZE_LogCallback log) {
  *rc = static_cast<RateControlObject*>(
      QZE_MemAllocZero(memoryManager, sizeof(RateControlObject), log));
  if (*rc == nullptr) {
    QZE_LOGE(log, "malloc %s failed!", "RateControlObject");
    return QZE_NO_MEMORY;
  }
  return QZE_OK;
}

int32_t DeleteRateContextObject(RateControlObject* rc) { return rc == nullptr ? QZE_FAIL : QZE_OK; }

void SetRcCreateParams(RateControlObject* rc, const ParcCreateParams* params,
                       uint32_t hierarchyRatioMode, uint8_t useOldIframeCrfMode) {
  rc->rcMode = params->rcMode;
  rc->initQP = params->initQP;
  rc->crf = params->crf;
  rc->minQp = params->minQp;
  rc->maxQp = params->maxQp;
  rc->bitRate = params->bitRate;
  rc->frameRate = params->frameRate;
  rc->hierarchyRatioMode = hierarchyRatioMode;
  rc->useOldIframeCrfMode = useOldIframeCrfMode;
  rc->qualitySet = params->qualitySet;
}

int32_t H265ERcInit(RateControlObject* rc) {
  // One fixed QP per picture in every mode until the model lands.
  rc->isFixedQp = 1;
  return QZE_OK;
}

int32_t InitRcCrfParams(RateControlObject* /*rc*/) { return QZE_OK; }

int32_t GetFrameQpInfo(RateControlObject* rc, AnalysisFrameBuffer* frame, FrameEncCtx* /*ctx*/) {
  FrameQpInfo& info = frame->frameQpInfo;
  info.rcMode = static_cast<int32_t>(rc->rcMode);
  info.frameQp = rc->initQP;
  info.minCuQp = kMinCuQp;
  info.maxCuQp = kMaxCuQp;
  info.cuQpAdaptOn = 0;
  info.skinQpOn = 0;
  info.cuQpThreshNum = 0;
  info.staticBlockQp = kStaticBlockQp;
  info.staticBlockQpOffset = kStaticBlockQpOffset;
  info.skinQpDelta = kSkinQpDelta;
  info.targetBits = rc->frameRate == 0 ? 0 : rc->bitRate * 1000 / rc->frameRate;
  return QZE_OK;
}

int32_t GetQpThreshInfo(RateControlObject* /*rc*/, AnalysisFrameBuffer* /*frame*/,
                        FrameEncCtx* /*ctx*/) {
  return QZE_OK;
}

int32_t GetCuQp(RateControlObject* /*rc*/, AnalysisFrameBuffer* /*frame*/, FrameEncCtx* /*ctx*/) {
  return QZE_OK;
}

int32_t SetFrameEncStatInfo(RateControlObject* rc, const AnalysisFrameBuffer* /*frame*/,
                            uint32_t* targetBits) {
  *targetBits = rc->frameRate == 0 ? 0 : rc->bitRate * 1000 / rc->frameRate;
  return QZE_OK;
}

}  // namespace qze
