// The QZE_ interface: checks the caller's records, owns the memory manager,
// pre-analysis and the core, and wires them together. A submitted picture
// goes to pre-analysis, which hands each analysed picture to the core
// (ParcOutDone); the core hands each coded picture back (H265eOutDone),
// which calls the caller's encode-done callback and recycles the picture
// buffer. Everything runs on the thread inside the QZE_ call.
#include "codecs/screen_encoder/system/qze_encoder.h"

#include <cstring>
#include <new>

#include "codecs/screen_encoder/common/qze_common.h"
#include "codecs/screen_encoder/h265encoder/encoder.h"
#include "codecs/screen_encoder/h265encoder/preprocess.h"
#include "codecs/screen_encoder/kernels/pixel_kernel.h"
#include "codecs/screen_encoder/preanalysis_ratecontrol/parc.h"
#include "codecs/screen_encoder/qze_codes.h"
#include "codecs/screen_encoder/system/qze_encoder_testing.h"

namespace {

using namespace qze;

// The highest accepted channel ID itself: 65535 passes and 65536 is refused by the first creation
// rule.
constexpr uint32_t kMaxChannelId = 65535;
// Lower bound for both sides of a picture, used by the creation rules and again by CheckControl.
// CheckStrides relies on it too: with a width of at least 80, a negative stride is below the width
// and is refused.
constexpr uint32_t kMinPicSize = 80;
constexpr uint32_t kMaxPicDim = 4096;
constexpr uint32_t kMaxFpsDen = 1000;
constexpr uint32_t kMaxFpsNum = 200000;
constexpr uint32_t kMaxFps = 200;
constexpr uint32_t kMaxLogLevel = 4;
constexpr uint32_t kMaxLtrFrames = 10;
constexpr uint32_t kMaxIntraPeriod = 160000;
constexpr uint32_t kMaxWppThreads = 4;
// Both QP limits go to the core and to pre-analysis in their creation records. The rule for initQP
// has its own wider range, 1 to 51, so an initial QP may lie outside these two values.
constexpr uint8_t kRcQpLow = 15;
constexpr uint8_t kRcQpHigh = 42;
constexpr uint32_t kMinBitRate = 40;
constexpr uint32_t kMaxBitRate = 30000;
// Applies to QZE_Control, while kMaxFps applies to creation. An encoder can be created at 120 fps,
// but since no picture is accepted before a control, the first control has to name a rate from 1
// to 60.
constexpr uint32_t kMaxFrameRate = 60;
constexpr uint8_t kMinCrf = 12;
constexpr uint8_t kMaxCrf = 40;
constexpr int32_t kStrideAlign = 64;
constexpr int32_t kSizeAlign = 8;

// The numeric order matters: the encode calls test for a state below kStateControlled to refuse
// pictures, so a new state has to be placed with that comparison in mind.
enum EncoderState : uint8_t {
  kStateNone = 0,
  kStateCreated = 1,
  kStateControlled = 2,
  // Held for the duration of Submit. The caller's encode-done callback can run inside that span,
  // and QZE_Delete refuses to work while this state is set, so the encoder cannot be destroyed
  // from within its own callback.
  kStateEncoding = 3,
  kStateSubmitted = 4,
};

// Rounds v up to the next multiple of a, for non-negative v and positive a. AlignUp(1082, 8) is
// 1089 / 8 * 8 = 1088, and a value that is already a multiple stays as it is.
inline int32_t AlignUp(int32_t v, int32_t a) { return (v + a - 1) / a * a; }

}  // namespace

// Everything behind one QZE_Handle. The object lives in a block taken from its own memoryManager,
// so nothing in it may be read once QZE_Delete has called QZE_FreeMemory.
struct QZE_EncoderObject {
  // A copy of the creation record that does not stay constant: DoControl overwrites the picture
  // size, bit rate and fpsNum. The maximum size is left alone, because the picture buffers are
  // dimensioned from it.
  QZE_CreateParams params;
  // Holds one control, not a queue. Two QZE_Control calls before the next picture leave just the
  // second one to be applied.
  ControlParams pendingControl;
  uint8_t controlPending;
  PreAnalysisRateControlObject* parc;
  Qz265EncoderObject* core;
  // Number of pictures pre-analysis has accepted. It doubles as the frameSeq of the next picture.
  uint32_t frameCount;
  void* userHandle;
  QZE_EncodeDoneCallback doneCallback;
  // Luma row length and row count of a picture buffer, margins included, computed once in
  // QZE_Create from the maximum picture size. A later size change within that maximum therefore
  // needs no new buffers.
  int32_t lumaStride;
  int32_t lumaRows;
  // Per-plane right shifts that turn luma dimensions into those of plane p, horizontally and
  // vertically. With a shift of 1 a plane has half the luma stride or rows.
  uint32_t shiftX[3];
  uint32_t shiftY[3];
  QZE_BufferCtor* picBufferCtor;
  QZE_MemoryManager* memoryManager;
  uint8_t state;
};

namespace {

// One rule of the creation parameters: when `violated`, `report` logs why
// and the creation fails. The rules run in order; the first violated one
// is reported.
struct CreateParamRule {
  bool (*violated)(const QZE_CreateParams& p);
  void (*report)(QZE_LogCallback log, const QZE_CreateParams& p);
};

// The entries are lambdas without captures, since they must convert to plain function pointers; a
// rule can therefore use nothing but the record, the log and constants. Position matters when a
// rule depends on an earlier one having passed, as the fps rule does on fpsDen.
const CreateParamRule kCreateParamRules[] = {
    {[](const QZE_CreateParams& p) { return p.channelId > kMaxChannelId; },
     [](QZE_LogCallback log, const QZE_CreateParams& p) {
       QZE_LOGE(log, "channel ID [%u] must be smaller than [%d]!\n", p.channelId, kMaxChannelId);
     }},
    {[](const QZE_CreateParams& p) { return p.pixelFormat != QZE_YUV420P; },
     [](QZE_LogCallback log, const QZE_CreateParams& p) {
       QZE_LOGE(log, "pixelFormat [%d] should be QZE_YUV420P!\n", p.pixelFormat);
     }},
    {[](const QZE_CreateParams& p) { return p.picWidth < kMinPicSize || p.picWidth > kMaxPicDim; },
     [](QZE_LogCallback log, const QZE_CreateParams& p) {
       QZE_LOGE(log, "picWidth [%d] must in[%d, %d]!\n", p.picWidth, kMinPicSize, kMaxPicDim);
     }},
    {[](const QZE_CreateParams& p) {
       return p.picHeight < kMinPicSize || p.picHeight > kMaxPicDim;
     },
     [](QZE_LogCallback log, const QZE_CreateParams& p) {
       QZE_LOGE(log, "picHeight [%d] must in[%d, %d]!\n", p.picHeight, kMinPicSize, kMaxPicDim);
     }},
    {[](const QZE_CreateParams& p) { return p.picWidth % 2 != 0; },
     [](QZE_LogCallback log, const QZE_CreateParams& p) {
       QZE_LOGE(log, "picWidth [%d] should be able to divide by 2!\n", p.picWidth);
     }},
    {[](const QZE_CreateParams& p) { return p.picHeight % 2 != 0; },
     [](QZE_LogCallback log, const QZE_CreateParams& p) {
       QZE_LOGE(log, "picHeight [%d] should be able to divide by 2!\n", p.picHeight);
     }},
    {[](const QZE_CreateParams& p) {
       return p.picMaxWidth < kMinPicSize || p.picMaxWidth > kMaxPicDim;
     },
     [](QZE_LogCallback log, const QZE_CreateParams& p) {
       QZE_LOGE(log, "picMaxWidth [%d] must in[%d, %d]!\n", p.picMaxWidth, kMinPicSize, kMaxPicDim);
     }},
    {[](const QZE_CreateParams& p) {
       return p.picMaxHeight < kMinPicSize || p.picMaxHeight > kMaxPicDim;
     },
     [](QZE_LogCallback log, const QZE_CreateParams& p) {
       QZE_LOGE(log, "picMaxHeight [%d] must in[%d, %d]!\n", p.picMaxHeight, kMinPicSize,
                kMaxPicDim);
     }},
    {[](const QZE_CreateParams& p) { return p.picMaxWidth % 2 != 0; },
     [](QZE_LogCallback log, const QZE_CreateParams& p) {
       QZE_LOGE(log, "picMaxWidth [%d] should be able to divide by 2!\n", p.picMaxWidth);
     }},
    {[](const QZE_CreateParams& p) { return p.picMaxHeight % 2 != 0; },
     [](QZE_LogCallback log, const QZE_CreateParams& p) {
       QZE_LOGE(log, "picMaxHeight [%d] should be able to divide by 2!\n", p.picMaxHeight);
     }},
    // The initial picture must fit the buffers sized from the maximum one.
    {[](const QZE_CreateParams& p) {
       return p.picWidth > p.picMaxWidth || p.picHeight > p.picMaxHeight;
     },
     [](QZE_LogCallback log, const QZE_CreateParams& p) {
       QZE_LOGE(log, "picture %ux%u is larger than the maximum picture %ux%u!\n", p.picWidth,
                p.picHeight, p.picMaxWidth, p.picMaxHeight);
     }},
    {[](const QZE_CreateParams& p) { return p.fpsDen < 1 || p.fpsDen > kMaxFpsDen; },
     [](QZE_LogCallback log, const QZE_CreateParams& p) {
       QZE_LOGE(log, "fpsDen [%d] should larger than 0!\n", p.fpsDen);
     }},
    {[](const QZE_CreateParams& p) { return p.fpsNum < 1 || p.fpsNum > kMaxFpsNum; },
     [](QZE_LogCallback log, const QZE_CreateParams& p) {
       QZE_LOGE(log, "fpsNum [%d] should larger than 0!\n", p.fpsNum);
     }},
    {[](const QZE_CreateParams& p) { return p.fpsNum / p.fpsDen > kMaxFps; },
     [](QZE_LogCallback log, const QZE_CreateParams& p) {
       // The division needs a non-zero fpsDen, which the earlier fpsDen rule has already ensured.
       // It is an integer division, so 401/2 counts as 200 and passes, while 402/2 gives 201 and
       // fails.
       QZE_LOGE(log, "fps [%u] must in[1, %d]!\n", p.fpsNum / p.fpsDen, kMaxFps);
     }},
    {[](const QZE_CreateParams& p) { return p.rcParam.rcMode > QZE_RC_CRF; },
     [](QZE_LogCallback log, const QZE_CreateParams& p) {
       QZE_LOGE(log, "rcMode [%u] should be QZE_RC_CQP(0), QZE_RC_CBR(1) or QZE_RC_CRF(2)!\n",
                p.rcParam.rcMode);
     }},
    {[](const QZE_CreateParams& p) { return p.rcParam.initQP < 1 || p.rcParam.initQP > 51; },
     [](QZE_LogCallback log, const QZE_CreateParams& p) {
       QZE_LOGE(log, "initQP [%d] must in[%d, %d]!\n", p.rcParam.initQP, 1, 51);
     }},
    {[](const QZE_CreateParams& p) { return p.logLevel > kMaxLogLevel; },
     [](QZE_LogCallback log, const QZE_CreateParams& p) {
       QZE_LOGE(log, "logLevel [%u] must in [0, %d]", p.logLevel, kMaxLogLevel);
     }},
    {[](const QZE_CreateParams& p) { return p.isHierarchical > 1; },
     [](QZE_LogCallback log, const QZE_CreateParams& p) {
       QZE_LOGE(log, "isHierarchical [%d] must in[%d, %d]!\n", p.isHierarchical, 0, 1);
     }},
    {[](const QZE_CreateParams& p) { return p.maxLTRFrameNum > kMaxLtrFrames; },
     [](QZE_LogCallback log, const QZE_CreateParams& p) {
       QZE_LOGE(log, "maxLTRFrameNum [%d] should in[%d, %d]!\n", p.maxLTRFrameNum, 0,
                kMaxLtrFrames);
     }},
    {[](const QZE_CreateParams& p) { return p.maxLTRFrameNum != 0 && p.enableAdaptiveLTR > 1; },
     [](QZE_LogCallback log, const QZE_CreateParams& p) {
       // This rule and the next split one field by maxLTRFrameNum: with long-term frames available
       // the switch may be 0 or 1, without them it has to be 0.
       QZE_LOGE(log, "enableAdaptiveLTR [%d] should in[%d, %d]\n", p.enableAdaptiveLTR, 0, 1);
     }},
    {[](const QZE_CreateParams& p) { return p.maxLTRFrameNum == 0 && p.enableAdaptiveLTR != 0; },
     [](QZE_LogCallback log, const QZE_CreateParams& p) {
       QZE_LOGE(log, "enableAdaptiveLTR [%d] shold in[%d, %d] when maxLTRFrameNum is 0!\n",
                p.enableAdaptiveLTR, 0, 0);
     }},
    {[](const QZE_CreateParams& p) {
       // Hierarchical coding takes 2 or 3 temporal layers. Without it the next rule demands
       // exactly 0, not 1, so the two fields have to be changed together.
       return p.isHierarchical == 1 && (p.temporallayerNum < 2 || p.temporallayerNum > 3);
     },
     [](QZE_LogCallback log, const QZE_CreateParams& p) {
       QZE_LOGE(log, "when isHierarchical True, temporallayerNum [%d] must in[%d, %d]!\n",
                p.temporallayerNum, 2, 3);
     }},
    {[](const QZE_CreateParams& p) { return p.isHierarchical == 0 && p.temporallayerNum != 0; },
     [](QZE_LogCallback log, const QZE_CreateParams& p) {
       QZE_LOGE(log, "when isHierarchical False, temporallayerNum [%d] must in[%d, %d]!\n",
                p.temporallayerNum, 0, 0);
     }},
    {[](const QZE_CreateParams& p) { return p.bitDepth != QZE_8BIT_DEPTH; },
     [](QZE_LogCallback log, const QZE_CreateParams& p) {
       QZE_LOGE(log, "bitDepth [%d] should is QZE_8BIT_DEPTH!\n", p.bitDepth);
     }},
    {[](const QZE_CreateParams& p) { return p.intraPeriod > kMaxIntraPeriod; },
     [](QZE_LogCallback log, const QZE_CreateParams& p) {
       QZE_LOGE(log, "intraPeriod [%u] must be smaller than [%d]", p.intraPeriod, kMaxIntraPeriod);
     }},
    {[](const QZE_CreateParams& p) { return p.bframesNum != 0; },
     [](QZE_LogCallback log, const QZE_CreateParams& p) {
       QZE_LOGE(log, "bframesNum [%u] must in [0, 0]!\n", p.bframesNum);
     }},
    {[](const QZE_CreateParams& p) { return p.enableRefBframe > 1; },
     [](QZE_LogCallback log, const QZE_CreateParams& p) {
       QZE_LOGE(log, "enableRefBframe [%u] must in [0, 1]!\n", p.enableRefBframe);
     }},
    {[](const QZE_CreateParams& p) { return p.frameThreadNum != 1; },
     [](QZE_LogCallback log, const QZE_CreateParams& p) {
       QZE_LOGE(log, "frameThreadNum [%u] must in[%d, %d]!\n", p.frameThreadNum, 1, 1);
     }},
    {[](const QZE_CreateParams& p) {
       return p.wppThreadNum < 1 || p.wppThreadNum > kMaxWppThreads;
     },
     [](QZE_LogCallback log, const QZE_CreateParams& p) {
       QZE_LOGE(log, "wppThreadNum [%d] must in[%d, %d]!\n", p.wppThreadNum, 1, kMaxWppThreads);
     }},
    {[](const QZE_CreateParams& p) {
       return p.qualitySet < QZE_QUALITY_SET_2 || p.qualitySet > QZE_QUALITY_SET_4;
     },
     [](QZE_LogCallback log, const QZE_CreateParams& p) {
       QZE_LOGE(log, "qualitySet [%d] should in struct QZE_H265E_QualitySet!\n", p.qualitySet);
     }},
    {[](const QZE_CreateParams& p) { return p.profile != QZE_H265E_PROFILE_MAIN; },
     [](QZE_LogCallback log, const QZE_CreateParams& p) {
       QZE_LOGE(log, "profile [%d] should is QZE_H265E_PROFILE_MAIN!\n", p.profile);
     }},
    {[](const QZE_CreateParams& p) { return p.enableSAO > 1; },
     [](QZE_LogCallback log, const QZE_CreateParams& p) {
       QZE_LOGE(log, "enableSAO [%u] must in [0, 1]!\n", p.enableSAO);
     }},
    {[](const QZE_CreateParams& p) { return p.enableSceneCutIntra > 1; },
     [](QZE_LogCallback log, const QZE_CreateParams& p) {
       QZE_LOGE(log, "enableSceneCutIntra [%u] must in [0, 1]!\n", p.enableSceneCutIntra);
     }},
};

// Stops at the first violated rule, so one call logs one reason plus a closing line. The pointer
// must not be null. Messages go through the callback inside the record under test, because no
// encoder exists yet to supply one.
bool CheckCreateParams(const QZE_CreateParams* p) {
  for (const CreateParamRule& rule : kCreateParamRules) {
    if (rule.violated(*p)) {
      rule.report(p->logCallback, *p);
      QZE_LOGE(p->logCallback, "CheckCreateParams failed!\n");
      return false;
    }
  }
  return true;
}

// Makes one picture buffer for the buffer constructor set up in QZE_Create, with the encoder as
// user pointer. It reads lumaStride, lumaRows and the shifts, so those must be set before
// QZE_CreateBufferCtor is called. The blocks come from the encoder's memory manager and are not
// freed one by one here.
void* CreatNewPicBuffer(void* user) {
  auto* enc = static_cast<QZE_EncoderObject*>(user);
  QZE_LogCallback log = enc->params.logCallback;
  auto* pic = static_cast<QZE_PicBuffer*>(QZE_MemAllocZero(enc->memoryManager, sizeof(QZE_PicBuffer), log));
  if (pic == nullptr) {
    QZE_LOGE(log, "malloc %s failed!", "picBuffer");
    return nullptr;
  }
  for (int32_t p = 0; p < 3; ++p) {
    const int32_t stride = enc->lumaStride >> enc->shiftX[p];
    const int32_t rows = enc->lumaRows >> enc->shiftY[p];
    pic->stride[p] = stride;
    // Widened before multiplying so that the byte count is formed in 64 bits, the type
    // QZE_PicBuffer stores.
    pic->size[p] = static_cast<uint64_t>(stride) * static_cast<uint64_t>(rows);
    pic->plane[p] = static_cast<uint8_t*>(QZE_MemAllocZero(enc->memoryManager, pic->size[p], log));
    if (pic->plane[p] == nullptr) {
      QZE_LOGE(log, "malloc %s failed!", "Init base of new frame buffer");
      return nullptr;
    }
    // Points at the first picture sample, past the top and left margins: margin rows times the
    // stride, then margin columns, each shifted to the plane's scale. CopyInputData writes from
    // here, which leaves the margin around the picture untouched.
    pic->origin[p] = pic->plane[p] + (kPicMargin >> enc->shiftY[p]) * stride + (kPicMargin >> enc->shiftX[p]);
  }
  return pic;
}

// Called by pre-analysis for a picture that is ready to be coded; outHandle is the encoder
// registered in QZE_Create. It translates one record into the other and runs the core at once, so
// a core failure travels back through pre-analysis as this function's result.
int32_t ParcOutDone(uint32_t /*reserved*/, void* outHandle, ParcOutputFrame* frame) {
  auto* enc = static_cast<QZE_EncoderObject*>(outHandle);
  if (enc == nullptr) {
    // Without an encoder there is no caller's log callback to use, hence the null one. The
    // interface functions do the same when their handle is null.
    QZE_LOGE(nullptr, "outHandle is NULL!\n");
    return QZE_FAIL;
  }
  H265E_InputFrame in;
  std::memset(&in, 0, sizeof(in));
  in.markLTR = frame->markLTR;
  in.useLTR = frame->useLTR;
  in.useLTRPoc = frame->useLTRPoc;
  in.picBuffer = frame->picBuffer;
  in.frameType = frame->frameType;
  in.pts = frame->pts;
  // The decode time is taken from pts. Creation requires bframesNum to be 0, so there are no B
  // frames to make the two orders differ. The caller's own dts is range-checked, but Submit does
  // not put it into the pre-analysis record.
  in.dts = frame->pts;
  in.frameSeq = frame->frameSeq;
  in.codingOrder = frame->codingOrder;
  in.isRefFrame = frame->isRefFrame;
  in.temporalDepth = frame->temporalDepth;
  in.isForceIdr = frame->isForceIdr;
  in.isHierarchical = frame->isHierarchical;
  in.temporallayerNum = frame->temporallayerNum;
  in.flush = 0;
  if (H265E_Process(enc->core, &in) != 0) {
    QZE_LOGE(enc->params.logCallback, "H265E_Process failed!\n");
    return QZE_FAIL;
  }
  return QZE_OK;
}

// Called by the core with a coded picture. The output record is a local variable that holds a
// pointer to the core's data rather than a copy, so the caller must not keep the record's address
// after its callback returns.
int32_t H265eOutDone(uint32_t /*channelId*/, void* userData, H265E_OutputFrame* out) {
  auto* enc = static_cast<QZE_EncoderObject*>(userData);
  if (enc == nullptr) {
    QZE_LOGE(nullptr, "outHandle is NULL!\n");
    return QZE_FAIL;
  }
  QZE_OutputFrame frame;
  std::memset(&frame, 0, sizeof(frame));
  frame.frameType = out->frameType;
  frame.refPoc = out->refPoc;
  frame.poc = out->poc;
  frame.reserved2 = 1;
  frame.temporalId = out->temporalId;
  frame.contentClass = out->contentClass;
  frame.outData.dataLen = out->dataLen;
  frame.outData.bufLen = out->dataLen;
  frame.outData.dataAddr = out->data;
  // A missing callback is not an error: the coded data is then dropped. The picture buffer is
  // still returned below, since otherwise it would stay out of circulation.
  if (enc->doneCallback != nullptr) enc->doneCallback(enc->params.channelId, enc->userHandle, &frame);
  // Comes after the caller's callback, so the buffer cannot be handed out for another picture
  // while the callback is still running.
  QZE_ReturnBuffer(enc->picBufferCtor, out->picBuffer);
  return QZE_OK;
}

// Builds the core's creation record from the caller's. The record is cleared first, so a field not
// set here is 0. The bit rate is among the values not set; DoControl writes it into the core
// later.
void FillCoreParams(const QZE_EncoderObject* enc, H265E_CreateParams* c) {
  const QZE_CreateParams& p = enc->params;
  std::memset(c, 0, sizeof(*c));
  c->channelId = p.channelId;
  c->pixelFormat = p.pixelFormat;
  c->picMaxWidth = p.picMaxWidth;
  c->picMaxHeight = p.picMaxHeight;
  c->picWidth = p.picWidth;
  c->picHeight = p.picHeight;
  c->fixedWord = 1;
  c->fpsNum = p.fpsNum;
  c->fpsDen = p.fpsDen;
  // Frame duration as a fraction: fpsDen over fpsNum seconds, so 30 and 1 give 1/30 s per picture.
  c->vuiUnitsInTick = p.fpsDen;
  c->vuiTimeScaleBase = p.fpsNum;
  c->fixedQpOn = p.rcParam.rcMode == QZE_RC_CQP ? 1 : 0;
  c->fixedByte = 1;
  c->initQP = p.rcParam.initQP;
  c->qpLowLimit = kRcQpLow;
  c->qpHighLimit = kRcQpHigh;
  c->isHierarchical = p.isHierarchical;
  c->temporallayerNum = p.temporallayerNum;
  c->maxLTRFrameNum = p.maxLTRFrameNum;
  c->enableAdaptiveLTR = static_cast<uint8_t>(p.enableAdaptiveLTR);
  c->enableSceneCutIntra = static_cast<uint8_t>(p.enableSceneCutIntra);
  c->fixedBytes[1] = 1;
  c->enableDeblock = 1;
  // The caller has a single SAO switch, so luma and chroma are turned on or off together.
  c->enableSaoLuma = p.enableSAO;
  c->enableSaoChroma = p.enableSAO;
  c->qualitySet = p.qualitySet;
  c->profile = p.profile;
  c->frameThreadNum = 1;
  c->sliceNum = 1;
  c->wppThreadNum = p.wppThreadNum;
  // The core receives the pre-analysis object itself, so PARC_Create must have succeeded before
  // this record is filled, and QZE_Delete takes the core down first.
  c->parcHandle = enc->parc;
  c->memoryManager = enc->memoryManager;
  c->frameQualityCallback = p.frameQualityCallback;
  c->reconFrameCallback = p.reconFrameCallback;
  c->logCallback = p.logCallback;
}

// Builds the pre-analysis creation record, cleared first like the core's. Several values are
// derived from the caller's rather than copied, so the two records do not match field by field.
void FillParcParams(const QZE_EncoderObject* enc, ParcCreateParams* c) {
  const QZE_CreateParams& p = enc->params;
  std::memset(c, 0, sizeof(*c));
  c->channelId = p.channelId;
  c->bitDepth = p.bitDepth;
  c->pixelFormat = p.pixelFormat;
  c->picMaxWidth = p.picMaxWidth;
  c->picMaxHeight = p.picMaxHeight;
  c->picWidth = p.picWidth;
  c->picHeight = p.picHeight;
  // Distance from one intra picture to the next, counting the intra picture itself: an intraPeriod
  // of 500 gives 501, and 0 gives 1.
  c->iFrameDistance = p.intraPeriod + 1;
  c->bframesNum = p.bframesNum;
  c->enableRefBframe = p.enableRefBframe;
  c->rcMode = p.rcParam.rcMode;
  c->isCqp = p.rcParam.rcMode == QZE_RC_CQP ? 1 : 0;
  c->bitRate = p.bitRate;
  c->initQP = p.rcParam.initQP;
  c->minQp = kRcQpLow;
  c->maxQp = kRcQpHigh;
  c->frameThreadNum = p.frameThreadNum;
  // The picture plus its B frames. As bframesNum has to be 0, this is 1.
  c->windowSize = p.bframesNum + 1;
  // Whole frames per second, rounded down: 2997/100 becomes 29, and 1/2 becomes 0. The rate
  // control has a branch for 0 and then reports 0 target bits instead of dividing by it.
  c->frameRate = p.fpsNum / p.fpsDen;
  c->qualitySet = p.qualitySet;
  c->logCallback = p.logCallback;
  c->memoryManager = enc->memoryManager;
}

// Applies the stored control to the encoder's own parameters, the core, pre-analysis and rate
// control. It does no checking, because CheckControl ran before the control was stored. It must
// run between pictures: it changes the picture size that the checks, the copy and the coding steps
// share.
void DoControl(QZE_EncoderObject* enc) {
  const ControlParams& c = enc->pendingControl;
  enc->controlPending = 0;
  // The encoder's own copy has to change too, because CheckStrides and CopyInputData take the
  // picture size from it.
  enc->params.picWidth = c.picWidth;
  enc->params.picHeight = c.picHeight;
  enc->params.bitRate = c.bitRate;
  enc->params.fpsNum = c.frameRateArg;
  Qz265EncoderObject* core = enc->core;
  core->params.bitRate = c.bitRate;
  core->params.fpsNum = c.frameRateArg;
  H265E_SetPictureSize(core, c.picWidth, c.picHeight);
  PARC_ApplyControl(enc->parc, c.picWidth, c.picHeight, c.bitRate, c.frameRateArg, c.crf);
  core->tools.adaptRcModeOn = c.adaptRcModeOn;
  core->tools.skipStaticFrameOn = c.skipStaticFrameOn;
  core->tools.wppThreadAdaptOn = c.wppThreadAdaptOn;
  // Rate control reads its values from the pre-analysis parameters, so this comes after
  // PARC_ApplyControl has been given the new ones. The two calls that follow then restart the rate
  // control from them.
  SetRcCreateParams(enc->parc->rateControl, &enc->parc->params, c.hierarchyRatioMode,
                    c.useOldIframeCrfMode);
  H265ERcInit(enc->parc->rateControl);
  InitRcCrfParams(enc->parc->rateControl);
  // Also taken when the encoder was already in kStateSubmitted. Both states admit pictures, so an
  // encoder that has been running stays usable.
  enc->state = kStateControlled;
}

// Checks a control against the creation limits without changing anything, so a refused control
// leaves the earlier settings, and any control still pending, in force. The ranges hold in every
// rate control mode: bitRate must be 40 to 30000 and crf 12 to 40 even if the mode does not use
// them.
bool CheckControl(const QZE_EncoderObject* enc, const ControlParams* c) {
  QZE_LogCallback log = enc->params.logCallback;
  auto fail = [log]() {
    QZE_LOGE(log, "ControlParams Failed!\n");
    return false;
  };
  const QZE_CreateParams& p = enc->params;
  // The upper bound is the maximum from creation, not the current size, so the picture may shrink
  // and later grow again up to what the buffers hold.
  if (c->picWidth < kMinPicSize || c->picWidth > p.picMaxWidth) {
    QZE_LOGE(log, "ERROR:ControlParams.picWidth[%d] must be in [%d,%d]\n", c->picWidth, kMinPicSize,
             p.picMaxWidth);
    return fail();
  }
  if (c->picWidth % 2 != 0) {
    QZE_LOGE(log, "ERROR: ControlParams.picWidth[%d] can not div by 2\n", c->picWidth);
    return fail();
  }
  if (c->picHeight < kMinPicSize || c->picHeight > p.picMaxHeight) {
    QZE_LOGE(log, "ERROR: ControlParams.picHeight[%d] must be in [%d,%d]\n", c->picHeight,
             kMinPicSize, p.picMaxHeight);
    return fail();
  }
  if (c->picHeight % 2 != 0) {
    QZE_LOGE(log, "ERROR: ControlParams.picHeight[%d] can not div by 2\n", c->picHeight);
    return fail();
  }
  if (c->bitRate < kMinBitRate || c->bitRate > kMaxBitRate) {
    QZE_LOGE(log, "ERROR: ControlParams.bitRate[%d] must be in [%d,%d]\n", c->bitRate, kMinBitRate,
             kMaxBitRate);
    return fail();
  }
  if (c->frameRateArg < 1 || c->frameRateArg > kMaxFrameRate) {
    QZE_LOGE(log, "ERROR: ControlParams.frameRateArg[%d] must be in [%d,%d]\n", c->frameRateArg, 1,
             kMaxFrameRate);
    return fail();
  }
  if (c->adaptRcModeOn > 1) {
    QZE_LOGE(log, "ERROR: ControlParams.adaptRcModeOn[%u] must be in [0,1]\n", c->adaptRcModeOn);
    return fail();
  }
  // The permitted ratio mode depends on the layer count: 0 to 3 with three layers, and 0 with two
  // layers or without hierarchy. A mode of 2 thus passes with temporallayerNum 3 and fails with 2.
  if (p.isHierarchical == 0 || p.temporallayerNum == 0) {
    if (c->hierarchyRatioMode != 0) {
      QZE_LOGE(log, "ERROR: ControlParams.hierarchyRatioMode[%d] must be 0 when isHierarchical is 0!\n",
               c->hierarchyRatioMode);
      return fail();
    }
  } else if (p.temporallayerNum == 3) {
    if (c->hierarchyRatioMode > 3) {
      QZE_LOGE(log, "ERROR: ControlParams.hierarchyRatioMode[%d] must be in[0,3]\n",
               c->hierarchyRatioMode);
      return fail();
    }
  } else if (c->hierarchyRatioMode != 0) {
    QZE_LOGE(log, "ERROR: ControlParams.hierarchyRatioMode[%d] must be 0 when temporallayerNum is 2!\n",
             c->hierarchyRatioMode);
    return fail();
  }
  if (c->skipStaticFrameOn > 1) {
    QZE_LOGE(log, "ERROR: ControlParams.skipStaticFrameOn[%u] must be in [0,1]\n", c->skipStaticFrameOn);
    return fail();
  }
  if (c->useOldIframeCrfMode > 1) {
    QZE_LOGE(log, "ERROR: ControlParams.useOldIframeCrfMode[%u] must be in [0,1]\n",
             c->useOldIframeCrfMode);
    return fail();
  }
  if (c->wppThreadAdaptOn > 1) {
    QZE_LOGE(log, "ERROR: ControlParams.wppThreadAdaptOn[%u] must be in [0,1]\n", c->wppThreadAdaptOn);
    return fail();
  }
  if (c->crf < kMinCrf || c->crf > kMaxCrf) {
    QZE_LOGE(log, "crf[%u] must in[%d, %d]!\n", c->crf, kMinCrf, kMaxCrf);
    return fail();
  }
  return true;
}

// Checks everything in the input record except planes, sizes and strides. It may also write to the
// caller's record, which is why the pointer is not const.
bool CheckEncoderInputData(const QZE_EncoderObject* enc, QZE_InputFrame* in) {
  QZE_LogCallback log = enc->params.logCallback;
  auto fail = [log]() {
    QZE_LOGE(log, "CheckEncoderInputData failed!\n");
    return false;
  };
  const QZE_CreateParams& p = enc->params;
  if (in->isHierarchical > 1) {
    QZE_LOGE(log, "isHierarchical [%d] must in[%d, %d]!\n", in->isHierarchical, 0, 1);
    return fail();
  }
  // Hierarchy and layer count are fixed at creation. A picture has to repeat the same values and
  // cannot switch them on its own.
  if (in->isHierarchical != p.isHierarchical) {
    QZE_LOGE(log, "Frame's isHierarchical %d and Encoder's isHierarchical %d are different, illegal\n",
             in->isHierarchical, p.isHierarchical);
    return fail();
  }
  if (in->temporallayerNum != p.temporallayerNum) {
    QZE_LOGE(log,
             "Frame's temporallayerNum %d and Encoder's temporallayerNum %d are different, illegal\n",
             in->temporallayerNum, p.temporallayerNum);
    return fail();
  }
  if (in->pts < 0) {
    QZE_LOGE(log, "pts %lld are illegal\n", static_cast<long long>(in->pts));
    return fail();
  }
  if (in->dts < 0) {
    QZE_LOGE(log, "dts %lld are illegal\n", static_cast<long long>(in->dts));
    return fail();
  }
  if (in->isForceIdr > 1) {
    QZE_LOGE(log, "isForceIdr [%d] must in[%d, %d]!\n", in->isForceIdr, 0, 1);
    return fail();
  }
  // An encoder without long-term frames ignores the request instead of refusing it: the three
  // fields are cleared in the caller's record and their ranges are not looked at. The later steps
  // then see zeros.
  if (p.maxLTRFrameNum == 0) {
    in->markLTR = 0;
    in->useLTR = 0;
    in->useLTRPoc = 0;
    return true;
  }
  if (in->markLTR < 0 || in->markLTR > 1) {
    QZE_LOGE(log, "markLTR [%d] must in[%d, %d]!\n", in->markLTR, 0, 1);
    return fail();
  }
  if (in->useLTR < 0 || in->useLTR > 1) {
    QZE_LOGE(log, "useLTR [%d] must in[%d, %d]!\n", in->useLTR, 0, 1);
    return fail();
  }
  // The picture order count matters just when a long-term reference is requested, so a negative
  // value is accepted as long as useLTR is 0.
  if (in->useLTR == 1 && in->useLTRPoc < 0) {
    QZE_LOGE(log, "When use LTR, useLTRPoc [%d] must >=0!\n", in->useLTRPoc);
    return fail();
  }
  return true;
}

// A stride that is too short is an error, an unusually long one just a warning. For a width of
// 1920, luma needs at least 1920 and chroma at least 960; above 3840 and 1920 respectively the
// warning is logged and the picture is still taken.
bool CheckStrides(const QZE_EncoderObject* enc, const QZE_InputFrame* in) {
  QZE_LogCallback log = enc->params.logCallback;
  const int32_t w = static_cast<int32_t>(enc->params.picWidth);
  if (in->strideY < w || in->strideU < w / 2 || in->strideV < w / 2) {
    QZE_LOGE(log,
             "Stride value abnormal, please check. StrideY=%d , StrideU=%d , StrideV=%d control_picW= %d\n",
             in->strideY, in->strideU, in->strideV, w);
    QZE_LOGE(log, "CheckEncoderInDataStride failed!\n");
    return false;
  }
  if (in->strideY > 2 * w || in->strideU > w || in->strideV > w) {
    QZE_LOGW(log,
             "Stride value abnormal, please check. Stride Y = %d , Stride U = %d , Stride V = %d picWidth = %d\n",
             in->strideY, in->strideU, in->strideV, w);
  }
  return true;
}

// Copies the three planes into the picture buffer at the current picture size. It depends on
// CheckStrides having run, because the strides are cast to unsigned below and must not be
// negative.
bool CopyInputData(QZE_EncoderObject* enc, QZE_PicBuffer* pic, const QZE_InputFrame* in) {
  QZE_LogCallback log = enc->params.logCallback;
  const int32_t w = static_cast<int32_t>(enc->params.picWidth);
  const int32_t h = static_cast<int32_t>(enc->params.picHeight);
  const uint8_t* planes[3] = {in->planeY, in->planeU, in->planeV};
  const int32_t strides[3] = {in->strideY, in->strideU, in->strideV};
  const uint32_t sizes[3] = {in->pixelSizeY, in->pixelSizeU, in->pixelSizeV};
  // The kernel table is indexed by the type that QZE_InitKernelType selected when QZE_Create ran.
  const CopyPlaneFn copy = g_wrapCopyPlaneKernel[QZE_GetKernelType()][0];
  for (uint32_t p = 0; p < 3; ++p) {
    // Halving is exact, since both the creation rules and CheckControl refuse odd sizes.
    const int32_t rows = p == 0 ? h : h / 2;
    const int32_t cols = p == 0 ? w : w >> 1;
    // Full strides are required for every row, including the last. A 1920x1080 picture with
    // strides 1920 and 960 needs 2073600 bytes of luma and 540 * 960 = 518400 bytes for each
    // chroma plane. The product is formed in 64 bits.
    const uint64_t needed = static_cast<uint64_t>(rows) * static_cast<uint64_t>(strides[p]);
    // Each plane is checked just before its own copy, so a failure on the second or third plane
    // leaves the earlier ones already written into the buffer.
    if (planes[p] == nullptr || sizes[p] < needed) {
      QZE_LOGE(log, "CopyInputData: pixelSize %u of plane %u is not enough!\n", sizes[p], p);
      QZE_LOGE(log, "CopyInputData failed!\n");
      return false;
    }
    copy(pic->origin[p], pic->stride[p], planes[p], strides[p], cols, rows);
  }
  return true;
}

// Hands a filled buffer to pre-analysis, from where the picture can go through the core to the
// caller's callback before PARC_Process returns. `previous` is the state to go back to on failure,
// so that one failed picture does not leave the encoder marked as encoding.
int32_t Submit(QZE_EncoderObject* enc, QZE_InputFrame* in, QZE_PicBuffer* pic, uint8_t previous) {
  QZE_LogCallback log = enc->params.logCallback;
  enc->state = kStateEncoding;
  // Has to precede PARC_Process, which may code the new picture within the call and so replace the
  // results of the last one.
  if (BackupLastFramePreProcessingResult(enc->core, in) != 0) {
    QZE_LOGE(log, "BackupLastFramePreProcessing failed!\n");
    enc->state = previous;
    return QZE_FAIL;
  }
  ParcInputFrame p;
  std::memset(&p, 0, sizeof(p));
  p.markLTR = in->markLTR;
  p.useLTR = in->useLTR;
  p.useLTRPoc = in->useLTRPoc;
  p.picBuffer = pic;
  // Left at 0 here; the type the core codes with is the one pre-analysis puts in its output
  // record.
  p.frameType = 0;
  p.isHierarchical = in->isHierarchical;
  p.temporallayerNum = in->temporallayerNum;
  p.isForceIdr = in->isForceIdr;
  p.pts = in->pts;
  p.frameSeq = static_cast<int32_t>(enc->frameCount);
  if (PARC_Process(enc->parc, &p) != 0) {
    QZE_LOGE(log, "PARC_Process failed!\n");
    enc->state = previous;
    return QZE_FAIL;
  }
  // Counted after success, so a picture that fails does not use up a sequence number: the next one
  // submitted carries the same frameSeq.
  ++enc->frameCount;
  enc->state = kStateSubmitted;
  return QZE_OK;
}

// The steps shared by QZE_CopyInputData and QZE_Process up to the copy.
int32_t AcquireAndCopy(QZE_EncoderObject* enc, QZE_InputFrame* in, QZE_PicBuffer** out) {
  QZE_LogCallback log = enc->params.logCallback;
  if (enc->state < kStateControlled) {
    QZE_LOGE(log, "encoder is not controlled , can't encode frame!\n");
    return QZE_FAIL;
  }
  // Applied before the checks, so the picture is measured against the new size. After a control
  // that changes the size, the very next picture must already have it.
  if (enc->controlPending != 0) DoControl(enc);
  if (!CheckEncoderInputData(enc, in)) return QZE_FAIL;
  if (!CheckStrides(enc, in)) return QZE_FAIL;
  // The buffer leaves the pool here and goes back in H265eOutDone once the picture has been coded.
  auto* pic = static_cast<QZE_PicBuffer*>(QZE_AcquireBuffer(enc->picBufferCtor));
  if (pic == nullptr) {
    QZE_LOGE(log, "Acquire picBuffer failed!\n");
    return QZE_FAIL;
  }
  if (!CopyInputData(enc, pic, in)) return QZE_FAIL;
  *out = pic;
  return QZE_OK;
}

}  // namespace

extern "C" {

// Fills in values that satisfy the creation rules. logCallback, memAlloc, memFree and disableSimd
// are not touched, yet QZE_Create reads them, so the caller has to set them itself.
int32_t QZE_ParamDefault(QZE_CreateParams* params) {
  if (params == nullptr) {
    QZE_LOGE(nullptr, "createParams is NULL!\n");
    return QZE_FAIL;
  }
  params->channelId = 0;
  params->pixelFormat = QZE_YUV420P;
  // Buffers are dimensioned from the maximum, not from the 1920x1080 default picture. A caller
  // that keeps 4096x4096 pays at least 16777216 bytes of luma per picture buffer.
  params->picMaxWidth = kMaxPicDim;
  params->picMaxHeight = kMaxPicDim;
  params->picWidth = 1920;
  params->picHeight = 1080;
  params->bitRate = 2000;
  params->fpsNum = 30;
  params->fpsDen = 1;
  params->isHierarchical = 0;
  params->temporallayerNum = 0;
  params->maxLTRFrameNum = 0;
  params->enableAdaptiveLTR = 0;
  params->enableSceneCutIntra = 1;
  params->rcParam.rcMode = QZE_RC_CBR;
  params->rcParam.initQP = 18;
  params->bitDepth = QZE_8BIT_DEPTH;
  params->intraPeriod = 500;
  params->bframesNum = 0;
  params->enableRefBframe = 0;
  params->frameThreadNum = 1;
  params->wppThreadNum = 1;
  params->qualitySet = QZE_QUALITY_SET_2;
  params->profile = QZE_H265E_PROFILE_MAIN;
  params->enableSAO = 1;
  params->logLevel = 1;
  params->frameQualityCallback = nullptr;
  params->reconFrameCallback = nullptr;
  return QZE_OK;
}

// Tears down in dependency order and keeps going after a failed step, so one failure does not
// prevent the others. QZE_Create also uses it to undo a partial creation, which is why the
// components are tested for null. Apart from the early refusals, the handle is cleared even when
// QZE_FAIL is returned.
int32_t QZE_Delete(QZE_Handle* handle) {
  if (handle == nullptr || *handle == nullptr) {
    QZE_LOGE(nullptr, "encoderHandle is NULL!\n");
    return QZE_FAIL;
  }
  QZE_EncoderObject* enc = *handle;
  // Copied to a local because the encoder object is gone after QZE_FreeMemory, while a failure of
  // that call still has to be logged.
  QZE_LogCallback log = enc->params.logCallback;
  if (enc->state == kStateEncoding) {
    QZE_LOGE(log, "now is encoding, cannot be deleted!\n");
    return QZE_FAIL;
  }
  enc->state = kStateNone;
  int32_t result = QZE_OK;
  if (enc->core != nullptr && H265E_Delete(enc->core) != 0) {
    QZE_LOGE(log, "H265E_Delete failed!\n");
    result = QZE_FAIL;
  }
  if (enc->parc != nullptr && PARC_Delete(enc->parc) != 0) {
    QZE_LOGE(log, "PARC_Delete failed!\n");
    result = QZE_FAIL;
  }
  QZE_DestroyBufferCtor(enc->picBufferCtor);
  // Comes last: the components, the buffer constructor and the encoder object itself were built on
  // this manager.
  if (QZE_FreeMemory(enc->memoryManager, log) != 0) {
    QZE_LOGE(log, "QZE_FreeMemory failed!\n");
    result = QZE_FAIL;
  }
  *handle = nullptr;
  return result;
}

// Builds the encoder in steps and publishes the handle at the very end. The handle is cleared
// early, so after any later failure the caller finds null in it. Result codes of the memory
// manager, pre-analysis and the core are passed on as they are, which keeps QZE_NO_MEMORY
// distinguishable from QZE_FAIL.
int32_t QZE_Create(QZE_Handle* handle, const QZE_CreateParams* params) {
  // Selects the kernels before a component is created that could use them. It runs ahead of the
  // parameter checks, so even a creation that is then refused has made the selection. It takes no
  // encoder, so the choice is not held per handle.
  if (params != nullptr) QZE_InitKernelType(params->disableSimd);
  if (handle == nullptr) {
    QZE_LOGE(nullptr, "encoderHandle is NULL!\n");
    return QZE_FAIL;
  }
  *handle = nullptr;
  if (params == nullptr) {
    QZE_LOGE(nullptr, "createParams is NULL!\n");
    return QZE_FAIL;
  }
  QZE_LogCallback log = params->logCallback;
  if (!CheckCreateParams(params)) return QZE_FAIL;
  // Set after the rules have confirmed a level of at most 4. Like the kernel type it is not tied
  // to a handle.
  QZE_SetLogLevel(static_cast<int32_t>(params->logLevel));
  QZE_LOGD(log, "picMaxWidth is %d\n", params->picMaxWidth);
  QZE_LOGD(log, "picMaxHeight is %d\n", params->picMaxHeight);
  QZE_LOGD(log, "qualitySet is %d\n", params->qualitySet);
  QZE_LOGD(log, "wppThreadNum is %d\n", params->wppThreadNum);

  QZE_MemoryManager* manager = nullptr;
  const int32_t mm = QZE_InitMemoryManager(&manager, params->channelId, params->memAlloc,
                                           params->memFree, log);
  if (mm != 0) {
    QZE_LOGE(log, "InitMemoryManager failed!\n");
    QZE_LOGE(log, "CreateEncoderObject failed!\n");
    return mm;
  }
  void* block = QZE_MemAllocZero(manager, sizeof(QZE_EncoderObject), log);
  if (block == nullptr) {
    QZE_LOGE(log, "malloc %s failed!", "QZE_EncoderObject");
    QZE_FreeMemory(manager, log);
    QZE_LOGE(log, "CreateEncoderObject failed!\n");
    return QZE_NO_MEMORY;
  }
  // Value initialisation leaves the component pointers null and the state at kStateNone.
  // QZE_Delete depends on both when `abandon` runs it on a half-built encoder.
  auto* enc = new (block) QZE_EncoderObject();
  enc->memoryManager = manager;
  enc->params = *params;
  QZE_Handle h = enc;
  // Undoes a partial creation through a local handle, so the caller's stays null, and returns the
  // code of the step that failed rather than that of the clean-up.
  auto abandon = [&](int32_t rc) {
    QZE_LOGE(log, "CreateEncoderObject failed!\n");
    if (QZE_Delete(&h) != 0) QZE_LOGE(log, "QZE_Delete failed!\n");
    return rc;
  };

  ParcCreateParams pp;
  FillParcParams(enc, &pp);
  int32_t rc = PARC_Create(&enc->parc, &pp);
  if (rc != 0) {
    QZE_LOGE(log, "PARC_Create failed!\n");
    return abandon(rc);
  }
  H265E_CreateParams cp;
  FillCoreParams(enc, &cp);
  rc = H265E_Create(&enc->core, &cp);
  if (rc != 0) {
    QZE_LOGE(log, "H265E_Create failed!\n");
    return abandon(rc);
  }
  for (uint32_t p = 0; p < 3; ++p) {
    enc->shiftX[p] = QZE_GetPlaneScaleShfit(p, params->pixelFormat, 1);
    enc->shiftY[p] = QZE_GetPlaneScaleShfit(p, params->pixelFormat, 0);
  }
  // The width is rounded to 8, gets a margin on both sides, and the sum is rounded to 64. The row
  // count below needs just the first two steps.
  enc->lumaStride = AlignUp(AlignUp(static_cast<int32_t>(params->picMaxWidth), kSizeAlign) + 2 * kPicMargin,
                            kStrideAlign);
  enc->lumaRows = AlignUp(static_cast<int32_t>(params->picMaxHeight), kSizeAlign) + 2 * kPicMargin;
  enc->picBufferCtor = QZE_CreateBufferCtor(CreatNewPicBuffer, enc, static_cast<int32_t>(params->frameThreadNum));
  if (enc->picBufferCtor == nullptr) {
    QZE_LOGE(log, "PictureBufferCtor create failed!\n");
    return abandon(QZE_NO_MEMORY);
  }
  enc->frameCount = 0;
  // Both output callbacks are connected after the buffer constructor exists, because the chain
  // they form ends in H265eOutDone returning a buffer to it.
  if (PARC_RegisterOutCallBack(enc->parc, enc, ParcOutDone) != 0) {
    QZE_LOGE(log, "PARC_RegisterOutCallBack failed!\n");
    QZE_LOGE(log, "ConnectComponent failed!\n");
    return abandon(QZE_FAIL);
  }
  if (H265E_RegisterOutCallBack(enc->core, enc, H265eOutDone) != 0) {
    QZE_LOGE(log, "H265E_RegisterOutCallBack failed!\n");
    QZE_LOGE(log, "ConnectComponent failed!\n");
    return abandon(QZE_FAIL);
  }
  // Up to this point the state was kStateNone, which QZE_Control refuses. From here the encoder
  // waits for its first control and does not accept pictures yet.
  enc->state = kStateCreated;
  *handle = enc;
  return QZE_OK;
}

// Stores the function and its user pointer as a pair; a second call replaces both. A null
// userHandle is refused, so a caller with no context still has to pass some non-null pointer.
int32_t QZE_RegisterEncodeDoneCallback(QZE_Handle handle, void* userHandle,
                                       QZE_EncodeDoneCallback func) {
  if (handle == nullptr) {
    QZE_LOGE(nullptr, "encoderHandle is NULL!\n");
    return QZE_FAIL;
  }
  if (userHandle == nullptr) {
    QZE_LOGE(handle->params.logCallback, "outHandle is NULL!\n");
    return QZE_FAIL;
  }
  if (func == nullptr) {
    QZE_LOGE(handle->params.logCallback, "func is NULL!\n");
    return QZE_FAIL;
  }
  handle->userHandle = userHandle;
  handle->doneCallback = func;
  return QZE_OK;
}

// Validates and stores a control. On an encoder that has been controlled before, it takes effect
// with the next picture, so it may also be called from the encode-done callback without disturbing
// the picture in progress.
int32_t QZE_Control(QZE_Handle handle, const ControlParams* ctrlParam) {
  if (handle == nullptr) {
    QZE_LOGE(nullptr, "encoderHandle is NULL!\n");
    return QZE_FAIL;
  }
  QZE_LogCallback log = handle->params.logCallback;
  if (ctrlParam == nullptr) {
    QZE_LOGE(log, "ctrlParam is NULL!\n");
    return QZE_FAIL;
  }
  if (handle->state == kStateNone) {
    QZE_LOGE(log, "encoder is not be created, cannot be control!\n");
    return QZE_FAIL;
  }
  if (!CheckControl(handle, ctrlParam)) return QZE_FAIL;
  handle->pendingControl = *ctrlParam;
  handle->controlPending = 1;
  // The first control cannot wait for a picture: AcquireAndCopy refuses an uncontrolled encoder
  // before it gets to its own DoControl, so the encoder would never leave kStateCreated.
  if (handle->state == kStateCreated) DoControl(handle);
  return QZE_OK;
}

// First half of a two-step submission; QZE_ProcessV2 is the second and expects the buffer returned
// here. On failure *picBuffer is not written.
int32_t QZE_CopyInputData(QZE_Handle handle, QZE_InputFrame* inputData, QZE_PicBuffer** picBuffer) {
  if (handle == nullptr) {
    QZE_LOGE(nullptr, "encoderHandle is NULL!\n");
    return QZE_FAIL;
  }
  if (inputData == nullptr || picBuffer == nullptr) {
    QZE_LOGE(handle->params.logCallback, "inputData is NULL!\n");
    return QZE_FAIL;
  }
  return AcquireAndCopy(handle, inputData, picBuffer);
}

// Second half of the two-step submission. The frame checks are not repeated, and the first half
// may have cleared the long-term fields in the input record, so the same record should be passed
// to both calls.
int32_t QZE_ProcessV2(QZE_Handle handle, QZE_InputFrame* inputData, QZE_PicBuffer* picBuffer) {
  if (handle == nullptr) {
    QZE_LOGE(nullptr, "encoderHandle is NULL!\n");
    return QZE_FAIL;
  }
  QZE_LogCallback log = handle->params.logCallback;
  if (handle->state < kStateControlled) {
    QZE_LOGE(log, "encoder is not controlled , can't encode frame!\n");
    return QZE_FAIL;
  }
  if (inputData == nullptr || picBuffer == nullptr) {
    QZE_LOGE(log, "inputData is NULL!\n");
    return QZE_FAIL;
  }
  // Done before the state is read for Submit, so a failed picture falls back to the state the
  // control has set.
  if (handle->controlPending != 0) DoControl(handle);
  return Submit(handle, inputData, picBuffer, handle->state);
}

// Check, copy and submission in one call. The result covers the whole path: a failure in the core
// comes back through ParcOutDone and PARC_Process.
int32_t QZE_Process(QZE_Handle handle, QZE_InputFrame* inputData) {
  if (handle == nullptr) {
    QZE_LOGE(nullptr, "encoderHandle is NULL!\n");
    return QZE_FAIL;
  }
  if (inputData == nullptr) {
    QZE_LOGE(handle->params.logCallback, "inputData is NULL!\n");
    return QZE_FAIL;
  }
  const uint8_t previous = handle->state;
  QZE_PicBuffer* pic = nullptr;
  if (AcquireAndCopy(handle, inputData, &pic) != 0) return QZE_FAIL;
  return Submit(handle, inputData, pic, previous < kStateControlled ? static_cast<uint8_t>(kStateControlled) : previous);
}

// Passes the request to pre-analysis alone; the core is reached, if at all, through the pictures
// pre-analysis hands on. No state is checked or changed.
int32_t QZE_Flush(QZE_Handle handle) {
  if (handle == nullptr) {
    QZE_LOGE(nullptr, "encoderHandle is NULL!\n");
    return QZE_FAIL;
  }
  if (PARC_Flush(handle->parc) != 0) {
    QZE_LOGE(handle->params.logCallback, "PARC_Flush failed!\n");
    return QZE_FAIL;
  }
  return QZE_OK;
}

// Fills outData and leaves the other fields of the caller's record as they were, so they should
// not be read as results.
int32_t QZE_GetHeader(QZE_Handle handle, QZE_OutputFrame* outputData) {
  if (handle == nullptr) {
    QZE_LOGE(nullptr, "encoderHandle is NULL!\n");
    return QZE_FAIL;
  }
  QZE_LogCallback log = handle->params.logCallback;
  if (outputData == nullptr) {
    QZE_LOGE(log, "outputData is NULL!\n");
    return QZE_FAIL;
  }
  if (H265E_GetHeader(handle->core, &outputData->outData) != 0) {
    QZE_LOGE(log, "H265E_GetHeader failed!\n");
    return QZE_FAIL;
  }
  return QZE_OK;
}

int32_t QZE_GetVersion(QZE_VersionInfo* encoderVersion) {
  if (encoderVersion == nullptr) {
    QZE_LOGE(nullptr, "encoderVersion is NULL!\n");
    return QZE_FAIL;
  }
  QZE_VersionInfo v;
  std::memset(&v, 0, sizeof(v));
  // The record was zeroed and the copy stops one byte short of the array, so the text stays
  // terminated even if it has to be cut.
  std::strncpy(v.CodecVersion, "LOG-Zorvia Video II 5.0.3 Qzscreen Encode 1.0", sizeof(v.CodecVersion) - 1);
  // Time first, then date, of the compilation of this source file, so the text differs from build
  // to build.
  std::strncpy(v.ReleaseTime, __TIME__ "  " __DATE__, sizeof(v.ReleaseTime) - 1);
  v.uiCompileVersion = 4;
  std::memcpy(encoderVersion, &v, sizeof(v));
  return QZE_OK;
}

}  // extern "C"

// Lends the core for inspection: the encoder still owns it, and the pointer is dead after
// QZE_Delete.
qze::Qz265EncoderObject* QZE_CoreForTesting(QZE_Handle handle) {
  return handle == nullptr ? nullptr : handle->core;
}
