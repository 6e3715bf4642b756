#include "dataconf/drawsurface/round_stroke.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "dataconf/drawsurface/round_stroke_kernels.h"

namespace drawsurface {
namespace {

// Coordinates and pens beyond this are left to the general path.
constexpr double kMaxCoordinate = 8388608.0;
// A segment whose rise per unit of length is below this is treated as
// level: its band across a row would be wider than the segment itself.
constexpr double kFlat = 1e-9;
// Runs are widened to whole vector steps where the row has room.
constexpr int32_t kRunStep = 4;

// The column or row of the first pixel centre at or after `v` and of the
// last one at or before it, for a box whose pixels lie in [lo, hi): the
// value is clamped to the box (give or take one) first, so the conversions
// are plain truncations of non-negative numbers.
int32_t FirstCentre(double v, int32_t lo, int32_t hi) {
  const double top = hi + 1.0;
  v = std::min(std::max(v - 0.5, lo - 1.0), top);
  return static_cast<int32_t>(top) - static_cast<int32_t>(top - v);  // ceil
}
int32_t LastCentre(double v, int32_t lo, int32_t hi) {
  const double bottom = lo - 1.0;
  v = std::min(std::max(v - 0.5, bottom), hi + 1.0);
  return static_cast<int32_t>(bottom) + static_cast<int32_t>(v - bottom);  // floor
}

// Per-thread scratch reused across strokes: the coverage of the stroke's
// box (all zero between strokes) and, per row of the box, the columns that
// may have received any.
struct Scratch {
  std::vector<uint8_t> coverage;
  std::vector<int32_t> first;
  std::vector<int32_t> last;
};

Scratch& ThreadScratch() {
  thread_local Scratch scratch;
  return scratch;
}

// Columns and rows of the stroke's box on the target, half-open.
struct Box {
  int32_t x0, y0, x1, y1;
  int32_t width() const { return x1 - x0; }
  int32_t height() const { return y1 - y0; }
};

// Cuts the segment p + s * (q - p), s in [0, 1], to the rectangle
// [x0, x1] x [y0, y1]: false when no part of it lies inside.
bool ClipSegment(double* px, double* py, double* qx, double* qy, double x0, double y0, double x1,
                 double y1) {
  const double dx = *qx - *px, dy = *qy - *py;
  double s0 = 0, s1 = 1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {*px - x0, x1 - *px, *py - y0, y1 - *py};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double s = q[i] / p[i];
    if (p[i] < 0) {
      s0 = std::max(s0, s);
    } else {
      s1 = std::min(s1, s);
    }
  }
  if (s0 > s1) return false;
  const double ax = *px + s0 * dx, ay = *py + s0 * dy;
  *qx = *px + s1 * dx;
  *qy = *py + s1 * dy;
  *px = ax;
  *py = ay;
  return true;
}

// One segment's pen outline (a capsule reaching `outer` from it) and its
// coverage, merged into the box's coverage. Each row visits a run of a
// fixed width that holds the capsule's part of the row: one following the
// segment down the rows (the capsule lies inside the band of its line), or
// the segment's own columns when it is nearly level.
class SegmentCover {
 public:
  SegmentCover(double outer, Scratch* scratch, const Box& box, RoundStrokeCoverFn cover)
      : outer_(outer), scratch_(scratch), box_(box), cover_(cover) {}

  void Draw(double px, double py, double qx, double qy) {
    // Only the part within reach of the box can cover its pixels, and the
    // nearest point of the segment to any pixel of the box lies in that
    // part when the pixel is covered at all: cutting it changes nothing
    // and keeps the single-precision arithmetic of the runs near the box.
    const double reach = outer_ + 1.0;
    if (!ClipSegment(&px, &py, &qx, &qy, box_.x0 - reach, box_.y0 - reach, box_.x1 + reach,
                     box_.y1 + reach)) {
      return;
    }
    px_ = px;
    py_ = py;
    const double ex = qx - px, ey = qy - py;
    const double length2 = ex * ex + ey * ey;
    row_.ex = static_cast<float>(ex);
    row_.ey = static_cast<float>(ey);
    row_.inverse_length2 = length2 > 0 ? static_cast<float>(1.0 / length2) : 0.0f;
    row_.outer = static_cast<float>(outer_);
    const double own_width = std::fabs(ex) + 2 * outer_;
    const double sine = length2 > 0 ? std::fabs(ey) / std::sqrt(length2) : 0.0;
    double width = own_width;
    if (sine > kFlat && 2 * outer_ / sine < own_width) {
      width = 2 * outer_ / sine;
      slope_ = ex / ey;
      start_ = px - outer_ / sine;
    } else {
      slope_ = 0;
      start_ = std::min(px, qx) - outer_;
    }
    run_ = std::min(box_.width(), LastCentre(width + 1.0, 0, box_.width()) + 1);
    run_ = std::min(box_.width(), (run_ + kRunStep - 1) / kRunStep * kRunStep);
    const double top = std::min(py, qy) - outer_;
    const double bottom = std::max(py, qy) + outer_;
    const int32_t r0 = std::max(box_.y0, FirstCentre(top, box_.y0, box_.y1));
    const int32_t r1 = std::min(box_.y1 - 1, LastCentre(bottom, box_.y0, box_.y1));
    for (int32_t row = r0; row <= r1; ++row) DrawRow(row);
  }

 private:
  void DrawRow(int32_t row) {
    const double dy = row + 0.5 - py_;
    int32_t c0 = std::max(box_.x0, FirstCentre(start_ + dy * slope_, box_.x0, box_.x1));
    // A run running past the box's right edge starts earlier instead:
    // measuring extra pixels is harmless, each gets its own coverage.
    c0 = std::max(box_.x0, std::min(c0, box_.x1 - run_));
    const int32_t box_row = row - box_.y0;
    uint8_t* cover =
        scratch_->coverage.data() + static_cast<size_t>(box_row) * box_.width() - box_.x0;
    row_.dx0 = static_cast<float>(c0 + 0.5 - px_);
    row_.dy = static_cast<float>(dy);
    cover_(row_, cover + c0, run_);
    scratch_->first[box_row] = std::min(scratch_->first[box_row], c0);
    scratch_->last[box_row] = std::max(scratch_->last[box_row], c0 + run_ - 1);
  }

  double outer_;
  Scratch* scratch_;
  Box box_;
  RoundStrokeCoverFn cover_;
  RoundStrokeRow row_;
  double px_ = 0, py_ = 0, slope_ = 0, start_ = 0;
  int32_t run_ = 0;
};

// Lerps each covered pixel towards the premultiplied colour by its
// coverage, and leaves the scratch's coverage all zero again.
void Composite(const StrokeTarget& target, const Box& box, uint32_t rgba, Scratch* scratch) {
  const int32_t a = static_cast<int32_t>(rgba & 0xFF);
  const int32_t source[4] = {(static_cast<int32_t>((rgba >> 8) & 0xFF) * a + 127) / 255,
                             (static_cast<int32_t>((rgba >> 16) & 0xFF) * a + 127) / 255,
                             (static_cast<int32_t>((rgba >> 24) & 0xFF) * a + 127) / 255, a};
  const uint8_t solid[4] = {static_cast<uint8_t>(source[0]), static_cast<uint8_t>(source[1]),
                            static_cast<uint8_t>(source[2]), static_cast<uint8_t>(source[3])};
  for (int32_t r = 0; r < box.height(); ++r) {
    const int32_t first = scratch->first[r], last = scratch->last[r];
    if (first > last) continue;
    uint8_t* cover = scratch->coverage.data() + static_cast<size_t>(r) * box.width() - box.x0;
    uint8_t* row = target.pixels + (static_cast<size_t>(box.y0 + r) * target.width) * 4;
    for (int32_t c = first; c <= last; ++c) {
      const int32_t m = cover[c];
      if (m == 0) continue;
      cover[c] = 0;
      uint8_t* px = row + 4 * static_cast<size_t>(c);
      if (m == 255) {
        std::memcpy(px, solid, 4);
        continue;
      }
      for (int k = 0; k < 4; ++k) {
        const int32_t d = px[k];
        const int32_t delta = (source[k] - d) * m;
        px[k] = static_cast<uint8_t>(d + (delta + (delta >= 0 ? 127 : -127)) / 255);
      }
    }
  }
}

bool Usable(const double* xy, size_t count, double pen_width) {
  if (count < 2 || !std::isfinite(pen_width) || pen_width <= 0 || pen_width > kMaxCoordinate)
    return false;
  for (size_t i = 0; i < 2 * count; ++i) {
    if (!std::isfinite(xy[i]) || std::fabs(xy[i]) > kMaxCoordinate) return false;
  }
  return true;
}

}  // namespace

bool StrokeRoundPolyline(const StrokeTarget& target, const double* xy, size_t count,
                         double pen_width, uint32_t rgba) {
  if (xy == nullptr || !Usable(xy, count, pen_width)) return false;
  if (target.pixels == nullptr || target.width <= 0 || target.height <= 0) return true;
  const double outer = pen_width / 2 + 0.5;
  double x0 = xy[0], x1 = xy[0], y0 = xy[1], y1 = xy[1];
  for (size_t i = 1; i < count; ++i) {
    x0 = std::min(x0, xy[2 * i]);
    x1 = std::max(x1, xy[2 * i]);
    y0 = std::min(y0, xy[2 * i + 1]);
    y1 = std::max(y1, xy[2 * i + 1]);
  }
  // Pixels whose centre lies within the pen's reach of the points' box.
  const Box box{std::max(0, FirstCentre(x0 - outer, 0, target.width)),
                std::max(0, FirstCentre(y0 - outer, 0, target.height)),
                std::min(target.width, LastCentre(x1 + outer, 0, target.width) + 1),
                std::min(target.height, LastCentre(y1 + outer, 0, target.height) + 1)};
  if (box.x0 >= box.x1 || box.y0 >= box.y1) return true;
  Scratch& scratch = ThreadScratch();
  const size_t cells = static_cast<size_t>(box.width()) * static_cast<size_t>(box.height());
  if (scratch.coverage.size() < cells) scratch.coverage.assign(cells, 0);
  scratch.first.assign(static_cast<size_t>(box.height()), box.x1);
  scratch.last.assign(static_cast<size_t>(box.height()), box.x0 - 1);
  SegmentCover segment(outer, &scratch, box, round_stroke_kernels().cover);
  for (size_t i = 0; i + 1 < count; ++i)
    segment.Draw(xy[2 * i], xy[2 * i + 1], xy[2 * i + 2], xy[2 * i + 3]);
  Composite(target, box, rgba, &scratch);
  return true;
}

}  // namespace drawsurface
