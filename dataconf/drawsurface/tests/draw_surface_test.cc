// The surface table, BMP layout, zoom, locked access, area copies, the back
// buffer and the start count of the drawing surfaces.
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dataconf/drawsurface/draw_surface.h"
#include "dataconf/drawsurface/testing/surface_test_util.h"
#include "support/testing/wait_until.h"

namespace draw_surface_test {

using surface_testing::Le32;
using surface_testing::Pixel;
using surface_testing::SurfacePixel;

class DrawSurfaceTest : public surface_testing::SurfaceTest {};

TEST_F(DrawSurfaceTest, TableRefusesEmptySizesAndTheThirtyThirdAndReusesFreedIds) {
  // Sizes are in twips, and either dimension being zero is enough for a refusal.
  EXPECT_EQ(newSurface(nullptr, 0, 900), -1);
  EXPECT_EQ(newSurface(nullptr, 900, 0), -1);
  EXPECT_EQ(newSurface(nullptr, -900, 900), -1) << "a negative size is refused";
  // Ids start at 1, so 0 is free to be an invalid id.
  for (int i = 1; i <= kDrawSurfaceCount; ++i) {
    ASSERT_EQ(NewPixels(4, 4), i) << "ids are handed out in table order";
  }
  EXPECT_EQ(NewPixels(4, 4), -1) << "the 33rd surface";
  // With the table full, 7 is the only free entry, so the next surface must take it.
  releaseSurface(7);
  EXPECT_EQ(getImageAsBMP(7, nullptr), nullptr);
  EXPECT_EQ(NewPixels(4, 4), 7) << "the freed entry comes back with its id";
  // These lie just outside the table on both sides; the -5 values show that the outputs are not
  // written.
  for (int id : {0, 33, -1}) {
    int w = -5, h = -5;
    GetSurfaceSize(id, &w, &h);
    EXPECT_EQ(w, -5) << "id " << id << " is ignored";
  }
}

TEST_F(DrawSurfaceTest, IpadSurfaceIsACompleteBmpFile) {
  // The fixture has already started the back end with its own device profile. It has to stop
  // first, because the scale is set by the first start and a second one would not pick up the
  // iPad.
  RenderDestroy();
  platform::DeviceProfile profile = saved_;
  profile.machine = "iPad13,4";
  platform::SetDeviceProfile(profile);
  RenderInit();
  int id = newSurface(nullptr, 14400, 7200);
  ASSERT_GT(id, 0);
  int size = 0;
  const uint8_t* bmp = getImageAsBMP(id, &size);
  ASSERT_NE(bmp, nullptr);
  // 14400 twips become 1320 pixels and 7200 become 660, about 10.9 twips a pixel instead of the
  // fixture's 9.
  const uint32_t pixels = 1320u * 660u * 4u;
  EXPECT_EQ(size, static_cast<int>(pixels + 54));
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  struct Field {
    int offset;
    // Offsets 2 to 10 belong to the 14-byte file header: file size, reserved, and the start of the
    // pixels at 14 + 40 = 54. The 40-byte info header follows; its positive height at 22 means the
    // bottom row is stored first, and 0 at 30 means uncompressed.
    uint32_t value;
  } fields[] = {{2, pixels + 54}, {6, 0},   {10, 54}, {14, 40},     {18, 1320},
                {22, 660},        {30, 0},  {34, pixels}, {38, 100}, {42, 100},
                {46, 0},          {50, 0}};
  for (const Field& f : fields) EXPECT_EQ(Le32(bmp + f.offset), f.value) << "offset " << f.offset;
  EXPECT_EQ(bmp[26] | bmp[27] << 8, 1) << "planes";
  EXPECT_EQ(bmp[28] | bmp[29] << 8, 32) << "bit count";
  // The file starts two bytes into its allocation: the pixels lie at 56
  // from the allocation, 4-byte aligned.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(bmp + 54) % 4, 0u);
  int w = 0, h = 0;
  GetSurfaceSize(id, &w, &h);
  // The size is reported in the twips given at creation, not in pixels.
  EXPECT_EQ(w, 14400);
  EXPECT_EQ(h, 7200);
}

TEST_F(DrawSurfaceTest, ZoomAnswersThePreviousPercent) {
  int id = NewPixels(10, 10);
  EXPECT_FLOAT_EQ(setZoomPercent(id, 150.0f), 100.0f);
  // 100.05 is close enough to 100 to count as unzoomed, yet the call still answers the 150 set
  // before it.
  EXPECT_FLOAT_EQ(setZoomPercent(id, 100.05f), 150.0f);
  EXPECT_FLOAT_EQ(setZoomPercent(99, 120.0f), 100.0f) << "invalid id";
  releaseSurface(id);
  // The new surface takes over the entry just released, so a zoom left behind by the old one would
  // show here as 100.05.
  EXPECT_FLOAT_EQ(setZoomPercent(NewPixels(10, 10), 100.0f), 100.0f)
      << "a new surface starts at 100";
}

TEST_F(DrawSurfaceTest, LockedAccessLogsBadIdsAndHandsTheLockBack) {
  EXPECT_EQ(unlockSurfaceBuffer(0), -1);
  EXPECT_TRUE(Logged("unlockSurfaceBuffer failed, surfaceId = 0"));
  // Id 5 is within the table but not in use, unlike 0, which can never be valid.
  EXPECT_EQ(lockSurfaceBuffer(5, nullptr, nullptr), nullptr);
  EXPECT_TRUE(Logged("lockSurfaceBuffer failed, surfaceId = 5"));
  EXPECT_EQ(getSurfaceBufferBmpData(6), nullptr);
  // The logged name is that of the lock function, so fetching the data reports a bad id in the
  // same words as locking.
  EXPECT_TRUE(Logged("lockSurfaceBuffer failed, surfaceId = 6"));

  int id = NewPixels(8, 8);
  int size = 0;
  uint8_t* bmp = lockSurfaceBuffer(id, &size, nullptr);
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(size, 8 * 8 * 4 + 54);
  // This thread already holds the surface's lock; it is recursive, and a plain mutex would block
  // here for good.
  clearSurface(id, 0xFF0000FF);  // the holder may still draw
  EXPECT_EQ(unlockSurfaceBuffer(id), 0);
  // Unlocked: another thread takes and returns the lock.
  std::atomic<bool> done{false};
  // A second thread is needed: the recursive lock would let this one in again even if the unlock
  // had done nothing.
  std::thread other([&] {
    if (lockSurfaceBuffer(id, nullptr, nullptr) != nullptr) unlockSurfaceBuffer(id);
    done = true;
  });
  EXPECT_TRUE(rtc_testing::WaitUntil([&] { return done.load(); }));
  other.join();
  const uint8_t* copy = getSurfaceBufferBmpData(id);
  ASSERT_NE(copy, nullptr);
  // The data comes back in a separate buffer with the same bytes, headers included.
  EXPECT_NE(copy, bmp);
  EXPECT_EQ(std::memcmp(copy, bmp, size), 0);
}

TEST_F(DrawSurfaceTest, AreaCopiesCropAndKeepClippedContentOnTheInsideSide) {
  int id = NewPixels(20, 10);
  // Columns 0-9 red, 10-19 blue, through the drawing functions (a 1-pixel
  // frame would be drawn over by clearSurface, so paint directly).
  drawRect(id, 0, 0, 0xFF0000FF, 0xFF0000FF, 0, 1, 0, 0, 90, 90);
  drawRect(id, 0, 0, 0x0000FFFF, 0x0000FFFF, 0, 1, 90, 0, 90, 90);
  int size = -7, done = -7;
  // The area starts at pixel 1000 of a surface 20 pixels wide, so clipping leaves nothing.
  EXPECT_EQ(copyImageByArea(id, &size, &done, 9000, 9000, 90, 90), nullptr);
  EXPECT_EQ(size, -7) << "untouched when nothing remains";
  EXPECT_EQ(done, -7);

  // In pixels this is a 4 by 3 area at (8, 2). It straddles the colour change at column 10, so a
  // copy shifted sideways would not match.
  uint8_t* area = copyImageByArea(id, &size, &done, 9 * 8, 9 * 2, 9 * 4, 9 * 3);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(size, 4 * 3 * 4 + 54);
  EXPECT_EQ(Le32(area + 18), 4u);
  EXPECT_EQ(Le32(area + 22), 3u);
  for (int x = 0; x < 4; ++x) {
    // Row 1 of the area is surface row 2 + 1 = 3.
    Pixel expect = SurfacePixel(id, 8 + x, 3);
    EXPECT_EQ(surface_testing::BmpPixel(area, x, 1), expect) << "column " << x;
  }
  releaseCopiedImage(area);

  // Half outside to the left: the inside half lands on the right.
  area = copyImageByArea(id, &size, &done, -9 * 2, 9 * 4, 9 * 4, 9 * 2);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(surface_testing::BmpPixel(area, 0, 0).a, 0) << "outside stays empty";
  EXPECT_EQ(surface_testing::BmpPixel(area, 3, 0), SurfacePixel(id, 1, 4));
  // Release answers null, also for a null argument, so a caller can assign the result back to its
  // pointer.
  EXPECT_EQ(releaseCopiedImage(area), nullptr);
  EXPECT_EQ(releaseCopiedImage(nullptr), nullptr);
}

TEST_F(DrawSurfaceTest, BackBufferRestoresThePixelsOfItsCreation) {
  int id = NewPixels(16, 16);
  clearSurface(id, 0x00FF00FF);
  // The green pixels are captured here; the red drawn afterwards must not reach the back buffer.
  createDBuffer(id);
  clearSurface(id, 0xFF0000FF);
  EXPECT_EQ(SurfacePixel(id, 8, 8), (Pixel{0, 0, 255, 255}));
  restoreDBuffer(id);
  EXPECT_EQ(SurfacePixel(id, 8, 8), (Pixel{0, 255, 0, 255}));
  releaseDBuffer(id);
  clearSurface(id, 0xFF0000FF);
  // Had the release kept the old contents, green would come back instead of red.
  restoreDBuffer(id);  // no back buffer any more
  EXPECT_EQ(SurfacePixel(id, 8, 8), (Pixel{0, 0, 255, 255}));
}

TEST_F(DrawSurfaceTest, SecondStartKeepsSurfacesUntilTheLastStop) {
  int id = NewPixels(4, 4);
  // The fixture made the first start, so the count is now two and each stop takes one off.
  RenderInit();
  RenderDestroy();
  EXPECT_NE(getImageAsBMP(id, nullptr), nullptr) << "one stop of two keeps the surfaces";
  RenderDestroy();
  EXPECT_EQ(getImageAsBMP(id, nullptr), nullptr);
  RenderInit();  // balance the fixture's stop
}

// Two document models on two threads creating, drawing on and releasing
// surfaces of their own: the table stays consistent (and ThreadSanitizer
// sees every shared field guarded).
TEST_F(DrawSurfaceTest, ModelsOnTwoThreadsShareTheTable) {
  constexpr int kRounds = 200;
  std::atomic<int> failures{0};
  auto model = [&] {
    for (int i = 0; i < kRounds; ++i) {
      int a = NewPixels(8, 8);
      int b = NewPixels(8, 8);
      // At most four surfaces exist at once, so a negative id cannot come from a full table, and
      // equal ids would mean that one entry was handed out twice.
      if (a < 0 || b < 0 || a == b) ++failures;
      clearSurface(a, 0xFFFFFFFF);
      // Line and clear go to different surfaces, so both kinds of drawing overlap with the other
      // thread's creations and releases.
      drawLine(b, 18, 0, 0x000000FF, 0, 0, 0, 72, 72);
      releaseSurface(a);
      releaseSurface(b);
    }
  };
  std::thread one(model), two(model);
  one.join();
  two.join();
  EXPECT_EQ(failures.load(), 0);
  // Ids come in table order, so an entry that was never given back would be skipped and break the
  // match at its number.
  for (int i = 1; i <= kDrawSurfaceCount; ++i) {
    ASSERT_EQ(NewPixels(2, 2), i) << "every entry came back free";
  }
}

}  // namespace draw_surface_test
