#include "video_engine/common_video/vplib/conversion_rows.h"

#include "support/simd/cpu_features.h"
#include "video_engine/common_video/vplib/conversion_kernels.h"

namespace oxe_engine {
namespace vplib {

namespace {

void Store16(uint8_t* at, uint32_t word) {
  at[0] = static_cast<uint8_t>(word);
  at[1] = static_cast<uint8_t>(word >> 8);
}

// Pixel x of a row of `destination`.
void StorePixel(uint8_t* row, uint32_t x, Rgb c, RgbDestination destination) {
  switch (destination) {
    case RgbDestination::kArgb: {
      uint8_t* at = row + 4 * static_cast<size_t>(x);
      at[0] = c.b;
      at[1] = c.g;
      at[2] = c.r;
      at[3] = 255;
      return;
    }
    case RgbDestination::kRaw: {
      uint8_t* at = row + 3 * static_cast<size_t>(x);
      at[0] = c.r;
      at[1] = c.g;
      at[2] = c.b;
      return;
    }
    case RgbDestination::kRgb565:
      Store16(row + 2 * static_cast<size_t>(x), (static_cast<uint32_t>(c.r >> 3) << 11) |
                                                    (static_cast<uint32_t>(c.g >> 2) << 5) |
                                                    static_cast<uint32_t>(c.b >> 3));
      return;
    case RgbDestination::kArgb1555:
      Store16(row + 2 * static_cast<size_t>(x), 0x8000u | (static_cast<uint32_t>(c.r >> 3) << 10) |
                                                    (static_cast<uint32_t>(c.g >> 3) << 5) |
                                                    static_cast<uint32_t>(c.b >> 3));
      return;
    case RgbDestination::kArgb4444:
      Store16(row + 2 * static_cast<size_t>(x), 0xF000u | (static_cast<uint32_t>(c.r >> 4) << 8) |
                                                    (static_cast<uint32_t>(c.g >> 4) << 4) |
                                                    static_cast<uint32_t>(c.b >> 4));
      return;
  }
}

// Pixel x of source row `row`.
Rgb SampleAt(const RgbRowPair& in, int row, uint32_t x) {
  const uint8_t* const* r = in.rows[row];
  switch (in.source) {
    case RgbSource::kPlanes:
      return Rgb{r[0][x], r[1][x], r[2][x]};
    case RgbSource::kBgr: {
      const uint8_t* at = r[0] + 3 * static_cast<size_t>(x);
      return Rgb{at[2], at[1], at[0]};
    }
    case RgbSource::kRgb: {
      const uint8_t* at = r[0] + 3 * static_cast<size_t>(x);
      return Rgb{at[0], at[1], at[2]};
    }
    case RgbSource::kRgb565: {
      const uint8_t* at = r[0] + 2 * static_cast<size_t>(x);
      const uint32_t word = at[0] | (static_cast<uint32_t>(at[1]) << 8);
      return Rgb{static_cast<uint8_t>((word >> 11) << 3),
                 static_cast<uint8_t>(((word >> 5) & 0x3F) << 2),
                 static_cast<uint8_t>((word & 0x1F) << 3)};
    }
  }
  return Rgb{0, 0, 0};
}

void I420ToRgbPlain(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                    uint8_t* out0, uint8_t* out1, uint32_t pairs, RgbDestination destination) {
  const uint8_t* ys[2] = {y0, y1};
  uint8_t* outs[2] = {out0, out1};
  for (uint32_t q = 0; q < pairs; ++q) {
    for (int row = 0; row < 2; ++row) {
      for (uint32_t x = 2 * q; x < 2 * q + 2; ++x) {
        StorePixel(outs[row], x, YuvToRgb(ys[row][x], u[q], v[q]), destination);
      }
    }
  }
}

void RgbToI420Plain(const RgbRowPair& in, uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v,
                    uint32_t pairs, bool meanChroma) {
  uint8_t* ys[2] = {y0, y1};
  for (uint32_t q = 0; q < pairs; ++q) {
    int32_t uSum = 0;
    int32_t vSum = 0;
    for (int row = 0; row < 2; ++row) {
      for (uint32_t x = 2 * q; x < 2 * q + 2; ++x) {
        const Rgb c = SampleAt(in, row, x);
        ys[row][x] = RgbToY(c.r, c.g, c.b);
        uSum += RgbToU(c.r, c.g, c.b);
        vSum += RgbToV(c.r, c.g, c.b);
      }
    }
    if (meanChroma) {
      u[q] = static_cast<uint8_t>(uSum >> 2);
      v[q] = static_cast<uint8_t>(vSum >> 2);
    } else {
      const Rgb c = SampleAt(in, 0, 2 * q);
      u[q] = RgbToU(c.r, c.g, c.b);
      v[q] = RgbToV(c.r, c.g, c.b);
    }
  }
}

}  // namespace

// Defined in x86/conversion_rows_avx2.cc on x86.
const ConversionRows* Avx2ConversionRowsTable();

const ConversionRows& PlainConversionRows() {
  static const ConversionRows kPlain = {
      .i420ToRgb = I420ToRgbPlain,
      .rgbToI420 = RgbToI420Plain,
  };
  return kPlain;
}

const ConversionRows* Avx2ConversionRows() {
#if RTC_SIMD_X86
  if (!rtc_simd::SimdHas(rtc_simd::SimdDetected(), rtc_simd::kSimdAvx2)) return nullptr;
  return Avx2ConversionRowsTable();
#else
  return nullptr;
#endif
}

const ConversionRows& SelectedConversionRows() {
  static const ConversionRows* const selected = [] {
    const ConversionRows* avx2 = Avx2ConversionRows();
    if (avx2 != nullptr && rtc_simd::SimdHas(rtc_simd::SimdFeatures(), rtc_simd::kSimdAvx2)) {
      return avx2;
    }
    return &PlainConversionRows();
  }();
  return *selected;
}

}  // namespace vplib
}  // namespace oxe_engine
