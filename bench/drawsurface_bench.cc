// Drawing surfaces and the picture codecs behind them: a 1080p page cleared
// and drawn with 1000 polylines of 50 points straight into its BMP rows,
// the round-pen coverage loop (plain and the processor's vector entry) on
// a freehand stroke's short runs and a wide pen's long ones,
// the 1080p 32-bit BMP decode of the screen display, a received 1080p
// screen picture shown through the display into a view (decoded into a
// pooled raster, swapped in on the main queue), and PNG and JPEG encode and
// decode of a 1080p page.
#include <cmath>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "dataconf/drawsurface/draw_surface.h"
#include "dataconf/drawsurface/round_stroke_kernels.h"
#include "platform/draw/raster_image.h"
#include "platform/os/device_profile.h"
#include "platform/os/main_queue.h"
#include "platform/ui/image_view.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr float kTwips = 9.0f;  // twips per pixel at 160 dpi

// A surface of 1080p on a 160-dpi device, started once.
int PageSurface() {
  static const int id = [] {
    platform::DeviceProfile profile = platform::CurrentDeviceProfile();
    profile.machine = "Linux";
    platform::SetDeviceProfile(profile);
    RenderInit();
    return newSurface(nullptr, static_cast<int>(kWidth * kTwips),
                      static_cast<int>(kHeight * kTwips));
  }();
  return id;
}

void BM_ClearAnd1000Polylines(benchmark::State& state) {
  const int id = PageSurface();
  std::vector<std::vector<float>> lines(1000, std::vector<float>(100));
  // Pen strokes as annotations make them: 50 points 5 pixels apart along a
  // wave, spread over the page.
  for (int l = 0; l < 1000; ++l) {
    for (int p = 0; p < 50; ++p) {
      lines[l][2 * p] = static_cast<float>((l * 37) % (kWidth - 300) + p * 5) * kTwips;
      lines[l][2 * p + 1] =
          static_cast<float>((l * 13) % (kHeight - 300) + 100 + 40 * std::sin(p * 0.3)) *
          kTwips;
    }
  }
  for (auto _ : state) {
    clearSurface(id, 0xFFFFFFFF);
    for (int l = 0; l < 1000; ++l) {
      drawPolyLines(id, lines[l].data(), 50, 27, 0, 0x2040C0FF, 0);
    }
    benchmark::DoNotOptimize(getImageAsBMP(id, nullptr));
  }
}
BENCHMARK(BM_ClearAnd1000Polylines)->Unit(benchmark::kMillisecond);

// One run of `state.range(0)` pixels across a steep segment, per entry.
void CoverRuns(benchmark::State& state, drawsurface::RoundStrokeCoverFn cover) {
  const int32_t run = static_cast<int32_t>(state.range(0));
  std::vector<uint8_t> coverage(static_cast<size_t>(run), 0);
  drawsurface::RoundStrokeRow row;
  row.ex = 3.0f;
  row.ey = 25.0f;
  row.inverse_length2 = 1.0f / (row.ex * row.ex + row.ey * row.ey);
  row.outer = 0.5f + static_cast<float>(run) / 4;
  row.dx0 = 0.5f - static_cast<float>(run) / 2;
  float dy = 0;
  for (auto _ : state) {
    row.dy = dy;
    dy = dy > 24 ? 0 : dy + 1;
    cover(row, coverage.data(), run);
    benchmark::DoNotOptimize(coverage.data());
  }
  state.SetItemsProcessed(state.iterations() * run);
}
void BM_RoundStrokeCoverPlain(benchmark::State& state) {
  CoverRuns(state, &drawsurface::round_stroke_cover_plain);
}
void BM_RoundStrokeCoverChosen(benchmark::State& state) {
  CoverRuns(state, drawsurface::round_stroke_kernels().cover);
}
BENCHMARK(BM_RoundStrokeCoverPlain)->Arg(8)->Arg(64);
BENCHMARK(BM_RoundStrokeCoverChosen)->Arg(8)->Arg(64);

// The drawn page as BMP bytes and as B, G, R, A rows.
const std::vector<uint8_t>& PageBmp() {
  static const std::vector<uint8_t> bmp = [] {
    const int id = PageSurface();
    clearSurface(id, 0xF0F0F0FF);
    for (int i = 0; i < 40; ++i) {
      drawEllipse(id, 18, 0, 0x000000FF, 0x3060A0FF + (i << 16), 0, 1, i * 45 * kTwips,
                  (i * 23 % 900) * kTwips, 200 * kTwips, 120 * kTwips);
    }
    int size = 0;
    const uint8_t* file = getImageAsBMP(id, &size);
    return std::vector<uint8_t>(file, file + size);
  }();
  return bmp;
}

void BM_DecodeBmp1080p(benchmark::State& state) {
  const std::vector<uint8_t>& bmp = PageBmp();
  platform::draw::Raster raster;
  for (auto _ : state) {
    platform::draw::DecodeBmp(bmp.data(), bmp.size(), &raster);
    benchmark::DoNotOptimize(raster.pixels.data());
  }
}
BENCHMARK(BM_DecodeBmp1080p)->Unit(benchmark::kMillisecond);

void BM_ShowScreenPicture1080p(benchmark::State& state) {
  const std::vector<uint8_t>& bmp = PageBmp();
  ScreenDisplayReset();  // no frame-rate limit: every picture is shown
  auto* view = new platform::ui::ImageView();
  attachWnd(view);
  for (auto _ : state) {
    renderScreenShare(bmp.data(), static_cast<int>(bmp.size()));
    platform::os::Main().Drain();
  }
  detachWnd();
  platform::os::Main().Drain();
  view->Release();
}
BENCHMARK(BM_ShowScreenPicture1080p)->Unit(benchmark::kMillisecond);

platform::draw::PixelRows PageRows() {
  const std::vector<uint8_t>& bmp = PageBmp();
  platform::draw::PixelRows rows;
  rows.data = bmp.data() + 54;
  rows.width = kWidth;
  rows.height = kHeight;
  rows.channels = 4;
  rows.stride = kWidth * 4;
  rows.bottom_up = true;
  return rows;
}

void BM_EncodePng1080p(benchmark::State& state) {
  std::vector<uint8_t> png;
  for (auto _ : state) {
    png.clear();
    platform::draw::EncodePng(PageRows(), &png);
  }
  state.counters["bytes"] = static_cast<double>(png.size());
}
BENCHMARK(BM_EncodePng1080p)->Unit(benchmark::kMillisecond);

void BM_EncodeJpeg1080p(benchmark::State& state) {
  std::vector<uint8_t> jpeg;
  for (auto _ : state) {
    jpeg.clear();
    platform::draw::EncodeJpeg(PageRows(), 88, &jpeg);
  }
  state.counters["bytes"] = static_cast<double>(jpeg.size());
}
BENCHMARK(BM_EncodeJpeg1080p)->Unit(benchmark::kMillisecond);

void BM_DecodePng1080p(benchmark::State& state) {
  std::vector<uint8_t> png;
  platform::draw::EncodePng(PageRows(), &png);
  platform::draw::Raster raster;
  for (auto _ : state) platform::draw::DecodePng(png.data(), png.size(), &raster);
}
BENCHMARK(BM_DecodePng1080p)->Unit(benchmark::kMillisecond);

void BM_DecodeJpeg1080p(benchmark::State& state) {
  std::vector<uint8_t> jpeg;
  platform::draw::EncodeJpeg(PageRows(), 88, &jpeg);
  platform::draw::Raster raster;
  for (auto _ : state) platform::draw::DecodeJpeg(jpeg.data(), jpeg.size(), &raster);
}
BENCHMARK(BM_DecodeJpeg1080p)->Unit(benchmark::kMillisecond);

}  // namespace
