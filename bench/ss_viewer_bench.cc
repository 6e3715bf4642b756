// The viewer's drawing path: RendeFrame (copy, or conversion of a planar
// picture, into the BMP image, the cursor drawn and put back, the hand-over) at 1080p and
// 4K with the allocations it costs after the first picture of a size; the
// same at 1080p through the real screen display, whose BMP decode into the
// view's picture is part of every shown frame (reported against the RENDER
// task's 17 ms pass); and the 64 x 64 cursor's draw and restore alone.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "dataconf/drawsurface/draw_surface.h"
#include "dataconf/screenshare/ss_cursor.h"
#include "dataconf/screenshare/ss_render.h"
#include "dataconf/screenshare/testing/ss_render_fakes.h"
#include "platform/os/main_queue.h"
#include "platform/os/step_clock.h"
#include "platform/ui/image_view.h"
#include "support/testing/alloc_counter.h"

namespace {

struct Picture {
  Picture(uint32_t w, uint32_t h) : bytes(static_cast<size_t>(w) * h * 4) {
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13);
    slot = {};
    slot.pBuffer = bytes.data();
    slot.dwSize = static_cast<uint32_t>(bytes.size());
    slot.dwWidth = w;
    slot.dwHeight = h;
    slot.dwLineSize = w * 4;
    slot.dwBitCount = 32;
  }
  std::vector<uint8_t> bytes;
  SsFrameSlot slot;
};

// A 64 x 64 colour cursor with alpha (blended), moving a little each time.
void ColourCursor(CSsCursorPlayer& player) {
  std::vector<uint8_t> pixels(64 * 64 * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 + 1);
  const uint8_t mask[512] = {};
  player.InputBitmap(64, 64, 3, 3, mask, sizeof(mask), 8, pixels.data(), static_cast<uint32_t>(pixels.size()));
}

int g_wnd = 0;

void BM_RendeFrame(benchmark::State& state) {
  const uint32_t w = static_cast<uint32_t>(state.range(0)), h = static_cast<uint32_t>(state.range(1));
  ss_testing::RecordingDisplay display;
  display.keep_images = false;
  CSsRenderInternalQel render(1);
  render.AttachWnd(&g_wnd, 0);
  CSsCursorPlayer player;
  ColourCursor(player);
  Picture picture(w, h);
  const uint32_t pos = (w / 3) | ((h / 3) << 16);
  render.RendeFrame(&picture.slot, pos, player.GetBitmap(), 0, nullptr);  // the first of the size
  size_t allocs = 0;
  {
    rtc_testing::AllocScope scope;
    for (auto _ : state) {
      render.RendeFrame(&picture.slot, pos, player.GetBitmap(), 0, nullptr);
    }
    allocs = scope.Count();
  }
  state.counters["allocs_per_picture"] =
      benchmark::Counter(static_cast<double>(allocs) / static_cast<double>(state.iterations()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * picture.slot.dwSize);
}
BENCHMARK(BM_RendeFrame)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

// The engine hands decoded pictures as planar 4:2:0: converted into the
// image's 32-bit rows instead of copied.
void BM_RendeFramePlanar(benchmark::State& state) {
  const uint32_t w = static_cast<uint32_t>(state.range(0)), h = static_cast<uint32_t>(state.range(1));
  ss_testing::RecordingDisplay display;
  display.keep_images = false;
  CSsRenderInternalQel render(1);
  render.AttachWnd(&g_wnd, 0);
  CSsCursorPlayer player;
  ColourCursor(player);
  std::vector<uint8_t> i420(static_cast<size_t>(w) * h * 3 / 2);
  for (size_t i = 0; i < i420.size(); ++i) i420[i] = static_cast<uint8_t>(i * 13);
  SsFrameSlot slot{};
  slot.pBuffer = i420.data();
  slot.dwSize = static_cast<uint32_t>(i420.size());
  slot.dwWidth = w;
  slot.dwHeight = h;
  slot.dwLineSize = w;
  slot.dwFormat = SS_FRAME_FORMAT_I420;
  const uint32_t pos = (w / 3) | ((h / 3) << 16);
  render.RendeFrame(&slot, pos, player.GetBitmap(), 0, nullptr);
  size_t allocs = 0;
  {
    rtc_testing::AllocScope scope;
    for (auto _ : state) render.RendeFrame(&slot, pos, player.GetBitmap(), 0, nullptr);
    allocs = scope.Count();
  }
  state.counters["allocs_per_picture"] =
      benchmark::Counter(static_cast<double>(allocs) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_RendeFramePlanar)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

// Through the drawing surface's screen display into a headless view: the
// display decodes the BMP image into the view's picture. The display's
// frame-rate limit reads the platform clock, which steps 40 ms a picture
// so that every picture is shown.
void BM_RendeFrameShown(benchmark::State& state) {
  ScreenDisplayReset();
  platform::os::SetVirtualClockUs(1000000);
  auto* view = new platform::ui::ImageView();
  CSsRenderInternalQel render(1);
  render.AttachWnd(view, 0);
  CSsCursorPlayer player;
  ColourCursor(player);
  Picture picture(1920, 1080);
  const uint32_t pos = 640 | (360u << 16);
  for (auto _ : state) {
    platform::os::SetVirtualClockUs(platform::os::ClockNowUs() + 40000);
    render.RendeFrame(&picture.slot, pos, player.GetBitmap(), 0, nullptr);
    platform::os::Main().Drain();
  }
  state.counters["shown"] = static_cast<double>(view->image_changes());
  render.DetachWnd(0);
  ScreenDisplayReset();
  view->Release();
  platform::os::ClearVirtualClock();
}
BENCHMARK(BM_RendeFrameShown)->Unit(benchmark::kMillisecond);

void BM_CursorDrawRestore(benchmark::State& state) {
  CSsCursorPlayer player;
  ColourCursor(player);
  Picture picture(1920, 1080);
  size_t allocs = 0;
  {
    rtc_testing::AllocScope scope;
    for (auto _ : state) {
      player.GetBitmap()->DrawCursor(picture.bytes.data(), 1920, 1080, 1920 * 4, 700, 400, 0);
      player.GetBitmap()->RestoreFrame(picture.bytes.data(), 0, picture.slot.dwSize);
    }
    allocs = scope.Count();
  }
  state.counters["allocs"] = static_cast<double>(allocs);
}
BENCHMARK(BM_CursorDrawRestore);

}  // namespace
