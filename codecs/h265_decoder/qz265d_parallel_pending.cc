// The worker pool of thread type 1 and its row and tile tasks are not part
// of this build yet. Starting the pool answers failure, so Create with
// eThreadType 1 returns QZ265D_ERR_THREAD_POOL rather than creating a
// decoder that would collect pictures it cannot decode; the task runners
// answer failure as well.
#include "codecs/h265_decoder/qz265d_dec_obj.h"

int32_t QZ265D_StartWorkerPool(QZ265D_DecObj* dec) {
  dec->pool.started = 0;
  dec->pool.rowWorkers = 0;
  return -1;
}

void QZ265D_StopWorkerPool(QZ265D_DecObj* dec) {
  // Accepts a pool that never started.
  dec->pool.started = 0;
  dec->pool.rowWorkers = 0;
}

int32_t RunTileRows(QZ265D_DecObj* dec, int32_t, int32_t, int32_t) {
  dec->pool.errorFlag = 1;
  return -1;
}

int32_t RunTileRowsMultiSlice(QZ265D_DecObj* dec, int32_t, int32_t, int32_t) {
  dec->pool.errorFlag = 1;
  return -1;
}

int32_t RunWavefrontRows(QZ265D_DecObj* dec, int32_t) {
  dec->pool.errorFlag = 1;
  return -1;
}

int32_t RunWavefrontRowsMultiSlice(QZ265D_DecObj* dec, int32_t) {
  dec->pool.errorFlag = 1;
  return -1;
}
