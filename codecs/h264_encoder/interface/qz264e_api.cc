// Encoder creation and deletion, the version record, the long-term index
// query and the memory manager.
#include <cstddef>
#include <cstdint>

#include "codecs/h264_encoder/interface/qz264e_context.h"
#include "codecs/h264_encoder/interface/qz264e_internal.h"
#include "support/securec/securec.h"

namespace qz264e {

namespace {

// Must stay a power of two, since AllocObject masks with it, and no more than 255, since the
// distance to the block is stored in a single byte.
constexpr uint32_t kObjectAlign = 16;
// A 3840 x 2160 picture is 240 x 135 = 32400 macroblocks, so it is just accepted, in either
// orientation.
constexpr int32_t kMaxMacroblocks = 32400;
// Bounds the long-term and short-term counts together as well as singly: 4 + 12 passes, 4 + 13 is
// refused.
constexpr int32_t kMaxRefSlots = 16;

// The second field is the time and date at which this source file was compiled, so it changes only
// when this file is rebuilt.
const QZ264_VersionInfo kVersion = {
    "LOG-Zorvia Video CODEC_BUSINESS 2.2.0_QZ264Enc",
    __TIME__ "  " __DATE__,
    4,
};

// Macroblocks of a w x h picture.
int64_t MacroblockCount(int32_t w, int32_t h) {
  // Both sides round up to whole macroblocks, so 1920 x 1080 gives 120 x 68 = 8160. Widening comes
  // before the addition because the caller's limits have no upper bound yet and adding 15 in 32
  // bits could overflow.
  return ((static_cast<int64_t>(w) + 15) / 16) * ((static_cast<int64_t>(h) + 15) / 16);
}

// Returns the code of the first failed check and logs the reason. LogFxn is called without a test
// here, so the caller must have refused a null one already.
QZ264_ErrorCode CheckInitParam(const QZ264E_InitParam* p) {
  QZ264E_LogFxn log = p->LogFxn;
  const uint64_t user = p->pUserData;
  if (p->MallocFxn == nullptr) {
    log(user, QZ264E_LOG_ERROR, "CheckInitParam : MallocFxn is null!\n");
    return QZ264E_ERR_NO_MALLOC_FXN;
  }
  if (p->FreeFxn == nullptr) {
    log(user, QZ264E_LOG_ERROR, "CheckInitParam : FreeFxn is null!\n");
    return QZ264E_ERR_NO_FREE_FXN;
  }
  if (p->StreamFxn == nullptr) {
    log(user, QZ264E_LOG_ERROR, "CheckInitParam : StreamFxn is null!\n");
    return QZ264E_ERR_NO_STREAM_FXN;
  }
  if (p->iMaxWidth < 64 || (p->iMaxWidth & 1) != 0) {
    log(user, QZ264E_LOG_ERROR, "CheckInitParam : Invalid iMaxWidth : %d, it must be divided by 2!\n", p->iMaxWidth);
    return QZ264E_ERR_MAX_WIDTH;
  }
  if (p->iMaxHeight < 64 || (p->iMaxHeight & 1) != 0) {
    log(user, QZ264E_LOG_ERROR, "CheckInitParam : Invalid iMaxHeight : %d, it must be divided by 2!\n",
        p->iMaxHeight);
    return QZ264E_ERR_MAX_HEIGHT;
  }
  // Neither side has an upper limit of its own; only the macroblock count bounds them. A picture
  // that is too large gets the height code even if its width is the cause.
  if (MacroblockCount(p->iMaxWidth, p->iMaxHeight) > kMaxMacroblocks) {
    log(user, QZ264E_LOG_ERROR, "CheckInitParam : Invalid resolution %d x %d!\n", p->iMaxWidth, p->iMaxHeight);
    return QZ264E_ERR_MAX_HEIGHT;
  }
  if (p->iRefNum != 1 && p->iRefNum != 2) {
    log(user, QZ264E_LOG_ERROR, "CheckInitParam : Invalid iRefNum : %d!\n", p->iRefNum);
    return QZ264E_ERR_REF_COUNT;
  }
  if (p->iThreadNum < 1 || p->iThreadNum > MAX_THREADS) {
    log(user, QZ264E_LOG_ERROR, "CheckInitParam : Invalid iThreadNum : %d,  valid range [1, 4]!\n", p->iThreadNum);
    return QZ264E_ERR_THREADS;
  }
  if (p->iLongTermRefFrmCnt < 0 || p->iLongTermRefFrmInterval < 0 || p->iShortTermRefFrmCnt <= 0) {
    log(user, QZ264E_LOG_ERROR,
        "CheckInitParam : Invalid pstInitParam->iLongTermRefFrmCnt: %d or pstInitParam->iShortTermRefFrmCnt: %d or "
        "pstInitParam->iLongTermRefFrmInterval: %d!\n",
        p->iLongTermRefFrmCnt, p->iShortTermRefFrmCnt, p->iLongTermRefFrmInterval);
    return QZ264E_ERR_REF_COUNT;
  }
  if (p->iLongTermRefFrmCnt + p->iShortTermRefFrmCnt > kMaxRefSlots || p->iLongTermRefFrmCnt > kMaxRefSlots ||
      p->iShortTermRefFrmCnt > kMaxRefSlots) {
    log(user, QZ264E_LOG_ERROR,
        "CheckInitParam : Invalid pstInitParam->iLongTermRefFrmCnt: %d or pstInitParam->iShortTermRefFrmCnt: %d!\n",
        p->iLongTermRefFrmCnt, p->iShortTermRefFrmCnt);
    return QZ264E_ERR_REF_COUNT;
  }
  // An interval without long-term pictures is accepted; long-term pictures without an interval are
  // not.
  if (p->iLongTermRefFrmCnt > 0 && p->iLongTermRefFrmInterval == 0) {
    log(user, QZ264E_LOG_ERROR,
        "CheckInitParam : Invalid pstInitParam->iLongTermRefFrmCnt: %d or pstInitParam->iLongTermRefFrmInterval: "
        "%d!\n",
        p->iLongTermRefFrmCnt, 0);
    return QZ264E_ERR_REF_COUNT;
  }
  return QZ264E_OK;
}

// Runs the initialisations that every thread object needs of its own.
void InitPerThread(QZ264ENCODER* enc) {
  QZ264E_InitQuantizer(enc);
  QZ264E_InitMB(enc);
  QZ264E_InitNal(enc);
  QZ264E_InitLoopFilter(enc);
  QZ264E_InitRc(enc);
}

// iAlign must be set before this runs, because the width is rounded up with it. The mask -iAlign
// works only for powers of two: with 16, a width of 1000 becomes (1000 + 15) & -16 = 1008.
void CopyCreationLimits(QZ264ENCODER* enc, const QZ264E_InitParam* p) {
  enc->pUserData = p->pUserData;
  enc->iMaxWidth = p->iMaxWidth;
  enc->iMaxHeight = p->iMaxHeight;
  enc->iMaxWidthAligned = (p->iMaxWidth + enc->iAlign - 1) & -enc->iAlign;
  enc->iMaxHeightAligned = (p->iMaxHeight + 15) & -16;
  enc->iRefNum = p->iRefNum;
  enc->iThreadNum = p->iThreadNum;
  enc->iShortTermRefFrmCnt = p->iShortTermRefFrmCnt;
  enc->iLongTermRefFrmCnt = p->iLongTermRefFrmCnt;
  enc->iLongTermRefFrmInterval = p->iLongTermRefFrmInterval;
  enc->MallocFxn = p->MallocFxn;
  enc->FreeFxn = p->FreeFxn;
  enc->StreamFxn = p->StreamFxn;
  enc->LogFxn = p->LogFxn;
}

void LogCreation(const QZ264ENCODER* enc) {
  const uint64_t u = enc->pUserData;
  QZ264E_LogFxn log = enc->LogFxn;
  log(u, QZ264E_LOG_INFO, "CPU             : 0x%x\n", enc->uiCpuFlag);
  log(u, QZ264E_LOG_INFO, "Alignment       : %d\n", enc->iAlign);
  log(u, QZ264E_LOG_INFO, "MaxWid(aligned) : %d\n", enc->iMaxWidth);
  log(u, QZ264E_LOG_INFO, "MaxHei(aligned) : %d\n", enc->iMaxHeight);
  log(u, QZ264E_LOG_INFO, "RefNum          : %d\n", enc->iRefNum);
  log(u, QZ264E_LOG_INFO, "iThreadNum    : %d\n", enc->iThreadNum);
  log(u, QZ264E_LOG_INFO, "iShortTermRefFrmCnt   : %d\n", enc->iShortTermRefFrmCnt);
  log(u, QZ264E_LOG_INFO, "iLongTermRefFrmCnt    : %d\n", enc->iLongTermRefFrmCnt);
  log(u, QZ264E_LOG_INFO, "iLongTermRefFrmInterval    : %d\n", enc->iLongTermRefFrmInterval);
}

// Releases the clones made so far (last first), the object's blocks and the
// object itself.
void ReleaseAll(QZ264ENCODER* enc) {
  // The workers stop before anything they might touch goes away.
  qz264_threadpool_delete(enc->pPool);
  enc->pPool = nullptr;
  // Entry 0 is the handle itself and is left for last, because its FreeFxn and user data are
  // needed to free each clone.
  for (int32_t i = MAX_THREADS - 1; i >= 1; --i) {
    QZ264ENCODER* clone = enc->apThread[i];
    if (clone == nullptr || clone == enc) continue;
    // The flag is set only once both the mutex and the condition variable exist, so a clone whose
    // setup stopped halfway has nothing destroyed here.
    if (clone->bProgressReady) {
      pthread_mutex_destroy(&clone->stProgressMutex);
      pthread_cond_destroy(&clone->stProgressCond);
      clone->bProgressReady = 0;
    }
    // The list of blocks lives inside the clone, so they must be freed before the clone's own
    // memory goes.
    QZ264E_DestroyMM(clone);
    FreeObject(enc->FreeFxn, enc->pUserData, clone);
  }
  QZ264E_DestroyMM(enc);
  FreeObject(enc->FreeFxn, enc->pUserData, enc);
}

// The clones of the slice bands: byte copies of the object that then get
// buffers of their own.
QZ264_ErrorCode MakeClones(QZ264ENCODER* enc) {
  enc->apThread[0] = enc;
  for (int32_t i = 1; i < enc->iThreadNum; ++i) {
    QZ264ENCODER* clone = AllocObject(enc->MallocFxn, enc->FreeFxn, enc->pUserData);
    if (clone == nullptr) {
      QZ264E_LOG(enc, QZ264E_LOG_ERROR, "IQZ264E_Create : QZ264ENCODER handle malloc failed!\n");
      return QZ264E_ERR_MEMORY;
    }
    // Entered in the handle's table before anything else can fail, so that ReleaseAll finds the
    // clone on each later error return.
    enc->apThread[i] = clone;
    if (memcpy_s(clone, sizeof(QZ264ENCODER), enc, sizeof(QZ264ENCODER)) != EOK) return QZ264E_ERR_MEMORY;
    // The copy brought along the handle's table as it stood; entries from this clone onward are
    // cleared until the full table is known.
    for (int32_t k = i; k < MAX_THREADS; ++k) clone->apThread[k] = nullptr;
    clone->stMM.bSuccess = 1;
    // The copied list still names the handle's blocks. Dropping the count to 0 disowns them;
    // otherwise destroying the clone would free them a second time.
    clone->stMM.iCount = 0;
    clone->iThreadIdx = i;
    clone->pPool = nullptr;
    clone->bProgressReady = 0;
    if (pthread_mutex_init(&clone->stProgressMutex, nullptr) != 0) return QZ264E_ERR_MEMORY;
    if (pthread_cond_init(&clone->stProgressCond, nullptr) != 0) {
      // bProgressReady is still 0 at this point, so ReleaseAll would skip the mutex; it has to be
      // destroyed here.
      pthread_mutex_destroy(&clone->stProgressMutex);
      return QZ264E_ERR_MEMORY;
    }
    clone->bProgressReady = 1;
    InitPerThread(clone);
    // The init functions return nothing; a failed allocation in them shows only in the clone's own
    // bSuccess.
    if (clone->stMM.bSuccess == 0) {
      QZ264E_LOG(enc, QZ264E_LOG_ERROR, "IQZ264E_Create : encoder buffers malloc failed!\n");
      return QZ264E_ERR_MEMORY;
    }
  }
  // Every thread object holds the same table.
  for (int32_t i = 1; i < enc->iThreadNum; ++i) {
    // Done in a second pass because clone 1 was filled before clones 2 and 3 existed. Unused
    // entries stay null.
    for (int32_t k = 0; k < MAX_THREADS; ++k) enc->apThread[i]->apThread[k] = enc->apThread[k];
  }
  return QZ264E_OK;
}

}  // namespace

QZ264ENCODER* AllocObject(QZ264E_MallocFxn mallocFxn, QZ264E_FreeFxn freeFxn, uint64_t user) {
  uint8_t* block = static_cast<uint8_t*>(mallocFxn(user, static_cast<uint32_t>(sizeof(QZ264ENCODER) + kObjectAlign)));
  if (block == nullptr) return nullptr;
  // At least one byte lies before the object; it holds the distance back.
  const uintptr_t addr = reinterpret_cast<uintptr_t>(block);
  // Adding the full 16 rather than 15 keeps the distance between 1 and 16, so there is always room
  // for the byte at obj[-1]. A block at 0x1008 gives an object at 0x1010 (distance 8); one at
  // 0x1000 also gives 0x1010 (distance 16). The 16 extra bytes requested cover the largest shift.
  const uintptr_t aligned = (addr + kObjectAlign) & ~static_cast<uintptr_t>(kObjectAlign - 1);
  uint8_t* obj = block + (aligned - addr);
  obj[-1] = static_cast<uint8_t>(aligned - addr);
  if (memset_s(obj, sizeof(QZ264ENCODER), 0, sizeof(QZ264ENCODER)) != EOK) {
    freeFxn(user, block);
    return nullptr;
  }
  return reinterpret_cast<QZ264ENCODER*>(obj);
}

// Accepts only objects from AllocObject, since it steps back by the stored distance to recover the
// address the caller's allocator returned.
void FreeObject(QZ264E_FreeFxn freeFxn, uint64_t user, QZ264ENCODER* enc) {
  uint8_t* obj = reinterpret_cast<uint8_t*>(enc);
  freeFxn(user, obj - obj[-1]);
}

// Runs after CopyCreationLimits, which supplies the callbacks copied here. Clones do not call it:
// they inherit the callbacks by the byte copy and reset just the flag and the count.
void QZ264E_InitMM(QZ264ENCODER* enc) {
  QZ264E_MM& mm = enc->stMM;
  mm.pUserData = enc->pUserData;
  mm.MallocFxn = enc->MallocFxn;
  mm.FreeFxn = enc->FreeFxn;
  mm.bSuccess = 1;
  mm.iCount = 0;
}

// Failure is sticky, so init code can request many blocks in a row and its caller can test
// bSuccess once at the end. A full block table counts as a failure too.
void* QZ264E_MmMalloc(QZ264E_MM* mm, uint32_t size, uint32_t align) {
  if (mm->bSuccess == 0 || mm->iCount >= MM_MAX_BLOCKS) {
    mm->bSuccess = 0;
    return nullptr;
  }
  // Summed in 64 bits because size + align may not fit the allocator's 32-bit argument: 0xFFFFFFF8
  // + 16 would wrap to 8.
  const uint64_t total = static_cast<uint64_t>(size) + align;
  if (total > UINT32_MAX) {
    mm->bSuccess = 0;
    return nullptr;
  }
  uint8_t* block = static_cast<uint8_t*>(mm->MallocFxn(mm->pUserData, static_cast<uint32_t>(total)));
  if (block == nullptr) {
    mm->bSuccess = 0;
    return nullptr;
  }
  if (memset_s(block, total, 0, total) != EOK) {
    mm->FreeFxn(mm->pUserData, block);
    mm->bSuccess = 0;
    return nullptr;
  }
  // The raw address is recorded, not the aligned one returned below, because FreeFxn needs the
  // pointer that MallocFxn gave.
  mm->apBlock[mm->iCount++] = block;
  const uintptr_t addr = reinterpret_cast<uintptr_t>(block);
  const uintptr_t mask = static_cast<uintptr_t>(align) - 1;
  // Shifts by 0 to align - 1 bytes: with align 16, a block at 0x1008 moves by 8 and one at 0x1010
  // stays put.
  return block + (((addr + mask) & ~mask) - addr);
}

// Resetting the count makes a repeated call harmless. bSuccess is left as it was, so a failed
// manager keeps refusing allocations.
void QZ264E_DestroyMM(QZ264ENCODER* enc) {
  QZ264E_MM& mm = enc->stMM;
  for (int32_t i = 0; i < mm.iCount; ++i) {
    if (mm.apBlock[i] != nullptr) {
      mm.FreeFxn(mm.pUserData, mm.apBlock[i]);
      mm.apBlock[i] = nullptr;
    }
  }
  mm.iCount = 0;
}

}  // namespace qz264e

using namespace qz264e;

// Builds the handle first, then the clones copied from it, then the worker pool. *phEncoder is
// written only on success; each failure after the object exists goes through ReleaseAll.
QZ264_ErrorCode IQZ264E_Create(IQZ264E_HANDLE* phEncoder, const QZ264E_InitParam* pstInitParam) {
  if (phEncoder == nullptr || pstInitParam == nullptr) return QZ264E_ERR_ARG;
  // Tested ahead of the other fields because their failures are reported through it.
  if (pstInitParam->LogFxn == nullptr) return QZ264E_ERR_NO_LOG_FXN;
  const QZ264_ErrorCode check = CheckInitParam(pstInitParam);
  if (check != QZ264E_OK) return check;

  QZ264ENCODER* enc = AllocObject(pstInitParam->MallocFxn, pstInitParam->FreeFxn, pstInitParam->pUserData);
  if (enc == nullptr) {
    pstInitParam->LogFxn(pstInitParam->pUserData, QZ264E_LOG_ERROR,
                         "IQZ264E_Create : QZ264ENCODER handle malloc failed!\n");
    return QZ264E_ERR_MEMORY;
  }
  // Comes before CopyCreationLimits, which needs the alignment to round the width.
  QZ264E_InitArch(enc, pstInitParam);
  CopyCreationLimits(enc, pstInitParam);
  LogCreation(enc);

  QZ264E_InitMM(enc);
  QZ264E_InitFrame(enc);
  QZ264E_InitPreProc(enc);
  InitPerThread(enc);
  if (enc->stMM.bSuccess == 0) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "IQZ264E_Create : encoder buffers malloc failed!\n");
    ReleaseAll(enc);
    return QZ264E_ERR_MEMORY;
  }
  // The handle's frame, preprocessing and per-thread setup must be complete by now, since each
  // clone starts as a byte copy of it.
  const QZ264_ErrorCode clones = MakeClones(enc);
  if (clones != QZ264E_OK) {
    ReleaseAll(enc);
    return clones;
  }
  if (enc->iThreadNum >= 2 && qz264_threadpool_init(enc, &enc->pPool, enc->iThreadNum, nullptr, nullptr) != 0) {
    // bSuccess tells a failed buffer allocation from a failed thread start. Only the message
    // differs; the returned code is the same.
    if (enc->stMM.bSuccess == 0) {
      QZ264E_LOG(enc, QZ264E_LOG_ERROR, "IQZ264E_Create : encoder buffers malloc failed!\n");
    } else {
      QZ264E_LOG(enc, QZ264E_LOG_ERROR, "IQZ264E_Create : slice thread creation failed!\n");
    }
    ReleaseAll(enc);
    return QZ264E_ERR_MEMORY;
  }
  enc->uiState = STATE_CREATED;
  *phEncoder = enc;
  return QZ264E_OK;
}

// Works on a handle that was never configured as well. The object's own memory is given back, so
// the handle must not be used again after success.
QZ264_ErrorCode IQZ264E_Delete(IQZ264E_HANDLE hEncoder) {
  if (hEncoder == nullptr) return QZ264E_ERR_HANDLE_NULL;
  if (!IsLive(hEncoder->uiState)) return QZ264E_ERR_HANDLE_STATE;
  hEncoder->uiState = STATE_DELETED;
  ReleaseAll(hEncoder);
  return QZ264E_OK;
}

QZ264_ErrorCode IQZ264E_GetVersion(QZ264_VersionInfo* pstVersion) {
  if (pstVersion == nullptr) return QZ264E_ERR_ARG;
  if (memcpy_s(pstVersion, sizeof(*pstVersion), &kVersion, sizeof(kVersion)) != EOK) return QZ264E_ERR_MEMORY;
  return QZ264E_OK;
}

// Indices are packed at the front in ring order and the rest stays -1: holding indices 0 and 2
// yields 0, 2, -1, -1 and so on. With no long-term pictures all 32 entries are -1 and the call
// still succeeds.
QZ264_ErrorCode IQZ264E_GetLongIndex(IQZ264E_HANDLE hEncoder, int32_t aiLongIndex[32]) {
  if (hEncoder == nullptr) return QZ264E_ERR_HANDLE_NULL;
  if (!IsConfigured(hEncoder->uiState)) return QZ264E_ERR_NOT_CONFIGURED;
  if (aiLongIndex == nullptr) return QZ264E_ERR_ARG;
  for (int32_t i = 0; i < 32; ++i) aiLongIndex[i] = -1;
  // The long-term pictures held are those of the long-term ring: a picture
  // kept as long-term leaves the short-term slots when it is saved.
  const QZ264E_RefState& rs = hEncoder->stRef;
  int32_t n = 0;
  for (int32_t i = 0; i < rs.iLongCount && n < 32; ++i) {
    const QZ264E_DecFrame& f = rs.astLong[i];
    if (f.iPoc != -1 && (f.iMarking == 2 || f.iMarking == MARK_LONG_TERM) && f.iLongTermIdx != -1) {
      aiLongIndex[n++] = f.iLongTermIdx;
    }
  }
  return QZ264E_OK;
}
