// The screen display's raster pool: distinct rasters up to its capacity, a
// raster back only once its last holder lets go (on any thread), the lowest
// free one first with the memory of its earlier picture, nothing allocated
// to hand one out, and memory kept only for the pictures in flight of a
// view that keeps up, at the picture size now shown, until the view ends.
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dataconf/drawsurface/raster_pool.h"
#include "support/testing/alloc_counter.h"

namespace raster_pool_test {

using drawsurface::RasterPool;
using platform::draw::Raster;

TEST(RasterPoolTest, HandsOutDistinctRastersUpToItsCapacity) {
  RasterPool pool;
  std::vector<std::shared_ptr<Raster>> taken;
  for (size_t i = 0; i < RasterPool::kCapacity; ++i) {
    taken.push_back(pool.Take());
    ASSERT_NE(taken.back(), nullptr) << "hand-out " << i;
    for (size_t j = 0; j < i; ++j) EXPECT_NE(taken[j].get(), taken[i].get()) << "hand-outs " << j << " and " << i;
  }
  EXPECT_EQ(pool.Held(), RasterPool::kCapacity);
  EXPECT_EQ(pool.Take(), nullptr) << "every raster is held";
  taken.clear();
  EXPECT_EQ(pool.Held(), 0u);
}

TEST(RasterPoolTest, ARasterComesBackOnlyWhenItsLastHolderLetsGo) {
  RasterPool pool;
  pool.Warm(1000);
  std::shared_ptr<Raster> first = pool.Take();
  std::shared_ptr<Raster> second = pool.Take();
  ASSERT_NE(second, nullptr);
  first->pixels.assign(1000, 7);
  const uint8_t* memory = first->pixels.data();
  Raster* const firstRaster = first.get();
  // A copy on another thread (the main queue's view) outlives the first
  // holder; the raster returns when that thread drops it.
  std::shared_ptr<const Raster> copy = first;
  first.reset();
  EXPECT_EQ(pool.Held(), 2u) << "a copy still holds the first raster";
  std::thread other([moved = std::move(copy)]() mutable { moved.reset(); });
  other.join();
  EXPECT_EQ(pool.Held(), 1u);
  std::shared_ptr<Raster> again = pool.Take();
  EXPECT_EQ(again.get(), firstRaster) << "the lowest free raster is handed out first";
  EXPECT_EQ(again->pixels.data(), memory) << "the raster keeps its earlier picture's memory";
  EXPECT_EQ(again->pixels.size(), 1000u);
}

TEST(RasterPoolTest, HandingOutAndReturningAllocatesNothing) {
  RasterPool pool;
  pool.Warm(4096);
  rtc_testing::AllocScope scope;
  for (int i = 0; i < 10; ++i) {
    std::shared_ptr<Raster> a = pool.Take();
    std::shared_ptr<const Raster> b = a;
    a.reset();
    ASSERT_NE(b, nullptr);
  }
  EXPECT_EQ(scope.Count(), 0u);
  EXPECT_EQ(pool.Held(), 0u);
}

// The memory the pool keeps follows the pictures: told a picture size, the
// kept rasters nobody holds get that much (a held one is left alone, and
// sized as it comes back), the same size again changes nothing, a smaller
// one shrinks them; a raster above the kept ones, used while more pictures
// were in flight, gives its memory back as it returns; and once the view
// ended nothing keeps any, a raster held meanwhile neither.
TEST(RasterPoolTest, MemoryFollowsThePicturesInFlightAndTheView) {
  RasterPool pool;
  std::shared_ptr<Raster> held = pool.Take();
  pool.Warm(4096);
  EXPECT_EQ(held->pixels.capacity(), 0u) << "a held raster is not touched";
  EXPECT_EQ(pool.FreeBytes(), (RasterPool::kKept - 1) * 4096) << "the free kept rasters, and no other";
  std::vector<std::shared_ptr<Raster>> taken;
  for (size_t i = 1; i < RasterPool::kCapacity; ++i) taken.push_back(pool.Take());
  std::vector<const uint8_t*> memory;
  for (size_t i = 0; i < taken.size(); ++i) {
    EXPECT_EQ(taken[i]->pixels.capacity(), i + 1 < RasterPool::kKept ? 4096u : 0u) << "raster " << i + 1;
    memory.push_back(taken[i]->pixels.data());
    taken[i]->pixels.resize(4096);  // a picture decoded into each
  }
  held->pixels.resize(4096);
  held.reset();
  taken.clear();
  EXPECT_EQ(pool.FreeBytes(), RasterPool::kKept * 4096) << "the rasters above the kept ones gave theirs back";
  pool.Warm(4096);
  for (size_t i = 1; i < RasterPool::kKept; ++i) {
    taken.push_back(pool.Take());  // raster 0, then 1, ...
  }
  taken.push_back(pool.Take());
  for (size_t i = 1; i < RasterPool::kKept; ++i) {
    EXPECT_EQ(taken[i]->pixels.data(), memory[i - 1]) << "the same size again kept raster " << i << "'s memory";
  }
  taken.clear();

  pool.Warm(1024);
  EXPECT_EQ(pool.FreeBytes(), RasterPool::kKept * 1024) << "smaller pictures: the kept rasters shrink";
  held = pool.Take();
  held->pixels.resize(1024);
  pool.Release();
  EXPECT_EQ(pool.FreeBytes(), 0u) << "the view ended";
  held.reset();
  EXPECT_EQ(pool.FreeBytes(), 0u) << "a raster held when the view ended comes back without memory";
  pool.Warm(2048);
  EXPECT_EQ(pool.FreeBytes(), RasterPool::kKept * 2048) << "the next view's pictures";
}

}  // namespace raster_pool_test
