// The screen display's raster pool: distinct rasters up to its capacity, a
// raster back only once its last holder lets go (on any thread), the lowest
// free one first with the memory of its earlier picture, nothing allocated
// to hand one out, and the memory of every picture in flight made at once.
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

// Warmed with a picture's size, every raster nobody holds has that memory
// before it is first handed out (a held one is left alone); a second warm
// with the same size changes nothing, a larger one grows the free ones.
TEST(RasterPoolTest, WarmGivesEveryFreeRasterThePicturesMemory) {
  RasterPool pool;
  std::shared_ptr<Raster> held = pool.Take();
  pool.Warm(4096);
  EXPECT_TRUE(held->pixels.empty()) << "a held raster is not touched";
  std::vector<std::shared_ptr<Raster>> taken;
  for (size_t i = 1; i < RasterPool::kCapacity; ++i) taken.push_back(pool.Take());
  std::vector<const uint8_t*> memory;
  for (const std::shared_ptr<Raster>& r : taken) {
    EXPECT_EQ(r->pixels.size(), 4096u);
    memory.push_back(r->pixels.data());
  }
  taken.clear();
  pool.Warm(4096);
  for (size_t i = 1; i < RasterPool::kCapacity; ++i) taken.push_back(pool.Take());
  for (size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i]->pixels.data(), memory[i]) << i;
  taken.clear();
  pool.Warm(8192);
  for (size_t i = 1; i < RasterPool::kCapacity; ++i) taken.push_back(pool.Take());
  for (const std::shared_ptr<Raster>& r : taken) EXPECT_EQ(r->pixels.size(), 8192u);
}

}  // namespace raster_pool_test
