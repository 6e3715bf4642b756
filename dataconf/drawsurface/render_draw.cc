// The drawing primitives on a surface: images, points, rectangles, the text
// box, lines, polylines, triangles, ellipses and pen-print paths. Each maps
// its twips to pixels, builds a bitmap context straight over the surface's
// BMP rows and draws with the surface's lock held.
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dataconf/drawsurface/draw_surface.h"
#include "dataconf/drawsurface/round_stroke.h"
#include "dataconf/drawsurface/surface_table.h"
#include "platform/draw/bitmap_context.h"
#include "platform/draw/raster_image.h"
#include "platform/os/system_log.h"

// Each drawing call follows one path: LockedSurface finds and locks the surface, Mapping takes a
// snapshot of its zoom and origin, the coordinates become pixels, and a BitmapContext paints
// straight into the surface's memory before the lock goes. Polylines in the copy blend try the
// round-pen stroker first and fall back to the context. Labels also share process-wide state and
// need their calls in order: GetTextDisplayInfo sets the reference width and text scale,
// drawRoundRect turns them into a box scale and a corner, and drawText places its lines from that
// corner. Text placed by drawTextInRect uses none of that state.
static_assert(offsetof(TextDisplayInfoRecord, text) == 72, "text pointer at 72");
// GetTextDisplayInfo and drawPenPrintPath copy the caller's bytes into these structs, so a moved
// field would silently read the wrong bytes. The offsets hold for 8-byte pointers; a build with
// 4-byte pointers stops here.
static_assert(offsetof(TextDisplayInfoRecord, valid) == 80, "valid word at 80");
static_assert(offsetof(TextDisplayInfoRecord, text_scale) == 96, "text scale at 96");
static_assert(offsetof(TextDisplayInfoRecord, reference_width) == 100, "reference at 100");
static_assert(offsetof(TextDisplaySize, done) == 12, "done word at 12");
static_assert(offsetof(PenPrintPathRecord, points) == 24, "points at 24");

namespace drawsurface {
namespace {

using platform::draw::BitmapContext;
using platform::draw::BlendMode;

constexpr const char* kTextFamily = "Helvetica";
constexpr double kPi = 3.14159265358979323846;
// The text box's inset from its origin, in box units, and the line step.
constexpr float kTextInsetX = 6.0f;
constexpr float kTextInsetY = 3.0f;
constexpr double kLineStep = 15.0 / 14.0;
// Pen widths with this bit carry pixels in their low 24 bits.
constexpr int32_t kPixelPenFlag = 1 << 24;

// Twips to pixels for one surface, read once under its lock.
struct Mapping {
  float tpp;
  float ox;
  float oy;
  float zoom;
  float percent;
  bool zoomed;

  // Takes no lock itself, so the caller must already hold the surface's lock; the copied values
  // then stay the same for the whole drawing call.
  explicit Mapping(const SurfaceEntry& e)
      : tpp(TwipsPerPixel()),
        ox(e.origin_x),
        oy(e.origin_y),
        zoom(e.zoom_factor),
        percent(e.zoom_percent),
        zoomed(e.Zoomed()) {}
  // The origin is subtracted in twips, before the zoom. With 15 twips per pixel, origin 300 and
  // zoom factor 2, x = 1800 gives (1800 - 300) / 15 = 100, then 200.
  float X(float x) const { return Scaled((x - ox) / tpp); }
  float Y(float y) const { return Scaled((y - oy) / tpp); }
  // A length has no position, so the display origin must not be subtracted here.
  float Len(float l) const { return Scaled(l / tpp); }
  float Scaled(float v) const { return zoomed ? v * zoom : v; }
  // Cuts to whole pixels before zooming, so the fraction is lost first: 50 twips at 15 per pixel
  // is 3, and at 150 percent 4.5 rounds to 5. A thin pen can come out as 0; drawRect raises that
  // to 1, polylines and pen-print paths to 2.
  int32_t Pen(int32_t width) const {
    int32_t w = static_cast<int32_t>(static_cast<float>(width) / tpp);
    return ZoomPen(w);
  }
  int32_t ZoomPen(int32_t w) const {
    return zoomed ? static_cast<int32_t>(std::lround(w * percent / 100.0f)) : w;
  }
};

// The surface's entry, locked, with an image; else null and no lock held.
class LockedSurface {
 public:
  // The image is tested only once the lock is held, since another thread may release the surface
  // between the lookup and the lock. The lock is recursive, so a thread that holds the surface
  // through lockSurfaceBuffer can still draw on it.
  explicit LockedSurface(int id) : entry_(FindSurface(id)) {
    if (entry_ == nullptr) return;
    entry_->lock.lock();
    if (entry_->image == nullptr) {
      entry_->lock.unlock();
      entry_ = nullptr;
    }
  }
  ~LockedSurface() {
    if (entry_ != nullptr) entry_->lock.unlock();
  }
  // A copy would release the same lock a second time in its destructor.
  LockedSurface(const LockedSurface&) = delete;
  LockedSurface& operator=(const LockedSurface&) = delete;
  SurfaceEntry* get() const { return entry_; }
  SurfaceEntry* operator->() const { return entry_; }

 private:
  SurfaceEntry* entry_;
};

// An unknown code falls back to copy. So does the difference code where the caller does not allow
// it: only polylines and pen-print paths pass true.
BlendMode Blend(int code, bool difference_allowed) {
  if (code == kBlendPlusDarker) return BlendMode::kPlusDarker;
  if (code == kBlendDifference && difference_allowed) return BlendMode::kDifference;
  return BlendMode::kCopy;
}

// A dashed pen is one pixel wide whatever width is asked for.
void SetPen(BitmapContext* context, int32_t width, bool dashed) {
  context->SetDash(dashed);
  context->SetLineWidth(dashed ? 1 : width);
}

// A polyline in the copy blend drawn by the round-pen stroker, in the
// same pixels the bitmap context would map it to (its rows are bottom-up:
// picture y runs down from the top row). False when the stroker leaves it
// to the general path.
bool StrokeCopied(const SurfaceEntry& surface, const Mapping& map, const float* points, int count,
                  int32_t pen, uint32_t colour) {
  // Kept per thread so that its memory is reused from one polyline to the next; it must be cleared
  // first because it still holds the last one.
  thread_local std::vector<double> device;
  device.clear();
  for (int i = 0; i < count; ++i) {
    device.push_back(map.X(points[2 * i]));
    // Turns picture y into a height above the bottom row: on a surface 100 pixels high, y = 10
    // becomes 90.
    device.push_back(surface.pixel_height - static_cast<double>(map.Y(points[2 * i + 1])));
  }
  // One point is a dot: the same point twice.
  if (count == 1) {
    device.push_back(device[0]);
    device.push_back(device[1]);
  }
  const StrokeTarget target{surface.pixels(), surface.pixel_width, surface.pixel_height};
  return StrokeRoundPolyline(target, device.data(), device.size() / 2, pen, colour);
}

// Works on twips before zoom, so a cut pen can still grow on screen: 500 becomes 384, which is 25
// pixels at 15 twips per pixel and 50 at 200 percent. Its callers run it before they lock the
// surface, which keeps the log call outside the lock.
int32_t CutPen(int32_t width, const char* what) {
  if (width > kMaxPenWidthTwips) {
    platform::os::SystemLog("%s lineWidth:%d", what, width);
    return kMaxPenWidthTwips;
  }
  return width;
}

// Process-wide text-box state shared by GetTextDisplayInfo, drawRoundRect
// and drawText (labels are drawn one after the other).
struct TextBoxState {
  // Guards one call at a time, not the sequence of calls that makes up a label, so a label must be
  // finished before the next one is begun. Where both locks are needed the surface's is taken
  // first; keep that order, or two threads could block each other.
  std::mutex lock;
  float reference_width = 0.0f;
  float text_scale = 0.0f;
  // Surface pixels per box unit. It keeps its last value when a label brings no positive reference
  // width, and is 1 until one does.
  float box_scale = 1.0f;
  float origin_x = 0.0f;
  float origin_y = 0.0f;
};
TextBoxState& TextBox() {
  static TextBoxState state;
  return state;
}

}  // namespace
}  // namespace drawsurface

namespace ds = drawsurface;

void drawImage(int id, const void* data, int length, int kind, int /*unused*/, int rotation,
               float x, float y, float width, float height) {
  // The lookup here only spares decoding for an id that has no surface. The one that counts comes
  // after decoding, because the surface may be released meanwhile.
  if (data == nullptr || ds::FindSurface(id) == nullptr) {
    platform::os::SystemLog("[TC_DS] Reander::drawImage failed ,1");
    return;
  }
  // Decoded before the surface is locked: a reader holding the pixels
  // waits only for the drawing itself.
  platform::draw::Raster raster;
  if (kind >= 0 && kind <= 3) {
    if (length <= 0) {
      platform::os::SystemLog("[TC_DS] Reander::drawImage failed ,2");
      return;
    }
    if (platform::draw::DecodePicture(static_cast<const uint8_t*>(data),
                                      static_cast<size_t>(length), &raster) != 0) {
      return;
    }
  } else if (kind == kDrawImageRaster) {
    // A copy, because the premultiplying below changes pixels in place and the caller's raster
    // must keep its straight alpha.
    raster = *static_cast<const platform::draw::Raster*>(data);
  } else {
    return;
  }
  platform::draw::PremultiplyRaster(&raster);
  ds::LockedSurface surface(id);
  if (surface.get() == nullptr) return;
  ds::Mapping map(*surface.get());
  float mx = map.X(x), my = map.Y(y), mw = map.Len(width), mh = map.Len(height);
  ds::BitmapContext context(surface->pixels(), surface->pixel_width, surface->pixel_height);
  if (!context.valid()) return;
  // Rounds a non-negative value to a whole pixel, so that the picture lands on pixel edges: 2.4
  // gives 2 and 2.5 gives 3.
  auto r = [](float v) { return static_cast<float>(static_cast<int32_t>(v + 0.51f)); };
  const float H = static_cast<float>(surface->pixel_height);
  float angle = 0, rx, ry;
  // The turn is about the context's origin, so each case picks the start point that brings the
  // turned picture back to (mx, my). In a quarter turn mw runs down the surface and mh across.
  // Case 1 with H = 100, mx = 10, my = 20, mw = 30, mh = 40 gives rx = -80 and ry = 50; turning
  // (u, v) into (v, -u) then covers columns 10 to 50 and heights 80 down to 50, which are rows 20
  // to 50.
  switch (rotation) {
    case 1:
      angle = static_cast<float>(-ds::kPi / 2);
      rx = -r(H - my);
      ry = r(mx + mh);
      break;
    case 2:
      angle = static_cast<float>(-ds::kPi);
      rx = -r(mx + mw);
      ry = -r(H - my - mh - 1);
      break;
    case 3:
      angle = static_cast<float>(-3 * ds::kPi / 2);
      rx = r(H - my - mw - 1);
      ry = -r(mx);
      break;
    default:
      rx = r(mx);
      ry = r(H - my);
      break;
  }
  context.SetAntialias(true);
  // The platform's image drawing works in a y-up space: flip, then turn.
  context.Translate(0, H);
  context.Scale(1, -1);
  if (angle != 0) context.Rotate(angle);
  // The height is negative because ry is the picture's upper edge in the y-up space and the
  // picture extends down from it. Unrotated, with H = 100, my = 10 and mh = 20, it spans heights
  // 90 down to 70, which are rows 10 to 30.
  context.DrawImage(raster, rx, ry, r(mw), -r(mh));
}

int drawPoints(int id, const float* points, int count, int diameter, uint32_t colour) {
  if (points == nullptr || count <= 0) return 0;
  ds::LockedSurface surface(id);
  if (surface.get() == nullptr) return 0;
  ds::Mapping map(*surface.get());
  std::vector<float> mapped(points, points + 2 * static_cast<size_t>(count));
  int32_t d = map.Pen(diameter);
  ds::BitmapContext context(surface->pixels(), surface->pixel_width, surface->pixel_height);
  context.SetAntialias(true);
  context.SetFillColor(colour);
  // All the dots go into one path with one fill, so a translucent colour is not laid on twice
  // where dots overlap.
  for (int i = 0; i < count; ++i) {
    context.AddEllipse(map.X(mapped[2 * i]), map.Y(mapped[2 * i + 1]), d, d);
  }
  context.FillPath();
  return 0;
}

void drawRect(int id, int penWidth, int dashed, uint32_t stroke, uint32_t fill, int blend,
              int filled, float x, float y, float width, float height) {
  ds::LockedSurface surface(id);
  if (surface.get() == nullptr) return;
  ds::Mapping map(*surface.get());
  float mx = map.X(x), my = map.Y(y), mw = map.Len(width), mh = map.Len(height);
  int32_t pen = std::max(1, map.Pen(penWidth));
  const float pw = static_cast<float>(surface->pixel_width);
  const float ph = static_cast<float>(surface->pixel_height);
  // A surface-sized frame is drawn one pixel inside the right and bottom
  // edges, where it stays visible.
  if (std::fabs(mx) < 0.1f && std::fabs(my) < 0.1f && std::fabs(mw - pw) <= 2 &&
      std::fabs(mh - ph) <= 2) {
    mx = my = 0;
    mw = pw - 1;
    mh = ph - 1;
  }
  ds::BitmapContext context(surface->pixels(), surface->pixel_width, surface->pixel_height);
  context.SetAntialias(true);
  context.SetBlend(ds::Blend(blend, false));
  if (filled != 0) {
    context.SetFillColor(fill);
    context.AddRect(mx, my, mw, mh);
    context.FillPath();
  }
  // The frame is stroked after the fill, which would otherwise cover its inner half.
  context.SetStrokeColor(stroke);
  ds::SetPen(&context, pen, dashed != 0);
  context.AddRect(mx, my, mw, mh);
  context.StrokePath();
}

void drawRoundRect(int id, int radius, int penWidth, int dashed, uint32_t stroke, uint32_t fill,
                   int blend, int filled, float x, float y, float width, float height) {
  ds::LockedSurface surface(id);
  if (surface.get() == nullptr) return;
  ds::Mapping map(*surface.get());
  ds::TextBoxState& box = ds::TextBox();
  std::lock_guard<std::mutex> hold(box.lock);
  const float pw = static_cast<float>(surface->pixel_width);
  const float ph = static_cast<float>(surface->pixel_height);
  // A surface 960 pixels wide with a reference width of 480 gives a scale of 2. Width, height,
  // radius and pen follow this scale, while the corner is mapped from twips with the origin and
  // zoom.
  if (box.reference_width > 0) box.box_scale = pw / box.reference_width;
  float s = box.box_scale;
  float px = (x - map.ox) / map.tpp * map.zoom;
  float py = (y - map.oy) / map.tpp * map.zoom;
  float w = width * s;
  float h = height * s;
  float r = static_cast<float>(static_cast<int32_t>(s * radius));
  // Cut to whole pixels twice, before and after scaling: 40 twips at 15 per pixel is 2, and at
  // scale 1.5 that is 3.
  int32_t pen = static_cast<int32_t>(s * static_cast<float>(
                                              static_cast<int32_t>(penWidth / map.tpp)));
  // A box that would run over the right or bottom edge is moved back to leave a margin of 4
  // pixels: with pw = 800, w = 200 and px = 700, px becomes 596.
  if (px + w > pw) px = pw - w - 4;
  if (py + h > ph) py = ph - h - 4;
  // Stored after the shift, so that the drawText that follows puts the text inside the box where
  // it was really drawn.
  box.origin_x = px;
  box.origin_y = py;

  ds::BitmapContext context(surface->pixels(), surface->pixel_width, surface->pixel_height);
  context.SetAntialias(true);
  context.SetBlend(ds::Blend(blend, false));
  // Runs up the left edge and then clockwise as seen on the picture, one quarter arc per corner.
  // Angles grow clockwise because y points down, so -pi is left and -pi/2 is up. It is called anew
  // for the fill and for the stroke, since each paints its own path.
  auto outline = [&]() {
    context.MoveTo(px, py + h - r);
    context.LineTo(px, py + r);
    context.Arc(px + r, py + r, r, -ds::kPi, -ds::kPi / 2);
    context.LineTo(px + w - r, py);
    context.Arc(px + w - r, py + r, r, -ds::kPi / 2, 0);
    context.LineTo(px + w, py + h - r);
    context.Arc(px + w - r, py + h - r, r, 0, ds::kPi / 2);
    context.LineTo(px + r, py + h);
    context.Arc(px + r, py + h - r, r, ds::kPi / 2, ds::kPi);
    context.ClosePath();
  };
  if (filled != 0) {
    context.SetFillColor(fill);
    outline();
    context.FillPath();
  }
  context.SetStrokeColor(stroke);
  ds::SetPen(&context, pen, dashed != 0);
  outline();
  context.StrokePath();
}

void drawLine(int id, int penWidth, int dashed, uint32_t colour, int blend, float x1, float y1,
              float x2, float y2) {
  penWidth = ds::CutPen(penWidth, "drawLine");
  ds::LockedSurface surface(id);
  if (surface.get() == nullptr) return;
  ds::Mapping map(*surface.get());
  ds::BitmapContext context(surface->pixels(), surface->pixel_width, surface->pixel_height);
  context.SetAntialias(true);
  context.SetRoundJoinsAndCaps();
  context.SetBlend(ds::Blend(blend, false));
  context.SetStrokeColor(colour);
  context.SetFillColor(colour);
  ds::SetPen(&context, map.Pen(penWidth), dashed != 0);
  context.MoveTo(map.X(x1), map.Y(y1));
  context.LineTo(map.X(x2), map.Y(y2));
  context.StrokePath();
}

void drawPolyLines(int id, const float* points, int count, int penWidth, int /*unused*/,
                   uint32_t colour, int blend) {
  penWidth = ds::CutPen(penWidth, "drawPolyLines");
  if (points == nullptr || count <= 0) return;
  ds::LockedSurface surface(id);
  if (surface.get() == nullptr) return;
  ds::Mapping map(*surface.get());
  int32_t pen = (penWidth & ds::kPixelPenFlag) != 0
                    ? map.ZoomPen(penWidth & 0xFFFFFF)
                    : map.Pen(penWidth);
  // The thinnest polyline is 2 pixels: 0, 1 and 2 all end up as 2, while 3 and more stay as they
  // are.
  if (pen < 3) pen = 2;
  // The fast path serves the copy blend alone, which includes codes that Blend does not know. It
  // runs with the surface still locked, as it writes the same pixels.
  if (ds::Blend(blend, true) == platform::draw::BlendMode::kCopy &&
      ds::StrokeCopied(*surface.get(), map, points, count, pen, colour)) {
    return;
  }
  std::vector<float> copy(points, points + 2 * static_cast<size_t>(count));
  // A single point is doubled so that the path has a segment of zero length, which the round caps
  // turn into a dot.
  if (count == 1) {
    copy.push_back(copy[0]);
    copy.push_back(copy[1]);
  }
  ds::BitmapContext context(surface->pixels(), surface->pixel_width, surface->pixel_height);
  context.SetAntialias(true);
  context.SetRoundJoinsAndCaps();
  context.SetBlend(ds::Blend(blend, true));
  context.SetStrokeColor(colour);
  context.SetLineWidth(pen);
  for (size_t i = 0; i + 1 < copy.size(); i += 2) {
    if (i == 0) {
      context.MoveTo(map.X(copy[i]), map.Y(copy[i + 1]));
    } else {
      context.LineTo(map.X(copy[i]), map.Y(copy[i + 1]));
    }
  }
  context.StrokePath();
}

void drawTriangle(int id, float* points, int penWidth, int /*unused*/, uint32_t stroke,
                  uint32_t fill, int blend, int filled) {
  if (points == nullptr) return;
  ds::LockedSurface surface(id);
  if (surface.get() == nullptr) return;
  ds::Mapping map(*surface.get());
  // Overwrites the caller's array, so the same array must be refilled before another call, or its
  // pixels would be mapped again as if they were twips.
  for (int i = 0; i < 3; ++i) {
    points[2 * i] = map.X(points[2 * i]);
    points[2 * i + 1] = map.Y(points[2 * i + 1]);
  }
  ds::BitmapContext context(surface->pixels(), surface->pixel_width, surface->pixel_height);
  context.SetAntialias(true);
  context.SetRoundJoinsAndCaps();
  context.SetBlend(ds::Blend(blend, false));
  context.SetStrokeColor(stroke);
  context.SetFillColor(fill);
  context.SetLineWidth(map.Pen(penWidth));
  auto outline = [&]() {
    context.MoveTo(points[0], points[1]);
    context.LineTo(points[2], points[3]);
    context.LineTo(points[4], points[5]);
    context.ClosePath();
  };
  // Unlike the other shapes, the outline comes first and the fill after it, so a filled triangle
  // covers the inner half of its own outline.
  outline();
  context.StrokePath();
  if (filled != 0) {
    outline();
    context.FillPath();
  }
}

void drawEllipse(int id, int penWidth, int dashed, uint32_t stroke, uint32_t fill, int blend,
                 int filled, float x, float y, float width, float height) {
  ds::LockedSurface surface(id);
  if (surface.get() == nullptr) return;
  ds::Mapping map(*surface.get());
  float mx = map.X(x), my = map.Y(y), mw = map.Len(width), mh = map.Len(height);
  ds::BitmapContext context(surface->pixels(), surface->pixel_width, surface->pixel_height);
  context.SetAntialias(true);
  context.SetBlend(ds::Blend(blend, false));
  // Fill first, then outline, so that the full pen width stays visible.
  if (filled != 0) {
    context.SetFillColor(fill);
    context.AddEllipse(mx, my, mw, mh);
    context.FillPath();
  }
  context.SetStrokeColor(stroke);
  ds::SetPen(&context, map.Pen(penWidth), dashed != 0);
  context.AddEllipse(mx, my, mw, mh);
  context.StrokePath();
}

namespace drawsurface {
namespace {

// The lines of `text` ("\r\n" read as "\n") in Helvetica of `size` pixels,
// the first baseline one size below `top`, each next one a line step lower,
// as long as a baseline lies within `height` of the first.
void ShowLines(BitmapContext* context, const char* text, double left, double top, double size,
               double height) {
  std::string lines(text);
  // After the erase, `at` points to the "\n", and the search goes on from there. A "\r" without a
  // "\n" behind it stays in the text.
  for (size_t at = lines.find("\r\n"); at != std::string::npos; at = lines.find("\r\n", at)) {
    lines.erase(at, 1);
  }
  // A height of 0 still shows the first line; only a negative one shows nothing.
  if (lines.empty() || height < 0) return;
  const double first = top + size;
  const double step = size * kLineStep;
  // A baseline may sit exactly at the box height below the first one; the
  // tolerance absorbs the float rounding of a height given as n * 15/14.
  const double tolerance = 1e-4 * (size > 1 ? size : 1);
  size_t start = 0;
  // `start` may equal the length, when the text ends in "\n": substr then gives an empty last
  // piece and the loop ends. Past the length, substr would throw.
  for (int line = 0; start <= lines.size(); ++line) {
    // Computed from the line number rather than added up, so rounding errors do not grow with the
    // lines. At size 14 the step is 15, so a height of 30 allows baselines 0, 15 and 30 below the
    // first: three lines.
    double baseline = first + line * step;
    if (baseline - first > height + tolerance) break;
    size_t end = lines.find('\n', start);
    std::string piece =
        lines.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // An empty line also comes through here and uses up its step, which keeps blank lines in the
    // text visible as gaps.
    context->ShowText(kTextFamily, size, left, baseline, piece.c_str());
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

}  // namespace
}  // namespace drawsurface

void drawText(int id, uint32_t colour, int fontSize, int /*unused*/, const char* text,
              float /*unused1*/, float /*unused2*/, float /*boxWidth*/, float boxHeight) {
  if (text == nullptr) return;
  ds::LockedSurface surface(id);
  if (surface.get() == nullptr) return;
  ds::TextBoxState& box = ds::TextBox();
  std::lock_guard<std::mutex> hold(box.lock);
  float s = box.box_scale;
  // Without a usable text scale the inset stays at plain pixels. With a box scale of 2 and a text
  // scale of 1.5 it is 3, so the text starts 18 pixels right of the box corner and 9 below it.
  float inset = box.text_scale > 0.00001f ? s * box.text_scale : 1.0f;
  float left = box.origin_x + ds::kTextInsetX * inset;
  float top = box.origin_y + ds::kTextInsetY * inset;
  ds::BitmapContext context(surface->pixels(), surface->pixel_width, surface->pixel_height);
  context.SetAntialias(true);
  context.SetFillColor(colour);
  // Font size and box height are scaled alike, so the number of lines that fit does not depend on
  // the surface's width. The box width plays no part: long lines are not wrapped.
  ds::ShowLines(&context, text, left, top, static_cast<double>(s) * fontSize,
                static_cast<double>(boxHeight) * s);
}

void drawTextInRect(int id, uint32_t colour, int fontSize, const char* text, float x, float y,
                    float /*width*/, float box_height) {
  if (text == nullptr || fontSize <= 0) return;
  ds::LockedSurface surface(id);
  if (surface.get() == nullptr) return;
  ds::Mapping map(*surface.get());
  const float left = map.X(x);
  const float top = map.Y(y);
  // Pixels, as drawText takes them when no label set a reference width.
  const float size = static_cast<float>(fontSize);
  const float height = map.Len(box_height);
  // A box wholly right of or below the surface shows nothing.
  if (left >= static_cast<float>(surface->pixel_width) ||
      top >= static_cast<float>(surface->pixel_height)) {
    return;
  }
  ds::BitmapContext context(surface->pixels(), surface->pixel_width, surface->pixel_height);
  context.SetAntialias(true);
  context.SetFillColor(colour);
  ds::ShowLines(&context, text, left, top, size, height);
}

void drawPenPrintPath(int id, const void* path, int penWidth, int /*unused*/, uint32_t stroke,
                      int blend, uint32_t fill, int /*unused1*/, float, float, float, float,
                      float left, float top, float width, float height) {
  if (path == nullptr) return;
  PenPrintPathRecord record;
  // Copies only the counts and pointers; the verb and point arrays stay the caller's and must
  // remain valid until the call returns.
  std::memcpy(&record, path, sizeof(record));
  if (record.point_count < record.verb_count || record.verb_count <= 0 || record.verbs == nullptr ||
      record.points == nullptr) {
    return;
  }
  ds::LockedSurface surface(id);
  if (surface.get() == nullptr) return;
  ds::Mapping map(*surface.get());
  // Points are fractions of the box, placed in twips before mapping: with left 1000, width 2000
  // and x = 0.5 the point is at 2000 twips, or about 133 pixels at 15 twips per pixel, origin 0
  // and no zoom.
  auto px = [&](int i) {
    return map.Scaled((left + width * record.points[2 * i] - map.ox) / map.tpp);
  };
  auto py = [&](int i) {
    return map.Scaled((top + height * record.points[2 * i + 1] - map.oy) / map.tpp);
  };
  int32_t pen = map.Pen(penWidth);
  if (pen < 3) pen = 2;
  ds::BitmapContext context(surface->pixels(), surface->pixel_width, surface->pixel_height);
  context.SetAntialias(true);
  context.SetRoundJoinsAndCaps();
  context.SetBlend(ds::Blend(blend, true));
  context.SetStrokeColor(stroke);
  context.SetFillColor(fill);
  context.SetLineWidth(pen);
  // Verbs from the last back to the first, points from the first on; a
  // verb that needs more points than are left ends the path.
  int next = 0;
  const int points = record.point_count;
  // Stored verbs {4, 1, 0} thus read as move to point 0, line to point 1, then a curve through
  // points 2, 3 and 4, so five points are needed.
  for (int v = record.verb_count - 1; v >= 0; --v) {
    uint8_t verb = record.verbs[v];
    int need = verb == 4 ? 3 : (verb <= 3 ? (verb >= 2 ? 2 : 1) : 0);
    // The check at the top only compares the two counts, and a verb may take up to three points;
    // this one keeps px and py from reading beyond the array.
    if (next + need > points) break;
    switch (verb) {
      case 0:
        context.MoveTo(px(next), py(next));
        break;
      case 1:
        context.LineTo(px(next), py(next));
        break;
      case 4:
        context.CurveTo(px(next), py(next), px(next + 1), py(next + 1), px(next + 2), py(next + 2));
        break;
      default:
        break;
    }
    next += need;
  }
  // Joins the end back to the start before the fill. A path cut short by the check above is still
  // closed and filled with what it has.
  context.ClosePath();
  context.FillPath();
}

int GetTextDisplayInfo(void* /*unused*/, const void* info, void* size) {
  if (info == nullptr || size == nullptr) return -1;
  TextDisplayInfoRecord record;
  std::memcpy(&record, info, sizeof(record));
  // Tested before the shared state is touched, so a refused record leaves the previous label's
  // scale in place.
  if (record.valid == 0) return -1;
  {
    // The block ends before the measuring, so other threads' labels do not wait for it.
    ds::TextBoxState& box = ds::TextBox();
    std::lock_guard<std::mutex> hold(box.lock);
    box.text_scale = record.text_scale;
    box.reference_width = static_cast<float>(record.reference_width);
  }
  // Measured at the plain font size, without the box scale that drawText applies later. The size
  // is thus in the units of the reference width, as drawRoundRect expects its width and height.
  platform::draw::TextSize measured =
      platform::draw::MeasureText(ds::kTextFamily, record.font_size, record.text);
  TextDisplaySize out;
  // The caller's record is read first so that its `pad` word goes back unchanged when the whole
  // struct is written.
  std::memcpy(&out, size, sizeof(out));
  out.width = static_cast<float>(measured.width);
  out.height = static_cast<float>(measured.height);
  out.done = 1;
  std::memcpy(size, &out, sizeof(out));
  return 0;
}
