#include "video_engine/video_processing/skin_tone_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace oxe_engine {

namespace {

constexpr int kSkinFirstRow = 126;
constexpr int kSkinLastRow = 184;
constexpr int kSkinFullRowFirst = 136;  // rows 136 to 174 reach 255
constexpr int kSkinFullRowLast = 174;

// Rim profile of the rows that reach 255, by distance from the rim (1 = the
// outermost non-zero column).
constexpr uint8_t kSkinFullRamp[] = {11, 30, 53, 76, 99, 122, 145, 169, 192, 215, 238, 251};

// The oval's first and last column at anchor rows; rows between are
// interpolated (the oval widens quickly below its top and tilts right).
struct SkinAnchor {
  int row;
  int first;
  int last;
};
constexpr SkinAnchor kSkinAnchors[] = {
    {126, 92, 119}, {128, 87, 125}, {151, 83, 143}, {174, 83, 143}, {184, 107, 135}};

void SkinSpan(int row, int* first, int* last) {
  for (size_t i = 1; i < sizeof(kSkinAnchors) / sizeof(kSkinAnchors[0]); ++i) {
    const SkinAnchor& a = kSkinAnchors[i - 1];
    const SkinAnchor& b = kSkinAnchors[i];
    if (row <= b.row) {
      const double t = static_cast<double>(row - a.row) / (b.row - a.row);
      *first = static_cast<int>(std::lround(a.first + t * (b.first - a.first)));
      *last = static_cast<int>(std::lround(a.last + t * (b.last - a.last)));
      return;
    }
  }
  *first = kSkinAnchors[0].first;
  *last = kSkinAnchors[0].last;
}

// The highest weight of a row: 23 at the top and bottom rows, rising to 255
// over ten rows.
int SkinPeak(int row) {
  if (row >= kSkinFullRowFirst && row <= kSkinFullRowLast) return 255;
  const int from_edge = row < kSkinFullRowFirst ? row - kSkinFirstRow : kSkinLastRow - row;
  return std::min(255, static_cast<int>(std::lround(23 + from_edge * 23.2)));
}

uint8_t SkinWeightAt(int peak, int distance) {
  if (peak == 255) {
    const int n = static_cast<int>(sizeof(kSkinFullRamp));
    return distance <= n ? kSkinFullRamp[distance - 1] : 255;
  }
  // Rows that never reach 255 ramp over eleven columns to their peak.
  const double value = std::floor(distance * peak / 10.95 + 0.5);
  return static_cast<uint8_t>(std::min<double>(peak, value));
}

}  // namespace

void FillSkinToneTable(uint8_t* out) {
  std::memset(out, 0, kSkinToneTableBytes);
  for (int row = kSkinFirstRow; row <= kSkinLastRow; ++row) {
    int first = 0;
    int last = 0;
    SkinSpan(row, &first, &last);
    const int peak = SkinPeak(row);
    for (int col = first; col <= last; ++col) {
      const int distance = std::min(col - first, last - col) + 1;
      out[row * 256 + col] = SkinWeightAt(peak, distance);
    }
  }
}

}  // namespace oxe_engine
