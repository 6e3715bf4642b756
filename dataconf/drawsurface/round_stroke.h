// A pen stroke of a polyline with round joins and round caps, rasterised
// straight into a surface's premultiplied rows: what drawPolyLines draws
// for the freehand strokes that make up most of an annotated page, at a
// fraction of the cost of the general path stroker.
//
// The stroked shape is every point within half the pen width of the
// polyline (what round joins and caps give). A pixel's coverage is that of
// its centre's distance to the polyline across a one-pixel ramp, so the
// edges are anti-aliased like an area coverage to within a few levels, and
// where the stroke crosses itself a pixel is covered once, never blended
// twice: a translucent stroke has the same look over its whole length.
// The result is a copy blend weighted by coverage (source over for an
// opaque colour, source for a translucent one: both lerp the pixel towards
// the colour).
//
// Deterministic: the same points and pen on the same rows give the same
// bytes in every process of one build on one kind of processor.
#ifndef DATACONF_DRAWSURFACE_ROUND_STROKE_H
#define DATACONF_DRAWSURFACE_ROUND_STROKE_H

#include <cstddef>
#include <cstdint>

namespace drawsurface {

// Rows of 4-byte pixels (blue, green, red, alpha, premultiplied) in device
// space: pixel (x, y) covers [x, x + 1] x [y, y + 1] and is at
// pixels + 4 * (y * width + x).
struct StrokeTarget {
  uint8_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
};

// Strokes `count` device-space points (x, y pairs in `xy`; two or more,
// a repeated point makes a round dot) with a pen `pen_width` pixels wide
// in the straight-alpha colour 0xRRGGBBAA. Answers false, drawing nothing,
// for a stroke it does not take (fewer than two points, a coordinate that
// is not finite or lies beyond +-2^23, a pen that is not positive or is
// wider than that): the caller then strokes it the general way. A stroke
// wholly outside the rows draws nothing and answers true.
// Thread-safe; after the first strokes of a thread it allocates only for
// a larger stroke than before.
bool StrokeRoundPolyline(const StrokeTarget& target, const double* xy, size_t count,
                         double pen_width, uint32_t rgba);

}  // namespace drawsurface

#endif  // DATACONF_DRAWSURFACE_ROUND_STROKE_H
