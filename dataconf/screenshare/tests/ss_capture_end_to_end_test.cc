// Pushed screens through the capture manager into the sharer's frame ring:
// generated 1920 x 1080 screens (text pages, a scrolling document, slide
// changes), pushed as 32-bit bitmaps and as I420 planes, are taken by a
// consumer thread through CapFrame at 10 pictures a second on the virtual
// clock. Every taken picture must equal the newest pushed one byte for byte
// and both locks must be free after every take.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "dataconf/capture/capture_manager.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/screenshare/ss_capture.h"
#include "dataconf/screenshare/ss_result_codes.h"
#include "dataconf/screenshare/testing/ss_screen_scenes.h"
#include "support/testing/wait_until.h"

namespace ss_capture_end_to_end_test {

constexpr uint32_t kW = 1920;
constexpr uint32_t kH = 1080;
using ss_testing::kScroll;
using ss_testing::kSlide;
using ss_testing::kTextPage;
using ss_testing::Scene;

uint8_t SceneLuma(Scene scene, uint32_t k, uint32_t x, uint32_t y) { return ss_testing::SceneLuma(kW, scene, k, x, y); }

std::vector<uint8_t> Bitmap(Scene scene, uint32_t k) {
  std::vector<uint8_t> bgra(static_cast<size_t>(kW) * kH * 4);
  for (uint32_t y = 0; y < kH; ++y) {
    for (uint32_t x = 0; x < kW; ++x) {
      const uint8_t l = SceneLuma(scene, k, x, y);
      uint8_t* p = &bgra[(static_cast<size_t>(y) * kW + x) * 4];
      p[0] = l;
      p[1] = static_cast<uint8_t>(l ^ (k * 16));
      p[2] = static_cast<uint8_t>(255 - l);
      p[3] = 255;
    }
  }
  return bgra;
}

// Packed I420 of the scene: what the capture must hold after a push.
std::vector<uint8_t> I420(Scene scene, uint32_t k) { return ss_testing::SceneI420(kW, kH, scene, k); }

// A picture to push and the bytes the ring must then hold.
struct Pushed {
  bool planar;
  std::vector<uint8_t> bytes;  // bitmap, or packed I420
};

void Push(CSsCapExternal& cap, const Pushed& picture) {
  if (!picture.planar) {
    cap.UpdateScreenBuffer(kW, kH, 32, kW * 4, picture.bytes.data(), static_cast<uint32_t>(picture.bytes.size()));
    return;
  }
  // NV12-like: Y, then one interleaved chroma plane.
  const size_t luma = static_cast<size_t>(kW) * kH;
  const size_t chroma = luma / 4;
  std::vector<uint8_t> uv(2 * chroma);
  for (size_t i = 0; i < chroma; ++i) {
    uv[2 * i] = picture.bytes[luma + i];
    uv[2 * i + 1] = picture.bytes[luma + chroma + i];
  }
  const uint8_t* planes[3] = {picture.bytes.data(), uv.data(), uv.data() + 1};
  const uint32_t lengths[3] = {static_cast<uint32_t>(luma), static_cast<uint32_t>(uv.size()),
                               static_cast<uint32_t>(uv.size() - 1)};
  const uint32_t rows[3] = {kW, kW, kW};
  const uint32_t pixels[3] = {1, 2, 2};
  cap.UpdateYuvData(kW, kH, planes, lengths, rows, pixels, 3);
}

// One monitor of w x h, the capture object on it with its sharer ring, the
// capture started and its first cycle counted.
bool StartSharer(uint32_t w, uint32_t h, CSsCapExternal& cap, CSsFrameData& ring) {
  CapMgr_DestroyMonitor();
  CapMgr_GenerateMonitor(w, h, 32);
  SsFrameSlot tmpl{};
  cap.Init(0, 0, &tmpl, 0, SS_STRATEGY_CLEAR, 0);
  if (ring.InitBuffer(nullptr, nullptr, tmpl, true) != SS_OK || cap.StartCap(&ring, 0) != SS_OK) return false;
  return rtc_testing::WaitUntil([&] { return CapMgr_GetCaptureFrameCount(cap.GetCaptureIndex()) > 0; });
}

bool LocksFree(CSsFrameData& ring, uint32_t captureIndex) {
  return ring.IsSlotLockFree() && CapMgrTestIsBufferLockFree(captureIndex);
}

TEST(SsCaptureEndToEndTest, EveryTakenPictureIsTheNewestPushedOne) {
  platform::os::ManualClock clock(100000000, platform::os::ManualClock::kSleepAdvances);
  MC_Scoped_Clock clock_use(&clock);
  CSsCapExternal cap;
  CSsFrameData ring;
  ASSERT_TRUE(StartSharer(kW, kH, cap, ring));
  ASSERT_TRUE(cap.UpdateFrameRate(10));

  std::vector<Pushed> script;
  for (uint32_t k = 0; k < 3; ++k) script.push_back({k % 2 == 1, {}});
  for (uint32_t k = 0; k < 4; ++k) script.push_back({k % 2 == 0, {}});
  for (uint32_t k = 0; k < 3; ++k) script.push_back({k == 1, {}});
  const Scene scenes[] = {kTextPage, kTextPage, kTextPage, kScroll, kScroll, kScroll, kScroll, kSlide, kSlide, kSlide};
  const uint32_t steps[] = {0, 1, 2, 0, 1, 2, 3, 0, 1, 2};
  for (size_t i = 0; i < script.size(); ++i) {
    script[i].bytes = script[i].planar ? I420(scenes[i], steps[i]) : Bitmap(scenes[i], steps[i]);
  }

  // The consumer takes one picture per pushed batch, 100 ms apart.
  std::atomic<size_t> pushedBatches{0};
  std::atomic<size_t> takenBatches{0};
  std::atomic<int> mismatches{0};
  std::thread consumer([&] {
    for (size_t batch = 1; batch <= script.size(); ++batch) {
      if (!rtc_testing::WaitUntil([&] { return pushedBatches.load() >= batch; })) return;
      const uint32_t result = cap.CapFrame();
      SsFrameSlot* slot = ring.GetFrameToHandle();
      const Pushed& newest = script[batch - 1];
      if (result != SS_OK || slot == nullptr ||
          memcmp(slot->pBuffer, newest.bytes.data(), newest.bytes.size()) != 0) {
        mismatches.fetch_add(1);
      }
      if (slot != nullptr) ring.SetFrameHandled(slot);
      mc_sleep_ms(100);
      takenBatches.store(batch);
    }
  });
  for (size_t i = 0; i < script.size(); ++i) {
    // An older picture first, then the newest of the batch.
    if (i > 0) Push(cap, script[i - 1]);
    Push(cap, script[i]);
    pushedBatches.store(i + 1);
    ASSERT_TRUE(rtc_testing::WaitUntil([&] { return takenBatches.load() == i + 1; })) << "take " << i;
    EXPECT_TRUE(LocksFree(ring, cap.GetCaptureIndex())) << "after take " << i;
  }
  consumer.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(cap.IsDataUpdated(), 1u);
  EXPECT_EQ(cap.StopCap(), SS_OK);
  EXPECT_TRUE(LocksFree(ring, cap.GetCaptureIndex()));
}

// Pushes racing the takes: each taken picture is one whole pushed picture,
// never a mix, and never older than the last push completed before the take.
TEST(SsCaptureEndToEndTest, TakesRacingPushesSeeWholeRecentPictures) {
  platform::os::ManualClock clock(100000000, platform::os::ManualClock::kSleepAdvances);
  MC_Scoped_Clock clock_use(&clock);
  constexpr uint32_t kSmallW = 320, kSmallH = 180;
  CSsCapExternal cap;
  CSsFrameData ring;
  ASSERT_TRUE(StartSharer(kSmallW, kSmallH, cap, ring));

  const size_t bytes = static_cast<size_t>(kSmallW) * kSmallH * 4;
  auto picture = [&](uint32_t index, std::vector<uint8_t>* out) {
    out->resize(bytes);
    for (size_t i = 0; i < bytes; ++i) (*out)[i] = static_cast<uint8_t>(index * 31 + i * 7 + (i >> 9));
    memcpy(out->data(), &index, sizeof(index));
  };
  constexpr uint32_t kPushes = 300;
  std::atomic<uint32_t> completed{0};  // pushes returned
  std::atomic<uint32_t> started{0};    // pushes begun
  std::thread pusher([&] {
    std::vector<uint8_t> pic;
    for (uint32_t index = 1; index <= kPushes; ++index) {
      picture(index, &pic);
      started.store(index);
      cap.UpdateScreenBuffer(kSmallW, kSmallH, 32, kSmallW * 4, pic.data(), static_cast<uint32_t>(pic.size()));
      completed.store(index);
    }
  });
  std::vector<uint8_t> expected;
  int takes = 0;
  while (completed.load() < kPushes || takes == 0) {
    const uint32_t low = completed.load();
    ASSERT_EQ(cap.CapFrame(), SS_OK);
    const uint32_t high = started.load();
    SsFrameSlot* slot = ring.GetFrameToHandle();
    ASSERT_NE(slot, nullptr);
    uint32_t index = 0;
    memcpy(&index, slot->pBuffer, sizeof(index));
    if (index != 0) {
      picture(index, &expected);
      EXPECT_EQ(memcmp(slot->pBuffer, expected.data(), bytes), 0) << "torn picture " << index;
    }
    EXPECT_GE(index, low) << "older than a completed push";
    EXPECT_LE(index, high) << "newer than any push";
    ring.SetFrameHandled(slot);
    ++takes;
  }
  pusher.join();
  EXPECT_EQ(cap.StopCap(), SS_OK);
  EXPECT_TRUE(LocksFree(ring, cap.GetCaptureIndex()));
}

}  // namespace ss_capture_end_to_end_test
