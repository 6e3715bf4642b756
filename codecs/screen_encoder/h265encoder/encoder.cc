#include "codecs/screen_encoder/h265encoder/encoder.h"

#include "codecs/screen_encoder/h265encoder/preprocess.h"

#include <cstring>
#include <new>

#include "codecs/screen_encoder/h265encoder/cabac.h"
#include "codecs/screen_encoder/h265encoder/ctu.h"
#include "codecs/screen_encoder/h265encoder/deblocking.h"
#include "codecs/screen_encoder/h265encoder/ehkt.h"
#include "codecs/screen_encoder/h265encoder/frame.h"
#include "codecs/screen_encoder/h265encoder/header_params.h"
#include "codecs/screen_encoder/h265encoder/motion_compensation.h"
#include "codecs/screen_encoder/h265encoder/sao_filter.h"
#include "codecs/screen_encoder/h265encoder/table.h"
#include "codecs/screen_encoder/qze_codes.h"
#include "support/securec/securec.h"

namespace qze {

namespace {

constexpr int32_t kFrameQueueCapacity = 16;

inline int32_t AlignUp(int32_t v, int32_t a) { return (v + a - 1) / a * a; }

void SetToolSwitches(ToolSwitches* t, uint32_t qualitySet) {
  std::memset(t, 0, sizeof(*t));
  const uint32_t q = (qualitySet == 2 || qualitySet == 4) ? qualitySet : 3;
  t->effectiveQualitySet = q;
  t->adaptDepthMode = 2;
  t->fastMeSkipOn = 1;
  t->fastSkipOn = 1;
  t->mergePredBufOn = 1;
  t->meMethod = 7;
  t->meSearchRange = 128;
  t->noRdoFlag = q == 4 ? 1 : 0;
  t->sccCurPicRefOn = q == 2 ? 0 : 1;
  t->ibcDepth3On = q == 3 ? 1 : 0;
  t->ibcHashOn = q == 3 ? 1 : 0;
  t->ibcAmvpSearchOn = q == 2 ? 0 : 1;
  t->ibcLineSearchOn = q == 2 ? 0 : 1;
  t->paletteOn = q == 2 ? 0 : 1;
  t->paletteMapReuseOn = 1;
  t->paletteEarlyExitOn = 1;
  t->sccInterPicturesOn = q == 2 ? 0 : 1;
  t->maxNumMergeCand = q == 4 ? 2 : 4;
  t->skipStopsSplitOn = 1;
  t->refDepthLimitOn = 1;
  t->depth2SkipCheckOn = 1;
  t->splitMarginOn = 1;
  t->depth2SkipPOnly = 0;
  t->depth3IntraShortcutOn = 1;
  t->reusePredictionOn = 1;
  t->depth2SkipQpOffset = 0;
  t->intraEarlyStopOn = 1;
  t->intraCostTolOn = 1;
  t->signHidingOn = 0;
  t->saoOffForNonRefB = 1;
  t->adaptCuDepthOn = 1;
  t->fmeMethod = -1;
  t->fmeSpreadSkip = 1;
  t->fmeAverageSkip = 1;
  t->chromaTapsForLuma = 0;
}

// A picture's three planes with margins, zero-filled.
bool CreateFrameBuffer(Qz265EncoderObject* enc, FrameBuffer* fb, const char* name) {
  for (int32_t p = 0; p < 3; ++p) {
    const uint32_t sx = p == 0 ? 0 : enc->chromaShiftX;
    const uint32_t sy = p == 0 ? 0 : enc->chromaShiftY;
    const int32_t stride = enc->lumaStride >> sx;
    const int32_t rows = enc->lumaRows >> sy;
    fb->stride[p] = stride;
    fb->size[p] = static_cast<uint64_t>(stride) * rows;
    fb->base[p] = static_cast<uint8_t*>(EncAlloc(enc, fb->size[p], name));
    if (fb->base[p] == nullptr) return false;
    fb->origin[p] = fb->base[p] + (kPicMargin >> sy) * stride + (kPicMargin >> sx);
  }
  return true;
}

bool CreateRecFrameBuffer(Qz265EncoderObject* enc, RecFrameBuffer* rec, bool withInfo) {
  if (!CreateFrameBuffer(enc, &rec->planes, "RecFrameBuffer")) return false;
  if (QZE_PthreadMutexInit(&rec->refMutex) != 0 || QZE_PthreadCondInit(&rec->refCond) != 0) {
    return false;
  }
  if (!withInfo) return true;
  const uint64_t units = static_cast<uint64_t>(enc->maxCtuCount) * kUnitsPerCtu;
  uint8_t** arrays[] = {&rec->qp4x4, &rec->predMode, &rec->lumaDir,      &rec->chromaDir,
                        &rec->mpm,   &rec->mergeFlag, &rec->transformIdx, &rec->unitAvail,
                        &rec->cbf,   &rec->bsHor,    &rec->bsVer,        &rec->depth,
                        &rec->skip};
  for (uint8_t** a : arrays) {
    *a = static_cast<uint8_t*>(EncAlloc(enc, units, "EncodeFrameInfo"));
    if (*a == nullptr) return false;
  }
  rec->motion = static_cast<MvField*>(EncAlloc(enc, units * sizeof(MvField), "EncodeFrameInfo"));
  rec->saoCtuParam = static_cast<SaoCtuParam*>(
      EncAlloc(enc, static_cast<uint64_t>(enc->maxCtuCount) * sizeof(SaoCtuParam), "saoCtuParam"));
  rec->ctuDepthInfo = static_cast<uint8_t*>(EncAlloc(enc, enc->maxCtuCount, "ctuDepthInfo"));
  rec->featureBins = static_cast<uint32_t*>(
      EncAlloc(enc, static_cast<uint64_t>(enc->maxCtuCount) * 16 * sizeof(uint32_t), "featureBins"));
  LineSumPlanes& sums = rec->lineSums;
  const int32_t maxW = AlignUp(static_cast<int32_t>(enc->params.picMaxWidth), 8);
  const int32_t maxH = AlignUp(static_cast<int32_t>(enc->params.picMaxHeight), 8);
  sums.margin = kMvReach;
  sums.colStride = maxH + 2 * kMvReach;
  sums.rowStride = maxW + 2 * kMvReach;
  sums.colRuns = static_cast<uint16_t*>(
      EncAlloc(enc, static_cast<uint64_t>(maxW / 8) * sums.colStride * sizeof(uint16_t), "lineSums"));
  sums.rowRuns = static_cast<uint16_t*>(
      EncAlloc(enc, static_cast<uint64_t>(maxH / 8) * sums.rowStride * sizeof(uint16_t), "lineSums"));
  sums.valid = 0;
  return rec->motion != nullptr && rec->saoCtuParam != nullptr && rec->ctuDepthInfo != nullptr &&
         rec->featureBins != nullptr && sums.colRuns != nullptr && sums.rowRuns != nullptr;
}

void* CreateEncFrameBuffer(void* user) {
  Qz265EncoderObject* enc = static_cast<Qz265EncoderObject*>(user);
  return EncAlloc(enc, sizeof(EncFrameBuffer), "EncFrameBuffer");
}

void* CreateRecFrameAndInfoBuffer(void* user) {
  Qz265EncoderObject* enc = static_cast<Qz265EncoderObject*>(user);
  auto* rec = static_cast<RecFrameBuffer*>(EncAlloc(enc, sizeof(RecFrameBuffer), "RecFrameBuffer"));
  if (rec == nullptr || !CreateRecFrameBuffer(enc, rec, true)) return nullptr;
  return rec;
}

// The rows' chains of the hash tables (scc_ibc_hash.cc): a pool of 4096
// positions for every CTU (the most a CTU inserts), the chain heads of
// every row and the bucket masks.
bool InitIbcRowChains(Qz265EncoderObject* enc, IbcContext* ibc) {
  auto* c = static_cast<IbcRowChains*>(EncAlloc(enc, sizeof(IbcRowChains), "IbcRowChains"));
  if (c == nullptr) return false;
  ibc->chains = c;
  c->rows = enc->maxCtuRows;
  c->cols = enc->maxCtuCols;
  c->rowCapacity = c->cols * kCtuSize * kCtuSize;
  const uint64_t rows = static_cast<uint64_t>(c->rows);
  c->pool = static_cast<IbcRowEntry*>(
      EncAlloc(enc, rows * static_cast<uint64_t>(c->rowCapacity) * sizeof(IbcRowEntry), "hashTableBuffer"));
  c->count = static_cast<int32_t*>(EncAlloc(enc, rows * sizeof(int32_t), "ibcRowCount"));
  c->ctuEnd = static_cast<int32_t*>(
      EncAlloc(enc, rows * static_cast<uint64_t>(c->cols) * sizeof(int32_t), "ibcRowCount"));
  bool ok = c->pool != nullptr && c->count != nullptr && c->ctuEnd != nullptr;
  for (int32_t kind = 0; kind < 3 && ok; ++kind) {
    c->heads[kind] = static_cast<uint32_t*>(EncAlloc(enc, rows * ibc->bucketCount[kind] * sizeof(uint32_t), "ibcHashPos"));
    c->rowMask[kind] = static_cast<uint64_t*>(EncAlloc(enc, ibc->bucketCount[kind] * sizeof(uint64_t), "ibcHashPos"));
    ok = c->heads[kind] != nullptr && c->rowMask[kind] != nullptr;
  }
  if (!ok) QZE_LOGE(enc->params.logCallback, "Create IBC Context failed!\n");
  return ok;
}

bool InitIbcContext(Qz265EncoderObject* enc, FrameEncCtx* frame) {
  auto* ibc = static_cast<IbcContext*>(EncAlloc(enc, sizeof(IbcContext), "IbcContext"));
  if (ibc == nullptr) return false;
  frame->ibc = ibc;
  // The 8x8 table uses 16-bit hashes, the 8x4 and 4x8 tables 10-bit ones.
  ibc->bucketCount[0] = 65536;
  ibc->bucketCount[1] = 1024;
  ibc->bucketCount[2] = 1024;
  if (enc->params.wppThreadNum > 1) return InitIbcRowChains(enc, ibc);
  // Each bucket keeps at most 200 positions; fewer when the largest picture
  // cannot fill that many (about four times the positions per bucket).
  const uint64_t positions = static_cast<uint64_t>(enc->params.picMaxWidth) * enc->params.picMaxHeight;
  uint64_t capacity = (4 * positions + 65535) / 65536;
  if (capacity < 16) capacity = 16;
  if (capacity > 200) capacity = 200;
  ibc->bucketCapacity = static_cast<uint32_t>(capacity);
  for (int32_t kind = 0; kind < 3; ++kind) {
    const uint64_t entries = static_cast<uint64_t>(ibc->bucketCount[kind]) * ibc->bucketCapacity;
    ibc->buckets[kind] =
        static_cast<IbcHashEntry*>(EncAlloc(enc, entries * sizeof(IbcHashEntry), "hashTableBuffer"));
    ibc->pos[kind] = static_cast<IbcHashPos*>(
        EncAlloc(enc, ibc->bucketCount[kind] * sizeof(IbcHashPos), "ibcHashPos"));
    if (ibc->buckets[kind] == nullptr || ibc->pos[kind] == nullptr) {
      QZE_LOGE(enc->params.logCallback, "Create IBC Context failed!\n");
      return false;
    }
  }
  return true;
}

bool InitSliceContext0(Qz265EncoderObject* enc, FrameEncCtx* frame, SliceEncCtx* slice) {
  QZE_LogCallback log = enc->params.logCallback;
  slice->frame = frame;
  slice->enc = enc;
  const uint32_t rows = static_cast<uint32_t>(enc->maxCtuRows);
  slice->ctuXArray = static_cast<uint32_t*>(EncAlloc(enc, (rows + 1) * sizeof(uint32_t), "ctuXArray"));
  slice->rowStates = static_cast<int32_t*>(EncAlloc(enc, (rows + 1) * sizeof(int32_t), "rowStates"));
  slice->encodeEngineArray =
      static_cast<EbacState*>(EncAlloc(enc, rows * sizeof(EbacState), "encodeEngineArray"));
  slice->cabacToEhktArray =
      static_cast<OutputBitstream*>(EncAlloc(enc, rows * sizeof(OutputBitstream), "cabacToEhktArray"));
  if (slice->ctuXArray == nullptr || slice->rowStates == nullptr ||
      slice->encodeEngineArray == nullptr || slice->cabacToEhktArray == nullptr) {
    QZE_LOGE(log, "CreatLineBufferInfo failed!\n");
    return false;
  }
  const uint64_t pic = static_cast<uint64_t>(enc->params.picMaxWidth) * enc->params.picMaxHeight;
  slice->outRecord = static_cast<OutputRecord*>(EncAlloc(enc, sizeof(OutputRecord), "outData"));
  StreamData& s = slice->stream;
  s.outData = slice->outRecord;
  s.outStreamCapacity = static_cast<uint32_t>(pic * 3 / 4);
  s.sodbCapacity = static_cast<uint32_t>(pic);
  s.tempCapacity = static_cast<uint32_t>(pic);
  s.sodbBuf = static_cast<uint8_t*>(EncAlloc(enc, s.sodbCapacity, "sodbBuf"));
  s.tempBuf = static_cast<uint8_t*>(EncAlloc(enc, s.tempCapacity, "tempBuf"));
  if (slice->outRecord == nullptr || s.sodbBuf == nullptr || s.tempBuf == nullptr) {
    QZE_LOGE(log, "CreatStreamDataBuffer failed!\n");
    return false;
  }
  slice->outRecord->outStream = static_cast<uint8_t*>(EncAlloc(enc, s.outStreamCapacity, "outStream"));
  slice->header = static_cast<HeaderSyntaxBuffer*>(
      EncAlloc(enc, sizeof(HeaderSyntaxBuffer), "HeaderSyntaxBuffer"));
  if (slice->outRecord->outStream == nullptr || slice->header == nullptr) {
    QZE_LOGE(log, "CreatStreamDataBuffer failed!\n");
    return false;
  }
  const int32_t threads = static_cast<int32_t>(enc->params.wppThreadNum);
  // With wavefront rows, two row contexts more than row threads: a thread
  // held up by the row above codes a row further down meanwhile.
  const int32_t rowContexts = threads > 1 ? threads + kSpareRowContexts : 1;
  slice->rowContextCount = static_cast<uint32_t>(rowContexts);
  slice->rowArray =
      static_cast<RowEncCtx*>(EncAlloc(enc, rowContexts * sizeof(RowEncCtx), "RowEncCtxArray"));
  slice->rowEncCtxQueue = QZE_CreateQueue(rowContexts);
  slice->rowContextOf = static_cast<RowEncCtx**>(EncAlloc(enc, (rows + 1) * sizeof(RowEncCtx*), "rowContextOf"));
  slice->rowRunning = static_cast<uint8_t*>(EncAlloc(enc, rows + 1, "rowRunning"));
  slice->rowEnded = static_cast<uint8_t*>(EncAlloc(enc, rows + 1, "rowEnded"));
  slice->freeRowContexts =
      static_cast<RowEncCtx**>(EncAlloc(enc, rowContexts * sizeof(RowEncCtx*), "freeRowContexts"));
  if (slice->rowArray == nullptr || slice->rowEncCtxQueue == nullptr || slice->rowContextOf == nullptr ||
      slice->rowRunning == nullptr || slice->rowEnded == nullptr || slice->freeRowContexts == nullptr) {
    QZE_LOGE(log, "rowEncCtxQueue create failed!\n");
    return false;
  }
  for (int32_t r = 0; r < rowContexts; ++r) {
    RowEncCtx* row = &slice->rowArray[r];
    row->slice = slice;
    if (!CreateCtuEncodeContext(enc, frame, slice, row)) return false;
    if (QZE_QueuePush(slice->rowEncCtxQueue, row) != 0) return false;
  }
  if (threads > 1) {
    slice->rowEncodePool = QZE_CreateThreadPool(threads);
    if (slice->rowEncodePool == nullptr) {
      QZE_LOGE(log, "rowEncodePool create failed!\n");
      return false;
    }
    if (QZE_PthreadMutexInit(&slice->wppColMutex) != 0) {
      QZE_LOGE(log, "wppColMutex init failed!\n");
      return false;
    }
    if (QZE_PthreadCondInit(&slice->wppColCv) != 0) {
      QZE_LOGE(log, "wppColCv init failed!\n");
      return false;
    }
  }
  return true;
}

int32_t InitFrameEncodeContext(Qz265EncoderObject* enc, FrameEncCtx* frame) {
  QZE_LogCallback log = enc->params.logCallback;
  frame->enc = enc;
  if (enc->tools.ibcHashOn != 0 && !InitIbcContext(enc, frame)) return QZE_NO_MEMORY;
  frame->slices = static_cast<SliceEncCtx*>(EncAlloc(enc, sizeof(SliceEncCtx), "SliceEncCtxArray"));
  frame->sliceEncCtxQueue = QZE_CreateQueue(1);
  if (frame->slices == nullptr || frame->sliceEncCtxQueue == nullptr) {
    QZE_LOGE(log, "sliceEncCtxQueue create failed!\n");
    return QZE_NO_MEMORY;
  }
  if (!InitSliceContext0(enc, frame, frame->slices)) return QZE_NO_MEMORY;
  if (QZE_QueuePush(frame->sliceEncCtxQueue, frame->slices) != 0) return QZE_NO_MEMORY;
  frame->outRecord = frame->slices->outRecord;
  frame->recBeforeLF =
      static_cast<RecFrameBuffer*>(EncAlloc(enc, sizeof(RecFrameBuffer), "recBeforeLFFrameBuffer"));
  if (frame->recBeforeLF == nullptr || !CreateRecFrameBuffer(enc, frame->recBeforeLF, false)) {
    QZE_LOGE(log, "Create recBeforeLFFrameBuffer Failed");
    return QZE_NO_MEMORY;
  }
  if (enc->params.enableSaoLuma != 0 || enc->params.enableSaoChroma != 0) {
    frame->recBeforeSAO =
        static_cast<FrameBuffer*>(EncAlloc(enc, sizeof(FrameBuffer), "recBeforeSAOFrameBuffer"));
    if (frame->recBeforeSAO == nullptr ||
        !CreateFrameBuffer(enc, frame->recBeforeSAO, "recBeforeSAOFrameBuffer")) {
      QZE_LOGE(log, "Create recBeforeSAOFrameBuffer Failed");
      return QZE_NO_MEMORY;
    }
  }
  const uint64_t blocks16 = static_cast<uint64_t>(enc->maxCtuCount) * 16 + 3;
  frame->isCu16Static = static_cast<uint8_t*>(EncAlloc(enc, blocks16, "IsCu16Static"));
  frame->stLinePredPal = static_cast<uint8_t(*)[kPalettePredBytes]>(
      EncAlloc(enc, static_cast<uint64_t>(enc->maxCtuRows) * kPalettePredBytes, "stLinePredPal"));
  frame->stLinePredPalSize =
      static_cast<uint16_t*>(EncAlloc(enc, enc->maxCtuRows * sizeof(uint16_t), "stLinePredPal"));
  if (frame->isCu16Static == nullptr || frame->stLinePredPal == nullptr ||
      frame->stLinePredPalSize == nullptr) {
    QZE_LOGE(log, "MallocForPreProcess failed!\n");
    return QZE_NO_MEMORY;
  }
  if (enc->preState == nullptr && MallocForPreProcess(enc) != QZE_OK) {
    QZE_LOGE(log, "MallocForPreProcess failed!\n");
    return QZE_NO_MEMORY;
  }
  if (enc->tools.adaptDepthMode != 0) {
    frame->adaptDepthThresh =
        static_cast<AdaptDepthThresh*>(EncAlloc(enc, sizeof(AdaptDepthThresh), "adaptDepthThresh"));
    if (frame->adaptDepthThresh == nullptr ||
        QZE_PthreadMutexInit(&frame->adaptDepthThresh->depth1Mutex) != 0 ||
        QZE_PthreadMutexInit(&frame->adaptDepthThresh->depth2Mutex) != 0) {
      QZE_LOGE(log, "QZE_PthreadAdaptDepthInit failed!\n");
      return QZE_FAIL;
    }
  }
  frame->state = 0;
  return QZE_OK;
}

int32_t InitQz265EncoderObject(Qz265EncoderObject* enc) {
  const H265E_CreateParams& p = enc->params;
  QZE_LogCallback log = p.logCallback;
  enc->maxCtuCols = (static_cast<int32_t>(p.picMaxWidth) + kCtuSize - 1) / kCtuSize;
  enc->maxCtuRows = (static_cast<int32_t>(p.picMaxHeight) + kCtuSize - 1) / kCtuSize;
  enc->maxCtuCount = enc->maxCtuCols * enc->maxCtuRows;
  enc->unitCols = enc->maxCtuCols * 16;
  enc->unitRows = enc->maxCtuRows * 16;
  enc->unitCount = enc->unitCols * enc->unitRows;
  enc->chromaShiftX = QZE_GetPlaneScaleShfit(1, p.pixelFormat, 1);
  enc->chromaShiftY = QZE_GetPlaneScaleShfit(1, p.pixelFormat, 0);
  enc->lumaStride = AlignUp(AlignUp(static_cast<int32_t>(p.picMaxWidth) + 2 * kPicMargin, 8), 64);
  enc->chromaStride = enc->lumaStride >> enc->chromaShiftX;
  enc->lumaRows = AlignUp(static_cast<int32_t>(p.picMaxHeight) + 2 * kPicMargin, 8);
  H265E_SetPictureSize(enc, p.picWidth, p.picHeight);
  int32_t lag = p.picHeight <= 719 ? 3 : (p.picHeight < 1080 ? 4 : 5);
  if (lag > enc->ctuRows - 1) lag = enc->ctuRows - 1;
  enc->refLagRows = lag;
  enc->refLagPels = 64 * lag;
  enc->wppOn = p.wppThreadNum > 1 ? 1 : 0;
  enc->lastCraPoc = -1;
  enc->lastIdrPoc = -1;
  enc->lastMiniGopFrame = -1;
  enc->playerWindowIdx = -1;

  enc->refFrameList.capacity = static_cast<int32_t>(p.maxLTRFrameNum) + 2;
  enc->refFrameList.frames = static_cast<RecFrameBuffer**>(
      EncAlloc(enc, enc->refFrameList.capacity * sizeof(RecFrameBuffer*), "RefFrameListContext"));
  if (enc->refFrameList.frames == nullptr) {
    QZE_LOGE(log, "InitRefFrameList failed!\n");
    return QZE_NO_MEMORY;
  }
  enc->headerSyntax =
      static_cast<HeaderSyntaxBuffer*>(EncAlloc(enc, sizeof(HeaderSyntaxBuffer), "HeaderSyntaxBuffer"));
  enc->frameEncCtxArray = static_cast<FrameEncCtx*>(EncAlloc(enc, sizeof(FrameEncCtx), "FrameEncCtxArray"));
  enc->frameEncCtxQueue = QZE_CreateQueue(1);
  if (enc->headerSyntax == nullptr || enc->frameEncCtxArray == nullptr ||
      enc->frameEncCtxQueue == nullptr) {
    QZE_LOGE(log, "frameEncCtxQueue create failed!\n");
    return QZE_NO_MEMORY;
  }
  FrameEncCtx* frame = new (enc->frameEncCtxArray) FrameEncCtx();
  const int32_t rc = InitFrameEncodeContext(enc, frame);
  if (rc != QZE_OK) {
    QZE_LOGE(log, "InitFrameEncodeContext failed!\n");
    return rc;
  }
  InitTableUseRes(frame->neighborTable, enc->ctuCols);
  if (QZE_QueuePush(enc->frameEncCtxQueue, frame) != 0) return QZE_NO_MEMORY;

  enc->encFrameBufferCtor = QZE_CreateBufferCtor(CreateEncFrameBuffer, enc, 1);
  if (enc->encFrameBufferCtor == nullptr) {
    QZE_LOGE(log, "encFrameBufferCtor create failed!\n");
    return QZE_NO_MEMORY;
  }
  enc->recFrameBufferCtor =
      QZE_CreateBufferCtor(CreateRecFrameAndInfoBuffer, enc, p.temporallayerNum == 3 ? 3 : 2);
  if (enc->recFrameBufferCtor == nullptr) {
    QZE_LOGE(log, "recFrameBufferCtor create failed!\n");
    return QZE_NO_MEMORY;
  }
  enc->inputFrameQueue = QZE_CreateQueue(kFrameQueueCapacity);
  if (enc->inputFrameQueue == nullptr) {
    QZE_LOGE(log, "inputFrameQueue create failed!\n");
    return QZE_NO_MEMORY;
  }
  enc->encFrameQueue = QZE_CreateQueue(kFrameQueueCapacity);
  if (enc->encFrameQueue == nullptr) {
    QZE_LOGE(log, "encFrameQueue create failed!\n");
    return QZE_NO_MEMORY;
  }
  return QZE_OK;
}

int32_t EncodeProcessForSingleThread(Qz265EncoderObject* enc, EncFrameBuffer** pictures,
                                     int32_t count) {
  QZE_LogCallback log = enc->params.logCallback;
  FrameEncCtx* frame = enc->frameEncCtxArray;
  for (int32_t i = 0; i < count; ++i) {
    auto* rec = static_cast<RecFrameBuffer*>(QZE_AcquireBuffer(enc->recFrameBufferCtor));
    if (rec == nullptr) {
      QZE_LOGE(log, "nextRecFrame is NULL");
      return QZE_FAIL;
    }
    rec->refCount = 0;
    rec->isRef = 0;
    frame->recBeforeLF->refCount = 0;
    frame->recBeforeLF->isRef = 0;
    frame->encFrame = pictures[i];
    frame->recFrame = rec;
    if (EncodeProcess(enc, frame) != 0) {
      QZE_LOGE(log, "EncodeProcess failed!\n");
      enc->recoverWithIdr = 1;
      // The picture's buffers go back so that the encoder stays usable.
      QZE_ReturnBuffer(enc->recFrameBufferCtor, rec);
      QZE_ReturnBuffer(enc->encFrameBufferCtor, pictures[i]);
      return QZE_FAIL;
    }
    frame->prevCtx = frame;
    enc->recoverWithIdr = 0;
    if (EncodeDone(enc, frame) != 0) {
      QZE_LOGE(log, "EncodeDone failed!\n");
      return QZE_FAIL;
    }
  }
  return QZE_OK;
}

}  // namespace

void* EncAlloc(Qz265EncoderObject* enc, uint64_t size, const char* name) {
  void* block = QZE_MemAllocZero(enc->memoryManager, size, enc->params.logCallback);
  if (block == nullptr) QZE_LOGE(enc->params.logCallback, "malloc %s failed!", name);
  return block;
}

void H265E_SetPictureSize(Qz265EncoderObject* enc, uint32_t width, uint32_t height) {
  enc->params.picWidth = width;
  enc->params.picHeight = height;
  enc->picWidth = static_cast<int32_t>(width);
  enc->picHeight = static_cast<int32_t>(height);
  enc->alignedWidth = AlignUp(enc->picWidth, 8);
  enc->alignedHeight = AlignUp(enc->picHeight, 8);
  enc->ctuCols = (enc->picWidth + kCtuSize - 1) / kCtuSize;
  enc->ctuRows = (enc->picHeight + kCtuSize - 1) / kCtuSize;
  enc->ctuCount = enc->ctuCols * enc->ctuRows;
  if (enc->frameEncCtxArray != nullptr) {
    InitTableUseRes(enc->frameEncCtxArray->neighborTable, enc->ctuCols);
  }
}

int32_t H265E_Create(Qz265EncoderObject** handle, const H265E_CreateParams* params) {
  if (handle == nullptr) {
    QZE_LOGE(nullptr, "encoderHandle is NULL!\n");
    return QZE_FAIL;
  }
  if (params == nullptr) {
    QZE_LOGE(nullptr, "createParams is NULL!\n");
    return QZE_FAIL;
  }
  *handle = nullptr;
  QZE_LogCallback log = params->logCallback;
  if (params->frameThreadNum > 1 || params->sliceNum > 1) {
    QZE_LOGE(log, "frame threads and several slices are not available!\n");
    return QZE_FAIL;
  }
  void* block = QZE_MemAllocZero(params->memoryManager, sizeof(Qz265EncoderObject), log);
  if (block == nullptr) {
    QZE_LOGE(log, "malloc %s failed!", "Qz265EncoderObject");
    return QZE_NO_MEMORY;
  }
  Qz265EncoderObject* enc = new (block) Qz265EncoderObject();
  if (memcpy_s(&enc->params, sizeof(enc->params), params, sizeof(*params)) != 0) {
    QZE_LOGE(log, "memcpy H265E_CreateParams failed!\n");
    QZE_LOGE(log, "ApplyH265encCreateParams failed!\n");
    return QZE_FAIL;
  }
  // Until the in-loop filters land they are declared off in the parameter
  // sets, so that encoder and decoder both keep the unfiltered picture.
  if (!kDeblockingAvailable) enc->params.enableDeblock = 0;
  if (!kSaoAvailable) {
    enc->params.enableSaoLuma = 0;
    enc->params.enableSaoChroma = 0;
  }
  enc->parcHandle = params->parcHandle;
  enc->memoryManager = params->memoryManager;
  enc->rcMode = params->fixedQpOn != 0 ? QZE_RC_CQP : QZE_RC_CRF;
  SetToolSwitches(&enc->tools, params->qualitySet);
  InitTable();
  const int32_t rc = InitQz265EncoderObject(enc);
  if (rc != QZE_OK) {
    QZE_LOGE(log, "InitQz265EncoderObject failed!\n");
    if (H265E_Delete(enc) != 0) QZE_LOGE(log, "CreatH265encObject failed!\n");
    return rc;
  }
  *handle = enc;
  return QZE_OK;
}

int32_t H265E_RegisterOutCallBack(Qz265EncoderObject* enc, void* userData, H265E_OutFunc func) {
  if (enc == nullptr) {
    QZE_LOGE(nullptr, "encoderHandle is NULL!\n");
    return QZE_FAIL;
  }
  if (userData == nullptr) {
    QZE_LOGE(enc->params.logCallback, "outHandle is NULL!\n");
    return QZE_FAIL;
  }
  if (func == nullptr) {
    QZE_LOGE(enc->params.logCallback, "func is NULL!\n");
    return QZE_FAIL;
  }
  enc->userData = userData;
  enc->callback = func;
  return QZE_OK;
}

int32_t H265E_Process(Qz265EncoderObject* enc, const H265E_InputFrame* input) {
  if (enc == nullptr) {
    QZE_LOGE(nullptr, "encoderHandle is NULL!\n");
    return QZE_FAIL;
  }
  QZE_LogCallback log = enc->params.logCallback;
  if (input == nullptr) {
    QZE_LOGE(log, "createParams is NULL!\n");
    return QZE_FAIL;
  }
  FrameEncCtx* frame = enc->frameEncCtxArray;
  frame->temporalId = 1;
  frame->isHierarchical = input->isHierarchical;
  frame->temporallayerNum = input->temporallayerNum;
  frame->isForceIdr = static_cast<uint8_t>(input->isForceIdr);
  frame->markLTR = static_cast<uint8_t>(input->markLTR);
  frame->useLTR = static_cast<uint8_t>(input->useLTR);
  frame->useLTRPoc = input->useLTRPoc;
  if (input->flush != 0) return QZE_OK;

  auto* pic = static_cast<EncFrameBuffer*>(QZE_AcquireBuffer(enc->encFrameBufferCtor));
  if (pic == nullptr) {
    QZE_LOGE(log, "encFrame is NULL");
    return QZE_FAIL;
  }
  std::memset(pic, 0, sizeof(*pic));
  pic->parcFrameType = input->frameType;
  pic->picBuffer = input->picBuffer;
  pic->frameSeq = input->frameSeq;
  pic->codingOrder = input->codingOrder;
  pic->isRefFrame = input->isRefFrame;
  pic->temporalDepth = input->temporalDepth;
  pic->pts = input->pts;
  pic->dts = input->dts;
  pic->isForceIdr = static_cast<uint8_t>(input->isForceIdr);
  pic->miniGopEnd = (input->frameType == 1 || input->frameType == 3) ? 1 : 0;
  for (int32_t p = 0; p < 3; ++p) {
    pic->origin[p] = input->picBuffer->origin[p];
    pic->stride[p] = input->picBuffer->stride[p];
  }
  if (QZE_QueuePush(enc->inputFrameQueue, pic) != 0) {
    QZE_ReturnBuffer(enc->encFrameBufferCtor, pic);
    QZE_LOGE(log, "inputFrameQueue push failed!\n");
    return QZE_FAIL;
  }
  if (pic->miniGopEnd == 0) return QZE_OK;

  // Sort the mini-GOP into coding order.
  EncFrameBuffer* sorted[kFrameQueueCapacity] = {};
  int32_t count = 0;
  const int32_t base = enc->lastMiniGopFrame;
  int32_t newest = base;
  while (QZE_QueueSize(enc->inputFrameQueue) > 0) {
    auto* p = static_cast<EncFrameBuffer*>(QZE_QueuePop(enc->inputFrameQueue));
    const int32_t position = p->codingOrder - base - 1;
    if (position < 0 || position >= kFrameQueueCapacity) {
      QZE_LOGE(log, "encSeq[%d] should bigger than lastMiniGopFrame[%d]\n", p->codingOrder, base);
      QZE_LOGE(log, "SortInputEncFrame failed!\n");
      QZE_ReturnBuffer(enc->encFrameBufferCtor, p);
      return QZE_FAIL;
    }
    sorted[position] = p;
    if (position + 1 > count) count = position + 1;
    if (p->frameSeq > newest) newest = p->frameSeq;
  }
  enc->lastMiniGopFrame = newest;
  for (int32_t i = 0; i < count; ++i) {
    EncFrameBuffer* p = sorted[i];
    if (p == nullptr) {
      QZE_LOGE(log, "SortInputEncFrame failed!\n");
      return QZE_FAIL;
    }
    switch (p->parcFrameType) {
      case 3:
        p->frameType = kFrameIdr;
        break;
      case 2:
        p->frameType = p->isRefFrame != 0 ? kFrameRefB : kFrameB;
        break;
      case 1:
        p->frameType = enc->params.altPFrameOn != 0 ? kFrameAltP : kFrameP;
        break;
      default:
        p->frameType = kFrameB;
        break;
    }
  }
  if (EncodeProcessForSingleThread(enc, sorted, count) != 0) {
    // The interface resubmits the next picture with the failed one's
    // number: the failed group counts as never sorted.
    enc->lastMiniGopFrame = base;
    QZE_LOGE(log, "EncodeDone failed!\n");
    return QZE_FAIL;
  }
  return QZE_OK;
}

int32_t H265E_GetHeader(Qz265EncoderObject* enc, QZE_OutData* out) {
  if (enc == nullptr) {
    QZE_LOGE(nullptr, "encoderHandle is NULL!\n");
    return QZE_FAIL;
  }
  if (out == nullptr) {
    QZE_LOGE(enc->params.logCallback, "outputDate is NULL!\n");
    return QZE_FAIL;
  }
  SliceEncCtx* slice = enc->frameEncCtxArray->slices;
  OutputRecord* record = slice->outRecord;
  record->outStreamSize = 0;
  record->nalNum = 0;
  slice->stream.overflow = 0;
  BuildParameterSetLists(enc->headerSyntax, enc);
  EHKTProcess(enc->headerSyntax, nullptr, &slice->stream, enc->params.logCallback);
  if (slice->stream.overflow != 0) return QZE_FAIL;
  out->dataAddr = record->outStream;
  out->dataLen = record->outStreamSize;
  out->bufLen = record->outStreamSize;
  return QZE_OK;
}

int32_t H265E_Delete(Qz265EncoderObject* enc) {
  if (enc == nullptr) {
    QZE_LOGE(nullptr, "encoderHandle is NULL!\n");
    return QZE_FAIL;
  }
  FrameEncCtx* frame = enc->frameEncCtxArray;
  if (frame != nullptr) {
    SliceEncCtx* slice = frame->slices;
    if (slice != nullptr) {
      QZE_DestroyThreadPool(slice->rowEncodePool);
      slice->rowEncodePool = nullptr;
      QZE_DestroyQueue(slice->rowEncCtxQueue);
      slice->rowEncCtxQueue = nullptr;
      QZE_PthreadMutexDestroy(&slice->wppColMutex);
      QZE_PthreadCondDestroy(&slice->wppColCv);
    }
    QZE_DestroyQueue(frame->sliceEncCtxQueue);
    frame->sliceEncCtxQueue = nullptr;
    if (frame->adaptDepthThresh != nullptr) {
      QZE_PthreadMutexDestroy(&frame->adaptDepthThresh->depth1Mutex);
      QZE_PthreadMutexDestroy(&frame->adaptDepthThresh->depth2Mutex);
    }
    if (frame->recBeforeLF != nullptr) {
      QZE_PthreadMutexDestroy(&frame->recBeforeLF->refMutex);
      QZE_PthreadCondDestroy(&frame->recBeforeLF->refCond);
    }
  }
  for (int32_t i = 0; i < enc->refFrameList.count; ++i) {
    QZE_PthreadMutexDestroy(&enc->refFrameList.frames[i]->refMutex);
    QZE_PthreadCondDestroy(&enc->refFrameList.frames[i]->refCond);
  }
  while (QZE_GetBufferSize(enc->recFrameBufferCtor) > 0) {
    auto* rec = static_cast<RecFrameBuffer*>(QZE_AcquireBuffer(enc->recFrameBufferCtor));
    if (rec == nullptr) break;
    QZE_PthreadMutexDestroy(&rec->refMutex);
    QZE_PthreadCondDestroy(&rec->refCond);
  }
  QZE_DestroyQueue(enc->frameEncCtxQueue);
  QZE_DestroyQueue(enc->encFrameQueue);
  QZE_DestroyQueue(enc->inputFrameQueue);
  QZE_DestroyBufferCtor(enc->encFrameBufferCtor);
  QZE_DestroyBufferCtor(enc->recFrameBufferCtor);
  enc->frameEncCtxQueue = nullptr;
  enc->encFrameQueue = nullptr;
  enc->inputFrameQueue = nullptr;
  enc->encFrameBufferCtor = nullptr;
  enc->recFrameBufferCtor = nullptr;
  return QZE_OK;
}

}  // namespace qze
