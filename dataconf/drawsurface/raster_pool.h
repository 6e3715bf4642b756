// The screen display's pictures in flight: a few rasters kept for the
// process and handed out again once nobody holds them. A received screen
// is decoded into one of them, queued to the main queue and held by the view
// until the next picture replaces it; making and freeing a picture-sized
// block for each of those would let the heap's resident size follow how many
// pictures happen to be in flight.
//
// Take() answers a raster that no other holder shares, with the pixel
// memory of an earlier picture (the decoder re-sizes it only when the
// picture size changes). The raster comes back when the last copy of its
// shared_ptr is dropped, on whichever thread drops it; the pool's lock
// orders that holder's reads of the pixels before the next writer's. The
// reference count of each hand-out lives inside the entry, so handing out
// allocates nothing. Any thread may call Take and Held.
#ifndef DATACONF_DRAWSURFACE_RASTER_POOL_H
#define DATACONF_DRAWSURFACE_RASTER_POOL_H

#include <cstddef>
#include <memory>
#include <mutex>

#include "platform/draw/raster_image.h"

namespace drawsurface {

class RasterPool {
 public:
  // Pictures in flight at most: one being decoded, a few queued to the main
  // queue, one in the view.
  static constexpr size_t kCapacity = 8;

  RasterPool();
  // The pool must outlive every raster it handed out.
  ~RasterPool() = default;
  RasterPool(const RasterPool&) = delete;
  RasterPool& operator=(const RasterPool&) = delete;

  // A raster nobody else holds, the lowest free one (so that a steady flow
  // of pictures keeps using the same few and only those get memory); null
  // when all kCapacity are held.
  std::shared_ptr<platform::draw::Raster> Take();
  // Rasters handed out and not yet back.
  size_t Held() const;
  // Gives every raster nobody holds at least `bytes` of pixel memory, once
  // per picture size: called with the first picture of a size, it makes
  // the memory of all the pictures in flight there can be, so that the
  // process's resident size does not step up, minutes into a share, the
  // first time more pictures are in flight than ever before. A raster held
  // meanwhile is left to grow with its next picture as before.
  void Warm(size_t bytes);

 private:
  // Room for the shared_ptr's count block of one hand-out.
  static constexpr size_t kBlockBytes = 64;
  struct Entry {
    platform::draw::Raster raster;
    alignas(std::max_align_t) unsigned char block[kBlockBytes];
    RasterPool* pool = nullptr;
    bool held = false;  // under the pool's lock
  };
  template <typename T>
  class BlockAllocator;

  void Return(Entry* entry);

  mutable std::mutex lock_;
  Entry entries_[kCapacity];
  size_t warmBytes_ = 0;  // under lock_
};

}  // namespace drawsurface

#endif  // DATACONF_DRAWSURFACE_RASTER_POOL_H
