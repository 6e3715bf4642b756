// Stand-in for the platform's bitmap drawing contexts and text (what
// CoreGraphics and the system font do for the drawing surfaces): a context
// drawn with cairo straight into the caller's pixel rows, so a picture held
// as a BMP file is drawn in place and never converted.
//
// Pixels: 4 bytes each in memory order blue, green, red, alpha, alpha
// premultiplied (cairo's ARGB32 on a little-endian machine, which is the
// BMP's order), rows bottom-up as in a BMP file: the first row in memory is
// the bottom row of the picture. User space is the picture frame: origin at
// the top-left, x to the right, y downwards, one unit per pixel (the context
// applies the one flip between the two).
//
// Colours are words 0xRRGGBBAA. Blends: copy replaces the pixels, alpha
// included; difference is |S - D| per channel; plus-darker is
// max(0, S + D - 1) per channel inside the shape's coverage (cairo has no
// such operator: the shape is rendered as a coverage mask and combined
// here).
//
// Text is drawn and measured with fontconfig and freetype through cairo:
// "Helvetica" resolves to a metric-compatible face (Nimbus Sans of the URW
// base 35 fonts); metrics are unhinted so widths follow the font's design
// widths at any size.
//
// A context belongs to the thread that made it; separate contexts may be
// used on separate threads.
#ifndef PLATFORM_DRAW_BITMAP_CONTEXT_H
#define PLATFORM_DRAW_BITMAP_CONTEXT_H

#include <cstdint>

#include "platform/draw/raster_image.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace platform {
namespace draw {

enum class BlendMode { kCopy, kPlusDarker, kDifference };

class BitmapContext {
 public:
  // Over width x height pixels at `pixels` (width * height * 4 bytes).
  BitmapContext(uint8_t* pixels, int32_t width, int32_t height);
  ~BitmapContext();
  BitmapContext(const BitmapContext&) = delete;
  BitmapContext& operator=(const BitmapContext&) = delete;

  // False when the pixels or the size were unusable: every call then does
  // nothing.
  bool valid() const { return cr_ != nullptr; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }

  void SetStrokeColor(uint32_t rgba) { stroke_ = rgba; }
  void SetFillColor(uint32_t rgba) { fill_ = rgba; }
  // A width of 0 or less draws the thinnest visible line (one pixel).
  void SetLineWidth(double width);
  // 5 pixels on, 5 off, from phase 0; off again with false.
  void SetDash(bool dashed);
  void SetRoundJoinsAndCaps();
  void SetBlend(BlendMode mode) { blend_ = mode; }
  void SetAntialias(bool on);

  // The current transformation, in user units (the platform's calls).
  void SaveState();
  void RestoreState();
  void Translate(double x, double y);
  void Scale(double sx, double sy);
  void Rotate(double radians);

  // Path building; FillPath and StrokePath paint and then drop the path.
  void MoveTo(double x, double y);
  void LineTo(double x, double y);
  void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3);
  // Arc around (cx, cy) from angle a0 to a1, angles growing from +x towards
  // +y; joined to the current point by a line.
  void Arc(double cx, double cy, double radius, double a0, double a1);
  void ClosePath();
  void AddRect(double x, double y, double w, double h);
  void AddEllipse(double x, double y, double w, double h);
  void FillPath();
  void StrokePath();

  // Draws a premultiplied raster into the rectangle (x, y, w, h) as the
  // platform does: in a user space whose y axis points up, upright, its top
  // row along the rectangle's larger y. Negative sizes are normalised.
  void DrawImage(const Raster& premultiplied, double x, double y, double w, double h);

  // Text in the family at `size` pixels, its baseline starting at (x, y),
  // in the fill colour.
  void ShowText(const char* family, double size, double x, double baseline_y,
                const char* utf8);

  cairo_t* cairo() { return cr_; }

 private:
  void Paint(bool fill);
  void PaintPlusDarker(bool fill, uint32_t rgba);
  void SetSource(uint32_t rgba);

  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  uint8_t* pixels_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  uint32_t stroke_ = 0x000000FF;
  uint32_t fill_ = 0x000000FF;
  BlendMode blend_ = BlendMode::kCopy;
};

// Advance width and line height of one line of text in the family at `size`
// pixels (unhinted).
struct TextSize {
  double width = 0;
  double height = 0;
};
TextSize MeasureText(const char* family, double size, const char* utf8);

// Releases the caches cairo and fontconfig keep for the process (the font
// configuration, faces and glyphs the first text loaded), so a leak check
// at exit sees only the program's own blocks. Only while nothing draws:
// with a context alive or a text being measured it does nothing and
// answers false. Any thread; drawing may start again afterwards (the
// caches are built anew on demand).
bool ReleaseDrawCaches();

}  // namespace draw
}  // namespace platform

#endif  // PLATFORM_DRAW_BITMAP_CONTEXT_H
