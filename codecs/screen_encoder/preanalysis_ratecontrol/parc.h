// Pre-analysis and rate control (PARC): every submitted picture passes
// through it. It gathers pictures into a group window, gives each its frame
// type (I, P or B), B-pyramid depth, reference flag and coding-order number,
// hands the pictures of a finished group in display order to the core
// (through the output function the interface registered), and keeps each
// handed-on picture in a frame-data list so that the core can ask for its QP
// decision before coding it (PARC_GetFrameInfo) and report its size after
// (PARC_SetFrameInfo).
//
// The interface admits no B-frames, so the window is one picture long and
// each picture is output, as an I or a P picture, by the call that submits
// it. Everything runs on the submitting thread; the frame-data list has its
// own mutex because the info calls come from inside the core.
#ifndef CODECS_SCREEN_ENCODER_PREANALYSIS_RATECONTROL_PARC_H
#define CODECS_SCREEN_ENCODER_PREANALYSIS_RATECONTROL_PARC_H

#include <cstdint>

#include "codecs/screen_encoder/common/qze_common.h"
#include "codecs/screen_encoder/h265encoder/enc_types.h"
#include "codecs/screen_encoder/system/qze_encoder.h"

namespace qze {

// Pre-analysis frame types.
constexpr int32_t kParcFrameP = 1;
constexpr int32_t kParcFrameB = 2;
constexpr int32_t kParcFrameI = 3;

constexpr int32_t kParcInfoQp = 0;    // PARC_GetFrameInfo
constexpr int32_t kParcInfoStat = 1;  // PARC_SetFrameInfo

struct ParcCreateParams {
  uint32_t channelId;
  uint32_t bitDepth;
  uint32_t pixelFormat;
  uint32_t picMaxWidth;
  uint32_t picMaxHeight;
  uint32_t picWidth;
  uint32_t picHeight;
  uint32_t iFrameDistance;
  uint32_t bframesNum;
  uint8_t enableRefBframe;
  uint32_t rcMode;
  uint8_t isCqp;
  uint32_t bitRate;
  uint8_t initQP;
  uint8_t crf;
  uint8_t minQp;
  uint8_t maxQp;
  uint32_t frameThreadNum;
  uint32_t windowSize;
  uint32_t frameRate;
  uint32_t qualitySet;
  QZE_LogCallback logCallback;
  QZE_MemoryManager* memoryManager;
};

struct ParcInputFrame {
  int32_t markLTR;
  int32_t useLTR;
  int32_t useLTRPoc;
  QZE_PicBuffer* picBuffer;
  int32_t frameType;
  uint32_t isHierarchical;
  uint32_t temporallayerNum;
  uint32_t isForceIdr;
  int64_t pts;
  int32_t frameSeq;
};

struct AnalysisFrameBuffer {
  int32_t markLTR;
  int32_t useLTR;
  int32_t useLTRPoc;
  QZE_PicBuffer* picBuffer;
  int32_t frameType;
  int64_t pts;
  int32_t frameSeq;
  int32_t codingOrder;
  int32_t temporalDepth;
  uint8_t isRefFrame;
  uint32_t isForceIdr;
  uint32_t isHierarchical;
  uint32_t temporallayerNum;
  uint8_t isGroupEnd;
  uint8_t hasEncStat;
  FrameQpInfo frameQpInfo;
  uint32_t encodedSize;
  uint32_t temporalLayerIdx;
};

struct ParcOutputFrame {
  int32_t markLTR;
  int32_t useLTR;
  int32_t useLTRPoc;
  QZE_PicBuffer* picBuffer;
  int32_t frameType;
  uint32_t isHierarchical;
  uint32_t temporallayerNum;
  uint32_t isForceIdr;
  int64_t pts;
  int64_t dts;
  int32_t frameSeq;
  int32_t codingOrder;
  uint8_t isRefFrame;
  int32_t temporalDepth;
};

struct FrameEncStatInfo {
  uint32_t encodedSize;       // bytes
  uint32_t temporalLayerIdx;  // temporal layer number - 1
};

typedef int32_t (*ParcOutFunc)(uint32_t reserved, void* outHandle, ParcOutputFrame* frame);

// The rate-control context (ratecontrol.cc): the parameters of the control
// call, the CBR R-lambda model with its one-second bit window, and the CRF
// complexity model. Created zeroed with PARC; the parameters are set at every
// control call, the lambda model only re-initialised when the bits per
// picture change by a factor of two.
constexpr int32_t kRcLayers = 3;
constexpr int32_t kRcBitsWindow = 240;
constexpr int32_t kRcQpRing = 5;

struct RateControlObject {
  uint32_t picWidth;
  uint32_t picHeight;
  uint32_t rcMode;  // may change at run time with adaptRcModeOn
  float layerBitRatio[kRcLayers];
  uint32_t bitRate;  // kbit/s from the control call, bit/s after H265ERcInit
  uint32_t frameRate;
  uint8_t initQP;
  uint8_t crf;
  uint8_t useOldIframeCrfMode;
  uint8_t maxQp;
  uint8_t minQp;
  uint8_t isFixedQp;
  uint8_t lastWasIntra;
  uint8_t afterIntra;
  int32_t needRefinedQpCnt;
  float interCostRatio;
  int32_t bitsPerFrame;
  int32_t bitsWindowIndex;
  int32_t bitsWindow[kRcBitsWindow];
  int32_t lastTargetBits;
  int32_t lastSecondBits;
  // CBR: bits coded beyond the budget since the rate was set (credit held to
  // one second), so that a spike older than the one-second window is still
  // paid back.
  int64_t overspendBits;
  int32_t qpSum;
  int32_t qpRing[kRcQpRing];
  int32_t qpRingIndex;
  int32_t lastIQp;
  double alphaI[kRcLayers];
  double betaI[kRcLayers];
  double alphaP[kRcLayers];
  double betaP[kRcLayers];
  double alphaStep;
  double betaStep;
  double iFrameBitsRatio;
  double alphaMin;
  double alphaMax;
  double betaMin;
  double betaMax;
  double prevLambdaP[kRcLayers];
  double prevLambdaI;
  int32_t frameCount;
  int32_t prevLayerQp[kRcLayers];
  // CBR: the picture being coded is a scene cut (its QP came from the
  // constant-quality model, see GetFrameQpInfo).
  uint8_t sceneCutCoded;
  // CRF
  double qComp;
  int32_t prevFrameQp;
  float prevQscale;
  double complexityAcc;
  double weightAcc;
  double rateFactor;
  double baseFactor;
  double qscaleMin;
  double qscaleMax;
  int32_t crfBufferFill;
  int32_t crfBufferSize;
  // what the frame flow needs besides
  uint32_t hierarchyRatioMode;
  uint32_t qualitySet;
  QZE_LogCallback log;
};

struct PreAnalysisRateControlObject {
  uint32_t reserved;
  ParcCreateParams params;
  uint32_t receivedFrameNum;
  AnalysisFrameBuffer** analysisWindow;
  uint32_t windowCount;
  uint32_t windowCapacity;
  uint32_t maxBDepth;
  int32_t lastIFrameSeq;
  AnalysisFrameBuffer** frameDataList;
  uint32_t frameDataCount;
  uint32_t frameDataCapacity;
  QZE_Mutex mutex;
  RateControlObject* rateControl;
  QZE_BufferCtor* analysisFrameBufferCtor;
  QZE_Queue* parcInFrameQueue;
  QZE_MemoryManager* memoryManager;
  void* outHandle;
  ParcOutFunc outFunc;
};

int32_t PARC_Create(PreAnalysisRateControlObject** handle, const ParcCreateParams* params);
int32_t PARC_RegisterOutCallBack(PreAnalysisRateControlObject* parc, void* outHandle,
                                 ParcOutFunc func);
int32_t PARC_Process(PreAnalysisRateControlObject* parc, const ParcInputFrame* input);
int32_t PARC_Flush(PreAnalysisRateControlObject* parc);
int32_t PARC_Delete(PreAnalysisRateControlObject* parc);
// infoType kParcInfoQp; fills a FrameQpInfo for frameSeq.
int32_t PARC_GetFrameInfo(PreAnalysisRateControlObject* parc, int32_t infoType, void* infoData,
                          int32_t frameSeq, FrameEncCtx* frame);
// infoType kParcInfoStat; infoData is a FrameEncStatInfo of the frame just
// coded (the frame context names it).
int32_t PARC_SetFrameInfo(PreAnalysisRateControlObject* parc, int32_t infoType, void* infoData,
                          FrameEncCtx* frame);
// Applies a control call's size, bit rate, frame rate and crf.
void PARC_ApplyControl(PreAnalysisRateControlObject* parc, uint32_t width, uint32_t height,
                       uint32_t bitRate, uint32_t frameRate, uint8_t crf);

// Rate control (ratecontrol.cc).
int32_t CreateRateContextObject(RateControlObject** rc, QZE_MemoryManager* memoryManager,
                                QZE_LogCallback log);
int32_t DeleteRateContextObject(RateControlObject* rc);
void SetRcCreateParams(RateControlObject* rc, const ParcCreateParams* params,
                       uint32_t hierarchyRatioMode, uint8_t useOldIframeCrfMode);
int32_t H265ERcInit(RateControlObject* rc);
int32_t InitRcCrfParams(RateControlObject* rc);
int32_t GetFrameQpInfo(RateControlObject* rc, AnalysisFrameBuffer* frame, FrameEncCtx* ctx);
int32_t GetQpThreshInfo(RateControlObject* rc, AnalysisFrameBuffer* frame, FrameEncCtx* ctx);
int32_t GetCuQp(RateControlObject* rc, AnalysisFrameBuffer* frame, FrameEncCtx* ctx);
// The QP offset of a 16x16 block with texture measure `measure` under the
// thresholds of `info` (negative below the low thresholds, positive above
// the high ones).
int32_t CalCuQp(const FrameQpInfo& info, uint32_t measure);
// Updates the model with a coded picture; *targetBits is the picture's
// target.
int32_t SetFrameEncStatInfo(RateControlObject* rc, const AnalysisFrameBuffer* frame,
                            uint32_t* targetBits);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_PREANALYSIS_RATECONTROL_PARC_H
