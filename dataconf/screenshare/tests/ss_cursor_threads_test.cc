// The cursor player written by the session-data thread while the RENDER
// task draws with it: every drawn cursor must be one whole image (never
// half of one shape and half of another) and the picture must come back
// unchanged. Run under ThreadSanitizer (scripts/tsan.sh) it also shows the
// two threads share no unguarded state.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "dataconf/screenshare/ss_cursor.h"
#include "dataconf/screenshare/ss_render.h"
#include "dataconf/screenshare/testing/ss_render_fakes.h"
#include "support/testing/wait_until.h"

namespace ss_cursor_threads_test {

constexpr uint32_t kW = 128, kH = 96;
constexpr uint32_t kDraws = 300;

// A solid colour image of side `side` (no alpha, AND mask 0).
void InputSolid(CSsCursorPlayer& player, uint32_t side, uint32_t colour) {
  std::vector<uint8_t> pixels(side * side * 4);
  for (uint32_t i = 0; i < side * side; ++i) memcpy(&pixels[i * 4], &colour, 4);
  const uint8_t mask[128] = {};
  player.InputBitmap(side, side, 0, 0, mask, sizeof(mask), 8, pixels.data(), static_cast<uint32_t>(pixels.size()));
}

TEST(CursorThreads, RenderDrawsWholeImagesWhileThePlayerIsFed) {
  ss_testing::RecordingDisplay display;
  CSsRenderInternalQel render(1);
  static int wnd = 0;
  ASSERT_EQ(render.AttachWnd(&wnd, 0), 0u);
  CSsCursorPlayer player;
  InputSolid(player, 8, 0x00AA0000);
  player.InputPosition(SS_CURSOR_SHAPE_CUSTOM, 10, 10, 1, 100, false, true);

  std::atomic<bool> done{false};
  std::atomic<uint32_t> fed{0};
  std::thread session([&] {
    uint16_t ts = 200;
    for (uint32_t k = 0; !done.load(); ++k) {
      // Two images that differ in size and colour, and positions between.
      if (k % 2 == 0) {
        InputSolid(player, 8, 0x00AA0000);
      } else {
        InputSolid(player, 16, 0x0000BB00);
      }
      player.InputPosition(SS_CURSOR_SHAPE_CUSTOM, static_cast<int16_t>(10 + k % 40), 10, static_cast<uint8_t>(k + 2),
                           ts++, false, true);
      fed.fetch_add(1);
    }
  });
  ASSERT_TRUE(rtc_testing::WaitUntil([&] { return fed.load() > 0; }));

  std::vector<uint8_t> pixels(kW * kH * 4, 0x10);
  SsFrameSlot slot{};
  slot.pBuffer = pixels.data();
  slot.dwSize = static_cast<uint32_t>(pixels.size());
  slot.dwWidth = kW;
  slot.dwHeight = kH;
  slot.dwLineSize = kW * 4;
  slot.dwBitCount = 32;
  uint32_t mixed = 0;
  for (uint32_t d = 0; d < kDraws; ++d) {
    ASSERT_EQ(render.RendeFrame(&slot, player.GetPositionWord(), player.GetBitmap(), 0, nullptr), 0u);
    const std::vector<uint8_t> image = display.LastImage();
    // Count the cursor's pixels by colour: one draw shows one image only.
    uint32_t red = 0, green = 0;
    for (uint32_t i = 0; i < kW * kH; ++i) {
      uint32_t v;
      memcpy(&v, &image[54 + i * 4], 4);
      red += v == 0xFFAA0000u;
      green += v == 0xFF00BB00u;
    }
    if (!((red == 64 && green == 0) || (red == 0 && green == 256))) ++mixed;
  }
  done.store(true);
  session.join();
  EXPECT_EQ(mixed, 0u) << "draws showing a torn cursor image";
  EXPECT_EQ(pixels, std::vector<uint8_t>(kW * kH * 4, 0x10)) << "the decoded picture is put back";
}

}  // namespace ss_cursor_threads_test
