// The worker pool of thread type 1: two worker threads and one decoding
// context per worker. A picture (or one tile of it) is decoded as one task
// per CTU row: the task parses its whole row into CTU records once the row
// above has finished parsing (one entropy decoder serves the picture, so
// parsing is serialised), then reconstructs and filters the row CTU by CTU,
// each CTU only after the row above has finished the CTU two columns to its
// right. The calling thread only dispatches rows and waits for them.
//
// A picture of several slice segments (with or without tiles; tiles go one
// after another, the parse cursor running on from tile to tile) runs
// through the same row tasks: a row that reaches the end of a slice
// segment parses the next slice segment header of the access unit itself
// (parsing is serialised, so the decoder object's header, reference lists
// and bit reader belong to the parsing row), and keeps a copy of every
// slice state its CTUs use, so that it reconstructs each CTU with its own
// slice's header and lists while the row below is already parsing the next
// header.
//
// Everything here comes from the process heap, made once when the decoder
// is created; decoding a picture allocates nothing.
#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <new>

#include "codecs/h265_decoder/qz265d_ctu.h"
#include "codecs/h265_decoder/qz265d_ctu_internal.h"
#include "codecs/h265_decoder/qz265d_dec_obj.h"
#include "codecs/h265_decoder/qz265d_result_codes.h"
#include "support/securec/securec.h"
#include "support/thread/rtc_lock.h"

// The row tasks' own records, named (not file-local) because the decoder's
// parallel state, declared in a header, holds them.
namespace qz265d_rows {

constexpr int32_t kRowWorkers = 2;
// Added to a row's progress once every CTU of it is filtered.
constexpr int32_t kRowComplete = 10000;
// Reconstruction of CTU x waits for CTU x + kRowLag - 1 of the row above.
constexpr int32_t kRowLag = 2;
constexpr int32_t kSmallestCtb = 16;

// What the rows of a picture tell each other.
struct RowSync {
  pthread_mutex_t mutex;
  pthread_cond_t cond;
  int32_t parsed;    // the row's parse ended (or failed)
  int32_t progress;  // CTUs reconstructed and filtered; + kRowComplete when all are
  std::atomic<int32_t> abort;
  RowSync* previous;  // the row above, null for the first row of a picture or tile
};

// What reconstruction reads of a slice segment: its header (weighted
// prediction, deblocking and SAO switches, merge and vector settings) and
// its reference lists.
struct SliceSnapshot {
  QZ265D_SliceHeader header;
  QZ265D_RefPicList lists[2];
};

struct RowContext {
  QZ265D_DecCtx ctx;  // shares the entropy decoder of the caller's context
  CtuRecord* records;
  int32_t capacity;  // records, one per CTU column of the widest picture
  int16_t* predScratch;
  RowSync* sync;  // of the row the task decodes
  int32_t firstTs;  // the row's CTUs in tile scan: firstTs .. firstTs + count - 1
  int32_t count;
  uint32_t result;  // the first failure of the row's task
  // Pictures of several slice segments: the slice states the row's CTUs
  // use (one per slice segment met in the row, at most one per CTU), the
  // parse cursor's version the last one was taken at, and the CTUs parsed.
  SliceSnapshot* snapshots;
  int32_t snapshotCount;
  uint32_t snapshotVersion;
  int32_t parsedCount;
  int32_t inFlight;
  int32_t done;  // guarded by the pool's mutex
};

}  // namespace qz265d_rows

using qz265d_rows::RowContext;
using qz265d_rows::RowSync;
using qz265d_rows::SliceSnapshot;
using qz265d_rows::kRowComplete;
using qz265d_rows::kRowLag;
using qz265d_rows::kRowWorkers;
using qz265d_rows::kSmallestCtb;

struct QZ265D_Parallel {
  QZ265D_DecObj* dec;
  pthread_t threads[kRowWorkers];
  int32_t threadCount;
  pthread_mutex_t mutex;  // the pending queue, the stop flag and the done flags
  pthread_cond_t workCond;
  pthread_cond_t doneCond;
  RowContext* pending[kRowWorkers];  // first in, first out
  int32_t pendingCount;
  int32_t stop;
  RowContext contexts[kRowWorkers];
  // One record per CTU row of the tallest picture: a row still waiting on
  // the row above must find that row's record unchanged, so records are
  // not shared between rows of one picture.
  RowSync* rows;
  int32_t rowCapacity;
  int32_t rowsReady;  // records whose mutex and condition exist
  int32_t next;  // round-robin index of the context for the next row
  int32_t syncReady;
  // The parse cursor of a picture of several slice segments, handed from
  // the row that parses to the row below through the parse signal: the
  // next unit of the access unit to look at, whether the next CTU starts a
  // slice segment whose header is still to be read, a count that changes
  // with every header read, and where the access unit ran out of slice
  // segments (ranOut, at tile-scan address reachedTs).
  int32_t multiSlice;
  int32_t nextNal;
  int32_t needSlice;
  uint32_t sliceVersion;
  int32_t ranOut;
  int32_t reachedTs;
};

namespace {

using Lock = rtc_thread::PthreadMutexHold;

void MarkParsed(RowSync* s, bool failed) {
  // The abort flag is set before the kick is visible, so that the row below
  // never parses on after a failed row.
  Lock hold(&s->mutex);
  if (failed) {
    s->abort.store(1);
  }
  s->parsed = 1;
  pthread_cond_broadcast(&s->cond);
}

void PublishProgress(RowSync* s, int32_t value) {
  Lock hold(&s->mutex);
  s->progress = value;
  pthread_cond_broadcast(&s->cond);
}

// Waits until the row above has parsed; answers false when it failed.
bool WaitAboveParsed(RowSync* s) {
  RowSync* above = s->previous;
  if (above == nullptr) {
    return true;
  }
  Lock hold(&above->mutex);
  while (above->parsed == 0) {
    pthread_cond_wait(&above->cond, &above->mutex);
  }
  return above->abort.load() == 0;
}

// Waits until the row above has filtered `needed` CTUs or is complete.
void WaitAboveProgress(RowSync* s, int32_t needed) {
  RowSync* above = s->previous;
  if (above == nullptr) {
    return;
  }
  Lock hold(&above->mutex);
  while (above->progress < needed && above->progress < kRowComplete) {
    pthread_cond_wait(&above->cond, &above->mutex);
  }
}

// Parses the row's CTUs into its records. A single slice segment covers
// the picture, so only the picture's last CTU may end it.
uint32_t ParseRow(RowContext* rc) {
  QZ265D_DecCtx* ctx = &rc->ctx;
  QZ265D_DecObj* dec = ctx->dec;
  const QZ265D_PPS* pps = dec->curPps;
  const int32_t picSize = dec->geometry.PicSizeInCtbsY;
  for (int32_t i = 0; i < rc->count; ++i) {
    const int32_t ts = rc->firstTs + i;
    const int32_t rs = pps->CtbAddrTsToRs[ts];
    if (rs < 0 || rs >= picSize) {
      return QZ265D_ERR_SLICE_DATA;
    }
    CtuRecord* ctu = &rc->records[i];
    SetCtuGeometry(ctx, ctu, rs, ts);
    SyncCtuContexts(ctx, ts);
    SetCtuNeighbours(ctx, ctu);
    ctx->errorFlag = 0;
    const uint32_t r = ParseCtu(ctx, ctu);
    if (r != QZ265D_OK) {
      return r;
    }
    SaveWppContexts(ctx, ts);
    if (ctu->endOfSliceSegment != 0 && ts + 1 < picSize) {
      QZ265D_LOG(dec, kQz265dLogError, "IQZ265D_Decode : the slice segment ends early at iCtbAddrTs %d!\n", ts);
      return QZ265D_ERR_SLICE_DATA;
    }
  }
  return QZ265D_OK;
}

// Parses a row of a picture of several slice segments. A CTU that ends its
// slice segment makes the next CTU read the following slice segment header
// first (in this row or at the start of the row below). Answers 0 or the
// failure; parsedCount tells how many records were filled.
uint32_t ParseRowMultiSlice(RowContext* rc) {
  QZ265D_DecCtx* ctx = &rc->ctx;
  QZ265D_DecObj* dec = ctx->dec;
  QZ265D_Parallel* p = dec->pool.workers;
  const QZ265D_PPS* pps = dec->curPps;
  const int32_t picSize = dec->geometry.PicSizeInCtbsY;
  rc->snapshotCount = 0;
  rc->parsedCount = 0;
  for (int32_t i = 0; i < rc->count; ++i) {
    const int32_t ts = rc->firstTs + i;
    if (p->needSlice != 0) {
      int32_t found = 0;
      const uint32_t r = ParseNextSliceNal(dec, &p->nextNal, ts, &found);
      if (r != QZ265D_OK) {
        return r;
      }
      if (found == 0) {
        // The access unit ends inside the picture: what is parsed is
        // decoded and the picture stays open, as on the serial path.
        p->ranOut = 1;
        p->reachedTs = ts;
        return QZ265D_OK;
      }
      p->needSlice = 0;
      ++p->sliceVersion;
    }
    if (rc->snapshotCount == 0 || rc->snapshotVersion != p->sliceVersion) {
      SliceSnapshot* snap = &rc->snapshots[rc->snapshotCount++];
      snap->header = dec->sliceHeader;
      snap->lists[0] = dec->refPicList[0];
      snap->lists[1] = dec->refPicList[1];
      rc->snapshotVersion = p->sliceVersion;
    }
    const int32_t rs = pps->CtbAddrTsToRs[ts];
    if (rs < 0 || rs >= picSize) {
      return QZ265D_ERR_SLICE_DATA;
    }
    CtuRecord* ctu = &rc->records[i];
    ctu->sliceSlot = rc->snapshotCount - 1;
    SetCtuGeometry(ctx, ctu, rs, ts);
    SyncCtuContexts(ctx, ts);
    SetCtuNeighbours(ctx, ctu);
    ctx->errorFlag = 0;
    const uint32_t r = ParseCtu(ctx, ctu);
    if (r != QZ265D_OK) {
      return r;
    }
    SaveWppContexts(ctx, ts);
    rc->parsedCount = i + 1;
    if (ctu->endOfSliceSegment != 0) {
      p->needSlice = ts + 1 < picSize ? 1 : 0;
    } else if (ts + 1 >= picSize) {
      QZ265D_LOG(dec, kQz265dLogError, "IQZ265D_Decode : the iCtbAddrTs is %d,it should not be bigger than %d!\n",
                 ts + 1, picSize - 1);
      return QZ265D_ERR_SLICE_DATA;
    }
  }
  return QZ265D_OK;
}

int32_t RowTask(RowContext* rc) {
  RowSync* s = rc->sync;
  QZ265D_Parallel* p = rc->ctx.dec->pool.workers;
  const bool multi = p->multiSlice != 0;
  rc->result = QZ265D_OK;
  if (!WaitAboveParsed(s)) {
    rc->result = QZ265D_ERR_SLICE_DATA;
    MarkParsed(s, true);
    PublishProgress(s, rc->count + kRowComplete);
    return 0;
  }
  const uint32_t parsed = multi ? ParseRowMultiSlice(rc) : ParseRow(rc);
  const int32_t ready = multi ? rc->parsedCount : rc->count;
  // A row that ran out of slice segments stops the rows below like a failed
  // one; the dispatcher tells the two apart.
  MarkParsed(s, parsed != QZ265D_OK || ready < rc->count);
  if (parsed != QZ265D_OK) {
    rc->result = parsed;
    PublishProgress(s, rc->count + kRowComplete);
    return 0;
  }
  QZ265D_DecCtx* ctx = &rc->ctx;
  for (int32_t x = 0; x < ready; ++x) {
    WaitAboveProgress(s, x + kRowLag);
    CtuRecord* ctu = &rc->records[x];
    if (multi) {
      const SliceSnapshot* snap = &rc->snapshots[ctu->sliceSlot];
      ctx->slice = &snap->header;
      ctx->refLists = snap->lists;
    }
    ReconstructCtu(ctx, ctu);
    StoreCtuColMotion(ctx, ctu);
    InLoopFilterCtu(ctx, ctu);
    PublishProgress(s, x + 1 == rc->count ? rc->count + kRowComplete : x + 1);
  }
  // The next parse reads the decoder object's own state again.
  ctx->slice = &ctx->dec->sliceHeader;
  ctx->refLists = ctx->dec->refPicList;
  PublishProgress(s, rc->count + kRowComplete);
  return 0;
}

void* WorkerMain(void* arg) {
  QZ265D_Parallel* p = static_cast<QZ265D_Parallel*>(arg);
  while (true) {
    RowContext* job = nullptr;
    {
      Lock hold(&p->mutex);
      while (p->stop == 0 && p->pendingCount == 0) {
        pthread_cond_wait(&p->workCond, &p->mutex);
      }
      if (p->stop != 0) {
        return nullptr;
      }
      job = p->pending[0];
      for (int32_t i = 1; i < p->pendingCount; ++i) {
        p->pending[i - 1] = p->pending[i];
      }
      --p->pendingCount;
    }
    (void)RowTask(job);
    Lock hold(&p->mutex);
    job->done = 1;
    pthread_cond_broadcast(&p->doneCond);
  }
}

void Submit(QZ265D_Parallel* p, RowContext* rc) {
  Lock hold(&p->mutex);
  rc->done = 0;
  rc->inFlight = 1;
  p->pending[p->pendingCount++] = rc;
  pthread_cond_broadcast(&p->workCond);
}

void Wait(QZ265D_Parallel* p, RowContext* rc) {
  Lock hold(&p->mutex);
  while (rc->done == 0) {
    pthread_cond_wait(&p->doneCond, &p->mutex);
  }
  rc->inFlight = 0;
}

// Decodes `rows` rows of `width` CTUs starting at tile-scan address
// firstTs. Answers 0, or -1 when the pool is missing; a decoding failure
// sets the main object's error flag and code. A picture of several slice
// segments may come in parts (its tiles, one after another): the first
// part starts the parse cursor, later parts go on from where the one
// before left it, and the last part checks that no slice segment is left.
int32_t RunRows(QZ265D_DecObj* dec, int32_t width, int32_t rows, int32_t firstTs, bool multiSlice,
                bool firstPart = true, bool lastPart = true) {
  QZ265D_Parallel* p = dec->pool.workers;
  if (p == nullptr || dec->pool.started == 0 || width <= 0 || width > p->contexts[0].capacity || rows <= 0 ||
      rows > p->rowCapacity) {
    dec->pool.errorFlag = 1;
    dec->pool.errorCode = QZ265D_ERR_SLICE_DATA;
    return -1;
  }
  const int32_t minCbMask = (1 << dec->curSps->MinCbLog2SizeY) - 1;
  if (dec->curPic == nullptr || (dec->geometry.PicWidthInSamplesY & minCbMask) != 0 ||
      (dec->geometry.PicHeightInSamplesY & minCbMask) != 0) {
    // Coding blocks would reach past the picture and its maps.
    dec->pool.errorFlag = 1;
    dec->pool.errorCode = QZ265D_ERR_SLICE_DATA;
    return 0;
  }
  for (RowContext& rc : p->contexts) {
    rc.result = QZ265D_OK;
  }
  p->multiSlice = multiSlice ? 1 : 0;
  if (firstPart) {
    p->nextNal = dec->nalList.index + 1;
    p->needSlice = 0;
    ++p->sliceVersion;
    p->ranOut = 0;
    p->reachedTs = 0;
  }
  for (int32_t row = 0; row < rows; ++row) {
    RowSync* s = &p->rows[row];
    s->previous = row > 0 ? &p->rows[row - 1] : nullptr;
    s->parsed = 0;
    s->progress = -1;
    s->abort.store(0);
  }
  for (int32_t row = 0; row < rows; ++row) {
    RowContext* rc = &p->contexts[p->next];
    p->next = (p->next + 1) % p->threadCount;
    if (rc->inFlight != 0) {
      Wait(p, rc);
      if (rc->result != QZ265D_OK) {
        break;
      }
    }
    if (dec->pool.errorFlag != 0) {
      break;
    }
    rc->firstTs = firstTs + row * width;
    rc->count = width;
    rc->sync = &p->rows[row];
    Submit(p, rc);
  }
  // Every submitted row is waited for, in order; the first failure counts.
  for (int32_t i = 0; i < p->threadCount; ++i) {
    RowContext* rc = &p->contexts[(p->next + i) % p->threadCount];
    if (rc->inFlight != 0) {
      Wait(p, rc);
    }
  }
  if (multiSlice && p->ranOut != 0) {
    // Only the rows below the one that ran out stopped, and they stopped
    // for that reason: the picture is not finished but nothing failed.
    dec->pool.errorFlag = 0;
    dec->pool.errorCode = QZ265D_OK;
    dec->pool.incomplete = 1;
    dec->LcuCnt = p->reachedTs;
    return 0;
  }
  for (int32_t i = 0; i < p->threadCount; ++i) {
    const RowContext* rc = &p->contexts[i];
    if (rc->result != QZ265D_OK && dec->pool.errorFlag == 0) {
      dec->pool.errorFlag = 1;
      dec->pool.errorCode = rc->result;
    }
  }
  if (multiSlice && lastPart && dec->pool.errorFlag == 0) {
    dec->LcuCnt = dec->geometry.PicSizeInCtbsY;
    if (RemainingSliceNal(dec, p->nextNal)) {
      // A slice segment after the picture's last CTU, refused as the
      // serial path refuses it.
      QZ265D_LOG(dec, kQz265dLogError, "IQZ265D_Decode : the iCtbAddrTs is %d,it should not be bigger than %d!\n",
                 dec->geometry.PicSizeInCtbsY, dec->geometry.PicSizeInCtbsY - 1);
      dec->pool.errorFlag = 1;
      dec->pool.errorCode = QZ265D_ERR_SLICE_DATA;
    }
  }
  return 0;
}

void FreeContexts(QZ265D_Parallel* p) {
  for (RowContext& rc : p->contexts) {
    delete[] rc.records;
    delete[] rc.predScratch;
    delete[] rc.snapshots;
    rc.records = nullptr;
    rc.predScratch = nullptr;
    rc.snapshots = nullptr;
  }
}

}  // namespace

int32_t QZ265D_StartWorkerPool(QZ265D_DecObj* dec) {
  dec->pool.started = 0;
  dec->pool.rowWorkers = 0;
  QZ265D_Parallel* p = new (std::nothrow) QZ265D_Parallel();
  if (p == nullptr) {
    return -1;
  }
  p->dec = dec;
  dec->pool.workers = p;
  const int32_t capacity = (dec->maxPicWidth + kSmallestCtb - 1) / kSmallestCtb + 1;
  const size_t scratch = static_cast<size_t>(kQz265dPredScratchBlocks) * kQz265dPredScratchStride *
                         kQz265dPredScratchStride;
  for (RowContext& rc : p->contexts) {
    rc.ctx = dec->mainCtx;
    rc.records = new (std::nothrow) CtuRecord[static_cast<size_t>(capacity)];
    rc.predScratch = new (std::nothrow) int16_t[scratch];
    rc.snapshots = new (std::nothrow) SliceSnapshot[static_cast<size_t>(capacity)];
    if (rc.records == nullptr || rc.predScratch == nullptr || rc.snapshots == nullptr) {
      return -1;
    }
    rc.capacity = capacity;
    rc.ctx.predScratch = rc.predScratch;
    rc.ctx.ctu = rc.records;
  }
  if (pthread_mutex_init(&p->mutex, nullptr) != 0) {
    return -1;
  }
  if (pthread_cond_init(&p->workCond, nullptr) != 0 || pthread_cond_init(&p->doneCond, nullptr) != 0) {
    return -1;
  }
  p->syncReady = 1;
  p->rowCapacity = (dec->maxPicHeight + kSmallestCtb - 1) / kSmallestCtb + 1;
  p->rows = new (std::nothrow) RowSync[static_cast<size_t>(p->rowCapacity)];
  if (p->rows == nullptr) {
    return -1;
  }
  for (int32_t i = 0; i < p->rowCapacity; ++i) {
    if (pthread_mutex_init(&p->rows[i].mutex, nullptr) != 0) {
      return -1;
    }
    if (pthread_cond_init(&p->rows[i].cond, nullptr) != 0) {
      pthread_mutex_destroy(&p->rows[i].mutex);
      return -1;
    }
    ++p->rowsReady;
  }
  for (int32_t i = 0; i < kRowWorkers; ++i) {
    if (pthread_create(&p->threads[i], nullptr, WorkerMain, p) != 0) {
      return -1;
    }
    ++p->threadCount;
  }
  dec->pool.started = 1;
  dec->pool.rowWorkers = kRowWorkers;
  return 0;
}

void QZ265D_StopWorkerPool(QZ265D_DecObj* dec) {
  QZ265D_Parallel* p = dec->pool.workers;
  dec->pool.started = 0;
  dec->pool.rowWorkers = 0;
  if (p == nullptr) {
    return;
  }
  if (p->syncReady != 0) {
    {
      Lock hold(&p->mutex);
      p->stop = 1;
      pthread_cond_broadcast(&p->workCond);
    }
    for (int32_t i = 0; i < p->threadCount; ++i) {
      pthread_join(p->threads[i], nullptr);
    }
    for (int32_t i = 0; i < p->rowsReady; ++i) {
      pthread_mutex_destroy(&p->rows[i].mutex);
      pthread_cond_destroy(&p->rows[i].cond);
    }
    pthread_cond_destroy(&p->workCond);
    pthread_cond_destroy(&p->doneCond);
    pthread_mutex_destroy(&p->mutex);
  }
  FreeContexts(p);
  delete[] p->rows;
  delete p;
  dec->pool.workers = nullptr;
}

int32_t RunWavefrontRows(QZ265D_DecObj* dec, int32_t ctuCount) {
  const int32_t width = dec->geometry.PicWidthInCtbsY;
  if (width <= 0 || ctuCount != dec->geometry.PicSizeInCtbsY) {
    dec->pool.errorFlag = 1;
    dec->pool.errorCode = QZ265D_ERR_SLICE_DATA;
    return -1;
  }
  const int32_t first = dec->curPps->CtbAddrRsToTs[dec->sliceHeader.slice_segment_address];
  if (first != 0) {
    // The picture's only slice segment must start it.
    dec->pool.errorFlag = 1;
    dec->pool.errorCode = QZ265D_ERR_SLICE_DATA;
    return 0;
  }
  return RunRows(dec, width, dec->geometry.PicHeightInCtbsY, 0, false);
}

int32_t RunTileRows(QZ265D_DecObj* dec, int32_t widthInCtbs, int32_t heightInCtbs, int32_t firstTs) {
  const int32_t first = dec->curPps->CtbAddrRsToTs[dec->sliceHeader.slice_segment_address];
  if (first != 0) {
    dec->pool.errorFlag = 1;
    dec->pool.errorCode = QZ265D_ERR_SLICE_DATA;
    return 0;
  }
  return RunRows(dec, widthInCtbs, heightInCtbs, firstTs, false);
}

// One tile of a tile picture of several slice segments. Slices may span
// tiles and tiles may hold several slice segments: the rows read the later
// headers as they reach them, and the parse cursor runs on from tile to
// tile (tiles are decoded in tile-scan order, one after another).
int32_t RunTileRowsMultiSlice(QZ265D_DecObj* dec, int32_t widthInCtbs, int32_t heightInCtbs, int32_t firstTs) {
  const int32_t picSize = dec->geometry.PicSizeInCtbsY;
  if (widthInCtbs <= 0 || heightInCtbs <= 0 || firstTs < 0 || dec->curPps->tiles_enabled_flag == 0 ||
      firstTs + widthInCtbs * heightInCtbs > picSize) {
    dec->pool.errorFlag = 1;
    dec->pool.errorCode = QZ265D_ERR_SLICE_DATA;
    return -1;
  }
  const bool firstPart = firstTs == 0;
  if (firstPart) {
    if (dec->sliceHeader.first_slice_segment_in_pic_flag == 0) {
      // The picture's first slice segment must start it.
      dec->pool.errorFlag = 1;
      dec->pool.errorCode = QZ265D_ERR_SLICE_DATA;
      return 0;
    }
    ++dec->pool.multiSlicePictures;
  }
  const int32_t result = RunRows(dec, widthInCtbs, heightInCtbs, firstTs, true, firstPart,
                                 firstTs + widthInCtbs * heightInCtbs == picSize);
  dec->pool.nextSliceIndex = dec->pool.workers != nullptr ? dec->pool.workers->nextNal : 0;
  return result;
}

int32_t RunWavefrontRowsMultiSlice(QZ265D_DecObj* dec, int32_t ctuCount) {
  const int32_t width = dec->geometry.PicWidthInCtbsY;
  if (width <= 0 || ctuCount != dec->geometry.PicSizeInCtbsY || dec->curPps->tiles_enabled_flag != 0) {
    dec->pool.errorFlag = 1;
    dec->pool.errorCode = QZ265D_ERR_SLICE_DATA;
    return -1;
  }
  if (dec->sliceHeader.first_slice_segment_in_pic_flag == 0) {
    // The picture's first slice segment must start it.
    dec->pool.errorFlag = 1;
    dec->pool.errorCode = QZ265D_ERR_SLICE_DATA;
    return 0;
  }
  ++dec->pool.multiSlicePictures;
  return RunRows(dec, width, dec->geometry.PicHeightInCtbsY, 0, true);
}
