/*
 * Carries pictures from submission to the output callback and answers the QP and statistics calls
 * made for them. PARC_Process puts each picture in a pooled buffer and on the input queue;
 * AnalysisProcess moves the queue into the analysis window, has the first group typed and outputs
 * it. An output picture's buffer then sits in the frame-data list until a later picture takes its
 * place. PARC_GetFrameInfo and PARC_SetFrameInfo look it up there by sequence number, and the
 * reported statistics make the buffer reusable. A callback must therefore be registered before the
 * first output, and each coded picture's size reported before the list needs its slot.
 */
#include <algorithm>
#include <cstring>

#include "codecs/screen_encoder/preanalysis_ratecontrol/parc.h"
#include "codecs/screen_encoder/qze_codes.h"
#include "support/securec/securec.h"

namespace qze {

namespace {

// One byte per 16x16 block, with each dimension rounded up to whole 64-sample blocks of four
// entries a side. For 1920x1080 that is (30 * 4) * (17 * 4) = 8160 bytes.
uint32_t MapBytes(const ParcCreateParams& p) {
  return ((p.picMaxWidth + 63) / 64 * 4) * ((p.picMaxHeight + 63) / 64 * 4);
}

// Creation function of the buffer pool. The QP maps are sized from the maximum picture size, not
// the current one, so a buffer serves any picture size up to that maximum without reallocation.
void* CreateAnalysisFrameBuffer(void* user) {
  PreAnalysisRateControlObject* parc = static_cast<PreAnalysisRateControlObject*>(user);
  QZE_LogCallback log = parc->params.logCallback;
  auto* frame = static_cast<AnalysisFrameBuffer*>(
      QZE_MemAllocZero(parc->memoryManager, sizeof(AnalysisFrameBuffer), log));
  if (frame == nullptr) {
    QZE_LOGE(log, "malloc %s failed!", "AnalysisFrameBuffer");
    return nullptr;
  }
  const uint32_t bytes = MapBytes(parc->params);
  frame->frameQpInfo.blockQpMap =
      static_cast<int8_t*>(QZE_MemAllocZero(parc->memoryManager, bytes, log));
  frame->frameQpInfo.staticBlockQpMap =
      static_cast<int8_t*>(QZE_MemAllocZero(parc->memoryManager, bytes, log));
  frame->frameQpInfo.isSkinCu =
      static_cast<uint8_t*>(QZE_MemAllocZero(parc->memoryManager, bytes, log));
  if (frame->frameQpInfo.blockQpMap == nullptr) {
    QZE_LOGE(log, "malloc %s failed!", "blockQpMap");
    return nullptr;
  }
  if (frame->frameQpInfo.staticBlockQpMap == nullptr) {
    QZE_LOGE(log, "malloc %s failed!", "staticBlockQpMap");
    return nullptr;
  }
  if (frame->frameQpInfo.isSkinCu == nullptr) {
    QZE_LOGE(log, "malloc %s failed!", "isSkinCu");
    return nullptr;
  }
  return frame;
}

void CopyInfoToAnalysisFrame(AnalysisFrameBuffer* frame, const ParcInputFrame* in) {
  frame->markLTR = in->markLTR;
  frame->useLTR = in->useLTR;
  frame->useLTRPoc = in->useLTRPoc;
  frame->picBuffer = in->picBuffer;
  frame->frameType = in->frameType;
  frame->isHierarchical = in->isHierarchical;
  frame->temporallayerNum = in->temporallayerNum;
  frame->isForceIdr = in->isForceIdr;
  frame->pts = in->pts;
  frame->frameSeq = in->frameSeq;
  // A pooled buffer may have served an earlier picture. A stale end mark would make
  // OutputAnalysisFrame cut the group short, because InsertBrefFrame never clears it.
  frame->isGroupEnd = 0;
}

// An intra picture forms a group of its own: the end mark makes OutputAnalysisFrame stop right
// after it.
void MakeIntra(AnalysisFrameBuffer* f, int32_t codingOrder) {
  f->frameType = kParcFrameI;
  f->codingOrder = codingOrder;
  f->temporalDepth = 0;
  f->isRefFrame = 1;
  f->isGroupEnd = 1;
}

// Types the window positions a .. b - 1 as a B-pyramid, the middle first.
void InsertBrefFrame(PreAnalysisRateControlObject* parc, int32_t a, int32_t b, int32_t depth,
                     int32_t* nextOrder) {
  // Coding order is handed out parent first: a middle picture is numbered before the two halves
  // that lie around it. With a = 0, b = 3, depth 1 and *nextOrder = 11, position 1 gets order 11
  // as a reference, then positions 0 and 2 get 12 and 13 at depth 2.
  AnalysisFrameBuffer** w = parc->analysisWindow;
  if (b - a >= 3 && depth < static_cast<int32_t>(parc->maxBDepth)) {
    const int32_t m = a + (b - a) / 2;
    w[m]->frameType = kParcFrameB;
    w[m]->isRefFrame = 1;
    w[m]->temporalDepth = depth;
    w[m]->codingOrder = (*nextOrder)++;
    InsertBrefFrame(parc, a, m, depth + 1, nextOrder);
    InsertBrefFrame(parc, m + 1, b, depth + 1, nextOrder);
    return;
  }
  // Ranges shorter than three, or at the depth limit, become non-reference B pictures in display
  // order. An empty range, as when the group is a lone P picture, does nothing.
  for (int32_t i = a; i < b; ++i) {
    w[i]->frameType = kParcFrameB;
    w[i]->isRefFrame = 0;
    w[i]->temporalDepth = depth;
    w[i]->codingOrder = (*nextOrder)++;
  }
}

// Decides the types of one group starting at window[0], which must exist. The frame type copied
// from the input is overwritten for every picture of that group; pictures behind the group stay
// untouched until they reach the front.
void TemporalAnalysisProcess(PreAnalysisRateControlObject* parc) {
  AnalysisFrameBuffer** w = parc->analysisWindow;
  const int32_t d = w[0]->frameSeq;
  const int32_t n = static_cast<int32_t>(parc->windowCount);
  if (d == 0) {
    MakeIntra(w[0], d);
    parc->lastIFrameSeq = 0;
    return;
  }
  // k is the window position of the P picture that closes the group; the positions before it
  // become B pictures. It is capped at n - 1 because a flush may run on a partly filled window.
  int32_t k = std::min(static_cast<int32_t>(parc->params.bframesNum), n - 1);
  const int32_t distance = static_cast<int32_t>(parc->params.iFrameDistance);
  if (d + k - parc->lastIFrameSeq >= distance) {
    const int32_t r = distance + parc->lastIFrameSeq - d;
    if (r <= 0) {
      MakeIntra(w[0], d);
      parc->lastIFrameSeq = d;
      return;
    }
    k = r - 1;
  }
  w[k]->frameType = kParcFrameP;
  // The closing P is coded before the B pictures that precede it in display order, so it takes the
  // group's first number and the B pictures continue from d + 1.
  w[k]->codingOrder = d;
  w[k]->temporalDepth = 0;
  w[k]->isRefFrame = 1;
  w[k]->isGroupEnd = 1;
  int32_t nextOrder = d + 1;
  InsertBrefFrame(parc, 0, k, 1, &nextOrder);
}

// Appends a picture to the frame-data list, recycling the oldest entry once the list is full. That
// is refused while the oldest has no statistics, since the core may still ask about it. Returns 0
// on success and 1 on refusal.
int32_t PushAnalysisFrameToDataMangeCtx(PreAnalysisRateControlObject* parc,
                                        AnalysisFrameBuffer* frame) {
  QZE_PthreadMutexLock(&parc->mutex);
  if (parc->frameDataCount < parc->frameDataCapacity) {
    parc->frameDataList[parc->frameDataCount++] = frame;
    QZE_PthreadMutexUnLock(&parc->mutex);
    return 0;
  }
  if (parc->frameDataList[0]->hasEncStat == 0) {
    QZE_PthreadMutexUnLock(&parc->mutex);
    QZE_LOGE(parc->params.logCallback, "PushAnalysisFrameToDataMangeCtx failed!\n");
    return 1;
  }
  QZE_ReturnBuffer(parc->analysisFrameBufferCtor, parc->frameDataList[0]);
  // Shifting down keeps the list in output order, which FindAnalysisFrameBySeq relies on for its
  // index arithmetic.
  for (uint32_t i = 1; i < parc->frameDataCount; ++i) {
    parc->frameDataList[i - 1] = parc->frameDataList[i];
  }
  parc->frameDataList[parc->frameDataCount - 1] = frame;
  QZE_PthreadMutexUnLock(&parc->mutex);
  return 0;
}

// Outputs the pictures from the front of the window up to and including the group end, in display
// order rather than coding order. The output record lives on the stack, so the callback has to
// copy whatever it keeps.
int32_t OutputAnalysisFrame(PreAnalysisRateControlObject* parc) {
  uint32_t used = 0;
  for (uint32_t i = 0; i < parc->windowCount; ++i) {
    AnalysisFrameBuffer* f = parc->analysisWindow[i];
    ParcOutputFrame out;
    out.markLTR = f->markLTR;
    out.useLTR = f->useLTR;
    out.useLTRPoc = f->useLTRPoc;
    out.picBuffer = f->picBuffer;
    out.frameType = f->frameType;
    out.isHierarchical = f->isHierarchical;
    out.temporallayerNum = f->temporallayerNum;
    out.isForceIdr = f->isForceIdr;
    out.pts = f->pts;
    out.dts = f->pts;
    out.frameSeq = f->frameSeq;
    out.codingOrder = f->codingOrder;
    out.isRefFrame = f->isRefFrame;
    out.temporalDepth = f->temporalDepth;
    // The picture must be in the list before the callback runs, because the core asks for its QP
    // from inside that call. The mutex is released by then, so those lookups can take it.
    if (PushAnalysisFrameToDataMangeCtx(parc, f) != 0) return 1;
    if (parc->outFunc == nullptr || parc->outFunc(0, parc->outHandle, &out) != 0) {
      QZE_LOGE(parc->params.logCallback, "Call parc output function failed!\n");
      // The picture is gone: it leaves the window, and its frame data may
      // be recycled, so that the pictures after it are analysed and coded.
      QZE_PthreadMutexLock(&parc->mutex);
      f->hasEncStat = 1;
      QZE_PthreadMutexUnLock(&parc->mutex);
      for (uint32_t k = i + 1; k < parc->windowCount; ++k) parc->analysisWindow[k - i - 1] = parc->analysisWindow[k];
      parc->windowCount -= i + 1;
      return 1;
    }
    used = i + 1;
    if (f->isGroupEnd != 0) break;
  }
  // Pictures behind the group end move to the front and start the next group.
  for (uint32_t i = used; i < parc->windowCount; ++i) {
    parc->analysisWindow[i - used] = parc->analysisWindow[i];
  }
  parc->windowCount -= used;
  return 0;
}

// Handles at most one group per call. Without flush it waits for a full window, so that the group
// is chosen with all the lookahead there is; with flush it works on whatever is left.
int32_t AnalysisProcess(PreAnalysisRateControlObject* parc, bool flush) {
  while (QZE_QueueSize(parc->parcInFrameQueue) > 0 && parc->windowCount < parc->windowCapacity) {
    parc->analysisWindow[parc->windowCount++] =
        static_cast<AnalysisFrameBuffer*>(QZE_QueuePop(parc->parcInFrameQueue));
  }
  if (!flush && parc->windowCount < parc->windowCapacity) return 0;
  if (parc->windowCount == 0) return 0;
  TemporalAnalysisProcess(parc);
  if (OutputAnalysisFrame(parc) != 0) {
    QZE_LOGE(parc->params.logCallback, "OutputAnalysisFrame failed!\n");
    return 1;
  }
  return 0;
}

// Returns null when the list is empty or the number lies outside it. The pointer is used after the
// mutex is released.
AnalysisFrameBuffer* FindAnalysisFrameBySeq(PreAnalysisRateControlObject* parc, int32_t frameSeq) {
  QZE_PthreadMutexLock(&parc->mutex);
  AnalysisFrameBuffer* found = nullptr;
  if (parc->frameDataCount > 0) {
    // Sequence numbers in the list are expected to be consecutive, so the distance from the first
    // entry is the index: with 7 in front, 7 gives index 0 and 8 gives 1. The 64-bit difference
    // cannot overflow.
    const int64_t i = static_cast<int64_t>(frameSeq) - parc->frameDataList[0]->frameSeq;
    if (i >= 0 && i < parc->frameDataCount) found = parc->frameDataList[i];
  }
  QZE_PthreadMutexUnLock(&parc->mutex);
  return found;
}

}  // namespace

int32_t PARC_Create(PreAnalysisRateControlObject** handle, const ParcCreateParams* params) {
  if (handle == nullptr) {
    QZE_LOGE(nullptr, "handle is NULL!\n");
    return QZE_FAIL;
  }
  if (params == nullptr) {
    QZE_LOGE(nullptr, "createParams is NULL!\n");
    return QZE_FAIL;
  }
  QZE_LogCallback log = params->logCallback;
  auto* parc = static_cast<PreAnalysisRateControlObject*>(
      QZE_MemAllocZero(params->memoryManager, sizeof(PreAnalysisRateControlObject), log));
  if (parc == nullptr) {
    QZE_LOGE(log, "malloc %s failed!", "PreAnalysisRateControlObject");
    return QZE_NO_MEMORY;
  }
  *handle = parc;
  if (memcpy_s(&parc->params, sizeof(parc->params), params, sizeof(*params)) != 0) {
    QZE_LOGE(log, "Memcpy parc createParams failed!\n");
    return QZE_FAIL;
  }
  parc->memoryManager = params->memoryManager;
  parc->receivedFrameNum = 0;
  // InsertBrefFrame splits a range only while its depth is below this limit. A limit of 1 gives
  // flat, non-reference B pictures; 3 allows reference B pictures at depths 1 and 2.
  parc->maxBDepth = params->enableRefBframe != 0 ? 3 : 1;
  parc->windowCapacity = params->windowSize;
  parc->windowCount = 0;
  parc->analysisWindow = static_cast<AnalysisFrameBuffer**>(QZE_MemAllocZero(
      parc->memoryManager, sizeof(AnalysisFrameBuffer*) * params->windowSize, log));
  if (parc->analysisWindow == nullptr) {
    QZE_LOGE(log, "malloc %s failed!", "analysisWindow");
    return QZE_NO_MEMORY;
  }
  // CreateAnalysisFrameBuffer reads parc->params and parc->memoryManager, so both have to be
  // filled in before the pool is made.
  parc->analysisFrameBufferCtor = QZE_CreateBufferCtor(
      CreateAnalysisFrameBuffer, parc, static_cast<int32_t>(params->windowSize));
  if (parc->analysisFrameBufferCtor == nullptr) {
    QZE_LOGE(log, "analysisFrameBufferCtor create failed!\n");
    return QZE_NO_MEMORY;
  }
  parc->parcInFrameQueue = QZE_CreateQueue(static_cast<int32_t>(params->windowSize));
  if (parc->parcInFrameQueue == nullptr) {
    QZE_LOGE(log, "parcInFrameQueue create failed!\n");
    return QZE_NO_MEMORY;
  }
  parc->frameDataCount = 0;
  // With a single slot, a picture's statistics must have arrived before the next picture can be
  // output.
  parc->frameDataCapacity = 1;
  parc->frameDataList = static_cast<AnalysisFrameBuffer**>(
      QZE_MemAllocZero(parc->memoryManager, sizeof(AnalysisFrameBuffer*), log));
  if (parc->frameDataList == nullptr) {
    QZE_LOGE(log, "malloc %s failed!", "frameDataList");
    return QZE_NO_MEMORY;
  }
  const int32_t rc = CreateRateContextObject(&parc->rateControl, parc->memoryManager, log);
  if (rc != 0) {
    QZE_LOGE(log, "CreateRateContextObject failed!\n");
    return rc;
  }
  if (QZE_PthreadMutexInit(&parc->mutex) != 0) return QZE_FAIL;
  return QZE_OK;
}

// Until this has succeeded, outFunc is null and OutputAnalysisFrame treats each output as failed,
// dropping the picture.
int32_t PARC_RegisterOutCallBack(PreAnalysisRateControlObject* parc, void* outHandle,
                                 ParcOutFunc func) {
  if (parc == nullptr) {
    QZE_LOGE(nullptr, "handle is NULL!\n");
    return QZE_FAIL;
  }
  if (outHandle == nullptr) {
    QZE_LOGE(nullptr, "outHandle is NULL!\n");
    return QZE_FAIL;
  }
  if (func == nullptr) {
    QZE_LOGE(nullptr, "func is NULL!\n");
    return QZE_FAIL;
  }
  parc->outHandle = outHandle;
  parc->outFunc = func;
  return QZE_OK;
}

int32_t PARC_Process(PreAnalysisRateControlObject* parc, const ParcInputFrame* input) {
  if (parc == nullptr) {
    QZE_LOGE(nullptr, "handle is NULL!\n");
    return QZE_FAIL;
  }
  QZE_LogCallback log = parc->params.logCallback;
  if (input == nullptr) {
    QZE_LOGE(log, "inputData is NULL!\n");
    return QZE_FAIL;
  }
  auto* frame = static_cast<AnalysisFrameBuffer*>(QZE_AcquireBuffer(parc->analysisFrameBufferCtor));
  if (frame == nullptr) {
    QZE_LOGE(log, "Acquire analysis frame failed!\n");
    return QZE_FAIL;
  }
  CopyInfoToAnalysisFrame(frame, input);
  if (QZE_QueuePush(parc->parcInFrameQueue, frame) != 0) {
    // A buffer that never reached the queue has no other owner, so it goes straight back to the
    // pool.
    QZE_ReturnBuffer(parc->analysisFrameBufferCtor, frame);
    QZE_LOGE(log, "parcInFrameQueue push failed!\n");
    return QZE_FAIL;
  }
  ++parc->receivedFrameNum;
  // The first windowSize - 1 pictures are only collected. With a window of 4, the first three
  // calls return QZE_OK without any output.
  if (parc->receivedFrameNum < parc->params.windowSize) return QZE_OK;
  if (AnalysisProcess(parc, false) != 0) {
    QZE_LOGE(log, "AnalysisProcess failed!\n");
    return QZE_FAIL;
  }
  return QZE_OK;
}

int32_t PARC_Flush(PreAnalysisRateControlObject* parc) {
  if (parc == nullptr) {
    QZE_LOGE(nullptr, "handle is NULL!\n");
    return QZE_FAIL;
  }
  // Each successful round outputs a whole group, at least one picture, so the loop ends once
  // window and queue are empty.
  while (parc->windowCount > 0 || QZE_QueueSize(parc->parcInFrameQueue) > 0) {
    if (AnalysisProcess(parc, true) != 0) {
      QZE_LOGE(parc->params.logCallback, "AnalysisProcess failed!\n");
      return QZE_FAIL;
    }
  }
  return QZE_OK;
}

int32_t PARC_Delete(PreAnalysisRateControlObject* parc) {
  if (parc == nullptr) {
    QZE_LOGE(nullptr, "handle is NULL!\n");
    return QZE_FAIL;
  }
  // Buffers still in the window go back before the pool that owns them is destroyed.
  for (uint32_t i = 0; i < parc->windowCount; ++i) {
    QZE_ReturnBuffer(parc->analysisFrameBufferCtor, parc->analysisWindow[i]);
  }
  parc->windowCount = 0;
  QZE_DestroyBufferCtor(parc->analysisFrameBufferCtor);
  parc->analysisFrameBufferCtor = nullptr;
  QZE_DestroyQueue(parc->parcInFrameQueue);
  parc->parcInFrameQueue = nullptr;
  QZE_PthreadMutexDestroy(&parc->mutex);
  if (DeleteRateContextObject(parc->rateControl) != 0) {
    QZE_LOGE(parc->params.logCallback, "DeleteRateContextObject failed!\n");
    return QZE_FAIL;
  }
  return QZE_OK;
}

int32_t PARC_GetFrameInfo(PreAnalysisRateControlObject* parc, int32_t infoType, void* infoData,
                          int32_t frameSeq, FrameEncCtx* frameCtx) {
  if (parc == nullptr) {
    QZE_LOGE(nullptr, "handle is NULL!\n");
    return QZE_FAIL;
  }
  QZE_LogCallback log = parc->params.logCallback;
  if (infoData == nullptr) {
    QZE_LOGE(log, "infoData is NULL!\n");
    return QZE_FAIL;
  }
  if (infoType != kParcInfoQp) {
    QZE_LOGE(log, "infoType %d is invalid!\n", infoType);
    return QZE_FAIL;
  }
  AnalysisFrameBuffer* frame = FindAnalysisFrameBySeq(parc, frameSeq);
  if (frame == nullptr) {
    QZE_LOGE(log, "can not find frame with frameSeq %d\n", frameSeq);
    return QZE_FAIL;
  }
  // temporalId counts from 1 while the layer index counts from 0. Without a frame context the
  // picture is taken as layer 0.
  frame->temporalLayerIdx = frameCtx != nullptr ? static_cast<uint32_t>(frameCtx->temporalId - 1) : 0;
  if (GetFrameQpInfo(parc->rateControl, frame, frameCtx) != 0) {
    QZE_LOGE(log, "GetFrameQpInfo failed!\n");
    return QZE_FAIL;
  }
  FrameQpInfo& info = frame->frameQpInfo;
  // With a fixed QP the block-level steps are skipped. Otherwise the mode fields are set first,
  // then the thresholds, then the block QPs.
  if (parc->rateControl->isFixedQp != 0) {
    info.isFixedQp = 1;
  } else {
    info.rcMode = static_cast<int32_t>(parc->rateControl->rcMode);
    info.cuQpAdaptOn = 1;
    info.skinQpOn = parc->params.qualitySet == 2 ? 1 : 0;
    info.isFixedQp = 0;
    if (GetQpThreshInfo(parc->rateControl, frame, frameCtx) != 0) {
      QZE_LOGE(log, "GetQpThreshInfo failed!\n");
      return QZE_FAIL;
    }
    if (GetCuQp(parc->rateControl, frame, frameCtx) != 0) {
      QZE_LOGE(log, "GetCuQp failed!\n");
      return QZE_FAIL;
    }
  }
  // infoData must have room for a whole FrameQpInfo. The copy is shallow: its map pointers still
  // refer to the maps of this picture's buffer, whose contents change once the buffer is reused.
  if (memcpy_s(infoData, sizeof(FrameQpInfo), &info, sizeof(FrameQpInfo)) != 0) {
    QZE_LOGE(log, "memcpy frameQpInfo failed!\n");
    return QZE_FAIL;
  }
  return QZE_OK;
}

int32_t PARC_SetFrameInfo(PreAnalysisRateControlObject* parc, int32_t infoType, void* infoData,
                          FrameEncCtx* frameCtx) {
  if (parc == nullptr) {
    QZE_LOGE(nullptr, "encoderHandle is NULL!\n");
    return QZE_FAIL;
  }
  QZE_LogCallback log = parc->params.logCallback;
  if (infoData == nullptr) {
    QZE_LOGE(log, "infoData is NULL!\n");
    return QZE_FAIL;
  }
  if (infoType != kParcInfoStat) {
    QZE_LOGE(log, "infoType %d is invalid!\n", infoType);
    return QZE_FAIL;
  }
  // The context's poc is matched against the sequence number. Without a context, -1 finds nothing
  // as long as sequence numbers are not negative.
  const int32_t frameSeq = frameCtx != nullptr ? frameCtx->poc : -1;
  AnalysisFrameBuffer* frame = FindAnalysisFrameBySeq(parc, frameSeq);
  if (frame == nullptr) {
    QZE_LOGE(log, "can not find frame with frameSeq %d\n", frameSeq);
    return QZE_FAIL;
  }
  const FrameEncStatInfo* stat = static_cast<const FrameEncStatInfo*>(infoData);
  frame->encodedSize = stat->encodedSize;
  frame->temporalLayerIdx = stat->temporalLayerIdx;
  // Set before the model update, so that a failure there does not keep the list slot occupied and
  // block the next picture.
  frame->hasEncStat = 1;
  uint32_t target = 0;
  if (SetFrameEncStatInfo(parc->rateControl, frame, &target) != 0) {
    QZE_LOGE(log, "SetFrameEncStatInfo failed!\n");
    return QZE_FAIL;
  }
  // Sets the static QP row flags from how far a picture of the lowest temporal layer overshot its
  // target. For a target of 40000 bits, 5000 bytes (40000 bits) sets both flags, 6000 bytes
  // (48000) sets one of them, and 25000 bytes (200000, above four times the target) clears both.
  if (frameCtx != nullptr && frameCtx->temporalId == 1 && frameCtx->baseLayerResetFlag == 0) {
    const uint32_t bits = frame->encodedSize * 8;
    if (bits > 4 * target) {
      frameCtx->staticQpRowFlags[0] = 0;
      frameCtx->staticQpRowFlags[1] = 0;
    } else if (bits > target) {
      // The toggle selects which of the two flags is set, and it flips only while the QP is 31 or
      // lower. It has to stay 0 or 1 for the other flag to be its complement.
      if (frame->frameQpInfo.frameQp <= 31) frameCtx->staticQpToggle ^= 1;
      frameCtx->staticQpRowFlags[0] = frameCtx->staticQpToggle;
      frameCtx->staticQpRowFlags[1] = static_cast<uint8_t>(1 - frameCtx->staticQpToggle);
    } else {
      frameCtx->staticQpRowFlags[0] = 1;
      frameCtx->staticQpRowFlags[1] = 1;
    }
  }
  return QZE_OK;
}

// Changes only the stored parameters; the rate-control object is not touched here. The maximum
// size and the maps derived from it stay as created, so the new size must fit within them. Unlike
// the calls above, it requires a non-null parc.
void PARC_ApplyControl(PreAnalysisRateControlObject* parc, uint32_t width, uint32_t height,
                       uint32_t bitRate, uint32_t frameRate, uint8_t crf) {
  parc->params.picWidth = width;
  parc->params.picHeight = height;
  parc->params.bitRate = bitRate;
  parc->params.frameRate = frameRate;
  parc->params.crf = crf;
}

}  // namespace qze
