// The screen display's pictures in flight: a few rasters handed out again
// once nobody holds them. A received screen is decoded into one of them,
// queued to the main queue and held by the view until the next picture
// replaces it; making and freeing a picture-sized block for each of those
// would let the heap's resident size follow how many pictures happen to be
// in flight.
//
// Take() answers a raster that no other holder shares, the lowest free one,
// with the pixel memory of an earlier picture (the decoder re-sizes it only
// when the picture size changes). The raster comes back when the last copy
// of its shared_ptr is dropped, on whichever thread drops it; the pool's
// lock orders that holder's reads of the pixels before the next writer's.
// The reference count of each hand-out lives inside the entry, so handing
// out allocates nothing. Any thread may call every function.
//
// Memory follows what is in flight: the first kKept rasters (what a view
// that keeps up has in flight) keep the memory of the picture size now
// shown while they are free; a raster above them, handed out only while
// the main queue lags, gives its memory back as it returns; a change of
// picture size re-sizes the kept ones (down as well as up); and when the
// view ends every raster gives its memory back.
#ifndef DATACONF_DRAWSURFACE_RASTER_POOL_H
#define DATACONF_DRAWSURFACE_RASTER_POOL_H

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/draw/raster_image.h"

namespace drawsurface {

class RasterPool {
 public:
  // Pictures in flight at most: one being decoded, a few queued to the main
  // queue, one in the view.
  static constexpr size_t kCapacity = 8;
  // Those that keep their memory while free: one in the view, one being
  // decoded, one waiting on the main queue.
  static constexpr size_t kKept = 3;

  RasterPool();
  // The pool must outlive every raster it handed out.
  ~RasterPool() = default;
  RasterPool(const RasterPool&) = delete;
  RasterPool& operator=(const RasterPool&) = delete;

  // A raster nobody else holds, the lowest free one (so that a steady flow
  // of pictures keeps using the same few); null when all kCapacity are held.
  std::shared_ptr<platform::draw::Raster> Take();
  // Rasters handed out and not yet back.
  size_t Held() const;
  // The picture size now shown (bytes of pixels), told with every picture:
  // on a change, the kept rasters nobody holds get that much memory, no
  // more and no less, so that the process's resident size neither steps up
  // minutes into a share the first time a few more pictures are in flight
  // nor keeps a larger picture's memory once the pictures are smaller. A
  // kept raster held meanwhile is re-sized as it comes back.
  void Warm(size_t bytes);
  // The view ended: the rasters nobody holds give their memory back, those
  // held do as they come back, until the next Warm.
  void Release();
  // The pixel memory (capacity) of the rasters nobody holds.
  size_t FreeBytes() const;

 private:
  // Room for the shared_ptr's count block of one hand-out.
  static constexpr size_t kBlockBytes = 64;
  struct Entry {
    platform::draw::Raster raster;
    alignas(std::max_align_t) unsigned char block[kBlockBytes];
    RasterPool* pool = nullptr;
    bool held = false;  // under the pool's lock
    bool kept = false;  // one of the first kKept
  };
  template <typename T>
  class BlockAllocator;

  void Return(Entry* entry);
  // Under the lock: gives a free entry the memory it should have now; the
  // memory it had goes to `old`, to be freed outside the lock.
  void Fit(Entry* entry, std::vector<uint8_t>* old);

  mutable std::mutex lock_;
  Entry entries_[kCapacity];
  size_t warmBytes_ = 0;  // under lock_; 0: no memory kept
};

}  // namespace drawsurface

#endif  // DATACONF_DRAWSURFACE_RASTER_POOL_H
