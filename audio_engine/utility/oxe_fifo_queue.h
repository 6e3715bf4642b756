// The FIFO discipline shared by the packet pool and the PCM pool: a head, a
// tail, a count and a recursive lock, over nodes linked through `pstNext`.
// Internal to the pools; their C interfaces are the public face.
#ifndef AUDIO_ENGINE_UTILITY_OXE_FIFO_QUEUE_H
#define AUDIO_ENGINE_UTILITY_OXE_FIFO_QUEUE_H

#include <new>

#include "audio_engine/utility/oxe_os.h"

namespace oxe_engine {

// Allocates an empty queue with its lock; null on failure.
template <typename Queue>
Queue* FifoCreate() {
  Queue* queue = new (std::nothrow) Queue();
  if (queue == nullptr) {
    return nullptr;
  }
  queue->hLock = OXE_OS_CriticalSection_Create();
  if (queue->hLock == nullptr) {
    delete queue;
    return nullptr;
  }
  return queue;
}

template <typename Queue, typename Node>
void FifoPush(Queue* queue, Node* node) {
  if (queue == nullptr || node == nullptr) {
    return;
  }
  node->pstNext = nullptr;
  OXE_OS_CriticalSection_Enter(queue->hLock);
  if (queue->pstTail == nullptr) {
    queue->pstHead = node;
  } else {
    queue->pstTail->pstNext = node;
  }
  queue->pstTail = node;
  ++queue->iCount;
  OXE_OS_CriticalSection_Leave(queue->hLock);
}

template <typename Queue, typename Node>
int32_t FifoPop(Queue* queue, Node** node) {
  if (queue == nullptr || node == nullptr) {
    return -1;
  }
  OXE_OS_CriticalSection_Enter(queue->hLock);
  Node* head = queue->pstHead;
  if (head == nullptr) {
    OXE_OS_CriticalSection_Leave(queue->hLock);
    *node = nullptr;
    return -1;
  }
  queue->pstHead = head->pstNext;
  if (queue->pstHead == nullptr) {
    queue->pstTail = nullptr;
  }
  --queue->iCount;
  OXE_OS_CriticalSection_Leave(queue->hLock);
  head->pstNext = nullptr;
  *node = head;
  return 0;
}

template <typename Queue>
int32_t FifoCount(Queue* queue) {
  if (queue == nullptr) {
    return 0;
  }
  OXE_OS_CriticalSection_Enter(queue->hLock);
  int32_t count = queue->iCount;
  OXE_OS_CriticalSection_Leave(queue->hLock);
  return count;
}

// Hands every queued node back to its owner's free queue (the owner's free
// queue lock is taken while this queue's lock is held), then frees the queue.
template <typename Queue, typename Node>
void FifoDrainToOwnersAndFree(Queue* queue) {
  if (queue == nullptr) {
    return;
  }
  OXE_OS_CriticalSection_Enter(queue->hLock);
  Node* node = nullptr;
  while (FifoPop(queue, &node) == 0) {
    if (node->pstOwner != nullptr) {
      FifoPush(node->pstOwner->pstFreeQueue, node);
    }
  }
  OXE_OS_CriticalSection_Leave(queue->hLock);
  OXE_OS_CriticalSection_Destroy(queue->hLock);
  delete queue;
}

}  // namespace oxe_engine

#endif  // AUDIO_ENGINE_UTILITY_OXE_FIFO_QUEUE_H
