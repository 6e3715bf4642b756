// Filling of the decoder object at Create: kernel table, parameters, derived
// sizes, and every block the decoder will ever use.
#include <algorithm>
#include <cstddef>

#include "codecs/h265_decoder/qz265d_dec_obj.h"
#include "support/securec/securec.h"

namespace {

uint64_t RoundUp(uint64_t value, uint64_t multiple) {
  return (value + multiple - 1) / multiple * multiple;
}

template <typename T>
T* Take(QZ265D_DecObj* dec, uint64_t count, uint32_t alignment = kQz265dBufferAlignment) {
  return static_cast<T*>(QZ265D_MallocMM(&dec->mm, count * sizeof(T), alignment));
}

void CopyParameters(QZ265D_DecObj* dec, const IQZ265D_InitParam* param) {
  dec->bufferAlignment = kQz265dBufferAlignment;
  dec->uiUserData = param->uiUserData;
  dec->iMaxRefNum = param->iMaxRefNum;
  dec->iMaxVPSNum = param->iMaxVPSNum;
  dec->iMaxSPSNum = param->iMaxSPSNum;
  dec->iMaxPPSNum = param->iMaxPPSNum;
  dec->iBitDepth = param->iBitDepth;
  dec->bSccEnable = param->bSccEnable != 0 ? 1 : 0;
  dec->parallelDecode = static_cast<int32_t>(param->eThreadType);
  dec->poolSwitch = param->eThreadType;
  dec->eOutputOrder = param->eOutputOrder;
  dec->MallocFxn = param->MallocFxn;
  dec->FreeFxn = param->FreeFxn;
  dec->LogFxn = param->LogFxn;

  dec->iRealWidth = (param->iMaxWidth + 63) & ~63;
  dec->iRealHeight = (param->iMaxHeight + 63) & ~63;
  const int32_t maxDim = std::max(dec->iRealWidth, dec->iRealHeight);
  dec->maxPicWidth = maxDim;
  dec->maxPicHeight = maxDim;
  dec->bytesPerSample = param->iBitDepth == 8 ? 1 : 2;
  const uint64_t w = static_cast<uint64_t>(dec->iRealWidth);
  const uint64_t h = static_cast<uint64_t>(dec->iRealHeight);
  // One luma plane with its margins, in either orientation.
  dec->PlaneBytes = std::max((h + 160) * (w + 256), (h + 256) * (w + 160)) *
                    static_cast<uint64_t>(dec->bytesPerSample);
  // An access unit may take up to the raw size of the largest picture: any
  // CTU can be coded as PCM at its raw size, and the level's bound for the
  // Main profiles (1.5 x PicSizeInSamplesY / MinCr with MinCr at least 2)
  // is half of it. A quarter of that refused dense intra pictures that
  // encoders write at low QPs (the project's screen encoder writes up to
  // three quarters of the luma sample count).
  dec->streamBufferSize =
      static_cast<uint32_t>(((w * h * 3) >> 1) * static_cast<uint64_t>(dec->bytesPerSample));

  dec->firstPicture = 1;
  dec->NoRaslOutputFlag = 1;
  dec->cvsCounter = 0;
  dec->DecodeCtu = DecodeCtuSerial;
}

bool AllocateParameterSets(QZ265D_DecObj* dec) {
  dec->vpsStore = Take<QZ265D_VPS>(dec, static_cast<uint64_t>(dec->iMaxVPSNum));
  QZ265D_ProfileTierLevel* ptl =
      Take<QZ265D_ProfileTierLevel>(dec, static_cast<uint64_t>(dec->iMaxVPSNum));
  dec->spsStore = Take<QZ265D_SPS>(dec, static_cast<uint64_t>(dec->iMaxSPSNum) + 1);
  if (dec->vpsStore == nullptr || ptl == nullptr || dec->spsStore == nullptr) {
    return false;
  }
  for (int32_t i = 0; i < dec->iMaxVPSNum; ++i) {
    dec->vpsStore[i].profile_tier_level = &ptl[i];
  }
  dec->spsScratch = &dec->spsStore[dec->iMaxSPSNum];

  // The tile maps hold one entry per 16x16 area of a MaxDim x MaxDim
  // picture; CTBs are never smaller than 16x16 (the SPS refuses them).
  const int32_t units = dec->maxPicWidth / 16;
  dec->tileBdCapacity = units + 1;
  dec->tileMapCapacity = units * units;
  const uint64_t numPps = static_cast<uint64_t>(dec->iMaxPPSNum);
  const uint64_t bd = static_cast<uint64_t>(dec->tileBdCapacity);
  const uint64_t map = static_cast<uint64_t>(dec->tileMapCapacity);
  dec->ppsStore = Take<QZ265D_PPS>(dec, numPps);
  QZ265D_DequantTables* dequant = Take<QZ265D_DequantTables>(dec, numPps);
  int32_t* colBd = Take<int32_t>(dec, numPps * bd);
  int32_t* rowBd = Take<int32_t>(dec, numPps * bd);
  int32_t* rsToTs = Take<int32_t>(dec, numPps * map);
  int32_t* tsToRs = Take<int32_t>(dec, numPps * map);
  int32_t* tileId = Take<int32_t>(dec, numPps * map);
  dec->tileColumnWidths = Take<int32_t>(dec, bd);
  dec->tileRowHeights = Take<int32_t>(dec, bd);
  if (dec->ppsStore == nullptr || dequant == nullptr || colBd == nullptr || rowBd == nullptr ||
      rsToTs == nullptr || tsToRs == nullptr || tileId == nullptr ||
      dec->tileColumnWidths == nullptr || dec->tileRowHeights == nullptr) {
    return false;
  }
  for (uint64_t i = 0; i < numPps; ++i) {
    QZ265D_PPS* pps = &dec->ppsStore[i];
    pps->dequant = &dequant[i];
    pps->colBd = colBd + i * bd;
    pps->rowBd = rowBd + i * bd;
    pps->CtbAddrRsToTs = rsToTs + i * map;
    pps->CtbAddrTsToRs = tsToRs + i * map;
    pps->TileId = tileId + i * map;
  }
  dec->sei = Take<QZ265D_SeiData>(dec, 1);
  return dec->sei != nullptr;
}

bool AllocateWorkBuffers(QZ265D_DecObj* dec) {
  (void)memset_s(&dec->geometry, sizeof(dec->geometry), 0, sizeof(dec->geometry));
  QZ265D_WorkBuffers* w = &dec->work;
  const uint64_t n = static_cast<uint64_t>(dec->iRealWidth) * static_cast<uint64_t>(dec->iRealHeight);
  const uint64_t maxDim = static_cast<uint64_t>(dec->maxPicWidth);
  const uint64_t rows = maxDim / 16;
  const uint64_t b = static_cast<uint64_t>(dec->bytesPerSample);
  w->motionFieldBytes = static_cast<uint32_t>(n & ~uint64_t{15});
  w->motionField = Take<uint8_t>(dec, w->motionFieldBytes);
  w->mapBytes = static_cast<uint32_t>(n / 16);
  uint8_t** maps[] = {&w->depthMap,   &w->skipMap,    &w->qpMap,        &w->intraModeMap,
                      &w->losslessMap, &w->paletteMap, &w->codedBlockMap};
  for (uint8_t** map : maps) {
    *map = Take<uint8_t>(dec, w->mapBytes);
  }
  w->motionIndexMap = Take<uint32_t>(dec, n / 16);
  w->rowCount = static_cast<int32_t>(rows);
  w->rowMotionCount = Take<int32_t>(dec, rows);
  w->savedBsHor = Take<uint8_t>(dec, rows * 32);
  w->intraLineY = Take<uint8_t>(dec, (maxDim + 257) * rows * b);
  w->intraLineCb = Take<uint8_t>(dec, ((maxDim + 256) / 2 + 1) * rows * b);
  w->intraLineCr = Take<uint8_t>(dec, ((maxDim + 256) / 2 + 1) * rows * b);
  w->ctuDeblockOffsets = Take<int8_t>(dec, n / 256 * 2);
  w->saoParams = Take<uint8_t>(dec, n / 256 * 24);
  w->ctuSliceAddr = Take<int32_t>(dec, n / 256);
  w->ctuSliceLoopFilter = Take<uint8_t>(dec, n / 256);
  w->saoCopyPlanes = Take<uint8_t>(dec, RoundUp(dec->PlaneBytes * 3 / 2, 64));
  return dec->mm.ok != 0;
}

static_assert(sizeof(PaletteInfo) <= kQz265dPaletteBlockBytes, "a palette record fits its block");

bool AllocatePaletteBlocks(QZ265D_DecObj* dec) {
  for (int32_t i = 0; i < kQz265dPaletteBlocks; ++i) {
    // Aligned for the record's 16- and 32-bit fields.
    dec->paletteBlocks[i] = Take<uint8_t>(dec, kQz265dPaletteBlockBytes, alignof(PaletteInfo));
    if (dec->paletteBlocks[i] == nullptr) {
      return false;
    }
  }
  return true;
}

// The CTU layer of the caller's thread: the CABAC decoder and wavefront
// store (shared with the worker contexts), one CTU record, the prediction
// scratch blocks and, with screen content, the palette state.
bool AllocateCtuLayer(QZ265D_DecObj* dec) {
  dec->cabac = Take<CabacDecoder>(dec, 1);
  dec->wppCtxStore = Take<uint8_t>(dec, kQz265dCabacStateBytes);
  QZ265D_DecCtx* ctx = &dec->mainCtx;
  ctx->dec = dec;
  ctx->cabac = dec->cabac;
  ctx->wppCtxStore = dec->wppCtxStore;
  ctx->slice = &dec->sliceHeader;
  ctx->refLists = dec->refPicList;
  ctx->ctu = Take<CtuRecord>(dec, 1);
  ctx->predScratch =
      Take<int16_t>(dec, static_cast<uint64_t>(kQz265dPredScratchBlocks) * kQz265dPredScratchStride * kQz265dPredScratchStride);
  if (dec->bSccEnable != 0) {
    ctx->palettePredictor = Take<QZ265D_PaletteState>(dec, 1);
    ctx->palette = reinterpret_cast<PaletteInfo*>(dec->paletteBlocks[0]);
  }
  return dec->mm.ok != 0 && dec->cabac != nullptr && ctx->ctu != nullptr && ctx->predScratch != nullptr;
}

}  // namespace

uint32_t QZ265D_CreateObject(QZ265D_DecObj** out, const IQZ265D_InitParam* param) {
  *out = nullptr;
  QZ265D_DecObj* dec = static_cast<QZ265D_DecObj*>(
      QZ265D_AlignedMalloc(param->MallocFxn, param->uiUserData, sizeof(QZ265D_DecObj), 16));
  if (dec == nullptr) {
    if (param->LogFxn != nullptr) {
      param->LogFxn(param->uiUserData, kQz265dLogError, "IQZ265D_Create : p_dec_obj malloc failed!\n");
    }
    return QZ265D_ERR_MALLOC;
  }
  (void)memset_s(dec, sizeof(*dec), 0, sizeof(*dec));
  QZ265D_FillKernelTable(&dec->kernels);
  CopyParameters(dec, param);
  QZ265D_InitMM(&dec->mm, dec->uiUserData, dec->MallocFxn, dec->FreeFxn);

  bool ok = AllocateParameterSets(dec) && CreatePicturePool(dec) && AllocateWorkBuffers(dec);
  if (ok && dec->bSccEnable != 0) {
    ok = AllocatePaletteBlocks(dec);
  }
  ok = ok && AllocateCtuLayer(dec);
  if (ok) {
    dec->streamBuffer = Take<uint8_t>(dec, dec->streamBufferSize);
    ok = dec->mm.ok != 0;
  }
  if (!ok) {
    QZ265D_LOG(dec, kQz265dLogError, "IQZ265D_Create : malloc failed!\n");
    QZ265D_DestroyObject(dec);
    return QZ265D_ERR_MALLOC;
  }
  dec->vclBytes = 0;
  dec->nalError[0] = 0;
  dec->nalError[1] = 0;

  if (dec->poolSwitch == IH265D_MULTI_THREAD) {
    bool poolOk = QZ265D_StartWorkerPool(dec) == 0;
    if (poolOk) {
      dec->nalList.buffer = Take<uint8_t>(dec, dec->streamBufferSize);
      dec->secondStreamBufferSize = dec->streamBufferSize;
      poolOk = dec->mm.ok != 0;
    }
    if (!poolOk) {
      QZ265D_DestroyObject(dec);
      return QZ265D_ERR_THREAD_POOL;
    }
  }
  dec->magic = kQz265dMagic;
  *out = dec;
  return QZ265D_OK;
}

void QZ265D_DestroyObject(QZ265D_DecObj* dec) {
  if (dec->poolSwitch == IH265D_MULTI_THREAD) {
    QZ265D_StopWorkerPool(dec);
  }
  QZ265D_DestroyMM(&dec->mm);
  // A stale handle must not pass the magic-word check once the object's
  // memory is gone.
  dec->magic = 0;
  const IQZ265D_FreeFxn freeFxn = dec->FreeFxn;
  const uint32_t user = dec->uiUserData;
  QZ265D_AlignedFree(freeFxn, user, dec);
}
