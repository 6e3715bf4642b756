/*
 * Converts between stored BMP, PNG and JPEG bytes and plain pixel rows. On the way in, the leading
 * bytes pick a decoder, which reads the header, checks the decoded size against one common limit,
 * then allocates and fills a top-down BGRA raster; an error return leaves the caller's raster
 * unchanged. BMP goes through a view: ParseBmp checks offsets and sizes once, and the row copiers
 * index without checking again, so they need a view from a successful parse. On the way out, the
 * encoders share one check of the rows and append to the caller's vector.
 */
#include "platform/draw/raster_image.h"

#include <cstdio>
#include <cstring>

#include <png.h>
#include <turbojpeg.h>

#include "platform/draw/jpeg_decoder.h"

namespace platform {
namespace draw {
namespace {

constexpr size_t kFileHeaderBytes = kBmpFileHeaderBytes;
constexpr uint32_t kInfoHeaderBytes = kBmpInfoHeaderBytes;
// Three 32-bit masks: red, green, blue.
constexpr uint32_t kMaskBytes = 12;

// Each byte is widened to unsigned before the shift; as a promoted int, a top byte of 0x80 or more
// shifted by 24 would run into the sign bit.
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

bool SupportedBitCount(uint32_t bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Scales a masked channel to 8 bits by its own width.
uint8_t MaskChannel(uint32_t value, uint32_t mask) {
  // An empty mask has no lowest set bit, so the search for the shift below would not end properly.
  if (mask == 0) return 0;
  uint32_t shift = 0;
  while (((mask >> shift) & 1u) == 0) ++shift;
  // The field is the channel's largest value, assuming the mask's bits are contiguous: 0x7C00
  // gives shift 10 and field 31, so a stored 16 becomes 16 * 255 / 31 = 131, and 31 becomes 255.
  uint32_t field = mask >> shift;
  uint32_t v = (value & mask) >> shift;
  // The product needs 64 bits because a wide mask can leave v near 2^32.
  return static_cast<uint8_t>(static_cast<uint64_t>(v) * 255u / field);
}

// Counts four bytes per pixel, the decoded size, whatever the stored depth. A picture of exactly
// the limit passes: 3620 x 3620 takes 52417600 bytes and fits, 3621 x 3621 takes 52446564 and does
// not. Dimensions below 2^31 cannot overflow the 64-bit product.
int32_t CheckRasterSize(uint64_t width, uint64_t height) {
  if (width == 0 || height == 0) return kRasterMalformed;
  if (width * height * 4 > kMaxRasterBytes) return kRasterTooLarge;
  return kRasterOk;
}

}  // namespace

PictureFormat DetectPictureFormat(const uint8_t* data, size_t length) {
  if (data == nullptr) return PictureFormat::kUnknown;
  if (length >= 2 && data[0] == 'B' && data[1] == 'M') return PictureFormat::kBmp;
  // A bare information header has no signature, so its leading size field, 40, serves as one.
  if (length >= 4 && Le32(data) == kInfoHeaderBytes) return PictureFormat::kBmp;
  if (length >= 4 && data[0] == 0x89 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G') {
    return PictureFormat::kPng;
  }
  // The start-of-image marker and the 0xFF that opens the next marker.
  if (length >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
    return PictureFormat::kJpeg;
  }
  return PictureFormat::kUnknown;
}

// Fields are assembled from bytes at fixed offsets, so the host's alignment, struct padding and
// byte order play no part.
bool ReadBmpFileHeader(const uint8_t* data, size_t length, BmpFileHeader* out) {
  if (data == nullptr || out == nullptr || length < kFileHeaderBytes) return false;
  out->type = Le16(data);
  out->file_size = Le32(data + 2);
  out->reserved1 = Le16(data + 6);
  out->reserved2 = Le16(data + 8);
  out->pixel_offset = Le32(data + 10);
  return true;
}

bool ReadBmpInfoHeader(const uint8_t* data, size_t length, BmpInfoHeader* out) {
  if (data == nullptr || out == nullptr || length < kInfoHeaderBytes) return false;
  out->info_size = Le32(data);
  out->width = Le32(data + 4);
  out->height = Le32(data + 8);
  out->planes = Le16(data + 12);
  out->bit_count = Le16(data + 14);
  out->compression = Le32(data + 16);
  out->image_size = Le32(data + 20);
  out->x_pels_per_meter = Le32(data + 24);
  out->y_pels_per_meter = Le32(data + 28);
  out->colors_used = Le32(data + 32);
  out->colors_important = Le32(data + 36);
  return true;
}

namespace {

// The fixed layouts: only the size, the bit count and (kRows32) the type
// and pixel offset are read.
int32_t ParseFixedBmp(const uint8_t* data, size_t length, BmpLayout layout, BmpView* view) {
  const bool rows32 = layout == BmpLayout::kRows32;
  BmpFileHeader file;
  BmpInfoHeader header;
  // The length test comes first, so the subtraction in the second read cannot wrap.
  if (length < kFileHeaderBytes + kInfoHeaderBytes || !ReadBmpFileHeader(data, length, &file) ||
      !ReadBmpInfoHeader(data + kFileHeaderBytes, length - kFileHeaderBytes, &header)) {
    return kRasterMalformed;
  }
  if (rows32 && (data[0] != 'B' || data[1] != 'M')) return kRasterMalformed;
  const int32_t width = static_cast<int32_t>(header.width);
  const int32_t stored_height = static_cast<int32_t>(header.height);
  // INT32_MIN cannot be negated in 32 bits. It is left negative here and refused by the height
  // test below, as is any negative height in the packed layout.
  const bool top_down = rows32 && stored_height < 0 && stored_height != INT32_MIN;
  const int32_t height = top_down ? -stored_height : stored_height;
  if (width <= 0 || height <= 0) return kRasterMalformed;
  const uint32_t bits = rows32 ? 32 : 24;
  if (header.bit_count != bits) return kRasterUnsupported;
  // No rounding to 4 bytes: a packed picture 3 pixels wide and 2 high has rows of 9 bytes and
  // needs 54 + 18 = 72 bytes in all.
  const uint64_t stride = static_cast<uint64_t>(width) * (bits / 8);
  const uint64_t pixel_at = rows32 ? file.pixel_offset : kFileHeaderBytes + kInfoHeaderBytes;
  // The offset is tested first so that length - pixel_at cannot wrap. The product stays within 64
  // bits, as both dimensions are below 2^31.
  if (pixel_at > length || stride * static_cast<uint64_t>(height) > length - pixel_at) {
    return kRasterMalformed;
  }
  // Compression, palette and masks keep the defaults ParseBmp has just set, so the row converter
  // treats these pixels as plain.
  view->width = width;
  view->height = height;
  view->top_down = top_down;
  view->bit_count = static_cast<int32_t>(bits);
  view->colors_used = header.colors_used;
  view->pixels = data + pixel_at;
  view->stride = static_cast<size_t>(stride);
  return kRasterOk;
}

}  // namespace

int32_t ParseBmp(const uint8_t* data, size_t length, BmpView* view, BmpLayout layout) {
  if (data == nullptr || view == nullptr) return kRasterBadArgument;
  *view = BmpView();
  // The view has been reset by now, so nothing of an earlier parse survives. A later error can
  // leave masks or a palette in it, but the pixel pointer is set only on success.
  if (layout != BmpLayout::kStandard) return ParseFixedBmp(data, length, layout, view);
  size_t header_at = 0;
  bool file = length >= 2 && data[0] == 'B' && data[1] == 'M';
  if (file) header_at = kFileHeaderBytes;
  BmpInfoHeader header;
  if (length < header_at || !ReadBmpInfoHeader(data + header_at, length - header_at, &header)) {
    return kRasterMalformed;
  }
  uint32_t info_size = header.info_size;
  // The header may be longer than 40 bytes but must lie wholly inside the data; the read above has
  // already ruled out a wrap in the subtraction.
  if (info_size < kInfoHeaderBytes || info_size > length - header_at) return kRasterMalformed;
  int32_t width = static_cast<int32_t>(header.width);
  int32_t height = static_cast<int32_t>(header.height);
  uint32_t bits = header.bit_count;
  uint32_t compression = header.compression;
  uint32_t colors_used = header.colors_used;
  // A negative height means rows stored top first. INT32_MIN is refused because its magnitude does
  // not fit the view's positive 32-bit height.
  if (width <= 0 || height == 0 || height == INT32_MIN) return kRasterMalformed;
  if (!SupportedBitCount(bits)) return kRasterUnsupported;
  // Only plain pixels, or bit fields at the two depths that can carry them; run-length and
  // embedded codec pictures end here.
  if (compression != 0 && !(compression == 3 && (bits == 16 || bits == 32))) {
    return kRasterUnsupported;
  }

  // The cursor moves past the header, then any separate masks, then the palette. It ends at the
  // first byte where pixels may begin.
  uint64_t cursor = header_at + static_cast<uint64_t>(info_size);
  if (compression == 3) {
    // The masks follow the header word for word (inside larger headers).
    uint64_t masks_at = header_at + kInfoHeaderBytes;
    if (masks_at + kMaskBytes > length) return kRasterMalformed;
    for (int i = 0; i < 3; ++i) view->masks[i] = Le32(data + masks_at + 4 * i);
    if (view->masks[0] == 0 || view->masks[1] == 0 || view->masks[2] == 0) {
      return kRasterMalformed;
    }
    // With a 40-byte header the masks are 12 extra bytes after it, so in a file the cursor goes
    // from 54 to 66. A larger header already counts them in its own size.
    if (info_size == kInfoHeaderBytes) cursor += kMaskBytes;
  }
  uint64_t entries = colors_used;
  if (bits <= 8) {
    // An indexed picture with a zero count has the full palette: 16 entries, or 64 bytes, at 4
    // bits. More entries than the index can address are refused.
    uint64_t full = 1ull << bits;
    if (entries == 0) entries = full;
    if (entries > full) return kRasterMalformed;
  } else if (compression == 3) {
    // With bit fields the colour count is ignored and no palette is skipped. Plain 16-, 24- and
    // 32-bit pictures may still carry a colour table, which is stepped over below.
    entries = 0;
  }
  if (entries > 0) {
    // The stored count can be any 32-bit value; in 64 bits, four times that cannot wrap past this
    // test.
    if (cursor + entries * 4 > length) return kRasterMalformed;
    view->palette = data + cursor;
    view->palette_entries = static_cast<int32_t>(entries);
    cursor += entries * 4;
  }
  uint64_t pixel_at = cursor;
  BmpFileHeader file_header;
  if (file && ReadBmpFileHeader(data, length, &file_header)) {
    pixel_at = file_header.pixel_offset;
    // The file header may leave a gap before the pixels, but may not point them back into the
    // headers, masks or palette. A bare header has no offset, so its pixels start at the cursor.
    if (pixel_at < cursor) return kRasterMalformed;
  }
  // Rounds the row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
  // words, so 16 bytes for 15 used.
  uint64_t stride = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
  // Widened before negating, so the change of sign cannot overflow.
  uint64_t rows = height < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(height))
                             : static_cast<uint64_t>(height);
  // The decoded size matters most at low depths: a 1-bit picture of 8192 x 8192 stores 8 MiB but
  // would decode to 256 MiB, and is refused.
  if (stride * rows > kMaxRasterBytes || CheckRasterSize(width, rows) != kRasterOk) {
    return kRasterTooLarge;
  }
  if (pixel_at > length || stride * rows > length - pixel_at) return kRasterMalformed;

  view->width = width;
  // The view's height is the magnitude; the direction lives in top_down alone, and PictureRow
  // depends on that split.
  view->height = static_cast<int32_t>(rows);
  view->top_down = height < 0;
  view->bit_count = static_cast<int32_t>(bits);
  view->compression = static_cast<int32_t>(compression);
  view->colors_used = colors_used;
  view->pixels = data + pixel_at;
  view->stride = static_cast<size_t>(stride);
  return kRasterOk;
}

namespace {

// Writes width * 4 bytes to `out`. Alpha starts at 255 for each pixel, and only the plain 32-bit
// case can replace it.
void BmpRowToBgra(const BmpView& view, int32_t y, uint8_t* out, bool keep_alpha) {
  const uint8_t* row = view.PictureRow(y);
  for (int32_t x = 0; x < view.width; ++x) {
    uint8_t* px = out + 4 * x;
    px[3] = 255;
    switch (view.bit_count) {
      case 1:
      case 4:
      case 8: {
        uint32_t index;
        if (view.bit_count == 8) {
          index = row[x];
        } else if (view.bit_count == 4) {
          // The left pixel of a pair sits in the high four bits: x = 4 takes the high half of byte
          // 2, x = 5 the low half.
          index = (row[x / 2] >> ((x & 1) ? 0 : 4)) & 0x0F;
        } else {
          // The leftmost pixel is the top bit: x = 10 reads byte 1, shifted right by 5.
          index = (row[x / 8] >> (7 - (x & 7))) & 1;
        }
        if (view.palette == nullptr || view.palette_entries == 0) {
          px[0] = px[1] = px[2] = 0;
          break;
        }
        // A short palette is legal, so an index can point past its end. It is clamped to the last
        // entry: with 3 entries, index 9 uses entry 2.
        if (index >= static_cast<uint32_t>(view.palette_entries)) {
          index = static_cast<uint32_t>(view.palette_entries - 1);
        }
        // Three bytes only: the entry's reserved fourth byte must not overwrite the alpha.
        std::memcpy(px, view.palette + 4 * index, 3);
        break;
      }
      case 16: {
        uint32_t v = Le16(row + 2 * x);
        if (view.compression == 3) {
          px[2] = MaskChannel(v, view.masks[0]);
          px[1] = MaskChannel(v, view.masks[1]);
          px[0] = MaskChannel(v, view.masks[2]);
        } else {
          // Plain 16-bit pixels are 5-5-5 with the top bit unused.
          px[2] = MaskChannel(v, 0x7C00);
          px[1] = MaskChannel(v, 0x03E0);
          px[0] = MaskChannel(v, 0x001F);
        }
        break;
      }
      case 24:
        std::memcpy(px, row + 3 * x, 3);
        break;
      default: {  // 32
        const uint8_t* s = row + 4 * x;
        // Bit-field pixels stay opaque whatever keep_alpha says, since the view holds no alpha
        // mask.
        if (view.compression == 3) {
          uint32_t v = Le32(s);
          px[2] = MaskChannel(v, view.masks[0]);
          px[1] = MaskChannel(v, view.masks[1]);
          px[0] = MaskChannel(v, view.masks[2]);
        } else {
          std::memcpy(px, s, 3);
          if (keep_alpha) px[3] = s[3];
        }
        break;
      }
    }
  }
}

}  // namespace

void CopyBmpRows(const BmpView& view, BmpRowFormat format, bool keep_alpha, bool bottom_first,
                 uint8_t* out, size_t out_stride) {
  for (int32_t y = 0; y < view.height; ++y) {
    // PictureRow has already undone the stored order, so this flip concerns the output alone: with
    // 3 rows and bottom_first, picture row 0 lands in output row 2.
    uint8_t* row = out + out_stride * static_cast<size_t>(bottom_first ? view.height - 1 - y : y);
    if (format == BmpRowFormat::kBgra) {
      BmpRowToBgra(view, y, row, keep_alpha);
    } else {
      // Copies the row's padding too, so out_stride must not be less than the view's stride.
      std::memcpy(row, view.PictureRow(y), view.stride);
    }
  }
}

int32_t DecodeBmp(const uint8_t* data, size_t length, Raster* out) {
  if (out == nullptr) return kRasterBadArgument;
  BmpView view;
  int32_t rc = ParseBmp(data, length, &view);
  if (rc != kRasterOk) return rc;
  // A 32-bit plain picture whose fourth bytes are all zero carries no
  // alpha (the byte is "reserved"): it is shown opaque.
  bool keep_alpha = false;
  if (view.bit_count == 32 && view.compression == 0) {
    // One nonzero fourth byte anywhere settles it, and both loops stop there.
    for (int32_t y = 0; y < view.height && !keep_alpha; ++y) {
      const uint8_t* row = view.PictureRow(y);
      for (int32_t x = 0; x < view.width; ++x) {
        if (row[4 * x + 3] != 0) {
          keep_alpha = true;
          break;
        }
      }
    }
  }
  out->width = view.width;
  out->height = view.height;
  // ParseBmp's standard layout has already held this size to kMaxRasterBytes.
  out->pixels.assign(static_cast<size_t>(view.width) * view.height * 4, 0);
  CopyBmpRows(view, BmpRowFormat::kBgra, keep_alpha, false, out->pixels.data(),
              static_cast<size_t>(view.width) * 4);
  return kRasterOk;
}

int32_t DecodePng(const uint8_t* data, size_t length, Raster* out) {
  if (data == nullptr || length == 0 || out == nullptr) return kRasterBadArgument;
  png_image image;
  // libpng's simplified interface requires a zeroed record with the version set before the first
  // call.
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, data, length) == 0) {
    png_image_free(&image);
    return kRasterMalformed;
  }
  // Only the header has been read so far, so an oversized picture is turned away before its pixel
  // buffer exists.
  int32_t rc = CheckRasterSize(image.width, image.height);
  if (rc != kRasterOk) {
    png_image_free(&image);
    return rc;
  }
  // Set after the begin call, which stores the file's own format here. PNG_IMAGE_SIZE below
  // depends on it, and libpng converts to it while reading.
  image.format = PNG_FORMAT_BGRA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return kRasterCodecError;
  }
  // A finished read has already released libpng's state, so this path needs no png_image_free.
  out->width = static_cast<int32_t>(image.width);
  out->height = static_cast<int32_t>(image.height);
  out->pixels.swap(pixels);
  return kRasterOk;
}

namespace {

// The sampling layouts whole pictures are decoded from: grey; luma sampled
// 1x1, 2x1, 2x2, 1x2 or 4x1 against chroma 1x1; every component sampled
// alike; luma 2x2 against chroma 1x2 or 2x1 (the 4:2:2 and 4:4:0 shapes
// written another way). A fourth component (CMYK, YCCK) is sampled like
// luma. Other layouts are refused as malformed.
bool KnownJpegSampling(const JpegInfo& info) {
  if (info.components == 1 && info.color_space == JCS_GRAYSCALE) return true;
  const bool four = info.color_space == JCS_CMYK || info.color_space == JCS_YCCK;
  if (info.components != 3 && !(four && info.components == 4)) return false;
  const int32_t lh = info.h_samp[0];
  const int32_t lv = info.v_samp[0];
  // This fourth component exists only in four-component pictures, hence the guard.
  if (four && (info.h_samp[3] != lh || info.v_samp[3] != lv)) return false;
  const int32_t ch = info.h_samp[1];
  const int32_t cv = info.v_samp[1];
  // Both chroma components have to agree, so from here on the first one stands for both.
  if (info.h_samp[2] != ch || info.v_samp[2] != cv) return false;
  // Equal factors mean no subsampling, whatever their value: 2x2 throughout is the same as 1x1
  // throughout.
  if (ch == lh && cv == lv) return true;
  if (ch == 1 && cv == 1) {
    return (lh == 2 && (lv == 1 || lv == 2)) || (lh == 1 && lv == 2) || (lh == 4 && lv == 1);
  }
  return lh == 2 && lv == 2 && ((ch == 1 && cv == 2) || (ch == 2 && cv == 1));
}

// A progressive picture of more scans is refused while it is decoded.
constexpr int32_t kJpegMaxScans = 500;

}  // namespace

int32_t DecodeJpeg(const uint8_t* data, size_t length, Raster* out) {
  if (data == nullptr || length == 0 || out == nullptr) return kRasterBadArgument;
  if (length > 0xFFFFFFFFul) return kRasterTooLarge;
  JpegDecoder decoder;
  JpegDecodeOptions options;
  // A progressive picture of thousands of scans costs minutes to decode.
  options.max_scans = kJpegMaxScans;
  JpegInfo info;
  // ReadHeader has to run first, as it fills the info that the sampling check reads. Failures up
  // to here count as malformed, later ones as codec errors.
  if (decoder.ReadHeader(data, length, options, &info) != kRasterOk || !KnownJpegSampling(info)) {
    return kRasterMalformed;
  }
  // Checked from the header, before decoding starts and before the pixel buffer is allocated.
  const int32_t rc = CheckRasterSize(static_cast<uint64_t>(info.width), static_cast<uint64_t>(info.height));
  if (rc != kRasterOk) return rc;
  // A damaged but decodable picture (a warning) is shown as far as it goes.
  JpegOutput output;
  if (decoder.Start(JpegPixels::kBgra, 1, &output) != kRasterOk) return kRasterCodecError;
  // The buffer takes its size from what Start reports, not from the header's dimensions.
  std::vector<uint8_t> pixels(output.bytes);
  if (decoder.Read(pixels.data(), pixels.size()) != kRasterOk) return kRasterCodecError;
  out->width = output.width;
  out->height = output.height;
  out->pixels.swap(pixels);
  return kRasterOk;
}

int32_t DecodePicture(const uint8_t* data, size_t length, Raster* out) {
  // Null data is detected as unknown, so it returns kRasterUnsupported here, whereas the single
  // decoders return kRasterBadArgument.
  switch (DetectPictureFormat(data, length)) {
    case PictureFormat::kBmp:
      return DecodeBmp(data, length, out);
    case PictureFormat::kPng:
      return DecodePng(data, length, out);
    case PictureFormat::kJpeg:
      return DecodeJpeg(data, length, out);
    default:
      return kRasterUnsupported;
  }
}

namespace {

// The sign tests come before the casts, which would turn a negative width into a huge one. The
// size limit counts four bytes per pixel even for three channels, so every encoder accepts at most
// 13107200 pixels.
bool RowsUsable(const PixelRows& rows) {
  return rows.data != nullptr && rows.width > 0 && rows.height > 0 &&
         (rows.channels == 3 || rows.channels == 4) &&
         rows.stride >= static_cast<size_t>(rows.width) * rows.channels &&
         static_cast<uint64_t>(rows.width) * rows.height * 4 <= kMaxRasterBytes;
}

}  // namespace

int32_t EncodePng(const PixelRows& rows, std::vector<uint8_t>* out, PngEffort effort) {
  if (!RowsUsable(rows) || out == nullptr) return kRasterBadArgument;
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(rows.width);
  image.height = static_cast<png_uint_32>(rows.height);
  if (rows.rgb_order) {
    image.format = rows.channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  } else {
    image.format = rows.channels == 4 ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
  }
  if (effort == PngEffort::kFastest) image.flags |= PNG_IMAGE_FLAG_FAST;
  // A negative stride tells libpng that the first row given is the bottom.
  png_int_32 stride = static_cast<png_int_32>(rows.stride);
  if (rows.bottom_up) stride = -stride;
  png_alloc_size_t size = 0;
  // With a null buffer libpng only reports the size needed. The second call must get the same
  // image settings, rows and stride for that size to hold.
  if (png_image_write_to_memory(&image, nullptr, &size, 0, rows.data, stride, nullptr) == 0) {
    png_image_free(&image);
    return kRasterCodecError;
  }
  // The PNG goes after whatever the vector already holds, and a failed write cuts the vector back
  // to this length.
  size_t at = out->size();
  out->resize(at + size);
  if (png_image_write_to_memory(&image, out->data() + at, &size, 0, rows.data, stride,
                                nullptr) == 0) {
    png_image_free(&image);
    out->resize(at);
    return kRasterCodecError;
  }
  // Trims to the byte count reported by the write itself.
  out->resize(at + size);
  return kRasterOk;
}

int32_t WritePngFile(const char* path, const PixelRows& rows, PngEffort effort) {
  if (path == nullptr) return kRasterBadArgument;
  std::vector<uint8_t> png;
  // Encoding finishes in memory before the file is opened, so refused rows leave an existing file
  // at `path` alone.
  const int32_t rc = EncodePng(rows, &png, effort);
  if (rc != kRasterOk) return rc;
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return kRasterCreateFailed;
  const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  // Closed even after a short write. fclose flushes the last buffered bytes, so a full disk may
  // show up only here, and its result counts as much as fwrite's.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    std::remove(path);
    return kRasterWriteFailed;
  }
  return kRasterOk;
}

int32_t EncodeJpeg(const PixelRows& rows, int32_t quality, std::vector<uint8_t>* out) {
  if (!RowsUsable(rows) || out == nullptr || quality < 1 || quality > 100) {
    return kRasterBadArgument;
  }
  tjhandle handle = tjInitCompress();
  if (handle == nullptr) return kRasterCodecError;
  // A null pointer makes TurboJPEG allocate the output itself, which is why it has to be released
  // with tjFree.
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  int flags = rows.bottom_up ? TJFLAG_BOTTOMUP : 0;
  int rc = tjCompress2(handle, rows.data, rows.width, static_cast<int>(rows.stride), rows.height,
                       rows.channels == 4 ? TJPF_BGRX : TJPF_BGR, &jpeg, &size, TJSAMP_420,
                       quality, flags);
  // Copied out before the buffer is freed; on failure the vector is not touched.
  if (rc == 0) out->insert(out->end(), jpeg, jpeg + size);
  tjFree(jpeg);
  tjDestroy(handle);
  return rc == 0 ? kRasterOk : kRasterCodecError;
}

int32_t EncodeBmp(const PixelRows& rows, std::vector<uint8_t>* out) {
  if (!RowsUsable(rows) || out == nullptr) return kRasterBadArgument;
  // The same rounding to 4 bytes as in ParseBmp.
  size_t stride = (static_cast<size_t>(rows.width) * rows.channels * 8 + 31) / 32 * 4;
  size_t pixel_bytes = stride * rows.height;
  size_t at = out->size();
  // New bytes are zero, which supplies the row padding and the header fields not written below:
  // reserved words, compression, resolution and colour counts.
  out->resize(at + kFileHeaderBytes + kInfoHeaderBytes + pixel_bytes, 0);
  // Taken after the resize, which may move the vector's storage.
  uint8_t* p = out->data() + at;
  p[0] = 'B';
  p[1] = 'M';
  Put32(p + 2, static_cast<uint32_t>(kFileHeaderBytes + kInfoHeaderBytes + pixel_bytes));
  Put32(p + 10, kFileHeaderBytes + kInfoHeaderBytes);
  uint8_t* info = p + kFileHeaderBytes;
  Put32(info, kInfoHeaderBytes);
  Put32(info + 4, static_cast<uint32_t>(rows.width));
  // A positive height declares the rows bottom-up, the order in which the loop below stores them.
  Put32(info + 8, static_cast<uint32_t>(rows.height));
  Put16(info + 12, 1);
  Put16(info + 14, static_cast<uint16_t>(rows.channels * 8));
  Put32(info + 20, static_cast<uint32_t>(pixel_bytes));
  uint8_t* pixels = info + kInfoHeaderBytes;
  for (int32_t r = 0; r < rows.height; ++r) {
    // Stored bottom-up: stored row r is picture row height - 1 - r.
    int32_t source = rows.bottom_up ? r : rows.height - 1 - r;
    // Copies the pixels only, not the source's own padding, so the padding of the stored row stays
    // zero.
    std::memcpy(pixels + stride * r, rows.data + rows.stride * source,
                static_cast<size_t>(rows.width) * rows.channels);
  }
  return kRasterOk;
}

// Not repeatable: a second call would multiply the colours by alpha again and darken translucent
// pixels.
void PremultiplyRaster(Raster* raster) {
  if (raster == nullptr) return;
  // Written as i + 3 < size so that an empty raster ends at once; size - 3 would wrap.
  for (size_t i = 0; i + 3 < raster->pixels.size(); i += 4) {
    uint32_t a = raster->pixels[i + 3];
    if (a == 255) continue;
    for (int c = 0; c < 3; ++c) {
      // Adding 127 rounds to the nearest value: colour 100 at alpha 130 gives 13127 / 255 = 51,
      // where plain division would give 50. Alpha 0 clears the colour.
      raster->pixels[i + c] = static_cast<uint8_t>((raster->pixels[i + c] * a + 127) / 255);
    }
  }
}

}  // namespace draw
}  // namespace platform
