/*
 * Copies PCM audio into preallocated slots and hands the slots out by pointer. A write moves nodes
 * from the free queue to the data queue; a read lends out the frame inside the oldest node, which
 * then sits in neither queue until it is released. The samples live in one block that the pool
 * frees once, so nodes are deleted without touching their data pointers.
 */
#include "audio_engine/utility/oxe_pcm_pool.h"

#include "audio_engine/utility/oxe_fifo_queue.h"
#include "support/securec/securec.h"

using oxe_engine::FifoCount;
using oxe_engine::FifoCreate;
using oxe_engine::FifoPop;
using oxe_engine::FifoPush;

int32_t OXE_PCMPool_Init(OXE_PCMPool** pool, int32_t frames, int32_t frameSize) {
  if (pool == nullptr) {
    return -1;
  }
  *pool = nullptr;
  // Dividing tests the product without computing it, so iBlockSize cannot overflow. With a frame
  // size of 1920, up to 1118481 frames pass.
  if (frames <= 0 || frameSize <= 0 || frames > INT32_MAX / frameSize) {
    return -1;
  }
  OXE_PCMPool* created = new (std::nothrow) OXE_PCMPool();
  if (created == nullptr) {
    return -1;
  }
  created->iFrameSize = frameSize;
  created->iBlockSize = frames * frameSize;
  created->pucBlock =
      static_cast<uint8_t*>(OXE_OS_Calloc(static_cast<size_t>(created->iBlockSize)));
  created->pstFreeQueue = FifoCreate<OXE_PCMQueue>();
  created->pstDataQueue = FifoCreate<OXE_PCMQueue>();
  if (created->pucBlock == nullptr || created->pstFreeQueue == nullptr ||
      created->pstDataQueue == nullptr) {
    OXE_PCMPool_Destroy(created);
    return -1;
  }
  for (int32_t i = 0; i < frames; ++i) {
    OXE_PCMFrameNode* node = new (std::nothrow) OXE_PCMFrameNode();
    if (node == nullptr) {
      OXE_PCMPool_Destroy(created);
      return -1;
    }
    // With a frame size of 960, nodes 0, 1 and 2 point at bytes 0, 960 and 1920 of the block.
    node->stFrame.psData =
        reinterpret_cast<int16_t*>(created->pucBlock + static_cast<size_t>(i) * frameSize);
    node->stFrame.iLength = frameSize;
    node->pstOwner = created;
    FifoPush(created->pstFreeQueue, node);
  }
  *pool = created;
  return 0;
}

void OXE_PCMPool_Destroy(OXE_PCMPool* pool) {
  if (pool == nullptr) {
    return;
  }
  // Queued nodes must reach the free queue before the loop below deletes what it finds there. A
  // node still held by a reader is not found, yet its samples go with the block, so frames have to
  // be released before this call.
  oxe_engine::FifoDrainToOwnersAndFree<OXE_PCMQueue, OXE_PCMFrameNode>(pool->pstDataQueue);
  pool->pstDataQueue = nullptr;
  OXE_PCMQueue* freeQueue = pool->pstFreeQueue;
  if (freeQueue != nullptr) {
    OXE_OS_CriticalSection_Enter(freeQueue->hLock);
    OXE_PCMFrameNode* node = nullptr;
    while (FifoPop(freeQueue, &node) == 0) {
      delete node;
    }
    OXE_OS_CriticalSection_Leave(freeQueue->hLock);
    OXE_OS_CriticalSection_Destroy(freeQueue->hLock);
    delete freeQueue;
  }
  OXE_OS_Free(pool->pucBlock);
  delete pool;
}

int32_t OXE_PCMPool_Write(OXE_PCMPool* pool, const OXE_AudioFrame* frame) {
  if (pool == nullptr || frame == nullptr) {
    return -1;
  }
  if (frame->iLength <= 0) {
    return 0;
  }
  if (frame->psData == nullptr) {
    return -1;
  }
  const uint8_t* source = reinterpret_cast<const uint8_t*>(frame->psData);
  int32_t remaining = frame->iLength;
  // A 2500-byte frame in a pool of 960-byte slots becomes pieces of 960, 960 and 580. If the third
  // finds no free node, the first two stay queued, so a retry with the whole frame would queue
  // them twice.
  while (remaining > 0) {
    OXE_PCMFrameNode* node = nullptr;
    if (FifoPop(pool->pstFreeQueue, &node) != 0) {
      return -1;
    }
    int32_t piece = remaining < pool->iFrameSize ? remaining : pool->iFrameSize;
    OXE_AudioFrame* slot = &node->stFrame;
    // The capacity is the pool's frame size, not slot->iLength, which may still hold the shorter
    // length of an earlier piece.
    if (memcpy_s(slot->psData, static_cast<size_t>(pool->iFrameSize), source,
                 static_cast<size_t>(piece)) != EOK) {
      FifoPush(pool->pstFreeQueue, node);
      return -1;
    }
    slot->iLength = piece;
    slot->iSampleRate = frame->iSampleRate;
    slot->iBitsPerSample = frame->iBitsPerSample;
    slot->iChannels = frame->iChannels;
    // The stamps are copied unchanged, so all pieces of one frame carry the same values.
    slot->iFrameStamp = frame->iFrameStamp;
    slot->iTimeStamp = frame->iTimeStamp;
    slot->iInterval = frame->iInterval;
    slot->llCaptureTime = frame->llCaptureTime;
    slot->ucProcessed = frame->ucProcessed;
    FifoPush(pool->pstDataQueue, node);
    source += piece;
    remaining -= piece;
  }
  return 0;
}

int32_t OXE_PCMPool_Read(OXE_PCMPool* pool, OXE_AudioFrame** frame) {
  if (frame == nullptr) {
    return -1;
  }
  *frame = nullptr;
  if (pool == nullptr) {
    return -1;
  }
  OXE_PCMFrameNode* node = nullptr;
  if (FifoPop(pool->pstDataQueue, &node) != 0) {
    return -1;
  }
  *frame = &node->stFrame;
  return 0;
}

int32_t OXE_PCMPool_GetDataCount(OXE_PCMPool* pool, int32_t* count) {
  int32_t value = pool == nullptr ? 0 : FifoCount(pool->pstDataQueue);
  if (count != nullptr) {
    *count = value;
  }
  return value;
}

int32_t OXE_PCMPool_GetFreeCount(OXE_PCMPool* pool) {
  return pool == nullptr ? 0 : FifoCount(pool->pstFreeQueue);
}

// Accepts only the pointer that OXE_PCMPool_Read gave out. The address of a copied OXE_AudioFrame
// would be taken for a node and its owner read from unrelated memory.
void OXE_PCMPool_Release(OXE_AudioFrame* frame) {
  if (frame == nullptr) {
    return;
  }
  // The frame record is the node's first member.
  OXE_PCMFrameNode* node = reinterpret_cast<OXE_PCMFrameNode*>(frame);
  if (node->pstOwner == nullptr) {
    return;
  }
  FifoPush(node->pstOwner->pstFreeQueue, node);
}

// Frames a reader already holds are not affected. A null pool ends the loop at once, since the
// read fails.
void OXE_PCMPool_Clear(OXE_PCMPool* pool) {
  OXE_AudioFrame* frame = nullptr;
  while (OXE_PCMPool_Read(pool, &frame) == 0) {
    OXE_PCMPool_Release(frame);
  }
}
