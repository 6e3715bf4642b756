// The pictures of the built-in cursor shapes. Each shape is described by
// the set of its body pixels; the planes are derived from it: a body pixel
// takes the body colour, a pixel next to the body the outline colour, and
// every other pixel of the window stays transparent. The text cursor and
// the cross hair draw by inverting the screen instead.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "dataconf/screenshare/ss_cursor_bitmap.h"

namespace ss_cursor_shapes {

// The kinds are the four pairs of (AND, XOR) plane bits that Build writes: transparent is 1,0,
// black 0,0, white 0,1 and invert 1,1.
enum Kind { kTransparent, kBlack, kWhite, kInvert };
enum Style { kWhiteOnBlack, kBlackOnWhite, kInverted };

// Coordinates are relative to the shape's own window, with (0, 0) at its top left. ArrowWaitBody
// passes column -1 to HourglassBody, so a body function has to accept values outside the window.
typedef bool (*BodyFn)(int cx, int cy);

bool ArrowBody(int cx, int cy) {
  return (cy >= 1 && cy <= 15 && cx >= 1 && cx < cy && cx <= 10) || (cy >= 15 && cy <= 19 && cx >= 5 && cx <= 6);
}
bool IBeamBody(int cx, int cy) { return (cx == 3 && cy >= 1 && cy <= 14) || ((cy == 0 || cy == 15) && cx != 3); }
bool CrossBody(int cx, int cy) { return cx == 11 || cx == 12 || cy == 11 || cy == 12; }
// The half width shrinks towards the middle. Row 2 gives 1 + 17 / 4 = 5, columns 1 to 11; row 10
// gives 1 + 1 / 4 = 1, columns 5 to 7.
bool HourglassBody(int cx, int cy) {
  if (cy == 1 || cy == 20) return cx >= 1 && cx <= 11;
  if (cy < 2 || cy > 19) return false;
  const int half = 1 + std::abs(2 * cy - 21) / 4;
  return std::abs(cx - 6) <= half;
}
bool MoveBody(int cx, int cy) {
  const bool bar = (cx >= 9 && cx <= 11 && cy >= 2 && cy <= 18) || (cy >= 9 && cy <= 11 && cx >= 2 && cx <= 18);
  const int dx = std::abs(cx - 10), dy = std::abs(cy - 10);
  const bool heads = (dy >= 6 && dy <= 9 && dx <= 9 - dy) || (dx >= 6 && dx <= 9 && dy <= 9 - dx);
  return bar || heads;
}
bool HandBody(int cx, int cy) { return (cx >= 4 && cx <= 6 && cy >= 1 && cy <= 10) || (cx >= 2 && cx <= 14 && cy >= 9 && cy <= 20); }
// Squeezes the hourglass to half width by reading every second column: 13 to 20 map to -1, 1, 3
// and so on up to 13. The two outer columns miss the body and leave room for its outline.
bool ArrowWaitBody(int cx, int cy) { return ArrowBody(cx, cy) || (cx >= 13 && cx <= 20 && HourglassBody((cx - 13) * 2 - 1, cy)); }
bool DiagBody(int cx, int cy) {
  const bool line = std::abs(cx - cy) <= 1 && cx >= 1 && cx <= 13 && cy >= 1 && cy <= 13;
  const bool heads = (cx >= 1 && cy >= 1 && cx + cy <= 7) || (cx <= 13 && cy <= 13 && cx + cy >= 21);
  return line || heads;
}
// Reflects the columns of a 15 pixel wide window, so 1 and 13 change places and 7 stays.
bool DiagMirrorBody(int cx, int cy) { return DiagBody(14 - cx, cy); }
bool HorizontalBody(int cx, int cy) {
  const int d = std::abs(cy - 4);
  return (d == 0 && cx >= 1 && cx <= 19) || (cx >= 1 && cx <= 4 && d <= cx - 1) || (cx >= 16 && cx <= 19 && d <= 19 - cx);
}
bool VerticalBody(int cx, int cy) { return HorizontalBody(cy, cx); }
// The hook is a ring of radius 3 to 4 around (19, 5) without its lower left quarter.
bool HelpBody(int cx, int cy) {
  const int dx = cx - 19, dy = cy - 5, r2 = dx * dx + dy * dy;
  const bool hook = r2 >= 9 && r2 <= 16 && (cy <= 5 || cx >= 19);
  const bool stem = (cx == 19 || cx == 20) && cy >= 9 && cy <= 12;
  const bool dot = (cx == 19 || cx == 20) && (cy == 14 || cy == 15);
  return ArrowBody(cx, cy) || hook || stem || dot;
}
// The centre at 9.5 lies between two pixels, which keeps the ring symmetric in a window 20 pixels
// wide.
bool NoBody(int cx, int cy) {
  const float dx = cx - 9.5f, dy = cy - 9.5f;
  const float r = std::sqrt(dx * dx + dy * dy);
  return (r >= 6.0f && r <= 8.5f) || (std::abs(cx - cy) <= 1 && r < 8.5f);
}
bool UpBody(int cx, int cy) { return (cx == 4 && cy >= 1 && cy <= 17) || (cy >= 1 && cy <= 4 && std::abs(cx - 4) <= cy - 1); }

struct ShapeSpec {
  uint8_t w, h, hx, hy, col, row;
  BodyFn body;
  Style style;
};

// Index 0 the default arrow, then ids 2 to 14.
const ShapeSpec kSpecs[14] = {
    {12, 21, 0, 0, 10, 10, ArrowBody, kWhiteOnBlack},      {7, 16, 1, 7, 7, 2, IBeamBody, kInverted},
    {24, 24, 12, 12, 4, 4, CrossBody, kInverted},           {13, 22, 6, 10, 4, 0, HourglassBody, kWhiteOnBlack},
    {21, 21, 10, 10, 0, 0, MoveBody, kBlackOnWhite},         {17, 22, 5, 1, 5, 9, HandBody, kWhiteOnBlack},
    {22, 21, 0, 0, 10, 10, ArrowWaitBody, kWhiteOnBlack},   {15, 15, 7, 7, 3, 3, DiagBody, kBlackOnWhite},
    {15, 15, 8, 7, 3, 3, DiagMirrorBody, kBlackOnWhite},    {21, 9, 10, 4, 0, 6, HorizontalBody, kBlackOnWhite},
    {9, 21, 4, 10, 6, 0, VerticalBody, kBlackOnWhite},      {29, 22, 0, 0, 10, 10, HelpBody, kWhiteOnBlack},
    {20, 20, 9, 9, 1, 1, NoBody, kBlackOnWhite},            {9, 19, 4, 0, 6, 10, UpBody, kBlackOnWhite},
};

// The body test comes first, so an outline never covers a body pixel. In the default arrow, (0, 1)
// is no body pixel but touches (1, 2), which is, so it turns black. Neighbours outside the window
// are not asked, and inverted shapes get no outline.
Kind PixelKind(const ShapeSpec& s, int cx, int cy) {
  const bool body = s.body(cx, cy);
  if (s.style == kInverted) return body ? kInvert : kTransparent;
  if (body) return s.style == kWhiteOnBlack ? kWhite : kBlack;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const int nx = cx + dx, ny = cy + dy;
      if (nx >= 0 && ny >= 0 && nx < s.w && ny < s.h && s.body(nx, ny)) {
        return s.style == kWhiteOnBlack ? kBlack : kWhite;
      }
    }
  }
  return kTransparent;
}

SystemCursorShape Build(const ShapeSpec& s) {
  SystemCursorShape out;
  out.width = s.w;
  out.height = s.h;
  out.hotX = s.hx;
  out.hotY = s.hy;
  out.winCol = s.col;
  out.winRow = s.row;
  memset(out.andPlane, 0xFF, sizeof(out.andPlane));  // transparent everywhere
  memset(out.xorPlane, 0x00, sizeof(out.xorPlane));
  for (int cy = 0; cy < s.h; ++cy) {
    for (int cx = 0; cx < s.w; ++cx) {
      const int col = s.col + cx, row = s.row + cy;
      // Column 32 would otherwise land in the first byte of the next row, and row 32 behind the
      // 128 bytes of the plane.
      if (col >= 32 || row >= 32) continue;
      const Kind k = PixelKind(s, cx, cy);
      // Four bytes make a row. Pixel (1, 2) of the default arrow sits at column 11, row 12: byte
      // 49, bit 0x10.
      const int byte = row * 4 + col / 8;
      const uint8_t bit = static_cast<uint8_t>(0x80 >> (col % 8));
      const bool a = k == kTransparent || k == kInvert;
      const bool b = k == kWhite || k == kInvert;
      out.andPlane[byte] = static_cast<uint8_t>(a ? (out.andPlane[byte] | bit) : (out.andPlane[byte] & ~bit));
      out.xorPlane[byte] = static_cast<uint8_t>(b ? (out.xorPlane[byte] | bit) : (out.xorPlane[byte] & ~bit));
    }
  }
  return out;
}

struct ShapeTable {
  SystemCursorShape shapes[14];
  ShapeTable() {
    for (int i = 0; i < 14; ++i) shapes[i] = Build(kSpecs[i]);
  }
};

}  // namespace ss_cursor_shapes

// The table is built on the first call, which the language makes safe against concurrent first
// calls, and is never changed afterwards. The returned reference stays valid until the program
// ends.
const SystemCursorShape& SsSystemCursorShape(uint32_t shapeId) {
  static const ss_cursor_shapes::ShapeTable table;
  if (shapeId >= SS_CURSOR_SHAPE_FIRST_BUILTIN && shapeId <= SS_CURSOR_SHAPE_LAST_BUILTIN) {
    // The arrow holds index 0, so id 2 is entry 1 and id 14 is entry 13.
    return table.shapes[shapeId - 1];
  }
  return table.shapes[0];
}
