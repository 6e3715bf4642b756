/*
 * Carries pictures between archive bytes and the bottom-up rows of an image. A decoder pulls the
 * rest of the archive into memory, has the drawing layer parse it, and fills the image: through
 * Open with a rebuilt header for BMP, through Create and the line array for JPEG and PNG. JPEG and
 * PNG encoding builds the whole result in memory and touches the archive only after it succeeded,
 * while BMP goes out straight from the image's own blocks.
 */
#include "dataconf/docformat/mge_codecs.h"

#include <cstring>
#include <vector>

#include "platform/draw/raster_image.h"

namespace mge_codecs {
namespace {

using platform::draw::Raster;

// Stores the low byte first on every host and needs no alignment of p: 54 becomes 36 00 00 00 in
// hex.
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The bytes from the archive's position to its end.
bool ReadRest(CMufArchive* archive, std::vector<uint8_t>* bytes) {
  if (archive == nullptr) return false;
  uint32_t length = archive->GetLength();
  uint32_t position = archive->GetPosition();
  // The position is compared before the subtraction, so the unsigned difference cannot wrap. An
  // archive already at its end counts as a failure.
  if (position >= length || length - position > kMgeMaxEncodedBytes) return false;
  bytes->resize(length - position);
  // The second resize trims the buffer to what Read delivered, so a short read gives the parser
  // fewer bytes and not a tail of zeros.
  bytes->resize(archive->Read(bytes->data(), static_cast<uint32_t>(bytes->size())));
  return !bytes->empty();
}

// A decoded raster (top row first) into the image, bottom row first.
int32_t FillFromRaster(const Raster& raster, CMgeImage* image, bool keep_alpha) {
  const int32_t bits = keep_alpha ? 32 : 24;
  // Clean drops the old line array first; otherwise a failed allocation inside Create could leave
  // the test below looking at a stale one.
  image->Clean();
  image->Create(raster.width, raster.height, bits);
  uint8_t** rows = image->GetLineArray();
  // Create returns nothing, so a null line array is the only sign that the size was refused or
  // memory ran out.
  if (rows == nullptr) return kMgeNoMemory;
  for (int32_t y = 0; y < raster.height; ++y) {
    // With a height of 3, rows[0] takes raster row 2 and rows[2] takes raster row 0.
    const uint8_t* in = raster.Row(raster.height - 1 - y);
    uint8_t* out = rows[y];
    if (keep_alpha) {
      std::memcpy(out, in, static_cast<size_t>(raster.width) * 4);
    } else {
      // The raster holds four bytes a pixel; the fourth is dropped, and the row padding stays zero
      // from the allocation.
      for (int32_t x = 0; x < raster.width; ++x) std::memcpy(out + 3 * x, in + 4 * x, 3);
    }
  }
  return kMgeOk;
}

// Looks at bytes 3, 7, 11 and so on; a single value below 255 is enough to make the PNG decoder
// keep 32 bits.
bool HasTransparency(const Raster& raster) {
  for (size_t i = 3; i < raster.pixels.size(); i += 4) {
    if (raster.pixels[i] != 255) return true;
  }
  return false;
}

// The image as 24-bit rows in memory order (bottom row first).
bool Rows24(CMgeImage* image, std::vector<uint8_t>* rows, size_t* stride) {
  const int32_t w = image->GetWidth(), h = image->GetHeight();
  if (image->GetLineArray() == nullptr || w <= 0 || h <= 0) return false;
  *stride = static_cast<size_t>(MgeStride(w, 24));
  // Rows are padded to four bytes: 5 pixels need 15 bytes and get a stride of 16. Zeroing keeps
  // the padding defined, since GetLine24 does not write it here.
  rows->assign(*stride * h, 0);
  for (int32_t y = 0; y < h; ++y) {
    if (image->GetLine24(y, 0, rows->data() + *stride * y) == nullptr) return false;
  }
  return true;
}

// The caller must have checked the line array, which is read here without a test. Images with
// channel masks are turned away because their fourth byte need not be a channel of its own.
bool HasAlphaBytes(CMgeImage* image) {
  MgeBitmapInfoHeader* h = image->GetBitmapInfoHeader();
  if (h->biBitCount != 32 || h->biCompression != 0) return false;
  uint8_t** rows = image->GetLineArray();
  for (int32_t y = 0; y < h->biHeight; ++y) {
    for (int32_t x = 0; x < h->biWidth; ++x) {
      if (rows[y][4 * x + 3] != 0) return true;
    }
  }
  return false;
}

}  // namespace
}  // namespace mge_codecs

namespace mc = mge_codecs;

int32_t CMgeBMPDecoder::Do(CMufArchive* archive, CMgeImage* image) {
  if (image == nullptr) return kMgeBadArgument;
  std::vector<uint8_t> bytes;
  if (!mc::ReadRest(archive, &bytes)) return kMgeBadArgument;
  platform::draw::BmpView view;
  if (platform::draw::ParseBmp(bytes.data(), bytes.size(), &view) != 0) {
    return kMgeCodecFailed;
  }
  // The header is built afresh, so biSize is the 40 that Open demands whatever header the file
  // carried.
  MgeBitmapInfoHeader header{};
  header.biSize = 40;
  header.biWidth = view.width;
  header.biHeight = view.height;
  header.biPlanes = 1;
  header.biBitCount = static_cast<uint16_t>(view.bit_count);
  header.biCompression = static_cast<uint32_t>(view.compression);
  header.biSizeImage = static_cast<uint32_t>(view.stride * view.height);
  header.biClrUsed = view.colors_used;
  // An 8-bit file with 16 colours gets biClrUsed 16 here; left at 0 it would imply 256 entries.
  if (view.bit_count <= 8 && view.palette_entries != (1 << view.bit_count)) {
    header.biClrUsed = static_cast<uint32_t>(view.palette_entries);
  }
  // The image copies as many palette entries as its header implies (two
  // for every 1-bit picture, whatever the file stored) and biSizeImage
  // pixel bytes: both blocks are sized from that header, never from the
  // file alone. Entries the file does not hold stay black.
  const int32_t entries = MgePaletteEntries(header);
  if (entries < 0 || entries > 256) return kMgeCodecFailed;
  std::vector<uint8_t> bmi(40 + 4u * static_cast<uint32_t>(entries), 0);
  std::memcpy(bmi.data(), &header, sizeof(header));
  // With compression 3 the channel masks occupy the first three palette slots, which is where
  // GetLine24 looks for them.
  if (view.compression == 3) {
    for (int i = 0; i < 3 && i < entries; ++i) mc::Put32(bmi.data() + 40 + 4 * i, view.masks[i]);
  } else if (view.palette_entries > 0) {
    const int32_t kept = view.palette_entries < entries ? view.palette_entries : entries;
    std::memcpy(bmi.data() + 40, view.palette, 4u * static_cast<uint32_t>(kept));
  }
  // Stored bottom-up whatever the file's row order.
  std::vector<uint8_t> pixels(header.biSizeImage);
  platform::draw::CopyBmpRows(view, platform::draw::BmpRowFormat::kStored, false, true,
                              pixels.data(), view.stride);
  // Open copies both blocks, so these local buffers may go away on return.
  return image->Open(bmi.data(), pixels.data());
}

int32_t CMgeJpegDecoder::Do(CMufArchive* archive, CMgeImage* image) {
  if (image == nullptr) return kMgeBadArgument;
  std::vector<uint8_t> bytes;
  if (!mc::ReadRest(archive, &bytes)) return kMgeBadArgument;
  platform::draw::Raster raster;
  if (platform::draw::DecodeJpeg(bytes.data(), bytes.size(), &raster) != 0) {
    return kMgeCodecFailed;
  }
  return mc::FillFromRaster(raster, image, false);
}

int32_t CMgePNGDecoder::Do(CMufArchive* archive, CMgeImage* image) {
  if (image == nullptr) return kMgeBadArgument;
  std::vector<uint8_t> bytes;
  if (!mc::ReadRest(archive, &bytes)) return kMgeBadArgument;
  platform::draw::Raster raster;
  if (platform::draw::DecodePng(bytes.data(), bytes.size(), &raster) != 0) {
    return kMgeCodecFailed;
  }
  // An opaque PNG is stored with 24 bits, so only a picture with real transparency pays for the
  // fourth byte.
  return mc::FillFromRaster(raster, image, mc::HasTransparency(raster));
}

int32_t CMgeBMPEncoder::Do(CMufArchive* archive, CMgeImage* image) {
  if (archive == nullptr || image == nullptr || image->GetBits() == nullptr) {
    return kMgeBadArgument;
  }
  uint8_t* bmi = image->GetBitmapInfo();
  if (bmi == nullptr) return kMgeNoMemory;
  const uint32_t bmi_size = 40u + 4u * static_cast<uint32_t>(image->GetPaletteSize());
  const uint32_t pixels = image->GetImageSize();
  uint8_t file_header[14] = {'B', 'M'};
  // A 2 by 2 image of 24 bits without palette has 16 pixel bytes: the file size is 14 + 40 + 16 =
  // 70 and the pixels start at 54.
  mc::Put32(file_header + 2, 14 + bmi_size + pixels);
  mc::Put32(file_header + 10, 14 + bmi_size);
  MgeBitmapInfoHeader header;
  std::memcpy(&header, bmi, sizeof(header));
  // Create leaves biSizeImage at 0, so the size is filled in on this copy and the image's own
  // header stays as it was.
  header.biSizeImage = pixels;
  archive->Write(file_header, sizeof(file_header));
  archive->Write(&header, sizeof(header));
  if (bmi_size > 40) archive->Write(bmi + 40, bmi_size - 40);
  archive->Write(image->GetBits(), pixels);
  return kMgeOk;
}

int32_t CMgeJpegEncoder::Do(CMufArchive* archive, CMgeImage* image) {
  if (archive == nullptr || image == nullptr) return kMgeBadArgument;
  int32_t quality = kMgeDefaultJpegQuality;
  // A missing, non-integer or out-of-range value, such as 0 or 101, falls back to the default and
  // does not fail the save.
  if (!MgeVariantInt(GetParameter("quality"), &quality) || quality < 1 || quality > 100) {
    quality = kMgeDefaultJpegQuality;
  }
  std::vector<uint8_t> rows;
  platform::draw::PixelRows pixels;
  size_t stride = 0;
  if (!mc::Rows24(image, &rows, &stride)) return kMgeBadArgument;
  pixels.data = rows.data();
  pixels.width = image->GetWidth();
  pixels.height = image->GetHeight();
  pixels.channels = 3;
  pixels.stride = stride;
  pixels.bottom_up = true;
  std::vector<uint8_t> jpeg;
  if (platform::draw::EncodeJpeg(pixels, quality, &jpeg) != 0) return kMgeCodecFailed;
  archive->Write(jpeg.data(), static_cast<uint32_t>(jpeg.size()));
  return kMgeOk;
}

int32_t CMgePNGEncoder::Do(CMufArchive* archive, CMgeImage* image) {
  if (archive == nullptr || image == nullptr || image->GetLineArray() == nullptr) {
    return kMgeBadArgument;
  }
  std::vector<uint8_t> rows;
  platform::draw::PixelRows pixels;
  pixels.width = image->GetWidth();
  pixels.height = image->GetHeight();
  pixels.bottom_up = true;
  // A 32-bit image whose fourth bytes are all zero carries no alpha (the
  // reserved byte of a BMP): written opaque.
  if (mc::HasAlphaBytes(image)) {
    // 32-bit rows have no padding and lie one after another, so the image's block can be handed
    // over without a copy.
    pixels.data = image->GetBits();
    pixels.channels = 4;
    pixels.stride = static_cast<size_t>(MgeStride(pixels.width, 32));
  } else {
    size_t stride = 0;
    if (!mc::Rows24(image, &rows, &stride)) return kMgeBadArgument;
    pixels.data = rows.data();
    pixels.channels = 3;
    pixels.stride = stride;
  }
  std::vector<uint8_t> png;
  if (platform::draw::EncodePng(pixels, &png) != 0) return kMgeCodecFailed;
  archive->Write(png.data(), static_cast<uint32_t>(png.size()));
  return kMgeOk;
}
