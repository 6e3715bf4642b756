// Stand-in for the platform's image codecs (what ImageIO and the imported
// picture codecs do for the drawing surfaces and the device-independent
// image): our own BMP reader and writer, PNG through libpng, JPEG decoded by
// the tree's JPEG decoder (jpeg_decoder.h, libjpeg) and encoded through
// libjpeg-turbo's TurboJPEG 2.x interface.
//
// Received pictures are untrusted. Every decoder checks the announced size
// against kMaxRasterBytes before it allocates anything and reports a
// malformed picture with a result code; nothing here aborts or reads past the
// bytes it was given.
//
// A Raster holds 32-bit pixels in blue, green, red, alpha byte order, rows
// from the top of the picture down, no row padding. Whether the colour is
// premultiplied by alpha is the caller's business: decoders deliver straight
// (unpremultiplied) alpha, PremultiplyRaster converts for drawing.
// All functions are pure apart from their outputs; any thread may call them.
#ifndef PLATFORM_DRAW_RASTER_IMAGE_H
#define PLATFORM_DRAW_RASTER_IMAGE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {
namespace draw {

// Largest pixel block any decoder produces (50 MiB).
constexpr uint64_t kMaxRasterBytes = 52428800;

constexpr int32_t kRasterOk = 0;
constexpr int32_t kRasterBadArgument = -1;
constexpr int32_t kRasterMalformed = -2;  // header or data do not hold together
constexpr int32_t kRasterTooLarge = -3;   // announced size above kMaxRasterBytes
constexpr int32_t kRasterUnsupported = -4;
constexpr int32_t kRasterCodecError = -5;  // the codec library refused the data
constexpr int32_t kRasterCreateFailed = -6;  // a file could not be created
constexpr int32_t kRasterWriteFailed = -7;   // a file could not be written whole

enum class PictureFormat { kUnknown, kBmp, kPng, kJpeg };

struct Raster {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;  // width * height * 4 bytes, B G R A, top row first
  uint8_t* Row(int32_t y) { return pixels.data() + static_cast<size_t>(y) * width * 4; }
  const uint8_t* Row(int32_t y) const {
    return pixels.data() + static_cast<size_t>(y) * width * 4;
  }
};

// Recognised by the leading bytes only.
PictureFormat DetectPictureFormat(const uint8_t* data, size_t length);

// The fields of a BMP picture's two headers as stored (the 14-byte file
// header, then the 40-byte information header), little-endian, in host
// order; nothing checked but the length.
constexpr size_t kBmpFileHeaderBytes = 14;
constexpr size_t kBmpInfoHeaderBytes = 40;
struct BmpFileHeader {
  uint16_t type = 0;
  uint32_t file_size = 0;
  uint16_t reserved1 = 0;
  uint16_t reserved2 = 0;
  uint32_t pixel_offset = 0;
};
struct BmpInfoHeader {
  uint32_t info_size = 0;
  uint32_t width = 0;
  uint32_t height = 0;  // as stored: negative (top-down) heights read as huge ones
  uint16_t planes = 0;
  uint16_t bit_count = 0;
  uint32_t compression = 0;
  uint32_t image_size = 0;
  uint32_t x_pels_per_meter = 0;
  uint32_t y_pels_per_meter = 0;
  uint32_t colors_used = 0;
  uint32_t colors_important = 0;
};
// Read the header at `data` (kBmpFileHeaderBytes or kBmpInfoHeaderBytes
// there): false, `out` untouched, when `length` is shorter.
bool ReadBmpFileHeader(const uint8_t* data, size_t length, BmpFileHeader* out);
bool ReadBmpInfoHeader(const uint8_t* data, size_t length, BmpInfoHeader* out);

// A validated view of a BMP picture: a file ("BM" and the 14-byte file
// header) or a bare information header. Nothing is copied: the pointers lie
// inside the bytes given to ParseBmp.
struct BmpView {
  int32_t width = 0;
  int32_t height = 0;        // always positive
  bool top_down = false;     // the stored height was negative
  int32_t bit_count = 0;     // 1, 4, 8, 16, 24 or 32
  int32_t compression = 0;   // 0 plain, 3 bit fields
  uint32_t colors_used = 0;  // as stored
  const uint8_t* palette = nullptr;  // palette_entries x (B, G, R, reserved)
  int32_t palette_entries = 0;
  uint32_t masks[3] = {0, 0, 0};     // red, green, blue (compression 3)
  const uint8_t* pixels = nullptr;   // first stored row
  size_t stride = 0;                 // bytes per stored row (4-byte aligned)
  // Stored row holding picture row y (0 = top).
  const uint8_t* PictureRow(int32_t y) const {
    int32_t stored = top_down ? y : height - 1 - y;
    return pixels + static_cast<size_t>(stored) * stride;
  }
};

// The layouts ParseBmp reads.
enum class BmpLayout {
  // The format as its headers describe it: a file or a bare information
  // header, 1 to 32 bits, palettes and bit fields, rows padded to 4 bytes,
  // either row order, pixels where the file header says.
  kStandard,
  // What the capture's still pictures are written as: 24 bits, a 54-byte
  // header whose type, header size, compression and offset fields are not
  // read, rows of exactly width x 3 bytes (no padding) from byte 54, bottom
  // row first. A negative (top-down) height is malformed here.
  kPacked24,
  // What the data conference saves its pictures as: a file ("BM"), 32 bits,
  // rows of width x 4 bytes from the file header's pixel offset, either
  // row order; the header size, compression and palette fields are not
  // read (the rows are taken as B, G, R and a fourth byte).
  kRows32,
};

// kRasterOk with `view` filled, or an error: unsupported bit count or
// compression, a palette or pixel offset outside the data, pixel rows
// (computed in 64 bits) longer than the data or, for kStandard, above
// kMaxRasterBytes (the other layouts point into bytes already in memory and
// leave the size to the caller's limits).
int32_t ParseBmp(const uint8_t* data, size_t length, BmpView* view,
                 BmpLayout layout = BmpLayout::kStandard);

// What CopyBmpRows writes for each row.
enum class BmpRowFormat {
  kBgra,    // B, G, R, A per pixel (alpha 255; 32-bit plain pixels keep their
            // fourth byte as alpha only with `keep_alpha`)
  kStored,  // the stored row's `stride` bytes as they are
};
// Writes every row of the picture `view` shows into `out`, rows
// `out_stride` bytes apart (at least width x 4, or the view's stride),
// top row first, or bottom row first with `bottom_first`.
void CopyBmpRows(const BmpView& view, BmpRowFormat format, bool keep_alpha, bool bottom_first,
                 uint8_t* out, size_t out_stride);

int32_t DecodeBmp(const uint8_t* data, size_t length, Raster* out);
int32_t DecodePng(const uint8_t* data, size_t length, Raster* out);
int32_t DecodeJpeg(const uint8_t* data, size_t length, Raster* out);
// Any of the three, chosen by DetectPictureFormat (kRasterUnsupported else).
int32_t DecodePicture(const uint8_t* data, size_t length, Raster* out);

// Encoders take rows of `channels` bytes (3: B G R, 4: B G R A straight
// alpha; R G B and R G B A with `rgb_order`) with `stride` bytes between
// rows; `bottom_up` when the first row given is the bottom of the picture.
// They append to `out`.
struct PixelRows {
  const uint8_t* data = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t channels = 4;
  size_t stride = 0;
  bool bottom_up = false;
  bool rgb_order = false;
};
// What a PNG writer favours: the smallest file, or speed (a writer of one
// file per rendered frame).
enum class PngEffort { kSmallest, kFastest };
int32_t EncodePng(const PixelRows& rows, std::vector<uint8_t>* out,
                  PngEffort effort = PngEffort::kSmallest);
// Writes `rows` as the PNG file `path` (created or replaced): kRasterOk,
// kRasterBadArgument, kRasterCodecError when libpng refused the rows,
// kRasterCreateFailed, or kRasterWriteFailed when the file could not be
// written whole (what was written is removed).
int32_t WritePngFile(const char* path, const PixelRows& rows, PngEffort effort = PngEffort::kSmallest);
// quality 1 to 100; 4:2:0 chroma.
int32_t EncodeJpeg(const PixelRows& rows, int32_t quality, std::vector<uint8_t>* out);
// A 24- or 32-bit bottom-up BMP file (channels decide the bit count).
int32_t EncodeBmp(const PixelRows& rows, std::vector<uint8_t>* out);

// Straight to premultiplied alpha, in place.
void PremultiplyRaster(Raster* raster);

}  // namespace draw
}  // namespace platform

#endif  // PLATFORM_DRAW_RASTER_IMAGE_H
