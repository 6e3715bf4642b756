// The sharer's screen in the data-conference mode and what the viewers
// compare against it. A screen picture is 32-bit BGRA in memory order B, G,
// R, A (what the conference's capture view takes at 32 bits a pixel), rows
// top-down without padding.
//
// The generated sequence looks like a desktop during a presentation: text
// pages, a document scrolling upwards, a slide change every 3 s and one
// second of black. Every picture carries its 16-bit frame number in the
// top-left corner as a grid of 16 x 16-pixel cells, each bit also stored
// inverted, so that a viewer can tell which pushed picture it drew, or that
// the corner is unreadable, after coding.
#ifndef EXAMPLES_LOOPBACK_CALL_CONF_SCREEN_H
#define EXAMPLES_LOOPBACK_CALL_CONF_SCREEN_H

#include <cstdint>
#include <string>
#include <vector>

namespace loopback {

struct ScreenPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bgra;

  void Resize(int32_t w, int32_t h) {
    width = w;
    height = h;
    bgra.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
  }
  uint8_t* Pixel(int32_t x, int32_t y) { return &bgra[(static_cast<size_t>(y) * width + x) * 4]; }
  const uint8_t* Pixel(int32_t x, int32_t y) const { return &bgra[(static_cast<size_t>(y) * width + x) * 4]; }
};

// A rectangle in pixels; empty when w or h is 0.
struct ScreenRect {
  int32_t x = 0, y = 0, w = 0, h = 0;
  bool Contains(int32_t px, int32_t py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// The stamp's cells and its area in the top-left corner.
constexpr int32_t kStampCell = 16;
constexpr int32_t kStampColumns = 8;
constexpr int32_t kStampRows = 4;  // two rows of the bits, two of the same bits inverted
constexpr int32_t kStampWidth = kStampCell * kStampColumns;
constexpr int32_t kStampHeight = kStampCell * kStampRows;

// Writes `number` into the picture's stamp area.
void WriteStamp(ScreenPicture* picture, uint16_t number);
// Reads the stamp: false when the corner does not hold a readable stamp
// (a cell too close to mid-grey, or a bit equal to its inverted copy).
bool ReadStamp(const ScreenPicture& picture, uint16_t* number);
// The same from `width` x `height` pixels of B, G, R, A bytes, rows one
// after another.
bool ReadStampBgra(const uint8_t* bgra, int32_t width, int32_t height, uint16_t* number);
// The same on a luma plane (a drawn I420 picture's Y).
bool ReadStampLuma(const uint8_t* luma, int32_t stride, int32_t width, int32_t height, uint16_t* number);

// The generated sequence: picture `n` of a `fps` pictures-a-second screen
// of width x height, the black second starting at `blackFromS`.
class ScreenSequence {
 public:
  ScreenSequence(int32_t width, int32_t height, int32_t fps, double blackFromS);
  // Draws picture `n` (stamped with n mod 65536) into *out.
  void Draw(uint32_t n, ScreenPicture* out);
  // Whether picture `n` falls in the black second.
  bool IsBlack(uint32_t n) const;

 private:
  void DrawPage(uint32_t seed, int32_t scroll, bool slide, ScreenPicture* out) const;

  int32_t width_, height_, fps_;
  double blackFromS_;
};

// The sharer's cursor: where its application reports it with picture `n`
// of a width x height screen at `fps` pictures a second, and its shape (the
// viewers' built-in shapes: 0 the arrow, 6 the hand). It sweeps the screen
// below the stamp, 1/80 of the width a picture across and 1/60 of the
// height down, turning at the edges, and changes shape every 3 s.
struct ScreenCursor {
  int32_t x = 0, y = 0, shape = 0;
};
ScreenCursor CursorAt(uint32_t n, int32_t width, int32_t height, int32_t fps);
// The pixels the viewers' shape covers around its hotspot (the arrow 12 x
// 20 from 1 below the hotspot, the hand 15 x 22 from 4 left and 1 above).
ScreenRect CursorBox(const ScreenCursor& cursor);
// Whether the drawn luma plane shows the cursor `cursor` (same size as the
// pushed luma plane, width x height): near the shape's box, the pixels
// that differ from the pushed picture by more than a coding error (at least
// kCursorLeast of them) fill that box, each side within a pixel. The
// cursor's white body on white paper, or its black outline on black, does
// not differ: the other part still marks the box.
constexpr int32_t kCursorLeast = 20;
bool CursorShown(const std::vector<uint8_t>& pushed, const uint8_t* drawn, int32_t width, int32_t height,
                 const ScreenCursor& cursor);

// The picture as I420 (planes Y, U, V back to back, BT.601 studio range,
// chroma the mean of each 2 x 2 block), what the capture view takes.
void ScreenToI420(const ScreenPicture& picture, std::vector<uint8_t>* i420);

// BT.601 studio-range luma of a picture, row by row.
void ScreenLuma(const ScreenPicture& picture, std::vector<uint8_t>* luma);

// Luma PSNR of `drawn` against `pushed` (same size) over every pixel
// outside `skip`; 99 dB when they agree exactly, 0 when the sizes differ
// or nothing is left to compare.
double LumaPsnrOutside(const ScreenPicture& pushed, const ScreenPicture& drawn, const ScreenRect& skip);
// The same of a drawn luma plane against the pushed picture's luma
// (ScreenLuma, width x height).
double LumaPsnrPlane(const std::vector<uint8_t>& pushed, int32_t width, int32_t height, const uint8_t* drawn,
                     int32_t stride, const ScreenRect& skip);

// PNG files: 8-bit RGB or RGBA in, RGB out. False with *error set.
bool ReadPng(const std::string& path, ScreenPicture* out, std::string* error);
bool WriteScreenPng(const std::string& path, const ScreenPicture& picture, std::string* error);
// The same through the caller's buffer for the 24-bit rows, kept by a
// caller that writes snapshots all along (re-sized only when the picture
// size changes).
bool WriteScreenPng(const std::string& path, const ScreenPicture& picture, std::vector<uint8_t>* rgb,
                    std::string* error);

// A 32-bit BMP file as the conference's components write it (bottom-up
// unless its height is negative), alpha made opaque. False for anything
// else (another depth, a size above 8192, a file cut short).
bool ReadBmp(const std::string& path, ScreenPicture* out);

// The pixels where `annotated` differs from `pushed` by more than
// `threshold` in a colour channel, with most of their 3 x 3 neighbourhood
// (at least 5 of 9), white on black: an annotation's strokes over a coded
// picture without its lone coding errors. The pictures must be of one size.
ScreenPicture AnnotationMask(const ScreenPicture& annotated, const ScreenPicture& pushed, int threshold);

// The slides of --slides: every *.png of `dir` in name order, all of one
// size within the share's limits. False with one line in *error naming the
// problem (a missing or unreadable folder, no PNG, a file that is not a
// PNG, sizes that differ, a size above the limit).
bool LoadSlides(const std::string& dir, std::vector<ScreenPicture>* slides, std::string* error);

}  // namespace loopback

#endif  // EXAMPLES_LOOPBACK_CALL_CONF_SCREEN_H
