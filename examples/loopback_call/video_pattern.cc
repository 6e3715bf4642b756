#include "examples/loopback_call/video_pattern.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace loopback {

namespace {

// Stamp cells: one eighteenth of the height, half a cell from the corner,
// with a grey quiet zone of half a cell around the grid.
constexpr double kStampCellsPerHeight = 18.0;
constexpr uint8_t kStampBlack = 16;
constexpr uint8_t kStampWhite = 235;
constexpr uint8_t kStampQuiet = 128;
// A cell's mean must be this far inside black or white to count.
constexpr int32_t kStampBlackBelow = 96;
constexpr int32_t kStampWhiteAbove = 160;
constexpr int32_t kStampBits = kStampColumns * kStampRows;
constexpr int32_t kStampNumberBits = 24;

// The pattern is drawn on a 360-row grid whatever the size, so a picture
// of twice the size shows the same scene.
constexpr double kPatternRows = 360.0;
// Chroma diagonals of the largest picture the reader takes.
constexpr int32_t kPatternMaxDiagonals = kY4mMaxSide + 2;

struct SideLook {
  int32_t drift;      // gradient drift, grid samples per frame (sign: direction)
  int32_t barSpeed;   // bars' speed
  uint8_t discLuma;   // the disc's brightness
  uint8_t discU, discV;
  double uPhase, vPhase;  // the background's colour
};
const SideLook& Look(char side) {
  static const SideLook kA = {3, 2, 220, 90, 170, 0.0, 1.7};
  static const SideLook kB = {-2, -3, 40, 170, 80, 2.1, 0.4};
  return side == 'B' ? kB : kA;
}

int32_t Triangle(int32_t t, int32_t period) {
  t %= period;
  if (t < 0) t += period;
  return t < period / 2 ? t : period - 1 - t;
}

struct StampGeometry {
  double cell, x0, y0;
};
StampGeometry Geometry(int32_t height) {
  const double cell = StampCellSize(height);
  return {cell, cell / 2, cell / 2};
}

uint32_t StampWord(uint32_t number) {
  number &= kStampNumberMask;
  return number | (static_cast<uint32_t>(StampCheck(number)) << kStampNumberBits);
}

void FillRect(uint8_t* plane, int32_t stride, int32_t rows, int32_t x0, int32_t y0, int32_t x1,
              int32_t y1, uint8_t value) {
  x0 = std::max(0, x0);
  y0 = std::max(0, y0);
  x1 = std::min(stride, x1);
  y1 = std::min(rows, y1);
  for (int32_t y = y0; y < y1; ++y) {
    std::fill(plane + static_cast<size_t>(y) * stride + x0,
              plane + static_cast<size_t>(y) * stride + std::max(x0, x1), value);
  }
}

// The gradient's period: a power of two, so the triangle is a table lookup.
constexpr int32_t kGradientPeriod = 512;

void DrawBackground(const SideLook& look, uint32_t n, I420Frame* f) {
  const double scale = kPatternRows / f->height;
  const int32_t shift = static_cast<int32_t>(n) * look.drift;
  const int32_t bars = static_cast<int32_t>(n) * look.barSpeed;
  // Per frame: the gradient's values over one period, and per column its
  // grid position and the bars' lift (the bars move along x only).
  static thread_local std::vector<int32_t> gx, barLift;
  static thread_local std::vector<int32_t> gradient;
  if (gradient.empty()) {
    gradient.resize(kGradientPeriod);
    for (int32_t t = 0; t < kGradientPeriod; ++t) {
      gradient[static_cast<size_t>(t)] = 48 + Triangle(t, kGradientPeriod) * 120 / 255;
    }
  }
  gx.resize(static_cast<size_t>(f->width));
  barLift.resize(static_cast<size_t>(f->width));
  for (int32_t x = 0; x < f->width; ++x) {
    const int32_t g = static_cast<int32_t>(x * scale);
    gx[static_cast<size_t>(x)] = g;
    // Soft bars a third of the way in.
    const int32_t bar = Triangle(g + bars, 96);
    barLift[static_cast<size_t>(x)] = bar > 30 ? (bar - 30) / 2 : 0;
  }
  // A row depends on its grid row only through the gradient's offset, and
  // neighbouring rows share it (four at 720 rows): each distinct row is
  // computed once and copied down.
  const uint8_t* previous = nullptr;
  uint32_t previousOffset = 0;
  for (int32_t y = 0; y < f->height; ++y) {
    const int32_t gy = static_cast<int32_t>(y * scale);
    const uint32_t offset = static_cast<uint32_t>(gy / 2 + shift);
    uint8_t* row = f->Y() + static_cast<size_t>(y) * f->width;
    if (previous != nullptr && offset == previousOffset) {
      std::memcpy(row, previous, static_cast<size_t>(f->width));
      continue;
    }
    for (int32_t x = 0; x < f->width; ++x) {
      // A slow diagonal gradient, with the bars over it.
      const uint32_t t = (static_cast<uint32_t>(gx[static_cast<size_t>(x)]) + offset) &
                         static_cast<uint32_t>(kGradientPeriod - 1);
      const int32_t v = gradient[t] + barLift[static_cast<size_t>(x)];
      row[x] = static_cast<uint8_t>(std::min(v, 235));
    }
    previous = row;
    previousOffset = offset;
  }
  // The colour changes along the diagonals only: one value per diagonal,
  // so a chroma row is the diagonals' values from its own row number on.
  const int32_t cw = f->ChromaWidth(), ch = f->ChromaHeight();
  uint8_t uDiag[kPatternMaxDiagonals], vDiag[kPatternMaxDiagonals];
  const int32_t diagonals = std::min(cw + ch, kPatternMaxDiagonals);
  for (int32_t k = 0; k < diagonals; ++k) {
    const double a = k * scale * 2 / kPatternRows * 3.14159 + 0.02 * n;
    uDiag[k] = static_cast<uint8_t>(128 + 40 * std::sin(a + look.uPhase));
    vDiag[k] = static_cast<uint8_t>(128 + 40 * std::sin(a * 0.7 + look.vPhase));
  }
  for (int32_t y = 0; y < ch; ++y) {
    uint8_t* u = f->U() + static_cast<size_t>(y) * cw;
    uint8_t* v = f->V() + static_cast<size_t>(y) * cw;
    // Diagonals past the last one take its value.
    const int32_t direct = std::max(0, std::min(cw, diagonals - y));
    std::memcpy(u, uDiag + std::min(y, diagonals - 1), static_cast<size_t>(direct));
    std::memcpy(v, vDiag + std::min(y, diagonals - 1), static_cast<size_t>(direct));
    std::fill(u + direct, u + cw, uDiag[diagonals - 1]);
    std::fill(v + direct, v + cw, vDiag[diagonals - 1]);
  }
}

// A disc on a slow Lissajous path over the picture.
void DrawDisc(const SideLook& look, char side, uint32_t n, I420Frame* f) {
  const double t = n * (side == 'B' ? -0.045 : 0.035);
  const double cx = f->width * (0.5 + 0.35 * std::sin(t));
  const double cy = f->height * (0.55 + 0.3 * std::sin(t * 1.7 + 0.5));
  const double r = f->height / 7.0;
  const int32_t y0 = std::max(0, static_cast<int32_t>(cy - r));
  const int32_t y1 = std::min(f->height, static_cast<int32_t>(cy + r) + 1);
  const int32_t x0 = std::max(0, static_cast<int32_t>(cx - r));
  const int32_t x1 = std::min(f->width, static_cast<int32_t>(cx + r) + 1);
  const int32_t cw = f->ChromaWidth();
  for (int32_t y = y0; y < y1; ++y) {
    for (int32_t x = x0; x < x1; ++x) {
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      if (dx * dx + dy * dy > r * r) continue;
      f->Y()[static_cast<size_t>(y) * f->width + x] = look.discLuma;
      const size_t c = static_cast<size_t>(y / 2) * cw + x / 2;
      f->U()[c] = look.discU;
      f->V()[c] = look.discV;
    }
  }
}

}  // namespace

double StampCellSize(int32_t height) { return height / kStampCellsPerHeight; }

uint8_t StampCheck(uint32_t number) {
  // Mixed with a constant at the end, so that neither a black nor a white
  // area (number 0 or 0xFFFFFF with a check of all zeros or all ones)
  // reads as a stamp.
  constexpr uint8_t kStampCheckXor = 0x55;
  uint8_t crc = 0;
  for (int32_t i = kStampNumberBits - 8; i >= 0; i -= 8) {
    crc ^= static_cast<uint8_t>(number >> i);
    for (int b = 0; b < 8; ++b) {
      crc = static_cast<uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
    }
  }
  return static_cast<uint8_t>(crc ^ kStampCheckXor);
}

void StampFrameNumber(uint32_t number, I420Frame* frame) {
  const StampGeometry g = Geometry(frame->height);
  const uint32_t word = StampWord(number);
  const double half = g.cell / 2;
  FillRect(frame->Y(), frame->width, frame->height, static_cast<int32_t>(g.x0 - half),
           static_cast<int32_t>(g.y0 - half),
           static_cast<int32_t>(g.x0 + kStampColumns * g.cell + half + 1),
           static_cast<int32_t>(g.y0 + kStampRows * g.cell + half + 1), kStampQuiet);
  for (int32_t i = 0; i < kStampBits; ++i) {
    const double x = g.x0 + (i % kStampColumns) * g.cell;
    const double y = g.y0 + (i / kStampColumns) * g.cell;
    FillRect(frame->Y(), frame->width, frame->height, static_cast<int32_t>(std::lround(x)),
             static_cast<int32_t>(std::lround(y)), static_cast<int32_t>(std::lround(x + g.cell)),
             static_cast<int32_t>(std::lround(y + g.cell)),
             ((word >> (kStampBits - 1 - i)) & 1) ? kStampWhite : kStampBlack);
  }
  // Neutral colour under the whole stamp: coded chroma cannot tint it.
  const int32_t cx1 = static_cast<int32_t>((g.x0 + kStampColumns * g.cell + half) / 2) + 1;
  const int32_t cy1 = static_cast<int32_t>((g.y0 + kStampRows * g.cell + half) / 2) + 1;
  FillRect(frame->U(), frame->ChromaWidth(), frame->ChromaHeight(), 0, 0, cx1, cy1, 128);
  FillRect(frame->V(), frame->ChromaWidth(), frame->ChromaHeight(), 0, 0, cx1, cy1, 128);
}

bool ReadFrameNumber(const I420Frame& frame, uint32_t* number) {
  if (frame.height < kStampMinHeight || frame.data.size() != I420Frame::Bytes(frame.width,
                                                                             frame.height)) {
    return false;
  }
  const StampGeometry g = Geometry(frame.height);
  if (g.x0 + kStampColumns * g.cell > frame.width) return false;
  uint32_t word = 0;
  for (int32_t i = 0; i < kStampBits; ++i) {
    // The middle half of the cell, at least one sample.
    const double x = g.x0 + (i % kStampColumns) * g.cell;
    const double y = g.y0 + (i / kStampColumns) * g.cell;
    const int32_t xa = static_cast<int32_t>(x + g.cell / 4);
    const int32_t ya = static_cast<int32_t>(y + g.cell / 4);
    const int32_t xb = std::max(xa + 1, static_cast<int32_t>(x + 3 * g.cell / 4));
    const int32_t yb = std::max(ya + 1, static_cast<int32_t>(y + 3 * g.cell / 4));
    int64_t sum = 0;
    for (int32_t sy = ya; sy < yb; ++sy) {
      for (int32_t sx = xa; sx < xb; ++sx) sum += frame.Y()[static_cast<size_t>(sy) * frame.width + sx];
    }
    const int64_t mean = sum / ((xb - xa) * (yb - ya));
    if (mean < kStampBlackBelow) {
      word <<= 1;
    } else if (mean > kStampWhiteAbove) {
      word = (word << 1) | 1;
    } else {
      return false;
    }
  }
  const uint32_t value = word & kStampNumberMask;
  if ((word >> kStampNumberBits) != StampCheck(value)) return false;
  *number = value;
  return true;
}

void DrawPatternFrame(char side, uint32_t number, int32_t width, int32_t height,
                      I420Frame* frame) {
  if (frame->width != width || frame->height != height) frame->Resize(width, height);
  const SideLook& look = Look(side);
  DrawBackground(look, number, frame);
  DrawDisc(look, side, number, frame);
  StampFrameNumber(number, frame);
}

}  // namespace loopback
