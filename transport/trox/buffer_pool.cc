/*
 * Recycles packets through an intrusive free list, so that a packet normally costs a list
 * operation and not an allocation. AcquireBuffer takes a wrapper from the front and ties it to a
 * stream's lock; the last BufferWrapper::Release brings it back through ReleaseBuffer, which also
 * trims a list grown too long. The list and the counts change under the pool's lock, the reference
 * count under the stream's lock, and Release takes the pool's lock while it holds the stream's, so
 * nothing here takes them the other way round.
 */
#include "transport/trox/buffer_pool.h"

#include <new>

#include "transport/trox/trox_ext_alloc.h"
#include "transport/trox/trox_log.h"

namespace trox {

namespace {

// Makes a T either from the host's hooks or from the ordinary allocator.
template <typename T>
T* MakeObject(bool fromExt) {
  if (!fromExt) {
    return new (std::nothrow) T();
  }
  // Memory from the host's hook is raw, so the object is built in place; DestroyObject must undo
  // the two steps separately.
  void* memory = ExtMalloc(sizeof(T));
  return memory != nullptr ? new (memory) T() : nullptr;
}

// `extFree` is the releaser that was in force when the object was made.
template <typename T>
void DestroyObject(T* object, bool fromExt, TroxFreeFunc extFree) {
  if (object == nullptr) {
    return;
  }
  if (!fromExt) {
    delete object;
    return;
  }
  // `delete` would hand the host's memory to the wrong allocator, so the destructor runs by hand
  // and the recorded releaser takes the memory. NewBuffer uses the hooks only when a releaser
  // exists.
  object->~T();
  if (extFree != nullptr) {
    extFree(object);
  }
}

}  // namespace

template <typename T>
void BufferWrapper<T>::Init(BufferPool<T>* owner) {
  pool = owner;
  // Reads fromExtAlloc, so NewBuffer sets that flag before it calls Init.
  buffer = MakeObject<T>(fromExtAlloc);
  if (buffer == nullptr) {
    TROX_LOG(kLogError, "m_buffer is NULL");
  }
}

template <typename T>
void BufferWrapper<T>::AddRef() {
  CriticalSectionLock guard(lock);
  ++refCount;
}

template <typename T>
void BufferWrapper<T>::Release() {
  // Once back in the pool the wrapper may be handed to another stream and
  // get that stream's lock, so the lock to give back is read first.
  CriticalSection* held = lock;
  if (held != nullptr) {
    held->Lock();
  }
  int32_t before = refCount;
  refCount = before - 1;
  // A count of 0 also ends here: a wrapper acquired but never given a reference can be returned
  // with a single Release, and the count is put back to 0 instead of staying at -1.
  if (before <= 1) {
    refCount = 0;
    if (pool != nullptr) {
      pool->ReleaseBuffer(this);
    }
  }
  if (held != nullptr) {
    held->Unlock();
  }
}

template <typename T>
BufferPool<T>::BufferPool() {
  for (uint32_t i = 0; i < initialCount_; ++i) {
    BufferWrapper<T>* wrapper = NewBuffer();
    if (wrapper == nullptr) {
      // Short memory leaves a smaller pool, not a failed one; AcquireBuffer tries to grow it
      // later.
      break;
    }
    PushBack(wrapper);
    ++bufferNum_;
  }
}

template <typename T>
BufferPool<T>::~BufferPool() {
  CriticalSectionLock guard(this);
  // bufferNum_ counts held and idle wrappers, so the difference is what holders have not returned.
  if (bufferNum_ != freeCount_) {
    TROX_LOG(kLogError, "lost %u packets!!!", bufferNum_ - freeCount_);
  }
  while (BufferWrapper<T>* wrapper = PopBack()) {
    FreeBuffer(wrapper);
  }
  for (CriticalSection*& slotLock : streamLocks_) {
    delete slotLock;
    slotLock = nullptr;
  }
}

template <typename T>
BufferWrapper<T>* BufferPool<T>::AcquireBuffer(uint32_t index) {
  CriticalSectionLock guard(this);
  if (index >= kMaxStreamSlots || streamLocks_[index] == nullptr) {
    TROX_LOG(kLogError, "no lock for stream index %u", index);
    return nullptr;
  }
  if (freeCount_ == 0) {
    // SetMaxCount may have put the ceiling below bufferNum_; this test keeps the unsigned
    // subtraction below from wrapping.
    if (bufferNum_ >= maxCount_) {
      TROX_LOG(kLogError, "No enough buffer, m_bufferNum:%u", bufferNum_);
      return nullptr;
    }
    uint32_t room = maxCount_ - bufferNum_;
    // The last step is cut to the ceiling: with 4950 wrappers and a ceiling of 5000 it makes 50,
    // not 100.
    uint32_t toMake = room < growStep_ ? room : growStep_;
    uint32_t made = 0;
    for (; made < toMake; ++made) {
      BufferWrapper<T>* wrapper = NewBuffer();
      if (wrapper == nullptr) {
        TROX_LOG(kLogError, "bufWrapper is nullptr");
        break;
      }
      PushBack(wrapper);
    }
    // Counts only what was made, so a batch cut short by lack of memory still serves this call if
    // it gave at least one wrapper.
    bufferNum_ += made;
    if (freeCount_ == 0) {
      return nullptr;
    }
  }
  BufferWrapper<T>* wrapper = PopFront();
  // Set on each acquisition because the wrapper may last have served another stream. It is idle
  // here, so no holder is using the old lock.
  wrapper->lock = streamLocks_[index];
  return wrapper;
}

template <typename T>
void BufferPool<T>::ReleaseBuffer(BufferWrapper<T>* wrapper) {
  if (wrapper == nullptr) {
    return;
  }
  CriticalSectionLock guard(this);
  if (wrapper->pool != this || wrapper->inFreeList) {
    // A second return of the same wrapper would link it into the free list
    // twice and hand one packet to two streams.
    TROX_LOG(kLogError, "wrapper returned twice or to a foreign pool");
    return;
  }
  PushFront(wrapper);
  // Trimming works from the back, where the wrappers idle longest sit. The 1001st idle wrapper
  // triggers it and 901 remain, so the one just pushed to the front is not among those freed.
  if (freeCount_ > kIdleLimit) {
    for (uint32_t i = 0; i < growStep_; ++i) {
      FreeBuffer(PopBack());
    }
    bufferNum_ -= growStep_;
  }
}

template <typename T>
bool BufferPool<T>::HasStreamLock(uint32_t index) {
  CriticalSectionLock guard(this);
  return index < kMaxStreamSlots && streamLocks_[index] != nullptr;
}

template <typename T>
bool BufferPool<T>::CreateStreamLock(uint32_t index) {
  CriticalSectionLock guard(this);
  if (index >= kMaxStreamSlots) {
    return false;
  }
  // An existing lock is kept, since wrappers in use point to it; a second one would leave one
  // stream's counts guarded by two locks.
  if (streamLocks_[index] == nullptr) {
    streamLocks_[index] = new (std::nothrow) CriticalSection();
  }
  return streamLocks_[index] != nullptr;
}

template <typename T>
CriticalSection* BufferPool<T>::GetStreamLock(uint32_t index) {
  CriticalSectionLock guard(this);
  return index < kMaxStreamSlots ? streamLocks_[index] : nullptr;
}

template <typename T>
void BufferPool<T>::SetMaxCount(uint32_t maxCount) {
  CriticalSectionLock guard(this);
  // Frees nothing: a lower ceiling only stops growth, and idle wrappers are still handed out.
  maxCount_ = maxCount;
}

template <typename T>
uint32_t BufferPool<T>::GetMaxCount() {
  CriticalSectionLock guard(this);
  return maxCount_;
}

template <typename T>
uint32_t BufferPool<T>::GetBufferNum() {
  CriticalSectionLock guard(this);
  return bufferNum_;
}

template <typename T>
uint32_t BufferPool<T>::GetFreeCount() {
  CriticalSectionLock guard(this);
  return freeCount_;
}

template <typename T>
BufferWrapper<T>* BufferPool<T>::NewBuffer() {
  const TroxFreeFunc extFree = ExtFreeFunc();
  // Decided once for the wrapper and its packet, and stored with the releaser in the wrapper, so
  // that FreeBuffer matches the allocation even if the hooks change in between.
  bool fromExt = ExtAllocEnabled() && extFree != nullptr;
  BufferWrapper<T>* wrapper = MakeObject<BufferWrapper<T>>(fromExt);
  if (wrapper == nullptr) {
    if (fromExt) {
      TROX_LOG(kLogError, "ExtMalloc failed");
    }
    return nullptr;
  }
  wrapper->fromExtAlloc = fromExt;
  wrapper->extFree = extFree;
  // A packet that could not be made does not fail the call: the wrapper joins the pool with a null
  // `buffer`, which users must check.
  wrapper->Init(this);
  return wrapper;
}

template <typename T>
void BufferPool<T>::FreeBuffer(BufferWrapper<T>* wrapper) {
  if (wrapper == nullptr) {
    return;
  }
  const bool fromExt = wrapper->fromExtAlloc;
  const TroxFreeFunc extFree = wrapper->extFree;
  // The packet goes first, as the wrapper holds the only pointer to it used here.
  DestroyObject(wrapper->buffer, fromExt, extFree);
  wrapper->buffer = nullptr;
  DestroyObject(wrapper, fromExt, extFree);
}

template <typename T>
void BufferPool<T>::PushFront(BufferWrapper<T>* wrapper) {
  wrapper->poolPrev = nullptr;
  wrapper->poolNext = freeHead_;
  if (freeHead_ != nullptr) {
    freeHead_->poolPrev = wrapper;
  } else {
    // An empty list has both ends null, so the first wrapper becomes head and tail at once; the
    // pops clear both ends again when they take the last one.
    freeTail_ = wrapper;
  }
  freeHead_ = wrapper;
  wrapper->inFreeList = true;
  ++freeCount_;
}

template <typename T>
void BufferPool<T>::PushBack(BufferWrapper<T>* wrapper) {
  wrapper->poolNext = nullptr;
  wrapper->poolPrev = freeTail_;
  if (freeTail_ != nullptr) {
    freeTail_->poolNext = wrapper;
  } else {
    freeHead_ = wrapper;
  }
  freeTail_ = wrapper;
  wrapper->inFreeList = true;
  ++freeCount_;
}

template <typename T>
BufferWrapper<T>* BufferPool<T>::PopFront() {
  BufferWrapper<T>* wrapper = freeHead_;
  if (wrapper == nullptr) {
    return nullptr;
  }
  freeHead_ = wrapper->poolNext;
  if (freeHead_ != nullptr) {
    freeHead_->poolPrev = nullptr;
  } else {
    freeTail_ = nullptr;
  }
  wrapper->poolNext = nullptr;
  wrapper->inFreeList = false;
  --freeCount_;
  return wrapper;
}

template <typename T>
BufferWrapper<T>* BufferPool<T>::PopBack() {
  BufferWrapper<T>* wrapper = freeTail_;
  if (wrapper == nullptr) {
    return nullptr;
  }
  freeTail_ = wrapper->poolPrev;
  if (freeTail_ != nullptr) {
    freeTail_->poolNext = nullptr;
  } else {
    freeHead_ = nullptr;
  }
  wrapper->poolPrev = nullptr;
  wrapper->inFreeList = false;
  --freeCount_;
  return wrapper;
}

// The member bodies are visible only in this source, so these instantiations are what other
// sources link against; another packet type would need its own pair.
template struct BufferWrapper<RtpPacket>;
template class BufferPool<RtpPacket>;

}  // namespace trox
