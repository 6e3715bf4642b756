// The per-connection packet pool and the reference-counted packet holder.
//
// Every RTP or RTCP packet of a connection lives in a BufferWrapper taken
// from the connection's BufferPool. The wrapper is passed between the
// packetiser, pacer, retransmission cache, FEC and jitter buffer; each holder
// takes a reference (AddRef) and drops it (Release), and the last Release
// gives the wrapper back to the pool. After warm-up no packet memory is
// allocated: the pool hands out the most recently returned wrapper first,
// grows in steps of 100 up to its ceiling and gives memory back in steps of
// 100 once more than 1000 wrappers sit idle.
//
// Locking: the pool's own lock (it is a CriticalSection) guards the free list
// and the counts. A wrapper's reference count is guarded by the stream lock
// of the stream that acquired it (all packets of one stream share one lock;
// slot 63 is multi-stream RTCP). Order: wrapper lock, then pool lock.
#ifndef TRANSPORT_TROX_BUFFER_POOL_H
#define TRANSPORT_TROX_BUFFER_POOL_H

#include <cstdint>

#include "transport/trox/critical_section.h"
#include "transport/trox/rtp_packet.h"
#include "transport/trox/trox_ext_alloc.h"
#include "transport/trox/trox_types.h"

namespace trox {

template <typename T>
class BufferPool;

// Holder of one pooled packet. Used only with RtpPacket.
template <typename T>
struct BufferWrapper {
  // The packet; null when its allocation failed (holders log
  // "rtpPacket is null" and ignore such a wrapper).
  T* buffer = nullptr;
  BufferPool<T>* pool = nullptr;
  // Guards refCount: the acquiring stream's lock, set on every acquisition.
  CriticalSection* lock = nullptr;
  int32_t refCount = 0;

  // Pool bookkeeping, touched only under the pool's lock.
  BufferWrapper* poolPrev = nullptr;
  BufferWrapper* poolNext = nullptr;
  bool inFreeList = false;
  bool fromExtAlloc = false;  // wrapper and packet came from the host's hooks
  TroxFreeFunc extFree = nullptr;  // the releaser in force when they were made

  // Makes and clears the packet; on failure logs "m_buffer is NULL" and
  // leaves `buffer` null. Called once by the pool when it makes the wrapper.
  void Init(BufferPool<T>* owner);

  // Takes one reference. Any thread.
  void AddRef();

  // Drops one reference; the holder must not touch the wrapper afterwards.
  // When it was the last, the wrapper goes back to its pool (under the
  // wrapper's lock). Any thread.
  void Release();
};

// The pool of one connection. Used only with RtpPacket.
template <typename T>
class BufferPool : public CriticalSection {
 public:
  static constexpr uint32_t kInitialCount = 500;
  static constexpr uint32_t kGrowStep = 100;
  static constexpr uint32_t kMaxCountPerStream = 5000;
  // More idle wrappers than this make the pool give back kGrowStep of them.
  static constexpr uint32_t kIdleLimit = 2 * kInitialCount;

  // Makes kInitialCount wrappers (fewer when memory is short).
  BufferPool();
  // Frees the idle wrappers and the stream locks. Wrappers still held are
  // reported ("lost %u packets!!!") and left alone.
  ~BufferPool() override;

  BufferPool(const BufferPool&) = delete;
  BufferPool& operator=(const BufferPool&) = delete;

  // A wrapper with refCount 0 whose lock is stream slot `index`'s lock, or
  // null: when the pool is at its ceiling ("No enough buffer, m_bufferNum:%u"),
  // when no memory could be had, or when `index` has no lock. The caller's
  // first AddRef makes it its holder. Any thread.
  BufferWrapper<T>* AcquireBuffer(uint32_t index);

  // Puts a wrapper back at the front of the free list; null, foreign and
  // already-returned wrappers are ignored. Called by BufferWrapper::Release.
  void ReleaseBuffer(BufferWrapper<T>* wrapper);

  // Stream slot locks (0..63), made on demand by the connection when it
  // creates a stream. CreateStreamLock answers true when the slot has a lock
  // afterwards.
  bool HasStreamLock(uint32_t index);
  bool CreateStreamLock(uint32_t index);
  CriticalSection* GetStreamLock(uint32_t index);

  // The ceiling on wrappers in existence (5000 per stream, set by the
  // connection as streams come and go).
  void SetMaxCount(uint32_t maxCount);
  uint32_t GetMaxCount();
  // Wrappers in existence (held plus idle) and idle wrappers.
  uint32_t GetBufferNum();
  uint32_t GetFreeCount();

 private:
  BufferWrapper<T>* NewBuffer();
  void FreeBuffer(BufferWrapper<T>* wrapper);

  void PushFront(BufferWrapper<T>* wrapper);
  void PushBack(BufferWrapper<T>* wrapper);
  BufferWrapper<T>* PopFront();
  BufferWrapper<T>* PopBack();

  // Idle wrappers as an intrusive list, so that returning and handing out
  // never allocates.
  BufferWrapper<T>* freeHead_ = nullptr;
  BufferWrapper<T>* freeTail_ = nullptr;
  uint32_t freeCount_ = 0;
  CriticalSection* streamLocks_[kMaxStreamSlots] = {};
  uint32_t initialCount_ = kInitialCount;
  uint32_t growStep_ = kGrowStep;
  uint32_t bufferNum_ = 0;
  uint32_t maxCount_ = kMaxCountPerStream;
};

extern template struct BufferWrapper<RtpPacket>;
extern template class BufferPool<RtpPacket>;

using RtpBufferWrapper = BufferWrapper<RtpPacket>;
using RtpBufferPool = BufferPool<RtpPacket>;

}  // namespace trox

#endif  // TRANSPORT_TROX_BUFFER_POOL_H
