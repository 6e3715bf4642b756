/*
 * Draws paths, images and text with cairo into a caller's 32-bit pixel buffer whose first row is
 * the bottom of the picture, while callers use y growing downwards. Path calls gather a shape in
 * the cairo context, and filling or stroking paints it with the current colour and blend mode and
 * uses it up. One blend mode is computed by hand on the pixels through a coverage mask. Contexts
 * and text measurements are counted process-wide, so the font and cairo caches are released only
 * when nothing is drawing.
 */
#include "platform/draw/bitmap_context.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <cairo.h>
#include <fontconfig/fontconfig.h>

namespace platform {
namespace draw {
namespace {

// Colours are packed as 0xRRGGBBAA: shift 24 reads red and shift 0 alpha, and 0x80 becomes about
// 0.502.
double Channel(uint32_t rgba, int shift) { return ((rgba >> shift) & 0xFF) / 255.0; }

// Used for drawing and measuring alike, so the widths from MeasureText agree with what ShowText
// draws. With metric hinting off, advances are not rounded to whole pixels.
void UnhintedText(cairo_t* cr) {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

void SelectFont(cairo_t* cr, const char* family, double size) {
  cairo_select_font_face(cr, family != nullptr ? family : "Helvetica", CAIRO_FONT_SLANT_NORMAL,
                         CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
}

// What draws now: contexts alive and texts being measured. The process
// caches may go only while it is 0; a new user waits for a release that
// runs.
struct DrawUsers {
  std::mutex lock;
  uint32_t count = 0;  // under lock
};

DrawUsers& Users() {
  static DrawUsers* users = new DrawUsers();  // never destroyed: contexts may outlive statics
  return *users;
}

// Each call needs one LeaveDrawing. It waits while ReleaseDrawCaches holds the lock, so no cairo
// work can start during a release.
void EnterDrawing() {
  DrawUsers& users = Users();
  std::lock_guard<std::mutex> hold(users.lock);
  ++users.count;
}

void LeaveDrawing() {
  DrawUsers& users = Users();
  std::lock_guard<std::mutex> hold(users.lock);
  --users.count;
}

}  // namespace

BitmapContext::BitmapContext(uint8_t* pixels, int32_t width, int32_t height)
    : pixels_(pixels), width_(width), height_(height) {
  // Comes before every early return because the destructor leaves unconditionally. After such a
  // return there is no cairo context and the drawing calls do nothing.
  EnterDrawing();
  // Rows must be exactly width * 4 bytes apart, since PaintPlusDarker steps through the pixels
  // that way. cairo answers -1 for a width it cannot handle, which fails this test too.
  if (pixels == nullptr || width <= 0 || height <= 0 ||
      cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width) != width * 4) {
    return;
  }
  surface_ = cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height,
                                                 width * 4);
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    return;
  }
  cr_ = cairo_create(surface_);
  if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(cr_);
    cr_ = nullptr;
    return;
  }
  // Memory row 0 is the bottom of the picture: user y (down from the top)
  // lands on device row height - y.
  cairo_translate(cr_, 0, height);
  // The order matters: translating first and then flipping gives device y = height - y, so with
  // height 100 a point at y = 10 lands at 90. Flipping first would move the picture out of the
  // buffer.
  cairo_scale(cr_, 1, -1);
  UnhintedText(cr_);
  cairo_set_line_width(cr_, 1.0);
}

BitmapContext::~BitmapContext() {
  if (cr_ != nullptr) cairo_destroy(cr_);
  if (surface_ != nullptr) {
    // Brings pending drawing into the caller's pixels, which the surface only borrows and which
    // must therefore outlive this object.
    cairo_surface_flush(surface_);
    cairo_surface_destroy(surface_);
  }
  LeaveDrawing();
}

void BitmapContext::SetLineWidth(double width) {
  if (cr_ != nullptr) cairo_set_line_width(cr_, width > 0 ? width : 1.0);
}

void BitmapContext::SetDash(bool dashed) {
  if (cr_ == nullptr) return;
  static const double kPattern[2] = {5.0, 5.0};
  // A count of 0 turns dashing off; otherwise dashes and gaps are 5 units each.
  cairo_set_dash(cr_, kPattern, dashed ? 2 : 0, 0.0);
}

void BitmapContext::SetRoundJoinsAndCaps() {
  if (cr_ == nullptr) return;
  cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
}

void BitmapContext::SetAntialias(bool on) {
  if (cr_ != nullptr) cairo_set_antialias(cr_, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

// Saves cairo's state such as transformation, line style and dash, but not the current path, nor
// the colours and blend mode held in members. Pair each call with RestoreState: an unmatched
// restore puts the cairo context into an error state that stops later drawing.
void BitmapContext::SaveState() {
  if (cr_ != nullptr) cairo_save(cr_);
}
void BitmapContext::RestoreState() {
  if (cr_ != nullptr) cairo_restore(cr_);
}
void BitmapContext::Translate(double x, double y) {
  if (cr_ != nullptr) cairo_translate(cr_, x, y);
}
void BitmapContext::Scale(double sx, double sy) {
  if (cr_ != nullptr) cairo_scale(cr_, sx, sy);
}
void BitmapContext::Rotate(double radians) {
  if (cr_ != nullptr) cairo_rotate(cr_, radians);
}

void BitmapContext::MoveTo(double x, double y) {
  if (cr_ != nullptr) cairo_move_to(cr_, x, y);
}
void BitmapContext::LineTo(double x, double y) {
  if (cr_ != nullptr) cairo_line_to(cr_, x, y);
}
void BitmapContext::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  if (cr_ != nullptr) cairo_curve_to(cr_, x1, y1, x2, y2, x3, y3);
}
void BitmapContext::Arc(double cx, double cy, double radius, double a0, double a1) {
  if (cr_ == nullptr) return;
  // A radius of zero or less shrinks the arc to its centre, still joined to the path by a line.
  if (radius <= 0) {
    cairo_line_to(cr_, cx, cy);
    return;
  }
  // Joins any current point to the arc's start with a line. As y grows downwards, increasing
  // angles run clockwise in the picture.
  cairo_arc(cr_, cx, cy, radius, a0, a1);
}
void BitmapContext::ClosePath() {
  if (cr_ != nullptr) cairo_close_path(cr_);
}
void BitmapContext::AddRect(double x, double y, double w, double h) {
  if (cr_ != nullptr) cairo_rectangle(cr_, x, y, w, h);
}
void BitmapContext::AddEllipse(double x, double y, double w, double h) {
  // A zero side would make the scale below singular and leave the context in an error state.
  if (cr_ == nullptr || w == 0 || h == 0) return;
  // The ellipse is a unit circle under a temporary scale: x = 10 and w = 20 give centre 20 and
  // radius 10. Path points are fixed in device space when added, so restoring keeps the shape but
  // spares a later stroke from a stretched pen.
  cairo_save(cr_);
  cairo_translate(cr_, x + w / 2, y + h / 2);
  cairo_scale(cr_, w / 2, h / 2);
  // Starts a separate figure, so no line runs from the current point to the ellipse.
  cairo_new_sub_path(cr_);
  cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
  cairo_close_path(cr_);
  cairo_restore(cr_);
}

void BitmapContext::FillPath() { Paint(true); }
void BitmapContext::StrokePath() { Paint(false); }

void BitmapContext::SetSource(uint32_t rgba) {
  cairo_set_source_rgba(cr_, Channel(rgba, 24), Channel(rgba, 16), Channel(rgba, 8),
                        Channel(rgba, 0));
}

void BitmapContext::Paint(bool fill) {
  if (cr_ == nullptr) return;
  uint32_t rgba = fill ? fill_ : stroke_;
  if (blend_ == BlendMode::kPlusDarker) {
    PaintPlusDarker(fill, rgba);
    return;
  }
  // An opaque colour copied over the pixels is the same as painted over
  // them (coverage-weighted either way), and cairo's paint path is the
  // faster one.
  cairo_operator_t op = CAIRO_OPERATOR_SOURCE;
  // Apart from the difference mode, a translucent colour keeps the source operator and so replaces
  // the covered pixels, alpha included, instead of mixing with them.
  if (blend_ == BlendMode::kDifference) {
    op = CAIRO_OPERATOR_DIFFERENCE;
  } else if ((rgba & 0xFF) == 0xFF) {
    op = CAIRO_OPERATOR_OVER;
  }
  cairo_set_operator(cr_, op);
  SetSource(rgba);
  if (fill) {
    cairo_fill(cr_);
  } else {
    cairo_stroke(cr_);
  }
}

// max(0, S + D - 1) per premultiplied channel, weighted by the shape's
// coverage: the shape is rendered into an 8-bit mask with the same path,
// transformation and line style, and only its bounding box is visited.
void BitmapContext::PaintPlusDarker(bool fill, uint32_t rgba) {
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, width_, height_);
  cairo_t* mcr = cairo_create(mask);
  cairo_path_t* path = cairo_copy_path(cr_);
  cairo_matrix_t matrix;
  cairo_get_matrix(cr_, &matrix);
  // The copied path is in user coordinates, so the mask needs the same matrix before the path is
  // appended, or the shape would land elsewhere.
  cairo_set_matrix(mcr, &matrix);
  cairo_append_path(mcr, path);
  cairo_path_destroy(path);
  cairo_set_line_width(mcr, cairo_get_line_width(cr_));
  cairo_set_line_join(mcr, cairo_get_line_join(cr_));
  cairo_set_line_cap(mcr, cairo_get_line_cap(cr_));
  cairo_set_antialias(mcr, cairo_get_antialias(cr_));
  int dashes = cairo_get_dash_count(cr_);
  if (dashes > 0) {
    double pattern[8] = {};
    double offset = 0;
    if (dashes <= 8) {
      cairo_get_dash(cr_, pattern, &offset);
      cairo_set_dash(mcr, pattern, dashes, offset);
    }
  }
  // Measured before painting, because filling or stroking clears the path.
  double x1, y1, x2, y2;
  if (fill) {
    cairo_fill_extents(mcr, &x1, &y1, &x2, &y2);
  } else {
    cairo_stroke_extents(mcr, &x1, &y1, &x2, &y2);
  }
  cairo_set_source_rgba(mcr, 0, 0, 0, 1);
  if (fill) {
    cairo_fill(mcr);
  } else {
    cairo_stroke(mcr);
  }
  // Nothing was painted through cr_ itself, so its path is cleared by hand, as cairo_fill and
  // cairo_stroke do in Paint.
  cairo_new_path(cr_);
  // The box in device rows and columns.
  double xs[4] = {x1, x2, x1, x2}, ys[4] = {y1, y1, y2, y2};
  // All four corners are mapped because the flip swaps top and bottom, and under a rotation any
  // corner can be the outermost.
  double dx0 = 1e30, dy0 = 1e30, dx1 = -1e30, dy1 = -1e30;
  for (int i = 0; i < 4; ++i) {
    cairo_user_to_device(mcr, &xs[i], &ys[i]);
    dx0 = std::min(dx0, xs[i]);
    dx1 = std::max(dx1, xs[i]);
    dy0 = std::min(dy0, ys[i]);
    dy1 = std::max(dy1, ys[i]);
  }
  cairo_destroy(mcr);
  cairo_surface_flush(mask);
  // Earlier drawing must have reached pixels_ before the loop reads and changes them directly.
  cairo_surface_flush(surface_);
  // One pixel of margin covers antialiased edges, and clamping to the bitmap keeps the loops
  // inside both buffers.
  int32_t c0 = std::max(0, static_cast<int32_t>(std::floor(dx0)) - 1);
  int32_t c1 = std::min(width_, static_cast<int32_t>(std::ceil(dx1)) + 1);
  int32_t r0 = std::max(0, static_cast<int32_t>(std::floor(dy0)) - 1);
  int32_t r1 = std::min(height_, static_cast<int32_t>(std::ceil(dy1)) + 1);
  uint32_t a = rgba & 0xFF;
  // Premultiplied and ordered blue, green, red, alpha, as ARGB32 lies in little-endian memory:
  // 0xFF000080 gives {0, 0, 128, 128}.
  int32_t source[4] = {static_cast<int32_t>(((rgba >> 8) & 0xFF) * a / 255),
                       static_cast<int32_t>(((rgba >> 16) & 0xFF) * a / 255),
                       static_cast<int32_t>(((rgba >> 24) & 0xFF) * a / 255),
                       static_cast<int32_t>(a)};
  const uint8_t* coverage = cairo_image_surface_get_data(mask);
  int mask_stride = cairo_image_surface_get_stride(mask);
  for (int32_t r = r0; r < r1; ++r) {
    const uint8_t* m = coverage + static_cast<size_t>(r) * mask_stride;
    uint8_t* row = pixels_ + static_cast<size_t>(r) * width_ * 4;
    for (int32_t c = c0; c < c1; ++c) {
      int32_t cover = m[c];
      if (cover == 0) continue;
      uint8_t* px = row + 4 * c;
      for (int k = 0; k < 4; ++k) {
        int32_t d = px[k];
        int32_t blended = std::max(0, source[k] + d - 255);
        // Moves d towards the blended value by cover/255. Division truncates towards zero, so the
        // rounding term takes the sign of the change. With source 100, d 200 and cover 128,
        // blended is 45 and the step is -19967 / 255 = -78, which gives 122.
        px[k] = static_cast<uint8_t>(d + ((blended - d) * cover + (blended >= d ? 127 : -127)) / 255);
      }
    }
  }
  // Tells cairo that the pixels changed without its knowledge, so it does not rely on anything
  // cached.
  cairo_surface_mark_dirty(surface_);
  cairo_surface_destroy(mask);
}

void BitmapContext::DrawImage(const Raster& premultiplied, double x, double y, double w,
                              double h) {
  if (cr_ == nullptr || premultiplied.width <= 0 || premultiplied.height <= 0 ||
      premultiplied.pixels.size() <
          static_cast<size_t>(premultiplied.width) * premultiplied.height * 4) {
    return;
  }
  // A negative size names the same box from its other side and does not mirror the image: x = 50
  // with w = -20 becomes x = 30 with w = 20.
  if (w < 0) {
    x += w;
    w = -w;
  }
  if (h < 0) {
    y += h;
    h = -h;
  }
  if (w == 0 || h == 0) return;
  // Borrows the raster's bytes only for this call and only reads them, hence the const_cast.
  cairo_surface_t* image = cairo_image_surface_create_for_data(
      const_cast<uint8_t*>(premultiplied.pixels.data()), CAIRO_FORMAT_ARGB32,
      premultiplied.width, premultiplied.height, premultiplied.width * 4);
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    return;
  }
  cairo_save(cr_);
  cairo_translate(cr_, x, y + h);
  // Raster row 0 is the bottom row too, so it goes to y + h and later rows climb. With y = 10, h =
  // 40 and 20 rows, the scale is -2 and the last row ends at y = 10.
  cairo_scale(cr_, w / premultiplied.width, -h / premultiplied.height);
  cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
  cairo_set_source_surface(cr_, image, 0, 0);
  // Repeats the edge pixels, so scaling does not blend the border with transparency.
  cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
  cairo_rectangle(cr_, 0, 0, premultiplied.width, premultiplied.height);
  cairo_fill(cr_);
  cairo_restore(cr_);
  cairo_surface_destroy(image);
}

void BitmapContext::ShowText(const char* family, double size, double x, double baseline_y,
                             const char* utf8) {
  if (cr_ == nullptr || utf8 == nullptr || size <= 0) return;
  cairo_save(cr_);
  SelectFont(cr_, family, size);
  // Text uses the fill colour and is always painted over, whatever the blend mode.
  cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
  SetSource(fill_);
  cairo_move_to(cr_, x, baseline_y);
  cairo_show_text(cr_, utf8);
  // Showing text leaves a current point behind its end; without this the next LineTo would start
  // there.
  cairo_new_path(cr_);
  cairo_restore(cr_);
}

TextSize MeasureText(const char* family, double size, const char* utf8) {
  TextSize result;
  if (utf8 == nullptr || size <= 0) return result;
  // Measuring uses the same font caches as drawing, so it counts as a user until its cairo objects
  // are gone.
  EnterDrawing();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(surface);
  UnhintedText(cr);
  SelectFont(cr, family, size);
  cairo_text_extents_t text;
  cairo_text_extents(cr, utf8, &text);
  cairo_font_extents_t font;
  cairo_font_extents(cr, &font);
  // The advance, not the inked width, so trailing spaces count. The height is the font's line
  // height and does not depend on the string.
  result.width = text.x_advance;
  result.height = font.height;
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  LeaveDrawing();
  return result;
}

bool ReleaseDrawCaches() {
  DrawUsers& users = Users();
  std::lock_guard<std::mutex> hold(users.lock);
  // Resetting under a live cairo object or a font lookup in flight would
  // free what it still uses.
  if (users.count != 0) return false;
  cairo_debug_reset_static_data();
  FcFini();
  return true;
}

}  // namespace draw
}  // namespace platform
