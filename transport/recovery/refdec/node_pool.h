// A pool of fixed-size blocks for the nodes of the reference analysis'
// tables (hash-map nodes and shared-state blocks). Blocks come from chunks
// made while the tables grow and go back to a free list when an entry
// leaves, so once the tables have reached the size their trimming keeps,
// analysing a frame allocates nothing. Not thread-safe: its owner's lock
// covers it.
#ifndef TRANSPORT_RECOVERY_REFDEC_NODE_POOL_H
#define TRANSPORT_RECOVERY_REFDEC_NODE_POOL_H

#include <cstddef>
#include <cstdint>

namespace trox {

class NodePool {
 public:
  // Blocks of this many bytes at most are served from the pool.
  static constexpr size_t kBlockSize = 128;
  static constexpr size_t kBlocksPerChunk = 256;

  NodePool() = default;
  ~NodePool() {
    while (chunks_ != nullptr) {
      Chunk* next = chunks_->next;
      ::operator delete(chunks_);
      chunks_ = next;
    }
  }
  NodePool(const NodePool&) = delete;
  NodePool& operator=(const NodePool&) = delete;

  // A block of kBlockSize bytes. Memory running out ends as it does for
  // the standard allocator the tables used before.
  void* Allocate() {
    if (free_ == nullptr) Grow();
    Block* b = free_;
    free_ = b->next;
    ++inUse_;
    return b;
  }
  void Free(void* p) {
    Block* b = static_cast<Block*>(p);
    b->next = free_;
    free_ = b;
    --inUse_;
  }
  size_t InUse() const { return inUse_; }
  size_t Chunks() const { return chunkCount_; }

 private:
  union Block {
    Block* next;
    alignas(std::max_align_t) unsigned char bytes[kBlockSize];
  };
  struct Chunk {
    Chunk* next;
    Block blocks[kBlocksPerChunk];
  };
  void Grow() {
    Chunk* c = static_cast<Chunk*>(::operator new(sizeof(Chunk)));
    c->next = chunks_;
    chunks_ = c;
    ++chunkCount_;
    for (size_t i = 0; i < kBlocksPerChunk; ++i) {
      c->blocks[i].next = free_;
      free_ = &c->blocks[i];
    }
  }

  Chunk* chunks_ = nullptr;
  Block* free_ = nullptr;
  size_t inUse_ = 0;
  size_t chunkCount_ = 0;
};

// A standard allocator over a NodePool: single objects that fit a block
// come from the pool, anything else (a hash map's bucket array, sized once
// by reserve) from the heap.
template <typename T>
class PoolAllocator {
 public:
  using value_type = T;

  explicit PoolAllocator(NodePool* pool) : pool_(pool) {}
  template <typename U>
  PoolAllocator(const PoolAllocator<U>& other) : pool_(other.pool()) {}  // NOLINT

  T* allocate(size_t n) {
    if (n == 1 && sizeof(T) <= NodePool::kBlockSize && alignof(T) <= alignof(std::max_align_t)) {
      return static_cast<T*>(pool_->Allocate());
    }
    return static_cast<T*>(::operator new(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) {
    if (n == 1 && sizeof(T) <= NodePool::kBlockSize && alignof(T) <= alignof(std::max_align_t)) {
      pool_->Free(p);
      return;
    }
    ::operator delete(p);
  }
  NodePool* pool() const { return pool_; }

  template <typename U>
  bool operator==(const PoolAllocator<U>& o) const {
    return pool_ == o.pool();
  }
  template <typename U>
  bool operator!=(const PoolAllocator<U>& o) const {
    return pool_ != o.pool();
  }

 private:
  NodePool* pool_;
};

}  // namespace trox

#endif  // TRANSPORT_RECOVERY_REFDEC_NODE_POOL_H
