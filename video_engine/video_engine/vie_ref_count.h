// The use count of one of the engine's interfaces (base, codec, capture,
// file, image processing, render). GetInterface counts a use with AddRef,
// Release drops one with DecRef and then reads the count: a negative count
// means the application released the interface more often than it got it,
// which the interface reports. The engine's deletion checks that every
// interface is back at 0.
#ifndef VIDEO_ENGINE_VIDEO_ENGINE_VIE_REF_COUNT_H
#define VIDEO_ENGINE_VIDEO_ENGINE_VIE_REF_COUNT_H

#include <atomic>
#include <cstdint>

namespace oxe_engine {

class CriticalSectionWrapper;

class ViERefCount {
 public:
  ViERefCount();
  virtual ~ViERefCount();
  ViERefCount(const ViERefCount&) = delete;
  ViERefCount& operator=(const ViERefCount&) = delete;

  // Both change the count under the object's lock and answer the object.
  ViERefCount& AddRef();
  ViERefCount& DecRef();
  // The count at the moment of the call; read without the lock (a snapshot
  // that another thread may change right after).
  int32_t GetCount() const { return count_.load(std::memory_order_relaxed); }

 private:
  // Atomic so that the unlocked read is well defined; changes still go
  // through the lock, which keeps read-modify-write steps of the count in
  // one order with anything else the owner guards by it.
  std::atomic<int32_t> count_{0};
  CriticalSectionWrapper* cs_;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_ENGINE_VIE_REF_COUNT_H
