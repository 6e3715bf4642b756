/*
 * Makes numbered test pictures of a shared screen and measures how closely another copy of a
 * picture matches them. ScreenSequence::Draw paints picture n from n alone and stamps its low 16
 * bits in the top left corner; the stamp readers recover that number from BGRA or luma, so the
 * same picture can be drawn again and compared. Comparisons of quality and of the cursor work on
 * luma planes derived through BgraLuma. Pixels are four bytes in the order blue, green, red,
 * alpha. The rest moves pictures to and from PNG and BMP files and marks where two pictures
 * differ.
 */
#include "examples/loopback_call/conf_screen.h"
#include "examples/loopback_call/video_files.h"

#include <dirent.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "examples/loopback_call/conf_options.h"
#include "platform/draw/raster_image.h"

namespace loopback {

namespace {

// A deterministic generator, the same pictures on every machine.
struct ScreenLcg {
  uint32_t s;
  explicit ScreenLcg(uint32_t seed) : s(seed * 2654435761u + 12345u) {}
  uint32_t Next() {
    // The state wraps modulo 2^32, which is part of the sequence. The low bits of such a generator
    // repeat quickly, so the lowest eight are dropped and callers get 24 bits.
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  }
};

// The rectangle is clipped to the picture on all four sides, so callers may pass one that hangs
// over an edge; one left empty by the clipping draws nothing. Colours are passed as r, g, b but
// stored blue first.
void FillScreen(ScreenPicture* p, int32_t x0, int32_t y0, int32_t w, int32_t h, uint8_t r, uint8_t g, uint8_t b) {
  const int32_t x1 = std::min(p->width, x0 + w), y1 = std::min(p->height, y0 + h);
  for (int32_t y = std::max(0, y0); y < y1; ++y) {
    for (int32_t x = std::max(0, x0); x < x1; ++x) {
      uint8_t* px = p->Pixel(x, y);
      px[0] = b;
      px[1] = g;
      px[2] = r;
      px[3] = 255;
    }
  }
}

// Integer BT.601 luma in video range. Black gives 128 / 256 + 16 = 16, and white gives (220 * 255
// + 128) / 256 + 16 = 235, so the result fits a byte without clamping.
uint8_t BgraLuma(const uint8_t* bgra) {
  return static_cast<uint8_t>((66 * bgra[2] + 129 * bgra[1] + 25 * bgra[0] + 128) / 256 + 16);
}

// The mean luma of the middle half of a stamp cell.
int32_t CellMean(const uint8_t* luma, int32_t stride, int32_t column, int32_t row) {
  // A quarter of the cell is left out on each side, because lossy coding smears the border between
  // a white and a black cell.
  const int32_t x0 = column * kStampCell + kStampCell / 4, y0 = row * kStampCell + kStampCell / 4;
  int32_t sum = 0;
  for (int32_t y = y0; y < y0 + kStampCell / 2; ++y) {
    for (int32_t x = x0; x < x0 + kStampCell / 2; ++x) sum += luma[static_cast<size_t>(y) * stride + x];
  }
  return sum / (kStampCell * kStampCell / 4);
}

// A cell is read as set above this luma and as clear below the other.
constexpr int32_t kStampSetAbove = 150;
constexpr int32_t kStampClearBelow = 100;

}  // namespace

// Each bit is drawn twice, as a white or black cell and as its opposite two rows lower, which lets
// the reader tell a real stamp from plain picture content. A picture too small for the whole stamp
// is left unchanged.
void WriteStamp(ScreenPicture* picture, uint16_t number) {
  if (picture->width < kStampWidth || picture->height < kStampHeight) return;
  for (int32_t bit = 0; bit < 16; ++bit) {
    // The highest bit comes first: for number 5 only the cells with bit index 13 and 15 are white
    // in the plain copy. ReadStampLuma shifts bits in by the same order, so the two must change
    // together.
    const bool set = ((number >> (15 - bit)) & 1) != 0;
    const int32_t column = bit % kStampColumns, row = bit / kStampColumns;
    const uint8_t on = set ? 255 : 0;
    FillScreen(picture, column * kStampCell, row * kStampCell, kStampCell, kStampCell, on, on, on);
    const uint8_t off = set ? 0 : 255;
    FillScreen(picture, column * kStampCell, (row + 2) * kStampCell, kStampCell, kStampCell, off, off, off);
  }
}

bool ReadStamp(const ScreenPicture& picture, uint16_t* number) {
  // The raw pointer version can't know the buffer's length, so a picture whose bytes don't cover
  // its stated size is refused here.
  if (picture.bgra.size() < static_cast<size_t>(picture.width) * picture.height * 4) return false;
  return ReadStampBgra(picture.bgra.data(), picture.width, picture.height, number);
}

// Rows must be packed at width * 4 bytes. Only the stamp's corner is converted to luma, so the
// cost does not grow with the picture.
bool ReadStampBgra(const uint8_t* bgra, int32_t width, int32_t height, uint16_t* number) {
  if (bgra == nullptr || width < kStampWidth || height < kStampHeight) return false;
  uint8_t luma[kStampWidth * kStampHeight];
  for (int32_t y = 0; y < kStampHeight; ++y) {
    const uint8_t* row = bgra + static_cast<size_t>(y) * width * 4;
    for (int32_t x = 0; x < kStampWidth; ++x) luma[y * kStampWidth + x] = BgraLuma(row + x * 4);
  }
  return ReadStampLuma(luma, kStampWidth, kStampWidth, kStampHeight, number);
}

// Reads the stamp from the top left of a luma plane whose rows lie `stride` bytes apart. `number`
// is written only when all 16 bits were read; on false it keeps its old value.
bool ReadStampLuma(const uint8_t* luma, int32_t stride, int32_t width, int32_t height, uint16_t* number) {
  if (width < kStampWidth || height < kStampHeight) return false;
  uint16_t value = 0;
  for (int32_t bit = 0; bit < 16; ++bit) {
    const int32_t column = bit % kStampColumns, row = bit / kStampColumns;
    const int32_t plain = CellMean(luma, stride, column, row), inverted = CellMean(luma, stride, column, row + 2);
    const bool set = plain > kStampSetAbove && inverted < kStampClearBelow;
    const bool clear = plain < kStampClearBelow && inverted > kStampSetAbove;
    // Set and clear can't both hold, so equality means neither does. A flat area fails here, since
    // its plain and inverted cells have the same mean; so does a cell blurred to a middle value
    // such as 120.
    if (set == clear) return false;
    value = static_cast<uint16_t>((value << 1) | (set ? 1 : 0));
  }
  *number = value;
  return true;
}

// PSNR over the pixels outside `skip`. `pushed` must be packed at exactly width * height, while
// `drawn` may have padded rows given by `stride`. A size mismatch, a null plane or a `skip` that
// covers everything gives 0.0, so bad input reads as the worst match.
double LumaPsnrPlane(const std::vector<uint8_t>& pushed, int32_t width, int32_t height, const uint8_t* drawn,
                     int32_t stride, const ScreenRect& skip) {
  if (pushed.size() != static_cast<size_t>(width) * height || drawn == nullptr) return 0.0;
  double sse = 0.0;
  uint64_t count = 0;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = drawn + static_cast<size_t>(y) * stride;
    const uint8_t* want = &pushed[static_cast<size_t>(y) * width];
    for (int32_t x = 0; x < width; ++x) {
      if (skip.Contains(x, y)) continue;
      const double d = static_cast<double>(want[x]) - row[x];
      sse += d * d;
      ++count;
    }
  }
  if (count == 0) return 0.0;
  if (sse == 0.0) return 99.0;
  // With every compared pixel off by 1, sse equals count and the result is 10 * log10(65025),
  // about 48.1 dB. Identical planes would divide by zero, hence the fixed 99 above, which also
  // caps near-identical ones.
  return std::min(99.0, 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(count) / sse));
}

namespace {

// Luma differences beyond coding errors: the cursor's black or white
// against the screen under it.
constexpr int32_t kCursorDiffers = 80;
// How far around the shape's box a stray difference means the cursor is
// not (only) there.
constexpr int32_t kCursorAround = 8;
constexpr int32_t kCursorShapeArrow = 0;
constexpr int32_t kCursorShapeHand = 6;

// A triangle wave over [0, span]: `step` a picture, turning at the ends.
int32_t Sweep(uint32_t n, int32_t step, int32_t span) {
  if (span <= 0) return 0;
  // The product is taken in 64 bits because n * step can pass 32 bits in a long run. With step 4
  // and span 10 the positions run 0, 4, 8, then 12 folds back to 8, 16 to 4, and 20 starts again
  // at 0.
  const int64_t at = (static_cast<int64_t>(n) * step) % (2 * static_cast<int64_t>(span));
  return static_cast<int32_t>(at <= span ? at : 2 * span - at);
}

}  // namespace

// The position depends only on the arguments, so the side that checks can work out the cursor for
// a picture number by itself. At width 1280 x moves 16 pixels a picture between 8 and 1256.
ScreenCursor CursorAt(uint32_t n, int32_t width, int32_t height, int32_t fps) {
  // Inside the screen by a cursor's size, and below the stamp.
  const int32_t left = 8, top = kStampHeight + 24;
  ScreenCursor c;
  c.x = left + Sweep(n, std::max(4, width / 80), width - 24 - left);
  c.y = top + Sweep(n, std::max(4, height / 60), height - 24 - top);
  // The shape changes every three seconds: at 30 fps pictures 0 to 89 have the arrow and 90 to 179
  // the hand. An fps of zero or less counts as 1, which keeps the divisor positive.
  c.shape = (n / static_cast<uint32_t>(3 * std::max(1, fps))) % 2 == 0 ? kCursorShapeArrow : kCursorShapeHand;
  return c;
}

// The box is relative to the cursor's position: the hand reaches 4 pixels left of it and 1 above,
// while the arrow starts 1 below. The margins in CursorAt must keep both boxes on the screen.
ScreenRect CursorBox(const ScreenCursor& c) {
  if (c.shape == kCursorShapeHand) return ScreenRect{c.x - 4, c.y - 1, 15, 22};
  return ScreenRect{c.x, c.y + 1, 12, 20};
}

// Decides whether `drawn` has the cursor where `pushed`, the picture without it, does not. It
// takes the bounding box of the strong differences near the expected place and wants each side
// within one pixel of CursorBox. Both planes must be packed at `width`.
bool CursorShown(const std::vector<uint8_t>& pushed, const uint8_t* drawn, int32_t width, int32_t height,
                 const ScreenCursor& cursor) {
  if (pushed.size() != static_cast<size_t>(width) * height || drawn == nullptr) return false;
  const ScreenRect box = CursorBox(cursor);
  const int32_t x0 = std::max(0, box.x - kCursorAround), x1 = std::min(width, box.x + box.w + kCursorAround);
  const int32_t y0 = std::max(0, box.y - kCursorAround), y1 = std::min(height, box.y + box.h + kCursorAround);
  // The bounds start inside out, so the first differing pixel sets all four. With no difference at
  // all the count stays 0.
  int32_t count = 0, left = x1, right = x0 - 1, top = y1, bottom = y0 - 1;
  for (int32_t y = y0; y < y1; ++y) {
    for (int32_t x = x0; x < x1; ++x) {
      const size_t i = static_cast<size_t>(y) * width + x;
      if (std::abs(static_cast<int32_t>(pushed[i]) - static_cast<int32_t>(drawn[i])) <= kCursorDiffers) continue;
      ++count;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  auto near = [](int32_t a, int32_t b) { return a - b <= 1 && b - a <= 1; };
  // A box cut by the screen's edge is not judged here: the sweep keeps the
  // cursor inside.
  return count >= kCursorLeast && near(left, box.x) && near(top, box.y) && near(right, box.x + box.w - 1) &&
         near(bottom, box.y + box.h - 1);
}

// `fps` must be above zero, since Draw divides by 3 * fps. `blackFromS` is in seconds from picture
// 0.
ScreenSequence::ScreenSequence(int32_t width, int32_t height, int32_t fps, double blackFromS)
    : width_(width), height_(height), fps_(fps), blackFromS_(blackFromS) {}

bool ScreenSequence::IsBlack(uint32_t n) const {
  const double t = static_cast<double>(n) / fps_;
  // The black second includes its start and excludes its end: from 2.0 s at 30 fps, pictures 60 to
  // 89 are black.
  return t >= blackFromS_ && t < blackFromS_ + 1.0;
}

// Every 3 s a new slide; the slides cycle through two text pages, a
// document that scrolls a line of text every picture, and a title slide.
void ScreenSequence::Draw(uint32_t n, ScreenPicture* out) {
  // The buffer is kept when the size already fits. Old content doesn't matter, because both
  // branches below paint every pixel.
  if (out->width != width_ || out->height != height_) out->Resize(width_, height_);
  if (IsBlack(n)) {
    FillScreen(out, 0, 0, width_, height_, 0, 0, 0);
  } else {
    const uint32_t slide = n / static_cast<uint32_t>(3 * fps_);
    const uint32_t within = n % static_cast<uint32_t>(3 * fps_);
    switch (slide % 4) {
      case 2:
        // The text moves up 6 pixels a picture, counted from the start of this slide, so each
        // scrolling slide begins at the document's top.
        DrawPage(slide, static_cast<int32_t>(within) * 6, false, out);
        break;
      case 3:
        DrawPage(slide, 0, true, out);
        break;
      default:
        DrawPage(slide, 0, false, out);
        break;
    }
  }
  // The stamp goes on last, or the page would cover it, and black pictures carry it too. Only 16
  // bits fit, so picture 65536 reads as 0 again.
  WriteStamp(out, static_cast<uint16_t>(n & 0xFFFF));
}

// A desktop: gradient, one window with a title bar and lines of glyph-like
// strokes (dark on light); a slide has fewer, larger glyphs. `scroll`
// moves the text up by that many pixels.
void ScreenSequence::DrawPage(uint32_t seed, int32_t scroll, bool slide, ScreenPicture* out) const {
  // The gradient covers the whole picture first; the later fills paint over it, so their order
  // matters. The largest channel value is 219, within a byte.
  for (int32_t y = 0; y < height_; ++y) {
    for (int32_t x = 0; x < width_; ++x) {
      uint8_t* px = out->Pixel(x, y);
      px[0] = static_cast<uint8_t>(120 + (100 * y) / height_);
      px[1] = static_cast<uint8_t>(60 + (60 * x) / width_);
      px[2] = static_cast<uint8_t>(30 + (40 * y) / height_);
      px[3] = 255;
    }
  }
  const int32_t x0 = width_ / 10, y0 = height_ / 8, ww = width_ * 8 / 10, wh = height_ * 3 / 4;
  FillScreen(out, x0 - 2, y0 - 2, ww + 4, wh + 4, 60, 60, 70);
  FillScreen(out, x0, y0, ww, wh, 246, 246, 242);
  // The title bar's blue takes 150, 170, 190 or 210 by slide number, so neighbouring slides differ
  // there as well as in their text.
  FillScreen(out, x0, y0, ww, 18, 50, 90, static_cast<uint8_t>(150 + 20 * (seed % 4)));
  // A glyph is 9 units high in both styles; a title slide only makes the unit 3 pixels, giving 27.
  const int32_t glyphH = slide ? 27 : 9, lineStep = slide ? 48 : 14, unit = slide ? 3 : 1;
  const int32_t top = y0 + 26, bottom = y0 + wh - 4;
  // Lines are numbered from the document's top, so scrolling shows the
  // same lines higher up, and new ones at the bottom.
  const int32_t firstLine = std::max(0, scroll / lineStep);
  for (int32_t line = firstLine;; ++line) {
    const int32_t ly = top + line * lineStep - scroll;
    if (ly + glyphH > bottom) break;
    if (ly < top) continue;
    // Each line has its own generator, seeded by slide and line number, so a line keeps its glyphs
    // wherever scrolling puts it and whichever lines were drawn before it.
    ScreenLcg rng(seed * 7919u + static_cast<uint32_t>(line));
    int32_t x = x0 + 8;
    const int32_t lineEnd = x0 + ww - 8 - static_cast<int32_t>(rng.Next() % static_cast<uint32_t>(ww / 4));
    // A glyph is at most 7 units wide, so room for 8 keeps it inside the line's end.
    while (x + 8 * unit < lineEnd) {
      const int32_t glyph = (3 + static_cast<int32_t>(rng.Next() % 5)) * unit;
      // About one draw in seven makes a word gap. The width is drawn before this test even when
      // unused; changing the order or number of draws changes every picture.
      if (rng.Next() % 7 == 0) {
        x += 5 * unit;
        continue;
      }
      const uint32_t shape = rng.Next();
      for (int32_t gy = 0; gy < glyphH; ++gy) {
        for (int32_t gx = 0; gx < glyph; ++gx) {
          const int32_t cy = gy / unit, cx = gx / unit;
          // The left column and the top and bottom rows are always candidates, and bits of `shape`
          // fill the inside. The next test blanks rows whose two bits are both zero, so glyphs
          // differ in their outline too.
          const bool stroke = cx == 0 || cy == 0 || cy == 8 || ((shape >> ((cy + cx) % 20)) & 1) != 0;
          if (stroke && ((shape >> (cy % 8)) & 3) != 0) {
            uint8_t* px = out->Pixel(x + gx, ly + gy);
            px[0] = px[1] = px[2] = 24;
          }
        }
      }
      x += glyph + 2 * unit;
    }
  }
}

// Writes the Y, U and V planes one after the other without padding. Chroma sides round up, so a
// width of 5 gets 3 chroma columns.
void ScreenToI420(const ScreenPicture& picture, std::vector<uint8_t>* i420) {
  const int32_t w = picture.width, h = picture.height, cw = (w + 1) / 2, ch = (h + 1) / 2;
  i420->resize(static_cast<size_t>(w) * h + 2 * static_cast<size_t>(cw) * ch);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) (*i420)[static_cast<size_t>(y) * w + x] = BgraLuma(picture.Pixel(x, y));
  }
  uint8_t* u = i420->data() + static_cast<size_t>(w) * h;
  uint8_t* v = u + static_cast<size_t>(cw) * ch;
  for (int32_t y = 0; y < ch; ++y) {
    for (int32_t x = 0; x < cw; ++x) {
      int32_t r = 0, g = 0, b = 0, n = 0;
      for (int32_t k = 0; k < 4; ++k) {
        // At an odd right or bottom edge the last column or row is counted twice, so the mean
        // still has four samples and no read leaves the picture.
        const int32_t px = std::min(w - 1, 2 * x + (k & 1)), py = std::min(h - 1, 2 * y + (k >> 1));
        const uint8_t* p = picture.Pixel(px, py);
        b += p[0];
        g += p[1];
        r += p[2];
        ++n;
      }
      r /= n;
      g /= n;
      b /= n;
      // Grey gives exactly 128 in both planes. The extremes are 17 and 240, so the narrowing cast
      // loses nothing.
      u[static_cast<size_t>(y) * cw + x] = static_cast<uint8_t>((-38 * r - 74 * g + 112 * b + 128) / 256 + 128);
      v[static_cast<size_t>(y) * cw + x] = static_cast<uint8_t>((112 * r - 94 * g - 18 * b + 128) / 256 + 128);
    }
  }
}

// Takes pixels in storage order, so `bgra` must hold four bytes for each pixel of the stated size.
void ScreenLuma(const ScreenPicture& picture, std::vector<uint8_t>* luma) {
  luma->resize(static_cast<size_t>(picture.width) * picture.height);
  for (size_t i = 0; i < luma->size(); ++i) (*luma)[i] = BgraLuma(&picture.bgra[i * 4]);
}

// Both pictures go through the same luma conversion, so the result compares with one from
// LumaPsnrPlane. Different sizes give 0.0.
double LumaPsnrOutside(const ScreenPicture& pushed, const ScreenPicture& drawn, const ScreenRect& skip) {
  if (pushed.width != drawn.width || pushed.height != drawn.height || pushed.bgra.size() != drawn.bgra.size()) {
    return 0.0;
  }
  std::vector<uint8_t> want, got;
  ScreenLuma(pushed, &want);
  ScreenLuma(drawn, &got);
  return LumaPsnrPlane(want, pushed.width, pushed.height, got.data(), drawn.width, skip);
}

namespace {

struct ScreenFileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using ScreenFile = std::unique_ptr<std::FILE, ScreenFileCloser>;

// libpng reports errors through a long jump back into this function, which
// skips the destructors of whatever was made since: its locals are all
// plain, and the row pointers live in the caller's `rows`.
bool ReadPngRows(std::FILE* file, ScreenPicture* out, std::vector<png_bytep>* rows) {
  // Returns false for a file libpng can't read. A picture beyond the limits returns true with its
  // size set and `bgra` empty, which ReadPng takes as the sign to report the size instead.
  uint8_t signature[8];
  if (std::fread(signature, 1, 8, file) != 8 || png_sig_cmp(signature, 0, 8) != 0) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  // This has to come before the first libpng call that reads the file, since errors there jump
  // back here. `png` and `info` are set earlier and not changed afterwards, so their values are
  // still defined after the jump.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  // The signature was already read from the file, so libpng must be told to start after those 8
  // bytes.
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  // Sizes beyond the share's limit are refused before any row is read.
  if (w == 0 || h == 0 || w > static_cast<png_uint_32>(kShareMaxWidth) ||
      h > static_cast<png_uint_32>(kShareMaxHeight)) {
    out->width = static_cast<int32_t>(std::min<png_uint_32>(w, 1u << 30));
    out->height = static_cast<int32_t>(std::min<png_uint_32>(h, 1u << 30));
    out->bgra.clear();
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
  }
  // These settings bring every PNG colour type to 8-bit blue, green, red, alpha: palettes and low
  // depths are expanded, 16-bit samples cut to 8, grey spread over three channels, and opaque
  // alpha added where the file has none. They take effect in png_read_update_info, so they must
  // stay before it and before the rows are read.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_bgr(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  out->Resize(static_cast<int32_t>(w), static_cast<int32_t>(h));
  rows->resize(h);
  // The row pointers lead straight into the picture's buffer, so it must have its final size
  // first. png_read_image needs them all at once, as an interlaced file visits each row several
  // times.
  for (png_uint_32 y = 0; y < h; ++y) (*rows)[y] = out->Pixel(0, static_cast<int32_t>(y));
  png_read_image(png, rows->data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

bool ReadPng(const std::string& path, ScreenPicture* out, std::string* error) {
  ScreenFile file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    *error = "cannot read " + path;
    return false;
  }
  std::vector<png_bytep> rows;
  if (!ReadPngRows(file.get(), out, &rows)) {
    *error = path + " is not a readable PNG file";
    return false;
  }
  if (out->bgra.empty()) {
    *error = path + " is " + std::to_string(out->width) + "x" + std::to_string(out->height) +
             ", above the share's limit of " + std::to_string(kShareMaxWidth) + "x" + std::to_string(kShareMaxHeight);
    return false;
  }
  return true;
}

// For a single write. The version below takes the RGB buffer from the caller, who can keep it to
// spare an allocation for each picture.
bool WriteScreenPng(const std::string& path, const ScreenPicture& picture, std::string* error) {
  std::vector<uint8_t> rgb;
  return WriteScreenPng(path, picture, &rgb, error);
}

bool WriteScreenPng(const std::string& path, const ScreenPicture& picture, std::vector<uint8_t>* rgbRows,
                    std::string* error) {
  std::vector<uint8_t>& rgb = *rgbRows;
  rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
  // The order turns from blue first to red first, and alpha is dropped.
  for (size_t i = 0; i * 3 < rgb.size(); ++i) {
    rgb[i * 3] = picture.bgra[i * 4 + 2];
    rgb[i * 3 + 1] = picture.bgra[i * 4 + 1];
    rgb[i * 3 + 2] = picture.bgra[i * 4];
  }
  // Written under another name and renamed when whole: a process killed
  // while it writes (a viewer killed with SIGKILL) leaves no cut PNG.
  const std::string part = path + ".part";
  std::string ignored;
  bool ok = WriteRgbPng(part, picture.width, picture.height, rgb, &ignored);
  // The part file lies beside the target, so the rename stays within one file system and replaces
  // an old picture in a single step. On failure the part file is removed.
  ok = ok && std::rename(part.c_str(), path.c_str()) == 0;
  if (!ok) {
    std::remove(part.c_str());
    *error = "cannot write " + path;
  }
  return ok;
}

// Loads every .png of a directory as one slide deck and stops at the first bad file. On false
// `slides` may still hold those loaded before it, so callers must go by the result.
bool LoadSlides(const std::string& dir, std::vector<ScreenPicture>* slides, std::string* error) {
  slides->clear();
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) {
    *error = "--slides " + dir + " is not a readable directory";
    return false;
  }
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    // The ending is matched by case, so "A.PNG" is passed over, and a file named just ".png" is
    // too short to count.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) names.push_back(name);
  }
  ::closedir(d);
  if (names.empty()) {
    *error = "--slides " + dir + " holds no .png file";
    return false;
  }
  // readdir gives no fixed order, so sorting makes the deck the same on each run. The order is by
  // bytes: "10.png" comes before "2.png", and numbered slides need leading zeros.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    ScreenPicture slide;
    if (!ReadPng(dir + "/" + name, &slide, error)) return false;
    if (slide.width < kShareMinWidth || slide.height < kShareMinHeight || slide.width % 2 != 0 ||
        slide.height % 2 != 0) {
      *error = dir + "/" + name + " is " + std::to_string(slide.width) + "x" + std::to_string(slide.height) +
               "; slides need even sides of at least " + std::to_string(kShareMinWidth) + "x" +
               std::to_string(kShareMinHeight);
      return false;
    }
    if (!slides->empty() && (slide.width != slides->front().width || slide.height != slides->front().height)) {
      *error = dir + "/" + name + " is " + std::to_string(slide.width) + "x" + std::to_string(slide.height) +
               ", the first slide " + std::to_string(slides->front().width) + "x" +
               std::to_string(slides->front().height) + ": slides must all have one size";
      return false;
    }
    slides->push_back(std::move(slide));
  }
  return true;
}

// Reads the whole file into memory before parsing. `out` is changed only once the header is
// accepted, so a false result leaves it as it was.
bool ReadBmp(const std::string& path, ScreenPicture* out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::vector<uint8_t> file;
  uint8_t chunk[65536];
  for (size_t got; (got = std::fread(chunk, 1, sizeof(chunk), f)) > 0;) file.insert(file.end(), chunk, chunk + got);
  std::fclose(f);
  // The picture codecs' reader finds the rows in the layout the conference
  // saves; sides above 8192 are not a picture of the conference's.
  platform::draw::BmpView view;
  if (platform::draw::ParseBmp(file.data(), file.size(), &view, platform::draw::BmpLayout::kRows32) !=
          platform::draw::kRasterOk ||
      view.width > 8192 || view.height > 8192) {
    return false;
  }
  out->Resize(view.width, view.height);
  platform::draw::CopyBmpRows(view, platform::draw::BmpRowFormat::kStored, false, false, out->bgra.data(),
                              static_cast<size_t>(view.width) * 4);
  for (int32_t y = 0; y < view.height; ++y) {
    // The file's fourth byte is not used as alpha; each pixel is made opaque.
    for (int32_t x = 0; x < view.width; ++x) out->Pixel(x, y)[3] = 255;
  }
  return true;
}

// Marks in white the pixels where `annotated` differs from `pushed`, dropping specks. Alpha is not
// compared, and a difference equal to `threshold` does not count.
ScreenPicture AnnotationMask(const ScreenPicture& annotated, const ScreenPicture& pushed, int threshold) {
  ScreenPicture mask;
  mask.Resize(annotated.width, annotated.height);
  if (annotated.width != pushed.width || annotated.height != pushed.height) return mask;
  const int32_t w = annotated.width, h = annotated.height;
  // The flags are kept apart from the mask because the second pass needs each neighbour's own
  // result, not one already filtered.
  std::vector<uint8_t> differs(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* a = annotated.Pixel(x, y);
      const uint8_t* p = pushed.Pixel(x, y);
      int most = 0;
      for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(a[c] - p[c]));
      differs[static_cast<size_t>(y) * w + x] = most > threshold ? 1 : 0;
    }
  }
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      int around = 0;
      for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
          const int32_t ax = x + dx, ay = y + dy;
          if (ax >= 0 && ay >= 0 && ax < w && ay < h) around += differs[static_cast<size_t>(ay) * w + ax];
        }
      }
      uint8_t* m = mask.Pixel(x, y);
      // A pixel stays when it and its neighbours make at least 5 of the 9. A line one pixel wide
      // reaches only 3 and vanishes, one two pixels wide reaches 6 and stays, and the outer corner
      // of a solid block has 4 and is rounded off. Places outside the picture count as unchanged.
      const uint8_t v = differs[static_cast<size_t>(y) * w + x] != 0 && around >= 5 ? 255 : 0;
      m[0] = m[1] = m[2] = v;
      m[3] = 255;
    }
  }
  return mask;
}

}  // namespace loopback
