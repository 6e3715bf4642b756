// A pool of fixed-size PCM frames in one contiguous block: the up PCM pool
// between the capture callback and "VARN_Process", the external output pool,
// the mixer's and the device layer's pools, and the log's line queues.
//
// Each frame node is an OXE_AudioFrame whose data pointer is fixed to its own
// slot of the block (slot i starts at i x frame size), followed by its owner
// pool and its queue link. As with the packet pool there is a free queue and a
// data queue, each with its own recursive mutex; a writer copies audio into
// free nodes and appends them to the data queue, a reader takes the oldest
// node and releases it to its owner when done. Nothing is allocated after
// creation.
//
// Threads: any thread may write, read and release concurrently; destruction
// must not overlap any other use.
#ifndef AUDIO_ENGINE_UTILITY_OXE_PCM_POOL_H
#define AUDIO_ENGINE_UTILITY_OXE_PCM_POOL_H

#include <stdint.h>

#include "audio_engine/engine/oxe_audio_frame.h"
#include "audio_engine/utility/oxe_os.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OXE_PCMPool OXE_PCMPool;

// One slot: the frame record first, so a frame handed out by OXE_PCMPool_Read
// leads back to its node.
typedef struct OXE_PCMFrameNode {
  OXE_AudioFrame stFrame;
  OXE_PCMPool* pstOwner;
  struct OXE_PCMFrameNode* pstNext;
} OXE_PCMFrameNode;

typedef struct OXE_PCMQueue {
  OXE_PCMFrameNode* pstHead;
  OXE_PCMFrameNode* pstTail;
  int32_t iCount;
  OXE_OS_CriticalSection* hLock;
} OXE_PCMQueue;

struct OXE_PCMPool {
  int32_t iBlockSize;  // frames x frame size, bytes
  uint8_t* pucBlock;   // every frame's samples
  int32_t iFrameSize;  // bytes per frame
  OXE_PCMQueue* pstFreeQueue;
  OXE_PCMQueue* pstDataQueue;
};

// Creates a pool of `frames` frames of `frameSize` bytes: 0, or -1 when any
// allocation fails or an argument is not positive (nothing stays allocated).
int32_t OXE_PCMPool_Init(OXE_PCMPool** pool, int32_t frames, int32_t frameSize);
// Returns queued frames to their owners, frees the free nodes, the block and
// the pool. A null pool is accepted.
void OXE_PCMPool_Destroy(OXE_PCMPool* pool);
// Splits `frame` into pool frames of at most the frame size, copying the
// frame's fields, and queues them in order: 0, or -1 when a free node is
// missing (pieces already written stay queued). A length of 0 or less writes
// nothing and gives 0.
int32_t OXE_PCMPool_Write(OXE_PCMPool* pool, const OXE_AudioFrame* frame);
// Takes the oldest queued frame: 0, or -1 with *frame null when none waits.
int32_t OXE_PCMPool_Read(OXE_PCMPool* pool, OXE_AudioFrame** frame);
// The number of queued frames (read under the queue's lock), also stored in
// *count when it is not null; 0 for a null pool.
int32_t OXE_PCMPool_GetDataCount(OXE_PCMPool* pool, int32_t* count);
// The number of free frames; 0 for a null pool.
int32_t OXE_PCMPool_GetFreeCount(OXE_PCMPool* pool);
// Returns a frame obtained from OXE_PCMPool_Read to its owner's free queue.
void OXE_PCMPool_Release(OXE_AudioFrame* frame);
// Releases every queued frame of the pool (stale audio).
void OXE_PCMPool_Clear(OXE_PCMPool* pool);

#ifdef __cplusplus
}
#endif

#endif  // AUDIO_ENGINE_UTILITY_OXE_PCM_POOL_H
