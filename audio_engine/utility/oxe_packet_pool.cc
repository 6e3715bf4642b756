/*
 * Moves packet buffers between two queues by pointer, so packet contents are never copied here.
 * One buffer's round trip is OXE_Packet_GetEmptyPack, fill, OXE_PacketPool_PutPack,
 * OXE_PacketPool_GetPack, use, OXE_PacketPool_ReleasePack. The owner pointer set at creation
 * decides where a released packet goes, whichever pool's data queue it passed through.
 * OXE_PacketPool_Destroy serves both normal teardown and the failure paths of creation.
 */
#include "audio_engine/utility/oxe_packet_pool.h"

#include <string.h>

#include "audio_engine/utility/oxe_fifo_queue.h"

using oxe_engine::FifoCount;
using oxe_engine::FifoCreate;
using oxe_engine::FifoPop;
using oxe_engine::FifoPush;

namespace {

// Frees the free queue's packets, the queue itself and the pool record.
void FreePoolStorage(OXE_PacketPool* pool) {
  OXE_PacketQueue* freeQueue = pool->pstFreeQueue;
  if (freeQueue != nullptr) {
    // The lock is held for the whole drain and left before it is destroyed. The mutex is
    // recursive, so queue calls that lock it again can run inside.
    OXE_OS_CriticalSection_Enter(freeQueue->hLock);
    OXE_Packet* packet = nullptr;
    while (FifoPop(freeQueue, &packet) == 0) {
      OXE_OS_Free(packet);
    }
    OXE_OS_CriticalSection_Leave(freeQueue->hLock);
    OXE_OS_CriticalSection_Destroy(freeQueue->hLock);
    delete freeQueue;
  }
  delete pool;
}

}  // namespace

int32_t OXE_PacketQueue_Init(OXE_PacketQueue** queue) {
  if (queue == nullptr) {
    return -1;
  }
  *queue = FifoCreate<OXE_PacketQueue>();
  return *queue == nullptr ? -1 : 0;
}

void OXE_PacketQueue_Destroy(OXE_PacketQueue* queue) {
  oxe_engine::FifoDrainToOwnersAndFree<OXE_PacketQueue, OXE_Packet>(queue);
}

void OXE_PacketQueue_Push(OXE_PacketQueue* queue, OXE_Packet* packet) {
  FifoPush(queue, packet);
}

int32_t OXE_PacketQueue_Pop(OXE_PacketQueue* queue, OXE_Packet** packet) {
  return FifoPop(queue, packet);
}

int32_t OXE_PacketPool_Create(OXE_PacketPool** pool, int32_t count) {
  if (pool == nullptr) {
    return -1;
  }
  *pool = nullptr;
  if (count < 0) {
    return -1;
  }
  // The parentheses zero both queue pointers, so after a failed step FreePoolStorage can tell a
  // queue that was never made from one it has to drain.
  OXE_PacketPool* created = new (std::nothrow) OXE_PacketPool();
  if (created == nullptr) {
    return -1;
  }
  if (OXE_PacketQueue_Init(&created->pstFreeQueue) != 0 ||
      OXE_PacketQueue_Init(&created->pstDataQueue) != 0) {
    OXE_PacketPool_Destroy(created);
    return -1;
  }
  // A count of 0 skips the loop and still gives a valid pool, whose OXE_Packet_GetEmptyPack
  // returns -1 until a packet is released into it.
  for (int32_t i = 0; i < count; ++i) {
    auto* packet = static_cast<OXE_Packet*>(OXE_OS_Calloc(sizeof(OXE_Packet)));
    if (packet == nullptr) {
      OXE_PacketPool_Destroy(created);
      return -1;
    }
    packet->pstOwner = created;
    FifoPush(created->pstFreeQueue, packet);
  }
  *pool = created;
  return 0;
}

void OXE_PacketPool_Destroy(OXE_PacketPool* pool) {
  if (pool == nullptr) {
    return;
  }
  // The data queue goes first because draining it pushes packets onto their owner's free queue. In
  // the reverse order those pushes would reach a queue that is already deleted.
  OXE_PacketQueue_Destroy(pool->pstDataQueue);
  pool->pstDataQueue = nullptr;
  FreePoolStorage(pool);
}

int32_t OXE_Packet_GetEmptyPack(OXE_PacketPool* pool, OXE_Packet** packet) {
  if (pool == nullptr) {
    if (packet != nullptr) {
      *packet = nullptr;
    }
    return -1;
  }
  return FifoPop(pool->pstFreeQueue, packet);
}

int32_t OXE_PacketPool_GetFreePack(OXE_PacketPool* pool, OXE_Packet** packet) {
  return OXE_Packet_GetEmptyPack(pool, packet);
}

void OXE_PacketPool_PutPack(OXE_PacketPool* pool, OXE_Packet* packet) {
  if (pool == nullptr) {
    return;
  }
  FifoPush(pool->pstDataQueue, packet);
}

int32_t OXE_PacketPool_GetPack(OXE_PacketPool* pool, OXE_Packet** packet) {
  if (pool == nullptr) {
    if (packet != nullptr) {
      *packet = nullptr;
    }
    return -1;
  }
  return FifoPop(pool->pstDataQueue, packet);
}

void OXE_PacketPool_ReleasePack(OXE_Packet* packet) {
  if (packet == nullptr || packet->pstOwner == nullptr) {
    return;
  }
  FifoPush(packet->pstOwner->pstFreeQueue, packet);
}

int32_t OXE_PacketPool_GetDataCount(OXE_PacketPool* pool) {
  return pool == nullptr ? 0 : FifoCount(pool->pstDataQueue);
}

int32_t OXE_PacketPool_GetFreeCount(OXE_PacketPool* pool) {
  return pool == nullptr ? 0 : FifoCount(pool->pstFreeQueue);
}
