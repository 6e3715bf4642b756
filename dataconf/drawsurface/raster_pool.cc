#include "dataconf/drawsurface/raster_pool.h"

namespace drawsurface {

// Gives the shared_ptr's count block the entry's own room, and takes the
// entry back when the block goes: that is the last thing the standard
// library does with a hand-out, after the last holder let go of the raster.
template <typename T>
class RasterPool::BlockAllocator {
 public:
  using value_type = T;
  explicit BlockAllocator(Entry* entry) : entry_(entry) {}
  template <typename U>
  BlockAllocator(const BlockAllocator<U>& other) : entry_(other.entry_) {}

  // shared_ptr asks for one count block per hand-out.
  T* allocate(size_t) {
    static_assert(sizeof(T) <= kBlockBytes, "the count block outgrew its room in the entry");
    static_assert(alignof(T) <= alignof(std::max_align_t), "the count block needs a wider alignment");
    return reinterpret_cast<T*>(entry_->block);
  }
  void deallocate(T*, size_t) { entry_->pool->Return(entry_); }

  template <typename U>
  bool operator==(const BlockAllocator<U>& other) const {
    return entry_ == other.entry_;
  }
  template <typename U>
  bool operator!=(const BlockAllocator<U>& other) const {
    return entry_ != other.entry_;
  }

 private:
  template <typename U>
  friend class BlockAllocator;
  Entry* entry_;
};

namespace {
// The raster belongs to its entry: the last holder only returns it.
struct KeepRaster {
  void operator()(platform::draw::Raster*) const {}
};
}  // namespace

RasterPool::RasterPool() {
  for (size_t i = 0; i < kCapacity; ++i) {
    entries_[i].pool = this;
    entries_[i].kept = i < kKept;
  }
}

std::shared_ptr<platform::draw::Raster> RasterPool::Take() {
  Entry* free = nullptr;
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (Entry& entry : entries_) {
      if (!entry.held) {
        entry.held = true;
        free = &entry;
        break;
      }
    }
  }
  if (free == nullptr) return nullptr;
  return std::shared_ptr<platform::draw::Raster>(&free->raster, KeepRaster(),
                                                 BlockAllocator<platform::draw::Raster>(free));
}

size_t RasterPool::Held() const {
  std::lock_guard<std::mutex> hold(lock_);
  size_t held = 0;
  for (const Entry& entry : entries_) held += entry.held ? 1 : 0;
  return held;
}

size_t RasterPool::FreeBytes() const {
  std::lock_guard<std::mutex> hold(lock_);
  size_t bytes = 0;
  for (const Entry& entry : entries_) bytes += entry.held ? 0 : entry.raster.pixels.capacity();
  return bytes;
}

void RasterPool::Fit(Entry* entry, std::vector<uint8_t>* old) {
  std::vector<uint8_t>& pixels = entry->raster.pixels;
  const size_t want = entry->kept ? warmBytes_ : 0;
  if (pixels.capacity() == want) return;
  // A free raster's pixels are read by nobody; the decoder sets its size
  // and every pixel when it is next handed out. Reserved, not filled: the
  // pages become resident as the first picture is decoded into them.
  std::vector<uint8_t> fitted;
  fitted.reserve(want);
  old->swap(pixels);
  pixels.swap(fitted);
}

void RasterPool::Warm(size_t bytes) {
  std::vector<std::vector<uint8_t>> old;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (bytes == warmBytes_) return;
    warmBytes_ = bytes;
    old.resize(kCapacity);
    for (size_t i = 0; i < kCapacity; ++i) {
      if (!entries_[i].held) Fit(&entries_[i], &old[i]);
    }
  }
}

void RasterPool::Release() { Warm(0); }

void RasterPool::Return(Entry* entry) {
  std::vector<uint8_t> old;  // freed after the lock
  std::lock_guard<std::mutex> hold(lock_);
  entry->held = false;
  Fit(entry, &old);
}

}  // namespace drawsurface
